// The test base of the window layer: a fresh window system with the headless backend and a
// recording window procedure.
#pragma once

#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"

#include <gtest/gtest.h>

#include <vector>

namespace uitest {

// Every message the recording procedure was called with, in order.
inline std::vector<platform::Msg>& Calls() {
  static std::vector<platform::Msg> calls;
  return calls;
}

inline platform::LRESULT RecordingProc(platform::Window* window, uint32_t message, platform::WPARAM wParam,
                                       platform::LPARAM lParam) {
  Calls().push_back(platform::Msg{window, message, wParam, lParam});
  return platform::DefWindowProc(window, message, wParam, lParam);
}

class WindowTest : public testing::Test {
protected:
  void SetUp() override {
    platform::ResetWindowSystem();
    Calls().clear();
  }
  void TearDown() override { platform::ResetWindowSystem(); }

  // The headless backend playing the script (none: no input at all), and a 640 x 480 window
  // of a double-click class at (30, 20).
  platform::NullBackend& UseBackend(const char* script = "") {
    platform::InputScript parsed;
    std::string error;
    EXPECT_TRUE(platform::ParseInputScript(script, &parsed, &error)) << error;
    auto backend = std::make_unique<platform::NullBackend>(std::move(parsed));
    platform::NullBackend& made = *backend;
    platform::SetWindowBackend(std::move(backend));
    return made;
  }
  platform::Window* MakeWindow(uint32_t classStyle = platform::CS_DBLCLKS) {
    EXPECT_TRUE(platform::RegisterWindowClass(platform::WindowClass{"Test", RecordingProc, classStyle}));
    platform::Window* window = platform::CreateWindow("test", "Title", 0, 30, 20, 640, 480);
    EXPECT_NE(window, nullptr);
    Calls().clear();
    return window;
  }
  // Takes and dispatches every waiting message; answers the messages taken.
  std::vector<platform::Msg> Drain() {
    std::vector<platform::Msg> taken;
    platform::Msg m;
    while (platform::PeekMessage(&m, platform::PM_REMOVE)) {
      taken.push_back(m);
      if (m.message == platform::WM_QUIT)
        break;
      platform::DispatchMessage(&m);
    }
    return taken;
  }
};

} // namespace uitest
