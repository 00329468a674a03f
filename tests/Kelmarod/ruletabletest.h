// The test base of the rule-table loaders: a private start directory, the five tables and a
// language file to fill, a fresh game object to load them into, and the captured debugger output
// and log.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/timercallbacks.h"
#include "fixtures/ruletables.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "scripting/language.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptvalue.h"
#include "utils/log.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

inline std::string& CapturedDebugText() {
  static std::string text;
  return text;
}

struct RuleTableTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::RuleTableSet tables;
  std::unique_ptr<cGame> game = std::make_unique<cGame>();
  platform::DebugOutputSink previousSink = nullptr;

  void SetUp() override {
    // As at start-up, before any game is prepared.
    RegisterGameTimerCallbacks(game->Timers);
    CapturedDebugText().clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { CapturedDebugText() += text; });
  }
  void TearDown() override {
    game->FreeTables();
    platform::SetDebugOutputSink(previousSink);
    gLang.Free();
    CloseAllLogs();
  }

  void Load() {
    tables.Write();
    LoadAllGameTables(*game);
  }
  std::string Log() const { return dir.ReadFile("mok.log"); }
};

// The integer a row's script member reads; -99999 when the row has no such member.
inline int32_t MemberInt(ScriptAutomaticBodkable& row, ScriptNonspecId* id) {
  auto found = row.members.find(ScriptConstant(cRefPtr<ScriptObject>(id), false));
  if (found == row.members.end())
    return -99999;
  ScriptConstant value;
  static_cast<ScriptNativeVariable*>(found->second.objectValue.Get())->Evaluate(nullptr, &value);
  return value.intValue;
}
