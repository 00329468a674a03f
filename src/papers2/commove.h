// Movers of the paper GUI: they move an element or a paper along a path in 40 ms ticks of
// the game clock. A mover starts at the first draw of what it moves and deletes itself when
// it is finished.
#pragma once

#include "papers2/combase.h"
#include "utils/utils.h"

#include <cstdint>

struct GameTimer;

// To the movers this coordinate means: keep the current one.
constexpr int32_t kKeepCoordinate = -1002;
// The period of the mover timers in ms.
constexpr uint32_t kMoverPeriodMs = 40;

using PaperCallback = void (*)(cPaper* paper);

class cComMove {
public:
  // The coordinates the mover writes (for a paper its x and y), or none.
  int32_t* targetX = nullptr;
  int32_t* targetY = nullptr;
  // Set to 1 on every move, when given.
  uint8_t* changed = nullptr;
  cComBase* element = nullptr;
  cPaper* paper = nullptr;
  uint8_t started = 0;
  int32_t fromX = 0, fromY = 0, toX = 0, toY = 0;
  int32_t duration = 0;
  // The mover stands still while the game step timer is not running.
  uint8_t runsWithGame = 0;
  ElementCallback elementCallback = nullptr;
  PaperCallback paperCallback = nullptr;
  GameTimer* timer = nullptr;

  cComMove() = default;
  cComMove(const cComMove&) = delete;
  cComMove& operator=(const cComMove&) = delete;
  virtual ~cComMove();

  virtual const char* GetName() const;
  virtual void Start();
  // One tick of movement.
  virtual bool Step();
  // Writes the current position to the target.
  virtual void Apply();
  virtual bool IsFinished() const;
  // Calls the callbacks (each when set), then stops the timer and forgets it.
  virtual void Finish();
  // Sets the path (the standard mover also takes a repeat count).
  virtual void Init(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                    int32_t repeatCount);

protected:
  // The 40 ms timer that merges elapsed periods, so it fires at most once a clock tick.
  void CreateTimer();
  // The current coordinate of the target: the target pair, else the element's, else the
  // paper's position.
  int32_t CurrentX() const;
  int32_t CurrentY() const;
};

// Moves along a straight line, cell by cell.
class cComMoveStandart : public cComMove {
public:
  float fromXf = 0, fromYf = 0, toXf = 0, toYf = 0;
  cLineStepper stepper;
  int32_t repeatCount = 0;
  // Holds the duration in ms until the start.
  int32_t cellsPerTick = 0;
  int32_t extraSteps = 0;

  const char* GetName() const override;
  void Init(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
            int32_t repeatCount) override;
  void Start() override;
  bool Step() override;
  void Apply() override;
  bool IsFinished() const override;
};

// A vertical move with an overshoot, with which a paper falls into place.
class cComMoveVzorec : public cComMove {
public:
  int32_t currentX = 0, currentY = 0;
  int32_t totalTicks = 0;

  const char* GetName() const override;
  void Init(int32_t durationMs, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
            int32_t repeatCount) override;
  void Start() override;
  bool Step() override;
  void Apply() override;
  bool IsFinished() const override;

  // The part of the distance covered at curve position s (0 to 47).
  static float Curve(float s);
};

// The callback of every mover timer.
void MoverTimerCallback(GameTimer* timer);
