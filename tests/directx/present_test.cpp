// Presentation and the cursor on the null presenter with a hand-driven clock: the frame
// sequences of the cursor animation, the areas saved under the cursor, the cursor moved between
// frames, the cinematic states, the gamma ramp and the release of the device resources.
#include "directx/cursor.h"
#include "directx/display.h"

#include "devicetable.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/manualclock.h"
#include "platform/video/clientorigin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

int32_t gScreenMouseX = 0, gScreenMouseY = 0;
int32_t gClientLeft = 0, gClientTop = 0;
int32_t gCinematic = 0;

void MouseAt(int32_t* x, int32_t* y) {
  *x = gScreenMouseX;
  *y = gScreenMouseY;
}
void ClientOrigin(void*, int32_t* x, int32_t* y) {
  *x = gClientLeft;
  *y = gClientTop;
}

// Frame i of a cursor strip is 4 x 4 pixels of colour 0x10 * (i + 1) in red, with a magenta
// (transparent) top-left pixel.
uint32_t FrameColour(int i) { return static_cast<uint32_t>(0x10 * (i + 1)) << 16 | 0x0040; }

std::string CursorStrip(int frames) {
  fixtures::BmpLayout bmp;
  bmp.width = 4;
  bmp.height = 4 * frames;
  for (int y = 0; y < bmp.height; ++y)
    for (int x = 0; x < 4; ++x)
      bmp.pixels.push_back(x == 0 && y % 4 == 0 ? 0xFF00FFu : FrameColour(y / 4));
  return fixtures::WriteBmp(bmp);
}

class PresentTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    WriteDisplayCreationFiles(dir);
    dir.WriteFile("PICTURES/CURSORS/click.bmp", CursorStrip(8));
    dir.WriteFile("PICTURES/CURSORS/wait.bmp", CursorStrip(16));
    dir.WriteFile("PICTURES/CURSORS/arrow.bmp", CursorStrip(1));
    previousClock = SetClockSource(&clock);
    SetCursorPositionFunction(MouseAt);
    SetClientOriginFunction(ClientOrigin);
    gScreenMouseX = gScreenMouseY = gClientLeft = gClientTop = gCinematic = 0;
    SetDisplayServices(DisplayServices{[] { return gCinematic; }, nullptr, nullptr, nullptr});
  }
  void TearDown() override {
    for (cCursor* c : {&click, &wait, &arrow})
      c->ReleaseSurfaceTexture();
    gDisplay.ReleaseResources();
    SetDisplayServices(DisplayServices{});
    SetCursorPositionFunction(nullptr);
    SetClientOriginFunction(nullptr);
    SetClockSource(previousClock);
    DisplayTest::TearDown();
  }

  void FullScreen() {
    ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
    LoadCursors();
  }
  void Windowed() {
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
    LoadCursors();
  }
  void LoadCursors() {
    SetTransparentColor();
    ASSERT_TRUE(click.LoadBMP("PICTURES/CURSORS/click.bmp", 0, 0, 8, true, 16));
    ASSERT_TRUE(wait.LoadBMP("PICTURES/CURSORS/wait.bmp", 0, 0, 16, true, 333));
    ASSERT_TRUE(arrow.LoadBMP("PICTURES/CURSORS/arrow.bmp", 1, 2, 0, false, 0));
  }
  NullPresenter& Screen() { return *static_cast<NullPresenter*>(gDisplay.Screen.get()); }
  // A pixel of the last frame that reached the screen, as 0xRRGGBB.
  uint32_t Shown(int32_t x, int32_t y) {
    return Screen().Frame()[static_cast<size_t>(y) * Screen().width + x] & 0xFFFFFF;
  }
  // What R5G6B5 makes of a colour.
  static uint32_t In565(uint32_t rgb) {
    uint8_t r, g, b, a;
    colorToRGB(kPixelFormatR5G6B5,
               rGBToColor(kPixelFormatR5G6B5, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255), &r, &g, &b, &a);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
  }
  // Presents frames at steps of `step` ms and returns the frames shown.
  std::vector<int> Frames(int count, uint32_t step) {
    std::vector<int> shown;
    for (int i = 0; i < count; ++i) {
      clock.Set(clock.precise + step);
      gDisplay.Present();
      shown.push_back(gDisplay.CursorFrame);
    }
    return shown;
  }

  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
  cCursor click, wait, arrow;
};

TEST_F(PresentTest, LoadingCutsTheStripIntoFrames) {
  FullScreen();
  EXPECT_EQ(click.frameCount, 8);
  EXPECT_EQ(click.frameWidth, 4);
  EXPECT_EQ(click.frameHeight, 4);
  EXPECT_EQ(arrow.frameCount, 1);
  EXPECT_EQ(arrow.frameHeight, 4);
  EXPECT_EQ(arrow.colorKey, static_cast<int32_t>(gTransparentColor));
  DdRect r;
  click.GetFrameRect(3, &r);
  EXPECT_EQ(r.top, 12);
  EXPECT_EQ(r.bottom, 16);
  EXPECT_EQ(r.right, 4);
}

TEST_F(PresentTest, PingPongAnimationRunsForwardsAndBackwards) {
  FullScreen();
  gDisplay.Cursor = &click;
  gDisplay.CursorFrameTime = 0;
  clock.Set(0);
  const std::vector<int> frames = Frames(17, 17);
  // Each present comes 17 ms later; the 1 ms lag adds up to one extra step at the 17th.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 4}));
  // The frame drawn is |frame|: frame 3 of the strip at the mouse, its magenta pixel keyed out.
  gScreenMouseX = 300;
  gScreenMouseY = 200;
  gDisplay.CursorFrame = -3;
  gDisplay.CursorFrameTime = static_cast<int32_t>(clock.precise);
  gDisplay.Present();
  EXPECT_EQ(Shown(301, 201), In565(FrameColour(3)));
  EXPECT_NE(Shown(300, 200), In565(0xFF00FF));
}

TEST_F(PresentTest, ReleaseAnimationSwitchesToTheNextCursorAtTheSwitchFrame) {
  FullScreen();
  gDisplay.Cursor = &click;
  gDisplay.CursorFrame = -7;
  gDisplay.CursorSwitchFrame = 0;
  gDisplay.NextCursor = &wait;
  clock.Set(1000);
  gDisplay.CursorFrameTime = 1000;
  const std::vector<int> frames = Frames(9, 16);
  // 7 is shown first (the present at 1016 is not late yet), then 6 down to 1, then the next
  // cursor at frame 0.
  EXPECT_EQ(frames, (std::vector<int>{-7, -6, -5, -4, -3, -2, -1, 0, 0}));
  EXPECT_EQ(gDisplay.Cursor, &wait);
  EXPECT_EQ(gDisplay.NextCursor, nullptr);
}

TEST_F(PresentTest, AStallIsCaughtUpStepByStep) {
  FullScreen();
  gDisplay.Cursor = &click;
  gDisplay.CursorFrameTime = 480;
  clock.Set(580);
  gDisplay.Present();
  EXPECT_EQ(gDisplay.CursorFrame, 6);
  EXPECT_EQ(gDisplay.CursorFrameTime, 480 + 6 * 16);
}

TEST_F(PresentTest, SavedAreaStaysInsideTheScreenInScreenCoordinates) {
  struct Case {
    bool windowed;
    int32_t mouseX, mouseY; // client
    DdRect saved;           // screen
  };
  const Case cases[] = {
      {false, 10, 10, {0, 0, 100, 100}},       {false, 795, 595, {700, 500, 800, 600}},
      {false, 400, 300, {350, 250, 450, 350}}, {true, 10, 10, {200, 150, 300, 250}},
      {true, 795, 595, {900, 650, 1000, 750}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowed << " " << c.mouseX << "," << c.mouseY);
    gClientLeft = c.windowed ? 200 : 0;
    gClientTop = c.windowed ? 150 : 0;
    c.windowed ? Windowed() : FullScreen();
    gDisplay.Cursor = &arrow;
    // Something under the cursor to save.
    gDisplay.BackBuffer.FillRect(0x1234, nullptr);
    gScreenMouseX = gClientLeft + c.mouseX;
    gScreenMouseY = gClientTop + c.mouseY;
    gDisplay.Present();
    EXPECT_EQ(gDisplay.CursorX, c.mouseX);
    EXPECT_EQ(gDisplay.CursorY, c.mouseY);
    ASSERT_TRUE(gDisplay.CursorSaved);
    const DdRect& r = gDisplay.CursorSavedRect;
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{c.saved.left, c.saved.top, c.saved.right, c.saved.bottom}));
    // The saved picture is the frame without the cursor.
    EXPECT_EQ(gDisplay.CursorBackground.GetPixelLocked(c.mouseX - (r.left - gClientLeft) + 1,
                                                       c.mouseY - (r.top - gClientTop) + 1),
              0x1234u);
    EXPECT_EQ(Screen().width, 800);
    EXPECT_EQ(Screen().fullScreen, !c.windowed);
    for (cCursor* cur : {&click, &wait, &arrow})
      cur->ReleaseSurfaceTexture();
    gDisplay.ReleaseResources();
  }
}

TEST_F(PresentTest, CinematicStatesHideTheCursorButStillPresent) {
  FullScreen();
  gDisplay.Cursor = &arrow;
  gScreenMouseX = gScreenMouseY = 100;
  for (int state : {2, 4}) {
    gCinematic = state;
    const uint32_t before = gDisplay.FrameCounter;
    gDisplay.BackBuffer.FillRect(0, nullptr);
    gDisplay.CursorSaved = false;
    gDisplay.Present();
    EXPECT_EQ(gDisplay.FrameCounter, before + 1);
    EXPECT_FALSE(gDisplay.CursorSaved);
    EXPECT_EQ(Shown(100, 100), 0u);
  }
  gCinematic = 3;
  gDisplay.BackBuffer.FillRect(0, nullptr);
  gDisplay.Present();
  EXPECT_EQ(Shown(100, 100), In565(FrameColour(0)));
  EXPECT_EQ(Screen().presents, 3);
}

TEST_F(PresentTest, UpdateCursorMovesTheCursorOnTheFrontAtMostEvery10Ms) {
  Windowed();
  gDisplay.Cursor = &arrow;
  gDisplay.IndependentCursorEnabled = true;
  gDisplay.BackBuffer.FillRect(0x0011, nullptr);
  gScreenMouseX = gScreenMouseY = 100;
  clock.Set(5000);
  gDisplay.Present();
  const uint32_t cursor = In565(FrameColour(0));
  ASSERT_EQ(Shown(100 - 1 + 1, 100 - 2 + 1), cursor);
  const int32_t presents = Screen().presents;

  // Not moved: nothing happens, and the move time stays.
  clock.Set(6000);
  gDisplay.UpdateCursor();
  EXPECT_EQ(Screen().presents, presents);
  EXPECT_EQ(gDisplay.CursorMoveTime, 0u);

  // Moved: the old place is restored, the cursor drawn at the new one and shown.
  gScreenMouseX = 300;
  gScreenMouseY = 400;
  gDisplay.UpdateCursor();
  EXPECT_EQ(gDisplay.CursorMoveTime, 6000u);
  EXPECT_EQ(gDisplay.CursorX, 300);
  EXPECT_EQ(Screen().presents, presents + 1);
  EXPECT_EQ(Shown(100, 99), In565(0x000088));
  EXPECT_EQ(Shown(300 - 1 + 1, 400 - 2 + 1), cursor);
  const DdRect& r = gDisplay.CursorSavedRect;
  EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int32_t>{250, 350, 350, 450}));

  // Within 10 ms of the last move nothing is drawn, however far the mouse went.
  gScreenMouseX = 500;
  clock.Set(6010);
  gDisplay.UpdateCursor();
  EXPECT_EQ(gDisplay.CursorX, 300);
  clock.Set(6011);
  gDisplay.UpdateCursor();
  EXPECT_EQ(gDisplay.CursorX, 500);

  // Switched off by the device setting: never draws, and forgets the saved area.
  gDisplay.DeviceCaps.FlipIndependentCursor = kConfigNo;
  gScreenMouseX = 10;
  clock.Set(7000);
  gDisplay.UpdateCursor();
  EXPECT_FALSE(gDisplay.CursorSaved);
  EXPECT_EQ(gDisplay.CursorX, 500);
}

TEST_F(PresentTest, UpdateCursorPollsSoundWhenSoundIsOn) {
  static int polls;
  static bool soundOn;
  polls = 0;
  soundOn = false;
  SetDisplayServices(DisplayServices{nullptr, [] { return soundOn; }, [] { ++polls; }, nullptr});
  gDisplay.UpdateCursor();
  EXPECT_EQ(polls, 0);
  soundOn = true;
  gDisplay.UpdateCursor();
  EXPECT_EQ(polls, 1);
}

TEST_F(PresentTest, GammaRampFromLevels) {
  FullScreen();
  ASSERT_NE(gDisplay.GammaControl, nullptr);
  DdGammaRamp ramp;
  gDisplay.SetGammaRamp(0, 255, 0, 255, 0, 255);
  gDisplay.GammaControl->GetGammaRamp(0, ramp);
  for (int i : {0, 1, 128, 255})
    EXPECT_EQ(ramp.green[i], i * 257);

  gDisplay.SetGammaRamp(0, 128, 10, 255, 255, 0);
  gDisplay.GammaControl->GetGammaRamp(0, ramp);
  EXPECT_EQ(ramp.red[1], 129);
  EXPECT_EQ(ramp.green[0], 10 * 257);
  EXPECT_EQ(ramp.blue[255], 0);
  EXPECT_EQ(ramp.blue[0], 255 * 257);
  EXPECT_EQ(gDisplay.GammaLevels[1], 128);
  gDisplay.GammaBuggy = true;
  gDisplay.SetGammaRamp(0, 128, 0, 255, 0, 255);
  gDisplay.GammaControl->GetGammaRamp(0, ramp);
  EXPECT_EQ(ramp.red[1], 0);
  EXPECT_EQ(ramp.red[255], 128 * 257);

  // The screen shows the frame through the ramp: white comes out at red 128.
  gDisplay.BackBuffer.FillRect(0xFFFF, nullptr);
  gDisplay.Present();
  EXPECT_EQ(Shown(10, 10), 0x80FFFFu);

  // Without a gamma control nothing is stored.
  gDisplay.GammaControl = nullptr;
  gDisplay.SetGammaRamp(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(gDisplay.GammaLevels[0], 0);
}

TEST_F(PresentTest, ReleaseResourcesLeavesNothingToPresent) {
  FullScreen();
  gDisplay.Cursor = &arrow;
  gDisplay.Present();
  ASSERT_EQ(Screen().presents, 1);
  gDisplay.ReleaseResources();
  EXPECT_EQ(gDisplay.DirectDraw, nullptr);
  EXPECT_EQ(gDisplay.D3D, nullptr);
  EXPECT_EQ(gDisplay.GammaControl, nullptr);
  EXPECT_EQ(gDisplay.Primary.surface, nullptr);
  EXPECT_EQ(gDisplay.BackBuffer.surface, nullptr);
  EXPECT_EQ(gDisplay.BackBuffer.device, nullptr);
  EXPECT_EQ(gDisplay.CursorBackground.surface, nullptr);
  EXPECT_EQ(gDisplay.TextureList, nullptr);
  EXPECT_EQ(gDisplay.LiveSurfaces.nextLive == &gDisplay.LiveSurfaces ||
                gDisplay.LiveSurfaces.nextLive == &arrow || gDisplay.LiveSurfaces.nextLive == &click ||
                gDisplay.LiveSurfaces.nextLive == &wait,
            true);
  // A frame now only counts; nothing reaches the screen.
  gDisplay.Present();
  EXPECT_EQ(gDisplay.FrameCounter, 2u);
  EXPECT_EQ(Screen().presents, 1);
}

} // namespace
