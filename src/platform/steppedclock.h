// The stepped clock of headless whole-program runs: it stands still until the program finds its
// message queue empty, and then every reading (the precise, coarse and high-resolution clocks
// and the local time) moves on by one fixed step, so two runs of the same program see the same
// times and give the same bytes. MOK_CLOCK=step:MS[:SECONDS] asks for it.
#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string_view>

namespace platform {

// The local time of a stepped clock started without SECONDS: 2026-01-01 00:00:00.
inline constexpr int64_t kSteppedClockDefaultStart = 1767225600;

class SteppedClock final : public ClockSource {
public:
  SteppedClock(uint32_t stepMs, int64_t startSeconds) : step(stepMs), start(startSeconds) {}

  // One step on.
  void Advance() { elapsed += step; }
  uint64_t ElapsedMs() const { return elapsed; }
  uint32_t StepMs() const { return step; }

  uint32_t PreciseMs() override { return static_cast<uint32_t>(elapsed); }
  uint32_t CoarseMs() override { return static_cast<uint32_t>(elapsed); }
  uint64_t HighResCounter() override { return elapsed * 1000u; }
  uint64_t HighResFrequency() override { return 1000000u; }
  // The start plus the elapsed time, as universal time (no time zone changes a run).
  LocalTime Now() override;
  bool MovesWhileWaiting() const override { return false; }

private:
  uint32_t step;
  int64_t start;
  uint64_t elapsed = 0;
};

// Reads "step:MS" or "step:MS:SECONDS" (MS from 1 to 60000); false for any other text.
bool ParseSteppedClock(std::string_view text, uint32_t* stepMs, int64_t* startSeconds);

// Installs the stepped clock that MOK_CLOCK names as the clock source; false when the variable
// is unset or empty, and, with a message on standard error, when it cannot be read.
bool InstallClockFromEnvironment();

// The look at an empty message queue: a stepped clock installed as the clock source moves on
// by its step; nothing with any other source.
void StepClockOnIdle();

// The program waits on other processes (a network game's step waits for the other computers'
// messages): the next look at an empty queue leaves a stepped clock where it is and waits in real
// time instead, until something comes that the program may have waited for (WakeHeldSteppedClock)
// or kHeldWaitMs have passed. Each pass of such a wait would otherwise move the clock on and,
// every few passes, draw a frame of a game that has not moved; and a wait of a fixed millisecond
// would run a whole pass of the main loop for each millisecond that the others take. Nothing
// with any other source.
void HoldSteppedClockOnce();
inline constexpr uint32_t kHeldWaitMs = 10;

// Something came in that a held look may wait for: the network layer's handler has taken a
// message or an event, or a message was posted to the queue. Ends the held look's wait, or the
// next one's when none waits (a look that follows has then nothing to wait for). Any thread.
void WakeHeldSteppedClock();

} // namespace platform
