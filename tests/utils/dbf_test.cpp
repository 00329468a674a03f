// The dBASE table reader and its field map: walking records, the getters, memo pointers in both
// forms, bindings, the fatal errors, and damaged tables and memo files.
#include "utils/dbf.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "utils/allocator.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

using fixtures::DbfBuilder;
using fixtures::FptBuilder;
using fixtures::MemoPointer;

// The emergency saver and gDataArchive are shared by the whole process, so TearDown resets both.
// Otherwise an archive mounted by one test could still supply files to the next, and CountSave
// could still be called.
struct DbfTest : testing::Test {
  fixtures::TempDirectory dir;
  void TearDown() override {
    SetEmergencySaver({});
    gDataArchive.Close();
  }

  // A fatal error of the reader: exit code 3, the message box on stderr, "Error:" and the text
  // in mok.log.
  void ExpectFatal(const std::function<void()>& action, const std::string& text) {
    // The logs are closed and the old mok.log removed first, so that text found afterwards can
    // only come from this action and not from an earlier failure with the same message.
    CloseAllLogs();
    std::filesystem::remove(dir.File("mok.log"));
    // EXPECT_EXIT runs the action in a child process, so the test goes on after the exit and
    // readers opened by the action leave nothing behind here. The expected text is matched as a
    // regular expression, where a dot fits any character; the log check below compares literally.
    EXPECT_EXIT(action(), testing::ExitedWithCode(3), "Error: " + text);
    EXPECT_NE(dir.ReadFile("mok.log").find("Error:" + text + "\n"), std::string::npos) << text;
  }
};

// NAME C(31), TYP_RACE N(2), as the name table has them.
DbfBuilder NamesTable() {
  // Two fields give a header of 32 + 2 x 32 + 1 = 97 bytes and a record of 1 + 31 + 2 = 34 bytes,
  // counting the deletion flag. The damaged-table cases rely on these sizes.
  DbfBuilder table;
  table.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  return table;
}

std::string ReadString(DbfTable& table, const char* field) {
  char text[256];
  // The buffer is filled with X so that a missing terminator or a stray byte shows up in the
  // result. Use this helper only for fields that GetString writes to: a date field would leave the
  // buffer without a terminator.
  std::memset(text, 'X', sizeof text);
  table.GetString(field, text);
  return text;
}

// GetText hands over an allocated buffer that the caller must release with CountedFree. A null
// result becomes "(none)", which keeps "no text at all" apart from an empty text.
std::string ReadText(DbfTable& table, const char* field) {
  char* text = nullptr;
  table.GetText(field, &text);
  if (text == nullptr)
    return "(none)";
  std::string copy = text;
  CountedFree(text);
  return copy;
}

TEST(DbfBuilderTest, WritesTheDbaseThreeLayout) {
  DbfBuilder table = NamesTable();
  table.AddRecord({"Jan", "3"});
  const std::string bytes = table.Bytes();
  EXPECT_EQ(table.HeaderLength(), 97);
  EXPECT_EQ(table.RecordLength(), 34);
  ASSERT_EQ(bytes.size(), 97u + 34u + 1u);
  // Numbers in the table header are little-endian: the record count at 4, then the header length
  // 0x61 = 97 at 8 and the record length 0x22 = 34 at 10.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x61\0\x22\0", 4));
  // The second descriptor starts at 32 + 32 = 64. The name takes 11 bytes padded with zeros, the
  // type letter follows, and the field length stands at byte 16 of the descriptor.
  EXPECT_EQ(bytes.substr(64, 12), std::string("TYP_RACE\0\0\0N", 12));
  EXPECT_EQ(bytes[64 + 16], 2);
  EXPECT_EQ(bytes[96], '\x0D');
  // The leading blank is the deletion flag of a live record. Character values are padded on the
  // right, numbers on the left.
  EXPECT_EQ(bytes.substr(97, 34), " Jan" + std::string(28, ' ') + " 3");
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST(DbfBuilderTest, PlacesMemosInBlocks) {
  FptBuilder memo(64);
  EXPECT_EQ(memo.AddAt(3, "abc"), 3u) << "inside the zero bytes of the 512-byte header";
  const std::string bytes = memo.Bytes();
  ASSERT_EQ(bytes.size(), 512u);
  // Memo files store their numbers big-endian, unlike the table: the next free block 8 (512 / 64),
  // then the block size 0x40 = 64.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));
  // Block 3 starts at 3 x 64 = 192. A memo is a four-byte type, a four-byte length and then the
  // text, so 3 characters take 11 bytes.
  EXPECT_EQ(bytes.substr(192, 11), std::string("\0\0\0\x01\0\0\0\x03"
                                               "abc",
                                               11));
  EXPECT_EQ(memo.Add(std::string(60, 'x')), 8u);
  EXPECT_EQ(memo.NextFreeBlock(), 10u) << "8 + 60 bytes take two blocks";
  EXPECT_EQ(memo.Bytes().size(), 640u);
  // With a header of only 8 bytes, block 0 covers it and the first memo goes to block 1 at offset
  // 16. Its 8 + 1 bytes are padded to a whole block, which makes 32.
  FptBuilder compact(16, 8);
  EXPECT_EQ(compact.Add("a"), 1u);
  EXPECT_EQ(compact.Bytes().size(), 32u);
  // A pointer field of 4 bytes holds a little-endian binary number, one of 10 bytes a decimal
  // number aligned to the right.
  EXPECT_EQ(MemoPointer(5, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(MemoPointer(5, 10), "         5");
}

TEST_F(DbfTest, ReadsRecordsFrontToBack) {
  DbfBuilder table = NamesTable();
  table.AddRecord({"Jan", "3"}).AddRecord({"  Lead and trail  ", "12"}).AddRecord({"", ""});
  table.Write("DATA/names.dbf");

  DbfTable reader;
  // Records count from 1, and -1 means that no table is open. Open already stands on record 1, so
  // First is needed only to start over.
  EXPECT_EQ(reader.CurrentRecord(), -1);
  reader.Open("DATA/names.dbf");
  EXPECT_EQ(reader.RecordCount(), 3u);
  EXPECT_EQ(reader.FieldCount(), 2);
  EXPECT_EQ(reader.CurrentRecord(), 1);

  std::vector<std::pair<std::string, int32_t>> rows;
  for (reader.First(); !reader.Eof(); reader.Next())
    rows.emplace_back(ReadString(reader, "Name"), reader.GetInt("Typ_Race"));
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"Jan", 3}, {"  Lead and trail", 12}, {"", 0}};
  // Trailing blanks are cut from character fields but leading ones stay, and a blank number reads
  // as 0. The names asked for in mixed case still find the upper-case fields.
  EXPECT_EQ(rows, expected);
  // The end position is one past the last record, here 3 + 1 = 4.
  EXPECT_EQ(reader.CurrentRecord(), 4);

  reader.First();
  EXPECT_EQ(ReadText(reader, "NAME"), "Jan");

  DbfFieldInfo info;
  reader.FindField("typ_race", info);
  EXPECT_EQ(info.type, 'N');
  EXPECT_EQ(info.length, 2);
  // Offsets count from the start of the record including the deletion flag: NAME is at 1 and
  // TYP_RACE at 1 + 31 = 32.
  EXPECT_EQ(info.offset, 32);
  reader.FindField("name", info);
  EXPECT_EQ(info.offset, 1);
  reader.Close();
  // Eof is false on a closed reader, so it cannot tell whether a table is open; CurrentRecord can.
  EXPECT_FALSE(reader.Eof());
  EXPECT_EQ(reader.FieldCount(), 0);
}

TEST_F(DbfTest, TablesComeFromTheArchiveToo) {
  DbfBuilder table;
  table.AddField("TEXT", 'M', 10).AddField("N", 'N', 3);
  FptBuilder memo;
  table.AddRecord({MemoPointer(memo.Add("from the archive"), 10), "7"});
  fixtures::WriteArchive("mok.dat", {{"DATA/Arch.dbf", table.Bytes()}, {"DATA/Arch.FPT", memo.Bytes()}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));

  DbfTable reader;
  // Neither file exists on disk here. The archive lookup has to ignore case and the direction of
  // the slash, and the memo file has to be found there under the table's name with the FPT
  // extension.
  reader.Open("data\\arch.dbf");
  EXPECT_EQ(reader.GetInt("N"), 7);
  EXPECT_EQ(ReadString(reader, "TEXT"), "from the archive");
  reader.Close();
}

TEST_F(DbfTest, ATableWithoutRecordsIsAtItsEndAtOnce) {
  NamesTable().Write("DATA/empty.dbf");
  DbfTable reader;
  reader.Open("DATA/empty.dbf");
  reader.First();
  EXPECT_EQ(reader.CurrentRecord(), 1);
  EXPECT_TRUE(reader.Eof());
  DbfFieldMap map;
  // This form of Bind takes the offset within the row directly. With offset 0 a single std::string
  // serves as the whole row.
  map.Bind("NAME", kDbfString, 0);
  map.table = &reader;
  std::string row = "kept";
  // Record 0 means the current one. At the end ReadRecord returns false before storing anything,
  // so the caller's row keeps its old values.
  EXPECT_FALSE(map.ReadRecord(0, &row));
  EXPECT_EQ(row, "kept");
  reader.Close();
}

TEST_F(DbfTest, GoToOutsideTheTableOrToTheCurrentRecordChangesNothing) {
  DbfBuilder table = NamesTable();
  table.AddRecord({"one", "1"}).AddRecord({"two", "2"}).AddRecord({"three", "3"});
  table.Write("DATA/t.dbf");
  DbfTable reader;
  reader.Open("DATA/t.dbf");
  reader.GoTo(2);
  // With 3 records the accepted positions are 1 to 4, where 4 is the end. The 5 is the first
  // number past that range, and the last value, 2, is the current record itself.
  for (int32_t record : {0, -1, 5, INT32_MAX, INT32_MIN, 2}) {
    reader.GoTo(record);
    EXPECT_EQ(reader.CurrentRecord(), 2) << record;
    EXPECT_EQ(ReadString(reader, "NAME"), "two") << record;
  }
  reader.GoTo(1);
  EXPECT_EQ(ReadString(reader, "NAME"), "one");
  reader.GoTo(4);
  EXPECT_TRUE(reader.Eof());

  reader.GoTo(3);
  reader.Next();
  EXPECT_TRUE(reader.Eof());
  // Next at the end stays there; the position does not run on to 5.
  reader.Next();
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.CurrentRecord(), 4);
  reader.Close();
}

TEST_F(DbfTest, DeletedRecordsAreDeliveredAndTheEndMarkerIsOptional) {
  // The reader finds its end from the record count in the header, not from the 0x1A byte, so both
  // rounds must deliver the same three records.
  for (bool marker : {true, false}) {
    DbfBuilder table = NamesTable();
    table.AddRecord({"a", "1"}, true).AddRecord({"b", "2"}).AddRecord({"c", "3"}, true).SetEndMarker(marker);
    table.Write("DATA/del.dbf");
    DbfTable reader;
    reader.Open("DATA/del.dbf");
    std::string names;
    for (reader.First(); !reader.Eof(); reader.Next())
      names += ReadString(reader, "NAME");
    EXPECT_EQ(names, "abc") << marker;
    reader.Close();
  }
}

TEST_F(DbfTest, FieldNamesMatchOnlyInUpperCaseAndOnTheirFirstTenBytes) {
  DbfBuilder table;
  // A lookup turns only the requested name into upper case, so the stored name "Mixed" can never
  // match. ABCDEFGHIJK fills all 11 name bytes, of which the reader uses ten.
  table.AddField("Mixed", 'C', 4).AddField("ABCDEFGHIJK", 'C', 4).AddField("LONGNAMEXY", 'C', 4);
  table.AddRecord({"m", "ten", "long"});
  table.Write("DATA/case.dbf");
  DbfTable reader;
  reader.Open("DATA/case.dbf");
  EXPECT_EQ(ReadString(reader, "abcdefghij"), "ten") << "an 11-byte name counts by its first 10";
  EXPECT_EQ(ReadString(reader, "LongNameXy"), "long");
  std::string name;
  int32_t kind = -1;
  ASSERT_TRUE(reader.GetFieldInfo(1, name, kind));
  EXPECT_EQ(name, "ABCDEFGHIJ");
  reader.Close();

  // The reader is opened inside the returned action because that runs in the child process. The
  // captured pointer stays valid since the callers pass string literals.
  const auto lookUp = [](const char* field) {
    return [field] {
      DbfTable t;
      t.Open("DATA/case.dbf");
      t.GetInt(field);
    };
  };
  ExpectFatal(lookUp("Mixed"), "Nemohu nalezt v DBF field Mixed");
  ExpectFatal(lookUp("mixed"), "Nemohu nalezt v DBF field mixed");
  // The requested name is not cut to ten characters: with 11 it fails to match LONGNAMEXY. The
  // message repeats the name as the caller spelled it.
  ExpectFatal(lookUp("LongNameXyz"), "Nemohu nalezt v DBF field LongNameXyz");
  ExpectFatal(lookUp("Missing"), "Nemohu nalezt v DBF field Missing");
}

TEST_F(DbfTest, IntegersComeFromTheFieldTextWhateverItsType) {
  DbfBuilder table;
  table.AddField("V", 'N', 12, 2).AddField("C", 'C', 12).AddField("EMPTY", 'N', 0);
  // Parsing skips leading blanks and tabs, takes an optional sign and stops at the first character
  // that is not a digit, so "12.50" gives 12 and "x5" gives 0. Values out of range stick at the
  // int32_t limits instead of wrapping.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"12.50", 12},
      {"", 0},
      {"-7", -7},
      {"+15", 15},
      {"  \t42abc", 42},
      {"x5", 0},
      {"2147483647", INT32_MAX},
      {"99999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999", INT32_MIN},
  };
  for (const auto& [text, value] : cases)
    table.AddRecord({text, text, ""});
  table.Write("DATA/num.dbf");

  DbfTable reader;
  reader.Open("DATA/num.dbf");
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(reader.GetInt("V"), value) << '"' << text << '"';
    EXPECT_EQ(reader.GetInt("C"), value) << '"' << text << '"';
    EXPECT_EQ(reader.GetInt("EMPTY"), 0);
    EXPECT_EQ(ReadString(reader, "EMPTY"), "");
    EXPECT_EQ(ReadText(reader, "EMPTY"), "(none)") << "a field of length 0 gives no text";
    // No call to First is needed before the loop: Open stands on record 1, and the rows were
    // written in the order of the cases.
    reader.Next();
  }
  reader.Close();
}

TEST_F(DbfTest, LogicalFieldsAreTrueOnlyForCapitalT) {
  DbfBuilder table;
  // The empty field stands first, so that a look at its "first byte" would see FLAG's.
  table.AddField("NONE", 'L', 0).AddField("FLAG", 'L', 1);
  const std::vector<std::pair<std::string, bool>> cases = {{"T", true},  {"F", false}, {"t", false},
                                                           {"Y", false}, {"y", false}, {"", false}};
  for (const auto& [text, value] : cases)
    table.AddRecord({"", text});
  table.Write("DATA/flags.dbf");

  DbfTable reader;
  reader.Open("DATA/flags.dbf");
  DbfFieldMap map;
  // A bool binding stores one byte, so the offsets 0 and 1 address the two elements of row.
  map.Bind("FLAG", kDbfBool, 0);
  map.Bind("NONE", kDbfBool, 1);
  map.table = &reader;
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(reader.GetBool("FLAG"), value) << '"' << text << '"';
    EXPECT_FALSE(reader.GetBool("NONE"));
    // The row starts at 7, a value no bool binding stores, so that a false result must really have
    // been written.
    uint8_t row[2] = {7, 7};
    ASSERT_TRUE(map.ReadRecord(0, row));
    EXPECT_EQ(row[0], value ? 1 : 0) << '"' << text << '"';
    EXPECT_EQ(row[1], 0);
    reader.Next();
  }
  reader.Close();
}

// The starting values differ from what the bound fields of the first record hold, so a member that
// was not stored is noticed. numberAsText and untouched belong to bindings that must be ignored.
struct Row {
  int32_t number = -1;
  std::string name = "unset";
  bool flag = false;
  float coefficient = -1;
  std::string text = "unset";
  std::string numberAsText = "unset";
  int32_t untouched = 99;
};

TEST_F(DbfTest, TheFieldMapFillsBoundMembersByKind) {
  DbfBuilder table;
  table.AddField("NUM", 'N', 5).AddField("NAME", 'C', 10).AddField("FLAG", 'L', 1).AddField("DNEAR", 'N', 6);
  table.AddField("TEXT", 'M', 10);
  FptBuilder memo;
  table.AddRecord({"150", "first  ", "T", "150", MemoPointer(memo.Add("memo one"), 10)});
  table.AddRecord({"-3", "second", "F", "-25", MemoPointer(memo.Add("memo two"), 10)});
  table.AddRecord({"8", "third", "T", "1", MemoPointer(memo.Add(""), 10)}, true);
  table.Write("DATA/bind.dbf");
  memo.Write("DATA/bind.FPT");

  Row row;
  DbfFieldMap map;
  // Bind keeps only the distance from the base pointer to the member. ReadRecord adds it to the
  // row it is given, so the base passed here must be the start of the same type.
  map.Bind("NUM", kDbfInt, &row, &row.number);
  map.Bind("NAME", kDbfString, &row, &row.name);
  map.Bind("FLAG", kDbfBool, &row, &row.flag);
  // kDbfHundreds divides the whole number by 100 into a float: 150 gives 1.5, -25 gives -0.25 and
  // 1 gives 0.01.
  map.Bind("DNEAR", kDbfHundreds, &row, &row.coefficient);
  map.Bind("TEXT", kDbfString, &row, &row.text);
  map.Bind("NUM", kDbfString, &row, &row.numberAsText); // ignored: NUM is bound already
  map.Bind("DNEAR", 7, &row, &row.untouched);           // ignored too
  map.Bind("FLAG", 9, 0);
  // The first binding of a field wins. Eight calls name five different fields, so five bindings
  // remain.
  ASSERT_EQ(map.bindings.size(), 5u);
  EXPECT_EQ(map.bindings.at("NUM").kind, kDbfInt);
  EXPECT_EQ(map.bindings.at("NAME").offset,
            reinterpret_cast<char*>(&row.name) - reinterpret_cast<char*>(&row));

  DbfTable reader;
  reader.Open("DATA/bind.dbf");
  map.table = &reader;
  // The record argument selects the move: 0 reads where the reader stands, a positive number goes
  // to that record first, and a negative one steps forward.
  ASSERT_TRUE(map.ReadRecord(0, &row));
  EXPECT_EQ(row.number, 150);
  EXPECT_EQ(row.name, "first");
  EXPECT_TRUE(row.flag);
  EXPECT_EQ(row.coefficient, 1.5f);
  EXPECT_EQ(row.text, "memo one");
  EXPECT_EQ(row.numberAsText, "unset");
  EXPECT_EQ(row.untouched, 99);

  ASSERT_TRUE(map.ReadRecord(-1, &row)) << "a negative record steps to the next one";
  EXPECT_EQ(row.number, -3);
  EXPECT_EQ(row.name, "second");
  EXPECT_FALSE(row.flag);
  EXPECT_EQ(row.coefficient, -0.25f);
  EXPECT_EQ(row.text, "memo two");

  ASSERT_TRUE(map.ReadRecord(3, &row)) << "a deleted record is read like the others";
  EXPECT_EQ(row.number, 8);
  EXPECT_EQ(row.coefficient, 0.01f);
  EXPECT_EQ(row.text, "");
  ASSERT_TRUE(map.ReadRecord(1, &row));
  EXPECT_EQ(row.name, "first");

  // From the last record the step leads to the end, so the read fails and the row still holds
  // record 1 from the read before.
  reader.GoTo(3);
  EXPECT_FALSE(map.ReadRecord(-1, &row));
  EXPECT_EQ(row.name, "first") << "nothing is stored at the end";
  EXPECT_TRUE(reader.Eof());
  reader.Close();
}

TEST_F(DbfTest, AStringBindingOfAFieldWithoutTextStoresAnEmptyString) {
  DbfBuilder table;
  table.AddField("NUM", 'N', 3).AddField("ZERO", 'C', 0);
  table.AddRecord({"5"});
  table.Write("DATA/t.dbf");
  DbfTable reader;
  reader.Open("DATA/t.dbf");
  DbfFieldMap map;
  map.Bind("NUM", kDbfString, 0);
  map.table = &reader;
  std::string value = "old";
  // A number is not converted for a string binding, yet the read succeeds and overwrites the old
  // value with an empty string. A row that is reused therefore keeps no text from the record
  // before.
  ASSERT_TRUE(map.ReadRecord(0, &value));
  EXPECT_EQ(value, "");
  DbfFieldMap zero;
  zero.Bind("ZERO", kDbfString, 0);
  zero.table = &reader;
  value = "old";
  ASSERT_TRUE(zero.ReadRecord(0, &value));
  EXPECT_EQ(value, "");
  reader.Close();
}

TEST_F(DbfTest, GetFieldInfoReportsNamesAndKinds) {
  DbfBuilder table;
  table.AddField("NUM", 'N', 4).AddField("NAME", 'C', 8).AddField("TEXT", 'M', 10);
  table.AddField("FLAG", 'L', 1).AddField("BORN", 'D', 8);
  table.Write("DATA/info.dbf");
  DbfTable reader;
  reader.Open("DATA/info.dbf");
  ASSERT_EQ(reader.FieldCount(), 5);
  // N gives kind 0, C and M give 1, L gives 2. For a date the call still returns true and sets the
  // name but leaves kind alone, which is why 77, the starting value, is expected.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"NUM", 0}, {"NAME", 1}, {"TEXT", 1}, {"FLAG", 2}, {"BORN", 77}};
  for (int32_t i = 0; i < 5; ++i) {
    std::string name = "?";
    int32_t kind = 77;
    ASSERT_TRUE(reader.GetFieldInfo(i, name, kind));
    EXPECT_EQ(std::make_pair(name, kind), expected[static_cast<size_t>(i)]);
  }
  // Field indexes count from 0, so 5 is the first invalid one for five fields. A failed call
  // leaves both outputs as they were.
  for (int32_t index : {5, 6, -1}) {
    std::string name = "kept";
    int32_t kind = 77;
    EXPECT_FALSE(reader.GetFieldInfo(index, name, kind)) << index;
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(kind, 77);
  }
  DbfFieldInfo info;
  reader.FindField("BORN", info);
  EXPECT_EQ(info.offset, 1 + 4 + 8 + 10 + 1);
  // The buffer needs its own text beforehand, because GetString writes nothing at all for a date,
  // not even a terminator.
  char date[16] = "kept";
  reader.GetString("BORN", date);
  EXPECT_STREQ(date, "kept") << "no getter converts other types";
  EXPECT_EQ(ReadText(reader, "BORN"), "(none)");
  reader.Close();
}

TEST_F(DbfTest, MemoBlockNumbersInBothFormsAndTextTakenUnchanged) {
  FptBuilder memo(64);
  // Blocks 3 and 5 lie within the header's 512 bytes, at 192 and 320. The text is 24 characters
  // with its blanks and line end, which is the length 0x18 checked below; memos are not trimmed
  // like character fields.
  memo.AddAt(3, "  three, with blanks  \r\n");
  memo.AddAt(5, "five");
  ASSERT_EQ(memo.Add("block one"), 8u) << "the first block past the 512-byte header";
  ASSERT_EQ(memo.Add("block two"), 9u);
  const std::string bytes = memo.Bytes();
  EXPECT_EQ(bytes.substr(196, 4), std::string("\0\0\0\x18", 4)) << "length of block 3 at 196";
  EXPECT_EQ(bytes.substr(200, 7), "  three") << "its text at 200";
  memo.Write("DATA/spell.FPT");

  DbfBuilder table;
  table.AddField("SHORT", 'M', 4).AddField("LONG", 'M', 10).AddField("BLANK", 'M', 10);
  table.AddRecord({MemoPointer(5, 4), MemoPointer(5, 10), ""});
  table.AddRecord({MemoPointer(3, 4), "3", MemoPointer(0, 4) + "      "});
  // Decimal pointers are read like numbers: "+9xyz" is block 9, as the sign is accepted and the
  // rest ignored, and "-0" is block 0, a blank memo.
  table.AddRecord({MemoPointer(8, 4), "+9xyz", "   -0"});
  table.Write("DATA/spell.dbf");

  DbfTable reader;
  reader.Open("DATA/spell.dbf");
  EXPECT_EQ(ReadString(reader, "SHORT"), "five");
  EXPECT_EQ(ReadString(reader, "LONG"), "five");
  EXPECT_EQ(ReadText(reader, "LONG"), "five");
  EXPECT_EQ(ReadString(reader, "BLANK"), "") << "block 0 is a blank memo";
  EXPECT_EQ(ReadText(reader, "BLANK"), "");
  reader.Next();
  EXPECT_EQ(ReadString(reader, "SHORT"), "  three, with blanks  \r\n");
  EXPECT_EQ(ReadText(reader, "LONG"), "  three, with blanks  \r\n");
  EXPECT_EQ(ReadText(reader, "BLANK"), "") << "a zero byte ends the digits";
  reader.Next();
  EXPECT_EQ(ReadText(reader, "SHORT"), "block one");
  EXPECT_EQ(ReadString(reader, "LONG"), "block two");
  EXPECT_EQ(ReadString(reader, "BLANK"), "");
  reader.Close();
}

TEST_F(DbfTest, ABlankMemoPointerNeverReadsTheHeader) {
  // Read as a block, block 0 would give the block size (16) as its length and "header b" as text.
  FptBuilder memo(16, 8);
  memo.Add("memo");
  std::string bytes = memo.Bytes();
  // The 8-byte header leaves bytes 8 to 15 of block 0 unused. Filling them with text makes a wrong
  // read of block 0 visible without touching the memo in block 1 at offset 16.
  bytes.replace(8, 8, "header b");
  dir.WriteFile("DATA/blank.FPT", bytes);
  DbfBuilder table;
  table.AddField("TEXT", 'M', 10).AddField("T4", 'M', 4);
  table.AddRecord({"0", MemoPointer(0, 4)}).AddRecord({"1", MemoPointer(1, 4)});
  table.Write("DATA/blank.dbf");
  DbfTable reader;
  reader.Open("DATA/blank.dbf");
  for (const char* field : {"TEXT", "T4"}) {
    EXPECT_EQ(ReadString(reader, field), "") << field;
    EXPECT_EQ(ReadText(reader, field), "") << field;
  }
  reader.Next();
  EXPECT_EQ(ReadString(reader, "TEXT"), "memo");
  EXPECT_EQ(ReadText(reader, "T4"), "memo");
  reader.Close();
}

TEST_F(DbfTest, TheFieldCountLeavesRoomForTheTerminatorByte) {
  // A header of 32 + 2 x 32 bytes holds room for one descriptor and its terminator only.
  DbfBuilder table;
  // Of the 96 bytes, 32 are the fixed part and 1 is kept for the terminator. The remaining 63 hold
  // one whole descriptor of 32 bytes, so B does not exist for the reader.
  table.AddField("A", 'C', 2).AddField("B", 'C', 2).SetHeaderLength(96);
  table.AddRecord({"aa", "bb"});
  table.Write("DATA/short.dbf");
  DbfTable reader;
  reader.Open("DATA/short.dbf");
  EXPECT_EQ(reader.FieldCount(), 1);
  std::string name;
  int32_t kind = 0;
  EXPECT_FALSE(reader.GetFieldInfo(1, name, kind));
  reader.Close();
  ExpectFatal(
      [] {
        DbfTable t;
        t.Open("DATA/short.dbf");
        t.GetInt("B");
      },
      "Nemohu nalezt v DBF field B");
}

TEST_F(DbfTest, GetStringStaysWithinTheCallersBuffer) {
  FptBuilder memo(16);
  const uint32_t block = memo.Add("a memo longer than the buffer");
  memo.Write("DATA/cut.FPT");
  DbfBuilder table;
  table.AddField("NAME", 'C', 20).AddField("TEXT", 'M', 4);
  table.AddRecord({"a long name    ", MemoPointer(block, 4)});
  table.Write("DATA/cut.dbf");

  DbfTable reader;
  reader.Open("DATA/cut.dbf");
  for (const char* field : {"NAME", "TEXT"}) {
    char buffer[16];
    std::memset(buffer, 'X', sizeof buffer);
    // The size counts the terminator: 7 leaves room for six characters, "a long" or "a memo".
    // Bytes 7 to 15 must keep their X.
    reader.GetString(field, buffer, 7);
    EXPECT_STREQ(buffer, std::string(field) == "NAME" ? "a long" : "a memo") << field;
    EXPECT_EQ(std::string(buffer + 7, 9), std::string(9, 'X')) << field;
    reader.GetString(field, buffer, 1);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'X';
    reader.GetString(field, buffer, 0);
    EXPECT_EQ(buffer[0], 'X') << "no room even for the terminator";
  }
  reader.Close();
}

TEST_F(DbfTest, AMemoEndingExactlyAtTheEndOfTheFileIsSound) {
  FptBuilder memo(16);
  // Block 32 starts at 512, and 8 bytes of memo header plus 8 of text fill it without padding. The
  // memo ends at 528, the file size, which must still be accepted.
  const uint32_t block = memo.AddClaiming(memo.NextFreeBlock(), 8, "12345678");
  memo.Write("DATA/fit.FPT");
  ASSERT_EQ(memo.Bytes().size(), 512u + 16u);
  DbfBuilder table;
  table.AddField("TEXT", 'M', 4);
  table.AddRecord({MemoPointer(block, 4)});
  table.Write("DATA/fit.dbf");
  DbfTable reader;
  reader.Open("DATA/fit.dbf");
  EXPECT_EQ(ReadText(reader, "TEXT"), "12345678");
  reader.Close();
}

int gSaves = 0;
void CountSave(const char*) { ++gSaves; }

TEST_F(DbfTest, OpeningAReaderThatWasNotClosedSavesOncePerHeldBufferAndReplacesIt) {
  for (const char* name : {"one", "two"}) {
    DbfBuilder table;
    table.AddField("NAME", 'C', 8).AddField("TEXT", 'M', 4);
    FptBuilder memo;
    table.AddRecord({name, MemoPointer(memo.Add(std::string("memo of ") + name), 4)});
    table.Write(std::string("DATA/") + name + ".dbf");
    memo.Write(std::string("DATA/") + name + ".FPT");
  }
  // The first function answers true, so that each request to save reaches CountSave. TearDown
  // removes this saver again.
  SetEmergencySaver({[] { return true; }, &CountSave});
  gSaves = 0;

  DbfTable reader;
  reader.Open("DATA/one.dbf");
  EXPECT_EQ(gSaves, 0);
  EXPECT_EQ(ReadText(reader, "TEXT"), "memo of one");
  reader.Open("DATA/two.dbf");
  // Each buffer still held from the first table counts as one save when Open replaces it. Close
  // releases them, so the later Open adds none and the count stays at 3.
  EXPECT_EQ(gSaves, 3) << "file name, header buffer and record buffer";
  EXPECT_EQ(ReadString(reader, "NAME"), "two");
  EXPECT_EQ(ReadText(reader, "TEXT"), "memo of two") << "the old memo file went with the old table";
  reader.Close();
  reader.Open("DATA/one.dbf");
  EXPECT_EQ(gSaves, 3) << "a closed reader opens again quietly";
  EXPECT_EQ(ReadString(reader, "NAME"), "one");
  reader.Close();
}

TEST_F(DbfTest, MissingFilesAreFatal) {
  ExpectFatal([] { DbfTable().Open("DATA/x.dbf"); }, "Nemohu otevrit soubor DATA/x.dbf");

  DbfBuilder table;
  table.AddField("TEXT", 'M', 10).AddField("NAME", 'C', 4);
  table.AddRecord({MemoPointer(1, 10), "ok"});
  table.Write("DATA/nomemo.dbf");
  // Character fields need no memo file; the first memo access does.
  DbfTable reader;
  reader.Open("DATA/nomemo.dbf");
  EXPECT_EQ(ReadString(reader, "NAME"), "ok");
  reader.Close();
  ExpectFatal(
      [] {
        DbfTable t;
        t.Open("DATA/nomemo.dbf");
        char text[32];
        t.GetString("TEXT", text);
      },
      "Nemohu otevrit soubor DATA/nomemo.FPT");
}

// The memo file that each damaged-memo case writes, and the memo field it points with.
struct MemoDamage {
  const char* what;
  std::function<std::string()> memoBytes;
  // The length of this string also becomes the length of the field, and with it the form of the
  // pointer: 4 bytes are binary, 10 are decimal.
  std::string pointer;
};

TEST_F(DbfTest, DamagedMemosAreFatalLikeMissingOnes) {
  // The memo goes to block 8 at 512 and the file ends at 576. The inner lambda captures by value,
  // since it is called after withMemo has returned.
  const auto withMemo = [](uint32_t claimed, const std::string& text) {
    return [=] {
      FptBuilder memo(64);
      memo.AddClaiming(8, claimed, text);
      return memo.Bytes();
    };
  };
  const auto sound = withMemo(3, "abc");
  // The limits follow from 64-byte blocks: a claimed length of 57 needs 8 + 57 = 65 bytes, one
  // more than remain, and block 9 would start at 576, right at the end. A length of 0xFFFFFFFF
  // plus 8 would wrap to 7 in 32 bits and seem to fit.
  const std::vector<MemoDamage> cases = {
      {"length past the end", withMemo(1000, "abc"), MemoPointer(8, 4)},
      {"length one past the end", withMemo(57, "abc"), MemoPointer(8, 4)},
      {"length 0xFFFFFFFF", withMemo(0xFFFFFFFFu, "abc"), MemoPointer(8, 4)},
      {"block past the end", sound, MemoPointer(9, 4)},
      {"block 0xFFFFFFFF", sound, MemoPointer(0xFFFFFFFFu, 4)},
      {"negative block", sound, "        -1"},
      {"block size 0",
       [] {
         FptBuilder memo(64);
         memo.Add("abc");
         return memo.SetBlockSizeField(0).Bytes();
       },
       MemoPointer(8, 4)},
      {"huge block size and block",
       [] {
         FptBuilder memo(64);
         memo.Add("abc");
         // In 32-bit arithmetic 0xFFFFFFFF x 0xFFFFFFFF wraps to 1, an offset inside the file. The
         // position has to be computed wider for this case to be refused.
         return memo.SetBlockSizeField(0xFFFFFFFFu).Bytes();
       },
       MemoPointer(0xFFFFFFFFu, 4)},
      {"a memo file of three bytes", [] { return std::string("\0\0\0", 3); }, MemoPointer(8, 4)},
      {"an empty memo file", [] { return std::string(); }, MemoPointer(8, 4)},
  };
  for (const MemoDamage& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("DATA/bad.FPT", c.memoBytes());
    DbfBuilder table;
    table.AddField("TEXT", 'M', static_cast<uint8_t>(c.pointer.size()));
    table.AddRecord({c.pointer});
    table.Write("DATA/bad.dbf");
    // GetString and GetText are tried separately, as both must refuse the same damage with the
    // message used for a missing file.
    ExpectFatal(
        [] {
          DbfTable t;
          t.Open("DATA/bad.dbf");
          char text[16];
          t.GetString("TEXT", text);
        },
        "Nemohu otevrit soubor DATA/bad.FPT");
    ExpectFatal(
        [] {
          DbfTable t;
          t.Open("DATA/bad.dbf");
          char* text = nullptr;
          t.GetText("TEXT", &text);
        },
        "Nemohu otevrit soubor DATA/bad.FPT");
    // A reader asked to report errors keeps the first one and gives an empty text instead.
    DbfTable reporting;
    reporting.ReportErrors();
    reporting.Open("DATA/bad.dbf");
    // The table itself is sound, so Open succeeds. The memo file is first used by GetText, and
    // only then does the error appear.
    ASSERT_FALSE(reporting.Failed()) << reporting.Error();
    char* text = nullptr;
    reporting.GetText("TEXT", &text);
    // After a reported error the text is empty but not null, and it still belongs to the caller,
    // who has to free it.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    CountedFree(text);
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // that the error begins with the file's name.
    EXPECT_EQ(reporting.Error().rfind("DATA/bad.FPT: ", 0), 0u) << reporting.Error();
    reporting.Close();
  }
}

TEST_F(DbfTest, DamagedTablesAreFatalAtOpen) {
  // Each call builds a new table, so the damage set for one case does not carry over to the next.
  const auto names = [] {
    DbfBuilder table = NamesTable();
    table.AddRecord({"a", "1"}).AddRecord({"b", "2"});
    return table;
  };
  const std::string whole = names().Bytes();
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The undamaged file has 97 + 2 x 34 + 1 = 166 bytes. Record length 33 is one short of what the
  // fields need, and three records would need 199 bytes. With the count 0xFFFFFFFF the size would
  // wrap to 63 in 32 bits and seem to fit. Cutting two bytes removes the end marker and the last
  // byte of record 2.
  const std::vector<Case> cases = {
      {"an empty file", ""},
      {"shorter than the fixed header", whole.substr(0, 9)},
      {"header length 0", names().SetHeaderLength(0).Bytes()},
      {"header length 31", names().SetHeaderLength(31).Bytes()},
      {"header past the end of the file", names().SetHeaderLength(4000).Bytes()},
      {"fields longer than the record", names().SetRecordLength(33).Bytes()},
      {"record length 0", names().SetRecordLength(0).Bytes()},
      {"more records than the file holds", names().SetRecordCount(3).SetEndMarker(false).Bytes()},
      {"record count 0xFFFFFFFF", names().SetRecordCount(0xFFFFFFFFu).Bytes()},
      {"the last record cut short", whole.substr(0, whole.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("DATA/bad.dbf", c.bytes);
    ExpectFatal([] { DbfTable().Open("DATA/bad.dbf"); }, "Nemohu otevrit soubor DATA/bad.dbf");
    DbfTable reporting;
    // Reporting must be switched on before Open; without it the same file ends the process, as the
    // check above shows.
    reporting.ReportErrors();
    reporting.Open("DATA/bad.dbf");
    EXPECT_EQ(reporting.Error().rfind("DATA/bad.dbf: ", 0), 0u) << reporting.Error();
    EXPECT_EQ(reporting.CurrentRecord(), -1) << "left closed";
  }

  // The limits themselves are sound: no descriptors in a 32-byte header, spare record bytes,
  // a record count that the end marker's byte does not cover.
  const std::vector<Case> soundCases = {
      {"header of 32 bytes, no fields", DbfBuilder().SetHeaderLength(32).SetRecordLength(1).Bytes()},
      {"record longer than its fields", names().SetRecordLength(40).SetRecordCount(1).Bytes()},
      {"no end marker", names().SetEndMarker(false).Bytes()},
  };
  for (const Case& c : soundCases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("DATA/ok.dbf", c.bytes);
    DbfTable reader;
    reader.Open("DATA/ok.dbf");
    // Position 1 is right for the table without records too, where it is already the end. Without
    // the marker the file is exactly 97 + 68 = 165 bytes, the least that two records need.
    EXPECT_EQ(reader.CurrentRecord(), 1);
    reader.Close();
  }
}

} // namespace
