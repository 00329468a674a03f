// The dialogs' own bitmap font: 5 x 7 pixel letters in 6 x 10 cells (two rows above the letters
// for the accents of capitals), for printable ASCII and the accented letters of code page 1250
// that Czech and German texts use. Any other character shows as a hollow box.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int32_t kDialogFontAdvance = 6;
// The letters' height, and the rows above them that the accents of capitals take.
inline constexpr int32_t kDialogFontHeight = 7;
inline constexpr int32_t kDialogFontAccentRows = 2;

// Draws code-page-1250 text into 0x00RRGGBB pixels (rows of `width`, clipped to the picture),
// the letters' top row at y and each font pixel a scale x scale square. Answers the width.
int32_t DrawDialogText(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                       std::string_view text, uint32_t colour, int32_t scale = 1);
int32_t DialogTextWidth(std::string_view text, int32_t scale = 1);

} // namespace platform
