/*
 * Checks the element base class both alone and attached to a paper: the state a new element starts
 * in, how a redraw request climbs through the parent to the paper, what an element is given when
 * it joins a paper, and which desktop pointers and timers a release clears.
 */
#include "papers2/combase.h"

#include "guitest.h"
#include "papers2/commove.h"
#include "papers2/paper.h"

#include <gtest/gtest.h>

namespace {

using ElementBaseTest = GuiClockTest;

TEST_F(ElementBaseTest, NewElementHasTheBaseDefaults) {
  cComBase e;
  EXPECT_EQ(e.type, kElementBase);
  EXPECT_EQ(e.visible, 1);
  EXPECT_EQ(e.enabled, 1);
  EXPECT_EQ(e.eraseUnder, 1);
  EXPECT_EQ(e.dirty, 1);
  EXPECT_EQ(e.direct, 0);
  EXPECT_EQ(e.abovePaper, 1);
  EXPECT_EQ(e.deletePending, 0);
}

TEST_F(ElementBaseTest, InvalidateMarksTheElementItsParentsAndThePaper) {
  cPaper paper;
  auto* top = new cComBase;
  auto* child = new cComBase;
  paper.AddElement(top);
  child->parent = top;
  top->dirty = child->dirty = 0;
  child->Invalidate();
  EXPECT_EQ(child->dirty, 1);
  EXPECT_EQ(top->dirty, 1);
  EXPECT_EQ(paper.dirty, 1);
  // The child was linked through its parent pointer only and is in no list of the paper, so the
  // test deletes it.
  delete child;
}

TEST_F(ElementBaseTest, AddElementTakesTheGroupAndThePendingYOnce) {
  cPaper paper;
  paper.NewGroup(1, 40);
  auto* a = new cComBase;
  auto* b = new cComBase;
  b->direct = 1;
  b->dirty = 0;
  paper.AddElement(a);
  paper.AddElement(b);
  EXPECT_EQ(a->groupId, 1);
  EXPECT_EQ(a->groupArrangement, 1);
  EXPECT_EQ(a->y, 40);
  // The pending 40 went to the first element added; b, which is direct, keeps y 0 and its cleared
  // dirty flag.
  EXPECT_EQ(b->y, 0);
  EXPECT_EQ(b->dirty, 0);
  EXPECT_EQ(paper.firstElement, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(a->paper, &paper);
}

TEST_F(ElementBaseTest, ReleaseForgetsTheDesktopPointersAndTheMover) {
  cPaper paper;
  auto* e = new cComBase;
  paper.AddElement(e);
  gBook.hoveredElement = e;
  gBook.pressedElement = e;
  e->SetMover(400, 0, 0, 10, 10, 0);
  e->Draw(0, 0);
  // Kept aside because Release clears e->mover, and the timer is checked after that.
  GameTimer* timer = e->mover->timer;
  e->Release();
  EXPECT_EQ(gBook.hoveredElement, nullptr);
  EXPECT_EQ(gBook.pressedElement, nullptr);
  EXPECT_EQ(e->mover, nullptr);
  EXPECT_EQ(timer->active, 0);
}

TEST_F(ElementBaseTest, CallbacksCloseAndRedrawTheElementsPaper) {
  cPaper paper;
  auto* e = new cComBase;
  paper.AddElement(e);
  ElementRedrawPaper(e);
  EXPECT_EQ(paper.dirty, 1);
  ElementClosePaper(e);
  EXPECT_EQ(paper.closeRequest, 1);
}

} // namespace
