// Carriers and passengers. A passenger is listed in its carrier's heldUnits and has insideHolder
// set: it keeps its slot and stays alive, but has no footprint and no sight, and its orders and
// commands do not run. The boarding micro-operation runs on every computer; the order that
// walks a unit to its carrier runs on the simulating computer only.
#include "SGO/unitboard.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/sproperties.h"
#include "SGO/littlemap2.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/unitattack.h"
#include "SGO/unitmachine.h"
#include "SGO/unitordersteps.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "ai/pathpool.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace unitsteps;

constexpr uint8_t kBoardOrder = 27;
constexpr uint8_t kBoardCommand = 29;
// Slot 9 of a soldier's values: how many units it can carry.
constexpr int32_t kCarryCapacity = 9;
// The free-cell search around a carrier starts with this radius.
constexpr int32_t kReleaseRadius = 3;
constexpr uint32_t kLiveMapSearch = 1u << 30;

// The unit in a slot that an argument names; none for slot 0 or a slot past the table.
cUnit* ArgumentUnit(uint32_t slot) {
  // Argument 0 means no unit, so slot 0 can't be named. The result is a place in the table, not
  // proof of a living unit, so callers still test IsAlive, the soldier or the serial.
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// Callers branch on the value the sync log returns, not on the one they computed, so keep the call
// inside the condition.
bool BoardRecord(uint16_t tag, bool value) { return gSyncLog.RecordBool(kSyncSource, tag, value ? 1 : 0) != 0; }

// Whether the unit is one of the carrier's passengers now.
bool Carries(const cUnit& carrier, const cUnit& unit) {
  for (const UnitHandle& handle : carrier.heldUnits)
    if (handle.Get() == &unit)
      return true;
  return false;
}

// The order tested most of this already, but the carrier may have died, filled up or changed owner
// before the command ran, so everything is checked again here. With a capacity of 4, three living
// passengers and one dead, the count is 3 and the unit still fits.
void EnterCarrier(cUnit& unit, uint32_t slot) {
  cUnit* carrier = ArgumentUnit(slot);
  const bool fit = carrier != nullptr && carrier != &unit && carrier->IsAlive() && carrier->soldier != nullptr &&
                   carrier->soldier->CurrentProps.properties[sProperties::kHitPoints] >= 1 &&
                   carrier->GetOwner() == unit.GetOwner() && unit.insideHolder == 0 &&
                   CarriedUnitCount(*carrier) < CarrierCapacity(*carrier);
  if (BoardRecord(5313, fit))
    carrier->HoldUnit(unit);
}

// This tests only that the passenger is inside some carrier; ReleaseHeldUnit then returns false if
// it isn't in this one's list.
void LetOneOut(cUnit& unit, uint32_t slot) {
  cUnit* passenger = ArgumentUnit(slot);
  if (BoardRecord(5314, passenger != nullptr && passenger->IsAlive() && passenger->insideHolder != 0))
    unit.ReleaseHeldUnit(*passenger);
}

void LetAllOut(cUnit& unit) {
  // Each pass either drops an entry or returns, so the loop ends. A successful ReleaseHeldUnit
  // erases the entry itself, which is why nothing is popped after it.
  while (!unit.heldUnits.empty()) {
    cUnit* passenger = unit.heldUnits.front().Get();
    if (passenger == nullptr || passenger->insideHolder == 0) {
      unit.heldUnits.pop_front();
      continue;
    }
    // The rest stay inside once one finds no room.
    if (!BoardRecord(5315, unit.ReleaseHeldUnit(*passenger)))
      return;
  }
}

} // namespace

int32_t CarriedUnitCount(const cUnit& carrier) {
  // A passenger that is no longer alive takes no seat.
  return static_cast<int32_t>(std::count_if(carrier.heldUnits.begin(), carrier.heldUnits.end(),
                                            [](const UnitHandle& handle) { return handle.IsValid(); }));
}

// A unit without a soldier has capacity 0, and since boarding needs a count below the capacity,
// nothing can enter it.
int32_t CarrierCapacity(const cUnit& carrier) {
  return carrier.soldier != nullptr ? carrier.soldier->CurrentProps.properties[kCarryCapacity] : 0;
}

// ---- holding and letting out -----------------------------------------------------------------

void cUnit::HoldUnit(cUnit& unit) {
  heldUnits.emplace_back(&unit);
  unit.insideHolder = 1;
  gGame.Overlay.RemoveUnit(static_cast<int32_t>(unit.slotIndex));
  // Orders don't run inside a carrier, so a boarding order still marked active would never reach
  // its own finish; it is ended here.
  if (unit.orders.active != 0 && unit.orders.running.code == kBoardOrder)
    unit.orders.active = 0;

  cMapa& map = gWorld.mapa;
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  // The footprint is lifted only if the map cell still names this unit, with the occupant's sign
  // ignored. Otherwise the call could wipe another unit's cells.
  if (!map.IsInsideMap(unit.cellX, unit.cellY) ||
      std::abs(static_cast<int32_t>(map.Cell(unit.cellX, unit.cellY).contents.occupant)) != slot)
    return;
  int32_t w = 1, h = 1;
  Footprint(unit, w, h);
  // A passenger has no cells at all: its reservations go with its standing footprint.
  map.ClearFootprint(slot);
  map.LiftFootprint(unit.cellX, unit.cellY, slot, unit.direction, w, h);
  unit.UpdateSight(false, -1, -1, -1, -1);
  if (ConsoleSharesVisionOf(unit.GetOwner()))
    cLittleMap::MinimapAlertAt(unit.cellX, unit.cellY, 0);
}

bool cUnit::ReleaseHeldUnit(cUnit& unit) {
  // Stale handles met on the way to the passenger are erased; those behind it stay until a later
  // search.
  auto entry = heldUnits.begin();
  while (entry != heldUnits.end() && entry->Get() != &unit) {
    if (!entry->IsValid())
      entry = heldUnits.erase(entry);
    else
      ++entry;
  }
  if (entry == heldUnits.end())
    return false;

  int32_t holderW = 1, holderH = 1;
  Footprint(*this, holderW, holderH);
  // The search gets as many tries as the longer side of the carrier's footprint, so 3 for a 2 by 3
  // carrier. Using them all up means no free cell, and the passenger stays inside with nothing
  // changed.
  const int32_t tries = std::max(holderW, holderH);
  int32_t radius = kReleaseRadius;
  MapCoord free;
  if (WalkGridColumn(cellX, cellY, radius, unit, tries, free) >= tries)
    return false;

  // The old cell is kept because MoveBetweenBlocks needs it after the unit's own fields hold the
  // new one.
  const int32_t oldX = unit.cellX, oldY = unit.cellY;
  unit.cellX = free.x;
  unit.cellY = free.y;
  MoveBetweenBlocks(unit, oldX, oldY);
  int32_t w = 1, h = 1;
  Footprint(unit, w, h);
  gWorld.mapa.MarkFootprint(unit.cellX, unit.cellY, static_cast<int32_t>(unit.slotIndex), unit.direction, w, h);
  if (unit.RelationToConsole())
    unit.UpdateSight(true, -1, -1, -1, -1);
  unit.insideHolder = 0;
  heldUnits.erase(entry);
  return true;
}

// ---- micro-operation 15 ----------------------------------------------------------------------

void MicroBoard(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  gSyncLog.RecordValue(kSyncSource, 5312, record.argA);
  const uint32_t a = record.argA;
  // No flag means boarding, and unload-all wins if both flags are set.
  if ((a & (kBoardUnloadAll | kBoardUnloadOne)) == 0)
    EnterCarrier(unit, a & 0x7FFF);
  else if ((a & kBoardUnloadAll) == 0)
    LetOneOut(unit, a & 0x3FFF);
  else
    LetAllOut(unit);
  // The operation ends whether or not anyone moved. The order learns the outcome by looking at the
  // passengers again.
  unit.EndMicroOp();
}

// ---- order 27 --------------------------------------------------------------------------------

using namespace OrderSteps;

namespace {

// Each pass asks afresh whether somebody is still inside and, once the commands are idle, queues
// the unload again. A passenger that found no room is therefore retried until it gets out or is no
// longer carried.
bool UnloadOrder(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record) {
  uint32_t* w = record.state.w;
  if ((w[0] & 1) == 0) {
    ResetCommands(unit);
    w[0] |= 1;
  }
  if (CommandsBusy(unit))
    return true;
  const bool one = (record.argA & kBoardUnloadOne) != 0;
  bool waiting = false;
  if (one) {
    const cUnit* passenger = ArgumentUnit(record.argA & 0x7FFF);
    waiting = passenger != nullptr && Carries(unit, *passenger);
  } else {
    waiting = CarriedUnitCount(unit) > 0;
  }
  if (!waiting) {
    ReleasePathObject(unit.pathObject);
    return Finish(queue, false);
  }
  unit.commands.AbortAll();
  unit.commands.SetInterrupt(true);
  if (one)
    unit.commands.Push2(kBoardCommand, record.argA & 0xFFFF, 0, 0);
  else
    QueueCommand(unit, kBoardCommand, kBoardUnloadAll, 0, 0);
  return true;
}

} // namespace

bool OrderBoard(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return OrderSteps::GiveUp(unit, queue);
  if ((record.argA & (kBoardUnloadAll | kBoardUnloadOne)) != 0)
    return UnloadOrder(unit, queue, record);

  // State words: w[0] marks the first pass done, w[1] is the stage (0 no plan, 1 plan now, 2
  // walking), w[2] is the carrier's packed cell at the last plan, and w[5] is its serial.
  uint32_t* w = record.state.w;
  if (unit.insideHolder != 0) {
    ReleasePathObject(unit.pathObject);
    return Finish(queue, true);
  }
  cUnit* carrier = ArgumentUnit(record.argA & 0x7FFF);
  if (carrier == &unit || !LivingSoldier(carrier, 1))
    return OrderSteps::GiveUp(unit, queue);
  if (w[0] == 0) {
    ResetCommands(unit);
    w[0] = 1;
    w[5] = carrier->serial;
  }
  // The argument names only a slot, so the serial shows whether another unit has taken it since
  // the order began.
  if (carrier->serial != w[5] || carrier->GetOwner() != unit.GetOwner())
    return OrderSteps::GiveUp(unit, queue);

  uint32_t options = 0;
  if ((record.argA & kBoardLiveMap) != 0 || unit.GetOwner() != gGame.ConsolePlayer)
    options |= kLiveMapSearch;
  // Idle commands mean the walk ended short of the carrier, so a new plan is forced below.
  if (!CommandsBusy(unit))
    w[1] = 0;
  const int32_t dA = SquaredGridDistance(unit.cellX, unit.cellY, carrier->cellX, carrier->cellY);
  const int32_t dB = SquaredGridDistance(carrier->cellX, carrier->cellY, PackedX(w[2]), PackedY(w[2]));
  int32_t fw = 1, fh = 1;
  Footprint(*carrier, fw, fh);
  // Boarding range grows with the carrier: a 2 by 3 footprint gives 4, so a squared distance below
  // 16 is close enough.
  const int32_t size = std::max(fw, fh) + 1;
  if (dA < size * size) {
    if (CarriedUnitCount(*carrier) >= CarrierCapacity(*carrier))
      return Finish(queue, false);
    ResetCommands(unit);
    QueueCommand(unit, kBoardCommand, carrier->slotIndex, 0, 0);
    return true;
  }
  if ((w[1] == 0 || w[1] == 2) && WantsNewPlan(w[2], carrier->cellX, carrier->cellY, dA, dB))
    w[1] = 1;
  if (w[1] == 0)
    w[1] = 1;
  if (w[1] != 1) {
    if (unit.routeRemaining != 0)
      QueueCommand(unit, 3, 0, 1, 0);
    return true;
  }
  // A land unit walks to the shore beside a ship.
  MapCoord target{carrier->cellX, carrier->cellY};
  gWorld.mapa.DescendDistanceMap(target, MapCoord{unit.cellX, unit.cellY});
  unit.commands.AbortAll();
  // The carrier's slot takes bits 16 to 27, clear of the option at bit 30. Slot 5 with the live
  // search gives 0x40050000.
  QueueCommand(unit, 1, PackCell(target.x, target.y), ((carrier->slotIndex & 0xFFF) << 16) + options,
               dA < 400 ? 9 : 0);
  QueueCommand(unit, 2, 1, 0, 0);
  QueueCommand(unit, 3, 0, 1, 0);
  w[1] = 2;
  // The carrier's own cell is stored, not the shore target, because the next pass measures how far
  // the carrier has moved from it.
  w[2] = PackCell(carrier->cellX, carrier->cellY);
  return true;
}

void InstallBoardHandlers() {
  for (int32_t kind = 0; kind < 2; ++kind)
    gUnitMicroOpTable[kind][15] = MicroBoard;
  for (int32_t kind = 0; kind < 3; ++kind)
    gUnitOrderTable[kind][kBoardOrder] = OrderBoard;
}
