// Generating the navigation data of a full-size maze map (512 x 517, walls every 24 rows with
// two gaps each, as the path-search benchmark draws it), seeded as the map loader seeds it: key
// buildings on a lattice for 229 regions, or the random cells alone for 50. The whole
// generation and the routes alone, against one plain Dijkstra flood per region over the same
// cells (std::priority_queue), and one route refresh as the world update runs it during play.
// Before timing, the regions are counted and the validity of a sample of pairs is compared with
// the route search of each pair.
#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "ai/globalmapastardata.h"
#include "ai/navupkeep.h"
#include "fixtures/staggeredmap.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <queue>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kW = 512, kH = 517;

class NavWorld {
public:
  explicit NavWorld(int32_t regions) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (y % 24 < 2 && y > 20 && (x % 256 < 120 || x % 256 > 126))
          world.map.Cell(x, y).terrainType = 9;
    if (regions > 50) {
      // Key buildings 22 columns and 44 rows apart: more than 30 cells between neighbours, so
      // each gives a region until the table is full.
      cBuildingType& key = world.map.DefineBuildingType(5, nullptr);
      key.tag = 1u << 4;
      int32_t slot = 1;
      for (int32_t y = 12; y < kH - 8; y += 44)
        for (int32_t x = 6; x < kW - 8; x += 22) {
          cUnit& unit = world.map.PlaceUnit(slot++, x, y, nullptr, fixtures::TestMap::Part::Building);
          unit.building->buildingType = &key;
          world.map.JoinWorldList(unit);
        }
    }
    nav.Generate();
  }
  ~NavWorld() {
    nav.Reset();
    gWorld.buildingListHead = nullptr;
  }
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  int32_t Regions() const {
    int32_t n = 0;
    for (int32_t i = nav.regions[0].next; i != 0; i = nav.regions[i].next)
      ++n;
    return n;
  }
  void ClearRoutes() {
    for (sNavRegion& region : nav.regions)
      region.routes.clear();
  }
  // Every k-th pair computed again by the route search of that pair: the number of pairs whose
  // validity differs.
  int32_t CheckSample(int32_t every) {
    int32_t pair = 0, differ = 0;
    for (uint32_t i = 1; i < static_cast<uint32_t>(cGlobalMapAStarData::kRegions); ++i)
      for (uint32_t j = i + 1; j < static_cast<uint32_t>(cGlobalMapAStarData::kRegions); ++j) {
        if (nav.regions[i].id == 0 || nav.regions[j].id == 0 || nav.regions[i].kind != nav.regions[j].kind)
          continue;
        if (pair++ % every != 0)
          continue;
        const uint8_t built = nav.GetRoute(i, j).valid;
        nav.ComputeRoute(i, j);
        if (nav.GetRoute(i, j).valid != built)
          ++differ;
      }
    return differ;
  }

  // FNV-1a over every route in pair order (ids, flag, waypoints): what the navigation file holds
  // beside the seeds, so two builds with the same hash write the same file.
  uint64_t RouteHash() const {
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](int32_t v) {
      for (int i = 0; i < 4; ++i) {
        h ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        h *= 1099511628211ull;
      }
    };
    for (int32_t i = 1; i < cGlobalMapAStarData::kRegions; ++i)
      for (const auto& [j, route] : nav.regions[i].routes) {
        add(i);
        add(j);
        add(route.valid);
        add(static_cast<int32_t>(route.waypoints.size()));
        for (const NavPoint& p : route.waypoints) {
          add(p.x);
          add(p.y);
        }
      }
    return h;
  }

  fixtures::StaggeredMap world{kW, kH};
  fixtures::NavProbes probes{world};
  cGlobalMapAStarData& nav = world.map->regionData;
};

bool Checked(benchmark::State& state, NavWorld& world) {
  const int32_t expected = static_cast<int32_t>(state.range(0));
  if (world.Regions() != expected) {
    state.SkipWithError("the seeding gave another number of regions");
    return false;
  }
  if (world.CheckSample(expected > 50 ? 400 : 40) != 0) {
    state.SkipWithError("a pair's validity differs from its route search");
    return false;
  }
  return true;
}

void BM_NavBuild(benchmark::State& state) {
  GlobalStateScope scope(state);
  NavWorld world(static_cast<int32_t>(state.range(0)));
  if (!Checked(state, world))
    return;
  for (auto _ : state)
    world.nav.Generate();
  state.counters["pairs"] = world.nav.CountRoutePairs();
  char label[32];
  std::snprintf(label, sizeof label, "routes %016" PRIx64, world.RouteHash());
  state.SetLabel(label);
}

void BM_NavRoutes(benchmark::State& state) {
  GlobalStateScope scope(state);
  NavWorld world(static_cast<int32_t>(state.range(0)));
  if (!Checked(state, world))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    world.ClearRoutes();
    state.ResumeTiming();
    world.nav.ComputeAllRoutes();
  }
}

// The peer: one full flood per region with Dijkstra's search over the cells the probe stands
// on, the same eight neighbours and step costs, a std::priority_queue with lazy deletion.
void BM_NavDijkstraPerRegion(benchmark::State& state) {
  GlobalStateScope scope(state);
  NavWorld world(static_cast<int32_t>(state.range(0)));
  const cMapa& map = *world.world.map;
  const size_t cells = static_cast<size_t>(kW) * kH;
  std::vector<uint8_t> passable(cells);
  world.nav.search.PrepareFootprintTests(cGlobalMapAStarData::kLandProbeSlot, 1);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      passable[static_cast<size_t>(y) * kW + x] = world.nav.search.TestFootprint(x, y, nullptr) ? 1 : 0;
  std::vector<double> g(cells);
  std::vector<uint32_t> done(cells, 0);
  uint32_t generation = 0;
  int64_t settled = 0;
  for (auto _ : state) {
    settled = 0;
    for (int32_t i = world.nav.regions[0].next; i != 0; i = world.nav.regions[i].next) {
      if (world.nav.regions[i].kind != 0)
        continue;
      ++generation;
      using Entry = std::pair<double, int32_t>;
      std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
      const int32_t start = world.nav.regions[i].y * kW + world.nav.regions[i].x;
      open.push({0.0, start});
      g[static_cast<size_t>(start)] = 0;
      while (!open.empty()) {
        const auto [cost, at] = open.top();
        open.pop();
        if (done[static_cast<size_t>(at)] == generation)
          continue;
        done[static_cast<size_t>(at)] = generation;
        ++settled;
        const int32_t x = at % kW, y = at / kW;
        for (int d = 0; d < 8; ++d) {
          const int32_t nx = x + GridDirTable[RowParity(y)][d][0], ny = y + GridDirTable[RowParity(y)][d][1];
          if (!map.IsInsideMap(nx, ny))
            continue;
          const size_t n = static_cast<size_t>(ny) * kW + nx;
          if (done[n] == generation || passable[n] == 0)
            continue;
          int32_t a = 0, b = 0;
          GridDelta(x, y, nx, ny, a, b);
          open.push({cost + 0.01 + std::sqrt(static_cast<double>(a * a + b * b)), static_cast<int32_t>(n)});
        }
      }
    }
    benchmark::DoNotOptimize(settled);
  }
  state.counters["settled"] = static_cast<double>(settled);
}

// One refresh during play: the longest route of the first region asked for, searched in the
// world update's slices (0.05 s, 200 nodes, 50 iterations; 0.24 s of account per update).
void BM_NavRefresh(benchmark::State& state) {
  GlobalStateScope scope(state);
  NavWorld world(static_cast<int32_t>(state.range(0)));
  cGlobalMapAStarData& nav = world.nav;
  const int32_t first = nav.regions[0].next;
  const uint8_t last = static_cast<uint8_t>(nav.regions[0].prev);
  int64_t updates = 0;
  uint32_t tick = 100000;
  for (auto _ : state) {
    gNavRouteSearchCount = 0;
    gNavRebuildMark = tick;
    nav.regions[first].demand = 1000;
    nav.GetRoute(static_cast<uint32_t>(first), last).demand = 1000;
    NavRefreshOrRebuild(nav, tick += 1000);
    updates = 0;
    while (nav.IsSearching() && updates < 1000000) {
      NavRefill(nav);
      float frame = 0.08f;
      NavSearchStep(nav, &frame);
      ++updates;
    }
  }
  state.counters["updates"] = static_cast<double>(updates);
}

BENCHMARK(BM_NavBuild)->Arg(229)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavRoutes)->Arg(229)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavDijkstraPerRegion)->Arg(229)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavRefresh)->Arg(229)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
