// The key-message rule shared by the backends, the characters keys type by themselves, scan
// codes and the button state of mouse messages.
#include "platform/ui/keymessage.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Pins down, with tables of literal results, how key and mouse input is packed into messages.
// MakeKeyMessage chooses the message and builds lParam, into which the scan code and extended flag
// of ScanCodeOfKey fit; ControlCharacterOfKey and MakeCharMessage cover typed characters, and
// MouseKeyState the button mask. The functions get their whole input as arguments here, so no
// window or clock is set up.
TEST(KeyMessage, SystemKeysAndLParamBits) {
  struct Case {
    bool down;
    uint8_t vk;
    uint8_t scan;
    bool extended, alt, repeat;
    // Alt and F10 give system messages even with the alt argument false, while F9 stays a plain
    // key.
    uint32_t message;
    // Bits 0 to 15 hold the count 1, bits 16 to 23 the scan code, bit 24 extended, bit 29 Alt, bit
    // 30 "was down" and bit 31 release. F4 released under Alt is 0x003E0001 plus bits 29, 30 and
    // 31, which makes 0xE03E0001.
    uint32_t lParam;
  } cases[] = {
      {true, 'A', 0x1E, false, false, false, WM_KEYDOWN, 0x001E0001},
      {true, 'A', 0x1E, false, false, true, WM_KEYDOWN, 0x401E0001},
      {false, 'A', 0x1E, false, false, false, WM_KEYUP, 0xC01E0001},
      {true, VK_F4, 0x3E, false, true, false, WM_SYSKEYDOWN, 0x203E0001},
      {false, VK_F4, 0x3E, false, true, false, WM_SYSKEYUP, 0xE03E0001},
      {true, VK_MENU, 0x38, false, false, false, WM_SYSKEYDOWN, 0x20380001},
      {true, VK_MENU, 0x38, false, true, true, WM_SYSKEYDOWN, 0x60380001},
      {false, VK_MENU, 0x38, false, false, false, WM_SYSKEYUP, 0xE0380001},
      {true, VK_F10, 0x44, false, false, false, WM_SYSKEYDOWN, 0x00440001},
      {false, VK_F10, 0x44, false, false, false, WM_SYSKEYUP, 0xC0440001},
      {true, VK_LEFT, 0x4B, true, false, false, WM_KEYDOWN, 0x014B0001},
      {true, VK_F1 + 8, 0x43, false, false, false, WM_KEYDOWN, 0x00430001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.vk) << (c.down ? " down" : " up"));
    const InputMessage m = MakeKeyMessage(c.down, c.vk, c.scan, c.extended, c.alt, c.repeat);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.wParam, c.vk);
    // The cast keeps the low 32 bits, so a release with bit 31 set compares equal whatever the
    // width and sign of LPARAM.
    EXPECT_EQ(static_cast<uint32_t>(m.lParam), c.lParam);
  }
}

TEST(KeyMessage, KeysThatTypeCharactersByThemselves) {
  EXPECT_EQ(ControlCharacterOfKey(VK_RETURN, false), 13);
  EXPECT_EQ(ControlCharacterOfKey(VK_ESCAPE, false), 27);
  EXPECT_EQ(ControlCharacterOfKey(VK_BACK, true), 8);
  EXPECT_EQ(ControlCharacterOfKey(VK_TAB, false), 9);
  // With Ctrl a letter types its place in the alphabet, A as 1 and Z as 26; 0 means that the key
  // types nothing by itself.
  EXPECT_EQ(ControlCharacterOfKey('A', true), 1);
  EXPECT_EQ(ControlCharacterOfKey('Z', true), 26);
  EXPECT_EQ(ControlCharacterOfKey('A', false), 0) << "a plain letter comes as text";
  EXPECT_EQ(ControlCharacterOfKey('5', true), 0);
  EXPECT_EQ(ControlCharacterOfKey(VK_SPACE, false), 0);
  EXPECT_EQ(MakeCharMessage(0xEC, false).message, WM_CHAR);
  EXPECT_EQ(MakeCharMessage(0xEC, false).wParam, 0xECu);
  EXPECT_EQ(MakeCharMessage('x', true).message, WM_SYSCHAR);
}

TEST(KeyMessage, ScanCodesOfTheKeyboard) {
  struct Case {
    uint8_t vk;
    uint8_t scan;
    // Up and the 8 of the keypad share scan code 0x48 on PC keyboards, and this flag tells them
    // apart.
    bool extended;
  } cases[] = {
      {'Q', 0x10, false},     {'P', 0x19, false},      {'A', 0x1E, false},     {'L', 0x26, false},
      {'Z', 0x2C, false},     {'M', 0x32, false},      {'1', 0x02, false},     {'0', 0x0B, false},
      {VK_ESCAPE, 0x01, false}, {VK_RETURN, 0x1C, false}, {VK_F1, 0x3B, false}, {VK_F10, 0x44, false},
      {VK_F12, 0x58, false},  {VK_UP, 0x48, true},     {VK_DELETE, 0x53, true}, {VK_NUMPAD0 + 7, 0x47, false},
      {VK_NUMPAD0, 0x52, false}, {VK_DIVIDE, 0x35, true}, {VK_SHIFT, 0x2A, false}, {0xFF, 0x00, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that does not write the flag fails,
    // also for the unknown key 0xFF.
    bool extended = !c.extended;
    EXPECT_EQ(ScanCodeOfKey(c.vk, &extended), c.scan) << std::hex << int(c.vk);
    EXPECT_EQ(extended, c.extended) << std::hex << int(c.vk);
  }
}

TEST(KeyMessage, MouseKeyStateFlags) {
  EXPECT_EQ(MouseKeyState(false, false, false, false, false), 0u);
  // The first argument is the left button, the next two are right and middle, and the last two are
  // Shift and Control.
  EXPECT_EQ(MouseKeyState(true, false, false, true, false), MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(MouseKeyState(false, true, true, false, true), MK_RBUTTON | MK_MBUTTON | MK_CONTROL);
}

} // namespace
