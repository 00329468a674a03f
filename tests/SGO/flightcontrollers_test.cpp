// The ballistic and straight-flight controllers on a small world with a 6 x 6 building (40 high,
// tops 90), walls and flying units: the arc's construction with its check points, clearance
// scale, height bias and heading; its flight over open ground and into obstacles; the segment
// test's two cases; the air-unit scan's rules; the straight flight's direction words, scale,
// target, ground-unit, land and level-flight tests; and the same check points from two runs.
#include "SGO/efectsctrl.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/flighttrace.h"
#include "SGO/sgo.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Part = fixtures::TestMap::Part;

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

struct ShotFlightTest : testing::Test {
  static constexpr int32_t kBuilding = 8;
  static constexpr int32_t kFlyerType = 5;
  static constexpr int32_t kWalkerType = 6;
  fixtures::TestMap map{40, 64, fixtures::OnWorldMap{}};
  sEffectDefinition definition;
  cShot& shot = gWorld.shots.shots[5];
  cUnit* building = nullptr;
  sObjectDefinition* shape = nullptr;

  void SetUp() override {
    definition.Id = 7;
    shot.flight = cPrimyLet();
    shot.slot = 5;
    shot.definition = &definition;
    shot.flight.shot = &shot;
    shape = &map.Define(400, 2, false, 6, 6);
    shape->heightGrid = new int32_t[36];
    shape->shadowGrid = new int32_t[36];
    SetBuildingHeight(40);
    building = &map.PlaceUnit(kBuilding, 20, 44, shape, Part::Building);
    for (int32_t a = 0; a < 6; ++a)
      for (int32_t b = 0; b < 6; ++b)
        if (a != 0 || b != 0) {
          const MapCoord cell = At(a, b);
          map.Cell(cell.x, cell.y).contents.occupant = -kBuilding;
        }
    building->building->info[0].town = &map.AddTown(1, 2);
    map.AddPlayer(1);
    map.DefinePersonType(kFlyerType, true);
    map.DefinePersonType(kWalkerType);
  }
  void TearDown() override {
    for (cShot& record : gWorld.shots.shots)
      record.Clear();
  }
  void SetBuildingHeight(int32_t h) {
    for (int i = 0; i < 36; ++i)
      shape->heightGrid[i] = h, shape->shadowGrid[i] = 90;
  }
  // The cell a steps toward NW and b toward NE of the building's anchor.
  MapCoord At(int32_t a, int32_t b) {
    MapCoord first, cell;
    map->Step(first, 20, 44, kDirNW, a);
    map->Step(cell, first.x, first.y, kDirNE, b);
    return cell;
  }
  cPrimyLet& Flight() { return shot.flight; }
  cBalisticTrackControler* Arc(MapCoord from, MapCoord to, int32_t speed, float h0, float h1, int32_t offset = 0) {
    auto* arc = new cBalisticTrackControler(&Flight(), static_cast<float>(from.x), static_cast<float>(from.y),
                                            static_cast<float>(to.x), static_cast<float>(to.y), speed, h0, h1, offset);
    Flight().Attach(arc);
    return arc;
  }
  cDirectFly* Straight(MapCoord from, MapCoord to, float h0, float h1, float s0 = 1.0f, float s1 = 1.0f) {
    auto* fly = new cDirectFly(&Flight(), from.x, from.y, to.x, to.y, h0, h1, s0, s1);
    Flight().Attach(fly);
    return fly;
  }
  // Steps the controller until its stepper stops or it reports a hit; the number of steps.
  int Fly(cTrackControler& controller, int32_t steps, bool* hit = nullptr, int bound = 2000) {
    int n = 0;
    bool stopped = false;
    while (Flight().stepper.active != 0 && n < bound && !stopped) {
      stopped = !controller.Update(steps);
      ++n;
    }
    if (hit != nullptr)
      *hit = stopped;
    return n;
  }
  // A flying unit of the person type kFlyerType at a cell, at an altitude, owned by a player
  // slot, linked into the world's soldier list (its ground cell is not marked).
  cUnit& Flyer(int32_t slot, MapCoord cell, float altitude, int32_t owner) {
    cUnit& unit = map.Slot(slot);
    unit.flags = kUnitAlive;
    unit.inUse = 1;
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier = new cSoldier;
    unit.soldier->PersonRow = fixtures::TestMap::PersonRow(kFlyerType);
    if (!gGame.Players[owner])
      map.AddPlayer(owner);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.flight.x = static_cast<float>(cell.x);
    unit.flight.y = static_cast<float>(cell.y);
    unit.flight.height = altitude;
    unit.nextInList = gWorld.soldierListHead;
    if (gWorld.soldierListHead != nullptr)
      gWorld.soldierListHead->prevInList = &unit;
    gWorld.soldierListHead = &unit;
    return unit;
  }
};

std::vector<fixtures::SyncEntry> Records(fixtures::SyncCapture& capture) {
  return fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
}

// ---- ballistic construction ------------------------------------------------------------------------

TEST_F(ShotFlightTest, TheArcRecordsItsArgumentsTheClearancePassAndItsResultsInOrder) {
  definition.arcAcceleration = 0.05f;
  fixtures::SyncCapture capture;
  const MapCoord from = At(-3, -3), to = At(-3, 9);
  Arc(from, to, 16, 20.0f, 30.0f, -7);
  const std::vector<fixtures::SyncEntry> records = Records(capture);
  ASSERT_GE(records.size(), 14u);
  const std::vector<std::pair<uint16_t, uint32_t>> head = {
      {895, Bits(static_cast<float>(from.x))}, {896, Bits(static_cast<float>(from.y))},
      {897, Bits(static_cast<float>(to.x))},   {898, Bits(static_cast<float>(to.y))},
      {899, 16u},                              {900, Bits(20.0f)},
      {901, Bits(30.0f)},                      {902, static_cast<uint32_t>(-7)}};
  for (size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(records[i].line, head[i].first);
    EXPECT_EQ(records[i].value, head[i].second) << records[i].line;
    EXPECT_EQ(records[i].Kind(), records[i].line == 899 || records[i].line == 902 ? kSyncInt : kSyncFloat);
  }
  // 12 cells of 128 steps at 16 a step: 96 flight steps and the step that finds the end.
  const size_t pass = records.size() - head.size() - 4;
  ASSERT_EQ(pass, 2u * 97);
  float previous = 0.0f;
  for (size_t i = head.size(); i < head.size() + pass; i += 2) {
    EXPECT_EQ(records[i].line, 969);
    EXPECT_EQ(records[i + 1].line, 970);
    float t;
    std::memcpy(&t, &records[i].value, 4);
    EXPECT_GE(t, previous);
    previous = t;
    EXPECT_EQ(records[i + 1].value, Bits(1.0f)); // open ground: nothing to clear
  }
  EXPECT_EQ(previous, 96.0f);
  const size_t tail = head.size() + pass;
  EXPECT_EQ(records[tail].line, 975);
  EXPECT_EQ(records[tail].value, Bits(1.0f));
  EXPECT_EQ(records[tail + 1].line, 980);
  EXPECT_EQ(records[tail + 2].line, 986);
  EXPECT_EQ(records[tail + 3].line, 1026);
  EXPECT_EQ(records[tail + 3].value, Bits(Flight().arcStartHeight));

  const cPrimyLet& f = Flight();
  EXPECT_EQ(f.trackKind, 1);
  EXPECT_EQ(f.trajectory.duration, 96.0f);
  EXPECT_EQ(f.trajectory.scale, 1.0f);
  EXPECT_EQ(f.heightBias, 0.0f);
  EXPECT_EQ(f.offsetX, -7.0f);
  EXPECT_EQ(f.offsetStepX, 7.0f / 96.0f);
  EXPECT_EQ(shot.originHeight, 20.0f);
  EXPECT_EQ(f.x, static_cast<float>(from.x));
  EXPECT_EQ(f.targetY, static_cast<float>(to.y));
  EXPECT_EQ(f.prevSubY, 12 * 128 + 64);
  EXPECT_EQ(f.prevSubX, 64);
}

TEST_F(ShotFlightTest, OverOpenGroundTheArcEndsAtTheTargetWithItsTopBeyondTheMiddle) {
  definition.arcAcceleration = 0.05f;
  const MapCoord from = At(-3, -3), to = At(-3, 9);
  cBalisticTrackControler* arc = Arc(from, to, 16, 20.0f, 20.0f);
  std::vector<float> heights;
  bool hit = false;
  while (Flight().stepper.active != 0 && heights.size() < 200 && !hit) {
    hit = !arc->Update(16);
    heights.push_back(Flight().height);
  }
  EXPECT_FALSE(hit);
  ASSERT_EQ(heights.size(), 97u);
  EXPECT_EQ(Flight().x, static_cast<float>(to.x));
  EXPECT_EQ(Flight().y, static_cast<float>(to.y));
  EXPECT_NEAR(heights.back(), 20.0f, 0.01f);
  EXPECT_NEAR(heights.front(), Flight().trajectory.GetHeight(1.0f), 1e-6f);
  size_t top = 0;
  for (size_t i = 0; i < heights.size(); ++i)
    if (heights[i] > heights[top])
      top = i;
  EXPECT_GT(top, heights.size() / 2);
  EXPECT_GT(heights[top], 60.0f);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  EXPECT_EQ(Flight().groundHit, 0);
}

TEST_F(ShotFlightTest, AnObstacleUnderThePathRaisesTheArcSixteenAboveItUpToOneAndAHalf) {
  // Unscaled, the curve passes the building at about 45. (It starts a little above the ground:
  // a flight that starts exactly at the ground's height meets it at once.)
  definition.arcAcceleration = 0.012f;
  const MapCoord from = At(3, -9), to = At(3, 15);
  cBalisticTrackControler* arc = Arc(from, to, 16, 0.01f, 0.01f);
  const float scale = Flight().trajectory.scale;
  EXPECT_GT(scale, 1.1f);
  EXPECT_LT(scale, 1.5f);
  int over = 0;
  bool hit = false;
  for (int n = 0; Flight().stepper.active != 0 && n < 300 && !hit; ++n) {
    hit = !arc->Update(16);
    cUnit* unit;
    float top;
    bool nearHalf;
    const float o = CellObstacleHeight(static_cast<int32_t>(Flight().x), static_cast<int32_t>(Flight().y), unit,
                                       top, nearHalf);
    if (o <= 0.0f)
      continue;
    ++over;
    const float t = Flight().flightTime;
    for (const float at : {t, t + 1.0f, t - 1.0f})
      EXPECT_GE(Flight().trajectory.GetHeight(at), o + 16.0f - 1e-3f) << at;
  }
  EXPECT_FALSE(hit);
  EXPECT_GT(over, 20);
  EXPECT_EQ(Flight().x, static_cast<float>(to.x));

  // A building too high to clear: the scale stops at 1.5 and the arc flies into it.
  SetBuildingHeight(400);
  arc = Arc(from, to, 16, 0.01f, 0.01f);
  EXPECT_EQ(Flight().trajectory.scale, 1.5f);
  Fly(*arc, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().hitUnit.Get(), building);
  EXPECT_EQ(Flight().groundHit, 0);
  cUnit* unit;
  float top;
  bool nearHalf;
  // Stopped at the crossing into the building, not beyond its first cells.
  const float o =
      CellObstacleHeight(static_cast<int32_t>(Flight().x), static_cast<int32_t>(Flight().y), unit, top, nearHalf);
  EXPECT_TRUE(o == 400.0f || o == 0.0f);
}

TEST_F(ShotFlightTest, TheHeightBiasFadesWithinTwentyStepsOrByTheEndOfAShortFlight) {
  definition.arcAcceleration = 0.004f;
  const MapCoord from = At(3, -9), to = At(3, 15);
  cBalisticTrackControler* arc = Arc(from, to, 16, 30.0f, 30.0f);
  const float scale = Flight().trajectory.scale;
  ASSERT_GT(scale, 1.0f);
  const float bias = Flight().heightBias;
  EXPECT_EQ(bias, 30.0f - scale * 30.0f);
  EXPECT_EQ(Flight().heightBiasStep, bias / -20.0f);
  // The scaled curve with the bias starts at the launch height.
  EXPECT_NEAR(Flight().arcStartHeight + bias, 30.0f, 1e-3f);
  float previous = bias;
  for (int n = 1; n <= 25; ++n) {
    arc->Update(16);
    const float now = Flight().heightBias;
    EXPECT_GE(now, previous);
    EXPECT_LE(now, 0.0f);
    if (n == 20) {
      EXPECT_NEAR(now, 0.0f, 1e-4f);
    }
    if (n > 20) {
      EXPECT_EQ(now, 0.0f);
    }
    previous = now;
  }

  // Two cells at 16 steps: 16 flight steps, the bias gone after 15 of them.
  arc = Arc(At(3, -2), At(3, 0), 16, 30.0f, 30.0f);
  EXPECT_EQ(Flight().trajectory.duration, 16.0f);
  EXPECT_EQ(Flight().heightBiasStep, -Flight().heightBias / 15.0f);
  // One step to the next cell: the bias goes at once, also when it is 0 (no division by 0).
  Arc(At(-3, -2), At(-3, -1), 128, 30.0f, 30.0f, 12);
  EXPECT_EQ(Flight().trajectory.duration, 1.0f);
  EXPECT_EQ(Flight().heightBiasStep, 0.0f);
  EXPECT_EQ(Flight().offsetStepX, -12.0f);
  // No flight time at all (the target is the start cell): no launch speed, no offset step.
  arc = Arc(At(-3, -2), At(-3, -2), 16, 30.0f, 50.0f, 12);
  EXPECT_EQ(Flight().trajectory.duration, 0.0f);
  EXPECT_EQ(Flight().trajectory.launchSpeed, 0.0f);
  EXPECT_EQ(Flight().offsetStepX, 0.0f);
  EXPECT_FALSE(std::isnan(Flight().heightBiasStep));
  arc->Update(16);
  EXPECT_EQ(Flight().height, 30.0f);
}

TEST_F(ShotFlightTest, HeadingsUseTheDegreesOfPiAsThreePointOneFour) {
  const MapCoord from = At(-3, 3);
  MapCoord nw, diagonal, back;
  map->Step(nw, from.x, from.y, kDirNW, 3);
  map->Step(diagonal, nw.x, nw.y, kDirNE, 3);
  map->Step(nw, from.x, from.y, kDirSE, 3);
  map->Step(back, nw.x, nw.y, kDirSW, 3);
  const auto heading = [](double y, double x) {
    return static_cast<float>(-(std::atan2(y, x) * 57.3248405456543 - 45.0));
  };
  // (a, b) = (3, 3): the arc's pair (448, 448) and the straight flight's (3, 3) point the same way,
  // 0.07 degrees off the -90 that 180 / pi would give.
  Arc(from, diagonal, 16, 10.0f, 10.0f);
  EXPECT_EQ(Flight().heading, heading(1.0, -1.0));
  EXPECT_NEAR(Flight().heading, -90.0685f, 1e-3f);
  Straight(from, diagonal, 40.0f, 40.0f);
  EXPECT_EQ(Flight().heading, heading(1.0, -1.0));
  EXPECT_EQ(Flight().impact, 0);
  // (-3, -3): the straight flight's heading lies between 0 and 180, which sets its impact flag.
  Straight(from, back, 40.0f, 40.0f);
  EXPECT_EQ(Flight().heading, heading(-1.0, 1.0));
  EXPECT_EQ(Flight().impact, 1);
}

// ---- the segment test --------------------------------------------------------------------------

TEST_F(ShotFlightTest, AnArcEnteringAnObstacleStopsAtTheCrossingWithTheOccupantOrTheGround) {
  definition.arcAcceleration = 0.0f;
  // Level arcs at 20: the pass raises them by 1.5 to 30, and by the building (from the 29th
  // step) the height bias has faded; only an obstacle that reaches the flight's height stops it.
  cBalisticTrackControler* arc = Arc(At(3, -4), At(3, 4), 16, 20.0f, 20.0f);
  EXPECT_EQ(Flight().trajectory.scale, 1.5f);
  bool hit = false;
  Fly(*arc, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().hitUnit.Get(), building);
  EXPECT_EQ(Flight().groundHit, 0);
  EXPECT_NEAR(Flight().height, 30.0f, 1e-3f);
  // The stepper's point is the hit point in its cell: the flight stopped at the boundary.
  EXPECT_EQ(std::abs(Flight().subY), 64);
  EXPECT_EQ(Flight().stepper.currentY, static_cast<float>(Flight().subY + 64));

  const MapCoord wall = At(-3, 2);
  map.Cell(wall.x, wall.y).wallTexture = 3;
  arc = Arc(At(-3, -2), At(-3, 6), 16, 20.0f, 20.0f);
  Fly(*arc, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  EXPECT_EQ(Flight().groundHit, 1);
  EXPECT_EQ(std::abs(Flight().subY), 64);
  // At 45 the same arc passes over the building's 40.
  arc = Arc(At(3, -4), At(3, 4), 16, 30.0f, 30.0f);
  Fly(*arc, 16, &hit);
  EXPECT_FALSE(hit);
  EXPECT_EQ(Flight().x, static_cast<float>(At(3, 4).x));
}

TEST_F(ShotFlightTest, AFlightComingDownOnTheCellItLeavesStopsOnlyWhenItReachesTheObstacleFirst) {
  const MapCoord wall = At(-3, 2);
  map.Cell(wall.x, wall.y).wallTexture = 3;
  gWorld.mapHasWalls = 1;
  struct Case {
    MapCoord cell;  // the cell the flight leaves toward NE, at its boundary after half the step
    float oldH;     // the height before the step; after it the flight is at 20
    bool stopped;   // the flight reached the old cell's obstacle before the boundary
    cUnit* unit;    // then the unit hit, and whether the ground is hit
    uint8_t ground;
  };
  const std::vector<Case> cases = {
      {At(3, 5), 46.67f, true, building, 0}, // at 40 a quarter into the step
      {At(3, 5), 100.0f, false, nullptr, 0}, // at 40 three quarters into it
      {wall, 1326.67f, true, nullptr, 1},
      {wall, 4000.0f, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    auto* arc = Arc(c.cell, At(-6, 30), 16, 20.0f, 20.0f);
    cPrimyLet& f = Flight();
    // A constant curve at 20, the flight at the start of the last 8 steps of its cell.
    f.trajectory.Init(20.0f, 20.0f, 50.0f, 0.0f);
    f.trajectory.scale = 1.0f;
    f.heightBias = f.heightBiasStep = 0.0f;
    f.arcStartHeight = 0.0f;
    f.x = static_cast<float>(c.cell.x);
    f.y = static_cast<float>(c.cell.y);
    f.stepper.Init(64, 120, 64, 64 + 128 * 4);
    f.height = c.oldH;
    const bool goesOn = arc->Update(16);
    EXPECT_EQ(goesOn, !c.stopped) << c.oldH;
    EXPECT_EQ(f.hitUnit.Get(), c.unit) << c.oldH;
    EXPECT_EQ(f.groundHit, c.ground) << c.oldH;
    if (c.stopped) {
      EXPECT_NEAR(f.height, c.cell == wall ? 1000.0f : 40.0f, 0.05f);
      EXPECT_EQ(f.x, static_cast<float>(c.cell.x));
      EXPECT_EQ(f.y, static_cast<float>(c.cell.y));
    }
  }

  // The straight flight that comes down through the wall's 1000 on leaving it leaves the ground
  // hit unmarked and flies on (it has no unit to hit).
  auto* fly = Straight(wall, At(-3, 8), 1005.0f, 0.0f);
  Flight().fineSubY = 60.0f;
  EXPECT_TRUE(fly->Update(16));
  EXPECT_EQ(Flight().groundHit, 0);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  EXPECT_EQ(Flight().stepper.active, 1);
}

TEST_F(ShotFlightTest, AFallingStraightFlightIntoTheBuildingRecordsItsSlotAndStops) {
  fixtures::SyncCapture capture;
  auto* fly = Straight(At(3, -3), At(3, 3), 120.0f, 0.0f);
  bool hit = false;
  Fly(*fly, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().hitUnit.Get(), building);
  EXPECT_EQ(Flight().stepper.active, 0);
  EXPECT_LT(Flight().height, 56.0f);
  std::vector<uint32_t> values;
  for (const fixtures::SyncEntry& e : Records(capture))
    if (e.line == 389)
      values.push_back(e.value);
  // The unit as its slot + 1.
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), static_cast<uint32_t>(kBuilding + 1));
}

// ---- the air-unit scan ---------------------------------------------------------------------------

TEST_F(ShotFlightTest, TheAirScanHitsEnemyFlyersInTheirHeightWindowButNotFriendsOrTheShooter) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  map.AddPlayer(4);
  gGame.Relations[1][3] = kRelationHostile;
  gGame.Relations[1][4] = kRelationAllied;
  const MapCoord from = At(-3, -3), to = At(-3, 6), cell = At(-3, 2);
  struct Case {
    int32_t owner;
    float altitude;
    int32_t classCode;
    bool target, source;
    float height; // of the flight
    bool hit;
  };
  const std::vector<Case> cases = {
      {3, 100, 0, false, false, 100, true},  {3, 100, 0, false, false, 159, true},
      {3, 100, 0, false, false, 162, false}, {3, 100, 0, false, false, 38, false},
      {3, 100, 2, false, false, 100, false}, {3, 100, 2, false, false, 170, true},
      {3, 100, 2, false, false, 245, true},  {3, 100, 2, false, false, 248, false},
      {4, 100, 0, false, false, 100, false}, {4, 100, 0, true, false, 100, true},
      {3, 100, 0, false, true, 100, false},
  };
  for (const Case& c : cases) {
    cUnit& flyer = Flyer(30, cell, c.altitude, c.owner);
    flyer.visCircleMode = static_cast<uint32_t>(c.classCode);
    shot.target = c.target ? &flyer : nullptr;
    shot.source = c.source ? &flyer : nullptr;
    // A nearly level straight flight scans every step.
    auto* fly = Straight(from, to, c.height, c.height + 0.5f);
    Fly(*fly, 16);
    EXPECT_EQ(Flight().hitUnit.Get() == &flyer, c.hit)
        << c.owner << " " << c.altitude << " " << c.classCode << " " << c.height;
    if (c.hit) {
      // Met from the SW, its near side: the flight goes on.
      EXPECT_EQ(Flight().x, static_cast<float>(cell.x));
      EXPECT_EQ(Flight().y, static_cast<float>(cell.y));
      EXPECT_EQ(Flight().stepper.active, 1);
      EXPECT_EQ(Flight().impact, 0);
    }
    flyer.Clear();
    shot.target.Reset();
    shot.source.Reset();
  }
}

TEST_F(ShotFlightTest, AFlyerMetFromItsFarSideStopsTheFlightAndLargeOnesAreMetByTheirFootprint) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  // Flying toward SW and SE at once (a and b falling together) meets a small flyer from its far
  // side: the flight stops there.
  const MapCoord from = At(-3, 3);
  MapCoord se, to;
  map->Step(se, from.x, from.y, kDirSE, 4);
  map->Step(to, se.x, se.y, kDirSW, 4);
  MapCoord mid;
  map->Step(se, from.x, from.y, kDirSE, 2);
  map->Step(mid, se.x, se.y, kDirSW, 2);
  cUnit& flyer = Flyer(30, mid, 40.0f, 3);
  auto* fly = Straight(from, to, 40.0f, 40.5f);
  Fly(*fly, 16);
  EXPECT_EQ(Flight().hitUnit.Get(), &flyer);
  EXPECT_EQ(Flight().x, static_cast<float>(mid.x));
  EXPECT_EQ(Flight().y, static_cast<float>(mid.y));
  EXPECT_EQ(Flight().stepper.active, 0);
  EXPECT_EQ(Flight().impact, 0); // the flyer's own cell: the same key
  flyer.Clear();

  // A flyer with a 3 x 3 footprint beside the line is met in a cell of its footprint.
  sObjectDefinition& large = map.Define(401, 1, false, 3, 3);
  const MapCoord line = At(-3, 2);
  MapCoord centre;
  map->Step(centre, line.x, line.y, kDirSE, 1);
  cUnit& big = Flyer(31, centre, 40.0f, 3);
  big.animation = &large;
  uint8_t mask[32 * 32] = {};
  cMapa::StampFootprintMask(RowParity(centre.y), 31, big.direction, mask, 32, 32);
  bool lineCellCovered = false;
  for (int32_t b = -3; b <= 6; ++b) {
    const MapCoord c = At(-3, b);
    lineCellCovered |= FootprintMaskCovers(mask, c.x, c.y, centre.x, centre.y);
  }
  ASSERT_TRUE(lineCellCovered);
  fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 40.5f);
  Fly(*fly, 16);
  EXPECT_EQ(Flight().hitUnit.Get(), &big);
  EXPECT_TRUE(FootprintMaskCovers(mask, static_cast<int32_t>(Flight().x), static_cast<int32_t>(Flight().y),
                                  centre.x, centre.y));
  // Far from the line it is not met.
  big.flight.x += 6.0f;
  fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 40.5f);
  Fly(*fly, 16);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  big.Clear();
}

TEST_F(ShotFlightTest, AFarFlyerIsPassedByAlikeWhetherOrNotItsTestsAreRecorded) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  // One flyer on the line, the other 16 rows off it and first in the list.
  const MapCoord cell = At(-3, 2);
  cUnit& near = Flyer(30, cell, 100.0f, 3);
  const MapCoord off{cell.x, cell.y + 16};
  cUnit& far = Flyer(31, off, 100.0f, 3);
  ASSERT_EQ(gWorld.soldierListHead, &far);
  struct Outcome {
    const cUnit* hit;
    float x, y;
    int32_t active, impact;
    bool operator==(const Outcome&) const = default;
  };
  const auto run = [&] {
    Fly(*Straight(At(-3, -3), At(-3, 6), 100.0f, 100.5f), 16);
    return Outcome{Flight().hitUnit.Get(), Flight().x, Flight().y, Flight().stepper.active, Flight().impact};
  };
  const Outcome quiet = run();
  fixtures::SyncCapture capture;
  const Outcome recorded = run();
  EXPECT_EQ(quiet.hit, &near);
  EXPECT_TRUE(quiet == recorded);
  // Recorded, every scan still tests the far flyer's footprint: one inside test for each
  // eligible flyer met in the list, the far one's all false.
  size_t eligible = 0, inside = 0, insideTrue = 0;
  for (const auto& [line, value] : fixtures::SourcePoints(capture.Finish(), kEfectsCtrlSyncSource)) {
    eligible += line == 414 && value != 0;
    inside += line == 425;
    insideTrue += line == 425 && value != 0;
  }
  EXPECT_GE(eligible, 4u);
  EXPECT_EQ(inside, eligible);
  EXPECT_EQ(insideTrue, 1u) << "only the near flyer's cell";
  far.Clear();
  near.Clear();
}

TEST_F(ShotFlightTest, TheArcScansForFlyersOnItsWay) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  definition.arcAcceleration = 0.0f;
  const MapCoord cell = At(-3, 2);
  cUnit& flyer = Flyer(30, cell, 45.0f, 3);
  auto* arc = Arc(At(-3, -3), At(-3, 6), 16, 30.0f, 30.0f);
  bool hit = false;
  Fly(*arc, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().hitUnit.Get(), &flyer);
  EXPECT_EQ(Flight().x, static_cast<float>(cell.x));
  // The shooter's own flyer is never hit.
  shot.source = &flyer;
  arc = Arc(At(-3, -3), At(-3, 6), 16, 30.0f, 30.0f);
  Fly(*arc, 16, &hit);
  EXPECT_FALSE(hit);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  flyer.Clear();
}

// 60 soldiers, a third of them flying (one dead, some friendly), and 40 straight flights through
// them, the world changing between steps (flyers moving, walkers taking the flying row, flyers
// dying): each flight meets the same flyer at the same place whether its scans test only the
// listed flyers (nothing recorded) or every soldier of the list (their tests recorded).
TEST_F(ShotFlightTest, TheListedFlyersMeetWhatTheWalkOfTheWholeListMeets) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  map.AddPlayer(4);
  gGame.Relations[1][3] = kRelationHostile;
  gGame.Relations[1][4] = kRelationAllied;
  std::minstd_rand random(5);
  const auto cell = [&] {
    return MapCoord{static_cast<int32_t>(2 + random() % 36), static_cast<int32_t>(2 + random() % 28)};
  };
  std::vector<cUnit*> units;
  for (int32_t i = 0; i < 60; ++i) {
    cUnit& unit = Flyer(30 + i, cell(), 60.0f + 20.0f * static_cast<float>(i % 5), i % 4 == 0 ? 4 : 3);
    if (i % 3 != 0)
      unit.soldier->PersonRow = fixtures::TestMap::PersonRow(kWalkerType);
    units.push_back(&unit);
  }
  units[3]->flags = 0;
  struct Outcome {
    const cUnit* hit;
    float x, y, height;
    int32_t active, impact;
    bool operator==(const Outcome&) const = default;
  };
  const auto fly = [&](MapCoord from, MapCoord to, float h) {
    Fly(*Straight(from, to, h, h + 6.0f), 4);
    return Outcome{Flight().hitUnit.Get(), Flight().x,     Flight().y, Flight().height, Flight().stepper.active,
                   Flight().impact};
  };
  int met = 0;
  for (int k = 0; k < 40; ++k) {
    const MapCoord from = cell(), to = cell();
    const float h = 60.0f + static_cast<float>(random() % 90);
    const Outcome quiet = fly(from, to, h);
    Outcome recorded{};
    {
      fixtures::SyncCapture capture;
      recorded = fly(from, to, h);
    }
    EXPECT_TRUE(quiet == recorded) << "flight " << k;
    met += quiet.hit != nullptr ? 1 : 0;
    // The next step.
    gGame.Timers.AdvanceMsClock(40);
    cUnit& moved = *units[random() % units.size()];
    const MapCoord to2 = cell();
    moved.flight.x = static_cast<float>(to2.x);
    moved.flight.y = static_cast<float>(to2.y);
    units[random() % units.size()]->soldier->PersonRow = fixtures::TestMap::PersonRow(kFlyerType);
    if (k % 5 == 4)
      units[random() % units.size()]->flags = 0;
  }
  EXPECT_GT(met, 5) << "flights that met a flyer";
  for (cUnit* unit : units)
    unit->Clear();
}

// Within one step the scan meets a flyer that joined the list at its head or after its last unit,
// and passes by one that left it or died.
TEST_F(ShotFlightTest, TheFlyerScanSeesTheListChangeWithinAStep) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  const MapCoord from = At(-3, -3), to = At(-3, 6), on = At(-3, 2);
  const auto hit = [&] {
    Fly(*Straight(from, to, 100.0f, 100.5f), 16);
    return Flight().hitUnit.Get();
  };
  cUnit& walker = Flyer(29, At(-3, 4), 100.0f, 3);
  walker.soldier->PersonRow = fixtures::TestMap::PersonRow(kWalkerType);
  EXPECT_EQ(hit(), nullptr);
  // At the head.
  cUnit& first = Flyer(30, on, 100.0f, 3);
  EXPECT_EQ(hit(), &first);
  first.flags = 0;
  EXPECT_EQ(hit(), nullptr) << "dead";
  first.Clear();
  EXPECT_EQ(hit(), nullptr) << "gone";
  // After the last one.
  cUnit& last = map.Slot(31);
  last.flags = kUnitAlive;
  last.inUse = 1;
  last.soldier = new cSoldier;
  last.soldier->PersonRow = fixtures::TestMap::PersonRow(kFlyerType);
  last.soldier->OwnerPlayer = gGame.Players[3].Get();
  last.flight.x = static_cast<float>(on.x);
  last.flight.y = static_cast<float>(on.y);
  last.flight.height = 100.0f;
  map.JoinWorldList(last);
  ASSERT_EQ(walker.nextInList, &last);
  EXPECT_EQ(hit(), &last);
  // Out of the list.
  last.UnlinkFromList();
  EXPECT_EQ(hit(), nullptr) << "unlinked";
  last.Clear();
  walker.Clear();
}

// ---- the straight flight -----------------------------------------------------------------------

TEST_F(ShotFlightTest, TheStraightFlightKeepsItsDirectionInTheStepperAndStopsAtItsTarget) {
  const MapCoord from = At(-3, -3), to = At(-3, 3);
  Straight(from, to, 40.0f, 340.0f, 1.0f, 2.0f);
  const cLineStepper& s = Flight().stepper;
  EXPECT_EQ(s.distanceX, 0);
  // 6 cells (768 units) and 300 up: the direction scaled to 10000.
  const double length = std::sqrt(768.0 * 768.0 + 300.0 * 300.0);
  EXPECT_NEAR(s.distanceY, 768.0 / length * 10000.0, 1.0);
  EXPECT_NEAR(s.straightIncrement, 300.0 / length * 10000.0, 1.0);
  auto* fly = static_cast<cDirectFly*>(Flight().controller.Get());
  EXPECT_FLOAT_EQ(fly->scaleStep, 1.0f / static_cast<float>(length));
  EXPECT_EQ(fly->stopAtTarget, 1);
  EXPECT_EQ(Flight().stopHeight, 340.0f);
  int n = 0;
  while (Flight().stepper.active != 0 && n < 200) {
    fly->Update(16);
    ++n;
    EXPECT_FLOAT_EQ(Flight().scaleX, 1.0f + 16.0f * n * fly->scaleStep);
  }
  EXPECT_EQ(Flight().x, static_cast<float>(to.x));
  EXPECT_EQ(Flight().y, static_cast<float>(to.y));
  // It stops on entering the target cell, half a cell short of its centre.
  EXPECT_NEAR(Flight().scaleX, 2.0f, 0.1f);

  // Without stopAtTarget a level flight goes on past its target.
  fly = Straight(from, to, 40.0f, 40.0f);
  fly->stopAtTarget = 0;
  for (int k = 0; k < 80; ++k)
    EXPECT_TRUE(fly->Update(16));
  EXPECT_EQ(Flight().stepper.active, 1);
  int32_t a, b;
  GridDelta(from.x, from.y, static_cast<int32_t>(Flight().x), static_cast<int32_t>(Flight().y), a, b);
  EXPECT_EQ(a, 0);
  EXPECT_GT(b, 6);

  // A flight of no length stays at its start, with no scale step, and ends there at once.
  fly = Straight(from, from, 40.0f, 40.0f, 1.0f, 3.0f);
  EXPECT_EQ(fly->scaleStep, 0.0f);
  EXPECT_EQ(Flight().stepper.distanceY, 0);
  EXPECT_FALSE(fly->Update(16));
  EXPECT_EQ(Flight().stepper.active, 0);
  EXPECT_EQ(Flight().scaleX, 1.0f);
  // Only a height to go: the length is the height difference.
  fly = Straight(from, from, 40.0f, 80.0f, 1.0f, 3.0f);
  EXPECT_EQ(fly->scaleStep, 2.0f / 40.0f);
  EXPECT_EQ(Flight().stepper.straightIncrement, 10000);
}

TEST_F(ShotFlightTest, ALowStraightFlightHitsTheFirstWalkerButNeverTheShooter) {
  const MapCoord shooterCell = At(-3, 1), walkerCell = At(-3, 3), flyingCell = At(-3, 2);
  cUnit& shooter = map.PlaceUnit(21, shooterCell.x, shooterCell.y, nullptr, Part::Soldier, kWalkerType);
  cUnit& walker = map.PlaceUnit(22, walkerCell.x, walkerCell.y, nullptr, Part::Soldier, kWalkerType);
  map.PlaceUnit(23, flyingCell.x, flyingCell.y, nullptr, Part::Soldier, kFlyerType);
  shot.source = &shooter;
  struct Case {
    float height;
    bool hits;
  };
  for (const Case& c : std::vector<Case>{{40.0f, true}, {79.0f, true}, {80.0f, false}}) {
    auto* fly = Straight(At(-3, -3), At(-3, 8), c.height, c.height);
    fly->hitGroundUnits = 1;
    Fly(*fly, 16);
    EXPECT_EQ(Flight().hitUnit.Get() == &walker, c.hits) << c.height;
    if (c.hits) {
      EXPECT_EQ(Flight().x, static_cast<float>(walkerCell.x));
      EXPECT_EQ(Flight().y, static_cast<float>(walkerCell.y));
    }
  }
  // A walker whose cell has the top flag is not met.
  map.Cell(walkerCell.x, walkerCell.y).contents.occupantMarked = 1;
  auto* fly = Straight(At(-3, -3), At(-3, 8), 40.0f, 40.0f);
  fly->hitGroundUnits = 1;
  Fly(*fly, 16);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  EXPECT_EQ(Flight().x, static_cast<float>(At(-3, 8).x));
  EXPECT_EQ(Flight().y, static_cast<float>(At(-3, 8).y));
}

TEST_F(ShotFlightTest, LevelFlightsStopAtObstaclesAndOverLandWhenAsked) {
  // Into the building below its height: the building is hit, the impact flag from its tops.
  auto* fly = Straight(At(3, -3), At(3, 3), 30.0f, 30.0f);
  bool hit = false;
  Fly(*fly, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().hitUnit.Get(), building);
  EXPECT_EQ(Flight().impact, 1);
  EXPECT_EQ(Flight().y, static_cast<float>(At(3, 0).y));
  // At its height it flies over.
  fly = Straight(At(3, -3), At(3, 8), 40.0f, 40.0f);
  Fly(*fly, 16);
  EXPECT_FALSE(Flight().hitUnit.IsValid());
  EXPECT_EQ(Flight().y, static_cast<float>(At(3, 8).y));
  // A wall is found once the map has walls.
  const MapCoord wall = At(-3, 2);
  map.Cell(wall.x, wall.y).wallTexture = 3;
  fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 40.0f);
  Fly(*fly, 16);
  EXPECT_EQ(Flight().groundHit, 0);
  EXPECT_EQ(Flight().y, static_cast<float>(At(-3, 6).y));
  gWorld.mapHasWalls = 1;
  fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 40.0f);
  Fly(*fly, 16, &hit);
  EXPECT_TRUE(hit);
  EXPECT_EQ(Flight().groundHit, 1);
  EXPECT_EQ(Flight().x, static_cast<float>(wall.x));
  EXPECT_EQ(Flight().y, static_cast<float>(wall.y));

  // Over water a flight that stops on land goes on, and stops at the first land cell.
  map.FillTerrain(13);
  const MapCoord shore = At(-6, 2);
  map.Cell(shore.x, shore.y).terrainType = 5;
  for (const uint8_t water : {uint8_t{9}, uint8_t{14}}) {
    map.Cell(At(-6, 0).x, At(-6, 0).y).terrainType = water;
    fly = Straight(At(-6, -3), At(-6, 6), 40.0f, 40.0f);
    fly->stopOnLand = 1;
    Fly(*fly, 16);
    EXPECT_EQ(Flight().x, static_cast<float>(shore.x));
    EXPECT_EQ(Flight().y, static_cast<float>(shore.y));
  }
}

TEST_F(ShotFlightTest, TheStraightFlightRecordsItsDecisionsInOrder) {
  const auto lines = [](fixtures::SyncCapture& capture) {
    std::vector<uint16_t> found;
    for (const fixtures::SyncEntry& e : Records(capture))
      found.push_back(e.line);
    return found;
  };
  {
    fixtures::SyncCapture capture;
    auto* fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 80.0f);
    fly->Update(16);
    EXPECT_EQ(lines(capture), (std::vector<uint16_t>{91, 92, 93, 94, 95, 96, 161, 162, 163, 165, 166, 167, 207, 210,
                                                     233, 307, 311, 316, 374, 505, 602, 613, 634}));
  }
  {
    fixtures::SyncCapture capture;
    auto* fly = Straight(At(-3, -3), At(-3, 6), 40.0f, 40.0f);
    fly->hitGroundUnits = 1;
    fly->stopOnLand = 1;
    fly->Update(16);
    EXPECT_EQ(lines(capture), (std::vector<uint16_t>{91, 92, 93, 94, 95, 96, 161, 162, 163, 165, 166, 167, 207, 210,
                                                     478, 505, 602, 613, 616, 621, 634, 638}));
  }
}

// ---- check points across runs ------------------------------------------------------------------

TEST_F(ShotFlightTest, TwoRunsOverOneWorldGiveTheSameCheckPoints) {
  shot.ownerIndex = 1;
  map.AddPlayer(3);
  definition.arcAcceleration = 0.01f;
  Flyer(30, At(-3, 4), 60.0f, 3);
  Flyer(31, At(-6, 1), 40.0f, 3);
  const MapCoord wall = At(-6, 5);
  map.Cell(wall.x, wall.y).wallTexture = 2;
  gWorld.mapHasWalls = 1;
  const auto run = [this]() {
    fixtures::SyncCapture capture;
    for (int32_t k = 0; k < 4; ++k) {
      Fly(*Arc(At(3 - 3 * k, -6), At(3 - 3 * k, 9), 12 + k, 10.0f * k, 20.0f), 12 + k);
      Fly(*Straight(At(3 - 3 * k, -6), At(3 - 3 * k, 9), 30.0f + 20.0f * k, 10.0f), 16);
    }
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t, uint32_t>> points;
    for (const fixtures::SyncEntry& e : Records(capture))
      points.emplace_back(e.tag, e.line, e.value, e.sequence);
    return points;
  };
  const auto first = run();
  const auto second = run();
  EXPECT_GT(first.size(), 1000u);
  EXPECT_TRUE(first == second);
}

} // namespace
