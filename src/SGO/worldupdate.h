// The world update of every second game step: the frame-rate history that steers the path
// searches' time slice, the navigation upkeep, the computer players, the unit passes, the
// tactical groups' planning and the sharing of path-search time among them.
#pragma once

#include <cstdint>

// Set by a network game's step when a tick is due; the lock step reads and clears it.
extern uint8_t gNetTickDue;
// The path-search time slice handed to the consumers of each world update; 0.3 at start.
inline constexpr float kStartPathSliceFactor = 0.3f;
extern float gPathSliceFactor;
// The last ten frame-rate samples, oldest first; zeros in a new program.
extern float gFpsHistory[10];

// Takes the game clock's frame rate into the history and adapts the slice factor to the
// average: below 10 it falls to a fifth (never under 0.1); above 30 it rises by 0.01 to at most
// 0.15, and above 60 by 0.005 more to at most 0.2 (so a fast machine settles at 0.155).
void AdaptPathSliceFactor();
