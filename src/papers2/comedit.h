// The edit box: one line of typed text with a blinking caret, fed from the last typed
// character.
#pragma once

#include "papers2/combase.h"

#include <cstdint>
#include <string>

class cFont;

class cComEdit : public cComBase {
public:
  // Never longer than MaxLength.
  std::string EditText;
  cFont* EditFont = nullptr;
  int32_t EditColour = 0;
  // The most characters the box holds; never below 0.
  int32_t MaxLength = 0;
  // Whether the last draw showed the caret.
  uint8_t CaretShown = 0;
  // Set by the first key, which replaces the initial text.
  uint8_t Typed = 0;

  // Colour -1 is the mark-up state's current colour, font 0 its current font; the initial text
  // is cut to the maximum length (a negative one counts as 0).
  void Setup(const std::string& initial, int32_t maxLength, int32_t colour, cFont* font, int32_t atX, int32_t atY);
  void Draw(int32_t x, int32_t y) override;
  // Takes the last typed character: backspace and characters from 31 up are consumed when they
  // change the text; Enter, Escape, Tab and the rest stay for the buttons.
  void OnMouse(int32_t x, int32_t y) override;
  void Release() override;
};
