// The scroll bar: every skin part in both orientations and each mode, read back from the
// screen; arrows held down stepping on the process clock; the drag mappings of both
// orientations, limited to the range; bars without range or travel; the capture; and the
// change handlers, called with the old and the new value once per change.
#include "papers2/comscrollbar.h"

#include "picturetest.h"
#include "scripting/calls.h"
#include "scripting/functions.h"
#include "scripting/statements.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using platform::MK_LBUTTON;

// The Integer argument of a call.
int32_t FirstArgument(const cRefPtr<ScriptExpressionList>& arguments) {
  if (!arguments || arguments->elements.size() != 1)
    return -999;
  ScriptCallContext context;
  ScriptConstant value;
  arguments->elements.front()->Evaluate(&context, &value);
  return value.type == kValueInteger ? value.intValue : -998;
}

// A packed call that records its arguments.
struct RecordingCall : ScriptEncapsulatedExpression {
  std::vector<std::pair<char, int32_t>>* calls;
  char tag;
  RecordingCall(std::vector<std::pair<char, int32_t>>* log, char t) : calls(log), tag(t) {}
  ScriptControlCode CallWithArguments(ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments) override {
    calls->emplace_back(tag, FirstArgument(arguments));
    return ScriptControlCode{};
  }
};

// A script function's value that records its arguments.
struct RecordingFunction : ScriptFunction {
  std::vector<std::pair<char, int32_t>>* calls;
  char tag;
  RecordingFunction(std::vector<std::pair<char, int32_t>>* log, char t) : calls(log), tag(t) {}
  ScriptControlCode Call(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments) override {
    calls->emplace_back(tag, FirstArgument(arguments));
    return ScriptControlCode{};
  }
};

// The skin: every part a colour of its own, black between them.
struct Part {
  int32_t left, top, right, bottom;
  uint16_t colour;
};
const Part kParts[] = {
    {1, 0, 27, 17, 0xF800},    {1, 19, 27, 37, 0x8000},    {29, 0, 43, 16, 0x07E0},   {29, 19, 43, 37, 0x0400},
    {45, 0, 72, 17, 0x001F},   {45, 19, 72, 37, 0x0010},   {40, 88, 71, 92, 0xFFE0},  {1, 39, 18, 65, 0xF81F},
    {0, 67, 18, 93, 0x8010},   {40, 39, 57, 53, 0x07FF},   {40, 67, 57, 81, 0x0410},  {20, 39, 38, 65, 0xFC00},
    {20, 67, 38, 93, 0x8200},  {59, 39, 63, 70, 0xFFFF},
};
uint16_t SkinTexel(int x, int y) {
  for (const Part& p : kParts)
    if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
      return p.colour;
  return 0;
}

class ScrollBarTest : public PictureTest {
protected:
  std::vector<std::pair<char, int32_t>> calls;

  void SetUp() override {
    PictureTest::SetUp();
    WriteDds("script/image/ScrollBar.dds", 72, 93, SkinTexel);
    StartDesktop(true);
    cComScrollBar::NextRepeatTime = 0;
  }
  void TearDown() override {
    gBook.pressedElement = nullptr;
    gMouseButtons = 0;
    gMouseWheel = 0;
    PictureTest::TearDown();
  }
  static uint32_t Skin(int x, int y) {
    const uint16_t t = SkinTexel(x, y);
    return t; // the screen is R5G6B5 as the skin
  }
  // A press (or a held button) at (x, y), then the bar's mouse step.
  static void Mouse(cComScrollBar& bar, int32_t x, int32_t y, bool down = true) {
    gMouseButtons = down ? static_cast<uint8_t>(MK_LBUTTON) : uint8_t{0};
    bar.OnMouse(x, y);
    if (!down)
      gBook.pressedElement = nullptr; // the desktop frees the capture once no button is held
  }
};

TEST_F(ScrollBarTest, EverySkinPartInBothOrientationsAndEachMode) {
  for (int32_t vertical : {0, 1}) {
    for (int32_t mode = 0; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << (vertical ? "vertical" : "horizontal") << " mode " << mode);
      const int32_t x = vertical ? 130 : 10, y = vertical ? 8 : 10, length = vertical ? 80 : 100;
      cComScrollBar bar;
      bar.Setup(vertical, 0, 10, length, x, y, nullptr, nullptr, nullptr);
      EXPECT_EQ(bar.type, kElementScrollBar);
      bar.Value = 5;
      bar.Mode = mode;
      rt().FillRect(0, nullptr);
      bar.Draw(x, y);
      const int32_t t = bar.ThumbOffset();
      EXPECT_EQ(t, vertical ? 5 * 14 / 10 : 5 * 33 / 10);
      // (along, across) on the screen for the point at `along` pixels from the bar's start.
      auto at = [&](int32_t along, int32_t across) {
        return vertical ? Screen(x + across, y + along) : Screen(x + along, y + across);
      };
      const int v = vertical;
      // Part centres in the skin: first arrow, thumb, second arrow and track, plain or pressed.
      const int32_t firstSkin[2][2][2] = {{{14, 8}, {14, 28}}, {{9, 52}, {9, 80}}};
      const int32_t thumbSkin[2][2][2] = {{{36, 8}, {36, 28}}, {{48, 46}, {48, 74}}};
      const int32_t secondSkin[2][2][2] = {{{58, 8}, {58, 28}}, {{29, 52}, {29, 80}}};
      auto skin = [&](const int32_t (&part)[2][2][2], bool pressed) {
        return Skin(part[v][pressed][0], part[v][pressed][1]);
      };
      EXPECT_EQ(at(13, 8), skin(firstSkin, mode == 2)) << "first arrow";
      EXPECT_EQ(at(length - 13, 8), skin(secondSkin, mode == 3)) << "second arrow";
      EXPECT_EQ(at(26 + t + 7, 8), skin(thumbSkin, mode == 1)) << "thumb";
      // The track's stretched sprite is read on its first line.
      EXPECT_EQ(at(26 + 2, 6), Skin(v ? 61 : 55, v ? 50 : 90)) << "track";
      EXPECT_EQ(at(26 + 2, 5), 0u) << "the track lies 6 pixels in";
      EXPECT_EQ(at(26 + 2, 10), 0u) << "and is 4 pixels wide";
      EXPECT_EQ(bar.rect.right - bar.rect.left, vertical ? 17 : length);
      EXPECT_EQ(bar.rect.bottom - bar.rect.top, vertical ? length : 17);
      bar.Release();
    }
  }
}

TEST_F(ScrollBarTest, AHeldArrowStepsAtOnceThenEvery128MillisecondsAndStopsAtTheEnds) {
  cComScrollBar bar;
  bar.Setup(0, 0, 10, 100, 10, 10, nullptr, nullptr, nullptr);
  bar.Value = 2;
  struct Step {
    uint32_t at;
    int32_t value;
  };
  const Step down[] = {{5000, 1}, {5100, 1}, {5127, 1}, {5128, 0}, {5300, 0}, {5600, 0}};
  for (const Step& s : down) {
    SCOPED_TRACE(s.at);
    clock.Set(s.at);
    Mouse(bar, 15, 15);
    EXPECT_EQ(bar.Mode, cComScrollBar::kFirstArrow);
    EXPECT_EQ(bar.Value, s.value);
  }
  Mouse(bar, 15, 15, false);
  EXPECT_EQ(bar.Mode, cComScrollBar::kIdle);
  bar.Value = 9;
  const Step up[] = {{6000, 10}, {6200, 10}, {6400, 10}};
  for (const Step& s : up) {
    SCOPED_TRACE(s.at);
    clock.Set(s.at);
    Mouse(bar, 105, 15);
    EXPECT_EQ(bar.Mode, cComScrollBar::kSecondArrow);
    EXPECT_EQ(bar.Value, s.value);
  }
  bar.Release();
}

TEST_F(ScrollBarTest, AHorizontalDragGivesThePointersDistanceFromTheFirstArrowWithinTheRange) {
  int32_t bound = 0;
  cComScrollBar bar;
  bar.Setup(0, 0, 133, 200, 0, 0, &bound, nullptr, nullptr);
  bar.x = 0; // the bar lies at the paper's corner
  bar.rect = sElementRect{0, 0, 200, 17};
  struct Step {
    int32_t x, y, value;
  };
  // Once dragging, the pointer may leave the bar: the capture keeps the mode.
  const Step steps[] = {{26 + 50, 8, 50}, {26 + 100, 8, 100}, {26 + 100, 60, 100}, {26 + 7, -40, 7},
                        {300, 8, 133},     {-20, 8, 0},         {26 + 133, 8, 133}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.y);
    Mouse(bar, s.x, s.y);
    EXPECT_EQ(bar.Mode, cComScrollBar::kDragging);
    EXPECT_EQ(bar.Value, s.value);
    EXPECT_EQ(bound, s.value) << "the bound integer follows";
    EXPECT_EQ(gBook.pressedElement, &bar);
  }
  bar.Release();
}

TEST_F(ScrollBarTest, AVerticalDragMapsWithSixteenAndFiftyTwo) {
  cComScrollBar bar;
  bar.Setup(1, 0, 100, 100, 0, 0, nullptr, nullptr, nullptr);
  bar.rect = sElementRect{0, 0, 17, 100};
  // At the top of the drag area: range x 10 / (length - 52), not the minimum.
  Mouse(bar, 8, 27);
  EXPECT_EQ(bar.Mode, cComScrollBar::kDragging);
  Mouse(bar, 8, 0);
  EXPECT_EQ(bar.Value, 100 * 10 / 48);
  Mouse(bar, 8, 50);
  EXPECT_EQ(bar.Value, 100 * 34 / 48);
  Mouse(bar, 8, 99);
  EXPECT_EQ(bar.Value, 100) << "limited to the maximum, not 100 x 58 / 48";
  bar.Release();
}

TEST_F(ScrollBarTest, ABarWithoutRangeOrTravelKeepsItsThumbAtTheStartAndMapsNoDrag) {
  struct Case {
    int32_t minimum, maximum, length;
  };
  const Case cases[] = {{5, 5, 200}, {9, 3, 200}, {0, 10, 60}, {0, 10, 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " length " << c.length);
    cComScrollBar bar;
    bar.Setup(0, c.minimum, c.maximum, c.length, 0, 0, nullptr, nullptr, nullptr);
    bar.rect = sElementRect{0, 0, c.length, 17};
    EXPECT_EQ(bar.ThumbOffset(), 0);
    const int32_t before = bar.Value;
    gBook.pressedElement = &bar; // already dragging
    bar.Mode = cComScrollBar::kDragging;
    Mouse(bar, c.length / 2, 8);
    EXPECT_EQ(bar.Value, before);
    rt().FillRect(0, nullptr);
    bar.Draw(0, 0);
    EXPECT_EQ(Screen(26 + 7, 8), Skin(36, 28)) << "the dragged thumb at the start";
    gBook.pressedElement = nullptr;
    bar.Release();
  }
}

TEST_F(ScrollBarTest, TheCaptureDecidesWhoTakesThePress) {
  cComScrollBar bar, other;
  bar.Setup(0, 0, 10, 100, 0, 0, nullptr, nullptr, nullptr);
  bar.rect = sElementRect{0, 0, 100, 17};
  gBook.pressedElement = &other;
  Mouse(bar, 50, 8);
  EXPECT_EQ(bar.Mode, cComScrollBar::kIdle) << "another element holds the capture";
  gBook.pressedElement = nullptr;
  Mouse(bar, 50, 30);
  EXPECT_EQ(bar.Mode, cComScrollBar::kIdle) << "outside the bar";
  EXPECT_EQ(gBook.pressedElement, nullptr);
  Mouse(bar, 0, 8);
  EXPECT_EQ(bar.Mode, cComScrollBar::kIdle) << "on its edge, which is outside";
  gMouseButtons = 0;
  bar.OnMouse(50, 8);
  EXPECT_EQ(bar.Mode, cComScrollBar::kIdle) << "no button";
  bar.Release();
  other.Release();
}

TEST_F(ScrollBarTest, HandlersGetTheOldAndTheNewValueOncePerChange) {
  for (bool function : {false, true}) {
    SCOPED_TRACE(function ? "script functions" : "packed calls");
    calls.clear();
    cRefPtr<ScriptObject> before, after;
    if (function) {
      before = AdoptRef<ScriptObject>(new RecordingFunction(&calls, 'b'));
      after = AdoptRef<ScriptObject>(new RecordingFunction(&calls, 'a'));
    } else {
      before = AdoptRef<ScriptObject>(new RecordingCall(&calls, 'b'));
      after = AdoptRef<ScriptObject>(new RecordingCall(&calls, 'a'));
    }
    cPaper* paper = gBook.NewPaper();
    paper->SetRect(150, 40, 0, 0);
    cComScrollBar* bar = paper->AddScrollBar(0, 0, 133, 200, 3, 4, nullptr, before.Get(), after.Get());
    EXPECT_EQ(bar->paper, paper);
    EXPECT_EQ(bar->x, 3);
    bar->rect = sElementRect{0, 0, 200, 17};
    bar->dirty = paper->dirty = 0;
    Mouse(*bar, 26 + 50, 8); // the press: the mode and the value change
    EXPECT_EQ(calls, (std::vector<std::pair<char, int32_t>>{{'b', 0}, {'a', 50}}));
    EXPECT_EQ(bar->dirty, 1);
    EXPECT_EQ(paper->dirty, 1);
    Mouse(*bar, 26 + 50, 8); // nothing changes
    EXPECT_EQ(calls.size(), 2u);
    Mouse(*bar, 26 + 60, 8);
    Mouse(*bar, 26 + 60, 8, false); // the release ends the drag
    EXPECT_EQ(calls, (std::vector<std::pair<char, int32_t>>{{'b', 0}, {'a', 50}, {'b', 50}, {'a', 60}, {'b', 60}, {'a', 60}}));
    EXPECT_EQ(bar->Mode, cComScrollBar::kIdle);
    gBook.Clear();
    StartDesktop(true);
  }
}

} // namespace
