// The wall's cell line over 1,000 fixed lines of up to 121 cells on a 512 x 512 map, against a
// textbook integer Bresenham over the same two-axis deltas that takes its major and minor steps
// one at a time and plots every cell into a buffer. Before timing, both must give every line the
// same number of cells. The figure is all 1,000 lines.
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int kLines = 1000;
constexpr int32_t kMapSide = 512;

struct LineSet {
  LineSet() {
    gWorld.mapa.W = gWorld.mapa.H = kMapSide;
    std::mt19937 random(17);
    std::uniform_int_distribution<int32_t> cell(140, kMapSide - 140), length(-60, 60);
    for (int i = 0; i < kLines; ++i) {
      Line line;
      line.x0 = cell(random);
      line.y0 = cell(random);
      line.a = length(random);
      line.b = length(random);
      MapCoord mid, end;
      gWorld.mapa.Step(mid, line.x0, line.y0, line.a >= 0 ? kDirNW : kDirSE, std::abs(line.a), nullptr);
      gWorld.mapa.Step(end, mid.x, mid.y, line.b >= 0 ? kDirNE : kDirSW, std::abs(line.b), nullptr);
      line.x1 = end.x;
      line.y1 = end.y;
      lines.push_back(line);
    }
  }
  ~LineSet() { gWorld.mapa.W = gWorld.mapa.H = 0; }
  struct Line {
    int32_t x0, y0, x1, y1, a, b;
  };
  std::vector<Line> lines;
};

// The textbook walk: every cell it visits plotted into the buffer, as a line-drawing routine
// plots its points (in the two axes' own coordinates); the number of cells is the answer.
struct Point {
  int32_t p, q;
};
int32_t TextbookLine(int32_t a, int32_t b, Point* plot) {
  int32_t major = std::abs(b), minor = std::abs(a);
  const bool majorIsB = std::abs(a) <= std::abs(b);
  if (!majorIsB)
    std::swap(major, minor);
  const int32_t majorStep = (majorIsB ? b : a) >= 0 ? 1 : -1, minorStep = (majorIsB ? a : b) >= 0 ? 1 : -1;
  int32_t p = 0, q = 0, d = 2 * minor - major, cells = 0;
  plot[cells++] = {p, q};
  for (int32_t i = 0; i < major; ++i) {
    p += majorStep;
    plot[cells++] = {p, q};
    if (d > 0) {
      q += minorStep;
      plot[cells++] = {p, q};
      d -= 2 * major;
    }
    d += 2 * minor;
  }
  return cells;
}

// Room for the longest line of the set.
constexpr size_t kPlotRoom = 1 + 60 + 60;

void BM_WallCellLines(benchmark::State& state) {
  GlobalStateScope scope(state);
  LineSet set;
  std::vector<WallPlanCell> line;
  std::vector<Point> plot(kPlotRoom);
  for (const LineSet::Line& l : set.lines) {
    const int32_t cells = TextbookLine(l.a, l.b, plot.data());
    if (!BuildCellLine(line, l.x0, l.y0, l.x1, l.y1) || static_cast<int32_t>(line.size()) != cells) {
      SkipRun(state, "the cell line and the textbook walk counted different cells");
      return;
    }
  }
  int64_t cells = 0;
  for (auto _ : state) {
    for (const LineSet::Line& l : set.lines) {
      BuildCellLine(line, l.x0, l.y0, l.x1, l.y1);
      cells += static_cast<int64_t>(line.size());
    }
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_WallCellLines)->Unit(benchmark::kMicrosecond);

void BM_WallTextbookLines(benchmark::State& state) {
  GlobalStateScope scope(state);
  LineSet set;
  std::vector<Point> plot(kPlotRoom);
  int64_t cells = 0;
  for (auto _ : state) {
    for (const LineSet::Line& l : set.lines) {
      cells += TextbookLine(l.a, l.b, plot.data());
      benchmark::DoNotOptimize(plot.data());
    }
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_WallTextbookLines)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
