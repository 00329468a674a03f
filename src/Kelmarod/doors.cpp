// The free-cell search.
#include "Kelmarod/doors.h"

#include "SGO/sgo.h"

bool IsCellFreeForType(const MapCoord& cell, int32_t personType) {
  for (uint8_t dir = 0; dir < 8; ++dir)
    if (!gWorld.mapa.CanPlaceSoldierTypeAt(cell.x, cell.y, personType, dir))
      return false;
  return true;
}

bool FindFreeCellNear(int32_t x, int32_t y, int32_t radius, int32_t personType, MapCoord& out) {
  out = {x, y};
  if (IsCellFreeForType(out, personType))
    return true;
  const struct {
    int dir;
    int32_t steps;
  } legs[] = {{kDirNW, radius - 1}, {kDirNE, radius - 1}, {kDirSE, radius - 1}, {kDirSW, radius - 2}};
  for (const auto& leg : legs)
    for (int32_t i = 0; i < leg.steps; ++i) {
      gWorld.mapa.Step(out, out.x, out.y, leg.dir, 1);
      if (IsCellFreeForType(out, personType))
        return true;
    }
  return false;
}
