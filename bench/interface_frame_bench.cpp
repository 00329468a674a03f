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
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "globalstate.h"
#include "interfacescene.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench {
namespace {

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
  TimeScreenBlit(state);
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



