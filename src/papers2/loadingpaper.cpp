/*
 * Shows the progress of a load that keeps the main loop from running. NewPaperBars stretches a
 * paper over the screen, gives it a bar and a text line and remembers it in gLoadingPaper, the
 * state the other functions share. UpdateLoadingPaper finds the two elements again by their type,
 * changes them and pushes a frame out through RedrawWorldFrame. EndLoadingPaper empties the paper
 * and returns the cursor, and ForgetLoadingPaper has to run before the paper is freed.
 */
#include "papers2/loadingpaper.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "papers2/book.h"
#include "papers2/combar.h"
#include "papers2/comtext.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "papers2/papercopy.h"

cPaper* gLoadingPaper = nullptr;

namespace {

// Both sizes are 0 while the book has no render target.
int32_t ScreenWidth() { return gBook.renderTarget ? gBook.renderTarget->width : 0; }
int32_t ScreenHeight() { return gBook.renderTarget ? gBook.renderTarget->height : 0; }

// The last element of the loading paper that is of the class.
template <typename T> T* LastOf(cPaper* paper, uint32_t elementType) {
  T* found = nullptr;
  for (cComBase* e = paper->firstElement; e; e = e->next)
    if (e->type == elementType)
      if (auto* element = dynamic_cast<T*>(e))
        found = element;
  return found;
}

// The width of the text laid out in the font and colour at the width.
int32_t MeasuredWidth(const std::string& text, cFont* font, int32_t colour, int32_t width) {
  // The formatter takes its font and colour from the shared mark-up state, so both are lent for
  // the measurement and put back; otherwise the next text would start in this line's font.
  MarkupState& m = Markup();
  cFont* const keptFont = m.currentFont;
  const int32_t keptColour = m.currentColour;
  m.currentFont = font;
  m.currentColour = colour;
  cMarkupScript object;
  int32_t w = 0, h = 0;
  FormatMarkupText(&object, text, width, &w, &h, false, false);
  object.Free();
  m.currentFont = keptFont;
  m.currentColour = keptColour;
  return w;
}

} // namespace

void Book::NewPaperBars(cPaper* paper) {
  gLoadingPaper = paper;
  const int32_t width = ScreenWidth(), height = ScreenHeight();
  paper->x = paper->y = 0;
  paper->displayWidth = width;
  paper->displayHeight = height;

  auto* bar = new cComProgressBar;
  const sElementRect inner{42, 9, 270, 27};
  // The x centres a bar 313 wide: on a screen 1024 wide it is (1024 - 313) / 2 = 355.
  bar->Setup(0, 100, "script/progress/progress-mana.dds", "script/progress/modra.dds", (width - 313) / 2,
             height - 140, &inner);
  bar->direct = 1;
  paper->AddElement(bar);

  auto* text = new cComText;
  text->SetText("", false, static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)), MarkupFont7x13(), 0,
                height - 160);
  text->TextBold = 1;
  text->direct = 1;
  paper->AddElement(text);

  // The load blocks the main loop: the display keeps the cursor alive meanwhile.
  gDisplay.IndependentCursorEnabled = false;
}

void UpdateLoadingPaper(int32_t value, const std::string& text) {
  cPaper* paper = gLoadingPaper;
  if (!paper)
    return;
  cComProgressBar* bar = LastOf<cComProgressBar>(paper, kElementBar);
  cComText* line = LastOf<cComText>(paper, kElementText);
  // A text lets the bar take a lower value too: at 60, a call with 40 and no text leaves it, while
  // 40 with a text sets it to 40.
  if (bar && (bar->Value < value || !text.empty())) {
    bar->Value = value;
    bar->Invalidate();
  }
  if (line && !text.empty()) {
    line->MarkupText = text;
    const int32_t w = MeasuredWidth(text, line->TextFont, line->TextColour, paper->NativeWidth());
    line->x = (ScreenWidth() - w) / 2;
    line->Invalidate();
    // The composite gets its background back before the new line is drawn, so a longer earlier
    // line leaves no remains.
    if (paper->composite.surface && paper->background.surface) {
      CopyPlain(&paper->composite, 0, 0, &paper->background, nullptr);
      paper->CompositeChanged();
    }
  }
  RedrawWorldFrame();
}

void RedrawWorldFrame() {
  gBook.UpdateDirty();
  gDisplay.BackBuffer.FillRect(0, nullptr);
  if (gGame.MapReady && gStateBusy == 0)
    gWorld.Frame();
  gBook.Draw();
  // The frame goes out without the mouse cursor: the cursor is set aside for the one present,
  // and no saved background under it survives the call.
  cCursor* const cursor = gDisplay.Cursor;
  gDisplay.Cursor = nullptr;
  gDisplay.CursorSaved = false;
  gDisplay.Present();
  gDisplay.CursorSaved = false;
  gDisplay.Cursor = cursor;
}

void EndLoadingPaper() {
  gDisplay.CursorX = -9999;
  gDisplay.CursorSaved = false;
  gDisplay.IndependentCursorEnabled = true;
  cPaper* paper = gLoadingPaper;
  if (!paper)
    return;
  for (cComBase* e = paper->firstElement; e; e = e->next)
    paper->EraseElement(e, true);
  gLoadingPaper = nullptr;
}

void ForgetLoadingPaper(const cPaper* paper) {
  if (paper == gLoadingPaper)
    gLoadingPaper = nullptr;
}
