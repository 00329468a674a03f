// The parts the selection panels put into the panel text rectangle of the bottom-right bar:
// white texts (centred in the rectangle when asked), framed icons and progress bars.
#pragma once

#include "papers2/combase.h"

#include <cstdint>
#include <string>

class cComButton;
class cComProgressBar;
class cComText;
class cFont;
class cPaper;

// The width of the bars' frame pictures.
inline constexpr int32_t kPanelBarFrameWidth = 313;

// The corner and width of the desktop's panel text rectangle.
struct PanelRect {
  PanelRect();
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t w = 0;
};

// The palette's white, the colour of the panels' texts.
int32_t PanelWhite();
// The width of the text laid out at the width in the font.
int32_t PanelTextWidth(const std::string& text, cFont* font, int32_t width);
// A white text in the font on the panel paper at (x, y); centred in the panel rectangle, moved
// by x, when centred is set.
cComText* AddPanelText(cPaper& paper, const std::string& text, cFont* font, int32_t x, int32_t y, bool centred);
// The text changed and placed centred again.
void RecentrePanelText(cComText* text, const std::string& value);
// A framed icon button of the size at (x, y) on the paper.
cComButton* AddPanelIcon(cPaper& paper, int32_t x, int32_t y, const std::string& image, int32_t size);
// A progress bar 0 to 100 with its percentage shown, the fill drawn within the area of the frame.
cComProgressBar* AddPanelProgressBar(cPaper& paper, int32_t x, int32_t y, const char* frame, const char* fill,
                                     const sElementRect& area);
// The bar's value, the bar redrawn when it changed.
void SetPanelBarValue(cComProgressBar* bar, int32_t value);
