// Spells: rows of "DATA/spell.dbf" with their costs, range, targets and effects on units, the
// experience a cast gives and the behaviour object chosen by the row's Id.
#pragma once

#include "Kelmarod/kouzlo.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <memory>
#include <string>

class cGame;
struct sEffectDefinition;

class cSpellType : public ScriptAutomaticBodkable {
public:
  cSpellType();
  ~cSpellType() override;

  // Whether the unit in the caster slot may cast the spell at cell (x, y), or on the unit in the
  // target slot when that is not 0. Only a bad target refuses: a cast that lacks mana, is not
  // ready or is out of range passes here and fails later. No caster, a slot outside the unit
  // table or a spell without behaviour refuses. The slots are not checked for live units.
  bool CanCastSpell(int32_t x, int32_t y, int32_t casterSlot, int32_t targetSlot);
  // The area test of the spell cast at cell (x, y): whether it affects the unit, a live soldier
  // within the squared grid distance maxDistance2 of the cell (a building counts from its
  // centre) whom the spell's player, enemy and kind flags admit. Flyers and units of neutral
  // players are never affected.
  bool SpellCanAffectUnit(int32_t x, int32_t y, const cUnit* caster, const cUnit* unit, int32_t maxDistance2) const;
  // Deletes the behaviour object.
  void FreeBehaviour() { Behaviour.reset(); }

  int32_t Id = 0;
  std::string Name;
  std::string IkonFile;
  std::string HintPost;
  std::string ShortName;
  int32_t HotKey = 0;
  sEffectDefinition* ShotEffect = nullptr;
  sEffectDefinition* TargetEffect = nullptr;
  int32_t DOSTREL = 0;
  int32_t Mana = 0;
  int32_t Doba = 0;
  int32_t Cena = 0;
  int32_t Cena_Surov = 0;
  uint8_t V_ONE = 1;
  int32_t V_CIRCLE = 0;
  int32_t V_S_CIRCLE = 0;
  uint8_t P_PLAYER = 0, P_ENEMY = 0, P_HUMANOID = 0, P_ANIMAL = 0, P_MACHINE = 0, P_UNDEATH = 0;
  int32_t U_UTOC = 0, U_OBRC = 0, U_RYCH = 0, U_ZIVOTU = 0;
  uint8_t U_NOVISIBL = 0;
  uint32_t TAG = 0; // during a game: the person type chosen for the spell
  int32_t Id_Person1 = 0, Id_Person2 = 0, Id_Person3 = 0;
  int32_t Uroven = 0;
  int32_t Rasy = 0;
  int32_t Attack = 0;
  int32_t auto_use = 0;
  int32_t Sloupec = 0;
  uint8_t interier_n = 0;
  int32_t cena_bodu = 0;
  int32_t Sid_male = 0, Sid_female = 0;
  int32_t CastExperience = 0;
  std::unique_ptr<cSpellBehaviour> Behaviour;
};

// The squared grid distance from the unit (a building from its own position) to the cell, by
// which the spells measure their areas.
int32_t SpellAreaDistance2(const cUnit& unit, int32_t x, int32_t y);

// Empties the member map and binds the spell's script members.
void RegisterSpellRowMembers(cSpellType* row);

// The experience a cast of the spell gives: Mana / 4 truncated for the Ids 1, 2, 7, 10, 12, 14,
// 20, 21 and those above 42, 0 for the others.
int32_t SpellCastExperience(int32_t id, int32_t mana);

void LoadSpellTypes(cGame& game);
