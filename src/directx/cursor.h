// Mouse cursor pictures: a surface holding a vertical strip of animation frames, with the hot
// spot and the timing of its animation, which cDisplay::Present plays. Beside it the
// transparent colour that cursor pictures and surface-font pages are keyed with.
#pragma once

#include "directx/surface.h"

// Magenta in the display's pixel format, set at start-up by SetTransparentColor.
extern uint32_t gTransparentColor;
// Converts magenta (255, 0, 255) into the back buffer's pixel format.
void SetTransparentColor();

class cCursor : public cSurface {
public:
  // Loads a BMP strip of frames keyed with the transparent colour; a frame count below 1 means
  // one frame of the whole picture. False when the picture does not load.
  bool LoadBMP(const char* fileName, int32_t hotSpotX, int32_t hotSpotY, int8_t frames, bool pingPongFlag,
               int32_t delay);
  // Frame `index` of the strip: (0, index x frame height, frame width, (index + 1) x frame height).
  void GetFrameRect(int8_t index, platform::DdRect* rect) const;
  // Releases the picture's DirectDraw surface, when it holds one.
  void ReleaseSurfaceTexture();

  int8_t frameCount = 1;
  // Runs forwards and backwards instead of wrapping to frame 0.
  bool pingPong = false;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  // The point of the frame that sits at the mouse position.
  int32_t hotSpotX = 0;
  int32_t hotSpotY = 0;
  // Milliseconds per frame.
  int32_t frameDelay = 0;
};
