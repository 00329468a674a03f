// The computer player's per-unit step: one pass looks at what surrounds a unit the computer
// player drives and gives it at most one order (heal a friend, cast on itself, attack, cast on
// an enemy, fire where hidden shots came from, follow, return to its post, patrol, make room,
// repair or step away). A unit the computer player does not drive only runs its own AI script
// when it is idle.
#pragma once

#include <cstdint>

class cUnit;

// How many passes did the full candidate scan and how many skipped it because the count grids
// showed no hostile soldier near.
struct MicroScanCounters {
  uint32_t scans = 0;
  uint32_t skips = 0;
};
extern MicroScanCounters MicroScanStats;

// One pass of the unit in the computer player's tick (tick is the tick counter). Runs only on
// the computer that simulates the unit.
void GroupMicroOps(cUnit* unit, uint32_t tick);
