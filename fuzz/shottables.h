// The effect definitions and timer callbacks that the shots target loads against, shared by the
// target and the generator of its seeds: definitions 0..15 are loaded, the others are not.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <cstdint>

namespace fuzz {

inline constexpr int32_t kShotDefinitions = 16;

// Fills the world's effect table once and registers the callbacks by name, as start-up does.
inline void SetUpShotTables() {
  RegisterGameTimerCallbacks(gGame.Timers);
  for (int32_t id = 0; id < kShotDefinitions; ++id) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = 40;
    d.Alpha = 255;
  }
}

// The classes that a saved shot may hold: its flight with the track controllers and its action.
inline void RegisterShotLoadPrototypes(SerialArchive& archive) { RegisterFlightPrototypes(archive); }

} // namespace fuzz
