// The framework's own global objects: the version banner with its script native GetVersione,
// the loading screen's pictures and text, and the list of captured frames waiting to be
// written. The program's other globals live with their subsystems (the display, the cursor
// pictures and the fonts in directx, the input state in utils, the world, the game and the
// notes in the game library).
#pragma once

#include "directx/surface.h"

#include <cstdint>
#include <memory>
#include <string>

// "MOK base version 1.01C patched version _.__ Compiled:" and the build's date and time. The
// start-up writes the patch version over the placeholder "_.__"; the array has room past the
// text for a longer version.
inline constexpr size_t kVersionBannerSize = 128;
extern char gVersionBanner[kVersionBannerSize];

// The start-up's settings (main/startup.h settles them before the window exists).
// The screen size: 800 x 600, 1024 x 768 or 1280 x 1024.
extern int32_t gScreenW;
extern int32_t gScreenH;
// The sound device mixes in software.
extern uint8_t gSoftwareMixing;
// The index of the language text file, and the file.
extern int32_t gLanguage;
inline constexpr size_t kLanguageFileSize = 260;
extern char gLanguageFile[kLanguageFileSize];
// The program's instance and the show command of its window, as the entry received them.
extern void* gInstance;
extern int32_t gShowCommand;

// Gives the framework's natives their bodies: GetVersione (the banner as a String; it evaluates
// none of its arguments), Cheat (Integer 0, evaluating nothing), PlayMovie and pokus.
void RegisterFrameworkNatives();

// The loading screen: the background, the frame of the progress bar, the bar, and the last
// step text. It is destroyed as one object: the text, then the pictures last first.
struct LoadingScreen {
  cSurface background;
  cSurface frame;
  cSurface bar;
  std::string text;
};
extern LoadingScreen gLoadingScreen;
inline cSurface& gLoadingBackground = gLoadingScreen.background;
inline cSurface& gLoadingFrame = gLoadingScreen.frame;
inline cSurface& gLoadingBar = gLoadingScreen.bar;
inline std::string& gLoadingText = gLoadingScreen.text;
// The percent the loading screen showed last.
extern int32_t gLoadingPercent;

// A captured frame waiting to be written, linked to the one captured before it.
class cPendingFrame final : public cSurface {
public:
  std::unique_ptr<cPendingFrame> next;
};
// The newest captured frame first, and how many there are.
extern std::unique_ptr<cPendingFrame> gPendingFrames;
extern int32_t gPendingFrameCount;
