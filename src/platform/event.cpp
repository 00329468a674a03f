// Events on a mutex and a condition variable; timed waits run against the steady clock, so a
// change of the calendar time neither ends nor stretches them.
#include "platform/event.h"

#include <sched.h>

namespace platform {

bool SeveralProcessors() {
  static const bool several = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
  }();
  return several;
}

void SpinTurn() { sched_yield(); }

Event::Event(EventMode mode, bool signalled) : mMode(mode), mSignalled(signalled) {}

void Event::Set() {
  {
    std::lock_guard<std::mutex> hold(mLock);
    mSignalled = true;
  }
  if (mMode == EventMode::kManualReset)
    mChanged.notify_all();
  else
    mChanged.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> hold(mLock);
  mSignalled = false;
}

bool Event::Wait(uint32_t timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  // A signal that comes within the look is seen without sleeping (any time-out is at least a
  // millisecond, longer than the look); the wait below then takes it or, when another waiter
  // took it first, sleeps as before.
  if (timeoutMs != 0 && !mSignalled.load(std::memory_order_acquire))
    SpinUntil([this] { return mSignalled.load(std::memory_order_acquire); }, kSpinMicroseconds);
  std::unique_lock<std::mutex> hold(mLock);
  const auto signalled = [this] { return mSignalled.load(std::memory_order_relaxed); };
  bool taken;
  if (timeoutMs == 0) {
    // Only a look: a wait on the condition variable until a time already past would still go to
    // the kernel, which may let it sleep for the thread's timer slack (50 us by default).
    taken = signalled();
  } else if (timeoutMs == kInfinite) {
    mChanged.wait(hold, signalled);
    taken = true;
  } else {
    taken = mChanged.wait_until(hold, start + std::chrono::milliseconds(timeoutMs), signalled);
  }
  if (taken && mMode == EventMode::kAutoReset)
    mSignalled = false;
  return taken;
}

} // namespace platform
