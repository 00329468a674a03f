// Movement of flyers (kind 2): they follow the straight track of their flight object instead
// of a path, turn through an animation, idle with flapping wings and are lifted to the flight
// altitude of the row they fly over. The micro-operations run on every computer; the commands
// run on the simulating computer.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Micro-operations: (unit, its microOp, phase 0 run or 1 cancel).
void MicroFlyTo(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStandFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnLeftFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnRightFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroWalkFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStepFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase);

// Commands: (unit, command queue, running record, phase 0 run, 1 interrupted, 2 discarded).
bool CommandIdleFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandPlanPathFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandFollowRouteFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnLeftFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnRightFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandStepFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandRepositionFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// The world update's lift of a soldier of an air-unit type away from its target height: one step
// of its vertical direction toward the target, the flight offset fading by a tenth; the update
// that reaches or passes the target sets the height to it and the direction to 0. Reaching it
// on the way up also clears the drop flags of its behaviour and takes the soldier off its ground
// cells. Nothing for other units, at the target or while the vertical direction is 0.
void LiftAirSoldier(cUnit& unit);

// Puts the flyer handlers into the micro-operation and command tables.
void InstallFlyerHandlers();
