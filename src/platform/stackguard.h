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

// A thread's stack: its lowest address and its size in bytes (both 0 where unknown).
struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t size = 0;
};

// The calling thread's stack bounds as pthread_getattr_np gives them, found at the first
// question on the thread. The main thread's are worked out as the thread library does, from
// the process's memory map read without the C library's streams and scanf (whose code pages
// every start of a program would bring in otherwise).
StackBounds ThreadStackBounds();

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
