// The main loop, its idle pass and the shutdown after it.
#include "main/mainloop.h"

#include "main/cheatkeys.h"
#include "main/displayrelease.h"
#include "main/mainwindow.h"

#include "Kelmarod/game.h"
#include "Kelmarod/profiles.h"
#include "Kelmarod/soldier.h"
#include "SGO/netobjectcreation.h"
#include "SGO/reflector.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldframe.h"
#include "SGO/zoom.h"
#include "ai/astar.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/font.h"
#include "directx/texture.h"
#include "net/dispatcher.h"
#include "net/lockstep.h"
#include "net/netsession.h"
#include "net/pauserequest.h"
#include "net/sessionlayer.h"
#include "natives/reports.h"
#include "natives/trigger.h"
#include "net/syncstate.h"
#include "papers2/book.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/gamemouse.h"
#include "papers2/interface/notepapers.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "platform/steppedclock.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/window.h"
#include "scripting/language.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "sound/videoplayer.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <algorithm>


namespace {

constexpr uint8_t kVkReturn = 0x0D;
constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkControl = 0x11;
constexpr uint8_t kVkMenu = 0x12;
constexpr uint8_t kVkF12 = 0x7B;
constexpr uint8_t kMiddleButton = 0x10;
constexpr uint8_t kCharEnter = 13;
constexpr uint8_t kCharEscape = 27;
constexpr uint8_t kCharSpace = 32;
constexpr uint32_t kFramePeriodMs = 30;
constexpr int32_t kMaxClockShiftMs = 20000;
constexpr int32_t kSmallestTile = 20;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kSyncFont = 4;
constexpr int32_t kCheatFont = 3;
constexpr int8_t kNoticeColour = 15;
constexpr const char* kSource = "main\\main";

// The two time stamps of the loop: the last drawn frame (GetTimeMs) and the last per-second
// trigger pass (the precise clock).
struct LoopTimes {
  uint32_t lastFrame = 0;
  uint32_t lastSecondPass = 0;
};
LoopTimes gLoopTimes;

bool StepTimerPermitted() {
  const GameTimer* step = gGame.ClockTimers[0];
  return step != nullptr && step->permission[0] != 0;
}

void CentreOnFirstSelected() {
  if (gGame.Overlay.Selection.empty())
    return;
  const int32_t slot = gGame.Overlay.Selection.front();
  if (slot < 0 || slot >= static_cast<int32_t>(std::size(gWorld.objekty.units)))
    return;
  const cUnit& unit = gWorld.objekty.units[slot];
  gWorld.zoom.CenterOn(unit.cellX, unit.cellY);
}

// The game view's mouse, the cheat keys and the zoom by the middle button and the wheel.
void GameViewPass() {
  UpdateMouse(gGame);
  if (gKeyDown[kVkShift] != 0 && IsCheatMode())
    RunCheatKeys();
  if (gGame.StopState == 0 && (gMouseButtons & kMiddleButton) != 0)
    gWorld.zoom.SetZoom(32, 16);
  if (gGame.StopState == 0 && gMouseWheel != 0) {
    const int32_t notches = static_cast<int16_t>(gMouseWheel) / kWheelNotch;
    const int32_t current = gWorld.zoom.tileWidth;
    const int32_t size = std::min(std::max(current + 4 * notches, kSmallestTile), TileSizeForResolution());
    if (size != current)
      gWorld.zoom.SetZoom(size, size / 2);
  }
  gMouseWheel = 0;
}

// The mouse is over the GUI: the hovered unit is noted and the cursor becomes the arrow.
void GuiMousePass() {
  const cUnit* icon = gDesktop->hoveredUnit;
  gGame.Overlay.HoveredUnit = icon != nullptr ? static_cast<int32_t>(icon->slotIndex) : 0;
  if (!IsArrowCursor(gDisplay.Cursor))
    SelectCursor(&gCursorArrow);
}

// Pause, Enter and the control groups' digit keys.
void KeysPass() {
  const bool network = gWorld.IsNetworkGame();
  if ((!network && gLastChar == kCharSpace) || (network && gPausePressed != 0)) {
    gLastChar = 0;
    gPausePressed = 0;
    RequestPause(gNetworkPaused == 0);
  }
  if (gKeyDown[kVkReturn] != 0) {
    gKeyDown[kVkReturn] = 0;
    int32_t x = 0, y = 0;
    if (gGameReports.GetRecentMessage(&x, &y))
      gWorld.zoom.CenterOn(x, y);
  }
  if (gKeyDown[kVkControl] != 0)
    for (int32_t digit = 1; digit <= 9; ++digit) {
      uint8_t& key = gKeyDown['0' + digit];
      if (key == 0)
        continue;
      gGame.StoreGroup(digit - 1, true);
      key = 0;
    }
  const auto groupOf = [](int32_t digit) { return digit == 0 ? 9 : digit - 1; };
  if (gKeyDown[kVkMenu] != 0)
    for (int32_t digit = 0; digit <= 9; ++digit) {
      uint8_t& key = gKeyDown['0' + digit];
      if (key == 0)
        continue;
      gGame.RecallGroup(groupOf(digit));
      CentreOnFirstSelected();
      key = 0;
    }
  if (!(IsCheatMode() && gKeyDown[kVkShift] != 0))
    for (int32_t digit = 0; digit <= 9; ++digit) {
      uint8_t& key = gKeyDown['0' + digit];
      if (key == 0)
        continue;
      const int32_t group = groupOf(digit);
      const bool again = group == gGame.LastRecalledGroup;
      gGame.RecallGroup(group);
      key = 0;
      if (again)
        CentreOnFirstSelected();
    }
}

void TriggerPasses() {
  if (!StepTimerPermitted())
    return;
  RunTriggerPasses(platform::PreciseMs(), gLoopTimes.lastSecondPass);
}

// Every light source of the world is updated; a finished one, or one never started, leaves.
void UpdateReflectors() {
  auto& list = gWorld.lightSources;
  for (auto it = list.begin(); it != list.end();) {
    auto* reflector = dynamic_cast<cReflector*>(it->Get());
    const bool started = reflector != nullptr && reflector->started;
    if (reflector == nullptr || !UpdateIfStarted(*reflector) || !started)
      it = list.erase(it);
    else
      ++it;
  }
}

// The rows of the strip between the in-game interface's upper and lower paper, as the pause
// text finds them: the whole height without the interface.
int32_t StripCentreRow() {
  int32_t first = 0, second = 0;
  if (gWorldFrameHooks.desktopPapers == nullptr || !gWorldFrameHooks.desktopPapers(first, second))
    first = second = 0;
  return (gDisplay.Height - first - second) / 2 + first;
}

void DrawSyncLostNotice() {
  RenderTarget& target = gDisplay.BackBuffer;
  if (gSyncLost == 0 || !target.surface)
    return;
  const std::string text = SyncLostText();
  cFont& font = FontSlot(kSyncFont);
  font.SetPaletteColor(kNoticeColour);
  const int32_t width = static_cast<int32_t>(text.size()) * font.advance;
  font.DrawText(&target, (target.width - width) / 2, StripCentreRow(), text.c_str(), false);
}

void DrawCheatNotice() {
  if (!IsCheatMode())
    return;
  FontSlot(kCheatFont).DrawText(&gDisplay.BackBuffer, 5, gDisplay.Height * 60 / 1024, "Cheat mode [Scroll Lock]",
                                false);
}

void DrawStopNotice() {
  if (gGame.StopState != 4 || gDarkening != 0.0f)
    return;
  const char* text = gLang.GetText("lMoment");
  if (text == nullptr)
    return;
  RenderTarget& target = gDisplay.BackBuffer;
  LogDxError(target.BeginScene(), kSource, __LINE__);
  DrawRaceText(text, gDisplay.Height / 2);
  FlushFontBatches();
  LogDxError(target.EndScene(), kSource, __LINE__);
}

void DrawFrame() {
  if (gGame.MapReady)
    gWorld.Frame();
  else
    gDisplay.BackBuffer.FillRect(0, nullptr);
  gGame.UpdateZoomTransition();
  gBook.Draw();
  gGame.ShiftClock(static_cast<int32_t>(std::min<uint32_t>(LastTextureLoadTime, kMaxClockShiftMs)));
  if (gWorld.IsNetworkGame())
    net::DrawNetMessages();
  else
    net::ClearNetMessages();
  DrawSyncLostNotice();
  if (gKeyDown[kVkF12] != 0)
    ExportScreenPicture();
  DrawCheatNotice();
  gMouseWheel = 0;
  DrawStopNotice();
  gDisplay.Present();
}

// A scripted player on the stepped clock whose input waits for what another computer does (in a
// network game's menus and lobby) would otherwise run its passes, and draw a frame every few, as
// fast as the processor allows until the other computer has done it, and take the processor from
// it. Each such pass gives the processor back for the clock's step of real time: the waiting
// player's clock then runs about as fast as the real one. A pass of the game itself (the lock
// step) is never held back: the other computers wait for its steps.
void PaceOutsideWait() {
  const auto* stepped = dynamic_cast<const platform::SteppedClock*>(platform::CurrentClockSource());
  platform::CurrentWindowBackend().Wait(stepped != nullptr ? stepped->StepMs() : 1);
}

void StopStateKeys() {
  if (gGame.StopState == 0 || gGame.StopState == 1)
    return;
  if (gLastChar == kCharEnter) {
    CutRunningSpeeches();
    gLastChar = 0;
  }
  if (gLastChar == kCharEscape) {
    const bool allowed = gGame.StopState == 2 || gGame.StopState == 4 || gDarkeningChange > 0.0f;
    const bool objectives = IsObjectivesPaperOpen();
    if (allowed && !objectives) {
      gGame.SetStopState(kCinematicSkipping);
      gGame.SetSpeed(1);
      gLastChar = 0;
      gDarkeningChange = -1.0f;
    }
  }
}

} // namespace

std::string SyncLostText() {
  std::string text = "sync lost with computers:";
  bool first = true;
  for (int32_t computer : gSyncLostComputers) {
    if (!first)
      text += ',';
    text += std::to_string(computer);
    first = false;
  }
  return text;
}

void RunIdlePass() {
  // 1. Lost surfaces: everything is made again, and this pass ends.
  if (gDisplay.RegenerationRequested) {
    gWorld.Regenerate();
    return;
  }
  // 2-4. The network session, the sound and a pending change of the screen size go on even
  // while the window is minimised.
  if (net::gNetSession)
    net::NetSessionStep();
  if (gSoundOn)
    UpdateSound();
  ApplyRequestedDisplayMode();
  // 5.
  if (gAppActive != 1)
    return;
  // 6. While a script has stopped the game, elements marked for removal leave their papers.
  if (gGame.StopState != 0)
    for (cPaper* paper = gBook.firstPaper; paper != nullptr; paper = paper->next)
      paper->RemovePendingElements();
  // 7-10.
  gDesktop->Refresh();
  const bool overGui = gBook.Input();
  if ((overGui && gDesktop->hoveredUnit == nullptr) || !StepTimerPermitted())
    GuiMousePass();
  else
    GameViewPass();
  // 11.
  if (StepTimerPermitted() && gGame.StopState == 0)
    KeysPass();
  // 12-14. The game clock with the game step; a texture load during the pass sets the shift.
  LastTextureLoadTime = 0;
  gGameClock.Tick();
  ::net::NetGameStep();
  // 15-17.
  TriggerPasses();
  UpdateReflectors();
  if (!gWorld.IsNetworkGame())
    RunLocalNetObjectCreations();
  // 18-19. At most one frame every 30 ms; at once when the clock went back.
  const uint32_t now = GetTimeMs();
  const auto since = static_cast<int32_t>(now - gLoopTimes.lastFrame);
  const bool frameDue = since < 0 || since > static_cast<int32_t>(kFramePeriodMs);
  if (frameDue) {
    gLoopTimes.lastFrame = now;
    DrawFrame();
  }
  // 20-22.
  StopStateKeys();
  EndSpeechesAfterVoice();
  gMousePrevButtons = 0;
  gLastChar = 0;
  // On a clock that runs while the program waits (the system clock), a pass that drew no frame
  // gives the processor back for a millisecond, or less when input comes, rather than looking at
  // the queue again at once: between two frames 30 ms apart the loop would otherwise take a whole
  // processor for passes in which nothing is due. A stepped clock moves on only when the program
  // looks (and a waiting lock step holds it until the others' messages come): its passes rest
  // only while a scripted player waits for another computer outside a game.
  if (!frameDue && platform::CurrentClockSource()->MovesWhileWaiting())
    platform::CurrentWindowBackend().Wait(1);
  else if (!platform::CurrentClockSource()->MovesWhileWaiting() && !gGame.LockStepRunning &&
           platform::CurrentWindowBackend().InputWaitsOutside())
    PaceOutsideWait();
}

void BeginMainLoop() {
  gLoopTimes.lastFrame = GetTimeMs();
  gLoopTimes.lastSecondPass = platform::PreciseMs();
  gDisplay.IndependentCursorEnabled = true;
}

bool RunMainLoopTurn(int32_t* exitCode) {
  platform::Msg message;
  if (!platform::PeekMessage(&message, platform::PM_NOREMOVE)) {
    RunIdlePass();
    return false;
  }
  if (platform::GetMessage(&message) == 0) {
    gDisplay.IndependentCursorEnabled = false;
    *exitCode = static_cast<int32_t>(message.wParam);
    return true;
  }
  platform::TranslateMessage(&message);
  platform::DispatchMessage(&message);
  return false;
}

int32_t RunMainLoop() {
  BeginMainLoop();
  int32_t exitCode = 0;
  while (!RunMainLoopTurn(&exitCode)) {
  }
  return exitCode;
}

int32_t RunShutdown(int32_t exitCode) {
  gDisplay.IndependentCursorEnabled = false;
  net::NetStopImpl();
  if (Profiles* profiles = ProfileListOf(gGame)) {
    profiles->SaveOnExit(false);
    profiles->Empty();
  }
  ReleaseDisplayResources(false);
  gVideoPlayer.Close();
  FreeAStarNodePool();
  ResetTimerServices();
  return exitCode;
}
