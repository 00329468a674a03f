// The truncating-rounding guard of the simulation: code that must compute the same floats on
// every computer of a network game runs with the floating-point unit set to round toward zero.
#pragma once

#include <cstdint>

// The guard as a pair of calls, for code that opens and closes it in different places: the
// first begin sets rounding toward zero, the matching last end restores the mode it found.
void BeginTruncatingRounding();
void EndTruncatingRounding();

// Sets rounding toward zero for its lifetime. Guards nest: only the outermost one saves the
// rounding mode of the moment and only the outermost one restores it.
class TruncatingRoundingGuard {
public:
  TruncatingRoundingGuard();
  ~TruncatingRoundingGuard();
  TruncatingRoundingGuard(const TruncatingRoundingGuard&) = delete;
  TruncatingRoundingGuard& operator=(const TruncatingRoundingGuard&) = delete;

  // Guards alive at the moment on the calling thread.
  static int32_t Depth();
};
