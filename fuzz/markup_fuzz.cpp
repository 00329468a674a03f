// The text mark-up: each input is one text, run through the command pass (with ScriptPath a
// folder of fixed mark-up files), FormatMarkupText, DrawMarkupText on a small surface and a
// small screen (with texture fonts or through the surface twins, as the first byte's low bit
// says), and StripMarkupTags. Mark-up errors are reported, not fatal: each abandons its pass.
// The font set is written at start-up as small glyph pages of the program's own formats.
#include "fuzzsupport.h"

#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "directx/rendertarget.h"
#include "directx/texture.h"
#include "papers2/book.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "platform/video/ddtypes.h"

#include <cstring>
#include <set>
#include <string>

namespace markup_fuzz {

namespace {

constexpr int32_t kScreenWidth = 160, kScreenHeight = 120;
cSurface* gTarget = nullptr;

// Whether texel (x, y) of a cell shows its character.
bool Ink(uint8_t c, int32_t x, int32_t y) { return (c * 7 + x * 3 + y * 5) % 4 == 0; }

const char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789 .,";
constexpr int32_t kColumns = 8;

std::string LayoutText() {
  std::string text;
  for (size_t i = 0; kCharacters[i] != 0; ++i) {
    if (i > 0 && i % kColumns == 0)
      text += "\r\n";
    text += kCharacters[i];
  }
  return text;
}

// The character at a texel of the page, or 0 on the grid and outside the cells.
uint8_t CharacterAt(int32_t cw, int32_t ch, int32_t x, int32_t y, int32_t* cx, int32_t* cy) {
  const int32_t column = x / (cw + 1), row = y / (ch + 1);
  *cx = x % (cw + 1) - 1;
  *cy = y % (ch + 1) - 1;
  const size_t index = static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
  if (*cx < 0 || *cy < 0 || column >= kColumns || index >= std::strlen(kCharacters))
    return 0;
  return static_cast<uint8_t>(kCharacters[index]);
}

void Put16(std::string& s, uint32_t v) { s.append({static_cast<char>(v), static_cast<char>(v >> 8)}); }
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 24-bit BMP glyph page: a grid line before every cell, black glyphs, magenta elsewhere.
std::string BmpPage(int32_t cw, int32_t ch) {
  const int32_t rows = (static_cast<int32_t>(std::strlen(kCharacters)) + kColumns - 1) / kColumns;
  const int32_t w = kColumns * (cw + 1) + 1, h = rows * (ch + 1) + 1;
  const int32_t stride = (w * 3 + 3) & ~3;
  std::string out = "BM";
  Put32(out, static_cast<uint32_t>(54 + stride * h));
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  Put32(out, static_cast<uint32_t>(h));
  Put16(out, 1);
  Put16(out, 24);
  for (int i = 0; i < 6; ++i)
    Put32(out, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      int32_t cx, cy;
      const uint8_t c = CharacterAt(cw, ch, x, y, &cx, &cy);
      uint32_t rgb = 0xFF00FF;
      if (cx < 0 || cy < 0)
        rgb = 0x00FF00;
      else if (c != 0 && Ink(c, cx, cy))
        rgb = 0;
      row.append({static_cast<char>(rgb), static_cast<char>(rgb >> 8), static_cast<char>(rgb >> 16)});
    }
    row.resize(static_cast<size_t>(stride), '\0');
    out += row;
  }
  return out;
}

// A DXT3 page of one 256 x 256 tile: white glyphs, transparent elsewhere.
std::string DdsPage(int32_t cw, int32_t ch) {
  constexpr int32_t kSide = 256, kBlocks = kSide / 4;
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH | platform::DDSD_PIXELFORMAT;
  desc.width = desc.height = kSide;
  desc.pixelFormat = platform::MakeFourCcFormat(platform::kFourCcDxt3);
  desc.caps.caps = platform::DDSCAPS_TEXTURE;
  desc.caps.caps3 = 1u | 1u << 16;
  desc.caps.caps4 = 16u | static_cast<uint32_t>(kBlocks * kBlocks) << 16;
  uint8_t header[platform::kSurfaceDescBytes];
  platform::StoreSurfaceDesc(desc, header);
  std::string out = "DDS ";
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  for (int32_t by = 0; by < kBlocks; ++by)
    for (int32_t bx = 0; bx < kBlocks; ++bx) {
      uint8_t alpha[8] = {};
      for (int32_t i = 0; i < 16; ++i) {
        int32_t cx, cy;
        const uint8_t c = CharacterAt(cw, ch, bx * 4 + i % 4, by * 4 + i / 4, &cx, &cy);
        if (c != 0 && Ink(c, cx, cy))
          alpha[i / 2] |= static_cast<uint8_t>(0xF << (4 * (i % 2)));
      }
      out.append(reinterpret_cast<const char*>(alpha), sizeof alpha);
      Put16(out, 0xFFFF);
      Put16(out, 0xFFFF);
      Put32(out, 0);
    }
  return out;
}

void WriteFonts() {
  struct Page {
    const char* page;
    const char* layout;
    int32_t w, h;
    bool dds;
  };
  const Page pages[] = {
      {"f07x13", "f07x13", 7, 13, false},   {"f08x14s", "f08x14s", 8, 14, false},
      {"f12x22", "f12x22-bmp", 12, 22, false}, {"f38x38", "f38x38", 38, 38, false},
      {"f07x13", "f07x13", 7, 13, true},    {"f08x14", "f08x14", 8, 14, true},
      {"f38x38", "f38x38", 38, 38, true},   {"f10x18", "f10x18", 10, 18, true},
      {"F53x47", "f53x47", 51, 45, true},   {"Numbers", "Numbers", 12, 18, true},
      {"Numbers-small", "Numbers-small", 5, 9, true}, {"f12x22-clovek", "f12x22-clovek", 12, 22, true},
      {"f20x23-clovek", "f20x23", 20, 23, true},
  };
  fuzz::MakeDirectory("PICTURES");
  fuzz::MakeDirectory("PICTURES/FONTS");
  for (const Page& p : pages) {
    const std::string base = std::string("PICTURES/FONTS/") + p.page;
    fuzz::WriteFile(base + (p.dds ? ".dds" : ".bmp"), p.dds ? DdsPage(p.w, p.h) : BmpPage(p.w, p.h));
    fuzz::WriteFile(std::string("PICTURES/FONTS/") + p.layout + ".txt", LayoutText());
  }
}

void MakeDisplay() {
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  device->SetVideoMemory(16u << 20, 4u << 20);
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  gDisplay.CreateStagingSurfaces();
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = kScreenWidth;
  desc.height = kScreenHeight;
  desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_3DDEVICE;
  if (gDisplay.DirectDraw->CreateSurface(desc, gDisplay.BackBuffer.surface) != platform::DD_OK ||
      gDisplay.BackBuffer.Create(kScreenWidth, kScreenHeight, false) != 0)
    fuzz::Fail("no render target");
  SetTransparentColor();
  gBook.Init(&gDisplay.BackBuffer);
  gTarget = new cSurface;
  if (gTarget->Create(96, 48) != platform::DD_OK)
    fuzz::Fail("no surface");
}

void ResetState() {
  MarkupState& m = Markup();
  m.leftMargin = m.topMargin = m.penX = m.penY = 0;
  m.textAlpha = 200;
  m.bold = 0;
  m.style.defaultRGB = m.currentColour = 0x7BEF;
  m.style.defaultFont = m.currentFont = MarkupFont8x14();
  m.ScriptPath = "markup/";
}

// The variable table stays a table: names of at most 19 upper-case-or-other characters, each
// once, in the records before the first free one.
void CheckVariables() {
  std::set<std::string> names;
  const MarkupValue* records = MarkupVariables();
  for (int32_t i = 0; i < kCountVariableValue && records[i].name[0] != 0; ++i) {
    MOK_FUZZ_CHECK(std::memchr(records[i].name, 0, sizeof records[i].name) != nullptr);
    for (const char* c = records[i].name; *c; ++c)
      MOK_FUZZ_CHECK(!(*c >= 'a' && *c <= 'z'));
    MOK_FUZZ_CHECK(names.insert(records[i].name).second);
    MOK_FUZZ_CHECK(records[i].kind != kMarkupRef && records[i].kind != kMarkupIntRef &&
                   records[i].kind != kMarkupColour);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  WriteFonts();
  fuzz::MakeDirectory("markup");
  fuzz::WriteFile("markup/a.txt", "<@x='5'><IF(@x=5,'<RUN(b.txt)>','<BR>')><@seen.EXIS>");
  fuzz::WriteFile("markup/b.txt", "<@c=RGB(1,2,3)><@d=@c><FBIG></F><RUN(self.txt)>");
  fuzz::WriteFile("markup/self.txt", "<@depth=@depth><RUN(self.txt)>");
  MakeDisplay();
  LoadFonts();
  LoadPeopleFonts("clovek");
  // The pages must have loaded, or the inputs would be laid out with empty fonts.
  MOK_FUZZ_CHECK(MarkupFont8x14()->advance == 8 && MarkupFont8x14()->glyphTexture->firstTile);
  MOK_FUZZ_CHECK(FontOfPage("f08x14s.bmp")->advance == 8 && FontOfPage("f08x14s.bmp")->cellHeight == 14);
  SetMarkupErrorReporting(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool useTextureFonts = size > 0 && (data[0] & 1) != 0;
  ResetMarkupVariables();
  ClearMarkupError();
  const bool fatal = fuzz::RunGuarded([&] {
    ResetState();
    RunMarkupText(text);
    CheckVariables();

    ResetState();
    cMarkupScript object;
    int32_t width = 0, height = 0;
    const std::string formatted = FormatMarkupText(&object, text, 120, &width, &height, true, false);

    ResetState();
    gTarget->FillRect(0, nullptr);
    DrawMarkupText(gTarget, 4, 4, formatted, useTextureFonts);
    ResetState();
    DrawMarkupText(gTarget, -20, 40, text, !useTextureFonts);
    FlushFontBatches();
    CheckVariables();

    const std::string plain = StripMarkupTags(text);
    MOK_FUZZ_CHECK(plain.find('<') == std::string::npos);
  });
  // Mark-up errors are reported; nothing else may end the program.
  MOK_FUZZ_CHECK(!fatal);
  return 0;
}

}  // namespace markup_fuzz
