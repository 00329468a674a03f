// POSIX signal handlers on an alternate stack, registers from the signal context, and the
// terminate handler, all leading to the installed crash filter.
#include "platform/crashsignals.h"

#include "platform/signalsafe.h"
#include "platform/stackguard.h"
#include "platform/stackwalk.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "the crash handlers read x86-64 registers"
#endif

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// What one installation replaced.
struct SavedHandlers {
  bool used = false;
  int previousToken = -1;
  CrashFilter filter = nullptr;
  struct sigaction actions[kSignalCount] = {};
  std::terminate_handler terminate = nullptr;
};

constexpr int kMaxInstallations = 8;
// Constant-initialised: the first installation runs from a static initialiser of another
// file, which may come before any dynamic initialisation of this one.
constinit SavedHandlers gSaved[kMaxInstallations] = {};
constinit std::atomic<CrashFilter> gFilter{nullptr};
constinit std::atomic<int> gCurrentToken{-1};
// The signal of the crash being handled, for the guard that ends a hung filter.
constinit std::atomic<int> gCrashSignal{0};
constinit struct sigaction gPreviousAlarm = {};

thread_local int tAllocatorDepth = 0;
thread_local uintptr_t tStackLow = 0;

// How far from the stack pointer a fault still counts as the stack running out.
constexpr uintptr_t kOverflowReach = 64 * 1024;

size_t CrashStackBytes() {
  long minimum = ::sysconf(_SC_SIGSTKSZ);
  size_t bytes = 256 * 1024;
  if (minimum > 0 && static_cast<size_t>(minimum) * 4 > bytes)
    bytes = static_cast<size_t>(minimum) * 4;
  return bytes;
}

// The crash stack a thread made itself, given back when the thread ends. The first thread
// keeps its stack: crashes in exit-time destructors still need it.
struct ThreadCrashStack {
  void* mapping = nullptr;
  size_t mappingBytes = 0;
  ~ThreadCrashStack() {
    if (mapping == nullptr || ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid)))
      return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(mapping, mappingBytes);
  }
};
thread_local ThreadCrashStack tCrashStack;

int IndexOf(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal)
      return i;
  return -1;
}

uint16_t ReadSegment(int which) {
  uint16_t value = 0;
  switch (which) {
  case 0:
    __asm__ volatile("mov %%ds, %0" : "=r"(value));
    break;
  case 1:
    __asm__ volatile("mov %%es, %0" : "=r"(value));
    break;
  case 2:
    __asm__ volatile("mov %%ss, %0" : "=r"(value));
    break;
  case 3:
    __asm__ volatile("mov %%cs, %0" : "=r"(value));
    break;
  case 4:
    __asm__ volatile("mov %%fs, %0" : "=r"(value));
    break;
  default:
    __asm__ volatile("mov %%gs, %0" : "=r"(value));
    break;
  }
  return value;
}

// Registers from a context. The kernel's signal context packs cs, gs, fs and (when it says
// so) ss into one word; getcontext leaves that word empty, and the live segment registers
// are the same in both cases.
void ReadRegisters(const ucontext_t& context, bool fromSignal, CrashRegisters& r) {
  const greg_t* g = context.uc_mcontext.gregs;
  auto u = [](greg_t v) { return static_cast<uint64_t>(v); };
  r.rax = u(g[REG_RAX]);
  r.rbx = u(g[REG_RBX]);
  r.rcx = u(g[REG_RCX]);
  r.rdx = u(g[REG_RDX]);
  r.rsi = u(g[REG_RSI]);
  r.rdi = u(g[REG_RDI]);
  r.rbp = u(g[REG_RBP]);
  r.rsp = u(g[REG_RSP]);
  r.r8 = u(g[REG_R8]);
  r.r9 = u(g[REG_R9]);
  r.r10 = u(g[REG_R10]);
  r.r11 = u(g[REG_R11]);
  r.r12 = u(g[REG_R12]);
  r.r13 = u(g[REG_R13]);
  r.r14 = u(g[REG_R14]);
  r.r15 = u(g[REG_R15]);
  r.rip = u(g[REG_RIP]);
  r.flags = static_cast<uint32_t>(u(g[REG_EFL]));
  r.ds = ReadSegment(0);
  r.es = ReadSegment(1);
  if (fromSignal) {
    uint64_t packed = u(g[REG_CSGSFS]);
    r.cs = static_cast<uint16_t>(packed);
    r.gs = static_cast<uint16_t>(packed >> 16);
    r.fs = static_cast<uint16_t>(packed >> 32);
    constexpr unsigned long kContextHasSs = 0x2; // UC_SIGCONTEXT_SS
    r.ss = (context.uc_flags & kContextHasSs) != 0 ? static_cast<uint16_t>(packed >> 48) : ReadSegment(2);
  } else {
    // getcontext keeps no flags register: the live one stands in.
    r.flags = static_cast<uint32_t>(__builtin_ia32_readeflags_u64());
    r.cs = ReadSegment(3);
    r.fs = ReadSegment(4);
    r.gs = ReadSegment(5);
    r.ss = ReadSegment(2);
  }
}

bool LooksLikeStackOverflow(uintptr_t fault, uintptr_t sp) {
  if (tStackLow != 0 && fault < tStackLow + 4096 && fault + 1024 * 1024 >= tStackLow)
    return true;
  uintptr_t distance = fault > sp ? fault - sp : sp - fault;
  return distance <= kOverflowReach;
}

uint32_t CodeFor(int signal, int code, uintptr_t fault, uintptr_t sp) {
  switch (signal) {
  case SIGSEGV:
    return LooksLikeStackOverflow(fault, sp) ? kCrashStackOverflow : kCrashAccessViolation;
  case SIGBUS:
    return code == BUS_ADRALN ? kCrashDatatypeMisalignment : kCrashInPageError;
  case SIGILL:
    return code == ILL_PRVOPC || code == ILL_PRVREG ? kCrashPrivInstruction : kCrashIllegalInstruction;
  case SIGFPE:
    switch (code) {
    case FPE_INTDIV:
      return kCrashIntDivideByZero;
    case FPE_INTOVF:
      return kCrashIntOverflow;
    case FPE_FLTDIV:
      return kCrashFltDivideByZero;
    case FPE_FLTOVF:
      return kCrashFltOverflow;
    case FPE_FLTUND:
      return kCrashFltUnderflow;
    case FPE_FLTRES:
      return kCrashFltInexactResult;
    case FPE_FLTINV:
      return kCrashFltInvalidOperation;
    case FPE_FLTSUB:
      return kCrashArrayBoundsExceeded;
    default:
      return kCrashSignalBase + static_cast<uint32_t>(signal);
    }
  case SIGTRAP:
    return code == TRAP_TRACE ? kCrashSingleStep : kCrashBreakpoint;
  default:
    return kCrashSignalBase + static_cast<uint32_t>(signal);
  }
}

const char* SignalText(int signal) {
  const char* text = ::sigdescr_np(signal);
  return text != nullptr ? text : "";
}

void OnSignal(int signal, siginfo_t* info, void* rawContext);

// Puts back what was there before the crash handlers for one signal, so that the crash goes
// on to it. Nested installations are passed over: they would only report the crash again.
void RestorePreviousAction(int signal) {
  int index = IndexOf(signal);
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  const struct sigaction* previous = &fallback;
  int token = gCurrentToken.load();
  for (int steps = 0; index >= 0 && token >= 0 && token < kMaxInstallations && steps < kMaxInstallations;
       ++steps) {
    const struct sigaction& saved = gSaved[token].actions[index];
    bool ours = (saved.sa_flags & SA_SIGINFO) != 0 && saved.sa_sigaction == &OnSignal;
    if (!ours) {
      previous = &saved;
      break;
    }
    token = gSaved[token].previousToken;
  }
  ::sigaction(signal, previous, nullptr);
}

void OnSignal(int signal, siginfo_t* info, void* rawContext) {
  int savedErrno = errno;
  const auto& context = *static_cast<const ucontext_t*>(rawContext);
  CrashEvent event;
  event.signal = signal;
  ReadRegisters(context, true, event.registers);
  event.address = event.registers.rip;
  // Only a fault the processor raised has a data address; a sent signal has a sender there.
  event.faultAddress = info->si_code > 0 ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  event.code = CodeFor(signal, info->si_code, event.faultAddress, event.registers.rsp);
  event.description = SignalText(signal);
  gCrashSignal.store(signal);
  if (CrashFilter filter = gFilter.load())
    filter(event);

  RestorePreviousAction(signal);
  // A fault raised by the processor happens again when the handler returns, now reaching the
  // previous handler with its own context; anything else is sent again.
  bool repeats =
      info->si_code > 0 && (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE);
  if (!repeats)
    ::raise(signal);
  errno = savedErrno;
}

char gTerminateText[512];

// The readable name of a type; the compiler's name when demangling cannot allocate (the
// program may have failed inside the allocator).
struct TypeName {
  char* demangled = nullptr;
  const char* text;
  explicit TypeName(const std::type_info& type) : text(type.name()) {
    int status = 0;
    if (!InsideAllocator())
      demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (demangled != nullptr && status == 0)
      text = demangled;
  }
  ~TypeName() { std::free(demangled); }
  TypeName(const TypeName&) = delete;
  TypeName& operator=(const TypeName&) = delete;
};

const char* DescribeEscapingException() {
  constexpr size_t size = sizeof gTerminateText;
  std::exception_ptr current = std::current_exception();
  if (!current) {
    FormatSafe(gTerminateText, size, "Terminated without an exception");
    return gTerminateText;
  }
  try {
    std::rethrow_exception(current);
  } catch (int value) {
    FormatSafe(gTerminateText, size, "Unhandled C++ exception: int %d", value);
  } catch (const std::exception& error) {
    TypeName name(typeid(error));
    FormatSafe(gTerminateText, size, "Unhandled C++ exception: %s: %s", name.text, error.what());
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    TypeName name(type != nullptr ? *type : typeid(void));
    FormatSafe(gTerminateText, size, "Unhandled C++ exception: %s", name.text);
  }
  return gTerminateText;
}

void OnTerminate() {
  CrashEvent event;
  event.signal = SIGABRT;
  event.code = kCrashCppException;
  event.description = DescribeEscapingException();
  ucontext_t context{};
  if (::getcontext(&context) == 0)
    ReadRegisters(context, false, event.registers);
  event.address = event.registers.rip;
  gCrashSignal.store(SIGABRT);
  if (CrashFilter filter = gFilter.load())
    filter(event);

  // The abort that follows must not be reported a second time.
  RestorePreviousAction(SIGABRT);
  std::terminate_handler previous = nullptr;
  for (int token = gCurrentToken.load(), steps = 0;
       token >= 0 && token < kMaxInstallations && steps < kMaxInstallations;
       token = gSaved[token].previousToken, ++steps)
    if (gSaved[token].terminate != &OnTerminate) {
      previous = gSaved[token].terminate;
      break;
    }
  if (previous != nullptr)
    previous();
  std::abort();
}

void OnGuardExpired(int) {
  int signal = gCrashSignal.load();
  if (signal == 0)
    signal = SIGABRT;
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void RecordStackBounds() { tStackLow = ThreadStackBounds().low; }

} // namespace

bool PrepareCrashStack() {
  if (tStackLow == 0)
    RecordStackBounds();
  size_t wanted = CrashStackBytes();
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
      current.ss_size >= wanted)
    return true;
  if (tCrashStack.mapping != nullptr)
    return true;
  // One inaccessible page below the stack turns an overflow of the handler into a plain fault.
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t bytes = wanted + page;
  void* mapping =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED)
    return false;
  ::mprotect(mapping, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = wanted;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(mapping, bytes);
    return false;
  }
  tCrashStack.mapping = mapping;
  tCrashStack.mappingBytes = bytes;
  return true;
}

int InstallCrashFilter(CrashFilter filter) {
  int token = -1;
  for (int i = 0; i < kMaxInstallations; ++i)
    if (!gSaved[i].used) {
      token = i;
      break;
    }
  if (token < 0)
    return -1;
  PrepareCrashStack();
  InitStackWalk();
  // The local time of a report must not read the time-zone files inside the handler.
  ::tzset();

  SavedHandlers& saved = gSaved[token];
  saved.used = true;
  saved.filter = gFilter.load();
  saved.previousToken = gCurrentToken.load();
  struct sigaction action = {};
  action.sa_sigaction = &OnSignal;
  // SA_NODEFER: a fault inside the filter itself comes back to the handler, which then hands
  // it straight on instead of the kernel ending the process silently.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i)
    ::sigaction(kSignals[i], &action, &saved.actions[i]);
  saved.terminate = std::set_terminate(&OnTerminate);
  gCurrentToken.store(token);
  gFilter.store(filter);
  return token;
}

void RestoreCrashFilter(int token) {
  if (token < 0 || token >= kMaxInstallations || !gSaved[token].used)
    return;
  SavedHandlers& saved = gSaved[token];
  for (int i = 0; i < kSignalCount; ++i)
    ::sigaction(kSignals[i], &saved.actions[i], nullptr);
  std::set_terminate(saved.terminate);
  gFilter.store(saved.filter);
  gCurrentToken.store(saved.previousToken);
  saved.used = false;
}

void EnterAllocator() { ++tAllocatorDepth; }
void LeaveAllocator() { --tAllocatorDepth; }
bool InsideAllocator() { return tAllocatorDepth > 0; }

void ArmCrashGuard(unsigned seconds) {
  struct sigaction action = {};
  action.sa_handler = &OnGuardExpired;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, &gPreviousAlarm);
  // The alarm must reach this thread even when the crashed code had blocked it.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::alarm(seconds);
}

void DisarmCrashGuard() {
  ::alarm(0);
  ::sigaction(SIGALRM, &gPreviousAlarm, nullptr);
}

} // namespace platform
