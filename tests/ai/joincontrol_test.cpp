// The join rules: the unit classes, the quotas of a new attack group through the exact product,
// the open places of a typed rule with and without a home town, and the saved form.
#include "ai/joincontrol.h"

#include "ai/taccmdform.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tacticalworld.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::TacticalWorld;
using fixtures::TestMap;
using fixtures::U32;
using Quota = std::array<int32_t, kUnitClasses>;

// Plain double arithmetic would round 10 x 0.6 to 6, while the exact product lies just below 6 and
// its integer part is 5. The negative row, -10 x 0.6 giving -5, shows that the cut goes toward
// zero and not downward.
TEST(TruncExactProduct, GivesTheIntegerPartOfTheExactProductInEitherRoundingMode) {
  struct Case {
    int32_t n;
    double c;
    int32_t expected;
  };
  // 0.6 as a double lies just below 0.6; 0.1, 0.2 and 0.4 just above their values.
  const Case cases[] = {{10, 0.6, 5}, {5, 0.6, 2}, {15, 0.6, 8}, {20, 0.6, 11}, {3, 0.6, 1}, {7, 0.6, 4},
                        {10, 0.1, 1}, {10, 0.2, 2}, {10, 0.4, 4}, {30, 0.1, 3}, {-10, 0.6, -5}, {0, 0.6, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TruncExactProduct(c.n, c.c), c.expected) << c.n << " x " << c.c;
    // The guard lives to the end of the loop body, so the expectation above it runs in the mode
    // the test started with and the one below it runs under the guard.
    TruncatingRoundingGuard guard;
    EXPECT_EQ(TruncExactProduct(c.n, c.c), c.expected) << c.n << " x " << c.c << " under the guard";
  }
}

// The order of the members matters: the group is made from t and the form from the group, and C++
// initialises members in the order of their declaration.
struct JoinControlTest : testing::Test {
  TacticalWorld t;
  cTacticalGroup& group = t.Group();
  cTacCmdForm& form = TacticalWorld::AddCommand<cTacCmdForm>(group);
  // A person type of the unit class: 1 to 3 through the attack kind, 6 through mana, 4 flying.
  int32_t TypeOfClass(int32_t unitClass) {
    // Each class has a row of its own, 11 for class 1 up to 16 for class 6. Asking for a class
    // again writes the same values into the same row, so soldiers made earlier keep their class.
    const int32_t id = 10 + unitClass;
    cPersonType& row = t.world.map.DefinePersonType(id, unitClass == 4);
    row.MoveClass = unitClass >= 1 && unitClass <= 3 ? unitClass : 0;
    row.base.properties[10] = unitClass == 6 ? 5 : 0;
    return id;
  }
  cUnit& Member(int32_t slot, int32_t unitClass) {
    cUnit& unit = t.Soldier(slot, 20 + slot % 8, 20, TacticalWorld::kOwner, TypeOfClass(unitClass));
    group.AddUnit(unit, true);
    return unit;
  }
  // The -99 shows up any entry that GetOpenQuota leaves unwritten, which an array of zeros would
  // hide.
  static Quota Open(cJoinControl& rule, cTacCmd& command) {
    Quota q;
    q.fill(-99);
    rule.GetOpenQuota(command, q.data());
    return q;
  }
};

// Several rows fit more than one class, so the expected number shows which test comes first:
// flying beats the worker type, a ship beats its move class, a worker beats mana, and mana beats
// the move class.
TEST_F(JoinControlTest, UnitClassesAreTestedInTheirOrder) {
  TestMap& map = t.world.map;
  cPersonType& flyingWorker = map.DefinePersonType(30, true);
  flyingWorker.Type = 1;
  cPersonType& ship = map.DefinePersonType(31, false, true);
  ship.MoveClass = 2;
  cPersonType& worker = map.DefinePersonType(32);
  worker.Type = 1;
  worker.base.properties[10] = 5;
  cPersonType& caster = map.DefinePersonType(33);
  caster.base.properties[10] = 5;
  caster.MoveClass = 3;
  cPersonType& archer = map.DefinePersonType(34);
  archer.MoveClass = 2;
  cPersonType& other = map.DefinePersonType(35);
  other.MoveClass = 5;
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {418, 8}, {323, 8}, {30, 4}, {31, 5}, {32, 7}, {33, 6}, {34, 2}, {35, 0}, {36, 0}, {9999, 0}, {-1, 0}};
  for (const auto& [type, unitClass] : cases)
    EXPECT_EQ(GetUnitTypeClass(type), unitClass) << type;
}

// With 10 soldiers, an enemy with flyers moves one place from class 6 to class 3: 4 and 2 become 5
// and 1.
TEST_F(JoinControlTest, AnAttackGroupsQuotasFollowTheArmySizeAndTheEnemysFlyers) {
  struct Case {
    int32_t n;
    bool air;
    Quota expected;
  };
  const Case cases[] = {
      {3, false, {0, 2, 0, 1, 0, 0, 0, 0, 0}},
      {10, true, {0, 3, 1, 5, 0, 0, 1, 0, 1}},
      {10, false, {0, 3, 1, 4, 0, 0, 2, 0, 1}},
      {15, true, {0, 5, 1, 8, 0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    t.owner.Ai.ArmySizeTarget = c.n;
    t.owner.EnemyHasAir = c.air;
    cRefPtr<cJoinControl> rule;
    int32_t size = 0;
    CreateTypedJoinControl(rule, t.owner, size);
    // The size is the target itself, not the sum of the quotas: for 10 the places add up to 11.
    EXPECT_EQ(size, c.n);
    auto* typed = dynamic_cast<cTypedJoinControl*>(rule.Get());
    ASSERT_NE(typed, nullptr);
    Quota q;
    std::copy(typed->quotas, typed->quotas + kUnitClasses, q.begin());
    EXPECT_EQ(q, c.expected) << c.n << " " << c.air;
  }
}

// Class 1 has 2 places and one living member, which leaves 1. Class 3 has 1 place and two members,
// and the result stops at 0 instead of going to -1.
TEST_F(JoinControlTest, OpenPlacesWithoutHomeTownAreTheQuotasMinusTheMembers) {
  group.homeTown = nullptr;
  cTypedJoinControl rule;
  rule.quotas[1] = 2;
  rule.quotas[3] = 1;
  Member(10, 1);
  Member(11, 3);
  Member(12, 3);
  cUnit& gone = Member(13, 1);
  // The unit stays in the member list but no longer counts. If it did, class 1 would have no open
  // place and the knight below would be refused.
  gone.flags = 0;
  EXPECT_EQ(Open(rule, form), (Quota{0, 1, 0, 0, 0, 0, 0, 0, 0}));
  cUnit& archer = t.Soldier(20, 30, 30, TacticalWorld::kOwner, TypeOfClass(3));
  cUnit& knight = t.Soldier(21, 30, 32, TacticalWorld::kOwner, TypeOfClass(1));
  cUnit& flyer = t.Soldier(22, 30, 34, TacticalWorld::kOwner, TypeOfClass(4));
  EXPECT_FALSE(rule.CanJoin(form, archer));
  EXPECT_TRUE(rule.CanJoin(form, knight));
  EXPECT_TRUE(rule.CanJoin(form, flyer)) << "a flyer joins whatever the quotas";
  // The plain rule reports zero open places in every class and still lets the archer in, so a zero
  // from it doesn't mean that the group is full.
  cGroupJoinControl open;
  EXPECT_TRUE(open.CanJoin(form, archer));
  EXPECT_EQ(Open(open, form), Quota{});
}

TEST_F(JoinControlTest, PlacesTheHomeTownCannotProduceMoveToClassesItCan) {
  cTypedJoinControl rule;
  // This points into the home town's own array, so the copies below change what the town can
  // produce.
  int32_t* produced = t.town.ProductionClasses;
  struct Case {
    Quota quotas;
    Quota produces;
    std::vector<int32_t> memberClasses;
    Quota expected;
  };
  const Case cases[] = {
      // Nothing produced: every place is lost, only flyers can still join.
      {{0, 2, 1, 1, 0, 0, 1, 0, 1}, {}, {}, {}},
      // Leftover 2 goes one each to the open classes in order.
      {{0, 2, 1, 1, 0, 0, 1, 0, 0}, {0, 7, 0, 7, 0, 0, 0, 0, 0}, {}, {0, 3, 0, 2, 0, 0, 0, 0, 0}},
      // Class 1 is full: the leftover goes round the open class 3 again and again.
      {{0, 1, 2, 1, 0, 0, 0, 0, 0}, {0, 7, 0, 7, 0, 0, 0, 0, 0}, {1}, {0, 0, 0, 3, 0, 0, 0, 0, 0}},
      // Every producible class full: classes with a quota that are produced take one each.
      {{0, 1, 3, 1, 0, 0, 0, 0, 0}, {0, 7, 0, 7, 0, 0, 0, 0, 0}, {1, 3}, {0, 2, 0, 1, 0, 0, 0, 0, 0}},
      // No producible class has a quota: all of it goes to the first of 1, 3, 6, 2 produced.
      {{0, 2, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 7, 0, 0, 0, 7, 0, 0}, {}, {0, 0, 0, 0, 0, 0, 2, 0, 0}},
  };
  // The slot number runs on across the cases, so each member is a fresh unit even though the
  // member list is emptied for each case.
  int32_t slot = 30;
  for (const Case& c : cases) {
    std::copy(c.quotas.begin(), c.quotas.end(), rule.quotas);
    std::copy(c.produces.begin(), c.produces.end(), produced);
    group.members.clear();
    for (int32_t unitClass : c.memberClasses)
      Member(slot++, unitClass);
    EXPECT_EQ(Open(rule, form), c.expected);
  }
  // With nothing produced a flyer still joins, nobody else.
  std::fill(produced, produced + kUnitClasses, 0);
  // The rule still holds the last case's two places for class 1 and the group is empty, so the
  // knight is refused for the missing production and not for a full quota.
  cUnit& knight = t.Soldier(60, 30, 30, TacticalWorld::kOwner, TypeOfClass(1));
  cUnit& flyer = t.Soldier(61, 30, 32, TacticalWorld::kOwner, TypeOfClass(4));
  EXPECT_FALSE(rule.CanJoin(form, knight));
  EXPECT_TRUE(rule.CanJoin(form, flyer));
}

TEST_F(JoinControlTest, TheTypedRuleKeepsNineQuotasInItsSavedForm) {
  fixtures::ArchiveRunner runner;
  cTypedJoinControl rule;
  rule.quotas[0] = 4;
  rule.quotas[8] = 7;
  const std::string bytes = runner.Save([&](SerialArchive& archive) { rule.Serialize(archive); });
  // The form is a version byte of 1, the number of quotas, then the quotas as four bytes each: 1 +
  // 4 + 36 = 41 bytes.
  std::string expected = Bytes({1}) + U32(9) + U32(4);
  for (int k = 1; k < 8; ++k)
    expected += U32(0);
  EXPECT_EQ(bytes, expected + U32(7));

  cTypedJoinControl loaded;
  // The fives make the later check of quotas[2] meaningful: the zero there must come from the
  // load.
  std::fill(loaded.quotas, loaded.quotas + kUnitClasses, 5);
  auto load = [&](const std::string& b) {
    return runner.Load(b, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); });
  };
  EXPECT_EQ(load(Bytes({1}) + U32(2) + U32(8) + U32(9)), 1);
  EXPECT_EQ(loaded.quotas[0], 8);
  EXPECT_EQ(loaded.quotas[1], 9);
  EXPECT_EQ(loaded.quotas[2], 0) << "fewer than nine leave the rest zero";
  // Ten quotas are refused although all 40 bytes are present, so it is the count that fails and
  // not a short input.
  EXPECT_EQ(load(Bytes({1}) + U32(10) + std::string(40, '\0')), -3);
  EXPECT_EQ(load(Bytes({2}) + U32(9) + std::string(36, '\0')), -10);
  cGroupJoinControl open;
  EXPECT_EQ(runner.Load(Bytes({2}), {}, [&](SerialArchive& archive) { open.Serialize(archive); }), -10);
  EXPECT_EQ(runner.Load(Bytes({1}), {}, [&](SerialArchive& archive) { open.Serialize(archive); }), 1);
}

} // namespace
