// The glyph page of a font as the game's font loader cuts it: a grid of cells, one pixel of grid
// line before every cell (the loader finds the cell size from the corner pixel's colour), the
// characters placed row by row as the layout file lists them. texconv draws the pack's pages on
// it and the tests draw theirs, so both give the loader the same layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FontGrid {
  int32_t cellWidth = 7;
  int32_t cellHeight = 13;
  // The characters (bytes of the game's code page) row by row, as the layout file lists them.
  std::vector<std::string> rows;
  // The page size; 0 takes the grid's own size.
  int32_t width = 0;
  int32_t height = 0;
  // Leaves out the grid lines (a page the cell scan finds nothing on).
  bool noGrid = false;
};

enum class FontPageTexel { Grid, Glyph, Empty };

// Whether pixel (x, y) of a cell, from its top-left corner, is ink of the character's glyph.
using GlyphInk = std::function<bool(uint8_t character, int32_t x, int32_t y)>;

int32_t FontPageWidth(const FontGrid& grid);
int32_t FontPageHeight(const FontGrid& grid);
// What the page holds at (x, y).
FontPageTexel FontPageTexelAt(const FontGrid& grid, int32_t x, int32_t y, const GlyphInk& ink);
// The layout file: the rows joined with CR LF.
std::string FontLayoutText(const FontGrid& grid);
