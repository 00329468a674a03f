// The scene of the interface frame benchmarks: the panel tests' in-game desktop with the human
// main bar and its minimap button, a group panel of a 100-soldier selection with its 24 unit
// icons, ten hero icons, the work icon of five idle workers and the hint of an order button
// shown, over 1,000 live soldiers of the local player. The screen and the world's side are the
// caller's (1024 x 768 on 64 x 64 cells unless asked).
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "directx/display.h"
#include "papers2/combutton.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/gamemouse.h"
#include "papers2/interface/uniticons.h"
#include "papers2/book.h"
#include "papers2/paper.h"
#include "utils/inputstate.h"
#include "utils/timer.h"
#include "papers2/panel_fixture.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

constexpr int32_t kSelected = 100, kShownHeroes = 10, kIdleWorkers = 5, kLiveUnits = 1000;
constexpr int32_t kWorkerType = 2, kHeroType = 3;
constexpr int32_t kFirstSlot = 1;

// The panel tests' in-game desktop, made and taken down outside a test: its set-up and
// tear-down are the fixture's own.
class InterfaceScene : public paneltest::InGamePanelTest {
public:
  // Set before the fixture's set-up reads it through Screen().
  ScreenSize screen;
  bool ready = false;
  // Why the scene is not ready.
  std::string problem = "the in-game desktop was not built";
  std::vector<std::pair<int32_t, int32_t>> iconPoints;

  explicit InterfaceScene(int32_t mapSide = 64, ScreenSize size = {1024, 768})
      : paneltest::InGamePanelTest(mapSide), screen(size) {
    dir.WriteFile("PICTURES/white.bmp", paneltest::Picture(66, 66, 0xFFFFFF));
    dir.WriteFile("script/image/IkonForHero.bmp", paneltest::Picture(84, 86, 0x303030));
    dir.WriteFile("script/image/IkonForWork.bmp", paneltest::Picture(84, 86, 0x303030));
    SetUp();
    if (gDesktop == nullptr || gGame.ConsolePlayer == nullptr)
      return;
    map.PersonRow(1)->IkonFile = "white.bmp";
    cPersonType& worker = *map.PersonRow(kWorkerType);
    worker.Type = 1;
    worker.Race = &humans;
    worker.IkonFile = "white.bmp";
    humans.Id_Work = kWorkerType;
    map.PersonRow(kHeroType)->IkonFile = "white.bmp";
    ShowBar();

    // 1,000 live soldiers of the local player: the selection, the heroes (a hero row of its
    // own for each), the idle workers and busy workers for the rest.
    paneltest::MakeTable(gGame.HeroTypes, gGame.HeroTypeCount, kShownHeroes);
    int32_t slot = kFirstSlot;
    const auto cell = [](int32_t n) { return std::pair<int32_t, int32_t>{2 + n % 60, 2 + n / 60}; };
    for (int32_t i = 0; i < kLiveUnits; ++i, ++slot) {
      const auto [x, y] = cell(i);
      const bool selected = i < kSelected, hero = !selected && i < kSelected + kShownHeroes;
      const bool idleWorker = !selected && !hero && i < kSelected + kShownHeroes + kIdleWorkers;
      cUnit& unit = Soldier(slot, x, y, 1, selected ? 1 : hero ? kHeroType : kWorkerType);
      if (hero)
        unit.soldier->HeroRow = gGame.HeroTypes[1 + i - kSelected].Get();
      if (!selected && !hero && !idleWorker)
        unit.orders.Push(18, 5 | 5 << 16, 0, 4);
    }
    for (int32_t i = 0; i < kSelected; ++i)
      gGame.SelectUnit(kFirstSlot + i, i == 0);
    // The scan of the next second makes the hero icons and the work icon; they slide in.
    RunFor(1500);
    const cBookMan* panel = gDesktop->currentPanel;
    if (panel == nullptr || !panel->Is("cBookManMultiSoldier"))
      return;
    const auto& group = *static_cast<const cBookManMultiSoldier*>(panel);
    const cPaper* paper = gDesktop->PanelPaper();
    const float sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
    const float sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
    for (const UnitIconSlot& icon : group.icons)
      if (icon.button != nullptr)
        iconPoints.emplace_back(paper->x + static_cast<int32_t>(static_cast<float>(icon.button->x + icon.size / 2) * sx),
                                paper->y + static_cast<int32_t>(static_cast<float>(icon.button->y + icon.size / 2) * sy));
    // The hint of the first order button, shown by resting the mouse there; the icons have no
    // hint of their own, so it stays while the mouse moves over them.
    const auto order = SlotPoint(0, 0);
    Mouse(platform::WM_MOUSEMOVE, 0, order.first, order.second);
    RunFor(300);
    // Frames run without the game clock: none of them may be the first of a second, whose
    // refresh scans the units.
    if (gGameClock.framesThisSecond == 1)
      Pass();
    const std::pair<bool, const char*> checks[] = {
        {iconPoints.size() == static_cast<size_t>(cBookManMultiSoldier::kIcons), "not 24 unit icons"},
        {gDesktop->workIcon != nullptr && gDesktop->shownIdleWorkers == kIdleWorkers, "no work icon of 5"},
        {gDisplay.ActiveHint != nullptr, "no hint shown"},
        {gDesktop->minimapButton != nullptr, "no minimap button"},
        {gGameClock.framesThisSecond != 1, "on the first frame of a second"}};
    for (const auto& [met, failure] : checks)
      if (!met) {
        problem = failure;
        return;
      }
    ready = true;
  }
  ~InterfaceScene() override { TearDown(); }
  ScreenSize Screen() const override { return screen; }
  void TestBody() override {}

  // The idle pass's interface part with the mouse at the point.
  static void Input(const std::pair<int32_t, int32_t>& mouse) {
    gMouseX = static_cast<uint32_t>(mouse.first);
    gMouseY = static_cast<uint32_t>(mouse.second);
    gDesktop->Refresh();
    gBook.Input();
    UpdateMouse(gGame);
    gBook.UpdateDirty();
  }

  static void Frame(const std::pair<int32_t, int32_t>& mouse) {
    Input(mouse);
    gBook.Draw();
    if (gDisplay.ActiveHint != nullptr && GetDisplayServices().drawHint != nullptr) {
      gDisplay.BackBuffer.BeginScene();
      GetDisplayServices().drawHint(gDisplay.ActiveHint, mouse.first, mouse.second);
      gDisplay.BackBuffer.EndScene();
    }
  }
};

// The peer of the frames: the back buffer as the last frame left it, kept as a picture and
// blitted whole into the back buffer.
inline void TimeScreenBlit(benchmark::State& state) {
  RenderTarget& back = gDisplay.BackBuffer;
  cSurface picture;
  if (picture.Create(back.width, back.height) != 0) {
    SkipRun(state, "no picture surface");
    return;
  }
  picture.colorKey = -1;
  picture.Blit(0, 0, &back, nullptr);
  for (auto _ : state)
    back.Blit(0, 0, &picture, nullptr);
  picture.Release();
}

} // namespace bench
