// A world for the game step's tests: a TestMap on the world's map with a building table that
// reaches the converting types, a human console player 1 with town 1, the calendar at a known
// time, and the effects of converting buildings. What the step changes in the
// game object and the world is given back at the end.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldlight.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gamesteptest {

// The effects that converting buildings leave: debris (107 to 109) round a building that turns
// into a soldier, and the nest (42) and summoning (91) effects whose end makes the unit.
inline constexpr int32_t kConversionEffects[] = {42, 91, 107, 108, 109};

// Whether a shot of the effect definition is in play.
inline bool ShotOf(int32_t definition) {
  for (const cShot& shot : gWorld.shots.shots)
    if (shot.definition == &gWorld.efects.definitions[definition])
      return true;
  return false;
}

class GameStepWorld : public ::testing::Test {
public:
  static constexpr int32_t kBuildingTypes = 200;

  GameStepWorld() : saved(std::make_unique<Saved>()) {
    gGame.BuildingTypeCount = kBuildingTypes;
    gGame.BuildingTypes = std::make_unique<cRefPtr<cBuildingType>[]>(kBuildingTypes + 1);
    for (int32_t id = 0; id <= kBuildingTypes; ++id) {
      gGame.BuildingTypes[id] = AdoptRef(new cBuildingType);
      gGame.BuildingTypes[id]->Id = id;
    }
    gGame.HeroTypeCount = 0;
    gGame.HeroTypes = nullptr;
    cPlayer& console = map.AddPlayer(1);
    console.Control.flag = 0;
    gGame.ConsolePlayer = &console;
    gGame.Relations[1][1] = kRelationAllied;
    cTown& town = map.AddTown(1, 1);
    town.Present = 1;
    RegisterGameTimerCallbacks(gGame.Timers); // as at start-up: the conversions start effects
    gGame.Timers.DeactivateAll();
    gGame.Timers.LightMode = 0;
    gGame.Timers.SetDateTime(1200, 1, 1, 10, 0, 0);
    gGame.ProductionCountdown = 0;
    gGame.UnitEffectsPhase = 0;
    gGame.NextBuildingRepairTime = 0;
    gGame.HourCounter = gGame.DayCounter = 0;
    gGame.Indestructible[0] = gGame.Indestructible[1] = gGame.Indestructible[2] = false;
    for (int32_t id : kConversionEffects) {
      gWorld.efects.definitions[id].Id = id;
      gWorld.efects.definitions[id].loaded = 1;
    }
  }

  cPersonType& Person(int32_t id) { return *gGame.PersonTypes[id]; }
  cBuildingType& Type(int32_t id) { return *gGame.BuildingTypes[id]; }
  cTown& Town(int32_t id = 1) { return *gGame.Towns[id]; }

  // A live soldier of the person type for a player, in the soldier list.
  cUnit& Soldier(int32_t slot, int32_t personType, int32_t owner = 1) {
    cUnit& unit = map.PlaceUnit(slot, 5 + slot % 40, 5 + slot / 40, nullptr, fixtures::TestMap::Part::Soldier,
                                personType);
    // A new unit: what an earlier test left in the slot's properties is gone, as creation does.
    unit.properties.clear();
    unit.soldier->UnitPtr = &unit;
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    return map.JoinWorldList(unit);
  }
  // A live building of a type in a town, finished or at the counter given, in the building list.
  cUnit& Building(int32_t slot, int32_t type, int32_t town = 1, int32_t counter = -1) {
    cUnit& unit = map.PlaceUnit(slot, 5 + slot % 40, 30 + slot / 40, nullptr, fixtures::TestMap::Part::Building);
    unit.properties.clear();
    cHouse& house = *unit.building;
    house.buildingType = &Type(type);
    house.unit = &unit;
    house.info[0].town = town != 0 ? gGame.Towns[town].Get() : nullptr;
    house.info[0].buildCounter = counter < 0 ? Type(type).Doba : counter;
    house.info[0].buildPercent = counter < 0 ? 100 : 0;
    return map.JoinWorldList(unit);
  }
  // A finished house of type 1 in town 1 that gives its owner room for that many people.
  void Housing(int32_t slot, int32_t people) {
    Type(1).Populace = people;
    Building(slot, 1);
  }

  static void SetTime(int32_t hour, int32_t minute, int32_t second, int32_t day = 1) {
    gGame.Timers.Calendar = CalendarSeconds(100, 1, day, hour, minute, second);
  }
  // Steps until the calendar shows another minute; the number of steps.
  static int32_t NextMinute() {
    const int32_t minute = gGame.Timers.Now().minute;
    int32_t steps = 0;
    do {
      gGame.Tick();
      ++steps;
    } while (gGame.Timers.Now().minute == minute);
    return steps;
  }

  fixtures::TestMap map{64, 64, fixtures::OnWorldMap{}};

private:
  // What the tests change beside the tables that TestMap keeps.
  struct Saved {
    Saved()
        : heroTypeCount(gGame.HeroTypeCount), heroTypes(std::move(gGame.HeroTypes)), calendar(gGame.Timers.Calendar),
          gameSeconds(gGame.Timers.GameSecondClock), lightMode(gGame.Timers.LightMode),
          yearOffset(gGame.Timers.YearOffset), dateText(gGame.Timers.DateText), hours(gGame.HourCounter),
          days(gGame.DayCounter), fogLit(gWorld.fogLit), fogDim(gWorld.fogDim), light(gWorldLight),
          viewCache(gWorld.cachedViewPosition[0]), hooks(gGameStepInterfaceHooks) {}
    ~Saved() {
      gGame.HeroTypeCount = heroTypeCount;
      gGame.HeroTypes = std::move(heroTypes);
      gGame.Timers.Calendar = calendar;
      gGame.Timers.GameSecondClock = gameSeconds;
      gGame.Timers.LightMode = lightMode;
      gGame.Timers.YearOffset = yearOffset;
      gGame.Timers.DateText = dateText;
      gGame.HourCounter = hours;
      gGame.DayCounter = days;
      gGame.ProductionCountdown = 0;
      gGame.UnitEffectsPhase = 0;
      gGame.NextBuildingRepairTime = 0;
      gWorld.fogLit = fogLit;
      gWorld.fogDim = fogDim;
      gWorldLight = light;
      gWorld.cachedViewPosition[0] = viewCache;
      gWorld.shots.RemoveAll();
      for (int32_t id : kConversionEffects)
        gWorld.efects.definitions[id] = sEffectDefinition();
      gGameStepInterfaceHooks = hooks;
    }
    int32_t heroTypeCount;
    std::unique_ptr<cRefPtr<cHeroType>[]> heroTypes;
    int32_t calendar, gameSeconds, lightMode, yearOffset;
    std::string dateText;
    int32_t hours, days;
    float fogLit, fogDim;
    WorldLight light;
    int32_t viewCache;
    GameStepInterfaceHooks hooks;
  };
  std::unique_ptr<Saved> saved;
};

} // namespace gamesteptest
