// The affector pass: 1,000 soldiers on the world's 512 x 517 map, 300 of them with an aura and
// 10 blasts of influence 12 queued for every pass, through RunAffectorsPass (every deployer
// list run, the affectors attached, the lists rebuilt and the reached soldiers recalculated),
// against a plain loop that runs the same integer distance tests over a flat array of
// positions, without virtual calls or counted references. Before timing both must find the
// same soldier-aura pairs. The figure is one pass.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "SGO/affectorpass.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int kSoldiers = 1000;
constexpr int kAuras = 300;
constexpr int kBlasts = 10;
constexpr int32_t kSight = 10;
constexpr int32_t kBlastRange = 6;
constexpr int32_t kInfluenceRows = 12;

struct Blast {
  int32_t x, y;
};

// The world: the soldiers in the soldier list, the influence rows, the blast cells. The tables it
// replaces are given back at the end.
struct AffectorWorld {
  AffectorWorld() {
    std::minstd_rand random(20261216);
    cMapa& map = gWorld.mapa;
    map.Reset();
    map.W = cMapa::kMaxWidth;
    map.H = cMapa::kMaxHeight;
    savedRows = std::move(gGame.VlivTypes);
    savedCount = gGame.VlivTypeCount;
    gGame.VlivTypeCount = kInfluenceRows;
    gGame.VlivTypes = std::make_unique<cRefPtr<cVlivType>[]>(kInfluenceRows + 1);
    for (int32_t id = 0; id <= kInfluenceRows; ++id) {
      cRefPtr<cVlivType> row = AdoptRef(new cVlivType);
      row->Id = id;
      row->Dosah = 5;
      row->use_you = row->use_human = 1;
      row->bUtoc = 1 + id % 3;
      row->pObrC = 10;
      gGame.VlivTypes[id] = row;
    }
    person = AdoptRef(new cPersonType);
    person->Typ_human = 1;
    player = AdoptRef(new cPlayer);
    player->ID = 1;
    gGame.Relations[1][1] = kRelationAllied;
    gGame.Timers.Calendar = 12 * 3600;
    for (int i = 0; i < kSoldiers; ++i) {
      cUnit& unit = gWorld.objekty.units[1 + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(1 + i);
      unit.soldier = new cSoldier;
      unit.soldier->PersonRow = person.Get();
      unit.soldier->OwnerPlayer = player.Get();
      unit.soldier->UnitPtr = &unit;
      unit.soldier->BaseProps.properties[0] = 10;
      unit.soldier->BaseProps.properties[1] = 10;
      unit.soldier->BaseProps.properties[4] = kSight;
      unit.scaledSight = kSight;
      unit.cellX = static_cast<int32_t>(random() % map.W);
      unit.cellY = static_cast<int32_t>(random() % map.H);
      unit.nextInList = gWorld.soldierListHead;
      if (gWorld.soldierListHead != nullptr)
        gWorld.soldierListHead->prevInList = &unit;
      gWorld.soldierListHead = &unit;
      units.push_back(&unit);
    }
    for (int i = 0; i < kAuras; ++i)
      AttachAuraDeployer(*gGame.VlivTypes[1 + i % (kInfluenceRows - 1)], *units[static_cast<size_t>(i) * 3]);
    for (int i = 0; i < kBlasts; ++i)
      blasts.push_back({static_cast<int32_t>(random() % map.W), static_cast<int32_t>(random() % map.H)});
  }
  ~AffectorWorld() {
    gGame.AreaDeployers.clear();
    for (cUnit* unit : units) {
      unit->Clear();
      unit->cellX = unit->cellY = 0;
    }
    gWorld.soldierListHead = nullptr;
    gGame.VlivTypes = std::move(savedRows);
    gGame.VlivTypeCount = savedCount;
    gGame.AffectorsChanged = 0;
    gGame.AffectorsPassCount = 0;
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
  }
  void QueueBlasts() {
    for (const Blast& b : blasts)
      DeployPropertyAtArea(*gGame.VlivTypes[kBlastInfluence], b.x, b.y, kBlastRange, 0, nullptr, true);
  }
  // The soldier-aura pairs that the last pass attached.
  int64_t AttachedAuraPairs() const {
    int64_t pairs = 0;
    for (const cUnit* unit : units)
      for (const cRefPtr<cRefCounted>& entry : unit->affectors) {
        const auto* change = static_cast<const cChangeSoldiersProperty*>(entry.Get());
        pairs += change->influence->Id != kBlastInfluence ? 1 : 0;
      }
    return pairs;
  }

  std::vector<cUnit*> units;
  std::vector<Blast> blasts;
  cRefPtr<cPersonType> person;
  cRefPtr<cPlayer> player;
  std::unique_ptr<cRefPtr<cVlivType>[]> savedRows;
  int32_t savedCount = 0;
};

// The plain loop: positions in flat arrays, the aura centres by index, the same tests.
struct PlainWorld {
  explicit PlainWorld(const AffectorWorld& world) {
    for (const cUnit* unit : world.units) {
      xs.push_back(unit->cellX);
      ys.push_back(unit->cellY);
    }
    for (int i = 0; i < kAuras; ++i)
      centres.push_back(i * 3);
    blasts = world.blasts;
  }
  // The pairs of auras and reached soldiers; the blasts' reached soldiers into reachedByBlasts.
  int64_t Run(int64_t& reachedByBlasts) const {
    int64_t pairs = 0;
    const int32_t auraRadius = 4 * kSight * kSight;
    for (int32_t c : centres)
      for (size_t i = 0; i < xs.size(); ++i) {
        if (static_cast<int32_t>(i) == c)
          continue;
        int32_t a, b;
        GridDelta(xs[i], ys[i], xs[static_cast<size_t>(c)], ys[static_cast<size_t>(c)], a, b);
        pairs += a * a + b * b <= auraRadius ? 1 : 0;
      }
    reachedByBlasts = 0;
    const int32_t blastRadius = 4 * kBlastRange * kBlastRange;
    for (const Blast& blast : blasts)
      for (size_t i = 0; i < xs.size(); ++i) {
        int32_t a, b;
        GridDelta(xs[i], ys[i], blast.x, blast.y, a, b);
        reachedByBlasts += a * a + b * b <= blastRadius ? 1 : 0;
      }
    return pairs;
  }
  std::vector<int32_t> xs, ys, centres;
  std::vector<Blast> blasts;
};

void BM_AffectorsPass(benchmark::State& state) {
  GlobalStateScope scope(state);
  AffectorWorld world;
  world.QueueBlasts();
  RunAffectorsPass();
  PlainWorld plain(world);
  int64_t blastPairs = 0;
  const int64_t expected = plain.Run(blastPairs);
  if (world.AttachedAuraPairs() != expected || expected == 0) {
    SkipRun(state, "the pass and the plain loop found different soldier-aura pairs");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    world.QueueBlasts();
    state.ResumeTiming();
    RunAffectorsPass();
  }
  state.counters["pairs"] = static_cast<double>(expected);
}
BENCHMARK(BM_AffectorsPass)->Unit(benchmark::kMicrosecond);

void BM_AffectorsPlainLoop(benchmark::State& state) {
  GlobalStateScope scope(state);
  AffectorWorld world;
  PlainWorld plain(world);
  int64_t blastPairs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain.Run(blastPairs));
    benchmark::DoNotOptimize(blastPairs);
  }
}
BENCHMARK(BM_AffectorsPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
