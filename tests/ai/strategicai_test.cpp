// The strategic planner through the computer player's world step: who is planned for, the
// upkeep of every call, the rotation of the passes, and the military pass with real groups,
// clusters, deposits and orders.
#include "ai/strategicai.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "SGO/units.h"
#include "ai/aiclusters.h"
#include "ai/aitick.h"
#include "ai/groupdispatch.h"
#include "ai/joincontrol.h"
#include "ai/taccmdform.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "Kelmarod/savedgame.h"
#include "fixtures/aiworld.h"
#include "fixtures/keptgamestate.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace strategicai_tests {
namespace {

using fixtures::AiWorld;

constexpr int32_t kOwn = 1, kEnemy = 2, kAlly = 3;

MapCoord Walk(MapCoord from, int dir, int32_t n) {
  MapCoord out;
  gWorld.mapa.StepDirection(out, from.x, from.y, dir, n);
  return out;
}

struct StrategicAiTest : testing::Test {
  AiWorld world{128, 128};
  cRaceType race;
  cPlayer& own = world.Player(kOwn);
  cPlayer& enemy = world.Player(kEnemy, false);
  cPlayer& ally = world.Player(kAlly, false);
  int32_t nextSlot = 20;

  void SetUp() override {
    race.Id = 1;
    own.Race = &race;
    for (int a = 0; a < cGame::kPlayerSlots; ++a)
      for (int b = 0; b < cGame::kPlayerSlots; ++b)
        gGame.Relations[a][b] = a == b || a + b == kOwn + kAlly ? kRelationAllied : kRelationHostile;
    gGame.Timers.GameSecondClock = 500000; // past the earliest attack time
  }

  // One planner call for the player through the computer player's world step: its planning
  // stamp lies ahead of the tick counter, which lets the interval fire at once.
  void Plan(cPlayer& player) {
    player.StrategicStamp = std::numeric_limits<uint32_t>::max();
    AiWorldStep();
  }
  void Military() {
    own.PlannerPass = 0;
    Plan(own);
  }

  // A soldier the computer player's own micro-operations leave alone, with its attack.
  cUnit& Soldier(MapCoord at, int32_t owner, int32_t attack = 0) {
    cUnit& unit = world.Soldier(nextSlot++, at.x, at.y, owner);
    unit.soldier->CurrentProps.properties[0] = attack;
    unit.AiDriven = 0;
    return unit;
  }
  // A group of the player in the state, its members soldiers of the attack standing at the cells.
  cTacticalGroup& Group(int32_t state, std::vector<MapCoord> cells, int32_t attack, int32_t owner = kOwn) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = gGame.Players[owner].Get();
    group->state = state;
    for (MapCoord at : cells)
      group->AddUnit(Soldier(at, owner, attack), true);
    gGame.TacticalGroups.push_back(group);
    return *group;
  }
  // A hostile base: a town of the enemy with a building at each cell, clustered as at a load.
  void EnemyBase(int32_t town, std::vector<MapCoord> cells) {
    if (!gGame.Towns[town])
      world.Town(town, kEnemy);
    for (MapCoord at : cells)
      world.Building(nextSlot++, at.x, at.y, town);
  }
  // A defence record of the player.
  void DefenceRecord(MapCoord cell, int32_t weight) {
    cTacInfo record;
    record.kind = 3;
    record.cell.x = cell.x;
    record.cell.y = cell.y;
    record.value = weight;
    own.TacticalInfo.push_back(record);
  }
  static bool SentAwayFrom(const cUnit& unit, MapCoord from, uint32_t distance) {
    UnitMicroOp current;
    return unit.orders.GetCurrent(current) && current.code == 26 && current.argA == PackCell(from.x, from.y) &&
           current.argB == distance;
  }
};

TEST_F(StrategicAiTest, OnlyActiveComputerPlayersOfThisComputerWithARaceArePlanned) {
  cRaceType other;
  other.Id = 2;
  struct Case {
    const char* what;
    void (*make)(cPlayer&, cRaceType&);
    int32_t requestAfter; // the finished request is set back by every call that is not refused
    int32_t passAfter;
  } cases[] = {
      {"planned", [](cPlayer&, cRaceType&) {}, kBuildRequestNone, 2},
      {"inactive", [](cPlayer& p, cRaceType&) { p.InUse = 0; }, kBuildRequestDone, 1},
      {"elsewhere", [](cPlayer& p, cRaceType&) { p.ComputerId = static_cast<int32_t>(gLocalComputerId) + 1; },
       kBuildRequestDone, 1},
      {"no race", [](cPlayer& p, cRaceType&) { p.Race = nullptr; }, kBuildRequestNone, 1},
      {"human", [](cPlayer& p, cRaceType&) { p.Control.flag = 0; }, kBuildRequestDone, 1},
  };
  for (const Case& c : cases) {
    cPlayer& p = world.Player(4);
    p.InUse = 1;
    p.Race = &other;
    p.PlannerPass = 1;
    p.BuildRequestPending = kBuildRequestDone;
    c.make(p, other);
    Plan(p);
    EXPECT_EQ(p.BuildRequestPending, c.requestAfter) << c.what;
    EXPECT_EQ(p.PlannerPass, c.passAfter) << c.what;
  }
}

TEST_F(StrategicAiTest, PassesRotateAndAWaitingRequestHoldsEveryPass) {
  own.PlannerPass = 1;
  std::vector<int32_t> passes;
  for (int i = 0; i < 4; ++i) {
    Plan(own);
    passes.push_back(own.PlannerPass);
  }
  EXPECT_EQ(passes, (std::vector<int32_t>{2, 0, 1, 2}));
  EXPECT_EQ(own.PlannerRunCounter, 1) << "one military pass";

  // While the building waits for its creation nothing runs, not even the military pass.
  own.PlannerPass = 0;
  own.BuildRequestPending = kBuildRequestWaiting;
  own.ThreatCountdown = 2;
  Plan(own);
  EXPECT_EQ(own.PlannerPass, 0);
  EXPECT_EQ(own.PlannerRunCounter, 1);
  EXPECT_EQ(own.ThreatCountdown, 2);
  // The creation's answer is set back and the pass runs.
  for (const int32_t answer : {kBuildRequestDone, kBuildRequestRefused}) {
    own.PlannerPass = 0;
    own.BuildRequestPending = answer;
    Plan(own);
    EXPECT_EQ(own.BuildRequestPending, kBuildRequestNone);
    EXPECT_EQ(own.PlannerPass, 1);
  }
  EXPECT_EQ(own.PlannerRunCounter, 3);
}

TEST_F(StrategicAiTest, UpkeepHeavyLossesTheUnitLimitAndTimedRecords) {
  struct Loss {
    int32_t lossTime, count;
    bool heavy;
    int32_t countAfter;
  } losses[] = {
      {499000, 4, true, 4},   // four in a row within the window
      {499000, 3, false, 3},  // three are not heavy
      {492800, 4, true, 4},   // the window's last second
      {492799, 4, false, 0},  // past the window the run is over
      {500001, 9, false, 0},  // a loss time ahead of the clock is no run either
  };
  for (const Loss& l : losses) {
    own.BuildingLossTime = l.lossTime;
    own.BuildingLossCount = l.count;
    own.HeavyLossFlag = !l.heavy;
    Plan(own);
    EXPECT_EQ(own.HeavyLossFlag, l.heavy) << l.lossTime << " " << l.count;
    EXPECT_EQ(own.BuildingLossCount, l.countAfter) << l.lossTime << " " << l.count;
  }

  // Outside a network game there is no per-player unit limit; in one the player's share of the
  // units (950 over the three active players) lowers the limit a script set, and never raises it.
  own.MaxUnitsCount = 7000;
  Plan(own);
  EXPECT_EQ(own.MaxUnitsCount, 7000);
  int session = 0;
  gWorld.session = reinterpret_cast<net::NetSession*>(&session);
  Plan(own);
  EXPECT_EQ(own.MaxUnitsCount, 950 / 3);
  own.MaxUnitsCount = 100;
  Plan(own);
  gWorld.session = nullptr;
  EXPECT_EQ(own.MaxUnitsCount, 100);

  // A record with a window lives from its start to start + duration; one without lives on.
  struct Window {
    uint32_t tick;
    size_t records;
  } windows[] = {{1000, 2}, {1250, 2}, {1500, 2}, {1501, 1}, {999, 1}};
  for (const Window& w : windows) {
    own.TacticalInfo.clear();
    cTacInfo timed;
    timed.start = 1000;
    timed.duration = 500;
    own.TacticalInfo.push_back(timed);
    own.TacticalInfo.push_back(cTacInfo());
    gWorld.worldTickCount = w.tick;
    Plan(own);
    EXPECT_EQ(own.TacticalInfo.size(), w.records) << w.tick;
    EXPECT_EQ(own.TacticalInfo.back().duration, 0u);
  }
}

TEST_F(StrategicAiTest, BeforeAnEconomyPassOwnSoldiersLeaveTheStorehousesOncePerTwentyThousandSeconds) {
  world.Town(1, kOwn);
  world.Town(2, kEnemy);
  sObjectDefinition& picture = world.map.Define(40, 1, false, 2, 2);
  cBuildingType* store = world.BuildingType(30);
  store->tag = 0x200;
  store->Doba = 100;
  store->ObjectDefs[3] = &picture;
  const MapCoord at{60, 60};
  cUnit& house = world.Building(10, at.x, at.y, 1, 30);
  house.building->info[0].buildCounter = 100;
  // Its own foreign storehouse is left alone, and so is an unfinished one of the player.
  cUnit& theirs = world.Building(11, 90, 60, 2, 30);
  theirs.building->info[0].buildCounter = 100;
  cUnit& unfinished = world.Building(12, 30, 60, 1, 30);

  // The walk starts two steps below the building and covers its footprint and two cells more
  // on each side: six rows of six cells here.
  const MapCoord start = Walk(at, kDirS, 2);
  cUnit& first = Soldier(start, kOwn);
  cUnit& last = Soldier(Walk(Walk(start, kDirNE, 5), kDirNW, 5), kOwn);
  cUnit& beyond = Soldier(Walk(start, kDirNE, 6), kOwn);
  cUnit& foreign = Soldier(Walk(start, kDirNE, 1), kEnemy);
  cUnit& atTheirs = Soldier(Walk({90, 60}, kDirS, 2), kOwn);
  cUnit& atUnfinished = Soldier(Walk({30, 60}, kDirS, 2), kOwn);

  struct Call {
    int32_t time;
    int32_t pass;
    bool cleared;
  } calls[] = {
      {30000, 2, false}, // only before an economy pass
      {30000, 1, true},  {50000, 1, false}, {50001, 1, true}, {50000, 1, true}, // a clock set back
  };
  for (const Call& c : calls) {
    for (cUnit* unit : {&first, &last})
      unit->orders.AbortAll();
    gGame.Timers.GameSecondClock = c.time;
    own.PlannerPass = c.pass;
    Plan(own);
    for (cUnit* unit : {&first, &last})
      EXPECT_EQ(SentAwayFrom(*unit, at, 7), c.cleared) << c.time << " " << c.pass;
  }
  for (cUnit* unit : {&beyond, &foreign, &atTheirs, &atUnfinished})
    EXPECT_FALSE(unit->orders.HasCommands()) << unit->slotIndex;
  EXPECT_EQ(house.clearingStamp, 50000);
  EXPECT_EQ(theirs.clearingStamp, 0);
  EXPECT_EQ(unfinished.clearingStamp, 0);
}

TEST_F(StrategicAiTest, TheMilitaryPassMeasuresTheEnemiesAndTheGroups) {
  world.map.DefinePersonType(5).Type = 1; // a worker
  world.Town(2, kEnemy);
  cBuildingType* tower = world.BuildingType(31);
  tower->tag = 0x800;
  tower->UtoC = 70;
  world.Building(10, 90, 90, 2, 31);
  cUnit& worker = world.Soldier(11, 80, 80, kEnemy, 5);
  worker.soldier->CurrentProps.properties[0] = 7;
  worker.soldier->CurrentProps.properties[16] = 2;
  worker.AiDriven = 0;
  Soldier({82, 80}, kEnemy, 30);
  Soldier({84, 80}, kAlly, 1000);
  Group(0, {{20, 20}}, 12);
  Group(5, {{24, 20}}, 8);
  Group(2, {{28, 20}}, 100).objective = {100, 100}; // attacking: not idle
  Group(0, {{32, 20}}, 500, kAlly);
  Military();
  EXPECT_EQ(own.HostileStrength, 4.5f + 30.0f) << "a worker counts half";
  EXPECT_EQ(own.HostileTowerStrength, 70.0f);
  EXPECT_EQ(own.IdleGroupStrength, 12.0f + 8.0f + 100.0f);
  EXPECT_EQ(own.PlannerRunCounter, 1);
  EXPECT_EQ(own.PlannerPass, 1);
}

TEST_F(StrategicAiTest, EqualGroupsGoInTheirOrderAndOfTwoEqualBasesOnlyTheFirstIsATarget) {
  // Two bases of one building each far apart: both are worth 1 + 60, one score, so the first
  // walked is the only target. Three idle groups take it in turn, the strongest first and of
  // two equal ones the first added; each takes it at two less.
  const MapCoord a{40, 100}, b{100, 100};
  EnemyBase(2, {a});
  EnemyBase(3, {b});
  gAiBaseClusters.Rebuild();
  cTacticalGroup& weak = Group(0, {{60, 20}}, 5);
  cTacticalGroup& firstOfTwo = Group(0, {{100, 20}}, 9);
  cTacticalGroup& secondOfTwo = Group(1, {{100, 24}}, 9);
  Military();
  for (cTacticalGroup* g : {&firstOfTwo, &secondOfTwo, &weak}) {
    EXPECT_EQ(g->state, 2);
    EXPECT_EQ(g->objective, a) << "the second base is no target";
    EXPECT_EQ(g->objectiveRadius, 40.0f);
    EXPECT_EQ(g->replanCountdown, -1);
  }

  // A base one building larger is the better target, and the group nearest to it does not
  // matter: the strongest takes the best.
  for (cTacticalGroup* g : {&firstOfTwo, &secondOfTwo, &weak})
    g->state = 0, g->objective = {};
  world.Building(nextSlot++, b.x + 2, b.y, 3);
  gAiBaseClusters.Rebuild();
  weak.members.front().Get()->soldier->CurrentProps.properties[0] = 50;
  Military();
  EXPECT_EQ(weak.objective, (MapCoord{b.x + 1, b.y})) << "the centre of the base's two buildings";
}

TEST_F(StrategicAiTest, TargetsAreOfferedAgainTwoLowerAndAnOldObjectivesNeighboursCount) {
  // Our strong soldier beside each base: nothing adds to the base's own count.
  struct Case {
    int32_t buildings;
    std::vector<int32_t> states; // of three idle groups, strongest first
  } cases[] = {{3, {2, 2, 0}}, {2, {2, 0, 0}}};
  for (const Case& c : cases) {
    gGame.TacticalGroups.clear();
    std::vector<MapCoord> cells;
    for (int32_t i = 0; i < c.buildings; ++i)
      cells.push_back({60 + 2 * i, 100});
    EnemyBase(2 + c.buildings, cells);
    gAiBaseClusters.Rebuild();
    Soldier({60, 104}, kOwn, 100);
    std::vector<cTacticalGroup*> groups;
    for (int32_t strength : {30, 20, 10})
      groups.push_back(&Group(0, {{20 + strength, 20}}, strength));
    Military();
    for (size_t i = 0; i < groups.size(); ++i)
      EXPECT_EQ(groups[i]->state, c.states[i]) << c.buildings << " buildings, group " << i;
    gAiBaseClusters.Clear();
    for (int32_t t = 2; t < 6; ++t)
      if (gGame.Towns[t])
        gGame.Towns[t]->OwnerPlayer = nullptr;
  }
}

TEST_F(StrategicAiTest, AGroupNearItsOldObjectiveKeepsThatRegion) {
  const MapCoord best{41, 100}, lesser{100, 100};
  EnemyBase(2, {{40, 100}, {42, 100}});
  EnemyBase(3, {lesser});
  gAiBaseClusters.Rebuild();
  // The group stands by the lesser base, its objective (from an earlier attack) close to it.
  cTacticalGroup& g = Group(0, {{100, 96}}, 10);
  g.objective = {102, 100};
  cTacticalGroup& other = Group(0, {{98, 96}}, 5);
  Military();
  EXPECT_EQ(g.objective, lesser);
  EXPECT_EQ(other.objective, best) << "a group without objective takes the best";
}

TEST_F(StrategicAiTest, WithoutTargetsIdleGroupsKeepTheirStates) {
  cTacticalGroup& forming = Group(1, {{20, 20}}, 10);
  cTacticalGroup& idle = Group(0, {{24, 20}}, 10);
  forming.objective = {30, 30};
  DefenceRecord({50, 50}, 1); // weight 1 is never defended
  Military();
  EXPECT_EQ(forming.state, 1);
  EXPECT_EQ(forming.objective, (MapCoord{30, 30}));
  EXPECT_EQ(idle.state, 0);
}

TEST_F(StrategicAiTest, DefenceTargetsRankByWeightThenCappedDamageAndCost) {
  const MapCoord heavy{40, 40}, damaged{80, 40}, guarded{40, 80};
  DefenceRecord(damaged, 2);
  DefenceRecord(heavy, 3);
  DefenceRecord(guarded, 4);
  // Damage far above the cap would outweigh a whole step of weight without it.
  own.GetDamageDealtAt(damaged) = 100000;
  own.GetBlockCostAt(damaged) = 100000;
  // An armed allied soldier within ten cells guards a place already.
  Soldier(Walk(guarded, kDirNE, 3), kAlly, 5);
  cTacticalGroup& first = Group(0, {{20, 20}}, 20);
  cTacticalGroup& second = Group(0, {{24, 20}}, 10);
  cTacticalGroup& third = Group(0, {{28, 20}}, 5);
  Military();
  EXPECT_EQ(first.state, 3);
  EXPECT_EQ(first.objective, heavy);
  EXPECT_EQ(first.replanCountdown, -1);
  EXPECT_EQ(second.state, 3);
  EXPECT_EQ(second.objective, damaged);
  EXPECT_EQ(third.state, 0) << "no place left to defend";
}

TEST_F(StrategicAiTest, TheAttackShareSplitsTheGroupsBetweenAttackAndDefence) {
  // Four idle groups, an enemy base worth 61 and three places to defend. A quarter on attack
  // duty keeps 1 and rests 3: defence lacks more groups (3) than attack (1), so the groups
  // defend while places are left, and the last attacks. Three quarters keep 3: all attack, each
  // taking the base at two less than the one before. The counts of the duties are those the
  // pass found.
  struct Case {
    float share;
    std::vector<int32_t> states;
  } cases[] = {{0.25f, {3, 3, 3, 2}}, {0.75f, {2, 2, 2, 2}}};
  const MapCoord base{100, 100};
  for (const Case& c : cases) {
    gGame.TacticalGroups.clear();
    own.TacticalInfo.clear();
    own.AttackShare = c.share;
    EnemyBase(2, {base});
    gAiBaseClusters.Rebuild();
    for (int i = 0; i < 3; ++i)
      DefenceRecord({30 + 10 * i, 60}, 2 + i);
    std::vector<cTacticalGroup*> groups;
    for (int32_t strength : {40, 30, 20, 10})
      groups.push_back(&Group(0, {{10 + strength, 20}}, strength));
    Military();
    std::vector<int32_t> states;
    for (cTacticalGroup* g : groups)
      states.push_back(g->state);
    EXPECT_EQ(states, c.states) << c.share;
    EXPECT_EQ(groups[3]->objective, base) << c.share;
    if (c.share < 0.5f) {
      EXPECT_EQ(groups[0]->objective, (MapCoord{50, 60})) << "the heaviest place first";
    }
  }
}

TEST_F(StrategicAiTest, AttacksOnThePlayersWorkersAreTargetsAndRaiseTheThreat) {
  struct Case {
    int32_t damage, hits;
    int32_t threat;
    bool target;
  } cases[] = {{40, 0, 3, true}, {25, 0, 3, false}, {0, 5, 3, true}, {0, 2, 3, false}, {10, 1, 0, false}};
  for (const Case& c : cases) {
    gGame.TacticalGroups.clear();
    own.ThreatCountdown = 0;
    own.Grids32[0][3 * 32 + 5] = c.damage; // block column 5, row 3
    own.Grids32[0][0] = c.damage / 2;
    own.Grids32[2][3 * 32 + 5] = c.hits;
    own.Grids32[1][7] = own.Grids32[3][7] = 99; // the other two grids are not read
    cTacticalGroup& g = Group(0, {{20, 20}}, 10);
    Military();
    EXPECT_EQ(own.ThreatCountdown, c.threat) << c.damage << " " << c.hits;
    EXPECT_EQ(g.state, c.target ? 4 : 0) << c.damage << " " << c.hits;
    if (c.target) {
      EXPECT_EQ(g.objective, (MapCoord{88, 56}));
      EXPECT_EQ(g.replanCountdown, 1);
    }
    for (int grid : {0, 2})
      for (int32_t v : own.Grids32[grid])
        ASSERT_EQ(v, 0);
    EXPECT_EQ(own.Grids32[1][7], 99);
  }
  // A countdown already running is lowered by every pass.
  own.ThreatCountdown = 3;
  Military();
  EXPECT_EQ(own.ThreatCountdown, 2);
}

TEST_F(StrategicAiTest, AMineSiteIsTheDepositNearestAStorehouseAndItsOwnSoldiersAreMovedOff) {
  cMapa& map = gWorld.mapa;
  world.Town(1, kOwn);
  cBuildingType* store = world.BuildingType(30);
  store->tag = 0x200;
  store->Doba = 1;
  world.Building(10, 40, 40, 1, 30).building->info[0].buildCounter = 1;
  gGame.Towns[1]->Houses.insert(10);
  const MapCoord nearer{40, 60}, farther{90, 60}, taken{60, 90}, poor{20, 90};
  map.AddDeposit(1, nearer.x, nearer.y, 500, 0);
  map.AddDeposit(1, farther.x, farther.y, 500, 0);
  map.AddDeposit(1, taken.x, taken.y, 500, 0);
  map.AddDeposit(1, poor.x, poor.y, 200, 900);
  // Our soldier on the farther deposit is moved off although the deposit loses on distance; the
  // one beside a foreign building on its deposit stays, and hostile units do not count.
  cUnit& onFarther = Soldier(Walk(farther, kDirNW, 3), kOwn);
  world.Town(3, kAlly);
  world.Building(11, taken.x, taken.y, 3);
  cUnit& onTaken = Soldier(Walk(taken, kDirNW, 1), kOwn);
  Soldier(Walk(nearer, kDirNE, 2), kEnemy);
  Military();
  EXPECT_EQ(own.MineSite[0], nearer);
  EXPECT_EQ(own.MineSite[1], MapCoord()) << "race 1 does not work the second kind";
  EXPECT_TRUE(SentAwayFrom(onFarther, Walk(Walk(farther, kDirNE, 4), kDirNW, 4), 7));
  EXPECT_FALSE(onTaken.orders.HasCommands());

  // The site is a target of 101 for an idle group, and stays chosen while no mine stands.
  cTacticalGroup& g = Group(0, {{20, 20}}, 10);
  Military();
  EXPECT_EQ(g.state, 4);
  EXPECT_EQ(g.objective, nearer);
  own.HasMine[0] = true;
  g.state = 0;
  g.objective = {};
  Military();
  EXPECT_EQ(g.state, 0);
}

TEST_F(StrategicAiTest, ReserveGroupsAreReleasedOrSentAndTheAllocationEndsWhenNoneIsFree) {
  // Strong enough against the enemy (or before the earliest attack) the reserve joins the idle.
  const MapCoord base{100, 100};
  EnemyBase(2, {base});
  gAiBaseClusters.Rebuild();
  cTacticalGroup& reserve = Group(5, {{20, 20}}, 10);
  Military();
  EXPECT_EQ(reserve.state, 2);
  EXPECT_EQ(reserve.objective, base);

  // Against a strong enemy it waits, and a target above 100 sends the free reserve group with
  // the nearest centre there in its state; one with an objective already is not free.
  Soldier({110, 20}, kEnemy, 1000);
  reserve.state = 5;
  reserve.objective = {};
  cTacticalGroup& engaged = Group(5, {{100, 90}}, 10);
  engaged.objective = {5, 5};
  own.Grids32[0][3 * 32 + 5] = 40; // attacked at (88, 56): 500
  Military();
  EXPECT_EQ(reserve.state, 5);
  EXPECT_EQ(reserve.objective, (MapCoord{88, 56}));
  EXPECT_EQ(engaged.objective, (MapCoord{5, 5}));

  // Every reserve group already has its objective: the allocation ends instead of waiting for
  // one to come free.
  own.Grids32[0][3 * 32 + 5] = 40;
  Military();
  EXPECT_EQ(own.PlannerPass, 1);
  EXPECT_EQ(reserve.objective, (MapCoord{88, 56}));
}

TEST_F(StrategicAiTest, ForOwnTargetsABusyGroupStrongEnoughIsCalledOff) {
  world.Town(1, kOwn);
  world.Building(10, 90, 60, 1);
  // A gathering group is busy; the attacked place has no enemy around it, so any strength will do.
  cTacticalGroup& busy = Group(1, {{20, 20}}, 10);
  AppendAttackGroupForm(busy, own);
  own.Grids32[0][3 * 32 + 5] = 40;
  Military();
  EXPECT_EQ(busy.state, 4);
  EXPECT_EQ(busy.objective, (MapCoord{88, 56}));
  EXPECT_TRUE(busy.commands.empty()) << "its gathering was given up";
}

TEST_F(StrategicAiTest, WithoutAGatheringGroupEveryTownOfThePlayerFoundsAnAttackGroup) {
  world.Town(1, kOwn);
  world.Town(2, kEnemy);
  world.Town(4, kOwn);
  own.Ai.ArmySizeTarget = 5;
  Military();
  ASSERT_EQ(gGame.TacticalGroups.size(), 2u);
  int32_t town = 1;
  for (const cRefPtr<cTacticalGroup>& g : gGame.TacticalGroups) {
    EXPECT_EQ(g->player, &own);
    EXPECT_EQ(g->homeTown, gGame.Towns[town].Get());
    EXPECT_EQ(g->state, 1);
    EXPECT_EQ(g->replanCountdown, -1);
    EXPECT_TRUE(g->attackGroup);
    ASSERT_EQ(g->commands.size(), 1u);
    auto* form = dynamic_cast<cTacCmdForm*>(g->commands.front().Get());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->closed);
    EXPECT_EQ(form->gatherRadius, 100.0f);
    EXPECT_EQ(form->joinRadius, 2000.0f);
    ASSERT_TRUE(form->joinRule);
    EXPECT_EQ(form->joinRule->GetTypeName(), "cTypedJoinControl");
    EXPECT_EQ(form->targetSize, 5u);
    EXPECT_EQ(form->timeOut, FormingTimeOut(5));
    EXPECT_EQ(form->timeOut, 108000u);
    town = 4;
  }
  // They gather now: another pass founds none, and the group passes drive the form-up command
  // that stands first in each.
  Military();
  EXPECT_EQ(gGame.TacticalGroups.size(), 2u);
  for (int i = 0; i < 40; ++i)
    AiWorldStep();
  for (const cRefPtr<cTacticalGroup>& g : gGame.TacticalGroups) {
    ASSERT_EQ(g->commands.size(), 1u);
    EXPECT_NE(g->commands.front()->startTick, -1) << "started by the group's upkeep";
  }
}

// A game saved while the planner waits for its building is written and read by the game's own
// saved-game writer and reader. The request lived in the creation queue, which is not saved:
// the loaded player does not wait for it, and its next call plans.
TEST(StrategicAiSavedGame, AWaitingRequestLoadsAsNoneAndTheNextCallPlans) {
  fixtures::KeptGameState kept;
  fixtures::TempDirectory dir;
  AiWorld world{64, 64};
  gWorld.mapa.regionData.Allocate();
  gGame.RaceCount = 1;
  gGame.Races = std::make_unique<cRaceType[]>(2);
  gGame.Races[1].Id = 1;
  // A saved game holds every player slot.
  for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
    if (slot != kOwn)
      world.Player(slot, false).InUse = 0;
  for (const int32_t saved : {kBuildRequestWaiting, kBuildRequestDone}) {
    cPlayer& player = world.Player(kOwn);
    player.Race = &gGame.Races[1];
    player.PlannerPass = 1;
    player.BuildRequestPending = saved;
    ASSERT_TRUE(WriteSavedGame("planning.sav"));
    ASSERT_TRUE(ReadSavedGame("planning.sav"));
    cPlayer& loaded = *gGame.Players[kOwn];
    EXPECT_EQ(loaded.BuildRequestPending, saved == kBuildRequestWaiting ? kBuildRequestNone : saved);
    ASSERT_EQ(loaded.Race, &gGame.Races[1]);
    loaded.StrategicStamp = std::numeric_limits<uint32_t>::max();
    AiWorldStep();
    EXPECT_EQ(loaded.PlannerPass, 2) << saved;
    EXPECT_EQ(loaded.BuildRequestPending, kBuildRequestNone);
  }
  for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
    if (gGame.Players[slot])
      gGame.Players[slot]->Race = nullptr;
  gGame.Races.reset();
  gGame.RaceCount = 0;
}

} // namespace
} // namespace strategicai_tests
