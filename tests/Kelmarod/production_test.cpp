// Person production: the queue and its timer, the housing and unit-limit blocks with their one
// report, the completion step, the person made at the door with its walking record, and one
// production making one person when two computers run it.
#include "researchworld.h"

#include "Kelmarod/doors.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "fixtures/serialbytes.h"
#include "platform/runtimerandom.h"
#include "utils/appservices.h"

#include <list>
#include <vector>

namespace production_tests {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

constexpr int32_t kWalker = 3;
constexpr int32_t kSmith = 4;
constexpr int32_t kGiant = 8;

std::vector<std::vector<int32_t>> gReports;
// Whether each report was posted with its own sound.
std::vector<bool> gReportSounds;
std::vector<cUnit*> gCreated;
int gSaves = 0;

struct ProductionTest : ResearchWorldTest {
  sObjectDefinition* standing = nullptr;
  cHouse* building = nullptr;
  fixtures::ArchiveRunner runner;

  void SetUp() override {
    ResearchWorldTest::SetUp();
    standing = &map.Define(950, 3, false, 1, 1);
    sObjectDefinition* wide = &map.Define(951, 3, false, 2, 2);
    for (int32_t type : {kWalker, kSmith, kGiant}) {
      cPersonType& row = map.DefinePersonType(type);
      for (sObjectDefinition*& def : row.AnimGroups[kAnimStand].defs)
        def = type == kGiant ? wide : standing;
      row.base.properties[5] = 10; // Doba
      row.base.properties[8] = 1;  // Jidlo
      row.Type = 8;                // no announcement unless a test asks for one
    }
    building = house->building;
    building->info[0].buildCounter = building->buildingType->Doba;
    building->buildingType->DoorRT = 2; // a door on the north-east side: no search
    building->buildingType->Populace = 100;
    gReports.clear();
    gReportSounds.clear();
    gCreated.clear();
    gSaves = 0;
    ClearGroups();
    gWorldServices.soldierCreated = [](cUnit& unit) { gCreated.push_back(&unit); };
    gWorldServices.postReport = [](int32_t report, int32_t x, int32_t y, bool withSound) {
      gReports.push_back({report, x, y});
      gReportSounds.push_back(withSound);
    };
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
  }
  void TearDown() override {
    // The timers leave the list now, while their building still stands in its slot.
    gGame.Timers.DeactivateAll();
    gGame.Timers.AdvanceGameTime(0, 0);
    house->timer = nullptr;
    gWorldServices = WorldServices();
    SetEmergencySaver({});
    ClearGroups();
    gLocalComputerId = 0;
    ResearchWorldTest::TearDown();
  }

  static void ClearGroups() {
    for (Skupina& group : gGame.Groups) {
      group.Defined = false;
      group.Ovl.Selection.clear();
    }
  }
  void SetQueue(std::list<int32_t> entries) { building->SetProductionQueue(entries); }
  static std::vector<int32_t> Reports() {
    std::vector<int32_t> out;
    for (const auto& r : gReports)
      out.push_back(r[0]);
    return out;
  }
  static const NHL* PendingWalk(size_t i = 0) {
    auto it = gPendingNetCreations.begin();
    std::advance(it, i);
    return dynamic_cast<const NHL*>((*it)->callback.Get());
  }
};

TEST_F(ProductionTest, TheSameFirstEntryKeepsTheRunningProductionAndAnyOtherRestartsIt) {
  SetQueue({kWalker, kSmith});
  cGameTimer* timer = house->timer;
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(timer->tag), cHouse::kProductionMarker);
  EXPECT_EQ(timer->Unit.Get(), house);
  EXPECT_EQ(timer->Period, 10);
  gGame.Timers.AdvanceGameTime(0, 4);

  SetQueue({kWalker});
  EXPECT_EQ(house->timer, timer) << "the elapsed time is kept";
  EXPECT_EQ(timer->Active, 1);
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{kWalker}));

  SetQueue({kSmith, kWalker});
  cGameTimer* restarted = house->timer;
  ASSERT_NE(restarted, nullptr);
  EXPECT_NE(restarted, timer);
  EXPECT_EQ(timer->Active, 0);
  // The stopped timer leaves the timer list at the next pass and keeps its hands off the slot.
  gGame.Timers.AdvanceGameTime(0, 1);
  EXPECT_EQ(house->timer, restarted);

  SetQueue({});
  EXPECT_EQ(house->timer, nullptr);
  EXPECT_TRUE(building->productionQueue.empty());
  EXPECT_EQ(gSaves, 0);

  // A research timer in the slot is stopped after an emergency save.
  cGameTimer* research = gGame.Timers.CreateTimer(50, &UpgradeResearched, 1);
  research->tag = 20;
  house->timer = research;
  SetQueue({kWalker});
  EXPECT_EQ(gSaves, 1);
  EXPECT_EQ(research->Active, 0);
  EXPECT_TRUE(building->HasProductionTimer());
}

TEST_F(ProductionTest, HousingBlocksWhenTheFrontNeedsMoreThanIsLeftAndTellsTheConsoleOnce) {
  gGame.PersonTypes[kWalker]->base.properties[8] = 3;
  SetQueue({kWalker});
  cGameTimer& timer = *house->timer;
  const struct {
    int32_t housing, population, block;
  } cases[] = {{10, 8, 1}, {10, 7, 0}, {2, 0, 1}, {3, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(building->GetProductionBlock(c.housing, c.population), c.block) << c.housing << " " << c.population;

  building->UpdateProductionBlock(10, 8);
  EXPECT_EQ(timer.Running, 0);
  building->UpdateProductionBlock(10, 9); // still blocked: no second report
  EXPECT_EQ(Reports(), (std::vector<int32_t>{3}));
  EXPECT_EQ(gReports[0][1], -1) << "no position";
  building->UpdateProductionBlock(10, 7);
  EXPECT_EQ(timer.Running, 1);
  EXPECT_EQ(owner->blockReported, 0);
  building->UpdateProductionBlock(10, 8);
  EXPECT_EQ(Reports(), (std::vector<int32_t>{3, 3})) << "a new block is told again";

  // Another owner's block pauses production without a report.
  building->UpdateProductionBlock(10, 7);
  gGame.ConsolePlayer = nullptr;
  building->UpdateProductionBlock(10, 8);
  EXPECT_EQ(timer.Running, 0);
  EXPECT_EQ(Reports().size(), 2u);

  // Without a production timer, a town or an owner there is no block.
  building->info[0].town = nullptr;
  EXPECT_EQ(building->GetProductionBlock(0, 50), 0);
}

TEST_F(ProductionTest, TheUnitLimitBlocksWithReport16) {
  SetQueue({kWalker});
  // Fewer than 30 free slots in a local game.
  for (int32_t slot = 1; slot < 980; ++slot)
    map.Slot(slot).inUse = 1;
  building->UpdateProductionBlock(100, 0);
  EXPECT_EQ(house->timer->Running, 0);
  EXPECT_EQ(Reports(), (std::vector<int32_t>{16}));
}

TEST_F(ProductionTest, ThePausedTimerDoesNotFireAndResumesWithItsTimeLeft) {
  SetQueue({kWalker});
  gGame.Timers.AdvanceGameTime(0, 6);
  building->UpdateProductionBlock(0, 0);
  gGame.Timers.AdvanceGameTime(0, 30);
  EXPECT_TRUE(gPendingNetCreations.empty());
  building->UpdateProductionBlock(100, 0);
  gGame.Timers.AdvanceGameTime(0, 3);
  EXPECT_TRUE(gPendingNetCreations.empty());
  gGame.Timers.AdvanceGameTime(0, 1);
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
}

TEST_F(ProductionTest, CompletionRequestsThePersonAtTheDoorAndStartsTheNextEntry) {
  gGame.PersonTypes[kWalker]->Type = 0; // announced
  SetQueue({kWalker, kSmith});
  cGameTimer* first = house->timer;
  gGame.Timers.AdvanceGameTime(0, 10);
  EXPECT_EQ(first->Active, 0);
  ASSERT_NE(house->timer, nullptr);
  EXPECT_NE(house->timer, first);
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{kSmith}));
  EXPECT_EQ(building->lastCreated, 0);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto* soldier = dynamic_cast<const NSld*>(gPendingNetCreations.front()->creator.Get());
  ASSERT_NE(soldier, nullptr);
  MapCoord door, front;
  ASSERT_TRUE(building->GetDoorCell(kWalker, door, front, 0));
  EXPECT_EQ((MapCoord{soldier->x, soldier->y}), door);
  EXPECT_EQ(soldier->personType, kWalker);
  EXPECT_EQ(soldier->owner, 1);
  EXPECT_EQ(soldier->facing, 255);
  EXPECT_EQ(soldier->force, 1);
  EXPECT_EQ(soldier->word, 2u) << "town 1, counted from 1";
  ASSERT_NE(PendingWalk(), nullptr);
  EXPECT_EQ(gReports, (std::vector<std::vector<int32_t>>{{7, 20, 20}}));
  EXPECT_EQ(gReportSounds, std::vector<bool>{true});

  // The smith is quiet (Type bit 3): no report.
  gGame.Timers.AdvanceGameTime(0, 10);
  EXPECT_EQ(house->timer, nullptr);
  EXPECT_EQ(gPendingNetCreations.size(), 2u);
  EXPECT_EQ(gReports.size(), 1u);
}

TEST_F(ProductionTest, APersonWithACreationSoundOfItsOwnIsReportedWithoutTheReportsSound) {
  gGame.PersonTypes[kWalker]->Type = 0;
  gGame.PersonTypes[kWalker]->Sid_Create = 12;
  SetQueue({kWalker});
  gGame.Timers.AdvanceGameTime(0, 10);
  EXPECT_EQ(Reports(), std::vector<int32_t>{7});
  EXPECT_EQ(gReportSounds, std::vector<bool>{false});
}

TEST_F(ProductionTest, WithoutAFreeDoorNothingIsMadeAndTheNextEntryStartsAtOnce) {
  building->buildingType->DoorRT = 0;
  map.FillTerrain(9);
  SetQueue({kWalker, kSmith});
  gGame.Timers.AdvanceGameTime(0, 10);
  EXPECT_TRUE(gPendingNetCreations.empty());
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{kSmith}));
  ASSERT_NE(house->timer, nullptr);
  EXPECT_EQ(house->timer->Active, 1);
}

TEST_F(ProductionTest, TheWalkGoesToTheDoorFrontUnlessBothRallyCoordinatesOrATargetAreSet) {
  MapCoord door, front;
  ASSERT_TRUE(building->GetDoorCell(kWalker, door, front, 0));
  // The door lies on one axis (x offset 0): the exit moves 1 - rand % 3 cells south-west or
  // north-east; the destination takes two draws of rand % 5 - 2.
  auto expectedExit = [&](uint32_t seed) {
    RuntimeSrand(seed);
    const int32_t n = 1 - RuntimeRand() % 3;
    MapCoord out = front;
    if (n != 0)
      gWorld.mapa.StepDirection(out, front.x, front.y, n > 0 ? kDirSW : kDirNE, std::abs(n));
    return out;
  };
  cUnit& target = AddSoldier(40, 30, 31, kWalker, owner);
  struct Case {
    int32_t rally[2];
    bool withTarget;
  } cases[] = {{{0, 5}, false}, {{12, 5}, false}, {{0, 5}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rally[0] << ", " << c.rally[1] << " target " << c.withTarget);
    gPendingNetCreations.clear();
    building->rallyPoint[0] = c.rally[0];
    building->rallyPoint[1] = c.rally[1];
    building->target = c.withTarget ? &target : nullptr;
    const MapCoord exit = expectedExit(77);
    MapCoord goal{c.rally[0], c.rally[1]};
    if (c.withTarget)
      goal = {30, 33};
    int32_t dx = 0, dy = 0;
    const bool jitters = goal.x != 0 && goal.y != 0;
    if (jitters) {
      dx = RuntimeRand() % 5 - 2;
      dy = RuntimeRand() % 5 - 2;
    }
    RuntimeSrand(77);
    CreatePerson(*house, kWalker);
    const NHL* walk = PendingWalk();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ((MapCoord{walk->exitCell[0], walk->exitCell[1]}), exit);
    EXPECT_EQ(walk->hasTarget, c.withTarget ? 1 : 0);
    EXPECT_EQ(walk->rallyPoint[0], c.rally[0]);
    if (jitters)
      EXPECT_EQ((MapCoord{walk->destination[0], walk->destination[1]}), (MapCoord{goal.x + dx, goal.y + dy}));
    else
      EXPECT_EQ((MapCoord{walk->destination[0], walk->destination[1]}), (MapCoord{0, 5}));
    EXPECT_EQ(walk->building.Get(), house);
    EXPECT_EQ(walk->town, town);
    EXPECT_EQ(walk->playerId, 1);
  }
}

TEST_F(ProductionTest, AMadePersonWalksOutJoinsTheTownAndTheGroupIsLetGo) {
  building->rallyPoint[0] = 30;
  building->rallyPoint[1] = 40;
  building->group = AdoptRef(new cTacticalGroup);
  CreatePerson(*house, kWalker);
  EXPECT_EQ(building->group.Get(), nullptr) << "a group receives one person per assignment";
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const int32_t exit[2] = {PendingWalk()->exitCell[0], PendingWalk()->exitCell[1]};
  const int32_t destination[2] = {PendingWalk()->destination[0], PendingWalk()->destination[1]};
  RunLocalNetObjectCreations();
  cUnit* person = nullptr;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    person = unit;
  ASSERT_NE(person, nullptr);
  ASSERT_NE(person->soldier, nullptr);
  EXPECT_EQ(person->soldier->HomeTown, town);
  EXPECT_EQ(owner->VycvicilJednotek, 1);
  // Two walks: out of the door to the exit cell, then on to the destination.
  std::vector<uint32_t> walks;
  for (int32_t i = 0; i < person->orders.count; ++i)
    if (person->orders.Waiting(i).code == 18)
      walks.push_back(person->orders.Waiting(i).argA);
  auto packed = [](int32_t x, int32_t y) { return (static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x); };
  EXPECT_EQ(walks, (std::vector<uint32_t>{packed(exit[0], exit[1]), packed(destination[0], destination[1])}));
  EXPECT_EQ((MapCoord{person->behaviour.pairX, person->behaviour.pairY}),
            (MapCoord{destination[0], destination[1]}));
  // The console player's new person joins control group 9 and the triggers hear of it.
  EXPECT_TRUE(gGame.Groups[9].Ovl.IsSelected(static_cast<int32_t>(person->slotIndex)));
  EXPECT_EQ(person->flags10[9], 1);
  EXPECT_EQ(gCreated, (std::vector<cUnit*>{person}));
  EXPECT_EQ(gSaves, 0) << "no script callback named";
}

// The requester's work after creation, and what the other computers and a failed creation do.
TEST_F(ProductionTest, TheRecordsFinishOnTheRequesterOnlyAndAskAgainWhenNoPersonCame) {
  building->buildingType->tag |= 1u;
  gGame.PersonTypes[kWalker]->Type |= 1; // a worker of a building that takes workers
  struct Case {
    uint32_t specialFlags;
    int32_t typeId;
    int32_t kind;
  };
  for (const Case& c : {Case{0, 5, 3}, Case{1, 5, 1}, Case{2, 5, 1}, Case{0, 89, 1}}) {
    building->buildingType->SpecialFlags = c.specialFlags;
    const int32_t savedId = building->buildingType->Id;
    building->buildingType->Id = c.typeId;
    CreatePerson(*house, kWalker);
    ASSERT_EQ(gPendingNetCreations.size(), 1u);
    cRefPtr<NOC> request = gPendingNetCreations.front();
    auto* walk = dynamic_cast<NHL*>(request->callback.Get());
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->mixedFlag, 1);
    walk->scriptCallback = "nosuchscript.scr:Made:4";
    RunLocalNetObjectCreations();
    cUnit* person = gWorld.soldierListHead;
    while (person != nullptr && person->nextInList != nullptr)
      person = person->nextInList;
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->soldier->Work.kind, c.kind) << c.specialFlags << " " << c.typeId;
    EXPECT_EQ((MapCoord{person->soldier->Work.x, person->soldier->Work.y}), (MapCoord{20, 20}));
    EXPECT_TRUE(person->soldier->Work.orderFlag) << "the console player's order";
    building->buildingType->Id = savedId;
    // Out of the way of the next person at the door.
    person->Remove();
    person->Delete();
  }
  EXPECT_EQ(gSaves, 4) << "a script callback that cannot be opened saves the game";
  CreatePerson(*house, kWalker);
  RunLocalNetObjectCreations();
  ASSERT_NE(gWorld.soldierListHead, nullptr);

  // Another computer counts the person and gives it the request's town, as every computer
  // reads the town in its step; the rest is the requester's.
  NHL other;
  other.playerId = 1;
  other.town = town;
  cUnit* person = gWorld.soldierListHead;
  const int32_t made = owner->VycvicilJednotek;
  const size_t heard = gCreated.size();
  ClearGroups();
  person->soldier->HomeTown = nullptr;
  other.OnCreated(false, person);
  EXPECT_EQ(owner->VycvicilJednotek, made + 1);
  EXPECT_EQ(person->soldier->HomeTown, town);
  EXPECT_FALSE(gGame.Groups[9].Defined);
  EXPECT_EQ(gCreated.size(), heard);

  // No person on the requester: the building asks again; with the building gone nothing.
  other.building = house;
  other.personType = kWalker;
  other.OnCreated(true, nullptr);
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
  NHV larger;
  larger.personType = kGiant;
  larger.OnCreated(true, nullptr);
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
}

TEST_F(ProductionTest, ALargerPersonKeepsItsOwnCellWithoutARallyPoint) {
  CreatePerson(*house, kGiant);
  RunLocalNetObjectCreations();
  cUnit* person = gWorld.soldierListHead;
  ASSERT_NE(person, nullptr);
  EXPECT_EQ((MapCoord{person->behaviour.pairX, person->behaviour.pairY}),
            (MapCoord{person->cellX, person->cellY}));
  EXPECT_EQ(person->orders.count, 0);
  EXPECT_EQ(person->soldier->HomeTown, town);
  EXPECT_TRUE(gGame.Groups[9].Ovl.IsSelected(static_cast<int32_t>(person->slotIndex)));
}

// The saved forms: the fields in order, the town by its place in the town table + 1 and the
// group by its place in the list of tactical groups, each none when the place is not there.
TEST_F(ProductionTest, TheRecordsSaveTheirFieldsAndLoadReferencesOnlyFromWhatExists) {
  cRefPtr<cTacticalGroup> first = AdoptRef(new cTacticalGroup);
  cRefPtr<cTacticalGroup> second = AdoptRef(new cTacticalGroup);
  gGame.TacticalGroups = {first, second};
  int32_t townPlace = 0;
  for (int32_t i = 0; i < gGame.TownCount; ++i)
    if (gGame.Towns[i].Get() == town)
      townPlace = i + 1;
  ASSERT_NE(townPlace, 0);

  NHL walk;
  walk.mixedFlag = 1;
  walk.exitCell[0] = 21, walk.exitCell[1] = 22;
  walk.building = house;
  walk.destination[0] = 30, walk.destination[1] = 41;
  walk.rallyPoint[0] = 31, walk.rallyPoint[1] = 40;
  walk.playerId = 1;
  walk.group = second.Get();
  walk.town = town;
  walk.personType = kWalker;
  walk.scriptCallback = "s:f:2";
  const std::string handle = U32(house->slotIndex + 1) + U32(house->serial);
  const std::string shared = U32(1) + U32(2) + U32(townPlace) + U32(kWalker) + Str("s:f:2");
  const std::string walkBytes = Bytes({1}) + Bool(true) + Bool(false) + U32(21) + U32(22) + handle + U32(30) +
                                U32(41) + U32(31) + U32(40) + U32(0) + U32(0) + shared;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { walk.Serialize(a); }), walkBytes);
  NHL loaded;
  ASSERT_EQ(runner.Load(walkBytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.mixedFlag, 1);
  EXPECT_EQ((MapCoord{loaded.exitCell[0], loaded.exitCell[1]}), (MapCoord{21, 22}));
  EXPECT_EQ(loaded.building.Get(), house);
  EXPECT_EQ((MapCoord{loaded.destination[0], loaded.destination[1]}), (MapCoord{30, 41}));
  EXPECT_EQ((MapCoord{loaded.rallyPoint[0], loaded.rallyPoint[1]}), (MapCoord{31, 40}));
  EXPECT_FALSE(loaded.target.IsValid());
  EXPECT_EQ(loaded.group.Get(), static_cast<cRefCounted*>(second.Get()));
  EXPECT_EQ(loaded.town, town);
  EXPECT_EQ(loaded.personType, kWalker);
  EXPECT_EQ(loaded.scriptCallback, "s:f:2");

  NHV larger;
  larger.building = house;
  larger.rallyPoint[0] = 5, larger.rallyPoint[1] = 6;
  larger.playerId = 1;
  larger.town = town;
  larger.personType = kGiant;
  // A group outside the list travels as none.
  larger.group = AdoptRef(new cTacticalGroup).Get();
  const std::string largerBytes =
      Bytes({1}) + handle + U32(5) + U32(6) + U32(1) + U32(0) + U32(townPlace) + U32(kGiant) + Str("");
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { larger.Serialize(a); }), largerBytes);

  // Places the tables do not hold load as none; another version is refused.
  const std::string far =
      Bytes({1}) + handle + U32(5) + U32(6) + U32(1) + U32(3) + U32(99) + U32(kGiant) + Str("");
  NHV loadedLarger;
  loadedLarger.town = town;
  ASSERT_EQ(runner.Load(far, {}, [&](SerialArchive& a) { loadedLarger.Serialize(a); }), 1);
  EXPECT_EQ(loadedLarger.group.Get(), nullptr);
  EXPECT_EQ(loadedLarger.town, nullptr);
  EXPECT_EQ(loadedLarger.personType, kGiant);
  // The compact form: the script callback and the player only.
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { walk.NetSerialize(a); }), Str("s:f:2") + U32(1));
  NHV compact;
  ASSERT_EQ(runner.Load(Str("s:f:2") + U32(1), {}, [&](SerialArchive& a) { compact.NetSerialize(a); }), 1);
  EXPECT_EQ(compact.scriptCallback, "s:f:2");
  EXPECT_EQ(compact.playerId, 1);
  std::string wrong = largerBytes;
  wrong[0] = 2;
  EXPECT_EQ(runner.Load(wrong, {}, [&](SerialArchive& a) { loadedLarger.Serialize(a); }), -10);
  gGame.TacticalGroups.clear();
}

TEST_F(ProductionTest, ALargerPersonTakesAFreeCellNearTheBuilding) {
  CreatePerson(*house, kGiant);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto* soldier = dynamic_cast<const NSld*>(gPendingNetCreations.front()->creator.Get());
  const auto* record = dynamic_cast<const NHV*>(gPendingNetCreations.front()->callback.Get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->personType, kGiant);
  MapCoord expected;
  ASSERT_TRUE(FindFreeCellNear(20, 20, 3, kGiant, expected));
  EXPECT_EQ((MapCoord{soldier->x, soldier->y}), expected);
  // No owner: nothing is asked for.
  gPendingNetCreations.clear();
  building->info[0].town = nullptr;
  CreatePerson(*house, kWalker);
  EXPECT_TRUE(gPendingNetCreations.empty());
}

// Every computer of a network game runs the production timers. Each computer's requests are
// executed on every computer, so only the computer that simulates the building may ask.
TEST_F(ProductionTest, OneProductionMakesOnePersonWhenTwoComputersRunIt) {
  house->netWord = (house->netWord & 0x0FFFFFFFu) | (1u << 28); // simulated by computer 1
  owner->ComputerId = 1;
  for (uint32_t computer : {0u, 1u}) {
    gLocalComputerId = computer;
    CreatePerson(*house, kWalker);
    WriteNetCreationRequests(computer);
  }
  EXPECT_TRUE(gNetCreationsByComputer[0].empty());
  EXPECT_EQ(gNetCreationsByComputer[1].size(), 1u);
  // The list is what every computer executes: run here, it makes one person.
  int32_t made = 0;
  gLocalComputerId = 1;
  ExecutePendingNetObjectCreations();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    ++made;
  EXPECT_EQ(made, 1);
}

} // namespace

}  // namespace production_tests
