/*
 * Exercises the units that fly: planning, the straight flight, the speed ramp, height changes,
 * idling, turning, stepping and a complete move order. Most tests set a micro-operation and call
 * its handler tick by tick through the tables, in the row of the flyer kind. The order matters
 * there: operation 1 lays the track and ends at once, and operation 5 then advances along it until
 * the cell changes. Rising and sinking are not part of those handlers but of WorldTick, so the
 * height tests run world updates with the idle command held off.
 */
#include "SGO/unitflyer.h"

#include "SGO/mapa.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "ai/astar.h"
#include "directx/display.h"
#include "fixtures/walkworld.h"

#include <gtest/gtest.h>

#include <vector>

namespace unitflyer_tests {

namespace {

using fixtures::Stepped;
using fixtures::WalkWorld;

constexpr int32_t kFlyer = 11;
// The row of the flyers in both handler tables; the fixture's Create checks that its units really
// are of this kind.
constexpr int32_t kFlyerKind = 2;

struct FlyerTest : testing::Test {
  WalkWorld world;

  // Read when the fixture is built, before SetUp changes the entry, so that TearDown can put back
  // the value other tests expect in the global game state.
  bool sharedVision = gGame.SharedVision[1][1];

  void SetUp() override {
    // This flag is what turns the type into a flyer; the row otherwise uses the same small
    // definition.
    world.Row(kFlyer, world.small).Air_unit = 1;
    // The console player sees what its own units see.
    gGame.SharedVision[1][1] = true;
  }
  void TearDown() override { gGame.SharedVision[1][1] = sharedVision; }

  // A flyer at rest.
  cUnit& Create(int32_t x = 20, int32_t y = 40, uint8_t dir = 0, int32_t speed = 25) {
    cUnit* unit = world.Create(kFlyer, x, y, dir, speed);
    EXPECT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetUnitKind(), kFlyerKind);
    return *unit;
  }
  static void Run(cUnit& unit, int32_t phase = 0) {
    // One call stands for one tick of the micro-operation. Requests, commands and the lift of the
    // world update stay out of it.
    gUnitMicroOpTable[kFlyerKind][unit.microOp.code](unit, unit.microOp, phase);
  }
  static bool RunCommand(cUnit& unit, int32_t phase = 0) {
    UnitControlInfo& queue = unit.commands;
    return gUnitCommandTable[kFlyerKind][queue.running.code](unit, queue, queue.running, phase);
  }
  static void StartCommand(cUnit& unit, uint8_t code, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    unit.commands.running.Set(code, a, b, c);
    unit.commands.active = 1;
  }
  static uint16_t Sight(int32_t x, int32_t y) { return gWorld.mapa.SightGrid[cMapa::GridIndex(x, y)]; }
};

TEST_F(FlyerTest, PlanningFliesOnlyToAGoalRowAbove20) {
  struct Case {
    int32_t goalY;
    bool flies;
  } cases[] = {{20, false}, {21, true}, {5, false}};
  // Rows 20 and 5 are refused and row 21 is accepted, so the limit itself does not count as a goal
  // that can be flown to.
  for (const Case& c : cases) {
    cUnit& unit = Create();
    StartCommand(unit, 1, PackCell(30, c.goalY));
    const bool result = RunCommand(unit);
    // The command is over in both cases; the return value and the posted request tell whether a
    // flight follows.
    EXPECT_EQ(unit.commands.active, 0) << c.goalY;
    EXPECT_EQ(result, c.flies) << c.goalY;
    const AAOModifA::Slot& slot = unit.requests.slots[0];
    EXPECT_EQ(slot.requestState != 0 && slot.request.code == 1, c.flies) << c.goalY;
    // The unit is released by hand so that its slot and cell are free for the next case.
    unit.Clear();
    unit.inUse = 0;
    gWorld.freeSlotCursor = 0;
  }
}

TEST_F(FlyerTest, FlyToDropsTheFoundPathAndSetsAStraightTrack) {
  cUnit& unit = Create(20, 40);
  // A leftover path of two directions; the 255 that closes it is not counted in the length.
  unit.foundPath = {1, 2, 255};
  unit.foundPathLength = 2;
  const MapCoord goal = Stepped({20, 40}, 0, 10);
  unit.SetMicroOpNow(1, PackCell(goal.x, goal.y), 0, 0);
  Run(unit);
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_TRUE(unit.foundPath.empty());
  EXPECT_EQ(unit.foundPathLength, 0);
  // No search took place, yet the state has to read as found, as it would after a successful one.
  EXPECT_EQ(unit.searchState, static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(unit.flight.stepper.active, 1);
  EXPECT_EQ(unit.flight.targetX, static_cast<float>(goal.x));
  EXPECT_EQ(unit.flight.targetY, static_cast<float>(goal.y));
  EXPECT_EQ(unit.flight.direction, 0) << "the heading of a flight to the north-east";
  EXPECT_EQ(unit.prevDirection, 0);
}

// One cell to the north-east is 128 line steps: at speed 25 and full ramp the flight crosses into
// the next cell in the third tick, braking from the second tick on, when fewer than 128 steps
// are left.
TEST_F(FlyerTest, TheWalkEndsInTheTickItsFlightChangesCellAfterTheSightMoved) {
  cUnit& unit = Create(20, 40);
  const MapCoord next = Stepped({20, 40}, 0, 1);
  unit.SetMicroOpNow(1, PackCell(next.x, next.y), 0, 0);
  Run(unit);
  // A new flight starts at ramp 0, so full speed is set by hand to leave the braking as the only
  // thing that changes the ramp.
  unit.flightRamp = 1.0f;
  unit.SetMicroOpNow(5, 0, 0, 2000);
  std::vector<float> ramps;
  int32_t ticks = 0;
  while (unit.microOp.code == 5 && ticks < 10) {
    // Checked before each tick, so the sight may not move ahead of the cell: both have to change
    // within the last tick.
    EXPECT_EQ(Sight(next.x, next.y), 0) << "no sight there before the cell changed";
    EXPECT_EQ(unit.cellY, 40);
    Run(unit);
    ramps.push_back(unit.flightRamp);
    ++ticks;
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(unit.cellX, next.x);
  EXPECT_EQ(unit.cellY, next.y);
  // The flight keeps a fractional position, which is cut to whole cells for the comparison.
  EXPECT_EQ(static_cast<int32_t>(unit.flight.y), next.y);
  EXPECT_GT(Sight(next.x, next.y), 0) << "the sight circle followed the flight";
  EXPECT_EQ(unit.lastArrivalTime, GameTimeMs());
  ASSERT_EQ(ramps.size(), 3u);
  EXPECT_EQ(ramps[0], 1.0f);
  // Before the second tick 25 steps were flown: 103 to the end and the step that finds it.
  EXPECT_FLOAT_EQ(ramps[1], 104.0f / 128.0f + 0.1f);
  // The second tick still flew at the ramp of 1.0 left by the first, so another 25 steps are gone:
  // 104 - 25 = 79, and 79 / 128 + 0.1 is about 0.717. A ramp set in one tick takes effect in the
  // next.
  EXPECT_FLOAT_EQ(ramps[2], 79.0f / 128.0f + 0.1f);
}

TEST_F(FlyerTest, TheRampRisesByTwoHundredthsOnALongTrack) {
  cUnit& unit = Create(20, 40);
  // Twelve cells leave far more than 128 steps, so the braking near the end of a track cannot
  // disturb the values below.
  const MapCoord far = Stepped({20, 40}, 0, 12);
  unit.SetMicroOpNow(1, PackCell(far.x, far.y), 0, 0);
  Run(unit);
  unit.SetMicroOpNow(5, 0, 0, 2000);
  Run(unit);
  // The tick flies with the ramp it finds and raises it afterwards: 25 * 0 = 0 steps, then 0 +
  // 0.02.
  EXPECT_FLOAT_EQ(unit.flightRamp, 0.02f) << "a flyer starts from a standstill";
  EXPECT_EQ(unit.flight.stepper.currentY, 64.0f) << "nothing flown at ramp 0";
  unit.flightRamp = 0.5f;
  Run(unit);
  EXPECT_FLOAT_EQ(unit.flightRamp, 0.52f);
  // Half of 25 is 12.5, and only whole steps are flown, so the half step is dropped.
  EXPECT_EQ(unit.flight.stepper.currentY, 64.0f + 12.0f) << "half of speed 25";
  unit.flightRamp = 0.99f;
  Run(unit);
  // 0.99 + 0.02 would be 1.01 and is cut to 1.
  EXPECT_EQ(unit.flightRamp, 1.0f) << "never above full speed";
}

TEST_F(FlyerTest, ASecondCellChangeAimsAtTheAltitudeOfTheRowLeftAndTheWorldLiftsTowardIt) {
  cUnit& unit = Create(20, 40);
  const MapCoord far = Stepped({20, 40}, 0, 6);
  unit.SetMicroOpNow(1, PackCell(far.x, far.y), 0, 0);
  Run(unit);
  unit.flightRamp = 1.0f;
  const float start = unit.flight.height;
  EXPECT_EQ(start, cMapa::FlightAltitudeAt(20, 40));
  // Operation 5 ends at each change of cell, so it has to be set again for the second one.
  for (int32_t walk = 0; walk < 2; ++walk) {
    unit.SetMicroOpNow(5, 0, 0, 2000);
    for (int32_t tick = 0; tick < 20 && unit.microOp.code == 5; ++tick)
      Run(unit);
  }
  // The first change leaves row 40 at the flight's own height; the second leaves row 39, lower.
  EXPECT_EQ(unit.cellY, 38);
  EXPECT_EQ(unit.flight.stopHeight, cMapa::FlightAltitudeAt(20, 39));
  EXPECT_EQ(unit.flight.climb, -1.0f);
  EXPECT_LT(unit.flight.stopHeight, start);

  unit.microOp.Clear();
  unit.microOp.code = 255;
  unit.flight.controller = nullptr;
  // With no micro-operation running and the idle command skipped for one update, the lift is all
  // that can change the height in WorldTick.
  unit.commands.stopIdle = 1;
  const float height = unit.flight.height;
  WorldTick();
  EXPECT_EQ(unit.flight.height, height - 1.0f);
}

// Rising, the update that reaches or passes the target snaps to it, clears the drop flags and
// takes the soldier off its ground cells; sinking snaps alike and keeps the flags. The patrol
// and escort flags beside the drop flags are the orders' and stay.
TEST_F(FlyerTest, TheWorldLiftsARisingSoldierToItsTargetAndLowersASinkingOne) {
  cUnit& unit = Create(20, 40);
  cUnit& sinking = Create(26, 40);
  // The walker gets a climb value too and serves as the control: its height has to stay at 0.
  cUnit* walker = world.Create(WalkWorld::kWalker, 30, 40);
  ASSERT_NE(walker, nullptr);
  unit.flight.height = 20.0f;
  unit.flight.stopHeight = 45.0f;
  unit.flight.climb = 10.0f;
  unit.flight.offsetX = 10.0f;
  unit.behaviour.SetDropFlags(1);
  unit.behaviour.bytes[AICommand::kPatrolByte] = unit.behaviour.bytes[AICommand::kEscortByte] = 1;
  // Flyers mark no cells of their own accord, so the marks are made by hand to give the rise
  // something to remove.
  gWorld.mapa.MarkOccupiedFootprint(unit.cellX, unit.cellY, static_cast<int32_t>(unit.slotIndex), kDirNone);
  ASSERT_NE(unit.footprintCount, 0u);
  sinking.flight.height = 60.0f;
  sinking.flight.stopHeight = 45.0f;
  sinking.flight.climb = -8.0f;
  sinking.flight.offsetX = 10.0f;
  sinking.behaviour.SetDropFlags(1);
  walker->flight.climb = 10.0f;
  std::vector<float> heights, lows;
  for (int32_t update = 0; update < 4; ++update) {
    // An update uses up the flag, so it is set again before each one to keep the idle command from
    // running.
    unit.commands.stopIdle = sinking.commands.stopIdle = walker->commands.stopIdle = 1;
    WorldTick();
    heights.push_back(unit.flight.height);
    lows.push_back(sinking.flight.height);
    // After the second update the height is 40, still below the target of 45, so the marks must
    // not be gone yet.
    if (update == 1) {
      EXPECT_NE(unit.footprintCount, 0u) << "on its cells until it is up";
    }
  }
  // The steps are 20 + 10 = 30 and 30 + 10 = 40; the next would be 50, past the target, so it
  // snaps to 45 and the climb becomes 0.
  EXPECT_EQ(heights, (std::vector<float>{30.0f, 40.0f, 45.0f, 45.0f}));
  EXPECT_EQ(unit.flight.climb, 0.0f);
  EXPECT_EQ(unit.behaviour.bytes[AICommand::kDropByte], 0);
  EXPECT_EQ(unit.behaviour.bytes[AICommand::kDropByte + 1], 0);
  EXPECT_EQ(unit.behaviour.bytes[AICommand::kPatrolByte], 1);
  EXPECT_EQ(unit.behaviour.bytes[AICommand::kEscortByte], 1);
  EXPECT_EQ(unit.footprintCount, 0u);
  EXPECT_EQ(unit.liveCellCount, 0u);
  EXPECT_NE(gWorld.mapa.Cell(20, 40).contents.occupant, static_cast<int16_t>(unit.slotIndex));
  // The sideways offset shrinks by a tenth in each update that moves the height. There were three
  // of those, giving 7.29; the fourth update leaves it alone.
  EXPECT_FLOAT_EQ(unit.flight.offsetX, 10.0f * 0.9f * 0.9f * 0.9f);

  // Sinking goes 60 - 8 = 52, then 44, which is below the target and snaps to 45. With two moving
  // updates the offset ends at 8.1.
  EXPECT_EQ(lows, (std::vector<float>{52.0f, 45.0f, 45.0f, 45.0f}));
  EXPECT_EQ(sinking.flight.climb, 0.0f);
  EXPECT_EQ(sinking.behaviour.bytes[AICommand::kDropByte], 1) << "only rising clears the drop flags";
  EXPECT_FLOAT_EQ(sinking.flight.offsetX, 10.0f * 0.9f * 0.9f);
  EXPECT_EQ(walker->flight.height, 0.0f) << "a walker is not lifted";

  // At its target a soldier keeps its vertical direction and flags: nothing moves.
  unit.flight.climb = 10.0f;
  unit.behaviour.SetDropFlags(1);
  unit.commands.stopIdle = sinking.commands.stopIdle = walker->commands.stopIdle = 1;
  WorldTick();
  EXPECT_EQ(unit.flight.height, 45.0f);
  EXPECT_EQ(unit.flight.climb, 10.0f);
  EXPECT_EQ(unit.behaviour.bytes[AICommand::kDropByte], 1);
}

TEST_F(FlyerTest, TheFlyersIdleNeverEndsAndItsCommandCountsItsCalls) {
  cUnit& unit = Create();
  unit.SetMicroOpNow(2, 0, 0, 0);
  // Fifty ticks stand for "without end" here: the operation has to be still in place after them.
  for (int32_t tick = 0; tick < 50; ++tick)
    Run(unit);
  EXPECT_EQ(unit.microOp.code, 2);
  // The flyer idles on its walk sequence, not on a standing one.
  EXPECT_EQ(unit.animationController, unit.soldier->PersonRow->PersonSequences[kControllerWalk].Get());

  struct Case {
    uint32_t repetitions;
    int32_t calls;
  } cases[] = {{3, 3}, {0, 1}, {1, 1}};
  // The number of calls is the number of repetitions, but at least one, so 0 and 1 behave alike.
  // Each call returns true, the last one included.
  for (const Case& c : cases) {
    StartCommand(unit, 0, c.repetitions);
    int32_t calls = 0;
    while (unit.commands.active != 0 && calls < 10) {
      EXPECT_TRUE(RunCommand(unit));
      ++calls;
    }
    EXPECT_EQ(calls, c.calls) << c.repetitions;
  }
}

TEST_F(FlyerTest, AFlyerTurnsThroughItsAnimationAndACancelledTurnStillFacesTheNewWay) {
  struct Case {
    uint8_t code;
    uint8_t after;
  } cases[] = {{3, 1}, {4, 3}};
  // Code 3 turns one direction down, from 2 to 1, and code 4 one up, from 2 to 3.
  for (const Case& c : cases) {
    cUnit& unit = Create(20, 40, 2);
    unit.SetMicroOpNow(c.code, 0, 0, 0);
    int32_t ticks = 0;
    while (unit.microOp.code == c.code && ticks < 10) {
      // The direction has to stay at the old value while the animation plays; it changes when the
      // turn ends.
      EXPECT_EQ(unit.direction, 2);
      Run(unit);
      ++ticks;
    }
    EXPECT_GT(ticks, 1) << "the turn plays its animation";
    EXPECT_EQ(unit.direction, c.after);

    unit.SetMicroOpNow(c.code, 0, 0, 0);
    unit.Tick();
    // Whatever the tick posted is dropped and the turn is set anew, so that the cancel below is
    // the only request waiting.
    unit.requests.Clear();
    unit.SetMicroOpNow(c.code, 0, 0, 0);
    Run(unit);
    ASSERT_EQ(unit.microOp.code, c.code) << "half-way";
    unit.PostMicroOp(-1, 0, 0, 0);
    unit.commands.stopIdle = 1;
    unit.Tick();
    EXPECT_EQ(unit.microOp.code, 255);
    // The second turn began from the direction the first one left, so code 3 goes from 1 to 0 and
    // code 4 from 3 to 4, although the animation was cut short.
    EXPECT_EQ(unit.direction, c.code == 3 ? c.after - 1 : c.after + 1) << "cancelled";
    unit.Clear();
    unit.inUse = 0;
    gWorld.freeSlotCursor = 0;
  }
}

TEST_F(FlyerTest, AStepPutsTheFlyerAndItsFlightIntoTheCellWithoutMarks) {
  cUnit& unit = Create(20, 40);
  unit.SetMicroOpNow(13, PackCell(25, 44), 0, 0);
  Run(unit);
  EXPECT_EQ(unit.cellX, 25);
  EXPECT_EQ(unit.cellY, 44);
  // The position is held twice, as a cell and as the flight's own floating-point place, and a step
  // has to move both together.
  EXPECT_EQ(unit.flight.x, 25.0f);
  EXPECT_EQ(unit.flight.y, 44.0f);
  EXPECT_EQ(gWorld.mapa.Cell(25, 44).contents.occupant, 0);
  EXPECT_EQ(unit.microOp.code, 255);
}

TEST_F(FlyerTest, AMoveOrderFliesTheFlyerToItsGoalAndFacesItsHeading) {
  // The flyer starts facing 4 while its course runs toward 0, so the final direction shows that it
  // turned on the way.
  cUnit& unit = Create(20, 50, 4);
  const MapCoord goal = Stepped({20, 50}, 0, 20);
  ASSERT_TRUE(
      OrderMoveTo(&unit, static_cast<uint16_t>(goal.x), static_cast<uint16_t>(goal.y), 0, 0, false, false));
  int32_t update = 0;
  // The loop ends on arrival; the limit of 400 updates lets a flyer that never arrives fail the
  // checks below.
  for (; update < 400 && !(unit.cellX == goal.x && unit.cellY == goal.y); ++update) {
    ++gDisplay.FrameCounter;
    WorldTick();
  }
  EXPECT_EQ(unit.cellX, goal.x);
  EXPECT_EQ(unit.cellY, goal.y);
  EXPECT_EQ(unit.direction, static_cast<uint8_t>(unit.flight.direction)) << "it faced its heading";
  EXPECT_EQ(gWorld.mapa.Cell(20, 50).contents.occupant, 0) << "a flyer marks no cells";
}

} // namespace

}  // namespace unitflyer_tests
