// The world update around the unit passes: the path-search slice factor that follows the frame
// rate, the navigation upkeep with the world's update count, the computer players' step, the
// tactical groups planning with the update's slice, and the refill of the path-search budgets
// only in an update in which nobody asked for more time.
#include "SGO/worldupdate.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "ai/astar.h"
#include "ai/globalmapastardata.h"
#include "ai/navupkeep.h"
#include "ai/taccmdmoveto.h"
#include "fixtures/aiworld.h"
#include "fixtures/staggeredmap.h"
#include "fixtures/tacticalworld.h"
#include "platform/clock.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace worldupdate_tests {

namespace {

using Nav = cGlobalMapAStarData;

// The slice factor and the frame-rate history as a new program has them, given back after.
struct WorldUpdateTest : testing::Test {
  float factor = gPathSliceFactor;
  float history[10];
  int32_t fps = gGameClock.fps;
  WorldUpdateTest() {
    std::copy(std::begin(gFpsHistory), std::end(gFpsHistory), history);
    gPathSliceFactor = 0.3f;
    std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 0.0f);
  }
  ~WorldUpdateTest() override {
    gPathSliceFactor = factor;
    std::copy(std::begin(history), std::end(history), gFpsHistory);
    gGameClock.fps = fps;
  }
  // One world update with the game clock reading the frame rate.
  static void UpdateAt(int32_t framesPerSecond) {
    gGameClock.fps = framesPerSecond;
    WorldTick();
  }
};

TEST_F(WorldUpdateTest, TheSliceFactorFollowsTheAverageOfTheLastTenFrameRates) {
  fixtures::AiWorld world;
  // The first second of a program counts no frames: the empty history drops the factor to 0.1.
  for (int32_t update = 1; update <= 10; ++update) {
    UpdateAt(0);
    EXPECT_FLOAT_EQ(gPathSliceFactor, 0.1f) << "update " << update;
  }
  // 100 frames a second then fill the history: averages 10, 20, ... 100. Up to 30 the factor
  // stands, above it grows by 0.01 to 0.15, above 60 by 0.005 more, and settles at 0.155.
  const float expected[] = {0.1f, 0.1f, 0.1f, 0.11f, 0.12f, 0.13f, 0.145f, 0.155f, 0.155f, 0.155f, 0.155f};
  for (float want : expected) {
    UpdateAt(100);
    EXPECT_NEAR(gPathSliceFactor, want, 1e-6f) << "average " << (gFpsHistory[0] + 0.0f);
  }
  EXPECT_EQ(gFpsHistory[9], 100.0f);

  // Between 10 and 30 the factor keeps its value, 0.3 after construction.
  gPathSliceFactor = 0.3f;
  std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 20.0f);
  for (int32_t update = 0; update < 5; ++update) {
    UpdateAt(20);
    EXPECT_FLOAT_EQ(gPathSliceFactor, 0.3f);
  }
  // Below 10 it is multiplied by 0.2, never below 0.1.
  gPathSliceFactor = 0.9f;
  std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 5.0f);
  UpdateAt(5);
  EXPECT_NEAR(gPathSliceFactor, 0.18f, 1e-6f);
  UpdateAt(5);
  EXPECT_FLOAT_EQ(gPathSliceFactor, 0.1f);
}

TEST_F(WorldUpdateTest, TheComputerPlayersStepOncePerUpdateButNotInTurnMode) {
  fixtures::AiWorld world;
  cPlayer& computer = world.Player(1);
  computer.PlannerCountdowns[0] = 10;
  WorldTick();
  EXPECT_EQ(gGame.AiTickCounter, 1u);
  const int32_t afterOne = computer.PlannerCountdowns[0];
  EXPECT_LT(afterOne, 10) << "the computer player's tick ran";
  WorldTick();
  EXPECT_EQ(gGame.AiTickCounter, 2u);
  EXPECT_LT(computer.PlannerCountdowns[0], afterOne);
  gGame.TurnMode = true;
  const int32_t beforeTurns = computer.PlannerCountdowns[0];
  WorldTick();
  EXPECT_EQ(gGame.AiTickCounter, 3u) << "the counter still counts";
  EXPECT_EQ(computer.PlannerCountdowns[0], beforeTurns) << "no computer-player tick in turn mode";
}

// Four regions along a row of an open map, their routes made by the upkeep.
struct WorldNavTest : WorldUpdateTest {
  fixtures::StaggeredMap world{150, 80};
  fixtures::NavProbes probes{world};
  Nav& nav = world.map->regionData;

  WorldNavTest() {
    nav.Allocate();
    gNavRebuildMark = 0;
    gNavRouteSearchCount = 0;
    for (MapCoord seed : {MapCoord{10, 12}, MapCoord{40, 12}, MapCoord{70, 12}, MapCoord{100, 12}})
      EXPECT_TRUE(nav.AddRegion(seed.x, seed.y));
    nav.ComputeRegionGrid();
    nav.Invalidate();
    FinishRebuild();
    nav.regions[1].routes[2];
  }
  ~WorldNavTest() override {
    fixtures::NavProbes::ClearNavigation(nav);
    gNavRebuildMark = 0;
    gNavRouteSearchCount = 0;
  }
  void FinishRebuild() {
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
  }
  // Every region and route old, the pending route done.
  void MakeOld(uint32_t now) {
    for (sNavRegion& region : nav.regions) {
      region.refreshTick = now - 400;
      for (auto& [to, route] : region.routes)
        route.refreshTick = now - 400;
    }
  }
};

TEST_F(WorldNavTest, ARouteRefreshStartsWithTheUpdateCountUnlessASearchRunsOrARebuildIsMarked) {
  gWorld.worldTickCount = 9999;
  MakeOld(10000);
  WorldTick();
  EXPECT_EQ(nav.sourceRegion, 1u);
  EXPECT_EQ(nav.destinationRegion, 2u);
  EXPECT_EQ(nav.regions[1].refreshTick, 10000u) << "the update's own count";
  EXPECT_EQ(nav.regions[1].routes[2].refreshTick, 10000u);
  EXPECT_EQ(gNavRouteSearchCount, 1);

  // A route search still pending: nothing new starts.
  MakeOld(10001);
  nav.routeSearchState = cAStar::kSearching;
  WorldTick();
  EXPECT_EQ(nav.regions[1].refreshTick, 10001u - 400);
  EXPECT_EQ(gNavRouteSearchCount, 1);
  fixtures::NavProbes::ClearNavigation(nav);
  nav.ComputeRegionGrid();
  nav.Invalidate();
  FinishRebuild();

  // A rebuild marked: nothing starts either.
  MakeOld(10002);
  nav.Invalidate();
  WorldTick();
  EXPECT_EQ(nav.regions[1].refreshTick, 10002u - 400);
  EXPECT_EQ(gNavRouteSearchCount, 1);
}

TEST_F(WorldNavTest, ANewProgramRebuildsTheRegionsNoEarlierThanUpdate20001) {
  gNavRouteSearchCount = 51;
  gWorld.worldTickCount = 19999;
  WorldTick();
  EXPECT_FALSE(nav.IsBuilding());
  EXPECT_EQ(gNavRouteSearchCount, 52) << "a route refresh instead";
  FinishRebuild();
  nav.search.Reset();
  nav.routeSearchState = 0;
  WorldTick();
  EXPECT_EQ(gWorld.worldTickCount, 20001u);
  EXPECT_TRUE(nav.IsBuilding());
  EXPECT_EQ(gNavRebuildMark, 20001u);
  EXPECT_EQ(gNavRouteSearchCount, 0);
}

// A group's move-to search behind a wall, the group's member with an empty path budget.
struct WorldPlanningTest : WorldUpdateTest {
  fixtures::TacticalWorld t;
  cTacticalGroup& group = t.Group();
  cTacCmdMoveTo& move = fixtures::TacticalWorld::AddCommand<cTacCmdMoveTo>(group);
  fixtures::StepCounterClock clock;
  platform::ClockSource* previous = platform::SetClockSource(&clock);
  cUnit* member = nullptr;

  WorldPlanningTest() {
    move.target = {40, 40};
    move.arrivalRadius = 25.0f;
    move.engagementDistance = 20.0f;
    move.waypointRadius = 4.0f;
    for (int32_t y = 10; y < 50; ++y)
      t.world.map.Cell(30, y).terrainType = 9;
    member = &t.Soldier(10, 20, 30);
    group.AddUnit(*member, true);
    gGame.Timers.GameSecondClock = 301;
    move.Execute();
    EXPECT_EQ(move.searchState, cAStar::kSearching);
    member->pathBudget = 0.0f;
    gWorld.mapa.regionData.timeAccount = 0.0f;
  }
  ~WorldPlanningTest() override { platform::SetClockSource(previous); }
};

TEST_F(WorldPlanningTest, GroupsPlanWithTheUpdatesSliceAndNobodyIsRefilledWhileOneWantsMore) {
  // 1 ms a reading; a history of 100 frames a second gives the slice 0.155 in this update.
  clock.frequency = 1000;
  clock.step = 1;
  std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 100.0f);
  float own = 10.0f;
  move.UpdatePlanning(1, &own);
  UpdateAt(100);
  ASSERT_NEAR(gPathSliceFactor, 0.155f, 1e-6f);
  const float spent = 10.0f - move.ownBudget;
  EXPECT_GE(spent, 0.155f) << "the group's slice ends when the update's slice is used up";
  EXPECT_LT(spent, 0.155f + 0.02f);
  EXPECT_EQ(gPathSliceFactor, 0.155f) << "the consumers spend a copy";
  ASSERT_EQ(move.searchState, cAStar::kSearching);
  EXPECT_EQ(member->pathBudget, 0.0f) << "the group wanted more: no refill";
  EXPECT_EQ(gWorld.mapa.regionData.timeAccount, 0.0f);
  EXPECT_GT(move.ownBudget, 0.12f);

  // Without time checks the search goes on until it ends; the update in which it ends wants no
  // more, and everybody is refilled: the soldiers, the groups with 0.12, the route search 0.24.
  clock.frequency = 0;
  int32_t updates = 0;
  for (; updates < 1000 && move.searchState == cAStar::kSearching; ++updates) {
    EXPECT_EQ(member->pathBudget, 0.0f);
    UpdateAt(100);
  }
  ASSERT_EQ(move.searchState, cAStar::kFound);
  EXPECT_GT(updates, 1);
  EXPECT_EQ(member->pathBudget, 0.03f) << "another player's soldier";
  EXPECT_EQ(move.ownBudget, 0.12f);
  EXPECT_EQ(gWorld.mapa.regionData.timeAccount, 0.24f);
}

} // namespace

} // namespace worldupdate_tests
