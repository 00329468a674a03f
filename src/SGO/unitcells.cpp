// What a unit does to the live and the remembered layer of the map's cells: taking its marks
// off either layer, copying its cells into what the console player remembers, and marking a
// building's cells explored. A building walks its footprint from its anchor clamped to the map;
// other units take the cells of their footprint shape for their cell and facing.
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <cstdlib>

namespace {

// What every one of the operations does first: the next frame rebuilds what it keeps of the
// visible cells.
void MarkViewChanged() {
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
}

// Calls f(x, y) for every cell of the unit on the world's map.
template <typename F> void ForEachUnitCell(const cUnit& unit, F&& f) {
  const cMapa& map = gWorld.mapa;
  if (unit.building != nullptr) {
    const sObjectDefinition* shape = unit.CurrentAnimation();
    if (shape == nullptr)
      return;
    map.VisitThingCells(unit.cellX, unit.cellY, shape->Size_LT, shape->Size_RT, true,
                        [&](int32_t x, int32_t y, int32_t, int32_t) {
                          if (map.IsInsideMap(x, y))
                            f(x, y);
                        });
    return;
  }
  struct Context {
    const cMapa& map;
    F& f;
  } context{map, f};
  map.ForEachCellInArea(
      unit.cellX, unit.cellY, static_cast<int32_t>(unit.slotIndex), kDirNone,
      [](int32_t x, int32_t y, void* c) {
        Context& ctx = *static_cast<Context*>(c);
        if (ctx.map.IsInsideMap(x, y))
          ctx.f(x, y);
      },
      &context);
}

} // namespace

void cUnit::MarkOnMap(int32_t mode) {
  MarkViewChanged();
  if (building != nullptr)
    gWorld.buildingsChanged = 1;
  if (mode != 1 && mode != 2)
    return;
  const int32_t id = static_cast<int32_t>(slotIndex);
  uint32_t& cellCount = mode == 1 ? liveCellCount : rememberedCellCount;
  cMapa& map = gWorld.mapa;
  ForEachUnitCell(*this, [&](int32_t x, int32_t y) {
    MapCell& cell = map.Cell(x, y);
    CellContents& contents = mode == 1 ? cell.contents : cell.remembered;
    if (id == 0 || std::abs(static_cast<int32_t>(contents.occupant)) != id)
      return;
    // Only the id goes: the two flag bits above it stay.
    contents.occupant = 0;
    if (cellCount > 0)
      --cellCount;
  });
}

void cUnit::RefreshFootprintCells() {
  MarkViewChanged();
  if (building != nullptr)
    gWorld.buildingsChanged = 1;
  cMapa& map = gWorld.mapa;
  ForEachUnitCell(*this, [&](int32_t x, int32_t y) { map.RememberCellContents(x, y); });
}

void cUnit::MarkBuildingFootprint() {
  MarkViewChanged();
  if (building == nullptr)
    return;
  cMapa& map = gWorld.mapa;
  ForEachUnitCell(*this, [&](int32_t x, int32_t y) {
    map.RememberCellContents(x, y);
    map.Cell(x, y).explored = 1;
  });
}
