// The check points a unit's own step records first, under the source name "units": the step,
// the unit's slot, and the values that say most of its state. The step records by these, and
// the check-point tool names the unit and the term of a record by them.
#pragma once

#include <cstdint>

inline constexpr const char* kUnitSyncSource = "units";

enum UnitStepRecord : uint16_t {
  kUnitRecordStep = 10700,       // value: the world's step; a unit's step begins
  kUnitRecordSlot = 10701,       // value: the unit's slot
  kUnitRecordSerial = 10702,     // value
  kUnitRecordExperience = 10704, // int
  kUnitRecordHitPoints = 10705,  // int: the current hit points
  kUnitRecordAnimation = 10706,  // int: the id of the animation shown
  kUnitRecordDirection = 10708,  // int
};

inline const char* UnitStepRecordName(uint16_t line) {
  switch (line) {
  case kUnitRecordSlot:
    return "slot";
  case kUnitRecordSerial:
    return "serial";
  case kUnitRecordExperience:
    return "experience";
  case kUnitRecordHitPoints:
    return "hit points";
  case kUnitRecordAnimation:
    return "animation";
  case kUnitRecordDirection:
    return "direction";
  default:
    return nullptr;
  }
}
