// The parts the selection panels put into the panel text rectangle.
#include "papers2/interface/panelparts.h"

#include "directx/display.h"
#include "papers2/combar.h"
#include "papers2/combutton.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/desktop.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"

// Builds and updates the texts, icons and bars of a selection panel. The text rectangle is read
// from the desktop again on each call that needs it, so gDesktop must exist by then. Centring
// measures the text first and then derives its left edge.
PanelRect::PanelRect()
    : x0(gDesktop->panelTextRect[0]), y0(gDesktop->panelTextRect[1]),
      w(gDesktop->panelTextRect[2] - gDesktop->panelTextRect[0]) {}

int32_t PanelWhite() { return static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)); }

int32_t PanelTextWidth(const std::string& text, cFont* font, int32_t width) {
  MarkupState& m = Markup();
  // The markup state is shared, so its font is swapped only while a scratch script is measured,
  // then put back for other users.
  cFont* const kept = m.currentFont;
  m.currentFont = font;
  cMarkupScript object;
  int32_t w = 0, h = 0;
  FormatMarkupText(&object, text, width, &w, &h, false, false);
  object.Free();
  m.currentFont = kept;
  return w;
}

cComText* AddPanelText(cPaper& paper, const std::string& text, cFont* font, int32_t x, int32_t y, bool centred) {
  const PanelRect r;
  // With x0 600, w 200, a text 80 wide and x 10, the left edge is 10 + 600 + 60 = 670. Without
  // centring x stays as passed, and y never has y0 added.
  if (centred)
    x += r.x0 + (r.w - PanelTextWidth(text, font, r.w)) / 2;
  cComText* element = paper.AddText(text, false, PanelWhite(), font, x, y);
  element->LayoutWidth = r.w;
  return element;
}

// Keeps y, colour and font, but drops any x shift given to AddPanelText.
void RecentrePanelText(cComText* text, const std::string& value) {
  const PanelRect r;
  text->MarkupText = value;
  text->SetText(value, false, text->TextColour, text->TextFont,
                r.x0 + (r.w - PanelTextWidth(value, text->TextFont, r.w)) / 2, text->y);
  text->Invalidate();
}

cComButton* AddPanelIcon(cPaper& paper, int32_t x, int32_t y, const std::string& image, int32_t size) {
  cComButton* icon = CreateFramedIconButton(x, y, image, size);
  paper.AddElement(icon);
  return icon;
}

cComProgressBar* AddPanelProgressBar(cPaper& paper, int32_t x, int32_t y, const char* frame, const char* fill,
                                     const sElementRect& area) {
  auto* bar = new cComProgressBar;
  bar->Setup(0, 100, frame, fill, x, y, &area);
  bar->ShowPercent = 1;
  paper.AddElement(bar);
  return bar;
}

void SetPanelBarValue(cComProgressBar* bar, int32_t value) {
  // A null bar is ignored, and an unchanged value costs no redraw.
  if (bar != nullptr && bar->Value != value) {
    bar->Value = value;
    bar->Invalidate();
  }
}
