// The file natives where a script case cannot show it: the state of the one directory search,
// and the quiet test for a file.
#include "natives/filenatives.h"

#include "registrytest.h"
#include "scripting/scripterror.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FileNativesTest : public nativestest::RegistryTest {
protected:
  std::string Value(const std::string& expression) {
    const nativestest::ScriptRun run = Run("function main() { return " + expression + "; }");
    EXPECT_EQ(run.code, kScriptNormal) << expression;
    return PrintScriptValue(run.result);
  }
};

TEST_F(FileNativesTest, OneSearchAtATimeAndNoneLeftOpen) {
  dir.WriteFile("saves/a.sav", "a");
  dir.WriteFile("saves/b.sav", "b");
  EXPECT_EQ(Value("FindFirst(\"saves/a.*\")"), "String: \"a.sav\"");
  EXPECT_TRUE(FileSearchOpen());
  EXPECT_EQ(Value("FindFirst(\"saves/*.none\")"), "String: \"\"");
  EXPECT_FALSE(FileSearchOpen()) << "a failed search closes the one before and leaves none open";
  EXPECT_EQ(Value("FindNext()"), "String: \"\"");

  // Four entries, "." and ".." among them: FindFirst and three FindNext give them, the next
  // FindNext ends the search and closes it.
  EXPECT_NE(Value("FindFirst(\"saves/*\")"), "String: \"\"");
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(Value("FindNext()"), "String: \"\"");
  EXPECT_TRUE(FileSearchOpen());
  EXPECT_EQ(Value("FindNext()"), "String: \"\"") ;
  EXPECT_FALSE(FileSearchOpen());
  EXPECT_EQ(Value("FindNext()"), "String: \"\"");
}

TEST_F(FileNativesTest, ExistFileWritesNoLineAndKeepsTheQuietSetting) {
  for (const uint8_t quiet : {uint8_t{0}, uint8_t{1}}) {
    QuietFileOpen = quiet;
    EXPECT_EQ(Value("ExistFile(\"no/such.file\")"), "Integer: 0");
    EXPECT_EQ(QuietFileOpen, quiet);
  }
  QuietFileOpen = 0;
  EXPECT_FALSE(dir.Exists("mok.log")) << dir.ReadFile("mok.log");
}

} // namespace
