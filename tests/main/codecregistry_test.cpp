// The repair of the AVI file layer's registry entries on the program's registry store: the
// check of the fourteen rows, the two questions and what each answer writes, and the messages
// of a pass that could not write every row.
#include "main/codecregistry.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace codecregistry_tests {
namespace {

using namespace platform;

// The expected values differ only in the last digits of their first group, so a mix-up between
// rows shows only there. Comparisons are on exact text, letter case included.
constexpr const char* kAvi = "{00020000-0000-0000-C000-000000000046}";
constexpr const char* kWave = "{00020003-0000-0000-C000-000000000046}";
constexpr const char* kVids = "{00020001-0000-0000-C000-000000000046}";
constexpr const char* kAuds = "{0002000F-0000-0000-C000-000000000046}";
constexpr const char* kClass = "{00022602-0000-0000-C000-000000000046}";

// A row keeps a bare pointer as its value. That is enough because the rows are built from the
// constants above, which live for the whole program.
struct Row {
  HKEY root;
  KeyPath path;
  const char* value;
};

// The fourteen rows as they are checked.
std::vector<Row> CheckedRows() {
  const HKEY c = HKEY_CLASSES_ROOT, m = HKEY_LOCAL_MACHINE;
  // The order matters: tests pick rows by index from zero, such as 0, 2 and 4, so a new row in the
  // middle would shift what they damage. Rows 2 and 8 name what Windows itself shows as one merged
  // class key. The tests need the store to hold them apart, or writing row 8 after a wrong row 2
  // would put it right and no question would come.
  return {{c, MakeKeyPath({"avifile", "RIFFHandlers", "AVI"}), kAvi},
          {c, MakeKeyPath({"avifile", "RIFFHandlers", "WAVE"}), kWave},
          {c, MakeKeyPath({"avifile", "Extensions", "AVI"}), kAvi},
          {c, MakeKeyPath({"avifile", "Extensions", "WAVE"}), kWave},
          {c, MakeKeyPath({"avifile", "Extensions", "AU"}), kWave},
          {c, MakeKeyPath({"avifile", "Extensions", "vids"}), kVids},
          {c, MakeKeyPath({"avifile", "Extensions", "auds"}), kAuds},
          {c, MakeKeyPath({"avifile", "CLSID"}), kClass},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "Extensions", "AVI"}), kAvi},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "Extensions", "WAVE"}), kWave},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "Extensions", "AU"}), kWave},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "Extensions", "vids"}), kVids},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "Extensions", "auds"}), kAuds},
          {m, MakeKeyPath({"Software", "CLASSES", "avifile", "CLSID"}), kClass}};
}

// The sink is a plain function pointer with no room for context, so the record of boxes and the
// answer to give are kept in globals. SetUp resets both, which stops one test's boxes from
// reaching the next.
std::vector<std::string> gBoxes;
int gAnswer = kIdYes;

// Each box is stored as caption, style and text joined by bars. The low four bits of the style
// select the buttons, so a question is recognised even if icon flags are added. A box with other
// buttons gets OK whatever gAnswer holds.
int Answer(const char* text, const char* caption, uint32_t style) {
  gBoxes.push_back(std::string(caption) + "|" + std::to_string(style) + "|" + text);
  return (style & 0xF) == kMbYesNo ? gAnswer : kIdOk;
}

class CodecRegistryTest : public testing::Test {
protected:
  void SetUp() override {
    ::setenv("MOK_REGISTRY", dir.File("registry.reg").c_str(), 1);
    // The sink that was in place is kept here and put back in TearDown, so tests outside this
    // fixture don't get the canned answers.
    previous = SetMessageBoxSink(&Answer);
    gBoxes.clear();
    gAnswer = kIdYes;
  }
  void TearDown() override {
    SetMessageBoxSink(previous);
    ::unsetenv("MOK_REGISTRY");
  }
  // Every checked row with its right value, but for the one changed.
  void WriteRows(int changed = -1, const std::string& value = "") {
    // The index counts from zero, and the default of -1 matches no row. A failed assertion leaves
    // only this helper, not the test that called it. The compressors' keys are not among these
    // rows, so a test that needs them creates them itself.
    const std::vector<Row> rows = CheckedRows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      ASSERT_TRUE(CreateKeyDefaultValue(rows[i].root, i == changed ? value : rows[i].value, rows[i].path));
  }
  // A missing key, a key without a value and a value too long to read all come back as
  // "(missing)".
  static std::string Read(HKEY root, const KeyPath& path) {
    std::string text;
    return ReadKeyDefaultValue(root, path, &text) ? text : "(missing)";
  }
  // The first words of each message box shown, with its style.
  static std::vector<std::string> Boxes() {
    // The text starts after the last bar, and the cut falls at the first space from there:
    // "MOK|4|One two" becomes "MOK|4|One". Without a space the search gives npos and the whole
    // entry is kept.
    std::vector<std::string> heads;
    for (const std::string& box : gBoxes)
      heads.push_back(box.substr(0, box.find(' ', box.rfind('|') + 1)));
    return heads;
  }

  fixtures::TempDirectory dir;
  MessageBoxSink previous = nullptr;
};

// Style 4 is a Yes/No question and style 0 a plain OK box, so these heads also pin the buttons and
// the absence of an icon.
const std::string kWrongQuestion = "MOK|4|Pravdepodobne";
const std::string kMissingQuestion = "MOK|4|System";
const std::string kCreateFailed = "MOK|0|Vytvoreni";
const std::string kRewriteFailed = "MOK|0|Uprava";

TEST_F(CodecRegistryTest, RightRowsNeedNothing) {
  WriteRows();
  // Comparing the whole file also catches a write that would leave the checked rows looking the
  // same.
  const std::string before = dir.ReadFile("registry.reg");
  EXPECT_TRUE(RepairVideoCodecRegistry());
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(dir.ReadFile("registry.reg"), before);
}

TEST_F(CodecRegistryTest, AWrongValueIsWrittenAgainWhenTheUserAgrees) {
  const KeyPath avi = MakeKeyPath({"avifile", "Extensions", "AVI"});
  // Only the letter case of "c000" differs from kAvi, so this shows that the check treats case as
  // a wrong value.
  const std::string lower = "{00020000-0000-0000-c000-000000000046}";
  // The rewrite opens the write paths, among them the compressors' keys.
  ASSERT_TRUE(CreateKeyDefaultValue(HKEY_CLASSES_ROOT, "old", MakeKeyPath({"avifile", "Compressors", "vids"})));
  ASSERT_TRUE(CreateKeyDefaultValue(HKEY_CLASSES_ROOT, "old", MakeKeyPath({"avifile", "Compressors", "auds"})));
  WriteRows(2, lower);

  gAnswer = kIdNo;
  const std::string before = dir.ReadFile("registry.reg");
  EXPECT_FALSE(RepairVideoCodecRegistry());
  EXPECT_EQ(Boxes(), std::vector<std::string>{kWrongQuestion});
  EXPECT_EQ(dir.ReadFile("registry.reg"), before) << "No changes nothing";

  // The list is compared as a whole, so the first question must go before the second pass.
  gBoxes.clear();
  gAnswer = kIdCancel; // anything but No goes on
  EXPECT_TRUE(RepairVideoCodecRegistry());
  EXPECT_EQ(Boxes(), std::vector<std::string>{kWrongQuestion});
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, avi), kAvi);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Compressors", "vids"})), kVids);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Compressors", "auds"})), kAuds);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Extensions", "vids"})), kVids)
      << "the checked key of row 6 keeps its value";
}

TEST_F(CodecRegistryTest, RewritingAKeyThatIsMissingFailsWithTheFourthMessage) {
  // SetUp left the answer at Yes, so the rewrite goes ahead. It opens keys without creating them,
  // and therefore fails on the compressors' rows while row 0 is still put right.
  WriteRows(0, "wrong"); // the compressors' keys do not exist
  EXPECT_FALSE(RepairVideoCodecRegistry());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kWrongQuestion, kRewriteFailed}));
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "RIFFHandlers", "AVI"})), kAvi)
      << "every row is tried";
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Compressors", "vids"})), "(missing)");
}

TEST_F(CodecRegistryTest, AMissingRowAsksToCreateTheEntries) {
  struct Case {
    const char* what;
    bool longValue; // else row 1 is missing
  };
  for (const Case& c : {Case{"a missing first row", false}, Case{"a value over 999 bytes", true}}) {
    // The case name also names the store file, so the second case starts empty instead of on the
    // entries repaired by the first.
    SCOPED_TRACE(c.what);
    ::setenv("MOK_REGISTRY", dir.File(std::string(c.what) + ".reg").c_str(), 1);
    const std::vector<Row> rows = CheckedRows();
    // Starting at 1 leaves row 0 out. In the other case all rows exist but row 4 holds 1000
    // characters, which cannot be read and so counts as missing, not wrong.
    for (size_t i = c.longValue ? 0 : 1; i < rows.size(); ++i)
      ASSERT_TRUE(CreateKeyDefaultValue(rows[i].root, i == 4 && c.longValue ? std::string(1000, 'x') : rows[i].value,
                                        rows[i].path));
    gBoxes.clear();
    gAnswer = kIdNo;
    EXPECT_FALSE(RepairVideoCodecRegistry());
    EXPECT_EQ(Boxes(), std::vector<std::string>{kMissingQuestion});
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, rows[0].path), c.longValue ? kAvi : "(missing)") << "No writes nothing";

    gBoxes.clear();
    gAnswer = kIdYes;
    EXPECT_TRUE(RepairVideoCodecRegistry());
    EXPECT_EQ(Boxes(), std::vector<std::string>{kMissingQuestion});
    // In the long case this also shows that creating replaces a value already there.
    for (const Row& row : rows)
      EXPECT_EQ(Read(row.root, row.path), row.value);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Compressors", "vids"})), kVids);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Compressors", "auds"})), kAuds);
    // Everything right now: no question.
    gBoxes.clear();
    EXPECT_TRUE(RepairVideoCodecRegistry());
    EXPECT_TRUE(gBoxes.empty());
  }
}

TEST_F(CodecRegistryTest, ACreatingPassThatCannotWriteShowsTheThirdMessage) {
  // The store cannot be written: a folder stands where its file would be.
  dir.MakeDirectory("blocked.reg");
  ::setenv("MOK_REGISTRY", dir.File("blocked.reg").c_str(), 1);
  EXPECT_FALSE(RepairVideoCodecRegistry());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kMissingQuestion, kCreateFailed}));
}

// No message box is expected from these key helpers, so the test does without the fixture and sets
// up its own store.
TEST(CodecRegistryKeys, PathsOpenKeyByKeyAndCloseWhatTheyOpened) {
  fixtures::TempDirectory dir;
  ::setenv("MOK_REGISTRY", dir.File("registry.reg").c_str(), 1);
  HKEY key = 0;
  EXPECT_FALSE(OpenKeyPath(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "CLSID"}), &key));
  ASSERT_TRUE(CreateKeyPath(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "CLSID"}), &key));
  RegCloseKey(key);
  ASSERT_TRUE(OpenKeyPath(HKEY_CLASSES_ROOT, MakeKeyPath({"AVIFILE", "clsid"}), &key)) << "names without case";
  RegCloseKey(key);
  std::string text;
  // The key exists by now but has no default value, and reading that fails just as for a missing
  // key.
  EXPECT_FALSE(ReadKeyDefaultValue(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "CLSID"}), &text)) << "no value";
  EXPECT_FALSE(WriteKeyDefaultValue(HKEY_CLASSES_ROOT, "x", MakeKeyPath({"avifile", "Other"})));
  EXPECT_TRUE(WriteKeyDefaultValue(HKEY_CLASSES_ROOT, "text", MakeKeyPath({"avifile", "CLSID"})));
  ASSERT_TRUE(ReadKeyDefaultValue(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "CLSID"}), &text));
  EXPECT_EQ(text, "text");
  // The limit counts the closing zero: 998 characters make 999 bytes and still fit.
  ASSERT_TRUE(CreateKeyDefaultValue(HKEY_CLASSES_ROOT, std::string(998, 'y'), MakeKeyPath({"avifile", "Long"})));
  ASSERT_TRUE(ReadKeyDefaultValue(HKEY_CLASSES_ROOT, MakeKeyPath({"avifile", "Long"}), &text)) << "999 with its zero";
  EXPECT_EQ(text.size(), 998u);
  ::unsetenv("MOK_REGISTRY");
}

} // namespace

} // namespace codecregistry_tests
