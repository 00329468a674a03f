// What stands in the way of a flight on a cell: the obstacle height of the cell and the top
// height of its occupant, which the falling, ballistic and straight flights probe.
#pragma once

#include <cstdint>

class cUnit;

// The obstacle height of a cell of the world's map: 1000 for a blocked cell, else the height
// table entry of the building whose footprint covers it (the occupant's top height from its
// second table, and whether the cell lies in the near half of the footprint), else 0. The unit
// is the cell's occupant when it names one, alive or not.
float CellObstacleHeight(int32_t x, int32_t y, cUnit*& unit, float& topHeight, bool& nearHalf);
