// The table tool: dumps and builds that round-trip tables of the fixture builders and of another
// program, and the clean refusal of damaged tables and malformed text.
#include "fixtures/buildpaths.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace moktable_tests {
namespace {

using fixtures::DbfBuilder;
using fixtures::FptBuilder;
using fixtures::MemoPointer;
using fixtures::ToolRun;

// Standard output alone; standard error goes to "stderr.txt" in the directory.
ToolRun Moktable(const fixtures::TempDirectory& dir, const std::string& arguments) {
  // Each run writes stderr.txt anew, so a test has to read one run's message before it starts the
  // next.
  return fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kMoktable + "' " + arguments + " 2>stderr.txt");
}

// Dumps the table, builds a copy from the text and dumps the copy: both texts must agree.
void ExpectRoundTrip(const fixtures::TempDirectory& dir, const std::string& table, const std::string& options,
                     const std::string& expected) {
  SCOPED_TRACE(table + " " + options);
  const ToolRun dump = Moktable(dir, "dump " + options + " " + table);
  // An ASSERT in a void helper ends only the helper; the calling test goes on with its later
  // checks.
  ASSERT_EQ(dump.code, 0) << dir.ReadFile("stderr.txt");
  EXPECT_EQ(dump.output, expected);
  dir.WriteFile("copy.csv", dump.output);
  // The build gets no options even after a dump with --deleted: it has to know the * column from
  // the header line alone. Each call overwrites copy.dbf, so the last call's copy is the one left
  // behind.
  const ToolRun build = Moktable(dir, "build copy.csv copy.dbf");
  ASSERT_EQ(build.code, 0) << dir.ReadFile("stderr.txt");
  EXPECT_EQ(Moktable(dir, "dump " + options + " copy.dbf").output, expected);
}

TEST(Moktable, RoundTripsAFixtureTableWithMemosInBothForms) {
  fixtures::TempDirectory dir;
  FptBuilder memo(64);
  // Comma, quotes and a line break in one memo: the dump has to quote it, double the inner quotes
  // and keep the CR LF.
  const uint32_t note = memo.Add("Tall, \"quiet\"\r\nfolk");
  const uint32_t tip = memo.Add("x");
  const uint32_t old = memo.Add("old");
  // A memo placed past a gap: where a memo lies does not show in the text.
  const uint32_t gap = memo.AddAt(memo.NextFreeBlock() + 3, " spaced ");
  // The extension is in upper case beside races.dbf, and the dump still has to find it; the copy's
  // memo file is copy.fpt.
  memo.Write("races.FPT");
  DbfBuilder table;
  table.AddField("NAME", 'C', 12)
      .AddField("HP", 'N', 5)
      .AddField("COST", 'N', 8, 2)
      .AddField("ALIVE", 'L', 1);
  table.AddField("NOTE", 'M', 10).AddField("TIP", 'M', 4);
  table.AddRecord({"  Elf", "12", "3.50", "T", MemoPointer(note, 10), MemoPointer(tip, 4)});
  // A blank pointer and block 0 both mean no memo and dump as an empty value. A blank number stays
  // empty too and does not become 0.
  table.AddRecord({"Dwarf,Jr", "-3", "", "F", "", MemoPointer(0, 4)});
  // Deleted, so it shows only with --deleted. The logical ? is kept apart from the blank one in
  // the next record.
  table.AddRecord({"Gone", "1", "1.00", "?", MemoPointer(old, 10), MemoPointer(0, 4)}, true);
  table.AddRecord({"Orc", "7", "0.25", "", MemoPointer(gap, 10), MemoPointer(0, 4)});
  table.Write("races.dbf");

  ExpectRoundTrip(dir, "races.dbf", "",
                  "NAME:C:12,HP:N:5,COST:N:8:2,ALIVE:L:1,NOTE:M:10,TIP:M:4\n"
                  "\"  Elf\",12,3.50,T,\"Tall, \"\"quiet\"\"\r\nfolk\",x\n"
                  "\"Dwarf,Jr\",-3,,F,,\n"
                  "Orc,7,0.25,,\" spaced \",\n");
  EXPECT_TRUE(dir.Exists("copy.fpt")) << "the memo file beside the copy";
  const std::string withDeleted = "*,NAME:C:12,HP:N:5,COST:N:8:2,ALIVE:L:1,NOTE:M:10,TIP:M:4\n"
                                  ",\"  Elf\",12,3.50,T,\"Tall, \"\"quiet\"\"\r\nfolk\",x\n"
                                  ",\"Dwarf,Jr\",-3,,F,,\n"
                                  "*,Gone,1,1.00,?,old,\n"
                                  ",Orc,7,0.25,,\" spaced \",\n";
  // This call has to come second: the check below needs the copy that was built with Gone in it,
  // and the first copy never had that record.
  ExpectRoundTrip(dir, "races.dbf", "--deleted", withDeleted);
  // The copy built from the full text keeps the mark: a plain dump of it leaves the record out.
  EXPECT_EQ(Moktable(dir, "dump copy.dbf").output.find("Gone"), std::string::npos);
}

TEST(Moktable, BuildsFromHandWrittenTextAndWritesItCanonically) {
  fixtures::TempDirectory dir;
  // CR LF line ends, a quoted name and a value spanning lines, no line end at the end, and a
  // table without memo fields, which gets no memo file.
  dir.WriteFile("units.csv", "\"ID:N:3\",TEXT:C:20\r\n"
                             "1,\"two\r\nlines\"\r\n"
                             "-2,\r\n"
                             "3,\"say \"\"hi\"\"\"");
  // The test makes no DATA folder, yet the table has to land at units.dbf, where the dump below
  // looks for it.
  const ToolRun build = Moktable(dir, "build units.csv DATA/../units.dbf");
  ASSERT_EQ(build.code, 0) << dir.ReadFile("stderr.txt");
  EXPECT_FALSE(dir.Exists("units.fpt"));
  const ToolRun dump = Moktable(dir, "dump units.dbf");
  // Quotes stay only where a value needs them and lines end in LF, the last one included. The CR
  // LF inside the quoted value is data and stays.
  EXPECT_EQ(dump.output, "ID:N:3,TEXT:C:20\n"
                         "1,\"two\r\nlines\"\n"
                         "-2,\n"
                         "3,\"say \"\"hi\"\"\"\n");
}

// A FoxPro 2 table with a memo file, in code page 1250, written by the Python dBASE library:
// its header leaves room after the field list, it has a date field, its blank memo takes a
// block, and its memo file has 128-byte blocks.
const char* const kPythonWriter = R"(import dbf
t = dbf.Table('foxpro.dbf', 'NAME C(20); HP N(5,0); COST N(8,2); ALIVE L; DESC M; BORN D',
              dbf_type='fp', codepage='cp1250')
t.open(dbf.READ_WRITE)
t.append(('Elf', 12, 3.5, True, 'Tall, "quiet"\nfolk', dbf.Date(2024, 5, 6)))
t.append(('\u010cern\u00fd', -3, 0, False, '', None))
t.append(('Gone', 1, 1, None, 'deleted one', None))
dbf.delete(t[2])
t.close()
)";

// Prints what the Python library reads from a table: deletion mark and values.
const char* const kPythonReader = R"(import dbf, sys
t = dbf.Table(sys.argv[1], codepage='cp1250', dbf_type='fp')
t.open(dbf.READ_ONLY)
for r in t:
    print(dbf.is_deleted(r), [str(r[f]).strip() for f in t.field_names])
t.close()
)";

TEST(Moktable, RoundTripsAFoxProTableOfAnotherProgramWhichReadsTheCopyBack) {
  fixtures::TempDirectory dir;
  dir.WriteFile("write.py", kPythonWriter);
  dir.WriteFile("read.py", kPythonReader);
  // The Debian package of the library (scripts/install-deps) serves the system interpreter.
  const ToolRun written = fixtures::RunInDirectory(dir, "/usr/bin/python3 -W ignore write.py 2>&1");
  ASSERT_EQ(written.code, 0) << written.output;

  // Without --codepage the dump gives the table's own bytes: C8 and FD are U+010C and U+00FD in
  // code page 1250. The literal is split after \xC8 because a hex escape takes in each hex digit
  // that follows, and would swallow the e of "ern".
  const std::string expected = "*,NAME:C:20,HP:N:5,COST:N:8:2,ALIVE:L:1,DESC:M:10,BORN:D:8\n"
                               ",Elf,12,3.50,T,\"Tall, \"\"quiet\"\"\nfolk\",20240506\n"
                               ",\xC8"
                               "ern\xFD,-3,0.00,F,,\n"
                               "*,Gone,1,1.00,?,deleted one,\n";
  ExpectRoundTrip(dir, "foxpro.dbf", "--deleted", expected);

  // copy.dbf is what the helper just built, so this shows that the other program accepts our
  // output, memo file included.
  const ToolRun read = fixtures::RunInDirectory(dir, "/usr/bin/python3 -W ignore read.py copy.dbf 2>&1");
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.output, "False ['Elf', '12', '3.5', 'True', 'Tall, \"quiet\"\\nfolk', '2024-05-06']\n"
                         "False ['\xC4\x8C"
                         "ern\xC3\xBD', '-3', '0.0', 'False', '', 'None']\n"
                         "True ['Gone', '1', '1.0', 'None', 'deleted one', 'None']\n");
}

struct Damage {
  const char* what;
  std::string table;
  std::string memo; // no memo file when empty
  const char* message;
  // find with an empty string gives 0, not npos, so a case without a detail passes that check.
  const char* detail = "";
};

TEST(Moktable, RefusesDamagedTablesWithTheRecordAndWritesNothing) {
  // Each call gives a new builder, so a header value set for one case does not carry over to the
  // next.
  const auto people = [] {
    DbfBuilder table;
    table.AddField("NAME", 'C', 8).AddField("NOTE", 'M', 10);
    return table;
  };
  FptBuilder memo(64);
  const uint32_t block = memo.Add("fine");
  // An intact memo file for the header cases, so that their refusal can come only from the table.
  const std::string sound = memo.Bytes();
  // Record 1 points at a real memo and record 2 at block 99, past the file's end: the message has
  // to name record 2, and the readable record 1 must not reach the output.
  const std::string twoRecords =
      people().AddRecord({"a", MemoPointer(block, 10)}).AddRecord({"b", "99"}).Bytes();
  DbfBuilder mixedCase;
  mixedCase.AddField("Name", 'C', 8).AddRecord({"a"});
  DbfBuilder twice;
  twice.AddField("NAME", 'C', 4).AddField("NAME", 'C', 4).AddRecord({"a", "b"});
  DbfBuilder binary;
  binary.AddField("COUNT", 'I', 4).AddRecord({"1234"});
  // The header's fixed part has 32 bytes, so a length of 31 is one short; the fields take 8 + 10
  // bytes, more than a record of 10; a count of 5 stands over a table with no records. twoRecords
  // is refused in three ways by its memo file: too short for block 99, absent, or with block size
  // 0.
  const std::vector<Damage> cases = {
      {"missing table", "", "", "t.dbf: cannot be opened"},
      {"header shorter than its fixed part", people().SetHeaderLength(31).Bytes(), sound,
       "the header is shorter than its fixed part"},
      {"fields longer than the record", people().SetRecordLength(10).Bytes(), sound,
       "the fields are longer than the record"},
      {"records past the end", people().SetRecordCount(5).Bytes(), sound,
       "the records run past the end of the file"},
      {"memo block past the end, in record 2", twoRecords, sound,
       "record 2, field NOTE: ", "t.FPT: memo block 99 runs past the end of the file"},
      {"missing memo file", twoRecords, "", "t.FPT: cannot be opened"},
      {"memo block size 0", twoRecords, FptBuilder(64).SetBlockSizeField(0).Bytes(), "the block size is 0"},
      {"a name the reader cannot find", mixedCase.Bytes(), "", "no field can be found by the name Name"},
      {"a second field of one name", twice.Bytes(), "", "a second field named NAME"},
      {"a binary field", binary.Bytes(), "", "type 'I' has no text form"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps one case's t.FPT from serving the case that needs it
    // absent.
    fixtures::TempDirectory dir;
    if (!c.table.empty())
      dir.WriteFile("t.dbf", c.table);
    if (!c.memo.empty())
      dir.WriteFile("t.FPT", c.memo);
    const ToolRun run = Moktable(dir, "dump --deleted t.dbf");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output, "") << "no part of a damaged table reaches standard output";
    const std::string error = dir.ReadFile("stderr.txt");
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(error.rfind("moktable: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(c.detail), std::string::npos) << error;
    EXPECT_FALSE(dir.Exists("mok.log"));
  }
}

struct Malformed {
  const char* what;
  std::string text;
  const char* message;
};

TEST(Moktable, RefusesMalformedTextWithItsLineAndLeavesTheOldTable) {
  const std::vector<Malformed> cases = {
      {"empty file", "", "line 1: no header"},
      {"a quote never closed", "A:C:5\nx\n\"open\nstill\n", "line 3: a quoted value is never closed"},
      {"text after a closing quote", "A:C:5\n\"ab\"c\n", "line 2: text after the closing quote"},
      {"a quote in an unquoted value", "A:C:5\nx\nab\"c\n", "line 3: a quote inside a value"},
      {"too few values", "A:C:10,B:N:2\n\"multi\nline\",1\nx\n", "line 4: 1 value for 2 fields"},
      {"a field without its length", "A:C\n", "line 1: \"A:C\" is not NAME:TYPE:LENGTH"},
      {"a lower-case name", "name:C:5\n", "line 1: field name: a field name holds only upper-case"},
      {"a second field of one name", "A:C:5,A:N:2\n", "line 1: field A: a second field"},
      {"an unknown type", "A:X:5\n", "the field types are C, N, F, L, D and M"},
      {"a memo field of 6 bytes", "A:M:6\n", "an M field has 4 or 10 bytes"},
      {"decimals on a character field", "A:C:5:2\n", "only N and F fields have decimals"},
      {"a value longer than its field", "A:C:3\nabcd\n", "line 2: field A: the value \"abcd\" is longer"},
      {"a number that is not one", "A:N:5\n1\n1x\n", "line 3: field A: the value \"1x\" is not a number"},
      {"a logical value that is not one", "A:L:1\nX\n", "line 2: field A: the value \"X\" is not a logical"},
      {"a date that is not one", "A:D:8\n2024-5-6\n", "is not a date of eight digits"},
      {"a bad deletion mark", "*,A:C:5\n,x\nyes,y\n", "line 3: the deletion mark \"yes\""},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::TempDirectory dir;
    dir.WriteFile("in.csv", c.text);
    // Takes the place of an older table: a build that fails must leave these three bytes as they
    // were.
    dir.WriteFile("out.dbf", "old");
    const ToolRun run = Moktable(dir, "build in.csv out.dbf");
    EXPECT_EQ(run.code, 1);
    const std::string error = dir.ReadFile("stderr.txt");
    EXPECT_EQ(error.rfind("moktable: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(dir.ReadFile("out.dbf"), "old");
    EXPECT_FALSE(dir.Exists("out.fpt"));
  }

  fixtures::TempDirectory dir;
  // This text is good, so the failures below come from the output folder, the input's name or the
  // command line. The exit code is 1 for the first two and 2 for a wrong command line.
  dir.WriteFile("in.csv", "A:M:10\ntext\n");
  EXPECT_EQ(Moktable(dir, "build in.csv missing/out.dbf").code, 1) << "a folder that does not exist";
  EXPECT_EQ(Moktable(dir, "build missing.csv out.dbf").code, 1);
  EXPECT_EQ(Moktable(dir, "frobnicate in.csv").code, 2);
  EXPECT_EQ(Moktable(dir, "dump").code, 2);
}

TEST(Moktable, StoresTextInCodePage1250AndGivesItBackAsUtf8) {
  fixtures::TempDirectory dir;
  dir.WriteFile("in.csv", "NAME:C:10,MEMO:M:10,N:N:3\n\u011bl\u0161e,\"\u017elu\u0165ou\u010dk\u00fd\",1\nplain,,2\n");
  const ToolRun build = Moktable(dir, "build --codepage 1250 in.csv out.dbf");
  ASSERT_EQ(build.code, 0) << dir.ReadFile("stderr.txt");
  const std::string table = dir.ReadFile("out.dbf");
  // Two UTF-8 bytes become one here: U+011B is EC and U+0161 is 9A. The memo file checked next
  // goes through the same conversion.
  EXPECT_NE(table.find("\xECl\x9A" "e"), std::string::npos) << "the table holds the code page's bytes";
  EXPECT_NE(dir.ReadFile("out.fpt").find("\x9Elu\x9Dou\xE8k\xFD"), std::string::npos);
  EXPECT_EQ(Moktable(dir, "dump --codepage 1250 out.dbf").output,
            "NAME:C:10,MEMO:M:10,N:N:3\n\u011bl\u0161e,\u017elu\u0165ou\u010dk\u00fd,1\nplain,,2\n");
  // The header line with its line end takes 26 bytes, so the five from there are the first
  // record's name and its comma.
  EXPECT_EQ(Moktable(dir, "dump out.dbf").output.substr(26, 5), "\xECl\x9A" "e,") << "without the option: the bytes";

  // A character the code page lacks: the line and field named, no table written.
  dir.WriteFile("bad.csv", "NAME:C:10\nok\nsnow \u2603\n");
  EXPECT_EQ(Moktable(dir, "build --codepage 1250 bad.csv bad.dbf").code, 1);
  EXPECT_EQ(dir.ReadFile("stderr.txt"),
            "moktable: bad.csv: line 3: field NAME: the character U+2603 has no place in code page 1250\n");
  EXPECT_FALSE(dir.Exists("bad.dbf"));
  EXPECT_EQ(Moktable(dir, "build --codepage 1252 in.csv x.dbf").code, 2) << "only code page 1250 is known";
}

} // namespace

}  // namespace moktable_tests
