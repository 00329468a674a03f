// Code page 1250 against UTF-8 and UTF-16: the Czech letters, the upper-half punctuation, the
// unassigned bytes, characters the code page lacks and malformed input.
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(CodePage, LettersAndSignsMapBothWays) {
  struct Case {
    uint8_t byte;
    char32_t unicode;
    const char* utf8;
  } cases[] = {
      {'A', U'A', "A"},        {0xEC, U'ě', "ě"},  {0x8E, U'Ž', "Ž"},  {0x80, U'€', "€"},
      {0x9A, U'š', "š"},       {0xF8, U'ř', "ř"},  {0xF9, U'ů', "ů"},  {0xA3, U'Ł', "Ł"},
      {0x84, U'„', "„"},       {0xFF, U'˙', "˙"},  {0xA0, U'\u00A0', "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp1250ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(UnicodeToCp1250(c.unicode), c.byte);
    EXPECT_EQ(Cp1250ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    EXPECT_EQ(Utf8ToCp1250(c.utf8), std::string(1, static_cast<char>(c.byte)));
  }
}

TEST(CodePage, EveryByteSurvivesBothRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1250(Cp1250ToUtf16(all)), all);
  // The unassigned bytes stand for the control character of their number.
  EXPECT_EQ(Cp1250ToUnicode(0x81), U'\u0081');
  EXPECT_EQ(Cp1250ToUtf16(Utf8ToCp1250("Příliš žluťoučký kůň")), u"Příliš žluťoučký kůň");
}

TEST(CodePage, MissingCharactersAreReplacedOrDropped) {
  EXPECT_EQ(UnicodeToCp1250(U'ж'), -1);
  EXPECT_EQ(Utf8ToCp1250("aжb😀c"), "a?b?c");
  EXPECT_EQ(Utf8ToCp1250("aжb😀c", 0), "abc");
  EXPECT_EQ(Utf16ToCp1250(u"x\U0001F600y", '#'), "x#y") << "a surrogate pair is one character";
  EXPECT_EQ(Utf16ToCp1250(std::u16string{u'a', char16_t(0xD800), u'b'}), "a?b") << "a lone surrogate";
}

TEST(CodePage, MalformedUtf8CountsOneCharacterPerBadByte) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xC4", "a?"},                 // cut short at the end
      {"\xC4z", "?z"},                 // a lead byte without its follower
      {"\xC0\xAF", "??"},              // an overlong '/'
      {"\xED\xA0\x80x", "???x"},       // a surrogate written in UTF-8
      {"\xF8\x88\x80\x80\x80", "?????"}, // no such lead byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8ToCp1250(c.in), c.out) << testing::PrintToString(c.in);
}

} // namespace
