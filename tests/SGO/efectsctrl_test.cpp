// Flights and their track controllers on small worlds: the update with its heading, stretch and
// explosive hit, the cell crossing and the two grid operations, the hold, normal, fall-down,
// orbiting and random-air controllers, the saved forms of the record and of every controller
// class, and the check points of two runs of the same flights.
#include "SGO/efectsctrl.h"

#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/serialbytes.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace efectsctrl_tests {

namespace {

using fixtures::Bool;
using fixtures::Str;
using fixtures::U32;

// Copies the bits, so the byte comparisons below also tell 0.0 from -0.0, which a comparison of
// floats would not.
std::string F32(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}
std::string I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
std::string Byte(int v) { return std::string(1, static_cast<char>(v)); }

// A soldier with 1000 hit points of 1000, so that a hit shows in what is left.
cUnit& Target(fixtures::TestMap& map, int32_t slot, int32_t x, int32_t y) {
  cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier);
  unit.soldier->CurrentProps.properties[2] = unit.soldier->BaseProps.properties[2] = 1000;
  return unit;
}
int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[2]; }

struct FlightTest : testing::Test {
  fixtures::TestMap map{40, 60, fixtures::OnWorldMap{}};
  sEffectDefinition definition;
  // A reference into the global shot table, so the flight's link to its shot can be saved as a
  // slot number. The tests see slot 5 in the saved bytes as 6.
  cShot& shot = gWorld.shots.shots[5];

  void SetUp() override {
    definition.Id = 7;
    definition.turnsToHeading = 1;
    // The slot outlives the test, so its flight is replaced first. The back pointer is set last,
    // because assigning a whole flight also overwrites the pointer to its shot.
    shot.flight = cPrimyLet();
    shot.slot = 5;
    shot.definition = &definition;
    shot.flight.shot = &shot;
  }
  void TearDown() override {
    // The definition pointer leads to a member of this fixture. Clearing the records here drops it
    // while that member still exists.
    for (cShot& record : gWorld.shots.shots)
      record.Clear();
  }
  cPrimyLet& Flight() { return shot.flight; }
  // Steps the flight until its stepper stops, at most a bound of steps.
  int FlyToEnd(cPrimyLet& flight, int32_t steps, int bound = 500) {
    // Returns the number of updates made, the one that stopped the stepper included. A result
    // equal to the bound means that the flight may not have ended.
    int n = 0;
    while (flight.stepper.active != 0 && n < bound) {
      flight.Update(steps);
      ++n;
    }
    return n;
  }
};

// ---- the update ---------------------------------------------------------------------------------

TEST_F(FlightTest, TheHeadingTurnsOnlyForTurningDefinitions) {
  cPrimyLet& f = Flight();
  f.x = 10, f.y = 20, f.height = 50;
  f.stepper.active = 1;
  // No controller, no movement: the heading of a standing sprite.
  f.Update(1);
  // Without a move there is no direction to take, and the sprite ends up pointing down, as in a
  // fall.
  EXPECT_EQ(f.heading, 90.0f);
  // Update keeps the place it started from as the previous position, which is what the heading is
  // worked out from.
  EXPECT_EQ(f.prevX, 10.0f);
  EXPECT_EQ(f.prevHeight, 50.0f);

  // A fall keeps the screen x: down gives 90, a rise 270.
  f.Attach(new cFallDownTrackControler(&f, 10, 20, 100, 0, 16, 0));
  f.Update(1);
  EXPECT_EQ(f.heading, 90.0f);
  // From -100 towards 0 the height grows, which is a move up the screen.
  f.Attach(new cFallDownTrackControler(&f, 10, 20, -100, 0, 16, 0));
  f.Update(1);
  EXPECT_EQ(f.heading, 270.0f);

  // A level flight along a row to the right: angle 0; to the left: 180.
  f.subX = f.subY = 0;
  // A fall leaves the flight at sub-cell 64, 64, and the level form keeps the sub-cell it finds.
  // The offsets are zeroed so that the path runs exactly along the row.
  f.Attach(new cNormalTrackControler(&f, true, 10, 20, 14, 20, 40, 0, 0, 0, 0));
  f.Update(40);
  // Zero and negative zero compare equal, so the sign does not matter here.
  EXPECT_EQ(f.heading, -0.0f);
  f.subX = f.subY = 0;
  f.Attach(new cNormalTrackControler(&f, true, 14, 20, 10, 20, 40, 0, 0, 0, 0));
  f.Update(40);
  EXPECT_NEAR(f.heading, -180.0f, 1e-4f);

  definition.turnsToHeading = 0;
  f.Attach(new cFallDownTrackControler(&f, 10, 20, 100, 0, 16, 0));
  // Set after the attach, since constructing the controller resets the heading to 0.
  f.heading = 12.5f;
  f.Update(1);
  EXPECT_EQ(f.heading, 12.5f);
}

// The heading is saved with the shot: the same flight turns alike at every zoom.
TEST_F(FlightTest, TheHeadingIsTheSameAtEveryZoom) {
  const cZoom kept = gWorld.zoom;
  definition.arcAcceleration = 0.4f; // an arc: up, then down
  std::vector<std::vector<float>> headings;
  // The zoom is given by the half cell width: 10 makes cells 20 wide and 24 makes them 48 wide.
  for (int32_t h : {10, 24}) {
    gWorld.zoom.tileWidth = 2 * h;
    gWorld.zoom.tileHeight = h;
    cPrimyLet& f = Flight();
    // Both passes use the same slot, so the second needs a new flight with nothing left of the
    // first, and its shot has to be linked again.
    f = cPrimyLet();
    f.shot = &shot;
    f.Attach(new cBalisticTrackControler(&f, 10.0f, 20.0f, 17.0f, 31.0f, 30, 20.0f, 20.0f, 40));
    std::vector<float> turns;
    for (int i = 0; i < 12; ++i) {
      f.Update(40);
      turns.push_back(f.heading);
    }
    headings.push_back(turns);
  }
  // Put back before the first assertion, because a failing ASSERT leaves the test at once and
  // would pass the changed zoom on.
  gWorld.zoom.tileWidth = kept.tileWidth;
  gWorld.zoom.tileHeight = kept.tileHeight;
  ASSERT_EQ(headings.size(), 2u);
  // An exact comparison of floats on purpose: a heading that differs in its last bit would already
  // make two saves differ.
  EXPECT_EQ(headings[0], headings[1]);
  EXPECT_NE(headings[0].front(), headings[0].back()) << "the flight turned";
}

TEST_F(FlightTest, AnArrowAnimationStretchesTheSpriteByTheScreenMove) {
  sAnimDefinition arrow;
  arrow.id = 24;
  definition.animation = &arrow;
  cPrimyLet& f = Flight();
  f.Attach(new cNormalTrackControler(&f, true, 10, 20, 14, 20, 40, 0, 0, 0, 0));
  // The width starts at 3 to show that the stretch sets it to 1 and changes more than the length.
  f.scaleY = 3.0f;
  f.Update(40);
  // A fifth of the move on screen, which the sub-cell point's walk to the east makes.
  EXPECT_GT(f.scaleX, 0.5f);
  EXPECT_EQ(f.scaleY, 1.0f);
  arrow.id = 25;
  f.scaleX = 7.0f;
  f.Update(40);
  // Any value but the arrow's id leaves the scale alone, so 7 survives the same move.
  EXPECT_EQ(f.scaleX, 7.0f);
}

TEST_F(FlightTest, AnExplosiveShotThatHasLandedDamagesItsCellsOccupantOnce) {
  fixtures::SyncCapture capture;
  definition.Exploziv = 1;
  shot.damage = 7;
  cUnit& shooter = map.PlaceUnit(4, 30, 30, nullptr, fixtures::TestMap::Part::Soldier);
  shot.source = &shooter;
  cUnit& first = Target(map, 3, 5, 10);
  cPrimyLet& f = Flight();
  f.x = 5, f.y = 10;
  // A running stepper means that the shot is in the air, and the unit in its cell is left alone
  // until the stepper stops.
  f.stepper.active = 1;
  f.Update(1); // still flying
  EXPECT_EQ(Lives(first), 1000);

  f.stepper.active = 0;
  f.Update(1);
  // The shot's attack of 7 and the roll, from the shooter (halved: neither has an owner, which
  // counts as one owner).
  const int32_t afterHit = Lives(first);
  // A loss of at least 4 here and of at least 8 for the second unit fit together: 7 and a roll of
  // 1 or more make 8, which is halved only here.
  EXPECT_LE(afterHit, 1000 - 4);
  EXPECT_TRUE(first.behaviour.lastAttacker.Equals(&shooter));
  // The unit hit is remembered in the flight. That record keeps the next update from hurting it a
  // second time.
  EXPECT_TRUE(f.hitUnit.Equals(&first));
  f.Update(1);
  // The stopped shot is updated again over the same living unit and does no further damage.
  EXPECT_EQ(Lives(first), afterHit); // the recorded unit lives

  // It dies and another stands there; the shooter has died too.
  first.flags = 0;
  shooter.flags = 0;
  cUnit& second = Target(map, 6, 5, 10);
  // With definition 36 the hit is dealt as area damage, which takes another path: it is not
  // halved, and the dead shooter is not recorded as the attacker.
  definition.Id = 36;
  f.Update(1);
  EXPECT_LE(Lives(second), 1000 - 8) << "area damage is not halved";
  EXPECT_FALSE(second.behaviour.lastAttacker.IsValid()) << "a dead shooter is not remembered";

  std::vector<uint16_t> lines;
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
    if (e.Kind() == kSyncMark)
      lines.push_back(e.line);
  // Four updates made two hits, and each hit left one mark. The update in the air and the repeated
  // one added none.
  EXPECT_EQ(lines, (std::vector<uint16_t>{1973, 1973}));
}

TEST_F(FlightTest, ACellWithTheTopFlagHoldsNoUnitForShots) {
  definition.Exploziv = 1;
  const cUnit& unit = Target(map, 3, 5, 10);
  // The unit is still in the cell, but the mark hides it from the shot. No stepper was started, so
  // the shot counts as landed and only the mark prevents the hit.
  map.Cell(5, 10).contents.occupantMarked = 1;
  cPrimyLet& f = Flight();
  f.x = 5, f.y = 10;
  f.Update(1);
  EXPECT_EQ(Lives(unit), 1000);
  EXPECT_FALSE(f.hitUnit.IsValid());
}

TEST_F(FlightTest, AFlightThatIsNotExplosiveOnlyRecordsTheUnitBelow) {
  cUnit& unit = Target(map, 3, 5, 10);
  cPrimyLet& f = Flight();
  f.x = 5, f.y = 10;
  f.Update(1);
  EXPECT_EQ(Lives(unit), 1000);
  // The record is made without an explosion too, so damage and recording are separate steps of the
  // update.
  EXPECT_TRUE(f.hitUnit.Equals(&unit));
  // A flight of no shot (a unit's own) records it as well.
  cPrimyLet own;
  own.x = 5, own.y = 10;
  own.Update(1);
  EXPECT_TRUE(own.hitUnit.Equals(&unit));
}

// ---- the grid operations --------------------------------------------------------------------------

TEST_F(FlightTest, CrossingAtTheMapEdgeClampsTheCellAndStillShiftsTheStepper) {
  struct Case {
    int32_t x, y;     // the cell
    int32_t sx, sy;   // offsets before
    int32_t ex, ey;   // the cell after
    int32_t osx, osy; // offsets after
    float shiftX, shiftY;
  };
  // In the first case an offset of -70 is past the edge at -64, so 128 is added and 58 is left.
  // The cell cannot move beyond the corner, yet the offset and the stepper shift as if it had. An
  // offset of exactly 64 or -64 does not cross.
  const Case cases[] = {
      {39, 59, -70, 0, 39, 59, 58, 0, 128, 0},       // SE off the bottom right corner
      {0, 0, 70, 0, 0, 0, -58, 0, -128, 0},          // NW off the top left corner
      {0, 59, 0, -65, 0, 59, 0, 63, 0, 128},         // SW off the bottom left
      {39, 0, 0, 65, 39, 0, 0, -63, 0, -128},        // NE off the top right
      {10, 20, -70, 70, 10, 21, 58, -58, 128, -128}, // both axes inside: SE, then NE from there
      {10, 20, 64, -64, 10, 20, 64, -64, 0, 0},      // at the edges of the cell: no crossing
  };
  for (const Case& c : cases) {
    cPrimyLet f;
    f.x = static_cast<float>(c.x), f.y = static_cast<float>(c.y);
    // The current point and the end get the same shift, so what is left of the line keeps its
    // length and slope.
    f.stepper.currentX = 100, f.stepper.endX = 300, f.stepper.currentY = 50, f.stepper.endY = 70;
    int32_t sx = c.sx, sy = c.sy;
    CrossCellBoundaries(f, sx, sy, &f.stepper);
    MapCoord expected{c.ex, c.ey};
    // For the case that crosses both axes the cell is worked out with the map's own steps, the
    // second one taken from where the first ended. It replaces the cell given in the table.
    if (c.x == 10 && c.sx == -70) {
      MapCoord se, ne;
      map->StepDirection(se, 10, 20, kDirSE, 1);
      map->StepDirection(ne, se.x, se.y, kDirNE, 1);
      expected = ne;
    }
    EXPECT_EQ(f.x, static_cast<float>(expected.x)) << c.x << "," << c.y;
    EXPECT_EQ(f.y, static_cast<float>(expected.y)) << c.x << "," << c.y;
    EXPECT_EQ(sx, c.osx);
    EXPECT_EQ(sy, c.osy);
    EXPECT_EQ(f.stepper.currentX, 100 + c.shiftX);
    EXPECT_EQ(f.stepper.endX, 300 + c.shiftX);
    EXPECT_EQ(f.stepper.currentY, 50 + c.shiftY);
    EXPECT_EQ(f.stepper.endY, 70 + c.shiftY);
  }
}

TEST(FootprintMask, CoversCellsWithinFifteenOfTheCentreByItsBytes) {
  uint8_t full[32 * 32];
  std::memset(full, 1, sizeof full);
  // The full mask leaves only the range to test: 115 is 15 from the centre and covered, 116 is 16
  // away and not. The limit is the same in both directions and on both axes.
  EXPECT_TRUE(FootprintMaskCovers(full, 115, 200, 100, 200));
  EXPECT_FALSE(FootprintMaskCovers(full, 116, 200, 100, 200));
  EXPECT_TRUE(FootprintMaskCovers(full, 85, 185, 100, 200));
  EXPECT_FALSE(FootprintMaskCovers(full, 100, 184, 100, 200));
  EXPECT_FALSE(FootprintMaskCovers(full, 100, 216, 100, 200));
  uint8_t one[32 * 32] = {};
  // The centre of the map position falls on row 16, column 16. This byte stands for dx -3 and dy
  // 2, that is, the cell 97, 202 for a centre of 100, 200.
  one[(16 + 2) * 32 + (16 - 3)] = 1; // row 16 + dy, column 16 + dx
  EXPECT_TRUE(FootprintMaskCovers(one, 97, 202, 100, 200));
  // The same two offsets with the axes exchanged, dx 2 and dy -3. It would be covered if rows and
  // columns were mixed up.
  EXPECT_FALSE(FootprintMaskCovers(one, 102, 197, 100, 200));
  EXPECT_FALSE(FootprintMaskCovers(one, 100, 200, 100, 200));
}

TEST_F(FlightTest, StepDirectionFMovesBackwardForNegativeCountsAndClampsTheResult) {
  for (int dir = 0; dir < 8; ++dir) {
    float fx, fy, bx, by;
    map->StepDirectionF(20, 31, dir, -3, fx, fy);
    // The opposite direction is four further, wrapped by the mask: for direction 6, 6 + 4 = 10
    // becomes 2.
    map->StepDirectionF(20, 31, (dir + 4) & 7, 3, bx, by);
    EXPECT_EQ(fx, bx) << dir;
    EXPECT_EQ(fy, by) << dir;
    MapCoord walked;
    map->Step(walked, 20, 31, (dir + 4) & 7, 3);
    EXPECT_EQ(fx, static_cast<float>(walked.x)) << dir;
    EXPECT_EQ(fy, static_cast<float>(walked.y)) << dir;
  }
  float x, y;
  map->StepDirectionF(1, 2, kDirN, 4, x, y); // eight rows up from row 2
  EXPECT_EQ(x, 1.0f);
  // Row 2 less eight rows would be -6 and is held at 0, while the column is not touched.
  EXPECT_EQ(y, 0.0f);
  map->StepDirectionF(38, 58, kDirE, -50, x, y); // west, past column 0
  // From column 38, fifty steps west would give -12, which is held at 0.
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 58.0f);
}

// ---- hold -----------------------------------------------------------------------------------------

TEST_F(FlightTest, TheHoldControllerPlacesTheFlightAndNeverMovesIt) {
  cPrimyLet& f = Flight();
  // Values that a new controller must deal with: the heading is to be reset, while the running
  // stepper is to be left as it is.
  f.heading = 33;
  f.stepper.active = 1;
  f.Attach(new cHoldPositionTrackControler(&f, 7.5f, 9.0f, 12, -8, 77, 30.0f));
  EXPECT_EQ(f.heading, 0.0f); // reset by the base
  EXPECT_EQ(f.scaleX, 1.0f);
  EXPECT_EQ(shot.originX, 7.5f);
  EXPECT_EQ(shot.originY, 9.0f);
  EXPECT_EQ(shot.originHeight, 30.0f);
  // The controller is called directly, so nothing but its own work can change the flight, whatever
  // step count it is given.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(f.controller->Update(5));
  EXPECT_EQ(f.x, 7.5f);
  EXPECT_EQ(f.y, 9.0f);
  EXPECT_EQ(f.subX, 12);
  EXPECT_EQ(f.subY, -8);
  EXPECT_EQ(f.holdData, 77);
  EXPECT_EQ(f.height, 30.0f);
  // The hold does not stop the stepper, so such a flight does not end by itself.
  EXPECT_EQ(f.stepper.active, 1);
}

// ---- normal ---------------------------------------------------------------------------------------

TEST_F(FlightTest, ANormalFlightToItsOwnCellEndsAtOnce) {
  cPrimyLet& f = Flight();
  f.Attach(new cNormalTrackControler(&f, 5, 30, 5, 30, 3, 4, 6, 20, 40));
  // Start and target are the same cell, so there are no steps to spread the climb and the offsets
  // over, and the increments stay 0.
  EXPECT_EQ(f.climbStep, 0.0f);
  EXPECT_EQ(f.offsetStepX, 0.0f);
  EXPECT_EQ(f.offsetStepY, 0.0f);
  EXPECT_EQ(f.direction, kDirSE);
  EXPECT_EQ(shot.originX, 5.0f);
  EXPECT_EQ(shot.originHeight, 0.0f);
  const float altitude = cMapa::FlightAltitudeAt(5, 30);
  EXPECT_EQ(f.height, altitude);
  EXPECT_EQ(f.stepper.active, 1);
  f.Update(3);
  EXPECT_EQ(f.stepper.active, 0);
  // The single update still adds the climb of 3, which equals the speed.
  EXPECT_EQ(f.height, altitude + 3.0f);
  // The offsets remain at their start of 4 and 6. With increments of 0 they do not reach the end
  // values of 20 and 40.
  EXPECT_EQ(f.offsetX, 4.0f);
  EXPECT_EQ(f.offsetY, 6.0f);
}

TEST_F(FlightTest, ANormalFlightTakesTheDirectionOfItsTarget) {
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord target;
    map->Step(target, 20, 30, dir, 3);
    // A flight without a shot is enough here, since the direction is already chosen in the
    // constructor.
    cPrimyLet f;
    f.Attach(new cNormalTrackControler(&f, 20, 30, target.x, target.y, 10, 0, 0, 0, 0));
    EXPECT_EQ(f.direction, dir) << dir;
    cPrimyLet level;
    level.Attach(new cNormalTrackControler(&level, true, 20, 30, target.x, target.y, 10, 0, 0, 0, 0));
    EXPECT_EQ(level.direction, dir) << dir;
  }
  // The diagonal of the two grid axes: both steps positive is north, both negative south.
  int32_t a, b;
  GridDelta(20, 30, 20, 26, a, b);
  // Makes sure that the chosen cells do lie on the diagonal of the two axes. Otherwise the checks
  // below would test another direction.
  ASSERT_TRUE(a == b && a > 0);
  cPrimyLet north, south, still;
  north.Attach(new cNormalTrackControler(&north, 20, 30, 20, 26, 10, 0, 0, 0, 0));
  south.Attach(new cNormalTrackControler(&south, 20, 26, 20, 30, 10, 0, 0, 0, 0));
  still.Attach(new cNormalTrackControler(&still, true, 20, 30, 20, 30, 10, 0, 0, 0, 0));
  EXPECT_EQ(north.direction, 7);
  EXPECT_EQ(south.direction, 3);
  // The level form marks a flight to its own cell with -1, while the hopping form gives such a
  // flight a real direction.
  EXPECT_EQ(still.direction, -1);
}

TEST_F(FlightTest, ANormalFlightHopsAndComesDownAtTheTargetCentre) {
  cPrimyLet& f = Flight();
  f.Attach(new cNormalTrackControler(&f, 10, 40, 16, 33, 20, 0, 10, 30, -10));
  const float start = f.height;
  EXPECT_EQ(f.climb, 20.0f);
  ASSERT_LT(f.climbStep, 0.0f);
  // The climb starts at the speed, 20, and has to reach -20 for the flight to come down to its
  // starting height. That is a change of -40, and divided by the change per step it gives the
  // number of steps.
  const float n = std::round(-40.0f / f.climbStep); // the counted steps
  // The offsets are spread evenly over the counted steps: from 0 to 30 in x, and from 10 to -10,
  // that is -20, in y.
  EXPECT_FLOAT_EQ(f.offsetStepX, 30.0f / n);
  EXPECT_FLOAT_EQ(f.offsetStepY, -20.0f / n);
  float highest = start;
  int updates = 0;
  while (f.stepper.active != 0 && updates < 500) {
    f.Update(20);
    highest = std::max(highest, f.height);
    ++updates;
  }
  // One more update than counted steps: the last one finds the line finished and stops the
  // stepper.
  EXPECT_EQ(updates, static_cast<int>(n) + 1);
  EXPECT_EQ(f.x, 16.0f);
  EXPECT_EQ(f.y, 33.0f);
  EXPECT_EQ(f.subX, 0);
  EXPECT_EQ(f.subY, 0);
  EXPECT_GT(highest, start + 20.0f);
  // Rise and fall cancel out but for rounding, hence the small tolerance.
  EXPECT_NEAR(f.height, start, 0.01f);
}

TEST_F(FlightTest, TheLevelFormKeepsItsSubCellStartAndOtherwiseFliesLikeTheFirst) {
  // From a corner of the start cell the flight still ends at the target's centre.
  cPrimyLet hop;
  // Half a cell is 64, so this start lies at the corner of its cell. The line has to make up for
  // it to end at 0, 0.
  hop.subX = hop.subY = 64;
  hop.scaleX = 2.5f;
  hop.Attach(new cNormalTrackControler(&hop, true, 10, 40, 14, 36, 9, 0, 0, 0, 0));
  EXPECT_EQ(hop.subX, 64);
  EXPECT_EQ(hop.scaleX, 2.5f); // not reset
  EXPECT_EQ(hop.climb, 0.0f);
  const float altitude = hop.height;
  FlyToEnd(hop, 9);
  EXPECT_EQ(hop.stepper.active, 0);
  EXPECT_EQ(hop.x, 14.0f);
  EXPECT_EQ(hop.y, 36.0f);
  EXPECT_EQ(hop.subX, 0);
  EXPECT_EQ(hop.subY, 0);
  EXPECT_EQ(hop.height, altitude);

  // From the centre it walks the cells of the first form, level.
  cPrimyLet level, first;
  level.Attach(new cNormalTrackControler(&level, true, 10, 40, 17, 31, 9, 0, 0, 0, 0));
  first.Attach(new cNormalTrackControler(&first, 10, 40, 17, 31, 9, 0, 0, 0, 0));
  int updates = 0;
  while (first.stepper.active != 0 && updates < 500) {
    // The two flights advance side by side, so a difference shows at the update where it first
    // appears and not only at the end.
    level.Update(9);
    first.Update(9);
    ASSERT_EQ(level.x, first.x) << updates;
    ASSERT_EQ(level.y, first.y) << updates;
    ASSERT_EQ(level.subX, first.subX) << updates;
    ASSERT_EQ(level.subY, first.subY) << updates;
    ++updates;
  }
  EXPECT_EQ(level.stepper.active, 0);
  // The altitude was read from the earlier flight, which began over the same cell, 10, 40.
  EXPECT_EQ(level.height, altitude);
}

TEST_F(FlightTest, ASpeedBelowOneFliesOneStepAtATime) {
  cPrimyLet f;
  f.Attach(new cNormalTrackControler(&f, 10, 40, 12, 40, 0, 0, 0, 0, 0));
  // A speed of 0 is raised to 1. Otherwise the flight would not advance at all.
  EXPECT_EQ(f.climb, 1.0f);
  // At one step per update the flight takes far longer than the usual 500 updates allow, so the
  // bound is raised.
  EXPECT_LT(FlyToEnd(f, 1, 2000), 2000);
  EXPECT_EQ(f.x, 12.0f);
}

// ---- fall-down ------------------------------------------------------------------------------------

struct FallDownTest : FlightTest {
  void SetUp() override {
    FlightTest::SetUp();
    // A 2 x 2 building whose anchor cell is 40 high with a top of 60, the others 10.
    sObjectDefinition& shape = map.Define(300, 2, false, 2, 2);
    // The two grids differ on purpose: this one gives the height at which a fall stops, the other
    // the top that decides whether the impact counts as inside the building.
    shape.heightGrid = new int32_t[4]{40, 10, 10, 10};
    shape.shadowGrid = new int32_t[4]{60, 12, 12, 12};
    map.PlaceUnit(9, 8, 20, &shape, fixtures::TestMap::Part::Building);
  }
};

TEST_F(FallDownTest, AFallLandsOnTheBuildingsObstacleHeightWithItsUnit) {
  cPrimyLet& f = Flight();
  f.Attach(new cFallDownTrackControler(&f, 8, 20, 100, 0, 30, 5));
  EXPECT_EQ(f.trackKind, 2);
  // A fall is placed in the middle between cells: half a cell on, with sub-cell offsets of 64.
  EXPECT_EQ(f.x, 8.5f);
  EXPECT_EQ(f.y, 20.5f);
  EXPECT_EQ(f.subX, 64);
  EXPECT_EQ(f.subY, 64);
  EXPECT_EQ(f.offsetX, 5.0f);
  // The speed of 30 gets its sign from start and end: going from 100 to 0 makes it negative.
  EXPECT_EQ(f.climb, -30.0f);
  EXPECT_EQ(shot.originHeight, 100.0f);
  EXPECT_EQ(f.stepper.active, 1);
  // The step count passed in is 0 and the fall still goes on by 30, so its speed comes from the
  // constructor alone.
  f.controller->Update(0); // 70
  f.controller->Update(0); // 40, not below the obstacle
  EXPECT_EQ(f.stepper.active, 1);
  EXPECT_EQ(f.height, 40.0f);
  f.controller->Update(0); // 10: lands
  EXPECT_EQ(f.stepper.active, 0);
  // The step to 10 went below the obstacle, so the height is set back to the 40 on which the fall
  // landed.
  EXPECT_EQ(f.height, 40.0f);
  EXPECT_EQ(f.impact, 1); // 40 + 5 is below the top of 60
  EXPECT_TRUE(f.hitUnit.Equals(&gWorld.objekty.units[9]));
  // The fall ended on a unit, so it is not also reported as reaching the ground.
  EXPECT_EQ(f.groundHit, 0);
}

TEST_F(FallDownTest, AFallOntoAnEmptyCellEndsOnTheGround) {
  cPrimyLet& f = Flight();
  f.Attach(new cFallDownTrackControler(&f, 20, 30, 25, 0, 10, 0));
  f.controller->Update(0);
  // The height goes from 25 over 15 to 5, which is still above the ground, so the stepper runs on.
  f.controller->Update(0);
  EXPECT_EQ(f.stepper.active, 1);
  f.controller->Update(0); // -5
  EXPECT_EQ(f.stepper.active, 0);
  // The height is held at 0 and not left at the -5 that the last step reached.
  EXPECT_EQ(f.height, 0.0f);
  EXPECT_EQ(f.groundHit, 1);
  EXPECT_FALSE(f.hitUnit.IsValid());
  EXPECT_EQ(f.impact, 0);
  // A wall is an obstacle 1000 high.
  map.Cell(21, 30).wallTexture = 3;
  f.Attach(new cFallDownTrackControler(&f, 21, 30, 2000, 0, 1500, 0));
  f.controller->Update(0);
  // The single step goes from 2000 to 500, below the wall's 1000, so the flight is put on top of
  // it. The wall counts as ground and not as a unit.
  EXPECT_EQ(f.height, 1000.0f);
  EXPECT_EQ(f.groundHit, 1);
}

TEST_F(FallDownTest, AnUpwardFlightEndsAtHeightZero) {
  cPrimyLet& f = Flight();
  f.Attach(new cFallDownTrackControler(&f, 20, 30, 10, 50, 5, 0));
  // From 10 up to 50 the climb comes out positive. The first step then ends the flight, and no
  // ground hit is reported.
  EXPECT_EQ(f.climb, 5.0f);
  f.controller->Update(0);
  EXPECT_EQ(f.stepper.active, 0);
  EXPECT_EQ(f.height, 0.0f);
  EXPECT_EQ(f.groundHit, 0);
}

// ---- orbiting -------------------------------------------------------------------------------------

struct OrbitTest : FlightTest {
  sAnimDefinition animation;
  cUnit* unit = nullptr;
  void SetUp() override {
    FlightTest::SetUp();
    animation.frameCount = 8;
    // The sprite below is 50 high and the animation 20, which gives the height offset of 30 that
    // the tests expect.
    animation.height = 20;
    definition.animation = &animation;
    sObjectDefinition& sprite = map.Define(301, 3, false);
    sprite.Height = 50;
    unit = &map.PlaceUnit(12, 6, 14, &sprite, fixtures::TestMap::Part::Soldier);
    // The unit's own offset inside its cell. The orbit has to take it over as the flight's
    // sub-cell position.
    unit->offsetA.x = 10;
    unit->offsetA.y = -20;
  }
};

TEST_F(OrbitTest, TheOrbitIsAttachedToTheUnitAndLiftedByItsSprite) {
  cPrimyLet& f = Flight();
  f.SetOrbitTrack(16, unit);
  auto* orbit = dynamic_cast<cOrbitingTrackControler*>(f.controller.Get());
  ASSERT_NE(orbit, nullptr);
  EXPECT_EQ(f.controller->RefCount(), 1u);
  // The link goes both ways: the unit lists the shot's slot number, and the shot keeps a pointer
  // to that list.
  EXPECT_EQ(shot.attachList, &unit->attachedShots);
  EXPECT_EQ(unit->attachedShots, (std::vector<uint32_t>{5}));
  EXPECT_EQ(shot.originX, 6.0f);
  EXPECT_EQ(shot.originY, 14.0f);
  EXPECT_EQ(orbit->heightOffset, 30.0f);
  EXPECT_EQ(f.trackKind, 3);
  EXPECT_TRUE(orbit->HasOrbitRadius());
  EXPECT_EQ(f.stepper.active, 1);

  // A step of 16 turns the orbit by 0.1, so a full turn of 6.28 takes about 1005.
  EXPECT_TRUE(orbit->Update(16)); // 0.1 radians
  EXPECT_FLOAT_EQ(orbit->angle, 0.1f);
  EXPECT_EQ(f.x, 6.0f);
  EXPECT_EQ(f.y, 14.0f);
  EXPECT_EQ(f.subX, 10);
  EXPECT_EQ(f.subY, -20);
  EXPECT_FLOAT_EQ(f.offsetX, static_cast<float>(std::sin(0.1) * 16));
  // The path is a flat ellipse, half as high as it is wide: 16 across and 8 up and down, moved up
  // by the 30 of the height offset.
  EXPECT_FLOAT_EQ(f.offsetY, static_cast<float>(-30.0 - std::cos(0.1) * 8));
  EXPECT_EQ(f.impact, 1);
  EXPECT_EQ(shot.frame, 0);
  orbit->angle = 3.2f;
  orbit->Update(0);
  // The flag is set in the first half of the turn and clear in the second: 0.1 lies in the first,
  // while 3.2 is just past half of 6.28.
  EXPECT_EQ(f.impact, 0);
  EXPECT_EQ(shot.frame, 4); // 3.2 / 6.28 of 8 frames

  // The angle wraps past 6.28 to a small positive value.
  orbit->angle = 6.27f;
  // 6.27 and 0.1 make 6.37, which is past 6.28 and leaves about 0.09.
  orbit->Update(16);
  EXPECT_GT(orbit->angle, 0.0f);
  EXPECT_LT(orbit->angle, 0.1f);
  orbit->angle = 0.01f;
  // The other way round, 0.01 less 0.1 is negative and wraps to about 6.19.
  orbit->Update(-16);
  EXPECT_GT(orbit->angle, 6.0f);
}

TEST_F(OrbitTest, TheOrbitEndsWhenItsUnitDiesOrDropsTheShot) {
  cPrimyLet& f = Flight();
  f.SetOrbitTrack(16, unit);
  // Only the unit's list is emptied. The orbit looks its own slot up there, so a missing entry
  // ends it although the unit lives.
  unit->attachedShots.clear();
  EXPECT_FALSE(f.controller->Update(16));
  EXPECT_EQ(f.stepper.active, 0);

  // Attaching again puts the shot back on the list, so the second end can come from the unit's
  // flags alone.
  f.SetOrbitTrack(16, unit);
  unit->flags = 0;
  EXPECT_FALSE(f.controller->Update(16));
  EXPECT_EQ(f.stepper.active, 0);
}

TEST_F(OrbitTest, ARadiusOfZeroSitsOnTheUnit) {
  cPrimyLet& f = Flight();
  f.Attach(new cOrbitingTrackControler(&f, 0, unit, true));
  EXPECT_FALSE(f.controller->HasOrbitRadius());
  // Values set beforehand show that an orbit without a radius leaves both the flag and the frame
  // alone, however large the step.
  f.impact = 1;
  shot.frame = 5;
  f.controller->Update(400);
  EXPECT_EQ(f.offsetX, 0.0f);
  EXPECT_EQ(f.offsetY, -0.0f); // no height offset asked for
  EXPECT_EQ(f.impact, 1);
  EXPECT_EQ(shot.frame, 5);
}

// ---- random air -----------------------------------------------------------------------------------

int32_t DistanceSquared(int32_t x0, int32_t y0, const cPrimyLet& f) {
  int32_t a, b;
  GridDelta(x0, y0, static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), a, b);
  return a * a + b * b;
}

TEST_F(FlightTest, ARandomAirFlightTurnsBackIntoItsCircle) {
  cPrimyLet& f = Flight();
  // Twenty rows below the centre of a circle with radius 3, so the flight starts well outside and
  // has to turn back first.
  f.x = 20, f.y = 50;
  f.heading = 45;
  f.Attach(new cRandomAirControl(&f, 20, 30, 3));
  EXPECT_EQ(f.heading, 45.0f); // not reset
  EXPECT_EQ(f.trackKind, 4);
  EXPECT_EQ(f.stepper.active, 1);
  const int32_t start = DistanceSquared(20, 30, f);
  f.controller->Update(30);
  // The first update must give the flight a course, since it had none.
  EXPECT_TRUE(f.stepper.distanceX != 0 || f.stepper.distanceY != 0);
  int updates = 1;
  // 9 is the square of the radius of 3, and the bound ends the loop if the flight does not come
  // back.
  while (DistanceSquared(20, 30, f) > 9 && updates < 400) {
    f.controller->Update(30);
    ++updates;
  }
  EXPECT_LT(updates, 400);
  EXPECT_LT(DistanceSquared(20, 30, f), start);
  // Once inside it wanders near the circle and never flies off.
  for (int i = 0; i < 300; ++i) {
    f.controller->Update(30);
    // 25 is the square of 5, two more than the radius. The flight turns back only once it is
    // outside, so it may go somewhat past the edge.
    EXPECT_LE(DistanceSquared(20, 30, f), 25) << i;
  }
}

TEST_F(FlightTest, ARandomAirFlightAtItsCentreTakesTheFirstRandomDirection) {
  // The first draw of a new generator picks the direction: start = v mod 255, direction
  // start mod 8, taken because the flight has no vector yet.
  const uint32_t state = 16383u * 214013u + 2531011u;
  const int32_t v = static_cast<int32_t>((state >> 16) & 0x7FFF);
  const int32_t dir = (v % 255) % 8;
  // 20 x 0.69999999 is just below 14.
  const int32_t table[8][2] = {{0, 20},  {-13, 13}, {-20, 0}, {-13, -13},
                               {0, -20}, {13, -13}, {20, 0},  {13, 13}};
  cPrimyLet& f = Flight();
  f.x = 20, f.y = 30;
  f.subX = f.subY = 0;
  f.Attach(new cRandomAirControl(&f, 20, 30, 4));
  f.controller->Update(20);
  EXPECT_EQ(f.stepper.distanceX, table[dir][0]);
  EXPECT_EQ(f.stepper.distanceY, table[dir][1]);
  // One update moves the flight by the whole course, so from 0, 0 the sub-cell offsets equal it.
  EXPECT_EQ(f.subX, table[dir][0]);
  EXPECT_EQ(f.subY, table[dir][1]);
  // Inside the circle with the same step count it keeps its course.
  f.controller->Update(20);
  EXPECT_EQ(f.stepper.distanceX, table[dir][0]);
  EXPECT_EQ(f.stepper.distanceY, table[dir][1]);
}

// ---- saved forms ----------------------------------------------------------------------------------

// The saved bytes of the line stepper and of a flight around them.
std::string StepperBytes(const cLineStepper& s) {
  return Byte(1) + Bool(s.active) + F32(s.currentX) + F32(s.currentY) + F32(s.endX) + F32(s.endY) +
         I32(s.error) + I32(s.straightIncrement) + I32(s.diagonalIncrement) + I32(s.distanceX) +
         I32(s.distanceY);
}
// The trajectory goes by its type name, so its name comes before the version byte, unlike the
// stepper.
std::string TrajectoryBytes(const ShotTrajectory& t) {
  return Str("ShotTrajectory") + Byte(1) + F32(t.startHeight) + F32(t.endHeight) + F32(t.launchSpeed) +
         F32(t.baseHeight) + F32(t.gravity) + F32(t.duration) + F32(t.scale);
}
// Puts together the bytes expected for a flight. Both indexes are passed as they are saved, one
// above the slot and 0 for none, and the controller's bytes come last, so a test can append
// whatever it likes.
std::string FlightBytes(const cPrimyLet& f, int32_t unitIndex, int32_t shotIndex,
                        const std::string& controller) {
  return Byte(1) + F32(f.x) + F32(f.y) + F32(f.targetX) + F32(f.targetY) + I32(f.holdData) + I32(f.subX) +
         I32(f.subY) + F32(f.fineSubX) + F32(f.fineSubY) + StepperBytes(f.stepper) + F32(f.heading) +
         F32(f.scaleX) + F32(f.scaleY) + F32(f.prevX) + F32(f.prevY) + I32(f.prevSubY) + I32(f.prevSubX) +
         F32(f.prevHeight) + F32(f.offsetX) + F32(f.offsetY) + F32(f.offsetStepX) + F32(f.offsetStepY) +
         F32(f.height) + F32(f.climb) + F32(f.arcStartHeight) + F32(f.stopHeight) + F32(f.climbStep) +
         I32(f.trackKind) + F32(f.heightBias) + F32(f.heightBiasStep) + I32(unitIndex) + Bool(f.groundHit) +
         Bool(f.impact) + I32(f.direction) + TrajectoryBytes(f.trajectory) + F32(f.flightTime) +
         I32(shotIndex) + controller;
}

// A flight with a different value in every field.
void FillFlight(cPrimyLet& f) {
  // The float fields get 2.25, 3.25 and so on. These are exact in binary and all different, so two
  // fields saved in the wrong order change the bytes.
  float v = 1.25f;
  for (float* field : {&f.x,
                       &f.y,
                       &f.targetX,
                       &f.targetY,
                       &f.fineSubX,
                       &f.fineSubY,
                       &f.heading,
                       &f.scaleX,
                       &f.scaleY,
                       &f.prevX,
                       &f.prevY,
                       &f.prevHeight,
                       &f.offsetX,
                       &f.offsetY,
                       &f.offsetStepX,
                       &f.offsetStepY,
                       &f.height,
                       &f.climb,
                       &f.stopHeight,
                       &f.arcStartHeight,
                       &f.climbStep,
                       &f.heightBias,
                       &f.heightBiasStep,
                       &f.flightTime,
                       &f.trajectory.startHeight,
                       &f.trajectory.endHeight,
                       &f.trajectory.launchSpeed,
                       &f.trajectory.baseHeight,
                       &f.trajectory.gravity,
                       &f.trajectory.duration,
                       &f.trajectory.scale})
    *field = v += 1.0f;
  // The whole numbers go 5, 7, 9 and on, again different from field to field.
  int32_t n = 3;
  for (int32_t* field : {&f.holdData, &f.subX, &f.subY, &f.prevSubY, &f.prevSubX, &f.trackKind, &f.direction,
                         &f.stepper.error, &f.stepper.straightIncrement, &f.stepper.diagonalIncrement,
                         &f.stepper.distanceX, &f.stepper.distanceY})
    *field = n += 2;
  f.stepper.active = 1;
  f.stepper.startX = 999; // not saved
  f.stepper.currentX = 11, f.stepper.currentY = 12, f.stepper.endX = 13, f.stepper.endY = 14;
  f.groundHit = 0;
  f.impact = 1;
}

struct FlightSaveTest : FlightTest {
  fixtures::ArchiveRunner runner;
  // Plain pointers to the prototypes found in SetUp, handed to the later loads, which need them to
  // make objects by name.
  std::vector<cSerializable*> prototypes;

  void SetUp() override {
    FlightTest::SetUp();
    // The registry of a real load: the same call fills it.
    runner.Save([this](SerialArchive& archive) {
      RegisterFlightPrototypes(archive);
      for (const char* name :
           {"cPrimyLet", "ShotTrajectory", "cHoldPositionTrackControler", "cNormalTrackControler",
            "cFallDownTrackControler", "cBalisticTrackControler", "cOrbitingTrackControler",
            "cRandomAirControl", "cDirectFly", "cActionControler", "cDamageUnit", "cDamageArea",
            "cDamageAtPosition"})
        prototypes.push_back(archive.FindPrototype(name));
    });
    // A name that was not registered would only show later as a failed load, so the lookup is
    // checked here.
    for (cSerializable* p : prototypes)
      ASSERT_NE(p, nullptr);
  }
  std::string Save(cPrimyLet& f) {
    return runner.Save([&f](SerialArchive& archive) { f.Serialize(archive); });
  }
  // Returns the loader's code: 1 for success and a negative number for damaged data.
  int Load(const std::string& bytes, cPrimyLet& f) {
    return runner.Load(bytes, prototypes, [&f](SerialArchive& archive) { f.Serialize(archive); });
  }
};

TEST_F(FlightSaveTest, TheRecordWithEachTrackControllerByteForByte) {
  cUnit& target = map.PlaceUnit(17, 3, 3, nullptr, fixtures::TestMap::Part::Soldier);
  // A unit is saved as two numbers, its slot plus one and this serial, so slot 17 appears in the
  // bytes as 18 and 41.
  target.serial = 41;
  struct Case {
    cTrackControler* controller;
    std::string bytes;
  };
  auto* orbit = new cOrbitingTrackControler;
  orbit->angle = 1.5f, orbit->radius = 24, orbit->heightOffset = -6.0f, orbit->orbitedUnit = &target;
  auto* wander = new cRandomAirControl;
  // The step count of 9 is set but does not appear in the expected bytes, since it is not saved.
  wander->centreX = 30, wander->centreY = 31, wander->radius = 5, wander->lastSteps = 9;
  auto* straight = new cDirectFly;
  straight->scaleStep = 0.25f, straight->hitGroundUnits = 1, straight->stopOnLand = 0,
  straight->stopAtTarget = 1;
  // Each controller writes two version bytes, one for its own part and one for its base.
  const Case cases[] = {
      {new cHoldPositionTrackControler, Str("cHoldPositionTrackControler") + Byte(1) + Byte(1)},
      {new cNormalTrackControler, Str("cNormalTrackControler") + Byte(1) + Byte(1)},
      {new cFallDownTrackControler, Str("cFallDownTrackControler") + Byte(1) + Byte(1)},
      {new cBalisticTrackControler, Str("cBalisticTrackControler") + Byte(1) + Byte(1)},
      {orbit, Str("cOrbitingTrackControler") + Byte(1) + Byte(1) + F32(1.5f) + I32(24) + F32(-6.0f) +
                  U32(18) + U32(41)},
      {wander, Str("cRandomAirControl") + Byte(1) + Byte(1) + I32(30) + I32(31) + I32(5)},
      {straight, Str("cDirectFly") + Byte(1) + Byte(1) + F32(0.25f) + Bool(true) + Bool(false) + Bool(true)},
      {nullptr, Str("")},
  };
  for (const Case& c : cases) {
    cPrimyLet& f = Flight();
    FillFlight(f);
    f.hitUnit = &target;
    // The flight owns the controller from here on, and the next case's attach releases it. The
    // pointer in the table may be used only during its own turn.
    f.Attach(c.controller);
    const std::string name = c.controller != nullptr ? c.controller->GetTypeName() : "none";
    const std::string expected = FlightBytes(f, 18, 6, c.bytes);
    const std::string saved = Save(f);
    EXPECT_EQ(saved, expected) << name;

    cPrimyLet loaded;
    ASSERT_EQ(Load(saved, loaded), 1) << name;
    // The saved 6 leads back to slot 5, so the copy refers to the same shot as the original.
    EXPECT_EQ(loaded.shot, &shot);
    EXPECT_TRUE(loaded.hitUnit.Equals(&target));
    EXPECT_EQ(loaded.stepper.currentX, 11.0f);
    EXPECT_EQ(loaded.trajectory.scale, f.trajectory.scale);
    EXPECT_EQ(loaded.heightBiasStep, f.heightBiasStep);
    if (c.controller != nullptr) {
      ASSERT_NE(loaded.controller, nullptr) << name;
      EXPECT_EQ(loaded.controller->GetTypeName(), name);
      // The controller must refer to the flight it was loaded into and not to the one that was
      // saved.
      EXPECT_EQ(loaded.controller->object, &loaded);
      EXPECT_EQ(loaded.controller->RefCount(), 1u);
    } else {
      EXPECT_EQ(loaded.controller, nullptr);
    }
    // Saving the loaded flight again gives the same bytes, which also covers the saved fields that
    // are not compared one by one above.
    EXPECT_EQ(Save(loaded), saved) << name;
  }
  // The controllers' own fields come back; the wanderer starts a new course.
  cPrimyLet loaded;
  // The earlier wanderer was released when the next case was attached, so the variable needs a new
  // object.
  Flight().Attach(wander = new cRandomAirControl);
  wander->centreX = 30, wander->centreY = 31, wander->radius = 5, wander->lastSteps = 9;
  ASSERT_EQ(Load(Save(Flight()), loaded), 1);
  auto* back = dynamic_cast<cRandomAirControl*>(loaded.controller.Get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->centreY, 31);
  EXPECT_EQ(back->radius, 5);
  // Neither the step count nor the generator is saved. Both come back as in a new controller, 0
  // and the starting seed.
  EXPECT_EQ(back->lastSteps, 0);
  EXPECT_EQ(back->randomSeed, 16383);
}

TEST_F(FlightSaveTest, APositionThatIsNoNumberOrFarOffTheMapIsDamage) {
  struct Case {
    float x, y;
    int result;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The check is wider than the map, so a flight somewhat outside still loads: -1.5 and 1024 pass.
  // NaN, infinity, -513 and row 1031 are turned down with -2.
  const Case cases[] = {{20.5f, 30.25f, 1}, {-1.5f, -0.5f, 1}, {1024.0f, 1030.0f, 1}, {nan, 3.0f, -2},
                        {3.0f, inf, -2},    {2.4e21f, 3.0f, -2}, {-513.0f, 3.0f, -2}, {3.0f, 1031.0f, -2}};
  for (const Case& c : cases) {
    cPrimyLet& f = Flight();
    FillFlight(f);
    f.x = c.x;
    f.y = c.y;
    cPrimyLet loaded;
    EXPECT_EQ(Load(Save(f), loaded), c.result) << c.x << ", " << c.y;
  }
}

TEST_F(FlightSaveTest, ALoadedWandererTakesANewCourseAtItsNextStep) {
  cPrimyLet& f = Flight();
  f.x = 20, f.y = 30;
  f.subX = f.subY = 0;
  auto* wander = new cRandomAirControl(&f, 20, 30, 4);
  f.Attach(wander);
  // Inside its circle with a course of its own and the same step count, it keeps the course.
  f.stepper.distanceX = 5, f.stepper.distanceY = 6;
  // Equal to the count passed to Update, because a change of the step count would make the
  // controller choose a new course.
  wander->lastSteps = 20;
  wander->Update(20);
  EXPECT_EQ(f.stepper.distanceX, 5);
  EXPECT_EQ(f.subX, 5);
  // Takes back the move just made, so the saved flight stands where the new one below starts.
  f.subX = f.subY = 0;
  cPrimyLet loaded;
  ASSERT_EQ(Load(Save(f), loaded), 1);
  loaded.controller->Update(20);
  // It chooses with the first draw of a new generator, as a new wanderer without a course at
  // the same place does.
  cPrimyLet fresh;
  fresh.x = 20, fresh.y = 30;
  fresh.Attach(new cRandomAirControl(&fresh, 20, 30, 4));
  fresh.controller->Update(20);
  // Guards the comparison: if the new course happened to be 5, 6, the checks below could not tell
  // a new choice from the old course.
  ASSERT_TRUE(fresh.stepper.distanceX != 5 || fresh.stepper.distanceY != 6);
  EXPECT_EQ(loaded.stepper.distanceX, fresh.stepper.distanceX);
  EXPECT_EQ(loaded.stepper.distanceY, fresh.stepper.distanceY);
}

TEST_F(FlightTest, ACopiedFlightSharesItsController) {
  cPrimyLet& f = Flight();
  f.trajectory.duration = 4.5f;
  f.Attach(new cNormalTrackControler(&f, 10, 40, 16, 33, 20, 0, 0, 0, 0));
  cPrimyLet copy;
  // The copy has a controller of its own beforehand, so the assignment has to replace one and not
  // merely fill an empty place.
  copy.Attach(new cHoldPositionTrackControler);
  copy = f;
  EXPECT_EQ(copy.controller, f.controller);
  // Two flights hold one controller, and the count says so. It lasts until both have let go of it.
  EXPECT_EQ(f.controller->RefCount(), 2u);
  EXPECT_EQ(copy.stepper.endX, f.stepper.endX);
  EXPECT_EQ(copy.trajectory.duration, 4.5f);
  EXPECT_EQ(copy.shot, &shot);
}

TEST_F(FlightSaveTest, TheActionControllersByteForByte) {
  cUnit& target = map.PlaceUnit(17, 3, 3, nullptr, fixtures::TestMap::Part::Soldier);
  target.serial = 41;
  cRefPtr<cDamageUnit> unitDamage = AdoptRef(new cDamageUnit);
  unitDamage->damage = 12, unitDamage->countdown = 3, unitDamage->target = &target;
  cRefPtr<cActionControler> plain = AdoptRef(new cActionControler);
  cRefPtr<cDamageArea> areaDamage = AdoptRef(new cDamageArea);
  areaDamage->damage = 9, areaDamage->extentX = 2, areaDamage->extentY = 3, areaDamage->countdown = 4;
  areaDamage->randomSeed = 777; // a drawn generator is not saved
  cRefPtr<cDamageAtPosition> positionDamage = AdoptRef(new cDamageAtPosition);
  positionDamage->damage = 6, positionDamage->countdown = -2;
  // The table holds plain pointers, so the reference pointers above must live until the loop is
  // done.
  const std::pair<cActionControler*, std::string> cases[] = {
      {plain.Get(), Str("cActionControler") + Byte(1)},
      {unitDamage.Get(), Str("cDamageUnit") + Byte(1) + Byte(1) + I32(12) + I32(3) + U32(18) + U32(41)},
      {areaDamage.Get(), Str("cDamageArea") + Byte(1) + Byte(1) + I32(2) + I32(3) + I32(9) + I32(4)},
      {positionDamage.Get(), Str("cDamageAtPosition") + Byte(1) + Byte(1) + I32(6) + I32(-2)},
  };
  for (const auto& [controller, expected] : cases) {
    // A plain copy, since a structured binding cannot be captured by a lambda in C++17.
    cActionControler* action = controller;
    const std::string saved = runner.Save([action](SerialArchive& archive) {
      cSerializable* p = action;
      archive.SerializeObjectPtr(p);
    });
    EXPECT_EQ(saved, expected);
    cSerializable* loaded = nullptr;
    ASSERT_EQ(runner.Load(saved, prototypes,
                          [&loaded](SerialArchive& archive) { archive.SerializeObjectPtr(loaded); }),
              1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTypeName(), action->GetTypeName());
    // A cast succeeds only for a matching class, so each object gets its own checks, and the plain
    // action controller has no fields to compare.
    if (auto* back = dynamic_cast<cDamageUnit*>(loaded)) {
      EXPECT_EQ(back->damage, 12);
      EXPECT_EQ(back->countdown, 3);
      EXPECT_TRUE(back->target.Equals(&target));
    }
    if (auto* back = dynamic_cast<cDamageArea*>(loaded)) {
      EXPECT_EQ(back->damage, 9);
      EXPECT_EQ(back->extentX, 2);
      EXPECT_EQ(back->extentY, 3);
      EXPECT_EQ(back->countdown, 4);
      EXPECT_EQ(back->randomSeed, 16383) << "a loaded area draws a new one's sequence";
    }
    if (auto* back = dynamic_cast<cDamageAtPosition*>(loaded)) {
      EXPECT_EQ(back->damage, 6);
      EXPECT_EQ(back->countdown, -2);
    }
    // The loaded object came back as a plain pointer that no reference pointer has taken over, so
    // the test deletes it.
    delete loaded;
  }
}

TEST_F(FlightSaveTest, BadVersionsThrowMinusTen) {
  cPrimyLet& f = Flight();
  FillFlight(f);
  f.Attach(new cOrbitingTrackControler);
  const std::string good = Save(f);
  // The offsets of the version bytes: the record's, the stepper's, the trajectory's and the
  // controller's own and base parts.
  const size_t stepper = 1 + 9 * 4;
  // Counted back from the end: the shot index and the flight time take 4 bytes each, and the
  // trajectory takes 29, its version and seven floats.
  const size_t trajectory = FlightBytes(f, 0, 6, "").size() - 4 - 4 - 29;
  // The orbit's data takes 20 bytes: angle, radius, height offset and the two numbers of its unit.
  // The two version bytes stand right before it.
  const size_t controller = good.size() - (4 + 4 + 4 + 8) - 2;
  ASSERT_EQ(good[stepper], 1);
  // The type name takes 19 bytes, its 14 letters and 5 more. Finding it here proves the offset
  // before any byte is changed.
  ASSERT_EQ(good.substr(trajectory - 19, 19), Str("ShotTrajectory"));
  ASSERT_EQ(good[trajectory], 1);
  ASSERT_EQ(good[controller], 1);
  // Five positions with two versions each. Version 1 is the one accepted, and its two neighbours
  // must both fail.
  for (size_t at : {size_t(0), stepper, trajectory, controller, controller + 1})
    for (char version : {0, 2}) {
      std::string bad = good;
      bad[at] = version;
      cPrimyLet loaded;
      EXPECT_EQ(Load(bad, loaded), -10) << at << " " << int(version);
    }
}

TEST_F(FlightSaveTest, SavedIndexesOfZeroLeaveNoneAndOthersOutsideTheirTablesAreDamage) {
  cPrimyLet& f = Flight();
  FillFlight(f);
  const std::string plain = FlightBytes(f, 0, 0, Str(""));
  cPrimyLet loaded;
  // The pointer is set beforehand, so a null afterwards shows that the saved 0 cleared it and it
  // was not merely empty from the start.
  loaded.shot = &shot;
  ASSERT_EQ(Load(plain, loaded), 1);
  EXPECT_EQ(loaded.shot, nullptr);
  EXPECT_FALSE(loaded.hitUnit.IsValid());
  // Slot 0 and the probe slots hold no unit, record 0 and 2048 on no shot.
  for (int32_t unitIndex : {1, 1001, 1002, -4})
    EXPECT_EQ(Load(FlightBytes(f, unitIndex, 0, Str("")), loaded), -1) << unitIndex;
  for (int32_t shotIndex : {1, 2049, -1})
    EXPECT_EQ(Load(FlightBytes(f, 0, shotIndex, Str("")), loaded), -1) << shotIndex;
  // The highest indexes that still fit: 1000 means unit slot 999, and 2048 means shot record 2047.
  ASSERT_EQ(Load(FlightBytes(f, 1000, 2048, Str("")), loaded), 1);
  EXPECT_EQ(loaded.shot, &gWorld.shots.shots[2047]);
}

TEST_F(FlightSaveTest, AControllerSlotTakesOnlyATrackControllerThatCanBeMade) {
  cPrimyLet& f = Flight();
  FillFlight(f);
  // The list mixes the bare base of the track controllers, registered classes of the wrong kind
  // and a name that nothing is registered under. All of them give -2 and leave the flight without
  // a controller.
  for (const char* name : {"cTrackControler", "cDamageUnit", "cActionControler", "cShot", "cNoSuchThing"}) {
    cPrimyLet loaded;
    EXPECT_EQ(Load(FlightBytes(f, 0, 0, Str(name) + Byte(1) + Byte(1)), loaded), -2) << name;
    EXPECT_EQ(loaded.controller, nullptr);
  }
}

// ---- check points across runs ------------------------------------------------------------------

TEST_F(FlightTest, TwoRunsOfTheSameFlightsGiveTheSameCheckPoints) {
  definition.Exploziv = 1;
  // Counts over both runs and is not reset between them, so 6 after the first must become 12 after
  // the second.
  int32_t hits = 0;
  const auto run = [this, &hits]() {
    // The same targets, fresh, for each run.
    for (int32_t k = 0; k < 6; ++k) {
      // The soldier of the run before is deleted and its pointer cleared before the unit is placed
      // anew. In the first run the pointer is null, and deleting null does nothing.
      delete std::exchange(gWorld.objekty.units[20 + k].soldier, nullptr);
      cUnit& unit = Target(map, 20 + k, 4 + 2 * k, 40 - k);
      // The unit's generator goes back to its starting value, since a generator that had moved on
      // would roll differently in the second run.
      unit.randomSeed = 16383;
    }
    // Opened after the targets are placed, so the capture holds only what the flights and their
    // hits record.
    fixtures::SyncCapture capture;
    for (int32_t k = 0; k < 6; ++k) {
      const cUnit& unit = gWorld.objekty.units[20 + k];
      cPrimyLet& f = Flight();
      // The speeds run from 7 to 12 and the targets differ in distance, so the six flights take
      // different numbers of steps.
      f.Attach(new cNormalTrackControler(&f, 20, 30, unit.cellX, unit.cellY, 7 + k, 0, 0, 0, 0));
      FlyToEnd(f, 7 + k); // the last step lands on the unit
      f.Update(7 + k);
    }
    // The check points by source, kind, line and value (each capture numbers from 0 again; the
    // name of the source is entered only the first time).
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t, uint32_t>> points;
    for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
      points.emplace_back(e.tag, e.line, e.value, e.sequence);
    // A unit with less than 1000 left was hit. Comparing the check points would prove little if
    // the shots had missed in both runs.
    for (int32_t k = 0; k < 6; ++k)
      hits += Lives(gWorld.objekty.units[20 + k]) < 1000 ? 1 : 0;
    return points;
  };
  const auto first = run();
  EXPECT_EQ(hits, 6);
  const auto second = run();
  EXPECT_EQ(hits, 12);
  EXPECT_GT(first.size(), 6u) << "the flights' and the hits' check points";
  // Compares the whole sequence, so a check point that is missing, added, moved or different in
  // value makes the runs unequal.
  EXPECT_TRUE(first == second);
}

} // namespace

}  // namespace efectsctrl_tests
