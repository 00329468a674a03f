// Full-screen video on the null window backend, the null presenter and the null sound device,
// on a stepped clock of 10 ms a pass: the results, the frames drawn and skipped, the scaling,
// skipping by a key, the quit, and the natives PlayMovie and pokus as a script calls them.
#include "main/videoplayback.h"

#include "SGO/sgo.h"
#include "directx/devicetable.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/displaytest.h"
#include "fixtures/testmap.h"
#include "fixtures/video/avifixture.h"
#include "main/globals.h"
#include "main/mainwndproc.h"
#include "main/startup.h"
#include "natives/registry.h"
#include "platform/steppedclock.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "scripting/calls.h"
#include "scripting/scriptloader.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

class VideoPlaybackTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    WriteDisplayCreationFiles(dir);
    previousClock = SetClockSource(&clock);
    ResetTimerServices();
    const char* input = std::getenv("MOK_INPUT");
    keptInput = input ? input : "";
    hadInput = input != nullptr;
    unsetenv("MOK_INPUT");
    gSoundOn = false;
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 1024, 768), 0);
  }
  void TearDown() override {
    gSkipVideo = gLastChar = 0;
    std::memset(gKeyDown, 0, sizeof gKeyDown);
    gSoundOn = true;
    gDisplay.ReleaseResources();
    ResetWindowSystem();
    if (hadInput)
      setenv("MOK_INPUT", keptInput.c_str(), 1);
    else
      unsetenv("MOK_INPUT");
    SetClockSource(previousClock);
    ResetTimerServices();
    DisplayTest::TearDown();
  }
  // The main window on the null backend, playing the input script.
  void OpenWindow(const std::string& script = "") {
    if (!script.empty()) {
      dir.WriteFile("input.txt", script);
      setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
    }
    ResetWindowSystem();
    ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
    main = CreateWindow("Main", "Main", 0, 0, 0, 1024, 768);
    ASSERT_NE(main, nullptr);
    ShowWindow(main, SW_SHOWNORMAL);
  }
  // Raw frames at 25 a second: a frame every 40 ms, four passes.
  void Video(const std::string& name, int32_t width, int32_t height, int32_t frames) {
    dir.WriteFile(name, fixtures::WriteAvi(fixtures::RawAvi(width, height, 32, frames)));
  }
  NullPresenter& Screen() { return *static_cast<NullPresenter*>(gDisplay.Screen.get()); }
  int32_t Presents() { return gDisplay.Screen ? Screen().presents : 0; }
  uint32_t Shown(int32_t x, int32_t y) {
    return Screen().Frame()[static_cast<size_t>(y) * Screen().width + x] & 0xFFFFFF;
  }
  // Which raw frame the screen shows, by the pixel in the middle of a 4 x 4 video; -1 for none.
  int32_t FrameShown() {
    for (int32_t f = 0; f < 64; ++f) {
      const uint32_t want = fixtures::RawPixel(2, 2, f);
      const uint32_t got = Shown(512, 384);
      // The display's 16-bit pixels keep the top bits of each channel.
      if (((want ^ got) & 0xF8FCF8) == 0)
        return f;
    }
    return -1;
  }

  SteppedClock clock{10, kSteppedClockDefaultStart};
  ClockSource* previousClock = nullptr;
  platform::Window* main = nullptr;
  std::string keptInput;
  bool hadInput = false;
};

TEST_F(VideoPlaybackTest, PlaysToTheEndNeverDrawingFrameZero) {
  OpenWindow();
  Video("ten.avi", 4, 4, 10);
  EXPECT_EQ(PlayVideo("ten.avi", "whatever.ogg"), kVideoEnded) << "without sound the track is not looked at";
  EXPECT_EQ(Presents(), 9) << "frames 1 to 9, each once";
  EXPECT_EQ(FrameShown(), 9);
  EXPECT_EQ(gSkipVideo, 0);

  fixtures::AviLayout none = fixtures::RawAvi(4, 4, 32, 1);
  none.totalFrames = 0; // a header that counts no frames
  dir.WriteFile("empty.avi", fixtures::WriteAvi(none));
  const int32_t before = Presents();
  // The reader refuses a video without frames, so nothing is drawn.
  EXPECT_EQ(PlayVideo("empty.avi", ""), kVideoNoFile);
  EXPECT_EQ(Presents(), before);
  EXPECT_EQ(PlayVideo("missing.avi", ""), kVideoNoFile);
  dir.WriteFile("broken.avi", "RIFF....AVI junk");
  EXPECT_EQ(PlayVideo("broken.avi", ""), kVideoNoFile);
}

TEST_F(VideoPlaybackTest, SlowPassesSkipFrames) {
  OpenWindow();
  Video("ten.avi", 4, 4, 10);
  clock = SteppedClock(100, kSteppedClockDefaultStart);
  EXPECT_EQ(PlayVideo("ten.avi", ""), kVideoEnded);
  // 100 ms a pass at 25 frames a second: frames 2, 5 and 7 (elapsed 0.1, 0.2, 0.3 s).
  EXPECT_EQ(Presents(), 3);
  EXPECT_EQ(FrameShown(), 7);
}

TEST_F(VideoPlaybackTest, AWideVideoIsScaledToTheWidthBetweenBlackBands) {
  OpenWindow();
  Video("wide.avi", 640, 360, 2);
  EXPECT_EQ(PlayVideo("wide.avi", ""), kVideoEnded);
  ASSERT_EQ(Presents(), 1);
  // 1.6 times: 1024 x 576 at (0, 96).
  for (int32_t x : {0, 511, 1023}) {
    EXPECT_EQ(Shown(x, 95), 0u) << x;
    EXPECT_NE(Shown(x, 96) | Shown(x, 97), 0u) << x;
    EXPECT_NE(Shown(x, 671) | Shown(x, 670), 0u) << x;
    EXPECT_EQ(Shown(x, 672), 0u) << x;
  }
}

TEST_F(VideoPlaybackTest, AReleasedKeySkipsAndAQuitIsTakenOffTheQueue) {
  OpenWindow("at 25 key down a\nat 30 key up a\n");
  Video("ten.avi", 4, 4, 10);
  gKeyDown[0x1B] = 1;
  gLastChar = 'q';
  EXPECT_EQ(PlayVideo("ten.avi", ""), kVideoSkipped);
  EXPECT_EQ(gSkipVideo, 1) << "the skip stays set for the logos after";
  EXPECT_EQ(gKeyDown[0x1B], 0);
  EXPECT_EQ(gLastChar, 0);

  OpenWindow();
  PostQuitMessage(0);
  EXPECT_EQ(PlayVideo("ten.avi", ""), kVideoQuit);
  Msg message;
  EXPECT_FALSE(PeekMessage(&message, PM_NOREMOVE)) << "the quit was taken";
}

TEST_F(VideoPlaybackTest, WithSoundAMissingTrackStopsTheVideo) {
  OpenWindow();
  Video("ten.avi", 4, 4, 10);
  gSoundOn = true;
  EXPECT_EQ(PlayVideo("ten.avi", "absent.ogg"), kVideoNoSound);
  EXPECT_EQ(PlayVideo("ten.avi", "absent.wav"), kVideoNoSound);
  dir.WriteFile("noise.wav", "RIFF not a wave");
  EXPECT_EQ(PlayVideo("ten.avi", "noise.wav"), kVideoNoSound);
  EXPECT_EQ(Presents(), 0) << "nothing drawn";
  // A present track plays beside the video.
  dir.WriteFile("tone.ogg", fixtures::EncodeOgg(1, 22050, std::vector<int16_t>(22050, 1000)));
  EXPECT_EQ(PlayVideo("ten.avi", "tone.ogg"), kVideoEnded);
  EXPECT_GT(Presents(), 0);
}

TEST_F(VideoPlaybackTest, PlayMovieAsAScriptCallsIt) {
  OpenWindow();
  Video("12", 4, 4, 10);
  RegisterScriptGlobals();
  RegisterFrameworkNatives();
  dir.WriteFile("movie.scr", "function Twelve() { PlayMovie(12); return 0; }\n"
                             "function Nothing() { PlayMovie(); return 0; }\n");
  RunScriptFile("movie.scr", "Twelve");
  EXPECT_EQ(Presents(), 9) << "the file \"12\"";
  EXPECT_EQ(FrameShown(), 9);

  // Without a name the screen is cleared and nothing plays.
  const int32_t before = Presents();
  gDisplay.BackBuffer.FillRect(0xFFFF, nullptr);
  RunScriptFile("movie.scr", "Nothing");
  EXPECT_EQ(Presents(), before);
  SurfaceLock lock;
  ASSERT_EQ(gDisplay.BackBuffer.Lock(&lock, nullptr), 0);
  EXPECT_EQ(gDisplay.BackBuffer.GetPixelLocked(0, 0), 0u);
  gDisplay.BackBuffer.Unlock();

  // A quit during the movie is posted again for the main loop.
  PostQuitMessage(0);
  RunScriptFile("movie.scr", "Twelve");
  Msg message;
  ASSERT_TRUE(PeekMessage(&message, PM_NOREMOVE));
  EXPECT_EQ(GetMessage(&message), 0);
  ReleaseScriptGlobals();
}

TEST_F(VideoPlaybackTest, PokusUncoversTheWholeMapAndRedrawsTheView) {
  fixtures::TestMap map(40, 44, fixtures::OnWorldMap{});
  RegisterScriptGlobals();
  RegisterFrameworkNatives();
  dir.WriteFile("cheat.scr", "function Uncover() { pokus(); return 0; }\n");
  gWorld.cachedViewPosition[0] = 5;
  RunScriptFile("cheat.scr", "Uncover");
  int32_t unseen = 0;
  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = 0; y < 44; ++y)
      unseen += map->SightGrid[cMapa::GridIndex(x, y)] != 1 || !map.Cell(x, y).explored;
  EXPECT_EQ(unseen, 0);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -9999);
  ReleaseScriptGlobals();
}

TEST_F(VideoPlaybackTest, TheIntroSkipsTheLogosOnAKeyOrAQuitAndAlwaysPlaysTheIntro) {
  // Logos of 10, 20 and 30 frames, the intro of 40: each shows one frame fewer than it has.
  Video("intro/logo_qarvel.avi", 4, 4, 10);
  Video("intro/presents.avi", 4, 4, 20);
  Video("intro/logo_vistral.avi", 4, 4, 30);
  Video("intro/intro.avi", 4, 4, 40);
  OpenWindow();
  EXPECT_TRUE(PlayIntro());
  EXPECT_EQ(Presents(), 9 + 19 + 29 + 39);

  // A key released during the first logo ends it and skips the other two, not the intro.
  OpenWindow("at 25 key down a\nat 30 key up a\n");
  int32_t before = Presents();
  EXPECT_TRUE(PlayIntro());
  EXPECT_GE(Presents() - before, 39);
  EXPECT_LT(Presents() - before, 9 + 39);
  EXPECT_EQ(FrameShown(), 39) << "the intro played to its end";

  // A quit during a logo skips the other logos; the intro still plays.
  before = Presents();
  PostQuitMessage(0);
  EXPECT_TRUE(PlayIntro());
  EXPECT_EQ(Presents() - before, 39);

  // Without the logos the intro plays; a quit during it ends the start.
  for (const char* logo : {"intro/logo_qarvel.avi", "intro/presents.avi", "intro/logo_vistral.avi"})
    std::remove(dir.File(logo).c_str());
  before = Presents();
  PostQuitMessage(0);
  EXPECT_FALSE(PlayIntro());
  EXPECT_EQ(Presents(), before);
  // With no video at all the start goes on.
  std::remove(dir.File("intro/intro.avi").c_str());
  EXPECT_TRUE(PlayIntro());
}

} // namespace
