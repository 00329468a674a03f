// A value with the initial value it returns to: a level start or a reload sets the current
// value back without knowing what it started as.
#pragma once

#include <cstdint>

struct ResettableValue {
  uint32_t current = 0;
  uint32_t initial = 0;

  // Both values become v; v = 4294967295 (-1) instead brings the initial value back.
  void Set(uint32_t v) {
    if (v != 0xFFFFFFFFu)
      current = initial = v;
    else
      current = initial;
  }
};
