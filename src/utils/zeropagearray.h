// A fixed array too large to touch at every start: its elements live in zeroed pages of their own
// (platform::AllocateZeroPages), which the system backs only where they are first used. The
// element type must be trivially copyable and its default value all zero bytes, so that the
// untouched pages already hold default elements; ZeroPageArray checks the first at run time in
// the tests (ZeroBytesAreDefault).
#pragma once

#include "platform/pages.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// With kLargePages its pages are large ones (platform::AllocateZeroLargePages), for a table read
// all over at random.
template <typename T, size_t N, bool kLargePages = false>
class ZeroPageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  ZeroPageArray()
      : mData(static_cast<T*>(kLargePages ? platform::AllocateZeroLargePages(kBytes)
                                          : platform::AllocateZeroPages(kBytes))) {}
  ~ZeroPageArray() {
    if constexpr (kLargePages)
      platform::FreeZeroLargePages(mData, kBytes);
    else
      platform::FreeZeroPages(mData, kBytes);
  }
  ZeroPageArray(const ZeroPageArray&) = delete;
  ZeroPageArray& operator=(const ZeroPageArray&) = delete;

  T& operator[](size_t i) { return mData[i]; }
  const T& operator[](size_t i) const { return mData[i]; }
  T* data() { return mData; }
  const T* data() const { return mData; }
  static constexpr size_t size() { return N; }
  T* begin() { return mData; }
  T* end() { return mData + N; }
  const T* begin() const { return mData; }
  const T* end() const { return mData + N; }

  // Whether a default element is all zero bytes, which the untouched pages rely on: one made
  // in zeroed storage (so that its padding stays zero) must leave every byte zero.
  static bool ZeroBytesAreDefault() {
    alignas(T) unsigned char storage[sizeof(T)] = {};
    new (storage) T();
    const unsigned char zero[sizeof(T)] = {};
    return std::memcmp(storage, zero, sizeof(T)) == 0;
  }

private:
  static constexpr size_t kBytes = sizeof(T) * N;
  T* mData;
};
