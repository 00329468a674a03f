// The computer player's data of a freshly loaded map: tactical records from the buildings and
// the guards of the map, the navigation data, and up to five strategic points where many
// region routes pass.
#include "SGO/aimapdata.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "ai/freespot.h"
#include "ai/globalmapastardata.h"
#include "ai/tacinfo.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Kinds and types of the records made here.
constexpr int32_t kBuildingRecord = 1;
constexpr int32_t kPointRecord = 3;
constexpr int32_t kGuardPost = 0;
constexpr int32_t kGateApproach = 2;
constexpr int32_t kStrategicPoint = 3;
constexpr int32_t kMineApproach = 4;
constexpr int32_t kKeyApproach = 5;

constexpr int32_t kGateType = 89;      // its approach serves every player of race 2
constexpr int32_t kGateRace = 2;
constexpr uint32_t kSpareBit = 11;     // tag 0x800: recorded under the race's first such type with a sloupec
constexpr uint32_t kKeyBit = 4;        // tag 0x10
constexpr uint32_t kMoneyMineFlag = 1; // SpecialFlags bit 0
constexpr int32_t kWalkerType = 28;    // the soldier whose footing every point needs
constexpr int32_t kGuardMode = 3;
constexpr int32_t kGuardSpacing = 100; // squared
constexpr int32_t kStrategicPoints = 5;

int32_t SquaredDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return a * a + b * b;
}

cTacInfo Record(int32_t kind, MapCoord cell, int32_t value, int32_t town) {
  cTacInfo record;
  record.kind = kind;
  record.cell.x = cell.x;
  record.cell.y = cell.y;
  record.value = value;
  record.townIndex = town;
  return record;
}

void AddToEveryPlayer(const cTacInfo& record, int32_t race) {
  for (int32_t i = 0; i < gGame.PlayerCount; ++i) {
    cPlayer* player = gGame.Players[i].Get();
    if (player == nullptr)
      continue;
    if (race != 0 && (player->Race == nullptr || player->Race->Id != race))
      continue;
    player->TacticalInfo.push_back(record);
  }
}

// The type a building is recorded under: a spare 0x800 type without a sloupec stands for the
// first 0x800 type of its race that has one; null when there is none.
const cBuildingType* RecordedType(const cBuildingType& type) {
  if (!TestTagBit(type, kSpareBit) || type.sloupec != 0)
    return &type;
  const int32_t race = type.Race != nullptr ? type.Race->Id : 0;
  for (int32_t id = 1; id <= gGame.BuildingTypeCount; ++id) {
    const cBuildingType* other = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id);
    if (other == nullptr || other->Id == 0)
      continue;
    const int32_t otherRace = other->Race != nullptr ? other->Race->Id : 0;
    if (otherRace == race && TestTagBit(*other, kSpareBit) && other->sloupec != 0)
      return other;
  }
  return nullptr;
}

void BuildingRecords(const cMapa& map, const std::function<void(int32_t)>& progress) {
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    if (slot % 50 == 0)
      progress(50 + 10 * slot / 1000);
    const cUnit& unit = gWorld.objekty.units[slot];
    const cHouse* house = unit.building;
    if (house == nullptr || house->info[0].town == nullptr || house->buildingType == nullptr)
      continue;
    const cTown& town = *house->info[0].town;
    const cBuildingType& type = *house->buildingType;
    cPlayer* owner = town.OwnerPlayer;
    if (owner != nullptr && type.Id != kGateType)
      if (const cBuildingType* recorded = RecordedType(type)) {
        cTacInfo record = Record(kBuildingRecord, {unit.cellX, unit.cellY}, recorded->Id, 0);
        AssignNextSerial(record);
        owner->TacticalInfo.push_back(record);
      }
    if (type.Id == kGateType) {
      // The serial is drawn whether or not the approach finds a free cell.
      cTacInfo numbered;
      AssignNextSerial(numbered);
      MapCoord cell;
      map.StepDirection(cell, unit.cellX, unit.cellY, 6, 5);
      if (FindFreeSpotNearForType(kWalkerType, cell)) {
        cTacInfo record = Record(kPointRecord, cell, kGateApproach, 0);
        record.serial = numbered.serial;
        AddToEveryPlayer(record, kGateRace);
      }
    }
    // The approaches of a money mine and of a key building, for the town's owner.
    auto approach = [&](int32_t value, int dir, int steps) {
      MapCoord cell;
      map.StepDirection(cell, unit.cellX, unit.cellY, dir, steps);
      if (!FindFreeSpotNearForType(kWalkerType, cell))
        return;
      cTacInfo record = Record(kPointRecord, cell, value, town.ID);
      AssignNextSerial(record);
      owner->TacticalInfo.push_back(record);
    };
    if (owner != nullptr && (type.SpecialFlags & kMoneyMineFlag) != 0)
      approach(kMineApproach, 5, 5);
    if (owner != nullptr && TestTagBit(type, kKeyBit))
      approach(kKeyApproach, 7, 7);
  }
}

// The town of the owner's live town building nearest to the cell; 0 when there is none.
int32_t NearestTownOf(const cPlayer* owner, int32_t x, int32_t y) {
  int32_t best = 2000000, town = 0;
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (!unit.IsAlive() || unit.building == nullptr || unit.building->info[0].town == nullptr)
      continue;
    const cTown& owning = *unit.building->info[0].town;
    if (owning.OwnerPlayer != owner)
      continue;
    const int32_t d = SquaredDistance(x, y, unit.cellX, unit.cellY);
    if (d < best) {
      best = d;
      town = owning.ID;
    }
  }
  return town;
}

void GuardPosts(const std::function<void(int32_t)>& progress) {
  std::vector<MapCoord> posts;
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    if (slot % 50 == 0)
      progress(60 + 15 * slot / 1000);
    const cUnit& unit = gWorld.objekty.units[slot];
    if (unit.soldier == nullptr || unit.behaviour.mode != static_cast<uint32_t>(kGuardMode))
      continue;
    const cPersonType* person = unit.soldier->PersonRow;
    if (person != nullptr && (person->Air_unit || person->Typ_anima))
      continue;
    const bool near = std::any_of(posts.begin(), posts.end(), [&](MapCoord p) {
      return SquaredDistance(p.x, p.y, unit.cellX, unit.cellY) < kGuardSpacing;
    });
    if (near)
      continue;
    posts.push_back({unit.cellX, unit.cellY});
    cPlayer* owner = unit.GetOwner();
    cTacInfo record = Record(kPointRecord, {unit.cellX, unit.cellY}, kGuardPost, NearestTownOf(owner, unit.cellX, unit.cellY));
    AssignNextSerial(record);
    if (owner != nullptr)
      owner->TacticalInfo.push_back(record);
  }
}

// The strategic points: a grid over the even cells gathers weight around the middle waypoints
// of every stored route; the strongest places where a walker stands become points.
void StrategicPoints(const cMapa& map, const cGlobalMapAStarData& nav, const std::function<void(int32_t)>& progress) {
  const int32_t W = map.W, H = map.H;
  const int32_t rowLength = W / 2 + 2;
  std::vector<int32_t> grid(static_cast<size_t>(rowLength) * static_cast<size_t>(H / 2 + 2), 0);
  auto entry = [&](int32_t x, int32_t y) -> int32_t& { return grid[(y / 2) * rowLength + x / 2]; };

  for (int32_t k = 1; k < cGlobalMapAStarData::kRegions; ++k) {
    if (k % 50 == 0)
      progress(75 + 5 * k / 230);
    if (nav.regions[k].id == 0)
      continue;
    for (const auto& [destination, route] : nav.regions[k].routes) {
      const int32_t n = static_cast<int32_t>(route.waypoints.size());
      if (n < 6)
        continue;
      const int32_t h = n / 2;
      for (int32_t m = 2; m <= 4; ++m) {
        const float w = m < h ? static_cast<float>(m) / static_cast<float>(h)
                              : static_cast<float>(n - 1 - m) / static_cast<float>(h);
        const NavPoint node = route.waypoints[static_cast<size_t>(m)];
        MapCoord corner;
        map.StepDirection(corner, node.x, node.y, 3, 6);
        for (int32_t a = -6; a <= 5; ++a) {
          MapCoord row;
          map.StepDirection(row, corner.x, corner.y, 0, a + 6);
          for (int32_t b = -6; b <= 5; ++b) {
            MapCoord cell;
            map.StepDirection(cell, row.x, row.y, 6, b + 6);
            if (!map.IsInnerArea(cell.x, cell.y) || cell.x % 2 != 0 || cell.y % 2 != 0)
              continue;
            int32_t& value = entry(cell.x, cell.y);
            value = static_cast<int32_t>(static_cast<float>(value) +
                                         w * static_cast<float>(13 - std::abs(a) - std::abs(b)));
          }
        }
      }
    }
  }

  const int32_t columns = W / 2, rows = H / 2;
  int64_t sum = 0, positive = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x)
      if (grid[y * rowLength + x] > 0) {
        sum += grid[y * rowLength + x];
        ++positive;
      }
  const double mean = positive > 0 ? static_cast<double>(sum) / static_cast<double>(positive) : 0.0;
  int32_t largest = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x) {
      int32_t& value = grid[y * rowLength + x];
      value = std::max(0, static_cast<int32_t>(static_cast<double>(value) - mean));
      largest = std::max(largest, value);
    }
  const double floor = 0.1 * static_cast<double>(largest) * static_cast<double>(largest);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < columns; ++x) {
      int32_t& value = grid[y * rowLength + x];
      if (value < 100 || static_cast<double>(value) * static_cast<double>(value) < floor)
        value = 0;
    }

  // In scan order, so a point clears its surroundings before any later cell is looked at,
  // whatever the values.
  std::multimap<int32_t, MapCoord, std::greater<>> points;
  for (int32_t y = 0; y < rows; ++y) {
    if (y % 50 == 0)
      progress(80 + 5 * y / H);
    for (int32_t x = 0; x < columns; ++x) {
      const int32_t value = grid[y * rowLength + x];
      if (value <= 0 || !map.CanPlaceSoldierTypeAt(2 * x, 2 * y, kWalkerType, 7))
        continue;
      points.emplace(value, MapCoord{2 * x, 2 * y});
      MapCoord corner;
      map.StepDirection(corner, 2 * x, 2 * y, 3, 8);
      for (int32_t r = 0; r < 16; ++r) {
        MapCoord rowStart;
        map.StepDirection(rowStart, corner.x, corner.y, 0, r);
        for (int32_t c = 0; c < 16; ++c) {
          MapCoord cell;
          map.StepDirection(cell, rowStart.x, rowStart.y, 6, c);
          if (map.IsInnerArea(cell.x, cell.y))
            entry(cell.x, cell.y) = 0;
        }
      }
    }
  }
  grid.clear();

  int32_t placed = 0;
  for (const auto& [value, at] : points) {
    if (placed >= kStrategicPoints)
      break;
    MapCoord cell = at;
    cTacInfo numbered;
    AssignNextSerial(numbered); // drawn whether or not the point finds a free cell
    if (!FindFreeSpotNearForType(kWalkerType, cell))
      continue;
    cTacInfo record = Record(kPointRecord, cell, kStrategicPoint, 0);
    record.serial = numbered.serial;
    AddToEveryPlayer(record, 0);
    ++placed;
  }
}

} // namespace

void PrepareComputerPlayerData(const std::string& terrainFile, const std::string& navigationFile,
                               const std::function<void(int32_t)>& progress) {
  cMapa& map = gWorld.mapa;
  BuildingRecords(map, progress);
  GuardPosts(progress);
  map.regionData.PrepareForMap(terrainFile, navigationFile);
  StrategicPoints(map, map.regionData, progress);
  // The lists in the order their records were made: by serial, equal serials as they stand.
  for (int32_t i = 0; i < gGame.PlayerCount; ++i)
    if (cPlayer* player = gGame.Players[i].Get())
      player->TacticalInfo.sort([](const cTacInfo& a, const cTacInfo& b) { return a.serial < b.serial; });
}
