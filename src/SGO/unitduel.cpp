// The duel commands: the set-up that queues both sides, the meeting, the wait that times the
// blow to the parry, and the parry animation. The meeting counter is the attacker's
// syncCounter; the meet commands name the attacker by its slot.
#include "SGO/unitduel.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace unitsteps;

constexpr int32_t kAttackValue = 0;
constexpr int32_t kDefenceValue = 1;
// The person type's defence animation runs on its sixth controller.
constexpr int32_t kControllerDefence = 5;
constexpr uint32_t kHoldAtDefence = 1;
// The parry's request to a parry held at its defence phase: play on from there.
constexpr uint32_t kParryPlaysOn = 2;
// The blow of a duel: a melee attack (form 1) with the damage fixed or, with -1, rolled.
constexpr uint32_t kMeleeBlow = 1;

// The meeting counter of the attacker in the slot; none for a slot outside the unit table,
// which counts as arrived.
int32_t* MeetingCounter(uint32_t slot) {
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[slot].syncCounter;
}

bool DuelIsOneByOne(const cUnit& unit) {
  int32_t w = 0, h = 0;
  Footprint(unit, w, h);
  return w == 1 && h == 1;
}

} // namespace

void cUnit::SetUpDuel(cUnit& attacker, cUnit& defender) {
  const sProperties& a = attacker.soldier->CurrentProps;
  const sProperties& d = defender.soldier->CurrentProps;
  const cPersonType* attackerRow = attacker.soldier->PersonRow;
  const cPersonType* defenderRow = defender.soldier->PersonRow;
  const int32_t strike = attackerRow != nullptr ? attackerRow->Faze_Utoku : 0;
  const int32_t parry = defenderRow != nullptr ? defenderRow->Faze_obran : 0;
  const int32_t k = std::max(WrapSub(a.properties[kAttackValue], d.properties[kDefenceValue]), 0);
  UnitControlInfo& u = attacker.commands;
  UnitControlInfo& v = defender.commands;
  // Each queue runs last pushed first.
  if (!DuelIsOneByOne(defender)) {
    u.PushInFront(8, defender.slotIndex, kMeleeBlow, 0xFFFFFFFFu);
  } else {
    u.PushInFront(8, defender.slotIndex, kMeleeBlow, static_cast<uint32_t>(k));
    if (k >= d.properties[sProperties::kHitPoints]) {
      v.PushInFront(7, static_cast<uint32_t>(strike), 0, 0);
    } else {
      v.PushInFront(9, 0, 0, 0);
      if (parry == strike)
        v.PushInFront(7, 0, 0, 0);
      else
        u.PushInFront(7, static_cast<uint32_t>(WrapSub(parry, strike)), 0, 0);
    }
    u.PushInFront(15, attacker.slotIndex, 0, 0);
    v.PushInFront(15, attacker.slotIndex, 0, 0);
    attacker.syncCounter = -1;
    v.PushInFront(12, PackCell(attacker.cellX, attacker.cellY), 0, 0);
  }
  u.PushInFront(12, PackCell(defender.cellX, defender.cellY), 0, 0);
}

bool CommandWait(cUnit&, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  uint32_t* w = record.state.w;
  if (w[0] == 0)
    w[0] = record.argA;
  if (w[0] != 0)
    --w[0];
  queue.active = static_cast<int32_t>(w[0]) > 0 ? 1 : 0;
  return true;
}

bool CommandMeet(cUnit&, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  int32_t* counter = MeetingCounter(record.argA);
  // A discarded meeting still counts as arrived, so that the partner does not wait for ever.
  if (phase == 2) {
    if (counter != nullptr)
      *counter = WrapAdd(*counter, 1);
    return false;
  }
  if (phase == 1 || counter == nullptr)
    return EndCommand(queue, false);
  if (record.state.w[0] == 0) {
    *counter = WrapAdd(*counter, 1);
    record.state.w[0] |= 1;
  }
  if (*counter < 1)
    return true;
  return EndCommand(queue, false);
}

bool CommandStartDuel(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  const cMapa& map = gWorld.mapa;
  // A duel needs two soldiers; the unit does not duel with itself at the map's edge, where a
  // clamped neighbour is its own cell.
  if (unit.soldier != nullptr && record.argA != unit.slotIndex) {
    for (int32_t d = 0; d < 8; ++d) {
      MapCoord next;
      map.StepDirection(next, unit.cellX, unit.cellY, d, 1);
      if (!map.IsInsideMap(next.x, next.y))
        continue;
      const uint32_t occupant =
          static_cast<uint32_t>(std::abs(static_cast<int32_t>(map.Cell(next.x, next.y).contents.occupant)));
      if (occupant == 0 || occupant != record.argA)
        continue;
      cUnit& other = gWorld.objekty.units[occupant];
      if (other.soldier != nullptr)
        cUnit::SetUpDuel(unit, other);
      break;
    }
  }
  return EndCommand(queue, false);
}

bool CommandParry(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  uint32_t* w = record.state.w;
  // The parry itself is micro-operation 10, which every computer plays alike; the command asks
  // for it and waits for its end. Interrupted before it began, it no longer holds.
  if (w[0] == 0) {
    if (phase == 1)
      w[1] |= 1;
    const uint32_t hold = (w[1] & 1) == 0 ? record.argA & kHoldAtDefence : 0;
    w[9] = unit.PostMicroOp(kMicroParry, hold, 0, 0);
    w[0] |= 1;
    return true;
  }
  // Interrupted while it holds at its defence phase: the parry plays on to its end.
  if (phase == 1 && (w[1] & 1) == 0) {
    w[1] |= 1;
    if ((record.argA & kHoldAtDefence) != 0 && StillRunning(unit, record)) {
      w[9] = unit.PostMicroOp(kMicroParry, kParryPlaysOn, 0, 0);
      return true;
    }
  }
  if (StillRunning(unit, record))
    return true;
  return EndCommand(queue, true);
}

void MicroParry(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1) {
    unit.EndMicroOp();
    return;
  }
  gSyncLog.RecordValue(kSyncSource, 8575, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, 8576);
  uint32_t* w = record.state.w;
  const cPersonType* row = PersonRow(unit);
  cAnimSequence* const defence = Controller(unit, kControllerDefence);
  // Asked to play on, a parry that stands in its defence animation goes on from there.
  if (w[0] == 0 && (record.argA & kParryPlaysOn) != 0 && defence != nullptr && unit.animationController == defence) {
    w[0] = 1;
    w[1] |= 1;
  }
  int32_t rect[4];
  if (gSyncLog.RecordBool(kSyncSource, 8584, w[0] == 0 ? 1 : 0)) {
    const bool none = row == nullptr || row->AnimGroups[kAnimDefence].defs[0] == nullptr;
    if (gSyncLog.RecordBool(kSyncSource, 8586, none ? 1 : 0)) {
      unit.EndMicroOp();
      return;
    }
    unit.animationController = defence;
    unit.animationTime = 0;
    unit.SelectAnimation(rect);
    w[0] |= 1;
    return;
  }
  if (!gSyncLog.RecordBool(kSyncSource, 8597, w[0] == 1 ? 1 : 0)) {
    unit.EndMicroOp();
    return;
  }
  const float defencePhase = static_cast<float>(row != nullptr ? row->Faze_obran : 0);
  const bool hold =
      (record.argA & kHoldAtDefence) != 0 && unit.animationTime == defencePhase && (w[1] & 1) == 0;
  // Held at its defence phase, the parry waits for the blow until its command is interrupted.
  if (gSyncLog.RecordBool(kSyncSource, 8600, hold ? 1 : 0))
    return;
  cAnimSequence* controller = Running(unit);
  if (controller != nullptr)
    controller->Advance(unit.animationTime, 1.0f);
  unit.SelectAnimation(rect);
  if (controller != nullptr && !controller->IsAtEnd(unit.animationTime))
    return;
  unit.EndMicroOp();
}

void InstallDuelHandlers() {
  for (int32_t kind = 0; kind < 3; ++kind) {
    gUnitCommandTable[kind][7] = CommandWait;
    gUnitCommandTable[kind][9] = CommandParry;
    gUnitCommandTable[kind][15] = CommandMeet;
    gUnitMicroOpTable[kind][kMicroParry] = MicroParry;
  }
  gUnitCommandTable[0][14] = CommandStartDuel;
}
