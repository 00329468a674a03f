#include "platform/pages.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace platform {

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
  return p;
}

void FreeZeroPages(void* p, size_t bytes) {
  if (p != nullptr)
    (void)::munmap(p, bytes);
}

} // namespace platform
