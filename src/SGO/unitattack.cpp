// Command 8, the attack: a melee blow at a unit, a shot at a unit or a cell, a spell cast and a
// blow at a map position, and the building's form. Each turns the unit to its target first (by
// queueing the face command in front of itself), checks reach, range or the flight line once
// more, posts the micro-operation that performs the act and ends when it is over. Commands run
// on the simulating computer only and act through micro-operation requests.
#include "SGO/unitattack.h"
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "SGO/flighttrace.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"

#include <cstdlib>

namespace {

using namespace unitsteps;

constexpr uint32_t kAimDirectly = 0x10;
constexpr uint32_t kBuildingCasts = 0x4;
constexpr uint32_t kTargetCell = 255;
constexpr uint8_t kFaceCommand = 12;
constexpr uint8_t kStopMicroOp = 255;
constexpr int32_t kFlyingBomber = 13;

// The progress word of a unit form: 0 not started, 1 facing done (the shot), 2 posted.
constexpr uint32_t kPosted = 2;

bool AttackFlies(const cUnit& unit) {
  const cPersonType* row = PersonRow(unit);
  return row != nullptr && row->Air_unit != 0;
}

bool HasAnimation(const cUnit& unit, PersonAnimGroup group) {
  const cPersonType* row = PersonRow(unit);
  return row != nullptr && row->AnimGroups[group].defs[0] != nullptr;
}

// The unit of a slot named by an argument; none for slot 0 and for slots past the table, which
// scripts, saved records and peers may carry.
cUnit* AttackSlotUnit(uint32_t slot) {
  if (slot == 0 || slot >= static_cast<uint32_t>(kUnitTableSlots))
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// The opening shared by the unit forms: a discarded record does nothing, and an attacker
// interrupted at its death threshold stops its micro-operation and ends with false, so that the
// fall waiting behind it runs in the same update. True when the handler answers result now.
bool Opening(cUnit& unit, UnitControlInfo& queue, int32_t phase, bool& result) {
  if (phase == 2) {
    result = false;
    return true;
  }
  if (phase == 1 && unit.soldier != nullptr &&
      unit.soldier->CurrentProps.properties[sProperties::kHitPoints] <= GetDeathThreshold(unit)) {
    unit.PostMicroOp(kStopMicroOp, 0, 0, 0);
    result = EndCommand(queue, false);
    return true;
  }
  return false;
}

// Face first: a direction other than the unit's own queues the face command in front of this
// record (which keeps its scratch words) and ends the command; true when it did.
bool FaceFirst(cUnit& unit, UnitControlInfo& queue, uint8_t d) {
  if (d == unit.direction || d == kDirNone || d > 7)
    return false;
  queue.RequeueRunningInFront();
  queue.PushInFront(kFaceCommand, d, 0, 0);
  EndCommand(queue, true);
  return true;
}

// The target gave up on: the attack target handle emptied and the command ended.
bool LoseTarget(cUnit& unit, UnitControlInfo& queue) {
  unit.behaviour.attackTarget.Reset();
  return EndCommand(queue, true);
}

bool Post(cUnit& unit, UnitMicroOp& record, int32_t code) {
  record.state.w[9] = unit.PostMicroOp(code, record.argA, record.argB, record.argC);
  record.state.w[0] = kPosted;
  return true;
}

// The wait of a posted shot or blow: over when no micro-operation runs or a later one replaced
// it.
bool WaitPosted(cUnit& unit, UnitControlInfo& queue, const UnitMicroOp& record) {
  if (unit.microOp.code == kStopMicroOp || !StillRunning(unit, record))
    return EndCommand(queue, true);
  return true;
}

// The slot's serial is kept on the first call; a serial that differs later means the slot holds
// another unit now. Serials start at 1, so 0 marks "not kept yet".
bool TargetReplaced(const cUnit& target, UnitMicroOp& record) {
  uint32_t& kept = record.state.w[5];
  if (kept == 0)
    kept = target.serial;
  return target.serial != kept;
}

// The target's cell as a shot aims at it: a flyer's flight position, a building's position.
MapCoord AimCell(const cUnit& target) {
  if (target.soldier != nullptr && AttackFlies(target))
    return {static_cast<int32_t>(target.flight.x), static_cast<int32_t>(target.flight.y)};
  if (target.building != nullptr)
    return {target.building->position[0], target.building->position[1]};
  return {target.cellX, target.cellY};
}

// How far below the aimed cell's ground level the flight line ends (negative: above it).
float TargetOffset(const cUnit* target) {
  if (target == nullptr || !target->IsAlive())
    return 0.0f;
  const cPersonType* row = PersonRow(*target);
  if (target->building != nullptr || row == nullptr)
    return -30.0f;
  const sObjectDefinition* base = row->AnimGroups[kAnimStand].defs[0];
  const float half = base != nullptr ? static_cast<float>(base->Height) / 2.0f : 0.0f;
  if (row->Id == 2)
    return -(half + target->flight.height);
  if (row->Air_unit != 0)
    return -(target->flight.height + 35.0f);
  return base != nullptr ? -half : -30.0f;
}

// Whether the flight line of a shot from the attacker to the aimed cell is blocked: the speed
// and arc of the shot effect that the attack animation starts with for the unit's facing (16 and
// 0.1 without one).
bool FlightLineBlocked(cUnit& unit, const MapCoord& aimed, const cUnit* target, bool cellTarget) {
  int32_t speed = 16;
  float arc = 0.1f;
  AttackShotFlight(unit, speed, arc);
  int32_t rect[4];
  unit.SelectAnimation(rect);
  int32_t targetSlot = target != nullptr ? static_cast<int32_t>(target->slotIndex) : 0;
  float offset = TargetOffset(target);
  if (cellTarget) {
    offset = 0.0f;
    const cMapa& map = gWorld.mapa;
    targetSlot = map.IsInsideMap(aimed.x, aimed.y)
                     ? std::abs(static_cast<int32_t>(map.Cell(aimed.x, aimed.y).contents.occupant))
                     : 0;
  }
  const float h0 = static_cast<float>(4 * CellLevel(unit.cellX, unit.cellY));
  const float h1 = static_cast<float>(4 * CellLevel(aimed.x, aimed.y)) - offset;
  const cPlayer* owner = unit.GetOwner();
  return TraceFlightLineToTarget(static_cast<float>(unit.cellX), static_cast<float>(unit.cellY),
                                 static_cast<float>(aimed.x), static_cast<float>(aimed.y), speed, h0, h1,
                                 owner != nullptr ? owner->ID : 0, targetSlot, arc);
}

} // namespace

void AttackShotFlight(const cUnit& unit, int32_t& speed, float& arc) {
  speed = 16;
  arc = 0.1f;
  const cAnimSequence* controller = Controller(unit, kControllerAttack);
  const AnimFrame* state = controller != nullptr ? controller->GetFrame(0.0f) : nullptr;
  if (state != nullptr && state->group != nullptr) {
    const sObjectDefinition* def =
        state->group->defs[(static_cast<uint32_t>(state->flag) + unit.direction) & 7];
    const int32_t effect = def != nullptr ? def->Id_Efect : -1;
    if (effect > 0 && effect < cEfects::kCapacity) {
      speed = gWorld.efects.definitions[effect].Rychlost;
      arc = gWorld.efects.definitions[effect].arcAcceleration;
    }
  }
}

bool CommandAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  switch (record.argB & 0xF) {
  case 1:
    return CommandMeleeAttack(unit, queue, record, phase);
  case 2:
    return CommandShoot(unit, queue, record, phase);
  case 4:
    return CommandCastSpell(unit, queue, record, phase);
  case 8:
    return CommandStrikePosition(unit, queue, record, phase);
  default:
    return phase == 2 ? false : EndCommand(queue, false);
  }
}

bool CommandMeleeAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (Opening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  cUnit* target = AttackSlotUnit(record.argA & 0xFFFF);
  if (target == nullptr)
    return LoseTarget(unit, queue);
  // A blow already under way finishes even when its target's slot changed hands.
  if (TargetReplaced(*target, record) && w[0] != kPosted)
    return LoseTarget(unit, queue);
  const cPersonType* row = PersonRow(unit);
  if (row != nullptr && row->Id == kFlyingBomber) {
    if (target->building != nullptr)
      return LoseTarget(unit, queue);
    if (target->soldier != nullptr && !AttackFlies(*target) &&
        std::abs(static_cast<int32_t>(unit.flight.height - target->flight.height)) < 40)
      return LoseTarget(unit, queue);
  }
  if (w[0] == kPosted) {
    if (StillRunning(unit, record))
      return true;
    return EndCommand(queue, true);
  }
  if (!target->IsAlive())
    return LoseTarget(unit, queue);
  if (target->soldier != nullptr && target->soldier->CurrentProps.properties[sProperties::kHitPoints] <= 0)
    return LoseTarget(unit, queue);
  if (target->building != nullptr &&
      target->building->info[0].damage >= target->building->info[0].maxHitPoints)
    return LoseTarget(unit, queue);
  uint8_t d = kDirNone;
  if ((record.argB & kAimDirectly) != 0) {
    const MapCoord at = target->building != nullptr
                            ? MapCoord{target->building->position[0], target->building->position[1]}
                            : MapCoord{target->cellX, target->cellY};
    d = gWorld.mapa.DirectionBetweenCells(unit.cellX, unit.cellY, at.x, at.y);
  } else if (!unit.IsInMeleeReach(*target, d)) {
    return EndCommand(queue, true);
  }
  if (FaceFirst(unit, queue, d))
    return true;
  if (!HasAnimation(unit, kAnimAttack))
    return EndCommand(queue, true);
  return Post(unit, record, 8);
}

bool CommandShoot(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (Opening(unit, queue, phase, result))
    return result;
  if (unit.reloadCountdown != 0)
    return EndCommand(queue, true);
  uint32_t* w = record.state.w;
  const cPersonType* row = PersonRow(unit);
  if (row == nullptr)
    return EndCommand(queue, true);
  const bool namesUnit = (record.argA >> 16) == 0 && (record.argA & 0xFFFF) != 0;
  cUnit* target = namesUnit ? AttackSlotUnit(record.argA & 0xFFFF) : nullptr;
  MapCoord cell{PackedX(record.argA), PackedY(record.argA)};
  if (namesUnit) {
    if (target == nullptr || TargetReplaced(*target, record) || !target->IsAlive())
      return LoseTarget(unit, queue);
    cell = AimCell(*target);
    const bool flyingSoldier = target->soldier != nullptr && AttackFlies(*target);
    const bool walkingSoldier = target->soldier != nullptr && !AttackFlies(*target);
    if ((row->ata_Air == 0 && flyingSoldier) ||
        (row->Air_unit != 0 && walkingSoldier && row->ata_Ground == 0 && row->ata_Sea == 0))
      return LoseTarget(unit, queue);
  }
  const uint32_t towards = record.argB >> 16;
  MapCoord aimed = cell;
  if (towards != kTargetCell && towards < 8)
    gWorld.mapa.StepDirection(aimed, cell.x, cell.y, static_cast<int>(towards), 1);
  const uint8_t d = gWorld.mapa.DirectionBetweenCells(unit.cellX, unit.cellY, aimed.x, aimed.y);

  if (w[0] == 0) {
    if (row->Id != 2 && FaceFirst(unit, queue, d))
      return true;
    if (!HasAnimation(unit, kAnimAttack))
      return EndCommand(queue, true);
    w[0] = 1;
    return true;
  }
  if (w[0] == 1) {
    if (unit.soldier->CurrentProps.properties[sProperties::kMaxRange] >= 3 && FaceFirst(unit, queue, d))
      return true;
    if ((record.argB & kAimDirectly) == 0) {
      MapCoord approach;
      const int32_t range = target != nullptr && target->soldier == nullptr
                                ? FindApproachCell(unit, *target, approach)
                                : row->IsInRange(unit.cellX, unit.cellY, aimed.x, aimed.y);
      if (range != 0)
        return EndCommand(queue, true);
    }
    if (!AttackFlies(unit) && FlightLineBlocked(unit, aimed, target, !namesUnit))
      return EndCommand(queue, true);
    return Post(unit, record, 7);
  }
  return WaitPosted(unit, queue, record);
}

bool CommandCastSpell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (Opening(unit, queue, phase, result))
    return result;
  uint32_t* w = record.state.w;
  cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, static_cast<int32_t>(record.argB >> 16));
  if (spell == nullptr || spell->Behaviour == nullptr)
    return EndCommand(queue, true);
  cSpellBehaviour& behaviour = *spell->Behaviour;
  if (w[0] == kPosted) {
    if (StillRunning(unit, record))
      return true;
    return EndCommand(queue, true);
  }
  if (w[0] == 0) {
    // Out of range passes here and fails below: the order walks the caster into range.
    const int32_t check = behaviour.CanCast(&unit, record.argA, record.argC);
    if (check != kCastAllowed && check != kCastOutOfRange)
      return EndCommand(queue, true);
    if (FaceFirst(unit, queue, behaviour.GetCastDirection(&unit, record.argA, record.argC)))
      return true;
    if (!HasAnimation(unit, kAnimSpecial))
      return EndCommand(queue, true);
    w[0] = 1;
  }
  if (FaceFirst(unit, queue, behaviour.GetCastDirection(&unit, record.argA, record.argC)))
    return true;
  if (behaviour.CanCast(&unit, record.argA, record.argC) != kCastAllowed)
    return EndCommand(queue, true);
  return Post(unit, record, 6);
}

bool CommandStrikePosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  bool result = false;
  if (Opening(unit, queue, phase, result))
    return result;
  if (record.state.w[0] == kPosted)
    return WaitPosted(unit, queue, record);
  const uint8_t d =
      gWorld.mapa.DirectionBetweenCells(unit.cellX, unit.cellY, PackedX(record.argA), PackedY(record.argA));
  if (FaceFirst(unit, queue, d))
    return true;
  if (!HasAnimation(unit, kAnimAttack))
    return EndCommand(queue, true);
  return Post(unit, record, 9);
}

bool CommandBuildingAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (phase == 1)
    return EndCommand(queue, false);
  if (unit.reloadCountdown != 0)
    return EndCommand(queue, true);
  uint32_t* w = record.state.w;
  if (w[0] != 0) {
    if (StillRunning(unit, record))
      return true;
    return EndCommand(queue, true);
  }
  w[9] = unit.PostMicroOp((record.argB & kBuildingCasts) != 0 ? 6 : 7, record.argA, record.argB, record.argC);
  w[0] |= 1;
  return true;
}

void InstallAttackHandlers() {
  for (int32_t kind = 0; kind < 3; ++kind) {
    gUnitMicroOpTable[kind][6] = MicroCast;
    gUnitMicroOpTable[kind][7] = MicroFire;
    gUnitMicroOpTable[kind][8] = MicroStrike;
    gUnitMicroOpTable[kind][9] = MicroStrikeThing;
    gUnitCommandTable[kind][8] = CommandAttack;
  }
  gUnitMicroOpTable[3][6] = MicroBuildingCast;
  gUnitMicroOpTable[3][7] = MicroBuildingFire;
  gUnitCommandTable[3][8] = CommandBuildingAttack;
}
