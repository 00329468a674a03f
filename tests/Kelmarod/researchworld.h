// The test world of restores, research and work orders: the world's map with one player, one
// town and a building of type 5 in slot 700, rule tables of restores, upgrades, items, spells
// and perks built in memory, the game timers' callbacks registered, and all of it given back.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

// count + 1 default rows, as the table loader makes them; every row gets its index as Id.
template <typename Row> void MakeRuleRows(std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t& count, int32_t n) {
  count = n;
  rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    rows[i] = AdoptRef(new Row);
    rows[i]->Id = i;
  }
}

struct ResearchWorldTest : testing::Test {
  static constexpr int32_t kHouseSlot = 700;
  static constexpr int32_t kHouseType = 5;

  fixtures::TestMap map{80, 80, fixtures::OnWorldMap{}};
  cPlayer* owner = nullptr;
  cTown* town = nullptr;
  cUnit* house = nullptr;

  // The game's own tables, kept aside while the test runs.
  std::unique_ptr<cRefPtr<cRestoreType>[]> savedRestores;
  std::unique_ptr<cRefPtr<cUpgradeType>[]> savedUpgrades;
  std::unique_ptr<cRefPtr<cItemType>[]> savedItems;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedSpells;
  std::unique_ptr<cRefPtr<cPerkType>[]> savedPerks;
  std::unique_ptr<cRaceType[]> savedRaces;
  int32_t savedCounts[6] = {};

  void SetUp() override {
    savedRestores = std::move(gGame.RestoreTypes);
    savedUpgrades = std::move(gGame.UpgradeTypes);
    savedItems = std::move(gGame.ItemTypes);
    savedSpells = std::move(gGame.SpellTypes);
    savedPerks = std::move(gGame.PerkTypes);
    savedRaces = std::move(gGame.Races);
    const int32_t counts[6] = {gGame.RestoreTypeCount, gGame.UpgradeTypeCount, gGame.ItemTypeCount,
                               gGame.SpellTypeCount,   gGame.PerkTypeCount,    gGame.RaceCount};
    std::copy(counts, counts + 6, savedCounts);
    RegisterGameTimerCallbacks(gGame.Timers);
    MakeRuleRows(gGame.RestoreTypes, gGame.RestoreTypeCount, 30);
    MakeRuleRows(gGame.UpgradeTypes, gGame.UpgradeTypeCount, 250);
    MakeRuleRows(gGame.ItemTypes, gGame.ItemTypeCount, 10);
    MakeRuleRows(gGame.SpellTypes, gGame.SpellTypeCount, 10);
    MakeRuleRows(gGame.PerkTypes, gGame.PerkTypeCount, 5);
    gGame.RaceCount = 4;
    gGame.Races = std::make_unique<cRaceType[]>(5);
    for (int32_t i = 0; i <= 4; ++i)
      gGame.Races[i].Id = i;
    for (int32_t id : {kHouseType, 6, 7})
      map.DefineBuildingType(id, nullptr).Name = "Dum" + std::to_string(id);
    owner = &map.AddPlayer(1);
    owner->Race = &gGame.Races[1];
    town = &map.AddTown(1, 1);
    town->Present = 1;
    gGame.ConsolePlayer = owner;
    house = &AddBuilding(kHouseSlot, 20, 20, kHouseType);
  }

  void TearDown() override {
    // The test's timers end and leave the list while their buildings still stand, as a new game
    // removes the ended ones: a timer left in the list would, when a later test's pass removes
    // it, empty the timer field of the unit that test places in the same slot.
    gGame.Timers.DeactivateAll();
    gGame.Timers.RemoveInactiveOutsidePass();
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    for (int32_t slot = 0; slot < kUnitTableSlots; ++slot)
      gWorld.objekty.units[slot].ClearRestores();
    gGame.RestoreTypes = std::move(savedRestores);
    gGame.UpgradeTypes = std::move(savedUpgrades);
    gGame.ItemTypes = std::move(savedItems);
    gGame.SpellTypes = std::move(savedSpells);
    gGame.PerkTypes = std::move(savedPerks);
    gGame.Races = std::move(savedRaces);
    gGame.RestoreTypeCount = savedCounts[0];
    gGame.UpgradeTypeCount = savedCounts[1];
    gGame.ItemTypeCount = savedCounts[2];
    gGame.SpellTypeCount = savedCounts[3];
    gGame.PerkTypeCount = savedCounts[4];
    gGame.RaceCount = savedCounts[5];
  }

  // A finished building of the type in the town, first in the building list.
  cUnit& AddBuilding(int32_t slot, int32_t x, int32_t y, int32_t type, cTown* in = nullptr) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Building);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.building->unit = &unit;
    unit.building->buildingType = gGame.BuildingTypes[type].Get();
    unit.building->info[0].town = in != nullptr ? in : town;
    unit.building->info[0].maxHitPoints = 100;
    unit.building->position[0] = x;
    unit.building->position[1] = y;
    unit.nextInList = gWorld.buildingListHead;
    gWorld.buildingListHead = &unit;
    return unit;
  }

  // A soldier of the person type for the player, first in the soldier list.
  cUnit& AddSoldier(int32_t slot, int32_t x, int32_t y, int32_t personType, cPlayer* player) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier, personType);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = player;
    unit.soldier->UnitPtr = &unit;
    unit.soldier->UnitKind = fixtures::TestMap::PersonRow(personType)->Type;
    unit.nextInList = gWorld.soldierListHead;
    gWorld.soldierListHead = &unit;
    return unit;
  }

  static cRestoreType& RestoreRow(int32_t id) { return *gGame.RestoreTypes[id]; }
  static cUpgradeType& UpgradeRow(int32_t id) { return *gGame.UpgradeTypes[id]; }
};
