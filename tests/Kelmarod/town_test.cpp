// The town: its members, its saved form, the counts that follow its buildings, its centre, the
// civil building it lacks most, the upgrade chains, the rise of its level and the nearest town
// of a player.
#include "playertables.h"

#include "fixtures/serialbytes.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace town_tests {

namespace {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

// The saved form holds a float as its four raw bytes. The bits are copied with memcpy because
// reading a float through an integer pointer is undefined behaviour; 40.5 becomes 0x42220000.
std::string F32(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return U32(bits);
}

// Player 2 owns town 1, the town the tests work on. The other player slots exist but stay empty.
struct TownsTest : PlayerTablesTest {
  void SetUp() override {
    // The base runs first here and last in TearDown, so what this fixture adds lives within the
    // life of the base's tables.
    PlayerTablesTest::SetUp();
    MakeRows(gGame.HeroTypes, gGame.HeroTypeCount, 5, {1, 2, 3});
    gGame.PlayerCount = cGame::kPlayerSlots;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
    gGame.Players[2] = AdoptRef(new cPlayer);
    gGame.Players[2]->ID = 2;
    gGame.Players[2]->InUse = 1;
    owner = gGame.Players[2].Get();
    town = AddTown(1, owner);
  }
  void TearDown() override {
    gMapServices = MapServices();
    PlayerTablesTest::TearDown();
  }

  cBuildingType& Type(int32_t id) { return *gGame.BuildingTypes[id]; }
  // A finished (or unfinished) house of the town at a cell, entered into the town.
  cHouse* Place(int32_t slot, int32_t type, int32_t x, int32_t y, bool finished = true) {
    Type(type).Doba = 10;
    cHouse* house = AddHouse(slot, type, town.Get(), finished);
    house->position[0] = x;
    house->position[1] = y;
    // Joining comes after the building is set up, since the town gets just the slot number and has
    // to read the type's tag and upgrades from the building there.
    town->AddHouse(slot);
    return house;
  }
  // Types linked into one upgrade chain, each at its settlement level.
  void Chain(std::initializer_list<std::pair<int32_t, int32_t>> typesAndLevels) {
    // 0 stands for no neighbour, so the first type gets an Id_Pred of 0. The list {1, 1}, {2, 2},
    // {4, 3} links 1, 2 and 4 both ways at levels 1 to 3. The last type's Id_Next is left as it
    // was.
    int32_t previous = 0;
    for (const auto& [type, level] : typesAndLevels) {
      Type(type).ixUsedlost = level;
      Type(type).Id_Pred = previous;
      if (previous != 0)
        Type(previous).Id_Next = type;
      previous = type;
    }
  }

  // A plain pointer; gGame.Players[2] holds the reference.
  cPlayer* owner = nullptr;
  cRefPtr<cTown> town;
};

TEST_F(TownsTest, TheTwentyMembersAreBoundToTheTownAndRegisteringAgainKeepsOneEntryEach) {
  town->RegisterMembers();
  town->RegisterMembers();
  ASSERT_EQ(town->members.size(), 20u);
  std::set<ScriptNonspecId*> keys;
  for (const auto& entry : town->members)
    keys.insert(static_cast<ScriptNonspecId*>(entry.first.objectValue.Get()));
  // The keys are compared with the whole member table, so a member left out and one too many both
  // show.
  const auto tableKeys = MemberKeys(MemberTable::cTown);
  EXPECT_EQ(keys, std::set<ScriptNonspecId*>(tableKeys.begin(), tableKeys.end()));

  const struct {
    MemberName name;
    void* field;
  } fields[] = {{"Id", &town->ID},
                {"Name", &town->Name},
                {"PocetLidi", &town->PocetLidi},
                {"PocetLidiF", &town->PocetLidiF},
                {"PenizeF", &town->PenizeF},
                {"Dane", &town->Dane},
                {"tag", &town->tag},
                {"DuveraLidu", &town->DuveraLidu},
                {"ixUsedlost", &town->ixUsedlost}};
  // Each entry must point at the field inside this very town, because scripts read and write
  // through that address. A town therefore cannot be moved or copied with its entries and still
  // work.
  for (const auto& field : fields) {
    // The key is built from the name in the same way as at registration, as a constant around the
    // member's id object.
    auto found = town->members.find(ScriptConstant(cRefPtr<ScriptObject>(MemberId(field.name)), false));
    ASSERT_NE(found, town->members.end());
    auto* variable = dynamic_cast<ScriptNativeVariable*>(found->second.objectValue.Get());
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->nativeAddress, field.field);
  }
  auto build = town->members.find(ScriptConstant(cRefPtr<ScriptObject>(MemberId("Build")), false));
  ASSERT_NE(build, town->members.end());
  auto* native = dynamic_cast<ScriptNativeFunctionNoCount*>(build->second.objectValue.Get());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->boundObject, town.Get());
  EXPECT_EQ(native->userWord, 0u);
}

TEST_F(TownsTest, HousesJoinAndLeaveWithTheirTagAndUpgradeCounts) {
  // Bits 0 and 2 are set, so each house of type 4 adds one to TagHouseCounts[0] and [2] and leaves
  // [1] alone.
  Type(4).tag = 0b101;
  gGame.UpgradeTypes[1]->Id_Build1 = 4; // waits for research: counts
  gGame.UpgradeTypes[2]->Id_Build3 = 4; // available: never counts
  gGame.UpgradeTypes[3]->Id_Build2 = 4; // researched: counts down like a waiting one
  owner->UpgradeStates.Set(1, kStateNeedsResearch);
  owner->UpgradeStates.Set(2, kStateAvailable);
  owner->UpgradeStates.Set(3, kStateResearched);

  // The flag is cleared before each step, so that a 1 afterwards comes from that step.
  town->ProductionClassesStale = 0;
  Place(5, 4, 0, 0);
  Place(6, 4, 0, 0);
  town->AddHouse(6); // a second join changes nothing
  EXPECT_EQ(town->Houses, (std::set<int32_t>{5, 6}));
  EXPECT_EQ(town->TagHouseCounts[0], 2);
  EXPECT_EQ(town->TagHouseCounts[1], 0);
  EXPECT_EQ(town->TagHouseCounts[2], 2);
  // Upgrade 1 alone gets an entry, 2 for the two houses. The researched upgrade 3 names type 4 as
  // well, but joining does not count it.
  EXPECT_EQ(town->UpgradeHouseCounts, (std::map<int32_t, int32_t>{{1, 2}}));
  EXPECT_EQ(town->ProductionClassesStale, 1);

  // Set by hand, since joining makes no entry for a researched upgrade. When house 5 leaves,
  // upgrade 1 goes from 2 to 1, and upgrade 3 goes from 1 to 0 and is erased.
  town->UpgradeHouseCounts[3] = 1;
  town->ProductionClassesStale = 0;
  town->RemoveHouse(5);
  EXPECT_EQ(town->UpgradeHouseCounts, (std::map<int32_t, int32_t>{{1, 1}})) << "3 counted down to 0 and went";
  EXPECT_EQ(town->TagHouseCounts[0], 1);
  EXPECT_EQ(town->ProductionClassesStale, 1);

  // An upgrade that became available loses its entry whatever it counted.
  town->UpgradeHouseCounts[1] = 7;
  owner->UpgradeStates.Set(1, kStateAvailable);
  town->RemoveHouse(6);
  // Removing a house that has already left must change nothing, or the tag counts would fall below
  // 0.
  town->RemoveHouse(6);
  EXPECT_TRUE(town->UpgradeHouseCounts.empty());
  EXPECT_TRUE(town->Houses.empty());
  EXPECT_EQ(town->TagHouseCounts[2], 0);
}

TEST_F(TownsTest, TheCentreIsTheHallTheMeanOrTheMiddleOfTheBox) {
  // The map belongs to the shared world, so the test sets its size back to 0 at the end.
  gWorld.mapa.W = 100;
  gWorld.mapa.H = 100;
  MapCoord out{-1, -1};
  EXPECT_FALSE(town->GetCentre(false, out, false, false));
  // A town without buildings gives false and resets the output, so the -1, -1 does not survive.
  EXPECT_EQ(out, (MapCoord{}));

  Place(7, 4, 10, 30);
  Place(3, 5, 20, 34);
  Place(5, 4, 12, 32);
  Place(9, 6, 90, 90); // marked: only counted when asked to
  Type(6).tag = 0x800;
  EXPECT_TRUE(town->GetCentre(false, out, false, false));
  // The mean of slots 7, 3 and 5: x is (10 + 20 + 12) / 3 = 14 and y is (30 + 34 + 32) / 3 = 32.
  // The marked house at 90, 90 is left out.
  EXPECT_EQ(out, (MapCoord{14, 32}));
  EXPECT_TRUE(town->GetCentre(false, out, false, true));
  // The last argument asks for the middle of the bounding box instead: x runs from 10 to 20 and y
  // from 30 to 34, which gives 15, 32.
  EXPECT_EQ(out, (MapCoord{15, 32}));
  EXPECT_TRUE(town->GetCentre(false, out, true, true));
  // The third argument lets the marked house in, so the box grows to 90, 90 and its middle is (10
  // + 90) / 2 = 50 and (30 + 90) / 2 = 60.
  EXPECT_EQ(out, (MapCoord{50, 60}));

  // A hall that was destroyed gives way to the buildings; the first with tag bit 2 in slot
  // order stands for the town.
  town->TownHall = &gWorld.objekty.units[9];
  // The pointer to the hall still stands, but the unit is no longer alive, so the first argument's
  // wish for the hall cannot be met.
  gWorld.objekty.units[9].flags = 0;
  Type(4).tag = 4;
  EXPECT_TRUE(town->GetCentre(true, out, false, false));
  EXPECT_EQ(out, (MapCoord{12, 32})) << "slot 5 comes before slot 7";
  Type(4).tag = 0;
  // With neither a live hall nor a building with the bit, the answer falls back to the mean from
  // above.
  EXPECT_TRUE(town->GetCentre(true, out, false, false));
  EXPECT_EQ(out, (MapCoord{14, 32}));

  gWorld.objekty.units[9].flags = kUnitAlive;
  town->TownHall = &gWorld.objekty.units[9];
  EXPECT_TRUE(town->GetCentre(true, out, false, false));
  EXPECT_EQ(out, (MapCoord{90, 90})) << "a live hall wins even when marked";
  gWorld.mapa.W = gWorld.mapa.H = 0;
}

TEST_F(TownsTest, TheLeastBuiltCivilTypeOfTheLevelTiesToTheLaterEntry) {
  cRaceType& race = gGame.Races[1];
  town->RaceRow = &race;
  town->ixUsedlost = 1;
  // The list for level 1 holds three types, and the second member says how many of its entries
  // count.
  race.BuildingsByLevel[1] = {{5, 6, 7}, 3};
  for (int32_t type : {5, 6, 7}) {
    Type(type).tag = 1;
    Type(type).ixUsedlost = 1;
  }
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 7) << "all at 0";
  Place(2, 5, 0, 0);
  Place(3, 5, 0, 0, false); // unfinished buildings count
  Place(4, 6, 0, 0);
  Place(5, 7, 0, 0);
  // Type 5 has two houses, types 6 and 7 have one each, and the tie between the last two goes to
  // 7.
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 7);
  Place(6, 7, 0, 0);
  // Type 7 now has two as well, which leaves type 6 as the lowest with one.
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 6);
  // A type of another level is not counted.
  Type(6).ixUsedlost = 2;
  Place(7, 6, 0, 0);
  Place(8, 6, 0, 0);
  // If its houses still counted, type 6 would have three and the tie at two between 5 and 7 would
  // give 7.
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 6);

  race.BuildingsByLevel[1] = {{9}, 0};
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 9) << "an empty count gives the first entry";
  town->ixUsedlost = 2;
  // The list for level 2 was not filled, so no type comes back.
  EXPECT_EQ(town->GetLeastBuiltCivilBuilding(), 0);
}

TEST_F(TownsTest, ChainsGiveTheVariantOfTheLevelAndFindAnyBuildingOfTheChain) {
  Chain({{1, 1}, {2, 2}, {4, 3}});
  struct Case {
    int32_t type, level, variant;
  };
  // The walk goes both ways: type 1 at level 2 moves forward to 2, and type 4 at level 1 moves
  // back to 1. A level below the whole chain gives its first type, and type 5, which has no chain,
  // gives itself.
  for (const Case& c : {Case{1, 2, 2}, Case{4, 1, 1}, Case{2, 3, 4}, Case{2, 0, 1}, Case{5, 1, 5}}) {
    town->ixUsedlost = c.level;
    EXPECT_EQ(FindBuildingVariantForRace(c.type, town.Get()), c.variant) << c.type << " at " << c.level;
  }

  cHouse* middle = Place(8, 2, 0, 0);
  Place(9, 4, 0, 0, false);
  cRefPtr<cTown> other = AddTown(2, owner);
  AddHouse(10, 1, other.Get());
  cUnit* middleUnit = &gWorld.objekty.units[8];
  ASSERT_EQ(middleUnit->building, middle);
  // The third argument widens the search from the exact type to its whole chain, and the fourth
  // accepts finished buildings alone. Type 1 stands just in the other town, so the exact search
  // here finds nothing.
  EXPECT_EQ(FindTownHouse(town.Get(), 1, false, true), nullptr) << "the other town's building";
  EXPECT_EQ(FindTownHouse(town.Get(), 1, true, true), middleUnit);
  // The chain is searched backwards too: from type 4 the finished building of type 2 is found,
  // while the one of type 4 itself is unfinished.
  EXPECT_EQ(FindTownHouse(town.Get(), 4, true, true), middleUnit);
  EXPECT_EQ(FindTownHouse(town.Get(), 4, false, true), nullptr) << "unfinished";
  EXPECT_EQ(FindTownHouse(town.Get(), 4, false, false), &gWorld.objekty.units[9]);
  // Two links back, from type 4 over 2 to 1.
  EXPECT_EQ(FindTownHouse(other.Get(), 4, true, true), &gWorld.objekty.units[10]);

  // A chain that runs in a circle ends.
  Type(11).Id_Next = 12;
  Type(12).Id_Next = 11;
  Type(11).Id_Pred = 12;
  Type(12).Id_Pred = 11;
  // Neither type in the circle has level 3, so a matching level cannot end the walk; it needs a
  // stop of its own.
  town->ixUsedlost = 3;
  const int32_t variant = FindBuildingVariantForRace(11, town.Get());
  // Which of the two comes back is left open. What matters is that the call returns.
  EXPECT_TRUE(variant == 11 || variant == 12);
  EXPECT_EQ(FindTownHouse(town.Get(), 11, true, false), nullptr);
}

TEST_F(TownsTest, RaisingTheLevelTurnsBuildingsOfTheSameFootprintAndMovesTheirCounts) {
  // Types 1, 2 and 5 share the small footprint and type 6 has the large one. So the step from 1 to
  // 2 can happen in place and the step from 5 to 6 cannot.
  sObjectDefinition small, large;
  small.Size_LT = small.Size_RT = 2;
  large.Size_LT = large.Size_RT = 3;
  Chain({{1, 1}, {2, 2}});
  Chain({{5, 1}, {6, 2}});
  Type(1).ObjectDefs[3] = Type(2).ObjectDefs[3] = Type(5).ObjectDefs[3] = &small;
  Type(6).ObjectDefs[3] = &large;
  // Each upgrade waits on a single type, so its count shows which type a house has: upgrade 1 on
  // type 1, upgrade 2 on type 2 and upgrade 3 on type 5.
  gGame.UpgradeTypes[1]->Id_Build1 = 1;
  gGame.UpgradeTypes[2]->Id_Build2 = 2;
  gGame.UpgradeTypes[3]->Id_Build1 = 5;
  for (int32_t u : {1, 2, 3})
    owner->UpgradeStates.Set(u, kStateNeedsResearch);
  town->ixUsedlost = 1;
  Place(3, 1, 0, 0);
  Place(4, 5, 0, 0);
  ASSERT_EQ(town->UpgradeHouseCounts, (std::map<int32_t, int32_t>{{1, 1}, {3, 1}}));

  town->ProductionClassesStale = 0;
  town->RaiseLevel();
  EXPECT_EQ(town->ixUsedlost, 2);
  EXPECT_EQ(gWorld.objekty.units[3].building->buildingType->Id, 2);
  EXPECT_EQ(gWorld.objekty.units[4].building->buildingType->Id, 5) << "type 5's variant has another footprint";
  // The house that turned from type 1 to 2 takes its count from upgrade 1, whose entry goes, to
  // upgrade 2. Upgrade 3 keeps its house, which did not turn.
  EXPECT_EQ(town->UpgradeHouseCounts, (std::map<int32_t, int32_t>{{2, 1}, {3, 1}}));
  EXPECT_EQ(town->ProductionClassesStale, 1);

  town->ixUsedlost = 3;
  town->ProductionClassesStale = 0;
  town->RaiseLevel();
  EXPECT_EQ(town->ixUsedlost, 3);
  EXPECT_EQ(gWorld.objekty.units[3].building->buildingType->Id, 2);
  EXPECT_EQ(town->ProductionClassesStale, 0) << "level 3 changes nothing, not even the flag";
}

TEST_F(TownsTest, TheNearestOwnTownFallsBackToTheFirstPresentOne) {
  int32_t d2 = -1;
  EXPECT_EQ(FindNearestOwnTown(owner, 10, 10, &d2), town.Get()) << "no building: the first present town";
  EXPECT_EQ(d2, 0);
  cRefPtr<cTown> far = AddTown(2, owner);
  // This town has no owner, so it must lose even though it gets the nearest building, right on the
  // cell searched from.
  cRefPtr<cTown> foreign = AddTown(3, nullptr);
  Place(5, 4, 40, 40);
  AddHouse(6, 4, far.Get())->position[0] = 12;
  gWorld.objekty.units[6].building->position[1] = 10;
  AddHouse(7, 4, foreign.Get())->position[0] = 10;
  gWorld.objekty.units[7].building->position[1] = 10;
  // Town 1 has its building at 40, 40 and this one at 12, 10. The building at 10, 10 belongs to
  // the ownerless town and is passed over.
  EXPECT_EQ(FindNearestOwnTown(owner, 10, 10, &d2), far.Get());
  int32_t a = 0, b = 0;
  GridDelta(10, 10, 12, 10, a, b);
  EXPECT_EQ(d2, a * a + b * b);

  cPlayer stranger;
  // The fallback stays within the player's own towns, so a player without one gets null.
  EXPECT_EQ(FindNearestOwnTown(&stranger, 10, 10, &d2), nullptr);
}

// The saved form of a town with a hall, an offered hero and two houses, as version 2 writes it.
std::string TownBody(uint8_t version, std::vector<int32_t> houses) {
  // References are saved as an index plus one, with 0 for none: race row 2 and owner 2 are both
  // written as 3, and the hall in slot 5 as 6, followed by its serial 1.
  std::string body = Bytes({version}) + U32(1) + Bool(true) + Str("Brod") + U32(3) + U32(3) + U32(6) + U32(1) +
                     U32(40) + F32(40.5f) + U32(38) + U32(60) + F32(60.0f) + Bool(false) + U32(20) + U32(2) +
                     F32(7.25f) + U32(0x11);
  // Three hero offers, each with the age before the hero's row plus one: age 19 with hero 2, an
  // untouched offer, and age 5 without a hero.
  body += U32(19) + U32(3) + U32(0) + U32(0) + U32(5) + U32(0);
  // House slots are written as they are, without the plus one, after their number.
  body += U32(static_cast<uint32_t>(houses.size()));
  for (int32_t slot : houses)
    body += U32(static_cast<uint32_t>(slot));
  body += U32(77);
  // The two tables are interleaved, a tag count and then a reserved count for each of the 32
  // places, so 2 and 9 land in places 4 and 31 of different tables.
  for (int32_t i = 0; i < 32; ++i)
    body += U32(i == 4 ? 2 : 0) + U32(i == 31 ? 9 : 0);
  // The map is written as its size and then its pairs in ascending key order: 1 with 2, then 4
  // with 1.
  body += U32(2) + U32(1) + U32(2) + U32(4) + U32(1);
  return body;
}

TEST_F(TownsTest, TheSavedFormRoundTripsAndLoadsVersionOneAlike) {
  // The saved hall names slot 5 and serial 1, so unit 5 has to be alive with that serial for the
  // load to arrive at it again.
  gWorld.objekty.units[5].flags = kUnitAlive;
  gWorld.objekty.units[5].serial = 1;
  slots.push_back(5);
  town->ID = 1;
  town->Present = 1;
  town->Name = "Brod";
  town->RaceRow = &gGame.Races[2];
  town->TownHall = &gWorld.objekty.units[5];
  town->PocetLidi = 40;
  town->PocetLidiF = 40.5f;
  town->PeopleAtStart = 38;
  town->DuveraLidu = 60;
  town->TrustF = 60.0f;
  town->Dane = 20;
  town->ixUsedlost = 2;
  town->PenizeF = 7.25f;
  town->tag = 0x11;
  town->HeroOffers[0] = {gGame.HeroTypes[2].Get(), 19};
  town->HeroOffers[2].age = 5;
  town->Houses = {4, 9};
  town->LastPlannedType = 77;
  town->TagHouseCounts[4] = 2;
  town->ReservedCounts[31] = 9;
  town->UpgradeHouseCounts = {{4, 1}, {1, 2}};

  fixtures::ArchiveRunner runner;
  const std::string saved = runner.Save([&](SerialArchive& a) { town->Serialize(a); });
  EXPECT_EQ(saved, TownBody(2, {4, 9}));

  // Both versions have the same body here, and the version byte is the one difference.
  for (uint8_t version : {1, 2}) {
    cRefPtr<cTown> loaded = AdoptRef(new cTown);
    // Old contents that the load has to drop; merged instead of replaced, 100 and upgrade 3 would
    // turn up below.
    loaded->Houses = {100};
    loaded->UpgradeHouseCounts = {{3, 3}};
    ASSERT_EQ(runner.Load(TownBody(version, {9, 4, 6}), {}, [&](SerialArchive& a) { loaded->Serialize(a); }), 1);
    EXPECT_EQ(loaded->Houses, (std::set<int32_t>{4, 6, 9})) << "emptied first, kept ascending";
    EXPECT_EQ(loaded->UpgradeHouseCounts, (std::map<int32_t, int32_t>{{1, 2}, {4, 1}}));
    EXPECT_EQ(loaded->RaceRow, &gGame.Races[2]);
    EXPECT_EQ(loaded->OwnerPlayer, owner);
    EXPECT_EQ(loaded->TownHall.Get(), &gWorld.objekty.units[5]);
    EXPECT_EQ(loaded->HeroOffers[0].hero, gGame.HeroTypes[2].Get());
    EXPECT_EQ(loaded->HeroOffers[0].age, 19);
    EXPECT_EQ(loaded->HeroOffers[2].hero, nullptr);
    EXPECT_EQ(loaded->HeroOffers[2].age, 5);
    EXPECT_FLOAT_EQ(loaded->PenizeF, 7.25f);
    EXPECT_EQ(loaded->TagHouseCounts[4], 2);
    EXPECT_EQ(loaded->ReservedCounts[31], 9);
    EXPECT_EQ(loaded->LastPlannedType, 77);
    // This flag is not in the saved form. The load sets it, so that what depends on the buildings
    // is worked out again.
    EXPECT_EQ(loaded->ProductionClassesStale, 1);
    EXPECT_EQ(loaded->members.size(), 20u) << "a load registers the members";
    const std::string again = runner.Save([&](SerialArchive& a) { loaded->Serialize(a); });
    // Saving writes version 2 whatever version was loaded, with the slots now in order.
    EXPECT_EQ(again, TownBody(2, {4, 6, 9}));
  }
}

TEST_F(TownsTest, BadVersionsAndIndexesOutsideTheirTablesStopTheLoad) {
  fixtures::ArchiveRunner runner;
  const std::string good = TownBody(2, {4});
  auto load = [&](const std::string& bytes) {
    cRefPtr<cTown> loaded = AdoptRef(new cTown);
    return runner.Load(bytes, {}, [&](SerialArchive& a) { loaded->Serialize(a); });
  };
  // -10 means the version was refused and -1 that the read or an index failed. With a single byte
  // of input, -10 shows that the check came before further reading.
  EXPECT_EQ(load(Bytes({0})), -10) << "version 0 is refused before the body";
  EXPECT_EQ(load(TownBody(3, {4})), -10) << "a later version after the whole body";
  EXPECT_EQ(load(TownBody(3, {4}).substr(0, 100)), -1) << "which it reads first";

  // Race at byte 18, owner at 22, hero of the first offer at 78, the house at 102.
  const struct {
    size_t offset;
    uint32_t value;
  } damaged[] = {{18, 8}, {22, 17}, {78, 7}, {102, 0}, {102, 1000}};
  // Indexes are stored plus one, so hero 7 means row 6, beyond the five rows made in SetUp. A
  // house slot is stored as it is, and 0 is refused just like 1000.
  for (const auto& d : damaged) {
    std::string bytes = good;
    // Four bytes replace four, so the fields after them keep their offsets.
    bytes.replace(d.offset, 4, U32(d.value));
    EXPECT_EQ(load(bytes), -1) << d.offset << " " << d.value;
  }
}

TEST_F(TownsTest, HeroOffersAgeByTheHourAndGoAfterTwentyHours) {
  town->HeroOffers[0] = {gGame.HeroTypes[1].Get(), 19};
  town->HeroOffers[1] = {nullptr, 3};
  town->AgeHeroOffers();
  EXPECT_EQ(town->HeroOffers[0].hero, gGame.HeroTypes[1].Get());
  // At 20 the offer still stands; it goes once the age passes 20. The emptied place keeps its 21
  // and, without a hero, ages no further.
  EXPECT_EQ(town->HeroOffers[0].age, 20);
  EXPECT_EQ(town->HeroOffers[1].age, 3) << "an empty offer does not age";
  town->AgeHeroOffers();
  EXPECT_EQ(town->HeroOffers[0].hero, nullptr);
  EXPECT_EQ(town->HeroOffers[0].age, 21);
}

TEST_F(TownsTest, ClearDropsTheReferencesAndKeepsTheValues) {
  town->RaceRow = &gGame.Races[1];
  town->HeroOffers[1] = {gGame.HeroTypes[1].Get(), 4};
  town->Houses = {3};
  town->PocetLidi = 9;
  // Pointers and the house list go, while plain values such as an offer's age stay. A cleared town
  // is therefore not the same as a new one.
  town->Clear();
  EXPECT_EQ(town->OwnerPlayer, nullptr);
  EXPECT_EQ(town->RaceRow, nullptr);
  EXPECT_EQ(town->HeroOffers[1].hero, nullptr);
  EXPECT_EQ(town->HeroOffers[1].age, 4);
  EXPECT_TRUE(town->Houses.empty());
  EXPECT_EQ(town->PocetLidi, 9);
}

} // namespace

}  // namespace town_tests
