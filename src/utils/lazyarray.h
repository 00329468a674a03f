// A fixed array of a type with a constructor that is made only at the array's first use: its
// elements live in zeroed pages of their own (platform::AllocateZeroPages), constructed all
// together the first time anything reads or writes the array. A program that never uses the
// table (a tool that only runs scripts) then pays neither for the construction nor for the
// memory; one that does pays it once, at the first use instead of at start-up.
//
// The array behaves as the plain array it replaces: indexing, iteration, std::size and the
// decay to a pointer to its first element (so that unit - table is a slot number). Each of
// them makes the elements first; after that the test is one predictable branch. The world's
// tables are used from the main thread only, so the first use is not guarded against another
// thread.
#pragma once

#include "platform/pages.h"

#include <concepts>
#include <cstddef>
#include <new>

template <typename T, size_t N>
class LazyArray {
public:
  // What runs once on the made elements, before the first use sees them (the slot numbers of a
  // table whose elements know their own index, say).
  using MadeHook = void (*)(T* elements);

  constexpr LazyArray() = default;
  explicit constexpr LazyArray(MadeHook made) : mMade(made) {}
  ~LazyArray() {
    if (mData == nullptr)
      return;
    for (size_t i = N; i-- > 0;)
      mData[i].~T();
    platform::FreeZeroPages(mData, kBytes);
  }
  LazyArray(const LazyArray&) = delete;
  LazyArray& operator=(const LazyArray&) = delete;

  // Any integer type: an exact match, so that an index never competes with the pointer decay.
  template <std::integral I> T& operator[](I i) { return Elements()[i]; }
  template <std::integral I> const T& operator[](I i) const { return Elements()[i]; }
  operator T*() { return Elements(); }
  operator const T*() const { return Elements(); }
  T* data() { return Elements(); }
  const T* data() const { return Elements(); }
  static constexpr size_t size() { return N; }
  T* begin() { return Elements(); }
  T* end() { return Elements() + N; }
  const T* begin() const { return Elements(); }
  const T* end() const { return Elements() + N; }

  // Whether the elements have been made (a first use happened).
  bool Made() const { return mData != nullptr; }

private:
  static constexpr size_t kBytes = sizeof(T) * N;

  T* Elements() const {
    if (mData == nullptr) [[unlikely]]
      Make();
    return mData;
  }

  [[gnu::noinline]] void Make() const {
    T* elements = static_cast<T*>(platform::AllocateZeroPages(kBytes));
    // The whole table is filled now: large pages save one fault per 4 KiB.
    platform::AdviseLargePages(elements, kBytes);
    // Published before the elements are made, so that a constructor or the hook that reaches
    // the table again finds it rather than making it a second time.
    mData = elements;
    for (size_t i = 0; i < N; ++i)
      new (&elements[i]) T();
    if (mMade != nullptr)
      mMade(elements);
  }

  mutable T* mData = nullptr;
  MadeHook mMade = nullptr;
};
