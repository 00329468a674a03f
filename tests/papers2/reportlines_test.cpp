// The report lines as a frame draws them through the GUI's mark-up drawing: newest lowest at the
// baseline, 15 pixels apart, white bold text that fades out, and the mark-up state of the frame
// the same afterwards. The pixels are compared with the same lines drawn by hand.
#include "papers2/guiinstall.h"

#include "Kelmarod/game.h"
#include "markuptest.h"
#include "natives/reports.h"
#include "scripting/nativevariable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace reportlines_tests {

namespace {

class ReportLinesTest : public MarkupTest {
protected:
  void SetUp() override {
    MarkupTest::SetUp();
    InstallGui();
    gGameReports = cReports();
  }
  void TearDown() override {
    gGameReports = cReports();
    gReportTextServices = ReportTextServices();
    gGame.Timers.GameSecondClock = 0;
    MarkupTest::TearDown();
  }

  static std::vector<uint8_t> Screen() {
    cSurface& back = gDisplay.BackBuffer;
    std::vector<uint8_t> bytes;
    const uint8_t* bits = back.surface->Bits();
    const int32_t rowBytes = back.surface->Pitch();
    for (int32_t y = 0; y < back.height; ++y)
      bytes.insert(bytes.end(), bits + y * back.surface->Pitch(), bits + y * back.surface->Pitch() + rowBytes);
    return bytes;
  }
  static void ClearScreen() {
    platform::DdRect all{0, 0, gDisplay.BackBuffer.width, gDisplay.BackBuffer.height};
    gDisplay.BackBuffer.FillRect(0x102030, &all);
  }
  // The rows of the screen that differ from a cleared one.
  static std::vector<int32_t> RowsDrawn(const std::vector<uint8_t>& screen, const std::vector<uint8_t>& empty) {
    const auto rowBytes = screen.size() / static_cast<size_t>(gDisplay.BackBuffer.height);
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < gDisplay.BackBuffer.height; ++y)
      if (std::memcmp(&screen[y * rowBytes], &empty[y * rowBytes], rowBytes) != 0)
        rows.push_back(y);
    return rows;
  }
};

TEST_F(ReportLinesTest, NewestLowestFifteenApartFadingAndTheStateKept) {
  // Lines added at 0, 300, ..., 1500: the first one goes, the newest (1500) is drawn lowest.
  for (int32_t i = 0; i < 6; ++i) {
    gGame.Timers.GameSecondClock = 300 * i;
    gGameReports.AddString(i % 2 == 0 ? "abcd" : "ABCD");
  }
  ASSERT_EQ(gGameReports.lines.size(), 5u);
  gGame.Timers.GameSecondClock = 2100;

  // A mark-up state of the script's own.
  MarkupState& s = m();
  s.currentFont = s.style.defaultFont = MarkupFont8x14();
  s.currentColour = static_cast<int32_t>(Pixel(0x00FF00));
  s.textAlpha = 90;
  s.bold = 0;
  s.penX = 7;
  s.leftMargin = 3;

  ClearScreen();
  const std::vector<uint8_t> empty = Screen();
  gGameReports.Update();
  const std::vector<uint8_t> drawn = Screen();
  EXPECT_EQ(s.currentFont, MarkupFont8x14());
  EXPECT_EQ(s.style.defaultFont, MarkupFont8x14());
  EXPECT_EQ(s.currentColour, static_cast<int32_t>(Pixel(0x00FF00)));
  EXPECT_EQ(s.textAlpha, 255) << "the alpha is opaque after the frame";
  EXPECT_EQ(s.bold, 0);
  EXPECT_EQ((std::vector<int32_t>{s.penX, s.leftMargin}), (std::vector<int32_t>{7, 3}));

  // The same lines by hand: the baseline of a 600-pixel screen without a desktop is 420; the
  // line of 1500 is opaque (600 old), the older ones fade by 255/1800 a game second: 212 at 900
  // old, 170 at 1200, 127 at 1500, 85 at 1800.
  ClearScreen();
  s.currentFont = s.style.defaultFont = MarkupFont10x18();
  s.bold = 1;
  s.currentColour = static_cast<int32_t>(Pixel(0xFFFFFF));
  struct Line {
    const char* text;
    int32_t y, alpha;
  };
  for (const Line& line : std::vector<Line>{{"ABCD", 420, 255}, {"abcd", 405, 212}, {"ABCD", 390, 170},
                                            {"abcd", 375, 127}, {"ABCD", 360, 85}}) {
    s.textAlpha = line.alpha;
    DrawMarkupText(&gDisplay.BackBuffer, 10, line.y, line.text, true);
  }
  MarkupFont10x18()->FlushBatch();
  const std::vector<uint8_t> expected = Screen();
  EXPECT_TRUE(drawn == expected) << "the frame's lines differ from those drawn by hand";
  const std::vector<int32_t> rows = RowsDrawn(drawn, empty);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 359);
  EXPECT_LE(rows.back(), 420 + 19);

  // At 2700 the line of 300 is 2400 old: drawn no more, and kept until the first frame after.
  gGame.Timers.GameSecondClock = 2700;
  gGameReports.Update();
  EXPECT_EQ(gGameReports.lines.size(), 5u);
  gGame.Timers.GameSecondClock = 2701;
  gGameReports.Update();
  EXPECT_EQ(gGameReports.lines.size(), 4u);
}

} // namespace

} // namespace reportlines_tests
