// The program's window: a window class with its procedure, the one window made of it, its show
// state, its client area on the screen, the system cursor and the key toggle states. A backend
// stands behind the window: it turns the input of its source (SDL's events, or the headless
// input script) into messages of the one queue, and learns of every change the program makes.
// With no backend installed the headless one serves (ui/nullbackend.h).
#pragma once

#include "platform/ui/messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct Window;
using WindowProc = LRESULT (*)(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam);

// A window's icon: 0xAARRGGBB pixels, the top row first.
struct WindowIcon {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

struct WindowClass {
  std::string name;
  WindowProc procedure = nullptr;
  uint32_t style = 0; // CS_ flags
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// A window. The layer owns it; the handle stays valid, destroyed, until the window system is
// reset, so messages that still name it are harmless.
struct Window {
  WindowClass windowClass;
  std::string title;
  uint32_t style = 0;
  // The position asked for at creation and the client size; the window's outer size is its
  // client size (a window here has no frame of its own to measure).
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // The icon of its caption and of the desktop's task list; none when empty. Set before the
  // window is first shown.
  WindowIcon icon;
  bool visible = false;
  bool minimized = false;
  bool destroyed = false;
  // What the backend keeps for the window (an SDL window, for example).
  void* backendData = nullptr;
};

// What a backend does for the window layer. Every call comes on the main thread.
class WindowBackend {
public:
  virtual ~WindowBackend() = default;
  virtual void WindowCreated(Window* window) = 0;
  // The window's show state changed to `visible` and `minimized` by the command.
  virtual void WindowShown(Window* window, int32_t command) = 0;
  virtual void WindowDestroyed(Window* window) = 0;
  // Posts messages for the input that is ready now.
  virtual void Pump() = 0;
  // Waits at most `ms` for input to become ready.
  virtual void Wait(uint32_t ms) = 0;
  virtual void SystemCursorVisible(bool visible) = 0;
  // The key state in GetKeyState's form: 0x8000 while down, bit 0 while toggled on.
  virtual uint16_t KeyState(uint8_t vk) = 0;
  // The screen position of the window's client point (0, 0).
  virtual void ClientOrigin(const Window* window, int32_t* x, int32_t* y) = 0;
  // The window was moved or given a new client size.
  virtual void WindowResized(Window* window) { static_cast<void>(window); }
  // Whether the input, as the last Pump found it, waits for something outside the program (a
  // scripted player who waits for what another computer does) before it goes on.
  virtual bool InputWaitsOutside() const { return false; }
};

// Installs a backend in place of the current one (null: the headless backend, made from
// MOK_INPUT, at the next use).
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);
WindowBackend& CurrentWindowBackend();

// Forgets every window, class and queued message and the quit request, and drops the backend:
// the window system as the process started it (for tests and a second start).
void ResetWindowSystem();

// Registers a class by name (names compare without regard to ASCII case); false when the name
// is taken or has no procedure.
bool RegisterWindowClass(const WindowClass& windowClass);
// Makes the window of a registered class with its client size; it is not shown yet. The window
// procedure receives WM_MOVE before this returns. Null for an unknown class or while the
// program's one window exists.
Window* CreateWindow(const char* className, const char* title, uint32_t style, int32_t x, int32_t y,
                     int32_t width, int32_t height);
// Sends WM_DESTROY, then the window is gone and its queued messages with it. False when it was
// destroyed already.
bool DestroyWindow(Window* window);
// Shows, hides, minimises or restores by the SW_ command; answers whether it was visible.
bool ShowWindow(Window* window, int32_t command);
// Moves the window and gives it a new client size; false for a window that is gone.
bool SetWindowPos(Window* window, int32_t x, int32_t y, int32_t width, int32_t height);
// Minimises the window (it is not destroyed).
bool MinimizeWindow(Window* window);
// The client area in client coordinates: (0, 0, width, height).
bool GetClientRect(const Window* window, Rect* rect);
// Moves a client point into screen coordinates.
bool ClientToScreen(const Window* window, int32_t* x, int32_t* y);

// The system cursor's display count: one up or down; it is shown while the count is 0 or more.
int32_t ShowCursor(bool show);
// The system cursor's picture: the program passes none, which hides it over the window.
void* SetCursor(void* cursor);
// The key's state: bit 15 while down, bit 0 while toggled on (Scroll Lock, Caps Lock, Num Lock).
uint16_t GetKeyState(uint8_t vk);

} // namespace platform
