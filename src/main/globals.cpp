// The framework's globals and the GetVersione native.
#include "main/globals.h"

#include "natives/nativetable.h"
#include "scripting/bodkable.h"

#include <cstring>

LoadingScreen gLoadingScreen;
int32_t gLoadingPercent = 0;
std::unique_ptr<cPendingFrame> gPendingFrames;
int32_t gPendingFrameCount = 0;

namespace {

int32_t NativeGetVersione(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  result->SetString(gVersionBanner);
  return 0;
}

} // namespace

void RegisterFrameworkNatives() { InstallNativeBody("GetVersione", &NativeGetVersione); }
