// Where a check point falls in a run: the lock-step tick it was recorded in and, inside the
// tick's checksum or a unit's own step, the unit slot, with the name of the term. Read from the
// records in their order, by the source names and record positions of the lock step and the
// units; the check-point tool and the recorder's comparison with a reference stream name a
// difference by it. Header-only: the tool links no network code.
#pragma once

#include "SGO/unitsyncrecords.h"
#include "net/locksteprecords.h"
#include "utils/dbgsync.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

struct SyncPlace {
  int64_t tick = -1; // the tick the lock step was making; -1 before the first
  int32_t slot = -1; // the unit slot inside the checksum or a unit's step; -1 outside

  // Moves on past one record of the source.
  void Pass(std::string_view source, uint16_t kind, uint16_t line, uint32_t value) {
    if (source == kLockStepSyncSource) {
      if (line == kRecordTick && kind == kSyncInt) {
        tick = static_cast<int32_t>(value);
        slot = -1;
      } else if (line == kRecordSlot && kind == kSyncInt) {
        slot = static_cast<int32_t>(value);
      } else if (line < kRecordSlot) {
        slot = -1;
      }
    } else if (source == kUnitSyncSource) {
      // What a unit's own step records up to the next unit's step or the checksum goes with
      // its slot.
      if (line == kUnitRecordStep)
        slot = -1;
      else if (line == kUnitRecordSlot)
        slot = static_cast<int32_t>(value);
    }
  }

  // "tick T" (or "before the first tick"), with ", slot S" and the term's name inside the
  // checksum and in a unit's own step, for a record of the source at the line passed last.
  static std::string Describe(int64_t tick, int32_t slot, std::string_view source, uint16_t line) {
    std::string text = tick < 0 ? std::string("before the first tick") : "tick " + std::to_string(tick);
    if (slot >= 0) {
      text += ", slot " + std::to_string(slot);
      const char* term = source == kLockStepSyncSource ? LockStepRecordName(line)
                         : source == kUnitSyncSource   ? UnitStepRecordName(line)
                                                       : nullptr;
      if (term != nullptr)
        text += ", " + std::string(term);
    }
    return text;
  }
  std::string Describe(std::string_view source, uint16_t line) const { return Describe(tick, slot, source, line); }
};

} // namespace net
