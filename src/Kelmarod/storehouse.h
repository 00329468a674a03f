// The storehouse searches: where a worker carries what it gathered. They read only game records
// (towns, buildings, cells), so every computer finds the same storehouse.
#pragma once

#include <cstdint>

class cUnit;

// The nearest drop-off building of the player to the building the goods come from (its
// position): each present town of the player offers its hall, then its live, finished houses
// whose type has tag bit 0x4 or 0x200, in ascending slot order; the first strictly nearer one
// wins, starting from a squared distance of 2,000,000. Null when none; a unit without a
// building part gives null and leaves distance2 unwritten.
cUnit* FindNearestStorehouse(int32_t playerIndex, const cUnit* building, float* distance2);
// The same search from a cell, accepting houses with tag bit 0x200 only.
cUnit* FindNearestStorehouseAt(int32_t playerIndex, int32_t x, int32_t y, float* distance2);
