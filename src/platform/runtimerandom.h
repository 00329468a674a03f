// The C run-time's pseudo-random generator with the original platform's rule: the state moves
// as state * 214013 + 2531011 and each result is bits 16..30 of it (0..32767). Map loading and
// unloading seed it at fixed values, so its sequence is part of a map's content; the C
// library's own rand differs in range and sequence and is never used.
#pragma once

#include <cstdint>

constexpr int32_t kRuntimeRandMax = 32767;

void RuntimeSrand(uint32_t seed);
int32_t RuntimeRand();
// The state, which a seed of this value gives again (a saved game's continuation keeps it).
uint32_t RuntimeRandState();
