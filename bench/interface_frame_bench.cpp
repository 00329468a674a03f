// One interface frame of the in-game desktop at 1024 x 768 on the software display (5-6-5), set
// up as the panel tests set it up: the human main bar built by the script native with its
// minimap button, a group panel of a 100-soldier selection with its 24 unit icons, ten hero
// icons, the work icon of five idle workers, and the hint of an order button shown. A frame is
// the main loop's interface part: the desktop's refresh, Book::Input, UpdateMouse, then
// Book::UpdateDirty, Book::Draw and the hint drawn as the presentation draws it, while the mouse
// moves from one unit icon of the group panel to the next (one icon's look changes per frame).
// The peer is a plain blit of a 1024 x 768 picture of the same screen into the same back buffer.
// Goal: at most 2x the blit; the frame's time is printed beside it (information: under 2 ms).
//
// The once-a-second scan of the desktop (idle workers and heroes) over 1,000 live units of the
// local player, against a plain loop over the same units reading the same fields. Goal: at
// most 2x.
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
namespace {

constexpr int32_t kSelected = 100, kShownHeroes = 10, kIdleWorkers = 5, kLiveUnits = 1000;
constexpr int32_t kWorkerType = 2, kHeroType = 3;
constexpr int32_t kFirstSlot = 1;

// The panel tests' in-game desktop, made and taken down outside a test: its set-up and
// tear-down are the fixture's own.
class InterfaceScene : public paneltest::InGamePanelTest {
public:
  bool ready = false;
  // Why the scene is not ready.
  std::string problem = "the in-game desktop was not built";
  std::vector<std::pair<int32_t, int32_t>> iconPoints;

  InterfaceScene() {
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
  void TestBody() override {}

  static void Frame(const std::pair<int32_t, int32_t>& mouse) {
    gMouseX = static_cast<uint32_t>(mouse.first);
    gMouseY = static_cast<uint32_t>(mouse.second);
    gDesktop->Refresh();
    gBook.Input();
    UpdateMouse(gGame);
    gBook.UpdateDirty();
    gBook.Draw();
    if (gDisplay.ActiveHint != nullptr && GetDisplayServices().drawHint != nullptr) {
      gDisplay.BackBuffer.BeginScene();
      GetDisplayServices().drawHint(gDisplay.ActiveHint, mouse.first, mouse.second);
      gDisplay.BackBuffer.EndScene();
    }
  }
};

void BM_InterfaceFrame(benchmark::State& state) {
  GlobalStateScope scope(state);
  InterfaceScene scene;
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    InterfaceScene::Frame(scene.iconPoints[next]);
    next = (next + 1) % scene.iconPoints.size();
  }
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond);

// The peer: the screen of a frame kept as a picture and blitted whole into the back buffer.
void BM_InterfaceScreenBlit(benchmark::State& state) {
  GlobalStateScope scope(state);
  InterfaceScene scene;
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  InterfaceScene::Frame(scene.iconPoints[0]);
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
BENCHMARK(BM_InterfaceScreenBlit)->Unit(benchmark::kMicrosecond);

void BM_DesktopUnitScan(benchmark::State& state) {
  GlobalStateScope scope(state);
  InterfaceScene scene;
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  int32_t idle = 0;
  for (auto _ : state) {
    idle = gDesktop->ScanUnits();
    benchmark::DoNotOptimize(idle);
  }
  if (idle != kIdleWorkers)
    state.SkipWithError("the scan counted another number of idle workers");
}
BENCHMARK(BM_DesktopUnitScan)->Unit(benchmark::kMicrosecond);

// The peer: the same units and fields in a plain loop, counting instead of looking icons up.
void BM_PlainUnitLoop(benchmark::State& state) {
  GlobalStateScope scope(state);
  InterfaceScene scene;
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  const cPlayer* local = gGame.ConsolePlayer;
  int32_t idle = 0, heroes = 0;
  for (auto _ : state) {
    idle = heroes = 0;
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      const cSoldier* soldier = unit->soldier;
      if (!unit->IsAlive() || soldier == nullptr || soldier->OwnerPlayer != local)
        continue;
      if (soldier->PersonRow != nullptr && soldier->PersonRow->Type == 1 && soldier->IsIdle() && unit->insideHolder == 0)
        ++idle;
      if (soldier->HeroRow != nullptr)
        ++heroes;
    }
    benchmark::DoNotOptimize(idle);
    benchmark::DoNotOptimize(heroes);
  }
  if (idle != kIdleWorkers || heroes != kShownHeroes)
    state.SkipWithError(("the loop counted other numbers: " + std::to_string(idle) + " idle, " + std::to_string(heroes) + " heroes").c_str());
}
BENCHMARK(BM_PlainUnitLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench



