#include "directx/cursor.h"

#include "directx/display.h"

uint32_t gTransparentColor = 0;

void SetTransparentColor() {
  gTransparentColor = rGBToColor(gDisplay.BackBuffer.pixelFormat, 255, 0, 255, 255);
}

bool cCursor::LoadBMP(const char* name, int32_t hotSpotXValue, int32_t hotSpotYValue, int8_t frames,
                      bool pingPongFlag, int32_t delay) {
  if (surface)
    cSurface::Release();
  if (cSurface::LoadBMP(name, platform::DDSCAPS_OFFSCREENPLAIN, false) != platform::DD_OK)
    return false;
  SetColorKey(static_cast<int32_t>(gTransparentColor));
  frameWidth = width;
  if (frames >= 1) {
    frameHeight = height / frames;
    frameCount = frames;
  } else {
    frameHeight = height;
    frameCount = 1;
  }
  hotSpotX = hotSpotXValue;
  hotSpotY = hotSpotYValue;
  pingPong = pingPongFlag;
  frameDelay = delay;
  return true;
}

void cCursor::GetFrameRect(int8_t index, platform::DdRect* rect) const {
  const int32_t top = index * frameHeight;
  *rect = platform::DdRect{0, top, frameWidth, top + frameHeight};
}

void cCursor::ReleaseSurfaceTexture() {
  if (surface)
    Release();
}
