#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/sgo.h"
#include "ai/aiclusters.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/nativecalls.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/debugoutput.h"
#include "platform/files.h"
#include "scripting/nativevariable.h"

#include "ai/tacinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace maploader_tests {

namespace {

using fixtures::MapFileWriter;
using fixtures::OnWorldMap;
using fixtures::RecordBytes;
using fixtures::TestMap;
using mapfile::MakeContentWord;
using mapfile::MakeGroundWord;

std::string gDebug;
std::vector<int> gPercents;
std::vector<int> gNavigationPercents;
std::vector<std::string> gEvents;

// A player record up to its relation block (158 bytes).
RecordBytes Player(const std::string& name, uint8_t computer, uint32_t character,
                   std::vector<std::pair<int, uint8_t>> relations, uint32_t race = 0) {
  RecordBytes r;
  r.U8(1).Name(name).U32(race).U8(computer).U32(character).U32(1000).U32(0x123456).U32(40).U32(7);
  std::string block(101, '\0');
  for (auto [j, code] : relations)
    block[static_cast<size_t>(j)] = static_cast<char>(code);
  r.Raw(block);
  return r;
}

struct MapLoaderTest : testing::Test {
  fixtures::TempDirectory dir;
  TestMap map{1, 1, OnWorldMap{}};
  platform::DebugOutputSink previousSink = nullptr;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers); // as at start-up
    map->InitMapWorkBuffers();
    gDebug.clear();
    gPercents.clear();
    gNavigationPercents.clear();
    gEvents.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebug += text; });
    // The loader's own screen names "lLoading"; the navigation generation's has a text of its
    // own (empty without a language file) and percents of its own.
    gMapServices.showLoadingProgress = [](int32_t percent, const char* text) {
      if (*text != 0)
        gPercents.push_back(percent);
      else
        gNavigationPercents.push_back(percent);
    };
    gMapLoadHooks = MapLoadHooks();
    gMapLoadHooks.endLoadingPaper = [] { gEvents.push_back("end"); };
    gMapLoadHooks.addSpecialObjectTrigger = [](int32_t x, int32_t y, int32_t player) {
      gEvents.push_back("trigger " + std::to_string(x) + "," + std::to_string(y) + " p" +
                        std::to_string(player));
    };
    for (int id : {232, 233})
      map.Define(id, 0, false);
    map.Define(300, 4, false, 2, 3);
    map.DefineBuildingType(12, &map.Define(400, 2, false, 1, 1)).Zivotu = 100;
  }
  // The unit whose anchor is the cell.
  static cUnit* UnitAt(int32_t x, int32_t y) {
    const int32_t id = gWorld.mapa.Cell(x, y).contents.occupant;
    return id > 0 ? &gWorld.objekty.units[id] : nullptr;
  }
  void TearDown() override {
    platform::SetDebugOutputSink(previousSink);
    gWorld.shots.RemoveAll();
    gMapLoadHooks = MapLoadHooks();
    gGame.Players.reset();
    gGame.PlayerCount = 0;
    gGame.Towns.reset();
    gGame.TownCount = 0;
    gGame.ConsolePlayer = nullptr;
    gGame.GameRunning = false;
    gWorld.gameRunning = 0;
  }

  // The tiny map: 12 x 14 cells, two players and two towns.
  MapFileWriter Tiny(uint32_t karelsRace = 0) {
    MapFileWriter w;
    w.SetRecordSize(MapFileWriter::kPlayers, 158);
    w.AddRecord(MapFileWriter::kPlayers, Player("Stroj", 1, 0, {{2, 3}}));
    w.AddRecord(MapFileWriter::kPlayers, Player("Karel", 0, 0, {{1, 1}, {2, 2}}, karelsRace));
    w.AddRecord(MapFileWriter::kTowns,
                RecordBytes().U8(1).Name("Mesto").U32(0).U32(2).U32(1).U32(40).U32(50));
    w.AddRecord(MapFileWriter::kTowns, RecordBytes().U8(1).Name("Cizi").U32(0).U32(9));
    // A building of the town without an owner, which reveals nothing to the console player.
    w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(400).U32(2));
    w.SetSize(12, 14);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 12; ++x)
        w.SetCell(x, y, MakeGroundWord(1, x % 4, y % 8, 5)); // terrain type 1
    w.SetCell(4, 4, MakeGroundWord(0, 0, 0, 0));
    w.SetCell(5, 4, MakeGroundWord(12, 0, 0, 0)); // shallow water
    w.SetCell(6, 4, MakeGroundWord(15, 0, 0, 0)); // no type: read as code 0
    w.SetCell(7, 4, MakeGroundWord(15, 0, 0, 0));
    // Thing 300 (2 rows of 3 cells) anchored at (6, 9) with its offsets (-16, 24).
    w.SetCell(6, 9, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, -16, 24, mapfile::kThing),
              300);
    // A money deposit whose amount lies in the cell before it; a raw-material deposit in
    // column 0; a deposit after an effect thing.
    w.SetCell(2, 6, MakeGroundWord(1, 0, 0, 0), 0, 500);
    w.SetCell(3, 6, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              232);
    w.SetCell(0, 11, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              233);
    w.SetCell(8, 2, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              1271);
    w.SetCell(9, 2, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              232);
    w.SetCell(10, 12, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              231);
    w.SetCell(1, 1, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing), 5);
    w.SetCell(5, 12, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding),
              1);
    w.SetView(99, 99);
    return w;
  }

  void Load(const MapFileWriter& w, int32_t local = -1) {
    dir.WriteFile("m.sav", w.ObjectFile());
    dir.WriteFile("m.map", w.TerrainFile());
    gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", local);
  }
};

TEST_F(MapLoaderTest, TinyMapCellsThingsAndDeposits) {
  gGame.Timers.MsClock = 5000;
  gGame.Timers.GameSecondClock = 77;
  gGame.PersonTypes[5]->DamageDealtByType = gGame.PersonTypes[5]->DamageTakenByType = 7;
  gGame.PersonTypes[0]->DamageTakenByType = 7; // row 0 has no Id
  Load(Tiny());
  EXPECT_EQ(gGame.PersonTypes[5]->DamageDealtByType, 0);
  EXPECT_EQ(gGame.PersonTypes[5]->DamageTakenByType, 0);
  EXPECT_EQ(gGame.PersonTypes[0]->DamageTakenByType, 7);
  gGame.PersonTypes[0]->DamageTakenByType = 0;
  EXPECT_EQ(gGame.Timers.MsClock, 0);
  EXPECT_EQ(gGame.Timers.GameSecondClock, 0);
  EXPECT_TRUE(gGame.MapReady);
  cMapa& m = gWorld.mapa;
  ASSERT_EQ(m.W, 12);
  ASSERT_EQ(m.H, 14);
  EXPECT_EQ(m.Cell(3, 7).terrainType, 1);
  EXPECT_EQ(m.Cell(3, 7).variant, 3);
  EXPECT_EQ(m.Cell(3, 7).terrain.height, 7);
  EXPECT_EQ(m.Cell(4, 4).terrainType, 2);
  EXPECT_EQ(m.Cell(5, 4).terrainType, 13);
  EXPECT_EQ(m.Cell(6, 4).terrainType, 2);
  // The LoadMap line, one line for the two cells of code 15, two zero amounts.
  EXPECT_EQ(std::count(gDebug.begin(), gDebug.end(), '\n'), 4) << gDebug;
  EXPECT_NE(gDebug.find("LoadMap(m.map)\n"), std::string::npos);
  EXPECT_NE(gDebug.find("PenizeNeboSurovina v objektu na pozici [0,11] = 0\n"), std::string::npos);
  EXPECT_NE(gDebug.find("PenizeNeboSurovina v objektu na pozici [9,2] = 0\n"), std::string::npos);
  EXPECT_EQ(m.Cell(2, 6).wallLight[0], 500 & 0xFF);
  EXPECT_EQ(m.Cell(2, 6).wallLight[1], 500 >> 8);
  EXPECT_EQ(m.Cell(1, 1).wallTexture, 5);
  EXPECT_EQ(gWorld.mapHasWalls, 1);

  // The thing: anchor, part cells with their place in the footprint, hit points by kind.
  const MapCell& anchor = m.Cell(6, 9);
  EXPECT_EQ(anchor.contents.thing, 300);
  EXPECT_EQ(anchor.contents.thingRow, -16);
  EXPECT_EQ(anchor.contents.thingColumn, 24);
  EXPECT_EQ(anchor.contents.thingHitPoints, 40);
  int parts = 0;
  m.VisitThingCells(6, 9, 2, 3, false, [&](int32_t x, int32_t y, int32_t row, int32_t column) {
    if (row == 0 && column == 0)
      return;
    ++parts;
    EXPECT_EQ(m.Cell(x, y).contents.thing, -300) << x << "," << y;
    EXPECT_EQ(m.Cell(x, y).contents.thingRow, row);
    EXPECT_EQ(m.Cell(x, y).contents.thingColumn, column);
  });
  EXPECT_EQ(parts, 5);

  // Things 231 and 1271 leave no thing, only their trigger and effect.
  EXPECT_EQ(m.Cell(10, 12).contents.thing, 0);
  EXPECT_EQ(m.Cell(8, 2).contents.thing, 0);
  EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "trigger 10,12 p2"), gEvents.end());
  // The effect of thing 1271 (definition 123) stands on its cell, tinted.
  const cShot* glow = gWorld.shots.FindAtCell(8, 2);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->definition, &gWorld.efects.definitions[123]);
  EXPECT_EQ(glow->followTerrain, 1);
  EXPECT_EQ(glow->drawMode, 1);
  EXPECT_EQ((std::vector<float>{glow->tintR, glow->tintG, glow->tintB, glow->tintA}),
            (std::vector<float>{255.0f, 50.0f, 100.0f, 70.0f}));
  EXPECT_EQ(glow->next, &gWorld.shots.shots[0]); // the only shot
  const cUnit* building = UnitAt(5, 12);
  ASSERT_TRUE(building != nullptr && building->building != nullptr);
  EXPECT_EQ(building->building->buildingType->Id, 12);

  ASSERT_EQ(m.depositCount, 3);
  const sDeposit expected[] = {{1, 9, 2, 0, 0}, {1, 3, 6, 500, 0}, {1, 0, 11, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    const sDeposit& d = m.deposits[i + 1];
    EXPECT_EQ(d.state, expected[i].state);
    EXPECT_EQ(d.x, expected[i].x);
    EXPECT_EQ(d.y, expected[i].y);
    EXPECT_EQ(d.firstAmount, expected[i].firstAmount);
    EXPECT_EQ(d.secondAmount, expected[i].secondAmount);
  }
  EXPECT_EQ(m.Cell(3, 6).contents.thing, 232);

  // The remembered copies equal the live ones; the phase table comes from seed 12345.
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 14; ++y) {
      const MapCell& c = m.Cell(x, y);
      ASSERT_EQ(c.remembered.thing, c.contents.thing);
      ASSERT_EQ(c.remembered.thingRow, c.contents.thingRow);
      ASSERT_EQ(c.rememberedTerrain.height, c.terrain.height);
      ASSERT_EQ(c.rememberedTerrain.shade, c.terrain.shade);
      ASSERT_EQ(c.fogged, 1);
    }
  uint32_t state = 12345;
  for (int n = 0; n < 128 * 128; ++n) {
    state = state * 214013u + 2531011u;
    ASSERT_EQ(m.PhaseTable[(n % 128) * 128 + n / 128], static_cast<uint8_t>((state >> 16) & 0x7FFF)) << n;
  }

  // The view was centred on (10, 10): centring there again changes nothing.
  const int32_t first[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  const float origin[2] = {gWorld.originX, gWorld.originY};
  gWorld.zoom.CenterOn(10, 10);
  EXPECT_EQ(gWorld.viewOrigin[0], first[0]);
  EXPECT_EQ(gWorld.viewOrigin[1], first[1]);
  EXPECT_EQ(gWorld.originX, origin[0]);
  EXPECT_EQ(gWorld.originY, origin[1]);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999);
  EXPECT_EQ(m.loading, 0);
  EXPECT_TRUE(gGame.GameRunning);
  ASSERT_TRUE(m.OpenWaterDistanceGrid && m.LandDistanceGrid);
  EXPECT_EQ(m.LandDistanceGrid[4 * 12 + 5], 1);
}

TEST_F(MapLoaderTest, LoadingPercents) {
  Load(Tiny());
  ASSERT_FALSE(gPercents.empty());
  EXPECT_TRUE(std::is_sorted(gPercents.begin(), gPercents.end()));
  const std::vector<int> head(gPercents.begin(), gPercents.begin() + 6);
  // Start, terrain pass row 0, object pass rows 0 and 10, part coordinates, remembered state.
  EXPECT_EQ(head, (std::vector<int>{0, 0, 10, 10 + 20 * 10 / 14, 30, 35}));
  EXPECT_EQ(std::count_if(gPercents.begin(), gPercents.end(), [](int p) { return p >= 40 && p < 45; }), 19);
  EXPECT_EQ(std::count_if(gPercents.begin(), gPercents.end(), [](int p) { return p >= 45 && p < 50; }), 19);
  // The computer player's data from 50 % to 85 %: building records, guard posts, then the
  // navigation data generated (no file yet) with its own screen from 0 %, then the points.
  EXPECT_EQ(std::count_if(gPercents.begin(), gPercents.end(), [](int p) { return p >= 50 && p < 60; }), 19);
  EXPECT_EQ(std::count_if(gPercents.begin(), gPercents.end(), [](int p) { return p >= 60 && p < 75; }), 19);
  ASSERT_FALSE(gNavigationPercents.empty());
  EXPECT_EQ(gNavigationPercents.front(), 0);
  // One step per terrain type in use: 1, 2 and 13.
  const std::vector<int> tail(gPercents.end() - 3, gPercents.end());
  EXPECT_EQ(tail, (std::vector<int>{90 + 10 * 1 / 32, 90 + 10 * 2 / 32, 90 + 10 * 13 / 32}));
  EXPECT_EQ(gEvents.back(), "end");
}

TEST_F(MapLoaderTest, PlayersTownsAndRelations) {
  gGame.SharedVision[1][5] = true;
  Load(Tiny());
  ASSERT_EQ(gGame.PlayerCount, 3);
  ASSERT_EQ(gGame.TownCount, 3);
  cPlayer& machine = *gGame.Players[1];
  cPlayer& karel = *gGame.Players[2];
  EXPECT_EQ(gGame.ConsolePlayer, &karel) << "the first human player in use";
  EXPECT_EQ(machine.Name, "Stroj");
  EXPECT_EQ(machine.Control.flag, 1);
  EXPECT_EQ(karel.Colour[0], 0x56);
  EXPECT_EQ(karel.Colour[1], 0x34);
  EXPECT_EQ(karel.Colour[2], 0x12);
  EXPECT_EQ(karel.Penize, 1000);
  EXPECT_EQ(karel.Surovina, 40);
  EXPECT_EQ(karel.tag, 7u);
  EXPECT_EQ(fixtures::MemberValue(karel, "Penize").type, kValueObject) << "the members are registered";
  EXPECT_EQ(gGame.Relations[1][2], kRelationAllied);
  EXPECT_EQ(gGame.Relations[2][1], kRelationHostile);
  EXPECT_EQ(gGame.Relations[2][2], kRelationNeutral) << "the block holds the player's own entry too";
  EXPECT_FALSE(gGame.SharedVision[1][5]) << "a computer player 1 starts with only its own pair";
  EXPECT_TRUE(gGame.SharedVision[1][1] && gGame.SharedVision[2][2]);

  const cTown& town = *gGame.Towns[1];
  EXPECT_EQ(town.Name, "Mesto");
  EXPECT_EQ(town.OwnerPlayer, &karel);
  EXPECT_EQ(town.PocetLidi, 40);
  EXPECT_EQ(town.members.size(), 20u) << "the town's members are registered";
  EXPECT_EQ(gGame.Towns[2]->OwnerPlayer, nullptr) << "owner 9 lies outside the player table";
}

TEST_F(MapLoaderTest, TheBuildingClustersAreCompleteWhenTheLoadEnds) {
  // A building of Karel's town beside the ownerless one; a clustering of the last map still
  // runs.
  MapFileWriter w = Tiny();
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(400).U32(1));
  w.SetCell(9, 6, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding), 2);
  gAiBaseClusters.Start(kAiClusterRadius);
  Load(w);
  EXPECT_FALSE(gAiBaseClusters.Running());
  ASSERT_EQ(gAiBaseClusters.Current().size(), 1u);
  const cUnit* building = UnitAt(9, 6);
  ASSERT_NE(building, nullptr);
  ASSERT_NE(building->building, nullptr);
  auto& [owner, cluster] = *gAiBaseClusters.Current().begin();
  MapCoord centre;
  int32_t count = 0;
  cluster->GetCentre(centre, count);
  EXPECT_EQ(owner, 2);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(centre, (MapCoord{building->building->position[0], building->building->position[1]}));
  gAiBaseClusters.Clear();
}

// The load unloads the last map (full light, no fade) and ends with the new map fading in from
// black at a quarter a second.
TEST_F(MapLoaderTest, TheNewMapFadesInFromBlack) {
  gDarkening = 0.6f;
  gDarkeningChange = -0.25f;
  Load(Tiny());
  EXPECT_EQ(gDarkening, 0.0f);
  EXPECT_EQ(gDarkeningChange, 0.25f);
  gWorld.mapa.UnloadMap();
  EXPECT_EQ(gDarkening, 1.0f);
  EXPECT_EQ(gDarkeningChange, 0.0f);
  gDarkening = gDarkeningChange = 0.0f;
}

TEST_F(MapLoaderTest, EveryLoadNumbersTheTacticalRecordsFromOne) {
  MapFileWriter w = Tiny();
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(400).U32(1));
  w.SetCell(9, 6, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding), 2);
  const auto serials = [] {
    std::vector<int32_t> all;
    for (int32_t i = 0; i < gGame.PlayerCount; ++i)
      if (gGame.Players[i])
        for (const cTacInfo& record : gGame.Players[i]->TacticalInfo)
          all.push_back(record.serial);
    return all;
  };
  cTacInfo earlier;
  for (int i = 0; i < 50; ++i)
    AssignNextSerial(earlier); // the counter of a process that has played before
  Load(w);
  const std::vector<int32_t> first = serials();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(*std::min_element(first.begin(), first.end()), 1);
  Load(w);
  EXPECT_EQ(serials(), first) << "a second load numbers them as a single one";
  gAiBaseClusters.Clear();
}

TEST_F(MapLoaderTest, LocalPlayerIndexWinsAndKeepsTheComputerMark) {
  gGame.SharedVision[1][5] = true;
  Load(Tiny(), 1);
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(gGame.Players[1]->Control.flag, 1);
  EXPECT_TRUE(gGame.SharedVision[1][5]) << "a human player 1 keeps its flag rows";
}

TEST_F(MapLoaderTest, CharactersTwoAndThreePresetRelations) {
  MapFileWriter w = Tiny();
  w.AddRecord(MapFileWriter::kPlayers, Player("Mirny", 1, 3, {}));
  Load(w);
  EXPECT_EQ(gGame.Relations[3][1], kRelationNeutral);
  EXPECT_EQ(gGame.Relations[1][3], kRelationNeutral);
  EXPECT_EQ(gGame.Relations[3][3], kRelationNeutral);
  EXPECT_EQ(gGame.Relations[3][2], kRelationAllied) << "allied with the console player";
  EXPECT_EQ(gGame.Relations[2][3], kRelationAllied);
}

TEST_F(MapLoaderTest, ResearchBlocksOfAPlayerRecord) {
  // Spell 1 adds building type 2, spell 2 adds person type 1.
  sEffectDefinition addsBuilding;
  sEffectDefinition addsPerson;
  addsBuilding.add_Build = 2;
  addsPerson.add_Person = 1;
  // count + 1 rows, as the table loader makes them.
  gGame.SpellTypeCount = 3;
  gGame.SpellTypes = std::make_unique<cRefPtr<cSpellType>[]>(4);
  gGame.UpgradeTypeCount = 3;
  gGame.UpgradeTypes = std::make_unique<cRefPtr<cUpgradeType>[]>(4);
  for (int i = 0; i < 4; ++i) {
    gGame.SpellTypes[i] = AdoptRef(new cSpellType);
    gGame.UpgradeTypes[i] = AdoptRef(new cUpgradeType);
  }
  gGame.SpellTypes[1]->TargetEffect = &addsBuilding;
  gGame.SpellTypes[2]->TargetEffect = &addsPerson;
  // A stored applied upgrade is applied again: its population bonus is added once.
  gGame.UpgradeTypes[1]->Id = 1;
  gGame.UpgradeTypes[1]->bPopulace = 7;

  MapFileWriter w = Tiny();
  w.SetRecordSize(MapFileWriter::kPlayers, 158 + 1001 + 1001 + 20 + 501);
  std::string upgrades(1001, '\0'), buildings(1001, '\0'), persons(501, '\0');
  upgrades[1] = 3;
  upgrades[2] = 2;
  buildings[1] = 3;
  buildings[2] = 2;
  persons[1] = 2;
  persons[2] = 3;
  RecordBytes record = Player("Vyzkum", 1, 0, {});
  record.Raw(upgrades).Raw(buildings).U32(5).U32(6).U32(7).U32(0).U32(9).Raw(persons);
  w.AddRecord(MapFileWriter::kPlayers, record);
  Load(w);

  ASSERT_EQ(gGame.PlayerCount, 4);
  const cPlayer& p = *gGame.Players[3];
  EXPECT_EQ(p.UpgradeStates.Get(1), kStateAvailable);
  EXPECT_EQ(p.HousingBonus, 7);
  EXPECT_EQ(p.UpgradeStates.Get(2), 2) << "any other upgrade state is stored";
  EXPECT_EQ(p.BuildStates.Get(1), kStateAvailable);
  EXPECT_EQ(p.BuildStates.Get(2), kStateForbidden) << "anything but available forbids";
  EXPECT_EQ(p.PersonStates.Get(1), kStateForbidden);
  EXPECT_EQ(p.PersonStates.Get(2), kStateAvailable);
  EXPECT_EQ(p.SpellStates.Get(1), kStateForbidden) << "follows building type 2";
  EXPECT_EQ(p.SpellStates.Get(2), kStateForbidden) << "follows person type 1";
  EXPECT_EQ(p.MaxWorkersCount, 5);
  EXPECT_EQ(p.MaxHousesCount, 6);
  EXPECT_EQ(p.MaxUnitsCount, 7);
  EXPECT_EQ(p.LimitA, static_cast<int32_t>(mapfile::kUnlimited)) << "a limit of 0 is no limit";
  EXPECT_EQ(p.LimitB, 9);
  // The ranking of the person types, rebuilt at the end of the load: only the available one.
  ASSERT_EQ(p.PersonRanking.size(), 1u);
  EXPECT_EQ(p.PersonRanking.begin()->second, 2);

  gGame.Players.reset();
  gGame.PlayerCount = 0;
  gGame.SpellTypes.reset();
  gGame.SpellTypeCount = 0;
  gGame.UpgradeTypes.reset();
  gGame.UpgradeTypeCount = 0;
}

TEST_F(MapLoaderTest, ALoadStartsWithoutTheNotesOfTheLastMap) {
  Objectives::AddMain("Win", nullptr);
  Objectives::AddOptional("Win well", nullptr);
  Objectives::AddTip("Tip", "Look left");
  gNotes.flag = 0;
  Load(Tiny());
  EXPECT_EQ(gNotes.mainList, nullptr);
  EXPECT_EQ(gNotes.optionalList, nullptr);
  EXPECT_EQ(gNotes.infoList, nullptr);
  EXPECT_EQ(gNotes.flag, 1);
}

TEST_F(MapLoaderTest, TheLevelsLightGivesTheFogItsShades) {
  // A level starts from the start date whatever hour the game before it ended at: its light is
  // that of the start date, the same after a calendar at 2:00 and at 23:00.
  gGame.Timers.SetStartDate();
  float start[2] = {};
  ComputeCalendarLight(gGame.Timers, start[0], start[1]);
  const struct {
    int32_t hour;
    int32_t lightMode;
    float lit;
    float dim;
  } cases[] = {{2, 0, start[0], start[1]}, {23, 0, start[0], start[1]}, {2, 1, 0.8f, 0.32f}, {23, 1, 0.8f, 0.32f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hour " << c.hour << ", light mode " << c.lightMode);
    // The calendar the game before the level ended with.
    gGame.Timers.SetDateTime(1200, 1, 1, c.hour, 0, 0);
    gGame.Timers.LightMode = c.lightMode;
    // Shades no case expects, so that a load that set none fails.
    gWorld.fogLit = 0.5f;
    gWorld.fogDim = 0.1f;
    Load(Tiny());
    cMapa& m = gWorld.mapa;
    m.SightGrid[cMapa::GridIndex(3, 3)] = 1;
    m.Cell(4, 4).explored = 1;
    EXPECT_FLOAT_EQ(m.FogShadeAt(3, 3, nullptr), c.lit) << "a cell in sight";
    EXPECT_FLOAT_EQ(m.FogShadeAt(4, 4, nullptr), c.dim) << "an explored cell out of sight";
    EXPECT_EQ(m.FogShadeAt(5, 5, nullptr), 0.0f);
    m.SightGrid[cMapa::GridIndex(3, 3)] = 0;
  }
  gGame.Timers.LightMode = 0;
  gWorld.fogLit = 1.0f;
  gWorld.fogDim = 0.4f;
}

TEST_F(MapLoaderTest, TheConsoleRaceGivesTheFogItsSenseFlag) {
  gGame.RaceCount = 3;
  gGame.Races = std::make_unique<cRaceType[]>(4);
  gGame.Races[3].RaceFlags = 1; // the one race that senses
  const struct {
    uint32_t race;
    int32_t local;
    uint8_t sense;
  } cases[] = {{3, -1, 1}, {2, -1, 0}, {3, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "race " << c.race << ", local player " << c.local);
    gWorld.consoleRaceSense = 7;
    // Karel, the first human player, plays the race; with local player 1 the machine is the
    // console player and plays none.
    Load(Tiny(c.race), c.local);
    EXPECT_EQ(gWorld.consoleRaceSense, c.sense);
  }
  gWorld.consoleRaceSense = 0;
  gGame.Races.reset();
  gGame.RaceCount = 0;
}

TEST_F(MapLoaderTest, AMineTakesItsDepositAsTheObjectPassMeetsIt) {
  cBuildingType& mineType = map.DefineBuildingType(43, &map.Define(401, 2, false, 1, 1));
  mineType.tag = 0x20;
  mineType.SpecialFlags = 1; // a money mine
  // A map large enough for the mine's 8 x 8 block, with a money deposit before the mine and
  // one after it in the order of the pass.
  MapFileWriter w;
  w.SetRecordSize(MapFileWriter::kPlayers, 158);
  w.AddRecord(MapFileWriter::kPlayers, Player("Karel", 0, 0, {}));
  w.AddRecord(MapFileWriter::kTowns, RecordBytes().U8(1).Name("Mesto").U32(0).U32(1).U32(1).U32(40).U32(50));
  // Valid, type, definition, town, cell, progress and the stored amount.
  w.SetRecordSize(MapFileWriter::kBuildings, 29);
  w.AddRecord(MapFileWriter::kBuildings,
              RecordBytes().U8(1).U32(43).U32(401).U32(1).I32(10).I32(8).U8(100).U32(700).U8(100));
  w.SetSize(24, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 24; ++x)
      w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0));
  const uint16_t thing = MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing);
  w.SetCell(19, 1, MakeGroundWord(1, 0, 0, 0), 0, 300);
  w.SetCell(20, 1, MakeGroundWord(1, 0, 0, 0), thing, 232);
  w.SetCell(10, 8, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding), 1);
  w.SetCell(19, 27, MakeGroundWord(1, 0, 0, 0), 0, 400);
  w.SetCell(20, 27, MakeGroundWord(1, 0, 0, 0), thing, 232);
  Load(w);
  ASSERT_NE(UnitAt(10, 8), nullptr);
  cHouse* house = UnitAt(10, 8)->building;
  ASSERT_NE(house, nullptr);
  EXPECT_EQ(house->money, 700);
  // Entries are numbered in the order of the pass: the deposit of row 1, the mine, row 27.
  ASSERT_EQ(gWorld.mapa.depositCount, 3);
  EXPECT_EQ(house->mineRecord, 2);
  EXPECT_EQ(gWorld.mapa.deposits[1].firstAmount, 300);
  EXPECT_EQ(gWorld.mapa.deposits[2].firstAmount, 700);
  EXPECT_EQ(gWorld.mapa.deposits[3].firstAmount, 400);
  MapCoord p;
  gWorld.mapa.StepDirection(p, 10, 8, kDirSE, 4);
  gWorld.mapa.StepDirection(p, p.x, p.y, kDirSW, 4);
  EXPECT_EQ(gWorld.mapa.Cell(p.x, p.y).contents.thing, 232);
}

TEST(MapDeposits, AFullTableStopsAdding) {
  TestMap map(20, 20);
  for (int i = 1; i < cMapa::kDeposits; ++i)
    ASSERT_EQ(map->AddDeposit(1, i % 20, 0, i, 0), i);
  EXPECT_EQ(map->AddDeposit(1, 5, 5, 1, 0), 0);
  EXPECT_EQ(map->depositCount, cMapa::kDeposits - 1);
}

using MapLoaderDeathTest = MapLoaderTest;

TEST(MapMineDeathTest, OverlappingMineBlocksAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestMap map(40, 40, OnWorldMap{});
  map->depositCount = 0;
  cBuildingType mineType;
  mineType.Id = 43;
  mineType.tag = 0x20;
  mineType.SpecialFlags = 1; // a money mine
  auto mine = [&](int slot, int x, int y) -> cUnit& {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Building);
    unit.building->buildingType = &mineType;
    unit.building->position[0] = x;
    unit.building->position[1] = y;
    unit.building->tag = 900;
    return unit;
  };
  cUnit& first = mine(3, 10, 10);
  map->SettleMine(first);
  EXPECT_EQ(first.building->money, 900);
  EXPECT_EQ(first.building->mineRecord, 1);
  MapCoord p;
  map->StepDirection(p, 10, 10, kDirSE, 4);
  map->StepDirection(p, p.x, p.y, kDirSW, 4);
  EXPECT_EQ(map.Cell(p.x, p.y).contents.thing, 232);
  int blocked = 0;
  map->VisitThingCells(p.x, p.y, 8, 8, true, [&](int32_t x, int32_t y, int32_t, int32_t) {
    blocked += map.Cell(x, y).contents.thing == -232;
  });
  EXPECT_EQ(blocked, 63);
  EXPECT_EQ(map->deposits[1].x, p.x);
  EXPECT_EQ(map->deposits[1].firstAmount, 900);
  // Two rows further north: its block starts inside the first one.
  cUnit& second = mine(4, 10, 8);
  EXPECT_EXIT(map->SettleMine(second), testing::ExitedWithCode(3), "Chybny dul na pozici 10x8");
}

TEST_F(MapLoaderDeathTest, UnknownThingIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MapFileWriter w = Tiny();
  w.SetCell(2, 2, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 301);
  EXPECT_EXIT(Load(w), testing::ExitedWithCode(3), "Invalid object at position 2x2");
  w.SetCell(2, 2, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
            20000);
  EXPECT_EXIT(Load(w), testing::ExitedWithCode(3), "Invalid object at position 2x2");
}

} // namespace

}  // namespace maploader_tests
