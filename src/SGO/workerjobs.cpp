// Order 22, the worker job: one trip from the work place to the nearest storehouse of the
// worker's owner and into it, where the load is delivered. It runs on the order level, on the
// computer that simulates the worker; the map changes go through commands and micro-operations,
// the delivery credits the owner here and announces the new totals to the other computers.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/storehouse.h"
#include "Kelmarod/work.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "SGO/unitwork.h"
#include "SGO/worldservices.h"
#include "ai/pathpool.h"
#include "platform/runtimerandom.h"

#include <bit>
#include <cstdlib>

namespace {

constexpr uint32_t kWorkerFaceOptions = 0x40000;
constexpr uint32_t kStarted = 1;
// Once set in w[0], this bit sends every later call through the interruption branch of RunJob
// again, so the order ends as soon as it reaches a state that may be broken off.
constexpr uint32_t kStopAfterTrip = 2;
// Lies outside the State values on purpose of the switch in RunJob: its default branch ends the
// order once the commands queued at the interruption have run out.
constexpr uint32_t kInterruptedWork = 55;
// A storehouse is kept while the call counter w[3] is at most 100; the call that raises it to 101
// searches again and sets it back to 0.
constexpr int32_t kChoiceCalls = 100;
constexpr int32_t kHarvestingRace = 1;
constexpr uint32_t kWorkerTreeKind = 1;

// The job comes from the low half of argA and decides how argB is read: a packed cell for
// kHarvestObject and kCell, a unit slot in the low 16 bits for kMine and kBuilding. For kBuilding
// the high 16 bits hold the number of work steps.
enum WorkerJob : uint32_t { kHarvestObject = 1, kMine = 2, kBuilding = 3, kCell = 4 };
// Kept in w[1]. The numeric order matters: RunJob compares states with < to tell whether the work
// place must still be valid and whether an interruption may stop the trip.
enum State : uint32_t { kGoToWork = 0, kWork = 1, kTakeYield = 2, kGoToStore = 3, kDeliver = 4, kLeave = 5 };

// The cWork kind that each job needs.
int32_t WorkKindOf(uint32_t job) {
  // The first two numberings are crossed: job 1 needs kind 2 and job 2 needs kind 1, while jobs 3
  // and 4 equal their kinds.
  switch (job) {
  case kHarvestObject:
    return 2;
  case kMine:
    return 1;
  default:
    return static_cast<int32_t>(job);
  }
}

// ---- the order level's shared steps ----------------------------------------------------------

bool Finish(UnitControlInfo& queue, bool result) {
  queue.active = 0;
  return result;
}

void WorkerDropCommands(cUnit& unit) {
  unit.commands.AbortAll();
  unit.commands.SetInterrupt(true);
}

// Releases the planned path together with the commands, so that the next walk is planned from
// scratch.
void ResetCommands(cUnit& unit) {
  ReleasePathObject(unit.pathObject);
  WorkerDropCommands(unit);
}

bool GiveUp(cUnit& unit, UnitControlInfo& queue) {
  ResetCommands(unit);
  return Finish(queue, false);
}

void Queue(cUnit& unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c) {
  unit.commands.Push(code, a, b, c);
}

// Only queues the four commands of a walk. RunJob waits until they have run out and then tests
// where the worker really stands, so a walk that falls short is simply queued again. The constant
// true lets a state return the call directly.
bool WorkerWalk(cUnit& unit, uint32_t cell, uint32_t purpose) {
  Queue(unit, 12, cell, kWorkerFaceOptions, 0);
  Queue(unit, 1, cell, 0, purpose);
  Queue(unit, 2, 1, 0, 0);
  Queue(unit, 3, 0, 1, 0);
  return true;
}

// To a building: planned to its position cell with the building as the search's target, and,
// when enter is set, walked into it.
bool WalkToBuilding(cUnit& unit, const cUnit& building, bool enter) {
  // Nothing is queued here, yet true keeps the order going, and a later call tries again.
  if (building.building == nullptr)
    return true;
  const uint32_t cell = PackCell(building.building->position[0], building.building->position[1]);
  const uint32_t slot = building.slotIndex & 0xFFFF;
  Queue(unit, 12, cell, kWorkerFaceOptions, 0);
  Queue(unit, 1, cell, slot << 16, 1);
  Queue(unit, 2, 1, 0, 0);
  Queue(unit, 3, enter ? slot : 0, 1, 0);
  return true;
}

// ---- what the job reads --------------------------------------------------------------------

cUnit* WorkerSlotUnit(uint32_t slot) {
  // Slot 0 means no unit. The entry returned may be vacant or reused, which is why callers go on
  // to check its flags or its serial.
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// The sign of the stored occupant is dropped, and a cell outside the map reads as 0, the same as
// an empty one.
int32_t WorkerLiveOccupant(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) ? std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant)) : 0;
}

// Being inside is read from the map: the cell under the worker then carries the building's slot as
// its occupant.
bool StandsIn(const cUnit& unit, const cUnit* building) {
  return building != nullptr &&
         WorkerLiveOccupant(unit.cellX, unit.cellY) == static_cast<int32_t>(building->slotIndex);
}

bool StandsOn(const cUnit& unit, uint32_t cell) {
  return unit.cellX == PackedX(cell) && unit.cellY == PackedY(cell);
}

const cPersonType* WorkerPersonRow(const cUnit& unit) { return unit.soldier->PersonRow; }
const cRaceType* Race(const cUnit& unit) {
  const cPersonType* row = WorkerPersonRow(unit);
  return row != nullptr ? row->Race : nullptr;
}
int32_t PersonTypeId(const cUnit& unit) {
  const cPersonType* row = WorkerPersonRow(unit);
  return row != nullptr ? row->Id : 0;
}

// A load is recognised by the person type, not by the carried amounts: the worker has one while
// its type is the race's Id_WorkBag.
bool Loaded(const cUnit& unit) {
  const cRaceType* race = Race(unit);
  return race != nullptr && PersonTypeId(unit) == race->Id_WorkBag;
}

// A unit without an owner counts as not computer-owned, so CellObject gives it the remembered copy
// under fog.
bool ComputerOwned(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr && owner->Control.flag != 0;
}

// The object of a cell as the worker's owner knows it: the remembered copy under fog, the live
// one for a computer player.
int32_t CellObject(const cUnit& unit, int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return 0;
  const MapCell& cell = map.Cell(x, y);
  const CellContents& seen = !ComputerOwned(unit) && (cell.fogged & 1) != 0 ? cell.remembered : cell.contents;
  return std::abs(static_cast<int32_t>(seen.thing));
}

bool IsTreeObject(int32_t thing) {
  // The range test must come first, since thing indexes the definitions table; 0 means no object.
  return thing > 0 && thing < cObjekty::kDefinitions &&
         gWorld.objekty.definitions[thing].kind == static_cast<int32_t>(kWorkerTreeKind);
}

bool IsResourceObject(int32_t thing) { return thing >= 129 && thing <= 134; }

bool WorkerInsideWorkingArea(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  // On a 100 x 100 map this accepts x from 2 to 95 and y from 8 to 95.
  return x >= 2 && x < map.W - 4 && y >= 8 && y < map.H - 4;
}

// A cell that another unit holds counts as free only while that unit is about to move on or
// stands well away from the worker.
bool CellFreeForWorker(const cUnit& unit, int32_t x, int32_t y) {
  const int32_t occupant = WorkerLiveOccupant(x, y);
  if (occupant == 0 || occupant == static_cast<int32_t>(unit.slotIndex))
    return true;
  return IsUnitNearCellOrStepping(occupant, unit.cellX, unit.cellY);
}

bool CellJobTargetValid(const cUnit& unit, uint32_t cell) {
  const int32_t x = PackedX(cell), y = PackedY(cell);
  // A cell outside the map passes the first test, because its occupant reads as 0, but fails the
  // second, because its object does too.
  return CellFreeForWorker(unit, x, y) && IsResourceObject(CellObject(unit, x, y)) && WorkerInsideWorkingArea(x, y);
}

bool MineHasStock(const cUnit* mine) {
  // Either kind of stock is enough; a mine with both at 0 fails even if it is otherwise workable.
  return mine != nullptr && mine->flags != 0 && mine->building != nullptr &&
         (mine->building->money != 0 || mine->building->rawMaterial != 0) && IsMineWorkable(mine, true);
}

void ClearWorkKind(cUnit& unit, int32_t kind) {
  // Clears the kind only while it is still the one of this job, so work of another kind given to
  // the soldier in the meantime survives.
  if (unit.soldier->Work.kind == kind)
    unit.soldier->Work.kind = 0;
}

// The direction in which a neighbour of the worker's cell satisfies the test; -1 none.
template <typename Test> int32_t NeighbourDirection(const cUnit& unit, Test test) {
  for (int32_t dir = 0; dir < 8; ++dir) {
    MapCoord next;
    gWorld.mapa.StepDirection(next, unit.cellX, unit.cellY, dir, 1);
    if (test(next))
      return dir;
  }
  return -1;
}

// The exit number is kept as the bits of a float. A word cleared to 0 reads as 0.0, so resetting
// w[4] restarts the numbering at the first exit.
float ExitNumber(uint32_t word) { return std::bit_cast<float>(word); }

// The exit of the building numbered by w4 (advanced), or a random exit; false when it has none.
bool NextExit(const cUnit& unit, const cUnit& building, uint32_t* w, bool numbered, int32_t d,
              MapCoord& out) {
  if (building.building == nullptr)
    return false;
  MapCoord door;
  // The random choice leaves w[4] untouched; only the mine job asks for numbered exits.
  if (!numbered)
    return building.building->GetRandomExitCell(PersonTypeId(unit), door, out, d);
  MapCoord exits[3];
  if (!building.building->GetExitCells(PersonTypeId(unit), door, exits, d))
    return false;
  // Successive calls take exits 0, 1, 2, 0 and so on, so a walk that did not arrive is followed by
  // one to the next exit. With w[4] holding 2.0, exits[2] is taken and 0.0 stored. The remainder
  // of a negative number can be negative, hence the clamp to 0 on the next line.
  const int32_t number = static_cast<int32_t>(ExitNumber(w[4])) % 3;
  out = exits[number < 0 ? 0 : number];
  w[4] = std::bit_cast<uint32_t>(static_cast<float>((number + 1) % 3));
  return true;
}

// The storehouse's owner gains the load; the other computers learn the new totals.
void Deliver(cUnit& unit, cUnit& store) {
  cSoldier& soldier = *unit.soldier;
  const cRaceType* race = Race(unit);
  // Queued, not carried out here: the command names the race's Id_Work type, the counterpart of
  // the Id_WorkBag type by which Loaded knows a load.
  Queue(unit, 16, 5, race != nullptr ? static_cast<uint32_t>(race->Id_Work) : 0, 0);
  int32_t* carried = soldier.CurrentProps.properties;
  const int32_t money = carried[sProperties::kCarriedMoney];
  const int32_t rawMaterial = carried[sProperties::kCarriedRawMaterial];
  cPlayer* credited = store.GetOwner();
  if (credited != nullptr) {
    // Long games add up large totals: the sums wrap instead of overflowing.
    const auto add = [](int32_t& total, int32_t amount) {
      // Signed overflow is undefined in C++, so the addition is done unsigned: 2147483647 + 1
      // becomes -2147483648.
      total = static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
    };
    add(credited->Penize, money);
    add(credited->Surovina, rawMaterial);
    add(credited->NatezilZlata, money);
    add(credited->NatezilSuroviny, rawMaterial);
    if (gWorld.IsNetworkGame() && gWorldServices.sendSession != nullptr) {
      uint8_t message[kDeliveryMessageBytes];
      // The message names the owner of the worker, while the totals in it are those of the
      // storehouse's owner.
      const cPlayer* owner = soldier.OwnerPlayer;
      WriteDeliveryMessage(message, owner != nullptr ? owner->ID : 0, *credited);
      gWorldServices.sendSession(message, kDeliveryMessageBytes, kSessionSendFlags);
    }
  }
  store.building->lastWorkerVisit = static_cast<int32_t>(GameTimeMs());
  // Computed from the present experience and assigned, not added, so a pending value from before
  // is replaced rather than accumulated.
  soldier.PendingExperience = soldier.Zkusenost + 5 + RuntimeRand() % 2;
  // Emptied after the amounts were read above, so the same load cannot be credited twice.
  carried[sProperties::kCarriedMoney] = 0;
  carried[sProperties::kCarriedRawMaterial] = 0;
}

// The storehouse of the job, chosen anew when it is gone, changed hands, or every 100 calls; the
// storehouse or null when the owner has none.
cUnit* ChooseStorehouse(cUnit& unit, UnitMicroOp& record, uint32_t job) {
  uint32_t* w = record.state.w;
  cWork& work = unit.soldier->Work;
  ++w[3];
  cUnit* store = work.target.Get();
  // The slot behind the target can have been given to another unit since; comparing with the
  // serial stored in w[6] at the choice detects that.
  if (store != nullptr && (store->serial != w[6] || store->building == nullptr)) {
    work.target.Reset();
    store = nullptr;
  }
  const cPlayer* owner = unit.soldier->OwnerPlayer;
  if (store != nullptr && store->GetOwner() == owner && static_cast<int32_t>(w[3]) <= kChoiceCalls)
    return store;
  w[3] = 0;
  if (owner == nullptr)
    return nullptr;
  cUnit* found = nullptr;
  // These two jobs have a cell as their work place and search around it; the other two search from
  // the unit in the slot of argB, not from where the worker stands.
  if (job == kHarvestObject || job == kCell)
    found = FindNearestStorehouseAt(owner->ID, PackedX(record.argB), PackedY(record.argB), nullptr);
  else
    found = FindNearestStorehouse(owner->ID, WorkerSlotUnit(record.argB & 0xFFFF), nullptr);
  if (found == nullptr)
    return nullptr;
  work.target = found;
  w[6] = found->serial;
  // Commands already queued lead to the former storehouse. Dropping them lets the kGoToStore state
  // plan a walk to the new one in this same call.
  if (w[1] == kGoToStore && found != store)
    ResetCommands(unit);
  return found;
}

// The checks of the first call: whether the job's target is there at all.
bool FirstCallTargetValid(cUnit& unit, UnitMicroOp& record, uint32_t job) {
  cWork& work = unit.soldier->Work;
  switch (job) {
  case kHarvestObject:
    // A worker that already carries a load needs neither the tree nor the work kind, as its trip
    // starts with the way to the storehouse.
    return Loaded(unit) ||
           (IsTreeObject(CellObject(unit, PackedX(record.argB), PackedY(record.argB))) && work.kind == 2);
  case kMine: {
    // Runs before the checks, so these entries are cleared even when the target is then refused.
    unit.orderTargets[0] = unit.orderTargets[1] = unit.orderTargets[3] = 0;
    const cUnit* mine = WorkerSlotUnit(record.argB & 0xFFFF);
    if (!IsMineWorkable(mine, true)) {
      ClearWorkKind(unit, 1);
      return false;
    }
    if (work.kind != 1) {
      work.kind = 0;
      return false;
    }
    return true;
  }
  case kBuilding: {
    const cUnit* building = WorkerSlotUnit(record.argB & 0xFFFF);
    if (building != nullptr && building->flags != 0 && building->building != nullptr && work.kind == 3)
      return true;
    ClearWorkKind(unit, 3);
    return false;
  }
  default:
    // As with the tree, a load in hand makes up for a resource that is gone or a work kind that
    // has changed.
    return Loaded(unit) || (CellJobTargetValid(unit, record.argB) && work.kind == 4);
  }
}

// Whether the work place still stands while the worker has not taken its yield.
bool WorkPlaceValid(cUnit& unit, UnitMicroOp& record, uint32_t job) {
  // Looks at the place alone, not at the work kind or the load; RunJob decides in which states the
  // answer counts.
  const int32_t x = PackedX(record.argB), y = PackedY(record.argB);
  switch (job) {
  case kHarvestObject:
    return IsTreeObject(CellObject(unit, x, y)) && WorkerInsideWorkingArea(x, y);
  case kCell:
    return CellJobTargetValid(unit, record.argB);
  case kBuilding: {
    const cUnit* building = WorkerSlotUnit(record.argB & 0xFFFF);
    return building != nullptr && building->flags != 0 && building->building != nullptr;
  }
  default:
    // Stricter than the first-call check, which asks only for a workable mine: here there must
    // also be stock left.
    return MineHasStock(WorkerSlotUnit(record.argB & 0xFFFF));
  }
}

bool RunJob(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase, uint32_t job) {
  // Leaves the order, its record and the commands as they are.
  if (phase == 2)
    return false;
  uint32_t* w = record.state.w;
  if (unit.soldier == nullptr)
    return GiveUp(unit, queue);
  cWork& work = unit.soldier->Work;
  const uint32_t targetSlot = record.argB & 0xFFFF;
  const uint32_t cell = record.argB;

  cUnit* store = nullptr;
  if (phase == 0) {
    // Only phase 0 counts calls and may change the storehouse. Other phases take the current
    // target, which can be null, so the states below test it before use.
    store = ChooseStorehouse(unit, record, job);
    if (store == nullptr)
      return GiveUp(unit, queue);
  } else {
    store = work.target.Get();
  }

  // An interruption: a worker on its way out to work stops; one that carries its load delivers
  // it first and stops after the trip.
  if (phase == 1 || (w[0] & kStopAfterTrip) != 0) {
    // The mine job stops in its two walks between the buildings, states 0 and 3, but finishes
    // entering, working and coming out. The other jobs stop in states 0 to 3 and finish once they
    // have reached kDeliver.
    const bool beforeLoad = job == kMine ? (w[1] == kGoToWork || w[1] == kGoToStore) : w[1] < kDeliver;
    if (beforeLoad) {
      if (job == kHarvestObject || job == kMine)
        return GiveUp(unit, queue);
      WorkerDropCommands(unit);
      // Queued after the drop, which would otherwise remove it. It is the same command that kWork
      // queues after its last step.
      if (w[1] == kWork)
        Queue(unit, 10, 3, 0, 0);
      w[1] = kInterruptedWork;
      ReleasePathObject(unit.pathObject);
      return true;
    }
    w[0] |= kStopAfterTrip;
  }

  if ((w[0] & kStarted) == 0) {
    if (!FirstCallTargetValid(unit, record, job))
      return GiveUp(unit, queue);
    // Commands and path left over from before this order must go, or the HasCommands test below
    // would hold the first state back.
    ResetCommands(unit);
    w[0] |= kStarted;
    // A loaded worker skips the work. The mine job enters at kTakeYield because the worker may
    // still be inside the mine and has to come out first.
    if (Loaded(unit))
      w[1] = job == kMine ? kTakeYield : kGoToStore;
    if (job == kMine && StandsIn(unit, WorkerSlotUnit(targetSlot)))
      w[1] = kWork;
    // A harvester that starts inside the storehouse delivers at once if loaded; without a load it
    // goes to kLeave, and the order ends when it is outside.
    if (StandsIn(unit, store))
      w[1] = w[1] == kGoToStore ? kDeliver : kLeave;
    if (job == kMine || job == kBuilding) {
      const cUnit* target = WorkerSlotUnit(targetSlot);
      // Remembered so that later calls notice when the slot has passed to another unit.
      w[5] = target != nullptr ? target->serial : 0;
    }
  }

  // Meaningful for the mine and building jobs only; for the other two the low half of argB is part
  // of a packed cell, and target is not used.
  cUnit* target = WorkerSlotUnit(targetSlot);
  if (job == kMine || job == kBuilding) {
    // Tested in every state, so losing the building ends the order even while the worker is on its
    // way to the storehouse.
    if (target == nullptr || target->serial != w[5]) {
      ClearWorkKind(unit, job == kMine ? 1 : 3);
      return GiveUp(unit, queue);
    }
  }
  // The worker is already inside, so what remains of the walk is dropped; otherwise the
  // HasCommands test would delay the delivery.
  if (w[1] == kDeliver && StandsIn(unit, store))
    WorkerDropCommands(unit);
  if (job == kMine && w[1] == kWork && StandsIn(unit, target))
    WorkerDropCommands(unit);
  // Harvesting and mining need a valid place in states 0 and 1, the other jobs only on the way
  // there. For kCell in kWork the test 1 < 1 fails, so a resource that vanishes during the work
  // does not end the trip.
  const uint32_t yieldState = job == kHarvestObject || job == kMine ? kTakeYield : kWork;
  if (w[1] < yieldState && !WorkPlaceValid(unit, record, job)) {
    if (job == kMine || job == kBuilding)
      ClearWorkKind(unit, job == kMine ? 1 : 3);
    return GiveUp(unit, queue);
  }
  if (w[1] == kGoToWork && work.kind != WorkKindOf(job))
    return GiveUp(unit, queue);
  // States change only after the queued commands have run out; until then the call just keeps the
  // order alive.
  if (unit.commands.HasCommands())
    return true;

  // A continue runs the new state within the same call; a state that has queued commands returns,
  // so the next one sees their outcome.
  for (;;) {
    switch (w[1]) {
    case kGoToWork:
      switch (job) {
      case kHarvestObject: {
        const cRaceType* race = Race(unit);
        if (race == nullptr || race->Id != kHarvestingRace)
          return GiveUp(unit, queue);
        const int32_t x = PackedX(cell), y = PackedY(cell);
        // Standing next to the tree is enough. The walk below aims at the tree's own cell, and
        // this test is repeated when its commands are done.
        if (NeighbourDirection(unit, [&](const MapCoord& c) { return c.x == x && c.y == y; }) >= 0) {
          for (int32_t blow = 0; blow < 10; ++blow)
            Queue(unit, 8, cell, 8, 0);
          w[1] = kWork;
          return true;
        }
        return WorkerWalk(unit, cell, 14);
      }
      case kMine: {
        // w[2] holds the cell of the exit last walked to. Each time the worker is not there,
        // NextExit supplies another one.
        if (!StandsOn(unit, w[2])) {
          MapCoord exit;
          if (!NextExit(unit, *target, w, true, 1, exit))
            return true;
          w[2] = PackCell(exit.x, exit.y);
          return WorkerWalk(unit, w[2], 7);
        }
        w[1] = kWork;
        // Both words are reused by later states: w[2] for the next exit cell, w[4] to begin again
        // with exit 0.
        w[2] = w[4] = 0;
        continue;
      }
      case kBuilding: {
        const int32_t d = NeighbourDirection(unit, [&](const MapCoord& c) {
          return WorkerLiveOccupant(c.x, c.y) == static_cast<int32_t>(targetSlot);
        });
        if (d >= 0) {
          // Command 12 gets a direction from 0 to 7 here, whereas WorkerWalk passes it a packed
          // cell.
          Queue(unit, 12, static_cast<uint32_t>(d), kWorkerFaceOptions, 0);
          Queue(unit, 10, 1, 0, 0);
          w[1] = kWork;
          // From here on w[2] counts the work steps, so it must start at 0.
          w[2] = 0;
          return true;
        }
        return WalkToBuilding(unit, *target, false);
      }
      default: {
        const int32_t x = PackedX(cell), y = PackedY(cell);
        if (StandsOn(unit, cell)) {
          Queue(unit, 10, 1, 0, 0);
          w[1] = kWork;
          w[2] = 0;
          return true;
        }
        const int32_t d = NeighbourDirection(unit, [&](const MapCoord& c) { return c.x == x && c.y == y; });
        if (d >= 0) {
          Queue(unit, 12, static_cast<uint32_t>(d), 0, 0);
          Queue(unit, 10, 1, 0, 0);
          w[1] = kWork;
          w[2] = 0;
          return true;
        }
        return WorkerWalk(unit, cell, 14);
      }
      }
    case kWork:
      switch (job) {
      case kHarvestObject:
        Queue(unit, 10, 4, cell, 0);
        w[1] = kTakeYield;
        w[2] = 0;
        return true;
      case kMine:
        if (StandsIn(unit, target)) {
          Queue(unit, 10, 6, targetSlot, 0);
          w[1] = kTakeYield;
          w[2] = w[4] = 0;
          return true;
        }
        return WalkToBuilding(unit, *target, true);
      default: {
        const uint32_t steps = job == kBuilding ? record.argB >> 16 : 9;
        // The two limits differ by one. A building with 3 in the high half of argB gets 3 steps,
        // at w[2] = 0, 1 and 2, and with 0 it gets none; a cell gets 10 steps, at w[2] = 0 to 9.
        const bool done = job == kBuilding ? w[2] >= steps : w[2] > steps;
        if (done) {
          Queue(unit, 10, 3, 0, 0);
          w[1] = kTakeYield;
          w[2] = 0;
        } else {
          Queue(unit, 10, 2, 0, 0);
          ++w[2];
        }
        return true;
      }
      }
    case kTakeYield:
      switch (job) {
      case kHarvestObject:
        // The outcome of the command queued in kWork shows only in the person type; without the
        // load type there is nothing to bring home.
        if (!Loaded(unit))
          return GiveUp(unit, queue);
        w[1] = kGoToStore;
        continue;
      case kMine: {
        // Outside the mine the way to the storehouse begins, with the exit numbering reset for
        // that building.
        if (!StandsIn(unit, target)) {
          unit.orderTargets[3] = 1;
          w[1] = kGoToStore;
          w[2] = w[4] = 0;
          continue;
        }
        MapCoord exit;
        if (!NextExit(unit, *target, w, true, 3, exit))
          return true;
        w[2] = PackCell(exit.x, exit.y);
        return WorkerWalk(unit, w[2], 6);
      }
      case kBuilding:
        Queue(unit, 10, 7, targetSlot, 0);
        // Set before the queued command has run: unlike harvesting, this job goes on without
        // testing for a load.
        w[1] = kGoToStore;
        w[2] = 0;
        return true;
      default:
        Queue(unit, 10, 5, cell, 0);
        w[1] = kGoToStore;
        w[2] = 0;
        return true;
      }
    case kGoToStore: {
      // Reaching the chosen cell at the storehouse ends the walk; entering it is left to kDeliver.
      if (StandsOn(unit, w[2])) {
        w[1] = kDeliver;
        w[2] = 0;
        if (job == kMine) {
          w[4] = 0;
          unit.orderTargets[3] = 0;
        }
        continue;
      }
      MapCoord exit;
      // Without a storehouse or an exit the state stays as it is, and a later call tries again.
      if (store == nullptr || !NextExit(unit, *store, w, job == kMine, 1, exit))
        return true;
      w[2] = PackCell(exit.x, exit.y);
      return WorkerWalk(unit, w[2], 6);
    }
    case kDeliver:
      if (store == nullptr || store->building == nullptr)
        return true;
      // Entering can take several calls; the delivery happens only once the map shows the worker
      // inside.
      if (!StandsIn(unit, store))
        return WalkToBuilding(unit, *store, true);
      Deliver(unit, *store);
      w[1] = kLeave;
      w[2] = 0;
      // The mine job keeps its record for the next round trip, so the count towards a new
      // storehouse choice starts afresh.
      if (job == kMine)
        w[3] = 0;
      continue;
    case kLeave: {
      if (!StandsIn(unit, store)) {
        if (job != kMine) {
          ResetCommands(unit);
          return Finish(queue, false);
        }
        // The mine job goes back to the mine within the same order; after an interruption the
        // next call gives it up there.
        w[1] = kGoToWork;
        // kStarted and the serial in w[5] stay, so the next round runs without the first-call
        // checks.
        w[2] = w[4] = 0;
        unit.orderTargets[3] = 1;
        // Unlike Finish, this leaves queue.active set, which is what lets the same order make
        // another trip.
        return false;
      }
      MapCoord exit;
      if (!NextExit(unit, *store, w, job == kMine, 3, exit))
        return true;
      w[2] = PackCell(exit.x, exit.y);
      return WorkerWalk(unit, w[2], 6);
    }
    // Reached with kInterruptedWork, after the commands of the interruption are done.
    default:
      ReleasePathObject(unit.pathObject);
      return Finish(queue, false);
    }
  }
}

} // namespace

void WriteDeliveryMessage(uint8_t (&out)[kDeliveryMessageBytes], int32_t workerOwner,
                          const cPlayer& credited) {
  // Writes the lowest byte first whatever the byte order of the machine: 1000 becomes E8 03 00 00
  // in hexadecimal. The last value ends at byte 15, so the buffer needs at least 16 bytes.
  const auto put = [&out](int32_t at, int32_t value) {
    for (int32_t i = 0; i < 4; ++i)
      out[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  };
  out[0] = 4;
  out[1] = 15;
  out[2] = out[3] = 0;
  put(4, workerOwner);
  put(8, credited.NatezilSuroviny);
  put(12, credited.NatezilZlata);
}

bool OrderWorkerJob(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  // Only the low half of argA selects the job; a value outside 1 to 4 ends the order before the
  // record's state is touched.
  const uint32_t job = record.argA & 0xFFFF;
  if (job < kHarvestObject || job > kCell)
    return Finish(queue, false);
  return RunJob(unit, queue, record, phase, job);
}
