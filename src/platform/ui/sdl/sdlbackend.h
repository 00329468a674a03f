// The window backend on SDL2: the program's window becomes one SDL window when it is first
// shown (the mode's size, full screen on the desktop for a pop-up window, titled with the
// window's title), SDL's events become the window's messages, the system cursor hides through
// SDL, the lock keys' toggles come from SDL's modifier state, and message boxes show as SDL's
// boxes (the stderr answer when SDL cannot show one; a sink a test installed keeps its place).
#pragma once

#include "platform/ui/sdl/sdlinput.h"
#include "platform/ui/window.h"
#include "platform/video/presenter.h"

#include <memory>

struct SDL_Window;

namespace platform {

class SdlBackend : public WindowBackend {
public:
  // Starts SDL's video; null when it cannot start.
  static std::unique_ptr<SdlBackend> Create();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  void WindowCreated(Window* window) override;
  void WindowShown(Window* window, int32_t command) override;
  void WindowDestroyed(Window* window) override;
  void Pump() override;
  void Wait(uint32_t ms) override;
  void SystemCursorVisible(bool visible) override;
  uint16_t KeyState(uint8_t vk) override;
  void ClientOrigin(const Window* window, int32_t* x, int32_t* y) override;
  void WindowResized(Window* window) override;

  SDL_Window* SdlWindow() const { return sdlWindow; }
  const SdlInputState& InputState() const { return state; }

private:
  SdlBackend();
  void Open(Window* shown);
  void Close();

  Window* window = nullptr;
  SDL_Window* sdlWindow = nullptr;
  uint32_t windowId = 0;
  SdlInputState state;
  bool ownsMessageBoxes = false;
};

// The window backend and the presenter that MOK_VIDEO asks for, chosen together: "null" the
// headless backend (with its MOK_INPUT script) and the null presenter, "sdl" SDL's; unset, SDL's
// when a display exists (DISPLAY or WAYLAND_DISPLAY). SDL's video failing to start falls back to
// the headless pair. The backend is installed; the presenter is returned for the display.
std::unique_ptr<Presenter> InstallVideoBackends(const char* title);

// Whether MOK_VIDEO asks for SDL's video: "sdl", or unset while a display exists.
bool WantSdlVideo();

} // namespace platform
