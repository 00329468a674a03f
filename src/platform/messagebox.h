// Message boxes. There is no desktop here by default: a box is handed to a sink, which by
// default writes "caption: text" to stderr and answers the box's default button at once.
#pragma once

#include <cstdint>

namespace platform {

// Style words of a message box: the button set in the low nibble, then icon, default button
// and window-order flags, as the program's callers pass them.
enum : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbIconStop = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
  kMbTopmost = 0x40000,
};

// Answers of a message box.
enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
};

using MessageBoxSink = int (*)(const char* text, const char* caption, uint32_t style);

// Shows a message box and returns the button that closed it. The default sink never
// allocates: it is also the out-of-memory path of the allocator.
int ShowMessageBox(const char* text, const char* caption, uint32_t style);

// Installs a sink (null restores the default) and returns the previous one.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// The default sink: "caption: text" on stderr, answered with the default button.
int WriteMessageBoxToStderr(const char* text, const char* caption, uint32_t style);

// The button a box of this style answers when nobody is there to press one.
int DefaultMessageBoxAnswer(uint32_t style);

} // namespace platform
