// The map grids and the map load on a full-size map with random lakes: the water distance
// grids and the building-area rebuild against textbook std::queue breadth-first searches over
// the same grid, and the load of a generated 512 x 515 map (the largest a map file holds)
// against a plain read of its two files.
#include "benchmarks.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "fixtures/mapfilewriter.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kWidth = 512;
constexpr int32_t kGridHeight = 517;
constexpr int32_t kFileHeight = 515;

bool IsWater(int type) { return type == 13 || type == 14; }

// Terrain types of a map with 120 round lakes of radius 3 to 24, the same on every call.
std::vector<uint8_t> LakeTerrain(int32_t w, int32_t h) {
  std::vector<uint8_t> types(static_cast<size_t>(w) * h, 6);
  std::mt19937 random(7);
  for (int lake = 0; lake < 120; ++lake) {
    const int cx = static_cast<int>(random() % w), cy = static_cast<int>(random() % h);
    const int r = 3 + static_cast<int>(random() % 22);
    for (int y = std::max(0, cy - 2 * r); y < std::min(h, cy + 2 * r); ++y)
      for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x) {
        const int dx = x - cx, dy = (y - cy) / 2;
        if (dx * dx + dy * dy <= r * r)
          types[static_cast<size_t>(y) * w + x] = (dx + dy) % 3 == 0 ? 13 : 14;
      }
  }
  return types;
}

// Gives the world back as the process had it when a benchmark that filled or loaded the
// world's map ends: no map, no players or towns, the game not running, the test building
// service restored.
class WorldScope {
public:
  WorldScope() : mServices(gMapServices) {}
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;
  ~WorldScope() {
    gMapServices = mServices;
    gGame.Players.reset();
    gGame.PlayerCount = 0;
    gGame.Towns.reset();
    gGame.TownCount = 0;
    gGame.ConsolePlayer = nullptr;
    gGame.GameRunning = false;
    gWorld.gameRunning = 0;
    gWorld.objekty.definitions[kThingId] = sObjectDefinition();
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
  }

  static constexpr int kThingId = 300; // the map thing of the generated map

private:
  MapServices mServices;
};

void FillWorldMap(int32_t h) {
  cMapa& map = gWorld.mapa;
  if (!map.BuildAreaGrid)
    map.InitMapWorkBuffers();
  map.W = kWidth;
  map.H = h;
  const std::vector<uint8_t> types = LakeTerrain(kWidth, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      map.Cell(x, y).terrainType = types[static_cast<size_t>(y) * kWidth + x];
}

// The same neighbour steps as the map, for the textbook searches.
template <typename Visit> void ForNeighbours(int32_t x, int32_t y, int32_t w, int32_t h, Visit visit) {
  for (int dir = 0; dir < 8; ++dir) {
    const int32_t nx = x + GridDirTable[y & 1][dir][0], ny = y + GridDirTable[y & 1][dir][1];
    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
      visit(nx, ny);
  }
}

// The textbook computation of both water grids: label the bodies with one std::queue search
// each, then one multi-source search per grid.
void ReferenceWaterGrids(const std::vector<uint8_t>& types, int32_t w, int32_t h, std::vector<uint8_t>& open,
                         std::vector<uint8_t>& land) {
  const size_t n = static_cast<size_t>(w) * h;
  open.assign(n, 255);
  land.assign(n, 0);
  std::vector<int32_t> body(n, -1);
  std::vector<size_t> members;
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (!IsWater(types[i]))
        continue;
      land[i] = 255;
      if (body[i] >= 0)
        continue;
      std::queue<std::pair<int32_t, int32_t>> queue;
      members.clear();
      body[i] = 1;
      queue.push({x, y});
      while (!queue.empty()) {
        auto [cx, cy] = queue.front();
        queue.pop();
        members.push_back(static_cast<size_t>(cy) * w + cx);
        ForNeighbours(cx, cy, w, h, [&](int32_t nx, int32_t ny) {
          const size_t j = static_cast<size_t>(ny) * w + nx;
          if (body[j] < 0 && IsWater(types[j])) {
            body[j] = 1;
            queue.push({nx, ny});
          }
        });
      }
      for (size_t m : members)
        open[m] = members.size() > 400 ? 0 : 254;
    }
  for (std::vector<uint8_t>* grid : {&open, &land}) {
    std::queue<std::pair<int32_t, int32_t>> queue;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if ((*grid)[static_cast<size_t>(y) * w + x] == 0)
          queue.push({x, y});
    while (!queue.empty()) {
      auto [cx, cy] = queue.front();
      queue.pop();
      const int d = (*grid)[static_cast<size_t>(cy) * w + cx] + 1;
      ForNeighbours(cx, cy, w, h, [&](int32_t nx, int32_t ny) {
        uint8_t& v = (*grid)[static_cast<size_t>(ny) * w + nx];
        if (v > d) {
          v = static_cast<uint8_t>(d);
          queue.push({nx, ny});
        }
      });
    }
  }
}

void BM_FloodFillWaterBodies(benchmark::State& state) {
  GlobalStateScope scope(state);
  WorldScope world;
  FillWorldMap(kGridHeight);
  cMapa& map = gWorld.mapa;
  for (auto _ : state) {
    map.FloodFillWaterBodies();
    benchmark::DoNotOptimize(map.LandDistanceGrid.get());
  }
  // The figures count only when both give the same grids.
  std::vector<uint8_t> open, land;
  ReferenceWaterGrids(LakeTerrain(kWidth, kGridHeight), kWidth, kGridHeight, open, land);
  const size_t n = open.size();
  if (!std::equal(open.begin(), open.end(), map.OpenWaterDistanceGrid.get()) ||
      !std::equal(land.begin(), land.end(), map.LandDistanceGrid.get(), map.LandDistanceGrid.get() + n))
    SkipRun(state, "the water grids differ from the reference");
}

void BM_WaterGridsQueueReference(benchmark::State& state) {
  const std::vector<uint8_t> types = LakeTerrain(kWidth, kGridHeight);
  std::vector<uint8_t> open, land;
  for (auto _ : state) {
    ReferenceWaterGrids(types, kWidth, kGridHeight, open, land);
    benchmark::DoNotOptimize(land.data());
  }
}

void BM_RebuildBuildingAreaGrid(benchmark::State& state) {
  GlobalStateScope scope(state);
  WorldScope world;
  // The site rule refuses the lake's cells (and the margins) for a land building.
  FillWorldMap(kGridHeight);
  for (auto _ : state) {
    gWorld.mapa.RebuildBuildingAreaGrid();
    benchmark::DoNotOptimize(gWorld.mapa.BuildAreaGrid.get());
  }
}

// One textbook breadth-first search over every cell of the same grid.
void BM_GridQueueReference(benchmark::State& state) {
  const std::vector<uint8_t> types = LakeTerrain(kWidth, kGridHeight);
  std::vector<int32_t> distance;
  for (auto _ : state) {
    distance.assign(types.size(), -1);
    std::queue<std::pair<int32_t, int32_t>> queue;
    for (int32_t x = 0; x < kWidth; ++x) {
      distance[static_cast<size_t>(x)] = 0;
      queue.push({x, 0});
    }
    while (!queue.empty()) {
      auto [cx, cy] = queue.front();
      queue.pop();
      const int32_t d = distance[static_cast<size_t>(cy) * kWidth + cx] + 1;
      ForNeighbours(cx, cy, kWidth, kGridHeight, [&](int32_t nx, int32_t ny) {
        int32_t& v = distance[static_cast<size_t>(ny) * kWidth + nx];
        if (v < 0) {
          v = d;
          queue.push({nx, ny});
        }
      });
    }
    benchmark::DoNotOptimize(distance.data());
  }
}

// A generated map of 512 x 515 cells: the lakes, a thing every 37th cell, two players.
void WriteGeneratedMap() {
  static bool written = false;
  if (written)
    return;
  written = true;
  fixtures::MapFileWriter w;
  w.AddRecord(fixtures::MapFileWriter::kPlayers, fixtures::RecordBytes().U8(1).Name("A").U32(0).U8(0));
  w.AddRecord(fixtures::MapFileWriter::kPlayers, fixtures::RecordBytes().U8(1).Name("B").U32(0).U8(1));
  w.SetSize(kWidth, kFileHeight);
  const std::vector<uint8_t> types = LakeTerrain(kWidth, kFileHeight);
  for (int32_t y = 0; y < kFileHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const int type = types[static_cast<size_t>(y) * kWidth + x];
      const uint16_t ground =
          mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(type), x & 3, (x / 16 + y / 16) & 3, 0);
      if ((x * 7 + y * 13) % 37 == 0 && !IsWater(type))
        w.SetCell(x, y, ground, mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing), 300);
      else
        w.SetCell(x, y, ground);
    }
  std::ofstream(WorkDirectory() + "/big.sav", std::ios::binary) << w.ObjectFile();
  std::ofstream(WorkDirectory() + "/big.map", std::ios::binary) << w.TerrainFile();
}

void BM_LoadMap(benchmark::State& state) {
  GlobalStateScope scope(state);
  WorldScope world;
  WriteGeneratedMap();
  RegisterGameTimerCallbacks(gGame.Timers); // as at start-up: the level start makes a timer
  sObjectDefinition& thing = gWorld.objekty.definitions[WorldScope::kThingId];
  thing.id = WorldScope::kThingId;
  thing.kind = 1;
  thing.Size_LT = 2;
  thing.Size_RT = 2;
  if (!gWorld.mapa.BuildAreaGrid)
    gWorld.mapa.InitMapWorkBuffers();
  for (auto _ : state)
    gWorld.mapa.LoadMapFiles("big.map", "big.sav", "big.nav", -1);
  if (gWorld.mapa.W != kWidth || gWorld.mapa.H != kFileHeight)
    SkipRun(state, "the map did not load");
}

void BM_LoadMapRawRead(benchmark::State& state) {
  WriteGeneratedMap();
  for (auto _ : state) {
    size_t total = 0;
    for (const char* name : {"/big.sav", "/big.map"}) {
      std::ifstream in(WorkDirectory() + name, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_FloodFillWaterBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaterGridsQueueReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildBuildingAreaGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridQueueReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMapRawRead)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
