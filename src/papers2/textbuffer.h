// The growable text buffer of the GUI texts: a zero-terminated block whose capacity doubles
// as text is appended. Mark-up passes, text elements, hints and reports build their texts in it.
#pragma once

#include <cstdint>
#include <string_view>

class cTextBuffer {
public:
  cTextBuffer() = default;
  ~cTextBuffer() { Free(); }
  cTextBuffer(const cTextBuffer&) = delete;
  cTextBuffer& operator=(const cTextBuffer&) = delete;

  // A new block of the capacity (at least 1), empty.
  void Init(int32_t initialCapacity);
  // Append text; the capacity doubles until the text and its terminator fit. A buffer without
  // a block gets one first.
  void Append(std::string_view text);
  void AppendChar(char c);
  // Inserts text at a position (clamped to the text), with the same growth.
  void Insert(int32_t position, std::string_view text);
  // Moves the text to a block of exactly this capacity (cut when it does not fit).
  void Reserve(int32_t newCapacity);
  // Empty text; the block stays.
  void Clear();
  // Releases the block; the length and capacity are left as they are.
  void Free();
  // Cuts the text to its first n characters.
  void Truncate(int32_t n);

  const char* c_str() const { return data ? data : ""; }
  std::string_view view() const { return data ? std::string_view(data, static_cast<size_t>(length)) : std::string_view(); }
  bool empty() const { return data == nullptr || length == 0; }

  char* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
  uint8_t quoted = 0;

private:
  // Grows by doubling until `needed` characters and the terminator fit.
  void Grow(int64_t needed);
};
