// The image cache: records by name in any case, the move to the front with the end link, the
// two-minute aging of surfaces, nameless records of foreign surfaces, the desktop's shared
// pictures; textures drawn whole, stretched, with float rectangles and by frames against the
// reference rasteriser; BMP key colours in every surface format; AVI first frames; and the
// end of the program for a name of another kind.
#include "papers2/image.h"

#include "picturetest.h"

#include <gtest/gtest.h>

namespace image_tests {
namespace {

using namespace platform;

class ImageTest : public PictureTest {
protected:
  static std::vector<Image*> Records() {
    std::vector<Image*> out;
    for (Image* r = gBook.firstImage; r; r = r->next)
      out.push_back(r);
    return out;
  }
  static int TexturesOnDisplay() {
    int n = 0;
    for (cTexture* t = gDisplay.TextureList; t; t = t->nextTexture)
      ++n;
    return n;
  }
  // The 5-6-5 texel whose colour channels change at every texel.
  static uint16_t Texel(int x, int y) {
    return static_cast<uint16_t>(((x * 3) & 31) << 11 | ((y * 5 + x) & 63) << 5 | ((x ^ y) & 31));
  }
};

TEST_F(ImageTest, OneRecordPerNameWhateverItsCaseAndFoundRecordsMoveToTheFront) {
  StartDesktop(true);
  gBook.ClearImages();
  // FindImage loads the surfaces of the records it passes: the pictures must exist.
  for (const char* name : {"pictures/a.bmp", "pictures/b.bmp", "pictures/c.bmp"})
    WriteBmp(name, 2, 2, [](int, int) { return 0x102030u; });
  Image* a = gBook.LoadImage("pictures/a.bmp");
  Image* b = gBook.LoadImage("pictures/b.bmp");
  Image* c = gBook.LoadImage("pictures/c.bmp");
  EXPECT_EQ(a->name, "PICTURES/A.BMP");
  EXPECT_EQ(gBook.LoadImage("PICTURES/C.BMP"), c);
  EXPECT_EQ(Records(), (std::vector<Image*>{c, b, a}));
  // The last record moves to the front: the end link must follow to the new last record.
  EXPECT_EQ(gBook.LoadImage("Pictures/A.bmp"), a);
  EXPECT_EQ(Records(), (std::vector<Image*>{a, c, b}));
  EXPECT_EQ(gBook.imageEnd, &b->next);
  cSurface foreign;
  foreign.Create(4, 4);
  Image* wrapped = gBook.FindImage(&foreign);
  EXPECT_EQ(Records(), (std::vector<Image*>{a, c, b, wrapped})) << "appended through the end link";
  EXPECT_TRUE(wrapped->name.empty());
  EXPECT_EQ(gBook.FindImage(&foreign), wrapped);
  int32_t w = 0, h = 0;
  wrapped->GetSize(w, h);
  EXPECT_EQ(w, 4);
  gBook.ClearImages();
  foreign.Release();
}

TEST_F(ImageTest, ASurfaceUnusedForTwoMinutesIsGivenBackByTheNextLookupThatPassesIt) {
  StartDesktop(true);
  gBook.ClearImages();
  WriteBmp("old.bmp", 4, 4, [](int, int) { return 0x808080u; });
  WriteBmp("recent.bmp", 4, 4, [](int, int) { return 0x404040u; });
  WriteDds("tex.dds", 8, 8, Texel);
  gGameClock.now = 1000;
  Image* old = gBook.LoadImage("old.bmp");
  ASSERT_NE(old->LoadSurface(), nullptr);
  Image* tex = gBook.LoadImage("tex.dds");
  ASSERT_NE(tex->texture, nullptr);
  gGameClock.now = 100000;
  Image* recent = gBook.LoadImage("recent.bmp");
  recent->LoadSurface();
  // At 121,000 ms old is unused for exactly two minutes: not yet.
  gGameClock.now = 121000;
  gBook.LoadImage("other.bmp");
  EXPECT_NE(old->surface, nullptr);
  gGameClock.now = 121001;
  gBook.LoadImage("other.bmp"); // found at the front: the walk passes nothing
  EXPECT_NE(old->surface, nullptr);
  gBook.LoadImage("another.bmp");
  EXPECT_EQ(old->surface, nullptr);
  EXPECT_NE(recent->surface, nullptr);
  EXPECT_NE(tex->texture, nullptr) << "textures are left to the display";
  EXPECT_TRUE(gDisplay.OwnsTexture(tex->texture));
  EXPECT_EQ(Records().size(), 5u) << "records stay";
  // The next draw loads it again.
  old->Draw(0, 0, nullptr, 255);
  ASSERT_NE(old->surface, nullptr);
  EXPECT_EQ(Screen(1, 1), Color(0x808080));
  EXPECT_EQ(old->lastUse, 121001);
}

TEST_F(ImageTest, InitMakesTheSharedPicturesAndClearFreesEachOnce) {
  WriteAvi("pictures/ksichtis.avi", 4, 2, 3, 40000);
  const int before = TexturesOnDisplay();
  StartDesktop(true);
  const std::vector<Image*> shared{gBook.iconPressedImage,   gBook.iconNormalImage, gBook.iconHoverImage,
                                   gBook.hintNameFrameImage, gBook.hintFrameImage,  gBook.scrollBarImage,
                                   gBook.thermometerImage};
  EXPECT_EQ(Records(), shared);
  EXPECT_EQ(gBook.thermometerImage->name, "SCRIPT/IMAGE/TEPLOMERS.DDS");
  EXPECT_EQ(gBook.scrollBarImage->name, "SCRIPT/IMAGE/SCROLLBAR.DDS");
  EXPECT_EQ(gBook.hintFrameImage->name, "PICTURES/HINT2.DDS");
  EXPECT_EQ(gBook.hintNameFrameImage->name, "PICTURES/HINT2NAME.DDS");
  EXPECT_EQ(gBook.iconHoverImage->name, "SCRIPT/IMAGE/ICO_OVER.DDS");
  EXPECT_EQ(gBook.iconNormalImage->name, "SCRIPT/IMAGE/ICO_OUT.DDS");
  EXPECT_EQ(gBook.iconPressedImage->name, "SCRIPT/IMAGE/ICO_PRESS.DDS");
  EXPECT_EQ(TexturesOnDisplay(), before + 7) << "made with their records, loaded on first use";
  EXPECT_FALSE(gBook.thermometerImage->texture->firstTile);
  EXPECT_EQ(gBook.facesMovie.frameCount, 3);
  ASSERT_TRUE(gBook.workTile.surface);
  EXPECT_EQ(gBook.workTile.width, 128);
  EXPECT_EQ(gBook.workTile.height, 128);

  gBook.Clear();
  EXPECT_EQ(gBook.firstImage, nullptr);
  EXPECT_EQ(gBook.imageEnd, &gBook.firstImage);
  EXPECT_EQ(gBook.thermometerImage, nullptr);
  EXPECT_EQ(TexturesOnDisplay(), before);
  EXPECT_EQ(gBook.facesMovie.frameCount, 0) << "closed";
  EXPECT_FALSE(gBook.workTile.surface);
  gBook.Clear(); // nothing is left to free twice
  EXPECT_EQ(TexturesOnDisplay(), before);
}

TEST_F(ImageTest, TexturesAreDrawnWholeStretchedWithFloatRectanglesAndByFrames) {
  StartDesktop(true);
  WriteDds("pic.dds", 40, 30, Texel);
  WriteDds("strip.dds", 20, 30, Texel);
  Image* pic = gBook.LoadImage("pic.dds");
  Image* strip = gBook.LoadImage("strip.dds");
  int32_t w = 0, h = 0;
  pic->GetSize(w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);

  const cTextureTile* tile = pic->texture->firstTile.get();
  ASSERT_TRUE(tile);
  const auto s = static_cast<float>(tile->textureWidth), t = static_cast<float>(tile->textureHeight);
  PixelState state = SpriteState(Sampler(tile));
  pic->Draw(4, 3, nullptr, 255);
  RefTileQuad(state, {4, 3, 44, 33}, {0, 0, 40, 30}, s, t, 0xFFFFFFFFu);
  pic->DrawStretched(DdRect{50, 10, 130, 40}, nullptr, 160);
  RefTileQuad(state, {50, 10, 130, 40}, {0, 0, 40, 30}, s, t, 0xA0FFFFFFu);
  const FloatRect part{5.5f, 2.25f, 25.5f, 22.25f};
  pic->DrawStretchedF(FloatRect{10.5f, 50.25f, 50.5f, 90.25f}, &part, 255);
  // The cache's textures pack their small tiles: their quads lie on whole pixels.
  RefTileQuad(state, {10, 50, 50, 90}, part, s, t, 0xFFFFFFFFu);
  SameAsReference("whole, stretched, float");

  // Frame 2 of a strip of 3 frames of 20 x 10, at its natural size and stretched.
  const cTextureTile* stripTile = strip->texture->firstTile.get();
  strip->DrawFrame(130, 2, 0, 0, 2, 3, 255);
  strip->DrawFrame(100, 60, 40, 0, 2, 3, 255);
  ASSERT_TRUE(stripTile = strip->texture->firstTile.get());
  PixelState stripState = SpriteState(Sampler(stripTile));
  const auto ss = static_cast<float>(stripTile->textureWidth),
             st = static_cast<float>(stripTile->textureHeight);
  RefTileQuad(stripState, {130, 2, 150, 12}, {0, 20, 20, 30}, ss, st, 0xFFFFFFFFu);
  RefTileQuad(stripState, {100, 60, 140, 70}, {0, 20, 20, 30}, ss, st, 0xFFFFFFFFu);
  SameAsReference("frame 2");
  EXPECT_EQ(strip->lastUse, 1000);
}

TEST_F(ImageTest, BmpMagentaBecomesThePaperKeyAndKeyValuedPixelsBlackInEveryFormat) {
  for (int32_t format :
       {kPixelFormatX1R5G5B5, kPixelFormatR5G6B5, kPixelFormatR8G8B8, kPixelFormatX8R8G8B8}) {
    SCOPED_TRACE(format);
    gBook.Clear();
    ResetDisplay();
    UseFormat(format);
    // The darkest magenta the format keeps: the paper key.
    const bool sixteen = format == kPixelFormatX1R5G5B5 || format == kPixelFormatR5G6B5;
    const uint32_t keyLike = sixteen ? 0x080008u : 0x010001u;
    WriteBmp("keys.bmp", 3, 1, [&](int x, int) { return x == 0 ? 0xFF00FFu : x == 1 ? keyLike : 0x20A040u; });
    cSurface* s = gBook.LoadImage("keys.bmp")->LoadSurface();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->surface);
    EXPECT_EQ(Pixel(*s, 0, 0), GetSmallestPixelValue());
    EXPECT_EQ(Pixel(*s, 1, 0), Color(0));
    EXPECT_EQ(Pixel(*s, 2, 0), Color(0x20A040));
    EXPECT_EQ(s->colorKey, -1);
  }
  gBook.Clear();
}

TEST_F(ImageTest, AnAviNameGivesItsFirstFrame) {
  gBook.Clear();
  ResetDisplay();
  UseFormat(kPixelFormatX8R8G8B8);
  WriteAvi("clip.avi", 4, 2, 3, 40000);
  Image* clip = gBook.LoadImage("clip.avi");
  cSurface* s = clip->LoadSurface();
  ASSERT_NE(s, nullptr);
  int32_t w = 0, h = 0;
  clip->GetSize(w, h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(Pixel(*s, x, y) & 0xFFFFFF, fixtures::RawPixel(x, y, 0)) << x << "," << y;
  gBook.Clear();
}

TEST_F(ImageTest, ANameOfAnotherKindEndsTheProgram) {
  EXPECT_EXIT(gBook.LoadImage("pictures/x.png")->LoadSurface(), testing::ExitedWithCode(3),
              "Chybny format PICTURES/X\\.PNG");
}

} // namespace

}  // namespace image_tests
