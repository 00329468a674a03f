// The signal-safe formatter and string helpers.
#include "platform/signalsafe.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the formatter and the string helpers by their exact output. Format sends one conversion
// through a 128-byte buffer and also compares the returned length with the place of the
// terminator, so an expectation made through it covers text and count together. The later tests
// call the functions directly with an 8-byte buffer to reach the cases where text is cut.
template <typename... T> std::string Format(const char* format, const T&... values) {
  char out[128];
  size_t length = platform::FormatSafe(out, sizeof out, format, values...);
  EXPECT_EQ(length, std::char_traits<char>::length(out));
  return out;
}

TEST(FormatSafe, ConversionsFlagsAndWidths) {
  EXPECT_EQ(Format("FLAGS:%08X", 0x246u), "FLAGS:00000246");
  EXPECT_EQ(Format("%08X", uint64_t{0x7FFD12345678}), "7FFD12345678") << "the width is a minimum";
  EXPECT_EQ(Format("%016llX", uint64_t{0xABCDEF}), "0000000000ABCDEF");
  EXPECT_EQ(Format("%08x|%x", 0xBEEFu, 0u), "0000beef|0");
  EXPECT_EQ(Format("%04X", uint16_t{0x33}), "0033");
  EXPECT_EQ(Format("%d.%d.%d (%d:%d:%d)", 9, 2, 2005, 7, 0, 5), "9.2.2005 (7:0:5)");
  EXPECT_EQ(Format("%d %i", -42, INT64_MIN), "-42 -9223372036854775808");
  EXPECT_EQ(Format("%u", uint64_t{18446744073709551615u}), "18446744073709551615");
  // The sign counts in the width and zeros go between it and the digits, so -42 in %05d is -0042.
  EXPECT_EQ(Format("[%5d][%-5d][%05d]", 42, 42, -42), "[   42][42   ][-0042]");
  EXPECT_EQ(Format("%s+0x%x", "main", 0x1fu), "main+0x1f");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(Format("100%% %c", 'x'), "100% x");
  EXPECT_EQ(Format("%d and %d", 1), "1 and 0") << "a missing argument reads as 0";
  EXPECT_EQ(Format("%q", 1), "%q");
}

TEST(FormatSafe, CutTextKeepsItsLineBreak) {
  char out[8];
  // Eight bytes hold seven characters and the terminator; the line break takes the seventh place,
  // which leaves six letters.
  EXPECT_EQ(platform::FormatSafe(out, sizeof out, "%s\n", "abcdefghij"), 7u);
  EXPECT_STREQ(out, "abcdef\n");
  EXPECT_EQ(platform::FormatSafe(out, sizeof out, "%s", "abcdefghij"), 7u);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(platform::FormatSafe(out, 1, "abc"), 0u);
  EXPECT_STREQ(out, "");
}

TEST(SafeAppend, AppendsWhileItFits) {
  char out[8] = "ab";
  EXPECT_TRUE(platform::SafeAppend(out, sizeof out, "cde"));
  EXPECT_STREQ(out, "abcde");
  // Two places are left after "abcde", so f and g are still appended although the answer is false.
  EXPECT_FALSE(platform::SafeAppend(out, sizeof out, "fghij"));
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(platform::SafeLength(out), 7u);
  EXPECT_EQ(platform::SafeLength(nullptr), 0u);
}

} // namespace
