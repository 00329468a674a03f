// The unit design record: a soldier's base properties, unspent points, perk uses, spell levels
// and the auras still to attach, as the interface and the soldier's script members change them.
// A change reaches the soldier on every computer through a unit-design creation request that
// carries a copy of the record.
#pragma once

#include "Kelmarod/sproperties.h"
#include "SGO/unithandle.h"

#include <cstdint>
#include <memory>

class SerialArchive;
class cSoldier;

// One owned array of the record, with the table row count it was allocated for.
struct UnitDesignArray {
  std::unique_ptr<int32_t[]> values;
  int32_t count = 0;

  // A zeroed array of n entries (none for n below 1).
  void Allocate(int32_t n);
  void Free();
  bool IsSet() const { return values != nullptr; }
};

class UnitDesign {
public:
  // The properties in their reset state, no points and no arrays.
  UnitDesign() = default;

  // Releases the three arrays; the properties and points stay.
  void Free();
  // A copy of another record: values, soldier and arrays.
  void CopyFrom(const UnitDesign& other);
  // Fills the record from a soldier: its base properties, its points, copies of its perk uses
  // and of its available spells, and no auras (zeroes at the influence count). The soldier's
  // unit becomes the owner.
  void FromUnit(const cSoldier& from);
  // Writes the record into a soldier: base properties, points, perk uses and available spells,
  // the current lives kept at their share of the maximum; attaches an aura of every influence
  // row of the table the list names to the soldier's unit, then recalculates the soldier.
  void ApplyToUnit(cSoldier& to) const;
  // Queues a copy of the record as a unit-design creation request for its owner, so that every
  // computer applies it; nothing while the owner is dead, its slot reused or none.
  void ToTemplate() const;
  // Whether the record was filled from this soldier (it has its arrays, and its owner is still
  // the soldier's live unit).
  bool Holds(const cSoldier& s) const;
  // Frees the arrays and allocates them zeroed at the current row counts of the perk, spell and
  // influence tables.
  void AllocateArrays();
  // The streamed record: the properties as an embedded object, the points and the entries of
  // the three arrays at the current table counts (the counts are not written). Loading frees the
  // arrays and allocates them anew first.
  void Serialize(SerialArchive& archive);

  sProperties properties;
  int32_t points = 0;
  UnitDesignArray perkUses;    // one entry per perk row: how often the perk was taken
  UnitDesignArray spellLevels; // one entry per spell row: 0 for a spell not learnt
  UnitDesignArray newAuras;    // influence rows to attach as auras, ended by the first 0
  // The unit of the soldier the record was filled from; a hero's level-up follows into the
  // record while it holds that hero. A handle, so that a dead owner or a reused slot is no
  // longer held and makes the next user load the record again.
  UnitHandle owner;
};

// The one record of the unit information paper's soldier.
extern UnitDesign gUnitDesign;
