// Flyers: the walk along the flight track with its speed ramp, the step, the fly-to that sets a
// new straight track, the idle and the animated turns, the commands that drive them, and the
// world update's lift. Decisions of the micro-operations are recorded as check points.
#include "SGO/unitflyer.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/littlemap2.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/unitmoves.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"
#include "SGO/unitwalk.h"
#include "ai/astar.h"
#include "utils/dbgsync.h"
#include "utils/roundingguard.h"

namespace {

using namespace unitsteps;

constexpr float kRampStep = 0.02f;
// Below this many steps of the flight line left the flyer brakes.
constexpr int32_t kBrakingSteps = 128;
constexpr int32_t kFlyToSpeed = 16;

void RecordEntry(const cUnit& unit, uint16_t slotTag) {
  gSyncLog.RecordValue(kSyncSource, slotTag, unit.slotIndex);
  gSyncLog.RecordMark(kSyncSource, slotTag + 1);
}

int32_t Truncated(float value) { return static_cast<int32_t>(value); }

struct FlyerTurnTags {
  uint16_t slot, firstTick, length, spell, before, after, finished;
};

void TurnFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase, int32_t delta, const FlyerTurnTags& tags) {
  const uint8_t newDirection = static_cast<uint8_t>((unit.direction + delta) & 7);
  int32_t rect[4];
  // A turn cancelled half-way still faces the new way.
  if (phase == 1) {
    unit.direction = newDirection;
    unit.SelectAnimation(rect);
    return;
  }
  RecordEntry(unit, tags.slot);
  if (gSyncLog.RecordBool(kSyncSource, tags.firstTick, record.state.w[0] == 0 ? 1 : 0)) {
    StartController(unit, Controller(unit, delta < 0 ? kControllerTurnLeft : kControllerTurnRight),
                    tags.length);
    record.state.w[0] = 1;
  }
  if (gSyncLog.RecordBool(kSyncSource, tags.spell, UnderSpellHold(unit) ? 1 : 0))
    return;
  if (!gSyncLog.RecordBool(kSyncSource, tags.finished,
                           AdvanceController(unit, 1.0f, tags.before, tags.after) ? 1 : 0))
    return;
  unit.direction = newDirection;
  unit.SelectAnimation(rect);
  unit.EndMicroOp();
}

bool TurnCommandFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase, int32_t code) {
  if (phase == 2)
    return false;
  if (record.state.w[0] == 0)
    return PostAndWait(unit, record, code);
  if (StillRunning(unit, record))
    return true;
  return EndCommand(queue, false);
}

} // namespace

// ---- micro-operations ----------------------------------------------------------------------

void MicroFlyTo(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  RecordEntry(unit, 6866);
  // A flyer's route is its flight: the found path is dropped, the search counts as done.
  unit.foundPath.clear();
  unit.foundPath.shrink_to_fit();
  unit.foundPathPosition = 0;
  unit.foundPathLength = 0;
  unit.searchState = static_cast<uint32_t>(cAStar::kFound);
  cPrimyLet& flight = unit.flight;
  flight.SetNormalTrack(Truncated(flight.x), Truncated(flight.y), PackedX(record.argA), PackedY(record.argA),
                        kFlyToSpeed, 0, 0, 0, 0);
  // The byte after the facing keeps the flight's heading.
  unit.prevDirection = static_cast<uint8_t>(flight.direction);
  unit.EndMicroOp();
}

void MicroStandFlyer(cUnit& unit, UnitMicroOp&, int32_t phase) {
  if (phase == 1)
    return;
  RecordEntry(unit, 10260);
  cAnimSequence* flapping = Controller(unit, kControllerWalk);
  if (gSyncLog.RecordBool(kSyncSource, 10264, Running(unit) != flapping ? 1 : 0)) {
    StartController(unit, flapping, 10269);
    return;
  }
  if (gSyncLog.RecordBool(kSyncSource, 10273, UnderSpellHold(unit) ? 1 : 0))
    return;
  // The wings flap on until the command level posts something else.
  AdvanceController(unit, 0.5f, 10274, 10277);
}

void MicroTurnLeftFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  TurnFlyer(unit, record, phase, -1, {10353, 10356, 10362, 10365, 10367, 10370, 10371});
}

void MicroTurnRightFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  TurnFlyer(unit, record, phase, 1, {10304, 10307, 10313, 10316, 10318, 10321, 10322});
}

void MicroWalkFlyer(cUnit& unit, UnitMicroOp& record, int32_t) {
  // The cancel call performs one more ordinary tick; the caller then clears the record.
  TruncatingRoundingGuard guard;
  RecordEntry(unit, 10384);
  uint32_t* w = record.state.w;
  if (gSyncLog.RecordBool(kSyncSource, 10388, w[0] == 0 ? 1 : 0)) {
    cAnimSequence* walking = Controller(unit, kControllerWalk);
    if (gSyncLog.RecordBool(kSyncSource, 10390, Running(unit) != walking ? 1 : 0))
      StartController(unit, walking, 10395);
    w[0] |= 1;
  }
  if (gSyncLog.RecordBool(kSyncSource, 10399, UnderSpellHold(unit) ? 1 : 0) ||
      gSyncLog.RecordBool(kSyncSource, 10401, w[0] == 0 ? 1 : 0))
    return;

  cPrimyLet& flight = unit.flight;
  const int32_t notedX = Truncated(flight.x), notedY = Truncated(flight.y);
  cLineStepper line = flight.stepper;
  float speed =
      static_cast<float>(unit.soldier != nullptr ? unit.soldier->CurrentProps.properties[sProperties::kSpeed] : 0);
  const float cap = static_cast<float>(record.argC & 0xFFFF);
  if (gSyncLog.RecordBool(kSyncSource, 10412, speed > cap ? 1 : 0))
    speed = cap;
  const float distance = gSyncLog.RecordFloat(kSyncSource, 10414, speed * unit.flightRamp);
  flight.Update(Truncated(distance));

  // The steps left on the line as it stood before this tick, counted up to the braking range.
  int32_t left = 0;
  while (line.active != 0 && left < kBrakingSteps) {
    line.Step(1);
    ++left;
  }
  float& ramp = unit.flightRamp;
  if (gSyncLog.RecordBool(kSyncSource, 10420, ramp < 1.0f ? 1 : 0))
    ramp += kRampStep;
  if (gSyncLog.RecordBool(kSyncSource, 10421, left < kBrakingSteps ? 1 : 0))
    ramp = static_cast<float>(left) / static_cast<float>(kBrakingSteps) + 0.1f;
  if (gSyncLog.RecordBool(kSyncSource, 10422, ramp > 1.0f ? 1 : 0))
    ramp = 1.0f;

  const int32_t newX = Truncated(flight.x), newY = Truncated(flight.y);
  if (gSyncLog.RecordBool(kSyncSource, 10424, newX != notedX || newY != notedY ? 1 : 0)) {
    // The flyer climbs or sinks toward the altitude of the row it leaves; the world update
    // lifts it.
    flight.stopHeight = cMapa::FlightAltitudeAt(notedX, notedY);
    if (flight.stopHeight > flight.height)
      flight.climb = 1.0f;
    else if (flight.stopHeight < flight.height)
      flight.climb = -1.0f;
    MinimapUpdateUnit();
    if (unit.RelationToConsole())
      unit.UpdateSight(true, notedX, notedY, newX, newY);
    unit.EndMicroOp();
    unit.lastArrivalTime = GameTimeMs();
  }
  AdvanceController(unit, (ramp + 1.0f) * 0.5f, 10435, 10438);
  const int32_t oldX = unit.cellX, oldY = unit.cellY;
  unit.cellX = newX;
  unit.cellY = newY;
  MoveBetweenBlocks(unit, oldX, oldY);
  if (gSyncLog.RecordBool(kSyncSource, 10447, flight.stepper.active == 0 ? 1 : 0))
    unit.EndMicroOp();
}

void MicroStepFlyer(cUnit& unit, UnitMicroOp& record, int32_t phase) {
  if (phase == 1)
    return;
  RecordEntry(unit, 7365);
  const int32_t oldX = unit.cellX, oldY = unit.cellY;
  unit.cellX = PackedX(record.argA);
  unit.cellY = PackedY(record.argA);
  MoveBetweenBlocks(unit, oldX, oldY);
  unit.flight.x = static_cast<float>(unit.cellX);
  unit.flight.y = static_cast<float>(unit.cellY);
  unit.EndMicroOp();
}

// ---- commands ------------------------------------------------------------------------------

bool CommandIdleFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  // The flyer's idle micro-operation never ends by itself: the command counts its own calls.
  uint32_t* w = record.state.w;
  if (w[0] == 0)
    w[0] = record.argA;
  if (w[0] != 0)
    --w[0];
  queue.active = w[0] > 0 ? 1 : 0;
  if (w[2] != 0) {
    if (!StillRunning(unit, record))
      w[2] = 0;
    return true;
  }
  w[9] = unit.PostMicroOp(2, record.argA, record.argB, StandArgC(unit, record.argC));
  w[2] = 1;
  return true;
}

bool CommandPlanPathFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  // An interrupted plan flies nowhere, as a walker's plan does not search.
  if (phase == 1)
    return EndCommand(queue, false);
  if (PackedY(record.argA) > 20) {
    unit.PostMicroOp(1, record.argA, record.argB, record.argC);
    return EndCommand(queue, true);
  }
  return EndCommand(queue, false);
}

bool CommandFollowRouteFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  // The flight part is the route: one step, then this command again while it flies.
  if (phase == 0 && unit.flight.stepper.active != 0) {
    queue.PushInFront(3, record.argA, record.argB, record.argC);
    queue.PushInFront(6, 0, record.argC, record.argA << 16);
  }
  const uint8_t heading = static_cast<uint8_t>(unit.flight.direction);
  if (phase == 0 && heading != unit.direction)
    queue.PushInFront(12, heading, 0, 0);
  return EndCommand(queue, false);
}

bool CommandTurnLeftFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  return TurnCommandFlyer(unit, queue, record, phase, 3);
}

bool CommandTurnRightFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  return TurnCommandFlyer(unit, queue, record, phase, 4);
}

bool CommandStepFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  if (record.state.w[0] == 0) {
    DefaultSpeedLimit(unit, record);
    return PostAndWait(unit, record, 5);
  }
  if (StillRunning(unit, record))
    return true;
  return EndCommand(queue, false);
}

bool CommandRepositionFlyer(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase) {
  if (phase == 2)
    return false;
  unit.PostMicroOp(13, record.argA, record.argB, record.argC);
  return EndCommand(queue, false);
}

// ---- the world update's lift ---------------------------------------------------------------

void LiftAirSoldier(cUnit& unit) {
  const cPersonType* row = PersonRow(unit);
  cPrimyLet& flight = unit.flight;
  if (row == nullptr || row->Air_unit == 0 || flight.height == flight.stopHeight)
    return;
  TruncatingRoundingGuard guard;
  if (flight.climb > 0.0f) {
    if (flight.height < flight.stopHeight) {
      flight.height += flight.climb;
      flight.offsetX *= 0.9f;
    }
    // Up: the soldier leaves the ground cells it was dropped on.
    if (!(flight.height < flight.stopHeight)) {
      flight.height = flight.stopHeight;
      flight.climb = 0.0f;
      unit.behaviour.SetDropFlags(0);
      if (unit.footprintCount != 0)
        gWorld.mapa.ClearFootprint(static_cast<int32_t>(unit.slotIndex));
    }
  } else if (flight.climb < 0.0f) {
    if (flight.height > flight.stopHeight) {
      flight.height += flight.climb;
      flight.offsetX *= 0.9f;
    }
    if (!(flight.height > flight.stopHeight)) {
      flight.height = flight.stopHeight;
      flight.climb = 0.0f;
    }
  }
}

void InstallFlyerHandlers() {
  constexpr int32_t kFlyer = 2;
  gUnitMicroOpTable[kFlyer][1] = MicroFlyTo;
  gUnitMicroOpTable[kFlyer][2] = MicroStandFlyer;
  gUnitMicroOpTable[kFlyer][3] = MicroTurnLeftFlyer;
  gUnitMicroOpTable[kFlyer][4] = MicroTurnRightFlyer;
  gUnitMicroOpTable[kFlyer][5] = MicroWalkFlyer;
  gUnitMicroOpTable[kFlyer][13] = MicroStepFlyer;
  gUnitCommandTable[kFlyer][0] = CommandIdleFlyer;
  gUnitCommandTable[kFlyer][1] = CommandPlanPathFlyer;
  gUnitCommandTable[kFlyer][3] = CommandFollowRouteFlyer;
  gUnitCommandTable[kFlyer][4] = CommandTurnLeftFlyer;
  gUnitCommandTable[kFlyer][5] = CommandTurnRightFlyer;
  gUnitCommandTable[kFlyer][6] = CommandStepFlyer;
  gUnitCommandTable[kFlyer][13] = CommandRepositionFlyer;
}
