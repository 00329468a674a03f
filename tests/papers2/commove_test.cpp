/*
 * Runs movers on papers and elements tick by tick and checks the coordinates they write. SetMover
 * attaches a mover; a paper's is started by hand, an element's by its first Draw, and from then on
 * the timer does the moving. The straight mover divides its time into 40 ms ticks, makes one equal
 * step per tick and ends on a tick after the last step, when the owner's mover pointer becomes
 * null. The fall-in mover follows a curve instead and makes its first step already in Start. Tests
 * therefore look at the pointer again after every Advance that may end a move.
 */
#include "papers2/commove.h"

#include "guitest.h"
#include "papers2/paper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An element that counts its draws and the calls of its callback.
struct CountingElement : cComBase {
  int draws = 0;
  void Draw(int32_t x, int32_t y) override {
    cComBase::Draw(x, y);
    ++draws;
  }
};

// Global because the callback is a plain function without a context; the test that uses it resets
// it first.
int gCallbacks = 0;
void CountCallback(cComBase*) { ++gCallbacks; }

using MoverTest = GuiClockTest;

TEST_F(MoverTest, PaperMoverKeepsTheCurrentYAndStepsATenthOfTheCellsPerTick) {
  cPaper paper;
  paper.x = 100;
  paper.y = 100;
  // The arguments are the time, start x and y, end x and y, and whether to close at the end.
  // Keeping the start y makes the paper's own 100 the start, so each tick moves (300 - 100) / 10 =
  // 20.
  paper.SetMover(400, 100, kKeepCoordinate, 100, 300, false);
  ASSERT_NE(paper.mover, nullptr);
  EXPECT_STREQ(paper.mover->GetName(), "cComMoveStandart");
  paper.mover->Start();
  EXPECT_EQ(paper.y, 100);
  // 200 cells in 10 ticks.
  for (int tick = 1; tick <= 10; ++tick) {
    Advance(40);
    EXPECT_EQ(paper.y, 100 + 20 * tick);
    ASSERT_NE(paper.mover, nullptr) << tick;
  }
  // The tenth tick arrives at 300 with the mover still attached; the eleventh ends it without
  // moving the paper.
  Advance(40);
  EXPECT_EQ(paper.mover, nullptr);
  EXPECT_EQ(paper.x, 100);
  EXPECT_EQ(paper.y, 300);
  EXPECT_EQ(paper.closeRequest, 0);
}

TEST_F(MoverTest, ATimerTickThatCoversManyPeriodsMovesOnce) {
  cPaper paper;
  paper.SetMover(400, 0, 0, 0, 200, false);
  paper.mover->Start();
  // Five periods of 40 ms pass in one call, yet only one step of 200 / 10 = 20 is made, not 100.
  Advance(200);
  EXPECT_EQ(paper.y, 20);
}

TEST_F(MoverTest, AMoveShorterThanATickStaysAtTheStartAndEndsAtTheFirstTick) {
  cPaper paper;
  // 30 ms hold no whole tick, so there is no step to make and the end point (100, 300) is never
  // reached.
  paper.SetMover(30, 50, 60, 100, 300, false);
  paper.mover->Start();
  EXPECT_EQ(paper.x, 50);
  EXPECT_EQ(paper.y, 60);
  Advance(40);
  EXPECT_EQ(paper.mover, nullptr);
  EXPECT_EQ(paper.x, 50);
  EXPECT_EQ(paper.y, 60);
}

TEST_F(MoverTest, RepeatCountTwoMakesTwoThenOneOpenStepsPastTheEnd) {
  cPaper paper;
  auto* element = new CountingElement;
  paper.AddElement(element);
  element->SetMover(80, 0, 0, 0, 2, 2);
  element->Draw(0, 0);
  ASSERT_NE(element->mover, nullptr);
  // The first entry is the position after the draw that started the mover, so twelve entries stand
  // for eleven ticks.
  std::vector<int32_t> ys{element->y};
  int ticks = 0;
  // The limit of 50 keeps a mover that never ends from hanging the test.
  while (element->mover && ticks < 50) {
    Advance(40);
    ys.push_back(element->y);
    ++ticks;
  }
  // The stepper stops at 2 three times; after the first stop it goes 2 cells past the end,
  // after the second 1.
  EXPECT_EQ(ys, (std::vector<int32_t>{0, 1, 2, 2, 3, 4, 3, 2, 2, 3, 2, 2}));
  EXPECT_EQ(element->mover, nullptr);
}

TEST_F(MoverTest, ElementMoverStartsAtTheFirstDrawAndMarksTheElementAndPaperDirty) {
  cPaper paper;
  auto* element = new CountingElement;
  paper.AddElement(element);
  element->x = 5;
  element->y = 5;
  element->SetMover(40, kKeepCoordinate, 5, kKeepCoordinate, 15, 0);
  Advance(40);
  EXPECT_EQ(element->y, 5) << "not started before the first draw";
  element->Draw(0, 0);
  // Cleared after the draw, so that the marks checked below come from the tick.
  element->dirty = 0;
  paper.dirty = 0;
  Advance(40);
  EXPECT_EQ(element->x, 5);
  EXPECT_EQ(element->y, 15);
  EXPECT_EQ(element->dirty, 1);
  EXPECT_EQ(paper.dirty, 1);
}

TEST_F(MoverTest, AMoverThatRunsWithTheGameWaitsWhileTheStepTimerIsPaused) {
  GameTimer* step = gGameClock.AddTimer(100, nullptr, 0);
  gGame.ClockTimers[0] = step;
  step->Pause(0);
  cPaper paper;
  paper.SetMover(400, 0, 0, 0, 200, false);
  // This ties the mover to the step timer set above. The two paused ticks are not made up later:
  // after Resume the first tick gives one step of 20, not 60.
  paper.mover->runsWithGame = 1;
  paper.mover->Start();
  Advance(40);
  Advance(40);
  EXPECT_EQ(paper.y, 0);
  step->Resume(0);
  Advance(40);
  EXPECT_EQ(paper.y, 20);
}

TEST_F(MoverTest, PaperMoverWithCloseAtEndClosesThePaperOnArrival) {
  cPaper paper;
  auto* element = new CountingElement;
  paper.AddElement(element);
  // Closing at the end already changes the paper here, before Start: it goes to the bottom layer
  // and its elements are disabled, while the close request waits for the tick after arrival.
  paper.SetMover(80, 0, 0, 0, 4, true);
  EXPECT_EQ(paper.flags & kPaperBottomLayer, kPaperBottomLayer);
  EXPECT_EQ(element->enabled, 0);
  paper.mover->Start();
  Advance(40);
  Advance(40);
  EXPECT_EQ(paper.y, 4);
  EXPECT_EQ(paper.closeRequest, 0);
  Advance(40);
  EXPECT_EQ(paper.closeRequest, 1);
  EXPECT_EQ(paper.mover, nullptr);
}

TEST_F(MoverTest, ReplacingAMoverFinishesTheOldOneSoItsTimerNeverTouchesTheElement) {
  gCallbacks = 0;
  {
    cPaper paper;
    auto* element = new CountingElement;
    paper.AddElement(element);
    element->SetMover(400, 0, 0, 0, 100, 0);
    element->mover->elementCallback = &CountCallback;
    element->Draw(0, 0);
    // Kept because the mover is replaced below, while its timer must still be readable to show
    // that it was stopped.
    GameTimer* oldTimer = element->mover->timer;
    ASSERT_NE(oldTimer, nullptr);
    element->SetMover(400, 0, 0, 50, 0, 0);
    EXPECT_EQ(gCallbacks, 1);
    EXPECT_EQ(oldTimer->active, 0);
    // The new mover also waits for a draw; its first tick then gives x = 50 / 10 = 5.
    element->Draw(0, 0);
    Advance(40);
    EXPECT_EQ(element->x, 5);
    EXPECT_EQ(element->y, 0);
  }
  // The paper and its element are gone; the timers that pointed at them must stay quiet.
  Advance(40);
  Advance(40);
  EXPECT_EQ(gCallbacks, 1);
}

TEST(FallInCurve, ReachesItsKnownPartsOfTheDistance) {
  struct Case {
    float s, part;
  };
  // The curve is not monotonic: it nearly arrives at 30, falls back to 0.90 and ends at 0.98, so a
  // fall stops slightly short of the full distance.
  const Case cases[] = {{26.0f, 0.69f}, {30.0f, 0.99f}, {38.75f, 0.90f}, {47.0f, 0.98f}};
  for (Case c : cases)
    EXPECT_NEAR(cComMoveVzorec::Curve(c.s), c.part, 0.006) << c.s;
}

TEST_F(MoverTest, FallInMoverDropsThePaperAlongTheCurve) {
  cPaper paper;
  paper.x = 7;
  paper.y = 300;
  auto* move = new cComMoveVzorec;
  // The end coordinates are kept, so the paper falls from 0 to its present y of 300. 80 ms give
  // two ticks, each 47 / 2 = 23.5 along the curve.
  move->Init(80, 7, 0, kKeepCoordinate, kKeepCoordinate, 0);
  move->targetX = &paper.x;
  move->targetY = &paper.y;
  move->paper = &paper;
  paper.mover = move;
  EXPECT_STREQ(move->GetName(), "cComMoveVzorec");
  move->Start();
  // Two ticks: the first step at once at s = 23.5, the second at the next tick at s = 47.
  EXPECT_EQ(paper.x, 7);
  // The factors of 92.0 cancel on paper but are written out, since rounding before the cut to an
  // integer could change the result.
  EXPECT_EQ(paper.y, static_cast<int32_t>(cComMoveVzorec::Curve(23.5f) * 92.0 * 300 / 92.0));
  Advance(40);
  EXPECT_EQ(paper.mover, nullptr);
  EXPECT_EQ(paper.y, static_cast<int32_t>(cComMoveVzorec::Curve(47.0f) * 92.0 * 300 / 92.0));
}

TEST_F(MoverTest, FallInMoverShorterThanATickHasOneTick) {
  cPaper paper;
  auto* move = new cComMoveVzorec;
  move->Init(0, 0, 0, 0, 100, 0);
  move->targetX = &paper.x;
  move->targetY = &paper.y;
  move->paper = &paper;
  paper.mover = move;
  move->Start();
  // No time at all still counts as one tick, so Start goes straight to s = 47: 0.98 of 100.
  EXPECT_EQ(paper.y, 98);
  Advance(40);
  EXPECT_EQ(paper.mover, nullptr);
  EXPECT_EQ(paper.y, 98);
}

} // namespace
