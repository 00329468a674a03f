// The run-time generator's state (main thread only), and the sound's own generator beside it.
#include "platform/runtimerandom.h"

namespace {
uint32_t gState = 1;
uint32_t gSoundState = 1;

int32_t Next(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}
} // namespace

void RuntimeSrand(uint32_t seed) { gState = seed; }

uint32_t RuntimeRandState() { return gState; }

int32_t RuntimeRand() { return Next(gState); }

int32_t SoundRand() { return Next(gSoundState); }
