// The map triggers' per-step pass: 500 per-step triggers (400 watching live soldiers of a world
// of 1,000, 100 watching the money and resources of 8 players), their ids shared in pairs,
// through TriggerManager::Check(false) as the main loop runs it on every idle pass; against a
// plain loop that runs the same tests (the unit's serial and life, the two sums against the
// seen ones) over a vector of plain records. Nothing fires: every watched unit lives and no sum
// changes. The figure is one pass.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "globalstate.h"
#include "natives/trigger.h"
#include "natives/triggerkinds.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {
namespace {

constexpr int kUnits = 1000;
constexpr int kUnitTriggers = 400;
constexpr int kMoneyTriggers = 100;
constexpr int32_t kPlayers = 9;

struct TriggerWorld {
  TriggerWorld() {
    savedPlayers = std::move(gGame.Players);
    savedPlayerCount = gGame.PlayerCount;
    gGame.PlayerCount = kPlayers;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(kPlayers);
    for (int32_t id = 1; id < kPlayers; ++id) {
      gGame.Players[id] = AdoptRef(new cPlayer);
      gGame.Players[id]->ID = id;
      gGame.Players[id]->Penize = 100 * id;
      gGame.Players[id]->Surovina = 10 * id;
    }
    for (int i = 0; i < kUnits; ++i) {
      cUnit& unit = gWorld.objekty.units[1 + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(1 + i);
      unit.serial = static_cast<uint32_t>(7 + i);
      unit.soldier = new cSoldier;
      unit.soldier->OwnerPlayer = gGame.Players[1 + i % (kPlayers - 1)].Get();
      unit.soldier->UnitPtr = &unit;
      unit.nextInList = gWorld.soldierListHead;
      gWorld.soldierListHead = &unit;
      units.push_back(&unit);
    }
    gTriggerManager.Clear();
    for (int i = 0; i < kUnitTriggers + kMoneyTriggers; ++i) {
      cRefPtr<Trigger> trigger;
      if (i < kUnitTriggers) {
        cRefPtr<UnitDestroyedTrigger> gone = AdoptRef(new UnitDestroyedTrigger);
        gone->unit = units[static_cast<size_t>(i) * 2];
        trigger = cRefPtr<Trigger>(gone.Get());
      } else {
        cRefPtr<IsPlayerChangeMany> money = AdoptRef(new IsPlayerChangeMany);
        money->player = 1 + i % (kPlayers - 1);
        money->SeeNow();
        trigger = cRefPtr<Trigger>(money.Get());
      }
      trigger->id = static_cast<uint32_t>(i / 2);
      trigger->scriptFile = "m.scr";
      trigger->function = "F";
      gTriggerManager.Add(trigger);
    }
  }
  ~TriggerWorld() {
    gTriggerManager.Clear();
    gTriggerManager.nextSerial = 0;
    for (cUnit* unit : units) {
      unit->Clear();
      unit->serial = 0;
    }
    gWorld.soldierListHead = nullptr;
    gGame.Players = std::move(savedPlayers);
    gGame.PlayerCount = savedPlayerCount;
  }
  // The triggers that stand in the table with a false last test.
  static int64_t Quiet() {
    int64_t quiet = 0;
    for (const auto& entry : gTriggerManager.table)
      quiet += entry.trigger->lastResult ? 0 : 1;
    return quiet;
  }

  std::vector<cUnit*> units;
  std::unique_ptr<cRefPtr<cPlayer>[]> savedPlayers;
  int32_t savedPlayerCount = 0;
};

// The plain records: a unit and the serial it had, or a player and the sums seen.
struct PlainTrigger {
  bool watchesUnit = false;
  const cUnit* unit = nullptr;
  uint32_t serial = 0;
  int32_t player = 0;
  int32_t money = 0;
  int32_t resources = 0;
  bool lastResult = false;
};

std::vector<PlainTrigger> PlainRecords(const TriggerWorld& world) {
  std::vector<PlainTrigger> records;
  for (int i = 0; i < kUnitTriggers + kMoneyTriggers; ++i) {
    PlainTrigger r;
    if (i < kUnitTriggers) {
      r.watchesUnit = true;
      r.unit = world.units[static_cast<size_t>(i) * 2];
      r.serial = r.unit->serial;
    } else {
      r.player = 1 + i % (kPlayers - 1);
      r.money = gGame.Players[r.player]->Penize;
      r.resources = gGame.Players[r.player]->Surovina;
    }
    records.push_back(r);
  }
  return records;
}

// The same tests as the pass; answers how many held.
int64_t PlainPass(std::vector<PlainTrigger>& records) {
  int64_t held = 0;
  for (PlainTrigger& r : records) {
    bool result = false;
    if (r.watchesUnit) {
      result = !(r.unit->serial == r.serial && r.unit->IsAlive());
    } else {
      const cPlayer* player = gGame.PlayerAt(r.player);
      result = player->Penize != r.money || player->Surovina != r.resources;
      r.money = player->Penize;
      r.resources = player->Surovina;
    }
    r.lastResult = result;
    held += result ? 1 : 0;
  }
  return held;
}

void BM_TriggerStepPass(benchmark::State& state) {
  GlobalStateScope scope(state);
  TriggerWorld world;
  gTriggerManager.Check(false);
  if (gTriggerManager.Size() != kUnitTriggers + kMoneyTriggers || TriggerWorld::Quiet() != gTriggerManager.Size()) {
    SkipRun(state, "a trigger of the pass held or left the table");
    return;
  }
  for (auto _ : state)
    gTriggerManager.Check(false);
  state.counters["triggers"] = static_cast<double>(gTriggerManager.Size());
}
BENCHMARK(BM_TriggerStepPass)->Unit(benchmark::kMicrosecond);

void BM_TriggerPlainLoop(benchmark::State& state) {
  GlobalStateScope scope(state);
  TriggerWorld world;
  std::vector<PlainTrigger> records = PlainRecords(world);
  if (PlainPass(records) != 0) {
    SkipRun(state, "a plain test held");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainPass(records));
}
BENCHMARK(BM_TriggerPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
