// Laying out and drawing mark-up: the word wrap (cut words, break candidates, centring, kept
// line breaks, indents beside a leading figure), the capitals of the 12x22 font, stripping,
// and drawing with texture and surface fonts (twins, bold, a large first letter, text alpha,
// the render target's bounds, images' bars, missing glyphs).
#include "papers2/markuplayout.h"

#include "markuptest.h"

#include "Kelmarod/soldier.h"
#include "SGO/guihooks.h"
#include "papers2/guiinstall.h"

#include "fixtures/bmpbuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class MarkupLayoutTest : public MarkupTest {
protected:
  struct Layout {
    std::string text;
    int32_t width, height;
  };
  // The 8x14 font is current and the default unless a test says otherwise.
  Layout Format(const std::string& text, int32_t width, bool indent = false, bool centre = false) {
    cMarkupScript object;
    int32_t w = 0, h = 0;
    const std::string out = FormatMarkupText(&object, text, width, &w, &h, indent, centre);
    return {out, w, h};
  }
  std::string Expand(const std::string& text) {
    cTextBuffer out;
    out.Init(8);
    ExpandMarkupVariables(text, &out);
    return std::string(out.view());
  }
};

TEST_F(MarkupLayoutTest, WrapsAtSpacesAndCutsLongWords) {
  struct Case {
    std::string text;
    int32_t width;
    std::string lines;
    int32_t measuredWidth, measuredHeight;
  };
  // Cells of 8 x 14; every text's first line is set beside its first letter (8 + 8 pixels).
  const Case cases[] = {
      // A word longer than the line is cut where it overflows, every character once.
      {"abcdabcdabcdab", 46, "abc<BR>dabcd<BR>abcda<BR>b", 40, 56},
      // The break candidate of an earlier line is never used again.
      {"ab cd abcdabcdab", 56, "ab cd <BR>abcdabc<BR>dab", 56, 42},
      {"ab cd\nab\r cd", 200, "ab cdab cd", 80, 14},
      // A "<BR>" ends its line; one at the start of a line stays in it and counts.
      // (A tag counts one pixel beyond the pen for the measured width.)
      {"ab<BR>cd", 200, "ab<BR>cd", 17, 28},
      {"ab<BR><BR>cd", 200, "ab<BR><BR>cd", 17, 42},
      {"<BR>ab", 200, "<BR>ab", 16, 28},
      // Tags stay in their line; variables and plain words are replaced by their text.
      {"<RGB(1,2,3)>ab <hi>", 200, "<RGB(1,2,3)>ab hi", 40, 14},
      {"<!-- x -->ab", 200, "ab", 16, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResetState();
    const Layout layout = Format(c.text, c.width);
    EXPECT_EQ(layout.text, c.lines);
    EXPECT_EQ(layout.width, c.measuredWidth);
    EXPECT_EQ(layout.height, c.measuredHeight);
  }
  // The measured size is added to what the caller set.
  cMarkupScript object;
  int32_t w = 5, h = 7;
  FormatMarkupText(&object, "abc", 100, &w, &h, false, false);
  EXPECT_EQ(w, 5 + 24);
  EXPECT_EQ(h, 7 + 14);
}

TEST_F(MarkupLayoutTest, ASoldiersSentenceIsLaidOutInTheCommonFontAndTheCallersFontsStay) {
  InstallGui();
  ASSERT_NE(gSpeechServices.layoutText, nullptr);
  const std::string sentence = "<RGB(255,255,255)>Na zdravi vsem v hospode u zeleneho strome";
  int32_t w = 0, h = 0;
  const std::string laidOut = gSpeechServices.layoutText(sentence, 300, &w, &h);
  gSpeechServices = SpeechServices();
  gWorldGuiHooks = WorldGuiHooks{};
  EXPECT_EQ(m().currentFont, MarkupFont8x14());
  EXPECT_EQ(m().style.defaultFont, MarkupFont8x14());
  m().style.defaultFont = m().currentFont = MarkupFont10x18();
  const Layout direct = Format(sentence, 300);
  EXPECT_EQ(laidOut, direct.text);
  EXPECT_EQ(w, direct.width);
  EXPECT_EQ(h, direct.height);
  EXPECT_NE(laidOut.find("<BR>"), std::string::npos) << "wrapped at 300 pixels";
}

TEST_F(MarkupLayoutTest, CentresEveryLineOnItsOwnWidth) {
  EXPECT_EQ(Format("ab<BR>abcd", 80, false, true).text, "<RELA(32,0)>ab<BR><RELA(24,0)>abcd");
  // The first line is set beside its first letter, 16 pixels shorter.
  EXPECT_EQ(Format("abc abc abc", 60, true, true).text, "<RELA(18,0)>abc <BR><RELA(2,0)>abc abc");
  EXPECT_EQ(Format("abcdefgh", 64, false, true).text, "<RELA(8,0)>abcdef<BR><RELA(24,0)>gh");
  // A kept "<BR>" moves the line below the letter: it is whole, and centred it needs no indent.
  EXPECT_EQ(Format("<BR>abcdefgh", 64, false, true).text, "<BR>abcdefgh");
}

TEST_F(MarkupLayoutTest, IndentsTheFirstLineAndTheLinesBesideALeadingImage) {
  EXPECT_EQ(Format("abcd abcd abcd", 56, true).text, "<RELA(8,0)>abcd <BR>abcd <BR>abcd");
  // An image 20 x 30: the lines beside it are 20 pixels shorter and indented by 20 + 1 + 8.
  const Layout layout = Format("<IMAG(p.dds,20,30)>abcd abcd abcd abcd", 64, true);
  EXPECT_EQ(layout.text,
            "<RELA(8,0)><IMAG(p.dds,20,30)>abcd <BR><RELA(29,0)>abcd <BR><RELA(29,0)>abcd <BR>abcd");
  EXPECT_EQ(layout.height, 56);
  cMarkupScript object;
  int32_t w = 0, h = 0;
  FormatMarkupText(&object, "<IMAG(p.dds,20,30)>ab", 64, &w, &h, true, false);
  EXPECT_EQ(object.figureWidth, 20);
  EXPECT_EQ(object.figureHeight, 30);
  EXPECT_EQ(object.figureFromLetter, 0);
  // A large first letter is a figure of its cell and one default cell.
  FormatMarkupText(&object, "<FBIG>A<FONT(8x14)>bc", 200, &w, &h, true, false);
  EXPECT_EQ(object.figureWidth, 38 + 8);
  EXPECT_EQ(object.figureHeight, 38);
  EXPECT_EQ(object.figureFromLetter, 1);
}

TEST_F(MarkupLayoutTest, EveryPassStartsFromTheCallersFont) {
  // The text ends in the 38x38 font: the wrap still measures "ab ab" in the 8x14 font.
  const Layout layout = Format("ab ab<FBIG>a", 200);
  EXPECT_EQ(layout.text, "ab ab<FBIG>a");
  EXPECT_EQ(layout.width, 5 * 8 + 38);
}

TEST_F(MarkupLayoutTest, CapitalsOfThe12x22FontAreSetInThe20x23Font) {
  m().currentFont = MarkupFont12x22();
  EXPECT_EQ(Expand("AbC d"), "<FONT(20x23)>A<FONT(12x22)>b<FONT(20x23)>C<FONT(12x22)> d");
  m().currentFont = MarkupFont12x22();
  // The widths follow: 20 for each capital, 12 for the rest.
  const Layout layout = Format("AB ab", 200);
  EXPECT_EQ(layout.width, 2 * 20 + 3 * 12);
  m().currentFont = MarkupFont8x14();
  EXPECT_EQ(Expand("AbC"), "AbC");
}

TEST_F(MarkupLayoutTest, StripsTags) {
  EXPECT_EQ(StripMarkupTags("a<RGB(255,0,0)>b"), "ab");
  EXPECT_EQ(StripMarkupTags("<B>bold</B> <BR>x"), "bold x");
  EXPECT_EQ(StripMarkupTags("ab<cd"), "ab");
  EXPECT_EQ(StripMarkupTags("a>b<c>d"), "a>bd");
  cTextBuffer lines;
  lines.Init(4);
  AppendMarkupLine(&lines, "one", 0, 0);
  AppendMarkupLine(&lines, "two", 3, -1);
  EXPECT_STREQ(lines.c_str(), "one<BR><RELA(3,-1)>two");
}

TEST_F(MarkupLayoutTest, BadMarkupAbandonsTheLayout) {
  cMarkupScript object;
  int32_t w = 1, h = 1;
  EXPECT_STREQ(FormatMarkupText(&object, "ab<'cd", 100, &w, &h, false, false), "");
  EXPECT_EQ(LastMarkupError(), "<'cd");
  EXPECT_EQ(w, 1);
  // A tag cut off by the end is text.
  EXPECT_EQ(Format("ab<FONT(8x14", 200).text, "ab<FONT(8x14");
  EXPECT_EQ(Format("ab<FONT(8x14", 200).width, 12 * 8);
}

class MarkupDrawTest : public MarkupTest {
protected:
  static uint32_t Argb(uint32_t alpha, uint32_t rgb) { return alpha << 24 | rgb; }
  cFont* f8() { return MarkupFont8x14(); }
};

TEST_F(MarkupDrawTest, TextureFontsQueueGlyphsOnTheScreen) {
  m().currentColour = static_cast<int32_t>(Pixel(0xFF0000));
  DrawMarkupText(nullptr, 10, 20, "ab?<EGA(14)>x<FSMA>a<BR>b", true);
  // "?" has no glyph: its cell stays empty.
  EXPECT_EQ(Queued(f8()), (std::vector<Quad>{{10, 20, 8, 14, Argb(255, 0xFF0000)},
                                             {18, 20, 8, 14, Argb(255, 0xFF0000)},
                                             {34, 20, 8, 14, Argb(255, 0xFFFF52)}}));
  // After three glyphs the 10x18 font keeps the bottom of the line; "<BR>" returns to x.
  EXPECT_EQ(Queued(MarkupFont10x18()),
            (std::vector<Quad>{{42, 16, 10, 18, Argb(255, 0xFFFF52)}, {10, 34, 10, 18, Argb(255, 0xFFFF52)}}));
  DropBatches();
  m().textAlpha = 128;
  m().bold = 1;
  m().currentFont = f8();
  m().currentColour = static_cast<int32_t>(Pixel(0x0000FF));
  DrawMarkupText(nullptr, 10, 20, "a", true);
  EXPECT_EQ(Queued(f8()),
            (std::vector<Quad>{{9, 19, 8, 14, Argb(128, 0)}, {10, 20, 8, 14, Argb(128, 0x0000FF)}}));
  EXPECT_TRUE(LastMarkupError().empty());
}

TEST_F(MarkupDrawTest, ALargeFirstLetterKeepsTheTopOfItsLine) {
  DrawMarkupText(nullptr, 10, 100, "<FBIG>A<FONT(8x14)>bc<FBIG>d", true);
  EXPECT_EQ(Queued(MarkupFont38x38()), (std::vector<Quad>{{10, 100, 38, 38, Argb(255, 0xFFFFFF)},
                                                          {10 + 38 + 16, 100 + 14 - 38, 38, 38, Argb(255, 0xFFFFFF)}}));
  EXPECT_EQ(Queued(f8()), (std::vector<Quad>{{48, 100, 8, 14, Argb(255, 0xFFFFFF)},
                                             {56, 100, 8, 14, Argb(255, 0xFFFFFF)}}));
}

TEST_F(MarkupDrawTest, GlyphsOutsideTheRenderTargetAreSkipped) {
  DrawMarkupText(nullptr, -8, 600, "abc", true);
  EXPECT_TRUE(Queued(f8()).empty());
  DrawMarkupText(nullptr, -8, 599, "abc<SGO.x><GAME.y>", true);
  EXPECT_EQ(Queued(f8()), (std::vector<Quad>{{0, 599, 8, 14, Argb(255, 0xFFFFFF)},
                                             {8, 599, 8, 14, Argb(255, 0xFFFFFF)}}));
  DropBatches();
  // Drawing stops at the first line below the target.
  DrawMarkupText(nullptr, 0, 590, "a<BR>b", true);
  EXPECT_EQ(Queued(f8()).size(), 1u);
}

TEST_F(MarkupDrawTest, SurfaceFontsBlitAndTwinsSwap) {
  cSurface target, want;
  ASSERT_EQ(target.Create(120, 40), platform::DD_OK);
  ASSERT_EQ(want.Create(120, 40), platform::DD_OK);
  target.FillRect(0, nullptr);
  want.FillRect(0, nullptr);
  const uint32_t red = Pixel(0xFF0000);
  m().currentColour = static_cast<int32_t>(red);
  // Without texture fonts the 8x14 and 38x38 fonts draw through their twins; the 10x18 font has
  // none and is queued; bold surface glyphs are the plain page with the coloured one at +1.
  DrawMarkupText(&target, 2, 3, "ab<FSMA>c<FONT(8x14)><B>d", false);
  cFont* twin = FontOfPage("f08x14s.bmp");
  twin->SetColor(red);
  twin->DrawText(&want, 2, 3, "ab", false);
  twin->DrawText(&want, 2 + 16 + 10, 3, "d", true);
  EXPECT_EQ(Queued(MarkupFont10x18()), (std::vector<Quad>{{18, -1, 10, 18, Argb(255, 0xFF0000)}}));
  EXPECT_TRUE(Queued(f8()).empty());
  int differing = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 120; ++x)
      differing += target.GetPixelLocked(x, y) != want.GetPixelLocked(x, y);
  EXPECT_EQ(differing, 0);
  // With texture fonts a twin that a tag selects becomes its texture font.
  m().bold = 0;
  m().style.defaultFont = twin;
  m().currentFont = MarkupFont10x18();
  DrawMarkupText(&target, 0, 0, "</F>a", true);
  EXPECT_EQ(Queued(f8()).size(), 1u);
  target.Release();
  want.Release();
}

TEST_F(MarkupDrawTest, ImagesFillTheirBarFirst) {
  cSurface target;
  ASSERT_EQ(target.Create(100, 20), platform::DD_OK);
  struct Case {
    int32_t p;
    uint32_t rgb;
    int32_t barWidth;
  };
  const Case cases[] = {{50, 0xFFC800, 20}, {100, 0x64FF00, 40}, {130, 0x00FF00, 52}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    DropBatches();
    target.FillRect(0, nullptr);
    DrawMarkupText(&target, 0, 0, "<IMAG(pic.dds,40,10," + std::to_string(c.p) + ")>a", true);
    const uint32_t bar = Pixel(c.rgb);
    if (c.barWidth > 0) {
      EXPECT_EQ(target.GetPixelLocked(0, 0), bar);
      EXPECT_EQ(target.GetPixelLocked(c.barWidth - 1, 9), bar);
    }
    EXPECT_EQ(target.GetPixelLocked(c.barWidth, 0), 0u);
    EXPECT_EQ(target.GetPixelLocked(0, 10), 0u);
    EXPECT_EQ(Queued(f8()), (std::vector<Quad>{{40, 0, 8, 14, Argb(255, 0xFFFFFF)}}));
  }
  target.Release();
}

TEST_F(MarkupDrawTest, ImagesComeFromTheImageCache) {
  fixtures::BmpLayout bmp;
  bmp.width = 6;
  bmp.height = 4;
  bmp.pixels.assign(24, 0x0000FF);
  dir.WriteFile("pic.bmp", fixtures::WriteBmp(bmp));
  // Without a size the figure is the picture's own.
  cMarkupScript object;
  int32_t w = 0, h = 0;
  FormatMarkupText(&object, "<IMAG(pic.bmp)>ab", 200, &w, &h, true, false);
  EXPECT_EQ(object.figureWidth, 6);
  EXPECT_EQ(object.figureHeight, 4);

  cSurface& screen = gDisplay.BackBuffer;
  const uint32_t blue = Pixel(0x0000FF);
  screen.FillRect(0, nullptr);
  DrawMarkupText(&screen, 10, 20, "<IMAG(pic.bmp)>a", true);
  EXPECT_EQ(screen.GetPixelLocked(10, 20), blue);
  EXPECT_EQ(screen.GetPixelLocked(15, 23), blue);
  EXPECT_EQ(screen.GetPixelLocked(16, 20), 0u);
  EXPECT_EQ(screen.GetPixelLocked(10, 24), 0u);
  // The pen moved past the picture.
  ASSERT_EQ(Queued(f8()).size(), 1u);
  EXPECT_EQ(Queued(f8())[0].x, 16);
  // A given size stretches it.
  DropBatches();
  screen.FillRect(0, nullptr);
  DrawMarkupText(&screen, 0, 0, "<IMAG(pic.bmp,12,8)>", true);
  EXPECT_EQ(screen.GetPixelLocked(11, 7), blue);
  EXPECT_EQ(screen.GetPixelLocked(12, 0), 0u);
  EXPECT_TRUE(LastMarkupError().empty());

  // Names the cache cannot load abandon the pass with the loader's text.
  const std::pair<const char*, const char*> bad[] = {
      {"<IMAG(pic.txt)>", "Chybny format PIC.TXT"},
      {"<IMAG(none.bmp)>", "surface LoadFromBMP chyba v souboru NONE.BMP"},
  };
  for (const auto& [text, error] : bad) {
    ClearMarkupError();
    DrawMarkupText(&screen, 0, 0, text, true);
    EXPECT_EQ(LastMarkupError(), error);
  }
}

} // namespace
