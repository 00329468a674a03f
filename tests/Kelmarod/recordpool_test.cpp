// The world's records made by the hundred (soldiers, buildings, timers) come from pools of their
// own, so that they lie together in one chunk whatever the heap looked like before; a type of
// another size derived from one of them takes the global operator new. The sanitizer build
// gives every record its own block.
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"
#include "utils/fixedpool.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace recordpool_tests {

uintptr_t ChunkOf(const void* p) {
  return reinterpret_cast<uintptr_t>(p) & ~uintptr_t{FixedSizePool::kChunkBytes - 1};
}

// A heap cut into holes of every size, as hours of play leave it.
std::vector<void*> CutHeap() {
  std::vector<void*> kept;
  uint32_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    void* block = ::operator new(16 + (seed >> 8) % 2000);
    if (i % 3 == 0)
      kept.push_back(block);
    else
      ::operator delete(block);
  }
  return kept;
}

template <typename T> void ExpectRecordsTogether(const char* what) {
  std::vector<void*> holes = CutHeap();
  std::vector<std::unique_ptr<T>> records;
  for (int i = 0; i < 300; ++i)
    records.push_back(std::make_unique<T>());
  size_t inFirstChunk = 0;
  for (const auto& record : records) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.get()) % alignof(T), 0u) << what;
    inFirstChunk += ChunkOf(record.get()) == ChunkOf(records.front().get()) ? 1 : 0;
  }
  if (MOK_RECORD_POOLS) {
    EXPECT_EQ(inFirstChunk, records.size()) << what;
  }
  records.clear();
  for (void* block : holes)
    ::operator delete(block);
}

TEST(RecordPool, SoldiersBuildingsAndTimersLieTogetherInAHeapFullOfHoles) {
  ExpectRecordsTogether<cSoldier>("cSoldier");
  ExpectRecordsTogether<cHouse>("cHouse");
  ExpectRecordsTogether<cGameTimer>("cGameTimer");
}

// A derived record of another size is made and ended through the global operator new and
// delete, at its alignment.
struct LargerSoldier : cSoldier {
  int32_t extra[40] = {};
};

TEST(RecordPool, ARecordOfAnotherSizeTakesTheGlobalHeap) {
  std::vector<std::unique_ptr<cSoldier>> soldiers;
  for (int i = 0; i < 4; ++i) {
    soldiers.push_back(std::make_unique<LargerSoldier>());
    soldiers.push_back(std::make_unique<cSoldier>());
  }
  for (const auto& soldier : soldiers)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(soldier.get()) % alignof(cSoldier), 0u);
  // A pool's chunk is its own: no block of the global heap lies inside it.
  if (MOK_RECORD_POOLS) {
    for (size_t i = 0; i < soldiers.size(); i += 2)
      EXPECT_NE(ChunkOf(soldiers[i].get()), ChunkOf(soldiers[i + 1].get()));
  }
  soldiers.clear();
}

} // namespace recordpool_tests
