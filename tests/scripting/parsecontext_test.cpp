// The report of syntax and lexical errors, and the small operations on a compilation's records.
#include "scripting/parsecontext.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace parsecontext_tests {

namespace {

// Filled by RecordBox, as caption and text joined by "|". It is global because the sink is a plain
// function, so SetUp clears it before a test.
std::vector<std::string> gBoxes;

// Answers as if the user had pressed OK, so no real box opens and the test runs on unattended.
int RecordBox(const char* text, const char* caption, uint32_t) {
  gBoxes.push_back(std::string(caption) + "|" + text);
  return platform::kIdOk;
}

struct PrintSyntaxErrorTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::MessageBoxSink previousBox = nullptr;
  ParseContext context;

  void SetUp() override {
    gBoxes.clear();
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    context.fileName = "menu.scr";
  }
  void TearDown() override { platform::SetMessageBoxSink(previousBox); }
};

TEST_F(PrintSyntaxErrorTest, SyntaxErrorQuotesTheLineWithACaret) {
  context.source.text = "variable a;\n\n\n\n\n\n\tb := 1;\nfunction f() { }\n";
  ParserValue value;
  value.pos = static_cast<int32_t>(context.source.text.find("b :="));
  PrintSyntaxError(context, value, nullptr);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Chyba skriptu|Error at line:7\n\"    b := 1;\"\n     ^\n");
  std::string log = dir.ReadFile("scripterr.log");
  EXPECT_NE(log.find("Script \"menu.scr\" \nError at line:7\n\"    b := 1;\"\n     ^\n"), std::string::npos)
      << log;
}

TEST_F(PrintSyntaxErrorTest, LexicalErrorNamesItsMessage) {
  context.source.text = "a = 1;";
  ParserValue value;
  // Offset 2 is the "=". The caret gets three spaces: one for the quote mark and two for "a ".
  value.pos = 2;
  PrintSyntaxError(context, value, "Neznamy symbol");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Chyba skriptu|Error (Neznamy symbol) at line:1\n\"a = 1;\"\n   ^\n");
}

TEST_F(PrintSyntaxErrorTest, NoPositionReportsLineMinusOne) {
  // The position is left at its default. The report then gives line -1 and a fixed sentence in
  // place of a quoted line.
  ParserValue value;
  PrintSyntaxError(context, value, nullptr);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Chyba skriptu|Error at line:-1\nPozice neni ve zdrojaku");
}

TEST_F(PrintSyntaxErrorTest, QuotesTextTheLexerHasNotScannedYet) {
  // The lexer keeps the unscanned rest reversed; the report shows the text as one.
  context.source.text = "a;\nb := ";
  context.cursor = context.source.text.size();
  std::string rest = "c d;\ne;";
  context.preprocessor.pending.assign(rest.rbegin(), rest.rend());
  ParserValue value;
  // The scanned text has 8 characters, so this is offset 10, or index 2 of the rest: the "d". The
  // quoted line joins "b := " from the scanned text with "c d;" from the rest and ends at the
  // rest's line break.
  value.pos = static_cast<int32_t>(context.source.text.size()) + 2;
  PrintSyntaxError(context, value, nullptr);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Chyba skriptu|Error at line:2\n\"b := c d;\"\n        ^\n");
}

TEST(ParseContextTest, ReleaseParserValueDropsNodeAndPosition) {
  auto* node = new ScriptConstant(5, true);
  cRefPtr<ScriptObject> kept = node;
  // Gives up the creator's reference, so kept is the one owner. The assignment to value.node below
  // then makes the count 2.
  node->Release();
  ParserValue value;
  value.pos = 12;
  value.node = kept;
  ASSERT_EQ(kept->RefCount(), 2u);
  ReleaseParserValue(value);
  EXPECT_EQ(value.pos, -1);
  EXPECT_EQ(value.node, nullptr);
  EXPECT_EQ(kept->RefCount(), 1u);
}

// The stop flag belongs to a context, so stopping one compilation must leave another that exists
// at the same time running.
TEST(ParseContextTest, SetParseStopMarksOnlyItsCompilation) {
  ParseContext first;
  ParseContext second;
  SetParseStop(first);
  EXPECT_EQ(first.stop, 1);
  EXPECT_EQ(second.stop, 0);
}

} // namespace

}  // namespace parsecontext_tests
