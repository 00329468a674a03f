// The signal-safe formatter and the write-through append file.
#include "platform/signalsafe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Collects output and counts what did not fit.
struct Sink {
  char* out;
  size_t capacity;
  size_t length = 0;
  bool cut = false;

  void Put(char c) {
    // One byte stays free for the terminating zero: a capacity of 8 takes 7 characters. Once one
    // is refused, all later ones are too, so the text is a clean prefix.
    if (capacity == 0 || length + 1 >= capacity) {
      cut = true;
      return;
    }
    out[length++] = c;
  }
  void Repeat(char c, int times) {
    for (int i = 0; i < times; ++i)
      Put(c);
  }
};

// Digits of a value in a base, least significant first; returns the count.
int Digits(uint64_t value, unsigned base, bool upper, char* digits) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int count = 0;
  // Runs at least once, so that 0 gives the digit "0".
  do {
    digits[count++] = set[value % base];
    value /= base;
  } while (value != 0);
  return count;
}

// Spaces go before the sign and zeros after it: -42 in width 5 becomes "  -42" or "-0042". With
// both flags set, left wins and the zeros are dropped.
void PutPadded(Sink& sink, const char* body, int bodyLength, bool bodyReversed, const char* sign, int width,
               bool left, bool zero) {
  int signLength = sign[0] != '\0' ? 1 : 0;
  int padding = width > bodyLength + signLength ? width - bodyLength - signLength : 0;
  if (!left && !zero)
    sink.Repeat(' ', padding);
  if (signLength)
    sink.Put(sign[0]);
  if (!left && zero)
    sink.Repeat('0', padding);
  for (int i = 0; i < bodyLength; ++i)
    sink.Put(bodyReversed ? body[bodyLength - 1 - i] : body[i]);
  if (left)
    sink.Repeat(' ', padding);
}

} // namespace

size_t SafeLength(const char* text) {
  size_t length = 0;
  if (text != nullptr)
    while (text[length] != '\0')
      ++length;
  return length;
}

bool SafeAppend(char* out, size_t capacity, const char* text) {
  if (capacity == 0)
    return false;
  // The text already in out must be terminated, or this scan runs past the buffer.
  size_t length = SafeLength(out);
  for (; text != nullptr && *text != '\0'; ++text) {
    if (length + 1 >= capacity) {
      out[length] = '\0';
      return false;
    }
    out[length++] = *text;
  }
  out[length] = '\0';
  return true;
}

size_t FormatSafeArgs(char* out, size_t capacity, const char* format, const SafeArg* args, size_t count) {
  Sink sink{out, capacity};
  size_t next = 0;
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == '-')
        left = true;
      else if (*p == '0')
        zero = true;
      else
        break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') {
      // Further digits are skipped once the width reaches 1000, which keeps it at 9999 or less and
      // the int from overflowing.
      if (width < 1000)
        width = width * 10 + (*p - '0');
      ++p;
    }
    while (*p == 'h' || *p == 'l')
      ++p;
    char conversion = *p;
    // A format ending inside a conversion stops here; stepping on would pass its terminating zero.
    if (conversion == '\0')
      break;
    ++p;
    if (conversion == '%') {
      sink.Put('%');
      continue;
    }
    // A missing argument reads as unsigned 0, or as "(null)" for %s, and surplus ones are ignored.
    // "%%" has left the loop body before this and uses up none, but an unknown conversion does.
    SafeArg arg = next < count ? args[next] : SafeArg();
    ++next;
    // The largest 64-bit value has 20 decimal digits; no terminator is stored, as the count goes
    // along.
    char digits[24];
    switch (conversion) {
    case 'd':
    case 'i': {
      // Only a signed argument can print a minus; a large unsigned one keeps its full value under
      // %d.
      bool negative = arg.kind == SafeArg::Kind::Signed && arg.signedValue < 0;
      // The magnitude of the most negative value still fits the unsigned type.
      uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(arg.signedValue) : arg.unsignedValue;
      int n = Digits(magnitude, 10, false, digits);
      PutPadded(sink, digits, n, true, negative ? "-" : "", width, left, zero);
      break;
    }
    case 'u': {
      int n = Digits(arg.unsignedValue, 10, false, digits);
      PutPadded(sink, digits, n, true, "", width, left, zero);
      break;
    }
    case 'x':
    case 'X':
    case 'p': {
      // A negative signed argument was widened to 64 bits, so -1 prints as sixteen f digits.
      int n = Digits(arg.unsignedValue, 16, conversion == 'X', digits);
      PutPadded(sink, digits, n, true, "", width, left, zero);
      break;
    }
    case 'c': {
      char c = static_cast<char>(arg.unsignedValue);
      PutPadded(sink, &c, 1, false, "", width, left, false);
      break;
    }
    case 's': {
      const char* text = arg.kind == SafeArg::Kind::String ? arg.text : nullptr;
      if (text == nullptr)
        text = "(null)";
      size_t length = SafeLength(text);
      // Capped so that the cast to int cannot turn negative.
      PutPadded(sink, text, static_cast<int>(length > 1u << 30 ? 1u << 30 : length), false, "", width, left,
                false);
      break;
    }
    default:
      // An unknown conversion is shown as written.
      sink.Put('%');
      sink.Put(conversion);
      break;
    }
  }
  // The line break gives up the last kept character: "%s\n" with "abcdef" in 6 bytes ends as
  // "abcd\n", so the next record still starts on its own line.
  if (sink.cut && sink.length > 0 && format != nullptr) {
    size_t formatLength = SafeLength(format);
    if (formatLength > 0 && format[formatLength - 1] == '\n')
      sink.out[sink.length - 1] = '\n';
  }
  if (capacity > 0)
    out[sink.length] = '\0';
  return sink.length;
}

int OpenAppendFile(const char* path) {
  int handle;
  do {
    // O_APPEND puts each write at the current end of the file, even with several writers, and
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    handle = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

bool AppendToFile(int handle, const char* data, size_t size) {
  if (handle < 0)
    return false;
  while (size > 0) {
    ssize_t written = ::write(handle, data, size);
    // Interrupted before any byte was written, so the same range is tried again.
    if (written < 0 && errno == EINTR)
      continue;
    // A result of 0 also counts as failure, since repeating it could loop forever. Bytes written
    // earlier stay in the file.
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void CloseAppendFile(int handle) {
  if (handle >= 0)
    ::close(handle);
}

} // namespace platform
