// The path search on a full-size map: one unit's search from corner to corner of a 512 x 517
// map with 15 % blocked cells, and the same on a map of walls every 24 rows with two gaps each,
// against a plain A* over the same cells with the same step costs and heuristic (arrays of costs
// with generation stamps, a std::priority_queue with lazy deletion, passability tested when a
// cell is generated) and against Dijkstra's search, which gives the least cost.
#include "ai/astar.h"
#include "fixtures/staggeredmap.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kW = 512, kH = 517;
constexpr uint32_t kSlot = 5;
constexpr MapCoord kFrom{10, 12}, kTo{500, 505};

enum MapKind { kOpen = 0, kWalls = 1 };

struct SearchWorld {
  fixtures::StaggeredMap world{kW, kH};
  explicit SearchWorld(MapKind kind) {
    std::mt19937 random(11);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        bool blocked = false;
        if (kind == kOpen)
          blocked = random() % 100 < 15;
        else
          blocked = y % 24 < 2 && y > 20 && (x % 256 < 120 || x % 256 > 126);
        if (blocked && !((x == kFrom.x && y == kFrom.y) || (x == kTo.x && y == kTo.y)))
          world.map.Cell(x, y).terrainType = 9;
      }
    world.Walker(kSlot, kFrom.x, kFrom.y);
  }
};

float Distance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

// A plain A* (weight w on the heuristic; 0 is Dijkstra): the cost of the path found.
double PlainSearch(const cMapa& map, double weight, int64_t& closed) {
  static std::vector<double> g(static_cast<size_t>(kW) * kH);
  static std::vector<uint32_t> seen(static_cast<size_t>(kW) * kH), done(static_cast<size_t>(kW) * kH);
  static uint32_t generation = 0;
  ++generation;
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  const int32_t start = kFrom.y * kW + kFrom.x;
  g[start] = 0;
  seen[start] = generation;
  open.push({weight * Distance(kFrom.x, kFrom.y, kTo.x, kTo.y), start});
  closed = 0;
  while (!open.empty()) {
    const int32_t index = open.top().second;
    open.pop();
    if (done[index] == generation)
      continue;
    done[index] = generation;
    ++closed;
    const int32_t x = index % kW, y = index / kW;
    if (x == kTo.x && y == kTo.y)
      return g[index];
    for (int d = 0; d < 8; ++d) {
      const int32_t nx = x + GridDirTable[RowParity(y)][d][0], ny = y + GridDirTable[RowParity(y)][d][1];
      if (!map.IsInsideMap(nx, ny))
        continue;
      const int32_t n = ny * kW + nx;
      if (done[n] == generation || !map.IsCellPassable(nx, ny, static_cast<int32_t>(kSlot), true, 0, 0))
        continue;
      const double cost = g[index] + 0.01 + Distance(x, y, nx, ny);
      if (seen[n] != generation || cost < g[n]) {
        seen[n] = generation;
        g[n] = cost;
        open.push({cost + weight * Distance(nx, ny, kTo.x, kTo.y), n});
      }
    }
  }
  return -1;
}

void BM_SpecAStar(benchmark::State& state) {
  GlobalStateScope scope(state);
  SearchWorld setup(static_cast<MapKind>(state.range(0)));
  cAStar search;
  float cost = 0;
  for (auto _ : state) {
    search.Start(kSlot, kFrom.x, kFrom.y, kTo.x, kTo.y, 1, 0, 0, 10000);
    sAStarNode* result = nullptr;
    if (search.Run(1 << 30, 1 << 30, result) != cAStar::kFound)
      SkipRun(state, "no path");
    cost = result != nullptr ? result->g : 0;
    benchmark::DoNotOptimize(result);
  }
  double optimum = 0;
  int64_t closed = 0;
  optimum = PlainSearch(*setup.world.map, 0, closed);
  state.counters["cost_over_optimum"] = cost / optimum;
  search.Reset();
}

void BM_PlainAStar(benchmark::State& state) {
  GlobalStateScope scope(state);
  SearchWorld setup(static_cast<MapKind>(state.range(0)));
  const double weight = state.range(1) / 10.0;
  int64_t closed = 0;
  double cost = 0;
  for (auto _ : state) {
    cost = PlainSearch(*setup.world.map, weight, closed);
    benchmark::DoNotOptimize(cost);
  }
  state.counters["closed"] = static_cast<double>(closed);
  state.counters["cost"] = cost;
}

BENCHMARK(BM_SpecAStar)->Arg(kOpen)->Arg(kWalls)->Unit(benchmark::kMillisecond);
// Weight 1.5 is the same heuristic as the search; 0 is Dijkstra's search.
BENCHMARK(BM_PlainAStar)
    ->Args({kOpen, 15})
    ->Args({kOpen, 0})
    ->Args({kWalls, 15})
    ->Args({kWalls, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
