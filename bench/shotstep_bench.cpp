// One step of 2,000 live shots through their "ShotTest" timers (cShots::ProcessShot with the
// flight, its segment and flyer tests, the hits and the endings): 1,500 ballistic arrows and
// 500 straight missiles of 20 to 40 cells over the world's 512 x 517 map, among 1,000 soldiers
// of which 100 fly (none in the second form), against a plain loop that advances the same
// flights with cLineStepper alone. Shots that land or hit are started again between steps, out
// of the timing, so every step runs 2,000. The figure is one step.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efects.h"
#include "SGO/flighttrace.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/utils.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int kArrows = 1500;
constexpr int kMissiles = 500;
constexpr int kSoldiers = 1000;
constexpr int32_t kArrowEffect = 200;
constexpr int32_t kMissileEffect = 201;
constexpr int32_t kSpeed = 12;
constexpr int32_t kMargin = 50;

struct Launch {
  int32_t x0, y0, x1, y1;
  bool arrow;
};

// The world's map with the soldiers in the soldier list and the two effect definitions; the
// launches of the 2,000 flights. Everything is given back at the end.
struct ShotWorld {
  explicit ShotWorld(int flyers) {
    std::minstd_rand random(20261216);
    cMapa& map = gWorld.mapa;
    map.Reset();
    map.W = cMapa::kMaxWidth;
    map.H = cMapa::kMaxHeight;
    gWorld.mapHasWalls = 0;
    RegisterGameTimerCallbacks(gGame.Timers);
    walker = AdoptRef(new cPersonType);
    walker->Typ_human = 1;
    flyer = AdoptRef(new cPersonType);
    flyer->Typ_anima = 1;
    flyer->Air_unit = 1;
    player = AdoptRef(new cPlayer);
    player->ID = 1;
    for (int i = 0; i < kSoldiers; ++i) {
      const int32_t slot = 1 + i;
      cUnit& unit = gWorld.objekty.units[slot];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(slot);
      unit.soldier = new cSoldier;
      unit.soldier->PersonRow = i < flyers ? flyer.Get() : walker.Get();
      unit.soldier->OwnerPlayer = player.Get();
      unit.soldier->UnitPtr = &unit;
      unit.soldier->BaseProps.properties[2] = unit.soldier->CurrentProps.properties[2] = 1000000;
      unit.cellX = static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin));
      unit.cellY = static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin));
      unit.flight.x = static_cast<float>(unit.cellX);
      unit.flight.y = static_cast<float>(unit.cellY);
      unit.flight.height = i < flyers ? cMapa::FlightAltitudeAt(unit.cellX, unit.cellY) : 0.0f;
      if (i >= flyers)
        map.Cell(unit.cellX, unit.cellY).contents.occupant = static_cast<int16_t>(slot);
      unit.nextInList = gWorld.soldierListHead;
      if (gWorld.soldierListHead != nullptr)
        gWorld.soldierListHead->prevInList = &unit;
      gWorld.soldierListHead = &unit;
      units.push_back(&unit);
    }
    for (int32_t id : {kArrowEffect, kMissileEffect}) {
      sEffectDefinition& d = gWorld.efects.definitions[id];
      d = sEffectDefinition();
      d.Id = id;
      d.loaded = 1;
      d.Strela = 1;
      d.Rychlost = kSpeed;
      d.Cas = 40;
      d.Alpha = 255;
      d.Vrstva = 2;
      d.arcAcceleration = 0.0125f;
    }
    for (int i = 0; i < kArrows + kMissiles; ++i) {
      Launch l;
      l.x0 = static_cast<int32_t>(kMargin + random() % (map.W - 2 * kMargin));
      l.y0 = static_cast<int32_t>(kMargin + random() % (map.H - 2 * kMargin));
      const auto length = static_cast<int32_t>(20 + random() % 21);
      MapCoord end;
      map.StepDirection(end, l.x0, l.y0, static_cast<int>(random() % 8), length);
      l.x1 = end.x;
      l.y1 = end.y;
      l.arrow = i < kArrows;
      launches.push_back(l);
    }
    records.assign(launches.size(), nullptr);
    Refill();
  }
  ~ShotWorld() {
    gWorld.shots.RemoveAll();
    gGame.Timers.AdvanceMsClock(0);
    for (int32_t id : {kArrowEffect, kMissileEffect})
      gWorld.efects.definitions[id] = sEffectDefinition();
    for (cUnit* unit : units) {
      unit->Clear();
      unit->cellX = unit->cellY = 0;
      unit->flight = cPrimyLet();
    }
    gWorld.soldierListHead = nullptr;
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
  }

  // Starts every flight whose record has ended; a record is the launch's while it carries the
  // launch's number in its body word.
  void Refill() {
    for (size_t i = 0; i < launches.size(); ++i) {
      const cShot* held = records[i];
      if (held != nullptr && held->slot != 0 && held->bodyWordA == static_cast<int32_t>(i) + 1)
        continue;
      const Launch& l = launches[i];
      cShot* shot = nullptr;
      if (l.arrow) {
        shot = gWorld.shots.AddShot(static_cast<float>(l.x0), static_cast<float>(l.y0), kArrowEffect,
                                    static_cast<float>(l.x1), static_cast<float>(l.y1), 20.0f, 0.0f, 0, 0);
      } else {
        shot = gWorld.shots.AddShot(l.x0, l.y0, kMissileEffect, l.x1, l.y1, 0, 0, 0, 0, 0, -1, 0);
        if (shot != nullptr)
          shot->flight.Attach(new cDirectFly(&shot->flight, l.x0, l.y0, l.x1, l.y1, 40.0f, 40.0f, 1.0f, 1.0f));
      }
      records[i] = shot;
      if (shot != nullptr)
        shot->bodyWordA = static_cast<int32_t>(i) + 1;
    }
  }
  int64_t Active() const {
    int64_t n = 0;
    const cShot* head = &gWorld.shots.shots[0];
    for (const cShot* s = head->next; s != head; s = s->next)
      ++n;
    return n;
  }

  std::vector<cUnit*> units;
  std::vector<Launch> launches;
  std::vector<cShot*> records;
  cRefPtr<cPersonType> walker, flyer;
  cRefPtr<cPlayer> player;
};

void BM_ShotStep(benchmark::State& state) {
  GlobalStateScope scope(state);
  ShotWorld world(static_cast<int>(state.range(0)));
  if (world.Active() != kArrows + kMissiles) {
    SkipRun(state, "the table did not take the 2,000 shots");
    return;
  }
  int64_t ended = 0;
  for (auto _ : state) {
    gGame.Timers.AdvanceMsClock(40);
    state.PauseTiming();
    ended += kArrows + kMissiles - world.Active();
    world.Refill();
    state.ResumeTiming();
  }
  state.counters["ended per step"] = static_cast<double>(ended) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShotStep)->Arg(100)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same flights as bare line walks in sub-cell units, started again at their ends.
void BM_ShotStepPlainLoop(benchmark::State& state) {
  GlobalStateScope scope(state);
  ShotWorld world(0);
  gWorld.shots.RemoveAll();
  std::vector<cLineStepper> walks(world.launches.size());
  std::vector<std::pair<int32_t, int32_t>> ends;
  for (const Launch& l : world.launches) {
    int32_t a = 0, b = 0;
    GridDelta(l.x0, l.y0, l.x1, l.y1, a, b);
    ends.emplace_back(a * 128 + 64, b * 128 + 64);
  }
  for (size_t i = 0; i < walks.size(); ++i)
    walks[i].Init(64, 64, ends[i].first, ends[i].second);
  for (auto _ : state) {
    for (size_t i = 0; i < walks.size(); ++i)
      if (TakeFlightSteps(walks[i], kSpeed) < kSpeed)
        walks[i].Init(64, 64, ends[i].first, ends[i].second);
    benchmark::DoNotOptimize(walks.data());
  }
}
BENCHMARK(BM_ShotStepPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
