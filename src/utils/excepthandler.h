// The crash handler: when a fault or an exception escapes every handler of the program it
// appends a report to crash.log (time, exception, registers, module, symbolic call stack)
// and makes the emergency save of the running game. Also the call-stack dump into mok.log.
#pragma once

#include "platform/crashsignals.h"

#include <atomic>
#include <string>

// The process's top-level crash filter. gCrashHandler installs itself before the program's
// entry point runs and removes itself among the exit-time destructors. Being a member of a
// static library, it is linked into a program that names it (the entry point does).
class CrashHandler {
public:
  CrashHandler(const char* applicationName, const char* logFileName);
  ~CrashHandler();
  CrashHandler(const CrashHandler&) = delete;
  CrashHandler& operator=(const CrashHandler&) = delete;

  // Writes the report of one crash and makes the emergency save. Runs inside the signal
  // handler of the crashing thread; afterwards the crash goes on to what was installed
  // before, which normally ends the process by the same signal.
  void Filter(const platform::CrashEvent& event);

  // Gives the crash signals back to what handled them before the handler was hooked (a
  // fuzzer's or a sanitizer's own reports); the destructor does it too.
  void Unhook();

  // Seconds the emergency save may take before the process is ended anyway.
  void SetSaveTimeLimit(unsigned seconds) { mSaveTimeLimit = seconds; }

private:
  template <typename... T> void Write(const char* format, const T&... values);
  void WriteReport(const platform::CrashEvent& event);
  void WriteStack(const platform::CrashEvent& event);
  void EmergencySave();

  char mLineBuffer[2000];
  char mScratch[2000];
  int mLogFile = -1;
  std::string mLogFileName;
  std::string mApplicationName;
  int mPreviousFilter = -1;
  std::atomic<bool> mBusy{false};
  unsigned mSaveTimeLimit = 10;
};

extern CrashHandler gCrashHandler;

// The filter given to the platform: hands the crash to gCrashHandler.
void CrashFilterEntry(const platform::CrashEvent& event);

// Writes the call stack of its caller into mok.log.
void LogCallStack();
