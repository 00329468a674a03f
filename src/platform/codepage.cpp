// Code page 1250 conversions through one table of the upper half.
#include "platform/codepage.h"

namespace platform {

namespace {

// Bytes 0x80 to 0xFF.
constexpr char16_t kUpperHalf[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// This character is not in kUpperHalf, so malformed input that was turned into it finds no byte in
// AppendByte and ends up as the caller's replacement.
constexpr char32_t kReplacementCharacter = 0xFFFD;

// A replacement of 0 drops the characters that the code page lacks, so the output can be shorter
// than the input.
void AppendByte(std::string& out, char32_t character, char replacement) {
  const int32_t byte = UnicodeToCp1250(character);
  if (byte >= 0)
    out.push_back(static_cast<char>(byte));
  else if (replacement != 0)
    out.push_back(replacement);
}

} // namespace

// Byte 0x8A reads entry 10, U+0160. Bytes without a character of their own, such as 0x81, map to
// the code point of the same number, so they survive a round trip.
char32_t Cp1250ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

int32_t UnicodeToCp1250(char32_t character) {
  if (character < 0x80)
    return static_cast<int32_t>(character);
  // The table is not sorted by code point, hence the linear search. The index gives the byte:
  // U+20AC is entry 0 and becomes 0x80, while U+00C0 is absent and yields -1.
  for (int32_t i = 0; i < 128; ++i)
    if (kUpperHalf[i] == character)
      return 0x80 + i;
  return -1;
}

// Each call that returns true moves the position on by at least one byte, so a loop over it ends.
// Malformed input is no failure: it yields the replacement character, and false means only the end
// of the text.
bool NextUtf8Character(std::string_view text, size_t& position, char32_t& character) {
  if (position >= text.size())
    return false;
  const auto lead = static_cast<uint8_t>(text[position]);
  int32_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    character = lead;
    ++position;
    return true;
  }
  // The lead byte's high bits give the sequence length and its low bits start the value. smallest
  // is the lowest value that needs this length. A stray continuation byte, or a lead of 0xF8 and
  // above, matches no case and leaves length at 0.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  }
  // A sequence cut off by the end of the text is reported byte by byte: E2 82 gives two
  // replacement characters.
  if (length == 0 || position + static_cast<size_t>(length) > text.size()) {
    character = kReplacementCharacter;
    ++position;
    return true;
  }
  for (int32_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[position + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      character = kReplacementCharacter;
      // Just the lead is skipped, so the byte that broke the sequence is read again as a lead: C3
      // 41 gives a replacement character and then 'A'.
      ++position;
      return true;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = value << 6 | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past the last plane are no characters.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    character = kReplacementCharacter;
    ++position;
    return true;
  }
  character = value;
  position += static_cast<size_t>(length);
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replacing surrogates and values out of range first keeps the output well-formed UTF-8 for any
  // argument.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+0160 splits into 5 and 0x20, giving C5 A0.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp1250ToUtf8(std::string_view text) {
  std::string out;
  // This is a lower bound: an upper-half byte grows to two or three bytes, as 0x80 does to E2 82
  // AC.
  out.reserve(text.size());
  for (char byte : text)
    AppendUtf8(out, Cp1250ToUnicode(static_cast<uint8_t>(byte)));
  return out;
}

std::string Utf8ToCp1250(std::string_view text, char replacement) {
  std::string out;
  size_t position = 0;
  char32_t character = 0;
  while (NextUtf8Character(text, position, character))
    AppendByte(out, character, replacement);
  return out;
}

std::u16string Cp1250ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Every character of the code page lies in the basic plane: one unit each.
  for (char byte : text)
    out.push_back(static_cast<char16_t>(Cp1250ToUnicode(static_cast<uint8_t>(byte))));
  return out;
}

std::string Utf16ToCp1250(std::u16string_view text, char replacement) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one forms a single character, so the pair costs one
    // replacement, not two: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The length check
    // comes before the look at the next unit, so a high surrogate at the end counts as unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacementCharacter;
    }
    AppendByte(out, c, replacement);
  }
  return out;
}

} // namespace platform
