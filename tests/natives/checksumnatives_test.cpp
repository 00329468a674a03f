// The checksums of the rule tables: the oracle tables, the order of rows and columns, the memo
// and skipped columns, damaged and missing tables, and the sum over the thirteen rule tables.
#include "natives/checksumnatives.h"

#include "fixtures/dbfbuilder.h"
#include "registrytest.h"
#include "scripting/scripterror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixtures::DbfBuilder;

// Tables are written and summed under the same relative names, inside the temporary directory of
// the base fixture.
class ChecksumNativesTest : public nativestest::RegistryTest {};

TEST_F(ChecksumNativesTest, TheOracleTables) {
  DbfBuilder logical;
  logical.AddField("F", 'L', 1).AddRecord({"T"});
  logical.Write("one.dbf");
  // A true logical counts as 13, and the rotation after the column doubles it to 26.
  EXPECT_EQ(ChecksumDbfFile("one.dbf"), 26u) << "13 rotated once";

  DbfBuilder mixed;
  mixed.AddField("N", 'N', 5).AddField("C", 'C', 10).AddRecord({"1", "abc"});
  mixed.Write("two.dbf");
  // "abc" is the word 6513249 followed by a zero word. The number column gives 2, the text brings
  // it to 6513251, and the last rotation gives 13026502.
  EXPECT_EQ(ChecksumDbfFile("two.dbf"), 13026502u) << "(1 rotated + 6513249 + 0) rotated";

  DbfBuilder zero;
  zero.AddField("N", 'N', 5).AddField("F", 'L', 1).AddRecord({"0", "F"});
  zero.Write("zero.dbf");
  // 0 is kept for tables that cannot be summed, so a real sum of 0 comes out with all bits set.
  EXPECT_EQ(ChecksumDbfFile("zero.dbf"), 4294967295u) << "a sum of 0 is never given as 0";

  // A text fills whole words after its zero byte: 5 characters take 12 bytes, 4 take 12, 3 take 8.
  DbfBuilder words;
  words.AddField("C", 'C', 10).AddRecord({"abcde"});
  words.Write("words.dbf");
  // Characters fill a word from the lowest byte up. The second word holds only 'e' and the third
  // is zero, so h is 0x646362C6.
  const uint32_t abcd = 'a' | 'b' << 8 | 'c' << 16 | uint32_t{'d'} << 24;
  const uint32_t h = abcd + 'e';
  // A rotation left by one bit: the top bit would come back as the lowest, but it is clear here,
  // so the result is simply twice h.
  EXPECT_EQ(ChecksumDbfFile("words.dbf"), h << 1 | h >> 31);
}

TEST_F(ChecksumNativesTest, RowsAddUpAndColumnsRotate) {
  // Rows are always passed as A, B. With swapColumns both the fields and their values change
  // places, so the data stay the same and only the column order differs.
  auto table = [](const char* name, bool swapColumns, const std::vector<std::vector<std::string>>& rows) {
    DbfBuilder builder;
    if (swapColumns)
      builder.AddField("B", 'N', 5).AddField("A", 'N', 5);
    else
      builder.AddField("A", 'N', 5).AddField("B", 'N', 5);
    for (const std::vector<std::string>& row : rows)
      builder.AddRecord(swapColumns ? std::vector<std::string>{row[1], row[0]} : row);
    builder.Write(name);
    return ChecksumDbfFile(name);
  };
  const uint32_t base = table("base.dbf", false, {{"1", "2"}, {"30", "40"}});
  EXPECT_EQ(table("rows.dbf", false, {{"30", "40"}, {"1", "2"}}), base);
  EXPECT_EQ(table("twice.dbf", false, {{"1", "2"}, {"1", "2"}}), 2 * table("single.dbf", false, {{"1", "2"}}));
  // Swapped, the rows give (2 rotated + 1) rotated = 10 and (40 rotated + 30) rotated = 220, so
  // 230 instead of 208.
  EXPECT_NE(table("columns.dbf", true, {{"1", "2"}, {"30", "40"}}), base);
  // (1 rotated + 2) rotated = 8, (30 rotated + 40) rotated = 200.
  EXPECT_EQ(base, 208u);
}

TEST_F(ChecksumNativesTest, MemoTextsCountAsTextsAndOtherColumnsTakeNoPart) {
  DbfBuilder character;
  character.AddField("T", 'C', 20).AddField("N", 'N', 4).AddRecord({"a memo text", "7"});
  character.Write("chars.dbf");

  fixtures::FptBuilder memo;
  // The text is added first because the record below has to point to its block.
  const uint32_t block = memo.Add("a memo text");
  memo.Write("memo.fpt");
  DbfBuilder memoTable;
  // D and X stand among the counted columns on purpose: equal sums show that a skipped column
  // neither adds a value nor causes a rotation.
  memoTable.AddField("T", 'M', 10).AddField("D", 'D', 8).AddField("N", 'N', 4).AddField("X", 'F', 6);
  memoTable.AddRecord({fixtures::MemoPointer(block, 10), "20261216", "7", "1.5"});
  memoTable.Write("memo.dbf");

  // Without this check two failed tables, both 0, would compare as equal.
  EXPECT_NE(ChecksumDbfFile("chars.dbf"), 0u);
  EXPECT_EQ(ChecksumDbfFile("memo.dbf"), ChecksumDbfFile("chars.dbf"));
}

TEST_F(ChecksumNativesTest, TablesThatGiveNothing) {
  EXPECT_EQ(ChecksumDbfFile("missing.dbf"), 0u);
  DbfBuilder empty;
  empty.Write("nofields.dbf");
  EXPECT_EQ(ChecksumDbfFile("nofields.dbf"), 0u);
  DbfBuilder norows;
  norows.AddField("N", 'N', 4);
  norows.Write("norows.dbf");
  // No rows is a valid table with a sum of 0, so it gives all bits set, unlike the table without
  // fields.
  EXPECT_EQ(ChecksumDbfFile("norows.dbf"), 4294967295u);
  // A header that claims more records than the file holds: the row that cannot be read.
  DbfBuilder short_;
  short_.AddField("N", 'N', 4).AddRecord({"1"}).SetRecordCount(3).SetEndMarker(false);
  short_.Write("short.dbf");
  // The row that can be read would give 2, but a partial sum is not returned.
  EXPECT_EQ(ChecksumDbfFile("short.dbf"), 0u);
  EXPECT_TRUE(nativestest::gReports.empty());
}

// The thirteen rule tables, each with one row whose only field is the Integer of its place.
class RuleTablesTest : public ChecksumNativesTest {
protected:
  static constexpr const char* kTables[13] = {"anims", "building", "efects",  "hero",  "items",
                                              "objects", "perks", "person", "races", "restore",
                                              "spell",   "upgrade", "vliv"};
  // Writes all thirteen again, which also repairs a table that a test has broken.
  void WriteTables() {
    for (int i = 0; i < 13; ++i) {
      DbfBuilder table;
      table.AddField("ID", 'N', 5).AddRecord({std::to_string(i + 1)});
      table.Write(std::string("DATA/") + kTables[i] + ".dbf");
    }
  }
  std::string Checksum() {
    const nativestest::ScriptRun run = Run("function main() { return CalculateDataFileChecksum(); }");
    EXPECT_EQ(run.code, kScriptNormal);
    // The printed form checks the type of the result together with its value.
    return PrintScriptValue(run.result);
  }
};

TEST_F(RuleTablesTest, TheSumOfTheThirteen) {
  WriteTables();
  // Each table gives its number rotated once; 2 × (1 + ... + 13) = 182.
  EXPECT_EQ(Checksum(), "Integer: 182");
}

TEST_F(RuleTablesTest, TheFirstFailingTableGivesZero) {
  // The first, a middle and the last table, so a failure counts wherever it occurs, even after
  // twelve good sums.
  for (const int broken : {0, 6, 12}) {
    SCOPED_TRACE(kTables[broken]);
    WriteTables();
    DbfBuilder empty;
    // A table without fields has the checksum 0, which makes the whole result 0 instead of merely
    // adding nothing.
    empty.Write(std::string("DATA/") + kTables[broken] + ".dbf");
    EXPECT_EQ(Checksum(), "Integer: 0");
  }
  WriteTables();
  ASSERT_TRUE(std::filesystem::remove(dir.File("DATA/vliv.dbf")));
  EXPECT_EQ(Checksum(), "Integer: 0");
}

} // namespace
