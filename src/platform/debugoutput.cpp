// Debugger output to a sink and, on request, to stderr.
#include "platform/debugoutput.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

// Text goes first to the sink held in this atomic pointer, then to stderr if the environment asked
// for it.
std::atomic<DebugOutputSink> gDebugSink{nullptr};

bool StderrWanted() {
  // Read at the first call only, so later changes to the environment have no effect.
  static const bool wanted = [] {
    const char* value = std::getenv("MOK_DEBUG_OUTPUT");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

} // namespace

void DebugOutput(const char* text) {
  if (text == nullptr)
    return;
  // One load serves both test and call; a sink just replaced may still be called.
  if (DebugOutputSink sink = gDebugSink.load())
    sink(text);
  if (StderrWanted()) {
    size_t length = std::strlen(text);
    // A write may be partial: 4 of 10 bytes taken leaves 6 for the next turn.
    while (length > 0) {
      ssize_t written = ::write(STDERR_FILENO, text, length);
      if (written <= 0)
        break;
      text += written;
      length -= static_cast<size_t>(written);
    }
  }
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) { return gDebugSink.exchange(sink); }

} // namespace platform
