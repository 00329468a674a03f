// The obstacle height of a cell: walls, the height tables of a building's footprint, soldiers
// and dead buildings, and occupant marks beyond the footprint's tables.
#include "SGO/flighttrace.h"

#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

namespace {

struct ObstacleTest : testing::Test {
  fixtures::TestMap map{30, 40, fixtures::OnWorldMap{}};
  cUnit* building = nullptr;
  void SetUp() override {
    // Two rows of three cells: obstacle heights 10..60, top heights 100..600.
    sObjectDefinition& shape = map.Define(400, 2, false, 2, 3);
    shape.heightGrid = new int32_t[6]{10, 20, 30, 40, 50, 60};
    shape.shadowGrid = new int32_t[6]{100, 200, 300, 400, 500, 600};
    building = &map.PlaceUnit(8, 10, 20, &shape, fixtures::TestMap::Part::Building);
  }
  float Probe(int32_t x, int32_t y, cUnit*& unit, float& top, bool& nearHalf) {
    unit = reinterpret_cast<cUnit*>(1);
    top = -1;
    nearHalf = true;
    return CellObstacleHeight(x, y, unit, top, nearHalf);
  }
};

TEST_F(ObstacleTest, AFootprintCellReadsItsPlaceInTheHeightTables) {
  cUnit* unit;
  float top;
  bool nearHalf;
  EXPECT_EQ(Probe(10, 20, unit, top, nearHalf), 10.0f);
  EXPECT_EQ(unit, building);
  EXPECT_EQ(top, 100.0f);
  EXPECT_TRUE(nearHalf);
  // A cell one step NW and two NE of the anchor is place (1, 2) of the tables.
  MapCoord nw, cell;
  map->Step(nw, 10, 20, kDirNW, 1);
  map->Step(cell, nw.x, nw.y, kDirNE, 2);
  int32_t a, b;
  GridDelta(10, 20, cell.x, cell.y, a, b);
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  map.Cell(cell.x, cell.y).contents.occupant = -8;
  EXPECT_EQ(Probe(cell.x, cell.y, unit, top, nearHalf), 60.0f);
  EXPECT_EQ(top, 600.0f);
  EXPECT_FALSE(nearHalf); // 1 is not below 2 / 2, 2 not below 3 / 2
  // A mark beyond the tables (three steps NE) has no height.
  MapCoord far;
  map->Step(far, 10, 20, kDirNE, 3);
  map.Cell(far.x, far.y).contents.occupant = -8;
  EXPECT_EQ(Probe(far.x, far.y, unit, top, nearHalf), 0.0f);
  EXPECT_EQ(unit, building);
  EXPECT_EQ(top, 0.0f);
}

TEST_F(ObstacleTest, WallsSoldiersDeadBuildingsAndEmptyCells) {
  cUnit* unit;
  float top;
  bool nearHalf;
  map.Cell(3, 4).wallTexture = 2;
  EXPECT_EQ(Probe(3, 4, unit, top, nearHalf), 1000.0f);
  EXPECT_EQ(unit, nullptr);
  EXPECT_FALSE(nearHalf);
  EXPECT_EQ(Probe(5, 5, unit, top, nearHalf), 0.0f);
  EXPECT_EQ(unit, nullptr);
  cUnit& soldier = map.PlaceUnit(9, 6, 6, nullptr, fixtures::TestMap::Part::Soldier);
  EXPECT_EQ(Probe(6, 6, unit, top, nearHalf), 0.0f);
  EXPECT_EQ(unit, &soldier);
  building->flags = 0;
  EXPECT_EQ(Probe(10, 20, unit, top, nearHalf), 0.0f);
  EXPECT_EQ(unit, building);
  // Outside the map nothing is read.
  EXPECT_EQ(Probe(-1, 5, unit, top, nearHalf), 0.0f);
  EXPECT_EQ(unit, nullptr);
}

} // namespace
