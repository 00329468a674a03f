// The game step: 10,000 calls of cGame::Tick over 901 soldiers and 99 buildings of one computer
// player (a quarter of the soldiers invisible to the console player, so they fade; every
// soldier regenerating hit points and mana at its own pace) and 500 game timers (400 on the
// game-second clock, 100 on the millisecond clock, periods of 8 to 600 and 40 to 400), against
// a plain loop over flat arrays of the same units and timers doing the same fading, timer,
// effect and daylight arithmetic. Before timing both must end with the same alphas, hit
// points, mana, sight values and timer firings. The figure is the 10,000 steps.
#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bench {
namespace {

// Runs the same units and timers through two models and times each. StepWorld puts its own tables
// into gGame and gWorld and lets cGame::Tick do the work, while PlainWorld keeps everything in
// vectors and does the arithmetic in Step. Both take their starting values from StartOf and the
// two period functions, and both sum what is left into an Outcome. BM_GameStep first runs them
// side by side and times Tick only if the outcomes match. Start has to come before each run of
// 10,000 steps, since it resets units, clocks and timers.
constexpr int kSoldiers = 901;
constexpr int kBuildings = 99;
constexpr int kSecondTimers = 400;
constexpr int kMsTimers = 100;
constexpr int kSteps = 10000;
constexpr int32_t kPersonType = 1;
constexpr int32_t kBuildingType = 3;

int64_t gFirings = 0;
void CountFiring(cGameTimer*) { ++gFirings; }

// What a unit starts with; both worlds begin from these.
struct UnitStart {
  bool invisible;
  int32_t lives, gain, period, manaPeriod;
};
// Depends on the index alone, so both worlds get equal soldiers without sharing data. Soldier 4 is
// invisible with 24 lives, gain 2, period 30 + 148 = 178 and mana period 60 + 212 = 272. No period
// is 0, which would switch recovery off in the plain loop.
UnitStart StartOf(int i) {
  return {i % 4 == 0, 20 + i % 60, 1 + i % 3, 30 + (i * 37) % 570, 60 + (i * 53) % 1140};
}
// Periods lie between 8 and 600 and don't repeat within the 400 timers, as 71 and 593 share no
// factor; timer 10 gets 8 + 710 % 593 = 125. The lower bound equals the 8 game seconds of a step,
// so a timer comes due at most once per step.
int32_t SecondTimerPeriod(int i) { return 8 + (i * 71) % 593; }
int32_t MsTimerPeriod(int i) { return 40 + (i * 29) % 361; }

// What a run leaves, compared between the two worlds.
struct Outcome {
  int64_t alpha = 0, lives = 0, mana = 0, sight = 0, firings = 0;
  bool operator==(const Outcome&) const = default;
};

// The game's world: the units in the world's lists, a console player 1 without units, the
// computer player 2 owning everything, the timers on the game's clocks. The tables it replaces
// are given back at the end.
struct StepWorld {
  StepWorld() {
    saved.personTypeCount = gGame.PersonTypeCount;
    saved.personTypes = std::move(gGame.PersonTypes);
    saved.buildingTypeCount = gGame.BuildingTypeCount;
    saved.buildingTypes = std::move(gGame.BuildingTypes);
    saved.playerCount = gGame.PlayerCount;
    saved.players = std::move(gGame.Players);
    saved.townCount = gGame.TownCount;
    saved.towns = std::move(gGame.Towns);
    saved.heroTypeCount = gGame.HeroTypeCount;
    saved.console = gGame.ConsolePlayer;
    std::copy(&gGame.Relations[0][0], &gGame.Relations[0][0] + 256, &saved.relations[0][0]);
    gGame.Relations[1][2] = gGame.Relations[2][1] = kRelationHostile;
    gGame.HeroTypeCount = 0;
    gGame.PersonTypeCount = 2;
    gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(3);
    for (int32_t id = 0; id < 3; ++id) {
      gGame.PersonTypes[id] = AdoptRef(new cPersonType);
      gGame.PersonTypes[id]->Id = id;
      // The plain loop has this 10 written into its soldier sight and the Dohled of 8 below into
      // its building sight; changing one side alone makes the check fail.
      gGame.PersonTypes[id]->base.properties[4] = 10;
    }
    gGame.BuildingTypeCount = 4;
    gGame.BuildingTypes = std::make_unique<cRefPtr<cBuildingType>[]>(5);
    for (int32_t id = 0; id < 5; ++id) {
      gGame.BuildingTypes[id] = AdoptRef(new cBuildingType);
      gGame.BuildingTypes[id]->Id = id;
    }
    cBuildingType& type = *gGame.BuildingTypes[kBuildingType];
    type.Doba = 600;
    type.Zivotu = 100;
    type.Dohled = 8;
    gGame.PlayerCount = 3;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(3);
    for (int32_t id = 1; id < 3; ++id) {
      gGame.Players[id] = AdoptRef(new cPlayer);
      gGame.Players[id]->ID = id;
      gGame.Players[id]->InUse = 1;
    }
    gGame.Players[1]->Control.flag = 0;
    gGame.ConsolePlayer = gGame.Players[1].Get();
    gGame.TownCount = 2;
    gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(2);
    gGame.Towns[1] = AdoptRef(new cTown);
    gGame.Towns[1]->ID = 1;
    gGame.Towns[1]->Present = 1;
    gGame.Towns[1]->OwnerPlayer = gGame.Players[2].Get();
    gGame.Timers.RegisterCallback(&CountFiring, "BenchCountFiring");
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
    // Each tail points at the link to fill next, first the list head and then the last unit's
    // nextInList, so units are appended in slot order without a special case for the first.
    cUnit** soldierTail = &gWorld.soldierListHead;
    cUnit** buildingTail = &gWorld.buildingListHead;
    for (int i = 0; i < kSoldiers + kBuildings; ++i) {
      cUnit& unit = gWorld.objekty.units[1 + i];
      unit.flags = kUnitAlive;
      unit.slotIndex = static_cast<uint32_t>(1 + i);
      if (i < kSoldiers) {
        unit.soldier = new cSoldier;
        unit.soldier->PersonRow = gGame.PersonTypes[kPersonType].Get();
        unit.soldier->OwnerPlayer = gGame.Players[2].Get();
        unit.soldier->UnitPtr = &unit;
        *soldierTail = &unit;
        soldierTail = &unit.nextInList;
      } else {
        unit.building = new cHouse;
        unit.building->buildingType = &type;
        unit.building->unit = &unit;
        unit.building->info[0].town = gGame.Towns[1].Get();
        // A counter equal to the type's Doba and 100 percent make the building a finished one; the
        // plain loop has no construction work.
        unit.building->info[0].buildCounter = type.Doba;
        unit.building->info[0].buildPercent = 100;
        *buildingTail = &unit;
        buildingTail = &unit.nextInList;
      }
      // Soldiers take indices 0 to 900 and buildings 901 to 999, a split that Start relies on.
      units.push_back(&unit);
    }
  }
  ~StepWorld() {
    // Timers and units go first: the units point into the tables of types, players and towns,
    // which the assignments below destroy.
    Stop();
    for (cUnit* unit : units)
      unit->Clear();
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
    gGame.PersonTypeCount = saved.personTypeCount;
    gGame.PersonTypes = std::move(saved.personTypes);
    gGame.BuildingTypeCount = saved.buildingTypeCount;
    gGame.BuildingTypes = std::move(saved.buildingTypes);
    gGame.PlayerCount = saved.playerCount;
    gGame.Players = std::move(saved.players);
    gGame.TownCount = saved.townCount;
    gGame.Towns = std::move(saved.towns);
    gGame.HeroTypeCount = saved.heroTypeCount;
    gGame.ConsolePlayer = saved.console;
    std::copy(&saved.relations[0][0], &saved.relations[0][0] + 256, &gGame.Relations[0][0]);
  }
  // Every timer ended and gone from the lists.
  static void Stop() {
    gGame.Timers.DeactivateAll();
    gGame.Timers.AdvanceMsClock(0);
    gGame.Timers.AdvanceGameTime(0, 0);
  }
  // The units, the clocks and the timers as a game starts.
  void Start() {
    Stop();
    gGame.Timers.LightMode = 0;
    gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);
    gGame.ProductionCountdown = 0;
    gGame.UnitEffectsPhase = 0;
    gGame.NextBuildingRepairTime = 0;
    for (int i = 0; i < kSoldiers; ++i) {
      cUnit& unit = *units[static_cast<size_t>(i)];
      const UnitStart start = StartOf(i);
      cSoldier& soldier = *unit.soldier;
      soldier.CurrentProps.invisible = start.invisible ? 1 : 0;
      // For life (index 2) and mana (index 10) the current entry is the value and the base entry
      // its cap, 100 and 50. The plain loop holds the same as lives, maxLives, mana and maxMana.
      soldier.CurrentProps.properties[2] = start.lives;
      soldier.BaseProps.properties[2] = 100;
      soldier.CurrentProps.hitPointGain = start.gain;
      soldier.CurrentProps.properties[24] = start.period;
      soldier.CurrentProps.properties[10] = 0;
      soldier.BaseProps.properties[10] = 50;
      soldier.CurrentProps.properties[11] = soldier.BaseProps.properties[11] = start.manaPeriod;
      soldier.NextLifeTime = soldier.NextManaTime = 0;
      // Invisible soldiers also begin with a target of 255, so lowering it is left to the tick;
      // the plain loop sets its target to 0 at once.
      unit.drawAlpha = unit.drawAlphaTarget = 255.0f;
      unit.drawAlphaTime = 0;
      unit.scaledSight = 0;
    }
    for (int i = kSoldiers; i < kSoldiers + kBuildings; ++i)
      units[static_cast<size_t>(i)]->scaledSight = 0;
    for (int i = 0; i < kSecondTimers; ++i)
      gGame.Timers.CreateTimer(SecondTimerPeriod(i), &CountFiring, 0);
    for (int i = 0; i < kMsTimers; ++i)
      gGame.Timers.CreateTimerSecondClock(MsTimerPeriod(i), &CountFiring, 0);
    gFirings = 0;
  }
  Outcome Result() const {
    Outcome out;
    for (const cUnit* unit : units) {
      out.sight += unit->scaledSight;
      if (unit->soldier == nullptr)
        continue;
      // Cut to a whole number per unit before adding, as in the plain loop, so the sums can be
      // compared exactly.
      out.alpha += static_cast<int64_t>(unit->drawAlpha);
      out.lives += unit->soldier->CurrentProps.properties[2];
      out.mana += unit->soldier->CurrentProps.properties[10];
    }
    out.firings = gFirings;
    return out;
  }

  std::vector<cUnit*> units;
  struct {
    int32_t personTypeCount, buildingTypeCount, playerCount, townCount, heroTypeCount;
    std::unique_ptr<cRefPtr<cPersonType>[]> personTypes;
    std::unique_ptr<cRefPtr<cBuildingType>[]> buildingTypes;
    std::unique_ptr<cRefPtr<cPlayer>[]> players;
    std::unique_ptr<cRefPtr<cTown>[]> towns;
    cPlayer* console;
    int32_t relations[16][16];
  } saved;
};

// The plain loop: the same units and timers in flat arrays, the calendar as plain seconds.
struct PlainWorld {
  struct Soldier {
    float alpha, target;
    int32_t stamp, lives, maxLives, gain, period, nextLife, mana, maxMana, manaPeriod, nextMana;
    uint8_t sight;
  };
  struct Timer {
    int32_t due, period;
  };

  void Start() {
    soldiers.clear();
    for (int i = 0; i < kSoldiers; ++i) {
      const UnitStart s = StartOf(i);
      soldiers.push_back({255.0f, s.invisible ? 0.0f : 255.0f, 0, s.lives, 100, s.gain, s.period, 0, 0, 50,
                          s.manaPeriod, 0, 0});
    }
    buildingSight.assign(kBuildings, 0);
    secondTimers.clear();
    msTimers.clear();
    for (int i = 0; i < kSecondTimers; ++i)
      secondTimers.push_back({SecondTimerPeriod(i), SecondTimerPeriod(i)});
    for (int i = 0; i < kMsTimers; ++i)
      msTimers.push_back({MsTimerPeriod(i), MsTimerPeriod(i)});
    calendar = CalendarSeconds(100, 1, 1, 10, 1, 1);
    clock = ms = 0;
    firings = 0;
  }
  // The next due time counts from the last one and not from now, so firings don't drift: with
  // steps of 8, a period of 12 fires at 16 (due 12), 24 (due 24) and 40 (due 36). A period of 0
  // would never leave the inner loop.
  void Fire(std::vector<Timer>& timers, int32_t now) {
    for (Timer& t : timers)
      while (t.due <= now) {
        t.due += t.period;
        ++firings;
      }
  }
  void Step() {
    // Taken before the calendar moves, so that the rest of the step can tell whether a minute or
    // an hour has turned.
    const int32_t minuteBefore = calendar / 60, hourBefore = calendar / 3600 % 24;
    ms += 40;
    Fire(msTimers, ms);
    calendar += 8;
    clock += 8;
    Fire(secondTimers, clock);
    for (Soldier& s : soldiers) {
      if (s.alpha == s.target)
        continue;
      // The clock only rises, so d is negative, -8 in the first step, and counts as 1: a fade
      // moves by 5 per step and takes 255 / 5 = 51 steps. The min keeps the last move from passing
      // the target.
      const int32_t d = s.stamp - clock;
      if (d == 0)
        continue;
      s.stamp = clock;
      const float change = std::min(static_cast<float>((d < 0 ? 1 : d) * 5), std::abs(s.target - s.alpha));
      s.alpha = std::clamp(s.target > s.alpha ? s.alpha + change : s.alpha - change, 0.0f, 255.0f);
    }
    // At 8 seconds per step a minute turns every 7 or 8 steps. Recovery is looked at only then, so
    // a soldier whose period has run out still waits for the next such step.
    if (calendar / 60 != minuteBefore)
      for (Soldier& s : soldiers) {
        if (s.nextLife < clock && s.period != 0) {
          s.lives = std::min(s.lives + s.gain, s.maxLives);
          s.nextLife = clock + std::abs(s.period);
        }
        if (s.nextMana < clock && s.manaPeriod != 0) {
          if (s.mana + 1 <= s.maxMana)
            ++s.mana;
          s.nextMana = clock + std::abs(s.manaPeriod);
        }
      }
    const int32_t hour = calendar / 3600 % 24;
    // Sight stays 0 until the light value first changes between two hours. The division cuts off:
    // a light of 75 would give buildings 6 and soldiers 7.
    if (hour != hourBefore && kHourLightTable[hour] != kHourLightTable[hourBefore]) {
      for (uint8_t& sight : buildingSight)
        sight = static_cast<uint8_t>(8 * kHourLightTable[hour] / 100);
      for (Soldier& s : soldiers)
        s.sight = static_cast<uint8_t>(10 * kHourLightTable[hour] / 100);
    }
  }
  Outcome Result() const {
    Outcome out;
    for (const Soldier& s : soldiers) {
      out.alpha += static_cast<int64_t>(s.alpha);
      out.lives += s.lives;
      out.mana += s.mana;
      out.sight += s.sight;
    }
    for (uint8_t sight : buildingSight)
      out.sight += sight;
    out.firings = firings;
    return out;
  }

  std::vector<Soldier> soldiers;
  std::vector<uint8_t> buildingSight;
  std::vector<Timer> secondTimers, msTimers;
  int32_t calendar = 0, clock = 0, ms = 0;
  int64_t firings = 0;
};

void BM_GameStep(benchmark::State& state) {
  GlobalStateScope scope(state);
  StepWorld world;
  PlainWorld plain;
  world.Start();
  plain.Start();
  for (int step = 0; step < kSteps; ++step) {
    gGame.Tick();
    plain.Step();
  }
  const Outcome ours = world.Result();
  // A run in which no timer fired fails too, since it would leave the timers unchecked.
  if (!(ours == plain.Result()) || ours.firings == 0) {
    state.SkipWithError("the game step and the plain loop ended in different states");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration begins from the same state, and the reset stays out of the timing.
    world.Start();
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step)
      gGame.Tick();
  }
  state.counters["firings"] = static_cast<double>(ours.firings);
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMillisecond);

void BM_GameStepPlainLoop(benchmark::State& state) {
  // PlainWorld changes none of the game's globals, so this run takes no GlobalStateScope.
  PlainWorld plain;
  for (auto _ : state) {
    state.PauseTiming();
    plain.Start();
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step)
      plain.Step();
    benchmark::DoNotOptimize(plain.soldiers.data());
  }
}
BENCHMARK(BM_GameStepPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
