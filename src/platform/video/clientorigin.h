// Where a window's client area lies on the screen, and where the mouse is on it. The window
// layer installs the answers; with none installed the client area starts at the screen's
// origin, as a full-screen or headless window's does, and the mouse rests there.
#pragma once

#include <cstdint>

namespace platform {

using ClientOriginFunction = void (*)(void* window, int32_t* x, int32_t* y);

// Null puts the screen's origin back.
void SetClientOriginFunction(ClientOriginFunction function);
// The screen position of the window's client point (0, 0).
void ClientOriginOnScreen(void* window, int32_t* x, int32_t* y);

using CursorPositionFunction = void (*)(int32_t* x, int32_t* y);
void SetCursorPositionFunction(CursorPositionFunction function);
// The mouse position in screen coordinates.
void CursorPositionOnScreen(int32_t* x, int32_t* y);
// A screen position in the window's client coordinates.
void ScreenToClient(void* window, int32_t* x, int32_t* y);

} // namespace platform
