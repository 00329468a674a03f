// A menu frame of the paper desktop at 1024 x 768 (5-6-5, no presentation): a full-screen
// background paper with 40 elements: 32 image buttons of three pictures, 7 label pictures (texts
// drawn as pictures, so that no font set is needed and both sides blit the same bytes) and a
// value bar (its fill and the desktop's thermometer picture over it). Each frame is
// Book::Input (both passes with the buttons' hit tests, the re-rendering of what changed) and
// Book::Draw (the keyed composite of the paper onto the back buffer). Three frames: the mouse
// moving to the next button (two buttons change their look), the mouse still (nothing
// changes), and one button re-rendered. The peer is a plain redraw of the same screen every
// frame: the background and the 40 pictures blitted at the same places, keyed alike (the bar
// as a picture of its size).
// Goals: the moving frame under 2x the plain redraw and under 2 ms.
#include "Kelmarod/game.h"
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"
#include "papers2/book.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/video/dddevice.h"
#include "scripting/nativevariable.h"
#include "utils/inputstate.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

const std::string& WorkDirectory();

namespace {

constexpr int32_t kScreenW = 1024, kScreenH = 768;
constexpr int32_t kColumns = 8, kRows = 4, kButtonW = 96, kButtonH = 40;
constexpr int32_t kLabels = 7, kLabelW = 200, kLabelH = 24;
constexpr int32_t kBarX = 384, kBarY = 660, kBarW = 256, kBarH = 16;

void WriteBmp(const std::string& name, int32_t w, int32_t h, uint32_t colour, bool keyedCorners) {
  fixtures::BmpLayout layout;
  layout.width = w;
  layout.height = h;
  layout.bitsPerPixel = 24;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool corner = keyedCorners && (x < 4 || x >= w - 4) && (y < 4 || y >= h - 4);
      // Magenta is the paper key: the corners are holes.
      layout.pixels.push_back(corner ? 0xFF00FFu : colour + static_cast<uint32_t>((x * 3 + y) & 15));
    }
  std::ofstream(WorkDirectory() + "/" + name, std::ios::binary) << fixtures::WriteBmp(layout);
}

int32_t ButtonX(int i) { return 64 + (i % kColumns) * 116; }
int32_t ButtonY(int i) { return 160 + (i / kColumns) * 70; }
int32_t LabelX(int i) { return 40 + (i % 4) * 240; }
int32_t LabelY(int i) { return 500 + (i / 4) * 80; }

void NoOp(cComButton*) {}

// The display, the desktop and the menu paper, for one run.
struct MenuScene {
  bool ready = false;
  cPaper* paper = nullptr;
  std::vector<cComButton*> buttons;
  cComBar* bar = nullptr;

  MenuScene() {
    WriteBmp("menu_back.bmp", kScreenW, kScreenH, 0x203040, false);
    WriteBmp("menu_normal.bmp", kButtonW, kButtonH, 0x808000, true);
    WriteBmp("menu_over.bmp", kButtonW, kButtonH, 0xA0A000, true);
    WriteBmp("menu_pressed.bmp", kButtonW, kButtonH, 0x606000, true);
    WriteBmp("menu_label.bmp", kLabelW, kLabelH, 0xC0C0C0, true);
    WriteBmp("menu_bar.bmp", kBarW, kBarH, 0x40C040, true);
    // The desktop's thermometer, which the bar draws over its fill: a frame of opaque grey
    // around a clear middle.
    std::filesystem::create_directories(WorkDirectory() + "/script/image");
    std::vector<uint16_t> texels;
    for (int32_t y = 0; y < kBarH; ++y)
      for (int32_t x = 0; x < kBarW; ++x)
        texels.push_back(x < 3 || x >= kBarW - 3 || y < 3 || y >= kBarH - 3 ? 0xF888 : 0x0000);
    std::ofstream(WorkDirectory() + "/script/image/teplomerS.dds", std::ios::binary)
        << fixtures::WriteDds16(kBarW, kBarH, true, texels);
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    platform::SurfaceDesc desc;
    desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
    desc.width = kScreenW;
    desc.height = kScreenH;
    desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_3DDEVICE;
    RenderTarget& rt = gDisplay.BackBuffer;
    if (gDisplay.DirectDraw->CreateSurface(desc, rt.surface) != platform::DD_OK ||
        rt.Create(kScreenW, kScreenH, false) != 0)
      return;
    gBook.Init(&rt);
    gDarkening = 1.0f;
    gGame.Overlay.CommandMode = 0;
    gMouseX = gMouseY = 0;
    gMouseButtons = 0;
    gLastChar = 0;
    paper = gBook.NewPaper();
    paper->SetBackground("menu_back.bmp", 0, 0);
    for (int i = 0; i < kColumns * kRows; ++i) {
      cComButton* b = paper->AddImageButtonByName("menu_pressed.bmp", "menu_over.bmp", "menu_normal.bmp",
                                                  ButtonX(i), ButtonY(i), 0, 0, 0, 0, 0, 0, 0);
      b->OnClick = &NoOp;
      buttons.push_back(b);
    }
    for (int i = 0; i < kLabels; ++i)
      paper->AddPicture("menu_label.bmp", LabelX(i), LabelY(i), 0, 0, 1, 0);
    bar = paper->AddBar(0, 100, kBarW, kBarX, kBarY, 60, nullptr);
    paper->dirty = 1;
    // The first frames lay the paper out and render it whole.
    for (int i = 0; i < 2; ++i)
      Frame();
    ready = paper->shown && paper->NativeWidth() == kScreenW && gBook.thermometerImage &&
            bar->rect.Height() == kBarH;
  }
  ~MenuScene() {
    gBook.Clear();
    gBook.renderTarget = nullptr;
    gMouseX = gMouseY = 0;
    ResetDisplay();
  }
  static void Frame() {
    gBook.Input();
    gBook.Draw();
  }
  static void MouseAt(const cComButton* b) {
    gMouseX = static_cast<uint32_t>(b->x + kButtonW / 2);
    gMouseY = static_cast<uint32_t>(b->y + kButtonH / 2);
  }
};

void BM_MenuFrameMouseMoving(benchmark::State& state) {
  GlobalStateScope scope(state);
  MenuScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or menu set-up failed");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    MenuScene::MouseAt(scene.buttons[next]);
    next = (next + 1) % scene.buttons.size();
    MenuScene::Frame();
  }
}
BENCHMARK(BM_MenuFrameMouseMoving)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameStill(benchmark::State& state) {
  GlobalStateScope scope(state);
  MenuScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or menu set-up failed");
    return;
  }
  MenuScene::MouseAt(scene.buttons[5]);
  MenuScene::Frame();
  for (auto _ : state)
    MenuScene::Frame();
}
BENCHMARK(BM_MenuFrameStill)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameOneButton(benchmark::State& state) {
  GlobalStateScope scope(state);
  MenuScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or menu set-up failed");
    return;
  }
  MenuScene::MouseAt(scene.buttons[5]);
  MenuScene::Frame();
  for (auto _ : state) {
    scene.buttons[9]->Invalidate();
    MenuScene::Frame();
  }
}
BENCHMARK(BM_MenuFrameOneButton)->Unit(benchmark::kMicrosecond);

// The peer: every frame the background and the 40 pictures blitted, the pictures keyed.
void BM_MenuPlainBlit(benchmark::State& state) {
  GlobalStateScope scope(state);
  MenuScene scene;
  if (!scene.ready) {
    SkipRun(state, "display or menu set-up failed");
    return;
  }
  RenderTarget& rt = gDisplay.BackBuffer;
  cSurface* back = gBook.LoadImage("menu_back.bmp")->LoadSurface();
  cSurface* normal = gBook.LoadImage("menu_normal.bmp")->LoadSurface();
  cSurface* over = gBook.LoadImage("menu_over.bmp")->LoadSurface();
  cSurface* label = gBook.LoadImage("menu_label.bmp")->LoadSurface();
  cSurface* bar = gBook.LoadImage("menu_bar.bmp")->LoadSurface();
  if (!back || !normal || !over || !label || !bar) {
    SkipRun(state, "pictures not loaded");
    return;
  }
  const int32_t key = static_cast<int32_t>(GetSmallestPixelValue());
  normal->SetColorKey(key);
  over->SetColorKey(key);
  label->SetColorKey(key);
  bar->SetColorKey(key);
  const int32_t backKey = back->colorKey;
  back->colorKey = -1;
  size_t hovered = 0;
  for (auto _ : state) {
    rt.Blit(0, 0, back, nullptr);
    for (int i = 0; i < kColumns * kRows; ++i)
      rt.Blit(ButtonX(i), ButtonY(i), static_cast<size_t>(i) == hovered ? over : normal, nullptr);
    for (int i = 0; i < kLabels; ++i)
      rt.Blit(LabelX(i), LabelY(i), label, nullptr);
    rt.Blit(kBarX, kBarY, bar, nullptr);
    hovered = (hovered + 1) % (kColumns * kRows);
  }
  back->colorKey = backKey;
}
BENCHMARK(BM_MenuPlainBlit)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
