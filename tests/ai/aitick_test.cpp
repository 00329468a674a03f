#include "ai/aitick.h"
#include "ai/microops.h"

#include "Kelmarod/persontype.h"
#include "SGO/efects.h"
#include "ai/taccmd.h"
#include "ai/tacticalgroup.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace aitick_tests {

namespace {

using fixtures::AiWorld;

uint32_t gTick = 0;

// " [first command, second command] [...]" for every group: each command's class, "started"
// behind one that has started.
std::string WatchedGroups() {
  std::string out;
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups) {
    out += " [";
    for (const cRefPtr<cTacCmd>& command : group->commands) {
      if (out.back() != '[')
        out += ", ";
      out += command->GetTypeName() + (command->startTick != -1 ? " started" : "");
    }
    out += "]";
  }
  return out;
}

// A finished building request of every player: the planner's call sets it back to none, so
// the players whose request is none afterwards are those planned for.
void MarkRequestsDone() {
  for (int32_t i = 1; i < gGame.PlayerCount; ++i)
    if (cPlayer* player = gGame.Players[i].Get())
      player->BuildRequestPending = kBuildRequestDone;
}
bool Planned(int32_t slot) { return gGame.Players[slot]->BuildRequestPending == kBuildRequestNone; }

// The player indices whose bytes of the unit's seen players are set.
std::vector<int> SeenBy(const cUnit& unit) {
  std::vector<int> players;
  for (int p = 0; p < 16; ++p)
    if (unit.flags16[p] != 0)
      players.push_back(p);
  return players;
}

void RunTick(uint32_t tick) {
  gTick = tick;
  gGame.AiTickCounter = tick;
  AiTick(tick);
}

// Every stamp back to 0, so that a run from tick 1 starts as on a new map.
void ResetStamps() {
  ResetAiStampsForUnload();
  for (int32_t i = 1; i < gGame.PlayerCount; ++i)
    if (cPlayer* player = gGame.Players[i].Get())
      player->StrategicStamp = player->GroupReviewStamp = player->ClearAreaCheckStamp = player->RankingStamp =
          0;
}

// The ticks (from 1 to n) after which fired() holds; rearm() runs before the first tick and
// after every tick.
std::vector<uint32_t> TicksWhen(uint32_t n, const std::function<bool()>& fired, const std::function<void()>& rearm) {
  ResetStamps();
  rearm();
  std::vector<uint32_t> ticks;
  for (uint32_t t = 1; t <= n; ++t) {
    RunTick(t);
    if (fired())
      ticks.push_back(t);
    rearm();
  }
  return ticks;
}

// A group of the player without a home town, its one member a new soldier in the slot.
cTacticalGroup& GroupOf(AiWorld& world, int32_t playerSlot, int32_t memberSlot) {
  cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
  group->player = gGame.Players[playerSlot].Get();
  group->AddUnit(world.Soldier(memberSlot, 20 + memberSlot, 60, playerSlot), true);
  gGame.TacticalGroups.push_back(group);
  return *group;
}

// The group's member was hit just now by a soldier of player 2 standing next to it: the
// clear-area reaction answers with a clear command, which the attacker keeps alive.
void AttackMember(AiWorld& world, cTacticalGroup& group, int32_t attackerSlot) {
  cUnit& member = *group.members.front().Get();
  cUnit& attacker = world.Soldier(attackerSlot, member.cellX, member.cellY + 4, 2);
  member.behaviour.lastAttacker = &attacker;
  member.behaviour.lastAttack.time = gWorld.worldTickCount;
}

bool ClearsFirst(const cTacticalGroup& group) {
  return !group.commands.empty() && group.commands.front()->GetTypeName() == "cTacCmdClearArea";
}

// A held no-op command first in the group's list, which only the group's upkeep starts.
cTacCmd& HoldNop(cTacticalGroup& group) {
  group.commands.clear();
  cRefPtr<cTacCmdNop> nop = AdoptRef(new cTacCmdNop);
  nop->SetGroup(&group);
  nop->hold = true;
  group.commands.push_back(nop);
  return *nop;
}

// How many draws of the shared generator one tick takes.
int32_t DrawsOfOneTick(uint32_t tick) {
  RuntimeSrand(4711);
  RunTick(tick);
  const int32_t next = RuntimeRand();
  RuntimeSrand(4711);
  for (int32_t n = 0; n < 64; ++n)
    if (RuntimeRand() == next)
      return n;
  return -1;
}

// Players: 1 an active computer player, 2 active but human, 3 a computer player of another
// computer, 4 an inactive computer player of this computer.
void AddPlayers(AiWorld& world) {
  world.Player(1, true);
  world.Player(2, false);
  world.Player(3, true).ComputerId = static_cast<int32_t>(gLocalComputerId) + 1;
  world.Player(4, true).InUse = 0;
}

TEST(AiTick, TheGroupPassesRunOnTheirSchedulesForTheComputerPlayersOfThisComputer) {
  AiWorld world;
  AddPlayers(world);
  // The group pass, every 11th tick, gives work to every idle group of a computer player, even
  // one that another computer runs.
  cTacticalGroup& elsewhere = GroupOf(world, 3, 10);
  EXPECT_EQ(TicksWhen(
                40, [&] { return !elsewhere.commands.empty(); }, [&] { elsewhere.commands.clear(); }),
            (std::vector<uint32_t>{11, 22, 33}));

  // The reaction pass answers an attack on a member every 11 to 20 ticks; the review runs the
  // upkeep of the player's groups, which starts their first command, every 21 to 30 ticks. Both
  // run for player 4 too, which is not active: they test only the computer flag.
  auto reactions = [](cTacticalGroup& g) {
    return TicksWhen(100, [&] { return ClearsFirst(g); }, [&] { g.commands.clear(); });
  };
  auto reviews = [](cTacticalGroup& g) {
    cTacCmd* nop = nullptr;
    return TicksWhen(100, [&] { return nop->startTick != -1; }, [&] { nop = &HoldNop(g); });
  };
  auto expectEvery = [](const std::vector<uint32_t>& ticks, uint32_t low, uint32_t high, int32_t slot) {
    ASSERT_GE(ticks.size(), 100 / high) << "player " << slot;
    uint32_t last = 0;
    for (uint32_t t : ticks) {
      EXPECT_GE(t - last, low) << "player " << slot;
      EXPECT_LE(t - last, high) << "player " << slot;
      last = t;
    }
  };
  int32_t slot = 20;
  for (int32_t player = 1; player <= 4; ++player) {
    cTacticalGroup& hit = GroupOf(world, player, slot++);
    AttackMember(world, hit, slot++);
    cTacticalGroup& held = GroupOf(world, player, slot++);
    const std::vector<uint32_t> reacted = reactions(hit);
    const std::vector<uint32_t> reviewed = reviews(held);
    if (player == 1 || player == 4) {
      expectEvery(reacted, 11, 20, player);
      expectEvery(reviewed, 21, 30, player);
    } else {
      EXPECT_TRUE(reacted.empty()) << "player " << player;
      EXPECT_TRUE(reviewed.empty()) << "player " << player;
    }
  }
}

TEST(AiTick, CallsThePlannersOfThisComputersPlayersInOrderUnderTheGuard) {
  AiWorld world;
  AddPlayers(world);
  world.Town(1, 1);
  cUnit& first = world.Soldier(5, 20, 20, 1);
  cUnit& attacker = world.Soldier(6, 20, 24, 3);
  cUnit& fourth = world.Soldier(8, 22, 20, 4);
  world.Building(7, 40, 40, 1);
  // The strategic planner of player 1 alone, every 51 to 75 ticks.
  const std::vector<uint32_t> strategic = TicksWhen(400, [] { return Planned(1); }, MarkRequestsDone);
  ASSERT_GE(strategic.size(), 5u);
  uint32_t last = 0;
  for (uint32_t t : strategic) {
    EXPECT_GE(t - last, 51u);
    EXPECT_LE(t - last, 75u);
    last = t;
  }
  for (const int32_t other : {2, 3, 4})
    EXPECT_TRUE(TicksWhen(100, [other] { return Planned(other); }, MarkRequestsDone).empty()) << other;

  // In one tick on which everything fires: the planner; the group pass, which gives the idle
  // groups of players 1 and 4 a gathering command; the reaction passes, which put a clear
  // command before it; the reviews, which start it; then every soldier and building.
  ResetStamps();
  for (cUnit* member : {&first, &fourth}) {
    cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
    group->player = member->GetOwner();
    group->AddUnit(*member, true);
    gGame.TacticalGroups.push_back(group);
    member->behaviour.lastAttacker = &attacker;
    member->behaviour.lastAttack.time = gWorld.worldTickCount;
  }
  world.map.AddTown(2, 2).Present = 1;
  gGame.Towns[1]->ProductionClassesStale = 1;
  gGame.Towns[2]->ProductionClassesStale = 1;
  gGame.Players[1]->StrategicStamp = gGame.Players[1]->ClearAreaCheckStamp = 5000;
  gGame.Players[1]->GroupReviewStamp = AiGroupStamp = 5000;
  gGame.Players[4]->ClearAreaCheckStamp = gGame.Players[4]->GroupReviewStamp = 5000;
  for (cUnit* member : {&first, &fourth}) {
    member->soldier->CurrentProps.properties[0] = 4; // armed
    member->lifted = 0;
  }
  const uint32_t scansBefore = MicroScanStats.scans;
  MarkRequestsDone();
  RunTick(1000);
  const std::string worked = " [cTacCmdClearArea started, cTacCmdForm] [cTacCmdClearArea started, cTacCmdForm]";
  EXPECT_EQ(WatchedGroups(), worked);
  EXPECT_TRUE(Planned(1));
  EXPECT_FALSE(Planned(4));
  // Then every soldier's and building's micro-operations ran: the armed soldiers under attack
  // passed at once and made their full scan, the unarmed building ended at once.
  EXPECT_EQ(first.behaviour.MicroPassStamp, 1000u);
  EXPECT_EQ(fourth.behaviour.MicroPassStamp, 1000u);
  EXPECT_FALSE(first.behaviour.lastAttacker.IsValid());
  EXPECT_EQ(MicroScanStats.scans, scansBefore + 2);
  // The towns' production classes were made again before the planner ran.
  EXPECT_EQ(gGame.Towns[1]->ProductionClassesStale, 0);
  EXPECT_EQ(gGame.Towns[2]->ProductionClassesStale, 0);
  EXPECT_EQ(TruncatingRoundingGuard::Depth(), 0);
}

TEST(AiTick, DrawsOncePerActivePlayerOnceMorePerComputerPlayerAndTwiceInTheGroupStep) {
  AiWorld world;
  world.Player(2, false);
  EXPECT_EQ(DrawsOfOneTick(1), 1);
  world.Player(1, true);
  EXPECT_EQ(DrawsOfOneTick(2), 5);
  AddPlayers(world); // adds player 3 (another computer: none) and 4 (inactive: only the group step)
  EXPECT_EQ(DrawsOfOneTick(3), 7);
  gGame.AiEnabled = 0;
  EXPECT_EQ(DrawsOfOneTick(4), 0);
}

TEST(AiTick, RanksThePersonTypesOfActivePlayersOfThisComputerEvery1001To1200Ticks) {
  AiWorld world;
  world.Player(2, false);
  world.Town(1, 2);
  gGame.Towns[1]->ProductionClassesStale = 0;
  uint32_t tick = 1;
  for (; tick <= 1300 && gGame.Towns[1]->ProductionClassesStale == 0; ++tick)
    RunTick(tick);
  EXPECT_GE(tick - 1, 1001u);
  EXPECT_LE(tick - 1, 1200u);
}

TEST(AiTick, CountdownsFallByTwoForActiveComputerPlayersAndDecaysTruncate) {
  AiWorld world;
  AddPlayers(world);
  for (int32_t slot = 1; slot <= 4; ++slot)
    gGame.Players[slot]->PlannerCountdowns[0] = gGame.Players[slot]->PlannerCountdowns[1] = 10;
  gGame.Players[1]->PlannerCountdowns[1] = 1;
  RunTick(1);
  EXPECT_EQ(gGame.Players[1]->PlannerCountdowns[0], 8);
  EXPECT_EQ(gGame.Players[1]->PlannerCountdowns[1], 0);
  EXPECT_EQ(gGame.Players[2]->PlannerCountdowns[0], 9);
  EXPECT_EQ(gGame.Players[3]->PlannerCountdowns[0], 10);
  EXPECT_EQ(gGame.Players[4]->PlannerCountdowns[0], 9);

  // Stamps ahead of the counter make both decays run at once.
  for (int32_t slot : {1, 3}) {
    gGame.Players[slot]->DamageDealtGrid[0] = -1; // 4294967295 as unsigned
    gGame.Players[slot]->BlockCostGrid[4095] = 10;
  }
  gGame.PersonTypes[1]->Id = 1;
  gGame.PersonTypes[1]->DamageDealtByType = 10;
  gGame.PersonTypes[1]->DamageTakenByType = -10;
  gGame.PersonTypes[2]->Id = 0; // an empty row keeps its tallies
  gGame.PersonTypes[2]->DamageDealtByType = 10;
  AiGridDecayStamp = AiTypeDecayStamp = 100000;
  RunTick(2);
  EXPECT_EQ(static_cast<uint32_t>(gGame.Players[1]->DamageDealtGrid[0]), 3435973836u);
  EXPECT_EQ(gGame.Players[1]->BlockCostGrid[4095], 8);
  EXPECT_EQ(gGame.Players[3]->DamageDealtGrid[0], -1);
  // 10 x 0.7 rounds toward zero to just below 7.
  EXPECT_EQ(gGame.PersonTypes[1]->DamageDealtByType, 6);
  EXPECT_EQ(gGame.PersonTypes[1]->DamageTakenByType, -6);
  EXPECT_EQ(gGame.PersonTypes[2]->DamageDealtByType, 10);
  EXPECT_EQ(AiGridDecayStamp, 2u);
}

TEST(AiTick, AlarmLevelsFromHurtImportantUnits) {
  struct Case {
    bool building;
    uint32_t importance;
    bool hurt;
    uint32_t hitAgo;
    int32_t level;
  };
  for (const Case& c : {Case{false, 2, true, 600, 2}, Case{false, 2, true, 601, 1},
                        Case{false, 2, false, 0, 0}, Case{false, 1, true, 0, 0}, Case{true, 2, true, 300, 2},
                        Case{true, 2, true, 301, 1}, Case{true, 2, false, 0, 0}}) {
    AiWorld world;
    world.Player(1);
    world.Town(1, 1);
    gWorld.worldTickCount = 5000;
    cUnit& unit = c.building ? world.Building(1, 20, 20, 1) : world.Soldier(1, 20, 20, 1);
    unit.importance = c.importance;
    unit.lastHitUpdate = 5000 - c.hitAgo;
    // The drawn frame of the hit is for drawing only: the alarm does not read it.
    unit.lastHitFrame = 0;
    if (c.hurt) {
      if (c.building)
        unit.building->info[0].damage = 3;
      else
        unit.soldier->CurrentProps.properties[2] = 9;
    }
    gGame.Players[1]->AlarmLevel = 2; // reset by every tick
    RunTick(1);
    EXPECT_EQ(gGame.Players[1]->AlarmLevel, c.level) << c.building << " " << c.hitAgo;
  }
}

TEST(AiTick, CollectsLiveSoldiersAndBuildingsButTheUncollectedTypes) {
  AiWorld world;
  world.Player(1);
  world.Town(1, 1);
  world.Soldier(1, 10, 10, 1).targetDistance.distance = 5.0f;
  world.Soldier(2, 10, 10, 1).soldier->CurrentProps.properties[2] = 0;
  int32_t slot = 3;
  for (int32_t type : {1, 89, 156, 157, 158, 171, 2})
    world.Building(slot++, 30, 30, 1, type);
  world.Building(slot, 30, 30, 1).building->info[0].hitPoints = 0;
  RunTick(1);
  ASSERT_EQ(AiSoldierList.size(), 1u);
  EXPECT_EQ(AiSoldierList[0]->slotIndex, 1u);
  EXPECT_EQ(AiSoldierList[0]->targetDistance.distance, 0.0f);
  ASSERT_EQ(AiBuildingList.size(), 2u);
  EXPECT_EQ(AiBuildingList[0]->slotIndex, 3u);
  EXPECT_EQ(AiBuildingList[1]->slotIndex, 9u);
}

TEST(AiTick, SeenPlayersAreRecomputedAfterTwentyOneTicksOfAgeing) {
  AiWorld world;
  world.Player(1);
  world.Player(2);
  world.Player(3);
  gGame.ConsolePlayer = gGame.Players[1].Get();
  world.Town(1, 3);
  world.Town(2, 0);
  cUnit& soldier = world.Soldier(1, 10, 10, 2);
  cUnit& owned = world.Building(2, 20, 20, 1);
  cUnit& ownerless = world.Building(3, 30, 30, 2);
  soldier.visibleFootprintCells = 1; // seen by every building
  for (cUnit* unit : {&soldier, &owned, &ownerless}) {
    unit->SeenPlayersAge = 21;
    unit->flags16[9] = 1;
  }
  RunTick(1);
  // The ownerless town's building counts as the console player's, and the town stays ownerless.
  EXPECT_EQ(SeenBy(soldier), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(SeenBy(owned), (std::vector<int>{2, 3}));
  EXPECT_EQ(SeenBy(ownerless), (std::vector<int>{1, 2}));
  EXPECT_EQ(gGame.Towns[2]->OwnerPlayer, nullptr);
  EXPECT_EQ(soldier.SeenPlayersAge, 0);

  // A unit that sees nothing still has its own player's byte; the next look comes on tick 23.
  soldier.visibleFootprintCells = 0;
  for (uint32_t t = 2; t <= 22; ++t)
    RunTick(t);
  EXPECT_EQ(SeenBy(soldier), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(soldier.SeenPlayersAge, 21);
  RunTick(23);
  EXPECT_EQ(SeenBy(soldier), (std::vector<int>{2}));
}

// In one tick some units age and others look again: the second soldier, seen by every building,
// is looked at from its place after the buildings in the sight table, so both buildings' players
// are marked; the old building is seen by both collected soldiers' players. A recent look only
// ages, and a soldier the tick does not collect keeps its age and is nobody's viewer.
TEST(AiTick, SeenPlayersOfOnlyTheOldLooksAreRecomputedAndTheOthersAge) {
  AiWorld world;
  for (int32_t p = 1; p <= 5; ++p)
    world.Player(p);
  world.Town(1, 3);
  world.Town(2, 5);
  cUnit& recent = world.Soldier(1, 10, 10, 2);
  cUnit& old = world.Soldier(2, 200, 200, 4);
  old.visibleFootprintCells = 1;
  cUnit& dead = world.Soldier(3, 300, 300, 1);
  dead.soldier->CurrentProps.properties[2] = 0;
  cUnit& oldBuilding = world.Building(4, 100, 10, 1);
  cUnit& recentBuilding = world.Building(5, 10, 100, 2);
  recent.SeenPlayersAge = 5;
  recentBuilding.SeenPlayersAge = 3;
  for (cUnit* unit : {&old, &dead, &oldBuilding})
    unit->SeenPlayersAge = 21;
  for (cUnit* unit : {&recent, &old, &dead, &oldBuilding, &recentBuilding})
    unit->flags16[9] = 1;
  RunTick(1);
  EXPECT_EQ(SeenBy(old), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(old.SeenPlayersAge, 0);
  EXPECT_EQ(SeenBy(oldBuilding), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(oldBuilding.SeenPlayersAge, 0);
  for (const cUnit* unit : {&recent, &recentBuilding, &dead})
    EXPECT_EQ(SeenBy(*unit), (std::vector<int>{9}));
  EXPECT_EQ(recent.SeenPlayersAge, 6);
  EXPECT_EQ(recentBuilding.SeenPlayersAge, 4);
  EXPECT_EQ(dead.SeenPlayersAge, 21);
}

TEST(AiTick, WithTheComputerPlayersOffTheSharedDataStillMoves) {
  AiWorld world;
  AddPlayers(world);
  world.Town(1, 1);
  cUnit& soldier = world.Soldier(5, 20, 20, 1);
  soldier.soldier->CurrentProps.properties[0] = 4; // armed
  soldier.importance = 2;
  soldier.soldier->CurrentProps.properties[2] = 5;
  soldier.SeenPlayersAge = 21;
  cUnit& building = world.Building(7, 40, 40, 1);
  gGame.Players[1]->PlannerCountdowns[0] = 5;
  // An idle group under attack and an emptied group, for the group passes.
  cRefPtr<cTacticalGroup> attacked = AdoptRef(new cTacticalGroup);
  attacked->player = gGame.Players[1].Get();
  attacked->AddUnit(soldier, true);
  soldier.behaviour.lastAttacker = &building;
  cRefPtr<cTacticalGroup> emptied = AdoptRef(new cTacticalGroup);
  emptied->player = gGame.Players[1].Get();
  gGame.TacticalGroups = {attacked, emptied};
  MarkRequestsDone();
  gGame.AiEnabled = 0;
  const uint32_t scansBefore = MicroScanStats.scans + MicroScanStats.skips;
  for (uint32_t t = 1; t <= 60; ++t)
    RunTick(t);
  // No group pass ran: the idle group got no command and the emptied one stays.
  EXPECT_TRUE(attacked->commands.empty());
  EXPECT_EQ(gGame.TacticalGroups.size(), 2u);
  // Nor did the soldier's micro-operations do more than look whether it has a script to run.
  EXPECT_FALSE(Planned(1));
  EXPECT_EQ(MicroScanStats.scans + MicroScanStats.skips, scansBefore);
  EXPECT_EQ(soldier.behaviour.MicroPassStamp, 0u);
  EXPECT_EQ(soldier.behaviour.lastAttacker.Get(), &building);
  EXPECT_FALSE(soldier.orders.HasCommands());
  EXPECT_EQ(gGame.Players[1]->AlarmLevel, 2);
  EXPECT_EQ(soldier.flags16[1], 1);
  EXPECT_EQ(AiUnitCountGrid[1][2][2], 1);
  EXPECT_EQ(gAiBaseClusters.Current().size(), 1u);
  // The planner's countdowns, the scan pass and its influence grid wait.
  EXPECT_EQ(gGame.Players[1]->PlannerCountdowns[0], 5);
  EXPECT_EQ(AiInfluenceGrid[2][2], 0);
}

TEST(AiTick, ClusteringStepsEverySixthTick) {
  AiWorld world;
  world.Town(1, 1);
  world.Building(1, 10, 10, 1);
  world.Building(2, 14, 10, 1);
  // A clustering starts on tick 6 and needs three more steps: a merge, the last cluster, the
  // swap, which starts the next one at once.
  for (uint32_t t = 1; t <= 23; ++t)
    RunTick(t);
  EXPECT_TRUE(gAiBaseClusters.Current().empty());
  EXPECT_TRUE(gAiBaseClusters.Running());
  RunTick(24);
  ASSERT_EQ(gAiBaseClusters.Current().size(), 1u);
  EXPECT_TRUE(gAiBaseClusters.Running());
}

TEST(AiTick, ScanPassesRebuildTheStockedListAndResourcesOnTheFirstThenEverySeventh) {
  AiWorld world(64, 64);
  world.Player(1);
  world.Town(1, 1);
  ResetAiStateForMapStart();
  cUnit& first = world.Building(1, 20, 20, 0, 89);
  first.building->rawMaterial = 5;
  auto stocked = [] {
    std::vector<uint32_t> slots;
    for (const cUnit* unit : AiStockedBuildingList)
      slots.push_back(unit->slotIndex);
    return slots;
  };
  RunTick(41);
  EXPECT_EQ(stocked(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(AiScanPassCounter, 0u);

  world.Building(2, 30, 30, 0, 89).building->rawMaterial = 5;
  world.map.Cell(20, 20).contents.thing = 129;
  RunTick(82);
  EXPECT_EQ(stocked(), (std::vector<uint32_t>{1}));
  first.building->rawMaterial = 0;
  RunTick(123);
  EXPECT_TRUE(stocked().empty());
  for (uint32_t pass = 4; pass <= 7; ++pass)
    RunTick(41 * pass);
  EXPECT_EQ(AiScanPassCounter, 6u);
  EXPECT_EQ(AiResourceGrid[5][5], 0);
  RunTick(41 * 8);
  EXPECT_EQ(stocked(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(AiResourceGrid[5][5], 1);
  EXPECT_EQ(AiScanPassCounter, 0u);
}

TEST(AiTick, ShotListHoldsActiveShotsWithABodyButNotEffect106) {
  AiWorld world;
  cShots& table = gWorld.shots;
  sEffectDefinition plain, untracked;
  plain.Id = 12;
  untracked.Id = 106;
  sObjectDefinition body;
  cShot* chain[] = {&table.shots[1], &table.shots[2], &table.shots[3], &table.shots[4]};
  chain[0]->definition = chain[1]->definition = chain[3]->definition = &plain;
  chain[2]->definition = &untracked;
  chain[0]->bodyObject = chain[2]->bodyObject = chain[3]->bodyObject = &body;
  chain[1]->bodyObject = nullptr;
  cShot* previous = &table.shots[0];
  for (cShot* shot : chain) {
    previous->next = shot;
    shot->prev = previous;
    previous = shot;
  }
  previous->next = &table.shots[0];
  table.shots[0].prev = previous;
  RunTick(1);
  EXPECT_EQ(AiShotList, (std::vector<cShot*>{chain[0], chain[3]}));
  for (cShot& shot : table.shots) {
    shot.next = shot.prev = &shot;
    shot.definition = nullptr;
    shot.bodyObject = nullptr;
  }
}

TEST(AiWorldStep, RaisesTheCounterAndTicksUnlessTheGameRunsInTurns) {
  AiWorld world;
  world.Player(1);
  world.Soldier(1, 10, 10, 1);
  cUnit& soldier = gWorld.objekty.units[1];
  soldier.soldier->CurrentProps.properties[0] = 4; // armed
  soldier.lifted = 0;
  gGame.AiTickCounter = 41;
  AiWorldStep();
  // The soldier's pass ran in tick 42.
  EXPECT_EQ(soldier.behaviour.MicroPassStamp, 42u);
  gGame.TurnMode = true;
  soldier.behaviour.lastAttacker = &soldier; // would pass at once
  AiWorldStep();
  EXPECT_EQ(gGame.AiTickCounter, 43u);
  EXPECT_EQ(soldier.behaviour.MicroPassStamp, 42u);
}

} // namespace

}  // namespace aitick_tests
