// The game's native timer callbacks: the twelve functions that timers name, registered with the
// timer manager at start-up in one fixed order, so that a callback's registration number and
// name (its identity in check points and saved games) are the same in every process.
#pragma once

#include "Kelmarod/gtimer.h"

// The work each callback does, set at start-up by the code that owns it: the interface clock. A
// callback whose work is not set does nothing when its timer fires. The three spell timers, the
// weather clouds (kouzloweather.cpp), the shot step (shotstep.cpp), the affector pass
// (affectorpass.cpp), research (research.cpp), production (production.cpp) and restores
// (restore.cpp) do their own work.
struct TimerCallbackServices {
  cGameTimerCallback nextMinute = nullptr;
};
extern TimerCallbackServices gTimerCallbackServices;

// A timed spell on a unit ends (spelltimers.h).
void DeActivateSpell(cGameTimer* timer);
// The hailstorm and the rain add a cloud; the fire rain strikes (kouzloweather.cpp).
void KrupobitiPridejMrak(cGameTimer* timer);
void DestPridejMrak(cGameTimer* timer);
void OhnivyDest(cGameTimer* timer);
// A spell's shot ends; a summoned unit is removed (spelltimers.h).
void KillShot(cGameTimer* timer);
void KillUnit(cGameTimer* timer);
// A research is complete; a building has finished a person.
void UpgradeResearched(cGameTimer* timer);
void UnitBuildingCompleted(cGameTimer* timer);
// One step of the shot in the timer's slot (cShots::ProcessShot).
void ShotTest(cGameTimer* timer);
// The prefetch of ShotTest's timers: the shot record, then its flight controller, its cell and
// its cell's shot list.
void PrefetchShotTest(const cGameTimer* timer, int stage);
// The unit affectors make a pass.
void AffectorsPass(cGameTimer* timer);
// A restoration step is due.
void RestoreRedy(cGameTimer* timer);
// The interface clock advances a minute.
void NextMinute(cGameTimer* timer);

// Registers the twelve callbacks under their names, in the order of kTimerCallbackNames, before
// any timer is created or loaded.
void RegisterGameTimerCallbacks(cGameTimers& timers);
