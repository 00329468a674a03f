// The main window's procedure: its message table as one table of cases over the whole input
// state, Alt+F4 through both key messages, the press-and-release animation of the arrow cursor
// on a hand-driven clock, and an input script played headless through a message loop of the
// test's own to quit code 0.
#include "main/mainwndproc.h"

#include "directx/cursor.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/manualclock.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

// The whole input state, to compare at once.
struct InputState {
  // One byte per virtual key, indexed by its code, as in gKeyDown. The zero initialisers make
  // InputState{} the blank state from which the fixture and each table case start.
  std::array<uint8_t, 256> keys{};
  uint8_t lastChar = 0, skipVideo = 0, pausePressed = 0, appActive = 0;
  uint32_t mouseX = 0, mouseY = 0;
  uint8_t buttons = 0, prevButtons = 0, doubleClick = 0;
  // Kept unsigned, as the high word of the wheel message's wParam: a turn of -120 is stored as
  // 65536 - 120 = 65416, which is 0xFF88.
  uint16_t wheel = 0;
  Rect windowRect;

  // Snapshot of the globals the procedure writes. A new field has to be added to Read, Write, the
  // comparison and the printer together; one left out of Read would keep its zero and hide
  // whatever the message did to it.
  static InputState Read() {
    InputState s;
    std::memcpy(s.keys.data(), gKeyDown, 256);
    s.lastChar = gLastChar;
    s.skipVideo = gSkipVideo;
    s.pausePressed = gPausePressed;
    s.appActive = gAppActive;
    s.mouseX = gMouseX;
    s.mouseY = gMouseY;
    s.buttons = gMouseButtons;
    s.prevButtons = gMousePrevButtons;
    s.doubleClick = gMouseDoubleClick;
    s.wheel = gMouseWheel;
    s.windowRect = gWindowRect;
    return s;
  }
  // The reverse of Read. It overwrites all the globals, so nothing left by an earlier message or
  // test can leak into the next check.
  void Write() const {
    std::memcpy(gKeyDown, keys.data(), 256);
    gLastChar = lastChar;
    gSkipVideo = skipVideo;
    gPausePressed = pausePressed;
    gAppActive = appActive;
    gMouseX = mouseX;
    gMouseY = mouseY;
    gMouseButtons = buttons;
    gMousePrevButtons = prevButtons;
    gMouseDoubleClick = doubleClick;
    gMouseWheel = wheel;
    gWindowRect = windowRect;
  }
  bool operator==(const InputState& o) const {
    return keys == o.keys && lastChar == o.lastChar && skipVideo == o.skipVideo &&
           pausePressed == o.pausePressed && appActive == o.appActive && mouseX == o.mouseX &&
           mouseY == o.mouseY && buttons == o.buttons && prevButtons == o.prevButtons &&
           doubleClick == o.doubleClick && wheel == o.wheel && windowRect.left == o.windowRect.left &&
           windowRect.top == o.windowRect.top && windowRect.right == o.windowRect.right &&
           windowRect.bottom == o.windowRect.bottom;
  }
};

// GoogleTest picks this up to print both states when a comparison fails. Only held keys are
// listed, in hex, so a held 'A' shows as 41; std::dec after each one keeps the numbers that follow
// decimal.
std::ostream& operator<<(std::ostream& out, const InputState& s) {
  out << "keys down:";
  for (int k = 0; k < 256; ++k)
    if (s.keys[static_cast<size_t>(k)])
      out << " " << std::hex << k << std::dec;
  // The int casts matter: a uint8_t goes to a stream as a character, so a flag of 1 would
  // otherwise print as an unreadable control code.
  return out << " char " << int(s.lastChar) << " skip " << int(s.skipVideo) << " pause " << int(s.pausePressed)
             << " active " << int(s.appActive) << " mouse " << s.mouseX << "," << s.mouseY << " buttons "
             << int(s.buttons) << " prev " << int(s.prevButtons) << " double " << int(s.doubleClick) << " wheel "
             << s.wheel << " rect " << s.windowRect.left << "," << s.windowRect.top << "," << s.windowRect.right
             << "," << s.windowRect.bottom;
}

int gBoxes = 0;
// Stands in for the real message box: it counts the call and answers OK at once, so a box can't
// hold up a headless run.
int CountingBox(const char*, const char*, uint32_t) {
  ++gBoxes;
  return kIdOk;
}
int gSaves = 0;

// Gives each test a fresh window of the "Main" class on the headless backend, with blank input
// globals and with message boxes and emergency saves replaced by counters. Tests either call
// MainWndProc directly or pump the queue, and then look at the globals.
class MainWndProcTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ResetWindowSystem();
    SetWindowBackend(std::make_unique<NullBackend>());
    ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
    // Position and size are what the WM_MOVE case relies on: with the client area at 30,20 its
    // right edge is 30 + 640 = 670 and its bottom edge 20 + 480 = 500.
    window = CreateWindow("Main", "Main", 0, 30, 20, 640, 480);
    ASSERT_NE(window, nullptr);
    // Done after the window is made, so that anything its creation stored through the procedure is
    // wiped before the test begins.
    InputState{}.Write();
    gBoxes = gSaves = 0;
    previousSink = SetMessageBoxSink(&CountingBox);
    // The first callable just answers true; the second takes the place of the save itself and
    // counts it in gSaves.
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
  }
  void TearDown() override {
    // The counters are unhooked first and the input globals blanked again, so the next test in the
    // process meets neither.
    SetEmergencySaver({});
    SetMessageBoxSink(previousSink);
    InputState{}.Write();
    ResetWindowSystem();
    DisplayTest::TearDown();
  }

  Window* window = nullptr;
  MessageBoxSink previousSink = nullptr;
};

// Each case runs from a blank state changed by `before`; the expected result is that same state
// changed by `after`. As the whole state is compared, a message that touches something its case
// doesn't name fails too. All cases share one window, so none may minimise it or quit.
TEST_F(MainWndProcTest, MessageTable) {
  struct Case {
    const char* what;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*before)(InputState&); // the state the message meets
    // Runs on a copy of the state `before` made, so it names only the differences; a field it
    // leaves alone must come through the message unchanged.
    void (*after)(InputState&);  // what the message changes in it
  };
  auto none = [](InputState&) {};
  // Several inputs carry extra high bits to pin the masking: key 0x1141 counts as 0x41 ('A'),
  // character 0x1EC as 0xEC, and button flags 0x105 as 0x05, left button plus Shift.
  const Case cases[] = {
      {"move: the client area on the screen", WM_MOVE, 0, MakeLParam(30, 20), none,
       [](InputState& s) { s.windowRect = Rect{30, 20, 670, 500}; }},
      {"activation", WM_ACTIVATE, MakeWParam(WA_ACTIVE, 0), 0, none, [](InputState& s) { s.appActive = 1; }},
      {"inactive but not minimised stays active", WM_ACTIVATE, MakeWParam(WA_INACTIVE, 0), 0, none,
       [](InputState& s) { s.appActive = 1; }},
      {"minimised", WM_ACTIVATE, MakeWParam(WA_ACTIVE, 1), 0, [](InputState& s) { s.appActive = 1; },
       [](InputState& s) { s.appActive = 0; }},
      {"key down", WM_KEYDOWN, 'A', 0x001E0001, none, [](InputState& s) { s.keys['A'] = 1; }},
      {"key down takes the low byte", WM_KEYDOWN, 0x1141, 0, none, [](InputState& s) { s.keys['A'] = 1; }},
      {"key up", WM_KEYUP, 'A', 0, [](InputState& s) { s.keys['A'] = 1; },
       [](InputState& s) {
         // Releasing an ordinary key does two things: it clears the key's byte and raises the skip
         // flag. The Enter case below shows the exception, and the WM_SYSKEYUP cases show that a
         // release with Alt leaves the flag alone.
         s.keys['A'] = 0;
         s.skipVideo = 1;
       }},
      {"Enter released never skips the video", WM_KEYUP, VK_RETURN, 0, [](InputState& s) { s.keys[VK_RETURN] = 1; },
       [](InputState& s) { s.keys[VK_RETURN] = 0; }},
      {"Shift released skips", WM_KEYUP, VK_SHIFT, 0, none, [](InputState& s) { s.skipVideo = 1; }},
      {"Ctrl released skips", WM_KEYUP, VK_CONTROL, 0, none, [](InputState& s) { s.skipVideo = 1; }},
      {"F5 released replaces a waiting character", WM_KEYUP, VK_F5, 0, [](InputState& s) { s.lastChar = 'x'; },
       [](InputState& s) {
         // A released function key is stored as a character of 0xF0 plus its number, here 0xF0 +
         // 5, overwriting the 'x' that was waiting.
         s.lastChar = 0xF5;
         s.skipVideo = 1;
       }},
      {"F1 released", WM_KEYUP, VK_F1, 0, none,
       [](InputState& s) {
         s.lastChar = 0xF1;
         s.skipVideo = 1;
       }},
      {"F12 released", WM_KEYUP, VK_F12, 0, none,
       [](InputState& s) {
         // Upper end of the function key range: 0xF0 + 12 = 0xFC. The next case, one key code
         // further, must leave the character at 0.
         s.lastChar = 0xFC;
         s.skipVideo = 1;
       }},
      {"F13 released types nothing", WM_KEYUP, VK_F12 + 1, 0, none, [](InputState& s) { s.skipVideo = 1; }},
      {"Pause released", WM_KEYUP, VK_PAUSE, 0, none,
       [](InputState& s) {
         // A plain release of Pause sets both flags; the same key through WM_SYSKEYUP sets only
         // pausePressed.
         s.pausePressed = 1;
         s.skipVideo = 1;
       }},
      {"character", WM_CHAR, 0x1EC, 1, none, [](InputState& s) { s.lastChar = 0xEC; }},
      {"Alt down", WM_SYSKEYDOWN, VK_MENU, 0x20380001, none, [](InputState& s) { s.keys[VK_MENU] = 1; }},
      {"F4 alone through the system key", WM_SYSKEYDOWN, VK_F4, 0, none, [](InputState& s) { s.keys[VK_F4] = 1; }},
      {"Pause released with Alt held", WM_SYSKEYUP, VK_PAUSE, 0, [](InputState& s) { s.keys[VK_MENU] = 1; },
       [](InputState& s) { s.pausePressed = 1; }},
      {"a system key up never skips the video", WM_SYSKEYUP, 'A', 0, [](InputState& s) { s.keys['A'] = 1; },
       [](InputState& s) { s.keys['A'] = 0; }},
      {"F5 released with Alt held", WM_SYSKEYUP, VK_F5, 0, none, [](InputState& s) { s.lastChar = 0xF5; }},
      {"mouse move", WM_MOUSEMOVE, 0, MakeLParam(123, 45), none,
       [](InputState& s) {
         s.mouseX = 123;
         s.mouseY = 45;
       }},
      {"mouse move, no sign extension", WM_MOUSEMOVE, 0, MakeLParam(0xFFFF, 0xFFFE), none,
       [](InputState& s) {
         // Each half of lParam is widened as unsigned: 0xFFFF gives 65535 rather than -1, and
         // 0xFFFE gives 65534 rather than -2.
         s.mouseX = 65535;
         s.mouseY = 65534;
       }},
      {"left down", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | 0x100, 0, none,
       [](InputState& s) { s.buttons = MK_LBUTTON | MK_SHIFT; }},
      {"left up", WM_LBUTTONUP, MK_CONTROL, 0, [](InputState& s) { s.buttons = MK_LBUTTON | MK_CONTROL; },
       [](InputState& s) {
         // On a release the old buttons move to prevButtons before wParam replaces them: 0x09
         // (left and Ctrl) becomes the previous state and 0x08 (Ctrl) the current one. In the
         // opposite order the released button would be lost.
         s.prevButtons = MK_LBUTTON | MK_CONTROL;
         s.buttons = MK_CONTROL;
       }},
      {"left double click keeps the buttons", WM_LBUTTONDBLCLK, MK_LBUTTON, 0,
       [](InputState& s) { s.buttons = MK_LBUTTON; },
       [](InputState& s) {
         // The left double click copies the current buttons to prevButtons as a release does, but
         // leaves them held. The right one, further down, doesn't make that copy.
         s.prevButtons = MK_LBUTTON;
         s.doubleClick = MK_LBUTTON;
       }},
      {"right down", WM_RBUTTONDOWN, MK_RBUTTON, 0, none, [](InputState& s) { s.buttons = MK_RBUTTON; }},
      {"right up", WM_RBUTTONUP, 0, 0, [](InputState& s) { s.buttons = MK_RBUTTON; },
       [](InputState& s) {
         s.prevButtons = MK_RBUTTON;
         s.buttons = 0;
       }},
      {"right double click sets only the double click", WM_RBUTTONDBLCLK, MK_RBUTTON, 0,
       [](InputState& s) { s.buttons = MK_RBUTTON; }, [](InputState& s) { s.doubleClick = MK_RBUTTON; }},
      {"middle down", WM_MBUTTONDOWN, MK_MBUTTON, 0, none, [](InputState& s) { s.buttons = MK_MBUTTON; }},
      {"middle up", WM_MBUTTONUP, 0, 0, [](InputState& s) { s.buttons = MK_MBUTTON; },
       [](InputState& s) {
         s.prevButtons = MK_MBUTTON;
         s.buttons = 0;
       }},
      {"middle double click is not handled", WM_MBUTTONDBLCLK, MK_MBUTTON, 0, none, none},
      {"wheel towards the player", WM_MOUSEWHEEL, MakeWParam(0, 0xFF88), 0, none,
       [](InputState& s) { s.wheel = 0xFF88; }},
      {"an unlisted message", WM_PAINT, 0, 0, none, none},
      {"a system character", WM_SYSCHAR, 'x', 0, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputState before;
    c.before(before);
    before.Write();
    InputState expected = before;
    c.after(expected);
    // The procedure is called directly, not through the queue, so the result belongs to this one
    // message. Zero is the answer for unhandled messages as well.
    EXPECT_EQ(MainWndProc(window, c.message, c.wParam, c.lParam), 0);
    EXPECT_EQ(InputState::Read(), expected);
    // This also covers F4 sent as a system key while Alt isn't marked as down: it must neither
    // quit nor minimise.
    EXPECT_FALSE(QuitPosted());
    EXPECT_FALSE(window->minimized);
  }
}

TEST_F(MainWndProcTest, DestroyPostsQuitZeroAndSetCursorHidesTheSystemCursor) {
  // The cursor is shown first; without this, the check below could pass on a cursor that was
  // hidden from the start.
  ShowCursor(true);
  EXPECT_EQ(MainWndProc(window, WM_SETCURSOR, 0, 0), 0);
  // The downcast holds because SetUp installed a NullBackend.
  EXPECT_FALSE(static_cast<NullBackend&>(CurrentWindowBackend()).CursorVisible());
  EXPECT_EQ(MainWndProc(window, WM_DESTROY, 0, 0), 0);
  ASSERT_TRUE(QuitPosted());
  EXPECT_EQ(QuitCode(), 0);
  EXPECT_EQ(InputState::Read(), InputState{});
}

TEST_F(MainWndProcTest, AltF4AsASystemKeyQuitsWithoutLogBoxOrSave) {
  gAppActive = 1;
  // Alt has to go first: the procedure records it in the key table, and alone it must not quit.
  // The F4 that follows completes the pair.
  EXPECT_EQ(MainWndProc(window, WM_SYSKEYDOWN, VK_MENU, 0x20380001), 0);
  EXPECT_FALSE(QuitPosted());
  EXPECT_EQ(MainWndProc(window, WM_SYSKEYDOWN, VK_F4, 0x203E0001), 0);
  // Checked before any message is fetched, so the flag must be cleared inside the call itself and
  // not by a later activation message.
  EXPECT_EQ(gAppActive, 0) << "at once";
  ASSERT_TRUE(QuitPosted());
  EXPECT_EQ(QuitCode(), 0);
  EXPECT_EQ(gBoxes, 0);
  EXPECT_EQ(gSaves, 0);
  EXPECT_FALSE(dir.Exists("mok.log"));
  // The quit is only posted here; the window still stands when the procedure returns.
  EXPECT_FALSE(window->destroyed);
  Msg m;
  EXPECT_EQ(GetMessage(&m), 0) << "the main loop ends at its next look at the queue";
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(MainWndProcTest, AltF4AsPlainKeysOnlyMinimises) {
  ShowWindow(window, SW_SHOW);
  Msg m;
  // Showing the window queues its messages, and the active flag turns 1 when they are dispatched.
  // Without this drain the assertion below would fail, and the later fall to 0 would prove
  // nothing.
  while (PeekMessage(&m, PM_REMOVE))
    DispatchMessage(&m);
  ASSERT_EQ(gAppActive, 1);
  MainWndProc(window, WM_KEYDOWN, VK_MENU, 0);
  EXPECT_FALSE(window->minimized);
  MainWndProc(window, WM_KEYDOWN, VK_F4, 0);
  EXPECT_TRUE(window->minimized);
  EXPECT_FALSE(window->destroyed);
  // The window is marked minimised within the key message, but the active flag is judged after the
  // queue has been emptied, when the activation caused by minimising has reached the procedure.
  while (PeekMessage(&m, PM_REMOVE))
    DispatchMessage(&m);
  EXPECT_EQ(gAppActive, 0) << "the minimised window's activation";
  EXPECT_FALSE(QuitPosted());
  // Both counters only go up from 0, so a zero sum means that neither was touched.
  EXPECT_EQ(gBoxes + gSaves, 0);
}

// Frame i of a strip is 4 x 4 pixels.
std::string Strip(int frames) {
  // Frames are stacked vertically: 8 frames give a picture of 4 x 32, or 128 pixels. One flat
  // colour will do, because the tests check frame numbers and not what is drawn.
  fixtures::BmpLayout bmp;
  bmp.width = 4;
  bmp.height = 4 * frames;
  bmp.pixels.assign(static_cast<size_t>(bmp.width * bmp.height), 0x204060u);
  return fixtures::WriteBmp(bmp);
}

// Adds cursor pictures and a hand-driven clock to the window fixture. A test sends button
// messages, then steps through Frames and compares the cursor and frame index shown at each step.
class CursorAnimationTest : public MainWndProcTest {
protected:
  void SetUp() override {
    MainWndProcTest::SetUp();
    dir.WriteFile("PICTURES/CURSORS/arrow.bmp", Strip(1));
    dir.WriteFile("PICTURES/CURSORS/click.bmp", Strip(8));
    dir.WriteFile("PICTURES/CURSORS/down.bmp", Strip(1));
    dir.WriteFile("PICTURES/CURSORS/attack.bmp", Strip(4));
    SetTransparentColor();
    ASSERT_TRUE(gCursorArrow.LoadBMP("PICTURES/CURSORS/arrow.bmp", 1, 1, 0, false, 0));
    // The 8 here and the 4 for the attack cursor match the number of frames written to their
    // strips above; the still pictures pass 0.
    ASSERT_TRUE(gCursorArrowClick.LoadBMP("PICTURES/CURSORS/click.bmp", 1, 1, 8, true, 16));
    ASSERT_TRUE(gCursorArrowDown.LoadBMP("PICTURES/CURSORS/down.bmp", 1, 1, 0, false, 0));
    ASSERT_TRUE(gCursorAttack.LoadBMP("PICTURES/CURSORS/attack.bmp", 1, 1, 4, false, 16));
    previousClock = SetClockSource(&clock);
    // Fixed start time, so that a test can name the moment an animation began: a press straight
    // after SetUp must store 1000.
    clock.Set(1000);
    // The press animation starts from the arrow only, so the tests need it as the current cursor.
    gDisplay.Cursor = &gCursorArrow;
  }
  void TearDown() override {
    // The manual clock is a member of this fixture, so the former source goes back before the
    // fixture, and the clock with it, is destroyed.
    SetClockSource(previousClock);
    for (cCursor* cursor : gCursorPictures)
      cursor->ReleaseSurfaceTexture();
    MainWndProcTest::TearDown();
  }

  // Presents `count` frames 17 ms apart and answers what each showed: the cursor's name and
  // its frame index.
  std::vector<std::pair<const char*, int>> Frames(int count) {
    std::vector<std::pair<const char*, int>> shown;
    for (int i = 0; i < count; ++i) {
      // One step of 17 ms is enough for the animation to move on by one frame, so the n-th entry
      // of the result is the n-th frame after the call.
      clock.Set(clock.precise + 17);
      gDisplay.Present();
      const cCursor* c = gDisplay.Cursor;
      // Cursors are recognised by address. A cursor outside the three of the animation comes out
      // as "other", which matches no expected list.
      shown.emplace_back(c == &gCursorArrow       ? "arrow"
                         : c == &gCursorArrowClick ? "click"
                         : c == &gCursorArrowDown  ? "down"
                                                   : "other",
                         gDisplay.CursorFrame);
    }
    return shown;
  }
  using Shown = std::vector<std::pair<const char*, int>>;

  fixtures::ManualClock clock;
  ClockSource* previousClock = nullptr;
};

// The names are compared by content: comparing the pairs directly would compare pointers, and
// equal literals need not share an address.
bool SameFrames(const std::vector<std::pair<const char*, int>>& a, const std::vector<std::pair<const char*, int>>& b) {
  // This must come first, as the loop reads both lists by the index of the first.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::strcmp(a[i].first, b[i].first) != 0 || a[i].second != b[i].second)
      return false;
  return true;
}

std::string Describe(const std::vector<std::pair<const char*, int>>& frames) {
  std::string out;
  for (const auto& f : frames)
    out += std::string(f.first) + " " + std::to_string(f.second) + ", ";
  return out;
}

// The press shows click frame 0 at once, at time 1000. Six steps play frames 1 to 6, and the
// seventh puts the down arrow in place of frame 7 and holds it while the button stays down.
TEST_F(CursorAnimationTest, PressPlaysTheClickThenHoldsTheDownArrow) {
  MainWndProc(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrowClick);
  EXPECT_EQ(gDisplay.CursorFrame, 0);
  EXPECT_EQ(gDisplay.CursorFrameTime, 1000);
  const Shown frames = Frames(8);
  const Shown expected = {{"click", 1}, {"click", 2}, {"click", 3}, {"click", 4},
                          {"click", 5}, {"click", 6}, {"down", 0},  {"down", 0}};
  EXPECT_TRUE(SameFrames(frames, expected)) << Describe(frames);
  // Once the down arrow is shown, no further switch may be left waiting.
  EXPECT_EQ(gDisplay.NextCursor, nullptr);
}

TEST_F(CursorAnimationTest, ReleaseDuringThePressPlaysThroughTheTurnBackToTheArrow) {
  MainWndProc(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  Frames(3);
  MainWndProc(window, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(gDisplay.CursorFrame, 3) << "the release does not cut the animation short";
  // Released at frame 3, the click runs on through 4 to 7 and then turns: negative indexes count
  // from -6 up to -1 before the arrow returns. That takes 4 + 6 = 10 steps, and two more show that
  // the arrow stays.
  const Shown frames = Frames(12);
  const Shown expected = {{"click", 4},  {"click", 5},  {"click", 6},  {"click", 7},
                          {"click", -6}, {"click", -5}, {"click", -4}, {"click", -3},
                          {"click", -2}, {"click", -1}, {"arrow", 0},  {"arrow", 0}};
  EXPECT_TRUE(SameFrames(frames, expected)) << Describe(frames);
}

TEST_F(CursorAnimationTest, ReleaseWhileDownPlaysTheClickBackwards) {
  MainWndProc(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // Six steps play the click and the seventh brings the down arrow, so the release below meets the
  // held state and not a running animation.
  Frames(7);
  ASSERT_EQ(gDisplay.Cursor, &gCursorArrowDown);
  MainWndProc(window, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrowClick);
  // The way back starts at the last of the 8 frames, number 7, written as -7. Its time is that of
  // the release, 1000 + 7 * 17 = 1119.
  EXPECT_EQ(gDisplay.CursorFrame, -7);
  EXPECT_EQ(gDisplay.CursorFrameTime, static_cast<int32_t>(clock.precise));
  const Shown frames = Frames(8);
  const Shown expected = {{"click", -6}, {"click", -5}, {"click", -4}, {"click", -3},
                          {"click", -2}, {"click", -1}, {"arrow", 0},  {"arrow", 0}};
  EXPECT_TRUE(SameFrames(frames, expected)) << Describe(frames);
}

TEST_F(CursorAnimationTest, AnotherCursorNeverAnimatesAndAReleaseAloneChangesNothing) {
  MainWndProc(window, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(gDisplay.Cursor, &gCursorArrow);
  EXPECT_EQ(gDisplay.NextCursor, nullptr);
  gDisplay.Cursor = &gCursorAttack;
  // Frame 2 and time 990 differ from the 0 and 1000 a started animation would store, so a restart
  // of this cursor couldn't go unnoticed.
  gDisplay.CursorFrame = 2;
  gDisplay.CursorFrameTime = 990;
  gDisplay.CursorSwitchFrame = 0;
  MainWndProc(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  MainWndProc(window, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(gDisplay.Cursor, &gCursorAttack);
  EXPECT_EQ(gDisplay.CursorFrame, 2);
  EXPECT_EQ(gDisplay.CursorFrameTime, 990);
  EXPECT_EQ(gDisplay.NextCursor, nullptr);
  EXPECT_EQ(gMouseButtons, 0) << "the buttons are stored all the same";
  EXPECT_EQ(gMousePrevButtons, MK_LBUTTON);
}

// A player's session as an input script, run through a message loop of the test's own: the
// loop drains the messages, and each idle pass moves the clock on by 5 ms and notes whether
// the application was active.
TEST_F(MainWndProcTest, AnInputScriptRunsHeadlessToQuitZero) {
  dir.WriteFile("input.txt", "at 0 mouse move 320 240\n"
                             "at 10 key down shift\n"
                             "key down a\n"
                             "at 20 key up a\n"
                             "key up shift\n"
                             "at 30 char ě\n"
                             "at 40 mouse down left\n"
                             "at 50 mouse up left\n"
                             "at 60 wheel -120\n"
                             "at 70 minimize\n"
                             "at 80 restore\n"
                             "at 90 mouse move -50 10\n"
                             "at 100 key down F12\n"
                             "at 110 close\n");
  const char* previousInput = std::getenv("MOK_INPUT");
  // Copied into a string at once, because the setenv below may invalidate the pointer getenv
  // returned.
  const std::string keptInput = previousInput ? previousInput : "";
  // The path goes into the environment before the window system is reset and set up again, so that
  // the new one finds the script.
  setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
  ResetWindowSystem();
  fixtures::ManualClock clock;
  ClockSource* previousClock = SetClockSource(&clock);
  // The class is registered again after the reset, and the test works with its own window at 0,0
  // instead of the fixture's.
  ASSERT_TRUE(RegisterWindowClass(WindowClass{"Main", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
  Window* main = CreateWindow("Main", "Main", 0, 0, 0, 640, 480);
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_SHOWNORMAL);

  // Holds an entry for each change of the active flag, not for each pass, so the list reads as the
  // order of states.
  std::vector<int> activity;
  int exitCode = -1;
  // The limit on passes turns a script that never reaches its quit into a failed check, with
  // exitCode still -1, and not into an endless loop.
  for (int pass = 0; pass < 1000 && exitCode < 0; ++pass) {
    Msg m;
    // Peeking without removing keeps GetMessage, which waits for a message, from being called on
    // an empty queue.
    if (PeekMessage(&m, PM_NOREMOVE)) {
      if (GetMessage(&m) == 0) {
        exitCode = static_cast<int>(m.wParam);
        break;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
      // Time stands still while messages remain, so everything due at one moment is handled before
      // the clock moves on.
      continue;
    }
    if (activity.empty() || activity.back() != gAppActive)
      activity.push_back(gAppActive);
    // The script's times are multiples of 10, so steps of 5 ms land on each of them; the last, at
    // 110, comes after 22 idle passes.
    clock.Set(clock.precise + 5);
  }
  // The manual clock is local to this test, so it must be unhooked before the function returns.
  SetClockSource(previousClock);
  if (keptInput.empty())
    unsetenv("MOK_INPUT");
  else
    setenv("MOK_INPUT", keptInput.c_str(), 1);

  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(main->destroyed);
  EXPECT_EQ(activity, (std::vector<int>{1, 0, 1})) << "active, minimised, restored";
  InputState expected;
  // F12 is pressed at 100 and not released before the close, so its byte stays set. Shift and 'a'
  // were both released and are 0 again.
  expected.keys[VK_F12] = 1;
  expected.skipVideo = 1;
  // The typed letter ě as its Windows-1250 byte. It survives because function keys store their
  // character on release, and F12 is still down.
  expected.lastChar = 0xEC;
  expected.appActive = 1;
  expected.mouseX = 0; // kept inside the client area
  expected.mouseY = 10;
  expected.buttons = 0;
  // Left by the button release at 50, which moved the held left button here.
  expected.prevButtons = MK_LBUTTON;
  expected.wheel = 0xFF88;
  expected.windowRect = Rect{0, 0, 640, 480};
  EXPECT_EQ(InputState::Read(), expected);
}

} // namespace
