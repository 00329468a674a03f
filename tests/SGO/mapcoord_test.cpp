// GridDelta against the walking definition of the diamond axes, near and far, on both row
// parities and in the top rows where the sum of the formula is negative.
#include "SGO/mapcoord.h"

#include "utils/roundingguard.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// The cell reached by |b| steps toward NE (b > 0) or SW, then |a| toward NW (a > 0) or SE.
MapCoord Walk(MapCoord at, int a, int b) {
  auto steps = [&](int dir, int n) {
    for (int i = 0; i < n; ++i) {
      at.x += GridDirTable[RowParity(at.y)][dir][0];
      at.y += GridDirTable[RowParity(at.y)][dir][1];
    }
  };
  steps(b > 0 ? kDirNE : kDirSW, std::abs(b));
  steps(a > 0 ? kDirNW : kDirSE, std::abs(a));
  return at;
}

void ExpectWalkedDeltas(MapCoord start, int range, int stride) {
  for (int a = -range; a <= range; a += stride) {
    for (int b = -range; b <= range; b += stride) {
      MapCoord end = Walk(start, a, b);
      int32_t ga = 99999, gb = 99999;
      GridDelta(start.x, start.y, end.x, end.y, ga, gb);
      ASSERT_EQ(ga, a) << "from (" << start.x << ", " << start.y << ") to (" << end.x << ", " << end.y << ")";
      ASSERT_EQ(gb, b) << "from (" << start.x << ", " << start.y << ") to (" << end.x << ", " << end.y << ")";
    }
  }
}

TEST(GridDelta, EqualsTheWalkedDistanceNearAndFarOnBothParities) {
  for (int y0 = 0; y0 < 4; ++y0)
    for (int x0 = 10; x0 < 12; ++x0)
      ExpectWalkedDeltas({x0, y0}, 24, 1);
  ExpectWalkedDeltas({300, 400}, 240, 7);
  ExpectWalkedDeltas({301, 401}, 240, 7);
}

TEST(GridDelta, AFarWestTargetInTheTopRowsIsTheWalkedDistance) {
  int32_t a = 0, b = 0;
  GridDelta(10, 0, 3, 0, a, b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -7);
}

TEST(GridDelta, NeighboursOnBothParities) {
  for (int y : {20, 21}) {
    int32_t a = 0, b = 0;
    GridDelta(8, y, 9, y, a, b);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 1);
    GridDelta(8, y, 8, y - 2, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    GridDelta(8, y, 8, y, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
  }
}

TEST(GridDelta, TheNearTablesHold49WalkedEntriesEach) {
  int odd = 0, even = 0;
  for (int i = 0; i < 169; ++i) {
    odd += gNearPairOddRow[i].valid;
    even += gNearPairEvenRow[i].valid;
  }
  EXPECT_EQ(odd, 49);
  EXPECT_EQ(even, 49);
}

// The steps as the float form computes them for every pair the near tables do not answer: the
// rounded sum under the truncating guard, floored.
void FloatFormDelta(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& a, int32_t& b) {
  TruncatingRoundingGuard guard;
  const float s = static_cast<float>(static_cast<double>(static_cast<float>(y0 + y1)) / 2.0 +
                                     static_cast<double>(static_cast<float>(x1 - x0)) + 0.4999);
  int32_t k = static_cast<int32_t>(std::floor(s));
  if (RowParity(y0) == 0 && RowParity(y1) == 1)
    ++k;
  a = y0 - k;
  b = k - y1;
}

void ExpectFloatFormDelta(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (std::abs(x1 - x0) <= 6 && std::abs(y1 - y0) <= 6)
    return; // the near tables answer these
  int32_t a = 0, b = 0, fa = 0, fb = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  FloatFormDelta(x0, y0, x1, y1, fa, fb);
  ASSERT_TRUE(a == fa && b == fb) << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << "): " << a << ", " << b
                                  << " against " << fa << ", " << fb;
}

TEST(GridDelta, GivesTheFloatFormsStepsOnAroundAndFarOffTheMap) {
  // The whole map and a margin around it.
  for (int32_t y0 = -16; y0 <= 533; y0 += 3)
    for (int32_t y1 = -16; y1 <= 533; y1 += 5)
      for (int32_t x0 : {-3, 0, 255, 511, 530})
        for (int32_t x1 = -600; x1 <= 1100; x1 += 11)
          ExpectFloatFormDelta(x0, y0, x1, y1);
  // Far west in the top rows, where the float's spacing reaches the fraction of the sum.
  for (int32_t x1 = -1300; x1 <= 0; ++x1)
    for (int32_t y = -3; y <= 3; ++y)
      ExpectFloatFormDelta(0, y, x1, y + 1);
  // Far off any map, across the bound of the integer form.
  std::srand(17);
  for (int i = 0; i < 200000; ++i) {
    const int32_t range = 1 << (21 + i % 7);
    auto any = [range] { return std::rand() % (2 * range) - range; };
    ExpectFloatFormDelta(any(), any(), any(), any());
  }
}

TEST(TruncatingRoundingGuard, NestsAndRestoresTheOuterMode) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  {
    TruncatingRoundingGuard outer;
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    {
      TruncatingRoundingGuard inner;
      EXPECT_EQ(TruncatingRoundingGuard::Depth(), 2);
    }
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  }
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(TruncatingRoundingGuard::Depth(), 0);
}

} // namespace
