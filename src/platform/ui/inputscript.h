// The input script of headless runs: a text file, named by MOK_INPUT, of timed input events
// that the headless backend plays as if a player typed and moved the mouse. One event a line:
//   [at MS] key down|up KEY     KEY: a name (F12, enter, shift, left, ...), a letter or digit,
//                               or a virtual-key code such as 0x41
//   [at MS] char TEXT           the UTF-8 text after one blank, one character message each
//   [at MS] mouse move X Y      client coordinates
//   [at MS] mouse down|up left|right|middle
//   [at MS] wheel DELTA         120 a notch away from the player
//   [at MS] minimize | restore | close
//   [at MS] wait FILE           the events after it wait until FILE exists (the path after one
//                               blank), and their times count on from when it appeared: a
//                               player who waits for what another computer does
// MS counts from the first look at the message queue; a line without it follows the line
// before. Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct InputEvent {
  enum Kind : uint8_t { kKey, kChar, kMouseMove, kMouseButton, kWheel, kMinimize, kRestore, kClose, kWaitFile };
  Kind kind = kKey;
  uint32_t time = 0;
  bool down = false;
  uint8_t key = 0;    // a virtual key
  uint8_t button = 0; // 0 left, 1 right, 2 middle
  int32_t x = 0;
  int32_t y = 0;
  int32_t delta = 0;
  std::string text; // UTF-8; the file of a wait
};

struct InputScript {
  std::vector<InputEvent> events;
};

// Reads a script; on a bad line answers false with "line N: ..." in error.
bool ParseInputScript(std::string_view text, InputScript* script, std::string* error);

// The virtual key of a key name (case ignored), or 0.
uint8_t VirtualKeyOfName(std::string_view name);

} // namespace platform
