// The attack and spell orders: what each decides to queue (strike, shoot, walk, back off, turn,
// wait) or when it gives up, for soldiers, buildings, spells and positions, and for towers.
#include "SGO/unitorders.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "fixtures/fightworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>
#include <vector>

namespace unitattackorders_tests {

namespace {

using fixtures::FightWorld;

using Record = std::tuple<int, uint32_t, uint32_t, uint32_t>;

// Copies the waiting records in queue order without removing or running them, so a test can
// compare code and all three arguments at once and the queue stays as it was. The record that is
// already running is not part of the result.
std::vector<Record> Waiting(UnitControlInfo& queue) {
  std::vector<Record> out;
  for (int32_t i = 0; i < queue.count; ++i) {
    const UnitMicroOp& r = queue.Waiting(i);
    out.emplace_back(r.code, r.argA, r.argB, r.argC);
  }
  return out;
}

std::vector<int> Codes(UnitControlInfo& queue) {
  std::vector<int> out;
  for (const Record& r : Waiting(queue))
    out.push_back(std::get<0>(r));
  return out;
}

// Orders and commands carry a cell as one packed word; the expected values are built with the same
// packing as the arguments they are compared with.
uint32_t Packed(int32_t x, int32_t y) { return PackCell(x, y); }

constexpr int32_t kFlyer = 11;
constexpr int32_t kTowerType = 40;

// Calls an order's handler directly, with no unit machine behind it. Commands the order queues are
// therefore never carried out: they wait until a test drops them with AbortAll, which stands for
// the command having ended.
struct AttackOrdersTest : testing::Test {
  FightWorld world;
  UnitMicroOp record;

  void SetUp() override {
    // Flag 0 makes player 2 a human player; the test of the computer player's soldier sets it to
    // 1.
    world.map.AddPlayer(2).Control.flag = 0;
    cPersonType& flyer = world.Fighter(kFlyer);
    flyer.Air_unit = 1;
    flyer.TypyUtoku = 2;
    flyer.base.properties[13] = 3;
    flyer.base.properties[14] = 8;
    // Shots draw from the shared runtime generator, so each test begins from the same seed
    // whatever ran before it.
    RuntimeSrand(1);
  }
  cUnit& Soldier(int32_t type, int32_t x, int32_t y, int32_t owner = 1) {
    cUnit* unit = world.Soldier(type, x, y, 0, owner);
    EXPECT_NE(unit, nullptr) << x << "," << y;
    return *unit;
  }
  // Starts the order's record as the order level would hand it over.
  void Start(cUnit& unit, uint8_t code, uint32_t a, uint32_t b, uint32_t c = 0) {
    // A fresh record also clears the scratch words in state, where an order keeps its phase and
    // planned cell. Calling Run again without Start continues the same order.
    record = UnitMicroOp();
    record.code = code;
    record.argA = a;
    record.argB = b;
    record.argC = c;
    // Set by hand because nothing was pushed through the order queue. An order that gives up or
    // finishes sets it back to 0, which the tests read afterwards.
    unit.orders.active = 1;
  }
  bool Run(cUnit& unit) {
    // The handler depends on the kind of unit as well as on the code, so code 17 on a tower and on
    // a soldier are separate table entries.
    UnitQueueHandler handler = gUnitOrderTable[unit.GetUnitKind()][record.code];
    EXPECT_NE(handler, nullptr);
    return handler(unit, unit.orders, record, 0);
  }
  // Packs the first argument of an attack: the target's slot in the low 16 bits and the option
  // bits above. Slot 5 with bits 0x201 gives 0x02010005.
  static uint32_t Attack(const cUnit& target, uint32_t bits) { return (target.slotIndex & 0xFFFF) | bits << 16; }
  // Without this mark the attack order treats a soldier as out of sight and ends, unless its
  // option bits say otherwise.
  static void SeenBy(cUnit& target, int32_t player) { target.flags16[player] = 1; }
  // A finished building of a 3 x 3 footprint for the town of the player.
  cUnit& Building(int32_t x, int32_t y, int32_t owner, int32_t type = 30) {
    sObjectDefinition& shape = world.map.Define(970, 2, false, 3, 3);
    cBuildingType& row = world.map.DefineBuildingType(type, &shape);
    row.Zivotu = 400;
    row.Doba = 1;
    row.Dostrel = 8;
    row.Opravovat = 1;
    // An existing town is kept, so a second building for the same owner joins it instead of
    // replacing it.
    if (!gGame.Towns[owner])
      world.map.AddTown(owner, owner);
    const int32_t slot = gWorld.objekty.CreateBuilding(x, y, type, owner, 1, 0);
    EXPECT_NE(slot, 0);
    return gWorld.objekty.units[slot];
  }
};

// Both refusals must return false and also clear the active flag, otherwise the soldier would stay
// stuck on an order it cannot carry out.
TEST_F(AttackOrdersTest, AMeleeSoldierGivesUpOnAFlyerAndOnTargetsThatAreGone) {
  cUnit& fighter = Soldier(FightWorld::kFighter, 20, 20);
  cUnit& flyer = Soldier(kFlyer, 21, 20, 2);
  Start(fighter, 17, Attack(flyer, 1), 0);
  EXPECT_FALSE(Run(fighter));
  EXPECT_EQ(fighter.orders.active, 0);

  // A slot past the unit table and an empty slot end the order alike.
  for (uint32_t slot : {1500u, 998u}) {
    Start(fighter, 17, slot | 1u << 16, 0);
    EXPECT_FALSE(Run(fighter)) << slot;
    EXPECT_EQ(fighter.orders.active, 0);
  }
}

// Neither soldier is marked as seen. Bit 0x40 keeps the order alive without moving, bit 0x80 keeps
// it and walks; with neither, the order ends. The handler returns true in all three cases, so the
// return value alone does not tell whether the order goes on.
TEST_F(AttackOrdersTest, ATargetOutOfSightEndsTheOrderUnlessKeptOrFollowed) {
  struct Case {
    uint32_t bits;
    bool stillActive;
    std::vector<int> commands;
  } cases[] = {
      {1, false, {}},
      {1 | 0x40, true, {}},
      {1 | 0x80, true, {12, 1, 2}}, // the first call walks toward the unseen target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    cUnit& fighter = Soldier(FightWorld::kFighter, 20, 20);
    cUnit& enemy = Soldier(FightWorld::kFighter, 40, 40, 2);
    Start(fighter, 17, Attack(enemy, c.bits), 0);
    EXPECT_TRUE(Run(fighter));
    EXPECT_EQ(fighter.orders.active != 0, c.stillActive);
    EXPECT_EQ(Codes(fighter.commands), c.commands);
    // Both units leave the map so that the next case can create its pair on the same cells.
    fighter.Remove();
    enemy.Remove();
  }
}

TEST_F(AttackOrdersTest, MeleeStrikesInReachAndWalksOtherwise) {
  cUnit& fighter = Soldier(FightWorld::kFighter, 20, 20);
  cUnit& near = Soldier(FightWorld::kFighter, 21, 20, 2);
  SeenBy(near, 1);
  Start(fighter, 17, Attack(near, 1), 0);
  EXPECT_TRUE(Run(fighter));
  // Command 8 is the blow: target slot, then the option bit for melee.
  EXPECT_EQ(Waiting(fighter.commands), (std::vector<Record>{{8, near.slotIndex, 1, 0xFFFFFFFFu}}));
  // Phase 1 records that the blow is queued; the second call sees it and adds nothing.
  EXPECT_EQ(record.state.w[1], 1u);
  EXPECT_TRUE(Run(fighter)) << "the blow is queued once";
  EXPECT_EQ(fighter.commands.count, 1);

  cUnit& far = Soldier(FightWorld::kFighter, 20, 54, 2);
  SeenBy(far, 1);
  // The blow at the near target still waits here, yet the queue expected below holds no 8:
  // planning a walk replaces what was waiting.
  Start(fighter, 17, Attack(far, 1), 0);
  EXPECT_TRUE(Run(fighter));
  const std::vector<Record> walk = Waiting(fighter.commands);
  ASSERT_EQ(Codes(fighter.commands), (std::vector<int>{12, 1, 2, 3}));
  // A human console player plans on its own map; purpose 0 from 400 squared cells on.
  EXPECT_EQ(std::get<2>(walk[1]), (far.slotIndex & 0xFFF) << 16);
  // The target stands 34 rows down, and 34 squared is 1156, well over 400, so the purpose is 0.
  EXPECT_EQ(std::get<3>(walk[1]), 0u);
  // The order remembers the cell its plan was made for.
  EXPECT_EQ(record.state.w[2], Packed(far.cellX, far.cellY));
}

TEST_F(AttackOrdersTest, AnArcherShootsWalksAroundABlockedLineAndTurnsOnceWhileReloading) {
  cUnit& archer = Soldier(FightWorld::kArcher, 20, 20);
  cUnit& enemy = Soldier(FightWorld::kFighter, 20, 26, 2);
  SeenBy(enemy, 1);
  // A hit chance of 100 cannot be exceeded by the draw, so the shot goes straight and the upper
  // half of its argument is 255 for no scatter.
  archer.soldier->CurrentProps.properties[15] = 100;
  Start(archer, 17, Attack(enemy, 2), 0);
  EXPECT_TRUE(Run(archer));
  EXPECT_EQ(Waiting(archer.commands), (std::vector<Record>{{8, enemy.slotIndex, 255u << 16 | 34u, 0xFFFFFFFFu}}));

  // Reloading: one turn toward the target, then only waiting.
  archer.commands.AbortAll();
  // Facing away from the target makes a turn necessary; the countdown then forbids the shot.
  archer.direction = 1;
  archer.reloadCountdown = 3;
  EXPECT_TRUE(Run(archer));
  ASSERT_EQ(Codes(archer.commands), (std::vector<int>{12}));
  // Drops the turn as if it had been made, without changing the direction. The next call still
  // adds none, so it is the order's memory that prevents a second turn and not the new facing.
  archer.commands.AbortAll();
  EXPECT_TRUE(Run(archer));
  EXPECT_EQ(archer.commands.count, 0) << "the turn comes once";

  // A wall across the line of flight: walk (purpose 2) instead of shooting.
  for (int32_t x = 14; x <= 26; ++x)
    for (int32_t y = 22; y <= 24; ++y)
      gWorld.mapa.Cell(x, y).wallTexture = 1;
  // The archer must be loaded again, or it would merely wait and the wall would not matter.
  archer.reloadCountdown = 0;
  Start(archer, 17, Attack(enemy, 2), 0);
  EXPECT_TRUE(Run(archer));
  const std::vector<Record> walk = Waiting(archer.commands);
  ASSERT_EQ(Codes(archer.commands), (std::vector<int>{12, 1, 2, 3}));
  EXPECT_EQ(std::get<3>(walk[1]), 2u);
}

// Repeats the two draws in the order the shot makes them: first the hit, scaled to 100, then the
// scatter offset, scaled to 7. Swapping the draws or adding one before them changes the result for
// a given seed.
TEST_F(AttackOrdersTest, TheScatterOfAShotDrawsFromTheSeededGenerator) {
  cUnit& archer = Soldier(FightWorld::kArcher, 20, 20);
  cUnit& enemy = Soldier(FightWorld::kFighter, 20, 26, 2);
  SeenBy(enemy, 1);
  archer.soldier->CurrentProps.properties[15] = 0; // never hits true but on a draw of 0
  for (uint32_t seed : {1u, 7u, 12345u}) {
    RuntimeSrand(seed);
    const int32_t p = RuntimeRand() * 100 / kRuntimeRandMax;
    const uint32_t o = static_cast<uint32_t>(RuntimeRand() * 7 / kRuntimeRandMax);
    // The seed is set again because the expected values above have already used up two draws.
    RuntimeSrand(seed);
    archer.commands.AbortAll();
    Start(archer, 17, Attack(enemy, 2), 0);
    EXPECT_TRUE(Run(archer));
    ASSERT_EQ(archer.commands.count, 1);
    // The shot scatters when the draw is above the hit chance. With a chance of 0, a draw of 0
    // still hits and gives 255, while any higher draw puts the offset in the upper half.
    EXPECT_EQ(std::get<2>(Waiting(archer.commands)[0]) >> 16, p > 0 ? o : 255u) << seed;
  }
}

// Each target stands two rows below the flyer, nearer than it can shoot from. Backing off straight
// away from it would take the second flyer from row 9 to row 7, so there it goes toward the middle
// of the map, even though that leads onto the target's own cell.
TEST_F(AttackOrdersTest, AFlyerTooCloseBacksOffTowardTheMiddleNearTheEdge) {
  struct Case {
    int32_t x, y, tx, ty;
    int32_t backX, backY;
  } cases[] = {
      {30, 30, 30, 32, 30, 28},   // away from the target: two rows up
      {30, 9, 30, 11, 30, 11},    // at the top edge: toward the middle (32, 32), south
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    cUnit& flyer = Soldier(kFlyer, c.x, c.y);
    cUnit& enemy = Soldier(FightWorld::kFighter, c.tx, c.ty, 2);
    SeenBy(enemy, 1);
    Start(flyer, 17, Attack(enemy, 2), 0);
    EXPECT_TRUE(Run(flyer));
    const std::vector<Record> steps = Waiting(flyer.commands);
    // No turn heads this walk, unlike the approach of a soldier on the ground, which starts with
    // 12.
    ASSERT_EQ(Codes(flyer.commands), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::get<1>(steps[0]), Packed(c.backX, c.backY));
    // Phase 5 stands for backing off, as phase 1 stands for a queued blow.
    EXPECT_EQ(record.state.w[1], 5u);
    flyer.Remove();
    enemy.Remove();
  }
}

// One plan is allowed. When its commands are gone and the soldier is still out of reach, a second
// plan would be due, and a computer player's unit gives up there instead of trying forever.
TEST_F(AttackOrdersTest, AComputerPlayersSoldierGivesUpAtTheSecondPlanOnABuilding) {
  gGame.Players[2]->Control.flag = 1;
  cUnit& fighter = Soldier(FightWorld::kFighter, 10, 10, 2);
  cUnit& house = Building(40, 40, 1);
  Start(fighter, 23, Attack(house, 1), 0);
  EXPECT_TRUE(Run(fighter));
  EXPECT_EQ(Codes(fighter.commands), (std::vector<int>{12, 1, 2, 3}));
  fighter.commands.AbortAll(); // the approach found no way
  EXPECT_FALSE(Run(fighter));
  EXPECT_EQ(fighter.orders.active, 0);
}

TEST_F(AttackOrdersTest, RepairsGiveUpOnSoundBuildingsAndTypesThatCannotBeRepaired) {
  // A repair is meant for a friendly building, so the player has to count as its own ally.
  gGame.Relations[1][1] = kRelationAllied;
  cUnit& worker = Soldier(FightWorld::kFighter, 20, 20);
  cUnit& house = Building(23, 20, 1);
  house.visibleFootprintCells = 1;
  // 0x201 is the melee bit together with 0x200, which turns the attack into a repair.
  Start(worker, 23, Attack(house, 0x201), 0);
  EXPECT_FALSE(Run(worker)) << "nothing to repair";

  house.building->info[0].damage = 50;
  Start(worker, 23, Attack(house, 0x201), 0);
  EXPECT_TRUE(Run(worker));
  EXPECT_EQ(worker.orders.active, 1);

  // The damage of 50 stays, so the refusal that follows can come from the building type alone.
  house.building->buildingType->Opravovat = 0;
  Start(worker, 23, Attack(house, 0x201), 0);
  EXPECT_FALSE(Run(worker));
  EXPECT_EQ(worker.commands.count, 0);
}

// Zivotu is 400, so a damage of 140 is exactly 35 percent and not yet enough, while 141 is. Below
// that border the soldier strikes the building; above it the town changes hands at once.
TEST_F(AttackOrdersTest, OccupyingADamagedBuildingConvertsItsTown) {
  cUnit& fighter = Soldier(FightWorld::kFighter, 20, 20, 2);
  cUnit& house = Building(21, 20, 1);
  house.visibleFootprintCells = 1;
  uint8_t d = 0;
  // The soldier must already be in reach, or the order would plan a walk and never come to the
  // question of converting.
  ASSERT_TRUE(fighter.IsInMeleeReach(house, d));
  struct Case {
    int32_t damage;
    bool converts;
  } cases[] = {{140, false}, {141, true}};
  for (const Case& c : cases) {
    // The town goes back to player 1 before each case, so a conversion can be told from one left
    // over.
    gGame.Towns[1]->OwnerPlayer = gGame.Players[1].Get();
    house.building->info[0].damage = c.damage;
    fighter.commands.AbortAll();
    Start(fighter, 23, Attack(house, 0x101), 0);
    EXPECT_TRUE(Run(fighter));
    EXPECT_EQ(gGame.Towns[1]->OwnerPlayer == gGame.Players[2].Get(), c.converts) << c.damage;
    if (!c.converts) {
      EXPECT_EQ(Codes(fighter.commands), (std::vector<int>{8}));
      EXPECT_EQ(house.behaviour.recordB.unit.Get(), &fighter) << "the building remembers who came in";
    }
  }
}

TEST_F(AttackOrdersTest, AFewAttacksOnAPositionEndAfterTheThird) {
  cUnit& fighter = Soldier(FightWorld::kFighter, 20, 20);
  // 0x800 limits the number of blows and 1 asks for melee. The target half of the argument stays
  // 0, because the cell comes in the second argument.
  Start(fighter, 25, 0x801u << 16, Packed(21, 20));
  int32_t strikes = 0;
  // The bound of 5 keeps an order that fails to end from looping forever; it then shows up as a
  // wrong number of strikes.
  for (int32_t call = 0; call < 5 && fighter.orders.active != 0; ++call) {
    EXPECT_TRUE(Run(fighter));
    strikes += fighter.commands.count;
    fighter.commands.AbortAll(); // the blow was struck
  }
  EXPECT_EQ(strikes, 3);
  EXPECT_EQ(fighter.orders.active, 0);
}

TEST_F(AttackOrdersTest, CastOrdersWaitInRangeAndEndAfterTheCast) {
  cUnit& caster = Soldier(FightWorld::kFighter, 20, 20);
  cUnit& enemy = Soldier(FightWorld::kFighter, 30, 30, 2);
  // The spell's index fills the upper half of the second argument and the option bits the lower
  // half.
  const uint32_t spell = static_cast<uint32_t>(FightWorld::kSpell) << 16;
  // Out of range with hold position: no walk.
  world.spell->answer = kCastOutOfRange;
  Start(caster, 24, enemy.slotIndex, spell | 0x10);
  EXPECT_TRUE(Run(caster));
  EXPECT_EQ(caster.commands.count, 0);
  EXPECT_EQ(caster.orders.active, 1);

  world.spell->answer = kCastAllowed;
  Start(caster, 24, enemy.slotIndex, spell | 0x1000, 7);
  EXPECT_TRUE(Run(caster));
  // The order passes the spell, its 0x1000 bit and the third argument on to command 8 and adds the
  // bit 4.
  EXPECT_EQ(Waiting(caster.commands), (std::vector<Record>{{8, enemy.slotIndex, spell | 0x1004u, 7}}));
  // Set by hand, since the queued cast never runs here. The order takes it as the sign that the
  // cast is over and clears it, so a later cast order does not end on the old mark.
  caster.spellCastDone = 1;
  EXPECT_TRUE(Run(caster));
  EXPECT_EQ(caster.orders.active, 0);
  EXPECT_EQ(caster.spellCastDone, 0);

  // A spell index past the table gives up at once.
  Start(caster, 24, enemy.slotIndex, 200u << 16);
  EXPECT_FALSE(Run(caster));
  EXPECT_EQ(caster.orders.active, 0);
}

TEST_F(AttackOrdersTest, ATowerShootsAtASoldierInRange) {
  cUnit& enemy = Soldier(FightWorld::kFighter, 24, 22, 2);
  // Stands 24 rows from the tower. A tower cannot walk closer, so an order on this target has to
  // end where a soldier's would plan a way.
  cUnit& far = Soldier(FightWorld::kFighter, 20, 44, 2);
  cUnit& tower = Building(20, 20, 1, kTowerType);
  Start(tower, 17, Attack(enemy, 2), 0);
  EXPECT_TRUE(Run(tower));
  // The same record as the archer's sure shot: 255 in the upper half, no scatter.
  EXPECT_EQ(Waiting(tower.commands), (std::vector<Record>{{8, enemy.slotIndex, 255u << 16 | 34u, 0xFFFFFFFFu}}));
  EXPECT_TRUE(Run(tower));
  EXPECT_EQ(tower.commands.count, 1) << "one shot until the commands are idle again";

  Start(tower, 17, Attack(far, 2), 0);
  EXPECT_FALSE(Run(tower)) << "out of reach the order ends";
}

} // namespace

}  // namespace unitattackorders_tests
