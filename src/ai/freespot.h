// Making sure a unit fits where it is sent or placed: the cell is kept when the unit fits there
// in every facing, otherwise rings of growing radius are searched below it.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

class cUnit;

// For a unit with a soldier part (without one, false and the cell unchanged). True when the cell is kept or a cell is found in the first ten
// rings; a cell found in rings 10 to 19 is written although the result is false, and when none
// is found the cell holds the last one looked at.
bool FindFreeSpotNear(const cUnit& unit, MapCoord& cell);
// For a unit of the person type that does not exist yet: ten rings, true as soon as one gives a
// cell.
bool FindFreeSpotNearForType(int32_t personType, MapCoord& cell);
