/*
 * Moves elements and papers step by step from a game-clock timer. Init stores the path, Start
 * creates the timer and settles the end points, and from then on MoverTimerCallback calls Step
 * until IsFinished, then Finish, and deletes the mover. The timer's user field points back to the
 * mover and is cleared before the mover goes, since the callback ignores a timer without one. The
 * base class supplies the timer handling and does no movement itself; one subclass walks a line in
 * whole cells, the other follows a curve over a fixed number of ticks.
 */
#include "papers2/commove.h"

#include "Kelmarod/game.h"
#include "papers2/paper.h"
#include "utils/timer.h"

#include <cmath>
#include <cstdlib>

cComMove::~cComMove() {
  // A mover deleted while its timer still runs must not be reached by it any more.
  if (timer) {
    timer->user = nullptr;
    timer->Stop();
  }
}

const char* cComMove::GetName() const { return "cComMove"; }
void cComMove::Start() {}
bool cComMove::Step() { return false; }
void cComMove::Apply() {}
bool cComMove::IsFinished() const { return false; }
void cComMove::Init(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void cComMove::Finish() {
  if (elementCallback && element)
    elementCallback(element);
  if (paperCallback && paper)
    paperCallback(paper);
  if (timer) {
    timer->user = nullptr;
    timer->Stop();
    // Forgotten here so that the destructor, which runs right after in MoverTimerCallback, does
    // not touch the timer again.
    timer = nullptr;
  }
}

void cComMove::CreateTimer() {
  timer = gGameClock.AddTimer(kMoverPeriodMs, &MoverTimerCallback, 0);
  timer->user = this;
  timer->coalesce = 1;
}

int32_t cComMove::CurrentX() const {
  if (targetX)
    return *targetX;
  if (element)
    return element->x;
  return paper ? paper->x : 0;
}

int32_t cComMove::CurrentY() const {
  if (targetY)
    return *targetY;
  if (element)
    return element->y;
  return paper ? paper->y : 0;
}

void MoverTimerCallback(GameTimer* timer) {
  auto* move = static_cast<cComMove*>(timer->user);
  if (!move)
    return;
  // Ticks that pass while the step timer is stopped are not made up later: both movers advance per
  // call of Step, so a pause only delays the end.
  if (move->runsWithGame) {
    GameTimer* step = gGame.ClockTimers[0];
    if (!step || !step->running)
      return;
  }
  if (!move->started)
    move->Start();
  move->Step();
  if (!move->IsFinished())
    return;
  move->Finish();
  // The callbacks in Finish run while this mover is still linked, and one of them may have set a
  // new mover; the comparison keeps that one in place.
  if (move->element && move->element->mover == move)
    move->element->mover = nullptr;
  if (move->paper && move->paper->mover == move)
    move->paper->mover = nullptr;
  delete move;
  timer->active = 0;
}

// ---------------------------------------------------------------------------------------------
// The standard mover

const char* cComMoveStandart::GetName() const { return "cComMoveStandart"; }

void cComMoveStandart::Init(int32_t durationMs, int32_t fx, int32_t fy, int32_t tx, int32_t ty,
                            int32_t repeat) {
  cellsPerTick = durationMs;
  fromXf = static_cast<float>(fx);
  fromYf = static_cast<float>(fy);
  toXf = static_cast<float>(tx);
  toYf = static_cast<float>(ty);
  repeatCount = repeat;
  started = 0;
  stepper.active = 0;
}

void cComMoveStandart::Start() {
  CreateTimer();
  int32_t x0 = static_cast<int32_t>(fromXf), y0 = static_cast<int32_t>(fromYf);
  int32_t x1 = static_cast<int32_t>(toXf), y1 = static_cast<int32_t>(toYf);
  if (x0 == kKeepCoordinate)
    x0 = CurrentX();
  if (y0 == kKeepCoordinate)
    y0 = CurrentY();
  if (x1 == kKeepCoordinate)
    x1 = CurrentX();
  if (y1 == kKeepCoordinate)
    y1 = CurrentY();
  // The first walk only counts the cells, one at a time until the stepper reports the end; the
  // second Init puts it back at the start for the real move.
  stepper.Init(x0, y0, x1, y1);
  int32_t cells = 0;
  while (stepper.Step(1))
    ++cells;
  stepper.Init(x0, y0, x1, y1);
  const int32_t ticks = cellsPerTick / static_cast<int32_t>(kMoverPeriodMs);
  if (ticks == 0) {
    // Shorter than one tick: the move stays at its start and ends at the first tick.
    cellsPerTick = 1;
    stepper.active = 0;
  } else {
    // Rounded down, so the duration is approximate: 100 cells in 1000 ms are 25 ticks of 4 cells,
    // but 90 cells give 3 a tick and need about 30 ticks. A line with fewer cells than ticks moves
    // 1 cell a tick and ends early.
    cellsPerTick = cells / ticks;
    if (cellsPerTick < 1)
      cellsPerTick = 1;
  }
  extraSteps = 0;
  started = 1;
  Apply();
}

bool cComMoveStandart::Step() {
  // At the end of the line, remaining repeats become open steps past it: a repeatCount of 3 sets
  // extraSteps to 3 and leaves 2. Setting active keeps IsFinished from ending the move on the last
  // repeat.
  if (!stepper.active && repeatCount > 0) {
    extraSteps = repeatCount;
    --repeatCount;
    stepper.active = 1;
  }
  if (extraSteps > 0) {
    stepper.StepOpen(cellsPerTick);
    --extraSteps;
    Apply();
    return true;
  }
  if (!stepper.active)
    return false;
  stepper.Step(cellsPerTick);
  Apply();
  return true;
}

void cComMoveStandart::Apply() {
  const auto cx = static_cast<int32_t>(stepper.currentX);
  const auto cy = static_cast<int32_t>(stepper.currentY);
  if (targetX)
    *targetX = cx;
  if (targetY)
    *targetY = cy;
  if (changed)
    *changed = 1;
  // An element already at this cell is left alone, so a tick without visible movement causes no
  // redraw.
  if (element && (element->x != cx || element->y != cy)) {
    element->x = cx;
    element->y = cy;
    if (!element->direct) {
      element->dirty = 1;
      if (element->parent)
        element->parent->Invalidate();
      if (element->paper)
        element->paper->dirty = 1;
    }
  }
}

bool cComMoveStandart::IsFinished() const { return !stepper.active && repeatCount == 0; }

// ---------------------------------------------------------------------------------------------
// The fall-in mover

const char* cComMoveVzorec::GetName() const { return "cComMoveVzorec"; }

void cComMoveVzorec::Init(int32_t durationMs, int32_t fx, int32_t fy, int32_t tx, int32_t ty,
                          int32_t) {
  duration = durationMs;
  fromX = fx;
  fromY = fy;
  toX = tx;
  toY = ty;
  started = 0;
  currentX = currentY = 0;
}

void cComMoveVzorec::Start() {
  CreateTimer();
  // At least one tick, so the curve position is always defined.
  totalTicks = duration / static_cast<int32_t>(kMoverPeriodMs);
  if (totalTicks < 1)
    totalTicks = 1;
  // From here on duration and totalTicks are both in ticks, which Step and IsFinished rely on;
  // Init must set the milliseconds again before another Start.
  duration = 0; // the tick counter from now on
  if (targetX) {
    if (fromX == kKeepCoordinate)
      fromX = *targetX;
    if (toX == kKeepCoordinate)
      toX = *targetX;
  }
  if (targetY) {
    if (fromY == kKeepCoordinate)
      fromY = *targetY;
    if (toY == kKeepCoordinate)
      toY = *targetY;
  }
  started = 1;
  // Takes tick 1 at once, so 1000 ms, or 25 ticks, need 24 more calls from the timer.
  Step();
}

// Three joined pieces, with v zero or negative throughout, hence the fabs. The result rises from 0
// to about 0.69 at s = 26 and 0.99 at 30, swings back to about 0.90 near 39 and ends near 0.98 at
// 47. The constant 17.5977 makes the second piece meet the first at 26, where both give about
// -63.37; changing one piece alone makes the movement jump.
float cComMoveVzorec::Curve(float s) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  double v;
  if (s < 26.0f)
    v = (std::sin((3.0 * s + 90.0) * kDegree) - 1.0) * 80.0;
  else if (s < 30.0f)
    v = (std::sin((s + 90.0) * kDegree) - 1.0) * 800.0 + 17.597700119018555;
  else
    v = std::sin(((s - 30.0) * 8.0 + 20.0) * kDegree) * 13.0 - 97.0 - 0.0831 + 1.41;
  return static_cast<float>(std::fabs(v) / 92.0);
}

bool cComMoveVzorec::Step() {
  // A tick after the last one (the timer steps once more when the move had a single tick)
  // stays at the end of the curve.
  const int32_t t = ++duration < totalTicks ? duration : totalTicks;
  const float s = static_cast<float>(t * 47.0 / totalTicks);
  const double part = Curve(s) * 92.0;
  // Only y follows the curve; x is held at fromX.
  currentX = fromX;
  currentY = fromY + static_cast<int32_t>(part * (toY - fromY) / 92.0);
  Apply();
  return true;
}

void cComMoveVzorec::Apply() {
  if (targetX)
    *targetX = currentX;
  if (targetY)
    *targetY = currentY;
  if (changed)
    *changed = 1;
  if (element && !element->direct) {
    // The size must be read before left and top are overwritten, as right and bottom are rebuilt
    // from it.
    const int32_t w = element->rect.Width(), h = element->rect.Height();
    element->x = element->rect.left = currentX;
    element->y = element->rect.top = currentY;
    element->rect.right = currentX + w;
    element->rect.bottom = currentY + h;
    element->dirty = 1;
    if (element->paper)
      element->paper->dirty = 1;
  }
}

bool cComMoveVzorec::IsFinished() const { return duration >= totalTicks; }
