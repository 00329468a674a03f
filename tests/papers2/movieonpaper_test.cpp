// Movies on papers on a hand-set game clock: frame steps with and without hold, backwards,
// the whole video by default, the video's own size, keep aspect, palette colour 4 behind the
// picture, a lost frame surface, the shared faces movie, frame rates above 1000 a second, a
// missing file; and the movie element, paused and released.
#include "papers2/movieonpaper.h"

#include "papers2/commovie.h"
#include "picturetest.h"

#include <gtest/gtest.h>

namespace {

// Each test opens a generated video, draws it into an off-screen target or onto a paper, and moves
// the game clock by hand. A frame's number is the green of its top row, so one pixel read back
// tells which frame was drawn. The 32-bit format keeps green in bits 8 to 15 without loss.
class MovieTest : public PictureTest {
protected:
  cSurface target;

  void SetUp() override {
    PictureTest::SetUp();
    ResetDisplay();
    UseFormat(kPixelFormatX8R8G8B8);
    target.Create(120, 60);
    target.FillRect(0, nullptr);
    // Raw frames of 4 x 2 at 10 frames a second.
    WriteAvi("movies/ten.avi", 4, 2, 10, 100000);
  }
  void TearDown() override {
    target.Release();
    PictureTest::TearDown();
  }
  // The frame the target shows at (x, y): the green of the picture's top row.
  int32_t ShownAt(int32_t x, int32_t y) { return static_cast<int32_t>(Pixel(target, x, y) >> 8 & 255); }
  // Draws the movie at each step of `stepMs` and answers the frames shown.
  std::vector<int32_t> Play(cMovieOnPaper& movie, int32_t steps, uint32_t stepMs) {
    // Draws before it moves the clock, so the first entry is the frame at the starting time, and
    // the clock ends one step past the last draw.
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < steps; ++i) {
      movie.DrawFrame(&target, 0, 0);
      shown.push_back(ShownAt(0, 0));
      gGameClock.now += stepMs;
    }
    return shown;
  }
};

TEST_F(MovieTest, FramesStepOnTheGameClockLoopingOrHoldingTheLast) {
  struct Case {
    bool hold;
    bool backwards;
    std::vector<int32_t> shown;
  };
  // Looping forwards wraps after lastFrame - firstFrame = 9 frames, so frame 9 is missing; looping
  // backwards shows all ten before it starts again at 9. With hold, the movie stays on the last
  // frame of its direction, 9 or 0.
  const Case cases[] = {
      {false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1}}, // the last frame is never shown
      {true, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}},
      {true, true, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
      {false, true, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold " << c.hold << " backwards " << c.backwards);
    gGameClock.now = 1000;
    cMovieOnPaper movie;
    movie.OpenAVI("movies/ten.avi", 0, 0);
    movie.firstFrame = 0;
    movie.lastFrame = 9;
    movie.holdAtEnd = c.hold;
    movie.backwards = c.backwards;
    EXPECT_EQ(Play(movie, static_cast<int32_t>(c.shown.size()), 100), c.shown);
  }
}

TEST_F(MovieTest, AMovieWithoutARangePlaysTheWholeVideoAtItsOwnSize) {
  cMovieOnPaper movie;
  movie.OpenAVI("movies/ten.avi", 0, 0);
  EXPECT_EQ(movie.holdAtEnd, 1);
  const std::vector<int32_t> shown = Play(movie, 12, 100);
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}));
  EXPECT_EQ(movie.displayWidth, 4);
  EXPECT_EQ(movie.displayHeight, 2);
  EXPECT_EQ(Pixel(target, 4, 0), 0u) << "nothing beyond the video's size";
}

TEST_F(MovieTest, KeepAspectWidensTheDisplayAroundItsCentre) {
  WriteAvi("movies/wide.avi", 100, 50, 1, 100000);
  cMovieOnPaper movie;
  movie.OpenAVI("movies/wide.avi", 100, 100);
  // The height stays 100 and the width follows the video's 2:1 shape: 100 * 100 / 50 = 200. The
  // 100 extra pixels are split between both sides, hence the offset of -50.
  movie.keepAspect = 1;
  movie.DrawFrame(&target, 0, 0);
  EXPECT_EQ(movie.displayWidth, 200);
  EXPECT_EQ(movie.displayHeight, 100);
  EXPECT_EQ(movie.offsetX, -50);
  EXPECT_EQ(movie.offsetY, 0);
}

TEST_F(MovieTest, PaletteColourFourLiesBehindAVideoThatShowsNothing) {
  // Just a RIFF header without streams. The explicit length of 12 keeps the zero bytes, at which a
  // plain C string would end.
  dir.WriteFile("movies/broken.avi", std::string("RIFF\x04\0\0\0AVI ", 12));
  cMovieOnPaper movie;
  movie.OpenAVI("movies/broken.avi", 6, 4);
  movie.DrawFrame(&target, 10, 20);
  const uint32_t four = target.PaletteColor(4);
  // The 6 x 4 box at (10, 20) covers x 10 to 15 and y 20 to 23: both corners are checked, then a
  // pixel just outside on either side.
  EXPECT_EQ(Pixel(target, 10, 20), four);
  EXPECT_EQ(Pixel(target, 15, 23), four);
  EXPECT_EQ(Pixel(target, 16, 23), 0u);
  EXPECT_EQ(Pixel(target, 9, 20), 0u);
}

TEST_F(MovieTest, ALostFrameSurfaceIsMadeAgainFromAReopenedFileAtTheNextDraw) {
  cMovieOnPaper movie;
  movie.OpenAVI("movies/ten.avi", 0, 0);
  Play(movie, 4, 100);
  ASSERT_EQ(ShownAt(0, 0), 3);
  gDisplay.DirectDraw->ForceSurfaceLoss();
  // The loss takes the target too, so it is restored first. Filling it with 0 makes sure that the
  // 3 read later comes from the new draw and not from old pixels.
  ASSERT_EQ(target.surface->Restore(), platform::DD_OK);
  target.FillRect(0, nullptr);
  // Play left the clock 100 ms past the draw of frame 3; this takes it back to that draw.
  gGameClock.now -= 100; // no step due
  movie.DrawFrame(&target, 0, 0);
  ASSERT_TRUE(movie.surface);
  EXPECT_EQ(movie.surface->IsLost(), platform::DD_OK);
  EXPECT_NE(movie.reader, nullptr);
  EXPECT_EQ(ShownAt(0, 0), 3) << "the frame it was at, decoded again";
}

TEST_F(MovieTest, TheSharedFacesMovieIsNeverClosed) {
  ASSERT_TRUE(gBook.facesMovie.Open("movies/ten.avi"));
  cMovieOnPaper movie;
  movie.OpenAVI("", 0, 0);
  movie.reader = &gBook.facesMovie;
  movie.Close();
  EXPECT_EQ(movie.reader, nullptr);
  EXPECT_EQ(gBook.facesMovie.frameCount, 10);
  // The book is global and the movie has left this reader open, so the test closes it.
  gBook.facesMovie.Close();
}

TEST_F(MovieTest, AFrameRateAboveAThousandAdvancesAtLeastAMillisecondAStep) {
  WriteAvi("movies/fast.avi", 4, 2, 10, 500); // 2000 frames a second
  cMovieOnPaper movie;
  movie.OpenAVI("movies/fast.avi", 0, 0);
  movie.holdAtEnd = 0;
  movie.lastFrame = 9;
  movie.DrawFrame(&target, 0, 0);
  gGameClock.now += 25;
  movie.DrawFrame(&target, 0, 0);
  // 500 microseconds are less than one whole millisecond, so each frame takes 1 ms: 25 ms after
  // the first draw at 1000, 25 frames have passed, and 25 % 9 = 7.
  EXPECT_EQ(movie.nextFrameTime, 1025);
  EXPECT_EQ(movie.currentFrame, 25 % 9) << "one frame a millisecond, over frames 0 to 8";
}

TEST_F(MovieTest, AMissingFileEndsTheProgram) {
  cMovieOnPaper movie;
  // The call runs in a child process, which must exit with code 3 and print the message to stderr;
  // the test process itself goes on.
  EXPECT_EXIT(movie.OpenAVI("movies/none.avi", 0, 0), testing::ExitedWithCode(3),
              "paper cMovieOnPaper::OpenAVI neexistuje soubor movies/none\\.avi");
}

TEST_F(MovieTest, APausedMovieElementShowsItsFrameWithoutAdvancingAndReleaseClosesIt) {
  StartDesktop(false);
  cPaper* paper = gBook.NewPaper();
  paper->SetRect(40, 40, 0, 0);
  paper->background.FillRect(0, nullptr);
  paper->composite.FillRect(0, nullptr);
  paper->dirty = 1;
  cComMovie* element = paper->AddMovie("movies/ten.avi", 0, 10, 10, 8, 4);
  element->direct = 1;
  EXPECT_EQ(element->type, kElementMovie);
  // Runs a whole input and draw pass of the book, then reads the element's top left pixel from the
  // screen.
  auto frameOnScreen = [&] {
    gBook.Input();
    gBook.Draw();
    return static_cast<int32_t>(Screen(10, 10) >> 8 & 255);
  };
  EXPECT_EQ(frameOnScreen(), 0);
  EXPECT_EQ(element->rect.Width(), 8);
  EXPECT_EQ(element->rect.Height(), 4);
  gGameClock.now += 100;
  EXPECT_EQ(frameOnScreen(), 1);
  element->Paused = 1;
  gGameClock.now += 300;
  EXPECT_EQ(frameOnScreen(), 1);
  EXPECT_EQ(element->movie.currentFrame, 1);
  element->Paused = 0;
  // The clock ran on during the pause, so the movie catches up at once: 100 + 300 ms make frame 4,
  // not 2.
  EXPECT_EQ(frameOnScreen(), 4);
  element->Release();
  EXPECT_EQ(element->movie.reader, nullptr);
  EXPECT_FALSE(element->movie.surface);
}

} // namespace
