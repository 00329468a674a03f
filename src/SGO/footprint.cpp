// Occupancy: the cells that a unit's footprint covers carry its id, positive on the anchor and
// negative elsewhere. Units are put down, taken up while they move, and buildings removed when
// they explode.
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "utils/log.h"

#include <cstdlib>
#include <string>

namespace {

// MarkFootprintCell refuses a cell once footprintCount reaches this, so 149 is the last list index
// it writes.
constexpr int32_t kFootprintCapacity = 150;

// Takes an occupant value of either sign, so -12 and 12 both give slot 12. An id of 0 gives slot
// 0, not null; a caller for whom 0 means an empty cell must test that itself.
cUnit* FootprintUnitInSlot(int32_t id) {
  id = std::abs(id);
  return id < cObjekty::kUnitSlots ? &gWorld.objekty.units[id] : nullptr;
}

// The footprint size of a unit: its current animation record's, 1 x 1 without one.
void UnitFootprintSize(const cUnit& unit, int32_t& w, int32_t& h) {
  const sObjectDefinition* animation = unit.CurrentAnimation();
  w = animation != nullptr ? animation->Size_LT : 1;
  h = animation != nullptr ? animation->Size_RT : 1;
}

} // namespace

// Both ends count: with columns 10 to 20 in the rectangle, 9 to 21 are near.
bool IsNearDrawRange(int32_t x, int32_t y) {
  const int32_t* r = gVisibleCellRect;
  return x >= r[0] - 1 && x <= r[2] + 1 && y >= r[1] - 1 && y <= r[3] + 1;
}

void ClearViewUnchangedNear(int32_t x, int32_t y) {
  if (ViewUnchangedFlag != 0 && IsNearDrawRange(x, y))
    ViewUnchangedFlag = 0;
}

// Returns 0 when the cell is taken or the id has no slot. Otherwise the result is what stood in
// the way: the signed occupant already there, or unitId itself for a cell off the map or a full
// list.
int32_t cMapa::MarkFootprintCell(int32_t x, int32_t y, int32_t unitId, bool anchor) {
  if (!IsInsideMap(x, y))
    return unitId;
  MapCell& cell = Cell(x, y);
  if (cell.contents.occupant != 0)
    return cell.contents.occupant;
  cUnit* unit = FootprintUnitInSlot(unitId);
  if (unit == nullptr)
    return 0;
  if (unit->footprintCount >= kFootprintCapacity) {
    // The list holds every cell the unit marked; a cell it cannot list it does not take.
    static bool reported = false;
    if (!reported)
      LogWrite("mok.log", "Footprint list of unit " + std::to_string(unitId) + " full\n");
    reported = true;
    return unitId;
  }
  cell.contents.occupant = static_cast<int16_t>(anchor ? unitId : -unitId);
  unit->footprint[unit->footprintCount][0] = x;
  unit->footprint[unit->footprintCount][1] = y;
  ++unit->footprintCount;
  // UpdateOccupantVisibility passes over marked cells, so these do not enter the unit's
  // visibleFootprintCells.
  cell.contents.occupantMarked = 1;
  ++unit->liveCellCount;
  return 0;
}

// Undoes MarkFootprintCell from the unit's own list, so it needs neither position, size nor
// direction. Listed cells are emptied without comparing their occupant with unitId.
void cMapa::ClearFootprint(int32_t unitId) {
  cUnit* unit = FootprintUnitInSlot(unitId);
  if (unit == nullptr)
    return;
  for (uint32_t i = 0; i < unit->footprintCount; ++i) {
    const int32_t cx = unit->footprint[i][0], cy = unit->footprint[i][1];
    if (!IsInsideMap(cx, cy))
      continue;
    MapCell& cell = Cell(cx, cy);
    cell.contents.occupant = 0;
    cell.contents.occupantMarked = 0;
    --unit->liveCellCount;
  }
  unit->footprintCount = 0;
}

// Every cell gets the negative id, the one at (x, y) included. Results are ignored: cells off the
// map or already occupied are simply left out.
void cMapa::MarkOccupiedFootprint(int32_t x, int32_t y, int32_t unitId, uint8_t dir) {
  cUnit* unit = FootprintUnitInSlot(unitId);
  if (unit == nullptr)
    return;
  if (dir == kDirNone)
    dir = unit->direction;
  int32_t w, h;
  UnitFootprintSize(*unit, w, h);
  // Just 0 x 0 becomes a single cell; a size with one side 0 goes on unchanged.
  if (w == 0 && h == 0)
    w = h = 1;
  VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) { MarkFootprintCell(cx, cy, unitId, false); });
}

// An id of 0 empties the cells, whoever holds them. Any other id puts down a unit that
// LiftFootprint took up, overwriting other occupants; a unit not lifted is left as it is.
void cMapa::MarkFootprint(int32_t x, int32_t y, int32_t signedId, uint8_t dir, int32_t w, int32_t h) {
  ClearViewUnchangedNear(x, y);
  if (w == 0 && h == 0)
    w = h = 1;
  if (signedId == 0) {
    VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) {
      MapCell& cell = Cell(cx, cy);
      // The null unit's counter never runs out, so a cell found empty costs nothing.
      if (cUnit* there = FootprintUnitInSlot(cell.contents.occupant))
        --there->liveCellCount;
      cell.contents.occupant = 0;
    });
    return;
  }
  cUnit* unit = FootprintUnitInSlot(signedId);
  if (unit == nullptr || unit->lifted == 0)
    return;
  unit->lifted = 0;
  const int32_t id = std::abs(signedId);
  uint32_t seenCells = 0;
  VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) {
    MapCell& cell = Cell(cx, cy);
    // A cell that already carries the id with either sign is not counted again in liveCellCount.
    if (std::abs(static_cast<int32_t>(cell.contents.occupant)) != id) {
      cell.contents.occupant = static_cast<int16_t>(cx == x && cy == y ? signedId : -signedId);
      ++unit->liveCellCount;
    }
    if (SightGrid && (SightGrid[GridIndex(cx, cy)] & 0x7FFF) != 0)
      ++seenCells;
  });
  // Counted afresh, because sight changes reach a unit through the occupant of a cell and so miss
  // it while it is lifted. From here UpdateOccupantVisibility adjusts the count by one per cell.
  unit->visibleFootprintCells = seenCells;
  if (seenCells == 0)
    return;
  unit->seen = 1;
  // A second pass, so that the cells are remembered after the whole footprint carries the id.
  VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) { RememberCellContents(cx, cy); });
}

// Position, direction and size must be those the unit was put down with, or cells outside the
// given footprint keep its id.
void cMapa::LiftFootprint(int32_t x, int32_t y, int32_t unitId, uint8_t dir, int32_t w, int32_t h) {
  ClearViewUnchangedNear(x, y);
  cUnit* unit = FootprintUnitInSlot(unitId);
  if (unit == nullptr || unit->lifted != 0)
    return;
  unit->lifted = 1;
  // The id 0 selects the emptying branch, which also lowers liveCellCount for each cell.
  MarkFootprint(x, y, 0, dir, w, h);
}

// Any cell of the building will do as (x, y). Both drawing flags are reset first, even when no
// building is found there.
void cMapa::RemoveBuildingFromCells(int32_t x, int32_t y) {
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
  if (!IsInsideMap(x, y))
    return;
  const int32_t id = std::abs(static_cast<int32_t>(Cell(x, y).contents.occupant));
  cUnit* unit = FootprintUnitInSlot(id);
  if (id == 0 || unit == nullptr || unit->building == nullptr)
    return;
  auto carries = [&](const MapCoord& at) {
    return std::abs(static_cast<int32_t>(Cell(at.x, at.y).contents.occupant)) == id;
  };
  // The anchor is the footprint's southern corner: walk down its two edges.
  MapCoord at{x, y};
  for (bool moved = true; moved;) {
    moved = false;
    MapCoord next;
    StepDirection(next, at.x, at.y, kDirSE, 1);
    // A step that stays on the same cell must not count as a move: that cell carries the id, and
    // the loop would not end.
    if (next != at && carries(next)) {
      at = next;
      moved = true;
    }
    StepDirection(next, at.x, at.y, kDirSW, 1);
    if (next != at && carries(next)) {
      at = next;
      moved = true;
    }
  }
  int32_t rows, cells;
  UnitFootprintSize(*unit, rows, cells);
  VisitThingCells(at.x, at.y, rows, cells, true, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
    MapCell& cell = Cell(cx, cy);
    // Cells of the footprint that now hold another occupant keep it, and liveCellCount drops just
    // for those emptied.
    if (std::abs(static_cast<int32_t>(cell.contents.occupant)) != id)
      return;
    cell.contents.occupant = 0;
    --unit->liveCellCount;
  });
}

// Writes 1 for covered cells and leaves the other bytes alone, so the caller prepares the mask.
// Rows are staggered, so the footprint is laid out from row 0 or 1 to match the parity of the real
// anchor row.
void cMapa::StampFootprintMask(int32_t rowParity, int32_t unitId, uint8_t dir, uint8_t* mask,
                               int32_t maskWidth, int32_t maskHeight) {
  cUnit* unit = FootprintUnitInSlot(unitId);
  if (unit == nullptr || mask == nullptr)
    return;
  if (dir == kDirNone)
    dir = unit->direction;
  const sObjectDefinition* animation = UnitPersonTraits(*unit).animation;
  if (animation == nullptr)
    animation = unit->CurrentAnimation();
  const int32_t w = animation != nullptr ? animation->Size_LT : 1;
  const int32_t h = animation != nullptr ? animation->Size_RT : 1;
  const int32_t p = rowParity != 0 ? 1 : 0;
  struct Stamp {
    uint8_t* mask;
    int32_t width, height, p;
  } stamp{mask, maskWidth, maskHeight, p};
  ForEachFootprintCell(
      0, p, w, h, dir,
      [](int32_t dx, int32_t dy, void* context) {
        auto* s = static_cast<Stamp*>(context);
        // Taking p off again puts the anchor on the same mask row for both parities: with height
        // 9, anchor row 1 gives 1 + 4 - 1 = 4, and row 0 gives 0 + 4 - 0 = 4.
        const int32_t row = dy + s->height / 2 - s->p;
        const int32_t column = dx + s->width / 2;
        // Cells beyond the mask are dropped, so a footprint larger than the mask is cut at its
        // edges.
        if (row >= 0 && row < s->height && column >= 0 && column < s->width)
          s->mask[row * s->width + column] = 1;
      },
      &stamp);
}
