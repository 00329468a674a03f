// The storehouse searches of the workers: the towns of the player in table order, the hall of
// each before its houses.
#include "Kelmarod/storehouse.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

namespace {

// Both entry points run one search over the player's towns and differ only in the starting cell
// and in the tag bits that qualify a house. The search keeps the best squared distance and its
// unit together, so a null result leaves the distance at this far-away value.
constexpr float kStorehouseFarAway = 2000000.0f;
constexpr uint32_t kStorehouseTag = 0x200;
constexpr uint32_t kTagDropOff = 0x4;

bool OwnedBy(const cTown* town, int32_t playerIndex) {
  return town != nullptr && town->OwnerPlayer != nullptr && town->OwnerPlayer->ID == playerIndex;
}

// The cell a candidate is measured at: a building's position, else the unit's cell.
void CandidateCell(const cUnit& unit, int32_t& x, int32_t& y) {
  if (unit.building != nullptr) {
    x = unit.building->position[0];
    y = unit.building->position[1];
  } else {
    x = unit.cellX;
    y = unit.cellY;
  }
}

cUnit* Search(int32_t playerIndex, int32_t x, int32_t y, uint32_t tagMask, float& best) {
  best = kStorehouseFarAway;
  cUnit* found = nullptr;
  const auto offer = [&](cUnit* candidate) {
    int32_t cx = 0, cy = 0, a = 0, b = 0;
    CandidateCell(*candidate, cx, cy);
    GridDelta(x, y, cx, cy, a, b);
    const float d2 = static_cast<float>(a * a + b * b);
    // Strictly less keeps the first of equally distant candidates, so the order of towns and slots
    // settles ties; one at 2,000,000 or beyond is not taken at all.
    if (d2 < best) {
      best = d2;
      found = candidate;
    }
  };
  if (!gGame.Towns)
    return nullptr;
  for (int32_t i = 1; i < gGame.TownCount; ++i) {
    const cTown* town = gGame.Towns[i].Get();
    if (town == nullptr || town->Present == 0 || !OwnedBy(town, playerIndex))
      continue;
    // The hall skips the house checks below: neither its tag bits nor its building progress
    // matter.
    if (cUnit* hall = town->TownHall.Get())
      offer(hall);
    for (int32_t slot : town->Houses) {
      if (slot <= 0 || slot >= kUnitTableSlots)
        continue;
      cUnit& unit = gWorld.objekty.units[slot];
      const cHouse* house = unit.building;
      if (!unit.IsAlive() || house == nullptr || house->buildingType == nullptr)
        continue;
      // Being in the town's set is not enough: the house's own record must also name a town of
      // this player.
      if ((house->buildingType->tag & tagMask) == 0 || !OwnedBy(house->info[0].town, playerIndex))
        continue;
      // Finished means the counter equals Doba exactly; with Doba 50, a house at 49 is passed
      // over.
      if (house->info[0].buildCounter != house->buildingType->Doba)
        continue;
      offer(&unit);
    }
  }
  return found;
}

} // namespace

cUnit* FindNearestStorehouse(int32_t playerIndex, const cUnit* building, float* distance2) {
  if (building == nullptr || building->building == nullptr)
    return nullptr;
  float best = kStorehouseFarAway;
  cUnit* found = Search(playerIndex, building->building->position[0], building->building->position[1],
                        kStorehouseTag | kTagDropOff, best);
  if (distance2 != nullptr)
    *distance2 = best;
  return found;
}

cUnit* FindNearestStorehouseAt(int32_t playerIndex, int32_t x, int32_t y, float* distance2) {
  float best = kStorehouseFarAway;
  cUnit* found = Search(playerIndex, x, y, kStorehouseTag, best);
  if (distance2 != nullptr)
    *distance2 = best;
  return found;
}
