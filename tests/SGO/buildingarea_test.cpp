#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

constexpr size_t kEntries = size_t{512} * 517;

std::vector<uint16_t> Snapshot(cMapa& map) {
  return std::vector<uint16_t>(map.BuildAreaGrid.get(), map.BuildAreaGrid.get() + kEntries * 2);
}

void StepOnce(int32_t& x, int32_t& y, int dir) {
  x += GridDirTable[RowParity(y)][dir][0];
  y += GridDirTable[RowParity(y)][dir][1];
}

// The cells of a claimed area, walked as a building footprint: from the anchor w rows toward
// NW of h cells toward NE.
std::set<std::pair<int, int>> AreaCells(int32_t x, int32_t y, int32_t w, int32_t h) {
  std::set<std::pair<int, int>> cells;
  int32_t rx = x, ry = y;
  for (int32_t r = 0; r < w; ++r) {
    int32_t cx = rx, cy = ry;
    for (int32_t c = 0; c < h; ++c) {
      cells.insert({cx, cy});
      StepOnce(cx, cy, kDirNE);
    }
    StepOnce(rx, ry, kDirNW);
  }
  return cells;
}

bool IsBorder(const cMapa& map, int32_t x, int32_t y) {
  return x == 0 || y == 0 || x == map.W - 1 || y == map.H - 1;
}

// The runs of an empty map counted from nothing, row by row: the border holds 0, every other
// cell one more than its NW neighbour (first) and its NE neighbour (second).
std::vector<uint16_t> EmptyRebuild(const cMapa& map) {
  std::vector<uint16_t> grid(kEntries * 2, 0xFFFF);
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x) {
      uint16_t* e = &grid[static_cast<size_t>(cMapa::GridIndex(x, y)) * 2];
      if (IsBorder(map, x, y)) {
        e[0] = e[1] = 0;
        continue;
      }
      const auto& s = GridDirTable[RowParity(y)];
      e[0] = grid[cMapa::GridIndex(x + s[kDirNW][0], y + s[kDirNW][1]) * 2] + 1;
      e[1] = grid[cMapa::GridIndex(x + s[kDirNE][0], y + s[kDirNE][1]) * 2 + 1] + 1;
    }
  return grid;
}

// The runs agree with the cells: the border and the occupied cells hold 0, every other cell
// one more than its NW neighbour (first) and its NE neighbour (second). Cells next to the
// border are checked too: the border counts as occupied from the rebuild on.
testing::AssertionResult Consistent(cMapa& map, const std::set<std::pair<int, int>>& occupied) {
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x) {
      const uint16_t* e = map.BuildArea(x, y);
      const bool blocked = IsBorder(map, x, y) || occupied.count({x, y}) != 0;
      if (blocked) {
        if (e[0] != 0 || e[1] != 0)
          return testing::AssertionFailure()
                 << "(" << x << ", " << y << ") is occupied: " << e[0] << "/" << e[1];
        continue;
      }
      const auto& s = GridDirTable[RowParity(y)];
      const int32_t wx = x + s[kDirNW][0], wy = y + s[kDirNW][1];
      const int32_t ex = x + s[kDirNE][0], ey = y + s[kDirNE][1];
      if (e[0] != static_cast<uint16_t>(map.BuildArea(wx, wy)[0] + 1))
        return testing::AssertionFailure() << "(" << x << ", " << y << ") first " << e[0];
      if (e[1] != static_cast<uint16_t>(map.BuildArea(ex, ey)[1] + 1))
        return testing::AssertionFailure() << "(" << x << ", " << y << ") second " << e[1];
    }
  return testing::AssertionSuccess();
}

// Whether the cell lies in the margins that no building may cover: 3 columns on the left, 4 on
// the right, 11 rows at the top and 20 at the bottom.
bool InMargin(const cMapa& map, int32_t x, int32_t y) {
  return x < 3 || x > map.W - 5 || y < 11 || y > map.H - 21;
}

// The cells that the rebuild claims for the margins: a 10 x 10 area at every margin cell.
std::set<std::pair<int, int>> MarginClaims(const cMapa& map) {
  std::set<std::pair<int, int>> cells;
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x)
      if (InMargin(map, x, y))
        for (auto c : AreaCells(x, y, 10, 10))
          if (map.IsInsideMap(c.first, c.second))
            cells.insert(c);
  return cells;
}

std::set<std::pair<int, int>> With(std::set<std::pair<int, int>> a, const std::set<std::pair<int, int>>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The grid that claiming the areas one by one over a grid holding only the border gives.
std::vector<uint16_t> ClaimedInTurn(cMapa& map, const std::vector<std::array<int32_t, 4>>& areas) {
  const std::vector<uint16_t> border = EmptyRebuild(map);
  std::copy(border.begin(), border.end(), map.BuildAreaGrid.get());
  for (const auto& a : areas)
    map.ClaimBuildingArea(a[0], a[1], a[2], a[3]);
  return Snapshot(map);
}

// Equal grids, or the cells where they first differ.
testing::AssertionResult SameRuns(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want) {
  int shown = 0;
  testing::AssertionResult result = testing::AssertionFailure();
  for (size_t i = 0; i < got.size() && shown < 6; i += 2)
    if (got[i] != want[i] || got[i + 1] != want[i + 1]) {
      result << "(" << (i / 2) % 512 << ", " << (i / 2) / 512 << "): " << got[i] << "/" << got[i + 1]
             << " want " << want[i] << "/" << want[i + 1] << "; ";
      ++shown;
    }
  return shown == 0 ? testing::AssertionSuccess() : result;
}

// The map is large enough for an interior that the margins' areas leave free.
struct BuildingAreaTest : testing::Test {
  TestMap map{80, 100};
  void SetUp() override {
    map->InitMapWorkBuffers();
    gMapServices = MapServices();
  }
  void TearDown() override { gMapServices = MapServices(); }
};

TEST_F(BuildingAreaTest, WorkBuffersCoverTheWholeCellArray) {
  auto owned = std::make_unique<cMapa>();
  cMapa& fresh = *owned;
  fresh.InitMapWorkBuffers();
  // Under the address sanitizer a short buffer fails here.
  std::memset(fresh.SightGrid.get(), 1, 529408);
  std::memset(fresh.SenseGrid.get(), 1, 529408);
  std::memset(fresh.BuildAreaGrid.get(), 1, 1058816);
  EXPECT_FALSE(fresh.OpenWaterDistanceGrid || fresh.LandDistanceGrid);
  for (int g = 0; g < 4; ++g) {
    const Vector3& flat = fresh.CornerNormalTable[g * 16];
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.y, 1.0f);
    EXPECT_EQ(flat.z, 0.0f);
  }
  const Vector3& raised = fresh.CornerNormalTable[8];
  EXPECT_NEAR(raised.x * raised.x + raised.y * raised.y + raised.z * raised.z, 1.0f, 1e-5f);
  EXPECT_LT(raised.y, 1.0f);
}

TEST_F(BuildingAreaTest, AnEmptyMapClaimsTheBorderAndTheMarginsAreas) {
  map->RebuildBuildingAreaGrid();
  const std::vector<uint16_t> rebuilt = Snapshot(*map);
  EXPECT_TRUE(Consistent(*map, MarginClaims(*map)));
  std::vector<std::array<int32_t, 4>> areas;
  for (int32_t y = 0; y < map->H; ++y)
    for (int32_t x = 0; x < map->W; ++x)
      if (InMargin(*map, x, y))
        areas.push_back({x, y, 10, 10});
  EXPECT_TRUE(SameRuns(rebuilt, ClaimedInTurn(*map, areas)));
  // NW steps alternate x, so the run reaches the top margin's last row, 10.
  EXPECT_EQ(rebuilt[static_cast<size_t>(cMapa::GridIndex(20, 20)) * 2], 10);
}

TEST_F(BuildingAreaTest, OneCellClaimRestartsTheRunsBehindIt) {
  map->RebuildBuildingAreaGrid();
  map->ClaimBuildingArea(20, 20, 1, 1);
  EXPECT_EQ(map->BuildArea(20, 20)[0], 0);
  EXPECT_EQ(map->BuildArea(20, 20)[1], 0);
  int32_t x = 20, y = 20;
  for (uint16_t run = 1; run <= 3; ++run) {
    StepOnce(x, y, kDirSE);
    EXPECT_EQ(map->BuildArea(x, y)[0], run);
  }
  x = 20, y = 20;
  for (uint16_t run = 1; run <= 3; ++run) {
    StepOnce(x, y, kDirSW);
    EXPECT_EQ(map->BuildArea(x, y)[1], run);
  }
  EXPECT_TRUE(Consistent(*map, With({{20, 20}}, MarginClaims(*map))));
}

TEST_F(BuildingAreaTest, ClaimAndFreeKeepTheRunsExact) {
  map->RebuildBuildingAreaGrid();
  const std::vector<uint16_t> empty = Snapshot(*map);
  map->ClaimBuildingArea(18, 25, 4, 3);
  std::set<std::pair<int, int>> a = With(AreaCells(18, 25, 4, 3), MarginClaims(*map));
  EXPECT_TRUE(Consistent(*map, a));
  map->ClaimBuildingArea(24, 30, 2, 5);
  std::set<std::pair<int, int>> both = a;
  both.merge(AreaCells(24, 30, 2, 5));
  const std::vector<uint16_t> claimed = Snapshot(*map);
  EXPECT_TRUE(Consistent(*map, both));

  map->FreeBuildingArea(24, 30, 2, 5);
  EXPECT_TRUE(Consistent(*map, a));
  map->ClaimBuildingArea(24, 30, 2, 5);
  EXPECT_TRUE(SameRuns(Snapshot(*map), claimed));
  map->FreeBuildingArea(24, 30, 2, 5);
  map->FreeBuildingArea(18, 25, 4, 3);
  EXPECT_TRUE(SameRuns(Snapshot(*map), empty));
}

TEST_F(BuildingAreaTest, AreaAcrossTheEdgeIsClaimedWhereItLies) {
  map->RebuildBuildingAreaGrid();
  const std::vector<uint16_t> before = Snapshot(*map);
  map->ClaimBuildingArea(1, 3, 5, 5);
  const std::vector<uint16_t> claimed = Snapshot(*map);
  for (auto [x, y] : AreaCells(1, 3, 5, 5))
    if (map->IsInsideMap(x, y)) {
      EXPECT_EQ(map->BuildArea(x, y)[0], 0);
      EXPECT_EQ(map->BuildArea(x, y)[1], 0);
    }
  for (size_t i = 0; i < kEntries * 2; i += 2) {
    const int32_t x = static_cast<int32_t>(i / 2 % 512), y = static_cast<int32_t>(i / 2 / 512);
    if (!map->IsInsideMap(x, y)) {
      ASSERT_TRUE(claimed[i] == 0xFFFF && before[i] == 0xFFFF) << x << ", " << y;
    }
  }
  map->FreeBuildingArea(1, 3, 5, 5);
  map->ClaimBuildingArea(1, 3, 5, 5);
  EXPECT_TRUE(SameRuns(Snapshot(*map), claimed));
}

TEST(BuildingAreaRebuild, BuildingsAndRefusedCellsAreClaimed) {
  TestMap map(80, 100, OnWorldMap{});
  map->InitMapWorkBuffers();
  sObjectDefinition& hall = map.Define(700, 2, false, 2, 3);
  cUnit& building = map.PlaceUnit(5, 20, 20, &hall, TestMap::Part::Building);
  gWorld.buildingListHead = &building;
  map.Cell(40, 40).wallTexture = 2;                                // refused
  map.Define(701, 1, false).Building = true;                       // may be covered, but not by the
  map.Cell(50, 30).contents.thing = 701;                           // computer player: refused
  map.PlaceUnit(6, 30, 40, nullptr, TestMap::Part::Soldier);       // soldiers do not count
  map.Cell(60, 30).terrainType = 9;                                // swamp: refused
  map->RebuildBuildingAreaGrid();
  gWorld.buildingListHead = nullptr;

  std::set<std::pair<int, int>> occupied = MarginClaims(*map);
  MapCoord at;
  map->StepDirection(at, 20, 20, kDirS, 5);
  for (auto c : AreaCells(at.x, at.y, 2 + 10, 3 + 10))
    occupied.insert(c);
  // The building's own cell is refused too.
  for (auto [x, y] : {std::pair{20, 20}, {40, 40}, {50, 30}, {60, 30}})
    for (auto c : AreaCells(x, y, 10, 10))
      occupied.insert(c);
  EXPECT_TRUE(Consistent(*map, occupied));
  map.Cell(40, 40).wallTexture = 0;
  map.Cell(50, 30).contents.thing = 0;
  map.Cell(60, 30).terrainType = 0;
}

bool Scattered(int32_t x, int32_t y) {
  // A scatter of refused cells, some next to the border and some in clumps.
  return (x * 7 + y * 11) % 53 == 0 || (x > 30 && x < 34 && y > 15 && y < 22);
}

TEST(BuildingAreaRebuild, GivesWhatClaimingEveryAreaInTurnGives) {
  TestMap map(60, 64, OnWorldMap{});
  map->InitMapWorkBuffers();
  sObjectDefinition& hall = map.Define(701, 2, false, 3, 2);
  cUnit& building = map.PlaceUnit(6, 40, 40, &hall, TestMap::Part::Building);
  gWorld.buildingListHead = &building;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 60; ++x)
      map.Cell(x, y).wallTexture = Scattered(x, y) ? 1 : 0;
  map->RebuildBuildingAreaGrid();
  gWorld.buildingListHead = nullptr;
  const std::vector<uint16_t> rebuilt = Snapshot(*map);

  MapCoord at;
  map->StepDirection(at, 40, 40, kDirS, 5);
  std::vector<std::array<int32_t, 4>> areas{{at.x, at.y, 3 + 10, 2 + 10}};
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 60; ++x)
      if (Scattered(x, y) || InMargin(*map, x, y))
        areas.push_back({x, y, 10, 10});
  EXPECT_TRUE(SameRuns(rebuilt, ClaimedInTurn(*map, areas)));
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 60; ++x)
      map.Cell(x, y).wallTexture = 0;
}

TEST(FlightAltitude, RisesOverRows24To54) {
  const std::pair<int, float> rows[] = {{0, 104.0f},      {23, 104.0f}, {24, 104.0f}, {39, 222.0f},
                                        {53, 332.13333f}, {54, 340.0f}, {500, 340.0f}};
  for (auto [y, altitude] : rows)
    EXPECT_FLOAT_EQ(cMapa::FlightAltitudeAt(77, y), altitude) << "row " << y;
}

} // namespace
