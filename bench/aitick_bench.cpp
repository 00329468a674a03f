// The computer-player tick: 8 computer players on a 512 x 517 map with 100 soldiers and 20
// buildings each in producing towns (a barracks and a dwelling in every five buildings), over
// 2,000 game steps (a world update, and so a tick, on every second step), with a fixed seed and
// no clock. Six of every player's soldiers in ten stand in tactical groups, one group in each
// planner state, so that the group passes give, run and renew their commands. The tick runs the
// per-unit micro-operations of every unit and the strategic planner of every player (military,
// economy and production passes), and the world's unit pass (the soldier and building passes of
// the world update) runs after it, so that the orders take effect. The counter mean_ms is the
// computer player's time per game step, unit_pass_ms the unit pass's in the same run. The
// planner's share is the difference to the same run with players of no race, whose planner
// stops before its passes. The peers: the same world's unit pass alone, and the same counting,
// influence and visibility work in one plain pass over flat arrays of the same units; and, in a
// world of the same players whose soldiers walk and fight, the unit pass of those units timed on
// the same steps as the tick. The
// visibility sweep asks the units' sight test (CanSee's answers, taken through the batch sight
// test).
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "utils/timer.h"
#include "ai/aistate.h"
#include "ai/aitick.h"
#include "ai/microops.h"
#include "ai/tacticalgroup.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "fixtures/aiworld.h"
#include "fixtures/fightworld.h"
#include "fixtures/walkworld.h"
#include "platform/runtimerandom.h"
#include "globalstate.h"
#include "unitpass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kPlayers = 8;
constexpr int32_t kSoldiersPerPlayer = 100;
constexpr int32_t kBuildingsPerPlayer = 20;
constexpr int32_t kGameSteps = 2000;
constexpr int32_t kSight = 12;
constexpr int32_t kGroupStates = 6;
constexpr int32_t kGroupSize = 10;
// Of the 40 soldiers of no group of a player, these walk and the others fight.
constexpr int32_t kWalkersPerPlayer = 30;
// The game-second clock runs 8 per game step.
constexpr int32_t kGameSecondsPerStep = 8;

constexpr int32_t kWorkerType = 5, kBarracksType = 30, kDwellingType = 31;

// In a moving world the soldiers are made as a match makes them, of person rows with their
// standing, walking and fighting pictures (FightRows' melee fighter), on open ground, and with
// hit points to fight through the whole run.
constexpr int32_t kMovingLives = 1000000;

struct AiTickWorld {
  explicit AiTickWorld(bool planner = true, bool moving = false)
      : walking(moving ? std::make_unique<fixtures::WalkWorld>(512, 517) : nullptr),
        rows(moving ? std::make_unique<fixtures::FightRows>(*walking) : nullptr),
        world(moving ? fixtures::AiWorld(walking->map) : fixtures::AiWorld(512, 517)) {
    // The unit pass steps the soldiers shown by a unit picture.
    sObjectDefinition& picture = world.map.Define(900, 3, false);
    // Production runs on the game's timers, as the start-up registers them.
    RegisterGameTimerCallbacks(gGame.Timers);
    race.Id = 1;
    race.Id_Work = kWorkerType;
    cPersonType& worker = world.map.DefinePersonType(kWorkerType);
    worker.Type = 1;
    worker.base.properties[6] = 10;
    for (int32_t type = 1; type <= 4; ++type) {
      // Soldiers of the race, made in barracks, at a money and a raw-material price.
      cPersonType& row = moving ? rows->Fighter(type) : world.map.DefinePersonType(type);
      row.Type = 2;
      row.Race = &race;
      row.vKasarnach = 1;
      row.base.properties[6] = 30;
      row.base.properties[7] = 10;
    }
    for (const auto& [type, tag] : {std::pair{kBarracksType, 0x10u}, std::pair{kDwellingType, 0x1u}}) {
      cBuildingType* row = world.BuildingType(type);
      row->tag = tag;
      row->Doba = 1;
    }
    gGame.Timers.GameSecondClock = 0;
    gLocalComputerId = 0;
    gGame.ConsolePlayer = nullptr;
    int32_t slot = 1;
    for (int32_t p = 1; p <= kPlayers; ++p) {
      world.Player(p, true);
      world.Town(p, p);
      // Each player's base in its own part of the map, its soldiers around it.
      const int32_t baseX = 40 + ((p - 1) % 4) * 115, baseY = 60 + ((p - 1) / 4) * 250;
      cPlayer& player = *gGame.Players[p];
      player.Race = planner ? &race : nullptr;
      player.Penize = player.Surovina = 1000000;
      // Far from the first attacks of the game: no group is pulled home.
      player.EarliestAttackTime = 432000;
      // New attack groups of the group size, from a town that makes every class of unit.
      player.Ai.ArmySizeTarget = kGroupSize;
      std::fill(std::begin(gGame.Towns[p]->ProductionClasses), std::end(gGame.Towns[p]->ProductionClasses), 1);
      gGame.Towns[p]->ProductionClassesStale = 0;
      std::vector<cUnit*> soldiers;
      for (int32_t i = 0; i < kSoldiersPerPlayer; ++i) {
        const int32_t type = 1 + i % 4;
        // A moving world's fighters of an even player stand two rows below those of the odd
        // player before it, whom they fight.
        const bool partnerBelow = moving && p % 2 == 0 && i >= kGroupStates * kGroupSize + kWalkersPerPlayer;
        const int32_t pairBaseX = partnerBelow ? 40 + ((p - 2) % 4) * 115 : baseX;
        const int32_t pairBaseY = partnerBelow ? 60 + ((p - 2) / 4) * 250 : baseY;
        const int32_t x = pairBaseX + (i % 10) * 6, y = pairBaseY + (i / 10) * 9 + (partnerBelow ? 2 : 0);
        const int32_t attack = i % 3 != 0 ? 5 : 0; // two of three armed
        cUnit* made = moving ? rows->Soldier(type, x, y, 0, p, kMovingLives, attack) : nullptr;
        if (moving && made == nullptr)
          continue;
        cUnit& unit = moving ? *made : world.Soldier(slot, x, y, p, type);
        slot = static_cast<int32_t>(unit.slotIndex) + 1;
        // Fighters of the three attack kinds, which the join rules count.
        unit.soldier->PersonRow->MoveClass = 1 + (type - 1) % 3;
        if (!moving) {
          unit.lifted = 0; // on the map, so that the commands may order it
          unit.animation = &picture;
          gWorld.mapa.soldierBuckets[cMapa::BucketOf(unit.cellX, unit.cellY)].insert(
              static_cast<uint16_t>(unit.slotIndex));
        }
        int32_t* current = unit.soldier->CurrentProps.properties;
        current[0] = attack;
        current[10] = i % 5 == 0 ? 20 : 0;
        current[4] = unit.soldier->BaseProps.properties[4] = kSight; // the sight value
        soldiers.push_back(&unit);
      }
      for (int32_t i = 0; i < kBuildingsPerPlayer; ++i) {
        const int32_t type = i % 5 == 0 ? kBarracksType : i % 5 == 1 ? kDwellingType : 1;
        cUnit& building = world.Building(slot, baseX + (i % 5) * 12, baseY + 100 + (i / 5) * 14, p, type);
        building.building->info[0].buildCounter = building.building->buildingType->Doba;
        gWorld.mapa.buildingBuckets[cMapa::BucketOf(building.building->position[0], building.building->position[1])]
            .insert(static_cast<uint16_t>(slot));
        gGame.Towns[p]->Houses.insert(slot++);
      }
      // A forming attack group, made as new soldiers of a computer player make it; then states
      // 0 and 2 to 5: gather, attack the next player's base again and again, defend the middle
      // of the own quarter, attack the next base once, hold the home town.
      for (int32_t i = 0; i < kGroupSize; ++i)
        PlaceNewUnitInGroup(*soldiers[static_cast<size_t>(kGroupSize + i)], nullptr, p);
      const int32_t next = p % kPlayers;
      const MapCoord enemyBase{40 + (next % 4) * 115 + 30, 60 + (next / 4) * 250 + 40};
      for (int32_t state = 0; state < kGroupStates; ++state) {
        if (state == 1)
          continue;
        cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
        group->player = &player;
        group->homeTown = gGame.Towns[p].Get();
        group->state = state;
        group->replanCountdown = -1;
        group->objective = state == 3 ? MapCoord{baseX + 30, baseY + 60} : state == 5 ? MapCoord{} : enemyBase;
        group->objectiveRadius = 12.0f;
        for (int32_t i = 0; i < kGroupSize; ++i)
          group->AddUnit(*soldiers[static_cast<size_t>(state * kGroupSize + i)], true);
        gGame.TacticalGroups.push_back(group);
      }
      // In a moving world the soldiers of no group walk between their own base and the next
      // player's (the first kWalkersPerPlayer of them) or fight a soldier of the player paired
      // with theirs (1 with 2, 3 with 4, ...).
      if (moving)
        for (size_t i = kGroupStates * kGroupSize; i < soldiers.size(); ++i) {
          const MapCoord home{soldiers[i]->cellX, soldiers[i]->cellY};
          const MapCoord away{home.x - baseX + 40 + (next % 4) * 115, home.y - baseY + 60 + (next / 4) * 250};
          if (i < kGroupStates * kGroupSize + kWalkersPerPlayer)
            walkers.push_back({soldiers[i], home, away});
          else
            fighters[p].push_back(soldiers[i]);
        }
    }
  }

  // The orders of a moving world before a tick: a walker that has arrived sets off for the
  // farther of its two cells; a fighter whose fight ended attacks its partner again.
  void Orders() {
    for (const Walker& w : walkers) {
      cUnit& unit = *w.unit;
      if (unit.orders.active != 0 || unit.orders.count != 0 || unit.commands.HasCommands())
        continue;
      const auto far = [&](MapCoord c) { return std::abs(c.x - unit.cellX) + std::abs(c.y - unit.cellY); };
      const MapCoord to = far(w.home) > far(w.away) ? w.home : w.away;
      OrderMoveTo(&unit, static_cast<uint16_t>(to.x), static_cast<uint16_t>(to.y), 0, 3, false, false);
    }
    for (int32_t p = 1; p <= kPlayers; ++p) {
      const std::vector<cUnit*>& mine = fighters[p];
      const std::vector<cUnit*>& theirs = fighters[p % 2 == 1 ? p + 1 : p - 1];
      for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
        cUnit& unit = *mine[i];
        if (unit.commands.HasCommands() || unit.microOp.code < 255 || !theirs[i]->IsAlive())
          continue;
        unit.commands.Push(8, theirs[i]->slotIndex, 1u, 0xFFFFFFFFu);
      }
    }
  }
  // The production and research timers end with the world; the buildings forget theirs first.
  ~AiTickWorld() {
    if (rows)
      fixtures::FightRows::ForgetFightRows();
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.timer != nullptr) {
        unit.timer->Stop();
        unit.timer = nullptr;
      }
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactive();
    gGame.Timers.GameSecondClock = 0;
  }
  struct Walker {
    cUnit* unit;
    MapCoord home, away;
  };
  std::vector<Walker> walkers;
  std::vector<cUnit*> fighters[kPlayers + 2];
  std::unique_ptr<fixtures::WalkWorld> walking; // a moving world's ground and person rows
  std::unique_ptr<fixtures::FightRows> rows;
  cRaceType race;
  fixtures::AiWorld world;
};

// One game step's worth of the world clocks the commands read.
void AdvanceClocks(int32_t step) {
  gGame.Timers.GameSecondClock += kGameSecondsPerStep;
  if (step % 2 == 1)
    ++gWorld.worldTickCount;
}

// The world update's unit passes, as the world update runs them after the computer player.
void RunUnitPass() {
  float slice = 1.0f;
  WorldSoldierPass(&slice);
  WorldBuildingPass();
  ClearOrderChangedMarks();
}

// state.range(0): 1 with the strategic planner, 0 with players of no race, whose planner stops
// before its passes.
void BM_AiTick(benchmark::State& state) {
  GlobalStateScope scope(state);
  AiTickWorld world(state.range(0) != 0);
  RuntimeSrand(1);
  ResetAiStateForMapStart();
  double total = 0, unitPass = 0;
  int32_t steps = 0;
  const MicroScanCounters before = MicroScanStats;
  for (auto _ : state) {
    for (int32_t step = 0; step < kGameSteps; ++step) {
      AdvanceClocks(step);
      if (step % 2 == 1) {
        const auto start = std::chrono::steady_clock::now();
        AiWorldStep();
        const auto ticked = std::chrono::steady_clock::now();
        RunUnitPass();
        total += std::chrono::duration<double, std::milli>(ticked - start).count();
        unitPass += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ticked).count();
      }
    }
    steps += kGameSteps;
  }
  state.counters["mean_ms"] = steps > 0 ? total / steps : 0;
  state.counters["unit_pass_ms"] = steps > 0 ? unitPass / steps : 0;
  state.counters["scans"] = MicroScanStats.scans - before.scans;
  state.counters["skips"] = MicroScanStats.skips - before.skips;
  state.counters["units"] = static_cast<double>(AiSoldierList.size() + AiBuildingList.size());
  int32_t commands = 0;
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    commands += static_cast<int32_t>(group->commands.size());
  state.counters["groups"] = static_cast<double>(gGame.TacticalGroups.size());
  state.counters["commands"] = commands;
  int32_t queued = 0;
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    queued += static_cast<int32_t>(unit->building->productionQueue.size());
  state.counters["queued"] = queued;
  int32_t buildRequests = 0;
  for (int32_t p = 1; p <= kPlayers; ++p)
    buildRequests += gGame.Players[p]->BuildRequestPending != 0 ? 1 : 0;
  state.counters["build_requests"] = buildRequests;
}
BENCHMARK(BM_AiTick)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

// The peer: the same world's unit pass alone, on every second game step.
void BM_AiTickUnitPass(benchmark::State& state) {
  GlobalStateScope scope(state);
  AiTickWorld world;
  RuntimeSrand(1);
  double total = 0;
  int32_t steps = 0;
  for (auto _ : state) {
    for (int32_t step = 0; step < kGameSteps; ++step) {
      AdvanceClocks(step);
      if (step % 2 == 1) {
        const auto start = std::chrono::steady_clock::now();
        RunUnitPass();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      }
    }
    steps += kGameSteps;
  }
  state.counters["mean_ms"] = steps > 0 ? total / steps : 0;
}
BENCHMARK(BM_AiTickUnitPass)->Iterations(3)->Unit(benchmark::kMillisecond);

// The tick against the unit pass of the same units moving as in a match: the world above with
// soldiers of walking and fighting person rows, 30 of the 40 soldiers of no group of every
// player walking between their base and the next player's and 10 fighting a soldier of the
// paired player, the groups as above. On every second game step the orders are given, then the
// computer player's tick and the world update's unit pass (with the path budgets) are timed in
// turn on the same step: mean_ms the tick, unit_pass_ms the pass, per game step as above. The
// counters walking (units with a route or orders, mean per tick) and struck (hit points lost)
// show that the units move and fight.
void BM_AiTickMovingWorld(benchmark::State& state) {
  GlobalStateScope scope(state);
  AiTickWorld world(true, true);
  RuntimeSrand(1);
  ResetAiStateForMapStart();
  double total = 0, unitPass = 0, walking = 0;
  int32_t steps = 0, ticks = 0;
  for (auto _ : state) {
    for (int32_t step = 0; step < kGameSteps; ++step) {
      AdvanceClocks(step);
      if (step % 2 == 1) {
        world.Orders();
        gWorld.gameStep = static_cast<uint32_t>(step);
        const auto start = std::chrono::steady_clock::now();
        AiWorldStep();
        const auto ticked = std::chrono::steady_clock::now();
        RunWorldUnitPass();
        total += std::chrono::duration<double, std::milli>(ticked - start).count();
        unitPass += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ticked).count();
        for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
          if (!unit->route.empty() || unit->orders.active != 0)
            ++walking;
        ++ticks;
      }
    }
    steps += kGameSteps;
  }
  state.counters["mean_ms"] = steps > 0 ? total / steps : 0;
  state.counters["unit_pass_ms"] = steps > 0 ? unitPass / steps : 0;
  state.counters["walking"] = ticks > 0 ? walking / ticks : 0;
  double struck = 0;
  int32_t soldiers = 0;
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList, ++soldiers)
    struck += std::max(0, unit->soldier->BaseProps.properties[2] - unit->soldier->CurrentProps.properties[2]);
  state.counters["struck"] = struck;
  state.counters["soldiers"] = soldiers;
  state.counters["units"] = static_cast<double>(AiSoldierList.size() + AiBuildingList.size());
}
BENCHMARK(BM_AiTickMovingWorld)->Iterations(3)->Unit(benchmark::kMillisecond);

// The peer: the same units copied into flat arrays, counted every sixth tick, their influence
// marked every 41st and each unit's seen players recomputed every 22nd tick by a distance sweep.
struct FlatUnit {
  int32_t x, y, owner, sight;
  bool armed, air, mana, building;
  int32_t age;
  uint8_t seen[16];
};

void BM_AiTickPlainPass(benchmark::State& state) {
  GlobalStateScope scope(state);
  AiTickWorld world;
  std::vector<FlatUnit> units;
  for (int32_t pass = 0; pass < 2; ++pass)
    for (const cUnit* unit = pass == 0 ? gWorld.soldierListHead : gWorld.buildingListHead; unit != nullptr;
         unit = unit->nextInList) {
      FlatUnit f{};
      f.x = unit->building ? unit->building->position[0] : unit->cellX;
      f.y = unit->building ? unit->building->position[1] : unit->cellY;
      f.owner = unit->GetOwner()->ID;
      f.building = unit->building != nullptr;
      f.sight = unit->soldier ? unit->soldier->CurrentProps.properties[4] : 0;
      f.armed = unit->soldier && unit->soldier->CurrentProps.properties[0] != 0;
      f.mana = unit->soldier && unit->soldier->CurrentProps.properties[10] >= 5;
      f.age = 21;
      units.push_back(f);
    }
  static uint16_t counts[16][64][64];
  static uint16_t mana[16][32][32];
  static uint8_t influence[64][64];
  double total = 0;
  int32_t steps = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t tick = 1; tick <= kGameSteps / 2; ++tick) {
      if (tick % 6 == 0) {
        std::memset(counts, 0, sizeof(counts));
        std::memset(mana, 0, sizeof(mana));
        for (const FlatUnit& u : units)
          if (!u.building && !u.air) {
            ++counts[u.owner][u.y / 8][u.x / 8];
            if (u.mana)
              ++mana[u.owner][u.y / 16][u.x / 16];
          }
      }
      if (tick % 41 == 0) {
        std::memset(influence, 0, sizeof(influence));
        for (const FlatUnit& u : units)
          if (u.armed && u.owner >= 1 && u.owner <= 8)
            for (int32_t by = u.y / 8 - 3; by <= u.y / 8 + 3; ++by)
              for (int32_t bx = u.x / 8 - 3; bx <= u.x / 8 + 3; ++bx)
                if (bx >= 0 && bx < 64 && by >= 0 && by < 64)
                  influence[by][bx] |= static_cast<uint8_t>(1u << (u.owner - 1));
      }
      for (FlatUnit& u : units) {
        if (u.age <= 20) {
          ++u.age;
          continue;
        }
        std::memset(u.seen, 0, sizeof(u.seen));
        u.seen[u.owner] = 1;
        for (const FlatUnit& v : units) {
          if (v.owner == u.owner || u.seen[v.owner] != 0)
            continue;
          // A building sees nothing here; a soldier sees every building, and soldiers within
          // twice its sight.
          if (v.building)
            continue;
          const float dx = static_cast<float>(u.x - v.x), dy = static_cast<float>(u.y - v.y);
          if (u.building || std::sqrt(dx * dx + dy * dy) <= static_cast<float>(2 * v.sight))
            u.seen[v.owner] = 1;
        }
        u.age = 0;
      }
      benchmark::DoNotOptimize(units.data());
    }
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    steps += kGameSteps;
  }
  state.counters["mean_ms"] = steps > 0 ? total / steps : 0;
}
BENCHMARK(BM_AiTickPlainPass)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
