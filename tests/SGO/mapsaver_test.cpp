/*
 * Saves a map to a terrain file and an object file and checks the result, once against fixed byte
 * offsets and otherwise through round trips. A round trip builds input files with MapFileWriter,
 * loads them, saves, loads the saved pair and saves again, then compares the two saves byte for
 * byte. The input itself is not compared, so it may differ from what the saver writes. The tests
 * work on the global gGame and gWorld, so state set by one test has to be undone before the next.
 * The remaining tests cover a write that fails and the script functions that save, load and sum
 * map files.
 */
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/mapnatives.h"
#include "SGO/sgo.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/nativecalls.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/files.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptscope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fixtures::MapFileWriter;
using fixtures::OnWorldMap;
using fixtures::TestMap;
using mapfile::MakeContentWord;
using mapfile::MakeGroundWord;

// Reads four bytes with the lowest first: 40 80 FF 00 gives 0x00FF8040. Each char goes through
// uint8_t because a signed char of 0x80 or more would otherwise spread its sign over the higher
// bits. The upper two bytes are widened to uint32_t before the shift, so that a shift by 24 does
// not reach the sign bit of an int.
uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
// The two-byte form, unsigned as well: a stored -300 comes back as 65236, and a caller that wants
// the signed value has to cast it to int16_t.
uint16_t U16At(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Gives each test a 16 by 18 map and a game of two players and one town. WordsAndOffsets depends
// on these exact values, so a change in SetUp moves its expected bytes.
struct MapSaverTest : testing::Test {
  fixtures::TempDirectory dir;
  TestMap map{16, 18, OnWorldMap{}};
  // Player 1 holds the address of an element of this array. TearDown runs before the fixture's
  // members are destroyed, so the players are let go while the array still exists.
  cRaceType races[3];

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers); // as at start-up
    map->InitMapWorkBuffers();
    map.Define(300, 1, false, 2, 2);
    races[2].Id = 2;
    // Two slots, but the saved section counts one record: player 1 is written and slot 0 is not.
    gGame.PlayerCount = 2;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(2);
    for (int i = 0; i < 2; ++i) {
      gGame.Players[i] = AdoptRef(new cPlayer);
      gGame.Players[i]->ID = i;
    }
    cPlayer& p = *gGame.Players[1];
    p.InUse = 1;
    // Longer than the 30 characters the record has room for, so that the cut shows.
    p.Name = std::string(40, 'n');
    p.Race = &races[2];
    p.Control.flag = 1;
    p.Povaha = 3;
    p.Penize = 5000;
    // The three parts are saved as one 32-bit value with Colour[0] in the lowest byte: 0x40, 0x80
    // and 0xFF become 0x00FF8040.
    p.Colour[0] = 0x40;
    p.Colour[1] = 0x80;
    p.Colour[2] = 0xFF;
    // Town 0 alone, which the saver leaves out; the town section then has a count of 0 but still
    // states its record size.
    gGame.TownCount = 1;
    gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(1);
    gGame.Towns[0] = AdoptRef(new cTown);
  }
  void TearDown() override {
    gGame.Players.reset();
    gGame.PlayerCount = 0;
    gGame.Towns.reset();
    gGame.TownCount = 0;
    // May refer to one of the players released above, so it must not outlast them.
    gGame.ConsolePlayer = nullptr;
    gGame.GameRunning = false;
    // The fault setting is not part of the fixture; clearing it here keeps a test that ends early
    // from making file writes fail in later tests.
    platform::InjectFileFault(platform::FileFaultMode::kNone, 0);
  }
};

// Fixes the layout of both files by absolute offsets. In the object file the 8-byte version is
// followed by sections, each a count, a record size and the records: players from 8, towns from
// 65, buildings from 73 and soldiers from 103. A change in the length of one record moves the
// offsets of what follows it.
TEST_F(MapSaverTest, WordsAndOffsets) {
  map.Cell(3, 4).terrainType = 2;
  map.Cell(3, 4).variant = 2;
  map.Cell(3, 4).terrain.height = 5;
  map.Cell(5, 6).terrainType = 14;
  map.Cell(5, 6).contents.thing = 300;
  map.Cell(5, 6).contents.thingRow = -16;
  map.Cell(5, 6).contents.thingColumn = 8;
  // A part of a thing with no anchor of its own on the map. It is saved with the anchor kind and
  // its negative number, so the part does not depend on an anchor being found.
  map.Cell(6, 5).contents.thing = -300;
  map.Cell(6, 5).contents.thingColumn = 1;
  sObjectDefinition& hall = map.Define(700, 2, false, 1, 1);
  cUnit& building = map.PlaceUnit(4, 8, 8, &hall, TestMap::Part::Building);
  building.building->info[0].buildPercent = 60;
  // A negative occupant marks a further cell of unit 4, whose own cell is (8, 8).
  map.Cell(8, 7).contents.occupant = -4;
  // A soldier without a person row still has to get its record.
  map.PlaceUnit(9, 10, 10, nullptr, TestMap::Part::Soldier).soldier->PersonRow = nullptr;
  map.Cell(5, 6).contents.occupant = 0;

  ASSERT_TRUE(map->SaveMapFiles("s.map", "s.sav"));
  const std::string o = dir.ReadFile("s.sav");
  // The version is stored as the raw bytes of a double, so it is copied out and can be compared
  // exactly. The object file has 1.01, the terrain file 1.02.
  double version = 0;
  std::memcpy(&version, o.data(), 8);
  EXPECT_EQ(version, 1.01);
  EXPECT_EQ(U32At(o, 8), 1u);
  EXPECT_EQ(U32At(o, 12), 49u);
  EXPECT_EQ(o[16], 1);
  EXPECT_EQ(o[17], 30) << "a 40-character name is cut to 30";
  EXPECT_EQ(o.substr(18, 30), std::string(30, 'n'));
  EXPECT_EQ(U32At(o, 48), 2u);
  EXPECT_EQ(o[52], 1);
  EXPECT_EQ(U32At(o, 53), 3u);
  EXPECT_EQ(U32At(o, 57), 5000u);
  EXPECT_EQ(U32At(o, 61), 0x00FF8040u);
  EXPECT_EQ(U32At(o, 65), 0u) << "no towns besides town 0";
  EXPECT_EQ(U32At(o, 69), 56u);
  EXPECT_EQ(U32At(o, 73), 1u) << "one building";
  EXPECT_EQ(U32At(o, 77), 22u);
  // 81 is the start of the building record: its object number is at 5, the x at 13 and the build
  // percentage at 21, the last of the 22 bytes.
  EXPECT_EQ(U32At(o, 81 + 5), 700u);
  EXPECT_EQ(U32At(o, 81 + 13), 8u);
  EXPECT_EQ(o[81 + 21], 60);
  EXPECT_EQ(U32At(o, 103), 1u) << "one soldier";
  EXPECT_EQ(U32At(o, 107), 68u);
  EXPECT_EQ(o.size(), 111u + 68u);

  const std::string t = dir.ReadFile("s.map");
  std::memcpy(&version, t.data(), 8);
  EXPECT_EQ(version, 1.02);
  EXPECT_EQ(U32At(t, 8), 16u);
  EXPECT_EQ(U32At(t, 12), 18u);
  // Word k of a cell: after a 16-byte header the cells follow row by row, three 16-bit words each.
  // Word 1 of (5, 6) is at 16 + 6 * (6 * 16 + 5) + 2 = 624.
  auto word = [&](int x, int y, int k) { return U16At(t, 16 + 6 * (y * 16 + x) + 2 * k); };
  // The mask leaves bits 9 to 11 out of the comparison.
  EXPECT_EQ(word(3, 4, 0) & ~0x0E00, MakeGroundWord(0, 2, 5, 0)) << "type 2 has code 0";
  EXPECT_EQ(word(5, 6, 0) & 15, 13);
  EXPECT_EQ(word(5, 6, 1), MakeContentWord(mapfile::kAnchor, -16, 8, mapfile::kThing));
  EXPECT_EQ(word(5, 6, 2), 300);
  // The division is a whole-number one, so column 1 gives 0 + 8 = 8, the same as column 0: offsets
  // that are not multiples of 8 lose their remainder in the file.
  EXPECT_EQ(word(6, 5, 1), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing))
      << "column 1 stores 1 / 8 + 8";
  EXPECT_EQ(static_cast<int16_t>(word(6, 5, 2)), -300);
  // The mask 0x6003 keeps the low two bits, 2 on the unit's own cell and 1 on its further cell,
  // and bits 13 and 14, which tell a building (0x2000) from a soldier (0x4000). Word 2 is the
  // record's ordinal, counted from 1 within its own section, so the building and the soldier both
  // have 1.
  EXPECT_EQ(word(8, 8, 1) & 0x6003, 0x2002);
  EXPECT_EQ(word(8, 7, 1) & 0x6003, 0x2001);
  EXPECT_EQ(word(8, 7, 2), 1);
  EXPECT_EQ(word(10, 10, 1) & 0x6003, 0x4002);
  EXPECT_EQ(word(10, 10, 2), 1);
  EXPECT_EQ(word(0, 0, 1), MakeContentWord(mapfile::kPlain, 0, 0, mapfile::kThing));
  EXPECT_EQ(word(0, 0, 2), 0);
  // 288 cells of 6 bytes between the 16-byte header and 8 bytes at the end, 1752 in all.
  EXPECT_EQ(t.size(), 16u + 6u * 16 * 18 + 8u);
}

TEST_F(MapSaverTest, TerrainAndThingsRoundTripToTheSameBytes) {
  // The hooks are global; the default set keeps a callback installed elsewhere from running during
  // these loads.
  gMapLoadHooks = MapLoadHooks();
  MapFileWriter w;
  w.SetSize(14, 16);
  // The remainders differ in period, so the ground codes 0 to 14, the variants 0 to 3 and the
  // heights 0 to 7 all occur on the map.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 14; ++x)
      w.SetCell(x, y, MakeGroundWord((x + y) % 15, x % 4, y % 8, 0));
  w.SetCell(6, 9, MakeGroundWord(5, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 8, -8, mapfile::kThing), 300);
  dir.WriteFile("a.map", w.TerrainFile());
  dir.WriteFile("a.sav", w.ObjectFile());
  map->LoadMapFiles("a.map", "a.sav", "a.nav", -1);
  ASSERT_TRUE(map->SaveMapFiles("b.map", "b.sav"));
  map->LoadMapFiles("b.map", "b.sav", "b.nav", -1);
  ASSERT_TRUE(map->SaveMapFiles("c.map", "c.sav"));
  EXPECT_EQ(dir.ReadFile("b.sav"), dir.ReadFile("c.sav"));
  EXPECT_EQ(dir.ReadFile("b.map"), dir.ReadFile("c.map"));
  // Equal files alone would not show a thing that was lost before the first save, so the cell is
  // checked against the input too.
  EXPECT_EQ(map.Cell(6, 9).contents.thing, 300);
  EXPECT_EQ(map.Cell(6, 9).contents.thingRow, 8);
  EXPECT_EQ(map.Cell(6, 9).contents.thingColumn, -8);
}

// A deposit keeps its amount through a save and a load: the saver writes it into the cell before
// the deposit's anchor, where the loader reads it; a deposit on the left edge has no such cell.
TEST_F(MapSaverTest, DepositsKeepTheirAmountsThroughTheRoundTrip) {
  gMapLoadHooks = MapLoadHooks();
  map.Define(mapfile::kMoneyDeposit, 0, true);
  map.Define(mapfile::kRawDeposit, 0, true);
  MapFileWriter w;
  w.SetSize(14, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 14; ++x)
      w.SetCell(x, y, MakeGroundWord(5, 0, 0, 0));
  const uint16_t anchor = MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing);
  // The amount stands in the last word of a plain cell, one to the left of the anchor at (4, 4).
  w.SetCell(3, 4, MakeGroundWord(5, 0, 0, 0), 0, 2000);
  w.SetCell(4, 4, MakeGroundWord(5, 0, 0, 0), anchor, mapfile::kMoneyDeposit);
  w.SetCell(8, 10, MakeGroundWord(5, 0, 0, 0), 0, 700);
  w.SetCell(9, 10, MakeGroundWord(5, 0, 0, 0), anchor, mapfile::kRawDeposit);
  // On column 0 there is no cell to the left, so this deposit is expected back with an amount of
  // 0.
  w.SetCell(0, 12, MakeGroundWord(5, 0, 0, 0), anchor, mapfile::kMoneyDeposit);
  dir.WriteFile("a.map", w.TerrainFile());
  dir.WriteFile("a.sav", w.ObjectFile());
  map->LoadMapFiles("a.map", "a.sav", "", -1);
  ASSERT_TRUE(map->SaveMapFiles("b.map", "b.sav"));
  map->LoadMapFiles("b.map", "b.sav", "", -1);
  // Entries are numbered from 1, in the order the rows are read: y 4, 10, then 12. The money
  // deposit's amount is found in firstAmount, the raw deposit's in secondAmount.
  ASSERT_EQ(map->depositCount, 3);
  EXPECT_EQ(map->deposits[1].x, 4);
  EXPECT_EQ(map->deposits[1].firstAmount, 2000);
  EXPECT_EQ(map->deposits[1].secondAmount, 0);
  EXPECT_EQ(map->deposits[2].x, 9);
  EXPECT_EQ(map->deposits[2].secondAmount, 700);
  EXPECT_EQ(map->deposits[3].x, 0);
  EXPECT_EQ(map->deposits[3].firstAmount, 0);
  ASSERT_TRUE(map->SaveMapFiles("c.map", "c.sav"));
  EXPECT_EQ(dir.ReadFile("b.sav"), dir.ReadFile("c.sav"));
}

// A thing anchored on a cell that a later thing covers: the cells of the first that the second
// does not cover keep the first's part, and the covered anchor its offsets, in the map loaded,
// saved and loaded again; saved once more it gives the same bytes.
TEST_F(MapSaverTest, PartsOfAThingWhoseAnchorALaterThingCoversSurviveTheRoundTrip) {
  gMapLoadHooks = MapLoadHooks();
  auto ground = [](MapFileWriter& w) {
    w.SetSize(14, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 14; ++x)
        w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0));
  };
  // Collects the cells that hold a part of thing 300 without being its anchor. The row-by-row
  // order is the same on each call, so two results can be compared directly.
  auto parts = [&] {
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 14; ++x)
        if (map.Cell(x, y).contents.thing == -300)
          cells.emplace_back(x, y);
    return cells;
  };
  // The cells thing 300 at (6, 9) covers; the first of them in the pass's order (row by row)
  // comes before the anchor, and takes the first thing.
  MapFileWriter alone;
  ground(alone);
  alone.SetCell(6, 9, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 300);
  dir.WriteFile("alone.map", alone.TerrainFile());
  dir.WriteFile("alone.sav", alone.ObjectFile());
  // The covered cells are taken from a real load instead of being written down here, so the test
  // follows the shape that the loader gives the thing.
  map->LoadMapFiles("alone.map", "alone.sav", "alone.nav", -1);
  const auto covered = parts();
  ASSERT_FALSE(covered.empty());
  const auto [px, py] = covered.front();
  // The test needs this order: the thing at (6, 9) must be placed after the one at (px, py) to
  // cover its anchor.
  ASSERT_TRUE(py < 9 || (py == 9 && px < 6));

  MapFileWriter w;
  ground(w);
  // Offsets other than 0, and different for row and column, so that a lost or swapped offset would
  // show after the reload.
  w.SetCell(px, py, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 16, -24, mapfile::kThing), 300);
  w.SetCell(6, 9, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 300);
  dir.WriteFile("a.map", w.TerrainFile());
  dir.WriteFile("a.sav", w.ObjectFile());
  map->LoadMapFiles("a.map", "a.sav", "a.nav", -1);
  const auto loaded = parts();
  ASSERT_GT(loaded.size(), covered.size()) << "the first thing's own parts";
  // A copy, not a reference, because the next load rewrites the cell.
  const MapCell first = map.Cell(px, py);
  ASSERT_TRUE(map->SaveMapFiles("b.map", "b.sav"));
  map->LoadMapFiles("b.map", "b.sav", "b.nav", -1);
  EXPECT_EQ(parts(), loaded);
  EXPECT_EQ(map.Cell(px, py).contents.thingRow, first.contents.thingRow);
  EXPECT_EQ(map.Cell(px, py).contents.thingColumn, first.contents.thingColumn);
  EXPECT_EQ(map.Cell(6, 9).contents.thing, 300);
  ASSERT_TRUE(map->SaveMapFiles("c.map", "c.sav"));
  EXPECT_EQ(dir.ReadFile("b.map"), dir.ReadFile("c.map"));
  EXPECT_EQ(dir.ReadFile("b.sav"), dir.ReadFile("c.sav"));
}

// Walls and the wall lights of plain cells go into the terrain file as the loader reads them: a
// map with walls of both sets, a wall under a thing's part, lights and a deposit's amount, saved
// and loaded again, has the same cells; saved once more it gives the same bytes.
TEST_F(MapSaverTest, WallsAndWallLightsSurviveTheRoundTrip) {
  gMapLoadHooks = MapLoadHooks();
  map.Define(mapfile::kMoneyDeposit, 0, true);
  const uint16_t grass = MakeGroundWord(5, 0, 0, 0);
  auto ground = [&](MapFileWriter& w) {
    w.SetSize(14, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 14; ++x)
        w.SetCell(x, y, grass);
  };
  const uint16_t anchor = MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing);
  const uint16_t wall = MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing);
  // A cell that thing 300 at (6, 9) covers besides its anchor.
  MapFileWriter alone;
  ground(alone);
  alone.SetCell(6, 9, grass, anchor, 300);
  dir.WriteFile("alone.map", alone.TerrainFile());
  dir.WriteFile("alone.sav", alone.ObjectFile());
  map->LoadMapFiles("alone.map", "alone.sav", "", -1);
  // Both loops stop once px is set, which leaves the first part in row order; -1 remains if there
  // is none.
  int32_t px = -1, py = -1;
  for (int32_t y = 0; y < 16 && px < 0; ++y)
    for (int32_t x = 0; x < 14 && px < 0; ++x)
      if (map.Cell(x, y).contents.thing == -300)
        px = x, py = y;
  ASSERT_GE(px, 0);

  MapFileWriter w;
  ground(w);
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x)
      w.SetCell(x, y, grass, wall, 3);
  // Gives textures 9, 10, 11 and 12 from left to right; x = 11 has 9 + 11 - 8 = 12.
  for (int x = 8; x <= 11; ++x)
    w.SetCell(x, 3, grass, wall, static_cast<uint16_t>(9 + x - 8));
  // The wall is on a cell that the thing at (6, 9) covers, so after the load the cell must hold
  // both the texture 5 and the part -300.
  w.SetCell(px, py, grass, wall, 5);
  w.SetCell(6, 9, grass, anchor, 300);
  // A plain cell's last word holds two lights: 0x2A7F gives 0x7F from the low byte to wallLight[0]
  // and 0x2A from the high byte to wallLight[1].
  w.SetCell(1, 12, grass, 0, 0x2A7F);
  w.SetCell(12, 14, grass, 0, 0x00FF);
  // Also a number in a plain cell, but the deposit's anchor follows at (10, 12), so it has to come
  // back as the amount 1500.
  w.SetCell(9, 12, grass, 0, 1500);
  w.SetCell(10, 12, grass, anchor, mapfile::kMoneyDeposit);
  dir.WriteFile("a.map", w.TerrainFile());
  dir.WriteFile("a.sav", w.ObjectFile());
  // Turns the map into one line of text per cell, so that a failed comparison prints the
  // coordinates and the fields together. A field added here needs room in the buffer: text beyond
  // 159 characters is cut off and would not be compared.
  auto cells = [&] {
    std::vector<std::string> all;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 14; ++x) {
        const MapCell& c = map.Cell(x, y);
        char text[160];
        std::snprintf(text, sizeof text, "%d,%d: type %d variant %d height %d turn %d corners %d code %d shade %d "
                      "wall %d shape %d lights %d %d %d %d thing %d %d %d %d",
                      x, y, c.terrainType, c.variant, c.terrain.height, c.transitionTurn, c.wallCorners,
                      c.terrain.cornerCode, c.terrain.shade, c.wallTexture, c.wallShape, c.wallLight[0],
                      c.wallLight[1], c.wallLight[2], c.wallLight[3], c.contents.thing, c.contents.thingRow,
                      c.contents.thingColumn, c.contents.thingHitPoints);
        all.push_back(text);
      }
    return all;
  };
  map->LoadMapFiles("a.map", "a.sav", "", -1);
  // Makes sure the first load took in walls, part and lights; without them the comparison below
  // would match two maps that both lack them.
  ASSERT_EQ(gWorld.mapHasWalls, 1);
  ASSERT_EQ(map.Cell(3, 3).wallTexture, 3);
  ASSERT_EQ(map.Cell(11, 3).wallTexture, 12);
  ASSERT_EQ(map.Cell(px, py).wallTexture, 5);
  ASSERT_EQ(map.Cell(px, py).contents.thing, -300);
  ASSERT_EQ(map.Cell(1, 12).wallLight[0], 0x7F);
  ASSERT_EQ(map.Cell(1, 12).wallLight[1], 0x2A);
  const std::vector<std::string> loaded = cells();

  ASSERT_TRUE(map->SaveMapFiles("b.map", "b.sav"));
  map->LoadMapFiles("b.map", "b.sav", "", -1);
  EXPECT_EQ(gWorld.mapHasWalls, 1);
  const std::vector<std::string> again = cells();
  // Both lists have 14 * 16 = 224 entries, so the index fits both. Comparing line by line names
  // the cells that differ.
  for (size_t i = 0; i < loaded.size(); ++i)
    EXPECT_EQ(again[i], loaded[i]);
  ASSERT_EQ(map->depositCount, 1);
  EXPECT_EQ(map->deposits[1].firstAmount, 1500);
  ASSERT_TRUE(map->SaveMapFiles("c.map", "c.sav"));
  EXPECT_EQ(dir.ReadFile("b.map"), dir.ReadFile("c.map"));
  // TearDown does not reset this flag, and the next test should not start with walls.
  gWorld.mapHasWalls = 0;
}

// The old contents serve as markers: a failed save must leave both files as they were, and a later
// save must still be able to replace them.
TEST_F(MapSaverTest, AFailedWriteKeepsTheOldFiles) {
  dir.WriteFile("k.sav", "old objects");
  dir.WriteFile("k.map", "old terrain");
  // The temporary file is made, its first write to the system fails.
  platform::InjectFileFault(platform::FileFaultMode::kFailFromThenOn, 1);
  EXPECT_FALSE(map->SaveMapFiles("k.map", "k.sav"));
  platform::InjectFileFault(platform::FileFaultMode::kNone, 0);
  EXPECT_EQ(dir.ReadFile("k.sav"), "old objects");
  EXPECT_EQ(dir.ReadFile("k.map"), "old terrain") << "no terrain file after a failed object file";
  EXPECT_TRUE(map->SaveMapFiles("k.map", "k.sav"));
  EXPECT_NE(dir.ReadFile("k.sav"), "old objects");
}

// Calls a map native through a wrapper of its own, as a script's call of it would.
ScriptConstant CallNative(ScriptNativeCallback native, const std::vector<ScriptConstant>& values) {
  // The native's answer arrives in result; callers that want just the effect of the call ignore
  // it.
  ScriptNativeFunctionCount wrapper(native, 0);
  ScriptConstant result;
  ScriptCallContext context;
  wrapper.Call(&context, &result, fixtures::Args(values));
  return result;
}

TEST_F(MapSaverTest, ScriptNativesSaveLoadAndSumTheFiles) {
  dir.MakeDirectory("maps");
  // The path is global and TearDown leaves it alone, so it is kept here and put back below.
  const std::string previousPath = gScriptFileGlobals.ScriptPath;
  // Put in front of the names the scripts give: n.map is written to maps/n.map.
  gScriptFileGlobals.ScriptPath = "maps/";
  map.Cell(2, 3).terrainType = 7;
  CallNative(&NativeSaveMap, {fixtures::Text("n.map"), fixtures::Text("n.sav")});
  EXPECT_TRUE(dir.Exists("maps/n.map") && dir.Exists("maps/n.sav"));
  CallNative(&NativeLoadMap, {fixtures::Text("n.map"), fixtures::Text("n.sav"), fixtures::Int(77)});
  EXPECT_EQ(gGame.LoadMapValue, 77);
  EXPECT_EQ(map->W, 16);
  EXPECT_EQ(map.Cell(2, 3).terrainType, 7);
  CallNative(&NativeLoadMap, {fixtures::Text("n.map"), fixtures::Text("n.sav")});
  // The 77 from the earlier call must not stay behind when a script leaves the value out.
  EXPECT_EQ(gGame.LoadMapValue, 0) << "absent third value";
  gScriptFileGlobals.ScriptPath = previousPath;
  // Takes the name without an extension, and with its directory spelled out, as ScriptPath has
  // been put back by now.
  const ScriptConstant sum = CallNative(&NativeCalculateMapFileChecksum, {fixtures::Text("maps/n")});
  EXPECT_EQ(sum.intValue, mapfile::ComputeMapFileChecksum("maps/n"));
  // A missing map sums to 0, as the next check shows, so a sum other than 0 proves that the files
  // were found and read.
  EXPECT_NE(sum.intValue, 0);
  EXPECT_EQ(CallNative(&NativeCalculateMapFileChecksum, {fixtures::Text("maps/none")}).intValue, 0);
}

} // namespace
