// The input state: what the window procedure stores from the main window's messages, for the
// main loop, the scrolling timers, the video player, the display, the GUI and the game view to
// read in their next pass. A consumer that acts on a value sets it back to 0. Everything is 0
// when the program starts.
#pragma once

#include "platform/ui/window.h"

#include <cstdint>

// 1 while the key of that virtual-key code is down.
extern uint8_t gKeyDown[256];
// The last typed character (code page 1250), or 0xF1 to 0xFC for a released F1 to F12.
extern uint8_t gLastChar;
// A key other than Enter was released (plainly, not with Alt).
extern uint8_t gSkipVideo;
// The Pause key was released.
extern uint8_t gPausePressed;
// 1 while the main window is not minimised; a fatal error clears it.
extern uint8_t gAppActive;
// Client coordinates of the last mouse move, each word zero-extended.
extern uint32_t gMouseX;
extern uint32_t gMouseY;
// The MK_ flags of the last button message, and what they were before the last release or
// left double click.
extern uint8_t gMouseButtons;
extern uint8_t gMousePrevButtons;
// The MK_ flags of the last left or right double click.
extern uint8_t gMouseDoubleClick;
// The signed wheel delta of the last wheel message, 120 a notch, as its 16 bits.
extern uint16_t gMouseWheel;
// The main window's client area in screen coordinates.
extern platform::Rect gWindowRect;

// Set by the -T switch: cheat mode is on for the whole run.
extern uint8_t gCheatSwitch;
// Cheat mode: Scroll Lock toggled on or held down, or the -T switch.
bool IsCheatMode();
