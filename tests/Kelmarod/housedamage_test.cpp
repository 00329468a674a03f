// Building damage: the fires that follow the damage, the explosion with its debris, fragments,
// ruin and losses, and the building steps of a hit.
#include "Kelmarod/house.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/damageinfo.h"
#include "SGO/efects.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace housedamage_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// The numbers of the posted reports in order, without their place. A destroyed building posts 13.
std::vector<int32_t> gReports;
// How often the world was told that a unit was destroyed.
int32_t gDestroyed = 0;

// Type 20 has 300 hit points and a footprint of 4 by 3 cells. The effects, shots and services it
// uses are globals, so SetUp fills them and TearDown empties them again.
struct HouseDamageTest : testing::Test {
  TestMap map{40, 40, OnWorldMap{}};
  sObjectDefinition* picture = nullptr;
  cBuildingType* type = nullptr;
  cPlayer* owner = nullptr;
  // The picture keeps a bare pointer to this array, so TearDown has to take the pointer back
  // before the fixture goes.
  int32_t heights[12] = {};

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    gWorld.shots.RemoveAll();
    gReports.clear();
    gDestroyed = 0;
    gWorldServices.postReport = [](int32_t report, int32_t, int32_t, bool) { gReports.push_back(report); };
    gWorldServices.unitDestroyed = [](cUnit&) { ++gDestroyed; };
    // Four cells toward north-west, three toward north-east; heights 10 × row + cell.
    picture = &map.Define(800, 2, false, 4, 3);
    // Entry 7, for example, is row 2, cell 1 and gets the height 21.
    for (int32_t i = 0; i < 12; ++i)
      heights[i] = 10 * (i / 3) + i % 3;
    picture->heightGrid = heights;
    type = &map.DefineBuildingType(20, picture);
    type->Zivotu = 300;
    type->Doba = 1;
    type->Dohled = 4;
    owner = &map.AddPlayer(1);
    map.AddTown(1, 1);
    gGame.ConsolePlayer = owner;
    // Effects 68 to 74 are the stages of a fire, the smallest first.
    for (int32_t id = 68; id <= 74; ++id)
      Effect(id);
    // The explosion uses these: 97 to 103 are fragments, 106 is the ruin and 107 to 109 are the
    // three kinds of debris. 105 appears once per explosion.
    for (int32_t id : {97, 98, 99, 100, 101, 102, 103, 105, 106, 107, 108, 109})
      Effect(id);
    // The ruin pictures 460 to 467 are squares with sides of 1 to 8 cells.
    for (int32_t i = 0; i < 8; ++i)
      map.Define(460 + i, 2, true, static_cast<int8_t>(i + 1), static_cast<int8_t>(i + 1));
  }
  void TearDown() override {
    // The shots go first, because they point to the effect definitions that the loop below resets.
    gWorld.shots.RemoveAll();
    for (sEffectDefinition& d : gWorld.efects.definitions)
      d = sEffectDefinition();
    picture->heightGrid = nullptr;
    gWorldServices = WorldServices();
    gGame.ConsolePlayer = nullptr;
  }
  // Fills in just enough of a definition for a shot of this effect to be created.
  static void Effect(int32_t id) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = 40;
    d.Alpha = 255;
  }
  // A finished building of the type at (10, 20) for town 1.
  cUnit& Build(uint32_t seed = 16383) {
    const int32_t slot = gWorld.objekty.CreateBuilding(10, 20, type->Id, 1, 1, 0);
    EXPECT_NE(slot, 0);
    cUnit& unit = gWorld.objekty.units[slot];
    // The seed is set after the creation, so whatever was drawn until then has no influence on
    // what the test sees.
    unit.randomSeed = seed;
    return unit;
  }
  // The effect ids of the unit's attached shots, in list order, with whether each fades out.
  static std::vector<std::pair<int32_t, bool>> Fires(const cUnit& unit) {
    std::vector<std::pair<int32_t, bool>> out;
    // The list holds indices into the shot table, not pointers.
    for (uint32_t id : unit.attachedShots) {
      const cShot& shot = gWorld.shots.shots[id];
      out.emplace_back(shot.definition->Id, shot.drawMode == 3);
    }
    return out;
  }
  static std::vector<int32_t> ActiveEffects() {
    std::vector<int32_t> out;
    // The active shots form a ring through entry 0, which is its head and no shot itself. The walk
    // ends when it is back there.
    const cShot* head = &gWorld.shots.shots[0];
    for (const cShot* s = head->prev; s != head; s = s->prev)
      out.push_back(s->definition->Id);
    return out;
  }
  // Counts the active shots with an effect number from low to high, both ends included.
  static int32_t CountEffects(int32_t low, int32_t high) {
    const std::vector<int32_t> all = ActiveEffects();
    return static_cast<int32_t>(
        std::count_if(all.begin(), all.end(), [&](int32_t id) { return id >= low && id <= high; }));
  }
};

TEST_F(HouseDamageTest, OneFirePerSixtyPointsOfDamage) {
  struct Case {
    // The number of fires is damage / 60 in whole numbers: 59 gives 0, 119 gives 1 and 125 gives
    // 2. The last case stops at 299, one point before the building would explode.
    int32_t amount;
    size_t fires;
  } cases[] = {{59, 0}, {60, 1}, {119, 1}, {125, 2}, {299, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    cUnit& unit = Build();
    ASSERT_EQ(unit.building->info[0].maxHitPoints, 300);
    unit.building->DamageBuilding(c.amount, false, nullptr);
    EXPECT_EQ(unit.building->info[0].damage, c.amount);
    EXPECT_EQ(unit.building->info[0].hitPoints, 300 - c.amount);
    EXPECT_EQ(unit.attachedShots.size(), c.fires);
    if (c.amount == 60) {
      ASSERT_EQ(Fires(unit), (std::vector<std::pair<int32_t, bool>>{{68, false}}));
      const cShot& fire = gWorld.shots.shots[unit.attachedShots[0]];
      EXPECT_EQ(fire.drawMode, 2) << "a new fire fades in";
      EXPECT_EQ(fire.alpha, 1.0f);
      EXPECT_EQ(fire.attachList, &unit.attachedShots);
    }
    for (const auto& [stage, fading] : Fires(unit))
      EXPECT_TRUE(stage >= 68 && stage <= 74);
    unit.Remove();
    gWorld.shots.RemoveAll();
  }
}

TEST_F(HouseDamageTest, ANewFireTakesOverTheFlightOfTheShotThatHit) {
  cUnit& unit = Build();
  // This flag makes the effect a flying one, so its shot gets a flight controller, which the last
  // check of this test relies on.
  gWorld.efects.definitions[97].Strela = 1;
  cShot* hit = gWorld.shots.AddShot(30.0f, 30.0f, 97, 34.0f, 30.0f, 40.0f, 0.0f, 0, 0);
  ASSERT_NE(hit, nullptr);
  // Two values that a new fire would hardly have by itself, so finding them in the fire shows that
  // they were copied from the shot.
  hit->flight.trajectory.gravity = 3.5f;
  hit->flight.heading = 45.0f;
  unit.building->DamageBuilding(60, false, hit);
  ASSERT_EQ(unit.attachedShots.size(), 1u);
  const cShot& fire = gWorld.shots.shots[unit.attachedShots[0]];
  // (30, 30) lies outside the footprint: the fire sits on the footprint cell nearest to it.
  int32_t gx = 0, gy = 0;
  GridDelta(10, 20, 30, 30, gx, gy);
  MapCoord expected;
  // The footprint has three cells toward north-east and four toward north-west, so the offsets are
  // held to 0 to 2 and 0 to 3 before the steps are taken.
  gWorld.mapa.StepDirection(expected, 10, 20, kDirNE, std::clamp(gy, 0, 2));
  gWorld.mapa.StepDirection(expected, expected.x, expected.y, kDirNW, std::clamp(gx, 0, 3));
  EXPECT_EQ(fire.flight.x, static_cast<float>(expected.x));
  EXPECT_EQ(fire.flight.y, static_cast<float>(expected.y));
  EXPECT_EQ(fire.flight.trajectory.gravity, 3.5f);
  EXPECT_EQ(fire.flight.heading, 45.0f);
  EXPECT_EQ(fire.flight.controller.Get(), nullptr) << "the fire does not fly";
  // The copied flight must point to its new shot, not back to the one that hit.
  EXPECT_EQ(fire.flight.shot, &fire);
  EXPECT_EQ(fire.flight.scaleX, 1.0f);
  EXPECT_NE(hit->flight.controller.Get(), nullptr) << "the shot that hit keeps its own";
  unit.Remove();
}

TEST_F(HouseDamageTest, ARepairPutsOutOnlyTheSmallestFires) {
  for (const int32_t stage : {68, 69}) {
    SCOPED_TRACE(stage);
    cUnit& unit = Build();
    // 130 / 60 gives two fires. Their stage is then set by hand, so the outcome does not hang on
    // the draws.
    unit.building->DamageBuilding(130, false, nullptr);
    ASSERT_EQ(unit.attachedShots.size(), 2u);
    for (uint32_t id : unit.attachedShots)
      gWorld.shots.shots[id].definition = &gWorld.efects.definitions[stage];
    // A negative amount repairs. At 100 damage one fire is enough, so one is too many: at stage 68
    // it starts to fade, at stage 69 it is too big to be put out and both burn on.
    unit.building->DamageBuilding(-30, false, nullptr);
    EXPECT_EQ(unit.building->info[0].damage, 100);
    const auto fires = Fires(unit);
    ASSERT_EQ(fires.size(), 2u) << "a fire fading out stays attached until it is gone";
    const int32_t fading = static_cast<int32_t>(fires[0].second) + static_cast<int32_t>(fires[1].second);
    EXPECT_EQ(fading, stage == 68 ? 1 : 0);
    unit.Remove();
    gWorld.shots.RemoveAll();
  }
}

TEST_F(HouseDamageTest, TheDamageStopsAtTheMaximumAndExplodesOnce) {
  cUnit& unit = Build();
  // A building out of sight keeps its look, and so its part, after the explosion.
  unit.flags |= kUnitFrozenLook;
  cHouse& house = *unit.building;
  // 1000 is cut to the maximum of 300, so the hit points stop at 0 and do not go below.
  house.DamageBuilding(1000, false, nullptr);
  EXPECT_EQ(house.info[0].damage, 300);
  EXPECT_EQ(house.info[0].hitPoints, 0);
  EXPECT_TRUE(house.exploded);
  EXPECT_FALSE(unit.IsAlive());
  EXPECT_EQ(gReports, (std::vector<int32_t>{13}));
  EXPECT_EQ(gDestroyed, 1);
  const size_t shots = ActiveEffects().size();
  EXPECT_GT(shots, 0u);
  // Both ways into the explosion are tried again, by a further hit and by a direct call. The
  // exploded flag is already set, so neither may report, count or throw anything.
  house.DamageBuilding(10, false, nullptr);
  house.ExplodeBuilding();
  EXPECT_EQ(gReports.size(), 1u) << "reported destroyed once";
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(ActiveEffects().size(), shots) << "nothing more is thrown";
  // The flag comes off before the release, as it is what made the unit keep its look and its
  // building part.
  unit.flags &= ~kUnitFrozenLook;
  unit.Release();
}

TEST_F(HouseDamageTest, TheFallingBombDropsItsBombAndSpreadsTheBlast) {
  // The blast influence is row 12 of a table of its own.
  const int32_t savedCount = std::exchange(gGame.VlivTypeCount, 12);
  auto savedRows = std::exchange(gGame.VlivTypes, std::make_unique<cRefPtr<cVlivType>[]>(13));
  for (int32_t id = 0; id <= 12; ++id) {
    gGame.VlivTypes[id] = AdoptRef(new cVlivType);
    gGame.VlivTypes[id]->Id = id;
  }
  gGame.AreaDeployers.clear();
  // The bomb takes its damage from this spell: the shot gets the full 81, the spreading blast a
  // quarter, 81 / 4 = 20.
  map.DefineSpell(38, 38).Attack = 81;
  Effect(113);
  gWorld.efects.definitions[113].dosah_expl = 9;
  Effect(114);

  // An ordinary building spreads nothing.
  Build().building->ExplodeBuilding();
  EXPECT_TRUE(gGame.AreaDeployers.empty());
  EXPECT_EQ(CountEffects(114, 114), 0);

  // Row 161 does not fit the table of the fixture, so a longer one takes over the existing rows.
  // The entries are references to the same rows, so `type` stays valid.
  auto grown = std::make_unique<cRefPtr<cBuildingType>[]>(162);
  for (int32_t id = 0; id < gGame.BuildingTypeCount; ++id)
    grown[id] = gGame.BuildingTypes[id];
  gGame.BuildingTypes = std::move(grown);
  gGame.BuildingTypeCount = 162;
  map.DefineBuildingType(161, picture).Zivotu = 100;
  const int32_t slot = gWorld.objekty.CreateBuilding(20, 20, 161, 1, 1, 0);
  ASSERT_NE(slot, 0);
  cUnit& unit = gWorld.objekty.units[slot];
  ASSERT_EQ(unit.animation, picture);
  // The position is read before the explosion, because the building part can go together with the
  // unit.
  const int32_t x = unit.building->position[0], y = unit.building->position[1];
  unit.building->ExplodeBuilding();
  ASSERT_EQ(gGame.AreaDeployers.size(), 1u);
  const auto* deployer = dynamic_cast<cConditionalDeployer*>(gGame.AreaDeployers.front().Get());
  ASSERT_NE(deployer, nullptr);
  EXPECT_EQ(deployer->kinds & kDeploySkipAir, 0) << "radius 9 reaches the air too";
  const auto* change = dynamic_cast<const cChangeSoldiersProperty*>(deployer->affector.Get());
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->influence, gGame.VlivTypes[12].Get());
  EXPECT_EQ(change->damage, 20) << "a quarter of the spell's attack";
  EXPECT_FALSE(change->source.IsValid());
  const auto* range = dynamic_cast<const cInRangeCondition*>(deployer->condition.Get());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->pointX, x);
  EXPECT_EQ(range->pointY, y);
  // The reach of 9 from effect 113 is doubled before it is squared: 18 × 18 = 324.
  EXPECT_EQ(range->radiusSquared, 324.0f);
  const cShot* bomb = nullptr;
  const cShot* head = &gWorld.shots.shots[0];
  for (const cShot* s = head->next; s != head; s = s->next)
    if (s->definition->Id == 114)
      bomb = s;
  ASSERT_NE(bomb, nullptr);
  EXPECT_EQ(bomb->damage, 81);

  // The deployer's effect points to influence row 12, so it has to go before the rows are
  // exchanged back.
  gGame.AreaDeployers.clear();
  gGame.VlivTypes = std::move(savedRows);
  gGame.VlivTypeCount = savedCount;
}

TEST_F(HouseDamageTest, AQuietDeathAndTheIndestructibleType) {
  cUnit& quiet = Build();
  // The second argument asks for a quiet death: the hit points go to 0, but the building is not
  // blown up, reported or removed.
  quiet.building->DamageBuilding(400, true, nullptr);
  EXPECT_EQ(quiet.building->info[0].hitPoints, 0);
  EXPECT_TRUE(quiet.IsAlive());
  EXPECT_FALSE(quiet.building->exploded);
  EXPECT_TRUE(gReports.empty());
  // A repair of a building without hit points leaves it at full damage, but standing.
  quiet.building->info[0].maxHitPoints = 0;
  quiet.building->DamageBuilding(-5, false, nullptr);
  EXPECT_TRUE(quiet.IsAlive());
  EXPECT_FALSE(quiet.building->exploded);
  quiet.Remove();

  // Buildings of type 89 take no damage at all. The hit of 400 is more than its 300 hit points and
  // would destroy another type.
  map.DefineBuildingType(89, picture).Zivotu = 300;
  // Build uses the type held by the fixture, so it has to be pointed at the new row first.
  type = gGame.BuildingTypes[89].Get();
  type->Doba = 1;
  cUnit& hard = Build();
  hard.building->DamageBuilding(400, false, nullptr);
  EXPECT_EQ(hard.building->info[0].damage, 0);
  EXPECT_TRUE(hard.attachedShots.empty());
  EXPECT_TRUE(hard.IsAlive());
  hard.Remove();
}

TEST_F(HouseDamageTest, ANullHitSetsTheFiresToTheDamage) {
  cUnit& unit = Build();
  // The damage is written straight into the record, so no fire exists yet. The null hit adds no
  // damage but brings the fires up to 130 / 60 = 2.
  unit.building->info[0].damage = 130;
  unit.TakeDamage(nullptr);
  EXPECT_EQ(unit.attachedShots.size(), 2u);
  unit.TakeDamage(nullptr);
  EXPECT_EQ(unit.attachedShots.size(), 2u) << "sound fires stay as they are";
  unit.Remove();
}

TEST_F(HouseDamageTest, TheExplosionRepeatsFromTheSameSeed) {
  std::vector<int32_t> effects[2];
  fixtures::SyncPoints points[2];
  uint32_t seedAfter = 0;
  for (int run = 0; run < 2; ++run) {
    gWorld.shots.RemoveAll();
    cUnit& unit = Build(777);
    // The capture starts after the building is made, so it holds the points of the explosion
    // alone.
    fixtures::SyncCapture capture;
    unit.building->ExplodeBuilding();
    points[run] = fixtures::SourcePoints(capture.Finish(), "house");
    effects[run] = ActiveEffects();
    seedAfter = unit.randomSeed;
  }
  // Every draw comes from the building's own generator: the kind, four per footprint cell, one
  // more per fragment, and the final fragment.
  const auto fragments = static_cast<int32_t>(
      std::count_if(points[0].begin(), points[0].end(), [](const auto& p) { return p.first == 5833; }));
  // A spare unit with the same seed makes the expected number of draws. With the 12 cells of the
  // footprint that is 1 + 48 + fragments + 1. If both end at the same state, the explosion drew
  // exactly that often.
  cUnit probe;
  probe.randomSeed = 777;
  for (int32_t i = 0; i < 1 + 4 * 12 + fragments + 1; ++i)
    probe.NextRandom();
  EXPECT_EQ(seedAfter, probe.randomSeed);
  EXPECT_EQ(effects[0], effects[1]);
  EXPECT_EQ(points[0], points[1]);
  // The kind, an offset pair per footprint cell, a value per fragment, the final fragment.
  ASSERT_GE(points[0].size(), 2u + 2u * 12u);
  // The points are told apart by the source line they were recorded on in the house code: 5830 is
  // the kind, 5831 and 5832 the offsets, 5833 a fragment and 5834 the final fragment. Moving that
  // code means changing these numbers as well.
  EXPECT_EQ(points[0].front().first, 5830);
  EXPECT_LT(points[0].front().second, 3u);
  EXPECT_EQ(points[0].back().first, 5834);
  size_t pairs = 0;
  for (const auto& [line, value] : points[0]) {
    if (line == 5831 || line == 5832) {
      ++pairs;
      // The value is unsigned, so a negative offset has to be cast back first. The offsets run
      // from -64 to 63.
      EXPECT_LT(static_cast<int32_t>(value) + 64, 128);
      EXPECT_GE(static_cast<int32_t>(value) + 64, 0);
    }
  }
  EXPECT_EQ(pairs, 24u);
  const int32_t kind = static_cast<int32_t>(points[0].front().second);
  // At least one and not exactly one, as the cells of the footprint may throw debris of the same
  // kind.
  EXPECT_GE(CountEffects(107 + kind, 107 + kind), 1) << "the debris at the centre";
  EXPECT_GE(CountEffects(97, 103), 1) << "the final fragment";
  EXPECT_EQ(CountEffects(105, 105), 1);
  EXPECT_EQ(CountEffects(106, 106), 1);
}

TEST_F(HouseDamageTest, ABuildingOnWaterLeavesNoRuinAndNoDebris) {
  // Set on the type before the building is made and blown up. On land the same seed would leave a
  // ruin and could throw debris from the cells too.
  type->Na_Vode = 1;
  fixtures::SyncCapture capture;
  cUnit& unit = Build(777);
  unit.building->ExplodeBuilding();
  const fixtures::SyncPoints points = fixtures::SourcePoints(capture.Finish(), "house");
  ASSERT_FALSE(points.empty());
  const int32_t kind = static_cast<int32_t>(points.front().second);
  EXPECT_EQ(CountEffects(106, 106), 0);
  EXPECT_EQ(CountEffects(107, 109), 1) << "only the debris at the centre";
  EXPECT_GE(CountEffects(97, 103), 1);
  EXPECT_EQ(CountEffects(107 + kind, 107 + kind), 1);
}

TEST_F(HouseDamageTest, TheRuinFollowsTheFootprintsSmallerSide) {
  struct Case {
    int8_t w, h;
    // The picture is 460 + smaller side - 1: 4 by 3 gives 462 and 6 by 8 gives 465. Sides above 8
    // share the largest one, so 12 by 12 gives 467.
    int32_t ruin;
  } cases[] = {{4, 3, 462}, {1, 1, 460}, {6, 8, 465}, {12, 12, 467}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.w) << " x " << int(c.h));
    picture->Size_LT = c.w;
    picture->Size_RT = c.h;
    // The height array has 12 entries for a footprint of 4 by 3 and would not fit the sizes tried
    // here.
    picture->heightGrid = nullptr;
    gWorld.shots.RemoveAll();
    cUnit& unit = Build();
    unit.building->ExplodeBuilding();
    const cShot* ruin = nullptr;
    // This goes through the whole table and not the ring, so entries without a timer or a
    // definition have to be skipped.
    for (const cShot& shot : gWorld.shots.shots)
      if (shot.timer && shot.definition != nullptr && shot.definition->Id == 106)
        ruin = &shot;
    ASSERT_NE(ruin, nullptr);
    EXPECT_EQ(ruin->bodyObject, &gWorld.objekty.definitions[c.ruin]);
    EXPECT_EQ(ruin->drawMode, 3);
  }
}

TEST_F(HouseDamageTest, LiftedSoldiersInsideDieWithTheBuilding) {
  map.DefinePersonType(3);
  map.DefinePersonType(4, true);
  cUnit& unit = Build();
  struct Case {
    // A soldier dies if he is lifted, stands within the footprint and is no flyer. The last three
    // rows each miss one of these conditions.
    int32_t slot, x, y, type;
    uint8_t lifted;
    bool survives;
  } cases[] = {
      {50, 10, 20, 3, 1, false}, // inside, lifted
      {51, 10, 20, 3, 0, true},  // standing on its own cells
      {52, 10, 20, 4, 1, true},  // a flyer
      {53, 30, 30, 3, 1, true},  // lifted but elsewhere
  };
  for (const Case& c : cases) {
    cUnit& s = map.PlaceUnit(c.slot, c.x, c.y, nullptr, TestMap::Part::Soldier, c.type);
    s.slotIndex = static_cast<uint32_t>(c.slot);
    s.lifted = c.lifted;
  }
  unit.building->ExplodeBuilding();
  for (const Case& c : cases)
    EXPECT_EQ(gWorld.objekty.units[c.slot].IsAlive(), c.survives) << c.slot;
  // The dead ones have already left the world, so only the survivors are removed.
  for (const Case& c : cases)
    if (gWorld.objekty.units[c.slot].IsAlive())
      gWorld.objekty.units[c.slot].Remove();
}

TEST_F(HouseDamageTest, TheLossStreakAndItsTwoHours) {
  struct Case {
    // The streak of 3 goes on to 4 while the gap is at most 7200 seconds. Otherwise it goes to 0,
    // not 1: the loss that starts it again is not counted itself.
    int32_t last, streak, now;
    int32_t expected;
  } cases[] = {
      {1000, 3, 1000 + 7200, 4}, // exactly two hours later still counts
      {1000, 3, 1000 + 7201, 0}, // later starts again
      {9000, 3, 1000, 0},        // a clock set back starts again
  };
  const int32_t savedClock = gGame.Timers.GameSecondClock;
  for (const Case& c : cases) {
    owner->BuildingLossTime = c.last;
    owner->BuildingLossCount = c.streak;
    // Raised beforehand, so that the check sees the loss take it down in all three cases.
    owner->lossAlarm = 1;
    gGame.Timers.GameSecondClock = c.now;
    Build().building->ExplodeBuilding();
    EXPECT_EQ(owner->BuildingLossCount, c.expected) << c.now;
    // The time of the last loss moves to the present in each case, also when the clock has gone
    // back.
    EXPECT_EQ(owner->BuildingLossTime, c.now);
    EXPECT_EQ(owner->lossAlarm, 0);
  }
  gGame.Timers.GameSecondClock = savedClock;
}

// Hits through TakeDamage: the attack roll against a building, its halving and the counters.
struct BuildingHitTest : HouseDamageTest {
  // A generator state whose next draw modulo 6 is 0: a roll of 1.
  static uint32_t RollOfOne() {
    // The search has no upper limit and ends at the first seed that fits. It draws from a spare
    // unit, so no unit in the world loses a draw.
    for (uint32_t seed = 1;; ++seed) {
      cUnit probe;
      probe.randomSeed = seed;
      if (probe.NextRandom(6) == 0)
        return seed;
    }
  }
  // A rolled hit without attacker worth `rolled` before halving: 1 + attack − defence 10.
  static void RolledHit(cUnit& victim, int32_t rolled) {
    // The seed is set right before the hit, because the roll has to be the next draw of the
    // victim.
    victim.randomSeed = RollOfOne();
    cDamageInfo hit;
    hit.rule = DamageRule::ShotHit;
    hit.damageKind = 3;
    // With a roll of 1 and a defence of 10 the hit is worth 1 + (rolled + 9) - 10 = rolled.
    hit.amount = rolled + 9;
    victim.TakeDamage(&hit);
  }
};

TEST_F(BuildingHitTest, RolledHitsOfTwoTo299AreHalved) {
  // Enough hit points that the hit of 1000 is neither cut at the maximum nor blows the building
  // up.
  type->Zivotu = 5000;
  struct Case {
    // Halving drops the fraction, so 3 becomes 1 and 299 becomes 149. A hit of 1 is left alone, or
    // it would become 0, and from 300 on the full value counts.
    int32_t rolled, taken;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {150, 75}, {299, 149}, {300, 300}, {1000, 1000}};
  for (const Case& c : cases) {
    cUnit& unit = Build();
    RolledHit(unit, c.rolled);
    EXPECT_EQ(unit.building->info[0].damage, c.taken) << c.rolled;
    unit.Remove();
    gWorld.shots.RemoveAll();
  }
}

TEST_F(BuildingHitTest, ExperienceComesOnADrawOfZeroModTen) {
  map.AddPlayer(2);
  map.DefinePersonType(3);
  cUnit& attacker = map.PlaceUnit(60, 15, 15, nullptr, TestMap::Part::Soldier, 3);
  attacker.slotIndex = 60;
  // The attacker belongs to player 2 and the building to player 1, so the hit comes from another
  // side.
  attacker.soldier->OwnerPlayer = gGame.Players[2].Get();
  attacker.soldier->UnitPtr = &attacker;
  cUnit& unit = Build();
  type->Zivotu = 5000;
  // The building already exists when its type changes, so the maximum in its own record has to be
  // raised as well.
  unit.building->info[0].maxHitPoints = 5000;
  int32_t paid = 0, zeros = 0;
  for (int32_t i = 0; i < 40; ++i) {
    cUnit probe;
    // The probe starts from the victim's state before the hit and predicts its first draw. The
    // test therefore expects the draw for experience to be the first one a hit makes; a draw put
    // in front of it would break the match.
    probe.randomSeed = unit.randomSeed;
    const int32_t before = attacker.soldier->Zkusenost;
    cDamageInfo hit;
    hit.attacker = &attacker;
    hit.amount = 7;
    unit.TakeDamage(&hit);
    zeros += probe.NextRandom(10) == 0 ? 1 : 0;
    paid += attacker.soldier->Zkusenost != before ? 1 : 0;
    if (attacker.soldier->Zkusenost != before) {
      EXPECT_EQ(attacker.soldier->Zkusenost - before, 7);
    }
  }
  EXPECT_EQ(paid, zeros);
  // Both outcomes must occur within the 40 hits, or the equality above would show little.
  EXPECT_GT(zeros, 0);
  EXPECT_LT(zeros, 40);
  EXPECT_EQ(owner->LastBuildingHit, static_cast<int32_t>(gGame.Timers.MsClock));
  unit.Remove();
  attacker.Remove();
}

TEST_F(BuildingHitTest, AVictimThatExplodesIsOnlyCounted) {
  map.AddPlayer(2);
  map.DefinePersonType(3);
  cUnit& attacker = map.PlaceUnit(60, 15, 15, nullptr, TestMap::Part::Soldier, 3);
  attacker.slotIndex = 60;
  attacker.soldier->OwnerPlayer = gGame.Players[2].Get();
  attacker.soldier->UnitPtr = &attacker;
  type->tag = 0x40;
  cUnit& unit = Build();
  cDamageInfo hit;
  hit.attacker = &attacker;
  // Far above the 300 hit points, so this one hit destroys the building.
  hit.amount = 5000;
  unit.TakeDamage(&hit);
  EXPECT_FALSE(unit.IsAlive());
  EXPECT_EQ(unit.building, nullptr) << "the part went with the unit";
  // The loss is counted for the owner and the destruction for the attacker's player, although the
  // building part is already gone by then.
  EXPECT_EQ(owner->MneZboriliDomu, 1);
  EXPECT_EQ(gGame.Players[2]->ZborilDomu, 1);
  // The order matters: report 8 is posted first, then 13 for the destruction.
  EXPECT_EQ(gReports, (std::vector<int32_t>{8, 13}));
  attacker.Remove();
}

} // namespace

}  // namespace housedamage_tests
