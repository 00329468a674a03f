// The compiled-script file as the game obtains scripts: the input is the compiled file of a
// script without a source ("alone.scr") and of one whose source lies beside it
// ("SCRIPT/fuzz.scr", older than the compiled file), both opened with OpenScriptFile. A file that
// fails to load leaves the first script missing and makes the second compile its source and
// write the compiled file again, which must then load; so does a file that loads but was not
// made from that source (its record of sources names other bytes, or it has none). A script
// that loaded is saved, and the
// saved bytes must load and save to the same bytes; then each of its functions is called once,
// with a few values, when the tree shows the call cannot loop, recurse or grow without bound,
// and what the calls leave must save and load in the same way.
#include "fuzzsupport.h"
#include "scriptcost.h"

#include "platform/debugoutput.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/namemaps.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cps_fuzz {

namespace {

constexpr const char* kAloneName = "alone.scr";
constexpr const char* kAloneCompiled = "alone.cps";
constexpr const char* kPairedName = "SCRIPT/fuzz.scr";
constexpr const char* kPairedCompiled = "SCRIPT/fuzz.cps";
constexpr const char* kResaved = "resaved.cps";

// The source beside the paired compiled file.
constexpr std::string_view kPairedSource =
    "persistent variable visits := 0;\n"
    "shared variable greeting := \"fuzz\";\n"
    "function twice(x) { return x * 2; }\n"
    "function main() { visits := visits + 1; return twice(visits); }\n";

// The loader's texts on the debugger output, for the load running now.
std::vector<std::string> gDebugLines;
void RecordDebugLine(const char* text) { gDebugLines.emplace_back(text ? text : ""); }

// The bytes SaveCompiledScript writes for the script.
std::string Saved(ScriptScript* script) {
  fuzz::RemoveFile(kResaved);
  SaveCompiledScript(kResaved, script);
  std::string bytes = fuzz::ReadFile(kResaved);
  // Every tree the loader accepts can be written again.
  MOK_FUZZ_CHECK(!bytes.empty());
  return bytes;
}

// Calls each function that the budget of the input admits after the calls before it; answers
// how many it called.
int32_t CallFunctions(ScriptScript* script, size_t inputSize) {
  int32_t called = 0;
  if (!script->functions)
    return called;
  fuzz::EvaluationBudget budget(script->functions.Get(), script->variables.Get(), &script->scope, false,
                                inputSize);
  std::vector<std::pair<std::string, cRefPtr<ScriptScriptFunction>>> functions;
  for (const auto& [name, object] : script->functions->entries)
    if (auto* function = ScriptCast<ScriptScriptFunction>(object.Get()))
      functions.emplace_back(name, cRefPtr<ScriptScriptFunction>(function));

  for (const auto& [name, function] : functions) {
    if (!budget.AdmitCall(function.Get()))
      continue;
    // An Integer, a String and a Float, ended by an unspecified value.
    ScriptConstant values[4];
    values[0].SetInt(7);
    values[1].SetString("fuzz");
    values[2].SetFloat(0.5f);
    ScriptConstant result;
    ++called;
    const ScriptControlCode code =
        CallScriptFunction(script->functions.Get(), name, &result, values, &script->scope, script);
    MOK_FUZZ_CHECK(code >= kScriptNormal && code <= kScriptError);
    // A finished call leaves no call running and no pointer to the caller's result behind.
    MOK_FUZZ_CHECK(function->callDepth == 0 && function->resultValue == nullptr);
  }
  return called;
}

void Run(const uint8_t* data, size_t size) {
  fuzz::WriteFile(kAloneCompiled, data, size);
  fuzz::WriteFile(kPairedCompiled, data, size);

  gDebugLines.clear();
  cRefPtr<ScriptScript> alone = OpenScriptFile(kAloneName);
  // A load that succeeds writes nothing to the debugger output.
  MOK_FUZZ_CHECK(!alone || gDebugLines.empty());

  cRefPtr<ScriptScript> paired = OpenScriptFile(kPairedName);
  MOK_FUZZ_CHECK(paired);
  if (!alone) {
    // The same bytes failed again, so the source was compiled and its compiled file written.
    MOK_FUZZ_CHECK(paired->sourceText == kPairedSource);
    cRefPtr<ScriptScript> rebuilt = LoadCompiledScript(kPairedCompiled);
    MOK_FUZZ_CHECK(rebuilt && rebuilt->sourceText == kPairedSource);
    return;
  }

  const std::string saved = Saved(alone.Get());
  // The paired script is the input's tree only when the input says it was made from the source
  // beside it; otherwise it is that source compiled.
  MOK_FUZZ_CHECK(paired->sourceText == kPairedSource || Saved(paired.Get()) == saved);
  cRefPtr<ScriptScript> reloaded = LoadCompiledScript(kResaved);
  MOK_FUZZ_CHECK(reloaded);
  MOK_FUZZ_CHECK(Saved(reloaded.Get()) == saved);

  // What the calls leave behind (bound identifiers, kept functions, new values) saves and loads
  // like the tree they started from, as the script part of a saved game does. An identifier
  // bound to its own function makes the tree hold itself: that save fails, leaving no file.
  if (CallFunctions(alone.Get(), size) == 0)
    return;
  gDebugLines.clear();
  fuzz::RemoveFile(kResaved);
  SaveCompiledScript(kResaved, alone.Get());
  const std::string after = fuzz::ReadFile(kResaved);
  if (after.empty()) {
    MOK_FUZZ_CHECK(gDebugLines.size() == 1 && gDebugLines[0] == "Script save failed\n");
    return;
  }
  cRefPtr<ScriptScript> again = LoadCompiledScript(kResaved);
  MOK_FUZZ_CHECK(again);
  MOK_FUZZ_CHECK(Saved(again.Get()) == after);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::LinkFile("scripterr.log", "/dev/null");
  fuzz::MakeDirectory("SCRIPT");
  fuzz::WriteFile(kPairedName, kPairedSource);
  // Older than every compiled file the target writes, so the time check keeps them.
  std::filesystem::last_write_time(fuzz::Directory() + "/" + kPairedName,
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(24 * 3650));
  platform::SetDebugOutputSink(&RecordDebugLine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  gScriptFileGlobals.ScriptPath.clear();
  // The loader's answer to a bad file is a missing script, never a fatal error.
  MOK_FUZZ_CHECK(!fuzz::RunGuarded([&] { Run(data, size); }));
  ReleaseScriptGlobals();
  gScriptGlobals.qualifiedNames.clear();
  return 0;
}

}  // namespace cps_fuzz
