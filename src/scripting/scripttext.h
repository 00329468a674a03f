// The text of a script value: an immutable string shared by counted reference, so that copying
// a value (every operand, variable read and assignment does) copies a pointer, not the text.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

// Reads like a const std::string (and converts to one); every change makes the value hold a
// new text, never alters one that others share. The empty text holds no buffer.
class ScriptText {
public:
  ScriptText() noexcept = default;
  ScriptText(const char* text) : ScriptText(std::string(text)) {}
  ScriptText(const std::string& text) : ScriptText(std::string(text)) {}
  ScriptText(std::string&& text);
  ScriptText(const ScriptText& other) noexcept : mBuffer(other.mBuffer) {
    if (mBuffer)
      ++mBuffer->refs;
  }
  ScriptText(ScriptText&& other) noexcept : mBuffer(std::exchange(other.mBuffer, nullptr)) {}
  ~ScriptText() {
    if (mBuffer)
      Drop(mBuffer);
  }

  ScriptText& operator=(const ScriptText& other) noexcept {
    Buffer* old = mBuffer;
    mBuffer = other.mBuffer;
    if (mBuffer)
      ++mBuffer->refs;
    if (old)
      Drop(old);
    return *this;
  }
  ScriptText& operator=(ScriptText&& other) noexcept {
    if (this != &other) {
      Buffer* old = std::exchange(mBuffer, std::exchange(other.mBuffer, nullptr));
      if (old)
        Drop(old);
    }
    return *this;
  }
  ScriptText& operator=(std::string&& text) { return *this = ScriptText(std::move(text)); }
  ScriptText& operator=(const std::string& text) { return *this = ScriptText(text); }
  ScriptText& operator=(const char* text) { return *this = ScriptText(text); }

  const std::string& str() const noexcept { return mBuffer ? mBuffer->text : Empty(); }
  operator const std::string&() const noexcept { return str(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  size_t size() const noexcept { return mBuffer ? mBuffer->text.size() : 0; }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  void clear() noexcept {
    if (mBuffer)
      Drop(std::exchange(mBuffer, nullptr));
  }
  // Whether the value holds a text buffer at all (an empty text holds none), so that a caller
  // about to clear it can skip the call when there is nothing to drop.
  bool has_buffer() const noexcept { return mBuffer != nullptr; }
  // The buffer's address as a number, zero without one: has_buffer() in a form that combines
  // with other tests without a branch of its own.
  uintptr_t buffer_bits() const noexcept { return reinterpret_cast<uintptr_t>(mBuffer); }

  // head followed by tail. A long result gets room to spare, rounded to a few sizes per
  // doubling: a text built by appending again and again then asks the heap for the same block
  // sizes over and over, which it serves from its free blocks instead of fresh mappings.
  static ScriptText Concat(const std::string& head, const char* tail, size_t tailSize);
  static ScriptText Concat(const std::string& head, const std::string& tail) {
    return Concat(head, tail.data(), tail.size());
  }

  friend bool operator==(const ScriptText& a, const ScriptText& b) noexcept {
    return a.mBuffer == b.mBuffer || a.str() == b.str();
  }
  friend bool operator==(const ScriptText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const ScriptText& a, const char* b) noexcept { return a.str() == b; }
  // Bytewise on unsigned chars, a shorter prefix first, as std::string orders.
  friend std::strong_ordering operator<=>(const ScriptText& a, const ScriptText& b) noexcept {
    return a.str() <=> b.str();
  }
  friend std::strong_ordering operator<=>(const ScriptText& a, const std::string& b) noexcept {
    return a.str() <=> b;
  }
  friend std::strong_ordering operator<=>(const ScriptText& a, const char* b) noexcept {
    return a.str() <=> b;
  }

private:
  struct Buffer {
    uint32_t refs;
    std::string text;
  };

  static const std::string& Empty() noexcept;
  static void Drop(Buffer* buffer) noexcept {
    if (--buffer->refs == 0)
      delete buffer;
  }

  Buffer* mBuffer = nullptr;
};

inline std::string operator+(const ScriptText& a, const ScriptText& b) { return a.str() + b.str(); }
inline std::string operator+(const ScriptText& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const std::string& a, const ScriptText& b) { return a + b.str(); }
inline std::string operator+(const ScriptText& a, const char* b) { return a.str() + b; }
inline std::string operator+(const char* a, const ScriptText& b) { return a + b.str(); }

std::ostream& operator<<(std::ostream& out, const ScriptText& text);
