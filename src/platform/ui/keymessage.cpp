// Key and mouse message rules shared by the backends.
#include "platform/ui/keymessage.h"

namespace platform {

// Builds the Windows-style messages, scan codes and mouse state bits for raw input, with no state
// kept between calls. A key message packs the caller's scan code and flags into lParam;
// ScanCodeOfKey can supply both the code and the extended flag. Characters are separate messages:
// ControlCharacterOfKey gives the character of keys that produce a control code, and
// MakeCharMessage wraps a character. The caller tracks which keys are held and whether a press is
// a repeat.
InputMessage MakeKeyMessage(bool down, uint8_t vk, uint8_t scanCode, bool extended, bool altHeld, bool repeat) {
  // F10 counts as a system key even without Alt.
  const bool system = altHeld || vk == VK_MENU || vk == VK_F10;
  InputMessage m;
  if (down)
    m.message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  else
    m.message = system ? WM_SYSKEYUP : WM_KEYUP;
  m.wParam = vk;
  // Repeat count 1 in the low word, scan code in bits 16 to 23: pressing A with scan code 0x1E
  // gives 0x001E0001.
  uint32_t bits = 1u | static_cast<uint32_t>(scanCode) << 16;
  if (extended)
    bits |= 1u << 24;
  // Bit 29 says that Alt is down, so F10 alone is a system message with this bit clear.
  if (altHeld || vk == VK_MENU)
    bits |= 1u << 29;
  // Bit 30 means the key was down before, bit 31 that it is being released. A release sets both
  // whatever repeat says, so letting go of A gives 0xC01E0001.
  if (!down)
    bits |= 1u << 30 | 1u << 31;
  else if (repeat)
    bits |= 1u << 30;
  m.lParam = static_cast<LPARAM>(bits);
  return m;
}

// The four named keys answer the same with or without Ctrl; 0 means the key makes no control
// character.
uint8_t ControlCharacterOfKey(uint8_t vk, bool ctrlHeld) {
  switch (vk) {
  case VK_RETURN:
    return 13;
  case VK_ESCAPE:
    return 27;
  case VK_BACK:
    return 8;
  case VK_TAB:
    return 9;
  default:
    break;
  }
  // Ctrl+A gives 1 and Ctrl+Z gives 26.
  if (ctrlHeld && vk >= 'A' && vk <= 'Z')
    return static_cast<uint8_t>(vk - 'A' + 1);
  return 0;
}

InputMessage MakeCharMessage(uint8_t character, bool altHeld) {
  InputMessage m;
  m.message = altHeld ? WM_SYSCHAR : WM_CHAR;
  m.wParam = character;
  // Repeat count 1, plus the Alt bit when held (0x20000001). The scan code field stays 0.
  m.lParam = altHeld ? static_cast<LPARAM>(1u | 1u << 29) : 1;
  return m;
}

// Answers 0 for a key it does not know. Some codes are shared by two keys, so the caller needs the
// extended flag as well to tell them apart.
uint8_t ScanCodeOfKey(uint8_t vk, bool* extended) {
  bool ext = false;
  uint8_t code = 0;
  // Letters in keyboard order of their scan codes.
  static const char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  if (vk >= 'A' && vk <= 'Z') {
    // The position is the offset from 0x10: Q at 0 gives 0x10 and A at 14 gives 0x1E. The zeros
    // hold the places of keys that are not letters and match none, so removing one would shift the
    // rows after it.
    for (uint8_t i = 0; i < sizeof kLetterRows; ++i)
      if (kLetterRows[i] == static_cast<char>(vk))
        code = static_cast<uint8_t>(0x10 + i);
  } else if (vk >= '1' && vk <= '9') {
    // 1 to 9 give 0x02 to 0x0A. The 0 key follows 9 on the keyboard but precedes 1 in the
    // virtual-key codes, so it has its own case below.
    code = static_cast<uint8_t>(0x02 + vk - '1');
  } else if (vk >= VK_F1 && vk <= VK_F1 + 9) {
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 do not continue the run and are cases below.
    code = static_cast<uint8_t>(0x3B + vk - VK_F1);
  } else if (vk >= VK_F1 + 12 && vk <= VK_F24) {
    // F13 to F23 follow each other; F24 stands apart.
    code = vk == VK_F24 ? 0x76 : static_cast<uint8_t>(0x64 + vk - (VK_F1 + 12));
  } else {
    switch (vk) {
    case '0': code = 0x0B; break;
    case VK_ESCAPE: code = 0x01; break;
    case VK_OEM_MINUS: code = 0x0C; break;
    case VK_OEM_PLUS: code = 0x0D; break;
    case VK_BACK: code = 0x0E; break;
    case VK_TAB: code = 0x0F; break;
    case VK_OEM_4: code = 0x1A; break;
    case VK_OEM_6: code = 0x1B; break;
    case VK_RETURN: code = 0x1C; break;
    case VK_CONTROL: code = 0x1D; break;
    case VK_OEM_1: code = 0x27; break;
    case VK_OEM_7: code = 0x28; break;
    case VK_OEM_3: code = 0x29; break;
    case VK_SHIFT: code = 0x2A; break;
    case VK_OEM_5: code = 0x2B; break;
    case VK_OEM_COMMA: code = 0x33; break;
    case VK_OEM_PERIOD: code = 0x34; break;
    case VK_OEM_2: code = 0x35; break;
    case VK_MULTIPLY: code = 0x37; break;
    case VK_MENU: code = 0x38; break;
    case VK_SPACE: code = 0x39; break;
    case VK_CAPITAL: code = 0x3A; break;
    case VK_PAUSE: code = 0x45; break;
    // Same code as Pause; the extended flag is the difference.
    case VK_NUMLOCK: code = 0x45; ext = true; break;
    case VK_SCROLL: code = 0x46; break;
    case VK_SUBTRACT: code = 0x4A; break;
    case VK_ADD: code = 0x4E; break;
    case VK_DECIMAL: code = 0x53; break;
    case VK_OEM_102: code = 0x56; break;
    case VK_F1 + 10: code = 0x57; break;
    case VK_F12: code = 0x58; break;
    case VK_DIVIDE: code = 0x35; ext = true; break;
    case VK_SNAPSHOT: code = 0x37; ext = true; break;
    // From here to Delete the codes are those of the keypad keys, marked as extended: Home shares
    // 0x47 with keypad 7, and Delete shares 0x53 with the keypad's decimal key.
    case VK_HOME: code = 0x47; ext = true; break;
    case VK_UP: code = 0x48; ext = true; break;
    case VK_PRIOR: code = 0x49; ext = true; break;
    case VK_LEFT: code = 0x4B; ext = true; break;
    case VK_RIGHT: code = 0x4D; ext = true; break;
    case VK_END: code = 0x4F; ext = true; break;
    case VK_DOWN: code = 0x50; ext = true; break;
    case VK_NEXT: code = 0x51; ext = true; break;
    case VK_INSERT: code = 0x52; ext = true; break;
    case VK_DELETE: code = 0x53; ext = true; break;
    case VK_LWIN: code = 0x5B; ext = true; break;
    case VK_RWIN: code = 0x5C; ext = true; break;
    case VK_APPS: code = 0x5D; ext = true; break;
    default: {
      // The keypad digits in their rows: 7 8 9, 4 5 6, 1 2 3, 0.
      static const uint8_t kKeypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
      // The table is indexed by the digit itself, starting at 0, not by keypad row.
      if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        code = kKeypad[vk - VK_NUMPAD0];
      break;
    }
    }
  }
  // A caller that does not need the flag may pass null.
  if (extended != nullptr)
    *extended = ext;
  return code;
}

uint32_t MouseKeyState(bool left, bool right, bool middle, bool shift, bool control) {
  // The flags are separate bits, so left button and Shift together give MK_LBUTTON | MK_SHIFT;
  // nothing held gives 0.
  return (left ? MK_LBUTTON : 0u) | (right ? MK_RBUTTON : 0u) | (middle ? MK_MBUTTON : 0u) |
         (shift ? MK_SHIFT : 0u) | (control ? MK_CONTROL : 0u);
}

} // namespace platform
