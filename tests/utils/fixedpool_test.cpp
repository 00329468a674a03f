// The pool of one object size: slots carved from chunks, reuse, chunks given back when their
// last object goes (one kept), and use from several threads.
#include "utils/fixedpool.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

uintptr_t ChunkOf(const void* p) {
  return reinterpret_cast<uintptr_t>(p) & ~uintptr_t{FixedSizePool::kChunkBytes - 1};
}

TEST(FixedSizePool, SlotsAreTheSizeRoundedToTheAlignment) {
  struct Case {
    size_t size, alignment, slot;
  };
  for (const Case& c : {Case{1, 16, 16}, Case{16, 16, 16}, Case{152, 16, 160}, Case{152, 8, 152},
                        Case{153, 8, 160}, Case{100, 64, 128}}) {
    FixedSizePool pool(c.size, c.alignment);
    EXPECT_EQ(pool.SlotBytes(), c.slot) << c.size << "/" << c.alignment;
    void* p = pool.Allocate();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
    pool.Release(p);
    pool.Trim();
    EXPECT_EQ(pool.Chunks(), 0u);
  }
}

TEST(FixedSizePool, FillsChunksWithDisjointSlotsAndGivesThemBack) {
  FixedSizePool pool(152, 8);
  const size_t perChunk = pool.SlotsPerChunk();
  ASSERT_GT(perChunk, 13000u);
  std::vector<unsigned char*> slots;
  for (size_t i = 0; i < 2 * perChunk + 1; ++i) {
    auto* p = static_cast<unsigned char*>(pool.Allocate());
    std::memset(p, static_cast<int>(i & 0xFF), pool.SlotBytes());
    slots.push_back(p);
  }
  EXPECT_EQ(pool.Chunks(), 3u);
  EXPECT_EQ(pool.LiveObjects(), 2 * perChunk + 1);
  std::set<uintptr_t> chunks;
  for (size_t i = 0; i < slots.size(); ++i) {
    // Each slot still holds its own pattern over its whole length: no two overlap.
    for (size_t b = 0; b < pool.SlotBytes(); ++b)
      ASSERT_EQ(slots[i][b], static_cast<unsigned char>(i & 0xFF)) << i;
    // The whole slot lies in the chunk of its first byte.
    ASSERT_EQ(ChunkOf(slots[i]), ChunkOf(slots[i] + pool.SlotBytes() - 1)) << i;
    chunks.insert(ChunkOf(slots[i]));
  }
  EXPECT_EQ(chunks.size(), 3u);

  // The first chunk emptied is kept, the next one emptied goes back.
  for (size_t i = 0; i < perChunk; ++i)
    pool.Release(slots[i]);
  EXPECT_EQ(pool.Chunks(), 3u);
  for (size_t i = perChunk; i < 2 * perChunk; ++i)
    pool.Release(slots[i]);
  EXPECT_EQ(pool.Chunks(), 2u);
  pool.Release(slots.back());
  EXPECT_EQ(pool.Chunks(), 1u);
  EXPECT_EQ(pool.LiveObjects(), 0u);
  pool.Trim();
  EXPECT_EQ(pool.Chunks(), 0u);
  pool.Release(nullptr);
}

TEST(FixedSizePool, AReleasedSlotIsTheNextOneHandedOut) {
  FixedSizePool pool(48);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  pool.Release(a);
  EXPECT_EQ(pool.Allocate(), a);
  // A kept empty chunk is used again rather than a new one made.
  pool.Release(a);
  pool.Release(b);
  EXPECT_EQ(pool.Chunks(), 1u);
  void* c = pool.Allocate();
  EXPECT_EQ(ChunkOf(c), ChunkOf(a));
  EXPECT_EQ(pool.Chunks(), 1u);
  pool.Release(c);
  // A full chunk that gets a slot back takes allocations again.
  std::vector<void*> all;
  for (size_t i = 0; i < pool.SlotsPerChunk(); ++i)
    all.push_back(pool.Allocate());
  EXPECT_EQ(pool.Chunks(), 1u);
  pool.Release(all[7]);
  EXPECT_EQ(pool.Allocate(), all[7]);
  EXPECT_EQ(pool.Chunks(), 1u);
  for (void* p : all)
    pool.Release(p);
  pool.Trim();
  EXPECT_EQ(pool.Chunks(), 0u);
}

TEST(FixedSizePool, ThreadsShareOnePool) {
  FixedSizePool pool(64);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  auto work = [&pool](int seed) {
    std::vector<std::pair<uint64_t*, uint64_t>> held;
    for (int i = 0; i < kRounds; ++i) {
      auto* p = static_cast<uint64_t*>(pool.Allocate());
      *p = static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(i);
      held.emplace_back(p, *p);
      if (i % 3 == 2) {
        // Nobody else wrote into a slot while this thread held it.
        ASSERT_EQ(*held.front().first, held.front().second);
        pool.Release(held.front().first);
        held.erase(held.begin());
      }
    }
    for (const auto& [p, value] : held) {
      ASSERT_EQ(*p, value);
      pool.Release(p);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(work, t);
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(pool.LiveObjects(), 0u);
  pool.Trim();
  EXPECT_EQ(pool.Chunks(), 0u);
}

} // namespace
