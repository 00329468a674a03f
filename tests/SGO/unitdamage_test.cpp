// Hits on soldiers, the death threshold, the dying micro-operation and the removal of units.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "ai/pathpool.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "SGO/netobjectcreation.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace unitdamage_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// Soldiers on a small test map are hit, felled and removed, and the tests read the outcome from
// hit points, forced commands, reports, shots and player statistics. Blows go through TakeDamage,
// with GetDamage checked on its own for the dice. A hit that reaches the death threshold only
// leaves a forced command; the dying micro-operation then steps the unit through its states to
// removal, and its slot becomes free in a separate release step. The units, shots, lights and
// timers live in globals, so setup and teardown, and in places the tests themselves, put these
// back. Player 1 is the console player, whose losses raise reports.
constexpr int32_t kLives = 2;
constexpr int32_t kPerson = 3;

// Reports as number, x and y, in the order they were posted. The hook installed by SetUp captures
// nothing and writes here; SetUp empties the list so that a test never sees the reports of the one
// before.
std::vector<std::tuple<int32_t, int32_t, int32_t>> gReports;

// A generator state whose next draws modulo 6 are the given ones.
uint32_t SeedRolling(std::vector<int32_t> draws) {
  // Tries the seeds from 1 upwards until one yields the whole sequence. The wanted draws must lie
  // between 0 and 5: no seed gives anything else, and the loop has no other way out.
  for (uint32_t seed = 1;; ++seed) {
    cUnit probe;
    probe.randomSeed = seed;
    bool fits = true;
    // After the first miss the && skips the remaining draws, which is harmless because the next
    // seed starts with a new probe.
    for (int32_t d : draws)
      fits = fits && probe.NextRandom(6) == d;
    if (fits)
      return seed;
  }
}

// Shared ground for the hit tests. The race and the person row stay reachable as members because
// the tests change them after the soldiers are placed, and the code under test reads them through
// the soldier's type.
struct UnitDamageTest : testing::Test {
  TestMap map{40, 40, OnWorldMap{}};
  cRaceType race;
  cPersonType* row = nullptr;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    gReports.clear();
    gWorldServices.postReport = [](int32_t report, int32_t x, int32_t y, bool) { gReports.emplace_back(report, x, y); };
    race.Id = 1;
    // A percentage of the maximum hit points at which a soldier falls. With the maximum of 100 it
    // gives 20, but half of the row's 30 caps it, so the threshold in most of these tests is 15.
    race.Smrt_zran = 20;
    row = &map.DefinePersonType(kPerson);
    row->Race = &race;
    row->base.properties[kLives] = 30;
    row->Typ_human = 1;
    // Both players must exist before Soldier is called, which takes the owner from this list.
    map.AddPlayer(1);
    map.AddPlayer(2);
    gGame.ConsolePlayer = gGame.Players[1].Get();
  }
  // Puts back global state that outlives the fixture: the report hook, the pointer to a player,
  // the selection and the shots.
  void TearDown() override {
    gWorldServices = WorldServices();
    gGame.ConsolePlayer = nullptr;
    gGame.Overlay.Clear();
    // A shot left running would be counted by ShotsOf in the next test. Entries without a
    // definition are unused and are passed over.
    for (cShot& shot : gWorld.shots.shots)
      if (shot.definition != nullptr)
        shot.Remove();
  }
  // A live soldier of the person type with 100 of 100 hit points.
  cUnit& Soldier(int32_t slot, int32_t owner, int32_t x = 10, int32_t y = 10) {
    // May be called again for a slot already used in the same test; the loops and the repeated
    // fight rely on getting a restored soldier back.
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier, kPerson);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.soldier->UnitPtr = &unit;
    // A reused slot can still hold the forced fall or the dying micro-operation of the previous
    // round, so both are dropped before the hit points are restored.
    unit.forcedCommand.Clear();
    unit.EndMicroOp();
    SetLives(unit, 100, 100);
    return unit;
  }
  // Writes the values directly, without the threshold test of TakeDamage and without limits, so a
  // test can place a unit below its threshold or even at -4 and nothing is forced yet.
  static void SetLives(cUnit& unit, int32_t hp, int32_t maximum) {
    unit.soldier->CurrentProps.properties[kLives] = hp;
    unit.soldier->BaseProps.properties[kLives] = maximum;
  }
  static int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[kLives]; }
  // Leaves the damage rule at its default, so the amount arrives without dice or defence: 84
  // against 100 hit points leaves 16. Tests that want the roll set DamageRule::ShotHit themselves.
  // The attacker may be null.
  static void Hit(cUnit& victim, cUnit* attacker, int32_t amount, int32_t kind = 0) {
    cDamageInfo damage;
    damage.attacker = attacker;
    damage.amount = amount;
    damage.damageKind = kind;
    victim.TakeDamage(&damage);
  }
  // Picks the last match in the order of the shot list, which need not be the one started last. A
  // shot counts only while it has a timer; without a match the result is null.
  static const cShot* LastShotOf(int32_t effect) {
    const cShot* found = nullptr;
    for (const cShot& shot : gWorld.shots.shots)
      if (shot.definition == &gWorld.efects.definitions[effect] && shot.timer)
        found = &shot;
    return found;
  }
  static int32_t ShotsOf(int32_t effect) {
    int32_t n = 0;
    for (const cShot& shot : gWorld.shots.shots)
      n += shot.definition == &gWorld.efects.definitions[effect] && shot.timer ? 1 : 0;
    return n;
  }
};

TEST_F(UnitDamageTest, TheAttackRollAgainstTheVictimsDefence) {
  cUnit& victim = Soldier(5, 2);
  cUnit& attacker = Soldier(6, 1);
  struct Case {
    std::vector<int32_t> draws; // the victim generator's next draws modulo 6
    // The two defences are separate properties of the victim, 1 and 20, so a case can show which
    // of them a kind of hit takes into account.
    int32_t kind, amount, defence, shotDefence;
    int32_t expected;
  } cases[] = {
      {{5, 5, 1}, 0, 0, 0, 0, 14},    // six, six, two: 6 + 6 + 2
      {{2}, 2, 10, 4, 3, 3 + 10 - 7}, // shots add the defence against shots
      {{2}, 0, 10, 4, 3, 3 + 10 - 4}, // other hits do not
      {{0}, 0, 3, 50, 0, 1},          // defence above attack and roll still deals 1
      {{0}, 4, -25, 50, 0, -25},      // repairs and heals pass unchanged
      {{0}, 1, 9, 50, 0, 9},          // a melee blow rolls only against buildings
  };
  for (const Case& c : cases) {
    // The roll comes from the victim's generator, not the attacker's. A draw of d counts as d + 1,
    // and a six rolls again, so the draws 5, 5, 1 need three numbers. Seeding inside the loop
    // keeps the draws of one case from shifting the next.
    victim.randomSeed = SeedRolling(c.draws);
    victim.soldier->CurrentProps.properties[1] = c.defence;
    victim.soldier->CurrentProps.properties[20] = c.shotDefence;
    cDamageInfo damage;
    damage.rule = DamageRule::ShotHit;
    damage.attacker = &attacker;
    damage.damageKind = c.kind;
    damage.amount = c.amount;
    EXPECT_EQ(damage.GetDamage(&victim), c.expected) << c.kind << " " << c.amount;
  }
  // Shots between units of one owner are halved.
  cUnit& friendly = Soldier(7, 2);
  victim.randomSeed = SeedRolling({5, 5, 1});
  // The last case left a defence of 50 here, which would push the result down to the minimum of 1.
  // With both at 0 the roll is 6 + 6 + 2 = 14, and half of it is 7.
  victim.soldier->CurrentProps.properties[1] = 0;
  victim.soldier->CurrentProps.properties[20] = 0;
  cDamageInfo shot;
  shot.rule = DamageRule::ShotHit;
  shot.attacker = &friendly;
  shot.damageKind = 2;
  EXPECT_EQ(shot.GetDamage(&victim), 7);
}

TEST_F(UnitDamageTest, TheDeathThreshold) {
  cUnit& unit = Soldier(5, 2);
  EXPECT_EQ(GetDeathThreshold(unit), 15) << "20 % of 100 is capped at half of Zivotu 30";
  // Now half of the row's value is 50, so the cap no longer bites and the plain 20 % shows.
  row->base.properties[kLives] = 100;
  EXPECT_EQ(GetDeathThreshold(unit), 20);
  // Typ_human is still 1 from SetUp, so this also shows that the machine flag takes precedence.
  row->Typ_machi = 1;
  // Back to 30, where the cap would give 15; the expected 30 proves that it is not applied to
  // machines.
  row->base.properties[kLives] = 30;
  EXPECT_EQ(GetDeathThreshold(unit), 30) << "machines: the preset 30 %, without the cap";
  // The machine flag stays set, so flying or swimming alone must bring the threshold from 30 down
  // to 0.
  for (auto [flies, swims] : {std::pair{1, 0}, std::pair{0, 1}}) {
    row->Air_unit = static_cast<uint8_t>(flies);
    row->Sea_unit = static_cast<uint8_t>(swims);
    EXPECT_EQ(GetDeathThreshold(unit), 0);
  }
}

TEST_F(UnitDamageTest, AHitToTheThresholdForcesTheFallWithTheKiller) {
  cUnit& victim = Soldier(5, 1);
  cUnit& attacker = Soldier(6, 2, 12, 13);
  // 100 - 84 = 16, one above the threshold of 15, so the unit stays up. The attacker and its cell
  // are remembered all the same.
  Hit(victim, &attacker, 84);
  EXPECT_EQ(Lives(victim), 16);
  EXPECT_EQ(victim.forcedCommand.code, 0);
  EXPECT_TRUE(victim.behaviour.lastAttacker.Equals(&attacker));
  EXPECT_EQ(victim.behaviour.lastAttack.cellX, 12);
  EXPECT_EQ(victim.behaviour.lastAttack.cellY, 13);
  // Reaching the threshold exactly is enough: 16 - 1 = 15 forces command 11, whose first argument
  // is the attacker's slot.
  Hit(victim, &attacker, 1);
  EXPECT_EQ(Lives(victim), 15);
  EXPECT_EQ(victim.forcedCommand.code, 11);
  EXPECT_EQ(victim.forcedCommand.argA, 6u);
  EXPECT_EQ(victim.forcedCommand.argB, 1u);
  EXPECT_EQ(victim.forcedCommand.argC, 0u);
  // This is the cell of the victim, whereas behaviour.lastAttack above keeps the attacker's cell
  // 12, 13.
  EXPECT_EQ(gGame.LastAttack[0], 10);
  EXPECT_EQ(gGame.LastAttack[1], 10);
  // The console player's soldier was hit: report 1 at its cell, once per hit.
  EXPECT_EQ(gReports, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{1, 10, 10}, {1, 10, 10}}));
  // Far past the threshold the hit points stop at 0.
  Hit(victim, &attacker, 500);
  EXPECT_EQ(Lives(victim), 0);
}

TEST_F(UnitDamageTest, HitsAddToTheDamageSumsOfBothTacticalGroups) {
  cUnit& victim = Soldier(5, 2);
  cUnit& attacker = Soldier(6, 1);
  cTacticalGroup hurt, hitting;
  hurt.AddUnit(victim, true);
  hitting.AddUnit(attacker, true);
  Hit(victim, &attacker, 7, 4);
  // Without an attacker only the victim's group gains: 7 + 2 = 9 taken, while the dealt sum stays
  // at 7.
  Hit(victim, nullptr, 2, 4);
  EXPECT_EQ(hurt.damageTaken, 9.0f);
  EXPECT_EQ(hitting.damageDealt, 7.0f);
  EXPECT_EQ(hurt.damageDealt, 0.0f);
  // A unit whose group is gone adds to nothing.
  hitting.Clear();
  EXPECT_EQ(attacker.tacticalGroup, nullptr);
  Hit(victim, &attacker, 1, 4);
  // Clear has also reset the sum, which stood at 7 before; the later hit must not start it again.
  EXPECT_EQ(hitting.damageDealt, 0.0f);
  EXPECT_EQ(hurt.damageTaken, 10.0f);
}

TEST_F(UnitDamageTest, ReportsFollowTheVictimsType) {
  cUnit& victim = Soldier(5, 1);
  for (auto [type, report] : {std::pair{8, 2}, std::pair{1, 10}, std::pair{0, 1}}) {
    gReports.clear();
    row->Type = type;
    Hit(victim, nullptr, 1);
    // Has to stop the test on failure, because the next line reads the first report.
    ASSERT_EQ(gReports.size(), 1u) << type;
    EXPECT_EQ(std::get<0>(gReports[0]), report) << type;
  }
  gReports.clear();
  // The row still has type 0 from the last round, for which an ordinary hit posts report 1, so
  // only the kind of damage keeps the list empty.
  Hit(victim, nullptr, 1, 5);
  EXPECT_TRUE(gReports.empty()) << "burning posts nothing";
}

TEST_F(UnitDamageTest, NothingHealsAndInvulnerability) {
  cUnit& victim = Soldier(5, 2);
  cUnit& attacker = Soldier(6, 1);
  // 10 is already below the threshold of 15, so a hit of 0 that still ran the threshold test would
  // force the fall.
  SetLives(victim, 10, 100);
  // A hit of 0 changes nothing at all.
  Hit(victim, &attacker, 0);
  EXPECT_EQ(Lives(victim), 10);
  EXPECT_FALSE(victim.behaviour.lastAttacker.IsValid());
  EXPECT_EQ(victim.forcedCommand.code, 0) << "even below the threshold";
  EXPECT_EQ(gGame.Players[2]->DamageTaken, 0);
  // A heal stops at the maximum and forgets the attacker.
  Hit(victim, &attacker, 5);
  ASSERT_TRUE(victim.behaviour.lastAttacker.IsValid());
  // The hit of 5 left 5 hit points and forced the fall. It is cleared so that the check after the
  // heal shows that healing forces nothing.
  victim.forcedCommand.Clear();
  Hit(victim, &attacker, -500, 4);
  EXPECT_EQ(Lives(victim), 100);
  EXPECT_FALSE(victim.behaviour.lastAttacker.IsValid());
  EXPECT_FALSE(victim.behaviour.lastAttack.unit.IsValid());
  EXPECT_EQ(victim.forcedCommand.code, 0);
  // Invulnerable: no hit points lost, never forced down, but the hit counts otherwise.
  victim.invulnerable = 1;
  // The attacker has already earned experience from the hit of 5, so the gain is measured from
  // here. The hit of 99 pays the cap of 20 although no hit points are lost.
  const int32_t experience = attacker.soldier->Zkusenost;
  Hit(victim, &attacker, 99);
  EXPECT_EQ(Lives(victim), 100);
  EXPECT_EQ(victim.forcedCommand.code, 0);
  EXPECT_TRUE(victim.behaviour.lastAttacker.Equals(&attacker));
  EXPECT_EQ(attacker.soldier->Zkusenost, experience + 20);
}

TEST_F(UnitDamageTest, ExperienceIsCappedPerHitAndSharedWithTheSummoner) {
  cUnit& victim = Soldier(5, 2);
  cUnit& attacker = Soldier(6, 1);
  cUnit& summoner = Soldier(7, 1);
  attacker.summoner = &summoner;
  Hit(victim, &attacker, 7);
  EXPECT_EQ(attacker.soldier->Zkusenost, 7);
  EXPECT_EQ(summoner.soldier->Zkusenost, 3) << "half of 7, truncated";
  // Capped at 20 before it is shared: the attacker goes from 7 to 27 and the summoner gains 10,
  // from 3 to 13. The summoner's part is paid on top and not taken from the attacker.
  Hit(victim, &attacker, 50);
  EXPECT_EQ(attacker.soldier->Zkusenost, 27);
  EXPECT_EQ(summoner.soldier->Zkusenost, 13);
  // A hit on one's own side pays nothing.
  cUnit& own = Soldier(8, 1);
  Hit(own, &attacker, 5);
  EXPECT_EQ(attacker.soldier->Zkusenost, 27);
  EXPECT_EQ(summoner.soldier->Zkusenost, 13);
}

TEST_F(UnitDamageTest, AHeroOfRowThirteenDrawsManaFromTheHumansItKills) {
  cHeroType manaHero, otherHero;
  manaHero.Id = 13;
  otherHero.Id = 12;
  struct Case {
    const char* what;
    cHeroType* hero;
    int32_t victimLives, amount, mana, human, invulnerable;
    int32_t expected;
  } cases[] = {
      {"a kill", &manaHero, 30, 30, 10, 1, 0, 10 + 7},
      {"past the maximum: no cap", &manaHero, 5, 40, 49, 1, 0, 49 + 7},
      {"a hit that leaves lives", &manaHero, 31, 30, 10, 1, 0, 10},
      {"full mana", &manaHero, 30, 30, 50, 1, 0, 50},
      {"another hero", &otherHero, 30, 30, 10, 1, 0, 10},
      {"no hero", nullptr, 30, 30, 10, 1, 0, 10},
      {"not a human", &manaHero, 30, 30, 10, 0, 0, 10},
      {"an invulnerable victim", &manaHero, 30, 30, 10, 1, 1, 10},
  };
  for (const Case& c : cases) {
    cUnit& victim = Soldier(5, 2);
    cUnit& attacker = Soldier(6, 1);
    SetLives(victim, c.victimLives, 100);
    victim.invulnerable = c.invulnerable;
    row->Typ_human = static_cast<uint8_t>(c.human);
    attacker.soldier->HeroRow = c.hero;
    attacker.soldier->ManaPerKill = 7;
    attacker.soldier->CurrentProps.properties[10] = c.mana;
    attacker.soldier->BaseProps.properties[10] = 50;
    Hit(victim, &attacker, c.amount);
    EXPECT_EQ(attacker.soldier->CurrentProps.properties[10], c.expected) << c.what;
    // The hero rows are locals of this test, while the soldier stays on the fixture's map, so it
    // must not keep the pointer.
    attacker.soldier->HeroRow = nullptr;
  }
}

TEST_F(UnitDamageTest, BloodIsALocalEffectAtMostEvery81GameSteps) {
  cUnit& victim = Soldier(5, 2);
  gWorld.gameStep = 1000;
  Hit(victim, nullptr, 1);
  EXPECT_EQ(ShotsOf(7), 1);
  EXPECT_EQ(gGame.Timers.CreatingLocalTimers, 0) << "the flag is set only while the shot starts";
  // Hits every game step (the pause counts game steps, not drawn frames): the first keeps the
  // pause going.
  for (uint32_t step = 1001; step <= 1100; ++step) {
    gWorld.gameStep = step;
    Hit(victim, nullptr, 0 + 1);
    // A hundred hits of 1 would otherwise carry the victim through its threshold and mix the fall
    // into the test.
    victim.soldier->CurrentProps.properties[kLives] = 100;
  }
  EXPECT_EQ(ShotsOf(7), 1);
  // The pause runs from the last hit, at step 1100, and not from the last blood at step 1000.
  gWorld.gameStep = 1100 + 80;
  Hit(victim, nullptr, 1);
  EXPECT_EQ(ShotsOf(7), 1) << "80 steps are not enough";
  // Counted from the hit at 1180. That hit drew no blood but still restarted the pause, so 81
  // steps must pass after it.
  gWorld.gameStep = 1180 + 81;
  Hit(victim, nullptr, 1);
  EXPECT_EQ(ShotsOf(7), 2);
  // Machines do not bleed.
  row->Typ_human = 0;
  row->Typ_machi = 1;
  // Far beyond the pause, so only the change to a machine can hold the blood back.
  gWorld.gameStep = 5000;
  Hit(victim, nullptr, 1);
  EXPECT_EQ(ShotsOf(7), 2);
  // The step counter is global and TearDown leaves it alone.
  gWorld.gameStep = 0;
}

TEST_F(UnitDamageTest, StatisticsSquaresAreClampedToTheGrids) {
  // Cells far out (the map does not matter to the statistics; no blood is drawn for them).
  row->Typ_human = 0;
  // Both coordinates lie beyond the last square, so the victim lands in column 63 and row 63 of
  // the 64-wide grids. The attacker at 599, 3 gives column 31 and row 0 of the 32-wide ones; the
  // index is row times width plus column.
  cUnit& victim = Soldier(5, 2, 590, 530);
  cUnit& attacker = Soldier(6, 1, 599, 3);
  row->Type = 1;
  Hit(victim, &attacker, 9);
  cPlayer& owner = *gGame.Players[2];
  cPlayer& hitter = *gGame.Players[1];
  EXPECT_EQ(owner.BlockCostGrid[63 * 64 + 63], 9) << "damage taken at the victim's square";
  EXPECT_EQ(hitter.DamageDealtGrid[63 * 64 + 63], 9) << "damage dealt at the victim's square";
  EXPECT_EQ(owner.Grids32[0][0 * 32 + 31], 9) << "damage taken by the attacker's square";
  EXPECT_EQ(owner.Grids32[2][0 * 32 + 31], 1) << "one hit from there";
  EXPECT_EQ(owner.DamageTaken, 9);
  // Long games wrap the totals instead of overflowing.
  owner.DamageTaken = 0x7FFFFFFF;
  Hit(victim, &attacker, 1);
  EXPECT_EQ(owner.DamageTaken, static_cast<int32_t>(0x80000000u));
}

TEST_F(UnitDamageTest, TheNullHitOnlyTestsTheThreshold) {
  cUnit& unit = Soldier(5, 2);
  // No damage is passed in, yet the call still raises the -4 to 0 and forces the fall.
  SetLives(unit, -4, 100);
  unit.TakeDamage(nullptr);
  EXPECT_EQ(Lives(unit), 0);
  EXPECT_EQ(unit.forcedCommand.code, 11);
  EXPECT_EQ(unit.forcedCommand.argB, 0u);
  // Dead units and held ones take no hits.
  cUnit& dead = Soldier(6, 2);
  // Cleared flags mark the unit as dead; its 100 hit points must then survive a hit of 50.
  dead.flags = 0;
  Hit(dead, nullptr, 50);
  EXPECT_EQ(Lives(dead), 100);
}

// ---- dying and removal ---------------------------------------------------------------------

struct UnitDyingTest : UnitDamageTest {
  // Runs the dying micro-operation until it ends or the unit dies, at most n updates; the
  // states seen after each update.
  static std::vector<uint32_t> Run(cUnit& unit, int32_t n) {
    // Calls the micro-operation directly, bypassing the unit's own update. The list has one entry
    // for each update made, including the one in which the unit dies or gets up, as the state lies
    // in the unit itself and can still be read then.
    std::vector<uint32_t> states;
    for (int32_t i = 0; i < n && unit.microOp.code == 12 && unit.IsAlive(); ++i) {
      MicroDying(unit, unit.microOp, 0);
      states.push_back(unit.microOp.state.w[0]);
    }
    return states;
  }
};

TEST_F(UnitDyingTest, WithoutTheFallASoldierDiesAtOnceAndTheKillerIsPaid) {
  cUnit& unit = Soldier(5, 2);
  cUnit& killer = Soldier(6, 1);
  // Both soldiers share this race through the row, so the killer becomes race 2 along with the
  // victim.
  race.Id = 2;
  // 1 % of 250 is 2.5, truncated to 2, which takes the killer from 50 to 52.
  SetLives(killer, 50, 250);
  unit.sightRadius = 20;
  const size_t lights = gWorld.lightSources.size();
  gGame.Overlay.Selection = {5};
  // Code 12 is dying, and 6 is the killer's slot. The 0 after it skips falling and lying, so the
  // states begin at 3; the tests that want the fall pass 1 there.
  unit.SetMicroOpNow(12, 6, 0, 0);
  EXPECT_EQ(Run(unit, 10), (std::vector<uint32_t>{3, 4, 5}));
  EXPECT_FALSE(unit.IsAlive());
  EXPECT_EQ(gGame.Players[1]->ZabilJednotek, 1);
  EXPECT_EQ(gGame.Players[2]->MneZabiliJednotek, 1);
  EXPECT_EQ(Lives(killer), 52) << "race 2 feeds on a human kill: 1 % of 250";
  EXPECT_TRUE(gGame.Overlay.Selection.empty());
  EXPECT_EQ(ShotsOf(106), 1) << "the corpse";
  const cShot* corpse = LastShotOf(106);
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(corpse->drawMode, 3) << "the common corpse fades out";
  EXPECT_EQ(corpse->tintA, 0.1f);
  // Must hold before the list's last entry is cast: only the light added by this death is known to
  // be a circular reflector.
  ASSERT_EQ(gWorld.lightSources.size(), lights + 1);
  auto* light = static_cast<cCircularReflector*>(gWorld.lightSources.back().Get());
  float radius[10] = {};
  light->sources[1]->GetValues(GameTimeMs(), 1, radius);
  EXPECT_EQ(radius[0], 20.0f);
  light->sources[1]->GetValues(GameTimeMs() + 2000, 1, radius);
  EXPECT_EQ(radius[0], 0.0f) << "the sight fades in 2000 ms";
  // The list of lights is global and TearDown does not empty it.
  gWorld.lightSources.pop_back();
}

TEST_F(UnitDyingTest, LyingSoldiersBleedGetUpOrDie) {
  cUnit& unit = Soldier(5, 2);
  SetLives(unit, 15, 100);
  unit.SetMicroOpNow(12, 0, 1, 0);
  Run(unit, 2);
  EXPECT_EQ(unit.microOp.state.w[0], 2u) << "fallen and lying";
  EXPECT_EQ(unit.downed, 1);
  // The bleeding is slow, so 20 lying updates cost one hit point, from 15 to 14.
  Run(unit, 20);
  EXPECT_EQ(Lives(unit), 14) << "one hit point per 20 updates";
  // Healed to exactly the threshold it keeps lying; above it, it gets up.
  SetLives(unit, 15, 100);
  Run(unit, 1);
  EXPECT_EQ(unit.microOp.code, 12);
  SetLives(unit, 16, 100);
  Run(unit, 1);
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_EQ(unit.downed, 0);
  EXPECT_TRUE(unit.IsAlive());
  // Race 4 does not bleed.
  race.Id = 4;
  SetLives(unit, 10, 100);
  unit.SetMicroOpNow(12, 0, 1, 0);
  // 60 updates would cost a bleeding soldier 3 hit points, so an unchanged 10 is no accident of
  // timing.
  Run(unit, 60);
  EXPECT_EQ(Lives(unit), 10);
  // With 0 hit points the first lying update ends it.
  SetLives(unit, 0, 100);
  EXPECT_EQ(Run(unit, 10), (std::vector<uint32_t>{4, 5}));
  EXPECT_FALSE(unit.IsAlive());
}

TEST_F(UnitDyingTest, ADownedMachineLiesAtOnceNeverBleedsAndPlaysItsDeathToTheEnd) {
  row->Typ_machi = 1;
  row->Typ_human = 0;
  cUnit& unit = Soldier(5, 2);
  // Below the machine threshold of 30, so the unit cannot get up during the 100 updates.
  SetLives(unit, 20, 100);
  unit.SetMicroOpNow(12, 0, 1, 0);
  Run(unit, 1);
  EXPECT_EQ(unit.microOp.state.w[0], 2u);
  Run(unit, 100);
  EXPECT_EQ(Lives(unit), 20);
  SetLives(unit, 0, 100);
  EXPECT_EQ(Run(unit, 10), (std::vector<uint32_t>{3, 4, 5}));
}

TEST_F(UnitDyingTest, RemovalTakesPassengersAlongAndHandlesGoStaleBeforeTheSlotIsFree) {
  cUnit& carrier = Soldier(5, 2);
  cUnit& passenger = Soldier(6, 2);
  passenger.insideHolder = 1;
  carrier.heldUnits.push_back(&passenger);
  // Taken while the carrier is alive; it must turn invalid with Remove, before the slot is
  // released, and stay so when a new unit moves in.
  const UnitHandle handle = &carrier;
  const uint32_t serial = carrier.serial;
  carrier.Remove();
  EXPECT_FALSE(handle.IsValid()) << "stale at once";
  EXPECT_FALSE(passenger.IsAlive());
  EXPECT_EQ(passenger.soldier, nullptr);
  EXPECT_TRUE(carrier.heldUnits.empty());
  EXPECT_EQ(carrier.inUse, 1) << "the slot waits for the release step";
  EXPECT_NE(FindFreeUnitSlot(), 5);
  // Removal and release are two steps. Until this call FindFreeUnitSlot must not hand out slot 5,
  // although its unit is dead.
  ReleaseDeadUnitSlots();
  EXPECT_EQ(carrier.inUse, 0);
  // The new unit of the slot starts fresh.
  carrier.offsetA.x = 9;
  carrier.blockedFrame = carrier.blockedStep = 77;
  carrier.lastHitUpdate = 12;
  carrier.microOpSerial = 40;
  carrier.behaviour.pairX = 3;
  carrier.footprint[100][0] = 8;
  ASSERT_TRUE(carrier.Create(20, 20, 5, kPerson, 2, 0, 0, true, false, nullptr, 0));
  // The serial counts on instead of starting over, which keeps the old handle invalid although
  // slot 5 holds a live unit again.
  EXPECT_EQ(carrier.serial, serial + 1);
  EXPECT_EQ(carrier.offsetA.x, 0);
  EXPECT_EQ(carrier.blockedFrame, 0u);
  EXPECT_EQ(carrier.blockedStep, 0u);
  EXPECT_EQ(carrier.lastHitUpdate, 0u);
  EXPECT_EQ(carrier.microOpSerial, 0u);
  EXPECT_EQ(carrier.behaviour.pairX, 0);
  EXPECT_EQ(carrier.footprint[100][0], 0);
  EXPECT_FALSE(handle.IsValid());
}

TEST_F(UnitDyingTest, ACorpseEffectOfTheDeathAnimationKeepsItsOwnDrawing) {
  // The death animation's trigger frame chose corpse effect 60; the unit is at its death steps.
  cUnit& unit = Soldier(5, 2);
  unit.SetMicroOpNow(12, 0, 0, 0);
  // Word 3 of the state carries the chosen corpse effect and word 0 the step. From step 4 a single
  // update ends the unit, and effect 60 replaces the common corpse 106 with its fading and tint.
  unit.microOp.state.w[3] = 60;
  unit.microOp.state.w[0] = 4;
  Run(unit, 1);
  EXPECT_FALSE(unit.IsAlive());
  EXPECT_EQ(ShotsOf(106), 0);
  const cShot* corpse = LastShotOf(60);
  ASSERT_NE(corpse, nullptr);
  EXPECT_EQ(corpse->drawMode, 0);
  EXPECT_EQ(corpse->tintA, 0.0f);
}

TEST_F(UnitDyingTest, RemovalTakesTheUnitOutOfTheBlockListsAndGivesBackItsSearch) {
  sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
  for (sObjectDefinition*& def : row->AnimGroups[kAnimStand].defs)
    def = &standing;
  // Goes through the world's own creation instead of the Soldier helper, because this test needs
  // the unit entered in the block list and in its map cell.
  const int32_t slot = gWorld.objekty.CreateUnit(27, 25, kPerson, 1, 0, 0, 1, nullptr, 0);
  ASSERT_GT(slot, 0);
  cUnit& unit = gWorld.objekty.units[slot];
  // A reference, so the count after the removal reads the live list.
  const SlotSet& block = map->soldierBuckets[cMapa::BucketOf(27, 25)];
  ASSERT_EQ(block.count(static_cast<uint16_t>(slot)), 1u);
  // Gives the unit a path search to hold, which the removal must hand back.
  AcquirePathObject(unit.pathObject);
  ASSERT_NE(unit.pathObject, nullptr);
  unit.Remove();
  EXPECT_EQ(block.count(static_cast<uint16_t>(slot)), 0u) << "area searches no longer meet the slot";
  EXPECT_EQ(unit.pathObject, nullptr);
  EXPECT_EQ(map.Cell(27, 25).contents.occupant, 0);
}

TEST_F(UnitDyingTest, AttachedShotsEndAtRemovalWhateverTheConsolePlayerSees) {
  // A seen unit is released at once; a building that went out of the console player's sight
  // keeps its remembered look until the fog update deletes it. Its fire is simulation and ends
  // with the removal in both cases, as on every other computer.
  for (bool seen : {true, false}) {
    cUnit& house = map.PlaceUnit(40, 12, 12, nullptr, TestMap::Part::Building);
    house.slotIndex = 40;
    cShot* fire = gWorld.shots.AddShot(12.0f, 12.0f, 70, 12.0f, 12.0f, 0.0f, 0.0f, 0, 0);
    ASSERT_NE(fire, nullptr);
    // The link runs both ways: the shot knows the list it hangs on, and the list holds the shot's
    // slot. The test sets both sides so that the removal can find the fire and leave the list
    // empty.
    fire->attachList = &house.attachedShots;
    house.attachedShots.push_back(static_cast<uint32_t>(fire->slot));
    ASSERT_EQ(ShotsOf(70), 1);
    house.visibleFootprintCells = seen ? 1 : 0;
    if (!seen)
      house.flags |= kUnitFrozenLook;
    house.Remove();
    EXPECT_FALSE(house.IsAlive());
    EXPECT_EQ(ShotsOf(70), 0) << seen;
    EXPECT_TRUE(house.attachedShots.empty()) << seen;
    EXPECT_EQ(house.building != nullptr, !seen) << "the remembered look waits for the fog update";
    // Drops the remembered look that an unseen building still has after Remove, and leaves slot 40
    // empty for the next round.
    house.Delete();
    EXPECT_EQ(house.building, nullptr);
    EXPECT_EQ(house.flags, 0u);
  }
}

TEST_F(UnitDyingTest, AFatalHitRunsTheFallThroughTheUnitsUpdatesToAFreeSlot) {
  row->AnimGroups[kAnimDeath].defs[0] = &map.Define(700, 3, false);
  // Plays one complete fight and returns the number of updates with the check points recorded, so
  // that two runs can be compared entry by entry.
  const auto fight = [&]() {
    cUnit& victim = Soldier(5, 2);
    cUnit& killer = Soldier(6, 1);
    victim.netWord = killer.netWord = gLocalComputerId << 28;
    // The same seed in both fights gives the same roll; the animation fields are reset below for
    // the same reason, since the second fight reuses the slot.
    victim.randomSeed = 16383;
    victim.animationController = nullptr;
    victim.animationTime = 0;
    fixtures::SyncCapture capture;
    cDamageInfo blow;
    blow.rule = DamageRule::ShotHit;
    blow.damageKind = 2;
    blow.attacker = &killer;
    blow.amount = 200;
    victim.TakeDamage(&blow);
    int32_t updates = 0;
    // The limit of 50 keeps a fall that never ends from hanging the test.
    while (victim.IsAlive() && updates < 50) {
      // The full update, unlike Run: the forced command has to turn into the dying micro-operation
      // by itself.
      victim.Tick();
      ++updates;
    }
    EXPECT_FALSE(victim.IsAlive());
    EXPECT_EQ(victim.flags, 0u);
    EXPECT_EQ(victim.inUse, 1);
    ReleaseDeadUnitSlots();
    EXPECT_EQ(victim.inUse, 0);
    // Sets the search so that slot 5 is the next candidate.
    gWorld.freeSlotCursor = 4;
    EXPECT_EQ(FindFreeUnitSlot(), 5) << "the slot is free for the next unit";
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> points;
    for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
      points.emplace_back(e.tag, e.line, e.value);
    return std::pair{updates, points};
  };
  const auto first = fight();
  EXPECT_GT(first.first, 1) << "the fall takes its updates";
  // Checked between the fights, because the second one adds another kill.
  EXPECT_EQ(gGame.Players[1]->ZabilJednotek, 1);
  const auto second = fight();
  // Equal lengths are required before the loop uses one index for both lists.
  ASSERT_EQ(first.second.size(), second.second.size());
  for (size_t i = 0; i < first.second.size(); ++i)
    ASSERT_EQ(first.second[i], second.second[i]) << "check point " << i;
  EXPECT_EQ(first.first, second.first) << "the same fight gives the same check points";
}

TEST_F(UnitDyingTest, AWaitingRecordStopsTheFallAndADiscardedBoardingStillPosts) {
  row->AnimGroups[kAnimDeath].defs[0] = &map.Define(700, 3, false);
  cUnit& unit = Soldier(5, 2);
  UnitMicroOp fall;
  fall.Set(11, 0, 1, 0);
  // An otherwise empty record is enough: its mere presence in the queue has to end the fall.
  unit.commands.Push(0, 0, 0, 0);
  EXPECT_TRUE(CommandFall(unit, unit.commands, fall, 0));
  EXPECT_EQ(unit.requests.slots[0].requestState, 9) << "the running micro-operation is stopped";
  EXPECT_EQ(unit.commands.active, 0) << "and the fall ends, so the record runs";

  // Empties the first request slot, so that what is read from it below comes from the boarding.
  unit.requests.Clear();
  UnitMicroOp board;
  board.Set(29, 77, 0, 0);
  // Returns false, so the command does not go on, yet request 15 with the target 77 has been
  // posted.
  EXPECT_FALSE(CommandBoard(unit, unit.commands, board, 2));
  EXPECT_EQ(unit.requests.slots[0].request.code, 15);
  EXPECT_EQ(unit.requests.slots[0].request.argA, 77u);
}

} // namespace

}  // namespace unitdamage_tests
