// A walk of one of the world's unit lists (linked through cUnit::nextInList) that remembers the
// order it found. A list walk reads each unit's link before it knows the next address, so a
// walk over many units waits for one cache line after the other. With the order of the last
// walk at hand the next walk knows the addresses ahead: it can ask for the records a few units
// ahead, and it does not wait for a link before it works on the next unit.
//
// The remembered order is only a guess. Each unit's link is still read, before the unit's
// visit as a plain walk reads it (a visit may take the unit out of the list), and compared with
// the guess; from the first difference on the walk follows the links and remembers the order
// anew. So the units visited and their order are always those of the plain walk, however the
// list was changed in between (by the units' own calls or by hand).
#pragma once

#include "SGO/units.h"

#include <cstddef>
#include <vector>

class cUnitListOrder {
public:
  // Calls visit(unit) for every unit of the list from head on, in list order; each unit's link
  // is read before its visit. ahead(unit, stage) is a hint that must change nothing: it gets
  // the units that the remembered order puts further along, kFarAhead places ahead for stage 0
  // (the unit's own record) and kNearAhead places for stage 1 (what the unit points at, once
  // stage 0 has brought the unit near). The distances suit how much a visit reads.
  template <size_t kFarAhead, size_t kNearAhead, typename Visit, typename Ahead>
  void Walk(cUnit* head, Visit&& visit, Ahead&& ahead) {
    static_assert(kNearAhead < kFarAhead);
    const size_t known = order_.size();
    size_t i = 0;
    cUnit* unit = head;
    if (known != 0 && unit == order_[0]) {
      cUnit* const* order = order_.data();
      for (;;) {
        if (i + kFarAhead < known)
          ahead(order[i + kFarAhead], 0);
        if (i + kNearAhead < known)
          ahead(order[i + kNearAhead], 1);
        cUnit* const next = unit->nextInList;
        ++i;
        cUnit* guess = i < known ? order[i] : nullptr;
        const bool same = i < known && next == guess;
        visit(*unit);
        if (!same) {
          unit = next;
          break;
        }
        // The next unit's address comes from the remembered order, not from the link just read
        // (they are equal here): the compiler must not take one for the other, or each step
        // would wait for the link again.
        asm("" : "+r"(guess));
        unit = guess;
      }
    }
    order_.resize(i);
    for (; unit != nullptr;) {
      order_.push_back(unit);
      cUnit* const next = unit->nextInList;
      visit(*unit);
      unit = next;
    }
  }

private:
  std::vector<cUnit*> order_;
};
