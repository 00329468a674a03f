// The game object's saved body: what a saved game holds after the class name "cGame". One
// routine (cGame::Serialize, gamestream.cpp) writes and reads it; these are the pieces around it
// that the saved-game reader needs.
#pragma once

#include <cstdint>

class SerialArchive;

// The largest town table a saved game may bring; a larger count is taken for damage.
inline constexpr int32_t kMaxSavedTowns = 4096;

// Whether the last load of the game body went past the point where it began replacing the
// running game (the map unloaded). A reader that catches a failure uses it to tell a game left
// untouched from one that is half read.
bool GameLoadReplacedWorld();

// The trigger manager lies above the game library. Its owner sets this at start-up and streams
// the manager as the embedded object "TriggerManager"; unset, the game body carries the record
// of a manager without triggers, so that saved games keep their one form either way.
struct GameStreamServices {
  void (*serializeTriggerManager)(SerialArchive& archive) = nullptr;
  // The results the search triggers keep of their last test, in the saved game's continuation;
  // unset, a game without triggers writes and reads the record of no search trigger.
  void (*serializeTriggerResults)(SerialArchive& archive) = nullptr;
};
extern GameStreamServices gGameStreamServices;
