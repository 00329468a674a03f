#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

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

struct BuildingAreaTest : testing::Test {
  TestMap map{40, 44};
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

TEST_F(BuildingAreaTest, EmptyMapClaimsOnlyTheBorder) {
  map->RebuildBuildingAreaGrid();
  EXPECT_TRUE(SameRuns(Snapshot(*map), EmptyRebuild(*map)));
  EXPECT_EQ(map->BuildArea(20, 20)[0], 20); // NW steps alternate x, so the run reaches the top row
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
  EXPECT_TRUE(Consistent(*map, {{20, 20}}));
}

TEST_F(BuildingAreaTest, ClaimAndFreeKeepTheRunsExact) {
  map->RebuildBuildingAreaGrid();
  const std::vector<uint16_t> empty = Snapshot(*map);
  map->ClaimBuildingArea(18, 25, 4, 3);
  std::set<std::pair<int, int>> a = AreaCells(18, 25, 4, 3);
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
  TestMap map(48, 52, OnWorldMap{});
  map->InitMapWorkBuffers();
  sObjectDefinition& hall = map.Define(700, 2, false, 2, 3);
  cUnit& building = map.PlaceUnit(5, 20, 20, &hall, TestMap::Part::Building);
  gWorld.buildingListHead = &building;
  gMapServices.testBuildCell = [](int32_t x, int32_t y, int32_t, int32_t, int32_t&, int32_t flags) {
    return flags == 21 && x == 30 && y == 40 ? 3 : 0;
  };
  map->RebuildBuildingAreaGrid();
  gWorld.buildingListHead = nullptr;

  std::set<std::pair<int, int>> occupied;
  MapCoord at;
  map->StepDirection(at, 20, 20, kDirS, 5);
  for (auto c : AreaCells(at.x, at.y, 2 + 10, 3 + 10))
    if (map->IsInsideMap(c.first, c.second))
      occupied.insert(c);
  for (auto c : AreaCells(30, 40, 10, 10))
    if (map->IsInsideMap(c.first, c.second))
      occupied.insert(c);
  EXPECT_TRUE(Consistent(*map, occupied));
}

int32_t RefusedCell(int32_t x, int32_t y, int32_t, int32_t, int32_t&, int32_t flags) {
  // A scatter of refused cells, some next to the border and some in clumps.
  return flags == 21 && ((x * 7 + y * 11) % 53 == 0 || (x > 30 && x < 34 && y > 5 && y < 12)) ? 3 : 0;
}

TEST(BuildingAreaRebuild, GivesWhatClaimingEveryAreaInTurnGives) {
  TestMap map(60, 64, OnWorldMap{});
  map->InitMapWorkBuffers();
  sObjectDefinition& hall = map.Define(701, 2, false, 3, 2);
  cUnit& building = map.PlaceUnit(6, 40, 40, &hall, TestMap::Part::Building);
  gWorld.buildingListHead = &building;
  gMapServices.testBuildCell = &RefusedCell;
  map->RebuildBuildingAreaGrid();
  const std::vector<uint16_t> rebuilt = Snapshot(*map);

  // The same areas claimed one by one over a grid that holds only the border.
  gWorld.buildingListHead = nullptr;
  gMapServices.testBuildCell = nullptr;
  map->RebuildBuildingAreaGrid();
  MapCoord at;
  map->StepDirection(at, 40, 40, kDirS, 5);
  map->ClaimBuildingArea(at.x, at.y, 3 + 10, 2 + 10);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      int32_t occupant = 0;
      if (RefusedCell(x, y, 0, 0, occupant, 21) == 3)
        map->ClaimBuildingArea(x, y, 10, 10);
    }
  EXPECT_TRUE(SameRuns(rebuilt, Snapshot(*map)));
}

TEST(FlightAltitude, RisesOverRows24To54) {
  const std::pair<int, float> rows[] = {{0, 104.0f},      {23, 104.0f}, {24, 104.0f}, {39, 222.0f},
                                        {53, 332.13333f}, {54, 340.0f}, {500, 340.0f}};
  for (auto [y, altitude] : rows)
    EXPECT_FLOAT_EQ(cMapa::FlightAltitudeAt(77, y), altitude) << "row " << y;
}

} // namespace
