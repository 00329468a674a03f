// The casts that heal, fire missiles or destroy: what each changes, the shots it starts with
// their controllers, and the check points it records.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/player.h"
#include "Kelmarod/spelltimers.h"
#include "fixtures/synccapture.h"
#include "spellworld.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace kouzlocasts_tests {

namespace {

// Soldier registers a unit under such a number, and the number itself is passed to Cast as the
// target word when a unit is aimed at. A cell is aimed at with PackTargetCell instead, so the two
// kinds of target share one argument.
constexpr int32_t kCaster = 10;
constexpr int32_t kTarget = 12;

// The check points of one source, as (line, value) in the order recorded.
using Points = fixtures::SyncPoints;
Points PointsOf(const std::string& stream, const char* source) { return fixtures::SourcePoints(stream, source); }
// Copies the bits instead of converting the value, so a float recorded at a check point is
// compared exactly. A conversion would turn -0.5 into 0 and hide the difference.
uint32_t FloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The base SetUp has to run first, since Soldier and the Step calls work on the world it builds.
// The caster stands at 10,20 and is charged as player 1. The target stands three steps to the
// north-east and belongs to player 2, so tests that add units choose other directions.
struct SpellCastsTest : SpellWorld {
  cUnit* caster = nullptr;
  cUnit* target = nullptr;

  void SetUp() override {
    SpellWorld::SetUp();
    caster = &Soldier(kCaster, 10, 20);
    MapCoord p;
    gWorld.mapa.Step(p, 10, 20, kDirNE, 3);
    target = &Soldier(kTarget, p.x, p.y, kHuman, 2);
  }
  // Property 10 holds the mana and property 2 the lives. The tests read and set both by these
  // indexes.
  int32_t Mana(const cUnit& unit) const { return unit.soldier->CurrentProps.properties[10]; }
};

TEST_F(SpellCastsTest, HealingEndsAtTheMaximumAndDropsTheEffectOnTheUnit) {
  Row(1).U_ZIVOTU = 50;
  Row(1).TargetEffect = &Effect(70);
  Row(1).TargetEffect->Strela = 1; // a falling effect: its arc shows the heights
  map.Cell(target->cellX, target->cellY).terrain.height = 3;
  // One below the maximum of 50: the row's 50 lives would give 99, so the result shows the cut to
  // 50 and the check point at index 7 records that it was needed.
  target->soldier->CurrentProps.properties[2] = 49;
  // The capture is opened after the setup and finished right after the cast, so the expected list
  // holds just what the cast records.
  fixtures::SyncCapture capture;
  Spell(1).Cast(caster, kTarget, 0);
  EXPECT_EQ(target->soldier->CurrentProps.properties[2], 50);
  const Points points = PointsOf(capture.Finish(), "kouzlo");
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{177, 178, 180, 185, 188, 189, 190, 217, 220}));
  EXPECT_EQ(points[7].second, 1u); // above the maximum
  EXPECT_EQ(points[8].second, 1u); // the row has a target effect
  const std::vector<cShot*> shots = ActiveShots();
  ASSERT_EQ(shots.size(), 1u);
  const cShot& effect = *shots[0];
  EXPECT_EQ(effect.definition, &gWorld.efects.definitions[70]);
  EXPECT_EQ(effect.originX, static_cast<float>(target->cellX));
  EXPECT_EQ(effect.flight.trajectory.startHeight, 0.0f);
  EXPECT_EQ(effect.flight.trajectory.endHeight, -12.0f); // the lift: 4 per level
  // The damage field carries the same lift as the arc's end: height 3 times 4, negated, is -12.
  EXPECT_EQ(effect.thingDamage, -12);
}

TEST_F(SpellCastsTest, TheDamageFieldAlwaysTakesRowNineteen) {
  cSpellType& field = Row(19);
  field.Attack = 9;
  field.Doba = 120;
  field.TargetEffect = &Effect(71);
  field.ShotEffect = &Effect(72);
  const MapCoord p{target->cellX, target->cellY};
  fixtures::SyncCapture capture;
  Spell(19).Cast(caster, PackTargetCell(p.x, p.y), 0);
  const Points points = PointsOf(capture.Finish(), "kouzlo");
  // The last two points have lower line numbers than those before them: the cast first passes its
  // own checks and then enters the function that makes the field, which stands earlier in the
  // source.
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{308, 309, 315, 321, 324, 325, 326, 289, 295}));
  EXPECT_EQ(points[7].second, 72u); // effect 71 as Id + 1
  const std::vector<cShot*> shots = ActiveShots();
  ASSERT_EQ(shots.size(), 1u);
  cShot& shot = *shots[0];
  EXPECT_EQ(points[8].second, static_cast<uint32_t>(shot.slot));
  EXPECT_EQ(shot.definition, field.TargetEffect);
  EXPECT_TRUE(shot.source.Equals(caster));
  const auto* area = dynamic_cast<const cDamageArea*>(shot.action.Get());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->damage, 9);
  EXPECT_EQ(area->extentX, 2);
  EXPECT_EQ(area->extentY, 2);
  // A new field starts with its countdown at 0, and its controller points back at the shot that
  // carries it.
  EXPECT_EQ(area->countdown, 0);
  EXPECT_EQ(area->object, &shot);
  EXPECT_EQ(caster->soldier->NextCastTime, kNow + 30);

  // Another row asking for the field gets row 19's; the timers end their shots when row 19's
  // duration has run.
  Row(3).Attack = 1;
  // Called directly, without a spell or a caster. The field is made all the same, but its source
  // stays invalid.
  CreateDamageAreaEffect(nullptr, p.x, p.y);
  ASSERT_EQ(ActiveShots().size(), 2u);
  // ActiveShots lists the newest shot first: index 0 is the field just made without a caster,
  // while the first field, whose source is the caster, has moved back. Later tests rely on this
  // order too.
  const cShot& second = *ActiveShots()[0];
  EXPECT_EQ(dynamic_cast<const cDamageArea*>(second.action.Get())->damage, 9);
  EXPECT_FALSE(second.source.IsValid());
  const std::vector<cShot*> fields = ActiveShots();
  // Game time has not moved since either field was made, so both run out together: at 119 both are
  // still there, and one more step reaches the duration of 120.
  gGame.Timers.AdvanceGameTime(0, 119);
  EXPECT_EQ(ActiveShots(), fields);
  gGame.Timers.AdvanceGameTime(0, 1);
  EXPECT_TRUE(ActiveShots().empty()) << "both fields ended";

  // Without a target effect the timer stands alone and ends nothing when it fires.
  field.TargetEffect = nullptr;
  CreateDamageAreaEffect(caster, p.x, p.y);
  EXPECT_TRUE(ActiveShots().empty());
  // Made after the field's timer and the only active shot, so a timer that ended something it did
  // not own would take this one.
  cShot* bystander = gWorld.shots.AddShot(p.x, p.y, 72, p.x, p.y, 0, 0, 0, 0, 1, -1, 1);
  ASSERT_NE(bystander, nullptr);
  gGame.Timers.AdvanceGameTime(0, 120);
  EXPECT_EQ(ActiveShots(), std::vector<cShot*>{bystander});
}

TEST_F(SpellCastsTest, TheStraightMissileAtACellAUnitAndAFlyer) {
  Row(9).ShotEffect = &Effect(73);
  Row(9).Attack = 14;
  // The check point at index 9 records the owner's number, so the player needs a known one before
  // the cast.
  gGame.Players[1]->ID = 1;
  const MapCoord p{target->cellX, target->cellY};
  {
    fixtures::SyncCapture capture;
    Spell(9).Cast(caster, PackTargetCell(p.x, p.y), 0);
    const Points points = PointsOf(capture.Finish(), "kouzlo");
    EXPECT_EQ(Lines(points),
              (std::vector<uint16_t>{1665, 1666, 1707, 1712, 1714, 1715, 1716, 1724, 1727, 1732, 1733, 1734}));
    EXPECT_EQ(points[9].second, 1u);  // the owner's number
    EXPECT_EQ(points[10].second, 0u); // no target unit for a cell
  }
  ASSERT_EQ(ActiveShots().size(), 1u);
  const cShot& atCell = *ActiveShots()[0];
  EXPECT_FALSE(atCell.target.IsValid());
  EXPECT_EQ(atCell.damage, 14);
  EXPECT_EQ(atCell.ownerIndex, 1);
  EXPECT_TRUE(atCell.source.Equals(caster));
  EXPECT_NE(dynamic_cast<const cDirectFly*>(atCell.flight.controller.Get()), nullptr);
  EXPECT_EQ(atCell.flight.height, 40.0f);

  // The cast before moved NextCastTime 30 past kNow. It is put back so that the next cast is not
  // held up by the wait.
  caster->soldier->NextCastTime = kNow;
  Spell(9).Cast(caster, kTarget, 0);
  ASSERT_EQ(ActiveShots().size(), 2u);
  // Aimed by unit number, the missile keeps the unit as its target. The shot at the cell above has
  // no valid target, although the same unit stands there.
  EXPECT_TRUE(ActiveShots()[0]->target.Equals(target));

  // A flying target: the missile ends at its radius.
  MapCoord q;
  // Another direction than the target's, so that the flyer gets a free cell of its own.
  gWorld.mapa.Step(q, 10, 20, kDirNW, 3);
  cUnit& flyer = Soldier(13, q.x, q.y, kFlyer, 2);
  flyer.flight.height = 20.0f;
  caster->soldier->NextCastTime = kNow;
  fixtures::SyncCapture capture;
  Spell(9).Cast(caster, 13, 0);
  const Points own = PointsOf(capture.Finish(), "kouzlo");
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.back(), (std::pair<uint16_t, uint32_t>{1734, 0}));
  ASSERT_EQ(ActiveShots().size(), 3u);
  EXPECT_TRUE(ActiveShots()[0]->target.Equals(&flyer));
}

TEST_F(SpellCastsTest, TheBallisticMissileFromTheCasterChargesItsPrice) {
  cSpellType& row = Row(23);
  row.ShotEffect = &Effect(74, 3);
  row.Attack = 11;
  // With 10 in the purse and a price of 7, the owner must be left with 3.
  row.Cena = 7;
  gGame.Players[1]->Penize = 10;
  sObjectDefinition& look = map.Define(950, 3, false);
  look.Anim_X = 5;
  look.Anim_Y = 6;
  // The caster's picture takes part in the start height: its Anim_Y of 6 is subtracted from the
  // height of the ground.
  caster->animation = &look;
  map.Cell(caster->cellX, caster->cellY).terrain.height = 2;
  map.Cell(target->cellX, target->cellY).terrain.height = 1;
  target->soldier->CurrentProps.properties[2] = 10;
  fixtures::SyncCapture capture;
  Spell(23).Cast(caster, kTarget, 0);
  const Points points = PointsOf(capture.Finish(), "kouzlo");
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{1967, 1968, 1977, 1982, 1985, 1986, 1987, 2002, 2005, 2012,
                                                 2013, 2014, 2017}));
  EXPECT_EQ(points[9].second, 1u);
  EXPECT_EQ(points[10].second, 2u);
  EXPECT_EQ(points[11].second, static_cast<uint32_t>(kCaster));
  EXPECT_EQ(points[12].second, static_cast<uint32_t>(kHuman));
  EXPECT_EQ(gGame.Players[1]->Penize, 3);
  ASSERT_EQ(ActiveShots().size(), 1u);
  const cShot& shot = *ActiveShots()[0];
  EXPECT_EQ(shot.damage, 11);
  EXPECT_NE(dynamic_cast<const cBalisticTrackControler*>(shot.flight.controller.Get()), nullptr);
  // Ground height 2 times 4, less 6, plus 0.01 gives 2.01. The sum is made in double and narrowed
  // once at the end; adding 0.01f instead could differ in the last bit and fail the exact
  // comparison. The end is the target's ground, 1 times 4.
  EXPECT_EQ(shot.flight.trajectory.startHeight, static_cast<float>(2 * 4 - 6 + 0.01));
  EXPECT_EQ(shot.flight.trajectory.endHeight, 4.0f);
}

// One cast per kind of target cell: empty ground, a building and a flyer. The value r recorded
// last is subtracted from the ground height, 2 times 4, to give the end of the arc: 8 for the
// empty cell, 8 - 40 = -32 for the building, and 8 plus the radius for the flyer.
TEST_F(SpellCastsTest, TheBallisticMissileAtACellEndsByWhatStandsThere) {
  cSpellType& row = Row(25);
  row.ShotEffect = &Effect(75, 2);
  row.Attack = 6;
  MapCoord p;
  gWorld.mapa.Step(p, 10, 20, kDirNW, 4);
  MapCoord q;
  gWorld.mapa.Step(q, 10, 20, kDirSE, 4);
  // Two cells wide, from q.x to q.x + 1. A shot aimed at the first cell is expected to end at the
  // second.
  cUnit& house = Building(20, q.x, q.y, q.x + 1, q.y);
  MapCoord f;
  gWorld.mapa.Step(f, 10, 20, kDirSW, 4);
  cUnit& flyer = Soldier(21, f.x, f.y, kFlyer, 2);
  flyer.flight.height = 30.0f;
  for (const MapCoord& c : {p, q, f})
    map.Cell(c.x, c.y).terrain.height = 2;
  struct Case {
    MapCoord aim;
    MapCoord end;
    float r;
    std::vector<uint16_t> lines;
  };
  // Read from the unit, not written as a number, so the expected value follows whatever radius the
  // flyer's picture gives it.
  const float radius = flyer.GetRadius();
  const Case cases[] = {
      {p, p, 0.0f, {1805, 1806, 1819, 1821, 1822, 1823, 1835, 1844, 1850, 1856, 1857, 1860, 1864, 1865}},
      {q, {q.x + 1, q.y}, 40.0f,
       {1805, 1806, 1819, 1821, 1822, 1823, 1835, 1844, 1850, 1856, 1857, 1860, 1864, 1865}},
      {f, f, -radius, {1805, 1806, 1819, 1821, 1822, 1823, 1835, 1844, 1846, 1850, 1856, 1857, 1860, 1864, 1865}},
  };
  for (const Case& k : cases) {
    // Each case needs an empty shot list, because exactly one shot is expected and index 0 is
    // taken as the case's own.
    gWorld.shots.RemoveAll();
    caster->soldier->NextCastTime = kNow;
    fixtures::SyncCapture capture;
    Spell(25).Cast(caster, PackTargetCell(k.aim.x, k.aim.y), 0);
    const Points points = PointsOf(capture.Finish(), "kouzlo");
    EXPECT_EQ(Lines(points), k.lines) << k.aim.x << "," << k.aim.y;
    ASSERT_FALSE(points.empty());
    // Compared as bits because r is recorded as a float: 0 for the bare cell, positive for the
    // building, negative for the flyer.
    EXPECT_EQ(points.back().second, FloatBits(k.r));
    ASSERT_EQ(ActiveShots().size(), 1u);
    const cShot& shot = *ActiveShots()[0];
    EXPECT_EQ(shot.flight.trajectory.endHeight, 8.0f - k.r);
    EXPECT_EQ(shot.flight.targetX, static_cast<float>(k.end.x));
    EXPECT_EQ(shot.flight.targetY, static_cast<float>(k.end.y));
    EXPECT_TRUE(shot.source.Equals(caster));
  }
  (void)house;
}

TEST_F(SpellCastsTest, TheManaDrainAndItsRing) {
  cSpellType& row = Row(27);
  row.ShotEffect = &Effect(76);
  MapCoord p;
  gWorld.mapa.Step(p, 10, 20, kDirNW, 1);
  cUnit& friendly = Soldier(13, p.x, p.y, kHuman, 3);
  gWorld.mapa.Step(p, 10, 20, kDirSW, 1);
  cUnit& flying = Soldier(14, p.x, p.y, kFlyer, 2);
  gWorld.mapa.Step(p, 10, 20, kDirSE, 1);
  cUnit& drained = Soldier(15, p.x, p.y, kHuman, 2);
  cUnit& low = Soldier(16, p.x, p.y, kHuman, 2);
  // This soldier stands on the same cell as the drained one but already has a single point of
  // mana, the amount the drain leaves. It is left out of the refill below, so it must read 1 after
  // every case.
  low.soldier->CurrentProps.properties[10] = 1;
  gWorld.mapa.Step(p, 10, 20, kDirSE, 9);
  // Nine steps away, beyond the reach of the largest V tried here, so its mana must stay at 100.
  cUnit& outside = Soldier(17, p.x, p.y, kHuman, 2);

  struct Case {
    int32_t v;
    size_t missiles;
  };
  // V 5: rows -4 and -3 add one column each, four missiles per column.
  for (const Case k : {Case{0, 0}, Case{1, 0}, Case{5, 8}}) {
    row.V_CIRCLE = k.v;
    // Refilled for every case, since the drain leaves 1 and a later case could not otherwise tell
    // a drained unit from a spared one.
    for (cUnit* u : {&friendly, &flying, &drained, &outside, target})
      u->soldier->CurrentProps.properties[10] = 100;
    gWorld.shots.RemoveAll();
    caster->soldier->NextCastTime = kNow;
    // The caster pays in mana as well and gets a full supply, so that no case fails for want of
    // it.
    caster->soldier->CurrentProps.properties[10] = 100;
    fixtures::SyncCapture capture;
    Spell(27).Cast(caster, 0, 0);
    const Points points = PointsOf(capture.Finish(), "kouzlo");
    EXPECT_EQ(ActiveShots().size(), k.missiles) << k.v;
    // Eight points come with the cast itself and one with each missile: 8 for V 0 and V 1, 16 for
    // V 5.
    EXPECT_EQ(points.size(), 8u + k.missiles) << k.v;
    EXPECT_EQ(Mana(friendly), 100) << k.v;
    EXPECT_EQ(Mana(flying), 100) << k.v;
    EXPECT_EQ(Mana(low), 1) << k.v;
    EXPECT_EQ(Mana(outside), 100) << k.v;
    // The drain needs the larger circle: V 0 and V 1 leave even the neighbour at 100, V 5 takes it
    // down to 1. The friendly soldier and the flyer are spared although they stand just as near.
    EXPECT_EQ(Mana(drained), k.v >= 5 ? 1 : 100) << k.v;
    EXPECT_EQ(Mana(*target), k.v >= 5 ? 1 : 100) << k.v;
    for (const cShot* shot : ActiveShots()) {
      const auto* fly = dynamic_cast<const cDirectFly*>(shot->flight.controller.Get());
      ASSERT_NE(fly, nullptr);
      EXPECT_EQ(fly->hitGroundUnits, 1);
    }
  }
  Points ring;
  {
    row.V_CIRCLE = 5;
    gWorld.shots.RemoveAll();
    caster->soldier->NextCastTime = kNow;
    fixtures::SyncCapture capture;
    Spell(27).Cast(caster, 0, 0);
    ring = PointsOf(capture.Finish(), "kouzlo");
  }
  ASSERT_EQ(ring.size(), 16u);
  const std::vector<uint16_t> all = Lines(ring);
  // Skips the eight points of the cast. The rest shows the order of the ring: the four missiles of
  // one column are made one after the other, then the four of the next.
  const std::vector<uint16_t> lines(all.begin() + 8, all.end());
  EXPECT_EQ(lines, (std::vector<uint16_t>{2240, 2252, 2265, 2277, 2240, 2252, 2265, 2277}));
}

TEST_F(SpellCastsTest, DestroyingABuildingNextToTheCaster) {
  MapCoord p;
  gWorld.mapa.Step(p, 10, 20, kDirE, 1);
  cUnit& house = Building(20, p.x, p.y, p.x, p.y, 2);
  // The price is higher than the stock of 20. The cast still goes through and the stock ends at 0,
  // not at -30.
  Row(26).Cena_Surov = 50;
  gGame.Players[1]->Surovina = 20;
  fixtures::SyncCapture capture;
  Spell(26).Cast(caster, 20, 0);
  // The reference still names the unit's slot after the explosion, so it can be asked whether a
  // living unit is left there.
  EXPECT_FALSE(house.IsAlive()) << "the building exploded and left the world";
  EXPECT_EQ(Lines(PointsOf(capture.Finish(), "kouzlo")),
            (std::vector<uint16_t>{2094, 2095, 2098, 2101, 2102, 2103, 2117}));
  EXPECT_EQ(gGame.Players[1]->Surovina, 0);
}

TEST_F(SpellCastsTest, AFullShotTableStillCharges) {
  Row(9).ShotEffect = &Effect(77);
  // AddShot returns null once no slot is free, which ends the loop with the table full.
  while (gWorld.shots.AddShot(1, 1, 77, 1, 1, 0, 0, 0, 0, 1, -1, 0) != nullptr) {
  }
  fixtures::SyncCapture capture;
  Spell(9).Cast(caster, kTarget, 0);
  const Points points = PointsOf(capture.Finish(), "kouzlo");
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{1665, 1666, 1707, 1712, 1714, 1715, 1716, 1724, 1727}));
  // The last point is the one after the attempt to add the missile, with the value 0. The three
  // points a launched missile adds after it are absent.
  EXPECT_EQ(points.back().second, 0u);
  // Mana is taken and the wait starts although no missile came of it: payment does not depend on
  // the shot being made.
  EXPECT_EQ(Mana(*caster), 80);
  EXPECT_EQ(caster->soldier->NextCastTime, kNow + 30);
}

} // namespace

}  // namespace kouzlocasts_tests
