// The rules every window backend shares for keyboard and mouse messages: which key message a
// press or release becomes, what its lParam holds, the characters that keys type without text
// input, the PC scan codes of the virtual keys and the button state of mouse messages.
#pragma once

#include "platform/ui/messages.h"

#include <cstdint>

namespace platform {

struct InputMessage {
  uint32_t message = WM_NULL;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A press (down) or release of a virtual key. It is a WM_SYSKEY message while Alt is held, for
// Alt itself and for F10, else WM_KEYDOWN or WM_KEYUP. lParam: repeat count 1, the scan code in
// bits 16-23, the extended-key flag in bit 24, bit 29 while Alt is held, bit 30 when the key was
// down before (a repeat, or any release) and bit 31 on a release.
InputMessage MakeKeyMessage(bool down, uint8_t vk, uint8_t scanCode, bool extended, bool altHeld, bool repeat);

// The character that a key press types by itself, where no text input comes: Enter 13,
// Escape 27, Backspace 8, Tab 9, and with Ctrl held the letters A to Z 1 to 26. 0 for none.
uint8_t ControlCharacterOfKey(uint8_t vk, bool ctrlHeld);

// A typed character in the code page: WM_CHAR, or WM_SYSCHAR while Alt is held.
InputMessage MakeCharMessage(uint8_t character, bool altHeld);

// The PC keyboard's scan code of a virtual key (its left-hand key where there are two) and
// whether it is an extended key; 0 for a key without one.
uint8_t ScanCodeOfKey(uint8_t vk, bool* extended);

// The wParam of a mouse message: the MK_ flags of the buttons and modifiers held.
uint32_t MouseKeyState(bool left, bool right, bool middle, bool shift, bool control);

} // namespace platform
