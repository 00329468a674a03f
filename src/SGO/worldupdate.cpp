// The world update: the frame-rate history and the slice factor, the navigation upkeep, the
// computer players, the soldiers, the tactical groups, the route search, the buildings, the
// refill of the path-search budgets and the order marks, in that order.
#include "SGO/worldupdate.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "ai/aitick.h"
#include "ai/navupkeep.h"
#include "ai/tacticalgroup.h"
#include "utils/timer.h"

uint8_t gNetTickDue = 0;
float gPathSliceFactor = kStartPathSliceFactor;
float gFpsHistory[10] = {};

namespace {

// The tactical groups' planning: mode 0 spends the update's slice, mode 1 refills their
// account.
constexpr int32_t kPlanSpend = 0;
constexpr int32_t kPlanRefill = 1;
constexpr float kGroupRefill = 0.12f;

} // namespace

void AdaptPathSliceFactor() {
  float sum = 0.0f;
  for (int i = 0; i < 9; ++i) {
    gFpsHistory[i] = gFpsHistory[i + 1];
    sum += gFpsHistory[i];
  }
  gFpsHistory[9] = static_cast<float>(gGameClock.fps);
  const float average = (sum + gFpsHistory[9]) / 10.0f;
  float& factor = gPathSliceFactor;
  if (average < 10.0f) {
    factor *= 0.2f;
    if (factor < 0.1f)
      factor = 0.1f;
  }
  if (average > 30.0f) {
    factor += 0.01f;
    if (factor > 0.15f)
      factor = 0.15f;
  }
  if (average > 60.0f) {
    factor += 0.005f;
    if (factor > 0.2f)
      factor = 0.2f;
  }
}

void WorldTick() {
  ++gWorld.worldTickCount;
  AdaptPathSliceFactor();
  cGlobalMapAStarData& nav = gWorld.mapa.regionData;
  NavRefreshOrRebuild(nav, gWorld.worldTickCount);
  // Every consumer spends from this copy of the factor.
  float slice = gPathSliceFactor;
  AiWorldStep();
  bool moreTimeWanted = WorldSoldierPass(&slice);
  for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
    if (group && group->UpdatePlanning(kPlanSpend, &slice))
      moreTimeWanted = true;
  if (NavSearchStep(nav, &slice))
    moreTimeWanted = true;
  WorldBuildingPass();
  if (!moreTimeWanted) {
    RefillSoldierPathBudgets();
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups)
      if (group) {
        float budget = kGroupRefill;
        group->UpdatePlanning(kPlanRefill, &budget);
      }
    NavRefill(nav);
  }
  ClearOrderChangedMarks();
}
