// The free-spot search: a unit that fits keeps its cell; otherwise the rings below it, with the
// unit's search giving up after ten rings but writing what rings 10 to 19 find.
#include "ai/freespot.h"

#include "fixtures/testmap.h"

#include <gtest/gtest.h>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

// A 20 x 40 world map of impassable ground; ring n is centred 2 (n + 1) rows below the start.
struct FreeSpotTest : testing::Test {
  static constexpr int kWalker = 4;
  TestMap map{20, 40, OnWorldMap{}};
  const MapCoord start{6, 8};
  void SetUp() override {
    map.DefinePersonType(kWalker);
    map.FillTerrain(9);
  }
  MapCoord RingCentre(int n) const { return {start.x, start.y + 2 * (n + 1)}; }
};

TEST_F(FreeSpotTest, AUnitThatFitsKeepsItsCell) {
  cUnit& unit = map.PlaceUnit(7, start.x, start.y, nullptr, Part::Soldier, kWalker);
  map.Cell(start.x, start.y).terrainType = 0;
  MapCoord cell = start;
  EXPECT_TRUE(FindFreeSpotNear(unit, cell));
  EXPECT_EQ(cell, start);
  // The type's test counts the unit standing there; a free cell is kept.
  EXPECT_FALSE(FindFreeSpotNearForType(kWalker, cell));
  map.Cell(10, 12).terrainType = 0;
  cell = {10, 12};
  EXPECT_TRUE(FindFreeSpotNearForType(kWalker, cell));
  EXPECT_EQ(cell, (MapCoord{10, 12}));
}

TEST_F(FreeSpotTest, RingsBeyondTheTenthAreWrittenButNotAccepted) {
  cUnit& unit = map.PlaceUnit(7, start.x, start.y, nullptr, Part::Soldier, kWalker);
  for (int ring : {0, 9, 10}) {
    map.FillTerrain(9);
    const MapCoord free = RingCentre(ring);
    map.Cell(free.x, free.y).terrainType = 0;
    MapCoord cell = start;
    EXPECT_EQ(FindFreeSpotNear(unit, cell), ring < 10) << ring;
    EXPECT_EQ(cell, free) << ring;
    cell = start;
    EXPECT_EQ(FindFreeSpotNearForType(kWalker, cell), ring < 10) << ring;
    if (ring < 10)
      EXPECT_EQ(cell, free) << ring;
    else
      EXPECT_NE(cell, free) << "the type's search stops after ten rings";
  }
  // Nothing free: false, and the cell is the last one looked at, not the start.
  map.FillTerrain(9);
  MapCoord cell = start;
  EXPECT_FALSE(FindFreeSpotNear(unit, cell));
  EXPECT_NE(cell, start);
}

TEST_F(FreeSpotTest, AUnitWithoutSoldierPartIsNotSearchedFor) {
  cUnit& unit = map.PlaceUnit(7, start.x, start.y, nullptr);
  map.Define(901, 0, false);
  map.Cell(start.x, start.y).contents.thing = 901;
  map.Cell(start.x, start.y + 2).terrainType = 0;
  MapCoord cell = start;
  EXPECT_FALSE(FindFreeSpotNear(unit, cell));
  EXPECT_EQ(cell, start);
}

} // namespace
