// Asking the memory for a record ahead of its use: the hint brings the cache lines near while
// other work runs, and changes nothing that the program computes. The address need not be valid.
#pragma once

#include <cstddef>
#include <cstdint>

// Every cache line of the size bytes from record on, for reading.
inline void PrefetchBytes(const void* record, size_t size) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t from = reinterpret_cast<uintptr_t>(record) & ~(kLine - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(record) + size;
  for (uintptr_t line = from; line < to; line += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// The lines of one object.
template <typename T> void PrefetchObject(const T* object) { PrefetchBytes(object, sizeof(T)); }
