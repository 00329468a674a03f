/*
 * Drives single units on a 64 by 64 map and checks how their idle, turn and fly-to operations
 * choose animations, change direction and end. Tests either push commands and step the unit with
 * Tick, which covers the queue, or set a micro-operation and run its handler once, which isolates
 * one step. The fixture builds the person rows first, because the created units take their
 * animation controllers from them. Blocked turns and reserved rotations are tried on a unit with a
 * 2 by 3 footprint.
 */
#include "Kelmarod/herotype.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace unitmoves_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

constexpr int32_t kWalker = 5;
constexpr int32_t kLarge = 7;
// Shares the large picture definition with kLarge; the row differs in its Sea_unit flag.
constexpr int32_t kLargeSea = 8;

// The generator state whose next draw, mod 100, is r.
uint32_t SeedForDraw(int32_t r) {
  // Tries seeds upward from 1 and applies one generator step to each. Seed 1 gives 2745024, whose
  // upper bits are 41, so a request for 41 returns 1. r must lie in 0 to 99, otherwise no seed
  // matches and the loop does not end.
  for (uint32_t seed = 1;; ++seed)
    if (static_cast<int32_t>(((seed * 214013u + 2531011u) >> 16) & 0x7FFF) % 100 == r)
      return seed;
}

struct UnitMovesTest : testing::Test {
  TestMap map{64, 64, OnWorldMap{}};
  sObjectDefinition* small = nullptr;
  sObjectDefinition* large = nullptr;

  void SetUp() override {
    small = &map.Define(950, 3, false, 1, 1);
    large = &map.Define(951, 3, false, 2, 3);
    Row(kWalker, small);
    Row(kLarge, large);
    Row(kLargeSea, large).Sea_unit = 1;
    map.FillTerrain(0);
    map.AddPlayer(1);
    gGame.ConsolePlayer = gGame.Players[1].Get();
  }
  // A person row whose controllers are one-frame sequences over its standing pictures, except
  // the idle variant, the special idle and the turns, which last four frames.
  cPersonType& Row(int32_t id, sObjectDefinition* def) {
    cPersonType& row = map.DefinePersonType(id);
    for (sObjectDefinition*& d : row.AnimGroups[kAnimStand].defs)
      d = def;
    // Copied after the loop above has filled the standing pictures, so walking shows the same
    // definitions.
    row.AnimGroups[kAnimWalk] = row.AnimGroups[kAnimStand];
    BuildPersonSequences(row);
    for (int32_t index : {1, 6, 8, 9}) {
      cAnimSequence& s = *row.PersonSequences[index];
      // Four frames make an unfinished operation visible: after one run its code is still set,
      // whereas a one-frame sequence is already over.
      for (int32_t i = 0; i < 4; ++i)
        s.SetFrame(i, {i, &row.AnimGroups[kAnimStand], 0});
      s.SetCount(4);
    }
    return row;
  }
  cUnit& Create(int32_t type, int32_t x = 20, int32_t y = 20, uint8_t dir = 0) {
    const int32_t slot = gWorld.objekty.CreateUnit(x, y, type, 1, dir, 0, 1, nullptr, 0);
    // Slot 0 means that no unit was created. The expectation records the failure but does not stop
    // the test.
    EXPECT_NE(slot, 0);
    return gWorld.objekty.units[slot];
  }
  static cAnimSequence* ControllerOf(const cUnit& unit, int32_t index) {
    return unit.soldier->PersonRow->PersonSequences[index].Get();
  }
  // Runs the micro-operation once through its table entry.
  static void RunMicroOp(cUnit& unit, uint8_t code) {
    // The handler is picked by unit kind, then by code, and called directly, so neither Tick nor
    // the command queue takes part.
    gUnitMicroOpTable[unit.GetUnitKind()][code](unit, unit.microOp, 0);
  }
};

TEST_F(UnitMovesTest, AnEmptyQueueIdlesWithOneStandAtATime) {
  cUnit& unit = Create(kWalker);
  std::vector<int> posts;
  for (int update = 0; update < 6; ++update) {
    unit.Tick();
    const AAOModifA::Slot& slot = unit.requests.slots[0];
    // Counts a stand in the update that posts it: the request is in state 1 and carries code 2.
    // Six updates therefore give three stands, alternating 1 and 0.
    posts.push_back(slot.requestState == 1 && slot.request.code == 2 ? 1 : 0);
    EXPECT_EQ(unit.commands.running.argA, 0u);
  }
  // The one-frame stand ends in the update after its post; the idle ends with it.
  EXPECT_EQ(posts, (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

TEST_F(UnitMovesTest, AnIdleOfThreeRepetitionsStandsThreeTimes) {
  cUnit& unit = Create(kWalker);
  unit.commands.Push(0, 3, 0, 0);
  int posts = 0;
  for (int update = 0; update < 12; ++update) {
    unit.Tick();
    // The argument 3 identifies the pushed idle. Once it ends, the idle of the empty queue runs
    // with argument 0 and its stands are not counted.
    if (unit.commands.running.argA == 3 && unit.requests.slots[0].requestState != 0)
      ++posts;
  }
  EXPECT_EQ(posts, 3);
}

TEST_F(UnitMovesTest, TheWalkersIdleChoosesItsAnimationByTheDraw) {
  struct Case {
    int32_t draw;
    bool hero, mana;
    int32_t controller;
  } cases[] = {{40, false, false, kControllerIdleVariant}, {11, false, false, kControllerSpecialIdle},
               {11, true, false, kControllerStand},        {11, false, true, kControllerStand},
               {7, false, false, kControllerStand},        {0, false, false, kControllerIdleVariant}};
  // Outlives the loop because units point to it; the pointer is reset before each unit is cleared.
  cHeroType hero;
  for (const Case& c : cases) {
    cUnit& unit = Create(kWalker);
    unit.soldier->HeroRow = c.hero ? &hero : nullptr;
    unit.soldier->BaseProps.properties[10] = c.mana ? 5 : 0;
    // Set after creation and just before the run, so that the handler's draw is the one chosen.
    // Draw 11 gives the special idle, but a hero row or mana turns the same draw into a plain
    // stand.
    unit.randomSeed = SeedForDraw(c.draw);
    unit.SetMicroOpNow(2, 0, 0, 0);
    RunMicroOp(unit, 2);
    EXPECT_EQ(unit.animationController, ControllerOf(unit, c.controller)) << c.draw;
    // The one-frame stand is over at once; the four-frame idles go on.
    EXPECT_EQ(unit.microOp.code, c.controller == kControllerStand ? 255 : 2) << c.draw;
    unit.soldier->HeroRow = nullptr;
    // The unit, its cell and the slot cursor are reset by hand, since the next case creates its
    // unit on the same cell.
    unit.Clear();
    unit.inUse = 0;
    map.Cell(20, 20).contents.occupant = 0;
    gWorld.freeSlotCursor = 0;
  }
}

TEST_F(UnitMovesTest, AWingFlappingWalkerIdlesWithItsWalkAndDrawsNothing) {
  gGame.PersonTypes[kWalker]->mava_kridl = 1;
  cUnit& unit = Create(kWalker);
  const uint32_t seed = unit.randomSeed;
  unit.SetMicroOpNow(2, 0, 0, 0);
  RunMicroOp(unit, 2);
  EXPECT_EQ(unit.animationController, ControllerOf(unit, kControllerWalk));
  // An unchanged seed shows that the animation was chosen without a draw.
  EXPECT_EQ(unit.randomSeed, seed);
}

TEST_F(UnitMovesTest, FaceTurnsTheShorterWayOneCommandPerStep) {
  struct Case {
    uint32_t target;
    std::vector<uint8_t> directions;
  } cases[] = {{4, {1, 2, 3, 4}}, {7, {7}}, {3, {1, 2, 3}}, {0, {}}};
  // Units start at direction 0. Target 7 is one step down across the wrap, target 3 is three steps
  // up, and target 4, equally far both ways, goes up through 1, 2 and 3.
  for (const Case& c : cases) {
    cUnit& unit = Create(kWalker);
    unit.commands.Push(12, c.target, 0, 0);
    std::vector<uint8_t> seen;
    for (int update = 0; update < 10; ++update) {
      const uint8_t before = unit.direction;
      unit.Tick();
      // Records changes only, so a turn that skipped a direction would leave a gap in the list.
      if (unit.direction != before)
        seen.push_back(unit.direction);
    }
    EXPECT_EQ(seen, c.directions) << c.target;
    unit.Clear();
    unit.inUse = 0;
    map.Cell(20, 20).contents.occupant = 0;
    gWorld.freeSlotCursor = 0;
  }
}

TEST_F(UnitMovesTest, FaceTakesALargeArgumentAsACell) {
  cUnit& unit = Create(kWalker, 20, 20);
  // Packs two 16-bit halves, 20 high and 21 low. Against the unit's own cell only the low half
  // differs, by one, and the expected facing is 1.
  unit.commands.Push(12, (20u << 16) | 21u, 0, 0); // the cell east
  unit.Tick();
  EXPECT_EQ(unit.commands.count, 0);
  unit.Tick();
  EXPECT_EQ(unit.direction, 1);
  // Its own cell: nothing to turn.
  unit.commands.Push(12, (20u << 16) | 20u, 0, 0);
  unit.Tick();
  unit.Tick();
  EXPECT_EQ(unit.direction, 1);
}

struct LargeTurnTest : UnitMovesTest {
  // The unit's reserved rotations are given up, and every cell that its standing footprint does
  // not cover gets an impassable thing.
  void Surround(const cUnit& unit) {
    // Must come before the loop: cells still reserved for other rotations would carry the unit's
    // slot and be skipped. The absolute value below accepts the slot with either sign.
    map->ClearFootprint(static_cast<int32_t>(unit.slotIndex));
    map.Define(952, 0, false);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)) !=
            static_cast<int32_t>(unit.slotIndex))
          map.Cell(x, y).contents.thing = 952;
  }
};

TEST_F(LargeTurnTest, ABlockedTurnKeepsTheFacingAndEndsQuietlyOrGivesUp) {
  cUnit& unit = Create(kLarge);
  ASSERT_EQ(unit.GetUnitKind(), 1);
  Surround(unit);
  // Static because the command table takes a lambda without captures, and reset below since it
  // outlives a run.
  static int later;
  later = 0;
  gUnitCommandTable[1][20] = [](cUnit&, UnitControlInfo& queue, UnitMicroOp&, int32_t phase) {
    if (phase == 0)
      ++later;
    queue.active = 0;
    return true;
  };
  // Facing 7 is one left turn away, and its footprint reaches past the standing one.
  ASSERT_FALSE(map->CanPlaceObjectAt(unit.cellX, unit.cellY, static_cast<int32_t>(unit.slotIndex), 7, 0, 0));
  unit.commands.Push(12, 7, 0x40000, 0);
  unit.commands.Push(20, 0, 0, 0);
  for (int update = 0; update < 4; ++update)
    unit.Tick();
  EXPECT_EQ(unit.direction, 0);
  // Holds for any value of blockedFrame except -1.
  EXPECT_NE(unit.blockedFrame + 1, 0u);
  EXPECT_EQ(later, 1) << "the commands behind the turn still ran";

  // The same turn without 0x40000 in the second argument. The counter keeps its 1 from the first
  // half, so a second run of command 20 would show as 2.
  unit.commands.Push(12, 7, 0, 0);
  unit.commands.Push(20, 0, 0, 0);
  for (int update = 0; update < 4; ++update)
    unit.Tick();
  EXPECT_EQ(unit.direction, 0);
  EXPECT_EQ(later, 1) << "giving up dropped the rest of the queue";
  // The table is global, so the entry is removed for later tests.
  gUnitCommandTable[1][20] = nullptr;
}

TEST_F(LargeTurnTest, AfterATurnAllEightRotationsStayReserved) {
  cUnit& unit = Create(kLarge);
  unit.commands.Push(12, 1, 0x40000, 0);
  for (int update = 0; update < 10 && unit.direction == 0; ++update)
    unit.Tick();
  ASSERT_EQ(unit.direction, 1);
  int32_t missing = 0;
  // Visits the 2 by 3 footprint in all eight directions around the unit's cell and counts cells
  // not held by its slot.
  for (uint8_t d = 0; d < 8; ++d)
    map->VisitFootprint(unit.cellX, unit.cellY, large->Size_LT, large->Size_RT, d, [&](int32_t x, int32_t y) {
      missing += std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)) !=
                 static_cast<int32_t>(unit.slotIndex);
    });
  EXPECT_EQ(missing, 0);
}

TEST_F(UnitMovesTest, ALargeSeaUnitsIdleEndsEveryUpdate) {
  map.FillTerrain(13);
  cUnit& unit = Create(kLargeSea);
  unit.SetMicroOpNow(2, 0, 0, 0);
  RunMicroOp(unit, 2);
  EXPECT_EQ(unit.animationController, ControllerOf(unit, kControllerSpecialIdle));
  // Finished after a single run, although the special idle has four frames.
  EXPECT_EQ(unit.microOp.code, 255);
  // A large land unit plays its stand at a fifth of the speed.
  map.FillTerrain(0);
  cUnit& land = Create(kLarge, 30, 20);
  cAnimSequence& stand = *ControllerOf(land, kControllerStand);
  for (int32_t i = 0; i < 4; ++i)
    stand.SetFrame(i, {i, &land.soldier->PersonRow->AnimGroups[kAnimStand], 0});
  stand.SetCount(4);
  land.SetMicroOpNow(2, 0, 0, 0);
  RunMicroOp(land, 2);
  EXPECT_EQ(land.microOp.code, 2);
  EXPECT_FLOAT_EQ(land.animationTime, 0.2f);
}

TEST_F(UnitMovesTest, WalkersTurnAtOnceAndFlyToEndsForThem) {
  cUnit& unit = Create(kWalker);
  // Code 3 steps down, from 0 across the wrap to 7, and code 4 steps back up to 0. Each ends
  // within one run despite the four-frame turn sequences.
  unit.SetMicroOpNow(3, 0, 0, 0);
  RunMicroOp(unit, 3);
  EXPECT_EQ(unit.direction, 7);
  EXPECT_EQ(unit.microOp.code, 255);
  unit.SetMicroOpNow(4, 0, 0, 0);
  RunMicroOp(unit, 4);
  EXPECT_EQ(unit.direction, 0);
  unit.SetMicroOpNow(1, 5, 0, 0);
  RunMicroOp(unit, 1);
  EXPECT_EQ(unit.microOp.code, 255);
}

} // namespace

}  // namespace unitmoves_tests
