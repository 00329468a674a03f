// The form-up command: the three completion tests, joining, the gathering point from the
// owner's defence points, and the movement passes that send, hold and slow the members.
#include "ai/taccmdform.h"

#include "ai/aistate.h"
#include "ai/tacinfo.h"
#include "fixtures/tacticalworld.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using fixtures::TacticalWorld;

// Fills a group with soldiers, sets the owner's strengths, defence points and block costs, and
// calls the form-up command directly. Execute closes the command once the group is complete and
// brings the members together, at a chosen gathering point or else at their centre. The point is
// chosen on request and then kept in gatheringPoint, so a test that wants a new choice has to zero
// that field first. Choosing may draw from the shared generator, which is why a seed is set right
// before some of the calls.
struct TacCmdFormTest : testing::Test {
  TacticalWorld t;
  cTacticalGroup& group = t.Group();
  cTacCmdForm& form = TacticalWorld::AddCommand<cTacCmdForm>(group);
  cUnit& Member(int32_t slot, int32_t x, int32_t y) {
    cUnit& unit = t.Soldier(slot, x, y);
    group.AddUnit(unit, true);
    return unit;
  }
  // Kind 3 makes the record a defence point. Town 0 belongs to no town, so such a point counts
  // whatever the group's home town is.
  void AddPoint(MapCoord cell, int32_t town = 0) {
    cTacInfo record;
    record.kind = 3;
    record.cell.x = cell.x;
    record.cell.y = cell.y;
    record.townIndex = town;
    t.owner.TacticalInfo.push_back(record);
  }
  // A seed whose first draw modulo 32 is above 25 (stop) or not.
  static uint32_t SeedWhoseFirstDrawStops(bool stops) {
    // There is no upper bound; the loop ends at the first match. Remainders 26 to 31 stop the
    // walk, 0 to 25 let it go on.
    for (uint32_t seed = 1;; ++seed) {
      RuntimeSrand(seed);
      if ((RuntimeRand() % 32 > 25) == stops) {
        // Seeding again gives the draw just tested back to the code that runs next.
        RuntimeSrand(seed);
        return seed;
      }
    }
  }
};

TEST_F(TacCmdFormTest, TheGroupIsCompleteAboveItsTargetSize) {
  form.targetSize = 3;
  for (int32_t slot = 10; slot < 13; ++slot)
    Member(slot, 20 + slot, 20);
  EXPECT_EQ(form.GetStatus(), 0);
  form.Execute();
  EXPECT_FALSE(form.closed) << "3 members are not more than 3";
  Member(13, 20, 24);
  form.Execute();
  EXPECT_TRUE(form.closed);
  EXPECT_EQ(form.GetStatus(), 1);
  group.members.clear();
  // An empty group gives 2 even though closed is still set, so the member count goes before the
  // flag.
  EXPECT_EQ(form.GetStatus(), 2);
}

TEST_F(TacCmdFormTest, AFullTypedRuleClosesTheCommand) {
  // Ten is out of reach for two members, which leaves the rule as the reason for closing.
  form.targetSize = 10;
  cRefPtr<cTypedJoinControl> rule = AdoptRef(new cTypedJoinControl);
  // Two places for class 0: the first walker leaves one open, the second fills the rule.
  rule->quotas[0] = 2;
  form.joinRule = rule;
  // The home town produces the walkers' class, so their places stay theirs.
  t.town.ProductionClasses[0] = TacticalWorld::kWalker;
  Member(10, 20, 20);
  form.Execute();
  EXPECT_FALSE(form.closed) << "one place open";
  Member(11, 22, 20);
  form.Execute();
  EXPECT_TRUE(form.closed);
}

TEST_F(TacCmdFormTest, AGroupStrongerThanTheCautiousThreatIsComplete) {
  form.targetSize = 10;
  // The towers' strength counts twice in the threat, and the sum is divided by the square of the
  // attack share.
  t.owner.HostileStrength = 8.0f;
  t.owner.HostileTowerStrength = 1.0f;
  t.owner.Ai.CautionFactor = 1.0f;
  t.owner.AttackShare = 0.8f;
  // (2 x 1 + 8) x 1 / 0.64 = 15.625.
  cUnit& a = Member(10, 20, 20);
  a.soldier->CurrentProps.properties[0] = 10;
  a.soldier->CurrentProps.properties[16] = 5;
  form.Execute();
  EXPECT_FALSE(form.closed);
  // Raising this value by one takes the group's strength across 15.625; nothing else changes
  // between the two runs.
  a.soldier->CurrentProps.properties[16] = 6;
  form.Execute();
  EXPECT_TRUE(form.closed);
}

TEST_F(TacCmdFormTest, WithoutHomeTownTheCommandEndsInTheUpkeepThatStartsIt) {
  Member(10, 20, 20);
  group.homeTown = nullptr;
  EXPECT_TRUE(form.Execute());
  group.Update();
  EXPECT_TRUE(group.commands.empty());
}

TEST_F(TacCmdFormTest, JoiningAnOpenCommand) {
  cUnit& far = t.Soldier(20, 60, 60);
  EXPECT_TRUE(form.CanJoin(far, false)) << "an empty group tests no distance";
  Member(10, 20, 20);
  // A squared distance, like the other radii. The member at {20, 20} is what the newcomers are
  // measured against from now on.
  form.joinRadius = 100.0f;
  EXPECT_FALSE(form.CanJoin(far, false));
  // The second argument lifts the distance test, but not the closed flag, as the last refusal
  // below shows.
  EXPECT_TRUE(form.CanJoin(far, true));
  cUnit& near = t.Soldier(21, 21, 20);
  EXPECT_TRUE(form.CanJoin(near, false));
  // No quota is set in this rule, so it has no place for anybody.
  cRefPtr<cTypedJoinControl> full = AdoptRef(new cTypedJoinControl);
  form.joinRule = full;
  EXPECT_FALSE(form.CanJoin(near, false)) << "the rule refuses";
  form.closed = true;
  EXPECT_FALSE(form.CanJoin(near, true));
  // AcceptUnit does not ask whether the command is closed; it gives the unit the command's
  // engagement distance.
  EXPECT_TRUE(form.AcceptUnit(near));
  EXPECT_EQ(near.behaviour.limit, form.engagementDistance);
}

TEST_F(TacCmdFormTest, WithoutRuleTheOpenPlacesComeFromTheTargetSize) {
  form.targetSize = 5; // n = 2
  cUnit& a = Member(10, 20, 20);
  t.world.map.DefinePersonType(TacticalWorld::kWalker).MoveClass = 3;
  (void)a;
  std::array<int32_t, kUnitClasses> q;
  // Prefilled with -1, so that a class which GetOpenQuota leaves unwritten would show up in the
  // comparison.
  q.fill(-1);
  form.GetOpenQuota(q.data());
  EXPECT_EQ(q, (std::array<int32_t, kUnitClasses>{0, 4, 0, 1, 0, 0, 2, 0, 0}));
}

TEST_F(TacCmdFormTest, TheGatheringPointIsTheCheapestDefencePointOfTheHomeTown) {
  cUnit& a = Member(10, 20, 20);
  EXPECT_EQ(form.GetTargetPosition(), (MapCoord{})) << "no defence point";
  // Points of another town are not considered, those of no town and of the home town are.
  AddPoint({30, 30}, 5);
  EXPECT_EQ(form.GetTargetPosition(), (MapCoord{}));
  group.homeTown = nullptr;
  EXPECT_EQ(form.GetTargetPosition(), (MapCoord{30, 30})) << "without home town every point counts";
  EXPECT_EQ(form.GetTargetPosition(), (MapCoord{30, 30})) << "chosen once";

  // The block cost weighs 300 per point of damage taken there.
  group.homeTown = &t.town;
  // Zeroed because the point chosen above would otherwise be returned again without a look at the
  // new list.
  form.gatheringPoint = {};
  t.owner.TacticalInfo.clear();
  const MapCoord cheapBlock{26, 20};
  const MapCoord nearButHurt{20, 24};
  AddPoint(nearButHurt, TacticalWorld::kTown);
  AddPoint(cheapBlock, 0);
  const int32_t dCheap = SquaredGridDistance(cheapBlock, {20, 20});
  const int32_t dHurt = SquaredGridDistance(nearButHurt, {20, 20});
  // The distant point comes second in the list, so it has to win by more than 36. Undamaged the
  // costs are 8 and 72 and the first point stays; with one point of damage they are 308 and 72 and
  // the second wins.
  ASSERT_GT(dCheap, dHurt + 36);
  ASSERT_LT(dCheap, dHurt + 300 - 36);
  // The grid is stored by rows of 64 blocks, so the block of the cell's y is multiplied and that
  // of its x added.
  t.owner.BlockCostGrid[AiBlock8(24) * 64 + AiBlock8(20)] = 1;
  // A draw that stopped the walk at the first cheap point would keep the second from being
  // compared at all.
  SeedWhoseFirstDrawStops(false);
  EXPECT_EQ(form.GetTargetPosition(), cheapBlock);
  t.owner.BlockCostGrid[AiBlock8(24) * 64 + AiBlock8(20)] = 0;
  form.gatheringPoint = {};
  SeedWhoseFirstDrawStops(false);
  EXPECT_EQ(form.GetTargetPosition(), nearButHurt);
  (void)a;
}

TEST_F(TacCmdFormTest, ALaterPointMustBeCheaperByMoreThan36) {
  Member(10, 20, 20);
  // Costs above 400 draw nothing.
  std::fill(std::begin(t.owner.BlockCostGrid), std::end(t.owner.BlockCostGrid), 2);
  MapCoord six, sixOne;
  gWorld.mapa.Step(six, 20, 20, kDirNW, 6);
  gWorld.mapa.Step(sixOne, six.x, six.y, kDirNE, 1);
  ASSERT_EQ(SquaredGridDistance(six, {20, 20}), 36);
  ASSERT_EQ(SquaredGridDistance(sixOne, {20, 20}), 37);
  // The second point lies on the member and has distance 0. Being cheaper by exactly 36 does not
  // replace the first point, being cheaper by 37 does.
  for (const auto& [first, expected] : {std::pair{six, six}, std::pair{sixOne, MapCoord{20, 20}}}) {
    t.owner.TacticalInfo.clear();
    form.gatheringPoint = {};
    AddPoint(first);
    AddPoint({20, 20});
    EXPECT_EQ(form.GetTargetPosition(), expected);
  }
}

TEST_F(TacCmdFormTest, ACheapPointMayEndTheWalkEarly) {
  Member(10, 20, 20);
  // This point costs 50 and the next one 0, a gain of more than 36, so it can win only if the walk
  // stops here.
  const MapCoord first{20, 30};
  AddPoint(first);
  AddPoint({20, 20});
  for (bool stops : {true, false}) {
    form.gatheringPoint = {};
    SeedWhoseFirstDrawStops(stops);
    EXPECT_EQ(form.GetTargetPosition(), (stops ? first : MapCoord{20, 20})) << stops;
  }
}

TEST_F(TacCmdFormTest, APointOnTheLastRowsReadsTheLastBlockRow) {
  // The member and the points lie below row 511 of a tall map; blocks of rows 512 to 516 are
  // block row 63.
  Member(10, 8, 511);
  const MapCoord low{8, 515};
  const MapCoord other{16, 511};
  ASSERT_EQ(SquaredGridDistance(low, {8, 511}), 8);
  ASSERT_EQ(SquaredGridDistance(other, {8, 511}), 128);
  AddPoint(low);
  AddPoint(other);
  // Row 515 divided by 8 would be block row 64, one past the last, so it is read as 63; column 8
  // is block column 1. The damage makes the lower point cost 608 against 128.
  t.owner.BlockCostGrid[63 * 64 + 1] = 2;
  EXPECT_EQ(form.GetTargetPosition(), other);
  t.owner.BlockCostGrid[63 * 64 + 1] = 0;
  form.gatheringPoint = {};
  EXPECT_EQ(form.GetTargetPosition(), low);
}

TEST_F(TacCmdFormTest, TwoMembersGatherAtTheirCentreAndAreSentOnEveryFifthCall) {
  // The members stand 40 columns apart, far outside this squared radius, so the group does not
  // count as gathered in any of the calls.
  form.gatherRadius = 100.0f;
  cUnit& a = Member(10, 10, 20);
  cUnit& b = Member(11, 50, 20);
  AddPoint({40, 40});
  EXPECT_EQ(form.GetTargetPosition(), (MapCoord{})) << "two members: no point";
  std::vector<int> sent;
  for (int call = 1; call <= 11; ++call) {
    // Reset before each call, because the engagement has to be written on the calls that send
    // nobody as well.
    a.behaviour.limit = b.behaviour.limit = 1.0f;
    a.orders.AbortAll();
    b.orders.AbortAll();
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(a.behaviour.limit, 10.0f) << call;
    if (a.orders.count != 0) {
      sent.push_back(call);
      EXPECT_EQ(a.moveParameter, 2000.0f);
    }
  }
  // Sending sets a countdown of 4, so four calls pass without orders before the next one sends
  // again.
  EXPECT_EQ(sent, (std::vector<int>{1, 6, 11}));
  EXPECT_EQ(form.gatheringPoint, (MapCoord{}));
}

TEST_F(TacCmdFormTest, MembersNearThePointWaitWhileTheOthersAreSent) {
  form.gatherRadius = 100.0f;
  form.closed = true;
  cUnit& centre = Member(10, 30, 20);
  cUnit& farAway = Member(11, 30, 52);
  // Rows 20, 52 and 0 average to 24. The squared distances from the centre are 8, 392 and 288, so
  // the first member alone is near.
  cUnit& opposite = Member(12, 30, 0);
  // The centre is (30, 24); the first member stands 2 steps away.
  ASSERT_LE(SquaredGridDistance({30, 24}, {30, 20}), 64);
  // Everybody gets some order, so that a count of 0 afterwards means the member was stopped and
  // not merely left idle.
  for (cUnit* unit : {&centre, &farAway, &opposite})
    unit->orders.Push(0, 0, 0, 0);
  EXPECT_FALSE(form.Execute());
  EXPECT_EQ(centre.orders.count, 0) << "stopped";
  EXPECT_NE(TacticalWorld::MoveTarget(farAway), (MapCoord{-1, -1}));
  EXPECT_NE(TacticalWorld::MoveTarget(opposite), (MapCoord{-1, -1}));
  EXPECT_EQ(form.recheckCountdown, 4);
}

TEST_F(TacCmdFormTest, OnceGatheredEveryMemberMovesAtTheSlowestPace) {
  form.gatherRadius = 100.0f;
  form.targetSize = 10;
  cUnit& a = Member(10, 30, 20);
  cUnit& b = Member(11, 31, 20);
  cUnit& house = t.world.Building(12, 30, 21, TacticalWorld::kTown);
  // The building belongs to the group and gets the common pace too, although the slowest value,
  // 30, comes from the second soldier.
  group.AddUnit(house, true);
  a.soldier->CurrentProps.properties[3] = 50;
  b.soldier->CurrentProps.properties[3] = 30;
  a.orders.Push(0, 0, 0, 0);
  form.engagementDistance = 25.0f;
  // Open: gathered members stop and look only 10 cells far; the command goes on.
  EXPECT_FALSE(form.Execute());
  for (cUnit* unit : {&a, &b, &house}) {
    EXPECT_EQ(unit->moveParameter, 30.0f);
    EXPECT_EQ(unit->behaviour.limit, 10.0f);
  }
  EXPECT_EQ(a.orders.count, 0);
  // Closed: gathered means finished; the engagement stays the command's.
  form.closed = true;
  // Pushed again to show that a finished command leaves existing orders alone, where the open one
  // above dropped them.
  a.orders.Push(0, 0, 0, 0);
  EXPECT_TRUE(form.Execute());
  EXPECT_EQ(a.behaviour.limit, 25.0f);
  EXPECT_EQ(a.orders.count, 1);
  // Nobody was sent in either run, so the countdown has not been started.
  EXPECT_EQ(form.recheckCountdown, 0);
}

} // namespace
