// The rule rows that the saved-game target loads against, shared by the target and the
// generator of its seeds: the soldier targets' tables, building types 0..7 and restore rows
// 0..5, of which row 2 is a building's periodic person and row 4 a soldier's spell.
#pragma once

#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "soldiertables.h"

namespace fuzz {

inline constexpr int32_t kSavedGameBuildingTypes = 8;
inline constexpr int32_t kSavedGameRestores = 6;
inline constexpr int32_t kSeedBuildingType = 5;
inline constexpr int32_t kSeedPersonType = 3;

// Fills the global game object once; later calls leave it as it is.
inline void SetUpSavedGameTables() {
  SetUpSoldierTables();
  if (gGame.RestoreTypes)
    return;
  MakeSoldierRows(gGame.BuildingTypes, gGame.BuildingTypeCount, kSavedGameBuildingTypes);
  MakeSoldierRows(gGame.RestoreTypes, gGame.RestoreTypeCount, kSavedGameRestores);
  cRestoreType& producer = *gGame.RestoreTypes[2];
  producer.Id_Build1 = kSeedBuildingType;
  producer.Doba = 2;
  producer.Auto_Run = 1;
  producer.Id_Person = kSeedPersonType;
  cRestoreType& spell = *gGame.RestoreTypes[4];
  spell.Id_Person1 = kSeedPersonType;
  spell.Id_spell = 5;
}

} // namespace fuzz
