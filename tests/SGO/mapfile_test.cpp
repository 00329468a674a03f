/*
 * Builds small map files in memory with MapFileWriter and RecordBytes and checks what
 * MapObjectFile and MapTerrainFile read back from them. The object file holds four sections of
 * records whose size the file itself states, so most object tests vary that size and look at which
 * fields arrive and which keep a default. The terrain tests cover cell words, the mapping of
 * terrain codes to types and the optional name tables. The remaining tests cover the checksum over
 * a .sav and .map pair, the navigation file name, and the fatal exits with code 3 for files that
 * cannot be used.
 */
#include "SGO/mapfile.h"

#include "fixtures/dbfbuilder.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "scripting/language.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fixtures::MapFileWriter;
using fixtures::RecordBytes;
using namespace mapfile;

// The bytes are copied by iterator, not as a C string, because map data is full of zero bytes that
// would end the copy early.
std::vector<uint8_t> AsBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A failed read is only a non-fatal expectation here and the file is returned regardless, so
// callers assert the table sizes before they index into them.
MapObjectFile ReadObjects(const MapFileWriter& writer) {
  MapObjectFile file;
  EXPECT_TRUE(file.ReadBytes("m.sav", AsBytes(writer.ObjectFile())));
  return file;
}

// A player record as the saver writes it: offsets 0 to 48.
RecordBytes SavedPlayer(const std::string& name) {
  // This lays out 57 bytes, with the name taking a fixed 31: the value 5000 sits at offset 41, the
  // colour at 45, then 77 at 49 and 9 at 53. A section with 49-byte records drops the last two
  // values; a section with larger records keeps them.
  RecordBytes r;
  r.U8(1).Name(name).U32(2).U8(1).U32(3).U32(5000).U32(0x00FF8040).U32(77).U32(9);
  return r;
}

TEST(MapObjectFileTest, SavedRecordSizesLeaveEveryLaterFieldAtItsDefault) {
  fixtures::TempDirectory dir;
  MapFileWriter w;
  w.AddRecord(MapFileWriter::kPlayers, SavedPlayer("Karel"));
  // The fields up to the 6 at offset 52 fill 56 bytes. The 99 begins at offset 56, so it is cut
  // off and the tag checked below has to stay 0.
  w.AddRecord(MapFileWriter::kTowns,
              RecordBytes().U8(1).Name("Mesto").U32(2).U32(1).U32(1).U32(40).U32(50).U32(6).U32(99));
  // One flag byte, five 4-byte values and the progress byte make 22 bytes, which puts the 7 just
  // outside the saved record.
  w.AddRecord(MapFileWriter::kBuildings,
              RecordBytes().U8(1).U32(12).U32(300).U32(1).I32(8).I32(9).U8(60).U32(7));
  RecordBytes soldier;
  soldier.U8(1).U32(4).U32(1).U32(55).I32(10).I32(11).Name("Jan").I32(-1).I32(6).I32(33).U32(5);
  ASSERT_EQ(soldier.Size(), 68u);
  w.AddRecord(MapFileWriter::kSoldiers, soldier);
  const MapObjectFile f = ReadObjects(w);

  // Tables are indexed from 1 to match the numbers used in the files. Entry 0 is a blank
  // placeholder, so one stored record gives a size of 2.
  ASSERT_EQ(f.Players().size(), 2u);
  EXPECT_EQ(f.Players()[0].inUse, 0);
  const MapPlayerRecord& p = f.Players()[1];
  EXPECT_EQ(p.name, "Karel");
  EXPECT_EQ(p.race, 2u);
  EXPECT_EQ(p.Povaha, 3u);
  EXPECT_EQ(p.colour, 0x00FF8040u);
  EXPECT_EQ(p.Surovina, 0u) << "offset 49 lies beyond a saved record";
  // These tables are absent, not filled with zeros, when the record is too short to hold them, so
  // a reader must test each one before dereferencing it.
  EXPECT_FALSE(p.relations || p.upgradeStates || p.limits || p.personStates);

  ASSERT_EQ(f.Towns().size(), 2u);
  EXPECT_EQ(f.Towns()[1].hall, 1u);
  EXPECT_EQ(f.Towns()[1].ixUsedlost, 6u);
  EXPECT_EQ(f.Towns()[1].tag, 0u) << "the tag is never written";

  const MapBuildingRecord b = f.Building(1);
  EXPECT_TRUE(b.valid);
  EXPECT_EQ(b.amount, 0u) << "the saver's 22 bytes end before the amount";
  EXPECT_EQ(b.progress, uint8_t{60});
  // Not every default is zero: a building without a stored health counts as 100.
  EXPECT_EQ(b.health, 100);
  EXPECT_FALSE(b.aura);
  // An index past the last record and index 0 both give a record marked invalid, so callers can
  // check the flag without checking the range first.
  EXPECT_FALSE(f.Building(2).valid);
  EXPECT_FALSE(f.Building(0).valid);

  const MapSoldierRecord s = f.Soldier(1);
  EXPECT_EQ(s.name, "Jan");
  EXPECT_EQ(s.attack, -1);
  EXPECT_EQ(s.currentHitPoints, 33) << "a record ending before offset 80 has offset 60 as current";
  EXPECT_FALSE(s.baseHitPoints);
  EXPECT_EQ(s.value, 5u);
  EXPECT_EQ(s.behaviour, 0u);
  // The direction and the unit byte below also have defaults other than zero, 255 and 1.
  EXPECT_EQ(s.direction, 255u);
  EXPECT_EQ(s.unitByte1, 1);
}

TEST(MapObjectFileTest, FullAndLongerPlayerRecordsAreReadWholeWithTheirTailSkipped) {
  fixtures::TempDirectory dir;
  RecordBytes full = SavedPlayer("A");
  // The first two fills are relation entries 0 and 1, and the third completes a block of 101.
  // Upgrade and building states take 1001 bytes each, five limits take 20 and the person states
  // 501: 57 + 101 + 1001 + 1001 + 20 + 501 = 2681.
  full.Fill(1, 0).Fill(1, 3).Fill(99, 0).Fill(1001, 1).Fill(1001, 3);
  full.U32(0).U32(20).U32(30).U32(40).U32(0).Fill(501, 3);
  ASSERT_EQ(full.Size(), 2681u);
  // The first size matches the full layout exactly; the second adds 19 bytes that the reader has
  // no field for.
  for (uint32_t size : {2681u, 2700u}) {
    MapFileWriter w;
    w.SetRecordSize(MapFileWriter::kPlayers, size);
    w.AddRecord(MapFileWriter::kPlayers, full);
    w.AddRecord(MapFileWriter::kPlayers, SavedPlayer("B"));
    const MapObjectFile f = ReadObjects(w);
    ASSERT_EQ(f.Players().size(), 3u) << size;
    const MapPlayerRecord& p = f.Players()[1];
    EXPECT_EQ(p.Surovina, 77u);
    ASSERT_TRUE(p.relations && p.limits && p.personStates);
    EXPECT_EQ((*p.relations)[1], 3);
    EXPECT_EQ((*p.upgradeStates)[1000], 1);
    // A stored limit of 0 means no limit, so the first and last entries become kUnlimited while
    // 20, 30 and 40 pass through.
    EXPECT_EQ(*p.limits, (std::array<uint32_t, 5>{kUnlimited, 20, 30, 40, kUnlimited}));
    EXPECT_EQ((*p.personStates)[500], 3);
    EXPECT_EQ(f.Players()[2].name, "B") << "the next record starts after the skipped tail";
  }
}

// The value at offset 60 has two meanings. In a record that reaches the field at offset 80 it is
// the base and offset 80 holds the current hit points, here 200 and 75; in a shorter record it is
// the current value and there is no base.
TEST(MapObjectFileTest, SoldierHitPointsFollowTheRecordLength) {
  fixtures::TempDirectory dir;
  RecordBytes full;
  full.U8(1)
      .U32(4)
      .U32(1)
      .U32(55)
      .I32(10)
      .I32(11)
      .Name("")
      .I32(5)
      .I32(6)
      .I32(200)
      .U32(9)
      .U32(2)
      .I32(-1)
      .U32(3)
      .U32(75)
      .I32(20)
      .I32(21)
      .U8(0)
      .U8(1)
      .U8(1)
      .U8(7);
  ASSERT_EQ(full.Size(), 96u);
  MapFileWriter w;
  w.SetRecordSize(MapFileWriter::kSoldiers, 96);
  w.AddRecord(MapFileWriter::kSoldiers, full);
  MapSoldierRecord s = ReadObjects(w).Soldier(1);
  EXPECT_EQ(s.baseHitPoints, 200);
  EXPECT_EQ(s.currentHitPoints, 75);
  EXPECT_EQ(s.hitPointMode, -1);
  EXPECT_EQ(s.destinationY, 21);
  EXPECT_EQ(s.invisible, uint8_t{1});
  EXPECT_EQ(s.unitByte2, 7);

  MapFileWriter shortWriter;
  // 52 bytes end right after the name, 21 + 31, so attack at offset 52 and everything behind it is
  // missing.
  shortWriter.SetRecordSize(MapFileWriter::kSoldiers, 52);
  shortWriter.AddRecord(MapFileWriter::kSoldiers, full);
  s = ReadObjects(shortWriter).Soldier(1);
  EXPECT_EQ(s.attack, 0);
  EXPECT_EQ(s.defence, 0);
  EXPECT_EQ(s.currentHitPoints, 0);
  EXPECT_FALSE(s.baseHitPoints);
}

TEST(MapObjectFileTest, NamesAreTranslatedAndCutAtThirtyBytes) {
  fixtures::TempDirectory dir;
  dir.MakeDirectory("DATA");
  dir.WriteFile("DATA/maptest.txt", "lKarel=Charles\n");
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  // The language table is global, so entries left by an earlier test are dropped before loading.
  gLang.Free();
  gLang.Load("DATA/maptest.txt", false);
  MapFileWriter w;
  w.AddRecord(MapFileWriter::kPlayers, SavedPlayer("Karel"));
  // Thirty characters leave one byte of the 31-byte name field, and that byte must not become part
  // of the name.
  w.AddRecord(MapFileWriter::kPlayers, RecordBytes().U8(1).Name(std::string(30, 'x'), 200));
  const MapObjectFile f = ReadObjects(w);
  // Freeing the table before the checks keeps the translation out of later tests and shows that
  // the names no longer depend on it.
  gLang.Free();
  EXPECT_EQ(f.Players()[1].name, "Charles");
  EXPECT_EQ(f.Players()[2].name, std::string(30, 'x'));
}

TEST(MapTerrainFileTest, CellsViewAndTheTerrainCodeTable) {
  fixtures::TempDirectory dir;
  MapFileWriter w;
  w.SetSize(3, 2);
  // The reference 4 is stored beside the two packed words. The negative offset checks that the
  // sign survives packing.
  w.SetCell(0, 0, MakeGroundWord(1, 2, 5, 7), MakeContentWord(kAnchor, -64, 56, kSoldier), 4);
  w.SetCell(2, 1, MakeGroundWord(0, 3, 7, 0), MakeContentWord(kWall, 0, 0, kThing), 16);
  w.SetView(1, 1);
  MapTerrainFile t;
  ASSERT_TRUE(t.ReadBytes("m.map", AsBytes(w.TerrainFile())));
  ASSERT_EQ(t.Width(), 3);
  ASSERT_EQ(t.Height(), 2);
  const TerrainCellRecord& a = t.Cell(0, 0);
  // Codes 0 and 1 are swapped against the types: code 1 is type 1, while code 0, used in the cell
  // at (2, 1), is type 2.
  EXPECT_EQ(TerrainTypeOfCode(a.TerrainCode()), 1);
  EXPECT_EQ(a.Variant(), 2);
  EXPECT_EQ(a.Height(), 5);
  EXPECT_EQ(a.Kind(), kAnchor);
  EXPECT_EQ(a.FirstOffset(), -64);
  EXPECT_EQ(a.SecondOffset(), 56);
  EXPECT_EQ(a.Class(), kSoldier);
  EXPECT_EQ(a.reference, 4);
  const TerrainCellRecord& c = t.Cell(2, 1);
  EXPECT_EQ(TerrainTypeOfCode(c.TerrainCode()), 2);
  EXPECT_EQ(c.Kind(), kWall);
  EXPECT_EQ(t.ViewX(), 1);

  // Without the optional tables every type has its default name; only type 10 has flag 0.
  EXPECT_FALSE(t.HasNameTables());
  EXPECT_EQ(t.Type(1).name, "Poust");
  EXPECT_EQ(t.Type(15).name, "Lava");
  EXPECT_TRUE(t.Type(9).flag);
  EXPECT_FALSE(t.Type(10).flag);
}

TEST(MapTerrainFileTest, NameTablesFillTheTypeOfEachCode) {
  fixtures::TempDirectory dir;
  MapFileWriter w;
  w.SetSize(1, 1);
  std::vector<std::string> names(15, "n");
  // The tables are ordered by terrain code, not by type, so entry 0 names type 2 and entry 1 names
  // type 1.
  names[0] = "Dva";
  names[1] = "Jedna";
  std::vector<uint8_t> flags(15, 1);
  flags[0] = 0;
  w.SetTerrainNames(names, flags);
  MapTerrainFile t;
  ASSERT_TRUE(t.ReadBytes("m.map", AsBytes(w.TerrainFile())));
  EXPECT_TRUE(t.HasNameTables());
  EXPECT_EQ(t.Type(2).name, "Dva");
  EXPECT_FALSE(t.Type(2).flag);
  EXPECT_EQ(t.Type(1).name, "Jedna");
  // Type 10 has flag 0 only by default; a table in the file replaces that.
  EXPECT_TRUE(t.Type(10).flag);
}

TEST(MapTerrainFileTest, CodeFifteenReadsAsCodeZeroWithOneDebuggerLine) {
  // The sink is a plain function pointer, so its lambda cannot capture and needs a static string.
  // Clearing it keeps a repeated run from counting old lines.
  static std::string lines;
  lines.clear();
  const platform::DebugOutputSink previous =
      platform::SetDebugOutputSink([](const char* text) { lines += text; });
  EXPECT_EQ(TerrainTypeOfCode(15), 2);
  // The old sink comes back before the checks, so the round trip below adds nothing to the
  // captured text.
  platform::SetDebugOutputSink(previous);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
  // Fifteen types use codes 0 to 14, and each must survive the trip to its code and back; code 15
  // is the one left over.
  for (int type = 1; type <= 15; ++type)
    EXPECT_EQ(TerrainTypeOfCode(TerrainCodeOfType(type)), type);
}

TEST(MapFileChecksumTest, SumsBothFilesAndMarksFailureWithZero) {
  fixtures::TempDirectory dir;
  dir.WriteFile("e.sav", "");
  dir.WriteFile("e.map", "");
  // Two empty files give -1, which keeps them apart from the 0 that reports a missing file.
  EXPECT_EQ(ComputeMapFileChecksum("e"), -1);
  dir.WriteFile("o.sav", "");
  EXPECT_EQ(ComputeMapFileChecksum("o"), 0);
  EXPECT_EQ(ComputeMapFileChecksum("none"), 0);
  // Every chunk adds all 2500 indexes, its unread tail counting as zero: one chunk of the
  // object file holding the word 5, two of the 10001-byte terrain file.
  dir.WriteFile("a.sav", std::string("\x05\0\0\0", 4));
  // A chunk is 2500 words or 10000 bytes, so the extra byte opens a second chunk.
  dir.WriteFile("a.map", std::string(10001, '\0'));
  const uint32_t ks = 2499u * 2500u / 2u;
  // The index sum of a chunk is 3123750, so the expected total is 5 + 3 * 3123750 = 9371255.
  EXPECT_EQ(ComputeMapFileChecksum("a"), static_cast<int32_t>(5u + 3u * ks));
}

TEST(MapFileTest, NavigationFileName) {
  // Only the extension of the last path part is replaced; the dot in the directory name must not
  // be taken for it. A name without an extension gets one appended.
  EXPECT_EQ(NavigationFileName("MAPS/a.b/mapa.sav"), "MAPS/a.b/mapa.nav");
  EXPECT_EQ(NavigationFileName("mapa"), "mapa.nav");
}

using MapFileDeathTest = testing::Test;

TEST(MapFileDeathTest, FatalTexts) {
  // In this style the child process runs the test again from its start, so the files written
  // before an EXPECT_EXIT exist for the child as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDirectory dir;
  MapFileWriter w;
  w.SetSize(2, 2);
  // Each file gets a version just below the one its reader expects, 1.010 for objects and 1.020
  // for terrain.
  w.SetObjectVersion(1.0);
  w.SetTerrainVersion(1.01);
  dir.WriteFile("old.sav", w.ObjectFile());
  dir.WriteFile("old.map", w.TerrainFile());
  EXPECT_EXIT(MapObjectFile().Read("nosuch.sav"), testing::ExitedWithCode(3),
              "Nemohu nahrat save nosuch.sav ");
  EXPECT_EXIT(MapTerrainFile().Read("nosuch.map"), testing::ExitedWithCode(3),
              "Nemohu nahrat mapu nosuch.map ");
  EXPECT_EXIT(MapObjectFile().Read("old.sav"), testing::ExitedWithCode(3),
              "Neznama verze mapy old.sav verze 1.000 nelze konvertovat do verze 1.010 ");
  EXPECT_EXIT(MapTerrainFile().Read("old.map"), testing::ExitedWithCode(3),
              "Neznama verze mapy old.map verze 1.010 nelze konvertovat do verze 1.020 ");
}

TEST(MapFileDeathTest, OversizedAndDamagedFilesAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDirectory dir;
  const auto terrainOf = [](int32_t width, int32_t height) {
    MapFileWriter w;
    w.SetSize(width, height);
    return AsBytes(w.TerrainFile());
  };
  EXPECT_EXIT(MapTerrainFile().ReadBytes("big.map", terrainOf(513, 1)), testing::ExitedWithCode(3),
              "big.map ma nepripustnou velikost 513x1");
  EXPECT_EXIT(MapTerrainFile().ReadBytes("big.map", terrainOf(1, 516)), testing::ExitedWithCode(3),
              "velikost 1x516");
  EXPECT_EXIT(MapTerrainFile().ReadBytes("z.map", terrainOf(0, 5)), testing::ExitedWithCode(3),
              "velikost 0x5");
  std::vector<uint8_t> cut = terrainOf(4, 4);
  // One missing byte is enough for the file to count as damaged.
  cut.resize(cut.size() - 1);
  EXPECT_EXIT(MapTerrainFile().ReadBytes("cut.map", cut), testing::ExitedWithCode(3),
              "Poskozena mapa cut.map");

  MapFileWriter players;
  for (int i = 0; i < 16; ++i)
    players.AddRecord(MapFileWriter::kPlayers, SavedPlayer("p"));
  EXPECT_EXIT(MapObjectFile().ReadBytes("p.sav", AsBytes(players.ObjectFile())), testing::ExitedWithCode(3),
              "prilis mnoho hracu \\(16\\)");
  // A section whose count times size runs past the end of the file.
  RecordBytes lying;
  // Players and towns are empty, so the reader gets to the third header. Its product is
  // 0xFFFFFFFE00000001, which would wrap to 1 in 32-bit arithmetic.
  lying.F64(1.01).U32(0).U32(49).U32(0).U32(56).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
  EXPECT_EXIT(MapObjectFile().ReadBytes("l.sav", AsBytes(lying.Bytes())), testing::ExitedWithCode(3),
              "Poskozena mapa l.sav");
  // Records of no size pass any length check, so a huge count of them is damage in every section;
  // a towns section may not hold more towns than a saved game.
  struct Section {
    uint32_t counts[4];
    uint32_t sizes[4];
  };
  for (const Section& c : {Section{{0, 786432, 0, 0}, {49, 0, 56, 80}}, Section{{0, 0, 1000000, 0}, {49, 56, 0, 80}},
                           Section{{0, 0, 0, 1000000}, {49, 56, 56, 0}}, Section{{0, 4097, 0, 0}, {49, 1, 56, 80}}}) {
    RecordBytes file;
    file.F64(1.01);
    for (int i = 0; i < 4; ++i) {
      file.U32(c.counts[i]).U32(c.sizes[i]);
      // Records of size 0 add no bytes, whereas the 4097 one-byte towns are really present, so
      // that case can fail only on the number of towns.
      file.Fill(static_cast<size_t>(c.counts[i]) * c.sizes[i], 0);
    }
    EXPECT_EXIT(MapObjectFile().ReadBytes("z.sav", AsBytes(file.Bytes())), testing::ExitedWithCode(3),
                "Poskozena mapa z.sav")
        << c.counts[1] << " " << c.counts[2] << " " << c.counts[3];
  }
  // 4096 towns of one byte each still load.
  RecordBytes many;
  many.F64(1.01).U32(0).U32(49).U32(4096).U32(1).Fill(4096, 1).U32(0).U32(56).U32(0).U32(80);
  MapObjectFile towns;
  EXPECT_TRUE(towns.ReadBytes("m.sav", AsBytes(many.Bytes())));
  // The 4096 loaded towns plus the blank entry 0.
  EXPECT_EQ(towns.Towns().size(), 4097u);
}

} // namespace
