/*
 * Drives the attack micro-operations of soldiers and buildings one update at a time and checks
 * what they leave behind. Code 6 casts a spell, 7 shoots, 8 strikes or works on a unit, and 9
 * strikes the thing on a map cell. A test usually places units, loads an operation with
 * SetMicroOpNow, steps it with Run, and then reads the shot list, the recorded casts or the fields
 * of the units; the parry test calls MeleeDamage directly. Shots, effect definitions and players
 * live in the globals gWorld and gGame, so cases that share a test clear their shots and units
 * before the next one starts.
 */
#include "SGO/unitattack.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "SGO/mapthings.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "fixtures/fightworld.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::FightWorld;
using fixtures::Stepped;
using fixtures::TestMap;

// The first operand of an attack is either a slot, as given here, or a cell from PackCell. Code 9
// is given a cell, code 8 a slot, and code 7 is tested with both.
uint32_t Slot(const cUnit& unit) { return unit.slotIndex; }

// Gives the tests a fight world with a second player to own the targets, and helpers that step one
// unit alone. Nothing else on the map is updated, so a target stays where it was placed while its
// attacker runs.
struct StrikeTest : testing::Test {
  FightWorld world{64, 64};

  void SetUp() override { world.map.AddPlayer(2).Control.flag = 0; }

  // Runs the unit's micro-operation through the machine's table, as the update does, until it
  // ends; the updates it took (at most limit).
  static int32_t Run(cUnit& unit, int32_t limit = 100) {
    // A code of 255 or above means no operation is running, so a unit that has already ended
    // returns 0. A result equal to the limit can mean that the operation is still going, which the
    // test of held soldiers relies on; without the limit that loop would never end.
    int32_t ticks = 0;
    while (unit.microOp.code < 255 && ticks < limit) {
      gUnitMicroOpTable[unit.GetUnitKind()][unit.microOp.code](unit, unit.microOp, 0);
      ++ticks;
    }
    return ticks;
  }
  // The count and the array size must agree, and index 14 needs at least 15 entries. The array
  // belongs to the soldier through its unique_ptr, which replaces the one held before.
  static void Hold(cUnit& unit) {
    unit.soldier->SpellCount = 16;
    unit.soldier->SpellActive = std::make_unique<int32_t[]>(16);
    unit.soldier->SpellActive[14] = 1;
  }
  static int32_t Lives(const cUnit& unit) { return unit.soldier->CurrentProps.properties[2]; }
  // The row typeId must have been defined before this call, since it is dereferenced at once. The
  // type, the unit back pointer, the position and the town are filled in by hand here.
  cUnit& Building(int32_t slot, MapCoord at, int32_t typeId, sObjectDefinition* shape, int32_t town = 1) {
    cUnit& unit = world.map.PlaceUnit(slot, at.x, at.y, shape, TestMap::Part::Building);
    unit.slotIndex = static_cast<uint32_t>(slot);
    cBuildingType& type = *gGame.BuildingTypes[typeId];
    unit.building->buildingType = &type;
    unit.building->unit = &unit;
    unit.building->position[0] = at.x;
    unit.building->position[1] = at.y;
    // The town is made for player 1 on first use and shared by later buildings, so the player 2
    // soldiers used as targets belong to another owner.
    if (!gGame.Towns[town])
      world.map.AddTown(town, 1);
    unit.building->info[0].town = gGame.Towns[town].Get();
    return unit;
  }
};

// A held operation must neither end nor advance: all 12 updates are used up and the animation
// stays at 0, so no cast, shot or blow can come from any of the four codes.
TEST_F(StrikeTest, SpellFourteenHoldsTheSoldierInEveryAttackMicroOperation) {
  cUnit& attacker = *world.Soldier(FightWorld::kArcher, 20, 20, 2);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, 20, 21, 6, 2);
  Hold(attacker);
  for (uint8_t code : {6, 7, 8, 9}) {
    const uint32_t a = code == 9 ? PackCell(20, 21) : Slot(victim);
    // Code 6 takes its spell row from the upper 16 bits of the second operand; the other codes get
    // flag 0x400, which code 9 needs before it touches a map thing.
    attacker.SetMicroOpNow(code, a, code == 6 ? FightWorld::kSpell << 16 : 0x400, 5);
    attacker.animationTime = 0;
    EXPECT_EQ(Run(attacker, 12), 12) << int(code);
    EXPECT_EQ(attacker.animationTime, 0.0f) << int(code);
    // The held operation does not end by itself, so it is ended by hand before the next code is
    // loaded.
    attacker.EndMicroOp();
  }
  EXPECT_TRUE(world.spell->casts.empty());
  EXPECT_TRUE(FightWorld::Shots().empty());
  EXPECT_EQ(Lives(victim), 100);
}

TEST_F(StrikeTest, OnlyAShooterFiresAndItsReloadFollowsTheAnimation) {
  cUnit& fighter = *world.Soldier(FightWorld::kFighter, 20, 20);
  fighter.SetMicroOpNow(7, PackCell(20, 30), 0, 0);
  // The fighter plays its whole animation and gets its reload although no shot comes out, so the
  // reload does not depend on having fired.
  EXPECT_EQ(Run(fighter), FightWorld::kFrames - 1);
  EXPECT_TRUE(FightWorld::Shots().empty());
  EXPECT_EQ(fighter.reloadCountdown, uint32_t(FightWorld::kReload));

  cUnit& archer = *world.Soldier(FightWorld::kArcher, 30, 20);
  archer.SetMicroOpNow(7, PackCell(30, 34), 0, 0);
  Run(archer);
  ASSERT_EQ(FightWorld::Shots().size(), 1u);
  const cShot& shot = *FightWorld::Shots()[0];
  EXPECT_EQ(shot.damage, 10);
  EXPECT_EQ(shot.source.Get(), &archer);
  EXPECT_EQ(shot.ownerIndex, 1);
  EXPECT_EQ(archer.reloadCountdown, uint32_t(FightWorld::kReload));
}

TEST_F(StrikeTest, PersonFourteenFiresUpToFourShotsEachOnALaterFrame) {
  cPersonType& row = world.Fighter(14);
  row.TypyUtoku = 2;
  // The frame count has to change before the sequences are built from the row, and both before the
  // soldier is placed and fires.
  world.attack->Anim_Count = 12;
  BuildPersonSequences(row);
  cUnit& shooter = *world.Soldier(14, 20, 20);
  shooter.SetMicroOpNow(7, PackCell(20, 40), 0, 0);
  std::vector<int32_t> shotFrames;
  size_t seen = 0;
  while (shooter.microOp.code == 7) {
    // One update per pass lets the shot count be compared after every step. A frame is noted once
    // whenever the count changes, so the four entries 2, 3, 4, 5 show that no two shots shared an
    // update.
    Run(shooter, 1);
    if (FightWorld::Shots().size() != seen) {
      seen = FightWorld::Shots().size();
      shotFrames.push_back(static_cast<int32_t>(shooter.animationTime));
    }
  }
  EXPECT_EQ(shotFrames, (std::vector<int32_t>{2, 3, 4, 5}));
}

TEST_F(StrikeTest, TheShotOfEachPersonIdAsTheFireTableGivesIt) {
  struct Case {
    int32_t id;
    size_t shots;
    std::string controller;
    // A value of -1 means that the track kind is not compared for this person.
    int32_t trackKind;
  } cases[] = {{12, 1, "cDirectFly", -1},
               {14, 4, "cDirectFly", -1},
               {6, 1, "cDirectFly", -1},
               {37, 1, "cBalisticTrackControler", 1},
               {2, 1, "cFallDownTrackControler", 2},
               {31, 2, "cDirectFly", -1},
               {20, 1, "cBalisticTrackControler", 1}};
  world.attack->Id_Efect2 = FightWorld::kArrow;
  for (const Case& c : cases) {
    cPersonType& row = world.Fighter(c.id);
    row.TypyUtoku = 2;
    row.balistika = 4;
    cUnit& shooter = *world.Soldier(c.id, 20, 20);
    shooter.SetMicroOpNow(7, PackCell(20, 36), 0, 0);
    Run(shooter);
    const std::vector<cShot*> shots = FightWorld::Shots();
    ASSERT_EQ(shots.size(), c.shots) << c.id;
    for (cShot* shot : shots) {
      ASSERT_NE(shot->flight.controller.Get(), nullptr) << c.id;
      EXPECT_EQ(shot->flight.controller->GetTypeName(), c.controller) << c.id;
      if (c.trackKind >= 0) {
        EXPECT_EQ(shot->flight.trackKind, c.trackKind) << c.id;
      }
      EXPECT_EQ(shot->damage, 10) << c.id;
    }
    if (c.id == 2) {
      EXPECT_EQ(shots[0]->flight.heading, 90.0f);
    }
    if (c.id == 31) {
      for (cShot* shot : shots) {
        // The cast depends on the controller being a cDirectFly, which the type name compared
        // above establishes for person 31.
        const auto* fly = static_cast<const cDirectFly*>(shot->flight.controller.Get());
        EXPECT_EQ(fly->hitGroundUnits, 1);
        EXPECT_EQ(fly->stopOnLand, 1);
        EXPECT_EQ(fly->stopAtTarget, 0);
      }
    }
    if (c.id == 20) {
      // The arc of the row for the one start: (balistika + 1) x 0.0125, then the default again.
      EXPECT_FLOAT_EQ(shots[0]->flight.trajectory.gravity, 4 * 0.0125f);
      // The definition is shared by later shots of the same effect, so a changed arc left in it
      // would bend the shots of other persons too.
      EXPECT_FLOAT_EQ(gWorld.efects.definitions[FightWorld::kArrow].arcAcceleration, 0.0125f);
    }
    // Shots are counted from an empty list and every shooter stands on cell 20, 20, so both must
    // be gone before the next case.
    gWorld.shots.RemoveAll();
    shooter.Remove();
  }
  // Person 37 flies its shot straight at a flyer, whose height it aims at.
  cPersonType& flyerRow = world.Fighter(12);
  flyerRow.Air_unit = 1;
  cUnit& flyer = *world.Soldier(12, 20, 30, 0, 2);
  flyer.flight.height = 50.0f;
  world.Fighter(37).TypyUtoku = 2;
  cUnit& shooter = *world.Soldier(37, 20, 20);
  // The target is given by slot instead of by cell, which lets the shot look up the flyer and its
  // height. The same person fired a ballistic shot at a bare cell in the table above.
  shooter.SetMicroOpNow(7, Slot(flyer), 0, 0);
  Run(shooter);
  ASSERT_EQ(FightWorld::Shots().size(), 1u);
  EXPECT_EQ(FightWorld::Shots()[0]->flight.controller->GetTypeName(), "cDirectFly");
  EXPECT_EQ(shooter.behaviour.attackTarget.Get(), &flyer);
}

TEST_F(StrikeTest, ALeadNeedsADistanceAboveFourAndMovesTwoCellsAboveAHundred) {
  cPersonType& row = world.Fighter(37);
  row.TypyUtoku = 2;
  struct Case {
    int n;     // cells north of the shooter
    // Along direction 7 the squared distance is 2 x n x n, as the building test below asserts. The
    // four cases therefore give 2, 8, 98 and 128: no lead at 2, one cell at 8 and 98, two cells at
    // 128.
    int steps; // the lead in cells along the target's way
  } cases[] = {{1, 0}, {2, 1}, {7, 1}, {8, 2}};
  for (const Case& c : cases) {
    cUnit& shooter = *world.Soldier(37, 30, 50);
    shooter.soldier->CurrentProps.properties[15] = 1;
    const MapCoord at = Stepped({30, 50}, 7, c.n);
    cUnit& walker = *world.Soldier(FightWorld::kFighter, at.x, at.y, 5, 2);
    // Code 5 is loaded but never run, so the walker keeps its cell and only the aim moves ahead
    // along its direction 5.
    walker.SetMicroOpNow(5, 0, 0, 0);
    shooter.SetMicroOpNow(7, Slot(walker), 0x20, 0);
    Run(shooter);
    ASSERT_EQ(FightWorld::Shots().size(), 1u) << c.n;
    const auto* fly = FightWorld::Shots()[0];
    const MapCoord aim = Stepped(at, 5, c.steps);
    EXPECT_EQ(static_cast<int32_t>(fly->flight.targetX), aim.x) << c.n;
    EXPECT_EQ(static_cast<int32_t>(fly->flight.targetY), aim.y) << c.n;
    EXPECT_EQ(shooter.behaviour.attackTarget.Get(), &walker);
    gWorld.shots.RemoveAll();
    walker.EndMicroOp();
    shooter.Remove();
    walker.Remove();
  }
}

TEST_F(StrikeTest, ABuildingLeadsAWalkerBeyondASquaredDistanceOfTwenty) {
  sObjectDefinition& shape = world.map.Define(977, 2, false, 1, 1);
  cBuildingType& tower = world.map.DefineBuildingType(35, &shape);
  tower.Id_efect = FightWorld::kArrow;
  struct Case {
    // The squared distances are 18, 32 and 128: below 20 there is no lead, above it one cell, and
    // two cells at 128.
    int n, steps;
  } cases[] = {{3, 0}, {4, 1}, {8, 2}};
  int32_t slot = 440;
  for (const Case& c : cases) {
    // The buildings are not removed between cases, so each takes a fresh slot on the same cell;
    // the occupant cleared at the end of the loop makes room for the next one.
    cUnit& building = Building(slot++, {30, 55}, 35, &shape);
    const MapCoord at = Stepped({30, 55}, 7, c.n);
    ASSERT_EQ(SquaredGridDistance(30, 55, at.x, at.y), 2 * c.n * c.n);
    cUnit& walker = *world.Soldier(FightWorld::kFighter, at.x, at.y, 5, 2);
    walker.SetMicroOpNow(5, 0, 0, 0);
    building.SetMicroOpNow(7, Slot(walker), 0x20 | (255u << 16), 0);
    Run(building);
    ASSERT_EQ(FightWorld::Shots().size(), 1u) << c.n;
    const MapCoord aim = Stepped(at, 5, c.steps);
    EXPECT_EQ(static_cast<int32_t>(FightWorld::Shots()[0]->flight.targetX), aim.x) << c.n;
    EXPECT_EQ(static_cast<int32_t>(FightWorld::Shots()[0]->flight.targetY), aim.y) << c.n;
    EXPECT_EQ(FightWorld::Shots()[0]->target.Get(), &walker) << "it homes on its target";
    gWorld.shots.RemoveAll();
    walker.EndMicroOp();
    walker.Remove();
    world.map.Cell(30, 55).contents.occupant = 0;
  }
}

TEST_F(StrikeTest, BuildingsFireBallisticOrTheDirectionalShotAndNothingFromTheAimCell) {
  sObjectDefinition& shape = world.map.Define(972, 2, false, 1, 1);
  cBuildingType& tower = world.map.DefineBuildingType(30, &shape);
  // UtoC becomes the damage of the shot and Dobijeni the reload countdown, as the checks for 17
  // and 9 show.
  tower.UtoC = 17;
  tower.Dobijeni = 9;
  tower.Id_efect = FightWorld::kArrow;
  cUnit& building = Building(400, {20, 40}, 30, &shape);
  building.SetMicroOpNow(7, PackCell(20, 30), 255u << 16, 0);
  Run(building);
  ASSERT_EQ(FightWorld::Shots().size(), 1u);
  EXPECT_EQ(FightWorld::Shots()[0]->damage, 17);
  EXPECT_EQ(FightWorld::Shots()[0]->flight.trackKind, 1);
  EXPECT_EQ(building.reloadCountdown, 9u);
  gWorld.shots.RemoveAll();

  // The aim on the muzzle's own cell fires nothing and ends.
  building.reloadCountdown = 0;
  building.SetMicroOpNow(7, PackCell(20, 40), 255u << 16, 0);
  EXPECT_EQ(Run(building), 1);
  EXPECT_TRUE(FightWorld::Shots().empty());
  EXPECT_EQ(building.reloadCountdown, 0u);

  // Type 154 starts effect 82 + the direction to the aim at its own cell.
  cBuildingType& directional = world.map.DefineBuildingType(154 - 60, &shape);
  // The row sits at index 94 while its Id is 154. Building finds the type by index, but the
  // directional shot is tied to the Id, so both numbers are needed.
  directional.Id = 154;
  directional.Dobijeni = 4;
  for (int32_t e = 82; e <= 89; ++e) {
    gWorld.efects.definitions[e].Id = e;
    gWorld.efects.definitions[e].Cas = 40;
  }
  cUnit& turret = Building(401, {40, 40}, 154 - 60, &shape);
  // The aim lies five steps away in direction 1, so the effect expected is 82 + 1 = 83.
  const MapCoord aim = Stepped({40, 40}, 1, 5);
  turret.SetMicroOpNow(7, PackCell(aim.x, aim.y), 255u << 16, 0);
  Run(turret);
  ASSERT_EQ(FightWorld::Shots().size(), 1u);
  const cShot& shot = *FightWorld::Shots()[0];
  EXPECT_EQ(shot.definition->Id, 82 + 1);
  EXPECT_EQ(static_cast<int32_t>(shot.originX), 40);
  EXPECT_EQ(shot.source.Get(), &turret);
  EXPECT_EQ(turret.reloadCountdown, 4u);
  // The definitions are global and would otherwise stay filled for the tests that run afterwards.
  for (int32_t e = 82; e <= 89; ++e)
    gWorld.efects.definitions[e] = sEffectDefinition();
}

TEST_F(StrikeTest, ABlowFromBehindMeetsNoParry) {
  // Two blows of the same roll: the victim facing the attacker draws its own roll too.
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 3, 1, 100, 0);
  // The victim stands one step in direction 3 from the attacker. Direction 7 is the opposite of 3,
  // so it looks back at the attacker; direction 3 turns its back.
  const MapCoord below = Stepped({20, 20}, 3, 1);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, below.x, below.y, 7, 2);
  const uint32_t seed = 12345;
  // The victim's seed feeds the rolls and moves on with each draw. Setting it to the same value
  // before every blow makes the seeds left afterwards comparable: a different end value means a
  // different number of draws.
  victim.randomSeed = seed;
  MeleeDamage(attacker, victim);
  const uint32_t facingDraws = victim.randomSeed;
  victim.direction = 3; // its back to the attacker
  victim.randomSeed = seed;
  MeleeDamage(attacker, victim);
  EXPECT_NE(victim.randomSeed, facingDraws);
  // From behind the damage is the attacker's roll alone (attack 0, defence 0), at least 1.
  victim.randomSeed = seed;
  const int32_t damage = MeleeDamage(attacker, victim);
  victim.randomSeed = seed;
  int32_t roll = 0, d = 0;
  // This repeats the roll by hand: a draw adds itself plus 1, and a draw of 5 rolls again. Draws
  // of 5 and then 2 would give 6 + 3 = 9.
  do {
    d = victim.NextRandom(6);
    roll += d + 1;
  } while (d == 5);
  EXPECT_EQ(damage, roll);
}

TEST_F(StrikeTest, TheStrikeHitsAtItsFrameAndWorkRepairsBuildsOrHeals) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20, 3);
  const MapCoord below = Stepped({20, 20}, 3, 1);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, below.x, below.y, 3, 2);
  // The third operand is the strength of the blow, so 100 lives become 100 - 12 = 88. The limit of
  // 20 updates below keeps a blow that never lands from hanging the test.
  attacker.SetMicroOpNow(8, Slot(victim), 1, 12);
  int32_t ticks = 0;
  while (Lives(victim) == 100 && ticks < 20) {
    Run(attacker, 1);
    ++ticks;
  }
  EXPECT_EQ(Lives(victim), 88);
  EXPECT_GE(attacker.animationTime, float(FightWorld::kStrikeFrame));
  EXPECT_EQ(attacker.behaviour.attackTarget.Get(), &victim);
  EXPECT_EQ(attacker.microOp.state.w[1] & 1, 1u);
  Run(attacker);
  EXPECT_EQ(Lives(victim), 88) << "one blow per micro-operation";

  // A heal of C.
  attacker.SetMicroOpNow(8, Slot(victim), 0x200 | 1, 30);
  Run(attacker);
  EXPECT_EQ(Lives(victim), 100);

  // Work on buildings: a finished, undamaged one does not change, a damaged one is repaired for
  // at most 0.7 of its price, an unfinished one takes a construction step.
  sObjectDefinition& shape = world.map.Define(973, 2, false, 1, 1);
  cBuildingType& type = world.map.DefineBuildingType(31, &shape);
  type.Zivotu = 600;
  type.Doba = 600;
  type.Cena = 1000;
  type.Cena_Surov = 500;
  const MapCoord at = Stepped({20, 20}, 7, 1);
  cUnit& house = Building(410, at, 31, &shape);
  HouseInfo& live = house.building->info[0];
  // A counter equal to the type's Doba of 600 marks the house as finished, so damage alone decides
  // whether the next work costs anything.
  live.buildCounter = 600;
  live.maxHitPoints = 600;
  live.hitPoints = 600;
  cPlayer& owner = *gGame.Players[1];
  owner.Penize = 50;
  owner.Surovina = 5;
  owner.Ai.MoneyAccounts[0] = 1000;
  owner.Ai.RawAccounts[0] = 1000;
  attacker.SetMicroOpNow(8, Slot(house), 0x200 | 1, 0);
  Run(attacker);
  EXPECT_EQ(owner.Penize, 50);
  EXPECT_EQ(live.buildCounter, 600);
  EXPECT_EQ(live.damage, 0);

  live.damage = 100;
  attacker.SetMicroOpNow(8, Slot(house), 0x200 | 1, 0);
  Run(attacker);
  // (600 x 60 / 600) / 2 = 30 points: 30 / 600 of the price x 0.7 = 35 money, 17.5 resources.
  EXPECT_EQ(owner.Penize, 15);
  // The account pays the same 35 as the player's money: 1000 - 35 = 965. For resources, 1000 -
  // 17.5 = 982.5 is stored as 982, while the player's own 5 cannot cover the 17.5 and stops at 0.
  EXPECT_EQ(owner.Ai.MoneyAccounts[0], 965);
  EXPECT_EQ(owner.Surovina, 0) << "never below 0";
  EXPECT_EQ(owner.Ai.RawAccounts[0], 982);

  // A building without hit points yet is mended for nothing (no division by its 0 maximum).
  live.maxHitPoints = 0;
  live.damage = 10;
  attacker.SetMicroOpNow(8, Slot(house), 0x200 | 1, 0);
  Run(attacker);
  EXPECT_EQ(owner.Penize, 15);
  EXPECT_EQ(attacker.microOp.code, 255);
  live.maxHitPoints = 600;

  live.damage = 0;
  live.buildCounter = 120;
  live.hitPointsAccum = 120;
  attacker.SetMicroOpNow(8, Slot(house), 0x200 | 1, 0);
  Run(attacker);
  // One construction step adds 60, as in the repair: 120 + 60 = 180, which is 30 percent of the
  // 600 needed.
  EXPECT_EQ(live.buildCounter, 180);
  EXPECT_EQ(live.buildPercent, 30);
}

TEST_F(StrikeTest, TheCastFallsAtItsFrameAndBuildingsCastAtOnce) {
  cUnit& caster = *world.Soldier(FightWorld::kFighter, 20, 20);
  caster.SetMicroOpNow(6, PackCell(25, 25), FightWorld::kSpell << 16, 7);
  int32_t ticks = 0;
  // Stepping one update at a time makes ticks the number of the update in which the cast was
  // recorded. The operation has code 255 right after this loop, so that update also ends it.
  while (world.spell->casts.empty() && ticks < 20) {
    Run(caster, 1);
    ++ticks;
  }
  ASSERT_EQ(world.spell->casts.size(), 1u);
  EXPECT_EQ(ticks, FightWorld::kCastFrame);
  EXPECT_EQ(world.spell->casts[0].caster, int32_t(Slot(caster)));
  EXPECT_EQ(world.spell->casts[0].target, PackCell(25, 25));
  EXPECT_EQ(world.spell->casts[0].argument, 7u);
  EXPECT_EQ(caster.spellCastDone, 1);
  EXPECT_EQ(caster.reloadCountdown, uint32_t(FightWorld::kReload));
  EXPECT_EQ(caster.microOp.code, 255);

  sObjectDefinition& shape = world.map.Define(974, 2, false, 1, 1);
  world.map.DefineBuildingType(32, &shape);
  cUnit& shrine = Building(411, {40, 40}, 32, &shape);
  shrine.SetMicroOpNow(6, 0, FightWorld::kSpell << 16, 3);
  // A building has no casting animation to wait for, so one update both casts and ends. Unlike the
  // soldier it gets no reload.
  EXPECT_EQ(Run(shrine), 1);
  EXPECT_EQ(world.spell->casts.size(), 2u);
  EXPECT_EQ(shrine.spellCastDone, 1);
  EXPECT_EQ(shrine.reloadCountdown, 0u);

  // A spell row that is not in the table ends the micro-operation without a cast.
  caster.SetMicroOpNow(6, 0, 900u << 16, 0);
  EXPECT_EQ(Run(caster), 1);
  shrine.SetMicroOpNow(6, 0, 900u << 16, 0);
  EXPECT_EQ(Run(shrine), 1);
  EXPECT_EQ(world.spell->casts.size(), 2u);
}

TEST_F(StrikeTest, SlotsPastTheTableOrAMissingPersonRowEndTheMicroOperationWithoutEffect) {
  cUnit& attacker = *world.Soldier(FightWorld::kArcher, 20, 20);
  // The slot 1500 lies beyond the unit table, so each operation has to give up in its first
  // update, before the animation starts.
  for (uint8_t code : {7, 8}) {
    attacker.SetMicroOpNow(code, 1500, 0, 9);
    EXPECT_EQ(Run(attacker), 1) << int(code);
  }
  EXPECT_TRUE(FightWorld::Shots().empty());
  EXPECT_EQ(attacker.animationTime, 0.0f);
  cUnit& victim = *world.Soldier(FightWorld::kFighter, 20, 21, 0, 2);
  // The row is kept aside so that it can be put back once the four codes have run without it.
  cPersonType* row = attacker.soldier->PersonRow;
  attacker.soldier->PersonRow = nullptr;
  for (uint8_t code : {6, 7, 8, 9}) {
    attacker.SetMicroOpNow(code, Slot(victim), FightWorld::kSpell << 16, 9);
    EXPECT_EQ(Run(attacker), 1) << int(code);
  }
  attacker.soldier->PersonRow = row;
  EXPECT_EQ(Lives(victim), 100);
  EXPECT_TRUE(world.spell->casts.empty());
}

TEST_F(StrikeTest, TheBlowAtAMapThingDestroysDamagesOrClears) {
  cUnit& attacker = *world.Soldier(FightWorld::kFighter, 20, 20);
  world.map.Define(980, 4, false);
  world.map.Define(981, 1, false);
  world.map.Define(176, 0, false);
  // The targets lie one step away in directions 0, 1 and, further down, 2, so the attacker reaches
  // all of them without moving.
  const MapCoord gate = Stepped({20, 20}, 0, 1), tree = Stepped({20, 20}, 1, 1);
  world.map.Cell(gate.x, gate.y).contents.thing = 980;
  world.map.Cell(gate.x, gate.y).contents.thingHitPoints = 200;
  world.map.Cell(tree.x, tree.y).contents.thing = 981;
  // Without bit 10 nothing happens to the thing.
  attacker.SetMicroOpNow(9, PackCell(tree.x, tree.y), 0, 0);
  Run(attacker);
  EXPECT_EQ(world.map.Cell(tree.x, tree.y).contents.thing, 981);
  attacker.SetMicroOpNow(9, PackCell(tree.x, tree.y), 0x400, 0);
  Run(attacker);
  EXPECT_EQ(world.map.Cell(tree.x, tree.y).contents.thing, 0);
  attacker.SetMicroOpNow(9, PackCell(gate.x, gate.y), 0x400, 0);
  Run(attacker);
  EXPECT_LT(world.map.Cell(gate.x, gate.y).contents.thingHitPoints, 200);
  // Thing 176 goes through the destruction of containers, which an undestructible mask refuses,
  // and with no outcome allowed leaves the cell empty.
  const MapCoord box = Stepped({20, 20}, 2, 1);
  world.map.Cell(box.x, box.y).contents.thing = 176;
  // The flag is cleared again before the second blow, so the two blows at the same box differ in
  // the mask and in the outcomes allowed.
  gGame.Indestructible[1] = true;
  attacker.SetMicroOpNow(9, PackCell(box.x, box.y), 0x400, 0);
  Run(attacker);
  EXPECT_EQ(world.map.Cell(box.x, box.y).contents.thing, 176);
  gGame.Indestructible[1] = false;
  gGame.PovoleneEfektyVSudu = 0;
  attacker.SetMicroOpNow(9, PackCell(box.x, box.y), 0x400, 0);
  Run(attacker);
  EXPECT_EQ(world.map.Cell(box.x, box.y).contents.thing, 0);
}

} // namespace
