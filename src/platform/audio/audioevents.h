// Auto-reset events that the sound mixer signals at buffer positions and the game polls, with
// the wait rules of the original platform: a wait reports the lowest signalled event and clears
// only that one.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 0x102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;
// The most events one wait may watch.
constexpr uint32_t kMaxWaitEvents = 64;

// An auto-reset event, not signalled when made. The mixer (possibly on the audio thread) sets it;
// the main thread resets and waits.
class AudioEvent {
public:
  void Set() { mSignalled.store(true, std::memory_order_release); }
  void Reset() { mSignalled.store(false, std::memory_order_release); }
  // Consumes the signal: true when the event was set (it is then clear again).
  bool TryTake() { return mSignalled.exchange(false, std::memory_order_acq_rel); }
  bool IsSet() const { return mSignalled.load(std::memory_order_acquire); }

private:
  std::atomic<bool> mSignalled{false};
};

// kWaitObject0 when the event was signalled (and is now clear), kWaitTimeout when it was not
// signalled within the timeout in milliseconds.
uint32_t WaitForEvent(AudioEvent* event, uint32_t timeoutMs);
// kWaitObject0 + the lowest index of a signalled event, which alone is cleared; kWaitTimeout when
// none was signalled within the timeout; kWaitFailed for 0 or more than kMaxWaitEvents events or
// a missing one.
uint32_t WaitForAnyEvent(uint32_t count, AudioEvent* const* events, uint32_t timeoutMs);

} // namespace platform
