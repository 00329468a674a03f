// Walking of walkers and large walkers and the commands that plan and follow their routes. The
// micro-operations run on every computer: they read only simulation state, integer arithmetic
// and truncating float steps, and record their decisions as check points. The commands run on
// the simulating computer and act through micro-operation requests.
#include "SGO/unitwalk.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/littlemap2.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/unitboard.h"
#include "SGO/unitduel.h"
#include "SGO/unitflyer.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "SGO/unitorders.h"
#include "SGO/unitpickups.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwork.h"
#include "ai/astar.h"
#include "ai/pathpool.h"
#include "directx/display.h"
#include "utils/dbgsync.h"
#include "utils/roundingguard.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

using namespace unitsteps;
// The maximum range in cells is property 14.
constexpr int32_t kMaxRangeProperty = 14;
// Sub-cell offsets count 128 units to a cell along each of the u and v axes.
constexpr int32_t kCellSize = 128;
// Half a cell. A unit whose offset passes 64 on either axis is booked onto the next cell, and its
// offset is then counted from that cell's centre.
constexpr int32_t kBoundary = 64;
// Together with the factor below, this turns speed into the share of a cell walked in one call:
// speed 25 adds 1/7, so the first call moves 18 of 128 units and a cell takes about seven calls.
constexpr float kWalkSpeedDivisor = 25.0f;
constexpr float kProgressFactor = 1.0f / 7.0f;
// The pace must divide 128, because the large walk ends on an offset of exactly zero.
constexpr int32_t kLargePace = 16;
// Sits just above the low 16 bits of argument B, which hold the slot of the unit to attack.
constexpr uint32_t kAttackHostile = 1u << 16;
constexpr uint32_t kNoRouteAdvance = 1;
// The plan's search options (argument B of command 1).
constexpr uint32_t kAcceptNearest = 1u << 28;
constexpr uint32_t kWalkPlainSearch = 1u << 29;
constexpr uint32_t kWalkLiveMap = 1u << 30;
constexpr uint32_t kRecordGoal = 1u << 31;
// A unit marked as blocked waits out this many world steps before it plans again.
constexpr uint32_t kReplanSteps = 30;

// The sub-cell direction vectors (u toward north-west, v toward north-east) of the directions.
constexpr int32_t kDirectionVector[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};

// The top four bits of the net word name the simulating computer and are compared with the low
// four bits of the local computer's id.
bool WalkSimulatedHere(const cUnit& unit) { return (unit.netWord >> 28) == (gLocalComputerId & 0xF); }

int32_t WalkSlot(const cUnit& unit) { return static_cast<int32_t>(unit.slotIndex); }

// The unit of a slot named by a map cell or an argument; none outside the table.
cUnit* WalkUnitAt(int32_t slot) {
  // Map cells may store an occupant with a negative sign, so the sign is dropped before the table
  // is indexed. Slot 0 stands for no unit.
  slot = std::abs(slot);
  if (slot <= 0 || slot >= kUnitTableSlots)
    return nullptr;
  // The entry is returned whatever its state; callers that need a living unit or a soldier test
  // for it themselves.
  return &gWorld.objekty.units[slot];
}

// Returns the occupant with its sign kept, and 0 for a cell off the map, which callers therefore
// can't tell from an empty one.
int32_t WalkOccupantAt(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) ? static_cast<int32_t>(map.Cell(x, y).contents.occupant) : 0;
}

// The other unit on the unit's own cell, 0 when none or only the unit itself.
int32_t OtherOnOwnCell(const cUnit& unit) {
  // Two units can stand on one cell after one has walked into the other, while the cell names a
  // single occupant. The slot found here is then neither a blocker nor an obstacle to the path
  // search.
  const int32_t own = std::abs(WalkOccupantAt(unit.cellX, unit.cellY));
  return own != WalkSlot(unit) ? own : 0;
}

// Moves the animation time on and then selects the picture for it. The time is recorded before and
// after, so a difference between computers can be placed on either side of the advance.
void AdvanceWalkController(cUnit& unit, float step, uint16_t beforeTag, uint16_t afterTag) {
  auto* controller = static_cast<cAnimSequence*>(unit.animationController);
  gSyncLog.RecordFloat(kSyncSource, beforeTag, unit.animationTime);
  if (controller != nullptr)
    controller->Advance(unit.animationTime, step);
  // For types with this field set the time starts again from zero at the end of the sequence, or
  // at once when there is no controller. This has to come before the selection, which reads the
  // new time.
  const cPersonType* row = PersonRow(unit);
  if (row != nullptr && row->mava_kridl != 0 &&
      (controller == nullptr || controller->IsAtEnd(unit.animationTime)))
    unit.animationTime = 0;
  int32_t rect[4];
  unit.SelectAnimation(rect);
  gSyncLog.RecordFloat(kSyncSource, afterTag, unit.animationTime);
}

// Workers learn to avoid the cells where they meet loaded workers: one more point of extra path
// cost, saturating; cells off the map are left alone.
void RaiseCellPenalty(int32_t x, int32_t y) {
  // The grid has a fixed row length of 512. Without the test on x, a cell at x = 512 would raise
  // the cost of the first cell in the next row.
  if (!gWorld.mapa.IsInsideMap(x, y) || x >= 512 || y >= 512)
    return;
  uint8_t& cost = gCellPenaltyGrid[y * 512 + x];
  if (cost < 255)
    ++cost;
}

bool IsType(const cPersonType* row, int32_t raceField) { return row != nullptr && row->Id == raceField; }

// The worker cost rule of a step blocked by a soldier: each of the two meetings adds its own 1.
void WorkerMeeting(const cUnit& mover, const cUnit& occupant, int32_t x, int32_t y) {
  // Each unit is compared with the type ids of its own race, so the rule also holds between races.
  // Two empty or two loaded workers meeting change nothing.
  const cPersonType* a = PersonRow(mover);
  const cPersonType* b = PersonRow(occupant);
  if (a == nullptr || b == nullptr || a->Race == nullptr || b->Race == nullptr)
    return;
  if (IsType(a, a->Race->Id_Work) && IsType(b, b->Race->Id_WorkBag))
    RaiseCellPenalty(x, y);
  if (IsType(a, a->Race->Id_WorkBag) && IsType(b, b->Race->Id_Work))
    RaiseCellPenalty(x, y);
}

// A unit without an owner yields -1, which is passed on as the viewer's index.
int32_t WalkOwnerIndex(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : -1;
}

// A living soldier that the mover's owner cannot see is remembered as the unseen blocker.
void NoteUnseenBlocker(cUnit& mover, cUnit& occupant) {
  // The cell and the tick are stored beside the reference because the blocker may move on later;
  // they keep where and when it was met.
  mover.behaviour.unseenBlocker.unit.Assign(&occupant);
  mover.behaviour.unseenBlocker.cellX = occupant.cellX;
  mover.behaviour.unseenBlocker.cellY = occupant.cellY;
  mover.behaviour.unseenBlocker.time = gWorld.worldTickCount;
}

bool UnseenLivingSoldier(const cUnit& mover, const cUnit& occupant) {
  return occupant.IsAlive() && occupant.soldier != nullptr &&
         occupant.soldier->GetVisibilityFor(WalkOwnerIndex(mover)) == 0;
}

// A thing on the cell that a shooter of combat bit 0 may attack: an obstacle of kind 4 or 5.
bool AttackableThingAt(const cUnit& unit, int32_t x, int32_t y, uint16_t combatTag, uint16_t kindTag) {
  // The tests run from cheapest to last, and each check point is written just when its test is
  // reached. Changing their order would change the sequence of records.
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return false;
  const int32_t thing = std::abs(static_cast<int32_t>(map.Cell(x, y).contents.thing));
  if (thing == 0)
    return false;
  const cPersonType* row = PersonRow(unit);
  if (!gSyncLog.RecordBool(kSyncSource, combatTag, row != nullptr && (row->TypyUtoku & 1) != 0 ? 1 : 0))
    return false;
  // A thing number beyond the definition table counts as kind 0, so it can't be attacked and the
  // table isn't read past its end.
  const int32_t kind = thing < cObjekty::kDefinitions ? gWorld.objekty.definitions[thing].kind : 0;
  return gSyncLog.RecordBool(kSyncSource, kindTag, kind == 4 || kind == 5 ? 1 : 0) != 0;
}

} // namespace

// ---- micro-operation 5: the walk -----------------------------------------------------------

void MicroWalk(cUnit& unit, UnitMicroOp& record, int32_t) {
  // The cancel call performs one more ordinary tick; the caller then clears the record.
  TruncatingRoundingGuard guard;
  cMapa& map = gWorld.mapa;
  const int32_t slot = WalkSlot(unit);
  const int32_t other = OtherOnOwnCell(unit);
  // Argument C is split: the high half names a unit that may be walked into, the low half caps the
  // speed.
  const uint32_t walkInto = gSyncLog.RecordValue(kSyncSource, 9328, record.argC >> 16);
  // State kept between calls: bit 0 of w[0] says the step has begun, bit 1 that the cell changed,
  // and its high half counts the changes. w[4] holds the progress from 0 to 1 as the bits of a
  // float.
  uint32_t* w = record.state.w;
  const uint8_t dir = unit.direction & 7;

  // The way ahead is judged once, on the first call. As soon as bit 0 is set the next cell is
  // reserved and later calls just move the unit.
  if (gSyncLog.RecordBool(kSyncSource, 9331, w[0] == 0 ? 1 : 0)) {
    MapCoord next;
    map.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    if (gSyncLog.RecordBool(kSyncSource, 9336, map.CanPlaceObjectAt(next.x, next.y, slot, dir, 0, 0) ? 0 : 1)) {
      // A blocked unit shows its standing animation, even if it turns out below that it may go on;
      // the walking one is then started again.
      StartController(unit, Controller(unit, kControllerStand), 9343);
      // The step merely ends here. Queueing the attack on such a thing is the work of CommandStep,
      // which makes the same test before it posts this operation.
      if (AttackableThingAt(unit, next.x, next.y, 9345, 9349)) {
        unit.EndMicroOp();
        return;
      }
      const int32_t signedOccupant = gSyncLog.RecordInt(kSyncSource, 9352, WalkOccupantAt(next.x, next.y));
      cUnit* occupant = WalkUnitAt(signedOccupant);
      if (occupant == nullptr) {
        unit.EndMicroOp();
        return;
      }
      if (gSyncLog.RecordBool(kSyncSource, 9355, UnseenLivingSoldier(unit, *occupant) ? 1 : 0))
        NoteUnseenBlocker(unit, *occupant);
      if (occupant->soldier != nullptr)
        WorkerMeeting(unit, *occupant, next.x, next.y);
      const int32_t occupantSlot = std::abs(signedOccupant);
      // Meeting the named target, or a hostile unit when the flag asks for it, ends the step
      // before the unit is marked as blocked.
      if (gSyncLog.RecordBool(kSyncSource, 9379, occupantSlot == static_cast<int32_t>(record.argB & 0xFFFF) ? 1 : 0) ||
          gSyncLog.RecordBool(kSyncSource, 9382,
                              (record.argB & kAttackHostile) != 0 && gGame.GetRelationUnits(&unit, occupant) == 0
                                  ? 1
                                  : 0)) {
        unit.EndMicroOp();
        return;
      }
      if (gSyncLog.RecordValue(kSyncSource, 9391, occupant->soldier != nullptr ? 1 : 0) != 0)
        unit.MarkBlocked();
      if (gSyncLog.RecordBool(kSyncSource, 9393, (record.argB & kEndQuietlyIfBlocked) != 0 ? 1 : 0) ||
          gSyncLog.RecordBool(kSyncSource, 9400, (record.argB & kEndIfBlocked) != 0 ? 1 : 0)) {
        unit.EndMicroOp();
        return;
      }
      const int32_t blocker = gSyncLog.RecordInt(kSyncSource, 9407, occupantSlot);
      // Example: with occupant 40, a high half of 40 in argument C lets the step go on. With a
      // high half of 0 and unit 7 sharing the mover's cell, the step ends; if unit 40 itself
      // shares that cell, it goes on.
      if (gSyncLog.RecordBool(kSyncSource, 9408,
                              blocker != static_cast<int32_t>(walkInto) && (other == 0 || blocker != other) ? 1
                                                                                                           : 0)) {
        unit.EndMicroOp();
        return;
      }
      // The named unit (or the one sharing the mover's cell) is walked into as if the way were free.
    }
    cAnimSequence* walking = Controller(unit, kControllerWalk);
    // The controller is left alone when it is already the walking one, so the animation runs on
    // smoothly from cell to cell.
    if (gSyncLog.RecordBool(kSyncSource, 9425, unit.animationController != walking ? 1 : 0))
      StartController(unit, walking, 9430);
    // Reserves the next cell before the unit gets there, so that others find it taken. The
    // reservation is dropped when the unit crosses over.
    map.MarkOccupiedFootprint(next.x, next.y, slot, dir);
    w[0] |= 1;
  }

  // A held unit keeps its reservation and its progress, and carries on from the same point when
  // the hold ends.
  if (gSyncLog.RecordBool(kSyncSource, 9437, UnderSpellHold(unit) ? 1 : 0))
    return;
  if (gSyncLog.RecordBool(kSyncSource, 9439, (w[0] & 1) == 0 ? 1 : 0))
    return;
  // A unit without a soldier has speed 0. Its progress then stands still and the operation stays
  // open.
  const int32_t currentSpeed = unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[sProperties::kSpeed] : 0;
  float speed = static_cast<float>(currentSpeed);
  const float cap = static_cast<float>(record.argC & 0xFFFF);
  if (gSyncLog.RecordBool(kSyncSource, 9446, speed > cap ? 1 : 0))
    speed = cap;
  float progress = std::bit_cast<float>(w[4]);
  progress += speed / kWalkSpeedDivisor * kProgressFactor;
  // The clamp makes the last call land exactly on the cell's centre, and the arrival test below
  // relies on progress being exactly 1.
  if (gSyncLog.RecordBool(kSyncSource, 9448, progress > 1.0f ? 1 : 0))
    progress = 1.0f;
  w[4] = std::bit_cast<uint32_t>(progress);
  const int32_t crossed = static_cast<int32_t>(w[0] >> 16);
  // Example without a crossing yet: progress 0.6 gives 76, which passes 64, so the cell changes
  // and the offset becomes 76 - 128 = -52. On the next call, at 0.7, the crossing count is 1 and
  // 89 - 128 gives -39 directly.
  const int32_t distance = static_cast<int32_t>(progress * static_cast<float>(kCellSize)) - kCellSize * crossed;
  int32_t u = kDirectionVector[dir][0] * distance;
  int32_t v = kDirectionVector[dir][1] * distance;

  if (gSyncLog.RecordBool(kSyncSource, 9457, std::abs(u) > kBoundary || std::abs(v) > kBoundary ? 1 : 0)) {
    MinimapUpdateUnit();
    w[0] |= 2;
    // The reservation and the old footprint must go while the unit still has its old cell and
    // direction; after the cell changes, the old place could no longer be found from the unit.
    map.ClearFootprint(slot);
    int32_t fw = 0, fh = 0;
    Footprint(unit, fw, fh);
    // When the cell names another unit, the mover had walked into it and left no footprint there.
    // Lifting anyway would erase the other unit's mark.
    if (gSyncLog.RecordBool(kSyncSource, 9468, std::abs(WalkOccupantAt(unit.cellX, unit.cellY)) == slot ? 1 : 0)) {
      map.LiftFootprint(unit.cellX, unit.cellY, slot, dir, fw, fh);
      unit.UpdateSight(false, -1, -1, -1, -1);
    }
    const int32_t oldX = unit.cellX, oldY = unit.cellY;
    MapCoord next;
    map.StepDirection(next, oldX, oldY, dir, 1);
    unit.cellX = next.x;
    unit.cellY = next.y;
    // Needs the old cell as arguments because the unit already carries the new one.
    MoveBetweenBlocks(unit, oldX, oldY);
    // Counts the crossing for the next call; this call corrects its own offsets just below. An
    // offset is at most 128 before the correction, so one step crosses once.
    w[0] += 1u << 16;
    u -= kDirectionVector[dir][0] * kCellSize;
    v -= kDirectionVector[dir][1] * kCellSize;
    // An occupied cell keeps the mark of the unit already there. The mover then stands on it
    // unmarked, which the test before lifting takes into account on its next step.
    if (WalkOccupantAt(unit.cellX, unit.cellY) == 0) {
      map.MarkFootprint(unit.cellX, unit.cellY, slot, dir, fw, fh);
      if (unit.RelationToConsole())
        unit.UpdateSight(true, -1, -1, -1, -1);
    }
  }

  const cPersonType* row = PersonRow(unit);
  // The animation follows the soldier's own speed, not the capped one: speed 25 advances it by
  // 1.0, or by 0.5 for types with the halving field set.
  const float step = static_cast<float>(currentSpeed) / kWalkSpeedDivisor * (row != nullptr && row->chuze2 != 0 ? 0.5f : 1.0f);
  AdvanceWalkController(unit, step, 9497, 9499);

  // Zero offsets alone don't prove arrival. At speed 1 the first call gives a progress of about
  // 0.006, which truncates to offset 0 although the unit has hardly started.
  if (gSyncLog.RecordBool(kSyncSource, 9502, u % kCellSize == 0 && v % kCellSize == 0 && progress == 1.0f ? 1 : 0)) {
    unit.lastArrivalTime = GameTimeMs();
    ActOnCellThing(unit);
    unit.offsetA.x = u;
    unit.offsetA.y = v;
    unit.EndMicroOp();
    return;
  }
  unit.offsetA.x = u;
  unit.offsetA.y = v;
}

// Unlike the ordinary walk, this one moves at a fixed pace and adds to the stored offset instead
// of deriving it from a progress value. Speed and the cap in argument C play no part.
void MicroWalkLarge(cUnit& unit, UnitMicroOp& record, int32_t) {
  cMapa& map = gWorld.mapa;
  const int32_t slot = WalkSlot(unit);
  const uint8_t dir = unit.direction & 7;
  uint32_t* w = record.state.w;
  gSyncLog.RecordValue(kSyncSource, 10072, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, 10073);

  if (gSyncLog.RecordBool(kSyncSource, 10076, w[0] == 0 ? 1 : 0)) {
    MapCoord next;
    map.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    // A large unit must fit on the next cell in all eight directions, so that it can still turn
    // once it is there. The loop stops at the first direction that fails.
    bool fits = true;
    for (uint8_t d = 0; d < 8 && fits; ++d)
      fits = gSyncLog.RecordBool(kSyncSource, 10083, map.CanPlaceObjectAt(next.x, next.y, slot, d, 0, 0) ? 1 : 0) != 0;
    if (!fits) {
      unit.MarkBlocked();
      // The two flags are tested for the check points alone; a blocked large walk ends the same
      // way whatever they say.
      if (!gSyncLog.RecordBool(kSyncSource, 10086, (record.argB & kEndQuietlyIfBlocked) != 0 ? 1 : 0))
        gSyncLog.RecordBool(kSyncSource, 10092, (record.argB & kEndIfBlocked) != 0 ? 1 : 0);
      unit.EndMicroOp();
      return;
    }
    StartController(unit, Controller(unit, kControllerWalk), 10109);
    // Reserves the footprints of all eight directions, matching the test above.
    for (uint8_t d = 0; d < 8; ++d)
      map.MarkOccupiedFootprint(next.x, next.y, slot, d);
    w[0] |= 1;
  }

  // w[0] stays 1 for the whole walk, since crossings aren't counted here.
  if (gSyncLog.RecordBool(kSyncSource, 10117, UnderSpellHold(unit) ? 1 : 0) ||
      gSyncLog.RecordBool(kSyncSource, 10119, w[0] != 1 ? 1 : 0))
    return;
  const cPersonType* row = PersonRow(unit);
  // Example for direction 0: v goes 16, 32, 48, 64, then 80 crosses and becomes -48, followed by
  // -32, -16 and 0, eight calls in all. With the doubled pace it goes 32, 64, -32, 0.
  int32_t u = unit.offsetA.x + kDirectionVector[dir][0] * kLargePace;
  int32_t v = unit.offsetA.y + kDirectionVector[dir][1] * kLargePace;
  if (gSyncLog.RecordBool(kSyncSource, 10127, row != nullptr && row->chuze2 != 0 ? 1 : 0)) {
    u += kDirectionVector[dir][0] * kLargePace;
    v += kDirectionVector[dir][1] * kLargePace;
  }
  if (gSyncLog.RecordBool(kSyncSource, 10133, std::abs(u) > kBoundary || std::abs(v) > kBoundary ? 1 : 0)) {
    MinimapUpdateUnit();
    MapCoord next;
    map.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    u -= kDirectionVector[dir][0] * kCellSize;
    v -= kDirectionVector[dir][1] * kCellSize;
    int32_t fw = 0, fh = 0;
    Footprint(unit, fw, fh);
    // This drops the reservations as well as the old marks, which is why the eight footprints are
    // marked again after the move.
    map.ClearFootprint(slot);
    map.LiftFootprint(unit.cellX, unit.cellY, slot, dir, fw, fh);
    unit.UpdateSight(false, -1, -1, -1, -1);
    const int32_t oldX = unit.cellX, oldY = unit.cellY;
    unit.cellX = next.x;
    unit.cellY = next.y;
    MoveBetweenBlocks(unit, oldX, oldY);
    map.MarkFootprint(unit.cellX, unit.cellY, slot, dir, fw, fh);
    if (unit.RelationToConsole())
      unit.UpdateSight(true, -1, -1, -1, -1);
    for (uint8_t d = 0; d < 8; ++d)
      map.MarkOccupiedFootprint(unit.cellX, unit.cellY, slot, d);
  }
  AdvanceWalkController(unit, 1.0f, 10166, 10169);
  if (gSyncLog.RecordBool(kSyncSource, 10170, u == 0 && v == 0 ? 1 : 0)) {
    unit.lastArrivalTime = GameTimeMs();
    unit.offsetA.x = u;
    unit.offsetA.y = v;
    unit.EndMicroOp();
    return;
  }
  unit.offsetA.x = u;
  unit.offsetA.y = v;
}

// ---- micro-operation 13: the step ----------------------------------------------------------

void MicroStep(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  // The step is finished within a single call, so a cancel has nothing to undo.
  if (phase == 1)
    return;
  cMapa& map = gWorld.mapa;
  const int32_t slot = WalkSlot(unit);
  gSyncLog.RecordValue(kSyncSource, 7309, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, 7310);
  const int32_t tx = PackedX(record.argA), ty = PackedY(record.argA);
  if (!map.IsInsideMap(tx, ty)) {
    unit.EndMicroOp();
    return;
  }
  // Read before the unit is lifted, so it may be the unit's own slot; the marking below accepts
  // that case as well as an empty cell.
  const int32_t occupantSlot = gSyncLog.RecordInt(kSyncSource, 7312, std::abs(WalkOccupantAt(tx, ty)));
  const cUnit* occupant = WalkUnitAt(occupantSlot);
  // A cell that fails the placement test still admits the unit when its occupant has no soldier.
  // The direction tested is one below the current one, wrapping from 0 to 7.
  if (gSyncLog.RecordBool(kSyncSource, 7313,
                          map.CanPlaceObjectAt(tx, ty, slot, static_cast<uint8_t>((unit.direction - 1) & 7), 0, 0)
                              ? 0
                              : 1) &&
      gSyncLog.RecordBool(kSyncSource, 7315, occupant == nullptr || occupant->soldier != nullptr ? 1 : 0)) {
    unit.EndMicroOp();
    return;
  }
  const bool shares = ConsoleSharesVisionOf(unit.GetOwner());
  int32_t fw = 0, fh = 0;
  Footprint(unit, fw, fh);
  // A lifted unit has no footprint or sight on the map. It changes its cell but is neither removed
  // from the old place nor marked on the new one.
  const bool placed = gSyncLog.RecordBool(kSyncSource, 7322, unit.lifted == 0 ? 1 : 0) != 0;
  if (placed) {
    map.ClearFootprint(slot);
    map.LiftFootprint(unit.cellX, unit.cellY, slot, unit.direction, fw, fh);
    if (shares)
      unit.UpdateSight(false, -1, -1, -1, -1);
  }
  const int32_t oldX = gSyncLog.RecordInt(kSyncSource, 7331, unit.cellX);
  const int32_t oldY = gSyncLog.RecordInt(kSyncSource, 7332, unit.cellY);
  unit.cellX = gSyncLog.RecordInt(kSyncSource, 7335, tx);
  unit.cellY = gSyncLog.RecordInt(kSyncSource, 7336, ty);
  MoveBetweenBlocks(unit, oldX, oldY);
  // On a cell held by another unit the mover leaves no mark, so the other's footprint stays whole.
  if (gSyncLog.RecordBool(kSyncSource, 7338, occupantSlot == 0 || occupantSlot == slot ? 1 : 0) &&
      gSyncLog.RecordBool(kSyncSource, 7340, placed ? 1 : 0)) {
    map.MarkFootprint(tx, ty, slot, unit.direction, fw, fh);
    if (shares)
      unit.UpdateSight(true, -1, -1, -1, -1);
  }
  unit.EndMicroOp();
}

// ---- command conventions -------------------------------------------------------------------

namespace {

bool WalkIsComputerOwned(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr && owner->Control.flag != 0;
}

// After a step: a changed cell advances the route unless argument A bit 0 says not to.
bool FinishStep(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record) {
  if (StillRunning(unit, record))
    return true;
  // w[3] holds the cell where the step began. A step that was blocked leaves the route position
  // alone, so the same direction is tried again. Example: position 2 with 5 remaining becomes 3
  // with 4.
  if (PackCell(unit.cellX, unit.cellY) != record.state.w[3] && (record.argA & kNoRouteAdvance) == 0 &&
      unit.routePosition < unit.route.size() && unit.routeRemaining >= 0) {
    --unit.routeRemaining;
    ++unit.routePosition;
  }
  return EndCommand(queue, false);
}

// A step blocked by the named target becomes a melee attack on it, the rest of the queue dropped.
bool AttackInstead(UnitControlInfo& queue, int32_t occupantSlot) {
  // The queue must be emptied before the attack is pushed, or the attack would be dropped with the
  // rest.
  queue.AbortAll();
  queue.SetInterrupt(true);
  queue.Push(8, static_cast<uint32_t>(occupantSlot), 17, 0xFFFFFFFFu);
  return EndCommand(queue, true);
}

} // namespace

// ---- command 1: plan a path ----------------------------------------------------------------

PlanPurpose PlanPurposeSettings(uint32_t purpose, const cUnit* target, int32_t range) {
  // Half the target's size, rounded down. Without a target or an animation both halves stay 0.
  int32_t tw = 0, th = 0;
  if (target != nullptr && target->CurrentAnimation() != nullptr) {
    tw = static_cast<int8_t>(target->CurrentAnimation()->Size_LT) / 2;
    th = static_cast<int8_t>(target->CurrentAnimation()->Size_RT) / 2;
  }
  switch (purpose) {
  case 0:
    return {-5.0f, -5, true, false};
  case 1:
  case 15:
    return {10.0f, -6, true, false};
  case 2:
    return {13.0f, -20, true, false};
  case 4:
    return {8.0f, -12, true, false};
  case 5:
    return {1.6f, 0, true, false};
  case 6:
    return {6.0f, -3, true, false};
  case 7:
    return {6.0f, -3, true, true};
  case 8:
    return {5.0f, 0, true, false};
  case 9:
    return {1.6f, 4, true, false};
  case 10: {
    if (target == nullptr)
      return {4.0f, -6, true, false};
    // The distance grows with the target's half diagonal. Example: size 4 by 4 gives halves of 2,
    // so the root of 9 + 9, about 4.24, plus 5 makes 9.24.
    const float a = static_cast<float>(tw + 1), b = static_cast<float>(th + 1);
    return {std::sqrt(a * a + b * b) + 5.0f, -6, true, false};
  }
  case 11:
    // Example: range 10 and target halves 2 and 3 give 10 - 6 + 2 = 6. A range under 6 can make
    // the value negative.
    return {static_cast<float>(range - 6 + (target != nullptr ? std::min(tw, th) : 0)), 0, true, false};
  case 12:
    return {static_cast<float>(range - 4), 0, true, false};
  case 13:
    return {4.0f, -12, true, false};
  case 14:
    return {1.6f, 0, true, true};
  default: // 3 and above 15
    return {-5.0f, -5, false, false};
  }
}

// Tries a straight line first and falls back on the region search. The result is left in the
// unit's found path and search state, where command 2 picks it up.
bool CommandPlanPath(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1) {
    ReleasePathObject(unit.pathObject);
    return EndCommand(queue, false);
  }
  if (!WalkSimulatedHere(unit))
    return EndCommand(queue, true);
  // The wait counts game steps, not drawn frames: the same in a game that was saved and
  // loaded, drawing frames in its menus, as in one that never was.
  const uint32_t now = cUnit::BlockedStepNow();
  // Example: blocked at step 100, the unit waits through steps 101 to 129 and plans from step 130
  // on. A value of 0 means there is no wait.
  if (unit.blockedStep != 0 && unit.blockedStep < now && now < unit.blockedStep + kReplanSteps) {
    // The plan is put back first and command 0 then goes in front of it, so command 0 runs before
    // the plan is tried again.
    queue.RequeueRunningInFront();
    queue.PushInFront(0, 0, 0, 0);
    return EndCommand(queue, true);
  }
  if (record.state.w[0] != 0)
    return EndCommand(queue, false);

  // Argument B packs the search limit in bits 0 to 15, the target slot in bits 16 to 27 and the
  // options in bits 28 to 31. Example: 0x10280064 means accept the nearest approach, target slot
  // 40, limit 100.
  const uint32_t options = record.argB;
  const int32_t targetSlot = static_cast<int32_t>((options >> 16) & 0xFFF);
  const cUnit* target = WalkUnitAt(targetSlot);
  // A target slot past the unit table ends the plan.
  if (targetSlot != 0 && target == nullptr)
    return GiveUp(unit, queue);
  const int32_t range = unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[kMaxRangeProperty] : 0;
  const PlanPurpose purpose = PlanPurposeSettings(record.argC, target, range);

  cAStar* search = AcquirePathObject(unit.pathObject);
  // For a purpose without limits both fields keep whatever the path object already holds.
  if (purpose.limits) {
    search->minNearDistance = 3;
    search->minStepLimit = 5;
  }
  search->usePenaltyGrid = purpose.penaltyGrid ? 1 : 0;
  // A computer player's units weigh the damage its units took in each block and its own
  // building areas; the others use no grids.
  search->SetBlockCostGrid(nullptr);
  // The grids, weight and cap are reset before the owner is looked at, so nothing from an earlier
  // plan carries over into this one.
  search->SetOccupancyGrid(nullptr);
  search->blockCostWeight = 0.0f;
  search->blockCostCap = cAStar::kDefaultBlockCostCap;
  if (WalkIsComputerOwned(unit)) {
    const cPlayer* owner = unit.GetOwner();
    search->SetBlockCostGrid(owner->BlockCostGrid);
    search->SetOccupancyGrid(&owner->BuildAreaGrid[0][0]);
    search->blockCostWeight = 0.01f;
    search->blockCostCap = 300;
  }
  search->acceptBestApproach = (options & kAcceptNearest) != 0 ? 1 : 0;
  search->guidance.guidanceOff = (options & kWalkPlainSearch) != 0 ? 1 : 0;
  // The unit sharing the start cell is left out of the search, as the walk itself lets the mover
  // pass it.
  search->ignoredUnit = static_cast<uint32_t>(OtherOnOwnCell(unit));
  search->expansionLimit = (options & 0xFFFF) != 0 ? static_cast<int32_t>(options & 0xFFFF) : -1;
  search->targetUnit = target != nullptr ? static_cast<uint32_t>(targetSlot) : 0;
  search->unlimitedNodes = 0;

  const int32_t goalX = PackedX(record.argA), goalY = PackedY(record.argA);
  // An x of 0 marks that no final goal is recorded; y is then left as it was and has no meaning.
  unit.finalGoalX = 0;
  if ((options & kRecordGoal) != 0) {
    unit.finalGoalX = goalX;
    unit.finalGoalY = goalY;
  }
  unit.foundPath.clear();
  unit.searchState = 0;
  unit.foundPathPosition = 0;
  unit.foundPathLength = 0;
  const cPlayer* owner = unit.GetOwner();
  // The plan uses the live map when the option asks for it or when the owner isn't the console's
  // player. That leaves the console player's own units without the option on the other setting.
  const uint8_t live = (options & kWalkLiveMap) != 0 || owner != gGame.ConsolePlayer ? 1 : 0;

  unit.searchState = static_cast<uint32_t>(search->TraceStraightPath(unit.slotIndex, unit.cellX, unit.cellY, goalX,
                                                                      goalY, live, unit.foundPath, unit.foundPathLength));
  unit.foundPathPosition = 0;
  if (unit.searchState == static_cast<uint32_t>(cAStar::kFound)) {
    unit.foundPathGoalX = goalX;
    unit.foundPathGoalY = goalY;
    return EndCommand(queue, false);
  }
  // Drops whatever the failed straight trace left behind before the full search begins.
  unit.foundPath.clear();
  unit.foundPathLength = 0;
  unit.searchState = static_cast<uint32_t>(search->StartWithRegions(unit.slotIndex, unit.cellX, unit.cellY, goalX,
                                                                     goalY, live, purpose.nearDistance,
                                                                     purpose.stepWindow, 10000));
  // The command is ended before the search gets its first share of work. From here on the progress
  // lives in the unit's search state, not in the record.
  EndCommand(queue, false);
  unit.ContinuePathSearch();
  return unit.searchState == static_cast<uint32_t>(cAStar::kSearching);
}

// ---- command 2: take the found path --------------------------------------------------------

bool CommandTakePath(cUnit& unit, UnitControlInfo& queue, UnitMicroOp&, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return EndCommand(queue, false);
  // While the search runs, this command puts itself back behind a command 0 and looks again on its
  // next turn.
  if (unit.searchState == static_cast<uint32_t>(cAStar::kSearching)) {
    queue.RequeueRunningInFront();
    queue.PushInFront(0, 0, 0, 0);
    return EndCommand(queue, true);
  }
  MoveRoute(WalkedRoute(unit), FoundPath(unit));
  // The new route is read from its first direction; the old position would point into the wrong
  // route.
  unit.routePosition = 0;
  return EndCommand(queue, false);
}

// ---- command 3: follow the route -----------------------------------------------------------

bool CommandFollowRoute(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (!WalkSimulatedHere(unit))
    return EndCommand(queue, true);
  // Following stops when no steps remain, when the route is used up, or at a direction byte of
  // 255, which serves as an end mark.
  if (phase == 0 && unit.routeRemaining != 0 && unit.routePosition < unit.route.size() &&
      unit.route[unit.routePosition] < 255) {
    const uint8_t d = unit.route[unit.routePosition];
    const bool rest = unit.routeRemaining > 1;
    // Commands are pushed in front in reverse order: the follow-up first, then the step, then the
    // turn. They run as turn, step, follow. On the last remaining step no follow-up is pushed.
    if (rest)
      queue.PushInFront(3, record.argA, record.argB, record.argC);
    // This command's argument C becomes the step's target and flags, and its argument A becomes
    // the unit that may be walked into. The step itself advances the route, so nothing is counted
    // here.
    queue.PushInFront(6, 0, record.argC, record.argA << 16);
    if (d != unit.direction) {
      queue.PushInFront(12, d, record.argC, 0);
      return EndCommand(queue, false);
    }
    return EndCommand(queue, false);
  }
  return EndCommand(queue, false);
}

// ---- command 6: step one cell --------------------------------------------------------------

bool CommandStep(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (record.state.w[0] != 0)
    return FinishStep(unit, queue, record);
  cMapa& map = gWorld.mapa;
  // Must be stored before the walk is posted, because FinishStep compares it with the cell
  // reached.
  record.state.w[3] = PackCell(unit.cellX, unit.cellY);
  MapCoord next;
  map.StepDirection(next, unit.cellX, unit.cellY, unit.direction & 7, 1);
  if (!map.CanPlaceObjectAt(next.x, next.y, WalkSlot(unit), unit.direction, 0, 0)) {
    const int32_t thing = std::abs(static_cast<int32_t>(map.Cell(next.x, next.y).contents.thing));
    const cPersonType* row = PersonRow(unit);
    if (thing != 0 && thing < cObjekty::kDefinitions && row != nullptr && (row->TypyUtoku & 1) != 0) {
      const int32_t kind = gWorld.objekty.definitions[thing].kind;
      if (kind == 4 || kind == 5) {
        if (gGame.Indestructible[0])
          return EndCommand(queue, false);
        // The step goes back into the queue behind the attack, so it is tried again once the
        // attack on the obstacle is over.
        queue.RequeueRunningInFront();
        queue.PushInFront(8, PackCell(next.x, next.y), 0x408, 0);
        return EndCommand(queue, true);
      }
    }
    const int32_t occupantSlot = std::abs(WalkOccupantAt(next.x, next.y));
    cUnit* occupant = WalkUnitAt(occupantSlot);
    // Blocked with no unit there to deal with. The flag decides whether the step just ends or the
    // whole order is given up.
    if (occupant == nullptr) {
      if ((record.argB & kEndIfBlocked) != 0)
        return EndCommand(queue, false);
      return GiveUp(unit, queue);
    }
    if (UnseenLivingSoldier(unit, *occupant))
      NoteUnseenBlocker(unit, *occupant);
    if (occupant->soldier != nullptr)
      WorkerMeeting(unit, *occupant, next.x, next.y);
    // These tests keep the order of the walk's own. The target comes before the blocked mark, so a
    // unit that turns to attack isn't marked as blocked.
    if (occupantSlot == static_cast<int32_t>(record.argB & 0xFFFF))
      return AttackInstead(queue, occupantSlot);
    if ((record.argB & kAttackHostile) != 0 && gGame.GetRelationUnits(&unit, occupant) == 0)
      return AttackInstead(queue, occupantSlot);
    if (occupant->soldier != nullptr)
      unit.MarkBlocked();
    if ((record.argB & (kEndQuietlyIfBlocked | kEndIfBlocked)) != 0)
      return EndCommand(queue, false);
    if (occupantSlot != static_cast<int32_t>(record.argC >> 16) && occupantSlot != OtherOnOwnCell(unit))
      return GiveUp(unit, queue);
    // The mover may walk into that unit.
  }
  DefaultSpeedLimit(unit, record);
  // The walk repeats these checks on its first call, since the cell ahead may have changed by the
  // time it runs.
  return PostAndWait(unit, record, 5);
}

bool CommandStepLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (record.state.w[0] != 0)
    return FinishStep(unit, queue, record);
  cMapa& map = gWorld.mapa;
  MapCoord next;
  map.StepDirection(next, unit.cellX, unit.cellY, unit.direction & 7, 1);
  // Makes the same eight-direction test as the large walk. What stands in the way makes no
  // difference: there is no attack and no walking into a unit here.
  for (uint8_t d = 0; d < 8; ++d) {
    if (map.CanPlaceObjectAt(next.x, next.y, WalkSlot(unit), d, 0, 0))
      continue;
    unit.MarkBlocked();
    if ((record.argB & kEndQuietlyIfBlocked) != 0)
      return EndCommand(queue, false);
    if ((record.argB & kEndIfBlocked) == 0)
      return GiveUp(unit, queue);
    return EndCommand(queue, false);
  }
  record.state.w[3] = PackCell(unit.cellX, unit.cellY);
  DefaultSpeedLimit(unit, record);
  return PostAndWait(unit, record, 5);
}

// ---- command 13: reposition ----------------------------------------------------------------

bool CommandReposition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  const int32_t tx = PackedX(record.argA), ty = PackedY(record.argA);
  if (!gWorld.mapa.CanPlaceObjectAt(tx, ty, WalkSlot(unit), static_cast<uint8_t>((unit.direction - 1) & 7), 0, 0)) {
    const cUnit* occupant = WalkUnitAt(WalkOccupantAt(tx, ty));
    // The same rule as in MicroStep: an occupant without a soldier doesn't stop the move. Anything
    // else empties the queue.
    if (occupant == nullptr || occupant->soldier != nullptr) {
      queue.AbortAll();
      queue.SetInterrupt(true);
      return EndCommand(queue, true);
    }
  }
  // The command ends right after posting and doesn't wait, as the step completes in one call.
  unit.PostMicroOp(13, record.argA, record.argB, record.argC);
  return EndCommand(queue, true);
}

namespace {

// The constant exists for its initialiser, which fills the command table during static
// initialisation.
const bool gWalkHandlersInstalled = [] {
  for (int32_t kind = 0; kind < 2; ++kind) {
    gUnitCommandTable[kind][1] = CommandPlanPath;
    gUnitCommandTable[kind][3] = CommandFollowRoute;
    gUnitCommandTable[kind][13] = CommandReposition;
  }
  // Kind 2 shares the taking of a found path with the walkers, but its planning and following
  // aren't set in this block.
  for (int32_t kind = 0; kind < 3; ++kind)
    gUnitCommandTable[kind][2] = CommandTakePath;
  // The single-cell step differs by kind: 0 takes the ordinary step, 1 the large one.
  gUnitCommandTable[0][6] = CommandStep;
  gUnitCommandTable[1][6] = CommandStepLarge;
  InstallOrderHandlers();
  InstallAttackHandlers();
  InstallFlyerHandlers();
  InstallDuelHandlers();
  InstallWorkHandlers();
  InstallBoardHandlers();
  return true;
}();

} // namespace
