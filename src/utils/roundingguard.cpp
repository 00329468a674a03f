// The nesting count and the saved rounding mode of the truncating-rounding guard, one per thread.
#include "utils/roundingguard.h"

#include <cfenv>

namespace {
thread_local int32_t gDepth = 0;
thread_local int gSavedMode = FE_TONEAREST;
} // namespace

void BeginTruncatingRounding() {
  if (gDepth++ == 0) {
    gSavedMode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
  }
}

void EndTruncatingRounding() {
  if (gDepth == 0)
    return; // an end without its beginning changes nothing
  if (--gDepth == 0)
    std::fesetround(gSavedMode);
}

TruncatingRoundingGuard::TruncatingRoundingGuard() { BeginTruncatingRounding(); }

TruncatingRoundingGuard::~TruncatingRoundingGuard() { EndTruncatingRounding(); }

int32_t TruncatingRoundingGuard::Depth() { return gDepth; }
