/*
 * Drives the walk micro-operation (5) and the step micro-operation (13), mostly one table call at
 * a time, and checks what a tick leaves behind: offset, cell, occupant, minimap flag and the end
 * of the operation, seen as code 255. A test places units with the fixture's Create, starts an
 * operation with SetMicroOpNow and steps it with RunWalk until its code changes. Expected arrival
 * ticks come from ArrivalTick, which repeats the walk's float sums. Units live in global state, so
 * a value left there can reach a later test.
 */
#include "SGO/unitwalk.h"

#include "Kelmarod/racetypes.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "ai/astar.h"
#include "directx/display.h"
#include "fixtures/walkworld.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace unitwalk_tests {

namespace {

using fixtures::WalkWorld;
constexpr int32_t kWalker = WalkWorld::kWalker;
constexpr int32_t kLarge = WalkWorld::kLarge;

// The sign matters: a positive number is the slot standing in the cell, a negative one the slot of
// a walker that has reserved it, and 0 is an empty cell.
int32_t Occupant(int32_t x, int32_t y) { return gWorld.mapa.Cell(x, y).contents.occupant; }

struct WalkTest : testing::Test {
  WalkWorld world;

  // The penalty grid is global and outlives a test, so costs raised by one test would still be
  // there in the next.
  void SetUp() override { std::fill(std::begin(gCellPenaltyGrid), std::end(gCellPenaltyGrid), 0); }

  // ASSERT_NE needs a void function, so the check here is EXPECT_NE. The default speed of 25 makes
  // speed / 25 equal 1, which adds one seventh of a cell per tick.
  cUnit& Create(int32_t type, int32_t x = 20, int32_t y = 20, uint8_t dir = 0, int32_t speed = 25) {
    cUnit* unit = world.Create(type, x, y, dir, speed);
    EXPECT_NE(unit, nullptr);
    return *unit;
  }
  // One call is one tick. The handler is looked up by the unit's current code, so loops check that
  // the code is still 5 before they call again.
  static void RunWalk(cUnit& unit, int32_t phase = 0) {
    gUnitMicroOpTable[unit.GetUnitKind()][unit.microOp.code](unit, unit.microOp, phase);
  }
  // The tick (1-based) in which the walker's progress at this speed reaches 1.0, computed the
  // way the walk adds it, under the truncating guard.
  static int32_t ArrivalTick(float speed) {
    // Rounding decides the count: seven truncated sevenths can stay just under 1.0 and need an
    // eighth tick. The loop has no other bound, so the speed must be above 0.
    TruncatingRoundingGuard guard;
    float progress = 0;
    for (int32_t tick = 1;; ++tick) {
      progress += speed / 25.0f * (1.0f / 7.0f);
      if (progress >= 1.0f)
        return tick;
    }
  }
};

TEST_F(WalkTest, AWalkerAtSpeed25CrossesInTheFourthTickAndArrivesWhenProgressIsFull) {
  cUnit& unit = Create(kWalker);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  unit.SetMicroOpNow(5, 0, 0, 2000);
  std::vector<int32_t> v;
  int32_t ticks = 0;
  // The minimap's unit marks are asked to refresh when the unit changes cell.
  gWorld.littleMap.dotsDrawn = 1;
  while (unit.microOp.code == 5 && ticks < 20) {
    RunWalk(unit);
    ++ticks;
    v.push_back(unit.offsetA.y);
    EXPECT_EQ(gWorld.littleMap.dotsDrawn, ticks < 4 ? 1 : 0) << ticks;
    if (ticks == 3) {
      EXPECT_EQ(Occupant(20, 19), -slot) << "the next cell is reserved while walking";
    }
  }
  ASSERT_GE(v.size(), 4u);
  // Direction 0 moves along v: 18, 36, 54, then 73 lies past the boundary and becomes -55.
  EXPECT_EQ(v[2], 54);
  // The cut to a whole number is made on the total, not per tick: four times 18 would give 72,
  // while 4 / 7 * 128 = 73.1 gives 73.
  EXPECT_EQ(v[3], 73 - 128);
  EXPECT_EQ(ticks, ArrivalTick(25.0f));
  EXPECT_EQ(v.back(), 0);
  EXPECT_EQ(unit.offsetA.x, 0);
  EXPECT_EQ(unit.cellX, 20);
  EXPECT_EQ(unit.cellY, 19);
  EXPECT_EQ(Occupant(20, 19), slot);
  EXPECT_EQ(Occupant(20, 20), 0);
  EXPECT_EQ(unit.lifted, 0);
  EXPECT_EQ(unit.microOp.code, 255);
}

TEST_F(WalkTest, ASpeedCapSlowsTheMoveButNotTheAnimation) {
  cUnit& fast = Create(kWalker, 20, 20);
  cUnit& capped = Create(kWalker, 30, 20);
  fast.SetMicroOpNow(5, 0, 0, 2000);
  // The low half of the last argument caps the speed: 2000 lies far above the walker's 25 and
  // changes nothing, while 10 slows it.
  capped.SetMicroOpNow(5, 0, 0, 10);
  RunWalk(fast);
  RunWalk(capped);
  EXPECT_EQ(fast.offsetA.y, 18);
  EXPECT_EQ(capped.offsetA.y, 7); // trunc(10 / 25 / 7 * 128)
  EXPECT_FLOAT_EQ(capped.animationTime, fast.animationTime);
  // Starts at 1 for the call already made. Progress is 10 / 25 / 7 = 2/35 a tick, so 17 ticks give
  // 34/35 and the 18th arrives, well inside the limit of 40.
  int32_t ticks = 1;
  while (capped.microOp.code == 5 && ticks < 40) {
    RunWalk(capped);
    ++ticks;
  }
  EXPECT_EQ(ticks, ArrivalTick(10.0f));
}

TEST_F(WalkTest, ABlockingSoldierStopsTheWalkerUnlessItIsNamed) {
  cUnit& unit = Create(kWalker, 20, 20);
  cUnit& other = Create(kWalker, 20, 19);
  gDisplay.FrameCounter = 77;
  gWorld.gameStep = 40;
  // Cleared so that the standing sequence found below must have been set by the blocked walk.
  unit.animationController = nullptr;
  unit.SetMicroOpNow(5, 0, 0, 2000);
  RunWalk(unit);
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_EQ(unit.cellY, 20);
  EXPECT_EQ(unit.blockedFrame, 77u);
  EXPECT_EQ(unit.blockedStep, 41u) << "the game step's stamp";
  EXPECT_EQ(unit.animationController, unit.soldier->PersonRow->PersonSequences[kControllerStand].Get());

  // Named in C's high half, the blocker is walked into: the mover takes its cell and stays lifted.
  unit.SetMicroOpNow(5, 0, 0, other.slotIndex << 16 | 2000);
  for (int32_t tick = 0; tick < 10 && unit.microOp.code == 5; ++tick)
    RunWalk(unit);
  EXPECT_EQ(unit.cellY, 19);
  EXPECT_EQ(unit.lifted, 1);
  EXPECT_EQ(Occupant(20, 19), static_cast<int32_t>(other.slotIndex));
  gWorld.gameStep = 0;
}

TEST_F(WalkTest, AWorkerMeetingALoadedWorkerRaisesTheCellsCostSaturating) {
  cRaceType race;
  race.Id_Work = kWalker;
  race.Id_WorkBag = 9;
  world.Row(9, world.small);
  gGame.PersonTypes[kWalker]->Race = &race;
  gGame.PersonTypes[9]->Race = &race;
  cUnit& worker = Create(kWalker, 20, 20);
  Create(9, 20, 19);
  struct Case {
    uint8_t before, after;
  } cases[] = {{0, 1}, {254, 255}, {255, 255}};
  for (const Case& c : cases) {
    // The grid is indexed row * 512 + column. Starting at 254 and 255 shows that the cost stops at
    // 255 instead of wrapping to 0.
    gCellPenaltyGrid[19 * 512 + 20] = c.before;
    worker.SetMicroOpNow(5, 0, 0, 2000);
    RunWalk(worker);
    EXPECT_EQ(gCellPenaltyGrid[19 * 512 + 20], c.after) << int(c.before);
  }
  // The race lives on this test's stack while the person types are global, so the pointers must go
  // before it does.
  gGame.PersonTypes[kWalker]->Race = nullptr;
  gGame.PersonTypes[9]->Race = nullptr;
}

// The cells that rotation d of the large footprint covers at the cell and no other rotation does
// not: one of them is free of the current rotation.
std::vector<MapCoord> CellsOnlyOthersCover(const cMapa& map, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir) {
  // The current rotation's cells are collected first, for the second visit to compare with. The
  // return there skips one cell and not the whole search; a cell covered by several rotations is
  // listed more than once.
  std::vector<MapCoord> own, others;
  map.VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) { own.push_back({cx, cy}); });
  for (uint8_t d = 0; d < 8; ++d)
    map.VisitFootprint(x, y, w, h, d, [&](int32_t cx, int32_t cy) {
      for (const MapCoord& c : own)
        if (c.x == cx && c.y == cy)
          return;
      others.push_back({cx, cy});
    });
  return others;
}

TEST_F(WalkTest, ALargeWalkerNeedsRoomForAllEightRotationsToStart) {
  cUnit& unit = Create(kLarge, 20, 30);
  ASSERT_EQ(unit.GetUnitKind(), 1);
  MapCoord next;
  world.map->StepDirection(next, 20, 30, 0, 1);
  const std::vector<MapCoord> spare = CellsOnlyOthersCover(*world.map, next.x, next.y, 2, 3, 0);
  ASSERT_FALSE(spare.empty());
  world.map.Cell(spare[0].x, spare[0].y).terrainType = 9;
  // Rotation 0 alone still fits here, so the refusal below can come only from the other rotations.
  ASSERT_TRUE(world.map->CanPlaceObjectAt(next.x, next.y, static_cast<int32_t>(unit.slotIndex), 0, 0, 0));
  unit.SetMicroOpNow(5, 0, 0, 2000);
  RunWalk(unit);
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_EQ(unit.cellY, 30);
  EXPECT_EQ(unit.offsetA.y, 0);
}

TEST_F(WalkTest, ALargeWalkerWithChuze2GoesThirtyTwoAPace) {
  gGame.PersonTypes[kLarge]->chuze2 = 1;
  cUnit& unit = Create(kLarge, 20, 30);
  unit.SetMicroOpNow(5, 0, 0, 2000);
  std::vector<int32_t> v, marks;
  gWorld.littleMap.dotsDrawn = 1;
  for (int32_t tick = 0; tick < 8 && unit.microOp.code == 5; ++tick) {
    RunWalk(unit);
    v.push_back(unit.offsetA.y);
    marks.push_back(gWorld.littleMap.dotsDrawn);
  }
  // The third pace reaches 96, past the half cell, and becomes 96 - 128 = -32. Exactly 64 still
  // belongs to the old cell, as the marks show.
  EXPECT_EQ(v, (std::vector<int32_t>{32, 64, -32, 0}));
  EXPECT_EQ(marks, (std::vector<int32_t>{1, 1, 0, 0})) << "the minimap refreshed at the crossing";
  EXPECT_EQ(unit.cellY, 29);
  gGame.PersonTypes[kLarge]->chuze2 = 0;
}

TEST_F(WalkTest, AStepOntoABuildingMovesTheUnitAndLeavesItLifted) {
  cUnit& unit = Create(kWalker, 20, 20);
  cUnit& house = world.map.PlaceUnit(40, 22, 20, world.small, fixtures::TestMap::Part::Building);
  // The packed target is reached in a single call although it is two cells away. The house keeps
  // the cell's occupant entry, so the unit on top has to stay lifted.
  unit.SetMicroOpNow(13, PackCell(22, 20), 0, 0);
  RunWalk(unit);
  EXPECT_EQ(unit.cellX, 22);
  EXPECT_EQ(unit.lifted, 1);
  EXPECT_EQ(Occupant(20, 20), 0);
  EXPECT_EQ(Occupant(22, 20), static_cast<int32_t>(house.slotIndex));
  // A soldier in the target cell refuses the step.
  cUnit& other = Create(kWalker, 24, 20);
  unit.SetMicroOpNow(13, PackCell(24, 20), 0, 0);
  RunWalk(unit);
  EXPECT_EQ(unit.cellX, 22);
  (void)other;
}

TEST_F(WalkTest, ACancelledWalkRunsOneMoreTick) {
  cUnit& unit = Create(kWalker);
  unit.SetMicroOpNow(5, 0, 0, 2000);
  unit.Tick();
  // The idle machine may post over the walk: keep the walk and cancel it through a request.
  unit.requests.Clear();
  unit.SetMicroOpNow(5, 0, 0, 2000);
  RunWalk(unit);
  const int32_t before = unit.offsetA.y;
  // The cancel is a request that the next Tick takes up; the walk still gains one pace of 18 in
  // that tick before its code becomes 255.
  unit.PostMicroOp(-1, 0, 0, 0);
  unit.commands.stopIdle = 1;
  unit.Tick();
  EXPECT_EQ(unit.offsetA.y, before + 18);
  EXPECT_EQ(unit.microOp.code, 255);
}

} // namespace

}  // namespace unitwalk_tests
