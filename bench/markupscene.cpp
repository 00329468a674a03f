/*
 * Builds a complete drawing environment for the mark-up benchmarks out of files it writes itself,
 * then takes it apart again. The constructor writes font pages and a picture to the work folder,
 * sets up the global display, loads the fonts from those files and sets ready last. The global
 * display, book, fonts and mark-up state are shared with the code being timed, so the destructor
 * clears them for the next run. StartState needs the fonts loaded and is called before each layout
 * or draw.
 */
#include "markupscene.h"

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
#include "benchmarks.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bench {

MarkupScene::MarkupScene() {
  namespace fs = std::filesystem;
  fs::create_directories(WorkDirectory() + "/PICTURES/FONTS");
  // Page and layout names are separate because they can differ: f12x22.bmp goes with
  // f12x22-bmp.txt, and f20x23-clovek.dds with f20x23.txt.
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
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before LoadFonts runs.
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
  // Leaving here or at the later check keeps ready false, yet the destructor still runs, since the
  // constructor has returned normally.
  if (gDisplay.DirectDraw->CreateSurface(desc, rt.surface) != platform::DD_OK || rt.Create(kScreenW, kScreenH, false) != 0)
    return;
  rt.guardBandUsable = true;
  SetTransparentColor();
  LoadFonts();
  LoadPeopleFonts("clovek");
  gBook.Init(&rt);
  // The advance must match the 10-pixel cell written for f10x18 above.
  if (target.Create(kTargetW, kTargetH) != platform::DD_OK || MarkupFont10x18()->advance != 10)
    return;
  ready = true;
}

MarkupScene::~MarkupScene() {
  target.Release();
  // The help text's picture holds a texture of this display: its record goes with it, or the
  // next run would move a freed texture to the front of the device's list.
  gBook.ClearImages();
  FreeFonts();
  gBook.renderTarget = nullptr;
  // The mark-up state outlives the scene, so its font pointers would dangle after FreeFonts.
  MarkupState& m = Markup();
  m.currentFont = m.style.defaultFont = nullptr;
  ResetDisplay();
}

// Resets both default and current values, so that tags met in one pass do not carry over into the
// next.
void MarkupScene::StartState() {
  MarkupState& m = Markup();
  m.style.defaultFont = m.currentFont = MarkupFont10x18();
  m.style.defaultRGB = m.currentColour = 0xFFFF;
  m.bold = 0;
  m.textAlpha = 255;
}

} // namespace bench
