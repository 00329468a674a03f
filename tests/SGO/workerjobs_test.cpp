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

// RecordSend is a plain function without a place for state of its own, so it records into globals
// that SetUp empties for each test.
std::vector<std::string> gSent;
std::vector<uint32_t> gSentFlags;

void RecordSend(const uint8_t* data, uint32_t size, uint32_t flags) {
  // Copied with its size, since the messages contain zero bytes.
  gSent.emplace_back(reinterpret_cast<const char*>(data), size);
  gSentFlags.push_back(flags);
}

// Fixture for whole trips: it builds a 64 x 64 world, gives an order and then runs world updates
// until a predicate holds. Sent messages are caught by RecordSend instead of going out.
struct WorkerJobTest : testing::Test {
  WorkWorld world{64, 64};
  cPlayer* player = nullptr;

  void SetUp() override {
    gLocalComputerId = 0;
    gSent.clear();
    gSentFlags.clear();
    gWorldServices.sendSession = RecordSend;
    player = gGame.Players[1].Get();
    // A fixed seed makes the random parts of a trip the same in each run.
    RuntimeSrand(5);
  }
  void TearDown() override {
    // Both are globals. The services are reset so that RecordSend is not called after the test,
    // and the session because one test points it at a local variable.
    gWorldServices = WorldServices();
    gWorld.session = nullptr;
  }

  // A unit with a finished order may still have others queued, so both the running and the queued
  // ones have to be gone.
  static bool Idle(const cUnit& unit) { return unit.orders.active == 0 && unit.orders.count == 0; }
  // Word 1 holds the step the job is at. Word 2 depends on it: a count of work steps in state 1 of
  // a building job, the packed exit cell in state 0 of a mine job.
  static uint32_t State(const cUnit& unit) { return unit.orders.running.state.w[1]; }
  // World updates until the predicate holds; the count.
  template <typename F> static int32_t RunUntil(F done, int32_t limit = 600) {
    // The predicate runs before the first update and after each one, so callers also use it to
    // note what they see on the way. A result equal to limit means it did not hold in time, and a
    // predicate that returns false simply runs limit updates.
    int32_t n = 0;
    while (!done() && n < limit) {
      // The clock moves before the tick, 80 ms for each update; 600 updates are 48 seconds of game
      // time.
      gGame.Timers.MsClock += 80;
      WorldTick();
      ++n;
    }
    return n;
  }
  cUnit& Harvester(int32_t x, int32_t y, int32_t treeX, int32_t treeY) {
    cUnit& worker = *world.Worker(x, y);
    world.Tree(treeX, treeY);
    // The work record is set to the same tree as the order, with kind 2, because the job checks
    // that the two fit together.
    worker.soldier->Work.Set(treeX, treeY, 2, false);
    EXPECT_TRUE(OrderHarvestObjectAt(&worker, static_cast<uint16_t>(treeX), static_cast<uint16_t>(treeY),
                                     false, false));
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
    // The load and the stay inside are passing states, so they are latched while the trip runs; at
    // the end neither can be seen any more.
    loaded = loaded || worker.soldier->PersonRow->Id == WorkWorld::kLoaded;
    // The occupant's sign is dropped before it is compared with the storehouse's slot number.
    inside = inside || std::abs(gWorld.mapa.Cell(worker.cellX, worker.cellY).contents.occupant) ==
                           static_cast<int32_t>(store.slotIndex);
    return Idle(worker);
  });
  ASSERT_LT(n, 600) << "state " << State(worker);
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(inside);
  // The worker ends idle after two full loads, and the player's running total grows by the same
  // amount as the stock.
  EXPECT_EQ(player->Surovina, 2 * WorkWorld::kRawCapacity);
  EXPECT_EQ(player->Penize, 0);
  EXPECT_EQ(player->NatezilSuroviny, 2 * WorkWorld::kRawCapacity);
  EXPECT_EQ(Carried(worker, 22), 0);
  EXPECT_NE(std::abs(gWorld.mapa.Cell(worker.cellX, worker.cellY).contents.occupant),
            static_cast<int32_t>(store.slotIndex))
      << "the worker has left";
  // The order is over before the person row has changed back, so three more updates are run first.
  RunUntil([&] { return false; }, 3);
  EXPECT_EQ(worker.soldier->PersonRow->Id, WorkWorld::kWorker) << "unloaded again";
  EXPECT_GE(worker.soldier->Zkusenost, 5);
  EXPECT_LE(worker.soldier->Zkusenost, 6);
  EXPECT_NE(store.building->lastWorkerVisit, 0);
  EXPECT_TRUE(gSent.empty()) << "a local game sends nothing";
}

// A loaded worker of race 1 with its load, on a harvest job for a tree at the cell: it starts on
// its way to the storehouse.
cUnit& LoadedHarvester(WorkWorld& world, int32_t x, int32_t y, int32_t treeX, int32_t treeY) {
  cUnit& worker = *world.Worker(x, y);
  // A loaded worker needs both the loaded person row and the amount in property 22; the 10 is what
  // the player is credited with later.
  worker.soldier->PersonRow = fixtures::TestMap::PersonRow(WorkWorld::kLoaded);
  worker.soldier->CurrentProps.properties[22] = 10;
  world.Tree(treeX, treeY);
  worker.soldier->Work.Set(treeX, treeY, 2, false);
  OrderHarvestObjectAt(&worker, static_cast<uint16_t>(treeX), static_cast<uint16_t>(treeY), false, false);
  return worker;
}

TEST_F(WorkerJobTest, InANetworkGameTheDeliveryIsAnnouncedInSixteenBytes) {
  int fakeSession = 0;
  // A session pointer that is not null makes this a network game; the integer merely lends its
  // address.
  gWorld.session = reinterpret_cast<net::NetSession*>(&fakeSession);
  // Four different bytes make the byte order visible. With the delivery of 10 the total is
  // 0x0102030E, sent lowest byte first as 0E 03 02 01, and the 7 follows in the same way.
  player->NatezilSuroviny = 0x01020304;
  player->NatezilZlata = 7;
  world.Building(WorkWorld::kStoreType, 30, 30);
  cUnit& worker = LoadedHarvester(world, 30, 24, 30, 18);
  const int32_t n = RunUntil([&] {
    gWorld.ResetOutgoing();
    return Idle(worker);
  });
  gWorld.ReleaseMessageBuffers();
  ASSERT_LT(n, 600);
  ASSERT_EQ(gSent.size(), 1u);
  const uint8_t expected[16] = {4, 15, 0, 0, 1, 0, 0, 0, 0x0E, 0x03, 0x02, 0x01, 7, 0, 0, 0};
  EXPECT_EQ(gSent[0], std::string(reinterpret_cast<const char*>(expected), 16)) << "raw material 10 more";
  EXPECT_EQ(gSentFlags[0], 8u);
  EXPECT_EQ(player->Surovina, 10);
}

TEST_F(WorkerJobTest, AStorehouseDestroyedOnTheWayIsChosenAnewAndWithNoneLeftTheWorkerGivesUp) {
  cUnit& near = world.Building(WorkWorld::kStoreType, 30, 34);
  cUnit& far = world.Building(WorkWorld::kStoreType, 44, 44);
  cUnit& worker = LoadedHarvester(world, 30, 24, 30, 18);
  // The result is not checked here; the next line fails if no storehouse has been chosen within
  // five updates.
  RunUntil([&] { return State(worker) == 3 && worker.commands.HasCommands(); }, 5);
  ASSERT_EQ(worker.soldier->Work.target.Get(), &near);
  // Removed while the worker is on its way, so its stored target no longer leads to a building and
  // a new choice is due.
  near.Remove();
  bool inFar = false;
  ASSERT_LT(RunUntil([&] {
              inFar = inFar || std::abs(gWorld.mapa.Cell(worker.cellX, worker.cellY).contents.occupant) ==
                                   static_cast<int32_t>(far.slotIndex);
              return Idle(worker);
            }),
            600);
  EXPECT_TRUE(inFar);
  EXPECT_EQ(player->Surovina, 10);

  // No storehouse at all: the next call gives up and the load stays with the worker.
  cUnit& second = LoadedHarvester(world, 20, 24, 20, 18);
  RunUntil([&] { return State(second) == 3 && second.commands.HasCommands(); }, 5);
  far.Remove();
  // One update is enough: the job notices the loss at its next call and does not walk on to the
  // empty place.
  RunUntil([&] { return false; }, 1);
  EXPECT_TRUE(Idle(second));
  EXPECT_EQ(second.soldier->CurrentProps.properties[22], 10);
  EXPECT_EQ(player->Surovina, 10);
  EXPECT_EQ(second.soldier->Work.kind, 2) << "giving up for want of a storehouse keeps the work";
}

TEST_F(WorkerJobTest, AfterAHundredCallsTheStorehouseIsChosenAnewAndANearerOneWins) {
  cUnit& old = world.Building(WorkWorld::kStoreType, 50, 56);
  cUnit& worker = LoadedHarvester(world, 10, 14, 10, 10);
  RunUntil([&] { return false; }, 2);
  ASSERT_EQ(worker.soldier->Work.target.Get(), &old);
  cUnit& nearer = world.Building(WorkWorld::kStoreType, 16, 20);
  // With the two updates before, 62 have passed, still short of a hundred.
  RunUntil([&] { return false; }, 60);
  EXPECT_EQ(worker.soldier->Work.target.Get(), &old) << "the old one stands, so it is kept for a while";
  const int32_t n = RunUntil([&] { return worker.soldier->Work.target.Get() == &nearer; }, 100);
  EXPECT_LT(n, 100);
  // 2 + 60 + n: the change must fall after update 82 and before update 162.
  EXPECT_GT(n, 20) << "not before the hundredth call";
}

TEST_F(WorkerJobTest, AStorehouseThatPassesToAnotherPlayerIsDroppedAtTheNextCall) {
  cTown& foreign = world.map.AddTown(2, 2);
  foreign.Present = 1;
  cUnit& near = world.Building(WorkWorld::kStoreType, 30, 34);
  cUnit& own = world.Building(WorkWorld::kStoreType, 44, 44);
  cUnit& worker = LoadedHarvester(world, 30, 24, 30, 18);
  RunUntil([&] { return false; }, 2);
  ASSERT_EQ(worker.soldier->Work.target.Get(), &near);
  // The building stays where it is and just its owner changes, so a check for existence alone
  // would keep it as the target.
  near.building->info[0].town = &foreign;
  RunUntil([&] { return false; }, 1);
  EXPECT_EQ(worker.soldier->Work.target.Get(), &own);
  ASSERT_LT(RunUntil([&] { return Idle(worker); }), 600);
  EXPECT_EQ(player->Surovina, 10) << "the worker's own player is credited";
  EXPECT_EQ(gGame.Players[2]->Surovina, 0);
}

TEST_F(WorkerJobTest, AHarvestJobOfARaceOtherThanTheFirstGivesUpBeforeItWalks) {
  world.Building(WorkWorld::kStoreType, 30, 40);
  // kWorker is the control case: with the same kind of order it must still be busy, which shows
  // that the race ends the job and not the layout. The row is added to x so that the two workers
  // and trees don't get in each other's way.
  for (const int32_t row : {WorkWorld::kOtherWorker, WorkWorld::kWorker}) {
    cUnit& worker = *world.Worker(20 + row, 20, 1, row);
    world.Tree(20 + row, 26);
    worker.soldier->Work.Set(20 + row, 26, 2, false);
    OrderHarvestObjectAt(&worker, static_cast<uint16_t>(20 + row), 26, false, false);
    worker.Tick();
    worker.Tick();
    EXPECT_EQ(Idle(worker), row == WorkWorld::kOtherWorker) << row;
  }
}

TEST_F(WorkerJobTest, ACellJobGivesUpForAUnitStandingNearOnTheCellButNotForOneSteppingOn) {
  world.Building(WorkWorld::kStoreType, 30, 40);
  struct Case {
    int32_t otherY;
    bool stepping;
    bool givesUp;
  } cases[] = {{24, false, true}, {24, true, false}, {34, false, false}};
  int32_t x = 10;
  for (const Case& c : cases) {
    x += 8;
    cUnit& worker = *world.Worker(x, 22);
    gWorld.mapa.InsertVec(x, c.otherY, 130, 0);
    cUnit& other = *world.Worker(x, c.otherY);
    if (c.stepping) {
      other.commands.active = 1;
      // Command 6 running is what makes the other unit count as stepping.
      other.commands.running.Set(6, 0, 0, 0);
    }
    worker.soldier->Work.Set(x, c.otherY, 4, false);
    OrderHarvestCellAt(&worker, static_cast<uint16_t>(x), static_cast<uint16_t>(c.otherY), false, false);
    worker.Tick();
    worker.Tick();
    EXPECT_EQ(Idle(worker), c.givesUp) << c.otherY << " " << c.stepping;
  }
}

TEST_F(WorkerJobTest, AWorkerInterruptedWhileCarryingDeliversFirst) {
  world.Building(WorkWorld::kStoreType, 30, 30);
  cUnit& worker = LoadedHarvester(world, 30, 24, 30, 18);
  // In state 4 the worker is carrying its load to the storehouse, so the new order has to wait for
  // the delivery.
  ASSERT_LT(RunUntil([&] { return State(worker) == 4; }), 600);
  OrderMoveTo(&worker, 10, 10, 0, 0, false, false);
  bool moved = false;
  ASSERT_LT(RunUntil([&] {
              // running is meaningful only while an order is active, so active is tested first.
              moved = worker.orders.active != 0 && worker.orders.running.code == 18;
              return moved;
            }),
            600);
  EXPECT_EQ(player->Surovina, 10);

  // On the way out to a tree the same interruption ends the job at once.
  cUnit& other = Harvester(40, 20, 40, 10);
  RunUntil([&] { return false; }, 2);
  ASSERT_EQ(other.orders.running.code, 22);
  OrderMoveTo(&other, 50, 50, 0, 0, false, false);
  RunUntil([&] { return false; }, 1);
  EXPECT_EQ(other.orders.running.code, 18);
}

TEST_F(WorkerJobTest, AMineJobTriesTheNextExitWhenItCannotReachOneAndGoesOn) {
  world.Building(WorkWorld::kStoreType, 30, 44);
  cUnit& mine = world.Mine(30, 24, 0, 100);
  MapCoord door, exits[3];
  ASSERT_TRUE(mine.building->GetExitCells(WorkWorld::kWorker, door, exits, 1));
  // A soldier stands on the first exit.
  world.Worker(exits[0].x, exits[0].y);
  // Placed after the soldier, so the first exit is already taken when the job chooses where to go.
  cUnit& worker = *world.Worker(34, 36);
  worker.soldier->Work.Set(30, 24, 1, false);
  ASSERT_TRUE(OrderWorkInMine(&worker, &mine, false, false));
  std::vector<uint32_t> aims;
  RunUntil([&] {
    const uint32_t aim = worker.orders.running.state.w[2];
    // Keeps a new entry for each change of aim and not for each update. An aim of 0 is one not
    // chosen yet.
    if (State(worker) == 0 && aim != 0 && (aims.empty() || aims.back() != aim))
      aims.push_back(aim);
    return player->Surovina > 0;
  });
  ASSERT_GE(aims.size(), 2u);
  EXPECT_EQ(aims[0], PackCell(exits[0].x, exits[0].y));
  EXPECT_EQ(aims[1], PackCell(exits[1].x, exits[1].y));
  EXPECT_EQ(player->Surovina, WorkWorld::kRawCapacity);
  EXPECT_EQ(mine.building->rawMaterial, 100 - WorkWorld::kRawCapacity);
  EXPECT_EQ(worker.orders.running.code, 22) << "the mine job goes on after the delivery";
  // Back in state 0 the worker is walking to the mine again for the next load.
  RunUntil([&] { return State(worker) == 0; }, 100);
  EXPECT_EQ(worker.orders.running.code, 22);
}

TEST_F(WorkerJobTest, AMineWorkerInterruptedOnItsWayToTheStorehouseDeliversAndStops) {
  world.Building(WorkWorld::kStoreType, 30, 44);
  cUnit& mine = world.Mine(30, 24, 0, 100);
  cUnit& worker = *world.Worker(34, 36);
  worker.soldier->Work.Set(30, 24, 1, false);
  OrderWorkInMine(&worker, &mine, false, false);
  ASSERT_LT(RunUntil([&] { return State(worker) == 4; }), 600);
  OrderMoveTo(&worker, 10, 10, 0, 0, false, false);
  ASSERT_LT(RunUntil([&] { return worker.orders.active != 0 && worker.orders.running.code == 18; }), 600);
  EXPECT_EQ(player->Surovina, WorkWorld::kRawCapacity);
  // A mine job goes round by itself, so the interruption has to let the current load through and
  // also prevent the next round. 100 less one load shows both.
  EXPECT_EQ(mine.building->rawMaterial, 100 - WorkWorld::kRawCapacity) << "no second trip";
}

TEST_F(WorkerJobTest, ABuildingJobCountsItsWorkStepsThenTakesTheProduct) {
  world.Building(WorkWorld::kStoreType, 30, 44);
  cUnit& stock = world.Building(WorkWorld::kStockType, 30, 24);
  stock.building->rawMaterial = 35;
  stock.building->stockStep = 10;
  cUnit& worker = *world.Worker(34, 34);
  worker.soldier->Work.Set(30, 24, 3, false);
  ASSERT_TRUE(OrderWorkAtBuilding(&worker, &stock, 3, false, false));
  uint32_t steps = 0;
  int32_t workMicroOps = 0;
  uint32_t lastSerial = 0;
  ASSERT_LT(RunUntil([&] {
              if (State(worker) == 1)
                steps = std::max(steps, worker.orders.running.state.w[2]);
              // A micro-operation may last several updates. Its serial number changes with each
              // new one, so each work step is counted once.
              if (worker.microOp.code == 11 && worker.microOp.argA == 2 &&
                  worker.microOpSerial != lastSerial) {
                lastSerial = worker.microOpSerial;
                ++workMicroOps;
              }
              return Idle(worker);
            }),
            600);
  EXPECT_EQ(steps, 3u);
  EXPECT_EQ(workMicroOps, 3);
  // One product uses up stockStep: 35 - 10 = 25.
  EXPECT_EQ(stock.building->rawMaterial, 25);
  EXPECT_EQ(player->Surovina, WorkWorld::kRawCapacity);
}

TEST_F(WorkerJobTest, SubCodesOtherThanTheFourFinishAtOnceAndSlotsPastTheTableNameNoBuilding) {
  world.Building(WorkWorld::kStoreType, 30, 44);
  cUnit& worker = *world.Worker(20, 20);
  // 0 and 5 lie right beside the valid range of 1 to 4.
  for (uint32_t job : {0u, 5u, 0xFFFFu}) {
    PushUnitOrder(&worker, 22, job, 0, 0);
    worker.Tick();
    EXPECT_TRUE(Idle(worker)) << job;
  }
  for (uint32_t job : {2u, 3u}) {
    worker.soldier->Work.Set(0, 0, job == 2 ? 1 : 3, false);
    // The low 16 bits carry the slot, 5000, and the upper ones the value 3. The slot must be
    // compared with the table's size before it is used to look up a building.
    PushUnitOrder(&worker, 22, job, 5000u | (3u << 16), 0);
    worker.Tick();
    worker.Tick();
    EXPECT_TRUE(Idle(worker)) << job;
  }
}

TEST_F(WorkerJobTest, ACellJobWorksTenStepsTakesTheResourceAndDeliversIt) {
  world.Building(WorkWorld::kStoreType, 30, 40);
  gWorld.mapa.InsertVec(30, 26, 133, 0);
  cUnit& worker = *world.Worker(30, 22);
  worker.soldier->Work.Set(30, 26, 4, false);
  ASSERT_TRUE(OrderHarvestCellAt(&worker, 30, 26, false, false));
  uint32_t lastSerial = 0;
  int32_t steps = 0;
  ASSERT_LT(RunUntil([&] {
              if (worker.microOp.code == 11 && worker.microOp.argA == 2 &&
                  worker.microOpSerial != lastSerial) {
                lastSerial = worker.microOpSerial;
                ++steps;
              }
              return Idle(worker);
            }),
            900);
  // The count comes from the serial numbers, as in the building job: ten separate work steps
  // before the resource is taken.
  EXPECT_EQ(steps, 10);
  // Taking the resource moves the thing on the cell from 133 to 134 and does not empty the cell.
  EXPECT_EQ(gWorld.mapa.Cell(30, 26).contents.thing, 134);
  EXPECT_EQ(player->Surovina, WorkWorld::kRawCapacity);
}

TEST_F(WorkerJobTest, TheFirstCallClearsAWorkKindThatNoLongerFits) {
  world.Building(WorkWorld::kStoreType, 30, 44);
  cUnit& mine = world.Mine(30, 24, 0, 100);
  cUnit& worker = *world.Worker(34, 36);
  worker.soldier->Work.Set(30, 24, 1, false);
  gWorld.mapa.Cell(30, 24).contents.thing = 0; // the deposit is gone: not workable
  OrderWorkInMine(&worker, &mine, false, false);
  worker.Tick();
  worker.Tick();
  EXPECT_TRUE(Idle(worker));
  // The work kind is cleared together with the order, unlike when no storehouse is left and the
  // work is kept.
  EXPECT_EQ(worker.soldier->Work.kind, 0);
}

} // namespace
