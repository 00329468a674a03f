// Hero types (a person type as body, retinue, price, perks, spells and portrait) and item types
// (equipment with its bonuses), rows of "DATA/hero.dbf" and "DATA/items.dbf".
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>
#include <memory>
#include <string>

class cGame;
class cPersonType;
struct cRaceType;

class cHeroType : public ScriptAutomaticBodkable {
public:
  static constexpr int32_t kPerkCount = 20;
  static constexpr int32_t kSpellCount = 40;

  int32_t Id = 0;
  uint8_t Loaded = 0;
  std::string Name;
  std::string HintPost;
  std::string ShortName;
  int32_t HotKey = 0;
  cRaceType* Race = nullptr;
  cPersonType* Person = nullptr;
  std::string Face;
  int32_t Druzina = 0;
  int32_t Cena = 0;
  int32_t Perks[kPerkCount] = {};
  int32_t Spells[kSpellCount] = {};
  std::unique_ptr<std::string> On_Click;

private:
  friend void RegisterHeroRowMembers(cHeroType* row);
  int32_t NativeGetPerson(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};

class cItemType : public ScriptAutomaticBodkable {
public:
  // Empties the member map and binds the row's script members to its fields (and to the fields
  // of its race row); the table loader calls it once per row after reading the row.
  void RegisterMembers();

  int32_t Id = 0;
  std::string Name;
  std::string IkonFile;
  std::string HintPost;
  std::string text;
  std::string ShortName;
  int32_t HotKey = 0;
  cRaceType* Race = nullptr;
  int32_t UtoC = 0;
  int32_t OBRC = 0;
  int32_t CAS = 0;
  int32_t CAS_MOVE = 0;
  int32_t CAS_ATAK = 0;
  int32_t CAS_DEFE = 0;
  int32_t DOHLED = 0;
  int32_t Utoc_human = 0, Utoc_anima = 0, Utoc_machi = 0, Utoc_undea = 0;
  int32_t OBRC_strel = 0;
  int32_t CENA = 0;
  int32_t CENA_surov = 0;
  int32_t ruce = 0;
  uint32_t Tag = 0;
};

// Empty the member map and bind the row's script members.
void RegisterHeroRowMembers(cHeroType* row);
// Frees the hero row's click-script copy.
void FreeHeroRowBuffer(cHeroType* row);

// The numbers of a list text ("3,7,0,9"): the n-th runs of digits from n = 1 until the first 0,
// at most capacity of them; the entries past the list stay as they were.
void ReadNumberList(const std::string& text, int32_t* out, int32_t capacity);

// Fill the sized tables; each hero row also makes its person type a hero body.
void LoadHeroTypes(cGame& game);
void LoadItemTypes(cGame& game);
