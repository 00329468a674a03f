// The stack guard: a recursion that stops when the guard says the stack is low never overruns
// the thread's stack, and stops with at least the reserve left.
#include "platform/stackguard.h"

#include <gtest/gtest.h>
#include <pthread.h>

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

} // namespace
