// Clocks: a millisecond clock counted from process start, its coarse variant, a
// high-resolution counter and the local date and time, all through one source that tests
// replace to drive time by hand.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 0;   // e.g. 2026
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0; // 0 = Sunday
};

// A source of time. The system source reads CLOCK_MONOTONIC, CLOCK_MONOTONIC_COARSE and
// CLOCK_REALTIME; a test installs its own.
class ClockSource {
public:
  virtual ~ClockSource() = default;
  // Milliseconds since process start, precise (the multimedia-timer reading).
  virtual uint32_t PreciseMs() = 0;
  // Milliseconds since process start, at the scheduler's coarse resolution (the tick count).
  virtual uint32_t CoarseMs() = 0;
  virtual uint64_t HighResCounter() = 0;
  virtual uint64_t HighResFrequency() = 0;
  virtual LocalTime Now() = 0;
  // Whether the clocks move on while the program waits for them; one that only moves between
  // passes of the program (the stepped clock) cannot be measured by waiting.
  virtual bool MovesWhileWaiting() const { return true; }
};

// Installs a source (null restores the system clocks) and returns the previous one.
ClockSource* SetClockSource(ClockSource* source);
// The source installed now.
ClockSource* CurrentClockSource();

uint32_t PreciseMs();
uint32_t CoarseMs();
uint64_t HighResCounter();
uint64_t HighResFrequency();
LocalTime Now();
// The calendar time in seconds (the local date and time of Now() counted from 1 January 1970),
// the C library's time() as the installed source sees it.
uint32_t CalendarSeconds();

// The precise clock's capabilities: its smallest and largest period in ms. False when the
// clock cannot be read, and for a source that does not move while the program waits.
bool PreciseTimerCaps(uint32_t& minPeriod, uint32_t& maxPeriod);

} // namespace platform
