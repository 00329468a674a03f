// The two value bars: the plain bar, a thermometer picture over a fill coloured by the
// percentage (or by a colour of its own), and the progress bar, a fill picture cut to the
// fraction under a frame picture, with an optional percentage text.
#pragma once

#include "papers2/combase.h"
#include "utils/refcounted.h"

#include <cstdint>

class Image;

// What a plain bar shows while its own value is 0.
class cBarValueSource : public cRefCounted {
public:
  virtual int32_t Percentage() = 0;
};

class cComBar : public cComBase {
public:
  int32_t Minimum = 0;
  int32_t Range = 0;
  // In pixels.
  int32_t Width = 0;
  // Shown when not 0; at 0 the source gives the percentage.
  int32_t Value = 0;
  cRefPtr<cBarValueSource> ValueSource;
  // A display colour; 0: coloured by the percentage.
  uint32_t BarColour = 0;
  uint8_t Blink = 0;
  uint8_t ShowFill = 1;
  // A percentage at which a black line is drawn; 0 none.
  int32_t Marker = 0;

  void Setup(int32_t minimum, int32_t range, int32_t width, int32_t atX, int32_t atY, int32_t value,
             cBarValueSource* source);
  // The percentage shown now (0 for a bar of no range).
  int32_t Percentage() const;
  void Draw(int32_t x, int32_t y) override;
  // A blinking bar hides its fill for 256 ms of every 512 of the game clock.
  void OnMouse(int32_t x, int32_t y) override;
};

class cComProgressBar : public cComBase {
public:
  int32_t Minimum = 0, Maximum = 0;
  int32_t Value = 0;
  Image* FrameImage = nullptr;
  Image* FillImage = nullptr;
  // Where the fill goes, relative to the element.
  sElementRect FillArea;
  uint8_t ShowPercent = 0;

  // Without a fill area the fill covers the whole frame picture.
  void Setup(int32_t minimum, int32_t maximum, const char* frameName, const char* fillName, int32_t atX,
             int32_t atY, const sElementRect* fillArea);
  // The filled fraction, 0 to 1.
  float Fraction() const;
  void Draw(int32_t x, int32_t y) override;
};
