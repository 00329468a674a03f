// The unit limits of a player and the building area grid: how many units a player may still
// create, and the coarse grid around the buildings of its towns that its units' path search
// takes as its occupancy grid.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <cstring>

namespace {

constexpr int32_t kNetworkUnitShare = 950;
constexpr int32_t kMinimumFreeSlots = 30;
constexpr uint8_t kBuildAreaMark = 30;

// The players of a network game that still play: present, on a computer of the session and
// not defeated.
int32_t ActivePlayerCount() {
  int32_t n = 0;
  for (int32_t i = 1; i < gGame.PlayerCount && gGame.Players; ++i) {
    const cPlayer* player = gGame.Players[i].Get();
    if (player != nullptr && player->InUse && player->ComputerId != -1 && !player->Defeated)
      ++n;
  }
  return n;
}

int32_t CountLiveUnitsOf(const cPlayer* player, cUnit* head) {
  int32_t count = 0;
  for (cUnit* unit = head; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->GetOwner() == player)
      ++count;
  return count;
}

} // namespace

int32_t GetUnitLimitPerPlayer() {
  if (!gWorld.IsNetworkGame())
    return -1;
  // A running network game always has a player; the share never divides by none.
  return kNetworkUnitShare / std::max(ActivePlayerCount(), 1);
}

bool cPlayer::CanCreateUnits(int32_t n) const {
  if (gWorld.IsNetworkGame()) {
    const int64_t count = static_cast<int64_t>(CountLiveUnitsOf(this, gWorld.soldierListHead)) +
                          CountLiveUnitsOf(this, gWorld.buildingListHead);
    return count + n <= GetUnitLimitPerPlayer();
  }
  int32_t free = 0;
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot && free < kMinimumFreeSlots; ++slot)
    if (IsSlotFree(gWorld.objekty.units[slot]))
      ++free;
  return free >= kMinimumFreeSlots;
}

void cPlayer::MarkBuildArea(const cUnit& building) {
  const cBuildingType* type = building.building != nullptr ? building.building->buildingType : nullptr;
  if (type == nullptr)
    return;
  const int32_t r = type->Dohled;
  const float threshold = static_cast<float>(r) * static_cast<float>(r);
  const int32_t cx = building.building->position[0], cy = building.building->position[1];
  for (int32_t dy = -r; dy <= r; ++dy)
    for (int32_t dx = -r; dx <= r; ++dx) {
      const int32_t x = cx + dx, y = cy + dy;
      if (x < 0 || x > 511 || y < 0 || y > 511)
        continue;
      int32_t gx = 0, gy = 0;
      GridDelta(cx, cy, x, y, gx, gy);
      if (static_cast<float>(gx * gx + gy * gy) < threshold)
        BuildAreaGrid[y / 4][x / 4] = kBuildAreaMark;
    }
}

void cPlayer::RebuildBuildArea() {
  std::memset(BuildAreaGrid, 0, sizeof(BuildAreaGrid));
  for (int32_t i = 1; i < gGame.TownCount && gGame.Towns; ++i) {
    const cTown* town = gGame.Towns[i].Get();
    if (town == nullptr || !town->Present || town->OwnerPlayer != this)
      continue;
    for (int32_t slot : town->Houses)
      if (slot > 0 && slot < cObjekty::kUnitSlots)
        MarkBuildArea(gWorld.objekty.units[slot]);
  }
}
