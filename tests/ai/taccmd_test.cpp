// The tactical command base: the do-nothing command in its group's upkeep, the base centre, the
// base block's version, the member settings, who may be ordered, and sending a member towards a
// point with the shared generator.
#include "ai/taccmd.h"

#include "SGO/unitorders.h"
#include "ai/tacticalgroup.h"
#include "fixtures/serialbytes.h"
#include "fixtures/tacticalworld.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::TacticalWorld;
using fixtures::U32;

// Runs tactical commands against a world built anew for each test, either through the group's
// upkeep or by direct calls. Group::Update starts a queued command, lets it set the members'
// engagement and drops it once it has ended. The helper tests give a unit some state through its
// flags, cell or orders and then read back the answer or the resulting move order. The game clock,
// the map and the random generator are globals, so a test must set the clock or the seed before
// the call that depends on it.
struct TacCmdTest : testing::Test {
  TacticalWorld t;
  // Refers into t, so t has to stay declared above it: members are initialised in the order of
  // declaration.
  cTacticalGroup& group = t.Group();

  // The group's list holds the command, so the returned reference must not be used after an upkeep
  // has removed it.
  cTacCmdNop& AddNop(bool hold, float engagement) {
    cTacCmdNop& nop = TacticalWorld::AddCommand<cTacCmdNop>(group);
    nop.hold = hold;
    nop.engagementDistance = engagement;
    return nop;
  }
};

TEST_F(TacCmdTest, ANopWithoutHoldSetsTheEngagementOnceAndEndsInTheUpkeepThatStartsIt) {
  cUnit& a = t.Soldier(10, 20, 20);
  cUnit& b = t.Soldier(11, 22, 20);
  group.AddUnit(a, true);
  group.AddUnit(b, true);
  // Starting values that differ from the expected ones show that the upkeep really wrote 42 and
  // the normal move parameter.
  a.behaviour.limit = b.behaviour.limit = 7.0f;
  a.SetMoveParameter(55.0f);
  AddNop(false, 42.0f);
  gGame.Timers.GameSecondClock = 300;
  group.Update();
  EXPECT_TRUE(group.commands.empty());
  EXPECT_EQ(a.behaviour.limit, 42.0f);
  EXPECT_EQ(b.behaviour.limit, 42.0f);
  // Starting the command released the members' settings first.
  EXPECT_EQ(a.moveParameter, kNormalMoveParameter);

  // With hold it stays until its time-out.
  cTacCmdNop& held = AddNop(true, 12.0f);
  // The command starts at 300: at 400 the 100 seconds are not yet exceeded, at 401 they are.
  held.timeOut = 100;
  group.Update();
  ASSERT_EQ(group.commands.size(), 1u);
  EXPECT_EQ(held.startTick, 300);
  EXPECT_EQ(a.behaviour.limit, 12.0f);
  gGame.Timers.GameSecondClock = 400;
  group.Update();
  EXPECT_EQ(group.commands.size(), 1u) << "exactly the time-out has passed";
  gGame.Timers.GameSecondClock = 401;
  group.Update();
  EXPECT_TRUE(group.commands.empty());
}

TEST_F(TacCmdTest, TheCentreOfStaleMembersIsTheOrigin) {
  cUnit& a = t.Soldier(10, 20, 20);
  cUnit& b = t.Soldier(11, 25, 31);
  group.AddUnit(a, true);
  group.AddUnit(b, true);
  cTacCmdNop& nop = AddNop(true, 10.0f);
  // The x sum is 20 + 25 = 45 and gives 22, the y sum is 20 + 31 = 51 and gives 25.
  EXPECT_EQ(nop.GetCentre(), (MapCoord{22, 25})) << "sums divided toward zero";
  EXPECT_EQ(group.GetCentre(), (MapCoord{22, 25}));
  // With the alive bit gone the members no longer add to the sum, although the group still lists
  // them.
  a.flags = b.flags = 0;
  EXPECT_EQ(nop.GetCentre(), (MapCoord{}));
  EXPECT_EQ(group.GetCentre(), (MapCoord{}));
  EXPECT_EQ(group.cachedCentre, (MapCoord{22, 25})) << "a zero centre is not cached";
  EXPECT_EQ(nop.GetStatus(), 1) << "stale handles still count as members";
}

TEST_F(TacCmdTest, CommandBlocksOfAnotherVersionThrow) {
  fixtures::ArchiveRunner runner;
  // The body behind the two version bytes: start tick, time-out, hold flag and engagement
  // distance, in the order of the file.
  const std::string tail = TacticalWorld::I32(5) + U32(9) + Bool(true) + TacticalWorld::F32(3.0f);
  // Both leading bytes have to be 1; a 2 in either place gives -10.
  for (const auto& [bytes, expected] : std::initializer_list<std::pair<std::string, int>>{
           {Bytes({1, 1}) + tail, 1}, {Bytes({1, 2}) + tail, -10}, {Bytes({2, 1}) + tail, -10}}) {
    cTacCmdNop nop;
    // Set beforehand, because a null group after loading would otherwise prove nothing.
    nop.group = &group;
    EXPECT_EQ(runner.Load(bytes, {}, [&](SerialArchive& archive) { nop.Serialize(archive); }), expected);
    if (expected == 1) {
      EXPECT_EQ(nop.group, nullptr) << "loading forgets the group";
      EXPECT_EQ(nop.startTick, 5);
      EXPECT_EQ(nop.timeOut, 9u);
      EXPECT_TRUE(nop.hold);
      EXPECT_EQ(nop.engagementDistance, 3.0f);
    }
  }
}

TEST_F(TacCmdTest, ReleasingAMemberRestoresTheFreeSettings) {
  cUnit& a = t.Soldier(10, 20, 20);
  a.behaviour.limit = 3.0f;
  a.SetMoveParameter(40.0f);
  // Both reference slots are filled so that a release which emptied just one of them would be
  // noticed.
  a.behaviour.references[0] = AdoptRef(new UnitIdSet);
  a.behaviour.references[1] = AdoptRef(new UnitIdSet);
  ReleaseMemberSettings(a);
  // 16777215 is 2^24 - 1, which a float holds exactly, so the plain comparison is enough.
  EXPECT_EQ(a.behaviour.limit, 16777215.0f);
  EXPECT_EQ(a.moveParameter, 2000.0f);
  EXPECT_EQ(a.behaviour.references[0], nullptr);
  EXPECT_EQ(a.behaviour.references[1], nullptr);
}

TEST_F(TacCmdTest, OnlyUnitsOnTheGroundOrFlyingMayBeOrdered) {
  t.world.map.DefinePersonType(5, true);
  cUnit& walker = t.Soldier(10, 20, 20);
  cUnit& flyer = t.Soldier(11, 22, 20, TacticalWorld::kOwner, 5);
  cUnit& building = t.world.Building(12, 30, 30, TacticalWorld::kTown);
  EXPECT_TRUE(CanAiOrderUnit(walker));
  walker.lifted = 1;
  EXPECT_FALSE(CanAiOrderUnit(walker)) << "a walker off the map";
  flyer.lifted = 1;
  EXPECT_TRUE(CanAiOrderUnit(flyer)) << "a flyer off the map";
  // Being airborne overrules the flying type, which by itself had allowed the order a moment ago.
  flyer.airborne = 1;
  EXPECT_FALSE(CanAiOrderUnit(flyer)) << "thrown by an impact";
  EXPECT_TRUE(CanAiOrderUnit(building)) << "buildings are never off the map for this test";
}

TEST_F(TacCmdTest, HeadingNearReadsTheCurrentMoveOrTheUnitsOwnPlace) {
  cUnit& a = t.Soldier(10, 20, 20);
  EXPECT_TRUE(IsHeadingNear(a, 20, 20, 1.0f));
  EXPECT_FALSE(IsHeadingNear(a, 20, 20, 0.0f)) << "strictly nearer";
  OrderMoveTo(&a, 40, 40, 0, 4, false, false);
  EXPECT_FALSE(IsHeadingNear(a, 40, 40, 100.0f)) << "the oldest record is the set-parameter order";
  a.orders.AbortAll();
  // The target is packed into one argument, x in the low 16 bits and y in the high ones. As the
  // oldest record it now decides the answer, and the unit's own cell no longer counts.
  a.orders.Push(18, 40 | (40 << 16), 0, 4);
  EXPECT_TRUE(IsHeadingNear(a, 40, 40, 1.0f));
  EXPECT_FALSE(IsHeadingNear(a, 20, 20, 1.0f));
  cUnit& building = t.world.Building(12, 30, 30, TacticalWorld::kTown);
  // The building's cell stays {30, 30} while its position says {33, 34}; the checks show that the
  // position is the one read.
  building.building->position[0] = 33;
  building.building->position[1] = 34;
  EXPECT_TRUE(IsHeadingNear(building, 33, 34, 1.0f));
  EXPECT_FALSE(IsHeadingNear(building, 30, 30, 1.0f));
}

// The expected cells come from the map's own direction and step routines, so these tests pin down
// the starting cell, the direction and the number of steps, not the map's geometry.
struct SendMemberTest : TacCmdTest {
  // The first draw of the generator after seeding it with s, modulo 3; the generator is seeded
  // again, so the routine under test draws the same number.
  static int32_t DriftFor(uint32_t seed) {
    RuntimeSrand(seed);
    const int32_t k = RuntimeRand() % 3;
    RuntimeSrand(seed);
    return k;
  }
  // The direction is taken once, at the starting cell, and kept for all n steps.
  static MapCoord Stepped(MapCoord from, MapCoord towards, int32_t n) {
    MapCoord out;
    const uint8_t dir = gWorld.mapa.DirectionBetweenCells(from.x, from.y, towards.x, towards.y);
    return gWorld.mapa.Step(out, from.x, from.y, dir, n);
  }
};

TEST_F(SendMemberTest, AFarMemberGoesToThePointSpreadByTheDraw) {
  cUnit& a = t.Soldier(10, 40, 44);
  const MapCoord p{20, 20};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const int32_t k = DriftFor(seed);
    a.orders.AbortAll();
    // The radius and the distance are both squares. 1000 is far above 1.69 x 4 = 6.76, so the
    // spread starts at the point and not at the member's cell.
    SendMemberTowards(a, p, 4.0f, 1000.0f, 8);
    EXPECT_EQ(TacticalWorld::MoveTarget(a), Stepped(p, {40, 44}, k)) << "seed " << seed << " k " << k;
    EXPECT_EQ(TacticalWorld::MoveTolerance(a), 4u) << "sqrt(4) / 2 is raised to 4";
    EXPECT_EQ(TacticalWorld::MoveMode(a), 8u);
  }
  a.orders.AbortAll();
  // Half of sqrt(144) is 6, which is above the floor of 4 and stays as it is.
  SendMemberTowards(a, p, 144.0f, 1000.0f, 0);
  EXPECT_EQ(TacticalWorld::MoveTolerance(a), 6u);
}

TEST_F(SendMemberTest, AMemberOnThePointKeepsThePoint) {
  cUnit& a = t.Soldier(10, 20, 20);
  // On its way elsewhere, so that it is not left alone.
  a.orders.Push(18, 50 | (50 << 16), 0, 4);
  // A distance of 0 counts as near, yet no steps are added. The generator is not seeded, since the
  // expected cell does not depend on the draw.
  SendMemberTowards(a, {20, 20}, 4.0f, 0.0f, 0);
  EXPECT_EQ(TacticalWorld::MoveTarget(a), (MapCoord{20, 20}));
}

TEST_F(SendMemberTest, ANearMemberIsMovedFromItsOwnCellTowardsThePoint) {
  cUnit& a = t.Soldier(10, 40, 44);
  const MapCoord p{20, 20};
  const MapCoord own{40, 44};
  // 1.3 x 1.3 as a double lies a little above 1.69, but its product with 100 truncates to 169.
  for (float d2 : {100.0f, 168.0f}) {
    const int32_t k = DriftFor(3);
    a.orders.AbortAll();
    SendMemberTowards(a, p, 100.0f, d2, 0);
    // The near case walks 4 steps plus the draw from the member's own cell, where the far case
    // walks just the draw from the point.
    EXPECT_EQ(TacticalWorld::MoveTarget(a), Stepped(own, p, 4 + k)) << d2;
  }
  const int32_t k = DriftFor(3);
  a.orders.AbortAll();
  SendMemberTowards(a, p, 100.0f, 169.0f, 0);
  EXPECT_EQ(TacticalWorld::MoveTarget(a), Stepped(p, own, k)) << "169 is not below 169";
}

TEST_F(SendMemberTest, NoOrderWithoutAFreeSpotInTenRingsOrForAUnitThatMayNotBeOrdered) {
  cUnit& a = t.Soldier(10, 40, 50);
  const MapCoord p{20, 10};
  for (int ring : {9, 11}) {
    const int32_t k = DriftFor(5);
    // The search for a free spot runs around the spread target and not around p, so the draw has
    // to be known before the open cell can be placed.
    const MapCoord target = Stepped(p, {40, 50}, k);
    // Filling the whole map again also closes the cell that the previous round opened.
    t.world.map.FillTerrain(9);
    // The single open cell lies 20 rows below the target for ring 9 and 24 rows for ring 11.
    const MapCoord free{target.x, target.y + 2 * (ring + 1)};
    t.world.map.Cell(free.x, free.y).terrainType = 0;
    a.orders.AbortAll();
    SendMemberTowards(a, p, 4.0f, 1000.0f, 0);
    if (ring == 9)
      EXPECT_EQ(TacticalWorld::MoveTarget(a), free);
    else
      EXPECT_EQ(a.orders.count, 0) << "found only in ring 11";
  }
  // With the terrain open again, the airborne flag is the one thing left that can prevent the
  // order.
  t.world.map.FillTerrain(0);
  a.orders.AbortAll();
  a.airborne = 1;
  SendMemberTowards(a, p, 4.0f, 1000.0f, 0);
  EXPECT_EQ(a.orders.count, 0);
}

TEST_F(SendMemberTest, AMemberAlreadyHeadingThereIsLeftAloneWithoutADraw) {
  cUnit& a = t.Soldier(10, 40, 44);
  // The running move ends at {21, 20}, one cell beside the point and inside the squared radius of
  // 4.
  a.orders.Push(18, 21 | (20 << 16), 0, 4);
  RuntimeSrand(9);
  // Noted before seeding again: had the call drawn a number, the last check would get the second
  // value of the sequence.
  const int32_t first = RuntimeRand();
  RuntimeSrand(9);
  SendMemberTowards(a, {20, 20}, 4.0f, 1000.0f, 0);
  EXPECT_EQ(a.orders.count, 1);
  EXPECT_EQ(RuntimeRand(), first);
}

} // namespace
