// Cursor pictures and the program's twelve cursors.
#include "directx/cursor.h"

#include "directx/display.h"
#include "directx/globalorder.h"
#include "directx/texture.h"

uint32_t gTransparentColor = 0;

// One priority for the group: built in this order right after the display, destroyed in the
// reverse order right before it.
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrow;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorLupa;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorBota;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorAttack;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorZakaz;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorZakaz2;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorHodiny;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowDown;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowClick;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorMapa;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowNoClick;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowNo;

cCursor* const gCursorPictures[kCursorPictureCount] = {
    &gCursorArrow,  &gCursorLupa,       &gCursorBota,       &gCursorAttack, &gCursorZakaz,        &gCursorZakaz2,
    &gCursorHodiny, &gCursorArrowDown,  &gCursorArrowClick, &gCursorMapa,   &gCursorArrowNoClick, &gCursorArrowNo,
};

void SetTransparentColor() {
  gTransparentColor = rGBToColor(gDisplay.BackBuffer.pixelFormat, 255, 0, 255, 255);
}

bool cCursor::LoadBMP(const char* name, int32_t hotSpotXValue, int32_t hotSpotYValue, int8_t frames,
                      bool pingPongFlag, int32_t delay) {
  ReleaseSurfaceTexture();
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

bool cCursor::LoadCursorTexture(const char* name, int32_t hotSpotXValue, int32_t hotSpotYValue, int8_t frames,
                                bool pingPongFlag, int32_t delay) {
  ReleaseSurfaceTexture();
  texture = gDisplay.CreateTexture(name, nullptr);
  if (texture == nullptr)
    return false;
  LoadTexture(texture);
  if (!texture->firstTile)
    return false;
  frameWidth = texture->loadedWidth;
  frameCount = frames >= 1 ? frames : 1;
  frameHeight = texture->loadedHeight / frameCount;
  hotSpotX = hotSpotXValue;
  hotSpotY = hotSpotYValue;
  pingPong = pingPongFlag;
  frameDelay = delay;
  return true;
}

void cCursor::ReleaseSurfaceTexture() {
  if (surface)
    Release();
  gDisplay.FreeOwnedTexture(texture);
}
