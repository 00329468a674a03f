// The strategic planner's helpers on a world map: grid distances, the hostile strength of a
// square, the nearest resource block, a building site cleared of the player's own soldiers, the
// area around a cell cleared, and a cell reached from a town through the navigation regions.
#include "ai/plannerhelpers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spellworld.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "ai/aistate.h"
#include "ai/globalmapastardata.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plannerhelpers_tests {
namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

MapCoord Walk(MapCoord from, int dir, int32_t n) {
  MapCoord out;
  gWorld.mapa.Step(out, from.x, from.y, dir, n, nullptr);
  return out;
}

struct PlannerHelpersTest : testing::Test {
  TestMap map{200, 240, OnWorldMap{}};
  cPlayer& own = map.AddPlayer(1);
  cPlayer& enemy = map.AddPlayer(2);
  cPlayer& ally = map.AddPlayer(3);
  void SetUp() override {
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        gGame.Relations[a][b] = a == b || a + b == 4 ? 2 : 0; // 1 and 3 allied, 2 hostile to both
  }
  void TearDown() override { std::memset(AiResourceGrid, 0, sizeof AiResourceGrid); }

  cUnit& SoldierOf(int32_t slot, MapCoord at, cPlayer& owner, int32_t attack, int32_t onHumans) {
    cUnit& unit = map.PlaceUnit(slot, at.x, at.y, nullptr, Part::Soldier);
    unit.soldier->OwnerPlayer = &owner;
    unit.soldier->CurrentProps.properties[0] = attack;
    unit.soldier->CurrentProps.properties[16] = onHumans;
    return unit;
  }
};

TEST_F(PlannerHelpersTest, DistancesAreGridDeltasSquared) {
  const MapCoord at{100, 100};
  struct Case {
    MapCoord to;
    float squared;
  } cases[] = {{at, 0.0f},
               {Walk(at, kDirNE, 1), 1.0f}, // a diagonal neighbour: one step of one axis
               {Walk(at, kDirE, 1), 2.0f},
               {Walk(at, kDirS, 1), 2.0f},
               {Walk(Walk(at, kDirNW, 3), kDirNE, 4), 25.0f}};
  for (const Case& c : cases)
    EXPECT_EQ(PositionDistanceSq(at, c.to), c.squared) << c.to.x << ", " << c.to.y;

  // A building is measured at its anchor cell, a soldier at its own.
  cUnit& soldier = SoldierOf(3, at, own, 0, 0);
  cUnit& building = map.PlaceUnit(4, 0, 0, nullptr, Part::Building);
  const MapCoord anchor = Walk(at, kDirNW, 6);
  building.building->position[0] = anchor.x;
  building.building->position[1] = anchor.y;
  EXPECT_EQ(UnitDistanceSq(soldier, building), 36.0f);
  EXPECT_EQ(UnitDistanceSq(building, soldier), 36.0f);
}

TEST_F(PlannerHelpersTest, HostileStrengthSumsTheSquareOfRadiusPlusOne) {
  const MapCoord centre{100, 100};
  // Radius 30 scans 31 cells each way: 63 x 63 cells.
  SoldierOf(10, {centre.x + 31, centre.y + 31}, enemy, 5, 2);  // a corner of the square
  SoldierOf(11, {centre.x - 31, centre.y - 31}, enemy, 10, 0); // the opposite corner
  SoldierOf(12, {centre.x + 32, centre.y}, enemy, 1000, 0);    // outside
  SoldierOf(13, {centre.x, centre.y + 1}, own, 1000, 0);       // own
  SoldierOf(14, {centre.x + 1, centre.y}, ally, 1000, 0);      // allied
  // A soldier covering two cells counts on both.
  SoldierOf(15, {centre.x - 5, centre.y}, enemy, 100, 0);
  map.Cell(centre.x - 4, centre.y).contents.occupant = -15;
  // An armed enemy building adds its type's attack; an unarmed one nothing.
  cTown& theirs = map.AddTown(2, 2);
  cBuildingType& tower = map.DefineBuildingType(30, nullptr);
  tower.tag = 0x800;
  tower.UtoC = 7000;
  cBuildingType& hut = map.DefineBuildingType(31, nullptr);
  hut.UtoC = 90000;
  for (auto [slot, type] : {std::pair{20, &tower}, {21, &hut}}) {
    cUnit& b = map.PlaceUnit(slot, centre.x + 10 + slot, centre.y, nullptr, Part::Building);
    b.building->info[0].town = &theirs;
    b.building->buildingType = type;
  }
  EXPECT_EQ(SumHostileStrengthInSquare(centre.x, centre.y, 30.0f, &own), 5 + 2 + 10 + 200 + 7000);
  EXPECT_EQ(SumHostileStrengthInSquare(centre.x, centre.y, 30.0f, &ally), 5 + 2 + 10 + 200 + 7000);
  EXPECT_EQ(SumHostileStrengthInSquare(centre.x, centre.y, 30.9f, &own), 5 + 2 + 10 + 200 + 7000)
      << "radius 30.9 reaches 31 cells too";
  EXPECT_EQ(SumHostileStrengthInSquare(centre.x, centre.y, 29.5f, &own), 200 + 7000) << "30 cells";
  // Cells outside the planner's margin are not counted.
  SoldierOf(16, {1, 50}, enemy, 3, 0);
  SoldierOf(17, {2, 50}, enemy, 4, 0);
  EXPECT_EQ(SumHostileStrengthInSquare(2, 50, 5.0f, &own), 4);
}

TEST_F(PlannerHelpersTest, TheNearestResourceBlockByBlocksAlongRowsAndColumns) {
  MapCoord out{-1, -1};
  EXPECT_FALSE(FindNearestResourceBlock(100, 100, out, 1)) << "no block of the kind";
  EXPECT_EQ(out, (MapCoord{0, 0}));
  AiResourceGrid[10][0] = 1; // only in block column 0
  EXPECT_FALSE(FindNearestResourceBlock(100, 100, out, 1));
  EXPECT_EQ(out, (MapCoord{0, 40})) << "the cell is given though the result is false";
  // Block (25, 25) holds the cell (100, 100); (27, 25) and (25, 27) lie 2 blocks away, the
  // first in row order wins; a block of another value is no candidate.
  AiResourceGrid[27][25] = 1;
  AiResourceGrid[25][27] = 1;
  AiResourceGrid[25][26] = 2;
  EXPECT_TRUE(FindNearestResourceBlock(100, 100, out, 1));
  EXPECT_EQ(out, (MapCoord{108, 100}));
  EXPECT_TRUE(FindNearestResourceBlock(100, 100, out, 2));
  EXPECT_EQ(out, (MapCoord{104, 100}));
  // The rows end at the map's height in blocks (240 / 4 = 60), and so do the columns.
  std::memset(AiResourceGrid, 0, sizeof AiResourceGrid);
  AiResourceGrid[60][25] = 1;
  AiResourceGrid[25][60] = 1;
  AiResourceGrid[59][59] = 1;
  EXPECT_TRUE(FindNearestResourceBlock(100, 100, out, 1));
  EXPECT_EQ(out, (MapCoord{236, 236}));
}

TEST_F(PlannerHelpersTest, TheGridsOfAPlayerAreReadByBlockAndClampedIntoTheGrid) {
  own.GetBlockCostAt({17, 30}) = 5;
  EXPECT_EQ(own.BlockCostGrid[3 * 64 + 2], 5);
  own.GetDamageDealtAt({511, 516}) = 9; // row 516 lies in block row 64: the last one counts
  EXPECT_EQ(own.DamageDealtGrid[63 * 64 + 63], 9);
  own.GetDamageDealtAt({-3, -20}) = 4;
  EXPECT_EQ(own.DamageDealtGrid[0], 4);
}

TEST_F(PlannerHelpersTest, MinesStorehousesAndTheComputerThatRunsAPlayer) {
  map.DefineBuildingType(40, nullptr).SpecialFlags = 1;
  map.DefineBuildingType(41, nullptr).SpecialFlags = 2;
  map.DefineBuildingType(42, nullptr).tag = 0x200;
  map.DefineBuildingType(43, nullptr).tag = 0x4;
  EXPECT_TRUE(IsMineOrStorehouseType(40));
  EXPECT_TRUE(IsMineOrStorehouseType(41));
  EXPECT_TRUE(IsMineOrStorehouseType(42));
  EXPECT_FALSE(IsMineOrStorehouseType(43));
  EXPECT_FALSE(IsMineOrStorehouseType(0));
  EXPECT_FALSE(IsMineOrStorehouseType(5000));
  own.ComputerId = 2;
  gLocalComputerId = 2;
  EXPECT_TRUE(IsLocalComputerPlayer(&own));
  gLocalComputerId = 0;
  EXPECT_FALSE(IsLocalComputerPlayer(&own));
  EXPECT_FALSE(IsLocalComputerPlayer(nullptr));
}

TEST_F(PlannerHelpersTest, TheGeneratorAnswersForItsRequest) {
  BuildingPositionGenerator& g = own.PositionGenerator;
  cTown& town = map.AddTown(1, 1);
  cTown& other = map.AddTown(3, 1);
  g.type = 12;
  g.player = &own;
  g.town = &town;
  g.foundSite = {30, 40};
  for (int32_t state : {0, 1, 2, 3}) {
    g.state = state;
    EXPECT_EQ(g.IsIdle(), state == 0);
    EXPECT_EQ(g.IsBusyWith(&town), state != 0);
    EXPECT_FALSE(g.IsBusyWith(&other));
    EXPECT_EQ(g.HasFound(), state == 2);
  }
  EXPECT_EQ(g.GetTown(), &town);
  EXPECT_TRUE(g.Matches(12, &own, &town));
  EXPECT_FALSE(g.Matches(12, &own, &other));
  EXPECT_FALSE(g.Matches(12, &enemy, &town));
  EXPECT_FALSE(g.Matches(13, &own, &town));
  EXPECT_EQ(g.GetResult(), (MapCoord{30, 40}));
  g.Reset();
  EXPECT_TRUE(g.IsIdle());
  EXPECT_EQ(g.type, 0);
  EXPECT_EQ(g.GetResult(), MapCoord());
  g = BuildingPositionGenerator();
}

TEST_F(PlannerHelpersTest, AClearedAreaSendsOnlyThePlayersSoldiersAway) {
  const MapCoord centre{100, 100};
  cUnit& inside = SoldierOf(3, Walk(centre, kDirSW, 2), own, 0, 0);
  cUnit& corner = SoldierOf(4, Walk(Walk(centre, kDirSW, 3), kDirNW, 2), own, 0, 0); // the start cell
  cUnit& foreign = SoldierOf(5, Walk(centre, kDirNE, 1), enemy, 0, 0);
  cUnit& outside = SoldierOf(6, Walk(centre, kDirSW, 4), own, 0, 0);
  ClearAreaAround(centre.x, centre.y, 6, 4, 12, &own);
  for (cUnit* unit : {&inside, &corner}) {
    UnitMicroOp current;
    ASSERT_TRUE(unit->orders.GetCurrent(current)) << unit->slotIndex;
    EXPECT_EQ(current.code, 26);
    EXPECT_EQ(current.argA, PackCell(centre.x, centre.y));
    EXPECT_EQ(current.argB, 12u);
  }
  EXPECT_FALSE(foreign.orders.HasCommands());
  EXPECT_FALSE(outside.orders.HasCommands());
}

TEST_F(PlannerHelpersTest, ACellIsReachableFromATownThroughItsRegion) {
  cGlobalMapAStarData& nav = map->regionData;
  const int32_t W = map->W, H = map->H;
  nav.landGrid = std::make_unique<uint8_t[]>(static_cast<size_t>(W) * H);
  // Region 3 on the left half, 7 on the right half, nothing labelled below row 200.
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < W; ++x)
      nav.landGrid[y * W + x] = x < 100 ? 3 : 7;
  cTown& town = map.AddTown(1, 1);
  cUnit& hall = map.PlaceUnit(30, 50, 50, nullptr, Part::Building);
  hall.building->position[0] = 50;
  hall.building->position[1] = 50;
  EXPECT_FALSE(IsCellReachableFromTown({60, 60}, &town)) << "no hall and no house";
  town.Houses = {30};
  EXPECT_TRUE(IsCellReachableFromTown({60, 60}, &town)) << "the first house's region";
  EXPECT_FALSE(IsCellReachableFromTown({150, 60}, &town)) << "another region without a route";
  EXPECT_FALSE(IsCellReachableFromTown({150, 210}, &town)) << "no region";
  nav.GetRoute(3, 7).waypoints.push_back({120, 60});
  EXPECT_TRUE(IsCellReachableFromTown({150, 60}, &town)) << "a route with waypoints";
  nav.GetRoute(3, 7).waypoints.clear();
  nav.GetRoute(7, 3).valid = 1;
  EXPECT_TRUE(IsCellReachableFromTown({150, 60}, &town)) << "a valid route";
  nav.GetRoute(3, 7).valid = 0;
  // The hall, when it lives, comes first: its cell one step down lies in region 7.
  cUnit& newHall = map.PlaceUnit(31, 150, 58, nullptr, Part::Building);
  newHall.building->position[0] = 150;
  newHall.building->position[1] = 58;
  town.TownHall = UnitHandle(&newHall);
  EXPECT_TRUE(IsCellReachableFromTown({150, 60}, &town));
  EXPECT_FALSE(IsCellReachableFromTown({60, 60}, &town));
  // A reference cell whose step down leaves the map: no way.
  newHall.building->position[1] = H - 2;
  EXPECT_FALSE(IsCellReachableFromTown({150, 60}, &town));
  nav.Reset();
}

// A building site on the spell world's map, which has effects for a shot in flight.
struct BuildSiteTest : SpellWorld {
  static constexpr int32_t kHut = 40, kDock = 41;
  void SetUp() override {
    SpellWorld::SetUp();
    map.DefineBuildingType(kHut, &map.Define(610, 2, false, 2, 3));
    map.DefineBuildingType(kDock, &map.Define(611, 2, false, 2, 2)).Na_Vode = 1;
    SetRelation(1, 2, 0);
  }
  const MapCoord anchor{20, 17};
  cPlayer* Own() const { return gGame.Players[1].Get(); }
  // The footprint's cell: r rows up-left, c cells up-right of the anchor.
  static MapCoord At(MapCoord anchor, int32_t r, int32_t c) { return Walk(Walk(anchor, kDirNW, r), kDirNE, c); }
};

TEST_F(BuildSiteTest, AFreeSiteIsZeroAndABlockedOneOne) {
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 0);
  const MapCoord last = At(anchor, 1, 2);
  map.Cell(last.x, last.y).wallTexture = 1;
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 1);
  map.Cell(last.x, last.y).wallTexture = 0;
  EXPECT_EQ(ClearBuildSite(3, 12, kHut, Own()), 1) << "the footprint leaves the planner's margin";
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kDock, Own()), 1) << "a dock on land";
  // A shot in flight over a cell of the footprint.
  cShot* shot = gWorld.shots.AddShot(last.x, last.y, Effect(72).Id, last.x, last.y, 0, 0, 0, 0, 1, -1, 0);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 1);
}

TEST_F(BuildSiteTest, OwnIdleSoldiersAreSentAwayAndAnyOtherUnitWaits) {
  cUnit& idle = Soldier(10, At(anchor, 1, 1).x, At(anchor, 1, 1).y);
  cUnit& busy = Soldier(11, At(anchor, 0, 2).x, At(anchor, 0, 2).y);
  PushUnitOrder(&busy, 5, 1, 2, 3);
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 2) << "a soldier with orders";
  EXPECT_FALSE(idle.orders.HasCommands()) << "nobody moves";
  UnitMicroOp current;
  ASSERT_TRUE(busy.orders.GetCurrent(current));
  EXPECT_EQ(current.code, 5);

  OrderStop(&busy, 2);
  const MapCoord centre = At(anchor, 1, 1); // 2 / 2 rows and 3 / 2 cells from the anchor
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 2);
  for (cUnit* unit : {&idle, &busy}) {
    ASSERT_TRUE(unit->orders.GetCurrent(current));
    EXPECT_EQ(current.code, 26);
    EXPECT_EQ(current.argA, PackCell(centre.x, centre.y));
    EXPECT_EQ(current.argB, 3u); // the larger of the footprint's sides
  }

  // Another player's soldier blocks the cell: nobody is sent away.
  OrderStop(&idle, 2);
  OrderStop(&busy, 2);
  busy.soldier->OwnerPlayer = gGame.Players[2].Get();
  EXPECT_EQ(ClearBuildSite(anchor.x, anchor.y, kHut, Own()), 1);
  EXPECT_FALSE(idle.orders.HasCommands());
}

} // namespace
} // namespace plannerhelpers_tests
