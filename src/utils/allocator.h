// The pooled allocator behind every operator new and delete of the program, and the counted
// wrappers of the C heap for code that manages raw buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// The pooled allocator: a header in front of each block, exact-size free lists for blocks of
// 3 to 255 bytes, and two byte counters. It never returns null: an exhausted heap ends the
// process.
class SmallBlockAllocator {
public:
  // Bytes in front of the caller's data: marker, spare word and the 64-bit size. Sixteen keep
  // the data at the alignment operator new must give.
  static constexpr size_t kHeaderSize = 16;
  // What one block costs in the `new` counter on top of its size.
  static constexpr size_t kBlockOverhead = kHeaderSize;
  static constexpr uint32_t kMarker = 0xFFEEDDAAu;
  static constexpr size_t kSmallestPooled = 3;
  static constexpr size_t kLargestPooled = 255;
  static constexpr int32_t kMaxWaiting = 10000;

  static void* Allocate(size_t size);
  static void Release(void* p);

  // Bytes taken from the heap by operator new and not given back (waiting blocks included).
  static uint64_t NewBytes();
  // Usable heap bytes of the live blocks of operator new and the counted wrappers.
  static uint64_t HeapBytes();
  // Blocks waiting on the free list of one size.
  static int32_t WaitingBlocks(size_t size);
  // True when the global operator new of this build goes through the allocator.
  static bool ReplacesGlobalNew();
};

void* CountedMalloc(size_t size);
void* CountedRealloc(void* p, size_t size);
void CountedFree(void* p);
