// The ballistic and straight-flight track controllers with what they share: the segment test of
// the piece flown in one step against the obstacles of the cells it leaves and enters, and the
// scan for flying units that the flight meets.
//
// Both run in the simulation step on every computer, and each decision records a check point of
// kEfectsCtrlSyncSource in the order it is taken; a line of 0 below marks a decision taken
// without one. Floats are 32-bit and every stored value is rounded to 32 bits; float-to-integer
// conversions truncate toward zero.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/efects.h"
#include "SGO/efectsctrl.h"
#include "SGO/flighttrace.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "utils/dbgsync.h"
#include "utils/utils.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFlightSource = kEfectsCtrlSyncSource;

// 180 / 3.14: the degrees per radian with which the headings of both flights are drawn.
constexpr double kDegreesPerRadian = 57.3248405456543;
// A flight rises or falls in a step when its height changes by more than this.
constexpr float kVerticalMinimum = 0.0001f;

bool FlightCheck(uint16_t line, bool value) {
  if (line != 0)
    gSyncLog.RecordBool(kFlightSource, line, value ? 1 : 0);
  return value;
}

float CheckFloat(uint16_t line, float value) { return gSyncLog.RecordFloat(kFlightSource, line, value); }

int32_t CheckInt(uint16_t line, int32_t value) { return gSyncLog.RecordInt(kFlightSource, line, value); }

int32_t FlightSlotOf(const cUnit* unit) { return static_cast<int32_t>(unit - gWorld.objekty.units); }

// The unit of a slot number read from the map (its magnitude), null outside the table.
cUnit* UnitOfOccupant(int32_t occupant) {
  const int32_t slot = std::abs(occupant);
  return slot != 0 && slot < cObjekty::kUnitSlots ? &gWorld.objekty.units[slot] : nullptr;
}

// The drawing heading of a flight along the integer pair (a, b) of the grid's diagonal axes:
// the unit vector taken as everywhere in the flights (the reciprocal square root in double
// precision, stored as a float).
float HeadingOf(int32_t a, int32_t b) {
  float ux = 0.0f, uy = 0.0f;
  const int64_t square = static_cast<int64_t>(a) * a + static_cast<int64_t>(b) * b;
  if (square != 0) {
    const auto r = static_cast<float>(1.0 / std::sqrt(static_cast<double>(square)));
    ux = static_cast<float>(a) * r;
    uy = static_cast<float>(b) * r;
  }
  return static_cast<float>(
      -(std::atan2(static_cast<double>(uy), -static_cast<double>(ux)) * kDegreesPerRadian - 45.0));
}

// What a cell holds for a flight.
struct CellProbe {
  CellProbe(int32_t x, int32_t y) { obstacle = CellObstacleHeight(x, y, unit, top, nearHalf); }
  // The probe of cell (x, y), taken from that of cell (px, py) when it is the same cell: most
  // steps of a flight stay in the cell they start in.
  static CellProbe Of(int32_t x, int32_t y, const CellProbe& probed, int32_t px, int32_t py) {
    return x == px && y == py ? probed : CellProbe(x, y);
  }
  float obstacle = 0;
  float top = 0;
  cUnit* unit = nullptr;
  bool nearHalf = false;
};

// The piece of flight of one step: from the old position (in the old cell) to the new one.
struct Segment {
  float oldX, oldY, oldH;
  float newX, newY, newH;
  int32_t oldCellX, oldCellY;
  int32_t cellX, cellY;
};

// The check lines of the segment test of one controller.
struct SegmentLines {
  // Case 1, the new cell's obstacle reaches the flight: the test itself, the vertical move and
  // its two fractions, then for each side (old x below, above the new x, old y below, above) the
  // cell comparison and the fraction test.
  uint16_t reaches, vertical, verticalNew, verticalOld;
  uint16_t sides[4][2];
  // Case 2, a flight that may have come down to the old cell's obstacle: the vertical move, the
  // fraction, the descent; for each side the cell comparison and the fraction's two bounds.
  uint16_t descends, descentFraction, cameDown;
  uint16_t crossings[4];
  uint16_t crossingBounds[4][2];
  // Whether case 2 marks the ground hit of a cell without an occupant.
  bool groundHitOnDescent;
};

constexpr SegmentLines kBallisticSegment{
    1107, 1114, 1118, 1121, {{1126, 1130}, {1138, 1142}, {1150, 1154}, {1162, 1166}},
    1182, 1186, 1191,       {1195, 1202, 1214, 1226},
    {{0, 0}, {1206, 1207}, {1218, 1219}, {1230, 1231}},
    true};
// The straight flight leaves the ground hit of case 2 as it is, as it always has; its shots end
// through the hit unit or their other tests.
constexpr SegmentLines kStraightSegment{
    233, 240, 0, 0, {{252, 0}, {264, 268}, {276, 280}, {288, 0}}, 307, 311, 316, {320, 327, 339, 351},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, false};

// The segment test: the fraction of the step at which the flight meets an obstacle (1.0 when it
// does not stop within the step). A hit is reported through the flight's groundHit, hitUnit and
// impact: whenever the new cell's obstacle reaches the flight, and on the way down to the old
// cell's obstacle unless the flight left that cell first.
float SegmentTest(cPrimyLet& flight, const SegmentLines& lines, const Segment& s, const CellProbe& old,
                  const CellProbe& now) {
  const float dx = s.newX - s.oldX, dy = s.newY - s.oldY, dh = s.newH - s.oldH;
  // The four sides in their order: whether the flight crossed it, the boundary it crossed, the
  // old coordinate and the move along that axis.
  struct Side {
    bool crossed;
    float boundary, from, move;
  };
  const Side sides[4] = {
      {s.oldCellX < s.cellX, static_cast<float>(s.cellX), s.oldX, dx},
      {s.oldCellX > s.cellX, static_cast<float>(s.oldCellX), s.oldX, dx},
      {s.oldCellY < s.cellY, static_cast<float>(s.cellY), s.oldY, dy},
      {s.oldCellY > s.cellY, static_cast<float>(s.oldCellY), s.oldY, dy},
  };
  float f = 1.0f;
  if (FlightCheck(lines.reaches, now.obstacle >= s.newH)) {
    bool side = false, vertical = false;
    if (FlightCheck(lines.vertical, std::fabs(dh) > kVerticalMinimum)) {
      float g = (now.obstacle - s.oldH) / dh;
      if (FlightCheck(lines.verticalNew, g >= 0.0f && g < 1.0f))
        f = g;
      g = (old.obstacle - s.oldH) / dh;
      if (FlightCheck(lines.verticalOld, g >= 0.0f && g < f))
        f = g;
      vertical = true;
    }
    for (int k = 0; k < 4; ++k) {
      if (!FlightCheck(lines.sides[k][0], sides[k].crossed))
        continue;
      const float g = (sides[k].boundary - 0.5f - sides[k].from) / sides[k].move;
      if (FlightCheck(lines.sides[k][1], g >= 0.0f && g < f && s.oldH + g * dh < now.obstacle)) {
        // Only a flight that enters from the far side of a higher obstacle, below its top, hits
        // its side.
        side = (k == 0 || k == 2) && old.obstacle + 5.0f < now.obstacle && s.newH + 5.0f < now.top &&
               !old.nearHalf;
        f = g;
        vertical = false;
      }
    }
    if (now.unit == nullptr)
      flight.groundHit = 1;
    flight.hitUnit = now.unit;
    flight.impact = side && !vertical ? 1 : 0;
    return f;
  }
  if (!FlightCheck(lines.descends, std::fabs(dh) > kVerticalMinimum))
    return f;
  const float g = (old.obstacle - s.oldH) / dh;
  if (FlightCheck(lines.descentFraction, g >= 0.0f && g < 1.0f))
    f = g;
  if (!FlightCheck(lines.cameDown, g >= 0.0f && g < 1.0f))
    return f;
  for (int k = 0; k < 4; ++k) {
    if (!FlightCheck(lines.crossings[k], sides[k].crossed))
      continue;
    const float h = (sides[k].boundary - 0.5f - sides[k].from) / sides[k].move;
    const bool before = lines.crossingBounds[k][0] != 0
                            ? FlightCheck(lines.crossingBounds[k][0], h >= 0.0f) && FlightCheck(lines.crossingBounds[k][1], h < f)
                            : h >= 0.0f && h < f;
    // The flight left the old cell before it came down to the obstacle: no hit.
    if (before)
      return 1.0f;
  }
  if (lines.groundHitOnDescent && old.unit == nullptr)
    flight.groundHit = 1;
  flight.hitUnit = old.unit;
  flight.impact = 0;
  return f;
}

// Puts the flight at the fraction f of the step's segment.
void PlaceAtHit(cPrimyLet& flight, const Segment& s, float f) {
  const float px = s.oldX + f * (s.newX - s.oldX);
  const float py = s.oldY + f * (s.newY - s.oldY);
  flight.height = s.oldH + f * (s.newH - s.oldH);
  flight.x = static_cast<float>(static_cast<int32_t>(px + 0.5f));
  flight.y = static_cast<float>(static_cast<int32_t>(py + 0.5f));
  flight.subX = static_cast<int32_t>((px - flight.x) * -128.0f);
  flight.subY = static_cast<int32_t>((py - flight.y) * -128.0f);
  flight.stepper.currentX = static_cast<float>(flight.subX + 64);
  flight.stepper.currentY = static_cast<float>(flight.subY + 64);
}

// The check lines of one air-unit scan: the unit's eligibility, its footprint size, whether the
// cell is inside it, the hit, then the footprint size again and the two side tests of a large
// and of a small footprint.
struct ScanLines {
  uint16_t eligible, large, inside, hit, hitLarge, largeB, largeA, smallB, smallA;
};
constexpr ScanLines kBallisticScan{0, 1339, 1348, 1351, 1358, 1360, 1366, 1375, 1381};
constexpr ScanLines kStraightScan{414, 417, 425, 428, 435, 437, 443, 452, 458};
constexpr ScanLines kStraightTargetScan{526, 534, 543, 546, 554, 556, 562, 571, 577};

// The footprint record of a unit as the footprint mask stamps it: its type's, else the one it
// shows.
const sObjectDefinition* FootprintRecord(const cUnit& unit) {
  const sObjectDefinition* record = UnitPersonTraits(unit).animation;
  return record != nullptr ? record : unit.CurrentAnimation();
}

// Whether a flyer takes hits in the higher height window: those of class code 2. The units
// keep the class code in their sight mode word, where 2 also makes them count as friendly for
// the console player's sight.
bool HasHighHitWindow(const cUnit& unit) { return unit.visCircleMode == 2; }

int32_t ScanKey(int32_t row, int32_t column) { return WrapMul(WrapAdd(WrapMul(row, 200), column), 4096); }

// The units of the soldier list that the air-unit scan can meet, in list order: the alive
// soldiers of flying person types, taken from the list when it has changed since. Every scan
// tests each of them again as the list walk does, so one that died or took another row is
// passed by as there; what it must not miss is a unit that became such a flyer, and the list
// gains those only through a change that the key below sees: a unit joining or leaving the list
// or a soldier taking another person row (the world's change count), a new head or a unit after
// the last one, or a new time of the millisecond clock.
class ListedFlyers {
public:
  const std::vector<cUnit*>& Get() {
    if (!Current())
      Build();
    assert(MatchesList());
    return flyers_;
  }

  static bool Eligible(const cUnit& unit) {
    const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
    return row != nullptr && row->Air_unit != 0 && unit.IsAlive();
  }

private:
  bool Current() const {
    return built_ && changes_ == gSoldierChanges && clock_ == gGame.Timers.MsClock &&
           head_ == gWorld.soldierListHead && (tail_ == nullptr || tail_->nextInList == nullptr);
  }
  void Build() {
    flyers_.clear();
    tail_ = nullptr;
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (Eligible(*unit))
        flyers_.push_back(unit);
      tail_ = unit;
    }
    changes_ = gSoldierChanges;
    clock_ = gGame.Timers.MsClock;
    head_ = gWorld.soldierListHead;
    built_ = true;
  }
  // Whether the scan of the held units meets the eligible units of the list in its order: each
  // of them is held, in list order, and every held unit not met so is no longer eligible.
  bool MatchesList() const {
    size_t next = 0;
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (next < flyers_.size() && flyers_[next] == unit) {
        ++next;
        continue;
      }
      if (!Eligible(*unit))
        continue;
      while (next < flyers_.size() && flyers_[next] != unit && !Eligible(*flyers_[next]))
        ++next;
      if (next == flyers_.size() || flyers_[next] != unit)
        return false;
      ++next;
    }
    for (; next < flyers_.size(); ++next)
      if (Eligible(*flyers_[next]))
        return false;
    return true;
  }

  std::vector<cUnit*> flyers_;
  uint32_t changes_ = 0;
  int32_t clock_ = 0;
  const cUnit* head_ = nullptr;
  const cUnit* tail_ = nullptr;
  bool built_ = false;
};

ListedFlyers gListedFlyers;

// The scan for flying units at cell (cx, cy) and height h, the flight coming from the old cell
// (ox, oy): true when one was met, so that the step ends with false. A unit met from its near
// sides lets the flight go on; otherwise the flight stops, impact telling whether it hit from
// in front of the unit.
bool ScanAirUnits(cPrimyLet& flight, const ScanLines& lines, int32_t cx, int32_t cy, float h, int32_t ox,
                  int32_t oy) {
  flight.impact = 0;
  const cShot* shot = flight.shot;
  const cPlayer* owner = shot != nullptr && shot->ownerIndex != 0 ? gGame.PlayerAt(shot->ownerIndex) : nullptr;
  const cUnit* target = shot != nullptr ? shot->target.Get() : nullptr;
  const cUnit* source = shot != nullptr ? shot->source.Get() : nullptr;
  // Whether the checks below leave check points; nothing in the scan changes it.
  const bool recording = IsNetSyncActive();
  // 1: the flight met the unit and the scan ends; 0: it goes on to the next unit.
  const auto meet = [&](cUnit* unit) -> bool {
    bool eligible = ListedFlyers::Eligible(*unit);
    // The flyers of a friend are passed by, unless the shot is aimed at one.
    if (eligible && owner != nullptr && unit != target &&
        gGame.GetRelation(owner, unit->GetOwner()) == kRelationAllied)
      eligible = false;
    if (!FlightCheck(lines.eligible, eligible))
      return false;
    const auto ux = static_cast<int32_t>(unit->flight.x), uy = static_cast<int32_t>(unit->flight.y);
    // No footprint reaches more than 15 cells from its centre: a flyer farther away is not met,
    // and when no check point records its tests, nothing else comes of them.
    if (!recording) {
      const int32_t dx = WrapSub(cx, ux), dy = WrapSub(cy, uy);
      if (dx < -15 || dx > 15 || dy < -15 || dy > 15)
        return false;
    }
    const sObjectDefinition* record = FootprintRecord(*unit);
    const int32_t size = record != nullptr ? record->Size_LT + record->Size_RT : 2;
    uint8_t mask[32 * 32];
    const bool large = FlightCheck(lines.large, size > 2);
    bool inside;
    if (large) {
      std::memset(mask, 0, sizeof mask);
      cMapa::StampFootprintMask(RowParity(uy), FlightSlotOf(unit), unit->direction, mask, 32, 32);
      inside = FootprintMaskCovers(mask, cx, cy, ux, uy);
    } else {
      inside = ux == cx && uy == cy;
    }
    FlightCheck(lines.inside, inside);
    const float altitude = unit->flight.height;
    const bool inWindow = HasHighHitWindow(*unit)
                              ? altitude + 60.0f - 44.0f <= h && h <= altitude + 190.0f - 44.0f
                              : altitude - 60.0f <= h && h <= altitude + 60.0f;
    if (!FlightCheck(lines.hit, inside && inWindow && unit != source))
      return false;
    flight.hitUnit = unit;
    int32_t a = 0, b = 0;
    GridDelta(ox, oy, cx, cy, a, b);
    if (FlightCheck(lines.hitLarge, large)) {
      const auto uncovered = [&](int dir) {
        const int8_t* step = GridDirTable[RowParity(cy)][dir];
        return !FootprintMaskCovers(mask, cx + step[0], cy + step[1], ux, uy);
      };
      if (FlightCheck(lines.largeB, b >= 0 && uncovered(kDirSW)) || FlightCheck(lines.largeA, a >= 0 && uncovered(kDirSE))) {
        flight.impact = 0;
        return true;
      }
    } else if (FlightCheck(lines.smallB, b >= 0) || FlightCheck(lines.smallA, a >= 0)) {
      flight.impact = 0;
      return true;
    }
    flight.impact = ScanKey(cy, cx) < ScanKey(uy, ux) ? 1 : 0;
    flight.stepper.active = 0;
    return true;
  };
  // A scan that records its eligibility test records it for every listed soldier; any other
  // meets only the listed flyers, as the other soldiers leave no trace.
  if (recording && lines.eligible != 0) {
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (meet(unit))
        return true;
    return false;
  }
  for (cUnit* unit : gListedFlyers.Get())
    if (meet(unit))
      return true;
  return false;
}

constexpr uint16_t kBallisticCrossingLines[4] = {1052, 1059, 1066, 1073};

} // namespace

// ---- ballistic --------------------------------------------------------------------------------

cBalisticTrackControler::cBalisticTrackControler(cPrimyLet* flight, float x0, float y0, float x1, float y1,
                                                 int32_t speed, float h0, float h1, int32_t offsetX0)
    : cTrackControler(flight) {
  cPrimyLet& f = *flight;
  SetShotOrigin(flight, x0, y0, h0);
  f.trackKind = 1;
  f.hitUnit.Reset();
  f.groundHit = 0;
  f.height = h0;

  const auto c0x = static_cast<int32_t>(x0), c0y = static_cast<int32_t>(y0);
  const auto c1x = static_cast<int32_t>(x1), c1y = static_cast<int32_t>(y1);
  int32_t a = 0, b = 0;
  GridDelta(c0x, c0y, c1x, c1y, a, b);
  f.direction = gWorld.mapa.DirectionBetweenCells(c0x, c0y, c1x, c1y);

  CheckFloat(895, x0);
  CheckFloat(896, y0);
  CheckFloat(897, x1);
  CheckFloat(898, y1);
  CheckInt(899, speed);
  CheckFloat(900, h0);
  CheckFloat(901, h1);
  CheckInt(902, offsetX0);
  // A speed below 1 would never finish counting the flight's steps.
  speed = std::max(speed, 1);

  const int32_t startX = static_cast<int32_t>((static_cast<double>(x0) + 0.5) * 128.0) & 127;
  const int32_t startY = static_cast<int32_t>((static_cast<double>(y0) + 0.5) * 128.0) & 127;
  const int32_t endX = WrapAdd(WrapMul(a, 128), 64), endY = WrapAdd(WrapMul(b, 128), 64);
  f.stepper.Init(startX, startY, endX, endY);
  cLineStepper scratch;
  scratch.Init(startX, startY, endX, endY);
  const float duration = FlightWalkDuration(scratch, speed);
  scratch.Init(64, 64, endX, endY);

  const auto placeAtStart = [&f, x0, y0]() {
    f.x = static_cast<float>(static_cast<int32_t>(x0 + 0.5f));
    f.y = static_cast<float>(static_cast<int32_t>(y0 + 0.5f));
    f.subX = static_cast<int32_t>((x0 - f.x) * -128.0f);
    f.subY = static_cast<int32_t>((y0 - f.y) * -128.0f);
  };
  placeAtStart();
  const sEffectDefinition* definition = f.shot != nullptr ? f.shot->definition : nullptr;
  f.trajectory.Init(h0, h1, duration, definition != nullptr ? definition->arcAcceleration : 0.0f);
  // The clearance is measured on the curve itself: a scale left by an earlier flight of the
  // record would make the measure relative to that flight's arc.
  f.trajectory.scale = 1.0f;

  // The clearance pass: the scale at which the curve passes every obstacle on the way. A cell
  // is probed once while the pass stays in it.
  float scale = 1.0f;
  float t = 0.0f;
  bool probed = false;
  int32_t probeX = 0, probeY = 0;
  float obstacle = 0.0f;
  while (scratch.active != 0) {
    t += static_cast<float>(TakeFlightSteps(scratch, speed)) / static_cast<float>(speed);
    auto sx = static_cast<int32_t>(scratch.currentX - 64.0f), sy = static_cast<int32_t>(scratch.currentY - 64.0f);
    CrossCellBoundaries(f, sx, sy, &scratch);
    const auto cx = static_cast<int32_t>(f.x), cy = static_cast<int32_t>(f.y);
    if (!probed || cx != probeX || cy != probeY) {
      cUnit* unit = nullptr;
      float top = 0;
      bool nearHalf = false;
      obstacle = CellObstacleHeight(cx, cy, unit, top, nearHalf);
      probed = true;
      probeX = cx;
      probeY = cy;
    }
    ArcClearanceRatioOver(f.trajectory, t, obstacle, scale);
    CheckFloat(969, t);
    CheckFloat(970, scale);
  }
  if (scale > 1.5f)
    scale = 1.5f;
  f.trajectory.scale = CheckFloat(975, scale);
  // The correction that makes the scaled curve start at h0; it fades within 20 steps, or by the
  // end of a shorter flight (at once in a flight of one step).
  f.heightBias = CheckFloat(980, h0 - scale * h0);
  if (duration > 20.0f)
    f.heightBiasStep = f.heightBias / -20.0f;
  else if (duration != 1.0f)
    f.heightBiasStep = -f.heightBias / (duration - 1.0f);
  else
    f.heightBiasStep = -f.heightBias;
  CheckFloat(986, f.heightBiasStep);

  f.flightTime = 0.0f;
  placeAtStart();
  f.targetX = x1;
  f.targetY = y1;
  f.impact = 0;
  f.offsetX = static_cast<float>(offsetX0);
  f.offsetY = 0.0f;
  f.offsetStepX = duration != 0.0f ? static_cast<float>(-offsetX0) / duration : 0.0f;
  f.offsetStepY = 0.0f;
  f.prevX = f.x - static_cast<float>(static_cast<int32_t>(x1 - x0));
  f.prevY = f.y - static_cast<float>(static_cast<int32_t>(y1 - y0));
  f.prevSubY = endY;
  f.prevSubX = endX;
  f.prevHeight = f.height - static_cast<float>(static_cast<int32_t>(h1 - h0));
  f.heading = HeadingOf(endX, endY);
  f.arcStartHeight = CheckFloat(1026, f.trajectory.GetHeight(0.0f));
}

bool cBalisticTrackControler::Update(int32_t steps) {
  cPrimyLet& f = *object;
  const float oldX = f.x - (f.stepper.currentX - 64.0f) / 128.0f;
  const float oldY = f.y - (f.stepper.currentY - 64.0f) / 128.0f;
  const float oldH = f.height;
  const auto ox = static_cast<int32_t>(f.x), oy = static_cast<int32_t>(f.y);

  const int32_t taken = TakeFlightSteps(f.stepper, steps);
  // A step count below 1 moves nothing and lets no time pass.
  if (steps > 0)
    f.flightTime += static_cast<float>(taken) / static_cast<float>(steps);
  f.height = CheckFloat(1041, f.trajectory.GetHeight(f.flightTime) + f.heightBias);
  f.offsetX += f.offsetStepX;
  f.heightBias += f.heightBiasStep;
  if (FlightCheck(1045, f.heightBias > 0.0f))
    f.heightBias = 0.0f;

  auto sx = static_cast<int32_t>(f.stepper.currentX - 64.0f), sy = static_cast<int32_t>(f.stepper.currentY - 64.0f);
  CrossCellBoundaries(f, sx, sy, &f.stepper, &kBallisticCrossingLines);
  const Segment segment{oldX,
                        oldY,
                        oldH,
                        f.x - static_cast<float>(sx) / 128.0f,
                        f.y - static_cast<float>(sy) / 128.0f,
                        f.height,
                        ox,
                        oy,
                        static_cast<int32_t>(f.x),
                        static_cast<int32_t>(f.y)};
  const CellProbe old(ox, oy), now = CellProbe::Of(segment.cellX, segment.cellY, old, ox, oy);

  // A flight that starts below the ground is armed once it has risen above it (or falls below
  // its start).
  bool armed = !(f.arcStartHeight < 0.0f);
  if (FlightCheck(1102, f.height > 0.0f))
    f.arcStartHeight = 0.0f;
  if (FlightCheck(1103, f.height < f.arcStartHeight))
    armed = true;
  float fraction = 1.0f;
  if (FlightCheck(1105, armed))
    fraction = SegmentTest(f, kBallisticSegment, segment, old, now);
  if (FlightCheck(1251, fraction < 1.0f)) {
    PlaceAtHit(f, segment, fraction);
    if (f.groundHit != 0 || f.hitUnit.IsValid())
      return false;
  }
  if (ScanAirUnits(f, kBallisticScan, static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), f.height, ox, oy))
    return false;
  f.subX = sx;
  f.subY = sy;
  return true;
}

// ---- straight flight --------------------------------------------------------------------------

cDirectFly::cDirectFly(cPrimyLet* flight, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float h0, float h1,
                       float s0, float s1)
    : cTrackControler(flight) {
  cPrimyLet& f = *flight;
  CheckInt(91, x0);
  CheckInt(92, y0);
  CheckInt(93, x1);
  CheckInt(94, y1);
  CheckFloat(95, h0);
  CheckFloat(96, h1);
  SetShotOrigin(flight, static_cast<float>(x0), static_cast<float>(y0), h0);
  f.hitUnit.Reset();
  f.groundHit = 0;

  f.x = static_cast<float>(x0);
  f.y = static_cast<float>(y0);
  f.subX = f.subY = 0;
  f.fineSubX = f.fineSubY = 0.0f;
  f.height = h0;
  f.stopHeight = h1;
  f.targetX = static_cast<float>(x1);
  f.targetY = static_cast<float>(y1);
  f.impact = 0;
  f.scaleX = f.scaleY = s0;

  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  const float dh = h1 - h0;
  // The length of the flight in 1/128 of a cell.
  const double cells = static_cast<double>(static_cast<int64_t>(a) * a + static_cast<int64_t>(b) * b);
  const auto length =
      static_cast<float>(std::sqrt(cells * 16384.0 + static_cast<double>(dh) * static_cast<double>(dh)));
  // A flight without length stays where it is, at its start scale.
  const float k = length > 0.001f ? 10000.0f / length : 0.0f;
  f.stepper.distanceX = static_cast<int32_t>(static_cast<float>(WrapMul(a, 128)) * k);
  f.stepper.distanceY = static_cast<int32_t>(static_cast<float>(WrapMul(b, 128)) * k);
  f.stepper.straightIncrement = static_cast<int32_t>(dh * k);
  scaleStep = length > 0.001f ? (s1 - s0) / length : 0.0f;
  f.stepper.active = 1;
  f.heading = HeadingOf(a, b);
  f.impact = f.heading > 0.0f && f.heading < 180.0f ? 1 : 0;
}

bool cDirectFly::Update(int32_t steps) {
  cPrimyLet& f = *object;
  const int32_t vx = f.stepper.distanceX, vy = f.stepper.distanceY, vz = f.stepper.straightIncrement;
  const float mx = static_cast<float>(WrapMul(vx, steps)) * 0.0001f;
  const float my = static_cast<float>(WrapMul(vy, steps)) * 0.0001f;
  const float mh = static_cast<float>(WrapMul(vz, steps)) * 0.0001f;
  const auto ox = static_cast<int32_t>(f.x), oy = static_cast<int32_t>(f.y);
  const float oldH = f.height;

  float fx = f.fineSubX + mx, fy = f.fineSubY + my;
  const float oldX = f.x - fx / 128.0f, oldY = f.y - fy / 128.0f;
  CheckFloat(161, f.x);
  CheckFloat(162, f.fineSubX);
  CheckFloat(163, fx);
  CheckFloat(165, oldX);
  CheckFloat(166, oldY);
  CheckFloat(167, oldH);
  f.scaleX += static_cast<float>(steps) * scaleStep;
  f.scaleY += static_cast<float>(steps) * scaleStep;
  f.height += mh;

  const cMapa& map = gWorld.mapa;
  const auto move = [&f](int dir) {
    MapCoord at;
    gWorld.mapa.StepDirection(at, static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), dir, 1);
    f.x = static_cast<float>(at.x);
    f.y = static_cast<float>(at.y);
  };
  for (; fx < -64.0f; fx += 128.0f)
    move(kDirSE);
  for (; fx > 64.0f; fx -= 128.0f)
    move(kDirNW);
  for (; fy < -64.0f; fy += 128.0f)
    move(kDirSW);
  for (; fy > 64.0f; fy -= 128.0f)
    move(kDirNE);
  f.fineSubX = fx;
  f.fineSubY = fy;
  f.subX = static_cast<int32_t>(fx);
  f.subY = static_cast<int32_t>(fy);

  const auto cx = static_cast<int32_t>(f.x), cy = static_cast<int32_t>(f.y);
  int32_t occupant = 0;
  const bool onMap = FlightCheck(207, map.IsInsideMap(cx, cy));
  if (onMap)
    occupant = map.Cell(cx, cy).contents.occupant;

  if (FlightCheck(210, WrapMul(vz, steps) != 0)) {
    const Segment segment{oldX, oldY, oldH, f.x - fx / 128.0f, f.y - fy / 128.0f, f.height, ox, oy, cx, cy};
    const CellProbe old(ox, oy), now = CellProbe::Of(cx, cy, old, ox, oy);
    const float fraction = SegmentTest(f, kStraightSegment, segment, old, now);
    if (FlightCheck(374, fraction < 1.0f)) {
      PlaceAtHit(f, segment, fraction);
      const cUnit* hit = f.hitUnit.Get();
      gSyncLog.RecordValue(kFlightSource, 389, hit != nullptr ? static_cast<uint32_t>(FlightSlotOf(hit) + 1) : 0u);
      if (hit != nullptr) {
        f.stepper.active = 0;
        return false;
      }
    }
    if (ScanAirUnits(f, kStraightScan, static_cast<int32_t>(segment.newX + 0.5f),
                     static_cast<int32_t>(segment.newY + 0.5f), segment.newH, ox, oy))
      return false;
  } else if (FlightCheck(478, occupant != 0 || gWorld.mapHasWalls != 0)) {
    // A level flight into a cell whose obstacle reaches it.
    const CellProbe here(cx, cy);
    if (FlightCheck(485, f.height < here.obstacle)) {
      if (occupant != 0) {
        f.hitUnit = UnitOfOccupant(occupant);
      } else {
        f.hitUnit.Reset();
        f.groundHit = 1;
      }
      f.stepper.active = 0;
      f.impact = FlightCheck(496, vx >= 0 && vy >= 0 && here.top != 0.0f) ? 1 : 0;
      return false;
    }
  }

  if (FlightCheck(505, f.x == f.targetX && f.y == f.targetY && stopAtTarget != 0)) {
    CheckInt(508, occupant);
    if (occupant != 0)
      f.hitUnit = UnitOfOccupant(occupant);
    f.height = f.stopHeight;
    if (ScanAirUnits(f, kStraightTargetScan, cx, cy, f.height, ox, oy))
      return false;
    f.stepper.active = 0;
    return false;
  }
  if (FlightCheck(602, stopAtTarget != 0 && ((mh < 0.0f && f.height <= f.stopHeight) ||
                                       (mh > 0.0f && f.height >= f.stopHeight)))) {
    f.stepper.active = 0;
    return true;
  }
  if (FlightCheck(613, hitGroundUnits != 0 && f.height < 80.0f)) {
    // The first walking unit below the flight, never the shooter.
    const bool topClear = !onMap || map.Cell(cx, cy).contents.occupantMarked == 0;
    if (FlightCheck(616, topClear)) {
      const cUnit* source = f.shot != nullptr ? f.shot->source.Get() : nullptr;
      const int32_t slot = std::abs(occupant);
      if (FlightCheck(621, slot != 0 && slot != (source != nullptr ? FlightSlotOf(source) : 0))) {
        cUnit* unit = UnitOfOccupant(occupant);
        const cPersonType* row = unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
        if (row != nullptr && row->Air_unit == 0) {
          f.hitUnit = unit;
          f.stepper.active = 0;
        }
      }
    }
  }
  if (FlightCheck(634, stopOnLand != 0) && onMap) {
    const uint8_t terrain = map.Cell(cx, cy).terrainType;
    if (FlightCheck(638, terrain != 14 && terrain != 13 && terrain != 9))
      f.stepper.active = 0;
  }
  return true;
}
