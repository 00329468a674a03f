// SDL's events as window messages, without a display: the virtual-key table, the key messages
// and their lParam, typed characters in code page 1250, the mouse with double clicks, button
// state, the wheel and the clamp to the client area, and the window's activation states.
#include "platform/ui/sdl/sdlinput.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

// Fields not set here stay zero. Leaving out mod means that no modifier is on, which for a keypad
// key also means Num Lock off: KP_7 gives 0x67 with KMOD_NUM and VK_HOME without it.
SDL_Keysym Key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0) {
  SDL_Keysym key{};
  key.scancode = scancode;
  key.sym = sym;
  key.mod = mod;
  return key;
}

// In several rows the scancode and the key code disagree on purpose, to show which of the two
// decides. SCANCODE_Y with 'z' must give 'Z', so a Latin letter follows the key code, while
// SCANCODE_F with 0x3C6, which is no Latin letter, falls back to the place and gives 'F'. Changing
// a row so that both agree would lose that proof.
TEST(SdlInput, VirtualKeyTable) {
  struct Case {
    SDL_Keysym key;
    // Zero stands for a key without a virtual-key code, as in the volume-up row.
    uint8_t vk;
  } cases[] = {
      // Letters by their key code, wherever the layout puts them; else by their place.
      {Key(SDL_SCANCODE_A, 'a'), 'A'},
      {Key(SDL_SCANCODE_Y, 'z'), 'Z'},
      {Key(SDL_SCANCODE_Q, 'a'), 'A'},
      {Key(SDL_SCANCODE_F, 0x3C6), 'F'},
      // The number row by its place under a Czech layout.
      {Key(SDL_SCANCODE_2, 0x11B), '2'},
      {Key(SDL_SCANCODE_9, 0xED), '9'},
      {Key(SDL_SCANCODE_0, 0xE9), '0'},
      {Key(SDL_SCANCODE_F1, SDLK_F1), VK_F1},
      {Key(SDL_SCANCODE_F12, SDLK_F12), VK_F12},
      {Key(SDL_SCANCODE_F13, SDLK_F13), 0x7C},
      {Key(SDL_SCANCODE_F24, SDLK_F24), VK_F24},
      // The keypad: digits with Num Lock, navigation without.
      {Key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), 0x67},
      {Key(SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM), 0x60},
      {Key(SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM), 0x61},
      {Key(SDL_SCANCODE_KP_7, SDLK_KP_7), VK_HOME},
      {Key(SDL_SCANCODE_KP_0, SDLK_KP_0), VK_INSERT},
      {Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM), VK_DECIMAL},
      {Key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), VK_DELETE},
      {Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), VK_RETURN},
      {Key(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY), 0x6A},
      {Key(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS), 0x6B},
      {Key(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS), 0x6D},
      {Key(SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE), 0x6F},
      // Punctuation by its place.
      {Key(SDL_SCANCODE_SEMICOLON, 0x16F), 0xBA},
      {Key(SDL_SCANCODE_EQUALS, 0xB4), 0xBB},
      {Key(SDL_SCANCODE_COMMA, ','), 0xBC},
      {Key(SDL_SCANCODE_MINUS, '='), 0xBD},
      {Key(SDL_SCANCODE_PERIOD, '.'), 0xBE},
      {Key(SDL_SCANCODE_SLASH, '-'), 0xBF},
      {Key(SDL_SCANCODE_GRAVE, ';'), 0xC0},
      {Key(SDL_SCANCODE_LEFTBRACKET, 0xFA), 0xDB},
      {Key(SDL_SCANCODE_BACKSLASH, '\\'), 0xDC},
      {Key(SDL_SCANCODE_RIGHTBRACKET, ')'), 0xDD},
      {Key(SDL_SCANCODE_APOSTROPHE, 0xA7), 0xDE},
      {Key(SDL_SCANCODE_NONUSBACKSLASH, '\\'), 0xE2},
      // Both Shift, Ctrl and Alt keys to one code each.
      {Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), VK_SHIFT},
      {Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), VK_SHIFT},
      {Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL), VK_CONTROL},
      {Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL), VK_CONTROL},
      {Key(SDL_SCANCODE_LALT, SDLK_LALT), VK_MENU},
      {Key(SDL_SCANCODE_RALT, SDLK_RALT), VK_MENU},
      {Key(SDL_SCANCODE_RETURN, SDLK_RETURN), VK_RETURN},
      {Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), VK_ESCAPE},
      {Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), VK_BACK},
      {Key(SDL_SCANCODE_TAB, SDLK_TAB), VK_TAB},
      {Key(SDL_SCANCODE_SPACE, SDLK_SPACE), VK_SPACE},
      {Key(SDL_SCANCODE_PAUSE, SDLK_PAUSE), VK_PAUSE},
      {Key(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), VK_CAPITAL},
      {Key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), VK_SNAPSHOT},
      {Key(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK), VK_SCROLL},
      {Key(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR), VK_NUMLOCK},
      {Key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), VK_PRIOR},
      {Key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), VK_NEXT},
      {Key(SDL_SCANCODE_END, SDLK_END), VK_END},
      {Key(SDL_SCANCODE_HOME, SDLK_HOME), VK_HOME},
      {Key(SDL_SCANCODE_LEFT, SDLK_LEFT), VK_LEFT},
      {Key(SDL_SCANCODE_UP, SDLK_UP), VK_UP},
      {Key(SDL_SCANCODE_RIGHT, SDLK_RIGHT), VK_RIGHT},
      {Key(SDL_SCANCODE_DOWN, SDLK_DOWN), VK_DOWN},
      {Key(SDL_SCANCODE_INSERT, SDLK_INSERT), VK_INSERT},
      {Key(SDL_SCANCODE_DELETE, SDLK_DELETE), VK_DELETE},
      {Key(SDL_SCANCODE_LGUI, SDLK_LGUI), VK_LWIN},
      {Key(SDL_SCANCODE_RGUI, SDLK_RGUI), VK_RWIN},
      {Key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), VK_APPS},
      {Key(SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP), 0},
  };
  // A failed row does not end the loop, so one run reports all wrong mappings, named by scancode
  // and key code.
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyOfSdl(c.key), c.vk) << SDL_GetScancodeName(c.key.scancode) << " " << c.key.sym;
}

// SDL tells the direction twice, in the event type and in key.state, so both are set from the same
// flag and cannot contradict each other.
SDL_Event KeyEvent(bool down, SDL_Keysym key, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym = key;
  return e;
}

// The expected lParam follows the Win32 layout: repeat count in the low word, scan code in bits 16
// to 23, extended key in bit 24, Alt context in bit 29, previous state in bit 30 and release in
// bit 31. So 0xE03E0001 is count 1, scan code 0x3E, Alt held, key was down, now released. Up and
// keypad 8 share scan code 0x48 and differ in bit 24 alone. F10 is a system key even without Alt,
// so its bit 29 stays clear.
TEST(SdlInput, KeyMessages) {
  struct Case {
    SDL_Event event;
    uint32_t message;
    uint8_t vk;
    // Kept unsigned because releases set bit 31; the translated lParam is cast to the same type
    // before the comparison.
    uint32_t lParam;
  } cases[] = {
      {KeyEvent(true, Key(SDL_SCANCODE_A, 'a')), WM_KEYDOWN, 'A', 0x001E0001},
      {KeyEvent(true, Key(SDL_SCANCODE_A, 'a'), true), WM_KEYDOWN, 'A', 0x401E0001},
      {KeyEvent(false, Key(SDL_SCANCODE_A, 'a')), WM_KEYUP, 'A', 0xC01E0001},
      {KeyEvent(true, Key(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT)), WM_SYSKEYDOWN, VK_F4, 0x203E0001},
      {KeyEvent(false, Key(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT)), WM_SYSKEYUP, VK_F4, 0xE03E0001},
      {KeyEvent(true, Key(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)), WM_SYSKEYDOWN, VK_MENU, 0x20380001},
      {KeyEvent(false, Key(SDL_SCANCODE_LALT, SDLK_LALT)), WM_SYSKEYUP, VK_MENU, 0xE0380001},
      {KeyEvent(true, Key(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT)), WM_SYSKEYDOWN, VK_MENU, 0x21380001},
      {KeyEvent(true, Key(SDL_SCANCODE_F10, SDLK_F10)), WM_SYSKEYDOWN, VK_F10, 0x00440001},
      {KeyEvent(false, Key(SDL_SCANCODE_F10, SDLK_F10)), WM_SYSKEYUP, VK_F10, 0xC0440001},
      {KeyEvent(true, Key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL)), WM_KEYDOWN, VK_CONTROL, 0x011D0001},
      {KeyEvent(true, Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT)), WM_KEYDOWN, VK_SHIFT, 0x00360001},
      {KeyEvent(true, Key(SDL_SCANCODE_UP, SDLK_UP)), WM_KEYDOWN, VK_UP, 0x01480001},
      {KeyEvent(true, Key(SDL_SCANCODE_KP_8, SDLK_KP_8)), WM_KEYDOWN, VK_UP, 0x00480001},
  };
  // Releasing Alt is the subtle row: its event no longer carries an Alt modifier, yet it must
  // still arrive as WM_SYSKEYUP with bit 29 set.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.vk) << " " << c.lParam);
    // A fresh state for each row keeps an Alt press in one row from turning the next row's key
    // into a system key.
    SdlInputState state;
    const std::vector<InputMessage> out = TranslateSdlEvent(c.event, state);
    // The exact count guards the indexing below and also proves that a plain letter press yields
    // no character message of its own.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, c.message);
    EXPECT_EQ(out[0].wParam, c.vk);
    EXPECT_EQ(static_cast<uint32_t>(out[0].lParam), c.lParam);
  }
  // A key that maps to virtual key 0 produces no message at all, rather than a key message with
  // code 0.
  SdlInputState state;
  EXPECT_TRUE(TranslateSdlEvent(KeyEvent(true, Key(SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP)), state).empty());
}

// The event starts zeroed and the copy stops one byte short of the buffer, so the text stays
// terminated. A longer string would be cut at that byte, even in the middle of a UTF-8 character.
SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

// Characters come by two paths. Return, Escape, Backspace, Tab and Ctrl with a letter get theirs
// from the key press, right after the key message; Ctrl+Z gives 26, the letter's place in the
// alphabet. Printable characters come from the text event, which is why pressing A alone must give
// WM_KEYDOWN and nothing more, or the letter would be typed twice. A release gives no character.
TEST(SdlInput, Characters) {
  struct Case {
    SDL_Event event;
    // The second number is the virtual key for a key message and the code page 1250 byte for a
    // character message. A character missing from that code page is dropped and the rest of the
    // text continues: of "aжb" the a and b remain.
    std::vector<std::pair<uint32_t, uint32_t>> messages; // message, character
  } cases[] = {
      {KeyEvent(true, Key(SDL_SCANCODE_RETURN, SDLK_RETURN)), {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}}},
      {KeyEvent(true, Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)), {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}}},
      {KeyEvent(true, Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)), {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}}},
      {KeyEvent(true, Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE)), {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}}},
      {KeyEvent(true, Key(SDL_SCANCODE_TAB, SDLK_TAB)), {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}}},
      {KeyEvent(true, Key(SDL_SCANCODE_A, 'a', KMOD_LCTRL)), {{WM_KEYDOWN, 'A'}, {WM_CHAR, 1}}},
      {KeyEvent(true, Key(SDL_SCANCODE_Y, 'z', KMOD_RCTRL)), {{WM_KEYDOWN, 'Z'}, {WM_CHAR, 26}}},
      {KeyEvent(true, Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT)), {{WM_SYSKEYDOWN, VK_RETURN}, {WM_SYSCHAR, 13}}},
      {KeyEvent(false, Key(SDL_SCANCODE_RETURN, SDLK_RETURN)), {{WM_KEYUP, VK_RETURN}}},
      {KeyEvent(true, Key(SDL_SCANCODE_A, 'a')), {{WM_KEYDOWN, 'A'}}},
      {Text("ě"), {{WM_CHAR, 0xEC}}},
      {Text("Ž"), {{WM_CHAR, 0x8E}}},
      {Text("€"), {{WM_CHAR, 0x80}}},
      {Text("aжb"), {{WM_CHAR, 'a'}, {WM_CHAR, 'b'}}},
  };
  for (const Case& c : cases) {
    SdlInputState state;
    // Gathering pairs lets one comparison check the number, order and content of the messages;
    // lParam is left out here.
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const InputMessage& m : TranslateSdlEvent(c.event, state))
      got.emplace_back(m.message, static_cast<uint32_t>(m.wParam));
    EXPECT_EQ(got, c.messages);
  }
  // Text while Alt is held.
  SdlInputState state;
  // SDL's text event has no modifier field, so Alt must be remembered in the state from this key
  // press. The messages of the press itself are not of interest and are dropped.
  TranslateSdlEvent(KeyEvent(true, Key(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT)), state);
  const std::vector<InputMessage> out = TranslateSdlEvent(Text("x"), state);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_SYSCHAR);
}

// clicks is SDL's running count of quick presses at one place: 1 for a single click, 2 for a
// double click and so on.
SDL_Event Button(bool down, uint8_t button, int clicks, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.clicks = static_cast<uint8_t>(clicks);
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Gives the absolute point alone; the event's relative movement and button mask stay zero.
SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// SDL reports whole notches in y and the fractional amount in preciseY. They are separate
// parameters so that a case can set one without the other.
SDL_Event Wheel(int y, float preciseY, bool flipped) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.preciseY = preciseY;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

// Presses with click counts 1, 2 and 3 must give down, double click, down: the third quick press
// starts a new click instead of a second double click.
TEST(SdlInput, MouseButtonsDoubleClicksAndState) {
  struct Rhythm {
    uint8_t button;
    // The messages expected for a press, a release and the second press of a double click.
    uint32_t down, up, twice;
    // The MK_ bit that wParam carries while this button is held.
    uint32_t flag;
  } rhythms[] = {
      {SDL_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},
      {SDL_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON},
      {SDL_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON},
  };
  for (const Rhythm& r : rhythms) {
    SdlInputState state;
    // The client size must be set first, because positions are clamped to it; at 640 x 480 the
    // point (5, 6) passes unchanged.
    state.width = 640;
    state.height = 480;
    std::vector<uint32_t> messages;
    std::vector<uint32_t> flags;
    // Five events run through one state, because the held-button flags depend on what came before.
    for (const SDL_Event& e : {Button(true, r.button, 1, 5, 6), Button(false, r.button, 1, 5, 6),
                               Button(true, r.button, 2, 5, 6), Button(false, r.button, 2, 5, 6),
                               Button(true, r.button, 3, 5, 6)})
      for (const InputMessage& m : TranslateSdlEvent(e, state)) {
        messages.push_back(m.message);
        flags.push_back(static_cast<uint32_t>(m.wParam));
        EXPECT_EQ(m.lParam, MakeLParam(5, 6));
      }
    EXPECT_EQ(messages, (std::vector<uint32_t>{r.down, r.up, r.twice, r.up, r.down}));
    // A press already counts its own button and a release no longer does, so the flags alternate
    // between the button's bit and 0.
    EXPECT_EQ(flags, (std::vector<uint32_t>{r.flag, 0, r.flag, 0, r.flag})) << "the state after each event";
  }
  // Shift and Ctrl join the buttons held.
  SdlInputState state;
  state.width = state.height = 100;
  // Right Ctrl appears just in this event's modifier mask and has no key event of its own, yet
  // MK_CONTROL is expected below: the modifiers are taken from the mask, not from which key was
  // pressed.
  TranslateSdlEvent(KeyEvent(true, Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT | KMOD_RCTRL)), state);
  TranslateSdlEvent(Button(true, SDL_BUTTON_RIGHT, 1, 1, 1), state);
  // The right button is still held from the event before, so the left press reports both buttons.
  const std::vector<InputMessage> out = TranslateSdlEvent(Button(true, SDL_BUTTON_LEFT, 1, 1, 1), state);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].wParam, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL);
  EXPECT_TRUE(TranslateSdlEvent(Button(true, 4, 1, 1, 1), state).empty()) << "no side buttons";
}

// Both loops share one state, and their order matters: the wheel messages use the last mouse
// position, which the final move leaves at (799, 3). Adding or reordering moves changes what the
// wheel part must expect.
TEST(SdlInput, MotionStaysInsideTheClientAreaAndTheWheelCountsNotches) {
  SdlInputState state;
  state.width = 800;
  state.height = 600;
  state.originX = 100;
  state.originY = 50;
  struct Move {
    int x, y;
    // The expected client point after the clamp to 0 .. width - 1 and 0 .. height - 1, so (800,
    // 600) becomes (799, 599).
    uint32_t outX, outY;
  } moves[] = {{10, 20, 10, 20}, {-1, -40, 0, 0}, {800, 600, 799, 599}, {5000, 3, 799, 3}};
  for (const Move& m : moves) {
    const std::vector<InputMessage> out = TranslateSdlEvent(Motion(m.x, m.y), state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_MOUSEMOVE);
    // Moves are told in client coordinates; the origin (100, 50) is not added.
    EXPECT_EQ(out[0].lParam, MakeLParam(m.outX, m.outY)) << m.x << "," << m.y;
  }
  struct Notch {
    SDL_Event event;
    // The signed delta as it sits in the high word of wParam: one notch is 120, and -120 reads as
    // 0xFF88. Half a notch gives 60, a flipped direction turns the sign, and with preciseY at zero
    // the whole count is used, so 2 gives 240.
    uint16_t delta;
  } notches[] = {{Wheel(1, 1.0f, false), 120},
                 {Wheel(-1, -1.0f, false), 0xFF88},
                 {Wheel(0, 0.5f, false), 60},
                 {Wheel(1, 1.0f, true), 0xFF88},
                 {Wheel(2, 0.0f, false), 240}};
  for (const Notch& n : notches) {
    const std::vector<InputMessage> out = TranslateSdlEvent(n.event, state);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(HiWord(out[0].wParam), n.delta);
    // Unlike a move, the wheel adds the window's origin: (799, 3) becomes (899, 53).
    EXPECT_EQ(out[0].lParam, MakeLParam(100 + 799, 50 + 3)) << "the wheel tells the screen position";
  }
}

// The data fields have a meaning for some events alone; for a move they are the new position.
SDL_Event WindowEvent(uint8_t what, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// The low word of wParam tells active or inactive, the high word whether the window is minimised.
TEST(SdlInput, ActivationMovesAndClose) {
  struct Case {
    SDL_Event event;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
  } cases[] = {
      {WindowEvent(SDL_WINDOWEVENT_SHOWN), WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WM_ACTIVATE, MakeWParam(WA_INACTIVE, 0), 0},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0},
      {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0},
      {WindowEvent(SDL_WINDOWEVENT_RESTORED), WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0},
      {WindowEvent(SDL_WINDOWEVENT_HIDDEN), WM_ACTIVATE, MakeWParam(WA_INACTIVE, 1), 0},
      {WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0},
      {WindowEvent(SDL_WINDOWEVENT_MOVED, 40, 30), WM_MOVE, 0, MakeLParam(40, 30)},
      {WindowEvent(SDL_WINDOWEVENT_CLOSE), WM_CLOSE, 0, 0},
  };
  // One state for all rows, because the minimised flag is remembered. The same FOCUS_LOST event
  // expects 0 in the high word early on and 1 after MINIMIZED. Hiding sets the flag as minimising
  // does, and restoring or maximising clears it, so the rows cannot be reordered freely.
  SdlInputState state;
  for (const Case& c : cases) {
    const std::vector<InputMessage> out = TranslateSdlEvent(c.event, state);
    // The cast makes a failure print the event number instead of a character.
    ASSERT_EQ(out.size(), 1u) << int(c.event.window.event);
    EXPECT_EQ(out[0].message, c.message);
    EXPECT_EQ(out[0].wParam, c.wParam) << int(c.event.window.event);
    EXPECT_EQ(out[0].lParam, c.lParam);
  }
  // The move is also kept in the state as the window's origin, which wheel messages need for
  // screen positions.
  EXPECT_EQ(state.originX, 40);
  // A request to quit the whole application takes the same way out as closing the window: one
  // WM_CLOSE.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const std::vector<InputMessage> out = TranslateSdlEvent(quit, state);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, WM_CLOSE);
  EXPECT_TRUE(TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_EXPOSED), state).empty());
}

} // namespace
} // namespace platform
