// The mark-up language: the text buffer's growth, the tag tokenizer, keyword matching and the
// tag table, variables, the command pass with assignments, conditions and included files, its
// limits, and its errors (fatal in the program, recorded in reporting mode).
#include "papers2/markup.h"

#include "markuptest.h"
#include "scripting/functions.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

// The tokens of the tag at the start of the text, the result and the position after it.
struct Cut {
  int32_t result;
  std::vector<std::string> tokens;
  std::vector<int32_t> operators;
  size_t position;
};
Cut CutTag(const std::string& text) {
  MarkupTokens tokens;
  size_t position = 0;
  const int32_t result = TokenizeMarkupTag(text, &tokens, &position);
  Cut cut{result, {}, tokens.operators, position};
  for (int32_t i = 0; i < tokens.count; ++i)
    cut.tokens.push_back((tokens.tokens[i].quoted ? "'" : "") + tokens.tokens[i].text);
  return cut;
}

std::string Tag(int32_t tokenCount) {
  std::string tag = "<W(";
  for (int32_t i = 1; i < tokenCount; ++i)
    tag += i > 1 ? ",1" : "1";
  return tag + ")>";
}

// The expansion of a text: variables and plain words become their text.
std::string Expand(const std::string& text) {
  cTextBuffer out;
  out.Init(16);
  ExpandMarkupVariables(text, &out);
  return std::string(out.view());
}

TEST(TextBufferTest, GrowsByDoublingAndKeepsItsBlockOnClear) {
  cTextBuffer buffer;
  buffer.Init(4);
  buffer.Append("abc"); // 3 + 3 + 1 is not below 4: 8
  EXPECT_EQ(buffer.capacity, 8);
  buffer.AppendChar('d');
  buffer.AppendChar('e');
  buffer.AppendChar('f'); // 5 + 2 is still below 8
  EXPECT_EQ(buffer.capacity, 8);
  buffer.Insert(1, "XY"); // 6 + 2 + 1 is not: 16
  EXPECT_EQ(buffer.capacity, 16);
  buffer.Insert(99, "!");
  EXPECT_STREQ(buffer.c_str(), "aXYbcdef!");
  EXPECT_EQ(buffer.length, 9);
  buffer.Clear();
  EXPECT_EQ(buffer.capacity, 16);
  EXPECT_STREQ(buffer.c_str(), "");
  buffer.Append(std::string(100, 'z'));
  EXPECT_EQ(buffer.capacity, 128);
  buffer.Reserve(10);
  EXPECT_EQ(std::string(buffer.view()), std::string(9, 'z'));
  buffer.quoted = 1;
  buffer.Free();
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.quoted, 0);
  buffer.Append("again");
  EXPECT_STREQ(buffer.c_str(), "again");
}

TEST(MarkupTokenTest, CutsTagsIntoTokens) {
  struct Case {
    std::string text;
    int32_t result;
    std::vector<std::string> tokens; // a quoted token shown with a leading '
    std::vector<int32_t> operators;
    size_t position;
  };
  const Case cases[] = {
      // Commas keep empty arguments; the empty last token is dropped.
      {"<RGB(,,)>x", 3, {"RGB", "", ""}, {}, 9},
      // A space ends a token, and the comma after it closes an empty one.
      {"<RGB(1, 2 ,3)>", 5, {"RGB", "1", "2", "", "3"}, {}, 14},
      {"<'a, b'>", 1, {"'a, b"}, {}, 8},
      {"<'<B>'x>", 1, {"'<B>x"}, {}, 8},
      {"<@x='5'>", 3, {"@x", "=", "'5"}, {1}, 8},
      {"</RGB>", 2, {"/", "RGB"}, {0}, 6},
      {"<a+b*c>", 5, {"a", "+", "b", "*", "c"}, {1, 3}, 7},
      // An empty quoted string as the last argument is dropped too.
      {"<IF(@x=5,'a','')>", 5, {"IF", "@x", "=", "5", "'a"}, {2}, 17},
      {"<IF(@x=5,'a','',)>", 6, {"IF", "@x", "=", "5", "'a", "'"}, {2}, 18},
      // Brackets nest: the tag ends where all are closed again.
      {"<A <B> (C)>D>", 3, {"A", "B", "C"}, {}, 11},
      {"<a|b\tc>", 3, {"a", "b", "c"}, {}, 7},
      // Comments: exactly three "!" or "-" after the "<".
      {"<!-- a <B> b -->x", 0, {}, {}, 16},
      {"<--!x-->", 0, {}, {}, 8},
      {"<!---->", 1, {"!----"}, {}, 7},
      {"<>", 0, {}, {}, 2},
      // Errors leave the position at the tag.
      {"<'abc>", kMarkupUnterminatedString, {}, {}, 0},
      {"<!-- abc ->", kMarkupUnterminatedComment, {}, {}, 0},
      {"<RGB(1,2", kMarkupTagCut, {}, {}, 0},
      {"<a>)", 1, {"a"}, {}, 3},
      {"<a)>", kMarkupTagCut, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Cut cut = CutTag(c.text);
    EXPECT_EQ(cut.result, c.result);
    EXPECT_EQ(cut.tokens, c.tokens);
    EXPECT_EQ(cut.operators, c.operators);
    EXPECT_EQ(cut.position, c.position);
  }
}

TEST(MarkupTokenTest, HoldsAtMost255TokensOfAnyLength) {
  EXPECT_EQ(CutTag(Tag(255)).result, 255);
  EXPECT_EQ(CutTag(Tag(255)).position, Tag(255).size());
  EXPECT_EQ(CutTag(Tag(256)).result, kMarkupTooManyTokens);
  EXPECT_EQ(CutTag(Tag(256)).position, 0u);
  // 255 commas complete 256 tokens before the tag ends.
  EXPECT_EQ(CutTag("<W(" + std::string(255, ',') + ")>").result, kMarkupTooManyTokens);
  const std::string longWord(5000, 'q');
  const Cut cut = CutTag("<" + longWord + "('" + longWord + "')>");
  ASSERT_EQ(cut.result, 2);
  EXPECT_EQ(cut.tokens[0], longWord);
  EXPECT_EQ(cut.tokens[1], "'" + longWord);
}

TEST(MarkupTokenTest, KeywordsMatchByTheirLetters) {
  struct Case {
    const char* word;
    const char* keyword;
    bool matches;
  };
  const Case cases[] = {
      {"RGB", "RGB", true},   {"BGR", "RGB", true},     {"GBR", "RGB", true},   {"RGBB", "RGB", false},
      {"RG", "RGB", false},   {"RGB.", "RGB", true},    {"PAPER", "PAPE", true}, {"PAPE.@X", "PAPE", true},
      {"EXIS", "EXIS", true}, {"EXISTS", "EXIS", true}, {"TEXIS", "EXIS", false}, {"", "RGB", false},    {"MAGI", "IMAG", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMarkupKeyword(c.word, c.keyword), c.matches) << c.word << " " << c.keyword;
}

class MarkupTagTest : public MarkupTest {
protected:
  // Executes the tag at the start of the text in a layout pass (no script, no surface).
  int32_t Execute(const std::string& tag, std::string* text = nullptr) {
    MarkupTokens tokens;
    size_t position = 0;
    EXPECT_GT(TokenizeMarkupTag(tag, &tokens, &position), 0) << tag;
    MarkupValue value;
    ExecuteMarkupTag(tokens.tokens.data(), tokens.count, &value, nullptr, nullptr);
    if (text)
      *text = value.Followed().ToText();
    return value.Followed().kind;
  }
};

TEST_F(MarkupTagTest, ColourTags) {
  struct Case {
    const char* tag;
    uint32_t rgb;
  };
  const Case cases[] = {
      {"<RGB(255,0,0)>", 0xFF0000}, {"<rgb(255,0,0)>", 0xFF0000}, {"<GBR(0,0,255)>", 0x0000FF},
      {"<BGR(0,255,0)>", 0x00FF00}, {"<RGB(,,)>", 0xFFFFFF},      {"<RGB(0)>", 0x00FFFF},
      {"<EGA(14)>", 0xFFFF54},      {"<EGA(1)>", 0x0000A8},       {"<EGA(16)>", 0xFFFFFF},
      {"<EGA(-3)>", 0xFFFFFF},      {"<EGA>", 0xFFFFFF},          {"<EGA(255)>", 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    m().currentColour = 0;
    EXPECT_EQ(Execute(c.tag), kMarkupColour);
    EXPECT_EQ(static_cast<uint32_t>(m().currentColour), Pixel(c.rgb));
  }
  m().style.defaultRGB = static_cast<int32_t>(Pixel(0x123456));
  EXPECT_EQ(Execute("</RGB>"), kMarkupColour);
  EXPECT_EQ(static_cast<uint32_t>(m().currentColour), Pixel(0x123456));
  // Not a colour word: the tag yields its text and the colour stays.
  std::string text;
  EXPECT_EQ(Execute("<RGBB(1,2,3)>", &text), kMarkupBorrowedText);
  EXPECT_EQ(text, "RGBB");
  EXPECT_EQ(static_cast<uint32_t>(m().currentColour), Pixel(0x123456));
}

TEST_F(MarkupTagTest, FontTagsKeepTheBottomOfTheLine) {
  struct Case {
    const char* tag;
    cFont* font;
  };
  const Case cases[] = {
      {"<FONT(112x22)>", MarkupFont12x22()}, {"<FONT(9x9)>", MarkupFont8x14()},
      {"<FONT(7x13)>", MarkupFont7x13()},    {"<TONF(20x23)>", MarkupFont20x23()},
      {"<FONT(53x47)>", FontOfPage("F53x47.dds")}, {"<FONT(12x18)>", FontOfPage("Numbers.dds")},
      {"<FSMA>", MarkupFont10x18()},         {"<FMED>", MarkupFont12x22()},
      {"<FBIG>", MarkupFont38x38()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    m().currentFont = MarkupFont8x14();
    m().penY = 100;
    EXPECT_EQ(Execute(c.tag), kMarkupFont);
    EXPECT_EQ(m().currentFont, c.font);
    EXPECT_EQ(m().penY, 100 + 14 - c.font->cellHeight);
  }
  // "F" matches only itself, and only as a closing tag.
  std::string text;
  m().currentFont = MarkupFont7x13();
  EXPECT_EQ(Execute("<F>", &text), kMarkupBorrowedText);
  EXPECT_EQ(text, "F");
  EXPECT_EQ(Execute("</FF>"), kMarkupBorrowedText);
  EXPECT_EQ(m().currentFont, MarkupFont7x13());
}

TEST_F(MarkupTagTest, TheClosingFontTagTakesTheDefaultThatAScriptAssigned) {
  // The DefaultFont variable of the scripts, given the FBIG native object.
  cRefPtr<ScriptScriptVariable> big = AdoptRef(new ScriptScriptVariable);
  const ScriptFontSelectors savedSelectors = gScriptFontSelectors;
  gScriptFontSelectors.big = big.Get();
  DefaultFontVar variable(&gScriptFileGlobals.style);
  const ScriptConstant fbig(cRefPtr<ScriptObject>(big.Get()), false);
  variable.SetValue(nullptr, &fbig);
  gScriptFontSelectors = savedSelectors;
  EXPECT_EQ(Execute("</F>"), kMarkupFont);
  EXPECT_EQ(m().currentFont, MarkupFont38x38());
  EXPECT_EQ(m().currentFont->advance, 38);
}

TEST_F(MarkupTagTest, PenBoldAndWordTags) {
  m().leftMargin = 5;
  m().penX = m().penY = 10;
  Execute("<POSI(30,-4)>");
  EXPECT_EQ(m().penX, 30);
  EXPECT_EQ(m().penY, -4);
  Execute("<RELA(-2,6)>");
  EXPECT_EQ(m().penX, 28);
  EXPECT_EQ(m().penY, 2);
  Execute("</BR>");
  EXPECT_EQ(m().penX, 5);
  EXPECT_EQ(m().penY, 16);
  // The pen saturates instead of overflowing.
  Execute("<RELA(2147483647,-2147483647)>");
  Execute("<RELA(9,-9)>");
  Execute("<FBIG>");
  EXPECT_EQ(m().penX, INT32_MAX);
  EXPECT_EQ(m().penY, INT32_MIN);
  Execute("<POSI(5,16)>");
  m().currentFont = MarkupFont8x14();
  Execute("<B>");
  EXPECT_EQ(m().bold, 1);
  Execute("</B>");
  EXPECT_EQ(m().bold, 0);
  // "B", "BR" and "IF" match only themselves; other words yield their own text.
  struct Case {
    const char* tag;
    int32_t kind;
    const char* text;
  };
  const Case cases[] = {
      {"<BX>", kMarkupBorrowedText, "BX"}, {"<BRX>", kMarkupBorrowedText, "BRX"},
      {"<IF>", kMarkupBorrowedText, "IF"}, {"<hello(1)>", kMarkupBorrowedText, "hello"},
      {"<'a b'>", kMarkupBorrowedText, "a b"}, {"<SGO.x>", kMarkupNone, ""},
      {"<GAME.x>", kMarkupNone, ""},       {"<RUN(a.txt)>", kMarkupNone, ""},
      {"<IMAG(a.dds,1,2)>", kMarkupNone, ""},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(Execute(c.tag, &text), c.kind) << c.tag;
    EXPECT_EQ(text, c.text) << c.tag;
  }
  EXPECT_EQ(m().bold, 0);
  EXPECT_EQ(m().penX, 5);
}

TEST_F(MarkupTagTest, VariablesAreMadeByNameAndAskedAfter) {
  EXPECT_EQ(Expand("<@Count.EXIS>"), "0");
  EXPECT_EQ(Expand("<@Count.EXIS>"), "0") << "asking makes nothing";
  EXPECT_EQ(Expand("<@count>"), "<@count>") << "a new variable holds nothing";
  EXPECT_EQ(Expand("<@Count.EXIS><@COUNT.SIXE>"), "11");
  EXPECT_EQ(std::string(MarkupVariables()[0].name), "COUNT");
  EXPECT_EQ(MarkupVariables()[1].name[0], 0);
  // Names keep 19 characters.
  RunMarkupText("<@ABCDEFGHIJKLMNOPQRSTUV='long'>");
  EXPECT_EQ(Expand("<@ABCDEFGHIJKLMNOPQRS>"), "long");
  EXPECT_EQ(Expand("<PAPER.@abcdefghijklmnopqrs>"), "long");
  EXPECT_TRUE(LastMarkupError().empty());
}

TEST_F(MarkupTagTest, VariableErrorsAbandonThePass) {
  RunMarkupText("<@a='1'><@nothing.FOO><@b='2'>");
  EXPECT_EQ(LastMarkupError(), "ERROR NOTHING neni definovan");
  EXPECT_EQ(Expand("<@a>,<@b.EXIS>"), "1,0");
  std::string names;
  for (int i = 0; i < kCountVariableValue - 1; ++i)
    names += "<@v" + std::to_string(i) + ">";
  RunMarkupText(names);
  ClearMarkupError();
  EXPECT_EQ(Expand("<@v998.EXIS>"), "1");
  EXPECT_TRUE(LastMarkupError().empty());
  RunMarkupText("<@v1000>");
  EXPECT_EQ(LastMarkupError(), "Pretekly globalni promene <@???? v script zvys konstantu CountVariableValue");
}

TEST_F(MarkupTagTest, ValuesCompareAndAssignByKind) {
  int32_t seven = 7;
  MarkupValue number, reference, text, otherText, none;
  number.SetInt(7);
  reference.SetIntRef(&seven);
  text.SetBorrowedText("7 apples");
  otherText.SetKind(kMarkupBorrowedText);
  otherText.owned->Append("7 pears");
  EXPECT_EQ(otherText.kind, kMarkupOwnedText);
  EXPECT_TRUE(MarkupValue::Equals(number, reference));
  EXPECT_TRUE(MarkupValue::Equals(text, number)) << "a number side compares numbers";
  EXPECT_FALSE(MarkupValue::Equals(text, otherText)) << "two texts compare exactly";
  EXPECT_FALSE(MarkupValue::Equals(none, text));
  EXPECT_TRUE(MarkupValue::Equals(none, MarkupValue{}));
  EXPECT_EQ(reference.ToText(), "7");
  EXPECT_EQ(otherText.ToInt(), 7);

  MarkupValue destination;
  MarkupValue::Assign(&destination, text);
  text.text = "changed";
  EXPECT_EQ(destination.kind, kMarkupOwnedText);
  EXPECT_EQ(destination.ToText(), "7 apples") << "a copy";
  MarkupValue::Assign(&destination, reference);
  EXPECT_EQ(destination.kind, kMarkupInt);
  EXPECT_EQ(destination.number, 7);
  MarkupValue::Assign(&destination, destination);
  EXPECT_EQ(destination.number, 7);
  otherText.Clear();
  EXPECT_EQ(otherText.kind, kMarkupNone);
  number.Clear();
  EXPECT_EQ(number.kind, kMarkupInt);
}

class MarkupCommandTest : public MarkupTagTest {
protected:
  void SetUp() override {
    MarkupTagTest::SetUp();
    dir.MakeDirectory("texts");
    gScriptFileGlobals.ScriptPath = "texts/";
  }
};

TEST_F(MarkupCommandTest, ConditionsRunTheirBranchAndIncludeFiles) {
  dir.WriteFile("texts/a.txt", "<@ran='yes'>");
  RunMarkupText("<@x='5'>");
  RunMarkupText("<IF(@x=5,'<RUN(a.txt)>','<BR><@else=1>')>");
  EXPECT_EQ(Expand("<@ran>,<@else.EXIS>"), "yes,0");
  RunMarkupText("<@x='6'><IF(@x=5,'<@then=1>','<@else=1>')>");
  EXPECT_EQ(Expand("<@then.EXIS>,<@else>"), "0,1");
  // "!" inverts the comparison with the text "!".
  RunMarkupText("<IF(@x=!,'<@inverted=1>','<@inverted=2>')>");
  EXPECT_EQ(Expand("<@inverted>"), "1");
  // Without an operator the condition is a value that must be 1.
  RunMarkupText("<@one=1><@two=2><IF(@one,'<@r1=1>','<@r1=0>')><IF(@two,'<@r2=1>','<@r2=0>')>");
  EXPECT_EQ(Expand("<@r1>,<@r2>"), "1,0");
  // The empty last branch is dropped: the branches are "5" and the tag.
  RunMarkupText("<@x='5'><IF(@x=5,'<@last=1>','')>");
  EXPECT_EQ(Expand("<@last.EXIS>"), "0");
  RunMarkupText("<@x='4'><IF(@x=5,'<@last=1>','')>");
  EXPECT_EQ(Expand("<@last>"), "1");
  // Without room for two branches nothing runs.
  RunMarkupText("<IF(1,'<@short=1>')>");
  EXPECT_EQ(Expand("<@short.EXIS>"), "0");
  RunMarkupFile("a.txt");
  EXPECT_TRUE(LastMarkupError().empty());
}

TEST_F(MarkupCommandTest, AssignmentsStoreNumbersAndCopies) {
  // A colour stores its integer; an assignment to a plain word has no lasting effect.
  RunMarkupText("<@c=RGB(255,255,255)><@d=@c><@t='a b'><@u=@t><@t='c'><word='x'><@s=5+1>");
  EXPECT_EQ(Expand("<@c>"), std::to_string(Pixel(0xFFFFFF)));
  EXPECT_EQ(MarkupVariables()[0].kind, kMarkupInt);
  EXPECT_EQ(Expand("<@d>|<@u>|<@t>|<@s>"), std::to_string(Pixel(0xFFFFFF)) + "|a b|c|<@s>");
  EXPECT_EQ(Expand("<word>"), "word");
}

TEST_F(MarkupCommandTest, IncludedFilesNestAtMost32Deep) {
  for (int i = 0; i < 40; ++i)
    dir.WriteFile("texts/f" + std::to_string(i) + ".txt",
                  "<@d" + std::to_string(i) + "=1><RUN(f" + std::to_string(i + 1) + ".txt)>");
  RunMarkupFile("f0.txt");
  EXPECT_EQ(Expand("<@d32.EXIS><@d33.EXIS>"), "10");
  // A file that runs itself ends, with one line in the log.
  dir.WriteFile("texts/self.txt", "<RUN(self.txt)>");
  RunMarkupText("<RUN(self.txt)><RUN(self.txt)>");
  const std::string log = dir.ReadFile("mok.log");
  const std::string line = "Mark-up files nested deeper than 32: RUN(self.txt) ignored\n";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_TRUE(LastMarkupError().empty());
}

TEST_F(MarkupCommandTest, BadMarkupIsReportedAndEndsThePass) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"<@a=1><'abc>", "ERROR neukonceny retezec"},
      {"<@a=1><!-- abc", "ERROR neukoncany komentar"},
      {"<@a=1><RUN(nope.txt)>", "Soubor \"texts/nope.txt\" nenalezen."},
  };
  for (const Case& c : cases) {
    ClearMarkupError();
    RunMarkupText(std::string(c.text) + "<@after=1>");
    EXPECT_EQ(LastMarkupError(), c.error) << c.text;
  }
  ClearMarkupError();
  RunMarkupText(Tag(256) + "<@after=1>");
  EXPECT_EQ(LastMarkupError(), "ERROR prekroceni poctu prikazu");
  EXPECT_EQ(Expand("<@a>,<@after.EXIS>"), "1,0");
  // A tag cut off by the end is text, which the command pass skips.
  ClearMarkupError();
  RunMarkupText("<@b=2><@c=3");
  EXPECT_EQ(Expand("<@b>,<@c.EXIS>"), "2,0");
  EXPECT_TRUE(LastMarkupError().empty());
}

TEST_F(MarkupCommandTest, APathLongerThan255CharactersIsAMissingFile) {
  // Real files under a 189-character folder: a name of 9 characters fits, one of 70 does not.
  std::string folder = "texts/";
  for (int i = 0; i < 3; ++i) {
    folder += std::string(60, static_cast<char>('a' + i)) + "/";
    dir.MakeDirectory(folder);
  }
  ASSERT_LT(folder.size(), 255u);
  dir.WriteFile(folder + "short.txt", "<@short=1>");
  dir.WriteFile(folder + std::string(70, 'n') + ".txt", "<@long=1>");
  gScriptFileGlobals.ScriptPath = folder;
  RunMarkupText("<RUN(short.txt)>");
  EXPECT_TRUE(LastMarkupError().empty());
  RunMarkupText("<RUN(" + std::string(70, 'n') + ".txt)>");
  EXPECT_EQ(LastMarkupError(), "Soubor \"" + folder + std::string(70, 'n') + ".txt\" nenalezen.");
  EXPECT_EQ(Expand("<@short>,<@long.EXIS>"), "1,0");
}

TEST_F(MarkupCommandTest, BadMarkupEndsTheProgramOutsideReportingMode) {
  SetMarkupErrorReporting(false);
  EXPECT_EXIT(RunMarkupText("<'abc>"), ExitedWithCode(3), HasSubstr("ERROR neukonceny retezec"));
  cMarkupScript object;
  int32_t w = 0, h = 0;
  EXPECT_EXIT(FormatMarkupText(&object, "ab<!-- c", 100, &w, &h, false, false), ExitedWithCode(3),
              HasSubstr("<!-- c"));
  SetMarkupErrorReporting(true);
}

} // namespace
