/*
 * Checks what a step onto a cell does when the cell holds a thing such as money, a potion, a
 * script button, a worker's bag or an effect trigger. The tests create a unit, put the thing on
 * the next cell with ThingAhead and run the step with Walk. They then compare the cell's thing,
 * the effect started there and the values of the unit or its player. Amounts that depend on chance
 * are predicted with Draw from the unit's seed, which has to be read before the step. Globals that
 * a test changes, such as the view flag, the session and the race pointers, are reset for the
 * tests that follow.
 */
#include "SGO/unitpickups.h"

#include "Kelmarod/racetypes.h"
#include "SGO/mapa.h"
#include "SGO/unitmachine.h"
#include "SGO/unitwalk.h"
#include "fixtures/fightworld.h"
#include "fixtures/tempdir.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace unitpickups_tests {

namespace {

using fixtures::FightWorld;
using fixtures::WalkWorld;

constexpr int32_t kWalker = WalkWorld::kWalker;
constexpr int32_t kLoaded = 12;
constexpr int32_t kFlyer = 11;

// The generator's next draw from a state.
int32_t Draw(uint32_t seed) { return static_cast<int32_t>(((seed * 214013u + 2531011u) >> 16) & 0x7FFF); }

struct PickupTest : testing::Test {
  FightWorld world;

  void SetUp() override {
    // The things are defined as passable, since a unit has to step onto their cells. 113 is the
    // plain one, used to show that a thing without a trigger does nothing.
    for (int32_t thing : {109, 110, 111, 112, 177, 178, 227, 350, 351, 388, 113})
      world.map.Define(thing, 0, true);
    // The healing potion works on human types alone; its test overwrites this flag case by case.
    gGame.PersonTypes[kWalker]->Typ_human = 1;
    // No view left from an earlier test: the cells walked here lie outside any drawn range.
    std::fill(std::begin(gVisibleCellRect), std::end(gVisibleCellRect), 0);
  }
  // The flag is global and outlives the fixture, so a value raised by Walk would otherwise reach
  // the next test.
  void TearDown() override { ViewUnchangedFlag = 0; }

  // Puts the thing on the cell one step north-east of the unit and walks the unit onto it.
  static MapCoord ThingAhead(const cUnit& unit, int32_t thing) {
    // This places the thing and returns its cell without moving the unit; Walk makes the step. The
    // cell is worked out from the unit's present position, so call it before walking.
    const MapCoord at = fixtures::Stepped({unit.cellX, unit.cellY}, 0, 1);
    gWorld.mapa.Cell(at.x, at.y).contents.thing = static_cast<int16_t>(thing);
    return at;
  }
  static void Walk(cUnit& unit) {
    // Raised before the step, so that a 0 afterwards can only come from the step itself.
    ViewUnchangedFlag = 1;
    unit.SetMicroOpNow(5, 0, 0, 2000);
    // The handler of operation 5 is called directly, without the unit's own tick. The limit of 20
    // keeps a step that does not finish from hanging the test; the check for 255 below then fails.
    for (int32_t tick = 0; tick < 20 && unit.microOp.code == 5; ++tick)
      gUnitMicroOpTable[unit.GetUnitKind()][5](unit, unit.microOp, 0);
    EXPECT_EQ(unit.microOp.code, 255);
  }
  static int32_t Thing(MapCoord at) { return gWorld.mapa.Cell(at.x, at.y).contents.thing; }
  // The effect definition of the shot started last at the cell, -1 for none.
  static int32_t LastEffectAt(MapCoord at) {
    // The first match is returned, so the answer is the newest effect as long as Shots() lists the
    // newest first. Positions are cut to whole cells, and the pointer difference turns the
    // definition into its index.
    for (cShot* shot : FightWorld::Shots())
      if (static_cast<int32_t>(shot->flight.x) == at.x && static_cast<int32_t>(shot->flight.y) == at.y)
        return static_cast<int32_t>(shot->definition - gWorld.efects.definitions);
    return -1;
  }
  static cPlayer& Player(int32_t slot) { return *gGame.Players[slot]; }
};

TEST_F(PickupTest, MoneyPickupsPayTheOwnerFromTheUnitsGeneratorAndVanish) {
  struct Case {
    int32_t thing, base;
  } cases[] = {{109, 20}, {110, 30}, {111, 10}, {112, 1}};
  int32_t x = 10;
  for (const Case& c : cases) {
    cUnit& unit = *world.Create(kWalker, x, 30, 0);
    // The units stay on the map, so each case gets its own stretch of the row and its effects
    // cannot be mistaken for those of another.
    x += 4;
    const MapCoord at = ThingAhead(unit, c.thing);
    const int32_t money = Player(1).Penize;
    // Taken before the walk because the pickup itself draws from this seed. For thing 109 a draw
    // of 123 pays 20 + 123 % 10 = 23.
    const int32_t draw = Draw(unit.randomSeed);
    Walk(unit);
    EXPECT_EQ(unit.cellX, at.x);
    EXPECT_EQ(Player(1).Penize - money, c.base + draw % 10) << c.thing;
    EXPECT_EQ(Thing(at), 0) << c.thing;
    EXPECT_EQ(LastEffectAt(at), 24) << c.thing;
    EXPECT_EQ(ViewUnchangedFlag, 0) << c.thing;
  }
}

TEST_F(PickupTest, LargeWalkersAndFlyersTriggerNothing) {
  cUnit* large = world.Create(WalkWorld::kLarge, 20, 30, 0);
  ASSERT_NE(large, nullptr);
  const MapCoord at = ThingAhead(*large, 110);
  const int32_t money = Player(1).Penize;
  Walk(*large);
  // Shows that the unit did reach the row of the thing, so the untouched thing was ignored and not
  // missed.
  EXPECT_EQ(large->cellY, at.y);
  EXPECT_EQ(Thing(at), 110);

  world.Row(kFlyer, world.small).Air_unit = 1;
  cUnit* flyer = world.Create(kFlyer, 40, 30, 0);
  ASSERT_NE(flyer, nullptr);
  flyer->flight.subX = flyer->flight.subY = 0;
  flyer->flightRamp = 1.0f;
  const MapCoord below = ThingAhead(*flyer, 110);
  flyer->SetMicroOpNow(1, PackCell(below.x, below.y), 0, 0);
  // Operation 1 starts the flight toward the cell. The loop then repeats operation 5 while the
  // stepper is active, three times at most.
  gUnitMicroOpTable[2][1](*flyer, flyer->microOp, 0);
  for (int32_t walk = 0; walk < 3 && flyer->flight.stepper.active != 0; ++walk)
    Walk(*flyer);
  EXPECT_EQ(flyer->cellY, below.y);
  EXPECT_EQ(Thing(below), 110);
  // The money was read before both units moved, so this one check covers the large walker and the
  // flyer.
  EXPECT_EQ(Player(1).Penize, money);
}

TEST_F(PickupTest, TheHealingPotionHealsAWoundedHumanAThirdAndOnlyThenVanishes) {
  // With a maximum of 90 a third is 30, so 40 lives become 70. A human at full health and a
  // wounded non-human leave the potion lying, with no effect played.
  struct Case {
    int32_t lives;
    bool human;
    int32_t livesAfter;
    bool taken;
  } cases[] = {{40, true, 70, true}, {90, true, 90, false}, {40, false, 40, false}};
  int32_t x = 10;
  for (const Case& c : cases) {
    gGame.PersonTypes[kWalker]->Typ_human = c.human ? 1 : 0;
    cUnit& unit = *world.Create(kWalker, x, 30, 0);
    x += 4;
    unit.soldier->BaseProps.properties[2] = 90;
    unit.soldier->CurrentProps.properties[2] = c.lives;
    const MapCoord at = ThingAhead(unit, 177);
    ViewUnchangedFlag = 1; // whatever an earlier step left
    Walk(unit);
    EXPECT_EQ(unit.soldier->CurrentProps.properties[2], c.livesAfter) << c.lives << c.human;
    EXPECT_EQ(Thing(at), c.taken ? 0 : 177) << c.lives << c.human;
    EXPECT_EQ(LastEffectAt(at), c.taken ? 22 : -1) << c.lives << c.human;
    EXPECT_EQ(ViewUnchangedFlag, c.human && c.lives < 90 ? 0 : 1);
  }
}

// A third of 30 is 10: 10 becomes 20, while 25 would reach 35 and stops at 30. A unit already at
// 30 leaves the potion.
TEST_F(PickupTest, TheManaPotionGivesAThirdOfTheMaximumCapped) {
  struct Case {
    int32_t mana;
    int32_t manaAfter;
    bool taken;
  } cases[] = {{10, 20, true}, {25, 30, true}, {30, 30, false}};
  int32_t x = 10;
  for (const Case& c : cases) {
    cUnit& unit = *world.Create(kWalker, x, 30, 0);
    x += 4;
    unit.soldier->BaseProps.properties[10] = 30;
    unit.soldier->CurrentProps.properties[10] = c.mana;
    const MapCoord at = ThingAhead(unit, 178);
    Walk(unit);
    EXPECT_EQ(unit.soldier->CurrentProps.properties[10], c.manaAfter) << c.mana;
    EXPECT_EQ(Thing(at), c.taken ? 0 : 178) << c.mana;
    EXPECT_EQ(LastEffectAt(at), c.taken ? 23 : -1) << c.mana;
  }
}

TEST_F(PickupTest, TheButtonCallsPressButtonOfTheMapScriptOrMakesAnEmergencySave) {
  fixtures::TempDirectory dir;
  // Static, because the saver's lambda captures nothing and so could not reach an ordinary local.
  // It is zeroed separately since the initialiser runs once per program.
  static int saves;
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  dir.WriteFile("tlacitka.scr", "variable presses := 0;\nvariable who := 0;\n"
                                "function PressButton(u) { presses := presses + 1; who := u; }\n"
                                "function Presses() { return presses; }\nfunction Who() { return who; }\n");
  gScriptFileGlobals.ScriptFile = "tlacitka";
  cUnit& unit = *world.Create(kWalker, 10, 30, 0);
  const MapCoord at = ThingAhead(unit, 227);
  Walk(unit);
  // Opening the script again has to give the instance that the button called, otherwise its
  // counters would still be at their starting values.
  cRefPtr<ScriptScript> script = OpenScriptFile("tlacitka.scr");
  ASSERT_TRUE(script);
  ScriptConstant result;
  script->CallFunction("Presses", &result, nullptr);
  EXPECT_EQ(result.intValue, 1);
  script->CallFunction("Who", &result, nullptr);
  EXPECT_EQ(result.objectValue.Get(), &unit);
  EXPECT_EQ(LastEffectAt(at), 18);
  EXPECT_EQ(Thing(at), 227) << "the button stays";
  EXPECT_EQ(saves, 0);

  // No script of this name was written to the directory, so opening it fails.
  gScriptFileGlobals.ScriptFile = "chybi";
  cUnit& other = *world.Create(kWalker, 20, 30, 0);
  const MapCoord there = ThingAhead(other, 227);
  Walk(other);
  EXPECT_EQ(saves, 1) << "a map script that does not open makes an emergency save";
  EXPECT_EQ(LastEffectAt(there), 18) << "and the effect still plays";
  EXPECT_EQ(other.microOp.code, 255);

  gScriptFileGlobals.ScriptFile.clear();
  ClearCompiledScriptCache();
  SetEmergencySaver({});
}

// In a network game the bag goes to a worker of any player that no computer plays: the same
// answer on every computer, where the console player differs.
TEST_F(PickupTest, AWorkerOfTheConsolePlayerTakesABagAndBecomesALoadedWorker) {
  // A local object that the person types point to, so those pointers must be cleared before the
  // function returns.
  cRaceType race;
  race.Id_Work = kWalker;
  race.Id_WorkBag = kLoaded;
  world.Row(kLoaded, world.small).Race = &race;
  gGame.PersonTypes[kWalker]->Race = &race;
  world.map.AddPlayer(2).Control.flag = 0;
  int fakeSession = 0;
  // Without a session the owner must be player 1, the console player. With one, the computer flag
  // decides instead: player 2 takes the bag with flag 0, and even player 1 is refused with flag 1.
  // A worker already loaded takes none.
  struct Case {
    bool network;
    int32_t owner;
    uint8_t computer;
    int32_t type;
    bool taken;
  } cases[] = {{false, 1, 0, kWalker, true}, {false, 2, 0, kWalker, false}, {true, 2, 0, kWalker, true},
               {true, 2, 1, kWalker, false}, {false, 1, 0, kLoaded, false}, {true, 1, 1, kWalker, false}};
  int32_t x = 6;
  for (const Case& c : cases) {
    // Serves purely as a non-null pointer that marks a network game; it must not be read through,
    // as it points to a plain int.
    gWorld.session = c.network ? reinterpret_cast<net::NetSession*>(&fakeSession) : nullptr;
    Player(c.owner).Control.flag = c.computer;
    cUnit& unit = *world.Create(c.type, x, 30, 0, 25, c.owner);
    x += 4;
    // Starts at a nonzero value so that the 0 expected after taking the bag proves a reset.
    unit.soldier->CurrentProps.properties[22] = 7;
    // x has already moved on, so it is 10, 14, 18 and so on here, which alternates between things
    // 350 and 351.
    const MapCoord at = ThingAhead(unit, x % 8 == 2 ? 350 : 351);
    const int32_t draw = Draw(unit.randomSeed);
    Walk(unit);
    const std::string label = std::to_string(c.network) + " " + std::to_string(c.owner) + " " +
                              std::to_string(c.computer) + " " + std::to_string(c.type);
    EXPECT_EQ(Thing(at) == 0, c.taken) << label;
    EXPECT_EQ(unit.soldier->PersonRow->Id, c.taken ? kLoaded : c.type) << label;
    if (c.taken) {
      // The load is 40 to 49, using the draw predicted before the walk: a draw of 123 gives 43.
      EXPECT_EQ(unit.soldier->CurrentProps.properties[21], 40 + draw % 10) << label;
      EXPECT_EQ(unit.soldier->CurrentProps.properties[22], 0) << label;
    }
  }
  gWorld.session = nullptr;
  Player(1).Control.flag = 0;
  gGame.PersonTypes[kWalker]->Race = nullptr;
  gGame.PersonTypes[kLoaded]->Race = nullptr;
}

TEST_F(PickupTest, TheEffectTriggerPlaysItsEffectAndOtherThingsDoNothing) {
  cUnit& unit = *world.Create(kWalker, 10, 30, 0);
  const MapCoord at = ThingAhead(unit, 388);
  const uint32_t seed = unit.randomSeed;
  ViewUnchangedFlag = 1; // whatever an earlier step left
  Walk(unit);
  EXPECT_EQ(LastEffectAt(at), 62);
  EXPECT_EQ(Thing(at), 388);
  EXPECT_EQ(ViewUnchangedFlag, 1) << "the trigger leaves the view as it is";

  cUnit& other = *world.Create(kWalker, 20, 30, 0);
  const MapCoord there = ThingAhead(other, 113);
  Walk(other);
  EXPECT_EQ(LastEffectAt(there), -1);
  EXPECT_EQ(Thing(there), 113);
  // The first unit's seed is unchanged, so playing the trigger's effect took no draw from its
  // generator.
  EXPECT_EQ(unit.randomSeed, seed);
}

} // namespace

}  // namespace unitpickups_tests
