// The site queries on a world map: who owns a unit, the wall's cell line against a textbook
// Bresenham, the free-cell rule, and the reach of a town's or a player's buildings.
#include "SGO/sitequeries.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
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
    unit.sightRadius = sight;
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

} // namespace
} // namespace sitequeries_tests
