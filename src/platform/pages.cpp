#include "platform/pages.h"

#include "platform/sanitizers.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

// The leak checker of the sanitizer builds finds live blocks by scanning the program's globals,
// stacks and heap for pointers to them; pages mapped here are none of those, so they are added
// to what it scans (a table of records that own heap blocks would otherwise look like leaks).
#if MOK_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {
size_t LargePageRoundUp(size_t bytes) { return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }
} // namespace

void AdviseLargePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLargePageBytes - 1);
  if (end > begin)
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void* AllocateZeroPages(size_t bytes) {
  if (bytes == 0)
    return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
#if MOK_ADDRESS_SANITIZER
  __lsan_register_root_region(p, bytes);
#endif
  return p;
}

void* AllocateZeroLargePages(size_t bytes) {
  if (bytes == 0)
    return nullptr;
  // Mapped with a large page's room to spare, and the spare pages before the first boundary and
  // after the last large page given back: the table's own large pages stay, its end rounded up.
  const size_t kept = LargePageRoundUp(bytes);
  const size_t mapped = kept + kLargePageBytes;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t begin = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  if (begin > start)
    (void)::munmap(p, begin - start);
  if (start + mapped > begin + kept)
    (void)::munmap(reinterpret_cast<void*>(begin + kept), start + mapped - (begin + kept));
  void* table = reinterpret_cast<void*>(begin);
  AdviseLargePages(table, kept);
#if MOK_ADDRESS_SANITIZER
  __lsan_register_root_region(table, bytes);
#endif
  return table;
}

void FreeZeroLargePages(void* p, size_t bytes) {
  if (p == nullptr)
    return;
#if MOK_ADDRESS_SANITIZER
  (void)bytes; // kept mapped and scanned, as FreeZeroPages keeps its pages
#else
  (void)::munmap(p, LargePageRoundUp(bytes));
#endif
}

void FreeZeroPages(void* p, size_t bytes) {
  if (p == nullptr)
    return;
#if MOK_ADDRESS_SANITIZER
  // Kept mapped and scanned, as a table in static storage keeps its bytes after its destructor
  // has run: the world's tables are destroyed at exit, before the leak check, and the records
  // in them that still own blocks (the object definitions' frames) are not leaks.
  (void)bytes;
#else
  (void)::munmap(p, bytes);
#endif
}

} // namespace platform
