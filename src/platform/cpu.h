// What the processor can run beyond the x86-64 baseline the program is built for. The wider paths
// (each in code compiled for its instructions) run only after these say the processor has them.
#pragma once

namespace platform {

// Whether the processor runs AVX2 instructions; asked once.
inline bool HaveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
#else
  return false;
#endif
}

} // namespace platform
