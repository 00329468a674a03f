// The area commands: the defend command's two sets and the strays it sends back, the clear
// command's targets (the strict radius, the storehouse left out, soldiers fighting for a marked
// building, recent attackers), the building marks of two commands and of a destroyed one, and
// the saved forms.
#include "ai/taccmdarea.h"

#include "SGO/unitorders.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tacticalworld.h"

#include <gtest/gtest.h>

#include <set>

namespace taccmdarea_tests {

namespace {

using fixtures::Bytes;
using fixtures::TacticalWorld;
using fixtures::U32;

// Places soldiers and buildings at chosen distances from {30, 30} and runs the two area commands
// on them. Execute gathers hostile units into sets of slots, hands these to the members through
// their behaviour references and returns true when the command is over. The clear command also
// writes its own address on the buildings it targets; this mark makes the building's attackers
// targets too and is shared between commands covering the same area. Radii are squared distances,
// and the world's tick count decides whether an attack on a member is still recent.
constexpr int32_t kEnemy = TacticalWorld::kEnemy;
constexpr int32_t kEnemyTown = TacticalWorld::kEnemyTown;

struct TacCmdAreaTest : testing::Test {
  // The body runs after t and group have been built, although they are declared further down, so
  // the enemy is added to a complete world.
  TacCmdAreaTest() {
    t.AddEnemy();
    gWorld.worldTickCount = 5000;
  }
  TacticalWorld t;
  cTacticalGroup& group = t.Group();

  cUnit& Member(int32_t slot, MapCoord cell) {
    cUnit& unit = t.Soldier(slot, cell.x, cell.y);
    group.AddUnit(unit, true);
    return unit;
  }
  cUnit& Enemy(int32_t slot, MapCoord cell) { return t.Soldier(slot, cell.x, cell.y, kEnemy); }
  // Reference 0 must hold a UnitIdSet, since the pointer is cast and followed without a test. Call
  // this after a command has handed out its sets.
  static const std::set<uint32_t>& Primary(const cUnit& unit) {
    return static_cast<UnitIdSet*>(unit.behaviour.references[0].Get())->slots;
  }
};

// ---- defend -----------------------------------------------------------------------------------

struct DefendAreaTest : TacCmdAreaTest {
  DefendAreaTest() {
    defend.centre = {30, 30};
    // Squares of 20 for the inner radius and of 40 for the outer one. The hold radius starts equal
    // to the outer radius, and tests that need strays lower it.
    defend.innerRadius = 400.0f;
    defend.outerRadius = 1600.0f;
    defend.holdRadius = 1600.0f;
    defend.engagementDistance = 30.0f;
  }
  cTacCmdDefendArea& defend = TacticalWorld::AddCommand<cTacCmdDefendArea>(group);
};

TEST_F(DefendAreaTest, HostileSoldiersGoIntoTheSetsOfTheirRadiiAndEveryMemberGetsBoth) {
  EXPECT_TRUE(defend.Execute()) << "no members";
  cUnit& a = Member(10, {30, 30});
  cUnit& b = Member(11, {31, 30});
  cUnit& near = Enemy(20, TacticalWorld::AtDistance({30, 30}, 289));
  Enemy(21, TacticalWorld::AtDistance({30, 30}, 900));
  Enemy(22, TacticalWorld::AtDistance({30, 30}, 1600));
  t.Soldier(23, 30, 32); // one of the owner's own, not in any group
  EXPECT_FALSE(defend.Execute());
  EXPECT_EQ(defend.innerSet->slots, (std::set<uint32_t>{20}));
  EXPECT_EQ(defend.outerSet->slots, (std::set<uint32_t>{20, 21})) << "900 only in the outer set; 1600 in none";
  for (cUnit* unit : {&a, &b}) {
    // Comparing pointers shows that the members share the command's own set objects: the outer set
    // in reference 0, the inner set in reference 1.
    EXPECT_EQ(unit->behaviour.references[0].Get(), defend.outerSet.Get());
    EXPECT_EQ(unit->behaviour.references[1].Get(), defend.innerSet.Get());
    EXPECT_EQ(unit->behaviour.limit, 30.0f);
  }
  // The sets are gathered anew at every upkeep.
  near.cellY = 58;
  defend.Execute();
  EXPECT_TRUE(defend.innerSet->slots.empty());
}

TEST_F(DefendAreaTest, StraysAreSentBackBeyondTheHoldRadiusOrIdleBeyondTheInnerOne) {
  // With 900 a ring from 400 to 900 opens in which a member's orders decide: at 800 the idle one
  // counts as a stray, the busy one does not.
  defend.holdRadius = 900.0f;
  cUnit& inside = Member(10, TacticalWorld::AtDistance({30, 30}, 200));
  cUnit& idle = Member(11, TacticalWorld::AtDistance({30, 30}, 800));
  cUnit& busy = Member(12, TacticalWorld::AtDistance({30, 30}, 800));
  cUnit& far = Member(13, TacticalWorld::AtDistance({30, 30}, 1000));
  busy.orders.Push(18, 5 | (50 << 16), 0, 4);
  // This one has orders too, but at 1000 it is beyond the hold radius, where orders no longer
  // protect it from being sent back.
  OrderMoveTo(&far, 5, 50, 0, 4, false, false);
  defend.Execute();
  EXPECT_EQ(inside.orders.count, 0);
  EXPECT_EQ(inside.behaviour.limit, 30.0f);
  EXPECT_EQ(TacticalWorld::MoveTarget(busy), (MapCoord{5, 50})) << "a member with orders stays on them";
  // Both are sent back; the idle one already stands within the hold radius of the centre, so
  // the move leaves it where it is.
  EXPECT_EQ(idle.behaviour.limit, 10.0f);
  EXPECT_EQ(idle.orders.count, 0);
  EXPECT_EQ(far.behaviour.limit, 10.0f);
  const MapCoord back = TacticalWorld::MoveTarget(far);
  EXPECT_NE(back, (MapCoord{5, 50}));
  EXPECT_NE(back, (MapCoord{-1, -1}));
  EXPECT_EQ(TacticalWorld::MoveMode(far), 0u);
  // The new goal has to lie strictly within the hold radius, or the member would count as a stray
  // again on arrival.
  EXPECT_LT(SquaredGridDistance(back, {30, 30}), 900);
}

TEST_F(DefendAreaTest, ApplyingToTheMembersGivesTheSetsWithoutMovingAnybody) {
  // At 392 the member is far beyond this hold radius, so Execute would send it back; the absence
  // of orders below sets ApplyToMembers apart from it.
  defend.holdRadius = 100.0f;
  cUnit& far = Member(10, TacticalWorld::AtDistance({30, 30}, 392));
  Enemy(20, TacticalWorld::AtDistance({30, 30}, 289));
  defend.ApplyToMembers();
  // The sets are filled here as well, without any Execute before.
  EXPECT_EQ(Primary(far), (std::set<uint32_t>{20}));
  EXPECT_EQ(far.behaviour.references[1].Get(), defend.innerSet.Get());
  EXPECT_EQ(far.orders.count, 0);
}

TEST_F(DefendAreaTest, TheSavedFormPutsTheHoldRadiusLast) {
  defend.startTick = 7;
  defend.timeOut = 108000;
  // Moved away from the outer radius, as equal values would hide an exchange of the two in the
  // saved bytes.
  defend.holdRadius = 400.0f;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& archive) { defend.Serialize(archive); });
  // The common block comes first with version, start tick and time-out. Then follow the centre,
  // the inner and outer radius, the engagement distance and finally the hold radius.
  EXPECT_EQ(bytes, Bytes({1, 1}) + TacticalWorld::I32(7) + U32(108000) + TacticalWorld::I32(30) +
                       TacticalWorld::I32(30) + TacticalWorld::F32(400.0f) + TacticalWorld::F32(1600.0f) +
                       TacticalWorld::F32(30.0f) + TacticalWorld::F32(400.0f));
  cTacCmdDefendArea loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), 1);
  EXPECT_EQ(loaded.centre, (MapCoord{30, 30}));
  EXPECT_EQ(loaded.holdRadius, 400.0f);
  EXPECT_EQ(loaded.outerRadius, 1600.0f);
  std::string other = bytes;
  // Changing the first version byte is enough to have the whole block refused.
  other[0] = 0;
  EXPECT_EQ(runner.Load(other, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), -10);
}

// ---- clear ------------------------------------------------------------------------------------

struct ClearAreaTest : TacCmdAreaTest {
  ClearAreaTest() { Configure(clear); }
  // Static and with the command as its argument, so that a second command can be given exactly the
  // same area.
  static void Configure(cTacCmdClearArea& c) {
    c.centre = {30, 30};
    c.radius = 400.0f;
    c.engagementDistance = 50.0f;
    c.kinds = cTacCmdClearArea::kSoldiers | cTacCmdClearArea::kBuildings;
  }
  cTacCmdClearArea& clear = TacticalWorld::AddCommand<cTacCmdClearArea>(group);
  // A soldier of the enemy outside the area whose running order attacks the unit in the slot.
  cUnit& Attacking(int32_t slot, int32_t targetSlot) {
    cUnit& unit = Enemy(slot, {50, 50});
    unit.orders.active = 1;
    unit.orders.running.code = 23;
    // The high half 0x200 says that the target is a unit and the low half is its slot: slot 30
    // gives 0x0200001E.
    unit.orders.running.argA = (0x200u << 16) | static_cast<uint32_t>(targetSlot);
    return unit;
  }
};

TEST_F(ClearAreaTest, AnAreaWithOnlyAStorehouseIsClearAtOnce) {
  cUnit& a = Member(10, {30, 30});
  // A set is put in place first, so that the null afterwards shows the command taking it back.
  a.behaviour.references[0] = AdoptRef(new UnitIdSet);
  // The last argument is the building's type: 89 is left out as a target, while the 7 of the tower
  // below is not.
  cUnit& storehouse = t.world.Building(30, 31, 30, kEnemyTown, 89);
  EXPECT_TRUE(clear.Execute());
  EXPECT_EQ(a.behaviour.references[0].Get(), nullptr) << "the set is taken back";
  EXPECT_EQ(storehouse.clearAreaMark, nullptr);
  // Any other hostile building is a target and carries the mark.
  cUnit& tower = t.world.Building(31, 32, 30, kEnemyTown, 7);
  EXPECT_FALSE(clear.Execute());
  // The storehouse in slot 30 still stands in the area and stays out of the set.
  EXPECT_EQ(Primary(a), (std::set<uint32_t>{31}));
  EXPECT_EQ(a.behaviour.limit, 50.0f);
  EXPECT_EQ(tower.clearAreaMark, &clear);
  // Without the buildings' kind the tower is not looked at.
  clear.kinds = cTacCmdClearArea::kSoldiers;
  EXPECT_TRUE(clear.Execute());
}

TEST_F(ClearAreaTest, ASoldierOnTheRadiusIsNoTarget) {
  Member(10, {30, 30});
  cUnit& enemy = Enemy(20, TacticalWorld::AtDistance({30, 30}, 400));
  EXPECT_TRUE(clear.Execute()) << "the radius test is strict";
  // At 392 the same soldier is just inside the limit of 400, so the position alone turns the
  // result.
  const MapCoord inside = TacticalWorld::AtDistance({30, 30}, 392);
  enemy.cellX = inside.x;
  enemy.cellY = inside.y;
  EXPECT_FALSE(clear.Execute());
  EXPECT_EQ(clear.targets->slots, (std::set<uint32_t>{20}));
  clear.kinds = cTacCmdClearArea::kBuildings;
  EXPECT_TRUE(clear.Execute()) << "soldiers are collected only with their kind";
}

TEST_F(ClearAreaTest, AnAttackerFarOutsideKeepsTheCommandAliveFor600Updates) {
  cUnit& a = Member(10, {30, 30});
  // Far outside the radius, so that nothing but the attack record can make this soldier a target.
  cUnit& attacker = Enemy(20, {55, 55});
  a.behaviour.lastAttacker = &attacker;
  a.behaviour.lastAttack.time = 5000;
  // The ages are 0, 600 and 601 updates, and 600 still counts. At 4999 the attack lies ahead of
  // the clock and does not count either.
  for (const auto& [now, alive] :
       std::initializer_list<std::pair<uint32_t, bool>>{{5000, true}, {5600, true}, {5601, false}, {4999, false}}) {
    gWorld.worldTickCount = now;
    EXPECT_EQ(clear.Execute(), !alive) << now;
  }
  // Back within the 600 updates the attacker is found again, so the runs that returned true left
  // nothing behind that would block it.
  gWorld.worldTickCount = 5100;
  EXPECT_FALSE(clear.Execute());
  EXPECT_EQ(clear.targets->slots, (std::set<uint32_t>{20}));
  attacker.flags = 0;
  EXPECT_TRUE(clear.Execute()) << "a dead attacker does not count";
}

TEST_F(ClearAreaTest, TwoCommandsResetEachOthersMarksAndTheLastToRunStands) {
  Member(10, {30, 30});
  cTacticalGroup& other = t.Group();
  cUnit& b = t.Soldier(11, 30, 31);
  other.AddUnit(b, true);
  cTacCmdClearArea& second = TacticalWorld::AddCommand<cTacCmdClearArea>(other);
  Configure(second);
  cUnit& tower = t.world.Building(30, 31, 30, kEnemyTown, 7);
  // Stands outside the area and gets into the targets through its attack on the tower alone.
  Attacking(21, 30);

  clear.Execute();
  EXPECT_EQ(tower.clearAreaMark, &clear);
  // Both slots appear after a single run, so the tower already has its mark when the soldier's
  // target is tested.
  EXPECT_EQ(clear.targets->slots, (std::set<uint32_t>{21, 30})) << "the tower's attacker fights for it";
  second.Execute();
  EXPECT_EQ(tower.clearAreaMark, &second);
  EXPECT_EQ(second.targets->slots, (std::set<uint32_t>{21, 30}));
  // The first one's soldiers-only pass no longer finds the mark it set.
  clear.kinds = cTacCmdClearArea::kSoldiers;
  EXPECT_TRUE(clear.Execute());

  // A destroyed command leaves no mark behind.
  other.commands.clear();
  EXPECT_EQ(tower.clearAreaMark, nullptr);
}

TEST_F(ClearAreaTest, AnAttackOnADeadOrUnmarkedUnitDoesNotCount) {
  Member(10, {30, 30});
  cUnit& tower = t.world.Building(30, 31, 30, kEnemyTown, 7);
  cUnit& attacker = Attacking(21, 30);
  // Without the buildings' kind the command does not mark the tower itself, which lets the test
  // set the mark by hand.
  clear.kinds = cTacCmdClearArea::kSoldiers;
  EXPECT_TRUE(clear.Execute()) << "the tower carries no mark";
  tower.clearAreaMark = &clear;
  EXPECT_FALSE(clear.Execute());
  tower.flags = 0;
  EXPECT_TRUE(clear.Execute()) << "the marked tower is dead";
  // Brought back to life before the order is changed, so that a dead target cannot be the reason
  // for the next result.
  tower.flags = kUnitAlive;
  attacker.orders.running.argA = (0x100u << 16) | 30u;
  EXPECT_TRUE(clear.Execute()) << "not a unit target";
  attacker.orders.running.argA = (0x200u << 16) | 30u;
  attacker.orders.active = 0;
  EXPECT_TRUE(clear.Execute()) << "the order does not run";
}

TEST_F(ClearAreaTest, AfterALoadTheMembersLoseTheSetUntilTheNextUpkeep) {
  cUnit& a = Member(10, {30, 30});
  Enemy(20, {31, 30});
  clear.startTick = 3;
  clear.timeOut = 108000;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& archive) { clear.Serialize(archive); });
  // Behind the common block come the centre, the radius, the engagement distance and the kinds,
  // where soldiers and buildings together give 3.
  EXPECT_EQ(bytes, Bytes({1, 1}) + TacticalWorld::I32(3) + U32(108000) + TacticalWorld::I32(30) +
                       TacticalWorld::I32(30) + TacticalWorld::F32(400.0f) + TacticalWorld::F32(50.0f) + U32(3));
  cRefPtr<cTacCmdClearArea> loaded = AdoptRef(new cTacCmdClearArea);
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& archive) { loaded->Serialize(archive); }), 1);
  EXPECT_EQ(loaded->kinds, 3u);
  EXPECT_EQ(loaded->radius, 400.0f);
  // Destroys the fixture's command; from here on the name clear refers to nothing and loaded takes
  // its place.
  group.commands.clear();
  // The saved block contains no group, so the loaded command has to be tied to one before PostLoad
  // reaches for the members.
  loaded->SetGroup(&group);
  group.commands.push_back(loaded);
  // Stands for a set that came with the member's own record; PostLoad must drop it, and the next
  // Execute hands out the command's set.
  a.behaviour.references[0] = AdoptRef(new UnitIdSet);
  const float loadedLimit = a.behaviour.limit;
  group.PostLoad();
  EXPECT_EQ(a.behaviour.references[0].Get(), nullptr);
  // The member keeps the engagement distance its own record gave it: the game goes on as saved.
  EXPECT_EQ(a.behaviour.limit, loadedLimit);
  EXPECT_FALSE(loaded->Execute());
  EXPECT_EQ(Primary(a), (std::set<uint32_t>{20}));
}

} // namespace

}  // namespace taccmdarea_tests
