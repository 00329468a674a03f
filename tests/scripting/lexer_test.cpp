// The lexer and preprocessor: token streams with their offsets and leaf nodes, every lexical
// error with its report, macros, included files, and the bounds on expansion and include paths.
#include "scripting/lexer.h"

#include "fixtures/tempdir.h"
#include "platform/messagebox.h"
#include "scripting/grammar.h"
#include "scripting/identifiers.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lexer_tests {

namespace {

using namespace grammar;

// Every box shown, as "caption|text". SetUp and each Lex call empty it, so after Lex it holds the
// reports of that scan alone.
std::vector<std::string> gBoxes;

// Stands in for the real message box: it stores the report and answers OK at once, so a lexical
// error doesn't hold up the test run.
int RecordBox(const char* text, const char* caption, uint32_t) {
  gBoxes.push_back(std::string(caption) + "|" + text);
  return platform::kIdOk;
}

// The array is indexed by terminal number, so its order must follow the numbering in the grammar:
// terminal 0 prints "ERROR", 6 prints ":=" and 41 prints "c" for a constant. A terminal added in
// the middle of the grammar shifts every text after it.
const char* TerminalText(int terminal) {
  static const char* const kTexts[] = {
      "ERROR",    "eof", ";",    "variable", "specifier", "id",     ":=", "(",  ")", "{",     "}",
      "function", "if",  "else", "while",    "for",  "return", "||", "&&", "|", "&",     "^",
      "<=",       "<",   "==",   "!=",       ">",    ">=",     "<<", ">>", "+", "-",     "*",
      "/",        "%",   "!",    "~",        ".",    "[",      "]",  "c",  ",", "break", "continue"};
  // The upper limit is the last index of the table. A number outside it prints "?", which fails
  // the comparison of token strings instead of reading past the array.
  return terminal >= 0 && terminal <= 43 ? kTexts[terminal] : "?";
}

// Makes line ends and tabs visible in expected strings and failure traces. A backslash passes
// through unchanged, so the two characters backslash and n in a script string print just as they
// stand.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// One token as "text@pos", with the leaf node in parentheses; checks what every leaf node must
// hold on the way.
std::string Describe(int terminal, const ParserValue& value) {
  std::string out = TerminalText(terminal);
  ScriptObject* node = value.node.Get();
  // Constants, identifiers and specifiers are the terminals that must bring a leaf node. With any
  // other terminal the node must be null, which also catches a node left over from the previous
  // token.
  if (terminal == kTokConstant || terminal == kTokId || terminal == kTokSpecifier) {
    EXPECT_NE(node, nullptr);
    // EXPECT_NE records the failure but goes on, so a missing node has to leave here before it is
    // dereferenced.
    if (!node)
      return out + "(null)@" + std::to_string(value.pos);
    // The count can be exactly 1 because node is a raw pointer taken with Get(). Holding it in a
    // cRefPtr here would raise the count to 2 and fail the check.
    EXPECT_EQ(node->RefCount(), 1u) << "the value holds the only reference";
    EXPECT_EQ(node->text, "");
  } else {
    EXPECT_EQ(node, nullptr) << out;
  }
  // A null node, as operators and eof have, matches none of the casts nor the last branch, so the
  // token prints without parentheses.
  if (auto* constant = ScriptCast<ScriptConstant>(node)) {
    EXPECT_EQ(constant->kindCode, kKindConstant);
    EXPECT_EQ(constant->mark, 1);
    EXPECT_EQ(constant->sourceOffset, value.pos);
    // A constant fills just the field of its own type. The branches check that the other two keep
    // their zero or empty values, so nothing of an earlier constant shows through.
    if (constant->type == kValueInteger) {
      out += "(I:" + std::to_string(constant->intValue) + ")";
      EXPECT_EQ(constant->floatValue, 0.0f);
      EXPECT_EQ(constant->stringValue, "");
    } else if (constant->type == kValueFloat) {
      char buffer[64];
      // Nine significant digits are enough to tell any two single-precision values apart, which is
      // why 0.1 is expected as 0.100000001.
      std::snprintf(buffer, sizeof buffer, "%.9g", constant->floatValue);
      out += std::string("(F:") + buffer + ")";
      EXPECT_EQ(constant->intValue, 0);
      EXPECT_EQ(constant->stringValue, "");
    } else if (constant->type == kValueString) {
      out += "(S:" + Escaped(constant->stringValue) + ")";
      EXPECT_EQ(constant->intValue, 0);
      EXPECT_EQ(constant->floatValue, 0.0f);
    } else {
      ADD_FAILURE() << "constant of type " << constant->type;
    }
    EXPECT_FALSE(constant->objectValue);
  } else if (auto* id = ScriptCast<ScriptId>(node)) {
    EXPECT_EQ(id->kindCode, kKindId);
    EXPECT_EQ(id->slot, kIdUnbound);
    EXPECT_FALSE(id->boundObject);
    EXPECT_EQ(id->sourceOffset, value.pos);
    out += "(" + id->name + ")";
  } else if (auto* specif = ScriptCast<ScriptSpecif>(node)) {
    EXPECT_EQ(specif->kindCode, kKindSpecif);
    // Unlike constants and identifiers, a specifier node carries no offset. Its position is found
    // in the parser value alone.
    EXPECT_EQ(specif->sourceOffset, -1);
    out += "(" + std::to_string(specif->code) + ")";
  } else if (node) {
    ADD_FAILURE() << "unexpected node " << node->GetTypeName();
  }
  return out + "@" + std::to_string(value.pos);
}

// Shared ground for all tests: a temporary directory for included files and the error log, the
// recording message box, and one context that Lex scans. The context outlives a Lex call, so a
// test can look at the rewritten text, the macro table and the counters afterwards.
struct LexerTest : testing::Test {
  fixtures::TempDirectory dir;
  // The sink that was active before the test. TearDown puts it back, so the recorder doesn't stay
  // installed for other tests.
  platform::MessageBoxSink previousBox = nullptr;
  ParseContext context;

  void SetUp() override {
    gBoxes.clear();
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    // This name lasts only until a test assigns a new ParseContext. A test that needs it after
    // that has to set it again.
    context.fileName = "test.scr";
  }
  void TearDown() override { platform::SetMessageBoxSink(previousBox); }

  // Scans the whole text with one value, as the parse loop does; the stream ends with eof or
  // with the ERROR of a lexical error. limit guards against a lexer that never ends.
  std::string Lex(const std::string& text, const std::string& prefix = "", size_t limit = 100000) {
    // Only the text, the prefix and the cursor are set here. Macros, preprocessor counters and the
    // stop flag survive from an earlier call, so tests that scan twice assign a fresh ParseContext
    // in between.
    context.source.text = text;
    context.source.scriptPath = prefix;
    context.cursor = 0;
    gBoxes.clear();
    // One value serves the whole scan because its pos must carry over: eof doesn't set a position
    // of its own but shows the last one. For "a;" that gives eof@1, and for an empty text the
    // initial -1.
    ParserValue value;
    std::string out;
    for (size_t i = 0; i < limit; ++i) {
      int terminal = NextToken(context, value);
      if (!out.empty())
        out += ' ';
      out += Describe(terminal, value);
      if (terminal == kTokEof || terminal == kTokNone) {
        // The two ways to end are told apart here: an error sets stop and shows exactly one box,
        // while eof leaves stop at 0 and shows none.
        EXPECT_EQ(context.stop, terminal == kTokNone ? 1 : 0);
        EXPECT_EQ(gBoxes.size(), terminal == kTokNone ? 1u : 0u);
        if (terminal == kTokEof) {
          // At eof no text may be left waiting, and the cursor must stand at the end of the text
          // as rewritten by macros and includes, not at its original length.
          EXPECT_EQ(context.preprocessor.pending, "");
          EXPECT_EQ(context.cursor, context.source.text.size());
        }
        return out;
      }
    }
    ADD_FAILURE() << "no end after " << limit << " tokens";
    return out;
  }

  // The one report of a lexical error: heading, quoted line and caret.
  static std::string Report(const char* message, int line, const std::string& quoted, int column) {
    // Lines count from 1 and columns from 0. The extra blank before the caret makes up for the
    // opening quote mark: column 2 gives three blanks, which puts the caret under the third
    // character of the quoted line.
    return "Chyba skriptu|Error (" + std::string(message) + ") at line:" + std::to_string(line) + "\n\"" +
           quoted + "\"\n" + std::string(static_cast<size_t>(column) + 1, ' ') + "^\n";
  }
};

struct TokenCase {
  const char* text;
  const char* tokens;
};

TEST_F(LexerTest, TokenStreams) {
  // Some results are easy to misread. Integers wrap at 32 bits, so 4294967297 gives 1. A dot
  // belongs to a number only if a digit follows, and only once, so 1.5.2 splits into 1.5, a dot
  // and 2. A whole run of backslashes before a quote is dropped, not just the last one.
  const TokenCase cases[] = {
      // Numbers.
      {"12", "c(I:12)@0 eof@0"},
      {"12.5", "c(F:12.5)@0 eof@0"},
      {"0.1", "c(F:0.100000001)@0 eof@0"},
      {"12.", "c(I:12)@0 .@2 eof@2"},
      {".5", ".@0 c(I:5)@1 eof@1"},
      {"12abc", "c(I:12)@0 id(abc)@2 eof@2"},
      {"-3", "-@0 c(I:3)@1 eof@1"},
      {"1.5.2", "c(F:1.5)@0 .@3 c(I:2)@4 eof@4"},
      {"007 2147483647", "c(I:7)@0 c(I:2147483647)@4 eof@4"},
      {"2147483648 4294967296 4294967297", "c(I:-2147483648)@0 c(I:0)@11 c(I:1)@22 eof@22"},
      {"1e5", "c(I:1)@0 id(e5)@1 eof@1"},
      // Strings: only a backslash before a quote goes; line feeds go, carriage returns stay.
      {"\"a\\\"b\"", "c(S:a\"b)@0 eof@0"},
      {"\"a\\nb\"", "c(S:a\\nb)@0 eof@0"},
      {"\"a\\\\\\\"b\" x", "c(S:a\"b)@0 id(x)@9 eof@9"},
      {"\"ab\\\" c\" d", "c(S:ab\" c)@0 id(d)@9 eof@9"},
      {"\"a\\b\"", "c(S:a\\b)@0 eof@0"},
      {"\"\" \"\"", "c(S:)@0 c(S:)@3 eof@3"},
      {"\"a\nb\" c", "c(S:ab)@0 id(c)@6 eof@6"},
      {"\"a\r\n\tb\"", "c(S:a\\r\\tb)@0 eof@0"},
      {"\"/* not a comment */\"", "c(S:/* not a comment */)@0 eof@0"},
      // Blanks and comments.
      {"", "eof@-1"},
      {" \t\n\v\f\r", "eof@-1"},
      {"/* a */ // b", "eof@-1"},
      {"// x\n1", "c(I:1)@5 eof@5"},
      {"1//", "c(I:1)@0 eof@0"},
      {"/* a /* b */ c */", "id(c)@13 *@15 /@16 eof@16"},
      {"a/**/b", "id(a)@0 id(b)@5 eof@5"},
      {"/*/ */1", "c(I:1)@6 eof@6"},
      {"a;  \n ", "id(a)@0 ;@1 eof@1"},
      // Operators, in the order of their table.
      {"; := ( ) { } || && | & ^ <= == != >= << >> < > + - * / % ! ~ . [ ] ,",
       ";@0 :=@2 (@5 )@7 {@9 }@11 ||@13 &&@16 |@19 &@21 ^@23 <=@25 ==@28 !=@31 >=@34 <<@37 >>@40 <@43 >@45 "
       "+@47 -@49 *@51 /@53 %@55 !@57 ~@59 .@61 [@63 ]@65 ,@67 eof@67"},
      {"a:=1;", "id(a)@0 :=@1 c(I:1)@3 ;@4 eof@4"},
      {"a := 1 ;", "id(a)@0 :=@2 c(I:1)@5 ;@7 eof@7"},
      {"x<=y x<<y x<y", "id(x)@0 <=@1 id(y)@3 id(x)@5 <<@6 id(y)@8 id(x)@10 <@11 id(y)@12 eof@12"},
      {"||| &&& <<< <>", "||@0 |@2 &&@4 &@6 <<@8 <@10 <@12 >@13 eof@13"},
      // Keywords and specifiers as whole words only.
      {"variable function if else while for return break continue",
       "variable@0 function@9 if@18 else@21 while@26 for@32 return@36 break@43 continue@49 eof@49"},
      {"iffy variables for_each if( shared_x persistent shared While",
       "id(iffy)@0 id(variables)@5 id(for_each)@15 if@24 (@26 id(shared_x)@28 specifier(1)@37 specifier(2)@48 "
       "id(While)@55 eof@55"},
      {"a1_b2 Z", "id(a1_b2)@0 id(Z)@6 eof@6"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(Escaped(c.text));
    // A fresh context for each case keeps macros and counters of one case out of the next.
    context = ParseContext();
    EXPECT_EQ(Lex(c.text), c.tokens);
    EXPECT_EQ(context.source.text, c.text) << "without directives the text stays as it was";
  }
}

TEST_F(LexerTest, FloatLiteralsAreDecimalAndSingle) {
  // 400 nines lie far beyond the range of a float. The literal becomes infinity and is not a
  // lexical error.
  std::string huge(400, '9');
  EXPECT_EQ(Lex(huge + ".5"), "c(F:inf)@0 eof@0");
  context = ParseContext();
  // Rounded once from the decimal value, not digit by digit.
  EXPECT_EQ(Lex("16777217.0 3.14159265358979"), "c(F:16777216)@0 c(F:3.14159274)@11 eof@11");
}

TEST_F(LexerTest, TheTextEndsAtAZeroByte) {
  // The explicit length of 5 keeps the zero byte inside the string; built from a plain literal,
  // the string would end before it and test nothing. The scan cuts the stored text down to "a;".
  EXPECT_EQ(Lex(std::string("a;\0b;", 5)), "id(a)@0 ;@1 eof@1");
  EXPECT_EQ(context.source.text, "a;");
}

TEST_F(LexerTest, NextTokenDropsThePreviousNodeOnEntry) {
  context.source.text = "a b";
  ParserValue value;
  ASSERT_EQ(NextToken(context, value), kTokId);
  // A second reference keeps the first node alive, so its count can still be read after the value
  // lets go of it: 2 while both hold it, then 1.
  cRefPtr<ScriptObject> first = value.node;
  EXPECT_EQ(first->RefCount(), 2u);
  ASSERT_EQ(NextToken(context, value), kTokId);
  EXPECT_EQ(first->RefCount(), 1u);
  ASSERT_EQ(NextToken(context, value), kTokEof);
  EXPECT_EQ(value.node, nullptr);
  // The position of "b" stays in the value at eof, although its node is gone.
  EXPECT_EQ(value.pos, 2);
}

// A script that fails, with its expected report. The offset in tokens counts from the start of the
// whole text, while line and column locate the same spot within the quoted line.
struct ErrorCase {
  const char* text;
  const char* tokens; // the tokens before the error and the error's offset
  const char* message;
  int line;
  const char* quoted;
  // Counted in the quoted line, where a tab is shown as four blanks. In the last case the bad byte
  // is at offset 3, and the tab before it adds three, so the column is 6.
  int column;
};

TEST_F(LexerTest, EveryLexicalErrorIsReportedOnceAtItsOffset) {
  const ErrorCase cases[] = {
      {"a;\n/* x", "id(a)@0 ;@1 ERROR@3", "Neukonceny komentar", 2, "/* x", 0},
      {"a;\nb := \"x;\nc", "id(a)@0 ;@1 id(b)@3 :=@5 ERROR@8", "Neukonceny retezec", 2, "b := \"x;", 5},
      {"\"ab\\\"", "ERROR@0", "Neukonceny retezec", 1, "\"ab\\\"", 0},
      {"#include x", "ERROR@0", "V direktive #include chyby parametr", 1, "#include x", 0},
      {"a #include", "id(a)@0 ERROR@2", "V direktive #include chyby parametr", 1, "a #include", 2},
      {"\n #include \"x", "ERROR@2", "V direktive #include neni ukoncen parametr", 2, " #include \"x", 1},
      {"#include \"nope.scr\"", "ERROR@0", "Skoubor vkladany pomoci #include neexistuje", 1,
       "#include \"nope.scr\"", 0},
      {"a; #pragma once", "id(a)@0 ;@1 ERROR@3", "Neznama direktiva preprocessoru", 1, "a; #pragma once", 3},
      {"#", "ERROR@0", "Neznama direktiva preprocessoru", 1, "#", 0},
      {"#Define X 1", "ERROR@0", "Neznama direktiva preprocessoru", 1, "#Define X 1", 0},
      {"a\n\n  @", "id(a)@0 ERROR@5", "Neznamy symbol", 3, "  @", 2},
      {"a = 1", "id(a)@0 ERROR@2", "Neznamy symbol", 1, "a = 1", 2},
      {"x<<=y", "id(x)@0 <<@1 ERROR@3", "Neznamy symbol", 1, "x<<=y", 3},
      {"a:b", "id(a)@0 ERROR@1", "Neznamy symbol", 1, "a:b", 1},
      {"_x", "ERROR@0", "Neznamy symbol", 1, "_x", 0},
      {"\tb \xC3\xA9", "id(b)@1 ERROR@3", "Neznamy symbol", 1, "    b \xC3\xA9", 6},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(Escaped(c.text));
    context = ParseContext();
    // The assignment above cleared the name that SetUp gave, and the check of the log after the
    // loop looks for it.
    context.fileName = "test.scr";
    EXPECT_EQ(Lex(c.text), c.tokens);
    // This must be an ASSERT, because the next line reads the first element.
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0], Report(c.message, c.line, c.quoted, c.column));
  }
  // The report is logged under the compiled script's name.
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Script \"test.scr\" \nError (Neznamy symbol) at line:1"),
            std::string::npos);
}

TEST_F(LexerTest, Macros) {
  // A macro use is replaced within the text and scanned again from the same offset. In the first
  // case N stands at 18, "10" takes its place, and the constant is reported at 18. Tokens further
  // on therefore have offsets in the expanded text.
  const TokenCase cases[] = {
      {"#define N 10\na := N;", "id(a)@13 :=@15 c(I:10)@18 ;@20 eof@20"},
      {"#define N 10\nNN N_1 N", "id(NN)@13 id(N_1)@16 c(I:10)@20 eof@20"},
      {"#define N 10\n#define N 20\nN", "c(I:10)@26 eof@26"},
      // The trailing comment is part of the value and eats the ';'; eof keeps the pos of 10.
      {"#define N 10 // ten\na := N;", "id(a)@20 :=@22 c(I:10)@25 eof@25"},
      {"#define A B\n#define B 5\nA", "c(I:5)@24 eof@24"},
      {"N\n#define N 1\nN", "id(N)@0 c(I:1)@14 eof@14"},
      {"#define loop while\nloop (", "while@19 (@25 eof@25"},
      {"#define X 1 + y\nX;", "c(I:1)@16 +@18 id(y)@20 ;@21 eof@21"},
      // Rescanning joins the value with what follows it.
      {"#define X 1\nX.5", "c(F:1.5)@12 eof@12"},
      // A name that ends its line takes the next non-blank line as its value.
      {"#define N\n\n  7\nN", "c(I:7)@15 eof@15"},
      // A value keeps its carriage return, which is a blank.
      {"#define N 1\r\nN;", "c(I:1)@13 ;@15 eof@15"},
      // An empty name: the value still runs to the line feed.
      {"#define (1)\n2", "c(I:2)@12 eof@12"},
      // Directives stand wherever a token may start; eof keeps the pos of the last directive.
      {"a; #define Q 3\nQ", "id(a)@0 ;@1 c(I:3)@15 eof@15"},
      {"a;\n#define Q 3", "id(a)@0 ;@1 eof@3"},
      // A macro value may define further macros.
      {"#define D #define E 4\nD\nE", "c(I:4)@34 eof@34"},
  };
  // The source text after the scan, in the same order as cases. Definitions stay in it, while
  // macro uses are replaced by their values.
  const char* expanded[] = {
      "#define N 10\na := 10;",
      "#define N 10\nNN N_1 10",
      "#define N 10\n#define N 20\n10",
      "#define N 10 // ten\na := 10 // ten;",
      "#define A B\n#define B 5\n5",
      "N\n#define N 1\n1",
      "#define loop while\nwhile (",
      "#define X 1 + y\n1 + y;",
      "#define X 1\n1.5",
      "#define N\n\n  7\n7",
      "#define N 1\r\n1\r;",
      "#define (1)\n2",
      "a; #define Q 3\n3",
      "a;\n#define Q 3",
      "#define D #define E 4\n#define E 4\n4",
  };
  // Both arrays are read with one index, so a case added to just one of them stops the build.
  static_assert(sizeof(cases) / sizeof(cases[0]) == sizeof(expanded) / sizeof(expanded[0]));
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    SCOPED_TRACE(Escaped(cases[i].text));
    context = ParseContext();
    EXPECT_EQ(Lex(cases[i].text), cases[i].tokens);
    EXPECT_EQ(context.source.text, expanded[i]);
  }
}

TEST_F(LexerTest, MacroTableKeepsTheFirstDefinitionAndTheWholeLine) {
  Lex("#define N 10 // ten\n#define N 20\n#define M\tx y \r\n");
  // Two entries, not three: the second definition of N is ignored. The value of M runs up to the
  // line feed and keeps its trailing blank and carriage return.
  ASSERT_EQ(context.defines.size(), 2u);
  EXPECT_EQ(context.defines["N"], "10 // ten");
  EXPECT_EQ(context.defines["M"], "x y \r");
}

TEST_F(LexerTest, IncludesSpliceFilesFromThePrefix) {
  dir.WriteFile("SCRIPT/x.inc", "b;");
  // The directive, from '#' to the closing quote, gives way to the contents of the file. The "b"
  // therefore takes the offset 3 of the '#', and the text after the directive follows directly.
  EXPECT_EQ(Lex("a;\n#include \"x.inc\" c;", "SCRIPT/"), "id(a)@0 ;@1 id(b)@3 ;@4 id(c)@6 ;@7 eof@7");
  EXPECT_EQ(context.source.text, "a;\nb; c;");

  // Nested files are opened under the prefix too, not beside the including file, and share the
  // macro table in both directions.
  dir.WriteFile("SCRIPT/sub/outer.inc", "#include \"sub/inner.inc\"\nK;");
  dir.WriteFile("SCRIPT/sub/inner.inc", "#define K 7\n#define L K");
  context = ParseContext();
  // K and L come from the inner file and are used in the outer one and in the script. L yields K,
  // which is scanned again and yields 7, while J was defined before the include.
  EXPECT_EQ(Lex("#define J 1\n#include \"sub/outer.inc\"\nL J", "SCRIPT/"),
            "c(I:7)@36 ;@37 c(I:7)@39 c(I:1)@41 eof@41");
  EXPECT_EQ(context.source.text, "#define J 1\n#define K 7\n#define L K\n7;\n7 1");

  dir.WriteFile("SCRIPT/sub/relative.inc", "#include \"inner.inc\"");
  context = ParseContext();
  // The name is looked up as SCRIPT/inner.inc, which doesn't exist. By then the outer directive
  // has been replaced by the file's contents, so the report quotes the inner directive.
  EXPECT_EQ(Lex("#include \"sub/relative.inc\"", "SCRIPT/"), "ERROR@0");
  EXPECT_EQ(gBoxes.back(),
            Report("Skoubor vkladany pomoci #include neexistuje", 1, "#include \"inner.inc\"", 0));
}

TEST_F(LexerTest, IncludedTextCountsInLaterLineNumbers) {
  dir.WriteFile("two.inc", "a;\nb;\n");
  EXPECT_EQ(Lex("#include \"two.inc\"\n  @"), "id(a)@0 ;@1 id(b)@3 ;@4 ERROR@9");
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], Report("Neznamy symbol", 4, "  @", 2));
}

TEST_F(LexerTest, IncludedContentsEndAtTheirFirstZeroByte) {
  dir.WriteFile("zero.inc", std::string("a;\0b;", 5));
  dir.WriteFile("crlf.inc", "a;\r\nb;");
  // The "c" touches the closing quote and ends up at offset 2, which shows that the splice adds no
  // separator and takes nothing beyond the zero byte.
  EXPECT_EQ(Lex("#include \"zero.inc\"c"), "id(a)@0 ;@1 id(c)@2 eof@2");
  context = ParseContext();
  EXPECT_EQ(Lex("#include \"crlf.inc\""), "id(a)@0 ;@1 id(b)@3 ;@4 eof@4");
  EXPECT_EQ(context.source.text, "a;\nb;") << "included files are read in text mode";
}

TEST_F(LexerTest, IncludePathsMayNotLeaveTheGameFolder) {
  dir.WriteFile("x.inc", "1");
  dir.WriteFile("lib/y.inc", "2");
  struct PathCase {
    const char* prefix;
    const char* name;
    bool allowed;
  };
  // Every refused name would open an existing file if it were only normalised.
  const PathCase cases[] = {
      {"", "x.inc", true},
      {"SCRIPT/", "../x.inc", true},
      {"SCRIPT\\", "..\\lib\\y.inc", true},
      {"", "lib/./../lib/y.inc", true},
      {"", "../x.inc", false},
      {"SCRIPT/", "../../x.inc", false},
      {"", "lib/../../x.inc", false},
      {"", "lib\\..\\..\\x.inc", false},
      {"", "/x.inc", false},
      {"", "\\x.inc", false},
      {"", "C:x.inc", false},
      {"", "c:\\x.inc", false},
      {"SCRIPT/", "/x.inc", false},
      {"/", "x.inc", false},
      {"D:", "x.inc", false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " + " + c.name);
    context = ParseContext();
    std::string text = std::string("#include \"") + c.name + "\"";
    std::string tokens = Lex(text, c.prefix);
    if (c.allowed) {
      // The two files hold different numbers, so either constant proves that a file was really
      // opened and read.
      EXPECT_TRUE(tokens == "c(I:1)@0 eof@0" || tokens == "c(I:2)@0 eof@0") << tokens;
    } else {
      EXPECT_EQ(tokens, "ERROR@0");
      ASSERT_EQ(gBoxes.size(), 1u);
      // A refused path gives the same report as a file that doesn't exist.
      EXPECT_EQ(gBoxes[0], Report("Skoubor vkladany pomoci #include neexistuje", 1, text, 0));
    }
  }
}

TEST_F(LexerTest, MacroRewritesInARowAtOneOffsetAreBounded) {
  // The value of A is A again, so the text and the offset stay as they are with every rewrite.
  // Without a bound the scan would not end.
  EXPECT_EQ(Lex("#define A A\nA"), "ERROR@12");
  EXPECT_EQ(gBoxes.back(), Report("Prilis mnoho rozvinuti makra", 2, "A", 0));

  // A chain of macros rewrites at one offset once per link: the bound allows exactly that many.
  auto chain = [](uint32_t links) {
    std::string text;
    for (uint32_t i = 0; i < links; ++i)
      text += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    return text + "#define M" + std::to_string(links) + " 5\nM0;";
  };
  uint32_t bound = PreprocessorState::kMaxRewritesAtOffset;
  context = ParseContext();
  // One less than the bound, because the last macro, which yields 5, is a rewrite too. This chain
  // uses up the bound exactly, and the next one exceeds it by one.
  std::string allowed = chain(bound - 1);
  EXPECT_EQ(Lex(allowed), "c(I:5)@" + std::to_string(allowed.size() - 3) + " ;@" +
                              std::to_string(allowed.size() - 2) + " eof@" +
                              std::to_string(allowed.size() - 2));
  context = ParseContext();
  std::string refused = chain(bound);
  // The failing name starts where M0 stood, three characters before the end of the original text.
  EXPECT_EQ(Lex(refused), "ERROR@" + std::to_string(refused.size() - 3));
  // The line is quoted as the text stands when the bound is reached.
  EXPECT_EQ(gBoxes.back(), Report("Prilis mnoho rozvinuti makra", static_cast<int>(bound) + 2,
                                  "M" + std::to_string(bound) + ";", 0));
}

TEST_F(LexerTest, MacroNestingIsBounded) {
  // Each A lies inside the value of the one before, one '(' further on.
  std::string tokens = Lex("#define A (A)\nA");
  uint32_t bound = PreprocessorState::kMaxMacroNesting;
  std::string expected;
  for (uint32_t i = 0; i < bound; ++i)
    expected += "(@" + std::to_string(14 + i) + " ";
  EXPECT_EQ(tokens, expected + "ERROR@" + std::to_string(14 + bound));
  EXPECT_EQ(gBoxes.back(),
            Report("Prilis mnoho rozvinuti makra", 2, std::string(bound, '(') + "A" + std::string(bound, ')'),
                   static_cast<int>(bound)));
}

TEST_F(LexerTest, ExpandedTextSizeIsBounded) {
  // A 100 KB value that holds its own name many times grows the text by its length with every
  // nested use; the cap is reached long before the nesting bound.
  std::string value = "/**/";
  for (int i = 0; i < 50000; ++i)
    value += "A ";
  std::string text = "#define A " + value + "\nA";
  const size_t cap = PreprocessorState::kMaxTextSize;
  // A use replaces the single character A by the whole value, so the text grows by one less than
  // the value's length.
  const size_t growth = value.size() - 1;
  size_t allowedUses = (cap - text.size()) / growth;
  // Guards the test's own premise: if the nesting bound came first, the scan would fail with a
  // different message.
  ASSERT_LT(allowedUses, PreprocessorState::kMaxMacroNesting);
  // The first use is the last character of the text, and each use that still fits moves the next
  // one four characters on.
  size_t failingOffset = (text.size() - 1) + 4 * allowedUses;
  EXPECT_EQ(Lex(text), "ERROR@" + std::to_string(failingOffset));
  ASSERT_EQ(gBoxes.size(), 1u);
  // rfind with position 0 tests for a prefix. The quoted line is huge here, so only the heading is
  // compared.
  EXPECT_EQ(gBoxes[0].rfind(
                "Chyba skriptu|Error (Text po rozvinuti maker a #include je prilis dlouhy) at line:2\n", 0),
            0u);
  // The cap covers the scanned text and the pending part together, not each by itself.
  EXPECT_LE(context.source.text.size() + context.preprocessor.pending.size(), cap);

  // An included file that does not fit is refused at its '#'.
  dir.WriteFile("big.inc", std::string(cap, ' '));
  context = ParseContext();
  EXPECT_EQ(Lex("a;\n#include \"big.inc\"\n"), "id(a)@0 ;@1 ERROR@3");
  EXPECT_EQ(gBoxes.back(),
            Report("Text po rozvinuti maker a #include je prilis dlouhy", 2, "#include \"big.inc\"", 0));
}

TEST_F(LexerTest, IncludeNestingIsBounded) {
  // The line feed after the directive matters: the file still has text left when its inner include
  // is met, so each include lies inside the one before and the depth grows.
  dir.WriteFile("self.inc", "#include \"self.inc\"\n");
  EXPECT_EQ(Lex("#include \"self.inc\""), "ERROR@0");
  EXPECT_EQ(gBoxes.back(), Report("Prilis hluboke vnoreni #include", 1, "#include \"self.inc\"", 0));
  // The depth stays at its limit after the error, since none of the nested files was read to its
  // end.
  EXPECT_EQ(context.preprocessor.includeDepth, PreprocessorState::kMaxIncludeNesting);
}

TEST_F(LexerTest, NumberOfIncludesIsBounded) {
  // The file includes itself as its last text, so the includes follow one another without
  // nesting; each leaves "a;" behind.
  dir.WriteFile("tail.inc", "a;\n#include \"tail.inc\"");
  // Each round leaves "a;" and a line feed, three characters, so round i puts its tokens at 3 * i
  // and 3 * i + 1. The refused directive stands at 3 * bound, on line bound + 1.
  std::string tokens = Lex("#include \"tail.inc\"");
  uint32_t bound = PreprocessorState::kMaxIncludes;
  std::string expected;
  for (uint32_t i = 0; i < bound; ++i)
    expected += "id(a)@" + std::to_string(3 * i) + " ;@" + std::to_string(3 * i + 1) + " ";
  EXPECT_EQ(tokens, expected + "ERROR@" + std::to_string(3 * bound));
  EXPECT_EQ(gBoxes.back(),
            Report("Prilis mnoho vlozeni #include", static_cast<int>(bound) + 1, "#include \"tail.inc\"", 0));
  // A file whose text is used up counts as left before the next include is entered, so the depth
  // is back at 0 and only the total count could stop the scan.
  EXPECT_EQ(context.preprocessor.includeDepth, 0u);
}

} // namespace

}  // namespace lexer_tests
