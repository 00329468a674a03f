/*
 * Checks the two byte grids that tell how far a cell is from land and from open water, and the
 * walks that follow them. The first tests lay out terrain, run FloodFillWaterBodies and then read
 * the grids, so the terrain must be complete before the fill. The DescendTest cases skip the fill
 * and write the grids themselves, which gives full control over the numbers a walk sees.
 */
#include "SGO/mapa.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using fixtures::TestMap;

// Both 13 and 14 count as water and join into one body: below, a single shallow cell raises a deep
// lake from 400 to 401 cells.
constexpr int kShallow = 13, kDeep = 14, kGrass = 6;

// Both grids are stored row by row, so the index is y * W + x.
uint8_t Open(cMapa& map, int x, int y) { return map.OpenWaterDistanceGrid[y * map.W + x]; }
uint8_t Land(cMapa& map, int x, int y) { return map.LandDistanceGrid[y * map.W + x]; }

// A lake of columns [x0, x0 + w) and rows [y0, y0 + h), one body through the E/W and S steps.
void Lake(TestMap& map, int x0, int y0, int w, int h, int kind = kShallow) {
  for (int x = x0; x < x0 + w; ++x)
    for (int y = y0; y < y0 + h; ++y)
      map.Cell(x, y).terrainType = static_cast<uint8_t>(kind);
}

TEST(WaterDistance, MapWithoutWater) {
  TestMap map(30, 20);
  map.FillTerrain(kGrass);
  map->FloodFillWaterBodies();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      // 255 stands for "no open water within reach" and 0 in the other grid for land itself.
      ASSERT_EQ(Open(*map, x, y), 255);
      ASSERT_EQ(Land(*map, x, y), 0);
    }
}

TEST(WaterDistance, LakeOf400CellsIsNoOpenWaterButOf401Is) {
  for (const int extra : {0, 1}) {
    TestMap map(60, 60);
    map.FillTerrain(kGrass);
    Lake(map, 10, 10, 20, 20, kDeep);
    // The added cell (30, 10) touches the lake's last column 29, so the body counts 20 * 20 + 1 =
    // 401 cells.
    if (extra)
      map.Cell(30, 10).terrainType = kShallow;
    map->FloodFillWaterBodies();
    // Open water is 0. Water in a body that is too small gets 254, which keeps it apart from dry
    // cells at 255.
    EXPECT_EQ(Open(*map, 15, 15), extra ? 0 : 254) << extra;
    EXPECT_EQ(Open(*map, 30, 10), extra ? 0 : 255) << extra;
    EXPECT_EQ(Open(*map, 45, 15), extra ? 16 : 255) << extra; // E steps from column 29
    EXPECT_EQ(Land(*map, 9, 15), 0);
    EXPECT_EQ(Land(*map, 10, 15), 1);
    EXPECT_GT(Land(*map, 19, 20), 1);
  }
}

TEST(WaterDistance, SmallBodiesKeep254AndDistancesSaturate) {
  TestMap map(512, 3);
  map.FillTerrain(kGrass);
  // 200 * 3 = 600 cells, well above the limit, so this lake is open water and the source of the
  // distances.
  Lake(map, 0, 0, 200, 3);
  Lake(map, 500, 0, 2, 3); // a pond of six cells far away
  map->FloodFillWaterBodies();
  EXPECT_EQ(Open(*map, 199, 1), 0);
  EXPECT_EQ(Open(*map, 200, 1), 1);
  // 453 - 199 = 254 is the last distance that is written. One column further it would be 255, the
  // value for unreached cells, so the spreading ends there.
  EXPECT_EQ(Open(*map, 453, 1), 254);
  EXPECT_EQ(Open(*map, 454, 1), 255) << "no value 255 is ever stepped to";
  EXPECT_EQ(Open(*map, 499, 1), 255);
  EXPECT_EQ(Open(*map, 500, 1), 254) << "the pond is water of a small body";
}

struct DescendTest : testing::Test {
  TestMap map{5, 5};
  void SetUp() override {
    // The fill is not run here, so the grids for the 5 x 5 cells are allocated by hand. 9
    // everywhere makes each cell a test lowers stand out.
    map->LandDistanceGrid = std::make_unique<uint8_t[]>(25);
    map->OpenWaterDistanceGrid = std::make_unique<uint8_t[]>(25);
    std::memset(map->LandDistanceGrid.get(), 9, 25);
    std::memset(map->OpenWaterDistanceGrid.get(), 9, 25);
  }
  void SetLand(int x, int y, uint8_t v) { map->LandDistanceGrid[y * 5 + x] = v; }
};

TEST_F(DescendTest, TiesGoByTheScanOrderFromTheTarget) {
  SetLand(2, 2, 5);
  SetLand(3, 2, 3); // E
  SetLand(1, 2, 3); // W
  MapCoord p{2, 2};
  // Both neighbours hold 3, and the target's side decides which is taken. From there the
  // neighbours are 5 and 9, none lower, so the walk ends with false but keeps the step it made.
  EXPECT_FALSE(map->DescendDistanceMap(p, {4, 2})) << "stuck at 3 without reaching land";
  EXPECT_EQ(p, (MapCoord{3, 2}));
  p = {2, 2};
  EXPECT_FALSE(map->DescendDistanceMap(p, {0, 2}));
  EXPECT_EQ(p, (MapCoord{1, 2}));
}

TEST_F(DescendTest, WalksDownToLandAndUpToTheThreshold) {
  SetLand(2, 2, 2);
  SetLand(2, 4, 1); // S of (2, 2)
  SetLand(2, 3, 0); // SE of (2, 2), an even row
  MapCoord p{2, 2};
  // The target (2, 4) holds 1 and would also be a step down, yet the cell with 0 wins over the
  // direction.
  EXPECT_TRUE(map->DescendDistanceMap(p, {2, 4}));
  EXPECT_EQ(p, (MapCoord{2, 3})) << "a neighbour of 0 is taken at once";

  p = {2, 3};
  EXPECT_TRUE(map->DescendDistanceMap(p, {0, 0})) << "already on land";
  EXPECT_EQ(p, (MapCoord{2, 3}));
  // The start holds 0, which already meets a threshold of 0, so p stays where it is.
  EXPECT_TRUE(map->AscendDistanceMap(p, {0, 0}, 0.0f));
  EXPECT_EQ(p, (MapCoord{2, 3}));
  EXPECT_TRUE(map->AscendDistanceMap(p, {0, 0}, 8.5f)) << "9 all around";
  EXPECT_NE(p, (MapCoord{2, 3}));
  p = {2, 3};
  // The grid's highest value is 9, so 10 can't be reached. p was set back first because the climb
  // before had moved it.
  EXPECT_FALSE(map->AscendDistanceMap(p, {0, 0}, 10.0f));
  // x = 7 lies outside the 5 columns; the call has to refuse it before it uses it as an index.
  MapCoord outside{7, 1};
  EXPECT_FALSE(map->DescendFirstDistanceMap(outside, {0, 0}));
}

} // namespace
