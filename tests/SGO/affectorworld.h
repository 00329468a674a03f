// A small world for the affector tests: the world's map with two players, soldiers and
// buildings that join the world's lists, an influence table of its own, and the shots a pass or a
// destroyed building starts removed again at the end.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/upgrade.h"
#include "SGO/damageinfo.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <memory>
#include <vector>

namespace fixtures {

class AffectorWorld {
public:
  static constexpr int32_t kInfluenceRows = 12; // ids 0 to 12

  AffectorWorld() : map(128, 128, OnWorldMap{}) {
    savedCount = gGame.VlivTypeCount;
    savedRows = std::move(gGame.VlivTypes);
    savedPassCount = gGame.AffectorsPassCount;
    savedChanged = gGame.AffectorsChanged;
    gGame.VlivTypeCount = kInfluenceRows;
    gGame.VlivTypes = std::make_unique<cRefPtr<cVlivType>[]>(kInfluenceRows + 1);
    for (int32_t id = 0; id <= kInfluenceRows; ++id) {
      gGame.VlivTypes[id] = AdoptRef(new cVlivType);
      gGame.VlivTypes[id]->Id = id;
    }
    gGame.AreaDeployers.clear();
    gGame.AffectorsPassCount = 0;
    gGame.AffectorsChanged = 0;
    // As at start-up: a destroyed building's debris are shots stepped by timers.
    RegisterGameTimerCallbacks(gGame.Timers);
    map.AddPlayer(1);
    map.AddPlayer(2);
    map.AddTown(1, 2);
    gGame.Relations[1][1] = gGame.Relations[2][2] = kRelationAllied;
    gGame.Relations[1][2] = gGame.Relations[2][1] = kRelationHostile;
  }
  ~AffectorWorld() {
    // Clearing a slot leaves its lists to the slot's release; the next test starts without them.
    for (cUnit& unit : gWorld.objekty.units) {
      unit.affectors.clear();
      unit.deployers.clear();
    }
    gGame.AreaDeployers.clear();
    for (cShot& shot : gWorld.shots.shots)
      shot.deployers.clear();
    gWorld.shots.RemoveAll();
    gGame.VlivTypeCount = savedCount;
    gGame.VlivTypes = std::move(savedRows);
    gGame.AffectorsPassCount = savedPassCount;
    gGame.AffectorsChanged = savedChanged;
  }
  AffectorWorld(const AffectorWorld&) = delete;
  AffectorWorld& operator=(const AffectorWorld&) = delete;

  cVlivType& Row(int32_t id) { return *gGame.VlivTypes[id]; }

  // A human soldier of a player in the soldier list, with sight, attack and lives.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y, int32_t player, int32_t personType = 1) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier, personType);
    TestMap::PersonRow(personType)->Typ_human = 1;
    cSoldier& soldier = *unit.soldier;
    soldier.OwnerPlayer = gGame.Players[player].Get();
    soldier.UnitPtr = &unit;
    soldier.BaseProps.properties[0] = soldier.CurrentProps.properties[0] = 10;
    soldier.BaseProps.properties[2] = soldier.CurrentProps.properties[2] = 100;
    soldier.BaseProps.properties[4] = soldier.CurrentProps.properties[4] = 3;
    unit.scaledSight = 3;
    return map.JoinWorldList(unit);
  }
  // A whole building of town 1 (player 2) in the building list, at its cell, with lives; its
  // part knows its unit, as a created building's does, so that damage can destroy it.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, int32_t lives = 100) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Building);
    unit.building->unit = &unit;
    unit.building->position[0] = x;
    unit.building->position[1] = y;
    unit.building->info[0].town = gGame.Towns[1].Get();
    unit.building->info[0].maxHitPoints = lives;
    unit.building->info[0].hitPoints = lives;
    return map.JoinWorldList(unit);
  }

  TestMap map;

private:
  int32_t savedCount = 0;
  std::unique_ptr<cRefPtr<cVlivType>[]> savedRows;
  int32_t savedPassCount = 0;
  uint8_t savedChanged = 0;
};

} // namespace fixtures
