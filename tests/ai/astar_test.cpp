// The A* search on small staggered world maps with time checks off: routes and their costs
// against a plain shortest-path search, the near-distance, window and step-limit rules, the
// budgets and time slices, the finish with the best approach node, the node pool with its cap,
// and the costs of penalties, block costs and breakable things.
#include "ai/astar.h"

#include "fixtures/serialbytes.h"
#include "fixtures/staggeredmap.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <vector>

namespace {

using fixtures::StaggeredMap;

constexpr uint32_t kUnit = 5;

std::vector<MapCoord> PathCells(const sAStarNode* node) {
  std::vector<MapCoord> cells;
  for (; node != nullptr; node = node->parent)
    cells.push_back({node->X(), node->Y()});
  std::reverse(cells.begin(), cells.end());
  return cells;
}

float Distance(MapCoord p, MapCoord q) {
  int32_t a = 0, b = 0;
  GridDelta(p.x, p.y, q.x, q.y, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

// The least cost from the start to every cell for a one-cell unit, by the search's own step cost
// (0.01 + distance) without heuristic or slices.
double ShortestCost(const cMapa& map, uint32_t slot, MapCoord from, MapCoord to) {
  const int32_t w = map.W, h = map.H;
  std::vector<double> best(static_cast<size_t>(w * h), std::numeric_limits<double>::infinity());
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  best[from.y * w + from.x] = 0;
  open.push({0, from.y * w + from.x});
  while (!open.empty()) {
    auto [cost, index] = open.top();
    open.pop();
    if (cost > best[index])
      continue;
    const int32_t x = index % w, y = index / w;
    if (x == to.x && y == to.y)
      return cost;
    for (int d = 0; d < 8; ++d) {
      const int32_t nx = x + GridDirTable[RowParity(y)][d][0], ny = y + GridDirTable[RowParity(y)][d][1];
      if (!map.IsInsideMap(nx, ny) || !map.IsCellPassable(nx, ny, static_cast<int32_t>(slot), true, 0, 0))
        continue;
      const double next = cost + 0.01 + Distance({x, y}, {nx, ny});
      if (next < best[ny * w + nx]) {
        best[ny * w + nx] = next;
        open.push({next, ny * w + nx});
      }
    }
  }
  return std::numeric_limits<double>::infinity();
}

} // namespace

// What the tests read and call inside the search: the open heap, the buckets and the step cost.
struct AStarInternals {
  static void Push(cAStar& search, sAStarNode* node) { search.HeapPush(node); }
  static sAStarNode* Pop(cAStar& search) { return search.HeapPop(); }
  static sAStarNode* Top(const cAStar& search) { return search.mHeapCount > 0 ? search.mHeap[0].node : nullptr; }
  // A node whose f has just fallen rises to its place.
  static void Rekey(cAStar& search, sAStarNode* node) { search.HeapRekey(node); }
  // The heap as it lies, each entry's node and the key beside it.
  static std::vector<std::pair<sAStarNode*, int32_t>> Heap(const cAStar& search) {
    std::vector<std::pair<sAStarNode*, int32_t>> entries;
    for (int32_t i = 0; i < search.mHeapCount; ++i)
      entries.emplace_back(search.mHeap[i].node, search.mHeap[i].key);
    return entries;
  }
  static sAStarNode* OpenNode(const cAStar& search, int32_t x, int32_t y) {
    return search.BucketFind(y * cAStar::kKeyRowFactor + x);
  }
  static sAStarNode* Expand(cAStar& search, sAStarNode* node) {
    TruncatingRoundingGuard guard;
    return search.Expand(node);
  }
  // Under the truncating rounding of the search itself.
  static float StepCost(const cAStar& search, const sAStarNode* parent, int32_t x, int32_t y) {
    TruncatingRoundingGuard guard;
    return search.StepCost(parent, x, y, false);
  }
  static float StepCostInDirection(const cAStar& search, const sAStarNode* parent, uint8_t d, int32_t x,
                                   int32_t y) {
    TruncatingRoundingGuard guard;
    return search.StepCostInDirection(parent, d, x, y, false);
  }
};

namespace {

struct AStarTest : testing::Test {
  StaggeredMap world{40, 48};
  cAStar search;
  uint32_t liveBefore = gAStarNodePool.liveCount;

  void TearDown() override {
    search.Reset();
    EXPECT_EQ(gAStarNodePool.liveCount, liveBefore) << "nodes not given back";
  }
  // A search behind a wall with a gap, saved after its first slice (still searching).
  std::string SaveASearchInTheMiddle(fixtures::ArchiveRunner& runner) {
    world.WallWithGap(24, 30, 32);
    world.Walker(kUnit, 5, 12);
    EXPECT_EQ(search.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
    sAStarNode* result = nullptr;
    EXPECT_EQ(search.Run(200, 50, result), cAStar::kSearching);
    return runner.Save([&](SerialArchive& archive) { search.Serialize(archive); });
  }
  // Runs the search in slices of the units' budgets until it stops.
  int32_t RunToEnd(sAStarNode*& result, int32_t slices = 100000) {
    int32_t state = cAStar::kSearching;
    for (int32_t i = 0; i < slices && state == cAStar::kSearching; ++i)
      state = search.Run(200, 50, result);
    return state;
  }
  int32_t ClosedCells() {
    int32_t n = 0;
    for (int32_t y = 0; y < world.map->H; ++y)
      for (int32_t x = 0; x < world.map->W; ++x)
        n += search.IsClosed(x, y) ? 1 : 0;
    return n;
  }
  // Every node is entered from its parent by its direction, its steps count from the start,
  // and every cell of the path is passable.
  void ExpectWalkablePath(const std::vector<MapCoord>& cells, const sAStarNode* result) {
    ASSERT_FALSE(cells.empty());
    const sAStarNode* node = result;
    for (size_t i = cells.size() - 1; i > 0; --i, node = node->parent) {
      const MapCoord from = cells[i - 1];
      const int8_t* step = GridDirTable[RowParity(from.y)][node->Direction()];
      EXPECT_EQ(from.x + step[0], cells[i].x) << i;
      EXPECT_EQ(from.y + step[1], cells[i].y) << i;
      EXPECT_EQ(node->Steps(), i);
      EXPECT_TRUE(search.TestFootprint(cells[i].x, cells[i].y, nullptr)) << cells[i].x << "," << cells[i].y;
    }
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(node->Steps(), 0u);
  }
};

TEST_F(AStarTest, FindsARouteThroughAGapWithinTheWeightedBoundOfTheShortestOne) {
  world.WallWithGap(24, 30, 32);
  world.Walker(kUnit, 5, 12);
  ASSERT_EQ(search.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(search.Result(), result);
  const std::vector<MapCoord> cells = PathCells(result);
  EXPECT_EQ(cells.front(), (MapCoord{5, 12}));
  EXPECT_EQ(cells.back(), (MapCoord{8, 38}));
  ExpectWalkablePath(cells, result);
  EXPECT_TRUE(std::any_of(cells.begin(), cells.end(),
                          [](MapCoord c) { return (c.y == 24 || c.y == 25) && c.x >= 30; }));
  const double shortest = ShortestCost(*world.map, kUnit, {5, 12}, {8, 38});
  EXPECT_GE(result->g, shortest - 1e-3);
  EXPECT_LE(result->g, 1.5 * shortest);
  // A finished search reports its result again without working.
  sAStarNode* again = nullptr;
  EXPECT_EQ(search.Run(200, 50, again), cAStar::kFound);
  EXPECT_EQ(again, result);
}

TEST_F(AStarTest, TheHeapKeepsEqualKeysInPlaceAndTakesTheLeftChildOnATie) {
  sAStarNode nodes[5];
  const int32_t keys[] = {1, 5, 5, 7, 5};
  for (int i = 0; i < 5; ++i) {
    nodes[i].f = keys[i];
    nodes[i].key = i;
  }
  // Pushed in order: [1, 5a, 5b, 7, 5c]; an equal key never climbs past its parent.
  for (sAStarNode& node : nodes)
    AStarInternals::Push(search, &node);
  EXPECT_EQ(nodes[4].heapIndex, 4) << "5c stays below 5a";
  // A pop moves the last element to the top and sifts it down only past strictly smaller
  // children: 5c, moved up, stays above its equal children and comes next. Then 7 moves up and
  // the left one of the two equal children, 5a, rises past it before 5b.
  std::vector<int32_t> popped;
  while (sAStarNode* node = AStarInternals::Pop(search))
    popped.push_back(node->key);
  EXPECT_EQ(popped, (std::vector<int32_t>{0, 4, 1, 2, 3}));
}

// The heap against a heap that swaps as the rules say (a node passes another only when its key
// is strictly smaller; the left child on a tie), over thousands of pushes, pops and fallen keys
// with many equal keys and a heap that grows past its first capacity and shrinks again: the
// same entries in the same places after every operation, every node's index its place.
TEST_F(AStarTest, TheHeapLiesAsASwappingHeapWouldAfterEveryPushPopAndRekey) {
  std::mt19937 random(7);
  std::vector<std::unique_ptr<sAStarNode>> made;
  std::vector<sAStarNode*> model;
  const auto swapUp = [&](size_t i) {
    while (i > 0) {
      const size_t parent = (i + 1) / 2 - 1;
      if (model[i]->f >= model[parent]->f)
        break;
      std::swap(model[i], model[parent]);
      i = parent;
    }
  };
  for (int op = 0; op < 6000; ++op) {
    const uint32_t roll = random() % 10;
    // Mostly pushes for the first half, mostly pops after it.
    const bool push = op < 3000 ? roll < 6 : roll < 3;
    if (push || model.empty()) {
      made.push_back(std::make_unique<sAStarNode>());
      sAStarNode* node = made.back().get();
      node->f = static_cast<int32_t>(random() % 12);
      AStarInternals::Push(search, node);
      model.push_back(node);
      swapUp(model.size() - 1);
    } else if (roll == 9) {
      const size_t at = random() % model.size();
      sAStarNode* node = model[at];
      node->f -= static_cast<int32_t>(random() % 3);
      AStarInternals::Rekey(search, node);
      swapUp(at);
    } else {
      sAStarNode* expected = model.front();
      model.front() = model.back();
      model.pop_back();
      for (size_t i = 0;;) {
        const size_t left = 2 * i + 1, right = left + 1;
        if (left >= model.size())
          break;
        const size_t child = right < model.size() && model[right]->f < model[left]->f ? right : left;
        if (model[child]->f >= model[i]->f)
          break;
        std::swap(model[i], model[child]);
        i = child;
      }
      ASSERT_EQ(AStarInternals::Pop(search), expected) << "operation " << op;
    }
    const auto heap = AStarInternals::Heap(search);
    ASSERT_EQ(heap.size(), model.size()) << "operation " << op;
    for (size_t i = 0; i < heap.size(); ++i) {
      ASSERT_EQ(heap[i].first, model[i]) << "operation " << op << ", entry " << i;
      ASSERT_EQ(heap[i].second, model[i]->f) << "operation " << op << ", entry " << i;
      ASSERT_EQ(model[i]->heapIndex, static_cast<int32_t>(i)) << "operation " << op << ", entry " << i;
    }
  }
  EXPECT_GT(search.HeapCapacity(), cAStar::kHeapStartCapacity);
  while (AStarInternals::Pop(search) != nullptr) {
  }
}

TEST_F(AStarTest, AReReachedOpenCellKeepsItsParentUnlessStrictlyCheaper) {
  world.Walker(kUnit, 10, 20);
  ASSERT_EQ(search.Start(kUnit, 10, 20, 30, 20, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(search.Run(200, 1, result), cAStar::kSearching); // the start closes, its 8 neighbours open
  const sAStarNode* start = AStarInternals::Top(search)->parent;
  ASSERT_NE(start, nullptr);
  // The next node to close is the start's east neighbour; it neighbours the start's north-east
  // and south-east cells, both open already.
  sAStarNode* next = AStarInternals::Top(search);
  ASSERT_EQ(next->Direction(), kDirE);
  const int8_t* ne = GridDirTable[RowParity(20)][kDirNE];
  const int8_t* se = GridDirTable[RowParity(20)][kDirSE];
  sAStarNode* equal = AStarInternals::OpenNode(search, 10 + ne[0], 20 + ne[1]);
  sAStarNode* dearer = AStarInternals::OpenNode(search, 10 + se[0], 20 + se[1]);
  ASSERT_TRUE(equal && dearer);
  ASSERT_EQ(equal->parent, start);
  ASSERT_EQ(dearer->parent, start);
  // As if reached the first time at exactly the cost through the east neighbour, and at a
  // little more than it.
  const float throughEqual = AStarInternals::StepCost(search, next, equal->X(), equal->Y());
  const float throughDearer = AStarInternals::StepCost(search, next, dearer->X(), dearer->Y());
  equal->g = throughEqual;
  dearer->g = throughDearer + 0.5f;

  ASSERT_EQ(search.Run(200, 1, result), cAStar::kSearching);
  ASSERT_TRUE(search.IsClosed(next->X(), next->Y()));
  EXPECT_EQ(equal->parent, start) << "an equal cost keeps the first parent";
  EXPECT_EQ(equal->g, throughEqual);
  EXPECT_EQ(equal->Steps(), 1u);
  EXPECT_EQ(dearer->parent, next) << "a strictly cheaper cost takes the new parent";
  EXPECT_EQ(dearer->g, throughDearer);
  EXPECT_EQ(dearer->Steps(), 2u);
  EXPECT_EQ(dearer->Direction(), kDirSW) << "the step from the east neighbour";
  TruncatingRoundingGuard guard;
  EXPECT_EQ(dearer->f, static_cast<int32_t>(throughDearer + dearer->h));
}

TEST_F(AStarTest, NoCellOfRowZeroIsEverGenerated) {
  // No unit stands within eight rows of the top, so a node on rows 1 and 2 is never expanded in
  // a search; expanded as one, it still steps toward row 0 never.
  world.Walker(kUnit, 4, 10);
  ASSERT_EQ(search.Start(kUnit, 4, 10, 30, 30, 1, 0, 0, 10000), cAStar::kSearching);
  const struct {
    int32_t y;
    int32_t generated; // the neighbours on rows 1 and below
  } cases[] = {{1, 5}, {2, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    sAStarNode edge;
    edge.xSteps = 4;
    edge.yDirection = static_cast<uint32_t>(c.y);
    ASSERT_EQ(AStarInternals::Expand(search, &edge), nullptr);
    int32_t open = 0;
    for (int d = 0; d < 8; ++d) {
      const int32_t x = 4 + GridDirTable[RowParity(c.y)][d][0], y = c.y + GridDirTable[RowParity(c.y)][d][1];
      if (y >= 1)
        open += search.IsOpen(x, y) ? 1 : 0;
    }
    EXPECT_EQ(open, c.generated);
    for (int32_t x = 0; x < world.map->W; ++x)
      ASSERT_FALSE(search.IsOpen(x, 0) || search.IsClosed(x, 0)) << x;
  }
}

TEST_F(AStarTest, StartAnswersAtOnceWhenThereIsNothingToSearchOrNoWayToBegin) {
  world.Walker(kUnit, 10, 20);
  world.Draw({"#"}, 12, 20);
  sAStarNode* result = reinterpret_cast<sAStarNode*>(1);
  // The goal itself: nothing to search, no result node.
  EXPECT_EQ(search.Start(kUnit, 10, 20, 10, 20, 1, 0, 0, 0), cAStar::kFound);
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kFound);
  EXPECT_EQ(result, nullptr);
  // Within the near distance: found at once with window 0; with a window the search runs.
  EXPECT_EQ(search.Start(kUnit, 10, 20, 11, 20, 1, 3.0f, 0, 0), cAStar::kFound);
  EXPECT_EQ(search.Start(kUnit, 10, 20, 11, 20, 1, 3.0f, 4, 0), cAStar::kSearching);
  // A blocked exact goal fails without a search; with a near distance the search runs.
  EXPECT_EQ(search.Start(kUnit, 10, 20, 12, 20, 1, 0, 0, 0), cAStar::kFailed);
  EXPECT_EQ(search.Start(kUnit, 10, 20, 12, 30, 1, 0, 0, 0), cAStar::kSearching);
  // A blocked start fails.
  EXPECT_EQ(search.Start(kUnit, 12, 20, 10, 30, 1, 0, 0, 0), cAStar::kFailed);
  EXPECT_EQ(search.Start(kUnit, 1, 20, 10, 30, 1, 0, 0, 0), cAStar::kFailed);
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kFailed);
  EXPECT_EQ(result, nullptr);
}

TEST_F(AStarTest, NegativeNearDistancesAndStepLimitsAreBoundedByTheDistance) {
  world.Walker(kUnit, 10, 12);
  // (10, 12) to (10, 32) is 10 diagonal steps and 10 more: distance 10 * sqrt(2).
  const float d = Distance({10, 12}, {10, 32});
  ASSERT_NEAR(d, 14.142f, 1e-3f);
  struct Case {
    float nearArgument;
    int32_t limitArgument;
    float nearDistance;
    int32_t stepLimit;
  } cases[] = {
      {-50.0f, 0, d, 28},         // -n beyond the distance: the distance; 0: twice the distance
      {-6.0f, -12, 6.0f, 12},     // within it: n; -m below twice the distance: m
      {-1.0f, -100, 3.0f, 28},    // below the minimum near distance: 3
      {-6.0f, -2, 6.0f, 5},       // below the minimum step limit: 5
      {8.0f, 40000, 8.0f, 40000}, // positive values as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search.Start(kUnit, 10, 12, 10, 32, 1, c.nearArgument, 0, c.limitArgument), cAStar::kSearching);
    EXPECT_FLOAT_EQ(search.NearDistance(), c.nearDistance) << c.nearArgument;
    EXPECT_EQ(search.StepLimit(), c.stepLimit) << c.limitArgument;
  }
}

TEST_F(AStarTest, NodesAtTheStepLimitAreClosedButNotExpanded) {
  world.Walker(kUnit, 10, 12);
  // The goal lies 20 far steps away; with a limit of 5 steps the search gives up, having
  // reached no cell more than 5 steps from the start.
  ASSERT_EQ(search.Start(kUnit, 10, 12, 30, 12, 1, 0, 0, 5), cAStar::kSearching);
  sAStarNode* result = nullptr;
  EXPECT_EQ(RunToEnd(result), cAStar::kFailed);
  int32_t farthest = 0;
  for (int32_t y = 0; y < world.map->H; ++y)
    for (int32_t x = 0; x < world.map->W; ++x)
      if (search.IsOpen(x, y) || search.IsClosed(x, y)) {
        int32_t a = 0, b = 0;
        GridDelta(10, 12, x, y, a, b);
        farthest = std::max(farthest, std::max(std::abs(a), std::abs(b)));
      }
  EXPECT_EQ(farthest, 5);
}

TEST_F(AStarTest, AnUnreachableGoalFailsUnlessTheBestApproachIsAccepted) {
  world.Box(20, 28, 30, 40);
  world.Walker(kUnit, 8, 12);
  ASSERT_EQ(search.Start(kUnit, 8, 12, 25, 34, 1, 2.0f, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  EXPECT_EQ(RunToEnd(result), cAStar::kFailed);
  EXPECT_EQ(result, nullptr);

  search.acceptBestApproach = 1;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 25, 34, 1, 2.0f, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  ASSERT_NE(result, nullptr);
  EXPECT_LT(result->h, 1.5f * Distance({8, 12}, {25, 34}) - 1);
  // The nearest cell outside the box: every other closed cell is no nearer to the goal.
  for (int32_t y = 0; y < world.map->H; ++y)
    for (int32_t x = 0; x < world.map->W; ++x)
      if (search.IsClosed(x, y) && search.TestFootprint(x, y, nullptr)) {
        EXPECT_GE(1.5f * Distance({x, y}, {25, 34}), result->h - 1e-4f) << x << "," << y;
      }
  ExpectWalkablePath(PathCells(result), result);

  // A near distance of 0 keeps no best approach node: failure even with the flag.
  ASSERT_EQ(search.Start(kUnit, 8, 12, 8, 30, 1, 0, 0, 10000), cAStar::kSearching);
  world.map.Cell(8, 30).terrainType = 9;
  EXPECT_EQ(RunToEnd(result), cAStar::kFailed);
}

TEST_F(AStarTest, AWindowEndsAtTheNearestApproachWhenTheGoalIsOutOfReach) {
  world.Box(20, 28, 30, 40);
  world.Walker(kUnit, 8, 12);
  // Near distance 12 and a window of 3 steps: only the goal ends the search early, so it ends
  // when the open nodes run out, with the closest approach node found.
  ASSERT_EQ(search.Start(kUnit, 8, 12, 25, 34, 1, 12.0f, 3, 10000), cAStar::kSearching);
  EXPECT_EQ(search.StepWindow(), 3u);
  sAStarNode* result = nullptr;
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  ASSERT_NE(result, nullptr);
  EXPECT_LT(result->h, 12.0f);
  ExpectWalkablePath(PathCells(result), result);
}

TEST_F(AStarTest, TheSearchEndsWhenItsUnitDiesOrItsSlotIsReused) {
  cUnit& unit = world.Walker(kUnit, 8, 12);
  sAStarNode* result = nullptr;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(search.Run(200, 1, result), cAStar::kSearching);
  unit.flags = 0;
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kIdle);
  EXPECT_EQ(result, nullptr);
  unit.flags = kUnitAlive;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  ++unit.serial; // the slot now holds another unit
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kIdle);
  EXPECT_EQ(search.State(), cAStar::kIdle);
}

TEST_F(AStarTest, OnlySoldiersExpand) {
  world.map.PlaceUnit(kUnit, 8, 12, &world.look, fixtures::TestMap::Part::Building);
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kFailed);
  EXPECT_EQ(ClosedCells(), 1);
}

TEST_F(AStarTest, EachRunStopsAtItsNodeAndIterationBudgets) {
  world.Walker(kUnit, 8, 12);
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  // Iterations: closed nodes per call.
  EXPECT_EQ(search.Run(1000, 3, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 3);
  EXPECT_EQ(search.Run(1000, 5, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 8);
  // New nodes: the first closed node that creates one ends the call.
  const uint32_t live = gAStarNodePool.liveCount;
  EXPECT_EQ(search.Run(1, 1000, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 9);
  EXPECT_GT(gAStarNodePool.liveCount, live);
  EXPECT_LE(gAStarNodePool.liveCount, live + 8);
}

TEST_F(AStarTest, TimeBudgetsAreChargedWithTheWholeCallAtEveryCheck) {
  world.Walker(kUnit, 8, 12);
  world.clock.frequency = 1000;
  world.clock.step = 400; // 0.4 s per reading
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  float shared = 1.0f;
  search.timeBudgetA = &shared;
  search.timeScale = 100.0f;
  // Checks after 0.4 s (budget 0.6) and after 0.8 s in all (budget -0.2): two nodes.
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 2);
  EXPECT_NEAR(shared, -0.2f, 1e-5f);
  // A spent budget stops the next call before any work.
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 2);

  // Without budgets the slice alone: 0.5 s ends the call at the check after 0.6 s.
  search.timeBudgetA = nullptr;
  search.timeScale = 0.5f;
  world.clock.step = 200;
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kSearching);
  EXPECT_EQ(ClosedCells(), 5);
}

TEST_F(AStarTest, AnExpansionLimitGoesToTheFinish) {
  world.Walker(kUnit, 8, 12);
  search.expansionLimit = 1;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 2.0f, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  EXPECT_EQ(search.Run(200, 50, result), cAStar::kFailed);
  EXPECT_EQ(ClosedCells(), 1);
  EXPECT_EQ(search.ExpansionCount(), 1);
}

TEST_F(AStarTest, TheLiveCapStopsNewNodesAndTheBestApproachMayStillBeTaken) {
  world.Walker(kUnit, 8, 12);
  const uint32_t cap = gAStarNodePool.liveCap;
  gAStarNodePool.liveCap = gAStarNodePool.liveCount + 40;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 2.0f, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  const int32_t state = RunToEnd(result);
  EXPECT_TRUE(search.NodePoolExhausted());
  EXPECT_EQ(gAStarNodePool.liveCount, gAStarNodePool.liveCap);
  ASSERT_EQ(state, cAStar::kFound);
  EXPECT_LT(result->h, 1.5f * Distance({8, 12}, {30, 40}) - 1);

  // The exact goal keeps no best approach: failure.
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  EXPECT_EQ(RunToEnd(result), cAStar::kFailed);
  // An unlimited search ignores the cap.
  search.unlimitedNodes = 1;
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  EXPECT_EQ(RunToEnd(result), cAStar::kFound);
  EXPECT_FALSE(search.NodePoolExhausted());
  search.Reset();
  gAStarNodePool.liveCap = gAStarNodePool.liveCount; // not even a start node
  search.unlimitedNodes = 0;
  EXPECT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kFailed);
  gAStarNodePool.liveCap = cap;
}

TEST(AStarNodePoolTest, ReleasedBlocksAreKeptUpToTheKeepLimit) {
  AStarNodePool saved = gAStarNodePool;
  gAStarNodePool = AStarNodePool();
  gAStarNodePool.keepLimit = 2 * sAStarNodeBlock::kNodes;
  sAStarNodeBlock* blocks[3] = {TakeAStarNodeBlock(), TakeAStarNodeBlock(), TakeAStarNodeBlock()};
  // Blocks are not live nodes: the search counts the nodes it hands out.
  EXPECT_EQ(gAStarNodePool.liveCount, 0u);
  gAStarNodePool.liveCount = 3 + 5;
  ReleaseAStarNodeBlock(blocks[0], 3);
  ReleaseAStarNodeBlock(blocks[1], 5);
  ReleaseAStarNodeBlock(blocks[2], 0); // deleted: the list holds the limit
  EXPECT_EQ(gAStarNodePool.liveCount, 0u);
  EXPECT_EQ(gAStarNodePool.freeCount, 2 * sAStarNodeBlock::kNodes);
  // The last kept block is handed out first.
  EXPECT_EQ(TakeAStarNodeBlock(), blocks[1]);
  EXPECT_EQ(gAStarNodePool.freeCount, sAStarNodeBlock::kNodes);
  ReleaseAStarNodeBlock(blocks[1], 0);
  FreeAStarNodePool();
  EXPECT_EQ(gAStarNodePool.freeList, nullptr);
  EXPECT_EQ(gAStarNodePool.freeCount, 0u);
  gAStarNodePool = saved;
}

TEST_F(AStarTest, ResetGivesTheNodesBackAndKeepsTheMasks) {
  world.BigWalker(kUnit, 8, 12);
  ASSERT_EQ(search.Start(kUnit, 8, 12, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  search.Run(200, 50, result);
  EXPECT_GT(gAStarNodePool.liveCount, liveBefore);
  search.Reset();
  EXPECT_EQ(gAStarNodePool.liveCount, liveBefore);
  EXPECT_EQ(search.State(), cAStar::kIdle);
  EXPECT_EQ(search.Result(), nullptr);
  EXPECT_FALSE(search.IsClosed(8, 12));
  EXPECT_EQ(search.MaskHalfSize(), 2);
  EXPECT_EQ(search.UnitSlot(), kUnit);
}

// A search object keeps its cell bitmap from one search to the next, cleared: a reset leaves no
// cell open or closed, and a second search finds what a new object finds.
TEST_F(AStarTest, AReusedSearchLeavesNoMarksAndFindsWhatANewOneFinds) {
  world.WallWithGap(24, 30, 32);
  world.Walker(kUnit, 5, 12);
  auto openOrClosed = [&] {
    int32_t n = 0;
    for (int32_t y = 0; y < world.map->H; ++y)
      for (int32_t x = 0; x < world.map->W; ++x)
        n += search.IsOpen(x, y) || search.IsClosed(x, y) ? 1 : 0;
    return n;
  };
  sAStarNode* result = nullptr;
  ASSERT_EQ(search.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  EXPECT_GT(openOrClosed(), 100);
  search.Reset();
  EXPECT_EQ(openOrClosed(), 0);
  // A search given up half-way leaves its open cells too.
  ASSERT_EQ(search.Start(kUnit, 5, 12, 30, 20, 1, 0, 0, 10000), cAStar::kSearching);
  search.Run(200, 50, result);
  search.Reset();
  EXPECT_EQ(openOrClosed(), 0);
  ASSERT_EQ(search.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  const std::vector<MapCoord> reused = PathCells(result);
  const float cost = result->g;
  cAStar fresh;
  ASSERT_EQ(fresh.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* freshResult = nullptr;
  int32_t state = cAStar::kSearching;
  for (int32_t i = 0; i < 100000 && state == cAStar::kSearching; ++i)
    state = fresh.Run(200, 50, freshResult);
  ASSERT_EQ(state, cAStar::kFound);
  EXPECT_EQ(PathCells(freshResult), reused);
  EXPECT_EQ(freshResult->g, cost);
}

TEST_F(AStarTest, PenaltyCountersCostOnlyWhenAsked) {
  // Every way from the left half to the right one passes the single opening (20, 30).
  world.ColumnWallWithGap(20, 30);
  world.Walker(kUnit, 10, 30);
  sAStarNode* result = nullptr;
  auto cost = [&](int32_t goalX, int32_t goalY) {
    EXPECT_EQ(search.Start(kUnit, 10, 30, goalX, goalY, 1, 0, 0, 10000), cAStar::kSearching);
    EXPECT_EQ(RunToEnd(result), cAStar::kFound);
    return result->g;
  };
  const float plain = cost(30, 30);
  gCellPenaltyGrid[30 * 512 + 20] = 200;
  EXPECT_FLOAT_EQ(cost(30, 30), plain);
  search.usePenaltyGrid = 1;
  EXPECT_NEAR(cost(30, 30), plain + 200.0f, 0.05f);
  // On an open stretch penalised cells on the way are walked around.
  for (int32_t y = 14; y <= 20; ++y)
    gCellPenaltyGrid[y * 512 + 10] = 50;
  cost(10, 24);
  for (const MapCoord& c : PathCells(result))
    EXPECT_EQ(gCellPenaltyGrid[c.y * 512 + c.x], 0) << c.x << "," << c.y;
  std::fill(std::begin(gCellPenaltyGrid), std::end(gCellPenaltyGrid), 0);
}

TEST_F(AStarTest, BlockCostsAreWeightedAndCappedAsUnsignedValues) {
  world.Walker(kUnit, 10, 14);
  // One far step to the goal: g = 0.01 + sqrt(2) + weight x min(block cost, cap).
  std::vector<int32_t> grid(64 * 64, 0);
  search.SetBlockCostGrid(grid.data());
  search.blockCostWeight = 0.01f;
  search.blockCostCap = 300;
  struct Case {
    int32_t blockCost;
    float added;
  } cases[] = {{0, 0.0f}, {200, 2.0f}, {1000, 3.0f}, {-1, 3.0f}};
  for (const Case& c : cases) {
    grid[(16 / 8) * 64 + 10 / 8] = c.blockCost;
    ASSERT_EQ(search.Start(kUnit, 10, 14, 10, 16, 1, 0, 0, 10000), cAStar::kSearching);
    sAStarNode* result = nullptr;
    ASSERT_EQ(search.Run(200, 50, result), cAStar::kFound);
    EXPECT_EQ(result->Steps(), 1u);
    EXPECT_NEAR(result->g, 0.01f + std::sqrt(2.0f) + c.added, 1e-4f) << c.blockCost;
  }
  // Null is the all-zero grid again.
  search.SetBlockCostGrid(nullptr);
  ASSERT_EQ(search.Start(kUnit, 10, 14, 10, 16, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(search.Run(200, 50, result), cAStar::kFound);
  EXPECT_NEAR(result->g, 0.01f + std::sqrt(2.0f), 1e-4f);
}

TEST_F(AStarTest, BreakableThingsAreCrossedOnlyWithABuildAreaGridAndNotWhenUndestructible) {
  // A wall whose only opening is held by a gate.
  world.ColumnWallWithGap(20, 30);
  world.Draw({"b"}, 20, 30);
  world.Walker(kUnit, 10, 30);
  sAStarNode* result = nullptr;
  auto run = [&]() {
    EXPECT_EQ(search.Start(kUnit, 10, 30, 30, 30, 1, 0, 0, 10000), cAStar::kSearching);
    return RunToEnd(result);
  };
  EXPECT_EQ(run(), cAStar::kFailed);

  std::vector<uint8_t> area(128 * 128, 0);
  search.SetOccupancyGrid(area.data());
  ASSERT_EQ(run(), cAStar::kFound);
  const float outside = result->g;
  const std::vector<MapCoord> cells = PathCells(result);
  EXPECT_NE(std::find(cells.begin(), cells.end(), MapCoord{20, 30}), cells.end());
  // Inside the player's building area the crossing costs 155 instead of 5.
  area[(30 / 4) * 128 + 20 / 4] = 30;
  ASSERT_EQ(run(), cAStar::kFound);
  EXPECT_NEAR(result->g - outside, 150.0f, 0.05f);

  gGame.Indestructible[0] = true;
  EXPECT_EQ(run(), cAStar::kFailed);
  gGame.Indestructible[0] = false;
}

TEST_F(AStarTest, SeaUnitsSearchOnlyOverWater) {
  for (int32_t y = 10; y < 40; ++y)
    for (int32_t x = 6; x < 30; ++x)
      world.map.Cell(x, y).terrainType = 13;
  // An island in the middle of the lake.
  for (int32_t y = 20; y < 28; ++y)
    for (int32_t x = 12; x < 22; ++x)
      world.map.Cell(x, y).terrainType = 0;
  world.Sailor(kUnit, 16, 12);
  ASSERT_EQ(search.Start(kUnit, 16, 12, 16, 36, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  for (int32_t y = 0; y < world.map->H; ++y)
    for (int32_t x = 0; x < world.map->W; ++x)
      if (search.IsOpen(x, y) || search.IsClosed(x, y)) {
        EXPECT_EQ(world.map.Cell(x, y).terrainType, 13) << x << "," << y;
      }
  ExpectWalkablePath(PathCells(result), result);
}

TEST_F(AStarTest, WithoutFullKnowledgeASeaUnitTriesUnexploredCells) {
  for (int32_t y = 14; y < 28; ++y)
    for (int32_t x = 10; x < 24; ++x)
      world.map.Cell(x, y).terrainType = 13;
  world.map.Cell(17, 20).terrainType = 0; // land the player has not explored
  world.map.Cell(15, 20).terrainType = 0; // land the player knows
  world.map.Cell(15, 20).explored = 1;
  world.Sailor(kUnit, 16, 20);
  sAStarNode* result = nullptr;
  for (uint8_t full : {0, 1}) {
    ASSERT_EQ(search.Start(kUnit, 16, 20, 16, 26, full, 0, 0, 10000), cAStar::kSearching);
    ASSERT_EQ(search.Run(200, 1, result), cAStar::kSearching);
    EXPECT_EQ(search.IsOpen(17, 20), full == 0);
    EXPECT_FALSE(search.IsOpen(15, 20));
    EXPECT_TRUE(search.IsOpen(16, 22));
  }
}

TEST_F(AStarTest, ATargetUnitIsReachedOnItsOwnCell) {
  world.Walker(kUnit, 10, 14);
  world.Walker(9, 20, 30);
  search.targetUnit = 9;
  ASSERT_EQ(search.Start(kUnit, 10, 14, 20, 30, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  EXPECT_EQ(result->X(), 20);
  EXPECT_EQ(result->Y(), 30);
  // Without the target the occupied goal cannot be reached.
  search.targetUnit = 0;
  EXPECT_EQ(search.Start(kUnit, 10, 14, 20, 30, 1, 0, 0, 10000), cAStar::kFailed);
}

TEST_F(AStarTest, MapLoadingClearsThePenaltiesAndTheNavigationSearchsBlockCosts) {
  world.Walker(kUnit, 10, 14);
  cAStar& navSearch = world.map->regionData.search;
  std::vector<int32_t> grid(64 * 64, 100);
  navSearch.SetBlockCostGrid(grid.data());
  navSearch.blockCostWeight = 1.0f;
  gCellPenaltyGrid[20 * 512 + 11] = 7;
  ClearPathSearchGrids();
  EXPECT_EQ(gCellPenaltyGrid[20 * 512 + 11], 0);
  ASSERT_EQ(navSearch.Start(kUnit, 10, 14, 10, 16, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(navSearch.Run(200, 50, result), cAStar::kFound);
  EXPECT_LT(result->g, 2.0f);
  navSearch.Reset();
  navSearch.blockCostWeight = 0;
}

} // namespace

namespace {

// A search saved in the middle and loaded into another object holds the nodes it read as its
// own: its reset gives every one back to the pool and clears the cells' bits they left, so the
// loaded object, reset, saves as the object it was read from does after its reset, and a search
// started on it afterwards finds the route a fresh object finds.
TEST_F(AStarTest, ASearchLoadedInTheMiddleGivesItsNodesBackAndLeavesNoMarksAtItsReset) {
  fixtures::ArchiveRunner runner;
  const std::string saved = SaveASearchInTheMiddle(runner);
  const uint32_t liveSaved = gAStarNodePool.liveCount;
  ASSERT_GT(liveSaved, liveBefore);

  cAStar loaded;
  ASSERT_EQ(runner.Load(saved, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), 1);
  EXPECT_EQ(runner.Save([&](SerialArchive& archive) { loaded.Serialize(archive); }), saved);
  EXPECT_EQ(gAStarNodePool.liveCount, liveSaved + (liveSaved - liveBefore)) << "the loaded nodes are live";
  loaded.Reset();
  EXPECT_EQ(gAStarNodePool.liveCount, liveSaved) << "the loaded search's nodes given back";
  search.Reset();
  EXPECT_EQ(runner.Save([&](SerialArchive& archive) { loaded.Serialize(archive); }),
            runner.Save([&](SerialArchive& archive) { search.Serialize(archive); }))
      << "no cell bits left behind";

  sAStarNode* fresh = nullptr;
  sAStarNode* again = nullptr;
  ASSERT_EQ(search.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  ASSERT_EQ(RunToEnd(fresh), cAStar::kFound);
  ASSERT_EQ(loaded.Start(kUnit, 5, 12, 8, 38, 1, 0, 0, 10000), cAStar::kSearching);
  int32_t state = cAStar::kSearching;
  for (int32_t i = 0; i < 100000 && state == cAStar::kSearching; ++i)
    state = loaded.Run(200, 50, again);
  ASSERT_EQ(state, cAStar::kFound);
  EXPECT_EQ(PathCells(again), PathCells(fresh));
  loaded.Reset();
}

// A saved search whose node has a negative key is refused, and the reset after it gives the
// nodes read so far back without touching memory outside the object (the key is what names a
// node's hash bucket).
TEST_F(AStarTest, ASavedSearchWithANegativeKeyIsRefusedAndItsNodesGivenBack) {
  fixtures::ArchiveRunner runner;
  std::string saved = SaveASearchInTheMiddle(runner);
  const uint32_t liveSaved = gAStarNodePool.liveCount;
  // The start node's key, 12 * 1213 + 5, appears once: as that node's first word.
  const std::string key = fixtures::U32(12 * 1213 + 5);
  const size_t at = saved.find(key);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(saved.find(key, at + 1), std::string::npos);
  saved.replace(at, 4, fixtures::U32(static_cast<uint32_t>(-999)));

  cAStar loaded;
  EXPECT_EQ(runner.Load(saved, {}, [&](SerialArchive& archive) { loaded.Serialize(archive); }), -2);
  loaded.Reset();
  EXPECT_EQ(gAStarNodePool.liveCount, liveSaved);
  EXPECT_EQ(loaded.State(), cAStar::kIdle);
}

// The cell marks of searches that run at the same time stay apart, over the rows of the whole
// map, and a search's marks are gone when it ends: three objects searching in turns, slice by
// slice, find the routes each finds alone, and the first object's next search, after the
// others' marks were made and released, finds its first route again.
TEST_F(AStarTest, SearchesRunningInTurnsFindTheRoutesEachFindsAlone) {
  world.WallWithGap(24, 30, 32);
  world.Walker(kUnit, 5, 12);
  const MapCoord goals[] = {{8, 38}, {33, 42}, {18, 9}};
  std::vector<std::vector<MapCoord>> alone;
  std::vector<int32_t> closedAlone;
  std::vector<uint32_t> nodesAlone;
  for (const MapCoord goal : goals) {
    ASSERT_EQ(search.Start(kUnit, 5, 12, goal.x, goal.y, 1, 0, 0, 10000), cAStar::kSearching);
    sAStarNode* result = nullptr;
    ASSERT_EQ(RunToEnd(result), cAStar::kFound);
    alone.push_back(PathCells(result));
    closedAlone.push_back(ClosedCells());
    nodesAlone.push_back(gAStarNodePool.liveCount - liveBefore);
  }
  // The release clears a small search's marks node by node and a large one's bands whole: the
  // searches are of both kinds.
  EXPECT_LT(*std::min_element(nodesAlone.begin(), nodesAlone.end()), 256u);
  EXPECT_GT(*std::max_element(nodesAlone.begin(), nodesAlone.end()), 256u);
  cAStar others[2];
  cAStar* searches[] = {&search, &others[0], &others[1]};
  sAStarNode* results[3] = {};
  int32_t states[3];
  for (int32_t i = 0; i < 3; ++i)
    states[i] = searches[i]->Start(kUnit, 5, 12, goals[i].x, goals[i].y, 1, 0, 0, 10000);
  for (int32_t turn = 0; turn < 100000; ++turn) {
    bool running = false;
    for (int32_t i = 0; i < 3; ++i)
      if (states[i] == cAStar::kSearching) {
        states[i] = searches[i]->Run(200, 50, results[i]);
        running = true;
      }
    if (!running)
      break;
  }
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(states[i], cAStar::kFound) << i;
    EXPECT_EQ(PathCells(results[i]), alone[static_cast<size_t>(i)]) << i;
  }
  others[0].Reset();
  others[1].Reset();
  ASSERT_EQ(search.Start(kUnit, 5, 12, goals[0].x, goals[0].y, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(RunToEnd(result), cAStar::kFound);
  EXPECT_EQ(PathCells(result), alone[0]);
  EXPECT_EQ(ClosedCells(), closedAlone[0]);
}

} // namespace

namespace {

// The expansion takes a step's length from a table by its direction: it must be the distance
// that the measured step cost gives for every step of every cell of the largest map, edges and
// both row parities included.
TEST(AStarStepTest, TheTableOfStepLengthsCostsWhatTheMeasuredDistanceCosts) {
  cAStar search;
  sAStarNode parent;
  parent.g = 7.25f;
  int32_t differing = 0;
  for (int32_t y = 0; y < 517; ++y)
    for (int32_t x = 0; x < 512; ++x) {
      parent.xSteps = static_cast<uint32_t>(x);
      parent.yDirection = static_cast<uint32_t>(y);
      for (uint8_t d = 0; d < 8; ++d) {
        const int32_t nx = x + GridDirTable[RowParity(y)][d][0], ny = y + GridDirTable[RowParity(y)][d][1];
        const float measured = AStarInternals::StepCost(search, &parent, nx, ny);
        const float tabled = AStarInternals::StepCostInDirection(search, &parent, d, nx, ny);
        if (std::memcmp(&measured, &tabled, sizeof(float)) != 0 && ++differing < 5)
          ADD_FAILURE() << "cell " << x << "," << y << " direction " << int{d} << ": " << measured << " vs "
                        << tabled;
      }
    }
  EXPECT_EQ(differing, 0);
  // The two lengths themselves: a diagonal neighbour costs 1 more than the 0.01 of every step,
  // a far one the square root of 2 more.
  EXPECT_NEAR(AStarInternals::StepCostInDirection(search, &parent, 0, 1, 1) - 7.26f, 1.0f, 1e-5f);
  EXPECT_NEAR(AStarInternals::StepCostInDirection(search, &parent, 1, 2, 0) - 7.26f, std::sqrt(2.0f), 1e-5f);
}

} // namespace
