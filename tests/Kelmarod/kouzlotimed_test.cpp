// The timed and area spells: marks with their end timers, who an area spell reaches, stationary
// and circling effects, the toggle, and the light that only the owner's computer makes.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/spelltimers.h"
#include "Kelmarod/upgrade.h"
#include "SGO/reflector.h"
#include "fixtures/synccapture.h"
#include "spellworld.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kouzlotimed_tests {

namespace {

constexpr int32_t kCaster = 10;

// Walks the linked list of the game clock and skips timers whose Active is 0, so a mark that has
// run out is not counted. The pointers still belong to the clock and are read before time advances
// again.
std::vector<cGameTimer*> SpellTimers() {
  std::vector<cGameTimer*> found;
  for (cGameTimer* t = gGame.Timers.Timers; t != nullptr; t = t->Next)
    if (t->Active != 0 && t->Callback == DeActivateSpell)
      found.push_back(t);
  return found;
}

// Holds the caster and swaps the global influence table for a private one, which TearDown must
// give back; the lights and the console player are global too and are cleared there.
struct TimedSpellTest : SpellWorld {
  cUnit* caster = nullptr;
  int32_t savedVlivCount = 0;
  std::unique_ptr<cRefPtr<cVlivType>[]> savedVliv;

  void SetUp() override {
    SpellWorld::SetUp();
    caster = &Counted(Soldier(kCaster, 20, 20));
    // std::exchange installs the new value and hands back the old one in a single step. The table
    // gets 13 entries for a count of 12, because the loop below fills ids 0 to 12 inclusive.
    savedVlivCount = std::exchange(gGame.VlivTypeCount, 12);
    savedVliv = std::exchange(gGame.VlivTypes, std::make_unique<cRefPtr<cVlivType>[]>(13));
    for (int32_t id = 0; id <= 12; ++id) {
      gGame.VlivTypes[id] = AdoptRef(new cVlivType);
      gGame.VlivTypes[id]->Id = id;
    }
  }
  void TearDown() override {
    gWorld.lightSources.clear();
    gGame.ConsolePlayer = nullptr;
    gGame.VlivTypes = std::move(savedVliv);
    gGame.VlivTypeCount = savedVlivCount;
    SpellWorld::TearDown();
  }
  // A soldier with its active-spell counters.
  static cUnit& Counted(cUnit& unit) {
    // SpellActive is indexed by the spell id itself, so it needs one entry more than kSpellCount.
    // make_unique sets the counters to zero, and Active reads them without a check, so a soldier
    // passes through here before it is asked about.
    unit.soldier->SpellCount = kSpellCount + 1;
    unit.soldier->SpellActive = std::make_unique<int32_t[]>(kSpellCount + 1);
    return unit;
  }
  static int32_t Active(const cUnit& unit, int32_t spell) { return unit.soldier->SpellActive[spell]; }
};

TEST_F(TimedSpellTest, EachMarkHasItsOwnTimerAndAnAttackOfZeroDealsNothing) {
  cSpellType& row = Row(13);
  row.Doba = 120;
  row.TargetEffect = &Effect(40);
  MapCoord p;
  gWorld.mapa.Step(p, 20, 20, kDirNE, 2);
  cUnit& t = Counted(Soldier(12, p.x, p.y, kHuman, 2));
  for (int cast = 0; cast < 2; ++cast) {
    // Both casts happen at the same game time, so the next cast time that the first one may have
    // moved is put back to kNow.
    caster->soldier->NextCastTime = kNow;
    fixtures::SyncCapture capture;
    Spell(13).Cast(caster, 12, 0);
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())),
              (std::vector<uint16_t>{756, 757, 760, 766, 769, 770, 771, 793, 805, 807}));
  }
  // Two casts leave a count of 2 and two timers, so a second mark neither replaces the first nor
  // prolongs it.
  EXPECT_EQ(Active(t, 13), 2);
  EXPECT_EQ(t.soldier->CurrentProps.properties[2], 50) << "no damage";
  const std::vector<cGameTimer*> timers = SpellTimers();
  ASSERT_EQ(timers.size(), 2u);
  for (const cGameTimer* timer : timers) {
    EXPECT_EQ(timer->tag, 13) << "a stationary effect: no shot in the high half";
    EXPECT_TRUE(timer->Unit.Equals(&t));
  }
  EXPECT_EQ(ActiveShots().size(), 2u) << "one effect per cast";
  // The advance equals Doba, so both timers run out in one step and each takes one off the count:
  // 2 down to 0.
  gGame.Timers.AdvanceGameTime(0, 120);
  EXPECT_EQ(Active(t, 13), 0);

  // With an attack the mark records the hit and deals it.
  row.Attack = 5;
  caster->soldier->NextCastTime = kNow;
  fixtures::SyncCapture capture;
  Spell(13).Cast(caster, 12, 0);
  const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{756, 757, 760, 766, 769, 770, 771, 793, 795, 805, 807}));
  EXPECT_LT(t.soldier->CurrentProps.properties[2], 50);
}

TEST_F(TimedSpellTest, AnAreaSpellReachesOwnAlliedOrHostileSoldiersWithinItsCircleOnly) {
  cSpellType& row = Row(7);
  row.V_S_CIRCLE = 3;
  row.Doba = 60;
  row.P_HUMANOID = 1;
  const MapCoord centre{20, 30};
  MapCoord at6, at7, at3;
  gWorld.mapa.Step(at6, centre.x, centre.y, kDirNW, 6);
  gWorld.mapa.Step(at7, centre.x, centre.y, kDirNW, 7);
  gWorld.mapa.Step(at3, centre.x, centre.y, kDirNE, 3);
  cUnit& own = Counted(Soldier(11, at6.x, at6.y, kHuman, 1)); // d² 36: inside
  cUnit& far = Counted(Soldier(12, at7.x, at7.y, kHuman, 1)); // d² 49: outside
  // The ally and the neutral soldier stand on the same cell, so only their players can explain why
  // one is marked and the other is not.
  cUnit& ally = Counted(Soldier(13, at3.x, at3.y, kHuman, 3));
  cUnit& foe = Counted(Soldier(14, centre.x, centre.y, kHuman, 2));
  cUnit& neutral = Counted(Soldier(15, at3.x, at3.y, kHuman, 4));
  // One choice of the two flags and the count expected on each soldier. P_PLAYER covers allies as
  // well as the caster's own soldiers, and neutrals stay at 0 even with both flags set.
  struct Case {
    uint8_t player, enemy;
    std::vector<int32_t> marked; // own, far, ally, foe, neutral
  };
  const Case cases[] = {
      {1, 0, {1, 0, 1, 0, 0}},
      {0, 1, {0, 0, 0, 1, 0}},
      {1, 1, {1, 0, 1, 1, 0}},
  };
  for (const Case& k : cases) {
    row.P_PLAYER = k.player;
    row.P_ENEMY = k.enemy;
    caster->soldier->NextCastTime = kNow;
    Spell(7).Cast(caster, PackTargetCell(centre.x, centre.y), 0);
    std::vector<int32_t> marked;
    for (cUnit* u : {&own, &far, &ally, &foe, &neutral})
      marked.push_back(Active(*u, 7));
    EXPECT_EQ(marked, k.marked) << int(k.player) << int(k.enemy);
    // Runs the marks out before the next case; otherwise the third case would find 2 on the
    // soldiers already marked in an earlier one.
    gGame.Timers.AdvanceGameTime(0, 60);
  }
  EXPECT_EQ(Active(*caster, 7), 0) << "the caster stands outside the circle";
}

TEST_F(TimedSpellTest, CirclingEffectsEndWithTheirSpellAndStationaryOnesStay) {
  cSpellType& row = Row(10);
  row.V_S_CIRCLE = 2;
  row.Doba = 60;
  row.P_PLAYER = row.P_HUMANOID = 1;
  row.TargetEffect = &Effect(41);
  // Both this soldier and the caster lie one column from the target cell (21, 20), so the spell
  // reaches two soldiers.
  Counted(Soldier(11, 22, 20, kHuman, 1));
  // Stationary: drawn 80 higher for spell 10, one per soldier; it outlives the mark.
  {
    fixtures::SyncCapture capture;
    Spell(10).Cast(caster, PackTargetCell(21, 20), 0);
    // The run 3060, 3072, 3074 is recorded once for each soldier reached, hence twice here.
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())),
              (std::vector<uint16_t>{3011, 3012, 3015, 3021, 3024, 3025, 3026, 3060, 3072, 3074, 3060, 3072, 3074}));
  }
  ASSERT_EQ(ActiveShots().size(), 2u);
  EXPECT_EQ(ActiveShots()[0]->flight.offsetY, -80.0f);
  for (const cGameTimer* timer : SpellTimers())
    EXPECT_EQ(SpellTimerShotSlot(timer->tag), 0);
  gGame.Timers.AdvanceGameTime(0, 60);
  EXPECT_EQ(ActiveShots().size(), 2u);

  // Circling: each timer carries its shot and ends it.
  gWorld.shots.RemoveAll();
  // Setting Circ_unit is the only change to the spell, and it alone switches the effect from
  // stationary to circling.
  row.TargetEffect->Circ_unit = 30;
  caster->soldier->NextCastTime = kNow + 60;
  Spell(10).Cast(caster, PackTargetCell(21, 20), 0);
  const std::vector<cShot*> circling = ActiveShots();
  ASSERT_EQ(circling.size(), 2u);
  std::vector<int32_t> slots;
  for (const cGameTimer* timer : SpellTimers())
    slots.push_back(SpellTimerShotSlot(timer->tag));
  ASSERT_EQ(slots.size(), 2u);
  // Slot 0 in a tag stands for no shot, so a carried shot must have another slot.
  EXPECT_NE(slots[0], 0);
  EXPECT_NE(slots[1], 0);
  for (const cShot* shot : circling)
    EXPECT_TRUE(shot->source.Equals(caster));
  gGame.Timers.AdvanceGameTime(0, 60);
  EXPECT_TRUE(ActiveShots().empty());
}

TEST_F(TimedSpellTest, TheToggleTurnsOnAndOffAndNeverCountsPastOne) {
  Row(32).ShotEffect = &Effect(42);
  // Each cast flips the state left by the one before, and the check points are the same for
  // turning on and off.
  for (const int32_t expected : {1, 0, 1}) {
    caster->soldier->NextCastTime = kNow;
    fixtures::SyncCapture capture;
    Spell(32).Cast(caster, 0, 0);
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{2899, 2900, 2906, 2909, 2910, 2911, 2926}));
    EXPECT_EQ(Active(*caster, 32), expected);
  }
  EXPECT_TRUE(SpellTimers().empty());
  EXPECT_TRUE(ActiveShots().empty());
}

TEST_F(TimedSpellTest, TheLightIsTheOwnersOnlyAndItsAuraTakesTheSpellsReach) {
  cSpellType& row = Row(31);
  row.V_S_CIRCLE = 4;
  row.Doba = 600;
  row.TargetEffect = &Effect(43);
  // Starts at 1 so that the 4 checked after the cast can only come from the spell's V_S_CIRCLE.
  gGame.VlivTypes[11]->Dosah = 1;
  gGame.ConsolePlayer = gGame.Players[1].Get();
  {
    fixtures::SyncCapture capture;
    Spell(31).Cast(caster, PackTargetCell(22, 24), 0);
    // No building payment and no int check points.
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{2806, 2807, 2812, 2823}));
  }
  ASSERT_EQ(ActiveShots().size(), 1u);
  const cShot& shot = *ActiveShots()[0];
  EXPECT_EQ(shot.drawMode, 3);
  EXPECT_EQ(shot.tintA, 10.0f);
  EXPECT_EQ(shot.tag, 1 << 16);
  EXPECT_TRUE(shot.source.Equals(caster));
  EXPECT_EQ(shot.deployers.size(), 1u);
  EXPECT_EQ(gGame.VlivTypes[11]->Dosah, 4) << "the row keeps the light's reach";
  ASSERT_EQ(gWorld.lightSources.size(), 1u);
  auto* light = dynamic_cast<cCircularReflector*>(gWorld.lightSources.front().Get());
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->started);
  EXPECT_EQ(light->x, 22);
  EXPECT_EQ(light->y, 24);
  EXPECT_EQ(light->r, 4);
  // Full until the last 300 units of the duration, nothing at its end, on the light's clock.
  auto* radius = dynamic_cast<cTwoFrameParametrSource*>(light->sources[1].Get());
  ASSERT_NE(radius, nullptr);
  float out = -1;
  // The factor 5 turns game time units into milliseconds: with Doba 600 the light is still at
  // radius 4 after 1500 ms and reaches 0 at 3000 ms.
  radius->GetValues(GameTimeMs() + 5 * 300, 1, &out);
  EXPECT_EQ(out, 4.0f);
  radius->GetValues(GameTimeMs() + 5 * 600, 1, &out);
  EXPECT_EQ(out, 0.0f);

  // Another player's caster: the same shot and aura, no light on this computer.
  gWorld.shots.RemoveAll();
  gGame.ConsolePlayer = gGame.Players[2].Get();
  caster->soldier->NextCastTime = kNow;
  Spell(31).Cast(caster, PackTargetCell(22, 24), 0);
  EXPECT_EQ(ActiveShots().size(), 1u);
  // Still the one light of the first cast, which nothing here has removed; a second would mean
  // this cast made its own.
  EXPECT_EQ(gWorld.lightSources.size(), 1u);
  EXPECT_EQ(ActiveShots()[0]->deployers.size(), 1u);

  // Without the influence row the light has no aura.
  gWorld.shots.RemoveAll();
  gGame.VlivTypes[11] = nullptr;
  caster->soldier->NextCastTime = kNow;
  Spell(31).Cast(caster, PackTargetCell(22, 24), 0);
  ASSERT_EQ(ActiveShots().size(), 1u);
  EXPECT_TRUE(ActiveShots()[0]->deployers.empty());
}

} // namespace

}  // namespace kouzlotimed_tests
