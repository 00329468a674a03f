// Stack walk over the unwinder of the C++ run-time, symbols and lines from libbacktrace,
// modules from the dynamic loader. libbacktrace takes its memory with mmap, never malloc, so
// the walk is safe inside a signal handler.
#include "platform/stackwalk.h"

#include "platform/signalsafe.h"

#include <atomic>
#include <backtrace.h>
#include <cerrno>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

namespace platform {
namespace {

constinit std::atomic<backtrace_state*> gBacktraceState{nullptr};
constinit std::atomic<int> gInitDone{0}; // 0 not tried, 1 ready, -1 failed
// The program's own path, for the loader's empty name of the main executable.
constinit char gProgramPath[1024] = {};

void IgnoreError(void*, const char*, int) {}

// Line look-up: the first answer is the innermost (possibly inlined) function's line.
struct LineQuery {
  char file[1024];
  int line = 0;
  bool found = false;
};

int TakeFirstLine(void* data, uintptr_t, const char* filename, int lineno, const char*) {
  auto* query = static_cast<LineQuery*>(data);
  if (filename != nullptr && lineno > 0) {
    query->file[0] = '\0';
    SafeAppend(query->file, sizeof query->file, filename);
    query->line = lineno;
    query->found = true;
  }
  return 1;
}

bool LineAt(backtrace_state* state, uintptr_t pc, LineQuery& query) {
  query.found = false;
  backtrace_pcinfo(state, pc, &TakeFirstLine, &IgnoreError, &query);
  return query.found;
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

struct SymbolQuery {
  char name[1024];
  uintptr_t start = 0;
  bool found = false;
};

void TakeSymbol(void* data, uintptr_t, const char* symname, uintptr_t symval, uintptr_t) {
  auto* query = static_cast<SymbolQuery*>(data);
  if (symname != nullptr) {
    query->name[0] = '\0';
    SafeAppend(query->name, sizeof query->name, symname);
    query->start = symval;
    query->found = true;
  }
}

// How far back from an address the start of its source line is looked for.
constexpr uintptr_t kLineSearchBytes = 512;

struct Walk {
  uintptr_t start = 0;
  uintptr_t startFunction = 0;
  int index = 0;
  // Search phase: the index of the first frame that holds the start, -1 until found.
  bool searching = true;
  int searchLimit = 128;
  int found = -1;
  // Report phase.
  int maxFrames = 0;
  int reported = 0;
  bool truncated = false;
  bool reachedEnd = false;
  StackFrameCallback callback = nullptr;
  void* user = nullptr;
  backtrace_state* state = nullptr;
  SymbolQuery symbol;
  LineQuery line;
  LineQuery probe;
};

bool HoldsStart(const Walk& walk, uintptr_t ip, uintptr_t pc) {
  if (ip == walk.start)
    return true;
  if (walk.startFunction == 0)
    return false;
  return reinterpret_cast<uintptr_t>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(pc))) ==
         walk.startFunction;
}

void Describe(Walk& walk, uintptr_t ip, uintptr_t pc, uintptr_t cfa) {
  StackFrame frame;
  frame.address = ip;
  frame.frame = cfa;
  walk.symbol.found = false;
  if (walk.state != nullptr)
    backtrace_syminfo(walk.state, pc, &TakeSymbol, &IgnoreError, &walk.symbol);
  if (walk.symbol.found) {
    frame.symbol = walk.symbol.name;
    frame.symbolOffset = ip - walk.symbol.start;
  }
  if (walk.state != nullptr && LineAt(walk.state, pc, walk.line)) {
    frame.file = walk.line.file;
    frame.line = walk.line.line;
    // The line starts where the addresses before it stop belonging to it.
    uintptr_t floor = pc > kLineSearchBytes ? pc - kLineSearchBytes : 0;
    if (walk.symbol.found && walk.symbol.start <= pc && walk.symbol.start > floor)
      floor = walk.symbol.start;
    uintptr_t first = pc;
    while (first > floor) {
      if (!LineAt(walk.state, first - 1, walk.probe) || walk.probe.line != walk.line.line ||
          !SameText(walk.probe.file, walk.line.file))
        break;
      --first;
    }
    frame.lineAddress = first;
  }
  if (cfa != 0)
    ReadMemorySafely(cfa, frame.params, sizeof frame.params);
  walk.callback(frame, walk.user);
}

_Unwind_Reason_Code Step(_Unwind_Context* context, void* data) {
  auto& walk = *static_cast<Walk*>(data);
  int beforeInstruction = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  // A return address points after the call: look it up inside the call instead. The frame
  // interrupted by a signal holds the faulting instruction itself.
  uintptr_t pc = beforeInstruction || ip == 0 ? ip : ip - 1;
  int index = walk.index++;
  if (walk.searching) {
    if (HoldsStart(walk, ip, pc)) {
      walk.found = index;
      return _URC_END_OF_STACK;
    }
    return walk.index >= walk.searchLimit ? _URC_END_OF_STACK : _URC_NO_REASON;
  }
  if (index < walk.found)
    return _URC_NO_REASON;
  // The outermost frame returns to address 0: the end of the walk (a jump to address 0
  // itself, the first frame reported, still shows).
  if (ip == 0 && walk.reported > 0) {
    walk.reachedEnd = true;
    return _URC_END_OF_STACK;
  }
  if (walk.reported >= walk.maxFrames) {
    walk.truncated = true;
    return _URC_END_OF_STACK;
  }
  ++walk.reported;
  Describe(walk, ip, pc, _Unwind_GetCFA(context));
  return _URC_NO_REASON;
}

} // namespace

bool InitStackWalk() {
  int done = gInitDone.load();
  if (done != 0)
    return done > 0;
  ssize_t length = ::readlink("/proc/self/exe", gProgramPath, sizeof gProgramPath - 1);
  gProgramPath[length > 0 ? length : 0] = '\0';
  backtrace_state* state = backtrace_create_state(nullptr, 1, &IgnoreError, nullptr);
  gBacktraceState.store(state);
  gInitDone.store(state != nullptr ? 1 : -1);
  return state != nullptr;
}

StackWalkResult WalkStack(uintptr_t start, StackFrameCallback callback, void* user, int maxFrames) {
  Walk walk;
  walk.start = start;
  walk.startFunction =
      reinterpret_cast<uintptr_t>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(start)));
  walk.maxFrames = maxFrames;
  walk.callback = callback;
  walk.user = user;
  walk.state = gBacktraceState.load();

  _Unwind_Backtrace(&Step, &walk);
  walk.searching = false;
  walk.index = 0;
  if (walk.found < 0)
    walk.found = 0;
  _Unwind_Reason_Code code = _Unwind_Backtrace(&Step, &walk);

  StackWalkResult result;
  result.frames = walk.reported;
  if (walk.truncated)
    result.end = StackWalkEnd::Truncated;
  else if (!walk.reachedEnd && code != _URC_END_OF_STACK && code != _URC_NO_REASON) {
    result.end = StackWalkEnd::Failed;
    result.errorCode = code;
  }
  return result;
}

__attribute__((noinline)) uintptr_t CurrentInstructionAddress() {
  return reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
}

bool FindModule(uintptr_t address, const char*& fileName, uintptr_t& base) {
  Dl_info info{};
  if (address == 0 || ::dladdr(reinterpret_cast<void*>(address), &info) == 0)
    return false;
  fileName = info.dli_fname != nullptr && info.dli_fname[0] != '\0' ? info.dli_fname : gProgramPath;
  base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return true;
}

size_t ReadMemorySafely(uintptr_t address, void* buffer, size_t size) {
  if (size == 0 || address == 0)
    return 0;
  iovec local{buffer, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  int savedErrno = errno;
  ssize_t copied = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
  if (copied < 0 && (errno == ENOSYS || errno == EPERM)) {
    // Without the call, read only when every page of the range is mapped.
    long page = ::sysconf(_SC_PAGESIZE);
    uintptr_t first = address & ~static_cast<uintptr_t>(page - 1);
    unsigned char state[8];
    size_t pages = (address + size - first + static_cast<size_t>(page) - 1) / static_cast<size_t>(page);
    copied = -1;
    if (pages <= sizeof state &&
        ::mincore(reinterpret_cast<void*>(first), pages * static_cast<size_t>(page), state) == 0) {
      auto* from = reinterpret_cast<const unsigned char*>(address);
      auto* to = static_cast<unsigned char*>(buffer);
      for (size_t i = 0; i < size; ++i)
        to[i] = from[i];
      copied = static_cast<ssize_t>(size);
    }
  }
  errno = savedErrno;
  return copied > 0 ? static_cast<size_t>(copied) : 0;
}

} // namespace platform
