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

// GridDelta for cells far off any map, where the steps come from the float form.
void GridDeltaFarOff(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& a, int32_t& b);

// The displacement from cell 0 to cell 1 in the diamond axes: a steps toward NW (negative
// toward SE) and b steps toward NE (negative toward SW). On and around any map these are the
// walked steps, worked out in integers here: k = floor((y0 + y1) / 2) + x1 - x0, one more from
// an even row to an odd one, a = y0 - k, b = k - y1. Farther off, the float form decides.
inline void GridDelta(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& a, int32_t& b) {
  constexpr int64_t kExactBound = int64_t{1} << 22;
  const int64_t rows = int64_t{y0} + y1;
  const int64_t dx = int64_t{x1} - x0;
  const int64_t m = (rows >> 1) + dx;
  if (rows > -kExactBound && rows < kExactBound && dx > -kExactBound && dx < kExactBound && m >= -1000 &&
      m < kExactBound) {
    const int32_t k = static_cast<int32_t>(m) + ((y0 & 1) == 0 && (y1 & 1) == 1 ? 1 : 0);
    a = y0 - k;
    b = k - y1;
    return;
  }
  GridDeltaFarOff(x0, y0, x1, y1, a, b);
}

// The squared grid distance between two cells (GridDelta's two steps squared and summed). Inline:
// the target choice asks it for every candidate of every scan.
inline int32_t SquaredGridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return a * a + b * b;
}

// One entry of the near-pair tables through which GridDelta answers close pairs far off the map
// (on and around it the integer form gives the same walked steps).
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
