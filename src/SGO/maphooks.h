// The calls that loading, saving and unloading a map make into work other code owns: the
// network session, reports, triggers, the interface, the town members,
// the unit, building and shot code and the loading screen. Each owner sets its entry at
// start-up; an unset entry does nothing (or gives the answer named beside it).
#pragma once

#include <cstdint>
#include <utility>

class cPlayer;
class cUnit;

// What UnloadMap clears beyond the world and the game object, in the order it clears them.
struct MapUnloadHooks {
  void (*stopNetwork)() = nullptr;       // when the world's stop-on-unload flag is set
  void (*keepNetwork)() = nullptr;       // when it is clear: the session outlives the map
  void (*clearReports)() = nullptr;      // every pending game report
  void (*clearTriggers)() = nullptr;     // every map trigger
  void (*clearTriggerQueue)() = nullptr; // the trigger manager's second container and count
};
extern MapUnloadHooks gMapUnloadHooks;

// What LoadMapFiles asks of other code while it builds the world from the two files.
struct MapLoadHooks {
  // The loading screen: its progress and its end.
  void (*endLoadingPaper)() = nullptr;
  // Before the old map goes: the in-game desktop.
  void (*resetInterface)() = nullptr;
  // A trigger of the special object 231 at a cell, for the console player, running
  // "ViewSpecObj" of the map's script file.
  void (*addSpecialObjectTrigger)(int32_t x, int32_t y, int32_t player) = nullptr;
  // The last step: the player command mode.
  void (*setCommandMode)(int32_t mode) = nullptr;
};
extern MapLoadHooks gMapLoadHooks;

// The network session's id of this computer, for the start-game slots (unset: 0).
struct StartSlotHooks {
  int32_t (*localComputerId)() = nullptr;
};
extern StartSlotHooks gStartSlotHooks;

// Calls a hook when it is set.
template <typename... Args, typename... Given> void CallHook(void (*hook)(Args...), Given&&... args) {
  if (hook != nullptr)
    hook(std::forward<Given>(args)...);
}
