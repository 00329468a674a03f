// The countdown clock a mission script shows below the top-left bar: a game timer that fires
// once a game minute and writes the remaining days, hours and minutes on a small paper.
#include "papers2/interface/desktop.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/timercallbacks.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/comtext.h"
#include "papers2/markup.h"
#include "papers2/paper.h"
#include "scripting/language.h"
#include "utils/utils.h"

#include <cstdio>
#include <cstdlib>

void cDesktop::BuildClockPaper() {
  // A clock text means that the paper already stands; a second one is never built over it.
  if (clockText != nullptr)
    return;
  const cSurface& back = gDisplay.BackBuffer;
  const float sx = static_cast<float>(back.width) / 1280.0f;
  const float sy = static_cast<float>(back.height) / 1024.0f;
  cPaper* paper = gBook.NewPaper();
  paper->SetBackground("script/image/time.bmp", kPaperBottomLayer | kPaperStretchSkin, 0);
  clockText = paper->AddText("?", false, static_cast<int32_t>(back.PaletteColor(15)), MarkupFont10x18(), 55, 11);
  paper->dirty = 1;
  // Width and height both use the horizontal scale to keep the picture's shape; only the y
  // position below follows the screen height. At 1920 x 1080 the paper rests at x 202, y 63.
  paper->displayWidth = static_cast<int32_t>(static_cast<float>(paper->displayWidth) * sx);
  paper->displayHeight = static_cast<int32_t>(static_cast<float>(paper->displayHeight) * sx);
  paper->x = static_cast<int32_t>(135.0f * sx);
  paper->y = static_cast<int32_t>(60.0f * sy);
  paper->SetMover(500, -200, paper->y, paper->x, paper->y, false);
}

void DesktopNextMinute(cGameTimer* timer) {
  cDesktop& desktop = *gDesktop;
  // Without a main bar the tick is dropped; the first tick after a bar is back builds the paper
  // again.
  if (timer == nullptr || !desktop.MainBarShown())
    return;
  if (desktop.clockText == nullptr) {
    desktop.BuildClockPaper();
    // Stored only when the paper is built, so another timer calling later changes the text but not
    // the held timer.
    desktop.clockTimer = timer;
  }
  // With 1575 left: 1 day, rest 135, 2 hours, 15 minutes. Division cuts toward zero, so past the
  // end all parts are zero or negative, and abs shows -61 as 1:01.
  const int32_t remaining = timer->CountMax - timer->Count;
  const int32_t days = remaining / kMinutesPerDay;
  const int32_t rest = remaining - days * kMinutesPerDay;
  const int32_t hours = rest / 60;
  const int32_t minutes = rest - hours * 60;
  char dayText[16], hourText[16], minuteText[16], text[256];
  std::snprintf(dayText, sizeof dayText, "%d", std::abs(days));
  std::snprintf(hourText, sizeof hourText, "%d", std::abs(hours));
  std::snprintf(minuteText, sizeof minuteText, "%d", std::abs(minutes));
  PadLeft(dayText, 2, ' ');
  PadLeft(hourText, 2, ' ');
  PadLeft(minuteText, 2, '0');
  std::snprintf(text, sizeof text, "%s %s  %s:%s", gLang.GetTextOrKey("ldnu"), dayText, hourText, minuteText);
  desktop.clockText->MarkupText = text;
  desktop.clockText->Invalidate();
  desktop.clockMinutesShown = std::abs(minutes);
}
