// Routes between navigation regions on small staggered maps with time checks off: straight and
// short pairs, the waypoints of a long corridor and a bend, pairs that fail or differ in kind,
// the route-search states with their budgets, the computation of every route, and the world
// update's upkeep that picks the route to refresh and starts full rebuilds.
#include "ai/globalmapastardata.h"
#include "ai/navupkeep.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <tuple>
#include <vector>

namespace regionroutes_tests {

namespace {

using fixtures::NavProbes;
using fixtures::StaggeredMap;
using Nav = cGlobalMapAStarData;

std::vector<NavPoint> PathCells(const sAStarNode* node) {
  std::vector<NavPoint> cells; // destination side first
  for (; node != nullptr; node = node->parent)
    cells.push_back({static_cast<int16_t>(node->X()), static_cast<int16_t>(node->Y())});
  return cells;
}

std::vector<NavPoint> Points(const sRegionRoute& route) { return {route.waypoints.begin(), route.waypoints.end()}; }

struct RouteTest : testing::Test {
  StaggeredMap world{150, 80};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;
  uint32_t liveBefore = gAStarNodePool.liveCount;

  void SetUp() override {
    nav.Allocate();
    gNavRebuildMark = 0;
    gNavRouteSearchCount = 0;
  }
  void TearDown() override {
    NavProbes::ClearNavigation(nav);
    EXPECT_EQ(gAStarNodePool.liveCount, liveBefore) << "nodes not given back";
  }
  // Regions at the cells in order (ids 1, 2, ...), then the labelling the map loader makes.
  void Regions(std::initializer_list<MapCoord> seeds) {
    for (MapCoord seed : seeds)
      ASSERT_TRUE(nav.AddRegion(seed.x, seed.y)) << seed.x << "," << seed.y;
    nav.ComputeRegionGrid();
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
  }
  // Steps the pending route as the map generation does, counting the steps.
  int32_t Finish(float budget = 20000.0f) {
    int32_t steps = 0;
    while (nav.IsSearching() && steps < 100000) {
      nav.StepRegionSearch(1, &budget);
      nav.StepRegionSearch(0, &budget);
      ++steps;
    }
    return steps;
  }
  // Walls two rows thick above and below the row from x0 to x1: a corridor one cell wide.
  void Corridor(int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x <= x1; ++x)
      for (int32_t dy : {-2, -1, 1, 2})
        world.map.Cell(x, y + dy).terrainType = 9;
  }
};

// The seeds lie 15 steps apart, the destination in a box open on the far side: the path of
// 25 steps gets no waypoints, as the seeds are nearer than a leg.
TEST_F(RouteTest, SeedsNearerThanALegWithAShortDetourGiveAValidEmptyRoute) {
  const MapCoord source{40, 15};
  MapCoord d = source;
  for (int32_t i = 0; i < 15; ++i) {
    const int8_t* step = GridDirTable[RowParity(d.y)][kDirSE];
    d = {d.x + step[0], d.y + step[1]};
  }
  world.Box(d.x - 6, d.y - 14, d.x + 6, d.y + 14);
  for (int32_t y = d.y + 13; y <= d.y + 14; ++y)
    for (int32_t x = d.x - 1; x <= d.x + 1; ++x)
      world.map.Cell(x, y).terrainType = 0;
  Regions({source, d});
  sRegionRoute& route = nav.GetRoute(1, 2);
  route.waypoints = {{60, 20}};
  nav.StartRegionPath(1, 2);
  ASSERT_EQ(nav.routeSearchState, 2u);
  Finish();
  ASSERT_NE(nav.search.Result(), nullptr);
  EXPECT_EQ(nav.search.Result()->Steps(), 25u);
  int32_t a = 0, b = 0;
  GridDelta(source.x, source.y, d.x, d.y, a, b);
  EXPECT_EQ(a * a + b * b, 225);
  EXPECT_EQ(route.valid, 1);
  EXPECT_TRUE(route.waypoints.empty());
}

// A corridor one cell wide from a small room: a path of 100 steps gets a waypoint every 21 nodes
// back from its end, the last the first one within a leg of the source's seed.
TEST_F(RouteTest, ALongPathGetsAWaypointEveryTwentyOneNodesFromTheDestinationSide) {
  world.map.FillTerrain(9);
  for (int32_t x = 6; x < 14; ++x)
    for (int32_t y = 20; y < 30; ++y)
      world.map.Cell(x, y).terrainType = 0;
  for (int32_t x = 6; x <= 108; ++x)
    world.map.Cell(x, 30).terrainType = 0;
  Regions({{8, 22}, {108, 30}});
  nav.StartRegionPath(1, 2);
  ASSERT_EQ(nav.routeSearchState, 2u);
  Finish();
  const sAStarNode* result = nav.search.Result();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->Steps(), 100u);
  const std::vector<NavPoint> path = PathCells(result);
  const std::vector<NavPoint> expected = {path[83], path[62], path[41], path[20]};
  EXPECT_EQ(expected, std::vector<NavPoint>({{21, 30}, {42, 30}, {63, 30}, {84, 30}}));
  EXPECT_EQ(Points(nav.regions[1].routes[2]), expected);
  EXPECT_EQ(nav.regions[1].routes[2].valid, 1);
}

// Around the end of a wall: on land a bend point at the wall's end joins the waypoints; on water
// the walk ends at the first waypoint within two legs of the source's seed.
TEST_F(RouteTest, BendPointsMarkWhereThePathLeavesTheLineAndWaterStopsFarther) {
  struct Case {
    uint8_t terrain;
    std::vector<NavPoint> waypoints;
  } cases[] = {
      {0, {{21, 20}, {42, 20}, {63, 20}, {71, 28}, {63, 30}, {43, 32}}},
      {13, {{43, 32}}},
  };
  for (const Case& c : cases) {
    world.map.FillTerrain(c.terrain);
    for (int32_t x = 0; x <= 70; ++x)
      world.map.Cell(x, 27).terrainType = world.map.Cell(x, 28).terrainType = 9;
    nav.Allocate();
    Regions({{20, 20}, {20, 36}});
    ASSERT_EQ(nav.regions[1].kind, c.terrain == 13 ? 1u : 0u);
    nav.StartRegionPath(1, 2);
    Finish();
    const sAStarNode* result = nav.search.Result();
    ASSERT_NE(result, nullptr);
    const std::vector<NavPoint> path = PathCells(result);
    ASSERT_EQ(path.size(), 106u);
    // The bend lies between the waypoints 41 and 62 nodes back, off the line between them.
    EXPECT_EQ(path[41], NavPoint({63, 30}));
    EXPECT_EQ(path[62], NavPoint({63, 20}));
    EXPECT_EQ(Points(nav.regions[1].routes[2]), c.waypoints) << int(c.terrain);
  }
}

TEST_F(RouteTest, AStraightPairIsValidAndEmptyWithoutASearch) {
  for (int32_t y = 8; y < 36; ++y)
    for (int32_t x = 80; x < 140; ++x)
      world.map.Cell(x, y).terrainType = 13;
  Regions({{10, 20}, {60, 24}, {90, 12}, {130, 30}});
  for (auto [from, to] : {std::pair{1u, 2u}, std::pair{3u, 4u}}) {
    sRegionRoute& route = nav.GetRoute(from, to);
    route.waypoints.push_back({50, 20});
    nav.StartRegionPath(from, to);
    EXPECT_EQ(nav.routeSearchState, 0u) << from;
    EXPECT_EQ(nav.search.Result(), nullptr);
    EXPECT_EQ(gAStarNodePool.liveCount, liveBefore) << "no search node taken";
    EXPECT_EQ(route.valid, 1);
    EXPECT_TRUE(route.waypoints.empty());
  }
}

TEST_F(RouteTest, PairsOfDifferentKindsLoseTheirWaypointsAndKeepTheirFlag) {
  for (int32_t y = 8; y < 36; ++y)
    for (int32_t x = 80; x < 140; ++x)
      world.map.Cell(x, y).terrainType = 13;
  Regions({{10, 20}, {100, 20}});
  ASSERT_EQ(nav.regions[2].kind, 1u);
  sRegionRoute& route = nav.GetRoute(1, 2);
  route.waypoints = {{30, 20}, {60, 20}};
  route.valid = 1;
  nav.StartRegionPath(1, 2);
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_TRUE(route.waypoints.empty());
  EXPECT_EQ(route.valid, 1);
  EXPECT_EQ(gAStarNodePool.liveCount, liveBefore);
}

TEST_F(RouteTest, AnIdBeyondTheRecordsStartsNothing) {
  Regions({{10, 20}, {60, 24}});
  nav.StartRegionPath(1, 255);
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_TRUE(nav.regions[1].routes.empty());
  EXPECT_EQ(gAStarNodePool.liveCount, liveBefore);
}

TEST_F(RouteTest, AnUnconnectedLandPairIsStoredEmptyAndInvalid) {
  world.ColumnWallWithGap(70, -1);
  world.ColumnWallWithGap(71, -1);
  Regions({{10, 20}, {120, 20}});
  sRegionRoute& route = nav.GetRoute(1, 2);
  route.waypoints = {{30, 20}};
  route.valid = 1;
  nav.StartRegionPath(1, 2);
  EXPECT_EQ(nav.routeSearchState, 2u);
  Finish();
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_EQ(route.valid, 0);
  EXPECT_TRUE(route.waypoints.empty());
}

TEST_F(RouteTest, TheRouteSearchRunsInSlicesWhileTimeIsLeftAndIsStoredWhenItEnds) {
  Corridor(20, 25, 140);
  Regions({{18, 14}, {130, 20}});
  nav.StartRegionPath(1, 2);
  ASSERT_EQ(nav.routeSearchState, 2u);
  // No time left: nothing runs.
  float budget = 0.5f;
  EXPECT_FALSE(nav.StepRegionSearch(0, &budget));
  EXPECT_FALSE(nav.search.IsClosed(18, 14));
  // Slices of 50 iterations during play.
  NavRefill(nav);
  int32_t slices = 0;
  while (nav.StepRegionSearch(0, &budget))
    ++slices;
  EXPECT_GE(slices, 2);
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_EQ(nav.search.timeBudgetA, nullptr);
  EXPECT_EQ(nav.search.timeBudgetB, nullptr);
  EXPECT_EQ(nav.regions[1].routes[2].valid, 1);
  EXPECT_FALSE(nav.regions[1].routes[2].waypoints.empty());
  // From a budget of 1000 s the slices are unthrottled: one step finds and stores the route.
  for (float big : {999.0f, 1000.0f}) {
    nav.regions[1].routes[2] = sRegionRoute();
    nav.StartRegionPath(1, 2);
    budget = big;
    EXPECT_EQ(nav.StepRegionSearch(0, &budget), big < 1000.0f) << big;
    EXPECT_EQ(nav.regions[1].routes[2].valid, big < 1000.0f ? 0 : 1) << big;
  }
}

TEST_F(RouteTest, ASliceChargesTheCallersBudgetAndTheAccountUntilTheAccountIsUsedUp) {
  Corridor(20, 25, 140);
  Regions({{18, 14}, {130, 20}});
  // 80 microseconds per reading: a slice of 50 iterations charges about 0.1 s, for every check
  // charges the whole time since the slice began.
  world.clock.frequency = 1000000;
  world.clock.step = 80;
  nav.StartRegionPath(1, 2);
  NavRefill(nav);
  float budget = 5.0f;
  EXPECT_TRUE(nav.StepRegionSearch(0, &budget));
  const float spent = 5.0f - budget;
  EXPECT_GT(spent, 0.0f);
  EXPECT_NEAR(0.24f - nav.timeAccount, spent, 1e-4f);
  int32_t steps = 0;
  while (nav.StepRegionSearch(0, &budget))
    ++steps;
  EXPECT_EQ(nav.routeSearchState, 2u) << "the account ran out first";
  EXPECT_LE(nav.timeAccount, 0.0f);
  const float left = budget;
  EXPECT_FALSE(nav.StepRegionSearch(0, &budget));
  EXPECT_EQ(budget, left);
}

TEST_F(RouteTest, AResultOfTheStartIsStoredAtTheNextStepWithTimeLeft) {
  world.ColumnWallWithGap(22, 30);
  Regions({{20, 20}, {24, 20}});
  nav.StartRegionPath(1, 2);
  ASSERT_EQ(nav.routeSearchState, 3u) << "the start lies within the near distance";
  float budget = 0.5f;
  EXPECT_FALSE(nav.StepRegionSearch(0, &budget));
  EXPECT_EQ(nav.routeSearchState, 3u) << "no time left";
  NavRefill(nav);
  EXPECT_FALSE(nav.StepRegionSearch(0, &budget));
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_EQ(nav.regions[1].routes[2].valid, 1);
  EXPECT_TRUE(nav.regions[1].routes[2].waypoints.empty());
}

TEST_F(RouteTest, AProbeRemovedDuringTheSearchEndsItAndLeavesTheRouteAsItWas) {
  Corridor(20, 25, 140);
  Regions({{18, 14}, {130, 20}});
  sRegionRoute& route = nav.GetRoute(1, 2);
  route.waypoints = {{60, 20}};
  route.valid = 1;
  nav.StartRegionPath(1, 2);
  NavRefill(nav);
  float budget = 0.5f;
  ASSERT_TRUE(nav.StepRegionSearch(0, &budget));
  cUnit& probe = gWorld.objekty.units[Nav::kLandProbeSlot];
  probe.Remove();
  probe.Delete();
  probe.Release();
  EXPECT_FALSE(nav.StepRegionSearch(0, &budget));
  EXPECT_EQ(nav.routeSearchState, 0u);
  EXPECT_EQ(Points(route), std::vector<NavPoint>({{60, 20}}));
  EXPECT_EQ(route.valid, 1);
}

TEST_F(RouteTest, EveryRouteOfAMapIsComputedForPairsOfOneKind) {
  for (int32_t y = 8; y < 36; ++y)
    for (int32_t x = 100; x < 145; ++x)
      world.map.Cell(x, y).terrainType = 13;
  world.ColumnWallWithGap(50, 30); // land regions 1 and 2 meet through a gap
  world.ColumnWallWithGap(80, -1); // region 3 stands alone
  Regions({{10, 14}, {70, 14}, {90, 20}, {110, 20}, {135, 12}});
  ASSERT_EQ(nav.regions[4].kind, 1u);
  ASSERT_EQ(nav.regions[5].kind, 1u);
  nav.ComputeAllRoutesPairByPair();
  EXPECT_FALSE(nav.IsSearching());
  std::vector<std::tuple<int, int, int, size_t>> routes;
  for (int32_t i = 1; i <= 5; ++i)
    for (const auto& [to, route] : nav.regions[i].routes)
      routes.emplace_back(i, to, route.valid, route.waypoints.size());
  const std::vector<std::tuple<int, int, int, size_t>> expected = {
      {1, 2, 1, std::get<3>(routes[0])}, {1, 3, 0, 0}, {2, 3, 0, 0}, {4, 5, 1, 0}};
  EXPECT_EQ(routes, expected);
  EXPECT_GT(std::get<3>(routes[0]), 0u) << "the detour through the gap has waypoints";
}

// The upkeep on an open map, where every refresh finishes at once with the straight line.
struct UpkeepTest : RouteTest {
  static constexpr uint32_t kTick = 10000;
  void SetUp() override {
    RouteTest::SetUp();
    Regions({{10, 12}, {40, 12}, {70, 12}, {100, 12}});
    for (int32_t i = 1; i <= 4; ++i)
      nav.regions[i].refreshTick = kTick;
  }
  // The pair that was refreshed last, as the pending route's ids.
  std::pair<uint32_t, uint32_t> Refreshed() const { return {nav.sourceRegion, nav.destinationRegion}; }
};

TEST_F(UpkeepTest, WithoutDemandTheFirstOldRegionRefreshesItsFirstOldRoute) {
  nav.regions[1].refreshTick = kTick - 300; // not old enough
  nav.regions[2].refreshTick = kTick - 301;
  nav.regions[3].refreshTick = kTick - 400;
  nav.regions[2].routes[3].refreshTick = kTick - 150; // not old enough
  nav.regions[2].routes[4].refreshTick = kTick - 151;
  nav.regions[3].routes[4].refreshTick = 0;
  NavRefreshOrRebuild(nav, kTick);
  EXPECT_EQ(Refreshed(), std::pair(2u, 4u));
  EXPECT_EQ(nav.regions[2].refreshTick, kTick);
  EXPECT_EQ(nav.regions[2].routes[4].refreshTick, kTick);
  EXPECT_EQ(nav.regions[2].routes[4].valid, 1) << "the straight line was found at once";
  EXPECT_EQ(nav.regions[3].refreshTick, kTick - 400);
  EXPECT_EQ(gNavRouteSearchCount, 1);
  // Ages are absolute differences: a refresh tick ahead of the counter (an older saved game)
  // is old too.
  nav.regions[1].refreshTick = kTick + 301;
  nav.regions[1].routes[2].refreshTick = kTick + 151;
  NavRefreshOrRebuild(nav, kTick);
  EXPECT_EQ(Refreshed(), std::pair(1u, 2u));
}

TEST_F(UpkeepTest, TheGreatestDemandWinsAndTheRegionsDemandDropsByTheRoutes) {
  struct Case {
    int32_t regionDemand[4];
    uint32_t regionTick[4];
    int32_t routeDemand[2]; // routes (r, r + 1) and (r, r + 2) of every region r
    uint32_t routeTick;
    std::pair<uint32_t, uint32_t> refreshed;
    int32_t demandLeft;
  } cases[] = {
      // Old regions 2 and 3: 3 asks more; region 1 asks most but is fresh.
      {{9, 1, 2, 0}, {kTick, 0, 0, kTick}, {4, 1}, 0, {3, 4}, 0},
      // Every region fresh: the greatest demand among all.
      {{1, 8, 3, 0}, {kTick, kTick, kTick, kTick}, {2, 5}, 0, {2, 4}, 3},
      // Every route fresh: the greatest demand anyway; equal demands, the first.
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 6}, kTick, {1, 2}, 0},
  };
  for (const Case& c : cases) {
    for (uint32_t r = 1; r <= 4; ++r) {
      sNavRegion& region = nav.regions[r];
      region.demand = c.regionDemand[r - 1];
      region.refreshTick = c.regionTick[r - 1];
      region.routes.clear();
      for (uint32_t k = 1; k <= 2 && r + k <= 4; ++k) {
        region.routes[static_cast<uint8_t>(r + k)].demand = c.routeDemand[k - 1];
        region.routes[static_cast<uint8_t>(r + k)].refreshTick = c.routeTick;
      }
    }
    NavRefreshOrRebuild(nav, kTick);
    const auto [from, to] = c.refreshed;
    EXPECT_EQ(Refreshed(), c.refreshed);
    EXPECT_EQ(nav.regions[from].demand, c.demandLeft);
    EXPECT_EQ(nav.regions[from].routes[static_cast<uint8_t>(to)].demand, 0);
    EXPECT_EQ(nav.regions[from].routes[static_cast<uint8_t>(to)].refreshTick, kTick);
  }
}

TEST_F(UpkeepTest, ALookUpMakesACandidateAndARegionWithoutRoutesEndsTheStep) {
  for (int32_t i = 1; i <= 4; ++i)
    nav.regions[i].refreshTick = 0;
  nav.regions[1].demand = 1;
  NavRefreshOrRebuild(nav, kTick);
  EXPECT_EQ(gNavRouteSearchCount, 0) << "region 1 has no route";
  EXPECT_EQ(nav.regions[1].refreshTick, 0u);
  const sRegionRoute& created = nav.GetRoute(3, 1);
  EXPECT_EQ(created.valid, 0);
  EXPECT_EQ(created.demand, 0);
  EXPECT_EQ(created.refreshTick, 0u);
  ASSERT_EQ(nav.regions[1].routes.count(3), 1u);
  NavRefreshOrRebuild(nav, kTick);
  EXPECT_EQ(Refreshed(), std::pair(1u, 3u));
  EXPECT_EQ(nav.regions[1].routes[3].valid, 1);
  EXPECT_EQ(gNavRouteSearchCount, 1);
}

TEST_F(UpkeepTest, AFullRebuildComesAfterFiftyRefreshesAndTwentyThousandTicks) {
  nav.regions[1].routes[2];
  struct Step {
    uint32_t tick;
    bool rebuild;
  } steps[] = {{15000, false}, {20001, true}, {40001, false}, {40002, true}, {100, true}};
  for (const Step& step : steps) {
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
    gNavRouteSearchCount = 51;
    const uint32_t markBefore = gNavRebuildMark;
    NavRefreshOrRebuild(nav, step.tick);
    EXPECT_EQ(nav.IsBuilding(), step.rebuild) << step.tick;
    EXPECT_EQ(gNavRebuildMark, step.rebuild ? step.tick : markBefore) << step.tick;
    EXPECT_EQ(gNavRouteSearchCount, step.rebuild ? 0 : 52) << step.tick;
  }
  // Fifty refreshes are not enough.
  while (nav.IsBuilding())
    nav.BuildRegions(200000);
  gNavRouteSearchCount = 50;
  NavRefreshOrRebuild(nav, 90000);
  EXPECT_FALSE(nav.IsBuilding());
}

TEST_F(UpkeepTest, NothingStartsWhileARouteIsPendingOrARebuildRuns) {
  nav.regions[1].routes[2];
  gNavRouteSearchCount = 51;
  nav.routeSearchState = cAStar::kFound;
  NavRefreshOrRebuild(nav, 30000);
  EXPECT_EQ(gNavRebuildMark, 0u);
  EXPECT_EQ(nav.regions[1].refreshTick, kTick);
  nav.routeSearchState = 0;
  nav.Invalidate();
  gNavRouteSearchCount = 10;
  NavRefreshOrRebuild(nav, 30000);
  EXPECT_EQ(gNavRouteSearchCount, 10);
  EXPECT_EQ(nav.regions[1].refreshTick, kTick);
  // The search step also runs the rebuild, 100 cells at a time, and the refill sets the account.
  float budget = 0.5f;
  int32_t steps = 0;
  while (nav.IsBuilding() && steps < 100000) {
    EXPECT_FALSE(NavSearchStep(nav, &budget));
    ++steps;
  }
  EXPECT_GT(steps, 40);
  EXPECT_EQ(nav.timeAccount, 0.0f);
  NavRefill(nav);
  EXPECT_EQ(nav.timeAccount, 0.24f);
}

} // namespace

// The projection of the stretch check at ties: halves go to the even number of steps in every
// rounding mode of the caller.
TEST(ProjectOnStretch, HalvesRoundToEvenWhateverTheRoundingMode) {
  auto walk = [](NavPoint at, uint8_t direction, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const int8_t* step = GridDirTable[RowParity(at.y)][direction];
      at = {static_cast<int16_t>(at.x + step[0]), static_cast<int16_t>(at.y + step[1])};
    }
    return at;
  };
  const NavPoint p{20, 21};
  struct Case {
    int32_t a, b;
    float t;
    NavPoint expected;
  } cases[] = {
      {4, 1, 0.5f, walk(p, 6, 2)},                 // b t = 0.5 -> 0, a t = 2
      {-4, 3, 0.5f, walk(walk(p, 0, 2), 2, 2)},    // 1.5 -> 2, -2
      {8, -5, 0.5f, walk(walk(p, 4, 2), 6, 4)},    // -2.5 -> -2, 4
      {7, 1, 0.75f, walk(walk(p, 0, 1), 6, 5)},    // 0.75 -> 1, 5.25 -> 5
      {-1, 0, 0.5f, p},                            // -0.5 -> 0
  };
  const int original = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
    std::fesetround(mode);
    for (const Case& c : cases) {
      const NavPoint got = ProjectOnStretch(p, c.a, c.b, c.t);
      EXPECT_EQ(got, c.expected) << "mode " << mode << " a " << c.a << " b " << c.b;
    }
  }
  std::fesetround(original);
}

}  // namespace regionroutes_tests
