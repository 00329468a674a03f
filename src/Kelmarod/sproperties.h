// The property block of a person: attack, defence, hit points, mana and the other values that
// a person type carries once and a soldier and a stored hero twice (current and base values).
#pragma once

#include "SGO/soldierchanges.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

// A property block's invisibility: a byte flag that raises the program's count of soldier
// changes whenever its value changes (a block made with the flag set counts as a change too).
// The game step's fading keeps each soldier's flag beside its unit and reads the soldier part
// again only after that count moved, so every write goes through this type.
class InvisibilityFlag {
public:
  InvisibilityFlag() = default;
  InvisibilityFlag(uint8_t value) : value_(value) {
    if (value_ != 0)
      NoteSoldierChange();
  }
  InvisibilityFlag(const InvisibilityFlag& other) : InvisibilityFlag(other.value_) {}
  InvisibilityFlag& operator=(const InvisibilityFlag& other) { return *this = other.value_; }
  InvisibilityFlag& operator=(uint8_t value) {
    if (value != value_) {
      value_ = value;
      NoteSoldierChange();
    }
    return *this;
  }
  operator uint8_t() const { return value_; }
  // The byte itself, for a script binding that writes it: the binding raises the count after a
  // write (see ScriptFlagVariable).
  uint8_t* Storage() { return &value_; }

private:
  uint8_t value_ = 0;
};

class sProperties : public cSerializable {
public:
  static constexpr int kPropertyCount = 25;
  // The slots the game code reads by name (the person table's columns, below).
  static constexpr int kAttack = 0;
  static constexpr int kDefence = 1;
  // Hit points: the current value in the current block, the maximum in the base block.
  static constexpr int kHitPoints = 2;
  static constexpr int kSpeed = 3;
  static constexpr int kSight = 4;
  // The raw-material price, the one property the saved form leaves out.
  static constexpr int kRawMaterialPrice = 7;
  static constexpr int kMana = 10;
  static constexpr int kManaPeriod = 11;
  static constexpr int kMaxRange = 14;
  static constexpr int kAim = 15;
  // The attack bonuses against humans, animals, machines and the undead.
  static constexpr int kBonusHuman = 16;
  static constexpr int kBonusAnimal = 17;
  static constexpr int kBonusMachine = 18;
  static constexpr int kBonusUndead = 19;
  // The defence against shots.
  static constexpr int kShotDefence = 20;
  // What a worker carries home: money and raw material.
  static constexpr int kCarriedMoney = 21;
  static constexpr int kCarriedRawMaterial = 22;
  // The hit-point period "Doba_Zivot".
  static constexpr int kHitPointPeriod = 24;

  sProperties() { Reset(); }

  // Every value 0 except the hit-point gain, which is 1.
  void Reset();

  std::string GetTypeName() override { return "sProperties"; }
  // i32 version 1 (a value below 1 read leaves the block as it was), properties 0-6, 8-24, the
  // hit-point gain, bool invisible, byte visibility override, bleeding and poison damage.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new sProperties; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  // In the order of the person table's columns, from the attack "UtoC" to the hit-point
  // period "Doba_Zivot"; 11 is the mana period "Doba_Many".
  int32_t properties[kPropertyCount] = {};
  int32_t hitPointGain = 1; // per hit-point period; negative values are lost
  int32_t bleeding = 0;     // wound points still to bleed
  int32_t poisonDamage = 0; // "Poison_Dmg"
  InvisibilityFlag invisible; // "NoVisible"
  NotedField<uint8_t> visibilityOverride = 0;
};
