// The tactical group: its upkeep (members, home town, starting, timing out and following
// commands, idle release), joining, the back pointers of its members, the saved form with its
// versions and damage checks, the game's list after loading, and the placement of new units.
#include "ai/tacticalgroup.h"

#include "ai/joincontrol.h"
#include "ai/taccmdform.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tacticalworld.h"

#include <gtest/gtest.h>

namespace tacticalgroup_tests {

namespace {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::TacticalWorld;
using fixtures::U32;

std::string F32(float v) { return TacticalWorld::F32(v); }
std::string I32(int32_t v) { return TacticalWorld::I32(v); }

struct TacticalGroupTest : testing::Test {
  TacticalWorld t;
  cTacticalGroup& group = t.Group();

  template <typename T> static T& Add(cTacticalGroup& g) { return TacticalWorld::AddCommand<T>(g); }
  cTacCmdNop& HeldNop() {
    cTacCmdNop& nop = Add<cTacCmdNop>(group);
    nop.hold = true;
    return nop;
  }
};

TEST_F(TacticalGroupTest, TheUpkeepDropsAHomeTownThatChangedOwner) {
  group.Update();
  EXPECT_EQ(group.homeTown, &t.town);
  t.town.OwnerPlayer = &t.world.Player(3);
  group.Update();
  EXPECT_EQ(group.homeTown, nullptr);
}

TEST_F(TacticalGroupTest, TheUpkeepRemovesMembersThatLeftThePlayerAndReleasesThem) {
  cUnit& stays = t.Soldier(10, 20, 20);
  cUnit& converted = t.Soldier(11, 22, 20);
  cUnit& dead = t.Soldier(12, 24, 20);
  cUnit& ownBuilding = t.world.Building(13, 30, 30, TacticalWorld::kTown);
  cUnit& freeBuilding = t.world.Building(14, 34, 30, 0);
  t.world.Town(5, 3);
  cUnit& foreignBuilding = t.world.Building(15, 38, 30, 5);
  cUnit& plain = t.world.map.PlaceUnit(16, 40, 40, nullptr);
  for (cUnit* unit : {&stays, &converted, &dead, &ownBuilding, &freeBuilding, &foreignBuilding, &plain}) {
    group.AddUnit(*unit, true);
    unit->behaviour.limit = 5.0f;
  }
  converted.soldier->OwnerPlayer = &t.world.Player(3);
  dead.flags = 0;
  group.Update();
  ASSERT_EQ(group.members.size(), 3u);
  EXPECT_EQ(group.members[0].Get(), &stays);
  EXPECT_EQ(group.members[1].Get(), &ownBuilding);
  EXPECT_EQ(group.members[2].Get(), &freeBuilding);
  // The ones that left are released and name no group any more; the stale one is dropped.
  for (cUnit* unit : {&converted, &foreignBuilding, &plain}) {
    EXPECT_EQ(unit->behaviour.limit, kNoEngagementLimit);
    EXPECT_EQ(unit->tacticalGroup, nullptr);
  }
  EXPECT_EQ(dead.tacticalGroup, nullptr);
  EXPECT_EQ(stays.tacticalGroup, &group);
}

TEST_F(TacticalGroupTest, AMemberLeavingInAnyWayNamesNoGroup) {
  cUnit& converted = t.Soldier(10, 20, 20);
  cUnit& removed = t.Soldier(11, 22, 20);
  cUnit& last = t.Soldier(12, 24, 20);
  for (cUnit* unit : {&converted, &removed, &last})
    group.AddUnit(*unit, true);
  converted.soldier->OwnerPlayer = &t.world.Player(3);
  group.Update();
  group.RemoveUnit(removed);
  EXPECT_EQ(removed.tacticalGroup, nullptr);
  EXPECT_EQ(converted.tacticalGroup, nullptr);
  // A unit that joined another group meanwhile keeps that one.
  cTacticalGroup& other = t.Group();
  other.AddUnit(converted, true);
  group.members.emplace_back(&converted);
  group.RemoveUnit(converted);
  EXPECT_EQ(converted.tacticalGroup, &other);
  // The review removes and destroys the emptied group: its members forget it.
  EXPECT_EQ(last.tacticalGroup, &group);
  gGame.TacticalGroups.pop_front();
  EXPECT_EQ(last.tacticalGroup, nullptr);
  EXPECT_EQ(converted.tacticalGroup, &other);
}

TEST_F(TacticalGroupTest, AnIdleGroupReleasesItsMembersOnlyTwoPlannerRunsAfterItsLastCommand) {
  cUnit& a = t.Soldier(10, 20, 20);
  group.AddUnit(a, true);
  group.lastPlannerRun = 5;
  for (const auto& [runs, released] : std::initializer_list<std::pair<int32_t, bool>>{
           {5, false}, {6, false}, {7, true}, {4, true}}) {
    a.behaviour.limit = 1.0f;
    t.owner.PlannerRunCounter = runs;
    group.Update();
    EXPECT_EQ(a.behaviour.limit == kNoEngagementLimit, released) << runs;
    EXPECT_EQ(group.lastPlannerRun, 5u) << "only an upkeep with a command stamps it";
  }
  HeldNop();
  t.owner.PlannerRunCounter = 9;
  group.Update();
  EXPECT_EQ(group.lastPlannerRun, 9u);
}

TEST_F(TacticalGroupTest, CommandsStartTimeOutAndHandOverToTheirFollowers) {
  cUnit& a = t.Soldier(10, 20, 20);
  group.AddUnit(a, true);
  a.behaviour.limit = 1.0f;
  cTacCmdNop& first = HeldNop();
  first.timeOut = 10;
  gGame.Timers.GameSecondClock = 500;
  group.Update();
  EXPECT_EQ(first.startTick, 500);
  EXPECT_EQ(a.behaviour.limit, first.engagementDistance);
  // A clock set back below the start ends it.
  gGame.Timers.GameSecondClock = 499;
  group.Update();
  EXPECT_TRUE(group.commands.empty());

  // A finished command hands over: its follower starts afresh.
  Add<cTacCmdNop>(group);
  cTacCmdNop& follower = HeldNop();
  follower.startTick = 77;
  group.Update();
  ASSERT_EQ(group.commands.size(), 1u);
  EXPECT_EQ(group.commands.front().Get(), &follower);
  EXPECT_EQ(follower.startTick, -1);
}

TEST_F(TacticalGroupTest, JoiningAndStatusFollowTheFirstCommand) {
  EXPECT_EQ(group.GetStatus(), 2) << "no commands, no members";
  cUnit& a = t.Soldier(10, 20, 20);
  EXPECT_FALSE(group.CanJoin(a, true)) << "without commands nobody joins";
  group.AddUnit(a, false);
  EXPECT_EQ(group.GetStatus(), 1);
  EXPECT_EQ(a.tacticalGroup, &group);

  cUnit& b = t.Soldier(11, 22, 20);
  HeldNop();
  group.AddUnit(b, false);
  EXPECT_EQ(group.members.size(), 1u) << "the first command refuses";
  EXPECT_EQ(b.tacticalGroup, nullptr);
  group.AddUnit(b, true);
  EXPECT_EQ(group.members.size(), 2u);
  EXPECT_EQ(b.tacticalGroup, &group);
}

TEST_F(TacticalGroupTest, StrengthSumsTheSoldiersAttackValues) {
  cUnit& a = t.Soldier(10, 20, 20);
  cUnit& b = t.Soldier(11, 22, 20);
  cUnit& house = t.world.Building(12, 30, 30, TacticalWorld::kTown);
  a.soldier->CurrentProps.properties[0] = 3;
  a.soldier->CurrentProps.properties[16] = 4;
  b.soldier->CurrentProps.properties[0] = 10;
  for (cUnit* unit : {&a, &b, &house})
    group.AddUnit(*unit, true);
  EXPECT_EQ(group.GetStrength(), 17.0f);
  b.flags = 0;
  EXPECT_EQ(group.GetStrength(), 7.0f);
}

// ---- saved form -------------------------------------------------------------------------------

struct TacticalGroupSaveTest : TacticalGroupTest {
  fixtures::ArchiveRunner runner;

  int Load(const std::string& bytes, cRefPtr<cTacticalGroup>& out) {
    return runner.Load(bytes, {}, [&](SerialArchive& archive) {
      RegisterTacticalPrototypes(archive);
      cSerializable* p = nullptr;
      archive.SerializeObjectPtr(p);
      out = AdoptRef(dynamic_cast<cTacticalGroup*>(p));
    });
  }
  static std::string Handle(uint32_t slot, uint32_t serial) { return U32(slot + 1) + U32(serial); }
  // The fields of a group body up to the objective, behind its version byte.
  static std::string Version1Fields(const std::string& commands, uint32_t player, uint32_t town) {
    return commands + U32(0) + U32(player) + U32(town) + I32(3) + I32(40) + I32(41);
  }
};

TEST_F(TacticalGroupSaveTest, AGroupWithANopAndATypedFormIsWrittenFieldByField) {
  cUnit& a = t.Soldier(10, 20, 20);
  group.AddUnit(a, true);
  cTacCmdNop& nop = HeldNop();
  nop.startTick = 12;
  nop.timeOut = 34;
  nop.engagementDistance = 2.5f;
  cTacCmdForm& form = Add<cTacCmdForm>(group);
  form.closed = true;
  form.targetSize = 6;
  form.gatherRadius = 100.0f;
  form.gatheringPoint = {7, 8};
  form.recheckCountdown = 3;
  cRefPtr<cTypedJoinControl> rule = AdoptRef(new cTypedJoinControl);
  rule->quotas[1] = 2;
  rule->quotas[8] = -1;
  form.joinRule = rule;
  group.state = 2;
  group.objective = {50, 60};
  group.objectiveRadius = 12.5f;
  group.replanCountdown = -1;
  group.attackGroup = true;
  group.lastPlannerRun = 9;
  group.cachedCentre = {20, 20};

  std::string quotas = U32(9);
  for (int k = 0; k < 9; ++k)
    quotas += I32(rule->quotas[k]);
  const std::string expected =
      Str("cTacticalGroup") + Bytes({4}) + U32(2) +
      // the held Nop
      Str("cTacCmdNop") + Bytes({1, 1}) + I32(12) + U32(34) + Bool(true) + F32(2.5f) +
      // the form command with its typed rule
      Str("cTacCmdForm") + Bytes({1, 1}) + I32(-1) + U32(0) + Bool(true) + U32(6) + F32(100.0f) +
      F32(4000.0f) + F32(10.0f) + Str("cTypedJoinControl") + Bytes({1}) + quotas + I32(7) + I32(8) + I32(3) +
      // members, player, town, state, objective
      U32(1) + Handle(10, a.serial) + U32(TacticalWorld::kOwner + 1) + U32(TacticalWorld::kTown + 1) + I32(2) +
      I32(50) + I32(60) +
      // radius, countdown, attack flag, last run, cached centre
      F32(12.5f) + I32(-1) + Bool(true) + U32(9) + I32(20) + I32(20);
  const std::string bytes = runner.Save([&](SerialArchive& archive) {
    cSerializable* p = &group;
    archive.SerializeObjectPtr(p);
  });
  EXPECT_EQ(bytes, expected);

  cRefPtr<cTacticalGroup> loaded;
  ASSERT_EQ(Load(bytes, loaded), 1);
  ASSERT_EQ(loaded->commands.size(), 2u);
  auto* loadedNop = dynamic_cast<cTacCmdNop*>(loaded->commands.front().Get());
  auto* loadedForm = dynamic_cast<cTacCmdForm*>(loaded->commands.back().Get());
  ASSERT_TRUE(loadedNop && loadedForm);
  EXPECT_EQ(loadedNop->group, loaded.Get());
  EXPECT_EQ(loadedForm->group, loaded.Get());
  auto* loadedRule = dynamic_cast<cTypedJoinControl*>(loadedForm->joinRule.Get());
  ASSERT_NE(loadedRule, nullptr);
  EXPECT_EQ(loadedRule->quotas[8], -1);
  EXPECT_EQ(loaded->members[0].Get(), &a);
  EXPECT_EQ(loaded->player, &t.owner);
  EXPECT_EQ(loaded->homeTown, &t.town);
  EXPECT_EQ(loaded->cachedCentre, (MapCoord{20, 20}));
  EXPECT_TRUE(loaded->attackGroup);
  // Saving the loaded group gives the same bytes.
  EXPECT_EQ(runner.Save([&](SerialArchive& archive) {
    cSerializable* p = loaded.Get();
    archive.SerializeObjectPtr(p);
  }),
            expected);
}

TEST_F(TacticalGroupSaveTest, OlderVersionsLoadTheirDefaultsAndNewerOnesFailAfterTheirFields) {
  const std::string v1 = Str("cTacticalGroup") + Bytes({1}) + Version1Fields(U32(0), 2, 3);
  cRefPtr<cTacticalGroup> loaded;
  ASSERT_EQ(Load(v1, loaded), 1);
  EXPECT_EQ(loaded->objectiveRadius, 30.0f);
  EXPECT_EQ(loaded->replanCountdown, 0);
  EXPECT_FALSE(loaded->attackGroup);
  EXPECT_EQ(loaded->cachedCentre, (MapCoord{}));
  EXPECT_EQ(loaded->state, 3);
  EXPECT_EQ(loaded->objective, (MapCoord{40, 41}));
  EXPECT_EQ(loaded->player, &t.owner);

  const std::string v4Tail = F32(1.0f) + I32(2) + Bool(true) + U32(3) + I32(4) + I32(5);
  const std::string v5 = Str("cTacticalGroup") + Bytes({5}) + Version1Fields(U32(0), 2, 3) + v4Tail;
  EXPECT_EQ(Load(v5, loaded), -10);
  EXPECT_EQ(Load(v5.substr(0, v5.size() - 4), loaded), -1) << "version 5 reads the fields of version 4 first";
  EXPECT_EQ(Load(Str("cTacticalGroup") + Bytes({0}), loaded), -10);
  // A member count beyond what the rest of the record holds fails as a short record. One
  // the bytes can hold is read: three members take the fields after them, and the player entry
  // then read lies beyond the table.
  const std::string fields = U32(2) + U32(3) + I32(3) + I32(40) + I32(41);
  const std::string member = U32(0) + U32(0);
  struct Case {
    uint32_t count;
    int expected;
  };
  for (const Case c : {Case{1, 1}, Case{3, -2}, Case{4, -1}, Case{0x10000000u, -1}}) {
    const std::string bytes = Str("cTacticalGroup") + Bytes({1}) + U32(0) + U32(c.count) + member + fields;
    EXPECT_EQ(Load(bytes, loaded), c.expected) << c.count;
  }
}

TEST_F(TacticalGroupSaveTest, OnlyCommandsRulesAndExistingPlayersAndTownsLoad) {
  const std::string nop = Str("cTacCmdNop") + Bytes({1, 1}) + I32(-1) + U32(0) + Bool(false) + F32(10.0f);
  const std::string rule = Str("cTypedJoinControl") + Bytes({1}) + U32(0);
  const std::string formWithNop = Str("cTacCmdForm") + Bytes({1, 1}) + I32(-1) + U32(0) + Bool(false) + U32(0) +
                                  F32(1.0f) + F32(1.0f) + F32(1.0f) + nop + I32(0) + I32(0) + I32(0);
  cRefPtr<cTacticalGroup> loaded;
  struct Case {
    std::string commands;
    uint32_t player, town;
    int expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {U32(1) + nop, 2, 3, 1},
           {U32(1) + rule, 2, 3, -2},        // a rule in the command list
           {U32(1) + formWithNop, 2, 3, -2}, // a command in the rule's place
           {U32(1) + Str(""), 2, 3, -2},
           {U32(0), 17, 3, -2}, // beyond the player table
           {U32(0), 6, 3, -2},  // an empty player entry
           {U32(0), 2, 99, -2}, // beyond the town table
           {U32(0), 2, 8, -2},  // an empty town entry
           {U32(0), 0, 0, 1}}) {
    const std::string bytes = Str("cTacticalGroup") + Bytes({1}) + Version1Fields(c.commands, c.player, c.town);
    EXPECT_EQ(Load(bytes, loaded), c.expected) << c.player << " " << c.town;
  }
}

TEST_F(TacticalGroupSaveTest, LoadingTheGameRelinksMembersAndDropsGroupsWithoutPlayer) {
  cUnit& a = t.Soldier(10, 20, 20);
  cUnit& b = t.Soldier(11, 24, 20);
  cTacticalGroup& ownerless = t.Group();
  group.AddUnit(a, true);
  ownerless.AddUnit(b, true);
  cTacCmdForm& form = Add<cTacCmdForm>(group);
  form.engagementDistance = 33.0f;
  ownerless.player = nullptr;
  const std::string bytes = runner.Save([](SerialArchive& archive) { SerializeTacticalGroups(archive); });

  gGame.TacticalGroups.clear();
  a.tacticalGroup = b.tacticalGroup = nullptr;
  a.behaviour.limit = b.behaviour.limit = 1.0f;
  ASSERT_EQ(runner.Load(bytes, {},
                        [](SerialArchive& archive) {
                          RegisterTacticalPrototypes(archive);
                          SerializeTacticalGroups(archive);
                        }),
            1);
  ASSERT_EQ(gGame.TacticalGroups.size(), 2u);
  PostLoadTacticalGroups();
  ASSERT_EQ(gGame.TacticalGroups.size(), 1u);
  cTacticalGroup& loaded = *gGame.TacticalGroups.front();
  EXPECT_EQ(a.tacticalGroup, &loaded);
  // The first command is applied to the members again, but a member keeps the engagement
  // distance its own record gave it (here the one it had), so that the game goes on as saved.
  EXPECT_EQ(a.behaviour.limit, 1.0f) << "the member's loaded engagement distance";
  EXPECT_EQ(b.tacticalGroup, nullptr);
  EXPECT_EQ(b.behaviour.limit, 1.0f);

  // An entry of the list that is no group.
  EXPECT_EQ(runner.Load(U32(1) + Str("cTacCmdNop") + Bytes({1, 1}) + I32(-1) + U32(0) + Bool(false) + F32(1.0f),
                        {},
                        [](SerialArchive& archive) {
                          RegisterTacticalPrototypes(archive);
                          SerializeTacticalGroups(archive);
                        }),
            -2);
}

// ---- new units of a computer player -----------------------------------------------------------

TEST_F(TacticalGroupTest, ANewUnitJoinsTheNamedTheNearestOrANewGroup) {
  // An open form command far away and one near: the near one takes the unit.
  cTacticalGroup& far = group;
  cTacticalGroup& near = t.Group();
  for (cTacticalGroup* g : {&far, &near}) {
    cTacCmdForm& form = Add<cTacCmdForm>(*g);
    form.joinRadius = 1.0e7f;
  }
  cUnit& farMember = t.Soldier(10, 4, 60);
  cUnit& nearMember = t.Soldier(11, 30, 30);
  far.AddUnit(farMember, true);
  near.AddUnit(nearMember, true);
  cUnit& fresh = t.Soldier(12, 32, 30);
  PlaceNewUnitInGroup(fresh, nullptr, TacticalWorld::kTown);
  EXPECT_EQ(fresh.tacticalGroup, &near);
  // A named group of the owner comes first, however far.
  cUnit& named = t.Soldier(13, 32, 32);
  PlaceNewUnitInGroup(named, &far, TacticalWorld::kTown);
  EXPECT_EQ(named.tacticalGroup, &far);
  EXPECT_EQ(gGame.TacticalGroups.size(), 2u);

  // Nobody takes it: a new forming attack group of the owner and the town.
  for (cTacticalGroup* g : {&far, &near})
    dynamic_cast<cTacCmdForm&>(*g->commands.front()).closed = true;
  cUnit& alone = t.Soldier(14, 36, 30);
  PlaceNewUnitInGroup(alone, nullptr, TacticalWorld::kTown);
  ASSERT_EQ(gGame.TacticalGroups.size(), 3u);
  cTacticalGroup& made = *gGame.TacticalGroups.back();
  EXPECT_EQ(alone.tacticalGroup, &made);
  EXPECT_EQ(made.player, &t.owner);
  EXPECT_EQ(made.homeTown, &t.town);
  EXPECT_EQ(made.state, 1);
  EXPECT_EQ(made.replanCountdown, -1);
  EXPECT_TRUE(made.attackGroup);
  ASSERT_EQ(made.commands.size(), 1u);
  auto& form = dynamic_cast<cTacCmdForm&>(*made.commands.front());
  EXPECT_FALSE(form.closed);
  EXPECT_EQ(form.gatherRadius, 100.0f);
  EXPECT_EQ(form.joinRadius, 2000.0f);
  EXPECT_EQ(form.engagementDistance, 10.0f);
  EXPECT_EQ(form.targetSize, 3u);
  EXPECT_EQ(form.timeOut, 64800u) << "3 / 10.0 x 216000.0";
  EXPECT_NE(dynamic_cast<cTypedJoinControl*>(form.joinRule.Get()), nullptr);
  EXPECT_EQ(form.group, &made);
  EXPECT_EQ(alone.behaviour.limit, 10.0f) << "accepted by the form command";
}

} // namespace

}  // namespace tacticalgroup_tests
