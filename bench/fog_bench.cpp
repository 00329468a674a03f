// The fog of war: 1,000 units on a 512 x 517 map, each moving one cell with sight 10, explore 12
// and sense 10, through cMapa::UncoverArea, against the plain square walk of the reference fog
// (the square stepped cell by cell with the direction table). Before timing, both run the same
// moves from the same start and must leave the same counters and explored cells. The figure is
// the time of 1,000 moves.
#include "SGO/mapa.h"
#include "fixtures/fogreference.h"

#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int kUnits = 1000;
constexpr int32_t kSight = 10, kExplore = 12, kSense = 10;
constexpr int32_t kMargin = 14;

std::unique_ptr<cMapa> MakeMap() {
  auto map = std::make_unique<cMapa>();
  map->W = cMapa::kMaxWidth;
  map->H = cMapa::kMaxHeight;
  map->SightGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  map->SenseGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  return map;
}

// The units' positions and the random walk that moves each of them one cell per round, turning
// back at the margin of the map.
struct Walkers {
  explicit Walkers(const cMapa& map) : map(map), random(20261215) {
    for (int i = 0; i < kUnits; ++i)
      at.push_back({static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin)),
                    static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin))});
  }
  template <typename Move> void Round(Move&& move) {
    for (MapCoord& from : at) {
      const int dir = static_cast<int>(random() & 7);
      MapCoord to;
      map.Step(to, from.x, from.y, dir, 1);
      if (to.x < kMargin || to.x >= map.W - kMargin || to.y < kMargin || to.y >= map.H - kMargin)
        map.Step(to, from.x, from.y, dir, -1);
      move(from, to);
      from = to;
    }
  }
  const cMapa& map;
  std::minstd_rand random;
  std::vector<MapCoord> at;
};

void RevealAll(const Walkers& walkers, cMapa& map) {
  for (const MapCoord& p : walkers.at)
    map.UncoverArea(0, 0, 0, p.x, p.y, kSight, kExplore, 0, kSense, 0);
}

void RevealAll(const Walkers& walkers, fixtures::ReferenceFog& fog) {
  for (const MapCoord& p : walkers.at)
    fog.Add(p.x, p.y, kSight, kExplore, kSense);
}

// The same 20 rounds through both; true when they agree on every cell.
bool SameAsTheSquareWalk() {
  auto map = MakeMap();
  fixtures::ReferenceFog fog(*map);
  Walkers ours(*map), plain(*map);
  RevealAll(ours, *map);
  RevealAll(plain, fog);
  for (int round = 0; round < 20; ++round) {
    ours.Round([&](const MapCoord& a, const MapCoord& b) {
      map->UncoverArea(a.x, a.y, kSight, b.x, b.y, kSight, kExplore, kSense, kSense, 0);
    });
    plain.Round([&](const MapCoord& a, const MapCoord& b) {
      fog.Move(a.x, a.y, kSight, kSense, b.x, b.y, kSight, kExplore, kSense);
    });
  }
  for (int32_t x = 0; x < map->W; ++x)
    for (int32_t y = 0; y < map->H; ++y) {
      const int i = cMapa::GridIndex(x, y);
      if (map->SightGrid[i] != fog.sight[i] || map->SenseGrid[i] != fog.sense[i] ||
          map->Cell(x, y).explored != fog.explored[i])
        return false;
    }
  return true;
}

void BM_FogMoves(benchmark::State& state) {
  GlobalStateScope scope(state);
  if (!SameAsTheSquareWalk()) {
    SkipRun(state, "the fast walk and the square walk disagree");
    return;
  }
  auto map = MakeMap();
  Walkers walkers(*map);
  RevealAll(walkers, *map);
  for (auto _ : state)
    walkers.Round([&](const MapCoord& a, const MapCoord& b) {
      map->UncoverArea(a.x, a.y, kSight, b.x, b.y, kSight, kExplore, kSense, kSense, 0);
    });
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_FogMoves)->Unit(benchmark::kMillisecond);

void BM_FogMovesSquareWalk(benchmark::State& state) {
  auto map = MakeMap();
  fixtures::ReferenceFog fog(*map);
  Walkers walkers(*map);
  RevealAll(walkers, fog);
  for (auto _ : state)
    walkers.Round([&](const MapCoord& a, const MapCoord& b) {
      fog.Move(a.x, a.y, kSight, kSense, b.x, b.y, kSight, kExplore, kSense);
    });
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_FogMovesSquareWalk)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
