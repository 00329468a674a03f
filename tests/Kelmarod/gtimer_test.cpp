// Game timers: the firing rules of both clocks, pause and progress, the registry, script
// timers and the script members, units, the check-point trace, the calendar, and the saved
// forms of the manager and its timers.
#include "Kelmarod/gtimer.h"

#include "SGO/sgo.h"
#include "fixtures/serialbytes.h"
#include "fixtures/synccapture.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scripting/memberids.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"
#include "scripting/statements.h"
#include "utils/appservices.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gtimer_tests {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

struct Call {
  int callback;
  cGameTimer* timer;
  int32_t count;
};
std::vector<Call> gCalls;
int gStopAt = 0; // a callback stops its timer at this Count
int gSaves = 0;

template <int N> void Callback(cGameTimer* timer) {
  gCalls.push_back({N, timer, timer->Count});
  if (gStopAt != 0 && timer->Count == gStopAt)
    timer->Stop();
}

// The twelve callbacks in the program's registration order.
const std::vector<std::pair<cGameTimerCallback, std::string>>& StandardCallbacks() {
  static const std::vector<std::pair<cGameTimerCallback, std::string>> list = {
      {&Callback<1>, "DeActivateSpell"},   {&Callback<2>, "KrupobitiPridejMrak"},
      {&Callback<3>, "DestPridejMrak"},    {&Callback<4>, "OhnivyDest"},
      {&Callback<5>, "KillShot"},          {&Callback<6>, "KillUnit"},
      {&Callback<7>, "UpgradeResearched"}, {&Callback<8>, "UnitBuildingCompleted"},
      {&Callback<9>, "ShotTest"},          {&Callback<10>, "AffectorsPass"},
      {&Callback<11>, "RestoreRedy"},      {&Callback<12>, "NextMinute"},
  };
  return list;
}

void RegisterStandard(cGameTimers& timers) {
  for (const auto& [callback, name] : StandardCallbacks())
    timers.RegisterCallback(callback, name);
}

void IgnoreDebug(const char*) {}
int IgnoreBox(const char*, const char*, uint32_t) { return platform::kIdOk; }

struct GameTimerTest : testing::Test {
  fixtures::TempDirectory dir;
  cGameTimers timers;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;

  void SetUp() override {
    gCalls.clear();
    gStopAt = 0;
    gSaves = 0;
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&IgnoreBox);
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
    RegisterStandard(timers);
  }
  void TearDown() override {
    ClearCompiledScriptCache();
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  // One game step's worth of game seconds.
  void Step() { timers.AdvanceGameTime(0, 8); }
  int Calls() const { return static_cast<int>(gCalls.size()); }
};

TEST_F(GameTimerTest, CatchUpFiresEveryPeriodAndAlignedFiresOncePerPass) {
  cGameTimer* catchUp = timers.CreateTimer(3, &Callback<6>, 0);
  cGameTimer* aligned = timers.CreateTimer(3, &Callback<5>, 0);
  aligned->Aligned = 1;

  Step();
  EXPECT_EQ(catchUp->Count, 2);
  EXPECT_EQ(catchUp->DueTime, 9);
  EXPECT_EQ(aligned->Count, 1);
  EXPECT_EQ(aligned->PeriodsCovered, 2);
  EXPECT_EQ(aligned->DueTime, 9);
  EXPECT_EQ(aligned->CycleStart, 6);

  Step();
  EXPECT_EQ(catchUp->Count, 5);
  EXPECT_EQ(catchUp->DueTime, 18);
  EXPECT_EQ(aligned->Count, 2);
  EXPECT_EQ(aligned->PeriodsCovered, 3);
  EXPECT_EQ(aligned->DueTime, 18);

  // The calls came with the counts as they stood at each firing, in list order per pass.
  std::vector<std::pair<int, int32_t>> seen;
  for (const Call& c : gCalls)
    seen.emplace_back(c.callback, c.count);
  std::vector<std::pair<int, int32_t>> expected = {{6, 1}, {6, 2}, {5, 1}, {6, 3}, {6, 4}, {6, 5}, {5, 2}};
  EXPECT_EQ(seen, expected);
}

TEST_F(GameTimerTest, CountLimitsEndTimersByTheirRule) {
  struct Case {
    bool aligned;
    int32_t countMax;
    int32_t firingsAfterThreeSteps;
    bool activeAfter;
  };
  // Period 8: one firing per step in both modes.
  const Case cases[] = {
      {false, 1, 1, false}, {true, 1, 1, false},  {false, 0, 3, true},  {true, 0, 3, true},
      {false, -1, 3, true}, {true, -1, 1, false}, {false, 2, 2, false}, {true, 2, 2, false},
  };
  for (const Case& c : cases) {
    cGameTimers local;
    RegisterStandard(local);
    gCalls.clear();
    cGameTimer* timer = local.CreateTimer(8, &Callback<1>, c.countMax);
    timer->Aligned = c.aligned ? 1 : 0;
    cRefPtr<cGameTimer> hold = timer;
    for (int i = 0; i < 3; ++i)
      local.AdvanceGameTime(0, 8);
    EXPECT_EQ(static_cast<int>(gCalls.size()), c.firingsAfterThreeSteps) << c.aligned << " " << c.countMax;
    EXPECT_EQ(timer->Active != 0, c.activeAfter) << c.aligned << " " << c.countMax;
    // An ended timer leaves the list at the next pass of its clock, and only then.
    local.AdvanceGameTime(0, 8);
    EXPECT_EQ(local.TimerCount(), c.activeAfter ? 1 : 0);
  }
}

TEST_F(GameTimerTest, ACallbackThatStopsItsTimerEndsTheCatchUpLoop) {
  gStopAt = 1;
  cGameTimer* timer = timers.CreateTimer(2, &Callback<6>, 0);
  Step(); // four periods due
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(timer->Count, 1);
  EXPECT_EQ(timers.TimerCount(), 1);
  Step();
  EXPECT_EQ(timers.TimerCount(), 0);
  EXPECT_EQ(Calls(), 1);
}

// A pass finds its due timers among many waiting ones in list order, wherever they stand: at the
// ends of the groups of eight that it compares at once, in the rest after the last group, behind
// a paused timer and behind the hole of one that ended.
TEST_F(GameTimerTest, APassFiresTheDueTimersAmongManyInListOrder) {
  constexpr int kTimers = 21;
  std::vector<cGameTimer*> list;
  std::vector<int32_t> periods;
  for (int k = 0; k < kTimers; ++k) {
    const bool everyStep = k == 0 || k == 7 || k == 8 || k == 15 || k == 16 || k == 20;
    periods.push_back(everyStep ? 8 : 8 * (k % 5 + 2));
    list.push_back(timers.CreateTimer(periods.back(), &Callback<1>, 0));
  }
  constexpr int kPaused = 3, kEnded = 12;
  list[kPaused]->Pause(timers.GameSecondClock);
  for (int step = 1; step <= 12; ++step) {
    if (step == 3)
      list[kEnded]->Stop();
    gCalls.clear();
    Step();
    const int32_t now = 8 * step;
    std::vector<cGameTimer*> expected, fired;
    for (int k = 0; k < kTimers; ++k)
      if (k != kPaused && !(k == kEnded && step >= 3) && now % periods[k] == 0)
        expected.push_back(list[k]);
    for (const Call& call : gCalls)
      fired.push_back(call.timer);
    EXPECT_EQ(fired, expected) << "step " << step;
  }
  EXPECT_EQ(timers.TimerCount(), kTimers - 1);
}

// New timers join the list at its end whatever left it before: the last timers, the first, the
// whole list; the list then reads the same forwards as it is made, and a pass fires in that order.
TEST_F(GameTimerTest, TimersMadeAfterOthersLeftTheListJoinItAtTheEnd) {
  auto listed = [&] {
    std::vector<cGameTimer*> list;
    for (cGameTimer* timer = timers.Timers; timer != nullptr; timer = timer->Next)
      list.push_back(timer);
    return list;
  };
  cGameTimer* a = timers.CreateTimer(8, &Callback<1>, 0);
  cGameTimer* b = timers.CreateTimer(8, &Callback<2>, 0);
  cGameTimer* c = timers.CreateTimer(8, &Callback<3>, 0);
  c->Stop();
  timers.RemoveInactive(); // the last one leaves
  cGameTimer* d = timers.CreateTimer(8, &Callback<4>, 0);
  EXPECT_EQ(listed(), (std::vector<cGameTimer*>{a, b, d}));
  b->Stop();
  d->Stop();
  timers.RemoveInactive(); // the middle one and the last
  cGameTimer* e = timers.CreateTimer(8, &Callback<5>, 0);
  EXPECT_EQ(listed(), (std::vector<cGameTimer*>{a, e}));
  a->Stop();
  e->Stop();
  timers.RemoveInactive(); // all of them
  cGameTimer* f = timers.CreateTimer(8, &Callback<6>, 0);
  cGameTimer* g = timers.CreateTimer(8, &Callback<7>, 0);
  EXPECT_EQ(listed(), (std::vector<cGameTimer*>{f, g}));
  Step();
  ASSERT_EQ(Calls(), 2);
  EXPECT_EQ(gCalls[0].timer, f);
  EXPECT_EQ(gCalls[1].timer, g);
  g->Stop();
  Step(); // the pass removes the ended last timer itself
  cGameTimer* h = timers.CreateTimer(8, &Callback<8>, 0);
  EXPECT_EQ(listed(), (std::vector<cGameTimer*>{f, h}));
}

TEST_F(GameTimerTest, EachClockLeavesTheOtherClocksTimersAlone) {
  cGameTimer* seconds = timers.CreateTimer(1, &Callback<1>, 0);
  cGameTimer* ms = timers.CreateTimerSecondClock(40, &Callback<9>, 0);
  cGameTimer* deadSeconds = timers.CreateTimer(1, &Callback<1>, 0);
  deadSeconds->Stop();
  timers.AdvanceMsClock(80);
  EXPECT_EQ(seconds->Count, 0);
  EXPECT_EQ(ms->Count, 2);
  EXPECT_EQ(timers.TimerCount(), 3) << "the stopped game-second timer waits for its own clock";
  Step();
  EXPECT_EQ(seconds->Count, 8);
  EXPECT_EQ(ms->Count, 2);
  EXPECT_EQ(timers.TimerCount(), 2);
  EXPECT_EQ(timers.MsClock, 80);
  EXPECT_EQ(timers.GameSecondClock, 8);
}

TEST_F(GameTimerTest, TheRegistryKeepsTheFirstNameAndNumbersInRegistrationOrder) {
  cGameTimers local;
  local.RegisterCallback(&Callback<1>, "KillShot");
  local.RegisterCallback(&Callback<1>, "KillUnit");
  local.RegisterCallback(&Callback<2>, "KillShot");
  ASSERT_EQ(local.Callbacks.size(), 2u);
  EXPECT_EQ(local.FindCallback(&Callback<1>)->name, "KillShot");
  EXPECT_EQ(local.FindCallback(&Callback<2>)->number, 2);
  EXPECT_EQ(local.FindCallbackByName("KillShot")->callback, &Callback<1>) << "first in registry order";
  EXPECT_EQ(local.FindCallbackByName("KillUnit"), nullptr);
  EXPECT_EQ(local.FindCallback(&Callback<3>), nullptr);
}

TEST_F(GameTimerTest, PauseHoldsTheDueTimeAndThePercentage) {
  cGameTimer* timer = timers.CreateTimer(64, &Callback<7>, 0);
  timers.AdvanceGameTime(0, 16);
  EXPECT_EQ(timer->GetPercent(timers.GameSecondClock), 25);
  timer->Pause(timers.GameSecondClock);
  EXPECT_EQ(timer->GetPercent(timers.GameSecondClock), 25);
  timers.AdvanceGameTime(0, 100); // past the old due time: a paused timer does not fire
  EXPECT_EQ(timer->Count, 0);
  EXPECT_EQ(timer->GetPercent(timers.GameSecondClock), 25);
  timer->Resume(timers.GameSecondClock);
  EXPECT_EQ(timer->DueTime, 116 + 48);
  EXPECT_EQ(timer->GetPercent(timers.GameSecondClock), 25);
  timers.AdvanceGameTime(0, 16);
  EXPECT_EQ(timer->GetPercent(timers.GameSecondClock), 50);
  timers.AdvanceGameTime(0, 32);
  EXPECT_EQ(timer->Count, 1);

  // A run with a count limit reports its share of the whole run.
  cGameTimer* run = timers.CreateTimer(10, &Callback<7>, 4);
  timers.AdvanceGameTime(0, 25);
  EXPECT_EQ(run->Count, 2);
  EXPECT_EQ(run->GetPercent(timers.GameSecondClock), 62); // (2 * 10 + 5) * 100 / 40

  // Nor does a paused aligned timer fire.
  cGameTimer* aligned = timers.CreateTimer(4, &Callback<7>, 0);
  aligned->Aligned = 1;
  aligned->Pause(timers.GameSecondClock);
  timers.AdvanceGameTime(0, 16);
  EXPECT_EQ(aligned->Count, 0);
}

TEST_F(GameTimerTest, APeriodBelowOneIsRaisedToOne) {
  cGameTimer* zero = timers.CreateTimer(0, &Callback<1>, 0);
  cGameTimer* negative = timers.CreateScriptTimer(-5, "", "f", 0);
  EXPECT_EQ(zero->Period, 1);
  EXPECT_EQ(negative->Period, 1);
  Step();
  EXPECT_EQ(zero->Count, 8);
  EXPECT_NE(dir.ReadFile("scripterr.log").find("perioda"), std::string::npos);

  // A period of 0 that reached a timer by another road gives no percentage, not a crash.
  zero->Period = 0;
  EXPECT_EQ(zero->GetPercent(100), 0);
}

TEST_F(GameTimerTest, ARecordWithAPeriodBelowOneLoadsWithPeriodOne) {
  fixtures::ArchiveRunner runner;
  cGameTimer* timer = timers.CreateTimer(5, &Callback<1>, 0);
  timer->Period = -3;
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(*timer); });
  cRefPtr<cGameTimer> loaded = AdoptRef(new cGameTimer);
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { a.SerializeObject(*loaded); }), 1);
  EXPECT_EQ(loaded->Period, 1);
}

// The members of a timer by their identifiers, as member access finds them.
ScriptConstant Member(cGameTimer* timer, MemberName name) {
  auto found = timer->members.find(ScriptConstant(cRefPtr<ScriptObject>(MemberId(name)), false));
  EXPECT_NE(found, timer->members.end());
  return found == timer->members.end() ? ScriptConstant() : found->second;
}

ScriptConstant CallMember(cGameTimer* timer, MemberName name) {
  ScriptConstant member = Member(timer, name);
  auto* function = dynamic_cast<ScriptFunction*>(member.objectValue.Get());
  EXPECT_NE(function, nullptr);
  ScriptConstant result;
  ScriptCallContext context;
  if (function != nullptr)
    function->Call(&context, &result, nullptr);
  return result;
}

TEST_F(GameTimerTest, ProcentReadsTheTimersOwnClockAndStopsWhenTheTimerLeavesTheList) {
  cGameTimer* timer = timers.CreateTimerSecondClock(100, &Callback<9>, 0);
  cRefPtr<cGameTimer> hold = timer;
  timers.AdvanceMsClock(40);
  Step(); // the game-second clock does not move this timer
  EXPECT_EQ(CallMember(timer, "Procent").intValue, 40);
  timer->Stop();
  timers.AdvanceMsClock(20); // removed in this pass, at ms 60
  EXPECT_EQ(timers.TimerCount(), 0);
  timers.AdvanceMsClock(20);
  EXPECT_EQ(CallMember(timer, "Procent").intValue, 60);
  EXPECT_EQ(timer->GetPercent(80), 80) << "program code passes the clock itself";
}

TEST_F(GameTimerTest, ScriptTimersCallTheirFunctionWithTheTimerAndItsMembers) {
  RegisterScriptMemberIds(&gScriptGlobals);
  dir.WriteFile("timer.scr", "function fire(t) {\n"
                             "  t.tag := t.tag + t.Count * 10 + t.Procent();\n"
                             "  t.Text := t.Text + \"x\";\n"
                             "  if (t.Count == 2) { t.Release(); };\n"
                             "}\n");
  cGameTimer* timer = timers.CreateScriptTimer(3, "timer.scr", "fire", 0);
  timer->Key = 5;
  cRefPtr<cGameTimer> hold = timer;
  Step(); // two periods are due; the second call ends the run
  EXPECT_EQ(timer->Count, 2);
  EXPECT_EQ(timer->Text, "xx");
  // Procent reads the advanced clock (8) against each firing's cycle start (3, then 6).
  int32_t first = 10 + (1 * 3 - 3 + 8) * 100 / 3;
  int32_t second = 20 + (2 * 3 - 6 + 8) * 100 / 3;
  EXPECT_EQ(timer->tag, first + second);
  EXPECT_EQ(timer->Active, 0);
  Step();
  EXPECT_EQ(timers.TimerCount(), 0);
  EXPECT_EQ(gSaves, 0);

  // The bound members read and write the fields themselves; the natives are member functions.
  ScriptConstant key = Member(timer, "Key");
  auto* variable = dynamic_cast<ScriptVariable*>(key.objectValue.Get());
  ASSERT_NE(variable, nullptr);
  ScriptConstant value;
  ScriptCallContext context;
  variable->Evaluate(&context, &value);
  EXPECT_EQ(value.intValue, 5);
  EXPECT_EQ(Member(timer, "Procent").objectValue->Describe(), "Native function no counted");
  EXPECT_EQ(timer->members.size(), 8u);
  timer->RegisterMembers();
  EXPECT_EQ(timer->members.size(), 8u);
}

TEST_F(GameTimerTest, AScriptThatCannotBeLoadedMakesAnEmergencySaveAndTheRunGoesOn) {
  cGameTimer* timer = timers.CreateScriptTimer(4, "missing.scr", "fire", 2);
  Step();
  EXPECT_EQ(gSaves, 2);
  EXPECT_EQ(timer->Count, 2);
  EXPECT_EQ(timer->Active, 0);
}

TEST_F(GameTimerTest, TheUnitOfATimerResolvesWhileItLives) {
  cUnit& unit = gWorld.objekty.units[21];
  cUnit& other = gWorld.objekty.units[22];
  unit.flags = kUnitAlive;
  other.flags = kUnitAlive;
  cGameTimer* withUnit = timers.CreateTimer(100, &Callback<1>, 0);
  withUnit->Unit = &unit;
  unit.timer = withUnit;
  cGameTimer* deadUnit = timers.CreateTimer(100, &Callback<1>, 0);
  deadUnit->Unit = &other;
  other.timer = deadUnit;
  other.flags = 0;
  cRefPtr<cGameTimer> hold = deadUnit;

  EXPECT_EQ(CallMember(withUnit, "GetUnit").objectValue.Get(), &unit);
  ScriptConstant none = CallMember(deadUnit, "GetUnit");
  EXPECT_EQ(none.type, kValueObject);
  EXPECT_EQ(none.objectValue.Get(), nullptr);

  // Removal clears the live unit's timer reference; a dead unit is left alone.
  deadUnit->Stop();
  Step();
  EXPECT_EQ(other.timer, deadUnit);
  withUnit->Stop();
  EXPECT_EQ(unit.timer, withUnit) << "a stopped timer stays until the pass";
  Step();
  EXPECT_EQ(unit.timer, nullptr);

  // A saved timer writes its unit as the handle's slot and serial; a dead unit as none.
  fixtures::ArchiveRunner runner;
  cGameTimer* saved = timers.CreateTimer(100, &Callback<1>, 0);
  saved->Unit = &unit;
  std::string bytes = runner.Save([&](SerialArchive& a) { saved->Serialize(a); });
  size_t unitAt = 1 + 4 * 2 + 3 * 5 + 6 * 4 + 4 + 4;
  EXPECT_EQ(bytes.substr(unitAt, 8), U32(22) + U32(unit.serial));
  unit.flags = 0;
  bytes = runner.Save([&](SerialArchive& a) { saved->Serialize(a); });
  EXPECT_EQ(bytes.substr(unitAt, 8), U32(0) + U32(0));
  // The slots give their timers back as a unit's release does, so no later test of this
  // process meets a slot naming a timer these timers free.
  unit.timer = nullptr;
  other.timer = nullptr;
  unit.Clear();
  other.Clear();
}

TEST(GameTimerDeathTest, AnUnregisteredCallbackEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDirectory dir;
  EXPECT_EXIT(
      {
        cGameTimers timers;
        timers.CreateTimer(5, &Callback<1>, 0);
      },
      testing::ExitedWithCode(3), "Pokus o vytvoreni timeru s neregistrovanym callbackem");
  EXPECT_EXIT(
      {
        cGameTimers timers;
        timers.RegisterCallback(&Callback<1>, "KillUnit");
        cGameTimer* timer = timers.CreateTimer(5, &Callback<1>, 0);
        timer->Callback = &Callback<2>;
        fixtures::ArchiveRunner runner;
        runner.Save([&](SerialArchive& a) { a.SerializeObject(timers); });
      },
      testing::ExitedWithCode(3), "Pokus o ulozeni timeru s neregistrovanym callbackem");
  std::string unknownName =
      Str("cGameTimers") + Bytes({1}) + U32(0) + U32(0) + U32(0) + U32(1) + Str("Nobody");
  EXPECT_EXIT(
      {
        cGameTimers timers;
        fixtures::ArchiveRunner runner;
        runner.Load(unknownName, {}, [&](SerialArchive& a) { a.SerializeObject(timers); });
      },
      testing::ExitedWithCode(3), "Pokus o nacteni timeru s neregistrovanym callbackem");
}

// ---- Check points ----

using fixtures::SyncCapture;
using fixtures::SyncEntry;

struct Expected {
  uint16_t line;
  uint16_t kind;
  uint32_t value;
};

std::vector<Expected> Lines(const std::vector<SyncEntry>& records) {
  std::vector<Expected> out;
  for (const SyncEntry& r : records)
    out.push_back({r.line, r.Kind(), r.value});
  return out;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.line == b.line && a.kind == b.kind && a.value == b.value;
}
void PrintTo(const Expected& e, std::ostream* os) { *os << e.line << "/" << e.kind << "=" << e.value; }

TEST_F(GameTimerTest, TheTraceRecordsEachTracedTimerAtCreationAndEveryPass) {
  // Shot slot 12 is in use with effect definition 42 at (1.5, -2); slot 13 is not.
  sEffectDefinition definition;
  definition.Id = 42;
  cShot& inUse = gWorld.shots.shots[12];
  inUse.slot = 12;
  inUse.definition = &definition;
  inUse.flight.x = 1.5f;
  inUse.flight.y = -2.0f;
  SyncCapture capture;
  cGameTimer* hail = timers.CreateTimer(3, &Callback<2>, 4); // trace kind 2: with the tag
  hail->tag = 11;
  hail->Key = 13;
  cGameTimer* shot = timers.CreateTimerSecondClock(30, &Callback<9>, 0); // kind 7
  shot->tag = 12;
  timers.CreateTimerSecondClock(30, &Callback<9>, 0)->tag = 13; // not in use: no shot values
  timers.CreateTimer(3, &Callback<7>, 0);                       // no trace kind
  timers.CreateScriptTimer(3, "", "f", 0);                      // no native callback
  timers.CreatingLocalTimers = 1;
  timers.CreateTimer(3, &Callback<5>, 0); // local
  timers.CreatingLocalTimers = 0;
  cGameTimer* kill = timers.CreateTimer(3, &Callback<5>, 0); // kind 5: no tag
  kill->tag = 99;
  Step();
  timers.AdvanceMsClock(40);
  std::vector<SyncEntry> records = fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
  inUse.slot = 0;
  inUse.definition = nullptr;

  auto trace = [](uint32_t number, bool active, int32_t start, int32_t due, int32_t count, int32_t countMax,
                  int32_t cycle, int32_t period, std::vector<Expected> middle, int32_t key, bool msClock) {
    std::vector<Expected> t = {{221, kSyncValue, number},
                               {222, kSyncBool, active ? 1u : 0u},
                               {223, kSyncBool, 1},
                               {224, kSyncInt, static_cast<uint32_t>(start)},
                               {225, kSyncInt, static_cast<uint32_t>(due)},
                               {226, kSyncInt, static_cast<uint32_t>(count)},
                               {227, kSyncInt, static_cast<uint32_t>(countMax)},
                               {228, kSyncInt, static_cast<uint32_t>(cycle)},
                               {229, kSyncInt, static_cast<uint32_t>(period)}};
    t.insert(t.end(), middle.begin(), middle.end());
    t.push_back({243, kSyncInt, static_cast<uint32_t>(key)});
    t.push_back({244, kSyncBool, 0});
    t.push_back({245, kSyncBool, msClock ? 1u : 0u});
    return t;
  };
  const std::vector<Expected> shotValues = {{238, kSyncInt, 42},
                                            {239, kSyncFloat, std::bit_cast<uint32_t>(1.5f)},
                                            {240, kSyncFloat, std::bit_cast<uint32_t>(-2.0f)}};
  std::vector<Expected> expected;
  auto add = [&](const std::vector<Expected>& part) {
    expected.insert(expected.end(), part.begin(), part.end());
  };
  // At creation, before the creators set their words.
  add(trace(2, true, 0, 3, 0, 4, 0, 3, {{232, kSyncInt, 0}}, 0, false));
  add(trace(9, true, 0, 30, 0, 0, 0, 30, {}, 0, true));
  add(trace(9, true, 0, 30, 0, 0, 0, 30, {}, 0, true));
  add(trace(5, true, 0, 3, 0, 0, 0, 3, {}, 0, false));
  // The game-second pass traces before it fires; the ms pass traces the shot timer alone.
  add(trace(2, true, 0, 3, 0, 4, 0, 3, {{232, kSyncInt, 11}}, 13, false));
  add(trace(5, true, 0, 3, 0, 0, 0, 3, {}, 0, false));
  add(trace(9, true, 0, 30, 0, 0, 0, 30, shotValues, 0, true));
  add(trace(9, true, 0, 30, 0, 0, 0, 30, {}, 0, true));
  EXPECT_EQ(Lines(records), expected);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(records[i].sequence, i);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].tag >> 5, SourceNameChecksum("Kelmarod/gtimer.cpp"));
}

// A scenario of several timers over twenty steps, with pauses and stops from callbacks.
std::vector<SyncEntry> RunScenario() {
  cGameTimers timers;
  RegisterStandard(timers);
  SyncCapture capture;
  gStopAt = 3;
  cGameTimer* a = timers.CreateTimer(5, &Callback<2>, 0);
  a->tag = 1;
  cGameTimer* b = timers.CreateTimer(7, &Callback<6>, 10);
  b->Aligned = 1;
  cRefPtr<cGameTimer> holdB = b; // stopped by its callback before the scenario resumes it
  cGameTimer* c = timers.CreateTimerSecondClock(15, &Callback<10>, 0);
  for (int step = 0; step < 20; ++step) {
    if (step == 4)
      b->Pause(timers.GameSecondClock);
    if (step == 9)
      b->Resume(timers.GameSecondClock);
    if (step == 12)
      timers.CreateTimer(2, &Callback<4>, 5)->tag = step;
    timers.AdvanceMsClock(40);
    timers.AdvanceGameTime(0, 8);
  }
  (void)c;
  gStopAt = 0;
  return fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
}

TEST_F(GameTimerTest, TwoRunsOfOneScenarioRecordTheSameCheckPoints) {
  std::vector<SyncEntry> first = RunScenario();
  std::vector<SyncEntry> second = RunScenario();
  // The lists cover the whole run, the timer created at step 12 included.
  bool lateTimerTraced = false;
  for (const SyncEntry& r : first)
    lateTimerTraced |= r.line == 232 && r.value == 12;
  EXPECT_TRUE(lateTimerTraced);
  EXPECT_EQ(first, second);
}

// A run in which callbacks change timers further down the list: A stops D, moves E's due time
// to now and resumes the paused C; B pauses H; the millisecond timer F appends a timer and at
// last ends them all. Each firing is logged as "tag:count@clock", each step's end as "n" with
// the timers still listed.
struct OrderRun {
  cGameTimers timers;
  cGameTimer *c = nullptr, *d = nullptr, *e = nullptr, *h = nullptr;
  std::vector<std::string> log;
};
OrderRun* gOrderRun = nullptr;

void OrderCallback(cGameTimer* timer) {
  OrderRun& run = *gOrderRun;
  const int32_t clock = timer->OnMsClock ? run.timers.MsClock : run.timers.GameSecondClock;
  run.log.push_back(std::to_string(timer->tag) + ":" + std::to_string(timer->Count) + "@" + std::to_string(clock));
  if (timer->tag == 1 && timer->Count == 2)
    run.d->Stop();
  if (timer->tag == 1 && timer->Count == 3)
    run.e->SetDueTime(clock);
  if (timer->tag == 1 && timer->Count == 5)
    run.c->Resume(clock);
  if (timer->tag == 2 && timer->Count == 2)
    run.h->Pause(clock);
  if (timer->tag == 6 && timer->Count == 3)
    run.timers.CreateTimer(1, &OrderCallback, 0)->tag = 7;
  if (timer->tag == 6 && timer->Count == 9)
    run.timers.DeactivateAll();
}

std::vector<std::string> RunOrderScenario() {
  OrderRun run;
  gOrderRun = &run;
  run.timers.RegisterCallback(&OrderCallback, "OrderCallback");
  auto make = [&](int32_t period, int32_t tag, bool msClock = false) {
    cGameTimer* t = msClock ? run.timers.CreateTimerSecondClock(period, &OrderCallback, 0)
                            : run.timers.CreateTimer(period, &OrderCallback, 0);
    t->tag = tag;
    return t;
  };
  make(5, 1);
  cGameTimer* b = make(3, 2);
  b->Aligned = 1;
  b->CountMax = 4;
  run.c = make(12, 3);
  run.c->Pause(0);
  run.d = make(4, 4);
  run.e = make(1000, 5);
  run.h = make(2, 8);
  make(60, 6, true);
  for (int step = 0; step < 16; ++step) {
    run.timers.AdvanceMsClock(40);
    run.timers.AdvanceGameTime(0, 8);
    run.log.push_back(std::to_string(run.timers.TimerCount()));
  }
  gOrderRun = nullptr;
  return run.log;
}

TEST_F(GameTimerTest, PassesFireAndRemoveAlikeWhetherOrNotCheckPointsAreRecorded) {
  std::vector<std::string> quiet = RunOrderScenario();
  std::vector<std::string> recorded;
  {
    // While check points are recorded every timer of the clock is visited, as the list walk does.
    SyncCapture capture;
    recorded = RunOrderScenario();
  }
  EXPECT_EQ(quiet, recorded);
  auto logged = [&](const std::string& entry) { return std::count(quiet.begin(), quiet.end(), entry); };
  // A's third firing (at 16) moves E to 16, and E, further down, fires in that same pass.
  EXPECT_EQ(logged("1:3@16"), 1);
  EXPECT_EQ(logged("5:1@16"), 1);
  // D fires no more once A has stopped it.
  EXPECT_EQ(logged("4:2@8"), 1);
  EXPECT_EQ(logged("4:3@16"), 0);
  // H is paused by B's second firing before H is reached in that pass.
  EXPECT_EQ(logged("2:2@16"), 1);
  EXPECT_EQ(logged("8:5@16"), 0);
  // C, resumed at 32 with 12 to go, fires at 48; the timer appended at 32 by F with period 1
  // catches up eight times at 40. After DeactivateAll the game-second timers leave with the next
  // game-second pass and F with the next millisecond pass.
  EXPECT_EQ(logged("3:1@48"), 1);
  EXPECT_EQ(logged("7:8@40"), 1);
  EXPECT_EQ(logged("7:9@40"), 0);
  ASSERT_GE(quiet.size(), 3u);
  EXPECT_EQ(quiet[quiet.size() - 3], "1");
  EXPECT_EQ(quiet.back(), "0");
}

// ---- Prefetch ----

// The events of one pass: a prefetch of a timer (stage 0 or 1) or its visit (-1).
std::vector<std::pair<const cGameTimer*, int>> gEvents;
cGameTimers* gPassTimers = nullptr;
cGameTimer* gVictim = nullptr;
void PrefetchLogged(const cGameTimer* timer, int stage) { gEvents.emplace_back(timer, stage); }
void VisitLogged(cGameTimer* timer) { gEvents.emplace_back(timer, -1); }
// Visits, then ends and removes the victim at once (its record is freed).
void RemoveVictim(cGameTimer* timer) {
  VisitLogged(timer);
  gVictim->Stop();
  gPassTimers->RemoveInactive();
}

TEST_F(GameTimerTest, APassAsksTheCallbacksPrefetchForTheDueTimersAheadBeforeTheirVisits) {
  timers.RegisterCallback(&VisitLogged, "VisitLogged");
  timers.RegisterCallback(&RemoveVictim, "RemoveVictim");
  timers.SetCallbackPrefetch(&VisitLogged, &PrefetchLogged);
  timers.SetCallbackPrefetch(&RemoveVictim, &PrefetchLogged);
  timers.SetCallbackPrefetch(&Callback<1>, nullptr); // an unknown callback is left alone
  gPassTimers = &timers;
  gEvents.clear();
  // In table order: due timers, the remover at 2 and its victim at 5, one waiting for a later
  // time at 7, a paused one at 9.
  std::vector<cGameTimer*> order;
  for (int i = 0; i < 14; ++i)
    order.push_back(timers.CreateTimerSecondClock(i == 7 ? 80 : 40, i == 2 ? &RemoveVictim : &VisitLogged, 0));
  gVictim = order[5];
  order[9]->Pause(timers.MsClock);
  timers.AdvanceMsClock(40);

  const auto events = [&](const cGameTimer* timer) {
    std::vector<int> stages;
    for (const auto& [t, stage] : gEvents)
      if (t == timer)
        stages.push_back(stage);
    return stages;
  };
  // Each timer is asked for from the visits four and two due entries before it (stage 0, then
  // 1), before its own visit; the timers the pass passes by (the waiting 7, the paused 9) are no
  // places. The first ones of the pass lose the stages that no visit before them asks. The
  // remover's visit changed other entries, so the pass listed the due entries after it again:
  // without the victim, 8 came from four places ahead to three and was asked for stage 1 only.
  const std::vector<std::pair<int, std::vector<int>>> expected = {
      {0, {-1}},       {1, {-1}},       {2, {1, -1}},     {3, {1, -1}},     {4, {0, 1, -1}},
      {6, {0, 1, -1}}, {8, {1, -1}},    {10, {0, 1, -1}}, {11, {0, 1, -1}}, {12, {0, 1, -1}},
      {13, {0, 1, -1}},
  };
  for (const auto& [index, stages] : expected)
    EXPECT_EQ(events(order[index]), stages) << index;
  // The victim was asked for before the remover's visit freed it, then never again; the waiting
  // and the paused timer never.
  EXPECT_EQ(events(gVictim), std::vector<int>{0});
  EXPECT_TRUE(events(order[7]).empty());
  EXPECT_TRUE(events(order[9]).empty());
  gPassTimers = nullptr;
  gVictim = nullptr;
}

// At the very end of the clock a removed timer's hole has come too (its wake value is the
// highest): the pass neither visits it nor gives it to a prefetch.
TEST_F(GameTimerTest, AHoleAtTheEndOfTheClockIsPassedOverAndNeverAskedFor) {
  timers.RegisterCallback(&VisitLogged, "VisitLogged");
  timers.RegisterCallback(&RemoveVictim, "RemoveVictim");
  timers.SetCallbackPrefetch(&VisitLogged, &PrefetchLogged);
  timers.SetCallbackPrefetch(&RemoveVictim, &PrefetchLogged);
  gPassTimers = &timers;
  gEvents.clear();
  timers.MsClock = INT32_MAX - 40;
  std::vector<cGameTimer*> order;
  // One firing each: past the end of the clock a due time wraps to the lowest values.
  for (int i = 0; i < 12; ++i)
    order.push_back(timers.CreateTimerSecondClock(40, i == 0 ? &RemoveVictim : &VisitLogged, 1));
  gVictim = order[6];
  timers.AdvanceMsClock(40);
  ASSERT_EQ(timers.MsClock, INT32_MAX);
  std::vector<const cGameTimer*> visited;
  for (const auto& [t, stage] : gEvents) {
    EXPECT_NE(t, nullptr);
    if (stage == -1)
      visited.push_back(t);
  }
  std::vector<const cGameTimer*> expected(order.begin(), order.end());
  expected.erase(expected.begin() + 6);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(timers.TimerCount(), 11);
  gPassTimers = nullptr;
  gVictim = nullptr;
}

// ---- Calendar ----

TEST_F(GameTimerTest, TheCalendarStartsAMinuteAndASecondLateAndShowsTheOffsetYear) {
  timers.SetDateTime(1200, 1, 1, 10, 0, 0);
  CalendarTime t = timers.Now();
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(timers.ShownYear(), 1200);
  EXPECT_EQ(timers.YearOffset, 1100);
  EXPECT_EQ(timers.GameSecondClock, 0);
  EXPECT_EQ(timers.MsClock, 0);
  EXPECT_FALSE(timers.IsNight());

  struct HourCase {
    int32_t hour;
    bool night;
  };
  for (HourCase c :
       {HourCase{0, true}, {5, true}, {6, false}, {19, false}, {21, false}, {22, true}, {23, true}}) {
    timers.SetDateTime(1200, 1, 1, c.hour, 0, 0);
    EXPECT_EQ(timers.IsNight(), c.night) << c.hour;
  }

  // Month index 1 of the underlying year 2000 has 29 days.
  timers.SetDateTime(1200, 1, 1, 10, 0, 0);
  timers.AdvanceGameTime(18 * 24 * 60, 0);
  EXPECT_EQ(timers.Now().day, 19);
  EXPECT_EQ(timers.GameSecondClock, 18 * 86400);
  timers.AdvanceGameTime(11 * 24 * 60, 0);
  EXPECT_EQ(timers.Now().month, 2);
  EXPECT_EQ(timers.Now().day, 1);

  // Every field carries into the next: the last second of the year becomes a new year.
  timers.SetDateTime(1250, 11, 31, 23, 59, 59);
  t = timers.Now();
  EXPECT_EQ(t.month, 0);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(timers.ShownYear(), 1251);
  EXPECT_EQ(timers.Calendar, CalendarSeconds(101, 0, 1, 0, 1, 0));
  EXPECT_EQ(CalendarSeconds(70, 0, 1, 0, 0, 0), 0);
  EXPECT_EQ(CalendarSeconds(100, 0, 1, 0, 0, 0), 946684800);
}

TEST(CalendarHour, IsTheHourOfTheBrokenDownCalendarBeforeAndAfter1970) {
  for (int64_t seconds = INT32_MIN; seconds <= INT32_MAX; seconds += 599) {
    const int32_t s = static_cast<int32_t>(seconds);
    ASSERT_EQ(CalendarHour(s), BreakDownCalendar(s).hour) << s;
  }
  for (int32_t s : {INT32_MIN, -86401, -86400, -3601, -3600, -1, 0, 3599, 3600, 86399, 86400, INT32_MAX})
    EXPECT_EQ(CalendarHour(s), BreakDownCalendar(s).hour) << s;
  EXPECT_EQ(CalendarHour(-1), 23);
}

// ---- Saved form ----

struct TimerBytes {
  bool active = true;
  bool running = true;
  std::string scriptFile, functionName, text;
  int32_t start = 0, due = 0, count = 0, countMax = 0, tag = 0, key = 0;
  bool aligned = false;
  int32_t periodsCovered = 0;
  uint32_t unitSlot = 0, unitSerial = 0;
  bool msClock = false;
  int32_t period = 0, cycleStart = 0;
  uint32_t identity = 0;

  std::string Record() const {
    auto i = [](int32_t v) { return U32(static_cast<uint32_t>(v)); };
    return Bytes({2}) + Bool(active) + Bool(running) + Str(scriptFile) + Str(functionName) + Str(text) +
           i(start) + i(due) + i(count) + i(countMax) + i(tag) + i(key) + Bool(aligned) + i(periodsCovered) +
           U32(unitSlot) + U32(unitSerial) + Bool(msClock) + i(period) + i(cycleStart) + U32(identity);
  }
};

struct GameTimerSaveTest : GameTimerTest {
  fixtures::ArchiveRunner runner;
  cGameTimer* first = nullptr;
  cGameTimer* second = nullptr;
  cGameTimer* third = nullptr;

  // A manager at game second 8 with a native, a script and a stopped millisecond timer.
  void Build() {
    timers.SetDateTime(1200, 1, 1, 10, 0, 0);
    timers.LightMode = 1;
    Step();
    first = timers.CreateTimer(10, &Callback<6>, 0);
    first->tag = 7;
    first->Key = 9;
    first->Text = "a";
    second = timers.CreateScriptTimer(5, "maps/m.scr", "Tick", 3);
    second->Aligned = 1;
    third = timers.CreateTimerSecondClock(40, &Callback<9>, 1);
    third->Stop();
  }

  std::string Expected(uint32_t id1, uint32_t id2, uint32_t id3) const {
    TimerBytes t1;
    t1.start = t1.cycleStart = 8;
    t1.due = 18;
    t1.period = 10;
    t1.tag = 7;
    t1.key = 9;
    t1.text = "a";
    t1.identity = id1;
    TimerBytes t2;
    t2.scriptFile = "maps/m.scr";
    t2.functionName = "Tick";
    t2.start = t2.cycleStart = 8;
    t2.due = 13;
    t2.period = 5;
    t2.countMax = 3;
    t2.aligned = true;
    t2.identity = id2;
    TimerBytes t3;
    t3.active = false;
    t3.due = 40;
    t3.period = 40;
    t3.countMax = 1;
    t3.msClock = true;
    t3.identity = id3;
    return Bytes({1}) + U32(1) + U32(1100) + U32(8) + U32(3) + Str("KillUnit") + Str("cGameTimer") +
           t1.Record() + Str("") + Str("cGameTimer") + t2.Record() + Str("ShotTest") + Str("cGameTimer") +
           t3.Record();
  }
};

TEST_F(GameTimerSaveTest, AManagerOfThreeTimersSavesItsBytesAndLoadsBackRelinked) {
  Build();
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(timers); });
  EXPECT_EQ(bytes, Str("cGameTimers") + Expected(first->Identity, second->Identity, third->Identity));
  EXPECT_EQ(first->SavedIdentity, first->Identity) << "saving copies the identity";

  // The loading program registered its callbacks in another order: names, not numbers, link.
  cGameTimers loaded;
  for (auto it = StandardCallbacks().rbegin(); it != StandardCallbacks().rend(); ++it)
    loaded.RegisterCallback(it->first, it->second);
  loaded.MsClock = 1234;
  loaded.Calendar = 5678;
  cGameTimer* old = loaded.CreateTimer(3, &Callback<1>, 0);
  cRefPtr<cGameTimer> holdOld = old;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
  EXPECT_EQ(old->Active, 0) << "the timers that ran before the load end";
  EXPECT_EQ(loaded.TimerCount(), 4);
  EXPECT_EQ(loaded.LightMode, 1);
  EXPECT_EQ(loaded.YearOffset, 1100);
  EXPECT_EQ(loaded.GameSecondClock, 8);
  EXPECT_EQ(loaded.MsClock, 40) << "five times the game-second clock, as the step moves them";
  EXPECT_EQ(loaded.Calendar, 5678) << "not part of the saved form";

  std::vector<cGameTimer*> list;
  for (cGameTimer* t = loaded.Timers->Next; t != nullptr; t = t->Next)
    list.push_back(t);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Callback, &Callback<6>);
  EXPECT_EQ(list[1]->Callback, nullptr);
  EXPECT_EQ(list[2]->Callback, &Callback<9>);
  EXPECT_EQ(list[2]->Active, 0);
  EXPECT_EQ(list[1]->FunctionName, "Tick");
  EXPECT_EQ(list[0]->Local, 0);
  EXPECT_EQ(list[0]->SavedIdentity, first->Identity);
  EXPECT_EQ(list[0]->Identity, first->Identity) << "a loaded timer keeps its identity, so it saves as it was";
  EXPECT_EQ(list[1]->Identity, second->Identity);
  const uint32_t fresh = loaded.CreateTimer(5, &Callback<1>, 0)->Identity;
  for (cGameTimer* t : list)
    EXPECT_NE(fresh, t->Identity) << "a new timer is numbered past the loaded ones";
  EXPECT_EQ(list[0]->members.size(), 8u) << "members registered again after the load";

  // Holders find their timers by the saved identity, each identity once; an ended timer is
  // found by nobody.
  EXPECT_EQ(loaded.ClaimTimer(first->Identity), list[0]);
  EXPECT_EQ(loaded.ClaimTimer(first->Identity), nullptr);
  EXPECT_EQ(loaded.ClaimTimer(second->Identity), list[1]);
  EXPECT_EQ(loaded.ClaimTimer(third->Identity), nullptr);
  EXPECT_EQ(loaded.ClaimTimer(0), nullptr);

  // The loaded timers run on: the first is due at game second 18.
  loaded.AdvanceGameTime(0, 10);
  EXPECT_EQ(list[0]->Count, 1);
  EXPECT_EQ(loaded.TimerCount(), 4) << "the three loaded and the new one";
}

TEST_F(GameTimerSaveTest, AnIdentityAFileGivesTwoTimersIsKeptByTheFirstOnly) {
  Build();
  cGameTimers loaded;
  RegisterStandard(loaded);
  const std::string bytes = Str("cGameTimers") + Expected(first->Identity, first->Identity, 0);
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
  ASSERT_EQ(loaded.TimerCount(), 3);
  cGameTimer* a = loaded.Timers;
  cGameTimer* b = a->Next;
  cGameTimer* c = b->Next;
  EXPECT_EQ(a->Identity, first->Identity);
  EXPECT_NE(b->Identity, first->Identity);
  EXPECT_NE(c->Identity, 0u) << "a timer saved without identity gets one";
  EXPECT_NE(b->Identity, c->Identity);
  EXPECT_EQ(b->SavedIdentity, first->Identity) << "holders still find the second by what the file said";
}

TEST_F(GameTimerSaveTest, LoadedShotTimersRunOnTheClockOfTheSavedGame) {
  // A shot timer due at 140 ms, saved at game second 8 (40 ms).
  Build();
  timers.AdvanceMsClock(40); // the rest of the step that Build made
  cGameTimer* shot = timers.CreateTimerSecondClock(100, &Callback<9>, 0);
  ASSERT_EQ(shot->DueTime, 140);
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(timers); });
  cGameTimers loaded;
  RegisterStandard(loaded);
  loaded.MsClock = 100000; // a program that has run much longer
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
  gCalls.clear();
  loaded.AdvanceMsClock(40);
  loaded.AdvanceMsClock(40);
  EXPECT_EQ(Calls(), 0) << "not due before 140 ms";
  loaded.AdvanceMsClock(40);
  EXPECT_EQ(Calls(), 1);
}

TEST_F(GameTimerSaveTest, WrongVersionsAreRefused) {
  Build();
  std::string body = Expected(first->Identity, second->Identity, third->Identity);
  for (int version : {0, 200}) {
    cGameTimers loaded;
    loaded.LightMode = 77;
    std::string damaged = Str("cGameTimers") + Bytes({version}) + body.substr(1);
    EXPECT_EQ(runner.Load(damaged, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), -10) << version;
    EXPECT_EQ(loaded.LightMode, 77) << "refused before any field";
  }
  {
    // Version 2 is read whole, timers included, and then refused.
    cGameTimers loaded;
    RegisterStandard(loaded);
    std::string later = Str("cGameTimers") + Bytes({2}) + body.substr(1);
    EXPECT_EQ(runner.Load(later, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), -10);
    EXPECT_EQ(loaded.TimerCount(), 3);
    EXPECT_EQ(loaded.LightMode, 1);
  }
  {
    cGameTimers loaded;
    RegisterStandard(loaded);
    TimerBytes t;
    std::string record = t.Record();
    record[0] = 3;
    std::string oneTimer = Str("cGameTimers") + Bytes({1}) + U32(0) + U32(0) + U32(0) + U32(1) + Str("") +
                           Str("cGameTimer") + record;
    EXPECT_EQ(runner.Load(oneTimer, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), -10);
    EXPECT_EQ(loaded.TimerCount(), 0);
  }
  {
    // A negative count loads no timer.
    cGameTimers loaded;
    std::string none = Str("cGameTimers") + Bytes({1}) + U32(0) + U32(0) + U32(0) + U32(0xFFFFFFFF);
    EXPECT_EQ(runner.Load(none, {}, [&](SerialArchive& a) { a.SerializeObject(loaded); }), 1);
    EXPECT_EQ(loaded.TimerCount(), 0);
  }
}

TEST_F(GameTimerSaveTest, TheTimerClassGlue) {
  cGameTimer prototype;
  cSerializable* made = prototype.CreateInstance();
  auto* timer = dynamic_cast<cGameTimer*>(made);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->GetTypeName(), "cGameTimer");
  EXPECT_EQ(timer->kindCode, kKindBodkable);
  EXPECT_EQ(timer->Describe(), "Bodkable");
  EXPECT_TRUE(timer->members.empty());
  EXPECT_EQ(timer->Active, 0);
  EXPECT_EQ(timer->Unit.unit, nullptr);
  EXPECT_NE(timer->Identity, 0u);
  timer->FunctionName = "f";
  timer->Active = 1;
  timer->Clear();
  EXPECT_EQ(timer->Active, 0);
  EXPECT_EQ(timer->FunctionName, "");
  prototype.DestroyInstance(made);
  prototype.DestroyInstance(nullptr);

  cSerializable* manager = timers.CreateInstance();
  EXPECT_EQ(manager->GetTypeName(), "cGameTimers");
  EXPECT_TRUE(static_cast<cGameTimers*>(manager)->Callbacks.empty());
  timers.DestroyInstance(manager);
}

} // namespace

}  // namespace gtimer_tests
