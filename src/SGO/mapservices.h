// The calls of the map into work that other code of the game does: loading terrain textures,
// felling and damaging map things, forgetting a remembered building, the upkeep after a saved
// map is read, and keeping the cursor and sound alive during long loops. Each is set at
// start-up by the code that owns the work; an unset call does nothing.
#pragma once

#include <cstdint>

class cUnit;

struct MapServices {
  // Loads the textures of one terrain kind (0..15) that a saved map uses.
  void (*loadTerrainKind)(int32_t kind) = nullptr;
  // Keeps the cursor and the sound alive inside a long loop.
  void (*keepAlive)() = nullptr;
  // Fells the tree on a cell.
  void (*fellTree)(int32_t x, int32_t y) = nullptr;
  // Damages the gate that covers a cell (anchor or part) by the amount.
  void (*damageMapThing)(int32_t x, int32_t y, int32_t damage) = nullptr;
  // Breaks the container on a cell.
  void (*destroyMapThing)(int32_t x, int32_t y) = nullptr;
  // Drops a remembered unit that is gone from a cell (a dead building kept only as a memory is
  // released when no cell remembers it any more).
  void (*deleteRemembered)(cUnit* unit) = nullptr;
  // After a saved map was read: players rank their person types again, the computer player's
  // building clusters are rebuilt and the terrain's extra textures are reloaded.
  void (*afterSavedMapLoaded)() = nullptr;
};

extern MapServices gMapServices;
