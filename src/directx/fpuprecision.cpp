// The drawing code's names for the one truncating-rounding guard of the engine.
#include "directx/fpuprecision.h"

#include "utils/roundingguard.h"

void BeginFpuPrecision() { BeginTruncatingRounding(); }

void EndFpuPrecision() { EndTruncatingRounding(); }
