// Buildings that turn into units: the debris walk, the flying soldier with its start in the air
// and its lift, the owner's behaviour mode, a full unit table, the two effects whose end makes
// the unit, and the fixed scale of network games.
#include "Kelmarod/house.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/unitmachine.h"
#include "fixtures/fightworld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::FightWorld;
using fixtures::Stepped;

// The person types that the conversions make: BuildingDestroyedShots makes 2 and
// BuildingDestroyedShots2 makes 21 at once, while 12 and 31 appear when effect 42 or 91 ends.
constexpr int32_t kFlyingType = 2;
constexpr int32_t kSecondFlyingType = 21;
constexpr int32_t kNestCreature = 12;
constexpr int32_t kSummoned = 31;

// One step of the linear congruential generator, worked out apart from the game's code. Unsigned
// arithmetic lets the product wrap, and the mask keeps 15 bits: seed 1 gives 2745024, shifted
// right by 16 that is 41.
int32_t Draw(uint32_t seed) { return static_cast<int32_t>(((seed * 214013u + 2531011u) >> 16) & 0x7FFF); }

// Pointer subtraction gives the index in the effect table, so the shot's definition must point
// into that table.
int32_t EffectOf(const cShot& shot) {
  return static_cast<int32_t>(shot.definition - gWorld.efects.definitions);
}

struct ConversionTest : testing::Test {
  FightWorld world;
  int fakeSession = 0;

  void SetUp() override {
    // The made types need person rows marked as air units before a conversion runs; the tests rely
    // on their flight heights and altitudes.
    for (int32_t type : {kFlyingType, kSecondFlyingType, kNestCreature, kSummoned})
      world.Row(type, world.small).Air_unit = 1;
    world.map.AddTown(1, 1);
    // The flag sets player 2 apart from player 1: a soldier made for it starts with behaviour mode
    // 0 instead of 1.
    world.map.AddPlayer(2).Control.flag = 1;
    world.map.AddTown(2, 2);
    for (int32_t id : {42, 91}) {
      gWorld.efects.definitions[id].Id = id;
      gWorld.efects.definitions[id].loaded = 1;
    }
  }
  // The world is global and outlives the fixture, so whatever a test changed there is put back.
  // The shots go first because they point into the effect definitions that are reset next.
  void TearDown() override {
    gWorld.shots.RemoveAll();
    for (int32_t id : {42, 91})
      gWorld.efects.definitions[id] = sEffectDefinition();
    gWorld.zoom.tileWidth = 32;
    gWorld.session = nullptr;
    gWorld.ReleaseMessageBuffers();
  }
  // The session is the address of a plain int. It serves as a non-null pointer that marks a
  // network game, so nothing on the tested paths may read through it.
  void NetworkGame() {
    gWorld.session = reinterpret_cast<net::NetSession*>(&fakeSession);
    gWorld.ResetOutgoing();
  }

  // A finished building of a type (a row of the test's table, which ends before the ids of the
  // game's converting types; the operations do not read the type) whose picture has the footprint: w rows
  // toward north-west of h cells toward north-east.
  cUnit& Building(int32_t typeId, int32_t x, int32_t y, int8_t w, int8_t h, int32_t town = 1) {
    // The picture's id comes from the type: 68 gives 978, 46 gives 976, 45 gives 975 and 55 gives
    // 985. Types that differ by a multiple of 20 would share one picture, and with it one
    // footprint. A second call with the same type defines its picture again.
    sObjectDefinition& picture = world.map.Define(970 + typeId % 20, 2, false, w, h);
    cBuildingType& type = world.map.DefineBuildingType(typeId, &picture);
    type.Zivotu = 100;
    type.Doba = 60;
    const int32_t slot = gWorld.objekty.CreateBuilding(x, y, typeId, town, 1, 0);
    EXPECT_NE(slot, 0);
    return gWorld.objekty.units[slot];
  }
  // Picks out effects 107 to 109 and keeps the order of the shot list, in which the latest shot
  // comes first. The piece started first is therefore at the back.
  static std::vector<cShot*> Debris() {
    std::vector<cShot*> out;
    for (cShot* shot : FightWorld::Shots())
      if (EffectOf(*shot) >= 107 && EffectOf(*shot) <= 109)
        out.push_back(shot);
    return out;
  }
  // The live soldiers of a person type.
  static std::vector<cUnit*> SoldiersOf(int32_t type) {
    std::vector<cUnit*> out;
    for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
      cUnit& unit = gWorld.objekty.units[slot];
      // Buildings share the unit table and have no soldier part, so that pointer is tested before
      // the person row is read.
      if (unit.IsAlive() && unit.soldier != nullptr && unit.soldier->PersonRow->Id == type)
        out.push_back(&unit);
    }
    return out;
  }
  // Direction 0 is north-east and 6 is north-west. The halves round down: a 4 x 3 footprint gives
  // one step north-east and two north-west, and a 1 x 1 footprint stays on its anchor.
  static MapCoord Centre(MapCoord anchor, int32_t w, int32_t h) {
    return Stepped(Stepped(anchor, 0, h / 2), 6, w / 2);
  }
};

TEST_F(ConversionTest, TheDebrisOfOneBuildingShareADefinitionAndFollowTheFourEdges) {
  cUnit& house = Building(68, 20, 30, 4, 3);
  // Predicted before the call, which draws from this seed and removes the house. One draw modulo 3
  // chooses 107, 108 or 109 for the whole building.
  const int32_t definition = 107 + Draw(house.randomSeed) % 3;
  house.BuildingDestroyedShots();
  const std::vector<cShot*> debris = Debris();
  // Edges along north-east of 3 stops each, along north-west of 4 - 2.
  ASSERT_EQ(debris.size(), 10u);
  for (const cShot* shot : debris) {
    EXPECT_EQ(EffectOf(*shot), definition);
    EXPECT_GE(shot->flight.offsetX, -64.0f);
    EXPECT_LE(shot->flight.offsetX, 63.0f);
    EXPECT_GE(shot->flight.offsetY, -64.0f);
    EXPECT_LE(shot->flight.offsetY, 63.0f);
  }
  EXPECT_FALSE(house.IsAlive());
  // The first stop of the first edge is the anchor itself, started first.
  EXPECT_EQ(static_cast<int32_t>(debris.back()->flight.x), 20);
  EXPECT_EQ(static_cast<int32_t>(debris.back()->flight.y), 30);
}

TEST_F(ConversionTest, AOneCellBuildingGetsDebrisOnlyOnItsTwoNorthEastEdges) {
  cUnit& house = Building(46, 20, 30, 1, 1);
  house.BuildingDestroyedShots2();
  const std::vector<cShot*> debris = Debris();
  // Each north-east edge has h = 1 stop, and w - 2 is negative, so the north-west edges add none.
  // The second edge starts w steps north-west of the anchor, here one cell outside the footprint.
  ASSERT_EQ(debris.size(), 2u);
  const MapCoord west = Stepped({20, 30}, 6, 1);
  EXPECT_EQ(static_cast<int32_t>(debris[1]->flight.x), 20);
  EXPECT_EQ(static_cast<int32_t>(debris[1]->flight.y), 30);
  EXPECT_EQ(static_cast<int32_t>(debris[0]->flight.x), west.x);
  EXPECT_EQ(static_cast<int32_t>(debris[0]->flight.y), west.y);
  const std::vector<cUnit*> made = SoldiersOf(kSecondFlyingType);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->cellX, 20);
  EXPECT_EQ(made[0]->cellY, 30);
}

TEST_F(ConversionTest, TheSoldierRisesFromTheCentreAndIsLiftedToItsAltitude) {
  // Rows 0 to 29 are raised. The anchor in row 31 stays low, while the centre, three steps further
  // up, lies on the high ground.
  for (int32_t x = 0; x < 64; ++x)
    for (int32_t y = 0; y < 30; ++y)
      world.map.Cell(x, y).terrain.height = 2;
  cUnit& house = Building(68, 20, 31, 4, 3);
  const MapCoord anchor{20, 31};
  const MapCoord centre = Centre(anchor, 4, 3);
  int32_t level = 0;
  // The start height is measured from the anchor's ground, so the difference of the corner codes
  // enters it at 4 per unit on top of 20. The test does not use the level that the calls fill in.
  const int32_t code = gWorld.mapa.TerrainCornerCode(anchor.x, anchor.y, level) -
                       gWorld.mapa.TerrainCornerCode(centre.x, centre.y, level);
  ASSERT_GT(code, 0) << "the anchor lies at the foot of the higher ground, the centre on it";
  house.BuildingDestroyedShots();
  const std::vector<cUnit*> made = SoldiersOf(kFlyingType);
  ASSERT_EQ(made.size(), 1u);
  cUnit& soldier = *made[0];
  EXPECT_EQ(soldier.cellX, centre.x);
  EXPECT_EQ(soldier.cellY, centre.y);
  EXPECT_EQ(soldier.soldier->OwnerPlayer, gGame.Players[1].Get());
  EXPECT_EQ(soldier.flight.height, static_cast<float>(code * 4 + 20));
  EXPECT_EQ(soldier.flight.climb, 10.0f);
  EXPECT_EQ(soldier.flight.stopHeight, cMapa::FlightAltitudeAt(centre.x, centre.y));
  EXPECT_EQ(soldier.flight.offsetX, 5.0f);
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kDropByte], 1);
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kDropByte + 1], 1);
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kPatrolByte], 0) << "a dropped soldier does not patrol";
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kEscortByte], 0);
  EXPECT_EQ(gWorld.mapa.Cell(centre.x, centre.y).contents.occupant, static_cast<int16_t>(soldier.slotIndex));
  ASSERT_NE(soldier.footprintCount, 0u);

  // While the climb lasts, a tick adds exactly 10. The tick that reaches the flight altitude sets
  // the height to it and clears the climb, so that shorter last step is left out of the check
  // inside the loop. The limit of 100 ends the test if the climb never stops.
  float last = soldier.flight.height;
  int32_t updates = 0;
  for (; updates < 100 && soldier.flight.climb != 0.0f; ++updates) {
    soldier.commands.stopIdle = 1;
    WorldTick();
    if (soldier.flight.climb != 0.0f) {
      EXPECT_EQ(soldier.flight.height, last + 10.0f);
      last = soldier.flight.height;
    }
  }
  EXPECT_GT(updates, 2);
  EXPECT_EQ(soldier.flight.height, cMapa::FlightAltitudeAt(centre.x, centre.y));
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kDropByte], 0);
  EXPECT_EQ(soldier.behaviour.bytes[AICommand::kDropByte + 1], 0);
  EXPECT_LT(soldier.flight.offsetX, 5.0f * 0.9f);
  // Up in the air the soldier no longer stands on the ground cell it rose from.
  EXPECT_EQ(soldier.footprintCount, 0u);
  EXPECT_NE(gWorld.mapa.Cell(centre.x, centre.y).contents.occupant, static_cast<int16_t>(soldier.slotIndex));
}

// A network game scales the flight offset by the fixed tile width, not the local zoom.
TEST_F(ConversionTest, TheOwnerChoosesTheBehaviourAndTheScaleIsFixedInANetworkGame) {
  // The offset is 5 at a tile width of 32 and grows with the local zoom: 5 x 64 / 32 = 10. With a
  // session it stays 5 even at 64. The loop does not clear the session, so the network case has to
  // come last.
  struct Case {
    int32_t town;
    int32_t tileWidth;
    bool network;
    uint32_t mode, setting;
    float offset;
  } cases[] = {{1, 32, false, 1, 2, 5.0f},
               {2, 32, false, 0, 1, 5.0f},
               {1, 64, false, 1, 2, 10.0f},
               {1, 64, true, 1, 2, 5.0f}};
  int32_t x = 10;
  for (const Case& c : cases) {
    gWorld.zoom.tileWidth = c.tileWidth;
    if (c.network)
      NetworkGame();
    cUnit& house = Building(68, x, 30, 2, 2, c.town);
    const MapCoord centre = Centre({x, 30}, 2, 2);
    x += 10;
    house.BuildingDestroyedShots();
    // Soldiers of the earlier cases are still alive, so the new one is found by its cell. Moving x
    // by 10 for each case keeps those cells apart.
    const cUnit* soldier = nullptr;
    for (const cUnit* unit : SoldiersOf(kFlyingType))
      if (unit->cellX == centre.x && unit->cellY == centre.y)
        soldier = unit;
    ASSERT_NE(soldier, nullptr);
    EXPECT_EQ(soldier->behaviour.mode, c.mode) << c.town;
    EXPECT_EQ(soldier->behaviour.RestoreUsePolicy, c.setting) << c.town;
    EXPECT_EQ(soldier->flight.offsetX, c.offset) << c.tileWidth << c.network;
  }
}

// The console player may remember the ground as it was; every computer of a network game reads
// the live terrain instead, which they share.
TEST_F(ConversionTest, ANetworkGameStartsTheSoldierAndTheEffectFromTheLiveTerrain) {
  const MapCoord anchor{20, 31};
  MapCoord north;
  gWorld.mapa.StepDirection(north, anchor.x, anchor.y, kDirN, 1);
  // The live ground stays flat and only the remembered height is raised, so a start height above
  // the flat value shows which of the two was read.
  MapCell& remembered = world.map.Cell(north.x, north.y);
  remembered.fogged = 1;
  remembered.rememberedTerrain.height = 3;
  struct Case {
    bool network;
    bool raised;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    gWorld.zoom.tileWidth = 64;
    if (c.network)
      NetworkGame();
    cUnit& house = Building(68, anchor.x, anchor.y, 2, 2);
    house.BuildingDestroyedShots();
    const std::vector<cUnit*> made = SoldiersOf(kFlyingType);
    ASSERT_FALSE(made.empty());
    const float height = made.back()->flight.height;
    EXPECT_EQ(height > 20.0f, c.raised) << c.network;
    EXPECT_EQ(height == 20.0f, !c.raised) << c.network;
    // The same anchor is used again for the nest and for the next case, so the soldier has to
    // leave the map first.
    made.back()->Remove();

    cUnit& nest = Building(45, anchor.x, anchor.y, 2, 2);
    nest.BuildingDestroyedShots3();
    std::vector<cShot*> shots;
    for (cShot* shot : FightWorld::Shots())
      if (EffectOf(*shot) == 42)
        shots.push_back(shot);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->flight.height > 3.0f, c.raised) << c.network;
    // The climb of 20 belongs to a tile width of 32; at 64 it doubles to 40 unless a session fixes
    // the scale.
    EXPECT_EQ(shots[0]->flight.climb, c.network ? 20.0f : 40.0f)
        << "the rise scales with the zoom only locally";
    gWorld.shots.RemoveAll();
    gWorld.session = nullptr;
  }
}

TEST_F(ConversionTest, AFullUnitTableRemovesTheBuildingAndMakesNoSoldier) {
  cUnit& house = Building(68, 20, 30, 2, 2);
  // The house is created first because it needs a free slot itself. After this loop no slot is
  // free, and the slot of the house does not serve the soldier either.
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot)
    if (gWorld.objekty.units[slot].inUse == 0 && gWorld.objekty.units[slot].flags == 0)
      world.map.Slot(slot).inUse = 1;
  house.BuildingDestroyedShots();
  EXPECT_FALSE(house.IsAlive());
  EXPECT_TRUE(SoldiersOf(kFlyingType).empty());
  // A 2 x 2 footprint has two stops on each north-east edge and 2 - 2 = 0 on the others, which
  // makes four.
  EXPECT_EQ(Debris().size(), 4u) << "the debris fly all the same";
}

TEST_F(ConversionTest, TheTwoEffectsCarryTheOwnerInTheirTagAndMakeTheUnitWhenTheyEnd) {
  cUnit& nest = Building(45, 20, 30, 2, 2, 2);
  const MapCoord centre = Centre({20, 30}, 2, 2);
  nest.BuildingDestroyedShots3();
  EXPECT_FALSE(nest.IsAlive());
  std::vector<cShot*> shots = FightWorld::Shots();
  ASSERT_EQ(shots.size(), 1u);
  cShot& egg = *shots[0];
  EXPECT_EQ(EffectOf(egg), 42);
  // The owner's player number sits above the low 16 bits, so player 2 gives 131072. The building
  // is gone by the time the effect ends, and the tag still tells whose unit to make.
  EXPECT_EQ(egg.tag, 2 << 16);
  EXPECT_EQ(static_cast<int32_t>(egg.flight.x), centre.x);
  EXPECT_EQ(static_cast<int32_t>(egg.flight.y), centre.y);
  // On flat ground (0 - 7) x 4 + (7 - 0) x 4 + 3.
  EXPECT_EQ(egg.flight.height, 3.0f);
  EXPECT_EQ(egg.flight.climb, 20.0f);
  gWorld.shots.EndShot(egg.slot);
  std::vector<cUnit*> hatched = SoldiersOf(kNestCreature);
  ASSERT_EQ(hatched.size(), 1u);
  EXPECT_EQ(hatched[0]->soldier->OwnerPlayer, gGame.Players[2].Get());

  cUnit& circle = Building(55, 40, 30, 3, 3, 1);
  circle.BuildingDestroyedShots4();
  EXPECT_FALSE(circle.IsAlive());
  shots = FightWorld::Shots();
  // A single shot here also shows that the egg left the list when it ended.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(EffectOf(*shots[0]), 91);
  EXPECT_EQ(shots[0]->tag, 1 << 16);
  const MapCoord middle = Centre({40, 30}, 3, 3);
  EXPECT_EQ(static_cast<int32_t>(shots[0]->flight.x), middle.x);
  gWorld.shots.EndShot(shots[0]->slot);
  hatched = SoldiersOf(kSummoned);
  ASSERT_EQ(hatched.size(), 1u);
  EXPECT_EQ(hatched[0]->soldier->OwnerPlayer, gGame.Players[1].Get());
  EXPECT_EQ(hatched[0]->cellX, middle.x);
  EXPECT_EQ(hatched[0]->cellY, middle.y);
}

TEST_F(ConversionTest, AUnitWithoutABuildingPartIsLeftAlone) {
  cUnit* soldier = world.Create(fixtures::WalkWorld::kWalker, 20, 30);
  ASSERT_NE(soldier, nullptr);
  // An unchanged seed shows that the four operations return before their first random draw, not
  // merely that they start no shot.
  const uint32_t seed = soldier->randomSeed;
  soldier->BuildingDestroyedShots();
  soldier->BuildingDestroyedShots2();
  soldier->BuildingDestroyedShots3();
  soldier->BuildingDestroyedShots4();
  EXPECT_TRUE(soldier->IsAlive());
  EXPECT_TRUE(FightWorld::Shots().empty());
  EXPECT_EQ(soldier->randomSeed, seed);
}

} // namespace
