/*
 * Creates soldiers, flyers, heroes, plain objects and path probes and checks what each leaves
 * behind: its slot, map marks, lists, behaviour and the owner's state. The search for a slot
 * begins one past gWorld.freeSlotCursor, so tests that need a certain slot set the cursor to one
 * less first. Creation can fail in two ways: a bad row or player is refused before a slot is
 * taken, a blocked cell only afterwards. The world and the game are global, so tests that exchange
 * rule tables, link lists or point at locals undo this at their end. Randomness comes from each
 * unit's own seed, which the tests step along with Step.
 */
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/unithandle.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "ai/tacticalgroup.h"
#include "fixtures/testmap.h"
#include "scripting/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace unitcreate_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

constexpr int32_t kWalker = 5;
constexpr int32_t kFlyer = 6;
constexpr int32_t kImmortal = 19;

// One step of the generator that units use, repeated here to foretell their draws. The seed
// advances in place with 32-bit wraparound, and the result is its bits 16 to 30, so 0 to 32767.
uint32_t Step(uint32_t& seed) {
  seed = seed * 214013u + 2531011u;
  return (seed >> 16) & 0x7FFF;
}

struct UnitCreationTest : testing::Test {
  TestMap map{64, 64, OnWorldMap{}};
  sObjectDefinition* standing = nullptr;

  void SetUp() override {
    // One single-cell shape serves every type, so each created unit covers exactly one cell.
    standing = &map.Define(950, 3, false, 1, 1);
    for (int32_t type : {kWalker, kFlyer, kImmortal}) {
      cPersonType& row = map.DefinePersonType(type, type == kFlyer);
      // Every entry of the standing animation is filled, so a unit finds its shape whichever
      // direction it is given.
      for (sObjectDefinition*& def : row.AnimGroups[kAnimStand].defs)
        def = standing;
    }
    map.AddPlayer(1);
    map.AddPlayer(2);
    // Player 1 is the one at the screen; behaviour modes of new units depend on it.
    gGame.ConsolePlayer = gGame.Players[1].Get();
  }
  cUnit& Unit(int32_t slot) { return gWorld.objekty.units[slot]; }
  int32_t Create(int32_t x, int32_t y, int32_t type = kWalker, uint8_t dir = 0) {
    // Always for player 1, with 0 as the last argument, which is the tag for a computer player's
    // group.
    return gWorld.objekty.CreateUnit(x, y, type, 1, dir, 0, 1, nullptr, 0);
  }
};

TEST_F(UnitCreationTest, ASoldierStandsOnItsCellInTheListsWithItsRowAndOwner) {
  const int32_t slot = Create(20, 20, kWalker, 3);
  // The cursor starts at 0, so the first unit gets slot 1. Slot 0 is what creation returns on
  // failure.
  ASSERT_EQ(slot, 1);
  cUnit& unit = Unit(slot);
  EXPECT_TRUE(unit.IsAlive());
  EXPECT_EQ(unit.inUse, 1);
  EXPECT_EQ(unit.slotIndex, 1u);
  EXPECT_EQ(unit.direction, 3);
  EXPECT_EQ(unit.soldier->PersonRow->Id, kWalker);
  EXPECT_EQ(unit.soldier->OwnerPlayer, gGame.Players[1].Get());
  // The soldier part and its standing work order both act for the unit.
  EXPECT_EQ(unit.soldier->UnitPtr, &unit);
  EXPECT_EQ(unit.soldier->Work.owner, &unit);
  EXPECT_EQ(unit.soldier->Uroven, 1);
  EXPECT_EQ(unit.netWord, 1u);
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_EQ(unit.lifted, 0);
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 1);
  EXPECT_EQ(gWorld.soldierListHead, &unit);
  // Besides the list, the unit is entered in the bucket that covers its cell, under its slot
  // number.
  EXPECT_EQ(map->soldierBuckets[cMapa::BucketOf(20, 20)].count(1), 1u);
  EXPECT_EQ(unit.behaviour.mode, 1u); // the console player's own unit
  EXPECT_EQ(unit.behaviour.RestoreUsePolicy, 2u);
  EXPECT_EQ(unit.invulnerable, 0);

  // A second unit goes in front of the list; its creation asks the minimap to draw its dots
  // again and marks the view changed.
  gWorld.littleMap.dotsDrawn = 1;
  ViewUnchangedFlag = 1;
  const int32_t second = Create(30, 20);
  EXPECT_EQ(gWorld.littleMap.dotsDrawn, 0);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  EXPECT_EQ(gWorld.soldierListHead, &Unit(second));
  // New units go to the head of the list, so the older one follows.
  EXPECT_EQ(Unit(second).nextInList, &unit);
}

TEST_F(UnitCreationTest, TwoCreationsInOneSlotRaiseTheSerialByTwoAndStaleOldHandles) {
  const uint32_t before = Unit(1).serial;
  ASSERT_EQ(Create(20, 20), 1);
  UnitHandle first(&Unit(1));
  ASSERT_TRUE(first.IsValid());
  // Freed by hand here: the cursor goes back, the slot is cleared and no longer in use, and the
  // cell is empty. Slot 1 then comes up again at once.
  gWorld.freeSlotCursor = 0;
  Unit(1).Clear();
  Unit(1).inUse = 0;
  map.Cell(20, 20).contents.occupant = 0;
  ASSERT_EQ(Create(20, 20), 1);
  // Each creation raises the serial by one and clearing the slot leaves it alone. That is how a
  // handle to the first unit can tell that the slot now holds another.
  EXPECT_EQ(Unit(1).serial, before + 2);
  EXPECT_FALSE(first.IsValid());
  EXPECT_TRUE(UnitHandle(&Unit(1)).IsValid());
}

TEST_F(UnitCreationTest, AUnitInASlotThatAFlyerLeftStartsOnTheGroundWithFreshRecords) {
  // Takes slot 1 and fills every kind of leftover that a later unit in the slot could inherit.
  ASSERT_EQ(Create(20, 20, kFlyer), 1);
  cUnit& flyer = Unit(1);
  // In mid-flight: a track toward (40, 30), climbing, at speed, waiting in a step command.
  flyer.flight.SetNormalTrack(20, 20, 40, 30, 16, 0, 0, 0, 0);
  flyer.flight.climb = 1.0f;
  flyer.flight.stopHeight = 50.0f;
  flyer.flight.offsetX = 12.0f;
  flyer.flightRamp = 0.8f;
  flyer.commands.running.Set(6, PackCell(21, 20), 0, 0);
  // Scratch words are filled on both queues, since a command or order that starts later would
  // otherwise read an old phase as its own.
  flyer.commands.running.state.w[0] = 1;
  flyer.commands.running.state.w[9] = 7;
  flyer.commands.active = 1;
  flyer.orders.running.Set(20, 5, 0, 0);
  flyer.orders.running.state.w[2] = 3;
  // Makes sure the flight is really under way; without it the zero checks below would pass for no
  // reason.
  ASSERT_NE(flyer.flight.controller.Get(), nullptr);
  ASSERT_NE(flyer.flight.stepper.active, 0);

  // Removal alone does not free the slot: it is released in a second step, and the cursor then has
  // to go back for slot 1 to be found.
  flyer.Remove();
  ReleaseDeadUnitSlots();
  gWorld.freeSlotCursor = 0;
  for (int32_t type : {kWalker, kFlyer}) {
    ASSERT_EQ(Create(30, 24, type), 1) << type;
    const cUnit& unit = Unit(1);
    EXPECT_EQ(unit.flight.controller.Get(), nullptr) << type;
    EXPECT_EQ(unit.flight.stepper.active, 0) << type;
    EXPECT_EQ(unit.flight.climb, 0.0f) << type;
    EXPECT_EQ(unit.flight.stopHeight, 0.0f) << type;
    EXPECT_EQ(unit.flight.offsetX, 0.0f) << type;
    // Even a walker's flight position is set to its cell, not left at zero or at the place the
    // flyer had reached.
    EXPECT_EQ(unit.flight.x, 30.0f) << type;
    EXPECT_EQ(unit.flight.y, 24.0f) << type;
    EXPECT_EQ(unit.flightRamp, 0.0f) << "a new flyer starts from a standstill";
    for (const UnitControlInfo* queue : {&unit.commands, &unit.orders}) {
      EXPECT_EQ(queue->active, 0) << type;
      EXPECT_EQ(queue->running.code, 0) << type;
      EXPECT_TRUE(std::all_of(std::begin(queue->running.state.w), std::end(queue->running.state.w),
                              [](uint32_t w) { return w == 0; }))
          << "level " << queue->level << ", type " << type;
    }
    Unit(1).Remove();
    ReleaseDeadUnitSlots();
    gWorld.freeSlotCursor = 0;
    // The second round reuses the slot after a flyer set up the same way again.
    Unit(1).flightRamp = 0.5f;
    // Written straight into the freed slot. For the second round only the ramp and the climb are
    // spoiled, just before a flyer is created there.
    Unit(1).flight.climb = -1.0f;
  }
}

// A queue's reset leaves nothing of its running record, scratch words included.
TEST(UnitQueueReset, ClearsTheWholeRunningRecord) {
  UnitControlInfo queue;
  queue.level = 1;
  queue.running.Set(21, 1, 2, 3);
  queue.running.requeued = 1;
  // Fills all ten words with values from 1 to 10, so a word that the reset misses shows as
  // nonzero.
  for (uint32_t i = 0; i < 10; ++i)
    queue.running.state.w[i] = i + 1;
  queue.active = 1;
  // One waiting record beside the running one, to see that the count goes back to 0 as well.
  queue.Push(19, 4, 5, 6);
  queue.Reset();
  EXPECT_EQ(queue.running.code, 0);
  EXPECT_EQ(queue.running.argA + queue.running.argB + queue.running.argC, 0u);
  EXPECT_EQ(queue.running.requeued, 0);
  for (uint32_t w : queue.running.state.w)
    EXPECT_EQ(w, 0u);
  EXPECT_EQ(queue.count, 0);
  EXPECT_EQ(queue.active, 0);
  // The level says which queue of the unit this is, so it has to survive the reset.
  EXPECT_EQ(queue.level, 1u);
}

TEST_F(UnitCreationTest, ARandomDirectionComesFromTheSeedSteppedBySlot) {
  // Slot 37 takes 37 % 30 = 7 steps and slot 45 takes 15, so the two units get different seeds
  // from the same start of 16383.
  for (int32_t slot : {37, 45}) {
    uint32_t seed = 16383;
    for (int32_t i = 0; i < slot % 30; ++i)
      Step(seed);
    // The low three bits of the next draw, a direction from 0 to 7.
    const uint32_t expected = Step(seed) & 7;
    gWorld.freeSlotCursor = slot - 1;
    // 255 asks for a random direction. The column is 12 for slot 37 and 13 for slot 45, so the
    // second unit does not meet the first.
    ASSERT_EQ(Create(10 + slot % 7, 20, kWalker, 255), slot);
    EXPECT_EQ(Unit(slot).direction, expected) << slot;
    EXPECT_EQ(Unit(slot).prevDirection, expected);
    EXPECT_EQ(Unit(slot).randomSeed, seed) << "exactly one draw after the slot's steps";
  }
}

// The building keeps its mark in the cell, and the person is created all the same, with no
// footprint of its own. Compare the next test, where the cell is held by another person.
TEST_F(UnitCreationTest, APersonOnABuildingCellStandsInsideUnmarked) {
  map.PlaceUnit(900, 20, 20, standing, Part::Building);
  const int32_t slot = Create(20, 20);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 900);
  EXPECT_EQ(Unit(slot).lifted, 1);
  EXPECT_EQ(Unit(slot).footprintCount, 0u);
}

TEST_F(UnitCreationTest, APersonWhereAnotherStandsIsRefusedAndItsSlotStaysFree) {
  // The cell is held by a person, which blocks a walker where a building did not.
  map.PlaceUnit(900, 20, 20, standing, Part::Soldier, kWalker);
  const uint32_t before = Unit(1).serial;
  EXPECT_EQ(Create(20, 20), 0);
  EXPECT_EQ(Unit(1).flags, 0u);
  EXPECT_EQ(Unit(1).inUse, 0);
  EXPECT_EQ(Unit(1).soldier, nullptr);
  // The refusal comes after the slot was taken, so the serial has moved on although the slot is
  // free again.
  EXPECT_EQ(Unit(1).serial, before + 1);
  EXPECT_EQ(gWorld.soldierListHead, nullptr);
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 900);

  // A flyer is never refused; it flies at the height of its row.
  const int32_t flyer = Create(20, 20, kFlyer);
  ASSERT_NE(flyer, 0);
  EXPECT_FLOAT_EQ(Unit(flyer).flight.height, cMapa::FlightAltitudeAt(20, 20));
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 900);
}

// The row's id decides, not a property: the fixture sets up type 19 in the same way as the walker.
TEST_F(UnitCreationTest, IdNineteenIsImmortalFromBirth) {
  EXPECT_EQ(Unit(Create(20, 20, kImmortal)).invulnerable, 1);
  EXPECT_EQ(Unit(Create(24, 20, kWalker)).invulnerable, 0);
}

TEST_F(UnitCreationTest, RowsAndPlayersOutsideTheTablesCreateNothing) {
  // A cursor other than 0 is set, so that a slot taken and given back would show.
  gWorld.freeSlotCursor = 10;
  // One past the last row; the line after tries a negative row number.
  EXPECT_EQ(gWorld.objekty.CreateUnit(20, 20, TestMap::kPersonTypes + 1, 1, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(gWorld.objekty.CreateUnit(20, 20, -3, 1, 0, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(gWorld.objekty.CreateUnit(20, 20, kWalker, 9, 0, 0, 0, nullptr, 0), 0); // no player 9
  EXPECT_EQ(gWorld.objekty.CreateUnit(20, 20, kWalker, 99, 0, 0, 0, nullptr, 0), 0);
  // No hero row 3 is set up here, and the object below names a shape far outside the defined ones.
  EXPECT_EQ(gWorld.objekty.CreateHero(20, 20, 3, 1, 0), 0);
  EXPECT_EQ(gWorld.objekty.CreateObject(20, 20, 20000, 0, 0), 0);
  EXPECT_EQ(gWorld.freeSlotCursor, 10) << "no slot was taken";
  EXPECT_EQ(map.Cell(20, 20).contents.occupant, 0);
}

TEST_F(UnitCreationTest, AProbeIsOffTheMapUnlistedAndFogless) {
  // Puts the probe into the slot given, so no search for a free slot is involved. It is a living
  // soldier with a row and yet must not be met by anyone on the map.
  CreatePathProbe(1000, kWalker);
  const cUnit& probe = Unit(1000);
  EXPECT_TRUE(probe.IsAlive());
  EXPECT_EQ(probe.soldier->PersonRow->Id, kWalker);
  EXPECT_EQ(gWorld.soldierListHead, nullptr);
  // Its coordinates are not a place it stands on: neither the corner cell nor the first bucket may
  // know it.
  EXPECT_EQ(map.Cell(0, 0).contents.occupant, 0);
  EXPECT_EQ(probe.lifted, 1);
  EXPECT_TRUE(map->soldierBuckets[0].empty());
  // Adds up the sight of the whole map; a probe that looked around would leave something in the
  // grid.
  int64_t sight = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      sight += map->SightGrid[cMapa::GridIndex(x, y)];
  EXPECT_EQ(sight, 0);
}

TEST_F(UnitCreationTest, AComputerPlayersUnitTakesItsBehaviourMode) {
  // The flag makes player 2 a computer player, whose units start in mode 0 where the console
  // player's start in 1.
  gGame.Players[2]->Control.flag = 1;
  cUnit& unit = Unit(gWorld.objekty.CreateUnit(20, 20, kWalker, 2, 0, 0, 1, nullptr, 0));
  EXPECT_EQ(unit.behaviour.mode, 0u);
  EXPECT_EQ(unit.behaviour.RestoreUsePolicy, 1u);
  EXPECT_EQ(unit.behaviour.row.TargetBuildings, 1);
  // Type 1 in the person row gives mode 6. The row is read at creation, so the change reaches the
  // next unit.
  gGame.PersonTypes[kWalker]->Type = 1;
  EXPECT_EQ(Unit(gWorld.objekty.CreateUnit(24, 20, kWalker, 2, 0, 0, 1, nullptr, 0)).behaviour.mode, 6u);
}

TEST_F(UnitCreationTest, APlainObjectHoldsItsCellAndNothingElse) {
  // Shape 950 in direction 2, starting at frame 4. The object has no owner or soldier part and
  // enters no unit list, but it does block its cell.
  const int32_t slot = gWorld.objekty.CreateObject(12, 14, 950, 2, 4);
  ASSERT_NE(slot, 0);
  const cUnit& object = Unit(slot);
  EXPECT_EQ(object.animation, standing);
  EXPECT_EQ(object.direction, 2);
  EXPECT_EQ(object.frame, 4);
  EXPECT_EQ(object.soldier, nullptr);
  EXPECT_EQ(object.liveCellCount, 1u);
  EXPECT_EQ(map.Cell(12, 14).contents.occupant, slot);
  EXPECT_EQ(gWorld.soldierListHead, nullptr);
}

TEST_F(UnitCreationTest, AHeroNamedByAPlayerVariableIsRebuiltFromItsStoredData) {
  constexpr int32_t kHeroRows = 8;
  // The hero table of the game is set aside and put back at the end, since other tests share it.
  auto heroTypes = std::move(gGame.HeroTypes);
  const int32_t heroCount = gGame.HeroTypeCount;
  gGame.HeroTypeCount = kHeroRows;
  gGame.HeroTypes = std::make_unique<cRefPtr<cHeroType>[]>(kHeroRows + 1);
  cHeroType* row = new cHeroType;
  // The table now owns the row; the plain pointer is good until the table is replaced below.
  gGame.HeroTypes[7] = AdoptRef(row);
  row->Id = 7;
  row->Name = "Vuk";
  row->Person = gGame.PersonTypes[kWalker].Get();

  cPlayer& player = *gGame.Players[1];
  player.StoredHeroes = std::make_unique<NamedObjectMap>();
  bool created = false;
  // The stored hero is filed under its row number written as text.
  cRefPtr<HeroInfo> stored = FindOrCreateHero(*player.StoredHeroes, "7", false, &created);
  ASSERT_TRUE(stored);
  stored->Name = "Vuk";
  stored->Uroven = 4;
  // The variable holds the number as a string, which is the form in which it has to be recognised
  // as row 7.
  ScriptConstant seven;
  seven.type = kValueString;
  seven.stringValue = ScriptText(std::string("7"));
  SetScriptVariable(player.ScriptVariables, "HERO3", seven);
  SetScriptVariable(player.ScriptVariables, "HERO4", ScriptConstant(6, false));

  const int32_t slot = gWorld.objekty.CreateHero(20, 20, 7, 1, 0);
  ASSERT_NE(slot, 0);
  const cSoldier& hero = *Unit(slot).soldier;
  EXPECT_EQ(hero.HeroRow, row);
  EXPECT_EQ(hero.Name, "Vuk");
  // Level 4 comes from the stored data, where a new soldier would start at 1.
  EXPECT_EQ(hero.Uroven, 4);
  EXPECT_EQ(hero.Bodu, 0);
  ScriptConstant value;
  ASSERT_TRUE(GetScriptVariable(player.ScriptVariables, "HERO3", &value));
  // The variable that named the hero becomes the integer 0, so the same stored hero is not brought
  // back by it again.
  EXPECT_EQ(value.type, kValueInteger);
  EXPECT_EQ(value.intValue, 0);
  ASSERT_TRUE(GetScriptVariable(player.ScriptVariables, "HERO4", &value));
  EXPECT_EQ(value.intValue, 6) << "a variable naming another hero is left alone";

  // A person row that names the hero row becomes that hero, with one serial step.
  gGame.PersonTypes[kWalker]->HeroRow = row;
  // The next unit goes into the following slot, so its serial is read before creation.
  const uint32_t before = Unit(slot + 1).serial;
  const int32_t other = Create(24, 20);
  ASSERT_EQ(other, slot + 1);
  EXPECT_EQ(Unit(other).soldier->HeroRow, row);
  // Becoming a hero must not run through creation twice: the serial would then rise by 2.
  EXPECT_EQ(Unit(other).serial, before + 1);
  gGame.PersonTypes[kWalker]->HeroRow = nullptr;

  // Both soldiers point at the hero row, so they are cleared before the table that owns it goes.
  for (int32_t s : {slot, other})
    Unit(s).Clear();
  gGame.HeroTypes = std::move(heroTypes);
  gGame.HeroTypeCount = heroCount;
}

// The rule tables of spells, upgrades and influences, and the soldier work that creation calls,
// recorded.
struct CreationWorkTest : UnitCreationTest {
  static inline std::vector<std::vector<int32_t>> calls;
  // The game's own tables wait here during a test and return in TearDown.
  std::unique_ptr<cRefPtr<cSpellType>[]> spells;
  std::unique_ptr<cRefPtr<cUpgradeType>[]> upgrades;
  std::unique_ptr<cRefPtr<cRestoreType>[]> restores;
  int32_t restoreCount = 0;
  void SetUp() override {
    UnitCreationTest::SetUp();
    calls.clear();
    spells = std::move(gGame.SpellTypes);
    upgrades = std::move(gGame.UpgradeTypes);
    gGame.SpellTypeCount = 3;
    // Tables count their rows from 1, so each has one entry more than its count and entry 0 stays
    // unused.
    gGame.SpellTypes = std::make_unique<cRefPtr<cSpellType>[]>(4);
    gGame.UpgradeTypeCount = 4;
    gGame.UpgradeTypes = std::make_unique<cRefPtr<cUpgradeType>[]>(5);
    gGame.VlivTypeCount = 2;
    gGame.VlivTypes = std::make_unique<cRefPtr<cVlivType>[]>(3);
    for (int32_t id = 1; id <= 2; ++id) {
      gGame.VlivTypes[id] = AdoptRef(new cVlivType);
      gGame.VlivTypes[id]->Id = id;
    }
    for (int32_t i = 1; i <= 3; ++i) {
      gGame.SpellTypes[i] = AdoptRef(new cSpellType);
      gGame.SpellTypes[i]->Id = i;
    }
    gGame.SpellTypes[1]->Id_Person2 = kWalker;
    // Only the first spell is used automatically, so the three spells give three different
    // results. The walker is named in another person field each time.
    gGame.SpellTypes[1]->auto_use = 1;
    gGame.SpellTypes[2]->Id_Person3 = kWalker;
    gGame.SpellTypes[3]->Id_Person1 = kWalker; // not available to the player
    // Each upgrade adds its own power of ten to the action time, so the sum shows which applied.
    for (int32_t i = 1, cas = 1; i <= 4; ++i, cas *= 10) {
      // The amounts are 1, 10, 100 and 1000. A sum of 11, for example, means that the first two
      // upgrades applied and the others did not.
      gGame.UpgradeTypes[i] = AdoptRef(new cUpgradeType);
      gGame.UpgradeTypes[i]->Id = i;
      gGame.UpgradeTypes[i]->bCas = cas;
    }
    // One restore of the walker, without a cooldown.
    restores = std::move(gGame.RestoreTypes);
    restoreCount = gGame.RestoreTypeCount;
    gGame.RestoreTypeCount = 2;
    gGame.RestoreTypes = std::make_unique<cRefPtr<cRestoreType>[]>(3);
    // Every entry holds a row, but just one names the walker, so exactly one restore is expected
    // on the unit.
    for (int32_t i = 0; i <= 2; ++i)
      gGame.RestoreTypes[i] = AdoptRef(new cRestoreType);
    gGame.RestoreTypes[1]->Id = 1;
    gGame.RestoreTypes[1]->Id_Person1 = kWalker;
    cPersonType& row = *gGame.PersonTypes[kWalker];
    row.Id_itm_wea = 40;
    row.UpgradeClass = 4;
    gGame.UpgradeTypes[1]->Id_Item = 40;     // the weapon
    // One shared bit is enough: the walker's class 4 fits the mask 4 | 8.
    gGame.UpgradeTypes[2]->Id_Class = 4 | 8; // the class
    gGame.UpgradeTypes[3]->Id_Persone = 77;  // another type
    gGame.UpgradeTypes[4]->Id_Persone = kWalker;
    cPlayer& player = *gGame.Players[1];
    player.SpellStates.Allocate(4);
    player.UpgradeStates.Allocate(5);
    // State 3 means available. The third spell keeps its unset state and so stays out of reach.
    for (int32_t i = 1; i <= 2; ++i)
      player.SpellStates.Set(i, 3);
    for (int32_t i = 1; i <= 3; ++i)
      player.UpgradeStates.Set(i, 3);
    player.UpgradeStates.Set(4, 2); // researched, not available
  }
  void TearDown() override {
    // Puts back the default services, so nothing set for one test acts in the next.
    gUnitCreationServices = UnitCreationServices();
    gGame.SpellTypes = std::move(spells);
    gGame.UpgradeTypes = std::move(upgrades);
    gGame.RestoreTypes = std::move(restores);
    gGame.RestoreTypeCount = restoreCount;
    // The influence table is not restored but emptied, and its count goes to 0 with it.
    gGame.SpellTypeCount = gGame.UpgradeTypeCount = gGame.VlivTypeCount = 0;
    gGame.VlivTypes.reset();
  }
};

TEST_F(CreationWorkTest, SpellsUpgradesRestoresAndTheAuraFollowTheRows) {
  gGame.PersonTypes[kWalker]->Id_Vliv = 2;
  const int32_t slot = Create(20, 20);
  ASSERT_NE(slot, 0);
  const cSoldier& soldier = *Unit(slot).soldier;
  ASSERT_EQ(soldier.SpellCount, 4);
  // 2 is available and used automatically, 1 is available, 0 is not available to this player.
  EXPECT_EQ(std::vector<int32_t>(soldier.SpellAvailable.get() + 1, soldier.SpellAvailable.get() + 4),
            (std::vector<int32_t>{2, 1, 0}));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Unit(slot).deployers.size(), 1u);
  EXPECT_TRUE(Unit(slot).HasPropertyDeployer(2));
  // The weapon's and the class's upgrades applied, before the current values were copied.
  const int32_t cas = gGame.PersonTypes[kWalker]->base.properties[3];
  // 1 for the weapon and 10 for the class. The third upgrade is for another type and the fourth is
  // only researched, so 100 and 1000 are missing.
  EXPECT_EQ(soldier.BaseProps.properties[3], cas + 11);
  EXPECT_EQ(soldier.CurrentProps.properties[3], cas + 11);
  // The walker's restore is made and started: without a cooldown it is ready at once.
  ASSERT_EQ(Unit(slot).restores.size(), 1u);
  EXPECT_EQ(Unit(slot).restores.front()->row, gGame.RestoreTypes[1].Get());
  EXPECT_EQ(Unit(slot).restores.front()->ready, 1);

  // An influence row outside the table gives no aura.
  calls.clear();
  // Two influence rows exist, so 3 lies just past the end. Creation goes on without the aura.
  gGame.PersonTypes[kWalker]->Id_Vliv = 3;
  const int32_t second = Create(24, 20);
  ASSERT_NE(second, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Unit(second).deployers.empty());
  // The same sum as for the first unit: upgrades start from the type's values and do not pile up
  // from one unit to the next.
  EXPECT_EQ(Unit(second).soldier->BaseProps.properties[3], cas + 11);
}

TEST_F(CreationWorkTest, TheOwnersBuildingsHearOfTheNewPopulation) {
  // Two finished houses of room 6, one of player 1 and one of player 2, each producing a
  // walker (food 3).
  cBuildingType room;
  room.Populace = 6;
  room.Doba = 1;
  cGameTimer timers[2];
  cUnit* houses[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    cUnit& unit = map.PlaceUnit(700 + i, 40 + 4 * i, 40, standing, Part::Building);
    unit.slotIndex = static_cast<uint32_t>(700 + i);
    unit.building->info[0].town = &map.AddTown(3 + i, 1 + i);
    // With Doba 1 a counter of 1 means the house is finished; only then does its room count.
    unit.building->info[0].buildCounter = 1;
    unit.building->buildingType = &room;
    unit.building->unit = &unit;
    unit.building->productionQueue = {kWalker};
    // The marker makes this timer the one of the production, which is what gets stopped.
    timers[i].tag = static_cast<int32_t>(cHouse::kProductionMarker);
    timers[i].Running = 1;
    unit.timer = &timers[i];
    houses[i] = &unit;
  }
  // The list is linked by hand, since creation reaches the owner's houses through it.
  gWorld.buildingListHead = houses[0];
  houses[0]->nextInList = houses[1];
  gGame.PersonTypes[kWalker]->base.properties[8] = 3; // Jidlo
  // The first walker of player 1 leaves room for the next (3 + 3 <= 6); the second fills it,
  // and the population counted includes the new unit.
  ASSERT_NE(Create(20, 20), 0);
  EXPECT_EQ(timers[0].Running, 1);
  ASSERT_NE(Create(24, 20), 0);
  // Two walkers now eat 6, and a third would need 9 where the room is 6, so production halts.
  EXPECT_EQ(timers[0].Running, 0);
  EXPECT_EQ(timers[1].Running, 1) << "another owner's building is not told";
  gWorld.buildingListHead = nullptr;
  // Timers and building type are locals of this test, so the units must let go of them before they
  // vanish.
  for (cUnit* unit : houses) {
    unit->nextInList = nullptr;
    unit->timer = nullptr;
    unit->building->buildingType = nullptr;
    unit->building->productionQueue.clear();
  }
  gGame.Players[1]->blockReported = 0;
}

TEST_F(CreationWorkTest, OnlyAComputerPlayersTaggedUnitsAreGrouped) {
  gGame.Players[2]->Control.flag = 1;
  // The last argument, 9, is the tag. The three units after it each lack one condition: the tag,
  // the computer owner or the switch.
  const int32_t grouped = gWorld.objekty.CreateUnit(20, 20, kWalker, 2, 0, 0, 1, nullptr, 9);
  const int32_t untagged = gWorld.objekty.CreateUnit(24, 20, kWalker, 2, 0, 0, 1, nullptr, 0);
  const int32_t own = gWorld.objekty.CreateUnit(28, 20, kWalker, 1, 0, 0, 1, nullptr, 9);
  gGame.UnitCreation = false;
  // With the switch off the unit is still created, it just joins no group.
  const int32_t switchedOff = gWorld.objekty.CreateUnit(32, 20, kWalker, 2, 0, 0, 1, nullptr, 9);
  gGame.UnitCreation = true;
  ASSERT_TRUE(grouped && untagged && own && switchedOff);
  // Only the tagged unit of the computer player starts a group of its owner.
  ASSERT_EQ(gGame.TacticalGroups.size(), 1u);
  const cTacticalGroup& group = *gGame.TacticalGroups.front();
  EXPECT_EQ(group.player, gGame.Players[2].Get());
  ASSERT_EQ(group.members.size(), 1u);
  EXPECT_EQ(group.members[0].Get(), &Unit(grouped));
  EXPECT_EQ(Unit(grouped).tacticalGroup, &group);
  for (int32_t slot : {untagged, own, switchedOff})
    EXPECT_EQ(Unit(slot).tacticalGroup, nullptr) << slot;
  // Groups live in the global game, so the next test must not find this one.
  gGame.TacticalGroups.clear();
}

// A name that does not fit costs a draw too, so the loop below steps the seed once for each try
// and both seeds must end equal.
TEST(UnitNameDraw, DrawsUntilTheNameFitsTheRaceAndNeverWithoutOne) {
  sNameEntry names[3] = {};
  std::strcpy(names[0].name, "Ana");
  // Race 1 goes with bit 1, so Ana, with 2 alone, is passed over while Bor and Cid fit.
  names[0].raceMask = 2;
  std::strcpy(names[1].name, "Bor");
  names[1].raceMask = 1;
  std::strcpy(names[2].name, "Cid");
  names[2].raceMask = 1 | 2;
  cUnit unit;
  unit.randomSeed = 77;
  uint32_t seed = 77;
  std::string expected;
  while (expected.empty()) {
    const sNameEntry& e = names[Step(seed) % 3];
    if (e.raceMask & 1)
      expected = e.name;
  }
  EXPECT_EQ(std::string(DrawUnitName(unit, 1, names, 3)), expected);
  EXPECT_EQ(unit.randomSeed, seed);
  // No name of race 3: empty, and no draw.
  EXPECT_EQ(std::string(DrawUnitName(unit, 3, names, 3)), "");
  EXPECT_EQ(unit.randomSeed, seed);
  // An empty table gives an empty name as well.
  EXPECT_EQ(std::string(DrawUnitName(unit, 1, names, 0)), "");
}

} // namespace

}  // namespace unitcreate_tests
