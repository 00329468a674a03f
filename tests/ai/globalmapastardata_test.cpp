// The navigation regions on small world maps: where regions may be seeded and of which kind,
// the lookups with their fallbacks, the water labelling, the land rebuild in its steps with the
// swap, the reset with its probes, and the navigation stream byte for byte.
#include "ai/globalmapastardata.h"

#include "fixtures/archivebytes.h"
#include "fixtures/navfilewriter.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;
using Nav = cGlobalMapAStarData;

constexpr uint8_t kBlocked = Nav::kBlocked;

// Creates and removes the probes as the unit code does: a soldier of the person type at (0, 0).
// Whether each probe slot holds its live probe: land, water.
std::pair<bool, bool> ProbesAlive() {
  return {gWorld.objekty.units[Nav::kLandProbeSlot].IsAlive(), gWorld.objekty.units[Nav::kWaterProbeSlot].IsAlive()};
}

struct NavTest : testing::Test {
  // Inner area 2 <= x < 16, 8 <= y < 21; 25 rows take three scan steps.
  TestMap map{20, 25, OnWorldMap{}};
  Nav& nav = map->regionData;

  void SetUp() override {
    map.DefinePersonType(Nav::kLandProbeType);
    map.DefinePersonType(Nav::kWaterProbeType, false, true);
    map.AddPlayer(0);
    nav.Allocate();
  }
  void TearDown() override {
    nav.Reset();
    nav.routeSearchState = 0;
    for (sNavRegion& region : nav.regions)
      region.refreshTick = 0;
  }
  uint8_t Land(int x, int y) const { return nav.landGrid[y * map.map->W + x]; }
  uint8_t Water(int x, int y) const { return nav.waterGrid[y * map.map->W + x]; }
  // Runs a whole rebuild, as the map loader does.
  void Rebuild() {
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
  }
  // A lake of open water over the rectangle.
  void Lake(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        map.Cell(x, y).terrainType = 13;
  }
};

TEST_F(NavTest, RegionsAreSeededOnlyInsideTheInnerAreaWhereAProbeFits) {
  Lake(10, 12, 12, 14);
  map.Cell(5, 15).terrainType = 9;
  struct Case {
    int x, y;
    bool added;
    uint32_t kind;
  } cases[] = {{1, 10, false, 0}, {4, 7, false, 0},  {16, 10, false, 0}, {4, 21, false, 0},
               {2, 8, true, 0},   {15, 20, true, 0}, {11, 13, true, 1},  {5, 15, false, 0}};
  int id = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(nav.AddRegion(c.x, c.y), c.added) << c.x << "," << c.y;
    if (!c.added)
      continue;
    const sNavRegion& region = nav.regions[++id];
    EXPECT_EQ(region.id, id);
    EXPECT_EQ(region.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(region.x, c.x);
    EXPECT_EQ(region.y, c.y);
    EXPECT_EQ(nav.regions[0].prev, id) << "appended at the end of the list";
  }
  EXPECT_EQ(nav.regions[1].next, 2);
  EXPECT_EQ(nav.regions[3].next, 0);

  // Where both probes fit the region is land.
  map.DefinePersonType(Nav::kWaterProbeType, true);
  ASSERT_TRUE(nav.AddRegion(6, 12));
  EXPECT_EQ(nav.regions[4].kind, 0u);
}

TEST_F(NavTest, A230thRegionIsRefusedAndAFreedRecordIsTakenFirst) {
  for (int i = 0; i < 229; ++i)
    ASSERT_TRUE(nav.AddRegion(2 + i % 14, 8 + i / 14 % 13)) << i;
  EXPECT_FALSE(nav.AddRegion(5, 10));
  nav.regions[7].id = 0;
  nav.regions[7].x = 0;
  ASSERT_TRUE(nav.AddRegion(9, 9));
  EXPECT_EQ(nav.regions[7].id, 7);
  EXPECT_EQ(nav.regions[7].x, 9);
}

TEST_F(NavTest, LookupsFallBackToTheNearestRegionOfTheKind) {
  ASSERT_TRUE(nav.AddRegion(4, 10));
  ASSERT_TRUE(nav.AddRegion(12, 10));
  Rebuild();
  EXPECT_EQ(nav.GetRegionAt({6, 12}, 0), 1);
  // A blocked cell answers with the nearest seed; at equal distance the earlier region wins.
  map.Cell(8, 10).terrainType = 9;
  Rebuild();
  ASSERT_EQ(Land(8, 10), kBlocked);
  EXPECT_EQ(nav.GetRegionAt({8, 10}, 0), 1);
  EXPECT_EQ(nav.GetRegionAt({0, 0}, 0), 1);
  map.Cell(11, 10).terrainType = 9;
  Rebuild();
  EXPECT_EQ(nav.GetRegionAt({11, 10}, 0), 2);
  // No water region: -1, and the nearest water node is (0, 0) far away.
  EXPECT_EQ(nav.GetRegionAt({6, 12}, 1), -1);
  NavPoint cell{5, 5};
  float distance = 0;
  nav.FindNearestNode(cell, 6, 12, &distance, 1);
  EXPECT_EQ(cell, (NavPoint{0, 0}));
  EXPECT_EQ(distance, Nav::kFar);
  nav.FindNearestNode(cell, 10, 10, &distance, 0);
  EXPECT_EQ(cell, (NavPoint{12, 10}));
  EXPECT_EQ(distance, 8.0f); // two columns east: two steps of (1, 1)
  nav.FindNearestNode(cell, 10, 10, nullptr, 0);
  EXPECT_EQ(cell, (NavPoint{12, 10}));
}

TEST_F(NavTest, WaterIsLabelledFromTheWaterSeedsWithoutTheBorder) {
  // A lake touching the map's left border, a second lake apart, and a water region seeded on
  // land, which labels nothing.
  Lake(0, 9, 4, 12);
  Lake(10, 14, 12, 16);
  ASSERT_TRUE(nav.AddRegion(3, 10));
  ASSERT_EQ(nav.regions[1].kind, 1u);
  ASSERT_TRUE(nav.AddRegion(7, 18));
  nav.regions[2].kind = 1;
  nav.ComputeRegionGrid();
  EXPECT_EQ(Water(0, 10), kBlocked);
  EXPECT_EQ(Water(1, 10), 1);
  EXPECT_EQ(Water(4, 12), 1);
  EXPECT_EQ(Water(11, 15), 0) << "a lake without a seed stays unlabelled";
  EXPECT_EQ(Water(7, 18), kBlocked);
  EXPECT_EQ(Water(5, 10), kBlocked);
  EXPECT_TRUE(nav.floodQueue.empty());
  // The land grid does not change.
  EXPECT_EQ(Land(6, 12), kBlocked);
}

TEST_F(NavTest, TheRebuildScansTenRowsAStepThenFloodsThenSwaps) {
  // A wall of terrain 9 down column 8 parts the inner area; a pocket walled in on the right
  // (a step north or south crosses two rows, so its walls across are two rows deep).
  for (int y = 0; y < 25; ++y)
    map.Cell(8, y).terrainType = 9;
  for (int x = 11; x <= 15; ++x)
    for (int y : {13, 14, 18, 19})
      map.Cell(x, y).terrainType = 9;
  for (int y = 13; y <= 19; ++y)
    map.Cell(11, y).terrainType = map.Cell(15, y).terrainType = 9;
  ASSERT_TRUE(nav.AddRegion(4, 12));
  ASSERT_TRUE(nav.AddRegion(10, 10));
  ASSERT_TRUE(nav.AddRegion(13, 16));

  nav.Invalidate();
  EXPECT_TRUE(nav.IsBuilding());
  for (uint32_t row : {10u, 20u}) {
    nav.BuildRegions(0);
    EXPECT_EQ(nav.buildState, Nav::kScanning);
    EXPECT_EQ(nav.buildRow, row);
    EXPECT_TRUE(nav.floodQueue.empty());
  }
  // While the scan runs the land grid is patched: free cells read 0 and answer through the
  // nearest region.
  EXPECT_EQ(Land(4, 12), 0);
  EXPECT_EQ(nav.GetRegionAt({4, 12}, 0), 1);
  nav.BuildRegions(0);
  EXPECT_EQ(nav.buildRow, 25u);
  EXPECT_EQ(nav.buildState, Nav::kFlooding);
  EXPECT_EQ(nav.floodQueue.size(), 3u);
  nav.BuildRegions(0);
  EXPECT_EQ(nav.floodQueue.size(), 3u) << "a budget of 0 floods nothing";
  int steps = 0;
  while (!nav.floodQueue.empty()) {
    nav.BuildRegions(5);
    ++steps;
  }
  EXPECT_GT(steps, 10);
  EXPECT_TRUE(nav.IsBuilding());
  EXPECT_EQ(Land(4, 12), 0) << "the new labelling is not read before the swap";
  nav.BuildRegions(5);
  EXPECT_FALSE(nav.IsBuilding());
  EXPECT_EQ(nav.buildState, Nav::kIdle);
  EXPECT_EQ(nav.workGrid[0], 0);

  std::set<uint8_t> left, right;
  for (int y = 8; y < 21; ++y) {
    for (int x = 2; x < 8; ++x)
      left.insert(Land(x, y));
    for (int x = 9; x < 16; ++x)
      if (x < 11 || y < 13 || y > 19)
        right.insert(Land(x, y));
  }
  EXPECT_EQ(left, (std::set<uint8_t>{1}));
  EXPECT_EQ(right, (std::set<uint8_t>{2}));
  for (int y = 15; y <= 17; ++y)
    for (int x = 12; x <= 14; ++x)
      EXPECT_EQ(Land(x, y), 3) << x << "," << y;
  EXPECT_EQ(Land(8, 12), kBlocked);
  EXPECT_EQ(Land(1, 12), kBlocked);
}

TEST_F(NavTest, ResetRemovesTheProbesAndKeepsTheRefreshTicks) {
  // Both probes stand in their slots, off the map and in no list.
  ASSERT_TRUE(gWorld.objekty.units[1000].soldier != nullptr);
  ASSERT_TRUE(gWorld.objekty.units[1001].soldier != nullptr);
  EXPECT_EQ(gWorld.objekty.units[1000].soldier->PersonRow->Id, Nav::kLandProbeType);
  EXPECT_EQ(gWorld.objekty.units[1001].soldier->PersonRow->Id, Nav::kWaterProbeType);
  EXPECT_EQ(gWorld.soldierListHead, nullptr);
  EXPECT_EQ(map.Cell(0, 0).contents.occupant, 0);
  ASSERT_TRUE(nav.AddRegion(4, 12));
  nav.regions[1].refreshTick = 77;
  nav.regions[1].demand = 5;
  nav.regions[1].routes[2].valid = 1;
  nav.routeSearchState = 2;
  nav.sourceRegion = 1;
  nav.legLength = 30;
  EXPECT_EQ(ProbesAlive(), (std::pair<bool, bool>{true, true}));
  nav.Reset();
  EXPECT_EQ(ProbesAlive(), (std::pair<bool, bool>{false, false})) << "both probes removed";
  EXPECT_EQ(gWorld.objekty.units[Nav::kLandProbeSlot].flags, 0u);
  EXPECT_EQ(gWorld.objekty.units[Nav::kLandProbeSlot].soldier, nullptr) << "and released";
  EXPECT_EQ(nav.regions[1].id, 0);
  EXPECT_EQ(nav.regions[1].demand, 0);
  EXPECT_TRUE(nav.regions[1].routes.empty());
  EXPECT_EQ(nav.regions[1].refreshTick, 77u);
  EXPECT_EQ(nav.regions[0].next, 0);
  EXPECT_FALSE(nav.landGrid || nav.workGrid || nav.waterGrid);
  EXPECT_EQ(nav.sourceRegion, 0u);
  EXPECT_EQ(nav.legLength, 20u);
  EXPECT_EQ(nav.routeSearchState, 2u) << "a pending search ends at its own next step";
  // Without grids the rebuild and the lookups wait.
  nav.Invalidate();
  nav.BuildRegions(100);
  EXPECT_FALSE(nav.IsBuilding());
  EXPECT_EQ(nav.GetRegionAt({4, 12}, 0), -1);
  // Probes that are gone are not removed again.
  nav.Reset();
  EXPECT_EQ(ProbesAlive(), (std::pair<bool, bool>{false, false}));
}

// Seeding on a 100 x 100 map of open land: town halls and key buildings first, deposits with
// stock, every building with the wider spacing, then random cells.
struct NavSeedTest : testing::Test {
  TestMap map{100, 100, OnWorldMap{}};
  Nav& nav = map->regionData;
  std::vector<cUnit*> buildings;
  void SetUp() override {
    map.DefinePersonType(Nav::kLandProbeType);
    map.DefinePersonType(Nav::kWaterProbeType, false, true);
    map.AddPlayer(0);
    nav.Allocate();
  }
  void TearDown() override {
    nav.Reset();
    gWorld.buildingListHead = nullptr;
    for (cUnit* unit : buildings)
      unit->nextInList = nullptr;
  }
  // A building on the world's building list, in the order added.
  cUnit& Building(int32_t slot, int32_t x, int32_t y) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, Part::Building);
    if (buildings.empty())
      gWorld.buildingListHead = &unit;
    else
      buildings.back()->nextInList = &unit;
    buildings.push_back(&unit);
    return unit;
  }
  std::vector<NavPoint> Seeds() const {
    std::vector<NavPoint> seeds;
    for (int32_t i = nav.regions[0].next; i != 0; i = nav.regions[i].next)
      seeds.push_back({nav.regions[i].x, nav.regions[i].y});
    return seeds;
  }
};

TEST_F(NavSeedTest, KeyPlacesFirstThenBuildingsThenRandomCells) {
  // An ordinary building listed first, then a town hall, then a key building beside it.
  Building(10, 80, 90);
  cUnit& hall = Building(11, 20, 20);
  map.AddTown(1, 1).TownHall.Assign(&hall);
  hall.building->info[0].town = gGame.Towns[1].Get();
  cUnit& key = Building(12, 22, 24);
  cBuildingType& keyType = map.DefineBuildingType(5, nullptr);
  keyType.tag = 1u << 4;
  key.building->buildingType = &keyType;
  Building(13, 24, 50); // within 50 cells of the hall's region
  map->deposits[3] = {0, 60, 20, 100, 0};
  map->deposits[4] = {0, 20, 80, 0, 0}; // no stock
  nav.SeedRegionsOfMap();
  const std::vector<NavPoint> seeds = Seeds();
  ASSERT_GE(seeds.size(), 3u);
  // Each place moves to where the land probe fits: its own cell is taken, so two rows below.
  EXPECT_EQ(seeds[0], (NavPoint{20, 22})) << "the town hall, before the ordinary building";
  EXPECT_EQ(seeds[1], (NavPoint{60, 20})) << "the deposit with stock, where the probe fits";
  EXPECT_EQ(seeds[2], (NavPoint{80, 92})) << "the far building; the near ones add nothing";
  EXPECT_GT(seeds.size(), 3u) << "random cells fill the open land";
  // No seed lies within 30 cells of an earlier one.
  for (size_t j = 1; j < seeds.size(); ++j)
    for (size_t i = 0; i < j; ++i) {
      int32_t a = 0, b = 0;
      GridDelta(seeds[j].x, seeds[j].y, seeds[i].x, seeds[i].y, a, b);
      EXPECT_GT(a * a + b * b, 900) << i << " " << j;
    }
  // The same map seeds the same regions again.
  nav.Allocate();
  nav.SeedRegionsOfMap();
  EXPECT_EQ(Seeds(), seeds);
}

// The navigation stream of the regions given, in the archive's embedded-object form.
struct StreamRegion {
  int index;
  uint8_t version;
  uint8_t id;
  int16_t x, y;
  uint32_t kind;
  std::vector<std::pair<uint8_t, std::vector<NavPoint>>> routes;
};
std::string NavStream(const std::vector<StreamRegion>& used, uint32_t legLength = 20, uint32_t count = 230) {
  fixtures::NavFileWriter w;
  w.legLength = legLength;
  w.count = count;
  for (const StreamRegion& u : used) {
    fixtures::NavFileWriter::Region r{u.index, u.version, u.id, u.x, u.y, u.kind, {}};
    for (const auto& [destination, points] : u.routes) {
      fixtures::NavFileWriter::Route route{destination, {}};
      for (NavPoint p : points)
        route.waypoints.push_back({p.x, p.y});
      r.routes.push_back(route);
    }
    w.Add(r);
  }
  return w.Bytes();
}

struct NavStreamTest : NavTest {
  fixtures::ArchiveRunner runner;
  int Load(const std::string& bytes) {
    return runner.Load(bytes, {}, [&](SerialArchive& ar) { ar.SerializeObject(nav); });
  }
};

TEST_F(NavStreamTest, SavesRegionsAndRoutesByteForByte) {
  EXPECT_EQ(NavStream({}).size(), 4173u);
  ASSERT_TRUE(nav.AddRegion(4, 12));
  ASSERT_TRUE(nav.AddRegion(10, 10));
  nav.regions[1].routes[2].waypoints = {{4, 12}, {7, 11}, {10, 10}};
  nav.regions[1].routes[2].valid = 1;
  nav.regions[1].routes[2].demand = 9;
  const std::string expected =
      NavStream({{1, 2, 1, 4, 12, 0, {{2, {{4, 12}, {7, 11}, {10, 10}}}}}, {2, 2, 2, 10, 10, 0, {}}});
  EXPECT_EQ(expected.size(), 4173u + 10 + 3 * 4);
  EXPECT_EQ(runner.Save([&](SerialArchive& ar) { ar.SerializeObject(nav); }), expected);
}

TEST_F(NavStreamTest, LoadingRebuildsGridsAndProbesFromTheRegionsRead) {
  // An empty stream: no regions, only 0 and 255 in the grids, both probes made again.
  ASSERT_EQ(Load(NavStream({})), 1);
  EXPECT_TRUE(gWorld.objekty.units[1000].IsAlive());
  EXPECT_TRUE(gWorld.objekty.units[1001].IsAlive());
  EXPECT_EQ(nav.regions[0].next, 0);
  std::set<uint8_t> values;
  for (int i = 0; i < 20 * 25; ++i)
    values.insert(nav.landGrid[i]), values.insert(nav.waterGrid[i]);
  EXPECT_EQ(values, (std::set<uint8_t>{0, kBlocked}));

  // A version-1 entry is land; demands and route ticks start at 0, region ticks stay, the leg
  // length is always 20; the labelling follows the regions read.
  Lake(10, 12, 12, 14);
  nav.regions[3].refreshTick = 55;
  nav.regions[3].demand = 8;
  ASSERT_EQ(
      Load(NavStream({{3, 1, 3, 4, 12, 0, {{5, {{1, 2}}}, {5, {{9, 9}}}}}, {5, 2, 5, 11, 13, 1, {}}}, 30)),
      1);
  EXPECT_EQ(nav.legLength, 20u);
  EXPECT_EQ(nav.regions[3].kind, 0u);
  EXPECT_EQ(nav.regions[3].demand, 0);
  EXPECT_EQ(nav.regions[3].refreshTick, 55u);
  ASSERT_EQ(nav.regions[3].routes.size(), 1u);
  EXPECT_EQ(nav.regions[3].routes[5].waypoints, (std::deque<NavPoint>{{1, 2}}))
      << "a repeated destination keeps its first route";
  EXPECT_EQ(nav.regions[3].routes[5].refreshTick, 0u);
  EXPECT_EQ(nav.regions[0].next, 3);
  EXPECT_EQ(nav.regions[3].next, 5);
  EXPECT_EQ(Land(6, 16), 3);
  EXPECT_EQ(Water(12, 14), 5);
  EXPECT_FALSE(nav.IsBuilding());
}

TEST_F(NavStreamTest, LoadingEndsTheRouteSearchAndGivesItsNodesBack) {
  map.DefinePersonType(1);
  map.PlaceUnit(5, 5, 10, nullptr, Part::Soldier, 1);
  const uint32_t live = gAStarNodePool.liveCount;
  ASSERT_EQ(nav.search.Start(5, 5, 10, 12, 18, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(nav.search.Run(200, 2, result), cAStar::kSearching);
  EXPECT_GT(gAStarNodePool.liveCount, live);
  ASSERT_EQ(Load(NavStream({})), 1);
  EXPECT_EQ(nav.search.State(), cAStar::kIdle);
  EXPECT_EQ(gAStarNodePool.liveCount, live);
  // So does destroying the data.
  auto other = std::make_unique<Nav>(map.map);
  ASSERT_EQ(other->search.Start(5, 5, 10, 12, 18, 1, 0, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(other->search.Run(200, 2, result), cAStar::kSearching);
  other.reset();
  EXPECT_EQ(gAStarNodePool.liveCount, live);
}

TEST_F(NavStreamTest, DamagedStreamsAreRefused) {
  ASSERT_TRUE(nav.AddRegion(4, 12));
  std::string badVersion = NavStream({});
  badVersion[24] = 2;
  std::string badEntry = NavStream({{1, 3, 1, 4, 12, 0, {}}});
  std::string badRoute = NavStream({{1, 2, 1, 4, 12, 0, {{2, {}}}}});
  badRoute[24 + 9 + 18 + 15] = 2; // the route's version byte
  std::string shortStream = NavStream({{1, 2, 1, 4, 12, 0, {{2, {{1, 1}, {2, 2}}}}}});
  shortStream.resize(24 + 9 + 18 + 14 + 10 + 6); // ends inside the second waypoint
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {{"stream version", badVersion, -10},
               {"region count", NavStream({}, 20, 231).substr(0, 33), -5},
               {"entry version", badEntry, -10},
               {"route version", badRoute, -10},
               {"short", shortStream, -1},
               // Content that no generator writes: ids, kinds, seeds and routes are checked.
               {"id", NavStream({{1, 2, 2, 4, 12, 0, {}}}), -5},
               {"kind", NavStream({{1, 2, 1, 4, 12, 2, {}}}), -5},
               {"seed", NavStream({{1, 2, 1, 4, 21, 0, {}}}), -5},
               {"route back", NavStream({{1, 2, 1, 4, 12, 0, {}}, {2, 2, 2, 8, 12, 0, {{1, {}}}}}), -5},
               {"unused destination", NavStream({{1, 2, 1, 4, 12, 0, {{3, {}}}}}), -5},
               {"destination 230", NavStream({{1, 2, 1, 4, 12, 0, {{230, {}}}}}), -5},
               {"waypoint", NavStream({{1, 2, 1, 4, 12, 0, {{2, {{20, 3}}}}}, {2, 2, 2, 8, 12, 0, {}}}), -5}};
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.bytes), c.result) << c.what;
    EXPECT_EQ(nav.regions[0].next, 0) << c.what;
  }
}

} // namespace
