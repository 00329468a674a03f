// The minimap marks of the reports on the software device, compared byte for byte with the
// reference rasteriser: a tinted square of the marker picture around the cell's point of the
// minimap that shrinks with the mark's age, drawn with linear filtering that is set back
// afterwards, gone below a radius of 3 and removed when its time is over.
#include "natives/install.h"
#include "natives/reports.h"

#include "Kelmarod/game.h"
#include "SGO/littlemap2.h"
#include "SGO/sgo.h"
#include "directx/drawtest.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reportmarks_tests {

namespace {

class ReportMarksTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The marker: 16 x 16 texels of every alpha level.
    std::vector<uint16_t> texels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        texels.push_back(Texel(x, y));
    dir.WriteFile("pictures/znacka.dds", fixtures::WriteDds16(16, 16, true, texels));
    fixtures::DbfBuilder table;
    table.AddField("ID", 'N', 5)
        .AddField("LEVELS", 'N', 5)
        .AddField("LITTLCOL", 'N', 10)
        .AddField("LITTLTIM", 'N', 6)
        .AddField("LITTLSIZ", 'N', 4);
    table.AddRecord({"5", "8", "3170404", "600", "10"}); // 0x306064: red 100, green 96, blue 48
    table.Write("DATA/reports.dbf");
    InstallNatives();
    gGameReports = cReports();
    gGameReports.Load("DATA/reports.dbf");
    ASSERT_NE(gGameReports.markTexture, nullptr);
  }
  void TearDown() override {
    gGameReports.Release();
    gGameReports = cReports();
    gGame.Timers.GameSecondClock = 0;
    DrawTest::TearDown();
  }

  // The marks over a minimap of 128 x 64 pixels at (8, 4): two pixels a cell across, one down.
  void DrawMarks(int32_t now) {
    gGame.Timers.GameSecondClock = now;
    ASSERT_NE(gMinimapServices.drawReportMarks, nullptr);
    gMinimapServices.drawReportMarks(8, 4, 128, 64);
  }
  // The marker's square of radius r around the point in the reference image.
  void RefMark(float cx, float cy, float r) {
    LoadTexture(gGameReports.markTexture);
    const cTextureTile* tile = gGameReports.markTexture->firstTile.get();
    platform::PixelState s = SpriteState(Sampler(tile));
    s.stage[0].magFilter = s.stage[0].minFilter = platform::D3DTFILTER_LINEAR;
    // The picture is small enough to share a texture page: its cell's texels, one in.
    ASSERT_NE(tile->cellColumn, -1);
    const float u = 64.0f * static_cast<float>(tile->cellColumn) + 1, v = 64.0f * static_cast<float>(tile->cellRow) + 1;
    RefTileQuad(s, {cx - r, cy - r, cx + r, cy + r}, {u, v, u + 16, v + 16}, 256, 256, 0xFF646030u);
  }

  fixtures::TestMap map{64, 64, fixtures::OnWorldMap{}};
};

TEST_F(ReportMarksTest, AMarkShrinksWithItsAgeAndLeavesWhenItsTimeIsOver) {
  MakeTarget();
  const uint32_t magnification = rt().stageWanted[0][platform::D3DTSS_MAGFILTER];
  const uint32_t minification = rt().stageWanted[0][platform::D3DTSS_MINFILTER];
  gGame.Timers.GameSecondClock = 1000;
  gGameReports.Post(5, true, 30, 20, 0, 0, 0);
  ASSERT_EQ(gGameReports.marks.size(), 1u);

  // Cell (30, 20): the point (8 + 60, 4 + 20).
  DrawMarks(1000);
  RefMark(68, 24, 10);
  SameAsReference("mark-radius-10");
  EXPECT_EQ((std::vector<uint32_t>{rt().stageWanted[0][platform::D3DTSS_MAGFILTER],
                                   rt().stageWanted[0][platform::D3DTSS_MINFILTER]}),
            (std::vector<uint32_t>{magnification, minification}));
  DrawMarks(1300);
  RefMark(68, 24, 5);
  SameAsReference("mark-radius-5");
  DrawMarks(1420);
  RefMark(68, 24, 3);
  SameAsReference("mark-radius-3");

  // From 421 game seconds on the radius is below 3: nothing is drawn, and the mark stays.
  const fixtures::RefImage before = Ours();
  DrawMarks(1421);
  DrawMarks(1599);
  EXPECT_TRUE(Ours().pixels == before.pixels);
  EXPECT_EQ(gGameReports.marks.size(), 1u);
  DrawMarks(1600);
  EXPECT_TRUE(gGameReports.marks.empty());
}

} // namespace

} // namespace reportmarks_tests
