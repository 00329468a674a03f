// The game-step timer and its callback.
#include "main/gamesteptimer.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "utils/timer.h"

uint32_t gStepCounter = 0;
uint8_t gNetTickDue = 0;

namespace {

constexpr uint32_t kGameStepPeriod = 40;

} // namespace

void GameStep(GameTimer*) {
  ++gStepCounter;
  if (gWorld.IsNetworkGame()) {
    gNetTickDue = 1;
    return;
  }
  gGame.Tick();
  if ((gStepCounter & 1u) != 0 && !gGame.ClockPaused)
    WorldTick();
  ReleaseDeadUnitSlots();
  ++gWorld.gameStep;
}

GameTimer* CreateGameStepTimer() {
  GameTimer* timer = gGameClock.AddTimer(kGameStepPeriod, &GameStep, 0);
  timer->coalesce = 1;
  timer->compensate = 1;
  gGame.ClockTimers[0] = timer;
  return timer;
}
