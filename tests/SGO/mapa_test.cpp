// The map's cells: reset, remembered contents and terrain, and the saved form byte for byte in
// both versions, with the refusals of damaged saved maps.
#include "SGO/mapa.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/texture.h"
#include "fixtures/archivebytes.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using fixtures::ByteWriter;

// What the saved 3 x 2 map holds beyond zeros, and the knobs through which tests damage it.
struct SavedMap {
  uint8_t version = 2;
  int32_t w = 3, h = 2;
  uint8_t terrainType = 5;
  // Signed values such as this go out as their 16-bit pattern: -5 becomes 0xFFFB and -300 becomes
  // 0xFED4.
  int16_t occupant = -5;
  int16_t thing = -300;
  uint16_t shotBlock = 2;
  uint16_t bucketId = 7;
  // This also sets how many blocks SavedMapBytes writes, as entryCount does for the entries of
  // block 0. A raised count therefore comes with matching data, and the load has to refuse it for
  // its value rather than run out of bytes.
  uint32_t blockCount = 2048;
  int32_t entryCount = 1;
  uint32_t shotEntry = 5;
};

// The saved form written field by field, independently of the code under test. Cell (1, 0)
// carries values in every field; the others are zero but for their phase bytes.
std::string SavedMapBytes(const SavedMap& m) {
  ByteWriter out;
  out.U8(m.version).I32(m.w).I32(m.h);
  // The phase bytes go row by row: 1, 11, 21, then 2, 12, 22. All six differ, so swapping x and y
  // would show.
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      out.U8(10 * x + y + 1);
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      bool special = x == 1 && y == 0;
      if (special) {
        // Nine bytes: the terrain kind, explored, variant, transition turn, wall corners and the
        // four live terrain bytes. The next line adds the four remembered terrain bytes and the
        // fogged flag, 14 bytes in all.
        out.U8(m.terrainType).U8(1).U8(2).U8(3).U8(15).U8(4).U8(3).U8(9).U8(200);
        out.U8(2).U8(1).U8(6).U8(100).U8(1);
        // The live contents take 11 bytes. occupantFlagA is 1 in memory but saved as 0xFF. The
        // 0xFF after the thing is thingRow, -1 in one byte.
        out.U16(static_cast<uint16_t>(m.occupant)).U8(0xFF).U8(0).U8(7).U8(8);
        out.U16(static_cast<uint16_t>(m.thing)).U8(0xFF).U8(2).U8(9);
        // The remembered contents have the same 11-byte layout. Here the second flag byte is 0xFF,
        // for occupantMarked, while the live contents set the first, so exchanging the two flags
        // would change the bytes.
        out.U16(3).U8(0).U8(0xFF).U8(0).U8(0).U16(0).U8(0).U8(0).U8(0);
        out.U8(12).U8(0x45).U8(1).U8(2).U8(3).U8(4).U16(m.shotBlock);
      } else {
        // The four terms are the sizes of the groups written for the special cell: terrain, live
        // contents, remembered contents and wall data. With the shot block and the four bytes of
        // sight and sense a version 2 record is 42 + 2 + 4 = 48 bytes; version 1 has 46.
        for (int i = 0; i < 14 + 11 + 11 + 6; ++i)
          out.U8(0);
        out.U16(0);
      }
      // Both values fit in one byte, so version 1 can hold them without loss and both versions
      // describe the same map.
      uint32_t sight = special ? 200 : 0, sense = special ? 2 : 0;
      if (m.version == 1)
        out.U8(sight).U8(sense);
      else
        out.U16(sight).U16(sense);
    }
  }
  // The deposit records start at index 1, so there are 99. The number that FillSavedMap puts first
  // in the deposit is saved last, after the two coordinates and the two amounts.
  for (int i = 1; i < 100; ++i) {
    if (i == 1)
      out.I32(5).I32(6).I32(100).I32(200).U32(1);
    else
      out.I32(0).I32(0).I32(0).I32(0).U32(0);
  }
  out.I32(1);
  // Each bucket is a soldier count with its 16-bit ids, then a building count with its ids. Bucket
  // 0 holds soldiers 3 and 7 and building 12; an empty bucket is just two zero counts.
  for (int b = 0; b < 625; ++b) {
    if (b == 0)
      out.U32(2).U16(3).U16(m.bucketId).U32(1).U16(12);
    else
      out.U32(0).U32(0);
  }
  out.U32(m.blockCount);
  for (uint32_t block = 0; block < m.blockCount; ++block) {
    if (block == 0) {
      // A block is its entry count, its blocking count and then the entries. An entry is the
      // shot's slot plus one: the shot in slot 4 is saved as 5.
      out.I32(m.entryCount).I32(1);
      for (int e = 0; e < m.entryCount; ++e)
        out.U32(m.shotEntry);
    } else {
      out.I32(0).I32(0);
    }
  }
  // A 3 x 2 map has no inner cells, so its navigation data holds no region.
  out.Str("cGlobalMapAStarData").U8(1).U32(20).U32(230);
  for (int r = 0; r < 230; ++r)
    out.U8(2).U8(0).U16(0).U16(0).U32(0).U32(0).U32(0);
  for (int t = 0; t < 16; ++t)
    out.Str(t == 1 ? "Poust" : "").U32(t == 1 ? 1 : 0);
  return out.Bytes();
}

// The same map built in memory.
void FillSavedMap(fixtures::TestMap& map) {
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      map->PhaseTable[x * 128 + y] = static_cast<uint8_t>(10 * x + y + 1);
  MapCell& c = map.Cell(1, 0);
  c.terrainType = 5;
  c.explored = 1;
  c.variant = 2;
  c.transitionTurn = 3;
  c.wallCorners = 15;
  c.terrain = {4, 3, 9, 200};
  c.rememberedTerrain = {2, 1, 6, 100};
  c.fogged = 1;
  c.contents.occupant = -5;
  c.contents.occupantFlagA = 1;
  c.contents.byteA = 7;
  c.contents.byteB = 8;
  c.contents.thing = -300;
  c.contents.thingRow = -1;
  c.contents.thingColumn = 2;
  c.contents.thingHitPoints = 9;
  c.remembered.occupant = 3;
  c.remembered.occupantMarked = 1;
  c.wallTexture = 12;
  c.wallShape = 0x45;
  c.wallLight[0] = 1;
  c.wallLight[1] = 2;
  c.wallLight[2] = 3;
  c.wallLight[3] = 4;
  c.shotBlock = 2;
  // Sight and sense live in grids of their own, outside MapCell, yet they are saved at the end of
  // each cell's record.
  map->SightGrid[cMapa::GridIndex(1, 0)] = 200;
  map->SenseGrid[cMapa::GridIndex(1, 0)] = 2;
  map->deposits[1] = {1, 5, 6, 100, 200};
  map->depositCount = 1;
  map->soldierBuckets[0] = {3, 7};
  map->buildingBuckets[0] = {12};
  map->shotBlocks[0].count = 1;
  map->shotBlocks[0].blocking = 1;
  map->shotBlocks[0].shots[0] = &gWorld.shots.shots[4];
  map->terrainChoices[1] = {"Poust", true};
}

struct MapaTest : testing::Test {
  fixtures::ArchiveRunner runner;
  // FillSavedMap points a block at this shot, so its slot has to agree with its index for the
  // saved entry to be 5. The shots are global, hence the reset in TearDown.
  void SetUp() override { gWorld.shots.shots[4].slot = 4; }
  void TearDown() override {
    gWorld.shots.shots[4].slot = 0;
    gMapServices = MapServices();
  }
  std::string Save(cMapa& map) {
    return runner.Save([&](SerialArchive& ar) { map.Serialize(ar); });
  }
  // Returns the result of the load. The tests below expect 1 for a map that was read, -10 for
  // refused data and -1 for data that ends too early.
  int Load(cMapa& map, const std::string& bytes) {
    return runner.Load(bytes, {}, [&](SerialArchive& ar) { map.Serialize(ar); });
  }
};

TEST_F(MapaTest, SavesAThreeByTwoMapByteForByte) {
  fixtures::TestMap map(3, 2);
  FillSavedMap(map);
  EXPECT_EQ(Save(*map), SavedMapBytes({}));
}

TEST_F(MapaTest, LoadsBothVersionsIntoTheSameMap) {
  for (uint8_t version : {1, 2}) {
    SavedMap saved;
    saved.version = version;
    // The map starts at 0 x 0, so the size checked below can come only from the saved bytes.
    fixtures::TestMap map(0, 0);
    ASSERT_EQ(Load(*map, SavedMapBytes(saved)), 1) << int(version);
    EXPECT_EQ(map->W, 3);
    EXPECT_EQ(map->SightGrid[cMapa::GridIndex(1, 0)], 200);
    EXPECT_EQ(map->shotBlocks[0].shots[0], &gWorld.shots.shots[4]);
    // The navigation data read with the map is labelled again for its size.
    ASSERT_TRUE(map->regionData.landGrid);
    EXPECT_EQ(map->regionData.landGrid[5], 255);
    EXPECT_FALSE(map->regionData.IsBuilding());
    EXPECT_EQ(map->Cell(1, 0).contents.occupant, -5);
    EXPECT_EQ(map->Cell(1, 0).contents.occupantFlagA, 1);
    // Saving what was read gives the current version's bytes.
    EXPECT_EQ(Save(*map), SavedMapBytes({})) << int(version);
  }
}

TEST_F(MapaTest, PhaseBytesRepeatTheTableBeyond128Columns) {
  fixtures::TestMap map(130, 1);
  map->PhaseTable[0] = 77;
  map->PhaseTable[1 * 128] = 78;
  // The phase bytes start at offset 9, after one version byte and two 4-byte sizes. Columns 128
  // and 129 wrap to table columns 0 and 1, so they repeat 77 and 78.
  std::string bytes = Save(*map);
  EXPECT_EQ(uint8_t(bytes[9 + 128]), 77);
  EXPECT_EQ(uint8_t(bytes[9 + 129]), 78);
}

TEST_F(MapaTest, AnUnknownVersionIsReadWholeAndThenRefused) {
  SavedMap saved;
  saved.version = 3;
  fixtures::TestMap map(0, 0);
  EXPECT_EQ(Load(*map, SavedMapBytes(saved)), -10);
  // The terrain choices are the last thing in the saved form, so finding "Poust" shows that
  // reading went on to the end although the result is a refusal.
  EXPECT_EQ(map->Cell(1, 0).terrainType, 5);
  EXPECT_EQ(map->terrainChoices[1].name, "Poust");

  // Version 0 is refused earlier than version 3: not even the width is taken over.
  saved.version = 0;
  fixtures::TestMap untouched(0, 0);
  EXPECT_EQ(Load(*untouched, SavedMapBytes(saved)), -10);
  EXPECT_EQ(untouched->W, 0);
}

TEST_F(MapaTest, DamagedSavedMapsAreRefused) {
  struct Case {
    const char* what;
    SavedMap map;
    bool cellsKept; // refused before any cell changed
  };
  std::vector<Case> cases;
  // Each case starts from an undamaged SavedMap and changes one value, so a refusal can be traced
  // to that value.
  auto add = [&](const char* what, auto change, bool kept) {
    SavedMap m;
    change(m);
    cases.push_back({what, m, kept});
  };
  add(
      "width", [](SavedMap& m) { m.w = 513; }, true);
  add(
      "height", [](SavedMap& m) { m.h = 516; }, true);
  add(
      "negative width", [](SavedMap& m) { m.w = -1; }, true);
  add(
      "terrain kind", [](SavedMap& m) { m.terrainType = 16; }, false);
  add(
      "thing", [](SavedMap& m) { m.thing = 10000; }, false);
  add(
      "occupant", [](SavedMap& m) { m.occupant = 1003; }, false);
  add(
      "shot block", [](SavedMap& m) { m.shotBlock = 2049; }, false);
  add(
      "bucket id", [](SavedMap& m) { m.bucketId = 1003; }, false);
  add(
      "block count", [](SavedMap& m) { m.blockCount = 2049; }, false);
  add(
      "block entries", [](SavedMap& m) { m.entryCount = 257; }, false);
  add(
      "shot slot", [](SavedMap& m) { m.shotEntry = 2049; }, false);
  for (const Case& c : cases) {
    fixtures::TestMap map(3, 2);
    // A marker in the last cell of the 3 x 2 map. A refused size must leave it, and the old width,
    // as they were.
    map.Cell(2, 1).terrainType = 9;
    EXPECT_EQ(Load(*map, SavedMapBytes(c.map)), -10) << c.what;
    if (c.cellsKept) {
      EXPECT_EQ(map.Cell(2, 1).terrainType, 9) << c.what;
      EXPECT_EQ(map->W, 3) << c.what;
    }
    // Even when a load is refused halfway, the out-of-range value itself must not be left in the
    // cell, where later code could use it as an index.
    EXPECT_NE(map.Cell(1, 0).terrainType, 16) << c.what;
    EXPECT_NE(map.Cell(1, 0).contents.thing, 10000) << c.what;
  }
}

TEST_F(MapaTest, ASavedMapThatBreaksOffIsShortData) {
  const std::string bytes = SavedMapBytes({});
  // Version and size take 9 bytes, the phase bytes 6, a cell's record 48.
  const size_t cuts[] = {9 + 2, 9 + 6 + 20, 9 + 6 + 3 * 48 + 47, 9 + 6 + 6 * 48, bytes.size() - 1};
  // The cuts fall inside the phase bytes (11), inside the first cell (35), one byte before the end
  // of the fourth cell (206), right after the last cell (303) and one byte before the end.
  for (size_t cut : cuts) {
    fixtures::TestMap map(3, 2);
    EXPECT_EQ(Load(*map, bytes.substr(0, cut)), -1) << cut;
  }
}

TEST_F(MapaTest, LoadingMakesTheTerrainKindsInUseResident) {
  // Unnamed textures count each use: the kinds on the map (0 and 5) are made resident.
  cTexture textures[3];
  sTerrainLargeSet* sets[3] = {&gWorld.terrainTextures.largeSets[0], &gWorld.terrainTextures.largeSets[5],
                               &gWorld.terrainTextures.largeSets[6]};
  for (int i = 0; i < 3; ++i)
    sets[i]->large[0] = &textures[i];
  gWorld.terrainTextures.largeSets[5].animated = true;
  fixtures::TestMap map(0, 0);
  EXPECT_EQ(Load(*map, SavedMapBytes({})), 1);
  EXPECT_EQ(textures[0].useCount, 1);
  EXPECT_EQ(textures[1].useCount, 1);
  EXPECT_EQ(textures[2].useCount, 0) << "kind 6 is not on the map";
  EXPECT_TRUE(gWorld.terrainTextures.animateWater);
  // The sets are global and point at textures on this test's stack, so the pointers must be
  // cleared before the test returns. The two flags below are global as well.
  for (sTerrainLargeSet* set : sets)
    set->large[0] = nullptr;
  gWorld.terrainTextures.largeSets[5].animated = false;
  gWorld.terrainTextures.animateWater = false;
}

TEST_F(MapaTest, ASavedMapReadRanksThePlayersPersonTypesAgain) {
  fixtures::TestMap map(0, 0, fixtures::OnWorldMap{}); // with the game's players and person types
  cPlayer& inUse = map.AddPlayer(1);
  cPlayer& unused = map.AddPlayer(2);
  unused.InUse = 0;
  for (cPlayer* p : {&inUse, &unused}) {
    p->SetupTables();
    // With every type forbidden except 3, a ranking built anew can hold type 3 alone. The entry
    // for 50 tells a rebuilt ranking from an untouched one.
    for (int32_t id = 0; id < gGame.PersonTypeCount; ++id)
      p->PersonStates.Set(id, kStateForbidden);
    p->PersonStates.Set(3, kStateAvailable);
    p->PersonRanking.emplace(9.0f, 50); // left from before
  }
  ASSERT_EQ(Load(*map, SavedMapBytes({})), 1);
  ASSERT_EQ(inUse.PersonRanking.size(), 1u);
  EXPECT_EQ(inUse.PersonRanking.begin()->second, 3);
  ASSERT_EQ(unused.PersonRanking.size(), 1u) << "a player not in use is left alone";
  EXPECT_EQ(unused.PersonRanking.begin()->second, 50);
}

TEST_F(MapaTest, ResetClearsCellsTablesAndFlagsButKeepsTheSize) {
  fixtures::TestMap map(3, 2);
  FillSavedMap(map);
  // Both flags are raised first so that the zeros checked after Reset come from Reset itself.
  ViewUnchangedFlag = 1;
  gWorld.overlayCacheFlag = 1;
  map->Reset();
  EXPECT_EQ(map->W, 3);
  EXPECT_EQ(map->H, 2);
  EXPECT_EQ(map.Cell(1, 0).terrainType, 0);
  EXPECT_EQ(map.Cell(1, 0).contents.thing, 0);
  EXPECT_EQ(map.Cell(1, 0).wallLight[3], 0);
  EXPECT_EQ(map->SightGrid[cMapa::GridIndex(1, 0)], 0);
  EXPECT_TRUE(map->soldierBuckets[0].empty());
  EXPECT_TRUE(map->buildingBuckets[0].empty());
  EXPECT_EQ(map->shotBlocks[0].count, 0);
  EXPECT_EQ(map->deposits[1].firstAmount, 0);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0);
}

TEST(MapaConstruction, Defaults) {
  fixtures::TestMap map(0, 0);
  EXPECT_EQ(map->MapRandom.current, 16383u);
  EXPECT_EQ(map->MapRandom.initial, 16383u);
  EXPECT_EQ(map->ViewRefreshFlag, 1);
  // The map is 0 x 0 here, yet this cell can be read: the cell storage does not depend on the
  // map's size.
  EXPECT_EQ(map->Cell(511, 516).fogged, 0);
  EXPECT_EQ(map->regionData.legLength, 20u);
  // One step of the generator: 16383 * 214013 + 2531011 = 3508705990, which fits in 32 bits.
  // Shifted right by 16 it is 53538, and the mask leaves 20770.
  EXPECT_EQ(map->MapRandom.Next(), static_cast<int32_t>(((16383u * 214013u + 2531011u) >> 16) & 0x7FFF));
}

struct RememberTest : testing::Test {
  fixtures::TestMap map{10, 10};
  void TearDown() override {
    for (int slot : {5, 6, 8, 9})
      gWorld.objekty.units[slot].Clear();
  }
  // A dead building that only the remembered layer still shows.
  static cUnit& Remembered(int32_t slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    unit.slotIndex = static_cast<uint32_t>(slot);
    // The flags lack kUnitAlive, which is what makes the unit dead, so dropping it from the
    // remembered layer also releases its building.
    unit.flags = kUnitFrozenLook;
    unit.building = new cHouse;
    return unit;
  }
  // Sets the live contents but, of the remembered ones, only the occupant. A second call in the
  // same test keeps whatever the first RememberCellContents stored in the other remembered fields.
  MapCell& Prepare(int16_t live, int16_t remembered) {
    MapCell& cell = map.Cell(4, 4);
    cell.terrain = {3, 2, 5, 90};
    cell.contents.occupant = live;
    cell.contents.byteA = 11;
    cell.contents.thing = 40;
    cell.contents.thingHitPoints = 6;
    cell.remembered.occupant = remembered;
    return cell;
  }
};

TEST_F(RememberTest, APartCellOfTheRememberedUnitCopiesTheWholeRecord) {
  const cUnit& unit = Remembered(5);
  // The negative number marks a part cell of unit 5, as opposed to its anchor, which carries 5.
  // Live and remembered occupant agree here, so the unit stays remembered.
  MapCell& cell = Prepare(-5, -5);
  map->RememberCellContents(4, 4);
  EXPECT_EQ(cell.remembered.byteA, 11);
  EXPECT_EQ(cell.remembered.thing, 40);
  EXPECT_EQ(cell.rememberedTerrain.shade, 90);
  EXPECT_EQ(unit.flags, kUnitFrozenLook) << "still remembered";
}

TEST_F(RememberTest, BuildingsAreRememberedAndCounted) {
  cUnit& building = gWorld.objekty.units[6];
  building.building = new cHouse;
  building.flags = kUnitAlive;
  MapCell& cell = Prepare(6, 0);
  uint32_t before = building.rememberedCellCount;
  map->RememberCellContents(4, 4);
  EXPECT_EQ(cell.remembered.occupant, 6);
  EXPECT_EQ(cell.remembered.byteA, 11);
  EXPECT_EQ(building.rememberedCellCount, before + 1);
}

TEST_F(RememberTest, SoldiersAreNeverRemembered) {
  // Unit 9 is given no building, so it counts as a soldier. Its number and byteA stay out of the
  // remembered contents, while the thing on the cell is still copied.
  MapCell& cell = Prepare(9, 0);
  map->RememberCellContents(4, 4);
  EXPECT_EQ(cell.remembered.occupant, 0);
  EXPECT_EQ(cell.remembered.byteA, 0);
  EXPECT_EQ(cell.remembered.thing, 40);
  EXPECT_EQ(cell.remembered.thingHitPoints, 6);
}

TEST_F(RememberTest, ARememberedUnitThatLeftIsDroppedAndTheAnchorKeepsItsOccupant) {
  const cUnit& gone = Remembered(8);
  MapCell& cell = Prepare(9, 8);
  map->RememberCellContents(4, 4);
  EXPECT_EQ(gone.flags, 0u) << "deleted from the remembered layer";
  EXPECT_EQ(gone.building, nullptr) << "and released, being dead";
  EXPECT_EQ(cell.remembered.thing, 40);

  // Now the cell is the anchor of unit 5, live and remembered alike. The occupant's part of the
  // record is kept, so byteA stays 1 instead of becoming the live 11, unlike in a part cell.
  MapCell& anchor = Prepare(5, 5);
  anchor.remembered.byteA = 1;
  map->RememberCellContents(4, 4);
  EXPECT_EQ(anchor.remembered.occupant, 5);
  EXPECT_EQ(anchor.remembered.byteA, 1);
  EXPECT_EQ(anchor.remembered.thing, 40);
}

TEST(SyncRememberedTerrain, FloodsTheCellsThatDifferAndStopsAtCellsThatAgree) {
  fixtures::TestMap map(8, 8);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      map.Cell(x, y).terrain.height = 2;
  // Column 4 already agrees with the live terrain and so forms a wall. The flood from (1, 1)
  // reaches columns 0 to 3, while the cells beyond keep their remembered height of 0.
  for (int y = 0; y < 8; ++y)
    map.Cell(4, y).rememberedTerrain.height = 2;
  map->SyncRememberedTerrain(1, 1);
  EXPECT_EQ(map.Cell(0, 7).rememberedTerrain.height, 2);
  EXPECT_EQ(map.Cell(3, 0).rememberedTerrain.height, 2);
  EXPECT_EQ(map.Cell(5, 3).rememberedTerrain.height, 0);
  EXPECT_EQ(map.Cell(7, 7).rememberedTerrain.height, 0);
}

TEST(SyncRememberedTerrain, AWholeLargeMapAtOnce) {
  fixtures::TestMap map(512, 515);
  for (int x = 0; x < 512; ++x)
    for (int y = 0; y < 515; ++y)
      map.Cell(x, y).terrain.shade = 1;
  // All 512 * 515 = 263680 cells differ, so a single call has to visit every one. A flood that
  // recursed once per cell could run out of stack here.
  map->SyncRememberedTerrain(0, 0);
  EXPECT_EQ(map.Cell(511, 514).rememberedTerrain.shade, 1);
  EXPECT_EQ(map.Cell(256, 300).rememberedTerrain.shade, 1);
}

} // namespace
