// The site queries on a world map: who owns a unit, the wall's cell line against a textbook
// Bresenham, the free-cell rule, the reach of a town's or a player's buildings, and the rules of
// a building site: its cells, its shore and the town it joins.
#include "SGO/sitequeries.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sitequeries_tests {
namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

constexpr int32_t kW = 200;
constexpr int32_t kH = 240;

class SiteQueriesTest : public testing::Test {
protected:
  void SetUp() override {
    console = &map.AddPlayer(1);
    other = &map.AddPlayer(2);
    gGame.ConsolePlayer = console;
    own = &map.AddTown(1, 1);
    foreign = &map.AddTown(2, 2);
  }
  void TearDown() override { gGame.ConsolePlayer = nullptr; }

  // A building of a town at a cell (its house's cell too), newest first in the building list.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, cTown* town, uint32_t sight) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, Part::Building);
    unit.building->info[0].town = town;
    unit.building->position[0] = x;
    unit.building->position[1] = y;
    unit.scaledSight = static_cast<uint8_t>(sight);
    map.JoinWorldList(unit);
    return unit;
  }
  // The cell n steps from another, unclamped.
  MapCoord Walk(MapCoord from, int dir, int32_t n) {
    MapCoord out;
    map->Step(out, from.x, from.y, dir, n, nullptr);
    return out;
  }

  TestMap map{kW, kH, OnWorldMap{}};
  cPlayer* console = nullptr;
  cPlayer* other = nullptr;
  cTown* own = nullptr;
  cTown* foreign = nullptr;
};

TEST_F(SiteQueriesTest, AUnitIsTheLocalPlayersAsASoldierOnTheGroundOrABuildingOfItsTown) {
  cUnit& soldier = map.PlaceUnit(3, 10, 10, nullptr, Part::Soldier);
  soldier.soldier->OwnerPlayer = console;
  cUnit& thrown = map.PlaceUnit(4, 11, 10, nullptr, Part::Soldier);
  thrown.soldier->OwnerPlayer = console;
  thrown.airborne = 1;
  cUnit& enemy = map.PlaceUnit(5, 12, 10, nullptr, Part::Soldier);
  enemy.soldier->OwnerPlayer = other;
  Building(6, 20, 20, own, 4);
  Building(7, 30, 20, foreign, 4);
  cUnit& dead = map.PlaceUnit(8, 13, 10, nullptr, Part::Soldier);
  dead.soldier->OwnerPlayer = console;
  dead.flags = 0;
  map.PlaceUnit(9, 14, 10, nullptr); // a plain object in a unit slot
  cUnit& beyond = map.Slot(1000); // a probe slot is no unit of a list
  beyond.flags = kUnitAlive;
  beyond.soldier = new cSoldier;
  beyond.soldier->OwnerPlayer = console;

  struct Case {
    int32_t id;
    bool owned;
  } cases[] = {{3, true}, {4, false}, {5, false}, {6, true},    {7, false},
               {8, false}, {9, false}, {0, false}, {1000, false}, {8191, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsUnitOwnedByLocalPlayer(c.id), c.owned) << c.id;
  delete beyond.soldier;
  beyond.soldier = nullptr;
  beyond.flags = 0;
}

// The cells a textbook integer Bresenham visits on the two axes, taking its major and its minor
// steps one at a time: the start, every major step and every minor step.
int32_t TextbookCells(int32_t a, int32_t b) {
  int32_t major = std::abs(b), minor = std::abs(a);
  if (std::abs(a) > std::abs(b))
    std::swap(major, minor);
  int32_t cells = 1, d = 2 * minor - major;
  for (int32_t i = 0; i < major; ++i) {
    ++cells;
    if (d > 0) {
      ++cells;
      d -= 2 * major;
    }
    d += 2 * minor;
  }
  return cells;
}

TEST_F(SiteQueriesTest, AWallLineWalksEveryOctantCellByCellToItsEnd) {
  std::vector<WallPlanCell> line;
  const MapCoord start{100, 120};
  // Deltas on both axes: steps up-left (negative down-right) and up-right (negative down-left),
  // flat and steep, equal, and with a zero minor.
  const int32_t deltas[][2] = {{0, 7},  {7, 0},   {0, -7}, {-7, 0}, {3, 11},  {11, 3},  {-3, 11}, {11, -3},
                               {-3, -11}, {-11, -3}, {3, -11}, {-11, 3}, {5, 5},  {-5, 5}, {1, 30}, {29, -2}};
  for (const auto& d : deltas) {
    SCOPED_TRACE(std::to_string(d[0]) + "," + std::to_string(d[1]));
    const MapCoord mid = Walk(start, d[0] >= 0 ? kDirNW : kDirSE, std::abs(d[0]));
    const MapCoord end = Walk(mid, d[1] >= 0 ? kDirNE : kDirSW, std::abs(d[1]));
    ASSERT_TRUE(BuildCellLine(line, start.x, start.y, end.x, end.y));
    ASSERT_EQ(static_cast<int32_t>(line.size()), TextbookCells(d[0], d[1]));
    EXPECT_EQ(line.back().x, end.x);
    EXPECT_EQ(line.back().y, end.y);
    EXPECT_EQ(line.back().direction, -1);
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const int dir = line[i].direction;
      ASSERT_TRUE(dir == 0 || dir == 2 || dir == 4 || dir == 6) << i;
      const MapCoord next = Walk({line[i].x, line[i].y}, dir, 1);
      ASSERT_EQ(next.x, line[i + 1].x) << i;
      ASSERT_EQ(next.y, line[i + 1].y) << i;
    }
  }
}

TEST_F(SiteQueriesTest, AWallLineOfOneCellAStraightOneTheMapEdgeAndALongOne) {
  std::vector<WallPlanCell> line;
  ASSERT_TRUE(BuildCellLine(line, 40, 40, 40, 40));
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].direction, 0) << "the first record's direction";
  EXPECT_GE(line.capacity(), kCellLineMinimumRecords);

  const MapCoord end = Walk({40, 40}, kDirNE, 6);
  ASSERT_TRUE(BuildCellLine(line, 40, 40, end.x, end.y));
  ASSERT_EQ(line.size(), 7u);
  for (size_t i = 0; i + 1 < line.size(); ++i)
    EXPECT_EQ(line[i].direction, 0) << i;
  EXPECT_EQ(line.back().direction, -1);

  // Across the top edge: a line to a cell that the walk would leave the map for.
  const MapCoord near{5, 3};
  const MapCoord past = Walk(near, kDirNE, 12);
  ASSERT_LT(past.y, 0);
  EXPECT_FALSE(BuildCellLine(line, near.x, near.y, past.x, past.y));
  EXPECT_TRUE(line.empty());

  const MapCoord far = Walk({60, 200}, kDirNE, 119);
  ASSERT_TRUE(BuildCellLine(line, 60, 200, far.x, far.y));
  EXPECT_EQ(line.size(), 120u);
  EXPECT_GE(line.capacity(), 2 * kCellLineMinimumRecords) << "the room doubled on the way";
}

TEST_F(SiteQueriesTest, AFreeCellForAMapObject) {
  sObjectDefinition& buildable = map.Define(300, 0, false);
  buildable.Building = true;
  map.Define(301, 0, false); // no building may cover it
  sObjectDefinition& special = map.Define(302, 4, false);
  special.Building = true;
  sObjectDefinition& deposit = map.Define(232, 0, false);
  deposit.Building = true;
  cUnit& soldier = map.PlaceUnit(3, 50, 61, nullptr, Part::Soldier);
  soldier.soldier->OwnerPlayer = console;
  map.PlaceUnit(4, 51, 61, nullptr, Part::Building);
  map.PlaceUnit(5, 52, 61, nullptr);

  auto cell = [&](int32_t x, int32_t y) -> MapCell& { return map->Cell(x, y); };
  cell(50, 40).terrainType = 9;
  cell(51, 40).terrainType = 13;
  cell(52, 40).terrainType = 14;
  cell(53, 40).terrainType = 12;
  cell(50, 50).wallTexture = 3;
  cell(50, 55).contents.thing = 300;
  cell(51, 55).contents.thing = -300;
  cell(52, 55).contents.thing = 301;
  cell(53, 55).contents.thing = 302;
  cell(54, 55).contents.thing = 232;
  cell(53, 61).contents.occupant = 1000; // a probe slot's number: no unit of the map
  cell(54, 61).contents.occupant = -5;

  struct Case {
    int32_t x, y, code;
    const char* what;
  } cases[] = {
      {0, 30, 3, "left margin"},      {1, 30, 0, "first free column"}, {kW - 1, 30, 3, "right margin"},
      {kW - 2, 30, 0, "last column"}, {30, 0, 3, "top margin"},         {30, 1, 0, "first row"},
      {30, kH - 1, 3, "bottom row"},  {30, kH - 2, 0, "last row"},      {50, 40, 3, "swamp"},
      {51, 40, 3, "shallow water"},   {52, 40, 3, "deep water"},        {53, 40, 0, "other ground"},
      {50, 50, 3, "wall"},            {50, 55, 0, "buildable thing"},   {51, 55, 0, "its part"},
      {52, 55, 3, "unbuildable thing"}, {53, 55, 3, "kind 4"},          {54, 55, 3, "deposit"},
      {50, 61, 3, "soldier"},         {51, 61, 3, "building"},          {52, 61, 0, "plain object"},
      {53, 61, 0, "no unit's number"}, {54, 61, 0, "a plain object's other cell"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TestFreeCell(c.x, c.y), c.code) << c.what;
}

TEST_F(SiteQueriesTest, ACellIsNearAPlayersBuildingWithinTwiceItsSight) {
  const MapCoord hall{100, 100};
  Building(10, hall.x, hall.y, own, 3);   // 4r² = 36
  Building(11, 140, 100, foreign, 100);    // another player's, reaching everything here
  const MapCoord six = Walk(hall, kDirNW, 6);  // 6² = 36
  const MapCoord beyond = Walk(six, kDirNE, 1); // 36 + 1
  EXPECT_TRUE(IsNearOwnBuilding(six.x, six.y, 1));
  EXPECT_FALSE(IsNearOwnBuilding(beyond.x, beyond.y, 1));
  EXPECT_TRUE(IsNearOwnBuilding(beyond.x, beyond.y, 2)) << "the other player's building";
  EXPECT_FALSE(IsNearOwnBuilding(hall.x, hall.y, 3)) << "a player without buildings";
}

TEST_F(SiteQueriesTest, AFootprintIsInTheReachOfItsTownsBuildingByItsNearestCorner) {
  // A building type of 4 rows by 2 cells: the footprint's anchor lies 2 steps down-right and 1
  // down-left of the centre; its other corners lie above the anchor.
  sObjectDefinition& look = map.Define(400, 2, false, 4, 2);
  map.DefineBuildingType(7, &look);
  const MapCoord centre{100, 100};
  const BuildingFootprint f = FootprintOfType(centre.x, centre.y, 7);
  const MapCoord anchor = Walk(Walk(centre, kDirSE, 2), kDirSW, 1);
  EXPECT_EQ(f.anchor, anchor);
  EXPECT_EQ(f.right, Walk(anchor, kDirNE, 2));
  EXPECT_EQ(f.top, Walk(f.right, kDirNW, 4));
  EXPECT_EQ(f.left, Walk(anchor, kDirNW, 4));

  // A building of sight 5 below the anchor: 10 steps down-right and one down-left the anchor is
  // at a distance of 10.05, which truncated is in reach (10 <= 2 x 5); at 11 steps no corner is
  // (the truncated distances are 11 and more).
  Building(10, 10, 10, foreign, 200); // another town's, in reach of every corner
  cUnit& hall = Building(11, 0, 0, own, 5);
  for (int32_t steps : {10, 11}) {
    const MapCoord at = Walk(Walk(anchor, kDirSE, steps), kDirSW, steps == 10 ? 1 : 0);
    hall.building->position[0] = at.x;
    hall.building->position[1] = at.y;
    EXPECT_EQ(TestBuildingFootprint(centre.x, centre.y, 7, 1), steps == 10) << steps;
  }
  EXPECT_FALSE(TestBuildingFootprint(centre.x, centre.y, 7, 3)) << "a town the table does not hold";
  EXPECT_FALSE(TestBuildingFootprint(centre.x, centre.y, 7, 0));
}


TEST_F(SiteQueriesTest, ACellOfABuildingsFootprint) {
  sObjectDefinition& look = map.Define(400, 2, false, 2, 2);
  map.DefineBuildingType(7, &look);                         // a land building
  map.DefineBuildingType(8, &look).Na_Vode = 1;             // a water building
  map.DefineBuildingType(9, &look).SpecialFlags = 1;        // a mine on deposit 232
  map.DefineBuildingType(10, &look).SpecialFlags = 2;       // a mine on deposit 233
  sObjectDefinition& passable = map.Define(300, 0, true);
  passable.Building = passable.Del_ai_bui = true;
  map.Define(301, 0, false).Building = true; // impassable, not for the computer player
  map.Define(302, 0, true);                   // no building may cover it
  map.Define(232, 0, false).Building = true;
  map.Define(233, 0, false).Building = true;
  map.SeeWholeMap();
  cUnit& mine = map.PlaceUnit(3, 60, 70, nullptr, Part::Soldier);
  mine.soldier->OwnerPlayer = console;
  cUnit& theirs = map.PlaceUnit(4, 61, 70, nullptr, Part::Soldier);
  theirs.soldier->OwnerPlayer = other;
  map.PlaceUnit(5, 62, 70, nullptr, Part::Building);
  map.PlaceUnit(6, 63, 70, nullptr); // a plain object
  auto cell = [&](int32_t x, int32_t y) -> MapCell& { return map->Cell(x, y); };
  cell(50, 40).terrainType = 9;
  cell(51, 40).terrainType = 13;
  cell(52, 40).terrainType = 14;
  cell(53, 40).explored = 0;
  cell(54, 40).wallTexture = 1;
  cell(50, 50).contents.thing = 300;
  cell(51, 50).contents.thing = -301;
  cell(52, 50).contents.thing = 302;
  cell(53, 50).contents.thing = 232;
  cell(54, 50).contents.thing = 233;
  cell(55, 50).shotBlock = 1;
  cell(56, 50).shotBlock = 2;
  map->shotBlocks[0].blocking = 1;
  map->shotBlocks[1].count = 3; // shots that do not block construction
  cell(60, 71).contents.thing = 232;
  cell(60, 71).contents.occupant = 3; // the own soldier on a deposit

  struct Case {
    int32_t x, y, type, flags, code;
    const char* what;
  } cases[] = {
      {2, 30, 7, 0, 3, "column 2"},
      {3, 11, 7, 0, 0, "column 3, row 11"},
      {30, 10, 7, 0, 3, "row 10"},
      {kW - 4, 30, 7, 0, 3, "column W - 4"},
      {kW - 5, kH - 21, 7, 0, 0, "column W - 5, row H - 21"},
      {30, kH - 20, 7, 0, 3, "row H - 20"},
      {50, 40, 7, 0, 3, "swamp"},
      {50, 40, 8, 0, 3, "swamp, water building"},
      {51, 40, 7, 0, 3, "shallow water, land building"},
      {52, 40, 7, 0, 3, "deep water, land building"},
      {51, 40, 8, 0, 0, "shallow water, water building"},
      {52, 40, 8, 0, 0, "deep water, water building"},
      {30, 30, 8, 0, 3, "grass, water building"},
      {53, 40, 7, 0, 3, "not uncovered"},
      {53, 40, 7, 4, 0, "not uncovered, flag 4"},
      {54, 40, 7, 4, 3, "a wall"},
      {50, 50, 7, 16, 0, "a passable thing"},
      {51, 50, 7, 0, 1, "an impassable thing makes way"},
      {51, 50, 7, 16, 3, "not for the computer player"},
      {52, 50, 7, 0, 3, "no building may cover it"},
      {53, 50, 7, 0, 1, "a deposit"},
      {53, 50, 7, 2, 3, "a deposit, flag 2"},
      {53, 50, 9, 0, 0, "a mine on its deposit"},
      {54, 50, 9, 0, 3, "a mine on the other deposit"},
      {54, 50, 10, 0, 0, "the other mine on its deposit"},
      {30, 30, 9, 0, 3, "a mine on open ground"},
      {60, 71, 9, 1, 3, "a mine where an ignored soldier stands"},
      {55, 50, 7, 0, 3, "a shot that blocks construction"},
      {56, 50, 7, 0, 0, "shots that do not"},
      {61, 70, 7, 0, 3, "another player's soldier"},
      {60, 70, 7, 8, 3, "an own soldier, flag 8"},
      {61, 70, 7, 1, 0, "any soldier, flag 1"},
      {62, 70, 7, 1, 3, "a building"},
      {63, 70, 7, 0, 0, "a plain object"},
  };
  for (const Case& c : cases) {
    cUnit* occupant = &mine;
    EXPECT_EQ(TestBuildCell(c.x, c.y, c.type, console, &occupant, c.flags), c.code) << c.what;
    EXPECT_EQ(occupant, nullptr) << c.what;
  }
  cUnit* occupant = nullptr;
  EXPECT_EQ(TestBuildCell(60, 70, 7, console, &occupant, 0), 4) << "an own soldier makes way";
  EXPECT_EQ(occupant, &mine);
  EXPECT_EQ(TestBuildCell(60, 70, 7, other, nullptr, 0), 3) << "the soldier of another owner";
  // Type 0 is the type chosen for placement.
  gGame.Overlay.PlacementBuildingType = 8;
  EXPECT_EQ(TestBuildCell(51, 40, 0, console, nullptr, 0), 0);
  EXPECT_EQ(TestBuildCell(30, 30, 0, console, nullptr, 0), 3);
  gGame.Overlay.PlacementBuildingType = 0;
  map->shotBlocks[0] = ShotListBlock();
  map->shotBlocks[1] = ShotListBlock();
}

TEST_F(SiteQueriesTest, AWaterBuildingNeedsTwoLandCellsOnTheRingAroundItsFootprint) {
  sObjectDefinition& look = map.Define(400, 2, false, 3, 2);
  map.DefineBuildingType(8, &look).Na_Vode = 1;
  map.FillTerrain(13);
  const MapCoord anchor{100, 100};
  // The ring's cells: below-left, below-right, above-left and above-right of the footprint.
  std::vector<MapCoord> ring;
  for (int32_t i = 0; i < 3; ++i)
    ring.push_back(Walk(Walk(anchor, kDirSW, 1), kDirNW, i));
  for (int32_t i = 0; i < 2; ++i)
    ring.push_back(Walk(Walk(anchor, kDirSE, 1), kDirNE, i));
  for (int32_t i = 0; i < 2; ++i)
    ring.push_back(Walk(Walk(anchor, kDirNW, 3), kDirNE, i));
  for (int32_t i = 0; i < 3; ++i)
    ring.push_back(Walk(Walk(anchor, kDirNE, 2), kDirNW, i));
  EXPECT_FALSE(BuildSiteTouchesLand(8, anchor.x, anchor.y));
  for (size_t first = 0; first < ring.size(); ++first) {
    SCOPED_TRACE(first);
    map->Cell(ring[first].x, ring[first].y).terrainType = 0;
    EXPECT_FALSE(BuildSiteTouchesLand(8, anchor.x, anchor.y)) << "one land cell";
    const MapCoord second = ring[(first + 5) % ring.size()];
    map->Cell(second.x, second.y).terrainType = 9; // swamp is no land
    EXPECT_FALSE(BuildSiteTouchesLand(8, anchor.x, anchor.y));
    map->Cell(second.x, second.y).terrainType = 1;
    EXPECT_TRUE(BuildSiteTouchesLand(8, anchor.x, anchor.y)) << "two land cells";
    map->Cell(ring[first].x, ring[first].y).terrainType = 13;
    map->Cell(second.x, second.y).terrainType = 13;
  }
  // Land inside the footprint or beyond the ring does not count.
  map->Cell(anchor.x, anchor.y).terrainType = 0;
  const MapCoord outside = Walk(anchor, kDirS, 2);
  map->Cell(outside.x, outside.y).terrainType = 0;
  EXPECT_FALSE(BuildSiteTouchesLand(8, anchor.x, anchor.y));
  map.FillTerrain(0);
}

TEST_F(SiteQueriesTest, ASiteJoinsTheTownOfTheNearestOwnBuildingInReach) {
  sObjectDefinition& look = map.Define(400, 2, false, 2, 2);
  map.DefineBuildingType(7, &look);
  map.DefineBuildingType(9, &look).SpecialFlags = 1; // a mine type
  cTown& second = map.AddTown(3, 1);
  cTown& third = map.AddTown(4, 1);
  const MapCoord centre{100, 100};
  const BuildingFootprint f = FootprintOfType(centre.x, centre.y, 7);
  float distance = -1.0f;
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, &distance, nullptr, 0), nullptr) << "no buildings";
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 9, console, &distance, nullptr, 0), &third)
      << "a mine joins the player's last town";
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 9, other, nullptr, nullptr, 0), foreign);
  cPlayer& lonely = map.AddPlayer(5);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 9, &lonely, nullptr, nullptr, 0), nullptr)
      << "a player without towns";

  // The anchor's distance to buildings below it: 10 steps is 10, 11 steps is 11.
  const MapCoord ten = Walk(f.anchor, kDirSE, 10), eleven = Walk(f.anchor, kDirSE, 11);
  cUnit& far = Building(20, eleven.x, eleven.y, &second, 5);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, &distance, nullptr, 0), nullptr) << "out of reach";
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 9, console, &distance, nullptr, 0), &second)
      << "a mine joins the nearest own town however far";
  EXPECT_FLOAT_EQ(distance, 11.0f);
  cUnit& near = Building(21, ten.x, ten.y, own, 5);
  Building(22, centre.x, centre.y, foreign, 50); // another player's, nearer
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, nullptr, &distance, nullptr, 0), own)
      << "the console player's building in reach";
  EXPECT_FLOAT_EQ(distance, 10.0f);
  // Flag 1 leaves out buildings whose row tag has 0x800.
  cBuildingType& tagged = map.DefineBuildingType(11, &look);
  tagged.tag = 0x800;
  near.building->buildingType = &tagged;
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, &distance, nullptr, 1), nullptr);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, &distance, nullptr, 0), own);
  near.building->buildingType = nullptr;

  // With a town only its houses are candidates.
  second.Houses = {20};
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, &distance, &second, 0), nullptr);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 9, console, &distance, &second, 0), &second);
  EXPECT_FLOAT_EQ(distance, 11.0f);
  // Equal distances: the first in the building list (the newest) wins.
  far.building->position[0] = ten.x;
  far.building->position[1] = ten.y;
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, nullptr, nullptr, 0), &second);
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 7, console, nullptr, &second, 0), &second);
  // A type of 0 gives none and leaves the distance.
  distance = -1.0f;
  EXPECT_EQ(CheckBuildSiteRules(centre.x, centre.y, 0, console, &distance, nullptr, 0), nullptr);
  EXPECT_EQ(distance, -1.0f);
}

} // namespace
} // namespace sitequeries_tests
