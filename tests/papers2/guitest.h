// The test bases of the paper GUI suites: the manual clock that drives the game clock, and the
// desktop, the game's clock timers and the clock as a new run has them after each test; and a
// frame of the desktop's input with the mouse as the window procedure stores it.
#pragma once

#include "Kelmarod/game.h"
#include "fixtures/manualclock.h"
#include "papers2/book.h"
#include "platform/clock.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

// The manual clock behind the process and game clocks: the timer services measured once on a
// clock that advances, then held still at 1000 ms.
struct GuiClock {
  fixtures::ManualClock clock;
  platform::ClockSource* previous = nullptr;

  void Start() {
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
  void Stop() {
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

class GuiClockTest : public testing::Test {
protected:
  GuiClock gui;
  fixtures::ManualClock& clock = gui.clock;

  void SetUp() override { gui.Start(); }
  void TearDown() override { gui.Stop(); }
  void Advance(uint32_t ms) { gui.Advance(ms); }
};

// One frame of the desktop with the mouse there; a release keeps the buttons held before in the
// previous-button byte, as the window procedure does.
inline void DesktopFrame(int32_t x, int32_t y, uint8_t buttons) {
  if ((gMouseButtons & ~buttons) != 0)
    gMousePrevButtons = gMouseButtons;
  gMouseX = static_cast<uint32_t>(x);
  gMouseY = static_cast<uint32_t>(y);
  gMouseButtons = buttons;
  gBook.Input();
}
