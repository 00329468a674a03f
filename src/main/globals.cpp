// The framework's globals and the GetVersione native.
#include "main/globals.h"

#include "main/videoplayback.h"
#include "natives/nativetable.h"
#include "scripting/bodkable.h"

#include <cstring>

// Defines the framework's shared settings and state with their starting values, and ties script
// native names to their C++ bodies.
int32_t gScreenW = 1024;
int32_t gScreenH = 768;
uint8_t gSoftwareMixing = 1;
int32_t gLanguage = 0;
char gLanguageFile[kLanguageFileSize] = {};
void* gInstance = nullptr;
int32_t gShowCommand = 0;

// The header's references, such as gLoadingBar, are bound to members of this object, so both ways
// reach the same data.
LoadingScreen gLoadingScreen;
int32_t gLoadingPercent = 0;
std::unique_ptr<cPendingFrame> gPendingFrames;
int32_t gPendingFrameCount = 0;

namespace {

int32_t NativeGetVersione(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  // The banner is read at each call, so scripts see the patch version once it is filled in.
  result->SetString(gVersionBanner);
  return 0;
}

// The script's cheat switch does nothing: Integer 0, and no argument is evaluated.
int32_t NativeCheat(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  result->SetInt(0);
  return 0;
}

} // namespace

void RegisterFrameworkNatives() {
  InstallNativeBody("GetVersione", &NativeGetVersione);
  InstallNativeBody("Cheat", &NativeCheat);
  RegisterVideoNatives();
}
