// Tests of obtaining scripts by name: the cache, the compiled file beside the source with its
// time check, damaged and foreign compiled files, the compiled bytes themselves, and names that
// would leave the game folder.
#include "scripting/scriptloader.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/filesizelimit.h"
#include "fixtures/filetime.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/hash.h"
#include "platform/messagebox.h"
#include "scriptarchive_helpers.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/nativevariable.h"
#include "scripting/operators.h"
#include "scripting/scripterror.h"
#include "scripting/statements.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace scriptloader_tests {

using namespace scripttest;

namespace {

std::vector<std::string> gDebug;
std::vector<std::string> gBoxes;
void RecordDebug(const char* text) { gDebug.emplace_back(text); }
int RecordBox(const char* text, const char*, uint32_t) {
  gBoxes.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreSave(const char*) {}

const char* const kLoadFailed = "Script load failed\n";
const char* const kSaveFailed = "Script save failed\n";
const char* const kBadVersion = "Invalid compiled script version\n";

struct ScriptLoaderTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gDebug.clear();
    gBoxes.clear();
    previousDebug = platform::SetDebugOutputSink(&RecordDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return false; }, &IgnoreSave});
    gDataArchive.Close();
    gScriptFileGlobals.ScriptPath.clear();
  }
  void TearDown() override {
    ReleaseScriptGlobals();
    gScriptGlobals.qualifiedNames.clear();
    gScriptFileGlobals.ScriptPath.clear();
    gDataArchive.Close();
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  // A source file, and a compiled file, with chosen last-write times (seconds since 1970).
  void Source(const std::string& name, const std::string& text, int64_t time = 1000000) {
    dir.WriteFile(name, text);
    ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(name), time));
  }
  void Compiled(const std::string& name, const std::string& bytes, int64_t time = 2000000) {
    dir.WriteFile(name, bytes);
    ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(name), time));
  }
  void Touch(const std::string& name, int64_t time) {
    ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(name), time));
  }

  // What the script's main answers, as "<code> <value>".
  static std::string RunMain(const cRefPtr<ScriptScript>& script) {
    if (!script)
      return "no script";
    ScriptConstant result;
    ScriptControlCode code =
        CallScriptFunction(script->functions.Get(), "main", &result, nullptr, &script->scope, script.Get());
    return std::to_string(code) + " " + PrintScriptValue(result);
  }

  // The bytes a first compilation of the text writes.
  std::string FreshCompiledBytes(const std::string& name, const std::string& text) {
    Source(name, text);
    EXPECT_TRUE(OpenScriptFile(name));
    std::string bytes = dir.ReadFile(CompiledScriptName(name));
    ReleaseScriptGlobals();
    return bytes;
  }

  // The record of the files a compiled file was made from, as OpenScriptFile writes it after
  // the script: each file's name as opened, its size and the FNV-1a hash of its bytes.
  static std::string Record(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out = U32(0x53435253) + U32(static_cast<uint32_t>(files.size()));
    for (const auto& [name, text] : files) {
      const uint64_t hash = platform::Fnv1a64(text.data(), text.size());
      out += Str(name) + U32(static_cast<uint32_t>(text.size())) + U32(static_cast<uint32_t>(hash)) +
             U32(static_cast<uint32_t>(hash >> 32));
    }
    return out;
  }

  static int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }
};

TEST(CompiledScriptName, ReplacesTheLastThreeCharacters) {
  for (auto [name, compiled] : {std::pair{"t.scr", "t.cps"},
                                {"SCRIPT/index.scr", "SCRIPT/index.cps"},
                                {"notes.txt", "notes.cps"},
                                {"ab", "abcps"},
                                {"", "cps"},
                                {"abc", "cps"}})
    EXPECT_EQ(CompiledScriptName(name), compiled) << name;
}

TEST_F(ScriptLoaderTest, AFirstOpenCompilesWritesTheCompiledFileAndCachesTheScript) {
  gScriptFileGlobals.ScriptPath = "mods/";
  Source("mods/t.scr", "function main() { return 6; }");
  cRefPtr<ScriptScript> script = OpenScriptFile("t.scr");
  ASSERT_TRUE(script);
  EXPECT_EQ(RunMain(script), "0 Integer: 6");
  EXPECT_EQ(script->name, "t.scr");
  EXPECT_EQ(script->sourcePath, "mods/");
  EXPECT_EQ(script->scope.parent, &gScriptGlobals);
  ASSERT_TRUE(dir.Exists("mods/t.cps"));
  EXPECT_FALSE(dir.Exists("t.cps"));
  const std::string bytes = dir.ReadFile("mods/t.cps");
  EXPECT_EQ(bytes.substr(0, 4), U32(1));

  // The second call is answered from the cache: the same object, no file rewritten.
  Touch("mods/t.cps", 3000000);
  dir.WriteFile("mods/t.scr", "function main() { return 7; }");
  Touch("mods/t.scr", 3000000);
  EXPECT_EQ(OpenScriptFile("t.scr").Get(), script.Get());
  EXPECT_EQ(dir.ReadFile("mods/t.cps"), bytes);
  EXPECT_EQ(GetFileWriteTime("mods/t.cps"), (3000000ull + 11644473600ull) * 10000000ull);
  EXPECT_TRUE(gDebug.empty());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ScriptLoaderTest, OpenInTheScriptDirectoryPutsScriptBeforeTheName) {
  Source("SCRIPT/index.scr", "function main() { return 1; }");
  EXPECT_TRUE(OpenScriptFileInScriptDir("index.scr"));
  EXPECT_TRUE(dir.Exists("SCRIPT/index.cps"));
  EXPECT_FALSE(OpenScriptFileInScriptDir("missing.scr"));
}

// The rows of the file-state table, one restart (an empty cache) before each call.
TEST_F(ScriptLoaderTest, TheTimesOfSourceAndCompiledFileDecideWhatIsUsed) {
  const std::string v1 = "function main() { return 1; }";
  const std::string v2 = "function main() { return 2; }";
  const std::string bytesV1 = FreshCompiledBytes("t.scr", v1);
  ASSERT_FALSE(bytesV1.empty());

  // A newer source always compiles again; one that is not newer keeps the compiled file while it
  // holds the bytes the file was made from, and compiles again when it does not.
  struct Row {
    const char* what;
    int64_t sourceTime; // 0: no source on disk
    const std::string* source;
    int64_t compiledTime;
    const char* answer;
    bool compiledIsV2Afterwards;
  };
  for (const Row& row : {Row{"source newer", 2000001, &v2, 2000000, "0 Integer: 2", true},
                         Row{"equal times", 2000000, &v1, 2000000, "0 Integer: 1", false},
                         Row{"source older", 1999999, &v1, 2000000, "0 Integer: 1", false},
                         Row{"equal times, another text", 2000000, &v2, 2000000, "0 Integer: 2", true},
                         Row{"source older, another text", 1999999, &v2, 2000000, "0 Integer: 2", true},
                         Row{"no source", 0, &v1, 2000000, "0 Integer: 1", false}}) {
    ReleaseScriptGlobals();
    Compiled("t.cps", bytesV1, row.compiledTime);
    if (row.sourceTime != 0)
      Source("t.scr", *row.source, row.sourceTime);
    else
      std::remove(dir.File("t.scr").c_str());
    EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), row.answer) << row.what;
    EXPECT_EQ(dir.ReadFile("t.cps") == bytesV1, !row.compiledIsV2Afterwards) << row.what;
  }
  EXPECT_TRUE(gDebug.empty());
}

TEST_F(ScriptLoaderTest, ACachedScriptIsReturnedEvenWhenItsSourceChanged) {
  Source("t.scr", "function main() { return 1; }", 1000000);
  cRefPtr<ScriptScript> first = OpenScriptFile("t.scr");
  ASSERT_TRUE(first);
  Touch("t.cps", 2000000);
  Source("t.scr", "function main() { return 2; }", 3000000);
  // The stale compiled file is deleted, the cached script answers, nothing is written again.
  EXPECT_EQ(OpenScriptFile("t.scr").Get(), first.Get());
  EXPECT_EQ(RunMain(first), "0 Integer: 1");
  EXPECT_FALSE(dir.Exists("t.cps"));
  // After a restart the source is compiled and the file written once more.
  ReleaseScriptGlobals();
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 2");
  EXPECT_TRUE(dir.Exists("t.cps"));
}

TEST_F(ScriptLoaderTest, AStaleCompiledFileIsDeletedUnderBothNames) {
  gScriptFileGlobals.ScriptPath = "p/";
  Source("p/t.scr", "function main() { return 1; }");
  ASSERT_TRUE(OpenScriptFile("t.scr"));
  const std::string bytes = dir.ReadFile("p/t.cps");
  ReleaseScriptGlobals();
  // The source time is looked up by the name alone first: t.scr beside the game, not p/t.scr.
  Source("p/t.scr", "function main() { return 2; }", 1000000);
  Source("t.scr", "unused", 3000000);
  Compiled("p/t.cps", bytes, 2000000);
  Compiled("t.cps", bytes, 2000000);
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 2");
  EXPECT_FALSE(dir.Exists("t.cps"));
  EXPECT_NE(dir.ReadFile("p/t.cps"), bytes) << "rewritten from p/t.scr";

  // The compiled time falls back to the name alone when prefix + name has no compiled file.
  ReleaseScriptGlobals();
  std::remove(dir.File("t.scr").c_str());
  std::remove(dir.File("p/t.cps").c_str());
  Compiled("t.cps", bytes, 2000000);
  Touch("p/t.scr", 1500000);
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 2");
  EXPECT_TRUE(dir.Exists("t.cps")) << "not older than the source, so kept";
}

TEST_F(ScriptLoaderTest, CompiledFilesAndSourcesComeFromMountedArchivesToo) {
  const std::string bytes = FreshCompiledBytes("a.scr", "function main() { return 3; }");
  std::remove(dir.File("a.scr").c_str());
  std::remove(dir.File("a.cps").c_str());
  fixtures::WriteArchive("mok.dat",
                         {{"a.cps", bytes}, {"b.scr", std::string("function main() { return 4; }")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));

  // No source anywhere: the compiled file of the archive is loaded, nothing deleted or written.
  EXPECT_EQ(RunMain(OpenScriptFile("a.scr")), "0 Integer: 3");
  EXPECT_FALSE(dir.Exists("a.cps"));
  ArchiveEntry entry;
  EXPECT_TRUE(gDataArchive.Find("a.cps", entry));

  // A source only in the archive is compiled, and its compiled file goes to the disk.
  EXPECT_EQ(RunMain(OpenScriptFile("b.scr")), "0 Integer: 4");
  EXPECT_TRUE(dir.Exists("b.cps"));

  // A disk source newer than the archived compiled file (whose time is 0) removes the entry.
  ReleaseScriptGlobals();
  Source("a.scr", "function main() { return 5; }");
  EXPECT_EQ(RunMain(OpenScriptFile("a.scr")), "0 Integer: 5");
  EXPECT_FALSE(gDataArchive.Find("a.cps", entry));
  EXPECT_TRUE(dir.Exists("a.cps"));
}

// A compiled file on the disk belongs to the sources it was made from, wherever they come from:
// a new pack whose script or whose included file differs compiles the script again (the pack's
// entries have no time to compare), the same pack loads the compiled file as it is, and a
// compiled file that does not say what it was made from is compiled again while its source is
// there.
TEST_F(ScriptLoaderTest, ACompiledFileIsUsedOnlyForTheSourcesItWasMadeFromInAPackOrOnTheDisk) {
  const std::string main = "#include \"lib.inc\"\nfunction main() { return one(); }";
  struct Pack {
    const char* what;
    std::string script, library;
    const char* answer;
    bool compiledAgain;
  };
  const std::string oneIs1 = "function one() { return 1; }", oneIs2 = "function one() { return 2; }";
  dir.MakeDirectory("SCRIPT");
  std::string previous;
  for (const Pack& pack : {Pack{"first start", main, oneIs1, "0 Integer: 1", true},
                           Pack{"the same pack", main, oneIs1, "0 Integer: 1", false},
                           Pack{"the included file changed, same size", main, oneIs2, "0 Integer: 2", true},
                           Pack{"the script changed", "function main() { return 3; }", oneIs2, "0 Integer: 3", true},
                           Pack{"the same pack again", "function main() { return 3; }", oneIs2, "0 Integer: 3", false}}) {
    SCOPED_TRACE(pack.what);
    ReleaseScriptGlobals();
    gDataArchive.Close();
    fixtures::WriteArchive("mok.dat", {{"SCRIPT\\t.scr", pack.script}, {"SCRIPT\\lib.inc", pack.library}});
    ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
    gScriptFileGlobals.ScriptPath = "SCRIPT/";
    // An old time on the compiled file: a rewrite gives it the time of now.
    if (dir.Exists("SCRIPT/t.cps"))
      Touch("SCRIPT/t.cps", 1000000);
    const uint64_t before = GetFileWriteTime("SCRIPT/t.cps");
    EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), pack.answer);
    ASSERT_TRUE(dir.Exists("SCRIPT/t.cps"));
    EXPECT_EQ(GetFileWriteTime("SCRIPT/t.cps") != before, pack.compiledAgain);
    previous = dir.ReadFile("SCRIPT/t.cps");
  }
  const std::string record = Record({{"SCRIPT/t.scr", "function main() { return 3; }"}});
  EXPECT_EQ(previous.substr(previous.size() - record.size()), record) << "no file included any more";

  // Without the record, with the source in the pack, or with a record that names a file outside
  // the game folder: compiled again and written with the record of its source.
  const std::string script = previous.substr(0, previous.size() - record.size());
  for (const std::string& bytes : {script, script + Record({{"../t.scr", "function main() { return 3; }"}})}) {
    ReleaseScriptGlobals();
    Compiled("SCRIPT/t.cps", bytes, 1000000);
    EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 3");
    EXPECT_EQ(dir.ReadFile("SCRIPT/t.cps"), previous);
  }
  EXPECT_TRUE(gDebug.empty());
}

TEST_F(ScriptLoaderTest, NeitherSourceNorCompiledFileGivesNullSilently) {
  EXPECT_FALSE(OpenScriptFile("none.scr"));
  EXPECT_FALSE(dir.Exists("none.cps"));
  EXPECT_TRUE(gDebug.empty());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ScriptLoaderTest, ASyntaxErrorLeavesNoCompiledFileAndIsReportedAgainNextTime) {
  Source("bad.scr", "function main() { return 1 }");
  EXPECT_FALSE(OpenScriptFile("bad.scr"));
  EXPECT_FALSE(dir.Exists("bad.cps"));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].substr(0, 16), "Error at line:1\n");
  EXPECT_FALSE(OpenScriptFile("bad.scr"));
  EXPECT_EQ(gBoxes.size(), 2u) << "nothing was cached";
  EXPECT_EQ(Count(gDebug, kLoadFailed) + Count(gDebug, kSaveFailed), 0);
}

// The pieces of a compiled file, for files the compiler would never write.
std::string Obj(const std::string& className, int versions, int32_t offset, uint32_t kind) {
  return Str(className) + std::string(static_cast<size_t>(versions), '\1') + ObjectPart(offset, kind);
}
std::string IntLiteral(int32_t value) {
  return Obj("ScriptConstant", 2, 0, 12) + U32(1) + U32(2) + U32(value);
}
// A script t.scr whose main returns the expression.
std::string ScriptReturning(const std::string& expression) {
  const std::string body =
      Obj("ScriptExpressionList", 1, 0, 11) + U32(1) + Obj("ScriptCommandReturn", 2, 0, 36) + expression;
  const std::string function =
      Obj("ScriptScriptFunction", 0, 0, 16) + Str("main") + body + U32(0) + U32(0) + U32(0);
  return U32(1) + Obj("ScriptScript", 1, 0, 7) + Str("t.scr") + Str("") + Obj("ScriptFunctionsMap", 1, 0, 4) +
         U32(1) + Str("main") + function + Str("function main() { return 7; }") + Str("");
}
std::string Negations(int depth, int32_t value) {
  std::string out;
  for (int i = 0; i < depth; ++i)
    out += Obj("ScriptOpNEG", 2, 0, 21);
  return out + IntLiteral(value);
}

TEST_F(ScriptLoaderTest, DamagedCompiledFilesFailToLoadAndAreRebuiltFromTheSource) {
  const std::string source = "function main() { return 7; }";
  const std::string clean = FreshCompiledBytes("t.scr", source);
  const std::string record = Record({{"t.scr", source}});
  ASSERT_GT(clean.size(), 40u + record.size());
  ASSERT_EQ(clean.substr(clean.size() - record.size()), record);
  // The script alone, without the record of its source.
  const std::string script = clean.substr(0, clean.size() - record.size());

  // A file of the same form that does load, so the damage below is what makes the others fail.
  Compiled("t.cps", ScriptReturning(Negations(10, 5)) + record);
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 5");
  EXPECT_TRUE(gDebug.empty());

  std::string unknownClass = clean;
  unknownClass.replace(unknownClass.find("ScriptFunctionsMap"), 18, "ScriptFunctionsMaX");
  std::string badVersionByte = clean;
  badVersionByte[4 + 17] = 2; // the ScriptScript's own version byte
  // Version word, class name, version byte, ScriptObject part: then the script's name.
  const size_t nameAt = 4 + 17 + 1 + 14;
  ASSERT_EQ(clean.substr(nameAt, 4), U32(5));
  std::string hugeString = clean.substr(0, nameAt) + U32(0xFFFFFFF0u) + "t.scr";
  struct Damage {
    const char* what;
    std::string bytes;
  };
  for (const Damage& damage : {
           Damage{"empty file", ""},
           Damage{"version word only", U32(1)},
           Damage{"cut in half", script.substr(0, script.size() / 2)},
           Damage{"last byte of the script missing", script.substr(0, script.size() - 1)},
           Damage{"unknown class name", unknownClass},
           Damage{"bad version byte", badVersionByte},
           Damage{"string longer than the file", hugeString},
           Damage{"root is no script",
                  U32(1) + Str("ScriptSpecif") + Bytes({1}) + ObjectPart(-1, 6) + U32(2)},
           Damage{"root is a scope",
                  U32(1) + Str("ScriptMemoryManager") + Bytes({1}) + U32(0) + U32(0) + U32(0)},
           Damage{"returned expression of a wrong class",
                  ScriptReturning(Obj("ScriptSpecif", 1, 0, 6) + U32(0))},
           Damage{"nesting deeper than the reader allows",
                  ScriptReturning(Negations(SerialArchive::kMaxObjectNesting + 10, 5))},
       }) {
    ReleaseScriptGlobals();
    gDebug.clear();
    Compiled("t.cps", damage.bytes);
    EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 7") << damage.what;
    EXPECT_EQ(gDebug, std::vector<std::string>{kLoadFailed}) << damage.what;
    EXPECT_EQ(dir.ReadFile("t.cps"), clean) << damage.what;
  }
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(ScriptLoaderTest, TheDeepestTreeTheReaderTakesLoadsRunsAndIsReleased) {
  // Script, functions map, function, statement list and return statement nest five deep above
  // the expression; an even number of negations gives the literal back.
  const int depth = SerialArchive::kMaxObjectNesting - 6;
  const std::string source = "function main() { return 7; }";
  Source("t.scr", source);
  Compiled("t.cps", ScriptReturning(Negations(depth, 5)) + Record({{"t.scr", source}}));
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 5");
  EXPECT_TRUE(gDebug.empty());
  ReleaseScriptGlobals();
  Compiled("t.cps", ScriptReturning(Negations(depth + 2, 5)) + Record({{"t.scr", source}}));
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 7");
  EXPECT_EQ(gDebug, std::vector<std::string>{kLoadFailed});
}

TEST_F(ScriptLoaderTest, AnotherFormatVersionIsRefusedAndRewrittenWithVersionOne) {
  const std::string clean = FreshCompiledBytes("t.scr", "function main() { return 7; }");
  for (uint32_t version : {0u, 2u, 0x01000000u}) {
    ReleaseScriptGlobals();
    gDebug.clear();
    Compiled("t.cps", U32(version) + clean.substr(4));
    EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 7");
    EXPECT_EQ(gDebug, std::vector<std::string>{kBadVersion});
    EXPECT_EQ(dir.ReadFile("t.cps"), clean);
  }
}

TEST_F(ScriptLoaderTest, AnEmptyRootObjectIsNoScriptAndNoMessage) {
  Source("t.scr", "function main() { return 7; }");
  Compiled("t.cps", U32(1) + Str(""));
  EXPECT_EQ(RunMain(OpenScriptFile("t.scr")), "0 Integer: 7");
  EXPECT_TRUE(gDebug.empty());
  EXPECT_FALSE(LoadCompiledScript("missing.cps"));
  EXPECT_TRUE(gDebug.empty());
}

// A script object whose record cannot be written.
class Unsavable : public ScriptObject {
public:
  std::string GetTypeName() override { return "Unsavable"; }
  void Serialize(SerialArchive&) override { throw -1; }
};

TEST_F(ScriptLoaderTest, AFailedSaveIsReportedAndLeavesNoFile) {
  Source("t.scr", "variable v := 1;\nfunction main() { return v; }");
  cRefPtr<ScriptScript> script = OpenScriptFile("t.scr");
  ASSERT_TRUE(script);
  std::remove(dir.File("t.cps").c_str());
  auto* v = ScriptCast<ScriptScriptVariable>(script->variables->Find("v"));
  ASSERT_NE(v, nullptr);
  v->value.SetObject(Adopt(new Unsavable).Get());
  SaveCompiledScript("t.cps", script.Get());
  EXPECT_EQ(gDebug, std::vector<std::string>{kSaveFailed});
  EXPECT_FALSE(dir.Exists("t.cps"));

  // Null writes nothing; a place that cannot be written is ignored without a message.
  gDebug.clear();
  SaveCompiledScript("n.cps", nullptr);
  EXPECT_FALSE(dir.Exists("n.cps"));
  dir.WriteFile("blocked", "a file where a folder would be");
  v->value.SetInt(1);
  SaveCompiledScript("blocked/t.cps", script.Get());
  EXPECT_TRUE(gDebug.empty());
}

// Initialisers can make a file far larger than the script: a name bound to a variable would
// carry a copy of it (and its own initialiser), and a shared array is written at every place.
TEST_F(ScriptLoaderTest, CompiledFilesStayInProportionToTheirSource) {
  // Forty initialisers, each naming the two before it: bound names go out by name.
  std::string chain = "variable v00 := 1;\nvariable v01 := 1;\n";
  for (int i = 2; i < 40; ++i)
    chain += "variable v" + std::to_string(100 + i).substr(1) + " := v" + std::to_string(99 + i).substr(1) +
             " + v" + std::to_string(98 + i).substr(1) + ";\n";
  chain += "function main() { v38 := v38 + 1; return v39 - v38; }\n";
  Source("chain.scr", chain);
  EXPECT_EQ(RunMain(OpenScriptFile("chain.scr")), "0 Integer: 39088168");
  ASSERT_TRUE(dir.Exists("chain.cps"));
  EXPECT_LT(dir.ReadFile("chain.cps").size(), 40 * chain.size());
  ReleaseScriptGlobals();
  // From the compiled file the initialisers' names bind again, to the script's own variables.
  cRefPtr<ScriptScript> loaded = OpenScriptFile("chain.scr");
  EXPECT_EQ(RunMain(loaded), "0 Integer: 39088168");
  EXPECT_TRUE(gDebug.empty());

  // Every line doubles the array: twenty lines would need gigabytes. The save stops early, keeps
  // no file and the compiled script still runs; the next start compiles again.
  std::string arrays = "variable a00 := {1, 2};\n";
  for (int i = 1; i < 24; ++i)
    arrays += "variable a" + std::to_string(100 + i).substr(1) + " := {a" + std::to_string(99 + i).substr(1) +
              ", a" + std::to_string(99 + i).substr(1) + "};\n";
  arrays += "function main() { return a23";
  for (int i = 0; i < 23; ++i)
    arrays += i % 2 ? "[0]" : "[1]";
  arrays += "[1]; }\n";
  Source("arrays.scr", arrays);
  EXPECT_EQ(RunMain(OpenScriptFile("arrays.scr")), "0 Integer: 2");
  EXPECT_EQ(gDebug, std::vector<std::string>{kSaveFailed});
  EXPECT_FALSE(dir.Exists("arrays.cps"));
}

TEST_F(ScriptLoaderTest, ACompiledFileThatCannotBeWrittenIsIgnored) {
  fixtures::WriteArchive("mok.dat", {{"arch/t.scr", std::string("function main() { return 8; }")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  dir.WriteFile("arch", "a file, so arch/t.cps cannot be made");
  EXPECT_EQ(RunMain(OpenScriptFile("arch/t.scr")), "0 Integer: 8");
  EXPECT_TRUE(gDebug.empty());
}

// Golden compiled files, derived from the record tables: after the version word the script as an
// object pointer; the script's offset is that of its first function (or of its last global's
// "variable"), the functions map's that of its last function, and a function without parameters
// or body has null statements, no slots, no parameters and no initial values.
TEST_F(ScriptLoaderTest, CompiledFilesHaveTheGoldenBytes) {
  // The entry of "function f() { }" at the offset in a functions map.
  auto functionF = [](int32_t offset) {
    return Str("f") + Str("ScriptScriptFunction") + ObjectPart(offset, 16) + Str("f") + Str("") + U32(0) +
           U32(0) + U32(0);
  };
  const std::string textA = "function f() { }";
  const std::string goldenA = U32(1) + Str("ScriptScript") + Bytes({1}) + ObjectPart(0, 7) + Str("t.scr") +
                              Str("") + Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(0, 4) + U32(1) +
                              functionF(0) + Str(textA) + Str("");
  EXPECT_EQ(goldenA.size(), 187u);

  const std::string textB = "variable x := 5;\nfunction f() { }";
  const std::string goldenB =
      U32(1) + Str("ScriptScript") + Bytes({1}) + ObjectPart(0, 7) + Str("t.scr") +
      Str("ScriptVariablesMap") + Bytes({1}) + ObjectPart(0, 5) + U32(1) + Str("x") +
      Str("ScriptScriptVariable") + Bytes({1, 1, 1}) + ObjectPart(0, 13) + U32(0) + Str("x") +
      // The embedded value: Integer 5 as the initialiser computed it, the mark cleared.
      Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(-1, 12) + U32(0) + U32(2) + U32(5) +
      // The initialiser: the literal at offset 14 with its constant mark.
      Str("ScriptConstant") + Bytes({1, 1}) + ObjectPart(14, 12) + U32(1) + U32(2) + U32(5) +
      Str("ScriptFunctionsMap") + Bytes({1}) + ObjectPart(17, 4) + U32(1) + functionF(17) + Str(textB) +
      Str("");
  EXPECT_EQ(goldenB.size(), 393u);

  for (auto [text, golden] : {std::pair{textA, goldenA}, {textB, goldenB}}) {
    ReleaseScriptGlobals();
    std::remove(dir.File("t.cps").c_str());
    Source("t.scr", text);
    ASSERT_TRUE(OpenScriptFile("t.scr"));
    EXPECT_EQ(dir.ReadFile("t.cps"), golden + Record({{"t.scr", text}})) << text;
    // The golden file loads and saves to the same bytes (the record of its source is
    // OpenScriptFile's).
    ReleaseScriptGlobals();
    std::remove(dir.File("t.scr").c_str());
    cRefPtr<ScriptScript> loaded = OpenScriptFile("t.scr");
    ASSERT_TRUE(loaded);
    SaveCompiledScript("again.cps", loaded.Get());
    EXPECT_EQ(dir.ReadFile("again.cps"), golden) << text;
  }
}

// A script that uses every kind of node the grammar makes.
const char* const kEveryNode =
    "persistent variable p := 1;\n"
    "shared variable s := \"shared\";\n"
    "variable g := {1, 2.5, \"x\"};\n"
    "variable u;\n"
    "function add(a, b) { return a + b; }\n"
    "function member(o) { return o.field[0]; }\n"
    "function nothing() { }\n"
    "function noBody(a, b) { }\n"
    "function main() {\n"
    "  variable i; variable t := 0; variable arr;\n"
    "  arr := {};\n"
    "  for (i := 0; i < 12; i := i + 1) {\n"
    "    if (i == 2) { continue; } else { t := t + add(i, 1); };\n"
    "    arr[i] := i * 2;\n"
    "    if (i > 8) { break; };\n"
    "  };\n"
    "  for (;;) { break; };\n"
    "  nothing(); noBody(1);\n"
    "  while (0) { t := -t; };\n"
    "  t := t + (~1 & 7 | 1 ^ 2) + 9 % 4 + (1 << 3) + (16 >> 2) - 3 / 1;\n"
    "  if (!(t != 0) || t <= 0 && t >= 0) { t := 0; };\n"
    "  return \"\" + t + \":\" + arr[9] + \":\" + g[1] + (1.5 < 2) + (3 > 2) + (p, s);\n"
    "}\n";

TEST_F(ScriptLoaderTest, ALoadedScriptSavesToTheBytesItWasLoadedFromAndRunsTheSame) {
  Source("all.scr", kEveryNode);
  cRefPtr<ScriptScript> compiled = OpenScriptFile("all.scr");
  ASSERT_TRUE(compiled);
  const std::string bytes = dir.ReadFile("all.cps");
  const std::string answer = RunMain(compiled);
  EXPECT_EQ(answer, "0 String: \"67:18:2.50000011shared\"");

  ReleaseScriptGlobals();
  gScriptGlobals.qualifiedNames.clear();
  std::remove(dir.File("all.scr").c_str());
  cRefPtr<ScriptScript> loaded = OpenScriptFile("all.scr");
  ASSERT_TRUE(loaded);
  EXPECT_NE(loaded.Get(), compiled.Get());
  SaveCompiledScript("copy.cps", loaded.Get());
  EXPECT_EQ(dir.ReadFile("copy.cps") + Record({{"all.scr", kEveryNode}}), bytes);
  EXPECT_EQ(RunMain(loaded), answer);
  EXPECT_TRUE(gDebug.empty());
}

TEST_F(ScriptLoaderTest, LoadedNodesKeepTheirOffsetsKindsAndTextsAndQuoteTheSameLines) {
  const std::string text = "function main() {\n  variable x;\n  x := \"a\";\n  return x * 2;\n}\n";
  Source("e.scr", text);
  cRefPtr<ScriptScript> compiled = OpenScriptFile("e.scr");
  ReleaseScriptGlobals();
  std::remove(dir.File("e.scr").c_str());
  cRefPtr<ScriptScript> loaded = OpenScriptFile("e.scr");
  ASSERT_TRUE(compiled && loaded);
  ASSERT_NE(compiled.Get(), loaded.Get());

  // The return statement and its operator, in both trees.
  auto parts = [](const cRefPtr<ScriptScript>& script) {
    auto* main = ScriptCast<ScriptScriptFunction>(script->functions->Find("main"));
    EXPECT_TRUE(main && main->body);
    auto* ret = ScriptCast<ScriptCommandReturn>(main->body->elements.back().Get());
    EXPECT_NE(ret, nullptr);
    auto* times = ScriptCast<ScriptClasicBinaryOperation>(ret->expression.Get());
    EXPECT_NE(times, nullptr);
    return std::vector<ScriptObject*>{main,  main->body.Get(),  ret,
                                      times, times->left.Get(), times->right.Get()};
  };
  std::vector<ScriptObject*> a = parts(compiled);
  std::vector<ScriptObject*> b = parts(loaded);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->GetTypeName(), b[i]->GetTypeName()) << i;
    EXPECT_EQ(a[i]->sourceOffset, b[i]->sourceOffset) << i;
    EXPECT_EQ(a[i]->kindCode, b[i]->kindCode) << i;
    EXPECT_EQ(a[i]->text, b[i]->text) << i;
  }
  EXPECT_EQ(b[2]->sourceOffset, static_cast<int32_t>(text.find("return")));
  EXPECT_EQ(b[3]->sourceOffset, static_cast<int32_t>(text.find('*')));
  EXPECT_EQ(b[3]->GetTypeName(), "ScriptOpMul");

  EXPECT_EQ(RunMain(compiled), "4 Integer: 0");
  EXPECT_EQ(RunMain(loaded), "4 Integer: 0");
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[0], gBoxes[1]);
  EXPECT_NE(gBoxes[1].find("Na radku:4\n\"  return x * 2;\"\n"), std::string::npos) << gBoxes[1];
}

TEST_F(ScriptLoaderTest, NamesThatLeaveTheGameFolderAreRefusedWithoutTouchingAnyFile) {
  const std::string bytes = FreshCompiledBytes("x.scr", "function main() { return 1; }");
  // A stale x.cps: a loader that followed any of the names below to x.scr would delete it, and
  // a save that followed them would rewrite it.
  Compiled("x.cps", bytes, 1000000);
  Source("x.scr", "function main() { return 2; }", 2000000);
  Source("sub/x.scr", "function main() { return 3; }", 2000000);
  cRefPtr<ScriptScript> other = CompileScriptFile("sub/x.scr");
  ASSERT_TRUE(other);

  struct Refused {
    const char* prefix;
    const char* name;
  };
  for (const Refused& r :
       {Refused{"", "/x.scr"}, Refused{"", "\\x.scr"}, Refused{"", "C:x.scr"}, Refused{"", "c:\\x.scr"},
        Refused{"", "../x.scr"}, Refused{"", "sub/../../x.scr"}, Refused{"", "sub\\..\\..\\x.scr"},
        Refused{"/", "x.scr"}, Refused{"../", "x.scr"}, Refused{"D:", "x.scr"},
        Refused{"sub/", "../../x.scr"}, Refused{"..\\sub\\", "x.scr"}}) {
    gScriptFileGlobals.ScriptPath = r.prefix;
    EXPECT_FALSE(OpenScriptFile(r.name)) << r.prefix << r.name;
    EXPECT_FALSE(CompileScriptFile(r.name)) << r.prefix << r.name;
    EXPECT_FALSE(LoadCompiledScript(CompiledScriptName(r.name))) << r.prefix << r.name;
    SaveCompiledScript(CompiledScriptName(r.name), other.Get());
  }
  EXPECT_EQ(dir.ReadFile("x.cps"), bytes);
  EXPECT_EQ(GetFileWriteTime("x.cps"), (1000000ull + 11644473600ull) * 10000000ull);
  EXPECT_FALSE(dir.Exists("sub/x.cps"));
  EXPECT_TRUE(gDebug.empty());
  EXPECT_TRUE(gBoxes.empty());

  // Paths that stay inside work.
  gScriptFileGlobals.ScriptPath = "";
  EXPECT_EQ(RunMain(OpenScriptFile("sub/./x.scr")), "0 Integer: 3");
  EXPECT_TRUE(dir.Exists("sub/x.cps"));

  // A name that climbs out of the prefix's folder but not out of the game is read under the
  // prefix; the name alone, which would leave the game, takes no part in the time check and the
  // deletion (followed, it would have deleted the stale y.cps beside the game).
  gScriptFileGlobals.ScriptPath = "a/b/";
  Source("a/y.scr", "function main() { return 4; }", 1000000);
  Source("y.scr", "unused", 3000000);
  Compiled("y.cps", bytes, 2000000);
  EXPECT_EQ(RunMain(OpenScriptFile("../y.scr")), "0 Integer: 4");
  EXPECT_TRUE(dir.Exists("a/y.cps"));
  EXPECT_EQ(dir.ReadFile("y.cps"), bytes);
}

TEST_F(ScriptLoaderTest, ReleasingTheGlobalsEmptiesTheCacheAndTheGlobalNamesButKeepsPersistents) {
  Source("t.scr",
         "persistent variable p := 4;\nshared variable s := 5;\nfunction main() { p := p + 1; return p; }");
  cRefPtr<ScriptScript> first = OpenScriptFile("t.scr");
  ASSERT_TRUE(first);
  EXPECT_EQ(RunMain(first), "0 Integer: 5");
  cRefPtr<ScriptObject> found;
  EXPECT_TRUE(gScriptGlobals.FindName(found, "s"));
  ReleaseScriptGlobals();
  EXPECT_FALSE(gScriptGlobals.FindName(found, "s"));
  EXPECT_TRUE(gScriptGlobals.FindQualifiedName(found, "t.scr", "p"));
  // The next open loads a new script, which links to the persistent variable kept.
  cRefPtr<ScriptScript> second = OpenScriptFile("t.scr");
  ASSERT_TRUE(second);
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(RunMain(second), "0 Integer: 6");
}

// The program's call of a script function: relative to ScriptPath, without arguments, the
// result dropped; a missing file calls nothing, a missing function is one script error.
TEST_F(ScriptLoaderTest, RunScriptFileCallsTheFunctionByName) {
  gScriptFileGlobals.ScriptPath = "mods/";
  // A program global the function counts its calls in.
  cRefPtr<ScriptScriptVariable> calls = AdoptRef(new ScriptScriptVariable(0, "calls", nullptr));
  calls->value = ScriptConstant(0, false);
  gScriptGlobals.AddName("calls", calls.Get());
  Source("mods/menu.scr", "function Count() { return calls; }\n"
                          "function Bump() { calls := calls + 1; return 5; }\n");
  cRefPtr<ScriptScript> script = OpenScriptFile("menu.scr");
  ASSERT_TRUE(script) << (gBoxes.empty() ? std::string() : gBoxes[0]) << (gDebug.empty() ? std::string() : gDebug[0]);
  const auto count = [&] {
    ScriptConstant result;
    CallScriptFunction(script->functions.Get(), "Count", &result, nullptr, &script->scope, script.Get());
    return PrintScriptValue(result);
  };
  const std::string before = count();
  RunScriptFile("menu.scr", "Bump");
  RunScriptFile("menu.scr", "Bump");
  EXPECT_NE(count(), before);
  EXPECT_EQ(count(), "Integer: 2") << "two calls";
  EXPECT_TRUE(gBoxes.empty());

  RunScriptFile("absent.scr", "Bump");
  EXPECT_TRUE(gBoxes.empty()) << "a missing file calls nothing";
  RunScriptFile("menu.scr", "Missing");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Missing"), std::string::npos) << gBoxes[0];
  EXPECT_EQ(count(), "Integer: 2");
}

// A compiled file the disk does not take whole is a failed save, reported once, and no
// half-written compiled file is left.
TEST_F(ScriptLoaderTest, ACompiledFileThatComesShortIsReportedAndKeepsThePreviousOne) {
  Source("big.scr", "function main() { return 1; }");
  Compiled("big.cps", "an older compiled file", 500000);
  Touch("big.cps", 500000); // older than the source: compiled and saved again
  {
    fixtures::FileSizeLimit limit(16);
    EXPECT_TRUE(OpenScriptFile("big.scr"));
  }
  EXPECT_EQ(Count(gDebug, kSaveFailed), 1);
  EXPECT_FALSE(dir.Exists("big.cps")) << "the stale file went before the compile, the new one is dropped";
}

} // namespace

}  // namespace scriptloader_tests
