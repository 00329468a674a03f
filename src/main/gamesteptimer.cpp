// The game-step timer and its callback.
#include "main/gamesteptimer.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/worldupdate.h"
#include "main/viewscroll.h"
#include "utils/timer.h"

uint32_t gStepCounter = 0;

namespace {

constexpr uint32_t kGameStepPeriod = 40;
constexpr int32_t kDeepWater = 14;

// The water frames move on by half a phase while the view stands still; when the frame changed
// and the terrain layer drew an animated tile, the next frame builds its draw list again.
void StepWaterAnimation() {
  cTerrainTextures& textures = gWorld.terrainTextures;
  const int32_t before = textures.GetTerrainTileTexture(kDeepWater, 0);
  if (!gViewMovedByMouse && !gViewMovedByKeys)
    textures.waterPhase += 0.5f;
  const int32_t after = textures.GetTerrainTileTexture(kDeepWater, 0);
  if (after != before && gWorld.animatedTileDrawn) {
    gWorld.cachedViewPosition[0] = -999;
    gWorld.animatedTileDrawn = 0;
  }
}

} // namespace

void GameStep(GameTimer*) {
  ++gStepCounter;
  // The map objects' animation clock, a byte, every second step.
  if ((gStepCounter & 1u) == 0)
    gWorld.animationPhase = (gWorld.animationPhase + 1) & 0xFF;
  StepWaterAnimation();
  if (gWorld.IsNetworkGame()) {
    gNetTickDue = 1;
    return;
  }
  gGame.Tick();
  // The world updates on every second step of the game itself: the step count is the game's
  // (a new game starts it at 0, a saved game brings it), so that a second game in the process,
  // or a game loaded in a new one, updates on the same steps as the game played or saved.
  if ((gWorld.gameStep & 1u) == 0 && !gGame.ClockPaused)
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
