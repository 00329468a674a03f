// The weather spells: the storms' timers, the widening circle of the clouds, the fire rain's
// point inside its circle, the whirl pushed off the map's edge, the same clouds on a replayed
// level and the firings that fall off the map.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/spelltimers.h"
#include "SGO/efectsctrl.h"
#include "fixtures/synccapture.h"
#include "spellworld.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace kouzloweather_tests {

namespace {

constexpr int32_t kCaster = 10;

// The timers of the game clock that call a callback.
std::vector<cGameTimer*> TimersOf(cGameTimerCallback callback) {
  std::vector<cGameTimer*> found;
  for (cGameTimer* t = gGame.Timers.Timers; t != nullptr; t = t->Next)
    if (t->Active != 0 && t->Callback == callback)
      found.push_back(t);
  return found;
}

// Gives the caster and the rows of spells 4, 6 and 22 distinct attacks and effects, so a check on
// a shot shows which row it came from.
struct WeatherTest : SpellWorld {
  cUnit* caster = nullptr;
  void SetUp() override {
    SpellWorld::SetUp();
    caster = &Soldier(kCaster, 20, 20);
    Row(4).Attack = 7;
    Row(22).Attack = 3;
    Row(22).TargetEffect = &Effect(30);
    Row(4).TargetEffect = &Effect(31);
    // Effect 20 belongs to no row: the clouds of spell 4 carry its id and not that of the row's
    // TargetEffect 31, while spell 22 uses its own TargetEffect 30.
    Effect(20);
    Row(6).Attack = 9;
    Row(6).TargetEffect = &Effect(32);
    Row(6).TargetEffect->vyska = 120.0f;
  }
  // One firing of a cloud callback on a timer of our own: the cloud's cell offsets (dx, dy).
  std::pair<int32_t, int32_t> Cloud(cGameTimerCallback callback, int32_t k, MapCoord at = {20, 20}) {
    // The timer is not on the game clock, so only this direct call fires it. tag holds the cell, x
    // low and y high, and Key the caster's slot above the cloud counter: slot 10 and counter 4
    // give 655364.
    cGameTimer timer;
    timer.tag = static_cast<int32_t>(PackTargetCell(at.x, at.y));
    timer.Key = kCaster << 16 | k;
    fixtures::SyncCapture capture;
    callback(&timer);
    const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
    EXPECT_EQ(points.size(), 4u);
    EXPECT_EQ(timer.Key, kCaster << 16 | (k + 1)) << "the counter advances";
    // EXPECT_EQ does not stop the function and ASSERT cannot be used where a value is returned, so
    // this keeps the two reads below inside the vector.
    if (points.size() < 2)
      return {0, 0};
    return {static_cast<int32_t>(points[0].second) - at.x, static_cast<int32_t>(points[1].second) - at.y};
  }
};

TEST_F(WeatherTest, TheStormsStartTheirTimersAndTheFirstCloudFallsBesideTheTarget) {
  struct Case {
    int32_t spell;
    cGameTimerCallback callback;
    int32_t count;
    int32_t effect;
    int32_t extent;
    uint32_t isHail;
  };
  for (const Case k : {Case{4, KrupobitiPridejMrak, 25, 20, 3, 1}, Case{22, DestPridejMrak, 50, 30, 2, 0}}) {
    gWorld.shots.RemoveAll();
    caster->soldier->NextCastTime = kNow;
    fixtures::SyncCapture capture;
    Spell(k.spell).Cast(caster, PackTargetCell(15, 18), 0);
    const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
    // Both storms pass the same check points, and the value of the last one tells them apart: 1
    // for spell 4 and 0 for spell 22.
    EXPECT_EQ(Lines(points), (std::vector<uint16_t>{949, 950, 956, 962, 965, 966, 967, 981, 984})) << k.spell;
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points[8].second, k.isHail);
    const std::vector<cGameTimer*> timers = TimersOf(k.callback);
    ASSERT_EQ(timers.size(), 1u) << k.spell;
    cGameTimer& timer = *timers[0];
    EXPECT_EQ(timer.Period, 30);
    EXPECT_EQ(timer.CountMax, k.count);
    EXPECT_EQ(timer.tag, 15 | 18 << 16);
    EXPECT_EQ(timer.Key, kCaster << 16);

    gGame.Timers.AdvanceGameTime(0, 30);
    // One period has passed, so exactly one firing moves the counter in the low half from 0 to 1
    // and leaves the slot alone.
    EXPECT_EQ(timer.Key, kCaster << 16 | 1);
    const std::vector<cShot*> shots = ActiveShots();
    ASSERT_EQ(shots.size(), 1u) << k.spell;
    const cShot& cloud = *shots[0];
    // Radius 1: no row offset, one column to either side.
    const int32_t x = static_cast<int32_t>(cloud.flight.x), y = static_cast<int32_t>(cloud.flight.y);
    EXPECT_EQ(y, 18);
    EXPECT_EQ(std::abs(x - 15), 1);
    EXPECT_EQ(cloud.definition->Id, k.effect);
    EXPECT_TRUE(cloud.source.Equals(caster));
    const auto* area = dynamic_cast<const cDamageArea*>(cloud.action.Get());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->damage, Row(k.spell).Attack);
    EXPECT_EQ(area->extentX, k.extent);
    EXPECT_EQ(area->extentY, k.extent);
    // Stops the storm before the next case, whose first period would otherwise bring a second
    // cloud from this one.
    gGame.Timers.DeactivateAll();
    gGame.Timers.AdvanceGameTime(0, 0);
  }
  // Without a target effect the storm does not start, though the caster has paid.
  Row(22).TargetEffect = nullptr;
  caster->soldier->NextCastTime = kNow;
  Spell(22).Cast(caster, PackTargetCell(15, 18), 0);
  EXPECT_TRUE(TimersOf(DestPridejMrak).empty());
  EXPECT_EQ(caster->soldier->CurrentProps.properties[10], 40);
}

// The radius is k / 5 + 1 in whole numbers: clouds 0 to 4 give 1, cloud 24 gives 5 and cloud 49
// gives 10.
TEST_F(WeatherTest, TheCircleWidensByOneCellEveryFiveClouds) {
  // Each cloud lies on its circle: the row offset within the radius, the column offset the
  // circle's half-width there.
  struct Case {
    cGameTimerCallback callback;
    int32_t k;
    int32_t r;
  };
  const Case cases[] = {{KrupobitiPridejMrak, 0, 1},  {KrupobitiPridejMrak, 4, 1},  {KrupobitiPridejMrak, 5, 2},
                        {KrupobitiPridejMrak, 9, 2},  {KrupobitiPridejMrak, 20, 5}, {KrupobitiPridejMrak, 24, 5},
                        {DestPridejMrak, 45, 10},     {DestPridejMrak, 49, 10}};
  bool sawRowOffset = false;
  for (const Case& c : cases)
    for (int repeat = 0; repeat < 6; ++repeat) {
      const auto [dx, dy] = Cloud(c.callback, c.k);
      EXPECT_LT(std::abs(dy), c.r) << c.k;
      // The root is cut to a whole number: radius 5 with row offset 2 gives the root of 21, so 4.
      // The sign of dx is left open, as a cloud may fall on either side.
      const auto half = static_cast<int32_t>(std::sqrt(static_cast<double>(c.r * c.r - dy * dy)));
      EXPECT_EQ(std::abs(dx), half) << "cloud " << c.k << " row offset " << dy;
      // Guards against a run in which each offset was 0 and the half-width was never put to the
      // test.
      sawRowOffset = sawRowOffset || dy != 0;
    }
  EXPECT_TRUE(sawRowOffset);
}

TEST_F(WeatherTest, AReplayedLevelGivesTheSameCloudsAndOffMapCloudsOnlySkipTheShot) {
  const auto run = []() {
    gGame.PrepareLevel(); // the level start restarts the spell generators
    cGameTimer timer;
    timer.tag = static_cast<int32_t>(PackTargetCell(1, 1)); // near the corner: some clouds fall off
    timer.Key = kCaster << 16;
    fixtures::SyncCapture capture;
    for (int i = 0; i < 50; ++i)
      DestPridejMrak(&timer);
    // The counter goes up for clouds that fall off the map too, so the radius keeps growing
    // whether or not a shot is made.
    EXPECT_EQ(timer.Key, kCaster << 16 | 50);
    return KouzloPoints(capture.Finish());
  };
  gWorld.shots.RemoveAll();
  const fixtures::SyncPoints first = run();
  ASSERT_EQ(first.size(), 200u);
  int32_t onMap = 0;
  // Each firing records four points, 200 for 50 clouds, and the first two hold the column and the
  // row.
  for (size_t i = 0; i < first.size(); i += 4) {
    const auto x = static_cast<int32_t>(first[i].second), y = static_cast<int32_t>(first[i + 1].second);
    onMap += gWorld.mapa.IsInsideMap(x, y) ? 1 : 0;
  }
  EXPECT_GT(onMap, 0);
  EXPECT_LT(onMap, 50) << "some clouds fell off the map";
  EXPECT_EQ(static_cast<int32_t>(ActiveShots().size()), onMap);
  for (const cShot* shot : ActiveShots())
    EXPECT_FALSE(shot->source.Equals(nullptr)) << "the caster lives";
  // The shots go before the second run so that it starts as the first did; the comparison then
  // covers both line numbers and values.
  gWorld.shots.RemoveAll();
  EXPECT_EQ(run(), first);
}

TEST_F(WeatherTest, TheFireRainFallsInsideItsCircle) {
  caster->soldier->NextCastTime = kNow;
  {
    fixtures::SyncCapture capture;
    Spell(6).Cast(caster, PackTargetCell(20, 20), 0);
    // The check made again at the cast is not recorded.
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{1089, 1096, 1102, 1105, 1106, 1107, 1120}));
  }
  const std::vector<cGameTimer*> timers = TimersOf(OhnivyDest);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0]->Period, 10);
  EXPECT_EQ(timers[0]->CountMax, 50);
  // The low half holds the radius 5 and not a counter: the bounds below stay the same for the
  // fiftieth strike.
  EXPECT_EQ(timers[0]->Key, kCaster << 16 | 5);

  bool sawFour = false;
  for (int i = 0; i < 50; ++i) {
    gWorld.shots.RemoveAll();
    fixtures::SyncCapture capture;
    gGame.Timers.AdvanceGameTime(0, 10);
    const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
    ASSERT_EQ(Lines(points), (std::vector<uint16_t>{1071, 1072})) << i;
    // The points store unsigned values, so an offset such as -3 comes back only through the cast
    // to int32_t.
    const auto c = static_cast<int32_t>(points[0].second), a = static_cast<int32_t>(points[1].second);
    EXPECT_LT(std::abs(a), 5);
    // With row offset 0 the half-width is 5 and with 4 it is the root of 9, so 3; the column
    // offset stays below it.
    const auto b = static_cast<int32_t>(std::sqrt(static_cast<double>(25 - a * a)));
    EXPECT_LT(std::abs(c), std::max(b, 1));
    if (std::abs(a) == 4) {
      sawFour = true;
      EXPECT_LE(std::abs(c), 2) << "b is 3";
    }
    ASSERT_EQ(ActiveShots().size(), 1u);
    const cShot& fire = *ActiveShots()[0];
    EXPECT_EQ(static_cast<int32_t>(fire.flight.x), 20 + c);
    EXPECT_EQ(static_cast<int32_t>(fire.flight.y), 20 + a);
    EXPECT_EQ(fire.damage, 9);
    EXPECT_EQ(fire.flight.climb, -5.0f);
    EXPECT_EQ(fire.flight.climbStep, 0.0f);
    EXPECT_EQ(fire.flight.height, 120.0f);
    EXPECT_TRUE(fire.source.Equals(caster));
  }
  EXPECT_TRUE(sawFour);
  EXPECT_TRUE(TimersOf(OhnivyDest).empty()) << "fifty strikes";
}

TEST_F(WeatherTest, AWeatherCasterSlotThatIsNegativeOrPastTheUnitsIsNoCaster) {
  // The high half is the slot read as a signed number: these keys stand for -1, 1000 and -32768.
  // The strike still falls but has no source.
  for (const int32_t key : {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(1000u << 16),
                            static_cast<int32_t>(0x8000u << 16)}) {
    gWorld.shots.RemoveAll();
    cGameTimer timer;
    timer.tag = static_cast<int32_t>(PackTargetCell(20, 20));
    timer.Key = key | 5;
    OhnivyDest(&timer);
    ASSERT_EQ(ActiveShots().size(), 1u);
    EXPECT_FALSE(ActiveShots()[0]->source.IsValid()) << std::hex << key;
  }
}

TEST_F(WeatherTest, AWhirlNearTheEdgeIsPushedAwayAndEndsWithTheSpell) {
  cSpellType& whirl = Row(8);
  whirl.TargetEffect = &Effect(33);
  whirl.Attack = 12;
  whirl.Doba = 600;
  caster->cellX = 5;
  fixtures::SyncCapture capture;
  Spell(8).Cast(caster, PackTargetCell(2, 20), 0);
  const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
  EXPECT_EQ(Lines(points), (std::vector<uint16_t>{1181, 1182, 1188, 1194, 1197, 1198, 1199, 1214, 1217, 1219, 1221,
                                                 1223, 1227}));
  ASSERT_EQ(points.size(), 13u);
  EXPECT_EQ(points[7].second, 0u) << "no random step at column 2";
  EXPECT_EQ(points[8].second, 1u);
  // Only the first of the four values from 1217 to 1223 is 1, for the west edge that column 2 lies
  // close to.
  EXPECT_EQ(points[9].second + points[10].second + points[11].second, 0u);
  ASSERT_EQ(ActiveShots().size(), 1u);
  cShot& shot = *ActiveShots()[0];
  EXPECT_EQ(points[12].second, static_cast<uint32_t>(shot.slot));
  MapCoord one, two;
  gWorld.mapa.Step(one, 2, 20, kDirE, 1);
  gWorld.mapa.Step(two, 2, 20, kDirE, 2);
  const MapCoord at{static_cast<int32_t>(shot.flight.x), static_cast<int32_t>(shot.flight.y)};
  // The push may be one or two cells east, so either cell is accepted.
  EXPECT_TRUE(at == one || at == two) << at.x << "," << at.y;
  // The shot itself carries no damage; the 12 of the row sits in its cDamageAtPosition action.
  EXPECT_EQ(shot.damage, 0);
  EXPECT_TRUE(shot.source.Equals(caster));
  EXPECT_NE(dynamic_cast<const cRandomAirControl*>(shot.flight.controller.Get()), nullptr);
  const auto* hit = dynamic_cast<const cDamageAtPosition*>(shot.action.Get());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->damage, 12);
  // Doba is 600, so the whirl must live through unit 599 and be gone one unit later.
  gGame.Timers.AdvanceGameTime(0, 599);
  EXPECT_EQ(ActiveShots().size(), 1u);
  gGame.Timers.AdvanceGameTime(0, 1);
  EXPECT_TRUE(ActiveShots().empty()) << "the whirl ends after its duration";
}

} // namespace

}  // namespace kouzloweather_tests
