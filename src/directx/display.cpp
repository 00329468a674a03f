// The display object's surface services.
#include "directx/display.h"

#include "directx/dxerror.h"
#include "directx/globalorder.h"
#include "utils/appservices.h"

#include <string>

MOK_GLOBAL_ORDER(MOK_DISPLAY_ORDER) cDisplay gDisplay;

cDisplay::cDisplay() {
  // An empty circular list is a head linked to itself, which is also where a walk of the list
  // ends.
  LiveSurfaces.prevLive = &LiveSurfaces;
  LiveSurfaces.nextLive = &LiveSurfaces;
  // Sets the entries 16, 32, 64, 128, 256 and 512 to 1 to 6; the others stay 0, meaning no
  // standard tile size.
  for (int32_t c = 1; c <= kSizeClasses; ++c)
    SizeClassTable[8 << c] = static_cast<uint8_t>(c);
}

cDisplay::~cDisplay() {
  // Done in the body, while the texture list and the pools are still alive; members are destroyed
  // only after it.
  ReleaseTextures();
  // Surfaces still linked at exit must not point at the head that goes now.
  for (cSurface* s = LiveSurfaces.nextLive; s != &LiveSurfaces && s != nullptr;) {
    // Read before the links are cleared, or the way to the next surface would be lost.
    cSurface* next = s->nextLive;
    s->prevLive = s->nextLive = nullptr;
    s = next;
  }
  LiveSurfaces.prevLive = LiveSurfaces.nextLive = nullptr;
}

// Takes ownership of the device, and a device held before is destroyed by the assignment. With a
// null device only the back buffer's format and callbacks are set.
void cDisplay::UseDevice(std::unique_ptr<platform::DdDevice> device, int32_t backBufferFormat) {
  DirectDraw = std::move(device);
  if (DirectDraw) {
    // A level that is already set is kept.
    if (DirectDraw->CooperativeLevel() == 0)
      DirectDraw->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL | platform::DDSCL_FPUPRESERVE);
    // Plain surfaces take the display's format, which is the back buffer's.
    platform::SurfaceDesc mode;
    // The desktop keeps the size of the current mode; only its pixel format is replaced.
    DirectDraw->GetDisplayMode(mode);
    DirectDraw->SetDesktop(static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height),
                           PixelFormatOfCode(backBufferFormat));
  }
  // Stored before SetupCallbacks, which is handed nothing but the buffer.
  BackBuffer.pixelFormat = backBufferFormat;
  SetupCallbacks(&BackBuffer);
}

namespace {

// Creation with the display's answer to running out of video memory: spare tiles are given
// back, largest first (then whole textures), for as long as that frees something.
platform::DdSurfacePtr CreateFromDesc(const platform::SurfaceDesc& desc, const char* what, bool fatalAlways,
                                      HRESULT* result) {
  platform::DdSurfacePtr made;
  // The result when there is no device to ask.
  HRESULT hr = platform::DDERR_INVALIDOBJECT;
  if (gDisplay.DirectDraw) {
    hr = gDisplay.DirectDraw->CreateSurface(desc, made);
    // Ends when the creation gives any other result or when nothing more can be freed, so it
    // cannot spin on a full memory.
    while (hr == platform::DDERR_OUTOFVIDEOMEMORY && gDisplay.FreeLargestSpareTile(0))
      hr = gDisplay.DirectDraw->CreateSurface(desc, made);
  }
  if (result)
    *result = hr;
  // A pending regeneration request silences the failure only for callers that do not pass
  // fatalAlways; those callers must then expect a null surface.
  if (hr != platform::DD_OK && (fatalAlways || !gDisplay.RegenerationRequested))
    FatalError((std::string(what) + GetDxErrorString(hr)).c_str());
  return made;
}

} // namespace

platform::DdSurfacePtr cDisplay::CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight,
                                               uint32_t surfaceCaps, HRESULT* result) {
  platform::SurfaceDesc desc;
  // No pixel-format flag, so the surface takes the display's format as UseDevice set it up.
  desc.flags = platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH;
  desc.width = static_cast<uint32_t>(surfaceWidth);
  desc.height = static_cast<uint32_t>(surfaceHeight);
  desc.caps.caps = surfaceCaps;
  return CreateFromDesc(desc, "display cDisplay::CreateSurface(w,h,c,e) error = ", false, result);
}

platform::DdSurfacePtr cDisplay::CreateSurfaceWithFormat(int32_t surfaceWidth, int32_t surfaceHeight,
                                                         int32_t code, uint32_t surfaceCaps,
                                                         HRESULT* result) {
  platform::SurfaceDesc desc;
  // The pixel-format flag makes the format below count.
  desc.flags =
      platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH | platform::DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(surfaceWidth);
  desc.height = static_cast<uint32_t>(surfaceHeight);
  desc.caps.caps = surfaceCaps;
  desc.pixelFormat = PixelFormatOfCode(code);
  return CreateFromDesc(desc, "display cDisplay::CreateSurface(w,h,p,c) error = ", true, result);
}

platform::DdSurfacePtr cDisplay::CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight, int32_t format,
                                               uint32_t surfaceCaps, int32_t* textureWidth,
                                               int32_t* textureHeight, HRESULT* result) {
  platform::SurfaceDesc desc;
  // Fills the description and the two size outputs before creation is tried.
  BuildTextureSurfaceDesc(desc, surfaceWidth, surfaceHeight, format, surfaceCaps, textureWidth,
                          textureHeight);
  return CreateFromDesc(desc, "display cDisplay::CreateSurface(w,h,p,c) error = ", true, result);
}

platform::DdSurfacePtr cDisplay::CreateTextureSurface(int32_t surfaceWidth, int32_t surfaceHeight,
                                                      int32_t format, int32_t* textureWidth,
                                                      int32_t* textureHeight, HRESULT* result) {
  // Asks for video memory explicitly, so running out of it leads to the freeing of spare tiles in
  // CreateFromDesc.
  return CreateSurface(surfaceWidth, surfaceHeight, format,
                       platform::DDSCAPS_TEXTURE | platform::DDSCAPS_VIDEOMEMORY, textureWidth, textureHeight,
                       result);
}

void cDisplay::ReleaseSurfacePools() {
  // Every slot is reset, not only those below the count, and the count goes to 0 with them so that
  // no empty slot is handed out as a spare.
  for (SparePool& pool : SurfacePool) {
    for (platform::DdSurfacePtr& slot : pool.slots)
      slot.reset();
    pool.count = 0;
  }
}
