// The view: invalid zooms, the start zooms, centring and the clamp, zooming near the top of the
// map, unit tracking with its rests, the cell-pixel mapping both ways, where units are drawn and
// the saved form of cZoom.
#include "SGO/zoom.h"

#include "SGO/sgo.h"
#include "directx/display.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/video/d3dtypes.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The world's view on a map of its own, put back afterwards.
struct ViewTest : testing::Test {
  void SetUp() override {
    saved = gWorld.zoom;
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    gWorld.zoom.heightStep = 4;
    gWorld.zoom.tileDepth = 20;
    gWorld.zoom.SetFace(0, 0, 640, 480);
  }
  void TearDown() override {
    gWorld.zoom = saved;
    gWorld.zoom.trackedUnit = nullptr;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
    gWorld.originX = gWorld.originY = 0;
    gWorld.baseX = gWorld.baseY = 0;
    for (int32_t& v : gWorld.viewRects[0])
      v = 0;
    gWorld.session = nullptr;
    gGame.ModalState = 0;
  }
  fixtures::TempDirectory dir;
  fixtures::TestMap map{100, 200, fixtures::OnWorldMap{}};
  cZoom saved;
};

using Tile = std::pair<int32_t, int32_t>;

TEST_F(ViewTest, InvalidZoomsAreLoggedInThreePiecesAndChangeNothing) {
  gWorld.zoom.ApplyZoom(44, 22);
  EXPECT_EQ(gWorld.zoom.tileHeight, 22);
  using Op = void (cZoom::*)(int32_t, int32_t);
  for (Op op : {&cZoom::ApplyZoom, &cZoom::SetZoomLevel, &cZoom::SetZoom})
    for (auto [w, h] : {Tile(45, 22), Tile(22, 11), Tile(26, 13)}) {
      const int32_t first[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
      (gWorld.zoom.*op)(w, h);
      EXPECT_EQ(gWorld.zoom.tileWidth, 44) << w << "x" << h;
      EXPECT_EQ(gWorld.zoom.tileHeight, 22);
      EXPECT_EQ(gWorld.viewOrigin[0], first[0]);
      EXPECT_EQ(gWorld.viewOrigin[1], first[1]);
    }
  CloseAllLogs();
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("Error:Invalid zoom (22x11) requested\n"), std::string::npos);
  EXPECT_NE(log.find("Error:Invalid zoom (45x22) requested\n"), std::string::npos);
  EXPECT_NE(log.find("Error:Invalid zoom (26x13) requested\n"), std::string::npos);
  EXPECT_TRUE(cZoom::IsValidZoom(20, 10) && cZoom::IsValidZoom(48, 24));
  EXPECT_FALSE(cZoom::IsValidZoom(16, 8) || cZoom::IsValidZoom(52, 26));
}

TEST_F(ViewTest, TheStartZoomFollowsTheScreenWidth) {
  struct Case {
    int32_t screen, w, q, depth;
    float pitch;
    int32_t filter;
  };
  const int32_t previous = gDisplay.Width;
  for (const Case& c : {Case{800, 32, 4, 20, 9.0f, 1}, Case{1024, 44, 5, 27, 12.375f, 2},
                        Case{1280, 48, 6, 30, 13.5f, 2}}) {
    gDisplay.Width = c.screen;
    const int32_t w = TileSizeForResolution();
    ASSERT_EQ(w, c.w) << c.screen;
    gWorld.zoom.ApplyZoom(w, w / 2);
    EXPECT_EQ(gWorld.zoom.heightStep, c.q) << c.screen;
    EXPECT_EQ(gWorld.zoom.tileDepth, c.depth);
    EXPECT_EQ(gWorld.zoom.RowPitch(), c.pitch);
    EXPECT_EQ(gWorld.zoom.magFilter, c.filter);
    EXPECT_EQ(gWorld.zoom.minFilter, c.filter);
    const RenderTarget& target = gDisplay.BackBuffer;
    EXPECT_EQ(target.stageWanted[0][platform::D3DTSS_MAGFILTER], static_cast<uint32_t>(c.filter));
    EXPECT_EQ(target.stageWanted[0][platform::D3DTSS_ADDRESSU], platform::D3DTADDRESS_CLAMP);
    EXPECT_EQ(gWorld.cachedViewPosition[0], -9999) << "a zoom change redraws the whole layer";
  }
  gDisplay.Width = previous;
}

TEST_F(ViewTest, CentringClampsToTheMapWithTheFirstRowAMultipleOf8) {
  struct Case {
    int32_t x, y, firstCol, firstRow;
  };
  const int32_t cols = gWorld.visibleCells[0], rows = gWorld.visibleCells[1];
  for (const Case& c : {Case{50, 100, -1, -1}, Case{30, 3, -1, 8}, Case{0, 0, 2, 8},
                        Case{99, 199, 100 - cols - 2, -1}}) {
    gWorld.CenterMap(c.x, c.y);
    if (c.firstCol >= 0) {
      EXPECT_EQ(gWorld.viewOrigin[0], c.firstCol) << c.x << "," << c.y;
    }
    if (c.firstRow >= 0) {
      EXPECT_EQ(gWorld.viewOrigin[1], c.firstRow) << c.x << "," << c.y;
    }
    EXPECT_EQ(gWorld.viewOrigin[1] % 8, 0);
    EXPECT_GE(gWorld.viewOrigin[0], 2);
    EXPECT_LE(gWorld.viewOrigin[0] + cols, 100 - 2);
    EXPECT_LE(gWorld.viewOrigin[1], 200 - rows - 8 + 16);
    EXPECT_EQ(gWorld.cachedViewPosition[0], -999);
    EXPECT_EQ(gWorld.overlayCacheFlag, 0);
  }
  // In the middle of the map the cell lands at the centre of the face.
  gWorld.CenterMap(50, 100);
  float x = 0, y = 0;
  gWorld.MapToScreen(50, 100, 0, 0, x, y);
  EXPECT_NEAR(x, 320.0f, 1.0f);
  EXPECT_NEAR(y, 240.0f, 1.0f);
}

TEST_F(ViewTest, ZoomingNearTheTopAlignsAMinus2RowTo8WithTheOriginAtRest) {
  gWorld.zoom.SetFace(0, 0, 640, 384); // 52 rows at (44, 22): half of them is 26
  gWorld.viewOrigin[1] = -8;           // the centre row 23 aligns to 24, and 24 - 26 = -2
  gWorld.originY = static_cast<float>(gWorld.baseY);
  gWorld.zoom.ApplyZoom(44, 22);
  ASSERT_EQ(gWorld.visibleCells[1], 52);
  EXPECT_EQ(gWorld.viewOrigin[1], 8);
  EXPECT_EQ(gWorld.originY, static_cast<float>(gWorld.baseY));
}

TEST_F(ViewTest, ZoomingKeepsTheCentreCellOrThePointUnderTheMouse) {
  gWorld.CenterMap(50, 100);
  const int32_t cx = gWorld.viewOrigin[0] + gWorld.visibleCells[0] / 2;
  const int32_t cy = gWorld.viewOrigin[1] + gWorld.visibleCells[1] / 2;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  gWorld.MapToScreen(cx, cy, 0, 0, x0, y0);
  gWorld.zoom.SetZoomLevel(40, 20);
  gWorld.MapToScreen(cx, cy, 0, 0, x1, y1);
  EXPECT_NEAR(x1, x0, 1.0f);
  EXPECT_NEAR(y1, y0, 1.0f);

  gWorld.mouseCellX = 48, gWorld.mouseCellY = 96;
  gWorld.MapToScreen(48, 96, 0, 0, x0, y0);
  gMouseX = static_cast<uint32_t>(x0) + 3, gMouseY = static_cast<uint32_t>(y0) + 2;
  gWorld.zoom.SetZoom(24, 12);
  gWorld.MapToScreen(48, 96, 0, 0, x1, y1);
  EXPECT_NEAR(x1 + 24 * 3 / 40.0f, static_cast<float>(gMouseX), 1.5f);
  EXPECT_NEAR(y1 + 12 * 2 / 20.0f, static_cast<float>(gMouseY), 1.5f);
  // In a modal state the mouse cell goes to the screen centre.
  gGame.ModalState = 1;
  const int32_t previous[2] = {gDisplay.Width, gDisplay.Height};
  gDisplay.Width = 640, gDisplay.Height = 480;
  gWorld.zoom.SetZoom(32, 16);
  gWorld.MapToScreen(48, 96, 0, 0, x1, y1);
  EXPECT_NEAR(x1 + 16, 320.0f, 1.5f);
  EXPECT_NEAR(y1 + 8, 240.0f, 1.5f);
  gDisplay.Width = previous[0], gDisplay.Height = previous[1];
  gMouseX = gMouseY = 0;
}

TEST_F(ViewTest, ATrackedUnitMovesTheOriginByWholePixelsAndKeepsTheRest) {
  cUnit& unit = map.PlaceUnit(40, 50, 100, nullptr);
  gWorld.CenterMap(50, 100);
  gWorld.zoom.SetTrackedUnit(&unit);
  EXPECT_FALSE(gWorld.zoom.FollowTrackedUnit()) << "it has not moved";
  const float startX = gWorld.originX, startY = gWorld.originY;
  const float unitX = gWorld.zoom.trackedLastX;
  for (int step = 0; step < 2; ++step) {
    gWorld.zoom.trackedLastX = unitX - 1.7f; // the unit moved 1.7 pixels to the right
    EXPECT_TRUE(gWorld.zoom.FollowTrackedUnit());
  }
  EXPECT_EQ(gWorld.originX - startX, -3.0f);
  EXPECT_EQ(gWorld.originY, startY);
  EXPECT_NEAR(gWorld.zoom.trackedRestX, -0.4f, 1e-3f); // float pixels of a position near 1600
  EXPECT_EQ(gGame.TrackedViewPosition[0], 50);
  EXPECT_EQ(gGame.TrackedViewPosition[1], 100);
  // A unit that died is no longer followed.
  unit.flags = 0;
  unit.inUse = 0;
  ++unit.serial;
  gWorld.zoom.trackedLastX = 0;
  EXPECT_FALSE(gWorld.zoom.FollowTrackedUnit());
}

// Rows at the top and bottom edge can fall off the map in the first pass (taken at level 3),
// which answers (0, 0) for them: the round trip holds for the rows and columns inside.
TEST_F(ViewTest, TheCellUnderTheDrawnCentreOfEveryCellIsThatCellAtEveryZoomAndLevel) {
  fixtures::TestMap small(24, 40, fixtures::OnWorldMap{});
  gWorld.zoom.SetFace(0, 0, 320, 240);
  for (int32_t level = 0; level < 8; level += 3)
    for (int32_t h = 10; h <= 24; h += 2) {
      for (int32_t x = 0; x < 24; ++x)
        for (int32_t y = 0; y < 40; ++y)
          small.Cell(x, y).terrain.height = small.Cell(x, y).rememberedTerrain.height = static_cast<uint16_t>(level);
      gWorld.zoom.ApplyZoom(2 * h, h);
      gWorld.CenterMap(12, 20);
      for (int32_t x = 1; x < 23; ++x)
        for (int32_t y = 4; y < 36; ++y) {
          float px = 0, py = 0;
          gWorld.MapToScreen(x, y, 0, 0, px, py);
          py -= static_cast<float>(level * gWorld.zoom.heightStep); // lifted as it is drawn
          int32_t cx = -1, cy = -1;
          gWorld.ScreenToMap(static_cast<int32_t>(px - gWorld.originX), static_cast<int32_t>(py - gWorld.originY),
                             cx, cy);
          ASSERT_EQ(cx, x) << "h " << h << " level " << level << " cell " << x << "," << y;
          ASSERT_EQ(cy, y) << "h " << h << " level " << level << " cell " << x << "," << y;
        }
    }
  int32_t cx = -1, cy = -1;
  gWorld.ScreenToMap(-5000, -5000, cx, cy);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);
}

TEST_F(ViewTest, ARandomHillsideStillGivesACellOfTheMap) {
  std::mt19937 random(7);
  for (int32_t x = 0; x < 100; ++x)
    for (int32_t y = 0; y < 200; ++y)
      map.Cell(x, y).terrain.height = map.Cell(x, y).rememberedTerrain.height = static_cast<uint16_t>(random() % 8);
  gWorld.CenterMap(50, 100);
  for (int32_t px = 0; px < 640; px += 7)
    for (int32_t py = 0; py < 480; py += 5) {
      int32_t cx = -1, cy = -1;
      gWorld.ScreenToMap(px, py, cx, cy);
      ASSERT_TRUE(map->IsInsideMap(cx, cy)) << px << "," << py;
    }
}

TEST_F(ViewTest, TheNearestScreenCellOfAUnitAtRestIsItsOwnCell) {
  cUnit& unit = map.PlaceUnit(41, 30, 60, nullptr, fixtures::TestMap::Part::Soldier, 1);
  gWorld.CenterMap(30, 60);
  for (int32_t h : {10, 16, 22}) {
    gWorld.zoom.ApplyZoom(2 * h, h);
    int32_t x = -1, y = -1, ox = -1, oy = -1;
    gWorld.NearestScreenCell(41, 0, 0, x, y, ox, oy);
    EXPECT_EQ(x, 30) << h;
    EXPECT_EQ(y, 60);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    // Raised by a cell and a half, the point is over another cell, nearer to it than 1.5 cells.
    gWorld.NearestScreenCell(41, 0, 3.0f * 9, x, y, ox, oy);
    EXPECT_NE(y, 60) << h;
  }
  // A slot without a soldier part writes nothing.
  int32_t x = 7, y = 7, ox = 7, oy = 7;
  gWorld.NearestScreenCell(42, 0, 0, x, y, ox, oy);
  EXPECT_EQ(x + y + ox + oy, 28);
  (void)unit;
}

TEST_F(ViewTest, UnitPositionsOfANetworkGameDoNotDependOnTheZoom) {
  cUnit& unit = map.PlaceUnit(43, 31, 61, nullptr);
  int fakeSession = 0;
  gWorld.session = reinterpret_cast<net::NetSession*>(&fakeSession);
  float x0 = 0, y0 = 0;
  gWorld.UnitScreenPosition(unit, 31, 61, 10, -20, 1.5f, 2.0f, x0, y0);
  for (int32_t h : {10, 18, 24}) {
    gWorld.zoom.ApplyZoom(2 * h, h);
    gWorld.CenterMap(20 + h, 40);
    float x = 0, y = 0;
    gWorld.UnitScreenPosition(unit, 31, 61, 10, -20, 1.5f, 2.0f, x, y);
    EXPECT_EQ(x, x0) << h;
    EXPECT_EQ(y, y0) << h;
  }
  gWorld.session = nullptr;
  float x = 0, y = 0;
  gWorld.UnitScreenPosition(unit, 31, 61, 0, 0, 0, 0, x, y);
  float mx = 0, my = 0;
  gWorld.MapToScreen(31, 61, 0, 0, mx, my);
  EXPECT_EQ(x, mx) << "on level ground a single-player unit stands where its cell is";
  EXPECT_EQ(y, my);
}

TEST(ZoomSaveTest, Version1KeepsTheTileMetricsAndOtherVersionsFail) {
  fixtures::ArchiveRunner runner;
  cZoom zoom;
  zoom.tileWidth = 44, zoom.tileHeight = 22, zoom.tileDepth = 27, zoom.heightStep = 5;
  const std::string bytes = runner.Save([&](SerialArchive& a) { zoom.Serialize(a); });
  EXPECT_EQ(bytes, fixtures::Bytes({1}) + fixtures::U32(44) + fixtures::U32(22) + fixtures::U32(27) + fixtures::U32(5));
  cZoom loaded;
  EXPECT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.tileWidth, 44);
  EXPECT_EQ(loaded.tileHeight, 22);
  EXPECT_EQ(loaded.tileDepth, 27);
  EXPECT_EQ(loaded.heightStep, 5);
  EXPECT_EQ(loaded.magFilter, 2) << "chosen again from the zoom";
  std::string other = bytes;
  other[0] = 2;
  EXPECT_EQ(runner.Load(other, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), -10);
}

} // namespace
