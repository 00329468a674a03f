// The unit effects of each game minute, run by the game step: bleeding, hit points, mana with
// its drain, and the repair of self-building buildings, with their check points.
#include "gamestepworld.h"

#include "fixtures/synccapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {


struct UnitEffectsTest : gamesteptest::GameStepWorld {
  // A soldier with hit points and maximum, and the hit-point gain and period.
  cUnit& Wounded(int32_t slot, int32_t lives, int32_t maximum, int32_t gain, int32_t period) {
    cUnit& unit = Soldier(slot, 5);
    sProperties& current = unit.soldier->CurrentProps;
    current.properties[2] = lives;
    unit.soldier->BaseProps.properties[2] = maximum;
    current.hitPointGain = gain;
    current.properties[24] = period;
    return unit;
  }
  // A soldier with mana, maximum mana and mana period.
  cUnit& Caster(int32_t slot, int32_t mana, int32_t maximum, int32_t period) {
    cUnit& unit = Wounded(slot, 50, 50, 0, 0);
    cSoldier& soldier = *unit.soldier;
    soldier.CurrentProps.properties[10] = mana;
    soldier.BaseProps.properties[10] = maximum;
    soldier.CurrentProps.properties[11] = period;
    soldier.BaseProps.properties[11] = period;
    return unit;
  }
  static int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[2]; }
  static int32_t Mana(const cUnit& unit) { return unit.soldier->CurrentProps.properties[10]; }
  // A building of 100 hit points with the damage.
  static HouseInfo& Damaged(cUnit& building, int32_t damage) {
    HouseInfo& live = building.building->info[0];
    live.maxHitPoints = 100;
    live.damage = damage;
    live.hitPoints = 100 - damage;
    return live;
  }
};

TEST_F(UnitEffectsTest, HitPointsBleedRegenerateAndDrainAtTheirPace) {
  cUnit& bleeding = Wounded(10, 40, 50, 1, 30);
  bleeding.soldier->CurrentProps.bleeding = 3;
  cUnit& fastLoss = Wounded(11, 50, 50, -2, 30);
  cUnit& slowLoss = Wounded(12, 50, 50, -2, 600);
  cUnit& nearlyWhole = Wounded(13, 49, 50, 5, -30); // only the period's size counts
  std::vector<int32_t> bled, fast, slow;
  for (int pass = 1; pass <= 13; ++pass) {
    NextMinute();
    bled.push_back(Lives(bleeding));
    fast.push_back(Lives(fastLoss));
    slow.push_back(Lives(slowLoss));
    EXPECT_EQ(Lives(nearlyWhole), 50) << pass;
  }
  // A point lost on each pass whose phase comes back to 0; the regeneration waits for the end of
  // the bleeding and starts in the pass that ends it.
  EXPECT_EQ(bled, (std::vector<int32_t>{40, 40, 40, 39, 39, 39, 39, 38, 38, 38, 38, 38, 39}));
  EXPECT_EQ(bleeding.soldier->CurrentProps.bleeding, 0);
  EXPECT_EQ(fast, (std::vector<int32_t>{48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26, 24}));
  // Ten passes are exactly 600 game seconds: the next loss comes with the eleventh.
  EXPECT_EQ(slow, (std::vector<int32_t>{48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 48, 46, 46}));
}

TEST_F(UnitEffectsTest, ManaRegeneratesDrainsAndEndsInvisibilityOrLife) {
  cUnit& plain = Caster(10, 0, 50, 0);
  cUnit& full = Caster(11, 50, 50, 300);
  cUnit& hidden = Caster(12, 1, 50, -300);
  cSoldier& ghost = *hidden.soldier;
  ghost.SpellCount = 43;
  ghost.SpellActive = std::make_unique<int32_t[]>(43);
  ghost.SpellActive[32] = 1;
  ghost.CurrentProps.invisible = 1;
  cUnit& drained = Caster(13, 1, 50, -300);
  cHeroType hero13;
  hero13.Id = 13;
  cUnit& heroRegen = Caster(14, 0, 50, 300);
  cUnit& heroDrain = Caster(15, 5, 50, -300);
  heroRegen.soldier->HeroRow = heroDrain.soldier->HeroRow = &hero13;

  NextMinute(); // clock 64
  EXPECT_EQ(plain.soldier->CurrentProps.properties[11], 1200);
  EXPECT_EQ(plain.soldier->BaseProps.properties[11], 1200);
  EXPECT_EQ(Mana(plain), 1);
  EXPECT_EQ(Mana(full), 50);
  EXPECT_EQ(full.soldier->NextManaTime, 364) << "moves on at the maximum too";
  EXPECT_EQ(Mana(hidden), 0);
  EXPECT_EQ(ghost.SpellActive[32], 0);
  EXPECT_EQ(ghost.CurrentProps.invisible, 0) << "recalculated without the spell";
  EXPECT_EQ(hidden.forcedCommand.code, 0);
  EXPECT_EQ(Mana(drained), 0);
  EXPECT_EQ(drained.forcedCommand.code, 11);
  EXPECT_EQ(drained.forcedCommand.argA | drained.forcedCommand.argB | drained.forcedCommand.argC, 0u);
  EXPECT_EQ(Mana(heroRegen), 0);
  EXPECT_EQ(Mana(heroDrain), 4);
  // The next point of the default period comes once more than 1200 game seconds have gone by:
  // 20 passes are exactly 1200.
  for (int pass = 2; pass <= 21; ++pass)
    NextMinute();
  EXPECT_EQ(Mana(plain), 1);
  NextMinute();
  EXPECT_EQ(Mana(plain), 2);
  EXPECT_EQ(Mana(heroRegen), 0);
}

TEST_F(UnitEffectsTest, SelfBuildingBuildingsRepairEveryNinthPass) {
  Type(40).Auto_Build = 1;
  HouseInfo& mending = Damaged(Building(20, 40), 50);
  HouseInfo& other = Damaged(Building(21, 41), 50); // repairs nothing
  std::vector<int> repairs;
  for (int pass = 1; pass <= 19; ++pass) {
    const int32_t before = mending.damage;
    NextMinute();
    if (mending.damage != before) {
      EXPECT_EQ(mending.damage, before - 1) << "one point at a time";
      repairs.push_back(pass);
    }
  }
  EXPECT_EQ(repairs, (std::vector<int>{1, 10, 19}));
  EXPECT_EQ(other.damage, 50);
  EXPECT_EQ(mending.hitPoints, 100 - 47);
}

TEST_F(UnitEffectsTest, TheRepairTimeMovesOnWithoutBuildings) {
  NextMinute();
  EXPECT_EQ(gGame.NextBuildingRepairTime, 64 + 480);
}

// Between the due times of its hit points and mana a soldier still bleeds from a new wound in
// the pass of phase 0, and a mana period that went to 0 is replaced in the very next pass.
TEST_F(UnitEffectsTest, AWoundOrALostManaPeriodCountsWhileBothTimesAreAhead) {
  cUnit& wounded = Caster(10, 10, 50, 600);
  wounded.soldier->CurrentProps.properties[2] = 40;
  wounded.soldier->CurrentProps.hitPointGain = 1;
  wounded.soldier->CurrentProps.properties[24] = 600;
  cUnit& caster = Caster(11, 10, 50, 600);
  NextMinute(); // pass 1, clock 64: both next times 664
  ASSERT_EQ(Lives(wounded), 41);
  ASSERT_EQ(Mana(caster), 11);
  wounded.soldier->CurrentProps.bleeding = 2;
  caster.soldier->CurrentProps.properties[11] = 0;
  NextMinute();
  EXPECT_EQ(caster.soldier->CurrentProps.properties[11], 1200);
  EXPECT_EQ(caster.soldier->BaseProps.properties[11], 1200);
  EXPECT_EQ(Mana(caster), 11) << "its next time has not come";
  std::vector<int32_t> lives = {Lives(wounded)};
  for (int pass = 3; pass <= 5; ++pass) {
    NextMinute();
    lives.push_back(Lives(wounded));
  }
  EXPECT_EQ(lives, (std::vector<int32_t>{41, 41, 40, 40})) << "one point in the pass of phase 0";
  EXPECT_EQ(wounded.soldier->CurrentProps.bleeding, 1);
}

TEST_F(UnitEffectsTest, ASetCalendarWaitsForTheKeptTimes) {
  cUnit& unit = Wounded(10, 10, 50, 1, 600);
  cUnit& draining = Caster(11, 50, 50, -600);
  Type(40).Auto_Build = 1;
  HouseInfo& house = Damaged(Building(20, 40), 50);
  NextMinute(); // clock 64: hit points and mana due again after 664, the repair after 544
  ASSERT_EQ(Lives(unit), 11);
  ASSERT_EQ(Mana(draining), 49);
  ASSERT_EQ(house.damage, 49);
  gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);
  for (int pass = 1; pass <= 12; ++pass) {
    NextMinute();
    EXPECT_EQ(Lives(unit), pass < 12 ? 11 : 12) << pass;
    EXPECT_EQ(Mana(draining), pass < 12 ? 49 : 48) << pass;
    EXPECT_EQ(house.damage, pass < 10 ? 49 : 48) << pass;
  }
}

TEST_F(UnitEffectsTest, TheCheckPointsOfABusyPass) {
  cUnit& unit = Caster(10, 5, 5, -10);
  unit.soldier->CurrentProps.bleeding = 1;
  unit.soldier->CurrentProps.hitPointGain = -1;
  unit.soldier->CurrentProps.properties[24] = 30;
  gGame.UnitEffectsPhase = 3;
  gGame.Timers.GameSecondClock = 100;
  fixtures::SyncCapture capture;
  UpdateUnitEffects();
  const fixtures::SyncPoints points = fixtures::SourcePoints(capture.Finish(), kGameSyncSource);
  const uint32_t minus10 = static_cast<uint32_t>(-10);
  EXPECT_EQ(points, (fixtures::SyncPoints{{4482, 1}, {4484, 0},      {4485, 0},   {4486, 100}, {4487, 0},
                                          {4488, 1}, {4490, 0},      {4502, 1},   {4504, 1},   {4506, 0},
                                          {4522, 0}, {4523, 100},    {4524, minus10}, {4526, 0}, {4534, 1},
                                          {4538, minus10}, {4539, 5}, {4540, 5},  {4541, 1},   {4542, 1},
                                          {4546, 0}, {4551, 0},      {4565, 1}}));
  EXPECT_EQ(Lives(unit), 48);
  EXPECT_EQ(Mana(unit), 4);
  EXPECT_EQ(unit.soldier->NextLifeTime, 130);
  EXPECT_EQ(unit.soldier->NextManaTime, 110);
}

} // namespace
