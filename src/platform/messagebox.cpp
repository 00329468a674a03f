// Default message-box sink: one line on stderr, answered at once.
#include "platform/messagebox.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

// A write may take only part of the text, so the loop goes on from where the last one stopped. An
// error or a zero result ends it and drops the rest. Nothing here allocates.
void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0)
      return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

std::atomic<MessageBoxSink> gMessageBoxSink{&WriteMessageBoxToStderr};

} // namespace

int WriteMessageBoxToStderr(const char* text, const char* caption, uint32_t style) {
  WriteAll(caption ? caption : "");
  WriteAll(": ");
  WriteAll(text ? text : "");
  WriteAll("\n");
  return DefaultMessageBoxAnswer(style);
}

int DefaultMessageBoxAnswer(uint32_t style) {
  // Sets with fewer than three buttons repeat their last one, so a default-button flag beyond the
  // set still picks a button the box has.
  static const int kButtons[6][3] = {
      {kIdOk, kIdOk, kIdOk},           {kIdOk, kIdCancel, kIdCancel},
      {kIdAbort, kIdRetry, kIdIgnore}, {kIdYes, kIdNo, kIdCancel},
      {kIdYes, kIdNo, kIdNo},          {kIdRetry, kIdCancel, kIdCancel},
  };
  uint32_t set = style & 0xF;
  if (set > 5)
    set = 0;
  // The third button wins when both flags are set. For example kMbYesNo | kMbDefButton2 is 0x104,
  // which gives set 4 and column 1, so the answer is kIdNo.
  uint32_t which = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
  return kButtons[set][which];
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
  return gMessageBoxSink.load()(text, caption, style);
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
  return gMessageBoxSink.exchange(sink ? sink : &WriteMessageBoxToStderr);
}

} // namespace platform
