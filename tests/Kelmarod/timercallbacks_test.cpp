// The game's native timer callbacks: their registration in the program's fixed order (the
// registration number is a callback's identity in check points), each running the work its
// owner set, and a saved timer finding its callback again by name in a fresh manager.
#include "Kelmarod/timercallbacks.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace timercallbacks_tests {

namespace {

// Filled by the Record functions in call order. It is shared by the whole file, so it is cleared
// in SetUp and again before each check.
std::vector<std::pair<int, cGameTimer*>> gRuns;
// The number is a template argument because a callback receives nothing but its timer. Each N
// gives a separate function that can be told apart in gRuns.
template <int N> void Record(cGameTimer* timer) { gRuns.emplace_back(N, timer); }

struct Expected {
  const char* name;
  cGameTimerCallback callback;
  cGameTimerCallback TimerCallbackServices::*work; // null: the callback does its own work
  int32_t traceKind;
};
// The order of the rows is part of the check: row i must get registration number i + 1, so
// KillUnit in row 5 is number 6. A new callback belongs at the end, or the numbers after it shift
// and check points no longer agree.
const Expected kExpected[] = {
    {"DeActivateSpell", &DeActivateSpell, nullptr, 1},
    {"KrupobitiPridejMrak", &KrupobitiPridejMrak, nullptr, 2},
    {"DestPridejMrak", &DestPridejMrak, nullptr, 3},
    {"OhnivyDest", &OhnivyDest, nullptr, 4},
    {"KillShot", &KillShot, nullptr, 5},
    {"KillUnit", &KillUnit, nullptr, 6},
    {"UpgradeResearched", &UpgradeResearched, nullptr, 0},
    {"UnitBuildingCompleted", &UnitBuildingCompleted, nullptr, 0},
    {"ShotTest", &ShotTest, nullptr, 7},
    {"AffectorsPass", &AffectorsPass, nullptr, 8},
    {"RestoreRedy", &RestoreRedy, nullptr, 0},
    {"NextMinute", &NextMinute, &TimerCallbackServices::nextMinute, 0},
};

struct TimerCallbacksTest : testing::Test {
  TimerCallbackServices saved;
  void SetUp() override {
    // The services are one global, so the test works on an emptied set and TearDown puts the
    // earlier one back.
    saved = gTimerCallbackServices;
    gTimerCallbackServices = {};
    gRuns.clear();
  }
  void TearDown() override { gTimerCallbackServices = saved; }
};

TEST_F(TimerCallbacksTest, TheTwelveRegisterUnderTheirNamesInTheProgramsOrder) {
  cGameTimers timers;
  RegisterGameTimerCallbacks(timers);
  RegisterGameTimerCallbacks(timers); // a second registration changes nothing
  // Twelve entries, not twenty-four, after two registrations.
  ASSERT_EQ(timers.Callbacks.size(), std::size(kExpected));
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    const TimerCallbackEntry& entry = timers.Callbacks[i];
    EXPECT_EQ(entry.name, kExpected[i].name);
    EXPECT_EQ(entry.callback, kExpected[i].callback) << kExpected[i].name;
    EXPECT_EQ(entry.number, static_cast<int32_t>(i) + 1) << kExpected[i].name;
    EXPECT_EQ(entry.traceKind, kExpected[i].traceKind) << kExpected[i].name;
  }
}

TEST_F(TimerCallbacksTest, EachCallbackRunsTheWorkItsOwnerSetAndNothingWithoutIt) {
  cGameTimer timer;
  for (const Expected& e : kExpected)
    e.callback(&timer); // no work set: nothing happens
  EXPECT_TRUE(gRuns.empty());

  // One recorder for each row, at the same index, so a callback that ran another owner's work
  // would record the wrong number. NextMinute is row 11 and gets Record<11>.
  static constexpr cGameTimerCallback kRecorders[] = {&Record<0>, &Record<1>, &Record<2>,  &Record<3>,
                                                      &Record<4>, &Record<5>, &Record<6>,  &Record<7>,
                                                      &Record<8>, &Record<9>, &Record<10>, &Record<11>};
  // The work is set through the member pointer of the row. Rows with null are skipped here and in
  // the next loop, since they have no service to replace.
  for (size_t i = 0; i < std::size(kExpected); ++i)
    if (kExpected[i].work != nullptr)
      gTimerCallbackServices.*kExpected[i].work = kRecorders[i];
  for (size_t i = 0; i < std::size(kExpected); ++i) {
    if (kExpected[i].work == nullptr)
      continue;
    gRuns.clear();
    kExpected[i].callback(&timer);
    EXPECT_EQ(gRuns, (std::vector<std::pair<int, cGameTimer*>>{{static_cast<int>(i), &timer}}))
        << kExpected[i].name;
  }

  // Through the manager, as a firing timer calls it.
  cGameTimers timers;
  RegisterGameTimerCallbacks(timers);
  gRuns.clear();
  // The timer gets a length of 8 and the manager is advanced with 8, which is enough for it to
  // fire once.
  cGameTimer* minute = timers.CreateTimer(8, &NextMinute, 1);
  timers.AdvanceGameTime(0, 8);
  EXPECT_EQ(gRuns, (std::vector<std::pair<int, cGameTimer*>>{{11, minute}}));
}

TEST_F(TimerCallbacksTest, ASavedTimerFindsItsCallbackAgainByNameInAFreshManager) {
  cGameTimers saving;
  RegisterGameTimerCallbacks(saving);
  // One timer on each clock, with a tag on the first, so the load can be checked for
  // clock-independent order and for the values a timer carries.
  saving.CreateTimer(30, &KillUnit, 1)->tag = 7;
  saving.CreateTimerSecondClock(20, &ShotTest, 0);
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(saving); });
  // The callback is saved by name, because a function's address means nothing in another run of
  // the program.
  EXPECT_NE(bytes.find(fixtures::Str("KillUnit")), std::string::npos);

  cGameTimers loading;
  // Registration has to come before the load: the saved names are looked up among the callbacks
  // this manager knows.
  RegisterGameTimerCallbacks(loading);
  // The archive makes the loaded timers from this prototype.
  cGameTimer timerPrototype;
  ASSERT_EQ(runner.Load(bytes, {&timerPrototype}, [&](SerialArchive& a) { a.SerializeObject(loading); }), 1);
  ASSERT_EQ(loading.TimerCount(), 2);
  EXPECT_EQ(loading.Timers->Callback, &KillUnit);
  EXPECT_EQ(loading.Timers->tag, 7);
  EXPECT_EQ(loading.Timers->Next->Callback, &ShotTest);
}

} // namespace

}  // namespace timercallbacks_tests
