// The picture element: frames stepped on the process clock while the paper takes input and
// drawn straight onto the screen, the fill alpha moving toward its target, textures and fills
// drawn with an alpha against the reference rasteriser, and BMP magenta as holes in a paper.
#include "papers2/compicture.h"

#include "SGO/sgo.h"
#include "fixtures/testmap.h"
#include "picturetest.h"

#include <gtest/gtest.h>

namespace compicture_tests {
namespace {

using namespace platform;

// Adds nothing to its base; it gives these tests a suite name of their own.
class PictureElementTest : public PictureTest {};

TEST_F(PictureElementTest, AnimatedFramesStepEveryHundredMillisecondsAndDrawStraightOntoTheScreen) {
  ResetDisplay();
  // Eight bits per channel let the strip's colours be compared exactly on the screen.
  UseFormat(kPixelFormatX8R8G8B8);
  StartDesktop(false);
  const uint32_t colours[5] = {0xC00000, 0x00C000, 0x0000C0, 0xC0C000, 0x00C0C0};
  // Twenty lines make five frames of four lines, each in one colour, so a single pixel tells which
  // frame is shown.
  WriteBmp("strip.bmp", 4, 20, [&](int, int y) { return colours[y / 4]; });
  cPaper* paper = gBook.NewPaper();
  paper->x = paper->y = 10;
  paper->SetRect(40, 40, 0, 0);
  // Both surfaces start black, so that the check at the end can tell whether a frame was ever
  // drawn into the paper.
  paper->background.FillRect(0, nullptr);
  paper->composite.FillRect(0, nullptr);
  paper->dirty = 1;
  // The last two arguments are five frames and ten steps a second, which gives 100 ms per frame.
  cComPicture* picture = paper->AddPicture("strip.bmp", 5, 5, 0, 0, 5, 10);
  EXPECT_EQ(picture->type, kElementPicture);
  EXPECT_EQ(picture->direct, 1);
  EXPECT_EQ(picture->LastStepTime, 5000);
  struct Step {
    uint32_t at;
    int frame;
  };
  // A step needs more than 100 ms: 5100 still shows frame 0 and 5101 shows frame 1. The later rows
  // are 101 ms apart, and the last one wraps from frame 4 to 0.
  const Step steps[] = {{5000, 0}, {5100, 0}, {5101, 1}, {5202, 2}, {5303, 3}, {5404, 4}, {5505, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    clock.Set(s.at);
    // Input comes first because it steps the frame that Draw then shows.
    gBook.Input();
    gBook.Draw();
    EXPECT_EQ(picture->Frame, s.frame);
    // The paper's 10, the element's 5 and one more pixel give 16, which lies inside the frame. The
    // mask drops the unused top byte.
    EXPECT_EQ(Screen(16, 16) & 0xFFFFFF, colours[s.frame]);
  }
  EXPECT_EQ(Pixel(paper->composite, 6, 6), 0u) << "never drawn into the paper";
  EXPECT_EQ(picture->rect.right - picture->rect.left, 4);
  EXPECT_EQ(picture->rect.bottom - picture->rect.top, 20) << "the rectangle is the whole picture's";
}

TEST_F(PictureElementTest, AFillAlphaMovesTenATowardItsTargetAndStopsThere) {
  struct Case {
    uint8_t from, target, after;
  };
  // The alpha must stop at its target without wrapping in its eight bits: 250 + 10 gives 255, not
  // 4, and 5 - 10 gives 0.
  const Case cases[] = {{250, 255, 255}, {0, 255, 10}, {255, 255, 255}, {30, 0, 20}, {5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " to " << int(c.target));
    cComPicture fill;
    fill.SetupFill(200, 100, 50, c.target, 2, 3, 10, 10);
    // Set after SetupFill, so that each row chooses its own starting alpha.
    fill.FillAlpha = c.from;
    fill.LastStepTime = 5000;
    clock.Set(6000); // one step a second: not more than 1000 ms yet
    fill.OnMouse(0, 0);
    EXPECT_EQ(fill.FillAlpha, c.from);
    clock.Set(6001);
    fill.OnMouse(0, 0);
    EXPECT_EQ(fill.FillAlpha, c.after);
    fill.Release();
  }
}

TEST_F(PictureElementTest, TexturesAndFillsAreDrawnWithTheAlphaGiven) {
  StartDesktop(true);
  // Texels differ along both axes, so a shifted or mirrored quad would not match. The cast cuts
  // red to five bits: x = 11 gives 33, stored as 1.
  WriteDds("icon.dds", 20, 10,
           [](int x, int y) { return static_cast<uint16_t>((x * 3) << 11 | (y * 6) << 5 | 7); });
  cComPicture icon;
  icon.SetImage("icon.dds", 3, 4, 0, 0, 1, 1);
  // The position given here affects only the drawing. The rectangle stays at the element's own (3,
  // 4) and, with sizes of 0, takes the picture's 20 by 10.
  icon.DrawWithAlpha(30, 20, 128);
  EXPECT_EQ(icon.rect.left, 3);
  EXPECT_EQ(icon.rect.right, 23);
  EXPECT_EQ(icon.rect.bottom, 14);
  const cTextureTile* tile = icon.image->texture->firstTile.get();
  ASSERT_TRUE(tile);
  RefTileQuad(SpriteState(Sampler(tile)), {30, 20, 50, 30}, {0, 0, 20, 10},
              static_cast<float>(tile->textureWidth), static_cast<float>(tile->textureHeight), 0x80FFFFFFu);

  // A fill is drawn without dithering, and not at all at alpha 0.
  cComPicture fill;
  fill.SetupFill(200, 100, 50, 255, 60, 40, 30, 20);
  // The fill starts at alpha 0, so this draw leaves nothing for the reference to repeat, but it
  // still sets the rectangle: 60 + 30 = 90.
  fill.Draw(60, 40);
  EXPECT_EQ(fill.rect.right, 90);
  fill.FillAlpha = 160;
  fill.Draw(60, 40);
  PixelState state = BaseState();
  state.dither = false;
  Stage0(state, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr);
  state.alphaBlend = true;
  // Alpha 160 is A0, and the fill's 200, 100, 50 are C8, 64, 32.
  const uint32_t colour = 0xA0C86432u;
  const uint32_t same[4] = {colour, colour, colour, colour};
  const Corner quad[4] = {{60, 40, 0, 0}, {90, 40, 0, 0}, {60, 60, 0, 0}, {90, 60, 0, 0}};
  RefQuad(state, quad, same);
  SameAsReference("picture alpha and fill");
  EXPECT_EQ(rt().renderWanted[D3DRS_DITHERENABLE], 1u) << "dithering on again";
  icon.Release();
  fill.Release();
}

TEST_F(PictureElementTest, BmpMagentaIsAHoleInThePaperForTheEyeAndTheMouse) {
  StartDesktop(false);
  // The left five columns are magenta and the right five red, so one row of the picture covers
  // both cases.
  WriteBmp("holes.bmp", 10, 10, [](int x, int) { return x < 5 ? 0xFF00FFu : 0xFF0000u; });
  cPaper* paper = gBook.NewPaper();
  paper->SetRect(40, 40, 0, 0);
  paper->background.FillRect(Color(0xFFFFFF), nullptr);
  paper->composite.FillRect(Color(0xFFFFFF), nullptr);
  paper->AddPicture("holes.bmp", 5, 5, 0, 0, 1, 1);
  paper->dirty = 1;
  gBook.Input();
  // Blue is used nowhere in the paper, so finding it at (6, 6) shows that the hole goes through
  // the white background as well.
  rt().FillRect(Color(0x0000FF), nullptr);
  gBook.Draw();
  EXPECT_EQ(Screen(6, 6), Color(0x0000FF)) << "what lies below shows through";
  EXPECT_EQ(Screen(12, 6), Color(0xFF0000));
  EXPECT_EQ(Screen(20, 20), Color(0xFFFFFF));
  // With the picture at 5, x = 6 is its magenta column 1 and x = 12 its red column 7. The same
  // press passes through the first and is taken at the second.
  gMouseX = gMouseY = 6;
  gMouseButtons = MK_LBUTTON;
  EXPECT_FALSE(gBook.Input());
  gMouseX = 12;
  EXPECT_TRUE(gBook.Input());
}

// A picture of the minimap's surface is the minimap: its area black, the minimap refreshed
// and drawn at the element's place.
TEST_F(PictureElementTest, APictureOfTheMinimapsSurfaceDrawsTheMinimap) {
  StartDesktop(true);
  fixtures::TestMap map(10, 10, fixtures::OnWorldMap{});
  map.FillTerrain(6);
  cLittleMap& minimap = gWorld.littleMap;
  minimap.Create(11, 11);
  clock.Set(9000);
  cComPicture picture;
  picture.Setup(gBook.FindImage(&minimap.surface), 0, 0, 20, 14, 1, 1);
  // Read before drawing. The element spans x from 30 to 49, so 52 lies just outside and must keep
  // its value.
  const uint32_t beyond = Pixel(rt(), 52, 25);
  picture.DrawWithAlpha(30, 20, 255);
  platform::SurfaceLock lock;
  ASSERT_EQ(minimap.surface.Lock(&lock, nullptr), DD_OK);
  const uint32_t shown = GetPixel(lock, 5, 5);
  minimap.surface.Unlock();
  // A black pixel here could not be told from the black area around the minimap, so the comparison
  // below would prove nothing.
  ASSERT_NE(shown, 0u);
  EXPECT_EQ(Pixel(rt(), 35, 25), shown);
  // The offset (17, 12) is inside the element's 20 by 14 but past the minimap's 11 by 11.
  EXPECT_EQ(Pixel(rt(), 47, 32), 0u) << "the element's area beyond the minimap is black";
  EXPECT_EQ(Pixel(rt(), 52, 25), beyond) << "nothing is drawn beyond the element";
  // The minimap belongs to the global world, so its surface and sizes are reset here rather than
  // left for later tests.
  minimap.ReleaseAll();
  minimap.scaledW = minimap.scaledH = 0;
}

} // namespace

}  // namespace compicture_tests
