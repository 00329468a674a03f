/*
 * Lays out and draws a mark-up text. SetText stores the text and measures it once for the
 * rectangle; Draw lays it out again when FormatOnDraw is set, and otherwise draws it raw. Both
 * work through the shared mark-up state and, when scaled, through the shared font objects, so
 * small scope guards put these back before control returns to the caller.
 */
#include "papers2/comtext.h"

#include "directx/font.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"

namespace {

// The caller's font, colour and bold, put back when the element is done.
struct KeptTextState {
  // Only these three fields are kept; another field of the mark-up state changed in the scope
  // stays changed.
  cFont* font;
  int32_t colour;
  uint8_t bold;
  KeptTextState() : font(Markup().currentFont), colour(Markup().currentColour), bold(Markup().bold) {}
  ~KeptTextState() {
    MarkupState& m = Markup();
    m.currentFont = font;
    m.currentColour = colour;
    m.bold = bold;
  }
  KeptTextState(const KeptTextState&) = delete;
  KeptTextState& operator=(const KeptTextState&) = delete;
};

// A font at a cell size of its own, back at its natural size when the scope ends.
struct ScaledCell {
  // Stays null until Scale is given a font, so an unused guard restores nothing.
  cFont* font = nullptr;
  void Scale(cFont* f, int32_t width, int32_t height) {
    if (!f)
      return;
    font = f;
    f->advance = width;
    f->cellHeight = height;
  }
  ~ScaledCell() {
    // Goes back to the glyph size, not to the values found by Scale; guards on the same font
    // therefore do not nest.
    if (font) {
      font->advance = font->glyphWidth;
      font->cellHeight = font->glyphHeight;
    }
  }
};

// Formats the text to the width; the measured size.
void Measure(const std::string& text, int32_t width, bool centre, int32_t* w, int32_t* h, std::string* formatted) {
  cMarkupScript object;
  *w = *h = 0;
  const char* out = FormatMarkupText(&object, text, width, w, h, false, centre);
  if (formatted)
    *formatted = out;
  // Comes after the copy, because the returned text may live inside the object.
  object.Free();
}

} // namespace

int32_t cComText::WrapWidth() const {
  if (LayoutWidth != 0)
    return LayoutWidth;
  if (paper)
    return paper->client.Width();
  return gBook.renderTarget ? gBook.renderTarget->width : gSYSWidth;
}

void cComText::SetText(const std::string& text, bool centre, int32_t colour, cFont* font, int32_t atX, int32_t atY) {
  type = kElementText;
  MarkupText = text;
  Centred = centre ? 1 : 0;
  TextColour = colour;
  // The fallback is settled now; a later change of the current font does not reach this element.
  TextFont = font ? font : Markup().currentFont;
  if (atX != 0 || atY != 0) {
    x = atX;
    y = atY;
    Centred = 0;
  }
  KeptTextState kept;
  Markup().currentFont = TextFont;
  int32_t w = 0, h = 0;
  // Uses the wrapping width of this moment. A paper or LayoutWidth set afterwards takes effect at
  // the next Draw that formats.
  Measure(MarkupText, WrapWidth(), Centred != 0, &w, &h, nullptr);
  rect = sElementRect{x, y, x + w, y + h};
}

void cComText::Draw(int32_t px, int32_t py) {
  cComBase::Draw(px, py);
  // Moves the rectangle to x, y at its old size. Right and bottom must come first, while left and
  // top still hold the old corner: with 10 to 110 and x at 30, right becomes 130 before left
  // becomes 30.
  rect.right = x + rect.Width();
  rect.bottom = y + rect.Height();
  rect.left = x;
  rect.top = y;
  KeptTextState kept;
  MarkupState& m = Markup();
  m.currentFont = TextFont;
  int32_t width = WrapWidth();
  ScaledCell cell, capitals;
  // The natural sizes are divisors below, so a font without them is drawn unscaled.
  if (GlyphWidth != 0 && TextFont && TextFont->glyphWidth > 0 && TextFont->glyphHeight > 0) {
    // A 12-pixel glyph drawn at 18 gives 1.5, which widens a wrapping width of 400 to 600.
    const double fx = static_cast<double>(GlyphWidth) / TextFont->glyphWidth;
    const double fy = static_cast<double>(GlyphHeight) / TextFont->glyphHeight;
    cell.Scale(TextFont, GlyphWidth, GlyphHeight);
    // The lines break where they break at the natural size.
    width = static_cast<int32_t>(width * fx);
    // The capitals of the 12x22 font come from the 20x23 font, scaled alike.
    if (cFont* big = MarkupFont20x23(); TextFont == MarkupFont12x22() && big && big != TextFont)
      capitals.Scale(big, static_cast<int32_t>(big->glyphWidth * fx), static_cast<int32_t>(big->glyphHeight * fy));
  }
  m.currentColour = TextColour;
  std::string drawn;
  if (FormatOnDraw) {
    int32_t w = 0, h = 0;
    Measure(MarkupText, width, Centred != 0, &w, &h, &drawn);
    rect.right = x + w;
    rect.bottom = y + h;
  } else {
    drawn = MarkupText;
    // Raw text is not measured, so its rectangle is left empty.
    rect.right = x;
    rect.bottom = y;
  }
  // Set again because the formatting above works on the same state and may have changed it.
  m.currentFont = TextFont;
  m.currentColour = TextColour;
  m.bold = TextBold;
  DrawMarkupText(gBook.renderTarget, px, py, drawn, true);
  // Flushed inside the scope, while the scaled cells and the text state still hold; the guards
  // undo both at the closing brace.
  FlushFontBatches();
}

cComText* cPaper::AddText(const std::string& text, bool centre, int32_t colour, cFont* font, int32_t atX,
                          int32_t atY) {
  auto* element = new cComText;
  element->FormatOnDraw = 1;
  element->SetText(text, centre, colour, font, atX, atY);
  AddElement(element);
  return element;
}
