// The budget accounts' four operations as tables: the shares' parts from the exact products,
// the remainders, the caps and the carry; and the budget pass of a player, its shares for each
// situation read from the accounts that a purse is spread over.
#include "ai/budgetaccounts.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "ai/tacticalgroup.h"

#include <gtest/gtest.h>

#include <array>

namespace budgetaccounts_tests {

namespace {

using Five = std::array<int32_t, 5>;

TEST(BudgetAccounts, RedistributeGivesTheLastAccountTheRest) {
  struct Case {
    std::array<int32_t, 4> in;
    float s1, s2, s3;
    std::array<int32_t, 4> out;
  };
  const Case cases[] = {
      {{100, 0, 0, 0}, 0.5f, 0.05f, 0.33f, {50, 5, 33, 12}},
      // The parts are those of the float shares' exact products: 0.6f is a little above 0.6.
      {{4, 3, 2, 1}, 0.6f, 0.1f, 0.1f, {6, 1, 1, 2}},
      {{0, 0, 0, 0}, 0.5f, 0.25f, 0.25f, {0, 0, 0, 0}},
      // A total of 0 from accounts that cancel changes nothing.
      {{7, -7, 0, 0}, 0.5f, 0.25f, 0.25f, {7, -7, 0, 0}},
  };
  for (const Case& c : cases) {
    std::array<int32_t, 4> a = c.in;
    RedistributeAccounts(&a[0], c.s1, &a[1], c.s2, &a[2], c.s3, &a[3]);
    EXPECT_EQ(a, c.out) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3];
  }
}

TEST(BudgetAccounts, CapMovesTheExcessByTheOtherSharesAndScalesThem) {
  // The account at the cap and one above it: nothing moves, then exactly one unit.
  for (const int32_t held : {300, 301, 400}) {
    Five a = {held, 10, 20, 30, 40};
    std::array<float, 5> s = {0.2f, 0.1f, 0.3f, 0.4f, 0.0f};
    CapAccount(300, &a[0], &s[0], &a[1], &s[1], &a[2], &s[2], &a[3], &s[3], &a[4], &s[4]);
    const int32_t excess = held - 300;
    EXPECT_EQ(a[0], 300) << held;
    EXPECT_EQ(int64_t{a[1]} + a[2] + a[3] + a[4], 100 + excess) << "nothing is lost: " << held;
    if (excess == 0) {
      EXPECT_EQ(a, (Five{300, 10, 20, 30, 40}));
      EXPECT_FLOAT_EQ(s[0], 0.2f) << "an account at its cap keeps its share";
      continue;
    }
    EXPECT_EQ(s[0], 0.0f);
    // The others' shares are now their proportion of the five's sum (1.0).
    EXPECT_FLOAT_EQ(s[1] + s[2] + s[3] + s[4], 1.0f);
    EXPECT_FLOAT_EQ(s[1], 0.125f);
    if (excess == 100) {
      EXPECT_EQ(a, (Five{300, 22, 57, 80, 41})) << "a4 takes the remainder of the truncations";
    }
  }
  // With the other four shares at 0 nothing changes, even far above the cap.
  Five a = {1000, 1, 2, 3, 4};
  std::array<float, 5> s = {0.5f, 0, 0, 0, 0};
  CapAccount(0, &a[0], &s[0], &a[1], &s[1], &a[2], &s[2], &a[3], &s[3], &a[4], &s[4]);
  EXPECT_EQ(a, (Five{1000, 1, 2, 3, 4}));
  EXPECT_EQ(s[0], 0.5f);
}

TEST(BudgetAccounts, SpreadSurplusBringsTheAccountsToTheTotal) {
  struct Case {
    int32_t total;
    Five in;
    Five out;
  };
  const std::array<float, 4> s = {0.25f, 0.1f, 0.45f, 0.18f};
  const Case cases[] = {
      {500, {100, 100, 100, 100, 100}, {100, 100, 100, 100, 100}},
      // A shortfall of 1000 by the shares (0.45f is a little below 0.45: 449), the last account
      // the rest.
      {1000, {0, 0, 0, 0, 0}, {250, 100, 449, 180, 21}},
      // An excess: each of the four keeps total x a / sum, the last the rest.
      {100, {100, 50, 0, 33, 17}, {50, 25, 0, 16, 9}},
      // Accounts that sum to 0 have no proportion: the last takes the total.
      {-5, {5, 0, 0, -5, 0}, {0, 0, 0, 0, -5}},
      // Products beyond 32 bits are taken in 64.
      {2000000000, {2000000000, 2000000000, 0, 0, 0}, {1000000000, 1000000000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Five a = c.in;
    SpreadSurplus(c.total, &a[0], s[0], &a[1], s[1], &a[2], s[2], &a[3], s[3], &a[4]);
    EXPECT_EQ(a, c.out) << "total " << c.total;
  }
}

TEST(BudgetAccounts, DeductWithCarryTakesTheShortfallFromTheDeficit) {
  struct Case {
    int32_t amount, deficit, n, amountAfter, deficitAfter;
  };
  const Case cases[] = {
      {100, 50, 30, 70, 50},
      {100, 50, 100, 0, 50},
      {30, 50, 100, 0, -20},
      {0, 0, 40, 0, -40},
  };
  for (const Case& c : cases) {
    int32_t amount = c.amount, deficit = c.deficit;
    DeductWithCarry(&amount, &deficit, c.n);
    EXPECT_EQ(amount, c.amountAfter) << c.amount << " - " << c.n;
    EXPECT_EQ(deficit, c.deficitAfter) << c.amount << " - " << c.n;
  }
}

} // namespace


struct BudgetPassTest : testing::Test {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cRaceType race;
  void SetUp() override {
    race.Id = 1;
    player->Race = &race;
    player->HasMine[0] = player->HasFinishedMine[0] = true;
    player->HasMine[1] = player->HasFinishedMine[1] = true;
    // Past the first day.
    player->EarlyPeriodStart = 1;
    player->EarlyPeriodEnd = 86401;
    gGame.Timers.GameSecondClock = 200000;
    player->Penize = player->Surovina = 1000;
  }
  void TearDown() override {
    gGame.Timers.GameSecondClock = 0;
    gGame.TacticalGroups.clear();
  }
  Five Money() const { return {player->Ai.MoneyAccounts[0], player->Ai.MoneyAccounts[1], player->Ai.MoneyAccounts[2],
                               player->Ai.MoneyAccounts[3], player->Ai.MoneyAccounts[4]}; }
  Five Raw() const { return {player->Ai.RawAccounts[0], player->Ai.RawAccounts[1], player->Ai.RawAccounts[2],
                             player->Ai.RawAccounts[3], player->Ai.RawAccounts[4]}; }
};

TEST_F(BudgetPassTest, EachSituationHasItsShares) {
  // Accounts of repair, building, production, research and reserve, spread from nothing over
  // purses of 1000: the parts are the exact products of the float shares.
  struct Case {
    const char* what;
    void (*set)(cPlayer& p);
    Five money, raw;
  } cases[] = {
      {"default", [](cPlayer&) {}, {100, 250, 449, 180, 21}, {150, 449, 200, 150, 51}},
      {"a large building need and research wanted",
       [](cPlayer& p) {
         p.Ai.needs[kNeedBuilding][0] = 1500;
         p.Ai.needs[kNeedResearch][0] = 300;
       },
       {100, 50, 550, 280, 20},
       {150, 349, 300, 150, 51}},
      {"the first day, at its first second",
       [](cPlayer& p) { p.EarlyPeriodStart = 0; },
       {0, 200, 800, 0, 0},
       {0, 200, 800, 0, 0}},
      {"race 3 without its raw-material mine",
       [](cPlayer& p) {
         p.Race->Id = 3;
         p.HasMine[1] = false;
       },
       {50, 500, 330, 19, 101},
       {150, 449, 200, 150, 51}},
      {"race 3 with its mine unfinished, on the first day",
       [](cPlayer& p) {
         p.Race->Id = 3;
         p.HasFinishedMine[1] = false;
         p.Ai.needs[kNeedBuilding][0] = 100;
         p.EarlyPeriodStart = 150000;
         p.EarlyPeriodEnd = 236400;
       },
       {50, 600, 330, 19, 1},
       {0, 200, 800, 0, 0}},
      {"no money mine",
       [](cPlayer& p) { p.HasMine[0] = false; },
       {100, 250, 449, 180, 21},
       {29, 500, 349, 19, 103}},
      {"heavy losses", [](cPlayer& p) { p.HeavyLossFlag = true; }, {50, 0, 850, 0, 100}, {50, 0, 850, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    player->Ai = ComputerPlayerState();
    player->HeavyLossFlag = player->MoneySplitDone = player->RawSplitDone = false;
    c.set(*player);
    RunBudgetPass(*player);
    EXPECT_EQ(Money(), c.money);
    EXPECT_EQ(Raw(), c.raw);
  }
}

TEST_F(BudgetPassTest, TheFirstBudgetStartsTheFirstDay) {
  player->EarlyPeriodStart = 0;
  gGame.Timers.GameSecondClock = 5000;
  RunBudgetPass(*player);
  EXPECT_EQ(player->EarlyPeriodStart, 5000);
  EXPECT_EQ(player->EarlyPeriodEnd, 5000 + 86400);
  EXPECT_EQ(player->Ai.LastHeroHireTime, 5000);
}

TEST_F(BudgetPassTest, AMissingMineReDividesTheHeldMoneyOncePerRun) {
  race.Id = 3;
  player->HasMine[1] = false;
  int32_t(&money)[5] = player->Ai.MoneyAccounts;
  for (int k = 0; k < 5; ++k)
    money[k] = Five{100, 40, 300, 50, 10}[k];
  player->Penize = 500; // what the accounts hold: nothing to spread
  for (int k = 0; k < 4; ++k)
    player->Ai.needs[k][0] = 100000;
  player->Ai.needs[kNeedResearch][0] = 150; // no research wanted; the cap lies above the account
  RunBudgetPass(*player);
  // 490 of repair, building, production and research: building 0.5, repair 0.05, production
  // 0.33, research the rest.
  EXPECT_EQ(Money(), (Five{24, 245, 161, 60, 10}));
  EXPECT_TRUE(player->MoneySplitDone);
  // The building account holds 50 or more now: the rule does not apply and nothing moves.
  RunBudgetPass(*player);
  EXPECT_EQ(Money(), (Five{24, 245, 161, 60, 10}));
  EXPECT_FALSE(player->MoneySplitDone);
  // Short again: divided again (255 held). Applying twice in a row divides once.
  money[kAccountBuilding] = 10;
  player->Penize = 265;
  RunBudgetPass(*player);
  EXPECT_TRUE(player->MoneySplitDone);
  EXPECT_EQ(Money(), (Five{12, 127, 84, 32, 10}));
  money[kAccountBuilding] = 10;
  player->Penize = 148;
  RunBudgetPass(*player);
  EXPECT_EQ(Money(), (Five{12, 10, 84, 32, 10}));
  EXPECT_TRUE(player->MoneySplitDone);
}

TEST_F(BudgetPassTest, AnAccountAboveItsNeedGivesTheExcessToTheOthers) {
  player->Ai.needs[kNeedBuilding][0] = 300;
  for (int k : {kNeedRepair, kNeedProduction, kNeedResearch})
    player->Ai.needs[k][0] = 100000;
  for (const int32_t held : {300, 301}) {
    SCOPED_TRACE(held);
    player->Ai.MoneyAccounts[kAccountBuilding] = held;
    player->Ai.MoneyAccounts[kAccountReserve] = 0;
    player->Penize = held;
    RunBudgetPass(*player);
    EXPECT_EQ(Money(), (Five{0, 300, 0, 0, held - 300})) << "the one unit falls to the reserve's remainder";
  }
}

TEST_F(BudgetPassTest, UnderThreatWithFewSoldiersBuildingAndRepairsWait) {
  for (int k = 0; k < 4; ++k)
    player->Ai.needs[k][0] = player->Ai.needs[k][1] = 1000;
  player->ThreatCountdown = 1;
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  group->player = player.Get();
  group->members.resize(4);
  gGame.TacticalGroups.push_back(group);
  RunBudgetPass(*player);
  EXPECT_EQ(player->Ai.needs[kNeedBuilding][0], 1000) << "four soldiers in groups";
  group->members.resize(3);
  RunBudgetPass(*player);
  for (int kind : {0, 1}) {
    EXPECT_EQ(player->Ai.needs[kNeedBuilding][kind], 300);
    EXPECT_EQ(player->Ai.needs[kNeedRepair][kind], 50);
    EXPECT_EQ(player->Ai.needs[kNeedProduction][kind], 1000);
  }
  group->members.clear();
}

TEST_F(BudgetPassTest, DamageToBuildingsMovesFundsToProductionTwoAtATime) {
  int32_t(&money)[5] = player->Ai.MoneyAccounts;
  int32_t(&raw)[5] = player->Ai.RawAccounts;
  for (int k = 0; k < 4; ++k)
    player->Ai.needs[k][0] = player->Ai.needs[k][1] = 100000;
  money[kAccountResearch] = 1;
  money[kAccountBuilding] = 5;
  raw[kAccountBuilding] = 1;
  player->Penize = 6;
  player->Surovina = 1;
  player->BuildingDamageTaken = 5;
  RunBudgetPass(*player);
  EXPECT_EQ(player->BuildingDamageTaken, 1); // 5 -> 3 -> 1
  EXPECT_EQ(Money(), (Five{0, 4, 2, 0, 0}));
  EXPECT_EQ(Raw(), (Five{0, 0, 1, 0, 0})) << "raw material moved once, and then money alone";
  // Nothing left to move in either: the damage stays.
  money[kAccountBuilding] = money[kAccountResearch] = 0;
  player->Penize = 2;
  player->BuildingDamageTaken = 9;
  RunBudgetPass(*player);
  EXPECT_EQ(player->BuildingDamageTaken, 9);
}

} // namespace budgetaccounts_tests
