// Objects of one size, carved from chunks of 2 MiB that come from operator new like any other
// block: one allocation per chunk instead of per object, no block header per object, and chunks
// the system may back with large pages. Meant for objects made by the million (the variables
// behind array elements), whose separate heap blocks would cost a header and, above all, a page
// fault per 4 KiB when they are first filled.
#pragma once

#include "platform/mutex.h"
#include "platform/pages.h"

#include <cstddef>
#include <cstdint>
#include <new>

class FixedSizePool {
public:
  static constexpr size_t kChunkBytes = platform::kLargePageBytes;
  // The chunk header's share of a chunk; the slots start after it, at a 16-byte boundary.
  static constexpr size_t kChunkHeaderBytes = 64;

  // Slots are the size rounded up to the alignment (a power of two, at most 64), 16 by default
  // as operator new gives.
  explicit constexpr FixedSizePool(size_t objectSize, size_t alignment = 16)
      : mSlotBytes((objectSize + alignment - 1) & ~(alignment - 1)),
        mSlotsPerChunk((kChunkBytes - kChunkHeaderBytes) / mSlotBytes) {}
  // Trivial, so a pool with static storage lives as long as anything allocated from it. A pool
  // that is no longer needed gives its chunks back with Trim once all its objects are released.
  ~FixedSizePool() = default;
  FixedSizePool(const FixedSizePool&) = delete;
  FixedSizePool& operator=(const FixedSizePool&) = delete;

  // Room for one object; never null (an exhausted heap ends the process as operator new does).
  void* Allocate();
  // Gives back room from Allocate of this pool; null is ignored. A chunk whose last object goes
  // is given back too, except one kept empty against allocations that come and go at its edge.
  void Release(void* p);
  // Gives back the chunk kept empty.
  void Trim();

  size_t SlotBytes() const { return mSlotBytes; }
  size_t SlotsPerChunk() const { return mSlotsPerChunk; }
  size_t LiveObjects() const { return mLive; }
  size_t Chunks() const { return mChunks; }

private:
  struct Chunk;
  Chunk* NewChunk();
  void FreeChunk(Chunk* chunk);
  void Unlink(Chunk* chunk);
  void PushPartial(Chunk* chunk);

  size_t mSlotBytes;
  size_t mSlotsPerChunk;
  Chunk* mPartial = nullptr; // chunks with a free slot, most recently freed into first
  Chunk* mEmpty = nullptr;   // the one chunk kept without live objects, or null
  size_t mLive = 0;
  size_t mChunks = 0;
  platform::Mutex mLock;
};

// The class-specific operator new and delete of a record type T made by the hundred and visited
// by the whole set every game step (soldiers, buildings, timers): records of exactly T's size
// come from one pool of T's own, so that they lie together in few (large) pages whatever the
// rest of the heap looks like after hours of play, instead of one page each among everything
// else. A type derived from T (another size) and the sanitizer build (MOK_RECORD_POOLS=0: each
// record its own block, so that a use after its end is seen) take the global operator new.
template <typename T> struct RecordPool {
  static void* Allocate(size_t size) {
    if (MOK_RECORD_POOLS && size == sizeof(T))
      return Pool().Allocate();
    return ::operator new(size, std::align_val_t{alignof(T)});
  }
  static void Release(void* p, size_t size) {
    if (MOK_RECORD_POOLS && size == sizeof(T))
      Pool().Release(p);
    else
      ::operator delete(p, std::align_val_t{alignof(T)});
  }

private:
  static FixedSizePool& Pool() {
    static constinit FixedSizePool pool(sizeof(T), alignof(T));
    return pool;
  }
};
