// The SDL window backend on SDL's offscreen driver: the window opens when it is shown, with
// the window's title and client size, and SDL's activation arrives as WM_ACTIVATE; the system
// cursor hides through SDL; message boxes go to SDL, answered on stderr when SDL cannot show
// one, and a sink installed before keeps its place.
#include "platform/ui/sdl/sdlbackend.h"

#include "platform/messagebox.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/sdl/sdlwindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

std::vector<uint32_t> gSeen;
LRESULT Recording(Window* window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(message);
  return DefWindowProc(window, message, wParam, lParam);
}

int gCaptured = 0;
int CapturingSink(const char*, const char*, uint32_t) {
  ++gCaptured;
  return kIdNo;
}

class SdlBackendTest : public testing::Test {
protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    ResetWindowSystem();
    gSeen.clear();
  }
  void TearDown() override {
    ResetWindowSystem();
    SetMessageBoxSink(nullptr);
  }
};

TEST_F(SdlBackendTest, TheWindowOpensWhenShownAndActivates) {
  std::unique_ptr<SdlBackend> made = SdlBackend::Create();
  ASSERT_NE(made, nullptr) << "SDL's offscreen video driver did not start";
  SdlBackend* backend = made.get();
  SetWindowBackend(std::move(made));
  ASSERT_TRUE(RegisterWindowClass(WindowClass{"Banner", &Recording, CS_DBLCLKS}));
  Window* window = CreateWindow("Banner", "MOK banner", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 320, 200);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(backend->SdlWindow(), nullptr) << "no SDL window before the window is shown";
  ShowWindow(window, SW_SHOWNORMAL);
  SDL_Window* sdl = backend->SdlWindow();
  ASSERT_NE(sdl, nullptr);
  EXPECT_EQ(ProgramSdlWindow(), sdl);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "MOK banner");
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  gSeen.clear();
  Msg m;
  for (int i = 0; i < 100 && !PeekMessage(&m, PM_NOREMOVE); ++i)
    CurrentWindowBackend().Wait(10);
  while (PeekMessage(&m, PM_REMOVE))
    DispatchMessage(&m);
  EXPECT_NE(std::find(gSeen.begin(), gSeen.end(), WM_ACTIVATE), gSeen.end());

  ShowCursor(false);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  ShowCursor(true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(GetKeyState(VK_SCROLL) & 1, (SDL_GetModState() & KMOD_SCROLL) ? 1 : 0);

  DestroyWindow(window);
  EXPECT_EQ(backend->SdlWindow(), nullptr);
  EXPECT_EQ(ProgramSdlWindow(), nullptr);
}

TEST_F(SdlBackendTest, MessageBoxesGoToSdlOrStayWithAnInstalledSink) {
  gCaptured = 0;
  SetMessageBoxSink(&CapturingSink);
  {
    std::unique_ptr<SdlBackend> backend = SdlBackend::Create();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(ShowMessageBox("text", "caption", kMbYesNo), kIdNo);
    EXPECT_EQ(gCaptured, 1) << "the sink installed before the backend keeps its place";
  }
  EXPECT_EQ(ShowMessageBox("text", "caption", kMbOk), kIdNo);
  EXPECT_EQ(gCaptured, 2);

  SetMessageBoxSink(nullptr);
  std::unique_ptr<SdlBackend> backend = SdlBackend::Create();
  ASSERT_NE(backend, nullptr);
  // The offscreen driver shows no boxes: the stderr answer, with the default button.
  testing::internal::CaptureStderr();
  const int answer = ShowMessageBox("Something broke", "Error", kMbOkCancel | kMbDefButton2);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kIdCancel);
  EXPECT_EQ(written, "Error: Something broke\n");
  EXPECT_EQ(gCaptured, 2);
}

} // namespace
} // namespace platform
