// View scrolling by the mouse edge and the arrow keys, and the screen's light fade.
#include "main/viewscroll.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "platform/ui/messages.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <string>

uint8_t gViewMovedByMouse = 0;
uint8_t gViewMovedByKeys = 0;

namespace {

constexpr uint32_t kScrollPeriod = 5;
constexpr uint32_t kFadePeriod = 100;
constexpr int32_t kEdge = 5;
constexpr int32_t kCommandModeBlocked = 4;
constexpr int32_t kStopStateBlack = 4;

// The four directions of one scrolling source, tested in this order: left, up, right, down.
struct Pushes {
  bool left, up, right, down;
};

// The tracked unit first; then the scroll, unless a script holds the view or the command mode
// blocks it. The flag says whether the view moved.
void Scroll(uint8_t& moved, const Pushes& pushes) {
  moved = gWorld.zoom.FollowTrackedUnit() ? 1 : 0;
  if (gGame.StopState != 0 || gGame.Overlay.CommandMode == kCommandModeBlocked)
    return;
  const float stepX = static_cast<float>(gWorld.zoom.tileWidth / 8);
  const float stepY = static_cast<float>(gWorld.zoom.tileHeight / 8);
  bool any = false;
  if (pushes.left) {
    gWorld.originX += stepX;
    any = true;
  }
  if (pushes.up) {
    gWorld.originY += stepY;
    any = true;
  }
  if (pushes.right) {
    gWorld.originX -= stepX;
    any = true;
  }
  if (pushes.down) {
    gWorld.originY -= stepY;
    any = true;
  }
  if (any) {
    moved = 1;
    gWorld.zoom.Recompute();
  }
}

void RunScriptFunction(const std::string& function) {
  const std::string file = gScriptFileGlobals.ScriptFile + ".scr";
  RunScriptFile(file.c_str(), function.c_str());
}

// The end of a fade: the function a light fade left runs when the script that left it is still
// the current one; either way both are emptied first.
void FadeEnded() {
  if (gFadeCallback.empty())
    return;
  const std::string function = gFadeCallback;
  gFadeCallback.clear();
  const bool sameScript = gFadeCallbackScript == gScriptFileGlobals.ScriptFile;
  gFadeCallbackScript.clear();
  if (sameScript)
    RunScriptFunction(function);
}

} // namespace

void ScrollViewByMouseEdge(GameTimer*) {
  const auto x = static_cast<int32_t>(gMouseX), y = static_cast<int32_t>(gMouseY);
  Scroll(gViewMovedByMouse, {x <= kEdge, y <= kEdge, x >= gDisplay.Width - kEdge, y >= gDisplay.Height - kEdge});
}

void ScrollViewByKeys(GameTimer*) {
  Scroll(gViewMovedByKeys, {gKeyDown[platform::VK_LEFT] != 0, gKeyDown[platform::VK_UP] != 0,
                            gKeyDown[platform::VK_RIGHT] != 0, gKeyDown[platform::VK_DOWN] != 0});
}

void StepLightFade(GameTimer* timer) {
  const uint32_t period = timer != nullptr ? timer->end - timer->start : kFadePeriod;
  gDarkening += gDarkeningChange * static_cast<float>(period) / 1000.0f;
  if (gDarkening < 0.0f) {
    gDarkening = 0.0f;
    gDarkeningChange = 0.0f;
    if (!gStopCallback.empty() && gGame.StopState == kStopStateBlack) {
      const std::string function = gStopCallback;
      RunScriptFunction(function);
      gStopCallback.clear();
    }
    FadeEnded();
  } else if (gDarkening > 1.0f) {
    gDarkening = 1.0f;
    gDarkeningChange = 0.0f;
    FadeEnded();
  }
}

void CreateViewScrollTimers() {
  gGame.ClockTimers[2] = gGameClock.AddTimer(kScrollPeriod, &ScrollViewByMouseEdge, 0);
  gGame.ClockTimers[3] = gGameClock.AddTimer(kScrollPeriod, &ScrollViewByKeys, 0);
}

GameTimer* CreateLightFadeTimer() {
  GameTimer* timer = gGameClock.AddTimer(kFadePeriod, &StepLightFade, 0);
  timer->coalesce = 1;
  return timer;
}
