// The headless backend and its input script player.
#include "platform/ui/nullbackend.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/ui/keymessage.h"
#include "platform/ui/messagequeue.h"
#include "platform/video/clientorigin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <time.h>

namespace platform {

namespace {

// The backend that answers the client-origin questions of the display.
NullBackend* gAnswering = nullptr;

void AnswerClientOrigin(void*, int32_t* x, int32_t* y) {
  if (gAnswering != nullptr)
    gAnswering->ClientOrigin(nullptr, x, y);
}

void AnswerCursorPosition(int32_t* x, int32_t* y) {
  if (gAnswering == nullptr)
    return;
  gAnswering->ClientOrigin(nullptr, x, y);
  *x += gAnswering->MouseX();
  *y += gAnswering->MouseY();
}

constexpr uint32_t kButtonDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr uint32_t kButtonUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
constexpr uint32_t kButtonDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};

} // namespace

NullBackend::NullBackend(InputScript scriptToPlay) : script(std::move(scriptToPlay)) {
  gAnswering = this;
  SetClientOriginFunction(AnswerClientOrigin);
  SetCursorPositionFunction(AnswerCursorPosition);
}

NullBackend::~NullBackend() {
  if (gAnswering == this) {
    gAnswering = nullptr;
    SetClientOriginFunction(nullptr);
    SetCursorPositionFunction(nullptr);
  }
}

void NullBackend::WindowCreated(Window* made) { window = made; }

void NullBackend::WindowShown(Window* shown, int32_t) {
  if (shown->visible && !shown->minimized)
    PostMessage(shown, WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0);
  else
    PostMessage(shown, WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0);
}

void NullBackend::WindowDestroyed(Window* gone) {
  if (window == gone)
    window = nullptr;
}

void NullBackend::Pump() {
  const uint32_t now = PreciseMs();
  if (!started) {
    started = true;
    startTime = now;
  }
  uint32_t elapsed = now - startTime;
  waitingForFile = false;
  while (next < script.events.size() && script.events[next].time <= elapsed && window != nullptr &&
         !window->destroyed) {
    const InputEvent& event = script.events[next];
    if (event.kind == InputEvent::kWaitFile) {
      std::error_code error;
      if (!std::filesystem::exists(event.text, error)) {
        waitingForFile = true;
        break;
      }
      // The events after the wait count from the moment the file appeared.
      startTime += elapsed - event.time;
      elapsed = event.time;
      ++next;
      continue;
    }
    Play(script.events[next++]);
  }
}

void NullBackend::PlayFromNow(const InputScript& more) {
  uint32_t base = started ? PreciseMs() - startTime : 0;
  for (size_t i = next; i < script.events.size(); ++i)
    base = std::max(base, script.events[i].time);
  for (InputEvent event : more.events) {
    event.time += base;
    script.events.push_back(std::move(event));
  }
}

void NullBackend::Wait(uint32_t ms) {
  timespec pause{0, static_cast<long>(std::min<uint32_t>(ms, 100)) * 1000000L};
  nanosleep(&pause, nullptr);
}

uint16_t NullBackend::KeyState(uint8_t vk) {
  return static_cast<uint16_t>((keyDown[vk] ? 0x8000u : 0u) | (toggled[vk] ? 1u : 0u));
}

void NullBackend::ClientOrigin(const Window*, int32_t* x, int32_t* y) {
  if (window != nullptr) {
    *x = window->x;
    *y = window->y;
  } else {
    *x = 0;
    *y = 0;
  }
}

uint32_t NullBackend::ButtonState() const {
  return MouseKeyState(buttons[0], buttons[1], buttons[2], keyDown[VK_SHIFT], keyDown[VK_CONTROL]);
}

void NullBackend::Play(const InputEvent& event) {
  switch (event.kind) {
  case InputEvent::kKey:
    PlayKey(event);
    break;
  case InputEvent::kChar: {
    size_t position = 0;
    char32_t character = 0;
    while (NextUtf8Character(event.text, position, character)) {
      // Characters outside the code page cannot be typed into the program.
      const int32_t byte = UnicodeToCp1250(character);
      if (byte < 0)
        continue;
      const InputMessage m = MakeCharMessage(static_cast<uint8_t>(byte), keyDown[VK_MENU]);
      PostMessage(window, m.message, m.wParam, m.lParam);
    }
    break;
  }
  case InputEvent::kMouseMove:
    // The mouse never leaves the client area, so coordinates never wrap below 0.
    mouseX = std::clamp(event.x, 0, std::max(window->width - 1, 0));
    mouseY = std::clamp(event.y, 0, std::max(window->height - 1, 0));
    PostMessage(window, WM_MOUSEMOVE, ButtonState(),
                MakeLParam(static_cast<uint32_t>(mouseX), static_cast<uint32_t>(mouseY)));
    break;
  case InputEvent::kMouseButton:
    PlayButton(event);
    break;
  case InputEvent::kWheel: {
    int32_t left = 0, top = 0;
    ClientOrigin(window, &left, &top);
    PostMessage(window, WM_MOUSEWHEEL, MakeWParam(ButtonState(), static_cast<uint32_t>(event.delta)),
                MakeLParam(static_cast<uint32_t>(left + mouseX), static_cast<uint32_t>(top + mouseY)));
    break;
  }
  case InputEvent::kMinimize:
    ShowWindow(window, SW_MINIMIZE);
    break;
  case InputEvent::kRestore:
    ShowWindow(window, SW_RESTORE);
    break;
  case InputEvent::kClose:
    PostMessage(window, WM_CLOSE, 0, 0);
    break;
  case InputEvent::kWaitFile:
    break; // held by Pump
  }
}

void NullBackend::PlayKey(const InputEvent& event) {
  const uint8_t vk = event.key;
  const bool altHeld = keyDown[VK_MENU];
  const bool repeat = event.down && keyDown[vk];
  if (event.down && !repeat)
    toggled[vk] = !toggled[vk];
  keyDown[vk] = event.down;
  bool extended = false;
  const uint8_t scanCode = ScanCodeOfKey(vk, &extended);
  const InputMessage key = MakeKeyMessage(event.down, vk, scanCode, extended, altHeld, repeat);
  PostMessage(window, key.message, key.wParam, key.lParam);
  if (!event.down)
    return;
  const uint8_t character = ControlCharacterOfKey(vk, keyDown[VK_CONTROL]);
  if (character != 0) {
    const InputMessage m = MakeCharMessage(character, altHeld);
    PostMessage(window, m.message, m.wParam, m.lParam);
  }
}

void NullBackend::PlayButton(const InputEvent& event) {
  const uint8_t b = event.button;
  buttons[b] = event.down;
  const LPARAM where = MakeLParam(static_cast<uint32_t>(mouseX), static_cast<uint32_t>(mouseY));
  if (!event.down) {
    PostMessage(window, kButtonUp[b], ButtonState(), where);
    return;
  }
  const bool doubleClick = (window->windowClass.style & CS_DBLCLKS) != 0 && havePress && pressButton == b &&
                           event.time - pressTime <= kDoubleClickMs &&
                           std::abs(mouseX - pressX) <= kDoubleClickDistance &&
                           std::abs(mouseY - pressY) <= kDoubleClickDistance;
  PostMessage(window, doubleClick ? kButtonDouble[b] : kButtonDown[b], ButtonState(), where);
  havePress = !doubleClick;
  pressButton = b;
  pressTime = event.time;
  pressX = mouseX;
  pressY = mouseY;
}

std::unique_ptr<WindowBackend> MakeNullBackendFromEnvironment() {
  const char* path = std::getenv("MOK_INPUT");
  InputScript script;
  if (path != nullptr && path[0] != '\0') {
    std::ifstream file(path, std::ios::binary);
    std::string error;
    if (!file) {
      error = "cannot be read";
    } else {
      std::ostringstream text;
      text << file.rdbuf();
      ParseInputScript(text.str(), &script, &error);
    }
    if (!error.empty()) {
      std::fprintf(stderr, "MOK_INPUT %s: %s\n", path, error.c_str());
      script.events.clear();
      PostQuit(1);
    }
  }
  return std::make_unique<NullBackend>(std::move(script));
}

} // namespace platform
