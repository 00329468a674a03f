/*
 * Answers the questions a computer player's planning asks of the map, such as hostile strength
 * near a cell, the nearest block of a resource, reachability from a town and threats, and clears
 * its own soldiers off ground it needs. The queries read the shared world, game and navigation
 * state directly and change none of it themselves; the two clearing functions act by giving orders
 * through SendAwayFrom. A site is therefore not free when the orders are given, and the caller has
 * to ask again once the soldiers have walked off.
 */
#include "ai/plannerhelpers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "ai/aistate.h"
#include "ai/globalmapastardata.h"
#include "ai/targetchoice.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kOrderStepAway = 26;

// A null player owns nothing here, so a soldier without an owner does not match it.
bool IsOwnSoldier(const cUnit& unit, const cPlayer* player) {
  return unit.soldier != nullptr && player != nullptr && unit.soldier->OwnerPlayer == player;
}

} // namespace

// A building is located by the position kept in its house data, not by the unit's own cell fields,
// so distances to buildings and to soldiers should both start from here.
MapCoord UnitCell(const cUnit& unit) {
  if (unit.building != nullptr)
    return {unit.building->position[0], unit.building->position[1]};
  return {unit.cellX, unit.cellY};
}

cUnit* UnitOnCell(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return nullptr;
  // The occupant is a signed slot number and either sign names the same unit, hence the absolute
  // value.
  return gWorld.objekty.UnitInSlot(std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)));
}

// Whatever the unit was doing is stopped before the step-away order is pushed. The cell to leave
// travels packed in one order argument and the distance in the next.
void SendAwayFrom(cUnit& unit, MapCoord from, int32_t distance) {
  OrderStop(&unit, 2);
  PushUnitOrder(&unit, kOrderStepAway, PackCell(from.x, from.y), static_cast<uint32_t>(distance), 0);
}

uint32_t HostileSlotMask(const cPlayer* player) {
  uint32_t mask = 0;
  // Slot 0 is left out, and slot j sets bit j - 1: hostile slots 1 and 3 give binary 101, that is
  // 5.
  for (int32_t j = 1; j < gGame.PlayerCount; ++j)
    if (gGame.GetRelationSlotPlayer(j, player) == kRelationHostile)
      mask |= 1u << (j - 1);
  return mask;
}

// The result is squared, so callers compare it with squared limits: deltas of 3 and 4 give 25, and
// 400 stands for 20 cells. The products are taken unsigned because signed overflow would be
// undefined.
float PositionDistanceSq(MapCoord a, MapCoord b) {
  int32_t dx = 0, dy = 0;
  GridDelta(a.x, a.y, b.x, b.y, dx, dy);
  const auto squared = static_cast<int32_t>(static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                                            static_cast<uint32_t>(dy) * static_cast<uint32_t>(dy));
  return static_cast<float>(squared);
}

float UnitDistanceSq(const cUnit& a, const cUnit& b) { return PositionDistanceSq(UnitCell(a), UnitCell(b)); }

int32_t SumHostileStrengthInSquare(int32_t x, int32_t y, float radius, const cPlayer* player) {
  const cMapa& map = gWorld.mapa;
  // A radius of 5.5 gives a half side of 6 and so a square of 13 by 13 cells; the corners count as
  // well, with no round cut-off.
  const auto half = static_cast<int32_t>(radius + 1.0f);
  uint32_t sum = 0; // the attack values add up as the game's 32-bit sums do
  // Column by column, as the map keeps its cells (the sum is the same in any order); the next
  // column's cells are asked for from memory while this one's are read.
  for (int32_t i = -half; i <= half; ++i)
    for (int32_t j = -half; j <= half; ++j) {
      const int32_t cx = x + i, cy = y + j;
      if (i < half && map.IsInnerArea(cx + 1, cy))
        __builtin_prefetch(&map.Cell(cx + 1, cy));
      // Cells outside the inner area are skipped before the map is read, so the square may hang
      // over the edge.
      if (!map.IsInnerArea(cx, cy))
        continue;
      // UnitOnCell, without its own test of the map's bounds; most cells are empty.
      const int32_t occupant = std::abs(static_cast<int32_t>(map.Cell(cx, cy).contents.occupant));
      if (occupant == 0)
        continue;
      const cUnit* unit = gWorld.objekty.UnitInSlot(occupant);
      // The sum goes by cells, not by units: a unit whose slot stands in several cells of the
      // square is added once for each of them.
      if (unit == nullptr || gGame.GetRelationToUnit(player, unit) != kRelationHostile)
        continue;
      if (unit->soldier != nullptr) {
        sum += static_cast<uint32_t>(unit->soldier->CurrentProps.properties[0]) +
               static_cast<uint32_t>(unit->soldier->CurrentProps.properties[16]);
      } else if (unit->building != nullptr && IsArmed(*unit, true)) {
        // A building counts only when armed, with its type's attack value; one without a type adds
        // 0.
        const cBuildingType* type = unit->building->buildingType;
        sum += static_cast<uint32_t>(type != nullptr ? type->UtoC : 0);
      }
    }
  return static_cast<int32_t>(sum);
}

bool FindNearestResourceBlock(int32_t x, int32_t y, MapCoord& out, uint8_t value) {
  // The block rows and columns are bounded by the map's height, and by the grid.
  const int32_t blocks = std::min(gWorld.mapa.H / 4, kAiBlocks4);
  // Distance is counted in blocks of four cells, rows plus columns. From cell (18, 9), block (4,
  // 2), a match at block (6, 3) is 3 away, and the answer is its first cell, (24, 12).
  const int32_t bx0 = x / 4, by0 = y / 4;
  int64_t best = 2000000;
  MapCoord chosen;
  for (int32_t by = 0; by < blocks; ++by)
    for (int32_t bx = 0; bx < blocks; ++bx) {
      if (AiResourceGrid[by][bx] != value)
        continue;
      const int64_t d = std::abs(int64_t{bx} - bx0) + std::abs(int64_t{by} - by0);
      // The strict comparison keeps the first of equally near blocks, in order of rows and then
      // columns.
      if (d < best) {
        best = d;
        chosen = {bx, by};
      }
    }
  out = {chosen.x * 4, chosen.y * 4};
  return chosen.x != 0;
}

// Returns 0 when the site is free, 1 when it cannot be used and 2 when soldiers of the player are
// still on it. Soldiers are only collected during the scan and ordered off after the whole
// footprint has passed, so a blocked site moves nobody.
int32_t ClearBuildSite(int32_t x, int32_t y, int32_t buildingType, const cPlayer* player) {
  const cMapa& map = gWorld.mapa;
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, buildingType);
  // A type with Na_Vode set is refused at once where its site touches no land.
  if (row != nullptr && row->Na_Vode != 0 && !BuildSiteTouchesLand(buildingType, x, y))
    return 1;
  const BuildingFootprint f = FootprintOfType(x, y, buildingType);
  std::vector<cUnit*> inTheWay;
  MapCoord rowStart{x, y};
  for (int32_t r = 0; r < f.rows; ++r) {
    MapCoord cell = rowStart;
    for (int32_t c = 0; c < f.cells; ++c) {
      if (!map.IsInnerArea(cell.x, cell.y))
        return 1;
      cUnit* occupant = nullptr;
      const int32_t code = TestBuildCell(cell.x, cell.y, buildingType, player, &occupant, kSiteSkipUncovered);
      if (code == 3)
        return 1;
      // The rule answers 4 only for a soldier of the player; anybody else's blocks the cell.
      if (code == 4 && occupant != nullptr) {
        // A soldier that already has commands is not interrupted. The scan ends here, so those
        // collected earlier get no order in this call either.
        if (occupant->orders.HasCommands())
          return 2;
        inTheWay.push_back(occupant);
      }
      // A shot found on the cell blocks the site just as a refused cell does.
      if (gWorld.shots.FindAtCell(cell.x, cell.y) != nullptr)
        return 1;
      map.StepDirection(cell, cell.x, cell.y, kDirNE, 1);
    }
    map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNW, 1);
  }
  if (inTheWay.empty())
    return 0;
  // The footprint's centre: half its rows up-left, half its cells up-right of the anchor.
  MapCoord centre;
  // With 4 rows of 6 cells the centre lies 2 steps NW and 3 steps NE of the anchor. The soldiers
  // are then sent 6 away, the longer side.
  map.StepDirection(centre, x, y, kDirNW, f.rows / 2);
  map.StepDirection(centre, centre.x, centre.y, kDirNE, f.cells / 2);
  for (cUnit* unit : inTheWay)
    SendAwayFrom(*unit, centre, std::max(f.rows, f.cells));
  return 2;
}

// Unlike ClearBuildSite, this also interrupts soldiers that have commands, and it reports nothing
// back. The rectangle may reach over the map's edge, since UnitOnCell answers null there.
void ClearAreaAround(int32_t x, int32_t y, int32_t width, int32_t height, int32_t distance, const cPlayer* player) {
  const cMapa& map = gWorld.mapa;
  // The rectangle starts width / 2 steps back along direction 4 and height / 2 along 6, that
  // is forward along 0 and 2 from there.
  MapCoord rowStart;
  // Halves round down: a width of 5 goes 2 steps back and leaves 2 ahead of the anchor, a width of
  // 4 goes 2 back and leaves 1.
  map.StepDirection(rowStart, x, y, kDirSW, width / 2);
  map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirNW, height / 2);
  for (int32_t r = 0; r < height; ++r) {
    MapCoord cell = rowStart;
    for (int32_t c = 0; c < width; ++c) {
      if (cUnit* unit = UnitOnCell(cell.x, cell.y); unit != nullptr && IsOwnSoldier(*unit, player))
        SendAwayFrom(*unit, {x, y}, distance);
      map.StepDirection(cell, cell.x, cell.y, kDirNE, 1);
    }
    map.StepDirection(rowStart, rowStart.x, rowStart.y, kDirSE, 1);
  }
}

bool IsCellReachableFromTown(MapCoord cell, const cTown* town) {
  if (town == nullptr)
    return false;
  const cUnit* reference = town->TownHall.Get();
  // Without a living town hall the first entry of the town's houses stands in; a town with neither
  // reaches nothing.
  if (reference == nullptr || !reference->IsAlive() || reference->building == nullptr) {
    reference = nullptr;
    if (!town->Houses.empty())
      reference = gWorld.objekty.UnitInSlot(*town->Houses.begin());
  }
  if (reference == nullptr)
    return false;
  MapCoord from = UnitCell(*reference);
  // The test starts one step south of the building's own cell. Column offsets depend on the row's
  // parity, so x must be moved before y; the other way round, x could take the offset of the wrong
  // row.
  from.x += GridDirTable[RowParity(from.y)][kDirS][0];
  from.y += GridDirTable[RowParity(from.y)][kDirS][1];
  cGlobalMapAStarData& nav = gWorld.mapa.regionData;
  // The step south can pass the last row, and such a cell must not reach the region lookup.
  if (from.y >= gWorld.mapa.H)
    return false;
  const auto region = [&](MapCoord c) {
    return static_cast<uint8_t>(
        nav.GetRegionAt({static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)}, 0));
  };
  const uint32_t a = region(from), b = region(cell);
  if (a == b)
    return true;
  // Ids outside the region table have to be turned away before GetRoute is asked with them.
  if (a == 255 || b == 255 || a >= cGlobalMapAStarData::kRegions || b >= cGlobalMapAStarData::kRegions)
    return false;
  // The pair is asked for with the lower id first, so regions 7 and 3 look up the route of 3 and 7
  // whichever side the town is on.
  const sRegionRoute& route = nav.GetRoute(std::min(a, b), std::max(a, b));
  return route.valid != 0 || !route.waypoints.empty();
}

// An armed hostile soldier threatens the cell from less than 20 cells away, whatever its own
// range.
bool IsCellThreatened(const cPlayer& p, MapCoord c) {
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->soldier != nullptr && IsArmed(*unit, true) &&
        gGame.GetRelationToUnit(&p, unit) == kRelationHostile &&
        PositionDistanceSq({unit->cellX, unit->cellY}, c) < 400.0f)
      return true;
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr || !IsArmed(*unit, true) || gGame.GetRelationToUnit(&p, unit) != kRelationHostile)
      continue;
    // For buildings the limit is twice the reach, as 4 * reach * reach is the square of 2 * reach.
    // A Dohled of 6 gives a reach of 10 and a threat below 20 cells.
    const float reach = static_cast<float>(unit->building->buildingType->Dohled + 4);
    if (PositionDistanceSq(UnitCell(*unit), c) < 4.0f * reach * reach)
      return true;
  }
  return false;
}

// A type number without a row in the table is neither, so callers may pass one.
bool IsMineOrStorehouseType(int32_t buildingType) {
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, buildingType);
  return row != nullptr && (row->IsMine() || (row->tag & 0x200u) != 0);
}

// A null player counts as not local.
bool IsLocalComputerPlayer(const cPlayer* player) {
  return player != nullptr && static_cast<uint32_t>(player->ComputerId) == gLocalComputerId;
}
