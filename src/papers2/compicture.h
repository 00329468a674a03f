// The picture element: an image of the desktop's image cache, optionally animated through the
// frames of a vertical strip, or a plain colour rectangle whose alpha fades toward a target.
#pragma once

#include "papers2/combase.h"

#include <cstdint>

class Image;

class cComPicture : public cComBase {
public:
  // The cached image, or none for a colour rectangle.
  Image* image = nullptr;
  // The size to draw the image at (0: its natural size), and the rectangle's size.
  int32_t Width = 0, Height = 0;
  int32_t FrameCount = 1;
  int32_t Frame = 0;
  // Steps a second, of the frames or of the fill alpha.
  int32_t FrameRate = 1;
  // Process-clock time of the last step.
  int32_t LastStepTime = 0;
  uint8_t FillRed = 0, FillGreen = 0, FillBlue = 0, FillAlphaTarget = 0;
  uint8_t FillAlpha = 0;

  // An image at (atX, atY) when either is not 0; with more than one frame it is drawn straight
  // onto the screen every frame.
  void Setup(Image* picture, int32_t atX, int32_t atY, int32_t width, int32_t height, int32_t frameCount,
             int32_t frameRate);
  void SetImage(const char* imageName, int32_t atX, int32_t atY, int32_t width, int32_t height,
                int32_t frameCount, int32_t frameRate);
  // A colour rectangle that fades from alpha 0 toward alpha.
  void SetupFill(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int32_t atX, int32_t atY,
                 int32_t width, int32_t height);

  void Draw(int32_t x, int32_t y) override;
  // Buttons draw their pictures with their own alpha.
  void DrawWithAlpha(int32_t x, int32_t y, uint8_t alpha);
  // The image's frame at its drawn size, or the colour rectangle.
  bool PaintArea(sElementRect& area) override;
  // Advances the frame or the fill alpha on the process clock, then the base's mouse step.
  void OnMouse(int32_t x, int32_t y) override;
};
