// The main window and the change of display mode.
#include "main/mainwindow.h"

#include "main/displayrelease.h"
#include "main/globals.h"
#include "main/mainwndproc.h"
#include "main/startup.h"
#include "main/startupresources.h"

#include "directx/display.h"
#include "natives/nativetable.h"
#include "platform/clock.h"
#include "platform/runtimerandom.h"
#include "platform/ui/window.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/scriptloader.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/config.h"
#include "utils/log.h"

#include <cstdio>

int32_t gRequestedWidth = 0;
int32_t gRequestedHeight = 0;
platform::Window* gMainWindow = nullptr;

namespace {

constexpr int32_t kFailed = static_cast<int32_t>(0x80004005); // E_FAIL
constexpr uint32_t kWindowedStyle = platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
constexpr int32_t kBitsPerPixel = 16;

void CreateDisplay(int32_t width, int32_t height, bool fullScreen) {
  if (fullScreen)
    gDisplay.CreateFullscreenDisplay(gMainWindow, width, height, kBitsPerPixel);
  else
    gDisplay.CreateWindowedDisplay(gMainWindow, width, height);
}

// The program's icon (the resource 133 of the window class), drawn here: a red shield with a golden rim
// and a white sword from corner to corner, on transparency.
platform::WindowIcon ProgramIcon() {
  constexpr int32_t kSide = 32;
  platform::WindowIcon icon;
  icon.width = icon.height = kSide;
  icon.pixels.assign(kSide * kSide, 0);
  for (int32_t y = 2; y < kSide - 1; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // The shield narrows from its upper half down to a point.
      const float half = y < 16 ? 13.0f : 13.0f - static_cast<float>(y - 16) * 0.9f;
      const float off = static_cast<float>(x) - 15.5f;
      if (off < -half || off > half)
        continue;
      const bool rim = y < 4 || off < -half + 2.0f || off > half - 2.0f;
      const bool sword = x - y >= -1 && x - y <= 1 && y > 5 && y < 25;
      icon.pixels[static_cast<size_t>(y * kSide + x)] = rim ? 0xFFD8A020u : sword ? 0xFFF0F0F0u : 0xFF901818u;
    }
  return icon;
}

int32_t NativeSetVideoMode(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                           uint32_t) {
  int32_t width = 1024, height = 768;
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  if (count == 2) {
    TryReadIntegerArg(values[1], &height);
    TryReadIntegerArg(values[0], &width);
  } else if (count == 1) {
    TryReadIntegerArg(values[0], &width);
  }
  gRequestedWidth = width;
  gRequestedHeight = height;
  return 0;
}

} // namespace

int32_t CreateMainWindow(int32_t width, int32_t height, bool windowed) {
  gRequestedWidth = width;
  gRequestedHeight = height;
  // Every later draw of the run-time generator follows from this seed.
  RuntimeSrand(platform::CalendarSeconds());
  platform::WindowClass windowClass;
  windowClass.name = gVersionBanner;
  windowClass.procedure = &MainWndProc;
  windowClass.style = platform::CS_VREDRAW | platform::CS_HREDRAW | platform::CS_DBLCLKS;
  if (!platform::RegisterWindowClass(windowClass))
    return kFailed;
  // Full screen is a borderless window over the desktop; its client keeps the mode's size, which
  // is the picture's logical size and the range of the mouse.
  platform::Window* window = platform::CreateWindow(gVersionBanner, gVersionBanner,
                                                    windowed ? kWindowedStyle : platform::WS_POPUP, 0, 0, width, height);
  if (window == nullptr)
    return kFailed;
  gMainWindow = window;
  window->icon = ProgramIcon();
  platform::ShowWindow(window, gShowCommand);
  CreateDisplay(width, height, !windowed);
  gDisplay.Primary.FillRect(0, nullptr);

  if (gSoundOn && InitSoundSystem(window, gSoftwareMixing != 0)) {
    GetSoundDevice().SetMusicVolume(1.0f);
    GetSoundDevice().SetEffectsVolume(1.0f);
  } else {
    gSoundOn = false;
  }
  return 0;
}

void ChangeDisplayMode() {
  ReleaseDisplayResources(true);
  if (!gDisplay.FullScreen)
    platform::SetWindowPos(gMainWindow, 0, 0, gRequestedWidth, gRequestedHeight);
  CreateDisplay(gRequestedWidth, gRequestedHeight, gDisplay.FullScreen);
  // The mode chosen is the one of the next start.
  TheConfig.SetInt("resolution", ResolutionOfScreenWidth(gRequestedWidth));
  TheConfig.Save();
  LoadStartupResources(true);
  RunScriptFile("index.scr", "main");
  RunScriptFile("globfunc.scr", "VideoMenu");
}

void ApplyRequestedDisplayMode() {
  if (gRequestedWidth != gDisplay.Width)
    ChangeDisplayMode();
}

void RegisterDisplayModeNative() { InstallNativeBody("SetVideoMode", &NativeSetVideoMode); }
