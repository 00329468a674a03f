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

// The sound's own generator, for the choices that only change what is heard (the variant of a
// sound id, a shuffled playlist's next track): the same rule with a state of its own, never
// seeded by the game. Whatever plays, and whether sound is on at all, the generator the game
// draws from moves alike, so a match takes the same course on every computer.
int32_t SoundRand();
