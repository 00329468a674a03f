// The display object: the DirectDraw device and what the surfaces need of it, namely the back
// buffer's pixel format, the standard surface sizes with their pools of spare surfaces, the
// list of live surfaces, the regeneration request after a lost surface and plain surface
// creation. Display creation, presentation, the cursor and the texture pools join it with
// their own code.
#pragma once

#include "directx/surface.h"
#include "platform/video/dddevice.h"

#include <memory>

class cDisplay {
public:
  static constexpr int32_t kSurfacePoolSlots = 30;

  // Spare DirectDraw surfaces of one standard size: slots 0 to count - 1, the last stored
  // taken first.
  struct SparePool {
    platform::DdSurfacePtr slots[kSurfacePoolSlots];
    int32_t count = 0;
  };

  cDisplay();
  ~cDisplay();
  cDisplay(const cDisplay&) = delete;
  cDisplay& operator=(const cDisplay&) = delete;

  // Takes a DirectDraw device whose back buffer has the given pixel-format code, for programs
  // and tests that draw into surfaces without a screen (display creation does the same for the
  // screen's back buffer).
  void UseDevice(std::unique_ptr<platform::DdDevice> device, int32_t backBufferFormat);

  // A plain surface in the display's format with the caps; a failure other than running out of
  // video memory is fatal unless a regeneration request is pending. The result goes to result
  // when asked.
  platform::DdSurfacePtr CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight, uint32_t surfaceCaps,
                                       HRESULT* result);
  // The same in a given pixel-format code.
  platform::DdSurfacePtr CreateSurfaceWithFormat(int32_t surfaceWidth, int32_t surfaceHeight, int32_t code,
                                                 uint32_t surfaceCaps, HRESULT* result);

  // Releases the spare surfaces of both pools.
  void ReleaseSurfacePools();

  std::unique_ptr<platform::DdDevice> DirectDraw;
  // The back buffer: its pixel-format code and callbacks are the display's format.
  cSurface BackBuffer;
  // The standard sizes 1 and 2 at indexes 0 and 1; 0 x 0 never matches.
  int32_t StandardSurfaceWidth[2] = {0, 0};
  int32_t StandardSurfaceHeight[2] = {0, 0};
  SparePool SurfacePool[2];
  // Set by the DirectX failure report on a lost surface; served by the main loop.
  bool RegenerationRequested = false;
  // The head of the circular list of live surfaces.
  cSurface LiveSurfaces;
};

extern cDisplay gDisplay;
