// The base of the mark-up suites: the windowed 800 x 600 display, the whole font set written as
// small glyph pages (texture pages of one 256 x 256 tile, so that their glyphs are batched and
// can be read back from the batch), the desktop's render target, an empty variable table, the
// mark-up state as a new run has it, and mark-up errors reported instead of ending the process.
#pragma once

#include "directx/fonttest.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"

#include <string>
#include <vector>

// The whole font set as small glyph pages under PICTURES/FONTS/ of the folder: every font has
// the characters of MarkupFontRows(), texture pages are one 256 x 256 tile.
inline std::vector<std::string> MarkupFontRows() { return {"abcd", "ABCD", "xyz5"}; }
inline void WriteMarkupFontPages(fixtures::TempDirectory& dir) {
  struct Page {
    const char* page;
    const char* layout;
    int32_t w, h;
    bool dds;
  };
  const Page pages[] = {
      {"f07x13", "f07x13", 7, 13, false},       {"f08x14s", "f08x14s", 8, 14, false},
      {"f12x22", "f12x22-bmp", 12, 22, false},  {"f38x38", "f38x38", 38, 38, false},
      {"f07x13", "f07x13", 7, 13, true},        {"f08x14", "f08x14", 8, 14, true},
      {"f38x38", "f38x38", 38, 38, true},       {"f10x18", "f10x18", 10, 18, true},
      {"F53x47", "f53x47", 51, 45, true},       {"Numbers", "Numbers", 12, 18, true},
      {"Numbers-small", "Numbers-small", 5, 9, true}, {"f12x22-clovek", "f12x22-clovek", 12, 22, true},
      {"f20x23-clovek", "f20x23", 20, 23, true},
  };
  for (const Page& p : pages) {
    fixtures::FontPageLayout layout;
    layout.cellWidth = p.w;
    layout.cellHeight = p.h;
    layout.rows = MarkupFontRows();
    if (p.dds)
      layout.width = layout.height = 256;
    const std::string base = "PICTURES/FONTS/";
    dir.WriteFile(base + p.page + (p.dds ? ".dds" : ".bmp"),
                  p.dds ? fixtures::FontPageDds(layout) : fixtures::FontPageBmp(layout));
    dir.WriteFile(base + p.layout + ".txt", fixtures::FontLayoutText(layout));
  }
}

class MarkupTest : public FontTest {
protected:
  // The characters every font has.
  static std::vector<std::string> Rows() { return MarkupFontRows(); }

  void SetUp() override {
    FontTest::SetUp();
    WriteMarkupFontPages(dir);
    LoadFonts();
    LoadPeopleFonts("clovek");
    gDisplay.BackBuffer.guardBandUsable = true;
    gBook.Init(&gDisplay.BackBuffer);
    saved = gScriptFileGlobals.ScriptPath;
    gScriptFileGlobals.ScriptPath.clear();
    ResetState();
    ResetMarkupVariables();
    SetMarkupErrorReporting(true);
    ClearMarkupError();
  }
  void TearDown() override {
    SetMarkupErrorReporting(false);
    ClearMarkupError();
    ResetMarkupVariables();
    gScriptFileGlobals.ScriptPath = saved;
    ResetState();
    m().currentFont = m().style.defaultFont = nullptr;
    DropBatches();
    // The book's images hold textures of the display that the font test's end frees: they go
    // first, as at shutdown, or a later test's book would find them by name.
    gBook.Clear();
    gBook.renderTarget = nullptr;
    FontTest::TearDown();
  }

  static MarkupState& m() { return Markup(); }
  static void ResetState() {
    MarkupState& s = Markup();
    s.leftMargin = s.topMargin = s.penX = s.penY = 0;
    s.textAlpha = 255;
    s.bold = 0;
    s.style.defaultRGB = s.currentColour = static_cast<int32_t>(Pixel(0xFFFFFF));
    s.style.defaultFont = s.currentFont = MarkupFont8x14();
  }

  // A queued glyph of a texture font, read back from its batch.
  struct Quad {
    int32_t x, y, w, h;
    uint32_t argb;
    bool operator==(const Quad&) const = default;
  };
  static std::vector<Quad> Queued(const cFont* font) {
    std::vector<Quad> quads;
    for (int32_t i = 0; i + 3 < font->vertexCount; i += 4) {
      const GlyphVertex* v = font->batchVertices.get() + i;
      quads.push_back({static_cast<int32_t>(v[0].x), static_cast<int32_t>(v[0].y),
                       static_cast<int32_t>(v[1].x - v[0].x), static_cast<int32_t>(v[3].y - v[0].y), v[0].color});
    }
    return quads;
  }
  // Forgets every queued glyph.
  static void DropBatches() {
    for (cFont& font : gFonts) {
      font.vertexCount = font.indexCount = 0;
      font.batchTarget = nullptr;
    }
  }

  std::string saved;
};
