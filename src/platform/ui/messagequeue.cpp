// The message queue: posted messages in order, the quit request after them.
#include "platform/ui/messagequeue.h"

#include "platform/process.h"
#include "platform/steppedclock.h"

#include <deque>
#include <mutex>

namespace platform {

namespace {

// Posting may come from another thread; everything else runs on the main thread.
std::mutex& QueueLock() {
  static std::mutex lock;
  return lock;
}

std::deque<Msg>& Queue() {
  static std::deque<Msg> queue;
  return queue;
}

// The first waiting message, taken when asked; else WM_QUIT when a quit was asked for (taken
// with the request when asked).
bool TakeOrPeek(Msg* message, bool remove) {
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    std::deque<Msg>& queue = Queue();
    if (!queue.empty()) {
      if (message != nullptr)
        *message = queue.front();
      if (remove)
        queue.pop_front();
      return true;
    }
  }
  if (!QuitPosted())
    return false;
  if (message != nullptr)
    *message = Msg{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<uint32_t>(QuitCode())), 0};
  if (remove)
    ClearQuit();
  return true;
}

} // namespace

bool PostMessage(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && window->destroyed)
    return false;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    Queue().push_back(Msg{window, message, wParam, lParam});
  }
  // A look at the queue that holds a stepped clock ends its wait for it.
  WakeHeldSteppedClock();
  return true;
}

LRESULT SendMessage(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr || window->destroyed || window->windowClass.procedure == nullptr)
    return 0;
  return window->windowClass.procedure(window, message, wParam, lParam);
}

bool PeekMessage(Msg* message, uint32_t removal) {
  CurrentWindowBackend().Pump();
  if (TakeOrPeek(message, (removal & PM_REMOVE) != 0))
    return true;
  // A stepped clock moves on each time the program finds nothing to do.
  StepClockOnIdle();
  return false;
}

int32_t GetMessage(Msg* message) {
  Msg taken;
  while (!PeekMessage(&taken, PM_REMOVE))
    CurrentWindowBackend().Wait(10);
  if (message != nullptr)
    *message = taken;
  return taken.message == WM_QUIT ? 0 : 1;
}

bool TranslateMessage(const Msg*) { return false; }

LRESULT DispatchMessage(const Msg* message) {
  if (message == nullptr || message->window == nullptr)
    return 0;
  return SendMessage(message->window, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int32_t code) { PostQuit(code); }

LRESULT DefWindowProc(Window* window, uint32_t message, WPARAM, LPARAM) {
  if (message == WM_CLOSE)
    DestroyWindow(window);
  return 0;
}

size_t QueuedMessageCount() {
  std::lock_guard<std::mutex> hold(QueueLock());
  return Queue().size();
}

void DropQueuedMessages(const Window* window) {
  std::lock_guard<std::mutex> hold(QueueLock());
  std::deque<Msg>& queue = Queue();
  std::erase_if(queue, [window](const Msg& m) { return m.window == window; });
}

void ClearMessageQueue() {
  std::lock_guard<std::mutex> hold(QueueLock());
  Queue().clear();
}

} // namespace platform
