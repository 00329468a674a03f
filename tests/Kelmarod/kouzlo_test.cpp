// The spell behaviours: target words and families, the standard tests at their edges, the check
// of every class over one world, the area test and the common first half of a cast.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/player.h"
#include "fixtures/synccapture.h"
#include "spellworld.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Slots of the check world.
enum : int32_t {
  // These are indexes into gWorld.objekty.units. The fixture leaves slots from 30 upwards free:
  // the room test fills them all, and the area test puts extra soldiers there.
  kCaster = 10,
  kTower = 11,   // a building of player 1 without a soldier part
  kWounded = 12, // a hostile human with 30 of 50 lives, next to the caster
  kFriend = 13,  // an own human with full lives
  kFlying = 14,
  kEngine = 15, // a hostile machine, wounded
  kEnemyHouse = 16,
  kFar = 18,    // a hostile wounded human 12 steps away
  kMagician = 21, // a building with a soldier part: building mana 100, soldier mana 5
  kMissingUnit = 1000,
};

// The shared world has one caster of player 1 at (10, 20) and, around it, one unit for each reason
// a check can pass or refuse. Tests change units and rows in place, so a later check in the same
// test sees the earlier changes.
struct SpellCheckTest : SpellWorld {
  MapCoord empty;  // a cell in range with nobody within two steps
  MapCoord flying; // the flyer's cell

  void SetUp() override {
    SpellWorld::SetUp();
    cUnit& c = Soldier(kCaster, 10, 20);
    // Positions are given as steps from the caster and resolved by Step, which writes the cell
    // into its first argument. Adding to the column and row by hand would not be the same thing as
    // walking in a direction.
    const auto near = [&c](int dir, int n) {
      MapCoord out;
      gWorld.mapa.Step(out, c.cellX, c.cellY, dir, n);
      return out;
    };
    Building(kTower, 20, 30, 20, 30);
    MapCoord p = near(kDirNE, 1);
    // Index 2 of the properties holds the current lives and index 10 the mana. With 30 of 50 lives
    // the unit is a valid target for healing, while kFriend is left full to be refused.
    Soldier(kWounded, p.x, p.y, kHuman, 2).soldier->CurrentProps.properties[2] = 30;
    p = near(kDirNW, 2);
    Soldier(kFriend, p.x, p.y, kHuman, 1);
    flying = near(kDirN, 1);
    Soldier(kFlying, flying.x, flying.y, kFlyer, 2);
    p = near(kDirE, 1);
    Soldier(kEngine, p.x, p.y, kMachine, 2).soldier->CurrentProps.properties[2] = 30;
    p = near(kDirW, 1);
    Building(kEnemyHouse, p.x, p.y, p.x, p.y, 2);
    p = near(kDirNE, 12);
    Soldier(kFar, p.x, p.y, kHuman, 2).soldier->CurrentProps.properties[2] = 30;
    cUnit& magician = Building(kMagician, 30, 12, 30, 12);
    // Building makes a unit without a soldier part, so it is attached by hand, together with the
    // person row and the owner.
    magician.soldier = new cSoldier;
    magician.soldier->PersonRow = fixtures::TestMap::PersonRow(kHuman);
    magician.soldier->OwnerPlayer = gGame.Players[1].Get();
    // The spells tried on this unit cost 20. With 100 in the building and 5 here, a check that
    // reads the building alone passes, and one that reads both refuses for lack of mana.
    magician.soldier->CurrentProps.properties[10] = 5;
    empty = near(kDirS, 3);

    // The circle of type 2 reaches 1 and looks for hostile humans. Aimed at the wounded human it
    // finds one; aimed at the empty cell it finds nobody and the check refuses.
    Row(2).V_S_CIRCLE = 1;
    Row(2).P_ENEMY = Row(2).P_HUMANOID = 1;
    // Types 9 and 34 refuse a cast when their effect row is null, so these links must exist before
    // any check of theirs can pass.
    Row(9).ShotEffect = &Effect(50);
    Row(23).ShotEffect = &Effect(51);
    Row(34).TargetEffect = &Effect(52);
    Row(40).TAG = kHuman;
    // A tree for type 17 beside the empty cell, and a body lying where type 3 raises it.
    map.Define(900, 1, false);
    // Both are definitions and put nothing on the map yet. A test places the tree through a cell's
    // contents.thing and the body through a shot's bodyObject.
    map.Define(901, 2, false);
  }
  static uint32_t Slot(int32_t slot) { return static_cast<uint32_t>(slot); }
  // The column sits in the low part of the word: word 12 reads back as column 12, row 0. That is
  // why the table of checks can write AtUnit(slot) + 1 for the cell one column further.
  static uint32_t At(MapCoord p) { return PackTargetCell(p.x, p.y); }
  static uint32_t AtUnit(int32_t slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    return PackTargetCell(unit.cellX, unit.cellY);
  }
  // The slot is not checked against the size of the table, so kMissingUnit is handed to the checks
  // as a target word and not looked up here.
  static cUnit* Unit(int32_t slot) { return &gWorld.objekty.units[slot]; }
};

// A target word is a bare number, and the spell's class decides whether it means a unit slot or a
// packed position. The table pairs words with classes and expects both readings, unit and cell.
TEST_F(SpellCheckTest, TargetWordsAndFamilies) {
  cUnit* c = Unit(kCaster);
  const MapCoord w{Unit(kWounded)->cellX, Unit(kWounded)->cellY};
  struct Case {
    int32_t spell;
    uint32_t word;
    cUnit* unit;
    MapCoord cell;
  };
  // In the third row type 2 finds unit 12 from the word, yet its cell is the word unpacked as a
  // position, (12, 0), and not the cell where the unit stands.
  const Case cases[] = {
      {1, Slot(kWounded), Unit(kWounded), w},           // a unit class: the slot's unit and cell
      {4, At(w), nullptr, w},                           // a ground class: the position, no unit
      {2, Slot(kWounded), Unit(kWounded), {kWounded, 0}}, // the ground classes that answer the slot
      {27, At(w), c, w},                                // a self class: the caster
      {9, At(w), nullptr, w},                           // dual: a position as it is
      {9, Slot(kEnemyHouse), Unit(kEnemyHouse), {Unit(kEnemyHouse)->building->position[0],
                                                 Unit(kEnemyHouse)->building->position[1]}},
      {23, Slot(kFriend), Unit(kFriend), {Unit(kFriend)->cellX, Unit(kFriend)->cellY}},
      {1, Slot(kMissingUnit), nullptr, {}},             // no unit past the unit records
      {9, PackTargetCell(kWounded, 0), Unit(kWounded), w}, // a position on row 0 is a unit slot
  };
  for (const Case& k : cases) {
    cSpellBehaviour& spell = Spell(k.spell);
    EXPECT_EQ(spell.GetTargetUnit(c, k.word, 0), k.unit) << k.spell << " " << k.word;
    EXPECT_EQ(spell.GetTargetCell(c, k.word, 0), k.cell) << k.spell << " " << k.word;
  }
  // The wounded human stands one step north-east and the flyer one step north. A target on the
  // caster's own cell has no direction.
  EXPECT_EQ(Spell(4).GetCastDirection(c, At(w), 0), kDirNE);
  EXPECT_EQ(Spell(1).GetCastDirection(c, Slot(kFlying), 0), kDirN);
  EXPECT_EQ(Spell(4).GetCastDirection(c, AtUnit(kCaster), 0), kDirNone);
  EXPECT_EQ(Spell(1).CanCast(c, Slot(kMissingUnit), 0), kCastBadTarget);
  EXPECT_EQ(Spell(13).CanCast(c, 0xFFFFu, 0), kCastBadTarget);
  // Each row is the type, then whether it takes a unit, then whether it takes ground. The dual
  // types 9 and 23 say yes to both; the self type 27 counts as ground, although its target unit is
  // the caster.
  const int targets[][3] = {{1, 1, 0}, {2, 0, 1}, {9, 1, 1}, {23, 1, 1}, {27, 0, 1}, {29, 1, 0}, {34, 0, 1}};
  for (const auto& t : targets) {
    EXPECT_EQ(Spell(t[0]).CanTargetUnit(), t[1] != 0) << t[0];
    EXPECT_EQ(Spell(t[0]).CanTargetGround(), t[2] != 0) << t[0];
  }
}

// Each block moves one value to its limit and then one past it, and mana and time are put back
// afterwards, so a refusal has a single cause. The caster's flags are cleared last because nothing
// restores them.
TEST_F(SpellCheckTest, StandardTestsAtTheirEdges) {
  cUnit& c = *Unit(kCaster);
  cSoldier& soldier = *c.soldier;
  const MapCoord edge = StepsAway(c, 10), beyond = StepsAway(c, 11);
  int32_t a = 0, b = 0;
  GridDelta(c.cellX, c.cellY, edge.x, edge.y, a, b);
  // Ten steps must give a squared distance of exactly 100. If they did not, the cell would not lie
  // on the edge of the range and the checks below would prove nothing, so the test stops here.
  ASSERT_EQ(a * a + b * b, 100);
  cSpellBehaviour& weather = Spell(4);
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastAllowed);
  EXPECT_EQ(weather.CanCastAtPosition(&c, beyond), kCastOutOfRange);

  // The price is 20 and the comparison includes it: 20 is enough, 19 is not.
  soldier.CurrentProps.properties[10] = 20;
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastAllowed);
  soldier.CurrentProps.properties[10] = 19;
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastNoMana);
  soldier.CurrentProps.properties[10] = 100;

  // A caster is ready from the very tick stored in NextCastTime; one tick later than now is too
  // early.
  soldier.NextCastTime = kNow;
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastAllowed);
  soldier.NextCastTime = kNow + 1;
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastNotReady);
  soldier.NextCastTime = kNow;

  // No room for one more unit: fewer than 30 free slots.
  EXPECT_EQ(Spell(5).CanCastAtPosition(&c, edge), kCastAllowed);
  // Slots 30 to 999 become taken. Of the 30 below them the fixture already uses 9, so at most 21
  // stay free, under the limit of 30.
  for (int32_t slot = 30; slot < 1000; ++slot)
    map.Slot(slot).flags = kUnitAlive;
  EXPECT_EQ(Spell(5).CanCastAtPosition(&c, edge), kCastBadTarget);
  // The same full table does not trouble type 4: the need for room belongs to type 5 and is no
  // part of the standard tests.
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastAllowed);

  c.flags = 0;
  EXPECT_EQ(weather.CanCastAtPosition(&c, edge), kCastBadTarget);
  EXPECT_EQ(weather.CanCastAtPosition(nullptr, edge), kCastBadTarget);
}

// In the expected column 0 is allowed, 1 too little mana, 3 a bad target and 4 out of range. All
// rows run over the same world, so a unit moved or changed for one row can alter the answer of
// another.
TEST_F(SpellCheckTest, TheCheckOfEveryClass) {
  // A body lying on a cell for type 3, and a cell of water for type 23.
  cShot* body = gWorld.shots.AddShot(empty.x, empty.y, Effect(53).Id, empty.x, empty.y, 0, 0, 0, 0, 1, -1, 0);
  ASSERT_NE(body, nullptr);
  body->bodyObject = &gWorld.objekty.definitions[901];
  MapCoord water;
  gWorld.mapa.Step(water, empty.x, empty.y, kDirSE, 1);
  map.Cell(water.x, water.y).terrainType = 13;
  MapCoord tree;
  gWorld.mapa.Step(tree, empty.x, empty.y, kDirSW, 1);
  // The tree stands one step south-west of the empty cell, which itself stays bare; the "no tree"
  // row relies on that.
  map.Cell(tree.x, tree.y).contents.thing = 900;
  const MapCoord p13 = StepsAway(*Unit(kCaster), 4);
  Soldier(22, p13.x, p13.y, 13, 2);

  struct Case {
    int32_t spell;
    int32_t caster;
    uint32_t word;
    int32_t expected;
    const char* why;
  };
  // kFar is hostile, human and wounded like kWounded, so in its rows the distance is the one thing
  // left to refuse.
  const Case cases[] = {
      {1, kCaster, Slot(kWounded), 0, "a wounded human"},
      {1, kCaster, Slot(kFriend), 3, "full lives"},
      {1, kCaster, Slot(kFlying), 3, "a flyer"},
      {1, kCaster, Slot(kEngine), 3, "a machine"},
      {1, kCaster, Slot(kFar), 4, "too far"},
      {13, kCaster, Slot(kWounded), 0, "a soldier"},
      {13, kCaster, Slot(kEnemyHouse), 3, "no soldier part"},
      {13, kCaster, Slot(kFar), 4, "too far"},
      {2, kCaster, AtUnit(kWounded), 0, "a hostile human in the circle"},
      {2, kCaster, At(empty), 3, "nobody in the circle"},
      {2, kCaster, AtUnit(kFar), 4, "too far"},
      {19, kCaster, AtUnit(kWounded), 0, "the standard tests"},
      {4, kCaster, AtUnit(kFar), 4, "too far"},
      {6, kTower, AtUnit(kTower) + 1, 0, "a building caster"},
      {8, kCaster, At(empty), 0, "the standard tests"},
      {5, kCaster, At(empty), 0, "room, range, mana, time"},
      {3, kCaster, At(empty), 0, "a body on the cell"},
      {3, kCaster, AtUnit(kWounded), 3, "no body"},
      {17, kCaster, At(tree), 0, "a tree"},
      {17, kCaster, At(empty), 3, "no tree"},
      {18, kCaster, At(empty), 0, "a free cell"},
      {9, kCaster, AtUnit(kWounded), 0, "a free line"},
      {9, kCaster, Slot(kWounded), 0, "a unit"},
      {9, kCaster, Slot(kFar), 4, "too far"},
      {9, kCaster, PackTargetCell(kMissingUnit, 0), 3, "no unit"},
      {23, kCaster, Slot(kWounded), 0, "a wounded soldier"},
      {23, kCaster, Slot(kFriend), 3, "full lives"},
      {23, kCaster, Slot(kEnemyHouse), 3, "a building"},
      {23, kCaster, At(water), 3, "water"},
      {25, kCaster, AtUnit(kWounded), 0, "in range"},
      {25, kCaster, AtUnit(kFar), 4, "too far"},
      {26, kCaster, Slot(kEnemyHouse), 0, "a building next to the caster"},
      {26, kCaster, Slot(kWounded), 3, "a soldier"},
      {26, kCaster, Slot(kTower), 4, "not next to the caster"},
      {27, kCaster, 0, 0, "no range"},
      {27, kTower, 0, 0, "a building caster"},
      {28, kCaster, Slot(22), 0, "a person of type 13"},
      {28, kCaster, Slot(kWounded), 3, "another person type"},
      {28, kCaster, Slot(kEnemyHouse), 3, "a building"},
      {29, kCaster, Slot(kCaster), 0, "the caster itself"},
      {30, kTower, Slot(kTower), 3, "a building"},
      {32, kCaster, Slot(kCaster), 0, "the caster itself"},
      {31, kCaster, 0, 0, "the caster itself"},
      {31, kTower, 0, 0, "no soldier part"},
      {34, kCaster, At(empty), 0, "a place and an own town"},
      {38, kCaster, 0, 0, "nothing else"},
      {11, kCaster, Slot(kFriend), 0, "an own human with room beside"},
      {11, kCaster, Slot(kWounded), 3, "another player's soldier"},
      {39, kCaster, Slot(kWounded), 0, "a hostile human"},
      {39, kCaster, Slot(kFriend), 3, "an own soldier"},
      {39, kCaster, Slot(kEngine), 3, "a machine"},
      {39, kCaster, Slot(kFar), 4, "too far"},
      {40, kCaster, Slot(kFriend), 0, "an own human of the race"},
      {40, kCaster, Slot(kWounded), 3, "another player's"},
      // Mana forms of a building with a soldier part: A reads the building only, B both.
      {4, kMagician, AtUnit(kMagician) + 1, 0, "form A"},
      {18, kMagician, AtUnit(kMagician) + 1, 1, "form B"},
      {25, kMagician, AtUnit(kMagician) + 1, 0, "the building's mana"},
      {29, kMagician, 0, 3, "a building"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Spell(k.spell).CanCast(Unit(k.caster), k.word, 0), k.expected) << k.spell << ": " << k.why;

  // A building caster's own mana.
  Unit(kTower)->building->info[0].mana = 19;
  // The table above allowed this very cast. The building's mana is now 19, one short of the price.
  EXPECT_EQ(Spell(6).CanCast(Unit(kTower), AtUnit(kTower) + 1, 0), kCastNoMana);

  // Without the row the class needs, the check refuses.
  Row(34).TargetEffect = nullptr;
  Row(9).ShotEffect = nullptr;
  EXPECT_EQ(Spell(34).CanCast(Unit(kCaster), At(empty), 0), kCastBadTarget);
  EXPECT_EQ(Spell(9).CanCast(Unit(kCaster), Slot(kWounded), 0), kCastBadTarget);
}

// With InterfaceQuery off the check looks at the real contents of the cell; with it on, the answer
// follows what the console player can know. The steps build on each other, so their order matters.
TEST_F(SpellCheckTest, TreeSpellAsksWhatTheLocalPlayerKnowsWhileTheInterfaceAsks) {
  cUnit* c = Unit(kCaster);
  MapCell& cell = map.Cell(empty.x, empty.y);
  cell.contents.thing = 900;
  cell.fogged = 1;
  gGame.ConsolePlayer = gGame.Players[1].Get();
  EXPECT_EQ(Spell(17).CanCastAtPosition(c, empty), kCastAllowed); // the simulation sees the tree
  gGame.Overlay.InterfaceQuery = true;
  EXPECT_EQ(Spell(17).CanCastAtPosition(c, empty), kCastOutOfRange);
  gGame.ConsolePlayer = gGame.Players[2].Get();
  EXPECT_EQ(Spell(17).CanCastAtPosition(c, empty), kCastBadTarget); // the remembered cell is bare
  // The remembered cell holds the tree with a negative sign, -900 for definition 900, and the
  // check accepts that as a tree.
  cell.remembered.thing = -900;
  EXPECT_EQ(Spell(17).CanCastAtPosition(c, empty), kCastAllowed);
}

// This check has a side effect: while a cast of type 18 is the running order, it may rewrite that
// order's target in argA. The tests therefore read argA as well as the result.
TEST_F(SpellCheckTest, SummonsMovesTheRunningCastOrderToAFreeCellAndGivesUpOnABlockedMap) {
  cUnit& c = *Unit(kCaster);
  const MapCoord occupied{Unit(kFriend)->cellX, Unit(kFriend)->cellY};
  c.orders.active = 1;
  // The upper half of the third value is 18, the type being cast, which marks the order as this
  // spell's own.
  c.orders.running.Set(24, At(occupied), (18u << 16) | 0x1004u, 0);
  EXPECT_EQ(Spell(18).CanCastAtPosition(&c, occupied), kCastAllowed);
  const MapCoord moved = TargetPosition(c.orders.running.argA);
  EXPECT_NE(moved, occupied);
  EXPECT_TRUE(gWorld.mapa.CanStandAt(moved.x, moved.y, kStander));
  EXPECT_LE(std::abs(moved.x - occupied.x), 1);
  // The same check finds the same cell: its generator starts afresh.
  c.orders.running.argA = At(occupied);
  // argA was put back to the occupied cell first. Otherwise it would still hold the earlier
  // result, and the comparison would pass even if this second check wrote nothing.
  Spell(18).CanCastAtPosition(&c, occupied);
  EXPECT_EQ(TargetPosition(c.orders.running.argA), moved);
  // A cell where a person can stand is kept; another running order keeps its target.
  EXPECT_EQ(Spell(18).CanCastAtPosition(&c, empty), kCastAllowed);
  EXPECT_EQ(TargetPosition(c.orders.running.argA), empty);
  // A different order with a recognisable argument: aimed at the same occupied cell, the check
  // must leave 77 alone.
  c.orders.running.Set(1, 77, 0, 0);
  Spell(18).CanCastAtPosition(&c, occupied);
  EXPECT_EQ(c.orders.running.argA, 77u);

  // With the whole map blocked, the cell that was fine above fails as well, and there is no
  // neighbour to move to.
  map.FillTerrain(9);
  EXPECT_EQ(Spell(18).CanCastAtPosition(&c, empty), kCastBadTarget);
}

TEST_F(SpellCheckTest, TheAreaTest) {
  cUnit* c = Unit(kCaster);
  cSpellType& row = Row(2);
  row.P_ENEMY = row.P_PLAYER = row.P_HUMANOID = row.P_ANIMAL = row.P_MACHINE = 1;
  // The centre is the unit's own cell and the allowed distance is 0, so distance plays no part and
  // the row's flags decide.
  const auto affects = [&](int32_t slot) {
    const cUnit* u = Unit(slot);
    return row.SpellCanAffectUnit(u->cellX, u->cellY, c, u, 0);
  };
  EXPECT_TRUE(affects(kWounded));
  EXPECT_TRUE(affects(kFriend));
  EXPECT_TRUE(affects(kEngine));
  EXPECT_FALSE(affects(kFlying));
  EXPECT_FALSE(affects(kEnemyHouse)); // no soldier part
  // P_UNDEATH is still unset, so this hostile unit is refused until the flag is switched on below.
  Soldier(30, 5, 30, kUndead, 2);
  // Player 4 counts neither as enemy nor as own side, so P_ENEMY and P_PLAYER together still do
  // not cover this soldier.
  Soldier(31, 6, 30, kHuman, 4); // a neutral player's
  Soldier(32, 7, 30, kAnimal, 2);
  EXPECT_FALSE(affects(30));
  EXPECT_FALSE(affects(31));
  EXPECT_TRUE(affects(32));
  row.P_UNDEATH = 1;
  EXPECT_TRUE(affects(30));
  row.P_ANIMAL = 0;
  EXPECT_FALSE(affects(32));
  row.P_MACHINE = 0;
  EXPECT_FALSE(affects(kEngine));
  // A unit needs both its side and its kind allowed. Dropping the enemies loses the wounded human,
  // although P_HUMANOID is still set, and keeps the own human until P_PLAYER goes too.
  row.P_ENEMY = 0;
  EXPECT_FALSE(affects(kWounded));
  EXPECT_TRUE(affects(kFriend));
  row.P_PLAYER = 0;
  EXPECT_FALSE(affects(kFriend));
  // The distance: within the square, not beyond it.
  const cUnit* w = Unit(kWounded);
  // Enemies are switched on again so that the wounded human qualifies and the distance alone
  // decides. The limit is passed already squared.
  row.P_ENEMY = 1;
  int32_t a = 0, b = 0;
  GridDelta(w->cellX, w->cellY, c->cellX, c->cellY, a, b);
  EXPECT_TRUE(row.SpellCanAffectUnit(c->cellX, c->cellY, c, w, a * a + b * b));
  EXPECT_FALSE(row.SpellCanAffectUnit(c->cellX, c->cellY, c, w, a * a + b * b - 1));
  Unit(kWounded)->flags = 0;
  EXPECT_FALSE(affects(kWounded));
}

// The common first half, through the healing cast.
TEST_F(SpellCheckTest, ACastPaysAndRecordsItsFirstHalfOrNothingWhenItsCheckFails) {
  cUnit& c = *Unit(kCaster);
  cSoldier& s = *c.soldier;
  Row(1).Mana = 30;
  Row(1).CastExperience = 7;
  s.Zkusenost = 5;
  {
    // The inner scope ends this capture before the second one starts.
    fixtures::SyncCapture capture;
    Spell(1).Cast(&c, Slot(kFriend), 0); // full lives: the re-check fails
    const auto records = fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, 177);
    EXPECT_EQ(records[1].line, 178);
    // The value 1 marks the failed re-check and is the last record, so nothing was paid, no
    // experience given and no waiting time set.
    EXPECT_EQ(records[1].value, 1u);
  }
  EXPECT_EQ(s.CurrentProps.properties[10], 100);
  EXPECT_EQ(s.NextCastTime, kNow);
  EXPECT_EQ(s.Zkusenost, 5);

  // The experience comes before the level test: 12 reaches the second row's threshold.
  const std::vector<sExperienceLevel> savedLevels = std::exchange(ExperienceLevels, {{0, 0}, {12, 1}, {99, 1}});
  fixtures::SyncCapture capture;
  Spell(1).Cast(&c, Slot(kWounded), 0);
  // The shortened table is global, so it is put back straight after the cast, before other tests
  // can see it. The level reached stays in the soldier.
  ExperienceLevels = savedLevels;
  EXPECT_EQ(s.Uroven, 1);
  std::vector<std::pair<uint16_t, uint32_t>> points;
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
    points.emplace_back(e.line, e.value);
  // The whole sequence is compared, so an added, missing or reordered record fails too. Point 185
  // carries the slot plus one, 11; points 189 and 190 equal the mana and ready time from before
  // the payment.
  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {177, 0}, {178, 0}, {180, 0}, {185, kCaster + 1}, {188, 30}, {189, 100}, {190, kNow}, {217, 0}, {220, 0}};
  EXPECT_EQ(points, expected);
  EXPECT_EQ(s.CurrentProps.properties[10], 70);
  EXPECT_EQ(s.NextCastTime, kNow + 30);
  // 5 plus the 7 for the cast makes 12, exactly the threshold of the second row, which is why the
  // level is already 1.
  EXPECT_EQ(s.Zkusenost, 12);
  // Not ready again at once.
  Unit(kWounded)->soldier->CurrentProps.properties[2] = 30;
  // The target was set back to 30 lives so that full lives cannot be the reason; the caster must
  // now wait until kNow + 30.
  EXPECT_EQ(Spell(1).CanCast(&c, Slot(kWounded), 0), kCastNotReady);
}

// A building with a soldier part pays the mana twice, once from each store, while money and
// material come from its owner.
TEST_F(SpellCheckTest, ABuildingCasterPaysFromItsBuildingAndPricesStopAtZero) {
  cUnit& magician = *Unit(kMagician);
  // The 5 from the fixture would not cover the price of 20, so the soldier gets enough to pass and
  // to show its own deduction.
  magician.soldier->CurrentProps.properties[10] = 50;
  magician.soldier->OwnerPlayer = gGame.Players[1].Get();
  cPlayer& owner = *gGame.Players[1];
  owner.Penize = 5;
  owner.Surovina = 40;
  Row(23).Cena = 10;
  Row(23).Cena_Surov = 15;
  // Without the effect row type 23 still pays, which lets the test look at the payment without a
  // shot.
  Row(23).ShotEffect = nullptr; // only the first half
  const MapCoord p{Unit(kWounded)->cellX, Unit(kWounded)->cellY};
  // Two columns from the target keeps the cast in range. Just the unit's coordinates change; the
  // map cells are not touched.
  magician.cellX = p.x - 2;
  magician.cellY = p.y;
  Spell(23).Cast(&magician, Slot(kWounded), 0);
  EXPECT_EQ(magician.building->info[0].mana, 80);
  EXPECT_EQ(magician.soldier->CurrentProps.properties[10], 30);
  // The price is 10 but the owner has 5, so the money ends at 0 and not at -5. The material covers
  // its price in full: 40 less 15 leaves 25.
  EXPECT_EQ(owner.Penize, 0);
  EXPECT_EQ(owner.Surovina, 25);
}

} // namespace
