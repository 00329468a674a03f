// The value bars: the plain bar's colours by percentage, its value source, blinking on the game
// clock, the marker line and its own colour; the progress bar's fill cut to the fraction, with
// no range and beyond its ends, and its percentage text. Pixels are read back from the screen.
#include "papers2/combar.h"

#include "markuptest.h"
#include "picturetest.h"

#include <gtest/gtest.h>

namespace {

struct FixedSource : cBarValueSource {
  int32_t percent;
  explicit FixedSource(int32_t p) : percent(p) {}
  int32_t Percentage() override { return percent; }
};

class BarTest : public PictureTest {
protected:
  static constexpr int32_t kX = 10, kY = 20, kWidth = 42;
  void SetUp() override {
    PictureTest::SetUp();
    // The thermometer: 20 x 12, its top four rows opaque blue, the rest clear. The sprites are
    // filtered and alpha-tested, so the row at the edge of the blue is not drawn; only rows 0
    // to 2 are read as the picture.
    std::vector<uint16_t> texels;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x)
        texels.push_back(y < 4 ? 0xF00F : 0x0000);
    dir.WriteFile("script/image/teplomerS.dds", fixtures::WriteDds16(20, 12, true, texels));
    StartDesktop(true);
    rt().SetRenderStateCached(platform::D3DRS_DITHERENABLE, 0);
  }
  // Draws the bar over a screen of one colour, which is returned.
  uint32_t DrawOnGrey(cComBase& bar) {
    const uint32_t grey = Color(0x808080);
    rt().FillRect(grey, nullptr);
    bar.Draw(kX, kY);
    return grey;
  }
};

TEST_F(BarTest, APlainBarIsColouredByItsPercentageAndFilledToIt) {
  struct Case {
    int32_t value;
    uint32_t rgb;
  };
  const Case cases[] = {{1, 0xFF0400}, {50, 0xFFC800}, {70, 0xFAFF00}, {100, 0x64FF00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    cComBar bar;
    bar.Setup(0, 100, kWidth, kX, kY, c.value, nullptr);
    EXPECT_EQ(bar.type, kElementBar);
    const uint32_t grey = DrawOnGrey(bar);
    const int32_t end = kX + (kWidth - 2) * c.value / 100;
    if (end > kX + 1) {
      EXPECT_EQ(Screen(kX + 1, kY + 6), Color(c.rgb));
      EXPECT_EQ(Screen(end - 1, kY + 10), Color(c.rgb));
    }
    EXPECT_EQ(Screen(end, kY + 6), grey) << "the fill ends at (width - 2) x p / 100";
    EXPECT_EQ(Screen(kX, kY + 6), grey) << "the fill starts one pixel in";
    EXPECT_EQ(Screen(kX + 1, kY + 12), grey);
    // The thermometer is drawn over it at the bar's width (its last filtered columns are lost).
    EXPECT_EQ(Screen(kX, kY + 1), Color(0x0000FF));
    EXPECT_EQ(Screen(kX + kWidth - 6, kY + 1), Color(0x0000FF));
    EXPECT_EQ(Screen(kX + kWidth, kY + 1), grey);
    EXPECT_EQ(bar.rect.right - bar.rect.left, kWidth);
    EXPECT_EQ(bar.rect.bottom - bar.rect.top, 12);
    bar.Release();
  }
}

TEST_F(BarTest, AValueOfZeroReadsTheSourceAndABarWithoutRangeShowsNothing) {
  cComBar bar;
  bar.Setup(0, 100, kWidth, kX, kY, 0, AdoptRef<cBarValueSource>(new FixedSource(50)).Get());
  EXPECT_EQ(bar.Percentage(), 50);
  DrawOnGrey(bar);
  EXPECT_EQ(Screen(kX + 10, kY + 6), Color(0xFFC800));
  bar.Value = 75;
  EXPECT_EQ(bar.Percentage(), 75) << "a value other than 0 is shown itself";
  // 0 % with neither value nor source: red, but no fill.
  cComBar empty;
  empty.Setup(0, 100, kWidth, kX, kY, 0, nullptr);
  const uint32_t grey = DrawOnGrey(empty);
  EXPECT_EQ(Screen(kX + 1, kY + 6), grey);
  // No range: 0 %.
  cComBar flat;
  flat.Setup(5, 0, kWidth, kX, kY, 9, nullptr);
  EXPECT_EQ(flat.Percentage(), 0);
  DrawOnGrey(flat);
  EXPECT_EQ(Screen(kX + 1, kY + 6), grey);
  bar.Release();
  empty.Release();
  flat.Release();
}

TEST_F(BarTest, TheMarkerLineAndAColourOfItsOwn) {
  cComBar bar;
  bar.Setup(0, 100, kWidth, kX, kY, 100, nullptr);
  bar.Marker = 50;
  bar.BarColour = Color(0x00FFFF);
  DrawOnGrey(bar);
  const int32_t line = kX + (kWidth - 2) * 50 / 100 + 1;
  for (int32_t y = 0; y < 12; ++y)
    EXPECT_EQ(Screen(line, kY + y), 0u) << y;
  EXPECT_EQ(Screen(line - 1, kY + 6), Color(0x00FFFF));
  EXPECT_EQ(Screen(line + 1, kY + 6), Color(0x00FFFF));
  bar.Release();
}

TEST_F(BarTest, ABlinkingBarShowsItsFillFor256MillisecondsOfTheGameClock) {
  cPaper* paper = gBook.NewPaper();
  paper->SetRect(100, 40, 0, 0);
  cComBar* bar = paper->AddBar(0, 100, kWidth, 5, 6, 50, nullptr);
  EXPECT_EQ(bar->paper, paper);
  EXPECT_EQ(bar->x, 5);
  struct Step {
    uint32_t at;
    uint8_t shown;
    bool invalidated;
  };
  bar->Blink = 1;
  const Step steps[] = {{0x100, 1, false}, {0x1FF, 1, false}, {0x200, 0, true}, {0x2FF, 0, false}, {0x300, 1, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    gGameClock.now = s.at;
    bar->dirty = paper->dirty = 0;
    bar->OnMouse(0, 0);
    EXPECT_EQ(bar->ShowFill, s.shown);
    EXPECT_EQ(bar->dirty, s.invalidated ? 1 : 0);
    EXPECT_EQ(paper->dirty, s.invalidated ? 1 : 0);
  }
  gGameClock.now = 0x200;
  bar->OnMouse(0, 0);
  const uint32_t grey = DrawOnGrey(*bar);
  EXPECT_EQ(Screen(kX + 5, kY + 6), grey) << "the hidden fill";
  bar->Blink = 0;
  gGameClock.now = 0;
  bar->OnMouse(0, 0);
  EXPECT_EQ(bar->ShowFill, 1);
}

class ProgressBarTest : public BarTest {
protected:
  void SetUp() override {
    BarTest::SetUp();
    // The frame: 40 x 10, clear but for four red rows at the top (three of them drawn, as with
    // the thermometer); the fill 20 x 5 of opaque green. Stretched fills lose their last
    // filtered pixels at the edges, so the fill is read one pixel inside them.
    std::vector<uint16_t> frame, fill(20 * 5, 0xF0F0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x)
        frame.push_back(y < 4 ? 0xFF00 : 0x0000);
    dir.WriteFile("frame.dds", fixtures::WriteDds16(40, 10, true, frame));
    dir.WriteFile("fill.dds", fixtures::WriteDds16(20, 5, true, fill));
  }
};

TEST_F(ProgressBarTest, TheFillIsCutToTheFractionAndLimitedToItsArea) {
  struct Case {
    int32_t minimum, maximum, value;
    float fraction;
    int32_t filled; // pixels of the 40 of the frame
  };
  const Case cases[] = {{0, 100, 0, 0.0f, 0},    {0, 100, 50, 0.5f, 20},   {0, 100, 100, 1.0f, 40},
                        {0, 100, 150, 1.0f, 40}, {0, 100, -50, 0.0f, 0},   {10, 30, 15, 0.25f, 10},
                        {7, 7, 6, 0.0f, 0},      {7, 7, 7, 1.0f, 40},      {7, 7, 9, 1.0f, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
    cComProgressBar bar;
    bar.Setup(c.minimum, c.maximum, "frame.dds", "fill.dds", kX, kY, nullptr);
    EXPECT_EQ(bar.Value, c.minimum);
    EXPECT_EQ(bar.FillArea.right, 40);
    EXPECT_EQ(bar.FillArea.bottom, 10);
    bar.Value = c.value;
    EXPECT_FLOAT_EQ(bar.Fraction(), c.fraction);
    const uint32_t grey = DrawOnGrey(bar);
    if (c.filled > 0) {
      EXPECT_EQ(Screen(kX, kY + 5), Color(0x00FF00));
      EXPECT_EQ(Screen(kX + c.filled * 3 / 4, kY + 6), Color(0x00FF00));
    }
    if (c.filled < 40) {
      EXPECT_EQ(Screen(kX + c.filled, kY + 5), grey);
    }
    EXPECT_EQ(Screen(kX + 20, kY + 1), Color(0xFF0000)) << "the frame over it";
    EXPECT_EQ(bar.rect.right - bar.rect.left, 40);
    EXPECT_EQ(bar.rect.bottom - bar.rect.top, 10);
    bar.Release();
  }
  // A fill area of its own.
  cComProgressBar bar;
  const sElementRect area{4, 4, 24, 9};
  bar.Setup(0, 10, "frame.dds", "fill.dds", kX, kY, &area);
  bar.Value = 5;
  const uint32_t grey = DrawOnGrey(bar);
  EXPECT_EQ(Screen(kX + 4, kY + 4), Color(0x00FF00));
  EXPECT_EQ(Screen(kX + 12, kY + 7), Color(0x00FF00));
  EXPECT_EQ(Screen(kX + 14, kY + 5), grey);
  EXPECT_EQ(Screen(kX + 4, kY + 9), grey);
  EXPECT_EQ(Screen(kX + 3, kY + 5), grey);
  bar.Release();
}

// The percentage text needs the fonts.
class ProgressTextTest : public MarkupTest {
protected:
  void TearDown() override {
    gBook.Clear();
    MarkupTest::TearDown();
  }
};

TEST_F(ProgressTextTest, AboveItsMaximumTheTextIs100PercentCentredWhiteAndBold) {
  fixtures::FontPageLayout page;
  page.cellWidth = 10;
  page.cellHeight = 18;
  page.rows = {"0123456789%"};
  page.width = page.height = 256;
  auto [dds, txt] = WriteFont("digits", page, true);
  cFont* f10 = MarkupFont10x18();
  ASSERT_EQ(f10->LoadDDS(dds.c_str(), txt.c_str(), 10, 18), 0);
  // A clear frame of 60 x 30 and no fill.
  dir.WriteFile("frame.dds", fixtures::WriteDds16(60, 30, true, std::vector<uint16_t>(60 * 30, 0)));
  dir.WriteFile("fill.dds", fixtures::WriteDds16(4, 4, true, std::vector<uint16_t>(16, 0)));
  cComProgressBar bar;
  bar.Setup(0, 10, "frame.dds", "fill.dds", 0, 0, nullptr);
  bar.ShowPercent = 1;
  bar.Value = 25;
  cFont* before = MarkupFont8x14();
  m().currentFont = before;
  m().currentColour = 77;
  m().bold = 0;
  cSurface& screen = gDisplay.BackBuffer;
  const uint32_t grey = Pixel(0x808080), white = Pixel(0xFFFFFF);
  screen.FillRect(grey, nullptr);
  bar.Draw(100, 200);
  EXPECT_EQ(m().currentFont, before);
  EXPECT_EQ(m().currentColour, 77);
  EXPECT_EQ(m().bold, 0);
  // "100%": four cells at x = 100 + (60 - 40) / 2, y = 200 + (30 - 18) / 2; bold puts a black
  // copy one pixel up and left under the white glyphs.
  int32_t whites = 0, blacks = 0, others = 0, outside = 0;
  for (int32_t y = 190; y < 240; ++y)
    for (int32_t x = 90; x < 170; ++x) {
      const uint32_t p = screen.GetPixelLocked(x, y);
      if (p == grey)
        continue;
      const bool inside = x >= 109 && x < 150 && y >= 205 && y < 224;
      outside += !inside;
      whites += p == white;
      blacks += p == 0;
      others += p != white && p != 0;
    }
  EXPECT_GT(whites, 40);
  EXPECT_GT(blacks, 0) << "the bold shadow";
  EXPECT_EQ(others, 0);
  EXPECT_EQ(outside, 0);
  // The first cell is the "1": its glyph pattern in white at (110, 206).
  int32_t matches = 0, cells = 0;
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      ++cells;
      matches += (screen.GetPixelLocked(110 + x, 206 + y) == white) == fixtures::GlyphPixel('1', x, y);
    }
  EXPECT_EQ(matches, cells);
  bar.Release();
}

} // namespace
