/*
 * Answers what a font page holds by arithmetic on the grid alone, so no image is stored here. The
 * width and height bound the page, the texel lookup classifies one pixel at a time, and the ink
 * callback alone knows the glyph shapes.
 */
#include "toolsupport/fontpage.h"

#include <algorithm>

int32_t FontPageWidth(const FontGrid& grid) {
  if (grid.width > 0)
    return grid.width;
  size_t columns = 1;
  for (const std::string& row : grid.rows)
    columns = std::max(columns, row.size());
  // The extra 1 closes the last cell with a grid line: 16 columns of width 7 give 16 * 8 + 1 =
  // 129.
  return static_cast<int32_t>(columns) * (grid.cellWidth + 1) + 1;
}

int32_t FontPageHeight(const FontGrid& grid) {
  if (grid.height > 0)
    return grid.height;
  return static_cast<int32_t>(std::max<size_t>(grid.rows.size(), 1)) * (grid.cellHeight + 1) + 1;
}

FontPageTexel FontPageTexelAt(const FontGrid& grid, int32_t x, int32_t y, const GlyphInk& ink) {
  const int32_t cw = grid.cellWidth + 1, ch = grid.cellHeight + 1;
  // The line precedes its cell, hence the -1: at cell width 7, x = 8 gives column 1, cx -1 (line),
  // and x = 9 gives cx 0.
  const int32_t column = x / cw, row = y / ch, cx = x % cw - 1, cy = y % ch - 1;
  if (cx < 0 || cy < 0)
    return grid.noGrid ? FontPageTexel::Empty : FontPageTexel::Grid;
  if (row < static_cast<int32_t>(grid.rows.size())) {
    const std::string& characters = grid.rows[static_cast<size_t>(row)];
    if (column < static_cast<int32_t>(characters.size()) &&
        ink(static_cast<uint8_t>(characters[static_cast<size_t>(column)]), cx, cy))
      return FontPageTexel::Glyph;
  }
  return FontPageTexel::Empty;
}

std::string FontLayoutText(const FontGrid& grid) {
  std::string text;
  for (size_t i = 0; i < grid.rows.size(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += grid.rows[i];
  }
  return text;
}
