// The string natives and rand as scripts call them: case tables of calls and their results, the
// empty fill and the placeholder that a parameter brings in, and the shared generator.
#include "natives/stringnatives.h"

#include "fixtures/nativecalls.h"
#include "platform/runtimerandom.h"
#include "registrytest.h"
#include "scripting/scripterror.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::Int;
using fixtures::Text;

class StringNativesTest : public nativestest::RegistryTest {
protected:
  // The result of a script expression, as its description.
  std::string Value(const std::string& expression) {
    const nativestest::ScriptRun run = Run("function main() { return " + expression + "; }");
    EXPECT_EQ(run.code, kScriptNormal) << expression;
    return PrintScriptValue(run.result);
  }
};

struct Case {
  const char* expression;
  ScriptConstant want;
};

TEST_F(StringNativesTest, CallsAndResults) {
  const Case cases[] = {
      {"Copy(\"abcdef\", 2, 3)", Text("bcd")},
      {"Copy(\"abcdef\", 5, 10)", Text("ef")},
      {"Copy(\"abcdef\", 7, 2)", Text("")},
      {"Copy(\"abcdef\", 9, 2)", Text("")},   // past the end: the end
      {"Copy(\"abcdef\")", Text("")},         // start 0 taken as 1, count 0
      {"Copy(\"abcdef\", 0, 2)", Text("ab")}, // start 0 taken as 1
      {"Copy(\"abcdef\", 2, -1)", Text("")},
      {"Copy(\"\", 1, 5)", Text("")},
      {"Copy(12345, 2, 2)", Text("23")},
      {"Length(\"abc\")", Int(3)},
      {"Length(-12)", Int(3)},
      {"Length(1.5)", Int(8)},
      {"Length()", Int(0)},
      {"PadR(\"ab\", 5)", Text("ab   ")},
      {"PadL(\"ab\", 5, \"xy\")", Text("xyxyab")},
      {"PadR(\"ab\", 5, \"xy\")", Text("abxyxy")},
      {"PadC(\"ab\", 5)", Text("  ab  ")},
      {"PadC(\"ab\", 5, \"xy\")", Text("xyabxy")},
      {"PadC(\"a\", 6, \"xy\")", Text("xyxyaxyxy")}, // up to twice the fill over
      {"PadR(\"abcdef\", 3)", Text("abcdef")},       // nothing is cut
      {"PadL(\"ab\", 5, \"\")", Text("ab")},         // an empty fill adds nothing
      {"PadR()", Text("")},
      {"PadL(7, 3, 0)", Text("007")},
      {"AllTrim(\"  a b  \")", Text("a b")},
      {"AllTrim(\"   \")", Text("")},
      {"AllTrim(\" \ta \")", Text("\ta")},
      {"StrTrim(\"a,,b\", \",\", \"\")", Text("ab")},
      {"StrTrim(\"a,,b\", \",\", \";\")", Text("a;;b")},
      {"StrTrim(\"a,,b\", \",;\", \";,\")", Text("a;;b")}, // first characters only
      {"StrTrim(\"a b\")", Text("a b")},
      {"StrTrim(\"a b\", \"\", \"x\")", Text("a b")},
      {"StrDivideBy(\"key=value\", \"=\", 0)", Text("key")},
      {"StrDivideBy(\"key=value\", \"=\", 1)", Text("value")},
      {"StrDivideBy(\"key\", \"=\", 0)", Text("key")},
      {"StrDivideBy(\"key\", \"=\", 1)", Text("")},
      {"StrDivideBy(\"a b=c\", \"\", 1)", Text("b=c")},
      {"StrDivideBy(\"a b=c\")", Text("a")},
      {"StrDivideBy()", Text("")},
      {"StrParamReplace(\"%0% of %1%\", 3, 5)", Text("3 of 5")},
      {"StrParamReplace(\"%1%%0%\", \"a\", \"b\")", Text("ba")},
      {"StrParamReplace(\"%0% %0% %2%\", \"x\")", Text("x x %2%")},
      {"StrParamReplace(\"%0%\", \"<%1%>\", \"y\")", Text("<y>")}, // brought in, replaced later
      {"StrParamReplace(\"%0%-%0%\", \"%0%\")", Text("%0%-%0%")},  // its own placeholder: once
      {"StrParamReplace(\"no places\")", Text("no places")},
      {"StrParamReplace(7)", Text("7")},
      {"StrParamReplace()", Text("")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Value(c.expression), PrintScriptValue(c.want)) << c.expression;
  EXPECT_TRUE(nativestest::gReports.empty());
}

TEST_F(StringNativesTest, RandDrawsFromTheSharedGenerator) {
  RuntimeSrand(1);
  EXPECT_EQ(Value("rand()"), "Integer: 41");
  EXPECT_EQ(Value("rand()"), "Integer: 18467");
  RuntimeSrand(1);
  EXPECT_EQ(Value("rand(0)"), "Integer: 0");
  EXPECT_EQ(Value("rand(100000)"), "Integer: 41") << "rand(0) drew nothing";
  RuntimeSrand(1);
  EXPECT_EQ(Value("rand(1)"), "Integer: 1") << "41 & 1";
  EXPECT_EQ(Value("rand(\"10\")"), "Integer: 7") << "18467 % 10";
  for (int i = 0; i < 50; ++i) {
    const nativestest::ScriptRun run = Run("function main() { return rand(-10); }");
    EXPECT_TRUE(run.result.intValue >= 0 && run.result.intValue <= 9) << run.result.intValue;
  }
}

// The reading rules through natives that read by them: Integer arguments from Strings and
// Floats, Text arguments from numbers; a variable arrives as its value; a surplus argument is
// never evaluated.
TEST_F(StringNativesTest, NativesReadTheirArgumentsByTheRules) {
  const Case cases[] = {
      {"Copy(\"abcdef\", \"  2x\", 2.9)", Text("bc")},
      {"Copy(\"abcdef\", -2.9, 3)", Text("abc")}, // -2 taken as the start 1
      {"Length(-7)", Int(2)},
      {"Length(1.5)", Int(8)},
      {"StrDivideBy(\"a=b\", \"=\", \"1\")", Text("b")},
      {"rand(0)", Int(0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Value(c.expression), PrintScriptValue(c.want)) << c.expression;
  const nativestest::ScriptRun run = Run(R"(variable calls;
    function count() { calls := calls + 1; return 1; }
    function main() { variable t; t := "abc"; calls := 0;
      return "" + Length(t, count()) + Copy(t, 2, 5, count()) + calls; })");
  EXPECT_EQ(run.result.stringValue, "3bc0");
  EXPECT_TRUE(nativestest::gReports.empty());
}

} // namespace
