// What a unit does to the remembered layer of the map's cells.
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

void cUnit::RefreshFootprintCells() {
  ViewUnchangedFlag = 0;
  cMapa& map = gWorld.mapa;
  const sObjectDefinition* shape = CurrentAnimation();
  if (building != nullptr) {
    if (shape == nullptr)
      return;
    map.VisitThingCells(cellX, cellY, shape->Size_LT, shape->Size_RT, true,
                        [&](int32_t x, int32_t y, int32_t, int32_t) {
                          if (map.IsInsideMap(x, y))
                            map.RememberCellContents(x, y);
                        });
    return;
  }
  map.ForEachCellInArea(
      cellX, cellY, static_cast<int32_t>(slotIndex), kDirNone,
      [](int32_t x, int32_t y, void* context) {
        cMapa& m = *static_cast<cMapa*>(context);
        if (m.IsInsideMap(x, y))
          m.RememberCellContents(x, y);
      },
      &map);
}
