// The behaviour objects of the spells: one per spell row, of a class chosen by the row's Id,
// knowing how the spell is aimed (the target word), checked and cast, and holding the random
// generator that the spell's casts draw from. Cast runs on every computer of a network game, so
// it depends only on simulated state and records its decisions as "kouzlo" check points. The
// checks and the common first half of a cast are in kouzlo.cpp, the casts that fire shots and
// deal damage in kouzlocasts.cpp.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>
#include <memory>

class cHouse;
class cShot;
class cSpellType;
class cUnit;

// The source name under which the spells record their check points.
inline constexpr const char* kKouzloSyncSource = "kouzlo";

// The answers of a spell's cast checks (SpellCastResult).
enum SpellCastCheck : int32_t {
  kCastAllowed = 0,
  kCastNoMana = 1,
  kCastNotReady = 2,
  kCastBadTarget = 3,
  kCastOutOfRange = 4,
};

// The target word: high 16 bits non-zero give a map position (x | y << 16), else the low 16 bits
// are a unit slot. A position on row 0 therefore reads as a unit slot.
inline bool IsPositionTarget(uint32_t word) { return (word >> 16) != 0; }
inline MapCoord TargetPosition(uint32_t word) {
  return MapCoord{static_cast<int32_t>(word & 0xFFFFu), static_cast<int32_t>(word >> 16)};
}
inline uint32_t PackTargetCell(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16);
}
// The unit of the word's low 16 bits; none for slot 0 and for slots past the unit records, which
// orders from peers, saved games and scripts may carry.
cUnit* TargetWordUnit(uint32_t word);

// The lift of a cell in view units: 4 per terrain level, the same on every computer and at every
// zoom; 0 off the map.
int32_t CellLift(int32_t x, int32_t y);
// The terrain height level of a cell, 0 off the map.
int32_t CellLevel(int32_t x, int32_t y);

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

  // The direction 0..7 from the caster's cell to the target cell, 255 when they coincide.
  virtual uint8_t GetCastDirection(cUnit* caster, uint32_t target, uint32_t argument);
  virtual MapCoord GetTargetCell(cUnit* caster, uint32_t target, uint32_t argument);
  virtual cUnit* GetTargetUnit(cUnit* caster, uint32_t target, uint32_t argument);
  // The checks: a SpellCastCheck code. The base refuses every target.
  virtual int32_t CanCastAtPosition(cUnit* caster, MapCoord position);
  virtual int32_t CanCastOnUnit(cUnit* caster, cUnit* target);
  virtual int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument);
  // Checks again, pays and makes the effect; the base does nothing.
  virtual void Cast(cUnit* caster, uint32_t target, uint32_t argument);
  virtual bool CanTargetUnit() const { return false; }
  virtual bool CanTargetGround() const { return false; }

  // NextCastTime again from the game time and the soldier's spell period.
  static void SetNextCastTime(cUnit* caster);

  cSpellType* row;
  uint32_t seed = 16383;
  uint32_t initialSeed = 16383;

protected:
  // The standard tests: kCastAllowed when passed, else their code.
  static bool Alive(const cUnit* caster);
  // Whether the caster's owner may make one more unit.
  static bool Room(const cUnit* caster);
  // The target cell within DOSTREL of the caster's cell (exactly DOSTREL is within).
  int32_t Range(const cUnit* caster, MapCoord target) const;
  // Form A: the building part's mana when there is one, else the soldier's.
  int32_t ManaA(const cUnit* caster) const;
  // Form B: the building part's mana, then the soldier's.
  int32_t ManaB(const cUnit* caster) const;
  // Form C: the soldier's mana.
  int32_t ManaC(const cUnit* caster) const;
  // The game time below NextCastTime. A caster without a soldier part is always ready.
  static int32_t Ready(const cUnit* caster);
  // Mana form A and Ready; Range, form A and Ready: the tests most classes end with.
  int32_t ManaAReady(const cUnit* caster) const;
  int32_t RangeManaReady(const cUnit* caster, MapCoord target) const;
  // The building part's mana when there is one; else the soldier's mana and Ready.
  int32_t ManaOfBuildingOrReady(const cUnit* caster) const;

  // The check point lines of the common first half of a cast; 0 where the class records none
  // (no failed line: the check is made but not recorded; no building line: no building payment;
  // no int lines: the three values are not recorded).
  struct CastLines {
    uint16_t gone = 0;
    uint16_t failed = 0;
    uint16_t building = 0;
    uint16_t soldier = 0;
    uint16_t ints = 0; // the first of three consecutive lines
    bool price = false;
    bool pays = true; // false: nothing is charged and NextCastTime stays
  };
  // The common first half: false (nothing charged) when the caster is gone or its check fails at
  // cast time; else the payment, the experience, the next cast time and, for the classes that
  // charge it, the price are done.
  bool BeginCast(cUnit* caster, uint32_t target, uint32_t argument, const CastLines& lines);
  // What a class does once its check has passed at cast time and before anything is charged.
  virtual void OnCastChecked(cUnit*, uint32_t) {}
  // Cena and Cena_Surov from the caster's owner, each floored at 0.
  void ChargePrice(const cUnit* caster) const;
};

// Unit classes: the target word is a unit slot; its cell is the target cell. CanCastOnUnit
// asks CanCast with the unit's slot unless the class checks there itself.
class cUnitSpell : public cSpellBehaviour {
public:
  using cSpellBehaviour::cSpellBehaviour;
  MapCoord GetTargetCell(cUnit* caster, uint32_t target, uint32_t argument) override;
  cUnit* GetTargetUnit(cUnit* caster, uint32_t target, uint32_t argument) override;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  bool CanTargetUnit() const override { return true; }
};

// Ground classes: the target word is a position, checked by CanCastAtPosition; a unit target
// is checked at its cell.
class cGroundSpell : public cSpellBehaviour {
public:
  using cSpellBehaviour::cSpellBehaviour;
  MapCoord GetTargetCell(cUnit* caster, uint32_t target, uint32_t argument) override;
  cUnit* GetTargetUnit(cUnit* caster, uint32_t target, uint32_t argument) override;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  bool CanTargetGround() const override { return true; }

protected:
  // Whether GetTargetUnit answers the unit of the word's low 16 bits (no caller asks).
  bool answersWordUnit = false;
  // Whether every unit target is refused.
  bool refusesUnits = false;
};

// Self classes: the caster is the target unit; the check ignores the position.
class cSelfSpell : public cGroundSpell {
public:
  using cGroundSpell::cGroundSpell;
  cUnit* GetTargetUnit(cUnit* caster, uint32_t target, uint32_t argument) override;
  bool CanTargetUnit() const override { return true; }
  bool CanTargetGround() const override { return false; }
};

// Dual classes: the target word decides; a position is used as it is, a unit slot gives the unit
// and its cell.
class cDualSpell : public cSpellBehaviour {
public:
  using cSpellBehaviour::cSpellBehaviour;
  MapCoord GetTargetCell(cUnit* caster, uint32_t target, uint32_t argument) override;
  cUnit* GetTargetUnit(cUnit* caster, uint32_t target, uint32_t argument) override;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  bool CanTargetUnit() const override { return true; }
  bool CanTargetGround() const override { return true; }

protected:
  // Whether a building target is aimed at its centre cell rather than its own cell.
  bool aimsAtCentre = false;
};

// Healing.
class cSpellType1 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The area spells that mark the units around a cell.
class cSpellType2 : public cGroundSpell {
public:
  explicit cSpellType2(cSpellType* spell) : cGroundSpell(spell) { answersWordUnit = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// Raising a body into a person.
class cSpellType3 : public cGroundSpell {
public:
  explicit cSpellType3(cSpellType* spell) : cGroundSpell(spell) { refusesUnits = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The weather spells that need no more than the standard tests.
class cSpellType4 : public cGroundSpell {
public:
  using cGroundSpell::cGroundSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
class cSpellType6 : public cSpellType4 {
public:
  using cSpellType4::cSpellType4;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
class cSpellType8 : public cSpellType4 {
public:
  using cSpellType4::cSpellType4;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The summoning spells: the person type their shot creates.
class cSpellType5 : public cGroundSpell {
public:
  cSpellType5(cSpellType* spell, int32_t person) : cGroundSpell(spell), summonPerson(person) {}
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  int32_t summonPerson;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The straight missile, at a unit (a building at its centre cell) or a cell.
class cSpellType9 : public cDualSpell {
public:
  explicit cSpellType9(cSpellType* spell) : cDualSpell(spell) { aimsAtCentre = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The temporary copy of a friendly soldier.
class cSpellType11 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// A spell laid on one soldier.
class cSpellType13 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// Turning a tree into a person.
class cSpellType17 : public cGroundSpell {
public:
  explicit cSpellType17(cSpellType* spell) : cGroundSpell(spell) { refusesUnits = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// A summons at the nearest cell where a person of type 8 can stand.
class cSpellType18 : public cGroundSpell {
public:
  explicit cSpellType18(cSpellType* spell) : cGroundSpell(spell) { refusesUnits = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The damage field.
class cSpellType19 : public cGroundSpell {
public:
  using cGroundSpell::cGroundSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The ballistic missile from the caster, at a unit's own cell or a cell.
class cSpellType23 : public cDualSpell {
public:
  using cDualSpell::cDualSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The ballistic missile at a cell.
class cSpellType25 : public cGroundSpell {
public:
  using cGroundSpell::cGroundSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// Destroying a building next to the caster.
class cSpellType26 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The mana drain with a ring of missiles around the caster.
class cSpellType27 : public cSelfSpell {
public:
  using cSelfSpell::cSelfSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
  bool CanTargetUnit() const override { return false; }
  bool CanTargetGround() const override { return true; }
};
// Taking over a unit.
class cSpellType28 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void OnCastChecked(cUnit* caster, uint32_t target) override;
};
// The shape changes and the toggle on the caster itself.
class cSpellType29 : public cSelfSpell {
public:
  using cSelfSpell::cSelfSpell;
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
class cSpellType30 : public cSpellType29 {
public:
  using cSpellType29::cSpellType29;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
class cSpellType32 : public cSpellType29 {
public:
  using cSpellType29::cSpellType29;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The light around the caster.
class cSpellType31 : public cGroundSpell {
public:
  explicit cSpellType31(cSpellType* spell) : cGroundSpell(spell) {
    answersWordUnit = true;
    refusesUnits = true;
  }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// Raising a building of the caster's town.
class cSpellType34 : public cGroundSpell {
public:
  explicit cSpellType34(cSpellType* spell) : cGroundSpell(spell) {
    answersWordUnit = true;
    refusesUnits = true;
  }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// The tower change; a building target is checked at its centre cell.
class cSpellType38 : public cGroundSpell {
public:
  explicit cSpellType38(cSpellType* spell) : cGroundSpell(spell) { answersWordUnit = true; }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord position) override;
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
};
// Converting a hostile soldier.
class cSpellType39 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void OnCastChecked(cUnit* caster, uint32_t target) override;
};
// Turning an own human of the race of the person type TAG into that type.
class cSpellType40 : public cUnitSpell {
public:
  using cUnitSpell::cUnitSpell;
  int32_t CanCast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void Cast(cUnit* caster, uint32_t target, uint32_t argument) override;
  void OnCastChecked(cUnit* caster, uint32_t target) override;
};

// The behaviour of a spell Id: none for 20 and for Ids above 42.
std::unique_ptr<cSpellBehaviour> CreateSpellBehaviour(cSpellType* row, int32_t id);

// The first active shot in list order that lies on the cell and still carries a body (not of
// definition 106); none when there is none.
cShot* FindBodyShotAt(MapCoord p);
// The cell where a person of type 8 can stand for a summons aimed at p: p itself, else the first
// cell of a spreading search drawn from a generator that starts afresh at every call; false when
// the spread passes twice the map's larger side without one.
bool FindStandingCell(MapCoord p, MapCoord& found);
// The free cell nearest to the soldier, in its 5 x 5 neighbourhood, where a copy of it may stand:
// inside the inner area and in neither the soldier's row nor its column; the candidates are
// recorded as check points when asked.
bool FindCopyCell(const cUnit& original, MapCoord& found, bool record);

// The damage field of spell row 19 at cell (x, y), its shot's source the caster (none for a
// destroyed map thing): a timer of the row's duration that ends the shot, the shot of the row's
// target effect and an area damage on it.
void CreateDamageAreaEffect(cUnit* caster, int32_t x, int32_t y);
