/*
 * Drives the global book of papers through Input and Draw on an 800 x 600 off-screen back buffer,
 * then checks its paper list, its pixels and the counts kept by small probe types. Input lays
 * papers out, renders them into their own pictures, hands mouse and keys on and frees what asked
 * to close; Draw puts the pictures on the back buffer. A new paper therefore needs one Input
 * before it can be hit or seen. Mouse, keys, fade and command mode are plain globals, which the
 * fixture resets around each test. The clock is held still, so no result depends on real time.
 */
#include "papers2/book.h"

#include "directx/rendertarget.h"
#include "fixtures/displaytest.h"
#include "guitest.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "SGO/sgo.h"
#include "platform/video/dddevice.h"
#include "scripting/calls.h"
#include "scripting/nativevariable.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A stand-in for the element kinds: fills its rectangle with one colour and counts its draws.
struct FillElement : cComBase {
  int32_t w, h;
  uint32_t color;
  int draws = 0;
  FillElement(int32_t width, int32_t height, uint32_t c) : w(width), h(height), color(c) {}
  // Paints at the position it is handed but records rect from the element's own x and y. Changing
  // x later leaves rect at the last drawn place until the next draw.
  void Draw(int32_t px, int32_t py) override {
    cComBase::Draw(px, py);
    ++draws;
    platform::DdRect r{px, py, px + w, py + h};
    gBook.renderTarget->FillRect(color, &r);
    rect = sElementRect{x, y, x + w, y + h};
  }
};

// Counts its evaluations.
struct CountingHandler : ScriptEncapsulatedExpression {
  // Points at a counter of the test, so that the count can still be read once the paper and this
  // handler are gone.
  int* runs;
  explicit CountingHandler(int* counter) : runs(counter) {}
  ScriptControlCode Execute() override {
    ++*runs;
    return ScriptControlCode{};
  }
};

class DesktopTest : public DisplayTest {
protected:
  fixtures::ManualClock clock;
  // Kept so that TearDown can put it back; the manual clock is a member and dies with the fixture.
  platform::ClockSource* previousClock = nullptr;
  static constexpr int kW = 800, kH = 600;

  void SetUp() override {
    DisplayTest::SetUp();
    previousClock = platform::SetClockSource(&clock);
    // The timer services measured once on a clock that advances, then held still.
    ResetTimerServices();
    clock.Set(1000);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    // With the steps removed and the time set back to 1000, readings no longer advance, so timers
    // cannot run on during a test.
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(1000);
    Start(kPixelFormatR5G6B5);
  }
  // Also called from a test to change the pixel format. Papers are cleared first because their
  // surfaces belong to the old display. A failed ASSERT leaves only this function, so the calling
  // test would carry on.
  void Start(int32_t format) {
    gBook.Clear();
    ResetDisplay();
    UseFormat(format);
    gGameClock.Reset();
    using namespace platform;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kW;
    desc.height = kH;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, gDisplay.BackBuffer.surface), DD_OK);
    ASSERT_EQ(gDisplay.BackBuffer.Create(kW, kH, false), 0);
    gBook.Init(&gDisplay.BackBuffer);
    gDarkening = 1.0f;
    gGame.Overlay.CommandMode = 0;
    ClearInput();
  }
  // The book and the display are globals that outlive a test. Papers go first, while the display
  // still exists, and the base TearDown comes last.
  void TearDown() override {
    gBook.Clear();
    gBook.renderTarget = nullptr;
    gBook.mouseOverGui = gBook.buttonUnderMouse = 0;
    gGame.MapReady = false;
    gStateBusy = 0;
    gBook.pressedElement = gBook.hoveredElement = nullptr;
    // Drops the pointers before the game clock that handed out the timers is reset, so that none
    // is left over for the next test.
    for (GameTimer*& timer : gGame.ClockTimers)
      timer = nullptr;
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previousClock);
    gDarkening = 1.0f;
    gGame.Overlay.CommandMode = 0;
    ClearInput();
    DisplayTest::TearDown();
  }
  // Tests with several scenarios call this in between, so that a button or character left from one
  // does not close the paper of the next.
  static void ClearInput() {
    gMouseX = gMouseY = 0;
    gMouseButtons = 0;
    gLastChar = 0;
  }
  // Packs the colour in the back buffer's current format, so a value taken before a change of
  // format no longer compares with pixels read after it.
  static uint32_t Color(uint8_t r, uint8_t g, uint8_t b) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, r, g, b, 255);
  }
  // Locks and unlocks the surface for a single pixel, so no lock may be held by the caller.
  static uint32_t Pixel(cSurface& s, int32_t x, int32_t y) {
    platform::SurfaceLock lock;
    EXPECT_EQ(s.Lock(&lock, nullptr), platform::DD_OK);
    const uint32_t p = s.GetPixelLocked(x, y);
    s.Unlock();
    return p;
  }
  static uint32_t Screen(int32_t x, int32_t y) { return Pixel(gDisplay.BackBuffer, x, y); }
  // A shown-to-be paper at (x, y) of w x h, border 0, its background one colour.
  static cPaper* MakePaper(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, uint32_t bg) {
    // The book owns the paper, so a test must not delete it. x and y are set before SetRect, which
    // may replace special values with real positions. The colour goes into the background, from
    // which erased places are restored, and into the composite, which is the picture shown; dirty
    // asks the next Input to render.
    cPaper* p = gBook.NewPaper();
    p->x = x;
    p->y = y;
    p->SetRect(w, h, flags, 0);
    p->background.FillRect(bg, nullptr);
    p->composite.FillRect(bg, nullptr);
    p->dirty = 1;
    return p;
  }
  // Counts what is in the list, so a paper that has asked to close still counts until an Input
  // pass frees it.
  static int Count() {
    int n = 0;
    for (cPaper* p = gBook.firstPaper; p; p = p->next)
      ++n;
    return n;
  }
};

TEST_F(DesktopTest, KeyColourIsTheDarkestNonZeroMagentaOfEachFormat) {
  // In 5-6-5 this is red 1 and blue 1 with no green: 0x0800 + 0x0001. With eight bits a channel
  // the same colour is 0x010001, and the mask drops the unused top byte.
  EXPECT_EQ(GetSmallestPixelValue(), 0x0801u);
  Start(kPixelFormatX8R8G8B8);
  EXPECT_EQ(GetSmallestPixelValue() & 0xFFFFFFu, 0x010001u);
}

TEST_F(DesktopTest, WithoutPapersInputIsFalseAndDrawOnlyFades) {
  EXPECT_FALSE(gBook.Input());
  const uint32_t white = Color(255, 255, 255);
  gDisplay.BackBuffer.FillRect(white, nullptr);
  gDarkening = 0.5f;
  // No map loaded, or its drawing held back while a load or a save runs: no fade.
  gGame.MapReady = false;
  gBook.Draw();
  EXPECT_EQ(Screen(5, 5), white);
  gGame.MapReady = true;
  gStateBusy = 1;
  gBook.Draw();
  EXPECT_EQ(Screen(5, 5), white);
  gStateBusy = 0;
  gDarkening = 1.0f;
  // With map and state ready, a factor of 1 must still leave the pixels untouched; only the 0.5
  // below changes them.
  gBook.Draw();
  EXPECT_EQ(Screen(5, 5), white);
  gDarkening = 0.5f;
  gBook.Draw();
  uint8_t r, g, b, a;
  gDisplay.BackBuffer.ColorToRGB(Screen(5, 5), &r, &g, &b, &a);
  // Half of 255 is 127.5, and a five-bit channel moves in steps of about 8, hence the tolerance.
  EXPECT_NEAR(r, 128, 8);
  EXPECT_NEAR(g, 128, 8);
  EXPECT_NEAR(b, 128, 8);
}

TEST_F(DesktopTest, CommandModeFourOrAFadedScreenTakesNoInput) {
  cPaper* p = MakePaper(0, 0, 50, 50, 0, Color(255, 0, 0));
  // The close request serves as a probe: the paper leaves the list only in a pass that really
  // runs, so a count of 1 shows that Input returned early.
  p->closeRequest = 1;
  gGame.Overlay.CommandMode = 4;
  EXPECT_FALSE(gBook.Input());
  EXPECT_EQ(Count(), 1);
  gGame.Overlay.CommandMode = 0;
  gDarkening = 0.00005f;
  EXPECT_FALSE(gBook.Input());
  EXPECT_EQ(Count(), 1);
  gDarkening = 1.0f;
  gBook.Input();
  EXPECT_EQ(Count(), 0);
}

TEST_F(DesktopTest, KeyPixelsAreHolesForTheMouse) {
  cPaper* p = MakePaper(10, 10, 100, 100, 0, Color(255, 255, 255));
  platform::DdRect left{0, 0, 50, 100};
  p->background.FillRect(GetSmallestPixelValue(), &left);
  p->composite.FillRect(GetSmallestPixelValue(), &left);
  gBook.Input(); // the first layout and render
  ASSERT_EQ(p->shown, 1);
  // Screen x 30 is x 20 inside the paper, in the key-coloured half; x 90 is 80 inside it, on
  // white.
  gMouseX = 30;
  gMouseY = 50;
  gMouseButtons = platform::MK_LBUTTON;
  EXPECT_FALSE(gBook.Input());
  gMouseX = 90;
  EXPECT_TRUE(gBook.Input());
}

TEST_F(DesktopTest, RetainedDrawingRendersOnlyWhatChanged) {
  const uint32_t bg = Color(0, 0, 255), red = Color(255, 0, 0), green = Color(0, 255, 0);
  cPaper* p = MakePaper(100, 50, 100, 80, 0, bg);
  auto* a = new FillElement(10, 10, red);
  auto* b = new FillElement(10, 10, green);
  // Element positions are relative to the paper at (100, 50), so the first covers screen 105 to
  // 114 across and 55 to 64 down, and the second starts at 130.
  a->x = 5, a->y = 5;
  b->x = 30, b->y = 5;
  p->AddElement(a);
  p->AddElement(b);
  gBook.Input();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  EXPECT_EQ(Screen(105, 55), 0u) << "the back buffer is cleared after rendering";
  gBook.Input();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws, 1);
  gBook.Draw();
  EXPECT_EQ(Screen(106, 56), red);
  EXPECT_EQ(Screen(131, 56), green);
  EXPECT_EQ(Screen(150, 100), bg);
  // Only the invalidated element is drawn again, over its restored background.
  a->color = green;
  // The new place, 50 to 59, and the old one, 5 to 14, both miss the second element at 30 to 39,
  // so that one need not be drawn again.
  a->x = 50;
  a->Invalidate();
  gBook.Input();
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(b->draws, 1);
  EXPECT_EQ(Pixel(p->composite, 6, 6), bg);
  EXPECT_EQ(Pixel(p->composite, 51, 6), green);
  EXPECT_EQ(Pixel(p->composite, 31, 6), green);
}

TEST_F(DesktopTest, AScaledPaperIsStretchedAndMapsTheMouseToItsNativeSize) {
  const uint32_t bg = Color(255, 255, 255);
  cPaper* p = MakePaper(0, 0, 100, 100, 0, bg);
  platform::DdRect hole{0, 0, 50, 100};
  p->background.FillRect(GetSmallestPixelValue(), &hole);
  p->composite.FillRect(GetSmallestPixelValue(), &hole);
  // Twice the native 100 x 100, so screen (60, 60) falls on native (30, 30), inside the hole, and
  // (190, 190) on the drawn half.
  p->displayWidth = 200;
  p->displayHeight = 200;
  gBook.Input();
  ASSERT_NE(p->scaled.surface, nullptr);
  // Gives the back buffer a known value, so that an undrawn hole can be told from the white paper.
  gDisplay.BackBuffer.FillRect(0, nullptr);
  gBook.Draw();
  EXPECT_EQ(Screen(190, 190), bg);
  EXPECT_EQ(Screen(60, 60), 0u) << "the hole shows what lies below";
  // Screen x 120 is native x 60: a drawn pixel; screen x 80 is native 40: the hole.
  gMouseY = 100;
  gMouseX = 120;
  EXPECT_TRUE(gBook.Input());
  gMouseX = 80;
  EXPECT_FALSE(gBook.Input());
}

// A scaled paper whose scaled picture is current stretches only the parts a render changed, and
// gives the pixels of a whole stretch of the composite; after a write into the composite from
// outside the render, the next render stretches it whole.
TEST_F(DesktopTest, AScaledPaperStretchesTheChangedPartsAsAWholeStretchWould) {
  // A fill that bounds what it paints, so that a paper can render it alone.
  struct BoundedFill : FillElement {
    using FillElement::FillElement;
    // Reports the place the element is about to take, from its current x and y, with right and
    // bottom exclusive.
    bool PaintArea(sElementRect& area) override {
      area = sElementRect{x, y, x + w, y + h};
      return true;
    }
  };
  const uint32_t bg = Color(255, 255, 255), red = Color(255, 0, 0), green = Color(0, 255, 0);
  cPaper* p = MakePaper(0, 0, 100, 100, 0, bg);
  // Uneven ratios, 0.77 and 0.61, put the edges of changed parts between whole pixels, where a
  // partial stretch that rounds differently from a whole one would show.
  p->displayWidth = 77;
  p->displayHeight = 61;
  auto* a = new BoundedFill(9, 7, red);
  auto* b = new BoundedFill(10, 10, green);
  a->x = 5, a->y = 5;
  b->x = 60, b->y = 40;
  p->AddElement(a);
  p->AddElement(b);
  gBook.Input();
  ASSERT_NE(p->scaled.surface, nullptr);
  // Builds the reference by stretching the current composite in one go and compares it pixel by
  // pixel, 77 x 61 of them, stopping at the first difference.
  const auto matchesWholeStretch = [&] {
    cSurface whole;
    if (whole.Create(p->displayWidth, p->displayHeight) != 0)
      return testing::AssertionFailure() << "no surface";
    const int32_t key = p->composite.colorKey;
    // The key is taken off during the stretch so that key-coloured pixels are copied as well
    // instead of being left out, then put back because the paper still needs it.
    p->composite.colorKey = -1;
    platform::DdRect d{0, 0, p->displayWidth, p->displayHeight}, s{0, 0, p->NativeWidth(), p->NativeHeight()};
    whole.StretchBlit(&d, &p->composite, &s);
    p->composite.colorKey = key;
    for (int32_t y = 0; y < p->displayHeight; ++y)
      for (int32_t x = 0; x < p->displayWidth; ++x)
        if (Pixel(whole, x, y) != Pixel(p->scaled, x, y))
          return testing::AssertionFailure() << "differs at " << x << "," << y;
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(matchesWholeStretch());
  a->color = green;
  a->x = 23;
  a->y = 31;
  a->Invalidate();
  gBook.Input();
  EXPECT_EQ(b->draws, 1) << "only the changed element is drawn";
  EXPECT_FALSE(p->canvasWhole) << "the parts alone were rendered";
  EXPECT_TRUE(matchesWholeStretch());
  EXPECT_EQ(Pixel(p->scaled, 2, 2), bg) << "the old place is restored";
  // A write into the composite from outside makes the next render stretch the whole paper.
  const platform::DdRect corner{80, 0, 100, 20};
  p->composite.FillRect(red, &corner);
  // Drawing into the composite directly bypasses the paper's own tracking, so it has to be told.
  // The Invalidate after it gives the next Input something to render.
  p->CompositeChanged();
  a->Invalidate();
  gBook.Input();
  // Scaled (70, 2) is about native (91, 3), inside the red corner and away from the invalidated
  // element, so only a whole stretch brings it over.
  EXPECT_EQ(Pixel(p->scaled, 70, 2), red) << "the whole paper is stretched again";
  EXPECT_TRUE(matchesWholeStretch());
}

TEST_F(DesktopTest, BottomAndTopLayerPaperCoversAPlainPaperAboveIt) {
  const uint32_t red = Color(255, 0, 0), blue = Color(0, 0, 255);
  // New papers go to the end of the list, which is the top. This one is made first and would lie
  // under the blue one without its two flags.
  MakePaper(0, 0, 50, 50, kPaperBottomLayer | kPaperTopLayer, red);
  MakePaper(0, 0, 50, 50, 0, blue);
  gBook.Input();
  gBook.Draw();
  EXPECT_EQ(Screen(10, 10), red);
}

TEST_F(DesktopTest, CloseOnOutsideInputAndOnAnyInput) {
  cPaper* outside = MakePaper(0, 0, 50, 50, kPaperCloseOnOutside, Color(255, 0, 0));
  gBook.Input();
  gMouseX = gMouseY = 20;
  gMouseButtons = platform::MK_LBUTTON;
  gBook.Input();
  EXPECT_EQ(Count(), 1) << "a click inside keeps it";
  // The button is still down from the pass before; only the position changes, from inside the 50 x
  // 50 paper to outside it.
  gMouseX = 300;
  gBook.Input();
  EXPECT_EQ(Count(), 0) << "closed and freed in the same frame";
  ClearInput();
  MakePaper(0, 0, 50, 50, kPaperCloseOnOutside, Color(255, 0, 0));
  gBook.Input();
  gMouseX = gMouseY = 20;
  gLastChar = 'a';
  gBook.Input();
  EXPECT_EQ(Count(), 1);
  gMouseX = 300;
  gBook.Input();
  EXPECT_EQ(Count(), 0) << "a typed character outside closes it";
  ClearInput();
  MakePaper(0, 0, 50, 50, kPaperCloseOnInput, Color(255, 0, 0));
  gBook.Input();
  EXPECT_EQ(Count(), 1);
  // Inside the paper this time, and with the right button: this flag closes on input wherever the
  // mouse is.
  gMouseX = gMouseY = 20;
  gMouseButtons = platform::MK_RBUTTON;
  gBook.Input();
  EXPECT_EQ(Count(), 0);
  (void)outside;
}

TEST_F(DesktopTest, ALeftClickRaisesALowerPaperUnlessATopLayerPaperIsTopmost) {
  cPaper* low = MakePaper(0, 0, 100, 100, 0, Color(255, 0, 0));
  cPaper* high = MakePaper(200, 0, 100, 100, 0, Color(0, 255, 0));
  gBook.Input();
  gMouseX = gMouseY = 50;
  gMouseButtons = platform::MK_LBUTTON;
  gBook.Input();
  // The click at (50, 50) hit the lower paper and moved it to the end of the list, which is the
  // topmost place.
  EXPECT_EQ(gBook.firstPaper, high);
  EXPECT_EQ(high->next, low);
  // A topmost top-layer paper keeps its place.
  cPaper* top = MakePaper(400, 400, 50, 50, kPaperTopLayer, Color(0, 0, 255));
  gBook.Input();
  // y is still 50 and the button still down, so this is a click on the paper at x 200. Without the
  // top-layer paper at the end it would have been raised.
  gMouseX = 250;
  gBook.Input();
  EXPECT_EQ(gBook.firstPaper, high);
  EXPECT_EQ(low->next, top);
}

TEST_F(DesktopTest, ABottomLayerPaperIsNeverSelectedOrRaised) {
  cPaper* bottom = MakePaper(0, 0, 100, 100, kPaperBottomLayer, Color(255, 0, 0));
  cPaper* other = MakePaper(200, 0, 100, 100, 0, Color(0, 255, 0));
  gBook.Input();
  gMouseX = gMouseY = 50;
  gMouseButtons = platform::MK_LBUTTON;
  gBook.Input();
  // Raising the clicked paper would have moved it behind the other one in the list.
  EXPECT_EQ(gBook.firstPaper, bottom);
  EXPECT_EQ(bottom->next, other);
}

// Counts the mouse it is given.
struct MouseCounter : FillElement {
  int mice = 0;
  using FillElement::FillElement;
  void OnMouse(int32_t px, int32_t py) override {
    cComBase::OnMouse(px, py);
    ++mice;
  }
};

TEST_F(DesktopTest, PapersBelowTheSelectedOneGetNoDispatch) {
  cPaper* low = MakePaper(0, 0, 100, 100, 0, Color(255, 0, 0));
  cPaper* high = MakePaper(0, 0, 100, 100, 0, Color(0, 255, 0));
  auto* lowCounter = new MouseCounter(5, 5, 0);
  auto* highCounter = new MouseCounter(5, 5, 0);
  // Both elements cover 10 to 14 while the click is at 50. The upper one is counted all the same,
  // because a paper passes the mouse to its elements without first testing whether it hits them.
  lowCounter->x = lowCounter->y = highCounter->x = highCounter->y = 10;
  low->AddElement(lowCounter);
  high->AddElement(highCounter);
  gBook.Input();
  // The first pass may already hand the mouse on, so only the difference made by the second is
  // checked.
  const int lowBefore = lowCounter->mice, highBefore = highCounter->mice;
  gMouseX = gMouseY = 50;
  gMouseButtons = platform::MK_LBUTTON;
  gBook.Input();
  EXPECT_EQ(highCounter->mice, highBefore + 1);
  EXPECT_EQ(lowCounter->mice, lowBefore);
}

TEST_F(DesktopTest, ADeletePendingElementIsGoneAfterTheNextPassAndTheBackgroundShows) {
  const uint32_t bg = Color(0, 0, 255), red = Color(255, 0, 0);
  cPaper* p = MakePaper(0, 0, 100, 100, 0, bg);
  auto* e = new FillElement(10, 10, red);
  e->x = e->y = 20;
  p->AddElement(e);
  gBook.Input();
  EXPECT_EQ(Pixel(p->composite, 25, 25), red);
  // The paper removes the element during the next Input, so e must not be used after that call.
  e->deletePending = 1;
  gBook.Input();
  EXPECT_EQ(p->firstElement, nullptr);
  EXPECT_EQ(Pixel(p->composite, 25, 25), bg);
  gBook.Draw();
  EXPECT_EQ(Screen(25, 25), bg);
}

TEST_F(DesktopTest, ManyPapersAreAllDispatched) {
  for (int i = 0; i < 300; ++i)
    MakePaper(i, 0, 10, 10, kPaperCloseOnInput, Color(255, 0, 0));
  gBook.Input();
  EXPECT_EQ(Count(), 300);
  // The mouse is at (0, 0), over the first paper alone, yet one character closes all 300, and
  // freeing them must not disturb the walk through the list.
  gLastChar = 'x';
  gBook.Input();
  EXPECT_EQ(Count(), 0);
}

TEST_F(DesktopTest, APaperWithoutSizeTakesNoInput) {
  cPaper* p = gBook.NewPaper();
  // Set up by hand because a paper of 0 x 0 has no pictures to fill. The click would count as
  // outside it, but the pass must still report no input.
  p->SetRect(0, 0, kPaperCloseOnOutside, 0);
  p->dirty = 1;
  gMouseX = gMouseY = 5;
  gMouseButtons = platform::MK_LBUTTON;
  EXPECT_FALSE(gBook.Input());
}

TEST_F(DesktopTest, PlacementOfPapersAndGroups) {
  cPaper* p = gBook.NewPaper();
  p->x = -1000;
  p->y = -1001;
  p->SetRect(201, 100, 0, 0);
  // -1000 centres the paper across: 800 / 2 - 201 / 2 = 400 - 100 = 300, with the half width
  // rounded down. -1001 puts it at the bottom: 600 - 100 = 500.
  EXPECT_EQ(p->x, 300);
  EXPECT_EQ(p->y, 500);
  p->SetRect(200, 100, 0, 10);
  EXPECT_EQ(p->client.left, 10);
  // The top inset is half a border larger than the others: 15 for a border of 10, against 10 at
  // the left, right and bottom.
  EXPECT_EQ(p->client.top, 15);
  EXPECT_EQ(p->client.right, 190);
  EXPECT_EQ(p->client.bottom, 90);
  // A row of two 20-wide elements in 180: gaps of 46; then a column centred, 3 pixels apart.
  auto add = [&](int32_t w, int32_t h, uint32_t type) {
    auto* e = new FillElement(w, h, 0);
    e->type = type;
    // Layout takes sizes from rect, which is otherwise filled in only by a draw, and nothing is
    // drawn here.
    e->rect = sElementRect{0, 0, w, h};
    p->AddElement(e);
    return e;
  };
  FillElement* r1 = add(20, 10, kElementBase);
  FillElement* r2 = add(20, 10, kElementBase);
  p->NewGroup(1, 0);
  FillElement* c1 = add(40, 10, kElementBase);
  FillElement* c2 = add(20, 10, kElementBase);
  p->NewGroup(0, 0);
  FillElement* t = add(30, 8, kElementText);
  FillElement* after = add(10, 10, kElementBase);
  const int32_t below = p->LayoutGroups(p->client.Width());
  // The gap is (180 - 20 - 20) / 3 = 46, rounded down. The first element stands at 10 + 46 = 56,
  // the second at 56 + 20 + 46 = 122.
  EXPECT_EQ(r1->x, 56);
  EXPECT_EQ(r2->x, 122);
  EXPECT_EQ(r1->y, 15);
  // The next group starts a border below the last element: 15 + 10 + 10.
  EXPECT_EQ(c1->x, 80);
  EXPECT_EQ(c1->y, 35);
  EXPECT_EQ(c2->y, 48);
  // The column is centred as a whole by its 40-wide element, 10 + (180 - 40) / 2 = 80. The 20-wide
  // one shares that left edge; centred by itself it would stand at 90.
  EXPECT_EQ(c2->x, 80);
  EXPECT_EQ(t->x, 10);
  EXPECT_EQ(t->y, 68);
  EXPECT_EQ(after->x, 0) << "a group led by a text places only the text";
  EXPECT_EQ(after->y, 0);
  // The result is the bottom of the last element plus one border. That element was never placed,
  // so its y of 0 counts, not the text at 68.
  EXPECT_EQ(below, 0 + 10 + 10);
  // A scroll step moves the content 10 pixels.
  p->ScrollContent(1, 0);
  EXPECT_EQ(t->y, 78);
  // rect has to move together with y, keeping its height, or the element's recorded area would no
  // longer match its place.
  EXPECT_EQ(t->rect.top, 78);
  EXPECT_EQ(t->rect.Height(), 8);
}

TEST_F(DesktopTest, PausingPapersPauseTheThreeTimersUntilTheLastIsFreed) {
  for (int index : {0, 2, 3})
    gGame.ClockTimers[index] = gGameClock.AddTimer(100, nullptr, 0);
  GameTimer* unused = gGameClock.AddTimer(100, nullptr, 0);
  // Slot 1 is the control: its timer must keep running while those in 0, 2 and 3 stop.
  gGame.ClockTimers[1] = unused;
  cPaper* a = MakePaper(0, 0, 10, 10, kPaperPausing, 0);
  cPaper* b = MakePaper(20, 0, 10, 10, kPaperPausing, 0);
  gBook.Input();
  for (int index : {0, 2, 3})
    EXPECT_EQ(gGame.ClockTimers[index]->running, 0) << index;
  EXPECT_EQ(unused->running, 1);
  a->closeRequest = 1;
  gBook.Input();
  EXPECT_EQ(gGame.ClockTimers[0]->running, 0) << "one pausing paper is left";
  b->closeRequest = 1;
  gBook.Input();
  for (int index : {0, 2, 3})
    EXPECT_EQ(gGame.ClockTimers[index]->running, 1) << index;
}

TEST_F(DesktopTest, InANetworkGameAPausingPaperLosesItsFlagAndPausesNothing) {
  for (int index : {0, 2, 3})
    gGame.ClockTimers[index] = gGameClock.AddTimer(100, nullptr, 0);
  int session = 0;
  // Serves only as a non-null mark for a network game; nothing may read through it. It is set back
  // to null straight after Input, before the checks.
  gWorld.session = reinterpret_cast<net::NetSession*>(&session);
  cPaper* p = MakePaper(0, 0, 10, 10, kPaperPausing | kPaperTopLayer, 0);
  gBook.Input();
  gWorld.session = nullptr;
  EXPECT_EQ(p->flags, kPaperTopLayer);
  for (int index : {0, 2, 3})
    EXPECT_EQ(gGame.ClockTimers[index]->running, 1) << index;
}

// A selection panel that counts its updates and clears its request as a panel does.
struct CountingPanel : cBookMan {
  int updates = 0;
  const char* GetName() const override { return "test panel"; }
  void Update() override {
    ++updates;
    // Without this the request would stay set and each further pass would update the panel again;
    // the test below runs two passes and expects one update.
    rebuild = 0;
  }
};

TEST_F(DesktopTest, TheInputPassUpdatesTheSelectionPanelOnlyWhenItAsks) {
  EXPECT_EQ(gDesktop->currentPanel, nullptr) << "no panel until something is selected";
  EXPECT_FALSE(gBook.Input());
  CountingPanel panel;
  // The panel lives on the stack, so the desktop must let go of it before the test ends.
  gDesktop->currentPanel = &panel;
  gBook.Input();
  EXPECT_EQ(panel.updates, 0);
  panel.rebuild = 1;
  gBook.Input();
  gBook.Input();
  EXPECT_EQ(panel.updates, 1);
  // Nothing is dispatched in command mode 4, the panel's update neither.
  panel.rebuild = 1;
  gGame.Overlay.CommandMode = 4;
  gBook.Input();
  EXPECT_EQ(panel.updates, 1);
  gDesktop->currentPanel = nullptr;
}

TEST_F(DesktopTest, ExitHandlerRunsOnceOnCloseAndNeverOnClear) {
  int runs = 0;
  cPaper* p = MakePaper(0, 0, 10, 10, 0, 0);
  cPaper* owner = p;
  // Freeing the paper writes null through this link, so whoever holds the pointer learns that it
  // is gone.
  p->ownerLink = &owner;
  p->exitHandler = AdoptRef<ScriptEncapsulatedExpression>(new CountingHandler(&runs));
  gBook.Input();
  p->closeRequest = 1;
  gBook.Input();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(owner, nullptr);
  cPaper* q = MakePaper(0, 0, 10, 10, 0, 0);
  q->exitHandler = AdoptRef<ScriptEncapsulatedExpression>(new CountingHandler(&runs));
  // Clear drops the papers without running their exit handlers, so the count stays at the 1 left
  // by the close request.
  gBook.Clear();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(gBook.firstPaper, nullptr);
}

TEST_F(DesktopTest, FreeingAPaperOutsideTheListOnlyEmptiesIt) {
  // This paper is on the stack and was not made by the book, so FreePaper may empty it and mark it
  // closed but must neither delete it nor touch the list, which keeps its one paper.
  cPaper loose;
  loose.SetRect(10, 10, 0, 0);
  loose.AddElement(new FillElement(1, 1, 0));
  MakePaper(0, 0, 10, 10, 0, 0);
  gBook.FreePaper(&loose);
  EXPECT_EQ(loose.firstElement, nullptr);
  EXPECT_EQ(loose.closeRequest, 1);
  EXPECT_EQ(Count(), 1);
}

} // namespace
