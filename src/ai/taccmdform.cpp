// The form-up command: completion, the gathering point and the movement passes.
#include "ai/taccmdform.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "platform/runtimerandom.h"
#include "utils/roundingguard.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kDefencePointKind = 3;
constexpr uint32_t kBlockCostWeight = 300;
// A later defence point must be cheaper by more than this to replace the best one.
constexpr double kPointMargin = 36.0;
// Below this cost a point may end the walk early, on a draw of rand() % 32 above 25.
constexpr float kCheapPoint = 400.0f;
// Members within 0.8 x 0.8 of the gather radius wait for the others.
constexpr double kWaitFactor = 0.8 * 0.8;
// After a movement pass the next four calls only count down, so the distances are judged again on
// the fifth.
constexpr int32_t kRecheckCalls = 4;
constexpr float kGatheredEngagement = 10.0f;
constexpr float kMaxCasStart = 2000.0f;

} // namespace

void cTacCmdForm::Clear() {
  // A target size of 0 and an open state are the starting point; the x of 0 in the gathering point
  // means that none has been chosen.
  targetSize = 0;
  closed = false;
  engagementDistance = 10.0f;
  joinRule = nullptr;
  gatheringPoint = {};
  recheckCountdown = 0;
}

void cTacCmdForm::Serialize(SerialArchive& archive) {
  SerializeOwnVersion(archive);
  cTacCmd::Serialize(archive);
  archive.SerializeBool(closed);
  archive.SerializeDword(targetSize);
  archive.SerializeDword(gatherRadius);
  archive.SerializeDword(joinRadius);
  archive.SerializeDword(engagementDistance);
  if (!archive.IsLoading()) {
    cSerializable* p = joinRule.Get();
    archive.SerializeObjectPtr(p);
  } else {
    // A record that fails leaves no rule.
    joinRule = nullptr;
    joinRule = AdoptRef(ReadOwnedObject<cJoinControl>(archive, true));
  }
  archive.SerializePair(gatheringPoint.x, gatheringPoint.y);
  archive.SerializeDword(recheckCountdown);
}

int32_t cTacCmdForm::GetStatus() {
  // An open command answers 0 even for an empty group; the members matter only once it has closed.
  if (!closed)
    return 0;
  return group != nullptr && !group->members.empty() ? 1 : 2;
}

MapCoord cTacCmdForm::GetTargetPosition() {
  if (GetStatus() != 0 || group == nullptr)
    return {};
  int32_t valid = 0;
  const cUnit* first = nullptr;
  group->ForEachValidMember([&](cUnit& unit) {
    if (valid++ == 0)
      first = &unit;
  });
  // A point once chosen is kept, so later members head for the same place even if the records or
  // block costs change.
  if (gatheringPoint.x != 0)
    return gatheringPoint;
  // The choice is made only while exactly one valid member exists, since the costs are measured
  // from its cell. With several members and no point the answer is the default cell, and Execute
  // falls back to the mean.
  if (valid != 1 || group->player == nullptr)
    return {};

  const cPlayer& player = *group->player;
  const int32_t town = group->homeTown != nullptr ? group->homeTown->ID : 0;
  const MapCoord own{first->cellX, first->cellY};
  bool taken = false;
  float best = 0.0f;
  for (const cTacInfo& record : player.TacticalInfo) {
    if (record.kind != kDefencePointKind)
      continue;
    // A record with town index 0 suits any town, and a group without a home town accepts every
    // record.
    if (group->homeTown != nullptr && record.townIndex != 0 && record.townIndex != town)
      continue;
    const MapCoord cell = record.cell;
    // The block of a cell the map file gave is clamped into the grid.
    const uint32_t blockCost = static_cast<uint32_t>(player.GetBlockCostAt(cell));
    // One unit of block cost weighs as much as 300 of squared distance: block cost 1 at five cells
    // gives 325. A later record then has to cost less than 289 to replace it.
    const float cost = static_cast<float>(kBlockCostWeight * blockCost) +
                       static_cast<float>(SquaredGridDistance(cell, own));
    if (taken && !(cost < best - kPointMargin))
      continue;
    taken = true;
    best = cost;
    gatheringPoint = cell;
    // The generator is drawn only for a cheap point, and 6 of the 32 values end the walk, so
    // groups do not always settle on the cheapest one.
    if (cost < kCheapPoint && RuntimeRand() % 32 > 25)
      break;
  }
  return gatheringPoint;
}

bool cTacCmdForm::CanJoin(cUnit& unit, bool force) {
  if (closed)
    return false;
  // Force overrides the join rule and the distance, but not a closed command.
  if (force)
    return true;
  if (joinRule && !joinRule->CanJoin(*this, unit))
    return false;
  // An empty group has no centre to measure from, so its first unit may come from any distance.
  if (group != nullptr && !group->members.empty())
    return static_cast<float>(SquaredGridDistance(GetCentre(), {unit.cellX, unit.cellY})) <= joinRadius;
  return true;
}

bool cTacCmdForm::AcceptUnit(cUnit& unit) {
  unit.behaviour.limit = engagementDistance;
  return true;
}

void cTacCmdForm::ApplyToMembers() { SetMembersEngagement(engagementDistance); }

int32_t cTacCmdForm::GetOpenQuota(int32_t quota[kUnitClasses]) {
  // A join rule replaces the default mix below entirely.
  if (joinRule)
    return joinRule->GetOpenQuota(*this, quota);
  std::fill(quota, quota + kUnitClasses, 0);
  // A quarter of the target, rounded up, is the unit of the mix: a target of 10 gives n = 3, so 6
  // places in class 1 and 3 each in classes 3 and 6. The 64-bit sum keeps a huge target from
  // wrapping.
  const int32_t n = static_cast<int32_t>((static_cast<uint64_t>(targetSize) + 3) / 4);
  int64_t open[kUnitClasses] = {};
  open[1] = 2 * static_cast<int64_t>(n);
  open[3] = n;
  open[6] = n;
  if (group != nullptr)
    group->ForEachValidMember([&](cUnit& unit) {
      // Counts may fall below zero when a class is overfull or not wanted; only positive counts of
      // classes 1, 3 and 6 are copied out.
      if (unit.soldier != nullptr && unit.soldier->PersonRow != nullptr)
        --open[GetUnitTypeClass(unit.soldier->PersonRow->Id)];
    });
  for (int32_t k : {1, 3, 6})
    if (open[k] > 0)
      quota[k] = static_cast<int32_t>(open[k]);
  return 0;
}

// Needs a group, which Execute has checked. It only ever closes: losing members later does not
// open the command again.
void cTacCmdForm::CloseWhenComplete() {
  if (group->members.size() > targetSize)
    closed = true;
  if (joinRule) {
    int32_t open[kUnitClasses];
    joinRule->GetOpenQuota(*this, open);
    int64_t sum = 0;
    for (int32_t v : open)
      sum += v;
    if (sum == 0)
      closed = true;
  }
  if (group->player != nullptr) {
    const cPlayer& p = *group->player;
    // Towers count twice, and a small attack share raises the bar by its square: tower strength 5,
    // strength 10, caution 1 and share 0.5 give 20 / 0.25 = 80. The group closes early once its
    // strength exceeds that.
    const float threat =
        (2 * p.HostileTowerStrength + p.HostileStrength) * p.Ai.CautionFactor / (p.AttackShare * p.AttackShare);
    if (threat < group->GetStrength())
      closed = true;
  }
}

bool cTacCmdForm::Execute() {
  TruncatingRoundingGuard truncating;
  if (group == nullptr || group->homeTown == nullptr)
    return true;
  // Has to run before the point is chosen, because GetStatus depends on the closed flag.
  CloseWhenComplete();

  MapCoord point;
  // An open group gathers at its defence point, or at its own mean when it has none. Once closed
  // it draws together around its mean.
  if (GetStatus() == 0) {
    point = GetTargetPosition();
    if (point.x == 0)
      point = GetCentre();
  } else {
    point = GetCentre();
  }

  struct Member {
    cUnit* unit;
    float d2;
  };
  std::vector<Member> members;
  float maxD2 = 0.0f;
  // Becomes the smallest properties[3] among the soldiers, never above 2000: members with 1500 and
  // 1800 share 1500, so that they move alike.
  float minCas = kMaxCasStart;
  group->ForEachValidMember([&](cUnit& unit) {
    unit.behaviour.limit = engagementDistance;
    const float d2 = static_cast<float>(SquaredGridDistance(point, {unit.cellX, unit.cellY}));
    members.push_back({&unit, d2});
    maxD2 = std::max(maxD2, d2);
    if (unit.soldier != nullptr)
      minCas = std::min(minCas, static_cast<float>(unit.soldier->CurrentProps.properties[3]));
  });

  // Tested after the walk above, so the engagement distance is written even in the calls that
  // wait. A command that has closed meanwhile also finishes only after the countdown.
  if (recheckCountdown > 0) {
    --recheckCountdown;
    return false;
  }
  // The farthest member decides. Without valid members the maximum stays 0, which counts as
  // gathered, so a closed command can still end.
  if (maxD2 <= gatherRadius) {
    for (const Member& m : members) {
      m.unit->SetMoveParameter(minCas);
      // While the group is open, the gathered members stop and wait for more; a closed group keeps
      // its orders and the command finishes.
      if (!closed) {
        m.unit->behaviour.limit = kGatheredEngagement;
        if (CanAiOrderUnit(*m.unit))
          OrderStop(m.unit, 2);
      }
    }
    return closed;
  }
  recheckCountdown = kRecheckCalls;
  for (const Member& m : members) {
    m.unit->behaviour.limit = kGatheredEngagement;
    // With a gather radius of 100, members up to 64 stop and wait, while one at 144 is sent on.
    // The inner margin keeps those who wait clear of the edge.
    if (static_cast<double>(m.d2) <= kWaitFactor * static_cast<double>(gatherRadius)) {
      if (CanAiOrderUnit(*m.unit))
        OrderStop(m.unit, 2);
    } else {
      // Takes back the shared parameter of an earlier gathered pass, so that a latecomer walks
      // normally.
      m.unit->SetMoveParameter(kNormalMoveParameter);
      SendMemberTowards(*m.unit, point, gatherRadius, m.d2, 0);
    }
  }
  return false;
}
