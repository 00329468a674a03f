// The group passes: the commands of every state with their fields, the re-plan countdown, the
// pull-home step and the holders it replaces, the end of a gathering, the forming time-out, the
// clear-area reaction, the caution the review learns, the removal of emptied groups and the
// spell strike where one was lost.
#include "ai/groupdispatch.h"

#include "ai/aitick.h"
#include "ai/taccmdarea.h"
#include "ai/taccmdform.h"
#include "ai/taccmdmoveto.h"
#include "fixtures/tacticalworld.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace groupdispatch_tests {

namespace {

using fixtures::TacticalWorld;

constexpr int32_t kEnemy = TacticalWorld::kEnemy;
constexpr int32_t kEnemyTown = TacticalWorld::kEnemyTown;

// A command as text: its class and the fields the dispatch sets.
std::string Describe(cTacCmd& command) {
  // Each cast below is tried on its own, so a class that matches none of them gives just its name
  // and time-out. Floats use the stream's default six significant digits, which is why large
  // distances appear as 1.67772e+07 in the expected texts. Changing a label or the order here
  // breaks the golden strings of the tests.
  std::ostringstream out;
  out << command.GetTypeName() << " t" << command.timeOut;
  if (auto* f = dynamic_cast<cTacCmdForm*>(&command))
    out << " size " << f->targetSize << (f->closed ? " closed" : " open") << " gather " << f->gatherRadius << " join "
        << f->joinRadius << " eng " << f->engagementDistance << (f->joinRule ? " rule" : " norule");
  if (auto* m = dynamic_cast<cTacCmdMoveTo*>(&command))
    out << " to " << m->target.x << "," << m->target.y << " arrive " << m->arrivalRadius << " eng "
        << m->engagementDistance << " wp " << m->waypointRadius;
  if (auto* c = dynamic_cast<cTacCmdClearArea*>(&command))
    out << " at " << c->centre.x << "," << c->centre.y << " r " << c->radius << " eng " << c->engagementDistance
        << " kinds " << c->kinds;
  if (auto* d = dynamic_cast<cTacCmdDefendArea*>(&command))
    out << " at " << d->centre.x << "," << d->centre.y << " in " << d->innerRadius << " out " << d->outerRadius
        << " hold " << d->holdRadius << " eng " << d->engagementDistance;
  return out.str();
}

// Common ground for the dispatch, reaction and review tests: one computer player with a town, one
// enemy, and fixed clocks, so that times in the tests can be written as plain numbers. Groups live
// in the global list, so a test that needs a fresh pass clears that list first.
struct GroupDispatchTest : testing::Test {
  GroupDispatchTest() {
    t.AddEnemy();
    // Hit ages are measured against this counter: a hit stamped 4400 is 600 updates old.
    gWorld.worldTickCount = 5000;
    // The pull-home step stays off unless a test lets it run.
    t.owner.EarliestAttackTime = 1000000;
    // Commands started by an upkeep take this clock as their startTick, and EarliestAttackTime is
    // compared with it. A test that sets EarliestAttackTime to 1000 therefore turns the pull-home
    // step on, while the 1000000 set above keeps it off.
    gGame.Timers.GameSecondClock = 1000;
  }
  TacticalWorld t;
  // Starts above the slots the tests name themselves, which run from 11 to 65. It keeps counting
  // when a test clears the group list, because clearing the groups does not take their soldiers
  // out of the world.
  int32_t nextSlot = 100;

  // A group of the owner with a new member of the given attack value (each in a slot of its
  // own: a unit joins the world's list once).
  cTacticalGroup& GroupWith(int32_t state, float strength = 1.0f, bool withTown = true) {
    cTacticalGroup& g = t.Group(withTown);
    g.state = state;
    // At -1 the countdown is off: a pass neither lowers it nor sends the group back to idle, so
    // the state under test holds.
    g.replanCountdown = -1;
    const int32_t slot = nextSlot++;
    // The column wraps within 20 to 39 on row 20: slot 100 stands at x 20, slot 119 at x 39 and
    // slot 120 at x 20 again.
    cUnit& unit = t.Soldier(slot, 20 + slot % 20, 20);
    // The cast drops fractions, so strengths should be passed as whole numbers; 4.5 would count as
    // 4.
    unit.soldier->CurrentProps.properties[0] = static_cast<int32_t>(strength);
    g.AddUnit(unit, true);
    return g;
  }
  // Texts come in list order, the command at the front of the list first, so a comparison checks
  // the order as well as the fields.
  static std::vector<std::string> Commands(cTacticalGroup& g) {
    std::vector<std::string> out;
    for (cRefPtr<cTacCmd>& c : g.commands)
      out.push_back(Describe(*c));
    return out;
  }
};

TEST_F(GroupDispatchTest, EveryStateGetsItsCommands) {
  // A town building gives the home town its centre.
  cUnit& hall = t.world.Building(40, 36, 44, TacticalWorld::kTown);
  t.town.Houses.insert(40);
  hall.building->position[0] = 36;
  hall.building->position[1] = 44;
  // Indexed by the group's state before the pass. In rows 2 and 4 the clearing radius 144 is the
  // square of the objectiveRadius 12 set in the loop, as areas are measured in squared distance.
  // Row 5 is the case with an objective; state 5 without one is checked further down.
  const std::vector<std::vector<std::string>> golden = {
      {"cTacCmdForm t216000 size 0 closed gather 100 join 0 eng 1.67772e+07 norule"},
      // A forming group without commands has ended its gathering: it is idle before it is given
      // work, so the forming row of the table is never reached from here.
      {"cTacCmdForm t216000 size 0 closed gather 100 join 0 eng 1.67772e+07 norule"},
      {"cTacCmdMoveTo t216000 to 30,32 arrive 25 eng 20 wp 225", "cTacCmdClearArea t108000 at 30,32 r 144 eng 22 kinds 3"},
      {"cTacCmdMoveTo t216000 to 30,32 arrive 25 eng 20 wp 225",
       "cTacCmdDefendArea t108000 at 30,32 in 400 out 1600 hold 1600 eng 30"},
      {"cTacCmdMoveTo t216000 to 30,32 arrive 25 eng 30 wp 225", "cTacCmdClearArea t108000 at 30,32 r 144 eng 22 kinds 3"},
      {"cTacCmdMoveTo t108000 to 30,32 arrive 25 eng 20 wp 225", "cTacCmdClearArea t108000 at 30,32 r 800 eng 22 kinds 3"},
  };
  for (int32_t state = 0; state <= 5; ++state) {
    gGame.TacticalGroups.clear();
    cTacticalGroup& g = GroupWith(state);
    g.objective = {30, 32};
    g.objectiveRadius = 12.0f;
    AiGroupPass();
    EXPECT_EQ(Commands(g), golden[state]) << "state " << state;
    // State 1 with an empty list is taken as a finished gathering, so the pass first makes it 0
    // and then hands out the idle state's forming command, all in one pass.
    EXPECT_EQ(g.state, state == 1 ? 0 : state);
    for (cRefPtr<cTacCmd>& c : g.commands)
      EXPECT_EQ(c->group, &g);
    // State 5 uses its objective up: the coordinates go into the commands and the group's own
    // field is reset, so the next time it needs work it falls back to a town. The other states
    // keep theirs.
    EXPECT_EQ(g.objective, (state == 5 ? MapCoord{} : MapCoord{30, 32}));
  }

  // State 5 without an objective holds the home town, or the owner's first town without one.
  for (bool withTown : {true, false}) {
    gGame.TacticalGroups.clear();
    cTacticalGroup& g = GroupWith(5, 1.0f, withTown);
    g.objectiveRadius = 12.0f;
    AiGroupPass();
    // The place (36, 44) is the position given to the hall, the town's one building. Compared with
    // state 5 with an objective, the two time-outs are swapped: the move gets 108000 and the
    // holding 216000.
    EXPECT_EQ(Commands(g), (std::vector<std::string>{"cTacCmdMoveTo t108000 to 36,44 arrive 25 eng 20 wp 225",
                                                     "cTacCmdDefendArea t216000 at 36,44 in 200 out 800 hold 400 eng 30"}))
        << withTown;
  }
  // A town without live buildings leaves the place at (0, 0).
  hall.flags = 0;
  gGame.TacticalGroups.clear();
  cTacticalGroup& g = GroupWith(5);
  AiGroupPass();
  // Casting to a reference throws std::bad_cast when the front command is of another class, so a
  // wrong command fails the test instead of being read as a move.
  EXPECT_EQ(dynamic_cast<cTacCmdMoveTo&>(*g.commands.front()).target, (MapCoord{}));
}

TEST_F(GroupDispatchTest, OnlyIdleGroupsOfComputerPlayersWithMembersGetWork) {
  // Three reasons to be passed over, one per group: busy already has a command, empty has no
  // member, and human belongs to a player whose control flag is cleared. State 2 would otherwise
  // give each of them a move and a clearing.
  cTacticalGroup& busy = GroupWith(2);
  TacticalWorld::AddCommand<cTacCmdNop>(busy);
  cTacticalGroup& empty = t.Group();
  empty.state = 2;
  AiGroupPass();
  EXPECT_EQ(busy.commands.size(), 1u);
  EXPECT_TRUE(empty.commands.empty());
  // Must come after the checks above, since all three groups belong to this player and the flag
  // stops work for every one of them.
  t.owner.Control.flag = 0;
  cTacticalGroup& human = GroupWith(2);
  AiGroupPass();
  EXPECT_TRUE(human.commands.empty());
}

TEST_F(GroupDispatchTest, TheCountdownRunsDownAndAtZeroTheGroupFallsBackToIdle) {
  // Each row is the countdown before the pass, then the state and the countdown after it. The
  // fallback happens in the pass that finds 0, not in the one that reaches it: from 1 the group
  // ends at 0 still in state 3, and one more pass would make it idle.
  for (const auto& [countdown, state, after] :
       std::initializer_list<std::tuple<int32_t, int32_t, int32_t>>{{0, 0, 0}, {2, 3, 1}, {1, 3, 0}, {-1, 3, -1}}) {
    gGame.TacticalGroups.clear();
    cTacticalGroup& g = GroupWith(3);
    g.replanCountdown = countdown;
    AiGroupPass();
    EXPECT_EQ(g.state, state) << countdown;
    EXPECT_EQ(g.replanCountdown, after) << countdown;
  }
}

TEST_F(GroupDispatchTest, PullHomeRunsAtExactlyHalfTheIdleStrength) {
  t.owner.EarliestAttackTime = 1000;
  t.owner.IdleGroupStrength = 10.0f;
  // The idle strength is 10, so 5.0 is exactly half and pulls the group home, while 4.99 falls
  // just short.
  for (const auto& [hostile, pulled] : std::initializer_list<std::pair<float, bool>>{{5.0f, true}, {4.99f, false}}) {
    gGame.TacticalGroups.clear();
    t.owner.HostileStrength = hostile;
    cTacticalGroup& g = GroupWith(0);
    // The waiting command keeps the group from counting as idle. Without it the group would be
    // given forming work in the same pass, and the unpulled case could not show an untouched list.
    TacticalWorld::AddCommand<cTacCmdNop>(g);
    AiGroupPass();
    EXPECT_EQ(g.state, pulled ? 5 : 0) << hostile;
    // Pulled, its list was emptied and it got the commands of state 5 at once.
    EXPECT_EQ(g.commands.front()->GetTypeName(), pulled ? "cTacCmdMoveTo" : "cTacCmdNop") << hostile;
  }
  // Not before the earliest attack time, nor for a group without home town.
  for (const auto& [earliest, withTown] : std::initializer_list<std::pair<int32_t, bool>>{{1001, true}, {1000, false}}) {
    gGame.TacticalGroups.clear();
    t.owner.EarliestAttackTime = earliest;
    cTacticalGroup& g = GroupWith(3, 1.0f, withTown);
    TacticalWorld::AddCommand<cTacCmdNop>(g);
    AiGroupPass();
    EXPECT_EQ(g.state, 3) << earliest;
    EXPECT_EQ(g.commands.size(), 1u);
  }
}

TEST_F(GroupDispatchTest, AStrongerDefenderReplacesTheHomeHolderOnlyAtMoreThanTwiceItsStrength) {
  t.owner.EarliestAttackTime = 1000;
  t.owner.IdleGroupStrength = 2.0f;
  // 1 is half of the idle strength 2, so the pull-home condition holds in both rows and the
  // outcome depends on the holder alone.
  t.owner.HostileStrength = 1.0f;
  // The challenger has strength 10. Against a holder of 5 that is exactly twice and not enough;
  // against 4 the bar is 8, so the holder drops to state 0 and the challenger takes state 5 with
  // new commands.
  for (const auto& [holderStrength, replaced] : std::initializer_list<std::pair<float, bool>>{{5.0f, false}, {4.0f, true}}) {
    gGame.TacticalGroups.clear();
    cTacticalGroup& holder = GroupWith(5, holderStrength);
    TacticalWorld::AddCommand<cTacCmdNop>(holder);
    cTacticalGroup& g = GroupWith(3, 10.0f);
    TacticalWorld::AddCommand<cTacCmdNop>(g);
    AiGroupPass();
    EXPECT_EQ(holder.state, replaced ? 0 : 5) << holderStrength;
    EXPECT_EQ(g.state, replaced ? 5 : 3) << holderStrength;
    EXPECT_EQ(g.commands.empty() ? "" : g.commands.front()->GetTypeName(), replaced ? "cTacCmdMoveTo" : "cTacCmdNop");
  }
}

TEST_F(GroupDispatchTest, AnEndedGatheringIsIdleAndGrowsTheArmyOnlyForAnAttackGroup) {
  for (bool attack : {true, false}) {
    gGame.TacticalGroups.clear();
    t.owner.Ai.ArmySizeTarget = 3;
    cTacticalGroup& g = GroupWith(1);
    g.attackGroup = attack;
    // A forming command that is still open keeps the group in state 1; setting closed is what ends
    // the gathering at the next pass. For an attack group that end also raises the army target by
    // two, here from 3 to 5.
    cTacCmdForm& form = TacticalWorld::AddCommand<cTacCmdForm>(g);
    AiGroupPass();
    EXPECT_EQ(g.state, 1) << "still gathering";
    form.closed = true;
    AiGroupPass();
    EXPECT_EQ(g.state, 0);
    EXPECT_EQ(t.owner.Ai.ArmySizeTarget, attack ? 5 : 3);
    EXPECT_EQ(g.commands.size(), 1u) << "the command list is kept";
  }
  // With the pull-home step on, the ended gathering takes the home town when nobody holds it.
  t.owner.EarliestAttackTime = 1000;
  gGame.TacticalGroups.clear();
  cTacticalGroup& g = GroupWith(1);
  TacticalWorld::AddCommand<cTacCmdForm>(g).closed = true;
  AiGroupPass();
  EXPECT_EQ(g.state, 5);
  EXPECT_EQ(g.replanCountdown, -1);
  // Unlike a group pulled home, this one keeps its list: the single entry is the closed forming
  // command, where fresh work for state 5 would have been two commands.
  EXPECT_EQ(g.commands.size(), 1u);
}

TEST_F(GroupDispatchTest, TheFormingTimeOutIs21600PerUnitOfTargetSize) {
  // The product is size times 21600, for example 7 x 21600 = 151200. The result is unsigned, so a
  // negative size has to be cut to 0 first; -2 would otherwise wrap to 4294924096, a time-out of
  // practically no end.
  for (const auto& [size, timeOut] : std::initializer_list<std::pair<int32_t, uint32_t>>{
           {0, 0}, {1, 21600}, {3, 64800}, {7, 151200}, {10, 216000}, {-2, 0}}) {
    EXPECT_EQ(FormingTimeOut(size), timeOut) << size;
  }
}

TEST_F(GroupDispatchTest, FightingNearAGroupPutsAClearCommandFirst) {
  cTacticalGroup& g = GroupWith(0);
  cUnit& member = *g.members.front().Get();
  TacticalWorld::AddCommand<cTacCmdNop>(g).hold = true;
  cUnit& enemy = t.Soldier(30, member.cellX, member.cellY + 10, kEnemy);
  // The reaction looks at what the members are fighting, so a hostile standing nearby has to be
  // set as a member's target to count here.
  member.behaviour.target = &enemy;
  const MapCoord c = g.GetCentre();
  const int32_t d = SquaredGridDistance(c, {enemy.cellX, enemy.cellY});
  ASSERT_LT(d, 100);
  AiClearAreaReactionPass(&t.owner);
  ASSERT_EQ(g.commands.size(), 2u);
  // The clearing is centred on the group, not on the enemy. Its radius is the squared distance to
  // the enemy plus 25, so the enemy falls inside the area with some margin.
  EXPECT_EQ(Describe(*g.commands.front()), "cTacCmdClearArea t108000 at " + std::to_string(c.x) + "," +
                                               std::to_string(c.y) + " r " + std::to_string(d + 25) +
                                               " eng 1.67772e+07 kinds 3");
  // It is active at once: the next upkeep starts it.
  g.Update();
  // A startTick of -1 marks a command not yet started. The upkeep starts the front one, so the
  // clearing runs now and the older command waits behind it.
  EXPECT_EQ(g.commands.front()->startTick, 1000);
  EXPECT_NE(member.behaviour.references[0].Get(), nullptr);
  // A group already clearing is left alone.
  AiClearAreaReactionPass(&t.owner);
  // The member still has its target, so the clearing command already in the list is what prevents
  // a second one.
  EXPECT_EQ(g.commands.size(), 2u);
}

TEST_F(GroupDispatchTest, AHoldingGroupReactsToItsAttackersButNotToItsTargets) {
  cTacticalGroup& g = GroupWith(5);
  cUnit& member = *g.members.front().Get();
  // This enemy stays the member's target through the whole test; the clearing that appears at the
  // end is therefore owed to the attacker alone.
  cUnit& near = t.Soldier(30, member.cellX, member.cellY + 10, kEnemy);
  member.behaviour.target = &near;
  AiClearAreaReactionPass(&t.owner);
  EXPECT_TRUE(g.commands.empty()) << "state 5 ignores its members' targets";
  // An attacker within 60 cells counts, for 600 world updates after its hit.
  cUnit& attacker = t.Soldier(31, member.cellX, member.cellY + 80, kEnemy);
  ASSERT_LT(SquaredGridDistance(g.GetCentre(), {attacker.cellX, attacker.cellY}), 3600);
  member.behaviour.lastAttacker = &attacker;
  member.behaviour.lastAttack.time = 5000 - 601;
  AiClearAreaReactionPass(&t.owner);
  EXPECT_TRUE(g.commands.empty()) << "hit 601 updates ago";
  // The limit is inclusive: a hit exactly 600 updates old still counts, one of 601 does not.
  member.behaviour.lastAttack.time = 5000 - 600;
  AiClearAreaReactionPass(&t.owner);
  ASSERT_EQ(g.commands.size(), 1u);
  EXPECT_EQ(g.commands.front()->GetTypeName(), "cTacCmdClearArea");
  // Other players' groups are not this pass's.
  cTacticalGroup& enemyGroup = t.Group();
  enemyGroup.player = gGame.Players[kEnemy].Get();
  AiClearAreaReactionPass(&t.owner);
  EXPECT_TRUE(enemyGroup.commands.empty());
}

TEST_F(GroupDispatchTest, TheReviewLearnsCautionFromTheDamageRatio) {
  // Each row is damage dealt, damage taken, caution before and caution after. Above three times
  // the damage taken, caution drops by 0.1: 31 to 10 does, 30 to 10 does not. A ratio of 0.5
  // raises it by 0.1 and 0.6 leaves it. With nothing taken, dealing damage still lowers it, and 0
  // to 0 changes nothing. The last row stops at the floor: 0.15 - 0.1 would be 0.05, but 0.1 is
  // kept.
  for (const auto& [dealt, taken, start, caution] : std::initializer_list<std::tuple<float, float, float, float>>{
           {31.0f, 10.0f, 1.0f, 0.9f},
           {30.0f, 10.0f, 1.0f, 1.0f},
           {6.0f, 10.0f, 1.0f, 1.0f},
           {5.0f, 10.0f, 1.0f, 1.1f},
           {50.0f, 0.0f, 1.0f, 0.9f},
           {0.0f, 0.0f, 1.0f, 1.0f},
           {0.0f, 5.0f, 1.0f, 1.1f},
           {40.0f, 1.0f, 0.15f, 0.1f}}) {
    gGame.TacticalGroups.clear();
    cTacticalGroup& g = GroupWith(0);
    TacticalWorld::AddCommand<cTacCmdNop>(g).hold = true;
    g.damageDealt = dealt;
    g.damageTaken = taken;
    t.owner.Ai.CautionFactor = start;
    AiGroupReviewPass(&t.owner);
    EXPECT_FLOAT_EQ(t.owner.Ai.CautionFactor, caution) << dealt << " / " << taken;
  }
}

TEST_F(GroupDispatchTest, TheReviewRunsItsPlayersGroupsAndRemovesEveryEmptiedOne) {
  cTacticalGroup& own = GroupWith(0);
  cTacCmdNop& nop = TacticalWorld::AddCommand<cTacCmdNop>(own);
  nop.hold = true;
  cTacticalGroup& foreign = t.Group();
  foreign.player = gGame.Players[kEnemy].Get();
  cTacCmdNop& foreignNop = TacticalWorld::AddCommand<cTacCmdNop>(foreign);
  foreignNop.hold = true;
  cUnit& foreignMember = t.Soldier(11, 30, 30, kEnemy);
  // The member is what lets this group survive the review, since emptied groups are removed
  // whichever player owns them.
  foreign.AddUnit(foreignMember, true);
  cTacticalGroup& lost = t.Group();
  // An x of 0 lies on the map's axis, for which no spell strike is made, so this loss tests the
  // removal alone despite its high damage.
  lost.cachedCentre = {0, 5};
  lost.damageTaken = 500.0f;
  cTacticalGroup& lostForeign = t.Group();
  lostForeign.player = gGame.Players[kEnemy].Get();
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(nop.startTick, 1000) << "its upkeep ran";
  EXPECT_EQ(foreignNop.startTick, -1) << "another player's group is not run";
  ASSERT_EQ(gGame.TacticalGroups.size(), 2u) << "both emptied groups are gone, whoever their player";
  EXPECT_EQ(gGame.TacticalGroups.front().Get(), &own);
  EXPECT_EQ(gGame.TacticalGroups.back().Get(), &foreign);
}

// Adds two buildings of type 161 to the owner's town. The later one, in slot 41, is the one
// expected to act, so the tests read its order queue to see whether a strike was made.
struct SpellStrikeTest : GroupDispatchTest {
  SpellStrikeTest() {
    first = &t.world.Building(40, 10, 10, TacticalWorld::kTown, 161);
    caster = &t.world.Building(41, 12, 10, TacticalWorld::kTown, 161);
  }
  // A lost group of the owner centred at the cell with the damage taken.
  void LoseGroupAt(MapCoord centre, float taken) {
    // Without members the group counts as emptied at the next review. That review takes the
    // strike's place from the cached centre and then removes the group, so each strike tried
    // through the review needs a new call.
    cTacticalGroup& g = t.Group();
    g.cachedCentre = centre;
    g.damageTaken = taken;
  }
  cUnit* first = nullptr;
  cUnit* caster = nullptr;
};

TEST_F(SpellStrikeTest, TheLastSpellTowerStrikesAtTheMeanOfTheHostilesAroundTheLostGroup) {
  // Hostile score 2 + 2 + 1 + 1 = 6 around (30, 30), nothing friendly.
  t.world.Building(50, 30, 30, kEnemyTown, 7);
  t.world.Building(51, 32, 30, kEnemyTown, 7);
  t.Soldier(60, 30, 32, kEnemy);
  t.Soldier(61, 32, 32, kEnemy);
  LoseGroupAt({31, 31}, 150.0f);
  AiGroupReviewPass(&t.owner);
  EXPECT_TRUE(gGame.TacticalGroups.empty());
  EXPECT_EQ(first->orders.count, 0);
  ASSERT_EQ(caster->orders.count, 2);
  const UnitMicroOp& cast = caster->orders.Waiting(1);
  EXPECT_EQ(caster->orders.Waiting(0).code, 16);
  EXPECT_EQ(caster->orders.Waiting(0).argA, 4u);
  EXPECT_EQ(caster->orders.Waiting(0).argB, 1u);
  EXPECT_EQ(cast.code, 24);
  // The target cell is packed with x in the low 16 bits and y in the high 16. Both means are (30 +
  // 32 + 30 + 32) / 4 = 31.
  EXPECT_EQ(cast.argA, 31u | (31u << 16)) << "the mean of (30,30), (32,30), (30,32), (32,32)";
  EXPECT_EQ(cast.argB, (38u << 16) + 4100u);
}

TEST_F(SpellStrikeTest, NoStrikeWithoutEnoughHostilesOrWithFriendsThereOrWithoutDamage) {
  t.world.Building(50, 30, 30, kEnemyTown, 7);
  t.world.Building(51, 32, 30, kEnemyTown, 7);
  cUnit& soldier = t.Soldier(60, 30, 32, kEnemy);
  // Two buildings at 2 and one soldier at 1 make 5, one short of the 6 that was enough in the test
  // before.
  LoseGroupAt({31, 31}, 150.0f);
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(caster->orders.count, 0) << "a hostile score of 5";
  // An armed tower makes 5 + 2 + 1 = 8; two friendly soldiers (2) still allow it, four do not.
  t.world.BuildingType(7)->tag |= 0x800;
  cUnit& friend1 = t.Soldier(62, 31, 30);
  cUnit& friend2 = t.Soldier(63, 31, 32);
  LoseGroupAt({31, 31}, 100.0f);
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(caster->orders.count, 0) << "damage taken of exactly 100";
  LoseGroupAt({31, 31}, 101.0f);
  cUnit& friend3 = t.Soldier(64, 30, 31);
  cUnit& friend4 = t.Soldier(65, 32, 31);
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(caster->orders.count, 0) << "a friendly score of 4";
  // Moving the two soldiers to row 58 takes them out of the area and brings the friendly score
  // from 4 back to 2. The last try then differs from the one with damage 100 just by the one extra
  // point of damage, which shows that the limit is strictly above 100.
  for (cUnit* f : {&friend3, &friend4})
    f->cellY = 58;
  LoseGroupAt({31, 31}, 101.0f);
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(caster->orders.count, 2);
  (void)soldier;
  (void)friend1;
  (void)friend2;
}

TEST_F(SpellStrikeTest, ALostGroupOnAnAxisOrWithoutAPlayersTowerGetsNone) {
  t.world.Building(50, 30, 10, kEnemyTown, 7);
  t.world.Building(51, 32, 10, kEnemyTown, 7);
  t.Soldier(60, 30, 12, kEnemy);
  t.Soldier(61, 32, 12, kEnemy);
  LoseGroupAt({0, 5}, 500.0f);
  AiGroupReviewPass(&t.owner);
  EXPECT_EQ(caster->orders.count, 0);
  // Struck directly, a centre whose area holds nothing hostile gives no order either.
  StrikeAtLostGroup(t.owner, {50, 50});
  EXPECT_EQ(caster->orders.count, 0);
  // The enemy has no tower of type 161: its strike stops at once.
  StrikeAtLostGroup(*gGame.Players[kEnemy], {31, 11});
  EXPECT_EQ(caster->orders.count, 0);
  // The counterpart to the refusals above: with the same units, the right player and a centre
  // among the hostiles, the strike goes through. A direct call passes no damage figure, so the
  // damage limit belongs to the review and not to the strike.
  StrikeAtLostGroup(t.owner, {31, 11});
  EXPECT_EQ(caster->orders.count, 2);
}

TEST_F(GroupDispatchTest, TheTickRunsThePassesWithGroupsInEveryState) {
  cUnit& hall = t.world.Building(40, 36, 44, TacticalWorld::kTown);
  t.town.Houses.insert(40);
  std::vector<cTacticalGroup*> groups;
  for (int32_t state = 0; state <= 5; ++state) {
    cTacticalGroup& g = GroupWith(state);
    // State 5 gets an objective too, so its first move goes there and not to the home town.
    g.objective = {30, 32};
    g.objectiveRadius = 12.0f;
    groups.push_back(&g);
  }
  cTacticalGroup& emptied = t.Group();
  emptied.state = 2;
  for (uint32_t tick = 1; tick <= 200; ++tick) {
    gGame.AiTickCounter = tick;
    ++gWorld.worldTickCount;
    // After 200 ticks the clock stands at 1000 + 200 x 16 = 4200, still far below the earliest
    // attack time, so the pull-home step does not change any state during the run.
    gGame.Timers.GameSecondClock += 16;
    AiTick(tick);
  }
  // Each rounding guard entered during the ticks must have been left again; a depth other than 0
  // would let the changed rounding mode leak into later code.
  EXPECT_EQ(TruncatingRoundingGuard::Depth(), 0);
  EXPECT_EQ(gGame.TacticalGroups.size(), 6u) << "the review removed the emptied group";
  for (const cRefPtr<cTacticalGroup>& g : gGame.TacticalGroups)
    EXPECT_NE(g.Get(), &emptied);
  // Every group was given work; the idle ones gather again and again, the others started their
  // move.
  for (cTacticalGroup* g : groups)
    ASSERT_FALSE(g->commands.empty()) << "state " << g->state;
  // Starts at 2 because states 0 and 1 end up with a forming command instead of a move.
  for (int32_t state = 2; state <= 5; ++state) {
    EXPECT_EQ(groups[state]->commands.front()->GetTypeName(), "cTacCmdMoveTo") << state;
    EXPECT_NE(groups[state]->commands.front()->startTick, -1) << state;
  }
  (void)hall;
}

} // namespace

}  // namespace groupdispatch_tests
