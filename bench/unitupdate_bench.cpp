// The world update's unit pass: 999 soldiers (a full unit table) on a 512 x 512 map, 800 of them
// walking routes between far cells and ordered anew on arrival, 100 fighting (melee pairs that
// strike each other and archers that shoot), the rest standing and turning.
// One iteration is the unit part of one world update (the soldier and building passes, the
// refill and the order marks, without the computer players and the navigation upkeep that the
// world update also runs); 1,000 passes give the mean and the worst pass (the
// counters mean_ms and worst_ms). The same pass with check points recorded to memory, and a
// plain loop that touches each unit record once per pass, stand beside it.
//
// The first pass orders all 800 walkers at once, and their 800 route searches run together for
// some 50 passes, each pass until the update's shared path slice is spent (the search takes the
// whole time since a slice began from it at every check, so with 50 iterations a call the slice
// of 0.3 lasts about 2 x 0.3 s / 51 = 12 ms of searching). After them the walkers arrive and
// are ordered anew one by one. Hence beside the mean and worst of all passes: the worst and
// mean of the passes after the first kStartPasses (worst_after_ms, mean_after_ms; both in the
// thread's processor time worst_after_cpu_ms and mean_after_cpu_ms, without the time other
// processes held the core on a busy machine), the passes
// whose slice ran out (slice_spent) and the last of them (last_spent).
//
// MOK_UNIT_PASS_LOG=FILE writes one line a pass to FILE (outside the timed part): the pass, its
// start on the monotonic clock in nanoseconds (the clock of `perf record -k CLOCK_MONOTONIC`, so
// that a profile's samples can be cut to the worst passes), its real and processor time in
// milliseconds, the slice left and the searches still running after it.
#include "SGO/netobjectcreation.h"
#include "SGO/unitattack.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "SGO/worldupdate.h"
#include "ai/astar.h"
#include "directx/display.h"
#include "fixtures/fightworld.h"
#include "fixtures/synccapture.h"
#include "fixtures/walkworld.h"
#include "globalstate.h"
#include "unitpass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kUnits = 999;
constexpr int32_t kWalkers = 800;
constexpr int32_t kFighters = 100;
constexpr int32_t kArcherPairs = 15;
constexpr int32_t kSide = 512;
constexpr int kPasses = 1000;
// The passes of the first orders' searches and a margin: they end by pass 60 on this machine.
constexpr int kStartPasses = 100;

struct UnitWorld {
  UnitWorld() : world(kSide, kSide), rows(world) {
    gLocalComputerId = 0;
    world.map.AddPlayer(2).Control.flag = 0;
    // A few walls of things, so that some routes need the search.
    world.map.Define(952, 0, false);
    for (int32_t wall = 0; wall < 6; ++wall)
      for (int32_t x = 40; x < 470; ++x)
        if (x % 97 > 6)
          world.map.Cell(x, 70 + wall * 70).contents.thing = 952;
    // The fighters below the walls: melee pairs two rows apart facing each other, and archer
    // pairs ten rows apart. They live long enough to fight through every pass.
    for (int32_t pair = 0; pair < kFighters / 2; ++pair) {
      const bool archers = pair < kArcherPairs;
      const int32_t x = 14 + (pair % 25) * 18, y = archers ? 476 : 488 + (pair / 25) * 10;
      const int32_t type = archers ? fixtures::FightRows::kArcher : fixtures::FightRows::kFighter;
      for (int32_t side = 0; side < 2; ++side) {
        cUnit* unit =
            rows.Soldier(type, x, y + side * (archers ? 10 : 2), side == 0 ? 3 : 7, 1 + side, 1000000, 8);
        if (unit != nullptr) {
          fighters.push_back(unit);
          units.push_back(unit);
        }
      }
    }
    for (int32_t i = 0; i < kUnits - kFighters; ++i) {
      const int32_t x = 12 + (i % 40) * 12, y = 16 + (i / 40) * 19;
      const bool large = i % 50 == 49;
      cUnit* unit = world.Create(large ? fixtures::WalkWorld::kLarge : fixtures::WalkWorld::kWalker, x, y,
                                 static_cast<uint8_t>(i & 7), 18 + i % 15);
      if (unit != nullptr)
        units.push_back(unit);
    }
  }
  ~UnitWorld() { fixtures::FightRows::ForgetFightRows(); }
  // The walkers that have arrived get a far cell; the fighters attack their partner again; the
  // others turn now and then. The shots of the last pass are taken off (they do not fly here).
  void Orders(int32_t pass) {
    gWorld.shots.RemoveAll();
    for (size_t i = 0; i < fighters.size(); ++i) {
      cUnit& unit = *fighters[i];
      cUnit& partner = *fighters[i ^ 1];
      if (unit.commands.HasCommands() || unit.microOp.code < 255 || !partner.IsAlive())
        continue;
      const bool archer = unit.soldier->PersonRow->Id == fixtures::FightRows::kArcher;
      unit.commands.Push(8, partner.slotIndex, archer ? 34u | (255u << 16) : 1u, 0xFFFFFFFFu);
    }
    for (size_t i = fighters.size(); i < units.size(); ++i) {
      cUnit& unit = *units[i];
      const size_t k = i - fighters.size();
      if (k >= static_cast<size_t>(kWalkers)) {
        if ((pass + static_cast<int32_t>(k)) % 40 == 0)
          unit.commands.Push(12, static_cast<uint32_t>((unit.direction + 3) & 7), 0, 0);
        continue;
      }
      if (unit.orders.active != 0 || unit.orders.count != 0)
        continue;
      const int32_t x =
          unit.cellX < kSide / 2 ? 300 + static_cast<int32_t>(k % 180) : 20 + static_cast<int32_t>(k % 180);
      const int32_t y = unit.cellY < kSide / 2 ? 300 + static_cast<int32_t>(k * 7 % 190)
                                               : 20 + static_cast<int32_t>(k * 7 % 190);
      OrderMoveTo(&unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, 3, false, false);
    }
  }
  fixtures::WalkWorld world;
  fixtures::FightRows rows;
  std::vector<cUnit*> fighters; // partners side by side: 2k and 2k + 1
  std::vector<cUnit*> units;    // the fighters first
};

// The processor time of this thread: a pass's own work without the time another process held
// the core.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The units whose path search is still running.
int32_t RunningSearches() {
  int32_t running = 0;
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->pathObject != nullptr && unit->pathObject->State() == cAStar::kSearching)
      ++running;
  return running;
}

// The pass log that MOK_UNIT_PASS_LOG names; none when it is unset or cannot be opened.
struct PassLog {
  PassLog() {
    const char* path = std::getenv("MOK_UNIT_PASS_LOG");
    if (path != nullptr && *path != 0)
      file = std::fopen(path, "w");
  }
  ~PassLog() {
    if (file != nullptr)
      std::fclose(file);
  }
  PassLog(const PassLog&) = delete;
  PassLog& operator=(const PassLog&) = delete;
  FILE* file = nullptr;
};

void RunPasses(benchmark::State& state, bool checkPoints) {
  GlobalStateScope scope(state);
  std::unique_ptr<fixtures::SyncCapture> capture;
  if (checkPoints) {
    capture = std::make_unique<fixtures::SyncCapture>();
    fixtures::SyncCapture::KeepNamesOnly(true);
  }
  UnitWorld world;
  PassLog log;
  double total = 0, worst = 0, totalAfter = 0, worstAfter = 0, totalAfterCpu = 0, worstAfterCpu = 0;
  int32_t pass = 0, spent = 0, lastSpent = -1;
  for (auto _ : state) {
    world.Orders(pass);
    ++gDisplay.FrameCounter;
    gWorld.gameStep = static_cast<uint32_t>(pass);
    const int64_t startNs = log.file != nullptr ? MonotonicNs() : 0;
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    ++gWorld.worldTickCount;
    const float sliceLeft = RunWorldUnitPass();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpuMs = ThreadCpuMs() - cpuStart;
    total += ms;
    worst = std::max(worst, ms);
    if (pass >= kStartPasses) {
      totalAfter += ms;
      worstAfter = std::max(worstAfter, ms);
      totalAfterCpu += cpuMs;
      worstAfterCpu = std::max(worstAfterCpu, cpuMs);
    }
    if (sliceLeft <= 0) {
      ++spent;
      lastSpent = pass;
    }
    if (log.file != nullptr)
      std::fprintf(log.file, "%d %lld %.4f %.4f %.5f %d\n", pass, static_cast<long long>(startNs), ms, cpuMs,
                   static_cast<double>(sliceLeft), RunningSearches());
    ++pass;
  }
  state.counters["mean_ms"] = pass > 0 ? total / pass : 0;
  state.counters["worst_ms"] = worst;
  state.counters["mean_after_ms"] = pass > kStartPasses ? totalAfter / (pass - kStartPasses) : 0;
  state.counters["worst_after_ms"] = worstAfter;
  state.counters["mean_after_cpu_ms"] = pass > kStartPasses ? totalAfterCpu / (pass - kStartPasses) : 0;
  state.counters["worst_after_cpu_ms"] = worstAfterCpu;
  state.counters["slice_spent"] = spent;
  state.counters["last_spent"] = lastSpent;
  state.counters["units"] = static_cast<double>(world.units.size());
  state.counters["fighters"] = static_cast<double>(world.fighters.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.units.size()));
}

void BM_UnitUpdatePass(benchmark::State& state) { RunPasses(state, false); }
BENCHMARK(BM_UnitUpdatePass)->Iterations(kPasses)->Unit(benchmark::kMillisecond);

void BM_UnitUpdatePassCheckPoints(benchmark::State& state) { RunPasses(state, true); }
BENCHMARK(BM_UnitUpdatePassCheckPoints)->Iterations(kPasses)->Unit(benchmark::kMillisecond);

// The peer: one touch of each unit record per pass (its cell, facing and micro-operation code
// read, a counter written), the least that any unit pass must do.
void BM_UnitUpdatePlainTouch(benchmark::State& state) {
  GlobalStateScope scope(state);
  UnitWorld world;
  double total = 0, worst = 0;
  int32_t pass = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      unit->syncCounter += unit->cellX + unit->cellY + unit->direction + unit->microOp.code;
      benchmark::DoNotOptimize(unit->syncCounter);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    worst = std::max(worst, ms);
    ++pass;
  }
  state.counters["mean_ms"] = pass > 0 ? total / pass : 0;
  state.counters["worst_ms"] = worst;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.units.size()));
}
BENCHMARK(BM_UnitUpdatePlainTouch)->Iterations(kPasses)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
