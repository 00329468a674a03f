// The computer player's production pass through its own entry: demand from recruiting groups,
// workers and heroes, the queue clean-up with refunds, producers and payment, and research.
#include "ai/production.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/units.h"
#include "ai/budgetaccounts.h"
#include "ai/economy.h"
#include "ai/joincontrol.h"
#include "ai/taccmdform.h"
#include "ai/tacticalgroup.h"
#include "fixtures/aiworld.h"

#include <gtest/gtest.h>

#include <list>

namespace productionpass_tests {
namespace {

using fixtures::AiWorld;

// Runs whole production and research passes on a small world with one player, one town and one
// barracks, and reads the results from queues, purses, accounts and counters. The fixture builds
// the types and the town; Producer adds buildings, Recruiting adds a group whose rule creates
// demand, and Run starts the pass with a chosen number of workers. Amounts are small enough to
// follow by hand: a swordsman costs 30 money and 10 raw material, a worker 10 money. Several tests
// run the pass twice, so counters and queues carry over unless the test resets them.
constexpr int32_t kWorker = 5, kSwordsman = 12;
constexpr int32_t kBarracks = 30, kHousing = 31;

cPersonType* TestMapRow(int32_t id) { return fixtures::TestMap::PersonRow(id); }

struct ProductionPassTest : testing::Test {
  AiWorld world{96, 96};
  cRaceType race;
  cPlayer& own = world.Player(1);
  cTown* home = nullptr;
  cUnit* barracks = nullptr;
  // Shared by Producer and Recruiting, so buildings and soldiers never get the same unit slot.
  int32_t nextSlot = 20;
  int32_t swordsmanClass = 0;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers); // as the start-up does: production runs on timers
    race.Id = 1;
    race.Id_Work = kWorker;
    own.Race = &race;
    cPersonType& worker = world.map.DefinePersonType(kWorker);
    worker.Type = 1;
    worker.base.properties[6] = 10;
    cPersonType& swordsman = world.map.DefinePersonType(kSwordsman);
    swordsman.Type = 2;
    swordsman.Race = &race;
    swordsman.vKasarnach = 1;
    swordsman.MoveClass = 1; // melee
    swordsman.base.properties[6] = 30; // money
    swordsman.base.properties[7] = 10; // raw material
    // Asked for only once the type is defined. The same index then selects the town's production
    // class, the group's quota and the player's class count, so the three must agree.
    swordsmanClass = GetUnitTypeClass(kSwordsman);
    home = &world.Town(1, 1);
    home->ProductionClasses[swordsmanClass] = kSwordsman;
    barracks = &Producer(kBarracks, 0x10, {40, 40});
    // The accounts hold far less than the 1000 in the purse below, so it is the account that runs
    // out first and limits what a pass may buy.
    own.Ai.MoneyAccounts[kAccountProduction] = 100;
    own.Ai.RawAccounts[kAccountProduction] = 100;
    own.Penize = own.Surovina = 1000;
    // Far past the early period, which ends at 2 here, and also the time a hero hire is expected
    // to record.
    gGame.Timers.GameSecondClock = 500000;
    own.EarlyPeriodStart = 1;
    own.EarlyPeriodEnd = 2;
  }
  // Makes a building of player 1 and enters its slot in the home town's set of houses. The tag is
  // written to the shared type row, so two buildings of one type must be given the same tag.
  cUnit& Producer(int32_t type, uint32_t tag, MapCoord at) {
    cBuildingType* row = world.BuildingType(type);
    row->tag = tag;
    row->Doba = 1;
    cUnit& unit = world.Building(nextSlot++, at.x, at.y, 1, type);
    unit.building->info[0].buildCounter = 1;
    home->Houses.insert(static_cast<int32_t>(unit.slotIndex));
    return unit;
  }
  // A group of the town gathering, its typed rule asking for soldiers of the class.
  cTacticalGroup& Recruiting(int32_t wanted) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = &own;
    group->homeTown = home;
    // The member is of the worker type, so it fills none of the swordsman places: a quota of 2
    // still leaves 2 open.
    group->AddUnit(world.Soldier(nextSlot++, 60, 60, 1, kWorker), true);
    cRefPtr<cTacCmdForm> form = AdoptRef(new cTacCmdForm);
    form->SetGroup(group.Get());
    form->gatheringPoint = {50, 52};
    cRefPtr<cTypedJoinControl> rule = AdoptRef(new cTypedJoinControl);
    rule->quotas[swordsmanClass] = wanted;
    form->joinRule = rule;
    group->commands.push_back(form);
    // The global list keeps its own reference, which is why the returned reference outlives the
    // local pointer.
    gGame.TacticalGroups.push_back(group);
    return *group;
  }
  // The production and research timers end with the test; the buildings forget theirs first.
  void TearDown() override {
    // Units hold plain references to timers that the game's timer list is about to drop. Stopping
    // and clearing them first leaves no unit pointing at a removed timer.
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.timer != nullptr) {
        unit.timer->Stop();
        unit.timer = nullptr;
      }
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactive();
  }
  // With the default of 9 workers against 9 wanted, no worker is ordered and the test sees only
  // its own demand.
  void Run(int32_t workers = 9) {
    EconomyState s;
    s.workers = workers;
    s.wantedWorkers = 9;
    RunProductionPass(own, s);
  }
};

TEST_F(ProductionPassTest, AGroupsOpenPlacesAreProducedAtTheNearestFreeProducerAndPaid) {
  cTacticalGroup& group = Recruiting(2);
  cUnit& far = Producer(kBarracks, 0x10, {80, 80});
  own.PlannerPass = 2;
  Run();
  EXPECT_EQ(own.PlannerPass, 0);
  EXPECT_EQ(own.PersonTypeRecords[kSwordsman].first, 2) << "the demand is the open places";
  // The nearer barracks to the group's gathering point makes one; the farther one the next.
  EXPECT_EQ(barracks->building->productionQueue, (std::list<int32_t>{kSwordsman}));
  // The new unit is sent to the group's gathering point, whose x is 50, and the building remembers
  // the group it produces for.
  EXPECT_EQ(barracks->building->rallyPoint[0], 50);
  EXPECT_EQ(barracks->building->group.Get(), &group);
  EXPECT_EQ(far.building->productionQueue, (std::list<int32_t>{kSwordsman}));
  EXPECT_EQ(own.Penize, 1000 - 60);
  EXPECT_EQ(own.Surovina, 1000 - 20);
  // Purse and account are charged together: 2 * 30 = 60 leaves 940 in the purse and 40 in the
  // account.
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountProduction], 40);
  EXPECT_EQ(own.PersonTypeRecords[kSwordsman].second, 2);
  EXPECT_EQ(own.Ai.tables[0][swordsmanClass], 2);
}

TEST_F(ProductionPassTest, WhatTheAccountsCannotPayRaisesTheNeedsAndAFullPlayerProducesNothing) {
  Recruiting(3);
  own.Ai.MoneyAccounts[kAccountProduction] = 40; // one swordsman
  Producer(kBarracks, 0x10, {80, 80});
  Run();
  // The first swordsman takes the account from 40 to 10, too little for the second. The need rises
  // by one full price, raw material included, although the raw account could still pay its 10.
  EXPECT_EQ(own.Ai.needs[kNeedProduction][0], 30);
  EXPECT_EQ(own.Ai.needs[kNeedProduction][1], 10);
  EXPECT_EQ(own.PersonTypeRecords[kSwordsman].second, 1);

  // At the unit limit: the pass ends at once.
  barracks->building->productionQueue.clear();
  own.MaxUnitsCount = 0;
  own.PlannerPass = 2;
  // Plenty of money, so only the unit limit can explain that nothing is made. The demand is still
  // reset to 0, while the count of those already ordered stays 1.
  own.Ai.MoneyAccounts[kAccountProduction] = 1000;
  EconomyState full;
  RunProductionPass(own, full);
  EXPECT_EQ(own.PlannerPass, 0);
  EXPECT_EQ(own.PersonTypeRecords[kSwordsman].first, 0);
  EXPECT_EQ(own.PersonTypeRecords[kSwordsman].second, 1);
}

TEST_F(ProductionPassTest, WorkersAreWantedUpToTheCountAndUnwantedQueueEntriesAreRefunded) {
  cUnit& housing = Producer(kHousing, 0x1, {60, 40});
  // The barracks' queue holds a swordsman nobody wants now: it is dropped and paid back.
  barracks->building->productionQueue = {kSwordsman};
  Run(3);
  EXPECT_EQ(own.PersonTypeRecords[kWorker].first, 0) << "no group asked: M is 0, and 3 workers are not fewer than 2";
  // Six workers are missing, but the single housing takes just one per pass.
  EXPECT_EQ(housing.building->productionQueue, (std::list<int32_t>{kWorker}));
  EXPECT_TRUE(barracks->building->productionQueue.empty());
  // The dropped swordsman gives back 30 and the new worker costs 10, so both purse and account end
  // 20 higher. Raw material gains the full 10, as the worker uses none.
  EXPECT_EQ(own.Penize, 1000 + 30 - 10);
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountProduction], 100 + 30 - 10);
  EXPECT_EQ(own.Surovina, 1000 + 10);

  // Fewer than two workers: M + 2.
  housing.building->productionQueue.clear();
  Run(1);
  EXPECT_EQ(own.PersonTypeRecords[kWorker].first, 2);
}

TEST_F(ProductionPassTest, ATownAskingForItsSpecialPersonTypeGetsOneAtTheGroupsDemand) {
  Recruiting(2);
  constexpr int32_t kSpecial = 14;
  cPersonType& special = world.map.DefinePersonType(kSpecial);
  special.Type = 2;
  special.Race = &race;
  special.vKasarnach = 1;
  special.MoveClass = 1;
  special.base.properties[6] = 5;
  // Swordsmen are wanted by the same group, so a second barracks leaves room for both types.
  Producer(kBarracks, 0x10, {80, 80});
  home->SpecialPersonType = kSpecial;
  // Another player's town asking the same is not this player's business.
  cTown& other = world.Town(2, 2);
  other.SpecialPersonType = kSpecial;
  Run();
  EXPECT_EQ(own.PersonTypeRecords[kSpecial].first, 2) << "the demand is M, the groups' largest";
  EXPECT_EQ(own.PersonTypeRecords[kSpecial].second, 1) << "one of it, for the town";
  home->SpecialPersonType = 0;
  own.PersonTypeRecords[kSpecial].second = 0;
  // An empty queue frees this barracks, so the zero below comes from the withdrawn request and not
  // from a lack of producers.
  barracks->building->productionQueue.clear();
  Run();
  EXPECT_EQ(own.PersonTypeRecords[kSpecial].second, 0);
}

TEST_F(ProductionPassTest, ResearchStartsAtAnIdleBuildingWhileTheAccountsLastAndNeverFor202) {
  gGame.UpgradeTypeCount = 210;
  // Ids index the table directly, so ids up to 210 need 211 entries.
  gGame.UpgradeTypes = std::make_unique<cRefPtr<cUpgradeType>[]>(211);
  own.UpgradeStates.Allocate(211);
  for (int32_t id : {40, 202}) {
    gGame.UpgradeTypes[id] = AdoptRef(new cUpgradeType);
    cUpgradeType& row = *gGame.UpgradeTypes[id];
    row.Id = id;
    row.Cena = 50;
    row.Cena_surov = 5;
    row.Doba = 100;
    row.Id_Build1 = kBarracks;
    own.UpgradeStates.Set(id, kStateNeedsResearch);
    home->UpgradeHouseCounts[id] = 1;
  }
  // Enough for one upgrade at 50, which leaves 10.
  own.Ai.MoneyAccounts[kAccountResearch] = 60;
  own.Ai.RawAccounts[kAccountResearch] = 60;
  PlanResearch(own);
  ASSERT_NE(barracks->timer, nullptr);
  EXPECT_EQ(barracks->timer->tag, 40);
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountResearch], 10);
  EXPECT_EQ(own.Penize, 950);
  // Running now, it is no candidate; with no idle building the need rises.
  own.UpgradeStates.Set(41, kStateNeedsResearch);
  gGame.UpgradeTypes[41] = AdoptRef(new cUpgradeType);
  gGame.UpgradeTypes[41]->Id = 41;
  gGame.UpgradeTypes[41]->Cena = 70;
  gGame.UpgradeTypes[41]->Id_Build1 = kBarracks;
  home->UpgradeHouseCounts[41] = 1;
  PlanResearch(own);
  // The need is the price of upgrade 41 alone: neither the running 40 nor 202 adds its 50.
  EXPECT_EQ(own.Ai.needs[kNeedResearch][0], 70);
  gGame.UpgradeTypes.reset();
  gGame.UpgradeTypeCount = 0;
}

TEST_F(ProductionPassTest, AHeroOfferedByABuildingIsHiredOncePerGapAndItsSlotCleared) {
  gGame.HeroTypeCount = 4;
  gGame.HeroTypes = std::make_unique<cRefPtr<cHeroType>[]>(5);
  gGame.HeroTypes[3] = AdoptRef(new cHeroType);
  gGame.HeroTypes[3]->Id = 3;
  gGame.HeroTypes[3]->Person = TestMapRow(kSwordsman);
  gGame.HeroTypes[3]->Cena = 50;
  cUnit& tavern = Producer(32, 0x8, {60, 60});
  tavern.properties["HERO0"] = ScriptConstant(3, false);
  EconomyState s;
  s.workers = 9;
  // Run fills in no buildings, so this test prepares its own state and passes the tavern in it.
  s.repairable.push_back({&tavern, 1});
  RunProductionPass(own, s);
  EXPECT_EQ(own.Penize, 950);
  EXPECT_EQ(own.Ai.MoneyAccounts[kAccountProduction], 50);
  EXPECT_EQ(own.Ai.LastHeroHireTime, 500000);
  // Starting from -1 shows that the 0 was really read from the property.
  int32_t slot = -1;
  tavern.properties["HERO0"].GetInt(&slot);
  EXPECT_EQ(slot, 0) << "the slot is cleared";

  // Offered again within 172800 game seconds, it waits.
  tavern.properties["HERO0"] = ScriptConstant(3, false);
  // The clock has not moved and the account still holds 50, exactly the hero's price, so only the
  // gap since the last hire holds this one back.
  RunProductionPass(own, s);
  EXPECT_EQ(own.Penize, 950);
  gGame.HeroTypes.reset();
  gGame.HeroTypeCount = 0;
}

} // namespace
} // namespace productionpass_tests
