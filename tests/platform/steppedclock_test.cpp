// The stepped clock of headless runs: what MOK_CLOCK accepts, every reading moving on together
// only when the message queue is found empty, and the local time it starts from.
#include "platform/steppedclock.h"

#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Covers a clock that moves by a fixed step instead of with real time: first the text that
// ParseSteppedClock takes, then the clock installed from the environment and driven by looks at
// the message queue. The second test sets up a headless window system, counts empty looks and
// compares the millisecond, high-resolution and local-time readings. It changes MOK_CLOCK and the
// process-wide clock source, so it keeps both at the start and puts them back at the end.
TEST(SteppedClock, WhatTheVariableAccepts) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t step;
    int64_t start;
  };
  // The step runs from 1 to 60000, with 0 and 60001 just outside; the start may be left out, but a
  // colon with nothing, a minus or trailing letters after it refuses the whole text.
  const Case cases[] = {
      {"step:10", true, 10, kSteppedClockDefaultStart},
      {"step:1:0", true, 1, 0},
      {"step:60000:1700000000", true, 60000, 1700000000},
      {"step:0", false, 0, 0},
      {"step:60001", false, 0, 0},
      {"step:-5", false, 0, 0},
      {"step:10:", false, 0, 0},
      {"step:10:-1", false, 0, 0},
      {"step:10:5x", false, 0, 0},
      {"step:", false, 0, 0},
      {"steps:10", false, 0, 0},
      {"10", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // No accepted case yields 77, so finding it again shows that a refused text left the step
    // untouched.
    uint32_t step = 77;
    int64_t start = 77;
    EXPECT_EQ(ParseSteppedClock(c.text, &step, &start), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(step, c.step) << c.text;
      EXPECT_EQ(start, c.start) << c.text;
    } else {
      EXPECT_EQ(step, 77u) << c.text;
    }
  }
}

TEST(SteppedClock, ReadingsMoveTogetherOnlyWhenTheQueueIsEmpty) {
  const char* kept = std::getenv("MOK_CLOCK");
  // A copy is needed because the setenv below may invalidate the pointer that getenv gave.
  const std::string keptValue = kept ? kept : "";
  setenv("MOK_CLOCK", "step:25:1700000000", 1);
  ClockSource* previous = CurrentClockSource();
  ASSERT_TRUE(InstallClockFromEnvironment());
  ResetWindowSystem();
  SetWindowBackend(std::make_unique<NullBackend>());

  EXPECT_FALSE(CurrentClockSource()->MovesWhileWaiting());
  EXPECT_EQ(PreciseMs(), 0u);
  EXPECT_EQ(PreciseMs(), 0u) << "readings alone do not move it";
  LocalTime t = Now();
  // 1700000000 seconds after the start of 1970 is 22:13:20 UTC on 14 November 2023, so the
  // expected time has no zone offset.
  EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
            (std::vector<int>{2023, 11, 14, 22, 13, 20}));

  Msg message;
  PostQuitMessage(3);
  EXPECT_TRUE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 0u) << "a waiting message does not move it";
  // Takes the quit request, so from here on the queue is empty and each look can move the clock.
  EXPECT_EQ(GetMessage(&message), 0);
  // 40 looks of 25 ms make 1000 ms, which also carries the local time from second 20 to 21 with 0
  // ms left over.
  for (int i = 0; i < 40; ++i)
    EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1000u);
  EXPECT_EQ(CoarseMs(), 1000u);
  // The frequency divided by 1000 is the ticks in one millisecond, so the quotient is in ms like
  // the other readings.
  EXPECT_EQ(HighResCounter() / (HighResFrequency() / 1000), 1000u);
  t = Now();
  EXPECT_EQ(t.second, 21);
  EXPECT_EQ(t.millisecond, 0);

  // A hold keeps the clock for the next look at the empty queue only.
  HoldSteppedClockOnce();
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1000u) << "the held look";
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1025u) << "the look after it";
  HoldSteppedClockOnce();
  HoldSteppedClockOnce();
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1050u) << "two holds before one look hold it once";
  // What came in (a network message, a posted one) ends the held look's wait, not the hold.
  HoldSteppedClockOnce();
  WakeHeldSteppedClock();
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1050u) << "a woken held look";
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(PreciseMs(), 1075u);

  setenv("MOK_CLOCK", "fast", 1);
  EXPECT_FALSE(InstallClockFromEnvironment());
  unsetenv("MOK_CLOCK");
  EXPECT_FALSE(InstallClockFromEnvironment());
  ResetWindowSystem();
  // Later tests in the same process need the earlier source back, the one that moves while
  // waiting.
  SetClockSource(previous);
  if (kept)
    setenv("MOK_CLOCK", keptValue.c_str(), 1);
  EXPECT_TRUE(CurrentClockSource()->MovesWhileWaiting());
}

} // namespace
