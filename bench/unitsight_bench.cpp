// Units' sight on the fog: 150 soldiers of the world, sight 10 to 20, each crossing into the
// next cell once per round through cUnit::UpdateSight (both grids: sight and sense), against
// plain increments of as many 16-bit counters as a full recount of the two circles of each move
// touches on both grids (the memory traffic of the same counting without any geometry). The
// figure is one round of 150 crossings.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int kCrossings = 150;
constexpr int32_t kMargin = 30;
constexpr int32_t kFirstSlot = 100;

// Rows of one circle of the fog's walk: for each row its length in cells.
std::vector<int32_t> CircleRows(int32_t r) {
  std::vector<int32_t> rows;
  const int64_t limit = 4 * static_cast<int64_t>(r) * r;
  for (int64_t i = -2 * r - 2; i < 2 * r + 2; ++i) {
    int32_t n = 0;
    for (int64_t j = -2 * r - 2; j < 2 * r + 2; ++j)
      n += i * i + j * j <= limit ? 1 : 0;
    if (n > 0)
      rows.push_back(n);
  }
  return rows;
}

// The world's map at full size with its sight grids, 150 soldiers on it and the person types
// they are of; everything is given back at the end.
struct SightWorld {
  SightWorld() : random(20261216) {
    cMapa& map = gWorld.mapa;
    map.Reset();
    map.W = cMapa::kMaxWidth;
    map.H = cMapa::kMaxHeight;
    if (!map.SightGrid)
      map.SightGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
    if (!map.SenseGrid)
      map.SenseGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
    row = AdoptRef(new cPersonType);
    row->Typ_human = 1;
    gGame.Timers.Calendar = 12 * 3600;
    for (int i = 0; i < kCrossings; ++i) {
      cUnit& unit = gWorld.objekty.units[kFirstSlot + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(kFirstSlot + i);
      unit.lifted = 0;
      unit.soldier = new cSoldier;
      unit.soldier->PersonRow = row.Get();
      unit.soldier->CurrentProps.properties[4] = 10 + i % 11;
      unit.cellX = static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin));
      unit.cellY = static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin));
      unit.UpdateSight(true, -1, -1, -1, -1);
      units.push_back(&unit);
    }
  }
  ~SightWorld() {
    for (cUnit* unit : units) {
      unit->UpdateSight(false, -1, -1, -1, -1);
      unit->Clear();
      unit->lifted = 1;
      unit->cellX = unit->cellY = 0;
    }
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
  }
  // Every soldier crosses into a neighbouring cell, turning back at the margin.
  void Round() {
    const cMapa& map = gWorld.mapa;
    for (cUnit* unit : units) {
      const int dir = static_cast<int>(random() & 7);
      MapCoord to;
      map.Step(to, unit->cellX, unit->cellY, dir, 1);
      if (to.x < kMargin || to.x >= map.W - kMargin || to.y < kMargin || to.y >= map.H - kMargin)
        map.Step(to, unit->cellX, unit->cellY, dir, -1);
      const int32_t ox = unit->cellX, oy = unit->cellY;
      unit->cellX = to.x;
      unit->cellY = to.y;
      unit->UpdateSight(true, ox, oy, -1, -1);
    }
  }
  std::minstd_rand random;
  cRefPtr<cPersonType> row;
  std::vector<cUnit*> units;
};

void BM_UnitSightCrossings(benchmark::State& state) {
  GlobalStateScope scope(state);
  SightWorld world;
  for (auto _ : state)
    world.Round();
  state.SetItemsProcessed(state.iterations() * kCrossings);
}
BENCHMARK(BM_UnitSightCrossings)->Unit(benchmark::kMicrosecond);

// The same soldiers' radii: per crossing, the old and the new circle added and taken away on two
// grids, as runs of counters in rows of the grid.
void BM_UnitSightPlainIncrements(benchmark::State& state) {
  GlobalStateScope scope(state);
  std::vector<std::vector<int32_t>> circles;
  for (int i = 0; i < kCrossings; ++i)
    circles.push_back(CircleRows(10 + i % 11));
  auto sight = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  auto sense = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  std::minstd_rand random(20261216);
  std::vector<int32_t> origins;
  for (int i = 0; i < kCrossings; ++i)
    origins.push_back(static_cast<int32_t>((kMargin + random() % 400) * cMapa::kMaxWidth + kMargin + random() % 400));
  for (auto _ : state) {
    for (int u = 0; u < kCrossings; ++u) {
      const int32_t origin = origins[static_cast<size_t>(u)];
      for (uint16_t* grid : {sight.get(), sense.get()}) {
        int32_t at = origin;
        for (int32_t n : circles[static_cast<size_t>(u)]) {
          for (int32_t k = 0; k < n; ++k)
            ++grid[at + k];
          at += cMapa::kMaxWidth;
        }
        at = origin + 1;
        for (int32_t n : circles[static_cast<size_t>(u)]) {
          for (int32_t k = 0; k < n; ++k)
            --grid[at + k];
          at += cMapa::kMaxWidth;
        }
      }
    }
    benchmark::DoNotOptimize(sight.get());
    benchmark::DoNotOptimize(sense.get());
  }
  state.SetItemsProcessed(state.iterations() * kCrossings);
}
BENCHMARK(BM_UnitSightPlainIncrements)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
