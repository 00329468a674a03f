// SDL's events as the window messages the program reads: the virtual-key table, the key
// messages with their lParam, the characters typed (code page 1250), the mouse with its button
// state, double clicks and the wheel, and the window's activation, moves and close. A pure
// function of the event and the input state it keeps, so it is tested without a display.
#pragma once

#include "platform/ui/keymessage.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace platform {

// What translation remembers between events.
struct SdlInputState {
  // The client area in the program's coordinates (the mode's size in full screen).
  int32_t width = 0;
  int32_t height = 0;
  // The client area's origin on the screen.
  int32_t originX = 0;
  int32_t originY = 0;
  // The last mouse position, inside the client area.
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  bool buttons[3] = {}; // left, right, middle
  // The modifiers of the last key event.
  uint16_t modifiers = 0;
  bool minimized = false;
  bool keyDown[256] = {};
};

// The virtual key of a key (0 for a key the program has no code for): letters by their key
// code, else by their place; the number row and the punctuation by their place; the keypad's
// digits with Num Lock, its navigation keys without.
uint8_t VirtualKeyOfSdl(const SDL_Keysym& key);
// The PC scan code of a key's place and whether it is an extended key.
uint8_t ScanCodeOfSdl(SDL_Scancode scancode, bool* extended);

// The messages of one event, in the order the program gets them.
std::vector<InputMessage> TranslateSdlEvent(const SDL_Event& event, SdlInputState& state);

} // namespace platform
