// The DirectX failure report.
#include "directx/dxerror.h"

#include "directx/display.h"
#include "platform/debugoutput.h"
#include "utils/log.h"

#include <cstdio>

// Gives DirectX result codes a readable name and hands each result back to the caller, noting a
// lost surface in gDisplay and reporting other failures as text.
const char* GetDxErrorString(HRESULT result) {
  if (const char* name = platform::DxResultName(result))
    return name;
  // A code without a name still shows which one it was.
  thread_local char unknown[98];
  std::snprintf(unknown, sizeof unknown, "Unrecognized error: 0x%08x", static_cast<unsigned>(result));
  return unknown;
}

HRESULT LogDxError(HRESULT result, const char* file, int line) {
  // DDERR_SURFACELOST is itself a negative code, so it has to be picked out before the general
  // failure path below would log it.
  if (result == platform::DDERR_SURFACELOST) {
    gDisplay.RegenerationRequested = true;
    return result;
  }
  if (result >= 0)
    return result;
  char text[1200];
  std::snprintf(text, sizeof text, "There was error:%x(%s)  in file:%s at line:%d\n",
                static_cast<unsigned>(result), GetDxErrorString(result), file ? file : "", line);
  platform::DebugOutput(text);
  if (result != platform::DDERR_WRONGMODE && result != platform::DDERR_NOEXCLUSIVEMODE)
    LogWrite("mok.log", text);
  return result;
}
