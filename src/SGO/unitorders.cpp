// The order functions, the selection comparator and the movement orders. The functions only
// write records into the order queue; the handlers run on the order level of the unit machine,
// on the computer that simulates the unit, and act through commands and micro-operations.
#include "SGO/unitorders.h"
#include "SGO/unitordersteps.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/work.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "ai/freespot.h"
#include "ai/pathpool.h"
#include "platform/runtimerandom.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// The order code that InstallOrderHandlers binds to OrderSetParameter. The next constant is the
// setting it selects there, the behaviour's order flag.
constexpr uint8_t kSetParameter = 16;
constexpr uint32_t kOrderFlagSubCode = 4;
// Set in attackFlags, it keeps the target out of behaviour.target, while the order record still
// names it.
constexpr uint32_t kWorkOnTarget = 0x200;
// The options of the facing command queued before a walk. CommandFace passes them on to each turn
// it pushes.
constexpr uint32_t kOrderFaceOptions = 0x40000;
constexpr uint32_t kPlainSearch = 1u << 29;
constexpr uint32_t kOrderLiveMap = 1u << 30;
constexpr int32_t kOrderPatrolByte = AICommand::kPatrolByte;
constexpr int32_t kEscortByte = AICommand::kEscortByte;

// ---- the order functions' shared steps -----------------------------------------------------

void OrderMark(cUnit& unit) { unit.behaviour.orderChanged = 1; }

// An order given with orderFlag false leaves patrol and escort running. cUnit::MoveToCell gives
// its moves that way.
void EndPatrol(cUnit& unit, bool orderFlag) {
  if (orderFlag) {
    unit.behaviour.bytes[kOrderPatrolByte] = 0;
    unit.behaviour.bytes[kEscortByte] = 0;
  }
}

// Replace (unless appending), the set-parameter prefix, then the caller pushes its records.
void ReplaceAndPrefix(cUnit& unit, bool append, bool orderFlag) {
  // Clearing comes before the pushes, or the new records would be dropped along with the old ones.
  if (!append) {
    unit.orders.AbortAll();
    unit.orders.SetInterrupt(true);
  }
  // The flag travels through the queue as a record of its own. It takes effect when the queue
  // reaches it, so an appended order does not change the flag under the order still running.
  unit.orders.Push(kSetParameter, kOrderFlagSubCode, orderFlag ? 1 : 0, 0);
}

// The full form of an order on a unit reference: mark, clear target, end patrol, replace,
// prefix, push.
bool PushTargetOrder(cUnit* unit, cUnit* target, uint8_t code, uint32_t argB, bool append, bool orderFlag) {
  // Both pointers are tested before anything changes, so a refused order leaves the unit's queue,
  // target and patrol alone.
  if (unit == nullptr || target == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  EndPatrol(*unit, orderFlag);
  ReplaceAndPrefix(*unit, append, orderFlag);
  // The record holds just the slot of the target. The handlers of codes 19, 20 and 21 note the
  // serial on their first run and compare it from then on.
  unit->orders.Push(code, target->slotIndex & 0xFFFF, argB, 0);
  return true;
}

bool PushCellWork(cUnit* unit, uint32_t job, uint32_t argB, bool append, bool orderFlag) {
  if (unit == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  EndPatrol(*unit, orderFlag);
  ReplaceAndPrefix(*unit, append, orderFlag);
  // What argB means depends on the job: a packed cell for jobs 1 and 4, a building slot for job 2,
  // and a slot with a second number in the high half for job 3.
  unit->orders.Push(22, job, argB, 0);
  return true;
}

// Pushes one record per kind bit, kind 2 ahead of kind 1. The low half of argA holds the slot and
// the high half the flags together with the kind. Slot 37 with attackFlags 0x200 and kindMask 3
// gives 0x02020025 and then 0x02010025. Bits 0 and 1 of attackFlags share their place with the
// kind, so callers have to leave them clear. With neither kind bit set, just the prefix is queued.
bool PushAttack(cUnit* unit, uint8_t code, uint32_t low, uint32_t argB, uint32_t kindMask, uint32_t attackFlags,
                bool append, bool orderFlag) {
  if (unit == nullptr)
    return false;
  ReplaceAndPrefix(*unit, append, orderFlag);
  const uint32_t flags = (attackFlags & 0xFFFF) << 16;
  if ((kindMask & 2) != 0)
    unit->orders.Push(code, low | flags | (2u << 16), argB, 0);
  if ((kindMask & 1) != 0)
    unit->orders.Push(code, low | flags | (1u << 16), argB, 0);
  return true;
}

} // namespace

// ---- the handlers' shared steps ------------------------------------------------------------

namespace OrderSteps {

// Clearing active is what ends the running order. The result is passed through for the handler to
// return, and the unit's commands are left as they are.
bool Finish(UnitControlInfo& queue, bool result) {
  queue.active = 0;
  return result;
}

// Orders call this on their first run, so that no command or path of the order before them carries
// on under the new one.
void ResetCommands(cUnit& unit) {
  ReleasePathObject(unit.pathObject);
  unit.commands.AbortAll();
  unit.commands.SetInterrupt(true);
}

// Ends the order and also stops the unit's commands, unlike Finish and ReachedFinish, which leave
// the command queue untouched.
bool GiveUp(cUnit& unit, UnitControlInfo& queue) {
  ResetCommands(unit);
  return Finish(queue, false);
}

bool CommandsBusy(const cUnit& unit) { return unit.commands.HasCommands(); }

void QueueCommand(cUnit& unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c) { unit.commands.Push(code, a, b, c); }

// Queues the four commands of one walk in the order they run, the turn towards the goal first.
// walkInto is the argument of the last one: OrderEnterBuilding gives the building's slot there,
// the other callers give 0.
void WalkTo(cUnit& unit, uint32_t cell, uint32_t options, uint32_t purpose, uint32_t walkInto) {
  QueueCommand(unit, 12, cell, kOrderFaceOptions, 0);
  QueueCommand(unit, 1, cell, options, purpose);
  QueueCommand(unit, 2, 1, 0, 0);
  QueueCommand(unit, 3, walkInto, 1, 0);
}

bool ComputerOwned(const cUnit& unit) {
  // A unit without an owner counts as not owned by the computer.
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr && owner->Control.flag != 0;
}

const cPersonType* PersonRow(const cUnit& unit) { return unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr; }

// The unit of a slot named by an order's argument; none for slot 0 or past the table.
cUnit* SlotUnit(uint32_t slot) {
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  // The entry is returned whether or not a living unit is in it, so callers test the soldier or
  // building part, or IsAlive, before they use it.
  return &gWorld.objekty.units[slot];
}

bool LivingSoldier(const cUnit* unit, int32_t minimumHitPoints) {
  // Accepts null, so a result of SlotUnit can be passed straight in. Buildings fail the test, as
  // they have no soldier part.
  return unit != nullptr && unit->IsAlive() && unit->soldier != nullptr &&
         unit->soldier->CurrentProps.properties[2] >= minimumHitPoints;
}

bool StandsOn(const cUnit& unit, int32_t x, int32_t y) { return unit.cellX == x && unit.cellY == y; }

int32_t OccupantSlot(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  // The sign of the stored occupant is dropped, so -37 and 37 both name slot 37. Cells outside the
  // map read as 0, the value SlotUnit turns into no unit.
  return map.IsInsideMap(x, y) ? std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)) : 0;
}

// A cell that carries a building: its live occupant has a building part.
bool CarriesBuilding(int32_t x, int32_t y) {
  const cUnit* occupant = SlotUnit(static_cast<uint32_t>(OccupantSlot(x, y)));
  return occupant != nullptr && occupant->building != nullptr;
}

// A step off the map reads as slot 0 and would match a search for 0. The callers rule that out by
// looking the slot up through SlotUnit first.
bool NeighbourHolds(const cUnit& unit, uint32_t slot) {
  const cMapa& map = gWorld.mapa;
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord next;
    map.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    if (static_cast<uint32_t>(OccupantSlot(next.x, next.y)) == slot)
      return true;
  }
  return false;
}

// Drops the path but lets the commands be, since the unit has arrived and nothing needs stopping.
bool ReachedFinish(cUnit& unit, UnitControlInfo& queue) {
  ReleasePathObject(unit.pathObject);
  return Finish(queue, false);
}

// The re-plan rule of the follow and board orders on the target's cell and the cell stored when
// the last route was planned.
bool WantsNewPlan(uint32_t stored, int32_t tx, int32_t ty, int32_t dA, int32_t dB) {
  // dA is the squared distance from the unit to its target, dB the squared distance the target has
  // moved from the stored cell. Nearer than 10 cells (dA below 100), a target that has moved in
  // both x and y is enough for a new plan.
  const int32_t sx = PackedX(stored), sy = PackedY(stored);
  if (dA < 100 && sx != tx && sy != ty)
    return true;
  // Further off, the target's move is weighed against the way left to go. At 20 cells (dA 400) a
  // move of 15 cells gives 225 / 400 = 0.56 and a new plan, a move of 14 gives 0.49 and none. The
  // test for dA 0 keeps the division valid, and a stored coordinate of 0 switches this rule and
  // the next one off.
  if (sx != 0 && sy != 0 && dA != 0 && static_cast<float>(dB) / static_cast<float>(dA) > 0.5f)
    return true;
  // More than about 31 cells of movement calls for a new plan however far away the unit is.
  return sx != 0 && sy != 0 && dB > 1000;
}

} // namespace OrderSteps

using namespace OrderSteps;

// ---- order functions -----------------------------------------------------------------------

bool OrderMoveTo(cUnit* unit, uint16_t x, uint16_t y, uint32_t moveFlags, uint32_t tolerance, bool append,
                 bool orderFlag) {
  // Unlike the orders on a target, a move leaves behaviour.target as it is.
  if (unit == nullptr)
    return false;
  OrderMark(*unit);
  EndPatrol(*unit, orderFlag);
  ReplaceAndPrefix(*unit, append, orderFlag);
  unit->orders.Push(18, PackCell(x, y), moveFlags, tolerance);
  return true;
}

bool OrderFollowUnit(cUnit* unit, cUnit* target, bool append, bool orderFlag) {
  // Bit 4 makes OrderFollow close up again whenever the unit has no commands and is more than two
  // cells from the target.
  return PushTargetOrder(unit, target, 19, 4, append, orderFlag);
}

bool OrderEnterUnit(cUnit* unit, cUnit* target, uint8_t enter, bool append, bool orderFlag) {
  // 12 is 4 with bit 8 added. OrderEnterBuilding reads bit 8 and takes the unit off the map once
  // it is inside.
  return PushTargetOrder(unit, target, 21, enter > 0 ? 12 : 4, append, orderFlag);
}

bool OrderGoToUnit(cUnit* unit, cUnit* target, bool append, bool orderFlag) {
  return PushTargetOrder(unit, target, 20, 4, append, orderFlag);
}

bool cGame::OrderAttackSoldier(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                               bool orderFlag) {
  if (unit == nullptr || target == nullptr)
    return false;
  OrderMark(*unit);
  // The old target is dropped in any case, so with kWorkOnTarget the unit is left without one. The
  // raw function called at the end does none of this and just writes the records.
  unit->behaviour.target.Reset();
  if ((attackFlags & kWorkOnTarget) == 0)
    unit->behaviour.target.Assign(target);
  EndPatrol(*unit, orderFlag);
  return OrderAttackSoldierRaw(unit, target, kindMask, attackFlags, append, orderFlag);
}

bool cGame::OrderAttackBuilding(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                                bool orderFlag) {
  if (unit == nullptr || target == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  if ((attackFlags & kWorkOnTarget) == 0)
    unit->behaviour.target.Assign(target);
  EndPatrol(*unit, orderFlag);
  return OrderAttackBuildingRaw(unit, target, kindMask, attackFlags, append, orderFlag);
}

bool cGame::OrderAttackPosition(cUnit* unit, uint16_t x, uint16_t y, uint32_t kindMask, uint32_t attackFlags,
                                bool append, bool orderFlag) {
  if (unit == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  EndPatrol(*unit, orderFlag);
  return OrderAttackPositionRaw(unit, x, y, kindMask, attackFlags, append, orderFlag);
}

// Queues a bare record: nothing waiting is cleared and no order flag prefix is written, so it runs
// after what is already there.
bool PushUnitOrder(cUnit* unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c) {
  if (unit == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  unit->orders.Push(code, a, b, c);
  return true;
}

bool OrderHarvestObjectAt(cUnit* unit, uint16_t x, uint16_t y, bool append, bool orderFlag) {
  return PushCellWork(unit, 1, PackCell(x, y), append, orderFlag);
}

bool OrderHarvestCellAt(cUnit* unit, uint16_t x, uint16_t y, bool append, bool orderFlag) {
  return PushCellWork(unit, 4, PackCell(x, y), append, orderFlag);
}

bool OrderWorkInMine(cUnit* unit, cUnit* building, bool append, bool orderFlag) {
  // Refused before the unit is touched. A null unit is caught in PushCellWork.
  if (building == nullptr || building->flags == 0)
    return false;
  return PushCellWork(unit, 2, building->slotIndex & 0xFFFF, append, orderFlag);
}

bool OrderWorkAtBuilding(cUnit* unit, cUnit* building, uint16_t job, bool append, bool orderFlag) {
  if (building == nullptr || building->flags == 0)
    return false;
  // Packs two numbers into one argument, the slot low and the job high: slot 37 with job 5 gives
  // 0x00050025.
  return PushCellWork(unit, 3, (building->slotIndex & 0xFFFF) | static_cast<uint32_t>(job) << 16, append, orderFlag);
}

// Besides aborting the queues it marks the order change and drops the target. OrderAbortQueues
// leaves both alone.
bool OrderStop(cUnit* unit, uint32_t queueMask) {
  if (unit == nullptr)
    return false;
  OrderMark(*unit);
  unit->behaviour.target.Reset();
  unit->AbortQueues(queueMask);
  return true;
}

bool OrderAbortQueues(cUnit* unit, uint32_t queueMask) {
  if (unit == nullptr)
    return false;
  unit->AbortQueues(queueMask);
  return true;
}

// Writes the records without marking a change and without touching target or patrol. The cGame
// function of similar name does those steps first.
bool OrderAttackSoldierRaw(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                           bool orderFlag) {
  if (target == nullptr)
    return false;
  return PushAttack(unit, 17, target->slotIndex & 0xFFFF, 0, kindMask, attackFlags, append, orderFlag);
}

bool OrderAttackBuildingRaw(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                            bool orderFlag) {
  if (target == nullptr)
    return false;
  return PushAttack(unit, 23, target->slotIndex & 0xFFFF, 0, kindMask, attackFlags, append, orderFlag);
}

bool OrderAttackPositionRaw(cUnit* unit, uint16_t x, uint16_t y, uint32_t kindMask, uint32_t attackFlags,
                            bool append, bool orderFlag) {
  // The cell goes into argB, since the high half of argA is taken by flags and kind and 16 bits
  // would not hold both coordinates.
  return PushAttack(unit, 25, 0, PackCell(x, y), kindMask, attackFlags, append, orderFlag);
}

bool OrderRaw30(cUnit* unit, uint16_t x, uint16_t y, uint32_t workKind, bool flag, bool append, bool orderFlag) {
  if (unit == nullptr)
    return false;
  ReplaceAndPrefix(*unit, append, orderFlag);
  // OrderSetWork handles this code. A workKind of 0xFFFFFFFF makes it take the kind from what
  // stands in the cell.
  unit->orders.Push(30, PackCell(x, y), workKind, flag ? 1 : 0);
  return true;
}

int64_t SelectedUnitRank(uint32_t slot) {
  const cUnit* unit = OrderSteps::SlotUnit(slot);
  const cSoldier* soldier = unit != nullptr ? unit->soldier : nullptr;
  if (soldier == nullptr)
    return INT64_MIN;
  // The hero bits sit above the experience, so a hero outranks any plain soldier whose Zkusenost
  // stays below 0x01000000. A hero with 500 ranks as 0x0F0001F4, a soldier with 9000 as 0x2328.
  const uint32_t bits = static_cast<uint32_t>(soldier->Zkusenost) | (soldier->HeroRow != nullptr ? 0x0F000000u : 0);
  // Ranks span the 32-bit range, so INT64_MIN puts slots without a soldier below even a negative
  // rank.
  return static_cast<int64_t>(static_cast<int32_t>(bits));
}

// Compares two slot numbers for a descending sort, the highest rank first. The ranks are compared
// and not subtracted, because a difference with INT64_MIN would overflow.
int32_t CompareSelectedUnits(const void* a, const void* b) {
  const int64_t rankA = SelectedUnitRank(*static_cast<const uint32_t*>(a));
  const int64_t rankB = SelectedUnitRank(*static_cast<const uint32_t*>(b));
  return rankA > rankB ? -1 : rankA < rankB ? 1 : 0;
}

bool cUnit::MoveToCell(int32_t x, int32_t y, int32_t, bool keepQueue) {
  if (gGame.TurnMode)
    return false;
  // Move flag 2 makes OrderMoveToCell search with purpose 4. The tolerance of 0 means that the
  // unit does not settle for a cell near the goal.
  return OrderMoveTo(this, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 2, 0, !keepQueue, false);
}

bool cUnit::PushStepToCell(int32_t x, int32_t y, int32_t) {
  // The two halves share no bits, so the exclusive or joins them as an or would. Code 13 is among
  // those OrderPassThrough hands on as a command.
  return PushUnitOrder(this, 13, (static_cast<uint32_t>(x) & 0xFFFF) ^ (static_cast<uint32_t>(y) << 16), 0, 0);
}

// ---- order handlers ------------------------------------------------------------------------

bool OrderPassThrough(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  // The first run clears the command queue and queues the record again as a command of the same
  // code. After that the order just waits for the queue to empty.
  if (record.state.w[0] == 0) {
    ResetCommands(unit);
    QueueCommand(unit, record.code, record.argA, record.argB, record.argC);
    record.state.w[0] |= 1;
  }
  if (CommandsBusy(unit))
    return true;
  return Finish(queue, false);
}

bool OrderSetParameter(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  // Settings 2, 3 and 4 are written straight into the behaviour on this computer. An interrupted
  // order is not treated apart, so its setting is still applied.
  switch (record.argA) {
  case 2:
    unit.behaviour.SetMode(record.argB);
    return Finish(queue, false);
  case 3:
    unit.behaviour.SetRestoreUsePolicy(record.argB);
    return Finish(queue, false);
  case 4:
    unit.behaviour.SetOrderFlag(record.argB != 0 ? 1 : 0);
    return Finish(queue, false);
  case 6:
    // argB carries the bits of a float, for example 0x3F800000 for 1.0. When the value is already
    // in place, no micro-operation is posted.
    if (unit.moveParameter == std::bit_cast<float>(record.argB))
      return Finish(queue, false);
    break;
  default:
    break;
  }
  // Micro-operation 14 applies the setting alike on every computer.
  unit.PostMicroOp(14, record.argA, record.argB, record.argC);
  return Finish(queue, true);
}

// Walks to a cell and queues a new walk whenever the commands run out short of it. Bit 0 of w[0]
// marks the first run as done, bit 1 a sea unit's goal moved off a building, and w[1] counts
// routes that ended elsewhere.
bool OrderMoveToCell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  uint32_t* w = record.state.w;
  const cPersonType* row = OrderSteps::PersonRow(unit);
  const bool sea = row != nullptr && row->Sea_unit != 0;
  if (w[0] == 0) {
    if (StandsOn(unit, PackedX(record.argA), PackedY(record.argA)))
      return OrderSteps::GiveUp(unit, queue);
    ResetCommands(unit);
    w[0] |= 1;
    const int32_t tx = PackedX(record.argA), ty = PackedY(record.argA);
    // A goal under a building is replaced in the record, so that later runs and the arrival test
    // use the new cell. Air units keep the cell they were given.
    if (CarriesBuilding(tx, ty)) {
      const cMapa& map = gWorld.mapa;
      const MapCoord own{unit.cellX, unit.cellY};
      MapCoord target{tx, ty};
      if (sea) {
        const sObjectDefinition* shape = unit.CurrentAnimation();
        const int32_t width = shape != nullptr ? shape->Size_LT : 1;
        map.DescendFirstDistanceMap(target, own);
        // The distance grows with the width of the ship: a width of 5 gives 5 / 2 + 1 = 3, and the
        // default of 1 gives 1.
        map.AscendDistanceMap(target, own, static_cast<float>(width / 2 + 1));
        record.argA = PackCell(target.x, target.y);
        w[0] |= 2;
      } else if (row == nullptr || row->Air_unit == 0) {
        map.DescendDistanceMap(target, own);
        record.argA = PackCell(target.x, target.y);
      }
    }
  }
  if (CommandsBusy(unit))
    return true;
  const int32_t tx = PackedX(record.argA), ty = PackedY(record.argA);
  const uint32_t tolerance = record.argC;
  // Counts the rounds in which the route found leads to a cell other than the goal. On the third
  // one the unit gives up if it is within the tolerance, otherwise the count starts again. With a
  // tolerance of 3, an offset of (2, 2) gives 8 <= 9 and ends the order, while (3, 1) gives 10 and
  // walks on. A tolerance of 0 turns the rule off.
  if (tolerance != 0 && unit.routeState == 3 && (unit.foundPathGoalX != tx || unit.foundPathGoalY != ty)) {
    ++w[1];
    if (w[1] > 2) {
      const int64_t t = tolerance;
      if (SquaredGridDistance(unit.cellX, unit.cellY, tx, ty) <= t * t)
        return OrderSteps::GiveUp(unit, queue);
      w[1] = 0;
    }
  }
  if (StandsOn(unit, tx, ty))
    return ReachedFinish(unit, queue);
  const uint32_t flags = record.argB;
  if (!sea)
    QueueCommand(unit, 12, record.argA, kOrderFaceOptions, 0);
  uint32_t options = 0;
  if ((flags & 1) != 0 || ComputerOwned(unit))
    options |= kOrderLiveMap;
  if ((flags & 8) != 0)
    options |= kPlainSearch;
  // The later tests win: flags 2 and 4 together give 8, and a sea unit whose goal was moved gets
  // 13 whatever the flags.
  uint32_t purpose = 1;
  if ((flags & 2) != 0)
    purpose = 4;
  if ((flags & 4) != 0)
    purpose = 8;
  if ((w[0] & 2) != 0)
    purpose = 13;
  QueueCommand(unit, 1, record.argA, options, purpose);
  QueueCommand(unit, 2, 1, 0, 0);
  QueueCommand(unit, 3, 0, 1, 0);
  return true;
}

// Has no end on arrival: it runs until it is interrupted, the target dies or the target's slot
// changes its serial. w[1] is 0 with no commands, 1 when a plan is wanted and 2 once one is
// queued; w[2] holds the cell last planned for.
bool OrderFollow(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  uint32_t* w = record.state.w;
  cUnit* target = OrderSteps::SlotUnit(record.argA & 0xFFFF);
  if (!LivingSoldier(target, 1))
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    ResetCommands(unit);
    w[0] = 1;
    // The slot number alone does not tell one unit from another, so a different serial later on
    // ends the order.
    w[5] = target->serial;
  } else if (target->serial != w[5]) {
    return OrderSteps::GiveUp(unit, queue);
  }
  if (!CommandsBusy(unit))
    w[1] = 0;
  const uint32_t flags = record.argB;
  const cPlayer* owner = unit.GetOwner();
  const int32_t ownerIndex = owner != nullptr ? owner->ID : -1;
  bool seen = true;
  if ((flags & 1) == 0 && !ComputerOwned(unit)) {
    // The range test guards the index, as a unit without an owner has the index -1.
    const bool flagged = ownerIndex >= 0 && ownerIndex < 16 && target->flags16[ownerIndex] != 0;
    if (!target->CanSee(unit) && !flagged)
      seen = false;
  }
  if (seen)
    seen = target->soldier->GetVisibilityFor(ownerIndex) != 0;
  if (seen) {
    const int32_t dA = SquaredGridDistance(unit.cellX, unit.cellY, target->cellX, target->cellY);
    const int32_t dB = SquaredGridDistance(target->cellX, target->cellY, PackedX(w[2]), PackedY(w[2]));
    // With no commands left and bit 4 set, a squared distance above 4 is enough. An offset of (2,
    // 0) gives 4 and the unit stays, (2, 1) gives 5 and it follows.
    if ((w[1] == 0 || w[1] == 2) &&
        (WantsNewPlan(w[2], target->cellX, target->cellY, dA, dB) || (w[1] == 0 && (flags & 4) != 0 && dA > 4)))
      w[1] = 1;
    if (w[1] != 1) {
      if (unit.routeRemaining != 0)
        QueueCommand(unit, 3, 0, 1, 0);
      return true;
    }
    // Waiting commands are dropped, but the running one is not interrupted, in contrast to the
    // branch for a target out of sight.
    unit.commands.AbortAll();
    const uint32_t cell = PackCell(target->cellX, target->cellY);
    // The target's slot goes into bits 16 to 27 of the options, below the search flags in bits 29
    // and 30.
    QueueCommand(unit, 1, cell, (target->slotIndex & 0xFFF) << 16, 15);
    QueueCommand(unit, 2, 1, 0, 0);
    QueueCommand(unit, 3, 0, 1, 0);
    w[1] = 2;
    w[2] = cell;
    return true;
  }
  // Without bit 2 the unit stops where it is, but the order stays active and plans again as soon
  // as the target is seen.
  if ((flags & 2) == 0) {
    unit.commands.AbortAll();
    unit.commands.SetInterrupt(true);
    w[1] = 0;
    return true;
  }
  if (CommandsBusy(unit))
    return true;
  // Out of sight, just the route or search already there is used up. No new search is queued, so
  // the unit does not follow cells it cannot know.
  if (unit.routeRemaining != 0) {
    QueueCommand(unit, 3, 0, 1, 0);
  } else if (unit.searchState == 2) {
    QueueCommand(unit, 2, 1, 0, 0);
    QueueCommand(unit, 3, 0, 1, 0);
  } else {
    return true;
  }
  w[1] = 2;
  return true;
}

bool OrderGoToBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  uint32_t* w = record.state.w;
  const uint32_t slot = record.argA & 0xFFFF;
  cUnit* building = OrderSteps::SlotUnit(slot);
  if (building == nullptr || building->building == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    // Arrival means that one of the eight cells around the unit is held by the building. It is
    // tested before the reset, so a unit already there keeps its commands.
    if (NeighbourHolds(unit, slot))
      return ReachedFinish(unit, queue);
    ResetCommands(unit);
    w[0] |= 1;
    w[5] = building->serial;
  }
  if (building->serial != w[5])
    return OrderSteps::GiveUp(unit, queue);
  if (CommandsBusy(unit))
    return true;
  if (NeighbourHolds(unit, slot))
    return ReachedFinish(unit, queue);
  // Reached again when a walk ends without touching the building, so the order tries anew as long
  // as the building keeps its serial.
  WalkTo(unit, PackCell(building->building->position[0], building->building->position[1]), slot << 16, 1, 0);
  return true;
}

bool OrderEnterBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  uint32_t* w = record.state.w;
  const uint32_t slot = record.argA & 0xFFFF;
  cUnit* building = OrderSteps::SlotUnit(slot);
  if (building == nullptr || building->building == nullptr)
    return OrderSteps::GiveUp(unit, queue);
  const int32_t px = building->building->position[0], py = building->building->position[1];
  if (w[0] == 0) {
    if (StandsOn(unit, px, py))
      return ReachedFinish(unit, queue);
    ResetCommands(unit);
    w[0] |= 1;
    w[5] = building->serial;
  }
  if (building->serial != w[5])
    return OrderSteps::GiveUp(unit, queue);
  // Tested ahead of CommandsBusy, so the unit vanishes on the first cell the building holds and
  // need not reach the position cell. The queue is finished before the removal, and nothing
  // touches the unit after Delete.
  if (static_cast<uint32_t>(OccupantSlot(unit.cellX, unit.cellY)) == slot && (record.argB & 8) != 0) {
    Finish(queue, false);
    unit.Remove();
    unit.Delete();
    return false;
  }
  if (CommandsBusy(unit))
    return true;
  if (StandsOn(unit, px, py))
    return ReachedFinish(unit, queue);
  WalkTo(unit, PackCell(px, py), slot << 16, 1, slot);
  return true;
}

bool OrderKeepAway(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  uint32_t* w = record.state.w;
  const int32_t cx = PackedX(record.argA), cy = PackedY(record.argA);
  const int64_t radius = static_cast<int32_t>(record.argB);
  if (w[0] == 0) {
    // The squares are compared in 64 bits, where a large radius does not overflow.
    if (SquaredGridDistance(unit.cellX, unit.cellY, cx, cy) > radius * radius)
      return OrderSteps::GiveUp(unit, queue);
    ResetCommands(unit);
    w[0] |= 1;
  }
  if (CommandsBusy(unit))
    return true;
  // The root is cut to whole cells, so this test is coarser than the one on the first run. With
  // radius 7 a squared distance of 50 passes the first test at once, but here it becomes 7 and the
  // unit walks on until 64.
  const int32_t d =
      static_cast<int32_t>(std::sqrt(static_cast<double>(SquaredGridDistance(unit.cellX, unit.cellY, cx, cy))));
  if (d > radius)
    return OrderSteps::GiveUp(unit, queue);
  // Ten walks are allowed and the eleventh attempt gives up, so a unit that is hemmed in does not
  // try for ever.
  if (++w[1] >= 11)
    return OrderSteps::GiveUp(unit, queue);
  const cMapa& map = gWorld.mapa;
  // A random first direction spreads units fleeing the same spot. The loop then goes round from
  // there and tries each of the eight once.
  const int32_t first = RuntimeRand() % 8;
  // Aims three cells past the edge if the step leads straight outwards: radius 10 at distance 4
  // gives a reach of 9. As d is at most the radius here, the reach is at least 3.
  const int32_t reach = static_cast<int32_t>(radius) - d + 3;
  for (int32_t k = 0; k < 8; ++k) {
    uint8_t outside = 0;
    MapCoord cell;
    map.Step(cell, unit.cellX, unit.cellY, (first + k) % 8, reach, &outside);
    if (outside != 0 || !map.IsInsideMap(cell.x, cell.y))
      continue;
    if (!FindFreeSpotNear(unit, cell))
      continue;
    WalkTo(unit, PackCell(cell.x, cell.y), ComputerOwned(unit) ? kOrderLiveMap : 0, 9, 0);
    return true;
  }
  return OrderSteps::GiveUp(unit, queue);
}

bool OrderEmpty(cUnit&, UnitControlInfo& queue, UnitMicroOp&, int32_t) {
  // Discarded from the waiting queue, the empty order also ends the running order of its queue.
  return Finish(queue, false);
}

bool OrderSetWork(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  // An interrupted order ends without setting the work.
  if (phase == 1)
    return Finish(queue, false);
  if (unit.soldier != nullptr) {
    // Kind -1: the kind comes from what stands in the cell.
    if (record.argB != 0xFFFFFFFFu)
      unit.soldier->Work.Set(PackedX(record.argA), PackedY(record.argA), static_cast<int32_t>(record.argB),
                             record.argC != 0);
    else
      unit.soldier->Work.SetAtCell(PackedX(record.argA), PackedY(record.argA), record.argC != 0);
  }
  return Finish(queue, false);
}

// Fills the order table by unit kind and code. Codes 0 to 13 and 15 pass through as commands of
// the same number, for all four kinds. The walking orders go to kinds 0 to 2, and setting work to
// kind 0 alone.
void InstallOrderHandlers() {
  for (int32_t kind = 0; kind < 4; ++kind) {
    for (int32_t code = 0; code <= 13; ++code)
      gUnitOrderTable[kind][code] = OrderPassThrough;
    gUnitOrderTable[kind][15] = OrderPassThrough;
    gUnitOrderTable[kind][16] = OrderSetParameter;
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    gUnitOrderTable[kind][18] = OrderMoveToCell;
    gUnitOrderTable[kind][19] = OrderFollow;
    gUnitOrderTable[kind][20] = OrderGoToBuilding;
    gUnitOrderTable[kind][21] = OrderEnterBuilding;
    gUnitOrderTable[kind][26] = OrderKeepAway;
    gUnitOrderTable[kind][28] = OrderEmpty;
  }
  gUnitOrderTable[0][30] = OrderSetWork;
  InstallAttackOrderHandlers();
}
