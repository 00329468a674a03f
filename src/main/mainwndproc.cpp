// The main window's procedure and the press-and-release animation of the arrow cursor.
#include "main/mainwndproc.h"

#include "directx/cursor.h"
#include "directx/display.h"
#include "platform/clock.h"
#include "platform/ui/messagequeue.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"

using namespace platform;

namespace {

// The cursor animation runs on the process clock, as the display advances it.
int32_t Now() { return static_cast<int32_t>(PreciseMs()); }

// A left press on the plain arrow plays the click frames 0 to 6, then the held arrow.
void StartPressAnimation() {
  if (gDisplay.Cursor == &gCursorArrow)
    StartArrowPress();
}

// A release lets a running click animation finish its turn back to 0, or plays the click
// frames backwards from the held arrow; either way the plain arrow returns.
void ReleasePressAnimation() {
  if (gDisplay.Cursor == &gCursorArrowClick) {
    gDisplay.CursorSwitchFrame = 0;
    gDisplay.NextCursor = &gCursorArrow;
  } else if (gDisplay.Cursor == &gCursorArrowDown) {
    gDisplay.CursorFrameTime = Now();
    gDisplay.CursorFrame = -7;
    gDisplay.Cursor = &gCursorArrowClick;
    gDisplay.CursorSwitchFrame = 0;
    gDisplay.NextCursor = &gCursorArrow;
  }
}

bool IsFunctionKey(uint8_t vk) { return vk >= VK_F1 && vk <= VK_F12; }

} // namespace

LRESULT MainWndProc(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const auto vk = static_cast<uint8_t>(wParam & 0xFF);
  const auto flags = static_cast<uint8_t>(wParam & 0xFF); // MK_ flags, or a character
  switch (message) {
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  case WM_MOVE: {
    Rect client;
    GetClientRect(window, &client);
    int32_t x = 0, y = 0;
    ClientToScreen(window, &x, &y);
    gWindowRect = Rect{client.left + x, client.top + y, client.right + x, client.bottom + y};
    break;
  }
  case WM_ACTIVATE:
    // Only the minimised state counts: an inactive window that is still shown stays active.
    gAppActive = HiWord(wParam) == 0 ? 1 : 0;
    return 0;
  case WM_SETCURSOR:
    // The window class has no cursor; the display draws the game's own.
    SetCursor(nullptr);
    break;
  case WM_KEYDOWN:
    gKeyDown[vk] = 1;
    if (gKeyDown[VK_F4] && gKeyDown[VK_MENU])
      MinimizeWindow(window);
    break;
  case WM_KEYUP:
    if (vk != VK_RETURN)
      gSkipVideo = 1;
    if (vk == VK_PAUSE)
      gPausePressed = 1;
    gKeyDown[vk] = 0;
    if (IsFunctionKey(vk))
      gLastChar = static_cast<uint8_t>(vk + 0x81);
    break;
  case WM_CHAR:
    gLastChar = flags;
    break;
  case WM_SYSKEYDOWN:
    gKeyDown[vk] = 1;
    // Alt+F4 ends the program through the quit message alone: no log line, box or save. It
    // never reaches the default handling, so the Alt key opens no system menu either.
    if (gKeyDown[VK_MENU] && gKeyDown[VK_F4])
      FatalError("");
    return 0;
  case WM_SYSKEYUP:
    if (vk == VK_PAUSE)
      gPausePressed = 1;
    gKeyDown[vk] = 0;
    if (IsFunctionKey(vk))
      gLastChar = static_cast<uint8_t>(vk + 0x81);
    break;
  case WM_MOUSEMOVE:
    gMouseX = LoWord(static_cast<uintptr_t>(lParam));
    gMouseY = HiWord(static_cast<uintptr_t>(lParam));
    break;
  case WM_LBUTTONDOWN:
    gMouseButtons = flags;
    StartPressAnimation();
    break;
  case WM_LBUTTONUP:
    gMousePrevButtons = gMouseButtons;
    gMouseButtons = flags;
    ReleasePressAnimation();
    break;
  case WM_LBUTTONDBLCLK:
    gMousePrevButtons = gMouseButtons;
    gMouseDoubleClick = flags;
    break;
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
    gMouseButtons = flags;
    break;
  case WM_RBUTTONUP:
  case WM_MBUTTONUP:
    gMousePrevButtons = gMouseButtons;
    gMouseButtons = flags;
    break;
  case WM_RBUTTONDBLCLK:
    gMouseDoubleClick = flags;
    break;
  case WM_MOUSEWHEEL:
    gMouseWheel = HiWord(wParam);
    break;
  default:
    break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}
