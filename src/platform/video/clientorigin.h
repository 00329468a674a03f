// Where a window's client area lies on the screen. The window layer installs the answer; with
// none installed the client area starts at the screen's origin, as a full-screen or headless
// window's does.
#pragma once

#include <cstdint>

namespace platform {

using ClientOriginFunction = void (*)(void* window, int32_t* x, int32_t* y);

// Null puts the screen's origin back.
void SetClientOriginFunction(ClientOriginFunction function);
// The screen position of the window's client point (0, 0).
void ClientOriginOnScreen(void* window, int32_t* x, int32_t* y);

} // namespace platform
