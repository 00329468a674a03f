// The free-cell search.
#include "Kelmarod/doors.h"

#include "SGO/sgo.h"

namespace {

bool FreeForType(const MapCoord& cell, int32_t personType) {
  for (uint8_t dir = 0; dir < 8; ++dir)
    if (!gWorld.mapa.CanPlaceSoldierTypeAt(cell.x, cell.y, personType, dir))
      return false;
  return true;
}

} // namespace

bool FindFreeCellNear(int32_t x, int32_t y, int32_t radius, int32_t personType, MapCoord& out) {
  out = {x, y};
  if (FreeForType(out, personType))
    return true;
  const struct {
    int dir;
    int32_t steps;
  } legs[] = {{kDirNW, radius - 1}, {kDirNE, radius - 1}, {kDirSE, radius - 1}, {kDirSW, radius - 2}};
  for (const auto& leg : legs)
    for (int32_t i = 0; i < leg.steps; ++i) {
      const int8_t* step = GridDirTable[RowParity(out.y)][leg.dir];
      out = {out.x + step[0], out.y + step[1]};
      if (FreeForType(out, personType))
        return true;
    }
  return false;
}
