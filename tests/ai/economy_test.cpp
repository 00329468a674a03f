// The computer player's economy: the survey of buildings and workers, the mine planning, the
// job balancing, the builders, the building planning with its requests through the creation
// queue and their completion, and the site test of the building-position search.
#include "ai/economy.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "SGO/unitorders.h"
#include "SGO/unitwalk.h"
#include "SGO/units.h"
#include "ai/aistate.h"
#include "ai/aitick.h"
#include "ai/budgetaccounts.h"
#include "ai/groupdispatch.h"
#include "ai/plannerhelpers.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "ai/typeratings.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace economy_tests {
namespace {

using fixtures::AiWorld;

constexpr int32_t kOwn = 1, kEnemy = 2;
constexpr int32_t kWorker = 5, kLoadedWorker = 6, kFlyer = 7;
constexpr int32_t kHall = 30, kHouse = 40, kMine = 41, kTower = 42;

MapCoord Walk(MapCoord from, int dir, int32_t n) {
  MapCoord out;
  gWorld.mapa.StepDirection(out, from.x, from.y, dir, n);
  return out;
}

struct EconomyTest : testing::Test {
  AiWorld world{128, 128};
  cRaceType race;
  cPlayer& own = world.Player(kOwn);
  cPlayer& enemy = world.Player(kEnemy, false);
  int32_t nextSlot = 20;
  sObjectDefinition* square = nullptr;

  void SetUp() override {
    race.Id = 1;
    race.Id_Work = kWorker;
    race.Id_WorkBag = kLoadedWorker;
    own.Race = &race;
    for (int a = 0; a < cGame::kPlayerSlots; ++a)
      for (int b = 0; b < cGame::kPlayerSlots; ++b)
        gGame.Relations[a][b] = a == b ? kRelationAllied : kRelationHostile;
    world.map.DefinePersonType(kWorker).Type = 1;
    world.map.DefinePersonType(kLoadedWorker).Type = 1;
    world.map.DefinePersonType(kFlyer, true);
    square = &world.map.Define(60, 1, false, 2, 2);
    Type(kHall, 0x200).Opravovat = 1;
    Type(kHouse, 0x1).Opravovat = 1;
    cBuildingType& mine = Type(kMine, 0);
    mine.SpecialFlags = kMineOnFirstDeposit;
    mine.Opravovat = 1;
    mine.Race = &race;
    Type(kTower, 0x800);
    world.Town(1, kOwn).RaceRow = &race;
    gGame.Timers.GameSecondClock = 500000;
    gGame.Timers.MsClock = 100000; // workers that arrived at 0 are idle
    own.EarlyPeriodStart = 1; // the first day is over
    own.EarlyPeriodEnd = 2;
  }

  cBuildingType& Type(int32_t id, uint32_t tag) {
    cBuildingType& type = *world.BuildingType(id);
    type.tag = tag;
    type.Doba = 10;
    type.Cena = 100;
    type.Cena_Surov = 50;
    type.ObjectDefs[0] = type.ObjectDefs[3] = square;
    return type;
  }
  // A finished building of the town, listed in its houses.
  cUnit& Building(MapCoord at, int32_t type, int32_t town = 1) {
    cUnit& unit = world.Building(nextSlot++, at.x, at.y, town, type);
    unit.building->info[0].buildCounter = unit.building->buildingType->Doba;
    gGame.Towns[town]->Houses.insert(static_cast<int32_t>(unit.slotIndex));
    return unit;
  }
  // A worker on the map that only the planner orders.
  cUnit& Worker(MapCoord at, int32_t type = kWorker, int32_t owner = kOwn) {
    cUnit& unit = world.Soldier(nextSlot++, at.x, at.y, owner, type);
    unit.AiDriven = 0;
    unit.lifted = 0;
    return unit;
  }
  static UnitMicroOp Order(const cUnit& unit) {
    UnitMicroOp current;
    if (!unit.orders.GetCurrent(current))
      current.code = 0;
    return current;
  }
  void Plan() {
    own.StrategicStamp = std::numeric_limits<uint32_t>::max();
    AiWorldStep();
  }
  // A finished money mine standing on its deposit, which holds the amount.
  cUnit& Mine(MapCoord at, int32_t amount = 5000) {
    cUnit& mine = Building(at, kMine);
    world.map.Cell(at.x, at.y).contents.thing = 232;
    mine.building->mineRecord = gWorld.mapa.AddDeposit(2, at.x, at.y, amount, 0);
    return mine;
  }
  // The first record of the code in the worker's order queue, running or waiting.
  static bool Queued(cUnit& unit, uint8_t code, UnitMicroOp* found = nullptr) {
    UnitControlInfo& q = unit.orders;
    if (q.active != 0 && q.running.code == code) {
      if (found != nullptr)
        *found = q.running;
      return true;
    }
    for (int32_t i = 0; i < q.count; ++i)
      if (q.Waiting(i).code == code) {
        if (found != nullptr)
          *found = q.Waiting(i);
        return true;
      }
    return false;
  }
  static bool WorksAt(const cUnit& worker, MapCoord cell) {
    return worker.soldier->Work.x == cell.x && worker.soldier->Work.y == cell.y;
  }
};

TEST_F(EconomyTest, TheSurveyWeighsTheBuildingsAndSortsTheWorkersByTheirOrders) {
  const MapCoord base{40, 40};
  cUnit& unfinished = Building(base, kHouse);
  unfinished.building->info[0].buildCounter = 5;
  cUnit& damaged = Building(Walk(base, kDirE, 6), kHouse);
  damaged.building->info[0].damage = 6;
  cUnit& important = Building(Walk(base, kDirE, 12), kHouse);
  important.importance = 2;
  world.BuildingType(43)->Opravovat = 0;
  Building(Walk(base, kDirE, 18), 43); // not to be repaired
  own.Ai.MoneyAccounts[kAccountRepair] = own.Ai.RawAccounts[kAccountRepair] = 11;

  // Workers in soldier-list order: front of the free workers for no order, 18 and 20; the back
  // for gathering (the race's loaded worker goes to the race workers) and for another order
  // while on a job; another order without a job is no free worker.
  cUnit& none = Worker({20, 60});
  cUnit& move = Worker({22, 60});
  PushUnitOrder(&move, 18, PackCell(30, 30), 0, 0);
  cUnit& walk = Worker({24, 60});
  PushUnitOrder(&walk, 20, 0, 0, 0);
  cUnit& gather = Worker({26, 60});
  PushUnitOrder(&gather, 22, 1, 0, 0);
  cUnit& bag = Worker({28, 60}, kLoadedWorker);
  PushUnitOrder(&bag, 22, 1, 0, 0);
  cUnit& busy = Worker({30, 60});
  busy.soldier->Work.kind = 2;
  PushUnitOrder(&busy, 19, 0, 0, 0);
  cUnit& building = Worker({32, 60});
  PushUnitOrder(&building, 23, (0x200u << 16) | damaged.slotIndex, 0, 0);
  cUnit& away = Worker({34, 60});
  away.lifted = 1;

  EconomyState s;
  RunWorkforceSurvey(own, s);
  std::vector<std::pair<const cUnit*, int32_t>> repairable;
  for (const WorkSite& site : s.repairable)
    repairable.emplace_back(site.building, site.weight);
  // Importance 2 doubles the weight and goes first; unfinished weighs 2, damage above half 3.
  ASSERT_EQ(repairable.size(), 3u);
  EXPECT_EQ(repairable[0], std::make_pair(static_cast<const cUnit*>(&important), 2));
  EXPECT_EQ(repairable[1], std::make_pair(static_cast<const cUnit*>(&unfinished), 2));
  EXPECT_EQ(repairable[2], std::make_pair(static_cast<const cUnit*>(&damaged), 3));
  ASSERT_EQ(s.workSites.size(), 2u);
  EXPECT_EQ(s.workSites[0].building, &unfinished);
  EXPECT_EQ(s.workSites[1].building, &damaged);
  EXPECT_EQ(s.unfinished, 1);
  // trunc(100 x 0.6 x 0.7) + 13 and trunc(50 x 0.6 x 0.7) + 13.
  EXPECT_EQ(own.Ai.needs[kNeedRepair][0], 55);
  EXPECT_EQ(own.Ai.needs[kNeedRepair][1], 34);
  EXPECT_FLOAT_EQ(damaged.AiDamageRatio, 0.6f);
  EXPECT_FLOAT_EQ(unfinished.AiBuildRatio, 0.5f);
  EXPECT_EQ(damaged.AiAssignedWorkers, 1.0f);
  EXPECT_EQ(s.wantedWorkers, 9) << "at least nine";
  EXPECT_EQ(s.workers, 8);
  EXPECT_EQ(std::vector<cUnit*>(s.freeWorkers.begin(), s.freeWorkers.end()),
            (std::vector<cUnit*>{&walk, &move, &none, &gather, &busy}));
  EXPECT_EQ(std::vector<cUnit*>(s.raceWorkers.begin(), s.raceWorkers.end()), (std::vector<cUnit*>{&bag}));

  // With damage and too little in the repair accounts the damaged house needs no workers now.
  own.Ai.MoneyAccounts[kAccountRepair] = 10;
  EconomyState poor;
  RunWorkforceSurvey(own, poor);
  EXPECT_EQ(poor.workSites.size(), 1u);
}

TEST_F(EconomyTest, HostileFlyersIdleWorkersAndTheJoinRuleRemovalThatNeverActs) {
  struct Case {
    int32_t flyers;
    bool before, after;
  } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}, {2, false, true}};
  for (const Case& c : cases) {
    gWorld.soldierListHead = nullptr;
    for (int32_t i = 0; i < c.flyers; ++i)
      world.Soldier(nextSlot++, 10 + 2 * i, 90, kEnemy, kFlyer);
    own.EnemyHasAir = c.before;
    EconomyState s;
    RunWorkforceSurvey(own, s);
    EXPECT_EQ(own.EnemyHasAir, c.after) << c.flyers << " " << c.before;
  }

  // Four idle workers (no order counts as no idle test: orders 18 and 22 with an old activity
  // stamp do) set the first countdown to 100; three do not.
  gWorld.soldierListHead = nullptr;
  for (int32_t i = 0; i < 3; ++i)
    PushUnitOrder(&Worker({20 + 2 * i, 70}), 18, PackCell(5, 5), 0, 0);
  EconomyState three;
  RunWorkforceSurvey(own, three);
  EXPECT_EQ(own.PlannerCountdowns[0], 0);
  PushUnitOrder(&Worker({30, 70}), 22, 1, 0, 0);
  EconomyState four;
  RunWorkforceSurvey(own, four);
  EXPECT_EQ(own.PlannerCountdowns[0], 100);

  // At the unit limit a gathering group would stop recruiting if its first command were a join
  // rule; a command is never one, so nothing changes.
  own.MaxUnitsCount = 1;
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  group->player = &own;
  group->state = 1;
  group->AddUnit(Worker({40, 70}), true);
  AppendAttackGroupForm(*group, own);
  gGame.TacticalGroups.push_back(group);
  EconomyState full;
  RunWorkforceSurvey(own, full);
  EXPECT_EQ(group->commands.size(), 1u);
  EXPECT_EQ(group->state, 1);
}

TEST_F(EconomyTest, TheJobBalancingDividesTheWorkersByRaceSourcesNeedsAndPurses) {
  struct Case {
    const char* what;
    int32_t race, workers;
    bool moneyMine, rawSource, workSites;
    int32_t penize, surovina;
    int32_t t, m, r;
    float f;
  } cases[] = {
      {"race 1, nothing needed", 1, 10, true, true, true, 0, 0, 5, 4, 1, 0.75f},
      {"race 1 without a resource site", 1, 10, true, false, true, 0, 0, 5, 5, 0, 1.0f},
      {"no finished money mine", 4, 10, false, true, true, 0, 0, 5, 0, 5, 0.0f},
      {"race 2 without stocked buildings", 2, 10, true, false, true, 0, 0, 5, 5, 0, 1.0f},
      {"race 3 with its raw mine", 3, 10, true, true, true, 0, 0, 5, 4, 1, 0.75f},
      {"plentiful money", 1, 10, true, true, true, 1000, 0, 5, 1, 4, 0.1f},
      {"plentiful raw material wins", 1, 10, true, true, true, 1000, 1000, 5, 5, 1, 0.9f},
      {"no work sites: every worker", 1, 10, true, true, false, 0, 0, 10, 8, 2, 0.75f},
      {"four workers", 1, 4, true, true, true, 0, 0, 2, 2, 1, 0.75f},
      {"four workers, both plentiful", 1, 4, true, true, true, 1000, 1000, 2, 2, 1, 0.9f},
      {"no workers", 1, 0, true, true, true, 0, 0, 0, 0, 0, 0.75f},
  };
  cUnit& mine = Mine({60, 40});
  cUnit& rawMine = Mine({80, 40});
  cUnit& stocked = Building({80, 70}, kHouse);
  for (const Case& c : cases) {
    race.Id = c.race;
    own.Penize = c.penize;
    own.Surovina = c.surovina;
    own.ResourceSite = c.rawSource && (c.race == 1 || c.race == 4) ? MapCoord{50, 90} : MapCoord{};
    EconomyState s;
    s.workers = c.workers;
    if (c.moneyMine)
      s.finishedMines[0].emplace(100.0f, &mine);
    if (c.rawSource && c.race == 3)
      s.finishedMines[1].emplace(100.0f, &rawMine);
    if (c.rawSource && c.race == 2)
      s.stocked.emplace(100.0f, &stocked);
    if (c.workSites)
      s.workSites.push_back({&stocked, 2});
    std::vector<cUnit*> workers;
    gWorld.soldierListHead = nullptr;
    for (int32_t i = 0; i < c.workers; ++i) {
      workers.push_back(&Worker({20 + 2 * i, 100}));
      s.freeWorkers.push_back(workers.back());
    }
    BalanceJobs(own, s);
    EXPECT_EQ(s.jobs.total, c.t) << c.what;
    EXPECT_EQ(s.jobs.money, c.m) << c.what;
    EXPECT_EQ(s.jobs.raw, c.r) << c.what;
    EXPECT_FLOAT_EQ(s.jobs.moneyShare, c.f) << c.what;
    // The workers given a job went to the money mine and to the race's raw source; where the
    // quotas add up to T no draw decides.
    const MapCoord raw = c.race == 3 ? UnitCell(rawMine) : c.race == 2 ? UnitCell(stocked) : own.ResourceSite;
    int32_t atMine = 0, atRaw = 0;
    for (const cUnit* worker : workers) {
      atMine += WorksAt(*worker, UnitCell(mine)) ? 1 : 0;
      atRaw += raw != MapCoord{} && WorksAt(*worker, raw) ? 1 : 0;
    }
    if (c.m + c.r == c.t) {
      EXPECT_EQ(atMine, c.m) << c.what;
      EXPECT_EQ(atRaw, c.r) << c.what;
    }
    for (cUnit* worker : workers)
      worker->soldier->Work = cWork();
  }
}

TEST_F(EconomyTest, GatherersAtWorkCountAgainstTheQuotas) {
  cUnit& mine = Mine({60, 40});
  own.ResourceSite = {50, 90};
  EconomyState s;
  s.workers = 10;
  s.finishedMines[0].emplace(100.0f, &mine);
  s.workSites.push_back({&mine, 2});
  for (const uint32_t sub : {1u, 4u}) {
    cUnit& bag = Worker({20 + static_cast<int32_t>(sub), 100}, kLoadedWorker);
    PushUnitOrder(&bag, 22, sub, 0, 0);
    s.raceWorkers.push_back(&bag);
  }
  cUnit& miner = Worker({30, 100}, kLoadedWorker);
  PushUnitOrder(&miner, 22, 2, mine.slotIndex, 0);
  s.raceWorkers.push_back(&miner);
  cUnit& idle = Worker({32, 100});
  s.freeWorkers.push_back(&idle);
  // A free worker already at the mine: no mine lies 400 nearer to a storehouse, so it keeps
  // its work where it is.
  cUnit& keeper = Worker({34, 100});
  PushUnitOrder(&keeper, 22, 2, mine.slotIndex, 0);
  keeper.soldier->Work.x = keeper.soldier->Work.y = 3;
  s.freeWorkers.push_back(&keeper);
  BalanceJobs(own, s);
  // T 5: M 4, R 1; the two raw gatherers take R to 0 (and below, back to 0) and T to 3, the
  // miner M to 3 and T to 2. Both free workers take money jobs.
  EXPECT_EQ(s.jobs.total, 5);
  EXPECT_TRUE(WorksAt(idle, UnitCell(mine)));
  EXPECT_TRUE(WorksAt(keeper, {3, 3}));
  EXPECT_TRUE(s.freeWorkers.empty());
}

TEST_F(EconomyTest, IdleWorkersGoToWorkAndTheAreaAroundStuckOnesIsClearedOncePerThirty) {
  Building({40, 40}, kHouse);
  own.PlannerCountdowns[0] = 5;
  std::vector<cUnit*> workers;
  for (int32_t i = 0; i < 35; ++i) {
    workers.push_back(&Worker({10 + 2 * (i % 30), 60 + 10 * (i / 30)}));
    PushUnitOrder(workers.back(), 18, PackCell(5, 5), 0, 0);
  }
  // The survey puts workers moving to a cell at the front: the walk meets them last first. Beside
  // the first and the thirty-first it meets, and beside one between them: soldiers of the player.
  const auto beside = [&](const cUnit* worker) {
    return &world.Soldier(nextSlot++, worker->cellX + 1, worker->cellY + 1, kOwn);
  };
  cUnit* first = beside(workers[34]);
  cUnit* thirtyFirst = beside(workers[4]);
  cUnit* between = beside(workers[20]);
  EconomyState s;
  RunWorkforceSurvey(own, s);
  // Every idle worker went to the building, unless a clearing sent it aside: the walk met it
  // after the clearing (it stays a free worker) or before (its order was replaced).
  for (cUnit* worker : workers)
    EXPECT_NE(Queued(*worker, 20), Queued(*worker, 26));
  for (cUnit* worker : s.freeWorkers)
    EXPECT_TRUE(Queued(*worker, 26));
  EXPECT_FALSE(s.freeWorkers.empty());
  EXPECT_TRUE(Queued(*first, 26));
  EXPECT_TRUE(Queued(*thirtyFirst, 26));
  EXPECT_FALSE(Queued(*between, 26));
  EXPECT_EQ(own.StuckWorkersExamined, 5);
}

TEST_F(EconomyTest, BuildersGoToTheNearestSiteUnderItsCapAndTheRestAreOfferedTheBuildings) {
  const MapCoord base{40, 40};
  struct Case {
    float damage, build;
    int32_t importance;
    float assigned;
    bool taken;
  } cases[] = {
      {0.0f, 1.0f, 0, 3.0f, true},  {0.0f, 1.0f, 0, 3.5f, false}, {0.4f, 1.0f, 0, 5.0f, true},
      {0.4f, 1.0f, 0, 5.5f, false}, {0.7f, 1.0f, 0, 10.0f, true}, {0.7f, 0.5f, 0, 20.0f, true},
      {0.7f, 0.5f, 0, 20.5f, false}, {0.0f, 1.0f, 2, 1000.0f, true},
  };
  cUnit& site = Building(base, kHouse);
  cUnit& far = Building(Walk(base, kDirE, 30), kHouse);
  for (const Case& c : cases) {
    site.AiDamageRatio = c.damage;
    site.AiBuildRatio = c.build;
    site.importance = c.importance;
    site.AiAssignedWorkers = c.assigned;
    far.AiAssignedWorkers = 100.0f; // full
    EconomyState s;
    s.workSites = {{&site, 2}, {&far, 2}};
    cUnit& worker = Worker(Walk(base, kDirS, 4));
    s.freeWorkers.push_back(&worker);
    AssignBuilders(own, s);
    UnitMicroOp order;
    EXPECT_EQ(Queued(worker, 23, &order) && (order.argA & 0xFFFFu) == site.slotIndex, c.taken)
        << c.damage << " " << c.build << " " << c.assigned;
    EXPECT_EQ(own.PlannerPass, 2);
    worker.orders.AbortAll();
  }

  // Without work sites each building takes at most two of the rest in a round; a worker 100 or
  // more away is sent there and keeps a free spot near it as its idle point, a nearer one the
  // building's cell. More than ten sent end the step.
  EconomyState s;
  s.repairable = {{&site, 1}, {&far, 1}};
  std::vector<cUnit*> workers;
  for (int32_t i = 0; i < 14; ++i) {
    workers.push_back(&Worker({30 + i, 80}));
    s.freeWorkers.push_back(workers.back());
  }
  cUnit& near = Worker(Walk(base, kDirS, 2));
  s.freeWorkers.push_front(&near);
  AssignBuilders(own, s);
  EXPECT_EQ(near.AiIdlePoint, UnitCell(site));
  EXPECT_FALSE(near.orders.HasCommands());
  int32_t sent = 0;
  for (cUnit* worker : workers)
    if (worker->orders.HasCommands()) {
      ++sent;
      EXPECT_TRUE(Queued(*worker, 20));
      EXPECT_NE(worker->AiIdlePoint, MapCoord{});
    }
  EXPECT_EQ(sent, 10) << "eleven were given a building, the first of them stays";
}

// The mine planning of one economy pass, after the survey.
void PlanMinesNow(cPlayer& player) {
  EconomyState s;
  RunWorkforceSurvey(player, s);
  PlanMines(player, s);
}

TEST_F(EconomyTest, AMineIsWishedOnTheFreeDepositOfTheLowestKey) {
  const MapCoord store{40, 40}, first{40, 56}, second{56, 64};
  // A 2 x 2 mine stands three steps each way into its deposit's 8 x 8 cells.
  const auto wishCell = [](MapCoord deposit) { return Walk(Walk(deposit, kDirNE, 3), kDirNW, 3); };
  cUnit* moved = nullptr;
  struct Case {
    const char* what;
    int kind;
    bool second;
  } cases[] = {
      {"the nearer deposit", 0, false},          {"its block cost counts six times", 1, true},
      {"an own idle soldier moved off", 2, true}, {"a hostile armed soldier near", 3, true},
      {"a foreign building on it", 4, true},
  };
  for (const Case& c : cases) {
    own.TacticalInfo.clear();
    gWorld.mapa.depositCount = 0;
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
    gGame.Towns[1]->Houses.clear();
    std::memset(own.BlockCostGrid, 0, sizeof own.BlockCostGrid);
    Building(store, kHall);
    gWorld.mapa.AddDeposit(1, first.x, first.y, 900, 0);
    gWorld.mapa.AddDeposit(1, second.x, second.y, 900, 0);
    own.PlannerCountdowns[1] = 0;
    if (c.kind == 1)
      own.GetBlockCostAt(Walk(Walk(first, kDirNE, 4), kDirNW, 4)) = 10000;
    if (c.kind == 2) {
      moved = &world.Soldier(nextSlot++, first.x, first.y, kOwn);
      moved->AiDriven = 0;
    }
    if (c.kind == 3) {
      cUnit& armed = world.Soldier(nextSlot++, first.x - 4, first.y - 6, kEnemy);
      armed.soldier->CurrentProps.properties[0] = 5;
      armed.AiDriven = 0;
    }
    if (c.kind == 4) {
      world.Town(3, kEnemy);
      world.Building(nextSlot++, first.x, first.y, 3, kHouse);
    }
    PlanMinesNow(own);
    ASSERT_EQ(own.TacticalInfo.size(), 1u) << c.what;
    const cTacInfo& wish = own.TacticalInfo.front();
    EXPECT_EQ(wish.kind, 2) << c.what;
    EXPECT_EQ(wish.value, kMine) << c.what;
    EXPECT_EQ(wish.cell, wishCell(c.second ? second : first)) << c.what;
    EXPECT_EQ(own.PlannerCountdowns[1], 200) << c.what;
    EXPECT_FALSE(own.HasMine[0]);
    if (c.kind == 2) {
      UnitMicroOp away;
      ASSERT_TRUE(Queued(*moved, 26, &away));
      EXPECT_EQ(away.argA, PackCell(first.x, first.y - 8)) << "four steps north of the deposit";
      EXPECT_EQ(away.argB, 7u);
    }
  }
  // The same wish is not made twice.
  own.PlannerCountdowns[1] = 0;
  PlanMinesNow(own);
  EXPECT_EQ(own.TacticalInfo.size(), 1u);
}

TEST_F(EconomyTest, AnotherMineIsWantedNearAStorehouseWithFewMinesOrWhenTheMinesRunOut) {
  // The storehouse, a finished mine of it and one free deposit; the pass's countdown has run
  // down, so it looks although a mine stands.
  struct Case {
    MapCoord deposit;
    int32_t mineAmount;
    int32_t secondMine;
    bool wanted;
  } cases[] = {
      {{40, 50}, 5000, 0, true},   // near (key below 2500) and one mine: a second one
      {{40, 50}, 5000, 1, false},  // near and two mines at least as near
      {{100, 50}, 5000, 0, false}, // far and one mine
      {{100, 50}, 200, 0, true},   // far, but the mines hold less than 300
  };
  for (const Case& c : cases) {
    own.TacticalInfo.clear();
    gWorld.mapa.depositCount = 0;
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
    gGame.Towns[1]->Houses.clear();
    Building({40, 30}, kHall);
    Mine({36, 34}, c.mineAmount);
    if (c.secondMine != 0)
      Mine({44, 34}, 5000);
    gWorld.mapa.AddDeposit(1, c.deposit.x, c.deposit.y, 900, 0);
    own.PlannerCountdowns[1] = 0;
    PlanMinesNow(own);
    EXPECT_TRUE(own.HasMine[0]);
    EXPECT_TRUE(own.HasFinishedMine[0]);
    EXPECT_EQ(own.TacticalInfo.size(), c.wanted ? 1u : 0u) << c.deposit.x << " " << c.mineAmount;
  }
  // While a mine stands and the countdown runs, no search is made.
  own.TacticalInfo.clear();
  own.PlannerCountdowns[1] = 50;
  own.MineSite[0] = {7, 7};
  PlanMinesNow(own);
  EXPECT_TRUE(own.TacticalInfo.empty());
  EXPECT_EQ(own.PlannerCountdowns[1], 50);
  EXPECT_EQ(own.MineSite[0], MapCoord()) << "a standing mine needs no site";
}

TEST_F(EconomyTest, RaceOneGathersAtTheResourceBlockNearestItsLastStorehouse) {
  std::memset(AiResourceGrid, 0, sizeof AiResourceGrid);
  AiResourceGrid[10][10] = 2; // trees at (40, 40)
  AiResourceGrid[25][25] = 2; // trees at (100, 100)
  AiResourceGrid[12][12] = 1; // resource things: race 4's
  Building({36, 36}, kHall);
  Building({96, 96}, kHall);
  PlanMinesNow(own);
  EXPECT_EQ(own.ResourceSite, (MapCoord{100, 100})) << "the last storehouse's nearest block";
  // Set and not due again, it stays.
  AiResourceGrid[25][25] = 0;
  own.PlannerCountdowns[1] = 10;
  PlanMinesNow(own);
  EXPECT_EQ(own.ResourceSite, (MapCoord{100, 100}));
  std::memset(AiResourceGrid, 0, sizeof AiResourceGrid);
}

// A town with its hall, a worker and money: the planner's building wishes can be built.
struct BuildingPlanningTest : EconomyTest {
  cUnit* hall = nullptr;
  cUnit* worker = nullptr;
  void SetUp() override {
    EconomyTest::SetUp();
    world.BuildingType(kHall)->Dohled = 40;
    hall = &Building({40, 40}, kHall);
    gGame.Towns[1]->TownHall.Assign(hall);
    hall->scaledSight = 40;
    worker = &Worker({30, 50});
    own.Penize = 5000;
    own.Surovina = 5000;
    gWorld.worldTickCount = 10000;
  }
  // A map wish of the type at the cell, due for its next try.
  cTacInfo& Wish(int32_t type, MapCoord cell, int32_t kind = 1) {
    cTacInfo record;
    record.kind = kind;
    record.cell = cell;
    record.value = type;
    record.firstSeen = 1;
    AssignNextSerial(record);
    own.TacticalInfo.push_back(record);
    return own.TacticalInfo.back();
  }
  // Economy passes until the planner requests a building (at most ten).
  bool PlanUntilRequest() {
    for (int i = 0; i < 10 && own.BuildRequestPending != kBuildRequestWaiting; ++i) {
      own.PlannerPass = 1;
      Plan();
    }
    return own.BuildRequestPending == kBuildRequestWaiting;
  }
};

TEST_F(BuildingPlanningTest, ARequestWaitsForTheCreationQueueWhichBuildsAndPaysIt) {
  const MapCoord site{60, 60};
  const int32_t serial = Wish(kHall, site, 2).serial; // a storehouse: the reserve may pay
  ASSERT_TRUE(PlanUntilRequest());
  EXPECT_EQ(own.PlannerPass, 1) << "the pass ended with its request";
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const NOC& request = *gPendingNetCreations.front();
  const auto* creator = dynamic_cast<const NCH*>(request.creator.Get());
  const auto* done = dynamic_cast<const NHF*>(request.callback.Get());
  ASSERT_NE(creator, nullptr);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(creator->x, site.x);
  EXPECT_EQ(creator->y, site.y);
  EXPECT_EQ(creator->buildingType, kHall);
  EXPECT_EQ(creator->town, 1);
  EXPECT_EQ(done->player, static_cast<uint32_t>(kOwn));
  EXPECT_EQ(done->placedByClick, 0);
  EXPECT_EQ(done->carry, 1);
  EXPECT_EQ(done->resetTownMark, 0);
  EXPECT_EQ(done->plannedBuilding, static_cast<uint32_t>(serial));
  EXPECT_EQ(done->removeFromPlan, 1);

  // Nothing runs while it waits, not even the rotation.
  own.PlannerPass = 0;
  const int32_t runs = own.PlannerRunCounter;
  Plan();
  EXPECT_EQ(own.PlannerRunCounter, runs);
  own.PlannerPass = 1;

  // The main loop's creation step builds it: paid from the purse and the building accounts,
  // the reserve taking what the building account lacks.
  own.Ai.MoneyAccounts[kAccountBuilding] = 60;
  own.Ai.MoneyAccounts[kAccountReserve] = 200;
  own.Ai.RawAccounts[kAccountBuilding] = 80;
  own.Ai.RawAccounts[kAccountReserve] = 10;
  const int32_t penize = own.Penize, surovina = own.Surovina;
  RunLocalNetObjectCreations();
  const cUnit* built = UnitOnCell(site.x, site.y);
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->building, nullptr);
  EXPECT_EQ(built->building->buildingType->Id, kHall);
  EXPECT_EQ(own.BuildRequestPending, kBuildRequestDone);
  EXPECT_EQ(own.Penize, penize - 100);
  EXPECT_EQ(own.Surovina, surovina - 50);
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountBuilding], 0);
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountReserve], 160);
  EXPECT_EQ(own.Ai.RawAccounts[kAccountBuilding], 30);
  EXPECT_EQ(own.Ai.RawAccounts[kAccountReserve], 10);
  EXPECT_EQ(own.Ai.MineOrStoreBuilt, 1);
  EXPECT_EQ(own.Ai.LastMineOrStore.Get(), built);
  EXPECT_EQ(own.Ai.TowerSiteSeed, -1);
  for (const cTacInfo& record : own.TacticalInfo)
    EXPECT_NE(record.serial, serial) << "the planned building left the plan";

  // The next call plans again: the answer is set back and the economy pass runs to its end.
  Plan();
  EXPECT_EQ(own.BuildRequestPending, kBuildRequestNone);
  EXPECT_EQ(own.PlannerPass, 2);
}

TEST_F(BuildingPlanningTest, ARequestWhoseSiteIsTakenMeanwhileIsRefusedAndLeavesThePlan) {
  const MapCoord site{60, 60};
  const int32_t serial = Wish(kHouse, site, 2).serial;
  ASSERT_TRUE(PlanUntilRequest());
  Worker(site, kWorker, kEnemy); // a foreign soldier stands on the site now
  RunLocalNetObjectCreations();
  EXPECT_EQ(own.BuildRequestPending, kBuildRequestRefused);
  for (const cTacInfo& record : own.TacticalInfo)
    EXPECT_NE(record.serial, serial);
  Plan();
  EXPECT_EQ(own.BuildRequestPending, kBuildRequestNone);
}

TEST_F(BuildingPlanningTest, FixedWishesWaitOutTheirRetryDelayAndNeedTheirPersonsAndSafety) {
  // The accounts can pay for nothing: the tries only raise the needs.
  struct Case {
    const char* what;
    int32_t type, kind;
    uint32_t firstSeen;
    bool tried;
  } cases[] = {
      {"a map wish seen now starts its delay", kHouse, 1, 0, false},
      {"2500 ticks are not enough", kHouse, 1, 7500, false},
      {"one more is", kHouse, 1, 7499, true},
      {"an armed type waits 1000", kTower, 1, 8999, true},
      {"a planner wish is tried at once", kHouse, 2, 0, true},
  };
  for (const Case& c : cases) {
    own.TacticalInfo.clear();
    cTacInfo& wish = Wish(c.type, {60, 60}, c.kind);
    wish.firstSeen = c.firstSeen;
    wish.lastTry = 0;
    EconomyState s;
    RunWorkforceSurvey(own, s);
    EXPECT_FALSE(PlanBuildings(own, s)) << c.what;
    EXPECT_EQ(wish.lastTry, c.tried ? 10000u : 0u) << c.what;
    EXPECT_EQ(own.Ai.needs[kNeedBuilding][0], c.tried ? 100 : 0) << c.what;
    if (!c.tried && c.firstSeen == 0) {
      EXPECT_EQ(wish.firstSeen, 10000u) << c.what;
    }
  }

  // Type 68 waits for a person of type 323; a hostile armed soldier near the site drops it.
  own.TacticalInfo.clear();
  world.BuildingType(68)->Cena = 300;
  world.BuildingType(68)->ObjectDefs[0] = world.BuildingType(68)->ObjectDefs[3] = square;
  Wish(68, {60, 60}, 2);
  EconomyState s;
  RunWorkforceSurvey(own, s);
  PlanBuildings(own, s);
  EXPECT_EQ(own.Ai.needs[kNeedBuilding][0], 0);
  world.map.DefinePersonType(9).Id = 323;
  world.Soldier(nextSlot++, 20, 100, kOwn, 9).AiDriven = 0;
  EconomyState withPerson;
  RunWorkforceSurvey(own, withPerson);
  PlanBuildings(own, withPerson);
  EXPECT_EQ(own.Ai.needs[kNeedBuilding][0], 300);
  cUnit& armed = world.Soldier(nextSlot++, 62, 62, kEnemy);
  armed.soldier->CurrentProps.properties[0] = 5;
  EconomyState threatened;
  RunWorkforceSurvey(own, threatened);
  PlanBuildings(own, threatened);
  EXPECT_EQ(own.Ai.needs[kNeedBuilding][0], 0);
}

TEST_F(BuildingPlanningTest, AMoneyMineIsRequestedEvenAtTheHouseLimit) {
  own.MaxHousesCount = 1; // the hall reaches it
  own.Ai.MoneyAccounts[kAccountBuilding] = own.Ai.RawAccounts[kAccountBuilding] = 1000;
  Type(44, 0); // neither housing nor a mine
  Wish(44, {70, 40}, 2);
  EconomyState s;
  RunWorkforceSurvey(own, s);
  EXPECT_FALSE(PlanBuildings(own, s)) << "no more houses";
  EXPECT_EQ(own.Ai.needs[kNeedBuilding][0], 0);
  const MapCoord deposit{60, 60};
  for (MapCoord cell : {deposit, Walk(deposit, kDirNE, 1), Walk(deposit, kDirNW, 1),
                        Walk(Walk(deposit, kDirNW, 1), kDirNE, 1)})
    world.map.Cell(cell.x, cell.y).contents.thing = 232; // the mine's footprint on its deposit
  Wish(kMine, deposit, 2);
  EconomyState again;
  RunWorkforceSurvey(own, again);
  EXPECT_TRUE(PlanBuildings(own, again));
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  EXPECT_EQ(dynamic_cast<const NCH*>(gPendingNetCreations.front()->creator.Get())->buildingType, kMine);
  gPendingNetCreations.clear();
}

TEST_F(BuildingPlanningTest, ATownWishesForHousingWhenItsPeopleWantItAndANewWishReplacesTheOld) {
  world.Town(2, kEnemy); // the map has more than one town
  cTown& home = *gGame.Towns[1];
  home.ixUsedlost = 1;
  cBuildingType& house = *world.BuildingType(kHouse);
  house.use_osada = 1;
  house.Race = &race;
  own.BuildStates.Set(kHouse, kStateAvailable);
  world.map.PersonRow(kWorker)->base.properties[8] = 3; // the worker eats more than the houses hold

  EconomyState s;
  RunWorkforceSurvey(own, s);
  EXPECT_FALSE(PlanBuildings(own, s));
  EXPECT_TRUE(AiHousingWanted);
  ASSERT_EQ(own.TacticalInfo.size(), 1u);
  const cTacInfo wish = own.TacticalInfo.back();
  EXPECT_EQ(wish.kind, 2);
  EXPECT_EQ(wish.value, kHouse);
  EXPECT_TRUE(wish.townWish);
  EXPECT_TRUE(wish.freePlacement);
  EXPECT_EQ(wish.townIndex, 1);
  EXPECT_EQ(wish.start, 10000u);
  EXPECT_EQ(home.LastPlannedType, kHouse);
  EXPECT_EQ(home.ReservedCounts[0], 1) << "one housing building more than it has";
  EXPECT_EQ(own.Ai.TownCursor, 1);

  // The next pass's wish replaces it (the old one's site search goes on meanwhile).
  gWorld.worldTickCount = 10001;
  EconomyState next;
  RunWorkforceSurvey(own, next);
  PlanBuildings(own, next);
  ASSERT_EQ(own.TacticalInfo.size(), 1u);
  EXPECT_EQ(own.TacticalInfo.back().start, 10001u);
  EXPECT_NE(own.TacticalInfo.back().serial, wish.serial);

  // With four unfinished buildings the town plans nothing new.
  for (int32_t i = 0; i < 4; ++i)
    Building({70 + 4 * i, 80}, kHouse).building->info[0].buildCounter = 1;
  gWorld.worldTickCount = 10002;
  EconomyState busy;
  RunWorkforceSurvey(own, busy);
  PlanBuildings(own, busy);
  EXPECT_EQ(own.TacticalInfo.back().start, 10001u);
  AiHousingWanted = false;
}

TEST_F(BuildingPlanningTest, TheSiteTestKeepsTheMarginsTheInfluenceAndWaterAndTheSearchFindsASite) {
  gWorld.mapa.RebuildBuildingAreaGrid();
  BuildingRequestContext request;
  request.width = request.height = 2;
  request.type = kHouse;
  request.player = &own;
  request.town = gGame.Towns[1].Get();
  const MapCoord land{60, 60};
  EXPECT_TRUE(AiBuildSiteTest(land, request));
  EXPECT_FALSE(AiBuildSiteTest({1, 60}, request)) << "outside the margin";
  EXPECT_FALSE(AiBuildSiteTest({60, gWorld.mapa.H - 9}, request)) << "too near the bottom";
  EXPECT_FALSE(AiBuildSiteTest(UnitCell(*hall), request)) << "the hall's cells are taken";
  AiInfluenceGrid[AiBlock8(land.y)][AiBlock8(land.x)] = 0x2;
  request.byte = 0x2;
  EXPECT_FALSE(AiBuildSiteTest(land, request)) << "an enemy's influence";
  request.byte = 0x4;
  EXPECT_TRUE(AiBuildSiteTest(land, request));
  std::memset(AiInfluenceGrid, 0, sizeof AiInfluenceGrid);
  cTown& other = world.Town(3, kOwn);
  request.town = &other;
  EXPECT_FALSE(AiBuildSiteTest(land, request)) << "the site belongs to the hall's town";

  // An armed building toward the enemies keeps two cells of room on every side, and its site
  // must belong to the town asked for.
  request.town = gGame.Towns[1].Get();
  request.type = kTower;
  EXPECT_TRUE(AiBuildSiteTest(land, request));
  const MapCoord grownAnchor = Walk(Walk(land, kDirSE, 2), kDirSW, 2);
  world.map.Cell(grownAnchor.x, grownAnchor.y).wallTexture = 1;
  EXPECT_TRUE(AiBuildSiteTest(land, request)) << "the room matters only for towers toward the enemies";
  own.Ai.TowersWanted = 1;
  EXPECT_FALSE(AiBuildSiteTest(land, request)) << "a wall at the grown corner";
  own.Ai.TowerCountNear = 1;
  EXPECT_TRUE(AiBuildSiteTest(land, request)) << "an odd count leans out anyway";
  own.Ai.TowersWanted = 0;
  request.town = &other;
  EXPECT_FALSE(AiBuildSiteTest(land, request));
  request.type = kHouse;

  // A water building needs water under its corners and land beside it.
  cBuildingType& dock = Type(45, 0);
  dock.Na_Vode = 1;
  request.type = 45;
  request.town = nullptr;
  EXPECT_FALSE(AiBuildSiteTest(land, request)) << "on land";
  for (int32_t y = 56; y < 70; ++y)
    for (int32_t x = 65; x < 80; ++x)
      world.map.Cell(x, y).terrainType = 13;
  const MapCoord shore{65, 61};
  EXPECT_TRUE(AiBuildSiteTest(shore, request));
  EXPECT_FALSE(AiBuildSiteTest({72, 62}, request)) << "no land beside it";

  // The player's site search asks the test for every cell and finds one for the town.
  BuildingPositionGenerator& search = own.PositionGenerator;
  search.SetRequest(kHouse, 40, 40, &own, gGame.Towns[1].Get(), 0.0f);
  int32_t calls = 0;
  while (search.Continue(0) && ++calls < 100) {
  }
  ASSERT_TRUE(search.HasFound());
  request.type = kHouse;
  request.town = gGame.Towns[1].Get();
  request.byte = 0;
  EXPECT_TRUE(AiBuildSiteTest(search.GetResult(), request));
}

TEST_F(BuildingPlanningTest, ArmedBuildingsStartFromAHouseOfTheTownOrItsCentreAndLeanTowardTheEnemy) {
  cTown& home = *gGame.Towns[1];
  home.ixUsedlost = 1;
  cBuildingType& tower = *world.BuildingType(kTower);
  tower.use_osada = 1;
  tower.sloupec = 1;
  tower.Race = &race;
  own.BuildStates.Set(kTower, kStateAvailable); // the only type the town may build
  cTown& theirs = world.Town(2, kEnemy);
  const MapCoord middle{64, 64}; // of the map, where a town without houses has its centre

  struct Case {
    const char* what;
    int32_t near, far;
    bool houses, enemyBase;
    bool gatherPointSet;
    int compare; // the wish's column against the start: 0 same cell, 1 east of it
  } cases[] = {
      {"toward the enemy, even: a house of the town", 0, 1, true, true, true, 0},
      {"no house: the town's centre, no gathering point", 0, 1, false, true, false, 0},
      {"odd: thirty cells toward the enemy", 1, 2, true, true, true, 1},
      {"odd without an enemy base: no direction, no move", 1, 2, true, false, true, 0},
  };
  for (const Case& c : cases) {
    own.TacticalInfo.clear();
    own.GatherPoint = {};
    own.Ai.TowerSiteSeed = -1;
    own.Ai.TowerCountNear = c.near;
    own.Ai.TowerCountFar = c.far;
    own.Ai.FirstNearTowerPending = 0;
    own.Ai.MineOrStoreBuilt = 0;
    home.Houses.clear();
    if (c.houses)
      home.Houses.insert(static_cast<int32_t>(hall->slotIndex));
    theirs.Houses.clear();
    gWorld.buildingListHead = nullptr;
    world.map.JoinWorldList(*hall);
    if (c.enemyBase)
      theirs.Houses.insert(static_cast<int32_t>(world.Building(90, 110, 40, 2, kHouse).slotIndex));
    EconomyState s;
    RunWorkforceSurvey(own, s);
    PlanBuildings(own, s);
    ASSERT_EQ(own.TacticalInfo.size(), 1u) << c.what;
    const cTacInfo& wish = own.TacticalInfo.back();
    EXPECT_EQ(wish.value, kTower) << c.what;
    EXPECT_EQ(own.Ai.TowersWanted, 1) << c.what;
    EXPECT_EQ(own.GatherPoint != MapCoord{}, c.gatherPointSet) << c.what;
    const MapCoord start = c.houses ? UnitCell(*hall) : middle;
    if (c.compare == 0) {
      EXPECT_EQ(wish.cell, start) << c.what;
    } else {
      EXPECT_GT(wish.cell.x, start.x + 10) << c.what;
    }
  }
}

TEST_F(BuildingPlanningTest, APlayerWithoutWorkersEndsItsEconomyPassAndThe161TypeWaitsForItsRestoration) {
  gWorld.soldierListHead = nullptr; // the worker is gone
  Wish(161, {60, 60}, 2);
  own.PlannerPass = 1;
  Plan();
  EXPECT_EQ(own.PlannerPass, 2);
  EXPECT_EQ(own.BuildRequestPending, kBuildRequestNone);

  // With workers and money the restoration type is still not requested without the survey's
  // restoration.
  world.map.JoinWorldList(*worker);
  world.BuildingType(161)->ObjectDefs[0] = world.BuildingType(161)->ObjectDefs[3] = square;
  own.Ai.MoneyAccounts[kAccountBuilding] = own.Ai.RawAccounts[kAccountBuilding] = 1000;
  EconomyState s;
  RunWorkforceSurvey(own, s);
  EXPECT_FALSE(PlanBuildings(own, s));
  EXPECT_TRUE(gPendingNetCreations.empty());
}

TEST_F(BuildingPlanningTest, AStorehouseIsWishedAtAFarSourceOnlyOnceTheSourceHasMoved) {
  world.Town(2, kEnemy);
  cTown& home = *gGame.Towns[1];
  home.ixUsedlost = 1;
  cBuildingType& store = *world.BuildingType(kHall);
  store.use_osada = 1;
  store.Race = &race;
  own.BuildStates.Set(kHall, kStateAvailable); // the only type the town may build
  const cUnit& mine = Mine({40, 100});
  struct Case {
    const char* what;
    bool moved;
    float distanceBefore;
    MapCoord siteBefore;
    bool wish;
  } cases[] = {
      {"moved before", true, 0.0f, {}, true},
      {"the same source", false, 0.0f, {40, 100}, false},
      {"farther by more than 400", false, -500.0f, {40, 100}, true},
      {"more than five cells away", false, 0.0f, {40, 88}, true},
  };
  for (const Case& c : cases) {
    own.TacticalInfo.clear();
    EconomyState s;
    RunWorkforceSurvey(own, s);
    PlanMines(own, s);
    ASSERT_EQ(s.finishedMines[0].size(), 1u);
    const float distance = s.finishedMines[0].begin()->first;
    ASSERT_GT(distance, 900.0f);
    own.StorehouseMoved = c.moved;
    own.StorehouseDistance = distance + c.distanceBefore;
    own.StorehouseSite = c.siteBefore;
    PlanBuildings(own, s);
    ASSERT_EQ(own.TacticalInfo.size(), c.wish ? 1u : 0u) << c.what;
    if (c.wish) {
      EXPECT_EQ(own.TacticalInfo.back().value, kHall) << c.what;
      EXPECT_EQ(own.TacticalInfo.back().cell, UnitCell(mine)) << "at the source";
      EXPECT_EQ(own.StorehouseSite, UnitCell(mine));
      EXPECT_EQ(own.StorehouseDistance, distance);
    }
  }
}

} // namespace
} // namespace economy_tests
