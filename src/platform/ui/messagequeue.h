// The one message queue of the program's main thread: posting, sending, peeking and getting,
// dispatch to the window procedure, the quit request and the default window procedure. A peek
// or get first lets the backend post what its input has ready. The quit request is the
// process's (platform/process.h): it arrives as WM_QUIT with its code once nothing else waits.
#pragma once

#include "platform/ui/window.h"

namespace platform {

struct Msg {
  Window* window = nullptr; // null for a message to the thread
  uint32_t message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Appends a message for the window (or the thread when null); false for a destroyed window.
bool PostMessage(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once and answers its result (0 for a destroyed window).
LRESULT SendMessage(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Whether a message waits, with the first one copied out; PM_REMOVE takes it from the queue.
bool PeekMessage(Msg* message, uint32_t removal);
// Takes the first message, waiting for one; answers 0 for WM_QUIT, which it takes (the quit
// request is cleared), else 1.
int32_t GetMessage(Msg* message);
// Keys need no translation: the backends deliver WM_CHAR themselves. Always false.
bool TranslateMessage(const Msg* message);
// Hands the message to its window's procedure; 0 for a thread message or a destroyed window.
LRESULT DispatchMessage(const Msg* message);
void PostQuitMessage(int32_t code);
// WM_CLOSE destroys the window (which sends WM_DESTROY); every other message answers 0.
LRESULT DefWindowProc(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam);

// The number of messages waiting (not counting the quit request).
size_t QueuedMessageCount();
// Drops the queued messages of one window (window destruction), or every message.
void DropQueuedMessages(const Window* window);
void ClearMessageQueue();

} // namespace platform
