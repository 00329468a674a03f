// The small movement steps of walkers (kind 0) and large walkers (kind 1): the micro-operations
// 1 (fly to a cell, which walkers end at once), 2 (stand), 3 and 4 (turn left and right), and
// the commands 0 (idle), 4 and 5 (turn one step) and 12 (face a direction) that drive them.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Micro-operations: (unit, its microOp, phase 0 run or 1 cancel).
void MicroFinish(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStand(cUnit& unit, UnitMicroOp& record, int32_t phase);
// The stand's third argument carries whether the soldier fells trees (kStandFellsTrees): the job
// lives only on the computer that simulates the soldier, the stand runs on every computer and
// reads it there. StandArgC gives the argument the idle command posts.
inline constexpr uint32_t kStandFellsTrees = 1u << 31;
uint32_t StandArgC(const cUnit& unit, uint32_t argC);
void MicroStandLarge(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnLeft(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnRight(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnLeftLarge(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroTurnRightLarge(cUnit& unit, UnitMicroOp& record, int32_t phase);

// Commands: (unit, command queue, running record, phase 0 run, 1 interrupted, 2 discarded).
bool CommandIdle(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnLeft(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnRight(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnLeftLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTurnRightLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandFace(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// The indices of a person type's animation controllers that these steps use.
enum UnitController : int32_t {
  kControllerStand = 0,
  kControllerIdleVariant = 1,
  kControllerWalk = 3,
  kControllerAttack = 4,
  kControllerSpecialIdle = 6,
  kControllerSpecial = 6,
  kControllerTurnRight = 8,
  kControllerTurnLeft = 9,
};
