// The float split on a table of values, and the soldier look-up on a world of real unit slots.
#include "main/gameservices.h"

#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gameservices_tests {
namespace {

TEST(GameServices, TheFloatSplitTruncatesTowardZeroAndLeavesTheFraction) {
  struct Case {
    float value;
    int32_t whole;
    float fraction;
  };
  // The whole part keeps the sign, so -2.75 splits into -2 and -0.75, where rounding down would
  // give -3 and 0.25. Values beyond int32_t, such as 3e9, clamp to the nearer limit and leave a
  // fraction of 0.
  const Case cases[] = {
      {-2.75f, -2, -0.75f}, {2.75f, 2, 0.75f}, {-0.5f, 0, -0.5f}, {7.0f, 7, 0.0f}, {0.0f, 0, 0.0f},
      {3e9f, std::numeric_limits<int32_t>::max(), 0.0f}, {-3e9f, std::numeric_limits<int32_t>::min(), 0.0f},
  };
  for (const Case& c : cases) {
    // SplitFloat writes the fraction back into its argument, so each case splits a copy and
    // c.value stays whole for the failure message.
    float value = c.value;
    EXPECT_EQ(SplitFloat(value), c.whole) << c.value;
    EXPECT_FLOAT_EQ(value, c.fraction) << c.value;
  }
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(SplitFloat(nan), 0);
}

TEST(GameServices, TheSoldierLookUpFindsTheFirstLiveSoldierOfTheIdentifier) {
  fixtures::TestMap map(20, 20, fixtures::OnWorldMap{});
  sObjectDefinition animation{};
  cUnit& building = map.JoinWorldList(map.PlaceUnit(3, 2, 2, &animation, fixtures::TestMap::Part::Building));
  cUnit& dead = map.JoinWorldList(map.PlaceUnit(4, 3, 3, &animation, fixtures::TestMap::Part::Soldier));
  cUnit& first = map.JoinWorldList(map.PlaceUnit(5, 4, 4, &animation, fixtures::TestMap::Part::Soldier));
  cUnit& second = map.JoinWorldList(map.PlaceUnit(6, 5, 5, &animation, fixtures::TestMap::Part::Soldier));
  dead.soldier->tag = 42;
  // Zero flags clear kUnitAlive while the unit stays listed with tag 42, so a look-up comparing
  // tags alone could return it.
  dead.flags = 0;
  first.soldier->tag = 42;
  second.soldier->tag = 42;
  EXPECT_EQ(FindSoldierById(42), static_cast<cSoldier*>(first.soldier));

  // The dead one is passed over; with the live ones gone there is none.
  first.flags = 0;
  EXPECT_EQ(FindSoldierById(42), static_cast<cSoldier*>(second.soldier));
  // Retagged but still alive, this soldier must be missed under 42 and found under 7.
  second.soldier->tag = 7;
  EXPECT_EQ(FindSoldierById(42), nullptr);
  EXPECT_EQ(FindSoldierById(7), static_cast<cSoldier*>(second.soldier));
  // Confirms that the list also held a unit with a building part during the look-ups.
  EXPECT_NE(building.building, nullptr);
}

} // namespace
} // namespace gameservices_tests
