// Door, front and exit cells of buildings; the free-cell search: the start, then the diamond's
// border in its fixed order.
#include "Kelmarod/doors.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "SGO/objekty.h"
#include "fixtures/testmap.h"
#include "platform/runtimerandom.h"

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

// A building of w rows toward north-west and h cells toward north-east anchored at (20, 30),
// standing on its footprint.
struct DoorTest : testing::Test {
  static constexpr int kWalker = 3;
  TestMap map{40, 60, OnWorldMap{}};
  cBuildingType* type = nullptr;
  cHouse* house = nullptr;

  void Build(int8_t w, int8_t h, int8_t doorX, int8_t doorY, int32_t x = 20, int32_t y = 30) {
    map.DefinePersonType(kWalker);
    type = &map.DefineBuildingType(20, &map.Define(820, 2, false, w, h));
    type->DoorLT = static_cast<uint8_t>(doorX);
    type->DoorRT = static_cast<uint8_t>(doorY);
    delete gWorld.objekty.units[7].building;
    gWorld.objekty.units[7].building = nullptr;
    for (int32_t cx = 0; cx < 40; ++cx)
      for (int32_t cy = 0; cy < 60; ++cy)
        map.Cell(cx, cy).contents.occupant = 0;
    map->VisitThingCells(x, y, w, h, true, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
      map.Cell(cx, cy).contents.occupant = -7;
    });
    cUnit& unit = map.PlaceUnit(7, x, y, type->ObjectDefs[3], TestMap::Part::Building);
    unit.slotIndex = 7;
    house = unit.building;
    house->buildingType = type;
    house->unit = &unit;
  }
  MapCoord Moved(MapCoord from, int dir, int n) {
    map->StepDirection(from, from.x, from.y, dir, n);
    return from;
  }
  void Block(const MapCoord& c) { map.Cell(c.x, c.y).terrainType = 9; }
};

TEST_F(DoorTest, AOneAxisDoorIsTakenWithoutATest) {
  const MapCoord anchor{20, 30};
  struct Case {
    int8_t doorX, doorY;
    MapCoord door;
    MapCoord front;
  } cases[] = {
      {0, 2, Moved(anchor, kDirNE, 2), Moved(Moved(anchor, kDirNE, 2), kDirSE, 3)},
      {0, -1, Moved(anchor, kDirSW, 1), Moved(Moved(anchor, kDirSW, 1), kDirSE, 3)},
      {3, 0, Moved(anchor, kDirNW, 3), Moved(Moved(anchor, kDirNW, 3), kDirSW, 3)},
      {-2, 0, Moved(anchor, kDirSE, 2), Moved(Moved(anchor, kDirSE, 2), kDirSW, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "door offsets " << int(c.doorX) << ", " << int(c.doorY));
    Build(3, 3, c.doorX, c.doorY);
    Block(c.door);
    Block(c.front);
    MapCoord door, front;
    EXPECT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
    EXPECT_EQ(door, c.door);
    EXPECT_EQ(front, c.front);
    MapCoord exits[3];
    EXPECT_TRUE(house->GetExitCells(kWalker, door, exits, 0));
    const bool alongX = c.doorX == 0;
    EXPECT_EQ(exits[0], c.front);
    EXPECT_EQ(exits[1], Moved(c.front, alongX ? kDirSW : kDirNW, 1));
    EXPECT_EQ(exits[2], Moved(c.front, alongX ? kDirNE : kDirSE, 1));
    map.Cell(c.door.x, c.door.y).terrainType = map.Cell(c.front.x, c.front.y).terrainType = 0;
  }
  // The distance sets how far the front lies.
  MapCoord door, front;
  EXPECT_TRUE(house->GetDoorCell(kWalker, door, front, 5));
  EXPECT_EQ(front, Moved(door, kDirSW, 5));
}

TEST_F(DoorTest, OffsetsOffTheMapAreClamped) {
  Build(3, 3, 0, 100, 20, 9);
  MapCoord door, front;
  EXPECT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
  EXPECT_EQ(door.y, 0);
  EXPECT_TRUE(map->IsInsideMap(door.x, door.y));
}

TEST_F(DoorTest, WithoutOffsetsARoadFaceWinsThenTheFirstFreeFace) {
  Build(3, 3, 0, 0);
  const MapCoord anchor{20, 30};
  const MapCoord northWest = Moved(Moved(anchor, kDirNW, 2), kDirNE, 1);
  MapCoord door, front;
  ASSERT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
  // The middles' door cells are the building's own, so the walk of the south-east face gives
  // its first cell.
  EXPECT_EQ(door, anchor);
  EXPECT_EQ(front, Moved(anchor, kDirSE, 3));
  const MapCoord free = Moved(Moved(anchor, kDirNE, 1), kDirSE, 3);
  map.Cell(free.x, free.y).terrainType = 11;
  ASSERT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
  EXPECT_EQ(front, free) << "a road in front of the south-east middle";
  map.Cell(free.x, free.y).terrainType = 0;

  const MapCoord road = Moved(northWest, kDirNW, 3);
  map.Cell(road.x, road.y).terrainType = 11;
  ASSERT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
  EXPECT_EQ(door, northWest) << "a road in front of the north-west face";
  EXPECT_EQ(front, road);

  // Exits of a building without offsets are its front three times: the random one too.
  MapCoord exits[3], exit;
  ASSERT_TRUE(house->GetExitCells(kWalker, door, exits, 0));
  EXPECT_EQ(exits[0], road);
  EXPECT_EQ(exits[1], road);
  EXPECT_EQ(exits[2], road);
  ASSERT_TRUE(house->GetRandomExitCell(kWalker, door, exit, 0));
  EXPECT_EQ(exit, road);
}

TEST_F(DoorTest, BlockedMiddlesFallBackToTheFaceWalks) {
  Build(3, 1, 0, 0); // one cell deep
  const MapCoord anchor{20, 30};
  // The fronts of the four middles.
  Block(Moved(anchor, kDirSE, 3));
  Block(Moved(Moved(anchor, kDirNW, 1), kDirSW, 3));
  Block(Moved(Moved(anchor, kDirNW, 1), kDirNE, 3));
  Block(Moved(Moved(anchor, kDirNW, 2), kDirNW, 3));
  MapCoord door, front;
  ASSERT_TRUE(house->GetDoorCell(kWalker, door, front, 0));
  // The south-east walk has no cell; the south-west walk starts at the anchor, which the
  // building itself does not block.
  EXPECT_EQ(door, anchor);
  EXPECT_EQ(front, Moved(anchor, kDirSW, 3));

  // With every outward cell blocked nothing is found, the door the last cell tried.
  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = 0; y < 60; ++y)
      map.Cell(x, y).terrainType = 9;
  EXPECT_FALSE(house->GetDoorCell(kWalker, door, front, 0));
  EXPECT_EQ(door, Moved(Moved(anchor, kDirNE, 0), kDirNW, 1)) << "the north-east walk's last cell";
  MapCoord exit;
  EXPECT_FALSE(house->GetRandomExitCell(kWalker, door, exit, 0));
}

TEST_F(DoorTest, TheRandomExitIsOneOfTheThreeByTheProgramsGenerator) {
  Build(3, 3, 0, 2);
  MapCoord door, exits[3];
  ASSERT_TRUE(house->GetExitCells(kWalker, door, exits, 0));
  RuntimeSrand(77);
  std::vector<int32_t> draws;
  for (int i = 0; i < 12; ++i)
    draws.push_back(RuntimeRand() % 3);
  RuntimeSrand(77);
  for (int32_t expected : draws) {
    MapCoord exit;
    ASSERT_TRUE(house->GetRandomExitCell(kWalker, door, exit, 0));
    EXPECT_EQ(exit, exits[expected]);
  }
}

} // namespace
