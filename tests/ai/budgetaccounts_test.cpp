// The budget accounts' four operations as tables: the shares' parts from the exact products,
// the remainders, the caps and the carry.
#include "ai/budgetaccounts.h"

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

} // namespace budgetaccounts_tests
