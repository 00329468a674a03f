// The program's one window with its display and sound device, and the change of display mode
// that scripts ask for with SetVideoMode and the main loop carries out.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

// The display size asked for: set by CreateMainWindow and by the native SetVideoMode.
extern int32_t gRequestedWidth;
extern int32_t gRequestedHeight;
// The main window; set once by CreateMainWindow.
extern platform::Window* gMainWindow;

// Registers the window class, makes the window (a captioned one of the size when windowed, a
// borderless one over the whole screen otherwise), has the display made for it at 16 bits per
// pixel and starts the sound device. 0, or E_FAIL when the class or the window cannot be made.
int32_t CreateMainWindow(int32_t width, int32_t height, bool windowed);
// Releases what depends on the display, makes the display again at the requested size in the
// same window mode, loads the start-up resources again and restarts the scripts: main of
// "index.scr", then VideoMenu of "globfunc.scr".
void ChangeDisplayMode();
// The main loop's test: a change when the requested width differs from the display's.
void ApplyRequestedDisplayMode();
// Gives the native SetVideoMode its body.
void RegisterDisplayModeNative();
