// The worker job (order 22): whole trips from the work place into the storehouse and out, the
// delivery and its session message, the storehouse choice, interruptions and the checks that
// end a job.
#include "SGO/unitwork.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/storehouse.h"
#include "SGO/netobjectcreation.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "SGO/worldservices.h"
#include "fixtures/workworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fixtures::WorkWorld;

std::vector<std::string> gSent;
std::vector<uint32_t> gSentFlags;

void RecordSend(const uint8_t* data, uint32_t size, uint32_t flags) {
  gSent.emplace_back(reinterpret_cast<const char*>(data), size);
  gSentFlags.push_back(flags);
}

struct WorkerJobTest : testing::Test {
  WorkWorld world{64, 64};
  cPlayer* player = nullptr;

  void SetUp() override {
    gLocalComputerId = 0;
    gSent.clear();
    gSentFlags.clear();
    gWorldServices.sendSession = RecordSend;
    player = gGame.Players[1].Get();
    RuntimeSrand(5);
  }
  void TearDown() override {
    gWorldServices = WorldServices();
    gWorld.session = nullptr;
  }

  static bool Idle(const cUnit& unit) { return unit.orders.active == 0 && unit.orders.count == 0; }
  static uint32_t State(const cUnit& unit) { return unit.orders.running.state.w[1]; }
  // World updates until the predicate holds; the count.
  template <typename F> static int32_t RunUntil(F done, int32_t limit = 600) {
    int32_t n = 0;
    while (!done() && n < limit) {
      gGame.Timers.MsClock += 80;
      WorldTick();
      ++n;
    }
    return n;
  }
  cUnit& Harvester(int32_t x, int32_t y, int32_t treeX, int32_t treeY) {
    cUnit& worker = *world.Worker(x, y);
    world.Tree(treeX, treeY);
    worker.soldier->Work.Set(treeX, treeY, 2, false);
    EXPECT_TRUE(OrderHarvestObjectAt(&worker, static_cast<uint16_t>(treeX), static_cast<uint16_t>(treeY), false,
                                     false));
    return worker;
  }
  static int32_t Carried(const cUnit& unit, int32_t property) {
    return unit.soldier->CurrentProps.properties[property];
  }
};

TEST_F(WorkerJobTest, AWorkerFellsCarriesTheLoadIntoTheStorehouseDeliversAndLeaves) {
  cUnit& store = world.Building(WorkWorld::kStoreType, 30, 40);
  cUnit& worker = Harvester(30, 20, 31, 24);
  bool loaded = false, inside = false;
  const int32_t n = RunUntil([&] {
    loaded = loaded || worker.soldier->PersonRow->Id == WorkWorld::kLoaded;
    inside = inside || std::abs(gWorld.mapa.Cell(worker.cellX, worker.cellY).contents.occupant) ==
                           static_cast<int32_t>(store.slotIndex);
    return Idle(worker);
  });
  ASSERT_LT(n, 600) << "state " << State(worker);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(inside);
  EXPECT_EQ(player->Surovina, 2 * WorkWorld::kRawCapacity);
  EXPECT_EQ(player->Penize, 0);
  EXPECT_EQ(player->NatezilSuroviny, 2 * WorkWorld::kRawCapacity);
  EXPECT_EQ(Carried(worker, 22), 0);
  EXPECT_NE(std::abs(gWorld.mapa.Cell(worker.cellX, worker.cellY).contents.occupant),
            static_cast<int32_t>(store.slotIndex))
      << "the worker has left";
  RunUntil([&] { return false; }, 3);
  EXPECT_EQ(worker.soldier->PersonRow->Id, WorkWorld::kWorker) << "unloaded again";
  EXPECT_GE(worker.soldier->Zkusenost, 5);
  EXPECT_LE(worker.soldier->Zkusenost, 6);
  EXPECT_NE(store.building->lastWorkerVisit, 0);
  EXPECT_TRUE(gSent.empty()) << "a local game sends nothing";
}

} // namespace
