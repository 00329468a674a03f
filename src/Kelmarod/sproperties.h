// The property block of a person: attack, defence, hit points, mana and the other values that
// a person type carries once and a soldier and a stored hero twice (current and base values).
#pragma once

#include "utils/serializable.h"

#include <cstdint>
#include <string>

class sProperties : public cSerializable {
public:
  static constexpr int kPropertyCount = 25;
  // The raw-material price, the one property the saved form leaves out.
  static constexpr int kRawMaterialPrice = 7;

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
  uint8_t invisible = 0;    // "NoVisible"
  uint8_t visibilityOverride = 0;
};
