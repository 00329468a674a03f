// The video player on a hand-driven game clock: timer periods, frame steps, loop, hold, stop,
// the frame picture, late clocks and leftover timers.
#include "sound/videoplayer.h"

#include "fixtures/displaytest.h"
#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "fixtures/video/avifixture.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

// Raw 24-bit frames of 4 x 2: the green channel of pixel (0, 0) is the frame number.
std::string Video(int32_t frames, uint32_t microSecPerFrame) {
  fixtures::AviLayout layout = fixtures::RawAvi(4, 2, 24, frames);
  layout.microSecPerFrame = microSecPerFrame;
  return fixtures::WriteAvi(layout);
}

class VideoPlayerTest : public DisplayTest {
protected:
  fixtures::ManualClock clock;
  platform::ClockSource* previous = nullptr;
  VideoPlayer player;
  uint32_t now = 5000;

  void SetUp() override {
    UseFormat(kPixelFormatX8R8G8B8);
    previous = platform::SetClockSource(&clock);
    ResetTimerServices();
    gGameClock.Reset();
    // The timer services measure the clock once: it must move while they do.
    clock.Set(now);
    clock.preciseSteps = {1};
    clock.coarseStep = 1;
    InitTimerServices();
    clock.preciseSteps.clear();
    clock.coarseStep = 0;
    clock.Set(now);
    dir.WriteFile("intro/v100.avi", Video(100, 40000));
  }
  void TearDown() override {
    player.Close();
    gGameClock.Reset();
    ResetTimerServices();
    platform::SetClockSource(previous);
    DisplayTest::TearDown();
  }

  // Moves the clock on by that many periods of 40 ms and ticks once.
  void Periods(int32_t n) {
    now += 40u * static_cast<uint32_t>(n);
    clock.Set(now);
    gGameClock.Tick();
  }
  // The frame the picture shows, or -1 for none.
  int32_t Shown() {
    cSurface* picture = player.GetFrameSurface();
    platform::SurfaceLock lock;
    if (!picture || picture->Lock(&lock, nullptr) != platform::DD_OK)
      return -1;
    const int32_t green = lock.bits[1];
    picture->Unlock();
    return green;
  }
};

TEST_F(VideoPlayerTest, PlaysEveryFrameOnThePeriodAndStopsOnePeriodAfterTheLast) {
  ASSERT_TRUE(player.Open("intro/v100.avi", false, false, 7));
  ASSERT_NE(player.frameTimer, nullptr);
  EXPECT_EQ(player.frameTimer->end - player.frameTimer->start, 40u);
  EXPECT_EQ(player.frameTimer->coalesce, 1);
  EXPECT_EQ(player.frameTimer->user, &player);
  EXPECT_EQ(player.tag, 7u);
  EXPECT_EQ(player.surface.width, 4);
  EXPECT_EQ(Shown(), 0);
  for (int32_t f = 1; f <= 99; ++f) {
    Periods(1);
    ASSERT_EQ(Shown(), f);
  }
  EXPECT_TRUE(player.playing);
  Periods(1);
  EXPECT_FALSE(player.playing);
  EXPECT_EQ(player.frameTimer, nullptr);
  EXPECT_EQ(Shown(), -1);
  // The clock drops the cancelled timer on its next run.
  Periods(1);
  EXPECT_EQ(gGameClock.firstTimer, nullptr);
}

TEST_F(VideoPlayerTest, ALateClockStepsOverTheFramesItMissed) {
  ASSERT_TRUE(player.Open("intro/v100.avi", false, false, 0));
  Periods(5);
  EXPECT_EQ(player.currentFrame, 5);
  EXPECT_EQ(Shown(), 5);
  // Far past the end: the last frame, then a stop one period later.
  Periods(500);
  EXPECT_EQ(Shown(), 99);
  Periods(1);
  EXPECT_FALSE(player.playing);
}

TEST_F(VideoPlayerTest, LoopStartsAgainAndHoldStaysOnTheLastFrame) {
  ASSERT_TRUE(player.Open("intro/v100.avi", true, false, 0));
  Periods(98);
  EXPECT_EQ(Shown(), 98);
  Periods(3); // 101 is past the end: frame 0, the rest of the step dropped
  EXPECT_EQ(Shown(), 0);
  Periods(99);
  EXPECT_EQ(Shown(), 99);
  Periods(1);
  EXPECT_EQ(Shown(), 0);
  EXPECT_TRUE(player.playing);

  ASSERT_TRUE(player.Open("intro/v100.avi", false, true, 0));
  EXPECT_EQ(Shown(), 0);
  Periods(99);
  Periods(1);
  Periods(10);
  EXPECT_EQ(Shown(), 99);
  EXPECT_TRUE(player.playing);
  player.Stop();
  EXPECT_FALSE(player.playing);
  EXPECT_EQ(Shown(), -1);
}

TEST_F(VideoPlayerTest, TheTimerPeriodIsTheTruncatedFrameTime) {
  struct Case {
    uint32_t microSecPerFrame;
    uint32_t period;
  };
  // 25, about 30, 15 and 2000 frames a second; a period of 0 ms would never pass.
  const Case cases[] = {{40000, 40}, {33333, 33}, {66666, 66}, {500, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.microSecPerFrame);
    dir.WriteFile("rate.avi", Video(3, c.microSecPerFrame));
    ASSERT_TRUE(player.Open("rate.avi", false, false, 0));
    EXPECT_EQ(player.frameTimer->end - player.frameTimer->start, c.period);
  }
}

TEST_F(VideoPlayerTest, OpeningAnotherVideoStopsTheFirstAndItsTimerOnlyDeactivatesItself) {
  ASSERT_TRUE(player.Open("intro/v100.avi", false, false, 0));
  GameTimer* first = player.frameTimer;
  Periods(3);
  ASSERT_TRUE(player.Open("intro/v100.avi", false, false, 0));
  EXPECT_NE(player.frameTimer, first);
  EXPECT_EQ(player.currentFrame, 0);
  // A timer of an earlier video that still fires moves nothing and finishes itself.
  GameTimer* stale = gGameClock.AddTimer(40, VideoPlayer::OnFrameTimer, 0);
  stale->user = &player;
  stale->firedThisPass = 4;
  VideoPlayer::OnFrameTimer(stale);
  EXPECT_EQ(stale->active, 0);
  EXPECT_EQ(player.currentFrame, 0);
  Periods(1);
  EXPECT_EQ(Shown(), 1);
}

TEST_F(VideoPlayerTest, FailuresLeaveThePlayerIdleAndCloseIsFinal) {
  EXPECT_FALSE(player.Open("missing.avi", false, false, 0));
  EXPECT_FALSE(player.playing);
  EXPECT_EQ(player.frameTimer, nullptr);
  EXPECT_EQ(Shown(), -1);

  // A frame that cannot be decoded: no picture, while the video runs on.
  fixtures::AviLayout layout = fixtures::RawAvi(4, 2, 24, 5);
  layout.frames[2].data += std::string(64, 'x'); // larger than the suggested buffer
  dir.WriteFile("damaged.avi", fixtures::WriteAvi(layout));
  ASSERT_TRUE(player.Open("damaged.avi", false, false, 0));
  Periods(2);
  EXPECT_FALSE(player.decoded);
  EXPECT_EQ(Shown(), -1);
  EXPECT_TRUE(player.playing);
  Periods(1);
  EXPECT_EQ(Shown(), 3);

  const int32_t users = vfw::AVIFileUsers();
  player.Close();
  EXPECT_TRUE(player.closed);
  EXPECT_EQ(vfw::AVIFileUsers(), users - 1);
  EXPECT_FALSE(player.surface.surface);
  EXPECT_FALSE(player.Open("intro/v100.avi", false, false, 0));
  EXPECT_FALSE(player.Advance(1));
  player.Close();
  EXPECT_EQ(vfw::AVIFileUsers(), users - 1);
}

} // namespace
