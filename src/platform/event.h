// Events that one thread signals and others wait for: manual-reset events stay signalled until
// they are reset and release every waiter; auto-reset events release one waiter and reset
// themselves. Waits take a time-out in milliseconds; a time-out of 0 only looks (and, on an
// auto-reset event, takes the signal it finds).
//
// A wait that would block first looks at the event for a short while without sleeping, when the
// process may run on more than one processor: a signal that comes within that time (the answer
// to a message on loopback or a LAN, a worker's short job) then costs no wake-up of a sleeping
// thread, which on another processor can take longer than the wait itself.
#pragma once

#include <atomic>
#include <chrono>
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
  // Whether the event is signalled now, without taking the signal.
  bool IsSet() const { return mSignalled.load(std::memory_order_acquire); }

  // How long a wait looks before it sleeps.
  static constexpr uint32_t kSpinMicroseconds = 100;

private:
  const EventMode mMode;
  // Written under mLock; read without it only by the look before sleeping.
  std::atomic<bool> mSignalled;
  std::mutex mLock;
  std::condition_variable mChanged;
};

// Whether the process may run on more than one processor (its affinity), so that a thread that
// waits without sleeping leaves a processor to the thread it waits for. Read once.
bool SeveralProcessors();
// One turn of a wait that does not sleep: the processor goes to any other thread that is ready
// to run on it. (A busy loop would keep it from a thread the machine's other work placed there,
// and under a hypervisor invites the host to take the virtual processor away.)
void SpinTurn();

// Calls `ready` without sleeping until it answers true or `microseconds` have passed; false at
// once on a single processor, where the thread waited for would have to take this one's turn.
inline constexpr uint32_t kLostTurnMicroseconds = 20;
template <typename Ready> bool SpinUntil(Ready&& ready, uint32_t microseconds) {
  if (!SeveralProcessors())
    return false;
  auto now = std::chrono::steady_clock::now();
  const auto end = now + std::chrono::microseconds(microseconds);
  for (;;) {
    if (ready())
      return true;
    if (now >= end)
      return false;
    SpinTurn();
    // A turn that lost the processor for a while (other work of the machine ran there) ends the
    // look: a sleeping thread is woken when its wait ends, where a looking one would wait for
    // the other work's turn to run out each time it gives the processor away.
    const auto before = now;
    now = std::chrono::steady_clock::now();
    if (now - before > std::chrono::microseconds(kLostTurnMicroseconds))
      return ready();
  }
}

// On one processor: calls `ready` until it answers true or `microseconds` have passed, giving
// the processor to any other thread that is ready to run between the calls; false at once on
// more than one processor (SpinUntil looks there). A thread that looks this way stays runnable,
// so what ends its look (a datagram on its socket) wakes nobody: a sleeping thread woken there
// preempts the thread that sent, often in the middle of that thread's own step of the exchange,
// and costs two switches more.
template <typename Ready> bool YieldUntil(Ready&& ready, uint32_t microseconds) {
  if (SeveralProcessors())
    return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    if (ready())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    SpinTurn();
  }
}

} // namespace platform
