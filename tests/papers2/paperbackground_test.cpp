// Paper backgrounds: a whole image with its size and border, a part of an image honouring the
// image's key, and the skin: 3 x 3 tiles with the bare strip before the far corner, the centre
// pixel as the skin's key, a narrow skin without a frame, random offsets into a larger image
// and a smaller image stretched.
#include "papers2/paper.h"

#include "picturetest.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

namespace {

// Each test writes its own pictures, lets a paper build its surfaces from them and reads single
// pixels back. Papers come from gBook and are not deleted here: the base's TearDown clears the
// book.
class BackgroundTest : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    ResetDisplay();
    // Eight bits per channel keep colours exact, so the tests can compare with EXPECT_EQ. The
    // format is chosen before StartDesktop, which makes the render target.
    UseFormat(kPixelFormatX8R8G8B8);
    StartDesktop(false);
  }
  // Each pixel's colour tells its position, so a wrong offset shows as a wrong colour: (11, 11)
  // gives 0x2C2C40. Coordinates must stay below 64, or x * 4 and y * 4 outgrow their bytes. The
  // constant blue keeps every pixel different from a bare 0.
  static uint32_t Gradient(int x, int y) {
    return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x40u;
  }
  // The mask drops the unused top byte, which the 0xRRGGBB values written to the files do not
  // have.
  static uint32_t Rgb(cSurface& s, int32_t x, int32_t y) { return Pixel(s, x, y) & 0xFFFFFF; }
  static cPaper* NewPaper(int32_t w, int32_t h, uint32_t flags) {
    cPaper* p = gBook.NewPaper();
    p->SetRect(w, h, flags, 0);
    return p;
  }
};

// The skin's tiles: tile (c, r) in its own colour, one-pixel lines between them.
uint32_t SkinTile(int c, int r) {
  // Columns give red 0x40, 0x80 or 0xC0 and rows the same in green, so all nine tiles differ; the
  // centre tile (1, 1) is 0x808020.
  return static_cast<uint32_t>(c + 1) * 0x400000u | static_cast<uint32_t>(r + 1) * 0x4000u | 0x20u;
}

TEST_F(BackgroundTest, ASkinFramesThePaperWithItsTilesAndItsCentrePixelAsKey) {
  // 40 pixels wide: tiles of 12 at 1, 14 and 27.
  WriteBmp("skin.bmp", 40, 40, [](int x, int y) {
    // The lines fall on 0, 13, 26 and 39. A line pixel copied into the frame would show as
    // 0x101010.
    if (x % 13 == 0 || y % 13 == 0)
      return 0x101010u;
    if (x == 3 && y == 3)
      return SkinTile(1, 1); // the centre tile's colour inside a corner: a hole
    return SkinTile(x / 13, y / 13);
  });
  WriteBmp("bg.bmp", 100, 60, [](int, int) { return 0x0000C0u; });
  // 100 x 60: three tiles down each side between the corners, none left bare.
  cPaper* p = NewPaper(100, 60, kPaperSkinned);
  p->SetSkin("bg.bmp", "skin.bmp", false);
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  // Across, 76 pixels lie between the corners: six tiles fill 12 to 83, and 84 to 87 stay bare
  // before the far corner at 88. Down, the 36 pixels from 12 to 47 hold exactly three tiles. The
  // hole at skin pixel (3, 3) lands on (2, 2), because the first tile starts at 1.
  const Probe probes[] = {
      {5, 5, SkinTile(0, 0)},   {2, 2, 0x0000C0},        {12, 5, SkinTile(1, 0)},  {83, 5, SkinTile(1, 0)},
      {84, 5, 0x0000C0},        {87, 5, 0x0000C0},       {88, 5, SkinTile(2, 0)},  {99, 11, SkinTile(2, 0)},
      {50, 55, SkinTile(1, 2)}, {5, 30, SkinTile(0, 1)}, {95, 47, SkinTile(2, 1)}, {5, 48, SkinTile(0, 2)},
      {95, 59, SkinTile(2, 2)}, {50, 30, 0x0000C0},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(Rgb(p->background, probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
    EXPECT_EQ(Rgb(p->composite, probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
  }
  EXPECT_EQ(p->composite.colorKey, static_cast<int32_t>(GetSmallestPixelValue()));
  EXPECT_EQ(p->background.colorKey, -1);
  EXPECT_EQ(p->layoutPending, 1);

  // A skin narrower than 7 pixels has no tiles: no frame.
  WriteBmp("narrow.bmp", 6, 6, [](int, int) { return 0xFF0000u; });
  // Four lines leave (6 - 4) / 3 = 0 pixels for a tile, while a width of 7 would leave 1. The
  // background has one colour, so where it is cut does not matter; a frame would show red.
  cPaper* q = NewPaper(30, 30, kPaperSkinned);
  q->SetSkin("bg.bmp", "narrow.bmp", false);
  EXPECT_EQ(Rgb(q->background, 0, 0), 0x0000C0u);
}

TEST_F(BackgroundTest, ALargerImageIsCutAtARandomOffsetUnlessThePaperIsSkinnedOrAsWide) {
  WriteBmp("big.bmp", 60, 50, Gradient);
  struct Case {
    int32_t w, h;
    uint32_t flags;
    bool randomX, randomY;
  };
  const Case cases[] = {
      {40, 30, 0, true, true}, {60, 30, 0, false, true}, {40, 30, kPaperSkinned, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flags " << c.flags);
    // The expected offsets are drawn from the same seed as the paper's, so the order counts: x
    // first, then y. An axis of equal size draws nothing, which also avoids a remainder by zero;
    // in the 60-wide case the first number therefore goes to y. For a width of 40 the offset is 0
    // to 19.
    RuntimeSrand(11);
    const int32_t ox = c.randomX ? RuntimeRand() % (60 - c.w) : 0;
    const int32_t oy = c.randomY ? RuntimeRand() % (50 - c.h) : 0;
    RuntimeSrand(11);
    cPaper* p = NewPaper(c.w, c.h, c.flags);
    // No skin file is given even for the skinned case: the flag alone keeps the offset at 0.
    p->SetSkin("big.bmp", nullptr, false);
    EXPECT_EQ(Rgb(p->background, 0, 0), Gradient(ox, oy));
    // Together with the first corner this shows that the part is copied unscaled.
    EXPECT_EQ(Rgb(p->background, c.w - 1, c.h - 1), Gradient(ox + c.w - 1, oy + c.h - 1));
    EXPECT_EQ(p->backgroundSource.left, ox);
    EXPECT_EQ(p->backgroundSource.top, oy);
    EXPECT_EQ(p->backgroundSource.right, ox + c.w);
  }
}

TEST_F(BackgroundTest, ASmallerImageOrAStretchedOneCoversThePaperStretched) {
  WriteBmp("small.bmp", 10, 10, [](int x, int) { return x < 5 ? 0xC00000u : 0x00C000u; });
  WriteBmp("big.bmp", 60, 50, Gradient);
  cPaper* p = NewPaper(40, 40, 0);
  p->SetSkin("small.bmp", nullptr, false);
  // Enlarged four times, the colour edge moves from 5 to 20, and both probes stay well away from
  // it.
  EXPECT_EQ(Rgb(p->background, 5, 5), 0xC00000u);
  EXPECT_EQ(Rgb(p->background, 35, 35), 0x00C000u);
  EXPECT_EQ(p->backgroundSource.right, 10);
  cPaper* q = NewPaper(30, 25, 0);
  q->SetSkin("big.bmp", nullptr, true);
  EXPECT_EQ(Rgb(q->background, 29, 24), Gradient(59, 49)) << "the whole image over the whole paper";
  EXPECT_EQ(q->backgroundSource.right, 60);
  EXPECT_EQ(q->backgroundSource.bottom, 50);
}

TEST_F(BackgroundTest, AWholeImageGivesThePaperItsSizeAndBackground) {
  WriteBmp("whole.bmp", 30, 20, Gradient);
  cPaper* p = gBook.NewPaper();
  p->x = -1000;
  p->y = 7;
  // The border of 4 gives a client area from 4 to 30 - 4 = 26 across and down to 20 - 4 = 16; its
  // top lies 2 lower than the border, at 6.
  p->SetBackground("whole.bmp", kPaperTopLayer, 4);
  EXPECT_EQ(p->NativeWidth(), 30);
  EXPECT_EQ(p->NativeHeight(), 20);
  EXPECT_EQ(p->displayWidth, 30);
  EXPECT_EQ(p->flags, kPaperTopLayer);
  EXPECT_EQ(p->client.left, 4);
  EXPECT_EQ(p->client.top, 6);
  EXPECT_EQ(p->client.right, 26);
  EXPECT_EQ(p->client.bottom, 16);
  // The x of -1000 has been replaced by the centred position: half of the 160-pixel target less
  // half of the 30-pixel picture, 65.
  EXPECT_EQ(p->x, 80 - 15);
  EXPECT_EQ(p->layoutPending, 1);
  EXPECT_EQ(Rgb(p->background, 29, 19), Gradient(29, 19));
  EXPECT_EQ(Rgb(p->composite, 3, 2), Gradient(3, 2));
  // The same image object comes back for the name in capitals.
  EXPECT_EQ(p->backgroundImage, gBook.LoadImage("WHOLE.BMP"));
}

TEST_F(BackgroundTest, APartOfAnImageHonoursTheImagesOwnKey) {
  const uint32_t keyRgb = 0x00FF00;
  WriteBmp("part.bmp", 20, 20, [&](int x, int y) { return x == 3 && y == 3 ? keyRgb : Gradient(x, y); });
  cSurface* picture = gBook.LoadImage("part.bmp")->LoadSurface();
  ASSERT_NE(picture, nullptr);
  // The key is set on the image's own surface before the paper uses it, and as a pixel value of
  // the display format, not as RGB.
  picture->SetColorKey(static_cast<int32_t>(Color(keyRgb)));
  cPaper* p = gBook.NewPaper();
  // The right and bottom edges are exclusive, so the part is 10 x 10 and image pixel (3, 3), the
  // keyed one, becomes paper pixel (1, 1).
  p->SetBackgroundKeyed("part.bmp", sElementRect{2, 2, 12, 12}, 0, 0);
  EXPECT_EQ(p->NativeWidth(), 10);
  EXPECT_EQ(Rgb(p->background, 0, 0), Gradient(2, 2));
  EXPECT_EQ(Rgb(p->background, 9, 9), Gradient(11, 11));
  EXPECT_EQ(Rgb(p->background, 1, 1), 0u) << "the image's keyed pixel leaves the background bare";
  EXPECT_EQ(Rgb(p->composite, 1, 1), keyRgb) << "the composite takes the part as it is";
  EXPECT_EQ(p->composite.colorKey, static_cast<int32_t>(GetSmallestPixelValue()));
  EXPECT_EQ(p->background.colorKey, -1);
  EXPECT_EQ(p->backgroundSource.left, 2);
}

} // namespace
