// The growable text buffer; every block comes from the counted heap.
#include "papers2/textbuffer.h"

#include "utils/allocator.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Goes through Free, so quoted is reset too, which Clear does not do.
void cTextBuffer::Init(int32_t initialCapacity) {
  Free();
  capacity = std::max<int32_t>(initialCapacity, 1);
  data = static_cast<char*>(CountedMalloc(static_cast<size_t>(capacity)));
  data[0] = 0;
  length = 0;
}

void cTextBuffer::Reserve(int32_t newCapacity) {
  newCapacity = std::max<int32_t>(newCapacity, 1);
  char* block = static_cast<char*>(CountedMalloc(static_cast<size_t>(newCapacity)));
  // One byte is held back for the terminator: 10 characters moved to a capacity of 8 keep 7.
  // Without a block, length may be left over from before Free, so nothing is kept.
  const int32_t kept = data ? std::min(length, newCapacity - 1) : 0;
  if (kept > 0)
    std::memcpy(block, data, static_cast<size_t>(kept));
  block[kept] = 0;
  if (data)
    CountedFree(data);
  data = block;
  capacity = newCapacity;
  length = kept;
}

void cTextBuffer::Grow(int64_t needed) {
  if (!data)
    Init(capacity > 0 ? capacity : 32);
  int64_t grown = capacity;
  // Stops with a byte to spare beyond the terminator: at capacity 32, 30 characters stay, 31
  // double it to 64.
  while (needed + 1 >= grown)
    grown *= 2;
  if (grown != capacity)
    Reserve(static_cast<int32_t>(std::min<int64_t>(grown, INT_MAX)));
}

void cTextBuffer::Append(std::string_view text) { Insert(length, text); }

void cTextBuffer::AppendChar(char c) {
  Grow(static_cast<int64_t>(length) + 1);
  data[length++] = c;
  data[length] = 0;
}

void cTextBuffer::Insert(int32_t position, std::string_view text) {
  // Must precede the clamp: Init zeroes a length that Free left behind, so a stale position from
  // Append becomes 0.
  if (!data)
    Init(capacity > 0 ? capacity : 32);
  position = std::clamp(position, 0, length);
  Grow(static_cast<int64_t>(length) + static_cast<int64_t>(text.size()));
  const auto n = static_cast<int32_t>(text.size());
  // The extra byte carries the terminator along; memmove, because the ranges can overlap.
  std::memmove(data + position + n, data + position, static_cast<size_t>(length - position) + 1);
  if (n > 0)
    std::memcpy(data + position, text.data(), text.size());
  length += n;
}

void cTextBuffer::Clear() {
  if (data)
    data[0] = 0;
  length = 0;
}

void cTextBuffer::Truncate(int32_t n) {
  // Never lengthens: a negative n or one at or past the end changes nothing.
  if (data && n >= 0 && n < length) {
    length = n;
    data[n] = 0;
  }
}

void cTextBuffer::Free() {
  if (data)
    CountedFree(data);
  data = nullptr;
  quoted = 0;
}
