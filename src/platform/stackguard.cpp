// The current thread's stack bounds from the thread library.
#include "platform/stackguard.h"

#include <pthread.h>

namespace platform {

constinit thread_local std::uintptr_t tStackLowMark = 0;

std::uintptr_t FindStackLowMark() {
  std::uintptr_t low = 0;
  std::size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* address = nullptr;
    if (pthread_attr_getstack(&attr, &address, &size) == 0)
      low = reinterpret_cast<std::uintptr_t>(address);
    pthread_attr_destroy(&attr);
  }
  if (low == 0 || size <= kStackReserve) {
    // Unknown bounds: never report the stack low rather than always.
    tStackLowMark = 1;
    return 1;
  }
  tStackLowMark = low + kStackReserve;
  return tStackLowMark;
}

} // namespace platform
