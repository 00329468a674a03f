// The behaviour objects of the spells: one per spell row, of a class chosen by the row's Id,
// holding the row and the random generator that the spell's casts draw from. What each class
// does when cast comes with the spell code.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>
#include <memory>

class cSpellType;
class cUnit;

// The answers of a spell's cast checks; any other value allows the cast.
enum SpellCastCheck : int32_t {
  kCastNoMana = 1,
  kCastNotReady = 2,
  kCastBadTarget = 3,
  kCastOutOfRange = 4,
};

class cSpellBehaviour {
public:
  explicit cSpellBehaviour(cSpellType* spell) : row(spell) {}
  virtual ~cSpellBehaviour() = default;

  // One step of the generator: seed x 214013 + 2531011, giving bits 16 to 30.
  int32_t NextRandom() {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 32767u);
  }
  // The level start: the sequence restarts.
  void ResetSeed() { seed = initialSeed; }

  // Whether the caster may cast the spell at a cell, or on a unit: a SpellCastCheck code, or
  // another value when the cast is allowed. The checks of each spell class come with its cast
  // code; a class without checks of its own allows every cast.
  virtual int32_t CanCastAtPosition(cUnit* caster, MapCoord position);
  virtual int32_t CanCastOnUnit(cUnit* caster, cUnit* target);

  cSpellType* row;
  uint32_t seed = 16383;
  uint32_t initialSeed = 16383;
};

#define MOK_SPELL_BEHAVIOUR(N)                                                                               \
  class cSpellType##N : public cSpellBehaviour {                                                             \
  public:                                                                                                    \
    using cSpellBehaviour::cSpellBehaviour;                                                                  \
  };
MOK_SPELL_BEHAVIOUR(1)
MOK_SPELL_BEHAVIOUR(2)
MOK_SPELL_BEHAVIOUR(3)
MOK_SPELL_BEHAVIOUR(4)
MOK_SPELL_BEHAVIOUR(6)
MOK_SPELL_BEHAVIOUR(8)
MOK_SPELL_BEHAVIOUR(9)
MOK_SPELL_BEHAVIOUR(11)
MOK_SPELL_BEHAVIOUR(13)
MOK_SPELL_BEHAVIOUR(17)
MOK_SPELL_BEHAVIOUR(18)
MOK_SPELL_BEHAVIOUR(19)
MOK_SPELL_BEHAVIOUR(23)
MOK_SPELL_BEHAVIOUR(25)
MOK_SPELL_BEHAVIOUR(26)
MOK_SPELL_BEHAVIOUR(27)
MOK_SPELL_BEHAVIOUR(28)
MOK_SPELL_BEHAVIOUR(29)
MOK_SPELL_BEHAVIOUR(30)
MOK_SPELL_BEHAVIOUR(31)
MOK_SPELL_BEHAVIOUR(32)
MOK_SPELL_BEHAVIOUR(34)
MOK_SPELL_BEHAVIOUR(38)
MOK_SPELL_BEHAVIOUR(39)
MOK_SPELL_BEHAVIOUR(40)
#undef MOK_SPELL_BEHAVIOUR

// The summoning spells: the person type their shot creates.
class cSpellType5 : public cSpellBehaviour {
public:
  cSpellType5(cSpellType* spell, int32_t person) : cSpellBehaviour(spell), summonPerson(person) {}
  int32_t summonPerson;
};

// The behaviour of a spell Id: none for 20 and for Ids above 42.
std::unique_ptr<cSpellBehaviour> CreateSpellBehaviour(cSpellType* row, int32_t id);
