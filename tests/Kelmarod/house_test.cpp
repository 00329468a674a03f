// The building part: construction and its steps, the refresh with its picture, sight and the
// work of a finished building, change of type, forced completion, and the saved forms against
// bodies written field by field.
#include "Kelmarod/house.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/upgrade.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"
#include "fixtures/unitbodywriter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace house_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// One row per recorded service call. The first number is a tag (9 for a report), then come the
// report's number and its x and y.
std::vector<std::vector<int32_t>> gCalls;

// Building type 20 takes 1000 hit points over a length of 601. A site starts at counter 1 and a
// step adds 60, so ten steps finish it exactly: 1 + 10 × 60 = 601.
struct HouseTest : testing::Test {
  TestMap map{40, 40, OnWorldMap{}};
  // Entries 0 to 2 are the pictures of a site as it grows, entry 3 is the finished building. Type
  // reads all four, so they must be defined before its first call.
  sObjectDefinition* pictures[4] = {};
  cBuildingType* type = nullptr;
  cPlayer* owner = nullptr;

  void SetUp() override {
    gCalls.clear();
    for (int i = 0; i < 4; ++i)
      pictures[i] = &map.Define(800 + i, 2, false, 2, 2);
    type = &Type(20, 1000, 601);
    owner = &map.AddPlayer(1);
    map.AddTown(1, 1);
    gGame.ConsolePlayer = owner;
    // The lambda captures nothing and writes to the global list, which is why SetUp empties that
    // list first. The last argument of the service is dropped.
    gWorldServices.postReport = [](int32_t report, int32_t x, int32_t y, bool) {
      gCalls.push_back({9, report, x, y});
    };
    // One restore of building type 20, without a cooldown: started, it is ready.
    savedRestores = std::move(gGame.RestoreTypes);
    savedRestoreCount = gGame.RestoreTypeCount;
    // The rows run from 0 to the count inclusive, so a count of 2 needs three entries. Row 1 is
    // tied to building type 20; rows 0 and 2 keep their defaults.
    gGame.RestoreTypeCount = 2;
    gGame.RestoreTypes = std::make_unique<cRefPtr<cRestoreType>[]>(3);
    for (int i = 0; i <= 2; ++i)
      gGame.RestoreTypes[i] = AdoptRef(new cRestoreType);
    gGame.RestoreTypes[1]->Id = 1;
    gGame.RestoreTypes[1]->Id_Build2 = 20;
  }
  // The services and the restore table are globals that outlive the fixture. They go back to their
  // earlier state here, or the next test would run with this one's lambda and rows.
  void TearDown() override {
    gWorldServices = WorldServices();
    gUnitCreationServices = UnitCreationServices();
    gGame.RestoreTypes = std::move(savedRestores);
    gGame.RestoreTypeCount = savedRestoreCount;
  }
  std::unique_ptr<cRefPtr<cRestoreType>[]> savedRestores;
  int32_t savedRestoreCount = 0;
  // Makes or redefines a type row with the fixture's pictures: the finished picture goes in
  // through the map, the three of the site through ObjectDefs.
  cBuildingType& Type(int32_t id, int32_t zivotu, int32_t doba) {
    cBuildingType& row = map.DefineBuildingType(id, pictures[3]);
    for (int i = 0; i < 3; ++i)
      row.ObjectDefs[i] = pictures[i];
    row.Zivotu = zivotu;
    row.Doba = doba;
    row.Dohled = 6;
    return row;
  }
  // A building of the type created by the world, as a site or finished.
  cHouse& Build(int32_t typeId, bool construct) {
    // All buildings go to the same spot, also when an earlier one still stands there. Slot 0 means
    // that nothing was created. The check below cannot be an ASSERT, because those need a function
    // returning void.
    const int32_t slot = gWorld.objekty.CreateBuilding(10, 20, typeId, 1, 1, construct ? 1 : 0);
    EXPECT_NE(slot, 0);
    return *gWorld.objekty.units[slot].building;
  }
  // Counts the rows tagged 9 since gCalls was last cleared, so a test with several cases has to
  // clear the list between them.
  int Reports() const {
    int n = 0;
    for (const auto& call : gCalls)
      n += call[0] == 9 ? 1 : 0;
    return n;
  }
};

TEST_F(HouseTest, TheStartOfConstructionByLengthAndHitPoints) {
  // A site starts with one unit of its length done. The percentage is 100 × 1 / doba in whole
  // numbers (100 / 601 gives 0) and the hit points are zivotu / doba, cut to a whole number (30 /
  // 2 gives 15).
  struct Case {
    int32_t zivotu, doba;
    int32_t counter, percent, maxHitPoints;
    bool finished;
  } cases[] = {
      {300, 1, 1, 100, 300, true}, // a type of length 1 starts finished
      {50, 100, 1, 1, 1, false},   // 0.5 hit points truncate to 0, at least 1
      {1000, 601, 1, 0, 1, false}, // 1.66
      {30, 2, 1, 50, 15, false},
      {2, 2, 1, 50, 2, false}, // 1 is within one of the full value: the full value
  };
  // A fresh type row per case, 30 to 34. The number moves on only in the call of Build, after the
  // row has been defined.
  int id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zivotu << " over " << c.doba);
    gCalls.clear();
    Type(id, c.zivotu, c.doba);
    cHouse& house = Build(id++, true);
    const HouseInfo& live = house.info[0];
    EXPECT_EQ(live.buildCounter, c.counter);
    EXPECT_EQ(live.buildPercent, c.percent);
    EXPECT_EQ(live.maxHitPoints, c.maxHitPoints);
    EXPECT_EQ(live.hitPoints, c.maxHitPoints);
    EXPECT_EQ(Reports(), c.finished ? 1 : 0);
  }
  EXPECT_EQ(owner->PostavilDomu, 5) << "every start counts as a building started";
}

TEST_F(HouseTest, StepsGrowTheCounterAndHitPointsUntilFinished) {
  cHouse& house = Build(20, true);
  HouseInfo& live = house.info[0];
  // Damage is put in by hand to show that a step works out the hit points anew as maximum less
  // damage: 101 - 5 = 96.
  live.damage = 5;
  house.ConstructionStep();
  EXPECT_EQ(live.buildCounter, 61);
  // 100 × 61 / 601 is 10.1, cut to 10.
  EXPECT_EQ(live.buildPercent, 10);
  EXPECT_EQ(live.maxHitPoints, 101) << "1000 / 601 + 99.8 accumulated";
  EXPECT_EQ(live.hitPoints, 96);
  EXPECT_EQ(house.unit->animation, pictures[0]);
  // Eight more steps give 61 + 8 × 60 = 541, one step short of the end, so there is no report yet.
  for (int i = 0; i < 8; ++i)
    house.ConstructionStep();
  EXPECT_EQ(live.buildCounter, 541);
  EXPECT_EQ(house.unit->animation, pictures[2]) << "90 % shows the third picture";
  EXPECT_EQ(Reports(), 0);
  house.ConstructionStep();
  EXPECT_EQ(live.buildCounter, 601) << "capped at the length";
  EXPECT_EQ(live.buildPercent, 100);
  EXPECT_EQ(live.maxHitPoints, 1000) << "one short of the full value gives the full value";
  EXPECT_EQ(house.unit->animation, pictures[3]);
  // The first 9 is the list's own tag, the second is the number of the report. The place is the
  // house's own position, not the cell passed to CreateBuilding.
  EXPECT_EQ(gCalls.back(), (std::vector<int32_t>{9, 9, house.position[0], house.position[1]}));
  // The single restore comes from row 1 of the table made in SetUp, the one that names building
  // type 20.
  ASSERT_EQ(house.unit->restores.size(), 1u);
  cRestore& restore = *house.unit->restores.front();
  EXPECT_EQ(restore.ready, 1) << "the completion starts the restores";
  // Reset by hand, so that the check at the end sees a new start and not the one made by the
  // completion.
  restore.ready = 0;
  house.ConstructionStep(); // a finished building takes no step
  house.UpdateBuilding(false);
  EXPECT_EQ(live.buildCounter, 601);
  EXPECT_EQ(Reports(), 1) << "the completion is reported once";
  EXPECT_EQ(restore.ready, 1) << "every finished refresh starts the restores";
}

// A length that is no whole number of steps (a barracks of 500 points over 180) and one that is
// (800 over 240): the last step is cut short, and the start has added its part already; the
// finished building has its own points, not two or three more.
TEST_F(HouseTest, AFinishedSiteHoldsTheTypesHitPointsAndNoMore) {
  // With a length of 180 the counter goes 1, 61, 121 and then 180, not 181, so the last step may
  // add only 59 parts of 500 / 180 points. A full last step would end near 502.8. With 240 the
  // fourth step is cut from 241 in the same way, near 803.3.
  for (const auto& [id, zivotu, doba, steps] : {std::array{31, 500, 180, 3}, std::array{32, 800, 240, 4}}) {
    SCOPED_TRACE(testing::Message() << zivotu << " over " << doba);
    Type(id, zivotu, doba);
    cHouse& house = Build(id, true);
    for (int32_t i = 0; i < steps; ++i)
      house.ConstructionStep();
    const HouseInfo& live = house.info[0];
    EXPECT_EQ(live.buildCounter, doba);
    EXPECT_EQ(live.maxHitPoints, zivotu);
    EXPECT_EQ(live.hitPoints, zivotu);
  }
}

TEST_F(HouseTest, TheRefreshPicksThePictureAndSightByProgress) {
  cHouse& house = Build(20, true);
  cUnit& unit = *house.unit;
  // The sight is scaled without the building's own cell, which the formula below adds back as + 1.
  // If r were 5, 33 percent would give 5 × 33 / 100 = 1, and so a sight of 2.
  const int32_t r = gGame.ScaleByDaylight(type->Dohled - 1, &unit);
  struct Case {
    int percent;
    // The pairs sit on both sides of the limits 33, 66 and 99. The value 200 is no real progress
    // but fits the byte: the picture stays at the last one, while the sight goes on growing with
    // the percentage.
    int picture;
  } cases[] = {{0, 0}, {32, 0}, {33, 1}, {65, 1}, {66, 2}, {98, 2}, {99, 3}, {100, 3}, {200, 3}};
  for (const Case& c : cases) {
    // The percentage is written straight into the record and the counter stays at its start, so
    // the refresh has to work from the stored percentage.
    house.info[0].buildPercent = static_cast<uint8_t>(c.percent);
    house.UpdateBuilding(true);
    EXPECT_EQ(unit.animation, pictures[c.picture]) << c.percent;
    EXPECT_EQ(unit.scaledSight, static_cast<uint8_t>(r * c.percent / 100 + 1)) << c.percent;
  }
  house.info[0].buildPercent = 0;
  house.UpdateBuilding(true);
  EXPECT_EQ(unit.scaledSight, 1) << "a new site still sees its own cell";
  house.commander = unit.soldier;
  house.UpdateBuilding(true);
  EXPECT_EQ(house.commander, nullptr);
}

TEST_F(HouseTest, AFinishedBarracksUnlocksThePersonsOfTheOwnersRace) {
  cRaceType races[2];
  owner->Race = &races[0];
  // The states need their storage before Set is called in the loop below.
  owner->PersonStates.Allocate(TestMap::kPersonTypes);
  // This bit of the tag makes the type one whose completion unlocks persons.
  type->tag = 1u << 10;
  // Person 3 has the barracks flag and the owner's race and goes from state 1 to 3. Person 4 lacks
  // the flag and person 5 is of another race, so both stay at 1.
  const struct {
    int32_t id;
    uint8_t barracks;
    cRaceType* race;
    int8_t state;
  } persons[] = {{3, 1, &races[0], 3}, {4, 0, &races[0], 1}, {5, 1, &races[1], 1}};
  for (const auto& p : persons) {
    map.DefinePersonType(p.id).vKasarnach = p.barracks;
    gGame.PersonTypes[p.id]->Race = p.race;
    owner->PersonStates.Set(p.id, 1);
  }
  cHouse& house = Build(20, true);
  EXPECT_EQ(owner->PersonStates.Get(3), 1) << "a site unlocks nothing";
  house.FinishConstruction();
  for (const auto& p : persons)
    EXPECT_EQ(owner->PersonStates.Get(p.id), p.state) << p.id;
}

TEST_F(HouseTest, ChangeOfTypeKeepsTheHealthRatioAndFinishing) {
  // The two new types differ in the way that matters: 900 is longer than the 601 of type 20, while
  // 200 is shorter than what the site below has already built.
  Type(21, 400, 900);
  Type(22, 2000, 200);
  cHouse& finished = Build(20, false);
  HouseInfo& live = finished.info[0];
  // The record is set by hand to half health. The change must carry the ratio over: 500 / 1000 of
  // the new 400 is 200, although the damage stays at 500 and no longer equals maximum less hit
  // points.
  live.buildPercent = 100;
  live.maxHitPoints = 1000;
  live.damage = 500;
  live.hitPoints = 500;
  finished.ChangeType(21);
  EXPECT_EQ(finished.buildingType->Id, 21);
  EXPECT_EQ(live.buildCounter, 900) << "a finished building stays finished";
  EXPECT_EQ(live.buildPercent, 100);
  EXPECT_EQ(live.maxHitPoints, 400);
  EXPECT_EQ(live.hitPoints, 200);
  EXPECT_EQ(live.damage, 500) << "damage waits for the next hit";
  EXPECT_EQ(Reports(), 1);

  // A site past the length of its new type is finished rather than left unfinishable.
  cHouse& site = Build(20, true);
  for (int i = 0; i < 5; ++i)
    site.ConstructionStep();
  // Five steps from the start: 1 + 5 × 60 = 301, which is past the 200 of type 22.
  ASSERT_EQ(site.info[0].buildCounter, 301);
  site.ChangeType(22);
  // The counter is cut to the new length while the percentage still comes from the old one: 100 ×
  // 301 / 601 is 50.
  EXPECT_EQ(site.info[0].buildCounter, 200);
  EXPECT_EQ(site.info[0].buildPercent, 50) << "the progress of the old length";
  // The second report comes from the change itself, as a site sends none while it is still
  // growing.
  EXPECT_EQ(Reports(), 2);
  // An unknown type number is ignored and the building keeps the type it had.
  site.ChangeType(63); // no such row
  EXPECT_EQ(site.buildingType->Id, 22);
}

TEST_F(HouseTest, ForcedCompletionKeepsTheLowHitPoints) {
  cHouse& house = Build(20, true);
  for (int i = 0; i < 3; ++i)
    house.ConstructionStep();
  // Three steps give counter 181, and 100 × 181 / 601 is 30. The maximum is then near 301, and
  // forcing the completion must not raise it to 1000.
  ASSERT_EQ(house.info[0].buildPercent, 30);
  const int32_t low = house.info[0].maxHitPoints;
  house.FinishConstruction();
  EXPECT_EQ(house.info[0].buildCounter, 601);
  EXPECT_EQ(house.info[0].buildPercent, 100);
  EXPECT_EQ(house.info[0].maxHitPoints, low);
  // A completed building scales the whole sight of its type. A site scales one less and adds its
  // own cell afterwards, so the two ways need not round alike.
  EXPECT_EQ(house.unit->scaledSight, gGame.ScaleByDaylight(type->Dohled, house.unit));
  EXPECT_EQ(Reports(), 1);
}

// ---- saved forms ---------------------------------------------------------------------------

struct HouseSaveTest : HouseTest {
  fixtures::ArchiveRunner runner;
  // A spare record handed to the runner with the loads. Loading a whole unit also needs a spare
  // house and a spare restore.
  HouseInfo infoPrototype;

  // Wraps the body as an embedded cHouse and loads it into the given house. The result is 1 for a
  // good body and -10 for a bad one.
  int Load(cHouse& house, const std::string& body) {
    return runner.Load(fixtures::Embedded("cHouse", body), {&infoPrototype},
                       [&](SerialArchive& archive) { archive.SerializeObject(house); });
  }
  std::string Save(cHouse& house) {
    return runner.Save([&](SerialArchive& archive) { archive.SerializeObject(house); });
  }
  // A body whose fields all differ.
  static fixtures::HouseBody Distinct(uint8_t version) {
    // With differing values, a field that is skipped, swapped or read in the wrong width shows up
    // in the checks instead of passing by chance.
    fixtures::HouseBody b;
    b.version = version;
    // References are stored one above their index: type 21 is row 20, unit 8 is slot 7, town 2 is
    // entry 1, group member 3 is unit 2 and tactical group 2 is the second in the list. The
    // deposit number further down is stored as it is.
    b.type = 21; // Id 20
    b.unit = 8;
    b.tag = 3, b.money = 400, b.rawMaterial = 50, b.stockStep = 6;
    b.rallyPoint[0] = 12, b.rallyPoint[1] = 13;
    b.info[0].buildPercent = 40;
    b.info[0].damage = 7, b.info[0].buildCounter = 240, b.info[0].maxHitPoints = 400,
    b.info[0].hitPoints = 393;
    b.info[0].mana = 2, b.info[0].maxMana = 9, b.info[0].hitPointsAccum = 400.5f, b.info[0].town = 2;
    b.info[0].mark = 77;
    // Records have their own version, which goes up to 2, while the house goes up to 3. Record 0
    // gets its version from the test that needs an old one.
    b.info[1].version = version == 1 ? 1 : 2;
    b.info[1].buildPercent = 20;
    b.info[1].town = 2;
    b.mineRecord = 4;
    b.queue = {5, 6, 5};
    b.showsRecord1 = 1;
    b.group[0] = 3;
    b.group[11] = 2000; // beyond the unit table
    b.exploded = true;
    b.tacticalGroup = 2;
    b.position[0] = 9, b.position[1] = 18, b.cornerWest[0] = 8, b.cornerEast[1] = 17, b.cornerNorth[0] = 7;
    b.lastWorkerVisit = 5000;
    b.completionReported = true;
    return b;
  }
};

TEST_F(HouseSaveTest, EveryVersionLoadsItsFields) {
  // Unit 2 must exist with a soldier, because the body's first group member, stored as 3, points
  // to it.
  map.PlaceUnit(2, 3, 3, nullptr, TestMap::Part::Soldier, 1);
  map.AddTown(1, 1);
  // Two groups, so that the stored number 2 names the last one and a load that is off by one would
  // pick the other.
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  for (uint8_t version : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "version " << int(version));
    cHouse house;
    // Both fields start with values that no old body holds. A load that just skipped them for
    // versions 1 and 2 would leave these values behind and fail the checks at the end.
    house.completionReported = true;
    house.lastWorkerVisit = 1;
    fixtures::HouseBody body = Distinct(version);
    body.info[0].version = version == 1 ? 1 : 2;
    ASSERT_EQ(Load(house, fixtures::WriteHouseBody(body)), 1);
    EXPECT_EQ(house.buildingType, gGame.BuildingTypes[20].Get());
    EXPECT_EQ(house.unit, &gWorld.objekty.units[7]);
    EXPECT_EQ(house.money, 400);
    EXPECT_EQ(house.stockStep, 6);
    EXPECT_EQ(house.rallyPoint[1], 13);
    EXPECT_EQ(house.info[0].hitPoints, 393);
    EXPECT_EQ(house.info[0].hitPointsAccum, 400.5f);
    EXPECT_EQ(house.info[0].town, gGame.Towns[1].Get());
    EXPECT_EQ(house.info[0].mark, version == 1 ? -1 : 77) << "a version-1 record has no mark";
    EXPECT_EQ(house.info[1].buildPercent, 20);
    EXPECT_EQ(house.mineRecord, 4);
    EXPECT_EQ(house.productionQueue, (std::list<int32_t>{5, 6, 5}));
    EXPECT_EQ(house.currentInfo, &house.info[1]);
    EXPECT_EQ(house.myGroup[0], gWorld.objekty.units[2].soldier);
    EXPECT_EQ(house.myGroup[11], nullptr);
    // The body names the town in its two records; the house's own reference must end up at the
    // same one.
    EXPECT_EQ(house.townRef.Get(), gGame.Towns[1].Get());
    EXPECT_TRUE(house.exploded);
    EXPECT_EQ(house.group.Get(), gGame.TacticalGroups.back().Get());
    EXPECT_EQ(house.cornerNorth[0], 7);
    EXPECT_EQ(house.lastWorkerVisit, version >= 2 ? 5000 : 0);
    EXPECT_EQ(house.completionReported, version >= 3);
    EXPECT_FALSE(house.membersRegistered);
  }
  // The game object is global, so the groups added here must not reach the next test.
  gGame.TacticalGroups.clear();
}

TEST_F(HouseSaveTest, SavingWritesVersionThreeFieldByField) {
  cUnit& member = map.PlaceUnit(2, 3, 3, nullptr, TestMap::Part::Soldier, 1);
  // Saving has to get from the member's soldier back to its unit and slot, so both links are set
  // by hand. Slot 2 is then written as 3, the value in the body.
  member.slotIndex = 2;
  member.soldier->UnitPtr = &member;
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  fixtures::HouseBody body = Distinct(3);
  cHouse house;
  ASSERT_EQ(Load(house, fixtures::WriteHouseBody(body)), 1);
  body.group[11] = 0; // the member beyond the table was dropped
  EXPECT_EQ(Save(house), fixtures::Embedded("cHouse", fixtures::WriteHouseBody(body)));

  // A deposit number beyond the map's table names none.
  body.mineRecord = 100;
  // The load goes into the house that was already filled with deposit 4, so the 0 shows that the
  // old number is replaced and not kept.
  ASSERT_EQ(Load(house, fixtures::WriteHouseBody(body)), 1);
  EXPECT_EQ(house.mineRecord, 0);
  gGame.TacticalGroups.clear();
}

TEST_F(HouseSaveTest, BadRecordsFailTheLoad) {
  struct Case {
    const char* what;
    // Changes one thing in a body that is otherwise good, so a failed load can only come from that
    // change.
    void (*change)(fixtures::HouseBody&);
  } cases[] = {
      {"house version 4", [](fixtures::HouseBody& b) { b.version = 4; }},
      {"house version 0", [](fixtures::HouseBody& b) { b.version = 0; }},
      {"record version 3", [](fixtures::HouseBody& b) { b.info[1].version = 3; }},
      {"unknown building type", [](fixtures::HouseBody& b) { b.type = 50; }},
      {"unit beyond the table", [](fixtures::HouseBody& b) { b.unit = 1003; }},
      {"unknown town", [](fixtures::HouseBody& b) { b.info[0].town = 9; }},
      {"queue longer than the record", [](fixtures::HouseBody& b) { b.queue.resize(1); }},
  };
  for (const Case& c : cases) {
    fixtures::HouseBody body = Distinct(3);
    c.change(body);
    std::string bytes = fixtures::WriteHouseBody(body);
    // The body writer derives the count from the list, so a false count has to be patched into the
    // finished bytes.
    if (std::string(c.what).rfind("queue", 0) == 0) {
      // The count claims a million entries.
      const size_t at = bytes.find(fixtures::U32(4) + fixtures::U32(1) + fixtures::U32(5) + fixtures::U32(1));
      ASSERT_NE(at, std::string::npos);
      // The pattern found is the deposit number 4, the count 1, the single entry 5 and the shown
      // record 1. Skipping the first four bytes lands on the count. If the layout or these values
      // in Distinct change, the search has to change too.
      bytes.replace(at + 4, 4, fixtures::U32(1000000));
    }
    cHouse house;
    EXPECT_EQ(Load(house, bytes), -10) << c.what;
  }
}

// A whole building unit, its building part inside, saved and loaded back into its cleared slot:
// the part comes back with its fields and its unit, the unit back in the building list, and a
// second save writes the same bytes.
TEST_F(HouseSaveTest, ABuildingUnitComesBackWholeFromItsSavedForm) {
  cHouse& built = Build(20, true);
  // One step leaves a site with counter 61 and a fraction in its accumulated hit points, a state
  // that could not be made up again from the type alone.
  built.ConstructionStep();
  built.money = 300;
  built.rallyPoint[0] = 14, built.rallyPoint[1] = 15;
  built.productionQueue = {4, 9};
  built.info[0].mark = 12;
  built.lastWorkerVisit = 777;
  cUnit& unit = *built.unit;
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  // Copies, taken before the unit is cleared. Clear drops the building part, so the reference
  // `built` must not be used after it.
  const HouseInfo live = built.info[0];
  const int32_t position[2] = {built.position[0], built.position[1]};
  const sObjectDefinition* picture = unit.animation;

  // The lambda holds the unit by reference, so the second call at the end writes the loaded state
  // from the same slot.
  auto save = [&] { return runner.Save([&](SerialArchive& archive) { archive.SerializeObject(unit); }); };
  const std::string bytes = save();
  unit.Clear();
  ASSERT_EQ(unit.building, nullptr);
  cHouse housePrototype;
  cRestore restorePrototype;
  ASSERT_EQ(runner.Load(bytes, {&housePrototype, &infoPrototype, &restorePrototype},
                        [&](SerialArchive& archive) { archive.SerializeObject(unit); }),
            1);
  ASSERT_NE(unit.building, nullptr);
  const cHouse& house = *unit.building;
  EXPECT_EQ(house.unit, &unit);
  EXPECT_EQ(unit.slotIndex, static_cast<uint32_t>(slot));
  EXPECT_EQ(house.buildingType, type);
  EXPECT_EQ(house.money, 300);
  EXPECT_EQ(house.rallyPoint[1], 15);
  EXPECT_EQ(house.productionQueue, (std::list<int32_t>{4, 9}));
  EXPECT_EQ(house.info[0].buildCounter, live.buildCounter);
  EXPECT_EQ(house.info[0].buildPercent, live.buildPercent);
  EXPECT_EQ(house.info[0].maxHitPoints, live.maxHitPoints);
  EXPECT_EQ(house.info[0].hitPointsAccum, live.hitPointsAccum);
  EXPECT_EQ(house.info[0].town, live.town);
  EXPECT_EQ(house.info[0].mark, 12);
  EXPECT_EQ(house.lastWorkerVisit, 777);
  EXPECT_EQ(house.position[0], position[0]);
  EXPECT_EQ(house.position[1], position[1]);
  EXPECT_EQ(unit.animation, picture);
  EXPECT_EQ(unit.building->townRef.Get(), live.town);
  bool listed = false;
  for (cUnit* u = gWorld.buildingListHead; u != nullptr; u = u->nextInList)
    listed = listed || u == &unit;
  EXPECT_TRUE(listed) << "a loaded building is in the building list again";
  // Equal bytes also cover the saved fields that have no check of their own above.
  EXPECT_EQ(save(), bytes);
}

TEST_F(HouseSaveTest, ClearForgetsTheTownAndBothFlags) {
  cHouse& house = Build(20, false);
  // The fields get values other than their cleared ones first, or the checks below would prove
  // nothing. A mark of -1 stands for none.
  house.info[0].mark = 5;
  house.exploded = true;
  house.completionReported = true;
  house.Clear();
  EXPECT_EQ(house.info[0].town, nullptr);
  EXPECT_EQ(house.info[0].mark, -1);
  EXPECT_EQ(house.townRef.Get(), nullptr);
  EXPECT_EQ(house.buildingType, nullptr);
  EXPECT_FALSE(house.exploded || house.completionReported);
}

} // namespace

}  // namespace house_tests
