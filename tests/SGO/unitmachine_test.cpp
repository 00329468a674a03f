/*
 * Runs the update of single units and of the whole world, with recording handlers placed in the
 * global tables to see which calls arrive. Queue commands decide what a unit does and post
 * requests into its slots; the next update applies those requests to the running micro-operation
 * and calls its handler. The same requests can be written as a message and read into the slots of
 * another computer, which repeats the unit's actions without running its commands. Further tests
 * cover the path search and the moving, cutting and joining of routes, which are direction bytes
 * closed by 255. The tables and the local computer number are restored after each test.
 */
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/unitmachine.h"
#include "ai/astar.h"
#include "ai/pathpool.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"
#include "fixtures/tickmessagebuilder.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace unitmachine_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Builder = fixtures::TickMessageBuilder;

constexpr int32_t kWalker = 5;
// Codes without handlers of their own, which the tests fill.
constexpr uint8_t kCounting = 20;
constexpr uint8_t kTestMicroOp = 10;

// A record of what the test handlers saw.
struct Seen {
  uint8_t code;
  uint32_t a, b, c;
  int32_t phase;
  bool operator==(const Seen&) const = default;
};
// The handlers are plain functions without access to the fixture, so they leave their records in
// these globals, which SetUp empties.
std::vector<Seen> gCommandCalls;
std::vector<Seen> gMicroOpCalls;

bool CountingCommand(cUnit&, UnitControlInfo&, UnitMicroOp& record, int32_t phase) {
  gCommandCalls.push_back({record.code, record.argA, record.argB, record.argC, phase});
  // Returning false with the active flag still set makes the queue call the command again within
  // the same update, until the limit on calls stops it.
  return false;
}

// Runs once per update and keeps running.
bool WaitingCommand(cUnit&, UnitControlInfo&, UnitMicroOp& record, int32_t phase) {
  gCommandCalls.push_back({record.code, record.argA, record.argB, record.argC, phase});
  return true;
}

bool EndingCommand(cUnit&, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  gCommandCalls.push_back({record.code, record.argA, record.argB, record.argC, phase});
  // Clearing the active flag finishes the command, while returning true ends the queue's work for
  // this update, so the next record waits until the following one.
  queue.active = 0;
  return true;
}

void RecordingMicroOp(cUnit&, UnitMicroOp& record, int32_t phase) {
  // The code is left in place, so the operation goes on and is called again in each later update.
  gMicroOpCalls.push_back({record.code, record.argA, record.argB, record.argC, phase});
}

struct UnitMachineTest : testing::Test {
  TestMap map{64, 64, OnWorldMap{}};
  UnitQueueHandler savedCommands[kUnitKinds][kUnitQueueCodes];
  UnitMicroOpHandler savedMicroOps[4][kUnitMicroOpCodes];
  cUnit* unit = nullptr;

  void SetUp() override {
    // Both tables are global and must be copied before the first handler is replaced, since
    // TearDown writes the copies back.
    std::memcpy(savedCommands, gUnitCommandTable, sizeof savedCommands);
    std::memcpy(savedMicroOps, gUnitMicroOpTable, sizeof savedMicroOps);
    gCommandCalls.clear();
    gMicroOpCalls.clear();
    sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
    cPersonType& row = map.DefinePersonType(kWalker);
    for (sObjectDefinition*& def : row.AnimGroups[kAnimStand].defs)
      def = &standing;
    map.AddPlayer(1);
    gGame.ConsolePlayer = gGame.Players[1].Get();
    // The first unit created gets slot 1, the number the message tests put into their records.
    unit = &gWorld.objekty.units[gWorld.objekty.CreateUnit(20, 20, kWalker, 1, 0, 0, 1, nullptr, 0)];
    gUnitCommandTable[0][kCounting] = CountingCommand;
    gUnitMicroOpTable[0][kTestMicroOp] = RecordingMicroOp;
  }
  void TearDown() override {
    std::memcpy(gUnitCommandTable, savedCommands, sizeof savedCommands);
    std::memcpy(gUnitMicroOpTable, savedMicroOps, sizeof savedMicroOps);
    // Some tests play the part of another computer, and the change would otherwise reach the tests
    // that follow.
    gLocalComputerId = 0;
  }
  // The message is returned as a string so that it can be compared byte by byte with what the
  // builder makes. The buffer holds the largest message one unit can produce.
  std::string Message() const {
    uint8_t out[kUnitMessageMaxBytes];
    return std::string(reinterpret_cast<char*>(out),
                       static_cast<size_t>(WriteUnitMicroOpMessage(*unit, out)));
  }
};

TEST_F(UnitMachineTest, ALevelStopsAfterTwentyOneCallsAndGoesOnNextUpdate) {
  unit->commands.Push(kCounting, 1, 2, 3);
  unit->Tick();
  // The command returned false each time, so one update called it until the limit. It is still
  // active afterwards, and the next update adds another 21 calls.
  EXPECT_EQ(gCommandCalls.size(), 21u);
  EXPECT_EQ(gCommandCalls.front(), (Seen{kCounting, 1, 2, 3, 0}));
  unit->Tick();
  EXPECT_EQ(gCommandCalls.size(), 42u);
}

TEST_F(UnitMachineTest, StopIdleSkipsOneIdleCommand) {
  unit->commands.stopIdle = 1;
  unit->Tick();
  EXPECT_EQ(unit->requests.slots[0].requestState, 0) << "no idle ran";
  // The flag is used up by the update that obeys it, so it holds back the idle command once.
  EXPECT_EQ(unit->commands.stopIdle, 0);
  unit->Tick();
  EXPECT_EQ(unit->requests.slots[0].requestState, 1);
  // The idle command works through a request: it posts the stand, code 2, which is applied in the
  // next update.
  EXPECT_EQ(unit->requests.slots[0].request.code, 2);
}

TEST_F(UnitMachineTest, UnderSpellFourteenWaitingCommandsVanishButTheFall) {
  gUnitCommandTable[0][11] = EndingCommand;
  // The spell table of a game with spell 14 (the test map has none).
  unit->soldier->SpellActive = std::make_unique<int32_t[]>(16);
  // The count has to match the array allocated above, so that entry 14 lies inside it.
  unit->soldier->SpellCount = 16;
  unit->soldier->SpellActive[14] = 1;
  // The order shows the three outcomes: the first record is dropped, the fall runs and ends the
  // update, and the third is dropped only when the next update reaches it.
  unit->commands.Push(kCounting, 1, 0, 0);
  unit->commands.Push(11, 2, 0, 0);
  unit->commands.Push(kCounting, 3, 0, 0);
  unit->Tick();
  EXPECT_EQ(gCommandCalls, (std::vector<Seen>{{11, 2, 0, 0, 0}}));
  EXPECT_EQ(unit->commands.count, 1) << "the fall returned true before the last one came up";
  unit->Tick();
  EXPECT_EQ(gCommandCalls.size(), 1u);
  EXPECT_EQ(unit->commands.count, 0);
  EXPECT_EQ(unit->requests.slots[0].requestState, 0) << "no idle command under the spell";
}

TEST_F(UnitMachineTest, AUnitInsideAHolderRunsOnlyItsMicroOperation) {
  unit->insideHolder = 1;
  unit->SetMicroOpNow(kTestMicroOp, 4, 5, 6);
  // This record is a decoy: it would show up in gCommandCalls if the queue still ran inside a
  // holder.
  unit->commands.Push(kCounting, 0, 0, 0);
  unit->Tick();
  EXPECT_EQ(gMicroOpCalls, (std::vector<Seen>{{kTestMicroOp, 4, 5, 6, 0}}));
  EXPECT_TRUE(gCommandCalls.empty());
}

TEST_F(UnitMachineTest, ARunningForcedFallIsNotQueuedTwice) {
  gUnitCommandTable[0][11] = WaitingCommand;
  unit->commands.Push(kCounting, 0, 0, 0);
  // The forced command stays set through all four updates, so each of them has the chance to queue
  // it again; the empty queue shows that none did.
  unit->forcedCommand.Set(11, 7, 1, 0);
  for (int update = 0; update < 4; ++update) {
    unit->Tick();
    EXPECT_EQ(unit->commands.count, 0) << update;
    EXPECT_EQ(unit->commands.running.code, 11);
  }
  // The waiting record was discarded (its handler got phase 2 through the queue's abort), then
  // the fall ran once in every update.
  ASSERT_EQ(gCommandCalls.size(), 5u);
  // One call for the discarded record and one for each of the four updates make five.
  EXPECT_EQ(gCommandCalls[0], (Seen{kCounting, 0, 0, 0, 2}));
  EXPECT_EQ(gCommandCalls[1], (Seen{11, 7, 1, 0, 0}));
  EXPECT_EQ(gCommandCalls[4], (Seen{11, 7, 1, 0, 0}));
  EXPECT_EQ(unit->commands.locked, 1);
}

TEST_F(UnitMachineTest, ACancelThenAWalkGiveStatesNineAndSix) {
  // Code 5 has a handler of its own, which is replaced so that the new operation leaves a record
  // too.
  gUnitMicroOpTable[0][5] = RecordingMicroOp;
  unit->SetMicroOpNow(kTestMicroOp, 1, 1, 1);
  // -1 asks for a cancel. It takes a slot and a ticket like an ordinary request.
  const uint32_t first = unit->PostMicroOp(-1, 0, 0, 0);
  const uint32_t second = unit->PostMicroOp(5, 0x00140011, 0, 9);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(unit->requests.slots[0].requestState, 9);
  EXPECT_EQ(unit->requests.slots[1].requestState, 6);
  EXPECT_EQ(Message(), Builder().Record(1, {Builder::Cancel(), Builder::Set(5, 0x00140011, 0, 9)}).bytes);
  unit->Tick();
  // Both requests take effect in one update: the old operation gets a last call with phase 1, its
  // cancel, and the new one then starts with phase 0.
  EXPECT_EQ(gMicroOpCalls, (std::vector<Seen>{{kTestMicroOp, 1, 1, 1, 1}, {5, 0x00140011, 0, 9, 0}}));
}

TEST_F(UnitMachineTest, AStateOneRequestSetsTheCodeWithZeroArguments) {
  // The running operation has arguments that are not zero, so the check below shows that they are
  // cleared and not carried over.
  unit->SetMicroOpNow(7, 1, 2, 3);
  unit->PostMicroOp(kTestMicroOp, 0, 0, 0);
  // A request without arguments has a state of its own, 1, where one with arguments gets 6.
  EXPECT_EQ(unit->requests.slots[0].requestState, 1);
  unit->Tick();
  EXPECT_EQ(gMicroOpCalls, (std::vector<Seen>{{kTestMicroOp, 0, 0, 0, 0}}));
}

TEST_F(UnitMachineTest, AFifthRequestIsDroppedButItsTicketStillCounts) {
  const uint32_t start = unit->microOpSerial;
  // There are four slots, so requests 1 to 4 are stored and the fifth finds none free, yet it
  // still returns start + 5.
  for (uint32_t i = 1; i <= 5; ++i)
    EXPECT_EQ(unit->PostMicroOp(kTestMicroOp, i, 0, 0), start + i);
  EXPECT_EQ(unit->requests.slots[3].request.argA, 4u);
  unit->insideHolder = 1; // no idle command posts behind them
  unit->Tick();
  EXPECT_EQ(unit->microOp.argA, 4u) << "the last slot wins";
  // The four stored requests are applied one after the other before the handler runs, so the first
  // three are overwritten without a call of their own.
  EXPECT_EQ(gMicroOpCalls.size(), 1u);
  // Whether a ticket is finished depends on the newest number given out. The operation running is
  // the fourth, but the newest ticket is start + 5, so start + 4 already counts as replaced.
  EXPECT_TRUE(unit->MicroOpFinished(start + 4)) << "a later ticket replaced it";
  EXPECT_FALSE(unit->MicroOpFinished(start + 5)) << "the dropped request's ticket stands for the running one";
}

TEST_F(UnitMachineTest, CodesPastTheTablesAreEmptyEntries) {
  unit->SetMicroOpNow(200, 0, 0, 0);
  unit->commands.Push(200, 0, 0, 0);
  unit->Tick();
  EXPECT_EQ(unit->microOp.code, 255) << "cleared, without a handler";
  // The unknown command disappears without an effect and the idle command follows in the same
  // update, which is why its stand is found in the slot.
  EXPECT_EQ(unit->requests.slots[0].request.code, 2);
}

TEST_F(UnitMachineTest, AnInvisibleSoldiersVisibilityFadesTenPerUpdateTowardItsTarget) {
  cSoldier& soldier = *unit->soldier;
  unit->insideHolder = 1; // only the update itself, no idle command
  // The clock belongs to the global game state and is put back at the end of the test.
  const int32_t savedClock = gGame.Timers.MsClock;
  gGame.Timers.MsClock = 0;
  soldier.CurrentProps.invisible = 1;
  soldier.BaseProps.visibilityOverride = 127;
  soldier.CurrentProps.visibilityOverride = 0;
  unit->Tick();
  EXPECT_EQ(soldier.CurrentProps.visibilityOverride, 0) << "no fade before the game clock runs";

  // With the clock past zero the fade begins.
  gGame.Timers.MsClock = 40;
  std::vector<int> seen;
  for (int i = 0; i < 14; ++i) {
    unit->Tick();
    seen.push_back(soldier.CurrentProps.visibilityOverride);
  }
  // The last step would lead from 120 to 130, so it stops at the target of 127 and stays there.
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 127, 127}));
  soldier.BaseProps.visibilityOverride = 0;
  unit->Tick();
  // Fading down uses the same step: 127 - 10 = 117.
  EXPECT_EQ(soldier.CurrentProps.visibilityOverride, 117);
  EXPECT_EQ(soldier.GetVisibilityFor(2), 117) << "what other players see meanwhile";

  // Visible again, the soldier keeps no half-faded byte that would hide it from enemies.
  soldier.CurrentProps.invisible = 0;
  soldier.BaseProps.visibilityOverride = 255;
  unit->Tick();
  // The faded byte goes back to 0 at once, without passing through the values between, and player
  // 2 then sees the full 255.
  EXPECT_EQ(soldier.CurrentProps.visibilityOverride, 0);
  EXPECT_EQ(soldier.GetVisibilityFor(2), 255);
  gGame.Timers.MsClock = savedClock;
}

TEST_F(UnitMachineTest, TheProbeSlotsNeverUpdate) {
  CreatePathProbe(1000, kWalker);
  cUnit& probe = gWorld.objekty.units[1000];
  // The operation would be recorded on its first call, so the empty list below proves that Tick
  // returned before it got that far.
  probe.SetMicroOpNow(kTestMicroOp, 0, 0, 0);
  EXPECT_FALSE(probe.Tick());
  EXPECT_TRUE(gMicroOpCalls.empty());
}

TEST_F(UnitMachineTest, CheckPointsOpenEveryUpdateInOrder) {
  fixtures::SyncCapture capture;
  unit->Tick();
  std::vector<uint16_t> lines;
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
    lines.push_back(e.line);
  // The comparison below takes an iterator 14 entries in, so a shorter list has to stop the test
  // here.
  ASSERT_GE(lines.size(), 14u);
  // The order is part of what computers compare with each other, so moving a check point or a step
  // between two of them changes this list.
  EXPECT_EQ(std::vector<uint16_t>(lines.begin(), lines.begin() + 14),
            (std::vector<uint16_t>{10700, 10701, 10702, 10704, 10705, 10706, 10708, 10710, 10732, 10733,
                                   10734, 10735, 10736, 10772}));
}

TEST_F(UnitMachineTest, OrdersAndCommandsRunOnlyWhereTheUnitIsSimulated) {
  unit->commands.Push(kCounting, 0, 0, 0);
  // The request is posted before the computer number changes, as if it had arrived from the
  // computer that simulates the unit.
  unit->PostMicroOp(kTestMicroOp, 3, 0, 0);
  gLocalComputerId = 2;
  unit->Tick();
  // Commands decide and must run in one place only, while an applied request is carried out
  // wherever the unit exists.
  EXPECT_TRUE(gCommandCalls.empty());
  EXPECT_EQ(gMicroOpCalls, (std::vector<Seen>{{kTestMicroOp, 3, 0, 0, 0}}));
}

TEST_F(UnitMachineTest, PendingExperienceTravelsAsAStateTenRequest) {
  unit->soldier->PendingExperience = 250;
  unit->Tick();
  // -1 means that nothing is pending; the amount now lives in the request.
  EXPECT_EQ(unit->soldier->PendingExperience, -1);
  // After the idle's stand, in the next free slot.
  EXPECT_EQ(unit->requests.slots[1].requestState, 10);
  EXPECT_EQ(unit->requests.slots[1].requestValue, 250);
  EXPECT_EQ(Message(), Builder().Record(1, {Builder::Set(2, 0, 0, 0), Builder::Experience(250)}).bytes);
  // The amount is added when the request is applied, not when it is posted, so the computers that
  // receive the message can add it in the same way.
  unit->Tick();
  EXPECT_EQ(unit->soldier->Zkusenost, 250);
}

TEST_F(UnitMachineTest, APendingSearchGoesOnAndLeavesItsPathAsDirections) {
  map.FillTerrain(0);
  cAStar* search = AcquirePathObject(unit->pathObject);
  // The search must still be unfinished when Start returns, otherwise ContinuePathSearch would
  // have nothing to go on with.
  ASSERT_EQ(search->Start(unit->slotIndex, 20, 20, 30, 20, 1, 0, 0, 10000), cAStar::kSearching);
  unit->searchState = cAStar::kSearching;
  unit->insideHolder = 1; // no command releases the object meanwhile
  // Each call does a part of the search; the limit of 50 keeps one that never finishes from
  // hanging the test.
  for (int update = 0; update < 50 && unit->searchState == cAStar::kSearching; ++update)
    unit->ContinuePathSearch();
  ASSERT_EQ(unit->searchState, static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(unit->pathObject, nullptr) << "the object went back to the pool";
  ASSERT_GT(unit->foundPathLength, 0);
  // The length counts the directions alone, so the buffer is one byte longer for the 255 at its
  // end.
  ASSERT_EQ(unit->foundPath.size(), static_cast<size_t>(unit->foundPathLength) + 1);
  EXPECT_EQ(unit->foundPath.back(), 255);
  // Walking the directions from the start reaches the goal.
  MapCoord at{20, 20};
  for (int32_t i = 0; i < unit->foundPathLength; ++i) {
    ASSERT_LT(unit->foundPath[static_cast<size_t>(i)], 8);
    MapCoord next;
    // The directions are replayed on the map itself because the cell a direction leads to depends
    // on the cell it starts from.
    map->StepDirection(next, at.x, at.y, unit->foundPath[static_cast<size_t>(i)], 1);
    at = next;
  }
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 20);
  EXPECT_EQ(unit->foundPathGoalX, 30);
  EXPECT_EQ(unit->foundPathGoalY, 20);
  // Without an object the pending state is dropped.
  unit->searchState = cAStar::kSearching;
  unit->ContinuePathSearch();
  EXPECT_EQ(unit->searchState, 0u);
}

TEST_F(UnitMachineTest, AFoundPathIsCutWhereItFirstMeetsTheUnit) {
  // East along row 20: (20,20) (21,20) (22,20) (23,20); unit 600 stands on (22,20).
  map.PlaceUnit(600, 22, 20, nullptr);
  // The path enters the cell of unit 600 with its second step. Without backing off it is cut
  // there, at length 2 and goal (22,20); with backing off it ends one step earlier, at length 1
  // and goal (21,20).
  for (bool backOff : {false, true}) {
    unit->foundPath = {1, 1, 1, 255};
    unit->foundPathLength = 3;
    CutFoundPathAtUnit(*unit, 20, 20, 600, 1, backOff);
    EXPECT_EQ(unit->foundPathLength, backOff ? 1 : 2);
    // The end mark has to move to the new end, since a reader that goes by the mark would
    // otherwise walk on past the cut.
    EXPECT_EQ(unit->foundPath[static_cast<size_t>(unit->foundPathLength)], 255);
    EXPECT_EQ(unit->foundPathGoalX, backOff ? 21 : 22);
    EXPECT_EQ(unit->foundPathGoalY, 20);
  }
  // A unit the path never meets changes nothing.
  unit->foundPath = {1, 1, 255};
  unit->foundPathLength = 2;
  // No cell of this path holds unit 777, so even with backing off no step is taken away.
  CutFoundPathAtUnit(*unit, 20, 20, 777, 1, true);
  EXPECT_EQ(unit->foundPathLength, 2);
}

TEST(RouteSplice, PiecesAreCopiedAsFarAsTheirRoutesHoldBytes) {
  std::vector<uint8_t> route = {1, 2, 3, 4, 255};
  const std::vector<uint8_t> other = {7, 6, 5, 255};
  // Three pieces are joined. From position 0 of the route come two bytes, 1 and 2. From position 1
  // of the other route five are asked for, but its length of 3 leaves 6 and 5. From position 3 of
  // the old route nine are asked for and only the 4 is left. The sum is 5, and a new 255 closes
  // the result.
  EXPECT_EQ(SpliceRoutes(route, 4, other, 3, 0, 2, 1, 5, 3, 9), 2 + 2 + 1);
  EXPECT_EQ(route, (std::vector<uint8_t>{1, 2, 6, 5, 4, 255}));
  // Static because the sink is a plain function pointer: a lambda without captures converts to
  // one, and it can still reach a static variable.
  static std::string debug;
  debug.clear();
  platform::DebugOutputSink old = platform::SetDebugOutputSink([](const char* text) { debug += text; });
  // With nothing to copy the route is left empty, without even an end mark, and a line goes to the
  // debug output.
  EXPECT_EQ(SpliceRoutes(route, 5, other, 3, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_TRUE(route.empty());
  EXPECT_EQ(debug, "GoSmerBase!=NULL\n");
  platform::SetDebugOutputSink(old);
}

TEST(RouteAppend, UpToNBytesAsFarAsTheBufferHoldsThem) {
  const std::vector<uint8_t> from = {4, 5, 6, 7, 255};
  struct Case {
    int32_t length, position, n;
    std::vector<uint8_t> expected;
  } cases[] = {
      {4, 1, 2, {9, 5, 6}},     // n bytes from the position
      {4, 2, 10, {9, 6, 7}},    // cut at the length
      {3, 2, 10, {9, 6}},       // a shorter length holds fewer
      {4, 4, 1, {9}},           // a position at the length appends nothing
      {4, -1, 3, {9}},          // nor does one before the start
      {40, 0, 40, {9, 4, 5, 6, 7, 255}}, // a length past the buffer stops at its end
  };
  for (const Case& c : cases) {
    // The 9 stands for what the route already held, so each case also shows that bytes are added
    // behind it and nothing is overwritten.
    std::vector<uint8_t> out = {9};
    // The return value counts the added bytes, which is the size of the result less the 9. In the
    // last case the end mark is among them: the buffer holds five bytes and all five are taken.
    EXPECT_EQ(AppendRouteBytes(out, from, c.length, c.position, c.n), static_cast<int32_t>(c.expected.size()) - 1)
        << c.length << " " << c.position << " " << c.n;
    EXPECT_EQ(out, c.expected) << c.length << " " << c.position << " " << c.n;
  }
}

TEST_F(UnitMachineTest, TakingTheFoundPathMovesItIntoTheRouteAndEmptiesIt) {
  unit->route = {3, 3, 255};
  unit->routeRemaining = 2;
  // The old route was partly walked. The new one has to begin at 0, so this position must not
  // survive.
  unit->routePosition = 1;
  unit->foundPath = {1, 2, 1, 255};
  unit->foundPathLength = 3;
  unit->foundPathPosition = 2;
  unit->searchState = cAStar::kFound;
  // The address is kept to show that the buffer changes its owner and is not copied.
  const uint8_t* bytes = unit->foundPath.data();
  // Code 2 is the command that takes over the found path.
  unit->commands.Push(2, 1, 0, 0);
  // The command ends at once and the idle command takes over in the same update.
  unit->RunCommandLevel(0, 0);
  ASSERT_EQ(unit->commands.running.code, 0) << "the idle command runs after it";
  EXPECT_EQ(unit->route.data(), bytes) << "the buffer itself moves";
  EXPECT_EQ(unit->route, (std::vector<uint8_t>{1, 2, 1, 255}));
  EXPECT_EQ(unit->routeRemaining, 3);
  // The state goes along with the bytes, so the walk knows the route as found while the search
  // state returns to 0.
  EXPECT_EQ(unit->routeState, static_cast<uint32_t>(cAStar::kFound));
  EXPECT_EQ(unit->routePosition, 0u) << "the route is walked from its start";
  EXPECT_TRUE(unit->foundPath.empty());
  EXPECT_EQ(unit->foundPathLength, 0);
  EXPECT_EQ(unit->foundPathPosition, 0u);
  EXPECT_EQ(unit->searchState, 0u);

  // The plain move keeps the source's cursor.
  unit->foundPath = {5, 255};
  unit->foundPathLength = 1;
  unit->foundPathPosition = 1;
  unit->searchState = 1;
  MoveRoute(WalkedRoute(*unit), FoundPath(*unit));
  EXPECT_EQ(unit->route, (std::vector<uint8_t>{5, 255}));
  // Here the position comes over as it was, 1. Starting from 0 is something the command adds to
  // the plain move.
  EXPECT_EQ(unit->routePosition, 1u);
  EXPECT_EQ(unit->routeState, 1u);
  // An empty source leaves an empty target.
  MoveRoute(WalkedRoute(*unit), FoundPath(*unit));
  // The move before this one emptied the found path, so moving it again replaces the route with
  // nothing.
  EXPECT_TRUE(unit->route.empty());
  EXPECT_EQ(unit->routeRemaining, 0);
}

// ---- the message ---------------------------------------------------------------------------

struct UnitMessageTest : UnitMachineTest {
  // The slots as a comparable list.
  static std::vector<std::vector<int64_t>> Slots(const cUnit& u) {
    std::vector<std::vector<int64_t>> out;
    for (const AAOModifA::Slot& s : u.requests.slots)
      out.push_back(
          {s.requestState, s.request.code, s.request.argA, s.request.argB, s.request.argC, s.requestValue});
    return out;
  }
};

TEST_F(UnitMessageTest, OneToFourRequestsAreWrittenAndReadBack) {
  using R = Builder::Request;
  // The cases go from one request to all four slots and mix the kinds: with and without arguments,
  // a cancel and an experience amount.
  const std::vector<std::vector<R>> cases = {
      {Builder::Set(2, 0, 0, 0)},
      {Builder::Cancel(), Builder::Set(5, 7, 0, 9)},
      {Builder::Set(6, 1, 2, 0), Builder::Experience(-4), Builder::Cancel()},
      {Builder::Set(5, 1, 2, 3), Builder::Set(6, 4, 5, 6), Builder::Set(7, 7, 8, 9),
       Builder::Set(8, 10, 11, 12)},
  };
  for (const std::vector<R>& requests : cases) {
    unit->requests.Clear();
    // Operations and cancels go through PostMicroOp. Experience is written straight into the slot
    // instead, and its index is the distance of the request from the start of the vector.
    for (const R& r : requests) {
      if (r.state == 9)
        unit->PostMicroOp(-1, 0, 0, 0);
      else if (r.state == 10)
        unit->requests.slots[&r - requests.data()] = {10, {}, r.value};
      else
        unit->PostMicroOp(r.code, r.a, r.b, r.c);
    }
    const Builder expected = Builder().Record(1, requests);
    const std::string written = Message();
    EXPECT_EQ(written, expected.bytes) << requests.size();
    const auto before = Slots(*unit);
    // The slots are emptied in between, so what is compared afterwards can only have come from the
    // message.
    unit->requests.Clear();
    EXPECT_EQ(ApplyRemoteMicroOps(expected.Data(), expected.Size(), 0), expected.Size());
    EXPECT_EQ(Slots(*unit), before);
  }
  // Four requests that all carry arguments make the longest record, so this ties the buffer size
  // to the format.
  EXPECT_EQ(Builder().Record(1, cases[3]).Size(), kUnitMessageMaxBytes);
}

TEST_F(UnitMessageTest, BrokenRecordsChangeNothing) {
  const std::vector<Builder::Request> one = {Builder::Set(5, 7, 0, 0)};
  struct Case {
    const char* what;
    Builder message;
  };
  // Slots 0, 1000 and 65535 are all refused. In the case without an end mark, the four slots are
  // full and the next record's bytes stand where the mark belongs.
  std::vector<Case> cases = {
      {"slot 0", Builder().Record(0, one)},
      {"slot 1000", Builder().Record(1000, one)},
      {"slot 65535", Builder().Record(65535, one)},
      {"cut short", Builder().Record(1, one).Cut(1)},
      {"no end mark", Builder().Record(1, {one[0], one[0], one[0], one[0]}, false).Record(1, one)},
      {"only the slot", Builder().Record(1, {})},
  };
  for (Case& c : cases) {
    unit->requests.Clear();
    // -1 reports a refused record; a good one returns the number of bytes it took. A refusal must
    // leave the slots untouched, with nothing half applied.
    EXPECT_EQ(ApplyRemoteMicroOps(c.message.Data(), c.message.Size(), 0), -1) << c.what;
    EXPECT_EQ(unit->requests.slots[0].requestState, 0) << c.what;
  }
  // A code past the tables is read as it stands; the update treats it as an empty entry.
  const Builder code200 = Builder().Record(1, {Builder::Set(200, 1, 0, 0)});
  EXPECT_EQ(ApplyRemoteMicroOps(code200.Data(), code200.Size(), 0), code200.Size());
  EXPECT_EQ(unit->requests.slots[0].request.code, 200);
  unit->Tick();
  EXPECT_NE(unit->microOp.code, 200);
}

TEST_F(UnitMessageTest, ARecordFromAComputerThatDoesNotSimulateTheUnitIsSkipped) {
  const Builder message =
      Builder().Record(1, {Builder::Set(5, 7, 0, 0)}).Record(1, {Builder::Cancel()}).End();
  // The records are passed over but still measured, so the full size comes back and a record of
  // another unit behind them would be read from the right place.
  EXPECT_EQ(ApplyRemoteMicroOpList(message.Data(), message.Size(), 3), message.Size());
  EXPECT_EQ(unit->requests.slots[0].requestState, 0);
  EXPECT_EQ(ApplyRemoteMicroOpList(message.Data(), message.Size(), 0), message.Size());
  // The second record replaces the slots and is not added behind the first, so the cancel, state
  // 9, stands in slot 0.
  EXPECT_EQ(unit->requests.slots[0].requestState, 9) << "the later record of the unit wins";
  EXPECT_EQ(ApplyRemoteMicroOpList(message.Data(), message.Size() - 1, 0), -1) << "no end mark";
}

// The lock-step: the simulating computer decides and sends its requests; another computer
// applies them one update later and moves the unit alike.
TEST_F(UnitMessageTest, AnotherComputerReplaysTheUnitFromTheMessagesAlone) {
  int fakeSession = 0;
  // The pointer has to be non-null for the unit to write its requests out; it is the address of an
  // int and must not be used as a session.
  gWorld.session = reinterpret_cast<net::NetSession*>(&fakeSession);
  auto run = [&](uint32_t computer, const std::vector<std::string>* received,
                 std::vector<std::string>* sent) {
    // Both runs have to start from the same state, so the old unit is removed by hand and the new
    // one is made in slot 1 again.
    gWorld.freeSlotCursor = 0;
    unit->Clear();
    unit->inUse = 0;
    map.Cell(20, 20).contents.occupant = 0;
    // The unit is created as on computer 0 in both runs; the number of the computer under test is
    // set only after the command is queued.
    gLocalComputerId = 0;
    const int32_t slot = gWorld.objekty.CreateUnit(20, 20, kWalker, 1, 0, 0, 1, nullptr, 0);
    EXPECT_EQ(slot, 1);
    // Both runs get the command, but on computer 2 it stays unused there: its turns have to come
    // from the messages.
    unit->commands.Push(12, 3, 0, 0);
    gLocalComputerId = computer;
    std::vector<uint8_t> directions;
    for (size_t update = 0; update < 8; ++update) {
      if (received != nullptr && update > 0) {
        // Update n applies what was sent in update n - 1, so the first one has nothing to read.
        // This matches the simulating computer, which also applies its own requests one update
        // after posting them.
        const std::string& bytes = (*received)[update - 1];
        EXPECT_EQ(ApplyRemoteMicroOpList(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int32_t>(bytes.size()), 0),
                  static_cast<int32_t>(bytes.size()));
      }
      // The buffer is emptied before each update, so every stored message holds the requests of
      // one update only.
      gWorld.ResetOutgoing();
      unit->Tick();
      // The tick header is left out and two zero bytes are added, because the list reader wants an
      // end mark and the buffer does not hold one yet.
      if (sent != nullptr)
        sent->push_back(
            std::string(reinterpret_cast<const char*>(gWorld.outBuffer.get()) + SGO::kTickHeaderBytes,
                        static_cast<size_t>(gWorld.outPosition - SGO::kTickHeaderBytes)) +
            std::string(2, '\0'));
      directions.push_back(unit->direction);
    }
    return directions;
  };
  std::vector<std::string> messages;
  const std::vector<uint8_t> simulated = run(0, nullptr, &messages);
  EXPECT_EQ(simulated.back(), 3);
  EXPECT_EQ(messages[0], Builder().Record(1, {Builder::Set(4, 0, 0, 0)}).End().bytes)
      << "the first right turn";
  const std::vector<uint8_t> replayed = run(2, &messages, nullptr);
  // Directions are compared update by update, so a replay that reaches the right direction too
  // early or too late fails as well.
  EXPECT_EQ(replayed, simulated);
  EXPECT_TRUE(gWorld.outPosition == SGO::kTickHeaderBytes)
      << "a computer that does not simulate sends nothing";
  // The pointer leads to a local variable and must be gone before the test returns.
  gWorld.session = nullptr;
  gWorld.ReleaseMessageBuffers();
}

// ---- the world update's unit pass ----------------------------------------------------------

TEST_F(UnitMachineTest, TheWorldUpdateRunsSoldiersInListOrderThenBuildingsThatNeedIt) {
  cUnit& second = gWorld.objekty.units[gWorld.objekty.CreateUnit(30, 20, kWalker, 1, 0, 0, 1, nullptr, 0)];
  map.AddPlayer(2);
  cUnit& foreign = gWorld.objekty.units[gWorld.objekty.CreateUnit(40, 20, kWalker, 2, 0, 0, 1, nullptr, 0)];
  // Two buildings on the building list: the first idle, the second of an always-updated type.
  cBuildingType& plain = map.DefineBuildingType(3, nullptr);
  cBuildingType& always = map.DefineBuildingType(4, nullptr);
  // This tag makes the type count as one that needs every update, even without queued work.
  always.tag = 0x800;
  cUnit& idle = map.PlaceUnit(600, 50, 40, nullptr, TestMap::Part::Building);
  cUnit& busy = map.PlaceUnit(601, 52, 40, nullptr, TestMap::Part::Building);
  // The slot numbers are set by hand because they are the values the sync point at 10701 reports.
  idle.slotIndex = 600;
  busy.slotIndex = 601;
  idle.building->buildingType = &plain;
  busy.building->buildingType = &always;
  // The list is linked by hand in both directions, with the idle building first, so that its
  // absence from the first result means it was skipped.
  gWorld.buildingListHead = &idle;
  idle.nextInList = &busy;
  busy.prevInList = &idle;
  unit->behaviour.orderChanged = 1;

  const uint32_t count = gWorld.worldTickCount;
  fixtures::SyncCapture capture;
  WorldTick();
  std::vector<uint32_t> slots;
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
    if (e.line == 10701)
      slots.push_back(e.value);
  // New soldiers go to the head of their list, so the last one created is updated first and the
  // building comes after them all.
  EXPECT_EQ(slots, (std::vector<uint32_t>{foreign.slotIndex, second.slotIndex, unit->slotIndex, 601}));
  EXPECT_EQ(gWorld.worldTickCount, count + 1);
  EXPECT_FLOAT_EQ(unit->pathBudget, 0.3f);
  EXPECT_FLOAT_EQ(foreign.pathBudget, 0.03f);
  // The mark set before the update has to be used up by it.
  EXPECT_EQ(unit->behaviour.orderChanged, 0);

  // Queued work makes the idle building count.
  idle.orders.Push(kCounting, 0, 0, 0);
  fixtures::SyncCapture again;
  WorldTick();
  slots.clear();
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(again.Finish())))
    if (e.line == 10701)
      slots.push_back(e.value);
  EXPECT_EQ(slots.size(), 5u);
  // The three soldiers take places 0 to 2, so the building with the queued order comes next, ahead
  // of 601, as in the list.
  EXPECT_EQ(slots[3], 600u);
  // The head is global, so both buildings are unlinked before the test ends and later updates do
  // not find them.
  gWorld.buildingListHead = nullptr;
  idle.nextInList = busy.prevInList = nullptr;
}

} // namespace

}  // namespace unitmachine_tests
