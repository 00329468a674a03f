// Person production: the building's queue with its production timer, the production blocks of
// housing and the unit limit, the timer's completion, and the making of a person at the door
// through a creation request that carries the person's walking record.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/doors.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/personrecords.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "platform/runtimerandom.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"

#include <cstdlib>
#include <vector>

namespace {

// The reports of production.
constexpr int32_t kReportNoHousing = 3;
constexpr int32_t kReportPersonCreated = 7;
constexpr int32_t kReportUnitLimit = 16;
// Person type bit: nobody is told of the new person.
constexpr int32_t kTypeQuiet = 1 << 3;
// The property slots of a person type's production time and food (the population one person
// takes).
constexpr int32_t kTimeSlot = 5;
constexpr int32_t kFoodSlot = 8;
// The search for a larger person's cell: the start moves south after each failure.
constexpr int32_t kFreeCellTries = 100;
constexpr int32_t kDirSouth = 3;

enum Block : int32_t { kFree = 0, kNoHousing = 1, kUnitLimit = 2 };

const cPersonType* PersonRow(int32_t id) {
  const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, id);
  return row != nullptr && row->Id == id ? row : nullptr;
}

// The clock a timer counts on, for pausing and resuming it.
int32_t ClockOf(const cGameTimer& timer) {
  return timer.OnMsClock != 0 ? gGame.Timers.MsClock : gGame.Timers.GameSecondClock;
}

// A random step of 1 - (rand mod 3) cells: |n| toward positive when n > 0, toward negative
// when n < 0, clamped to the map.
MapCoord Jitter(const MapCoord& from, int positive, int negative) {
  const int32_t n = 1 - RuntimeRand() % 3;
  return n == 0 ? from : gWorld.mapa.StepDirection(from, n > 0 ? positive : negative, std::abs(n));
}

// The person's footprint is one cell (or it has no standing picture to tell otherwise).
bool IsOneCell(const cPersonType& row) {
  const sObjectDefinition* def = row.AnimGroups[kAnimStand].defs[0];
  return def == nullptr || (def->Size_LT <= 1 && def->Size_RT <= 1);
}

// The common part of both walking records.
void FillRecord(NetPersonRecord& record, cUnit& building, const cHouse& house, cTown* town, int32_t owner,
                int32_t personType) {
  record.building = &building;
  record.rallyPoint[0] = house.rallyPoint[0];
  record.rallyPoint[1] = house.rallyPoint[1];
  record.group = house.group;
  record.town = town;
  record.personType = personType;
  record.playerId = owner;
}

// A free cell for the person near the building: rings of growing size from the building's
// cell, the start moving south after each failure.
bool FreeCellAround(const cUnit& building, int32_t personType, MapCoord& cell) {
  int32_t x = building.cellX, y = building.cellY, radius = 3;
  for (int32_t i = 0; i < kFreeCellTries; ++i) {
    if (FindFreeCellNear(x, y, radius, personType, cell))
      return true;
    y += 2;
    radius += 2;
  }
  return false;
}

// The values of a script array as person types: a String by its decimal number, a Float
// truncated; elements of another kind are skipped.
std::vector<int32_t> PersonTypesOf(const ScriptConstant& value) {
  std::vector<int32_t> out;
  auto* array = value.type == kValueObject ? ScriptCast<ScriptNormalArray>(value.objectValue.Get()) : nullptr;
  if (array == nullptr)
    return out;
  const uint32_t count = array->Count();
  for (uint32_t i = 0; i < count; ++i) {
    ScriptConstant element;
    int32_t id = 0;
    if (array->GetElement(static_cast<int32_t>(i), &element) && TryReadIntegerArg(element, &id))
      out.push_back(id);
  }
  return out;
}

// The grouping tag a produced person carries: its town, counted from 1 so that every town
// gives a tag; 0 (no automatic grouping) without one.
uint32_t TownTag(const cTown* town) { return town != nullptr ? static_cast<uint32_t>(town->ID) + 1 : 0; }

} // namespace

bool cHouse::HasProductionTimer() const {
  return unit != nullptr && unit->timer != nullptr && static_cast<uint32_t>(unit->timer->tag) == kProductionMarker;
}

void cHouse::StartProductionTimer(int32_t personType) {
  const cPersonType* row = PersonRow(personType);
  cGameTimer* timer = gGame.Timers.CreateTimer(row != nullptr ? row->base.properties[kTimeSlot] : 1, &UnitBuildingCompleted, 1);
  timer->Unit = unit;
  timer->tag = static_cast<int32_t>(kProductionMarker);
  unit->timer = timer;
}

void cHouse::StopSlotTimer() {
  if (unit->timer == nullptr)
    return;
  if (!HasProductionTimer())
    CrashSave();
  // The stopped timer forgets the building: leaving the timer list, it would otherwise empty
  // the slot that by then holds the next production's timer.
  unit->timer->Unit.Reset();
  unit->timer->Stop();
  unit->timer = nullptr;
}

void cHouse::SetProductionQueue(std::list<int32_t>& entries) {
  if (unit == nullptr)
    return;
  const bool keep = !productionQueue.empty() && !entries.empty() && productionQueue.front() == entries.front();
  if (!keep)
    StopSlotTimer();
  productionQueue.clear();
  productionQueue.splice(productionQueue.end(), entries);
  if (!productionQueue.empty() && unit->timer == nullptr)
    StartProductionTimer(productionQueue.front());
}

int32_t cHouse::GetProductionBlock(int32_t housing, int32_t population) const {
  cPlayer* owner = Owner();
  if (!HasProductionTimer() || owner == nullptr)
    return kFree;
  if (housing == -1)
    housing = SumPlayerHouses(owner);
  if (population == -1)
    population = SumPlayerUnits(owner);
  int32_t need = 1;
  if (!productionQueue.empty()) {
    const cPersonType* row = PersonRow(productionQueue.front());
    need = row != nullptr ? row->base.properties[kFoodSlot] : 0;
  }
  if (!owner->CanCreateUnits(1))
    return kUnitLimit;
  return need + population > housing ? kNoHousing : kFree;
}

void cHouse::UpdateProductionBlock(int32_t housing, int32_t population) {
  if (!HasProductionTimer())
    return;
  cGameTimer& timer = *unit->timer;
  const int32_t block = GetProductionBlock(housing, population);
  cPlayer* owner = unit->GetOwner();
  if (block != kFree) {
    if (timer.Running != 0)
      timer.Pause(ClockOf(timer));
    if (owner != nullptr && owner == gGame.ConsolePlayer && owner->blockReported == 0) {
      owner->blockReported = 1;
      if (gWorldServices.postReport != nullptr)
        gWorldServices.postReport(block == kNoHousing ? kReportNoHousing : kReportUnitLimit, -1, -1, true);
    }
  } else if (timer.Running == 0) {
    if (owner != nullptr)
      owner->blockReported = 0;
    timer.Resume(ClockOf(timer));
  }
}

void UnitBuildingCompleted(cGameTimer* timer) {
  cUnit* building = timer->Unit.Get();
  if (building == nullptr)
    return;
  if (building->timer == timer) {
    timer->Unit.Reset();
    building->timer = nullptr;
    timer->Stop();
  }
  cHouse* house = building->building;
  if (house == nullptr || house->productionQueue.empty())
    return;
  const int32_t personType = house->productionQueue.front();
  house->productionQueue.pop_front();
  house->lastCreated = CreatePerson(*building, personType);
  if (!house->productionQueue.empty())
    house->StartProductionTimer(house->productionQueue.front());
  const cPersonType* row = PersonRow(personType);
  cPlayer* owner = building->GetOwner();
  if (row != nullptr && owner != nullptr && owner == gGame.ConsolePlayer && (row->Type & kTypeQuiet) == 0) {
    if (gWorldServices.postReport != nullptr)
      gWorldServices.postReport(kReportPersonCreated, house->position[0], house->position[1], row->Sid_Create == 0);
    if (row->Sid_Create != 0)
      PlaySoundById(gWorld.soundTable.PickSoundFile(row->Sid_Create, 0), 1.0f, 0.0f, 0.0f);
  }
  house->UpdateProductionBlock(-1, -1);
}

int32_t CreatePerson(cUnit& building, int32_t personType) {
  cHouse* house = building.building;
  const cPersonType* row = PersonRow(personType);
  cTown* town = house != nullptr ? house->info[0].town : nullptr;
  cPlayer* owner = house != nullptr ? house->Owner() : nullptr;
  if (row == nullptr || owner == nullptr)
    return 0;
  // Production timers fire on every computer; the computer that simulates the building is the
  // one that asks, so a production makes one person and its placement has one source.
  if ((building.netWord >> 28) != gLocalComputerId)
    return 0;

  MapCoord cell, front;
  cRefPtr<NetPersonRecord> record;
  if (IsOneCell(*row)) {
    // When every face's front cell is taken (the persons made before stand there, or others
    // do), the person comes out at a free cell near the building as a larger one does, and
    // walks on from there: the queue's entry, paid for, is not lost.
    const bool atDoor = house->GetDoorCell(personType, cell, front, 0);
    if (!atDoor && !FreeCellAround(building, personType, cell))
      return 0;
    cRefPtr<NHL> walk = AdoptRef(new NHL);
    FillRecord(*walk, building, *house, town, owner->ID, personType);
    const cBuildingType* type = house->buildingType;
    walk->mixedFlag = type != nullptr && (type->tag & 1u) != 0 && (row->Type & 1) != 0 ? 1 : 0;
    walk->target = house->target;
    walk->hasTarget = house->target.IsValid() ? 1 : 0;
    MapCoord exit = atDoor ? front : cell;
    if (atDoor && type != nullptr && type->DoorLT == 0)
      exit = Jitter(exit, kDirSW, kDirNE);
    if (atDoor && type != nullptr && type->DoorRT == 0)
      exit = Jitter(exit, kDirSE, kDirNW);
    walk->exitCell[0] = exit.x;
    walk->exitCell[1] = exit.y;
    MapCoord goal{house->rallyPoint[0], house->rallyPoint[1]};
    if (const cUnit* target = house->target.Get())
      goal = gWorld.mapa.StepDirection({target->cellX, target->cellY}, kDirSouth, 1);
    walk->destination[0] = house->rallyPoint[0];
    walk->destination[1] = house->rallyPoint[1];
    if (goal.x != 0 && goal.y != 0) {
      walk->destination[0] = goal.x + RuntimeRand() % 5 - 2;
      walk->destination[1] = goal.y + RuntimeRand() % 5 - 2;
    }
    record = walk.Get();
  } else {
    if (!FreeCellAround(building, personType, cell))
      return 0;
    record = AdoptRef(new NHV);
    FillRecord(*record, building, *house, town, owner->ID, personType);
  }
  NetRequestNewSoldier(cell.x, cell.y, personType, owner->ID, 255, 0, 0, house->group.Get(),
                       TownTag(town), record.Get(), true, std::string());
  // A group receives one person per assignment.
  house->group = nullptr;
  return 0;
}

int32_t cHouse::NativeNewUnit(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  int32_t personType = 0, flag = 1;
  if (count >= 1)
    TryReadIntegerArg(values[0], &personType);
  if (count >= 2)
    TryReadIntegerArg(values[1], &flag);
  SetIntegerResult(result, 0);
  // A person type the table does not fill makes and queues nothing.
  if (unit == nullptr || PersonRow(personType) == nullptr || personType == 0)
    return 0;
  if (flag != 0) {
    const bool grouping = gGame.UnitCreation;
    gGame.UnitCreation = false;
    CreatePerson(*unit, personType);
    gGame.UnitCreation = grouping;
    return 0;
  }
  productionQueue.push_back(personType);
  if (unit->timer == nullptr)
    StartProductionTimer(personType);
  UpdateProductionBlock(-1, -1);
  return 0;
}

int32_t cHouse::NativeSetProductionQuene(ScriptCallContext* context, ScriptConstant* result,
                                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  SetIntegerResult(result, 0);
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) != 1 || unit == nullptr)
    return 0;
  // Not an array: the call is ignored.
  if (value.type != kValueObject || ScriptCast<ScriptNormalArray>(value.objectValue.Get()) == nullptr)
    return 0;
  const std::vector<int32_t> types = PersonTypesOf(value);
  std::list<int32_t> entries(types.begin(), types.end());
  SetProductionQueue(entries);
  UpdateProductionBlock(-1, -1);
  if (!productionQueue.empty() && !HasProductionTimer())
    CrashSave();
  group = nullptr;
  SetIntegerResult(result, unit->timer != nullptr ? 1 : 0);
  return 0;
}

int32_t cHouse::NativeGetProductionQuene(ScriptCallContext*, ScriptConstant* result,
                                         const cRefPtr<ScriptExpressionList>&, uint32_t) {
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  int32_t i = 0;
  for (int32_t id : productionQueue) {
    ScriptConstant element;
    SetIntegerResult(&element, id);
    array->SetElement(i++, element);
  }
  SetObjectResult(result, array.Get());
  return 0;
}
