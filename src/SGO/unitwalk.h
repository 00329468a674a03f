// Walking and path following of walkers (kind 0) and large walkers (kind 1): the micro-operations
// 5 (walk one cell) and 13 (step into a cell), and the commands that plan a path (1), take the
// found path (2), follow the route (3), step one cell (6) and reposition (13).
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Micro-operations: (unit, its microOp, phase 0 run or 1 cancel).
void MicroWalk(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroWalkLarge(cUnit& unit, UnitMicroOp& record, int32_t phase);
void MicroStep(cUnit& unit, UnitMicroOp& record, int32_t phase);

// Commands: (unit, command queue, running record, phase 0 run, 1 interrupted, 2 discarded).
bool CommandPlanPath(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandTakePath(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandFollowRoute(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandStep(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandStepLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
bool CommandReposition(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// The search settings of a plan's purpose (command 1, argument C): near distance, step window,
// whether the minimum limits are set and whether the extra cost map is read. A target unit's
// footprint (w, h) and the planner's range enter purposes 10 to 12.
struct PlanPurpose {
  float nearDistance;
  int32_t stepWindow;
  bool limits;
  bool penaltyGrid;
};
PlanPurpose PlanPurposeSettings(uint32_t purpose, const cUnit* target, int32_t range);

// A cell packed into one argument: x in bits 0-15, y in bits 16-31, without sign.
inline uint32_t PackCell(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16);
}
inline int32_t PackedX(uint32_t packed) { return static_cast<int32_t>(packed & 0xFFFFu); }
inline int32_t PackedY(uint32_t packed) { return static_cast<int32_t>(packed >> 16); }
