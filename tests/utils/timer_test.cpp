// The timer services' choice of source and its log lines, the OS codes, and the game clock's
// timers driven by a hand-set clock, also across 2^31 ms and across the wrap at 2^32 ms.
#include "utils/timer.h"

#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/clock.h"
#include "platform/osversion.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace timer_tests {

namespace {

// A clock set by hand. Each reading of a source can move that source on by the next of its
// steps, so the precision measurement sees the advances a test wants.
using fixtures::ManualClock;

// The manual clock installed, the timer services unmeasured, the game clock empty.
struct ManualClockTest : testing::Test {
  // The tests read the timer services' log, mok.log, from this directory.
  fixtures::TempDirectory dir;
  ManualClock clock;
  // The source found at set-up. TearDown puts it back because the manual clock is a member and
  // dies with the fixture, so it must not stay installed.
  platform::ClockSource* previous = nullptr;

  void SetUp() override {
    previous = platform::SetClockSource(&clock);
    // Drops any earlier measurement, so the next InitTimerServices or GetTimeMs measures the
    // manual clock just installed.
    ResetTimerServices();
    gGameClock.Reset();
  }
  void TearDown() override {
    // The recorders are locals of the test bodies and are gone by now, so timers whose user word
    // still points at them must not live on into a later tick.
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previous);
    // The nesting level and the emergency saver are globals that single tests change; both are put
    // back here for the test that follows.
    LogNestingLevel = 0;
    SetEmergencySaver({});
  }

  // Measures the timer services at ms (the precise clock advancing 1 ms a reading, so it is
  // chosen), then holds the clock still at ms.
  void StartAt(uint32_t ms) {
    // The steps must be on while measuring, since a source that never advances is not chosen, and
    // off afterwards, so that reading the time does not move it. The readings of the measurement
    // have moved the clock on by then, hence the second Set.
    clock.Set(ms);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(ms);
  }
  // Runs one pass of the game clock at ms. Time between two calls passes in one jump, so several
  // periods of a timer can fall into a single pass.
  void TickAt(uint32_t ms) {
    clock.Set(ms);
    gGameClock.Tick();
  }
};

// ---------------------------------------------------------------------------------------------
// Timer services

TEST_F(ManualClockTest, StartUpLogsTheMeasurementIndentedAndRestoresTheLevel) {
  // Level 1 puts one tab before the heading and two before the lines nested under it; the level
  // must be 1 again once the measurement is logged.
  LogNestingLevel = 1;
  clock.Set(5000);
  clock.preciseSteps = {1};
  clock.coarseStep = 1;
  InitTimerServices();
  EXPECT_EQ(LogNestingLevel, 1);
  const std::string expected = "\tInitializing timer services\n"
                               "\t\tMultimedia timers precision Min:1 Max:1000000 Measured:1\n"
                               "\t\tUsing multimedia timers\n";
  EXPECT_EQ(dir.ReadFile("mok.log"), expected);

  InitTimerServices();
  EXPECT_EQ(dir.ReadFile("mok.log"), expected) << "a second call does nothing";

  clock.preciseSteps.clear();
  clock.coarseStep = 0;
  // The two sources get different values, so the number returned tells which of them was read.
  clock.precise = 500;
  clock.coarse = 900;
  EXPECT_EQ(GetTimeMs(), 500u) << "the multimedia timer is the source";

  // After a reset the first GetTimeMs measures and logs again.
  ResetTimerServices();
  clock.preciseSteps = {1};
  clock.coarseStep = 1;
  GetTimeMs();
  EXPECT_EQ(dir.ReadFile("mok.log"), expected + expected);
}

// One measurement: the advances of the precise clock, the time it starts at, the precision the log
// must show (-1 when no advance was seen) and whether the multimedia timer must become the source.
struct PrecisionCase {
  std::vector<uint32_t> preciseSteps;
  uint32_t startMs;
  int measured;
  bool multimedia;
};

TEST_F(ManualClockTest, MeasuredPrecisionChoosesTheSource) {
  // The last case starts 8 ms before the wrap. A step of 7 gives 0xFFFFFFFF, the next one 6, and
  // the unsigned difference is still 7, so the wrap must not spoil the measurement.
  const PrecisionCase cases[] = {
      {{1}, 1000, 1, true},        {{1, 2}, 1000, 2, true}, // mean 1.5 rounds up
      {{54}, 1000, 54, true},      {{55}, 1000, 55, false}, // outside the NT family the threshold is 55
      {{0}, 1000, -1, false},                               // never advances: the tick count stays
      {{7}, 0xFFFFFFF8u, 7, true},                          // both clocks wrap during the measurement
  };
  for (const PrecisionCase& c : cases) {
    SCOPED_TRACE("steps " + std::to_string(c.preciseSteps.size()) + " first " +
                 std::to_string(c.preciseSteps[0]) + " start " + std::to_string(c.startMs));
    // A new directory for each case, so that its mok.log holds the lines of this measurement
    // alone.
    fixtures::TempDirectory caseDir;
    ResetTimerServices();
    // Assigning a fresh clock clears the steps and readings of the last case but keeps the
    // object's address, so the source installed in SetUp remains valid.
    clock = ManualClock();
    clock.Set(c.startMs);
    clock.preciseSteps = c.preciseSteps;
    clock.coarseStep = 1;
    InitTimerServices();
    const std::string expected =
        "Initializing timer services\n"
        "\tMultimedia timers precision Min:1 Max:1000000 Measured:" +
        std::to_string(c.measured) + "\n" +
        (c.multimedia ? "\tUsing multimedia timers\n" : "\tUsing GetTickCount() function\n");
    EXPECT_EQ(caseDir.ReadFile("mok.log"), expected);

    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.precise = 123;
    clock.coarse = 456;
    EXPECT_EQ(GetTimeMs(), c.multimedia ? 123u : 456u);
  }
}

TEST_F(ManualClockTest, TheSystemClockAdvancesFinelyEnoughForTheMultimediaTimer) {
  platform::SetClockSource(nullptr);
  InitTimerServices();
  std::string log = dir.ReadFile("mok.log");
  std::smatch match;
  // The pattern must match the whole log, and its digits admit no minus sign, so a measurement of
  // -1 fails here already.
  ASSERT_TRUE(std::regex_match(log, match,
                               std::regex("Initializing timer services\n"
                                          "\tMultimedia timers precision Min:1 Max:1000000 "
                                          "Measured:([0-9]+)\n"
                                          "\tUsing multimedia timers\n")))
      << log;
  int measured = std::stoi(match[1].str());
  EXPECT_GE(measured, 1);
  EXPECT_LT(measured, 55);
  uint32_t a = GetTimeMs();
  uint32_t b = GetTimeMs();
  // The signed difference keeps the order right across the wrap: with a = 0xFFFFFFFF and b = 1 it
  // is -2, where a plain a <= b would fail.
  EXPECT_LE(static_cast<int32_t>(a - b), 0);
}

TEST(OSVersionTest, CodesAndNamesFollowThePlatformAndVersion) {
  struct Row {
    uint32_t platformId, major, minor, code;
    const char* name;
  };
  // In these rows the codes of the NT family have bit 0x80 set and those of the 9x family do not.
  // Versions can share a code: 4.10 and 5.0 of the 9x family both give 11, and so the same name,
  // because the name is looked up from the code alone.
  const Row rows[] = {
      {platform::kPlatformWin9x, 3, 10, 1, ""},
      {platform::kPlatformWin9x, 4, 0, 10, "Windows 95"},
      {platform::kPlatformWin9x, 4, 10, 11, "Windows 98"},
      {platform::kPlatformWin9x, 5, 0, 11, "Windows 98"},
      {platform::kPlatformNT, 3, 51, 0x81, ""},
      {platform::kPlatformNT, 4, 0, 0x82, "Windows NT4"},
      {platform::kPlatformNT, 5, 0, 0x83, "Windows 2000"},
      {platform::kPlatformNT, 5, 1, 0x84, "Windows XP"},
      {platform::kPlatformNT, 6, 0, 0x8C, "Windows >XP"},
      {platform::kPlatformOther, 6, 1, 0, ""},
      {0, 5, 1, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.platformId) + " " + std::to_string(row.major) + "." +
                 std::to_string(row.minor));
    EXPECT_EQ(OSVersionCodeFor(row.platformId, row.major, row.minor), row.code);
    EXPECT_STREQ(GetOSVersionName(row.code), row.name);
  }
}

TEST(OSVersionTest, LinuxIsAnotherPlatformWithItsVersionReported) {
  platform::OsVersionInfo info;
  ASSERT_TRUE(platform::QueryOsVersion(info));
  uint32_t major = 99, minor = 99, build = 99;
  char servicePack[128];
  // Filled without a terminator, so the comparison below holds only if GetOSVersion writes a
  // terminated text. The 99s serve the same end for the numbers.
  std::fill(std::begin(servicePack), std::end(servicePack), 'x');
  EXPECT_EQ(GetOSVersion(major, minor, build, servicePack), 0u);
  EXPECT_EQ(major, info.major);
  EXPECT_EQ(minor, info.minor);
  EXPECT_EQ(build, info.build);
  EXPECT_STREQ(servicePack, info.servicePack);
  EXPECT_EQ(GetOSVersionCode(), 0u);
  EXPECT_STREQ(GetOSVersionName(GetOSVersionCode()), "");
}

// ---------------------------------------------------------------------------------------------
// Game clock

struct Fire {
  // Values copied during the callback, because the timer's own fields change later: firedThisPass,
  // for one, is back at 0 when the pass is over.
  int32_t count;
  int32_t firedThisPass;
  uint32_t now;
  int id;
};

// Collects the callbacks of the timers whose user word points at it; an action can run inside
// each callback.
struct Recorder {
  std::vector<Fire> fires;
  // May stay empty; then the callback is only recorded.
  std::function<void(GameTimer*)> action;
};

void Record(GameTimer* timer) {
  // The user word must be set before the timer first fires, as it is used here without a check.
  auto* recorder = static_cast<Recorder*>(timer->user);
  recorder->fires.push_back({timer->count, timer->firedThisPass, gGameClock.now, 0});
  if (recorder->action)
    recorder->action(timer);
}

// Setting the fields after AddTimer is early enough, since callbacks run in Tick. A limit of 0
// means no limit. With coalesce a pass makes one call for all its elapsed periods; with compensate
// the due time can be pushed back by the time the pass took. The recorder must outlive every tick
// that can fire the timer.
GameTimer* AddRecorded(uint32_t period, int32_t limit, Recorder& recorder, uint8_t coalesce = 0,
                       uint8_t compensate = 0) {
  GameTimer* timer = gGameClock.AddTimer(period, &Record, limit);
  timer->user = &recorder;
  timer->coalesce = coalesce;
  timer->compensate = compensate;
  return timer;
}

std::vector<GameTimer*> TimerList() {
  std::vector<GameTimer*> list;
  for (GameTimer* t = gGameClock.firstTimer; t; t = t->next)
    list.push_back(t);
  return list;
}

// Each case starts at a base time: an ordinary one, just before 2^31 and just before the wrap
// at 2^32, so the due times of the timers cross those boundaries.
struct GameClockAt : ManualClockTest, testing::WithParamInterface<uint32_t> {
  uint32_t base = 0;
  void SetUp() override {
    // The base set-up comes first: StartAt needs the manual clock installed and the services
    // unmeasured.
    ManualClockTest::SetUp();
    base = GetParam();
    StartAt(base);
  }
};

// For a 40 ms timer the bases ending in B0 put the second due time exactly on the boundary
// (0x7FFFFFB0 + 80 = 0x80000000), those ending in F0 put the first one already past it (0xFFFFFFF0
// + 40 wraps to 0x18).
INSTANTIATE_TEST_SUITE_P(Bases, GameClockAt,
                         testing::Values(0x1000u, 0x7FFFFFB0u, 0x7FFFFFF0u, 0xFFFFFFB0u, 0xFFFFFFF0u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "At%08X", info.param);
                           return std::string(name);
                         });

TEST_P(GameClockAt, AddTimerStartsAPeriodAtTheRealTime) {
  // The clock moves on without a tick, so the start at base + 3 shows that AddTimer reads the time
  // itself.
  clock.Set(base + 3);
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r);
  EXPECT_EQ(gGameClock.now, base + 3);
  EXPECT_EQ(t->start, base + 3);
  EXPECT_EQ(t->end, base + 43);
  EXPECT_EQ(t->active, 1);
  EXPECT_EQ(t->running, 1);
  EXPECT_EQ(t->permission[0], 1);
  EXPECT_EQ(t->permission[1], 1);
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(t->next, nullptr);
}

TEST_P(GameClockAt, CatchUpTimerFiresOnceForEveryElapsedPeriod) {
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r);
  TickAt(base + 10);
  EXPECT_TRUE(r.fires.empty()) << "not due yet";
  // The periods ending at 40, 80 and 120 have elapsed, each with its own call. The next period
  // starts at 120, not at the tick's 130, so late ticks do not make the timer drift.
  TickAt(base + 130);
  ASSERT_EQ(r.fires.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.fires[i].count, i + 1);
    EXPECT_EQ(r.fires[i].firedThisPass, 0);
  }
  EXPECT_EQ(t->count, 3);
  EXPECT_EQ(t->start, base + 120);
  EXPECT_EQ(t->end, base + 160);
  TickAt(base + 159);
  EXPECT_EQ(r.fires.size(), 3u);
  TickAt(base + 160);
  EXPECT_EQ(r.fires.size(), 4u) << "due exactly at its end";
}

TEST_P(GameClockAt, CoalescingTimerFiresOnceWithThePeriodsOfThePass) {
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r, 1);
  // The same three periods as in the catch-up case, here given to one call as firedThisPass = 3
  // while count still rises by 3.
  TickAt(base + 130);
  ASSERT_EQ(r.fires.size(), 1u);
  EXPECT_EQ(r.fires[0].firedThisPass, 3);
  EXPECT_EQ(t->count, 3);
  EXPECT_EQ(t->end, base + 160);
  TickAt(base + 150);
  EXPECT_EQ(r.fires.size(), 1u);
  EXPECT_EQ(t->firedThisPass, 0);
  TickAt(base + 165);
  ASSERT_EQ(r.fires.size(), 2u);
  EXPECT_EQ(r.fires[1].firedThisPass, 1);
}

TEST_P(GameClockAt, LimitOneFiresOnceAndIsDeletedOnTheNextPass) {
  Recorder r, other;
  GameTimer* once = AddRecorded(40, 1, r);
  GameTimer* after = AddRecorded(1000, 0, other);
  // Three periods have elapsed but the first call uses up the limit. The timer turns inactive
  // during this pass and stays in the list until the next one; after that the pointer must no
  // longer be followed.
  TickAt(base + 130);
  ASSERT_EQ(r.fires.size(), 1u) << "the limit ends the catch-up";
  EXPECT_EQ(once->active, 0);
  EXPECT_EQ(once->running, 0);
  EXPECT_EQ(once->permission[0], 0);
  EXPECT_EQ(once->permission[1], 0);
  EXPECT_EQ(TimerList(), (std::vector<GameTimer*>{once, after}));
  TickAt(base + 131);
  EXPECT_EQ(TimerList(), (std::vector<GameTimer*>{after}));
  EXPECT_EQ(r.fires.size(), 1u);
}

TEST_P(GameClockAt, CoalescingTimerReachingItsLimitInOnePassCallsBackOnce) {
  Recorder r;
  GameTimer* t = AddRecorded(40, 2, r, 1);
  // Of the three elapsed periods the limit admits two, and the single call reports those two.
  TickAt(base + 130);
  ASSERT_EQ(r.fires.size(), 1u);
  EXPECT_EQ(r.fires[0].firedThisPass, 2);
  EXPECT_EQ(r.fires[0].count, 2);
  EXPECT_EQ(t->firedThisPass, 0);
  EXPECT_EQ(t->active, 0);
}

TEST_P(GameClockAt, StoppedTimerNeverFiresAgainAndGoes) {
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r);
  t->Stop();
  EXPECT_EQ(t->active, 0);
  EXPECT_EQ(t->running, 0);
  EXPECT_EQ(t->permission[0], 0);
  EXPECT_EQ(t->permission[1], 0);
  // One pass is enough to remove it, since it was inactive before the pass began. From here on t
  // must not be used.
  TickAt(base + 500);
  EXPECT_TRUE(r.fires.empty());
  EXPECT_EQ(gGameClock.firstTimer, nullptr);
}

TEST_P(GameClockAt, APeriodOfZeroCountsAsOneMillisecond) {
  Recorder r;
  GameTimer* t = AddRecorded(0, 0, r);
  EXPECT_EQ(t->end - t->start, 1u);
  // Due at every millisecond from base + 1 to base + 5, hence five calls. With a period of really
  // 0 the due time would never get past the clock.
  TickAt(base + 5);
  EXPECT_EQ(r.fires.size(), 5u);
  EXPECT_EQ(t->end, base + 6);
}

TEST_P(GameClockAt, CompensationChargesAtMostThePassTime) {
  struct Case {
    uint32_t passMs;
    uint32_t dueAfterTick;
  };
  // A 40 ms game-step timer due at the tick; the callback takes passMs.
  for (const Case c : {Case{30, 50}, Case{10, 40}, Case{0, 40}, Case{25, 45}}) {
    SCOPED_TRACE("pass " + std::to_string(c.passMs));
    // The timer of the previous case points at a recorder that no longer exists, so it has to go
    // before the next tick.
    gGameClock.Reset();
    clock.Set(base);
    Recorder r;
    GameTimer* t = AddRecorded(40, 0, r, 1, 1);
    const uint32_t tick = base + 40;
    r.action = [&](GameTimer*) { clock.Set(tick + c.passMs); };
    TickAt(tick);
    ASSERT_EQ(r.fires.size(), 1u);
    EXPECT_EQ(t->end, tick + c.dueAfterTick);
    EXPECT_EQ(t->end - t->start, 40u);
  }
}

TEST_P(GameClockAt, CompensationPushesANotYetDueTimerBackByThePassTimeOnly) {
  // The compensating timer is due 5 ms after the tick and does not fire; another timer's
  // callback makes the pass take 30 ms. Only the compensating one moves, by the 30 ms.
  Recorder waiting, slow;
  GameTimer* compensating = AddRecorded(45, 0, waiting, 1, 1);
  GameTimer* other = AddRecorded(40, 0, slow, 1, 0);
  slow.action = [&](GameTimer*) { clock.Set(base + 70); };
  TickAt(base + 40);
  EXPECT_TRUE(waiting.fires.empty());
  ASSERT_EQ(slow.fires.size(), 1u);
  // The pass ends at base + 70, when the old due time of base + 45 is 25 ms overdue. Moving it by
  // the whole 30 ms of the pass leaves 5 ms to wait, and it is moved no further. Start moves
  // along, so the period stays 45.
  EXPECT_EQ(compensating->start, base + 30);
  EXPECT_EQ(compensating->end, base + 75);
  EXPECT_EQ(other->end, base + 80);
}

TEST_P(GameClockAt, PausedByBothReasonsRunsOnlyWhenBothResume) {
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r);
  // Each reason owns one entry of permission, and the timer runs only while both are 1.
  t->Pause(1);
  EXPECT_EQ(t->running, 0);
  EXPECT_EQ(t->permission[1], 0);
  EXPECT_EQ(t->start, base);
  EXPECT_EQ(t->end, base + 40) << "pausing keeps the times";
  TickAt(base + 100);
  t->Resume(0);
  EXPECT_EQ(t->running, 0) << "reason 1 still withholds its permission";
  TickAt(base + 200);
  EXPECT_TRUE(r.fires.empty());

  // The due time of base + 40 is long past and is brought up to the clock's base + 200. The next
  // tick therefore fires once, not once for each of the five periods that went by during the
  // pause.
  t->Resume(1);
  EXPECT_EQ(t->running, 1);
  EXPECT_EQ(t->end, base + 200) << "due at once";
  EXPECT_EQ(t->end - t->start, 40u);
  TickAt(base + 200);
  ASSERT_EQ(r.fires.size(), 1u);
  EXPECT_EQ(t->end, base + 240);
}

TEST_P(GameClockAt, CallbacksRunInOrderAndAnAddedTimerWaitsItsPeriod) {
  Recorder r;
  std::vector<int> order;
  GameTimer* first = AddRecorded(40, 0, r);
  GameTimer* second = AddRecorded(40, 0, r);
  GameTimer* added = nullptr;
  r.action = [&](GameTimer* t) {
    // Any timer but the first is noted as 2, so the added one firing too early would show as a
    // third entry.
    order.push_back(t == first ? 1 : 2);
    if (t == first && !added) {
      // The callback takes 5 ms, so the new timer counts its 10 ms from base + 45. It joins the
      // end of the list while the pass is still walking it, yet is not due in that pass.
      clock.Set(base + 45);
      added = AddRecorded(10, 0, r);
    }
  };
  TickAt(base + 40);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(gGameClock.now, base + 45) << "AddTimer moved the clock to the real time";
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(TimerList(), (std::vector<GameTimer*>{first, second, added}));
  EXPECT_EQ(added->count, 0);
  EXPECT_EQ(added->end, base + 55);
}

TEST_F(ManualClockTest, FramesAreCountedPerSecond) {
  StartAt(5000);
  TickAt(5100);
  EXPECT_EQ(gGameClock.framesThisSecond, 1);
  EXPECT_EQ(gGameClock.fps, 0);
  TickAt(5999);
  EXPECT_EQ(gGameClock.framesThisSecond, 2);
  EXPECT_EQ(gGameClock.fps, 0);
  EXPECT_EQ(gGameClock.now, 5999u);
  // The second is the time divided by 1000: 5100 and 5999 fall into 5, 6000 into 6. The pass that
  // opens a new second stores the finished count of 2 as fps and counts itself as the first frame
  // of the new one.
  TickAt(6000);
  EXPECT_EQ(gGameClock.fps, 2);
  EXPECT_EQ(gGameClock.framesThisSecond, 1);
  EXPECT_EQ(gGameClock.currentSecond, 6);
}

// Outside the test because the saver is given plain functions, which cannot carry a local list
// with them. The test empties it before use.
std::vector<std::string> gSaves;
bool GameRuns() { return true; }
void RecordSave(const char* name) { gSaves.push_back(name); }

TEST_F(ManualClockTest, BadPauseReasonMakesTheEmergencySaveAndChangesNothing) {
  StartAt(1000);
  gSaves.clear();
  SetEmergencySaver({&GameRuns, &RecordSave});
  Recorder r;
  GameTimer* t = AddRecorded(40, 0, r);
  // Only 0 and 1 index the two permissions. One value above and one below that range are tried,
  // through Pause and through Resume, and each makes one save.
  t->Pause(2);
  t->Resume(-1);
  EXPECT_EQ(gSaves, (std::vector<std::string>{"crashsav20240506070809", "crashsav20240506070809"}));
  EXPECT_EQ(t->running, 1);
  EXPECT_EQ(t->permission[0], 1);
  EXPECT_EQ(t->permission[1], 1);
  EXPECT_EQ(t->start, 1000u);
  EXPECT_EQ(t->end, 1040u);
  TickAt(1040);
  EXPECT_EQ(r.fires.size(), 1u);
}

} // namespace

}  // namespace timer_tests
