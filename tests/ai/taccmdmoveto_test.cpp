// The move-to command: the ends at once, the leader, the route plans (straight line, search in
// slices, failure and age), the waypoints of a found path, arrival, the spread handling and
// the saved form.
#include "ai/taccmdmoveto.h"

#include "SGO/unitorders.h"
#include "fixtures/serialbytes.h"
#include "fixtures/staggeredmap.h"
#include "fixtures/tacticalworld.h"

#include <gtest/gtest.h>

#include <vector>

namespace taccmdmoveto_tests {

namespace {

using fixtures::Bytes;
using fixtures::TacticalWorld;
using fixtures::U32;

constexpr int32_t kFlyer = 6;

struct TacCmdMoveToTest : testing::Test {
  TacCmdMoveToTest() {
    t.world.map.DefinePersonType(kFlyer, true);
    move.target = {40, 40};
    move.arrivalRadius = 25.0f;
    move.engagementDistance = 20.0f;
    move.waypointRadius = 225.0f;
  }
  TacticalWorld t;
  cTacticalGroup& group = t.Group();
  cTacCmdMoveTo& move = TacticalWorld::AddCommand<cTacCmdMoveTo>(group);

  cUnit& Member(int32_t slot, MapCoord cell, int32_t type = TacticalWorld::kWalker) {
    cUnit& unit = t.Soldier(slot, cell.x, cell.y, TacticalWorld::kOwner, type);
    group.AddUnit(unit, true);
    return unit;
  }
  // A member whose footprint is n cells on its larger side.
  cUnit& Sized(int32_t slot, MapCoord cell, int8_t n) {
    cUnit& unit = Member(slot, cell);
    unit.animation = &t.world.map.Define(960 + n, 3, false, n, 1);
    return unit;
  }
  std::vector<MapCoord> Waypoints() const { return {move.waypoints.begin(), move.waypoints.end()}; }
};

TEST_F(TacCmdMoveToTest, ATargetOutsideTheInnerAreaOrAnEmptyGroupEndsAtOnce) {
  EXPECT_TRUE(move.Execute()) << "no members";
  Member(10, {20, 20});
  for (const auto& [target, ends] : std::initializer_list<std::pair<MapCoord, bool>>{
           {{30, 7}, true}, {{30, 8}, false}, {{1, 30}, true}, {{2, 30}, false},
           {{60, 30}, true}, {{59, 30}, false}, {{30, 60}, true}, {{30, 59}, false}}) {
    move.target = target;
    EXPECT_EQ(move.Execute(), ends) << target.x << "," << target.y;
  }
}

TEST_F(TacCmdMoveToTest, FlyersAloneHaveNoLeaderAndHeadForTheTargetAtFactorOne) {
  cUnit& a = Member(10, TacticalWorld::AtDistance({40, 40}, 90), kFlyer);
  move.arrivalRadius = 100.0f;
  move.waypoints = {{10, 10}};
  gGame.Timers.GameSecondClock = 1000;
  // The old waypoint gives way to the target, which the centre reaches within 1.0 x 225.
  EXPECT_TRUE(move.Execute()) << "90 lies within 1.0 x 100";
  EXPECT_TRUE(move.waypoints.empty());
  EXPECT_TRUE(move.routeReady);
  EXPECT_EQ(move.leaderSlot, 0u);

  // At 170 a leader's factor 4 would have arrived; a flyer is sent on.
  a.cellX = TacticalWorld::AtDistance({40, 40}, 170).x;
  a.cellY = TacticalWorld::AtDistance({40, 40}, 170).y;
  EXPECT_FALSE(move.Execute());
  EXPECT_EQ(TacticalWorld::MoveMode(a), 8u);
  EXPECT_EQ(move.leaderCounter, 0) << "no plan without a leader";
}

TEST_F(TacCmdMoveToTest, TheLeaderHasTheLargestFootprintAndTheCounterPicksAmongEquals) {
  Sized(10, {20, 20}, 2);
  Sized(11, {20, 22}, 1);
  Sized(12, {20, 24}, 2);
  cUnit& flyer = Member(13, {20, 26}, kFlyer);
  flyer.animation = &t.world.map.Define(970, 3, false, 5, 1);
  gGame.Timers.GameSecondClock = 301;
  // Counter 0 takes the first of the two largest, 1 the second, 3 mod 2 the second again.
  for (const auto& [counter, leader] : std::initializer_list<std::pair<int32_t, uint32_t>>{{0, 10}, {1, 12}, {3, 12}}) {
    move.leaderSlot = 0;
    move.leaderCounter = counter;
    move.lastRouteTime = 0;
    move.waypoints.clear();
    move.Execute();
    EXPECT_EQ(move.leaderSlot, leader) << "counter " << counter;
    EXPECT_EQ(move.leaderCounter, counter + 1);
  }
  // A set leader slot stays the leader while it is a member.
  move.lastRouteTime = 0;
  move.leaderSlot = 11;
  move.Execute();
  EXPECT_EQ(move.leaderSlot, 11u);
}

TEST_F(TacCmdMoveToTest, NoPlanBeforeTheClockPassesTheRouteAgeAndMembersWaitStopped) {
  cUnit& a = Member(10, {20, 20});
  for (int32_t clock : {0, 300}) {
    gGame.Timers.GameSecondClock = clock;
    OrderMoveTo(&a, 50, 50, 0, 4, false, false);
    a.behaviour.limit = 1.0f;
    EXPECT_FALSE(move.Execute());
    EXPECT_FALSE(move.routeReady);
    EXPECT_EQ(a.orders.count, 0) << "stopped at clock " << clock;
    EXPECT_EQ(a.behaviour.limit, 20.0f);
    EXPECT_EQ(move.leaderCounter, 0);
  }
  // Past 300 the straight line is free: the target is the route at once.
  gGame.Timers.GameSecondClock = 301;
  EXPECT_FALSE(move.Execute());
  EXPECT_TRUE(move.routeReady);
  EXPECT_EQ(move.lastRouteTime, 301u);
  EXPECT_EQ(move.searchState, cAStar::kIdle);
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{40, 40}}));
  EXPECT_EQ(TacticalWorld::MoveMode(a), 8u) << "sent towards the target";
}

TEST_F(TacCmdMoveToTest, AStraightLineAfterAnAgedRouteIsAppendedBehindTheWaypointsLeft) {
  Member(10, {10, 14});
  move.waypoints = {{50, 50}, {40, 40}};
  move.routeReady = true;
  move.lastRouteTime = 100;
  gGame.Timers.GameSecondClock = 400;
  move.Execute();
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{50, 50}, {40, 40}})) << "300 later is not yet aged";
  gGame.Timers.GameSecondClock = 401;
  move.Execute();
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{50, 50}, {40, 40}, {40, 40}}));
  // A clock that went back also plans anew.
  gGame.Timers.GameSecondClock = 300;
  move.Execute();
  EXPECT_EQ(move.waypoints.size(), 4u);
  EXPECT_EQ(move.lastRouteTime, 300u);
}

TEST_F(TacCmdMoveToTest, AFailedSearchEmptiesTheRouteAndRetries150Later) {
  cUnit& a = Member(10, {20, 20});
  for (const auto& [now, last] : std::initializer_list<std::pair<int32_t, uint32_t>>{{1000, 850}, {100, 0}}) {
    move.waypoints = {{30, 30}, {40, 40}};
    move.routeReady = true;
    move.leaderSlot = 10;
    move.searchState = cAStar::kFailed;
    gGame.Timers.GameSecondClock = now;
    move.Execute();
    EXPECT_EQ(move.lastRouteTime, last);
    EXPECT_EQ(move.leaderSlot, 0u);
    EXPECT_EQ(move.searchState, cAStar::kIdle);
    EXPECT_TRUE(move.waypoints.empty());
    EXPECT_TRUE(move.routeReady) << "the group heads for the target directly";
    EXPECT_EQ(TacticalWorld::MoveMode(a), 8u);
  }
  // 1000 - 150 + 300 is reached at 1150; the plan comes after it.
  gGame.Timers.GameSecondClock = 1150;
  move.lastRouteTime = 850;
  move.Execute();
  EXPECT_TRUE(move.waypoints.empty());
  gGame.Timers.GameSecondClock = 1151;
  move.Execute();
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{40, 40}}));
}

TEST_F(TacCmdMoveToTest, ABlockedLineStartsASearchThatRunsInSlicesChargedToBothBudgets) {
  fixtures::StepCounterClock clock;
  clock.frequency = 1000;
  clock.step = 10; // 0.01 s per reading
  platform::ClockSource* previous = platform::SetClockSource(&clock);
  // A wall across the straight line, open at its lower end.
  for (int32_t y = 10; y < 50; ++y)
    t.world.map.Cell(30, y).terrainType = 9;
  cUnit& leader = Member(10, {20, 30});
  // A small waypoint radius keeps the waypoints near the leader from counting as reached.
  move.waypointRadius = 4.0f;
  gGame.Timers.GameSecondClock = 301;
  EXPECT_FALSE(move.Execute());
  ASSERT_EQ(move.searchState, cAStar::kSearching);
  EXPECT_EQ(move.leaderSlot, 10u);
  EXPECT_FALSE(move.routeReady) << "the members wait for the first route";
  EXPECT_EQ(leader.orders.count, 0);

  float shared = 100.0f;
  float perGroup = 10.0f;
  EXPECT_FALSE(move.UpdatePlanning(1, &perGroup));
  EXPECT_EQ(move.ownBudget, 10.0f);
  EXPECT_FALSE(move.UpdatePlanning(2, &shared)) << "other modes do nothing";
  EXPECT_EQ(shared, 100.0f);
  // A slice of 50 closed nodes with 1 ms per reading: every check charges the whole time since
  // the call began, 1 + 2 + ... + 50 ms, to both budgets; budget is left, the search goes on.
  clock.step = 1;
  EXPECT_TRUE(move.UpdatePlanning(0, &shared));
  EXPECT_NEAR(100.0f - shared, 1.225f, 1e-3f);
  EXPECT_NEAR(10.0f - move.ownBudget, 1.225f, 1e-3f);
  EXPECT_EQ(move.search.timeBudgetA, nullptr) << "the budgets are the search's only during the slice";
  // The world update's 0.12 s are spent within the next slice, which then reports no more work.
  perGroup = 0.12f;
  move.UpdatePlanning(1, &perGroup);
  EXPECT_FALSE(move.UpdatePlanning(0, &shared));
  EXPECT_LE(move.ownBudget, 0.0f);
  const float charged = shared;
  EXPECT_FALSE(move.UpdatePlanning(0, &shared)) << "no budget left";
  EXPECT_EQ(shared, charged);

  // Without time checks the search runs to its end in the next updates.
  clock.frequency = 0;
  for (int32_t update = 0; update < 1000 && move.searchState == cAStar::kSearching; ++update) {
    move.UpdatePlanning(1, &perGroup);
    while (move.UpdatePlanning(0, &shared)) {
    }
  }
  ASSERT_EQ(move.searchState, cAStar::kFound);
  gGame.Timers.GameSecondClock = 320;
  move.Execute();
  EXPECT_EQ(move.searchState, cAStar::kIdle);
  EXPECT_TRUE(move.routeReady);
  EXPECT_EQ(move.lastRouteTime, 320u);
  EXPECT_EQ(move.leaderSlot, 0u);
  const std::vector<MapCoord> route = Waypoints();
  ASSERT_GE(route.size(), 2u);
  EXPECT_EQ(route.back(), (MapCoord{40, 40}));
  // The waypoints before the target are cells of the found path, the nearest to the target at
  // least 11 nodes back from its end.
  int32_t back = 0;
  bool onPath = false;
  for (const sAStarNode* node = move.search.Result(); node != nullptr; node = node->parent, ++back)
    if (MapCoord{node->X(), node->Y()} == route[route.size() - 2]) {
      onPath = true;
      break;
    }
  EXPECT_TRUE(onPath);
  EXPECT_GE(back, 10);
  platform::SetClockSource(previous);
}

TEST_F(TacCmdMoveToTest, WaypointsComeEveryElevenNodesAndStopAtATurnOrNearTheLeader) {
  // A chain of path nodes from the start (index 0) to the result (the last).
  std::vector<sAStarNode> nodes;
  auto chain = [&](int32_t n, auto cell) {
    nodes.assign(static_cast<size_t>(n), sAStarNode{});
    for (int32_t i = 0; i < n; ++i) {
      const MapCoord c = cell(i);
      nodes[i].xSteps = static_cast<uint32_t>(c.x) | (static_cast<uint32_t>(i) << 11);
      nodes[i].yDirection = static_cast<uint32_t>(c.y);
      nodes[i].parent = i > 0 ? &nodes[i - 1] : nullptr;
    }
  };
  // Straight south from the leader at (20, 8), node i on row 8 + 2i.
  chain(45, [](int32_t i) { return MapCoord{20, 8 + 2 * i}; });
  move.target = {20, 100};
  move.waypointRadius = 0.0f;
  move.RebuildWaypoints(&nodes.back(), {20, 8});
  // From the result (i = 1) every 11th node back: 34, 23, 12 and 1; the start is never taken.
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{20, 10}, {20, 32}, {20, 54}, {20, 76}, {20, 100}}));
  // Row 32 lies at 288 from the leader, within 300: it is the last one taken.
  EXPECT_EQ(SquaredGridDistance({20, 8}, {20, 32}), 288);
  move.waypointRadius = 300.0f;
  move.RebuildWaypoints(&nodes.back(), {20, 8});
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{20, 32}, {20, 54}, {20, 76}, {20, 100}}));

  // North from the leader at (20, 30) to row 10, then back south past it to row 60. The first
  // waypoint (row 40, at 50) lies south, the next candidate (row 18) north: with twice the
  // waypoint radius above 50 the walk stops at that turn.
  chain(36, [](int32_t i) { return i <= 10 ? MapCoord{20, 30 - 2 * i} : MapCoord{20, 10 + 2 * (i - 10)}; });
  move.target = {20, 70};
  move.waypointRadius = 40.0f;
  move.RebuildWaypoints(&nodes.back(), {20, 30});
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{20, 40}, {20, 70}}));
  move.waypointRadius = 0.0f;
  move.RebuildWaypoints(&nodes.back(), {20, 30});
  EXPECT_EQ(Waypoints(), (std::vector<MapCoord>{{20, 24}, {20, 18}, {20, 40}, {20, 70}}));
}

TEST_F(TacCmdMoveToTest, ArrivalNeedsTheLeaderStrictlyWithinFourTimesTheArrivalRadius) {
  // Arrival radius 25, factor 4: the leader at exactly 100 keeps the command running.
  const MapCoord at100 = TacticalWorld::AtDistance({40, 40}, 100);
  cUnit& leader = Sized(10, at100, 2);
  Member(11, {40, 40});
  move.routeReady = true;
  move.lastRouteTime = 0;
  gGame.Timers.GameSecondClock = 200;
  EXPECT_FALSE(move.Execute());
  const MapCoord at98 = TacticalWorld::AtDistance({40, 40}, 98);
  leader.cellX = at98.x;
  leader.cellY = at98.y;
  EXPECT_TRUE(move.Execute());
}

TEST_F(TacCmdMoveToTest, AStragglerIsPulledToTheGroupOnlyWithAWaypointRadius) {
  // Two members near each other and one far behind, all far from the target.
  cUnit& a = Member(10, {20, 50});
  cUnit& b = Member(11, {22, 50});
  cUnit& straggler = Member(12, {20, 14});
  a.soldier->CurrentProps.properties[3] = 30;
  b.soldier->CurrentProps.properties[3] = 40;
  straggler.soldier->CurrentProps.properties[3] = 12;
  move.target = {40, 56};
  move.routeReady = true;
  move.lastRouteTime = 0;
  gGame.Timers.GameSecondClock = 200;
  move.waypointRadius = 0.0f;
  move.Execute();
  EXPECT_EQ(move.recheckCountdown, 0) << "no spread handling";
  for (cUnit* unit : {&a, &b, &straggler}) {
    EXPECT_EQ(TacticalWorld::MoveMode(*unit), 8u);
    EXPECT_EQ(unit->moveParameter, 12.0f) << "the pace of the slowest";
    EXPECT_EQ(unit->behaviour.limit, 10.0f);
  }

  move.waypointRadius = 25.0f;
  for (cUnit* unit : {&a, &b, &straggler})
    unit->orders.AbortAll();
  move.Execute();
  EXPECT_EQ(move.recheckCountdown, 4);
  EXPECT_EQ(TacticalWorld::MoveMode(straggler), 0u) << "sent to the group's centre";
  EXPECT_EQ(straggler.moveParameter, kNormalMoveParameter);
  EXPECT_EQ(TacticalWorld::MoveMode(a), 8u);
  // The next four upkeeps only count down.
  straggler.orders.AbortAll();
  for (int32_t left = 3; left >= 0; --left) {
    move.Execute();
    EXPECT_EQ(move.recheckCountdown, left);
  }
  EXPECT_EQ(straggler.orders.count, 0);
}

TEST_F(TacCmdMoveToTest, TheSavedFormKeepsTheRouteFieldsAndLoadsWithoutARoute) {
  move.recheckCountdown = 3;
  move.waypoints = {{30, 31}, {40, 40}};
  move.penaltyWeight = 0.5f;
  move.reservedValue = 7;
  move.leaderCounter = 9;
  move.startTick = 12;
  move.timeOut = 216000;
  move.leaderSlot = 10;
  move.routeReady = true;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& archive) { move.Serialize(archive); });
  const std::string expected = Bytes({1, 1}) + TacticalWorld::I32(12) + U32(216000) + TacticalWorld::I32(40) +
                               TacticalWorld::I32(40) + TacticalWorld::F32(25.0f) + TacticalWorld::F32(20.0f) +
                               TacticalWorld::F32(225.0f) + TacticalWorld::I32(3) + U32(2) + TacticalWorld::I32(30) +
                               TacticalWorld::I32(31) + TacticalWorld::I32(40) + TacticalWorld::I32(40) +
                               TacticalWorld::F32(0.5f) + TacticalWorld::I32(7) + TacticalWorld::I32(9);
  EXPECT_EQ(bytes, expected);

  cTacCmdMoveTo loaded;
  loaded.routeReady = true;
  loaded.searchState = cAStar::kFound;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), 1);
  EXPECT_EQ(loaded.target, (MapCoord{40, 40}));
  EXPECT_EQ(loaded.waypoints.size(), 2u);
  EXPECT_EQ(loaded.waypoints.front(), (MapCoord{30, 31}));
  EXPECT_EQ(loaded.penaltyWeight, 0.5f);
  EXPECT_EQ(loaded.reservedValue, 7);
  EXPECT_EQ(loaded.leaderCounter, 9);
  EXPECT_EQ(loaded.recheckCountdown, 3);
  EXPECT_EQ(loaded.leaderSlot, 0u) << "not saved";
  EXPECT_FALSE(loaded.routeReady);
  EXPECT_EQ(loaded.searchState, cAStar::kIdle);

  // A count the file cannot hold fails as a short file; another version throws -10.
  std::string huge = bytes;
  huge.replace(1 + 1 + 8 + 8 + 12 + 4, 4, U32(0x7FFFFFFF));
  EXPECT_EQ(runner.Load(huge, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), -1);
  std::string other = bytes;
  other[0] = 2;
  EXPECT_EQ(runner.Load(other, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), -10);
}

} // namespace

}  // namespace taccmdmoveto_tests
