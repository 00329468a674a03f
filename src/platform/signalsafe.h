// Text formatting and file appending that a signal handler may use: no allocation, no lock,
// nothing but the stack and plain system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace platform {

// One argument of FormatSafe: a signed or unsigned integer (held in 64 bits) or a C string.
struct SafeArg {
  enum class Kind : uint8_t { Signed, Unsigned, String };
  Kind kind = Kind::Unsigned;
  int64_t signedValue = 0;
  uint64_t unsignedValue = 0;
  const char* text = nullptr;

  constexpr SafeArg() = default;
  constexpr SafeArg(const char* s) : kind(Kind::String), text(s) {}
  constexpr SafeArg(char* s) : kind(Kind::String), text(s) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  constexpr SafeArg(T v) : kind(Kind::Signed), signedValue(v), unsignedValue(static_cast<uint64_t>(v)) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
  constexpr SafeArg(T v) : kind(Kind::Unsigned), signedValue(static_cast<int64_t>(v)), unsignedValue(v) {}
  SafeArg(const void* p) : kind(Kind::Unsigned), unsignedValue(reinterpret_cast<uintptr_t>(p)) {}
};

// Formats into out (capacity bytes, always 0-terminated when capacity > 0) and returns the
// length written. Conversions: %d %i %u %x %X %s %c %p %%, with the flags '-' and '0', a
// width, and the length modifiers h, l, ll (accepted and ignored: every integer is 64 bits
// wide). A hexadecimal width is a minimum, so "%08X" shows a whole 64-bit address. A null
// string prints "(null)". A text too long for the buffer is cut, and when the format ended
// with a line break the cut text still ends with one.
size_t FormatSafeArgs(char* out, size_t capacity, const char* format, const SafeArg* args, size_t count);

template <typename... T>
size_t FormatSafe(char* out, size_t capacity, const char* format, const T&... values) {
  const SafeArg args[sizeof...(T) + 1] = {SafeArg(values)...};
  return FormatSafeArgs(out, capacity, format, args, sizeof...(T));
}

// Length of a C string (strlen is not on the list of async-signal-safe functions).
size_t SafeLength(const char* text);
// Copies text after the content of out (capacity bytes, 0-terminated); false when it did not
// fit whole.
bool SafeAppend(char* out, size_t capacity, const char* text);

// A file that reports are appended to, created when missing; every write goes to the disk
// before it returns (write-through). Handles are plain descriptors, -1 when closed.
int OpenAppendFile(const char* path);
// Writes all bytes, retrying short writes; false when the system refused.
bool AppendToFile(int handle, const char* data, size_t size);
void CloseAppendFile(int handle);

} // namespace platform
