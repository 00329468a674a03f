#include "utils/fixedpool.h"

#include <new>

// A chunk is the first kChunkBytes-aligned stretch of a block twice that size, so the chunk of
// any object is its address rounded down. Its header sits at the start, the slots follow.
struct FixedSizePool::Chunk {
  void* block = nullptr;    // what operator new gave
  Chunk* previous = nullptr; // links of the partial list
  Chunk* next = nullptr;
  void* freeSlot = nullptr; // released slots, each holding the address of the next one
  uint32_t live = 0;
  uint32_t fresh = 0; // slots handed out at least once; the ones above were never touched
  bool partial = false;
};

FixedSizePool::Chunk* FixedSizePool::NewChunk() {
  static_assert(sizeof(Chunk) <= kChunkHeaderBytes);
  void* block = ::operator new(2 * kChunkBytes);
  const uintptr_t aligned =
      (reinterpret_cast<uintptr_t>(block) + kChunkBytes - 1) & ~uintptr_t{kChunkBytes - 1};
  // The first chunk stays on small pages, backed as its slots are used: a program that needs
  // few objects holds a few pages, not a whole large one. The chunks after it fill up.
  if (mChunks > 0)
    platform::AdviseLargePages(reinterpret_cast<void*>(aligned), kChunkBytes);
  Chunk* chunk = new (reinterpret_cast<void*>(aligned)) Chunk;
  chunk->block = block;
  ++mChunks;
  return chunk;
}

void FixedSizePool::FreeChunk(Chunk* chunk) {
  void* block = chunk->block;
  chunk->~Chunk();
  ::operator delete(block);
  --mChunks;
}

void FixedSizePool::Unlink(Chunk* chunk) {
  if (!chunk->partial)
    return;
  if (chunk->previous)
    chunk->previous->next = chunk->next;
  else
    mPartial = chunk->next;
  if (chunk->next)
    chunk->next->previous = chunk->previous;
  chunk->previous = chunk->next = nullptr;
  chunk->partial = false;
}

void FixedSizePool::PushPartial(Chunk* chunk) {
  chunk->previous = nullptr;
  chunk->next = mPartial;
  if (mPartial)
    mPartial->previous = chunk;
  mPartial = chunk;
  chunk->partial = true;
}

void* FixedSizePool::Allocate() {
  platform::ScopedLockIfThreaded lock(mLock);
  Chunk* chunk = mPartial;
  if (chunk == nullptr) {
    chunk = NewChunk();
    PushPartial(chunk);
  }
  void* slot;
  if (chunk->freeSlot != nullptr) {
    slot = chunk->freeSlot;
    chunk->freeSlot = *static_cast<void**>(slot);
  } else {
    slot = reinterpret_cast<char*>(chunk) + kChunkHeaderBytes + size_t{chunk->fresh} * mSlotBytes;
    ++chunk->fresh;
  }
  if (chunk->live++ == 0 && chunk == mEmpty)
    mEmpty = nullptr;
  ++mLive;
  if (chunk->freeSlot == nullptr && chunk->fresh == mSlotsPerChunk)
    Unlink(chunk);
  return slot;
}

void FixedSizePool::Release(void* p) {
  if (p == nullptr)
    return;
  platform::ScopedLockIfThreaded lock(mLock);
  auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kChunkBytes - 1});
  *static_cast<void**>(p) = chunk->freeSlot;
  chunk->freeSlot = p;
  --mLive;
  if (!chunk->partial)
    PushPartial(chunk);
  if (--chunk->live != 0)
    return;
  if (mEmpty == nullptr) {
    mEmpty = chunk;
    return;
  }
  Unlink(chunk);
  FreeChunk(chunk);
}

void FixedSizePool::Trim() {
  platform::ScopedLockIfThreaded lock(mLock);
  if (mEmpty == nullptr)
    return;
  Unlink(mEmpty);
  FreeChunk(mEmpty);
  mEmpty = nullptr;
}
