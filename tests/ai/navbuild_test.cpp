// The build of every route with one flood per region against the route search of each pair,
// on seeded maze maps of rock and water up to 128 x 128: the same validity for every pair, the
// same straight and near pairs, waypoints where the probe stands a leg apart, and the progress
// counted pair by pair.
#include "ai/globalmapastardata.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <cmath>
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
};

class NavBuildTest : public testing::TestWithParam<Maze> {
protected:
  StaggeredMap world{GetParam().w, GetParam().h};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;

  void SetUp() override { nav.Allocate(); }
  void TearDown() override {
    NavProbes::ClearNavigation(nav);
  }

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
      GridDelta(route.waypoints[k - 1].x, route.waypoints[k - 1].y, route.waypoints[k].x, route.waypoints[k].y, a,
                b);
      EXPECT_LE(std::sqrt(static_cast<float>(a * a + b * b)), 21.0f * 1.5f);
    }
  }
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0) << "the maze keeps some pairs apart";
  EXPECT_GT(withWaypoints, 0);
  EXPECT_EQ(built.at({1, 2}).valid, searched.at({1, 2}).valid) << "the seeds a one-cell wall apart";
}

INSTANTIATE_TEST_SUITE_P(Mazes, NavBuildTest,
                         testing::Values(Maze{64, 64, 1}, Maze{96, 80, 2}, Maze{128, 128, 3}, Maze{128, 128, 4}));

} // namespace
