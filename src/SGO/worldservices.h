// The calls of the world and its units into the libraries above the game: the player reports,
// the triggers and the session sends. Each is set at start-up by its owner; an unset call does
// nothing.
#pragma once

#include <cstdint>

class cUnit;

struct WorldServices {
  // Posts a game report of the console player at a map cell ((-1, -1): none); without its
  // sound when the caller plays a sound of its own.
  void (*postReport)(int32_t report, int32_t x, int32_t y, bool withSound) = nullptr;
  // A unit died: the triggers that wait for it.
  void (*unitDestroyed)(cUnit& unit) = nullptr;
  // An ending effect made a soldier: the triggers that wait for new soldiers.
  void (*soldierCreated)(cUnit& unit) = nullptr;
  // Sends a session message of a network game to the other computers (the data, its length and
  // the session's send flags).
  void (*sendSession)(const uint8_t* data, uint32_t size, uint32_t flags) = nullptr;
};
extern WorldServices gWorldServices;
