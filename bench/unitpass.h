// The unit part of one world update as the world update runs it: the soldier pass with the
// frame's path slice, the building pass, the refill of the path budgets when the soldiers
// wanted no more time, and the order marks cleared. Without the computer players and the
// navigation upkeep that the world update also runs. The caller raises the world's tick count.
#pragma once

#include "SGO/unitmachine.h"
#include "SGO/worldupdate.h"

namespace bench {

// Returns what the soldiers left of the update's path slice (0 or less: it ran out, and the
// soldiers after the one that spent it searched no further in this update).
inline float RunWorldUnitPass() {
  float slice = gPathSliceFactor;
  const bool moreTimeWanted = WorldSoldierPass(&slice);
  WorldBuildingPass();
  if (!moreTimeWanted)
    RefillSoldierPathBudgets();
  ClearOrderChangedMarks();
  return slice;
}

} // namespace bench
