// The whole game step: 2,000 calls of GameStep (a world update on every second) on a 512 x 517
// map with every unit slot of 1 to 999 in use: 799 soldiers and 200 buildings of 8 computer
// players, 40 of each player's soldiers in tactical groups of four planner states and a third
// of the others ordered to far cells of the player's quarter, with the navigation data of 64
// regions, a fixed seed and a clock that stands still inside a step. The frame rate reads 100
// with the history filled with it, so the path-search slice factor is 0.155 from the first
// update. The world is built anew for every run, out of the timing.
//
// The peer is a plain loop that calls the same callees in the same order (the game tick, the
// navigation upkeep, the computer players, the soldier and building passes, the groups'
// planning, the route search, the refills, the slot release) with the factor fixed at 0.155
// and no frame-rate history, water or animation clocks. Before timing, both must end with the
// same check-point digest.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/netobjectcreation.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/worldupdate.h"
#include "ai/aiclusters.h"
#include "ai/aistate.h"
#include "ai/aitick.h"
#include "ai/globalmapastardata.h"
#include "ai/navupkeep.h"
#include "ai/tacinfo.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "fixtures/aiworld.h"
#include "fixtures/manualclock.h"
#include "fixtures/synccapture.h"
#include "fixtures/unitscenario.h"
#include "fixtures/walkworld.h"
#include "globalstate.h"
#include "main/gamesteptimer.h"
#include "platform/clock.h"
#include "platform/runtimerandom.h"
#include "utils/timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr int32_t kPlayers = 8;
constexpr int32_t kSoldiers = 799;
constexpr int32_t kBuildings = 200;
constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 517;
constexpr int32_t kSteps = 2000;
constexpr int32_t kGroupSize = 10;
constexpr int32_t kBuildingType = 3;
constexpr float kFactor = 0.155f;

struct FullStepWorld {
  // Everything of the unit table and the computer player that outlives a world starts as in a
  // new program, before the map is made.
  FullStepWorld() : fresh((fixtures::ResetUnitTableAsNew(), fixtures::AiWorld::ResetAiGlobals(), true)),
                    world(kWidth, kHeight) {
    previousClock = platform::SetClockSource(&clock);
    clock.Set(100000);
    gDisplay.FrameCounter = 1;
    gGame.Timers.Calendar = 0;
    gGame.Timers.LightMode = 0;
    // The game timers and the game tick's phases as a level starts them.
    gGame.Timers.DeactivateAll();
    gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);
    ResetSerialCounter();
    gGame.UnitEffectsPhase = 0;
    gGame.NextBuildingRepairTime = 0;
    gGame.ProductionCountdown = 0;
    gGame.ConsolePlayer = gGame.Players[1].Get();
    gLocalComputerId = 0;
    gGame.Timers.GameSecondClock = 0;
    gGame.Timers.MsClock = 0;
    gGame.TacticalGroups.clear();
    gGame.AiEnabled = 1;
    gGame.TurnMode = false;
    gGame.AiTickCounter = 0;
    gGame.ClockPaused = false;
    ResetAiStampsForUnload();
    ResetAiStateForMapStart();
    gWorld.worldTickCount = 0;
    gWorld.gameStep = 0;
    gWorld.animationPhase = 0;
    gWorld.terrainTextures.waterPhase = 0.0f;
    gStepCounter = 0;
    gNavRebuildMark = 0;
    gNavRouteSearchCount = 0;
    RuntimeSrand(1);
    // The route search's probes.
    world.map.DefinePersonType(cGlobalMapAStarData::kLandProbeType, false, false, world.small);
    world.map.DefinePersonType(cGlobalMapAStarData::kWaterProbeType, false, true, world.small);
    if (gGame.PlayerAt(0) == nullptr)
      world.map.AddPlayer(0);
    // Player 1 is the console's human player without units; 2 to 9 are the computer players.
    std::vector<cUnit*> soldiers[kPlayers];
    int32_t made = 0;
    for (int32_t p = 0; p < kPlayers; ++p) {
      cPlayer& player = world.map.AddPlayer(p + 2);
      player.Control.flag = 1;
      player.ComputerId = 0;
      player.EarliestAttackTime = 432000;
      player.Ai.ArmySizeTarget = kGroupSize;
      cTown& town = world.map.AddTown(p + 1, p + 2);
      town.Present = 1;
      std::fill(std::begin(town.ProductionClasses), std::end(town.ProductionClasses), 1);
      const int32_t baseX = 40 + (p % 4) * 115, baseY = 60 + (p / 4) * 250;
      for (int32_t i = 0; i < 100 && made < kSoldiers; ++i, ++made) {
        cUnit* unit = world.Create(fixtures::WalkWorld::kWalker, baseX + (i % 10) * 6, baseY + (i / 10) * 9,
                                   static_cast<uint8_t>(i & 7), 18 + i % 15, p + 2);
        if (unit != nullptr)
          soldiers[p].push_back(unit);
      }
    }
    // 2 x 2 buildings made as the program makes them.
    sObjectDefinition* picture = &world.map.Define(975, 2, false, 2, 2);
    cBuildingType& type = world.map.DefineBuildingType(kBuildingType, picture);
    for (sObjectDefinition*& d : type.ObjectDefs)
      d = picture;
    type.Zivotu = 500;
    type.Doba = 60;
    for (int32_t p = 0; p < kPlayers; ++p) {
      const int32_t baseX = 40 + (p % 4) * 115, baseY = 60 + (p / 4) * 250;
      for (int32_t i = 0; i < kBuildings / kPlayers; ++i)
        gWorld.objekty.CreateBuilding(baseX + (i % 5) * 12, baseY + 100 + (i / 5) * 14, kBuildingType, p + 1, 1, 0);
    }
    int32_t used = 0;
    for (int32_t slot = 1; slot < 1000; ++slot)
      used += gWorld.objekty.units[slot].inUse != 0 ? 1 : 0;
    slotsInUse = used;
    // Groups in four planner states: gather, attack the next player's base, defend the middle
    // of the own quarter, attack once.
    for (int32_t p = 0; p < kPlayers; ++p) {
      const int32_t baseX = 40 + (p % 4) * 115, baseY = 60 + (p / 4) * 250;
      const int32_t next = (p + 1) % kPlayers;
      const MapCoord enemyBase{40 + (next % 4) * 115 + 30, 60 + (next / 4) * 250 + 40};
      const int32_t states[] = {0, 2, 3, 4};
      for (int32_t g = 0; g < 4; ++g) {
        cRefPtr<cTacticalGroup> group = AdoptRef(new cTacticalGroup);
        group->player = gGame.Players[p + 2].Get();
        group->homeTown = gGame.Towns[p + 1].Get();
        group->state = states[g];
        group->replanCountdown = -1;
        group->objective = states[g] == 3 ? MapCoord{baseX + 30, baseY + 60} : enemyBase;
        group->objectiveRadius = 12.0f;
        for (int32_t i = 0; i < kGroupSize; ++i) {
          const size_t k = static_cast<size_t>(g * kGroupSize + i);
          if (k < soldiers[p].size())
            group->AddUnit(*soldiers[p][k], true);
        }
        gGame.TacticalGroups.push_back(group);
      }
      // A third of the other soldiers walk to far cells of the quarter.
      for (size_t k = 4 * kGroupSize; k < soldiers[p].size(); k += 3) {
        cUnit& unit = *soldiers[p][k];
        const int32_t x = baseX + 10 + static_cast<int32_t>(k * 13 % 90);
        const int32_t y = baseY + 170 + static_cast<int32_t>(k * 7 % 60);
        OrderMoveTo(&unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 3, false, false);
      }
    }
    // The regions of the map, built as the map loader builds them.
    cGlobalMapAStarData& nav = gWorld.mapa.regionData;
    nav.Allocate();
    for (int32_t y = 40; y < kHeight; y += 64)
      for (int32_t x = 32; x < kWidth; x += 64)
        nav.AddRegion(x, y);
    nav.ComputeRegionGrid();
    nav.Invalidate();
    while (nav.IsBuilding())
      nav.BuildRegions(200000);
    // The frame rate reads 100, and the history is full of it.
    gGameClock.fps = 100;
    std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 100.0f);
    gPathSliceFactor = 0.3f;
  }
  ~FullStepWorld() {
    gGame.TacticalGroups.clear();
    cGlobalMapAStarData& nav = gWorld.mapa.regionData;
    nav.search.Reset();
    nav.routeSearchState = 0;
    nav.Reset();
    gGame.Timers.GameSecondClock = 0;
    gGame.Timers.MsClock = 0;
    gGameClock.fps = 0;
    std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 0.0f);
    gPathSliceFactor = 0.3f;
    platform::SetClockSource(previousClock);
  }
  bool fresh;
  fixtures::WalkWorld world;
  int32_t slotsInUse = 0;
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;
};

// The peer's step: the callees of the game step and the world update in their order, without
// the clocks of the picture and with the factor fixed.
void PlainStep() {
  ++gStepCounter;
  gGame.Tick();
  if ((gStepCounter & 1u) != 0) {
    ++gWorld.worldTickCount;
    cGlobalMapAStarData& nav = gWorld.mapa.regionData;
    NavRefreshOrRebuild(nav, gWorld.worldTickCount);
    float slice = kFactor;
    AiWorldStep();
    bool more = WorldSoldierPass(&slice);
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
      if (group && group->UpdatePlanning(0, &slice))
        more = true;
    if (NavSearchStep(nav, &slice))
      more = true;
    WorldBuildingPass();
    if (!more) {
      RefillSoldierPathBudgets();
      for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
        if (group) {
          float budget = 0.12f;
          group->UpdatePlanning(1, &budget);
        }
      NavRefill(nav);
    }
    ClearOrderChangedMarks();
  }
  ReleaseDeadUnitSlots();
  ++gWorld.gameStep;
}

void RunSteps(bool plain) {
  for (int32_t step = 0; step < kSteps; ++step) {
    if (plain)
      PlainStep();
    else
      GameStep(nullptr);
  }
}

// FNV-1a of a check-point stream.
uint64_t Digest(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash ^ bytes.size();
}

struct ChildResult {
  uint64_t digest = 0; // of the check points, when they were recorded
  double ms = 0;       // the 2,000 steps, when they were not
  int32_t slots = 0;   // unit slots of 1 to 999 in use before the first step
  uint8_t ok = 0;
};

// One run of the world in a child process: every run starts from the state of a new program,
// as the computers of a network game do, and so does the same work. The world is made and
// given back outside the time.
ChildResult RunInChild(bool plain, bool recordCheckPoints) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildResult own;
    if (recordCheckPoints) {
      fixtures::SyncCapture capture;
      {
        FullStepWorld world;
        RunSteps(plain);
      }
      own.digest = Digest(capture.Finish());
    } else {
      FullStepWorld world;
      own.slots = world.slotsInUse;
      const auto start = std::chrono::steady_clock::now();
      RunSteps(plain);
      own.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    own.ok = 1;
    const bool written = write(fds[1], &own, sizeof own) == static_cast<ssize_t>(sizeof own);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0 || read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
    result = ChildResult();
  close(fds[0]);
  int status = 0;
  if (pid > 0)
    waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result.ok = 0;
  return result;
}

void Run(benchmark::State& state, bool plain) {
  GlobalStateScope scope(state);
  if (!plain) {
    const ChildResult stepped = RunInChild(false, true);
    const ChildResult peer = RunInChild(true, true);
    if (!stepped.ok || !peer.ok) {
      state.SkipWithError("a run of the world failed");
      return;
    }
    if (stepped.digest != peer.digest) {
      state.SkipWithError("the game step and the plain loop end with different check points");
      return;
    }
  }
  double total = 0;
  int32_t runs = 0, slots = 0;
  for (auto _ : state) {
    const ChildResult run = RunInChild(plain, false);
    slots = run.slots;
    if (!run.ok) {
      state.SkipWithError("a run of the world failed");
      return;
    }
    state.SetIterationTime(run.ms / 1000.0);
    total += run.ms;
    ++runs;
  }
  // The time of one world update (two steps) beside the 80 ms that two steps last.
  state.counters["update_ms"] = runs > 0 ? total / runs / (kSteps / 2) : 0;
  state.counters["run_ms"] = runs > 0 ? total / runs : 0;
  state.counters["slots"] = slots;
}

void BM_FullGameStep(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_FullGameStep)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FullGameStepPlainLoop(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_FullGameStepPlainLoop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
