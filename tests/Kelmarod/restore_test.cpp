// Restores: which rows a unit gets, the cooldown on the game timers, a use with its price,
// person, cast and gains, the restarts after a command, the saved form and the change of race
// when a town is captured.
#include "Kelmarod/restore.h"

#include "fixtures/serialbytes.h"
#include "SGO/netobjectcreationspeci.h"
#include "researchworld.h"

#include <cstdlib>
#include <vector>

namespace {

// Drives a unit's restores through the steps the game uses: rule rows are filled in, SetupRestores
// builds the list from matching rows, StartRestores makes each entry ready or gives it a cooldown
// timer, and Execute spends, gains and queues. Rows and owner states must therefore be set before
// SetupRestores. Time moves when a test advances gGame.Timers, and persons wait in
// gPendingNetCreations until they are taken or created. The two helpers reduce queue and list to
// plain numbers for comparison.
struct RestoreTest : ResearchWorldTest {
  // The base goes first: it makes the map tables and the building type row 5 that the lines below
  // change.
  void SetUp() override {
    ResearchWorldTest::SetUp();
    // Person 9 stands on one cell; the house has a door on its north-east side.
    sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
    // The stand animation's definitions all share one object, so a created soldier has a shape
    // whichever of them is picked.
    for (sObjectDefinition*& def : map.DefinePersonType(9).AnimGroups[kAnimStand].defs)
      def = &standing;
    gGame.BuildingTypes[kHouseType]->DoorRT = 2;
  }
  // The person types of the soldiers asked for since the last call; the requests are dropped.
  static std::vector<int32_t> TakeRequestedPersons() {
    // Requests with another kind of creator are skipped in the result, but the clear below drops
    // them too.
    std::vector<int32_t> types;
    for (const cRefPtr<NOC>& request : gPendingNetCreations)
      if (const auto* soldier = dynamic_cast<const NSld*>(request->creator.Get()))
        types.push_back(soldier->personType);
    gPendingNetCreations.clear();
    return types;
  }
  // Ids come in list order, so comparisons check the order of the restores as well as their
  // presence.
  std::vector<int32_t> RowIds(const cUnit& unit) const {
    std::vector<int32_t> ids;
    for (const cRefPtr<cRestore>& restore : unit.restores)
      ids.push_back(restore->row->Id);
    return ids;
  }
};

TEST_F(RestoreTest, AUnitGetsOneRestorePerMatchingRowWhoseNeedsItsOwnerHas) {
  RestoreRow(2).Id_Build1 = RestoreRow(2).Id_Build3 = kHouseType; // named twice, made once
  RestoreRow(3).Id_Build2 = kHouseType;
  RestoreRow(3).Id_spell = 4; // the owner lacks the spell
  RestoreRow(4).Id_Build1 = 6;
  RestoreRow(5).Id_Build3 = kHouseType;
  RestoreRow(5).Id_Person = 9;
  RestoreRow(5).Auto_Run = 1;
  RestoreRow(6).Id_Person1 = 9; // a person row, not this building
  // A spell that still needs research does not satisfy row 3; the same row appears further down
  // once the state is kStateAvailable.
  owner->SpellStates.Set(4, kStateNeedsResearch);
  owner->PersonStates.Set(9, kStateAvailable);
  house->SetupRestores();
  EXPECT_EQ(RowIds(*house), (std::vector<int32_t>{2, 5}));
  for (const cRefPtr<cRestore>& restore : house->restores) {
    EXPECT_EQ(restore->unit, house);
    EXPECT_EQ(restore->ready, 0);
    EXPECT_FALSE(restore->timer);
    EXPECT_EQ(restore->autoUse, restore->row->Auto_Run);
  }
  owner->SpellStates.Set(4, kStateAvailable);
  house->SetupRestores(); // rebuilt, not appended
  // Row 3 lands between 2 and 5: the list follows the row table, not the moment a row became
  // allowed.
  EXPECT_EQ(RowIds(*house), (std::vector<int32_t>{2, 3, 5}));

  // No row names type 7, so setup, start and clear all run on an empty list.
  cUnit& other = AddBuilding(701, 30, 30, 7);
  other.SetupRestores();
  other.StartRestores();
  other.ClearRestores();
  EXPECT_TRUE(other.restores.empty());

  house->ClearRestores();
  EXPECT_TRUE(house->restores.empty());
}

TEST_F(RestoreTest, TheCooldownRunsOnOneTimerAndAnAutomaticRowRunsAtItsEnd) {
  RestoreRow(2).Id_Build1 = kHouseType;
  // One unit of Doba is 60 game seconds on the clock, so 2 gives the timer period of 120 expected
  // below.
  RestoreRow(2).Doba = 2; // 120 units of the game-second clock
  RestoreRow(2).Auto_Run = 1;
  RestoreRow(2).Get_Penize = 7;
  RestoreRow(3).Id_Build1 = kHouseType; // no cooldown: ready at once, never by itself
  RestoreRow(3).Auto_Run = 1;
  RestoreRow(3).Get_Penize = 1000;
  house->SetupRestores();
  // Counted relative to the timers already in the list; of the two restores, just the one with a
  // cooldown may add one.
  const int32_t timersBefore = gGame.Timers.TimerCount();
  house->StartRestores();
  cRestore& cooling = *house->restores.front();
  cRestore& instant = *house->restores.back();
  EXPECT_EQ(gGame.Timers.TimerCount(), timersBefore + 1);
  ASSERT_TRUE(cooling.timer);
  EXPECT_EQ(cooling.timer->Period, 120);
  EXPECT_EQ(cooling.ready, 0);
  EXPECT_EQ(instant.ready, 1);
  EXPECT_FALSE(instant.timer);
  cGameTimer* first = cooling.timer.Get();
  cooling.Start(); // a second start keeps the running timer
  EXPECT_EQ(cooling.timer.Get(), first);
  EXPECT_EQ(gGame.Timers.TimerCount(), timersBefore + 1);

  owner->Penize = 0;
  // 119 of the 120 units leave the restore cooling; the single unit after it ends the cooldown,
  // which pins the exact boundary.
  gGame.Timers.AdvanceGameTime(0, 119);
  EXPECT_EQ(cooling.ready, 0);
  gGame.Timers.AdvanceGameTime(0, 1);
  // Ready, then used by itself at the unit's cell: gained and cooling on a new timer.
  EXPECT_EQ(owner->Penize, 7);
  EXPECT_EQ(cooling.ready, 0);
  ASSERT_TRUE(cooling.timer);
  EXPECT_NE(cooling.timer.Get(), first);
  // One step of 240 spans two cooldowns but brings one further use, 7 + 7 = 14, since the
  // follow-up timer is made during that step. A run of row 3 would show as an extra 1000.
  gGame.Timers.AdvanceGameTime(0, 240);
  EXPECT_EQ(owner->Penize, 14) << "the row without a cooldown never ran by itself";
}

TEST_F(RestoreTest, AUseCostsGainsCreatesAndCastsWithTheMultiplierOnlyWhenAffordable) {
  // The row number matters: row 15 is one that RestoreMultiplier raises to 10, which an arbitrary
  // row would not be.
  cRestoreType& row = RestoreRow(15);
  row.Id_Build1 = kHouseType;
  row.Cena = 30;
  row.Cena_Surov = 2;
  row.Get_Penize = 4;
  row.Get_Surovi = 3;
  row.Id_Person = 9;
  row.Id_spell = 6;
  owner->PersonStates.Set(9, kStateAvailable);
  owner->SpellStates.Set(6, kStateAvailable);
  house->SetupRestores();
  // Doba stays 0, so the restore is ready at once and remains ready after each use; the loop can
  // execute it repeatedly without moving the clock.
  house->StartRestores();
  cRestore& restore = *house->restores.front();
  ASSERT_EQ(restore.ready, 1);
  EXPECT_EQ(RestoreMultiplier(restore, true), 10);
  EXPECT_EQ(RestoreMultiplier(restore, false), 1);

  struct Case {
    int32_t money, raw, multiplier, paidMoney, gainedMoney, gainedRaw;
  } cases[] = {
      {250, 100, 10, 30, 4, 3},   // ten times the price is too much: one purchase
      {300, 100, 10, 300, 40, 30}, // ten purchases, ten gains
      {300, 19, 10, 30, 4, 3},    // the raw materials decide after the money
      {10, 0, 1, 30, 4, 3},       // a single purchase is never refused
  };
  // At a multiplier of 10 the price is 300 money and 20 raw. With 300 and 19 the raw falls short,
  // so one purchase is made: 300 - 30 + 4 = 274 money and 19 - 2 + 3 = 20 raw. The last case goes
  // below zero: 10 - 30 + 4 = -16.
  for (const Case& c : cases) {
    owner->Penize = c.money;
    owner->Surovina = c.raw;
    // Orders left by the previous case would break the count of one cast below.
    house->orders.Reset();
    restore.Execute(5, 300, c.multiplier);
    // The number of purchases follows from the money paid, 300 / 30 = 10, and gives the raw cost
    // of 2 for each.
    const int32_t m = c.paidMoney / 30;
    EXPECT_EQ(owner->Penize, c.money - c.paidMoney + c.gainedMoney) << c.money;
    EXPECT_EQ(owner->Surovina, c.raw - 2 * m + c.gainedRaw) << c.money;
    // Taking the requests also empties the queue for the next case. The person is not multiplied,
    // even when ten purchases are paid.
    EXPECT_EQ(TakeRequestedPersons(), (std::vector<int32_t>{9})) << "one person";
    ASSERT_EQ(house->orders.count, 1) << "one cast";
    const UnitMicroOp& cast = house->orders.Waiting(0);
    EXPECT_EQ(cast.code, 24);
    // The target cell is packed into one word, x in the low 16 bits and y above them; y = 300
    // would not fit in a byte. The next argument carries spell 6 in its upper half.
    EXPECT_EQ(cast.argA, 5u + 300u * 65536u);
    EXPECT_EQ(cast.argB, (6u << 16) | 4u);
    EXPECT_EQ(house->behaviour.orderFlag, 1);
    EXPECT_EQ(restore.ready, 1) << "no cooldown";
  }

  // A foreign player's restore, or another row, is never multiplied.
  gGame.ConsolePlayer = nullptr;
  EXPECT_EQ(RestoreMultiplier(restore, true), 1);
}

TEST_F(RestoreTest, APersonRowMakesASoldierAtTheBuildingAndNoneForAPersonUnit) {
  RestoreRow(4).Id_Build1 = kHouseType;
  RestoreRow(4).Id_Person = 9;
  RestoreRow(5).Id_Person1 = 9; // the soldier's own restore names a person too
  RestoreRow(5).Id_Person = 9;
  owner->PersonStates.Set(9, kStateAvailable);
  house->SetupRestores();
  house->StartRestores();
  // Row 5 names person 9 as its holder, so the house gets row 4 alone.
  ASSERT_EQ(house->restores.size(), 1u);
  house->restores.front()->Execute(house->cellX, house->cellY);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  // Execute merely queued a request; the soldier enters the world's list in this step, so the
  // search has to come after it.
  RunLocalNetObjectCreations();
  cUnit* made = nullptr;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->soldier != nullptr && unit->soldier->PersonRow == fixtures::TestMap::PersonRow(9))
      made = unit;
  ASSERT_NE(made, nullptr) << "the creation step makes the person";
  // The person may be placed near the building rather than on its cell, so the check allows a
  // distance of 12 cells, summed over both axes.
  EXPECT_LE(std::abs(made->cellX - house->cellX) + std::abs(made->cellY - house->cellY), 12);

  cUnit& person = AddSoldier(710, 40, 40, 9, owner);
  person.SetupRestores();
  person.StartRestores();
  ASSERT_EQ(person.restores.size(), 1u);
  person.restores.front()->Execute(40, 40);
  // The queue was emptied by the creation step above, so a request found here could come from this
  // use alone.
  EXPECT_TRUE(gPendingNetCreations.empty()) << "a person unit has no building to make one at";
  EXPECT_EQ(person.restores.front()->ready, 1) << "the use still happened";
}

TEST_F(RestoreTest, AUsedRestoreCoolsDownAndIgnoresUseUntilReady) {
  RestoreRow(2).Id_Build1 = kHouseType;
  RestoreRow(2).Doba = 1;
  RestoreRow(2).Cena = 5;
  house->SetupRestores();
  cRestore& restore = *house->restores.front();
  owner->Penize = 100;
  // StartRestores was not called, so the restore is neither ready nor cooling, and Execute charges
  // nothing.
  restore.Execute(0, 0); // idle: not ready
  EXPECT_EQ(owner->Penize, 100);
  restore.ready = 1;
  restore.Execute(0, 0);
  EXPECT_EQ(owner->Penize, 95);
  EXPECT_EQ(restore.ready, 0);
  ASSERT_TRUE(restore.timer);
  restore.Execute(0, 0);
  EXPECT_EQ(owner->Penize, 95);
  // Doba 1 means 60 units. The row has no Auto_Run, so the restore stays ready at the end instead
  // of being used.
  gGame.Timers.AdvanceGameTime(0, 60);
  EXPECT_EQ(restore.ready, 1);
  EXPECT_FALSE(restore.timer);
}

TEST_F(RestoreTest, RestartsTouchEveryReadyRestoreOfTheirKind) {
  const struct {
    int32_t id, spell, build;
  } rows[] = {{2, 3, 0}, {3, 4, 0}, {4, 0, 6}, {5, 5, 0}};
  for (const auto& r : rows) {
    RestoreRow(r.id).Id_Build1 = kHouseType;
    RestoreRow(r.id).Doba = 1;
    RestoreRow(r.id).Id_spell = r.spell;
    RestoreRow(r.id).Id_Build = r.build;
    // A 0 in the table means that the row names no spell, so no state is set for it.
    if (r.spell != 0)
      owner->SpellStates.Set(r.spell, kStateAvailable);
  }
  owner->BuildStates.Set(6, kStateAvailable);
  house->SetupRestores();
  ASSERT_EQ(house->restores.size(), 4u);
  for (cRefPtr<cRestore>& restore : house->restores)
    restore->ready = 1;
  // This is row 5, which names a spell: it shows that the ready flag, not just the kind, decides
  // whether a restart touches it.
  house->restores.back()->ready = 0; // cooling: left alone
  house->RestartSpellRestores();
  std::vector<int32_t> cooling;
  for (cRefPtr<cRestore>& restore : house->restores)
    cooling.push_back(restore->timer ? 1 : 0);
  // Rows 2 and 3 cast spells and now cool down; row 4 makes a building, and row 5 was not ready.
  EXPECT_EQ(cooling, (std::vector<int32_t>{1, 1, 0, 0}));
  house->RestartBuildingRestores();
  EXPECT_TRUE(house->restores.front()->timer);
  EXPECT_EQ((*std::next(house->restores.begin(), 2))->ready, 0);
  EXPECT_TRUE((*std::next(house->restores.begin(), 2))->timer);
}

TEST_F(RestoreTest, TheSavedFormAndItsTimerLink) {
  RestoreRow(4).Id_Build1 = kHouseType;
  RestoreRow(4).Doba = 3;
  RestoreRow(4).Auto_Run = 1;
  house->SetupRestores();
  house->StartRestores();
  cRestore& restore = *house->restores.front();
  const uint32_t id = restore.timer->Identity;
  fixtures::ArchiveRunner runner;
  // Row and slot are written one higher than they are: row 4 as 5, slot 700 as 701. The timer's
  // identity, the ready flag and the automatic flag follow, behind a version byte of 2.
  const std::string body = fixtures::U32(5) + fixtures::U32(kHouseSlot + 1) + fixtures::U32(id) +
                           fixtures::Bool(false) + fixtures::Bool(true);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { restore.Serialize(a); }), fixtures::Bytes({2}) + body);

  // An ended timer saves 0 and the ready flag stays.
  restore.timer->Stop();
  restore.ready = 1;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { restore.Serialize(a); }),
            fixtures::Bytes({2}) + fixtures::U32(5) + fixtures::U32(kHouseSlot + 1) + fixtures::U32(0) +
                fixtures::Bool(true) + fixtures::Bool(true));

  // Loading links the first active timer of the saved identity once; version 1 reads alike.
  cGameTimer* saved = gGame.Timers.CreateTimer(180, &RestoreRedy, 1);
  saved->SavedIdentity = 4242;
  const std::string linked = fixtures::U32(5) + fixtures::U32(kHouseSlot + 1) + fixtures::U32(4242) +
                             fixtures::Bool(false) + fixtures::Bool(true);
  for (int version : {1, 2}) {
    // A load sets this identity to 0 when it claims the timer, so it must be put back before the
    // second version is read.
    saved->SavedIdentity = 4242;
    cRefPtr<cRestore> loaded = AdoptRef(new cRestore);
    ASSERT_EQ(runner.Load(fixtures::Bytes({version}) + linked, {}, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
    EXPECT_EQ(loaded->row, &RestoreRow(4));
    EXPECT_EQ(loaded->unit, house);
    EXPECT_EQ(loaded->timer.Get(), saved);
    EXPECT_EQ(saved->SavedIdentity, 0u) << "claimed once";
    EXPECT_EQ(loaded->autoUse, 1);
  }
  // An identity that no timer carries leaves the restore without one, not ready.
  cRefPtr<cRestore> orphan = AdoptRef(new cRestore);
  // The last load above already claimed the timer, so the same bytes now name an identity that
  // none carries; the load itself still succeeds.
  ASSERT_EQ(runner.Load(fixtures::Bytes({2}) + linked, {}, [&](SerialArchive& a) { orphan->Serialize(a); }), 1);
  EXPECT_FALSE(orphan->timer);
  EXPECT_EQ(orphan->ready, 0);

  const struct {
    std::string bytes;
    int code;
  } bad[] = {
      {fixtures::Bytes({3}) + linked, -10},
      {fixtures::Bytes({0}) + linked, -10},
      {fixtures::Bytes({2}) + fixtures::U32(32) + linked.substr(4), -1},                      // row 31: no such row
      {fixtures::Bytes({2}) + fixtures::U32(5) + fixtures::U32(1003) + linked.substr(8), -1}, // no such slot
      {fixtures::Bytes({2}) + fixtures::U32(5), -1},                                          // short
  };
  // An unknown version gives -10, a bad reference or a short record -1. With 30 rows, a stored 32
  // means row 31, and a stored 1003 means slot 1002.
  for (const auto& b : bad) {
    cRefPtr<cRestore> loaded = AdoptRef(new cRestore);
    EXPECT_EQ(runner.Load(b.bytes, {}, [&](SerialArchive& a) { loaded->Serialize(a); }), b.code);
  }
}

TEST_F(RestoreTest, ACapturedTownsRestoresTakeTheRaceOfTheNewOwner) {
  cPlayer& captor = map.AddPlayer(2);
  for (int32_t id : {13, 18, 27, 11})
    RestoreRow(id).Id_Build1 = kHouseType;
  house->SetupRestores();
  // Rows were marked in another order, but the list is in table order.
  ASSERT_EQ(RowIds(*house), (std::vector<int32_t>{11, 13, 18, 27}));
  cUnit& capturer = AddSoldier(300, 40, 40, 1, &captor);
  house->scaledSight = 5;
  house->sightRadius = 5;

  const struct {
    int32_t race;
    std::vector<int32_t> rows;
  } cases[] = {{3, {11, 15, 19, 26}}, {1, {11, 13, 17, 10}}, {4, {11, 16, 20, 27}}, {2, {11, 14, 18, 25}},
               {0, {11, 14, 18, 25}}};
  // Each conversion starts from the rows the previous one left. Row 13 becomes 15 for race 3, then
  // 13, 16 and 14 for races 1, 4 and 2, while 11 has no counterpart and stays. Race 0 follows race
  // 2 and ends with the same rows, so the order of the cases matters.
  for (const auto& c : cases) {
    captor.Race = &gGame.Races[c.race];
    town->ConvertRestoresToRace(&capturer);
    EXPECT_EQ(RowIds(*house), c.rows) << c.race;
  }
  EXPECT_EQ(town->OwnerPlayer, &captor);
  EXPECT_EQ(town->ProductionClassesStale, 1);
  EXPECT_EQ(house->sightRadius, 0u) << "withdrawn: the new owner is not the console player";
  gGame.ConsolePlayer = &captor;
  // The sharing table belongs to the global game object, so the entry is put back right after the
  // one conversion that needs it.
  const bool shared = gGame.SharedVision[2][2];
  gGame.SharedVision[2][2] = true; // the console player sees with its own buildings
  town->ConvertRestoresToRace(&capturer);
  gGame.SharedVision[2][2] = shared;
  EXPECT_EQ(house->sightRadius, 5u) << "drawn again for the console player";

  // Without an owner the rows stay and the town has none.
  capturer.soldier->OwnerPlayer = nullptr;
  town->ConvertRestoresToRace(&capturer);
  // These are the rows of the last conversion with an owner.
  EXPECT_EQ(RowIds(*house), (std::vector<int32_t>{11, 14, 18, 25}));
  EXPECT_EQ(town->OwnerPlayer, nullptr);
}

} // namespace
