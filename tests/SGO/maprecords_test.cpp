// The buildings and soldiers of a map file, loaded by the map loader as units: the records'
// checks, the values they give the units, sight and refresh after the passes, and a saved map
// that reads back to the same object file.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/sgo.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::MapFileWriter;
using fixtures::OnWorldMap;
using fixtures::RecordBytes;
using fixtures::TestMap;
using mapfile::MakeContentWord;
using mapfile::MakeGroundWord;


// A soldier record as the saver writes it (68 bytes) and the fields after it.
RecordBytes SoldierRecord(uint32_t type, uint32_t owner, int32_t x, int32_t y, const std::string& name = "") {
  RecordBytes r;
  r.U8(1).U32(type).U32(owner).U32(0).I32(x).I32(y).Name(name).I32(-1).I32(-1).I32(-1).U32(0);
  return r;
}

struct MapRecordsTest : testing::Test {
  fixtures::TempDirectory dir;
  TestMap map{1, 1, OnWorldMap{}};
  MapFileWriter w;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    map->InitMapWorkBuffers();
    gMapLoadHooks = MapLoadHooks();
    cBuildingType& hall = map.DefineBuildingType(12, &map.Define(400, 2, false, 2, 2));
    hall.Zivotu = 200;
    hall.Doba = 100;
    hall.Dohled = 5;
    for (int i = 0; i < 3; ++i) // as the table loader fills empty pictures
      hall.ObjectDefs[i] = hall.ObjectDefs[3];
    map.DefineBuildingType(89, &map.Define(401, 2, false, 1, 1)).Zivotu = 10;
    cPersonType& walker = map.DefinePersonType(3);
    walker.Name = "Pesak";
    walker.base.properties[0] = 8;
    walker.base.properties[1] = 6;
    walker.base.properties[2] = 40;
    walker.base.properties[4] = 4;
    w.SetRecordSize(MapFileWriter::kPlayers, 49);
    // A computer player and a human one; a town of each.
    w.AddRecord(MapFileWriter::kPlayers, RecordBytes().U8(1).Name("Stroj").U32(0).U8(1).U32(0).U32(0).U32(0));
    w.AddRecord(MapFileWriter::kPlayers, RecordBytes().U8(1).Name("Karel").U32(0).U8(0).U32(0).U32(0).U32(0));
    w.AddRecord(MapFileWriter::kTowns,
                RecordBytes().U8(1).Name("Hrad").U32(0).U32(1).U32(0).U32(0).U32(0).U32(0));
    w.AddRecord(MapFileWriter::kTowns,
                RecordBytes().U8(1).Name("Ves").U32(0).U32(2).U32(1).U32(0).U32(0).U32(0));
    w.SetSize(40, 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 40; ++x)
        w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0));
  }
  void TearDown() override {
    gMapLoadHooks = MapLoadHooks();
    gGame.GameRunning = false;
    gWorld.gameRunning = 0;
  }
  void Building(int32_t x, int32_t y, uint32_t ordinal) {
    w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding),
              static_cast<uint16_t>(ordinal));
  }
  void Soldier(int32_t x, int32_t y, uint32_t ordinal) {
    w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kSoldier),
              static_cast<uint16_t>(ordinal));
  }
  void Load() {
    dir.WriteFile("m.sav", w.ObjectFile());
    dir.WriteFile("m.map", w.TerrainFile());
    gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", -1);
  }
  static cUnit* UnitAt(int32_t x, int32_t y) {
    const int32_t id = gWorld.mapa.Cell(x, y).contents.occupant;
    return id > 0 ? &gWorld.objekty.units[id] : nullptr;
  }
};

TEST_F(MapRecordsTest, BuildingRecordsByTownTypeAndProgress) {
  w.SetRecordSize(MapFileWriter::kBuildings, 29);
  // The town hall of town 2 at half progress and 60 % health, a building without a town, a
  // building of type 89 named in town 2, and a type the table lacks.
  w.AddRecord(MapFileWriter::kBuildings,
              RecordBytes().U8(1).U32(12).U32(400).U32(2).I32(10).I32(20).U8(50).U32(0).U8(60).U8(0).U8(7));
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(12).U32(400).U32(0).I32(20).I32(20).U8(100));
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(89).U32(401).U32(2).I32(30).I32(20).U8(100));
  w.AddRecord(MapFileWriter::kBuildings, RecordBytes().U8(1).U32(13).U32(400).U32(2).I32(30).I32(30).U8(100));
  Building(10, 20, 1);
  Building(20, 20, 2);
  Building(30, 20, 3);
  Building(30, 30, 4);
  Building(30, 40, 9); // an ordinal beyond the section
  Load();

  cUnit* hall = UnitAt(10, 20);
  ASSERT_TRUE(hall != nullptr && hall->building != nullptr);
  const cHouse& house = *hall->building;
  EXPECT_EQ(house.info[0].town, gGame.Towns[2].Get());
  EXPECT_EQ(gGame.Towns[2]->TownHall.Get(), hall);
  EXPECT_EQ(house.info[0].buildPercent, 50);
  EXPECT_EQ(house.info[0].buildCounter, 50);
  EXPECT_EQ(house.info[0].maxHitPoints, 100);
  EXPECT_EQ(house.info[0].damage, 80) << "40 % of the full hit points at creation";
  EXPECT_EQ(house.info[0].hitPoints, 20);
  EXPECT_EQ(house.info[1].hitPoints, 20) << "the remembered copy";
  EXPECT_EQ(hall->animation, gGame.BuildingTypes[12]->ObjectDefs[3]);
  EXPECT_EQ(hall->sightValue, 20.0f);
  EXPECT_EQ(hall->mapByte2, 7);

  EXPECT_EQ(UnitAt(20, 20), nullptr) << "town 0 is skipped";
  cUnit* own = UnitAt(30, 20);
  ASSERT_TRUE(own != nullptr && own->building != nullptr);
  EXPECT_EQ(own->building->info[0].town, gGame.Towns[0].Get()) << "type 89 belongs to no town";
  EXPECT_EQ(UnitAt(30, 30), nullptr);
  EXPECT_EQ(UnitAt(30, 40), nullptr);
}

TEST_F(MapRecordsTest, SoldierRecordsGiveTheirValues) {
  w.SetRecordSize(MapFileWriter::kSoldiers, 96);
  auto full = [](uint32_t owner, int32_t x, int32_t y, uint32_t behaviour, int32_t mode, int32_t hp) {
    RecordBytes r = SoldierRecord(3, owner, x, y, "Pesak");
    r.U32(behaviour).I32(mode).U32(2).I32(hp).I32(0).I32(0);
    return r;
  };
  // Behaviours 0, 1, 2 and 7 of the computer player; a human soldier; one whose cell differs.
  w.AddRecord(MapFileWriter::kSoldiers, full(1, 10, 20, 0, 0, 30));
  w.AddRecord(MapFileWriter::kSoldiers, full(1, 12, 20, 1, 0, 30));
  w.AddRecord(MapFileWriter::kSoldiers, full(1, 14, 20, 2, 0, 30));
  w.AddRecord(MapFileWriter::kSoldiers, full(1, 16, 20, 7, 0, 30));
  RecordBytes human = SoldierRecord(3, 2, 18, 20, "Jan");
  human.Raw(std::string()).U32(0).I32(-1).U32(2).I32(25).I32(22).I32(33);
  w.AddRecord(MapFileWriter::kSoldiers, human);
  w.AddRecord(MapFileWriter::kSoldiers, full(1, 5, 5, 0, 0, 30));
  for (int i = 0; i < 5; ++i)
    Soldier(10 + 2 * i, 20, static_cast<uint32_t>(i + 1));
  Soldier(20, 30, 6);
  Load();

  const uint32_t modes[] = {3, 0, 5, 0};
  for (int i = 0; i < 4; ++i) {
    cUnit* unit = UnitAt(10 + 2 * i, 20);
    ASSERT_TRUE(unit != nullptr && unit->soldier != nullptr) << i;
    EXPECT_EQ(unit->behaviour.mode, modes[i]) << i;
    EXPECT_EQ(unit->behaviour.RestoreUsePolicy, 1u) << i;
    EXPECT_EQ(unit->soldier->CurrentProps.properties[2], 30) << "the hit points as stored";
    EXPECT_EQ(unit->direction, 2);
  }
  cUnit* jan = UnitAt(18, 20);
  ASSERT_TRUE(jan != nullptr && jan->soldier != nullptr);
  EXPECT_EQ(jan->behaviour.mode, 3u) << "behaviour 0 after the human mode 1";
  EXPECT_EQ(jan->behaviour.RestoreUsePolicy, 2u);
  EXPECT_EQ(jan->soldier->CurrentProps.properties[2], 10) << "25 % of 40";
  EXPECT_EQ(jan->soldier->Name, "Jan") << "an untranslated name stays when no listed name fits";
  EXPECT_EQ(jan->soldier->BaseProps.properties[0], 8) << "-1 keeps the type's attack";
  EXPECT_EQ(jan->pendingMove, 1);
  EXPECT_EQ(jan->pendingMoveX, 22);
  EXPECT_EQ(jan->pendingMoveY, 33);
  EXPECT_EQ(UnitAt(20, 30), nullptr) << "a record whose cell is not the referring cell";
}

// The object pass marks the definitions that created units use; the map tables step after it
// clears the mark on every definition. A special object later in the pass shows the marks.
std::vector<int32_t> gMarksInPass;

TEST_F(MapRecordsTest, TheObjectPassMarksTheDefinitionsOfCreatedUnitsAndTheTablesStepClearsThem) {
  cPersonType& walker = *gGame.PersonTypes[3];
  sObjectDefinition& walking = map.Define(960, 3, false);
  sObjectDefinition& dying = map.Define(961, 3, false);
  for (sObjectDefinition*& def : walker.AnimGroups[kAnimWalk].defs)
    def = &walking;
  walker.AnimGroups[kAnimDeath].defs[7] = &dying;
  // Left from an earlier load that stopped before its tables step: cleared as well.
  gWorld.objekty.MarkLoaded(gWorld.objekty.definitions[500]);
  w.SetRecordSize(MapFileWriter::kBuildings, 29);
  w.AddRecord(MapFileWriter::kBuildings,
              RecordBytes().U8(1).U32(12).U32(400).U32(1).I32(10).I32(20).U8(100).U32(0).U8(100));
  w.AddRecord(MapFileWriter::kSoldiers, SoldierRecord(3, 1, 20, 20));
  Building(10, 20, 1);
  Soldier(20, 20, 1);
  w.SetCell(5, 45, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 231);
  gMarksInPass.clear();
  gMapLoadHooks.addSpecialObjectTrigger = [](int32_t, int32_t, int32_t) {
    for (int32_t id : {400, 401, 960, 961, 500})
      gMarksInPass.push_back(gWorld.objekty.definitions[id].loadedMark);
  };
  Load();
  ASSERT_NE(UnitAt(10, 20), nullptr);
  ASSERT_NE(UnitAt(20, 20), nullptr);
  EXPECT_EQ(gMarksInPass, (std::vector<int32_t>{1, 0, 1, 1, 1}));
  for (const sObjectDefinition& definition : gWorld.objekty.definitions)
    ASSERT_EQ(definition.loadedMark, 0) << definition.id;
}

TEST_F(MapRecordsTest, SightOnlyForUnitsTheConsolePlayerIsNotHostileTo) {
  w.AddRecord(MapFileWriter::kSoldiers, SoldierRecord(3, 1, 10, 20));
  w.AddRecord(MapFileWriter::kSoldiers, SoldierRecord(3, 2, 30, 30));
  Soldier(10, 20, 1);
  Soldier(30, 30, 2);
  Load();
  ASSERT_EQ(gGame.ConsolePlayer, gGame.Players[2].Get());
  const cMapa& m = gWorld.mapa;
  EXPECT_EQ(m.SightGrid[cMapa::GridIndex(10, 20)], 0) << "the computer player's soldier";
  EXPECT_NE(m.SightGrid[cMapa::GridIndex(30, 30)], 0) << "the console player's own";
}

// After the passes every live unit takes a hit without a damage record: hit points below 0 come
// up to 0, and a soldier at or below its death threshold is brought down.
TEST_F(MapRecordsTest, EveryLoadedUnitIsRefreshedByAHitWithoutDamage) {
  w.SetRecordSize(MapFileWriter::kSoldiers, 96);
  auto stored = [](int32_t x, int32_t hitPoints) {
    RecordBytes r = SoldierRecord(3, 2, x, 20, "Pesak");
    r.U32(0).I32(0).U32(2).I32(hitPoints).I32(0).I32(0);
    return r;
  };
  w.AddRecord(MapFileWriter::kSoldiers, stored(10, 30));
  w.AddRecord(MapFileWriter::kSoldiers, stored(12, -5));
  Soldier(10, 20, 1);
  Soldier(12, 20, 2);
  Load();
  cUnit* standing = UnitAt(10, 20);
  cUnit* down = UnitAt(12, 20);
  ASSERT_TRUE(standing != nullptr && down != nullptr);
  EXPECT_EQ(standing->soldier->CurrentProps.properties[2], 30);
  EXPECT_NE(standing->forcedCommand.code, 11);
  EXPECT_EQ(down->soldier->CurrentProps.properties[2], 0);
  EXPECT_EQ(down->forcedCommand.code, 11) << "the fall";
}

TEST_F(MapRecordsTest, ALoadedMapSavesTheSameObjectFile) {
  // Records as the saver writes them: a building of town 2, the town's hall, and a soldier with
  // the strength of its type.
  const RecordBytes building = RecordBytes().U8(1).U32(12).U32(400).U32(2).I32(10).I32(20).U8(100);
  const RecordBytes soldier =
      RecordBytes().U8(1).U32(3).U32(2).U32(0).I32(30).I32(30).Name("Jan").I32(8).I32(6).I32(40).U32(0);
  w.SetRecordSize(MapFileWriter::kTowns, 56);
  w.AddRecord(MapFileWriter::kBuildings, building);
  w.AddRecord(MapFileWriter::kSoldiers, soldier);
  Building(10, 20, 1);
  Soldier(30, 30, 1);
  Load();
  ASSERT_NE(UnitAt(10, 20), nullptr);
  ASSERT_NE(UnitAt(30, 30), nullptr);
  ASSERT_TRUE(gWorld.mapa.SaveMapFiles("s.map", "s.sav"));
  const std::string saved = dir.ReadFile("s.sav");
  EXPECT_EQ(saved, w.ObjectFile());
}

} // namespace
