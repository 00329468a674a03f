// The script compiler: the input is the source text of SCRIPT/fuzz.scr, compiled with
// CompileScript under the script path "SCRIPT/", where a fixed set of files waits for #include.
// A script that compiles is saved as its compiled file and loaded back; the loaded script must
// hold the same name, source and path and save to the same bytes. A save may only fail by
// reporting it (a file far out of proportion to its source is refused).
//
// Building a script runs the initialisers of its global variables, and a legal initialiser may
// loop for ever. So the text is parsed once beforehand with the grammar's own actions, except
// that the three script rules only measure the initialisers; a script whose initialisers might
// not end, or grow a text or an array beyond bounds, is not compiled.
#include "fuzzsupport.h"
#include "scriptcost.h"

#include "platform/debugoutput.h"
#include "scripting/functions.h"
#include "scripting/lexer.h"
#include "scripting/namemaps.h"
#include "scripting/nativevariable.h"
#include "scripting/parser.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"

#include <array>
#include <string>
#include <string_view>

namespace compiler_fuzz {

namespace {

constexpr const char* kPrefix = "SCRIPT/";
constexpr const char* kName = "fuzz.scr";
constexpr const char* kCompiled = "fuzz.cps";
constexpr const char* kResaved = "resaved.cps";

// What #include finds under the prefix (and one file beside it).
struct IncludeFile {
  const char* name;
  std::string_view text;
};
constexpr IncludeFile kIncludes[] = {
    {"SCRIPT/lib.inc", "#define LIMIT 10\nfunction libTwice(x) { return x * 2; }\n"},
    {"SCRIPT/defs.inc", "#define ONE 1\n#define GREETING \"hi\"\n#define PAIR (ONE, ONE)\n"},
    {"SCRIPT/vars.inc", "#include \"defs.inc\"\nvariable included := ONE + 1;\n"},
    {"SCRIPT/self.inc", "#include \"self.inc\"\n"},
    {"SCRIPT/open.inc", "/* a comment the file never closes"},
    {"SCRIPT/empty.inc", ""},
    {"SCRIPT/zero.inc", std::string_view("variable z := 1;\0variable hidden;\n", 34)},
    {"SCRIPT/sub/deep.inc", "#include \"vars.inc\"\n"},
    {"outside.inc", "variable outside := \"beside the prefix\";\n"},
};

// ---- the measuring parse ----

struct Measure {
  bool reached = false;   // a script rule was reduced: the whole text parsed
  bool affordable = true; // the initialisers fit the budget
};
Measure gMeasure;

void MeasureInitialisers(ParseContext& context, int rel) {
  gMeasure.reached = true;
  const ParserValue vars = ParserValueAt(context, rel);
  auto* map = dynamic_cast<ScriptVariablesMap*>(vars.node.Get());
  if (map == nullptr)
    return;
  // While the script is built no function of it is reachable yet.
  // The values start from the literals of the text, which the lexer has read whole by now.
  const size_t textBytes = context.source.text.size() + context.preprocessor.pending.size();
  fuzz::EvaluationBudget budget(nullptr, map, nullptr, true, textBytes);
  gMeasure.affordable = budget.AdmitInitialisers(map);
}

// program: vardecls funcdefs / vardecls / funcdefs, without building the script.
ParserValue MeasureRule2(ParseContext& context) {
  MeasureInitialisers(context, -1);
  return ParserValue{};
}
ParserValue MeasureRule3(ParseContext& context) {
  MeasureInitialisers(context, 0);
  return ParserValue{};
}
ParserValue MeasureRule4(ParseContext&) {
  gMeasure.reached = true;
  return ParserValue{};
}

// Whether CompileScript may run on the text: its initialisers end, cheaply. Text the grammar
// refuses is compiled too (it fails before any initialiser runs).
bool InitialisersAffordable(const std::string& text) {
  std::array<ParserReduceAction, 79> actions{};
  const ParserReduceAction* grammar = GrammarReduceActions();
  for (size_t i = 1; i < actions.size(); ++i)
    actions[i] = grammar[i];
  actions[2] = &MeasureRule2;
  actions[3] = &MeasureRule3;
  actions[4] = &MeasureRule4;

  gMeasure = Measure{};
  ParseContext context;
  context.fileName = kName;
  context.source.text = text;
  context.source.scriptPath = kPrefix;
  ParserValue result;
  const bool accepted = ParseScriptWithActions(NextToken, context, result, actions.data()) == 1;
  ReleaseParserValue(result);
  if (!accepted)
    return true;
  MOK_FUZZ_CHECK(gMeasure.reached);
  return gMeasure.affordable;
}

// ---- compile, save, load ----

bool gSaveFailed = false;
void RecordDebug(const char* text) {
  if (std::string_view(text) == "Script save failed\n")
    gSaveFailed = true;
}

std::string SavedBytes(const char* compiledName, ScriptScript* script) {
  const std::string path = std::string(kPrefix) + compiledName;
  fuzz::RemoveFile(path);
  SaveCompiledScript(compiledName, script);
  return fuzz::ReadFile(path);
}

void Run(const std::string& text) {
  if (!InitialisersAffordable(text))
    return;
  cRefPtr<ScriptScript> script =
      CompileScript(kName, text.c_str(), &gScriptGlobals, gScriptFileGlobals.ScriptPath);
  if (!script)
    return;
  MOK_FUZZ_CHECK(script->name == kName && script->sourcePath == kPrefix);
  // Without a directive the expanded text is the text itself.
  if (text.find('#') == std::string::npos)
    MOK_FUZZ_CHECK(script->sourceText == text);

  gSaveFailed = false;
  const std::string saved = SavedBytes(kCompiled, script.Get());
  if (saved.empty()) {
    MOK_FUZZ_CHECK(gSaveFailed);
    return;
  }
  cRefPtr<ScriptScript> loaded = LoadCompiledScript(kCompiled);
  MOK_FUZZ_CHECK(loaded);
  MOK_FUZZ_CHECK(loaded->name == script->name && loaded->sourceText == script->sourceText &&
                 loaded->sourcePath == script->sourcePath);
  MOK_FUZZ_CHECK(static_cast<bool>(loaded->variables) == static_cast<bool>(script->variables));
  MOK_FUZZ_CHECK(static_cast<bool>(loaded->functions) == static_cast<bool>(script->functions));
  MOK_FUZZ_CHECK(SavedBytes(kResaved, loaded.Get()) == saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  platform::SetDebugOutputSink(&RecordDebug);
  fuzz::LinkFile("scripterr.log", "/dev/null");
  fuzz::MakeDirectory("SCRIPT/sub");
  for (const IncludeFile& file : kIncludes)
    fuzz::WriteFile(file.name, file.text);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  gScriptFileGlobals.ScriptPath = kPrefix;
  // The compiler takes a zero-terminated text: a zero byte of the input ends it early.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text = input.substr(0, input.find('\0'));
  // Errors in the text are reported and answered with no script, never with a fatal error.
  MOK_FUZZ_CHECK(!fuzz::RunGuarded([&] { Run(text); }));
  ReleaseScriptGlobals();
  gScriptGlobals.qualifiedNames.clear();
  gScriptFileGlobals.ScriptPath.clear();
  return 0;
}

}  // namespace compiler_fuzz
