// Asking for a map cell's record ahead of its reads, for the path search's loops, which step
// between columns that lie 517 cells apart in memory.
#pragma once

#include "SGO/mapa.h"

#include <cstdint>

// Both ends of the cell's record (a record may straddle two cache lines), for a read soon after;
// changes nothing but the timing.
[[gnu::always_inline]] inline void PrefetchMapCell(const cMapa& map, int32_t x, int32_t y) {
  const char* cell = reinterpret_cast<const char*>(&map.Cell(x, y));
  __builtin_prefetch(cell);
  __builtin_prefetch(cell + sizeof(MapCell) - 1);
}
