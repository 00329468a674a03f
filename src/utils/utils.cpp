// Small shared routines: text edits in place, number extraction, rectangles, the line walk and
// the capital letter test.
#include "utils/utils.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "utils/allocator.h"

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A to Z and the Czech capitals of code page 1250.
constexpr unsigned char kCzechCapitals[] = {0xC1, 0xC8, 0xCF, 0xCC, 0xC9, 0xCD, 0xD2, 0xD3,
                                            0xD8, 0x8A, 0x8D, 0xDA, 0xD9, 0xDD, 0x8E};

// Digits, sign included, that GetNthNumber converts; the rest of a longer run is ignored.
constexpr size_t kMaxNumberChars = 39;

} // namespace

int* MakeRect(int* out, int a, int b, int c, int d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
  return out;
}

bool PointInRect(int x, int y, int left, int top, int right, int bottom) {
  return left < x && x < right && top < y && y < bottom;
}

char* TrimSpaces(char* text) {
  if (!text)
    return text;
  size_t first = 0;
  while (text[first] == ' ')
    ++first;
  size_t end = first + std::strlen(text + first);
  while (end > first && text[end - 1] == ' ')
    --end;
  std::memmove(text, text + first, end - first);
  text[end - first] = 0;
  return text;
}

char* TrimTrailingBlanks(char* text) {
  if (!text)
    return text;
  size_t end = std::strlen(text);
  while (end > 0 && text[end - 1] == ' ')
    --end;
  text[end] = 0;
  return text;
}

char* PadLeft(char* text, int width, char fill) {
  if (!text || width <= 0)
    return text;
  const size_t length = std::strlen(text);
  const size_t size = static_cast<size_t>(width);
  if (length >= size)
    return text;
  char* buffer = static_cast<char*>(CountedMalloc(size + 1));
  const size_t padding = size - length;
  std::memset(buffer, fill, padding);
  std::memcpy(buffer + padding, text, length);
  buffer[size] = 0;
  std::memcpy(text, buffer, size + 1);
  CountedFree(buffer);
  return text;
}

char* PadRight(char* text, int width, char fill) {
  if (!text || width < 0)
    return text;
  const size_t size = static_cast<size_t>(width);
  const size_t length = std::strlen(text);
  if (length < size)
    std::memset(text + length, fill, size - length);
  text[size] = 0;
  return text;
}

char* ReplaceChar(char* text, char from, char to) {
  if (!text)
    return text;
  if (to != 0) {
    for (char* p = text; *p; ++p)
      if (*p == from)
        *p = to;
    return text;
  }
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != from)
      *out++ = *in;
  *out = 0;
  return text;
}

int GetNthNumber(const char* text, int n, int defaultValue) {
  if (!text || !*text)
    return defaultValue;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int run = 0;
  size_t i = 0;
  while (bytes[i]) {
    if (!IsDigit(bytes[i])) {
      ++i;
      continue;
    }
    if (++run != n) {
      while (IsDigit(bytes[i]))
        ++i;
      continue;
    }
    char collected[kMaxNumberChars + 1];
    size_t count = 0;
    if (i > 0 && bytes[i - 1] == '-')
      collected[count++] = '-';
    for (; IsDigit(bytes[i]); ++i)
      if (count < kMaxNumberChars)
        collected[count++] = static_cast<char>(bytes[i]);
    collected[count] = 0;
    // strtol saturates instead of overflowing; the int range then clamps what a 64-bit long
    // still holds.
    const long value = std::strtol(collected, nullptr, 10);
    if (value > INT_MAX)
      return INT_MAX;
    if (value < INT_MIN)
      return INT_MIN;
    return static_cast<int>(value);
  }
  return defaultValue;
}

bool IsUpperLetter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z')
    return true;
  for (unsigned char capital : kCzechCapitals)
    if (byte == capital)
      return true;
  return false;
}

uint64_t MakeInt64(uint32_t low, uint32_t high) { return (static_cast<uint64_t>(high) << 32) | low; }

void cLineStepper::Init(int x0, int y0, int x1, int y1) {
  active = 1;
  startX = currentX = static_cast<float>(x0);
  startY = currentY = static_cast<float>(y0);
  endX = static_cast<float>(x1);
  endY = static_cast<float>(y1);
  // Worked in 64 bits and kept in 32, so extreme coordinates wrap instead of overflowing.
  const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0);
  const int64_t dy = std::llabs(static_cast<int64_t>(y1) - y0);
  distanceX = static_cast<int32_t>(dx);
  distanceY = static_cast<int32_t>(dy);
  const int64_t minor = dx <= dy ? dx : dy;
  const int64_t major = dx <= dy ? dy : dx;
  straightIncrement = static_cast<int32_t>(2 * minor);
  diagonalIncrement = static_cast<int32_t>(2 * (minor - major));
  error = static_cast<int32_t>(2 * minor - major);
}

int cLineStepper::Step(int n) {
  const bool yMajor = distanceX <= distanceY;
  float& major = yMajor ? currentY : currentX;
  float& minor = yMajor ? currentX : currentY;
  const float majorEnd = yMajor ? endY : endX;
  const float minorEnd = yMajor ? endX : endY;
  for (int i = 0; i < n; ++i) {
    if (currentX == endX && currentY == endY) {
      active = 0;
      return 0;
    }
    major += major < majorEnd ? 1.0f : -1.0f;
    // The decision value may run far on very long lines; it wraps as a 32-bit register would.
    if (error < 0) {
      error = WrapAdd(error, straightIncrement);
    } else {
      if (minor < minorEnd)
        minor += 1.0f;
      else if (minor > minorEnd)
        minor -= 1.0f;
      error = WrapAdd(error, diagonalIncrement);
    }
  }
  return active;
}

namespace {

// The walk of Step (1) calls counted, in the coordinates' own type: float as kept, or int32
// when every coordinate the walk can reach is a whole number that a float holds exactly (the
// same values then, with integer additions and compares instead of float ones).
template <typename T>
int StepCountedIn(T& x, T& y, T endX, T endY, bool yMajor, int32_t& error, int32_t straight, int32_t diagonal,
                  uint8_t& active, int n) {
  T& major = yMajor ? y : x;
  T& minor = yMajor ? x : y;
  const T majorEnd = yMajor ? endY : endX;
  const T minorEnd = yMajor ? endX : endY;
  int taken = 0;
  for (; taken < n; ++taken) {
    if (x == endX && y == endY) {
      active = 0;
      break;
    }
    major += major < majorEnd ? T(1) : T(-1);
    if (error < 0) {
      error = WrapAdd(error, straight);
    } else {
      if (minor < minorEnd)
        minor += T(1);
      else if (minor > minorEnd)
        minor -= T(1);
      error = WrapAdd(error, diagonal);
    }
    // A step taken while active was clear (it moves, as Step does) returns 0.
    if (active == 0)
      break;
  }
  return taken;
}

// The first steps of a counted walk in whole numbers at once, as far as the walk of single
// steps follows the plain Bresenham rule: while the major coordinate has not reached its end
// (no end test can succeed before that, and each step moves it one toward the end), while the
// minor coordinate has not reached its end (each diagonal step moves it one toward the end),
// and while the decision value stays in [diagonal, straight) without wrapping. Within those
// bounds the decision value after k steps is error + k x straight - d x (straight - diagonal),
// where d, the diagonal steps among them, is the one count that keeps it in that range. Returns
// the steps taken (at most n); 0 when the state is not such a walk (the single steps then take
// it as they find it).
int StepPlainRun(int32_t& x, int32_t& y, int32_t endX, int32_t endY, bool yMajor, int32_t& error,
                 int32_t straight, int32_t diagonal, int n) {
  constexpr int32_t kLimit = 1 << 30;
  int32_t& major = yMajor ? y : x;
  int32_t& minor = yMajor ? x : y;
  const int32_t majorEnd = yMajor ? endY : endX;
  const int32_t minorEnd = yMajor ? endX : endY;
  const int32_t majorLeft = std::abs(majorEnd - major), minorLeft = std::abs(minorEnd - minor);
  if (n <= 0 || majorLeft == 0 || straight < 0 || straight >= kLimit || diagonal > 0 || diagonal <= -kLimit ||
      straight == diagonal || error < diagonal || error >= straight)
    return 0;
  const int32_t k = n < majorLeft ? n : majorLeft;
  const int64_t span = static_cast<int64_t>(straight) - diagonal;
  // The value before the k-th step is error + (k - 1) x straight less span for each diagonal
  // before it; at least diagonal > -span, so a negative one means no diagonal at all.
  const int64_t before = static_cast<int64_t>(error) + static_cast<int64_t>(straight) * (k - 1);
  const int64_t diagonals = before < 0 ? 0 : before / span + 1;
  if (diagonals > minorLeft)
    return 0;
  major += major < majorEnd ? k : -k;
  minor += minor < minorEnd ? static_cast<int32_t>(diagonals) : -static_cast<int32_t>(diagonals);
  error = static_cast<int32_t>(static_cast<int64_t>(error) + static_cast<int64_t>(straight) * k -
                               span * diagonals);
  return k;
}

} // namespace

int cLineStepper::StepCounted(int n) {
  const bool yMajor = distanceX <= distanceY;
  // Below 2^23 at the start and n < 2^23 steps of one unit each: every value stays below 2^24.
  constexpr float kSmall = 8388608.0f;
  // A negative zero stays on the float walk, which keeps its sign.
  const auto whole = [](float v) {
    return std::fabs(v) < kSmall && v == std::trunc(v) && !(v == 0.0f && std::signbit(v));
  };
  if (n < (1 << 23) && whole(currentX) && whole(currentY) && whole(endX) && whole(endY)) {
    auto x = static_cast<int32_t>(currentX), y = static_cast<int32_t>(currentY);
    const auto ex = static_cast<int32_t>(endX), ey = static_cast<int32_t>(endY);
    // A run of a few steps costs more at once (a division) than one by one.
    constexpr int kRunAtOnce = 8;
    int taken = active != 0 && n >= kRunAtOnce
                    ? StepPlainRun(x, y, ex, ey, yMajor, error, straightIncrement, diagonalIncrement, n)
                    : 0;
    if (taken < n)
      taken += StepCountedIn<int32_t>(x, y, ex, ey, yMajor, error, straightIncrement, diagonalIncrement,
                                      active, n - taken);
    currentX = static_cast<float>(x);
    currentY = static_cast<float>(y);
    return taken;
  }
  return StepCountedIn<float>(currentX, currentY, endX, endY, yMajor, error, straightIncrement, diagonalIncrement,
                              active, n);
}

int cLineStepper::StepOpen(int n) {
  if (!active)
    return active;
  const bool yMajor = distanceX <= distanceY;
  float& major = yMajor ? currentY : currentX;
  float& minor = yMajor ? currentX : currentY;
  const float majorStart = yMajor ? startY : startX;
  const float majorEnd = yMajor ? endY : endX;
  const float minorStart = yMajor ? startX : startY;
  const float minorEnd = yMajor ? endX : endY;
  for (int i = 0; i < n; ++i) {
    // The direction of the line, not of the end point, which the walk may have passed.
    major += majorStart <= majorEnd ? 1.0f : -1.0f;
    if (error < 0) {
      error = WrapAdd(error, straightIncrement);
    } else {
      if (minorStart < minorEnd)
        minor += 1.0f;
      else if (minorStart > minorEnd)
        minor -= 1.0f;
      error = WrapAdd(error, diagonalIncrement);
    }
  }
  return active;
}

int cLineStepper::StepBack(int n) {
  if (!active)
    return active;
  const bool yMajor = distanceX <= distanceY;
  float& major = yMajor ? currentY : currentX;
  float& minor = yMajor ? currentX : currentY;
  const float majorStart = yMajor ? startY : startX;
  const float majorEnd = yMajor ? endY : endX;
  const float minorStart = yMajor ? startX : startY;
  const float minorEnd = yMajor ? endX : endY;
  for (int i = 0; i < n; ++i) {
    major += majorStart < majorEnd ? -1.0f : 1.0f;
    if (error < 0) {
      error = WrapSub(error, straightIncrement);
    } else {
      if (minorStart < minorEnd)
        minor -= 1.0f;
      else if (minorStart > minorEnd)
        minor += 1.0f;
      error = WrapSub(error, diagonalIncrement);
    }
  }
  return active;
}
