#include "SGO/mapthings.h"
#include "SGO/netobjectcreation.h"
#include "SGO/personrecords.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/reflector.h"
#include "ai/tacticalgroup.h"
#include "fixtures/fogreference.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// Tall enough for a building site between the map's top and bottom margins.
struct UnitSlotsTest : testing::Test {
  TestMap map{24, 40, OnWorldMap{}};
  void Take(int32_t slot) { map.Slot(slot).flags = kUnitAlive; }
};

TEST_F(UnitSlotsTest, SlotsAreHandedOutRoundRobin) {
  EXPECT_EQ(FindFreeUnitSlot(), 1);
  EXPECT_EQ(FindFreeUnitSlot(), 2); // nothing took slot 1, yet the search goes on after it
  gWorld.freeSlotCursor = 4;
  Take(5);
  Take(6);
  map.Slot(7).inUse = 1; // freed but not yet given back after its step
  EXPECT_EQ(FindFreeUnitSlot(), 8);
  gWorld.freeSlotCursor = 997;
  EXPECT_EQ(FindFreeUnitSlot(), 998);
  EXPECT_EQ(FindFreeUnitSlot(), 999);
  EXPECT_EQ(FindFreeUnitSlot(), 1); // 1000 and 1001 belong to the path search
  gWorld.freeSlotCursor = 999;
  EXPECT_EQ(FindFreeUnitSlot(), 1);
}

TEST_F(UnitSlotsTest, WithEverySlotTakenNothingIsCreated) {
  for (int32_t slot = 1; slot < 1000; ++slot)
    Take(slot);
  map.AddPlayer(1);
  map.DefineBuildingType(1, &map.Define(906, 2, false, 1, 1));
  map.AddTown(1, 1);
  EXPECT_EQ(FindFreeUnitSlot(), 0);
  EXPECT_EQ(gWorld.objekty.CreateUnit(5, 10, 1, 1, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(gWorld.objekty.CreateBuilding(5, 10, 1, 1, 0, 0), 0);
  map.Slot(500).flags = 0;
  EXPECT_EQ(gWorld.objekty.CreateBuilding(5, 10, 1, 1, 0, 0), 500);
}

TEST_F(UnitSlotsTest, ResetAndRemovalEmptyTheSlots) {
  Take(3);
  map.Slot(3).inUse = 1;
  map.Slot(3).SetRefCount(5);
  cUnit& soldier = map.PlaceUnit(998, 4, 4, nullptr, TestMap::Part::Soldier);
  soldier.slotIndex = 998;
  gWorld.objekty.unitIds = {3, 9};
  gWorld.objekty.RemoveAllUnits();
  for (int32_t slot : {3, 998}) {
    EXPECT_EQ(map.Slot(slot).flags, 0u) << slot;
    EXPECT_EQ(map.Slot(slot).inUse, 0) << slot;
  }
  EXPECT_EQ(soldier.soldier, nullptr) << "released";
  EXPECT_EQ(gWorld.mapa.bulkRemoval, 0);
  EXPECT_TRUE(gWorld.objekty.unitIds.empty());
  gWorld.objekty.unitIds = {3};
  gWorld.objekty.ResetSlots();
  EXPECT_EQ(map.Slot(3).flags, 0u);
  EXPECT_EQ(map.Slot(3).RefCount(), 1u);
  EXPECT_TRUE(gWorld.objekty.unitIds.empty());
}

// A light source that counts its starts.
struct CountingReflector : cReflector {
  int starts = 0;
  bool Start() override {
    ++starts;
    return true;
  }
  void Stop() override {}
  bool Update() override { return false; }
};

TEST(UseCountedObjects, TheFirstUserStartsTheObject) {
  CountingReflector object;
  EXPECT_TRUE(UpdateIfStarted(object)); // not started: nothing to update
  EXPECT_EQ(AddRefAndStart(object), 1); // Start's result
  EXPECT_EQ(AddRefAndStart(object), 2); // the new count
  EXPECT_EQ(object.starts, 1);
  EXPECT_EQ(object.users, 2);
  EXPECT_FALSE(UpdateIfStarted(object));
}

struct ReflectorTest : testing::Test {
  struct Circle {
    int32_t x, y, r;
  };
  TestMap map{48, 48, OnWorldMap{}};
  cRefPtr<cStaticParametrSource> position = AdoptRef(new cStaticParametrSource);
  cRefPtr<cTwoFrameParametrSource> radius = AdoptRef(new cTwoFrameParametrSource);
  cRefPtr<cCircularReflector> light = AdoptRef(new cCircularReflector);
  void SetUp() override {
    gGame.Timers.MsClock = 1000;
    position->count = 2;
    position->values[0] = 10.7f;
    position->values[1] = 20.2f;
    radius->count = 1;
    radius->startValues[0] = 6.0f;
    radius->endValues[0] = 0.0f;
    radius->startTime = 2000;
    radius->endTime = 3000;
    light->sources[0] = position.Get();
    light->sources[1] = radius.Get();
  }
  void TearDown() override { gMapServices = MapServices(); }

  // The fog holds exactly these lights: sight r, explore r + 2, no sense radius.
  void ExpectFogOf(std::vector<Circle> circles) {
    fixtures::ReferenceFog expected(*map);
    for (const Circle& c : circles)
      expected.Add(c.x, c.y, c.r, c.r + 2, 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        const int i = cMapa::GridIndex(x, y);
        wrong += map->SightGrid[i] != expected.sight[i] || map->SenseGrid[i] != expected.sense[i];
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(ReflectorTest, TheLightMovesWithItsSourcesAndGoesOutAtRadiusZero) {
  AddRefAndStart(*light);
  ExpectFogOf({{10, 20, 6}});
  // Toward NE a step is half a cell: 13 steps lie beyond the light and within its explore
  // radius 8, 17 steps beyond both.
  EXPECT_TRUE(map.Cell(16, 7).explored);
  EXPECT_FALSE(map.Cell(18, 3).explored);
  EXPECT_TRUE(light->Update()); // unchanged: the fog is left alone
  ExpectFogOf({{10, 20, 6}});
  gGame.Timers.MsClock = 2500; // halfway: radius 3
  EXPECT_TRUE(UpdateIfStarted(*light));
  ExpectFogOf({{10, 20, 3}});
  gGame.Timers.MsClock = 2990; // 0.06: counts as 0 but still burns
  EXPECT_TRUE(light->Update());
  ExpectFogOf({});
  gGame.Timers.MsClock = 3000;
  EXPECT_FALSE(light->Update()); // exactly 0: out, the circle stays as it was
  EXPECT_EQ(light->r, 0);
  EXPECT_EQ(light->x, 10);
  light->Stop();
  ExpectFogOf({});

  position->values[0] = 30.0f; // lit again elsewhere, with a steady radius
  cRefPtr<cTwoFrameParametrSource> steady = AdoptRef(new cTwoFrameParametrSource);
  steady->count = 1;
  steady->startValues[0] = steady->endValues[0] = 4.0f;
  light->sources[1] = steady.Get();
  light->Start();
  ExpectFogOf({{30, 20, 4}});
  light->Stop();
  ExpectFogOf({});
}

struct CreationQueueTest : UnitSlotsTest {
  void SetUp() override {
    map.DefinePersonType(17);
    map.DefinePersonType(18);
    map.AddPlayer(1);
    map.AddPlayer(2);
    map.AddTown(3, 6);
  }
  // A soldier the requests created: cell, slot, person type, owner, facing and frame.
  static std::vector<int32_t> Soldier(int32_t slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (!unit.IsAlive() || unit.soldier == nullptr)
      return {};
    return {unit.cellX, unit.cellY, slot, unit.soldier->PersonRow->Id, unit.soldier->OwnerPlayer->ID,
            unit.direction, unit.frame};
  }
  void TearDown() override {
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    // A computer player's tagged soldier starts a group that holds it; the group goes first.
    gGame.TacticalGroups.clear();
    for (int32_t slot = 1; slot <= 4; ++slot)
      map.Slot(slot); // given back with their network words
  }
};

// A script person's record that notes each completion instead of finishing the soldier.
struct RecordingCallback : NHV {
  void OnCreated(bool isLocal, cUnit* unit) override {
    calls.push_back({isLocal ? 1 : 0, unit != nullptr ? static_cast<int32_t>(unit->slotIndex) : 0});
  }
  std::vector<std::vector<int32_t>> calls;
};

TEST_F(CreationQueueTest, RequestsWaitInTheQueueWithTheirFields) {
  gWorld.gameStep = 41;
  cRefPtr<cRefCounted> object = AdoptRef(new cRefCounted);
  cRefPtr<RecordingCallback> done = AdoptRef(new RecordingCallback);
  NetRequestCreateBuilding(8, 14, 40, 3, 1, 2, nullptr);
  NetRequestNewSoldier(9, 15, 17, 2, 4, 5, 6, object.Get(), 77, done.Get(), true, "mise:Hotovo:3");
  gWorld.gameStep = 0;
  EXPECT_EQ(gWorld.objekty.units[1].flags, 0u) << "nothing is created before the step runs";
  ASSERT_EQ(gPendingNetCreations.size(), 2u);
  const NOC& first = *gPendingNetCreations.front();
  EXPECT_EQ(first.tick, 41u);
  EXPECT_EQ(first.computerId, 0u);
  EXPECT_EQ(first.callback.Get(), nullptr);
  const auto* building = dynamic_cast<const NCH*>(first.creator.Get());
  ASSERT_NE(building, nullptr);
  EXPECT_EQ(building->x, 8);
  EXPECT_EQ(building->buildingType, 40);
  EXPECT_EQ(building->town, 3);
  EXPECT_EQ(building->b, 2);
  EXPECT_EQ(building->owner, 6); // the town's owner
  const NOC& second = *gPendingNetCreations.back();
  const auto* soldier = dynamic_cast<const NSld*>(second.creator.Get());
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(soldier->personType, 17);
  EXPECT_EQ(soldier->owner, 2);
  EXPECT_EQ(soldier->facing, 4);
  EXPECT_EQ(soldier->scriptObject.Get(), object.Get());
  EXPECT_EQ(soldier->word, 77u);
  EXPECT_EQ(soldier->force, 1);
  EXPECT_EQ(soldier->name, "mise:Hotovo:3");
  EXPECT_EQ(second.callback.Get(), done.Get());
  EXPECT_EQ(done->scriptCallback, "mise:Hotovo:3");
  EXPECT_EQ(object->RefCount(), 2u); // the request holds its own reference
}

TEST_F(CreationQueueTest, ALocalStepRunsTheRequestsInQueueOrder) {
  map.DefineBuildingType(40, &map.Define(906, 2, false, 1, 1)).Doba = 10;
  cRefPtr<RecordingCallback> done = AdoptRef(new RecordingCallback);
  NetRequestNewSoldier(9, 15, 17, 2, 4, 5, 6, nullptr, 77, done.Get(), true, "");
  NetRequestCreateBuilding(8, 14, 40, 3, 1, 2, nullptr);
  NetRequestCreateBuilding(0, 0, 40, 3, 1, 2, nullptr); // no site outside the inner area
  fixtures::SyncCapture capture;
  RunLocalNetObjectCreations();
  EXPECT_EQ(Soldier(1), (std::vector<int32_t>{9, 15, 1, 17, 2, 4, 5}));
  // The building of the town, as a site; the request outside the inner area made none.
  const cUnit& building = gWorld.objekty.units[2];
  ASSERT_NE(building.building, nullptr);
  EXPECT_EQ(building.cellX, 8);
  EXPECT_EQ(building.cellY, 14);
  EXPECT_EQ(building.building->buildingType->Id, 40);
  EXPECT_EQ(building.building->info[0].town, gGame.Towns[3].Get());
  EXPECT_EQ(building.building->info[0].buildCounter, 1);
  EXPECT_EQ(gWorld.objekty.units[3].flags, 0u);
  EXPECT_EQ(done->calls, (std::vector<std::vector<int32_t>>{{1, 1}}));
  EXPECT_TRUE(gPendingNetCreations.empty());
  EXPECT_TRUE(gNetCreationsByComputer.empty());
  EXPECT_EQ(gWorld.objekty.units[1].netWord >> 28, 0u);
  EXPECT_FALSE(fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())).empty());
}

TEST_F(CreationQueueTest, RequestsOfLowerComputersRunFirstAndStampTheirComputer) {
  cRefPtr<RecordingCallback> done = AdoptRef(new RecordingCallback);
  gLocalComputerId = 2;
  NetRequestNewSoldier(9, 15, 17, 2, 4, 0, 0, nullptr, 0, done.Get(), true, "");
  WriteNetCreationRequests(2);
  gLocalComputerId = 1; // a request another computer made for the same step
  NetRequestNewSoldier(10, 15, 18, 1, 4, 0, 0, nullptr, 0, done.Get(), true, "");
  WriteNetCreationRequests(1);
  gLocalComputerId = 2;
  ExecutePendingNetObjectCreations();
  gLocalComputerId = 0;
  ASSERT_EQ(Soldier(1).size(), 7u);
  EXPECT_EQ(Soldier(1)[3], 18);
  EXPECT_EQ(Soldier(2)[3], 17);
  EXPECT_EQ(gWorld.objekty.units[1].netWord >> 28, 1u);
  EXPECT_EQ(gWorld.objekty.units[2].netWord >> 28, 2u);
  EXPECT_EQ(done->calls, (std::vector<std::vector<int32_t>>{{0, 1}, {1, 2}}));
}

TEST_F(CreationQueueTest, ASoldierThatFindsNoPlaceIsSearchedForAroundItsCell) {
  map.DefinePersonType(17);
  map.Define(901, 0, false);
  for (int32_t x = 0; x < map->W; ++x)
    for (int32_t y = 0; y < map->H; ++y)
      map.Cell(x, y).contents.thing = 901;
  cRefPtr<RecordingCallback> done = AdoptRef(new RecordingCallback);
  NetRequestNewSoldier(9, 15, 17, 2, 4, 0, 0, nullptr, 0, done.Get(), false, "");
  RunLocalNetObjectCreations();
  EXPECT_TRUE(Soldier(1).empty()); // 40 tries and no free cell
  EXPECT_EQ(done->calls, (std::vector<std::vector<int32_t>>{{1, 0}}));

  // One free cell that the fixed search reaches: the search is the same on every computer.
  uint32_t seed = 0x3FFF;
  auto draw = [&seed] {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7FFF);
  };
  int32_t dx = 0, dy = 0;
  for (int r = 1; r <= 5; ++r) {
    dx = draw() % r - r / 2;
    dy = draw() % r - r / 2;
  }
  map.Cell(9 + dx, 15 + dy).contents.thing = 0;
  NetRequestNewSoldier(9, 15, 17, 2, 4, 0, 0, nullptr, 0, nullptr, false, "");
  RunLocalNetObjectCreations();
  ASSERT_EQ(Soldier(1).size(), 7u);
  EXPECT_EQ(Soldier(1)[0], 9 + dx);
  EXPECT_EQ(Soldier(1)[1], 15 + dy);
}

} // namespace

namespace {

TEST_F(CreationQueueTest, ASoldierWithNowhereToStandCallsItsScriptCallback) {
  fixtures::TempDirectory dir;
  static int saves;
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  dir.WriteFile("mise.scr",
                "function Hotovo(unit, parameter, flag) {\n  return unit + parameter + flag;\n}\n");
  map.DefinePersonType(17);
  map.Define(901, 0, false);
  for (int32_t x = 0; x < map->W; ++x)
    for (int32_t y = 0; y < map->H; ++y)
      map.Cell(x, y).contents.thing = 901;
  struct Case {
    const char* callback;
    int saves;
  } cases[] = {{"mise.scr:Hotovo:3", 0}, {"chybi.scr:Hotovo:3", 1}, {"mise.scr:Chybi:3", 1}, {"", 0},
               // A peer's callback outside the script folder or without a function name calls
               // nothing, and so saves nothing either.
               {"../chybi.scr:Hotovo:3", 0}, {"chybi.scr:a b:3", 0}, {"/tmp/chybi.scr:Hotovo:3", 0}};
  for (const Case& c : cases) {
    saves = 0;
    NetRequestNewSoldier(9, 15, 17, 2, 4, 0, 0, nullptr, 0, nullptr, false, c.callback);
    RunLocalNetObjectCreations();
    EXPECT_EQ(saves, c.saves) << c.callback;
  }
  EXPECT_TRUE(Soldier(1).empty());
  SetEmergencySaver({});
}

} // namespace
