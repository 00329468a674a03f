// Mark-up layout and drawing: FormatMarkupText and DrawMarkupText of a 2 KB help text with
// colours, font changes, a large first letter and an image with its bar, on the software display
// with the font set written as small glyph pages, against StripMarkupTags followed by a plain
// greedy wrap of the stripped text over the same glyph width (the least any layout must do).
// Target: the layout of the help text within 1 ms.
#include "directx/cursor.h"
#include "directx/font.h"
#include "directx/rendertarget.h"
#include "fixtures/displaytest.h"
#include "fixtures/fontpage.h"
#include "fixtures/texturewriters.h"
#include "papers2/book.h"
#include "papers2/markuplayout.h"
#include "platform/video/dddevice.h"
#include "platform/video/ddtypes.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

const std::string& WorkDirectory();

namespace {

constexpr int32_t kScreenW = 1024, kScreenH = 768, kTextWidth = 400;

// The help text: paragraphs of ordinary words with the tags a menu's help uses.
std::string HelpText() {
  const char* const words[] = {"the", "castle", "needs", "wood", "and", "stone", "before", "its", "walls",
                               "rise", "send", "peasants", "to", "the", "forest", "quickly"};
  std::string text = "<FBIG>T<FONT(12x22)>he <B>Help</B> of the game<BR><FSMA>";
  text += "<IMAG(help.dds,48,40,65)>";
  uint32_t seed = 7;
  while (text.size() < 2048) {
    for (int i = 0; i < 12; ++i) {
      seed = seed * 214013 + 2531011;
      text += words[(seed >> 16) % std::size(words)];
      text += ' ';
    }
    text += "<EGA(14)>gold</RGB> <RGB(120,200,255)>water</RGB> <FONT(8x14)>small print</F> ";
    if ((seed >> 20) % 3 == 0)
      text += "<BR>";
  }
  return text;
}

// The display, the font set and the desktop's screen, set up for one run and given back after.
struct MarkupScene {
  bool ready = false;
  cSurface target;
  MarkupScene() {
    namespace fs = std::filesystem;
    fs::create_directories(WorkDirectory() + "/PICTURES/FONTS");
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
    for (const Page& p : pages) {
      fixtures::FontPageLayout layout;
      layout.cellWidth = p.w;
      layout.cellHeight = p.h;
      layout.rows = {"abcdefg", "hijklmn", "opqrstu", "vwxyzTH", "e .,"};
      if (p.dds)
        layout.width = layout.height = 256;
      const std::string base = WorkDirectory() + "/PICTURES/FONTS/";
      std::ofstream(base + p.page + (p.dds ? ".dds" : ".bmp"), std::ios::binary)
          << (p.dds ? fixtures::FontPageDds(layout) : fixtures::FontPageBmp(layout));
      std::ofstream(base + p.layout + ".txt", std::ios::binary) << fixtures::FontLayoutText(layout);
    }
    // The help text's picture, 48 x 40 in one colour (a '/' in a tag is an operator, so the
    // picture lies in the work folder itself).
    std::ofstream(WorkDirectory() + "/help.dds", std::ios::binary)
        << fixtures::WriteDds16(48, 40, false, std::vector<uint16_t>(48 * 40, 0x07E0));
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    platform::SurfaceDesc desc;
    desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
    desc.width = kScreenW;
    desc.height = kScreenH;
    desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_3DDEVICE;
    RenderTarget& rt = gDisplay.BackBuffer;
    if (gDisplay.DirectDraw->CreateSurface(desc, rt.surface) != platform::DD_OK || rt.Create(kScreenW, kScreenH, false) != 0)
      return;
    rt.guardBandUsable = true;
    SetTransparentColor();
    LoadFonts();
    LoadPeopleFonts("clovek");
    gBook.Init(&rt);
    if (target.Create(kTextWidth + 40, 600) != platform::DD_OK || MarkupFont10x18()->advance != 10)
      return;
    ready = true;
  }
  ~MarkupScene() {
    target.Release();
    // The help text's picture holds a texture of this display: its record goes with it, or the
    // next run would move a freed texture to the front of the device's list.
    gBook.ClearImages();
    FreeFonts();
    gBook.renderTarget = nullptr;
    MarkupState& m = Markup();
    m.currentFont = m.style.defaultFont = nullptr;
    ResetDisplay();
  }
  static void StartState() {
    MarkupState& m = Markup();
    m.style.defaultFont = m.currentFont = MarkupFont10x18();
    m.style.defaultRGB = m.currentColour = 0xFFFF;
    m.bold = 0;
    m.textAlpha = 255;
  }
};

// Queued glyphs are forgotten: the flush is the caller's, once per frame.
void DropBatches() {
  for (cFont& font : gFonts)
    font.vertexCount = font.indexCount = 0;
}

void BM_MarkupFormatHelp(benchmark::State& state) {
  GlobalStateScope scope(state);
  MarkupScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  const std::string text = HelpText();
  cMarkupScript object;
  int32_t lines = 0;
  for (auto _ : state) {
    MarkupScene::StartState();
    int32_t w = 0, h = 0;
    benchmark::DoNotOptimize(FormatMarkupText(&object, text, kTextWidth, &w, &h, true, false));
    lines = h;
  }
  state.counters["height"] = lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupFormatHelp)->Unit(benchmark::kMicrosecond);

void BM_MarkupDrawHelp(benchmark::State& state) {
  GlobalStateScope scope(state);
  MarkupScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or font set-up failed");
    return;
  }
  MarkupScene::StartState();
  cMarkupScript object;
  int32_t w = 0, h = 0;
  const std::string formatted = FormatMarkupText(&object, HelpText(), kTextWidth, &w, &h, true, false);
  for (auto _ : state) {
    MarkupScene::StartState();
    DrawMarkupText(&scene.target, 20, 0, formatted, true);
    DropBatches();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(formatted.size()));
}
BENCHMARK(BM_MarkupDrawHelp)->Unit(benchmark::kMicrosecond);

// The peer: the tags stripped, then lines filled word by word with one glyph width.
void BM_MarkupStripAndGreedyWrap(benchmark::State& state) {
  const std::string text = HelpText();
  constexpr int32_t kCell = 10;
  for (auto _ : state) {
    const std::string plain = StripMarkupTags(text);
    std::string out;
    out.reserve(plain.size() + plain.size() / 8);
    int32_t x = 0;
    size_t word = 0;
    while (word < plain.size()) {
      size_t end = plain.find(' ', word);
      if (end == std::string::npos)
        end = plain.size();
      const auto w = static_cast<int32_t>(end - word) * kCell;
      if (x > 0 && x + w > kTextWidth) {
        out += '\n';
        x = 0;
      }
      out.append(plain, word, end - word);
      out += ' ';
      x += w + kCell;
      word = end + 1;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkupStripAndGreedyWrap)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
