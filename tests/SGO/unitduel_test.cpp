/*
 * Plays duels between soldiers at three depths: single queue commands, the set-up that fills both
 * queues, and whole fights driven by WorldTick. The command tests write a record straight into the
 * running slot and call its handler through gUnitCommandTable, so that one call can be judged
 * alone. The set-up tests call SetUpDuel and compare the waiting records of both units with
 * expected lists. Both sides of a duel share one syncCounter, kept in the attacker and found
 * through the slot number in their code 15 records. The last two tests push a command and then let
 * world updates do the rest, reading the outcome from unit state and captured sync points.
 */
#include "SGO/unitduel.h"

#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "directx/display.h"
#include "fixtures/fightworld.h"
#include "fixtures/synccapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using fixtures::FightWorld;

constexpr int32_t kFighter = FightWorld::kFighter;
constexpr int32_t kBig = 13;

struct Record {
  uint8_t code;
  uint32_t a, b, c;
  // The defaulted comparison goes field by field, which lets a whole queue be compared with an
  // expected vector in one EXPECT_EQ.
  bool operator==(const Record&) const = default;
};

// gtest prints failed comparisons through this operator. The code is cast to int because a uint8_t
// would print as a character, and c is shown signed, so that 0xFFFFFFFF reads as -1.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << int(r.code) << ", " << r.a << ", " << r.b << ", " << static_cast<int32_t>(r.c) << "}";
}

// The waiting commands of a unit, oldest first.
std::vector<Record> Waiting(cUnit& unit) {
  std::vector<Record> out;
  // The running record is not part of the result: a unit with a command in progress and nothing
  // behind it gives an empty vector.
  for (int32_t i = 0; i < unit.commands.count; ++i) {
    const UnitMicroOp& r = unit.commands.Waiting(i);
    out.push_back({r.code, r.argA, r.argB, r.argC});
  }
  return out;
}

struct DuelTest : testing::Test {
  FightWorld world;

  void SetUp() override {
    world.Row(kBig, &world.map.Define(962, 3, false, 2, 2));
    world.map.AddPlayer(2).Control.flag = 0;
  }

  cUnit& Fighter(int32_t x, int32_t y, int32_t owner = 1, int32_t type = kFighter) {
    cUnit* unit = world.Soldier(type, x, y, 0, owner);
    EXPECT_NE(unit, nullptr);
    return *unit;
  }
  static bool RunCommand(cUnit& unit, int32_t phase = 0) {
    UnitControlInfo& queue = unit.commands;
    // The handler is taken from the row of the unit's kind and called exactly once, past the
    // queue's own loop, so a test sees the return value and the active flag of that single call.
    return gUnitCommandTable[unit.GetUnitKind()][queue.running.code](unit, queue, queue.running, phase);
  }
  static void StartCommand(cUnit& unit, uint8_t code, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    unit.commands.running.Set(code, a, b, c);
    // The handler is called without the queue's loop here, so the active flag has to be raised by
    // hand; CallsUntilEnd would otherwise make no call at all.
    unit.commands.active = 1;
  }
  // The calls for which the running command stays active.
  static int32_t CallsUntilEnd(cUnit& unit) {
    int32_t calls = 0;
    // The limit of 20 ends the loop for a command that never clears its active flag; the test then
    // fails on the count instead of hanging.
    while (unit.commands.active != 0 && calls < 20) {
      RunCommand(unit);
      ++calls;
    }
    return calls;
  }
};

TEST_F(DuelTest, TheWaitLastsItsCountOfStepsAndAtLeastOne) {
  cUnit& unit = Fighter(20, 30);
  struct Case {
    int32_t steps;
    int32_t calls;
  } cases[] = {{3, 3}, {-2, 1}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    // The count travels unsigned, so -2 goes in as 0xFFFFFFFE. It must be read back as signed:
    // taken as unsigned, the wait would run into the limit of 20 calls instead of ending after
    // one.
    StartCommand(unit, 7, static_cast<uint32_t>(c.steps));
    EXPECT_EQ(CallsUntilEnd(unit), c.calls) << c.steps;
  }
}

TEST_F(DuelTest, AMeetingWaitsForItsPartnerAndADiscardedOneCountsAsArrived) {
  cUnit& attacker = Fighter(20, 30);
  cUnit& defender = Fighter(20, 29);
  // -1 is the value SetUpDuel gives a meeting that nobody has reached yet, so each meeting here
  // starts from it.
  attacker.syncCounter = -1;
  const uint32_t slot = attacker.slotIndex;
  StartCommand(attacker, 15, slot);
  // Both records name the attacker's slot, not each other's, because the two sides must count on
  // the same counter.
  StartCommand(defender, 15, slot);
  EXPECT_TRUE(RunCommand(attacker)) << "the first to arrive waits";
  EXPECT_EQ(attacker.commands.active, 1);
  // A repeated call by the side that already waits must not count as the second arrival, or the
  // attacker would go on alone.
  EXPECT_TRUE(RunCommand(attacker));
  EXPECT_FALSE(RunCommand(defender)) << "the second goes on at once";
  EXPECT_EQ(defender.commands.active, 0);
  EXPECT_FALSE(RunCommand(attacker)) << "and the first at its next update";
  EXPECT_EQ(attacker.commands.active, 0);
  EXPECT_EQ(attacker.syncCounter, 1);

  // The partner's meeting is thrown away with its queue: the waiting side still goes on.
  attacker.syncCounter = -1;
  StartCommand(attacker, 15, slot);
  EXPECT_TRUE(RunCommand(attacker));
  defender.commands.Push(15, slot, 0, 0);
  // The defender's record never gets to run. Discarding it still has to count as an arrival, since
  // the attacker would otherwise wait for a partner that no longer comes.
  defender.commands.AbortAll();
  EXPECT_FALSE(RunCommand(attacker));
  EXPECT_EQ(attacker.commands.active, 0);

  // A meeting counter outside the unit table counts as arrived.
  StartCommand(defender, 15, 5000);
  EXPECT_FALSE(RunCommand(defender));
}

TEST_F(DuelTest, TheSetUpQueuesFacingMeetingParryAndTheTimedBlow) {
  struct Case {
    const char* name;
    int32_t attack, defence, lives, strike, parry;
    std::vector<Record> attacker, defender;
  };
  // Slots and cells are filled in below: U at (20, 30) is slot u, D at (20, 29) slot d.
  cUnit& u = Fighter(20, 30);
  cUnit& d = Fighter(20, 29, 2);
  const uint32_t us = u.slotIndex, ds = d.slotIndex;
  const uint32_t uCell = PackCell(20, 30), dCell = PackCell(20, 29);
  // The blow's last argument is attack less defence, not below zero: 10 - 4 = 6, while 5 - 7 gives
  // 0. The attacker's wait is the parry phase less the strike phase: 9 - 6 = 3, and 6 - 9 = -3,
  // which code 7 treats as one step. With equal phases the attacker has no wait and the defender
  // gets one of 0. A blow of 6 against 6 lives kills, so the defender waits out the strike phase,
  // 6, and has no parry.
  const Case cases[] = {
      {"parry, other phases",
       10,
       4,
       50,
       6,
       9,
       {{12, dCell, 0, 0}, {15, us, 0, 0}, {7, 3, 0, 0}, {8, ds, 1, 6}},
       {{12, uCell, 0, 0}, {15, us, 0, 0}, {9, 0, 0, 0}}},
      {"parry, the later blow",
       10,
       4,
       50,
       9,
       6,
       {{12, dCell, 0, 0}, {15, us, 0, 0}, {7, static_cast<uint32_t>(-3), 0, 0}, {8, ds, 1, 6}},
       {{12, uCell, 0, 0}, {15, us, 0, 0}, {9, 0, 0, 0}}},
      {"parry, equal phases",
       10,
       4,
       50,
       5,
       5,
       {{12, dCell, 0, 0}, {15, us, 0, 0}, {8, ds, 1, 6}},
       {{12, uCell, 0, 0}, {15, us, 0, 0}, {7, 0, 0, 0}, {9, 0, 0, 0}}},
      {"the blow kills",
       10,
       4,
       6,
       6,
       9,
       {{12, dCell, 0, 0}, {15, us, 0, 0}, {8, ds, 1, 6}},
       {{12, uCell, 0, 0}, {15, us, 0, 0}, {7, 6, 0, 0}}},
      {"a defence above the attack",
       5,
       7,
       50,
       6,
       6,
       {{12, dCell, 0, 0}, {15, us, 0, 0}, {8, ds, 1, 0}},
       {{12, uCell, 0, 0}, {15, us, 0, 0}, {7, 0, 0, 0}, {9, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    // The two units serve all the cases, so records left from the case before must go first.
    u.commands.Reset();
    d.commands.Reset();
    u.soldier->CurrentProps.properties[0] = c.attack;
    d.soldier->CurrentProps.properties[1] = c.defence;
    d.soldier->CurrentProps.properties[2] = c.lives;
    u.soldier->PersonRow->Faze_Utoku = c.strike;
    d.soldier->PersonRow->Faze_obran = c.parry;
    // Any value other than -1 would do: it makes the check below prove that the set-up opened a
    // new meeting.
    u.syncCounter = 7;
    cUnit::SetUpDuel(u, d);
    EXPECT_EQ(Waiting(u), c.attacker) << c.name;
    EXPECT_EQ(Waiting(d), c.defender) << c.name;
    EXPECT_EQ(u.syncCounter, -1) << c.name;
  }
}

TEST_F(DuelTest, ALargeDefenderGetsOnlyTheAttackersFaceAndARolledBlow) {
  cUnit& u = Fighter(20, 30);
  cUnit& big = Fighter(24, 30, 2, kBig);
  u.syncCounter = 7;
  // The blow's last argument is expected as 0xFFFFFFFF, that is -1, in place of a damage worked
  // out beforehand. The defender gets no records, so there is no partner to meet and the counter
  // has to keep its 7.
  cUnit::SetUpDuel(u, big);
  EXPECT_EQ(Waiting(u),
            (std::vector<Record>{{12, PackCell(24, 30), 0, 0}, {8, big.slotIndex, 1, 0xFFFFFFFFu}}));
  EXPECT_TRUE(Waiting(big).empty());
  EXPECT_EQ(u.syncCounter, 7) << "no meeting";
}

TEST_F(DuelTest, StartingADuelNeedsTheNamedUnitOnANeighbourCell) {
  cUnit& u = Fighter(20, 30);
  cUnit& near = Fighter(20, 29, 2);
  cUnit& far = Fighter(26, 30, 2);
  // The unit named here stands six cells away. The command has to end without queuing anything,
  // not wait for the distance to close.
  StartCommand(u, 14, far.slotIndex);
  EXPECT_FALSE(RunCommand(u));
  EXPECT_EQ(u.commands.active, 0);
  EXPECT_TRUE(Waiting(u).empty());
  StartCommand(u, 14, u.slotIndex);
  RunCommand(u);
  EXPECT_TRUE(Waiting(u).empty()) << "no duel with itself";
  StartCommand(u, 14, near.slotIndex);
  EXPECT_FALSE(RunCommand(u));
  ASSERT_FALSE(Waiting(u).empty());
  // The blow is the last record of the attacker's set-up, so its code and target show that the
  // whole sequence was queued.
  EXPECT_EQ(Waiting(u).back().code, 8);
  EXPECT_EQ(Waiting(u).back().a, near.slotIndex);
  EXPECT_FALSE(Waiting(near).empty());
}

// The parry plays as micro-operation 10, which every computer applies from the request: the
// command asks for it and waits for its end.
TEST_F(DuelTest, AHeldParryStopsAtItsDefencePhaseUntilInterrupted) {
  cPersonType& row = *gGame.PersonTypes[kFighter];
  for (sObjectDefinition*& def : row.AnimGroups[kAnimDefence].defs)
    def = world.special;
  // The sequences are built from the row's animation groups, so the groups must be filled before
  // this call.
  BuildPersonSequences(row);
  row.Faze_obran = 3;
  cUnit& unit = Fighter(20, 30);
  auto update = [] {
    ++gDisplay.FrameCounter;
    WorldTick();
  };
  auto parrying = [&] { return unit.commands.active != 0 && unit.commands.running.code == 9; };
  // The argument 1 sets bit 0, which asks for a parry that holds at its defence phase.
  unit.commands.Push(9, 1, 0, 0);
  update();
  ASSERT_TRUE(parrying());
  EXPECT_EQ(unit.requests.slots[0].request.code, kMicroParry) << "asked for, not yet played";
  EXPECT_EQ(unit.animationTime, 0.0f);
  // The request posted in the last update is applied in this one, so the animation starts one
  // update after the command did.
  update();
  EXPECT_EQ(unit.microOp.code, kMicroParry);
  EXPECT_EQ(unit.animationController, row.PersonSequences[5].Get());
  // Eight updates are more than the three needed to reach phase 3, so a parry that did not hold
  // would be past it by now.
  for (int32_t i = 0; i < 8; ++i)
    update();
  EXPECT_EQ(unit.animationTime, 3.0f) << "held at the defence phase";
  EXPECT_EQ(unit.microOp.code, kMicroParry);
  EXPECT_TRUE(parrying());
  unit.commands.SetInterrupt(true);
  // The interrupt takes two updates to show: in this one the command posts its request, in the
  // next the micro-operation acts on it and the time goes from 3 to 4.
  update();
  EXPECT_EQ(unit.animationTime, 3.0f) << "the command asks the parry to play on";
  update();
  EXPECT_EQ(unit.animationTime, 4.0f) << "interrupted, it plays on from where it stood";
  int32_t updates = 0;
  while (parrying() && updates < 20) {
    update();
    ++updates;
  }
  EXPECT_LT(updates, 8) << "to its end";
  EXPECT_NE(unit.microOp.code, kMicroParry);

  // Without bit 0 the parry plays through; without a defence animation it ends at once.
  unit.commands.Push(9, 0, 0, 0);
  // One update has to pass before the loop, since parrying() is false until the queue has made the
  // pushed record its running one.
  update();
  updates = 0;
  while (parrying() && updates < 20) {
    update();
    ++updates;
  }
  EXPECT_GT(updates, 4);
  EXPECT_LT(updates, 20);
  for (sObjectDefinition*& def : row.AnimGroups[kAnimDefence].defs)
    def = nullptr;
  fixtures::SyncCapture capture;
  unit.commands.Push(9, 1, 0, 0);
  update();
  update();
  EXPECT_FALSE(parrying());
  const fixtures::SyncPoints points = fixtures::SourcePoints(capture.Finish(), "units");
  EXPECT_NE(std::find(points.begin(), points.end(), std::make_pair(uint16_t{8586}, 1u)), points.end())
      << "no defence animation";
}

// Through the unit machine: both face, meet, the defender parries and the blow of the fixed
// damage lands.
TEST_F(DuelTest, ADuelThroughTheMachineLandsTheFixedBlow) {
  cUnit& u = Fighter(20, 30);
  cUnit& d = Fighter(20, 28, 2);
  u.direction = 4;
  u.soldier->CurrentProps.properties[0] = 12;
  d.soldier->CurrentProps.properties[1] = 5;
  u.soldier->PersonRow->Faze_Utoku = 3;
  // Both fighters are of one type and share its row, so the parry phase set through the attacker
  // is the defender's as well.
  u.soldier->PersonRow->Faze_obran = 5;
  fixtures::SyncCapture capture;
  // Only the attacker is given a command; what the defender does comes from the records the set-up
  // pushes onto its queue.
  u.commands.Push(14, d.slotIndex, 0, 0);
  for (int32_t update = 0; update < 60; ++update) {
    ++gDisplay.FrameCounter;
    WorldTick();
  }
  const fixtures::SyncPoints points = fixtures::SourcePoints(capture.Finish(), "units");
  // The sync point at 4459 carries the damage of a blow. Collecting every value shows both the
  // amount and that it landed just once.
  std::vector<uint32_t> blows;
  for (const auto& [line, value] : points)
    if (line == 4459)
      blows.push_back(value);
  EXPECT_EQ(blows, (std::vector<uint32_t>{7})) << "one blow of attack 12 less defence 5";
  // The point at 8575 carries the slot of the unit that parries.
  std::vector<uint32_t> parries;
  for (const auto& [line, value] : points)
    if (line == 8575)
      parries.push_back(value);
  EXPECT_FALSE(parries.empty());
  EXPECT_EQ(parries.front(), d.slotIndex) << "the defender parried";
}

} // namespace
