#include "SGO/unitorders.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "SGO/unitattack.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "ai/astar.h"
#include "ai/globalmapastardata.h"
#include "ai/navupkeep.h"
#include "ai/pathpool.h"
#include "directx/display.h"
#include "fixtures/walkworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <tuple>
#include <vector>

namespace unitorders_tests {

namespace {

using fixtures::WalkWorld;
constexpr int32_t kWalker = WalkWorld::kWalker;

using Record = std::tuple<int, uint32_t, uint32_t, uint32_t>;

std::vector<Record> Waiting(UnitControlInfo& queue) {
  std::vector<Record> out;
  for (int32_t i = 0; i < queue.count; ++i) {
    const UnitMicroOp& r = queue.Waiting(i);
    out.emplace_back(r.code, r.argA, r.argB, r.argC);
  }
  return out;
}

struct OrdersTest : testing::Test {
  WalkWorld world;
  cUnit& Create(int32_t x = 20, int32_t y = 20, int32_t type = kWalker) {
    cUnit* unit = world.Create(type, x, y);
    EXPECT_NE(unit, nullptr);
    return *unit;
  }
  // Runs world updates until the unit stands on the cell, at most n; the updates used.
  static int32_t TicksUntilAt(cUnit& unit, int32_t x, int32_t y, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) {
      ++gDisplay.FrameCounter;
      WorldTick();
      if (unit.cellX == x && unit.cellY == y && unit.orders.active == 0 && unit.orders.count == 0)
        return i;
    }
    return -1;
  }
};

TEST_F(OrdersTest, AMoveOrderReplacesOrAppends) {
  cUnit& unit = Create();
  unit.orders.Push(28, 0, 0, 0);
  unit.orders.active = 1;
  unit.orders.running.code = 18;
  EXPECT_TRUE(OrderMoveTo(&unit, 300, 200, 1, 2, false, true));
  EXPECT_EQ(Waiting(unit.orders), (std::vector<Record>{{16, 4, 1, 0}, {18, 200u << 16 | 300u, 1, 2}}));
  EXPECT_EQ(unit.orders.interrupt, 1);
  EXPECT_EQ(unit.behaviour.orderChanged, 1);

  unit.orders.interrupt = 0;
  EXPECT_TRUE(OrderMoveTo(&unit, 5, 6, 0, 0, true, false));
  EXPECT_EQ(unit.orders.count, 4);
  EXPECT_EQ(unit.orders.interrupt, 0);
  EXPECT_EQ(Waiting(unit.orders)[2], (Record{16, 4, 0, 0}));
  EXPECT_FALSE(OrderMoveTo(nullptr, 1, 1, 0, 0, false, false));
}

TEST_F(OrdersTest, AttackOrdersQueueRangedThenMeleeAndSetTheTarget) {
  cUnit& unit = Create(20, 20);
  cUnit& enemy = Create(30, 20);
  const uint32_t s = enemy.slotIndex;
  ASSERT_TRUE(cGame::OrderAttackSoldier(&unit, &enemy, 3, 0, false, false));
  EXPECT_EQ(Waiting(unit.orders), (std::vector<Record>{{16, 4, 0, 0}, {17, s | 2u << 16, 0, 0}, {17, s | 1u << 16, 0, 0}}));
  EXPECT_EQ(unit.behaviour.target.Get(), &enemy);

  cUnit& worker = Create(22, 20);
  ASSERT_TRUE(cGame::OrderAttackBuilding(&worker, &enemy, 1, 0x200, false, false));
  EXPECT_EQ(worker.behaviour.target.Get(), nullptr);
  EXPECT_EQ(Waiting(worker.orders).back(), (Record{23, s | (0x200u | 1u) << 16, 0, 0}));

  ASSERT_TRUE(cGame::OrderAttackPosition(&worker, 7, 9, 2, 0x400, true, false));
  EXPECT_EQ(Waiting(worker.orders).back(), (Record{25, (0x400u | 2u) << 16, 9u << 16 | 7u, 0}));
}

TEST_F(OrdersTest, WorkOrdersOnAFreeBuildingChangeNothing) {
  cUnit& unit = Create();
  cUnit& freeSlot = world.map.Slot(60);
  freeSlot.flags = 0;
  unit.behaviour.target.Assign(&unit);
  unit.behaviour.orderChanged = 0;
  EXPECT_FALSE(OrderWorkInMine(&unit, &freeSlot, false, false));
  EXPECT_FALSE(OrderWorkAtBuilding(&unit, &freeSlot, 8, false, false));
  EXPECT_EQ(unit.orders.count, 0);
  EXPECT_EQ(unit.behaviour.orderChanged, 0);
  EXPECT_EQ(unit.behaviour.target.Get(), &unit);

  cUnit& house = world.map.PlaceUnit(61, 40, 40, world.small, fixtures::TestMap::Part::Building);
  EXPECT_TRUE(OrderWorkAtBuilding(&unit, &house, 8, false, false));
  EXPECT_EQ(Waiting(unit.orders).back(), (Record{22, 3, 61u | 8u << 16, 0}));
  EXPECT_EQ(unit.behaviour.target.Get(), nullptr);
}

TEST_F(OrdersTest, StopAbortsTheQueuesOfItsMask) {
  struct Case {
    uint32_t mask;
    int commands, orders;
  } cases[] = {{3, 0, 0}, {2, 1, 0}, {1, 0, 1}};
  for (const Case& c : cases) {
    cUnit& unit = Create();
    unit.commands.Push(12, 3, 0, 0);
    unit.orders.Push(28, 0, 0, 0);
    unit.commands.interrupt = unit.orders.interrupt = 0;
    ASSERT_TRUE(OrderStop(&unit, c.mask));
    EXPECT_EQ(unit.commands.count, c.commands) << c.mask;
    EXPECT_EQ(unit.orders.count, c.orders) << c.mask;
    EXPECT_EQ(unit.commands.interrupt, c.commands == 0 ? 1 : 0) << c.mask;
    EXPECT_EQ(unit.orders.interrupt, c.orders == 0 ? 1 : 0) << c.mask;
    unit.Clear();
    unit.inUse = 0;
    world.map.Cell(20, 20).contents.occupant = 0;
  }
}

TEST_F(OrdersTest, SelectedUnitsSortHeroesFirstThenByExperienceAndBuildingsLast) {
  cUnit& hero = Create(20, 20);
  cUnit& veteran = Create(22, 20);
  cUnit& rich = Create(24, 20);
  cUnit& house = world.map.PlaceUnit(70, 40, 40, world.small, fixtures::TestMap::Part::Building);
  cHeroType row;
  hero.soldier->HeroRow = &row;
  hero.soldier->Zkusenost = 10;
  veteran.soldier->Zkusenost = 5000;
  rich.soldier->Zkusenost = 0x7FFFFFFF;
  auto cmp = [](const cUnit& a, const cUnit& b) {
    const uint32_t sa = a.slotIndex, sb = b.slotIndex;
    return CompareSelectedUnits(&sa, &sb);
  };
  EXPECT_EQ(cmp(hero, veteran), -1);
  EXPECT_EQ(cmp(veteran, hero), 1);
  EXPECT_EQ(cmp(veteran, veteran), 0);
  EXPECT_EQ(cmp(house, veteran), 1);
  EXPECT_EQ(cmp(veteran, house), -1);
  EXPECT_EQ(cmp(house, house), 0);
  // Keys near the top of the 32-bit range compare without overflow.
  const int32_t lowest = INT32_MIN;
  veteran.soldier->Zkusenost = lowest;
  EXPECT_EQ(cmp(rich, veteran), -1);
  EXPECT_EQ(cmp(veteran, rich), 1);
  hero.soldier->HeroRow = nullptr;
}

TEST_F(OrdersTest, CellsArePackedWithoutSign) {
  EXPECT_EQ(PackCell(300, 200), 200u << 16 | 300u);
  EXPECT_EQ(PackCell(-1, 40000), 40000u << 16 | 0xFFFFu);
  cUnit& unit = Create();
  ASSERT_TRUE(unit.PushStepToCell(300, 200, 0));
  EXPECT_EQ(Waiting(unit.orders).back(), (Record{13, 200u << 16 | 300u, 0, 0}));
  gGame.TurnMode = true;
  EXPECT_FALSE(unit.MoveToCell(30, 30, 0, false));
  gGame.TurnMode = false;
  ASSERT_TRUE(unit.MoveToCell(30, 31, 0, false));
  EXPECT_EQ(Waiting(unit.orders).back(), (Record{18, 31u << 16 | 30u, 2, 0}));
}

TEST_F(OrdersTest, AMoveOrderToTheOwnCellEndsAtOnce) {
  cUnit& unit = Create();
  OrderMoveTo(&unit, 20, 20, 0, 0, false, false);
  unit.Tick();
  EXPECT_EQ(unit.orders.active, 0);
  EXPECT_EQ(unit.orders.count, 0);
  EXPECT_FALSE(unit.commands.HasCommands());
}

TEST_F(OrdersTest, AUnitWalksAFoundPathRoundAWallOfThings) {
  cUnit& unit = Create(20, 30);
  world.map.Define(952, 0, false);
  // A wall of impassable things across the straight line up to row 20.
  for (int32_t x = 16; x <= 24; ++x)
    world.map.Cell(x, 26).contents.thing = 952;
  cAStar probe;
  std::vector<uint8_t> line;
  int32_t length = 0;
  ASSERT_EQ(probe.TraceStraightPath(unit.slotIndex, 20, 30, 20, 20, 1, line, length), cAStar::kFailed);
  ASSERT_TRUE(OrderMoveTo(&unit, 20, 20, 0, 0, false, false));
  EXPECT_GT(TicksUntilAt(unit, 20, 20, 600), 0);
  EXPECT_EQ(world.map.Cell(20, 20).contents.occupant, static_cast<int32_t>(unit.slotIndex));
}

// The cells that a found path crosses, from the unit's cell.
std::vector<MapCoord> PathCells(const cUnit& unit) {
  std::vector<MapCoord> cells;
  MapCoord at{unit.cellX, unit.cellY};
  for (size_t i = 0; i < unit.foundPath.size() && unit.foundPath[i] < 8; ++i) {
    gWorld.mapa.StepDirection(at, at.x, at.y, unit.foundPath[i], 1);
    cells.push_back(at);
  }
  return cells;
}

// Plans with command 1 and runs the search to its end; the search state.
uint32_t PlanAndSearch(cUnit& unit, int32_t x, int32_t y) {
  unit.commands.active = 1;
  unit.commands.running.Set(1, PackCell(x, y), 0, 5);
  CommandPlanPath(unit, unit.commands, unit.commands.running, 0);
  for (int32_t i = 0; i < 500 && unit.searchState == static_cast<uint32_t>(cAStar::kSearching); ++i)
    unit.ContinuePathSearch();
  return unit.searchState;
}

// A computer player's units plan with its own grids: the damage its units took in a block makes
// the way through it dearer, and its building areas let the search cross breakable things.
TEST_F(OrdersTest, AComputerPlayersUnitsWeighItsBlockCostsAndCrossBreakableThings) {
  cPlayer& computer = world.map.AddPlayer(2);
  computer.Control.flag = 1;
  world.map.Define(952, 0, false);
  // A wall across rows 40 and 41 with a gap at each end: x 22 and x 42.
  for (int32_t x = 23; x <= 41; ++x)
    for (int32_t y : {40, 41})
      world.map.Cell(x, y).contents.thing = 952;
  auto crossing = [](const cUnit& unit) {
    for (const MapCoord& c : PathCells(unit))
      if (c.y == 40 || c.y == 41)
        return c.x;
    return -1;
  };
  cUnit* unit = world.Create(kWalker, 32, 50, 0, 25, 2);
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(PlanAndSearch(*unit, 32, 30), static_cast<uint32_t>(cAStar::kFound));
  const int32_t free = crossing(*unit);
  ASSERT_TRUE(free == 22 || free == 42) << free;
  // Damage taken in the blocks on the gap's side: the other gap is cheaper now.
  for (int32_t by = 3; by <= 6; ++by)
    for (int32_t bx = free == 22 ? 0 : 5; bx <= (free == 22 ? 2 : 6); ++bx)
      computer.BlockCostGrid[by * 64 + bx] = 300;
  ASSERT_EQ(PlanAndSearch(*unit, 32, 30), static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(crossing(*unit), free == 22 ? 42 : 22);
  // The same damage in the grid of a player that the computer does not steer changes nothing.
  computer.Control.flag = 0;
  ASSERT_EQ(PlanAndSearch(*unit, 32, 30), static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(crossing(*unit), free);

  // A wall of breakable things without gaps: only the computer player's search crosses it.
  world.map.Define(954, 4, false);
  for (int32_t x = 0; x < gWorld.mapa.W; ++x)
    for (int32_t y : {40, 41})
      world.map.Cell(x, y).contents.thing = 954;
  EXPECT_NE(PlanAndSearch(*unit, 32, 30), static_cast<uint32_t>(cAStar::kFound));
  computer.Control.flag = 1;
  ASSERT_EQ(PlanAndSearch(*unit, 32, 30), static_cast<uint32_t>(cAStar::kFound));
  EXPECT_NEAR(crossing(*unit), 32, 1) << "straight through";
}

// A computer player's unit crossing between navigation regions searches leg by leg: a found leg
// ends a run of repeated requests, so the same request from the same cell keeps heading for the
// route's waypoint; the walk then goes leg after leg and ends with the full path to the goal;
// and a search that fails leaves the goal the unit asked for as the goal of its found path.
TEST_F(OrdersTest, AComputerPlayersUnitWalksLegByLegAndAFoundLegEndsTheRepeats) {
  cPlayer& computer = world.map.AddPlayer(2);
  computer.Control.flag = 1;
  world.map.AddPlayer(0);
  world.Row(cGlobalMapAStarData::kLandProbeType, world.small);
  // A wall across rows 30 and 31, open only at x 3 to 5.
  for (int32_t x = 0; x < gWorld.mapa.W; ++x)
    if (x < 3 || x > 5)
      world.map.Cell(x, 30).terrainType = world.map.Cell(x, 31).terrainType = 9;
  const MapCoord start{55, 50}, goal{55, 14};
  cGlobalMapAStarData& nav = gWorld.mapa.regionData;
  // The navigation data as a new program holds it, once the test ends.
  struct NavCleanup {
    cGlobalMapAStarData& nav;
    ~NavCleanup() {
      nav.search.Reset();
      nav.routeSearchState = 0;
      nav.Reset();
      for (sNavRegion& region : nav.regions)
        region.refreshTick = 0;
      gNavRebuildMark = 0;
      gNavRouteSearchCount = 0;
    }
  } cleanup{nav};
  nav.Allocate();
  ASSERT_TRUE(nav.AddRegion(start.x, start.y));
  ASSERT_TRUE(nav.AddRegion(goal.x, goal.y));
  nav.ComputeRegionGrid();
  nav.Invalidate();
  while (nav.IsBuilding())
    nav.BuildRegions(200000);
  nav.ComputeRoute(1, 2);
  const std::deque<NavPoint> waypoints = nav.GetRoute(1, 2).waypoints;
  ASSERT_GE(waypoints.size(), 3u);
  // The unit heads for the front waypoint, the one nearest its own region.
  const MapCoord leg{waypoints.front().x, waypoints.front().y};
  gPathObjectPool.Clear(); // one search object, given back and taken again
  cUnit* unit = world.Create(kWalker, start.x, start.y, 0, 25, 2);
  ASSERT_NE(unit, nullptr);
  const auto near = [](int32_t x, int32_t y, MapCoord to, int64_t r) {
    return SquaredGridDistance(x, y, to.x, to.y) <= r * r;
  };

  // Six times the same request from the same cell, each found: each is a leg to the waypoint
  // (the sixth would have gone the whole way had the repeats gone on counting).
  for (int32_t request = 1; request <= 6; ++request) {
    ASSERT_EQ(PlanAndSearch(*unit, goal.x, goal.y), static_cast<uint32_t>(cAStar::kFound)) << request;
    EXPECT_TRUE(near(unit->foundPathGoalX, unit->foundPathGoalY, leg, 5))
        << request << ": " << unit->foundPathGoalX << "," << unit->foundPathGoalY;
    ASSERT_NE(gPathObjectPool.Front(), nullptr);
    EXPECT_EQ(gPathObjectPool.Front()->guidance.repeatCounter, 0) << request;
  }

  // The walk: the first search ends near the waypoint, the last is the full path to the goal.
  std::vector<MapCoord> ends;
  ASSERT_TRUE(OrderMoveTo(unit, goal.x, goal.y, 0, 0, false, false));
  int32_t ticks = 0;
  for (; ticks < 2000 && !(unit->cellX == goal.x && unit->cellY == goal.y && unit->orders.count == 0); ++ticks) {
    ++gDisplay.FrameCounter;
    WorldTick();
    // The goal of each path found, as it changes (a path taken leaves it in place).
    if (ends.empty() || ends.back().x != unit->foundPathGoalX || ends.back().y != unit->foundPathGoalY)
      ends.push_back({unit->foundPathGoalX, unit->foundPathGoalY});
  }
  ASSERT_LT(ticks, 2000) << "the unit did not arrive";
  ASSERT_GE(ends.size(), 3u);
  EXPECT_TRUE(near(ends.front().x, ends.front().y, leg, 5)) << ends.front().x << "," << ends.front().y;
  EXPECT_EQ(ends.back().x, goal.x);
  EXPECT_EQ(ends.back().y, goal.y);

  // Walled in where it stands, the unit's leg back fails: the found path is empty and its goal
  // is the cell asked for, not the end of the last path.
  for (int32_t y = goal.y - 3; y <= goal.y + 3; ++y)
    for (int32_t x = goal.x - 2; x <= goal.x + 2; ++x)
      if (std::abs(y - goal.y) >= 2 || std::abs(x - goal.x) == 2)
        world.map.Cell(x, y).terrainType = 9;
  gDisplay.FrameCounter += 100;
  ASSERT_EQ(PlanAndSearch(*unit, start.x, start.y), static_cast<uint32_t>(cAStar::kFailed));
  EXPECT_EQ(unit->foundPathLength, 0);
  EXPECT_EQ(unit->foundPathGoalX, start.x);
  EXPECT_EQ(unit->foundPathGoalY, start.y);
}

TEST_F(OrdersTest, AStraightLineNeedsNoSearch) {
  cUnit& unit = Create(20, 30);
  unit.commands.active = 1;
  unit.commands.running.Set(1, PackCell(20, 24), 0, 1);
  EXPECT_FALSE(CommandPlanPath(unit, unit.commands, unit.commands.running, 0));
  EXPECT_EQ(unit.searchState, static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(unit.foundPath, (std::vector<uint8_t>{7, 7, 7, 255}));
  ASSERT_TRUE(unit.pathObject != nullptr);
  EXPECT_EQ(unit.pathObject->ExpansionCount(), 0);
}

TEST_F(OrdersTest, APlanSoonAfterABlockWaitsOneIdleFirst) {
  struct Case {
    uint32_t stepsSince;
    bool waits;
  } cases[] = {{10, true}, {29, true}, {30, false}};
  for (const Case& c : cases) {
    cUnit& unit = Create(20, 30);
    // The wait counts the game's steps; the drawn frames, far past the block, do not shorten it.
    unit.blockedStep = 1000;
    unit.blockedFrame = 1;
    gDisplay.FrameCounter = 5000;
    gWorld.gameStep = 999 + c.stepsSince;
    unit.commands.active = 1;
    unit.commands.interrupt = 0;
    unit.commands.running.Set(1, PackCell(20, 24), 0, 1);
    unit.RunCommandLevel(0, 0);
    if (c.waits) {
      ASSERT_EQ(unit.commands.count, 2) << c.stepsSince;
      EXPECT_EQ(unit.commands.Waiting(0).code, 0) << c.stepsSince;
      EXPECT_EQ(unit.commands.Waiting(1).code, 1) << c.stepsSince;
      EXPECT_EQ(unit.commands.Waiting(1).requeued, 1) << c.stepsSince;
      EXPECT_EQ(unit.searchState, 0u) << c.stepsSince;
    } else {
      EXPECT_EQ(unit.searchState, static_cast<uint32_t>(cAStar::kFound)) << c.stepsSince;
    }
    unit.Clear();
    unit.inUse = 0;
    world.map.Cell(20, 30).contents.occupant = 0;
  }
  gWorld.gameStep = 0;
}

TEST_F(OrdersTest, PlanPurposesGiveTheirSearchSettings) {
  cUnit& target = world.map.PlaceUnit(80, 40, 40, &world.map.Define(953, 3, false, 3, 5),
                                      fixtures::TestMap::Part::Building);
  struct Case {
    uint32_t purpose;
    const cUnit* target;
    float near;
    int32_t window;
    bool limits, penalty;
  } cases[] = {{11, &target, 3.0f, 0, true, false},   {11, nullptr, 2.0f, 0, true, false},
               {12, nullptr, 4.0f, 0, true, false},   {1, nullptr, 10.0f, -6, true, false},
               {7, nullptr, 6.0f, -3, true, true},    {14, nullptr, 1.6f, 0, true, true},
               {3, nullptr, -5.0f, -5, false, false}, {20, nullptr, -5.0f, -5, false, false}};
  for (const Case& c : cases) {
    const PlanPurpose p = PlanPurposeSettings(c.purpose, c.target, 8);
    EXPECT_FLOAT_EQ(p.nearDistance, c.near) << c.purpose;
    EXPECT_EQ(p.stepWindow, c.window) << c.purpose;
    EXPECT_EQ(p.limits, c.limits) << c.purpose;
    EXPECT_EQ(p.penaltyGrid, c.penalty) << c.purpose;
  }
  // With a 3 x 5 target, purpose 10 keeps clear of its corners.
  EXPECT_FLOAT_EQ(PlanPurposeSettings(10, &target, 0).nearDistance, std::sqrt(2.0f * 2.0f + 3.0f * 3.0f) + 5.0f);
}

TEST_F(OrdersTest, AStepBlockedByTheNamedTargetBecomesAMeleeAttack) {
  cUnit& unit = Create(20, 20);
  cUnit& enemy = Create(20, 19);
  unit.commands.Push(6, 0, enemy.slotIndex, 0);
  unit.commands.Push(3, 0, 1, 0);
  unit.Tick();
  EXPECT_EQ(unit.commands.running.code, 6);
  EXPECT_EQ(Waiting(unit.commands), (std::vector<Record>{{8, enemy.slotIndex, 17, 0xFFFFFFFFu}}));
  EXPECT_EQ(unit.commands.interrupt, 1);
}

TEST_F(OrdersTest, ToleranceEndsAMoveShortOfABlockedTargetOnTheThirdCall) {
  cUnit& unit = Create(20, 20);
  unit.orders.active = 1;
  unit.orders.running.Set(18, PackCell(22, 20), 0, 4);
  unit.orders.running.state.w[0] = 1;
  unit.routeState = 3;
  unit.foundPathGoalX = 21;
  unit.foundPathGoalY = 20;
  for (int32_t call = 1; call <= 2; ++call) {
    OrderMoveToCell(unit, unit.orders, unit.orders.running, 0);
    unit.commands.AbortAll();
    unit.commands.active = 0;
    EXPECT_EQ(unit.orders.active, 1) << call;
  }
  OrderMoveToCell(unit, unit.orders, unit.orders.running, 0);
  EXPECT_EQ(unit.orders.active, 0);

  // Farther than the tolerance, the count starts again.
  cUnit& far = Create(20, 40);
  far.orders.active = 1;
  far.orders.running.Set(18, PackCell(20, 20), 0, 4);
  far.orders.running.state.w[0] = 1;
  far.routeState = 3;
  for (int32_t call = 1; call <= 3; ++call) {
    OrderMoveToCell(far, far.orders, far.orders.running, 0);
    far.commands.AbortAll();
    far.commands.active = 0;
  }
  EXPECT_EQ(far.orders.active, 1);
  EXPECT_EQ(far.orders.running.state.w[1], 0u);
}

TEST_F(OrdersTest, ASeaUnitSentOntoABuildingPlansToACellOffIt) {
  // Water everywhere but an island that carries the dock.
  world.map.FillTerrain(13);
  for (int32_t x = 18; x <= 26; ++x)
    for (int32_t y = 14; y <= 26; ++y)
      world.map.Cell(x, y).terrainType = 0;
  world.map->FloodFillWaterBodies();
  cPersonType& ship = world.Row(12, world.small);
  ship.Sea_unit = 1;
  cUnit& unit = Create(22, 40, 12);
  world.map.PlaceUnit(90, 22, 20, world.small, fixtures::TestMap::Part::Building);
  OrderMoveTo(&unit, 22, 20, 0, 0, false, false);
  unit.orders.interrupt = 0;
  unit.RunCommandLevel(unit.GetUnitKind(), 1);
  ASSERT_EQ(unit.orders.running.code, 18);
  const uint32_t target = unit.orders.running.argA;
  EXPECT_NE(target, PackCell(22, 20));
  EXPECT_EQ(world.map.Cell(PackedX(target), PackedY(target)).terrainType, 13);
  EXPECT_EQ(unit.orders.running.state.w[0] & 2, 2u);
  // The plan asks for purpose 13, and no face command comes first.
  EXPECT_EQ(Waiting(unit.commands), (std::vector<Record>{{1, target, 0, 13}, {2, 1, 0, 0}, {3, 0, 1, 0}}));
}

TEST_F(OrdersTest, KeepAwayGivesUpAfterTenAttemptsOrAtOnceOutside) {
  cUnit& unit = Create(20, 20);
  RuntimeSrand(5);
  unit.orders.active = 1;
  unit.orders.running.Set(26, PackCell(20, 20), 6, 0);
  int32_t calls = 0;
  while (unit.orders.active != 0 && calls < 20) {
    OrderKeepAway(unit, unit.orders, unit.orders.running, 0);
    ++calls;
    // The escape walks never happen: the unit stays inside.
    unit.commands.AbortAll();
    unit.commands.active = 0;
  }
  EXPECT_EQ(calls, 11);

  cUnit& outside = Create(20, 40);
  outside.orders.active = 1;
  outside.orders.running.Set(26, PackCell(20, 20), 3, 0);
  OrderKeepAway(outside, outside.orders, outside.orders.running, 0);
  EXPECT_EQ(outside.orders.active, 0);
  EXPECT_EQ(outside.commands.count, 0);
}

TEST_F(OrdersTest, OrdersNamingASlotPastTheTableGiveUp) {
  cUnit& unit = Create();
  for (uint8_t code : {19, 20, 21}) {
    unit.orders.active = 1;
    unit.orders.running.Set(code, 1002, 4, 0);
    EXPECT_FALSE(gUnitOrderTable[0][code](unit, unit.orders, unit.orders.running, 0)) << int(code);
    EXPECT_EQ(unit.orders.active, 0) << int(code);
  }
  unit.commands.active = 1;
  unit.commands.running.Set(1, PackCell(20, 24), 1500u << 16, 1);
  gUnitCommandTable[0][1](unit, unit.commands, unit.commands.running, 0);
  EXPECT_EQ(unit.commands.active, 0);
  EXPECT_EQ(unit.searchState, 0u);
}

TEST_F(OrdersTest, AnEmptyOrderDiscardedEndsTheRunningOrder) {
  cUnit& unit = Create();
  unit.orders.active = 1;
  unit.orders.running.Set(18, PackCell(30, 30), 0, 0);
  unit.orders.Push(28, 0, 0, 0);
  unit.orders.AbortAll();
  EXPECT_EQ(unit.orders.active, 0);
}

} // namespace

namespace {

TEST_F(OrdersTest, AFollowOrderEndsWhenItsTargetDiesOrItsSlotIsReused) {
  cUnit& unit = Create(20, 20);
  cUnit& leader = Create(20, 40);
  leader.soldier->CurrentProps.properties[2] = 10;
  unit.orders.active = 1;
  // Follow flags 1 (even unseen) and 4 (plan again when more than 2 cells away).
  unit.orders.running.Set(19, leader.slotIndex, 5, 0);
  EXPECT_TRUE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.orders.active, 1);
  ASSERT_EQ(unit.commands.count, 3);
  EXPECT_EQ(Waiting(unit.commands).front(), (Record{1, PackCell(20, 40), leader.slotIndex << 16, 15}));
  leader.soldier->CurrentProps.properties[2] = 0;
  EXPECT_FALSE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.orders.active, 0);

  leader.soldier->CurrentProps.properties[2] = 10;
  unit.orders.active = 1;
  unit.orders.running.Set(19, leader.slotIndex, 5, 0);
  OrderFollow(unit, unit.orders, unit.orders.running, 0);
  ++leader.serial;
  OrderFollow(unit, unit.orders, unit.orders.running, 0);
  EXPECT_EQ(unit.orders.active, 0);
}

TEST_F(OrdersTest, GoingToABuildingEndsBesideItAndEnteringEndsAtItsDoor) {
  cUnit& house = world.map.PlaceUnit(95, 22, 20, world.small, fixtures::TestMap::Part::Building);
  house.building->position[0] = 22;
  house.building->position[1] = 20;
  cUnit& beside = Create(21, 20);
  beside.orders.active = 1;
  beside.orders.running.Set(20, 95, 0, 0);
  EXPECT_FALSE(OrderGoToBuilding(beside, beside.orders, beside.orders.running, 0));
  EXPECT_EQ(beside.orders.active, 0);
  EXPECT_EQ(beside.commands.count, 0);

  cUnit& far = Create(22, 40);
  far.orders.active = 1;
  far.orders.running.Set(21, 95, 4, 0);
  EXPECT_TRUE(OrderEnterBuilding(far, far.orders, far.orders.running, 0));
  EXPECT_EQ(Waiting(far.commands), (std::vector<Record>{{12, PackCell(22, 20), 0x40000, 0},
                                                         {1, PackCell(22, 20), 95u << 16, 1},
                                                         {2, 1, 0, 0},
                                                         {3, 95, 1, 0}}));
  // At the door the order ends and the unit stays in the world.
  far.commands.AbortAll();
  far.cellY = 20;
  EXPECT_FALSE(OrderEnterBuilding(far, far.orders, far.orders.running, 0));
  EXPECT_EQ(far.orders.active, 0);
  EXPECT_TRUE(far.IsAlive());
}

TEST_F(OrdersTest, AFollowOrderWaitsWhileItsTargetIsUnseenAndResumes) {
  cUnit& unit = Create(20, 20);
  cUnit& leader = Create(20, 40);
  leader.soldier->CurrentProps.properties[2] = 10;
  leader.visibleFootprintCells = 0;
  ASSERT_FALSE(leader.CanSee(unit)) << "the fixture shows the console player nothing";
  unit.orders.active = 1;
  // Follow flag 4 only: a target the owner cannot see is not followed.
  unit.orders.running.Set(19, leader.slotIndex, 4, 0);
  unit.commands.Push(6, PackCell(20, 21), 0, 0);
  EXPECT_TRUE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.orders.active, 1) << "the order stays and waits";
  EXPECT_EQ(unit.commands.count, 0) << "and the unit stands";
  EXPECT_TRUE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.commands.count, 0);

  // Marked for the owner's player, the target is seen again: the unit plans toward it.
  leader.flags16[1] = 1;
  EXPECT_TRUE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.orders.active, 1);
  ASSERT_EQ(unit.commands.count, 3);
  EXPECT_EQ(Waiting(unit.commands).front(), (Record{1, PackCell(20, 40), leader.slotIndex << 16, 15}));

  // An invisible target stays unseen by a player it is not allied with, marked or not.
  unit.commands.AbortAll();
  leader.soldier->CurrentProps.invisible = 1;
  const int32_t relation = gGame.Relations[1][1];
  gGame.Relations[1][1] = kRelationHostile;
  EXPECT_TRUE(OrderFollow(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.commands.count, 0);
  EXPECT_EQ(unit.orders.active, 1);
  gGame.Relations[1][1] = relation;
}

TEST_F(OrdersTest, EnteringWithArgument12TakesTheUnitOutOfTheWorldOnABuildingCell) {
  cUnit& house = world.map.PlaceUnit(95, 22, 20, world.small, fixtures::TestMap::Part::Building);
  house.building->position[0] = 22;
  house.building->position[1] = 20;
  gWorld.mapa.Cell(23, 20).contents.occupant = -95; // a further cell of its footprint
  cUnit& unit = Create(22, 40);
  const UnitHandle handle(&unit);
  unit.orders.active = 1;
  unit.orders.running.Set(21, 95, 12, 0);
  EXPECT_TRUE(OrderEnterBuilding(unit, unit.orders, unit.orders.running, 0));
  EXPECT_TRUE(unit.IsAlive()) << "still on its way";
  // It has walked into the building: off its old cell, onto one of the building's.
  gWorld.mapa.ClearFootprint(static_cast<int32_t>(unit.slotIndex));
  gWorld.mapa.LiftFootprint(22, 40, static_cast<int32_t>(unit.slotIndex), unit.direction, 1, 1);
  unit.cellX = 23;
  unit.cellY = 20;
  EXPECT_FALSE(OrderEnterBuilding(unit, unit.orders, unit.orders.running, 0));
  EXPECT_EQ(unit.orders.active, 0);
  EXPECT_FALSE(unit.IsAlive());
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(gWorld.mapa.Cell(23, 20).contents.occupant, -95) << "the building keeps its cell";
  EXPECT_TRUE(house.IsAlive());
}

} // namespace

}  // namespace unitorders_tests
