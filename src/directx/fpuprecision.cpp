// The nested floating-point guard.
#include "directx/fpuprecision.h"

#include <cfenv>

namespace {
thread_local int gFpuNesting = 0;
thread_local std::fenv_t gSavedEnvironment;
} // namespace

void BeginFpuPrecision() {
  if (gFpuNesting++ == 0) {
    std::fegetenv(&gSavedEnvironment);
    std::fesetround(FE_TOWARDZERO);
  }
}

void EndFpuPrecision() {
  if (gFpuNesting == 0)
    return;
  if (--gFpuNesting == 0)
    std::fesetenv(&gSavedEnvironment);
}
