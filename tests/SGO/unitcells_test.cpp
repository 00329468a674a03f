// A unit's marks on the live and the remembered layer of the map: taking them off, copying the
// unit's cells into the remembered layer, a building's explored footprint, and reservations.
#include "SGO/units.h"

#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

using fixtures::TestMap;

struct UnitCellsTest : testing::Test {
  TestMap map{16, 16, fixtures::OnWorldMap{}};

  cUnit& Place(int32_t slot, int32_t x, int32_t y, sObjectDefinition* shape, TestMap::Part part = TestMap::Part::None) {
    cUnit& unit = map.PlaceUnit(slot, x, y, shape, part);
    unit.slotIndex = static_cast<uint32_t>(slot);
    return unit;
  }
  // The cells of a footprint as the map's own walk gives them.
  std::set<std::pair<int32_t, int32_t>> CellsOf(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir) {
    std::set<std::pair<int32_t, int32_t>> cells;
    map->VisitFootprint(x, y, w, h, dir, [&](int32_t cx, int32_t cy) { cells.insert({cx, cy}); });
    return cells;
  }
};

TEST_F(UnitCellsTest, TakingLiveMarksLeavesAnotherUnitsMark) {
  sObjectDefinition& shape = map.Define(60, 3, false, 2, 2);
  cUnit& unit = Place(5, 7, 7, &shape);
  map->Cell(7, 7).contents.occupant = 0;
  unit.lifted = 1;
  map->MarkFootprint(7, 7, 5, unit.direction, 2, 2);
  const auto cells = CellsOf(7, 7, 2, 2, unit.direction);
  ASSERT_EQ(cells.size(), 4u);
  ASSERT_EQ(unit.liveCellCount, 4u);
  // Another unit stepped onto one of the cells meanwhile; another keeps flag bits on one.
  auto other = *cells.rbegin();
  map->Cell(other.first, other.second).contents.occupant = -6;
  auto flagged = *cells.begin();
  map->Cell(flagged.first, flagged.second).contents.occupantFlagA = 1;
  map->Cell(flagged.first, flagged.second).contents.occupantMarked = 1;
  ViewUnchangedFlag = 1;
  gWorld.overlayCacheFlag = 1;

  unit.MarkOnMap(1);
  EXPECT_EQ(unit.liveCellCount, 1u); // three of its cells held its id
  EXPECT_EQ(map->Cell(other.first, other.second).contents.occupant, -6);
  for (auto cell : cells) {
    if (cell != other) {
      EXPECT_EQ(map->Cell(cell.first, cell.second).contents.occupant, 0);
    }
  }
  EXPECT_EQ(map->Cell(flagged.first, flagged.second).contents.occupantFlagA, 1);
  EXPECT_EQ(map->Cell(flagged.first, flagged.second).contents.occupantMarked, 1);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0);
}

TEST_F(UnitCellsTest, ASingleCellUnitCoversOnlyItsCell) {
  sObjectDefinition& shape = map.Define(61, 3, false, 1, 1);
  cUnit& unit = Place(8, 4, 4, &shape);
  unit.liveCellCount = 1;
  map->Cell(5, 4).contents.occupant = -8; // a stray id beside it stays
  map->Cell(4, 4).remembered.occupant = 8;
  map->Cell(4, 5).remembered.occupant = 8;
  unit.rememberedCellCount = 2;
  unit.MarkOnMap(1);
  EXPECT_EQ(map->Cell(4, 4).contents.occupant, 0);
  EXPECT_EQ(map->Cell(5, 4).contents.occupant, -8);
  EXPECT_EQ(unit.liveCellCount, 0u);
  unit.MarkOnMap(2);
  EXPECT_EQ(map->Cell(4, 4).remembered.occupant, 0);
  EXPECT_EQ(map->Cell(4, 5).remembered.occupant, 8);
  EXPECT_EQ(unit.rememberedCellCount, 1u);

  map->Cell(4, 4).contents.thing = 77;
  map->Cell(5, 4).contents.thing = 78;
  unit.RefreshFootprintCells();
  EXPECT_EQ(map->Cell(4, 4).remembered.thing, 77);
  EXPECT_EQ(map->Cell(5, 4).remembered.thing, 0);
  // Not a building: no explored marks, nothing remembered.
  map->Cell(4, 4).contents.thing = 79;
  unit.MarkBuildingFootprint();
  EXPECT_EQ(map->Cell(4, 4).explored, 0);
  EXPECT_EQ(map->Cell(4, 4).remembered.thing, 77);
}

TEST_F(UnitCellsTest, ABuildingAtTheEdgeIsWalkedClamped) {
  sObjectDefinition& shape = map.Define(62, 2, false, 3, 3);
  cUnit& house = Place(9, 15, 14, &shape, TestMap::Part::Building);
  // The clamped walk from the anchor: rows toward NW, cells toward NE.
  std::set<std::pair<int32_t, int32_t>> cells;
  map->VisitThingCells(15, 14, 3, 3, true, [&](int32_t x, int32_t y, int32_t, int32_t) { cells.insert({x, y}); });
  ASSERT_LT(cells.size(), 9u); // the edge folds cells onto each other
  for (auto cell : cells) {
    map->Cell(cell.first, cell.second).remembered.occupant = 9;
    map->Cell(cell.first, cell.second).contents.occupant = -9;
  }
  house.rememberedCellCount = static_cast<uint32_t>(cells.size());
  gWorld.buildingsChanged = 0;

  house.MarkBuildingFootprint();
  for (int32_t x = 0; x < 18; ++x)
    for (int32_t y = 0; y < 18; ++y)
      EXPECT_EQ(map->Cell(x, y).explored, cells.count({x, y}) ? 1 : 0) << x << "," << y;
  EXPECT_EQ(gWorld.buildingsChanged, 0);

  house.MarkOnMap(2);
  EXPECT_EQ(house.rememberedCellCount, 0u); // a cell visited twice counts once
  for (auto cell : cells)
    EXPECT_EQ(map->Cell(cell.first, cell.second).remembered.occupant, 0);
  EXPECT_EQ(gWorld.buildingsChanged, 1);
}

TEST_F(UnitCellsTest, AReservationTakesOnlyFreeCells) {
  sObjectDefinition& shape = map.Define(63, 3, false, 2, 2);
  cUnit& unit = Place(10, 8, 8, &shape);
  map->Cell(8, 8).contents.occupant = 0; // not standing yet
  const auto cells = CellsOf(8, 8, 2, 2, 0);
  const auto held = *cells.begin();
  map->Cell(held.first, held.second).contents.occupant = 11;
  map->MarkOccupiedFootprint(8, 8, 10, 0);
  EXPECT_EQ(unit.footprintCount, 3u);
  EXPECT_EQ(unit.liveCellCount, 3u);
  EXPECT_EQ(map->Cell(held.first, held.second).contents.occupant, 11);
  EXPECT_EQ(map->Cell(held.first, held.second).contents.occupantMarked, 0);
  for (uint32_t i = 0; i < unit.footprintCount; ++i) {
    const MapCell& cell = map->Cell(unit.footprint[i][0], unit.footprint[i][1]);
    EXPECT_EQ(cell.contents.occupant, -10);
    EXPECT_EQ(cell.contents.occupantMarked, 1);
  }
}

} // namespace
