/*
 * Works out how full a bar is and paints it on the back buffer, the fill first and the picture
 * over it. Setup stores the limits and the start value; Draw computes the percentage or fraction
 * anew, so a changed value shows at the next redraw. Blinking is driven from the mouse pass, which
 * flips the fill and marks the paper dirty when the phase changes.
 */
#include "papers2/combar.h"

#include "directx/display.h"
#include "directx/font.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/image.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "utils/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint8_t Channel(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

void cComBar::Setup(int32_t minimum, int32_t range, int32_t width, int32_t atX, int32_t atY, int32_t value,
                    cBarValueSource* source) {
  type = kElementBar;
  Minimum = minimum;
  Range = range;
  Width = width;
  Value = value;
  ValueSource = source;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
}

// Range is the span above Minimum, not the maximum: Minimum 10, Range 40 and Value 30 give 50. The
// result is not clamped, so it may pass 100 or fall below 0; the 64-bit product keeps large values
// from overflowing.
int32_t cComBar::Percentage() const {
  if (Value != 0)
    return Range != 0 ? static_cast<int32_t>((int64_t{Value} - Minimum) * 100 / Range) : 0;
  if (ValueSource)
    return ValueSource->Percentage();
  return 0;
}

void cComBar::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  const int32_t p = Percentage();
  int32_t iw = 0, ih = 0;
  Image* thermometer = gBook.thermometerImage;
  if (thermometer)
    thermometer->GetSize(iw, ih);
  // The fill starts one pixel in: Width 102 at 50 % runs from px + 1 up to px + 50. Its height is
  // the picture's, so without a thermometer picture the rectangle is empty and nothing is filled.
  const platform::DdRect fill{px + 1, py, static_cast<int32_t>(px + int64_t{Width - 2} * p / 100), py + ih};
  uint8_t r = 0, g = 0, b = 0, a = 0;
  if (BarColour != 0) {
    gDisplay.BackBuffer.ColorToRGB(BarColour, &r, &g, &b, &a);
  } else if (p < 70) {
    // Below 70 % red stays full and green climbs, 120 at 30 % and 255 from 64 %; from 70 % on
    // green stays full and red falls, 250 at 70 % and 100 at 100 %.
    r = 255;
    g = Channel(std::min(4 * p, 255));
  } else {
    // Beyond 120 % the red would go below 0.
    r = Channel((120 - p) * 5);
    g = 255;
  }
  RenderTarget* target = gBook.renderTarget;
  if (ShowFill && target && fill.right > fill.left && fill.bottom > fill.top)
    target->FillRectBlended(r, g, b, &fill, 255);
  if (thermometer)
    thermometer->DrawFrame(px, py, Width, ih, 0, 1, 255);
  if (Marker != 0 && target) {
    const int32_t mx = static_cast<int32_t>(px + int64_t{Width - 2} * Marker / 100 + 1);
    const platform::DdRect line{mx, py, mx + 1, py + ih};
    if (ih > 0)
      target->FillRectBlended(0, 0, 0, &line, 255);
  }
  rect = sElementRect{x, y, x + Width, y + ih};
}

void cComBar::OnMouse(int32_t mx, int32_t my) {
  const uint8_t show = (!Blink || (gGameClock.now & 0x100)) ? 1 : 0;
  if (show != ShowFill) {
    ShowFill = show;
    Invalidate();
  }
  cComBase::OnMouse(mx, my);
}

void cComProgressBar::Setup(int32_t minimum, int32_t maximum, const char* frameName, const char* fillName,
                            int32_t atX, int32_t atY, const sElementRect* fillArea) {
  type = kElementBar;
  Minimum = minimum;
  Maximum = maximum;
  FrameImage = gBook.LoadImage(frameName ? frameName : "");
  FillImage = gBook.LoadImage(fillName ? fillName : "");
  Value = Minimum;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
  if (fillArea) {
    FillArea = *fillArea;
  } else {
    int32_t w = 0, h = 0;
    if (FrameImage)
      FrameImage->GetSize(w, h);
    FillArea = sElementRect{0, 0, w, h};
  }
}

float cComProgressBar::Fraction() const {
  // A bar without a range is full once its value reaches the maximum.
  if (Maximum == Minimum)
    return Value >= Maximum ? 1.0f : 0.0f;
  // Minimum 10, Maximum 60 and Value 35 give 25 / 50 = 0.5; the clamp keeps values outside the
  // limits from drawing past the fill area.
  const float f = static_cast<float>(int64_t{Value} - Minimum) / static_cast<float>(int64_t{Maximum} - Minimum);
  return std::clamp(f, 0.0f, 1.0f);
}

void cComProgressBar::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  const float f = Fraction();
  if (FillImage && f > 0.0f) {
    int32_t iw = 0, ih = 0;
    FillImage->GetSize(iw, ih);
    // Source and destination are cut by the same fraction, so the fill is uncovered from the left
    // and not squeezed: at 0.25 a picture 200 wide gives its first 50 pixels to the left quarter
    // of the area.
    const FloatRect source{0.0f, 0.0f, static_cast<float>(iw) * f, static_cast<float>(ih)};
    const float left = static_cast<float>(px + FillArea.left);
    const FloatRect destination{left, static_cast<float>(py + FillArea.top),
                                left + static_cast<float>(FillArea.right - FillArea.left) * f,
                                static_cast<float>(py + FillArea.bottom)};
    FillImage->DrawStretchedF(destination, &source, 255);
  }
  int32_t fw = 0, fh = 0;
  if (FrameImage) {
    FrameImage->Draw(px, py, nullptr, 255);
    FrameImage->GetSize(fw, fh);
  }
  rect = sElementRect{x, y, x + fw, y + fh};
  if (!ShowPercent)
    return;
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int32_t>(f * 100.0f));
  // The markup state is shared, so its font, colour and boldness are saved here and put back after
  // the text.
  MarkupState& m = Markup();
  cFont* const font = m.currentFont;
  const int32_t colour = m.currentColour;
  const uint8_t bold = m.bold;
  cFont* big = MarkupFont10x18();
  m.currentFont = big;
  m.currentColour = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15));
  m.bold = 1;
  const int32_t cw = big ? big->advance : 0, ch = big ? big->cellHeight : 0;
  const int32_t chars = static_cast<int32_t>(std::strlen(text));
  // Centred by a fixed character width: "50%" at an advance of 10 takes 30 pixels and starts 85
  // pixels into a frame 200 wide.
  DrawMarkupText(gBook.renderTarget, px + (fw - chars * cw) / 2, py + (fh - ch) / 2, text, true);
  FlushFontBatches();
  m.currentFont = font;
  m.currentColour = colour;
  m.bold = bold;
}

cComBar* cPaper::AddBar(int32_t minimum, int32_t range, int32_t width, int32_t atX, int32_t atY, int32_t value,
                        cBarValueSource* source) {
  auto* element = new cComBar;
  element->Setup(minimum, range, width, atX, atY, value, source);
  AddElement(element);
  return element;
}
