// Hidden contact: the unseen melee attacker and the unseen blocker records that tie two units
// together for 30 world updates while they stand close.
#include "ai/targetchoice.h"

#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/walkworld.h"

#include <gtest/gtest.h>

namespace {

using fixtures::WalkWorld;

TEST(IsEngagedWith, ARecentCloseHiddenContactOfEitherRecord) {
  WalkWorld world;
  cUnit& a = *world.Create(WalkWorld::kWalker, 20, 20);
  cUnit& b = *world.Create(WalkWorld::kWalker, 20, 22);
  cUnit& other = *world.Create(WalkWorld::kWalker, 30, 30);
  const uint32_t savedTicks = gWorld.worldTickCount;
  struct Case {
    bool blocker;    // the blocker record instead of the melee record
    cUnit* named;    // the unit the record names
    uint32_t stamp;  // updates before now
    int32_t ax, ay;  // where a stands
    bool engaged;
  } cases[] = {
      {false, &a, 0, 20, 20, true},
      {false, &a, 30, 20, 20, true},
      {false, &a, 31, 20, 20, false}, // too old
      {true, &a, 10, 20, 20, true},   // the blocker record counts as well
      {false, &other, 0, 20, 20, false},
      {false, &a, 0, 20, 26, false},  // too far
  };
  gWorld.worldTickCount = 100;
  for (const Case& c : cases) {
    b.behaviour.unseenMelee = TimedInfo();
    b.behaviour.unseenBlocker = TimedInfo();
    TimedInfo& record = c.blocker ? b.behaviour.unseenBlocker : b.behaviour.unseenMelee;
    record.unit = c.named;
    record.time = 100 - c.stamp;
    a.cellX = c.ax;
    a.cellY = c.ay;
    EXPECT_EQ(IsEngagedWith(a, b), c.engaged) << c.blocker << " " << c.stamp << " " << c.ay;
  }
  // A stamp ahead of the counter is no contact.
  b.behaviour.unseenMelee.time = 101;
  a.cellY = 20;
  EXPECT_FALSE(IsEngagedWith(a, b));
  gWorld.worldTickCount = savedTicks;
}

} // namespace
