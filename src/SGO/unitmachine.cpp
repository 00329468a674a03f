// The unit machine: one update of a unit (its requests applied, its micro-operation run, then
// on the simulating computer its orders and commands), the request slots with their tickets,
// the unit micro-operation message that carries the requests to the other computers, the
// continuation of a unit's path search, and the world update's unit pass.
#include "SGO/unitmachine.h"
#include "SGO/unitsyncrecords.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/unitflyer.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "ai/astar.h"
#include "ai/pathpool.h"
#include "directx/display.h"
#include "platform/debugoutput.h"
#include "utils/dbgsync.h"
#include "utils/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Drives each unit through a loop of requests and actions. Tick moves the requests waiting in the
// slots into the running micro-operation, calls its handler, continues the path search and then,
// where the unit is simulated, runs orders and commands. Their handlers post new requests through
// PostMicroOp, which wait in the slots for the next Tick; in a network game the end of Tick also
// writes them into a message, from which the receivers fill their own slots. The slots are filled
// from the front without gaps, and both the writer and the sending test rely on that.
constexpr int32_t kMaxHandlerCalls = 20;
constexpr uint8_t kForcedCommand = 11;
constexpr uint32_t kTypUnit = 3;
constexpr uint32_t kAlwaysUpdatedBit = 0x800;

bool IsProbe(const cUnit& unit) { return unit.slotIndex >= static_cast<uint32_t>(cObjekty::kFirstProbeSlot); }

// The top four bits of netWord name the simulating computer. Only the low four bits of the local
// id are compared, so ids 1 and 17 would count as the same.
bool SimulatedHere(const cUnit& unit) { return (unit.netWord >> 28) == (gLocalComputerId & 0xF); }

// Takes the oldest entry out of a ring buffer; the caller makes sure that count is above 0. With
// capacity 8 a head of 7 goes on to 0. The active and interrupt flags are left to RunCommandLevel.
void PopOldest(UnitControlInfo& queue) {
  queue.Waiting(0).CopyTo(queue.running);
  queue.head = (queue.head + 1) % queue.capacity;
  --queue.count;
}

// Level 0 reads the command table, other levels the order table. An empty table entry also comes
// back as null, which makes RunCommandLevel drop the entry.
UnitQueueHandler HandlerFor(int32_t level, int32_t kind, uint8_t code) {
  // Codes past the tables (from a saved record) have no handler.
  if (kind < 0 || kind >= kUnitKinds || code >= kUnitQueueCodes)
    return nullptr;
  return level == 0 ? gUnitCommandTable[kind][code] : gUnitOrderTable[kind][code];
}

// Writes byte by byte, low byte first, so the message does not depend on the machine's byte order
// or alignment: 0x0123 becomes 23 01. The caller's pointer moves on.
void PutLE16(uint8_t*& p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p += 2;
}

void PutLE32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
  p += 4;
}

// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24 as
// an int would run into the sign bit.
uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The slots are applied in order, so of several requests the last one wins. A new micro-operation
// (states 1 to 8) replaces the running one without a cancel call; only state 9 calls the handler
// with phase 1 before clearing it. Empty slots match no branch.
void ApplyRequestSlots(cUnit& unit, int32_t kind) {
  for (AAOModifA::Slot& slot : unit.requests.slots) {
    const int32_t state = slot.requestState;
    if (state >= 1 && state <= 8) {
      unit.microOp.Clear();
      unit.microOp.code = 255;
      if (slot.request.code < 255) {
        unit.microOp.code = slot.request.code;
        unit.microOp.argA = slot.request.argA;
        unit.microOp.argB = slot.request.argB;
        unit.microOp.argC = slot.request.argC;
      }
    } else if (state == 9) {
      if (unit.microOp.code < 255) {
        UnitMicroOpHandler handler =
            unit.microOp.code < kUnitMicroOpCodes ? gUnitMicroOpTable[kind][unit.microOp.code] : nullptr;
        if (handler != nullptr)
          handler(unit, unit.microOp, 1);
      }
      unit.microOp.Clear();
      unit.microOp.code = 255;
    } else if (state == 10 && unit.soldier != nullptr) {
      // State 10 carries the new total of experience, not an increase. It is stored before LevelUp
      // is called, and the log notes the values on both sides.
      gSyncLog.RecordMark(kUnitSyncSource, 10761);
      gSyncLog.RecordInt(kUnitSyncSource, 10762, unit.soldier->Zkusenost);
      unit.soldier->Zkusenost = slot.requestValue;
      gSyncLog.RecordMark(kUnitSyncSource, 10764);
      unit.soldier->LevelUp();
      gSyncLog.RecordInt(kUnitSyncSource, 10766, unit.soldier->Uroven);
    }
  }
}

// The visibility in which other players see an invisible soldier (the current block's byte)
// moves toward the one its values give it (the base block's byte) by at most 10 per update.
// A soldier that is no longer invisible drops the byte, as a new soldier has none: left at a
// revealed 127 it would go on showing a visible soldier half seen to its enemies.
void FadeVisibility(cSoldier& soldier) {
  constexpr int32_t kFadeStep = 10;
  NotedField<uint8_t>& current = soldier.CurrentProps.visibilityOverride;
  const int32_t target = soldier.BaseProps.visibilityOverride;
  if (soldier.CurrentProps.invisible == 0) {
    current = 0;
    return;
  }
  // The sums are made in 32 bits, so 250 + 10 cannot wrap round the byte, and min and max stop at
  // the target: from 95 toward 100 the step gives 100, not 105.
  const int32_t now = current;
  if (now < target)
    current = static_cast<uint8_t>(std::min(now + kFadeStep, target));
  else if (now > target)
    current = static_cast<uint8_t>(std::max(now - kFadeStep, target));
}

} // namespace

// ---- requests ------------------------------------------------------------------------------

uint32_t cUnit::PostMicroOp(int32_t code, uint32_t a, uint32_t b, uint32_t c) {
  // The first free slot takes the request, and nothing happens to the unit until ApplyRequestSlots
  // runs in the next Tick. Code -1 asks for a cancel of the running micro-operation.
  for (AAOModifA::Slot& slot : requests.slots) {
    if (slot.requestState != 0)
      continue;
    if (code == -1) {
      slot.requestState = 9;
    } else {
      // The state doubles as a mask of the arguments that are not zero, plus 1 because 0 means a
      // free slot. With A and C set it is (1 | 4) + 1 = 6, and the message then leaves B out.
      slot.requestState = ((a != 0 ? 1 : 0) | (b != 0 ? 2 : 0) | (c != 0 ? 4 : 0)) + 1;
      slot.request.Set(static_cast<uint8_t>(code), a, b, c);
    }
    break;
  }
  // With every slot taken the request is dropped; the waiting handler still gets a new ticket,
  // so it sees its action as over at its next call, alike on every computer.
  return ++microOpSerial;
}

// Replaces the micro-operation at once, past the slots: the old one gets no cancel call, no
// message entry arises, and the ticket returned is the current one, not a new one.
uint32_t cUnit::SetMicroOpNow(uint8_t code, uint32_t a, uint32_t b, uint32_t c) {
  microOp.Clear();
  microOp.code = 255;
  if (code != 255) {
    microOp.code = code;
    microOp.argA = a;
    microOp.argB = b;
    microOp.argC = c;
  }
  return microOpSerial;
}

// Code 255 is what Tick takes for no micro-operation. Handlers call this when their action is
// over; the ticket stays as it is.
void cUnit::EndMicroOp() {
  microOp.Clear();
  microOp.code = 255;
}

void cUnit::MarkBlocked() {
  blockedFrame = gDisplay.FrameCounter;
  blockedStep = BlockedStepNow();
}

// The step is stored plus 1 because ContinuePathSearch uses 0 for not blocked: step 0 gives 1.
// Should the sum itself come to 0, 1 stands in for it.
uint32_t cUnit::BlockedStepNow() { return gWorld.gameStep + 1 != 0 ? gWorld.gameStep + 1 : 1; }

// ---- the update ----------------------------------------------------------------------------

bool cUnit::Tick() {
  gSyncLog.RecordValue(kUnitSyncSource, kUnitRecordStep, gWorld.gameStep);
  gSyncLog.RecordValue(kUnitSyncSource, kUnitRecordSlot, slotIndex);
  gSyncLog.RecordValue(kUnitSyncSource, kUnitRecordSerial, serial);
  if (soldier != nullptr) {
    gSyncLog.RecordInt(kUnitSyncSource, kUnitRecordExperience, soldier->Zkusenost);
    gSyncLog.RecordInt(kUnitSyncSource, kUnitRecordHitPoints, soldier->CurrentProps.properties[2]);
    const sObjectDefinition* shown = CurrentAnimation();
    gSyncLog.RecordInt(kUnitSyncSource, kUnitRecordAnimation, shown != nullptr ? shown->id : 0);
    gSyncLog.RecordInt(kUnitSyncSource, kUnitRecordDirection, direction);
  }
  gSyncLog.RecordMark(kUnitSyncSource, 10710);
  // Probe slots leave their sync records but are not updated, so their slots, queues and counters
  // stay untouched here.
  if (IsProbe(*this))
    return false;
  if (reloadCountdown != 0)
    --reloadCountdown;
  const int32_t kind = commands.GetUnitKind();
  bool busy = true;

  // In a network game, requests that reached the slots before the unit's first tick are thrown
  // away. The flag drops at the end of this update, so later requests are kept.
  if (gWorld.IsNetworkGame() && firstTick != 0)
    for (AAOModifA::Slot& slot : requests.slots)
      slot = AAOModifA::Slot();

  gSyncLog.RecordValue(kUnitSyncSource, 10732, requests.lastTick);
  gSyncLog.RecordInt(kUnitSyncSource, 10733, requests.slots[0].requestState);
  gSyncLog.RecordInt(kUnitSyncSource, 10734, requests.slots[0].request.code);
  gSyncLog.RecordInt(kUnitSyncSource, 10735, microOp.code);
  gSyncLog.RecordBool(kUnitSyncSource, 10736, building != nullptr ? 1 : 0);
  ApplyRequestSlots(*this, kind);
  gSyncLog.RecordInt(kUnitSyncSource, 10772, microOp.code);
  // Emptied before the handler runs, so that requests posted by the micro-operation or by the
  // commands below survive until the next tick.
  requests.Clear();

  if (microOp.code < 255) {
    // Codes past the table (a saved or received record) are empty entries.
    UnitMicroOpHandler handler =
        microOp.code < kUnitMicroOpCodes ? gUnitMicroOpTable[kind][microOp.code] : nullptr;
    if (handler != nullptr)
      handler(*this, microOp, 0);
    else
      EndMicroOp();
  }

  // Judged before the orders and commands run, so the result tells how the unit entered this part
  // of the update. A running idle command, code 0, does not count as busy.
  if ((commands.active == 0 || commands.running.code == 0) && commands.count == 0)
    busy = false;
  // Runs ahead of the command levels, so a command waiting for a path sees the finished search in
  // the same tick.
  ContinuePathSearch();
  if (GameTimeMs() > 0 && soldier != nullptr)
    FadeVisibility(*soldier);
  if (orders.count == 0 && commands.count == 0 && commands.active == 0)
    ReleasePathObject(pathObject);

  if (SimulatedHere(*this) && insideHolder == 0) {
    // Orders go first, so a command that an order handler queues can start in this same tick.
    RunCommandLevel(kind, 1);
    if (forcedCommand.code == 0 || !IsAlive()) {
      RunCommandLevel(kind, 0);
    } else {
      UnitMicroOp next;
      const bool has = commands.GetCurrent(next);
      // A forced command that is already current with the same arguments just runs on. Without
      // this comparison the branch below would abort and restart it on every tick.
      if (has && next.code == kForcedCommand && next.argA == forcedCommand.argA &&
          next.argB == forcedCommand.argB && next.argC == forcedCommand.argC) {
        RunCommandLevel(kind, 0);
      } else {
        // Both flags go down before AbortAll and Append and up again afterwards, so these two
        // calls meet an unlocked queue.
        commands.locked = 0;
        commands.immediate = 0;
        commands.AbortAll();
        commands.Append(forcedCommand);
        // A command still active gets its next call with phase 1. Taking the forced command from
        // the queue clears the flag again, so that one starts with phase 0.
        commands.interrupt = 1;
        commands.stopIdle = 1;
        commands.locked = 1;
        commands.immediate = 1;
        RunCommandLevel(kind, 0);
      }
    }
  }

  requests.lastTick = gWorld.gameStep;
  // Pending experience of -1 means none. It comes after the command levels, so their requests get
  // the slots first; if all four are taken, the value stays pending and is tried again next tick.
  if (soldier != nullptr && soldier->PendingExperience != soldier->Zkusenost &&
      soldier->PendingExperience != -1) {
    for (AAOModifA::Slot& slot : requests.slots)
      if (slot.requestState == 0) {
        slot.requestState = 10;
        slot.requestValue = soldier->PendingExperience;
        soldier->PendingExperience = -1;
        break;
      }
  }
  // The slots stay filled after the message is written: this computer applies them at its own next
  // Tick, as the receivers do with their copies.
  if (gWorld.IsNetworkGame() && SimulatedHere(*this) && requests.slots[0].requestState != 0) {
    uint8_t* out = gWorld.ReserveMessage(kUnitMessageMaxBytes);
    if (out != nullptr)
      gWorld.CommitMessage(WriteUnitMicroOpMessage(*this, out));
  }
  firstTick = 0;
  return busy;
}

// Runs one queue until a handler returns true, which means wait for the next tick. After false the
// loop goes on: with active at 0 the next entry is taken, otherwise the same handler is called
// again.
bool cUnit::RunCommandLevel(int32_t kind, int32_t level) {
  UnitControlInfo& queue = level == 0 ? commands : orders;
  bool result = false;
  int32_t calls = 0;
  while (IsAlive()) {
    if (queue.active == 0) {
      if (level == 1) {
        // Cleared whenever no order is active, even if none is waiting, so no order starts with
        // the targets of the one before.
        for (uint32_t& word : orderTargets)
          word = 0;
        if (queue.count == 0)
          return result;
        PopOldest(queue);
        queue.stopIdle = 0;
        // Tells the computer player's next pass that the unit took up a new order.
        NewOrderFlag = 1;
      } else {
        // Each round that is skipped takes a command off the queue, so under the spell the loop
        // ends either at the forced command or in one of the returns for an empty queue.
        for (;;) {
          if (queue.count > 0) {
            PopOldest(queue);
          } else {
            // The flag holds back the idle command once: the level ends here without starting it,
            // and the next pass with an empty queue may idle again.
            if (queue.stopIdle != 0) {
              queue.stopIdle = 0;
              return result;
            }
            if (building != nullptr) {
              queue.stopIdle = 0;
              return result;
            }
            if (unitsteps::UnderSpellHold(*this))
              return result;
            // The idle command keeps the arguments B and C of the record before it.
            queue.running.code = 0;
            queue.running.argA = 0;
            queue.running.requeued = 0;
            queue.running.state.Clear();
            ReleasePathObject(pathObject);
          }
          // Under spell 14 waiting commands vanish unheard until the fall comes up.
          if (unitsteps::UnderSpellHold(*this) && queue.running.code != kForcedCommand)
            continue;
          break;
        }
        queue.stopIdle = 0;
      }
      queue.active = 1;
      queue.interrupt = 0;
    }
    UnitQueueHandler handler = HandlerFor(level, kind, queue.running.code);
    if (handler == nullptr) {
      queue.active = 0;
      continue;
    }
    // The idle command also counts as interrupted while stopIdle is set, so it can give way to
    // something else. The interrupt flag is cleared before the call, so a handler sees it once and
    // may set it anew.
    const bool interrupted = queue.interrupt != 0 || (queue.running.code == 0 && queue.stopIdle != 0);
    queue.interrupt = 0;
    result = handler(*this, queue, queue.running, interrupted ? 1 : 0);
    if (result)
      return result;
    // The count is raised before the test, so the 21st call that returns false ends the level. The
    // queue keeps its state and goes on next tick.
    if (++calls > kMaxHandlerCalls)
      return result;
  }
  return result;
}

// ---- path search ---------------------------------------------------------------------------

void cUnit::ContinuePathSearch() {
  if (searchState != cAStar::kSearching)
    return;
  // Without its path object the search cannot go on; the state returns to 0, so nobody waits for a
  // result.
  if (pathObject == nullptr) {
    searchState = 0;
    return;
  }
  sAStarNode* result = nullptr;
  // A found path ends a run of repeated requests, so the region-guided start keeps its legs.
  searchState = static_cast<uint32_t>(pathObject->RunAndClearFlag(200, 50, result));
  if (searchState == cAStar::kSearching)
    return;
  if (searchState == cAStar::kFailed) {
    MarkBlocked();
  } else {
    blockedFrame = 0;
    blockedStep = 0;
  }
  // The goal is the one the unit asked for, as the region-guided start remembered it (not the
  // waypoint a leg heads for); a result node replaces it with the cell its path reaches.
  foundPathGoalX = pathObject->guidance.goalX;
  foundPathGoalY = pathObject->guidance.goalY;
  // A finished search without a result node leaves the found path as it is.
  if (result == nullptr && searchState == cAStar::kFound) {
    ReleasePathObject(pathObject);
    return;
  }
  // From here on the old path is replaced. A failed search may still bring a node, and its path is
  // stored; without a node the path is left empty.
  foundPath.clear();
  foundPathPosition = 0;
  foundPathLength = 0;
  if (result != nullptr) {
    const int32_t length = static_cast<int32_t>(result->Steps());
    // One byte more than the path, all 255, so the end mark is already in place: a path of three
    // steps takes four bytes.
    foundPath.assign(static_cast<size_t>(length) + 1, 255);
    foundPathLength = length;
    foundPathGoalX = result->X();
    foundPathGoalY = result->Y();
    // The nodes link from the goal back to the start, so the path is filled from its end: the node
    // with 3 steps writes index 2. The start node has no parent and writes nothing, and the range
    // test keeps each write off the end mark.
    for (const sAStarNode* node = result; node != nullptr && node->parent != nullptr; node = node->parent) {
      const uint32_t steps = node->Steps();
      if (steps >= 1 && steps <= static_cast<uint32_t>(length))
        foundPath[steps - 1] = node->Direction();
    }
  }
  // A search for a target unit ends where the path first meets it.
  if (pathObject->targetUnit != 0 && foundPathLength != 0)
    CutFoundPathAtUnit(*this, cellX, cellY, static_cast<int32_t>(pathObject->targetUnit),
                       pathObject->FullKnowledge() != 0 ? 1 : 0, false);
  // Released last, because the goal, the target and the knowledge flag are read from it above.
  ReleasePathObject(pathObject);
}

// Walks the found path from its first byte, so x and y must be the cell where the path begins. If
// the unit is not met, the path stays unchanged.
void CutFoundPathAtUnit(cUnit& unit, int32_t x, int32_t y, int32_t id, int32_t layer, bool backOff) {
  const cMapa& map = gWorld.mapa;
  auto holds = [&](int32_t cx, int32_t cy) {
    if (!map.IsInsideMap(cx, cy))
      return false;
    const MapCell& cell = map.Cell(cx, cy);
    const bool seen = map.SightGrid && map.SightGrid[cMapa::GridIndex(cx, cy)] != 0;
    // Layer 1 looks at the true contents everywhere; otherwise only cells in sight show them, and
    // the rest show what is remembered. The sign of the occupant does not matter.
    const CellContents& shown = layer == 1 || seen ? cell.contents : cell.remembered;
    return std::abs(static_cast<int32_t>(shown.occupant)) == id;
  };
  MapCoord at{x, y};
  for (int32_t k = 0;; ++k) {
    if (holds(at.x, at.y)) {
      // Say the unit is met after k = 2 steps. Plainly, the length becomes 2 and the goal is the
      // unit's own cell. With backOff the length becomes 1 and the goal is the cell before it,
      // found by stepping in the opposite direction: 6 gives (6 + 4) & 7 = 2.
      if (backOff && k >= 1) {
        const uint8_t last = unit.foundPath[static_cast<size_t>(k - 1)];
        unit.foundPathLength = k - 1;
        unit.foundPath[static_cast<size_t>(k - 1)] = 255;
        MapCoord back;
        map.StepDirection(back, at.x, at.y, (last + 4) & 7, 1);
        at = back;
      } else {
        unit.foundPathLength = k;
        unit.foundPath[static_cast<size_t>(k)] = 255;
      }
      unit.foundPathGoalX = at.x;
      unit.foundPathGoalY = at.y;
      return;
    }
    // Tested after the look at the cell, so the last cell of the path is examined too. The end
    // mark 255 stops the walk just below.
    if (k >= unit.foundPathLength || static_cast<size_t>(k) >= unit.foundPath.size())
      return;
    const uint8_t dir = unit.foundPath[static_cast<size_t>(k)];
    if (dir > 7)
      return;
    MapCoord next;
    map.StepDirection(next, at.x, at.y, dir, 1);
    at = next;
  }
}

// The result refers to the unit's own fields, so writing through it changes the unit, and it must
// not outlive the unit.
RouteFields WalkedRoute(cUnit& unit) {
  return {unit.routeState, unit.route, unit.routePosition, unit.routeRemaining};
}

RouteFields FoundPath(cUnit& unit) {
  return {unit.searchState, unit.foundPath, unit.foundPathPosition, unit.foundPathLength};
}

void MoveRoute(const RouteFields& to, const RouteFields& from) {
  // Moving a route onto itself would end with the clean-up below emptying it.
  if (&to.buffer == &from.buffer)
    return;
  to.buffer = std::move(from.buffer);
  // A vector that was moved from has unspecified contents, so it is emptied explicitly to match
  // the zeroed state and length.
  from.buffer.clear();
  from.buffer.shrink_to_fit();
  to.state = from.state;
  to.cursor = from.cursor;
  to.length = from.length;
  from.state = 0;
  from.cursor = 0;
  from.length = 0;
}

int32_t AppendRouteBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& from, int32_t length,
                         int32_t position, int32_t n) {
  // The stated length is trusted only as far as the buffer reaches. With length 5, position 3 and
  // n 4, two bytes are copied and 2 is returned.
  length = std::min(length, static_cast<int32_t>(from.size()));
  if (position < 0 || position >= length || n <= 0)
    return 0;
  const int32_t count = std::min(n, length - position);
  out.insert(out.end(), from.begin() + position, from.begin() + position + count);
  return count;
}

int32_t SpliceRoutes(std::vector<uint8_t>& route, int32_t routeLength, const std::vector<uint8_t>& other,
                     int32_t otherLength, int32_t aStart, int32_t aLen, int32_t bStart, int32_t bLen,
                     int32_t cStart, int32_t cLen) {
  if (aLen + bLen + cLen == 0) {
    if (!route.empty())
      platform::DebugOutput("GoSmerBase!=NULL\n");
    route.clear();
    route.shrink_to_fit();
    return 0;
  }
  // Built in a separate buffer, because the third part is still read from the old route. Route 0 0
  // 1 1 with a = (0, 1), b = (0, 2) from other 2 2 and c = (3, 1) gives 0 2 2 1 and the end mark
  // 255; the returned 4 leaves the mark out.
  std::vector<uint8_t> spliced;
  spliced.reserve(static_cast<size_t>(std::max(aLen, 0)) + static_cast<size_t>(std::max(bLen, 0)) +
                  static_cast<size_t>(std::max(cLen, 0)) + 1);
  int32_t length = AppendRouteBytes(spliced, route, routeLength, aStart, aLen);
  length += AppendRouteBytes(spliced, other, otherLength, bStart, bLen);
  length += AppendRouteBytes(spliced, route, routeLength, cStart, cLen);
  spliced.push_back(255);
  route = std::move(spliced);
  return length;
}

// ---- the message ---------------------------------------------------------------------------

int32_t WriteUnitMicroOpMessage(const cUnit& unit, uint8_t* out) {
  // Returns the number of bytes written, 0 when nothing is requested. A single request in state 6
  // takes 12 bytes: two for the slot, 0x86 for the state with the end bit, one for the code and
  // four each for A and C.
  if (unit.requests.slots[0].requestState == 0)
    return 0;
  uint8_t* p = out;
  PutLE16(p, unit.slotIndex);
  for (int32_t i = 0; i < 4; ++i) {
    const AAOModifA::Slot& slot = unit.requests.slots[i];
    const bool last = i == 3 || unit.requests.slots[i + 1].requestState == 0;
    const int32_t state = slot.requestState;
    *p++ = static_cast<uint8_t>((state & 0x7F) | (last ? 0x80 : 0));
    if (state >= 1 && state <= 8) {
      *p++ = slot.request.code;
      const int32_t bits = state - 1;
      if (bits & 1)
        PutLE32(p, slot.request.argA);
      if (bits & 2)
        PutLE32(p, slot.request.argB);
      if (bits & 4)
        PutLE32(p, slot.request.argC);
    } else if (state == 10) {
      PutLE32(p, static_cast<uint32_t>(slot.requestValue));
    }
    if (last)
      break;
  }
  return static_cast<int32_t>(p - out);
}

// Returns the bytes consumed, or -1 for a broken record. Slot 0 and the probe slots are refused.
int32_t ApplyRemoteMicroOps(const uint8_t* message, int32_t size, uint32_t sender) {
  if (size < 3)
    return -1;
  const uint32_t slotIndex = static_cast<uint32_t>(message[0]) | static_cast<uint32_t>(message[1]) << 8;
  if (slotIndex < 1 || slotIndex >= static_cast<uint32_t>(cObjekty::kFirstProbeSlot))
    return -1;
  // Parse into a copy first: a record cut short changes nothing.
  AAOModifA::Slot slots[4];
  int32_t at = 2;
  for (int32_t i = 0; i < 4; ++i) {
    if (at >= size)
      return -1;
    const uint8_t first = message[at++];
    const int32_t state = first & 0x7F;
    slots[i].requestState = state;
    if (state >= 1 && state <= 8) {
      if (at >= size)
        return -1;
      slots[i].request.code = message[at++];
      // The inverse of the state built in PostMicroOp: only arguments whose bit is set follow, the
      // others keep the value of a fresh slot.
      const int32_t bits = state - 1;
      uint32_t* args[3] = {&slots[i].request.argA, &slots[i].request.argB, &slots[i].request.argC};
      for (int32_t k = 0; k < 3; ++k) {
        if ((bits & (1 << k)) == 0)
          continue;
        if (at + 4 > size)
          return -1;
        *args[k] = GetLE32(message + at);
        at += 4;
      }
    } else if (state == 10) {
      if (at + 4 > size)
        return -1;
      slots[i].requestValue = static_cast<int32_t>(GetLE32(message + at));
      at += 4;
    }
    if ((first & 0x80) != 0)
      break;
    // Four requests without the end mark: the record is broken.
    if (i == 3)
      return -1;
  }
  cUnit& unit = gWorld.objekty.units[slotIndex];
  // Only the computer that simulates a unit decides for it; another's record is dropped with
  // one line that names the computer.
  if ((unit.netWord >> 28) != (sender & 0xF)) {
    LogPrintf("mok.log", "network: unit record for slot %u from computer %u dropped: not its unit\n", slotIndex, sender);
    // The length is returned rather than -1, so the list reader steps over this record and goes on
    // with the next.
    return at;
  }
  // All four slots are overwritten, the empty ones too, so requests still waiting there are
  // replaced. The unit's next Tick applies them.
  for (int32_t i = 0; i < 4; ++i)
    unit.requests.slots[i] = slots[i];
  return at;
}

int32_t ApplyRemoteMicroOpList(const uint8_t* messages, int32_t size, uint32_t sender) {
  int32_t at = 0;
  for (;;) {
    if (at + 2 > size)
      return -1;
    // Two zero bytes end the list; they cannot be mistaken for a record, as slot 0 is refused. The
    // mark counts in the returned size. When a later record is broken, those before it remain
    // applied.
    if (messages[at] == 0 && messages[at + 1] == 0)
      return at + 2;
    const int32_t read = ApplyRemoteMicroOps(messages + at, size - at, sender);
    if (read < 0)
      return -1;
    at += read;
  }
}

// ---- the world update's unit pass ----------------------------------------------------------

bool WorldSoldierPass(float* slice) {
  cPlayer* const local = gGame.ConsolePlayer;
  bool moreTimeWanted = false;
  int32_t counted = 0;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr;) {
    // Noted before the tick, so the walk can go on even if the update takes this unit out of the
    // list.
    cUnit* next = unit->nextInList;
    const sObjectDefinition* shown = unit->CurrentAnimation();
    if (unit->IsAlive() && shown != nullptr && static_cast<uint32_t>(shown->kind) == kTypUnit) {
      LiftAirSoldier(*unit);
      cAStar* search = unit->pathObject;
      if (search != nullptr) {
        const bool ownLocal = unit->soldier != nullptr && unit->soldier->OwnerPlayer == local;
        // Searches of the local player's soldiers run with twice the time scale of the others. The
        // slice is shared by all soldiers of the pass, while pathBudget belongs to the unit.
        search->timeScale = ownLocal ? 0.1f : 0.05f;
        search->timeBudgetA = slice;
        search->timeBudgetB = &unit->pathBudget;
      }
      unit->Tick();
      // Read again, because the tick may have released the search or begun another. The budget
      // pointers are then taken back, so none to the caller's slice is left behind.
      search = unit->pathObject;
      if (search != nullptr) {
        search->timeBudgetA = nullptr;
        search->timeBudgetB = nullptr;
      }
      // Only a search that is still running and whose unit has budget left asks the caller for
      // more time.
      if (unit->pathBudget > 0 && search != nullptr && search->State() == cAStar::kSearching)
        moreTimeWanted = true;
      if (++counted % 30 == 0)
        gDisplay.UpdateCursor();
    }
    unit = next;
  }
  return moreTimeWanted;
}

void WorldBuildingPass() {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr;) {
    cUnit* next = unit->nextInList;
    const cBuildingType* type = unit->building != nullptr ? unit->building->buildingType : nullptr;
    // Outside network games a building without orders is skipped unless its type carries the bit,
    // so its requests and commands wait meanwhile.
    if (gWorld.IsNetworkGame() || (type != nullptr && (type->tag & kAlwaysUpdatedBit) != 0) ||
        unit->orders.HasCommands())
      unit->Tick();
    unit = next;
  }
}

void RefillSoldierPathBudgets() {
  cPlayer* const local = gGame.ConsolePlayer;
  // The budget is set, not added to, so unused time does not pile up. The local player's soldiers
  // get ten times that of the others.
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    unit->pathBudget = unit->soldier != nullptr && unit->soldier->OwnerPlayer == local ? 0.3f : 0.03f;
}

void ClearOrderChangedMarks() {
  for (cUnit* head : {gWorld.soldierListHead, gWorld.buildingListHead})
    for (cUnit* unit = head; unit != nullptr; unit = unit->nextInList)
      unit->behaviour.orderChanged = 0;
}
