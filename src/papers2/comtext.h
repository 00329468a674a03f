// The text element: a mark-up text laid out to the paper's width and drawn with the texture
// fonts, optionally at a scaled cell size.
#pragma once

#include "papers2/combase.h"

#include <cstdint>
#include <string>

class cFont;

class cComText : public cComBase {
public:
  std::string MarkupText;
  cFont* TextFont = nullptr;
  // In the display's pixel format, stored as given.
  int32_t TextColour = 0;
  // Every line centred in the wrapping width.
  uint8_t Centred = 0;
  uint8_t TextBold = 0;
  // Laid out before drawing (the paper's texts); clear: the raw text is drawn unwrapped.
  uint8_t FormatOnDraw = 0;
  // The wrapping width when not 0; else the paper's client width, else the screen's width.
  int32_t LayoutWidth = 0;
  // A cell size to draw the font at when GlyphWidth is not 0.
  int32_t GlyphWidth = 0, GlyphHeight = 0;

  // Font 0 is the mark-up state's current font. A position (x or y not 0) is taken and the
  // text is then never centred. The rectangle becomes the measured size at the position.
  void SetText(const std::string& text, bool centre, int32_t colour, cFont* font, int32_t atX, int32_t atY);
  void Draw(int32_t x, int32_t y) override;

  // The wrapping width as the text is laid out now.
  int32_t WrapWidth() const;
};
