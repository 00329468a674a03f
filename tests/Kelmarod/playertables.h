// The test base of the player code: small rule tables built in memory on the global game object
// (which the player's construction and table setup read), houses and soldiers linked into the
// world's lists, and everything given back when the test ends.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// count + 1 default rows, as the table loader makes them; rows listed in ids get their Id.
template <typename Row>
void MakeRows(std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t& count, int32_t n,
              std::initializer_list<int32_t> ids) {
  count = n;
  rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i)
    rows[i] = AdoptRef(new Row);
  for (int32_t id : ids)
    rows[id]->Id = id;
}

struct PlayerTablesTest : testing::Test {
  std::vector<std::unique_ptr<cHouse>> houses;
  std::vector<std::unique_ptr<cSoldier>> soldiers;
  std::vector<int32_t> slots;

  void SetUp() override {
    MakeRows(gGame.BuildingTypes, gGame.BuildingTypeCount, 20, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    MakeRows(gGame.PersonTypes, gGame.PersonTypeCount, 410, {1, 2, 3, 109, 404, 407});
    MakeRows(gGame.ItemTypes, gGame.ItemTypeCount, 8, {1, 2, 3});
    MakeRows(gGame.SpellTypes, gGame.SpellTypeCount, 32, {1, 2, 3, 4, 5, 6, 7});
    MakeRows(gGame.UpgradeTypes, gGame.UpgradeTypeCount, 6, {1, 2, 3, 4});
    gGame.RaceCount = 6;
    gGame.Races = std::make_unique<cRaceType[]>(7);
    for (int32_t i = 0; i <= 6; ++i)
      gGame.Races[i].Id = i;
  }

  void TearDown() override {
    for (int32_t slot : slots) {
      cUnit& unit = gWorld.objekty.units[slot];
      unit.building = nullptr;
      unit.soldier = nullptr;
      unit.nextInList = nullptr;
      unit.flags = 0;
    }
    gWorld.buildingListHead = gWorld.soldierListHead = nullptr;
    gGame.FreeTables();
  }

  // A house of the type in the town at the head of the building list (the list keeps the order
  // of the calls); finished unless told otherwise.
  cHouse* AddHouse(int32_t slot, int32_t type, cTown* town, bool finished = true, bool alive = true) {
    cBuildingType* row = gGame.BuildingTypes[type].Get();
    auto house = std::make_unique<cHouse>();
    house->buildingType = row;
    house->info[0].town = town;
    house->info[0].buildCounter = finished ? row->Doba : row->Doba - 1;
    cUnit& unit = Link(slot, alive, gWorld.buildingListHead);
    unit.building = house.get();
    house->unit = &unit;
    houses.push_back(std::move(house));
    return houses.back().get();
  }

  cSoldier* AddSoldier(int32_t slot, int32_t personType, cPlayer* owner, bool alive = true) {
    auto soldier = std::make_unique<cSoldier>();
    soldier->PersonRow = gGame.PersonTypes[personType].Get();
    soldier->OwnerPlayer = owner;
    cUnit& unit = Link(slot, alive, gWorld.soldierListHead);
    unit.soldier = soldier.get();
    soldiers.push_back(std::move(soldier));
    return soldiers.back().get();
  }

  // A town of the game's town array owned by the player.
  cRefPtr<cTown> AddTown(int32_t index, cPlayer* owner) {
    if (!gGame.Towns) {
      gGame.TownCount = 4;
      gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(4);
    }
    cRefPtr<cTown> town = AdoptRef(new cTown);
    town->ID = index;
    town->Present = 1;
    town->OwnerPlayer = owner;
    gGame.Towns[index] = town;
    return town;
  }

private:
  cUnit& Link(int32_t slot, bool alive, cUnit*& head) {
    cUnit& unit = gWorld.objekty.units[slot];
    unit.flags = alive ? kUnitAlive : 0;
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.nextInList = nullptr;
    cUnit** tail = &head;
    while (*tail != nullptr)
      tail = &(*tail)->nextInList;
    *tail = &unit;
    slots.push_back(slot);
    return unit;
  }
};
