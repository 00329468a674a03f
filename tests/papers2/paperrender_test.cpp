// The paper's re-rendering of what changed: a button that changes its look is redrawn through
// only its own part of the back buffer, and the paper's picture ends up the same, pixel for
// pixel, as when the whole paper is drawn again. The pictures are keyed, blended and stretched,
// a child reaches out of its button, and one button is busy.
#include "guitest.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "picturetest.h"

#include <cstdint>
#include <vector>

namespace {

void NoOp(cComButton*) {}

class PaperRenderTest : public PictureTest {
protected:
  cPaper* paper = nullptr;
  cComButton* plain = nullptr;
  cComButton* reaching = nullptr;
  cComButton* busy = nullptr;

  void SetUp() override {
    PictureTest::SetUp();
    StartDesktop(false);
    gGame.Overlay.CommandMode = 0;
    gChatTyping = 0;
    gMousePrevButtons = 0;
    // A background that differs at every pixel, so that a part copied to the wrong place or
    // not restored shows.
    WriteBmp("back.bmp", kW, kH, [](int x, int y) { return static_cast<uint32_t>(x * 0x010305 + y * 0x070100); });
    // Magenta corners are holes in the pressed picture.
    WriteBmp("press.bmp", 30, 16, [](int x, int y) {
      return (x < 3 || x >= 27) && (y < 3 || y >= 13) ? 0xFF00FFu : 0x2080F0u + static_cast<uint32_t>(x);
    });
    // Half-transparent over pictures: their blending reads the canvas under them.
    std::vector<uint16_t> over, wide;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 30; ++x)
        over.push_back(static_cast<uint16_t>(0x8F00 | (x & 15)));
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 28; ++x)
        wide.push_back(static_cast<uint16_t>(((x + y) & 1) ? 0xF0F0 : 0x70FF));
    dir.WriteFile("over.dds", fixtures::WriteDds16(30, 16, true, over));
    dir.WriteFile("wide.dds", fixtures::WriteDds16(28, 18, true, wide));
    WriteDds("normal.dds", 30, 16, [](int x, int y) { return static_cast<uint16_t>(0x4208 + x * 33 + y); });
    WriteDds("small.dds", 20, 12, [](int x, int) { return static_cast<uint16_t>(0xF800 + x); });

    paper = gBook.NewPaper();
    paper->SetBackground("back.bmp", 0, 0);
    // Stretched to 36 x 20 from the 30 x 16 pictures.
    plain = paper->AddImageButtonByName("press.bmp", "over.dds", "normal.dds", 10, 10, 36, 20, 0, 0, 0, 0, 0);
    plain->OnClick = &NoOp;
    // Its over child, stretched from 28 x 18 to 34 x 22, reaches 4 and 3 pixels out to the left
    // and top, and 10 and 7 beyond the right and bottom.
    reaching = paper->AddButton(20, 12, 90, 14, 0, nullptr, nullptr, nullptr, nullptr);
    reaching->AddPictureChildByName(0, "small.dds", 0, 0, 0, 0, 1, 0, 0);
    reaching->AddPictureChildByName(1, "wide.dds", -4, -3, 34, 22, 1, 0, 0);
    reaching->OnClick = &NoOp;
    busy = paper->AddImageButtonByName("normal.dds", nullptr, nullptr, 60, 60, 0, 0, 0, 0, 0, 0, 0);
    busy->OnClick = &NoOp;
    busy->Progress = 100;
    // A bar cannot bound its drawing: while it is dirty the whole paper is drawn again.
    paper->AddBar(0, 100, 40, 100, 70, 60, nullptr);
    paper->dirty = 1;
    Frame(0, 0, 0);
    ASSERT_TRUE(paper->shown);
  }
  void TearDown() override {
    gMousePrevButtons = 0;
    PictureTest::TearDown();
  }
  static void Frame(int32_t x, int32_t y, uint8_t buttons) { DesktopFrame(x, y, buttons); }
  static std::vector<uint32_t> Pixels(cSurface& s) {
    std::vector<uint32_t> out;
    platform::SurfaceLock lock;
    EXPECT_EQ(s.Lock(&lock, nullptr), platform::DD_OK);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        out.push_back(s.GetPixelLocked(x, y));
    s.Unlock();
    return out;
  }
  static uint32_t ScreenPixel(int32_t x, int32_t y) {
    platform::SurfaceLock lock;
    EXPECT_EQ(rt().Lock(&lock, nullptr), platform::DD_OK);
    const uint32_t p = rt().GetPixelLocked(x, y);
    rt().Unlock();
    return p;
  }
  // The paper drawn again whole, in the state its elements are in now.
  std::vector<uint32_t> WholeRedraw() {
    paper->ScrollContent(0, 0);
    gBook.UpdateDirty();
    EXPECT_TRUE(paper->canvasWhole);
    return Pixels(paper->composite);
  }
};

TEST_F(PaperRenderTest, AButtonReRenderedAloneLeavesThePaperAsAWholeRedrawDoes) {
  struct Step {
    const char* what;
    int32_t mouseX, mouseY;
    uint8_t buttons;
    cComButton* changed;
    // A pixel inside the part that changes.
    int32_t probeX, probeY;
  };
  const Step steps[] = {
      {"over the stretched button", 20, 20, 0, nullptr, 20, 20},
      {"pressed: the keyed picture", 20, 20, platform::MK_LBUTTON, nullptr, 20, 20},
      {"released away from it", 95, 18, 0, nullptr, 20, 20},
      {"over the button whose child reaches out", 95, 18, 0, nullptr, 95, 18},
      {"the busy wipe moves on", 95, 18, 0, busy, 65, 65},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The back buffer holds a colour the render would overwrite wherever it copied.
    const uint32_t white = Color(0xFFFFFF);
    rt().FillRect(white, nullptr);
    if (s.changed) {
      s.changed->Progress += 50;
      s.changed->Invalidate();
    }
    Frame(s.mouseX, s.mouseY, s.buttons);
    EXPECT_FALSE(paper->canvasWhole);
    ASSERT_FALSE(paper->canvasParts.empty());
    EXPECT_EQ(ScreenPixel(kW - 1, kH - 1), white) << "the render copied only the changed parts";
    EXPECT_EQ(ScreenPixel(s.probeX, s.probeY), 0u) << "the part used as canvas is cleared";
    const std::vector<uint32_t> partial = Pixels(paper->composite);
    const std::vector<uint32_t> whole = WholeRedraw();
    ASSERT_EQ(partial.size(), whole.size());
    int differing = 0;
    for (size_t i = 0; i < partial.size(); ++i)
      differing += partial[i] != whole[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
  }
  EXPECT_EQ(reaching->State, 1);
}

} // namespace
