// The main window on SDL's offscreen driver: the window layer opens the one window and the
// activation arrives; a frame presented reads back from that same window; SDL events pushed
// into SDL's queue (Shift and a key, the text "ě", a quit) reach MainWndProc through the
// program's peek, get and dispatch and end the run with quit code 0.
#include "main/mainwndproc.h"
#include "main/globals.h"
#include "main/mainwindow.h"

#include "directx/devicetable.h"
#include "directx/display.h"
#include "fixtures/tempdir.h"
#include "sound/soundeffects.h"

#include "platform/ui/messagequeue.h"
#include "platform/ui/sdl/sdlbackend.h"
#include "platform/ui/sdl/sdlwindow.h"
#include "platform/video/dddevice.h"
#include "platform/video/sdl/sdlpresenter.h"
#include "utils/inputstate.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace platform;

void PushKey(uint32_t windowId, SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = windowId;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Runs the program's loop until the queue is empty (or the quit comes); answers the quit code
// or -1.
int RunUntilIdle() {
  for (int pass = 0; pass < 1000; ++pass) {
    Msg m;
    if (!PeekMessage(&m, PM_NOREMOVE))
      return -1;
    if (GetMessage(&m) == 0)
      return static_cast<int>(m.wParam);
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return -1;
}

TEST(MainWindowOnSdl, EventsReachTheProcedureAndTheFramesTheSameWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("MOK_VIDEO", "sdl", 1);
  ResetWindowSystem();
  std::memset(gKeyDown, 0, sizeof gKeyDown);
  gLastChar = 0;
  gAppActive = 0;
  std::unique_ptr<Presenter> presenter = InstallVideoBackends("MOK test");
  unsetenv("MOK_VIDEO");
  auto* sdlPresenter = dynamic_cast<SdlPresenter*>(presenter.get());
  ASSERT_NE(sdlPresenter, nullptr) << "SDL's offscreen video driver did not start";
  auto* backend = dynamic_cast<SdlBackend*>(&CurrentWindowBackend());
  ASSERT_NE(backend, nullptr);

  ASSERT_TRUE(RegisterWindowClass(WindowClass{"MOK test", &MainWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS}));
  Window* window = CreateWindow("MOK test", "MOK test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  ASSERT_NE(backend->SdlWindow(), nullptr);
  for (int i = 0; i < 50 && gAppActive == 0; ++i) {
    RunUntilIdle();
    if (gAppActive == 0)
      backend->Wait(10);
  }
  EXPECT_EQ(gAppActive, 1) << "the shown window's activation";

  // A frame of the software device reaches the window that the window layer opened.
  DdDevice device;
  device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  device.SetDesktop(64, 48, FormatR5G6B5());
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS;
  desc.caps.caps = DDSCAPS_PRIMARYSURFACE;
  DdSurfacePtr primary;
  ASSERT_EQ(device.CreateSurface(desc, primary), DD_OK);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto v = static_cast<uint16_t>((x & 31) << 11 | (y & 63) << 5 | ((x + y) & 31));
      std::memcpy(primary->Bits() + y * primary->Pitch() + 2 * x, &v, 2);
    }
  const DdRect area{0, 0, 64, 48};
  presenter->Show(*primary, area, false);
  EXPECT_EQ(sdlPresenter->SdlWindow(), backend->SdlWindow()) << "one window for input and frames";
  NullPresenter expected;
  expected.Show(*primary, area, false);
  std::vector<uint32_t> shown;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(sdlPresenter->ReadBack(shown, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(shown, expected.Frame());

  const uint32_t id = SDL_GetWindowID(backend->SdlWindow());
  PushKey(id, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  PushKey(id, SDL_SCANCODE_A, 'a', KMOD_LSHIFT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::strcpy(text.text.text, "ě");
  ASSERT_EQ(SDL_PushEvent(&text), 1);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  const int code = RunUntilIdle();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gKeyDown[VK_SHIFT], 1);
  EXPECT_EQ(gKeyDown[0x41], 1) << "A";
  EXPECT_EQ(gLastChar, 0xEC);
  EXPECT_TRUE(window->destroyed) << "SDL's quit closes the window, and its destruction posts the quit";
  EXPECT_EQ(ProgramSdlWindow(), nullptr);
  EXPECT_EQ(sdlPresenter->SdlWindow(), nullptr) << "the presenter let go of the closing window";

  presenter.reset();
  ResetWindowSystem();
  std::memset(gKeyDown, 0, sizeof gKeyDown);
  gLastChar = 0;
  gAppActive = 0;
}

// The main window full screen: a borderless window over the desktop whose picture is the mode
// scaled; the mouse arrives in the mode's coordinates.
TEST(MainWindowOnSdl, FullScreenGivesTheMouseInTheModesSize) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("MOK_VIDEO", "sdl", 1);
  fixtures::TempDirectory dir;
  WriteDisplayCreationFiles(dir);
  ResetWindowSystem();
  gDisplay.Screen = InstallVideoBackends("MOK test");
  unsetenv("MOK_VIDEO");
  auto* backend = dynamic_cast<SdlBackend*>(&CurrentWindowBackend());
  ASSERT_NE(backend, nullptr) << "SDL's offscreen video driver did not start";
  gSoundOn = false;
  gShowCommand = 1;
  ASSERT_EQ(CreateMainWindow(800, 600, false), 0);
  ASSERT_NE(backend->SdlWindow(), nullptr);
  EXPECT_NE(SDL_GetWindowFlags(backend->SdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  gDisplay.Present();
  int outerWidth = 0, outerHeight = 0;
  SDL_GetWindowSize(backend->SdlWindow(), &outerWidth, &outerHeight);
  RunUntilIdle();

  // The far corner of the picture on the desktop is the mode's far corner.
  SDL_Renderer* renderer = SDL_GetRenderer(backend->SdlWindow());
  ASSERT_NE(renderer, nullptr);
  SDL_Rect viewport;
  float scaleX = 1.0f, scaleY = 1.0f;
  SDL_RenderGetViewport(renderer, &viewport);
  SDL_RenderGetScale(renderer, &scaleX, &scaleY);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(backend->SdlWindow());
  motion.motion.x = static_cast<int32_t>((viewport.x + 400) * scaleX);
  motion.motion.y = static_cast<int32_t>((viewport.y + 300) * scaleY);
  ASSERT_EQ(SDL_PushEvent(&motion), 1);
  RunUntilIdle();
  EXPECT_EQ(gMouseX, 400u) << outerWidth << " x " << outerHeight;
  EXPECT_EQ(gMouseY, 300u);

  gDisplay.ReleaseResources();
  gDisplay.Screen.reset();
  gMainWindow = nullptr;
  ResetWindowSystem();
  gSoundOn = true;
}

} // namespace
