// Script error reports: the report's three outputs and the log record, the run-time error
// sequence, value descriptions, line numbers, quoted lines and the caret.
#include "scripting/scripterror.h"

#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scripting/parser.h"
#include "utils/appservices.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace scripterror_tests {

namespace {

// What the report and the emergency save did, in order.
std::vector<std::string> gEvents;
// The log file's content when the box was shown and when the save ran.
std::string gLogAtBox;
std::string gLogAtSave;
// The sinks are plain functions with no user argument, so they reach the running test's directory
// through this pointer. It is set in SetUp and null between tests.
const fixtures::TempDirectory* gDir = nullptr;

// The "debug:", "box:" and "save:" tags let one list hold all three outputs, so a single
// comparison checks both texts and order.
void RecordDebug(const char* text) { gEvents.push_back(std::string("debug:") + text); }

// Reads the log while the box counts as open. A later box overwrites gLogAtBox, so after two
// reports it holds what the second box saw.
int RecordBox(const char* text, const char* caption, uint32_t style) {
  gEvents.push_back(std::string("box:") + caption + ":" + std::to_string(style) + ":" + text);
  gLogAtBox = gDir->ReadFile("scripterr.log");
  return platform::kIdOk;
}

void RecordSave(const char* name) {
  gEvents.push_back(std::string("save:") + name);
  gLogAtSave = gDir->ReadFile("scripterr.log");
}


// A stand-in for the running script, answered by the test lookup.
struct FakeScript {
  const char* source;
  const char* name;
  bool known;
};

// Turns the pointer back into the FakeScript whose address the test stored in the context. The
// pointer is read without a null check, so it must not be null. On false, source and name stay
// untouched.
bool LookupFake(const ScriptScript* script, const char** source, std::string* name) {
  const auto* fake = reinterpret_cast<const FakeScript*>(script);
  if (!fake->known)
    return false;
  *source = fake->source;
  *name = fake->name;
  return true;
}

struct ScriptErrorTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gDir = &dir;
    gEvents.clear();
    gLogAtBox.clear();
    gLogAtSave.clear();
    // Single-digit parts show the two formats apart: the log prints them unpadded, "9.2.2005
    // (7:5:3)", while the save name pads them, "20050209070503".
    clock.SetLocalTime(2005, 2, 9, 7, 5, 3);
    previousClock = platform::SetClockSource(&clock);
    previousDebug = platform::SetDebugOutputSink(&RecordDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return true; }, &RecordSave});
  }
  // Puts back the sinks and clock that SetUp replaced, so later tests do not call into this
  // fixture. gDir is cleared after the box sink and the saver are gone, since both recorders
  // dereference it.
  void TearDown() override {
    SetScriptSourceLookup(nullptr);
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
    platform::SetClockSource(previousClock);
    gDir = nullptr;
  }
};

// A record is the header line, the message and one more line feed. "first\n" therefore ends in a
// blank line, while "second" just gets its line ended.
TEST_F(ScriptErrorTest, ReportShowsThenAppendsOneRecordPerError) {
  ReportScriptError("first\n", "a.scr");
  ReportScriptError("second", "b.scr");
  const std::string first = "9.2.2005 (7:5:3):Script \"a.scr\" \nfirst\n\n";
  const std::string second = "9.2.2005 (7:5:3):Script \"b.scr\" \nsecond\n";
  EXPECT_EQ(dir.ReadFile("scripterr.log"), first + second);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"debug:first\n", "box:Chyba skriptu:0:first\n", "debug:second",
                                               "box:Chyba skriptu:0:second"}));
  EXPECT_EQ(gLogAtBox, first) << "the record is written after the box is closed";
}

TEST_F(ScriptErrorTest, ReportWithoutALogFileStillShowsTheError) {
  // A directory with the log's name makes opening the log file for writing fail.
  dir.MakeDirectory("scripterr.log");
  ReportScriptError("lost", "");
  EXPECT_EQ(gEvents, (std::vector<std::string>{"debug:lost", "box:Chyba skriptu:0:lost"}));
}

TEST_F(ScriptErrorTest, RuntimeErrorReportsWithLineInfoThenZeroesResultAndSaves) {
  const char* source = "a := 1;\n\t\tb := x / 0;\n";
  const int32_t position = 8 + 7; // the x on line 2, after two tabs
  ScriptConstant result;
  // The result starts as a marked string, so the checks below fail if the type, value or mark is
  // left over.
  result.SetString("old");
  result.mark = 1;
  ScriptControlCode code =
      ScriptRuntimeError(source, "game.scr", position, "Deleni nulou pri (x)\n", &result);
  EXPECT_EQ(code, kScriptError);
  EXPECT_EQ(result.type, kValueInteger);
  EXPECT_EQ(result.intValue, 0);
  EXPECT_EQ(result.mark, 0);

  // The caret follows 14 blanks: 1 for the opening quote, 8 for two tabs shown as four blanks, and
  // 5 for "b := ".
  const std::string text =
      "Deleni nulou pri (x)\nNa radku:2\n\"        b := x / 0;\"\n" + std::string(14, ' ') + "^\n";
  const std::string record = "9.2.2005 (7:5:3):Script \"game.scr\" \n" + text + "\n";
  EXPECT_EQ(dir.ReadFile("scripterr.log"), record);
  ASSERT_EQ(gEvents.size(), 3u);
  EXPECT_EQ(gEvents[0], "debug:" + text);
  EXPECT_EQ(gEvents[2], "save:crashsav20050209070503") << "CrashSave runs after the report";
  // The save already saw the complete record, so the log is written before the emergency save
  // starts.
  EXPECT_EQ(gLogAtSave, record);
}

TEST_F(ScriptErrorTest, RuntimeErrorTakesSourceAndNameFromTheRunningScript) {
  FakeScript known{"x\ny;", "lib.scr", true};
  FakeScript unknown{"x", "hidden.scr", false};
  ScriptCallContext context;

  // No lookup registered yet: no line information, no name.
  context.script = reinterpret_cast<ScriptScript*>(&known);
  ScriptRuntimeError(&context, 2, "m1\n", nullptr);
  SetScriptSourceLookup(&LookupFake);
  ScriptRuntimeError(&context, 2, "m2\n", nullptr);
  ScriptRuntimeError(&context, -1, "m3 ", nullptr);
  // The lookup refuses this script, so its name "hidden.scr" must not appear in the log and m4
  // carries no line information.
  context.script = reinterpret_cast<ScriptScript*>(&unknown);
  ScriptRuntimeError(&context, 0, "m4\n", nullptr);
  context.script = nullptr;
  ScriptRuntimeError(&context, 0, "m5\n", nullptr);
  ScriptConstant result;
  // Even without a context the error code comes back and the result becomes an integer.
  EXPECT_EQ(ScriptRuntimeError(nullptr, 0, "m6\n", &result), kScriptError);
  EXPECT_EQ(result.type, kValueInteger);

  const std::string head = "9.2.2005 (7:5:3):Script ";
  EXPECT_EQ(dir.ReadFile("scripterr.log"),
            head + "\"\" \nm1\n\n" + head + "\"lib.scr\" \nm2\nNa radku:2\n\"y;\"\n ^\n\n" + head +
                "\"lib.scr\" \nm3 Na radku:-1\nPozice neni ve zdrojaku\n" + head + "\"\" \nm4\n\n" + head +
                "\"\" \nm5\n\n" + head + "\"\" \nm6\n\n");
}

TEST(ScriptValueDescriptionTest, DescribesEveryTag) {
  ScriptConstant unspecified;
  ScriptConstant abc;
  abc.SetString("abc");
  ScriptConstant empty;
  empty.SetString("");
  ScriptConstant half;
  half.SetFloat(0.5f);
  ScriptConstant big;
  // 0.5, 1e10 and -2.25 are all exact in a float, so the six printed decimals carry no rounding
  // digits.
  big.SetFloat(1e10f);
  ScriptConstant negative;
  negative.SetFloat(-2.25f);
  ScriptConstant bad;
  bad.type = 9;
  struct Case {
    ScriptConstant value;
    const char* text;
  };
  const Case cases[] = {
      {unspecified, "Neuvedeny typ"},
      {abc, "String: \"abc\""},
      {empty, "String: \"\""},
      {ScriptConstant(-7, false), "Integer: -7"},
      {ScriptConstant(INT_MIN, true), "Integer: -2147483648"},
      {half, "Float: 0.500000"},
      {big, "Float: 10000000000.000000"},
      {negative, "Float: -2.250000"},
      {bad, "Nespravny typ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintScriptValue(c.value), c.text);
}

class DescribedObject : public ScriptObject {
public:
  std::string Describe() override { return "Probe" + text; }
};

TEST(ScriptValueDescriptionTest, ObjectShowsItsWholeAddressInUpperCaseHexAndItsDescription) {
  cRefPtr<ScriptObject> object = new DescribedObject;
  // The new object starts with one reference and the pointer adds its own. Dropping the first
  // leaves the pointer as sole owner, so the object is freed with it.
  object->Release();
  object->SetName("x");
  ScriptConstant value(object, false);
  std::string text = PrintScriptValue(value);
  const std::string head = "Objekt: ";
  const std::string tail = " Typ:Probe(x)";
  // Without this check, a text shorter than the tail would make the unsigned subtractions below
  // wrap around.
  ASSERT_GT(text.size(), head.size() + tail.size());
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
  std::string address = text.substr(head.size(), text.size() - head.size() - tail.size());
  EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
  // Parsing the digits back and comparing the full pointer value catches an address cut to 32
  // bits.
  EXPECT_EQ(std::strtoull(address.c_str(), nullptr, 16),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object.Get())));

  ScriptConstant none;
  // An object-typed value that holds no object prints address 0 and an empty description.
  none.type = kValueObject;
  EXPECT_EQ(PrintScriptValue(none), "Objekt: 0 Typ:");
}

TEST(ScriptValueDescriptionTest, LongTextsAreKeptWhole) {
  std::string longText(5000, 'a');
  longText[4999] = 'z';
  ScriptConstant value;
  value.SetString(longText);
  EXPECT_EQ(PrintScriptValue(value), "String: \"" + longText + "\"");

  std::string longLine = "x\n" + std::string(3000, 'b') + "\tc" + std::string(2000, 'd');
  // The b's fill offsets 2 to 3001, the tab is 3002 and c is 3003. The caret needs 1 + 3000 + 4 =
  // 3005 blanks, so neither line may be cut to a fixed buffer.
  std::string quoted = QuoteSourceLine(longLine.c_str(), 2 + 3001, nullptr);
  EXPECT_EQ(quoted, "\"" + std::string(3000, 'b') + "    c" + std::string(2000, 'd') + "\"\n" +
                        std::string(3005, ' ') + "^\n");
}

TEST(SourceLineTest, LineNumbersLinesAndColumns) {
  const char* text = "abc\ndef\nghi";
  struct Case {
    const char* source;
    int32_t position;
    int32_t line;
    const char* lineText;
    int32_t column;
  };
  const Case cases[] = {
      {text, 0, 1, "abc", 0},
      {text, 2, 1, "abc", 2},
      {text, 3, 1, "abc", 3}, // a line feed belongs to the line it ends
      {text, 4, 2, "def", 0},
      {text, 10, 3, "ghi", 2},  // last line without a final line feed
      {text, 11, 3, "ghi", 3},  // the terminating zero
      {text, 500, 3, "ghi", 3}, // past the end: clamped
      {text, -1, -1, "Pozice neni ve zdrojaku", 0},
      {"\n\nx", 0, 1, "", 0},
      {"\n\nx", 1, 2, "", 0},
      {"\n\nx", 2, 3, "x", 0},
      {"", 0, 1, "", 0},
      {"ab\r\ncd", 1, 1, "ab\r", 1},
      {"ab\r\ncd", 4, 2, "cd", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.source << "\" at " << c.position);
    EXPECT_EQ(LineOfPosition(c.source, c.position), c.line);
    // No row expects -5, so a column left unwritten shows up, also for the position outside the
    // source, where 0 is expected.
    int32_t column = -5;
    EXPECT_EQ(GetSourceLine(c.source, c.position, &column), c.lineText);
    EXPECT_EQ(column, c.column);
  }
}

TEST(SourceLineTest, QuotedLinesPutTheCaretUnderThePosition) {
  struct Case {
    const char* source;
    int32_t position;
    std::string quoted;
  };
  // The caret's indent is one for the quote plus the text before the position, a tab counting
  // four. For "\ta\tb" at 3 that is 1 + 4 + 1 + 4 = 10. A carriage return stays inside the quotes.
  const Case cases[] = {
      {"x = 1;", 0, "\"x = 1;\"\n ^\n"},
      {"\t\tfoo", 2, "\"        foo\"\n" + std::string(9, ' ') + "^\n"},
      {"ab\tc", 1, "\"ab    c\"\n  ^\n"}, // a tab after the column does not move it
      {"a\tb", 1, "\"a    b\"\n  ^\n"},   // on the tab: under its first blank
      {"\ta\tb", 3, "\"    a    b\"\n" + std::string(10, ' ') + "^\n"},
      {"ab\r\ncd", 0, "\"ab\r\"\n ^\n"},
      {"abc\ndef", 3, "\"abc\"\n    ^\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.source << "\" at " << c.position);
    EXPECT_EQ(QuoteSourceLine(c.source, c.position, nullptr), c.quoted);
    // The prefix does not add to the caret's indent, so the caret lines up only under a prefix
    // that ends its own line, as "Na radku:2\n" does.
    EXPECT_EQ(QuoteSourceLine(c.source, c.position, "P:"), "P:" + c.quoted);
  }
  // A position outside the source gives the fixed message without quotes, caret or final line
  // feed, still behind the prefix.
  EXPECT_EQ(QuoteSourceLine("x", -1, nullptr), "Pozice neni ve zdrojaku");
  EXPECT_EQ(QuoteSourceLine("x", -1, "P:"), "P:Pozice neni ve zdrojaku");
}

TEST(SourceLineTest, LineInfoNamesTheLineAndQuotesIt) {
  EXPECT_EQ(AppendLineInfo("a\nb\n  xyz\n", 6), "Na radku:3\n\"  xyz\"\n   ^\n");
  EXPECT_EQ(AppendLineInfo("x = 1;", 0), "Na radku:1\n\"x = 1;\"\n ^\n");
  EXPECT_EQ(AppendLineInfo("x", -1), "Na radku:-1\nPozice neni ve zdrojaku");
}

TEST_F(ScriptErrorTest, DeepTreesInsideDeepRecursionStopWithAnErrorNotACrash) {
  // Each of the recursive calls evaluates a chain of 1800 additions whose innermost operand is
  // the next call: within the bounds on tree depth and call depth, but together far beyond
  // the stack.
  std::string text = "function r(n) { if (n < 990) { return r(n + 1)";
  for (int k = 0; k < 1800; ++k)
    text += "+1";
  text += "; }; return 0; }";
  ScriptMemoryManager scope;
  cRefPtr<ScriptScript> script = CompileScript("deep.scr", text.c_str(), &scope, "");
  // Compilation has to accept the 1800-level tree, otherwise the error checked below would not
  // come from running it.
  ASSERT_TRUE(script);
  ScriptConstant argument(0, false);
  // CallFunction is given no argument count. The array holds n = 0 followed by a default constant,
  // whose type is the unspecified one.
  ScriptConstant values[2] = {argument, ScriptConstant()};
  ScriptConstant result;
  EXPECT_EQ(script->CallFunction("r", &result, values), kScriptError);
  ASSERT_FALSE(gEvents.empty());
  // The first event is the debug text of the first report. A substring search is used because line
  // information can follow the message, and the number of later events is left open.
  EXPECT_NE(gEvents.front().find("Prilis hluboke vnoreni vyrazu nebo volani funkci\n"), std::string::npos)
      << gEvents.front();
}

} // namespace

}  // namespace scripterror_tests
