// Flight traces as units aim with them: 10,000 arcs of 30 cells through TraceFlightLine over the
// world's map at full size (512 x 517) with 600 buildings of 4 x 4 cells, against a plain
// cLineStepper walk of the same lines from the start cell's centre to the target's (the line
// walk alone, without the duration count, the cell crossing, the curve and the obstacle
// probes). The figure is the time for all 10,000.
#include "Kelmarod/house.h"
#include "SGO/flighttrace.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/utils.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

// Times two ways of following the same 10,000 lines. Each benchmark builds a TraceWorld, which
// writes buildings and occupants straight into the shared gWorld and draws its lines from a fixed
// seed, so both get identical work. TraceFlightLine takes the end points as cells in floats, while
// the plain walk needs only the grid offsets a and b stored beside them. The destructor empties
// the slots, the definition and the map, so one TraceWorld must be gone before the next is built.
constexpr int kArcs = 10000;
constexpr int kBuildings = 600;
constexpr int32_t kFirstSlot = 200;
constexpr int32_t kDefinition = 9000;
constexpr int32_t kMargin = 40;
constexpr int32_t kSteps = 16;

struct Line {
  float sx, sy, tx, ty;
  int32_t a, b;
};

// The world's map with the buildings and the 10,000 lines; everything is given back at the end.
struct TraceWorld {
  TraceWorld() : random(20261216) {
    cMapa& map = gWorld.mapa;
    map.Reset();
    map.W = cMapa::kMaxWidth;
    map.H = cMapa::kMaxHeight;
    gWorld.mapHasWalls = 0;
    sObjectDefinition& shape = gWorld.objekty.definitions[kDefinition];
    shape.id = kDefinition;
    shape.Size_LT = shape.Size_RT = 4;
    shape.heightGrid = new int32_t[16];
    shape.shadowGrid = new int32_t[16];
    // Heights run 20, 30, 40, 50, 60 and start over at the sixth of the 16 entries, so the rows of
    // a building differ.
    for (int i = 0; i < 16; ++i)
      shape.heightGrid[i] = 20 + 10 * (i % 5), shape.shadowGrid[i] = 90;
    for (int i = 0; i < kBuildings; ++i) {
      const auto x = static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin));
      const auto y = static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin));
      cUnit& unit = gWorld.objekty.units[kFirstSlot + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(kFirstSlot + i);
      unit.building = new cHouse;
      unit.animation = &shape;
      unit.cellX = x;
      unit.cellY = y;
      for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) {
          MapCoord first, cell;
          map.Step(first, x, y, kDirNW, a);
          map.Step(cell, first.x, first.y, kDirNE, b);
          // The first cell holds the slot number and the other 15 its negative: building 3 writes
          // 203 once and -203 fifteen times. Where two buildings overlap, the later one's number
          // stays.
          map.Cell(cell.x, cell.y).contents.occupant =
              static_cast<int16_t>(a == 0 && b == 0 ? kFirstSlot + i : -(kFirstSlot + i));
        }
      units.push_back(&unit);
    }
    for (int i = 0; i < kArcs; ++i) {
      const double angle = static_cast<double>(random() % 3600) * 3.14159265358979 / 1800.0;
      // The angle comes in tenths of a degree. A draw of 450 is 45 degrees and gives a = b = 21,
      // since 30 * 0.7071 is 21.2; rounding to whole cells makes the length only roughly 30.
      const auto a = static_cast<int32_t>(std::lround(30.0 * std::cos(angle)));
      const auto b = static_cast<int32_t>(std::lround(30.0 * std::sin(angle)));
      const auto x = static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin));
      const auto y = static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin));
      MapCoord first, target;
      map.Step(first, x, y, kDirNW, a);
      map.Step(target, first.x, first.y, kDirNE, b);
      Line line{static_cast<float>(x), static_cast<float>(y), static_cast<float>(target.x),
                static_cast<float>(target.y), 0, 0};
      GridDelta(x, y, target.x, target.y, line.a, line.b);
      lines.push_back(line);
    }
  }
  ~TraceWorld() {
    // The units point at the shared definition, so they let go of it before it is released.
    for (cUnit* unit : units) {
      unit->Clear();
      unit->animation = nullptr;
      unit->cellX = unit->cellY = 0;
    }
    gWorld.objekty.definitions[kDefinition].Release();
    gWorld.objekty.definitions[kDefinition] = sObjectDefinition();
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
    gWorld.mapHasWalls = 1;
  }
  std::minstd_rand random;
  std::vector<cUnit*> units;
  std::vector<Line> lines;
};

void BM_FlightTraceArcs(benchmark::State& state) {
  GlobalStateScope scope(state);
  TraceWorld world;
  int64_t blocked = 0;
  for (auto _ : state) {
    for (const Line& line : world.lines)
      blocked += TraceFlightLine(line.sx, line.sy, line.tx, line.ty, kSteps, 40.0f, 40.0f, 0, 0.01f) ? 1 : 0;
    benchmark::DoNotOptimize(blocked);
  }
  // The total grows over all iterations, so dividing by their number gives the blocked lines of
  // one pass.
  state.counters["blocked"] = static_cast<double>(blocked) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(BM_FlightTraceArcs)->Unit(benchmark::kMillisecond);

void BM_FlightTracePlainStepper(benchmark::State& state) {
  GlobalStateScope scope(state);
  TraceWorld world;
  for (auto _ : state) {
    int64_t steps = 0;
    for (const Line& line : world.lines) {
      cLineStepper stepper;
      // A cell is 128 units wide here with its centre at 64, so an offset of 21 cells ends at 21 *
      // 128 + 64 = 2752 and one of -21 at -2624.
      stepper.Init(64, 64, line.a * 128 + 64, line.b * 128 + 64);
      while (stepper.Step(1) != 0)
        ++steps;
    }
    benchmark::DoNotOptimize(steps);
  }
  state.SetItemsProcessed(state.iterations() * kArcs);
}
BENCHMARK(BM_FlightTracePlainStepper)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
