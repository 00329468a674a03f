// The order functions through which the rest of the program gives a unit an order, the
// comparator of the interface's selection lists, and the movement order handlers of the order
// level of the unit machine.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Every function answers false and changes nothing for a null unit (or a null target it needs);
// otherwise it writes its records into the unit's order queue and answers true. append false
// replaces what the unit does, true queues behind it; orderFlag goes to the behaviour's order
// flag and, when set, ends patrol and escort.
bool OrderMoveTo(cUnit* unit, uint16_t x, uint16_t y, uint32_t moveFlags, uint32_t tolerance, bool append,
                 bool orderFlag);
bool OrderFollowUnit(cUnit* unit, cUnit* target, bool append, bool orderFlag);
bool OrderEnterUnit(cUnit* unit, cUnit* target, uint8_t enter, bool append, bool orderFlag);
bool OrderGoToUnit(cUnit* unit, cUnit* target, bool append, bool orderFlag);
// A record pushed as it is: no prefix, never replacing.
bool PushUnitOrder(cUnit* unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c);
bool OrderHarvestObjectAt(cUnit* unit, uint16_t x, uint16_t y, bool append, bool orderFlag);
bool OrderHarvestCellAt(cUnit* unit, uint16_t x, uint16_t y, bool append, bool orderFlag);
// False as well for a building whose slot is free (flags word 0).
bool OrderWorkInMine(cUnit* unit, cUnit* building, bool append, bool orderFlag);
bool OrderWorkAtBuilding(cUnit* unit, cUnit* building, uint16_t job, bool append, bool orderFlag);
// Bit 0 the command queue, bit 1 the order queue; OrderStop also empties the target handle.
bool OrderStop(cUnit* unit, uint32_t queueMask);
bool OrderAbortQueues(cUnit* unit, uint32_t queueMask);
// The raw forms: replace, prefix and push only. Kind mask bit 1 queues the ranged order, then
// bit 0 the melee one.
bool OrderAttackSoldierRaw(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                           bool orderFlag);
bool OrderAttackBuildingRaw(cUnit* unit, cUnit* target, uint32_t kindMask, uint32_t attackFlags, bool append,
                            bool orderFlag);
bool OrderAttackPositionRaw(cUnit* unit, uint16_t x, uint16_t y, uint32_t kindMask, uint32_t attackFlags,
                            bool append, bool orderFlag);
bool OrderRaw30(cUnit* unit, uint16_t x, uint16_t y, uint32_t workKind, bool flag, bool append, bool orderFlag);

// The comparator of the selection lists (a and b point at slot indices): heroes first, then by
// experience, units without a soldier part last; -1, 0 or 1.
int32_t CompareSelectedUnits(const void* a, const void* b);
// The key of that order: a higher rank sorts first; a unit without a soldier part (or a slot
// past the table) has the lowest, INT64_MIN, and ties with every other such unit.
int64_t SelectedUnitRank(uint32_t slot);

// Order handlers: (unit, order queue, running record, phase 0 run, 1 interrupted, 2 discarded).
bool OrderPassThrough(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderSetParameter(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderMoveToCell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderFollow(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderGoToBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderEnterBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderKeepAway(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderEmpty(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderSetWork(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// The attack and spell orders (unitattackorders.cpp): attack a soldier (17), a building (23),
// cast a spell (24) and attack a position (25), each with its form for buildings that shoot or
// cast; heal, repair, convert and occupy go through 17 and 23.
bool OrderAttackSoldier(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderTowerAttackSoldier(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderAttackBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderTowerAttackBuilding(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderCastSpell(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderBuildingCast(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderAttackPosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool OrderTowerAttackPosition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
void InstallAttackOrderHandlers();

// Fills the order table with the handlers above; the walk's start-up calls it.
void InstallOrderHandlers();
