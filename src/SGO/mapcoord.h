// Cell positions on the staggered map grid, the eight directions and the step between two
// cells in the diamond axes. Every computer of a network game must get the same steps, so all
// simulation code measures the grid through these.
#pragma once

#include <cstdint>

// A cell position: x the column, y the row. Odd rows are shifted half a cell to the right.
struct MapCoord {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const MapCoord&, const MapCoord&) = default;
};

// Clockwise from the upper right, screen y growing downward.
enum GridDirection : uint8_t {
  kDirNE = 0,
  kDirE = 1,
  kDirSE = 2,
  kDirS = 3,
  kDirSW = 4,
  kDirW = 5,
  kDirNW = 6,
  kDirN = 7,
  kDirNone = 255,
};

// The step {dx, dy} of a direction, by the parity of the row the step starts from (0 even,
// 1 odd). The diagonals join cells that share an edge; E, W, N and S are two diagonal steps.
extern const int8_t GridDirTable[2][8][2];

// The row parity index of GridDirTable for a row (negative rows included).
inline int RowParity(int32_t y) { return y & 1; }

// The displacement from cell 0 to cell 1 in the diamond axes: a steps toward NW (negative
// toward SE) and b steps toward NE (negative toward SW).
void GridDelta(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& a, int32_t& b);

// One entry of the near-pair tables through which GridDelta answers close pairs.
struct NearPairEntry {
  int32_t a = 0;
  int32_t b = 0;
  uint8_t valid = 0;
};

// The near-pair tables, 13 x 13 entries indexed by (x1 - x0 + 6) * 13 + (y1 - y0 + 6): one for a
// start cell on an odd row, one for an even row. Built once at start-up by walking every
// displacement of up to three steps on each axis.
extern NearPairEntry gNearPairOddRow[169];
extern NearPairEntry gNearPairEvenRow[169];
