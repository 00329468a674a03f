// What a building the computer player requested tells the planner when it stands: the tower
// counters toward the enemies and elsewhere, the last housing, the last mine or storehouse and
// its site flags.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/units.h"
#include "fixtures/aiworld.h"

#include <gtest/gtest.h>

namespace plannedbuilding_tests {
namespace {

using fixtures::AiWorld;

TEST(PlannedBuilding, TheCreatedBuildingUpdatesTheTowerCountersHousingAndStorehouseState) {
  AiWorld world;
  cPlayer& own = world.Player(1);
  world.Town(1, 1);
  struct Case {
    const char* what;
    uint32_t tag;
    bool towersWanted;
    int32_t near, far;
    bool firstNearPending, mineOrStore, storehouseMoved;
    int32_t lastHousing;
  } cases[] = {
      {"a tower toward the enemies", 0x800, true, 1, 0, false, false, true, -1},
      {"a tower elsewhere", 0x800, false, 0, 1, true, false, true, -1},
      {"a storehouse", 0x200, false, 0, 0, true, true, false, -1},
      {"housing", 0x1, false, 0, 0, true, false, true, 4321},
  };
  int32_t slot = 10;
  for (const Case& c : cases) {
    own.Ai = ComputerPlayerState();
    own.Ai.TowersWanted = c.towersWanted ? 1 : 0;
    own.Ai.MineOrStoreBuilt = 1; // a tower clears it, a storehouse sets it again
    own.Ai.TowerSiteSeed = 7;
    own.StorehouseMoved = true;
    own.GatherPoint = {5, 5};
    gGame.Timers.GameSecondClock = 4321;
    cBuildingType* type = world.BuildingType(50 + slot);
    type->tag = c.tag;
    cUnit& building = world.Building(slot++, 40, 40, 1, type->Id);
    NHF done;
    done.player = 1;
    done.OnCreated(true, &building);
    EXPECT_EQ(own.BuildRequestPending, kBuildRequestDone) << c.what;
    EXPECT_EQ(own.Ai.TowerCountNear, c.near) << c.what;
    EXPECT_EQ(own.Ai.TowerCountFar, c.far) << c.what;
    EXPECT_EQ(own.Ai.FirstNearTowerPending != 0, c.firstNearPending) << c.what;
    EXPECT_EQ(own.Ai.MineOrStoreBuilt != 0, c.mineOrStore || c.tag == 0x1) << c.what;
    EXPECT_EQ(own.StorehouseMoved, c.storehouseMoved) << c.what;
    EXPECT_EQ(own.Ai.LastHousingTime, c.lastHousing) << c.what;
    EXPECT_EQ(own.Ai.TowerSiteSeed, -1) << c.what;
    EXPECT_EQ(own.GatherPoint, MapCoord()) << c.what;
    if (c.mineOrStore) {
      EXPECT_EQ(own.Ai.LastMineOrStore.Get(), &building) << c.what;
    }
  }
}

} // namespace
} // namespace plannedbuilding_tests
