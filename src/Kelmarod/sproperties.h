// The property block of a person type and of a soldier: the numbered combat and economy values
// that the person table fills and the soldier part keeps as base and current values.
#pragma once

#include <cstdint>

struct sProperties {
  static constexpr int kSlots = 25;

  int32_t slots[kSlots] = {};
  int32_t slot26 = 1;
  int32_t damageTaken = 0;  // the soldier's damage-taken counter (current block)
  int32_t poisonDamage = 0; // Poison_Dmg
  bool invisible = false;   // NoVisible
  uint8_t visibility = 0;   // the visibility level

  // All zero, the 26th slot 1.
  void Reset() { *this = sProperties(); }
};
