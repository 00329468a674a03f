// The headless window backend: no screen, no events of its own. Showing the window activates
// it; the input script, when one is given, plays into the queue on the clock; the mouse is kept
// inside the client area, and a second press close in time and place is a double click. It
// answers the client origin and the mouse position of platform/video/clientorigin.h.
#pragma once

#include "platform/ui/inputscript.h"
#include "platform/ui/window.h"

#include <memory>

namespace platform {

// A second press of the same button within this time and distance is a double click.
inline constexpr uint32_t kDoubleClickMs = 500;
inline constexpr int32_t kDoubleClickDistance = 4;

class NullBackend : public WindowBackend {
public:
  explicit NullBackend(InputScript script = {});
  ~NullBackend() override;
  NullBackend(const NullBackend&) = delete;
  NullBackend& operator=(const NullBackend&) = delete;

  void WindowCreated(Window* window) override;
  void WindowShown(Window* window, int32_t command) override;
  void WindowDestroyed(Window* window) override;
  void Pump() override;
  void Wait(uint32_t ms) override;
  void SystemCursorVisible(bool visible) override { cursorVisible = visible; }
  uint16_t KeyState(uint8_t vk) override;
  void ClientOrigin(const Window* window, int32_t* x, int32_t* y) override;

  // The mouse in client coordinates, always inside the client area.
  int32_t MouseX() const { return mouseX; }
  int32_t MouseY() const { return mouseY; }
  bool CursorVisible() const { return cursorVisible; }
  // Whether every scripted event has been played.
  bool ScriptDone() const { return next >= script.events.size(); }
  // The script's next event is a wait for a file that the last Pump did not find.
  bool InputWaitsOutside() const override { return waitingForFile; }
  // More input, played after the events still waiting: its times count from the last of them,
  // or from now when none waits (from the first look at the queue before there was one), so a
  // player can answer what the screen shows.
  void PlayFromNow(const InputScript& more);

private:
  void Play(const InputEvent& event);
  void PlayKey(const InputEvent& event);
  void PlayButton(const InputEvent& event);
  uint32_t ButtonState() const;

  InputScript script;
  size_t next = 0;
  bool waitingForFile = false;
  bool started = false;
  uint32_t startTime = 0;
  Window* window = nullptr;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  bool buttons[3] = {};
  bool keyDown[256] = {};
  bool toggled[256] = {};
  bool cursorVisible = true;
  // The last press, for double clicks; a double click starts the count afresh.
  bool havePress = false;
  uint8_t pressButton = 0;
  uint32_t pressTime = 0;
  int32_t pressX = 0;
  int32_t pressY = 0;
};

// The headless backend with the script that MOK_INPUT names, if any. A script that cannot be
// read, or has a bad line, is reported on stderr with its line number and the run is asked to
// quit with code 1.
std::unique_ptr<WindowBackend> MakeNullBackendFromEnvironment();

} // namespace platform
