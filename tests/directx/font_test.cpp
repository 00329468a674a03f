// Bitmap fonts: the layout file, the cell size read off a BMP page's grid (and a page without a
// grid), recolouring, texture fonts and their batching switch, the restore of the coloured
// page, and the fourteen slots of the font set.
#include "directx/font.h"

#include "directx/texture.h"
#include "fonttest.h"

#include <gtest/gtest.h>

namespace {

using platform::DdRect;

std::vector<int32_t> Rect(const DdRect& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST_F(FontTest, LayoutFilePlacesCharactersRowByRow) {
  fixtures::FontPageLayout page;
  page.rows = {"AB", "C"};
  auto [bmp, txt] = WriteFont("f", page, false);
  // The rows as the Part's example lists them: A, B, CR, LF, C, without a final line feed; a
  // space, a repeated character and a second line feed come after.
  dir.WriteFile(txt, std::string("AB\r\nC") + " A\n\nZ");
  cFont font;
  ASSERT_EQ(font.Load(bmp.c_str(), txt.c_str()), 0);
  EXPECT_EQ(font.advance, 7);
  EXPECT_EQ(font.cellHeight, 13);
  EXPECT_EQ(font.glyphWidth, 7);
  DdRect r;
  ASSERT_TRUE(font.GetGlyphRect('B', &r));
  EXPECT_EQ(Rect(r), (std::vector<int32_t>{9, 1, 16, 14}));
  ASSERT_TRUE(font.GetGlyphRect('C', &r));
  EXPECT_EQ(Rect(r), (std::vector<int32_t>{1, 15, 8, 28}));
  ASSERT_TRUE(font.GetGlyphRect(' ', &r));
  EXPECT_EQ(Rect(r), (std::vector<int32_t>{9, 15, 16, 28}));
  ASSERT_TRUE(font.GetGlyphRect('A', &r)); // its last place: row 1, column 2
  EXPECT_EQ(Rect(r), (std::vector<int32_t>{17, 15, 24, 28}));
  ASSERT_TRUE(font.GetGlyphRect('Z', &r)); // row 3 after the empty row 2
  EXPECT_EQ(Rect(r), (std::vector<int32_t>{1, 43, 8, 56}));
  EXPECT_FALSE(font.GetGlyphRect('D', &r));
  EXPECT_EQ(font.currentColor, -1);
}

TEST_F(FontTest, CellSizeComesFromTheGridAndTheScanStopsAtThePageEdge) {
  struct Case {
    int32_t cellWidth, cellHeight, pageWidth, pageHeight;
    bool noGrid;
    int32_t wantWidth, wantHeight;
  };
  const Case cases[] = {
      {12, 21, 0, 0, false, 12, 21}, // grid lines at x = 13 and y = 22
      {7, 13, 0, 0, false, 7, 13},
      {5, 9, 40, 40, true, 0, 0}, // no grid pixel along row 1 or column 1
      {5, 9, 1, 30, false, 0, 0}, // a page one pixel wide has no row to scan
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cellWidth);
    fixtures::FontPageLayout page;
    page.cellWidth = c.cellWidth;
    page.cellHeight = c.cellHeight;
    page.width = c.pageWidth;
    page.height = c.pageHeight;
    page.noGrid = c.noGrid;
    page.rows = {"ab"};
    auto [bmp, txt] = WriteFont("grid", page, false);
    cFont font;
    ASSERT_EQ(font.Load(bmp.c_str(), txt.c_str()), 0);
    EXPECT_EQ(font.advance, c.wantWidth);
    EXPECT_EQ(font.cellHeight, c.wantHeight);
    DdRect r;
    ASSERT_TRUE(font.GetGlyphRect('b', &r));
    EXPECT_EQ(r.left, (c.wantWidth + 1) * 1 + 1);
    font.Free();
  }
  CloseAllLogs();
  EXPECT_NE(Log().find("font cFont::Load no grid line in PICTURES/FONTS/grid.bmp\n"), std::string::npos);
}

TEST_F(FontTest, RecolouringFillsTheGlyphsAndKeepsTheBackgroundTransparent) {
  fixtures::FontPageLayout page;
  page.rows = {"AB"};
  auto [bmp, txt] = WriteFont("f", page, false);
  cFont font;
  ASSERT_EQ(font.Load(bmp.c_str(), txt.c_str()), 0);
  const uint32_t red = Pixel(0xFF0000);
  font.SetColor(red);
  EXPECT_EQ(font.currentColor, static_cast<int32_t>(red));
  EXPECT_EQ(font.coloredPage.colorKey, static_cast<int32_t>(gTransparentColor));
  EXPECT_EQ(font.glyphPage.colorKey, static_cast<int32_t>(gTransparentColor));
  int glyphPixels = 0;
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 7; ++x) {
      const bool glyph = fixtures::GlyphPixel('B', x, y);
      glyphPixels += glyph;
      EXPECT_EQ(font.coloredPage.GetPixelLocked(9 + x, 1 + y), glyph ? red : gTransparentColor);
    }
  EXPECT_GT(glyphPixels, 0);
  // The grid lines stay in their own colour.
  EXPECT_EQ(font.coloredPage.GetPixelLocked(8, 3), Pixel(0x00FF00));

  // The colour already current neither fills nor blits.
  font.coloredPage.FillRect(0x1234, nullptr);
  font.SetColor(red);
  EXPECT_EQ(font.coloredPage.GetPixelLocked(9, 1), 0x1234u);
  font.SetPaletteColor(15);
  EXPECT_EQ(font.currentColor, static_cast<int32_t>(Pixel(0xFFFFFF)));

  // After a lost device the coloured page is made again in the current colour.
  gDisplay.DirectDraw->ForceSurfaceLoss();
  ASSERT_TRUE(font.coloredPage.Restore());
  EXPECT_EQ(font.coloredPage.surface->IsLost(), platform::DD_OK);
  for (int32_t x = 0; x < 7; ++x)
    EXPECT_EQ(font.coloredPage.GetPixelLocked(1 + x, 1),
              fixtures::GlyphPixel('A', x, 0) ? Pixel(0xFFFFFF) : gTransparentColor);
}

TEST_F(FontTest, TextureFontsBatchOnlyWhenThePageIsOne256Tile) {
  fixtures::FontPageLayout wide;
  wide.rows = {"AB"};
  wide.width = 256;
  wide.height = 256;
  auto [dds, txt] = WriteFont("wide", wide, true);
  cFont font;
  ASSERT_EQ(font.LoadDDS(dds.c_str(), txt.c_str(), 7, 13), 0);
  EXPECT_TRUE(font.batching);
  ASSERT_NE(font.glyphTexture, nullptr);
  EXPECT_TRUE(font.glyphTexture->resident);
  EXPECT_FALSE(font.glyphTexture->packing);
  EXPECT_EQ(font.advance, 7);
  EXPECT_EQ(font.glyphHeight, 13);

  EXPECT_EQ(font.glyphTexture->firstTile->width, 256);
  EXPECT_EQ(font.glyphTexture->firstTile->right, nullptr);

  // A page wider than one tile is drawn glyph by glyph.
  fixtures::FontPageLayout large = wide;
  large.width = 300;
  auto [dds2, txt2] = WriteFont("large", large, true);
  ASSERT_EQ(font.LoadDDS(dds2.c_str(), txt2.c_str(), 7, 13), 0);
  EXPECT_FALSE(font.batching);

  // A page that does not load: the generic failure, an empty texture, nothing drawn later.
  EXPECT_EQ(font.LoadDDS("PICTURES/FONTS/none.dds", txt2.c_str(), 7, 13), static_cast<HRESULT>(0x80004005u));
  ASSERT_NE(font.glyphTexture, nullptr);
  EXPECT_EQ(font.glyphTexture->firstTile, nullptr);

  // A font freed after the display released its textures does not free its texture again.
  ASSERT_EQ(font.LoadDDS(dds.c_str(), txt.c_str(), 7, 13), 0);
  gDisplay.ReleaseTextures();
  font.Free();
  EXPECT_EQ(font.glyphTexture, nullptr);
  EXPECT_EQ(font.advance, 0);
}

TEST_F(FontTest, AMissingLayoutFileIsFatal) {
  fixtures::FontPageLayout page;
  page.rows = {"A"};
  auto [bmp, txt] = WriteFont("f", page, false);
  cFont font;
  EXPECT_EXIT(font.Load(bmp.c_str(), "PICTURES/FONTS/missing.txt"), testing::ExitedWithCode(3),
              "font cFont::Load Error open file PICTURES/FONTS/missing.txt");
}

TEST_F(FontTest, TheFontSetLoadsItsSlots) {
  fixtures::FontPageLayout page;
  page.rows = {"0123456789"};
  page.width = page.height = 256;
  for (const char* name : {"f07x13", "f08x14s", "f12x22", "f38x38"})
    WriteFont(name, page, false);
  dir.WriteFile("PICTURES/FONTS/f12x22-bmp.txt", "0123");
  for (const char* name : {"f07x13", "f08x14", "f38x38", "f10x18", "F53x47", "Numbers", "Numbers-small",
                           "f12x22-clovek", "f20x23-clovek", "f12x22-elf", "f20x23-elf"})
    WriteFont(name, page, true);
  dir.WriteFile("PICTURES/FONTS/f53x47.txt", "01");
  dir.WriteFile("PICTURES/FONTS/f12x22.txt", "0");
  dir.WriteFile("PICTURES/FONTS/f12x22-clovek.txt", "01");
  dir.WriteFile("PICTURES/FONTS/f20x23.txt", "012");

  LoadFonts();
  const uint32_t white = Pixel(0xFFFFFF);
  struct Slot {
    int32_t slot;
    bool surface;
    int32_t width, height;
  };
  for (const Slot s :
       {Slot{1, true, 7, 13}, Slot{3, true, 7, 13}, Slot{5, true, 7, 13}, Slot{6, false, 7, 13},
        Slot{7, false, 8, 14}, Slot{10, false, 38, 38}, Slot{11, false, 10, 18}, Slot{12, false, 51, 45},
        Slot{13, false, 12, 18}, Slot{14, false, 5, 9}}) {
    SCOPED_TRACE(s.slot);
    cFont& f = FontSlot(s.slot);
    EXPECT_EQ(f.glyphPage.surface != nullptr, s.surface);
    EXPECT_EQ(f.glyphTexture != nullptr, !s.surface);
    EXPECT_EQ(f.advance, s.width);
    EXPECT_EQ(f.cellHeight, s.height);
    EXPECT_EQ(f.currentColor, static_cast<int32_t>(white));
  }
  DdRect r;
  EXPECT_TRUE(FontSlot(4).GetGlyphRect('3', &r));
  EXPECT_FALSE(FontSlot(4).GetGlyphRect('4', &r)); // its own layout file
  EXPECT_TRUE(FontSlot(12).GetGlyphRect('1', &r));
  EXPECT_EQ(r.left, 53); // 51-pixel cells
  EXPECT_EQ(FontSlot(2).advance, 0);
  EXPECT_EQ(FontSlot(8).glyphTexture, nullptr);

  LoadPeopleFonts("clovek");
  EXPECT_EQ(FontSlot(8).glyphTexture->fileName, "PICTURES/FONTS/f12x22-clovek.dds");
  EXPECT_TRUE(FontSlot(8).GetGlyphRect('1', &r));
  EXPECT_EQ(FontSlot(9).advance, 20);
  EXPECT_TRUE(FontSlot(9).GetGlyphRect('2', &r));
  LoadPeopleFonts("elf");
  EXPECT_EQ(FontSlot(9).glyphTexture->fileName, "PICTURES/FONTS/f20x23-elf.dds");
  EXPECT_FALSE(FontSlot(8).GetGlyphRect('1', &r)); // "f12x22.txt" for every set but clovek
  EXPECT_EQ(FontSlot(8).currentColor, static_cast<int32_t>(white));
}

} // namespace
