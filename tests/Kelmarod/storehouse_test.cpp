// The storehouse searches: which buildings count, the hall before the houses, ties to the first,
// and the two searches' differences.
#include "Kelmarod/storehouse.h"

#include "Kelmarod/house.h"
#include "Kelmarod/town.h"
#include "fixtures/workworld.h"

#include <gtest/gtest.h>

namespace {

using fixtures::WorkWorld;

struct StorehouseTest : testing::Test {
  WorkWorld world{64, 64};
  cUnit* mine = nullptr;

  void SetUp() override {
    // Type 40 shares the storehouse's object definition but carries tag bit 0x4, which makes it
    // the drop-off building of the later test.
    world.Type(40, gGame.BuildingTypes[WorkWorld::kStoreType]->ObjectDefs[0]).tag = 0x4;
    mine = &world.Mine(30, 30, 0, 100);
  }
  static cTown& Town(int32_t id) { return *gGame.Towns[id]; }
};

TEST_F(StorehouseTest, TheNearestFinishedStorehouseOfThePlayerWins) {
  cUnit& far = world.Building(WorkWorld::kStoreType, 50, 50);
  cUnit& near = world.Building(WorkWorld::kStoreType, 34, 36);
  float d2 = -1.0f;
  EXPECT_EQ(FindNearestStorehouse(1, mine, &d2), &near);
  // The expected distance is measured between the buildings' own positions, not the cells given to
  // world.Building, because a building's position lies some steps away from the cell it is placed
  // at.
  int32_t a = 0, b = 0;
  GridDelta(mine->building->position[0], mine->building->position[1], near.building->position[0],
            near.building->position[1], a, b);
  EXPECT_EQ(d2, static_cast<float>(a * a + b * b));
  // From this cell the other storehouse is the closer one, and the distance pointer may be null.
  EXPECT_EQ(FindNearestStorehouseAt(1, 50, 52, nullptr), &far);
  // An unfinished storehouse is never taken; another player's storehouse neither.
  near.building->info[0].buildCounter = 1;
  EXPECT_EQ(FindNearestStorehouse(1, mine, nullptr), &far);
  EXPECT_EQ(FindNearestStorehouse(2, mine, nullptr), nullptr);
  Town(1).Present = 0;
  EXPECT_EQ(FindNearestStorehouseAt(1, 30, 30, &d2), nullptr) << "a town not in use offers nothing";
  // A search that runs but finds nothing still writes the distance, as this large value.
  EXPECT_EQ(d2, 2000000.0f);
}

TEST_F(StorehouseTest, TheHallComesFirstWhateverItsStateAndTiesKeepTheFirst) {
  cUnit& hall = world.Building(WorkWorld::kWorkshopType, 40, 30);
  // A counter of 1 rules out a storehouse, as the test above shows, but not the hall.
  hall.building->info[0].buildCounter = 1;
  Town(1).TownHall = &hall;
  // A storehouse exactly as near as the hall, on the other side of the mine.
  const int32_t* p = mine->building->position;
  const auto d2 = [&](int32_t x, int32_t y) {
    int32_t a = 0, b = 0;
    GridDelta(p[0], p[1], x, y, a, b);
    return a * a + b * b;
  };
  const int32_t hallD2 = d2(hall.building->position[0], hall.building->position[1]);
  MapCoord anchor{0, 0};
  // Looks west of the mine for a cell whose building would lie exactly as far away as the hall.
  // The scan starts at 10, so an anchor.x of 0 means none found yet, and the first match ends both
  // loops.
  for (int32_t x = 10; x < 28 && anchor.x == 0; ++x)
    for (int32_t y = 20; y < 40 && anchor.x == 0; ++y) {
      // A building's centre is one step north-east and one north-west of its cell. The assertion
      // after placing the store confirms this.
      MapCoord centre;
      gWorld.mapa.StepDirection(centre, x, y, kDirNE, 1);
      gWorld.mapa.StepDirection(centre, centre.x, centre.y, kDirNW, 1);
      if (d2(centre.x, centre.y) == hallD2)
        anchor = {x, y};
    }
  ASSERT_NE(anchor.x, 0);
  cUnit& store = world.Building(WorkWorld::kStoreType, anchor.x, anchor.y);
  ASSERT_EQ(d2(store.building->position[0], store.building->position[1]), hallD2);
  EXPECT_EQ(FindNearestStorehouse(1, mine, nullptr), &hall) << "the hall before the houses";
  // With the hall gone the store is found, which proves it was a real rival and lost by order, not
  // by distance.
  Town(1).TownHall.Reset();
  EXPECT_EQ(FindNearestStorehouse(1, mine, nullptr), &store);
  Town(1).TownHall = &hall;
  // Far away, the hall still counts, unfinished as it is.
  store.Remove();
  EXPECT_EQ(FindNearestStorehouse(1, mine, nullptr), &hall);
}

TEST_F(StorehouseTest, TheDropOffTagCountsOnlyForTheSearchFromABuilding) {
  cUnit& dropOff = world.Building(40, 34, 36);
  EXPECT_EQ(FindNearestStorehouse(1, mine, nullptr), &dropOff);
  // Even at the drop-off's own cell, the search from a cell does not take it.
  EXPECT_EQ(FindNearestStorehouseAt(1, 34, 36, nullptr), nullptr);
}

TEST_F(StorehouseTest, AUnitWithoutABuildingPartGivesNullAndLeavesTheDistance) {
  world.Building(WorkWorld::kStoreType, 34, 36);
  cUnit& worker = *world.Worker(20, 20);
  // A marker value: without a building to start from, the search returns before it touches the
  // distance.
  float d2 = 5.0f;
  EXPECT_EQ(FindNearestStorehouse(1, &worker, &d2), nullptr);
  EXPECT_EQ(FindNearestStorehouse(1, nullptr, &d2), nullptr);
  EXPECT_EQ(d2, 5.0f);
}

} // namespace
