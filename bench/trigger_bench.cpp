// The map triggers' two passes over a world of 1,000 soldiers.
//
// The per-step pass: 500 per-step triggers (400 watching live soldiers, 100 watching the money
// and resources of 8 players), their ids shared in pairs, through TriggerManager::Check(false)
// as the main loop runs it on every idle pass; against a plain loop that runs the same tests (the
// unit's serial and life, the two sums against the seen ones) over a vector of plain records.
// Nothing fires: every watched unit lives and no sum changes.
//
// The per-second pass: 500 PersonUnitInRange triggers counting the soldiers within 8 cells of a
// point and 200 UnitsPlayerSeePoint triggers, through TriggerManager::Check(true); against a
// plain loop that makes the same distance tests (GridDelta, the same comparisons) over flat
// arrays of the soldiers' cells and owners. Before timing, both must find the same counts and
// seers. The figure is one pass.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "globalstate.h"
#include "natives/searchtriggers.h"
#include "natives/trigger.h"
#include "natives/triggerkinds.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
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
  const auto size = static_cast<int64_t>(gTriggerManager.Size());
  if (size != kUnitTriggers + kMoneyTriggers || TriggerWorld::Quiet() != size) {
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

constexpr int kSearches = 500;
constexpr int kSeePoints = 200;
constexpr int32_t kSearchRadius = 8;
constexpr int32_t kMapWidth = 512;
constexpr int32_t kMapHeight = 517;

// The world of the per-second pass: the soldiers spread over a map of 512 x 517 cells, the
// search and see-point triggers at points of their own.
struct SearchWorld {
  SearchWorld() {
    std::minstd_rand random(20261217);
    savedPlayers = std::move(gGame.Players);
    savedPlayerCount = gGame.PlayerCount;
    gGame.PlayerCount = kPlayers;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(kPlayers);
    for (int32_t id = 1; id < kPlayers; ++id) {
      gGame.Players[id] = AdoptRef(new cPlayer);
      gGame.Players[id]->ID = id;
    }
    for (int i = 0; i < kUnits; ++i) {
      cUnit& unit = gWorld.objekty.units[1 + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(1 + i);
      unit.cellX = static_cast<int32_t>(random() % kMapWidth);
      unit.cellY = static_cast<int32_t>(random() % kMapHeight);
      unit.soldier = new cSoldier;
      unit.soldier->OwnerPlayer = gGame.Players[1 + i % (kPlayers - 1)].Get();
      unit.soldier->UnitPtr = &unit;
      unit.nextInList = gWorld.soldierListHead;
      gWorld.soldierListHead = &unit;
      units.push_back(&unit);
    }
    gTriggerManager.Clear();
    for (int i = 0; i < kSearches + kSeePoints; ++i) {
      const auto x = static_cast<int32_t>(1 + random() % (kMapWidth - 1));
      const auto y = static_cast<int32_t>(random() % kMapHeight);
      cRefPtr<Trigger> trigger;
      if (i < kSearches) {
        cRefPtr<PersonUnitInRange> search = AdoptRef(new PersonUnitInRange);
        search->mode = kSearchCount;
        search->radius = kSearchRadius;
        search->pointX = x;
        search->pointY = y;
        trigger = cRefPtr<Trigger>(search.Get());
      } else {
        cRefPtr<UnitsPlayerSeePoint> see = AdoptRef(new UnitsPlayerSeePoint);
        see->player = 1 + i % (kPlayers - 1);
        see->x = x;
        see->y = y;
        trigger = cRefPtr<Trigger>(see.Get());
      }
      trigger->id = static_cast<uint32_t>(i);
      gTriggerManager.Add(trigger);
    }
  }
  ~SearchWorld() {
    gTriggerManager.Clear();
    gTriggerManager.nextSerial = 0;
    for (cUnit* unit : units) {
      unit->Clear();
      unit->cellX = unit->cellY = 0;
    }
    gWorld.soldierListHead = nullptr;
    gGame.Players = std::move(savedPlayers);
    gGame.PlayerCount = savedPlayerCount;
  }
  // The searches' counts, then the see-points' seers (0 for none), in table order.
  static std::vector<int32_t> Results() {
    std::vector<int32_t> out;
    for (const TriggerEntry& entry : gTriggerManager.table) {
      if (auto* search = dynamic_cast<PersonUnitInRange*>(entry.trigger.Get()))
        out.push_back(search->foundCount);
      else if (auto* see = dynamic_cast<UnitsPlayerSeePoint*>(entry.trigger.Get()))
        out.push_back(see->lastResult ? see->seerSlot : 0);
    }
    return out;
  }

  std::vector<cUnit*> units;
  std::unique_ptr<cRefPtr<cPlayer>[]> savedPlayers;
  int32_t savedPlayerCount = 0;
};

// The plain form: the soldiers' cells, lives and owners side by side, in soldier-list order.
struct PlainSearch {
  explicit PlainSearch(const SearchWorld& world) {
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      xs.push_back(unit->cellX);
      ys.push_back(unit->cellY);
      owners.push_back(unit->soldier->OwnerPlayer->ID);
      slots.push_back(static_cast<int32_t>(unit->slotIndex));
    }
    for (const TriggerEntry& entry : gTriggerManager.table) {
      if (auto* search = dynamic_cast<PersonUnitInRange*>(entry.trigger.Get()))
        points.push_back({search->pointX, search->pointY, 0});
      else if (auto* see = dynamic_cast<UnitsPlayerSeePoint*>(entry.trigger.Get()))
        points.push_back({see->x, see->y, see->player});
    }
    (void)world;
  }
  // The same tests; the counts and seers as SearchWorld::Results gives them.
  void Run(std::vector<int32_t>& out) const {
    out.clear();
    const double radius = static_cast<double>(kSearchRadius) * kSearchRadius;
    for (const Point& p : points) {
      int32_t result = 0;
      for (size_t i = 0; i < xs.size(); ++i) {
        int32_t dx = 0, dy = 0;
        GridDelta(xs[i], ys[i], p.x, p.y, dx, dy);
        if (p.player == 0) {
          result += static_cast<double>(dx) * dx + static_cast<double>(dy) * dy < radius ? 1 : 0;
        } else if (owners[i] == p.player &&
                   std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) < 10.0) {
          result = slots[i];
          break;
        }
      }
      out.push_back(result);
    }
  }
  struct Point {
    int32_t x, y, player;
  };
  std::vector<int32_t> xs, ys, owners, slots;
  std::vector<Point> points;
};

void BM_TriggerSecondPass(benchmark::State& state) {
  GlobalStateScope scope(state);
  SearchWorld world;
  gTriggerManager.Check(true);
  PlainSearch plain(world);
  std::vector<int32_t> expected;
  plain.Run(expected);
  const std::vector<int32_t> found = SearchWorld::Results();
  int64_t matches = 0;
  for (int32_t n : found)
    matches += n != 0 ? 1 : 0;
  if (found != expected || matches == 0) {
    SkipRun(state, "the pass and the plain loop found different soldiers");
    return;
  }
  for (auto _ : state)
    gTriggerManager.Check(true);
  state.counters["triggers"] = static_cast<double>(gTriggerManager.Size());
  state.counters["holding"] = static_cast<double>(matches);
}
BENCHMARK(BM_TriggerSecondPass)->Unit(benchmark::kMicrosecond);

void BM_TriggerSecondPlainLoop(benchmark::State& state) {
  GlobalStateScope scope(state);
  SearchWorld world;
  PlainSearch plain(world);
  std::vector<int32_t> out;
  for (auto _ : state) {
    plain.Run(out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TriggerSecondPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
