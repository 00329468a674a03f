// The wall pieces at W = 64, H = 32 against vertex tables written out here, the light tests that
// skip a piece, the texture half and tile bits, the variant set of the upper wall codes, and the
// order of the records.
#include "SGO/mapa.h"
#include "SGO/worlddraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kW = 64, kH = 32;

// One expected vertex. u and v are in texels here; ExpectPiece divides them by the texture's 64
// and 128.
struct V {
  float x, y;
  uint32_t color;
  float u, v;
};

// Lights L0..L3 of the test cell and the grey colours they give.
constexpr uint8_t kL[4] = {10, 20, 40, 81};
// Alpha in the top byte and the level in the three colour bytes: Grey(40, 128) is 0x80282828.
constexpr uint32_t Grey(uint32_t level, uint32_t alpha = 255) { return alpha << 24 | level << 16 | level << 8 | level; }
constexpr uint32_t L1 = Grey(20), L2 = Grey(40), L3 = Grey(81);
// Means of two neighbouring lights, truncated. (20 + 40) / 2 = 30, and (40 + 81) / 2 = 60.5 gives
// 60; the odd 81 is there to show the rounding.
constexpr uint32_t M12 = Grey(30), M23 = Grey(60);
// Black at about half opacity, which darkens what lies behind it.
constexpr uint32_t B128 = Grey(0, 128);

// The low five bits of shape are the piece code, with flags above them. Unless a test passes its
// own lights the cell gets kL, four different values, so a vertex lit from the wrong corner is
// noticed.
MapCell WallCell(uint8_t texture, uint8_t shape, const uint8_t lights[4] = kL) {
  MapCell cell;
  cell.wallTexture = texture;
  cell.wallShape = shape;
  std::copy(lights, lights + 4, cell.wallLight);
  return cell;
}

void ExpectPiece(const WallPiece& piece, const std::vector<V>& expected, float uShift = 0) {
  // Stops this helper before the loop can read vertices the piece does not have.
  ASSERT_EQ(piece.vertexCount, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const WallVertex& got = piece.vertices[i];
    EXPECT_FLOAT_EQ(got.x, expected[i].x);
    EXPECT_FLOAT_EQ(got.y, expected[i].y);
    EXPECT_EQ(got.color, expected[i].color);
    // The shift is added in texels before the division: u = 0.5 with a shift of 32 becomes 32.5 /
    // 64 = 0.5078125.
    EXPECT_FLOAT_EQ(got.u, (expected[i].u + uShift) / 64.0f);
    EXPECT_FLOAT_EQ(got.v, expected[i].v / 128.0f);
  }
}

// The left edge runs from -18 up to -114 and the right one from 0 up to -96, in both cases 96
// pixels or three times H. The top face ends at the vertices with v = 1.
const std::vector<V> kPiece5 = {{-32, -18, L2, 0.5f, 127}, {-16, -56, M23, 8.5f, 80}, {-32, -114, L2, 0.5f, 33},
                                {0, -96, L3, 16.5f, 33},   {-16, -122, L2, 0.5f, 1},  {16, -104, L3, 16.5f, 1},
                                {0, 0, L3, 16.5f, 127}};

TEST(WallPieces, PieceFiveIsALowerLeftWallThreeTilesHigh) {
  WallPiece pieces[2];
  ASSERT_EQ(BuildWallPieces(WallCell(1, 5), 0, 0, kW, kH, pieces), 1);
  ExpectPiece(pieces[0], kPiece5);
  EXPECT_EQ(pieces[0].indexCount, 12);
  // Read as a triangle strip, the repeated 5 and 3 give triangles without area, which join the
  // upper run to the lower one without drawing anything between them.
  EXPECT_EQ(std::vector<uint16_t>(pieces[0].indices, pieces[0].indices + 12),
            (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 5, 3, 3, 6, 1, 0}));
  // The anchor moves every vertex.
  ASSERT_EQ(BuildWallPieces(WallCell(1, 5), 100, 50, kW, kH, pieces), 1);
  // 100 - 32 = 68, and below 50 - 18 = 32.
  EXPECT_FLOAT_EQ(pieces[0].vertices[0].x, 68);
  EXPECT_FLOAT_EQ(pieces[0].vertices[0].y, 32);
}

// 0x25 is code 5 with 0x20 set, which adds 32 texels to u. 0x45 is code 5 with 0x40 set, and that
// leaves the vertices untouched.
TEST(WallPieces, BitFiveTakesTheRightHalfAndBitSixOnlyTheTile) {
  WallPiece pieces[2];
  ASSERT_EQ(BuildWallPieces(WallCell(1, 0x25), 0, 0, kW, kH, pieces), 1);
  ExpectPiece(pieces[0], kPiece5, 32);
  ASSERT_EQ(BuildWallPieces(WallCell(1, 0x45), 0, 0, kW, kH, pieces), 1);
  ExpectPiece(pieces[0], kPiece5);
}

TEST(WallPieces, TheCornerPiecesTwoDrawTwiceEachByItsOwnLights) {
  WallPiece pieces[2];
  ASSERT_EQ(BuildWallPieces(WallCell(1, 2), 0, 0, kW, kH, pieces), 2);
  // This piece takes its light from L0 (10) and L2 (40). Vertices 3 and 5 share a place, as do 1
  // and 8: the dark face and the lit top need different colours there, so they can't share a
  // vertex.
  ExpectPiece(pieces[0], {{0, -34, B128, 16.5f, 127},
                          {0, -132, B128, 16.5f, 33},
                          {-16, -72, B128, 24, 80},
                          {-32, -112, B128, 31.5f, 33},
                          {-32, -16, B128, 31.5f, 127},
                          {-32, -112, Grey(40, 0), 31.5f, 33},
                          {-8, -112, Grey(40, 128), 31.5f, 1},
                          {16, -122, Grey(10, 128), 16.5f, 1},
                          {0, -132, Grey(10, 128), 16.5f, 33}});
  ExpectPiece(pieces[1], {{-32, -18, L2, 0.5f, 127},
                          {-16, -56, M23, 8.5f, 80},
                          {-32, -114, L2, 0.5f, 33},
                          {0, -96, L3, 16.5f, 33},
                          {-8, -114, L2, 0.5f, 1},
                          {16, -104, L3, 16.5f, 1},
                          {0, 0, L3, 16.5f, 127}});
  // Only L3 lit: the upper-edge half (L0, L2) is skipped, the lower one drawn.
  const uint8_t onlyL3[4] = {0, 0, 0, 81};
  ASSERT_EQ(BuildWallPieces(WallCell(1, 2, onlyL3), 0, 0, kW, kH, pieces), 1);
  EXPECT_EQ(pieces[0].vertexCount, 7);
  // Vertex 4 tells which half was kept: it is at x = -8 in the lower one and at -32 in the
  // upper-edge one.
  EXPECT_FLOAT_EQ(pieces[0].vertices[4].x, -8);
}

TEST(WallPieces, APieceWhoseLightsAreAllDarkIsSkipped) {
  WallPiece pieces[2];
  // Code 5 is lit by L2 and L3, so a bright L1 does not save it, whereas code 7 is still drawn
  // with L1 alone.
  const uint8_t onlyL1[4] = {0, 200, 0, 0};
  EXPECT_EQ(BuildWallPieces(WallCell(1, 5, onlyL1), 0, 0, kW, kH, pieces), 0);
  EXPECT_EQ(BuildWallPieces(WallCell(1, 7, onlyL1), 0, 0, kW, kH, pieces), 1);
  // Codes that draw nothing, a code of 0 and a cell without a wall.
  for (uint8_t code : {0, 18, 20, 22, 24, 29, 31})
    EXPECT_EQ(BuildWallPieces(WallCell(1, code), 0, 0, kW, kH, pieces), 0) << int(code);
  EXPECT_EQ(BuildWallPieces(WallCell(0, 5), 0, 0, kW, kH, pieces), 0);
}

// 9 is 1 with the bit of value 8 set; that bit asks for the variant and is not part of the texture
// number.
TEST(WallPieces, TextureNineIsTextureOneWithTheVariantOfTheUpperCodes) {
  WallPiece pieces[2];
  ASSERT_EQ(BuildWallPieces(WallCell(9, 4), 0, 0, kW, kH, pieces), 1);
  // Along the middle line x = 0 the vertices come in pairs, such as (0, -122) with u = 31.5 and
  // with u = 0.5. The left part ends at one edge of the texture half and the right part starts
  // again at the other, so they can't share a vertex.
  ExpectPiece(pieces[0], {{-32, -18, L2, 16.5f, 127},
                          {-16, -66, M12, 24, 80},
                          {-32, -114, L2, 16.5f, 33},
                          {0, -114, M12, 31.5f, 33},
                          {-16, -122, L2, 16.5f, 1},
                          {0, -122, M12, 31.5f, 1},
                          {0, -122, M12, 0.5f, 1},
                          {16, -122, L1, 16.5f, 1},
                          {0, -114, M12, 0.5f, 33},
                          {32, -114, L1, 16.5f, 33},
                          {16, -66, M12, 8.5f, 80},
                          {32, -18, L1, 16.5f, 127},
                          {0, -18, M12, 0.5f, 127},
                          {0, -18, M12, 31.5f, 127}});
  // The variant of code 2 is one small quad; codes above 4 ignore the bit.
  ASSERT_EQ(BuildWallPieces(WallCell(9, 2), 0, 0, kW, kH, pieces), 1);
  EXPECT_EQ(pieces[0].vertexCount, 4);
  ASSERT_EQ(BuildWallPieces(WallCell(9, 5), 0, 0, kW, kH, pieces), 1);
  ExpectPiece(pieces[0], kPiece5);
}

TEST(WallPieces, OddOffsetsOfTheLaterPieces) {
  struct Case {
    uint8_t code;
    int vertex;
    float x, y;
  };
  // -3H + 1, W + H/2, -71H/20, -H and -65H/16, 3W/4 and -41H/16.
  for (const Case& c : {Case{14, 5, 32, -95}, Case{23, 7, 80, -104}, Case{4, 5, 0, -113.6f}, Case{16, 7, -32, -130},
                        Case{21, 6, 48, -82}}) {
    // Worked out for W = 64 and H = 32: -96 + 1 = -95, 64 + 16 = 80, -71 * 32 / 20 = -113.6, -65 *
    // 2 = -130, 48 and -82. The -113.6 shows that places are not rounded to whole pixels.
    SCOPED_TRACE(int(c.code));
    WallPiece pieces[2];
    ASSERT_EQ(BuildWallPieces(WallCell(1, c.code), 0, 0, kW, kH, pieces), 1);
    EXPECT_FLOAT_EQ(pieces[0].vertices[c.vertex].x, c.x);
    EXPECT_FLOAT_EQ(pieces[0].vertices[c.vertex].y, c.y);
  }
}

TEST(WallPieces, RecordsSortByDescendingUnsignedKeys) {
  std::vector<WallRecord> records(4);
  // 0x80000000 would be negative as a signed number and sort last; as an unsigned one it must come
  // first.
  const uint32_t keys[] = {5, 9, 0x80000000u, 7};
  for (int i = 0; i < 4; ++i)
    records[i].key = keys[i];
  std::sort(records.begin(), records.end(),
            [](const WallRecord& a, const WallRecord& b) { return CompareWallRecords(&a, &b) < 0; });
  std::vector<uint32_t> order;
  for (const WallRecord& r : records)
    order.push_back(r.key);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x80000000u, 9, 7, 5}));
  // A record compared with itself must give 0. Otherwise the "< 0" above would not be the strict
  // order that std::sort requires.
  EXPECT_EQ(CompareWallRecords(&records[1], &records[1]), 0);
}

} // namespace
