// The window class registry, the program's window and what the backend answers for it.
#include "platform/ui/window.h"

#include "platform/process.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"

#include <vector>

namespace platform {

namespace {

// Keeps the state behind the window functions in one object that System() makes on first use:
// registered classes, windows, backend and cursor. CreateWindow copies a registered class into a
// new Window, hands it to the backend and sends WM_MOVE; later calls change the Window's fields
// first and then tell the backend, so the backend can read the new state from it. Functions that
// take a window refuse a null or destroyed one. DestroyWindow only marks the window, and
// ResetWindowSystem frees it.
struct WindowSystem {
  std::vector<WindowClass> classes;
  // Held by pointer, so a Window keeps its address when the list grows.
  std::vector<std::unique_ptr<Window>> windows;
  std::unique_ptr<WindowBackend> backend;
  int32_t cursorCount = 0;
  void* cursor = nullptr;
};

WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// Folds only A to Z, so "Main" equals "MAIN"; "Main" and "Main2" differ because both strings must
// end together.
bool SameWindowName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return i == a.size() && b[i] == '\0';
}

bool Live(const Window* window) { return window != nullptr && !window->destroyed; }

} // namespace

void SetWindowBackend(std::unique_ptr<WindowBackend> backend) { System().backend = std::move(backend); }

// Made at the first use, so a backend installed before that is the one that serves.
WindowBackend& CurrentWindowBackend() {
  WindowSystem& system = System();
  if (!system.backend)
    system.backend = MakeNullBackendFromEnvironment();
  return *system.backend;
}

// The backend hears of each live window while both still exist; the window procedures get no
// WM_DESTROY here.
void ResetWindowSystem() {
  WindowSystem& system = System();
  if (system.backend)
    for (auto& window : system.windows)
      if (!window->destroyed)
        system.backend->WindowDestroyed(window.get());
  system.backend.reset();
  system.windows.clear();
  system.classes.clear();
  system.cursorCount = 0;
  system.cursor = nullptr;
  ClearMessageQueue();
  ClearQuit();
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.procedure == nullptr)
    return false;
  for (const WindowClass& known : System().classes)
    if (SameWindowName(known.name, windowClass.name.c_str()))
      return false;
  System().classes.push_back(windowClass);
  return true;
}

Window* CreateWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y,
                     int32_t width, int32_t height) {
  WindowSystem& system = System();
  const WindowClass* found = nullptr;
  // Names are unique in the registry, so at most one class matches.
  for (const WindowClass& known : system.classes)
    if (className != nullptr && SameWindowName(known.name, className))
      found = &known;
  if (found == nullptr)
    return nullptr;
  // Destroyed windows remain in the list but do not count, so a new window can follow a destroyed
  // one.
  for (const auto& window : system.windows)
    if (!window->destroyed)
      return nullptr;
  auto window = std::make_unique<Window>();
  window->windowClass = *found;
  window->title = title ? title : "";
  window->style = style;
  window->x = x;
  window->y = y;
  window->width = width > 0 ? width : 0;
  window->height = height > 0 ? height : 0;
  // The plain pointer is taken before the move, which leaves the local unique_ptr empty.
  Window* made = window.get();
  system.windows.push_back(std::move(window));
  CurrentWindowBackend().WindowCreated(made);
  // From (0, 0) ClientToScreen yields the client origin the backend reports, which need not be the
  // x and y asked for.
  int32_t left = 0, top = 0;
  ClientToScreen(made, &left, &top);
  SendMessage(made, WM_MOVE, 0, MakeLParam(static_cast<uint32_t>(left), static_cast<uint32_t>(top)));
  return made;
}

bool DestroyWindow(Window* window) {
  if (!Live(window))
    return false;
  // The procedure runs while the window is still live, so its calls on the window still work.
  SendMessage(window, WM_DESTROY, 0, 0);
  window->destroyed = true;
  window->visible = false;
  CurrentWindowBackend().WindowDestroyed(window);
  // Comes after WM_DESTROY, so messages the procedure posted to the window while handling it are
  // dropped too.
  DropQueuedMessages(window);
  return true;
}

bool SetWindowPos(Window* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Live(window))
    return false;
  window->x = x;
  window->y = y;
  window->width = width > 0 ? width : 0;
  window->height = height > 0 ? height : 0;
  CurrentWindowBackend().WindowResized(window);
  return true;
}

bool ShowWindow(Window* window, int32_t command) {
  if (!Live(window))
    return false;
  const bool wasVisible = window->visible;
  window->visible = command != SW_HIDE;
  switch (command) {
  // Hiding leaves the minimised flag as it was, so a later SW_SHOW brings the window back in that
  // state.
  case SW_HIDE:
    break;
  case SW_SHOWMINIMIZED:
  case SW_MINIMIZE:
  case SW_SHOWMINNOACTIVE:
  case SW_FORCEMINIMIZE:
    window->minimized = true;
    break;
  case SW_SHOW:
  case SW_SHOWNA:
    // The window keeps its minimised state.
    break;
  default:
    window->minimized = false;
    break;
  }
  CurrentWindowBackend().WindowShown(window, command);
  return wasVisible;
}

bool MinimizeWindow(Window* window) {
  if (!Live(window))
    return false;
  ShowWindow(window, SW_MINIMIZE);
  return true;
}

bool GetClientRect(const Window* window, Rect* rect) {
  if (!Live(window) || rect == nullptr)
    return false;
  *rect = Rect{0, 0, window->width, window->height};
  return true;
}

bool ClientToScreen(const Window* window, int32_t* x, int32_t* y) {
  if (!Live(window) || x == nullptr || y == nullptr)
    return false;
  int32_t left = 0, top = 0;
  CurrentWindowBackend().ClientOrigin(window, &left, &top);
  *x += left;
  *y += top;
  return true;
}

// Calls add up: from 0, two hides give -2, and it takes two shows to reach 0 again.
int32_t ShowCursor(bool show) {
  WindowSystem& system = System();
  system.cursorCount += show ? 1 : -1;
  CurrentWindowBackend().SystemCursorVisible(system.cursorCount >= 0);
  return system.cursorCount;
}

void* SetCursor(void* cursor) {
  WindowSystem& system = System();
  void* previous = system.cursor;
  system.cursor = cursor;
  // There are no cursor pictures of the system here: none hides the cursor over the window,
  // any other shows it as the display count allows.
  CurrentWindowBackend().SystemCursorVisible(cursor != nullptr && system.cursorCount >= 0);
  return previous;
}

uint16_t GetKeyState(uint8_t vk) { return CurrentWindowBackend().KeyState(vk); }

} // namespace platform
