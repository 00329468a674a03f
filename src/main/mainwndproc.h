// The procedure of the program's main window: it turns the window's messages into the input
// state (utils/inputstate.h), animates the mouse cursor on a left press and release, ends the
// program on Alt+F4 and when the window is destroyed. It touches nothing else.
#pragma once

#include "platform/ui/window.h"

platform::LRESULT MainWndProc(platform::Window* window, uint32_t message, platform::WPARAM wParam,
                              platform::LPARAM lParam);
