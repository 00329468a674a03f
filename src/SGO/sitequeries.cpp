#include "SGO/sitequeries.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <cmath>
#include <cstdlib>

namespace {

// Unit ids of lists and cell occupants run from 1 to 999; the 14-bit occupant field can hold up to
// 8191, which names no unit.
cUnit* UnitOfId(int32_t id) { return gWorld.objekty.UnitInSlot(id); }

// The map's terrain kinds that no unit crosses (swamp) and the two waters.
bool IsSwampOrWater(const MapCell& cell) {
  return cell.terrainType == 9 || cell.terrainType == 13 || cell.terrainType == 14;
}

// The grid distance between two cells in single precision, as every computer computes it.
float CellDistance(MapCoord from, int32_t x, int32_t y) {
  int32_t a = 0, b = 0;
  GridDelta(from.x, from.y, x, y, a, b);
  const int64_t squared = int64_t{a} * a + int64_t{b} * b;
  return std::sqrt(static_cast<float>(squared));
}

// Whether the corner lies within twice the building's sight of its cell: its daylight-scaled
// radius, which the game tick refreshes for every building, seen by the console player or not.
bool WithinReach(MapCoord corner, const cUnit& building) {
  const float d = CellDistance(corner, building.building->position[0], building.building->position[1]);
  return static_cast<int64_t>(d) <= 2 * int64_t{building.scaledSight};
}

} // namespace

bool IsUnitOwnedByLocalPlayer(int32_t id) {
  const cUnit* unit = UnitOfId(id);
  if (unit == nullptr || !unit->IsAlive() || gGame.ConsolePlayer == nullptr)
    return false;
  if (unit->soldier != nullptr)
    return unit->soldier->OwnerPlayer == gGame.ConsolePlayer && unit->airborne == 0;
  if (unit->building != nullptr) {
    const cTown* town = unit->building->info[0].town;
    return town != nullptr && town->OwnerPlayer == gGame.ConsolePlayer;
  }
  return false;
}

bool BuildCellLine(std::vector<WallPlanCell>& line, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const cMapa& map = gWorld.mapa;
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  // a counts steps up-left (negative: down-right), b steps up-right (negative: down-left).
  const int dirA = a >= 0 ? kDirNW : kDirSE;
  const int dirB = b >= 0 ? kDirNE : kDirSW;
  const int64_t sizeA = std::abs(int64_t{a}), sizeB = std::abs(int64_t{b});
  const bool majorIsB = sizeA <= sizeB;
  const int64_t major = majorIsB ? sizeB : sizeA, minor = majorIsB ? sizeA : sizeB;
  const int majorDir = majorIsB ? dirB : dirA, minorDir = majorIsB ? dirA : dirB;
  int64_t error = 2 * minor - major;
  const int64_t plus = 2 * minor, minus = 2 * (minor - major);

  // The walk takes every step of both axes, so its count is known before it starts: the room is
  // the one that doubling from at least 50 whenever the count reaches the room less one gives.
  const int64_t total = 1 + major + minor;
  size_t room = std::max(line.capacity(), kCellLineMinimumRecords);
  while (static_cast<int64_t>(room) - 1 < total && room < (size_t{1} << 40))
    room *= 2;
  if (total > static_cast<int64_t>(map.W) * map.H + 1) {
    line.clear();
    return false; // longer than any line on the map: some step must leave it
  }
  line.reserve(room);
  // Every record is written below: the records the line held before are written over rather
  // than cleared first.
  line.resize(static_cast<size_t>(total));
  // A record is written once its next step is known; the last cell's, with -1, at the end.
  WallPlanCell* out = line.data();
  const WallPlanCell* const last = out + (total - 1);
  const int32_t width = map.W, height = map.H;
  int32_t x = x0, y = y0;
  // A diagonal step of the staggered grid (GridDirTable's rows 0, 2, 4 and 6): one row up or
  // down, and the column of the row's parity, less one toward the left (directions 4 and 6).
  // Worked out rather than looked up, so that the next step does not wait for a table read.
  const int32_t majorLeft = majorDir >= kDirSW ? 1 : 0, minorLeft = minorDir >= kDirSW ? 1 : 0;
  const int32_t majorRow = majorDir == kDirNE || majorDir == kDirNW ? -1 : 1;
  const int32_t minorRow = minorDir == kDirNE || minorDir == kDirNW ? -1 : 1;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // Every major step ends one turn of the walk, which reaches the end cell with the last of
  // them: the major steps are counted rather than the end cell looked for. The walk takes
  // exactly minor minor steps (the error term starts at 2 minor - major, so over major turns it
  // reaches zero or more exactly minor times, and never when minor is 0), so it writes the
  // total less one records before the last: the room is never passed.
  bool inside = true;
  for (int64_t i = 0; i < major; ++i) {
    *out++ = {x, y, majorDir};
    x += (y & 1) - majorLeft;
    y += majorRow;
    if (static_cast<uint32_t>(x) >= w || static_cast<uint32_t>(y) >= h) {
      inside = false;
      break;
    }
    if (error < 0) {
      error += plus;
      continue;
    }
    error += minus;
    *out++ = {x, y, minorDir};
    x += (y & 1) - minorLeft;
    y += minorRow;
    if (static_cast<uint32_t>(x) >= w || static_cast<uint32_t>(y) >= h) {
      inside = false;
      break;
    }
  }
  if (!inside || out != last || !(x == x1 && y == y1)) {
    line.clear();
    return false;
  }
  // A line of one cell keeps the first record's direction 0.
  *out = {x, y, total == 1 ? 0 : -1};
  return true;
}

BuildingFootprint FootprintAround(int32_t x, int32_t y, int32_t rows, int32_t cells) {
  const cMapa& map = gWorld.mapa;
  BuildingFootprint f;
  f.rows = rows;
  f.cells = cells;
  MapCoord at;
  map.StepDirection(at, x, y, kDirSE, rows / 2);
  map.StepDirection(f.anchor, at.x, at.y, kDirSW, cells / 2);
  map.StepDirection(f.right, f.anchor.x, f.anchor.y, kDirNE, cells);
  map.StepDirection(f.top, f.right.x, f.right.y, kDirNW, rows);
  map.StepDirection(f.left, f.anchor.x, f.anchor.y, kDirNW, rows);
  return f;
}

BuildingFootprint FootprintOfType(int32_t x, int32_t y, int32_t type) {
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type);
  const sObjectDefinition* finished = row != nullptr ? row->ObjectDefs[3] : nullptr;
  if (finished == nullptr)
    return FootprintAround(x, y, 0, 0);
  return FootprintAround(x, y, finished->Size_LT, finished->Size_RT);
}

int32_t TestFreeCell(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (x < 1 || y < 1 || x >= map.W - 1 || y >= map.H - 1)
    return 3;
  const MapCell& cell = map.Cell(x, y);
  if (IsSwampOrWater(cell) || cell.wallTexture != 0)
    return 3;
  const int32_t thing = std::abs(static_cast<int32_t>(cell.contents.thing));
  if (thing != 0) {
    const sObjectDefinition& definition = gWorld.objekty.definitions[thing];
    if (!definition.Building || thing == 232 || thing == 233 || definition.kind == 4 || definition.kind == 5)
      return 3;
  }
  if (const cUnit* occupant = UnitOfId(std::abs(static_cast<int32_t>(cell.contents.occupant))))
    if (occupant->soldier != nullptr || occupant->building != nullptr)
      return 3;
  return 0;
}

bool TestBuildingFootprint(int32_t x, int32_t y, int32_t type, int32_t townIndex) {
  const cTown* town = townIndex >= 1 && townIndex < gGame.TownCount && gGame.Towns ? gGame.Towns[townIndex].Get()
                                                                                    : nullptr;
  if (town == nullptr)
    return false;
  const BuildingFootprint f = FootprintOfType(x, y, type);
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr || unit->building->info[0].town != town)
      continue;
    for (MapCoord corner : {f.anchor, f.right, f.top, f.left})
      if (WithinReach(corner, *unit))
        return true;
  }
  return false;
}

bool IsNearOwnBuilding(int32_t x, int32_t y, int32_t playerIndex) {
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr)
      continue;
    const cTown* town = unit->building->info[0].town;
    if (town == nullptr || town->OwnerPlayer == nullptr || town->OwnerPlayer->ID != playerIndex)
      continue;
    int32_t a = 0, b = 0;
    GridDelta(x, y, unit->building->position[0], unit->building->position[1], a, b);
    const auto squared = static_cast<float>(int64_t{a} * a + int64_t{b} * b);
    const int64_t r = unit->scaledSight;
    if (squared <= static_cast<float>(4 * r * r))
      return true;
  }
  return false;
}

int32_t TestBuildCell(int32_t x, int32_t y, int32_t type, const cPlayer* owner, cUnit** occupant, int32_t flags) {
  return TestBuildCell(gWorld.mapa, x, y, type, owner, occupant, flags);
}

int32_t TestBuildCell(const cMapa& map, int32_t x, int32_t y, int32_t type, const cPlayer* owner, cUnit** occupant,
                      int32_t flags) {
  if (occupant != nullptr)
    *occupant = nullptr;
  if (x < 3 || x > map.W - 5 || y < 11 || y > map.H - 21)
    return 3;
  const MapCell& cell = map.Cell(x, y);
  if (cell.wallTexture != 0)
    return 3;
  if (type == 0)
    type = gGame.Overlay.PlacementBuildingType;
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type);
  if ((flags & kSiteSkipUncovered) == 0 && cell.explored == 0)
    return 3;
  if (cell.terrainType == 9)
    return 3;
  const bool water = cell.terrainType == 13 || cell.terrainType == 14;
  if (water != (row != nullptr && row->Na_Vode != 0))
    return 3;
  const int32_t thing = std::abs(static_cast<int32_t>(cell.contents.thing));
  const bool deposit = thing == 232 || thing == 233;
  if ((flags & kSiteBlockDeposits) != 0 && deposit)
    return 3;
  if (cell.shotBlock != 0 && cell.shotBlock <= cMapa::kShotBlocks && map.shotBlocks[cell.shotBlock - 1].blocking != 0)
    return 3;
  cUnit* unit = UnitOfId(std::abs(static_cast<int32_t>(cell.contents.occupant)));
  if (unit != nullptr) {
    if (unit->soldier != nullptr) {
      if ((flags & kSiteIgnoreSoldiers) == 0) {
        if ((flags & kSiteAnySoldierBlocks) != 0 || owner == nullptr || unit->soldier->OwnerPlayer != owner)
          return 3;
        if (occupant != nullptr)
          *occupant = unit;
        return 4;
      }
    } else if (unit->building != nullptr) {
      return 3;
    }
  }
  if (row != nullptr && (row->SpecialFlags & kMineOnFirstDeposit) != 0)
    return unit == nullptr && thing == 232 ? 0 : 3;
  if (row != nullptr && (row->SpecialFlags & kMineOnSecondDeposit) != 0)
    return unit == nullptr && thing == 233 ? 0 : 3;
  if (thing == 0)
    return 0;
  const sObjectDefinition& definition = gWorld.objekty.definitions[thing];
  if (!definition.Building || ((flags & kSiteComputerMayCover) != 0 && !definition.Del_ai_bui))
    return 3;
  return definition.PRUCHOZI ? 0 : 1;
}

bool BuildSiteTouchesLand(int32_t type, int32_t ax, int32_t ay) {
  const cMapa& map = gWorld.mapa;
  const BuildingFootprint f = FootprintOfType(ax, ay, type);
  int32_t land = 0;
  // One row of the ring: count cells from the start, a step in the direction after each.
  const auto walk = [&](MapCoord at, int32_t count, int direction) {
    for (int32_t i = 0; i < count; ++i) {
      if (!IsSwampOrWater(map.Cell(at.x, at.y)) && ++land >= 2)
        return true;
      map.StepDirection(at, at.x, at.y, direction, 1);
    }
    return false;
  };
  const MapCoord anchor{ax, ay};
  MapCoord start;
  map.StepDirection(start, anchor.x, anchor.y, kDirSW, 1);
  if (walk(start, f.rows, kDirNW))
    return true;
  map.StepDirection(start, anchor.x, anchor.y, kDirSE, 1);
  if (walk(start, f.cells, kDirNE))
    return true;
  map.StepDirection(start, anchor.x, anchor.y, kDirNW, f.rows);
  if (walk(start, f.cells, kDirNE))
    return true;
  map.StepDirection(start, anchor.x, anchor.y, kDirNE, f.cells);
  return walk(start, f.rows, kDirNW);
}

cTown* CheckBuildSiteRules(int32_t x, int32_t y, int32_t type, const cPlayer* player, float* distance,
                           const cTown* town, int32_t flags) {
  if (type == 0)
    return nullptr;
  if (player == nullptr)
    player = gGame.ConsolePlayer;
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type);
  const bool mine = row != nullptr && row->IsMine();
  const BuildingFootprint f = FootprintOfType(x, y, type);
  cTown* result = nullptr;
  float best = 0.0f;
  bool taken = false;
  const auto consider = [&](const cUnit& unit) {
    const cHouse& house = *unit.building;
    if ((flags & 1) != 0 && house.buildingType != nullptr && (house.buildingType->tag & 0x800u) != 0)
      return;
    for (MapCoord corner : {f.anchor, f.right, f.top, f.left}) {
      const float d = CellDistance(corner, house.position[0], house.position[1]);
      if (!mine && static_cast<int64_t>(d) > 2 * int64_t{unit.scaledSight})
        continue;
      if (!taken || d < best) {
        taken = true;
        best = d;
        result = house.info[0].town;
      }
    }
  };
  if (town != nullptr) {
    for (int32_t slot : town->Houses) {
      const cUnit* unit = UnitOfId(slot);
      if (unit != nullptr && unit->IsAlive() && unit->building != nullptr && unit->building->info[0].town == town)
        consider(*unit);
    }
  } else if (player != nullptr) {
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
      if (unit->building == nullptr)
        continue;
      const cTown* own = unit->building->info[0].town;
      if (own != nullptr && own->OwnerPlayer == player)
        consider(*unit);
    }
  }
  if (mine && result == nullptr && player != nullptr && gGame.Towns != nullptr)
    for (int32_t i = 1; i < gGame.TownCount; ++i)
      if (cTown* candidate = gGame.Towns[i].Get(); candidate != nullptr && candidate->OwnerPlayer == player)
        result = candidate;
  if (distance != nullptr)
    *distance = taken ? best : 0.0f;
  return result;
}
