/*
 * Exercises command 8, the attack, in two ways. RunCommand calls the handler once and shows its
 * decision: the return value, the active flag, the commands waiting and the request posted in slot
 * 0. Pushing the command and ticking the unit shows the effects instead: lives lost, shots, casts
 * and the reload. The command's second argument packs a form (1 melee, 2 shot, 4 spell, 8 blow at
 * a position) in its low bits, and for shots and spells a direction or spell row in the upper 16
 * bits.
 */
#include "SGO/unitattack.h"

#include "Kelmarod/house.h"
#include "SGO/flighttrace.h"
#include "SGO/netobjectcreation.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "fixtures/fightworld.h"

#include <gtest/gtest.h>

namespace {

using fixtures::FightWorld;
using fixtures::Stepped;
using fixtures::TestMap;

struct AttackCommandTest : testing::Test {
  FightWorld world{64, 64};

  void SetUp() override {
    world.map.AddPlayer(2).Control.flag = 0;
    // This global outlives a single test, so it is given its value before each one.
    gLocalComputerId = 0;
  }
  // Reads through the soldier part, so it must not be called for a building.
  static int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[2]; }
  // Updates of the unit machine (the unit's own Tick) until the predicate holds; the count.
  template <typename F> static int32_t TickUntil(cUnit& unit, F done, int32_t limit = 60) {
    // The predicate is tested before each update, so 0 means it already held. Reaching the limit
    // is not reported as a failure, so callers have to check the expected state afterwards. Only
    // the given unit is ticked; its opponent stands still.
    int32_t n = 0;
    while (!done() && n < limit) {
      unit.Tick();
      ++n;
    }
    return n;
  }
  // A command record run once through the table, as the command level would.
  static bool RunCommand(cUnit& unit, UnitMicroOp& record, int32_t phase) {
    // The flag is raised first, so finding it at 0 afterwards proves that the handler ended the
    // command. The return value alone does not tell: several tests expect true together with an
    // ended command.
    unit.commands.active = 1;
    record.CopyTo(unit.commands.running);
    const bool result =
        gUnitCommandTable[unit.GetUnitKind()][8](unit, unit.commands, unit.commands.running, phase);
    // Copying back keeps the state the handler wrote, so passing the same record again continues
    // the command instead of starting it over.
    unit.commands.running.CopyTo(record);
    return result;
  }
};

TEST_F(AttackCommandTest, FormsOtherThanTheFourEndAtOnceWithFalse) {
  cUnit& unit = *world.Soldier(FightWorld::kFighter, 20, 20);
  // 3 and 5 mix two forms (1|2 and 1|4), while 0 and 16 have no form bit set at all.
  for (uint32_t b : {0u, 3u, 5u, 16u}) {
    UnitMicroOp record;
    record.Set(8, 0, b, 0);
    EXPECT_FALSE(RunCommand(unit, record, 0)) << b;
    EXPECT_EQ(unit.commands.active, 0) << b;
  }
}

TEST_F(AttackCommandTest, ATargetSlotPastTheTableEndsEveryFormAndLosesTheTarget) {
  cUnit& unit = *world.Soldier(FightWorld::kArcher, 20, 20);
  cUnit& other = *world.Soldier(FightWorld::kFighter, 20, 21, 0, 2);
  for (uint32_t form : {1u, 2u}) {
    // Assigned anew on each pass, because the handler is expected to clear it.
    unit.behaviour.attackTarget.Assign(&other);
    UnitMicroOp record;
    record.Set(8, 1500, form | (255u << 16), 0);
    EXPECT_TRUE(RunCommand(unit, record, 0)) << form;
    EXPECT_EQ(unit.commands.active, 0) << form;
    EXPECT_EQ(unit.behaviour.attackTarget.Get(), nullptr) << form;
    EXPECT_EQ(unit.requests.slots[0].requestState, 0) << form;
  }
}

TEST_F(AttackCommandTest, AMeleeBlowTurnsToItsTargetStrikesAndEnds) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 0);
  const MapCoord below = Stepped({20, 20}, 3, 1);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, below.x, below.y, 3, 2);
  // The last argument is the loss of lives: 100 - 15 leaves the 85 expected below.
  attacker.commands.Push(8, victim.slotIndex, 1, 15);
  TickUntil(attacker, [&] { return Lives(victim) != 100; });
  EXPECT_EQ(attacker.direction, 3) << "turned to the target first";
  EXPECT_EQ(Lives(victim), 85);
  EXPECT_EQ(attacker.behaviour.attackTarget.Get(), &victim);
  // Waits until the attack is neither running nor queued, so a second blow would have had time to
  // show.
  TickUntil(attacker, [&] { return attacker.commands.running.code != 8 && attacker.commands.count == 0; });
  EXPECT_EQ(Lives(victim), 85) << "one command, one blow";
}

TEST_F(AttackCommandTest, AMeleeTargetOutOfReachEndsWithoutLosingTheTarget) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 0);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, 30, 30, 3, 2);
  attacker.behaviour.attackTarget.Assign(&victim);
  UnitMicroOp record;
  record.Set(8, victim.slotIndex, 1, -1);
  EXPECT_TRUE(RunCommand(attacker, record, 0));
  EXPECT_EQ(attacker.commands.active, 0);
  // Unlike a slot past the table, a target that is merely too far away stays the attack target.
  EXPECT_EQ(attacker.behaviour.attackTarget.Get(), &victim);
  EXPECT_EQ(attacker.requests.slots[0].requestState, 0);
}

TEST_F(AttackCommandTest, ATargetSlotReusedBeforeTheBlowEndsTheCommandAndClearsTheTarget) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 0);
  const MapCoord below = Stepped({20, 20}, 3, 1);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, below.x, below.y, 3, 2);
  attacker.behaviour.attackTarget.Assign(&victim);
  UnitMicroOp record;
  record.Set(8, victim.slotIndex, 1, -1);
  // The first call turns the attacker (the face command goes in front); the serial is kept.
  EXPECT_TRUE(RunCommand(attacker, record, 0));
  EXPECT_EQ(attacker.commands.Waiting(0).code, 12);
  // Drops the queued turn and the requeued attack. The record still holds what the first call
  // stored, so the next call compares against the old serial.
  attacker.commands.AbortAll();
  // Imitates reuse of the slot: index and pointer stay the same, and the serial alone tells the
  // units apart.
  ++victim.serial;
  EXPECT_TRUE(RunCommand(attacker, record, 0));
  EXPECT_EQ(attacker.commands.active, 0);
  EXPECT_EQ(attacker.behaviour.attackTarget.Get(), nullptr);
  EXPECT_EQ(attacker.requests.slots[0].requestState, 0) << "no blow posted";

  // Once the blow is posted the command waits for it whatever happens to the slot.
  attacker.direction = 3;
  // The attacker now faces the victim, so no turn comes first and this one call posts the blow,
  // leaving state 2 in the record.
  record.Set(8, victim.slotIndex, 1, -1);
  EXPECT_TRUE(RunCommand(attacker, record, 0));
  EXPECT_EQ(record.state.w[0], 2u);
  ++victim.serial;
  // The update turns the posted request into the running micro-operation, which the command then
  // waits for in spite of the changed serial.
  attacker.Tick();
  EXPECT_EQ(attacker.microOp.code, 8);
  EXPECT_TRUE(RunCommand(attacker, record, 0));
  EXPECT_EQ(attacker.commands.active, 1);
}

TEST_F(AttackCommandTest, AnAttackerInterruptedAtItsThresholdStopsAndLetsTheFallRunAtOnce) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 3);
  const MapCoord below = Stepped({20, 20}, 3, 1);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, below.x, below.y, 3, 2);
  UnitMicroOp record;
  record.Set(8, victim.slotIndex, 1, -1);
  attacker.soldier->CurrentProps.properties[2] = 0;
  for (uint32_t form : {1u, 2u, 4u, 8u}) {
    record.Set(8, victim.slotIndex, form, 0);
    // Without this, the request 255 left by the previous form would satisfy the checks for the
    // next one.
    attacker.requests.Clear();
    EXPECT_FALSE(RunCommand(attacker, record, 1)) << form;
    EXPECT_EQ(attacker.commands.active, 0);
    EXPECT_EQ(attacker.requests.slots[0].requestState, 1) << form;
    EXPECT_EQ(attacker.requests.slots[0].request.code, 255) << form;
  }
  // Through the machine: the blow under way stops and the forced fall starts in the same update.
  attacker.requests.Clear();
  attacker.soldier->CurrentProps.properties[2] = 50;
  attacker.commands.Push(8, victim.slotIndex, 1, 5);
  TickUntil(attacker, [&] { return attacker.microOp.code == 8; });
  // TickUntil may have stopped at its limit, so make sure a blow is really under way before
  // interrupting it.
  ASSERT_EQ(attacker.microOp.code, 8);
  attacker.soldier->CurrentProps.properties[2] = 0;
  attacker.TakeDamage(nullptr);
  attacker.Tick();
  EXPECT_EQ(attacker.commands.running.code, 11);
  attacker.Tick();
  // Command codes and micro-operation codes are numbered separately: 12 here is dying, while
  // command 12 is the turn toward a target.
  EXPECT_EQ(attacker.microOp.code, 12) << "the dying micro-operation, the blow stopped";
  EXPECT_EQ(Lives(victim), 100);
}

TEST_F(AttackCommandTest, AShotAimsByDirectionChecksClassesAndWaitsForItsReload) {
  cUnit& archer = *world.Soldier(FightWorld::kArcher, 20, 40, 7);
  const MapCoord target = Stepped({20, 40}, 1, 2);
  cUnit& walker = *world.Soldier(FightWorld::kFighter, target.x, target.y, 3, 2);
  // Direction 3 aims two rows below the target's cell: the archer turns toward that cell.
  const uint8_t toTarget = gWorld.mapa.DirectionBetweenCells(20, 40, target.x, target.y);
  const uint8_t toAimed = gWorld.mapa.DirectionBetweenCells(20, 40, target.x, target.y + 2);
  // If both directions were equal, the turn could not show which of the two cells was aimed at.
  ASSERT_NE(toTarget, toAimed);
  UnitMicroOp record;
  // 34 is 32 + 2, the shot form with bit 5 set, used in this test with a unit's slot as the
  // target; the upper half holds aiming direction 3.
  record.Set(8, walker.slotIndex, 34 | (3u << 16), 0);
  EXPECT_TRUE(RunCommand(archer, record, 0));
  ASSERT_EQ(archer.commands.count, 2);
  EXPECT_EQ(archer.commands.Waiting(0).code, 12);
  EXPECT_EQ(archer.commands.Waiting(0).argA, toAimed);
  EXPECT_EQ(archer.commands.Waiting(1).code, 8);
  // Marks the attack as put back behind the turn, to be taken up again once the archer faces the
  // cell.
  EXPECT_EQ(archer.commands.Waiting(1).requeued, 1);
  // Through the machine: it turns, shoots once and reloads.
  TickUntil(archer, [&] { return !FightWorld::Shots().empty(); });
  ASSERT_EQ(FightWorld::Shots().size(), 1u);
  EXPECT_EQ(archer.direction, toAimed);
  // The reload is read only after the shot's micro-operation has given way to code 255.
  TickUntil(archer, [&] { return archer.microOp.code == 255; });
  EXPECT_EQ(archer.reloadCountdown, uint32_t(FightWorld::kReload));

  // With the reload running the shot ends at once.
  record.Set(8, walker.slotIndex, 34 | (255u << 16), 0);
  archer.reloadCountdown = 1;
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.commands.active, 0);
  // This also brings the countdown back to 0, so a running reload cannot be what ends the archer's
  // command in the class checks below.
  archer.Tick();
  EXPECT_EQ(archer.reloadCountdown, 0u);

  // Class rules: a walker without ata_Air never shoots at a flyer; a flyer without ata_Ground and
  // ata_Sea never at a walking soldier. Both lose the target.
  cPersonType& flyerRow = world.Fighter(12);
  flyerRow.Air_unit = 1;
  flyerRow.TypyUtoku = 2;
  cUnit& flyer = *world.Soldier(12, 30, 30, 0, 2);
  archer.behaviour.attackTarget.Assign(&flyer);
  record.Set(8, flyer.slotIndex, 34 | (255u << 16), 0);
  // The handler returns true for a refused target as well as an accepted one; the cleared attack
  // target is what shows the refusal.
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.behaviour.attackTarget.Get(), nullptr);
  flyer.behaviour.attackTarget.Assign(&walker);
  record.Set(8, walker.slotIndex, 34 | (255u << 16), 0);
  EXPECT_TRUE(RunCommand(flyer, record, 0));
  EXPECT_EQ(flyer.behaviour.attackTarget.Get(), nullptr);
  flyerRow.ata_Ground = 1;
  // The refusal just before cleared the reference, so it must be set again for the accepted case
  // to mean anything.
  flyer.behaviour.attackTarget.Assign(&walker);
  record.Set(8, walker.slotIndex, 34 | (255u << 16), 0);
  EXPECT_TRUE(RunCommand(flyer, record, 0));
  EXPECT_EQ(flyer.behaviour.attackTarget.Get(), &walker) << "a flyer with ata_Ground goes on";
}

TEST_F(AttackCommandTest, AShotOutOfRangeOrBehindABuildingEndsWithoutAMicroOperation) {
  cUnit& archer = *world.Soldier(FightWorld::kArcher, 20, 40, 7);
  const MapCoord far = Stepped({20, 40}, 7, 12);
  UnitMicroOp record;
  record.Set(8, PackCell(far.x, far.y), 2 | (255u << 16), 0);
  // The record enters at state 1 instead of 0, and the archer already looks in direction 7, toward
  // the cell, so a single call is enough to reach the range test.
  record.state.w[0] = 1;
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.commands.active, 0);
  EXPECT_EQ(archer.requests.slots[0].requestState, 0);
  // Aimed directly (bit 4) the range test is skipped.
  record.Set(8, PackCell(far.x, far.y), 2 | 0x10 | (255u << 16), 0);
  record.state.w[0] = 1;
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.requests.slots[0].request.code, 7);
  archer.requests.Clear();

  // A tall building of the archer's own town stands on the line.
  sObjectDefinition& wall = world.map.Define(975, 2, false, 1, 1);
  // The footprint is 1 by 1, so the height grid has a single entry.
  wall.heightGrid = new int32_t[1]{200};
  cBuildingType& type = world.map.DefineBuildingType(33, &wall);
  world.map.AddTown(1, 1);
  gGame.Relations[1][1] = 2;
  // Both cells lie in direction 7, the wall one step away and the target three, so the wall stands
  // between archer and target.
  const MapCoord near = Stepped({20, 40}, 7, 3);
  const MapCoord between = Stepped({20, 40}, 7, 1);
  cUnit& block = world.map.PlaceUnit(420, between.x, between.y, &wall, TestMap::Part::Building);
  block.slotIndex = 420;
  block.building->buildingType = &type;
  block.building->info[0].town = gGame.Towns[1].Get();
  // Confirms that the trace itself reports the wall; otherwise the missing request below could
  // have another cause.
  ASSERT_TRUE(TraceFlightLineToTarget(20, 40, near.x, near.y, 4, 0, 0, 1, 0, 0.0125f));
  record.Set(8, PackCell(near.x, near.y), 2 | (255u << 16), 0);
  record.state.w[0] = 1;
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.commands.active, 0);
  EXPECT_EQ(archer.requests.slots[0].requestState, 0);
  // A flyer does not ask the flight line.
  archer.soldier->PersonRow->Air_unit = 1;
  // The same shot over the same wall now posts request 7, which shows that the target was in range
  // and the wall alone stopped the walker.
  record.Set(8, PackCell(near.x, near.y), 2 | (255u << 16), 0);
  record.state.w[0] = 1;
  EXPECT_TRUE(RunCommand(archer, record, 0));
  EXPECT_EQ(archer.requests.slots[0].request.code, 7);
  // The flag sits on the person row and not on the unit, so it is put back.
  archer.soldier->PersonRow->Air_unit = 0;
}

TEST_F(AttackCommandTest, ASpellIsCheckedTwiceFacedAndCastThroughItsMicroOperation) {
  cUnit& caster = *world.Soldier(FightWorld::kFighter, 20, 20, 0);
  world.spell->direction = 2;
  world.spell->answer = kCastOutOfRange;
  UnitMicroOp record;
  const uint32_t b = 4 | (FightWorld::kSpell << 16);
  record.Set(8, PackCell(30, 30), b, 6);
  // Out of range passes the first test, turns the caster, and ends at the second.
  EXPECT_TRUE(RunCommand(caster, record, 0));
  EXPECT_EQ(caster.commands.Waiting(0).code, 12);
  caster.commands.AbortAll();
  // Does by hand what the aborted turn would have done, so the next call goes on to the second
  // test.
  caster.direction = 2;
  EXPECT_TRUE(RunCommand(caster, record, 0));
  EXPECT_EQ(caster.commands.active, 0);
  EXPECT_EQ(caster.requests.slots[0].requestState, 0);
  // Not enough mana ends at the first.
  world.spell->answer = kCastNoMana;
  record.Set(8, PackCell(30, 30), b, 6);
  EXPECT_TRUE(RunCommand(caster, record, 0));
  EXPECT_EQ(caster.requests.slots[0].requestState, 0);
  // Castable: micro-operation 6 with the command's arguments, and the behaviour's Cast at the
  // cast frame.
  world.spell->answer = kCastAllowed;
  // The 6 is the command's own last argument and comes out again as the argument of the cast.
  caster.commands.Push(8, PackCell(30, 30), b, 6);
  TickUntil(caster, [&] { return !world.spell->casts.empty(); });
  ASSERT_EQ(world.spell->casts.size(), 1u);
  EXPECT_EQ(world.spell->casts[0].target, PackCell(30, 30));
  EXPECT_EQ(world.spell->casts[0].argument, 6u);
  // A spell row past the table ends the command.
  record.Set(8, 0, 4 | (700u << 16), 0);
  EXPECT_TRUE(RunCommand(caster, record, 0));
  EXPECT_EQ(caster.commands.active, 0);
}

TEST_F(AttackCommandTest, TheBlowAtAPositionAndTheBuildingsFormPostTheirMicroOperations) {
  cUnit& unit = *world.Soldier(FightWorld::kFighter, 20, 20, 0);
  world.map.Define(980, 4, false);
  // One step in direction 0, the way the unit already faces.
  const MapCoord gate = Stepped({20, 20}, 0, 1);
  world.map.Cell(gate.x, gate.y).contents.thing = 980;
  world.map.Cell(gate.x, gate.y).contents.thingHitPoints = 200;
  // 1032 is 1024 + 8, so the form is 8, and the target is a packed cell instead of a unit slot.
  unit.commands.Push(8, PackCell(gate.x, gate.y), 1032, 0);
  TickUntil(unit, [&] { return world.map.Cell(gate.x, gate.y).contents.thingHitPoints != 200; });
  EXPECT_LT(world.map.Cell(gate.x, gate.y).contents.thingHitPoints, 200);

  sObjectDefinition& shape = world.map.Define(976, 2, false, 1, 1);
  cBuildingType& type = world.map.DefineBuildingType(34, &shape);
  type.Id_efect = FightWorld::kArrow;
  // Becomes the tower's reload countdown after a shot, checked as 3 at the end.
  type.Dobijeni = 3;
  world.map.AddTown(1, 1);
  cUnit& tower = world.map.PlaceUnit(430, 40, 40, &shape, TestMap::Part::Building);
  world.map.JoinWorldList(tower);
  tower.netWord = 0;
  // Both queues and the building part need their link back to the unit before the tower is ticked.
  tower.commands.owner = tower.orders.owner = &tower;
  tower.building->buildingType = &type;
  tower.building->unit = &tower;
  tower.building->info[0].town = gGame.Towns[1].Get();
  UnitMicroOp record;
  record.Set(8, PackCell(40, 30), 2 | (255u << 16), 0);
  // Phases 2 and 1 return false, and after phase 1 the command has ended; phase 0 posts the shot
  // in a single call, with no turn before it.
  EXPECT_FALSE(RunCommand(tower, record, 2));
  EXPECT_FALSE(RunCommand(tower, record, 1));
  EXPECT_EQ(tower.commands.active, 0);
  EXPECT_TRUE(RunCommand(tower, record, 0));
  EXPECT_EQ(tower.requests.slots[0].request.code, 7);
  // The posted shot must go before the next form is tried, or its request would still occupy slot
  // 0.
  tower.requests.Clear();
  record.Set(8, 0, 4 | (FightWorld::kSpell << 16), 0);
  EXPECT_TRUE(RunCommand(tower, record, 0));
  EXPECT_EQ(tower.requests.slots[0].request.code, 6);
  tower.requests.Clear();
  tower.reloadCountdown = 2;
  record.Set(8, 0, 2, 0);
  EXPECT_TRUE(RunCommand(tower, record, 0));
  EXPECT_EQ(tower.requests.slots[0].requestState, 0);
  // Through the machine the tower fires and reloads.
  tower.reloadCountdown = 0;
  tower.commands.Push(8, PackCell(40, 30), 2 | (255u << 16), 0);
  TickUntil(tower, [&] { return !FightWorld::Shots().empty(); });
  EXPECT_EQ(FightWorld::Shots().size(), 1u);
  // Already set in the update in which the shot appears; the tower's countdown is read without
  // waiting for the micro-operation to finish.
  EXPECT_EQ(tower.reloadCountdown, 3u);
}

} // namespace
