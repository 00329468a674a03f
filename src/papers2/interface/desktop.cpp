#include "papers2/interface/desktop.h"
#include "papers2/interface/notepapers.h"
#include "papers2/interface/treepaper.h"
#include "papers2/interface/unitdesigner.h"
#include "papers2/interface/unitinfopaper.h"

#include "Kelmarod/game.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/player.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/comtext.h"
#include "papers2/markup.h"
#include "papers2/markuplayout.h"
#include "papers2/paper.h"
#include "platform/ui/messages.h"
#include "scripting/nativevariable.h"
#include "sound/avireader.h"
#include "utils/inputstate.h"
#include "utils/utils.h"
#include "utils/timer.h"

#include <cstdio>
#include <cstdlib>

namespace {

cDesktop gTheDesktop;

// The counters' module state: the GameClock time of their last update and the steps of the money
// and the resource counter.
int32_t gLastCounterUpdate = 0;
int32_t gMoneyStep = 0;
int32_t gResourceStep = 0;

// The counters move at most this often, ms of GameClock.
constexpr int32_t kCounterPeriodMs = 50;

// The view rectangle under the main bar by screen width.
struct ViewFace {
  int32_t width;
  int32_t rect[4];
};
constexpr ViewFace kViewFaces[] = {
    {800, {0, 20, 800, 482}},
    {1024, {0, 25, 1024, 615}},
    {1280, {0, 46, 1280, 832}},
};

// Sets the view's screen rectangle keeping the scroll origin, then recomputes the view.
void SetViewFace(const int32_t (&rect)[4]) {
  const int32_t origin[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  gWorld.zoom.SetFace(rect[0], rect[1], rect[2], rect[3]);
  gWorld.viewOrigin[0] = origin[0];
  gWorld.viewOrigin[1] = origin[1];
  gWorld.zoom.Recompute();
}

// One counter step toward the target: the step follows a twentieth of the distance while that
// grows, is at least one, and the shown value never passes the target. The shown value starts
// from 0 (nothing shown is -1) unless the target itself lies below 0.
bool StepCounter(int32_t& shown, int32_t& step, int32_t target) {
  if (shown == target) {
    step = 0;
    return false;
  }
  if (shown < 0 && target >= 0)
    shown = 0;
  const int32_t q = (target - shown) / 20;
  if (step == 0 || std::abs(q) > std::abs(step)) {
    step = q;
    if (step == 0)
      step = target < shown ? -1 : 1;
  }
  shown += step;
  if ((step > 0 && shown > target) || (step < 0 && shown < target))
    shown = target;
  return true;
}

void SetCounterText(cComText* text, int32_t value) {
  if (text == nullptr)
    return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  PadLeft(digits, 5, ' ');
  text->MarkupText = digits;
  text->Invalidate();
}

// One step toward the target by one unit; true when the value moved.
bool StepByOne(int32_t& shown, int32_t target) {
  if (shown == target)
    return false;
  shown += shown < target ? 1 : -1;
  return true;
}

// Empties a paper and asks the GUI to close it.
void ClosePaper(cPaper* paper) {
  if (paper != nullptr)
    paper->ReleaseMovers();
}

} // namespace

bool StepTimerRunning() { return gGame.ClockTimers[0] != nullptr && gGame.ClockTimers[0]->running != 0; }

cDesktop* const gDesktop = &gTheDesktop;

void cDesktop::PressCancelButton() {
  if (cancelButton == nullptr)
    return;
  if (currentPanel != nullptr && currentPanel->unit != nullptr && currentPanel->unit->building != nullptr)
    return;
  // Pressed as if the left button had gone down on it: the button's next input pass sees the
  // release while it holds the press and runs its click.
  cancelButton->State = 2;
  cancelButton->PreviousButtons = platform::MK_LBUTTON;
  cancelButton->Invalidate();
  gBook.pressedElement = cancelButton;
}

void cDesktop::Disable() {
  if (barPapers[kBarTopLeft] == nullptr)
    return;
  for (BarPaper paper : {kBarTopLeft, kBarTopRight, kBarBottomLeft, kBarBottomRight})
    if (barPapers[paper] != nullptr)
      barPapers[paper]->DisableAll();
  if (workIcon != nullptr)
    workIcon->enabled = 0;
  for (int32_t i = 0; i < heroIconCount; ++i)
    if (heroIconSlots[i].button != nullptr)
      heroIconSlots[i].button->enabled = 0;
  gNotes.DisableIcons();
  enabled = 0;
}

void cDesktop::Enable() {
  if (barPapers[kBarTopLeft] == nullptr)
    return;
  for (BarPaper paper : {kBarTopLeft, kBarTopRight, kBarBottomLeft, kBarBottomRight})
    if (barPapers[paper] != nullptr)
      barPapers[paper]->EnableAll();
  if (workIcon != nullptr)
    workIcon->enabled = 1;
  for (int32_t i = 0; i < heroIconCount; ++i)
    if (heroIconSlots[i].button != nullptr)
      heroIconSlots[i].button->enabled = 1;
  gNotes.EnableIcons();
  enabled = 1;
}

void cDesktop::Reset() {
  // The modal papers end with what the desktop shows.
  if (gUnitDesigner.IsOpen())
    gUnitDesigner.CloseUnitDesigner();
  if (gUnitInfoPaper.IsOpen())
    gUnitInfoPaper.Close();
  if (gTreePaper.IsOpen())
    gTreePaper.Close();
  if (clockText != nullptr) {
    ClosePaper(clockText->paper);
    if (clockTimer)
      clockTimer->Stop();
    clockTimer = nullptr;
    clockText = nullptr;
  }
  if (barPapers[kBarTopLeft] != nullptr) {
    if (currentPanel != nullptr) {
      currentPanel->Release();
      delete currentPanel;
      currentPanel = nullptr;
    }
    cancelButton = nullptr;
    portrait.Release();
    for (cPaper*& paper : barPapers) {
      ClosePaper(paper);
      paper = nullptr;
    }
    moneyText = resourceText = populationText = unitText = nullptr;
    dayNightPicture = nullptr;
    dayNightFrame = -1;
    minimapButton = nullptr;
    minimapPicture = nullptr;
    speedButton = menuButton = nullptr;
    ReleaseHeroIcons();
    if (workIcon != nullptr)
      ClosePaper(workIcon->paper);
    workIcon = nullptr;
    shownIdleWorkers = 0;
    subtitleTexts[0] = subtitleTexts[1] = nullptr;
  }
  shownMoney = shownResources = shownPopulationInUse = shownPopulationCapacity = -1;
}

void cDesktop::HideBar() {
  if (barPapers[kBarTopLeft] == nullptr)
    return;
  portrait.Release();
  const int32_t screenHeight = gDisplay.BackBuffer.height;
  for (BarPaper which : {kBarTopLeft, kBarTopRight, kBarBottomLeft, kBarBottomRight}) {
    cPaper* paper = barPapers[which];
    if (paper == nullptr)
      continue;
    const bool top = which == kBarTopLeft || which == kBarTopRight;
    paper->SetMover(500, paper->x, paper->y, paper->x, top ? -paper->displayHeight : screenHeight, true);
  }
  if (clockText != nullptr) {
    // The clock goes with the bar; its timer runs on and builds a new clock at its next minute.
    cPaper* paper = clockText->paper;
    paper->SetMover(500, paper->x, paper->y, -paper->displayWidth, paper->y, true);
    clockText = nullptr;
  }
  delete currentPanel;
  currentPanel = nullptr;
  cancelButton = nullptr;
  for (cPaper*& paper : barPapers)
    paper = nullptr;
  moneyText = resourceText = populationText = unitText = nullptr;
  dayNightPicture = nullptr;
  dayNightFrame = -1;
  minimapButton = nullptr;
  minimapPicture = nullptr;
  speedButton = menuButton = nullptr;
  ReleaseHeroIcons();
  if (workIcon != nullptr)
    ClosePaper(workIcon->paper);
  workIcon = nullptr;
  shownIdleWorkers = 0;
  subtitleTexts[0] = subtitleTexts[1] = nullptr;
  shownMoney = shownResources = shownPopulationInUse = shownPopulationCapacity = -1;
}

void cDesktop::RefreshUnitName(cUnit* unit) {
  portrait.Show(unit);
  if (moneyText != nullptr || unit == nullptr || unit->soldier == nullptr || unitText == nullptr)
    return;
  unitText->MarkupText = unit->soldier->Name;
  // Measured in the text's own font, then centred on x = 140.
  MarkupState& m = Markup();
  cFont* const kept = m.currentFont;
  m.currentFont = unitText->TextFont;
  cMarkupScript object;
  int32_t width = 0, height = 0;
  FormatMarkupText(&object, unitText->MarkupText, 1000, &width, &height, false, false);
  object.Free();
  m.currentFont = kept;
  unitText->x = 140 - width / 2;
  unitText->y = 245;
  unitText->Invalidate();
}

void cDesktop::Refresh() {
  // 1-2.
  HandleKeys();
  hoveredUnit = nullptr;
  if (cancelButton != nullptr && (gMouseButtons & platform::MK_RBUTTON) != 0) {
    gMouseButtons = 0;
    PressCancelButton();
  }
  // 3. The view rectangle once the top-left paper has arrived.
  cPaper* topLeft = barPapers[kBarTopLeft];
  if (topLeft != nullptr && topLeft->mover == nullptr && gWorld.viewRects[0][1] == 0) {
    const int32_t width = gDisplay.BackBuffer.width;
    const int32_t* rect = gWorld.viewRects[0];
    int32_t face[4] = {rect[0], rect[1], rect[2], rect[3]};
    for (const ViewFace& row : kViewFaces)
      if (row.width == width)
        for (int i = 0; i < 4; ++i)
          face[i] = row.rect[i];
    SetViewFace(face);
  }
  // 4. A dark, still screen with the objectives paper of a mission's start fades in.
  if (gDarkening == 0.0f && gDarkeningChange == 0.0f && gGame.ModalState == 4 && IsObjectivesPaperOpen())
    gDarkeningChange = 0.25f;
  // 5. The note icons and the objectives that their triggers complete.
  gNotes.Refresh();
  // 6.
  if (!MainBarShown())
    return;
  // 7. The day and night picture shows the calendar's half hour.
  if (dayNightPicture != nullptr) {
    const CalendarTime now = gGame.Timers.Now();
    const int32_t frame = (now.hour * 60 + now.minute) / 30;
    if (frame != dayNightFrame) {
      cMovieOnPaper& movie = dayNightPicture->movie;
      movie.BlitFrame();
      if (movie.reader != nullptr && movie.reader->file)
        movie.reader->ReadFrame(frame, &movie, 0, 0);
      movie.currentFrame = frame;
      dayNightFrame = frame;
      dayNightPicture->Invalidate();
    }
  }
  // 8. The counters.
  const auto now = static_cast<int32_t>(gGameClock.now);
  // A clock that went back (a new game clock) counts as due at once.
  if (gLastCounterUpdate + kCounterPeriodMs < now || now < gLastCounterUpdate) {
    const cPlayer* player = gGame.ConsolePlayer;
    if (player != nullptr) {
      if (StepCounter(shownMoney, gMoneyStep, player->Penize))
        SetCounterText(moneyText, shownMoney);
      if (StepCounter(shownResources, gResourceStep, player->Surovina))
        SetCounterText(resourceText, shownResources);
      populationInUse = SumPlayerUnits(player);
      populationCapacity = SumPlayerHouses(player);
      const bool inUseMoved = StepByOne(shownPopulationInUse, populationInUse);
      const bool capacityMoved = StepByOne(shownPopulationCapacity, populationCapacity);
      if ((inUseMoved || capacityMoved) && populationText != nullptr) {
        char inUse[16], capacity[16], text[64];
        std::snprintf(inUse, sizeof inUse, "%d", shownPopulationInUse);
        std::snprintf(capacity, sizeof capacity, "%d", shownPopulationCapacity);
        PadLeft(inUse, 4, ' ');
        PadLeft(capacity, 4, ' ');
        std::snprintf(text, sizeof text, populationInUse > populationCapacity ? "<EGA(4)> %s /%s" : " %s /%s",
                      inUse, capacity);
        populationText->MarkupText = text;
        populationText->Invalidate();
      }
    }
    gLastCounterUpdate = now;
  }
  // 9. Once a second.
  if (gGameClock.framesThisSecond == 1) {
    if (gDarkeningChange == 0.0f && gDarkening == 1.0f && gGame.ModalState != 0)
      gGame.ModalState = 0;
    if (enabled == 0 && StepTimerRunning() && barPapers[kBarTopLeft] != nullptr)
      Enable();
    UpdateWorkIcon(ScanUnits());
  }
  // 10. The hero icons; one whose unit died, or every one while the work-icon option is off,
  // takes itself out of the array.
  for (int32_t i = 0; i < heroIconCount;) {
    const int32_t before = heroIconCount;
    heroIconSlots[i].Update();
    if (heroIconCount == before)
      ++i;
  }
  // 11. The panel, chosen again when its unit is no longer the portrait's.
  if (currentPanel != nullptr) {
    currentPanel->Update();
    const cUnit* shown = gGame.Overlay.Selection.empty() || currentPanel == nullptr ? nullptr : currentPanel->unit;
    if (shown != portrait.unit && gMouseButtons == 0)
      SelectBookMan();
  }
  // 12.
  if (portrait.unit != nullptr)
    portrait.Update();
}
