// The production pass's research priorities, its service order and its production counts.
#include "ai/production.h"

#include "Kelmarod/upgrade.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace production_tests {
namespace {

// Checks the arithmetic helpers of the production pass one by one, on plain numbers and without a
// game world. The first test fills an upgrade row, seeds the runtime generator and compares the
// rating with a base plus a draw. The others give the service key and the two count adjusters
// values at their edges: the 32-bit wrap, the limit of 255 and the allowed spread.
TEST(ProductionPass, UpgradePrioritiesByBandWithTheirDraw) {
  struct Case {
    const char* what;
    int32_t id, spell, item, person, attack, defence;
    int32_t base, spread;
  } cases[] = {
      {"a wanted upgrade", 148, 16, 1, 1, 0, 0, 320, 5},
      {"a wanted spell", 10, 24, 1, 0, 0, 0, 310, 5},
      {"the three of 159 to 161", 160, 0, 1, 0, 0, 0, 270, 5},
      {"a good spell", 10, 9, 1, 0, 0, 0, 250, 5},
      {"an item", 10, 0, 7, 3, 0, 0, 200, 100},
      {"a person", 10, 0, 0, 3, 0, 0, 150, 100},
      {"a lesser spell", 10, 21, 0, 0, 0, 0, 100, 5},
      {"another spell", 10, 30, 0, 0, 0, 0, 50, 5},
      {"the bonus", 10, 0, 0, 0, 6, 3, 9, 0},
      {"at least 1", 10, 0, 0, 0, -6, 3, 1, 0},
  };
  for (const Case& c : cases) {
    cUpgradeType upgrade;
    upgrade.Id = c.id;
    upgrade.Id_Spell = c.spell;
    upgrade.Id_Item = c.item;
    upgrade.Id_Persone = c.person;
    upgrade.bUtoC = c.attack;
    upgrade.bObrC = c.defence;
    RuntimeSrand(99);
    const int32_t r = RuntimeRand();
    // Seeding with 99 again lets the rating see the same draw r, so the expected value is exact:
    // the wanted upgrade must give 320 + r % 5.
    RuntimeSrand(99);
    const int32_t priority = RateUpgradePriority(upgrade);
    EXPECT_EQ(priority, c.base + (c.spread != 0 ? r % c.spread : 0)) << c.what;
    EXPECT_NE(RuntimeRand(), r) << "one draw, whatever the band: " << c.what;
  }
}

TEST(ProductionPass, TheServiceKeyOrdersByDemandThenClassThenTypeAndWraps) {
  // Higher demand first; at equal demand the class with fewer persons ordered; then the type.
  EXPECT_GT(ProductionServiceKey(3, 200, 200), ProductionServiceKey(2, 0, 0));
  EXPECT_GT(ProductionServiceKey(2, 4, 50), ProductionServiceKey(2, 5, 0));
  EXPECT_GT(ProductionServiceKey(2, 4, 6), ProductionServiceKey(2, 4, 7));
  EXPECT_EQ(ProductionServiceKey(0, 0, 0), 16711935);
  // A demand of 128 leaves the 32 bits: the key wraps as the sums do, without overflow.
  EXPECT_EQ(ProductionServiceKey(128, 0, 0), static_cast<int32_t>(0x80000000u + 16711935u));
  // 128 * 2^24 sets the sign bit, so the wrapped key is negative, -2130771713, and sorts behind a
  // demand of 127.
  EXPECT_LT(ProductionServiceKey(128, 0, 0), ProductionServiceKey(127, 0, 0));
}

TEST(ProductionPass, CountsRenormaliseAboveTwoHundredFiftyFiveAndClassesRebalance) {
  std::array<int32_t, 5> produced = {0, 300, 50, 256, 0};
  RenormaliseProductionCounts(produced.data(), 5);
  // The smallest non-zero count less one, 50 - 1 = 49, comes off the non-zero counts: 300 gives
  // 251, 256 gives 207 and 50 gives 1. Zeros stay zero, so "never produced" remains distinct from
  // "produced least".
  EXPECT_EQ(produced, (std::array<int32_t, 5>{0, 251, 1, 207, 0}));
  std::array<int32_t, 3> small = {0, 255, 3};
  RenormaliseProductionCounts(small.data(), 3);
  EXPECT_EQ(small, (std::array<int32_t, 3>{0, 255, 3})) << "none above 255";

  int32_t classes[9] = {0, 2, 10, 0, 0, 0, 0, 0, 0};
  RebalanceClassCounts(classes, 10);
  // The largest count less 4 is the floor: 10 - 4 = 6, so both 0 and 2 rise to 6.
  EXPECT_EQ(std::vector<int32_t>(classes, classes + 9), (std::vector<int32_t>{6, 6, 10, 6, 6, 6, 6, 6, 6}));
  int32_t close[9] = {1, 5, 3, 2, 2, 2, 2, 4, 2};
  RebalanceClassCounts(close, 10);
  EXPECT_EQ(std::vector<int32_t>(close, close + 9), (std::vector<int32_t>{1, 5, 3, 2, 2, 2, 2, 4, 2}))
      << "a spread of 4 stays";
  RebalanceClassCounts(close, 3);
  EXPECT_EQ(close[7], 2) << "with fewer than four workers class 7 stays one above the lowest";
}

} // namespace
} // namespace production_tests
