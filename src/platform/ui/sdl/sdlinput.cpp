// Translation of SDL's events into window messages.
#include "platform/ui/sdl/sdlinput.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// The code Windows gives the keypad's 5 while Num Lock is off.
constexpr uint8_t VK_CLEAR = 0x0C;

// The keys found by their place, in SDL's numbering.
uint8_t VirtualKeyOfPlace(SDL_Scancode s, bool numLock) {
  // These range tests rely on SDL numbering each run without gaps: the third letter gives 'A' + 2
  // = 'C'. The digit 0 follows 9 in SDL's order, so it is handled in the switch.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return static_cast<uint8_t>('A' + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return static_cast<uint8_t>('1' + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return static_cast<uint8_t>(VK_F1 + (s - SDL_SCANCODE_F1));
  // F13 to F24 are a separate run in SDL's numbering but follow F12 directly in the virtual keys,
  // hence the 12.
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24)
    return static_cast<uint8_t>(VK_F1 + 12 + (s - SDL_SCANCODE_F13));
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) {
    // SDL counts the keypad 1 to 9, then 0.
    const int digit = s == SDL_SCANCODE_KP_0 ? 0 : 1 + (s - SDL_SCANCODE_KP_1);
    if (numLock)
      return static_cast<uint8_t>(VK_NUMPAD0 + digit);
    // Indexed by the digit on the key: keypad 7 is VK_NUMPAD7 with Num Lock on and VK_HOME with it
    // off.
    static const uint8_t kNavigation[10] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT, VK_LEFT,
                                            VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    return kNavigation[digit];
  }
  switch (s) {
  case SDL_SCANCODE_0: return '0';
  case SDL_SCANCODE_RETURN:
  case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
  case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
  case SDL_SCANCODE_BACKSPACE: return VK_BACK;
  case SDL_SCANCODE_TAB: return VK_TAB;
  case SDL_SCANCODE_SPACE: return VK_SPACE;
  // Left and right Shift, Ctrl and Alt share one virtual key each; ScanCodeOfSdl is what tells the
  // sides apart.
  case SDL_SCANCODE_LSHIFT:
  case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
  case SDL_SCANCODE_LCTRL:
  case SDL_SCANCODE_RCTRL: return VK_CONTROL;
  case SDL_SCANCODE_LALT:
  case SDL_SCANCODE_RALT: return VK_MENU;
  case SDL_SCANCODE_PAUSE: return VK_PAUSE;
  case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
  case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
  case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
  case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
  case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
  case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
  case SDL_SCANCODE_END: return VK_END;
  case SDL_SCANCODE_HOME: return VK_HOME;
  case SDL_SCANCODE_LEFT: return VK_LEFT;
  case SDL_SCANCODE_UP: return VK_UP;
  case SDL_SCANCODE_RIGHT: return VK_RIGHT;
  case SDL_SCANCODE_DOWN: return VK_DOWN;
  case SDL_SCANCODE_INSERT: return VK_INSERT;
  case SDL_SCANCODE_DELETE: return VK_DELETE;
  case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
  case SDL_SCANCODE_KP_PLUS: return VK_ADD;
  case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
  case SDL_SCANCODE_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
  case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
  case SDL_SCANCODE_LGUI: return VK_LWIN;
  case SDL_SCANCODE_RGUI: return VK_RWIN;
  case SDL_SCANCODE_APPLICATION: return VK_APPS;
  case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
  case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
  case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
  case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
  case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
  case SDL_SCANCODE_SLASH: return VK_OEM_2;
  case SDL_SCANCODE_GRAVE: return VK_OEM_3;
  case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
  case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
  case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
  case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
  case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
  // Zero means the key has no virtual key, and TranslateKey then sends no message for it.
  default: return 0;
  }
}

// Limits a coordinate to 0 up to size - 1: with a width of 800, 805 becomes 799 and -3 becomes 0.
// A size of zero gives 0 and keeps the bounds in order.
int32_t Clamp(int32_t value, int32_t size) { return std::clamp(value, 0, std::max(size - 1, 0)); }

// Shift and Ctrl come from the modifiers stored by the last key event, since mouse events bring
// none of their own.
uint32_t ButtonState(const SdlInputState& state) {
  return MouseKeyState(state.buttons[0], state.buttons[1], state.buttons[2], (state.modifiers & KMOD_SHIFT) != 0,
                       (state.modifiers & KMOD_CTRL) != 0);
}

LPARAM MousePosition(const SdlInputState& state) {
  return MakeLParam(static_cast<uint32_t>(state.mouseX), static_cast<uint32_t>(state.mouseY));
}

// SDL's button numbers as the index of the program's left, right and middle buttons.
int ButtonIndex(uint8_t button) {
  switch (button) {
  case SDL_BUTTON_LEFT: return 0;
  case SDL_BUTTON_RIGHT: return 1;
  case SDL_BUTTON_MIDDLE: return 2;
  // Other buttons, such as the side ones, have no index, and their events are dropped before the
  // state changes.
  default: return -1;
  }
}

// The low word says whether the window is active, the high word whether it is minimised.
InputMessage Activation(bool active, bool minimized) {
  return InputMessage{WM_ACTIVATE, MakeWParam(active ? WA_ACTIVE : WA_INACTIVE, minimized ? 1 : 0), 0};
}

void TranslateKey(const SDL_KeyboardEvent& key, SdlInputState& state, std::vector<InputMessage>& out) {
  const bool down = key.type == SDL_KEYDOWN;
  // Stored before the test for an unknown key, so even a key without a message refreshes the
  // modifiers that later mouse and text events use.
  state.modifiers = key.keysym.mod;
  const uint8_t vk = VirtualKeyOfSdl(key.keysym);
  if (vk == 0)
    return;
  const bool altHeld = (key.keysym.mod & KMOD_ALT) != 0;
  // Must be worked out before keyDown is updated: a press of a key already recorded as down counts
  // as a repeat, even if SDL does not flag it.
  const bool repeat = down && (key.repeat != 0 || state.keyDown[vk]);
  state.keyDown[vk] = down;
  bool extended = false;
  const uint8_t scanCode = ScanCodeOfSdl(key.keysym.scancode, &extended);
  out.push_back(MakeKeyMessage(down, vk, scanCode, extended, altHeld, repeat));
  // Characters come from presses alone, after the key message. Printable text arrives separately,
  // as SDL_TEXTINPUT.
  if (!down)
    return;
  // These keys type no text of SDL's own.
  const uint8_t character = ControlCharacterOfKey(vk, (key.keysym.mod & KMOD_CTRL) != 0);
  if (character != 0)
    out.push_back(MakeCharMessage(character, altHeld));
}

void TranslateWindowEvent(const SDL_WindowEvent& window, SdlInputState& state, std::vector<InputMessage>& out) {
  switch (window.event) {
  case SDL_WINDOWEVENT_SHOWN:
  case SDL_WINDOWEVENT_RESTORED:
  case SDL_WINDOWEVENT_MAXIMIZED:
    // The flag outlives the event because the focus events carry no such information and read it
    // from the state.
    state.minimized = false;
    out.push_back(Activation(true, false));
    break;
  case SDL_WINDOWEVENT_FOCUS_GAINED:
    out.push_back(Activation(true, state.minimized));
    break;
  case SDL_WINDOWEVENT_MINIMIZED:
  case SDL_WINDOWEVENT_HIDDEN:
    state.minimized = true;
    out.push_back(Activation(false, true));
    break;
  case SDL_WINDOWEVENT_FOCUS_LOST:
    // Losing the focus alone leaves the program active; only the minimised state counts.
    out.push_back(Activation(false, state.minimized));
    break;
  case SDL_WINDOWEVENT_MOVED:
    // The window's position is kept because wheel messages need screen coordinates.
    state.originX = window.data1;
    state.originY = window.data2;
    out.push_back(InputMessage{WM_MOVE, 0,
                               MakeLParam(static_cast<uint32_t>(window.data1), static_cast<uint32_t>(window.data2))});
    break;
  case SDL_WINDOWEVENT_CLOSE:
    out.push_back(InputMessage{WM_CLOSE, 0, 0});
    break;
  default:
    break;
  }
}

} // namespace

uint8_t VirtualKeyOfSdl(const SDL_Keysym& key) {
  // A letter key of the layout keeps its letter wherever it lies; any other key is found by its
  // place, so the number row gives its digits under every layout.
  if (key.sym >= 'a' && key.sym <= 'z')
    return static_cast<uint8_t>(key.sym - 'a' + 'A');
  // On a German layout the key that types z lies at SDL's place for Y and still gives 'Z' above.
  // On a French one the first key of the number row types '&', so its place decides and gives '1'.
  return VirtualKeyOfPlace(key.scancode, (key.mod & KMOD_NUM) != 0);
}

// Right Shift, right Ctrl, right Alt and the keypad's Enter are named directly because
// VirtualKeyOfPlace merges them with their twins, which would lose their own code or the extended
// flag.
uint8_t ScanCodeOfSdl(SDL_Scancode scancode, bool* extended) {
  bool ext = false;
  uint8_t code = 0;
  switch (scancode) {
  case SDL_SCANCODE_RSHIFT: code = 0x36; break;
  case SDL_SCANCODE_RCTRL: code = 0x1D; ext = true; break;
  case SDL_SCANCODE_RALT: code = 0x38; ext = true; break;
  case SDL_SCANCODE_KP_ENTER: code = 0x1C; ext = true; break;
  default:
    // The key of this place on a US keyboard, the keypad read with Num Lock on.
    code = ScanCodeOfKey(VirtualKeyOfPlace(scancode, true), &ext);
    break;
  }
  // A caller that does not need the extended flag may pass null.
  if (extended != nullptr)
    *extended = ext;
  return code;
}

// Turns one event into any number of messages, in the order they are to be delivered, and none for
// events it does not know. The state carries keys, buttons and positions from one call to the
// next, so events must be passed in the order they came.
std::vector<InputMessage> TranslateSdlEvent(const SDL_Event& event, SdlInputState& state) {
  std::vector<InputMessage> out;
  // Text events carry no modifiers, so Alt is taken from the last key event.
  const bool altHeld = (state.modifiers & KMOD_ALT) != 0;
  switch (event.type) {
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    TranslateKey(event.key, state, out);
    break;
  case SDL_TEXTINPUT: {
    size_t position = 0;
    char32_t character = 0;
    // The length is bounded by the array's size, so the read ends there even without a terminating
    // zero.
    const std::string_view text(event.text.text, strnlen(event.text.text, sizeof event.text.text));
    // One event may hold several characters, and each becomes a message of its own; a letter of
    // two UTF-8 bytes gives one character message, not two.
    while (NextUtf8Character(text, position, character)) {
      const int32_t byte = UnicodeToCp1250(character);
      // A character outside the code page cannot reach the program.
      if (byte > 0)
        out.push_back(MakeCharMessage(static_cast<uint8_t>(byte), altHeld));
    }
    break;
  }
  case SDL_MOUSEMOTION:
    // Kept inside the client area: a drag past the left or top edge never wraps to 65535.
    state.mouseX = Clamp(event.motion.x, state.width);
    state.mouseY = Clamp(event.motion.y, state.height);
    out.push_back(InputMessage{WM_MOUSEMOVE, ButtonState(state), MousePosition(state)});
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    const int b = ButtonIndex(event.button.button);
    if (b < 0)
      break;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // Recorded before ButtonState is read, so a press reports its own button as held and a release
    // no longer does, as Windows does.
    state.buttons[b] = down;
    state.mouseX = Clamp(event.button.x, state.width);
    state.mouseY = Clamp(event.button.y, state.height);
    // The three tables are indexed by ButtonIndex: left, right, middle. An even click count picks
    // the double click, so counts 1, 2, 3, 4 give down, double, down, double.
    static const uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const uint32_t kDouble[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    // Windows' rhythm: down, up, double click, up; a third click is a plain press again.
    const uint32_t message = !down ? kUp[b] : event.button.clicks % 2 == 0 ? kDouble[b] : kDown[b];
    out.push_back(InputMessage{message, ButtonState(state), MousePosition(state)});
    break;
  }
  case SDL_MOUSEWHEEL: {
    float notches = event.wheel.preciseY;
    // The whole-notch count stands in when the precise value is zero.
    if (notches == 0.0f)
      notches = static_cast<float>(event.wheel.y);
    // SDL reports a reversed wheel with the signs turned round; negating restores the usual
    // direction.
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
      notches = -notches;
    // One notch is WHEEL_DELTA, 120, so half a notch gives 60 and one notch back gives -120. The
    // limits are those of a signed 16-bit number, because the delta has to fit the high word.
    const long delta = std::clamp<long>(std::lround(notches * WHEEL_DELTA), -32768, 32767);
    // Unlike the other mouse messages, the wheel's position is in screen coordinates: the window's
    // origin plus the last known pointer position in the client area.
    out.push_back(InputMessage{WM_MOUSEWHEEL, MakeWParam(ButtonState(state), static_cast<uint32_t>(delta)),
                               MakeLParam(static_cast<uint32_t>(state.originX + state.mouseX),
                                          static_cast<uint32_t>(state.originY + state.mouseY))});
    break;
  }
  case SDL_WINDOWEVENT:
    TranslateWindowEvent(event.window, state, out);
    break;
  case SDL_QUIT:
    // A request to quit is handed on as closing the window, the same message its close button
    // gives.
    out.push_back(InputMessage{WM_CLOSE, 0, 0});
    break;
  default:
    break;
  }
  return out;
}

} // namespace platform
