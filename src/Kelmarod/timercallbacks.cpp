// The native timer callbacks and their registration at start-up.
#include "Kelmarod/timercallbacks.h"

#include "SGO/affectorpass.h"

// Connects timers to their work: a callback either forwards to a function elsewhere or runs the
// pointer held here, and registration hands them all to the timer manager.
TimerCallbackServices gTimerCallbackServices;

namespace {

void Run(cGameTimerCallback work, cGameTimer* timer) {
  if (work != nullptr)
    work(timer);
}

} // namespace

void AffectorsPass(cGameTimer*) { RunAffectorsPass(); }
void NextMinute(cGameTimer* timer) { Run(gTimerCallbackServices.nextMinute, timer); }

void RegisterGameTimerCallbacks(cGameTimers& timers) {
  // In the order of kTimerCallbackNames.
  static constexpr cGameTimerCallback kCallbacks[kTimerCallbackCount] = {
      &DeActivateSpell,   &KrupobitiPridejMrak,   &DestPridejMrak, &OhnivyDest,    &KillShot,    &KillUnit,
      &UpgradeResearched, &UnitBuildingCompleted, &ShotTest,       &AffectorsPass, &RestoreRedy, &NextMinute,
  };
  // Function and name are paired by index alone, so a new callback needs the same place in both
  // arrays.
  for (int i = 0; i < kTimerCallbackCount; ++i)
    timers.RegisterCallback(kCallbacks[i], kTimerCallbackNames[i].name);
  timers.SetCallbackPrefetch(&ShotTest, &PrefetchShotTest);
}
