// The program's one pseudo-random generator, with the rule of the original C run-time (seed times
// 214013 plus 2531011, 15-bit results), so that sequences match on every machine.
#pragma once

#include <cstdint>

namespace platform {

constexpr int32_t kRandMax = 32767;

// Sets the seed; the generator starts at seed 1.
void Srand(uint32_t seed);
// The next value, 0 to kRandMax.
int32_t Rand();

} // namespace platform
