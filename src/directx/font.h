// Bitmap fonts: a glyph page (a BMP picture kept as a surface for blitting into surfaces, or a
// DDS texture for drawing through the device) with a regular grid of cells, and the table that
// says which cell shows which character byte, read from a layout text file. Text drawing and
// the per-font glyph batches of the device path (fonttext.cpp) sit on top; the fourteen fonts
// the program keeps for its whole run are the font set gFonts.
#pragma once

#include "directx/surface.h"

#include <cstdint>
#include <memory>
#include <string_view>

class RenderTarget;
class cTexture;
class cFont;

// The coloured page of a surface font: the glyph page recoloured in the text colour; it knows
// its font so that its restore callback can recolour it again.
class cFontPage : public cSurface {
public:
  cFont* owner = nullptr;
};

// A batched glyph vertex: pre-transformed position, diffuse colour, one texture coordinate set
// (format 0x144, 28 bytes).
struct GlyphVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(GlyphVertex) == 28);

// A glyph vertex in world space: untransformed position, diffuse colour, one texture coordinate
// set (format 0x142, 24 bytes).
struct WorldGlyphVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(WorldGlyphVertex) == 24);

class cFont {
public:
  // Only a page that is one tile of this size is batched.
  static constexpr int32_t kBatchTileSize = 256;
  static constexpr int32_t kBatchVertices = 6000;
  static constexpr int32_t kBatchIndices = kBatchVertices * 6 / 4;
  // The world-space routine draws at most this many glyphs per device call.
  static constexpr int32_t kWorldGlyphs = 25;
  // Modes of a glyph group for QueueGlyph.
  enum : int32_t { kModeUndecided = 0, kModeImmediate = 1, kModeBatch = 2 };

  cFont();
  ~cFont();
  cFont(const cFont&) = delete;
  cFont& operator=(const cFont&) = delete;

  // A surface font from a BMP page whose grid gives the cell size; 0, or the generic failure
  // result when the page does not load.
  HRESULT Load(const char* pageName, const char* layoutName);
  // A texture font from a DDS page with the given cell size; the generic failure result when
  // the texture has no tiles.
  HRESULT LoadDDS(const char* pageName, const char* layoutName, int32_t cellWidth, int32_t cellHeight);
  // Releases the pages, the texture and the batch; the glyph table stays.
  void Free();
  // The text colour as a display pixel value, and as an entry of the 16-colour table.
  void SetColor(uint32_t color);
  void SetPaletteColor(int8_t index);
  // False when the character has no glyph; otherwise its rectangle in the page.
  bool GetGlyphRect(uint8_t character, platform::DdRect* rect) const;
  static bool RestoreColoredPage(cSurface* page, const char* firstArgument, uint32_t secondArgument);

  // Text drawing (fonttext.cpp). DrawText blits with a surface font; DrawTextD3D draws a
  // texture font glyph by glyph; QueueGlyph draws one glyph at once or queues it into the
  // batch, as the group's mode decides; DrawText3D draws a string in world space.
  void DrawText(cSurface* target, int32_t x, int32_t y, const char* text, bool shadow);
  void DrawTextD3D(RenderTarget* target, int32_t x, int32_t y, const char* text, bool shadow);
  void QueueGlyph(RenderTarget* target, const platform::DdRect& dest, const platform::DdRect& source,
                  uint32_t argb, int32_t* mode);
  void FlushBatch();
  RenderTarget* HasPendingBatch() const;
  void DrawText3D(RenderTarget* target, int32_t x, int32_t y, const char* text, int32_t direction);

  int32_t advance = 0;
  int32_t cellHeight = 0;
  int32_t glyphWidth = 0;
  int32_t glyphHeight = 0;
  cSurface glyphPage;
  cFontPage coloredPage;
  cTexture* glyphTexture = nullptr;
  // -1 after a load: the first colour request always recolours.
  int32_t currentColor = -1;
  // The top-left pixel of each character's glyph in the page; (0, 0) is no glyph.
  struct GlyphPosition {
    int32_t x = 0;
    int32_t y = 0;
  };
  GlyphPosition glyphs[256];
  // The last glyph rectangle drawn, used again for a character without a glyph.
  platform::DdRect lastGlyph;

  // The glyph batch.
  bool batching = false;
  RenderTarget* batchTarget = nullptr;
  std::unique_ptr<GlyphVertex[]> batchVertices;
  std::unique_ptr<uint16_t[]> batchIndices;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;

private:
  void ReleaseAll();
  void ReadLayout(const char* layoutName);
  void ScanCellSize(const char* pageName);
  void Recolor(uint32_t color);
  // The glyph rectangle of a character: its own, or the last one drawn when it has none.
  const platform::DdRect& GlyphFor(uint8_t character);
};

// The font set, slots 1 to 14 at indexes 0 to 13.
inline constexpr int32_t kFontSlots = 14;
extern cFont gFonts[kFontSlots];
inline cFont& FontSlot(int32_t slot) { return gFonts[slot - 1]; }
// The start-up load in its order: the seven fonts before the race's two (slots 4, 3, 1, 5, 6, 7
// and 11), and the four after them (slots 10, 12, 13 and 14), each set to colour 15; false when
// one did not load (the others are loaded all the same). LoadFonts loads both lists.
bool LoadFontsBeforeRace();
bool LoadFontsAfterRace();
void LoadFonts();
// The folder name of a race 1 to 4 ("clovek", "barbar", "trpaslik", "elf"); null for another.
const char* RaceName(int32_t race);
// Slots 8 and 9 for an interface set ("clovek", "barbar", "trpaslik", "elf"), freed and loaded
// again at every choice; false when one did not load.
bool LoadPeopleFonts(const char* people);
// The two fonts of race 1 to 4; any other value picks one of the four from the run-time
// generator. False when one did not load.
bool LoadRaceFonts(int32_t race);
void FreeFonts();
// The slot that the font set loads from a page file: a start-up page ("f08x14s.bmp",
// "f10x18.dds", ...) or a people's page ("f12x22-" or "f20x23-" + set + ".dds", slots 8 and 9
// for every set); null for a page the set does not load. Slots never move, so the address
// stays the font of that page through every reload.
cFont* FontOfPage(std::string_view page);
// Gives the script layer the addresses of the three fonts that DefaultFont numbers: the
// "f10x18.dds" font, the people's 12x22 font and the "f38x38.dds" font. The loads do it; the
// name registry does it too, since the addresses are known before any font is loaded.
void PublishScriptFonts();
// Draws every pending batch of slots 1 to 13, grouped by render target, inside a scene.
void FlushFontBatches();
