// The production pass's priorities and counts.
#include "ai/production.h"

#include "Kelmarod/upgrade.h"
#include "platform/runtimerandom.h"
#include "utils/utils.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Ranks upgrades for research and keeps the numbers that decide which person type is produced
// next. The service key packs demand and two counts into one integer, and the two count functions
// stop those counts drifting apart.
bool OneOf(int32_t value, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

} // namespace

int32_t RateUpgradePriority(const cUpgradeType& u) {
  // Drawn before the tests, so a call uses one draw even when the last line ignores it.
  const int32_t r = RuntimeRand();
  if (OneOf(u.Id, {64, 65, 66, 67, 147, 148, 149, 150}))
    return 320 + r % 5;
  if (OneOf(u.Id_Spell, {16, 5, 18, 24, 17, 15, 3, 1}))
    return 310 + r % 5;
  if (OneOf(u.Id, {159, 160, 161}))
    return 270 + r % 5;
  if (OneOf(u.Id_Spell, {4, 6, 22, 19, 9, 8}))
    return 250 + r % 5;
  if (u.Id_Item != 0)
    return 200 + r % 100;
  if (u.Id_Persone != 0)
    return 150 + r % 100;
  if (OneOf(u.Id_Spell, {14, 2, 10, 13, 11, 12, 7, 21}))
    return 100 + r % 5;
  if (u.Id_Spell != 0)
    return 50 + r % 5;
  return std::max(WrapAdd(u.bUtoC, u.bObrC), 1);
}

int32_t ProductionServiceKey(int32_t demand, int32_t classCount, int32_t produced) {
  // 16711935 is 255 * 65536 + 255, so demand 2, class count 3 and 5 produced give 2 * 16777216 +
  // 252 * 65536 + 250.
  return WrapAdd(WrapSub(WrapMul(WrapSub(WrapMul(demand, 256), classCount), 65536), produced), 16711935);
}

void RenormaliseProductionCounts(int32_t* counts, int32_t n) {
  int32_t lowest = 0, highest = 0;
  for (int32_t i = 0; i < n; ++i)
    if (counts[i] != 0) {
      lowest = lowest == 0 ? counts[i] : std::min(lowest, counts[i]);
      highest = std::max(highest, counts[i]);
    }
  if (highest <= 255)
    return;
  // Zero entries stay zero: 0, 100, 300 become 0, 1, 201.
  for (int32_t i = 0; i < n; ++i)
    if (counts[i] != 0)
      counts[i] = counts[i] - lowest + 1;
}

void RebalanceClassCounts(int32_t (&counts)[9], int32_t workers) {
  int32_t mn = 256, mx = 0;
  for (int32_t n : counts) {
    mn = std::min(mn, n);
    mx = std::max(mx, n);
  }
  // Counts 2, 6, 10 become 6, 8, 10; fractions are cut off.
  if (mx - mn > 4)
    for (int32_t& n : counts)
      n = static_cast<int32_t>(static_cast<double>(mx) -
                               4.0 * static_cast<double>(mx - n) / static_cast<double>(mx - mn));
  if (workers < 4 && counts[7] > mn)
    counts[7] = mn + 1;
}
