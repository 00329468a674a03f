// The ground overlay: what lies flat on the ground under the world pass. The passable map things
// of the visible cells (flowers, paths), kept in the overlay cache between frames; the picture
// of the building being placed on every deposit it needs; and the order lines of the console
// player's soldiers and buildings with the rally line of a single selected building.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "SGO/cellposition.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <algorithm>

namespace {

// The deposits a building that must stand on one needs: type flag bit 1 the second kind.
constexpr int16_t kDepositThing = 232;
constexpr int16_t kSecondDepositThing = 233;
constexpr int32_t kPlacingBuilding = 3;
constexpr uint32_t kFriendlyAttack = 1u << 25;

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kAttackColour{255, 0, 0};
constexpr Rgb kMoveColour{0, 255, 0};
constexpr Rgb kWorkColour{150, 150, 50};
constexpr Rgb kCastColour{0, 0, 255};

const CellContents& ActiveContents(const MapCell& cell) { return (cell.fogged & 1) ? cell.remembered : cell.contents; }

const sObjectDefinition* PassableThing(const CellContents& contents) {
  if (contents.thing <= 0 || contents.thing >= cObjekty::kDefinitions)
    return nullptr;
  const sObjectDefinition& def = gWorld.objekty.definitions[contents.thing];
  return def.PRUCHOZI ? &def : nullptr;
}

// The visible range: ten cells around the view, the map's last column and row left out.
struct CellRange {
  int32_t firstColumn, firstRow, lastColumn, lastRow;
};
CellRange VisibleRange() {
  const SGO& w = gWorld;
  CellRange r{std::max(w.viewOrigin[0] - 10, 0), std::max(w.viewOrigin[1] - 10, 0),
              w.viewOrigin[0] + w.visibleCells[0] + 9, w.viewOrigin[1] + w.visibleCells[1] + 9};
  if (r.lastColumn >= w.mapa.W - 1)
    r.lastColumn = w.mapa.W - 2;
  if (r.lastRow >= w.mapa.H - 1)
    r.lastRow = w.mapa.H - 2;
  return r;
}

// Steps from a view-relative cell, each clamped to the map, with the parity of the row reached.
void StepClamped(int32_t& x, int32_t& y, int32_t dir, int32_t n) {
  const cMapa& map = gWorld.mapa;
  for (int32_t i = 0; i < n; ++i) {
    const int8_t* d = GridDirTable[y & 1][dir];
    x = std::clamp(x + d[0], 0, std::max(map.W - 1, 0));
    y = std::clamp(y + d[1], 0, std::max(map.H - 1, 0));
  }
}

// The building's first picture on a deposit, centred on the deposit's footprint, half seen.
void DrawPlacementPicture(const sObjectDefinition& building, const sObjectDefinition& deposit, int32_t x, int32_t y) {
  SGO& w = gWorld;
  if (building.Anim_Count <= 0 || building.frames == nullptr)
    return;
  const cGameOvl& ovl = gGame.Overlay;
  int32_t cx = x - w.viewOrigin[0], cy = y - w.viewOrigin[1];
  const int32_t alongHeight = (deposit.Size_RT - ovl.PlacementValues[1]) / 2;
  const int32_t alongWidth = (deposit.Size_LT - ovl.PlacementValues[0]) / 2;
  StepClamped(cx, cy, alongHeight >= 0 ? kDirNE : kDirSW, alongHeight >= 0 ? alongHeight : -alongHeight);
  StepClamped(cx, cy, alongWidth >= 0 ? kDirNW : kDirSE, alongWidth >= 0 ? alongWidth : -alongWidth);
  const cZoom& z = w.zoom;
  const int32_t level = w.CellHeightLevel(x, y);
  float px = static_cast<float>(cx * z.tileWidth + (cy & 1) * z.tileHeight);
  float py = z.RowPitch() * static_cast<float>(cy) + static_cast<float>((7 - level) * z.heightStep);
  float ox = 0, oy = 0;
  ObjectWorldPosition(x, y, 0, 0, ox, oy);
  px += ox + w.originX;
  py += oy + w.originY;
  const int32_t phase = (w.mapa.Phase(x, y) + w.animationPhase) & 255;
  cTexture* texture = building.kind == 3 ? building.frames[building.Anim_Count - 1]
                                         : building.frames[phase % building.Anim_Count];
  FloatRect dst, src;
  ObjectSpriteRects(building, px, py, dst, src);
  gDisplay.BackBuffer.DrawSprite(dst, texture, &src, 150, w.mapa.FogShadeAt(x, y, nullptr));
}

// The building type being placed when it must stand on a deposit: its picture and the deposit.
struct Placement {
  const sObjectDefinition* building = nullptr;
  int16_t deposit = 0;
};
Placement DepositPlacement() {
  const cGameOvl& ovl = gGame.Overlay;
  if (ovl.CommandMode != kPlacingBuilding)
    return {};
  const int32_t type = ovl.PlacementBuildingType;
  if (type < 0 || type > gGame.BuildingTypeCount || !gGame.BuildingTypes || !gGame.BuildingTypes[type])
    return {};
  const cBuildingType& row = *gGame.BuildingTypes[type];
  if ((row.SpecialFlags & 3) == 0)
    return {};
  return {row.ObjectDefs[0], (row.SpecialFlags & 2) != 0 ? kSecondDepositThing : kDepositThing};
}

bool OrderLinesShown() {
  const cGame& g = gGame;
  if (g.orderLinesOn != 0 && g.orderLinesFromSwitch != 0)
    return true;
  if (g.orderLinesFromSwitch == 0 && g.OrderLineKey > 0 && g.OrderLineKey < 256 && gKeyDown[g.OrderLineKey] != 0)
    return true;
  return g.PausedOrderLines != 0 && (g.ClockTimers[0] == nullptr || g.ClockTimers[0]->running == 0);
}

bool OwnedByConsole(const cPlayer* owner) {
  // In cheat mode the order lines show every owner's units.
  if (IsCheatMode())
    return true;
  return owner != nullptr && owner == gGame.ConsolePlayer;
}

int32_t ConsoleIndex() { return gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0; }

// The unit of a slot named by an order; none outside the unit table.
cUnit* SlotUnit(uint32_t slot) {
  if (slot >= static_cast<uint32_t>(cObjekty::kUnitSlots))
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  return unit.IsAlive() ? &unit : nullptr;
}

bool VisibleSoldier(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->GetVisibilityFor(ConsoleIndex()) != 0;
}

bool SightCounted(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) && map.SightGrid && map.SightGrid[cMapa::GridIndex(x, y)] > 0;
}

// A point of the order's target: a cell with its sub-cell offset.
struct GroundTarget {
  int32_t x = 0, y = 0;
  int8_t subX = 0, subY = 0;
};

GroundTarget GroundUnitCell(const cUnit& unit, bool withOffset) {
  GroundTarget t{unit.cellX, unit.cellY, 0, 0};
  if (withOffset && unit.offsetInUse != nullptr) {
    t.subX = static_cast<int8_t>(unit.offsetInUse->x);
    t.subY = static_cast<int8_t>(unit.offsetInUse->y);
  }
  return t;
}
GroundTarget Position(const cHouse& house) { return {house.position[0], house.position[1], 0, 0}; }
GroundTarget GroundPackedCell(uint32_t v) { return {static_cast<int32_t>(v & 0xFFFF), static_cast<int32_t>(v >> 16), 0, 0}; }

bool BuildingTarget(uint32_t slot, GroundTarget& out) {
  const cUnit* u = SlotUnit(slot);
  if (u == nullptr || u->building == nullptr)
    return false;
  out = Position(*u->building);
  return true;
}

// The target of a cast order, as the behaviour of the order's spell aims it: a unit (its cell,
// a building's position; a soldier only while seen and visible), else the cell the behaviour
// gives; a spell that aims at neither uses the cell kept in the order's last two words.
bool CastTarget(const UnitMicroOp& order, cUnit& caster, GroundTarget& out) {
  const int32_t spell = static_cast<int32_t>(order.argB >> 16);
  const cSpellType* row = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, spell);
  if (row == nullptr || row->Behaviour == nullptr)
    return false;
  cSpellBehaviour& behaviour = *row->Behaviour;
  if (behaviour.CanTargetUnit()) {
    if (const cUnit* unit = behaviour.GetTargetUnit(&caster, order.argA, order.argC)) {
      if (unit->building != nullptr) {
        out = Position(*unit->building);
        return true;
      }
      if (unit->soldier != nullptr && (unit->visibleFootprintCells == 0 || !VisibleSoldier(*unit)))
        return false;
      out = GroundUnitCell(*unit, unit->soldier != nullptr);
      return true;
    }
  } else if (!behaviour.CanTargetGround()) {
    out = {static_cast<int32_t>(order.state.w[8]), static_cast<int32_t>(order.state.w[9]), 0, 0};
    return true;
  }
  const MapCoord cell = behaviour.GetTargetCell(&caster, order.argA, order.argC);
  out = {cell.x, cell.y, 0, 0};
  return true;
}

// The order's target and colour; false when it has none to show.
bool OrderTarget(const UnitMicroOp& order, cUnit& unit, GroundTarget& out, Rgb& colour) {
  const uint32_t a = order.argA, b = order.argB;
  switch (order.code) {
  case 17: {
    colour = (a & kFriendlyAttack) != 0 ? kWorkColour : kAttackColour;
    const cUnit* t = SlotUnit(a & 0xFFFF);
    if (t == nullptr)
      return false;
    const cPersonType* row = t->soldier != nullptr ? t->soldier->PersonRow : nullptr;
    const bool sensed = row != nullptr && row->Air_unit != 0 && SightCounted(t->cellX, t->cellY);
    if ((t->visibleFootprintCells == 0 && !sensed) || !VisibleSoldier(*t))
      return false;
    out = GroundUnitCell(*t, true);
    return true;
  }
  case 18:
    colour = kMoveColour;
    out = GroundPackedCell(a);
    return true;
  case 19: {
    colour = kMoveColour;
    const cUnit* t = SlotUnit(a);
    if (t == nullptr || t->visibleFootprintCells == 0 || !VisibleSoldier(*t))
      return false;
    out = GroundUnitCell(*t, false);
    return true;
  }
  case 20:
  case 21:
    colour = kMoveColour;
    return BuildingTarget(a, out);
  case 22:
    colour = kWorkColour;
    switch (a & 0xFFFF) {
    case 1:
    case 4:
      out = GroundPackedCell(b);
      return true;
    case 2:
    case 3:
      return BuildingTarget(b & 0xFFFF, out);
    default:
      return false;
    }
  case 23:
    colour = (a & kFriendlyAttack) != 0 ? kWorkColour : kAttackColour;
    return BuildingTarget(a & 0xFFFF, out);
  case 24:
    colour = kCastColour;
    return CastTarget(order, unit, out);
  case 25:
    colour = kAttackColour;
    out = GroundPackedCell(b);
    return true;
  case 27: {
    colour = kMoveColour;
    if ((a & 0xC000) != 0)
      return false;
    const cUnit* t = SlotUnit(a & 0x7FFF);
    if (t == nullptr)
      return false;
    out = GroundUnitCell(*t, false);
    return true;
  }
  case 30:
    colour = kWorkColour;
    out = GroundPackedCell(a);
    return true;
  default:
    return false;
  }
}

// The start point of a unit's path and its orders, running record first.
void DrawOrderPath(cUnit& unit, const GroundTarget& start) {
  float x = 0, y = 0;
  CellToScreen(start.x, start.y, start.subX, start.subY, x, y);
  UnitControlInfo& queue = unit.orders;
  if (queue.active != 0 && queue.interrupt == 0)
    DrawOrderLine(queue.running, x, y, unit);
  for (int32_t i = 0; i < queue.count && queue.capacity > 0; ++i)
    DrawOrderLine(queue.Waiting(i), x, y, unit);
}

void DrawRallyLine() {
  const cGameOvl& ovl = gGame.Overlay;
  if (ovl.Selection.size() != 1)
    return;
  cUnit* unit = SlotUnit(static_cast<uint32_t>(ovl.Selection[0]));
  if (unit == nullptr || unit->building == nullptr || !OwnedByConsole(unit->GetOwner()))
    return;
  const cHouse& house = *unit->building;
  int32_t rx = house.rallyPoint[0], ry = house.rallyPoint[1];
  if (const cUnit* at = house.target.Get(); at != nullptr && at->IsAlive() && at->building != nullptr) {
    MapCoord south;
    gWorld.mapa.Step(south, at->building->position[0], at->building->position[1], kDirS, 1);
    rx = south.x;
    ry = south.y;
  }
  if (rx == 0 || ry == 0)
    return;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CellToScreen(house.position[0], house.position[1], 0, 0, x0, y0);
  CellToScreen(rx, ry, 0, 0, x1, y1);
  gDisplay.BackBuffer.DrawUnitOverlay(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                                      static_cast<int32_t>(y1), 0, 255, 0, 255);
}

} // namespace

void DrawOrderLine(const UnitMicroOp& order, float& x, float& y, cUnit& unit) {
  GroundTarget target;
  Rgb colour{0, 0, 0};
  if (!OrderTarget(order, unit, target, colour))
    return;
  const float px = x, py = y;
  CellToScreen(target.x, target.y, target.subX, target.subY, x, y);
  if (unit.hideOrderLines != 0 || (x == px && y == py))
    return;
  const uint8_t alpha = gGame.OrderLineAlpha[gGame.Overlay.IsSelected(static_cast<int32_t>(unit.slotIndex)) ? 1 : 0];
  gDisplay.BackBuffer.DrawUnitOverlay(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(x),
                                      static_cast<int32_t>(y), colour.r, colour.g, colour.b, alpha);
}

void SGO::DrawGroundOverlay() {
  const CellRange range = VisibleRange();
  auto forEachPassable = [&](auto&& visit) {
    for (int32_t x = range.firstColumn; x <= range.lastColumn; ++x)
      for (int32_t y = range.firstRow; y <= range.lastRow; ++y) {
        const CellContents& contents = ActiveContents(mapa.Cell(x, y));
        visit(x, y, contents, PassableThing(contents));
      }
  };

  // 1. Ground things.
  const Placement placement = DepositPlacement();
  if (placement.building != nullptr || placement.deposit != 0) {
    forEachPassable([&](int32_t x, int32_t y, const CellContents& contents, const sObjectDefinition* def) {
      if (def != nullptr)
        DrawObjectSprite(*def, x, y, contents.thingRow, contents.thingColumn, 255, 1.0f);
      if (contents.thing == placement.deposit && placement.building != nullptr)
        DrawPlacementPicture(*placement.building, objekty.definitions[placement.deposit], x, y);
    });
    overlayCacheFlag = 0;
  } else if (overlayCacheFlag == 0) {
    int32_t count = 0;
    bool full = false;
    forEachPassable([&](int32_t x, int32_t y, const CellContents& contents, const sObjectDefinition* def) {
      if (def == nullptr)
        return;
      DrawObjectSprite(*def, x, y, contents.thingRow, contents.thingColumn, 255, 1.0f);
      if (count >= kOverlayCacheRecords - 1) {
        full = true;
        return;
      }
      overlayCache[count++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), &contents, def};
    });
    overlayCache[count] = OverlayCacheRecord();
    // A view with more passable things than the cache holds is drawn directly every frame.
    overlayCacheFlag = full ? 0 : 1;
    if (full && overlayCacheOverflowReported == 0) {
      overlayCacheOverflowReported = 1;
      LogPrintf("mok.log", "Too many ground things in view (%d)\n", kOverlayCacheRecords - 1);
    }
  } else {
    for (int32_t i = 0; i < kOverlayCacheRecords && overlayCache[i].definition != nullptr; ++i) {
      const OverlayCacheRecord& r = overlayCache[i];
      DrawObjectSprite(*r.definition, r.column, r.row, r.contents->thingRow, r.contents->thingColumn, 255, 1.0f);
    }
  }

  // 2. Order lines.
  if (gGame.ModalState != 0 || !OrderLinesShown())
    return;
  // 3-4. Soldiers, then buildings.
  for (cUnit* unit = soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->flags != 0 && unit->soldier != nullptr && OwnedByConsole(unit->soldier->OwnerPlayer))
      DrawOrderPath(*unit, GroundUnitCell(*unit, true));
  for (cUnit* unit = buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->building != nullptr && OwnedByConsole(unit->GetOwner()))
      DrawOrderPath(*unit, Position(*unit->building));
  // 5. Rally line.
  DrawRallyLine();
}
