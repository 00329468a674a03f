// Manual- and auto-reset events: who a signal releases, what a zero-time wait takes, and timed
// waits that run out.
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

// Long enough for any thread to be scheduled on a loaded machine; a correct event returns far
// sooner.
constexpr uint32_t kGenerousMs = 30000;

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSignalled) {
  Event event(EventMode::kManualReset);
  EXPECT_FALSE(event.Wait(0));
  std::atomic<int> released{0};
  std::thread a([&] { released += event.Wait(kGenerousMs) ? 1 : 0; });
  std::thread b([&] { released += event.Wait(kGenerousMs) ? 1 : 0; });
  event.Set();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSignal) {
  Event event(EventMode::kAutoReset);
  std::atomic<int> released{0};
  Event firstOut(EventMode::kManualReset);
  auto waiter = [&] {
    if (event.Wait(kGenerousMs)) {
      ++released;
      firstOut.Set();
    }
  };
  std::thread a(waiter);
  std::thread b(waiter);
  event.Set();
  ASSERT_TRUE(firstOut.Wait(kGenerousMs));
  // The one signal was taken by the waiter it released: nothing is left for a second one.
  EXPECT_FALSE(event.Wait(0));
  EXPECT_EQ(released.load(), 1);
  event.Set();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, ZeroTimeWaitTakesTheSignalOfAnAutoResetEvent) {
  Event event(EventMode::kAutoReset, true);
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set(); // signals do not count up
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, TimedWaitRunsOutWhenNothingSignals) {
  for (EventMode mode : {EventMode::kManualReset, EventMode::kAutoReset}) {
    Event event(mode);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(120));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  }
}

TEST(EventTest, SignalFromAnotherThreadEndsAnInfiniteWait) {
  Event event(EventMode::kAutoReset);
  Event started(EventMode::kManualReset);
  std::thread setter([&] {
    started.Wait(Event::kInfinite);
    event.Set();
  });
  started.Set();
  EXPECT_TRUE(event.Wait(Event::kInfinite));
  setter.join();
}

} // namespace
} // namespace platform
