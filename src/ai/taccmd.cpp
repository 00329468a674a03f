// The tactical command base, the do-nothing command and the member helpers every command uses.
#include "ai/taccmd.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/house.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "ai/freespot.h"
#include "ai/tacticalgroup.h"
#include "platform/runtimerandom.h"
#include "utils/roundingguard.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cmath>

namespace {

// A squared radius below 1.3 x 1.3 times the point's squared radius: the member is near enough
// to be spread around its own cell.
constexpr double kNearFactor = 1.3 * 1.3;
constexpr int32_t kMinTolerance = 4;

// The inner max keeps the upper bound at 0 or more even for a map without width or height, because
// std::clamp needs a lower bound that does not exceed the upper one.
MapCoord ClampToMap(MapCoord cell) {
  const cMapa& map = gWorld.mapa;
  cell.x = std::clamp(cell.x, 0, std::max(map.W - 1, 0));
  cell.y = std::clamp(cell.y, 0, std::max(map.H - 1, 0));
  return cell;
}

// n steps in a direction, each with the parity of the row it starts from, then into the map.
MapCoord StepAndClamp(MapCoord from, uint8_t dir, int32_t n) {
  MapCoord out;
  gWorld.mapa.Step(out, from.x, from.y, dir, n);
  return ClampToMap(out);
}

} // namespace

// The distance stays squared, so callers compare it with squared radii and need no root: deltas of
// 6 and 8 give 100, which matches a radius of 10 cells.
int32_t SquaredGridDistance(MapCoord a, MapCoord b) {
  int32_t da = 0, db = 0;
  GridDelta(a.x, a.y, b.x, b.y, da, db);
  return da * da + db * db;
}

// ---- the base ---------------------------------------------------------------------------------

void cTacCmd::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  // The record holds no group, so the back pointer stays null after loading until SetGroup is
  // called; the commands test it before use.
  if (archive.IsLoading())
    group = nullptr;
  archive.SerializeDword(startTick);
  archive.SerializeDword(timeOut);
}

void cTacCmd::SerializeOwnVersion(SerialArchive& archive) { SerializeExactVersion(archive, 1); }

void SerializeUnitIdSet(SerialArchive& archive, UnitIdSet& set) {
  uint32_t count = static_cast<uint32_t>(set.slots.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (uint32_t slot : set.slots)
      archive.SerializeDwordOut(slot);
    return;
  }
  archive.RequireCount(count, 4, -2);
  set.slots.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = 0;
    archive.SerializeDword(slot);
    // A slot is used as an index into the unit table, so one past its end is refused while
    // reading. The slots read before the throw remain in the set.
    if (slot >= static_cast<uint32_t>(cObjekty::kUnitSlots))
      throw -2;
    set.slots.insert(slot);
  }
}

// The base never answers 0; a command that has to gather its group first overrides this.
int32_t cTacCmd::GetStatus() { return group != nullptr && !group->members.empty() ? 1 : 2; }

MapCoord cTacCmd::GetCentre() {
  MapCoord mean;
  if (group != nullptr)
    group->MemberMean(mean);
  return mean;
}

bool cTacCmd::CanJoin(cUnit&, bool) { return false; }

bool cTacCmd::AcceptUnit(cUnit&) { return false; }

int32_t cTacCmd::GetOpenQuota(int32_t quota[kUnitClasses]) {
  std::fill(quota, quota + kUnitClasses, 0);
  return 0;
}

bool cTacCmd::UpdatePlanning(int32_t, float*) { return false; }

void cTacCmd::SetMembersEngagement(float distance) {
  if (group != nullptr)
    group->SetMembersEngagement(distance);
}

// ---- the do-nothing command -------------------------------------------------------------------

void cTacCmdNop::Serialize(SerialArchive& archive) {
  SerializeOwnVersion(archive);
  cTacCmd::Serialize(archive);
  archive.SerializeBool(hold);
  archive.SerializeDword(engagementDistance);
}

bool cTacCmdNop::Execute() {
  SetMembersEngagement(engagementDistance);
  // With hold set this never reports completion, so the command lasts until its time-out or until
  // something else removes it.
  return !hold;
}

// ---- member helpers ---------------------------------------------------------------------------

void ReleaseMemberSettings(cUnit& unit) {
  // Undoes what the commands write into a member: the limit, the move parameter and both target
  // sets. A new per-member setting in a command needs its reset here too.
  unit.behaviour.limit = kNoEngagementLimit;
  unit.SetMoveParameter(kNormalMoveParameter);
  unit.behaviour.references[0] = nullptr;
  unit.behaviour.references[1] = nullptr;
}

bool CanAiOrderUnit(const cUnit& unit) {
  if (unit.airborne != 0)
    return false;
  // A lifted soldier may be ordered only if its person type flies; a missing type row counts as
  // not flying.
  if (unit.soldier != nullptr && unit.lifted != 0) {
    const cPersonType* row = unit.soldier->PersonRow;
    if (row == nullptr || row->Air_unit == 0)
      return false;
  }
  return true;
}

bool IsHeadingNear(const cUnit& unit, int32_t x, int32_t y, float r2) {
  MapCoord at{unit.cellX, unit.cellY};
  UnitMicroOp current;
  // A current order decides alone: a unit that stands on the point but carries out anything other
  // than a move is not heading there.
  if (unit.orders.GetCurrent(current)) {
    if (current.code != 18)
      return false;
    // The destination is packed with x in the low 16 bits and y in the high 16: 0x00030005 is cell
    // (5, 3).
    at = {static_cast<int32_t>(current.argA & 0xFFFF), static_cast<int32_t>(current.argA >> 16)};
  } else if (unit.building != nullptr) {
    at = {unit.building->position[0], unit.building->position[1]};
  }
  return static_cast<float>(SquaredGridDistance(at, {x, y})) < r2;
}

void SendMemberTowards(cUnit& member, MapCoord p, float r2, float d2, uint32_t mode) {
  // The computer player's arithmetic truncates (inside the tick this only nests): 1.3 x 1.3 x 100
  // is then exactly 169.
  TruncatingRoundingGuard truncating;
  // Leaving early keeps a member that is already on its way from getting a fresh random target at
  // each upkeep.
  if (IsHeadingNear(member, p.x, p.y, r2))
    return;
  const double radius = std::sqrt(static_cast<double>(r2));
  // Half the radius, but at least 4: r2 = 100 gives 5, while r2 = 36 gives 3 and is raised to 4.
  double tolerance = radius / 2.0;
  if (tolerance < kMinTolerance)
    tolerance = kMinTolerance;
  // One draw of 0, 1 or 2 serves both branches below, so members sent to the same point do not all
  // aim at one cell.
  const int32_t k = RuntimeRand() % 3;
  const cMapa& map = gWorld.mapa;
  const MapCoord own{member.cellX, member.cellY};

  MapCoord target = p;
  // By default the target lies k cells from p on the member's side; without a direction it stays p
  // itself.
  const uint8_t away = map.DirectionBetweenCells(p.x, p.y, own.x, own.y);
  if (away != kDirNone)
    target = StepAndClamp(p, away, k);
  // A member already close takes a short walk from its own cell instead, which replaces the target
  // above. With r2 = 100 this holds for d2 below 169, and the walk is 4 to 6 cells towards p.
  if (static_cast<double>(d2) < kNearFactor * static_cast<double>(r2)) {
    const uint8_t towards = map.DirectionBetweenCells(own.x, own.y, p.x, p.y);
    if (towards != kDirNone)
      target = StepAndClamp(own, towards, static_cast<int32_t>(radius * 0.4 + k));
  }
  // The search runs first because it settles the final cell; if it fails, or the member may not be
  // ordered, the old orders stand.
  if (FindFreeSpotNear(member, target) && CanAiOrderUnit(member))
    OrderMoveTo(&member, static_cast<uint16_t>(target.x), static_cast<uint16_t>(target.y), mode,
                static_cast<uint32_t>(tolerance), false, false);
}
