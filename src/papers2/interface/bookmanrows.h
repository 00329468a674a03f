// The rule-table rows the selection panels offer. Ids come from scripts, unit properties and
// other rows, so every look-up is bounded: a row exists only for 1 <= id < count with an Id that
// is not 0; anything else is absent (no button, no text line, a requirement not met).
#pragma once

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/upgrade.h"

#include <cstdint>
#include <memory>
#include <string>

template <typename Row>
Row* PanelTableRow(const std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t count, int32_t id) {
  if (!rows || id < 1 || id >= count)
    return nullptr;
  Row* row = rows[id].Get();
  return row != nullptr && row->Id != 0 ? row : nullptr;
}

inline cBuildingType* BuildingTypeRow(int32_t id) {
  return PanelTableRow(gGame.BuildingTypes, gGame.BuildingTypeCount, id);
}
inline cPersonType* PersonTypeRow(int32_t id) { return PanelTableRow(gGame.PersonTypes, gGame.PersonTypeCount, id); }
inline cHeroType* HeroTypeRow(int32_t id) { return PanelTableRow(gGame.HeroTypes, gGame.HeroTypeCount, id); }
inline cSpellType* SpellTypeRow(int32_t id) { return PanelTableRow(gGame.SpellTypes, gGame.SpellTypeCount, id); }
inline cUpgradeType* UpgradeTypeRow(int32_t id) {
  return PanelTableRow(gGame.UpgradeTypes, gGame.UpgradeTypeCount, id);
}
inline cRestoreType* RestoreTypeRow(int32_t id) {
  return PanelTableRow(gGame.RestoreTypes, gGame.RestoreTypeCount, id);
}
inline cItemType* ItemTypeRow(int32_t id) { return PanelTableRow(gGame.ItemTypes, gGame.ItemTypeCount, id); }
inline cPerkType* PerkTypeRow(int32_t id) { return PanelTableRow(gGame.PerkTypes, gGame.PerkTypeCount, id); }

// A soldier's state of a spell (0 unknown, 1 known, 2 known and active) and of a perk; 0 outside
// its arrays.
inline int32_t SoldierSpellState(const cSoldier& soldier, int32_t id) {
  return soldier.SpellAvailable && id >= 0 && id < soldier.SpellCount ? soldier.SpellAvailable[id] : 0;
}
inline int32_t SoldierPerkState(const cSoldier& soldier, int32_t id) {
  return soldier.Perks && id >= 0 && id < soldier.PerkCount ? soldier.Perks[id] : 0;
}

// The values of a person type's block that the panels read: its price in money and in raw
// material, and the food (the population one person takes).
constexpr int32_t kPersonCostSlot = 6;
constexpr int32_t kPersonRawCostSlot = 7;
constexpr int32_t kPersonFoodSlot = 8;

// The values of a soldier's property blocks the panels read: its attack, defence, hit points
// and mana.
constexpr int32_t kSoldierAttackSlot = 0;
constexpr int32_t kSoldierDefenceSlot = 1;
constexpr int32_t kSoldierLivesSlot = 2;
constexpr int32_t kSoldierManaSlot = 10;
// The font slot of the digit font ("Numbers").
constexpr int32_t kNumbersFontSlot = 13;

// The building type no one attacks: it shows no hit points and always the idle view.
constexpr int32_t kUnattackableBuildingType = 89;

// A table position 1 to 12 as a grid place: column (position - 1) mod 4, row (position - 1) / 4.
// Other positions give places outside the grid, which the slot look-up refuses.
inline void SlotPlaceOf(int32_t position, int32_t& column, int32_t& row) {
  column = (position - 1) % 4;
  row = (position - 1) / 4;
}

// The language text of the key; empty for a key the language does not have.
std::string LangText(const std::string& key);

// The first type of a building type's upgrade chain: the predecessor links followed to the type
// that has none, at most as many steps as there are building types (a cyclic chain in the data
// ends there with one log line, the type counting as its own first).
const cBuildingType* FirstOfUpgradeChain(const cBuildingType* type);
