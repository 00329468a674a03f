// Points inside a cell's diamond: the corner lift table against its rule, lifted corners, and
// the sub-cell offsets on raised and flat diamonds.
#include "SGO/cellposition.h"

#include "SGO/mapa.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

namespace {

TEST(CornerLift, ACornerIsLiftedWhenItsBitIsClearExceptForTheFlatCodes) {
  // Columns east, south, west, north; bits: north 3, east (north-east) 2, south (own) 1, west 0.
  const int kBit[4] = {2, 1, 0, 3};
  for (int code = 0; code < 16; ++code)
    for (int corner = 0; corner < 4; ++corner) {
      int expected = code == 0 || code == 15 ? 0 : ((code >> kBit[corner]) & 1) == 0;
      EXPECT_EQ(kCornerLift[code][corner], expected) << "code " << code << " corner " << corner;
    }
}

TEST(CellCornerOffset, AFlatCellAndACellOffTheMap) {
  fixtures::TestMap map(10, 10);
  float px = -1, py = -1;
  CellCornerOffset(*map, 32, 16, 4, 4, 1, px, py);
  EXPECT_EQ(px, 32.0f);
  EXPECT_EQ(py, 9.0f);
  CellCornerOffset(*map, 32, 16, 4, 4, 3, px, py);
  EXPECT_EQ(px, 16.0f);
  EXPECT_EQ(py, 18.0f);
  // Off the map: code 3 raises east and north by a quarter tile.
  CellCornerOffset(*map, 32, 16, -1, 4, 1, px, py);
  EXPECT_EQ(py, 13.0f);
  CellCornerOffset(*map, 32, 16, -1, 4, 7, px, py);
  EXPECT_EQ(py, 4.0f);
  CellCornerOffset(*map, 32, 16, -1, 4, 5, px, py);
  EXPECT_EQ(py, 9.0f);
  px = py = 123;
  CellCornerOffset(*map, 32, 16, 4, 4, 2, px, py);
  EXPECT_EQ(px, 123.0f);
  EXPECT_EQ(py, 123.0f);
}

TEST(CellCornerOffset, ARaisedNeighbourLiftsTheCorners) {
  fixtures::TestMap map(10, 10);
  map.Cell(4, 2).terrain.height = 1; // N of (4, 4): code 4 = 8, which lifts east, south and west
  float px = 0, py = 0;
  CellCornerOffset(*map, 32, 16, 4, 4, 3, px, py);
  EXPECT_EQ(py, 22.0f);
  CellCornerOffset(*map, 32, 16, 4, 4, 7, px, py);
  EXPECT_EQ(py, 0.0f);
}

TEST(SubCellOffsets, TheSouthCornerAndNearlyTheEastOne) {
  fixtures::TestMap map(10, 10);
  float px = 0, py = 0;
  ObjectWorldPosition(*map, 32, 16, 4, 4, -64, -64, px, py);
  EXPECT_EQ(px, 16.0f);
  EXPECT_EQ(py, 18.0f);
  ObjectWorldPosition(*map, 32, 16, 4, 4, -64, 63, px, py);
  EXPECT_FLOAT_EQ(px, 16.0f + 16.0f * 127.0f / 128.0f);
  FixedCellOffset(-64, -64, px, py);
  EXPECT_EQ(px, 16.0f);
  EXPECT_EQ(py, 18.0f);
  FixedCellOffset(-64, 63, px, py);
  EXPECT_FLOAT_EQ(px, 16.0f + 16.0f * 127.0f / 129.0f);
  EXPECT_FLOAT_EQ(py, 18.0f - 9.0f * 127.0f / 129.0f);
  CellToViewPosition(48, 24, 63, 63, px, py);
  float t = 127.0f / 129.0f;
  // P on S..E, Q on W..N, then P..Q: with a = b the point runs toward the north corner.
  float pX = 24 + 24 * t, qX = 0 + 24 * t;
  EXPECT_FLOAT_EQ(px, pX + (qX - pX) * t);
}

} // namespace
