// The unit record: its kind, its debug line and its saved form, loaded from bodies written field
// by field for each version and saved back byte for byte.
#include "SGO/units.h"

#include "Kelmarod/gtimer.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "fixtures/serialbytes.h"
#include "fixtures/testmap.h"
#include "fixtures/unitbodywriter.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace units_tests {

namespace {

using fixtures::TestMap;

// The offset of the first byte in which two saved bodies differ (npos: none), which tells the
// field far better than a dump of both.
size_t FirstDifference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return i;
  // If one is the start of the other they differ where the shorter ends: "ab" against "abc" gives
  // 2.
  return a.size() == b.size() ? std::string::npos : n;
}

// Flying decides first: the flyer also has Smer24 and a large footprint, either of which would
// give 1, yet its kind is 2. Smer24 gives 1 even on a single cell, and a building gives 3 whatever
// its single cell suggests. After that the footprint decides, and no record at all counts as a
// single cell.
TEST(UnitKind, FollowsTheOrderOfItsRules) {
  TestMap map(16, 16, fixtures::OnWorldMap{});
  sObjectDefinition& single = map.Define(40, 3, false, 1, 1);
  sObjectDefinition& large = map.Define(41, 3, false, 2, 3);
  cPersonType& flyer = map.DefinePersonType(5, true);
  flyer.Smer24 = 1;
  cPersonType& turner = map.DefinePersonType(6);
  turner.Smer24 = 1;
  map.DefinePersonType(7);
  struct Case {
    const char* what;
    TestMap::Part part;
    int32_t personType;
    sObjectDefinition* animation;
    int32_t kind;
  } cases[] = {
      {"flyer, even with Smer24", TestMap::Part::Soldier, 5, &large, 2},
      {"Smer24 on a single cell", TestMap::Part::Soldier, 6, &single, 1},
      {"building on a single cell", TestMap::Part::Building, 0, &single, 3},
      {"no animation record", TestMap::Part::Soldier, 7, nullptr, 0},
      {"1 x 1 footprint", TestMap::Part::None, 0, &single, 0},
      {"larger footprint", TestMap::Part::Soldier, 7, &large, 1},
  };
  int32_t slot = 20;
  for (const Case& c : cases) {
    cUnit& unit = map.PlaceUnit(slot++, 3, 3, c.animation, c.part, c.personType);
    EXPECT_EQ(unit.GetUnitKind(), c.kind) << c.what;
    // The queue must agree with its unit, because the handler tables are indexed by kind.
    EXPECT_EQ(unit.commands.GetUnitKind(), c.kind) << c.what;
  }
}

TEST(UnitDescribe, GivesSlotAddressAndPersonName) {
  TestMap map(16, 16, fixtures::OnWorldMap{});
  cPersonType& row = map.DefinePersonType(9);
  row.Name = "Lucistnik";
  cUnit& soldier = map.PlaceUnit(33, 2, 2, nullptr, TestMap::Part::Soldier, 9);
  soldier.slotIndex = 33;
  cUnit& thing = map.PlaceUnit(34, 2, 4, nullptr);
  thing.slotIndex = 34;
  char address[16];
  // The debug line shows the low 32 bits of the address in upper-case hexadecimal. The cast does
  // the same here, as a 64-bit pointer could otherwise give more digits.
  std::snprintf(address, sizeof address, "%X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&soldier)));
  EXPECT_EQ(soldier.DescribeForDebug(), std::string("Id:33 Addr:") + address + " Name:Lucistnik");
  std::snprintf(address, sizeof address, "%X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&thing)));
  // Without a soldier the name is left out together with its label and the space before it.
  EXPECT_EQ(thing.DescribeForDebug(), std::string("Id:34 Addr:") + address);
}

// Loading and saving unit records of the world's table.
struct UnitSaveTest : testing::Test {
  TestMap map{32, 32, fixtures::OnWorldMap{}};
  fixtures::ArchiveRunner runner;
  std::vector<std::string> calls;
  static UnitSaveTest* current;

  void SetUp() override {
    current = this;
    // The bodies name these two definitions as 121 and 122, since an animation is saved as its
    // index plus one and 0 means none.
    map.Define(120, 3, false, 2, 2);
    map.Define(121, 3, false, 1, 1);
    // The unit that the bodies' carrier holds: a handle to it is saved as it was loaded only
    // while it lives.
    cUnit& held = map.PlaceUnit(45, 1, 1, nullptr);
    held.slotIndex = 45;
    // Must equal the serial in the handle {46, 3} that Distinct puts into held; 46 is slot 45 plus
    // one.
    held.serial = 3;
  }
  void TearDown() override {
    current = nullptr;
    // Loading links live soldiers into these global lists, so the heads are reset to keep the next
    // test from starting with units of this one.
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
  }

  // Wraps the body as a saved cUnit object and loads it over the given unit. The answer is the
  // archive's code, 1 for success. The soldier prototype is passed for bodies that carry a
  // soldier, and it outlives the load.
  int Load(cUnit& unit, const std::string& body) {
    cSoldier soldierPrototype;
    return runner.Load(fixtures::Embedded("cUnit", body), {&soldierPrototype},
                       [&](SerialArchive& archive) { archive.SerializeObject(unit); });
  }
  // The result includes the class wrapper, so it has to be compared with Embedded("cUnit", body)
  // and not with the bare body.
  std::string Save(cUnit& unit) {
    return runner.Save([&](SerialArchive& archive) { archive.SerializeObject(unit); });
  }

  // A body with a value of its own in every field that a version stores.
  static fixtures::UnitBody Distinct(uint8_t version) {
    fixtures::UnitBody u;
    u.version = version;
    u.flags = 1;
    // The unit's own slot is stored as it is, whereas the queues' owner below is stored plus one:
    // 44 here and 45 there mean the same slot.
    u.slot = 44;
    u.liveCells = 4;
    u.rememberedCells = 2;
    u.cellWord = 77;
    u.offsetA[0] = -5, u.offsetA[1] = 9;
    u.offsetB[0] = 12, u.offsetB[1] = -13;
    // Selects which of the two offsets is in use; the loaded unit must then point to its own
    // offsetB.
    u.offsetUseB = 1;
    u.animation = 121; // definition 120
    u.baseAnimation = 122;
    u.useBase = 0;
    u.cell[0] = 10, u.cell[1] = 11;
    u.pair[0] = 3, u.pair[1] = 4;
    u.goal[0] = 20, u.goal[1] = 21;
    u.direction = 5, u.prevDirection = 6, u.directionByte = 7;
    u.reload = 8;
    u.frame = 2, u.prevFrame = 1, u.frameWord = 300, u.frameByte = 9, u.scaledSight = 6;
    u.commands.ownerSlot = 45;
    u.commands.active = true;
    u.commands.running.code = 3;
    u.commands.running.w[3] = 33;
    u.commands.running.w[4] = 44;
    u.commands.waiting.resize(2);
    u.commands.waiting[0].code = 8;
    u.commands.waiting[1].code = 9;
    u.commands.waiting[1].requeued = true;
    u.orders.ownerSlot = 45;
    u.orders.level = 1;
    u.orders.locked = true;
    u.pathWord = 13;
    u.spellCastDone = true;
    u.flags16[3] = true;
    u.pathBudget = 1.5f;
    u.aiRefresh = 17;
    u.behaviour.mode = 2;
    u.behaviour.flagA = true;
    u.behaviour.range1 = 4.0f;
    // This flag is stored twice. Both copies agree here, because a save writes both from one value
    // and could not give back two different ones.
    u.behaviour.flagDFirst = u.behaviour.flagDSecond = true;
    u.behaviour.unitSlot = 45;
    u.behaviour.name = "Hlidka";
    u.behaviour.unseenBlocker.time = 900;
    u.behaviour.unseenBlocker.x = 8;
    u.behaviour.recordB.word = 31;
    u.behaviour.limit = 250.0f;
    u.footprint[0][0] = 10, u.footprint[0][1] = 11;
    // The last of the 150 places is filled although the count is 1, which shows that the whole
    // array is stored and not just the used part.
    u.footprint[149][0] = 1, u.footprint[149][1] = 2;
    u.footprintCount = 1;
    u.flight.x = 10.5f;
    u.flight.trackKind = 2;
    u.flight.trajectory[2] = 3.25f;
    u.lifted = 0;
    // 2047 is the highest shot index that a load accepts.
    u.shots = {5, 2047};
    u.seen = 1;
    u.visibleCells = 3, u.sightRadius = 7, u.sightRadius2 = 9;
    u.downed = true;
    u.serial = 12;
    u.serialWords[2] = 5;
    u.orderMarker[0] = 1000, u.orderMarker[1] = 2000, u.orderMarker[3] = 0x00FF00;
    // aiEnabled is 0 because a body without the field loads as 1; a stored 1 could not be told
    // from the default.
    u.invulnerable = 1, u.aiEnabled = 0, u.markerWord = 19;
    u.importance = 2, u.flightRamp = 0.75f;
    u.visCircleMode = 2, u.moveParameter = 64.0f;
    u.lastArrival = 5555;
    u.insideHolder = 1;
    u.held = {{46, 3}};
    u.forcedCommand.code = 11;
    u.microOp.code = 4;
    u.microOp.w[9] = 71;
    u.microOpSerial = 71;
    u.requests[2].state = 3;
    u.requests[2].request.code = 5;
    u.requests[2].value = -4;
    // Zero for the same reason: versions before 6 load this field as 1.
    u.firstTick = 0;
    u.flags10[9] = true;
    return u;
  }

  // Checks what a body from Distinct must give in slot 44 whichever version it was written for.
  // Fields that came with later versions are left to the calling tests.
  void ExpectVersionOneFields(const cUnit& unit) {
    EXPECT_EQ(unit.flags, 1u);
    EXPECT_EQ(unit.slotIndex, 44u);
    EXPECT_EQ(unit.cellCountWord, 77u);
    // The body holds only a choice, so loading has to rebuild this pointer, and animationInUse
    // below, to point into the unit itself.
    EXPECT_EQ(unit.offsetInUse, &unit.offsetB);
    EXPECT_EQ(unit.offsetB.x, 12);
    EXPECT_EQ(unit.offsetB.y, -13);
    EXPECT_EQ(unit.animation, &gWorld.objekty.definitions[120]);
    EXPECT_EQ(unit.baseAnimation, &gWorld.objekty.definitions[121]);
    EXPECT_EQ(unit.animationInUse, &unit.animation);
    EXPECT_EQ(unit.cellY, 11);
    EXPECT_EQ(unit.finalGoalY, 21);
    EXPECT_EQ(unit.directionByte, 7);
    EXPECT_EQ(unit.frameWord, 300u);
    EXPECT_EQ(unit.scaledSight, 6);
    ASSERT_EQ(unit.commands.count, 2);
    EXPECT_EQ(unit.commands.running.state.w[3], 33u);
    EXPECT_EQ(unit.commands.running.state.w[4], 44u);
    // Loading packs the queue from place 0, so ring[1] is the second oldest record, the one marked
    // in Distinct.
    EXPECT_EQ(unit.commands.ring[1].requeued, 1);
    EXPECT_EQ(unit.commands.owner, &gWorld.objekty.units[44]);
    EXPECT_EQ(unit.orders.locked, 1);
    EXPECT_EQ(unit.spellCastDone, 1);
    EXPECT_EQ(unit.flags16[3], 1);
    EXPECT_FLOAT_EQ(unit.pathBudget, 1.5f);
    EXPECT_EQ(unit.behaviour.mode, 2u);
    EXPECT_EQ(unit.behaviour.row.PursueAssigned, 1); // the second copy
    EXPECT_EQ(unit.behaviour.name, "Hlidka");
    EXPECT_EQ(unit.behaviour.unseenBlocker.time, 900u);
    EXPECT_EQ(unit.behaviour.unseenBlocker.cellX, 8);
    EXPECT_EQ(unit.behaviour.recordB.word, 31);
    EXPECT_FLOAT_EQ(unit.behaviour.limit, 250.0f);
    EXPECT_EQ(unit.footprint[149][1], 2);
    EXPECT_EQ(unit.footprintCount, 1u);
    EXPECT_FLOAT_EQ(unit.flight.x, 10.5f);
    EXPECT_EQ(unit.flight.trackKind, 2);
    // The third number of the stored trajectory, trajectory[2], is the launch speed.
    EXPECT_FLOAT_EQ(unit.flight.trajectory.launchSpeed, 3.25f);
    EXPECT_EQ(unit.lifted, 0);
    EXPECT_EQ(unit.attachedShots, (std::vector<uint32_t>{5, 2047}));
    // The link runs both ways: the unit lists the shot, and the shot points back to the list that
    // holds it.
    EXPECT_EQ(gWorld.shots.shots[5].attachList, &unit.attachedShots);
    EXPECT_EQ(unit.sightRadius2, 9u);
    EXPECT_EQ(unit.downed, 1);
    EXPECT_EQ(unit.serial, 12u);
    EXPECT_EQ(unit.orderMarker[3], 0x00FF00u);
    // Distinct gives this field no value. The version 1 test puts 99 into it beforehand, so a 0
    // here means that loading reset it.
    EXPECT_EQ(unit.lastHitFrame, 0u);
  }
};
UnitSaveTest* UnitSaveTest::current = nullptr;

TEST_F(UnitSaveTest, VersionOneLoadsWithTheDefaultsOfLaterFields) {
  cUnit& unit = map.Slot(44);
  // The slot is filled with values that differ from the defaults first. A load that merely skipped
  // the absent fields would leave them in place and fail the checks below.
  unit.invulnerable = 5;
  unit.AiDriven = 0;
  unit.microOp.code = 3;
  unit.heldUnits.emplace_back();
  unit.properties["x"] = ScriptConstant(1, false);
  unit.lastHitFrame = 99;
  ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(Distinct(1))), 1);
  ExpectVersionOneFields(unit);
  EXPECT_EQ(unit.invulnerable, 0);
  EXPECT_EQ(unit.AiDriven, 1u);
  EXPECT_TRUE(unit.properties.empty());
  EXPECT_TRUE(unit.affectors.empty());
  EXPECT_TRUE(unit.heldUnits.empty());
  // 255 is the code of a record that was not loaded, unlike forcedCommand, which falls back to 0.
  EXPECT_EQ(unit.microOp.code, 255);
  EXPECT_FLOAT_EQ(unit.moveParameter, 2000.0f);
}

// Each later field is expected from the version that introduced it and has its default before
// that. The version 5 body covers the fields that came with 3, 4 and 5, and version 6 adds the
// held units, the micro-operation and the requests.
TEST_F(UnitSaveTest, EachVersionLoadsTheFieldsItStores) {
  for (uint8_t version : {2, 5, 6, 7}) {
    SCOPED_TRACE(static_cast<int>(version));
    cUnit& unit = map.Slot(44);
    // Marks the slot as not alive, so that the load does not first take a unit off the map.
    unit.flags = 0;
    ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(Distinct(version))), 1);
    ExpectVersionOneFields(unit);
    EXPECT_EQ(unit.invulnerable, 1);
    EXPECT_EQ(unit.AiDriven, 0u);
    EXPECT_EQ(unit.markerWord, 19u);
    EXPECT_EQ(unit.importance, version >= 3 ? 2u : 0u);
    EXPECT_EQ(unit.visCircleMode, version >= 4 ? 2u : 0u);
    EXPECT_FLOAT_EQ(unit.moveParameter, version >= 4 ? 64.0f : 2000.0f);
    EXPECT_EQ(unit.lastArrivalTime, version >= 5 ? 5555u : 0u);
    EXPECT_EQ(unit.insideHolder, version >= 6 ? 1 : 0);
    EXPECT_EQ(unit.heldUnits.size(), version >= 6 ? 1u : 0u);
    EXPECT_EQ(unit.forcedCommand.code, version >= 6 ? 11 : 0);
    EXPECT_EQ(unit.microOp.code, version >= 6 ? 4 : 255);
    EXPECT_EQ(unit.microOp.state.w[9], version >= 6 ? 71u : 0u);
    EXPECT_EQ(unit.requests.slots[2].requestState, version >= 6 ? 3 : 0);
    EXPECT_EQ(unit.requests.slots[2].request.code, version >= 6 ? 5 : 0);
    EXPECT_EQ(unit.requests.slots[2].requestValue, version >= 6 ? -4 : 0);
    EXPECT_EQ(unit.firstTick, version >= 6 ? 0 : 1);
    EXPECT_EQ(unit.flags10[9], version >= 6 ? 1 : 0);
    // Lets go of what the load attached, such as shots 5 and 2047, before the next version is
    // loaded into the same slot.
    unit.Clear();
  }
}

// The two copies are set against each other in both ways: true then false must load as 0, and
// false then true as 1. A reader that took the first copy, or joined the two, would fail at least
// one round.
TEST_F(UnitSaveTest, TheSecondCopyOfTheBehaviourFlagWins) {
  for (bool first : {false, true}) {
    fixtures::UnitBody body = Distinct(7);
    body.behaviour.flagDFirst = first;
    body.behaviour.flagDSecond = !first;
    cUnit& unit = map.Slot(44);
    unit.flags = 0;
    ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(body)), 1);
    EXPECT_EQ(unit.behaviour.row.PursueAssigned, first ? 0 : 1);
  }
}

// Distinct gives the stored fields values of their own, so a field that is skipped, swapped or
// written with the wrong width shows up as a differing byte.
TEST_F(UnitSaveTest, SaveLoadSaveGivesTheSameBytes) {
  const std::string golden = fixtures::WriteUnitBody(Distinct(7));
  cUnit& unit = map.Slot(44);
  ASSERT_EQ(Load(unit, golden), 1);
  const std::string saved = Save(unit);
  EXPECT_EQ(FirstDifference(saved, fixtures::Embedded("cUnit", golden)), std::string::npos);
  // The second unit lies in slot 50 while its body says 44. Equal bytes show that the saved slot
  // comes from the record and not from its place in the table.
  cUnit& again = map.Slot(50);
  ASSERT_EQ(Load(again, golden), 1);
  EXPECT_EQ(FirstDifference(Save(again), saved), std::string::npos);
}

TEST_F(UnitSaveTest, AMissingAnimationLoadsAsNoneAndAnIdBeyondTheTableToo) {
  fixtures::UnitBody body = Distinct(7);
  body.animation = 0;
  // Less one this is the index kDefinitions, the first past the end of the table.
  body.baseAnimation = cObjekty::kDefinitions + 1;
  cUnit& unit = map.Slot(44);
  // A record is set beforehand, so the null below must come from the load.
  unit.animation = &gWorld.objekty.definitions[121];
  ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(body)), 1);
  EXPECT_EQ(unit.animation, nullptr);
  EXPECT_EQ(unit.baseAnimation, nullptr);
  EXPECT_EQ(unit.CurrentAnimation(), nullptr);
  // A unit without a record saves 0 for it.
  const std::string saved = Save(unit);
  // The id beyond the table is not kept: once loaded as none it is saved as 0, like the other.
  body.baseAnimation = 0;
  EXPECT_EQ(FirstDifference(saved, fixtures::Embedded("cUnit", fixtures::WriteUnitBody(body))), std::string::npos);
}

// A unit's timer is saved as a number. Loading searches the list for the timer whose SavedIdentity
// equals it, then sets that identity to 0 so that no second unit can claim the same timer.
TEST_F(UnitSaveTest, TheTimerIsFoundAmongTheTimersInUse) {
  cRefPtr<cGameTimer> timer = AdoptRef(new cGameTimer);
  timer->Active = 1;
  timer->SavedIdentity = 4242;
  cGameTimer* const listHead = gGame.Timers.Timers;
  // The test's timer becomes the head of the global list; the old head is kept and put back at the
  // end.
  gGame.Timers.Timers = timer.Get();
  fixtures::UnitBody body = Distinct(7);
  body.timer = 4242;
  cUnit& unit = map.Slot(44);
  // An EXPECT and not an ASSERT, because a failed ASSERT would leave the test here and skip the
  // restoring of the global list.
  EXPECT_EQ(Load(unit, fixtures::WriteUnitBody(body)), 1);
  EXPECT_EQ(unit.timer, timer.Get());
  EXPECT_EQ(timer->SavedIdentity, 0u); // claimed once
  cUnit& other = map.Slot(47);
  EXPECT_EQ(Load(other, fixtures::WriteUnitBody(body)), 1);
  // The body asks for 4242 again, but the identity is already 0, so the search finds nothing and
  // the load still succeeds.
  EXPECT_EQ(other.timer, nullptr);
  // The list and both units must let go of the timer before the local reference to it ends.
  gGame.Timers.Timers = listHead;
  unit.timer = other.timer = nullptr;
}

// Each case spoils one field of an otherwise good version 7 body, so the -10 can only come from
// that field.
TEST_F(UnitSaveTest, DamagedBodiesAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(fixtures::UnitBody&);
    int code;
  } cases[] = {
      {"version 0", [](fixtures::UnitBody& u) { u.version = 0; }, -10},
      {"version 8, after the fields of 7", [](fixtures::UnitBody& u) { u.version = 8; }, -10},
      {"footprint count 151", [](fixtures::UnitBody& u) { u.footprintCount = 151; }, -10},
      {"footprint count negative", [](fixtures::UnitBody& u) { u.footprintCount = 0xFFFFFFFFu; }, -10},
      {"queue owner beyond the table", [](fixtures::UnitBody& u) { u.commands.ownerSlot = 1003; }, -10},
      {"behaviour unit beyond the table", [](fixtures::UnitBody& u) { u.behaviour.unitSlot = 5000; }, -10},
  };
  for (const Case& c : cases) {
    fixtures::UnitBody body = Distinct(7);
    c.damage(body);
    cUnit& unit = map.Slot(44);
    // An earlier load that failed halfway may have left the slot marked alive, which would make
    // the next load remove a unit first.
    unit.flags = 0;
    EXPECT_EQ(Load(unit, fixtures::WriteUnitBody(body)), c.code) << c.what;
  }
  // A huge count of waiting records is refused before room is made for them: the count word
  // follows the version, the owner, the running record and the active flag.
  fixtures::UnitBody body = Distinct(7);
  std::string bytes = fixtures::WriteUnitBody(body);
  // Finds the command queue by its whole body. The order queue has other contents and cannot be
  // taken for it.
  const size_t at = bytes.find(fixtures::WriteQueueBody(body.commands));
  ASSERT_NE(at, std::string::npos);
  const size_t countOffset =
      1 + 4 + fixtures::Embedded("UnitMicroOp", fixtures::WriteMicroOpBody(body.commands.running)).size() + 4;
  // Confirms that the offset is right before writing there: Distinct has two waiting commands, so
  // the word must read 2.
  ASSERT_EQ(bytes.substr(at + countOffset, 4), fixtures::U32(2));
  // The largest positive value, so a check for negative counts alone would let it pass.
  bytes.replace(at + countOffset, 4, fixtures::U32(0x7FFFFFFF));
  cUnit& unit = map.Slot(44);
  unit.flags = 0;
  EXPECT_EQ(Load(unit, bytes), -10);
}

// A bad handle or shot index does not fail the load; the reference is dropped and the rest is
// kept. Handles hold the slot plus one, so 1002 is the last good one, slot 1001, and 1003 is the
// first bad one.
TEST_F(UnitSaveTest, HandlesBeyondTheTableAndShotsBeyondTheirsLoadEmpty) {
  fixtures::UnitBody body = Distinct(7);
  body.behaviour.target = {1003, 7};
  body.behaviour.lastAttacker = {1002, 7};
  body.held = {{1003, 2}};
  body.shots = {3, 2048, 90000, 2047};
  cUnit& unit = map.Slot(44);
  ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(body)), 1);
  EXPECT_EQ(unit.behaviour.target.unit, nullptr);
  EXPECT_EQ(unit.behaviour.target.serial, 0u);
  EXPECT_EQ(unit.behaviour.lastAttacker.unit, &gWorld.objekty.units[1001]);
  // The held entry stays in the list as an empty handle; it is not removed.
  ASSERT_EQ(unit.heldUnits.size(), 1u);
  EXPECT_EQ(unit.heldUnits.front().unit, nullptr);
  // Shots 2048 and 90000 are left out, while the good ones keep their order.
  EXPECT_EQ(unit.attachedShots, (std::vector<uint32_t>{3, 2047}));
}

// The old unit has to leave the map before its fields are overwritten. The body puts the unit at
// cell (10, 11), so after the load nothing would tell that (6, 6) is still occupied.
TEST_F(UnitSaveTest, LoadingOverALiveUnitRemovesAndReleasesItFirst) {
  cUnit& live = map.PlaceUnit(44, 6, 6, &gWorld.objekty.definitions[121]);
  live.slotIndex = 44;
  live.flags = kUnitAlive | kUnitFrozenLook;
  // The two cell counts must match what is on the map, one live and one remembered cell, so that
  // there is something to take off each layer.
  live.liveCellCount = 1;
  live.lifted = 0;
  map->Cell(6, 6).remembered.occupant = 44;
  live.rememberedCellCount = 1;
  gGame.Overlay.Selection = {44};
  ASSERT_EQ(Load(live, fixtures::WriteUnitBody(Distinct(7))), 1);
  EXPECT_EQ(map->Cell(6, 6).contents.occupant, 0) << "off the live layer";
  EXPECT_EQ(map->Cell(6, 6).remembered.occupant, 0) << "and the remembered one";
  EXPECT_TRUE(gGame.Overlay.Selection.empty()) << "released from the selection";
  // An empty slot is loaded into without either.
  gGame.Overlay.Selection = {60};
  // Slot 60 holds no live unit, so its number stays in the selection although the slot is loaded.
  cUnit& empty = map.Slot(60);
  ASSERT_EQ(Load(empty, fixtures::WriteUnitBody(Distinct(7))), 1);
  EXPECT_EQ(gGame.Overlay.Selection, std::vector<int32_t>{60});
  gGame.Overlay.Clear();
}

// Clearing works through the unit's list but resets a shot's back pointer only if it points to
// this very list. Shot 8 is listed here yet belongs to another list and keeps it, and 4000 lies
// beyond the shot table and has to be passed over.
TEST_F(UnitSaveTest, AClearedSlotLetsGoOfItsAttachedShots) {
  cUnit& unit = map.PlaceUnit(46, 3, 3, nullptr);
  cShot& attached = gWorld.shots.shots[7];
  cShot& elsewhere = gWorld.shots.shots[8];
  std::vector<uint32_t> otherList{8};
  unit.attachedShots = {7, 8, 4000};
  attached.attachList = &unit.attachedShots;
  elsewhere.attachList = &otherList;
  unit.Clear();
  EXPECT_TRUE(unit.attachedShots.empty()) << "a later unit of the slot starts with no shots";
  EXPECT_EQ(attached.attachList, nullptr);
  EXPECT_EQ(elsewhere.attachList, &otherList) << "a shot of another list keeps it";
  // otherList is local to the test, so the global shot must not keep pointing to it.
  elsewhere.attachList = nullptr;
}

// Loads five soldiers in turn: two live ones, the probes in slots 1000 and 1001, and one in slot
// 12 without the alive flag. Only the first two may enter the soldier list.
TEST_F(UnitSaveTest, LoadedSoldiersGoToTheFrontOfTheListAndProbesStayOut) {
  cPersonType& row = map.DefinePersonType(3);
  row.Name = "Kopinik";
  // Each place gets a sequence of its own, so the pointer checks below can tell one index from
  // another.
  for (cRefPtr<cAnimSequence>& sequence : row.PersonSequences)
    sequence = AdoptRef(new cAnimSequence);
  map.AddPlayer(1);
  auto body = [](uint32_t slot, uint32_t flags, int32_t controller) {
    fixtures::UnitBody u = Distinct(7);
    u.slot = slot;
    u.flags = flags;
    u.held.clear();
    // The references are stored plus one: 4 means person type 3, 2 means player 1 and slot + 1
    // means this unit. The last number is the experience that is read back as Zkusenost.
    u.soldier = fixtures::SoldierBody{"Vojak", 4, 2, slot + 1, 250};
    u.controller = controller;
    u.animationTime = 2.5f;
    return u;
  };
  struct Loaded {
    uint32_t slot, flags;
    int32_t controller;
  } loads[] = {{10, 1, 2}, {11, 1, 12}, {1000, 1, -1}, {1001, 1, 0}, {12, 0, 1}};
  for (const Loaded& l : loads) {
    cUnit& unit = map.Slot(static_cast<int32_t>(l.slot));
    ASSERT_EQ(Load(unit, fixtures::WriteUnitBody(body(l.slot, l.flags, l.controller))), 1) << l.slot;
    // An ASSERT, since the checks that follow read through this pointer.
    ASSERT_NE(unit.soldier, nullptr);
    EXPECT_EQ(unit.soldier->PersonRow, &row);
    EXPECT_EQ(unit.soldier->OwnerPlayer, gGame.Players[1].Get());
    EXPECT_EQ(unit.soldier->UnitPtr, &unit);
    EXPECT_EQ(unit.soldier->Zkusenost, 250);
    EXPECT_FLOAT_EQ(unit.animationTime, 2.5f);
  }
  cUnit* units = gWorld.objekty.units;
  // The index names one of the person type's first ten controllers; 12 names none.
  EXPECT_EQ(units[10].animationController, row.PersonSequences[2].Get());
  EXPECT_EQ(units[11].animationController, nullptr);
  EXPECT_EQ(units[1001].animationController, row.PersonSequences[0].Get());
  // Loading links each live soldier in front of the ones before it; the probes and the dead
  // stay out.
  EXPECT_EQ(gWorld.soldierListHead, &units[11]);
  EXPECT_EQ(units[11].nextInList, &units[10]);
  EXPECT_EQ(units[10].prevInList, &units[11]);
  EXPECT_EQ(units[10].nextInList, nullptr);
  EXPECT_EQ(units[1000].prevInList, nullptr);
  EXPECT_EQ(units[1001].nextInList, nullptr);
  EXPECT_EQ(units[12].nextInList, nullptr);
  // Soldiers must not turn up in the list of buildings.
  EXPECT_EQ(gWorld.buildingListHead, nullptr);
  // A soldier saves back the bytes it was loaded from.
  EXPECT_EQ(FirstDifference(Save(units[10]), fixtures::Embedded("cUnit", fixtures::WriteUnitBody(body(10, 1, 2)))),
            std::string::npos);
  // The unit table is global, and these units refer to the person type and player set up for this
  // test, so they are cleared before the fixture goes.
  for (uint32_t slot : {10u, 11u, 12u, 1000u, 1001u})
    units[slot].Clear();
}

// Unlike a bad animation or handle, a soldier that cannot be given its type or owner fails the
// whole load. The code is -1, not the -10 of a damaged body.
TEST_F(UnitSaveTest, ASoldierOfAPersonTypeOrPlayerTheGameLacksIsRefused) {
  map.DefinePersonType(3);
  map.AddPlayer(1);
  fixtures::UnitBody u = Distinct(7);
  u.held.clear();
  u.soldier = fixtures::SoldierBody{"Vojak", 4, 2, 45, 0};
  // Only the person type is wrong here: the owner 2 still means player 1, who exists.
  u.soldier->personRow = 500;
  cUnit& unit = map.Slot(44);
  EXPECT_EQ(Load(unit, fixtures::WriteUnitBody(u)), -1);
  EXPECT_EQ(unit.soldier, nullptr);
  // Back to the type that exists, 3 stored as 4, so that only the owner can cause the second
  // refusal.
  u.soldier->personRow = 4;
  u.soldier->owner = 9; // no player in slot 8
  unit.flags = 0;
  EXPECT_EQ(Load(unit, fixtures::WriteUnitBody(u)), -1);
}

} // namespace

}  // namespace units_tests
