// What stands in the way of a flight on a cell: the obstacle height of the cell and the top
// height of its occupant, which the falling, ballistic and straight flights probe; the two
// tests of whether a cell's obstacle stops a flight at a height; the arc-raising measure of the
// ballistic flight; and the four line walks that units and spells use to ask whether a flight
// from one point to another clears the obstacles on its way.
//
// The walks are pure queries: they change nothing and record no check points, but they run in
// the game step and must answer alike on every computer (conversions truncate toward zero).
#pragma once

#include <cstdint>

class cUnit;
class ShotTrajectory;
struct cLineStepper;

// An obstacle at height o stops a flight at height h when o > kObstacleMinimum and
// h < o + kObstacleClearance (and h is not 0).
inline constexpr float kBlockedCellHeight = 1000.0f;
inline constexpr float kObstacleMinimum = 0.01f;
inline constexpr float kObstacleClearance = 16.0f;

// The obstacle height of a cell of the world's map: 1000 for a blocked cell, else the height
// table entry of the building whose footprint covers it (the occupant's top height from its
// second table, and whether the cell lies in the near half of the footprint), else 0. The unit
// is the cell's occupant when it names one, alive or not.
float CellObstacleHeight(int32_t x, int32_t y, cUnit*& unit, float& topHeight, bool& nearHalf);

// Whether the obstacle of cell (x, y) stops a flight at height h: a blocked cell or a building
// does, a soldier's cell and the shooter's own building (slot self) do not.
bool BlocksFlight(float h, int32_t x, int32_t y, int32_t self);
// The same height test, but only a building whose town's owner the shooter's player (index
// player) is not hostile to stops the flight; blocked cells without a unit never do.
bool BlocksFlightForPlayer(float h, int32_t x, int32_t y, int32_t player, int32_t self);

// Raises maxRatio to the factor by which the curve must be scaled to pass kObstacleClearance
// above the obstacle of cell (x, y) at the times t, t + 1 and t - 1.
void ArcClearanceRatio(const ShotTrajectory& trajectory, float t, int32_t x, int32_t y, float& maxRatio);
// The same over an obstacle of height o, the cell already probed.
void ArcClearanceRatioOver(const ShotTrajectory& trajectory, float t, float o, float& maxRatio);

// Takes up to n single steps of the stepper, stopping at the first that finds it at its end; the
// number of steps taken. The fractional form takes steps while their count is below n.
int32_t TakeFlightSteps(cLineStepper& stepper, int32_t n);
int32_t TakeFlightSteps(cLineStepper& stepper, float n);

// The duration of the rest of a walk in flight steps of n stepper steps (below 1 counted as 1):
// the sum, in floats, of (steps taken) / n over the flight steps taken with TakeFlightSteps until
// the stepper is inactive, which it leaves so.
float FlightWalkDuration(cLineStepper& stepper, int32_t n);

// The arc walks: true when a flight on the eased curve from height h0 at (sx, sy) to h1 at
// (tx, ty), steps line-stepper steps per flight step under the arc gravity, is stopped on the
// way (BlocksFlight, or BlocksFlightForPlayer for the target form). A step count below 1 counts
// as 1. The target must lie in another cell than the start.
bool TraceFlightLine(float sx, float sy, float tx, float ty, int32_t steps, float h0, float h1, int32_t self,
                     float gravity);
bool TraceFlightLineToTarget(float sx, float sy, float tx, float ty, int32_t steps, float h0, float h1,
                             int32_t player, int32_t self, float gravity);
// The straight walks: the same along a straight rise from h0 to h1 (h0 throughout when the
// target is the start's own point); steps may be fractional, and one that is not positive counts
// as 1.
bool TraceStraightLine(float sx, float sy, float tx, float ty, float steps, float h0, float h1, int32_t self);
bool TraceStraightLineToTarget(float sx, float sy, float tx, float ty, float steps, float h0, float h1,
                               int32_t player, int32_t self);
