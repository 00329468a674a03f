// The test base of the paper GUI suites: the manual clock drives the game clock, and the
// desktop, the game's clock timers and the clock are as a new run has them after each test.
#pragma once

#include "Kelmarod/game.h"
#include "fixtures/manualclock.h"
#include "papers2/book.h"
#include "platform/clock.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

class GuiClockTest : public testing::Test {
protected:
  fixtures::ManualClock clock;
  platform::ClockSource* previous = nullptr;

  void SetUp() override {
    previous = platform::SetClockSource(&clock);
    ResetTimerServices();
    clock.Set(1000);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(1000);
    gGameClock.Reset();
    gGameClock.now = 1000;
  }
  void TearDown() override {
    for (GameTimer*& timer : gGame.ClockTimers)
      timer = nullptr;
    gBook.pressedElement = gBook.hoveredElement = nullptr;
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previous);
  }
  // Moves the clock on by ms and ticks the game clock.
  void Advance(uint32_t ms) {
    clock.Set(clock.precise + ms);
    gGameClock.Tick();
  }
};
