// The shared generator: one 32-bit state that wraps as unsigned arithmetic.
#include "platform/random.h"

namespace platform {
namespace {
uint32_t gRandState = 1;
} // namespace

void Srand(uint32_t seed) { gRandState = seed; }

int32_t Rand() {
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int32_t>((gRandState >> 16) & 0x7fffu);
}

} // namespace platform
