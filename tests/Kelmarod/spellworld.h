// The world of the spell tests: a 40 x 40 map on the world, a spell table of every Id up to 42
// with their behaviours, players 1 (the casters' own), 2 (hostile), 3 (allied) and 4 (neutral),
// person types of each kind, and soldiers and buildings placed on the world's lists.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/sgo.h"
#include "fixtures/synccapture.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Person types of the spell world.
enum SpellWorldPerson : int32_t {
  kHuman = 1,
  kFlyer = 2,
  kMachine = 3,
  kAnimal = 4,
  kUndead = 5,
  kSailor = 6,
  kStander = 8, // the summons of type 18
  kRaised = 28, // the raised body of type 3
};

// The check points of "kouzlo" in a captured stream, as (line, value) in the order recorded, and
// their lines alone.
inline fixtures::SyncPoints KouzloPoints(const std::string& stream) { return fixtures::SourcePoints(stream, "kouzlo"); }
using fixtures::Lines;
// The active shots, newest first.
inline std::vector<cShot*> ActiveShots() {
  std::vector<cShot*> shots;
  cShot* head = &gWorld.shots.shots[0];
  for (cShot* shot = head->next; shot != head; shot = shot->next)
    shots.push_back(shot);
  return shots;
}

struct SpellWorld : testing::Test {
  static constexpr int32_t kSpellCount = 43;
  static constexpr int32_t kNow = 1000;

  fixtures::TestMap map{40, 40, fixtures::OnWorldMap{}};
  int32_t savedSpellCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedSpells;
  int32_t savedClock = 0;
  cUnit* lastSoldier = nullptr;
  cUnit* lastBuilding = nullptr;

  void SetUp() override {
    RegisterGameTimerCallbacks(gGame.Timers);
    gWorld.shots.RemoveAll();
    savedClock = std::exchange(gGame.Timers.GameSecondClock, kNow);
    savedSpellCount = std::exchange(gGame.SpellTypeCount, kSpellCount);
    savedSpells = std::exchange(gGame.SpellTypes, std::make_unique<cRefPtr<cSpellType>[]>(kSpellCount + 1));
    for (int32_t id = 0; id <= kSpellCount; ++id) {
      gGame.SpellTypes[id] = AdoptRef(new cSpellType);
      cSpellType& row = *gGame.SpellTypes[id];
      row.Id = id;
      row.DOSTREL = 10;
      row.Mana = 20;
      row.CastExperience = SpellCastExperience(id, row.Mana);
      row.Behaviour = CreateSpellBehaviour(&row, id);
    }
    map.DefinePersonType(kHuman).Typ_human = 1;
    map.DefinePersonType(kFlyer, true).Typ_anima = 1;
    map.DefinePersonType(kMachine).Typ_machi = 1;
    map.DefinePersonType(kAnimal).Typ_anima = 1;
    cPersonType& undead = map.DefinePersonType(kUndead);
    undead.Typ_human = undead.Typ_undea = 1;
    map.DefinePersonType(kSailor, false, true).Typ_human = 1;
    for (int32_t slot = 1; slot <= 4; ++slot)
      map.AddPlayer(slot);
    for (int32_t a = 1; a <= 4; ++a)
      for (int32_t b = 1; b <= 4; ++b)
        gGame.Relations[a][b] = a == b ? kRelationAllied : kRelationNeutral;
    SetRelation(1, 2, kRelationHostile);
    SetRelation(1, 3, kRelationAllied);
  }
  void TearDown() override {
    gWorld.shots.RemoveAll();
    gGame.Timers.DeactivateAll();
    gGame.Timers.AdvanceGameTime(0, 0);
    gGame.Timers.AdvanceMsClock(0);
    for (sEffectDefinition& d : gWorld.efects.definitions)
      d = sEffectDefinition();
    gGame.SpellTypes = std::move(savedSpells);
    gGame.SpellTypeCount = savedSpellCount;
    gGame.Timers.GameSecondClock = savedClock;
    gGame.Overlay.InterfaceQuery = false;
  }

  static void SetRelation(int32_t a, int32_t b, int32_t relation) {
    gGame.Relations[a][b] = gGame.Relations[b][a] = relation;
  }
  static cSpellType& Row(int32_t id) { return *gGame.SpellTypes[id]; }
  static cSpellBehaviour& Spell(int32_t id) { return *gGame.SpellTypes[id]->Behaviour; }
  static sEffectDefinition& Effect(int32_t id, int32_t speed = 1) {
    sEffectDefinition& d = gWorld.efects.definitions[id];
    d.Id = id;
    d.loaded = 1;
    d.Cas = 40;
    d.Alpha = 255;
    d.Rychlost = speed;
    return d;
  }

  // A live soldier of a player with full lives 50, mana 100 and spell period 30, ready to cast.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y, int32_t person = kHuman, int32_t owner = 1) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier, person);
    unit.slotIndex = static_cast<uint32_t>(slot);
    cSoldier& soldier = *unit.soldier;
    soldier.OwnerPlayer = gGame.Players[owner].Get();
    soldier.UnitPtr = &unit;
    soldier.BaseProps.properties[2] = soldier.CurrentProps.properties[2] = 50;
    soldier.CurrentProps.properties[10] = 100;
    soldier.CurrentProps.properties[12] = 30;
    soldier.NextCastTime = kNow;
    if (lastSoldier == nullptr)
      gWorld.soldierListHead = &unit;
    else
      lastSoldier->nextInList = &unit;
    unit.prevInList = lastSoldier;
    lastSoldier = &unit;
    return unit;
  }
  // A live building of a town of the player, its centre cell given, with mana 100.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, int32_t centreX, int32_t centreY, int32_t owner = 1) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Building);
    unit.slotIndex = static_cast<uint32_t>(slot);
    cTown& town = gGame.Towns[owner] ? *gGame.Towns[owner] : map.AddTown(owner, owner);
    unit.building->info[0].town = &town;
    unit.building->unit = &unit;
    unit.building->position[0] = centreX;
    unit.building->position[1] = centreY;
    unit.building->info[0].mana = 100;
    if (lastBuilding == nullptr)
      gWorld.buildingListHead = &unit;
    else
      lastBuilding->nextInList = &unit;
    unit.prevInList = lastBuilding;
    lastBuilding = &unit;
    return unit;
  }
  // The cell d steps toward NW: d grid steps away.
  MapCoord StepsAway(const cUnit& from, int32_t d) const {
    MapCoord out;
    gWorld.mapa.Step(out, from.cellX, from.cellY, kDirNW, d);
    return out;
  }
};
