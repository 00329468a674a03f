/*
 * Divides a player's money and raw material over five accounts each. RunBudgetPass drives the
 * helpers: it clears negative accounts, picks shares for the money, caps each account at its need,
 * brings the accounts to the purse, then repeats this for raw material with fresh shares. The
 * order matters, because capping changes the shares that the spreading then uses. In each split
 * one account takes the remainder, so rounding loses nothing.
 */
#include "ai/budgetaccounts.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "ai/exactproduct.h"
#include "ai/tacticalgroup.h"

#include <algorithm>

namespace {

// The i32 an account keeps of a 64-bit value: its low 32 bits, as the accounts' arithmetic wraps.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Widening to double keeps the float's own error: 0.45f lies just under 0.45, so 1000 gives 449,
// not 450. Callers therefore compute one account as the remainder.
int64_t Part(int64_t amount, float share) { return TruncExactProduct64(amount, static_cast<double>(share)); }

} // namespace

void RedistributeAccounts(int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4) {
  const int64_t total = int64_t{*a1} + *a2 + *a3 + *a4;
  if (total == 0)
    return;
  // A total of 1000 with shares 0.6, 0.05 and 0.33 gives 600, 50 and 330, and a4 takes the last
  // 20.
  const int64_t p1 = Part(total, s1), p2 = Part(total, s2), p3 = Part(total, s3);
  *a1 = Wrap(p1);
  *a2 = Wrap(p2);
  *a3 = Wrap(p3);
  *a4 = Wrap(total - p1 - p2 - p3);
}

void CapAccount(int32_t cap, int32_t* account, float* share, int32_t* a1, float* s1, int32_t* a2, float* s2,
                int32_t* a3, float* s3, int32_t* a4, float* s4) {
  const float others = *s1 + *s2 + *s3 + *s4;
  // With no positive share among the others the excess has nowhere to go and the divisions below
  // would be by 0, so the account stays above its cap.
  if (*account <= cap || !(others > 0.0f))
    return;
  const int64_t excess = int64_t{*account} - cap;
  *account = cap;
  // Taken before the account's share is cleared, so the five shares keep their sum. Account 500,
  // cap 300, share 0.5, others 0.25, 0.25, 0 and 0: the excess of 200 splits into 100 and 100, and
  // those two shares end at 0.5 each.
  const float whole = *share + *s1 + *s2 + *s3 + *s4;
  *share = 0.0f;
  *s1 /= others;
  *s2 /= others;
  *s3 /= others;
  *s4 /= others;
  const int64_t p1 = Part(excess, *s1), p2 = Part(excess, *s2), p3 = Part(excess, *s3);
  *a1 = Wrap(*a1 + p1);
  *a2 = Wrap(*a2 + p2);
  *a3 = Wrap(*a3 + p3);
  *a4 = Wrap(*a4 + (excess - p3 - p1 - p2));
  *s1 *= whole;
  *s2 *= whole;
  *s3 *= whole;
  *s4 *= whole;
}

void SpreadSurplus(int32_t total, int32_t* a1, float s1, int32_t* a2, float s2, int32_t* a3, float s3, int32_t* a4,
                   float s4, int32_t* a5) {
  const int64_t sum = int64_t{*a1} + *a2 + *a3 + *a4 + *a5;
  if (sum == total)
    return;
  if (sum < total) {
    const int64_t d = total - sum;
    const int64_t p1 = Part(d, s1), p2 = Part(d, s2), p3 = Part(d, s3), p4 = Part(d, s4);
    *a1 = Wrap(*a1 + p1);
    *a2 = Wrap(*a2 + p2);
    *a3 = Wrap(*a3 + p3);
    *a4 = Wrap(*a4 + p4);
    *a5 = Wrap(*a5 + (d - p1 - p2 - p3 - p4));
    return;
  }
  // The accounts hold more than the purse: each keeps its proportion of the total (the product
  // in 64 bits, the quotient toward zero). Accounts that sum to 0 or less (a negative research
  // account against the others) have no proportion: the four become 0 and a5 takes the total.
  int64_t given = 0;
  if (sum <= 0) {
    *a1 = *a2 = *a3 = *a4 = 0;
    *a5 = total;
    return;
  }
  for (int32_t* a : {a1, a2, a3, a4}) {
    // Total 600 against accounts of 300, 300, 200, 100 and 100: the four become 180, 180, 120 and
    // 60, and a5 gets 60.
    const int64_t scaled = *a == 0 ? 0 : int64_t{total} * *a / sum;
    *a = Wrap(scaled);
    given += scaled;
  }
  *a5 = Wrap(int64_t{total} - given);
}

void DeductWithCarry(int32_t* amount, int32_t* deficit, int32_t n) {
  if (*amount < n) {
    *deficit = Wrap(int64_t{*deficit} - (int64_t{n} - *amount));
    *amount = 0;
    return;
  }
  *amount = Wrap(int64_t{*amount} - n);
}

namespace {

constexpr int32_t kEarlyPeriodSeconds = 86400;

using Shares = float[5];

// Each set of shares used in RunBudgetPass, later adjustments included, adds up to 1 but for float
// rounding, so raising one share means lowering another.
void SetShares(Shares& s, float repair, float building, float production, float research, float reserve) {
  s[kAccountRepair] = repair;
  s[kAccountBuilding] = building;
  s[kAccountProduction] = production;
  s[kAccountResearch] = research;
  s[kAccountReserve] = reserve;
}

// Accounts below 0 (but research, which may run a deficit) start again from 0.
void ClearNegative(int32_t (&a)[5]) {
  // One negative account clears all four: repair at -5 with building at 900 leaves both at 0.
  // Spread refills them from the purse later in the pass.
  if (a[kAccountRepair] < 0 || a[kAccountBuilding] < 0 || a[kAccountProduction] < 0 || a[kAccountReserve] < 0)
    a[kAccountRepair] = a[kAccountBuilding] = a[kAccountProduction] = a[kAccountReserve] = 0;
}

// Each account capped in turn, the other four passed in the accounts' order.
void CapAll(int32_t (&a)[5], Shares& s, const int32_t (&caps)[5]) {
  // A capped account has share 0, so later excess passes it by except for a rounding remainder.
  // One still under its cap keeps its share and may be lifted by a later turn.
  for (int k = 0; k < 5; ++k) {
    int others[4];
    int n = 0;
    for (int j = 0; j < 5; ++j)
      if (j != k)
        others[n++] = j;
    CapAccount(caps[k], &a[k], &s[k], &a[others[0]], &s[others[0]], &a[others[1]], &s[others[1]], &a[others[2]],
               &s[others[2]], &a[others[3]], &s[others[3]]);
  }
}

void Spread(int32_t total, int32_t (&a)[5], const Shares& s) {
  SpreadSurplus(total, &a[kAccountBuilding], s[kAccountBuilding], &a[kAccountRepair], s[kAccountRepair],
                &a[kAccountProduction], s[kAccountProduction], &a[kAccountResearch], s[kAccountResearch],
                &a[kAccountReserve]);
}

// One unit from research, or else from building, to production; false when both are empty.
bool MoveToProduction(int32_t (&a)[5]) {
  for (int from : {kAccountResearch, kAccountBuilding})
    if (a[from] != 0) {
      --a[from];
      ++a[kAccountProduction];
      return true;
    }
  return false;
}

} // namespace

void RunBudgetPass(cPlayer& player) {
  const int32_t now = gGame.Timers.GameSecondClock;
  int32_t(&money)[5] = player.Ai.MoneyAccounts;
  int32_t(&raw)[5] = player.Ai.RawAccounts;
  int32_t(&needs)[4][2] = player.Ai.needs;

  if (player.EarlyPeriodStart == 0) {
    player.EarlyPeriodStart = now;
    player.EarlyPeriodEnd = now + kEarlyPeriodSeconds;
    player.Ai.LastHeroHireTime = now;
  }
  // The pass that opens the period has now equal to its start, so it is early but not strictly
  // early.
  const bool early = player.EarlyPeriodStart <= now && now <= player.EarlyPeriodEnd;
  const bool strictlyEarly = player.EarlyPeriodStart < now && now < player.EarlyPeriodEnd;
  ClearNegative(money);
  ClearNegative(raw);

  // Under threat with hardly any soldiers in groups, building and repairs wait.
  bool threatened = false;
  if (player.ThreatCountdown > 0) {
    size_t members = 0;
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
      if (group && group->player == &player)
        members += group->members.size();
    if (members <= 3) {
      threatened = true;
      // The needs themselves are lowered, so both the caps and the tests against 1200 below see
      // the smaller values.
      for (int kind : {0, 1}) {
        needs[kNeedBuilding][kind] = std::min(needs[kNeedBuilding][kind], 300);
        needs[kNeedRepair][kind] = std::min(needs[kNeedRepair][kind], 50);
      }
    }
  }

  Shares s{};
  SetShares(s, 0.1f, 0.25f, 0.45f, 0.18f, 0.02f);
  if (needs[kNeedBuilding][0] > 1200) {
    s[kAccountBuilding] = 0.15f;
    s[kAccountProduction] = 0.55f;
  }
  if (needs[kNeedResearch][0] > 200 && s[kAccountBuilding] >= 0.1f) {
    s[kAccountResearch] = 0.28f;
    s[kAccountBuilding] -= 0.1f;
  }
  if (early)
    SetShares(s, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f);
  // Race 3 also needs the raw-material mine, which only it works.
  const bool noRawMine = !player.HasMine[1] || (!player.HasFinishedMine[1] && needs[kNeedBuilding][0] != 0);
  if (player.Race != nullptr && player.Race->Id == 3 && noRawMine && money[kAccountBuilding] < 50) {
    SetShares(s, 0.05f, 0.5f, 0.33f, 0.02f, 0.1f);
    if (strictlyEarly) {
      s[kAccountBuilding] = 0.6f;
      s[kAccountReserve] = 0.0f;
    }
    // The flag lets the split happen once per shortage; it is cleared when the shortage ends, so
    // the next one splits again.
    if (!player.MoneySplitDone)
      RedistributeAccounts(&money[kAccountBuilding], s[kAccountBuilding], &money[kAccountRepair], 0.05f,
                           &money[kAccountProduction], 0.33f, &money[kAccountResearch]);
    player.MoneySplitDone = true;
  } else {
    player.MoneySplitDone = false;
  }
  if (player.HeavyLossFlag)
    SetShares(s, 0.05f, 0.0f, 0.85f, 0.0f, 0.1f);
  // The caps stand in the accounts' order, repair first, while the rows of the needs begin with
  // building. Column 0 is money, column 1 raw material.
  const int32_t moneyCaps[5] = {needs[kNeedRepair][0], needs[kNeedBuilding][0], needs[kNeedProduction][0],
                                early ? 0 : needs[kNeedResearch][0], early || threatened ? 0 : 200};
  CapAll(money, s, moneyCaps);
  Spread(player.Penize, money, s);

  // CapAll has altered the shares, so raw material must start from a full new set.
  SetShares(s, 0.15f, 0.45f, 0.2f, 0.15f, 0.05f);
  if (needs[kNeedBuilding][0] > 1200) {
    s[kAccountBuilding] = 0.35f;
    s[kAccountProduction] = 0.3f;
  }
  if (early)
    SetShares(s, 0.0f, 0.2f, 0.8f, 0.0f, 0.0f);
  const bool noMoneyMine = !player.HasMine[0] || (!player.HasFinishedMine[0] && needs[kNeedBuilding][1] != 0);
  if (noMoneyMine && raw[kAccountBuilding] < 50) {
    SetShares(s, 0.03f, 0.5f, 0.35f, 0.02f, 0.1f);
    if (strictlyEarly) {
      s[kAccountBuilding] = 0.6f;
      s[kAccountReserve] = 0.0f;
    }
    if (!player.RawSplitDone)
      RedistributeAccounts(&raw[kAccountBuilding], s[kAccountBuilding], &raw[kAccountRepair], 0.03f,
                           &raw[kAccountProduction], 0.35f, &raw[kAccountResearch]);
    player.RawSplitDone = true;
  } else {
    player.RawSplitDone = false;
  }
  if (player.HeavyLossFlag)
    SetShares(s, 0.05f, 0.0f, 0.85f, 0.0f, 0.1f);
  const int32_t rawCaps[5] = {needs[kNeedRepair][1], needs[kNeedBuilding][1], needs[kNeedProduction][1],
                              early ? 0 : needs[kNeedResearch][1],
                              early || threatened || player.HeavyLossFlag ? 0 : 200};
  CapAll(raw, s, rawCaps);
  Spread(player.Surovina, raw, s);

  // Each round pays 2 damage with up to one unit per purse: damage 7 takes three rounds and leaves
  // 1. If neither purse can give, the damage stays for a later pass.
  while (player.BuildingDamageTaken > 2) {
    const bool movedMoney = MoveToProduction(money);
    const bool movedRaw = MoveToProduction(raw);
    if (!movedMoney && !movedRaw)
      break;
    player.BuildingDamageTaken -= 2;
  }
}
