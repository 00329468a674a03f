// The nesting count and the saved rounding mode of the truncating-rounding guard.
#include "utils/roundingguard.h"

#include <cfenv>

namespace {
int32_t gDepth = 0;
int gSavedMode = FE_TONEAREST;
} // namespace

TruncatingRoundingGuard::TruncatingRoundingGuard() {
  if (gDepth++ == 0) {
    gSavedMode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
  }
}

TruncatingRoundingGuard::~TruncatingRoundingGuard() {
  if (--gDepth == 0)
    std::fesetround(gSavedMode);
}

int32_t TruncatingRoundingGuard::Depth() { return gDepth; }
