// Bitmap fonts: loading the two kinds of glyph page, the layout file, the cell size read off
// the grid of a BMP page, recolouring of surface fonts, and the font set.
#include "directx/font.h"

#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/globalorder.h"
#include "directx/texture.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/stream.h"

#include "platform/runtimerandom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

using platform::DdRect;

namespace {

// Loads bitmap fonts, works out where each character sits on its page, and manages the shared set
// of slots. A surface font measures its cell from the page's grid while a texture font is told it,
// and the layout file is read only afterwards because glyph positions are computed from that size.
// A new colour repaints a second surface from the glyph page; a texture font merely records it.
// Tables of slots and file names drive both loading and lookup by page, and the group loads finish
// by refreshing the script's font pointers.
constexpr HRESULT kGenericFailure = static_cast<HRESULT>(0x80004005u);
constexpr const char kFontFolder[] = "PICTURES/FONTS/";

std::string FontPath(const char* name) { return std::string(kFontFolder) + name; }

} // namespace

MOK_GLOBAL_ORDER(MOK_FONTS_ORDER) cFont gFonts[kFontSlots];

cFont::cFont() { coloredPage.owner = this; }

// The pages leave the live-surface list with the font.
cFont::~cFont() { ReleaseAll(); }

// Both loads start with this, so a load that fails leaves the font without its former page instead
// of falling back to it.
void cFont::ReleaseAll() {
  glyphPage.Release();
  coloredPage.Release();
  gDisplay.FreeOwnedTexture(glyphTexture);
  advance = cellHeight = glyphWidth = glyphHeight = 0;
  batchVertices.reset();
  batchIndices.reset();
  vertexCount = indexCount = 0;
  batchTarget = nullptr;
}

void cFont::Free() { ReleaseAll(); }

// The layout is a text picture of the page: a byte's line and position in the file are its row and
// column in the grid. If a byte occurs twice, the later place wins.
void cFont::ReadLayout(const char* layoutName) {
  for (GlyphPosition& g : glyphs)
    g = GlyphPosition{};
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(layoutName ? layoutName : "", 0));
  if (!stream) {
    char text[512];
    std::snprintf(text, sizeof text, "font cFont::Load Error open file %s", layoutName ? layoutName : "");
    FatalError(text);
    return;
  }
  // Row and column live outside the read loop, so a layout line may continue from one 512-byte
  // block into the next.
  int32_t row = 0, column = 0;
  uint8_t buffer[512];
  for (int32_t got; (got = stream->Read(buffer, sizeof buffer)) > 0;) {
    for (int32_t i = 0; i < got; ++i) {
      const uint8_t c = buffer[i];
      if (c == 10) {
        ++row;
        column = 0;
      } else if (c != 13) {
        // Cells are separated by a one-pixel grid line, and another runs along the left and top
        // edges. With 7 x 13 cells, column 2 of row 1 gives x = 8 * 2 + 1 = 17 and y = 14 * 1 + 1
        // = 15. The final + 1 also keeps a real glyph from ever being (0, 0), the mark for no
        // glyph.
        glyphs[c].x = (advance + 1) * column + 1;
        glyphs[c].y = (cellHeight + 1) * row + 1;
        ++column;
      }
    }
  }
}

// Measures the first cell by walking right along row 1 and down column 1 to the next grid line.
// Row 0 and column 0 would not do, as they are the grid lines themselves. Glyph pixels on the
// scanned row or column must not have the grid colour, or the cell comes out too small.
void cFont::ScanCellSize(const char* pageName) {
  advance = cellHeight = 0;
  platform::SurfaceLock lock;
  if (glyphPage.Lock(&lock, nullptr) != platform::DD_OK)
    return;
  const int32_t w = glyphPage.width, h = glyphPage.height;
  // The grid line is the colour of the corner pixel. The scan never leaves the page: a page
  // without a grid pixel along row 1 or column 1 keeps the cell size 0.
  bool foundX = false, foundY = false;
  if (w >= 2 && h >= 2) {
    const uint32_t grid = GetPixel(lock, 0, 0);
    for (int32_t x = 1; x < w && !foundX; ++x)
      if (GetPixel(lock, x, 1) == grid) {
        // The cell covers pixels 1 to x - 1, so a grid line found at x = 8 means a width of 7.
        advance = x - 1;
        foundX = true;
      }
    for (int32_t y = 1; y < h && !foundY; ++y)
      if (GetPixel(lock, 1, y) == grid) {
        cellHeight = y - 1;
        foundY = true;
      }
  }
  glyphPage.Unlock();
  if (!foundX || !foundY) {
    LogPrintf("mok.log", "font cFont::Load no grid line in %s\n", pageName ? pageName : "");
    // One missing direction discards both sizes, so a half-measured cell is never used.
    advance = cellHeight = 0;
  }
}

HRESULT cFont::Load(const char* pageName, const char* layoutName) {
  ReleaseAll();
  if (glyphPage.LoadBMP(pageName, platform::DDSCAPS_OFFSCREENPLAIN, false) != platform::DD_OK)
    return kGenericFailure;
  glyphPage.SetColorKey(static_cast<int32_t>(gTransparentColor));
  coloredPage.Create(glyphPage.width, glyphPage.height);
  coloredPage.SetRestoreCallback(RestoreColoredPage, nullptr, 0);
  // Must run before ReadLayout, which multiplies by the size found here. A page without a grid
  // still counts as loaded, with a cell size of 0.
  ScanCellSize(pageName);
  glyphWidth = advance;
  glyphHeight = cellHeight;
  ReadLayout(layoutName);
  currentColor = -1;
  return 0;
}

HRESULT cFont::LoadDDS(const char* pageName, const char* layoutName, int32_t cellWidth,
                       int32_t cellHeightValue) {
  ReleaseAll();
  glyphTexture = gDisplay.CreateTexture(pageName, nullptr);
  glyphTexture->packing = false;
  // The page is cut into tiles of the batch's size, so that a page of up to 256 x 256 pixels is
  // one tile: the batch addresses the first tile only.
  glyphTexture->tileWidthOverride = std::min<int32_t>(kBatchTileSize, gDisplay.MaxTextureWidth);
  glyphTexture->tileHeightOverride = std::min<int32_t>(kBatchTileSize, gDisplay.MaxTextureHeight);
  LoadTexture(glyphTexture);
  if (!glyphTexture->firstTile)
    return kGenericFailure;
  glyphTexture->resident = true;
  const cTextureTile& first = *glyphTexture->firstTile;
  // A neighbouring tile to the right or below means that part of the page lies outside the first
  // tile, so such a font is not batched. A device limit below 256 also rules batching out, since
  // the tile is then narrower than kBatchTileSize.
  batching = first.width == kBatchTileSize && !first.right && !first.down;
  advance = glyphWidth = cellWidth;
  cellHeight = glyphHeight = cellHeightValue;
  ReadLayout(layoutName);
  currentColor = -1;
  return 0;
}

// The coloured page is first filled with the text colour, then the glyph page is copied over it
// with 0 as the source key. Pixels of value 0, the glyph shapes, are skipped and show the fill;
// the background is copied and then made transparent by the key set at the end. The glyph page
// gets its usual key back afterwards.
void cFont::Recolor(uint32_t color) {
  if (glyphPage.surface && coloredPage.surface) {
    FillSurfaceColor(coloredPage.surface.get(), color, nullptr);
    glyphPage.SetColorKey(0);
    coloredPage.surface->BltFast(0, 0, glyphPage.surface.get(), nullptr,
                                 platform::DDBLTFAST_SRCCOLORKEY | platform::DDBLTFAST_WAIT);
    glyphPage.SetColorKey(static_cast<int32_t>(gTransparentColor));
    coloredPage.SetColorKey(static_cast<int32_t>(gTransparentColor));
  }
  currentColor = static_cast<int32_t>(color);
}

void cFont::SetColor(uint32_t color) {
  if (static_cast<int32_t>(color) == currentColor)
    return;
  Recolor(color);
}

void cFont::SetPaletteColor(int8_t index) { SetColor(gDisplay.BackBuffer.PaletteColor(index)); }

bool cFont::GetGlyphRect(uint8_t character, DdRect* rect) const {
  const GlyphPosition& g = glyphs[character];
  if (g.x == 0 && g.y == 0)
    return false;
  *rect = DdRect{g.x, g.y, g.x + glyphWidth, g.y + glyphHeight};
  return true;
}

bool cFont::RestoreColoredPage(cSurface* page, const char*, uint32_t) {
  // The cast holds because Load installs this callback on coloredPage, which is a cFontPage.
  auto* fontPage = static_cast<cFontPage*>(page);
  if (RecreateSurface(page) != platform::DD_OK || !page->surface)
    return false;
  page->SetColorKey(static_cast<int32_t>(gTransparentColor));
  if (cFont* font = fontPage->owner) {
    // The recolouring copies from the glyph page, which may not have been restored yet.
    if (font->glyphPage.surface && font->glyphPage.surface->IsLost() != platform::DD_OK)
      font->glyphPage.Restore();
    // Calls Recolor directly, since SetColor would see an unchanged colour and return without
    // painting the recreated surface.
    font->Recolor(static_cast<uint32_t>(font->currentColor));
  }
  return true;
}

// ---- the font set ----

namespace {

struct SlotFiles {
  int32_t slot;
  const char* page;
  const char* layout;
  int32_t cellWidth; // 0 for a surface font, whose grid gives the cell
  int32_t cellHeight;
};

// The start-up fonts in their load order; the race's two fonts come between the two lists.
constexpr SlotFiles kFontsBeforeRace[] = {
    {4, "f12x22.bmp", "f12x22-bmp.txt", 0, 0}, {3, "f08x14s.bmp", "f08x14s.txt", 0, 0},
    {1, "f07x13.bmp", "f07x13.txt", 0, 0},     {5, "f38x38.bmp", "f38x38.txt", 0, 0},
    {6, "f07x13.dds", "f07x13.txt", 7, 13},    {7, "f08x14.dds", "f08x14.txt", 8, 14},
    {11, "f10x18.dds", "f10x18.txt", 10, 18},
};
constexpr SlotFiles kFontsAfterRace[] = {
    {10, "f38x38.dds", "f38x38.txt", 38, 38},
    {12, "F53x47.dds", "f53x47.txt", 51, 45}, // the page's cells are 51 x 45, not what its name says
    {13, "Numbers.dds", "Numbers.txt", 12, 18},
    {14, "Numbers-small.dds", "Numbers-small.txt", 5, 9},
};

constexpr const char* kRaceNames[] = {"clovek", "barbar", "trpaslik", "elf"};

bool LoadSlot(const SlotFiles& files) {
  cFont& font = FontSlot(files.slot);
  const std::string page = FontPath(files.page), layout = FontPath(files.layout);
  const HRESULT result = files.cellWidth == 0
                             ? font.Load(page.c_str(), layout.c_str())
                             : font.LoadDDS(page.c_str(), layout.c_str(), files.cellWidth, files.cellHeight);
  // Done after either kind of load, because loading resets currentColor to -1.
  font.SetPaletteColor(15);
  return result >= 0;
}

// Every font of the list; one that fails does not stop the others.
template <size_t N> bool LoadSlots(const SlotFiles (&list)[N]) {
  bool loaded = true;
  // LoadSlot stands on the left of the &&, so it still runs once an earlier font has failed.
  for (const SlotFiles& files : list)
    loaded = LoadSlot(files) && loaded;
  return loaded;
}

} // namespace

cFont* FontOfPage(std::string_view page) {
  for (const std::span<const SlotFiles> list : {std::span<const SlotFiles>(kFontsBeforeRace),
                                                std::span<const SlotFiles>(kFontsAfterRace)})
    for (const SlotFiles& files : list)
      if (page == files.page)
        return &FontSlot(files.slot);
  const auto peoplePage = [page](std::string_view stem) {
    // The set name between stem and extension must not be empty: "f12x22-.dds" has 11 characters,
    // exactly 7 + 4, and is refused, while "f12x22-elf.dds" matches.
    return page.size() > stem.size() + 4 && page.starts_with(stem) && page.ends_with(".dds");
  };
  if (peoplePage("f12x22-"))
    return &FontSlot(8);
  if (peoplePage("f20x23-"))
    return &FontSlot(9);
  return nullptr;
}

void PublishScriptFonts() {
  gFont10x18 = FontOfPage("f10x18.dds");
  // Slot 8 is named directly because its page file changes with the chosen people.
  gFontRace12x22 = &FontSlot(8);
  gFont38x38 = FontOfPage("f38x38.dds");
}

bool LoadFontsBeforeRace() {
  const bool loaded = LoadSlots(kFontsBeforeRace);
  PublishScriptFonts();
  return loaded;
}

bool LoadFontsAfterRace() {
  const bool loaded = LoadSlots(kFontsAfterRace);
  PublishScriptFonts();
  return loaded;
}

void LoadFonts() {
  LoadFontsBeforeRace();
  LoadFontsAfterRace();
}

const char* RaceName(int32_t race) { return race >= 1 && race <= 4 ? kRaceNames[race - 1] : nullptr; }

bool LoadPeopleFonts(const char* people) {
  const std::string set = people ? people : "";
  const std::string page12 = "f12x22-" + set + ".dds", page20 = "f20x23-" + set + ".dds";
  const char* layout12 = set == "clovek" ? "f12x22-clovek.txt" : "f12x22.txt";
  FontSlot(8).Free();
  FontSlot(9).Free();
  // Both loads finish before their results are combined, so a failure in slot 8 does not keep slot
  // 9 from loading.
  const bool loaded12 = LoadSlot(SlotFiles{8, page12.c_str(), layout12, 12, 22});
  const bool loaded20 = LoadSlot(SlotFiles{9, page20.c_str(), "f20x23.txt", 20, 23});
  PublishScriptFonts();
  return loaded12 && loaded20;
}

bool LoadRaceFonts(int32_t race) {
  // A number without a name is replaced by one from 1 to 4; a random 7, for instance, gives 7 % 4
  // + 1 = 4, "elf".
  if (RaceName(race) == nullptr)
    race = RuntimeRand() % 4 + 1;
  return LoadPeopleFonts(RaceName(race));
}

// Empties the slots but keeps the cFont objects, so pointers from FontOfPage still point at their
// slots.
void FreeFonts() {
  for (cFont& font : gFonts)
    font.Free();
}
