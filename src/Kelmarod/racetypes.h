// The first two rule tables: races, held by value, and building types, whose loading also fills
// each race's lists of the buildings it may build at each settlement level.
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>
#include <string>

class cGame;
struct sObjectDefinition;

// One race: its name, combat numbers, worker object definitions and its buildings by level.
struct cRaceType {
  struct LevelList {
    int32_t ids[20] = {};
    int32_t count = 0;
  };

  int32_t Id = 0;
  uint32_t RaceFlags = 0; // bit 0 for race 3
  int32_t Smrt_zran = 0;
  int32_t Preset30 = 30;
  std::string Name;
  int32_t Id_Work = 0;
  int32_t Id_WorkBag = 0;
  int32_t UtoC = 0;
  int32_t ObrC = 0;
  int32_t Zivotu = 0;
  int32_t Cas = 0;
  int32_t Cena = 0;
  LevelList BuildingsByLevel[4];
};

// One building type, a row of "DATA/building.dbf".
// The mine bits of a building type's flags: the mine stands on the first or the second kind of
// deposit.
inline constexpr uint32_t kMineOnFirstDeposit = 1;
inline constexpr uint32_t kMineOnSecondDeposit = 2;

class cBuildingType : public ScriptAutomaticBodkable {
public:
  int32_t Id = 0;
  uint32_t SpecialFlags = 0; // bit 0 for 43, 53, 90, 123, 140, 141, 144; bit 1 for 92 and 95
  bool IsMine() const { return (SpecialFlags & (kMineOnFirstDeposit | kMineOnSecondDeposit)) != 0; }
  std::string Name;
  std::string HintPost;
  std::string ShortName;
  int32_t HotKey = 0;
  std::string IkonFile;
  std::string WavFile;
  cRaceType* Race = nullptr;
  // From "ID_OBJECT1", "ID_OBJECT2", "ID_OBJECT3" and "ID_OBJECT", an empty one taking the next.
  sObjectDefinition* ObjectDefs[4] = {};
  uint8_t use_osada = 0, use_ves = 0, use_mesto = 0;
  int32_t ixUsedlost = 0;
  int32_t Zivotu = 0;
  int32_t Mana = 0;
  int32_t Dohled = 0;
  int32_t Dostrel = 0;
  int32_t Doba = 0;
  int32_t Cena = 0;
  int32_t Cena_Surov = 0;
  int32_t Cena_Mana = 0;
  int32_t Udrzba = 0;
  int32_t Civils = 0;
  int32_t Zisky = 0;
  int32_t Jidlo = 0;
  int32_t Populace = 0;
  int32_t Duvera_Lid = 0;
  int32_t UtoC = 0;
  int32_t Dobijeni = 0;
  uint8_t Vejit = 0, Na_Vode = 0, Auto_Build = 0, Opravovat = 0;
  uint8_t Attack_Air = 1;
  int32_t Id_Vliv = 0;
  int32_t Id_efect = 0;
  int32_t Id_P_Build = 0;
  int32_t Id_B_Buil1 = 0, Id_B_Buil2 = 0, Id_B_Buil3 = 0;
  uint32_t tag = 0;
  std::string On_Click;
  uint8_t DoorLT = 0, DoorRT = 0;
  int32_t sloupec = 0;
  int32_t Id_B_ex1 = 0, Id_B_ex2 = 0, Id_B_Nex = 0;
  int32_t Id_Next = 0;
  int32_t Id_Pred = 0;
  int32_t Only_One = 0;
  int32_t id_U_resea = 0;
  int32_t Xicht_Pos = 0, Xicht_FPS = 0, Xicht_Len = 0;
  uint8_t Xicht_Repe = 0;
  uint8_t View_door = 1;
  int32_t Preset100 = 100;
  std::string ExtraText1;
  std::string ExtraText2;
  int32_t ExtraWord = 0;
};

// The bit of the row's tag, the bit number taken modulo 32.
bool TestTagBit(const cBuildingType& row, uint32_t bit);
// Empties the member map and binds the building type's script members.
void RegisterBuildingTypeMembers(cBuildingType* row);

// The key prefix of a race's building texts: "lN", "lL", "lB", "lT", "lE" for races 0 to 4, "l"
// for any other race or none.
std::string BuildingKeyPrefix(const cRaceType* race);

// Fill the sized tables of the game object from "DATA/races.dbf" and "DATA/building.dbf".
void LoadRaceTypes(cGame& game);
void LoadBuildingTypes(cGame& game);
