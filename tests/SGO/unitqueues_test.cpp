// The queues of orders and commands: growth of the ring, pushes at both ends, aborting, the
// questions the computer player asks, the hand-over with phase 2, and the saved form.
#include "SGO/units.h"

#include "SGO/sgo.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"
#include "fixtures/unitbodywriter.h"

#include <gtest/gtest.h>
#include <vector>

namespace unitqueues_tests {

namespace {

using fixtures::TestMap;

// One call seen by RecordCall. The defaulted equality lets a test compare whole lists of calls,
// order included.
struct HandlerCall {
  int code;
  int phase;
  int kind;
  bool operator==(const HandlerCall&) const = default;
};
// Kept outside the fixture because RecordCall is a plain function and has no fixture to reach;
// SetUp empties it before each test.
std::vector<HandlerCall> gCalls;

// Stands in for the command handlers of codes 1 to 6. It answers true for code 3 only, so a test
// can tell a handler's answer from a new count: Push gives 1 for code 3 and 0 for code 2.
bool RecordCall(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  EXPECT_EQ(&unit, queue.owner);
  gCalls.push_back({record.code, phase, unit.GetUnitKind()});
  return record.code == 3;
}

// Works on the command queue of slot 7. The handler tables are globals shared by the whole test
// run, so both are copied in SetUp and put back in TearDown; otherwise later tests would run with
// RecordCall in them.
struct UnitQueueTest : testing::Test {
  TestMap map{16, 16, fixtures::OnWorldMap{}};
  cUnit& unit = map.Slot(7);
  UnitControlInfo& queue = unit.commands;
  UnitQueueHandler savedCommands[kUnitKinds][kUnitQueueCodes];
  UnitQueueHandler savedOrders[kUnitKinds][kUnitQueueCodes];

  void SetUp() override {
    gCalls.clear();
    unit.slotIndex = 7;
    std::copy(&gUnitCommandTable[0][0], &gUnitCommandTable[0][0] + kUnitKinds * kUnitQueueCodes,
              &savedCommands[0][0]);
    std::copy(&gUnitOrderTable[0][0], &gUnitOrderTable[0][0] + kUnitKinds * kUnitQueueCodes, &savedOrders[0][0]);
    // The recorder is set for each kind, so a test need not care which kind its unit has. The
    // order table is left as it is, and HandOverNeedsOwnerAndHandler relies on that.
    for (int kind = 0; kind < kUnitKinds; ++kind)
      for (int code : {1, 2, 3, 4, 5, 6})
        gUnitCommandTable[kind][code] = RecordCall;
  }
  void TearDown() override {
    std::copy(&savedCommands[0][0], &savedCommands[0][0] + kUnitKinds * kUnitQueueCodes,
              &gUnitCommandTable[0][0]);
    std::copy(&savedOrders[0][0], &savedOrders[0][0] + kUnitKinds * kUnitQueueCodes, &gUnitOrderTable[0][0]);
  }
  // Waiting(i) counts from the oldest record, so the result shows the order of age wherever the
  // head stands in the ring.
  std::vector<int> WaitingCodes() {
    std::vector<int> codes;
    for (int32_t i = 0; i < queue.count; ++i)
      codes.push_back(queue.Waiting(i).code);
    return codes;
  }
};

TEST_F(UnitQueueTest, TheRingGrowsToFiveThenTenKeepingTheOrder) {
  // Push answers with the new count, which equals the code here because the codes run from 1 to 5.
  for (uint8_t code = 1; code <= 5; ++code)
    EXPECT_EQ(queue.Push(code, code * 10u, 0, 0), code);
  EXPECT_EQ(queue.capacity, 5);
  // The sixth record finds five places taken, so the ring goes from 5 to 10 before it is stored.
  EXPECT_EQ(queue.Push2(6, 60, 0, 0), 6);
  EXPECT_EQ(queue.capacity, 10);
  EXPECT_EQ(queue.head, 0);
  EXPECT_EQ(WaitingCodes(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(queue.Waiting(5).argA, 60u);
  // Without the immediate flag a push only stores the record; no handler may run.
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(UnitQueueTest, PushFrontAtTheLastPlaceOfTheRingBecomesTheOldest) {
  // Room has to exist before the head can be set by hand to the last of the five places.
  queue.Grow(0);
  queue.head = 4;
  queue.Push(1, 0, 0, 0); // at index 4
  UnitMicroOp record;
  record.Set(2, 7, 8, 9);
  // A state word beside the code and arguments shows that the whole record is copied.
  record.state.w[5] = 55;
  // The answer is again the new count. The head steps back from 4 to 3, and the record already at
  // 4 becomes the second oldest.
  EXPECT_EQ(queue.PushFront(record), 2);
  EXPECT_EQ(queue.head, 3);
  EXPECT_EQ(queue.ring[3].code, 2);
  EXPECT_EQ(queue.ring[3].state.w[5], 55u);
  EXPECT_EQ(WaitingCodes(), (std::vector<int>{2, 1}));
  // Into a full ring in front: it grows first and the new record still leads.
  queue.Push(3, 0, 0, 0);
  queue.Push(4, 0, 0, 0);
  queue.Push(5, 0, 0, 0);
  // By now the five records lie at places 3, 4, 0, 1 and 2, so growth meets a wrapped ring and
  // must carry their order over, not their places.
  queue.PushInFront(6, 0, 0, 0);
  EXPECT_EQ(queue.capacity, 10);
  EXPECT_EQ(WaitingCodes(), (std::vector<int>{6, 2, 1, 3, 4, 5}));
}

// AbortAll deals with waiting records only: the running one survives in each case. A soldier's
// records are handed over in phase 2, while the other owners' queues are simply emptied.
TEST_F(UnitQueueTest, AbortAllByOwnerAndLock) {
  map.DefinePersonType(3);
  struct Case {
    const char* what;
    TestMap::Part part;
    bool locked;
    std::vector<HandlerCall> calls;
    int32_t countAfter;
  } cases[] = {
      {"a soldier's records go to their handlers oldest first", TestMap::Part::Soldier, false,
       {{4, 2, 0}, {1, 2, 0}, {5, 2, 0}}, 0},
      {"a building's queue empties without a handler", TestMap::Part::Building, false, {}, 0},
      {"a plain object's queue empties without a handler", TestMap::Part::None, false, {}, 0},
      {"a locked queue keeps everything", TestMap::Part::Soldier, true, {}, 3},
  };
  // Each case gets a slot of its own, so nothing queued by one case reaches the next.
  int32_t slot = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    cUnit& owner = map.PlaceUnit(slot, 2, 2, nullptr, c.part, 3);
    owner.slotIndex = static_cast<uint32_t>(slot++);
    UnitControlInfo& q = owner.commands;
    q.active = 1;
    q.running.Set(6, 0, 0, 0);
    // The codes are out of numerical order, so calls sorted by code could not pass for calls
    // sorted by age.
    for (uint8_t code : {4, 1, 5})
      q.Push(code, 0, 0, 0);
    // The lock is set after the pushes, so the case depends on how AbortAll treats it and on
    // nothing else.
    q.locked = c.locked;
    q.AbortAll();
    EXPECT_EQ(gCalls, c.calls);
    EXPECT_EQ(q.count, c.countAfter);
    EXPECT_EQ(q.running.code, 6);
    if (c.countAfter == 0) {
      EXPECT_EQ(q.head, 0);
    }
  }
}

// With the immediate flag set, Push hands the record to its handler in phase 2 and stores nothing,
// so its answer is the handler's and no longer a count.
TEST_F(UnitQueueTest, AnImmediatePushGoesToItsHandlerOnce) {
  queue.Push(1, 0, 0, 0);
  queue.SetImmediate(1);
  EXPECT_EQ(queue.Push(3, 0, 0, 0), 1); // the handler's answer
  // A refused record is not queued either: the count stays at the one record pushed before the
  // flag was set.
  EXPECT_EQ(queue.Push(2, 0, 0, 0), 0);
  EXPECT_EQ(queue.count, 1);
  EXPECT_EQ(gCalls, (std::vector<HandlerCall>{{3, 2, 0}, {2, 2, 0}}));
  // Append and PushFront do not look at the flag.
  UnitMicroOp record;
  record.Set(4, 0, 0, 0);
  queue.Append(record);
  EXPECT_EQ(queue.count, 2);
  // The running record re-queued while immediate is handed over as well, marked re-queued.
  queue.running.Set(5, 0, 0, 0);
  // The handler's false comes back as 0. The count stays at 2, so the record was handed over
  // without also joining the waiting ones.
  EXPECT_EQ(queue.RequeueRunning(), 0);
  EXPECT_EQ(queue.running.requeued, 1);
  EXPECT_EQ(gCalls.back(), (HandlerCall{5, 2, 0}));
  EXPECT_EQ(queue.count, 2);
}

// An active running record comes before the waiting ones, and without it the oldest waiting record
// is current. Code 0 counts as current but not as a command.
TEST_F(UnitQueueTest, CurrentAndHasCommands) {
  UnitMicroOp out;
  EXPECT_FALSE(queue.GetCurrent(out));
  EXPECT_FALSE(queue.HasCommands());
  queue.Push(4, 40, 0, 0);
  queue.Push(5, 50, 0, 0);
  ASSERT_TRUE(queue.GetCurrent(out));
  EXPECT_EQ(out.code, 4); // the oldest
  EXPECT_EQ(out.argA, 40u);
  EXPECT_TRUE(queue.HasCommands());
  queue.active = 1;
  queue.running.Set(0, 1, 2, 3);
  ASSERT_TRUE(queue.GetCurrent(out));
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.argC, 3u);
  // Removes the waiting 4 and 5, leaving the running code 0 as the only record to judge by.
  queue.AbortAll();
  EXPECT_FALSE(queue.HasCommands()); // only the idle command runs
  queue.running.code = 2;
  EXPECT_TRUE(queue.HasCommands());
}

// A hand-over needs a queue with an owner, a code within the tables and an entry for it. When one
// is missing the answer is 0, and the single recorded call at the end proves that no handler ran.
TEST_F(UnitQueueTest, HandOverNeedsOwnerAndHandler) {
  UnitMicroOp record;
  record.Set(3, 0, 0, 0);
  EXPECT_EQ(DispatchUnitCommand(queue, record, 2), 1);
  EXPECT_EQ(gCalls, (std::vector<HandlerCall>{{3, 2, 0}}));
  record.code = 40; // beyond the tables, as a damaged save may hold
  EXPECT_EQ(DispatchUnitCommand(queue, record, -1), 0);
  record.code = 3;
  // The owner is set first, so that the missing table entry is the only reason left for a refusal.
  unit.orders.owner = &unit;
  EXPECT_EQ(DispatchUnitCommand(unit.orders, record, -1), 0); // the order table has no entry
  UnitControlInfo orphan;
  EXPECT_EQ(DispatchUnitCommand(orphan, record, -1), 0);
  EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(UnitQueueTest, SavedFormByteForByte) {
  queue.active = 1;
  queue.running.Set(9, 1, 2, 3);
  queue.running.state.w[3] = 0x33;
  queue.running.state.w[4] = 0x44;
  queue.Grow(0);
  // Starting away from place 0 shows that the saved records follow their age and not their index
  // in the ring.
  queue.head = 3;
  queue.Push(4, 5, 6, 7);
  queue.Push(8, 0, 0, 0); // wraps to index 0
  queue.Waiting(1).requeued = 1;
  queue.stopIdle = 1;
  queue.immediate = 1;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(queue); });

  fixtures::QueueBody body;
  // The owner is written as its slot plus one: slot 7 gives 8, and the loading test below turns 8
  // back into units[7].
  body.ownerSlot = 8;
  body.running.code = 9;
  body.running.a = 1, body.running.b = 2, body.running.c = 3;
  body.running.w[3] = 0x33;
  body.running.w[4] = 0x44;
  body.active = true;
  body.waiting.resize(2);
  body.waiting[0].code = 4;
  body.waiting[0].a = 5, body.waiting[0].b = 6, body.waiting[0].c = 7;
  body.waiting[1].code = 8;
  body.waiting[1].requeued = true;
  body.stopIdle = body.immediate = true;
  EXPECT_EQ(bytes, fixtures::Embedded("UnitControlInfo", fixtures::WriteQueueBody(body)));
}

// Room comes in the steps of 5 and 10, so seven records give a capacity of 10 and not 7. They are
// packed from place 0, which puts the seventh at ring[6].
TEST_F(UnitQueueTest, LoadingSevenRecordsMakesRoomForTen) {
  fixtures::QueueBody body;
  body.ownerSlot = 8;
  body.level = 1;
  for (uint8_t code = 1; code <= 7; ++code) {
    fixtures::MicroOpBody op;
    op.code = code;
    op.w[9] = code;
    body.waiting.push_back(op);
  }
  fixtures::ArchiveRunner runner;
  UnitControlInfo loaded;
  ASSERT_EQ(runner.Load(fixtures::Embedded("UnitControlInfo", fixtures::WriteQueueBody(body)), {},
                        [&](SerialArchive& a) { a.SerializeObject(loaded); }),
            1);
  EXPECT_EQ(loaded.capacity, 10);
  EXPECT_EQ(loaded.head, 0);
  ASSERT_EQ(loaded.count, 7);
  EXPECT_EQ(loaded.ring[6].code, 7);
  EXPECT_EQ(loaded.ring[6].state.w[9], 7u);
  EXPECT_EQ(loaded.owner, &gWorld.objekty.units[7]);
  EXPECT_EQ(loaded.level, 1u);
}

// A good load answers 1. Bad versions, owners and counts give -10, and a wrong class name gives
// -2.
TEST_F(UnitQueueTest, BadRecordsAreRefused) {
  fixtures::QueueBody body;
  body.waiting.resize(1);
  std::string good = fixtures::WriteQueueBody(body);
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"record version 2",
       [&] {
         std::string b = good;
         const std::string op = fixtures::WriteMicroOpBody(body.waiting[0]);
         // The search runs from the end because the running record comes earlier in the body and
         // may have the same bytes. The first byte of the record is its version.
         b[b.rfind(op)] = 2;
         return b;
       }(),
       -10},
      {"queue version 2", std::string(1, '\2') + good.substr(1), -10},
      {"owner beyond the table", [&] {
         fixtures::QueueBody far = body;
         // Less one this is slot 1002, the first beyond the table, whose last slot is 1001.
         far.ownerSlot = 1003;
         return fixtures::WriteQueueBody(far);
       }(),
       -10},
      {"negative count", [&] {
         fixtures::QueueBody none = body;
         none.waiting.clear();
         std::string b = fixtures::WriteQueueBody(none);
         // With no waiting records the count starts 24 bytes before the end. All bits set read as
         // -1.
         b.replace(b.size() - 24, 4, fixtures::U32(0xFFFFFFFFu));
         return b;
       }(),
       -10},
      {"another class in the record's place", [&] {
         std::string b = good;
         const size_t at = b.rfind(fixtures::Embedded("UnitMicroOp", ""));
         // The other name has the same eleven letters in length, so it is the name itself that
         // fails to match.
         b.replace(at, 4 + 11 + 1, fixtures::Embedded("UnitMicroOX", ""));
         return b;
       }(),
       -2},
  };
  for (const Case& c : cases) {
    fixtures::ArchiveRunner runner;
    // A fresh queue for each case, so a half-finished load cannot affect the next.
    UnitControlInfo loaded;
    EXPECT_EQ(runner.Load(fixtures::Embedded("UnitControlInfo", c.bytes), {},
                          [&](SerialArchive& a) { a.SerializeObject(loaded); }),
              c.code)
        << c.what;
  }
}

} // namespace

}  // namespace unitqueues_tests
