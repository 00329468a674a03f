// The obstacle height of a cell (walls, the height tables of a building's footprint, soldiers
// and dead buildings, occupant marks beyond the footprint's tables), the two obstacle tests with
// the shooter's own building and the relations of its player, the arc-raising measure, and the
// four line walks over a small world with a building, walls and open ground.
#include "SGO/flighttrace.h"

#include "SGO/sgo.h"
#include "fixtures/testmap.h"
#include "utils/roundingguard.h"
#include "utils/shottrajectory.h"
#include "utils/utils.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// ---- obstacle tests and walks ------------------------------------------------------------------

// A 6 x 6 building (every place 40 high) in the town of player 2, anchored at (15, 30); the
// shooter is player 1. Cells are named by their steps (a toward NW, b toward NE) from the anchor.
struct TraceTest : testing::Test {
  static constexpr int32_t kBuilding = 8;
  static constexpr int32_t kSoldier = 9;
  fixtures::TestMap map{30, 44, fixtures::OnWorldMap{}};
  cUnit* building = nullptr;

  void SetUp() override {
    sObjectDefinition& shape = map.Define(400, 2, false, 6, 6);
    shape.heightGrid = new int32_t[36];
    shape.shadowGrid = new int32_t[36];
    for (int i = 0; i < 36; ++i)
      shape.heightGrid[i] = 40, shape.shadowGrid[i] = 90;
    building = &map.PlaceUnit(kBuilding, 15, 30, &shape, fixtures::TestMap::Part::Building);
    for (int32_t a = 0; a < 6; ++a)
      for (int32_t b = 0; b < 6; ++b) {
        const MapCoord cell = At(a, b);
        if (a != 0 || b != 0)
          map.Cell(cell.x, cell.y).contents.occupant = -kBuilding;
      }
    building->building->info[0].town = &map.AddTown(1, 2);
    map.AddPlayer(1);
    SetRelation(kRelationHostile);
    // A wall across the line a = -6 and a soldier on the line a = -3.
    const MapCoord wall = At(-6, 3);
    map.Cell(wall.x, wall.y).wallTexture = 1;
    const MapCoord soldier = At(-3, 3);
    map.PlaceUnit(kSoldier, soldier.x, soldier.y, nullptr, fixtures::TestMap::Part::Soldier);
  }
  // The cell a steps toward NW and b toward NE of the building's anchor.
  MapCoord At(int32_t a, int32_t b) {
    MapCoord first, cell;
    map->Step(first, 15, 30, kDirNW, a);
    map->Step(cell, first.x, first.y, kDirNE, b);
    return cell;
  }
  static void SetRelation(int32_t code) { gGame.Relations[1][2] = code; }
};

TEST_F(TraceTest, ABlockedCellStopsEveryFlightBelowTheSkyButNeverOneThatLooksForBuildings) {
  const MapCoord wall = At(-6, 3);
  cUnit* unit;
  float top;
  bool nearHalf;
  EXPECT_EQ(CellObstacleHeight(wall.x, wall.y, unit, top, nearHalf), 1000.0f);
  EXPECT_TRUE(BlocksFlight(1015.9f, wall.x, wall.y, 0));
  EXPECT_TRUE(BlocksFlight(-30.0f, wall.x, wall.y, 0));
  EXPECT_FALSE(BlocksFlight(1016.0f, wall.x, wall.y, 0));
  EXPECT_FALSE(BlocksFlight(0.0f, wall.x, wall.y, 0));
  for (int32_t code : {kRelationHostile, kRelationNeutral, kRelationAllied}) {
    SetRelation(code);
    EXPECT_FALSE(BlocksFlightForPlayer(10.0f, wall.x, wall.y, 1, 0));
  }
}

TEST_F(TraceTest, ABuildingStopsFlightsUpToSixteenAboveItsHeightExceptItsOwnShots) {
  const MapCoord cell = At(2, 3);
  EXPECT_TRUE(BlocksFlight(55.0f, cell.x, cell.y, 0));
  EXPECT_TRUE(BlocksFlight(1.0f, cell.x, cell.y, 0));
  EXPECT_FALSE(BlocksFlight(56.0f, cell.x, cell.y, 0));
  EXPECT_FALSE(BlocksFlight(0.0f, cell.x, cell.y, 0));
  EXPECT_FALSE(BlocksFlight(55.0f, cell.x, cell.y, kBuilding));
  // The soldier's cell, open ground and the building after its death stop nothing.
  const MapCoord soldier = At(-3, 3);
  EXPECT_FALSE(BlocksFlight(5.0f, soldier.x, soldier.y, 0));
  EXPECT_FALSE(BlocksFlight(5.0f, At(-1, 1).x, At(-1, 1).y, 0));
  building->flags = 0;
  EXPECT_FALSE(BlocksFlight(5.0f, cell.x, cell.y, 0));
}

TEST_F(TraceTest, OnlyABuildingOfANonHostileOwnerStopsAFlightForAPlayer) {
  const MapCoord cell = At(2, 3);
  struct Case {
    int32_t relation;
    float height;
    int32_t self;
    bool blocked;
  };
  for (const Case& c : std::vector<Case>{{kRelationHostile, 30, 0, false},
                                         {kRelationNeutral, 30, 0, true},
                                         {kRelationAllied, 30, 0, true},
                                         {kRelationAllied, 55, 0, true},
                                         {kRelationAllied, 56, 0, false},
                                         {kRelationAllied, 0, 0, false},
                                         {kRelationAllied, 30, kBuilding, false}}) {
    SetRelation(c.relation);
    EXPECT_EQ(BlocksFlightForPlayer(c.height, cell.x, cell.y, 1, c.self), c.blocked)
        << c.relation << " " << c.height << " " << c.self;
  }
  // A building of a town without an owner, or of no town, stops no player's flight.
  SetRelation(kRelationAllied);
  building->building->info[0].town->OwnerPlayer = nullptr;
  EXPECT_FALSE(BlocksFlightForPlayer(30.0f, cell.x, cell.y, 1, 0));
  building->building->info[0].town = nullptr;
  EXPECT_FALSE(BlocksFlightForPlayer(30.0f, cell.x, cell.y, 1, 0));
}

TEST_F(TraceTest, TheClearanceRatioLiftsTheCurveSixteenAboveTheObstacleAtThreeTimes) {
  ShotTrajectory arc;
  arc.Init(0.0f, 0.0f, 20.0f, 0.2f);
  const MapCoord cell = At(2, 3);
  // Early in the flight the curve is lowest at t - 1: the ratio is taken there.
  float ratio = 1.0f;
  ArcClearanceRatio(arc, 3.0f, cell.x, cell.y, ratio);
  const float lowest = arc.GetHeight(2.0f);
  ASSERT_LT(lowest, arc.GetHeight(3.0f));
  EXPECT_EQ(ratio, 56.0f / lowest);
  // At the end of the flight, t + 1 is clamped to the end, where the curve is back on the ground
  // (no ratio from there): the one at t - 1 counts.
  ratio = 1.0f;
  ArcClearanceRatio(arc, 20.0f, cell.x, cell.y, ratio);
  EXPECT_EQ(ratio, 56.0f / arc.GetHeight(19.0f));
  // A larger ratio stays; a curve already clear, or a cell without an obstacle, changes nothing.
  ratio = 1000.0f;
  ArcClearanceRatio(arc, 3.0f, cell.x, cell.y, ratio);
  EXPECT_EQ(ratio, 1000.0f);
  arc.Init(60.0f, 60.0f, 20.0f, 0.2f);
  ratio = 1.0f;
  ArcClearanceRatio(arc, 3.0f, cell.x, cell.y, ratio);
  EXPECT_EQ(ratio, 1.0f);
  arc.Init(0.0f, 0.0f, 20.0f, 0.2f);
  ArcClearanceRatio(arc, 3.0f, At(-1, 1).x, At(-1, 1).y, ratio);
  EXPECT_EQ(ratio, 1.0f);
}

TEST_F(TraceTest, TheFourWalksOverBuildingWallsAndOpenGround) {
  // Lines along b from -3 to 9 (12 cells), at a = 3 through the building, a = -3 over the
  // soldier, a = -6 through the wall; and a longer one through the building from b = -9 to 15.
  struct Line {
    int32_t a, b0, b1;
  };
  const Line through{3, -3, 9}, open{-3, -3, 9}, walled{-6, -3, 9}, longer{3, -9, 15};
  struct Case {
    Line line;
    float h;       // start and end height
    float gravity; // of the arcs
    int32_t self;
    // arc, arc for a hostile and an allied player, straight, straight hostile and allied
    bool blocked[6];
  };
  const std::vector<Case> cases = {
      // Level arcs fly 1.5 times their height: 45 stops at the building's 40 + 16, 60 does not.
      {through, 30, 0, 0, {true, false, true, true, false, true}},
      {through, 40, 0, 0, {false, false, false, true, false, true}},
      {through, 30, 0, kBuilding, {false, false, false, false, false, false}},
      {through, 60, 0, 0, {false, false, false, false, false, false}},
      // An arc that rises over the building in the middle of a long flight.
      {longer, 30, 0.01f, 0, {false, false, false, true, false, true}},
      {open, 10, 0, 0, {false, false, false, false, false, false}},
      {walled, 100, 0, 0, {true, false, false, true, false, false}},
      {walled, 0, 0, 0, {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    const MapCoord s = At(c.line.a, c.line.b0), t = At(c.line.a, c.line.b1);
    int32_t da, db;
    GridDelta(s.x, s.y, t.x, t.y, da, db);
    ASSERT_EQ(da, 0);
    ASSERT_EQ(db, c.line.b1 - c.line.b0);
    const auto sx = static_cast<float>(s.x), sy = static_cast<float>(s.y);
    const auto tx = static_cast<float>(t.x), ty = static_cast<float>(t.y);
    bool got[6];
    got[0] = TraceFlightLine(sx, sy, tx, ty, 16, c.h, c.h, c.self, c.gravity);
    SetRelation(kRelationHostile);
    got[1] = TraceFlightLineToTarget(sx, sy, tx, ty, 16, c.h, c.h, 1, c.self, c.gravity);
    got[4] = TraceStraightLineToTarget(sx, sy, tx, ty, 16.0f, c.h, c.h, 1, c.self);
    SetRelation(kRelationAllied);
    got[2] = TraceFlightLineToTarget(sx, sy, tx, ty, 16, c.h, c.h, 1, c.self, c.gravity);
    got[5] = TraceStraightLineToTarget(sx, sy, tx, ty, 16.0f, c.h, c.h, 1, c.self);
    got[3] = TraceStraightLine(sx, sy, tx, ty, 16.0f, c.h, c.h, c.self);
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(got[k], c.blocked[k]) << "line a=" << c.line.a << " h=" << c.h << " self=" << c.self
                                      << " walk " << k;
  }
}

TEST_F(TraceTest, AStraightFlightRisesLinearlyAndStepCountsBelowOneCountAsOne) {
  // Rising from 0 to 120 over 12 cells, the flight meets the building (b 0..5) at heights from
  // 30 to 60; starting at 60 it passes over it.
  const MapCoord s = At(3, -3), t = At(3, 9);
  const auto sx = static_cast<float>(s.x), sy = static_cast<float>(s.y);
  const auto tx = static_cast<float>(t.x), ty = static_cast<float>(t.y);
  EXPECT_TRUE(TraceStraightLine(sx, sy, tx, ty, 16.0f, 0.0f, 120.0f, 0));
  EXPECT_FALSE(TraceStraightLine(sx, sy, tx, ty, 16.0f, 60.0f, 120.0f, 0));
  // Falling onto the far side of the building from above.
  EXPECT_TRUE(TraceStraightLine(sx, sy, tx, ty, 16.0f, 120.0f, 0.0f, 0));
  // A step count of 0, a negative one or a fraction still ends the walk with the same answer.
  for (float steps : {0.0f, -3.0f, 0.5f, 1.0f})
    EXPECT_TRUE(TraceStraightLine(sx, sy, tx, ty, steps, 30.0f, 30.0f, 0)) << steps;
  for (int32_t steps : {0, -3, 1})
    EXPECT_TRUE(TraceFlightLine(sx, sy, tx, ty, steps, 30.0f, 30.0f, 0, 0.0f)) << steps;
  // A walk to the start's own cell has no duration: it tests that cell at the start height.
  const MapCoord inside = At(2, 2);
  const auto ix = static_cast<float>(inside.x), iy = static_cast<float>(inside.y);
  EXPECT_TRUE(TraceStraightLine(ix, iy, ix, iy, 16.0f, 50.0f, 500.0f, 0));
  EXPECT_FALSE(TraceStraightLine(ix, iy, ix, iy, 16.0f, 56.0f, 0.0f, 0));
  EXPECT_TRUE(TraceFlightLine(ix, iy, ix, iy, 16, 30.0f, 30.0f, 0, 1.0f));
}

// A walk's duration is the sum of (steps taken) / n over its flight steps, in floats, in the
// rounding mode of the moment: whole flight steps and a rest, one that ends on a whole flight
// step (the step after the arrival takes none), a walk of no steps, flight steps longer than
// the walk, and walks whose rest does not divide evenly, both with rounding to nearest and
// toward zero.
TEST(FlightWalkDuration, IsTheSumOfTheFlightStepsFractions) {
  struct Line {
    int x0, y0, x1, y1;
  };
  const Line lines[] = {{64, 64, 704, 704},       {64, 64, 64, 64},     {64, 64, 65, 64},
                        {10, 120, 1354, 40},      {64, 64, -3000, 900}, {127, 0, 64, 6464},
                        {64, 64, 64 + 4 * 37, 64}};
  for (const bool truncating : {false, true}) {
    for (const Line& l : lines) {
      for (const int32_t n : {1, 3, 4, 7, 16, 37, 100000}) {
        cLineStepper walked, summed;
        walked.Init(l.x0, l.y0, l.x1, l.y1);
        summed = walked;
        float expected = 0.0f, got = 0.0f;
        {
          std::unique_ptr<TruncatingRoundingGuard> guard;
          if (truncating)
            guard = std::make_unique<TruncatingRoundingGuard>();
          while (summed.active != 0)
            expected += static_cast<float>(TakeFlightSteps(summed, n)) / static_cast<float>(n);
          got = FlightWalkDuration(walked, n);
        }
        EXPECT_EQ(got, expected) << l.x1 << "," << l.y1 << " n " << n << (truncating ? " truncating" : "");
        EXPECT_EQ(walked.active, 0);
        EXPECT_EQ(walked.currentX, summed.currentX);
        EXPECT_EQ(walked.currentY, summed.currentY);
        EXPECT_EQ(walked.error, summed.error);
      }
    }
  }
}

} // namespace
