// Events that one thread signals and others wait for: manual-reset events stay signalled until
// they are reset and release every waiter; auto-reset events release one waiter and reset
// themselves. Waits take a time-out in milliseconds; a time-out of 0 only looks (and, on an
// auto-reset event, takes the signal it finds).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

enum class EventMode { kManualReset, kAutoReset };

class Event {
public:
  // A wait that never times out.
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  explicit Event(EventMode mode, bool signalled = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within the time-out (an auto-reset event is reset by the
  // wait that takes it), false when the time ran out.
  bool Wait(uint32_t timeoutMs);

private:
  const EventMode mMode;
  bool mSignalled;
  std::mutex mLock;
  std::condition_variable mChanged;
};

} // namespace platform
