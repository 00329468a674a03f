// The unit classes, the two join rules and the typed rule of a new attack group.
#include "ai/joincontrol.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/units.h"
#include "ai/tacticalgroup.h"
#include "utils/roundingguard.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <algorithm>
#include <cmath>

namespace {

// Sorts person types into nine classes and answers, class by class, who may still join a forming
// group. The typed rule stores only the wanted numbers; each question copies them, subtracts the
// group's present members and shifts places according to what the home town produces. So an answer
// holds only until the group or the town changes.
constexpr int32_t kClassOther = 0;
constexpr int32_t kClassFlyer = 4;
constexpr int32_t kClassShip = 5;
constexpr int32_t kClassCaster = 6;
constexpr int32_t kClassWorker = 7;
constexpr int32_t kClassSpecial = 8;
// The classes whose leftover places a town that produces none of the others takes, in order.
constexpr int32_t kLastResortClasses[4] = {1, 3, 6, 2};

const cPersonType* PersonRowOf(int32_t personType) {
  if (!gGame.PersonTypes || personType < 0 || personType > gGame.PersonTypeCount)
    return nullptr;
  return gGame.PersonTypes[personType].Get();
}

// Reads unit.soldier without a test, so the caller must have checked it.
int32_t ClassOfUnit(const cUnit& unit) {
  const cPersonType* row = unit.soldier->PersonRow;
  return row != nullptr ? GetUnitTypeClass(row->Id) : kClassOther;
}

} // namespace

// The first match wins, so the order of the tests matters: 418 and 323 stay class 8 even if they
// fly, and a caster with attack kind 2 is class 6, not 2.
int32_t GetUnitTypeClass(int32_t personType) {
  if (personType == 418 || personType == 323)
    return kClassSpecial;
  const cPersonType* row = PersonRowOf(personType);
  if (row == nullptr)
    return kClassOther;
  if (row->Air_unit != 0)
    return kClassFlyer;
  if (row->Sea_unit != 0)
    return kClassShip;
  if ((row->Type & 1) != 0)
    return kClassWorker;
  if (row->base.properties[10] != 0)
    return kClassCaster;
  // The attack kind the person loader derives (1 to 7).
  if (row->MoveClass >= 1 && row->MoveClass <= 3)
    return row->MoveClass;
  return kClassOther;
}

// ---- the open rule ----------------------------------------------------------------------------

void cGroupJoinControl::Serialize(SerialArchive& archive) { SerializeExactVersion(archive, 1); }

// The zeros do not mean full here: CanJoin of this rule admits units without asking for them.
int32_t cGroupJoinControl::GetOpenQuota(cTacCmd&, int32_t quota[kUnitClasses]) {
  std::fill(quota, quota + kUnitClasses, 0);
  return 0;
}

// ---- the typed rule ---------------------------------------------------------------------------

void cTypedJoinControl::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  uint32_t count = kUnitClasses;
  archive.SerializeDword(count);
  if (archive.IsLoading()) {
    std::fill(quotas, quotas + kUnitClasses, 0);
    // Tested before the loop, which would otherwise write past the array. A smaller count is
    // accepted and leaves the remaining classes at 0.
    if (count > static_cast<uint32_t>(kUnitClasses))
      throw -3;
  }
  for (uint32_t i = 0; i < count; ++i)
    archive.SerializeDword(quotas[i]);
}

void cTypedJoinControl::Clear() { std::fill(quotas, quotas + kUnitClasses, 0); }

bool cTypedJoinControl::CanJoin(cTacCmd& command, cUnit& unit) {
  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  if (row != nullptr && row->Air_unit != 0)
    return true;
  int32_t open[kUnitClasses];
  GetOpenQuota(command, open);
  return open[row != nullptr ? GetUnitTypeClass(row->Id) : kClassOther] > 0;
}

int32_t cTypedJoinControl::GetOpenQuota(cTacCmd& command, int32_t q[kUnitClasses]) {
  std::copy(quotas, quotas + kUnitClasses, q);
  const cTacticalGroup* group = command.group;
  if (group != nullptr)
    group->ForEachValidMember([&](cUnit& unit) {
      if (unit.soldier != nullptr)
        q[ClassOfUnit(unit)] = WrapAdd(q[ClassOfUnit(unit)], -1);
    });
  // A class with more members than its quota counts as 0, so its surplus takes no places from the
  // other classes.
  for (int32_t k = 0; k < kUnitClasses; ++k)
    q[k] = std::max(q[k], 0);
  if (group == nullptr || group->homeTown == nullptr)
    return 0;

  // Places of classes the home town cannot produce move to classes it can.
  const int32_t* produced = group->homeTown->ProductionClasses;
  int64_t leftover = 0;
  for (int32_t k = 0; k < kUnitClasses; ++k)
    if (produced[k] == 0) {
      leftover += q[k];
      q[k] = 0;
    }
  // Hands out one place per class and round. With 2, 1, 4 and 2 open in classes 1, 2, 3 and 6 and
  // only 1 and 3 produced, the 3 left over make it 4 and 5.
  while (leftover > 0) {
    bool grew = false;
    for (int32_t k = 0; k < kUnitClasses && leftover >= 1; ++k)
      if (q[k] > 0) {
        q[k] = WrapAdd(q[k], 1);
        --leftover;
        grew = true;
      }
    // No class has an open place to grow from, so the produced classes with a stored quota start
    // again, even when members already fill it.
    if (!grew)
      for (int32_t k = 0; k < kUnitClasses && leftover >= 1; ++k)
        if (quotas[k] != 0 && produced[k] != 0) {
          q[k] = WrapAdd(q[k], 1);
          --leftover;
          grew = true;
        }
    if (!grew) {
      for (int32_t k : kLastResortClasses)
        if (produced[k] != 0) {
          q[k] = static_cast<int32_t>(std::min<int64_t>(leftover, INT32_MAX));
          break;
        }
      // Without this the loop would not end, as leftover no longer shrinks; if none of the four
      // classes is produced, the places are dropped.
      break;
    }
  }
  return 0;
}

void CreateTypedJoinControl(cRefPtr<cJoinControl>& rule, const cPlayer& player, int32_t& size) {
  TruncatingRoundingGuard guard;
  cRefPtr<cTypedJoinControl> typed = AdoptRef(new cTypedJoinControl);
  const int32_t n = player.Ai.ArmySizeTarget;
  const bool air = player.EnemyHasAir;
  int32_t* q = typed->quotas;
  q[1] = TruncExactProduct(n, air ? 0.1 : 0.2);
  q[2] = TruncExactProduct(n, 0.1);
  q[3] = TruncExactProduct(n, air ? 0.6 : 0.4);
  q[6] = TruncExactProduct(n, air ? 0.1 : 0.2);
  q[8] = TruncExactProduct(n, 0.1);
  // Class 8 is not in the sum, so its places come on top of n. For n = 25 without enemy air the
  // shares are 5, 2, 10 and 5, together 22; class 1 takes the missing 3 and gets 8.
  const int64_t sum = static_cast<int64_t>(q[1]) + q[2] + q[3] + q[6];
  if (sum < n)
    q[1] = static_cast<int32_t>(q[1] + (n - sum));
  rule = typed;
  size = n;
}
