// The rule tables, players, towns and unit slots of a fixed size that the soldier and town
// targets load against, shared by the targets and the generator of their seeds: persons 0..29,
// heroes 0..3, spells 0..11, perks 0..4, races 0..3, players 0..3 and towns 1..2.
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"

#include <cstdint>
#include <memory>

namespace fuzz {

inline constexpr int32_t kSoldierPersons = 30;
inline constexpr int32_t kSoldierHeroes = 4;
inline constexpr int32_t kSoldierSpells = 12;
inline constexpr int32_t kSoldierPerks = 5;
inline constexpr int32_t kSoldierPlayers = 4;
inline constexpr int32_t kSoldierTowns = 3;
// The race table holds count + 1 records, as the table loader makes it.
inline constexpr int32_t kSoldierRaces = 3;

// count + 1 rows, as the table loader makes them: the game's code reads row count.
template <typename Row> void MakeSoldierRows(std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t& count, int32_t n) {
  count = n;
  rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    rows[i] = AdoptRef(new Row);
    rows[i]->Id = i;
  }
}

// Fills the global game object once; later calls leave it as it is.
inline void SetUpSoldierTables() {
  if (gGame.PersonTypes)
    return;
  MakeSoldierRows(gGame.PersonTypes, gGame.PersonTypeCount, kSoldierPersons);
  MakeSoldierRows(gGame.HeroTypes, gGame.HeroTypeCount, kSoldierHeroes);
  MakeSoldierRows(gGame.SpellTypes, gGame.SpellTypeCount, kSoldierSpells);
  MakeSoldierRows(gGame.PerkTypes, gGame.PerkTypeCount, kSoldierPerks);
  gGame.RaceCount = kSoldierRaces;
  gGame.Races = std::make_unique<cRaceType[]>(kSoldierRaces + 1);
  for (int32_t i = 0; i <= kSoldierRaces; ++i)
    gGame.Races[i].Id = i;
  gGame.PlayerCount = kSoldierPlayers;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(kSoldierPlayers);
  for (int32_t i = 0; i < kSoldierPlayers; ++i) {
    gGame.Players[i] = AdoptRef(new cPlayer);
    gGame.Players[i]->ID = i;
  }
  gGame.TownCount = kSoldierTowns;
  gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(kSoldierTowns);
  for (int32_t i = 1; i < kSoldierTowns; ++i) {
    gGame.Towns[i] = AdoptRef(new cTown);
    gGame.Towns[i]->ID = i;
  }
}

} // namespace fuzz
