/*
 * Runs a one-line text box fed by the shared gLastChar, which OnMouse zeroes once it has added or
 * removed a character, so that one key press is taken once. Draw paints the text with either a
 * caret or padding and sets the rectangle. Setup and OnMouse keep EditText within MaxLength, and
 * Draw sizes its buffer by that limit.
 */
#include "papers2/comedit.h"

#include "directx/font.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/markup.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "utils/inputstate.h"
#include "utils/timer.h"
#include "utils/utils.h"

#include <algorithm>
#include <vector>

void cComEdit::Setup(const std::string& initial, int32_t maxLength, int32_t colour, cFont* font, int32_t atX,
                     int32_t atY) {
  type = kElementEdit;
  EditColour = colour == -1 ? Markup().currentColour : colour;
  EditFont = font ? font : Markup().currentFont;
  // A negative length from a script would give the text no room at all.
  MaxLength = std::max(maxLength, 0);
  EditText = initial.substr(0, static_cast<size_t>(MaxLength));
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
  }
}

void cComEdit::OnMouse(int32_t mx, int32_t my) {
  const uint8_t c = gLastChar;
  const std::string before = EditText;
  if (!Typed && c != 0) {
    EditText.clear();
    Typed = 1;
  }
  // Counted after the clearing above, so the first key has the whole length free; a first
  // backspace finds nothing to remove and stays in gLastChar.
  const size_t n = EditText.size();
  if (c == 8) {
    if (n >= 1) {
      EditText.pop_back();
      gLastChar = 0;
    }
  } else if (c >= 31) {
    if (n < static_cast<size_t>(MaxLength)) {
      EditText.push_back(static_cast<char>(c));
      gLastChar = 0;
    }
  }
  if (!direct) {
    const uint8_t caretBit = (gGameClock.now >> 8) & 1;
    if (EditText != before || caretBit != CaretShown)
      Invalidate();
  }
  cComBase::OnMouse(mx, my);
}

void cComEdit::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  // Room for the full text, the caret and the closing zero: with MaxLength 10, a full box has its
  // caret at index 10 and index 11 stays zero.
  std::vector<char> copy(static_cast<size_t>(MaxLength) + 2, 0);
  std::copy(EditText.begin(), EditText.end(), copy.begin());
  if (platform::PreciseMs() & 0x100) {
    CaretShown = 0;
    PadRight(copy.data(), MaxLength, ' ');
  } else {
    CaretShown = 1;
    copy[EditText.size()] = '_';
  }
  if (!IsTextureFont(EditFont))
    EditFont = MarkupFont7x13();
  int32_t cellWidth = 0, cellHeight = 0;
  if (EditFont) {
    EditFont->SetColor(static_cast<uint32_t>(EditColour));
    // Drawn at the element's own position.
    EditFont->DrawTextD3D(gBook.renderTarget, x, y, copy.data(), false);
    cellWidth = EditFont->advance;
    cellHeight = EditFont->cellHeight;
  }
  // Spans the longest text plus the caret cell, whatever is typed: MaxLength 10 at an advance of 7
  // gives 77 pixels.
  rect = sElementRect{x, y, x + (MaxLength + 1) * cellWidth, y + cellHeight};
}

void cComEdit::Release() {
  EditText.clear();
  EditText.shrink_to_fit();
  cComBase::Release();
}

cComEdit* cPaper::AddEdit(const std::string& initial, int32_t maxLength, int32_t colour, cFont* font, int32_t atX,
                          int32_t atY) {
  auto* element = new cComEdit;
  element->Setup(initial, maxLength, colour, font, atX, atY);
  flags |= kPaperHasEdit;
  // Drops a key typed before the box existed, which would otherwise replace the initial text.
  gLastChar = 0;
  AddElement(element);
  return element;
}
