// Fighting: the reach and aim queries that the attack orders and commands ask, the attack
// micro-operations that deal a blow, cast a spell or start shots (6 cast, 7 fire, 8 strike,
// 9 strike a map thing, and the two building forms), and command 8, which turns a unit to its
// target, checks reach or range and posts one of them.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Reach and aim (unitreach.cpp). None of them changes the world.
// Whether a ranged attacker can already reach the target's footprint: 0 in range, 1 beyond the
// maximum range, 2 nearer than the minimum; out is the footprint cell to aim at. The aim of a
// larger target draws from the program's generator, so this runs only on the simulating
// computer.
int32_t FindApproachCell(const cUnit& attacker, const cUnit& target, MapCoord& out);
// Whether the unit in slot |slot| is about to leave its cell (its running or next command is the
// step, 6) or stands more than 4 cells from (x, y); never for a building or an empty slot.
bool IsUnitNearCellOrStepping(int32_t slot, int32_t x, int32_t y);

// The attack micro-operations (unitstrike.cpp): (unit, its microOp, phase 0 run or 1 cancel).
void MicroCast(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroFire(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStrike(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStrikeThing(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroBuildingCast(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroBuildingFire(cUnit& unit, UnitMicroOp& record, int32_t phase);

// The melee blow of an attacker against a soldier: the attack with its creature bonus, an
// exploding six against the victim's own roll when it faces the attacker, less its defence; at
// least 1. Draws from the victim's generator; a poisoning attacker poisons the victim.
int32_t MeleeDamage(cUnit& attacker, cUnit& victim);

// The speed and arc of the shot that the unit's attack pictures start for its facing; 16 and
// 0.1 when they start none.
void AttackShotFlight(const cUnit& unit, int32_t& speed, float& arc);

// Command 8 (unitattack.cpp): the dispatch by argument B bits 0-3 to the melee blow (1), the
// shot (2), the spell (4) and the blow at a map position (8), and the building's form.
bool CommandAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandMeleeAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandShoot(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandCastSpell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandStrikePosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandBuildingAttack(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Fills the micro-operation and command tables with the handlers above; the walk's start-up
// calls it.
void InstallAttackHandlers();
