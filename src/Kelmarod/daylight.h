// The daylight percentage that scales sight ranges: the light of the calendar's hour as the
// hour-light table gives it, twelve hours later for the undead, always 100 for machines, and the
// night value in light mode 1. cGame::ScaleByDaylight and the batch sight test share it.
#pragma once

#include <cstdint>

class cGameTimers;
class cPersonType;

// The percentage for a unit of the person type (none for a building or a plain unit) at the
// timers' calendar and light mode.
int32_t DaylightPercentFor(const cGameTimers& timers, const cPersonType* row);

// A value scaled by a percentage, truncated toward zero.
inline int32_t ScaleByPercent(int32_t value, int32_t percent) {
  return static_cast<int32_t>(static_cast<int64_t>(value) * percent / 100);
}
