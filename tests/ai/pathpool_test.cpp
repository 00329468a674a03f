// The pool of idle search objects: first in first out, at most 81 kept, acquiring into a holder
// and releasing from it, what a released object keeps, and a cleared unit giving its object
// back.
#include "ai/pathpool.h"

#include "fixtures/staggeredmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PathPoolTest : testing::Test {
  void SetUp() override { gPathObjectPool.Clear(); }
  void TearDown() override { gPathObjectPool.Clear(); }
};

TEST_F(PathPoolTest, ReleasedObjectsComeBackFirstInFirstOut) {
  cAStar* first = nullptr;
  cAStar* second = nullptr;
  AcquirePathObject(first);
  AcquirePathObject(second);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  const cAStar* a = first;
  const cAStar* b = second;
  ReleasePathObject(first);
  ReleasePathObject(second);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(gPathObjectPool.Count(), 2u);
  cAStar* holder = nullptr;
  EXPECT_EQ(AcquirePathObject(holder), a);
  EXPECT_EQ(holder, a);
  EXPECT_EQ(gPathObjectPool.Count(), 1u);
  // A holder that has an object keeps it and the pool is left alone.
  EXPECT_EQ(AcquirePathObject(holder), a);
  EXPECT_EQ(gPathObjectPool.Count(), 1u);
  EXPECT_EQ(gPathObjectPool.Front(), b);
  // Releasing an empty holder changes nothing.
  cAStar* empty = nullptr;
  ReleasePathObject(empty);
  EXPECT_EQ(gPathObjectPool.Count(), 1u);
  ReleasePathObject(holder);
}

TEST_F(PathPoolTest, AReleasedObjectForgetsTheTimeBudgetsItsHolderLent) {
  // The unit pass lends budgets that live in its own frame; a unit that gives its object up
  // during its update must not leave them to the next holder.
  cAStar* holder = nullptr;
  AcquirePathObject(holder);
  float budget = 1.0f, own = 1.0f;
  holder->timeBudgetA = &budget;
  holder->timeBudgetB = &own;
  cAStar* const released = holder;
  ReleasePathObject(holder);
  EXPECT_EQ(released->timeBudgetA, nullptr);
  EXPECT_EQ(released->timeBudgetB, nullptr);
}

TEST_F(PathPoolTest, AtMost81ObjectsAreKept) {
  std::vector<cAStar*> holders(82, nullptr);
  for (cAStar*& holder : holders)
    AcquirePathObject(holder);
  for (cAStar*& holder : holders)
    ReleasePathObject(holder);
  EXPECT_EQ(gPathObjectPool.Count(), PathObjectPool::kCapacity);
  EXPECT_EQ(PathObjectPool::kCapacity, 81u);
  for (cAStar* holder : holders)
    EXPECT_EQ(holder, nullptr);
}

TEST_F(PathPoolTest, AReleasedObjectIsResetButKeepsItsMasksAndSettings) {
  fixtures::StaggeredMap world(40, 48);
  cUnit& unit = world.BigWalker(5, 10, 20);
  const uint32_t live = gAStarNodePool.liveCount;
  cAStar* search = AcquirePathObject(unit.pathObject);
  EXPECT_FLOAT_EQ(search->guidance.waypointRadius, 10.0f);
  EXPECT_FLOAT_EQ(search->guidance.distanceThreshold, 400.0f);
  EXPECT_EQ(search->guidance.repeatLimit, 4);
  search->blockCostWeight = 0.01f;
  search->usePenaltyGrid = 1;
  ASSERT_EQ(search->Start(5, 10, 20, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  sAStarNode* result = nullptr;
  ASSERT_EQ(search->Run(200, 2, result), cAStar::kSearching);
  ASSERT_GT(gAStarNodePool.liveCount, live);
  const int32_t capacity = search->HeapCapacity();

  ReleasePathObject(unit.pathObject);
  EXPECT_EQ(unit.pathObject, nullptr);
  EXPECT_EQ(gAStarNodePool.liveCount, live);
  ASSERT_EQ(gPathObjectPool.Front(), search);
  EXPECT_EQ(search->State(), cAStar::kIdle);
  EXPECT_EQ(search->MaskHalfSize(), 2);
  EXPECT_EQ(search->HeapCapacity(), capacity);
  EXPECT_FLOAT_EQ(search->blockCostWeight, 0.01f);
  EXPECT_EQ(search->usePenaltyGrid, 1);

  // Clearing a unit's record gives its object back as well.
  AcquirePathObject(unit.pathObject);
  ASSERT_EQ(search->Start(5, 10, 20, 30, 40, 1, 0, 0, 10000), cAStar::kSearching);
  unit.Clear();
  EXPECT_EQ(unit.pathObject, nullptr);
  EXPECT_EQ(gPathObjectPool.Count(), 1u);
  EXPECT_EQ(gAStarNodePool.liveCount, live);
}

} // namespace
