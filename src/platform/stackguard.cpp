// The current thread's stack bounds: the thread library's for a thread it started, the process's
// memory map read directly for the main thread.
#include "platform/stackguard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

// The address just above the main thread's initial frame, which the dynamic loader exports.
extern "C" void* __libc_stack_end;

namespace platform {

constinit thread_local std::uintptr_t tStackLowMark = 0;

namespace {

constinit thread_local StackBounds tBounds{};
constinit thread_local bool tBoundsKnown = false;

// Reads the lines of /proc/self/maps as "from-to ..." and hands each range to visit until it
// answers true. False where the file cannot be read. Raw reads and a parse of the two hex
// numbers alone, where the C library's stream and scanf would bring their code pages in.
template <typename Visit> bool EachMapping(Visit visit) {
  int fd;
  do
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  enum class Part { kFrom, kTo, kRest } part = Part::kFrom;
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  int digits = 0;
  bool ok = true;
  bool done = false;
  char buffer[4096];
  while (!done) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t i = 0; i < got && !done; ++i) {
      if (part == Part::kRest) {
        // Past the range: on to the next line.
        const void* newline = std::memchr(buffer + i, '\n', static_cast<size_t>(got - i));
        if (newline == nullptr)
          break;
        i = static_cast<const char*>(newline) - buffer;
      }
      const char c = buffer[i];
      const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (part == Part::kFrom && value >= 0) {
        from = (from << 4) | static_cast<std::uintptr_t>(value);
        ++digits;
      } else if (part == Part::kFrom && c == '-' && digits > 0) {
        part = Part::kTo;
        digits = 0;
      } else if (part == Part::kTo && value >= 0) {
        to = (to << 4) | static_cast<std::uintptr_t>(value);
        ++digits;
      } else {
        // The range ends at the first other character; the rest of the line is skipped.
        if (part == Part::kTo && digits > 0 && visit(from, to))
          done = true;
        part = Part::kRest;
      }
      if (c == '\n') {
        part = Part::kFrom;
        from = to = 0;
        digits = 0;
      }
    }
  }
  ::close(fd);
  return ok;
}

// The main thread's stack as the thread library works it out: from the top of the page above
// the initial frame down by the stack's limit, less what lies above that page in its mapping,
// cut to whole pages and never below the end of the mapping before it.
bool MainThreadBounds(StackBounds* bounds) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0)
    return false;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto initial = reinterpret_cast<std::uintptr_t>(__libc_stack_end);
  const std::uintptr_t top = (initial & ~(page - 1)) + page;
  std::uintptr_t lastTo = 0;
  bool found = false;
  const bool read = EachMapping([&](std::uintptr_t from, std::uintptr_t to) {
    if (from <= initial && initial < to) {
      std::uintptr_t size = static_cast<std::uintptr_t>(limit.rlim_cur) - (to - top);
      size &= ~(page - 1);
      if (size > top - lastTo)
        size = top - lastTo;
      bounds->low = top - size;
      bounds->size = size;
      found = true;
      return true;
    }
    lastTo = to;
    return false;
  });
  return read && found;
}

} // namespace

StackBounds ThreadStackBounds() {
  if (tBoundsKnown)
    return tBounds;
  StackBounds bounds;
  bool known = false;
  if (::gettid() == ::getpid()) {
    known = MainThreadBounds(&bounds);
  } else {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* address = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &address, &size) == 0) {
        bounds.low = reinterpret_cast<std::uintptr_t>(address);
        bounds.size = size;
        known = true;
      }
      pthread_attr_destroy(&attr);
    }
  }
  if (!known)
    bounds = StackBounds{};
  tBounds = bounds;
  tBoundsKnown = true;
  return bounds;
}

std::uintptr_t FindStackLowMark() {
  const StackBounds bounds = ThreadStackBounds();
  if (bounds.low == 0 || bounds.size <= kStackReserve) {
    // Unknown bounds: never report the stack low rather than always.
    tStackLowMark = 1;
    return 1;
  }
  tStackLowMark = bounds.low + kStackReserve;
  return tStackLowMark;
}

} // namespace platform
