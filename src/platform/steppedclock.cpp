// The stepped clock and its installation from MOK_CLOCK.
#include "platform/steppedclock.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Supplies a clock that moves in fixed steps and lets an idle look at the message queue either
// advance it or sleep in real time. Installation parses MOK_CLOCK, hands the clock to the clock
// source and keeps ownership here. From then on an idle look adds one step, unless a hold was
// requested, in which case it sleeps until a wake or a timeout and the clock stays still. The hold
// is a one-shot flag, and the wake is a flag under a mutex that other threads may set.
std::unique_ptr<SteppedClock> gStepped;
// Has no lock, unlike HeldWake::woken, so the hold and the idle look that takes it must run on the
// same thread.
bool gHeld = false;

// Set by WakeHeldSteppedClock, taken by the held look's wait. The wait sleeps at once: what it
// waits for is another computer's step, milliseconds away, so a look without sleeping first (as
// an Event's wait makes) would only take a processor from the computers it waits for.
struct HeldWake {
  std::mutex lock;
  std::condition_variable changed;
  bool woken = false;
};
HeldWake& TheHeldWake() {
  static HeldWake wake;
  return wake;
}

template <typename T> bool ReadNumber(std::string_view text, T* value) {
  if (text.empty())
    return false;
  // The whole text must be used up: "16x" parses 16 but fails because the end is not reached.
  // Leading blanks and a plus sign fail too.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

} // namespace

LocalTime SteppedClock::Now() {
  // Whole seconds go into the date and the remainder into the milliseconds: 61250 ms elapsed is 61
  // s and 250 ms.
  const time_t seconds = static_cast<time_t>(start + static_cast<int64_t>(elapsed / 1000u));
  tm parts{};
  gmtime_r(&seconds, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(elapsed % 1000u);
  t.dayOfWeek = parts.tm_wday;
  return t;
}

bool ParseSteppedClock(std::string_view text, uint32_t* stepMs, int64_t* startSeconds) {
  if (text.substr(0, 5) != "step:")
    return false;
  text.remove_prefix(5);
  const size_t colon = text.find(':');
  uint32_t step = 0;
  // Without a second colon, substr(0, npos) takes the whole rest. The outputs are written after
  // both parts have passed, so a failure leaves the caller's values alone.
  if (!ReadNumber(text.substr(0, colon), &step) || step < 1 || step > 60000)
    return false;
  int64_t seconds = kSteppedClockDefaultStart;
  if (colon != std::string_view::npos &&
      (!ReadNumber(text.substr(colon + 1), &seconds) || seconds < 0 || seconds > 253402300799))
    return false;
  *stepMs = step;
  *startSeconds = seconds;
  return true;
}

bool InstallClockFromEnvironment() {
  const char* text = std::getenv("MOK_CLOCK");
  if (text == nullptr || *text == '\0')
    return false;
  uint32_t step = 0;
  int64_t seconds = 0;
  if (!ParseSteppedClock(text, &step, &seconds)) {
    std::fprintf(stderr, "MOK_CLOCK=%s is not step:MS or step:MS:SECONDS; the system clock runs\n", text);
    return false;
  }
  auto clock = std::make_unique<SteppedClock>(step, seconds);
  // Switch the source before gStepped takes over: the assignment destroys any earlier clock, which
  // must no longer be the source by then.
  SetClockSource(clock.get());
  gStepped = std::move(clock);
  return true;
}

void StepClockOnIdle() {
  auto* stepped = dynamic_cast<SteppedClock*>(CurrentClockSource());
  if (stepped == nullptr)
    return;
  if (!gHeld) {
    stepped->Advance();
    return;
  }
  // Cleared before the wait, so one request holds one look, however the wait ends.
  gHeld = false;
  HeldWake& wake = TheHeldWake();
  std::unique_lock<std::mutex> hold(wake.lock);
  // The predicate is tested before sleeping, so a wake that came earlier ends the wait at once,
  // and a spurious wake-up does not.
  wake.changed.wait_for(hold, std::chrono::milliseconds(kHeldWaitMs), [&] { return wake.woken; });
  wake.woken = false;
}

void HoldSteppedClockOnce() {
  if (dynamic_cast<SteppedClock*>(CurrentClockSource()) != nullptr)
    gHeld = true;
}

void WakeHeldSteppedClock() {
  HeldWake& wake = TheHeldWake();
  {
    std::lock_guard<std::mutex> hold(wake.lock);
    // A flag, not a count: several wakes before a look merge into one.
    wake.woken = true;
  }
  wake.changed.notify_one();
}

} // namespace platform
