// Map triggers: the manager's rules on a kind whose condition is a script variable, triggers
// added and removed while a pass or an event walk runs, the kinds' conditions on a small world,
// the trigger that a map's special object adds, and the saved form.
#include "triggerfixtures.h"
#include "utils/log.h"

namespace trigger_tests {

namespace {

using namespace triggertest;
using fixtures::Bool;
using fixtures::Str;
using fixtures::TestMap;
using fixtures::U32;

// The table is walked by ascending id, and triggers sharing an id go in the order they were added.
// So 2c, 1a, 1b are tested as a, b, c. Only cond[1] holds, so id 2 leaves just its test mark "?2"
// in the log.
TEST_F(TriggerTest, TriggersOfOneIdAreTestedInOrderAndSwitchedAndDeletedTogether) {
  gTriggerManager.Add(Make(2, "c"));
  gTriggerManager.Add(Make(1, "a"));
  gTriggerManager.Add(Make(1, "b"));
  Set(1, 1);
  Pass();
  EXPECT_EQ(Take(), "?1 1a ?1 1b ?2 ");
  // Enable and Delete work on an id, not on one trigger: both a and b fall silent here, and
  // Delete(1) below takes both out, leaving a table of one.
  gTriggerManager.Enable(1, false);
  Pass();
  EXPECT_EQ(Take(), "?2 ") << "a disabled trigger of this kind is not tested without its flag";
  gTriggerManager.EnableAll(true);
  gTriggerManager.Delete(1);
  EXPECT_EQ(gTriggerManager.Size(), 1u);
  EXPECT_EQ(gTriggerManager.Find(1), nullptr);
  EXPECT_EQ(gTriggerManager.Find(2)->value.stringValue, "c");
  Pass();
  EXPECT_EQ(Take(), "?2 ");
}

// The manager's record of fired triggers: every call of a trigger's function counts under the
// kind's name (a search kind's with its mode), also a call that finds no function; emptying the
// table writes the counts to mok.log in one line and starts them again.
TEST_F(TriggerTest, EmptyingTheTableLogsTheCallsOfEachKindSinceTheLastTime) {
  gTriggerManager.Add(Make(1, "a"));
  // A count of -1 is not used up by firing, so this trigger calls its missing function again in
  // each pass. Two passes over two triggers give the 4 calls of ScriptCondition.
  gTriggerManager.Add(Make(2, "b", 0, -1, "Nope"));
  Set(1, 1);
  Set(2, 1);
  Pass();
  Pass();
  Take();
  // This trigger is fired directly and never joins the table, yet its call is counted: the record
  // is kept by firing, not by membership. Its mode is the number after the slash in the logged
  // name.
  cRefPtr<PersonUnitInRange> search = AdoptRef(new PersonUnitInRange);
  search->mode = kSearchCount;
  search->scriptFile = "t.scr";
  search->function = "Hit";
  search->Fire();
  // The log is closed before its file is removed, so that the next line written opens a new file.
  // The comparison below then sees nothing but the line that Clear writes.
  CloseAllLogs();
  std::filesystem::remove(dir.File("mok.log"));
  gTriggerManager.Clear();
  EXPECT_EQ(dir.ReadFile("mok.log"), "Triggers fired: PersonUnitInRange/1=1 ScriptCondition=4\n");
  gTriggerManager.Clear();
  EXPECT_EQ(dir.ReadFile("mok.log"), "Triggers fired: PersonUnitInRange/1=1 ScriptCondition=4\n")
      << "an empty table with nothing fired since writes nothing";
}

// Four ways for a trigger with a true condition to end or stay silent. On change fires only when
// the condition turns from false to true. A count of 1 is spent by one firing. The keep flag holds
// a trigger with count 0 in the table, tested but not fired. A call to a missing function still
// uses up one of its count.
TEST_F(TriggerTest, OnChangeCountsKeepAndMissingFunctions) {
  gTriggerManager.Add(Make(1, "on", kTriggerFlagOnChange));
  gTriggerManager.Add(Make(2, "once", 0, 1));
  gTriggerManager.Add(Make(3, "kept", kTriggerFlagKeep, 0));
  gTriggerManager.Add(Make(4, "", 0, 2, "Nope"));
  for (int32_t id : {1, 2, 3, 4})
    Set(id, 1);
  std::vector<std::string> passes;
  for (int i = 0; i < 3; ++i) {
    Pass();
    passes.push_back(Take());
  }
  // The on-change trigger has to be tested once while its condition is false before it can fire
  // again. Both passes go into one Take, so the last entry reads "?1 ?3 " and then "?1 1on ?3 ".
  Set(1, 0);
  Pass();
  Set(1, 1);
  Pass();
  passes.push_back(Take());
  EXPECT_EQ(passes, (std::vector<std::string>{"?1 1on ?2 2once ?3 ?4 ", "?1 ?3 ?4 ", "?1 ?3 ", "?1 ?3 ?1 1on ?3 "}));
  // The count 1 and the missing function's count of 2 are spent; the kept trigger stays.
  EXPECT_EQ(gTriggerManager.Find(2), nullptr);
  // With a count of 2, trigger 4 is tested in passes one and two and is gone in the third, which
  // is why "?4" appears in just two entries.
  EXPECT_EQ(gTriggerManager.Find(4), nullptr);
  ASSERT_NE(gTriggerManager.Find(3), nullptr);
  EXPECT_EQ(gTriggerManager.Find(3)->count, 0);
  EXPECT_FALSE(nativestest::gReports.empty()) << "the missing function is reported";
}

// The test-while-disabled flag lets the condition be looked at while the trigger may not fire, and
// a hit is remembered for later. Without the flag a disabled trigger misses whatever happens in
// the meantime.
TEST_F(TriggerTest, ADisabledTriggerTestedWhileDisabledFiresOnceEnabled) {
  gTriggerManager.Add(Make(1, "gated", kTriggerFlagTestWhileDisabled));
  gTriggerManager.Add(Make(2, "plain"));
  gTriggerManager.EnableAll(false);
  Set(1, 1);
  Set(2, 1);
  Pass();
  EXPECT_EQ(Take(), "?1 ");
  // The condition is gone again when they are enabled: only the one tested while disabled
  // remembers that it held.
  Set(1, 0);
  Set(2, 0);
  gTriggerManager.EnableAll(true);
  Pass();
  EXPECT_EQ(Take(), "?1 1gated ?2 ");
  // The remembered hit is spent by the one firing above. With cond[1] at 0 this pass tests both
  // triggers and fires neither.
  Pass();
  EXPECT_EQ(Take(), "?1 ?2 ");
}

// nextSerial holds the last serial given out: Add raises it first and then hands it to the
// trigger. From 4294967294 the first trigger gets 4294967295, and the next step skips 0 and gives
// 1.
TEST_F(TriggerTest, TheSerialWrapsPastItsLastValueToOne) {
  gTriggerManager.nextSerial = 4294967294u;
  std::vector<uint32_t> serials;
  for (int i = 0; i < 3; ++i) {
    cRefPtr<ScriptCondition> trigger = Make(1);
    gTriggerManager.Add(trigger);
    serials.push_back(trigger->serial);
  }
  EXPECT_EQ(serials, (std::vector<uint32_t>{4294967295u, 1u, 2u}));
}

// A pass picks up triggers added behind its current place. While trigger 3 fires, 5 and a second 3
// are added and still tested in this pass, but id 0 lies behind and waits for the next one.
TEST_F(TriggerTest, TriggersAddedDuringAPassAreTestedWhenTheirIdIsStillAhead) {
  // The count of 1 keeps the adder from running again. In the second pass it is gone and no
  // further triggers are added.
  cRefPtr<ScriptCondition> adder = Make(3, "x", 0, 1);
  adder->onFire = [] {
    gTriggerManager.Add(Make(5, "ahead"));
    gTriggerManager.Add(Make(3, "same"));
    gTriggerManager.Add(Make(0, "behind"));
  };
  gTriggerManager.Add(adder);
  for (int32_t id : {0, 3, 5})
    Set(id, 1);
  Pass();
  EXPECT_EQ(Take(), "?3 3x ?3 3same ?5 5ahead ");
  Pass();
  EXPECT_EQ(Take(), "?0 0behind ?3 3same ?5 5ahead ");
}

// Clear during a pass stops the rest of the walk at once: trigger 3 holds too but is not even
// tested. By the time Check returns, the table is empty and cleanupPending is down again.
TEST_F(TriggerTest, ClearFromAFiredFunctionEmptiesTheTableAtThePassesEnd) {
  cRefPtr<ScriptCondition> clearer = Make(2, "clear");
  clearer->onFire = [] { gTriggerManager.Clear(); };
  gTriggerManager.Add(Make(1, "a"));
  gTriggerManager.Add(clearer);
  gTriggerManager.Add(Make(3, "c"));
  for (int32_t id : {1, 2, 3})
    Set(id, 1);
  Pass();
  EXPECT_EQ(Take(), "?1 1a ?2 2clear ");
  EXPECT_EQ(gTriggerManager.Size(), 0u);
  EXPECT_FALSE(gTriggerManager.cleanupPending);
}

TEST_F(TriggerTest, AnUnopenableScriptMakesTheEmergencySave) {
  // The saver as the start-up installs it, with a running game and a current profile.
  InstallEmergencySaver();
  dir.MakeDirectory("PROFILES/Anna");
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  // The global keeps a reference to the profile, so it is set back to null below, together with
  // GameRunning, before the checks. Otherwise both would outlast this test.
  gScriptFileGlobals.Profil = cRefPtr<ScriptObject>(profile.Get());
  gGame.GameRunning = true;
  cRefPtr<ScriptCondition> trigger = Make(1);
  // Only the firing opens this file. The condition calls Cond in t.scr whatever scriptFile says,
  // so the test mark "?1" is still logged before the call fails.
  trigger->scriptFile = "missing.scr";
  gTriggerManager.Add(trigger);
  Set(1, 1);
  Pass();
  gGame.GameRunning = false;
  gScriptFileGlobals.Profil = nullptr;
  EXPECT_EQ(Take(), "?1 ");
  int saves = 0;
  // Counts the files whose names begin with crashsav. A search with rfind from position 0 can
  // match only at the start of the name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("PROFILES/Anna")))
    saves += entry.path().filename().string().rfind("crashsav", 0) == 0 ? 1 : 0;
  EXPECT_EQ(saves, 1);
}

// The distance is measured in a straight line and the limit is exclusive. From the soldier at
// (3,3) the first point is 6 and 8 cells away, which is exactly 10 and not seen. The second is 6
// and 7 away, about 9.2, and is seen.
TEST_F(TriggerKindsTest, APointIsSeenFromLessThanTenCells) {
  Soldier(5, 1, 3, 3, 7);
  auto byPlayer = Kind<UnitsPlayerSeePoint>(1, "L3");
  byPlayer->player = 1;
  byPlayer->x = 3 + 6;
  byPlayer->y = 3 + 8;
  auto byTag = Kind<UnitTagSeePoint>(2, "L3");
  byTag->tag = 7;
  byTag->x = 3 + 6;
  byTag->y = 3 + 7;
  // This point is the soldier's own cell, but the soldier belongs to player 1. Nothing of player 2
  // is there to see it, so the trigger stays silent.
  auto otherPlayer = Kind<UnitsPlayerSeePoint>(3, "L3");
  otherPlayer->player = 2;
  otherPlayer->x = 3;
  otherPlayer->y = 3;
  for (const cRefPtr<Trigger>& t : {cRefPtr<Trigger>(byPlayer.Get()), cRefPtr<Trigger>(byTag.Get()),
                                    cRefPtr<Trigger>(otherPlayer.Get())})
    gTriggerManager.Add(t);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "") << "the per-step pass leaves them";
  gTriggerManager.Check(true);
  // Without a full call the point and the seer's slot are the only values.
  EXPECT_EQ(Take(), "(9,10,5) ");
  // A full call puts the trigger's id and value in front of the kind's own three values, so the
  // function has to be one that takes five.
  byTag->fullCall = true;
  byTag->function = "L5";
  byTag->value.SetString("v");
  gTriggerManager.Check(true);
  EXPECT_EQ(Take(), "(2,v,9,10,5) ");
}

TEST_F(TriggerKindsTest, WipedOutPlayersTagsAndIdleSoldiers) {
  // Player 1 is the console player, allied with itself and with player 2. Player 3 stays an enemy,
  // and its soldier is what holds trigger 2 back in the first check.
  gGame.Relations[1][1] = gGame.Relations[1][2] = kRelationAllied;
  gGame.Relations[2][1] = kRelationAllied;
  Soldier(5, 1, 3, 3, 4);
  cUnit& enemy = Soldier(6, 3, 8, 8, 5);
  // With neither soldiers nor buildings to look for, nothing can stand in the way of the
  // condition. It holds in both checks and gives the first "()" of each log.
  auto none = Kind<DestroyAllEnemyHouse>(1, "L0");
  auto enemies = Kind<DestroyAllEnemyHouse>(2, "L0");
  enemies->soldiers = true;
  auto player2 = Kind<DestroyPlayerEnemyUnit>(3);
  player2->player = 2;
  player2->soldiers = true;
  auto player3 = Kind<DestroyPlayerEnemyUnit>(4);
  player3->player = 3;
  player3->soldiers = player3->buildings = true;
  auto outside = Kind<DestroyPlayerEnemyUnit>(5);
  outside->player = 99;
  outside->soldiers = true;
  auto unusedTag = Kind<DestroyEachUnitOnTAG>(6);
  unusedTag->tag = 9;
  auto usedTag = Kind<DestroyEachUnitOnTAG>(7);
  usedTag->tag = 5;
  auto idle = Kind<IsSoldiersTagStop>(8);
  idle->tag = 77;
  // This one fires in neither check, as the console player still has a soldier. Its call would
  // stand last in the log, since its id is the highest.
  auto console = Kind<ConsolePlayerFailed>(9, "L0");
  for (const cRefPtr<Trigger>& t :
       {cRefPtr<Trigger>(none.Get()), cRefPtr<Trigger>(enemies.Get()), cRefPtr<Trigger>(player2.Get()),
        cRefPtr<Trigger>(player3.Get()), cRefPtr<Trigger>(outside.Get()), cRefPtr<Trigger>(unusedTag.Get()),
        cRefPtr<Trigger>(usedTag.Get()), cRefPtr<Trigger>(idle.Get()), cRefPtr<Trigger>(console.Get())})
    gTriggerManager.Add(t);
  gTriggerManager.Check(true);
  // Both flags false watch nothing; player 2 has no soldier; no player 99 has one either; tag 9
  // is on nothing; no soldier carries tag 77, so all of them are idle.
  EXPECT_EQ(Take(), "() (2) (99) (9) (77) ");
  // The death of player 3's only soldier, which carries tag 5, makes three more triggers hold: 2
  // (no enemy soldier left), 4 (player 3) and 7 (tag 5).
  Kill(enemy);
  gTriggerManager.Check(true);
  EXPECT_EQ(Take(), "() () (2) (3) (99) (9) (5) (77) ");
}

// The condition needs both halves: no unit on the map with this hero, and no HERO variable of the
// owner that names it.
TEST_F(TriggerKindsTest, AKilledHeroIsOneNeitherNamedNorOnTheMap) {
  cHeroType heroRow;
  heroRow.Id = 7;
  cUnit& hero = Soldier(5, 1, 4, 6);
  hero.soldier->HeroRow = &heroRow;
  auto killed = Kind<KilledHero>(1, "L3");
  killed->hero = 7;
  // The owner decides whose script variables are searched. The unit itself belongs to player 1 and
  // still counts as the hero on the map, and the check stores its slot in heroSlot.
  killed->owner = 2;
  gTriggerManager.Add(killed);
  gTriggerManager.Check(true);
  EXPECT_EQ(Take(), "") << "on the map";
  EXPECT_EQ(killed->heroSlot, 5);
  PropertyMap& named = gGame.Players[2]->ScriptVariables;
  ScriptConstant text, number, decimal, other;
  text.SetString("7");
  number.SetInt(7);
  // A decimal is cut to a whole number before it is compared, so 7.75 names hero 7. A text is read
  // as a number in the same way.
  decimal.SetFloat(7.75f);
  other.SetInt(8);
  Kill(hero);
  for (const ScriptConstant* value : {&text, &number, &decimal}) {
    SetScriptVariable(named, "HERO11", *value);
    gTriggerManager.Check(true);
    EXPECT_EQ(Take(), "") << "named by HERO11 as " << value->type;
  }
  // HERO11 now names hero 8. Hero 7 is neither on the map nor named any more, so the trigger
  // fires.
  SetScriptVariable(named, "HERO11", other);
  gTriggerManager.Check(true);
  EXPECT_EQ(Take(), "(7,0,0) ") << "neither named nor on the map";
}

// A destroyed-unit trigger whose function deletes triggers, as the trigger natives would.
class DeletingDestroyUnit : public DestroyUnit {
public:
  // The base call comes first so that the slot is logged. Then the trigger deletes itself, while
  // its own function is still running, and the next one in the walk.
  void FireFor(int32_t slot) const override {
    DestroyUnit::FireFor(slot);
    gTriggerManager.Delete(1);
    gTriggerManager.Delete(2);
  }
};

// Without the each flag a trigger waits for the last unit of its player and passes 0. With it,
// every matching death calls the function with the slot of the dead unit.
TEST_F(TriggerKindsTest, UnitDeathsOfAPlayerOrTag) {
  cUnit& a = Soldier(5, 3);
  cUnit& b = Soldier(6, 3);
  cUnit& c = Soldier(7, 4, 10, 10, 9);
  cUnit& d = Soldier(8, 0);
  cUnit& e = Soldier(9, 0);
  auto last = Kind<DestroyUnit>(1);
  last->player = 3;
  auto each = Kind<DestroyUnit>(2);
  each->player = 3;
  each->each = true;
  auto tagged = Kind<DestroyUnit>(3);
  // No unit belongs to player 99, so this trigger hears the death of c through the tag alone.
  tagged->player = 99;
  tagged->tag = 9;
  tagged->each = true;
  auto nobody = Kind<DestroyUnit>(4);
  for (const cRefPtr<Trigger>& t : {cRefPtr<Trigger>(last.Get()), cRefPtr<Trigger>(each.Get()),
                                    cRefPtr<Trigger>(tagged.Get()), cRefPtr<Trigger>(nobody.Get())})
    gTriggerManager.Add(t);
  std::vector<std::string> heard;
  // Unit a dies while b lives, so only the each trigger answers with (5). The death of b is player
  // 3's last and wakes both: (0) from trigger 1, then (6) from trigger 2.
  for (cUnit* unit : {&a, &c, &b, &d, &e}) {
    Kill(*unit);
    heard.push_back(Take());
  }
  // The walk calls the function with the slot (each) or 0 (the last unit), and no id.
  EXPECT_EQ(heard, (std::vector<std::string>{"(5) ", "(7) ", "(0) (6) ", "(0) ", "(0) "}));
}

TEST_F(TriggerKindsTest, AFunctionOfTheEventWalkMayDeleteTriggers) {
  cUnit& a = Soldier(5, 3);
  Soldier(6, 3);
  cRefPtr<DeletingDestroyUnit> deleting = AdoptRef(new DeletingDestroyUnit);
  deleting->id = 1;
  deleting->player = 3;
  deleting->each = true;
  deleting->scriptFile = "t.scr";
  deleting->function = "L1";
  gTriggerManager.Add(deleting);
  gTriggerManager.Add(Kind<DestroyUnit>(2));
  auto after = Kind<DestroyUnit>(3);
  after->player = 3;
  after->each = true;
  gTriggerManager.Add(after);
  // Drops the test's own reference, which leaves the table to keep the trigger alive. Deleting it
  // from its own function therefore has to wait until the walk is over.
  deleting = nullptr;
  Kill(a);
  EXPECT_EQ(Take(), "(5) (5) ") << "the marked triggers are skipped, the walk goes on";
  EXPECT_EQ(gTriggerManager.Size(), 1u);
  EXPECT_FALSE(gTriggerManager.cleanupPending);
}

// The condition is an empty handle. It becomes empty when the watched unit is gone, and a handle
// that was never set counts as empty from the start, so trigger 2 fires in the first pass.
TEST_F(TriggerKindsTest, UnitDestroyedFiresForTheGoneUnitAndTheEmptyHandle) {
  cUnit& watched = Soldier(5, 1);
  auto gone = Kind<UnitDestroyedTrigger>(1, "Hit");
  gone->unit = &watched;
  gone->value.SetString("w");
  auto empty = Kind<UnitDestroyedTrigger>(2, "Hit");
  // The condition of an empty handle stays true, so without this flag the trigger would fire again
  // in each pass.
  empty->flags = kTriggerFlagOnChange;
  empty->value.SetString("e");
  gTriggerManager.Add(gone);
  gTriggerManager.Add(empty);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "2e ");
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "") << "on change: once";
  Kill(watched);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "1w ");
}

TEST_F(TriggerKindsTest, MoneyAndResourceChangesFireTheNextStep) {
  cPlayer& player = *gGame.Players[2];
  player.Penize = 100;
  auto change = Kind<IsPlayerChangeMany>(1);
  change->player = 2;
  // Stores the present amounts as already seen. It has to follow the setting of the money to 100,
  // or the first step would be compared with an older amount.
  change->SeeNow();
  auto outside = Kind<IsPlayerChangeMany>(2);
  outside->player = 40;
  gTriggerManager.Add(change);
  gTriggerManager.Add(outside);
  std::vector<std::string> steps;
  // Each step is compared with the one before: 100 to 90 fires, 90 again does not, and resources
  // going from 0 to 5 fire although the money stays the same.
  for (auto [money, resources] : {std::pair{100, 0}, std::pair{90, 0}, std::pair{90, 0}, std::pair{90, 5}}) {
    player.Penize = money;
    player.Surovina = resources;
    gTriggerManager.Check(false);
    steps.push_back(Take());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"", "(2) ", "", "(2) "}));
}

// While disabled, a money trigger is not tested (a change undone before it is enabled is never
// seen), and a unit-destroyed trigger only with its flag: then the death waits and fires once
// the trigger is enabled.
TEST_F(TriggerKindsTest, DisabledPerStepKindsAreTestedOnlyWhenTheirKindAndFlagsLetThem) {
  cPlayer& player = *gGame.Players[2];
  player.Penize = 100;
  auto money = Kind<IsPlayerChangeMany>(1);
  money->player = 2;
  money->SeeNow();
  cUnit& first = Soldier(5, 1);
  cUnit& second = Soldier(6, 1);
  auto gated = Kind<UnitDestroyedTrigger>(2, "Hit");
  gated->unit = &first;
  gated->flags = kTriggerFlagTestWhileDisabled;
  gated->value.SetString("g");
  auto plain = Kind<UnitDestroyedTrigger>(3, "Hit");
  plain->unit = &second;
  plain->value.SetString("p");
  for (const auto& trigger : {cRefPtr<Trigger>(money.Get()), cRefPtr<Trigger>(gated.Get()), cRefPtr<Trigger>(plain.Get())})
    gTriggerManager.Add(trigger);
  gTriggerManager.EnableAll(false);
  player.Penize = 90;
  gTriggerManager.Check(false);
  // The amount last seen is still 100, because the check at 90 skipped the disabled trigger. Back
  // at 100 there is no difference left to notice.
  player.Penize = 100;
  Kill(first);
  Kill(second);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "");
  // The log cannot tell the two apart, since both handles are still empty when the triggers are
  // enabled and both fire then. Only the pending mark shows which one was tested.
  EXPECT_TRUE(gated->pending && !plain->pending) << "only the flagged one was tested";
  gTriggerManager.EnableAll(true);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "2g 3p ") << "the money came back before it was looked at";
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "2g 3p ") << "both handles stay empty";
  player.Penize = 80;
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "(2) 2g 3p ");
}

// ---- a new soldier of a real production --------------------------------------------------------

class ProducedSoldierTest : public TriggerTest {
protected:
  // The world is a test fixture used here as a plain member. The empty TestBody fills in the
  // function that gtest leaves abstract, so that an object of it can be made.
  struct World : ResearchWorldTest {
    void TestBody() override {}
  };
  void SetUp() override {
    TriggerTest::SetUp();
    world.SetUp();
    sObjectDefinition* standing = &world.map.Define(950, 3, false, 1, 1);
    cPersonType& person = world.map.DefinePersonType(3);
    for (sObjectDefinition*& def : person.AnimGroups[kAnimStand].defs)
      def = standing;
    person.Type = 8;
    world.house->building->buildingType->DoorRT = 2;
    world.house->building->buildingType->Populace = 100;
    InstallNatives(); // the world's set-up started from a clean slate of hooks
  }
  // Taken down in the reverse order of the set-up. The triggers go first, while the world they
  // were added to still stands.
  void TearDown() override {
    gTriggerManager.Clear();
    world.TearDown();
    TriggerTest::TearDown();
  }
  World world;
};

// This kind is called when the person is made and is not tested by a pass, so the enabled flag
// does not silence it. The second trigger is enabled but belongs to player 2 and hears nothing.
TEST_F(ProducedSoldierTest, ADisabledNewSoldierTriggerStillHearsThePerson) {
  auto created = AdoptRef(new CreateNewSoldier);
  created->id = 1;
  created->player = 1;
  created->enabled = false;
  created->scriptFile = "t.scr";
  created->function = "L1";
  gTriggerManager.Add(cRefPtr<CreateNewSoldier>(created));
  auto otherPlayer = AdoptRef(new CreateNewSoldier);
  otherPlayer->player = 2;
  otherPlayer->scriptFile = "t.scr";
  otherPlayer->function = "L1";
  gTriggerManager.Add(cRefPtr<CreateNewSoldier>(otherPlayer));
  CreatePerson(*world.house, 3);
  // Carries out the creation that CreatePerson asked for. The soldier list is read only after
  // this, and the expected slot is taken from the new unit itself.
  RunLocalNetObjectCreations();
  cUnit* person = gWorld.soldierListHead;
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(Take(), "(" + std::to_string(person->slotIndex) + ") ");
  gTriggerManager.Check(true);
  gTriggerManager.Check(false);
  EXPECT_EQ(Take(), "") << "the passes leave it";
}


// Fixes the saved bytes field by field, so that a changed order or width shows up here. The base's
// fields come first and the kind's own last: player 2, seer slot 40, then the point (10,12).
TEST_F(TriggerRecordTest, TheRecordOfASeePointTrigger) {
  cRefPtr<UnitsPlayerSeePoint> trigger = AdoptRef(new UnitsPlayerSeePoint);
  trigger->id = 7;
  trigger->flags = kTriggerFlagKeep;
  trigger->count = 1;
  trigger->scriptFile = "m.scr";
  trigger->function = "ViewSpecObj";
  trigger->value.SetInt(0);
  trigger->player = 2;
  trigger->seerSlot = 40;
  trigger->x = 10;
  trigger->y = 12;
  gTriggerManager.Add(trigger);
  ScriptConstant value;
  value.SetInt(0);
  // The value's bytes come from the archive itself, so this test does not depend on how a script
  // value is stored.
  const std::string valueBytes = runner.Save([&](SerialArchive& archive) { archive.SerializeObject(value); });
  const std::string record = Str("UnitsPlayerSeePoint") + U32(1) + U32(1) + U32(7) + Bool(true) + U32(4) + U32(1) +
                             Bool(false) + Bool(false) + Str("m.scr") + Str("ViewSpecObj") + valueBytes +
                             Bool(false) + U32(1) + Bool(false) + U32(2) + U32(40) + U32(10) + U32(12);
  // The manager writes its name, its version, the number of entries, and then each entry as its id
  // followed by its record. A single flag closes the list.
  EXPECT_EQ(SaveManager(), Str("TriggerManager") + U32(1) + U32(1) + U32(7) + record + Bool(false));
}

TEST_F(TriggerRecordTest, EveryKindReadsBackAsItWasWritten) {
  AddEveryKind();
  const std::string first = SaveManager();
  gTriggerManager.Clear();
  // A number that no load would produce by chance. It shows that reading triggers neither takes
  // serials from the counter nor sets it.
  gTriggerManager.nextSerial = 77;
  ASSERT_EQ(LoadManager(first), 1);
  EXPECT_EQ(gTriggerManager.Size(), 14u);
  EXPECT_EQ(gTriggerManager.nextSerial, 77u) << "the next serial is the running game's";
  EXPECT_EQ(gTriggerManager.Find(12)->GetTypeName(), "DestroyUnit");
  EXPECT_EQ(static_cast<DestroyUnit*>(gTriggerManager.Find(12))->tag, 14);
  auto* near = dynamic_cast<PersonUnitInRange*>(gTriggerManager.Find(13));
  ASSERT_NE(near, nullptr);
  EXPECT_EQ((std::vector<int32_t>{near->mode, near->pointX, near->pointY, near->radius, near->personType,
                                  near->specificSlot, near->player, near->foundCount}),
            (std::vector<int32_t>{kSearchList, 3, 4, 8, 2, 1000, 1, 0}));
  EXPECT_EQ(near->foundList.Get(), nullptr) << "the record leaves the found list out";
  auto* buildings = dynamic_cast<BuildingInMap*>(gTriggerManager.Find(14));
  ASSERT_NE(buildings, nullptr);
  EXPECT_EQ((std::vector<int32_t>{buildings->mode, buildings->buildingType, buildings->player, buildings->foundCount}),
            (std::vector<int32_t>{kSearchCount, 5, 2, 0}));
  // Saving again gives the same bytes although the found counts were 1 and 4 before and are 0 now,
  // because the record does not contain them.
  EXPECT_EQ(SaveManager(), first);
}

TEST_F(TriggerRecordTest, WrongVersionsUnknownClassesAndShortRecords) {
  AddEveryKind();
  const std::string good = SaveManager();
  const std::string head = Str("TriggerManager");
  ASSERT_EQ(good.substr(0, head.size()), head);
  // The manager's version, then the first entry: its id, its class and the kind's and the
  // base's versions.
  const size_t managerVersion = head.size();
  // Skips three numbers of four bytes each: the manager's version, the number of entries and the
  // first entry's id.
  const size_t kindName = managerVersion + 4 + 4 + 4;
  const size_t kindVersion = kindName + Str("UnitDestroyedTrigger").size();
  // Replaces exactly four bytes and keeps the length, so each load below fails because of one
  // wrong number and not because of shifted data.
  auto with = [&](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + 4); };
  EXPECT_EQ(LoadManager(with(managerVersion, U32(2))), -10);
  EXPECT_EQ(LoadManager(with(kindVersion, U32(2))), -10);
  EXPECT_EQ(LoadManager(with(kindVersion + 4, U32(2))), -10);
  // The search kinds write a version of their own right after the class name, so each is found by
  // its name and spoiled there.
  for (const char* search : {"PersonUnitInRange", "BuildingInMap"}) {
    const size_t at = good.find(Str(search));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(LoadManager(with(at + Str(search).size(), U32(2))), -10) << search;
  }
  // One changed letter gives a class name that no prototype has. This has its own result, -2,
  // apart from -10 for a version and -1 for data that ends too early.
  std::string unknown = good;
  unknown[kindName + 4] = 'X';
  EXPECT_EQ(LoadManager(unknown), -2);
  // The cuts fall inside the manager's version, inside the first record and one byte before the
  // end, so even the closing flag must be complete.
  for (size_t cut : {managerVersion + 2, kindVersion + 10, good.size() - 1})
    EXPECT_EQ(LoadManager(good.substr(0, cut)), -1) << cut;
}

TEST_F(TriggerRecordTest, ALoadEmptiesTheTableFirstAndTheEmptyManagerIs31Bytes) {
  const std::string empty = SaveManager();
  EXPECT_EQ(empty.size(), 31u);
  EXPECT_EQ(empty, Str("TriggerManager") + U32(1) + U32(0) + Bool(false));
  gTriggerManager.Add(Make(1));
  gTriggerManager.Add(Make(2));
  ASSERT_EQ(LoadManager(empty), 1);
  EXPECT_EQ(gTriggerManager.Size(), 0u);
  // The two Adds raised the counter from 0 to 2, and the load that emptied the table left it
  // there.
  EXPECT_EQ(gTriggerManager.nextSerial, 2u);
}

// The table is cleared between writing and reading, so the 14 triggers can only come from the
// file. The second file has to equal the first byte for byte, which covers the rest of the game
// state as well.
TEST_F(TriggerSavedGameTest, EveryKindRoundTripsThroughASavedGame) {
  AddEveryKind();
  const std::string manager = SaveManager();
  ASSERT_TRUE(WriteSavedGame("first.sav"));
  const std::string first = dir.ReadFile("first.sav");
  gTriggerManager.Clear();
  ASSERT_TRUE(ReadSavedGame("first.sav"));
  EXPECT_EQ(gTriggerManager.Size(), 14u);
  EXPECT_EQ(SaveManager(), manager);
  ASSERT_TRUE(WriteSavedGame("second.sav"));
  EXPECT_EQ(dir.ReadFile("second.sav"), first);
}

// ---- the map's special object ------------------------------------------------------------------

TEST_F(TriggerTest, TheSpecialObjectOfAMapAddsOneSeePointTrigger) {
  TestMap map{1, 1, fixtures::OnWorldMap{}};
  RegisterGameTimerCallbacks(gGame.Timers);
  map->InitMapWorkBuffers();
  // Has to be set before the map is loaded: the trigger takes its script from this name with .scr
  // added.
  gScriptFileGlobals.ScriptFile = "maps/bridge";
  fixtures::MapFileWriter w;
  w.SetSize(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      w.SetCell(x, y, mapfile::MakeGroundWord(1, 0, 0, 0));
  // One cell carries the object, and its place becomes the point of the trigger, so (5,6) must
  // come back as x 5 and y 6. The other 63 cells are bare ground and add nothing.
  w.SetCell(5, 6, mapfile::MakeGroundWord(1, 0, 0, 0),
            mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 231);
  dir.WriteFile("m.sav", w.ObjectFile());
  dir.WriteFile("m.map", w.TerrainFile());
  gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", -1);
  ASSERT_EQ(gTriggerManager.Size(), 1u);
  auto* trigger = dynamic_cast<UnitsPlayerSeePoint*>(gTriggerManager.Find(0));
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->function, "ViewSpecObj");
  EXPECT_EQ(trigger->count, 1);
  EXPECT_EQ(trigger->scriptFile, "maps/bridge.scr");
  EXPECT_EQ((std::pair{trigger->x, trigger->y}), (std::pair{5, 6}));
  EXPECT_EQ(trigger->player, gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0);
  // The script name and the running flags are global, so they are put back by hand for the tests
  // that follow.
  gScriptFileGlobals.ScriptFile.clear();
  gGame.GameRunning = false;
  gWorld.gameRunning = 0;
}

} // namespace

} // namespace trigger_tests
