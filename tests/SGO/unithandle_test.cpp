// Unit handles: resolving through the serial and the alive flag, comparisons, and the saved
// form of live and stale handles.
#include "SGO/unithandle.h"

#include "SGO/sgo.h"
#include "fixtures/archivebytes.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Two fixed slots of the global unit table serve as targets, since a handle is saved by slot
// number and compared by slot order.
struct UnitHandleTest : testing::Test {
  cUnit& a = gWorld.objekty.units[11];
  cUnit& b = gWorld.objekty.units[12];
  void SetUp() override {
    // The alive flag must be set before a test makes a handle, because a handle made from a dead
    // unit is empty from the start.
    a.flags = kUnitAlive;
    b.flags = kUnitAlive;
  }
  void TearDown() override {
    // The table outlives the fixture, so both slots are emptied for later tests.
    a.Clear();
    b.Clear();
  }
};

TEST_F(UnitHandleTest, ADyingUnitResolvesToNullBeforeItsSlotIsReleased) {
  UnitHandle handle(&a);
  EXPECT_EQ(handle.Get(), &a);
  // Only the flag changes and the serial still matches, so the flag alone has to be enough to make
  // the handle resolve to null.
  a.flags &= ~kUnitAlive;
  EXPECT_EQ(handle.Get(), nullptr);
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(handle.unit, &a); // the handle keeps what it was given
}

TEST_F(UnitHandleTest, AReusedSlotMakesTheOldHandleStale) {
  UnitHandle old(&a);
  a.flags = 0;
  // A new serial is what tells the slot's next occupant from the last one; the address and the
  // alive flag are the same for both.
  ++a.serial;
  a.flags = kUnitAlive;
  EXPECT_EQ(old.Get(), nullptr);
  EXPECT_EQ(UnitHandle(&a).Get(), &a);
}

TEST_F(UnitHandleTest, ADeadUnitGivesAnEmptyHandle) {
  a.flags = 0;
  UnitHandle handle(&a);
  EXPECT_EQ(handle.unit, nullptr);
  EXPECT_EQ(handle.serial, 0u);
  handle = &b;
  EXPECT_EQ(handle.Get(), &b);
}

TEST_F(UnitHandleTest, EqualsResolvesAndRawEqualityDoesNot) {
  UnitHandle live(&a), stale(&b);
  b.flags = 0;
  EXPECT_TRUE(live.Equals(&a));
  EXPECT_TRUE(stale.Equals(nullptr));
  EXPECT_TRUE(stale.Equals(&b)); // a dead unit counts as null
  EXPECT_TRUE(UnitHandle().Equals(nullptr));
  EXPECT_TRUE(live.NotEquals(&b));
  UnitHandle copy = stale;
  EXPECT_TRUE(copy == stale);
  // Raw equality compares what is stored: the copy still holds the address of b, even though both
  // handles resolve to null.
  EXPECT_FALSE(copy == UnitHandle());
  UnitHandle nullA, nullB;
  // Without a unit the serial carries no meaning, so two null handles are equal whatever it holds.
  nullB.serial = 7;
  EXPECT_TRUE(nullA == nullB);
}

TEST_F(UnitHandleTest, LessPutsEveryStaleHandleFirstAndLiveOnesBySlot) {
  UnitHandle first(&a), second(&b), empty;
  UnitHandle stale(&b);
  // Changing the handle's serial instead of the unit's makes this one stale while b stays alive
  // for the handle named second.
  ++stale.serial;
  EXPECT_TRUE(UnitHandle::Less(first, second));
  EXPECT_FALSE(UnitHandle::Less(second, first));
  EXPECT_TRUE(UnitHandle::Less(stale, first));
  EXPECT_FALSE(UnitHandle::Less(stale, empty));
  EXPECT_FALSE(UnitHandle::Less(empty, stale));
  EXPECT_FALSE(UnitHandle::Less(first, stale));
  EXPECT_TRUE(UnitHandle::LessOrEqual(stale, empty));
  EXPECT_TRUE(UnitHandle::LessOrEqual(first, first));
  EXPECT_FALSE(UnitHandle::LessOrEqual(second, first));
  std::set<UnitHandle, UnitHandleLess> set{second, stale, first, empty};
  // The stale and the empty handle are equivalent in this order, so the set keeps one of them:
  // four go in and three remain.
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.begin()->Get(), nullptr);
}

TEST_F(UnitHandleTest, SavedAsSlotPlusOneAndSerialAndStaleAsZeros) {
  fixtures::ArchiveRunner runner;
  a.serial = 41;
  UnitHandle live(&a), stale(&b);
  b.flags = 0;
  std::string bytes = runner.Save([&](SerialArchive& ar) {
    live.Serialize(ar);
    stale.Serialize(ar);
  });
  // Slot 11 is written as 12, which leaves 0 free to mean no unit.
  EXPECT_EQ(bytes, fixtures::ByteWriter().U32(12).U32(41).U32(0).U32(0).Bytes());
  UnitHandle loaded, empty;
  EXPECT_EQ(runner.Load(bytes, {},
                        [&](SerialArchive& ar) {
                          loaded.Serialize(ar);
                          empty.Serialize(ar);
                        }),
            1);
  EXPECT_EQ(loaded.Get(), &a);
  EXPECT_EQ(empty.unit, nullptr);
  UnitHandle damaged;
  // 5000 lies outside the table, so loading has to give null and not an address past its end.
  runner.Load(fixtures::ByteWriter().U32(5000).U32(3).Bytes(), {},
              [&](SerialArchive& ar) { damaged.Serialize(ar); });
  EXPECT_EQ(damaged.unit, nullptr);
  a.serial = 1;
}

} // namespace
