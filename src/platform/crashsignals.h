// The process's last line of defence: handlers for the fatal signals and for C++ exceptions
// that escape every handler, each turned into one crash event with the processor registers,
// given to an installed crash filter on a stack of its own. After the filter the crash goes
// on to what was installed before, so the process still ends by the same signal.
#pragma once

#include <cstdint>

namespace platform {

// Exception codes of a crash event, in the numbering the program's report uses.
enum : uint32_t {
  kCrashGuardPage = 0x80000001u,
  kCrashDatatypeMisalignment = 0x80000002u,
  kCrashBreakpoint = 0x80000003u,
  kCrashSingleStep = 0x80000004u,
  kCrashAccessViolation = 0xC0000005u,
  kCrashInPageError = 0xC0000006u,
  kCrashInvalidHandle = 0xC0000008u,
  kCrashIllegalInstruction = 0xC000001Du,
  kCrashNoncontinuable = 0xC0000025u,
  kCrashInvalidDisposition = 0xC0000026u,
  kCrashArrayBoundsExceeded = 0xC000008Cu,
  kCrashFltDenormalOperand = 0xC000008Du,
  kCrashFltDivideByZero = 0xC000008Eu,
  kCrashFltInexactResult = 0xC000008Fu,
  kCrashFltInvalidOperation = 0xC0000090u,
  kCrashFltOverflow = 0xC0000091u,
  kCrashFltStackCheck = 0xC0000092u,
  kCrashFltUnderflow = 0xC0000093u,
  kCrashIntDivideByZero = 0xC0000094u,
  kCrashIntOverflow = 0xC0000095u,
  kCrashPrivInstruction = 0xC0000096u,
  kCrashStackOverflow = 0xC00000FDu,
  // A C++ exception that no handler caught.
  kCrashCppException = 0xE06D7363u,
  // A fatal signal with no closer meaning (an abort, for one): this base plus the signal.
  kCrashSignalBase = 0xE0000000u,
};

// The x86-64 registers of the interrupted code.
struct CrashRegisters {
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint64_t rip = 0;
  uint32_t flags = 0;
  uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
};

struct CrashEvent {
  uint32_t code = 0;
  // The signal the process ends by.
  int signal = 0;
  // The faulting instruction (where a C++ exception was given up: inside the run-time).
  uintptr_t address = 0;
  // The data address the fault was about, when there is one.
  uintptr_t faultAddress = 0;
  // The system's text for the event: the signal's description, or what the escaping C++
  // exception was. Never null.
  const char* description = "";
  CrashRegisters registers;
};

// Runs inside the signal handler, on the crash stack of the failing thread: it may use only
// what is safe there.
using CrashFilter = void (*)(const CrashEvent& event);

// Makes the filter the receiver of every crash, from SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP
// and SIGABRT, and from std::terminate. Prepares the crash stack of the calling thread, the
// stack walk and the local time. Returns a token for what was installed before (-1 when
// nothing could be installed); restore in the reverse order of installing.
int InstallCrashFilter(CrashFilter filter);
void RestoreCrashFilter(int token);

// Gives the calling thread a stack of its own for the crash handlers, so that a thread whose
// stack ran out can still report. The first thread is prepared by InstallCrashFilter; every
// thread the program starts calls this first. False when no stack could be made.
bool PrepareCrashStack();

// Marks the calling thread as inside the memory allocator while an AllocatorEntry lives; a
// crash there must not run code that allocates.
void EnterAllocator();
void LeaveAllocator();
bool InsideAllocator();

class AllocatorEntry {
public:
  AllocatorEntry() { EnterAllocator(); }
  ~AllocatorEntry() { LeaveAllocator(); }
  AllocatorEntry(const AllocatorEntry&) = delete;
  AllocatorEntry& operator=(const AllocatorEntry&) = delete;
};

// Bounds work done inside a crash filter that could hang (waiting for a lock the crashed code
// held): when the guard is not disarmed within the seconds, the process ends at once by the
// crash's own signal.
void ArmCrashGuard(unsigned seconds);
void DisarmCrashGuard();

} // namespace platform
