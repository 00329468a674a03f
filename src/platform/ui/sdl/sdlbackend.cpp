// The SDL window backend, its message boxes and the choice between it and the headless one.
#include "platform/ui/sdl/sdlbackend.h"

#include "platform/messagebox.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/sdl/sdlwindow.h"
#include "platform/video/clientorigin.h"
#include "platform/video/sdl/sdlpresenter.h"

#include "platform/sdl.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

SDL_Window* gProgramWindow = nullptr;
SdlWindowUser* gProgramWindowUser = nullptr;
// The backend that answers the display's questions and owns the message boxes.
SdlBackend* gActive = nullptr;

void AnswerClientOrigin(void*, int32_t* x, int32_t* y) {
  if (gActive != nullptr)
    gActive->ClientOrigin(nullptr, x, y);
}

void AnswerCursorPosition(int32_t* x, int32_t* y) {
  if (gActive == nullptr)
    return;
  gActive->ClientOrigin(nullptr, x, y);
  *x += gActive->InputState().mouseX;
  *y += gActive->InputState().mouseY;
}

// A message box as SDL's; the stderr answer when SDL cannot show one.
int SdlMessageBox(const char* text, const char* caption, uint32_t style) {
  struct ButtonSet {
    int count;
    int ids[3];
    const char* names[3];
  };
  static const ButtonSet kSets[6] = {
      {1, {kIdOk}, {"OK"}},
      {2, {kIdOk, kIdCancel}, {"OK", "Cancel"}},
      {3, {kIdAbort, kIdRetry, kIdIgnore}, {"Abort", "Retry", "Ignore"}},
      {3, {kIdYes, kIdNo, kIdCancel}, {"Yes", "No", "Cancel"}},
      {2, {kIdYes, kIdNo}, {"Yes", "No"}},
      {2, {kIdRetry, kIdCancel}, {"Retry", "Cancel"}},
  };
  uint32_t setIndex = style & 0xF;
  if (setIndex > 5)
    setIndex = 0;
  const ButtonSet& set = kSets[setIndex];
  const int defaultId = DefaultMessageBoxAnswer(style);
  SDL_MessageBoxButtonData buttons[3] = {};
  for (int i = 0; i < set.count; ++i) {
    buttons[i].buttonid = set.ids[i];
    buttons[i].text = set.names[i];
    if (set.ids[i] == defaultId)
      buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (set.ids[i] == kIdCancel || (set.count == 1 && set.ids[i] == kIdOk) || (setIndex == 4 && set.ids[i] == kIdNo))
      buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  const uint32_t icon = style & 0xF0;
  SDL_MessageBoxData box = {};
  box.flags = icon == kMbIconStop         ? SDL_MESSAGEBOX_ERROR
              : icon == kMbIconExclamation ? SDL_MESSAGEBOX_WARNING
                                           : SDL_MESSAGEBOX_INFORMATION;
  box.window = gProgramWindow;
  box.title = caption ? caption : "";
  box.message = text ? text : "";
  box.numbuttons = set.count;
  box.buttons = buttons;
  int pressed = -1;
  if (sdl::SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0)
    return WriteMessageBoxToStderr(text, caption, style);
  return pressed;
}

bool DisplayExists() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

} // namespace

bool WantSdlVideo() {
  const char* choice = std::getenv("MOK_VIDEO");
  return choice != nullptr ? std::strcmp(choice, "sdl") == 0 : DisplayExists();
}

SDL_Window* ProgramSdlWindow() { return gProgramWindow; }

bool DesktopBoundsOf(SDL_Window* window, int* x, int* y, int* width, int* height) {
  const int display = window != nullptr ? sdl::SDL_GetWindowDisplayIndex(window) : 0;
  SDL_Rect bounds{};
  if (sdl::SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
    return false;
  *x = bounds.x;
  *y = bounds.y;
  *width = bounds.w;
  *height = bounds.h;
  return true;
}

void CoverDesktop(SDL_Window* window) {
  int x = 0, y = 0, width = 0, height = 0;
  if (window == nullptr || !DesktopBoundsOf(window, &x, &y, &width, &height))
    return;
  sdl::SDL_SetWindowPosition(window, x, y);
  sdl::SDL_SetWindowSize(window, width, height);
}
void SetProgramSdlWindow(SDL_Window* window) { gProgramWindow = window; }
void SetProgramSdlWindowUser(SdlWindowUser* user) { gProgramWindowUser = user; }
SdlWindowUser* ProgramSdlWindowUser() { return gProgramWindowUser; }

SdlBackend::SdlBackend() {
  gActive = this;
  SetClientOriginFunction(AnswerClientOrigin);
  SetCursorPositionFunction(AnswerCursorPosition);
  // A box goes to SDL unless a sink of the program's own (a test's) is in place.
  const MessageBoxSink previous = SetMessageBoxSink(&SdlMessageBox);
  if (previous != &WriteMessageBoxToStderr)
    SetMessageBoxSink(previous);
  else
    ownsMessageBoxes = true;
}

std::unique_ptr<SdlBackend> SdlBackend::Create() {
  // A drag outside the window must not capture the mouse: the program reads client
  // coordinates only, kept inside the client area.
  sdl::SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  if (sdl::SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return nullptr;
  return std::unique_ptr<SdlBackend>(new SdlBackend());
}

SdlBackend::~SdlBackend() {
  Close();
  if (ownsMessageBoxes)
    SetMessageBoxSink(nullptr);
  if (gActive == this) {
    gActive = nullptr;
    SetClientOriginFunction(nullptr);
    SetCursorPositionFunction(nullptr);
  }
  sdl::SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlBackend::WindowCreated(Window* made) {
  window = made;
  state = SdlInputState{};
  state.width = made->width;
  state.height = made->height;
  state.originX = made->x;
  state.originY = made->y;
}

void SdlBackend::WindowResized(Window* resized) {
  if (resized != window)
    return;
  // The mouse is mapped into the new client size; the display's next creation sizes the SDL
  // window itself.
  state.width = resized->width;
  state.height = resized->height;
}

void SdlBackend::Open(Window* shown) {
  const bool fullScreen = (shown->style & WS_POPUP) != 0;
  const int32_t width = shown->width > 0 ? shown->width : 1;
  const int32_t height = shown->height > 0 ? shown->height : 1;
  uint32_t flags = SDL_WINDOW_SHOWN;
  int x = shown->x, y = shown->y, outerWidth = width, outerHeight = height;
  if (fullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Made over the whole desktop: without a window manager nothing moves or sizes it later.
    // The client keeps the mode's size for the mouse, which the renderer maps to the picture.
    if (!DesktopBoundsOf(nullptr, &x, &y, &outerWidth, &outerHeight)) {
      x = y = SDL_WINDOWPOS_UNDEFINED;
      outerWidth = width;
      outerHeight = height;
    }
  }
  sdlWindow = sdl::SDL_CreateWindow(shown->title.c_str(), x, y, outerWidth, outerHeight, flags);
  if (sdlWindow == nullptr)
    return;
  windowId = sdl::SDL_GetWindowID(sdlWindow);
  const WindowIcon& icon = shown->icon;
  if (icon.width > 0 && icon.height > 0 &&
      icon.pixels.size() == static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height)) {
    SDL_Surface* picture = sdl::SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.pixels.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture != nullptr) {
      sdl::SDL_SetWindowIcon(sdlWindow, picture);
      sdl::SDL_FreeSurface(picture);
    }
  }
  SetProgramSdlWindow(sdlWindow);
  if (fullScreen) {
    state.originX = state.originY = 0;
  } else {
    int left = 0, top = 0;
    sdl::SDL_GetWindowPosition(sdlWindow, &left, &top);
    state.originX = left;
    state.originY = top;
  }
  sdl::SDL_StartTextInput();
}

void SdlBackend::Close() {
  if (sdlWindow == nullptr)
    return;
  if (gProgramWindow == sdlWindow) {
    if (gProgramWindowUser != nullptr)
      gProgramWindowUser->WindowClosing();
    gProgramWindow = nullptr;
  }
  sdl::SDL_StopTextInput();
  sdl::SDL_DestroyWindow(sdlWindow);
  sdlWindow = nullptr;
  windowId = 0;
}

void SdlBackend::WindowShown(Window* shown, int32_t command) {
  if (shown != window)
    return;
  if (sdlWindow == nullptr) {
    if (command == SW_HIDE)
      return;
    // SDL reports the new window as shown, which activates the program.
    Open(shown);
    if (sdlWindow == nullptr)
      return;
    if (shown->minimized)
      sdl::SDL_MinimizeWindow(sdlWindow);
    return;
  }
  if (command == SW_HIDE)
    sdl::SDL_HideWindow(sdlWindow);
  else if (shown->minimized)
    sdl::SDL_MinimizeWindow(sdlWindow);
  else if (command == SW_RESTORE || command == SW_SHOWNORMAL)
    sdl::SDL_RestoreWindow(sdlWindow);
  else
    sdl::SDL_ShowWindow(sdlWindow);
}

void SdlBackend::WindowDestroyed(Window* gone) {
  if (gone != window)
    return;
  Close();
  window = nullptr;
}

void SdlBackend::Pump() {
  SDL_Event event;
  while (sdl::SDL_PollEvent(&event) != 0) {
    // Events of another window (a message box's) are not the program's.
    uint32_t id = 0;
    switch (event.type) {
    case SDL_WINDOWEVENT: id = event.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = event.key.windowID; break;
    case SDL_TEXTINPUT: id = event.text.windowID; break;
    case SDL_MOUSEMOTION: id = event.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = event.button.windowID; break;
    case SDL_MOUSEWHEEL: id = event.wheel.windowID; break;
    default: break;
    }
    if (id != 0 && id != windowId)
      continue;
    if (window == nullptr || window->destroyed)
      continue;
    for (const InputMessage& m : TranslateSdlEvent(event, state))
      PostMessage(window, m.message, m.wParam, m.lParam);
  }
}

void SdlBackend::Wait(uint32_t ms) { sdl::SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)); }

void SdlBackend::SystemCursorVisible(bool visible) { sdl::SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

uint16_t SdlBackend::KeyState(uint8_t vk) {
  const SDL_Keymod modifiers = sdl::SDL_GetModState();
  bool toggled = false;
  if (vk == VK_SCROLL)
    toggled = (modifiers & KMOD_SCROLL) != 0;
  else if (vk == VK_CAPITAL)
    toggled = (modifiers & KMOD_CAPS) != 0;
  else if (vk == VK_NUMLOCK)
    toggled = (modifiers & KMOD_NUM) != 0;
  return static_cast<uint16_t>((state.keyDown[vk] ? 0x8000u : 0u) | (toggled ? 1u : 0u));
}

void SdlBackend::ClientOrigin(const Window*, int32_t* x, int32_t* y) {
  *x = state.originX;
  *y = state.originY;
}

std::unique_ptr<Presenter> InstallVideoBackends(const char* title) {
  if (WantSdlVideo()) {
    std::unique_ptr<SdlBackend> backend = SdlBackend::Create();
    std::unique_ptr<SdlPresenter> presenter = backend ? SdlPresenter::Create(title) : nullptr;
    if (backend && presenter) {
      SetWindowBackend(std::move(backend));
      return presenter;
    }
  }
  SetWindowBackend(MakeNullBackendFromEnvironment());
  return std::make_unique<NullPresenter>();
}

} // namespace platform
