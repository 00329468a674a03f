// The pooled allocator: exact-size LIFO free lists for small blocks, kept per thread in a small
// cache in front of shared lists under one lock, the two statistics counters kept per thread
// and summed when read, and the counted wrappers of the C heap.
//
// Taking a lock or an atomic read-modify-write for every block would cost more than the rest of
// handing it out, so a thread recycles its blocks through its own cache, which takes neither. A
// cache that fills up moves all its blocks to the shared list of their size, and one that runs
// dry takes a batch from it; only these moves take the lock. A block has no owner: one freed on
// another thread than the one that took it simply joins that thread's cache.
//
// On one thread the caller sees the lists as one: the cache sits in front of the shared list and
// both are last in, first out, so a block freed is the next one handed out for its size; and a
// cache may only grow while its blocks and the shared list's stay within the cap, so the
// 10,001st waiting block of a size goes back to the heap.
#include "utils/allocator.h"

#include "platform/crashsignals.h"
#include "platform/messagebox.h"
#include "platform/mutex.h"
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>

namespace {

constexpr size_t kListCount = SmallBlockAllocator::kLargestPooled + 1;
// Blocks of one size that a thread keeps before it hands them to the shared list.
constexpr int32_t kCachedPerSize = 64;
// Blocks a thread takes from the shared list at once when its cache of that size is empty.
constexpr int32_t kRefillBatch = 32;
constexpr size_t kCacheLine = 64;

// A waiting block holds the address of the next waiting block of its size in its first word.
void* NextOf(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

// Changed under the lock only; the count is also peeked at without it, to pass an empty list
// by without taking the lock.
struct SharedList {
  void* first = nullptr;
  std::atomic<int32_t> count{0};

  int32_t Count() const { return count.load(std::memory_order_relaxed); }
  void Push(void* block) {
    SetNext(block, first);
    first = block;
    count.store(Count() + 1, std::memory_order_relaxed);
  }
  void* Pop() {
    void* block = first;
    first = NextOf(block);
    count.store(Count() - 1, std::memory_order_relaxed);
    return block;
  }
};

// One size of a thread's cache. The count is read by other threads only for the statistics;
// the owner alone changes it, with plain loads and stores.
struct CachedList {
  void* first = nullptr;
  void* last = nullptr; // valid while count > 0
  std::atomic<int32_t> count{0};
  // The count up to which a freed block may join without the lock: what the shared list left
  // under the cap when this thread last looked at it, and at most kCachedPerSize. 0 until then.
  int32_t limit = 0;
};

enum class CacheState : uint8_t { kUnused, kLive, kRetired };

// What one thread keeps: its cached blocks and its parts of the two counters. Zero-initialised
// and trivially destructible, so reaching it costs no initialisation check; the thread's exit
// hands its blocks over (RetireCache).
struct ThreadCache {
  CachedList lists[kListCount];
  std::atomic<int64_t> newBytes{0};
  std::atomic<int64_t> heapBytes{0};
  ThreadCache* next = nullptr;
  ThreadCache* prev = nullptr;
  CacheState state = CacheState::kUnused;
};

constinit thread_local ThreadCache tCache;

// Everything shared, each group on its own cache lines so that the threads' slow paths do not
// disturb each other through a neighbour.
struct Shared {
  alignas(kCacheLine) platform::Mutex lock;
  // Under the lock: the lists, and the caches of the threads that have one.
  alignas(kCacheLine) SharedList lists[kListCount];
  ThreadCache* caches = nullptr;
  // The counters' bytes of threads that have ended, and of code running after its thread's
  // cache was retired.
  alignas(kCacheLine) std::atomic<int64_t> newBytes{0};
  std::atomic<int64_t> heapBytes{0};
};

constinit Shared gShared;

// Every shared list operation holds this. While the process has one thread nothing else can
// reach the lists; the C library clears that flag before the first other thread starts, from
// the thread that starts it, so no unlocked section is ever under way beside a locked one.
class SharedLock : public platform::ScopedLockIfThreaded {
public:
  SharedLock() : ScopedLockIfThreaded(gShared.lock) {}
};

pthread_key_t gExitKey;
bool gExitKeyMade = false;
pthread_once_t gExitKeyOnce = PTHREAD_ONCE_INIT;

void RetireCache(void* cache);

void MakeExitKey() { gExitKeyMade = pthread_key_create(&gExitKey, &RetireCache) == 0; }

// The calling thread's cache, made live on its first use; null once the thread has handed it
// over at its end (or when no exit hook could be had, since a cache that is never handed over
// would lose its blocks).
ThreadCache* OwnCache() {
  ThreadCache& cache = tCache;
  if (cache.state == CacheState::kLive)
    return &cache;
  if (cache.state == CacheState::kRetired)
    return nullptr;
  pthread_once(&gExitKeyOnce, &MakeExitKey);
  if (!gExitKeyMade || pthread_setspecific(gExitKey, &cache) != 0) {
    cache.state = CacheState::kRetired;
    return nullptr;
  }
  SharedLock lock;
  cache.next = gShared.caches;
  if (gShared.caches != nullptr)
    gShared.caches->prev = &cache;
  gShared.caches = &cache;
  cache.state = CacheState::kLive;
  return &cache;
}

// Counter parts change only on their own thread, so a plain load and store keep them.
void AddToPart(std::atomic<int64_t>& part, int64_t bytes) {
  part.store(part.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

void AddNewBytes(int64_t bytes) {
  if (ThreadCache* cache = OwnCache())
    AddToPart(cache->newBytes, bytes);
  else
    gShared.newBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void AddHeapBytes(int64_t bytes) {
  if (ThreadCache* cache = OwnCache())
    AddToPart(cache->heapBytes, bytes);
  else
    gShared.heapBytes.fetch_add(bytes, std::memory_order_relaxed);
}

struct BlockHeader {
  uint32_t marker;
  uint32_t spare;
  uint64_t size;
};
static_assert(sizeof(BlockHeader) == SmallBlockAllocator::kHeaderSize);

BlockHeader* HeaderOf(void* data) {
  return reinterpret_cast<BlockHeader*>(static_cast<char*>(data) - SmallBlockAllocator::kHeaderSize);
}

bool IsPooledSize(uint64_t size) {
  return size >= SmallBlockAllocator::kSmallestPooled && size <= SmallBlockAllocator::kLargestPooled;
}

// The paths that take the lock or call the heap stay out of line, so that handing out and
// taking back a cached block costs no more than its few loads and stores.
#define MOK_SLOW_PATH [[gnu::noinline, gnu::cold]]

// Gives a block of operator new back to the C heap.
MOK_SLOW_PATH void FreeToHeap(void* data) {
  BlockHeader* header = HeaderOf(data);
  AddNewBytes(-static_cast<int64_t>(header->size + SmallBlockAllocator::kBlockOverhead));
  AddHeapBytes(-static_cast<int64_t>(malloc_usable_size(header)));
  std::free(header);
}

// How far a thread's cache of a size may grow without the lock, given the shared list's count.
int32_t CacheLimit(const SharedList& shared) {
  return std::clamp(SmallBlockAllocator::kMaxWaiting - shared.Count(), 0, kCachedPerSize);
}

// The cache of the size is empty: a block from the shared list, and a batch more into the cache;
// null when the shared list is empty too.
MOK_SLOW_PATH void* AllocateShared(size_t size) {
  ThreadCache* cache = OwnCache();
  SharedList& shared = gShared.lists[size];
  if (shared.Count() == 0) {
    // Nothing to take, so no lock: a block freed meanwhile on another thread waits for the next
    // time, and on one thread the count is exact.
    if (cache != nullptr)
      cache->lists[size].limit = CacheLimit(shared);
    return nullptr;
  }
  SharedLock lock;
  if (shared.first == nullptr)
    return nullptr;
  if (cache == nullptr)
    return shared.Pop();
  // The first block is handed out and the rest of the batch is cached in the shared list's
  // order, so the blocks come out as they would from it.
  CachedList& local = cache->lists[size];
  void* data = shared.first;
  int32_t batch = std::min(kRefillBatch, shared.Count());
  void* last = data;
  for (int32_t i = 1; i < batch; ++i)
    last = NextOf(last);
  shared.first = NextOf(last);
  shared.count.store(shared.Count() - batch, std::memory_order_relaxed);
  if (batch > 1) {
    local.first = NextOf(data);
    local.last = last;
  }
  local.count.store(batch - 1, std::memory_order_relaxed);
  local.limit = CacheLimit(shared);
  return data;
}

// The cache of the size is full: its blocks move to the shared list and the freed one starts it
// again. False when the cap leaves no room, so the block goes back to the heap.
MOK_SLOW_PATH bool ReleaseShared(void* data, size_t size) {
  ThreadCache* cache = OwnCache();
  SharedLock lock;
  SharedList& shared = gShared.lists[size];
  if (cache == nullptr) {
    if (shared.Count() >= SmallBlockAllocator::kMaxWaiting)
      return false;
    shared.Push(data);
    return true;
  }
  CachedList& local = cache->lists[size];
  int32_t cached = local.count.load(std::memory_order_relaxed);
  bool kept = shared.Count() + cached < SmallBlockAllocator::kMaxWaiting;
  if (kept) {
    if (cached > 0) {
      SetNext(local.last, shared.first);
      shared.first = local.first;
      shared.count.store(shared.Count() + cached, std::memory_order_relaxed);
    }
    SetNext(data, nullptr);
    local.first = local.last = data;
    local.count.store(1, std::memory_order_relaxed);
  }
  local.limit = CacheLimit(shared);
  return kept;
}

// The exit hook of a thread with a cache: its blocks join the shared lists (those beyond the cap
// go back to the heap), its counter parts join the shared counters, and from then on the thread
// works on the shared lists directly.
void RetireCache(void* raw) {
  platform::AllocatorEntry inside;
  auto* cache = static_cast<ThreadCache*>(raw);
  void* spill = nullptr;
  {
    SharedLock lock;
    for (size_t size = SmallBlockAllocator::kSmallestPooled; size < kListCount; ++size) {
      CachedList& local = cache->lists[size];
      SharedList& shared = gShared.lists[size];
      void* block = local.first;
      for (int32_t n = local.count.load(std::memory_order_relaxed); n > 0; --n) {
        void* next = NextOf(block);
        if (shared.Count() < SmallBlockAllocator::kMaxWaiting) {
          shared.Push(block);
        } else {
          SetNext(block, spill);
          spill = block;
        }
        block = next;
      }
      local.first = local.last = nullptr;
      local.count.store(0, std::memory_order_relaxed);
      local.limit = 0;
    }
    if (cache->prev != nullptr)
      cache->prev->next = cache->next;
    else
      gShared.caches = cache->next;
    if (cache->next != nullptr)
      cache->next->prev = cache->prev;
    cache->next = cache->prev = nullptr;
    gShared.newBytes.fetch_add(cache->newBytes.exchange(0, std::memory_order_relaxed),
                               std::memory_order_relaxed);
    gShared.heapBytes.fetch_add(cache->heapBytes.exchange(0, std::memory_order_relaxed),
                                std::memory_order_relaxed);
    cache->state = CacheState::kRetired;
  }
  while (spill != nullptr) {
    void* next = NextOf(spill);
    FreeToHeap(spill);
    spill = next;
  }
}

// Sum of the shared part and every live thread's part of a counter.
uint64_t SumCounter(std::atomic<int64_t> Shared::*shared, std::atomic<int64_t> ThreadCache::*part) {
  SharedLock lock;
  int64_t sum = (gShared.*shared).load(std::memory_order_relaxed);
  for (ThreadCache* cache = gShared.caches; cache != nullptr; cache = cache->next)
    sum += (cache->*part).load(std::memory_order_relaxed);
  return static_cast<uint64_t>(sum);
}

[[noreturn]] void AllocationFailed() {
  // No log and no emergency save: the heap is gone, so nothing here may allocate.
  platform::ShowMessageBox("Error:Memory allocation error\n", "Error",
                           platform::kMbIconStop | platform::kMbTopmost);
  platform::FatalExit(3);
}

// A new block from the C heap with its header written.
MOK_SLOW_PATH void* AllocateFromHeap(size_t size) {
  // A waiting block keeps its link in its first data word, so even the smallest block has room
  // for a pointer.
  size_t dataBytes = size < sizeof(void*) ? sizeof(void*) : size;
  if (dataBytes > SIZE_MAX - SmallBlockAllocator::kHeaderSize)
    AllocationFailed();
  void* raw = std::malloc(dataBytes + SmallBlockAllocator::kHeaderSize);
  if (raw == nullptr)
    AllocationFailed();
  AddHeapBytes(static_cast<int64_t>(malloc_usable_size(raw)));
  auto* header = static_cast<BlockHeader*>(raw);
  header->marker = SmallBlockAllocator::kMarker;
  header->spare = 0;
  header->size = size;
  AddNewBytes(static_cast<int64_t>(size + SmallBlockAllocator::kBlockOverhead));
  return static_cast<char*>(raw) + SmallBlockAllocator::kHeaderSize;
}

} // namespace

void* SmallBlockAllocator::Allocate(size_t size) {
  // A crash in here must not let the crash report's emergency save allocate.
  platform::AllocatorEntry inside;
  if (IsPooledSize(size)) {
    CachedList& local = tCache.lists[size];
    int32_t cached = local.count.load(std::memory_order_relaxed);
    if (cached > 0) {
      void* data = local.first;
      local.first = NextOf(data);
      local.count.store(cached - 1, std::memory_order_relaxed);
      return data;
    }
    if (void* data = AllocateShared(size))
      return data;
  }
  return AllocateFromHeap(size);
}

void SmallBlockAllocator::Release(void* p) {
  if (p == nullptr)
    return;
  platform::AllocatorEntry inside;
  uint64_t size = HeaderOf(p)->size;
  if (IsPooledSize(size)) {
    CachedList& local = tCache.lists[size];
    int32_t cached = local.count.load(std::memory_order_relaxed);
    if (cached < local.limit) {
      SetNext(p, local.first);
      if (cached == 0)
        local.last = p;
      local.first = p;
      local.count.store(cached + 1, std::memory_order_relaxed);
      return;
    }
    if (ReleaseShared(p, size))
      return;
  }
  FreeToHeap(p);
}

uint64_t SmallBlockAllocator::NewBytes() { return SumCounter(&Shared::newBytes, &ThreadCache::newBytes); }
uint64_t SmallBlockAllocator::HeapBytes() { return SumCounter(&Shared::heapBytes, &ThreadCache::heapBytes); }

int32_t SmallBlockAllocator::WaitingBlocks(size_t size) {
  if (!IsPooledSize(size))
    return 0;
  SharedLock lock;
  int32_t waiting = gShared.lists[size].Count();
  for (ThreadCache* cache = gShared.caches; cache != nullptr; cache = cache->next)
    waiting += cache->lists[size].count.load(std::memory_order_relaxed);
  return waiting;
}

bool SmallBlockAllocator::ReplacesGlobalNew() { return MOK_POOLED_ALLOCATOR != 0; }

void* CountedMalloc(size_t size) {
  platform::AllocatorEntry inside;
  void* p = std::malloc(size);
  if (p != nullptr)
    AddHeapBytes(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}

void* CountedRealloc(void* p, size_t size) {
  platform::AllocatorEntry inside;
  size_t oldUsable = p != nullptr ? malloc_usable_size(p) : 0;
  void* q = std::realloc(p, size);
  if (q == nullptr) {
    // realloc (p, 0) frees p; a failed growth leaves p valid and counted.
    if (size == 0 && p != nullptr)
      AddHeapBytes(-static_cast<int64_t>(oldUsable));
    return nullptr;
  }
  AddHeapBytes(static_cast<int64_t>(malloc_usable_size(q)) - static_cast<int64_t>(oldUsable));
  return q;
}

void CountedFree(void* p) {
  if (p == nullptr)
    return;
  platform::AllocatorEntry inside;
  AddHeapBytes(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}

#if MOK_POOLED_ALLOCATOR
// Every new and delete of the program, those of the standard containers included.
void* operator new(size_t size) { return SmallBlockAllocator::Allocate(size); }
void* operator new[](size_t size) { return SmallBlockAllocator::Allocate(size); }
void operator delete(void* p) noexcept { SmallBlockAllocator::Release(p); }
void operator delete[](void* p) noexcept { SmallBlockAllocator::Release(p); }
void operator delete(void* p, size_t) noexcept { SmallBlockAllocator::Release(p); }
void operator delete[](void* p, size_t) noexcept { SmallBlockAllocator::Release(p); }
#endif
