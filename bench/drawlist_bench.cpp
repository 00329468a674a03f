// The draw list of one frame: a view of 84 x 242 cells (1280 x 1024 at the smallest zoom) with
// 3,000 map things (1 x 1 trees and 2 x 2 and 3 x 3 rocks), 800 soldiers and 200 cells of lying
// shots, rebuilt as after a scroll (every cell visited, the front faces scanned, sorted, the
// see-through tests of world sprite mode 12) and reused as while nothing changes. The peer is
// std::sort of the same keys. A fourth benchmark rebuilds a view with 2,047 cells of lying shots,
// where every cell entry is looked for among all entries.
#include "Kelmarod/soldier.h"
#include "SGO/drawlist.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "fixtures/testmap.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kViewColumns = 84, kViewRows = 242;
constexpr int32_t kMapWidth = 120, kMapHeight = 320;
constexpr int32_t kViewColumn = 18, kViewRow = 40;
constexpr int kThings = 3000, kSoldiers = 800;

// The world's map with a scene in the view; everything is given back when it ends.
struct Scene {
  explicit Scene(int shotCells, int things, int soldiers) {
    cMapa& map = gWorld.mapa;
    map.Reset();
    map.W = kMapWidth;
    map.H = kMapHeight;
    map.SightGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
    map.SenseGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
    std::fill_n(map.SightGrid.get(), cMapa::kMaxWidth * cMapa::kMaxHeight, 1);
    Define(800, 1, 1, 1, 3); // tree
    Define(801, 0, 2, 2, 2); // rock
    Define(802, 0, 3, 3, 3); // boulder
    Define(803, 3, 1, 1, 2); // soldier
    savedMode = gDisplay.WorldRenderLevel;
    gDisplay.WorldRenderLevel = 12;

    std::minstd_rand random(20261216);
    auto freeCell = [&](int32_t& x, int32_t& y) {
      for (;;) {
        x = kViewColumn + static_cast<int32_t>(random() % kViewColumns);
        y = kViewRow + 4 + static_cast<int32_t>(random() % (kViewRows - 4));
        const MapCell& cell = map.Cell(x, y);
        if (cell.contents.thing == 0 && cell.contents.occupant == 0 && cell.shotBlock == 0)
          return;
      }
    };
    for (int placed = 0; placed < things;) {
      int32_t x, y;
      freeCell(x, y);
      const int32_t pick = static_cast<int32_t>(random() % 10);
      const int32_t id = pick < 8 ? 800 : pick == 8 ? 801 : 802;
      const int32_t size = id - 799;
      bool clear = true;
      map.VisitThingCells(x, y, size, size, false, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
        clear = clear && map.IsInsideMap(cx, cy) && map.Cell(cx, cy).contents.thing == 0 &&
                map.Cell(cx, cy).contents.occupant == 0;
      });
      if (!clear)
        continue;
      map.InsertVec(x, y, id, 1);
      ++placed;
    }
    for (int slot = 1; slot <= soldiers; ++slot) {
      int32_t x, y;
      freeCell(x, y);
      cUnit& unit = gWorld.objekty.units[slot];
      unit.flags = kUnitAlive;
      unit.inUse = 1;
      unit.animation = &gWorld.objekty.definitions[803];
      unit.cellX = x;
      unit.cellY = y;
      unit.direction = static_cast<uint8_t>(random() & 7);
      unit.visibleFootprintCells = 1;
      unit.soldier = new cSoldier;
      map.Cell(x, y).contents.occupant = static_cast<int16_t>(slot);
      units.push_back(slot);
    }
    for (int i = 0; i < shotCells; ++i) {
      int32_t x, y;
      freeCell(x, y);
      map.Cell(x, y).shotBlock = static_cast<uint16_t>(i + 1);
    }
    objects = things + soldiers + shotCells;

    const int32_t clip[4] = {kViewColumn - 10, kViewRow - 10,
                             std::min(kViewColumn + kViewColumns + 10, kMapWidth - 1),
                             std::min(kViewRow + kViewRows + 50, kMapHeight - 1)};
    std::copy(clip, clip + 4, gVisibleCellRect);
    gDrawList.originColumn = kViewColumn - 20;
    gDrawList.originRow = kViewRow - 30;
  }
  ~Scene() {
    // The slots as a new program has them: a later scene that places a unit in one of them
    // without setting its facing or position gets none of these soldiers'.
    for (int slot : units)
      fixtures::TestMap::GiveBackSlot(slot);
    for (int32_t id = 800; id <= 803; ++id)
      gWorld.objekty.definitions[id] = sObjectDefinition();
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
    gDisplay.WorldRenderLevel = savedMode;
    ViewUnchangedFlag = 0;
  }

  static void Define(int32_t id, int32_t kind, int8_t rows, int8_t cells, int8_t top) {
    sObjectDefinition& d = gWorld.objekty.definitions[id];
    d.id = id;
    d.kind = kind;
    d.Size_LT = rows;
    d.Size_RT = cells;
    d.Size_TOP = top;
  }

  // One frame of the world pass as far as the draw list goes; the scan leaves out the map's last
  // column and row.
  static void Frame() {
    gDrawList.Reset();
    if (!cDrawList::Valid()) {
      uint32_t counter = 0;
      const int32_t lastColumn = std::min(kViewColumn + kViewColumns + 9, kMapWidth - 2);
      const int32_t lastRow = std::min(kViewRow + kViewRows + 49, kMapHeight - 2);
      for (int32_t y = kViewRow - 10; y <= lastRow; ++y)
        for (int32_t x = kViewColumn - 10; x <= lastColumn; ++x)
          gDrawList.CollectVisibleObjects(x, y, false, counter);
    }
    gDrawList.Sort();
    gDrawList.Finish();
  }

  // Every object has one entry and the entries stand in key order.
  bool Check() const {
    if (gDrawList.count != objects)
      return false;
    for (int32_t i = 1; i < gDrawList.count; ++i)
      if (static_cast<int32_t>(gDrawList.entries[i].key) < static_cast<int32_t>(gDrawList.entries[i - 1].key))
        return false;
    return true;
  }

  std::vector<int> units;
  int objects = 0;
  int32_t savedMode = 0;
};

void Rebuild(benchmark::State& state, int shotCells, int things, int soldiers) {
  GlobalStateScope scope(state);
  Scene scene(shotCells, things, soldiers);
  ViewUnchangedFlag = 0;
  Scene::Frame();
  if (!scene.Check()) {
    SkipRun(state, "the draw list misses objects or is out of order");
    return;
  }
  for (auto _ : state) {
    ViewUnchangedFlag = 0;
    Scene::Frame();
  }
  state.counters["entries"] = gDrawList.count;
}

void BM_DrawListRebuild(benchmark::State& state) { Rebuild(state, 200, kThings, kSoldiers); }
BENCHMARK(BM_DrawListRebuild)->Unit(benchmark::kMicrosecond);

void BM_DrawListReuse(benchmark::State& state) {
  GlobalStateScope scope(state);
  Scene scene(200, kThings, kSoldiers);
  ViewUnchangedFlag = 0;
  Scene::Frame();
  const int32_t count = gDrawList.count;
  for (auto _ : state)
    Scene::Frame();
  if (gDrawList.count != count || !scene.Check())
    SkipRun(state, "the reused list changed");
}
BENCHMARK(BM_DrawListReuse)->Unit(benchmark::kMicrosecond);

// The peer: the keys of the rebuilt list, shuffled, sorted by std::sort.
void BM_DrawListKeysStdSort(benchmark::State& state) {
  GlobalStateScope scope(state);
  Scene scene(200, kThings, kSoldiers);
  ViewUnchangedFlag = 0;
  Scene::Frame();
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < gDrawList.count; ++i)
    keys.push_back(static_cast<int32_t>(gDrawList.entries[i].key));
  std::shuffle(keys.begin(), keys.end(), std::minstd_rand(7));
  std::vector<int32_t> work;
  for (auto _ : state) {
    work = keys;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_DrawListKeysStdSort)->Unit(benchmark::kMicrosecond);

void BM_DrawListRebuildLyingShots(benchmark::State& state) { Rebuild(state, 2047, kThings, kSoldiers); }
BENCHMARK(BM_DrawListRebuildLyingShots)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
