// Standing, idling and turning of walkers and large walkers, and the commands that ask for
// them. The micro-operations run on every computer and draw only from the unit's generator;
// the commands run on the simulating computer.
#include "SGO/unitmoves.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "directx/display.h"
#include "utils/dbgsync.h"

namespace {

using namespace unitsteps;

// Whether a soldier may play the special idle: no shooter of bit 2, no hero, no mana and no
// tree felling. The job is held only by the computer that simulates the soldier, so the stand
// reads it from its own record, where that computer's idle command put it.
bool QualifiesForSpecialIdle(const cUnit& unit, const UnitMicroOp& record) {
  const cSoldier* soldier = unit.soldier;
  const cPersonType* row = PersonRow(unit);
  if (soldier == nullptr || row == nullptr)
    return false;
  return (row->TypyUtoku & 4) == 0 && soldier->HeroRow == nullptr && soldier->BaseProps.properties[10] == 0 &&
         (record.argC & kStandFellsTrees) == 0;
}

// Turns one eighth within a single update: the direction changes, the animation is chosen again
// and the micro-operation ends. The mask wraps the direction both ways: from 0 a delta of -1 gives
// -1 & 7 = 7, and from 7 a delta of 1 gives 8 & 7 = 0. The tags differ between left and right, so
// the sync log tells the two turns apart.
void TurnWalker(cUnit& unit, int32_t delta, uint16_t beforeTag, uint16_t afterTag) {
  gSyncLog.RecordValue(kSyncSource, beforeTag, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, beforeTag + 1);
  unit.direction = static_cast<uint8_t>((unit.direction + delta) & 7);
  int32_t rect[4];
  // Must follow the change of direction, because the choice is made for the unit as it stands now.
  // The rectangle is not read here.
  unit.SelectAnimation(rect);
  unit.EndMicroOp();
  gSyncLog.RecordInt(kSyncSource, afterTag, unit.direction);
}

// The sync log tags of one turning direction. The two callers fill them by position, so the order
// of the fields has to match their lists: for the left turn slot is 9967 and finished is 10007.
struct LargeTurnTags {
  uint16_t slot, firstTick, blocked, bit17, bit18, length, spell, before, after, finished;
};

// Turns a large walker over several updates. The first one checks and marks the new footprint and
// starts the turning controller, the following ones advance it, and the last one swaps the
// footprints. unit.direction keeps the old value until that swap, so newDirection comes out the
// same on each call.
void TurnLarge(cUnit& unit, UnitMicroOp& record, int32_t delta, const LargeTurnTags& tags) {
  const uint8_t newDirection = static_cast<uint8_t>((unit.direction + delta) & 7);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  cMapa& map = gWorld.mapa;
  gSyncLog.RecordValue(kSyncSource, tags.slot, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, tags.slot + 1);
  // Bit 0 of w[0] says that the turn has started. It is set after the placement test has passed,
  // so the test and the start of the controller happen once per turn.
  if (gSyncLog.RecordBool(kSyncSource, tags.firstTick, record.state.w[0] == 0 ? 1 : 0)) {
    if (!gSyncLog.RecordBool(kSyncSource, tags.blocked,
                             map.CanPlaceObjectAt(unit.cellX, unit.cellY, slot, newDirection, 0, 0) ? 1
                                                                                                    : 0)) {
      unit.MarkBlocked();
      // The micro-operation ends whichever option is set. The two tests add to the sync log, and
      // the second is recorded just when the first is false.
      if (!gSyncLog.RecordBool(kSyncSource, tags.bit17, (record.argB & kEndQuietlyIfBlocked) != 0 ? 1 : 0))
        gSyncLog.RecordBool(kSyncSource, tags.bit18, (record.argB & kEndIfBlocked) != 0 ? 1 : 0);
      unit.EndMicroOp();
      return;
    }
    StartController(unit, Controller(unit, delta < 0 ? kControllerTurnLeft : kControllerTurnRight),
                    tags.length);
    // Marks the cells of the new direction before the first frame of the turn, while the footprint
    // of the old direction has not been lifted yet.
    map.MarkOccupiedFootprint(unit.cellX, unit.cellY, slot, newDirection);
    record.state.w[0] |= 1;
  }
  // Under a spell hold the controller is not advanced and the micro-operation stays open, so the
  // turn later goes on from the same frame.
  if (gSyncLog.RecordBool(kSyncSource, tags.spell, UnderSpellHold(unit) ? 1 : 0))
    return;
  if (!gSyncLog.RecordBool(kSyncSource, tags.finished,
                           AdvanceController(unit, 1.0f, tags.before, tags.after) ? 1 : 0))
    return;
  // The order matters here: the old footprint is lifted with unit.direction while that still holds
  // the old value, and the new one is marked with newDirection. Writing the direction first would
  // lift the wrong cells.
  int32_t w = 0, h = 0;
  Footprint(unit, w, h);
  map.ClearFootprint(slot);
  map.LiftFootprint(unit.cellX, unit.cellY, slot, unit.direction, w, h);
  map.MarkFootprint(unit.cellX, unit.cellY, slot, newDirection, w, h);
  for (uint8_t d = 0; d < 8; ++d)
    map.MarkOccupiedFootprint(unit.cellX, unit.cellY, slot, d);
  unit.direction = newDirection;
  int32_t rect[4];
  unit.SelectAnimation(rect);
  unit.EndMicroOp();
}

// ---- command conventions -------------------------------------------------------------------

bool TurnCommandLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase, int32_t delta,
                      int32_t code) {
  // Only a discarded command is treated apart. An interrupted one takes the same path as a running
  // one, so a turn already posted is waited for and not cut off half way.
  if (phase == 2)
    return false;
  // w[0] is 0 until the turn has been posted. The placement is tested here on the simulating
  // computer first, and TurnLarge tests it again when the micro-operation starts.
  if (record.state.w[0] == 0) {
    const uint8_t newDirection = static_cast<uint8_t>((unit.direction + delta) & 7);
    if (gWorld.mapa.CanPlaceObjectAt(unit.cellX, unit.cellY, static_cast<int32_t>(unit.slotIndex),
                                     newDirection, 0, 0))
      return PostAndWait(unit, record, code);
    unit.MarkBlocked();
    // Either of the two options ends just this command and lets the queue go on. With neither set,
    // a blocked turn goes to GiveUp.
    if ((record.argB & kEndQuietlyIfBlocked) != 0)
      return EndCommand(queue, false);
    if ((record.argB & kEndIfBlocked) == 0)
      return GiveUp(unit, queue);
    return EndCommand(queue, false);
  }
  if (StillRunning(unit, record))
    return true;
  return EndCommand(queue, false);
}

} // namespace

// ---- micro-operations ----------------------------------------------------------------------

uint32_t StandArgC(const cUnit& unit, uint32_t argC) {
  // Writes the bit both ways, so a bit left over in argC does not survive a change of job. With
  // argC 5 a feller gets 0x80000005, and with 0x80000005 any other unit gets 5 back.
  const bool fells = unit.soldier != nullptr && unit.soldier->Work.kind == 2;
  return fells ? argC | kStandFellsTrees : argC & ~kStandFellsTrees;
}

// Ends in either phase, so a cancel closes it just as a run does.
void MicroFinish(cUnit& unit, UnitMicroOp&, int32_t) { unit.EndMicroOp(); }

// Plays one controller to its end. The choice is made on the first update and kept through w[2],
// because a second draw would restart the animation and move the unit's generator on. The
// generator has to advance alike on every computer, so a draw added or left out on one of them
// would set them apart.
void MicroStand(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  gSyncLog.RecordValue(kSyncSource, 9196, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, 9197);
  const cPersonType* row = PersonRow(unit);
  if (gSyncLog.RecordBool(kSyncSource, 9198, record.state.w[2] == 0 ? 1 : 0)) {
    cAnimSequence* controller;
    if (!gSyncLog.RecordBool(kSyncSource, 9200, row != nullptr && row->mava_kridl != 0 ? 1 : 0)) {
      // Of the remainders 0 to 99, the five values 0, 20, 40, 60 and 80 give the idle variant and
      // 11 alone may give the special idle. As 11 is no multiple of 20, the second choice never
      // overrides the first.
      const int32_t r = gSyncLog.RecordInt(kSyncSource, 9203, unit.NextRandom() % 100);
      controller = Controller(unit, kControllerStand);
      if (gSyncLog.RecordBool(kSyncSource, 9205, r % 20 == 0 ? 1 : 0))
        controller = Controller(unit, kControllerIdleVariant);
      if (gSyncLog.RecordBool(kSyncSource, 9211, r == 11 && QualifiesForSpecialIdle(unit, record) ? 1 : 0))
        controller = Controller(unit, kControllerSpecialIdle);
    } else {
      // Units whose row sets mava_kridl keep the walking controller while they stand, and no
      // random number is drawn for them.
      controller = Controller(unit, kControllerWalk);
    }
    StartController(unit, controller, 9223);
    record.state.w[2] = 1;
  }
  // A held unit keeps its frame and its micro-operation, so the stand continues after the hold.
  if (gSyncLog.RecordBool(kSyncSource, 9226, UnderSpellHold(unit) ? 1 : 0))
    return;
  if (gSyncLog.RecordBool(kSyncSource, 9232, AdvanceController(unit, 1.0f, 9228, 9231) ? 1 : 0))
    unit.EndMicroOp();
}

// Unlike MicroStand it draws nothing at random and starts a controller just when a different one
// is running. A stand posted again therefore carries the animation on and does not jump back to
// its first frame.
void MicroStandLarge(cUnit& unit, UnitMicroOp&, int32_t phase) {
  if (phase == 1)
    return;
  gSyncLog.RecordValue(kSyncSource, 9820, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, 9821);
  const cPersonType* row = PersonRow(unit);
  const bool sea = row != nullptr && row->Sea_unit != 0;
  if (!gSyncLog.RecordBool(kSyncSource, 9824, sea ? 1 : 0)) {
    cAnimSequence* standing = Controller(unit, kControllerStand);
    if (gSyncLog.RecordBool(kSyncSource, 9826, Running(unit) != standing ? 1 : 0))
      StartController(unit, standing, 9831);
  } else {
    cAnimSequence* idle = Controller(unit, kControllerSpecialIdle);
    if (gSyncLog.RecordBool(kSyncSource, 9836, Running(unit) != idle ? 1 : 0))
      StartController(unit, idle, 9841);
  }
  if (gSyncLog.RecordBool(kSyncSource, 9844, UnderSpellHold(unit) ? 1 : 0))
    return;
  // Advances by 0.2 per update where the walkers' stand uses 1.0, so the animation runs at a fifth
  // of that rate.
  if (gSyncLog.RecordBool(kSyncSource, 9850, AdvanceController(unit, 0.2f, 9846, 9849) ? 1 : 0)) {
    // The time goes back to 0 before the selection, so that the choice is made for the start of
    // the animation.
    unit.animationTime = 0;
    int32_t rect[4];
    unit.SelectAnimation(rect);
    unit.EndMicroOp();
    return;
  }
  // A large sea unit's idle lasts one update; the idle command posts it again.
  if (sea)
    unit.EndMicroOp();
}

// A cancel leaves the direction as it was and does not end the micro-operation here.
void MicroTurnLeft(cUnit& unit, UnitMicroOp&, int32_t phase) {
  if (phase == 1)
    return;
  TurnWalker(unit, -1, 9295, 9300);
}

void MicroTurnRight(cUnit& unit, UnitMicroOp&, int32_t phase) {
  if (phase == 1)
    return;
  TurnWalker(unit, 1, 9276, 9281);
}

// The phase is not handed on, so a cancel runs an ordinary step of the turn.
void MicroTurnLeftLarge(cUnit& unit, UnitMicroOp& record, int32_t) {
  TurnLarge(unit, record, -1, {9967, 9969, 9971, 9974, 9980, 9993, 10000, 10003, 10006, 10007});
}

void MicroTurnRightLarge(cUnit& unit, UnitMicroOp& record, int32_t) {
  TurnLarge(unit, record, 1, {9865, 9867, 9869, 9872, 9878, 9891, 9897, 9900, 9903, 9904});
}

// ---- commands ------------------------------------------------------------------------------

bool CommandIdle(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  // Plays argA stands one after the other. w[0] counts the stands still to come, w[2] says that
  // one is posted and w[9] keeps what PostMicroOp returned for it.
  if (phase == 2)
    return false;
  // An interrupt ends the idle at once, without waiting for the stand that is playing.
  if (phase == 1)
    return EndCommand(queue, false);
  uint32_t* w = record.state.w;
  if (w[2] != 0) {
    if (StillRunning(unit, record))
      return true;
    w[2] = 0;
    // The end of the command is told through queue.active, as the return value is true either way.
    // With argA 3 the counter is 2, 1 and 0 after the three stands, and the last one clears
    // active.
    queue.active = w[0] > 0 ? 1 : 0;
    return true;
  }
  if (w[0] == 0)
    w[0] = record.argA;
  // The test keeps a count of 0 from wrapping round. With argA 0 one stand is played, just as with
  // argA 1.
  if (w[0] != 0)
    --w[0];
  // The felling bit is worked out for each stand, so a change of job between two repeats reaches
  // the next one.
  w[9] = unit.PostMicroOp(2, record.argA, record.argB, StandArgC(unit, record.argC));
  w[2] = 1;
  return true;
}

// Ends right after posting and does not wait, since TurnWalker finishes within one update. The
// large turn has to wait, because it spans several.
bool CommandTurnLeft(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  unit.PostMicroOp(3, record.argA, record.argB, record.argC);
  return EndCommand(queue, true);
}

bool CommandTurnRight(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  unit.PostMicroOp(4, record.argA, record.argB, record.argC);
  return EndCommand(queue, true);
}

// Uses the same micro-operation code 3 as the small walkers. The unit's kind picks
// MicroTurnLeftLarge from the second row of gUnitMicroOpTable.
bool CommandTurnLeftLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  return TurnCommandLarge(unit, queue, record, phase, -1, 3);
}

bool CommandTurnRightLarge(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  return TurnCommandLarge(unit, queue, record, phase, 1, 4);
}

// Takes either a direction or a packed cell in argA and replaces itself by single turn commands
// along the shorter way.
bool CommandFace(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  int32_t d;
  // A packed cell has x in the low half and y in the high half: x 10 and y 5 give 327690, which is
  // past the limit. Smaller values are read as a direction from their low byte.
  if (record.argA >= 65535) {
    d = gWorld.mapa.DirectionBetweenCells(unit.cellX, unit.cellY, static_cast<int32_t>(record.argA & 0xFFFF),
                                          static_cast<int32_t>(record.argA >> 16));
    // The direction found replaces the cell in the record, so a later call would take the other
    // branch and keep the same direction.
    record.argA = static_cast<uint32_t>(d);
  } else {
    d = static_cast<int32_t>(record.argA & 255);
  }
  // Has to stand before the do loop, which runs at least once: a direction equal to the current
  // one would push a full circle of eight turns.
  if (d == unit.direction || d == 255 || d > 7)
    return EndCommand(queue, false);
  bool right = true;
  // Searches both ways at once for the nearer side. From direction 1 to 6, k = 3 matches on the
  // left, as (1 - 3) & 7 = 6. The right is tested first, so an exact about-turn of four steps goes
  // right.
  for (int32_t k = 1; k < 8; ++k) {
    if (((unit.direction + k) & 7) == d)
      break;
    if (((unit.direction - k) & 7) == d) {
      right = false;
      break;
    }
  }
  const uint32_t options = record.argB;
  // One turn command per step, pushed in front from the far end so the first step runs first.
  do {
    // Walks back from the wanted direction to the current one. From 1 to 6 by the left it passes
    // 6, 7 and 0 and stops at 1, which pushes three commands of code 4. The options go along, so
    // each turn follows the caller's rule for a blocked cell.
    queue.PushInFront(right ? 5 : 4, 0, options, 0);
    d = right ? (d - 1) & 7 : (d + 1) & 7;
  } while (d != unit.direction);
  // This command has to end for the turns pushed in front to get their run.
  return EndCommand(queue, false);
}

// The handler tables of these steps; the other codes are filled by their own code.
UnitMicroOpHandler gUnitMicroOpTable[4][kUnitMicroOpCodes] = {
    {nullptr, MicroFinish, MicroStand, MicroTurnLeft, MicroTurnRight, MicroWalk, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, MicroDying, MicroStep},
    {nullptr, MicroFinish, MicroStandLarge, MicroTurnLeftLarge, MicroTurnRightLarge, MicroWalkLarge, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, MicroDying, MicroStep},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     MicroDying},
    {},
};

namespace {

// The constant exists to run this function during static initialization, which enters the commands
// into the table. The first index is the unit kind and the second the command code.
const bool gMovementCommandsInstalled = [] {
  gUnitCommandTable[0][0] = CommandIdle;
  gUnitCommandTable[1][0] = CommandIdle;
  gUnitCommandTable[0][4] = CommandTurnLeft;
  gUnitCommandTable[0][5] = CommandTurnRight;
  gUnitCommandTable[1][4] = CommandTurnLeftLarge;
  gUnitCommandTable[1][5] = CommandTurnRightLarge;
  for (int32_t kind = 0; kind < 3; ++kind)
    gUnitCommandTable[kind][12] = CommandFace;
  return true;
}();

} // namespace
