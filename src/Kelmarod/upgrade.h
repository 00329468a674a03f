// What changes a unit or a player after it exists: upgrades researched in buildings, perks of
// heroes and soldiers, influences acting on an area, and restorations that buildings perform.
// Rows of "DATA/upgrade.dbf", "DATA/perks.dbf", "DATA/Vliv.dbf" and "DATA/restore.dbf".
#pragma once

#include "SGO/resettablevalue.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <string>

class cGame;

class cUpgradeType : public ScriptAutomaticBodkable {
public:
  cUpgradeType() { ResettableCounter.Set(16383); }

  // Research (building unit id): starts the row's research at a live building without taking
  // its price (research.cpp); 1, or 0 for a wrong argument count or no such building.
  int32_t NativeResearch(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

  int32_t Id = 0;
  std::string Name, HintPost, ShortName;
  int32_t HotKey = 0;
  std::string IkonFile;
  int32_t Doba = 0;
  int32_t Cena = 0;
  int32_t Cena_surov = 0;
  int32_t Sloupec = 0;
  int32_t Id_idx_ex = 0;
  int32_t Id_Build1 = 0, Id_Build2 = 0, Id_Build3 = 0;
  int32_t Id_U_ex1 = 0, Id_U_ex2 = 0;
  int32_t Id_B_ex = 0;
  int32_t to_Id_B = 0;
  int32_t bUtoC = 0, bUtoC_huma = 0, bUtoC_anim = 0, bUtoC_mach = 0, bUtoC_unde = 0;
  int32_t bObrC = 0, bCas = 0, bDohled = 0, pPresnost = 0, bZivotu = 0, bDostrel = 0, bmana = 0;
  int32_t Bag_Penize = 0, Bag_Surovi = 0;
  int32_t BDoba_Zivo = 0, BDoba_Many = 0;
  int32_t bPopulace = 0, bObrC_stre = 0;
  int32_t pUtoC = 0, pUtoC_Huma = 0, pUtoC_Anim = 0, pUtoC_Mach = 0, pUtoC_Unde = 0, pObrC = 0, pCas = 0,
          pDohled = 0, pZivotu = 0, pDostrel = 0, pMana = 0, pObrC_stre = 0;
  int32_t Poison_dmg = 0;
  int32_t Id_Vliv = 0;
  int32_t Id_Perk = 0;
  uint8_t NoVisible = 0;
  ResettableValue ResettableCounter;
  int32_t Id_Item = 0, Id_Persone = 0, Id_Spell = 0, Id_Build = 0;
  int32_t Id_Class = 0; // person types by their upgrade-class bit
  int32_t Id_U_Out1 = 0, Id_U_Out2 = 0, Id_U_Out3 = 0;
  uint32_t tag = 0;
};

class cSoldier;

// A perk row: a bonus a hero buys with skill points or a script grants (perktype.cpp).
class cPerkType : public ScriptAutomaticBodkable {
public:
  // GetHint: the hint text as a String; the arguments are not evaluated.
  int32_t NativeGetHint(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // The weakening of the bonuses after uses earlier purchases: RepeatPercent / 100 to the
  // power uses, each product kept as a float; exactly 1 for a percentage of 0 or 100 or no use.
  float GetPerkRepeatFactor(int32_t uses) const;
  // Adds the perk to the interface's design record (filled from this soldier by the caller):
  // one more use, the weakened percentage, accuracy and flat bonuses, the influence, the price
  // in points; then sends the record to every computer.
  void ApplyPerkToTemplate(const cSoldier& soldier) const;

  int32_t Id = 0;
  int32_t Uroven = 0;
  int32_t Rasy = 0;
  std::string Name, HintPost, ShortName;
  int32_t HotKey = 0;
  std::string IkonFile;
  int32_t pUtoC = 0, pObrC = 0, pZivotu = 0, pCas = 0, pDohled = 0, pMana = 0, pPresnost = 0, pUtoC_Huma = 0,
          pUtoC_Anim = 0, pUtoC_Mach = 0, pUtoC_Unde = 0, pObrC_Stre = 0;
  int32_t bUtoc = 0, bObrC = 0, bZivotu = 0, bCas = 0, bDohled = 0, bMana = 0, bUtoC_Huma = 0, bUtoC_Anim = 0,
          bUtoC_Mach = 0, bUtoC_Unde = 0, bObrC_Stre = 0;
  int32_t poison_dmg = 0;
  uint32_t tag = 0;
  // The weakening of repeated purchases in per cent; no column or member sets it, so as loaded
  // every factor is 1.
  int32_t RepeatPercent = 0;
  int32_t Only_one = 0;
  int32_t cena_bodu = 3;
  int32_t not_shots = 0;
  int32_t Id_Vliv = 0;
  int32_t id_ex_perk = 0;
};

class cVlivType : public ScriptAutomaticBodkable {
public:
  int32_t Id = 0;
  std::string Name;
  std::string IkonFile;
  std::string HintPost, ShortName;
  int32_t HotKey = 0;
  int32_t Dosah = 0;
  uint8_t use_you = 0, use_enemy = 0, use_human = 0, use_animal = 0, use_machin = 0, use_undead = 0;
  int32_t bUtoc = 0, bUtoC_Huma = 0, bUtoC_Anim = 0, bUtoC_Mach = 0, bUtoC_Unde = 0, bObrC = 0,
          bObrC_Stre = 0;
  int32_t bDoba_Zivo = 0, bDoba_Many = 0;
  int32_t bCas = 0;
  int32_t pUtoc = 0, pUtoC_Huma = 0, pUtoC_Anim = 0, pUtoC_Mach = 0, pUtoC_Unde = 0, pObrC = 0,
          pObrC_Stre = 0;
  int32_t pDoba_Zivo = 0, pDoba_Mana = 0;
  int32_t pCas = 0;
  uint8_t Color_R = 0, Color_G = 0, Color_B = 0;
  uint8_t NoVisible = 0;
  uint8_t Detector = 0;
};

class cRestoreType : public ScriptAutomaticBodkable {
public:
  int32_t Id = 0;
  std::string Name;
  std::string IkonFile;
  std::string HintPost, ShortName;
  int32_t HotKey = 0;
  int32_t Cena = 0;
  int32_t Cena_Surov = 0;
  int32_t Doba = 0; // minutes; the restoration code turns them into seconds
  int32_t Sloupec = 0;
  int32_t Id_Build1 = 0, Id_Build2 = 0, Id_Build3 = 0;
  int32_t Id_Person1 = 0;
  int32_t Id_spell = 0;
  int32_t Id_Person = 0;
  int32_t Id_Build = 0;
  int32_t Get_Penize = 0;
  int32_t Get_Surovi = 0;
  uint8_t Auto_Run = 0;
};

// Empty the member map and bind the row's script members (an upgrade row's 34 with its native
// Research; a perk row's 31 with its native GetHint).
void RegisterUpgradeRowMembers(cUpgradeType* row);
void RegisterPerkRowMembers(cPerkType* row);

void LoadUpgradeTypes(cGame& game);
void LoadPerkTypes(cGame& game);
void LoadVlivTypes(cGame& game);
void LoadRestoreTypes(cGame& game);
