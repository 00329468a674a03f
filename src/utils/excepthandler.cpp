// The crash report and the call-stack log. Everything on the report's path runs inside a
// signal handler: lines are formatted into the handler's own buffers and written with plain
// system calls; only the emergency save, guarded by a time limit, may do more.
#include "utils/excepthandler.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/signalsafe.h"
#include "platform/stackwalk.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <cstdint>

// Turns a crash into a text report appended to a log file, then tries to save the running game;
// the same frame formatting also serves a stack listing on request. A crash enters through
// CrashFilterEntry and reaches Filter, which opens the log, has WriteReport and WriteStack fill
// it, closes it and ends with EmergencySave. These steps share mLogFile and two fixed buffers:
// mLineBuffer holds the line being written, while mScratch holds in turn the log's path, an
// exception description and a module name. mBusy lets one report run at a time. LogCallStack stays
// apart from this state and writes through LogWrite from local buffers.
CrashHandler gCrashHandler(__FILE__, "crash.log");

namespace {

struct ExceptionName {
  uint32_t code;
  const char* name;
};

// Codes missing here are not lost: WriteReport then prints the description that came with the
// event.
constexpr ExceptionName kExceptionNames[] = {
    {platform::kCrashGuardPage, "GUARD_PAGE"},
    {platform::kCrashDatatypeMisalignment, "DATATYPE_MISALIGNMENT"},
    {platform::kCrashBreakpoint, "BREAKPOINT"},
    {platform::kCrashSingleStep, "SINGLE_STEP"},
    {platform::kCrashAccessViolation, "ACCESS_VIOLATION"},
    {platform::kCrashInPageError, "IN_PAGE_ERROR"},
    {platform::kCrashInvalidHandle, "INVALID_HANDLE"},
    {platform::kCrashIllegalInstruction, "ILLEGAL_INSTRUCTION"},
    {platform::kCrashNoncontinuable, "NONCONTINUABLE_EXCEPTION"},
    {platform::kCrashInvalidDisposition, "INVALID_DISPOSITION"},
    {platform::kCrashArrayBoundsExceeded, "ARRAY_BOUNDS_EXCEEDED"},
    {platform::kCrashFltDenormalOperand, "FLT_DENORMAL_OPERAND"},
    {platform::kCrashFltDivideByZero, "FLT_DIVIDE_BY_ZERO"},
    {platform::kCrashFltInexactResult, "FLT_INEXACT_RESULT"},
    {platform::kCrashFltInvalidOperation, "FLT_INVALID_OPERATION"},
    {platform::kCrashFltOverflow, "FLT_OVERFLOW"},
    {platform::kCrashFltStackCheck, "FLT_STACK_CHECK"},
    {platform::kCrashFltUnderflow, "FLT_UNDERFLOW"},
    {platform::kCrashIntDivideByZero, "INT_DIVIDE_BY_ZERO"},
    {platform::kCrashIntOverflow, "INT_OVERFLOW"},
    {platform::kCrashPrivInstruction, "PRIV_INSTRUCTION"},
    {platform::kCrashStackOverflow, "STACK_OVERFLOW"},
};

const char* KnownExceptionName(uint32_t code) {
  for (const ExceptionName& entry : kExceptionNames)
    if (entry.code == code)
      return entry.name;
  return nullptr;
}

// A runaway recursion has hundreds of thousands of frames; the report keeps the innermost.
constexpr int kMaxReportedFrames = 256;

constexpr char kSaveSkipped[] = "Emergency save skipped: the crash hit the memory allocator\n";

// Allocates nothing, so both the crash report and LogCallStack can use it. The returned length is
// what WriteStack hands to AppendToFile. A frame without a symbol prints as UNKNOWN+0x0, because
// an offset means nothing without a symbol to count from.
size_t FormatFrameLine(char* out, size_t capacity, const platform::StackFrame& frame) {
  const char* symbol = frame.symbol != nullptr ? frame.symbol : "UNKNOWN";
  uintptr_t offset = frame.symbol != nullptr ? frame.symbolOffset : 0;
  // The last pair in the brackets is the address where the source line begins and the distance
  // from there: address 0x401234 with lineAddress 0x401230 prints (0x401230+0x4). Without a file
  // that pair has no meaning, so the shorter form is used.
  if (frame.file != nullptr)
    return platform::FormatSafe(out, capacity,
                                "Address:0x%08X(Frame:0x%08X) Symbol:%s+0x%x (%s:%d (0x%x+0x%x)) "
                                "Possible params:(0x%08X,0x%08X,0x%08X,0x%08X)\n",
                                frame.address, frame.frame, symbol, offset, frame.file, frame.line,
                                frame.lineAddress, frame.address - frame.lineAddress, frame.params[0],
                                frame.params[1], frame.params[2], frame.params[3]);
  return platform::FormatSafe(out, capacity,
                              "Address:0x%08X(Frame:0x%08X) Symbol:%s+0x%x "
                              "Possible params:(0x%08X,0x%08X,0x%08X,0x%08X)\n",
                              frame.address, frame.frame, symbol, offset, frame.params[0], frame.params[1],
                              frame.params[2], frame.params[3]);
}

} // namespace

CrashHandler::CrashHandler(const char* applicationName, const char* logFileName)
    : mLogFileName(logFileName), mApplicationName(applicationName) {
  mLineBuffer[0] = '\0';
  mScratch[0] = '\0';
  // From this call on a crash can reach Filter, so the names and both buffers must be set up
  // before it.
  mPreviousFilter = platform::InstallCrashFilter(&CrashFilterEntry);
  mBusy.store(false);
  platform::DebugOutput("Hooking exception handler\n");
}

CrashHandler::~CrashHandler() {
  // Must come before the names are cleared, or a crash in between would be reported with an empty
  // log name and application name.
  Unhook();
  mLogFileName.clear();
  mApplicationName.clear();
}

void CrashHandler::Unhook() {
  // A negative value means there is nothing to give back. It makes a second call harmless, as when
  // Unhook was called by hand and the destructor follows.
  if (mPreviousFilter < 0)
    return;
  platform::DebugOutput("Unhooking exception handler\n");
  platform::RestoreCrashFilter(mPreviousFilter);
  mPreviousFilter = -1;
}

void CrashFilterEntry(const platform::CrashEvent& event) { gCrashHandler.Filter(event); }

// Formats into mLineBuffer, so no argument may point into that buffer; text in mScratch is fine.
// Each line goes out at once, so what was written stays in the log if a later step of the report
// fails.
template <typename... T> void CrashHandler::Write(const char* format, const T&... values) {
  size_t length = platform::FormatSafe(mLineBuffer, sizeof mLineBuffer, format, values...);
  platform::DebugOutput(mLineBuffer);
  // As on every line of the report, a failed write has nowhere to be reported.
  platform::AppendToFile(mLogFile, mLineBuffer, length);
}

void CrashHandler::Filter(const platform::CrashEvent& event) {
  // A crash while a report is being written, on any thread, goes straight on.
  if (mBusy.exchange(true))
    return;
  platform::DebugOutput("Unhadled exception detected\n");

  // The log lies in the start directory, like every file of the program.
  mScratch[0] = '\0';
  // The path is joined in mScratch, since building a std::string could allocate inside the signal
  // handler. With the start directory "/home/game" it becomes "/home/game/crash.log"; with an
  // empty one, just "crash.log". If a part does not fit, no file is opened, rather than one under
  // a cut-off name.
  bool pathFits = true;
  if (!StartDirectory.empty())
    pathFits = platform::SafeAppend(mScratch, sizeof mScratch, StartDirectory.c_str()) &&
               platform::SafeAppend(mScratch, sizeof mScratch, "/");
  pathFits = pathFits && platform::SafeAppend(mScratch, sizeof mScratch, mLogFileName.c_str());
  mLogFile = pathFits ? platform::OpenAppendFile(mScratch) : -1;
  // Without a log the report is dropped, but the save is still attempted.
  if (mLogFile < 0) {
    platform::DebugOutput("Exception log creation failed\n");
    EmergencySave();
    mBusy.store(false);
    return;
  }

  WriteReport(event);
  WriteStack(event);
  // Whoever looks for the emergency save finds in the report why none was made.
  if (platform::InsideAllocator())
    platform::AppendToFile(mLogFile, kSaveSkipped, platform::SafeLength(kSaveSkipped));

  // The log is closed before the save, so the report is complete even if the save hangs and the
  // guard ends the process.
  platform::CloseAppendFile(mLogFile);
  mLogFile = -1;
  EmergencySave();
  // Released only after the save, so a crash inside CrashSave finds the flag set and starts no
  // second report.
  mBusy.store(false);
}

void CrashHandler::WriteReport(const platform::CrashEvent& event) {
  Write("Crash log\n");
  Write("Application:%s compiled:%s(%s)\n", mApplicationName.c_str(), __DATE__, __TIME__);
  platform::LocalTime now = platform::Now();
  Write("Log creation date:%d.%d.%d (%d:%d:%d)\n", now.day, now.month, now.year, now.hour, now.minute,
        now.second);

  const char* name = KnownExceptionName(event.code);
  if (name == nullptr) {
    // The log is already open, so the path in mScratch is no longer needed. The name must be
    // printed before mScratch is reused for the module below.
    mScratch[0] = '\0';
    platform::SafeAppend(mScratch, sizeof mScratch, event.description);
    name = mScratch;
  }
  Write("Exception type:%s\n", name);

  const platform::CrashRegisters& r = event.registers;
  Write("FLAGS:%08X\n", r.flags);
  Write("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX\n", r.rax, r.rbx, r.rcx, r.rdx);
  Write("RSI:%016llX RDI:%016llX\n", r.rsi, r.rdi);
  Write("R8:%016llX R9:%016llX R10:%016llX R11:%016llX\n", r.r8, r.r9, r.r10, r.r11);
  Write("R12:%016llX R13:%016llX R14:%016llX R15:%016llX\n", r.r12, r.r13, r.r14, r.r15);
  Write("SS:%04X RSP:%016llX RBP:%016llX\n", r.ss, r.rsp, r.rbp);
  Write("CS:%04X RIP:%016llX\n", r.cs, r.rip);
  Write("DS:%04X ES:%04X FS:%04X GS:%04X\n", r.ds, r.es, r.fs, r.gs);

  // The placeholder and offset 0 stand when the address lies in no known module, as after a jump
  // through a bad pointer. Otherwise address 0x405678 in a module based at 0x400000 gives the
  // offset 0x5678.
  mScratch[0] = '\0';
  platform::SafeAppend(mScratch, sizeof mScratch, "Unkown");
  uintptr_t relative = 0;
  const char* module = nullptr;
  uintptr_t base = 0;
  if (platform::FindModule(event.address, module, base)) {
    mScratch[0] = '\0';
    platform::SafeAppend(mScratch, sizeof mScratch, module);
    relative = event.address - base;
  }
  Write("Exception addr Original:%08x  Module:%s RelativeToModule:%08x\n", event.address, mScratch, relative);
}

void CrashHandler::WriteStack(const platform::CrashEvent& event) {
  if (!platform::InitStackWalk()) {
    Write("Library libbacktrace init failed. No stack trace generated\n");
    return;
  }
  Write("Function call stack:\n");
  // Captures nothing and receives the handler through the user pointer.
  auto writeFrame = [](const platform::StackFrame& frame, void* user) {
    auto* self = static_cast<CrashHandler*>(user);
    size_t length = FormatFrameLine(self->mLineBuffer, sizeof self->mLineBuffer, frame);
    platform::DebugOutput(self->mLineBuffer);
    platform::AppendToFile(self->mLogFile, self->mLineBuffer, length);
  };
  platform::StackWalkResult result = platform::WalkStack(event.address, writeFrame, this, kMaxReportedFrames);
  switch (result.end) {
  case platform::StackWalkEnd::Finished:
    Write("Invalid offset: %d\n", 0);
    break;
  case platform::StackWalkEnd::Failed:
    Write("Stack walk failed with error:%08X\n", result.errorCode);
    break;
  case platform::StackWalkEnd::Truncated:
    Write("Stack walk stopped after %d frames\n", result.frames);
    break;
  }
}

void CrashHandler::EmergencySave() {
  // The save allocates: after a crash inside the allocator its lock may be held for good.
  if (platform::InsideAllocator()) {
    // Goes to the debug output only: the log is closed by now, and Filter has already put this
    // line there.
    platform::DebugOutput(kSaveSkipped);
    return;
  }
  // Any other lock the crashed code held would hang the save: the guard ends the process.
  platform::ArmCrashGuard(mSaveTimeLimit);
  CrashSave();
  platform::DisarmCrashGuard();
}

void LogCallStack() {
  if (!platform::InitStackWalk()) {
    LogWrite("mok.log", "Debug library init failed. No stack trace generated\n");
    return;
  }
  LogWrite("mok.log", "Function call stack:\n");
  auto logFrame = [](const platform::StackFrame& frame, void*) {
    char line[2000];
    FormatFrameLine(line, sizeof line, frame);
    LogWrite("mok.log", line);
  };
  platform::StackWalkResult result =
      platform::WalkStack(platform::CurrentInstructionAddress(), logFrame, nullptr, kMaxReportedFrames);
  // The longest text below, with 256 frames, takes 36 characters, so 64 bytes are enough.
  char line[64];
  switch (result.end) {
  case platform::StackWalkEnd::Finished:
    platform::FormatSafe(line, sizeof line, "Invalid offset: %d\n", 0);
    break;
  case platform::StackWalkEnd::Failed:
    platform::FormatSafe(line, sizeof line, "Stack walk failed with error\n");
    break;
  case platform::StackWalkEnd::Truncated:
    platform::FormatSafe(line, sizeof line, "Stack walk stopped after %d frames\n", result.frames);
    break;
  }
  LogWrite("mok.log", line);
}
