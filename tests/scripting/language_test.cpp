// The language text tables: the line format, slots and their script bindings, fill-in from the
// master file with its debugger report, aliases, the full table, long lines, the name list and
// the fatal errors.
#include "scripting/language.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "scripting/scriptscope.h"
#include "scripting/scriptvalue.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::DbfBuilder;
using testing::HasSubstr;

std::string gDebugText;
// Appends, because a report may arrive in several pieces; the tests compare the joined text.
void CaptureDebug(const char* text) { gDebugText += text; }

// Compared byte for byte, with the blank before the line feed. ReportWithoutHeading cuts off
// exactly this length.
constexpr const char* kHeading = "Not exist translate \n";

// NAME C(31), TYP_RACE N(2), as the name table has them.
DbfBuilder NamesTable(uint8_t nameLength = 31) {
  // The width can be changed so that a test can store names longer than the 31 bytes the name list
  // keeps.
  DbfBuilder table;
  table.AddField("NAME", 'C', nameLength).AddField("TYP_RACE", 'N', 2);
  return table;
}

// "k<first>=t<first>\n" ... for count pairs.
std::string NumberedPairs(int first, int count) {
  // NumberedPairs(2047, 1), for example, gives the single line "k2047=t2047".
  std::string file;
  for (int i = first; i < first + count; ++i)
    file += "k" + std::to_string(i) + "=t" + std::to_string(i) + "\n";
  return file;
}

struct LangTest : testing::Test {
  fixtures::TempDirectory dir;
  cLang lang;

  void SetUp() override {
    // The global scope outlives each test, and a key never replaces a name that is already bound.
    // Names left by an earlier test would keep their old slot numbers.
    gScriptGlobals.ClearNames();
    // A load without this table is a fatal error, so every test begins with an empty one and
    // replaces it where names matter.
    NamesTable().Write("DATA/names.dbf");
    gDebugText.clear();
    platform::SetDebugOutputSink(&CaptureDebug);
  }
  void TearDown() override {
    platform::SetDebugOutputSink(nullptr);
    lang.Free();
    gScriptGlobals.ClearNames();
    SetEmergencySaver({});
    gDataArchive.Close();
  }

  void Write(const std::string& name, const std::string& bytes) { dir.WriteFile(name, bytes); }

  // Copies keys and texts into strings, so tests compare contents and not addresses. Slots below
  // Count must have both pointers set.
  std::vector<std::pair<std::string, std::string>> Pairs() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int32_t i = 0; i < lang.Count(); ++i)
      pairs.emplace_back(lang.Slot(i).key, lang.Slot(i).text);
    return pairs;
  }

  // The slot number bound to a name in the global scope, or -1 when the name is not bound to
  // an unmarked Integer constant.
  static int32_t BoundSlot(const std::string& name) {
    cRefPtr<ScriptObject> found;
    gScriptGlobals.FindName(found, name);
    // Null when the name is unknown as well as when it belongs to some other kind of object, so
    // both cases end in -1.
    auto* value = dynamic_cast<ScriptConstant*>(found.Get());
    if (value == nullptr || value->type != kValueInteger || value->kindCode != kKindConstant ||
        value->mark != 0 || !value->stringValue.empty() || value->floatValue != 0.0f || value->objectValue)
      return -1;
    return value->intValue;
  }

  // The debugger output without the once-per-run heading, which an earlier test may have taken.
  static std::string ReportWithoutHeading() {
    std::string text = gDebugText;
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix and not a search through the text.
    if (text.rfind(kHeading, 0) == 0)
      text.erase(0, std::strlen(kHeading));
    return text;
  }

  // A fatal error: exit code 3, the message box on stderr, "Error:" and the text in mok.log.
  void ExpectFatal(const std::function<void()>& action, const std::string& text) {
    // The log is closed and removed first, so a text found in it afterwards was written by the
    // action and not by an earlier step.
    CloseAllLogs();
    std::filesystem::remove(dir.File("mok.log"));
    // The action runs in a child process, so the exit ends only that one and the table in this
    // process stays as it was. The log file is on disk and can be read here afterwards.
    EXPECT_EXIT(action(), testing::ExitedWithCode(3), HasSubstr("Error: " + text + "\n"));
    EXPECT_THAT(dir.ReadFile("mok.log"), HasSubstr("Error:" + text + "\n"));
  }
};

TEST_F(LangTest, LinesSplitIntoKeyAndTextUnderTheSkipRules) {
  Write("DATA/!english.txt", "lOk=OK\r\n"
                             ";lComment=skipped\n"
                             " lBlank=skipped\n"
                             "no equals sign\n"
                             "\n"
                             "\r\n"
                             "=empty key\n"
                             "lEq=a=b==\n"
                             "l\rCr=t\rext\r\n"
                             "lRaw=\x8a\xe9 \\n  \n"
                             "lTab=\tx\n"
                             "lEmpty=\n"
                             "lLast=no line feed");
  lang.Load("DATA/!english.txt", false);

  // Eight pairs remain. The split is at the first equals sign, so "lEq=a=b==" gives the text
  // "a=b==". Carriage returns vanish even inside a key or text, while blanks at the end, a tab and
  // a written backslash-n stay as they are.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"lOk", "OK"},   {"", "empty key"},          {"lEq", "a=b=="},
      {"lCr", "text"}, {"lRaw", "\x8a\xe9 \\n  "}, {"lTab", "\tx"},
      {"lEmpty", ""},  {"lLast", "no line feed"},
  };
  EXPECT_EQ(Pairs(), expected);
  // Skipped lines take no slot, so a key's number is its place among the pairs kept and not its
  // line in the file.
  for (int32_t slot = 0; slot < static_cast<int32_t>(expected.size()); ++slot)
    EXPECT_EQ(BoundSlot(expected[slot].first), slot) << expected[slot].first;
  EXPECT_EQ(BoundSlot(";lComment"), -1);
  EXPECT_EQ(BoundSlot(" lBlank"), -1);

  EXPECT_STREQ(lang.GetText("lEq"), "a=b==");
  // Keys are compared with their case, so "lok" doesn't find "lOk".
  EXPECT_EQ(lang.GetText("lok"), nullptr);
  EXPECT_EQ(lang.GetText("lComment"), nullptr);
  const char* unknown = "lUnknown";
  // Compares addresses: for an unknown key the caller's own pointer comes back, so the result
  // lives only as long as the argument does.
  EXPECT_EQ(lang.GetTextOrKey(unknown), unknown);
  EXPECT_EQ(lang.GetTextOrKey("lOk"), lang.GetText("lOk"));
  EXPECT_EQ(gDebugText, "");
}

TEST_F(LangTest, AKeyNeverReplacesANameAlreadyBound) {
  cRefPtr<ScriptObject> native = new ScriptConstant(77, true);
  // The new object starts with one reference and the smart pointer adds another. Dropping the
  // surplus leaves the test's own, which makes the later count of 2 meaningful.
  native->Release();
  gScriptGlobals.AddName("lNative", native);

  Write("DATA/!english.txt", "lDup=first\nlNative=text\nlDup=second\n");
  lang.Load("DATA/!english.txt", false);

  // A repeated key and a key whose name is taken still get a slot each. Only the binding in the
  // scope is refused.
  EXPECT_EQ(lang.Count(), 3);
  EXPECT_STREQ(lang.GetText("lDup"), "first");
  // The second text is stored but can be reached by its slot number alone, since a look-up by key
  // stops at the first match.
  EXPECT_STREQ(lang.Slot(2).text, "second");
  EXPECT_EQ(BoundSlot("lDup"), 0) << "the first line's slot, the text GetText gives";
  EXPECT_EQ(native->RefCount(), 2u) << "held by the scope alone besides the test";
  cRefPtr<ScriptObject> found;
  EXPECT_EQ(gScriptGlobals.FindName(found, "lNative").Get(), native.Get()) << "the registered name stays";
}

TEST_F(LangTest, FillInAddsOnlyMissingKeysAndReportsThem) {
  Write("DATA/!english.txt", "lOk=OK\nlZpet=Back\n");
  Write("DATA/!cesky.txt", "lOk=Dobre\n"
                           "lNew=Nove\n"
                           ";lNoted=komentar\n"
                           "lZpet=Zpet\n"
                           "lNew=Znovu\n"
                           "lNew2=Dalsi=\x9a\n");
  lang.Load("DATA/!english.txt", false);
  EXPECT_EQ(gDebugText, "");

  lang.Load("DATA/!cesky.txt", true);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"lOk", "OK"}, {"lZpet", "Back"}, {"lNew", "Nove"}, {"lNew2", "Dalsi=\x9a"}};
  // "lNew" stands twice in the master file. Its first line adds the key, so the second finds it
  // present and is neither stored nor reported; the commented line is skipped as in a normal load.
  EXPECT_EQ(Pairs(), expected);
  EXPECT_EQ(BoundSlot("lOk"), 0);
  EXPECT_EQ(BoundSlot("lZpet"), 1);
  EXPECT_EQ(BoundSlot("lNew"), 2);
  EXPECT_EQ(BoundSlot("lNew2"), 3);
  EXPECT_EQ(ReportWithoutHeading(), "lNew=Nove\nlNew2=Dalsi=\x9a\n");

  // A master file that the table already covers reports nothing.
  gDebugText.clear();
  lang.Load("DATA/!cesky.txt", true);
  EXPECT_EQ(lang.Count(), 4);
  EXPECT_EQ(gDebugText, "");
}

// The heading belongs to the run, so it is checked in a freshly started process.
TEST_F(LangTest, FillInHeadingAppearsOncePerRun) {
  // This style starts the test program anew for the child, which runs the test again from its
  // beginning. The heading is then still unused, whatever other tests did here before.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Write("DATA/!english.txt", "lOk=OK\n");
  Write("DATA/!cesky.txt", "lOk=Dobre\nlA=1\n");
  Write("DATA/more.txt", "lA=2\nlB=3\n");
  auto run = [this] {
    lang.Load("DATA/!english.txt", false);
    lang.Load("DATA/!cesky.txt", true);
    lang.Load("DATA/more.txt", true);
    // "lA=2" is missing because the load before it already added lA, and the heading stands once
    // although two loads had something to report.
    const std::string expected = std::string(kHeading) + "lA=1\nlB=3\n";
    // Printed so that a failing run shows the text it got; the exit code alone would only say that
    // it differed.
    std::fprintf(stderr, "report:[%s]\n", gDebugText.c_str());
    std::exit(gDebugText == expected ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST_F(LangTest, AliasesResolveInOnePassPerLoad) {
  Write("DATA/!english.txt", "lOk=OK\n"
                             "lCopy=*lOk\n"
                             "lMissing=*lNowhere\n"
                             "lChain=*lMid\n"
                             "lMid=*lEnd\n"
                             "lEnd=End\n"
                             "lSelf=*lSelf\n"
                             "lStar=*\n"
                             "lInner=x*lOk\n");
  lang.Load("DATA/!english.txt", false);

  EXPECT_STREQ(lang.GetText("lCopy"), "OK");
  // The addresses differ: an alias receives its own copy of the text and doesn't share the other
  // slot's.
  EXPECT_NE(lang.GetText("lCopy"), lang.GetText("lOk"));
  EXPECT_STREQ(lang.GetText("lMissing"), "*lNowhere");
  // The pass goes through the slots in order. lChain comes first and takes the text lMid has at
  // that moment, "*lEnd"; only then does lMid become "End". So a chain is followed by one step for
  // each load.
  EXPECT_STREQ(lang.GetText("lChain"), "*lEnd");
  EXPECT_STREQ(lang.GetText("lMid"), "End");
  EXPECT_STREQ(lang.GetText("lSelf"), "*lSelf");
  EXPECT_STREQ(lang.GetText("lStar"), "*");
  // Only a star at the start of the text makes an alias.
  EXPECT_STREQ(lang.GetText("lInner"), "x*lOk");

  // The next load's pass takes each remaining alias one step further.
  Write("DATA/!cesky.txt", "lNowhere=Here\n");
  lang.Load("DATA/!cesky.txt", true);
  EXPECT_STREQ(lang.GetText("lChain"), "End");
  EXPECT_STREQ(lang.GetText("lMissing"), "Here");
  EXPECT_STREQ(lang.GetText("lCopy"), "OK");
}

TEST_F(LangTest, AFullTableAnswersMissingStringAndTakesNoMorePairs) {
  // Fills slots 0 to 2046 and leaves exactly one free, the last state in which a missing key still
  // gives null.
  Write("DATA/first.txt", NumberedPairs(0, cLang::kSlotCount - 1));
  Write("DATA/last.txt", NumberedPairs(cLang::kSlotCount - 1, 1));
  Write("DATA/covered.txt", "k5=other\nk2047=other\n");
  Write("DATA/one-more.txt", "k5=other\nlExtra=x\n");

  lang.Load("DATA/first.txt", false);
  EXPECT_EQ(lang.Count(), cLang::kSlotCount - 1);
  EXPECT_EQ(lang.GetText("lUnknown"), nullptr);
  const char* unknown = "lUnknown";
  EXPECT_EQ(lang.GetTextOrKey(unknown), unknown);

  lang.Load("DATA/last.txt", false);
  EXPECT_EQ(lang.Count(), cLang::kSlotCount);
  // Once all 2048 slots are taken, a missing key no longer gives null but this fixed text, and
  // GetTextOrKey returns it too in place of the key.
  EXPECT_STREQ(lang.GetText("lUnknown"), "Missing string");
  EXPECT_STREQ(lang.GetTextOrKey("lUnknown"), "Missing string");
  EXPECT_STREQ(lang.GetText("k0"), "t0");
  EXPECT_STREQ(lang.GetText("k2047"), "t2047");
  EXPECT_EQ(BoundSlot("k2047"), 2047);

  // Fill-in skips present keys before it looks for a free slot.
  lang.Load("DATA/covered.txt", true);
  // Both keys in that file were present, so a full table is no error as long as nothing has to be
  // added.
  EXPECT_EQ(lang.Count(), cLang::kSlotCount);
  EXPECT_STREQ(lang.GetText("k5"), "t5");

  // "k5" is skipped here as well; it is "lExtra" that needs a slot and finds none.
  ExpectFatal([&] { lang.Load("DATA/one-more.txt", true); },
              "language cLang::Load Prekrocena hodnota indexu (lCount=2048)");
}

TEST_F(LangTest, TheFile2049thPairIsFatal) {
  // One pair more than there are slots, k0 to k2048, in a single normal load.
  Write("DATA/!english.txt", NumberedPairs(0, cLang::kSlotCount + 1));
  ExpectFatal([&] { lang.Load("DATA/!english.txt", false); },
              "language cLang::Load Prekrocena hodnota indexu (lCount=2048)");
}

TEST_F(LangTest, LongLinesKeepTheFirstBytesOfEachPart) {
  // Exactly at the limits, so both parts must be kept whole; a limit that is off by one would cut
  // the last byte.
  const std::string exactKey(cLang::kMaxKeyBytes, 'a');
  const std::string exactText(cLang::kMaxTextBytes, 'b');
  const std::string longKey = "c" + std::string(400, 'd');
  // A repeating alphabet and not one letter, so bytes lost or shifted in the middle would show in
  // the comparison.
  std::string longText;
  for (int i = 0; i < 3000; ++i)
    longText += static_cast<char>('A' + i % 26);
  Write("DATA/!english.txt", exactKey + "=" + exactText + "\n" + longKey + "=" + longText + "=more\r\n" +
                                 std::string(5000, 'n') + "\n" + ";" + std::string(5000, 'c') + "=comment\n" +
                                 "lAfter=fine\n");
  lang.Load("DATA/!english.txt", false);

  // The long line without an equals sign and the long comment leave nothing behind. They have to
  // be read to their line feed, or their remains would count as further lines before "lAfter".
  ASSERT_EQ(lang.Count(), 3);
  EXPECT_EQ(lang.Slot(0).key, exactKey);
  EXPECT_EQ(lang.Slot(0).text, exactText);
  EXPECT_EQ(lang.Slot(1).key, longKey.substr(0, cLang::kMaxKeyBytes));
  EXPECT_EQ(lang.Slot(1).text, longText.substr(0, cLang::kMaxTextBytes));
  EXPECT_EQ(BoundSlot(longKey.substr(0, cLang::kMaxKeyBytes)), 1);
  EXPECT_STREQ(lang.Slot(2).key, "lAfter");
  EXPECT_STREQ(lang.Slot(2).text, "fine");

  // A long missing line in fill-in mode is reported as it was kept.
  gDebugText.clear();
  // The added x lies beyond the kept key bytes, so after cutting this is the key of slot 1 and
  // nothing is added. The leading e further down changes the kept part and makes a new key.
  Write("DATA/!cesky.txt", longKey + "x=" + longText + "\n");
  lang.Load("DATA/!cesky.txt", true);
  EXPECT_EQ(lang.Count(), 3);
  Write("DATA/!cesky.txt", "e" + longKey + "=" + longText + "\n");
  lang.Load("DATA/!cesky.txt", true);
  ASSERT_EQ(lang.Count(), 4);
  EXPECT_EQ(ReportWithoutHeading(), lang.Slot(3).key + std::string("=") + lang.Slot(3).text + "\n");
  EXPECT_EQ(std::strlen(lang.Slot(3).key), static_cast<size_t>(cLang::kMaxKeyBytes));
}

// A key the table lacks is written to mok.log once, whoever asks for it how often; a look-up
// that may miss by design, and a name of the name table that is no key, write nothing.
TEST_F(LangTest, AMissedKeyIsLoggedOnceAndAQuietLookUpNever) {
  Write("DATA/!cesky.txt", "lJan=Jan\n");
  // A name that is no key of the table. The name list looks it up as well, but this miss must not
  // reach the log.
  NamesTable().AddRecord({"Literal Name", "1"}).Write("DATA/names.dbf");
  CloseAllLogs();
  std::filesystem::remove(dir.File("mok.log"));
  lang.Load("DATA/!cesky.txt", false);
  EXPECT_STREQ(lang.GetText("lJan"), "Jan");
  EXPECT_EQ(lang.GetText("lCena"), nullptr);
  EXPECT_EQ(lang.GetText("lCena"), nullptr);
  EXPECT_STREQ(lang.GetTextOrKey("lZl"), "lZl");
  EXPECT_EQ(lang.Find("lrUtok"), nullptr);
  // Closes the log before it is read, so that everything written so far is in the file.
  CloseAllLogs();
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_EQ(log, "Missing text:\"lCena\"\nMissing text:\"lZl\"\n");
  // After the table is freed a miss is reported again.
  lang.Free();
  lang.Load("DATA/!cesky.txt", false);
  EXPECT_EQ(lang.GetText("lCena"), nullptr);
  CloseAllLogs();
  EXPECT_THAT(dir.ReadFile("mok.log"), HasSubstr("\"lZl\"\nMissing text:\"lCena\"\n"));
}

TEST_F(LangTest, NamesComeFromTheNameTable) {
  Write("DATA/!english.txt", "lJan=Jan Novak\nlLong=" + std::string(40, 'L') + "\n");
  NamesTable(40)
      .AddRecord({"lJan", "1"})
      .AddRecord({"Literal Name", "3"})
      .AddRecord({"lLong", "15"})
      .AddRecord({"ljan", "4"})
      .AddRecord({std::string(40, 'x'), "2"})
      .AddRecord({"Old", "8"}, true)
      .Write("DATA/names.dbf");
  lang.Load("DATA/!english.txt", false);

  // A name that is a key is replaced by its text and any other is kept literally, with case
  // deciding for "ljan". The cut to 31 bytes comes after the translation, since 40 letters L from
  // the text end up as 31.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"Jan Novak", 1}, {"Literal Name", 3},       {std::string(31, 'L'), 15},
      {"ljan", 4},      {std::string(31, 'x'), 2}, {"Old", 8},
  };
  std::vector<std::pair<std::string, int32_t>> names;
  for (int32_t i = 0; i < lang.NameCount(); ++i)
    names.emplace_back(lang.Names()[i].name, lang.Names()[i].raceMask);
  EXPECT_EQ(names, expected);

  // The next load rebuilds the list from the table as it is then.
  NamesTable().AddRecord({"lJan", "2"}).Write("DATA/names.dbf");
  Write("DATA/!cesky.txt", "lJan=Jan\n");
  lang.Load("DATA/!cesky.txt", true);
  ASSERT_EQ(lang.NameCount(), 1);
  // The fill-in load left the existing text of lJan alone, so the rebuilt list still gives "Jan
  // Novak" and not "Jan".
  EXPECT_STREQ(lang.Names()[0].name, "Jan Novak");
  EXPECT_EQ(lang.Names()[0].raceMask, 2);
}

TEST_F(LangTest, FreeEmptiesTheTableForANewLoad) {
  Write("DATA/!english.txt", "lOk=OK\nlZpet=Back\n");
  NamesTable().AddRecord({"lOk", "1"}).Write("DATA/names.dbf");
  lang.Load("DATA/!english.txt", false);
  ASSERT_EQ(lang.NameCount(), 1);

  lang.Free();
  EXPECT_EQ(lang.Count(), 0);
  // Goes through all slots and not just those that were used, so no pointer to freed text can
  // remain anywhere.
  for (int32_t i = 0; i < cLang::kSlotCount; ++i)
    ASSERT_TRUE(lang.Slot(i).key == nullptr && lang.Slot(i).text == nullptr) << i;
  EXPECT_EQ(lang.GetText("lOk"), nullptr);
  EXPECT_EQ(lang.Names(), nullptr);
  EXPECT_EQ(lang.NameCount(), 0);

  // The keys' names go with the scope's release, as at shutdown.
  gScriptGlobals.ClearNames();
  Write("DATA/!cesky.txt", "lZpet=Zpet\n");
  lang.Load("DATA/!cesky.txt", false);
  EXPECT_STREQ(lang.Slot(0).key, "lZpet");
  // In the first load lZpet had slot 1. Free doesn't remove names from the scope, so without
  // clearing them the old number would have stayed bound.
  EXPECT_EQ(BoundSlot("lZpet"), 0);
  // The name table still lists "lOk", but the new text file has no such key, so the name appears
  // as it is written.
  EXPECT_STREQ(lang.Names()[0].name, "lOk");
}

TEST_F(LangTest, FilesAreFoundInTheArchive) {
  // Removed from disk, so the name table can only come from the archive.
  std::filesystem::remove(dir.File("DATA/names.dbf"));
  fixtures::WriteArchive("mok.dat", {{"DATA/!english.txt", std::string("lOk=Z archivu\r\n")},
                                     {"DATA/names.dbf", NamesTable().AddRecord({"lOk", "9"}).Bytes()}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  // Asks with a backslash and other case than the archive's entry has, and the entry is still
  // found.
  lang.Load("data\\!ENGLISH.txt", false);
  EXPECT_STREQ(lang.GetText("lOk"), "Z archivu");
  ASSERT_EQ(lang.NameCount(), 1);
  EXPECT_STREQ(lang.Names()[0].name, "Z archivu");
  EXPECT_EQ(lang.Names()[0].raceMask, 9);
}

TEST_F(LangTest, MissingFilesAreFatal) {
  // The name table is present here, so the failure can only come from the text file. Below it is
  // the other way round.
  ExpectFatal([&] { lang.Load("DATA/!english.txt", false); }, "Nemohu otevrit soubor DATA/!english.txt");

  Write("DATA/!english.txt", "lOk=OK\n");
  std::filesystem::remove(dir.File("DATA/names.dbf"));
  ExpectFatal([&] { lang.Load("DATA/!english.txt", false); }, "Nemohu otevrit soubor DATA/names.dbf");
}

} // namespace
