// The message queue: order, peeking, sending, the quit request behind every other message and
// the close that ends in quit 0.
#include "platform/ui/messagequeue.h"

#include "platform/process.h"
#include "uitest.h"

namespace {

using namespace platform;
using uitest::Calls;

// Drives the queue through a window on the headless backend and compares what the caller takes
// with what the window's procedure hears, which is recorded in Calls. Posted messages wait until
// GetMessage takes them and reach the procedure through DispatchMessage, while SendMessage goes
// there directly. The quit request is kept apart from the posted messages. Each test installs its
// backend first and then makes its window.
class MessageQueueTest : public uitest::WindowTest {};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndPeekLeavesThem) {
  UseBackend();
  Window* window = MakeWindow();
  ASSERT_TRUE(PostMessage(window, WM_KEYDOWN, 'A', 1));
  ASSERT_TRUE(PostMessage(window, WM_CHAR, 'a', 1));
  ASSERT_TRUE(PostMessage(nullptr, 0x8001, 7, 8));
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  ASSERT_TRUE(PeekMessage(&m, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN) << "a peek without removal leaves the message";
  EXPECT_EQ(QueuedMessageCount(), 3u);
  EXPECT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.window, window);
  EXPECT_EQ(m.wParam, WPARAM{'A'});
  // No character is made from the key: the WM_CHAR taken next is the one posted above.
  EXPECT_FALSE(TranslateMessage(&m));
  DispatchMessage(&m);
  EXPECT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.window, nullptr);
  EXPECT_EQ(DispatchMessage(&m), 0) << "a thread message reaches no procedure";
  EXPECT_FALSE(PeekMessage(&m, PM_NOREMOVE));
  // Three messages were taken, but WM_CHAR was not dispatched and the third has no window.
  ASSERT_EQ(Calls().size(), 1u) << "only the dispatched window message reached the procedure";
  EXPECT_EQ(Calls()[0].message, WM_KEYDOWN);
}

TEST_F(MessageQueueTest, SendCallsTheProcedureAtOnce) {
  UseBackend();
  Window* window = MakeWindow();
  PostMessage(window, WM_KEYUP, 'B', 0);
  SendMessage(window, WM_CHAR, 'x', 0);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].message, WM_CHAR);
  EXPECT_EQ(QueuedMessageCount(), 1u) << "the posted message still waits";
}

TEST_F(MessageQueueTest, QuitComesOnlyWhenNothingElseWaits) {
  UseBackend();
  Window* window = MakeWindow();
  PostMessage(window, WM_KEYDOWN, 'A', 0);
  PostQuitMessage(5);
  PostMessage(window, WM_KEYUP, 'A', 0);
  Msg m;
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, WM_KEYDOWN);
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, WM_KEYUP) << "a message posted after the quit still comes first";
  ASSERT_TRUE(PeekMessage(&m, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_TRUE(QuitPosted()) << "a peek leaves the quit request";
  // The result 0 is what ends a message loop, yet the message is still filled in, so the exit code
  // can be read from wParam.
  EXPECT_EQ(GetMessage(&m), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(QuitPosted()) << "taking WM_QUIT takes the request";
  EXPECT_FALSE(PeekMessage(&m, PM_NOREMOVE));
}

TEST_F(MessageQueueTest, CloseDestroysTheWindowAndEndsInQuitZero) {
  UseBackend();
  // The program's procedure posts the quit on WM_DESTROY and leaves the rest to the default.
  ASSERT_TRUE(RegisterWindowClass(WindowClass{
      "Main",
      [](Window* w, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        Calls().push_back(Msg{w, message, wParam, lParam});
        if (message == WM_DESTROY) {
          PostQuitMessage(0);
          return 0;
        }
        // WM_CLOSE has to reach the default handling: that destroys the window, which sends
        // WM_DESTROY, which posts the quit.
        return DefWindowProc(w, message, wParam, lParam);
      },
      0}));
  Window* window = CreateWindow("Main", "Main", 0, 0, 0, 320, 200);
  ASSERT_NE(window, nullptr);
  PostMessage(window, WM_CLOSE, 0, 0);
  // Posted while the window still lives, so it is already queued behind WM_CLOSE when the window
  // goes.
  PostMessage(window, WM_CHAR, 'z', 0);
  const std::vector<Msg> taken = Drain();
  ASSERT_EQ(taken.size(), 2u) << "the character for the destroyed window is dropped";
  EXPECT_EQ(taken[0].message, WM_CLOSE);
  EXPECT_EQ(taken[1].message, WM_QUIT);
  EXPECT_EQ(taken[1].wParam, 0u);
  // The object can still be read after its destruction, which is marked by this flag; the calls
  // below must answer failure for such a window.
  EXPECT_TRUE(window->destroyed);
  EXPECT_EQ(Calls().back().message, WM_DESTROY);
  EXPECT_FALSE(PostMessage(window, WM_CHAR, 'y', 0));
  EXPECT_EQ(SendMessage(window, WM_CHAR, 'y', 0), 0);
  EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(MessageQueueTest, DefaultProcedureAnswersZeroAndDestroysOnlyOnClose) {
  UseBackend();
  Window* window = MakeWindow();
  // VK_F4 with WM_SYSKEYDOWN is Alt+F4, which the default procedure of Windows turns into a close;
  // here it has to stay without effect.
  for (uint32_t message : {WM_SYSKEYDOWN, WM_KEYDOWN, WM_ACTIVATE, WM_SETCURSOR, WM_PAINT})
    EXPECT_EQ(DefWindowProc(window, message, VK_F4, 0), 0);
  EXPECT_FALSE(window->destroyed) << "no default handling of Alt+F4 closes the window";
  EXPECT_EQ(DefWindowProc(window, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(window->destroyed);
  ASSERT_FALSE(Calls().empty());
  // WM_DESTROY arrived within the DefWindowProc call itself, as nothing was taken from the queue
  // in this test.
  EXPECT_EQ(Calls().back().message, WM_DESTROY);
}

} // namespace
