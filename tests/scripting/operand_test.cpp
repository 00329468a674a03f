// The in-place reading of operands and the integer hand-over of operators, through compiled
// scripts: operands are resolved only after all are evaluated, errors and type mixes deep in
// an integer expression come out as they would with a value per operand, and variables that a
// recursive call leaves referenced keep their values.
#include "scripting/operand.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"
#include "scripting/parser.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace operand_tests {

namespace {

std::vector<std::string> gBoxes;
int RecordBox(const char* text, const char*, uint32_t) {
  gBoxes.emplace_back(text);
  return 0;
}

struct OperandTest : testing::Test {
  fixtures::TempDirectory dir;
  ScriptMemoryManager scope;
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gBoxes.clear();
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({});
  }
  void TearDown() override { platform::SetMessageBoxSink(previousBox); }

  // main(n) of the script, its code and value.
  ScriptConstant Run(const std::string& text, int32_t n, ScriptControlCode* code) {
    cRefPtr<ScriptScript> script = CompileScript("t.scr", text.c_str(), &scope, "");
    EXPECT_TRUE(script) << text;
    ScriptConstant result;
    if (!script)
      return result;
    const ScriptConstant values[] = {ScriptConstant(n, false), ScriptConstant()};
    *code = script->CallFunction("main", &result, values);
    return result;
  }
};

TEST_F(OperandTest, OperandsAreReadAfterTheirSiblingsRan) {
  struct Case {
    const char* body;
    int32_t expected;
  } cases[] = {
      // A frame variable on the left is read after the assignment on the right.
      {"variable x; x := n; return x + (x := 5);", 10},
      {"variable x; x := n; return (x := 5) + x;", 10},
      // Nested integer operations hand their results up: x * 100 is complete (x read as 1)
      // before the assignment runs, the last x is read after it.
      {"variable x; x := n; return x * 100 + ((x := 2) + 1) * 10 + x;", 132},
      {"variable x; x := n; return -(x - (x := 9));", 0},
  };
  for (const Case& c : cases) {
    ScriptControlCode code = kScriptError;
    ScriptConstant value = Run(std::string("function main(n) { ") + c.body + " }", 1, &code);
    EXPECT_EQ(code, kScriptNormal) << c.body;
    EXPECT_EQ(value.type, uint32_t{kValueInteger}) << c.body;
    EXPECT_EQ(value.intValue, c.expected) << c.body;
  }
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(OperandTest, MixedTypesAndErrorsInsideIntegerExpressionsComeOutWhole) {
  ScriptControlCode code = kScriptNormal;
  // A text meets the integer results of two nested operations.
  ScriptConstant value = Run("function main(n) { return \"s\" + (n * 2 + 1) + (n << 2); }", 3, &code);
  EXPECT_EQ(code, kScriptNormal);
  EXPECT_EQ(value.stringValue, "s712");
  // A float inside makes the outer operations float ones.
  value = Run("function main(n) { return (n + 0.5) * 2 + n % 2; }", 3, &code);
  EXPECT_EQ(value.type, uint32_t{kValueFloat});
  EXPECT_FLOAT_EQ(value.floatValue, 8.0f);
  // A division by zero deep down reports its own operands; the error ends the call.
  value = Run("function main(n) { variable s; s := (1 + 7 / (n - 3)) * 2; return 5; }", 3, &code);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Deleni nulou pri (Integer: 7) / (Integer: 0)", 0), 0u) << gBoxes[0];
  EXPECT_EQ(code, kScriptError);
  EXPECT_NE(value.intValue, 5) << "the return after the failed statement did not run";
  // The one quotient that does not fit is an error too, not a wrapped value.
  gBoxes.clear();
  Run("function main(n) { variable m; m := -2147483647 - n; return m / -1; }", 1, &code);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("Deleni nulou pri (Integer: -2147483648) / (Integer: -1)", 0), 0u) << gBoxes[0];
}

TEST_F(OperandTest, AnUninitialisedOperandIsReportedWhenItIsResolved) {
  ScriptControlCode code = kScriptNormal;
  Run("function main(n) { variable u; return u + n; }", 1, &code);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[0].rfind("Cteni neinicializovane promenne ", 0), 0u) << gBoxes[0];
  EXPECT_EQ(gBoxes[1].rfind("Neplatna kombinace argumentu operace (Neuvedeny typ) + (Integer: 1)", 0), 0u)
      << gBoxes[1];
}

TEST_F(OperandTest, RecursiveCallsGetFreshVariablesFromTheirPooledFrames) {
  // Each call below the outermost one runs in a pooled frame; its variables start unspecified
  // whatever the previous call at that depth left in them.
  ScriptControlCode code = kScriptError;
  // "t == t" holds for a number and not for an unspecified value (which cannot be compared).
  ScriptConstant value = Run("function f(n) { variable t; if (n < 1) { return 0; }; "
                             "if (t == t) { return 1000; }; t := n; return t + f(n - 1) + f(n - 1); }"
                             "function main(n) { return f(n); }",
                             4, &code);
  EXPECT_EQ(code, kScriptNormal);
  EXPECT_EQ(value.intValue, 4 + 2 * (3 + 2 * (2 + 2 * 1)));
  // Each test of t reports the read of an uninitialised variable, nothing else.
  EXPECT_FALSE(gBoxes.empty());
  for (const std::string& box : gBoxes)
    EXPECT_EQ(box.rfind("Cteni neinicializovane promenne ", 0), 0u) << box;
}

} // namespace

}  // namespace operand_tests
