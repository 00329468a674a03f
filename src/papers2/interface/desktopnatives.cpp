/*
 * Scripts and the game library reach the desktop through here, all by way of the shared gDesktop.
 * InstallDesktop fills the hook tables with small adapters and gives the four script natives their
 * bodies. The adapters and natives follow gDesktop when they are called, so it must point to a
 * desktop by then. The countdown clock is started and stopped by one native, which tells the two
 * apart by whether an argument was given.
 */
#include "papers2/interface/desktopnatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/maphooks.h"
#include "SGO/unitcreation.h"
#include "SGO/worldframe.h"
#include "natives/gameflownatives.h"
#include "natives/nativetable.h"
#include "papers2/comtext.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/selection.h"
#include "papers2/paper.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

#include <cstdint>

namespace {

void ResetDesktop() { gDesktop->Reset(); }
// A new map: the desktop as a new game has it, and no run of clicks on one soldier (the next
// game's unit of that slot would hear the count go on).
void ResetInterfaceForNewMap() {
  ResetDesktop();
  PlayRepeatedClickVoice(false, 0);
}
bool MainBarPresent() { return gDesktop->MainBarShown(); }
void BuildBarArrows() { gDesktop->BuildBarArrows(); }
// A null race builds the bar with id 0, not with the 2 that DesktopInit falls back on.
void BuildMainBar(const cRaceType* race) { gDesktop->BuildMainBar(race != nullptr ? race->Id : 0); }
void SetReportLine(const std::string& text) { ReportPaper::SetText(text); }
// The subtitle line is kept while the main bar stands, as the stop mode tests it.
bool ReportLineHeld() { return gDesktop->MainBarShown(); }
// The top left paper alone decides the answer: without it the result is false and both outputs
// keep what the caller put in them. A missing bottom paper counts as height 0.
bool DesktopPapers(int32_t& first, int32_t& second) {
  const cPaper* top = gDesktop->barPapers[cDesktop::kBarTopLeft];
  const cPaper* bottom = gDesktop->barPapers[cDesktop::kBarBottomLeft];
  if (top == nullptr)
    return false;
  first = top->displayHeight;
  second = bottom != nullptr ? bottom->displayHeight : 0;
  return true;
}
// Writes the mode alone. The placement and wall fields that HandleClick clears when a right click
// ends a mode keep their values.
void SetCommandMode(int32_t mode) { gGame.Overlay.CommandMode = mode; }

} // namespace

int32_t NativeDesktopInit(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                          uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  int32_t race = 2, withBar = 1;
  // With one argument, as in DesktopInit(3), withBar stays 1 and the bar of race 3 is built;
  // DesktopInit(3, 0) reads the race but builds the strips, which take none.
  if (count >= 2)
    withBar = ReadIntegerArg(values[1], withBar);
  if (count >= 1)
    TryReadIntegerArg(values[0], &race);
  // The reset follows the reading of the arguments, so their expressions still run against the old
  // desktop.
  gDesktop->Reset();
  if (withBar != 0)
    gDesktop->BuildMainBar(race);
  else
    gDesktop->BuildBarArrows();
  return 0;
}

int32_t NativeDesktopDisable(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  gDesktop->Disable();
  return 0;
}

int32_t NativeDesktopEnabled(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  gDesktop->Enable();
  return 0;
}

int32_t NativeDesktopTime(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  SetIntegerResult(result, 0);
  cDesktop& desktop = *gDesktop;
  if (count == 0) {
    // The clock text decides whether there is a clock to take down; both pointers are cleared at
    // the end, so a second call without days finds nothing to do.
    if (desktop.clockText != nullptr) {
      if (desktop.clockText->paper != nullptr)
        desktop.clockText->paper->ReleaseMovers();
      if (desktop.clockTimer)
        desktop.clockTimer->Stop();
      desktop.clockTimer = nullptr;
      desktop.clockText = nullptr;
    }
    return 0;
  }
  // The count limit wraps as a 32-bit product, as large day counts gave it.
  const auto limit = static_cast<int32_t>(static_cast<int64_t>(ReadIntegerArg(value)) * kMinutesPerDay);
  cGameTimer* timer = gGame.Timers.CreateTimer(kClockPeriod, &NextMinute, limit);
  // Replaces the Integer 0 set above, so the script gets the timer itself.
  SetObjectResult(result, timer);
  // The first step is run by hand, without waiting for the timer's first period.
  NextMinute(timer);
  return 0;
}

void InstallDesktop() {
  // The panel follows every change of the selection, and a selected unit's death.
  gOverlayServices.selectionCleared = [] { gDesktop->SelectBookMan(); };
  gOverlayServices.selectionChanged = [] { gDesktop->SelectBookMan(); };
  gUnitCreationServices.refreshSelection = [] { gDesktop->SelectBookMan(); };
  gDesktopHooks.reset = &ResetDesktop;
  gDesktopHooks.mainBarPresent = &MainBarPresent;
  gDesktopHooks.buildBarArrows = &BuildBarArrows;
  gDesktopHooks.buildMainBar = &BuildMainBar;
  gTimerCallbackServices.nextMinute = &DesktopNextMinute;
  gSpeechServices.setReportLine = &SetReportLine;
  gSpeechServices.reportLineHeld = &ReportLineHeld;
  gWorldFrameHooks.desktopPapers = &DesktopPapers;
  // A new map takes the fuller reset, which also ends the run of clicks; the plain reset hook
  // above leaves that run alone.
  gMapLoadHooks.resetInterface = &ResetInterfaceForNewMap;
  gMapLoadHooks.setCommandMode = &SetCommandMode;
  InstallNativeBody("DesktopInit", &NativeDesktopInit);
  InstallNativeBody("DesktopDisable", &NativeDesktopDisable);
  InstallNativeBody("DesktopEnabled", &NativeDesktopEnabled);
  InstallNativeBody("DesktopTime", &NativeDesktopTime);
}
