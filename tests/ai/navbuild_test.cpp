// The build of every route with one flood per region against the route search of each pair,
// on seeded maze maps of rock and water up to 128 x 128: the same validity for every pair, the
// same straight and near pairs, waypoints where the probe stands a leg apart, and the progress
// counted pair by pair; and on passages one cell wide, where a region has one path to another,
// the same waypoints as the route search, one every 21 nodes with the bend points between.
#include "ai/globalmapastardata.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using fixtures::NavProbes;
using fixtures::StaggeredMap;
using Nav = cGlobalMapAStarData;

std::vector<uint32_t> gDone;

struct Maze {
  int32_t w, h;
  uint32_t seed;
  uint64_t routes; // the hash of every route the build made, as it first made them
};

// FNV-1a over every route in pair order: the ids, the flag and the waypoints.
uint64_t HashRoutes(const std::map<std::pair<int, int>, sRegionRoute>& routes) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](int32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
      h *= 1099511628211ull;
    }
  };
  for (const auto& [pair, route] : routes) {
    add(pair.first);
    add(pair.second);
    add(route.valid);
    add(static_cast<int32_t>(route.waypoints.size()));
    for (const NavPoint& p : route.waypoints) {
      add(p.x);
      add(p.y);
    }
  }
  return h;
}

class NavBuildTest : public testing::TestWithParam<Maze> {
protected:
  StaggeredMap world{GetParam().w, GetParam().h};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;

  void SetUp() override { nav.Allocate(); }
  void TearDown() override { NavProbes::ClearNavigation(nav); }

  // Rock in scattered cells and in walls across the map with gaps, a lake, and seeds: first two
  // a one-cell wall apart, then random cells where a probe fits.
  void Draw(std::mt19937& random) {
    const int32_t w = GetParam().w, h = GetParam().h;
    auto& map = world.map;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (random() % 100 < 18)
          map.Cell(x, y).terrainType = 9;
    for (int32_t y = 14; y < h - 6; y += 11) {
      const int32_t gap = static_cast<int32_t>(random() % static_cast<uint32_t>(w - 10)) + 4;
      for (int32_t x = 0; x < w; ++x)
        if (x < gap || x > gap + 2)
          map.Cell(x, y).terrainType = map.Cell(x, y + 1).terrainType = 9;
    }
    for (int32_t y = h / 2; y < h / 2 + h / 5; ++y)
      for (int32_t x = w / 3; x < w / 3 + w / 4; ++x)
        map.Cell(x, y).terrainType = random() % 10 == 0 ? 9 : 13;
    // One row of rock, one cell thick, between the first two seeds.
    for (int32_t y = 8; y < 13; ++y)
      map.Cell(10, y).terrainType = 9;
    for (int32_t x : {9, 11})
      map.Cell(x, 10).terrainType = 0;
    ASSERT_TRUE(nav.AddRegion(9, 10));
    ASSERT_TRUE(nav.AddRegion(11, 10));
    for (int tries = 0, added = 0; tries < 400 && added < 26; ++tries) {
      const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(w));
      const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(h));
      if (nav.AddRegion(x, y))
        ++added;
    }
  }

  void Label() {
    nav.ComputeRegionGrid();
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
  }

  std::map<std::pair<int, int>, sRegionRoute> TakeRoutes() {
    std::map<std::pair<int, int>, sRegionRoute> routes;
    for (int i = 1; i < Nav::kRegions; ++i) {
      for (auto& [j, route] : nav.regions[i].routes)
        routes[{i, j}] = route;
      nav.regions[i].routes.clear();
    }
    return routes;
  }
};

TEST_P(NavBuildTest, OneFloodPerRegionGivesThePairSearchesValidity) {
  std::mt19937 random(GetParam().seed);
  Draw(random);
  ASSERT_FALSE(HasFatalFailure());
  Label();
  const std::vector<uint8_t> land(nav.landGrid.get(), nav.landGrid.get() + GetParam().w * GetParam().h);
  nav.ComputeAllRoutesPairByPair();
  const auto searched = TakeRoutes();
  gDone.clear();
  nav.ComputeAllRoutes([](uint32_t done, uint32_t) { gDone.push_back(done); });
  const auto built = TakeRoutes();

  EXPECT_EQ(std::vector<uint8_t>(nav.landGrid.get(), nav.landGrid.get() + GetParam().w * GetParam().h), land);
  EXPECT_FALSE(nav.IsSearching());
  ASSERT_EQ(built.size(), searched.size());
  ASSERT_EQ(built.size(), nav.CountRoutePairs());
  std::vector<uint32_t> counted(built.size());
  for (size_t i = 0; i < counted.size(); ++i)
    counted[i] = static_cast<uint32_t>(i + 1);
  EXPECT_EQ(gDone, counted) << "one progress call per pair";
  int valid = 0, invalid = 0, withWaypoints = 0;
  for (const auto& [pair, route] : built) {
    const sRegionRoute& other = searched.at(pair);
    EXPECT_EQ(route.valid, other.valid) << pair.first << "-" << pair.second;
    if (!route.valid) {
      EXPECT_TRUE(route.waypoints.empty());
    }
    (route.valid ? valid : invalid)++;
    if (route.waypoints.empty())
      continue;
    ++withWaypoints;
    const uint32_t probe = nav.regions[pair.first].kind == 1 ? Nav::kWaterProbeSlot : Nav::kLandProbeSlot;
    nav.search.PrepareFootprintTests(probe, 1);
    for (const NavPoint& p : route.waypoints)
      EXPECT_TRUE(nav.search.TestFootprint(p.x, p.y, nullptr)) << "a waypoint where the probe stands";
    // Neighbouring waypoints lie at most a leg plus one node apart along the path.
    for (size_t k = 1; k < route.waypoints.size(); ++k) {
      int32_t a = 0, b = 0;
      GridDelta(route.waypoints[k - 1].x, route.waypoints[k - 1].y, route.waypoints[k].x,
                route.waypoints[k].y, a, b);
      EXPECT_LE(std::sqrt(static_cast<float>(a * a + b * b)), 21.0f * 1.5f);
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0) << "the maze keeps some pairs apart";
  EXPECT_GT(withWaypoints, 0);
  EXPECT_EQ(built.at({1, 2}).valid, searched.at({1, 2}).valid) << "the seeds a one-cell wall apart";
  // Paths, waypoints and files stay what they were when the build was written.
  EXPECT_EQ(HashRoutes(built), GetParam().routes);
}

INSTANTIATE_TEST_SUITE_P(Mazes, NavBuildTest,
                         testing::Values(Maze{64, 64, 1, 0xfdeb1b1540fed3cbull},
                                         Maze{96, 80, 2, 0xd4328ef8b00551ecull},
                                         Maze{128, 128, 3, 0x86edbad5c04c0338ull},
                                         Maze{128, 128, 4, 0xb87fac541dec278dull}));

// A passage one cell wide through rock (or of water through rock), made of runs of steps in one
// direction: every cell of it touches only the cells before and after it, so between two of its
// cells there is one path, which the flood and the route search both find.
struct Passage {
  NavPoint start;
  std::vector<std::pair<uint8_t, int32_t>> runs; // direction, steps
};

class NavBuildPassageTest : public testing::Test {
protected:
  StaggeredMap world{150, 90};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;
  std::vector<NavPoint> cells; // the passage from its start

  void TearDown() override { NavProbes::ClearNavigation(nav); }

  void Carve(const Passage& passage, int terrain) {
    world.map.FillTerrain(9);
    NavPoint at = passage.start;
    cells = {at};
    for (const auto& [direction, steps] : passage.runs)
      for (int32_t i = 0; i < steps; ++i) {
        const int8_t* step = GridDirTable[RowParity(at.y)][direction];
        at = {static_cast<int16_t>(at.x + step[0]), static_cast<int16_t>(at.y + step[1])};
        cells.push_back(at);
      }
    for (NavPoint c : cells)
      world.map.Cell(c.x, c.y).terrainType = terrain;
  }
  // The passage cells that touch the cell.
  int32_t OpenNeighbours(NavPoint c) const {
    int32_t n = 0;
    for (const int8_t* step : GridDirTable[RowParity(c.y)])
      for (NavPoint other : cells)
        if (other.x == c.x + step[0] && other.y == c.y + step[1])
          ++n;
    return n;
  }
  static float Squared(NavPoint p, NavPoint q) {
    int32_t a = 0, b = 0;
    GridDelta(p.x, p.y, q.x, q.y, a, b);
    return static_cast<float>(a * a + b * b);
  }
  // The storing rule on the passage from cell index from to the region seeded at index to
  // (from < to): the walk starts at the first cell whose heuristic comes within the search's
  // near distance of the destination, takes every 21st node back and stops at the first within
  // a leg (two on water) of the source. Bend points come between, so these are the waypoints
  // without them.
  std::vector<NavPoint> EveryTwentyFirst(size_t from, size_t to, bool water) const {
    size_t reached = from;
    while (1.5f * std::sqrt(Squared(cells[reached], cells[to])) >= 10.0f)
      ++reached;
    std::vector<NavPoint> waypoints;
    const float legs = 20.0f * 20.0f * (water ? 4.0f : 1.0f);
    // The node 20 steps before the end is the 21st counted; the seed itself is never taken.
    for (size_t n = reached - 20; n > from && n <= reached; n -= 21) {
      waypoints.insert(waypoints.begin(), cells[n]);
      if (Squared(cells[from], cells[n]) < legs || n < 21)
        break;
    }
    return waypoints;
  }
};

TEST_F(NavBuildPassageTest, OnePathGivesTheRouteSearchsWaypointsAndBendPoints) {
  struct Case {
    const char* what;
    int terrain;
    Passage passage;
    std::vector<size_t> seeds; // passage indices, in region order
  } cases[] = {
      {"land, a row, a slope, a row",
       0,
       {{8, 14}, {{kDirE, 40}, {kDirSE, 40}, {kDirE, 50}}},
       {0, 130, 75, 30, 100}},
      {"land, up a slope",
       0,
       {{10, 80}, {{kDirNE, 50}, {kDirE, 30}, {kDirSE, 30}, {kDirE, 10}}},
       {0, 120, 50}},
      {"water, a row, a slope, a row", 13, {{8, 14}, {{kDirE, 40}, {kDirSE, 40}, {kDirE, 50}}}, {0, 130}},
  };
  int32_t bends = 0, stoppedEarly = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Carve(c.passage, c.terrain);
    for (size_t i = 0; i < cells.size(); ++i)
      ASSERT_EQ(OpenNeighbours(cells[i]), i == 0 || i + 1 == cells.size() ? 1 : 2) << "one path only";
    nav.Allocate();
    for (size_t seed : c.seeds)
      ASSERT_TRUE(nav.AddRegion(cells[seed].x, cells[seed].y));
    nav.ComputeRegionGrid();
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
    nav.ComputeAllRoutesPairByPair();
    std::map<std::pair<size_t, size_t>, std::vector<NavPoint>> searched;
    for (size_t i = 1; i <= c.seeds.size(); ++i)
      for (size_t j = i + 1; j <= c.seeds.size(); ++j) {
        const sRegionRoute& route = nav.GetRoute(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
        ASSERT_EQ(route.valid, 1) << i << "-" << j;
        searched[{i, j}] = {route.waypoints.begin(), route.waypoints.end()};
      }
    for (sNavRegion& region : nav.regions)
      region.routes.clear();
    nav.ComputeAllRoutes();
    for (const auto& [pair, expected] : searched) {
      const sRegionRoute& route =
          nav.GetRoute(static_cast<uint32_t>(pair.first), static_cast<uint32_t>(pair.second));
      const std::vector<NavPoint> got(route.waypoints.begin(), route.waypoints.end());
      EXPECT_EQ(route.valid, 1);
      EXPECT_EQ(got, expected) << pair.first << "-" << pair.second;
      // Where the route runs along the passage from its start, the rule's waypoints are in the
      // list, in order, and what else is there is a bend point. (A straight or short pair has
      // none, as the route search found.)
      const size_t a = c.seeds[pair.first - 1], b = c.seeds[pair.second - 1];
      if (a > b || got.empty())
        continue;
      const std::vector<NavPoint> every = EveryTwentyFirst(a, b, c.terrain == 13);
      std::vector<NavPoint> extra;
      size_t k = 0;
      for (NavPoint p : got) {
        if (k < every.size() && p == every[k])
          ++k;
        else
          extra.push_back(p);
      }
      EXPECT_EQ(k, every.size()) << pair.first << "-" << pair.second << ": the waypoints every 21 nodes";
      bends += static_cast<int32_t>(extra.size());
      // A walk that stopped near the source left nodes for another waypoint.
      if (!every.empty() && std::find(cells.begin(), cells.end(), every.front()) - cells.begin() >
                                static_cast<ptrdiff_t>(a + 21))
        ++stoppedEarly;
    }
  }
  EXPECT_GT(bends, 0) << "the slopes bend the paths";
  EXPECT_GT(stoppedEarly, 0) << "a walk ends before the source's seed";
}

} // namespace
