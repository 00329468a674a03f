/*
 * Checks how buildings are grouped into clusters by owner, and the bookkeeping of a single
 * cluster. The set tests place towns and buildings in an AiWorld, run the global gAiBaseClusters
 * either in one go with Rebuild or through Start and repeated Step calls, and compare the outcome
 * through CurrentClusters. The cluster tests leave the global set aside and fill the members by
 * hand. A building gets its owner through its town: Town(1, 2) and then Building(1, 33, 44, 1)
 * give a cluster of owner 2.
 */
#include "ai/aiclusters.h"

#include "fixtures/aiworld.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using fixtures::AiWorld;

struct Summary {
  uint16_t owner;
  MapCoord centre;
  int32_t count;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// Copies the values out in the set's own order, so a result can still be compared after a swap and
// the tests also pin the order of the clusters.
std::vector<Summary> CurrentClusters() {
  std::vector<Summary> out;
  for (auto& [owner, cluster] : gAiBaseClusters.Current()) {
    Summary s{owner, {}, 0};
    cluster->GetCentre(s.centre, s.count);
    out.push_back(s);
  }
  return out;
}

// A cell whose squared grid distance to from is d; fails the test when the map has none.
MapCoord CellAtSquaredDistance(MapCoord from, int32_t d) {
  for (int32_t x = 0; x < 128; ++x)
    for (int32_t y = 0; y < 128; ++y) {
      int32_t a = 0, b = 0;
      GridDelta(x, y, from.x, from.y, a, b);
      if (a * a + b * b == d)
        return {x, y};
    }
  // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with from itself
  // as the cell.
  ADD_FAILURE() << "no cell at " << d;
  return from;
}

TEST(AiBaseClusters, OneBuildingIsOneClusterOnItsCell) {
  AiWorld world;
  world.Town(1, 2);
  world.Building(1, 33, 44, 1);
  gAiBaseClusters.Rebuild();
  EXPECT_EQ(CurrentClusters(), (std::vector<Summary>{{2, {33, 44}, 1}}));
  EXPECT_FALSE(gAiBaseClusters.Running());
}

TEST(AiBaseClusters, MergeWithinFiftyCellsOfTheSameOwnerOnly) {
  const MapCoord base{60, 60};
  // The limit is inclusive: 50 * 50 = 2500 still merges, and 2501 is the first squared distance
  // that must not.
  const MapCoord at2500 = CellAtSquaredDistance(base, 2500);
  const MapCoord at2501 = CellAtSquaredDistance(base, 2501);
  {
    AiWorld world;
    world.Town(1, 1);
    world.Building(1, base.x, base.y, 1);
    world.Building(2, at2500.x, at2500.y, 1);
    gAiBaseClusters.Rebuild();
    const std::vector<Summary> clusters = CurrentClusters();
    // Fatal on a wrong size, because the next lines index clusters[0].
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].count, 2);
    EXPECT_EQ(clusters[0].centre, (MapCoord{(base.x + at2500.x) / 2, (base.y + at2500.y) / 2}));
  }
  {
    AiWorld world;
    world.Town(1, 1);
    world.Building(1, base.x, base.y, 1);
    world.Building(2, at2501.x, at2501.y, 1);
    gAiBaseClusters.Rebuild();
    EXPECT_EQ(CurrentClusters(), (std::vector<Summary>{{1, base, 1}, {1, at2501, 1}}));
  }
  {
    // Two owners at one place; type 89 and a town without a player belong to no cluster.
    AiWorld world;
    world.Town(1, 2);
    world.Town(2, 1);
    world.Town(3, 0);
    world.Building(1, 20, 20, 1);
    world.Building(2, 20, 20, 2);
    world.Building(3, 21, 20, 1, 89);
    world.Building(4, 21, 21, 3);
    gAiBaseClusters.Rebuild();
    // Owner 1 comes first although its building has the higher slot: the set is ordered by owner,
    // not by slot.
    EXPECT_EQ(CurrentClusters(), (std::vector<Summary>{{1, {20, 20}, 1}, {2, {20, 20}, 1}}));
  }
}

TEST(AiBaseClusters, NoBuildingsSwapInAnEmptySet) {
  AiWorld world;
  EXPECT_TRUE(gAiBaseClusters.Step()); // nothing running
  gAiBaseClusters.Start(kAiClusterRadius);
  EXPECT_TRUE(gAiBaseClusters.Running());
  // Even with nothing to group, Start leaves the run open; the swap to the empty set comes with
  // the next Step.
  EXPECT_TRUE(gAiBaseClusters.Working().empty());
  EXPECT_TRUE(gAiBaseClusters.Step());
  EXPECT_FALSE(gAiBaseClusters.Running());
  EXPECT_TRUE(gAiBaseClusters.Current().empty());
}

TEST(AiBaseClusters, ReadersKeepTheOldSetUntilTheSwapWhichComesWithinTwoStepsPerBuilding) {
  AiWorld world;
  world.Town(1, 1);
  world.Town(2, 2);
  world.Building(1, 10, 10, 1);
  gAiBaseClusters.Rebuild();
  const std::vector<Summary> before = CurrentClusters();

  const int32_t n = 12;
  for (int32_t i = 0; i < n; ++i)
    world.Building(2 + i, 10 + 7 * (i % 4), 20 + 9 * (i / 4), 1 + i % 2);
  gAiBaseClusters.Start(kAiClusterRadius);
  int32_t steps = 0;
  bool done = false;
  // With the building placed first there are 13, so the limit is 2 * 13 + 1 = 27 steps. The last
  // pass starts at steps = 26, which ends the loop at 27 even if Step never returns true.
  while (!done && steps <= 2 * n + 2) {
    done = gAiBaseClusters.Step();
    ++steps;
    if (!done) {
      EXPECT_EQ(CurrentClusters(), before) << "after step " << steps;
    }
  }
  EXPECT_TRUE(done);
  EXPECT_LE(steps, 2 * (n + 1) + 1);
  // All buildings of one owner lie within 50 cells: one cluster per owner.
  const std::vector<Summary> after = CurrentClusters();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].owner, 1);
  // The six even values of i go to town 1, which already had a building, and the six odd ones to
  // town 2.
  EXPECT_EQ(after[0].count, 7);
  EXPECT_EQ(after[1].owner, 2);
  EXPECT_EQ(after[1].count, 6);
}

TEST(AiBaseCluster, MergeWeightsTheCentresByTheirCounts) {
  AiWorld world;
  world.Town(1, 1);
  cRefPtr<cAiBaseCluster> three = AdoptRef(new cAiBaseCluster);
  cRefPtr<cAiBaseCluster> one = AdoptRef(new cAiBaseCluster);
  // Slots 2, 4 and 6 in one cluster, 3 in the other: the merged members stay in slot order.
  for (int32_t slot : {2, 4, 6})
    three->members.push_back(UnitHandle(&world.Building(slot, 10, 10, 1)));
  one->members.push_back(UnitHandle(&world.Building(3, 20, 14, 1)));
  // Set so that the null check after the merge shows that Merge clears the owner of the emptied
  // cluster.
  one->owner = gGame.Players[1].Get();

  three->Merge(*one);
  MapCoord centre;
  int32_t count = 0;
  three->GetCentre(centre, count);
  // x is (3 * 10 + 20) / 4 = 12.5, cut to 12; y is (3 * 10 + 14) / 4 = 11.
  EXPECT_EQ(centre, (MapCoord{12, 11}));
  EXPECT_EQ(count, 4);
  std::vector<uint32_t> slots;
  for (const UnitHandle& handle : three->members)
    slots.push_back(handle.Get()->slotIndex);
  EXPECT_EQ(slots, (std::vector<uint32_t>{2, 3, 4, 6}));
  EXPECT_TRUE(one->IsEmpty());
  EXPECT_EQ(one->owner, nullptr);
  EXPECT_TRUE(one->centreStale);
}

TEST(AiBaseCluster, DeadMembersAreIgnoredThenDropped) {
  AiWorld world;
  world.Town(1, 1);
  cRefPtr<cAiBaseCluster> cluster = AdoptRef(new cAiBaseCluster);
  cUnit& a = world.Building(1, 10, 10, 1);
  cUnit& b = world.Building(2, 30, 20, 1);
  cluster->members.push_back(UnitHandle(&a));
  cluster->members.push_back(UnitHandle(&b));
  MapCoord centre;
  int32_t count = 0;
  cluster->GetCentre(centre, count);
  EXPECT_EQ(centre, (MapCoord{20, 15}));

  EXPECT_FALSE(cluster->DropDeadMembers());
  b.flags = 0;
  // b is still a member here, so the result shows that the centre skips dead units before they are
  // dropped.
  cluster->RecomputeCentre();
  cluster->GetCentre(centre, count);
  EXPECT_EQ(centre, (MapCoord{10, 10}));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(cluster->DropDeadMembers());
  EXPECT_TRUE(cluster->centreStale);
  a.flags = 0;
  EXPECT_TRUE(cluster->DropDeadMembers());
  EXPECT_TRUE(cluster->IsEmpty());
  // No RecomputeCentre call comes before this one: GetCentre itself must give the zero cell and
  // count once the last member is dropped.
  cluster->GetCentre(centre, count);
  EXPECT_EQ(centre, (MapCoord{0, 0}));
  EXPECT_EQ(count, 0);
}

} // namespace
