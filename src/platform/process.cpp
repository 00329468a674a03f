// Quit flag and fatal end.
#include "platform/process.h"

#include <atomic>
#include <unistd.h>

namespace platform {
namespace {
std::atomic<bool> gQuitPosted{false};
std::atomic<int> gQuitCode{0};
} // namespace

void PostQuit(int code) {
  // The code goes in before the flag, so a thread that sees the flag set by this call does not
  // read the code from before it.
  gQuitCode.store(code);
  gQuitPosted.store(true);
}

bool QuitPosted() { return gQuitPosted.load(); }
int QuitCode() { return gQuitCode.load(); }

void ClearQuit() {
  gQuitPosted.store(false);
  gQuitCode.store(0);
}

void FatalExit(int code) { ::_exit(code); }

} // namespace platform
