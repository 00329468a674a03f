// The report of a failed DirectX call: the name of a result code, and the log line that every
// graphics operation writes for a failure before it goes on.
#pragma once

#include "platform/video/ddtypes.h"

using platform::HRESULT;

// The name of a result code ("DDERR_INVALIDRECT"); for a code without a name
// "Unrecognized error: 0x%08x" with the code. The text stays valid until the next call.
const char* GetDxErrorString(HRESULT result);

// Passes a result through: a lost surface raises the display's regeneration request and logs
// nothing; any other failure goes to the debugger output as "There was error:%x(%s)  in
// file:%s at line:%d\n" and, unless it is DDERR_WRONGMODE or DDERR_NOEXCLUSIVEMODE, to mok.log.
HRESULT LogDxError(HRESULT result, const char* file, int line);

// The file names the render target's and the surface's operations report their failures under
// (the render target's draw routines live in several files).
inline constexpr const char* kRenderTargetSource = "directx\\RenderTarget";
inline constexpr const char* kSurfaceSource = "directx\\surface.cpp";
