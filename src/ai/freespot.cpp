// The free-spot search: rings centred two rows further down each time, radius 3, 5, 7, ...
#include "ai/freespot.h"

#include "Kelmarod/doors.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"

namespace {

MapCoord StepSouth(MapCoord at) {
  MapCoord out;
  return gWorld.mapa.Step(out, at.x, at.y, kDirS, 1);
}

// Runs the rings from the cell; the number of the ring that gave a cell, or rings when none did.
int RingSearch(int32_t personType, MapCoord& cell, int rings) {
  MapCoord centre = StepSouth(cell);
  int32_t radius = 3;
  for (int n = 0; n < rings; ++n) {
    cell = {0, 0};
    if (FindFreeCellNear(centre.x, centre.y, radius, personType, cell))
      return n;
    centre = StepSouth(centre);
    radius += 2;
  }
  return rings;
}

} // namespace

bool FindFreeSpotNear(const cUnit& unit, MapCoord& cell) {
  bool fits = true;
  for (uint8_t dir = 0; dir < 8 && fits; ++dir)
    fits = gWorld.mapa.CanPlaceObjectAt(cell.x, cell.y, static_cast<int32_t>(unit.slotIndex), dir, 0, 0);
  if (fits)
    return true;
  // The rings test the unit's person type; without a soldier part there is none to test.
  const cPersonType* type = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  if (type == nullptr)
    return false;
  return RingSearch(type->Id, cell, 20) < 10;
}

bool FindFreeSpotNearForType(int32_t personType, MapCoord& cell) {
  if (IsCellFreeForType(cell, personType))
    return true;
  return RingSearch(personType, cell, 10) < 10;
}
