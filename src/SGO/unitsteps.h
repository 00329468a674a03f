// Small steps shared by the movement micro-operations and the command handlers of walkers and
// large walkers: the soldier part's person row and spell hold, the animation controllers, the
// footprint, and the command conventions (end, give up, post and wait).
#pragma once

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/roundingguard.h"

#include <cstdint>

namespace unitsteps {

// The source name of the units' check points.
inline constexpr const char* kSyncSource = "units";
// The active spell that holds a soldier fast.
inline constexpr int32_t kSpellHold = 14;
// Step and turn options: end quietly (bit 17) or end (bit 18) when the way is blocked.
inline constexpr uint32_t kEndQuietlyIfBlocked = 1u << 17;
inline constexpr uint32_t kEndIfBlocked = 1u << 18;

inline cPersonType* PersonRow(const cUnit& unit) {
  return unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
}

inline bool UnderSpellHold(const cUnit& unit) {
  const cSoldier* soldier = unit.soldier;
  return soldier != nullptr && soldier->SpellActive && soldier->SpellCount > kSpellHold &&
         soldier->SpellActive[kSpellHold] != 0;
}

inline cAnimSequence* Controller(const cUnit& unit, int32_t index) {
  const cPersonType* row = PersonRow(unit);
  return row != nullptr ? row->PersonSequences[index].Get() : nullptr;
}

// A controller from its start, the animation selected and its length recorded.
inline void StartController(cUnit& unit, cAnimSequence* controller, uint16_t lengthTag) {
  unit.animationController = controller;
  unit.animationTime = 0;
  int32_t rect[4];
  unit.SelectAnimation(rect);
  gSyncLog.RecordFloat(kSyncSource, lengthTag, controller != nullptr ? controller->GetLength() : 0.0f);
}

inline cAnimSequence* Running(const cUnit& unit) {
  return static_cast<cAnimSequence*>(unit.animationController);
}

// One step of the running controller with the animation selected again, the time recorded
// before and after; true when it has reached its end (no controller never ends).
inline bool AdvanceController(cUnit& unit, float step, uint16_t beforeTag, uint16_t afterTag) {
  cAnimSequence* controller = Running(unit);
  gSyncLog.RecordFloat(kSyncSource, beforeTag, unit.animationTime);
  if (controller != nullptr)
    controller->Advance(unit.animationTime, step);
  int32_t rect[4];
  unit.SelectAnimation(rect);
  gSyncLog.RecordFloat(kSyncSource, afterTag, unit.animationTime);
  return controller != nullptr && controller->IsAtEnd(unit.animationTime);
}

// The footprint of the unit's current animation record (1 x 1 without one).
inline void Footprint(const cUnit& unit, int32_t& w, int32_t& h) {
  const sObjectDefinition* shape = unit.CurrentAnimation();
  w = shape != nullptr ? shape->Size_LT : 1;
  h = shape != nullptr ? shape->Size_RT : 1;
}

// Ends the running command.
inline bool EndCommand(UnitControlInfo& queue, bool result) {
  queue.active = 0;
  return result;
}

// Gives the command up: the queue aborted and interrupted, no steps left on the route.
inline bool GiveUp(cUnit& unit, UnitControlInfo& queue) {
  queue.AbortAll();
  queue.SetInterrupt(true);
  unit.routeRemaining = 0;
  return EndCommand(queue, true);
}

// Whether the micro-operation of the record's ticket still runs.
inline bool StillRunning(const cUnit& unit, const UnitMicroOp& record) {
  return !unit.MicroOpFinished(record.state.w[9]);
}

// Posts the micro-operation with the record's arguments and waits for it.
inline bool PostAndWait(cUnit& unit, UnitMicroOp& record, int32_t code) {
  record.state.w[9] = unit.PostMicroOp(code, record.argA, record.argB, record.argC);
  record.state.w[0] |= 1;
  return true;
}

// Moves the unit's slot between the soldier block lists when its cell left the old block.
inline void MoveBetweenBlocks(const cUnit& unit, int32_t oldX, int32_t oldY) {
  const int32_t from = cMapa::BucketOf(oldX, oldY), to = cMapa::BucketOf(unit.cellX, unit.cellY);
  if (from == to || from < 0 || to < 0 || from >= cMapa::kBuckets || to >= cMapa::kBuckets)
    return;
  cMapa& map = gWorld.mapa;
  map.soldierBuckets[from].erase(static_cast<uint16_t>(unit.slotIndex));
  map.soldierBuckets[to].insert(static_cast<uint16_t>(unit.slotIndex));
}

// The speed limit of a step defaults to the integer part of the move parameter.
inline void DefaultSpeedLimit(const cUnit& unit, UnitMicroOp& record) {
  if ((record.argC & 0xFFFF) == 0) {
    TruncatingRoundingGuard guard;
    record.argC |= static_cast<uint32_t>(static_cast<int32_t>(unit.moveParameter)) & 0xFFFF;
  }
}

} // namespace unitsteps
