// The obstacle height of a cell for flights, the two obstacle tests, the arc-raising measure and
// the four line walks. All float-to-integer conversions truncate toward zero.
#include "SGO/flighttrace.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "utils/shottrajectory.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <type_traits>

float CellObstacleHeight(int32_t x, int32_t y, cUnit*& unit, float& topHeight, bool& nearHalf) {
  unit = nullptr;
  nearHalf = false;
  topHeight = 0.0f;
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return 0.0f;
  const MapCell& cell = map.Cell(x, y);
  // A wall on the cell stops every flight below the top of the sky.
  if (cell.wallTexture != 0)
    return kBlockedCellHeight;
  const int32_t number = std::abs(static_cast<int32_t>(cell.contents.occupant));
  if (number == 0 || number >= cObjekty::kUnitSlots)
    return 0.0f;
  unit = &gWorld.objekty.units[number];
  if (!unit->IsAlive() || unit->building == nullptr)
    return 0.0f;
  const sObjectDefinition* shape = unit->CurrentAnimation();
  if (shape == nullptr)
    return 0.0f;
  int32_t a = 0, b = 0;
  GridDelta(unit->cellX, unit->cellY, x, y, a, b);
  // A cell outside the footprint's tables (an occupant mark that the footprint does not
  // explain) has no height rather than one read past the tables.
  topHeight = static_cast<float>(shape->ShadowAt(a, b));
  nearHalf = a < shape->Size_LT / 2 || b < shape->Size_RT / 2;
  return static_cast<float>(shape->HeightAt(a, b));
}

int32_t TakeFlightSteps(cLineStepper& stepper, int32_t n) { return stepper.StepCounted(n); }

int32_t TakeFlightSteps(cLineStepper& stepper, float n) {
  int32_t taken = 0;
  while (static_cast<float>(taken) < n && stepper.Step(1) != 0)
    ++taken;
  return taken;
}

float FlightWalkDuration(cLineStepper& stepper, int32_t n) {
  // Every flight step but the last takes n steps and adds exactly 1, the last (or the one
  // after the arrival) the rest: so the sum is the count of whole flight steps, a float for up
  // to 2^24 of them, plus rest / n, rounded once as the last addition rounds it. The steps
  // themselves are counted in long counted walks, the same single steps.
  constexpr int32_t kRun = 1 << 22;
  // The callers count at least one step a flight step; fewer would never end the walk.
  n = std::max(n, 1);
  int64_t steps = 0;
  while (stepper.active != 0)
    steps += stepper.StepCounted(kRun);
  const int64_t whole = steps / n, rest = steps % n;
  float duration = 0.0f;
  if (whole < (int64_t{1} << 24)) {
    duration = static_cast<float>(whole);
  } else {
    for (int64_t i = 0; i < whole; ++i)
      duration += 1.0f;
  }
  return duration + static_cast<float>(static_cast<int32_t>(rest)) / static_cast<float>(n);
}

namespace {

// The slot of a unit of the world's table.
int32_t TraceSlotOf(const cUnit* unit) { return static_cast<int32_t>(unit - gWorld.objekty.units); }

// The height tests that both obstacle tests share: whether an obstacle of height o reaches a
// flight at height h.
bool ObstacleReaches(float o, float h) {
  return h != 0.0f && o > kObstacleMinimum && o + kObstacleClearance > h;
}

// What a cell's obstacle is for the two obstacle tests: its height and the unit it belongs to.
struct FlightObstacle {
  FlightObstacle() = default;
  FlightObstacle(int32_t x, int32_t y) {
    float top = 0;
    bool nearHalf = false;
    height = CellObstacleHeight(x, y, unit, top, nearHalf);
  }
  float height = 0;
  cUnit* unit = nullptr;
};

// The two obstacle tests on a probed cell.
bool StopsFlight(const FlightObstacle& obstacle, float h, int32_t self) {
  if (!ObstacleReaches(obstacle.height, h))
    return false;
  if (obstacle.unit == nullptr)
    return true;
  return obstacle.unit->soldier == nullptr && TraceSlotOf(obstacle.unit) != self;
}

bool StopsFlightForPlayer(const FlightObstacle& obstacle, float h, int32_t player, int32_t self) {
  const cUnit* unit = obstacle.unit;
  if (!ObstacleReaches(obstacle.height, h) || unit == nullptr || unit->building == nullptr)
    return false;
  const cTown* town = unit->building->info[0].town;
  const cPlayer* owner = town != nullptr ? town->OwnerPlayer : nullptr;
  if (owner == nullptr || gGame.GetRelationSlotPlayer(player, owner) == kRelationHostile)
    return false;
  return TraceSlotOf(unit) != self;
}

// One walk along a flight line in sub-cell units, relative to the cell it is in.
struct LineWalk {
  cLineStepper stepper;
  int32_t cellX = 0, cellY = 0;
  float duration = 0; // in flight steps

  // The duration of the flight from the start's own sub-cell point to the target cell's centre,
  // then the stepper restarted at the start cell's centre.
  template <typename Steps> LineWalk(float sx, float sy, float tx, float ty, Steps steps) {
    int32_t dx = 0, dy = 0;
    GridDelta(static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(tx),
              static_cast<int32_t>(ty), dx, dy);
    const float fx = sx + 0.5f, fy = sy + 0.5f;
    const int32_t startX = static_cast<int32_t>(fx * 128.0f) & 127;
    const int32_t startY = static_cast<int32_t>(fy * 128.0f) & 127;
    const int32_t endX = WrapAdd(WrapMul(dx, 128), 64), endY = WrapAdd(WrapMul(dy, 128), 64);
    stepper.Init(startX, startY, endX, endY);
    if constexpr (std::is_same_v<Steps, int32_t>) {
      duration = FlightWalkDuration(stepper, steps);
    } else {
      while (stepper.active != 0)
        duration += static_cast<float>(TakeFlightSteps(stepper, steps)) / static_cast<float>(steps);
    }
    stepper.Init(64, 64, endX, endY);
    cellX = static_cast<int32_t>(fx);
    cellY = static_cast<int32_t>(fy);
  }

  // Walks the line: after each flight step the cell crossing, then the test of the cell at the
  // height of the flight's time; true at the first cell that stops it. A cell is probed once
  // while the walk stays in it, and the height is worked out only over an obstacle that can
  // reach a flight (nothing else can stop it).
  template <typename Steps, typename Height, typename Blocks> bool Run(Steps steps, Height height, Blocks blocks) {
    const cMapa& map = gWorld.mapa;
    const auto move = [&](int dir) {
      MapCoord at;
      map.StepDirection(at, cellX, cellY, dir, 1);
      cellX = at.x;
      cellY = at.y;
    };
    float t = 0.0f;
    FlightObstacle obstacle;
    bool probed = false;
    int32_t probeX = 0, probeY = 0;
    for (;;) {
      t += static_cast<float>(TakeFlightSteps(stepper, steps)) / static_cast<float>(steps);
      const auto ox = static_cast<int32_t>(stepper.currentX - 64.0f);
      const auto oy = static_cast<int32_t>(stepper.currentY - 64.0f);
      if (ox < -64) {
        move(kDirSE);
        stepper.currentX += 128.0f, stepper.endX += 128.0f;
      }
      if (ox > 64) {
        move(kDirNW);
        stepper.currentX -= 128.0f, stepper.endX -= 128.0f;
      }
      if (oy < -64) {
        move(kDirSW);
        stepper.currentY += 128.0f, stepper.endY += 128.0f;
      }
      if (oy > 64) {
        move(kDirNE);
        stepper.currentY -= 128.0f, stepper.endY -= 128.0f;
      }
      if (!probed || probeX != cellX || probeY != cellY) {
        obstacle = FlightObstacle(cellX, cellY);
        probed = true;
        probeX = cellX;
        probeY = cellY;
      }
      if (obstacle.height > kObstacleMinimum && blocks(obstacle, height(t)))
        return true;
      if (stepper.active == 0)
        return false;
    }
  }
};

template <typename Blocks>
bool TraceArc(float sx, float sy, float tx, float ty, int32_t steps, float h0, float h1, float gravity,
              Blocks blocks) {
  // A step count below 1 would never finish the walk.
  steps = std::max(steps, 1);
  LineWalk walk(sx, sy, tx, ty, steps);
  ShotTrajectory arc;
  arc.Init(h0, h1, walk.duration, gravity);
  arc.scale = 1.5f;
  return walk.Run(steps, [&arc](float t) { return arc.GetHeight(t); }, blocks);
}

template <typename Blocks>
bool TraceStraight(float sx, float sy, float tx, float ty, float steps, float h0, float h1, Blocks blocks) {
  if (!(steps > 0.0f))
    steps = 1.0f;
  LineWalk walk(sx, sy, tx, ty, steps);
  const float duration = walk.duration;
  return walk.Run(
      steps, [=](float t) { return duration > 0.0f ? h0 + (h1 - h0) * t / duration : h0; }, blocks);
}

} // namespace

bool BlocksFlight(float h, int32_t x, int32_t y, int32_t self) {
  return StopsFlight(FlightObstacle(x, y), h, self);
}

bool BlocksFlightForPlayer(float h, int32_t x, int32_t y, int32_t player, int32_t self) {
  return StopsFlightForPlayer(FlightObstacle(x, y), h, player, self);
}

void ArcClearanceRatio(const ShotTrajectory& trajectory, float t, int32_t x, int32_t y, float& maxRatio) {
  cUnit* unit = nullptr;
  float top = 0;
  bool nearHalf = false;
  ArcClearanceRatioOver(trajectory, t, CellObstacleHeight(x, y, unit, top, nearHalf), maxRatio);
}

void ArcClearanceRatioOver(const ShotTrajectory& trajectory, float t, float o, float& maxRatio) {
  // No height reaches an obstacle that is not above the minimum.
  if (!(o > kObstacleMinimum))
    return;
  for (const float at : {t, t + 1.0f, t - 1.0f}) {
    const float h = trajectory.GetHeight(at);
    if (ObstacleReaches(o, h)) {
      const float r = (o + kObstacleClearance) / h;
      if (r > maxRatio)
        maxRatio = r;
    }
  }
}

bool TraceFlightLine(float sx, float sy, float tx, float ty, int32_t steps, float h0, float h1, int32_t self,
                     float gravity) {
  return TraceArc(sx, sy, tx, ty, steps, h0, h1, gravity,
                  [self](const FlightObstacle& obstacle, float h) { return StopsFlight(obstacle, h, self); });
}

bool TraceFlightLineToTarget(float sx, float sy, float tx, float ty, int32_t steps, float h0, float h1,
                             int32_t player, int32_t self, float gravity) {
  return TraceArc(sx, sy, tx, ty, steps, h0, h1, gravity,
                  [player, self](const FlightObstacle& obstacle, float h) {
                    return StopsFlightForPlayer(obstacle, h, player, self);
                  });
}

bool TraceStraightLine(float sx, float sy, float tx, float ty, float steps, float h0, float h1, int32_t self) {
  return TraceStraight(sx, sy, tx, ty, steps, h0, h1, [self](const FlightObstacle& obstacle, float h) {
    return StopsFlight(obstacle, h, self);
  });
}

bool TraceStraightLineToTarget(float sx, float sy, float tx, float ty, float steps, float h0, float h1,
                               int32_t player, int32_t self) {
  return TraceStraight(sx, sy, tx, ty, steps, h0, h1,
                       [player, self](const FlightObstacle& obstacle, float h) {
                         return StopsFlightForPlayer(obstacle, h, player, self);
                       });
}
