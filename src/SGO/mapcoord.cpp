// The direction table, the near-pair tables and GridDelta.
#include "SGO/mapcoord.h"

#include "utils/roundingguard.h"

#include <cmath>
#include <cstdlib>

const int8_t GridDirTable[2][8][2] = {
    {{0, -1}, {1, 0}, {0, 1}, {0, 2}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -2}},
    {{1, -1}, {1, 0}, {1, 1}, {0, 2}, {0, 1}, {-1, 0}, {0, -1}, {0, -2}},
};

NearPairEntry gNearPairOddRow[169];
NearPairEntry gNearPairEvenRow[169];

namespace {

void WalkSteps(int32_t& x, int32_t& y, int dir, int n) {
  for (int i = 0; i < n; ++i) {
    const int8_t* step = GridDirTable[RowParity(y)][dir];
    x += step[0];
    y += step[1];
  }
}

void BuildNearPairTable(NearPairEntry* table, int32_t refX, int32_t refY) {
  for (int a = -3; a <= 3; ++a) {
    for (int b = -3; b <= 3; ++b) {
      int32_t x = refX, y = refY;
      WalkSteps(x, y, b > 0 ? kDirNE : kDirSW, std::abs(b));
      WalkSteps(x, y, a > 0 ? kDirNW : kDirSE, std::abs(a));
      NearPairEntry& entry = table[(x - refX + 6) * 13 + (y - refY + 6)];
      entry.a = a;
      entry.b = b;
      entry.valid = 1;
    }
  }
}

const bool gNearPairTablesBuilt = [] {
  BuildNearPairTable(gNearPairOddRow, 100, 101);
  BuildNearPairTable(gNearPairEvenRow, 100, 100);
  return true;
}();

} // namespace

void GridDeltaFarOff(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& a, int32_t& b) {
  if (x0 == x1 && y0 == y1) {
    a = b = 0;
    return;
  }
  int32_t dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dx) <= 6 && std::abs(dy) <= 6) {
    const NearPairEntry& entry =
        (RowParity(y0) ? gNearPairOddRow : gNearPairEvenRow)[(dx + 6) * 13 + (dy + 6)];
    if (entry.valid) {
      a = entry.a;
      b = entry.b;
      return;
    }
  }
  int32_t k;
  {
    TruncatingRoundingGuard guard;
    float s = static_cast<float>(static_cast<double>(static_cast<float>(y0 + y1)) / 2.0 +
                                 static_cast<double>(static_cast<float>(dx)) + 0.4999);
    // The floor, not the truncation: a negative sum (a target far west in the top rows) would
    // otherwise come out one diagonal step short of the walked distance. On and around a map
    // this floor is the integer form of GridDelta: below -1024 the float's spacing passes the
    // 0.0001 below the next integer, and from 2^24 on it passes whole steps.
    k = static_cast<int32_t>(std::floor(s));
  }
  if (RowParity(y0) == 0 && RowParity(y1) == 1)
    ++k;
  a = y0 - k;
  b = k - y1;
}
