// The shot step: the fades, the flight's cell lists and carried range centres, the hits of
// projectiles in flight and at rest, the explosion's property, trail puffs, the animation's
// frames and ends, the frame actions (summons, removal, placed objects, the tower shot, the
// quake) and the same check points in two runs.
#include "shotworld.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "SGO/unitaffectorimpl.h"

#include <algorithm>
#include <bit>

namespace shotstep_tests {

namespace {

using namespace shotworld;
using Step = ScriptedTrack::Step;

// Adds nothing to ShotWorld but the suite's name, and TowerShotTest builds on it. The tests script
// a record by hand, run Step on it and read its fields back. A slot of 0 afterwards means the step
// removed the record.
struct ShotStepTest : ShotWorld {};

// ---- fades ------------------------------------------------------------------------------------

TEST_F(ShotStepTest, TheFadesRemoveARecordOrEndItsFadeIn) {
  sEffectDefinition& fading = Define(10);
  // The fade is taken off alpha once a step: 1 becomes 0.5, then 0.0, where the record goes.
  fading.MizetRychl = 0.5f; // the loader's 50 / 100
  fading.Alpha = 1;
  cShot& a = Effect(10, 5, 20);
  Step(a);
  EXPECT_EQ(a.slot, 1);
  EXPECT_EQ(a.alpha, 0.5f);
  Step(a);
  EXPECT_EQ(a.slot, 0) << "0.0 is below the limit: removed on the second step";

  Define(11);
  cShot& b = Effect(11, 5, 20);
  // Draw mode 2 fades in by tintA a step. 200 + 100 = 300 is held at 255 and the mode falls back
  // to 0, which is why the mode must be set again before the next case.
  b.drawMode = 2;
  b.tintA = 100;
  b.alpha = 200;
  Step(b);
  EXPECT_EQ(b.alpha, 255.0f);
  EXPECT_EQ(b.drawMode, 0);
  b.drawMode = 2;
  b.alpha = 149.9999f;
  Step(b);
  EXPECT_EQ(b.drawMode, 2) << "249.9999 is not above the cap";

  cShot& c = Effect(11, 6, 20);
  // Draw mode 3 fades out by tintA a step: 150 becomes 50, then -50, and the record is removed.
  c.drawMode = 3;
  c.tintA = 100;
  c.alpha = 150;
  Step(c);
  EXPECT_EQ(c.alpha, 50.0f);
  Step(c);
  EXPECT_EQ(c.slot, 0);
}

TEST_F(ShotStepTest, TheTimerStepsTheRecordOfItsSlotAndNoneOutsideTheTable) {
  Define(10);
  cShot& shot = Effect(10, 5, 20);
  cGameTimer timer;
  // The timer's tag is the slot to step. 0 belongs here with the numbers outside the table,
  // because it is what a removed record holds as its slot, so no live shot answers to it.
  for (int32_t tag : {-1, 2048, 70000, 0}) {
    timer.tag = tag;
    ShotTest(&timer);
  }
  EXPECT_EQ(shot.stepCount, 0);
  timer.tag = shot.slot;
  ShotTest(&timer);
  EXPECT_EQ(shot.stepCount, 1);
}

// ---- flight -----------------------------------------------------------------------------------

TEST_F(ShotStepTest, AProjectileAbove340LeavesItsCellListAndComesBack) {
  Define(12);
  // The three points sit around the limit: 341 takes the shot to layer 3 and out of the lists,
  // exactly 340 still counts as low, and 500 takes it out again. The middle point is in a new
  // cell, so coming back must list the shot where it is now and not where it left.
  cShot& shot = Projectile(12, 10, 20, {{11, 20, 341.0f}, {12, 20, 340.0f}, {12, 20, 500.0f}});
  ASSERT_TRUE(Listed(shot, 10, 20));
  Step(shot);
  EXPECT_EQ(shot.layer, 3);
  EXPECT_FALSE(Listed(shot, 11, 20));
  EXPECT_FALSE(Listed(shot, 10, 20));
  Step(shot);
  EXPECT_EQ(shot.layer, 2);
  EXPECT_TRUE(Listed(shot, 12, 20));
  Step(shot);
  EXPECT_FALSE(Listed(shot, 12, 20));
  EXPECT_EQ(shot.slot, 1) << "still flying";
}

TEST_F(ShotStepTest, AMovingShotCarriesOnlyAPlainRangeConditionsCentre) {
  Define(12);
  // The first point stays inside cell 10 and the second enters cell 11, so only the second step
  // may touch the range centres.
  cShot& shot = Projectile(12, 10, 20, {{10.5f, 20, 10}, {11, 20, 10}});
  cConditionalDeployer* plain = AttachShotAuraDeployer(world.Row(3), shot);
  auto* plainRange = new cInRangeCondition;
  plainRange->pointX = 10;
  plainRange->pointY = 20;
  // The first deployer's own condition is replaced by a plain cInRangeCondition. The second
  // deployer keeps the one it was created with, which is the extended kind.
  plain->condition = AdoptRef<cUnitCondition>(plainRange);
  cConditionalDeployer* ex = AttachShotAuraDeployer(world.Row(3), shot);
  auto* exRange = static_cast<cInRangeCondition*>(ex->condition.Get());
  exRange->pointX = 10;
  exRange->pointY = 20;
  fixtures::SyncCapture capture;
  Step(shot); // within the cell: nothing is asked
  Step(shot);
  const Points points = PointsOf(capture.Finish(), "efects");
  EXPECT_EQ(plainRange->pointX, 11);
  EXPECT_EQ(exRange->pointX, 10) << "the extended condition stays";
  // The first step leaves ten points. The second leaves fourteen: the same ten plus the pair 1025,
  // 1028 once for each of the two deployers.
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{1013, 1015, 1017, 1019, 1049, 1056, 1057, 1069, 1115, 1116,
                                                  1013, 1015, 1017, 1019, 1025, 1028, 1025, 1028, 1049, 1056,
                                                  1057, 1069, 1115, 1116}));
  // Index 3 is 1019 of the first step (no new cell) and 13 is 1019 of the second (new cell).
  // Indexes 15 and 17 are the two 1028 points in the order the deployers were attached: 1 for the
  // plain condition that moved, 0 for the extended one that did not. A check point added to the
  // step shifts all of these.
  EXPECT_EQ(points[3].second, 0u);
  EXPECT_EQ(points[13].second, 1u);
  EXPECT_EQ(points[15].second, 1u);
  EXPECT_EQ(points[17].second, 0u);
}

// ---- hits -------------------------------------------------------------------------------------

TEST_F(ShotStepTest, AHitDamagesPoisonsAndEndsTheShot) {
  cUnit& victim = world.Soldier(5, 11, 20, 2);
  sEffectDefinition& d = Define(12);
  d.poison = 7;
  cShot& shot = Projectile(12, 10, 20, {{11, 20, 10, &victim}});
  shot.damage = 30;
  Step(shot);
  EXPECT_LT(Lives(victim), 100);
  EXPECT_EQ(victim.soldier->CurrentProps.bleeding, 7);
  EXPECT_EQ(shot.slot, 0);
  EXPECT_TRUE(gGame.AreaDeployers.empty()) << "no explosion radius";
}

TEST_F(ShotStepTest, TheHitsKindFollowsTheDefinition) {
  cUnit& victim = world.Soldier(5, 11, 20, 2);
  const struct {
    int32_t id;
    uint32_t spellKind, flyingKind;
  } cases[] = {{12, 0, 0}, {20, 1, 0}, {36, 1, 0}, {50, 1, 0}, {61, 0, 1}};
  // One soldier takes all five hits and has to outlive them, or 1078 would read 0 as it does for a
  // dead unit.
  for (const auto& c : cases) {
    Define(c.id);
    cShot& shot = Projectile(c.id, 10, 20, {{11, 20, 10, &victim}});
    fixtures::SyncCapture capture;
    Step(shot);
    const Points points = PointsOf(capture.Finish(), "efects");
    EXPECT_EQ(ValueAt(points, 1085), c.spellKind) << c.id;
    EXPECT_EQ(ValueAt(points, 1087), c.flyingKind) << c.id;
    EXPECT_EQ(ValueAt(points, 1078), 1) << "alive";
  }
}

TEST_F(ShotStepTest, TheHealingGrowthPassesTheLivingAndHitsTheUndead) {
  cUnit& human = world.Soldier(5, 11, 20, 2);
  cUnit& undead = world.Soldier(6, 12, 20, 2, 5);
  // The undead mark sits on the person type and not on the unit, so setting it after the soldier
  // was made still counts. Only type 5 gets it, and the first soldier stays human.
  map.PersonRow(5)->Typ_undea = 1;
  Define(81);
  // One flight crosses both soldiers, so the same record shows that the human is passed unhurt and
  // that the undead then ends it.
  cShot& shot = Projectile(81, 10, 20, {{11, 20, 10, &human}, {12, 20, 10, &undead}});
  fixtures::SyncCapture capture;
  Step(shot);
  EXPECT_EQ(shot.slot, 1) << "flies on over a human";
  EXPECT_EQ(Lives(human), 100);
  Step(shot);
  EXPECT_EQ(shot.slot, 0);
  EXPECT_LT(Lives(undead), 100);
  const Points points = PointsOf(capture.Finish(), "efects");
  EXPECT_EQ(ValueAt(points, 1059), 0) << "no building part";
  EXPECT_EQ(ValueAt(points, 1060), 1);

  // A building is passed too; its part is recorded as its slot + 1.
  cUnit& house = world.Building(7, 13, 20);
  cShot& second = Projectile(81, 12, 20, {{13, 20, 10, &house}});
  fixtures::SyncCapture again;
  Step(second);
  EXPECT_EQ(second.slot, 1);
  // The building is in slot 7, hence 8. The shift by one keeps 0 free to mean that no building was
  // met.
  EXPECT_EQ(ValueAt(PointsOf(again.Finish(), "efects"), 1059), 8);
}

TEST_F(ShotStepTest, ADeadHitUnitEndsTheShotUndamaged) {
  cUnit& victim = world.Soldier(5, 11, 20, 2);
  Define(12);
  cShot& shot = Projectile(12, 10, 20, {{11, 20, 10}});
  shot.damage = 30;
  // The scripted point names no unit; the hit is planted on the flight directly, and the victim's
  // flags are cleared after that. The step therefore has to look at the unit again before it deals
  // damage.
  shot.flight.hitUnit = &victim;
  victim.flags = 0; // died before the step
  fixtures::SyncCapture capture;
  Step(shot);
  EXPECT_EQ(shot.slot, 0);
  EXPECT_EQ(Lives(victim), 100);
  EXPECT_EQ(ValueAt(PointsOf(capture.Finish(), "efects"), 1078), 0);
}

TEST_F(ShotStepTest, AFlyingHitUnitTakesTheShotIntoItsList) {
  // The flying type has to exist before the soldier of type 2 is made from it.
  map.DefinePersonType(2, true);
  cUnit& flyer = world.Soldier(5, 11, 20, 2, 2);
  flyer.attachedShots.clear(); // what an earlier test's unit in the slot left
  Define(12).Zustat = 1; // the shot stays, so the list keeps it
  cShot& shot = Projectile(12, 10, 20, {{11, 20, 200, &flyer}});
  Step(shot);
  // The list holds slot numbers and not pointers; 1 is the first record of the table. The record
  // in turn points back at the list it is in.
  EXPECT_EQ(flyer.attachedShots, std::vector<uint32_t>{1});
  EXPECT_EQ(shot.attachList, &flyer.attachedShots);
}

TEST_F(ShotStepTest, TheExplosionDeploysTheBlastPropertyOnHitAndOnTheGround) {
  const struct {
    // Radius 8 is the last that leaves flyers out, and 9 is the first that drops kDeploySkipAir.
    int32_t radius;
    bool wide;
  } cases[] = {{8, false}, {9, true}};
  for (const auto& c : cases) {
    // Emptied each round so that front() below is this round's deployer.
    gGame.AreaDeployers.clear();
    Define(12).dosah_expl = c.radius;
    // No unit is hit here; the last value of the point reports the ground, and that alone must set
    // off the explosion.
    cShot& shot = Projectile(12, 10, 20, {{11, 20, 0, nullptr, true}});
    shot.damage = 43;
    Step(shot);
    EXPECT_EQ(shot.slot, 0) << "ended on the ground";
    ASSERT_EQ(gGame.AreaDeployers.size(), 1u);
    const auto* deployer = dynamic_cast<cConditionalDeployer*>(gGame.AreaDeployers.front().Get());
    ASSERT_NE(deployer, nullptr);
    EXPECT_EQ((deployer->kinds & kDeploySkipAir) == 0, c.wide) << c.radius;
    const auto* change = dynamic_cast<const cChangeSoldiersProperty*>(deployer->affector.Get());
    ASSERT_NE(change, nullptr);
    // 43 / 4 is 10.75, cut down to 10.
    EXPECT_EQ(change->damage, 10) << "a quarter of 43";
    EXPECT_EQ(change->influence, &world.Row(12));
  }
  // Without the blast row nothing is deployed, and the shot still ends.
  gGame.AreaDeployers.clear();
  // The explosion's property comes from influence row 12, and a count of 11 puts that row outside
  // the table. Definition 12 still has radius 9 from the loop, so the missing row is the only
  // reason that nothing is deployed.
  gGame.VlivTypeCount = 11;
  cShot& shot = Projectile(12, 10, 20, {{11, 20, 0, nullptr, true}});
  Step(shot);
  EXPECT_EQ(shot.slot, 0);
  EXPECT_TRUE(gGame.AreaDeployers.empty());
  // The count is in the global game state and would otherwise stay at 11 for the tests that
  // follow.
  gGame.VlivTypeCount = fixtures::AffectorWorld::kInfluenceRows;
}

TEST_F(ShotStepTest, AProjectileAtRestHitsItsTargetWithinReachAndEnds) {
  const struct {
    int32_t dx;
    bool hit;
  } cases[] = {{2, true}, {3, false}};
  // Each case gets a soldier in a new slot, so the second target starts with full lives and no
  // poison.
  int32_t slot = 5;
  for (const auto& c : cases) {
    cUnit& target = world.Soldier(slot++, 10 + c.dx, 20, 2);
    Define(12).poison = 4;
    gWorld.efects.definitions[12].Strela = 1;
    cShot& shot = Effect(12, 10, 20);
    // With the stepper inactive and no controller the projectile is at rest, so the hit is decided
    // by the distance to shot.target: 2 cells are within reach, 3 are not. The record ends in both
    // cases.
    shot.flight.stepper.active = 0;
    shot.flight.controller = nullptr;
    shot.target = &target;
    shot.damage = 30;
    Step(shot);
    EXPECT_EQ(shot.slot, 0) << c.dx;
    EXPECT_EQ(Lives(target) < 100, c.hit) << c.dx;
    EXPECT_EQ(target.soldier->CurrentProps.bleeding, c.hit ? 4 : 0) << c.dx;
    map.Cell(10 + c.dx, 20).contents.occupant = 0;
  }
}

// ---- trails and animation ---------------------------------------------------------------------

TEST_F(ShotStepTest, TrailPuffsComeEveryNthStepAsTheTrailsDefinition) {
  sEffectDefinition& trail = Define(30);
  trail.Cas = 80;
  trail.Alpha = 90;
  const struct {
    int32_t every;
    // With 3 the puffs come on steps 3, 6 and 9. With 0 one comes on every step, so 0 must not be
    // used as a divisor. The numbers are running totals, as no puff ends within the nine steps.
    std::vector<int32_t> counts; // trail records after steps 1..9
  } cases[] = {{3, {0, 0, 1, 1, 1, 2, 2, 2, 3}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const auto& c : cases) {
    shots.RemoveAll();
    sEffectDefinition& d = Define(31);
    d.traileff = 30;
    d.EACH_A_COU = c.every;
    cShot& shot = Effect(31, 10, 20);
    // The parent's damage is set so that the check for 0 on the puff shows it is not handed on.
    shot.damage = 5;
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < 9; ++i) {
      Step(shot);
      counts.push_back(CountOf(30));
    }
    EXPECT_EQ(counts, c.counts) << c.every;
  }
  const cShot* puff = FirstOf(30);
  ASSERT_NE(puff, nullptr);
  EXPECT_EQ(puff->alpha, 90.0f);
  EXPECT_EQ(puff->damage, 0);
  EXPECT_EQ(puff->frame, 0);
  // The puff's timer runs at the 80 of the trail's definition (Cas), not at the parent's pace.
  EXPECT_EQ(puff->timer->DueTime - puff->timer->StartTime, 80);

  // A trail outside the table makes no puff.
  shots.RemoveAll();
  Define(31).traileff = 256;
  cShot& shot = Effect(31, 10, 20);
  Step(shot, 3);
  EXPECT_EQ(shots.shots[0].next, &shot) << "the only record";
}

TEST_F(ShotStepTest, AnimationsLoopPingPongAndPlayOnce) {
  const struct {
    uint8_t once, pingPong;
    std::vector<int32_t> frames; // after each step; -2 once the record is gone
  } cases[] = {
      {0, 0, {1, 2, 3, 0, 1, 2, 3, 0}},
      {0, 1, {1, 2, 3, 2, 1, 0, 1, 2}},
      {1, 0, {1, 2, 3, -2}},
  };
  for (const auto& c : cases) {
    shots.RemoveAll();
    sEffectDefinition& d = Define(32, 4);
    d.Jen_Jednou = c.once;
    d.Tam_Zpatky = c.pingPong;
    cShot& shot = Effect(32, 10, 20);
    std::vector<int32_t> frames;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      Step(shot);
      frames.push_back(shot.slot != 0 ? shot.frame : -2);
    }
    EXPECT_EQ(frames, c.frames) << int(c.once) << int(c.pingPong);
  }
  // A staying play-once animation keeps its last frame.
  shots.RemoveAll();
  sEffectDefinition& d = Define(32, 4);
  d.Jen_Jednou = 1;
  d.Zustat = 1;
  cShot& shot = Effect(32, 10, 20);
  shot.frame = 2;
  Step(shot);
  EXPECT_EQ(shot.frame, 3);
}

// ---- frame actions ----------------------------------------------------------------------------

TEST_F(ShotStepTest, ThePlacingDefinitionsLeaveTheirObjects) {
  for (int32_t object : {226, 357, 368, 374, 369, 371, 375, 376})
    map.Define(object, 5, true);
  const struct {
    int32_t id;
    int32_t frames;
    int32_t startFrame;
    int32_t dir, steps, object;
    int32_t own; // the object on the shot's own cell, 0 none
  } cases[] = {
      {16, 4, -1, 4, 4, 226, 0},  {56, 4, -1, 2, 4, 357, 0}, {58, 4, -1, 4, 4, 368, 0},
      {60, 4, -1, 2, 4, 374, 0},  {57, 4, 2, 4, 5, 371, 369}, {59, 4, 2, 2, 5, 376, 375},
  };
  for (const auto& c : cases) {
    shots.RemoveAll();
    Define(c.id, c.frames);
    cShot& shot = Effect(c.id, 40, 40);
    shot.frame = c.startFrame;
    Step(shot);
    MapCoord at;
    map->StepDirection(at, 40, 40, c.dir, c.steps);
    EXPECT_EQ(map.Cell(at.x, at.y).contents.thing, c.object) << c.id;
    if (c.own != 0) {
      EXPECT_EQ(map.Cell(40, 40).contents.thing, c.own) << c.id;
      EXPECT_EQ(map.Cell(40, 40).remembered.thing, c.own) << c.id;
    }
    // Several cases share a target cell, such as 16 and 58, so an object left behind could stand
    // in the way of the next case.
    map.Cell(at.x, at.y).contents.thing = 0;
    map.Cell(40, 40).contents.thing = 0;
  }
}

TEST_F(ShotStepTest, TheSummonsComesOnAFreeCellAndTheRemovalTakesTheOccupant) {
  map.DefinePersonType(9);
  Define(17, 6);
  cShot& summons = Effect(17, 40, 40);
  // The summons acts on frame 3, so the record is put one frame before it. The low 16 bits of the
  // tag are the person type to make, 9 here.
  summons.frame = 2;
  summons.tag = (1 << 16) | 9;
  // A converted unit that lived in the slot before left its conversion word behind.
  for (cUnit& unit : gWorld.objekty.units)
    if (!unit.IsAlive())
      unit.conversionWord = 1;
  Step(summons);
  cUnit* made = map->Cell(40, 40).contents.occupant > 0 ? &gWorld.objekty.units[map.Cell(40, 40).contents.occupant]
                                                         : nullptr;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsAlive());
  EXPECT_EQ(made->soldier->PersonRow->Id, 9);
  EXPECT_EQ(made->conversionWord, 0u) << "a summoned unit carries no conversion";
  EXPECT_TRUE(gGame.UnitCreation) << "set again";

  // Another summons on the taken cell makes nothing.
  cShot& again = Effect(17, 40, 40);
  again.frame = 2;
  again.tag = (1 << 16) | 9;
  const int16_t before = map.Cell(40, 40).contents.occupant;
  Step(again);
  EXPECT_EQ(map.Cell(40, 40).contents.occupant, before);

  Define(27, 6);
  cShot& removal = Effect(27, 40, 40);
  removal.frame = 2;
  // The removal also acts on frame 3. The summoned unit still stands on the cell, and `made`
  // points into the unit table, so it can be read after the unit's death.
  Step(removal);
  EXPECT_FALSE(made->IsAlive());
}

struct TowerShotTest : ShotStepTest {
  cUnit* tower = nullptr;
  void SetUp() override {
    // The base must be set up first, since the lines below use its world and map.
    ShotStepTest::SetUp();
    tower = &world.Building(3, 20, 20);
    cBuildingType& type = map.DefineBuildingType(4, nullptr);
    // This number of the building type comes back as the arrow's damage and thingDamage.
    type.UtoC = 17;
    tower->building->buildingType = &type;
    Define(84, 20);
    Define(90).Strela = 1;
  }
  // The tower's shot at frame 13 with the tag; the arrow it started, null for none.
  const cShot* Fire(int32_t tag, Points* points = nullptr) {
    // Starts a new record of definition 84 on each call, so a test that fires again removes the
    // old records first, or FirstOf could find the earlier arrow. The tag must end at 0 whether an
    // arrow was made or not.
    cShot& shot = Effect(84, 20, 20);
    shot.source = tower;
    shot.frame = 12;
    shot.tag = tag;
    fixtures::SyncCapture capture;
    Step(shot);
    if (points != nullptr)
      *points = PointsOf(capture.Finish(), "efects");
    EXPECT_EQ(shot.tag, 0) << "consumed";
    return FirstOf(90);
  }
};

TEST_F(TowerShotTest, TheTagNamesAUnitOrACell) {
  map.Cell(30, 24).terrain.height = 2;
  map.Cell(20, 20).terrain.height = 1;
  Points points;
  // A tag with a high half names a cell, y above and x below: (24 << 16) | 30 is cell (30, 24). A
  // tag with an empty high half is a unit slot, as 6 is further down.
  const cShot* arrow = Fire((24 << 16) | 30, &points);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->damage, 17);
  EXPECT_EQ(arrow->thingDamage, 17);
  EXPECT_TRUE(arrow->source.Equals(tower));
  // Fire steps only the tower's record, so the arrow's one step was made while it was being
  // started.
  EXPECT_EQ(arrow->stepCount, 1) << "stepped at once";
  EXPECT_NE(dynamic_cast<cBalisticTrackControler*>(arrow->flight.controller.Get()), nullptr);
  EXPECT_EQ(arrow->flight.trajectory.endHeight, 8.0f);
  // The replaced arc starts from the target's level.
  EXPECT_EQ(arrow->flight.trajectory.startHeight, 28.01f);
  EXPECT_EQ(ValueAt(points, 1260), 2);
  EXPECT_EQ(ValueAt(points, 1265), 2);

  // A flyer: its precise position and its radius below.
  shots.RemoveAll();
  map.DefinePersonType(2, true);
  cUnit& flyer = world.Soldier(6, 25, 26, 1, 2);
  flyer.flight.x = 25.7f;
  flyer.flight.y = 27.2f;
  const float radius = flyer.GetRadius();
  arrow = Fire(6, &points);
  ASSERT_NE(arrow, nullptr);
  // The check point holds a float as its raw bits, so the expected value is converted the same way
  // and has to match exactly.
  EXPECT_EQ(ValueAt(points, 1261), std::bit_cast<uint32_t>(-radius));
  EXPECT_EQ(arrow->flight.trajectory.endHeight, radius);

  // Slots past the units, and a missing arrow definition: no arrow, the tag cleared.
  shots.RemoveAll();
  EXPECT_EQ(Fire(1000), nullptr);
  // The cell tag below is the one that gave an arrow at the start of the test, so only the
  // unloaded definition can stop it now.
  gWorld.efects.definitions[90].loaded = 0;
  EXPECT_EQ(Fire((24 << 16) | 30), nullptr);
}

TEST_F(ShotStepTest, TheQuakeHurtsTheCentreAndTheNeighboursFromTheShotsOwnGenerator) {
  Define(62, 8);
  std::vector<cUnit*> units;
  // units[0] stands on the centre and the other eight on its neighbours, one for each direction;
  // the ranges checked below rely on this order.
  units.push_back(&world.Soldier(10, 40, 40, 2));
  int32_t slot = 11;
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord at;
    map->StepDirection(at, 40, 40, dir, 1);
    units.push_back(&world.Soldier(slot++, at.x, at.y, 2));
  }
  std::vector<int32_t> runs[2];
  for (auto& losses : runs) {
    // Both runs must start alike, so the lives and the interrupts that the first quake changed are
    // put back.
    for (cUnit* u : units) {
      u->commands.SetInterrupt(false);
      u->orders.SetInterrupt(false);
      u->soldier->CurrentProps.properties[kLives] = 100;
    }
    cShot& quake = Effect(62, 40, 40);
    Step(quake, 4);
    for (cUnit* u : units) {
      losses.push_back(100 - Lives(*u));
      EXPECT_EQ(u->commands.interrupt, 1);
      EXPECT_EQ(u->orders.interrupt, 1);
    }
    EXPECT_GE(losses[0], 15);
    EXPECT_LE(losses[0], 24);
    for (size_t i = 1; i < losses.size(); ++i) {
      EXPECT_GE(losses[i], 10);
      EXPECT_LE(losses[i], 14);
    }
    shots.RemoveAll();
  }
  // Random numbers drawn from a shared generator would have moved on during the first run and made
  // the second differ.
  EXPECT_EQ(runs[0], runs[1]) << "one seed, one sequence";
}

// ---- determinism ------------------------------------------------------------------------------

TEST_F(ShotStepTest, AnArrowAndAnExplosionGiveTheSameCheckPointsInTwoRuns) {
  std::string streams[2];
  cUnit& victim = world.Soldier(5, 18, 20, 2);
  for (std::string& stream : streams) {
    shots.RemoveAll();
    gGame.AreaDeployers.clear();
    // The first run hurts the soldier and may move his random seed on, so both are put back before
    // each run.
    victim.soldier->CurrentProps.properties[kLives] = 100;
    victim.randomSeed = 16383;
    sEffectDefinition& arrow = Define(12);
    arrow.Rychlost = 40;
    arrow.Strela = 1;
    sEffectDefinition& blast = Define(13, 6);
    blast.dosah_expl = 3;
    blast.Jen_Jednou = 1;
    // Chains the two definitions: when the arrow ends, effect 13 follows it and plays its six
    // frames once.
    arrow.next_id_ef = 13;
    fixtures::SyncCapture capture;
    cShot* shot = shots.AddShot(10.0f, 20.0f, 12, 18.0f, 20.0f, 10.0f, 0.0f, 0, 0);
    ASSERT_NE(shot, nullptr);
    shot->damage = 25;
    // Here the game's own timers drive the records instead of the Step helper: 60 advances of 40
    // ms, 2400 ms in all, which has to cover the flight and the explosion after it.
    for (int step = 0; step < 60; ++step)
      gGame.Timers.AdvanceMsClock(40);
    stream = capture.Finish();
  }
  const Points first = PointsOf(streams[0], "efects");

  // Guards the comparison below, which two empty streams would also pass.
  EXPECT_GT(first.size(), 20u);
  EXPECT_EQ(ValueAt(first, 1069), 0) << "in flight";
  EXPECT_EQ(ValueAt(first, 1111), 1) << "the arrow hit the soldier and ended";
  EXPECT_LT(Lives(victim), 100);
  EXPECT_NE(ValueAt(first, 1157), -1) << "its explosion stepped";
  EXPECT_EQ(first, PointsOf(streams[1], "efects"));
  EXPECT_EQ(PointsOf(streams[0], "efectsctrl"), PointsOf(streams[1], "efectsctrl"));
}

TEST_F(ShotStepTest, AskingAheadForTheShotRecordsChangesNoStepAndStaysInsideTheTables) {
  // Arrows in flight among records whose flights lie off the map (as a saved game may bring
  // them) and step timers whose slots lie outside the table: the steps go alike with the
  // prefetch of the shot timers and without it.
  std::string streams[2];
  std::vector<int32_t> stepCounts[2];
  for (int run = 0; run < 2; ++run) {
    shots.RemoveAll();
    gGame.Timers.AdvanceMsClock(0);
    // Run 0 has the prefetch and run 1 has it switched off with a null pointer; everything else in
    // the two runs is the same.
    gGame.Timers.SetCallbackPrefetch(&ShotTest, run == 0 ? &PrefetchShotTest : nullptr);
    sEffectDefinition& arrow = Define(12);
    arrow.Rychlost = 12;
    arrow.Strela = 1;
    Define(10).Vrstva = 3; // in no cell's list
    fixtures::SyncCapture capture;
    std::vector<cShot*> records;
    std::vector<cGameTimer*> strays;
    const float lost[] = {-3.0f, 1e9f, -2e9f};
    for (int i = 0; i < 12; ++i) {
      const auto x = static_cast<float>(10 + i);
      records.push_back(shots.AddShot(x, 20.0f, 12, x + 6.0f, 26.0f, 10.0f, 0.0f, 0, 0));
      ASSERT_NE(records.back(), nullptr);
      // True for i = 3, 7 and 11, so i / 4 walks through the three lost values while y takes them
      // in reverse: (-3, -2e9), (1e9, 1e9), (-2e9, -3). The strays get one tag below the table,
      // the first past its end, and one far beyond.
      if (i % 4 == 3) {
        cShot& effect = Effect(10, 5, 20);
        effect.flight.controller = nullptr;
        effect.flight.x = lost[i / 4];
        effect.flight.y = lost[2 - i / 4];
        records.push_back(&effect);
        cGameTimer* stray = gGame.Timers.CreateTimerSecondClock(40, &ShotTest, 0);
        stray->tag = i == 3 ? -1 : i == 7 ? cShots::kCapacity : 70000;
        strays.push_back(stray);
      }
    }
    for (int step = 0; step < 30; ++step)
      gGame.Timers.AdvanceMsClock(40);
    streams[run] = capture.Finish();
    for (const cShot* record : records)
      stepCounts[run].push_back(record->stepCount);
    // The stray timers belong to no shot record, so they are stopped by hand or they would still
    // be firing in the next run.
    for (cGameTimer* stray : strays)
      stray->Stop();
  }
  // The timers are global, so the prefetch that run 1 switched off is put back for later tests.
  gGame.Timers.SetCallbackPrefetch(&ShotTest, &PrefetchShotTest);

  const Points flown = PointsOf(streams[0], "efectsctrl");
  EXPECT_GT(flown.size(), 100u) << "the arrows flew";
  EXPECT_EQ(flown, PointsOf(streams[1], "efectsctrl"));
  EXPECT_EQ(PointsOf(streams[0], "efects"), PointsOf(streams[1], "efects"));
  EXPECT_EQ(stepCounts[0], stepCounts[1]);
  // Index 4 is the first lost record: arrows 0 to 3 were pushed before it. 30 steps in 30 advances
  // means that its position off the map held up none of them.
  EXPECT_EQ(stepCounts[0][4], 30) << "the record off the map stepped every time";
}

} // namespace

}  // namespace shotstep_tests
