/*
 * Checks how the map records which unit stands on which cells. Marking writes a signed unit number
 * into a cell's occupant field and raises the unit's counters; lifting, clearing and building
 * removal undo this. The tests read both sides back, because the cells and the counters have to
 * agree. Expected shapes come from the map's own footprint walk, not from written-out tables. The
 * fixture puts a living 3 by 3 unit in slot 40, and some tests add further units.
 */
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

// Returns the cells in the order the walk visits them. The callback captures nothing, so the
// vector reaches it through the void pointer argument.
std::vector<MapCoord> FootprintCells(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir) {
  std::vector<MapCoord> cells;
  cMapa::ForEachFootprintCell(
      x, y, w, h, dir,
      [](int32_t cx, int32_t cy, void* c) {
        static_cast<std::vector<MapCoord>*>(c)->push_back({cx, cy});
      },
      &cells);
  return cells;
}

struct FootprintTest : testing::Test {
  // Must stay the first member: members are initialised in order of declaration, and both
  // references below are obtained from the map.
  TestMap map{24, 24, OnWorldMap{}};
  sObjectDefinition& big = map.Define(910, 3, false, 3, 3);
  cUnit& unit = map.Slot(40);
  void SetUp() override {
    unit.flags = kUnitAlive;
    unit.animation = &big;
    // MarkOccupiedFootprint is later called with kDirNone and has to fall back on this facing.
    unit.direction = kDirSE;
  }
};

TEST_F(FootprintTest, MarkingACellListsItOnceAndLeavesOtherUnitsAlone) {
  // A result of 0 means the cell was taken. The last argument picks the form: true stores 40 and
  // sets occupantMarked, false stores -40.
  EXPECT_EQ(map->MarkFootprintCell(5, 10, 40, true), 0);
  EXPECT_EQ(map.Cell(5, 10).contents.occupant, 40);
  EXPECT_EQ(map.Cell(5, 10).contents.occupantMarked, 1);
  EXPECT_EQ(map->MarkFootprintCell(6, 10, 40, false), 0);
  EXPECT_EQ(map.Cell(6, 10).contents.occupant, -40);
  // A cell held by another unit is refused: its occupant, -12, is returned unchanged and both
  // counters stay at 2.
  map.Cell(7, 10).contents.occupant = -12;
  EXPECT_EQ(map->MarkFootprintCell(7, 10, 40, false), -12);
  EXPECT_EQ(map.Cell(7, 10).contents.occupant, -12);
  EXPECT_EQ(unit.footprintCount, 2u);
  EXPECT_EQ(unit.liveCellCount, 2u);

  // Set by hand to show that clearing resets the occupant and its mark but leaves this flag alone.
  map.Cell(5, 10).contents.occupantFlagA = 1;
  map->ClearFootprint(40);
  EXPECT_EQ(unit.footprintCount, 0u);
  EXPECT_EQ(unit.liveCellCount, 0u);
  EXPECT_EQ(map.Cell(5, 10).contents.occupant, 0);
  EXPECT_EQ(map.Cell(5, 10).contents.occupantMarked, 0);
  EXPECT_EQ(map.Cell(5, 10).contents.occupantFlagA, 1);
  map->ClearFootprint(40); // an empty list changes nothing
  EXPECT_EQ(unit.liveCellCount, 0u);
}

TEST_F(FootprintTest, AFullFootprintListRefusesTheCell) {
  fixtures::TempDirectory dir; // the refusal is logged
  unit.footprintCount = 150;
  // Here the refusal returns the unit's own number, although the cell is empty and stays so.
  EXPECT_EQ(map->MarkFootprintCell(5, 10, 40, false), 40);
  EXPECT_EQ(map.Cell(5, 10).contents.occupant, 0);
  EXPECT_EQ(unit.liveCellCount, 0u);
  // The 150 was set with no cells behind it, so the count goes back to match the list.
  unit.footprintCount = 0;
}

TEST_F(FootprintTest, AnOccupiedFootprintMarksTheUnitsFacingShape) {
  map->MarkOccupiedFootprint(10, 12, 40, kDirNone);
  const std::vector<MapCoord> cells = FootprintCells(10, 12, 3, 3, kDirSE);
  EXPECT_EQ(unit.footprintCount, cells.size());
  // Every cell gets -40, the anchor included, unlike MarkFootprint, which writes 40 at the anchor.
  for (const MapCoord& at : cells)
    EXPECT_EQ(map.Cell(at.x, at.y).contents.occupant, -40) << at.x << "," << at.y;
  map->ClearFootprint(40);
  for (const MapCoord& at : cells)
    EXPECT_EQ(map.Cell(at.x, at.y).contents.occupant, 0);
}

TEST_F(FootprintTest, LiftAndMarkKeepTheCounterAndTheLiftedFlag) {
  // MarkFootprint acts only on a lifted unit and clears the flag itself.
  unit.lifted = 1;
  const std::vector<MapCoord> cells = FootprintCells(10, 12, 3, 3, kDirSE);
  map->MarkFootprint(10, 12, 40, kDirSE, 3, 3);
  EXPECT_EQ(unit.lifted, 0);
  EXPECT_EQ(unit.liveCellCount, 9u);
  for (const MapCoord& at : cells)
    EXPECT_EQ(map.Cell(at.x, at.y).contents.occupant, at.x == 10 && at.y == 12 ? 40 : -40);
  map->MarkFootprint(10, 12, 40, kDirSE, 3, 3); // not lifted: ignored
  EXPECT_EQ(unit.liveCellCount, 9u);

  map->LiftFootprint(10, 12, 40, kDirSE, 3, 3);
  map->LiftFootprint(10, 12, 40, kDirSE, 3, 3); // lifted already: the cells are cleared once
  EXPECT_EQ(unit.lifted, 1);
  EXPECT_EQ(unit.liveCellCount, 0u);
  for (const MapCoord& at : cells)
    EXPECT_EQ(map.Cell(at.x, at.y).contents.occupant, 0);
  EXPECT_EQ(gWorld.objekty.units[0].liveCellCount, 0xFFFFFFu); // no cell was charged to the null unit

  // A mark over cells it still holds counts only the new ones.
  map->MarkFootprint(10, 12, 40, kDirSE, 3, 3);
  // Lifting 1 by 1 frees one cell but sets the lifted flag, so the unit can be marked again while
  // it holds 8 cells. The mark then adds 1 and gives 9, not 17.
  map->LiftFootprint(10, 12, 40, kDirSE, 1, 1);
  map->MarkFootprint(10, 12, 40, kDirSE, 3, 3);
  EXPECT_EQ(unit.liveCellCount, 9u);
  map->LiftFootprint(10, 12, 40, kDirSE, 3, 3);
}

TEST_F(FootprintTest, ASeenBuildingIsRememberedAtOnceAndOneInTheFogIsNot) {
  sObjectDefinition& house = map.Define(911, 2, false, 1, 1);
  cUnit& building = map.PlaceUnit(41, 3, 18, &house, Part::Building);
  // The building should stand only where the test marks it, so its first cell is emptied and it is
  // flagged as lifted.
  map.Cell(3, 18).contents.occupant = 0;
  building.lifted = 1;
  map->MarkFootprint(8, 12, 41, kDirSE, 1, 1);
  EXPECT_EQ(building.visibleFootprintCells, 0u);
  EXPECT_EQ(building.seen, 0);
  EXPECT_EQ(map.Cell(8, 12).remembered.occupant, 0);
  // Without a lift between the marks the next mark would be ignored, and the checks after it would
  // prove nothing.
  map->LiftFootprint(8, 12, 41, kDirSE, 1, 1);

  map->SightGrid[cMapa::GridIndex(8, 12)] = 0x8000; // only the high bit: not seen
  map->MarkFootprint(8, 12, 41, kDirSE, 1, 1);
  EXPECT_EQ(building.seen, 0);
  map->LiftFootprint(8, 12, 41, kDirSE, 1, 1);
  map->SightGrid[cMapa::GridIndex(8, 12)] = 1;
  map->MarkFootprint(8, 12, 41, kDirSE, 1, 1);
  EXPECT_EQ(building.visibleFootprintCells, 1u);
  EXPECT_EQ(building.seen, 1);
  EXPECT_EQ(map.Cell(8, 12).remembered.occupant, 41);
}

TEST_F(FootprintTest, AMaskHoldsThePersonTypesShapeAroundItsCentre) {
  map.DefinePersonType(5, false, false, &big);
  map.PlaceUnit(42, 3, 18, nullptr, Part::Soldier, 5).direction = kDirSE;
  for (int parity : {0, 1}) {
    uint8_t mask[7 * 9] = {};
    cMapa::StampFootprintMask(parity, 42, kDirNone, mask, 7, 9);
    std::vector<uint8_t> expected(7 * 9, 0);
    // The shift moves the anchor (0, parity) to row 4, column 3, which is index 4 * 7 + 3 = 31 for
    // both parities.
    for (const MapCoord& at : FootprintCells(0, parity, 3, 3, kDirSE))
      expected[(at.y + 9 / 2 - parity) * 7 + at.x + 7 / 2] = 1;
    EXPECT_EQ(std::vector<uint8_t>(mask, mask + 7 * 9), expected) << parity;
    EXPECT_EQ(mask[(9 / 2) * 7 + 7 / 2], 1) << parity; // the anchor is the middle
  }
  uint8_t tiny[1] = {};
  cMapa::StampFootprintMask(0, 42, kDirNone, tiny, 1, 1); // cells outside the mask are left out
  EXPECT_EQ(tiny[0], 1);
}

TEST_F(FootprintTest, ABuildingIsRemovedFromAnyOfItsPartCells) {
  sObjectDefinition& house = map.Define(912, 2, false, 2, 3);
  cUnit& building = map.PlaceUnit(43, 3, 18, &house, Part::Building);
  map.Cell(3, 18).contents.occupant = 0;
  std::vector<MapCoord> cells;
  // Writes the building into its cells by hand: 43 at the anchor, -43 in the other five.
  map->VisitThingCells(10, 14, 2, 3, true, [&](int32_t x, int32_t y, int32_t row, int32_t column) {
    cells.push_back({x, y});
    map.Cell(x, y).contents.occupant = static_cast<int16_t>(row == 0 && column == 0 ? 43 : -43);
  });
  // 2 x 3 cells, counted by hand because the cells were written directly.
  building.liveCellCount = 6;
  MapCoord outside;
  map->StepDirection(outside, 10, 14, kDirSE, 1);
  map.Cell(outside.x, outside.y).contents.occupant = 44; // a neighbour that is not the building
  // Both flags start at 1 so that the zeros below can only come from the removal.
  ViewUnchangedFlag = 1;
  gWorld.overlayCacheFlag = 1;
  map->RemoveBuildingFromCells(cells.back().x, cells.back().y); // the far corner
  for (const MapCoord& at : cells)
    EXPECT_EQ(map.Cell(at.x, at.y).contents.occupant, 0);
  EXPECT_EQ(map.Cell(outside.x, outside.y).contents.occupant, 44);
  EXPECT_EQ(building.liveCellCount, 0u);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0);
}

} // namespace
