// The member table of the building-type rows, keyed by the member identifiers, with the rows it
// reads (cBuildingType, cRaceType).
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>
#include <string>

// The row of the race table that building types point to.
struct cRaceType {
  int32_t Id = 0;
  std::string name; // display name
};

// A row of the building table. The table loader fills the fields and then calls
// RegisterBuildingTypeMembers.
class cBuildingType : public ScriptAutomaticBodkable {
public:
  cBuildingType();
  ~cBuildingType() override;

  // Empties the member map, then binds every script-visible field under its identifier (the keys
  // of MemberKeys(MemberTable::cBuildingType)). Race and IdRace are bound to the race row and
  // are left out while the row has none.
  void RegisterBuildingTypeMembers();
  // Bit (taken modulo 32) of tag.
  bool TestTagBit(uint32_t bit) const;

  std::string name;      // display name (language text)
  std::string hint;      // hint text (language text)
  std::string iconFile;  // "pokus/no.bmp" when the table names none
  std::string soundFile; // "Sound\" + the table's file, or empty
  int32_t Id = 0;
  int32_t Id_Next = 0;
  int32_t Id_Pred = 0;
  int32_t Doba = 0;
  int32_t Dohled = 0;
  int32_t Cena = 0;
  int32_t Cena_Surov = 0;
  int32_t Udrzba = 0;
  int32_t Civils = 0;
  int32_t Zisky = 0;
  int32_t Jidlo = 0;
  int32_t Zivotu = 0;
  int32_t Mana = 0;
  int32_t Populace = 0;
  int32_t Duvera_Lid = 0;
  int32_t settlementClass = 0; // 1 osada, 2 ves, 3 mesto, 0 none
  int32_t sloupec = 0;
  int32_t Id_B_ex1 = 0;
  int32_t Id_B_ex2 = 0;
  int32_t Id_B_Nex = 0;
  int32_t Only_One = 0;
  int32_t Id_P_Build = 0;
  int32_t Id_B_Buil1 = 0;
  int32_t Id_B_Buil2 = 0;
  int32_t Id_B_Buil3 = 0;
  int32_t tag = 0;
  cRaceType* race = nullptr; // not owned
};
