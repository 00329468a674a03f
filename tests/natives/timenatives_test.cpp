// The clock, calendar and timer natives where a script case cannot show it: the system clock,
// the time zone of the computer, timers firing on the game clock and their units' records.
#include "natives/timenatives.h"

#include "fixtures/testmap.h"
#include "registrytest.h"
#include "scripting/scripterror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using fixtures::TestMap;

class TimeNativesTest : public nativestest::RegistryTest {
protected:
  ScriptConstant Value(const std::string& expression) {
    const nativestest::ScriptRun run = Run("function main() { return " + expression + "; }");
    EXPECT_EQ(run.code, kScriptNormal) << expression;
    return run.result;
  }
};

TEST_F(TimeNativesTest, SystemTimeIsTheClockInSeconds) {
  const int64_t before = std::time(nullptr);
  const ScriptConstant now = Value("SystemTime()");
  const int64_t after = std::time(nullptr);
  ASSERT_EQ(now.type, kValueInteger);
  EXPECT_GE(now.intValue, before);
  EXPECT_LE(now.intValue, after);
}

// The calendar reads back what was set whatever time zone the computer is in.
TEST_F(TimeNativesTest, TheTimeZoneChangesNothing) {
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  std::string readings[3];
  const char* zones[3] = {"UTC0", "XST-13", "YST+11"};
  for (int i = 0; i < 3; ++i) {
    setenv("TZ", zones[i], 1);
    tzset();
    readings[i] = PrintScriptValue(Value("\"\" + SetTime(1250, 3, 15, 23, 30) + GetTimeYear() + \" \" + GetTimeMonth() + "
                                         "\" \" + GetTimeDay() + \" \" + GetTimeHour() + \" \" + GetTimeMin()"));
  }
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(readings[0], "String: \"11250 3 15 23 31\"");
  EXPECT_EQ(readings[1], readings[0]);
  EXPECT_EQ(readings[2], readings[0]);
}

// A script timer fires its count of times on the game-second clock, one period at a time,
// calling the function of its script with the timer.
TEST_F(TimeNativesTest, ATimerFiresItsCount) {
  dir.WriteFile("t.scr", "variable fired := 0;\n"
                         "function tick(t) { fired := fired + 1; t.Text := \"seen\"; }\n"
                         "function fired_count() { return fired; }\n"
                         "function start(total) { return AddTimer(0, total, 1000, \"t.scr\", \"tick\", fired := 99); }\n");
  cRefPtr<ScriptScript> script = OpenScriptFile("t.scr");
  ASSERT_TRUE(script);
  ScriptConstant timers[2];
  for (int i = 0; i < 2; ++i) {
    ScriptConstant values[2];
    values[0].SetInt(i == 0 ? 10000 : 999);
    ASSERT_EQ(script->CallFunction("start", &timers[i], values), kScriptNormal);
    ASSERT_EQ(timers[i].type, kValueObject);
  }
  const int32_t listed = gGame.Timers.TimerCount();
  for (int step = 0; step < 12; ++step)
    gGame.Timers.AdvanceGameTime(0, 1000);
  ScriptConstant fired;
  ASSERT_EQ(script->CallFunction("fired_count", &fired, nullptr), kScriptNormal);
  // The first timer ten times, the second (count 0) at every period.
  EXPECT_EQ(fired.intValue, 10 + 12) << "the sixth argument was not evaluated, so fired started at 0";
  auto* first = static_cast<cGameTimer*>(timers[0].objectValue.Get());
  auto* second = static_cast<cGameTimer*>(timers[1].objectValue.Get());
  EXPECT_EQ(first->Count, 10);
  EXPECT_EQ(first->Text, "seen");
  EXPECT_FALSE(first->Active);
  EXPECT_EQ(second->Count, 12);
  EXPECT_TRUE(second->Active);
  EXPECT_EQ(gGame.Timers.TimerCount(), listed - 1) << "the ended timer left the list";
  EXPECT_TRUE(nativestest::gReports.empty());
}

TEST_F(TimeNativesTest, NoPeriodMakesNoTimer) {
  const int32_t listed = gGame.Timers.TimerCount();
  for (const char* call : {"AddTimer(0, 1000, 0)", "AddTimer(0, 1000, -1)", "AddTimer(0, 1000, \"x\")", "AddTimer()"})
    EXPECT_EQ(PrintScriptValue(Value(call)), "Integer: 0") << call;
  EXPECT_EQ(gGame.Timers.TimerCount(), listed);
}

// The unit of the slot keeps the timer in its record while it is tied to it; a slot without a
// living unit and one outside the unit slots keep no pointer to a timer that they would outlive.
TEST_F(TimeNativesTest, TheUnitRecordKeepsItsTimer) {
  TestMap map(16, 16, fixtures::OnWorldMap{});
  sObjectDefinition& look = map.Define(100, 0, false);
  map.DefinePersonType(1, false, false, &look);
  cUnit& soldier = map.PlaceUnit(5, 3, 4, &look, TestMap::Part::Soldier, 1);
  cUnit& empty = map.Slot(9);
  cUnit& probe = map.Slot(1000);
  const ScriptConstant tied = Value("AddTimer(5, 1000, 100, \"t.scr\", \"f\")");
  Value("AddTimer(9, 1000, 100, \"t.scr\", \"f\")");
  const ScriptConstant outside = Value("AddTimer(1000, 1000, 100, \"t.scr\", \"f\")");
  Value("AddTimer(-1, 1000, 100, \"t.scr\", \"f\")");
  auto* timer = static_cast<cGameTimer*>(tied.objectValue.Get());
  EXPECT_EQ(soldier.timer, timer);
  EXPECT_EQ(timer->Unit.Get(), &soldier);
  EXPECT_EQ(timer->tag, 0);
  EXPECT_EQ(timer->Key, 0);
  EXPECT_EQ(timer->Aligned, 1);
  EXPECT_EQ(empty.timer, nullptr);
  EXPECT_EQ(probe.timer, nullptr);
  EXPECT_EQ(static_cast<cGameTimer*>(outside.objectValue.Get())->Unit.Get(), nullptr);
  // The ended timer takes itself out of the record.
  timer->Stop();
  gGame.Timers.AdvanceGameTime(0, 0);
  EXPECT_EQ(soldier.timer, nullptr);
  nativestest::EndGameTimers();
}

} // namespace
