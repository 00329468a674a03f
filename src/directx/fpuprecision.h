// The nested floating-point guard of the drawing code: truncating rounding from the first
// entry to the last exit, as the simulation and the stretching blit expect.
#pragma once

// Sets rounding toward zero on the first (outermost) entry and counts the nesting.
void BeginFpuPrecision();
// Restores the floating-point environment saved at the first entry on the last exit.
void EndFpuPrecision();

// Holds the guard for a scope.
class FpuPrecisionScope {
public:
  FpuPrecisionScope() { BeginFpuPrecision(); }
  ~FpuPrecisionScope() { EndFpuPrecision(); }
  FpuPrecisionScope(const FpuPrecisionScope&) = delete;
  FpuPrecisionScope& operator=(const FpuPrecisionScope&) = delete;
};
