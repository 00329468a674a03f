// Loading mimalloc beside glibc, and the global operator new of the bench programs, which
// forwards to the allocator chosen for the process.
#include "backends.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#if MOK_POOLED_ALLOCATOR
#error "the bench programs replace operator new themselves: build them with MOK_POOLED_ALLOCATOR=OFF"
#endif

namespace bench {

// Each replaced operator new and delete at the end runs through NewBlock or DeleteBlock, which
// switch on one cached choice and call that backend's Allocate or Release. The first request
// settles the choice by reading the environment, and loads mimalloc only if it is asked for. These
// two pointers are filled by LoadMimalloc and must be set before MimallocBackend is used.
MallocFn gMiMalloc = nullptr;
FreeFn gMiFree = nullptr;

bool LoadMimalloc() {
  // -1 means not tried yet, 0 failed and 1 loaded, so a failed attempt is not repeated either.
  static int loaded = -1;
  if (loaded >= 0)
    return loaded == 1;
  // Failure is recorded first, so both early returns below leave it as the answer for later calls.
  loaded = 0;
  // RTLD_LOCAL keeps its malloc and free from replacing glibc's for the rest of the process.
  void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return false;
  gMiMalloc = reinterpret_cast<MallocFn>(dlsym(library, "mi_malloc"));
  gMiFree = reinterpret_cast<FreeFn>(dlsym(library, "mi_free"));
  if (gMiMalloc == nullptr || gMiFree == nullptr)
    return false;
  // The library handle is never closed, because the two pointers lead into its code until the
  // process ends.
  loaded = 1;
  return true;
}

namespace {

// Read on the first allocation of the process, which comes from a static initialiser on the
// main thread, so no lock is needed.
int gNewChoice = -1;

// Runs inside the first operator new while gNewChoice is still -1. It therefore keeps to C
// functions: a std::string that allocated here would enter this function again.
NewBackend ChooseNewBackend() {
  const char* wanted = std::getenv("MOK_BENCH_NEW");
  if (wanted == nullptr || *wanted == '\0' || std::strcmp(wanted, "pooled") == 0)
    return NewBackend::kPooled;
  if (std::strcmp(wanted, "mimalloc") == 0) {
    if (LoadMimalloc())
      return NewBackend::kMimalloc;
    std::fprintf(stderr, "mok_bench: libmimalloc.so.2 cannot be loaded; operator new uses glibc\n");
    return NewBackend::kGlibc;
  }
  // The comparison is exact: "Pooled" with a capital gets this message and glibc, while an unset
  // or empty variable gets the pooled allocator.
  if (std::strcmp(wanted, "glibc") != 0)
    std::fprintf(stderr, "mok_bench: unknown MOK_BENCH_NEW \"%s\"; operator new uses glibc\n", wanted);
  return NewBackend::kGlibc;
}

inline NewBackend CurrentNewBackend() {
  if (gNewChoice < 0)
    gNewChoice = static_cast<int>(ChooseNewBackend());
  return static_cast<NewBackend>(gNewChoice);
}

inline void* NewBlock(size_t size) {
  switch (CurrentNewBackend()) {
  case NewBackend::kPooled:
    return PooledBackend::Allocate(size);
  case NewBackend::kMimalloc:
    return MimallocBackend::Allocate(size);
  case NewBackend::kGlibc:
    break;
  }
  return GlibcBackend::Allocate(size);
}

// Reads the same cached choice as NewBlock, since a block handed to another allocator's free would
// corrupt the heap.
inline void DeleteBlock(void* p) {
  switch (CurrentNewBackend()) {
  case NewBackend::kPooled:
    PooledBackend::Release(p);
    return;
  case NewBackend::kMimalloc:
    MimallocBackend::Release(p);
    return;
  case NewBackend::kGlibc:
    break;
  }
  GlibcBackend::Release(p);
}

} // namespace

NewBackend GlobalNewBackend() { return CurrentNewBackend(); }

const char* GlobalNewBackendName() {
  switch (CurrentNewBackend()) {
  case NewBackend::kPooled:
    return PooledBackend::kName;
  case NewBackend::kMimalloc:
    return MimallocBackend::kName;
  case NewBackend::kGlibc:
    break;
  }
  return GlibcBackend::kName;
}

} // namespace bench

void* operator new(size_t size) { return bench::NewBlock(size); }
void* operator new[](size_t size) { return bench::NewBlock(size); }
// An exception leaving a noexcept function ends the process, so a failed allocation is caught and
// becomes the null that nothrow callers test for.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { bench::DeleteBlock(p); }
void operator delete[](void* p) noexcept { bench::DeleteBlock(p); }
// The size is ignored because Release finds all it needs from the pointer.
void operator delete(void* p, size_t) noexcept { bench::DeleteBlock(p); }
void operator delete[](void* p, size_t) noexcept { bench::DeleteBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::DeleteBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::DeleteBlock(p); }
