// The allocators the benchmarks compare (the pooled allocator, glibc malloc and mimalloc), each
// callable directly, an STL allocator over any of them, and the one behind operator new.
#pragma once

#include "utils/allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

// mimalloc is loaded with dlopen and kept out of the global symbol scope, so that malloc stays
// glibc's in the same process. Null functions until LoadMimalloc succeeds.
using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
extern MallocFn gMiMalloc;
extern FreeFn gMiFree;
// True when Debian's libmimalloc could be loaded (once; later calls answer the first result).
bool LoadMimalloc();

struct PooledBackend {
  static constexpr const char* kName = "pooled";
  static void* Allocate(size_t size) { return SmallBlockAllocator::Allocate(size); }
  static void Release(void* p) { SmallBlockAllocator::Release(p); }
};

struct GlibcBackend {
  static constexpr const char* kName = "glibc";
  static void* Allocate(size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr)
      throw std::bad_alloc();
    return p;
  }
  static void Release(void* p) { std::free(p); }
};

struct MimallocBackend {
  static constexpr const char* kName = "mimalloc";
  static void* Allocate(size_t size) {
    void* p = gMiMalloc(size);
    if (p == nullptr)
      throw std::bad_alloc();
    return p;
  }
  static void Release(void* p) { gMiFree(p); }
};

// A standard-library allocator that takes its memory from one backend.
template <typename T, typename Backend> struct BackendAllocator {
  using value_type = T;
  template <typename U> struct rebind { using other = BackendAllocator<U, Backend>; };

  BackendAllocator() = default;
  template <typename U> BackendAllocator(const BackendAllocator<U, Backend>&) {}

  T* allocate(size_t count) { return static_cast<T*>(Backend::Allocate(count * sizeof(T))); }
  void deallocate(T* p, size_t) { Backend::Release(p); }

  template <typename U> bool operator==(const BackendAllocator<U, Backend>&) const { return true; }
};

// The allocator behind the global operator new of this bench process, chosen once, before the
// first allocation, from the environment variable MOK_BENCH_NEW ("pooled", the default, "glibc" or
// "mimalloc"; mimalloc falls back to glibc when it cannot be loaded). Every block is given back
// to the allocator it came from because the choice never changes.
enum class NewBackend { kPooled, kGlibc, kMimalloc };
NewBackend GlobalNewBackend();
const char* GlobalNewBackendName();

} // namespace bench
