// Seeding the navigation regions of a map whose data is generated: the places a computer player
// must reach first, then every building, then random cells, each pass adding a region only where
// none of its kind is near.
#include "ai/globalmapastardata.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "ai/freespot.h"
#include "platform/runtimerandom.h"

namespace {

// Bit 4 of a building type's tag marks a key building.
constexpr uint32_t kKeyBuildingBit = 4;
constexpr float kNearSquared = 900.0f;     // 30 cells
constexpr float kBuildingSquared = 2500.0f; // 50 cells
constexpr uint32_t kRandomSeed = 5687;
constexpr int kRandomTries = 1000;
constexpr int kRandomRegions = 50;

bool IsKeyBuilding(const cUnit& unit) {
  const cHouse& house = *unit.building;
  const cTown* town = house.info[0].town;
  if (town != nullptr && town->TownHall.Get() == &unit)
    return true;
  return house.buildingType != nullptr && TestTagBit(*house.buildingType, kKeyBuildingBit);
}

} // namespace

void cGlobalMapAStarData::SeedRegionsOfMap() {
  const cMapa& map = Map();
  const cUnit& landProbe = gWorld.objekty.units[kLandProbeSlot];
  // A region beside a place: the place moved to where the land probe fits, and a region there
  // when no land region is within the distance.
  auto seedNear = [&](int32_t x, int32_t y, float threshold) {
    MapCoord cell{x, y};
    if (!FindFreeSpotNear(landProbe, cell))
      return;
    float distance = kFar;
    NavPoint nearest;
    FindNearestNode(nearest, static_cast<int16_t>(cell.x), static_cast<int16_t>(cell.y), &distance, 0);
    if (distance > threshold)
      AddRegion(cell.x, cell.y);
  };

  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->building != nullptr && IsKeyBuilding(*unit))
      seedNear(unit->cellX, unit->cellY, kNearSquared);
  for (const sDeposit& deposit : map.deposits)
    if (deposit.x != 0 && (deposit.firstAmount > 0 || deposit.secondAmount > 0))
      seedNear(deposit.x, deposit.y, kNearSquared);
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->building != nullptr)
      seedNear(unit->cellX, unit->cellY, kBuildingSquared);

  // A map of eight rows or columns or fewer has no cell for the random pass to draw from.
  if (map.W <= 8 || map.H <= 8)
    return;
  RuntimeSrand(kRandomSeed);
  int added = 0;
  for (int tries = 0; tries < kRandomTries && added < kRandomRegions; ++tries) {
    const int32_t x = RuntimeRand() % (map.W - 8) + 4;
    const int32_t y = RuntimeRand() % (map.H - 8) + 4;
    const int kind = map.Cell(x, y).terrainType;
    const uint8_t water = kind == 13 || kind == 14 ? 1 : 0;
    float distance = kFar;
    NavPoint nearest;
    FindNearestNode(nearest, static_cast<int16_t>(x), static_cast<int16_t>(y), &distance, water);
    if (distance > kNearSquared && AddRegion(x, y))
      ++added;
  }
}
