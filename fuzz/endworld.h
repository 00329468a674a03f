// The end of an input's world for the targets that load a whole world (a map, a saved game).
#pragma once

#include "Kelmarod/game.h"
#include "SGO/sgo.h"

namespace fuzz {

// The world ends as a level does: the map unloaded, its players and towns freed, the game
// stopped, and the timers it ended dropped as the next timer pass drops them. Each input then
// gives back what it took, so that the fuzzer's leak check (run after an input that allocated
// more than it freed, and a scan of the whole world) stays away from inputs without a leak.
inline void EndWorld() {
  gWorld.mapa.UnloadMap();
  gGame.ConsolePlayer = nullptr;
  gGame.TrackedShot = nullptr;
  gGame.Towns.reset();
  gGame.TownCount = 0;
  gGame.Players.reset();
  gGame.PlayerCount = 0;
  gGame.Overlay.Clear();
  gGame.GameRunning = false;
  gGame.Timers.RemoveInactive();
}

} // namespace fuzz
