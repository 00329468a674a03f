// The region-guided start of a unit's search on a small staggered map with navigation regions:
// who is guided, the demand counted, the waypoint chosen along a route, the fallbacks to the
// ordinary search with the repeat counter, the current leg kept by its margin, and the map's
// border.
#include "ai/astar.h"
#include "ai/globalmapastardata.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::NavProbes;
using fixtures::StaggeredMap;
using Nav = cGlobalMapAStarData;

constexpr uint32_t kSlot = 5;
constexpr float kCallerNear = 2.5f;
constexpr int32_t kCallerLimit = 333;

float Squared(MapCoord p, MapCoord q) {
  int32_t a = 0, b = 0;
  GridDelta(p.x, p.y, q.x, q.y, a, b);
  return static_cast<float>(a * a + b * b);
}

MapCoord Steps(MapCoord at, uint8_t direction, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const int8_t* step = GridDirTable[RowParity(at.y)][direction];
    at = {at.x + step[0], at.y + step[1]};
  }
  return at;
}

struct GuidanceTest : testing::Test {
  StaggeredMap world{80, 64};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;
  cAStar search;
  cPlayer& human = world.map.AddPlayer(1);
  cPlayer& computer = world.map.AddPlayer(2);
  // Region 12 around the unit's cell, region 5 at the goal; regions 1..11 on row 10.
  MapCoord unitCell{60, 50};
  MapCoord goal{25, 10};

  void SetUp() override {
    human.Control.flag = 0;
    computer.Control.flag = 1;
    nav.Allocate();
    for (int32_t i = 0; i < 11; ++i)
      ASSERT_TRUE(nav.AddRegion(5 + 5 * i, 10));
    ASSERT_TRUE(nav.AddRegion(unitCell.x, unitCell.y));
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
  }
  void TearDown() override {
    search.Reset();
    nav.Reset();
    for (sNavRegion& region : nav.regions)
      region.refreshTick = 0;
  }
  cUnit& Soldier(cPlayer& owner, MapCoord at = {60, 50}) {
    cUnit& unit = world.Walker(kSlot, at.x, at.y);
    unit.soldier->OwnerPlayer = &owner;
    return unit;
  }
  // Six waypoints from near region 5 (the front) to near region 12 (the back); the last lies
  // within 10 cells of the unit's cell.
  std::vector<NavPoint> SixWaypoints() {
    return {{28, 16}, {33, 22}, {38, 28}, {43, 34}, {50, 40}, {58, 48}};
  }
  void SetRoute(uint32_t low, uint32_t high, const std::vector<NavPoint>& points) {
    sRegionRoute& route = nav.regions[low].routes[static_cast<uint8_t>(high)];
    route.waypoints.assign(points.begin(), points.end());
    route.valid = 1;
  }
  int32_t Request(MapCoord from, MapCoord to) {
    return search.StartWithRegions(kSlot, from.x, from.y, to.x, to.y, 1, kCallerNear, 4, kCallerLimit);
  }
  // Whether the last start went to the goal with the caller's arguments.
  void ExpectOrdinary(MapCoord to) {
    EXPECT_EQ(search.GoalX(), to.x);
    EXPECT_EQ(search.GoalY(), to.y);
    EXPECT_EQ(search.NearDistance(), kCallerNear);
    EXPECT_EQ(search.StepLimit(), kCallerLimit);
  }
  void ExpectLeg(NavPoint to) {
    EXPECT_EQ(search.GoalX(), to.x);
    EXPECT_EQ(search.GoalY(), to.y);
    EXPECT_EQ(search.NearDistance(), 7.0f);
    EXPECT_EQ(search.StepWindow(), 0u);
    EXPECT_EQ(search.StepLimit(), 16777215);
  }
  size_t RouteEntries() const {
    size_t n = 0;
    for (const sNavRegion& region : nav.regions)
      n += region.routes.size();
    return n;
  }
};

TEST_F(GuidanceTest, ALiveHumanLandUnitSearchesTheOrdinaryWayAndCountsNothing) {
  Soldier(human);
  SetRoute(5, 12, SixWaypoints());
  EXPECT_EQ(Request(unitCell, goal), cAStar::kSearching);
  ExpectOrdinary(goal);
  EXPECT_EQ(nav.regions[5].demand, 0);
  EXPECT_EQ(nav.regions[5].routes[12].demand, 0);
  EXPECT_EQ(RouteEntries(), 1u);
  EXPECT_EQ(search.guidance.startX, 0);
  EXPECT_EQ(search.guidance.goalX, 0);
  EXPECT_EQ(search.guidance.legSource, 0u);
}

TEST_F(GuidanceTest, AComputerPlayersSoldierGoesToTheRoutesWaypointFromTheFront) {
  Soldier(computer);
  const std::vector<NavPoint> points = SixWaypoints();
  ASSERT_LT(Squared(unitCell, {points[5].x, points[5].y}), 100.0f);
  ASSERT_GE(Squared(unitCell, {points[4].x, points[4].y}), 100.0f);
  SetRoute(5, 12, points);
  EXPECT_EQ(Request(unitCell, goal), cAStar::kSearching);
  // Walked from the front, the waypoint before the one beside the unit; from the back the walk
  // would have stopped at once.
  ExpectLeg(points[4]);
  EXPECT_EQ(nav.regions[5].demand, 1);
  EXPECT_EQ(nav.regions[5].routes[12].demand, 1);
  EXPECT_EQ(nav.regions[12].demand, 0);
  EXPECT_EQ(search.guidance.legSource, 12u);
  EXPECT_EQ(search.guidance.legDestination, 5u);
  EXPECT_EQ(search.guidance.goalX, goal.x);
}

TEST_F(GuidanceTest, ADeadHumanUnitIsGuidedLikeAComputerPlayers) {
  Soldier(human).flags = 0;
  SetRoute(5, 12, SixWaypoints());
  Request(unitCell, goal);
  ExpectLeg(SixWaypoints()[4]);
  EXPECT_EQ(nav.regions[5].demand, 1);
}

TEST_F(GuidanceTest, FiveEqualRequestsGoByLegsTheSixthIsOrdinaryAndResetsTheCounter) {
  Soldier(computer);
  SetRoute(5, 12, SixWaypoints());
  for (int32_t i = 0; i < 5; ++i) {
    Request(unitCell, goal);
    ExpectLeg(SixWaypoints()[4]);
    EXPECT_EQ(search.guidance.repeatCounter, i);
  }
  Request(unitCell, goal);
  ExpectOrdinary(goal);
  EXPECT_EQ(search.guidance.repeatCounter, 0);
  EXPECT_EQ(nav.regions[5].demand, 6) << "every request counts";
  // A found path ends the run of repeats.
  Request(unitCell, goal);
  EXPECT_EQ(search.guidance.repeatCounter, 1);
  sAStarNode* result = nullptr;
  int32_t state = cAStar::kSearching;
  for (int32_t i = 0; i < 1000 && state == cAStar::kSearching; ++i) {
    state = search.RunAndClearFlag(200, 50, result);
    if (state == cAStar::kSearching) {
      EXPECT_EQ(search.guidance.repeatCounter, 1);
    }
  }
  EXPECT_EQ(state, cAStar::kFound);
  EXPECT_EQ(search.guidance.repeatCounter, 0);
}

TEST_F(GuidanceTest, ShortJourneysUseARouteOfThreeWaypointsButNotOfTwo) {
  Soldier(computer);
  const MapCoord start = unitCell;
  const MapCoord near = Steps(start, kDirNE, 15);
  ASSERT_EQ(Squared(start, near), 225.0f);
  // The goal's cell seeds region 13 of its own.
  ASSERT_TRUE(nav.AddRegion(near.x, near.y));
  nav.Invalidate();
  while (nav.IsBuilding())
    nav.BuildRegions(200000);
  const MapCoord beyond = Steps(near, kDirNE, 3);
  const NavPoint far{static_cast<int16_t>(beyond.x), static_cast<int16_t>(beyond.y)};
  SetRoute(12, 13, {far, far});
  Request(start, near);
  ExpectOrdinary(near);
  SetRoute(12, 13, {far, far, far});
  Request(start, near);
  ExpectLeg(far);
}

TEST_F(GuidanceTest, NoWaypointAheadGivesTheOrdinarySearchAndKeepsTheCounter) {
  Soldier(computer);
  SetRoute(5, 12, {{58, 48}, {62, 50}, {60, 54}});
  Request(unitCell, goal);
  Request(unitCell, goal);
  ExpectOrdinary(goal);
  EXPECT_EQ(search.guidance.repeatCounter, 1);
  EXPECT_EQ(search.guidance.legSource, 0u);
}

TEST_F(GuidanceTest, FallbacksThatCountDemandAndFallbacksAtTheBorder) {
  // A computer player's land unit of 2 x 2 cells: demand counted, the ordinary search.
  cUnit& big = world.BigWalker(kSlot + 1, unitCell.x, unitCell.y);
  big.soldier->OwnerPlayer = &computer;
  SetRoute(5, 12, SixWaypoints());
  search.StartWithRegions(kSlot + 1, unitCell.x, unitCell.y, goal.x, goal.y, 1, kCallerNear, 4, kCallerLimit);
  ExpectOrdinary(goal);
  EXPECT_EQ(nav.regions[5].demand, 1);
  EXPECT_EQ(nav.regions[5].routes[12].demand, 1);
  // A goal at x = W - 4: 1, nothing counted, no search started.
  search.Reset();
  Soldier(computer);
  const sAStarGuidance before = search.guidance;
  EXPECT_EQ(Request(unitCell, {world.map->W - 4, 30}), cAStar::kFailed);
  EXPECT_EQ(search.State(), cAStar::kIdle);
  EXPECT_EQ(search.GoalX(), goal.x) << "the earlier start is untouched";
  EXPECT_EQ(search.guidance.startX, before.startX);
  EXPECT_EQ(search.guidance.repeatCounter, before.repeatCounter);
  EXPECT_EQ(nav.regions[5].demand, 1);
  // Inside one region: the ordinary search, nothing counted.
  Request(unitCell, Steps(unitCell, kDirE, 2));
  ExpectOrdinary(Steps(unitCell, kDirE, 2));
  EXPECT_EQ(nav.regions[12].demand, 0);
}

TEST_F(GuidanceTest, AShipUsesTheWaterRegionsWhateverItsFootprint) {
  for (int32_t y = 20; y < 56; ++y)
    for (int32_t x = 10; x < 70; ++x)
      world.map.Cell(x, y).terrainType = 13;
  nav.Allocate();
  ASSERT_TRUE(nav.AddRegion(15, 24)); // water 1
  ASSERT_TRUE(nav.AddRegion(60, 50)); // water 2
  ASSERT_EQ(nav.regions[1].kind, 1u);
  nav.ComputeRegionGrid();
  cUnit& ship = world.map.PlaceUnit(kSlot, 60, 50, &world.bigLook, fixtures::TestMap::Part::Soldier,
                                    StaggeredMap::kSailor);
  ship.soldier->OwnerPlayer = &human;
  SetRoute(1, 2, {{20, 28}, {30, 34}, {40, 40}, {50, 44}});
  Request({60, 50}, {15, 24});
  ExpectLeg({50, 44});
  EXPECT_EQ(nav.regions[1].demand, 1);
  EXPECT_EQ(nav.regions[1].routes[2].demand, 1);
}

TEST_F(GuidanceTest, TheCurrentLegIsKeptUnlessTheNewOneIsClearlyBetter) {
  Soldier(computer);
  // The unit travelled from region 12 towards region 5 and now stands in region 11.
  const MapCoord at{55, 10};
  ASSERT_EQ(static_cast<uint8_t>(nav.GetRegionAt({55, 10}, 0)), 11);
  const NavPoint legPoint{40, 16};
  const float legDist = Squared(at, {legPoint.x, legPoint.y});
  struct Case {
    NavPoint fresh;
    bool keep;
  } cases[] = {{legPoint, true}, {{45, 10}, false}};
  for (const Case& c : cases) {
    search.guidance.legSource = 12;
    search.guidance.legDestination = 5;
    SetRoute(5, 12, {legPoint});
    // The new leg's waypoint: as far as the current one, or clearly nearer.
    const NavPoint fresh = c.fresh;
    const float freshDist = Squared(at, {fresh.x, fresh.y});
    SetRoute(5, 11, {fresh});
    Request(at, goal);
    if (c.keep) {
      ASSERT_GE(freshDist + 9.0f, legDist);
      ExpectLeg(legPoint);
      EXPECT_EQ(search.guidance.legSource, 12u);
    } else {
      ASSERT_LT(freshDist + 9.0f, legDist);
      ExpectLeg(fresh);
      EXPECT_EQ(search.guidance.legSource, 11u);
    }
    EXPECT_EQ(search.guidance.legDestination, 5u);
  }
}

TEST_F(GuidanceTest, TheGuidanceOffFlagAlwaysSearchesTheOrdinaryWay) {
  Soldier(computer);
  SetRoute(5, 12, SixWaypoints());
  search.guidance.guidanceOff = 1;
  Request(unitCell, goal);
  ExpectOrdinary(goal);
  EXPECT_EQ(nav.regions[5].demand, 0);
}

} // namespace
