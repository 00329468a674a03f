// Events on a mutex and a condition variable; timed waits run against the steady clock, so a
// change of the calendar time neither ends nor stretches them.
#include "platform/event.h"

#include <chrono>

namespace platform {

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
  std::unique_lock<std::mutex> hold(mLock);
  const auto signalled = [this] { return mSignalled; };
  bool taken;
  if (timeoutMs == kInfinite) {
    mChanged.wait(hold, signalled);
    taken = true;
  } else {
    taken = mChanged.wait_until(hold, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                                signalled);
  }
  if (taken && mMode == EventMode::kAutoReset)
    mSignalled = false;
  return taken;
}

} // namespace platform
