/*
 * Takes passengers into and out of carriers and checks seats, map marks and order state after each
 * step. It does so at three levels: Board applies micro-operation 15 directly, Order calls
 * OrderBoard without running what it queues, and the last test lets WorldTick carry an order
 * through command 29 to the micro-operation. A plain slot number names the carrier to enter, while
 * kBoardUnloadAll, or kBoardUnloadOne with a slot, tells the carrier to let passengers out. Two
 * facts have to agree throughout: insideHolder on the passenger and its entry in the carrier's
 * heldUnits.
 */
#include "SGO/unitboard.h"

#include "SGO/mapa.h"
#include "SGO/unitattack.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "directx/display.h"
#include "fixtures/walkworld.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace unitboard_tests {

namespace {

using fixtures::WalkWorld;
constexpr int32_t kWalker = WalkWorld::kWalker;
constexpr int32_t kHitPoints = 2;
constexpr int32_t kCapacity = 9;

using Record = std::tuple<int, uint32_t, uint32_t, uint32_t>;

// Reads the queue without changing it, so the same commands can be compared again after another
// call.
std::vector<Record> Waiting(UnitControlInfo& queue) {
  std::vector<Record> out;
  for (int32_t i = 0; i < queue.count; ++i) {
    const UnitMicroOp& r = queue.Waiting(i);
    out.emplace_back(r.code, r.argA, r.argB, r.argC);
  }
  return out;
}

struct BoardTest : testing::Test {
  WalkWorld world;

  void SetUp() override { world.map.AddPlayer(2).Control.flag = 0; }

  cUnit& Create(int32_t x, int32_t y, int32_t owner = 1) {
    cUnit* unit = world.Create(kWalker, x, y, 0, 25, owner);
    EXPECT_NE(unit, nullptr);
    // Hit points are set because a carrier with 0 of them takes nobody in, even while it still
    // counts as alive.
    unit->soldier->CurrentProps.properties[kHitPoints] = 10;
    return *unit;
  }
  // A carrier is an ordinary walker with a capacity; the property is what gives it seats.
  cUnit& Carrier(int32_t x, int32_t y, int32_t capacity, int32_t owner = 1) {
    cUnit& carrier = Create(x, y, owner);
    carrier.soldier->CurrentProps.properties[kCapacity] = capacity;
    return carrier;
  }
  // Micro-operation 15 applied to the unit as every computer applies it.
  static void Board(cUnit& unit, uint32_t a) {
    // Sets the micro-operation and applies it in the same breath, bypassing orders and commands.
    // Neither distance nor the board order is looked at on this way.
    unit.SetMicroOpNow(15, a, 0, 0);
    gUnitMicroOpTable[0][15](unit, unit.microOp, 0);
    EXPECT_EQ(unit.microOp.code, 255) << "the micro-operation ends on its tick";
  }
  // Signed on purpose: a cell can hold a negated slot number, and 0 means free.
  static int16_t Occupant(int32_t x, int32_t y) { return gWorld.mapa.Cell(x, y).contents.occupant; }
  static bool Order(cUnit& unit, uint32_t a) {
    // The arguments are taken only when no order is active. Further calls therefore continue the
    // running order with its scratch words, and a test that wants another order must first see the
    // old one ended or clear the flag itself.
    if (unit.orders.active == 0) {
      unit.orders.active = 1;
      unit.orders.running.Set(27, a, 0, 0);
    }
    return OrderBoard(unit, unit.orders, unit.orders.running, 0);
  }
};

TEST_F(BoardTest, APassengerEntersOnlyARoomyLivingFriendlyCarrier) {
  cUnit& carrier = Carrier(20, 20, 1);
  cUnit& passenger = Create(21, 20);
  passenger.orders.active = 1;
  // Gives the passenger a board order as if it had walked here, so that the end of that order can
  // be checked after boarding.
  passenger.orders.running.Set(27, carrier.slotIndex, 0, 0);
  ASSERT_EQ(Occupant(21, 20), static_cast<int16_t>(passenger.slotIndex));
  Board(passenger, carrier.slotIndex);
  EXPECT_EQ(passenger.insideHolder, 1);
  ASSERT_EQ(carrier.heldUnits.size(), 1u);
  EXPECT_EQ(carrier.heldUnits.front().Get(), &passenger);
  EXPECT_EQ(passenger.orders.active, 0) << "boarding ends the board order";
  // Cell mark, live count and footprint have to go together. A mark left behind would block the
  // cell for others, and a count left behind would no longer match the map.
  EXPECT_EQ(Occupant(21, 20), 0) << "a passenger has no cells";
  EXPECT_EQ(passenger.liveCellCount, 0u);
  EXPECT_EQ(passenger.footprintCount, 0u);
  EXPECT_EQ(passenger.lifted, 1);
  EXPECT_TRUE(passenger.IsAlive());

  cUnit& foreign = Carrier(30, 20, 5, 2);
  cUnit& wounded = Carrier(30, 24, 5);
  // Still alive by its flags but at 0 hit points, so the refusal shows that the hit points are
  // checked too.
  wounded.soldier->CurrentProps.properties[kHitPoints] = 0;
  cUnit& other = Create(22, 24);
  // The first carrier has one seat, taken above, and so serves as the full one. The last two rows
  // check that a slot number is tested before it is used as an index.
  const struct {
    const char* name;
    uint32_t a;
  } refused[] = {
      {"full", carrier.slotIndex},
      {"foreign", foreign.slotIndex},
      {"wounded to 0", wounded.slotIndex},
      {"itself", other.slotIndex},
      {"slot past the table", 1500},
      {"slot 0", 0},
  };
  for (const auto& c : refused) {
    Board(other, c.a);
    EXPECT_EQ(other.insideHolder, 0) << c.name;
    // A refused unit must keep its cell: the checks come before it is taken off the map.
    EXPECT_EQ(Occupant(22, 24), static_cast<int16_t>(other.slotIndex)) << c.name;
  }
  EXPECT_EQ(carrier.heldUnits.size(), 1u);
  EXPECT_TRUE(foreign.heldUnits.empty());
  EXPECT_TRUE(wounded.heldUnits.empty());
  EXPECT_TRUE(other.heldUnits.empty());
}

TEST_F(BoardTest, PassengersGetOutOntoFreeCellsBesideTheCarrier) {
  cUnit& carrier = Carrier(20, 20, 3);
  cUnit& first = Create(21, 20);
  cUnit& second = Create(19, 20);
  cUnit& stranger = Create(30, 30);
  Board(first, carrier.slotIndex);
  Board(second, carrier.slotIndex);
  ASSERT_EQ(carrier.heldUnits.size(), 2u);

  // Only a passenger of this carrier is let out.
  Board(carrier, kBoardUnloadOne | stranger.slotIndex);
  EXPECT_EQ(carrier.heldUnits.size(), 2u);

  // Picks the passenger that boarded last, which shows that the slot decides and not the order in
  // the list.
  Board(carrier, kBoardUnloadOne | second.slotIndex);
  EXPECT_EQ(second.insideHolder, 0);
  ASSERT_EQ(carrier.heldUnits.size(), 1u);
  EXPECT_EQ(carrier.heldUnits.front().Get(), &first);
  EXPECT_EQ(Occupant(second.cellX, second.cellY), static_cast<int16_t>(second.slotIndex));
  EXPECT_EQ(second.lifted, 0);
  // A squared distance of at most 9 keeps the passenger within three cells of the carrier.
  EXPECT_LE(SquaredGridDistance(20, 20, second.cellX, second.cellY), 9);
  EXPECT_FALSE(second.cellX == 20 && second.cellY == 20) << "not on the carrier's own cell";

  Board(carrier, kBoardUnloadAll);
  EXPECT_TRUE(carrier.heldUnits.empty());
  EXPECT_EQ(first.insideHolder, 0);
  EXPECT_EQ(Occupant(first.cellX, first.cellY), static_cast<int16_t>(first.slotIndex));
  // The cell found for the second passenger must not be the one the first has just taken.
  EXPECT_FALSE(first.cellX == second.cellX && first.cellY == second.cellY);
}

TEST_F(BoardTest, UnloadingAllAroundAnEnclosedCarrierReleasesNobody) {
  cUnit& carrier = Carrier(20, 20, 2);
  cUnit& first = Create(21, 20);
  cUnit& second = Create(19, 20);
  Board(first, carrier.slotIndex);
  Board(second, carrier.slotIndex);
  // Its slot number serves as a stamp to fill the cells. The unit itself stands far outside the
  // block, so clearing the stamps later does not touch its own mark.
  cUnit& wall = Create(40, 40);
  for (int32_t y = 10; y <= 30; ++y)
    for (int32_t x = 14; x <= 26; ++x)
      if (Occupant(x, y) == 0)
        gWorld.mapa.Cell(x, y).contents.occupant = static_cast<int16_t>(wall.slotIndex);
  Board(carrier, kBoardUnloadAll);
  // With no free cell both stay aboard with their seats; a passenger is not taken off the list
  // before it has a place to stand.
  EXPECT_EQ(carrier.heldUnits.size(), 2u);
  EXPECT_EQ(first.insideHolder, 1);
  EXPECT_EQ(second.insideHolder, 1);

  // A passenger that died inside takes no seat and is dropped on the way out.
  second.flags &= ~kUnitAlive;
  EXPECT_EQ(CarriedUnitCount(carrier), 1);
  for (int32_t y = 10; y <= 30; ++y)
    for (int32_t x = 14; x <= 26; ++x)
      if (Occupant(x, y) == static_cast<int16_t>(wall.slotIndex))
        gWorld.mapa.Cell(x, y).contents.occupant = 0;
  Board(carrier, kBoardUnloadAll);
  // The living passenger is set down and the dead one is removed without a cell.
  EXPECT_TRUE(carrier.heldUnits.empty());
  EXPECT_EQ(first.insideHolder, 0);
}

TEST_F(BoardTest, TheBoardOrderEndsAtAFullCarrierAndGivesUpOnAForeignOne) {
  cUnit& full = Carrier(20, 20, 0);
  cUnit& unit = Create(21, 20);
  // Capacity 0 makes this carrier full from the start. The order ends on its first call, with
  // nothing queued and no waiting for a seat.
  EXPECT_FALSE(Order(unit, full.slotIndex));
  EXPECT_EQ(unit.orders.active, 0);
  EXPECT_EQ(unit.commands.count, 0);

  cUnit& foreign = Carrier(20, 40, 4, 2);
  cUnit& far = Create(20, 50);
  EXPECT_FALSE(Order(far, foreign.slotIndex));
  EXPECT_EQ(far.orders.active, 0);
  EXPECT_EQ(far.commands.count, 0) << "given up on the first call, before any walk";

  // Close beside a carrier with room: command 29 boards it.
  full.soldier->CurrentProps.properties[kCapacity] = 1;
  // The same unit as in the first call. That order has ended, so this call begins a new one
  // instead of going on with the old.
  EXPECT_TRUE(Order(unit, full.slotIndex));
  EXPECT_EQ(Waiting(unit.commands), (std::vector<Record>{{29, full.slotIndex, 0, 0}}));

  // Far from it: a plan toward the carrier, with the carrier named in the search options.
  cUnit& walker = Create(20, 44);
  EXPECT_TRUE(Order(walker, full.slotIndex));
  // A walk is three commands, with the carrier's cell as its goal and its slot in the upper half
  // of the second argument.
  EXPECT_EQ(Waiting(walker.commands), (std::vector<Record>{{1, PackCell(20, 20), full.slotIndex << 16, 9},
                                                             {2, 1, 0, 0},
                                                             {3, 0, 1, 0}}));
  // Phase 2 stands for walking; the word after it keeps the cell the plan was made for.
  EXPECT_EQ(walker.orders.running.state.w[1], 2u);
  EXPECT_EQ(walker.orders.running.state.w[2], PackCell(20, 20));
}

TEST_F(BoardTest, TheUnloadOrderLetsPassengersOutThroughCommand29) {
  cUnit& carrier = Carrier(20, 20, 2);
  cUnit& passenger = Create(21, 20);
  cUnit& stranger = Create(30, 30);
  EXPECT_FALSE(Order(carrier, kBoardUnloadAll)) << "nobody aboard: finished";
  EXPECT_EQ(carrier.orders.active, 0);

  Board(passenger, carrier.slotIndex);
  EXPECT_TRUE(Order(carrier, kBoardUnloadAll));
  // The order only queues the command: the passenger is still aboard until the micro-operation
  // runs.
  EXPECT_EQ(Waiting(carrier.commands), (std::vector<Record>{{29, kBoardUnloadAll, 0, 0}}));

  carrier.commands.AbortAll();
  // Cleared by hand, because the order above is still waiting for its command. Otherwise the next
  // call would continue it and ignore the new argument.
  carrier.orders.active = 0;
  // The named unit lives but is not aboard, so the order ends and does not turn into unloading
  // everyone.
  EXPECT_FALSE(Order(carrier, kBoardUnloadOne | stranger.slotIndex));
  EXPECT_EQ(carrier.orders.active, 0);
  EXPECT_TRUE(Order(carrier, kBoardUnloadOne | passenger.slotIndex));
  EXPECT_EQ(Waiting(carrier.commands), (std::vector<Record>{{29, kBoardUnloadOne | passenger.slotIndex, 0, 0}}));
}

// Through the unit machine: the order walks the unit to its carrier, command 29 posts the
// micro-operation, and the next update applies it; then the carrier's order lets it out again.
TEST_F(BoardTest, AUnitWalksToItsCarrierBoardsAndIsUnloadedAgain) {
  cUnit& carrier = Carrier(20, 20, 1);
  cUnit& passenger = Create(20, 30);
  // Goes through the queue this time, so the unit machine itself starts the order and runs its
  // commands.
  passenger.orders.Push(27, carrier.slotIndex, 0, 0);
  int32_t ticks = 0;
  // The limit ends the loop if the unit never arrives; the assertion below then reports the number
  // of updates.
  while (passenger.insideHolder == 0 && ticks < 200) {
    ++gDisplay.FrameCounter;
    WorldTick();
    ++ticks;
  }
  ASSERT_EQ(passenger.insideHolder, 1) << "after " << ticks << " updates";
  EXPECT_EQ(carrier.heldUnits.size(), 1u);
  EXPECT_EQ(passenger.orders.active, 0);
  EXPECT_EQ(passenger.orders.count, 0);
  // Boarding happens from beside the carrier, and the passenger keeps the cell coordinates of that
  // last place.
  EXPECT_LT(SquaredGridDistance(20, 20, passenger.cellX, passenger.cellY), 4);
  // Aboard, the unit stands nowhere.
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_NE(std::abs(Occupant(x, y)), static_cast<int16_t>(passenger.slotIndex)) << x << "," << y;

  carrier.orders.Push(27, kBoardUnloadAll, 0, 0);
  ticks = 0;
  // Waits for both conditions, because the passenger can be out before the carrier's order has
  // noticed that nobody is left.
  while ((passenger.insideHolder != 0 || carrier.orders.active != 0) && ticks < 20) {
    ++gDisplay.FrameCounter;
    WorldTick();
    ++ticks;
  }
  EXPECT_EQ(passenger.insideHolder, 0);
  EXPECT_TRUE(carrier.heldUnits.empty());
  EXPECT_EQ(carrier.orders.active, 0) << "the unload order has finished";
  // Back on the map, the passenger is marked in the cell its coordinates name.
  EXPECT_EQ(Occupant(passenger.cellX, passenger.cellY), static_cast<int16_t>(passenger.slotIndex));
  // Out again, the passenger's waiting board command has ended and it idles.
  for (int32_t i = 0; i < 3; ++i)
    WorldTick();
  EXPECT_FALSE(passenger.commands.HasCommands());
}

} // namespace

}  // namespace unitboard_tests
