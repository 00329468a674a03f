// Where the lock step records its check points: its source name and the position of each check
// point in it, with the name of what it records. The step records by these, and the check-point
// tool reads ticks, slots and checksum terms from a file by them.
#pragma once

#include <cstdint>

namespace net {

inline constexpr const char* kLockStepSyncSource = "net/lockstep";

enum LockStepRecord : uint16_t {
  kRecordTick = 1,          // int: the tick a step starts producing
  kRecordPresent = 2,       // int: a computer present in the step
  kRecordRelationTable = 3, // mark: a relation table applied
  kRecordDeparted = 4,      // int: a departed computer's unit removed
  kRecordFreedSlot = 5,     // int: a slot marked free
  kRecordSlotInUse = 6,     // bool: a slot's in-use flag
  // The checksum, per living unit: the slot first.
  kRecordSlot = 10,           // int
  kRecordSoldierPart = 11,    // value: 1 with a soldier part, else 0
  kRecordHitPoints = 12,      // int
  kRecordAttack = 13,         // int
  kRecordDefence = 14,        // int
  kRecordMana = 15,           // int
  kRecordSpeed = 16,          // int
  kRecordBleeding = 17,       // int
  kRecordPoisoned = 18,       // int: 1 while poison damage is not 0
  kRecordCellX = 19,          // int
  kRecordCellY = 20,          // int
  kRecordAnimation = 21,      // int: the id of the current animation record
  kRecordSerial = 22,         // int
  kRecordHeight = 23,         // float: an air soldier's height
  kRecordBuildingPart = 30,   // value: 1 with a building part, else 0
  kRecordMaxHitPoints = 31,   // int
  kRecordDamage = 32,         // int
  kRecordBuildPercent = 33,   // int
  kRecordBuildCounter = 34,   // int
  kRecordBuildingSerial = 35, // int
};

struct LockStepRecordName {
  uint16_t line;
  const char* name;
};

inline constexpr LockStepRecordName kLockStepRecordNames[] = {
    {kRecordTick, "tick"},
    {kRecordPresent, "present computer"},
    {kRecordRelationTable, "relation table"},
    {kRecordDeparted, "departed unit"},
    {kRecordFreedSlot, "freed slot"},
    {kRecordSlotInUse, "slot in use"},
    {kRecordSlot, "slot"},
    {kRecordSoldierPart, "soldier part"},
    {kRecordHitPoints, "hit points"},
    {kRecordAttack, "attack"},
    {kRecordDefence, "defence"},
    {kRecordMana, "mana"},
    {kRecordSpeed, "speed"},
    {kRecordBleeding, "bleeding"},
    {kRecordPoisoned, "poisoned"},
    {kRecordCellX, "cell x"},
    {kRecordCellY, "cell y"},
    {kRecordAnimation, "animation"},
    {kRecordSerial, "serial"},
    {kRecordHeight, "height"},
    {kRecordBuildingPart, "building part"},
    {kRecordMaxHitPoints, "maximum hit points"},
    {kRecordDamage, "damage"},
    {kRecordBuildPercent, "construction percentage"},
    {kRecordBuildCounter, "construction counter"},
    {kRecordBuildingSerial, "building serial"},
};

// The name of a record position of the step; null for none.
inline const char* LockStepRecordName(uint16_t line) {
  for (const auto& record : kLockStepRecordNames)
    if (record.line == line)
      return record.name;
  return nullptr;
}

} // namespace net
