// The pooled allocator: exact-size LIFO free lists for small blocks under one lock (left alone
// while the process has a single thread), the two statistics counters, and the counted wrappers
// of the C heap.
#include "utils/allocator.h"

#include "platform/crashsignals.h"
#include "platform/messagebox.h"
#include "platform/mutex.h"
#include "platform/process.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace {

struct FreeList {
  void* first = nullptr; // data address of the first waiting block
  int32_t count = 0;
};

constinit platform::Mutex gLock;
constinit FreeList gFreeLists[256];
constinit std::atomic<uint64_t> gNewBytes{0};
constinit std::atomic<uint64_t> gHeapBytes{0};

// While the process has one thread, nothing but that thread can reach the lists and counters,
// so the lock and the atomic read-modify-writes are skipped: their locked instructions are most
// of what handing out or taking back a recycled block costs. The C library clears the flag
// before the first other thread starts, and only this thread can start one, so no unlocked list
// operation is ever under way beside a locked one.
bool SingleThreaded() { return platform::ProcessIsSingleThreaded(); }

// Every list operation holds this.
class FreeListLock : public platform::ScopedLockIfThreaded {
public:
  FreeListLock() : ScopedLockIfThreaded(gLock) {}
};

void AddToCounter(std::atomic<uint64_t>& counter, uint64_t bytes) {
  if (SingleThreaded())
    counter.store(counter.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
  else
    counter += bytes;
}

void SubtractFromCounter(std::atomic<uint64_t>& counter, uint64_t bytes) {
  if (SingleThreaded())
    counter.store(counter.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
  else
    counter -= bytes;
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

[[noreturn]] void AllocationFailed() {
  // No log and no emergency save: the heap is gone, so nothing here may allocate.
  platform::ShowMessageBox("Error:Memory allocation error\n", "Error",
                           platform::kMbIconStop | platform::kMbTopmost);
  platform::FatalExit(3);
}

} // namespace

void* SmallBlockAllocator::Allocate(size_t size) {
  // A crash in here must not let the crash report's emergency save allocate.
  platform::AllocatorEntry inside;
  if (IsPooledSize(size)) {
    FreeListLock lock;
    FreeList& list = gFreeLists[size];
    if (void* data = list.first) {
      std::memcpy(&list.first, data, sizeof(void*));
      --list.count;
      return data;
    }
  }
  // A waiting block keeps its link in its first data word, so even the smallest block has room
  // for a pointer.
  size_t dataBytes = size < sizeof(void*) ? sizeof(void*) : size;
  if (dataBytes > SIZE_MAX - kHeaderSize)
    AllocationFailed();
  void* raw = std::malloc(dataBytes + kHeaderSize);
  if (raw == nullptr)
    AllocationFailed();
  AddToCounter(gHeapBytes, malloc_usable_size(raw));
  auto* header = static_cast<BlockHeader*>(raw);
  header->marker = kMarker;
  header->spare = 0;
  header->size = size;
  AddToCounter(gNewBytes, size + kBlockOverhead);
  return static_cast<char*>(raw) + kHeaderSize;
}

void SmallBlockAllocator::Release(void* p) {
  if (p == nullptr)
    return;
  platform::AllocatorEntry inside;
  BlockHeader* header = HeaderOf(p);
  uint64_t size = header->size;
  if (IsPooledSize(size)) {
    FreeListLock lock;
    FreeList& list = gFreeLists[size];
    if (list.count < kMaxWaiting) {
      std::memcpy(p, &list.first, sizeof(void*));
      list.first = p;
      ++list.count;
      return;
    }
  }
  SubtractFromCounter(gNewBytes, size + kBlockOverhead);
  SubtractFromCounter(gHeapBytes, malloc_usable_size(header));
  std::free(header);
}

uint64_t SmallBlockAllocator::NewBytes() { return gNewBytes.load(); }
uint64_t SmallBlockAllocator::HeapBytes() { return gHeapBytes.load(); }

int32_t SmallBlockAllocator::WaitingBlocks(size_t size) {
  if (!IsPooledSize(size))
    return 0;
  FreeListLock lock;
  return gFreeLists[size].count;
}

bool SmallBlockAllocator::ReplacesGlobalNew() { return MOK_POOLED_ALLOCATOR != 0; }

void* CountedMalloc(size_t size) {
  platform::AllocatorEntry inside;
  void* p = std::malloc(size);
  if (p != nullptr)
    AddToCounter(gHeapBytes, malloc_usable_size(p));
  return p;
}

void* CountedRealloc(void* p, size_t size) {
  platform::AllocatorEntry inside;
  size_t oldUsable = p != nullptr ? malloc_usable_size(p) : 0;
  void* q = std::realloc(p, size);
  if (q == nullptr) {
    // realloc (p, 0) frees p; a failed growth leaves p valid and counted.
    if (size == 0 && p != nullptr)
      SubtractFromCounter(gHeapBytes, oldUsable);
    return nullptr;
  }
  SubtractFromCounter(gHeapBytes, oldUsable);
  AddToCounter(gHeapBytes, malloc_usable_size(q));
  return q;
}

void CountedFree(void* p) {
  if (p == nullptr)
    return;
  platform::AllocatorEntry inside;
  SubtractFromCounter(gHeapBytes, malloc_usable_size(p));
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
