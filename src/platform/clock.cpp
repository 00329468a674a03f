// System clocks on POSIX, counted from the first reading, which a static initialiser takes at
// process start, so the millisecond values stay far from the 2^31 boundary.
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

uint64_t ReadNs(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The function-local static makes the first caller take the base, even a static initialiser that
// runs before gBaseAtStart. Later calls return the same value.
uint64_t BaseNs() {
  static const uint64_t base = ReadNs(CLOCK_MONOTONIC);
  return base;
}

// Takes the base at start-up, before anybody asks for the time.
const uint64_t gBaseAtStart = BaseNs();

class SystemClock final : public ClockSource {
public:
  uint32_t PreciseMs() override {
    // The subtraction is done in 64 bits and then cut to 32, so the result wraps to 0 after 2^32
    // ms, about 49.7 days.
    return static_cast<uint32_t>((ReadNs(CLOCK_MONOTONIC) - BaseNs()) / 1000000u);
  }
  uint32_t CoarseMs() override {
    // The coarse clock lags the precise one by up to a tick, so just after start it can still be
    // below the base. The unsigned difference would then be huge; 0 is returned instead.
    uint64_t now = ReadNs(CLOCK_MONOTONIC_COARSE);
    uint64_t base = BaseNs();
    return now > base ? static_cast<uint32_t>((now - base) / 1000000u) : 0u;
  }
  uint64_t HighResCounter() override { return ReadNs(CLOCK_MONOTONIC) - BaseNs(); }
  uint64_t HighResFrequency() override { return 1000000000ull; }
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    LocalTime t;
    // The C library counts years from 1900 and months from 0.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    t.dayOfWeek = parts.tm_wday;
    return t;
  }
};

SystemClock gSystemClock;
// The pointer does not own its source: an installed one must stay alive until it is replaced and
// no call is still using it.
std::atomic<ClockSource*> gSource{&gSystemClock};

} // namespace

ClockSource* SetClockSource(ClockSource* source) {
  (void)gBaseAtStart;
  return gSource.exchange(source ? source : &gSystemClock);
}

ClockSource* CurrentClockSource() { return gSource.load(); }

uint32_t PreciseMs() { return gSource.load()->PreciseMs(); }
uint32_t CoarseMs() { return gSource.load()->CoarseMs(); }
uint64_t HighResCounter() { return gSource.load()->HighResCounter(); }
uint64_t HighResFrequency() { return gSource.load()->HighResFrequency(); }
LocalTime Now() { return gSource.load()->Now(); }

uint32_t CalendarSeconds() {
  const LocalTime now = Now();
  std::tm fields{};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  // timegm reads the local fields as if they were UTC, so the zone offset stays in the result:
  // 01:00 local on 1 January 1970 gives 3600 in every zone. mktime would take the offset out.
  return static_cast<uint32_t>(timegm(&fields));
}

bool PreciseTimerCaps(uint32_t& minPeriod, uint32_t& maxPeriod) {
  if (!gSource.load()->MovesWhileWaiting())
    return false;
  timespec res{};
  if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
    return false;
  uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000ull + static_cast<uint64_t>(res.tv_nsec);
  uint64_t ms = ns / 1000000u;
  // A resolution finer than a millisecond divides down to 0 and is raised to 1; 4000000 ns gives
  // 4.
  minPeriod = ms < 1 ? 1u : static_cast<uint32_t>(ms);
  maxPeriod = 1000000u;
  return true;
}

} // namespace platform
