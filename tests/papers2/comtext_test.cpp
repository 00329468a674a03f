// The text element: its rectangle is the formatted size, a given position is never centred and
// the first line never indented, unformatted texts are drawn raw, a scaled cell scales the
// glyphs and keeps the line breaks, and the caller's text state comes back. Pixels are read
// back from the screen after the element flushed its glyphs.
#include "papers2/comtext.h"

#include "markuptest.h"
#include "papers2/paper.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The bounding box of the pixels that are not 0.
struct Box {
  int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

class TextElementTest : public MarkupTest {
protected:
  void SetUp() override {
    MarkupTest::SetUp();
    ClearScreen();
  }
  void TearDown() override {
    gBook.Clear();
    MarkupTest::TearDown();
  }
  static void ClearScreen() { gDisplay.BackBuffer.FillRect(0, nullptr); }
  static Box Drawn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Box box;
    cSurface& s = gDisplay.BackBuffer;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (s.GetPixelLocked(x, y) != 0) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
  }
  static cFont* f8() { return MarkupFont8x14(); }
  static int32_t White() { return static_cast<int32_t>(Pixel(0xFFFFFF)); }
};

TEST_F(TextElementTest, TheRectangleIsTheFormattedSizeAndAPositionIsNeverCentred) {
  // The indent would be one cell of the default font.
  m().style.defaultFont = MarkupFont10x18();
  cComText text;
  text.FormatOnDraw = 1;
  text.SetText("ab ab", true, White(), f8(), 30, 40);
  EXPECT_EQ(text.type, kElementText);
  EXPECT_EQ(text.Centred, 0) << "a position clears the centring";
  EXPECT_EQ(text.x, 30);
  EXPECT_EQ(text.rect.left, 30);
  EXPECT_EQ(text.rect.top, 40);
  EXPECT_EQ(text.rect.right, 30 + 5 * 8);
  EXPECT_EQ(text.rect.bottom, 40 + 14);
  text.Draw(30, 40);
  FlushFontBatches();
  const Box box = Drawn(0, 0, 200, 100);
  ASSERT_FALSE(box.Empty());
  // Neither centred in the 800 pixels of the screen nor indented.
  EXPECT_GE(box.left, 30);
  EXPECT_LT(box.left, 30 + 8);
  EXPECT_LE(box.right, 30 + 5 * 8);
  EXPECT_GT(box.right, 30 + 4 * 8);
  EXPECT_GE(box.top, 40);
  EXPECT_LE(box.bottom, 40 + 14);

  // Without a position the centre flag stays.
  cComText centred;
  centred.SetText("ab", true, White(), f8(), 0, 0);
  EXPECT_EQ(centred.Centred, 1);
  text.Release();
  centred.Release();
}

TEST_F(TextElementTest, APaperTextWrapsInTheClientWidthAndAnUnformattedOneIsDrawnRaw) {
  cPaper* paper = gBook.NewPaper();
  paper->SetRect(60, 100, 0, 10);
  EXPECT_EQ(paper->client.Width(), 40);
  cComText* text = paper->AddText("ab ab ab", false, White(), f8(), 5, 5);
  EXPECT_EQ(text->FormatOnDraw, 1);
  EXPECT_EQ(text->paper, paper);
  EXPECT_EQ(text->WrapWidth(), 40);
  text->Draw(100, 100);
  FlushFontBatches();
  // Two lines of at most 40 pixels.
  EXPECT_EQ(text->rect.left, 5);
  EXPECT_EQ(text->rect.Width(), 40);
  EXPECT_EQ(text->rect.Height(), 28);
  Box box = Drawn(0, 0, 400, 300);
  EXPECT_LE(box.right, 140);
  EXPECT_GT(box.bottom, 114);
  EXPECT_LE(box.bottom, 128);

  ClearScreen();
  text->FormatOnDraw = 0;
  text->Draw(100, 100);
  FlushFontBatches();
  box = Drawn(0, 0, 400, 300);
  EXPECT_GT(box.right, 100 + 7 * 8) << "one line of eight cells";
  EXPECT_LE(box.bottom, 114);
  EXPECT_EQ(text->rect.left, 5);
  EXPECT_EQ(text->rect.right, 5);
  EXPECT_EQ(text->rect.top, 5);
  EXPECT_EQ(text->rect.bottom, 5) << "the rectangle collapses to the position";
}

TEST_F(TextElementTest, AScaledCellScalesTheGlyphsAndTheCapitalsAndKeepsTheLineBreaks) {
  cFont* f12 = MarkupFont12x22();
  cFont* f20 = MarkupFont20x23();
  ASSERT_NE(f12, nullptr);
  ASSERT_NE(f20, nullptr);
  auto make = [&](int32_t scale) {
    auto* text = new cComText;
    text->FormatOnDraw = 1;
    text->LayoutWidth = 70;
    text->SetText("ab Ab ab", false, White(), f12, 0, 0);
    if (scale > 1) {
      text->GlyphWidth = 12 * scale;
      text->GlyphHeight = 22 * scale;
    }
    return text;
  };
  cComText* natural = make(1);
  natural->Draw(10, 10);
  FlushFontBatches();
  const Box small = Drawn(0, 0, 400, 300);
  cComText* scaled = make(2);
  ClearScreen();
  scaled->Draw(10, 10);
  FlushFontBatches();
  const Box big = Drawn(0, 0, 400, 300);
  // "ab Ab" is 4 x 12 + 20 = 68 pixels: two lines at either size.
  EXPECT_EQ(natural->rect.Width(), 68);
  EXPECT_EQ(scaled->rect.Width(), 2 * natural->rect.Width()) << "the capital is scaled as well";
  EXPECT_EQ(scaled->rect.Height(), 2 * natural->rect.Height()) << "the same line breaks";
  ASSERT_FALSE(small.Empty());
  ASSERT_FALSE(big.Empty());
  EXPECT_NEAR(big.right - 10, 2 * (small.right - 10), 2);
  EXPECT_NEAR(big.bottom - 10, 2 * (small.bottom - 10), 2);
  // The cells are natural again afterwards.
  EXPECT_EQ(f12->advance, 12);
  EXPECT_EQ(f12->cellHeight, 22);
  EXPECT_EQ(f20->advance, 20);
  EXPECT_EQ(f20->cellHeight, 23);
  natural->Release();
  scaled->Release();
  delete natural;
  delete scaled;
}

TEST_F(TextElementTest, TheCallersFontColourAndBoldComeBack) {
  cFont* f10 = MarkupFont10x18();
  m().currentFont = f10;
  m().currentColour = 1234;
  m().bold = 1;
  cComText text;
  text.FormatOnDraw = 1;
  text.TextBold = 0;
  text.SetText("<FSMA><EGA(4)><B>ab", false, White(), f8(), 0, 0);
  EXPECT_EQ(m().currentFont, f10);
  EXPECT_EQ(m().currentColour, 1234);
  text.Draw(0, 0);
  EXPECT_EQ(m().currentFont, f10);
  EXPECT_EQ(m().currentColour, 1234);
  EXPECT_EQ(m().bold, 1);
  // Font 0 is the caller's current font.
  cComText current;
  current.SetText("a", false, White(), nullptr, 0, 0);
  EXPECT_EQ(current.TextFont, f10);
  text.Release();
  current.Release();
  EXPECT_TRUE(LastMarkupError().empty());
}

} // namespace
