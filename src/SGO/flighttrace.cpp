// The obstacle height of a cell for flights.
#include "SGO/flighttrace.h"

#include "SGO/sgo.h"

#include <cstdlib>

float CellObstacleHeight(int32_t x, int32_t y, cUnit*& unit, float& topHeight, bool& nearHalf) {
  unit = nullptr;
  nearHalf = false;
  topHeight = 0.0f;
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return 0.0f;
  const MapCell& cell = map.Cell(x, y);
  // A wall on the cell stops every flight below the top of the sky.
  if (cell.wallTexture != 0)
    return 1000.0f;
  const int32_t number = std::abs(static_cast<int32_t>(cell.contents.occupant));
  if (number == 0 || number >= cObjekty::kUnitSlots)
    return 0.0f;
  unit = &gWorld.objekty.units[number];
  if (!unit->IsAlive() || unit->building == nullptr)
    return 0.0f;
  const sObjectDefinition* shape = unit->CurrentAnimation();
  if (shape == nullptr)
    return 0.0f;
  int32_t a = 0, b = 0;
  GridDelta(unit->cellX, unit->cellY, x, y, a, b);
  // A cell outside the footprint's tables (an occupant mark that the footprint does not
  // explain) has no height rather than one read past the tables.
  topHeight = static_cast<float>(shape->ShadowAt(a, b));
  nearHalf = a < shape->Size_LT / 2 || b < shape->Size_RT / 2;
  return static_cast<float>(shape->HeightAt(a, b));
}
