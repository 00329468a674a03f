// The pooled allocator: recycling by exact size, the cap per list, the counters, the counted C
// heap wrappers and the fatal end of an exhausted heap.
#include "utils/allocator.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Pool = SmallBlockAllocator;

TEST(SmallBlockAllocator, RecyclesABlockOnlyForTheSameSize) {
  void* p = Pool::Allocate(255);
  Pool::Release(p);
  void* other = Pool::Allocate(254);
  void* again = Pool::Allocate(255);
  EXPECT_NE(other, p);
  EXPECT_EQ(again, p);
  Pool::Release(other);
  Pool::Release(again);
}

TEST(SmallBlockAllocator, ListsAreLastInFirstOut) {
  void* a = Pool::Allocate(201);
  void* b = Pool::Allocate(201);
  Pool::Release(a);
  Pool::Release(b);
  EXPECT_EQ(Pool::Allocate(201), b);
  EXPECT_EQ(Pool::Allocate(201), a);
  Pool::Release(a);
  Pool::Release(b);
}

TEST(SmallBlockAllocator, TinyAndLargeBlocksGoBackToTheHeap) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{256}, size_t{4096}}) {
    void* p = Pool::Allocate(size);
    uint64_t newBytes = Pool::NewBytes();
    uint64_t heapBytes = Pool::HeapBytes();
    Pool::Release(p);
    EXPECT_EQ(Pool::NewBytes(), newBytes - (size + Pool::kBlockOverhead)) << size;
    EXPECT_LT(Pool::HeapBytes(), heapBytes) << size;
    EXPECT_EQ(Pool::WaitingBlocks(size), 0) << size;
  }
}

TEST(SmallBlockAllocator, RecyclingLeavesTheCountersAlone) {
  void* p = Pool::Allocate(99);
  uint64_t newBytes = Pool::NewBytes();
  uint64_t heapBytes = Pool::HeapBytes();
  Pool::Release(p);
  EXPECT_EQ(Pool::NewBytes(), newBytes);
  EXPECT_EQ(Pool::HeapBytes(), heapBytes);
  void* q = Pool::Allocate(99);
  EXPECT_EQ(Pool::NewBytes(), newBytes);
  EXPECT_EQ(Pool::HeapBytes(), heapBytes);
  Pool::Release(q);
}

TEST(SmallBlockAllocator, AtMostTenThousandBlocksWaitPerSize) {
  constexpr size_t kSize = 237;
  static void* blocks[2 * Pool::kMaxWaiting + 2];
  const int32_t waiting = Pool::WaitingBlocks(kSize);
  const int32_t count = waiting + Pool::kMaxWaiting + 1;
  ASSERT_LE(count, static_cast<int32_t>(std::size(blocks)));
  for (int32_t i = 0; i < count; ++i)
    blocks[i] = Pool::Allocate(kSize);
  const uint64_t before = Pool::NewBytes();
  for (int32_t i = 0; i < count; ++i)
    Pool::Release(blocks[i]);
  const uint64_t after = Pool::NewBytes();
  EXPECT_EQ(Pool::WaitingBlocks(kSize), Pool::kMaxWaiting);
  EXPECT_EQ(before - after, static_cast<uint64_t>(waiting + 1) * (kSize + Pool::kBlockOverhead));
}

TEST(SmallBlockAllocator, ReleaseOfNullDoesNothing) {
  uint64_t newBytes = Pool::NewBytes();
  Pool::Release(nullptr);
  EXPECT_EQ(Pool::NewBytes(), newBytes);
}

TEST(SmallBlockAllocator, BlocksAreAlignedForAnyType) {
  for (size_t size : {size_t{1}, size_t{3}, size_t{17}, size_t{255}, size_t{1000}}) {
    void* p = Pool::Allocate(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    Pool::Release(p);
  }
}

TEST(SmallBlockAllocator, GlobalNewGoesThroughThePool) {
  if (!Pool::ReplacesGlobalNew())
    GTEST_SKIP() << "this build keeps the C++ run-time's operator new";
  char* p = new char[255];
  auto first = reinterpret_cast<uintptr_t>(p);
  delete[] p;
  char* q = new char[255];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q), first);
  delete[] q;
}

TEST(SmallBlockAllocator, ThreadsShareTheListsSafely) {
  std::atomic<int> damaged{0};
  auto churn = [&damaged](unsigned seed) {
    std::vector<unsigned char*> held;
    for (int round = 0; round < 20000; ++round) {
      seed = seed * 1103515245u + 12345u;
      size_t size = 3 + (seed >> 16) % 253;
      auto* p = static_cast<unsigned char*>(Pool::Allocate(size));
      p[0] = static_cast<unsigned char>(size);
      p[size - 1] = static_cast<unsigned char>(size);
      held.push_back(p);
      if (held.size() > 64) {
        unsigned char* old = held.front();
        held.erase(held.begin());
        if (old[0] != old[old[0] - 1])
          ++damaged;
        Pool::Release(old);
      }
    }
    for (unsigned char* p : held)
      Pool::Release(p);
  };
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 4; ++i)
    threads.emplace_back(churn, i + 1);
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(damaged.load(), 0);
}

TEST(SmallBlockAllocatorDeathTest, AnImpossibleSizeEndsTheProcess) {
  volatile size_t huge = SIZE_MAX - 4;
  EXPECT_EXIT(Pool::Allocate(huge), testing::ExitedWithCode(3), "Error: Error:Memory allocation error");
}

TEST(SmallBlockAllocatorDeathTest, AnExhaustedHeapEndsTheProcess) {
  volatile size_t huge = size_t{1} << 60;
  EXPECT_EXIT(Pool::Allocate(huge), testing::ExitedWithCode(3), "Error:Memory allocation error");
}

TEST(CountedHeap, KeepsTheHeapCounter) {
  uint64_t start = Pool::HeapBytes();
  void* p = CountedMalloc(1000);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(Pool::HeapBytes(), start + 1000);
  p = CountedRealloc(p, 100000);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(Pool::HeapBytes(), start + 100000);
  CountedFree(p);
  EXPECT_EQ(Pool::HeapBytes(), start);
  CountedFree(nullptr);
  EXPECT_EQ(Pool::HeapBytes(), start);
}

TEST(CountedHeap, AFailedReallocLeavesTheBlockValidAndCounted) {
  void* p = CountedMalloc(64);
  ASSERT_NE(p, nullptr);
  static_cast<char*>(p)[63] = 'z';
  uint64_t counted = Pool::HeapBytes();
  volatile size_t huge = size_t{1} << 60;
  EXPECT_EQ(CountedRealloc(p, huge), nullptr);
  EXPECT_EQ(Pool::HeapBytes(), counted);
  EXPECT_EQ(static_cast<char*>(p)[63], 'z');
  CountedFree(p);
}

} // namespace
