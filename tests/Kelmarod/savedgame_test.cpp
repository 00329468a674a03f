// Saved games: the file framing, a save read back and written again giving the same bytes, and
// what a refused, missing, damaged or unwritable file leaves.
#include "Kelmarod/savedgame.h"

#include "Kelmarod/game.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/visualcontroler.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/userprofile.h"
#include "Kelmarod/notes.h"
#include "SGO/drawlist.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "ai/taccmd.h"
#include "ai/taccmdform.h"
#include "ai/tacinfo.h"
#include "ai/joincontrol.h"
#include "ai/tacticalgroup.h"
#include "utils/timer.h"
#include "utils/serialarchive.h"
#include "ai/aistate.h"
#include "ai/navupkeep.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tempdir.h"
#include "fixtures/keptgamestate.h"
#include "fixtures/testmap.h"
#include "platform/debugoutput.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"
#include "scripting/scriptscope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace savedgame_tests {

namespace {

using fixtures::KeptGameState;
using fixtures::Str;
using fixtures::U32;

std::string gDebugText;
void CaptureDebug(const char* text) { gDebugText += text; }

// The names of the files in a folder, sorted.
std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Where two files first differ; npos when they are the same.
size_t FirstDifference(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return i;
  return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

class SavedGameTest : public ::testing::Test {
protected:
  // The player and town tables of a running game: every player slot filled, two towns, the
  // console player, the map's navigation data with its two path probes in the reserved unit
  // slots and the building-area grid, as a map start leaves them.
  void MakeTables() {
    gGame.PlayerCount = cGame::kPlayerSlots;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
    for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
      map.AddPlayer(slot);
    gGame.TownCount = 16;
    gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(16);
    for (auto [id, owner, name] : {std::tuple{1, 1, "Alpha"}, std::tuple{3, 2, "Gamma"}}) {
      cTown& town = map.AddTown(id, owner);
      town.Name = name;
      town.Present = 1;
    }
    gGame.ConsolePlayer = gGame.Players[1].Get();
    gWorld.mapa.regionData.Allocate();
    gWorld.mapa.RebuildBuildingAreaGrid();
  }

  void SetUp() override {
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink(&CaptureDebug);
    MakeTables();
    // A load drops the selection, so the game saved first holds none; the timers of earlier
    // tests leave the list.
    gGame.Overlay.Clear();
    RegisterGameTimerCallbacks(gGame.Timers);
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactive();
    ASSERT_NE(gWorld.objekty.units[1000].flags, 0u);
    gGame.Relations[1][2] = kRelationAllied;
    gGame.SharedVision[2][3] = true;
    gGame.DayCounter = 12;
    gGame.ProductionCountdown = 7;
    gGame.MusicPlaylist = {"one.ogg", "two.ogg"};
    gScreenNotice = "report";
    gGame.PauseFlag = false;
    map.DefineSpell(5, 5);
    gGame.SpellTypes[5]->TAG = 17;
    gGame.SpellTypes[5]->Cena = 120;
    gGame.SpellTypes[5]->IkonFile = "icon.dds";
    global = AdoptRef(new ScriptScriptVariable(1, "kept", nullptr));
    gScriptGlobals.AddName("kept", cRefPtr<ScriptObject>(global.Get()));
  }
  void TearDown() override {
    gGame.AffectorTimer = nullptr;
    gScriptGlobals.RemoveName("kept");
    gGame.MusicPlaylist.clear();
    platform::SetDebugOutputSink(previousSink);
  }

  // Made before the map, so that it gives the state back after the map has given back its tables.
  KeptGameState kept;
  fixtures::TempDirectory dir;
  fixtures::TestMap map{24, 24, fixtures::OnWorldMap{}};
  cRefPtr<ScriptScriptVariable> global;
  platform::DebugOutputSink previousSink = nullptr;
};

TEST_F(SavedGameTest, SaveLoadSaveGivesTheSameBytes) {
  // Beside the fixture's players, towns, relations, spell choice, playlist and global: map
  // cells, timers (the second one held by nothing but the list), a tactical group with two
  // commands, a note and a qualified global.
  map.SetTerrain({"01234567", "89abcdef"});
  map.SetHeights({"00112233", "44556677"});
  gGame.AffectorTimer = gGame.Timers.CreateTimer(30, &AffectorsPass, 0);
  cGameTimer* script = gGame.Timers.CreateScriptTimer(16, "maps/m.scr", "Tick", 3);
  script->tag = 9;
  script->Text = "bridge";
  gGame.Timers.AdvanceGameTime(0, 8);
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  group->player = gGame.Players[2].Get();
  group->homeTown = gGame.Towns[3].Get();
  group->objective = {5, 6};
  for (cTacCmd* command : {static_cast<cTacCmd*>(new cTacCmdNop), static_cast<cTacCmd*>(new cTacCmdForm)}) {
    command->SetGroup(group.Get());
    group->commands.push_back(AdoptRef(command));
  }
  gGame.TacticalGroups.push_back(group);
  Objectives::AddMain("Hold the bridge", nullptr);
  cRefPtr<ScriptScriptVariable> qualified = AdoptRef(new ScriptScriptVariable(0, "gold", nullptr));
  qualified->value.AssignInt(250);
  gScriptGlobals.AddQualifiedName("Hero", "gold", cRefPtr<ScriptObject>(qualified.Get()));

  ASSERT_TRUE(WriteSavedGame("first.sav")) << gDebugText;
  const std::string first = dir.ReadFile("first.sav");
  ASSERT_GT(first.size(), 10u + 1u + 3072u);
  EXPECT_EQ(first.substr(0, 11), std::string("\x05\0\0\0cGame\0\x06", 11));

  // The live game moves on; the load brings back what was saved.
  gGame.Relations[1][2] = kRelationHostile;
  gGame.DayCounter = 99;
  gGame.MusicPlaylist.clear();
  gGame.SpellTypes[5]->TAG = 0;
  gGame.SpellTypes[6]->TAG = 3;
  gGame.Towns[3]->Name = "changed";
  gWorld.cachedViewPosition[0] = 100;
  ASSERT_TRUE(ReadSavedGame("first.sav")) << gDebugText;
  EXPECT_EQ(gGame.Relations[1][2], kRelationAllied);
  EXPECT_TRUE(gGame.SharedVision[2][3]);
  EXPECT_EQ(gGame.DayCounter, 12);
  EXPECT_EQ(gGame.ProductionCountdown, 7);
  EXPECT_EQ(gGame.MusicPlaylist, (std::list<std::string>{"one.ogg", "two.ogg"}));
  EXPECT_EQ(gGame.SpellTypes[5]->TAG, 17u);
  EXPECT_EQ(gGame.SpellTypes[5]->Cena, 120);
  EXPECT_EQ(gGame.SpellTypes[5]->IkonFile, "icon.dds");
  EXPECT_EQ(gGame.SpellTypes[6]->TAG, 0u) << "a spell without a saved choice reads 0";
  ASSERT_EQ(gGame.PlayerCount, cGame::kPlayerSlots);
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(gGame.Towns[3]->Name, "Gamma");
  EXPECT_FALSE(gGame.Towns[2]->Present) << "a town that did not exist stays the default";
  EXPECT_TRUE(gGame.GameRunning);
  EXPECT_TRUE(gGame.MapReady);
  EXPECT_FALSE(gGame.ClockPaused);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999 - 9999) << "the unloaded view, marked changed";
  cRefPtr<ScriptObject> kept;
  gScriptGlobals.FindName(kept, "kept");
  EXPECT_EQ(kept.Get(), global.Get()) << "an existing global is read in place";
  EXPECT_EQ(gWorld.mapa.Cell(3, 1).terrainType, 0xb);
  EXPECT_EQ(gGame.Timers.TimerCount(), 2);
  ASSERT_EQ(gGame.TacticalGroups.size(), 1u);
  EXPECT_EQ(gGame.TacticalGroups.front()->commands.size(), 2u);
  EXPECT_EQ(cNotes::Count(gNotes.mainList.get()), 1);

  ASSERT_TRUE(WriteSavedGame("second.sav")) << gDebugText;
  const std::string second = dir.ReadFile("second.sav");
  EXPECT_EQ(FirstDifference(second, first), std::string::npos) << "sizes " << second.size() << ", " << first.size();
  EXPECT_EQ(gDebugText, "");
  gScriptGlobals.qualifiedNames.erase("Hero");
  gNotes.Reset();
}

TEST_F(SavedGameTest, TheFirstFrameAfterALoadBuildsTheDrawListAgain) {
  // A tree stands in the saved game; the running game has none by the time the load comes, and
  // its draw list, kept while the view stays, has no entry.
  const sObjectDefinition& tree = map.Define(907, 1, false);
  map.Cell(3, 4).contents.thing = 907;
  ASSERT_TRUE(WriteSavedGame("drawn.sav")) << gDebugText;
  map.Cell(3, 4).contents.thing = 0;

  int32_t clip[4];
  std::copy(std::begin(gVisibleCellRect), std::end(gVisibleCellRect), clip);
  const int32_t mode = gDisplay.WorldRenderLevel;
  const int32_t all[4] = {0, 0, 7, 7};
  std::copy(std::begin(all), std::end(all), gVisibleCellRect);
  gDisplay.WorldRenderLevel = 10;
  cDrawList list;
  // One frame as the world pass runs it: the view's cells only when the list is not valid.
  auto frame = [&] {
    list.Reset();
    if (!cDrawList::Valid()) {
      uint32_t counter = 0;
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
          list.CollectVisibleObjects(x, y, false, counter);
    }
    list.Sort();
    list.Finish();
  };
  frame();
  frame();
  EXPECT_TRUE(cDrawList::Valid()) << "an unchanged view reuses the list";
  EXPECT_EQ(list.count, 0);

  ASSERT_TRUE(ReadSavedGame("drawn.sav")) << gDebugText;
  frame();
  ASSERT_EQ(list.count, 1) << "the loaded map's cells are collected";
  EXPECT_EQ(list.entries[0].definition, &tree);

  std::copy(std::begin(clip), std::end(clip), gVisibleCellRect);
  gDisplay.WorldRenderLevel = mode;
  ViewUnchangedFlag = 0;
}

TEST_F(SavedGameTest, SoldiersLoadBackIntoTheirSlotsAndSaveAsTheyWere) {
  map.DefinePersonType(3);
  for (auto [slot, x, owner] : {std::tuple{4, 2, 1}, std::tuple{9, 5, 2}}) {
    cUnit& unit = map.PlaceUnit(slot, x, 3, nullptr, fixtures::TestMap::Part::Soldier, 3);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.soldier->UnitPtr = &unit;
    map.JoinWorldList(unit);
  }
  // The last unit made had slot 12 and has gone: the next search starts after it.
  gWorld.freeSlotCursor = 12;
  ASSERT_TRUE(WriteSavedGame("units.sav")) << gDebugText;
  const std::string first = dir.ReadFile("units.sav");
  // Where the file holds the search position: the one difference from a file saved with another.
  gWorld.freeSlotCursor = 0x0d;
  ASSERT_TRUE(WriteSavedGame("probe.sav"));
  const size_t at = FirstDifference(dir.ReadFile("probe.sav"), first);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(first.substr(at, 4), U32(12)) << "the search position's bytes";
  gWorld.freeSlotCursor = 0;
  ASSERT_TRUE(ReadSavedGame("units.sav")) << gDebugText;
  for (auto [slot, x, owner] : {std::tuple{4, 2, 1}, std::tuple{9, 5, 2}}) {
    const cUnit& unit = gWorld.objekty.units[slot];
    ASSERT_NE(unit.soldier, nullptr) << slot;
    EXPECT_EQ(unit.cellX, x);
    EXPECT_EQ(unit.soldier->OwnerPlayer, gGame.Players[owner].Get()) << slot;
  }
  EXPECT_EQ(gWorld.freeSlotCursor, 12) << "where the search stood at the save";
  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(FirstDifference(dir.ReadFile("again.sav"), first), std::string::npos);
  EXPECT_EQ(FindFreeUnitSlot(), 13) << "the slot the game that was never saved hands out next";

  // A file without the continuation (written before it existed): the search stands at the
  // highest slot in use. A search position outside the slots is damage.
  const size_t name = first.rfind(std::string("\x0c\0\0\0continuation", 16));
  ASSERT_NE(name, std::string::npos);
  dir.WriteFile("old.sav", first.substr(0, name));
  ASSERT_TRUE(ReadSavedGame("old.sav")) << gDebugText;
  EXPECT_EQ(gWorld.freeSlotCursor, 9) << "the highest slot in use";
  std::string damaged = first;
  damaged.replace(at, 4, U32(0x7fffffff));
  dir.WriteFile("damaged.sav", damaged);
  EXPECT_FALSE(ReadSavedGame("damaged.sav"));
}

// The time of each soldier's next hit-point change, which the soldier's own saved form leaves
// out, comes back with the load from the soldiers' block after the continuation: a soldier whose
// period counts (a hero's, or under an aura) changes its hit points when the saved game would. A
// file that ends before the block (written before it existed) still loads.
TEST_F(SavedGameTest, TheSoldiersNextHitPointTimesComeBackFromTheirBlock) {
  map.DefinePersonType(3);
  for (auto [slot, x, next] : {std::tuple{4, 2, 7200}, std::tuple{9, 5, 0}, std::tuple{11, 7, 305}}) {
    cUnit& unit = map.PlaceUnit(slot, x, 3, nullptr, fixtures::TestMap::Part::Soldier, 3);
    unit.soldier->OwnerPlayer = gGame.Players[1].Get();
    unit.soldier->UnitPtr = &unit;
    unit.soldier->NextLifeTime = next;
    map.JoinWorldList(unit);
  }
  ASSERT_TRUE(WriteSavedGame("units.sav")) << gDebugText;
  const std::string bytes = dir.ReadFile("units.sav");
  for (int32_t slot : {4, 9, 11})
    gWorld.objekty.units[slot].soldier->NextLifeTime = 99;
  ASSERT_TRUE(ReadSavedGame("units.sav")) << gDebugText;
  for (auto [slot, next] : {std::pair{4, 7200}, std::pair{9, 0}, std::pair{11, 305}}) {
    ASSERT_NE(gWorld.objekty.units[slot].soldier, nullptr) << slot;
    EXPECT_EQ(gWorld.objekty.units[slot].soldier->NextLifeTime, next) << slot;
  }
  const size_t block = bytes.rfind(std::string("\x08\0\0\0soldiers", 12));
  ASSERT_NE(block, std::string::npos);
  dir.WriteFile("old.sav", bytes.substr(0, block));
  ASSERT_TRUE(ReadSavedGame("old.sav")) << gDebugText;
  EXPECT_EQ(gWorld.objekty.units[4].soldier->NextLifeTime, 0) << "a file without the block";
  // A block of another name is damage.
  std::string renamed = bytes;
  renamed.replace(block + 4, 8, "soldierZ");
  dir.WriteFile("renamed.sav", renamed);
  EXPECT_FALSE(ReadSavedGame("renamed.sav"));
}

TEST_F(SavedGameTest, TheSelectionAndTheGroupsLoadWithoutIdsOutsideTheUnitSlots) {
  map.DefinePersonType(3);
  for (int32_t slot : {4, 9}) {
    cUnit& unit = map.PlaceUnit(slot, slot, 3, nullptr, fixtures::TestMap::Part::Soldier, 3);
    unit.soldier->OwnerPlayer = gGame.Players[1].Get();
    unit.soldier->UnitPtr = &unit;
    map.JoinWorldList(unit);
  }
  gGame.Overlay.Selection = {4, 0, 1000, 8191, 9};
  gGame.Overlay.HoveredUnit = 8191;
  gGame.Overlay.SpellCaster = 1000;
  gGame.Groups[2].Defined = true;
  gGame.Groups[2].Ovl.Selection = {9, 8191};
  gWorld.objekty.units[9].flags10[2] = 1;
  gGame.Groups[5].Defined = true; // emptied, still defined
  gGame.LastRecalledGroup = 2;
  ASSERT_TRUE(WriteSavedGame("groups.sav")) << gDebugText;
  EXPECT_NE(dir.ReadFile("groups.sav").find(U32(5) + U32(4) + U32(0) + U32(1000) + U32(8191) + U32(9)),
            std::string::npos)
      << "saved as they were";
  gGame.Overlay.Selection.clear();
  for (int32_t group : {2, 5}) {
    gGame.Groups[group].Defined = false;
    gGame.Groups[group].Ovl.Selection.clear();
  }
  gGame.LastRecalledGroup = -1;
  ASSERT_TRUE(ReadSavedGame("groups.sav")) << gDebugText;
  EXPECT_TRUE(gGame.Overlay.Selection.empty()) << "a loaded game starts without a selection";
  EXPECT_EQ(gGame.Overlay.HoveredUnit, 0);
  EXPECT_EQ(gGame.Overlay.SpellCaster, 0);
  EXPECT_TRUE(gGame.Groups[2].Defined);
  EXPECT_EQ(gGame.Groups[2].Ovl.Selection, (std::vector<int32_t>{9}));
  EXPECT_EQ(gWorld.objekty.units[9].flags10[2], 1);
  EXPECT_TRUE(gGame.Groups[5].Defined);
  EXPECT_TRUE(gGame.Groups[5].Ovl.Selection.empty());
  EXPECT_FALSE(gGame.Groups[3].Defined);
  EXPECT_EQ(gGame.LastRecalledGroup, 2);
  gGame.Overlay.Selection.clear();
  for (Skupina& group : gGame.Groups) {
    group.Defined = false;
    group.Ovl.Selection.clear();
  }
  gGame.LastRecalledGroup = -1;
}

// The game's restore table replaced by one of the test's rows, given back at the end.
struct KeptRestoreTable {
  KeptRestoreTable() : rows(std::move(gGame.RestoreTypes)), count(gGame.RestoreTypeCount) {
    gGame.RestoreTypeCount = 6;
    gGame.RestoreTypes = std::make_unique<cRefPtr<cRestoreType>[]>(7);
    for (int32_t i = 0; i <= 6; ++i) {
      gGame.RestoreTypes[i] = AdoptRef(new cRestoreType);
      gGame.RestoreTypes[i]->Id = i;
    }
  }
  ~KeptRestoreTable() {
    gPendingNetCreations.clear();
    for (int32_t slot = 0; slot < kUnitTableSlots; ++slot)
      gWorld.objekty.units[slot].ClearRestores();
    gGame.RestoreTypes = std::move(rows);
    gGame.RestoreTypeCount = count;
  }
  std::unique_ptr<cRefPtr<cRestoreType>[]> rows;
  int32_t count;
};

TEST_F(SavedGameTest, UnitsKeepTheirRestoresWithTheirStateAndTimer) {
  KeptRestoreTable table;
  cRestoreType& producer = *gGame.RestoreTypes[2]; // a building's own periodic person
  producer.Doba = 2;
  producer.Auto_Run = 1;
  producer.Id_Person = 3;
  cRestoreType& spell = *gGame.RestoreTypes[4]; // a soldier's spell, ready at once
  spell.Id_spell = 5;
  cRestoreType& gift = *gGame.RestoreTypes[5];
  gift.Get_Penize = 1;

  sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
  for (sObjectDefinition*& def : map.DefinePersonType(3).AnimGroups[kAnimStand].defs)
    def = &standing;
  cBuildingType& type = map.DefineBuildingType(6, &standing);
  type.DoorRT = 2;
  cUnit& building = map.PlaceUnit(20, 8, 12, &standing, fixtures::TestMap::Part::Building);
  building.building->buildingType = &type;
  building.building->unit = &building;
  building.building->info[0].town = gGame.Towns[1].Get();
  building.building->info[0].buildCounter = type.Doba;
  map.JoinWorldList(building);
  cUnit& soldier = map.PlaceUnit(4, 4, 14, nullptr, fixtures::TestMap::Part::Soldier, 3);
  soldier.soldier->OwnerPlayer = gGame.Players[1].Get();
  soldier.soldier->UnitPtr = &soldier;
  map.JoinWorldList(soldier);

  // As SetupRestores makes them for the rows that match; started as a finished building starts them.
  for (cRestoreType* row : {&producer, &gift})
    building.restores.push_back(AdoptRef(new cRestore(&building, row)));
  soldier.restores.push_back(AdoptRef(new cRestore(&soldier, &spell)));
  soldier.restores.front()->autoUse = 1; // the panel's toggle
  building.StartRestores();
  soldier.StartRestores();
  gGame.Timers.AdvanceGameTime(0, 50); // 70 of the cooldown's 120 left
  ASSERT_TRUE(building.restores.front()->timer);

  ASSERT_TRUE(WriteSavedGame("restores.sav")) << gDebugText;
  const std::string first = dir.ReadFile("restores.sav");
  // The building's record: the count, then each restore as a "cRestore" record.
  const uint32_t timerId = building.restores.front()->timer->Identity;
  const std::string restoreRecords =
      U32(2) + Str("cRestore") + fixtures::Bytes({2}) + U32(3) + U32(21) + U32(timerId) + fixtures::Bool(false) +
      fixtures::Bool(true) + Str("cRestore") + fixtures::Bytes({2}) + U32(6) + U32(21) + U32(0) +
      fixtures::Bool(true) + fixtures::Bool(false);
  EXPECT_NE(first.find(restoreRecords), std::string::npos);
  building.ClearRestores();
  soldier.ClearRestores();

  ASSERT_TRUE(ReadSavedGame("restores.sav")) << gDebugText;
  cUnit& loadedBuilding = gWorld.objekty.units[20];
  cUnit& loadedSoldier = gWorld.objekty.units[4];
  const auto state = [](const cUnit& unit) {
    std::vector<std::tuple<int32_t, const cUnit*, int, int, bool>> rows;
    for (const cRefPtr<cRestore>& restore : unit.restores)
      rows.emplace_back(restore->row->Id, restore->unit, restore->ready, restore->autoUse, bool(restore->timer));
    return rows;
  };
  using Row = std::tuple<int32_t, const cUnit*, int, int, bool>;
  EXPECT_EQ(state(loadedBuilding), (std::vector<Row>{{2, &loadedBuilding, 0, 1, true}, {5, &loadedBuilding, 1, 0, false}}));
  EXPECT_EQ(state(loadedSoldier), (std::vector<Row>{{4, &loadedSoldier, 1, 1, false}}));
  cGameTimer* timer = loadedBuilding.restores.front()->timer.Get();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->Active);
  EXPECT_EQ(timer->Callback, &RestoreRedy);

  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(FirstDifference(dir.ReadFile("again.sav"), first), std::string::npos);

  // The cooldown ends after what was left of it, and the building's person comes through the
  // creation queue.
  gGame.Timers.AdvanceGameTime(0, 69);
  EXPECT_EQ(loadedBuilding.restores.front()->ready, 0);
  EXPECT_TRUE(gPendingNetCreations.empty());
  gGame.Timers.AdvanceGameTime(0, 1);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto* request = dynamic_cast<const NSld*>(gPendingNetCreations.front()->creator.Get());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->personType, 3);
  EXPECT_EQ(request->owner, 1);
  RunLocalNetObjectCreations();
  std::vector<const cUnit*> persons;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit != &loadedSoldier && unit->soldier != nullptr)
      persons.push_back(unit);
  ASSERT_EQ(persons.size(), 1u) << "the person the restore made";
  EXPECT_EQ(persons[0]->soldier->PersonRow, fixtures::TestMap::PersonRow(3));
}

// The records that ride inside a unit and a tactical group: a restore, a form-up command and
// its two kinds of join rule. The good file loads them back; a file with another version byte
// of one of them, or a typed rule with more quotas than there are classes, is refused part way
// and leaves the empty world.
TEST_F(SavedGameTest, RestoresAndJoinRulesOfAnotherVersionOrDamagedRefuseTheFile) {
  KeptRestoreTable table;
  cRestoreType& gift = *gGame.RestoreTypes[5];
  gift.Get_Penize = 1;
  sObjectDefinition& standing = map.Define(950, 3, false, 1, 1);
  cBuildingType& type = map.DefineBuildingType(6, &standing);
  cUnit& building = map.PlaceUnit(20, 8, 12, &standing, fixtures::TestMap::Part::Building);
  building.building->buildingType = &type;
  building.building->unit = &building;
  building.building->info[0].town = gGame.Towns[1].Get();
  map.JoinWorldList(building);
  building.restores.push_back(AdoptRef(new cRestore(&building, &gift)));
  for (int32_t typed = 0; typed < 2; ++typed) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = gGame.Players[2].Get();
    cRefPtr<cTacCmdForm> form = AdoptRef(new cTacCmdForm);
    form->SetGroup(group.Get());
    if (typed != 0) {
      cRefPtr<cTypedJoinControl> rule = AdoptRef(new cTypedJoinControl);
      for (int32_t k = 0; k < kUnitClasses; ++k)
        rule->quotas[k] = 10 + k;
      form->joinRule = rule;
    } else {
      form->joinRule = AdoptRef(new cGroupJoinControl);
    }
    group->commands.push_back(form);
    gGame.TacticalGroups.push_back(group);
  }
  ASSERT_TRUE(WriteSavedGame("rules.sav")) << gDebugText;
  const std::string good = dir.ReadFile("rules.sav");
  building.ClearRestores();
  gGame.TacticalGroups.clear();

  ASSERT_TRUE(ReadSavedGame("rules.sav")) << gDebugText;
  ASSERT_EQ(gWorld.objekty.units[20].restores.size(), 1u);
  EXPECT_EQ(gWorld.objekty.units[20].restores.front()->row, &gift);
  ASSERT_EQ(gGame.TacticalGroups.size(), 2u);
  std::vector<std::string> rules;
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups) {
    ASSERT_EQ(group->commands.size(), 1u);
    const auto* form = dynamic_cast<const cTacCmdForm*>(group->commands.front().Get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->joinRule);
    rules.push_back(form->joinRule->GetTypeName());
    if (const auto* typed = dynamic_cast<const cTypedJoinControl*>(form->joinRule.Get())) {
      EXPECT_EQ(typed->quotas[kUnitClasses - 1], 10 + kUnitClasses - 1);
    }
  }
  EXPECT_EQ(rules, (std::vector<std::string>{"cGroupJoinControl", "cTypedJoinControl"}));
  gGame.TacticalGroups.clear();

  // Each damage is put at the first byte after the record's class name: its version byte, or
  // for the typed rule the quota count behind it.
  struct Case {
    const char* record;
    size_t offset;
    std::string bytes;
  } cases[] = {
      {"cRestore", 0, fixtures::Bytes({9})},
      {"cRestore", 0, fixtures::Bytes({0})},
      {"cTacCmdForm", 0, fixtures::Bytes({7})},
      {"cGroupJoinControl", 0, fixtures::Bytes({2})},
      {"cTypedJoinControl", 0, fixtures::Bytes({2})},
      {"cTypedJoinControl", 1, U32(kUnitClasses + 1)},
      {"cTypedJoinControl", 1, U32(0x80000000u)},
  };
  for (const Case& c : cases) {
    const std::string tag = Str(c.record);
    const size_t at = good.find(tag);
    ASSERT_NE(at, std::string::npos) << c.record;
    std::string damaged = good;
    damaged.replace(at + tag.size() + c.offset, c.bytes.size(), c.bytes);
    // Each read replaces the world the one before left: the loaded game, then the empty one.
    dir.WriteFile("damaged.sav", damaged);
    // No game runs to be kept, so the failed read leaves the empty world.
    gGame.GameRunning = false;
    EXPECT_FALSE(ReadSavedGame("damaged.sav")) << c.record << " at " << c.offset;
    EXPECT_EQ(gGame.PlayerCount, 0) << c.record;
    EXPECT_FALSE(gGame.GameRunning);
    EXPECT_TRUE(gGame.TacticalGroups.empty()) << c.record;
  }
  MakeTables(); // for the fixture's own teardown
}

// The counted records a saved list may hold besides its own kind: a building's two person
// records, a unit-design request and two visual controllers, saved in the light-source list. The
// good file loads each back; another version byte of any, or a script callback longer than the
// file, refuses the file and leaves the empty world; a town tag the table does not hold loads
// as no town.
TEST_F(SavedGameTest, PersonRecordsDesignsAndVisualControllersOfAnotherVersionOrDamagedRefuseTheFile) {
  cRefPtr<NHL> walk = AdoptRef(new NHL);
  walk->exitCell[0] = 4;
  walk->exitCell[1] = 6;
  walk->personType = 3;
  walk->playerId = 2;
  walk->scriptCallback = "lide:vyjdi:7";
  cRefPtr<NHV> large = AdoptRef(new NHV);
  large->rallyPoint[0] = 9;
  large->rallyPoint[1] = 11;
  large->town = gGame.Towns[1].Get();
  cRefPtr<NS> design = AdoptRef(new NS);
  design->design.AllocateArrays();
  design->design.points = 5;
  gWorld.lightSources = {walk, large, design, AdoptRef(new cDefaultVC), AdoptRef(new cArrowVC)};
  ASSERT_TRUE(WriteSavedGame("records.sav")) << gDebugText;
  const std::string good = dir.ReadFile("records.sav");
  gWorld.lightSources.clear();

  ASSERT_TRUE(ReadSavedGame("records.sav")) << gDebugText;
  std::vector<std::string> names;
  for (const cRefPtr<cRefCounted>& entry : gWorld.lightSources)
    names.push_back(dynamic_cast<cSerializable*>(entry.Get())->GetTypeName());
  EXPECT_EQ(names, (std::vector<std::string>{"NHL", "NHV", "NS", "cDefaultVC", "cArrowVC"}));
  ASSERT_EQ(gWorld.lightSources.size(), 5u);
  auto entry = [](size_t i) { return std::next(gWorld.lightSources.begin(), static_cast<std::ptrdiff_t>(i))->Get(); };
  const auto* loadedWalk = dynamic_cast<const NHL*>(entry(0));
  ASSERT_NE(loadedWalk, nullptr);
  EXPECT_EQ(loadedWalk->exitCell[1], 6);
  EXPECT_EQ(loadedWalk->scriptCallback, "lide:vyjdi:7");
  const auto* loadedLarge = dynamic_cast<const NHV*>(entry(1));
  ASSERT_NE(loadedLarge, nullptr);
  EXPECT_EQ(loadedLarge->town, gGame.Towns[1].Get());
  EXPECT_EQ(dynamic_cast<const NS*>(entry(2))->design.points, 5);

  // Each damage is put after the record's class name: at its version byte, at the length of
  // the script callback, or at the NHV's town tag (version, building handle, rally point,
  // player and group before it).
  const std::string callback = Str("lide:vyjdi:7");
  struct Case {
    const char* record;
    size_t offset;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"NHL", 0, fixtures::Bytes({2}), false},
      {"NHV", 0, fixtures::Bytes({0}), false},
      {"NS", 0, fixtures::Bytes({9}), false},
      {"cDefaultVC", 0, fixtures::Bytes({2}), false},
      {"cArrowVC", 0, fixtures::Bytes({0}), false},
      {nullptr, 0, U32(0x7FFFFFF0u), false},
      {"NHV", 1 + 8 + 8 + 4 + 4, U32(99), true},
  };
  for (const Case& c : cases) {
    const std::string tag = c.record != nullptr ? Str(c.record) : callback;
    const size_t at = good.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    std::string damaged = good;
    damaged.replace(c.record != nullptr ? at + tag.size() + c.offset : at, c.bytes.size(), c.bytes);
    dir.WriteFile("damaged.sav", damaged);
    const char* what = c.record != nullptr ? c.record : "callback";
    if (!c.loads) {
      gGame.GameRunning = false; // no game to keep: the empty world follows
      EXPECT_FALSE(ReadSavedGame("damaged.sav")) << what << " at " << c.offset;
      EXPECT_EQ(gGame.PlayerCount, 0) << what;
      EXPECT_FALSE(gGame.GameRunning);
      EXPECT_TRUE(gWorld.lightSources.empty()) << what;
      continue;
    }
    ASSERT_TRUE(ReadSavedGame("damaged.sav")) << gDebugText;
    ASSERT_EQ(gWorld.lightSources.size(), 5u);
    const auto* townless = dynamic_cast<const NHV*>(entry(1));
    ASSERT_NE(townless, nullptr);
    EXPECT_EQ(townless->town, nullptr);
    EXPECT_EQ(townless->rallyPoint[1], 11);
  }
  gWorld.lightSources.clear();
  MakeTables(); // for the fixture's own teardown
}

TEST_F(SavedGameTest, ALoadNumbersNewTacticalRecordsAfterTheLoadedOnes) {
  ResetSerialCounter();
  for (int32_t slot : {1, 2})
    for (int i = 0; i < 3; ++i) {
      cTacInfo record;
      AssignNextSerial(record); // 1 to 6
      gGame.Players[slot]->TacticalInfo.push_back(record);
    }
  ASSERT_TRUE(WriteSavedGame("serials.sav")) << gDebugText;
  const std::string first = dir.ReadFile("serials.sav");
  for (cTacInfo far; far.serial < 5000;)
    AssignNextSerial(far); // a process that has played long before
  ASSERT_TRUE(ReadSavedGame("serials.sav")) << gDebugText;
  // Saved again at once, the game writes the same file (the counter as the game saved it).
  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(FirstDifference(dir.ReadFile("again.sav"), first), std::string::npos);
  cTacInfo next;
  AssignNextSerial(next);
  EXPECT_EQ(next.serial, 7) << "after the loaded records, never one of theirs";
}

TEST_F(SavedGameTest, TheTimersOfTheLoadedGameReplaceThoseOfTheRunningOne) {
  gGame.AffectorTimer = gGame.Timers.CreateTimer(30, &AffectorsPass, 0);
  gGame.Timers.GameSecondClock = 400;
  ASSERT_TRUE(WriteSavedGame("timers.sav"));
  gGame.Timers.CreateTimer(77, &AffectorsPass, 0);
  gGame.Timers.GameSecondClock = 9000;
  ASSERT_TRUE(ReadSavedGame("timers.sav"));
  ASSERT_EQ(gGame.Timers.TimerCount(), 1) << "the running game's two timers left the list";
  EXPECT_EQ(gGame.Timers.Timers->Period, 30);
  EXPECT_EQ(gGame.Timers.Timers->Callback, &AffectorsPass);
  EXPECT_EQ(gGame.Timers.GameSecondClock, 400);
  EXPECT_EQ(gGame.Timers.MsClock, 2000) << "the millisecond clock follows the game seconds";
}

TEST_F(SavedGameTest, ALoadedShotStepsOnTheTimerItWasSavedWith) {
  cShot& shot = gWorld.shots.shots[5];
  shot.slot = 5;
  shot.StartTimer(40);
  gGame.Timers.AdvanceMsClock(15);
  const int32_t due = shot.timer->DueTime;
  const uint32_t identity = shot.timer->Identity;
  ASSERT_TRUE(WriteSavedGame("shot.sav"));
  const std::string first = dir.ReadFile("shot.sav");
  ASSERT_TRUE(ReadSavedGame("shot.sav")) << gDebugText;
  cShot& loaded = gWorld.shots.shots[5];
  ASSERT_EQ(loaded.slot, 5);
  ASSERT_TRUE(loaded.timer);
  int32_t stepTimers = 0;
  for (cGameTimer* timer = gGame.Timers.Timers; timer != nullptr; timer = timer->Next)
    stepTimers += timer->Callback == &ShotTest;
  EXPECT_EQ(stepTimers, 1) << "one timer steps the shot";
  EXPECT_EQ(loaded.timer->DueTime, due) << "the saved schedule";
  EXPECT_EQ(loaded.timer->Identity, identity);
  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(FirstDifference(dir.ReadFile("again.sav"), first), std::string::npos);
  loaded.Remove();
}

// A purely visual shot's timer is local (left out of the check points); the loaded one is
// local too, and the shot stepped in the game remains recorded.
TEST_F(SavedGameTest, ALoadedLocalTimerStaysLocal) {
  cShot& seen = gWorld.shots.shots[5];
  seen.slot = 5;
  gGame.Timers.CreatingLocalTimers = 1;
  seen.StartTimer(40);
  gGame.Timers.CreatingLocalTimers = 0;
  cShot& stepped = gWorld.shots.shots[6];
  stepped.slot = 6;
  stepped.StartTimer(40);
  ASSERT_EQ(seen.timer->Local, 1);
  ASSERT_TRUE(WriteSavedGame("local.sav"));
  ASSERT_TRUE(ReadSavedGame("local.sav")) << gDebugText;
  ASSERT_TRUE(gWorld.shots.shots[5].timer);
  ASSERT_TRUE(gWorld.shots.shots[6].timer);
  EXPECT_EQ(gWorld.shots.shots[5].timer->Local, 1);
  EXPECT_EQ(gWorld.shots.shots[6].timer->Local, 0);
  gWorld.shots.shots[5].Remove();
  gWorld.shots.shots[6].Remove();
}

TEST_F(SavedGameTest, ListsOfAnyCountedObjectsHoldTheScriptObjectsTheyLoad) {
  // A script class's instance is made by a load with no reference, any other with the one of its
  // creation: a shot's deployers and the area deployers each hold a loaded hero record once.
  cShot& shot = gWorld.shots.shots[5];
  shot.slot = 5;
  for (const char* name : {"Bran", "Edda"}) {
    cRefPtr<HeroInfo> hero = AdoptRef(new HeroInfo);
    hero->Name = name;
    (name[0] == 'B' ? shot.deployers : gGame.AreaDeployers).push_back(cRefPtr<cRefCounted>(hero.Get()));
  }
  ASSERT_TRUE(WriteSavedGame("counted.sav"));
  const std::string first = dir.ReadFile("counted.sav");
  ASSERT_TRUE(ReadSavedGame("counted.sav")) << gDebugText;
  for (auto [list, name] : {std::pair{&gWorld.shots.shots[5].deployers, "Bran"}, std::pair{&gGame.AreaDeployers, "Edda"}}) {
    ASSERT_EQ(list->size(), 1u) << name;
    const auto* hero = dynamic_cast<HeroInfo*>(list->front().Get());
    ASSERT_NE(hero, nullptr) << name;
    EXPECT_EQ(hero->Name, name);
    EXPECT_EQ(hero->RefCount(), 1u) << name << ": held by its list alone";
  }
  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(FirstDifference(dir.ReadFile("again.sav"), first), std::string::npos);
  gWorld.shots.shots[5].Remove();
  gGame.AreaDeployers.clear();
}

TEST_F(SavedGameTest, AGameOfASmallerMapLeavesNothingOfTheLargerOneBeyondIt) {
  ASSERT_TRUE(WriteSavedGame("small.sav"));
  // The world grows to 40 columns and 30 rows and its new cells fill in.
  cMapa& world = gWorld.mapa;
  world.W = 40;
  world.H = 30;
  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = 0; y < 30; ++y) {
      world.Cell(x, y).terrainType = 3;
      world.Cell(x, y).terrain.height = 5;
    }
  ASSERT_TRUE(ReadSavedGame("small.sav")) << gDebugText;
  ASSERT_EQ(world.W, 24);
  ASSERT_EQ(world.H, 24);
  int32_t left = 0;
  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = x < 24 ? 24 : 0; y < 30; ++y)
      left += world.Cell(x, y).terrainType != 0 || world.Cell(x, y).terrain.height != 0;
  EXPECT_EQ(left, 0) << "cells outside the loaded map kept what the larger one held";
}

TEST_F(SavedGameTest, AGameSavedPausedLoadsPaused) {
  gGame.Pause();
  gGame.PauseFlag = true;
  ASSERT_TRUE(WriteSavedGame("paused.sav"));
  EXPECT_TRUE(gGame.ClockPaused) << "saving left the user's pause alone";
  gGame.PauseFlag = false;
  gGame.Unpause();
  ASSERT_TRUE(ReadSavedGame("paused.sav"));
  EXPECT_TRUE(gGame.PauseFlag);
  EXPECT_TRUE(gGame.ClockPaused);
  gGame.PauseFlag = false;
  gGame.Unpause();
}

TEST_F(SavedGameTest, ALoadAppliesTheSavedSpeedOutsideANetworkGame) {
  GameTimer step;
  step.active = step.running = 1;
  step.permission[0] = step.permission[1] = 1;
  step.start = 1000;
  step.end = 1080;
  gGame.ClockTimers[0] = &step;
  ASSERT_TRUE(WriteSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 80) << "saving keeps the speed";
  EXPECT_EQ(step.running, 1) << "and runs the step timer again";

  gGame.ApplySpeed(40);
  ASSERT_TRUE(ReadSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 80);

  gGame.ApplySpeed(40);
  gWorld.session = reinterpret_cast<net::NetSession*>(&step); // any session makes a network game
  ASSERT_TRUE(ReadSavedGame("speed.sav"));
  EXPECT_EQ(GetGameSpeed(), 40) << "the session agrees on the speed in a network game";
  gWorld.session = nullptr;
  gGame.ClockTimers[0] = nullptr;
}

TEST_F(SavedGameTest, RefusedFilesLeaveTheGameAsItWas) {
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"version 5", good.substr(0, 10) + '\x05' + good.substr(11)},
      {"version 7", good.substr(0, 10) + '\x07' + good.substr(11)},
      {"another root", std::string("\x05\0\0\0cGamf\0", 10) + good.substr(10)},
  };
  // A file of another root class is refused before the game's body is read: it leaves the whole
  // state as it was, whether or not an earlier load succeeded. A refused version is met inside
  // the body, which stops the game first.
  struct State {
    int32_t players, towns, day, width, height;
    const cPlayer* console;
    bool running, paused;
    bool operator==(const State&) const = default;
  };
  const auto now = [] {
    return State{gGame.PlayerCount, gGame.TownCount, gGame.DayCounter, gWorld.mapa.W, gWorld.mapa.H,
                 gGame.ConsolePlayer, gGame.GameRunning, gGame.ClockPaused};
  };
  for (const bool afterALoad : {false, true}) {
    for (const Case& c : cases) {
      if (afterALoad) {
        ASSERT_TRUE(ReadSavedGame("good.sav"));
      }
      gDebugText.clear();
      gGame.GameRunning = true;
      gGame.DayCounter = 55;
      const State before = now();
      dir.WriteFile("bad.sav", c.bytes);
      EXPECT_FALSE(ReadSavedGame("bad.sav")) << c.what;
      EXPECT_EQ(gDebugText, "Map load failed\n") << c.what;
      const bool anotherRoot = std::string(c.what) == "another root";
      EXPECT_TRUE(!anotherRoot || now() == before) << c.what << (afterALoad ? " after a load" : " in a fresh game")
                                   << ": players " << gGame.PlayerCount << ", towns " << gGame.TownCount
                                   << ", running " << gGame.GameRunning;
      EXPECT_EQ(gGame.PlayerCount, cGame::kPlayerSlots) << c.what << ": nothing was unloaded";
      EXPECT_EQ(gGame.DayCounter, 55) << c.what;
    }
  }
  gDebugText.clear();
  gGame.GameRunning = true;
  EXPECT_FALSE(ReadSavedGame("missing.sav"));
  EXPECT_EQ(gDebugText, "") << "a missing file is no failed load";
  EXPECT_TRUE(gGame.GameRunning);
  EXPECT_EQ(gGame.PlayerCount, cGame::kPlayerSlots);
}

TEST_F(SavedGameTest, AFileThatBreaksOffLeavesTheEmptyWorld) {
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  for (size_t keep : {size_t{20}, good.size() / 2, good.size() - 3}) {
    MakeTables();
    dir.WriteFile("cut.sav", good.substr(0, keep));
    gDebugText.clear();
    EXPECT_FALSE(ReadSavedGame("cut.sav")) << keep;
    EXPECT_EQ(gDebugText, "Map load failed\n");
    EXPECT_EQ(gGame.PlayerCount, 0) << keep;
    EXPECT_EQ(gGame.TownCount, 0) << keep;
    EXPECT_EQ(gGame.ConsolePlayer, nullptr);
    EXPECT_FALSE(gGame.GameRunning);
    EXPECT_TRUE(gGame.ClockPaused);
  }
  MakeTables(); // for the fixture's own teardown
}

// Over a running game, a file that breaks off brings the running game back as it was, and the
// copy kept for it is gone afterwards.
TEST_F(SavedGameTest, AFileThatBreaksOffOverARunningGameBringsItBack) {
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  for (size_t keep : {good.size() / 2, good.size() - 3}) {
    MakeTables();
    gGame.GameRunning = true;
    gGame.DayCounter = 77;
    const int32_t players = gGame.PlayerCount, towns = gGame.TownCount;
    const cPlayer* console = gGame.ConsolePlayer;
    dir.WriteFile("cut.sav", good.substr(0, keep));
    gDebugText.clear();
    EXPECT_FALSE(ReadSavedGame("cut.sav")) << keep;
    EXPECT_EQ(gDebugText, "Map load failed\n");
    EXPECT_EQ(gGame.PlayerCount, players) << keep;
    EXPECT_EQ(gGame.TownCount, towns) << keep;
    EXPECT_EQ(gGame.DayCounter, 77) << keep;
    EXPECT_EQ(gGame.ConsolePlayer == nullptr, console == nullptr);
    EXPECT_TRUE(gGame.GameRunning);
    EXPECT_FALSE(dir.Exists("cut.sav.kept"));
  }
  MakeTables(); // for the fixture's own teardown
}

TEST_F(SavedGameTest, CountsOutsideTheTablesAreDamage) {
  gGame.DayCounter = 0x5A5A5A5A; // a marker just before the speed, flags and counts
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  const size_t marker = good.find("\x5A\x5A\x5A\x5A");
  ASSERT_NE(marker, std::string::npos);
  // Day, hour, speed, four bools and the map flags come before the player count.
  const size_t players = marker + 4 * 8;
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  ASSERT_EQ(good.substr(players, 8), patched(players, 16).substr(players, 4) + patched(players + 4, 16).substr(players + 4, 4));
  for (uint32_t bad : {0u, 17u, 0xFFFFFFFFu}) {
    dir.WriteFile("bad.sav", patched(players, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << bad;
    MakeTables();
  }
  // The record of the first reserved unit, its slot index moved past the table.
  const size_t reserved = good.find(std::string("\xE8\x03\0\0\x05\0\0\0cUnit\0", 14));
  ASSERT_NE(reserved, std::string::npos);
  for (uint32_t bad : {0u, 1002u}) {
    dir.WriteFile("bad.sav", patched(reserved, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << "unit slot " << bad;
    EXPECT_EQ(gGame.PlayerCount, 0);
    MakeTables();
  }
  // The same record, claiming another slot: its queued work would be saved back under that
  // slot's number, and the game would not load again.
  const size_t slotIndex = reserved + 4 + 10 + 1 + 4;
  ASSERT_EQ(good.substr(slotIndex, 4), std::string("\xE8\x03\0\0", 4));
  for (uint32_t bad : {999u, 1001u, 0u}) {
    dir.WriteFile("bad.sav", patched(slotIndex, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << "slot index " << bad;
    MakeTables();
  }
  for (uint32_t bad : {0u, 4097u}) {
    dir.WriteFile("bad.sav", patched(players + 4, bad));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << bad;
    MakeTables();
  }
}

TEST_F(SavedGameTest, APlayerOrTownThatClaimsAnotherSlotIsDamage) {
  // The file names players and towns by their IDs, which are their slots: a record that claims
  // another slot would be saved back as references to the wrong one.
  for (int which : {0, 1}) {
    if (which == 0)
      gGame.Players[3]->ID = 4;
    else
      gGame.Towns[3]->ID = 5;
    ASSERT_TRUE(WriteSavedGame("bad.sav"));
    EXPECT_FALSE(ReadSavedGame("bad.sav")) << which;
    EXPECT_EQ(gGame.PlayerCount, 0) << which;
    EXPECT_EQ(gGame.TownCount, 0) << which;
    MakeTables();
  }
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  EXPECT_TRUE(ReadSavedGame("good.sav"));
}

TEST_F(SavedGameTest, AFailedSaveKeepsThePreviousFile) {
  ASSERT_TRUE(WriteSavedGame("slot.sav"));
  const std::string before = dir.ReadFile("slot.sav");
  // A player slot without a player cannot be written.
  gGame.Players[4] = nullptr;
  EXPECT_FALSE(WriteSavedGame("slot.sav"));
  EXPECT_EQ(gDebugText, "Map save failed\n");
  EXPECT_EQ(dir.ReadFile("slot.sav"), before);
  map.AddPlayer(4);
}

TEST_F(SavedGameTest, AGameWithoutTriggerManagerCarriesAnEmptyOne) {
  gGame.LastAttack[0] = 0x0A0B0C0D;
  gGame.LastAttack[1] = 0x1A1B1C1D;
  gGame.LastAttack[2] = 0x2A2B2C2D;
  ASSERT_TRUE(WriteSavedGame("good.sav"));
  const std::string good = dir.ReadFile("good.sav");
  // No tracked shot, the manager (version 1, no entries, no clean-up pending), the last attack.
  const std::string manager = Str("TriggerManager") + U32(1) + U32(0) + U32(0);
  const std::string around = U32(0) + manager + U32(0x0A0B0C0D) + U32(0x1A1B1C1D) + U32(0x2A2B2C2D);
  const size_t at = good.find(around);
  ASSERT_NE(at, std::string::npos);
  const size_t record = at + 4;
  EXPECT_EQ(good.find(manager), record);
  EXPECT_EQ(good.find(manager, record + 1), std::string::npos) << "written once";
  auto with = [&](const std::string& replacement) {
    return good.substr(0, record) + replacement + good.substr(record + manager.size());
  };

  // A manager's record read without the trigger classes: an empty entry is no trigger, a
  // trigger cannot be made, another version or class is refused.
  struct Case {
    const char* what;
    std::string record;
    bool loads;
  };
  const Case cases[] = {
      {"an empty entry", Str("TriggerManager") + U32(1) + U32(1) + U32(7) + Str("") + U32(1), true},
      {"a trigger", Str("TriggerManager") + U32(1) + U32(1) + U32(7) + Str("UnitDestroyedTrigger") + U32(1), false},
      {"version 2", Str("TriggerManager") + U32(2) + U32(0) + U32(0), false},
      {"another class", Str("TriggerManagex") + U32(1) + U32(0) + U32(0), false},
  };
  for (const Case& c : cases) {
    MakeTables();
    gDebugText.clear();
    gGame.LastAttack[2] = 0;
    dir.WriteFile("trigger.sav", with(c.record));
    gGame.GameRunning = false; // no game to keep: a failed read leaves the empty world
    EXPECT_EQ(ReadSavedGame("trigger.sav"), c.loads) << c.what;
    EXPECT_EQ(gDebugText, c.loads ? "" : "Map load failed\n") << c.what;
    if (c.loads)
      EXPECT_EQ(gGame.LastAttack[2], 0x2A2B2C2D) << c.what << ": the body goes on after the manager";
    else
      EXPECT_EQ(gGame.PlayerCount, 0) << c.what << ": the empty world";
  }
  MakeTables();
}

TEST_F(SavedGameTest, EmptyListsWriteZeroCountsAndALoadTakesTheSavedCalendar) {
  // No tactical groups, reflectors, playlist or area deployers; markers around their counts.
  gGame.MusicPlaylist.clear();
  AiScanPassCounter = 0x51;
  gGame.UnitCreation = true;
  gDarkeningChange = 0.5f;
  gGame.LastRecalledGroup = 0x53;
  gGame.AffectorsPassCount = 0x54;
  gGame.Timers.Calendar = 1000;
  ASSERT_TRUE(WriteSavedGame("empty.sav"));
  const std::string bytes = dir.ReadFile("empty.sav");
  const std::string half = U32(0x3F000000);
  EXPECT_NE(bytes.find(U32(0x51) + U32(1) + U32(0) + U32(0) + U32(1000)), std::string::npos)
      << "no groups, no units but the two reserved";
  EXPECT_NE(bytes.find(half + U32(0) + U32(0x53)), std::string::npos) << "no reflectors";
  EXPECT_NE(bytes.find(U32(0x54) + U32(0) + U32(0)), std::string::npos) << "no playlist, no deployers";

  // The calendar, the light mode and the game seconds are the file's, not the running game's.
  gGame.Timers.Calendar = 5000;
  gGame.Timers.GameSecondClock = 999;
  ASSERT_TRUE(ReadSavedGame("empty.sav"));
  EXPECT_EQ(gGame.Timers.Calendar, 1000);
  EXPECT_NE(gGame.Timers.GameSecondClock, 999);
  AiScanPassCounter = 0;
  gDarkeningChange = 0.0f;
  gGame.AffectorsPassCount = 0;
  gGame.LastRecalledGroup = -1;
}


// The continuation after the body holds what the body leaves out (the calendar among it); a file
// written before it existed ends with the body and still loads, its calendar then the start date
// whatever the game before the load showed.
TEST_F(SavedGameTest, AFileWithoutTheContinuationLoadsWithTheStartCalendar) {
  gGame.Timers.Calendar = 4321;
  ASSERT_TRUE(WriteSavedGame("whole.sav"));
  const std::string bytes = dir.ReadFile("whole.sav");
  const size_t name = bytes.rfind(std::string("\x0c\0\0\0continuation", 16));
  ASSERT_NE(name, std::string::npos);
  dir.WriteFile("old.sav", bytes.substr(0, name));
  gGame.Timers.Calendar = 5000;
  ASSERT_TRUE(ReadSavedGame("whole.sav"));
  EXPECT_EQ(gGame.Timers.Calendar, 4321);
  gGame.Timers.Calendar = 5000;
  ASSERT_TRUE(ReadSavedGame("old.sav"));
  cGameTimers start;
  start.SetStartDate();
  EXPECT_EQ(gGame.Timers.Calendar, start.Calendar);
  // A continuation of another name is damage.
  std::string renamed = bytes;
  renamed.replace(name + 4, 12, "continuatioN");
  dir.WriteFile("renamed.sav", renamed);
  EXPECT_FALSE(ReadSavedGame("renamed.sav"));
}
TEST_F(SavedGameTest, TheAffectorPassCountIsSavedAndTheChangedFlagClearedByALoad) {
  gNavRebuildMark = 0x31;
  gNavRouteSearchCount = 0x32;
  gGame.AffectorsPassCount = 1234;
  ASSERT_TRUE(WriteSavedGame("affectors.sav"));
  // After the two world-step counters, before the playlist.
  const std::string bytes = dir.ReadFile("affectors.sav");
  EXPECT_NE(bytes.find(U32(0x31) + U32(0x32) + U32(1234) + U32(2) + Str("one.ogg")), std::string::npos);

  gGame.AffectorsPassCount = 7;
  gGame.AffectorsChanged = 1;
  gNavRebuildMark = 0;
  gNavRouteSearchCount = 0;
  ASSERT_TRUE(ReadSavedGame("affectors.sav"));
  EXPECT_EQ(gGame.AffectorsPassCount, 1234);
  EXPECT_EQ(gGame.AffectorsChanged, 0) << "the loaded units' affectors are rebuilt by no pass";
  EXPECT_EQ(gNavRebuildMark, 0x31u);
  EXPECT_EQ(gNavRouteSearchCount, 0x32);
  gNavRebuildMark = 0;
  gNavRouteSearchCount = 0;
  gGame.AffectorsPassCount = 0;
}

TEST(SavedGamePrototypesTest, TheTableHoldsTheRowsOfEveryBuiltClassInTheLoadOrder) {
  // The game's 92 rows in the load's order; the first seven are the live objects.
  const char* const order[] = {
      "cGame", "cGameTimers", "cMapa", "cZoom", "cGameOvl", "Skupina", "cShots", "cShot", "cPrimyLet",
      "UnitShadowableInfo", "UCISO", "UnitMicroOp", "UnitControlInfo", "TimedInfo", "AICommand", "cUnit",
      "ShotTrajectory", "cWork", "cSoldier", "cGameTimer", "HouseInfo", "cHouse", "ControlInfo", "cPlayer",
      "cTown", "sProperties", "cHoldPositionTrackControler", "cNormalTrackControler", "cFallDownTrackControler",
      "cBalisticTrackControler", "cOrbitingTrackControler", "cRandomAirControl", "cDirectFly", "cDamageArea",
      "cActionControler", "cDamageUnit", "TriggerManager", "UnitDestroyedTrigger", "PersonUnitInRange",
      "BuildingInMap", "cTacCmdNop", "cTacCmdForm", "cTacCmdMoveTo", "cTacticalGroup", "cGroupJoinControl",
      "cCircularReflector", "cStaticParametrSource", "cTwoFrameParametrSource", "cTypedJoinControl",
      "cTacCmdClearArea", "cTacCmdDefendArea", "cTacInfo", "cGlobalMapAStarData", "cDefaultVC",
      "cDefaultShotVC", "cOhnivyDestVC", "cArrowVC", "cTorpedoVC", "cRachejtleVC", "ConsolePlayerFailed",
      "DestroyAllEnemyHouse", "DestroyPlayerEnemyUnit", "UnitsPlayerSeePoint", "UnitTagSeePoint",
      "cUnitAffector", "cAffectorDeployer", "cChangeSoldiersStats", "cUnitCondition", "cInRangeCondition",
      "cConditionalDeployer", "cChangeSoldiersProperty", "cInRangeConditionEx", "NOC", "NSld", "NHL", "NHV",
      "NCH", "NHF", "NU", "NW", "AAOModifA", "cRestore", "NS", "HeroInfo", "DestroyEachUnitOnTAG",
      "KilledHero", "cNote", "cNotes", "CreateNewSoldier", "IsSoldiersTagStop", "IsPlayerChangeMany",
      "DestroyUnit",
      // Beyond the game's own: the profile records a script value may hold.
      "cUserProfile", "SingleLevelData"};
  // Not built in the game library: the trigger classes (the natives library adds them).
  const std::set<std::string> absent = {"TriggerManager", "UnitDestroyedTrigger", "PersonUnitInRange",
                                        "BuildingInMap", "ConsolePlayerFailed", "DestroyAllEnemyHouse",
                                        "DestroyPlayerEnemyUnit", "UnitsPlayerSeePoint", "UnitTagSeePoint",
                                        "DestroyEachUnitOnTAG", "KilledHero", "CreateNewSoldier",
                                        "IsSoldiersTagStop", "IsPlayerChangeMany", "DestroyUnit"};
  std::vector<std::string> expected;
  for (int32_t place = 8; place <= static_cast<int32_t>(std::size(order)); ++place)
    if (!absent.count(order[place - 1]))
      expected.push_back(std::to_string(place) + " " + order[place - 1]);
  std::vector<std::string> rows;
  for (const SavedGamePrototypeRow& row : GameLoadPrototypeTable().Rows())
    rows.push_back(std::to_string(row.place) + " " + row.make()->GetTypeName());
  EXPECT_EQ(rows, expected);
}

TEST(SavedGamePrototypesTest, RowsAppendedInAnyOrderStandByPlaceAndAPlaceKeepsItsFirstRow) {
  SavedGamePrototypeTable table;
  const SavedGamePrototypeRow late[] = {{75, [] { return std::unique_ptr<cSerializable>(new cNote); }},
                                        {20, [] { return std::unique_ptr<cSerializable>(new cNotes); }}};
  const SavedGamePrototypeRow early[] = {{8, [] { return std::unique_ptr<cSerializable>(new cNotes); }},
                                         {20, [] { return std::unique_ptr<cSerializable>(new cNote); }}};
  EXPECT_TRUE(table.Add(late));
  EXPECT_FALSE(table.Add(early)) << "place 20 was taken";
  std::vector<std::string> rows;
  for (const SavedGamePrototypeRow& row : table.Rows())
    rows.push_back(std::to_string(row.place) + " " + row.make()->GetTypeName());
  EXPECT_EQ(rows, (std::vector<std::string>{"8 cNotes", "20 cNotes", "75 cNote"}));
}

TEST(SavedGamePrototypesTest, ALoadKnowsTheGamesClassesAndTheLiveObjects) {
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  SerialArchive archive(buffer.Get(), 1, 0);
  SavedGamePrototypes prototypes;
  prototypes.Register(archive);
  EXPECT_EQ(archive.FindPrototype("cGame"), &gGame);
  EXPECT_EQ(archive.FindPrototype("cGameTimers"), &gGame.Timers);
  EXPECT_EQ(archive.FindPrototype("cMapa"), &gWorld.mapa);
  EXPECT_EQ(archive.FindPrototype("cZoom"), &gWorld.zoom);
  EXPECT_EQ(archive.FindPrototype("cGameOvl"), &gGame.Overlay);
  EXPECT_EQ(archive.FindPrototype("Skupina"), &gGame.Groups[0]);
  EXPECT_EQ(archive.FindPrototype("cShots"), &gWorld.shots);
  for (const char* name :
       {"cShot", "cPrimyLet", "UnitShadowableInfo", "UCISO", "UnitMicroOp", "UnitControlInfo", "TimedInfo",
        "AICommand", "cUnit", "ShotTrajectory", "cWork", "cSoldier", "cGameTimer", "HouseInfo", "cHouse",
        "ControlInfo", "cPlayer", "cTown", "sProperties", "cHoldPositionTrackControler", "cNormalTrackControler",
        "cFallDownTrackControler", "cBalisticTrackControler", "cOrbitingTrackControler", "cRandomAirControl",
        "cDirectFly", "cDamageArea", "cActionControler", "cDamageUnit", "cTacCmdNop", "cTacCmdForm",
        "cTacCmdMoveTo", "cTacticalGroup", "cGroupJoinControl", "cCircularReflector", "cStaticParametrSource",
        "cTwoFrameParametrSource", "cTypedJoinControl", "cTacCmdClearArea", "cTacCmdDefendArea", "cTacInfo",
        "cGlobalMapAStarData", "cDefaultVC", "cDefaultShotVC", "cOhnivyDestVC", "cArrowVC", "cTorpedoVC",
        "cRachejtleVC", "cUnitAffector", "cAffectorDeployer", "cChangeSoldiersStats", "cUnitCondition",
        "cInRangeCondition", "cConditionalDeployer", "cChangeSoldiersProperty", "cInRangeConditionEx", "NCH",
        "NHF", "NU", "AAOModifA", "cRestore", "NS", "HeroInfo", "cNote", "cNotes", "cUserProfile",
        "SingleLevelData", "ScriptScriptVariable", "ScriptConstant"}) {
    cSerializable* prototype = archive.FindPrototype(name);
    ASSERT_NE(prototype, nullptr) << name;
    EXPECT_EQ(prototype->GetTypeName(), name);
  }
  EXPECT_EQ(archive.FindPrototype("Profiles"), nullptr) << "nothing beyond the game's own classes";
}

namespace {

class LateRowRecord : public cSerializable {
public:
  std::string GetTypeName() override { return "LateRowRecord"; }
  void Serialize(SerialArchive&) override {}
  cSerializable* CreateInstance() override { return new LateRowRecord; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};

// The program's table gains a row after loads have made their set: the set of the next load
// has it. Prints what it found and ends the process, which alone has seen the row.
[[noreturn]] void LoadAfterTheTableGainsARow() {
  const SavedGamePrototypes* first = &SavedGamePrototypes::ForLoads();
  const bool shared = &SavedGamePrototypes::ForLoads() == first;
  const SavedGamePrototypeRow late[] = {{300, [] { return std::unique_ptr<cSerializable>(new LateRowRecord); }}};
  GameLoadPrototypeTable().Add(late);
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  SerialArchive archive(buffer.Get(), 1, 0);
  SavedGamePrototypes::ForLoads().Register(archive);
  std::fprintf(stderr, "shared %d late %d game %d\n", shared ? 1 : 0,
               archive.FindPrototype("LateRowRecord") != nullptr ? 1 : 0,
               archive.FindPrototype("cPlayer") != nullptr ? 1 : 0);
  std::exit(0);
}

} // namespace

TEST(SavedGamePrototypesDeathTest, LoadsShareOneSetUntilTheTableGainsARow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoadAfterTheTableGainsARow(), testing::ExitedWithCode(0), "shared 1 late 1 game 1");
}

TEST_F(SavedGameTest, AProfileKeptInAGlobalLoadsBackAsACopy) {
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  profile->GetLevel(3, false);
  global->value = ScriptConstant(cRefPtr<ScriptObject>(profile.Get()), false);
  ASSERT_TRUE(WriteSavedGame("profile.sav"));
  global->value = ScriptConstant();
  ASSERT_TRUE(ReadSavedGame("profile.sav")) << gDebugText;
  auto* copy = dynamic_cast<cUserProfile*>(global->value.objectValue.Get());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, profile.Get());
  EXPECT_EQ(copy->Name, "Anna");
  EXPECT_EQ(copy->MaxLevel(), 3);
}

TEST_F(SavedGameTest, TheEmergencySaveGoesToTheCurrentProfilesFolder) {
  InstallEmergencySaver();
  dir.MakeDirectory("PROFILES/Anna");
  gGame.GameRunning = true;
  gScriptFileGlobals.Profil = nullptr;
  EXPECT_EQ(CrashSave(), 1);
  EXPECT_TRUE(ListFiles(dir.File("PROFILES/Anna")).empty()) << "no profile, no file";

  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = "Anna";
  gScriptFileGlobals.Profil = cRefPtr<ScriptObject>(profile.Get());
  EXPECT_EQ(CrashSave(), 1);
  const std::vector<std::string> files = ListFiles(dir.File("PROFILES/Anna"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 8), "crashsav");
  EXPECT_EQ(files[0].size(), 8u + 14u + 4u);
  gGame.GameRunning = false;
  EXPECT_EQ(CrashSave(), 0) << "no game, no save";

  // The saved file loads back with the profile's own member.
  gGame.DayCounter = 31;
  EXPECT_EQ(profile->LoadGame(files[0].substr(0, files[0].size() - 4)), true);
  EXPECT_EQ(gGame.DayCounter, 12);
  gScriptFileGlobals.Profil = nullptr;
  SetEmergencySaver({});
}

} // namespace

}  // namespace savedgame_tests
