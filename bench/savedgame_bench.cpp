// Saved games of a full world: 16 players, a 512 x 515 map (the largest a load takes: the cell
// array's last two rows stay below the map) with varied cells, 15 towns and 999
// soldiers, written to a file through the saved-game writer and read back through the reader,
// against a plain write of the same bytes to a file of the same folder (written, flushed to
// the disk and closed, as the writer does). Before timing, a save of the loaded world must give
// the bytes of the first save. Items are files; the file size is the counter "bytes".
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace bench {
namespace {

using fixtures::TestMap;

constexpr int32_t kMapW = 512, kMapH = 515;
constexpr int32_t kUnits = 999;
constexpr int32_t kTowns = 16;
constexpr int32_t kPersonType = 3;

// The world of a running game in a private folder, given back when it ends.
struct SavedWorld {
  SavedWorld() {
    map = std::make_unique<TestMap>(kMapW, kMapH, fixtures::OnWorldMap{});
    std::mt19937 random(11);
    for (int32_t y = 0; y < kMapH; ++y)
      for (int32_t x = 0; x < kMapW; ++x) {
        MapCell& cell = map->Cell(x, y);
        cell.terrainType = static_cast<uint8_t>(random() % 16);
        cell.terrain.height = static_cast<uint16_t>(random() % 8);
      }
    for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
      map->AddPlayer(slot);
    for (int32_t id = 1; id < kTowns; ++id) {
      cTown& town = map->AddTown(id, id);
      town.Name = "town " + std::to_string(id);
      town.Present = 1;
    }
    gGame.ConsolePlayer = gGame.Players[1].Get();
    map->DefinePersonType(kPersonType);
    for (int32_t i = 0; i < kUnits; ++i) {
      const int32_t slot = 1 + i;
      cUnit& unit = map->PlaceUnit(slot, 4 + (i * 37) % (kMapW - 8), 4 + (i * 53) % (kMapH - 8), nullptr,
                                   TestMap::Part::Soldier, kPersonType);
      unit.soldier->OwnerPlayer = gGame.Players[1 + i % 15].Get();
      unit.soldier->UnitPtr = &unit;
      map->JoinWorldList(unit);
    }
    // The navigation data makes the two path probes in the reserved slots.
    gWorld.mapa.regionData.Allocate();
    // The building-area grid, as a map's load makes it at its end: a world without one saves
    // none, and its load makes one that the next save writes.
    gWorld.mapa.RebuildBuildingAreaGrid();
    RegisterGameTimerCallbacks(gGame.Timers);
    gGame.AffectorTimer = gGame.Timers.CreateTimer(30, &AffectorsPass, 0);
    gGame.PauseFlag = false;
  }
  ~SavedWorld() {
    gGame.AffectorTimer = nullptr;
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactive();
    map.reset();
  }
  SavedWorld(const SavedWorld&) = delete;
  SavedWorld& operator=(const SavedWorld&) = delete;

  fixtures::TempDirectory dir;
  std::unique_ptr<TestMap> map;
};

// The saved bytes of the world, and whether the world saves as it was loaded.
std::string CheckedBytes(SavedWorld& world, benchmark::State& state) {
  if (!WriteSavedGame("first.sav") || !ReadSavedGame("first.sav") || !WriteSavedGame("second.sav")) {
    state.SkipWithError("the world did not save and load");
    return {};
  }
  const std::string first = world.dir.ReadFile("first.sav");
  if (first.empty() || first != world.dir.ReadFile("second.sav")) {
    state.SkipWithError("the loaded world saves other bytes");
    return {};
  }
  return first;
}

// Times one step on the checked world; the run fails at the step's first failure.
template <typename Step> void TimeOnWorld(benchmark::State& state, const char* failure, Step step) {
  GlobalStateScope scope(state);
  SavedWorld world;
  const std::string bytes = CheckedBytes(world, state);
  if (bytes.empty())
    return;
  for (auto _ : state)
    if (!step(world, bytes)) {
      state.SkipWithError(failure);
      break;
    }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_SavedGameSave(benchmark::State& state) {
  TimeOnWorld(state, "the save failed", [](SavedWorld&, const std::string&) { return WriteSavedGame("bench.sav"); });
}

void BM_SavedGameLoad(benchmark::State& state) {
  TimeOnWorld(state, "the load failed", [](SavedWorld&, const std::string&) { return ReadSavedGame("first.sav"); });
}

// The peer: the same bytes written to a new file of the same folder, flushed to the disk and
// closed.
void BM_SavedGamePlainWrite(benchmark::State& state) {
  TimeOnWorld(state, "the plain write failed", [](SavedWorld& world, const std::string& bytes) {
    const std::string path = world.dir.File("plain.sav");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      ok = n > 0;
      done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    return fd >= 0 && ::close(fd) == 0 && ok;
  });
}

BENCHMARK(BM_SavedGameSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedGameLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedGamePlainWrite)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
