// A rectangle drag over 999 soldiers of the local player, rebuilt as every frame of the drag
// rebuilds it: the selection kept in order one insertion at a time (cGameOvl::AddUnit), against
// one std::sort of the same ids with the same comparator, and against the old way of a full
// stable sort after every insertion. The soldiers' keys (experience, heroes raised) are
// distinct, so all three must give one order; that is checked before timing. The figure is one
// whole rebuild of the 999.
#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kSoldiers = 999;

// The soldiers in slots 1 to 999, every tenth a hero, with distinct experience; the ids in the
// order the drawn-sprite list gives them (shuffled once).
struct DragScene {
  DragScene() {
    std::mt19937 random(23);
    std::vector<int32_t> experience(kSoldiers);
    std::iota(experience.begin(), experience.end(), 1);
    std::shuffle(experience.begin(), experience.end(), random);
    soldiers.resize(kSoldiers);
    for (int32_t i = 0; i < kSoldiers; ++i) {
      cUnit& unit = gWorld.objekty.units[i + 1];
      soldiers[i] = std::make_unique<cSoldier>();
      soldiers[i]->Zkusenost = experience[i] * 7;
      soldiers[i]->HeroRow = i % 10 == 0 ? &hero : nullptr;
      unit.soldier = soldiers[i].get();
      unit.inUse = 1;
      ids.push_back(i + 1);
    }
    std::shuffle(ids.begin(), ids.end(), random);
  }
  ~DragScene() {
    for (int32_t i = 0; i < kSoldiers; ++i) {
      gWorld.objekty.units[i + 1].soldier = nullptr;
      gWorld.objekty.units[i + 1].inUse = 0;
    }
  }
  cHeroType hero;
  std::vector<std::unique_ptr<cSoldier>> soldiers;
  std::vector<int32_t> ids;
};

bool Before(const int32_t& a, const int32_t& b) { return CompareSelectedUnits(&a, &b) < 0; }

std::vector<int32_t> Inserted(const std::vector<int32_t>& ids) {
  cGameOvl ovl;
  for (int32_t id : ids)
    ovl.AddUnit(id);
  return ovl.Selection;
}

std::vector<int32_t> SortedOnce(std::vector<int32_t> ids) {
  std::sort(ids.begin(), ids.end(), Before);
  return ids;
}

std::vector<int32_t> SortedPerInsertion(const std::vector<int32_t>& ids) {
  std::vector<int32_t> list;
  for (int32_t id : ids) {
    if (std::find(list.begin(), list.end(), id) != list.end())
      continue;
    list.push_back(id);
    std::stable_sort(list.begin(), list.end(), Before);
  }
  return list;
}

void BM_SelectionDragInsertions(benchmark::State& state) {
  GlobalStateScope scope(state);
  DragScene scene;
  const std::vector<int32_t> inserted = Inserted(scene.ids);
  if (inserted != SortedOnce(scene.ids) || inserted != SortedPerInsertion(scene.ids)) {
    SkipRun(state, "the insertions and the sorts gave different orders");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(Inserted(scene.ids).data());
}
BENCHMARK(BM_SelectionDragInsertions)->Unit(benchmark::kMicrosecond);

void BM_SelectionDragOneSort(benchmark::State& state) {
  GlobalStateScope scope(state);
  DragScene scene;
  for (auto _ : state)
    benchmark::DoNotOptimize(SortedOnce(scene.ids).data());
}
BENCHMARK(BM_SelectionDragOneSort)->Unit(benchmark::kMicrosecond);

void BM_SelectionDragSortPerInsertion(benchmark::State& state) {
  GlobalStateScope scope(state);
  DragScene scene;
  for (auto _ : state)
    benchmark::DoNotOptimize(SortedPerInsertion(scene.ids).data());
}
BENCHMARK(BM_SelectionDragSortPerInsertion)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
