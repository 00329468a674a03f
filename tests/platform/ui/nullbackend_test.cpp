// The headless backend: activation at show and on minimise and restore, the client origin and
// mouse position it answers, the input script played on the clock into key, character, mouse
// and wheel messages, the mouse kept inside the client area, double clicks, the Scroll Lock
// toggle and a bad script named by MOK_INPUT.
#include "platform/ui/nullbackend.h"

#include "fixtures/manualclock.h"
#include "fixtures/tempdir.h"
#include "platform/process.h"
#include "platform/video/clientorigin.h"
#include "uitest.h"

#include <cstdlib>

namespace {

using namespace platform;

// Runs the headless backend against a clock set by hand, so that script times are met to the
// millisecond. UseBackend loads a script, MakeWindow gives its events a target, and the first
// Drain both plays what is due at 0 and starts the script's time. At then moves the clock to an
// offset and hands back what has become due, so the offsets in a test go upwards. The clock is
// process-wide and is put back after the window system is torn down.
class NullBackendTest : public uitest::WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    previous = SetClockSource(&clock);
    clock.Set(5000);
  }
  void TearDown() override {
    // The base part is taken down while the manual clock is still installed; the old source must
    // be back before the clock member is destroyed with the fixture.
    WindowTest::TearDown();
    SetClockSource(previous);
  }
  // The messages of the events due at `ms` after the first look at the queue.
  std::vector<Msg> At(uint32_t ms) {
    // 5000 is the time set in SetUp, so an offset of 10 reads as 5010 on the clock.
    clock.Set(5000 + ms);
    return Drain();
  }

  fixtures::ManualClock clock;
  ClockSource* previous = nullptr;
};

TEST_F(NullBackendTest, ShowMinimiseAndRestoreActivate) {
  UseBackend();
  Window* window = MakeWindow();
  EXPECT_TRUE(Drain().empty()) << "nothing before the window is shown";
  // The answer tells whether the window was visible before, as on Windows: false here, and true
  // for the restore below, since a minimised window still counts as visible.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
  std::vector<Msg> m = Drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_ACTIVATE);
  // The low word holds the activation and the high word the minimised state, which is 0 here.
  EXPECT_EQ(m[0].wParam, MakeWParam(WA_ACTIVE, 0));
  EXPECT_TRUE(MinimizeWindow(window));
  EXPECT_TRUE(window->minimized);
  EXPECT_FALSE(window->destroyed);
  m = Drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_ACTIVATE);
  EXPECT_EQ(HiWord(m[0].wParam), 1u) << "the minimised state";
  EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
  EXPECT_FALSE(window->minimized);
  m = Drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, MakeWParam(WA_ACTIVE, 0));
}

TEST_F(NullBackendTest, WindowGeometryAndTheDisplaysQuestions) {
  UseBackend("mouse move 100 50");
  ASSERT_TRUE(RegisterWindowClass(WindowClass{"Geometry", uitest::RecordingProc, 0}));
  // Class names are compared without regard to case: GEOMETRY finds the class, and registering
  // "geometry" below fails as a duplicate.
  Window* window = CreateWindow("GEOMETRY", "t", 0, 30, 20, 640, 480);
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(uitest::Calls().empty());
  // Nothing has been drained yet, so creation itself called the procedure and did not use the
  // queue.
  EXPECT_EQ(uitest::Calls()[0].message, WM_MOVE) << "creation tells the procedure where it is";
  EXPECT_EQ(uitest::Calls()[0].lParam, MakeLParam(30, 20));
  EXPECT_EQ(CreateWindow("Geometry", "second", 0, 0, 0, 10, 10), nullptr) << "one window";
  EXPECT_FALSE(RegisterWindowClass(WindowClass{"geometry", uitest::RecordingProc, 0}));
  EXPECT_EQ(CreateWindow("Unknown", "t", 0, 0, 0, 10, 10), nullptr);
  Rect r;
  ASSERT_TRUE(GetClientRect(window, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  int32_t x = 5, y = 6;
  ASSERT_TRUE(ClientToScreen(window, &x, &y));
  // The client area begins at the window's own position, without a frame: 5 + 30 is 35 and 6 + 20
  // is 26.
  EXPECT_EQ(x, 35);
  EXPECT_EQ(y, 26);
  ShowWindow(window, SW_SHOW);
  // Plays the scripted mouse move, on which the cursor position read below depends.
  Drain();
  int32_t ox = -1, oy = -1;
  ClientOriginOnScreen(window, &ox, &oy);
  EXPECT_EQ(ox, 30);
  EXPECT_EQ(oy, 20);
  CursorPositionOnScreen(&x, &y);
  // The client position 100, 50 plus the origin 30, 20 gives 130, 70 on the screen.
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 70);
  // ShowCursor keeps a count as on Windows: hiding takes it from 0 to -1, showing brings it back
  // to 0, and the cursor is visible from 0 upwards.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_FALSE(static_cast<NullBackend&>(CurrentWindowBackend()).CursorVisible());
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(static_cast<NullBackend&>(CurrentWindowBackend()).CursorVisible());
  // A null cursor hides it as well, although the count is back at 0.
  SetCursor(nullptr);
  EXPECT_FALSE(static_cast<NullBackend&>(CurrentWindowBackend()).CursorVisible());
  ResetWindowSystem();
  // The origin was 30 before the reset, so a 0 shows that the old backend is no longer asked.
  ClientOriginOnScreen(nullptr, &ox, &oy);
  EXPECT_EQ(ox, 0) << "a backend gone no longer answers";
}

TEST_F(NullBackendTest, TheScriptPlaysOnTheClock) {
  NullBackend& backend = UseBackend("at 10 key down shift\n"
                                    "key down a\n"
                                    "key down a\n"
                                    "key up a\n"
                                    "key up shift\n"
                                    "at 20 char ě€ж\n"
                                    "at 30 key down ctrl\n"
                                    "key down C\n"
                                    "key down enter\n"
                                    "key up ctrl\n"
                                    "at 40 key down alt\n"
                                    "key down F4\n"
                                    "char x\n"
                                    "key up alt\n");
  Window* window = MakeWindow();
  EXPECT_TRUE(Drain().empty()) << "the first look at the queue starts the script's clock";
  EXPECT_TRUE(At(9).empty());
  std::vector<Msg> m = At(10);
  // The lines without a time share the 10 ms of the first, and their messages keep the order of
  // the script.
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].window, window);
  EXPECT_EQ(m[0].message, WM_KEYDOWN);
  EXPECT_EQ(m[0].wParam, VK_SHIFT);
  // Scan code 0x2A for Shift in bits 16 to 23 and the count 1 below it.
  EXPECT_EQ(m[0].lParam, 0x002A0001);
  EXPECT_EQ(m[1].wParam, WPARAM{'A'});
  EXPECT_EQ(m[1].lParam, 0x001E0001);
  EXPECT_EQ(m[2].lParam, 0x401E0001) << "a second press of a held key repeats";
  EXPECT_EQ(m[3].message, WM_KEYUP);
  // The press was 0x001E0001; the release adds bit 30 for "was down" and bit 31 for "going up".
  EXPECT_EQ(m[3].lParam, static_cast<LPARAM>(0xC01E0001u));
  m = At(20);
  ASSERT_EQ(m.size(), 2u) << "a character outside the code page is dropped";
  EXPECT_EQ(m[0].message, WM_CHAR);
  EXPECT_EQ(m[0].wParam, 0xECu);
  EXPECT_EQ(m[1].wParam, 0x80u);
  m = At(30);
  // Four key lines give six messages, because C under Ctrl and Enter each add a WM_CHAR right
  // behind their key press.
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[1].wParam, WPARAM{'C'});
  EXPECT_EQ(m[2].message, WM_CHAR);
  EXPECT_EQ(m[2].wParam, 3u) << "Ctrl+C types 3";
  EXPECT_EQ(m[3].wParam, VK_RETURN);
  EXPECT_EQ(m[4].message, WM_CHAR);
  EXPECT_EQ(m[4].wParam, 13u);
  // No look falls exactly on 40; events whose time has passed are played at the next look.
  m = At(45);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(m[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(m[1].wParam, VK_F4);
  EXPECT_EQ(m[1].lParam, 0x203E0001);
  // Alt is still held, so the typed x comes as a system character, and F4 above carries the Alt
  // bit 29.
  EXPECT_EQ(m[2].message, WM_SYSCHAR);
  EXPECT_EQ(m[3].message, WM_SYSKEYUP);
  EXPECT_TRUE(backend.ScriptDone());
}

// A wait holds the events after it until its file exists; their times count on from then, and
// an event before it plays at its own time.
TEST_F(NullBackendTest, AWaitHoldsTheScriptUntilItsFileExists) {
  fixtures::TempDirectory dir;
  const std::string script = "at 10 key down a\nat 20 wait " + dir.File("go.flag") + "\nat 30 key down b\n";
  NullBackend& backend = UseBackend(script.c_str());
  MakeWindow();
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(At(10).size(), 1u);
  EXPECT_FALSE(backend.InputWaitsOutside()) << "the wait's time has not come";
  // The wait began at 20, and the key at 30 stays back however far the clock runs.
  EXPECT_TRUE(At(500).empty()) << "the file is not there";
  EXPECT_FALSE(backend.ScriptDone());
  EXPECT_TRUE(backend.InputWaitsOutside());
  dir.WriteFile("go.flag", "");
  // This look finds the file and counts the rest from 505. The script puts key b at 30, which is
  // 10 ms after the wait at 20, so it is due at 515 and not yet at 514.
  EXPECT_TRUE(At(505).empty()) << "the wait ends: the next event is 10 ms after it";
  EXPECT_FALSE(backend.InputWaitsOutside());
  EXPECT_TRUE(At(514).empty());
  const std::vector<Msg> m = At(515);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, WPARAM{'B'});
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(NullBackendTest, TheMouseStaysInsideTheClientArea) {
  UseBackend("mouse move 100 200\n"
             "key down shift\n"
             "mouse down left\n"
             "mouse move -30 -1\n"
             "mouse move 9000 480\n"
             "mouse up left\n"
             "wheel -120\n"
             "wheel 240\n");
  MakeWindow();
  // No line has a time, so all eight events are due at 0 and come with the first look.
  std::vector<Msg> m = Drain();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(m[0].lParam, MakeLParam(100, 200));
  EXPECT_EQ(m[2].message, WM_LBUTTONDOWN);
  EXPECT_EQ(m[2].wParam, MK_LBUTTON | MK_SHIFT);
  // A button line has no position of its own; the message takes that of the last move.
  EXPECT_EQ(m[2].lParam, MakeLParam(100, 200));
  EXPECT_EQ(m[3].lParam, MakeLParam(0, 0)) << "a drag past the left and top edges stops at 0";
  EXPECT_EQ(m[3].wParam, MK_LBUTTON | MK_SHIFT);
  // In a client area of 640 by 480 the last pixel is 639, 479, so both 9000 and 480 are pulled
  // back, each on its own axis.
  EXPECT_EQ(m[4].lParam, MakeLParam(639, 479));
  EXPECT_EQ(m[5].message, WM_LBUTTONUP);
  EXPECT_EQ(m[5].wParam, MK_SHIFT) << "the state after the release";
  EXPECT_EQ(m[6].message, WM_MOUSEWHEEL);
  // The delta is stored as 16 bits: 65536 - 120 is 65416, or 0xFF88.
  EXPECT_EQ(HiWord(m[6].wParam), 0xFF88u);
  EXPECT_EQ(LoWord(m[6].wParam), MK_SHIFT);
  // The other mouse messages give client positions, so the window's origin 30, 20 is added for
  // this one.
  EXPECT_EQ(m[6].lParam, MakeLParam(30 + 639, 20 + 479)) << "the wheel tells the screen position";
  EXPECT_EQ(HiWord(m[7].wParam), 240u);
}

// A second press is a double click if the class has CS_DBLCLKS, the button is the same with no
// other pressed between, at most 500 ms have passed and the mouse is at most 4 pixels away on each
// axis. The cases stand on both sides of these limits: 500 against 501 ms, and a move from 10 to
// 14 against one to 15. A double click uses up the pair, so the third press at 600 is a plain one.
TEST_F(NullBackendTest, DoubleClicks) {
  struct Case {
    const char* script;
    uint32_t classStyle;
    std::vector<uint32_t> presses;
  } cases[] = {
      {"at 0 mouse down left\nmouse up left\nat 500 mouse down left\nmouse up left\nat 600 mouse down left\n",
       CS_DBLCLKS, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}},
      {"at 0 mouse down right\nat 501 mouse down right\n", CS_DBLCLKS, {WM_RBUTTONDOWN, WM_RBUTTONDOWN}},
      {"mouse move 10 10\nmouse down right\nmouse move 14 6\nmouse down right\n", CS_DBLCLKS,
       {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}},
      {"mouse move 10 10\nmouse down left\nmouse move 15 10\nmouse down left\n", CS_DBLCLKS,
       {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
      {"mouse down left\nmouse down right\nmouse down left\n", CS_DBLCLKS,
       {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDOWN}},
      {"mouse down middle\nmouse down middle\n", CS_DBLCLKS, {WM_MBUTTONDOWN, WM_MBUTTONDBLCLK}},
      {"mouse down left\nmouse down left\n", 0, {WM_LBUTTONDOWN, WM_LBUTTONDOWN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case needs its own window and no memory of the last click, and the clock goes back to
    // 5000 so that script times start afresh.
    ResetWindowSystem();
    clock.Set(5000);
    UseBackend(c.script);
    MakeWindow(c.classStyle);
    std::vector<Msg> all = Drain();
    // One jump covers the latest event, at 600. The presses at 500 and 600 are thus both played at
    // 1000, and the double click is still found because the rule goes by script times, not by the
    // moment of playing.
    const std::vector<Msg> later = At(1000);
    all.insert(all.end(), later.begin(), later.end());
    std::vector<uint32_t> presses;
    for (const Msg& m : all)
      if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP && m.message != WM_RBUTTONUP)
        presses.push_back(m.message);
    EXPECT_EQ(presses, c.presses);
  }
}

TEST_F(NullBackendTest, ScrollLockTogglesOnEachPress) {
  UseBackend("at 1 key down scrolllock\n"
             "at 2 key down scrolllock\n"
             "at 3 key up scrolllock\n"
             "at 4 key down scrolllock\n"
             "key up scrolllock\n");
  MakeWindow();
  Drain();
  EXPECT_EQ(GetKeyState(VK_SCROLL), 0);
  At(1);
  // Bit 0x8000 says the key is held and bit 1 that the lock is on, so 0x8001 is both.
  EXPECT_EQ(GetKeyState(VK_SCROLL), 0x8001);
  At(2);
  EXPECT_EQ(GetKeyState(VK_SCROLL), 0x8001) << "a repeat does not toggle";
  At(3);
  // The release clears the held bit and leaves the lock on.
  EXPECT_EQ(GetKeyState(VK_SCROLL), 1);
  At(4);
  // The first new press after a release switches the lock off, and the release on the next line,
  // also due at 4, clears the held bit.
  EXPECT_EQ(GetKeyState(VK_SCROLL), 0);
}

TEST_F(NullBackendTest, MinimiseRestoreAndCloseFromTheScript) {
  UseBackend("at 5 minimize\nat 6 restore\nat 7 close\nat 8 key down A\n");
  Window* window = MakeWindow();
  ShowWindow(window, SW_SHOW);
  Drain();
  std::vector<Msg> m = At(5);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(HiWord(m[0].wParam), 1u);
  EXPECT_TRUE(window->minimized);
  m = At(6);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, MakeWParam(WA_ACTIVE, 0));
  m = At(7);
  // WM_CLOSE comes alone: this window's procedure posts no quit when it is destroyed.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_CLOSE);
  EXPECT_TRUE(window->destroyed) << "the default handling destroyed the window";
  EXPECT_TRUE(At(8).empty()) << "no window, no input";
}

TEST_F(NullBackendTest, AScriptNamedByTheEnvironmentAndABadOne) {
  fixtures::TempDirectory dir;
  dir.WriteFile("good.txt", "char Q\n");
  dir.WriteFile("bad.txt", "char Q\nmouse fly\n");
  // Copied before the variable is changed, as getenv's pointer may not outlive the setenv below.
  const std::string previousInput = std::getenv("MOK_INPUT") ? std::getenv("MOK_INPUT") : "";
  setenv("MOK_INPUT", dir.File("good.txt").c_str(), 1);
  ResetWindowSystem();
  // There is no UseBackend here: after the reset the window system makes its own backend, and that
  // one takes its script from MOK_INPUT.
  MakeWindow();
  std::vector<Msg> m = Drain();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, WPARAM{'Q'});

  setenv("MOK_INPUT", dir.File("bad.txt").c_str(), 1);
  ResetWindowSystem();
  // The capture has to start before MakeWindow, because the script is read and the error written
  // during that call.
  testing::internal::CaptureStderr();
  MakeWindow();
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("bad.txt: line 2: mouse needs move, down or up"), std::string::npos) << written;
  m = Drain();
  ASSERT_EQ(m.size(), 1u) << "nothing of a bad script is played";
  // The good first line is not played either; a quit with exit code 1 comes instead, so a message
  // loop ends rather than waiting for input that will not come.
  EXPECT_EQ(m[0].message, WM_QUIT);
  EXPECT_EQ(m[0].wParam, 1u);
  if (previousInput.empty())
    unsetenv("MOK_INPUT");
  else
    setenv("MOK_INPUT", previousInput.c_str(), 1);
}

} // namespace
