// How much room the current thread's stack has left: the script interpreter recurses over the
// depth of its trees and calls, and stops with an error of its own before the stack runs out.
#pragma once

#include "platform/sanitizers.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Bytes the error path (a report, its log record and message box) may still need below the
// point where the stack is found low; sanitizer builds use far larger frames.
inline constexpr std::size_t kStackReserve = MOK_ADDRESS_SANITIZER ? 2u << 20 : 512u << 10;

// The lowest address the stack of this thread may grow to before it counts as low; 0 until
// the first question on the thread.
extern constinit thread_local std::uintptr_t tStackLowMark;

// Finds the current thread's stack bounds and sets tStackLowMark.
std::uintptr_t FindStackLowMark();

// True when less than kStackReserve bytes are left below the caller's frame. Always inline: the
// frame is then the caller's own, and the test (which the script calls made over frames of
// Integers make at every call) costs two loads and a compare rather than a call.
[[gnu::always_inline]] inline bool StackIsLow() {
  std::uintptr_t mark = tStackLowMark;
  if (mark == 0)
    mark = FindStackLowMark();
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < mark;
}

} // namespace platform
