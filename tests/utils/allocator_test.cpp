// The pooled allocator: recycling by exact size, the cap per list, the counters, the counted C
// heap wrappers and the fatal end of an exhausted heap.
#include "utils/allocator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Pool = SmallBlockAllocator;

// The `new` counter and the waiting blocks of every size at one moment. Between two snapshots
// around work that leaves nothing allocated, the counter moves by exactly the bytes of the
// blocks that started or stopped waiting, whichever threads took and freed them.
struct PoolSnapshot {
  uint64_t newBytes = 0;
  std::array<int32_t, Pool::kLargestPooled + 1> waiting{};

  static PoolSnapshot Take() {
    PoolSnapshot snapshot;
    snapshot.newBytes = Pool::NewBytes();
    for (size_t size = Pool::kSmallestPooled; size <= Pool::kLargestPooled; ++size)
      snapshot.waiting[size] = Pool::WaitingBlocks(size);
    return snapshot;
  }

  // What the counter should have moved by since `before`.
  int64_t WaitingBytesSince(const PoolSnapshot& before) const {
    int64_t bytes = 0;
    for (size_t size = Pool::kSmallestPooled; size <= Pool::kLargestPooled; ++size)
      bytes += static_cast<int64_t>(waiting[size] - before.waiting[size]) *
               static_cast<int64_t>(size + Pool::kBlockOverhead);
    return bytes;
  }
};

// Fills every byte of a block with a pattern of its own, so a block handed out twice or linked
// into a list while in use shows as a broken pattern.
void MarkBlock(unsigned char* p, size_t size, uint64_t id) {
  for (size_t i = 0; i < size; ++i)
    p[i] = static_cast<unsigned char>(id * 151u + i * 7u);
}

bool MarkHolds(const unsigned char* p, size_t size, uint64_t id) {
  for (size_t i = 0; i < size; ++i)
    if (p[i] != static_cast<unsigned char>(id * 151u + i * 7u))
      return false;
  return true;
}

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

// Blocks go round a ring of four threads: each thread takes blocks (of three common sizes and
// of any size), keeps a quarter and passes the rest to the next thread, which checks and frees
// them, so freed blocks join another thread's cache and flow back through the shared lists.
TEST(SmallBlockAllocator, FourThreadsHandBlocksAcross) {
  constexpr int kThreads = 4;
  constexpr int kBlocksPerThread = 30000;
  struct Handed {
    unsigned char* p;
    uint32_t size;
    uint64_t id;
  };
  struct Inbox {
    std::mutex lock;
    std::vector<Handed> blocks;
    std::atomic<bool> senderDone{false};
  };
  std::array<Inbox, kThreads> inboxes;
  for (Inbox& inbox : inboxes)
    inbox.blocks.reserve(kBlocksPerThread);
  std::atomic<int> broken{0};

  auto run = [&](int self) {
    Inbox& mine = inboxes[self];
    Inbox& next = inboxes[(self + 1) % kThreads];
    std::vector<Handed> kept;
    std::vector<Handed> arrived;
    kept.reserve(kBlocksPerThread);
    arrived.reserve(kBlocksPerThread);
    auto takeArrived = [&] {
      arrived.clear();
      std::lock_guard<std::mutex> guard(mine.lock);
      arrived.swap(mine.blocks);
    };
    auto freeChecked = [&](std::vector<Handed>& blocks) {
      for (const Handed& block : blocks) {
        if (!MarkHolds(block.p, block.size, block.id))
          ++broken;
        Pool::Release(block.p);
      }
      blocks.clear();
    };
    unsigned seed = 977u * static_cast<unsigned>(self + 1);
    for (int i = 0; i < kBlocksPerThread; ++i) {
      seed = seed * 1103515245u + 12345u;
      static constexpr uint32_t kCommon[] = {24, 40, 200};
      uint32_t size = (i % 2) ? 3 + (seed >> 16) % 253 : kCommon[(seed >> 16) % 3];
      Handed block{static_cast<unsigned char*>(Pool::Allocate(size)), size,
                   (static_cast<uint64_t>(self) << 32) | static_cast<uint32_t>(i)};
      MarkBlock(block.p, block.size, block.id);
      if (i % 4 == 0) {
        kept.push_back(block);
      } else {
        std::lock_guard<std::mutex> guard(next.lock);
        next.blocks.push_back(block);
      }
      if (i % 16 == 15) {
        takeArrived();
        freeChecked(arrived);
      }
    }
    freeChecked(kept);
    next.senderDone = true;
    for (;;) {
      bool last = mine.senderDone.load();
      takeArrived();
      freeChecked(arrived);
      if (last)
        break;
      std::this_thread::yield();
    }
    takeArrived();
    freeChecked(arrived);
  };

  const PoolSnapshot before = PoolSnapshot::Take();
  {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back(run, i);
    for (std::thread& thread : threads)
      thread.join();
  }
  const PoolSnapshot after = PoolSnapshot::Take();
  EXPECT_EQ(broken.load(), 0);
  for (const Inbox& inbox : inboxes)
    EXPECT_TRUE(inbox.blocks.empty());
  EXPECT_EQ(static_cast<int64_t>(after.newBytes - before.newBytes), after.WaitingBytesSince(before));
}

// Blocks a thread had freed wait for the other threads once it ends.
TEST(SmallBlockAllocator, AnEndingThreadLeavesItsBlocksToTheOthers) {
  constexpr size_t kSize = 229;
  constexpr int kBlocks = 40;
  // Whatever waits of this size is taken first, so what waits afterwards is the thread's.
  std::vector<void*> held;
  held.reserve(static_cast<size_t>(Pool::WaitingBlocks(kSize) + kBlocks));
  for (int32_t i = Pool::WaitingBlocks(kSize); i > 0; --i)
    held.push_back(Pool::Allocate(kSize));
  ASSERT_EQ(Pool::WaitingBlocks(kSize), 0);

  std::array<void*, kBlocks> released{};
  std::thread([&released] {
    for (void*& p : released)
      p = Pool::Allocate(kSize);
    for (void* p : released)
      Pool::Release(p);
  }).join();
  EXPECT_EQ(Pool::WaitingBlocks(kSize), kBlocks);
  const uint64_t newBytes = Pool::NewBytes();
  for (int i = 0; i < kBlocks; ++i) {
    void* p = Pool::Allocate(kSize);
    EXPECT_NE(std::find(released.begin(), released.end(), p), released.end()) << i;
    held.push_back(p);
  }
  EXPECT_EQ(Pool::NewBytes(), newBytes);
  for (void* p : held)
    Pool::Release(p);
}

// A thread that ends while the shared list of a size is at the cap gives its blocks of that size
// back to the heap, and takes them off the counters.
TEST(SmallBlockAllocator, AnEndingThreadBeyondTheCapGivesBlocksBack) {
  constexpr size_t kSize = 233;
  constexpr int kBlocks = 40;
  static void* filled[Pool::kMaxWaiting];
  std::promise<void> cached;
  std::promise<void> end;
  const PoolSnapshot before = PoolSnapshot::Take();
  std::thread worker([&cached, future = end.get_future()]() mutable {
    std::array<void*, kBlocks> blocks{};
    for (void*& p : blocks)
      p = Pool::Allocate(kSize);
    for (void* p : blocks)
      Pool::Release(p);
    cached.set_value();
    future.wait();
  });
  cached.get_future().wait();
  for (void*& p : filled)
    p = Pool::Allocate(kSize);
  for (void* p : filled)
    Pool::Release(p);
  end.set_value();
  worker.join();
  const PoolSnapshot after = PoolSnapshot::Take();
  EXPECT_GE(after.waiting[kSize], Pool::kMaxWaiting);
  EXPECT_EQ(static_cast<int64_t>(after.newBytes - before.newBytes), after.WaitingBytesSince(before));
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
