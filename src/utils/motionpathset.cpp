// The VRML animation key reader: a scanner for fixed marker texts, and the sampling of a path.
#include "utils/motionpathset.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kTimerMarker = "-TIMER TimeSensor";
constexpr const char* kInterpolatorMarker = "-POS-INTERP PositionInterpolator";

// White space of the C locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool PathIsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal order of magnitude of a number that from_chars found out of the double range:
// positive for an overflow, zero or negative for an underflow.
long long DecimalMagnitude(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-')
    ++i;
  long long magnitude = 0;
  bool seenNonZero = false;
  for (; i < text.size() && PathIsDigit(text[i]); ++i) {
    if (text[i] != '0')
      seenNonZero = true;
    if (seenNonZero && magnitude < 100000)
      ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && PathIsDigit(text[i]); ++i) {
      if (seenNonZero)
        continue;
      if (text[i] != '0')
        seenNonZero = true;
      else if (magnitude > -100000)
        --magnitude;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      negative = text[i++] == '-';
    long long exponent = 0;
    for (; i < text.size() && PathIsDigit(text[i]); ++i)
      if (exponent < 100000)
        exponent = exponent * 10 + (text[i] - '0');
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

// The number at the start of the token, read as the C run-time reads decimal text in the C
// locale (optional sign, fraction and exponent; no number gives 0), whatever the locale of the
// process. Converted as a double, then stored as f32.
float ParseNumber(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
    if (!token.empty() && (token[0] == '+' || token[0] == '-'))
      return 0.0f;
  }
  double value = 0.0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error == std::errc::result_out_of_range) {
    std::string_view matched(token.data(), static_cast<size_t>(end - token.data()));
    value = DecimalMagnitude(matched) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    value = 0.0;
  }
  return static_cast<float>(negative ? -value : value);
}

// A cursor over a node body; every step stops at the end of the body.
class BodyScanner {
public:
  explicit BodyScanner(const std::string& body) : mBody(body) {}

  // Moves just past the first occurrence of the field text; false when the body has none.
  bool SkipPastField(const char* field) {
    size_t found = mBody.find(field);
    if (found == std::string::npos)
      return false;
    mPos = found + std::strlen(field);
    return true;
  }
  void SkipBlanks() {
    while (mPos < mBody.size() && IsBlank(mBody[mPos]))
      ++mPos;
  }
  void SkipOne() {
    if (mPos < mBody.size())
      ++mPos;
  }
  bool AtEnd() const { return mPos >= mBody.size(); }
  bool At(char c) const { return mPos < mBody.size() && mBody[mPos] == c; }
  // True where a list entry would start but the list is over: the end of the body, or "]".
  bool AtListEnd() const { return AtEnd() || At(']'); }

  // The number made of the characters up to the next blank or the end.
  float NumberToBlank() {
    size_t start = mPos;
    while (mPos < mBody.size() && !IsBlank(mBody[mPos]))
      ++mPos;
    return ParseNumber(std::string_view(mBody).substr(start, mPos - start));
  }
  // The number made of the characters up to the next blank or "]" (a coordinate of a triple).
  float CoordinateToBlank() {
    size_t start = mPos;
    while (mPos < mBody.size() && !IsBlank(mBody[mPos]) && mBody[mPos] != ']')
      ++mPos;
    return ParseNumber(std::string_view(mBody).substr(start, mPos - start));
  }
  // The number made of the characters up to the next comma, "]" or the end, then past the
  // comma when there is one. A list whose last entry lacks its comma thus still ends at "]".
  float EntryToComma() {
    size_t start = mPos;
    while (mPos < mBody.size() && mBody[mPos] != ',' && mBody[mPos] != ']')
      ++mPos;
    float value = ParseNumber(std::string_view(mBody).substr(start, mPos - start));
    if (At(','))
      ++mPos;
    return value;
  }

private:
  const std::string& mBody;
  size_t mPos = 0;
};

// Moves past "field", the blanks after it and the opening bracket of its list.
bool OpenList(BodyScanner& scan, const char* field) {
  if (!scan.SkipPastField(field))
    return false;
  scan.SkipBlanks();
  scan.SkipOne();
  return true;
}

} // namespace

void MotionPath::AllocateKeys(int32_t count) {
  if (count <= 0) {
    mKeys.reset();
    mKeyCount = 0;
    return;
  }
  mKeys = std::make_unique<MotionKey[]>(static_cast<size_t>(count));
  mKeyCount = count;
}

MotionKey MotionPath::Sample(float t) const {
  if (mKeyCount <= 0)
    return MotionKey{};
  if (t < mKeys[0].time)
    return mKeys[0];
  if (t > mKeys[static_cast<size_t>(mKeyCount - 1)].time)
    return mKeys[static_cast<size_t>(mKeyCount - 1)];

  int32_t low = 0;
  int32_t high = mKeyCount - 1;
  for (;;) {
    int32_t middle = (low + high) / 2;
    float middleTime = mKeys[static_cast<size_t>(middle)].time;
    if (t == middleTime)
      return mKeys[static_cast<size_t>(middle)];
    if (t > middleTime) {
      if (middle >= high)
        return Interpolate(middle, middle + 1, t);
      low = middle + 1;
    } else {
      // Also taken by a NaN time, which ends at the first key.
      if (middle <= low)
        return Interpolate(middle - 1, middle, t);
      high = middle - 1;
    }
  }
}

MotionKey MotionPath::Interpolate(int32_t a, int32_t b, float t) const {
  if (b >= mKeyCount)
    return mKeys[static_cast<size_t>(mKeyCount - 1)];
  if (a < 0)
    return mKeys[0];
  const MotionKey& from = mKeys[static_cast<size_t>(a)];
  const MotionKey& to = mKeys[static_cast<size_t>(b)];
  // Intermediate results in double precision, each stored result rounded to f32.
  float f = static_cast<float>((static_cast<double>(t) - static_cast<double>(from.time)) /
                               (static_cast<double>(to.time) - static_cast<double>(from.time)));
  auto lerp = [f](float va, float vb) {
    return static_cast<float>((static_cast<double>(vb) - static_cast<double>(va)) * static_cast<double>(f) +
                              static_cast<double>(va));
  };
  MotionKey result;
  result.time = t;
  result.x = lerp(from.x, to.x);
  result.y = lerp(from.y, to.y);
  result.z = lerp(from.z, to.z);
  return result;
}

VrmlNode ExtractVrmlNode(const char* text, const char* marker) {
  VrmlNode node;
  const char* nameStart = marker;
  while (nameStart > text && !IsBlank(nameStart[-1]))
    --nameStart;
  node.name.assign(nameStart, static_cast<size_t>(marker - nameStart));

  const char* p = marker;
  while (*p != '\0' && *p != '{')
    ++p;
  if (*p == '{')
    ++p;
  const char* bodyStart = p;
  int depth = 0;
  for (; *p != '\0'; ++p) {
    if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      if (depth == 0)
        break;
      --depth;
    }
  }
  node.body.assign(bodyStart, static_cast<size_t>(p - bodyStart));
  node.next = *p == '}' ? p + 1 : p;
  return node;
}

MotionPath& MotionPathSet::Entry(const std::string& name) {
  MotionPath& path = mPaths.try_emplace(name).first->second;
  path.SetName(name);
  return path;
}

void MotionPathSet::Parse(const char* text) {
  if (!text)
    return;

  for (const char* p = std::strstr(text, kTimerMarker); p; p = std::strstr(p, kTimerMarker)) {
    VrmlNode node = ExtractVrmlNode(text, p);
    MotionPath& path = Entry(node.name);
    BodyScanner scan(node.body);
    if (scan.SkipPastField("cycleInterval ")) {
      scan.SkipBlanks();
      path.SetCycleInterval(scan.NumberToBlank());
    }
    p = node.next;
  }

  for (const char* p = std::strstr(text, kInterpolatorMarker); p; p = std::strstr(p, kInterpolatorMarker)) {
    VrmlNode node = ExtractVrmlNode(text, p);
    MotionPath& path = Entry(node.name);
    BodyScanner scan(node.body);

    if (OpenList(scan, "key ")) {
      std::vector<float> times;
      for (scan.SkipBlanks(); !scan.AtListEnd(); scan.SkipBlanks())
        times.push_back(scan.EntryToComma());
      path.AllocateKeys(static_cast<int32_t>(times.size()));
      for (int32_t i = 0; i < path.KeyCount(); ++i)
        path.Key(i).time = times[static_cast<size_t>(i)];
    }

    // Without a "key " list the triples go to the keys the path already has.
    if (OpenList(scan, "keyValue ")) {
      int32_t index = 0;
      for (scan.SkipBlanks(); !scan.AtListEnd(); scan.SkipBlanks(), ++index) {
        float x = scan.CoordinateToBlank();
        scan.SkipBlanks();
        float y = scan.CoordinateToBlank();
        scan.SkipBlanks();
        float z = scan.EntryToComma();
        if (index < path.KeyCount()) {
          MotionKey& key = path.Key(index);
          key.x = x;
          key.y = y;
          key.z = z;
        }
      }
    }
    p = node.next;
  }
}

MotionPath* MotionPathSet::Find(const std::string& name) {
  auto it = mPaths.find(name);
  return it == mPaths.end() ? nullptr : &it->second;
}

const MotionPath* MotionPathSet::Find(const std::string& name) const {
  auto it = mPaths.find(name);
  return it == mPaths.end() ? nullptr : &it->second;
}
