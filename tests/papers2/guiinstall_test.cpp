// The GUI's install function and the world hooks it sets: the map picture from the image
// cache, and the recovery after a lost display, which rebuilds every kind of paper (skinned,
// from an image part, from the parent's background, black) and marks everything dirty.
#include "papers2/guiinstall.h"

#include "SGO/guihooks.h"
#include "SGO/sgo.h"
#include "directx/font.h"
#include "fixtures/cursorset.h"
#include "fixtures/fontpage.h"
#include "picturetest.h"

#include <gtest/gtest.h>

namespace {

class GuiInstallTest : public PictureTest {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    ResetDisplay();
    UseFormat(kPixelFormatX8R8G8B8);
    StartDesktop(false);
    InstallGui();
  }
  void TearDown() override {
    gWorldGuiHooks = WorldGuiHooks{};
    PictureTest::TearDown();
  }
  static uint32_t Rgb(cSurface& s, int32_t x, int32_t y) { return Pixel(s, x, y) & 0xFFFFFF; }
  static uint32_t Gradient(int x, int y) {
    return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x40u;
  }
};

TEST_F(GuiInstallTest, TheMapPictureComesFromTheImageCache) {
  ASSERT_NE(gWorldGuiHooks.loadImage, nullptr);
  ASSERT_NE(gWorldGuiHooks.imageSurface, nullptr);
  WriteBmp("maps/island-.bmp", 3, 1, [](int x, int) { return x == 0 ? 0xFF00FFu : 0x336699u; });
  Image* picture = gWorldGuiHooks.loadImage("maps/island-.bmp");
  EXPECT_EQ(picture, gBook.LoadImage("MAPS/ISLAND-.BMP"));
  cSurface* surface = gWorldGuiHooks.imageSurface(picture);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(Pixel(*surface, 0, 0), GetSmallestPixelValue());
  EXPECT_EQ(Rgb(*surface, 2, 0), 0x336699u);
  EXPECT_EQ(gWorldGuiHooks.imageSurface(nullptr), nullptr);
}

// An element that fills its rectangle, for the dirty marks.
struct Patch : cComBase {
  void Draw(int32_t px, int32_t py) override {
    cComBase::Draw(px, py);
    platform::DdRect r{px, py, px + 4, py + 4};
    gBook.renderTarget->FillRect(0xFFFFFF, &r);
    rect = sElementRect{x, y, x + 4, y + 4};
  }
};

TEST_F(GuiInstallTest, TheRecoveryRebuildsEveryKindOfPaperAfterALostDisplay) {
  ASSERT_NE(gWorldGuiHooks.freeImageList, nullptr);
  ASSERT_NE(gWorldGuiHooks.loadDefaultSkins, nullptr);
  // The default skin: 40 pixels, tiles of 12 in their own colours, the centre tile the key.
  WriteBmp(kDefaultSkin, 40, 40, [](int x, int y) {
    return x % 13 == 0 || y % 13 == 0 ? 0x101010u
                                      : static_cast<uint32_t>(x / 13 + 1) * 0x400000u |
                                            static_cast<uint32_t>(y / 13 + 1) * 0x4000u | 0x20u;
  });
  WriteBmp("back.bmp", 60, 60, Gradient);

  cPaper* skinned = gBook.NewPaper();
  skinned->SetRect(60, 60, kPaperSkinned, 0);
  skinned->SetSkin("back.bmp", kDefaultSkin, false);
  auto* patch = new Patch;
  patch->x = patch->y = 20;
  skinned->AddElement(patch);
  cPaper* part = gBook.NewPaper();
  part->SetBackgroundKeyed("back.bmp", sElementRect{5, 5, 25, 25}, 0, 0);
  cPaper* child = gBook.NewPaper();
  child->SetRect(10, 10, 0, 0);
  child->parentPaper = part;
  child->backgroundSource = sElementRect{2, 2, 12, 12};
  cPaper* plain = gBook.NewPaper();
  plain->SetRect(10, 10, 0, 0);
  plain->background.FillRect(Color(0xFFFFFF), nullptr);
  // A skinned paper over a copy of the screen has no background image: black in its frame.
  cPaper* bare = gBook.NewPaper();
  bare->SetRect(30, 30, kPaperSkinned, 0);
  for (cPaper* p = gBook.firstPaper; p; p = p->next)
    p->dirty = 1;
  gBook.Input();
  ASSERT_EQ(skinned->dirty, 0);
  ASSERT_EQ(patch->dirty, 0);

  gDisplay.DirectDraw->ForceSurfaceLoss();
  ASSERT_EQ(rt().surface->Restore(), platform::DD_OK);
  gWorldGuiHooks.freeImageList();
  EXPECT_EQ(gBook.LoadImage("back.bmp")->surface, nullptr) << "given back, to reload on demand";
  ASSERT_TRUE(gWorldGuiHooks.loadDefaultSkins());

  for (cPaper* p : {skinned, part, child, plain, bare}) {
    EXPECT_EQ(p->background.surface->IsLost(), platform::DD_OK);
    EXPECT_EQ(p->composite.surface->IsLost(), platform::DD_OK);
    EXPECT_EQ(p->dirty, 1);
    EXPECT_EQ(p->composite.colorKey, static_cast<int32_t>(GetSmallestPixelValue()));
  }
  EXPECT_EQ(patch->dirty, 1);
  const uint32_t corner = 0x404020, top = 0x804020;
  EXPECT_EQ(Rgb(skinned->background, 5, 5), corner);
  EXPECT_EQ(Rgb(skinned->background, 30, 5), top);
  EXPECT_EQ(Rgb(skinned->background, 30, 30), Gradient(30, 30)) << "the image from its top-left corner";
  EXPECT_EQ(Rgb(part->background, 0, 0), Gradient(5, 5));
  EXPECT_EQ(Rgb(part->composite, 19, 19), Gradient(24, 24));
  EXPECT_EQ(Rgb(child->background, 0, 0), Gradient(7, 7)) << "the parent's background, rebuilt first";
  EXPECT_EQ(Rgb(plain->background, 5, 5), 0u);
  EXPECT_EQ(Rgb(plain->composite, 5, 5), 0u);
  EXPECT_EQ(Rgb(bare->background, 5, 5), corner);
  EXPECT_EQ(Rgb(bare->background, 15, 15), 0u);

  // The next input pass renders the papers again with their elements.
  gBook.Input();
  EXPECT_EQ(Rgb(skinned->composite, 21, 21), 0xFFFFFFu);
  EXPECT_EQ(skinned->dirty, 0);
}

// The world's own recovery after a lost display gives the cached pictures back and rebuilds the
// papers through the hooks InstallGui set.
TEST_F(GuiInstallTest, TheWorldsRecoveryRebuildsASkinnedPaper) {
  fixtures::WriteFontSet(dir);
  fixtures::WriteCursorSet(dir);
  WriteBmp(kDefaultSkin, 40, 40, [](int x, int y) { return x % 13 == 0 || y % 13 == 0 ? 0x101010u : 0x804020u; });
  WriteBmp("back.bmp", 60, 60, Gradient);
  cPaper* skinned = gBook.NewPaper();
  skinned->SetRect(60, 60, kPaperSkinned, 0);
  skinned->SetSkin("back.bmp", kDefaultSkin, false);
  gBook.Input();
  ASSERT_EQ(skinned->dirty, 0);
  Image* picture = gBook.LoadImage("back.bmp");
  const cSurface* before = picture->surface;
  ASSERT_NE(before, nullptr);

  gDisplay.DirectDraw->ForceSurfaceLoss();
  ASSERT_EQ(rt().surface->Restore(), platform::DD_OK); // a window's back buffer is not the world's to restore
  gDisplay.UseVertexBuffers = false;
  const bool regenerated = gWorld.Regenerate();
  gDisplay.UseVertexBuffers = true;
  FreeFonts();
  ASSERT_TRUE(regenerated);
  EXPECT_FALSE(gDisplay.RegenerationRequested);
  EXPECT_EQ(skinned->background.surface->IsLost(), platform::DD_OK);
  EXPECT_EQ(skinned->dirty, 1);
  EXPECT_EQ(Rgb(skinned->background, 30, 30), Gradient(30, 30));
}

} // namespace
