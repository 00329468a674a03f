/*
 * Checks when a map cell can be stood on, passed or built on, using small maps that are set up
 * cell by cell. The same cell is put to several questions: for a given unit, for a person type,
 * for the path search and for the navigation regions. They agree on the map's borders but differ
 * on terrain, on units and on what the player knows. The tests mostly change one thing at a time
 * and expect the answer to turn, so the order of the steps within a test matters.
 */
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapthings.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

// A 20 x 24 world map: the inner area is 2 <= x < 16, 8 <= y < 20.
struct PassabilityTest : testing::Test {
  // Must stay the first member: the references below are initialised from it, and members are
  // initialised in the order of their declaration.
  TestMap map{20, 24, OnWorldMap{}};
  sObjectDefinition& soldierLook = map.Define(900, 3, false);
  sObjectDefinition& rock = map.Define(901, 0, false);
  sObjectDefinition& grass = map.Define(902, 0, true);
  static constexpr int kWalker = 1, kFlyer = 2, kSwimmer = 3;
  void SetUp() override {
    map.DefinePersonType(kWalker);
    map.DefinePersonType(kFlyer, true);
    map.DefinePersonType(kSwimmer, false, true);
  }
};

TEST_F(PassabilityTest, AnswersFalseOutsideTheInnerArea) {
  // The cases come in pairs, one cell on either side of each border.
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{1, 10, false}, {2, 10, true}, {15, 10, true}, {16, 10, false},
               {5, 7, false},  {5, 8, true},  {5, 19, true},  {5, 20, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(map->CanStandAt(c.x, c.y, kWalker), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(map->CanUnitStandAt(c.x, c.y, 0), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(map->IsCellPassable(c.x, c.y, 0, true, 0, 0), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(map->IsCellFreeForNav(c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(PassabilityTest, AUnitDoesNotBlockItselfButBlocksItsOwnType) {
  map.PlaceUnit(5, 6, 10, &soldierLook, Part::Soldier, kWalker);
  EXPECT_TRUE(map->CanUnitStandAt(6, 10, 5));
  EXPECT_FALSE(map->CanUnitStandAt(6, 10, 7));
  EXPECT_FALSE(map->CanStandAt(6, 10, kWalker));
  // A type test has no unit of its own to leave out, so the occupant must be named. Unit 7 isn't
  // the occupant, so naming it leaves unit 5 in the way.
  EXPECT_TRUE(map->CanStandAtIgnoring(6, 10, kWalker, 5));
  EXPECT_FALSE(map->CanStandAtIgnoring(6, 10, kWalker, 7));
  // A unit whose look is passable and not a unit lets others stand with it.
  map.Define(903, 0, true);
  map.PlaceUnit(6, 8, 10, &gWorld.objekty.definitions[903]);
  EXPECT_TRUE(map->CanStandAt(8, 10, kWalker));
}

TEST_F(PassabilityTest, TerrainRulesDifferBetweenTheUnitAndTheTypeTests) {
  map.PlaceUnit(11, 3, 18, &soldierLook, Part::Soldier, kWalker);
  map.PlaceUnit(12, 4, 18, &soldierLook, Part::Soldier, kFlyer);
  map.PlaceUnit(13, 5, 18, &soldierLook, Part::Soldier, kSwimmer);
  map.Cell(6, 10).terrainType = 9;
  map.Cell(7, 10).terrainType = 13;
  map.Cell(8, 10).terrainType = 14;
  // The two tests part on one row only: a flyer on terrain 9 is refused by the unit test but
  // accepted by the type test. Of the cells tried, the walker gets only the unchanged ground at x
  // = 5 and the swimmer only terrain 13.
  struct Case {
    int unit, type, x;
    bool unitTest, typeTest;
  } cases[] = {
      {11, kWalker, 5, true, true},    {11, kWalker, 6, false, false},  {11, kWalker, 7, false, false},
      {12, kFlyer, 5, true, true},     {12, kFlyer, 6, false, true},    {12, kFlyer, 8, true, true},
      {13, kSwimmer, 5, false, false}, {13, kSwimmer, 6, false, false}, {13, kSwimmer, 7, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map->CanUnitStandAt(c.x, 10, c.unit), c.unitTest) << c.unit << " on " << c.x;
    EXPECT_EQ(map->CanStandAt(c.x, 10, c.type), c.typeTest) << c.type << " on " << c.x;
  }
}

TEST_F(PassabilityTest, ThingsOnWaterAndBlockingShots) {
  map.Cell(6, 10).terrainType = 13;
  map.Cell(6, 10).contents.thing = 902; // passable
  EXPECT_TRUE(map->CanStandAt(6, 10, kSwimmer));
  EXPECT_FALSE(map->CanStandAt(6, 10, kWalker));
  // A negative thing refers to the definition with the same number without its sign, here 901, and
  // blocks even a flyer.
  map.Cell(7, 10).contents.thing = -901; // part of a rock
  EXPECT_FALSE(map->CanStandAt(7, 10, kFlyer));
  EXPECT_FALSE(map->IsCellFreeForNav(7, 10));
  // A cell's shotBlock is one higher than the index it refers to, so the 5 below means entry 4.
  map->shotBlocks[4].blocking = 1;
  map.Cell(8, 10).shotBlock = 5;
  EXPECT_FALSE(map->CanStandAt(8, 10, kWalker));
  EXPECT_FALSE(map->IsCellPassable(8, 10, 0, true, 0, 0));
  map->shotBlocks[4].blocking = 0;
  EXPECT_TRUE(map->CanStandAt(8, 10, kWalker));
}

TEST_F(PassabilityTest, AWallOnAnyNeighbourRefusesTheCellOnlyWhileTheMapHasWalls) {
  MapCoord west;
  map->StepDirection(west, 8, 12, kDirW, 1);
  map.Cell(west.x, west.y).wallTexture = 3;
  gWorld.mapHasWalls = 1;
  EXPECT_FALSE(map->CanStandAt(8, 12, kWalker));
  EXPECT_FALSE(map->CanUnitStandAt(8, 12, 0));
  EXPECT_FALSE(map->IsCellFreeForNav(8, 12));
  EXPECT_TRUE(map->CanStandAt(10, 12, kWalker));
  // The wall texture is still in place; only the flag makes it count.
  gWorld.mapHasWalls = 0;
  EXPECT_TRUE(map->CanStandAt(8, 12, kWalker));
}

TEST_F(PassabilityTest, TheKnowledgeCaseTestsWhatThePlayerRemembers) {
  MapCell& cell = map.Cell(6, 12);
  cell.fogged = 1;
  cell.remembered.thing = 901;                             // the player remembers a rock
  // The fourth argument picks the view: true tests the live cell, false what is remembered there,
  // and that only once the cell is explored.
  EXPECT_TRUE(map->IsCellPassable(6, 12, 0, false, 0, 0)); // never explored: free ground
  EXPECT_TRUE(map->IsCellPassable(6, 12, 0, true, 0, 0));  // live: nothing there
  cell.explored = 1;
  EXPECT_FALSE(map->IsCellPassable(6, 12, 0, false, 0, 0));
  // Unexplored cells still obey the wall rule, but only explored walls count.
  cell.explored = 0;
  cell.remembered.thing = 0;
  gWorld.mapHasWalls = 1;
  MapCoord east;
  map->StepDirection(east, 6, 12, kDirE, 1);
  map.Cell(east.x, east.y).wallTexture = 1;
  EXPECT_TRUE(map->IsCellPassable(6, 12, 0, false, 0, 0));
  // The neighbour's own explored mark decides; (6, 12) itself remains unexplored.
  map.Cell(east.x, east.y).explored = 1;
  EXPECT_FALSE(map->IsCellPassable(6, 12, 0, false, 0, 0));
  EXPECT_FALSE(map->IsCellPassable(6, 12, 0, true, 0, 0));
}

TEST_F(PassabilityTest, GatesAndBuildingsAreReportedWhenTheCallerAsks) {
  map.Define(100, 4, false);
  map.Cell(6, 12).contents.thing = 100;
  // Both start as the opposite of what is expected, which shows that the call writes them. A gate
  // is passable only for a caller that gives a place to report it.
  bool building = true, gate = false;
  EXPECT_TRUE(map->IsCellPassable(6, 12, 0, true, 0, 0, &building, &gate));
  EXPECT_TRUE(gate);
  EXPECT_FALSE(building);
  EXPECT_FALSE(map->IsCellPassable(6, 12, 0, true, 0, 0, &building, nullptr));
  EXPECT_FALSE(map->IsCellPassable(6, 12, 0, true, 0, 0));

  map.Define(904, 2, false);
  map.PlaceUnit(20, 8, 12, &gWorld.objekty.definitions[904], Part::Building);
  EXPECT_FALSE(map->IsCellPassable(8, 12, 0, true, 0, 0, &building, &gate));
  EXPECT_TRUE(building);
  EXPECT_FALSE(gate);
  // Naming the building's unit in the last argument, or as the moving unit in the next check,
  // takes it out of the test.
  EXPECT_TRUE(map->IsCellPassable(8, 12, 0, true, 0, 20));
  EXPECT_TRUE(map->IsCellPassable(8, 12, 20, true, 0, 0));
  EXPECT_FALSE(map->IsCellFreeForNav(8, 12));
}

TEST_F(PassabilityTest, WalkingAndUnseenSoldiersDoNotBlockThePathSearch) {
  gGame.Timers.MsClock = 1000;
  cUnit& other = map.PlaceUnit(21, 6, 12, &soldierLook, Part::Soldier, kWalker);
  cUnit& mover = map.PlaceUnit(22, 3, 18, &soldierLook, Part::Soldier, kWalker);
  other.lastArrivalTime = 900; // arrived 100 ms ago: still walking
  EXPECT_TRUE(map->IsCellPassable(6, 12, 22, true, 0, 0));
  // Now 120 ms have passed and the soldier counts as standing, so the limit lies between 100 and
  // 120 ms.
  other.lastArrivalTime = 880;
  EXPECT_FALSE(map->IsCellPassable(6, 12, 22, true, 0, 0));
  EXPECT_TRUE(map->IsCellFreeForNav(6, 12)); // soldiers do not matter to the regions
  // An invisible soldier is seen by its allies only: the mover's player decides.
  cRefPtr<cPlayer> moverOwner = AdoptRef(new cPlayer);
  moverOwner->ID = 4;
  mover.soldier->OwnerPlayer = moverOwner.Get();
  cRefPtr<cPlayer> owner = AdoptRef(new cPlayer);
  owner->ID = 3;
  other.soldier->OwnerPlayer = owner.Get();
  other.soldier->CurrentProps.invisible = 1;
  // Player 1 is a third party: an alliance with him must not reveal the soldier to the mover's
  // player 4. Only Relations[3][4] makes the soldier visible, and so blocking.
  gGame.Relations[3][1] = kRelationAllied;
  EXPECT_TRUE(map->IsCellPassable(6, 12, 22, true, 0, 0));
  gGame.Relations[3][4] = kRelationAllied;
  EXPECT_FALSE(map->IsCellPassable(6, 12, 22, true, 0, 0));
  gGame.Relations[3][1] = gGame.Relations[3][4] = 0;
  // Cleared while both players still exist, since the local references are given up when the test
  // ends.
  other.soldier->OwnerPlayer = mover.soldier->OwnerPlayer = nullptr;
}

TEST_F(PassabilityTest, PlacingAFootprintTestsEveryCell) {
  map.Define(905, 3, false, 3, 3);
  cUnit& unit = map.PlaceUnit(30, 3, 18, &gWorld.objekty.definitions[905], Part::Soldier, kWalker);
  unit.direction = kDirSE;
  std::vector<MapCoord> cells;
  // Collects the cells in walking order, so the test can block one of them without working out its
  // coordinates. The callback captures nothing; the vector reaches it through the context pointer.
  cMapa::ForEachFootprintCell(
      8, 12, 3, 3, kDirSE,
      [](int32_t x, int32_t y, void* c) {
        static_cast<std::vector<MapCoord>*>(c)->push_back({x, y});
      },
      &cells);
  ASSERT_EQ(cells.size(), 9u);
  // kDirNone falls back on the unit's own direction, SE, and the sizes 0, 0 on its 3 x 3 look,
  // which is why blocking cells[7] changes the answer below.
  EXPECT_TRUE(map->CanPlaceObjectAt(8, 12, 30, kDirNone, 0, 0));
  map.Cell(cells[7].x, cells[7].y).contents.thing = 901;
  EXPECT_FALSE(map->CanPlaceObjectAt(8, 12, 30, kDirNone, 0, 0));
  EXPECT_TRUE(map->CanPlaceObjectAt(8, 12, 30, kDirNone, 1, 1)); // the anchor alone is free
  EXPECT_TRUE(map->CanPlaceObjectAt(8, 12, 30, 9, 0, 0));        // an odd code above 7 walks nothing
  unit.soldier->PersonRow = TestMap::PersonRow(kFlyer);
  EXPECT_TRUE(map->CanPlaceObjectAt(8, 12, 30, kDirNone, 0, 0)); // a flyer needs the inner area only
  EXPECT_FALSE(map->CanPlaceObjectAt(1, 12, 30, kDirNone, 0, 0));

  map.DefinePersonType(7, false, false, &gWorld.objekty.definitions[905]);
  EXPECT_FALSE(map->CanPlaceSoldierTypeAt(8, 12, 7, kDirSE));
  // A type has no direction to fall back on, so kDirNone tests the anchor alone; the last check is
  // anchored on the blocked cell and fails.
  EXPECT_TRUE(map->CanPlaceSoldierTypeAt(8, 12, 7, kDirNone));
  EXPECT_TRUE(map->CanPlaceSoldierTypeAt(8, 16, 7, kDirSE));
  EXPECT_FALSE(map->CanPlaceSoldierTypeAt(cells[7].x, cells[7].y, kWalker, kDirNone));
}

// The house covers 2 x 3 cells. The soldier and the first wall stand on the last of them, so a
// check that stopped early would miss them.
TEST(BuildingSitePassability, EveryCellOfTheFootprintMustTakeTheBuilding) {
  TestMap map(40, 48, OnWorldMap{});
  sObjectDefinition* house = &map.Define(906, 2, false, 2, 3);
  map.DefineBuildingType(40, house);
  cPlayer& owner = map.AddPlayer(2);
  cPlayer& other = map.AddPlayer(3);
  EXPECT_TRUE(CanPlaceBuildingAt(10, 20, 40, 4, 2)); // open land; flag 4: uncovered or not
  EXPECT_FALSE(CanPlaceBuildingAt(10, 20, 40, 0, 2)) << "without flag 4 the cells must be uncovered";
  // The footprint's last cell: two steps toward NE, then the next row toward NW.
  MapCoord inner;
  map->StepDirection(inner, 10, 20, kDirNE, 2);
  map->StepDirection(inner, inner.x, inner.y, kDirNW, 1);
  cUnit& soldier = map.PlaceUnit(41, inner.x, inner.y, nullptr, TestMap::Part::Soldier);
  soldier.soldier->OwnerPlayer = &owner;
  EXPECT_TRUE(CanPlaceBuildingAt(10, 20, 40, 4, 2)) << "an own soldier makes way";
  soldier.soldier->OwnerPlayer = &other;
  EXPECT_FALSE(CanPlaceBuildingAt(10, 20, 40, 4, 2));
  // Takes the soldier off the cell, so that only the wall can cause the next refusal.
  map.Cell(inner.x, inner.y).contents.occupant = 0;
  map.Cell(inner.x, inner.y).wallTexture = 3;
  EXPECT_FALSE(CanPlaceBuildingAt(10, 20, 40, 4, 2));
  map.Cell(inner.x, inner.y).wallTexture = 0;
  EXPECT_FALSE(CanPlaceBuildingAt(2, 20, 40, 4, 2)); // reaches out of the inner area
  // A side of 0 leaves no cells to walk, so even a wall on the anchor goes unnoticed.
  house->Size_LT = 0;
  map.Cell(10, 20).wallTexture = 3;
  EXPECT_TRUE(CanPlaceBuildingAt(10, 20, 40, 4, 2));
  EXPECT_TRUE(CanPlaceBuildingAt(10, 20, 41, 4, 2)); // no such type: nothing to test
  EXPECT_TRUE(CanPlaceBuildingAt(10, 20, 5000, 4, 2));
  map.Cell(10, 20).wallTexture = 0;
}

} // namespace
