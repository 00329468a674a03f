// The damage action controllers on a shot: the area damage's cadence, block, one-in-four draws
// and poison, the position damage waiting for a unit and hitting every second update, the unit
// damage, and what each covers.
#include "shotworld.h"

#include "SGO/mapcoord.h"

namespace {

using namespace shotworld;

// Attaches one damage controller at a time to a shot on cell (40, 40) and drives it update by
// update. Hits are counted from the captured sync stream, where each controller leaves points
// under its own line number, and the effect is confirmed through the soldiers' lives. Each
// controller counts down and acts once the count reaches zero or less. What it does on an empty
// cell, a dead unit or a lost target decides whether the count restarts.
struct DamageControllersTest : ShotWorld {
  cShot* shot = nullptr;
  void SetUp() override {
    ShotWorld::SetUp();
    Define(40);
    shot = &Effect(40, 40, 40);
  }
  // The shot takes over the reference the new controller is born with, so the caller must not
  // release it. The returned reference is valid only while the shot keeps this action.
  template <typename T> T& Attach() {
    auto* action = new T;
    action->object = shot;
    shot->action = AdoptRef<cActionControler>(action);
    return *action;
  }
  // Counts the recorded points of one source line. The numbers passed in (1576, 1612, 1649) must
  // equal those the controllers record, or the count is silently zero.
  static int32_t Hits(const std::string& stream, uint16_t line) {
    int32_t n = 0;
    for (const auto& p : PointsOf(stream, "efectsctrl"))
      n += p.first == line ? 1 : 0;
    return n;
  }
};

TEST_F(DamageControllersTest, AreaDamageActsAtOnceThenEveryTenthUpdateOverItsBlock) {
  // Every cell of the 7 x 7 window around the shot holds a soldier; only the 5 x 5 block is hit.
  std::vector<cUnit*> inside, outside;
  int32_t slot = 10;
  for (int32_t b = -3; b <= 3; ++b)
    for (int32_t a = -3; a <= 3; ++a) {
      MapCoord at, cell;
      // The first step moves along one axis of the block and the second along the other; negative
      // counts walk the opposite way, so the 49 soldiers surround the shot evenly.
      map->Step(at, 40, 40, 6, a);
      map->Step(cell, at.x, at.y, 0, b);
      cUnit& unit = world.Soldier(slot++, cell.x, cell.y, 1);
      (std::abs(a) <= 2 && std::abs(b) <= 2 ? inside : outside).push_back(&unit);
    }
  cDamageArea& area = Attach<cDamageArea>();
  area.damage = 20;
  area.extentX = area.extentY = 2;
  area.countdown = 0;
  for (cUnit* unit : inside)
    EXPECT_TRUE(area.Covers(unit->cellX, unit->cellY));
  for (cUnit* unit : outside)
    EXPECT_FALSE(area.Covers(unit->cellX, unit->cellY));

  // The controller's own generator, one draw per occupied cell; a hit when the draw is 3 mod 4.
  uint32_t seed = 16383;
  int32_t expectedHits = 0;
  for (int i = 0; i < 25; ++i) {
    seed = seed * 214013u + 2531011u;
    expectedHits += ((seed >> 16) & 0x7FFF) % 4 == 3 ? 1 : 0;
  }
  fixtures::SyncCapture capture;
  shot->action->Update();
  EXPECT_EQ(area.countdown, 10);
  EXPECT_EQ(static_cast<uint32_t>(area.randomSeed), seed);
  // Acting set the count to 10, so nine more updates bring it to 1 without a draw, and the tenth
  // acts.
  for (int i = 0; i < 9; ++i)
    shot->action->Update();
  EXPECT_EQ(static_cast<uint32_t>(area.randomSeed), seed) << "nothing until the tenth";
  const int32_t first = Hits(capture.Finish(), 1576);
  EXPECT_EQ(first, expectedHits);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 25);
  int32_t hurt = 0;
  for (cUnit* unit : inside)
    hurt += Lives(*unit) < 100 ? 1 : 0;
  EXPECT_GT(hurt, 0);
  for (cUnit* unit : outside)
    EXPECT_EQ(Lives(*unit), 100);
  shot->action->Update();
  EXPECT_NE(static_cast<uint32_t>(area.randomSeed), seed) << "the tenth update acts again";

  // Negative extents cover nothing and draw nothing.
  area.extentX = -1;
  area.countdown = 0;
  const int32_t before = area.randomSeed;
  shot->action->Update();
  EXPECT_EQ(area.randomSeed, before);
  EXPECT_FALSE(area.Covers(40, 40));
}

TEST_F(DamageControllersTest, AreaDamageTopsThePoisonUpAndSparesTheDead) {
  gWorld.efects.definitions[40].poison = 6;
  cUnit& fresh = world.Soldier(10, 40, 40, 1);
  cDamageArea& area = Attach<cDamageArea>();
  area.damage = 5;
  // One cell: update until its draw hits.
  for (int i = 0; i < 40 && Lives(fresh) == 100; ++i) {
    area.countdown = 0;
    shot->action->Update();
  }
  ASSERT_LT(Lives(fresh), 100);
  EXPECT_EQ(fresh.soldier->CurrentProps.bleeding, 6);
  // A counter at or above the poison is left alone.
  fresh.soldier->CurrentProps.bleeding = 9;
  const int32_t lives = Lives(fresh);
  for (int i = 0; i < 40 && Lives(fresh) == lives; ++i) {
    area.countdown = 0;
    shot->action->Update();
  }
  EXPECT_EQ(fresh.soldier->CurrentProps.bleeding, 9);

  // A dead occupant still takes its draw, but no hit.
  fresh.flags = 0;
  fixtures::SyncCapture capture;
  const int32_t before = area.randomSeed;
  for (int i = 0; i < 8; ++i) {
    area.countdown = 0;
    shot->action->Update();
  }
  // The seed moved although nobody was hit: a dead occupant still uses up its draw, so the draws
  // for later cells do not shift when a unit dies.
  EXPECT_NE(area.randomSeed, before);
  EXPECT_EQ(Hits(capture.Finish(), 1576), 0);
}

TEST_F(DamageControllersTest, PositionDamageWaitsForAUnitThenHitsEverySecondUpdate) {
  cDamageAtPosition& position = Attach<cDamageAtPosition>();
  position.damage = 5;
  EXPECT_TRUE(position.Covers(40, 40));
  EXPECT_FALSE(position.Covers(41, 40));
  shot->action->Update();
  shot->action->Update();
  EXPECT_EQ(position.countdown, -2) << "keeps falling while nobody is there";

  cUnit& unit = world.Soldier(10, 40, 40, 1);
  std::vector<int32_t> hits;
  for (int i = 0; i < 6; ++i) {
    // A capture per update shows which updates hit, not just how many. The count is already below
    // zero when the soldier arrives, so the first update hits.
    fixtures::SyncCapture capture;
    shot->action->Update();
    hits.push_back(Hits(capture.Finish(), 1612));
  }
  EXPECT_EQ(hits, (std::vector<int32_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_LT(Lives(unit), 100);

  unit.flags = 0;
  fixtures::SyncCapture capture;
  for (int i = 0; i < 4; ++i)
    shot->action->Update();
  EXPECT_EQ(Hits(capture.Finish(), 1612), 0) << "a dead unit is not hit";
  // Unlike an empty cell, a dead occupant still restarts the count at 2. Four updates from 1
  // therefore pass through 2, 1, 2 and end at 1.
  EXPECT_EQ(position.countdown, 1);
}

TEST_F(DamageControllersTest, UnitDamageHitsEveryTenthUpdateWhileItsTargetLives) {
  cUnit& unit = world.Soldier(10, 50, 50, 1);
  cDamageUnit& damage = Attach<cDamageUnit>();
  damage.damage = 7;
  damage.target = &unit;
  // The controller follows its unit and not a place, so it covers no cell, not even the one its
  // target stands on.
  EXPECT_FALSE(damage.Covers(50, 50));
  fixtures::SyncCapture capture;
  for (int i = 0; i < 21; ++i)
    shot->action->Update();
  // Updates 1, 11 and 21 hit, hence three hits in 21.
  EXPECT_EQ(Hits(capture.Finish(), 1649), 3);
  EXPECT_LT(Lives(unit), 100);

  unit.flags = 0;
  damage.countdown = 1;
  fixtures::SyncCapture after;
  for (int i = 0; i < 3; ++i)
    shot->action->Update();
  EXPECT_EQ(Hits(after.Finish(), 1649), 0);
  // With a dead target the count is not restarted: from 1 it falls through 0 and -1 to -2.
  EXPECT_EQ(damage.countdown, -2);
}

TEST_F(DamageControllersTest, TheShotStepRunsItsAction) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  cDamageAtPosition& position = Attach<cDamageAtPosition>();
  position.damage = 5;
  Step(*shot);
  EXPECT_LT(Lives(unit), 100);
  // The count of 2 shows that the step ran the action once: it hit, restarted the count and was
  // not updated again.
  EXPECT_EQ(position.countdown, 2);
}

} // namespace
