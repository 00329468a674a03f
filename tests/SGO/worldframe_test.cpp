// One frame of the world on the software device: the order of its steps (shots of each layer,
// the world pass, the texts and the reports), the early returns (a regeneration request, a faded
// world, a scene refused on a lost display), the night tint and its falling
// modes, and the selection rectangle, read back as pixels.
#include "worlddrawfixture.h"

#include "SGO/worldframe.h"
#include "directx/font.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/fontpage.h"
#include "platform/video/adapter.h"
#include "scripting/language.h"
#include "utils/inputstate.h"

namespace worldframe_tests {

namespace {

using namespace worlddrawtest;

std::vector<std::string> gCalls;

class WorldFrameTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    rt().EndScene(); // the frame begins its own
    gCalls.clear();
    gWorldFrameHooks = WorldFrameHooks();
    gWorldFrameHooks.updateReports = [] { gCalls.push_back("reports"); };
    gWorldFrameHooks.drawMarkupText = [](const std::string& text, int32_t x, int32_t y, uint8_t r, uint8_t g,
                                         uint8_t b, uint8_t a) {
      gCalls.push_back("text " + text + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                       std::to_string(r + g + b + a));
    };
    gOnShot = [](cShot& shot) { gCalls.push_back("shot " + std::to_string(shot.slot)); };
    savedMode = rt().multiplyBlendMode;
    gGame.Timers.Calendar = 12 * 3600;
  }
  void TearDown() override {
    gWorldFrameHooks = WorldFrameHooks();
    gWorld.fadeFactor = 1.0f;
    gDisplay.RegenerationRequested = false;
    gScreenNotice.clear();
    gGame.StatusTextPosition[0] = gGame.StatusTextPosition[1] = 0;
    gGame.LoadMapValue = 0;
    gGame.Timers.Calendar = 0;
    gGame.Overlay.CommandMode = 0;
    rt().multiplyBlendMode = savedMode;
    platform::CurrentAdapterSettings().refusedBlends.clear();
    for (cShot& shot : gWorld.shots.shots)
      shot.next = shot.prev = &shot;
    WorldDrawTest::TearDown();
  }

  // A free shot of a layer, linked into the shot list after record 0.
  void LayerShot(int32_t slot, int32_t layer, int32_t x, int32_t y) {
    cShot& shot = gWorld.shots.shots[slot];
    shot.slot = slot;
    shot.definition = &effect;
    shot.layer = layer;
    shot.flight.x = static_cast<float>(x) + 0.5f;
    shot.flight.y = static_cast<float>(y) + 0.5f;
    cShot& head = gWorld.shots.shots[0];
    shot.prev = head.prev;
    shot.next = &head;
    head.prev->next = &shot;
    head.prev = &shot;
  }

  // The lit columns and rows of the back buffer: {left, top, right, bottom}, right and bottom
  // exclusive; all 0 when nothing is lit.
  static std::vector<int> LitBox() {
    int left = kW, top = kH, right = 0, bottom = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb p = Pixel(x, y);
        if (p.r + p.g + p.b > 300) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x + 1);
          bottom = std::max(bottom, y + 1);
        }
      }
    return right == 0 ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{left, top, right, bottom};
  }

  static void FillWhite() {
    std::fill(rt().surface->Bits(), rt().surface->Bits() + rt().surface->Pitch() * kH, uint8_t{0xFF});
  }

  int32_t savedMode = 0;
};

TEST_F(WorldFrameTest, TheStepsRunInOrderAndALostDisplayOrAFadedWorldDrawsNothing) {
  SeeAll();
  LayerShot(4, 4, 2, 4);
  LayerShot(1, 1, 2, 4);
  LayerShot(3, 0, 2, 4);
  LyingShot(2, 1, 4);
  gScreenNotice = "Hello";
  gGame.StatusTextPosition[0] = 3;
  gGame.Overlay.CommandMode = 4;
  gGame.Overlay.DragStart[0] = 10;
  gGame.Overlay.DragStart[1] = 10;
  gMouseX = gMouseY = 30;
  gWorld.Frame();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"shot 3", "shot 1", "shot 2", "shot 4", "text Hello 3,0 1020", "reports"}));
  EXPECT_FALSE(rt().inScene);
  EXPECT_GT(Pixel(10, 20).r, 245) << "the selection rectangle";

  // A regeneration request: nothing at all.
  gCalls.clear();
  ClearScreen();
  gDisplay.RegenerationRequested = true;
  gWorld.Frame();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(Pixel(10, 20).r, 0);
  gDisplay.RegenerationRequested = false;

  // Faded out: a black screen and nothing else; at 0.001 the world is drawn.
  for (float fade : {0.0f, 0.001f}) {
    SCOPED_TRACE(fade);
    gCalls.clear();
    FillWhite();
    gWorld.fadeFactor = fade;
    gWorld.Frame();
    EXPECT_EQ(gCalls.empty(), fade == 0.0f);
    EXPECT_EQ(Pixel(150, 90).g, fade == 0.0f ? 0 : 255);
  }
  gMouseX = gMouseY = 0;
}

TEST_F(WorldFrameTest, ASceneThatCannotBeginOnALostDisplayEndsTheFrameBeforeItsSteps) {
  SeeAll();
  LayerShot(3, 0, 2, 4);
  gScreenNotice = "Hello";
  gGame.StatusTextPosition[0] = 5;
  gGame.StatusTextPosition[1] = 6;
  // Another program takes the display: every surface is lost, the scene cannot begin.
  gDisplay.DirectDraw->ForceSurfaceLoss();
  gWorld.Frame();
  EXPECT_TRUE(gCalls.empty()) << "no shot, text or report after the refused scene";
  EXPECT_FALSE(rt().inScene);
  EXPECT_TRUE(gDisplay.RegenerationRequested) << "the display is to be made again";

  // Once the back buffer is back the frame runs its steps.
  gDisplay.RegenerationRequested = false;
  ASSERT_EQ(rt().surface->Restore(), platform::DD_OK);
  gWorld.Frame();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"shot 3", "text Hello 5,6 1020", "reports"}));
  EXPECT_FALSE(rt().inScene);
}

TEST_F(WorldFrameTest, TheSelectionRectangleIsTheSameForEitherDragOrder) {
  gGame.Overlay.CommandMode = 4;
  const auto frameFrom = [&](int32_t sx, int32_t sy, int32_t mx, int32_t my) {
    ClearScreen();
    gGame.Overlay.DragStart[0] = sx;
    gGame.Overlay.DragStart[1] = sy;
    gMouseX = static_cast<uint32_t>(mx);
    gMouseY = static_cast<uint32_t>(my);
    gWorld.Frame();
    std::vector<int> pixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        pixels.push_back(Pixel(x, y).r);
    return pixels;
  };
  const std::vector<int> forward = frameFrom(20, 30, 60, 70);
  EXPECT_EQ(forward, frameFrom(60, 70, 20, 30));
  EXPECT_EQ(forward, frameFrom(20, 70, 60, 30));
  // White on the frame's corners, black a pixel up and left of the top edge, inside untouched.
  EXPECT_EQ(forward[30 * kW + 20], 255);
  EXPECT_EQ(forward[69 * kW + 59], 255);
  EXPECT_EQ(forward[29 * kW + 30], 0);
  EXPECT_EQ(forward[50 * kW + 40], 0);
  gMouseX = gMouseY = 0;
}

TEST(WorldFrameLight, TheLevelFollowsTheHourTable) {
  EXPECT_EQ(DaylightLevel(12, 0), 100);
  EXPECT_EQ(DaylightLevel(21, 30), 75);
  EXPECT_EQ(DaylightLevel(5, 30), 75);
  EXPECT_EQ(DaylightLevel(23, 59), 69) << "each share truncated: 1 + 68";
}

TEST_F(WorldFrameTest, TheNightTintScalesRedAndFallsThroughTheModesTheDeviceRefuses) {
  struct Case {
    int32_t mode;
    int red; // after the tint at light 75 over white
  };
  // Lh = (75 + 100) / 2 = 87: modes 2 and 1 scale red to 87 %, mode 0 shows nothing.
  for (const Case& c : {Case{2, 222}, Case{1, 222}, Case{0, 255}}) {
    SCOPED_TRACE(c.mode);
    FillWhite();
    rt().multiplyBlendMode = c.mode;
    rt().BeginScene();
    gWorld.DrawDaylightTint(75, 1.0f);
    rt().EndScene();
    const Rgb p = Pixel(40, 40);
    EXPECT_NEAR(p.r, c.red, 9);
    EXPECT_GT(p.g, 245);
    EXPECT_GT(p.b, 245);
  }
  // A device that refuses the multiplying pair: mode 2 falls to 1, and with 1 refused too, to 0;
  // the lowered mode stays.
  auto& refused = platform::CurrentAdapterSettings().refusedBlends;
  refused = {{platform::D3DBLEND_ZERO, platform::D3DBLEND_SRCCOLOR}};
  rt().multiplyBlendMode = 2;
  FillWhite();
  rt().BeginScene();
  gWorld.DrawDaylightTint(75, 1.0f);
  rt().EndScene();
  EXPECT_EQ(rt().multiplyBlendMode, 1);
  EXPECT_NEAR(Pixel(40, 40).r, 222, 9);
  refused.push_back({platform::D3DBLEND_ZERO, platform::D3DBLEND_INVSRCCOLOR});
  FillWhite();
  rt().BeginScene();
  gWorld.DrawDaylightTint(75, 1.0f);
  rt().EndScene();
  EXPECT_EQ(rt().multiplyBlendMode, 0);
  EXPECT_GT(Pixel(40, 40).r, 245);
  refused.clear();
  rt().BeginScene();
  gWorld.DrawDaylightTint(75, 1.0f);
  rt().EndScene();
  EXPECT_EQ(rt().multiplyBlendMode, 0);
}

TEST_F(WorldFrameTest, TheFrameTintsByTheHourUnlessTheMapWasLoadedWithoutDaylight) {
  rt().multiplyBlendMode = 2;
  struct Case {
    int32_t hour, minute, loadMode;
    bool tinted;
  };
  for (const Case& c : {Case{12, 0, 0, false}, Case{21, 30, 0, true}, Case{21, 30, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " mode " << c.loadMode);
    gGame.Timers.Calendar = (c.hour * 60 + c.minute) * 60;
    gGame.LoadMapValue = c.loadMode;
    FillWhite();
    gWorld.Frame();
    EXPECT_EQ(Pixel(150, 90).r < 235, c.tinted);
    EXPECT_GT(Pixel(150, 90).g, 245);
  }
}

TEST_F(WorldFrameTest, ThePauseTextTakesAFontPerCharacterBetweenTheHudPapersUnlessAFlaggedPaperIsOpen) {
  // The race fonts: capitals 20 x 23, the rest 12 x 22.
  const auto load = [&](int32_t slot, const char* name, int32_t w, int32_t h, const char* characters) {
    fixtures::FontPageLayout layout;
    layout.cellWidth = w;
    layout.cellHeight = h;
    layout.rows = {characters};
    layout.width = layout.height = 256;
    const std::string page = std::string("PICTURES/FONTS/") + name + ".dds", text = std::string("PICTURES/FONTS/") + name + ".txt";
    dir.WriteFile(page, fixtures::FontPageDds(layout));
    dir.WriteFile(text, fixtures::FontLayoutText(layout));
    ASSERT_EQ(FontSlot(slot).LoadDDS(page.c_str(), text.c_str(), w, h), 0);
  };
  // The language load reads the name table too.
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  load(9, "large", 20, 23, "P");
  load(8, "small", 12, 22, "a");
  gWorldFrameHooks.desktopPapers = [](int32_t& first, int32_t& second) {
    first = 10;
    second = 20;
    return true;
  };
  static bool sFlagged = false;
  sFlagged = false;
  gWorldFrameHooks.flaggedPaperOpen = [] { return sFlagged; };
  struct Case {
    const char* text;
    bool flagged;
    std::vector<int> box;
  };
  // Centred: (160 - width) / 2 across, (96 - 10 - 20) / 2 + 10 = 43 down.
  for (const Case& c : {Case{"Pa", false, {64, 43, 96, 66}}, Case{"aa", false, {68, 43, 92, 65}},
                        Case{"Pa", true, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.text << (c.flagged ? " under a flagged paper" : ""));
    dir.WriteFile("DATA/pause.txt", std::string("lPause=") + c.text + "\n");
    gLang.Free();
    gLang.Load("DATA/pause.txt", false);
    sFlagged = c.flagged;
    ClearScreen();
    gWorld.Frame();
    const std::vector<int> box = LitBox();
    ASSERT_EQ(box.size(), 4u);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(box[i], c.box[i], 2) << i;
  }
  gLang.Free();
  FontSlot(8).Free();
  FontSlot(9).Free();
}

} // namespace

}  // namespace worldframe_tests
