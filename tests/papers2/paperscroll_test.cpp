// Papers that scroll: the automatic scroll bar of content that overflows by more than one step
// (with the narrower layout beside it), none for one step or with flag 0x200, the wheel on the
// topmost paper, and the content following a dragged bar.
#include "papers2/comscrollbar.h"

#include "picturetest.h"

#include <gtest/gtest.h>

namespace {

// An element of a fixed size that fills itself with one colour.
struct Block : cComBase {
  uint32_t colour;
  Block(int32_t w, int32_t h, uint32_t c) : colour(c) { rect = sElementRect{0, 0, w, h}; }
  void Draw(int32_t px, int32_t py) override {
    cComBase::Draw(px, py);
    const platform::DdRect r{px, py, px + rect.Width(), py + rect.Height()};
    gBook.renderTarget->FillRect(colour, &r);
  }
};

class PaperScrollTest : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    // A skin of one colour: the bar shows as red wherever it is drawn.
    WriteDds("script/image/ScrollBar.dds", 72, 93, [](int, int) { return uint16_t{0xF800}; });
    StartDesktop(false);
    cComScrollBar::NextRepeatTime = 0;
    gMouseWheel = 0;
  }
  void TearDown() override {
    gMouseWheel = 0;
    gMouseButtons = 0;
    PictureTest::TearDown();
  }
  // A paper at (0, 0) of w x h without a border, one column group with a block of 20 x
  // contentHeight, laid out and rendered.
  cPaper* MakePaper(int32_t w, int32_t h, int32_t contentHeight, uint32_t flags = 0) {
    cPaper* paper = gBook.NewPaper();
    paper->SetRect(w, h, flags, 0);
    paper->background.FillRect(Color(0x404040), nullptr);
    paper->composite.FillRect(Color(0x404040), nullptr);
    paper->NewGroup(1, 0);
    block = new Block(20, contentHeight, Color(0x00FF00));
    paper->AddElement(block);
    paper->dirty = 1;
    gBook.UpdateDirty();
    return paper;
  }
  Block* block = nullptr;
};

TEST_F(PaperScrollTest, AnOverflowOfElevenPixelsGetsABarOfTwoStepsBesideANarrowerLayout) {
  cPaper* paper = MakePaper(100, 50, 60);
  cComScrollBar* bar = paper->scrollBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Vertical, 1);
  EXPECT_EQ(bar->Minimum, 0);
  EXPECT_EQ(bar->Maximum, 2);
  EXPECT_EQ(bar->BarLength, 50);
  EXPECT_EQ(bar->x, 100 - 17);
  EXPECT_EQ(bar->y, 0);
  EXPECT_EQ(bar->BoundValue, &paper->scrollPosition);
  EXPECT_EQ(bar->paper, paper);
  EXPECT_EQ(bar->ChangeCallback, &ElementRedrawPaper);
  // The column is centred in 100 - 34 pixels.
  EXPECT_EQ(block->x, (66 - 20) / 2);
  // The bar is rendered into the paper beside its content.
  EXPECT_EQ(Pixel(paper->composite, 100 - 17 + 8, 13), Color(0xFF0000));
  EXPECT_EQ(Pixel(paper->composite, (66 - 20) / 2 + 5, 5), Color(0x00FF00));
  EXPECT_EQ(Pixel(paper->composite, 60, 5), Color(0x404040));
}

TEST_F(PaperScrollTest, OneStepOrFlag0x200GetsNoBar) {
  cPaper* one = MakePaper(100, 50, 59);
  EXPECT_EQ(one->scrollBar, nullptr);
  EXPECT_EQ(block->x, (100 - 20) / 2) << "the whole width";
  cPaper* never = MakePaper(100, 50, 200, kPaperNoScrollBar);
  EXPECT_EQ(never->scrollBar, nullptr);
  EXPECT_EQ(Pixel(never->composite, 100 - 9, 13), Color(0x404040));
}

TEST_F(PaperScrollTest, AWheelNotchScrollsTheTopmostPaperThreeStepsAndIsConsumed) {
  cPaper* lower = MakePaper(100, 50, 200);
  cPaper* top = MakePaper(100, 50, 100);
  Block* content = block;
  ASSERT_NE(top->scrollBar, nullptr);
  EXPECT_EQ(top->scrollBar->Maximum, 6);
  struct Step {
    int16_t wheel;
    int32_t position;
    int32_t contentY;
    int16_t left; // the delta after the pass
  };
  const Step steps[] = {
      {-120, 3, -30, 0}, // a notch toward the user scrolls the content up
      {-240, 6, -60, 0}, // limited to the maximum
      {-120, 6, -60, -120}, // at the maximum nothing moves and the delta stays
      {120, 3, -30, 0},  // one notch of +120 lowers the position by 3: 30 pixels down
      {40, 2, -20, 0},
      {39, 2, -20, 39},  // less than a step
      {120, 0, 0, 0},
      {120, 0, 0, 120}, // at the minimum
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.wheel);
    gMouseWheel = static_cast<uint16_t>(s.wheel);
    gBook.Input();
    EXPECT_EQ(top->scrollPosition, s.position);
    EXPECT_EQ(top->scrollBar->Value, s.position);
    EXPECT_EQ(content->y, s.contentY);
    EXPECT_EQ(content->rect.top, s.contentY);
    EXPECT_EQ(static_cast<int16_t>(gMouseWheel), s.left);
  }
  EXPECT_EQ(lower->scrollPosition, 0) << "only the topmost paper scrolls";
  // The content was rendered where it went: the block's top at 0 again.
  EXPECT_EQ(Pixel(top->composite, 30, 0), Color(0x00FF00));
}

TEST_F(PaperScrollTest, DraggingTheBarScrollsTheContent) {
  cPaper* paper = MakePaper(100, 90, 150);
  cComScrollBar* bar = paper->scrollBar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Maximum, 7);
  // The thumb's drag area runs from 26 to 64; at 45 the value is 7 x (45 - 16) / 38.
  gMouseX = 100 - 17 + 8;
  gMouseY = 45;
  gMouseButtons = platform::MK_LBUTTON;
  gBook.Input();
  EXPECT_EQ(bar->Mode, cComScrollBar::kDragging);
  EXPECT_EQ(paper->scrollPosition, 5);
  EXPECT_EQ(block->y, -50);
  EXPECT_EQ(gBook.pressedElement, bar);
  // Dragged to the far end the paper stops at its last step, not past its content.
  gMouseY = 200;
  gBook.Input();
  EXPECT_EQ(paper->scrollPosition, 7);
  EXPECT_EQ(block->y, -70);
  EXPECT_EQ(Pixel(paper->composite, 30, 150 - 70 - 1), Color(0x00FF00));
  EXPECT_EQ(Pixel(paper->composite, 30, 150 - 70), Color(0x404040));
  gMouseButtons = 0;
  gBook.Input();
  EXPECT_EQ(bar->Mode, cComScrollBar::kIdle);
  EXPECT_EQ(gBook.pressedElement, nullptr);
  EXPECT_EQ(paper->scrollPosition, 7);
}

} // namespace
