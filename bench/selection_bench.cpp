// A rectangle drag over 999 soldiers of the local player, rebuilt as every frame of the drag
// rebuilds it: the selection kept in order one insertion at a time (cGameOvl::AddUnit), against
// one std::sort of the same ids with the same comparator, and against the old way of a full
// stable sort after every insertion. The soldiers' keys (experience, heroes raised) are
// distinct, so all three must give one order; that is checked before timing. The figure is one
// whole rebuild of the 999.
//
// The hover hit test over the 999 sprites a frame drew: the game view's test (the rectangle
// first, the texel only under the mouse) against reading every listed sprite's texel under the
// mouse; both must find the same unit at every mouse point, which is checked before timing. The
// figure is one pass over 200 mouse points.
#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"
#include "papers2/interface/gamemouse.h"
#include "platform/video/dddevice.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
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

// 999 sprites of 48 x 48 pixels, opaque inside their disc, drawn over a 1280 x 1024 screen at
// random places (overlapping, as soldiers stand), and 200 random mouse points.
struct HoverScene {
  HoverScene() {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    device->SetVideoMemory(1u << 30, 0);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    constexpr int32_t kSide = 48;
    std::vector<uint16_t> pixels(kSide * kSide, 0x0F0F);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        if ((2 * x + 1 - kSide) * (2 * x + 1 - kSide) + (2 * y + 1 - kSide) * (2 * y + 1 - kSide) <= kSide * kSide)
          pixels[static_cast<size_t>(y * kSide + x)] = 0xFF0F;
    dir.WriteFile("disc.dds", fixtures::WriteDds16(kSide, kSide, true, pixels));
    texture = gDisplay.CreateTexture("disc.dds", nullptr);
    std::mt19937 random(31);
    for (int32_t i = 1; i <= kSoldiers; ++i) {
      DrawnUnit d;
      const auto x = static_cast<int32_t>(random() % (1280 - kSide)), y = static_cast<int32_t>(random() % (1024 - kSide));
      const int32_t r[4] = {x, y, x + kSide, y + kSide};
      const int32_t src[4] = {0, 0, kSide, kSide};
      std::copy(r, r + 4, d.destination);
      std::copy(src, src + 4, d.source);
      d.unit = &gWorld.objekty.units[i];
      d.texture = texture;
      drawn.push_back(d);
    }
    for (int32_t i = 0; i < 200; ++i)
      mice.push_back({static_cast<int32_t>(random() % 1280), static_cast<int32_t>(random() % 1024)});
  }
  ~HoverScene() { ResetDisplay(); }

  fixtures::TempDirectory dir;
  cTexture* texture = nullptr;
  std::vector<DrawnUnit> drawn;
  std::vector<std::pair<int32_t, int32_t>> mice;
};

// Every listed sprite's texel under the mouse, the first opaque one giving the unit.
int32_t ReadEveryTexel(const std::vector<DrawnUnit>& list, int32_t mx, int32_t my) {
  for (const DrawnUnit& d : list) {
    FloatRect dest{static_cast<float>(d.destination[0]), static_cast<float>(d.destination[1]),
                   static_cast<float>(d.destination[2]), static_cast<float>(d.destination[3])};
    const FloatRect source{static_cast<float>(d.source[0]), static_cast<float>(d.source[1]),
                           static_cast<float>(d.source[2]), static_cast<float>(d.source[3])};
    if ((static_cast<cTexture*>(d.texture)->GetPixelColor(dest, &source, mx, my) >> 24) == 0xFF)
      return static_cast<int32_t>(d.unit->slotIndex);
  }
  return 0;
}

void BM_HoverHitTest(benchmark::State& state) {
  GlobalStateScope scope(state);
  HoverScene scene;
  int32_t found = 0;
  for (const auto& [x, y] : scene.mice) {
    const int32_t id = SpriteUnderMouse(scene.drawn, x, y);
    if (id != ReadEveryTexel(scene.drawn, x, y)) {
      SkipRun(state, "the hit test and the texel reader found different units");
      return;
    }
    found += id != 0;
  }
  if (found == 0) {
    SkipRun(state, "no mouse point was over a sprite");
    return;
  }
  for (auto _ : state)
    for (const auto& [x, y] : scene.mice)
      benchmark::DoNotOptimize(SpriteUnderMouse(scene.drawn, x, y));
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond);

void BM_HoverEveryTexel(benchmark::State& state) {
  GlobalStateScope scope(state);
  HoverScene scene;
  for (auto _ : state)
    for (const auto& [x, y] : scene.mice)
      benchmark::DoNotOptimize(ReadEveryTexel(scene.drawn, x, y));
}
BENCHMARK(BM_HoverEveryTexel)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
