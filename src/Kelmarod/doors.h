// The places persons take beside larger units: the free-cell search that placement and the
// computer player share. A building's door and exit cells are operations of cHouse.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

// A cell free for the person type in all eight facings: the start cell, else the border of the
// diamond of side radius - 1 whose south corner is the start, walked radius - 1 steps north-west,
// radius - 1 north-east, radius - 1 south-east and radius - 2 south-west (steps unclamped, cells
// off the map fail). out holds the cell found, or the last cell tried.
bool FindFreeCellNear(int32_t x, int32_t y, int32_t radius, int32_t personType, MapCoord& out);
// Whether a person of the type may stand on the cell in all eight facings.
bool IsCellFreeForType(const MapCoord& cell, int32_t personType);
