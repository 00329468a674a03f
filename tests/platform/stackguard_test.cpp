// The stack guard: a recursion that stops when the guard says the stack is low never overruns
// the thread's stack, and stops with at least the reserve left.
#include "platform/stackguard.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <pthread.h>
#include <utility>

namespace {

// Recurses with a sizeable frame until the guard reports the stack low; answers the depth.
// The frame is written after the inner call returns, so the call can never become a jump.
__attribute__((noinline)) int RecurseUntilLow(int depth) {
  volatile int frame[256];
  if (platform::StackIsLow())
    return depth;
  frame[0] = RecurseUntilLow(depth + 1);
  return frame[0];
}

struct SmallStackRun {
  int depth = -1;
  size_t stackSize = 0; // what the thread really got: the C library may hand out a larger cached stack
};

void* RunOnSmallStack(void* out) {
  auto* run = static_cast<SmallStackRun*>(out);
  pthread_attr_t own;
  if (pthread_getattr_np(pthread_self(), &own) == 0) {
    pthread_attr_getstacksize(&own, &run->stackSize);
    pthread_attr_destroy(&own);
  }
  run->depth = RecurseUntilLow(0);
  return nullptr;
}

TEST(StackGuard, RecursionStopsBeforeTheStackEnds) {
  // A thread of its own with a known stack: deep enough for some thousand frames, and its end
  // would crash the test if the guard were wrong.
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  const size_t size = platform::kStackReserve + (4u << 20);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  pthread_t thread;
  SmallStackRun run;
  ASSERT_EQ(pthread_create(&thread, &attr, &RunOnSmallStack, &run), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // At least 4 MiB of 1 KiB frames were usable before the reserve, and never more than the
  // thread's stack held above it.
  ASSERT_GE(run.stackSize, size);
  EXPECT_GT(run.depth, 1000);
  EXPECT_LT(run.depth, static_cast<int>((run.stackSize - platform::kStackReserve) / 1024) + 100);
}

TEST(StackGuard, MainThreadHasRoomAtTheStart) { EXPECT_FALSE(platform::StackIsLow()); }

// The bounds as the thread library gives them.
platform::StackBounds LibraryBounds() {
  platform::StackBounds bounds;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
      bounds.low = reinterpret_cast<std::uintptr_t>(low);
      bounds.size = size;
    }
    pthread_attr_destroy(&attr);
  }
  return bounds;
}

void* CompareOnThread(void* out) {
  auto* both = static_cast<std::pair<platform::StackBounds, platform::StackBounds>*>(out);
  both->first = platform::ThreadStackBounds();
  both->second = LibraryBounds();
  return nullptr;
}

// The main thread's bounds, read from the memory map, and another thread's are the thread
// library's, and the current frame lies inside them.
TEST(StackGuard, BoundsAreTheThreadLibrarys) {
  const platform::StackBounds own = platform::ThreadStackBounds();
  const platform::StackBounds library = LibraryBounds();
  ASSERT_NE(library.low, 0u);
  EXPECT_EQ(own.low, library.low);
  EXPECT_EQ(own.size, library.size);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  EXPECT_GT(here, own.low);
  EXPECT_LT(here, own.low + own.size);

  std::pair<platform::StackBounds, platform::StackBounds> other;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, &CompareOnThread, &other), 0);
  pthread_join(thread, nullptr);
  ASSERT_NE(other.second.low, 0u);
  EXPECT_EQ(other.first.low, other.second.low);
  EXPECT_EQ(other.first.size, other.second.size);
  EXPECT_NE(other.first.low, own.low);
}

} // namespace
