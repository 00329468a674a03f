// The fixture of the natives tests: the script globals registered as the start-up registers
// them and released again as the shutdown does, script errors caught as the message boxes they
// raise, and small scripts compiled against the global scope and run.
#pragma once

#include "Kelmarod/game.h"
#include "fixtures/tempdir.h"
#include "natives/registry.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scripting/parser.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nativestest {

// The run-time errors reported, one text per message box.
inline std::vector<std::string> gReports;

// Ends every timer of the game object and takes it out of the list (and out of the record of
// the unit it is tied to), so that no timer a test made fires in a later one.
inline void EndGameTimers() {
  gGame.Timers.DeactivateAll();
  gGame.Timers.AdvanceGameTime(0, 0);
  gGame.Timers.AdvanceMsClock(0);
}

struct ScriptRun {
  ScriptControlCode code = kScriptError;
  ScriptConstant result;
};

class RegistryTest : public testing::Test {
protected:
  void SetUp() override {
    gReports.clear();
    previousBox = platform::SetMessageBoxSink([](const char* text, const char*, uint32_t) -> int {
      gReports.emplace_back(text);
      return platform::kIdOk;
    });
    previousDebug = platform::SetDebugOutputSink([](const char*) {});
    SetEmergencySaver({[] { return false; }, nullptr});
    RegisterScriptGlobals();
  }
  void TearDown() override {
    EndGameTimers();
    ReleaseScriptGlobals();
    SetEmergencySaver({});
    platform::SetDebugOutputSink(previousDebug);
    platform::SetMessageBoxSink(previousBox);
  }

  // Compiles the text as a script linked against the global scope and calls its main with the
  // values.
  ScriptRun Run(const std::string& text, std::vector<ScriptConstant> values = {}) {
    ScriptRun run;
    cRefPtr<ScriptScript> script = CompileScript("t.scr", text.c_str(), &gScriptGlobals, "");
    if (!script) {
      ADD_FAILURE() << "does not compile: " << text;
      return run;
    }
    values.emplace_back(); // the end of the values
    run.code = script->CallFunction("main", &run.result, values.data());
    return run;
  }

  // The object a global name stands for; null when the scope has no such name.
  static ScriptObject* Global(const std::string& name) {
    cRefPtr<ScriptObject> found;
    return gScriptGlobals.FindName(found, name).Get();
  }

  fixtures::TempDirectory dir;

private:
  platform::MessageBoxSink previousBox = nullptr;
  platform::DebugOutputSink previousDebug = nullptr;
};

} // namespace nativestest
