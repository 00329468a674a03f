// The end of a shot: the follow-up copy, staying records with and without a fade, the creatures
// of the impact table, the meteor and its light, the growth, the tower arrow's debris, the
// building raised over its markers, and the person a tag names.
#include "shotworld.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "SGO/worldservices.h"
#include "ai/taccmdform.h"
#include "ai/tacticalgroup.h"
#include "platform/debugoutput.h"

#include <memory>
#include <utility>

namespace shotend_tests {

namespace {

using namespace shotworld;

// The hooks installed in SetUp are lambdas without captures. What they collect therefore lives
// outside the fixture, and SetUp has to empty both containers for each test.
std::string gDebugText;
std::vector<cUnit*> gReported;

// The fixture swaps parts of the global game for its own and keeps the previous values. Anything
// replaced in SetUp needs its counterpart in TearDown, or the next test would run with this one's
// tables and hooks.
struct ShotEndTest : ShotWorld {
  platform::DebugOutputSink previousSink = nullptr;
  WorldServices savedServices;
  int32_t savedSpellCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedSpells;

  void SetUp() override {
    ShotWorld::SetUp();
    gDebugText.clear();
    gReported.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
    // The exchange installs an empty set of services, so soldierCreated is the one service
    // connected while these tests run.
    savedServices = std::exchange(gWorldServices, WorldServices());
    gWorldServices.soldierCreated = [](cUnit& unit) { gReported.push_back(&unit); };
    map.AddPlayer(3);
    // Most of these types are the creatures that the impact definitions name themselves. 33 is the
    // one the tests put in add_Person, and 17 the one they put in a tag.
    for (int32_t type : {6, 8, 12, 13, 14, 15, 17, 23, 26, 28, 31, 33})
      map.DefinePersonType(type);
    savedSpellCount = std::exchange(gGame.SpellTypeCount, 40);
    // The array has one entry more than SpellTypeCount, because ids run from 0 to 40 inclusive and
    // each row sits at the index equal to its id.
    savedSpells = std::exchange(gGame.SpellTypes, std::make_unique<cRefPtr<cSpellType>[]>(41));
    for (int32_t id = 0; id <= 40; ++id) {
      gGame.SpellTypes[id] = AdoptRef(new cSpellType);
      gGame.SpellTypes[id]->Id = id;
    }
  }
  void TearDown() override {
    gGame.SpellTypes = std::move(savedSpells);
    gGame.SpellTypeCount = savedSpellCount;
    gWorldServices = savedServices;
    platform::SetDebugOutputSink(previousSink);
    // Light sources and tactical groups belong to the global world and game. They are emptied here
    // so that none is left for the next test to count.
    gWorld.lightSources.clear();
    gGame.TacticalGroups.clear();
    ShotWorld::TearDown();
  }
  // The unit standing on a cell, none when it is free.
  cUnit* UnitAt(int32_t x, int32_t y) {
    // A positive occupant is an index into the unit table and 0 is a free cell. Anything not
    // positive is reported as no unit.
    const int32_t n = map.Cell(x, y).contents.occupant;
    return n > 0 ? &gWorld.objekty.units[n] : nullptr;
  }
  // Gives -1 when there is no unit or when the unit is not a soldier, so a comparison with a
  // person id fails cleanly and does not follow a null pointer.
  static int32_t PersonOf(const cUnit* unit) {
    return unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow->Id : -1;
  }
};

// ---- follow-up and staying --------------------------------------------------------------------

TEST_F(ShotEndTest, TheFollowUpCopiesTheRecordAndStartsAfresh) {
  map.DefinePersonType(2, true);
  cUnit& flyer = world.Soldier(5, 10, 10, 1, 2);
  cUnit& caster = world.Soldier(6, 11, 11, 1);
  sEffectDefinition& d = Define(50, 6);
  d.next_id_ef = 51;
  sEffectDefinition& next = Define(51);
  next.Cas = 120;
  next.Alpha = 77;
  next.Vrstva = 2;
  // The values set on this record fall into two groups. Tag, seed, draw mode, tint and direction
  // must reach the follow-up; frame, damage, source, heading and the unit hit must not. Distinct
  // non-zero values make a field in the wrong group visible.
  cShot& shot = Effect(50, 40, 40);
  shot.frame = 3;
  shot.backwards = 1;
  shot.damage = 9;
  shot.source = &caster;
  shot.tag = 1234;
  shot.seed = 99;
  shot.drawMode = 2;
  shot.tintA = 4;
  shot.flight.heading = 45;
  shot.flight.hitUnit = &flyer;
  // The unit lists its attached shots by slot number. When the record is replaced, that number has
  // to be exchanged too, otherwise the unit would go on naming a slot that is free.
  flyer.attachedShots.push_back(static_cast<uint32_t>(shot.slot));
  shot.attachList = &flyer.attachedShots;
  // The slot is read before the call, since ending the shot sets the record's own slot to 0.
  const int32_t ended = shot.slot;

  // The result tells three outcomes apart: a positive number is the follow-up's slot after the old
  // record was removed, a negative one is the follow-up's slot while the old record stays, and 0
  // means that no follow-up was made.
  const int32_t result = shots.EndShot(ended);
  ASSERT_GT(result, 0);
  EXPECT_EQ(shots.shots[ended].slot, 0) << "the ending record is removed";
  const cShot& copy = shots.shots[result];
  EXPECT_EQ(copy.definition, &next);
  EXPECT_EQ(copy.tag, 1234);
  EXPECT_EQ(copy.seed, 99);
  EXPECT_EQ(copy.drawMode, 2);
  EXPECT_EQ(copy.tintA, 4.0f);
  EXPECT_EQ(copy.backwards, 1);
  EXPECT_EQ(copy.frame, 0);
  EXPECT_EQ(copy.damage, 0);
  EXPECT_FALSE(copy.source.IsValid());
  // Alpha and layer come from the follow-up's own definition (77 and 2), not from the record that
  // ended. The timer period of 120 checked below is that definition's Cas in the same way.
  EXPECT_EQ(copy.alpha, 77.0f);
  EXPECT_EQ(copy.layer, 2);
  EXPECT_EQ(copy.flight.heading, 0.0f);
  EXPECT_FALSE(copy.flight.hitUnit.IsValid());
  EXPECT_EQ(copy.flight.shot, &copy);
  EXPECT_EQ(copy.flight.x, 40.0f);
  ASSERT_TRUE(copy.timer);
  EXPECT_EQ(copy.timer->DueTime - copy.timer->StartTime, 120);
  EXPECT_EQ(copy.timer->tag, result);
  EXPECT_EQ(flyer.attachedShots, std::vector<uint32_t>{static_cast<uint32_t>(result)});
  EXPECT_TRUE(Listed(copy, 40, 40));
  EXPECT_EQ(shots.shots[0].next, &copy) << "linked at the head";

  // A follow-up outside the table is not made; the shot still ends.
  d.next_id_ef = 300;
  cShot& other = Effect(50, 41, 40);
  const int32_t slot = other.slot;
  EXPECT_EQ(shots.EndShot(slot), 0);
  EXPECT_EQ(shots.shots[slot].slot, 0);
}

TEST_F(ShotEndTest, AStayingRecordStopsItsStepsUnlessItFades) {
  sEffectDefinition& still = Define(52, 4);
  still.Zustat = 1;
  still.Jen_Jednou = 1;
  cShot& shot = Effect(52, 40, 40);
  EXPECT_EQ(shots.EndShot(shot.slot), 0);
  // The table was empty, so the shot had taken slot 1. The unchanged number shows that the record
  // was not freed.
  EXPECT_EQ(shot.slot, 1) << "stays";
  EXPECT_FALSE(shot.timer);
  const int32_t steps = shot.stepCount;
  gGame.Timers.AdvanceMsClock(400);
  EXPECT_EQ(shot.stepCount, steps) << "steps no more";

  // With a follow-up: minus its slot.
  still.next_id_ef = 53;
  Define(53);
  cShot& second = Effect(52, 41, 40);
  const int32_t result = shots.EndShot(second.slot);
  EXPECT_LT(result, 0);
  EXPECT_EQ(shots.shots[-result].definition->Id, 53);

  // A fading staying record keeps its timer and fades out through its steps.
  sEffectDefinition& fading = Define(54, 4);
  fading.Zustat = 1;
  fading.Jen_Jednou = 1;
  fading.MizetRychl = 0.5f;
  cShot& third = Effect(54, 42, 40);
  // With alpha 2 and a loss of 0.5 in each step, the record is used up after four steps. The clock
  // is moved on by four periods of 40 ms below, and the slot is then free.
  third.alpha = 2.0f;
  EXPECT_EQ(shots.EndShot(third.slot), 0);
  EXPECT_TRUE(third.timer);
  gGame.Timers.AdvanceMsClock(40 * 4);
  EXPECT_EQ(third.slot, 0);
}

// ---- impact actions ---------------------------------------------------------------------------

TEST_F(ShotEndTest, TheImpactTableMakesItsCreatures) {
  cUnit& caster = world.Soldier(6, 11, 11, 1);
  // Each row pairs an effect definition with the person it creates and with the check point,
  // numbered by line, at which the new unit's slot is recorded in the synchronisation data.
  const struct {
    int32_t id, person;
    uint16_t line;
    float height; // the air state's height, -1: none set
  } cases[] = {
      {21, 28, 640, -1}, {63, 23, 653, -1}, {46, 15, 666, -1}, {47, 8, 679, -1},
      {65, 26, 692, -1}, {28, 6, 725, 30},  {43, 13, 744, 65}, {44, 14, 763, 35},
  };
  int32_t x = 30;
  for (const auto& c : cases) {
    sEffectDefinition& d = Define(c.id);
    d.add_Person = 33; // the row's own creature wins
    cShot& shot = Effect(c.id, x, 40);
    // The high half of the tag holds the owning player, here 2. The low half is 0, so the tag
    // names no person and the creature comes from the impact row.
    shot.tag = 2 << 16;
    shot.source = &caster;
    shot.flight.height = 30;
    // A new capture for every shot keeps its points apart, so the value read at the row's line
    // belongs to this creature.
    fixtures::SyncCapture capture;
    shots.EndShot(shot.slot);
    cUnit* made = UnitAt(x, 40);
    ASSERT_NE(made, nullptr) << c.id;
    EXPECT_EQ(PersonOf(made), c.person) << c.id;
    EXPECT_EQ(made->soldier->OwnerPlayer, gGame.Players[2].Get());
    EXPECT_EQ(ValueAt(PointsOf(capture.Finish(), "efects"), c.line), made->slotIndex) << c.id;
    EXPECT_TRUE(made->summoner.Equals(&caster)) << c.id;
    EXPECT_EQ(gReported.back(), made) << c.id;
    // A flyer starts in the air: its drawing offset and both flying bytes set for the lift.
    const bool air = c.height >= 0;
    if (air) {
      EXPECT_EQ(made->flight.height, c.height) << c.id;
    }
    EXPECT_EQ(made->flight.offsetX, air ? 10.0f : 0.0f) << c.id;
    EXPECT_EQ(made->behaviour.bytes[AICommand::kDropByte], air ? 1 : 0) << c.id;
    EXPECT_EQ(made->behaviour.bytes[AICommand::kDropByte + 1], air ? 1 : 0) << c.id;
    EXPECT_TRUE(gGame.UnitCreation);
    // Moving two columns on gives every creature a cell of its own. UnitAt could not tell two of
    // them apart on one cell.
    x += 2;
  }
  // One report for each creature. Checking the last entry inside the loop would not notice a unit
  // that was reported twice.
  EXPECT_EQ(gReported.size(), std::size(cases));

  // 42 hovers high and marks its own cell; 91 has no creator and is not reported.
  Define(42);
  cShot& hover = Effect(42, 50, 40);
  hover.tag = 2 << 16;
  hover.source = &caster;
  shots.EndShot(hover.slot);
  cUnit* hovering = UnitAt(50, 40);
  ASSERT_NE(hovering, nullptr);
  EXPECT_EQ(PersonOf(hovering), 12);
  EXPECT_EQ(hovering->flight.height, 108.0f);
  EXPECT_EQ(hovering->flight.climb, -8.0f);
  EXPECT_EQ(hovering->flight.stopHeight, cMapa::FlightAltitudeAt(50, 40));
  EXPECT_EQ(hovering->flight.offsetX, 10.0f);
  EXPECT_EQ(hovering->behaviour.bytes[AICommand::kDropByte], 1);
  EXPECT_EQ(hovering->behaviour.bytes[AICommand::kDropByte + 1], 1);
  EXPECT_NE(map.Cell(50, 40).contents.occupant, 0) << "its cell is marked";
  // The list is emptied so that the check at the end of this block speaks for definition 91 alone.
  gReported.clear();
  Define(91);
  cShot& last = Effect(91, 52, 40);
  last.tag = 2 << 16;
  last.source = &caster;
  shots.EndShot(last.slot);
  cUnit* plain = UnitAt(52, 40);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(PersonOf(plain), 31);
  EXPECT_FALSE(plain->summoner.IsValid());
  EXPECT_TRUE(gReported.empty());

  // A missing person type makes nothing and records 0.
  gGame.PersonTypes[28]->Id = 0;
  // A row whose Id is 0 counts as missing. The same definition made a creature at the start of
  // this test; now the cell stays free, and check point 640 records 0 where it recorded a slot
  // before.
  cShot& missing = Effect(21, 54, 40);
  missing.tag = 2 << 16;
  fixtures::SyncCapture capture;
  shots.EndShot(missing.slot);
  EXPECT_EQ(UnitAt(54, 40), nullptr);
  EXPECT_EQ(ValueAt(PointsOf(capture.Finish(), "efects"), 640), 0);
  gGame.PersonTypes[28]->Id = 28;
}

TEST_F(ShotEndTest, CreaturesJoinTheTacticalGroupOfALiveCreator) {
  cUnit& caster = world.Soldier(6, 11, 11, 1);
  // The caster is handed to player 2, who is also the group's player and the owner in most of the
  // tags. A creature has to belong to the same player to join.
  caster.soldier->OwnerPlayer = gGame.Players[2].Get();
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  group->player = gGame.Players[2].Get();
  cRefPtr<cTacCmdForm> form = AdoptRef(new cTacCmdForm);
  form->SetGroup(group.Get());
  group->commands.push_back(form);
  gGame.TacticalGroups.push_back(group);
  group->AddUnit(caster, true);
  ASSERT_EQ(caster.tacticalGroup, group.Get());
  Define(21);
  Define(75);
  // Three definitions cover the three ways to name a creature: 21 through its impact row, 76
  // through add_Person and 75 through the low half of the tag.
  Define(76).add_Person = 33;

  // The impact row, the definition's person and the tag's person all join; a creature of
  // another player does not, nor one whose creator has died.
  const struct {
    int32_t id, tag;
    bool creatorAlive, joins;
  } cases[] = {
      {21, 2 << 16, true, true},     {76, 2 << 16, true, true},  {75, (2 << 16) | 17, true, true},
      {75, (3 << 16) | 17, true, false}, {21, 2 << 16, false, false},
  };
  int32_t x = 30;
  for (const auto& c : cases) {
    if (!c.creatorAlive)
      caster.flags &= ~kUnitAlive;
    cShot& shot = Effect(c.id, x, 40);
    shot.tag = c.tag;
    shot.source = &caster;
    shots.EndShot(shot.slot);
    cUnit* made = UnitAt(x, 40);
    ASSERT_NE(made, nullptr) << c.id;
    EXPECT_EQ(made->tacticalGroup, c.joins ? group.Get() : nullptr) << c.id << " " << c.tag;
    x += 2;
  }
  EXPECT_EQ(group->members.size(), 4u) << "the caster and three creatures";
  caster.flags |= kUnitAlive;
}

// The tag is packed differently here: the owner from bit 20 up, the column in the ten bits above
// bit 9 and the row in the lowest ten. For owner 1 and cell (30, 35) that is 1048576 + 30720 + 35
// = 1079331.
TEST_F(ShotEndTest, TheMeteorFallsOnItsCellAndIsLitOnlyForTheLocalOwner) {
  cSpellType& spell = *gGame.SpellTypes[38];
  spell.Attack = 60;
  spell.V_S_CIRCLE = 5;
  Define(112);
  Define(113).Rychlost = 3;
  map.Cell(30, 35).terrain.height = 2;
  // Player 1 is made the local player, so the first case gets a light and the second, owned by
  // player 2, gets none.
  gGame.ConsolePlayer = gGame.Players[1].Get();
  const struct {
    int32_t owner;
    size_t lights;
  } cases[] = {{1, 1}, {2, 0}};
  for (const auto& c : cases) {
    gWorld.lightSources.clear();
    // Both cases look for the first shot of definition 113. The table is emptied so that the
    // second case cannot find the meteor of the first.
    shots.RemoveAll();
    cShot& shot = Effect(112, 10, 10);
    shot.tag = (c.owner << 20) | (30 << 10) | 35;
    fixtures::SyncCapture capture;
    shots.EndShot(shot.slot);
    const Points points = PointsOf(capture.Finish(), "efects");
    EXPECT_EQ(ValueAt(points, 791), 2);
    const cShot* fall = FirstOf(113);
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(ValueAt(points, 793), static_cast<uint32_t>(fall->slot));
    EXPECT_NE(dynamic_cast<cFallDownTrackControler*>(fall->flight.controller.Get()), nullptr);
    EXPECT_EQ(fall->flight.height, 348.0f);
    // The climb is the definition's Rychlost of 3 with its sign turned, so the meteor moves down.
    EXPECT_EQ(fall->flight.climb, -3.0f);
    EXPECT_EQ(fall->flight.heading, 90.0f);
    EXPECT_EQ(fall->flight.climbStep, 0.3f);
    // Both kinds of damage are the 60 set as the spell's Attack at the top of the test.
    EXPECT_EQ(fall->damage, 60);
    EXPECT_EQ(fall->thingDamage, 60);
    // The ended shot stood on (10, 10). An origin of 30 shows that the meteor's place is taken
    // from the tag.
    EXPECT_EQ(fall->originX, 30.0f);
    EXPECT_EQ(gWorld.lightSources.size(), c.lights) << c.owner;
  }
  gGame.ConsolePlayer = nullptr;

  // Without the falling definition: neither the meteor nor its light.
  gWorld.lightSources.clear();
  shots.RemoveAll();
  gWorld.efects.definitions[113].loaded = 0;
  cShot& shot = Effect(112, 10, 10);
  shot.tag = (1 << 20) | (30 << 10) | 35;
  fixtures::SyncCapture capture;
  shots.EndShot(shot.slot);
  EXPECT_EQ(ValueAt(PointsOf(capture.Finish(), "efects"), 793), 0);
  EXPECT_EQ(CountOf(113), 0);
  EXPECT_TRUE(gWorld.lightSources.empty());
}

TEST_F(ShotEndTest, TheGrowthHealsASoldierOrLeavesABush) {
  map.Define(177, 5, true);
  Define(61);
  cUnit& hurt = world.Soldier(5, 30, 30, 1);
  // Four cells are tried: a soldier reduced to 40 lives, a soldier with nothing missing, a
  // building and an empty cell. The bush grows where there is nothing to heal and no building
  // stands in the way.
  hurt.soldier->CurrentProps.properties[kLives] = 40;
  cUnit& healthy = world.Soldier(6, 32, 30, 1);
  world.Building(7, 34, 30);
  for (int32_t x : {30, 32, 34, 36})
    shots.EndShot(Effect(61, x, 30).slot);
  EXPECT_GT(Lives(hurt), 40);
  EXPECT_EQ(map.Cell(30, 30).contents.thing, 0) << "healed: no bush";
  EXPECT_EQ(Lives(healthy), 100);
  EXPECT_EQ(map.Cell(32, 30).contents.thing, 177) << "nothing to heal";
  EXPECT_EQ(map.Cell(34, 30).contents.thing, 0) << "a building stops it";
  EXPECT_EQ(map.Cell(36, 30).contents.thing, 177);
}

TEST_F(ShotEndTest, ATowerArrowLandingLowOnGroundLeavesDebris) {
  Define(90);
  Define(25);
  // The terrain type of this cell rules out debris by itself. The third case is well below the
  // height limit, so the cell is the reason that nothing is left there.
  map.Cell(31, 30).terrainType = 13;
  const struct {
    int32_t x;
    float height;
    int32_t debris;
  } cases[] = {{30, 79.0f, 1}, {30, 80.0f, 0}, {31, 10.0f, 0}};
  // The limit is strict: an arrow at 79 leaves debris, one at 80 does not.
  for (const auto& c : cases) {
    shots.RemoveAll();
    cShot& arrow = Effect(90, c.x, 30);
    arrow.flight.height = c.height;
    shots.EndShot(arrow.slot);
    EXPECT_EQ(CountOf(25), c.debris) << c.x << " " << c.height;
  }
}

TEST_F(ShotEndTest, ABuildingRisesCompleteOverTheMarkersInItsFootprint) {
  sObjectDefinition& picture = map.Define(600, 3, false, 3, 2);
  cBuildingType& type = map.DefineBuildingType(9, &picture);
  type.Zivotu = 250;
  type.Doba = 60;
  cUnit& caster = world.Soldier(6, 11, 11, 2);
  gGame.Towns[1]->Present = 1;
  Define(121);
  Define(70).add_Build = 9;
  std::vector<cShot*> inside, outside;
  // The markers stand 0 to 3 steps from the building's cell in one direction. The footprint is
  // three cells long that way, so steps 0, 1 and 2 lie inside it and step 3 is the first cell
  // outside. The pointers stay usable after a removal because the records sit in the shot table,
  // where a slot of 0 marks a free one.
  for (int32_t dx = 0; dx <= 3; ++dx) {
    MapCoord at;
    map->Step(at, 40, 40, 6, dx);
    (dx < 3 ? inside : outside).push_back(&Effect(121, at.x, at.y));
  }
  cShot& shot = Effect(70, 40, 40);
  shot.tag = 2 << 16;
  shot.source = &caster;
  fixtures::SyncCapture capture;
  shots.EndShot(shot.slot);
  for (cShot* marker : inside)
    EXPECT_EQ(marker->slot, 0);
  EXPECT_NE(outside[0]->slot, 0) << "dx = Size_LT stays";
  const int64_t slot = ValueAt(PointsOf(capture.Finish(), "efects"), 892);
  ASSERT_GT(slot, 0);
  const cUnit& building = gWorld.objekty.units[slot];
  ASSERT_NE(building.building, nullptr);
  EXPECT_EQ(building.building->buildingType, &type);
  // The building is complete from the start: 100 percent built, with the current and the greatest
  // hit points both taken from the type's Zivotu of 250.
  EXPECT_EQ(building.building->info[0].buildPercent, 100);
  EXPECT_EQ(building.building->info[0].hitPoints, 250);
  EXPECT_EQ(building.building->info[0].maxHitPoints, 250);
  EXPECT_EQ(building.building->info[0].town, gGame.Towns[1].Get()) << "the owner's nearest town";
  EXPECT_TRUE(building.summoner.Equals(&caster));

  // A building row the table does not have: nothing, the check point 0.
  Define(71).add_Build = 99;
  cShot& missing = Effect(71, 60, 60);
  missing.tag = 2 << 16;
  fixtures::SyncCapture again;
  shots.EndShot(missing.slot);
  EXPECT_EQ(ValueAt(PointsOf(again.Finish(), "efects"), 892), 0);
}

TEST_F(ShotEndTest, ATagNamesAPersonOnAPlainDefinition) {
  Define(75);
  cShot& shot = Effect(75, 40, 40);
  // 196625 is 3 * 65536 + 17, which is player 3 and person 17.
  shot.tag = 196625;
  shots.EndShot(shot.slot);
  EXPECT_EQ(gDebugText, "EFFTag:196625 on effect Id:75\n");
  cUnit* made = UnitAt(40, 40);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(PersonOf(made), 17);
  EXPECT_EQ(made->soldier->OwnerPlayer, gGame.Players[3].Get());
  EXPECT_EQ(made->behaviour.bytes[0], 0) << "a walker is no flyer";

  // A flyer the tag names starts 5 above the shot, its flying bytes set.
  map.DefinePersonType(34, true);
  cShot& winged = Effect(75, 42, 40);
  winged.tag = (3 << 16) | 34;
  winged.flight.height = 20;
  fixtures::SyncCapture capture;
  shots.EndShot(winged.slot);
  const int64_t slot = ValueAt(PointsOf(capture.Finish(), "efects"), 917);
  // The flyer is looked up through the slot recorded at check point 917, not through the cell it
  // hovers over.
  ASSERT_GT(slot, 0);
  const cUnit* flyer = &gWorld.objekty.units[slot];
  ASSERT_NE(flyer->soldier, nullptr);
  EXPECT_EQ(flyer->soldier->PersonRow->Id, 34);
  EXPECT_EQ(flyer->flight.height, 25.0f);
  EXPECT_EQ(flyer->flight.climb, 0.0f);
  EXPECT_EQ(flyer->flight.stopHeight, cMapa::FlightAltitudeAt(42, 40));
  EXPECT_EQ(flyer->flight.offsetX, 10.0f);
  EXPECT_EQ(flyer->behaviour.bytes[AICommand::kDropByte], 1);
  EXPECT_EQ(flyer->behaviour.bytes[AICommand::kDropByte + 1], 1);

  // The sink appends, so the text of the two earlier shots has to go before the next exact
  // comparison.
  gDebugText.clear();
  Define(85);
  cShot& tower = Effect(85, 44, 40);
  tower.tag = 196625;
  shots.EndShot(tower.slot);
  EXPECT_EQ(gDebugText, "EFFTag:196625 on effect Id:85\n");
  EXPECT_EQ(UnitAt(44, 40), nullptr) << "the text only";
}

} // namespace

}  // namespace shotend_tests
