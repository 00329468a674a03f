// The free-cell search: the start, then the diamond's border in its fixed order.
#include "Kelmarod/doors.h"

#include "fixtures/testmap.h"

#include <gtest/gtest.h>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

TEST(FreeCell, TheStartThenNorthWestNorthEastSouthEast) {
  TestMap map{20, 25, OnWorldMap{}};
  constexpr int kWalker = 3;
  map.DefinePersonType(kWalker);
  // From (5, 12), radius 2: (5, 12), then one step north-west (4, 11), one north-east (5, 10)
  // and one south-east (5, 11). Each case blocks the cells before the one expected.
  const MapCoord order[] = {{5, 12}, {4, 11}, {5, 10}, {5, 11}};
  for (int free = 0; free < 4; ++free) {
    for (int i = 0; i < 4; ++i)
      map.Cell(order[i].x, order[i].y).terrainType = i < free ? 9 : 0;
    MapCoord out;
    EXPECT_TRUE(FindFreeCellNear(5, 12, 2, kWalker, out)) << free;
    EXPECT_EQ(out, order[free]) << free;
  }
  for (const MapCoord& cell : order)
    map.Cell(cell.x, cell.y).terrainType = 9;
  MapCoord out;
  EXPECT_FALSE(FindFreeCellNear(5, 12, 2, kWalker, out));
  EXPECT_EQ(out, (MapCoord{5, 11})) << "the last cell tried";
  // Radius 1 tests the start only; steps that leave the map fail instead of being clamped.
  EXPECT_FALSE(FindFreeCellNear(5, 12, 1, kWalker, out));
  EXPECT_EQ(out, (MapCoord{5, 12}));
  EXPECT_FALSE(FindFreeCellNear(0, 1, 4, kWalker, out));
}

} // namespace
