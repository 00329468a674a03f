// Code page 1250 (the program's ANSI code page, Central European) to and from UTF-8 and UTF-16.
// Bytes below 0x80 are ASCII; the five bytes the code page leaves unassigned (0x81, 0x83, 0x88,
// 0x90, 0x98) stand for the control characters of the same number, so every byte survives a
// round trip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character of a code page byte.
char32_t Cp1250ToUnicode(uint8_t byte);
// The code page byte of a Unicode character, or -1 when the code page has none.
int32_t UnicodeToCp1250(char32_t character);

// Whole texts. A character the code page lacks becomes `replacement`, or is dropped when
// `replacement` is 0; a malformed UTF-8 or UTF-16 sequence counts as one such character.
std::string Cp1250ToUtf8(std::string_view text);
std::string Utf8ToCp1250(std::string_view text, char replacement = '?');
std::u16string Cp1250ToUtf16(std::string_view text);
std::string Utf16ToCp1250(std::u16string_view text, char replacement = '?');

// Reads the UTF-8 character at `position` and moves past it; a malformed sequence gives
// U+FFFD and moves one byte on. False at the end of the text.
bool NextUtf8Character(std::string_view text, size_t& position, char32_t& character);
// Appends a character in UTF-8 (U+FFFD for a value that is no character).
void AppendUtf8(std::string& out, char32_t character);

} // namespace platform
