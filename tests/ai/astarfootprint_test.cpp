// Footprint masks and the footprint test of units larger than one cell, and the straight-line
// trace with its direction bytes and its refusals, on small staggered world maps.
#include "ai/astar.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using fixtures::StaggeredMap;

constexpr uint32_t kWalkerSlot = 5;
constexpr uint32_t kBigSlot = 6;

struct FootprintSearchTest : testing::Test {
  StaggeredMap world{40, 48};
  cAStar search;
  std::vector<uint8_t> directions;
  int32_t count = -1;

  void TearDown() override { search.Reset(); }
  int32_t Trace(uint32_t slot, MapCoord from, MapCoord to) {
    return search.TraceStraightPath(slot, from.x, from.y, to.x, to.y, 1, directions, count);
  }
  // The cells the directions lead through, the start first.
  std::vector<MapCoord> Walk(MapCoord from) const {
    std::vector<MapCoord> cells{from};
    for (int32_t i = 0; i < count; ++i) {
      const int8_t* step = GridDirTable[RowParity(from.y)][directions[i]];
      from.x += step[0];
      from.y += step[1];
      cells.push_back(from);
    }
    return cells;
  }
  int32_t SearchTo(uint32_t slot, MapCoord from, MapCoord to) {
    if (search.Start(slot, from.x, from.y, to.x, to.y, 1, 0, 0, 10000) != cAStar::kSearching)
      return search.State();
    sAStarNode* result = nullptr;
    int32_t state = cAStar::kSearching;
    while (state == cAStar::kSearching)
      state = search.Run(200, 50, result);
    return state;
  }
};

TEST_F(FootprintSearchTest, MasksAreBuiltPerSlotForFootprintsLargerThanOneCell) {
  world.Walker(kWalkerSlot, 10, 20);
  world.BigWalker(kBigSlot, 20, 20);
  sObjectDefinition& huge = world.map.Define(903, 3, false, 3, 2);
  world.map.PlaceUnit(7, 30, 20, &huge, fixtures::TestMap::Part::Soldier, StaggeredMap::kBigWalker);
  ASSERT_EQ(search.Start(kWalkerSlot, 10, 20, 10, 30, 1, 0, 0, 0), cAStar::kSearching);
  EXPECT_EQ(search.MaskHalfSize(), 0);
  EXPECT_EQ(search.Masks(), nullptr);
  // The larger of the two sizes: two grids of 6 x 6 for a 3 x 2 footprint.
  ASSERT_EQ(search.Start(7, 30, 20, 30, 30, 1, 0, 0, 0), cAStar::kSearching);
  EXPECT_EQ(search.MaskHalfSize(), 3);
  ASSERT_EQ(search.Start(kBigSlot, 20, 20, 20, 30, 1, 0, 0, 0), cAStar::kSearching);
  EXPECT_EQ(search.MaskHalfSize(), 2);
  const uint8_t* masks = search.Masks();
  // Each grid of 4 x 4 is the union of all eight facings around its centre cell.
  for (int parity = 0; parity < 2; ++parity) {
    uint8_t expected[16] = {};
    for (uint8_t dir = 0; dir < 8; ++dir)
      cMapa::StampFootprintMask(parity, kBigSlot, dir, expected, 4, 4);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(masks[parity * 16 + i] != 0, expected[i] != 0) << parity << ":" << i;
    EXPECT_NE(masks[parity * 16 + 2 * 4 + 2], 0) << "the unit's own cell";
  }
  // Kept across searches and resets of the same slot, given up for another slot.
  search.Reset();
  ASSERT_EQ(search.Start(kBigSlot, 20, 20, 20, 32, 1, 0, 0, 0), cAStar::kSearching);
  EXPECT_EQ(search.Masks(), masks);
  ASSERT_EQ(Trace(kWalkerSlot, {10, 20}, {10, 30}), cAStar::kFound);
  EXPECT_EQ(search.Masks(), nullptr);
}

TEST_F(FootprintSearchTest, ALargeUnitNeedsRoomForItsWholeFootprint) {
  world.Walker(kWalkerSlot, 10, 26);
  world.BigWalker(kBigSlot, 10, 31);
  // A one-cell opening lets the walker through but not the 2 x 2 unit.
  world.ColumnWallWithGap(20, 30);
  EXPECT_EQ(SearchTo(kWalkerSlot, {10, 26}, {30, 26}), cAStar::kFound);
  EXPECT_EQ(SearchTo(kBigSlot, {10, 31}, {30, 31}), cAStar::kFailed);
  // A rock beside a cell keeps the large unit off it; its own cells do not.
  world.Draw({"r"}, 12, 16);
  EXPECT_TRUE(search.TestFootprint(10, 31, nullptr));
  EXPECT_TRUE(search.TestFootprint(12, 12, nullptr));
  EXPECT_FALSE(search.TestFootprint(12, 16, nullptr));
  EXPECT_FALSE(search.TestFootprint(12, 15, nullptr));
  EXPECT_FALSE(search.TestFootprint(11, 17, nullptr));
}

TEST_F(FootprintSearchTest, TheStraightLineIsWrittenAsDirectionBytes) {
  world.Walker(kWalkerSlot, 10, 20);
  // Same cell: found, nothing written.
  directions = {9, 9};
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {10, 20}), cAStar::kFound);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(directions, (std::vector<uint8_t>{9, 9}));
  // The diagonal neighbour in direction 2, and the far cell two rows down, whose byte combines
  // a step in direction 4 with one in direction 2.
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {10, 21}), cAStar::kFound);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(directions, (std::vector<uint8_t>{2, 255}));
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {10, 22}), cAStar::kFound);
  EXPECT_EQ(directions, (std::vector<uint8_t>{3, 255}));
  // Lines in every octant reach their goal, one byte per major-axis step.
  const MapCoord goals[] = {{30, 20}, {2, 20}, {10, 9},  {10, 43}, {25, 40}, {3, 10},
                            {33, 11}, {4, 41}, {11, 35}, {17, 21}, {12, 9}};
  for (const MapCoord goal : goals) {
    ASSERT_EQ(Trace(kWalkerSlot, {10, 20}, goal), cAStar::kFound) << goal.x << "," << goal.y;
    EXPECT_EQ(Walk({10, 20}).back(), goal);
    int32_t a = 0, b = 0;
    GridDelta(10, 20, goal.x, goal.y, a, b);
    EXPECT_EQ(count, std::max(std::abs(a), std::abs(b))) << goal.x << "," << goal.y;
    ASSERT_EQ(directions.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(directions.back(), 255);
    EXPECT_EQ(search.State(), cAStar::kFound);
  }
}

TEST_F(FootprintSearchTest, TheLineFailsOnABlockedCellButNotOnTheMiddleOfAFarStep) {
  world.Walker(kWalkerSlot, 10, 20);
  ASSERT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFound);
  const std::vector<MapCoord> cells = Walk({10, 20});
  const MapCoord onTheWay = cells[cells.size() / 2];
  world.Draw({"r"}, onTheWay.x, onTheWay.y);
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFailed);
  EXPECT_EQ(search.State(), cAStar::kFailed);
  // A blocked goal fails before any byte is written.
  directions.clear();
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, onTheWay), cAStar::kFailed);
  EXPECT_TRUE(directions.empty());
  // The cell between the two halves of a far step is not looked at.
  world.Draw({"r"}, 9, 21);
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {10, 22}), cAStar::kFound);
  // A search may follow on the same object.
  EXPECT_EQ(search.Start(kWalkerSlot, 10, 20, 30, 29, 1, 0, 0, 10000), cAStar::kSearching);
}

TEST_F(FootprintSearchTest, PenaltiesAndBreakableThingsOnTheLine) {
  world.Walker(kWalkerSlot, 10, 20);
  ASSERT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFound);
  const MapCoord onTheWay = Walk({10, 20})[5];

  gCellPenaltyGrid[onTheWay.y * 512 + onTheWay.x] = 1;
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFound);
  search.usePenaltyGrid = 1;
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFailed);
  gCellPenaltyGrid[onTheWay.y * 512 + onTheWay.x] = 0;

  // A gate blocks without a building-area grid; with one it is crossed outside the player's
  // building area only, whatever the undestructible switch says.
  world.Draw({"b"}, onTheWay.x, onTheWay.y);
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFailed);
  std::vector<uint8_t> area(128 * 128, 0);
  search.SetOccupancyGrid(area.data());
  gGame.Indestructible[0] = true;
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFound);
  gGame.Indestructible[0] = false;
  area[(onTheWay.y / 4) * 128 + onTheWay.x / 4] = 30;
  EXPECT_EQ(Trace(kWalkerSlot, {10, 20}, {30, 29}), cAStar::kFailed);
}

} // namespace
