// The work and setting micro-operations and the work command. The micro-operations run on every
// computer in the same tick: they read only simulation state, record each decision as a check
// point before they act, and treat slots, rows and mine records that a script, a save or a peer
// may have put out of range as naming nothing.
#include "SGO/unitwork.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

using namespace unitsteps;

constexpr int32_t kFirstResourceStage = 129;
constexpr int32_t kLastResourceStage = 134;
constexpr int32_t kConversionEffect = 13;
constexpr int32_t kBuildingWorkSound = 13;
constexpr int32_t kResourceWorkSound = 10;
constexpr int32_t kReportMineLow = 4;
constexpr int32_t kReportMineEmpty = 5;
constexpr int32_t kMineLowStock = 600;
constexpr uint8_t kUnitWorkWorkerOrder = 22;
constexpr uint32_t kUnitWorkBuildingJob = 3;
constexpr uint32_t kCellJob = 4;

// The states of code 11 in w0 and its wait counter in w1.
constexpr uint32_t kUnitWorkStart = 0;
constexpr uint32_t kAnimating = 1;
constexpr uint32_t kResourceTaken = 2;

bool UnitWorkRecord(uint16_t line, bool value) { return gSyncLog.RecordBool(kSyncSource, line, value ? 1 : 0) != 0; }
int32_t UnitWorkRecordInt(uint16_t line, int32_t value) { return gSyncLog.RecordInt(kSyncSource, line, value); }

// A slot that arguments name; none for slot 0 or past the table.
cUnit* UnitWorkSlotUnit(uint32_t slot) {
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

cUnit* LiveBuilding(uint32_t slot) {
  cUnit* unit = UnitWorkSlotUnit(slot);
  return unit != nullptr && unit->IsAlive() && unit->building != nullptr ? unit : nullptr;
}

int32_t* Carried(cUnit& unit) { return unit.soldier->CurrentProps.properties; }
int32_t Capacity(const cUnit& unit, int32_t property) { return unit.soldier->BaseProps.properties[property]; }

void Carry(cUnit& unit, int32_t rawMaterial, int32_t money) {
  Carried(unit)[sProperties::kCarriedRawMaterial] = rawMaterial;
  Carried(unit)[sProperties::kCarriedMoney] = money;
}

// The mine record that a building holds; none outside 1 to the number of records.
sDeposit* MineRecord(const cHouse& house) {
  cMapa& map = gWorld.mapa;
  if (house.mineRecord < 1 || house.mineRecord > map.depositCount || house.mineRecord >= cMapa::kDeposits)
    return nullptr;
  return &map.deposits[house.mineRecord];
}

void PostConsoleReport(const cUnit& building, int32_t report) {
  if (building.GetOwner() != gGame.ConsolePlayer || gGame.ConsolePlayer == nullptr)
    return;
  if (gWorldServices.postReport != nullptr)
    gWorldServices.postReport(report, building.building->position[0], building.building->position[1], true);
}

// A = 6: raw material first, else money, as much as the worker carries; an emptied mine loses
// its deposit thing and its workers' target.
void TakeFromMine(cUnit& unit, uint32_t slot) {
  cUnit* mine = LiveBuilding(slot);
  if (!UnitWorkRecord(5281, mine != nullptr))
    return;
  cHouse& house = *mine->building;
  sDeposit* record = MineRecord(house);
  if (UnitWorkRecord(5282, house.rawMaterial >= 1)) {
    const int32_t taken = std::min(Capacity(unit, sProperties::kCarriedRawMaterial), house.rawMaterial);
    Carry(unit, taken, 0);
    house.rawMaterial -= taken;
    if (record != nullptr)
      record->secondAmount -= taken;
  } else if (UnitWorkRecord(5283, house.money >= 1)) {
    const int32_t taken = std::min(Capacity(unit, sProperties::kCarriedMoney), house.money);
    Carry(unit, 0, taken);
    house.money -= taken;
    if (record != nullptr)
      record->firstAmount -= taken;
  }
  UnitWorkRecordInt(5284, house.rawMaterial);
  UnitWorkRecordInt(5285, house.money);
  if (UnitWorkRecord(5286, house.money == 0 && house.rawMaterial == 0)) {
    PostConsoleReport(*mine, kReportMineEmpty);
    gWorld.mapa.DeleteVec(mine->cellX, mine->cellY, false);
    unit.soldier->Work.target.Reset();
  } else if (house.money + house.rawMaterial < kMineLowStock) {
    PostConsoleReport(*mine, kReportMineLow);
  }
  house.lastWorkerVisit = static_cast<int32_t>(GameTimeMs());
}

// A = 7: a stock building gives raw material and shows a picture of what is left; once its stock
// falls below one step it is gone.
void TakeFromStock(cUnit& unit, uint32_t slot) {
  const int32_t capacity = Capacity(unit, sProperties::kCarriedRawMaterial);
  Carry(unit, capacity, Carried(unit)[sProperties::kCarriedMoney]);
  cUnit* stock = LiveBuilding(slot);
  if (!UnitWorkRecord(5291, stock != nullptr))
    return;
  cHouse& house = *stock->building;
  sDeposit* record = MineRecord(house);
  const int32_t taken = std::max(std::min(capacity, house.rawMaterial), 0);
  house.rawMaterial -= taken;
  if (record != nullptr)
    record->secondAmount -= taken;
  Carry(unit, taken, 0);
  UnitWorkRecordInt(5292, house.rawMaterial);
  const int32_t steps = house.stockStep != 0 ? house.rawMaterial / house.stockStep : 0;
  if (UnitWorkRecord(5293, house.stockStep != 0 && steps >= 1)) {
    // The pictures of a stock count down to the type's first definition; a stock larger than
    // its four pictures shows the fullest one.
    const sObjectDefinition* first =
        house.buildingType != nullptr ? house.buildingType->ObjectDefs[0] : nullptr;
    const int32_t number = first != nullptr ? first->id - std::min(steps, 3) : 0;
    if (number > 0 && number < cObjekty::kDefinitions)
      stock->animation = &gWorld.objekty.definitions[number];
    return;
  }
  if (record != nullptr)
    record->secondAmount = 0;
  stock->Remove();
  unit.soldier->Work.target.Reset();
}

// A = 8: the downed soldier in the slot passes to this unit's owner and gets up.
void Convert(cUnit& unit, uint32_t slot) {
  cUnit* target = UnitWorkSlotUnit(slot);
  if (!UnitWorkRecord(5301,
              target != nullptr && target->IsAlive() && target->soldier != nullptr && target->downed != 0))
    return;
  cSoldier& soldier = *target->soldier;
  target->UpdateSight(false, -1, -1, -1, -1);
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    if (group)
      group->RemoveUnit(*target);
  const cPlayer* oldOwner = soldier.OwnerPlayer;
  cPlayer* newOwner = unit.GetOwner();
  soldier.OwnerPlayer = newOwner;
  target->netWord = (target->netWord & 0x0FFFFFFFu) | (unit.netWord & 0xF0000000u);
  if (newOwner != nullptr && target->RelationToConsole())
    target->UpdateSight(true, -1, -1, -1, -1);
  // The auras that reached the old owner's side now reach the new owner's.
  if (oldOwner != nullptr && newOwner != nullptr)
    RetargetRangeDeployers(*target, oldOwner->ID, newOwner->ID);
  const int32_t maximum = soldier.BaseProps.properties[sProperties::kHitPoints];
  soldier.CurrentProps.properties[sProperties::kHitPoints] =
      UnitWorkRecordInt(5303, std::min(GetDeathThreshold(*target) + 5, maximum));
  for (UnitControlInfo* queue : {&target->commands, &target->orders}) {
    queue->locked = 0;
    queue->immediate = 0;
    queue->AbortAll();
    queue->SetInterrupt(true);
    UnitMicroOp idle;
    idle.Set(0, 0, 0, 0);
    queue->Append(idle);
  }
  gWorld.shots.AddShot(target->cellX, target->cellY, kConversionEffect, target->cellX, target->cellY, 0, 0, 0,
                       0, 1, -1, 1);
}

// A = 5: the thing of a resource cell goes one stage on; the last stage leaves the cell empty.
void HarvestCell(uint32_t cell) {
  cMapa& map = gWorld.mapa;
  const int32_t x = PackedX(cell), y = PackedY(cell);
  if (!map.IsInsideMap(x, y))
    return;
  const MapCell& here = map.Cell(x, y);
  const int32_t thing = UnitWorkRecordInt(5288, std::abs(static_cast<int32_t>(here.contents.thing)));
  if (thing < kFirstResourceStage || thing > kLastResourceStage)
    return;
  const MapCoord anchor = here.contents.thing < 0 ? map.ThingAnchor(x, y) : MapCoord{x, y};
  const int32_t hitPoints = map.Cell(anchor.x, anchor.y).contents.thingHitPoints;
  map.DeleteVec(anchor.x, anchor.y, false);
  if (thing < kLastResourceStage)
    map.InsertVec(anchor.x, anchor.y, thing + 1, hitPoints);
}

bool RunningJobIs(const cUnit& unit, uint32_t job) {
  const UnitControlInfo& orders = unit.orders;
  return orders.active != 0 && orders.running.code == kUnitWorkWorkerOrder && (orders.running.argA & 0xFFFF) == job;
}

void PlayWorkSound(const cUnit& unit) {
  int32_t sound = 0;
  if (RunningJobIs(unit, kUnitWorkBuildingJob))
    sound = kBuildingWorkSound;
  else if (RunningJobIs(unit, kCellJob))
    sound = kResourceWorkSound;
  if (sound != 0 && gGame.SoundOn)
    PlaySoundAt(gWorld.soundTable.PickSoundFile(sound, 0), unit.cellX, unit.cellY, false, 0.0f, true);
}

} // namespace

// ---- code 11: a work step ----------------------------------------------------------------------

void MicroWork(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  TruncatingRoundingGuard guard;
  uint32_t* w = record.state.w;
  const uint32_t a = record.argA;
  gSyncLog.RecordValue(kSyncSource, 5270, unit.slotIndex);
  gSyncLog.RecordValue(kSyncSource, 5271, a);
  if (!UnitWorkRecord(5272, unit.soldier != nullptr)) {
    unit.EndMicroOp();
    return;
  }
  cSoldier& soldier = *unit.soldier;

  if (UnitWorkRecord(5273, w[0] == kUnitWorkStart)) {
    switch (a) {
    case 8:
      Convert(unit, record.argB);
      unit.EndMicroOp();
      return;
    case 4:
      if (!UnitWorkRecord(5274, cMapa::FellTree(PackedX(record.argB), PackedY(record.argB)))) {
        unit.EndMicroOp();
        return;
      }
      Carry(unit, 2 * Capacity(unit, sProperties::kCarriedRawMaterial), 0);
      w[0] = kResourceTaken;
      w[1] = 4;
      return;
    case 5:
      Carry(unit, Capacity(unit, sProperties::kCarriedRawMaterial), 0);
      HarvestCell(record.argB);
      w[0] = kResourceTaken;
      return;
    case 6:
      TakeFromMine(unit, record.argB);
      w[0] = kResourceTaken;
      return;
    case 7:
      TakeFromStock(unit, record.argB);
      w[0] = kResourceTaken;
      return;
    case 0:
    case 1:
    case 2:
    case 3: {
      cAnimSequence* controller = Controller(unit, kControllerSpecial);
      StartController(unit, controller, 5275);
      if (a >= 2) {
        unit.animationTime = 8.0f;
        int32_t rect[4];
        unit.SelectAnimation(rect);
      }
      w[0] = kAnimating;
      return;
    }
    default:
      w[0] = kAnimating;
      return;
    }
  }

  if (UnitWorkRecord(5276, w[0] == kAnimating)) {
    if (UnitWorkRecord(5277, UnderSpellHold(unit)))
      return;
    bool done = false;
    switch (a) {
    case 0:
    case 2:
      done = AdvanceController(unit, 1.0f, 5278, 5279);
      if (unit.animationTime == 13.0f)
        PlayWorkSound(unit);
      break;
    case 1:
      AdvanceController(unit, 1.0f, 5278, 5279);
      done = unit.animationTime == 7.0f;
      break;
    case 3: {
      AdvanceController(unit, -1.0f, 5278, 5279);
      const cAnimSequence* controller = Running(unit);
      done = controller == nullptr || controller->IsAtStart(unit.animationTime);
      break;
    }
    default:
      // Nothing to play: the step stays until it is replaced or cancelled.
      break;
    }
    if (UnitWorkRecord(5280, done))
      unit.EndMicroOp();
    return;
  }

  // After a resource step: a short wait, then the worker carries its load.
  if (UnitWorkRecord(5296, w[1] >= 1)) {
    --w[1];
    return;
  }
  const cPersonType* row = PersonRow(unit);
  const cRaceType* race = row != nullptr ? row->Race : nullptr;
  cPersonType* loaded =
      race != nullptr ? RowAt(gGame.PersonTypes, gGame.PersonTypeCount, race->Id_WorkBag) : nullptr;
  if (UnitWorkRecord(5297, loaded != nullptr)) {
    soldier.PersonRow = loaded;
    NoteSoldierChange();
  }
  unit.EndMicroOp();
}

// ---- code 14: a setting ----------------------------------------------------------------------

void MicroSetting(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  const uint32_t b = record.argB;
  switch (gSyncLog.RecordValue(kSyncSource, 5310, record.argA)) {
  case 2:
    unit.behaviour.SetMode(b);
    break;
  case 3:
    unit.behaviour.SetRestoreUsePolicy(b);
    break;
  case 4:
    unit.behaviour.SetOrderFlag(b != 0 ? 1 : 0);
    break;
  case 5: {
    // A row the person table does not have changes nothing.
    cPersonType* row = b < static_cast<uint32_t>(INT32_MAX)
                           ? RowAt(gGame.PersonTypes, gGame.PersonTypeCount, static_cast<int32_t>(b))
                           : nullptr;
    if (UnitWorkRecord(5311, unit.soldier != nullptr && row != nullptr)) {
      unit.soldier->PersonRow = row;
      NoteSoldierChange();
    }
    break;
  }
  case 6:
    unit.moveParameter = std::bit_cast<float>(b);
    break;
  default:
    break;
  }
  unit.EndMicroOp();
}

// ---- command 10: work --------------------------------------------------------------------------

bool CommandWork(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  uint32_t* w = record.state.w;
  if (w[0] == 0) {
    const cPersonType* row = PersonRow(unit);
    if (row != nullptr && row->AnimGroups[kAnimSpecial].defs[0] != nullptr && row->spec_zbran == 0) {
      w[0] = 1;
      w[9] = unit.PostMicroOp(11, record.argA, record.argB, record.argC);
      return true;
    }
    return EndCommand(queue, true);
  }
  if (w[0] == 1 && unit.microOp.code != 255 && unit.microOpSerial == w[9])
    return true;
  return EndCommand(queue, true);
}

void InstallWorkHandlers() {
  for (int32_t kind = 0; kind < 3; ++kind) {
    gUnitMicroOpTable[kind][11] = MicroWork;
    gUnitMicroOpTable[kind][14] = MicroSetting;
    gUnitCommandTable[kind][10] = CommandWork;
    gUnitCommandTable[kind][28] = OrderEmpty;
    gUnitOrderTable[kind][22] = OrderWorkerJob;
  }
  for (int32_t kind = 0; kind < kUnitKinds; ++kind)
    gUnitCommandTable[kind][16] = OrderSetParameter;
}
