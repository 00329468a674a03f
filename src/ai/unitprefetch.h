// Asking for the lines of a unit record from memory before the computer player's passes read
// them. A unit is 3.8 KB and the passes read a few fields on lines far apart, of units that lie
// anywhere in the unit table, so a pass over a list of units otherwise waits for memory at
// nearly every field of every unit in turn. A pass walking a list asks for the unit's own lines
// some places ahead and for those of its soldier part a few places later, when the unit's
// pointer to it has arrived. Prefetches change nothing but the timing.
#pragma once

#include "Kelmarod/soldier.h"
#include "SGO/units.h"

// The fields the candidate test and the target choice read of a candidate unit.
[[gnu::always_inline]] inline void PrefetchCandidateUnit(const cUnit& unit) {
  __builtin_prefetch(&unit.cellX);
  __builtin_prefetch(&unit.flags16); // with the enemy list's mark
  __builtin_prefetch(&unit.building); // with the lifted mark, importance and distance record
  __builtin_prefetch(&unit.flags);
}
[[gnu::always_inline]] inline void PrefetchCandidateParts(const cUnit& unit) {
  if (const cSoldier* soldier = unit.soldier) {
    __builtin_prefetch(&soldier->CurrentProps.properties[0]);
    __builtin_prefetch(&soldier->CurrentProps.invisible); // with the owner and the person row
  }
}

// The fields the scoring reads of a listed enemy.
[[gnu::always_inline]] inline void PrefetchScoredUnit(const cUnit& unit) {
  __builtin_prefetch(&unit.cellX);
  __builtin_prefetch(&unit.building); // with the holder, importance and distance record
  __builtin_prefetch(&unit.flags);
  __builtin_prefetch(&unit.AdjacentScanner); // with the threat bonus
}
[[gnu::always_inline]] inline void PrefetchScoredParts(const cUnit& unit) {
  if (const cSoldier* soldier = unit.soldier) {
    __builtin_prefetch(&soldier->CurrentProps.properties[0]);
    __builtin_prefetch(&soldier->CurrentProps.properties[19]);
    __builtin_prefetch(&soldier->CurrentProps.invisible); // with the person row
  }
}
