/*
 * Shows the hint of the element under the pointer. TrackHint makes that element's hint the
 * display's active one and restarts its time whenever the hint or the pointer position changes.
 * Draw, reached through DrawOverlayHint, waits until the pointer has rested for 350 ms of the game
 * clock, then paints the description box above the selection panel at the right edge, with the
 * name in a frame of its own. The code also gives elements their hints and sounds.
 */
#include "papers2/hintbox.h"

#include "directx/display.h"
#include "directx/font.h"
#include "papers2/book.h"
#include "papers2/combase.h"
#include "papers2/interface/desktop.h"
#include "papers2/image.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "platform/debugoutput.h"
#include "sound/soundeffects.h"
#include "utils/dataarchive.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <algorithm>

namespace {

int32_t HintGameMs() { return static_cast<int32_t>(gGameClock.now); }

// The width and height of a text formatted at the hint's width.
void HintMeasure(const std::string& text, int32_t* w, int32_t* h) {
  // Measures in the mark-up state's current font, which the caller must set beforehand.
  cMarkupScript object;
  *w = *h = 0;
  FormatMarkupText(&object, text, 380, w, h, false, false);
  object.Free();
}

} // namespace

// The first "&" marks the letter after it as the hot key: "Sa&ve" becomes "Save" with the v
// coloured, and hotKey holds 'v' in the case given. A later "&" stays in the text. Without a mark
// hotKey is 0.
void cHintBox::SetText(const std::string& text, const std::string& desc) {
  const size_t p = text.find('&');
  hotKey = 0;
  if (p == std::string::npos || p + 1 >= text.size()) {
    // A "&" at the end marks nothing: it stays a character.
    name = text;
  } else {
    const char key = text[p + 1];
    name = text.substr(0, p) + "<EGA(14)>" + key + "</RGB>" + text.substr(p + 2);
    hotKey = static_cast<uint8_t>(key);
  }
  description = desc;
}

void cHintBox::Draw(int32_t, int32_t) {
  cPaper* panel = gDesktop->PanelPaper();
  RenderTarget* target = gBook.renderTarget;
  // Returns before any mark-up state is saved or changed, so there is nothing to put back. A hint
  // timed at 1000 first shows at 1350.
  if (!panel || !target || HintGameMs() < time + 350)
    return;
  // The description box grows up from the panel's top edge and left from the target's right edge,
  // so its corner is (S - B, P - C).
  const int32_t P = panel->y;
  const int32_t S = target->width;
  int32_t NW = 0, NH = 0;
  if (gBook.hintNameFrameImage)
    gBook.hintNameFrameImage->GetSize(NW, NH);

  MarkupState& m = Markup();
  const int32_t savedColour = m.currentColour;
  cFont* const savedFont = m.currentFont;
  const uint8_t savedBold = m.bold;
  // The defaults too: a script's DefaultFont and the colour texts fall back to outlast a hint.
  cFont* const savedDefaultFont = m.style.defaultFont;
  const int32_t savedDefaultColour = m.style.defaultRGB;
  cFont* small = MarkupFont7x13();
  m.currentFont = small;

  int32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  HintMeasure(name, &w1, &h1);
  HintMeasure(description, &w2, &h2);
  // The frames are sized from the measured texts with room around them, each step cut to whole
  // pixels: a name 100 wide gives 120, then 175. A description 380 wide would give 440 and is
  // capped at 435; one 39 high gives 56 + 20 = 76.
  const auto A = static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(w1 * 1.2)) * 1.46);
  const int32_t B = std::min(static_cast<int32_t>(w2 * 1.16), 435);
  const auto C = static_cast<int32_t>(h2 * 1.44 + 20);

  if (gBook.hintFrameImage)
    gBook.hintFrameImage->DrawStretched(platform::DdRect{S - B, P - C, S, P}, nullptr, 255);
  // Without a name frame picture (width 0) there is nothing to scale the name frame by.
  const int32_t nameShift = NW > 0 ? A * 50 / NW : 0;
  const int32_t textShift = NW > 0 ? A * 53 / NW : 0;
  // Places the name frame relative to the box, with offsets that scale with the box size. With B
  // at 435, A at 175 and a frame picture 350 wide, nameShift is 25 and L is S - 439, so the frame
  // sticks out 4 pixels to the left.
  const int32_t L = S - B + B * 21 / 435 - nameShift;
  const int32_t T = P - C + C * 17 / 162 - 20;
  if (NW > 0)
    gBook.hintNameFrameImage->DrawStretched(platform::DdRect{L, T, L + A, T + NH}, nullptr, 255);

  const auto white = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15));
  // Default and current values are both set, so text after a closing colour mark, such as the one
  // behind a hot key, stays white too.
  m.style.defaultFont = small;
  m.currentFont = small;
  m.style.defaultRGB = white;
  m.currentColour = white;
  m.bold = 0;
  DrawMarkupText(target, static_cast<int32_t>(w1 * 0.1 + L + textShift), T + 11, name, true);
  m.style.defaultRGB = static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(7));
  DrawMarkupText(target, static_cast<int32_t>(w2 * 0.08 + S - B), static_cast<int32_t>(h2 * 0.22 + P - C + 15),
                 description, true);
  // Sends the batched glyphs out before the caller's text state returns.
  FlushFontBatches();
  m.currentColour = savedColour;
  m.currentFont = savedFont;
  m.bold = savedBold;
  m.style.defaultFont = savedDefaultFont;
  m.style.defaultRGB = savedDefaultColour;
}

void DrawOverlayHint(cHintBox* hint, int32_t x, int32_t y) {
  if (hint)
    hint->Draw(x, y);
}

void cComBase::SetHint(const std::string& text, const std::string& desc) {
  // One hint object is created on first use and then refilled, so a display already showing it
  // keeps a valid pointer and gets the new text.
  if (!hint)
    hint = new cHintBox;
  hint->SetText(text, desc);
}

void AttachElementSoundAndMover(cComBase* element, const std::string& soundName) {
  if (!element || soundName.empty())
    return;
  // The chosen name serves both loading and playing, so the two refer to the same sound.
  const std::string name = PreferOggTwin(soundName);
  element->soundIndex = LoadSoundFile(name, name, 0, 1, 2);
  // The sound plays at once when attached; an index of -1 plays nothing.
  if (element->soundIndex != -1)
    PlaySoundById(name, 1.0f, 0.0f, 0.0f);
}

void TrackHint() {
  // Leaving all elements drops the hint at once, without a delay.
  if (gDisplay.ActiveHint && !gBook.hoveredElement)
    gDisplay.ActiveHint = nullptr;
  cComBase* hovered = gBook.hoveredElement;
  if (!hovered || !hovered->enabled || !hovered->hint)
    return;
  const auto mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  // A move of even one pixel restarts the wait and hides a hint already shown, until the pointer
  // rests again.
  if (hovered->hint != gDisplay.ActiveHint || mx != gBook.hintMouseX || my != gBook.hintMouseY) {
    hovered->hint->time = HintGameMs();
    gDisplay.ActiveHint = hovered->hint;
    gBook.hintMouseX = mx;
    gBook.hintMouseY = my;
  }
}
