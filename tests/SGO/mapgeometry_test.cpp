// Walking the grid: steps with and without clamping, directions between cells, footprints in
// every facing and the circle walk in both rounding modes.
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<int, int>>;

Cells Footprint(int x, int y, int w, int h, uint8_t dir) {
  Cells cells;
  cMapa::ForEachFootprintCell(
      x, y, w, h, dir, [](int32_t cx, int32_t cy, void* c) { static_cast<Cells*>(c)->emplace_back(cx, cy); },
      &cells);
  return cells;
}

TEST(MapGeometry, StepsUnclampedOrClampedAndBackwards) {
  fixtures::TestMap map(20, 20);
  MapCoord out;
  uint8_t outside = 9;
  map->Step(out, 0, 1, kDirW, 3, &outside);
  EXPECT_EQ(out, (MapCoord{-3, 1}));
  EXPECT_EQ(outside, 1);
  map->Step(out, 5, 5, kDirE, -2, &outside);
  EXPECT_EQ(out, (MapCoord{3, 5}));
  EXPECT_EQ(outside, 0);
  map->Step(out, 4, 4, kDirNE, 2);
  EXPECT_EQ(out, (MapCoord{5, 2})); // (0,-1) from the even row, then (1,-1) from the odd one
  map->StepDirection(out, 0, 1, kDirW, 3);
  EXPECT_EQ(out, (MapCoord{0, 1}));
  map->StepDirection(out, 10, 2, kDirN, 5);
  EXPECT_EQ(out, (MapCoord{10, 0}));
}

TEST(MapGeometry, DirectionBetweenCellsOfEveryNeighbourOnBothParities) {
  fixtures::TestMap map(40, 40);
  for (int y : {20, 21}) {
    for (int dir = 0; dir < 8; ++dir) {
      MapCoord to;
      map->Step(to, 10, y, dir, 3);
      EXPECT_EQ(map->DirectionBetweenCells(10, y, to.x, to.y), dir) << "row " << y << " direction " << dir;
    }
    EXPECT_EQ(map->DirectionBetweenCells(10, y, 10, y), kDirNone);
  }
  EXPECT_EQ(map->DirectionBetweenCells(5, 7, 5, 5), kDirN);
}

TEST(MapGeometry, DirectionVectorIsTheUnitDiamondDisplacement) {
  float v[2] = {9, 9};
  cMapa::DirectionVector(v, {5, 5}, {5, 5});
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  cMapa::DirectionVector(v, {8, 20}, {9, 20}); // east: (-1, 1)
  EXPECT_FLOAT_EQ(v[0], -0.70710677f);
  EXPECT_FLOAT_EQ(v[1], 0.70710677f);
}

TEST(Footprint, HandWalkedShapes) {
  // 3 x 3 facing south from (10, 10): start (10, 10), one step SW to (9, 11); rows of 2, 1, 2
  // cells toward N, row starts moving NE then SE.
  EXPECT_EQ(Footprint(10, 10, 3, 3, kDirS), (Cells{{9, 11}, {9, 9}, {10, 10}, {10, 11}, {10, 9}}));
  // 2 x 2 facing east from (10, 10): rows of 0, 1, 0 cells toward E.
  EXPECT_EQ(Footprint(10, 10, 2, 2, kDirE), (Cells{{10, 11}}));
  // 2 x 3 facing NE: no step back, one step SE to (10, 11); 2 rows of 3 cells toward NW, the
  // second row starting one step NE of the first.
  EXPECT_EQ(Footprint(10, 10, 2, 3, kDirNE), (Cells{{10, 11}, {10, 10}, {9, 9}, {11, 10}, {10, 9}, {10, 8}}));
}

TEST(Footprint, SizesOneToFiveInEveryFacing) {
  for (int w = 1; w <= 5; ++w) {
    for (int h = 1; h <= 5; ++h) {
      for (int dir = 0; dir < 8; ++dir) {
        for (int y : {10, 11}) {
          Cells cells = Footprint(20, y, w, h, static_cast<uint8_t>(dir));
          size_t expected;
          if (w == 1 && h == 1)
            expected = 1;
          else if (dir == kDirS || dir == kDirN)
            expected = static_cast<size_t>(((h + 1) / 2) * (w - 1) + (h / 2) * std::max(w - 2, 0));
          else if (dir == kDirE || dir == kDirW)
            expected = static_cast<size_t>(h * std::max(w - 2, 0) + (h - 1) * (w - 1));
          else
            expected = static_cast<size_t>(w * h);
          EXPECT_EQ(cells.size(), expected) << w << "x" << h << " facing " << dir << " row " << y;
          std::set<std::pair<int, int>> distinct(cells.begin(), cells.end());
          EXPECT_EQ(distinct.size(), cells.size()) << w << "x" << h << " facing " << dir;
          if (w == 1 && h == 1) {
            EXPECT_EQ(cells, (Cells{{20, y}}));
          }
        }
      }
    }
  }
}

TEST(Footprint, OddFacingsAboveSevenWalkNothingAndEvenOnesWrap) {
  EXPECT_TRUE(Footprint(10, 10, 3, 3, 9).empty());
  EXPECT_TRUE(Footprint(10, 10, 3, 3, kDirNone).empty());
  EXPECT_EQ(Footprint(10, 10, 3, 3, 10), Footprint(10, 10, 3, 3, kDirSE));
  EXPECT_EQ(Footprint(10, 10, 1, 1, 9), (Cells{{10, 10}}));
}

TEST(Footprint, AUnitWalksItsCurrentAnimationAndItsOwnFacing) {
  fixtures::TestMap map(40, 40);
  cUnit& unit = gWorld.objekty.units[7];
  sObjectDefinition& definition = gWorld.objekty.definitions[42];
  definition.Size_LT = 2;
  definition.Size_RT = 3;
  unit.animation = &definition;
  unit.direction = kDirNE;
  Cells cells;
  map->ForEachCellInArea(
      10, 10, 7, kDirNone,
      [](int32_t cx, int32_t cy, void* c) { static_cast<Cells*>(c)->emplace_back(cx, cy); }, &cells);
  EXPECT_EQ(cells, Footprint(10, 10, 2, 3, kDirNE));
  unit.animation = nullptr;
  definition = sObjectDefinition();
  unit.direction = 0;
}

Cells Circle(const cMapa& map, int x, int y, int r) {
  Cells cells;
  map.WalkCircle(
      x, y, r,
      [](int32_t cx, int32_t cy, void* c) {
        static_cast<Cells*>(c)->emplace_back(cx, cy);
        return false;
      },
      &cells);
  return cells;
}

TEST(CircleWalk, RowWidthsFollowTheRoundingMode) {
  fixtures::TestMap map(60, 60);
  // Radius 3: c = sqrt(9 - d*d) for d = -3..2: 0, 2.24, 2.83, 3, 2.83, 2.24.
  EXPECT_EQ(Circle(*map, 30, 30, 3).size(), size_t(2 * (0 + 2 + 3 + 3 + 3 + 2)));
  {
    TruncatingRoundingGuard guard;
    EXPECT_EQ(Circle(*map, 30, 30, 3).size(), size_t(2 * (0 + 2 + 2 + 3 + 2 + 2)));
  }
  Cells cells = Circle(*map, 30, 30, 1);
  // d = -1: no cells; d = 0: the row of 2 starting one step SW of the centre.
  EXPECT_EQ(cells, (Cells{{29, 31}, {30, 30}}));
  EXPECT_TRUE(Circle(*map, 30, 30, 0).empty());
  EXPECT_TRUE(Circle(*map, 30, 30, -2).empty());
}

TEST(CircleWalk, ClampsAtTheMapEdgeAndSeesThroughTheSightGrid) {
  fixtures::TestMap map(10, 10);
  for (const auto& [x, y] : Circle(*map, 0, 0, 4)) {
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
  }
  EXPECT_FALSE(map->IsCircleVisible(5, 5, 2));
  map->SightGrid[cMapa::GridIndex(5, 5)] = 1;
  EXPECT_TRUE(map->IsCircleVisible(5, 5, 2));
  EXPECT_FALSE(map->IsCircleVisible(5, 5, 0));
}

} // namespace
