// Reading input scripts: every command with its times, key names, and bad lines reported by
// their number.
#include "platform/ui/inputscript.h"

#include "platform/ui/messages.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Checks the reading of input scripts without playing them. ParseInputScript turns the text into a
// list of timed InputEvent values, or answers false with one message that names the line;
// VirtualKeyOfName turns key names into key codes. The first test reads one long script and walks
// through its events in order, and the other two run tables of names and of bad lines.
TEST(InputScript, ReadsEveryCommandWithItsTime) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("# a comment\n"
                               "\n"
                               "at 100 key down F12\r\n"
                               "key up f12\n"
                               "at 250 char ě a\n"
                               "mouse move -5 700\n"
                               "at 300 mouse down right\n"
                               "  mouse up MIDDLE\n"
                               "wheel -120\n"
                               "at 400 minimize\n"
                               "restore\n"
                               "at 1000 close",
                               &script, &error))
      << error;
  const std::vector<InputEvent>& e = script.events;
  // Twelve lines give ten events, as the comment and the blank line yield none. The script also
  // holds a CR LF ending, leading blanks and a last line without a line break.
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(e[0].kind, InputEvent::kKey);
  EXPECT_TRUE(e[0].down);
  // This line ends in CR LF; a carriage return kept in the name would leave F12 unknown.
  EXPECT_EQ(e[0].key, VK_F12);
  EXPECT_EQ(e[0].time, 100u);
  EXPECT_FALSE(e[1].down);
  EXPECT_EQ(e[1].time, 100u) << "a line without a time follows the one before";
  EXPECT_EQ(e[2].kind, InputEvent::kChar);
  EXPECT_EQ(e[2].text, "ě a") << "the text keeps its blanks";
  EXPECT_EQ(e[3].kind, InputEvent::kMouseMove);
  EXPECT_EQ(e[3].x, -5);
  EXPECT_EQ(e[3].y, 700);
  EXPECT_EQ(e[4].kind, InputEvent::kMouseButton);
  // Buttons are stored as numbers: right is 1 and, below, middle is 2.
  EXPECT_EQ(e[4].button, 1);
  EXPECT_TRUE(e[4].down);
  EXPECT_EQ(e[5].button, 2);
  EXPECT_FALSE(e[5].down);
  EXPECT_EQ(e[6].kind, InputEvent::kWheel);
  EXPECT_EQ(e[6].delta, -120);
  EXPECT_EQ(e[7].kind, InputEvent::kMinimize);
  EXPECT_EQ(e[8].kind, InputEvent::kRestore);
  EXPECT_EQ(e[9].kind, InputEvent::kClose);
  EXPECT_EQ(e[9].time, 1000u);
}

// Case does not matter in names, and 0 stands for "no such key". F25 and f0 lie just outside F1 to
// F24, 0x100 does not fit the 8-bit code, and 0x has no digits.
TEST(InputScript, KeyNames) {
  struct Case {
    const char* name;
    uint8_t vk;
  } cases[] = {
      {"a", 'A'},         {"Z", 'Z'},           {"7", '7'},          {"F1", VK_F1},     {"f24", VK_F24},
      {"enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"alt", VK_MENU},  {"SHIFT", VK_SHIFT}, {"ctrl", VK_CONTROL},
      {"pause", VK_PAUSE}, {"scrolllock", VK_SCROLL}, {"left", VK_LEFT}, {"0x41", 'A'},   {"0xBA", VK_OEM_1},
      {"F25", 0},         {"f0", 0},            {"0x100", 0},        {"0x", 0},         {"bogus", 0},
      {"-", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyOfName(c.name), c.vk) << c.name;
}

TEST(InputScript, ABadLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"key down A\njump\n", "line 2: unknown command 'jump'"},
      {"\n\n# x\nkey down Foo", "line 4: unknown key 'Foo'"},
      {"key sideways A", "line 1: key needs down or up"},
      {"at soon close", "line 1: at needs a time in ms"},
      {"at -3 close", "line 1: at needs a time in ms"},
      {"mouse move 10", "line 1: mouse move needs X and Y"},
      {"mouse down thumb", "line 1: unknown mouse button 'thumb'"},
      {"wheel 40000", "line 1: wheel needs a delta from -32768 to 32767"},
      {"close now", "line 1: extra words after close"},
      {"char", "line 1: char needs a text"},
      {"at 5 wait", "line 1: wait needs a file"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so a message left by the case before cannot satisfy the
    // comparison.
    InputScript script;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &script, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

} // namespace
