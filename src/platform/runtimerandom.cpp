// The run-time generator's state (main thread only).
#include "platform/runtimerandom.h"

namespace {
uint32_t gState = 1;
}

void RuntimeSrand(uint32_t seed) { gState = seed; }

uint32_t RuntimeRandState() { return gState; }

int32_t RuntimeRand() {
  gState = gState * 214013u + 2531011u;
  return static_cast<int32_t>((gState >> 16) & 0x7FFF);
}
