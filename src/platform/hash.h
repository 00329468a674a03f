// The 64-bit FNV-1a hash of a run of bytes: stable across builds and computers, for names made
// into identifiers and for telling whether a file's bytes are still those seen before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline uint64_t Fnv1a64(const void* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  return hash;
}

} // namespace platform
