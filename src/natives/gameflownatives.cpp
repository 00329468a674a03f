// The game-flow natives over the game object, the map and the creation requests.
#include "natives/gameflownatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/personrecords.h"
#include "SGO/sgo.h"
#include "platform/runtimerandom.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"
#include "utils/timer.h"

#include <vector>

// Scripts steer the running game through these natives: they pause or retime it, switch the stop
// mode, choose the console player, request soldiers and call into other scripts. Most of them read
// their arguments with defaults and then act on gGame and gWorld. The desktop is reached only
// through the hooks held here, and each hook is tested for null before its call. The stop mode
// keeps the former speed, zoom, display switches and unit parameters when it goes on, and the
// switching off relies on those stored values.
DesktopHooks gDesktopHooks;

namespace gameflow {

// The game-step period of the stop mode.
constexpr int32_t kStopModePeriod = 40;
// The zoom the stop mode returns to when it kept none.
constexpr int32_t kDefaultReturnZoom = 32;
// How many cells NewSoldier tries; the spread has then long covered the largest map.
constexpr int32_t kSoldierCellAttempts = 1000;


bool StepTimerRuns() { return gGame.ClockTimers[0] != nullptr && gGame.ClockTimers[0]->running != 0; }

// Without the hook the bar counts as absent, which lets SetSTOP take its switch-off branch in any
// state.
bool MainBarPresent() { return gDesktopHooks.mainBarPresent != nullptr && gDesktopHooks.mainBarPresent(); }

// The player an Object argument holds; none for any other value.
cPlayer* PlayerArg(const ScriptConstant& value) {
  // An Object value that holds no object gives null too, since the cast of a null pointer is null.
  return value.type == kValueObject ? dynamic_cast<cPlayer*>(value.objectValue.Get()) : nullptr;
}

// There is a single snapshot, so the copies must precede the clearing, and a second call before
// the restore would store the zeros.
void SaveAndClearDisplaySwitches() {
  cGame::DisplaySwitches& saved = gGame.StopSavedSwitches;
  saved.orderLines = gGame.orderLinesOn;
  saved.spots = gGame.SpotSwitch;
  saved.hoverHighlight = gGame.HoverHighlight;
  saved.ownerColours = gGame.OwnerColourView;
  saved.groupNumbers = gGame.ShowGroupNumbers;
  saved.colourView = gGame.ColourViewKind;
  saved.rangeDisplay = gGame.RangeDisplayMode;
  gGame.orderLinesOn = gGame.SpotSwitch = gGame.HoverHighlight = gGame.OwnerColourView = gGame.ShowGroupNumbers = 0;
  gGame.ColourViewKind = gGame.RangeDisplayMode = 0;
}

// The snapshot is not cleared, so this needs an earlier SaveAndClearDisplaySwitches to give
// meaningful values.
void RestoreDisplaySwitches() {
  const cGame::DisplaySwitches& saved = gGame.StopSavedSwitches;
  gGame.orderLinesOn = saved.orderLines;
  gGame.SpotSwitch = saved.spots;
  gGame.HoverHighlight = saved.hoverHighlight;
  gGame.OwnerColourView = saved.ownerColours;
  gGame.ShowGroupNumbers = saved.groupNumbers;
  gGame.ColourViewKind = saved.colourView;
  gGame.RangeDisplayMode = saved.rangeDisplay;
}

// The relation of two players from their side codes (1, 2 or 3); in mode 0 two players of side
// 1 are allies, in another mode enemies.
int32_t SideRelation(int32_t a, int32_t b, int32_t mode) {
  constexpr int32_t kHostile = 0, kNeutral = 1, kAllied = 2;
  // This test must precede the neutral one: sides 2 and 3 are allies, while 2 with 1 or with 2 is
  // neutral. Sides 1 and 3 pass both tests and end as hostile.
  if ((a == 3 && b != 1) || (a != 1 && b == 3))
    return kAllied;
  if (a == 2 || b == 2)
    return kNeutral;
  if (a != 1 || b != 1)
    return kHostile;
  return mode != 0 ? kHostile : kAllied;
}

} // namespace gameflow

using namespace gameflow;

int32_t NativeDestroyMap(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // The desktop is reset while the map is still loaded.
  if (gDesktopHooks.reset != nullptr)
    gDesktopHooks.reset();
  gWorld.mapa.UnloadMap();
  return 0;
}

int32_t NativeRun(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // Run takes any number of arguments, so the buffer is sized from the call itself.
  const auto count = static_cast<int32_t>(NativeArgumentCount(arguments));
  std::vector<ScriptConstant> given(static_cast<size_t>(count));
  EvaluateNativeArguments(context, count, given.data(), arguments, true);
  const std::string scriptName = count >= 1 ? ReadTextArg(given[0]) : std::string();
  const std::string function = count >= 2 ? ReadTextArg(given[1]) : std::string();
  // The values after the two names, ended by one unspecified value that the function sees as
  // a further argument.
  std::vector<ScriptConstant> values(given.begin() + std::min(count, 2), given.end());
  // Run("a", "b", 7) passes 7 and then the blank value. With no further arguments the blank one
  // still gives the call an element to point at.
  values.emplace_back();
  cRefPtr<ScriptScript> script = OpenScriptFile(scriptName);
  if (!script) {
    // CrashSave comes before the error is raised, and the script result stays unset.
    CrashSave();
    FatalError("Nepovedlo se nacist skript pro operaci Run");
    return 0;
  }
  // The called function writes straight into this native's result, and the local reference holds
  // the script during the call.
  script->CallFunction(function, result, values.data());
  return 0;
}

int32_t NativeGameExit(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  // An empty text only asks the main loop to end.
  FatalError("");
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeGameTurn(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  CrashSave();
  SetIntegerResult(result, 1);
  return 0;
}

// Changes nothing and answers Integer 1.
int32_t NativeGameInitBoj(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  SetIntegerResult(result, 1);
  return 0;
}

int32_t NativeGameSpeed(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  int32_t period = 0;
  // A value that is no number only reads the speed.
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 0 || !TryReadIntegerArg(value, &period)) {
    // A stopped step timer reads as 0, the same number that pauses the game when it is given.
    SetIntegerResult(result, StepTimerRuns() ? GetGameSpeed() : 0);
    return 0;
  }
  // On a stopped game the pause is lifted first and the new period set afterwards. GameSpeed(40)
  // on a paused game clears the network flag, unpauses, sets 40 and answers 40.
  if (period != 0) {
    if (!StepTimerRuns()) {
      gNetworkPaused = 0;
      gGame.Unpause();
    }
    gGame.SetSpeed(period);
  } else {
    gGame.Pause();
    gNetworkPaused = 1;
  }
  SetIntegerResult(result, period);
  return 0;
}

int32_t NativeTahovyRezim(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                          uint32_t) {
  SetIntegerResult(result, gGame.TurnMode ? 1 : 0);
  return 0;
}

int32_t NativeSetSTOP(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                      uint32_t) {
  ScriptConstant value;
  int32_t reading = 0;
  // A missing argument or one that is no number switches the mode off.
  const bool on = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1 &&
                  TryReadIntegerArg(value, &reading) && reading != 0;
  cGameOvl& overlay = gGame.Overlay;
  const bool bar = MainBarPresent();
  const int32_t state = gGame.StopState;
  if (on) {
    // A repeated switch-on while the mode is held and the main bar is gone does nothing, which
    // protects the values stored by the first one.
    if (state == kCinematicOff || state == kCinematicSkipping || bar) {
      gGame.SetStopState(kCinematicZoomingIn);
      // The speed has to be read before SetSpeed below replaces it.
      overlay.SavedSpeed = GetGameSpeed();
      overlay.ReturnZoomLevel = gWorld.zoom.tileWidth;
      SaveAndClearDisplaySwitches();
      // Each listed unit keeps its own copy, which the switch-off writes back.
      for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
        unit->savedMoveParameter = unit->moveParameter;
      gGame.SetSpeed(kStopModePeriod);
      overlay.ArrowBar = true;
      overlay.MainBar = false;
      if (bar && gDesktopHooks.buildBarArrows != nullptr)
        gDesktopHooks.buildBarArrows();
    }
  } else if (state == kCinematicHeld || state == kCinematicSkipping || !bar) {
    // A tile width of 0 means that no zoom was kept, so 32 is used.
    if (overlay.ReturnZoomLevel == 0)
      overlay.ReturnZoomLevel = kDefaultReturnZoom;
    gGame.SetStopState(kCinematicZoomingOut);
    overlay.ArrowBar = false;
    overlay.MainBar = true;
    // Only the fade's rate is set; the current brightness and the fade callback stay as they are.
    gDarkeningChange = 0.3f;
    RestoreDisplaySwitches();
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      unit->moveParameter = unit->savedMoveParameter;
    // The bar is rebuilt only when it was absent at the start of the call, with a null race if
    // there is no console player.
    if (!bar && gDesktopHooks.buildMainBar != nullptr)
      gDesktopHooks.buildMainBar(gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->Race : nullptr);
  }
  // The callback is dropped by every call, even one that switched nothing.
  gStopCallback.clear();
  return 0;
}

int32_t NativeGetConsolePlayer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                               uint32_t) {
  SetObjectResult(result, gGame.ConsolePlayer);
  return 0;
}

int32_t NativeSetConsolePlayer(ScriptCallContext* context, ScriptConstant*,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  if (count == 0)
    return 0;
  const int32_t mode = count >= 2 ? ReadIntegerArg(values[1]) : 0;
  const int32_t index = ReadIntegerArg(values[0]);
  // Only a player of the game's array can sit at this computer.
  cPlayer* console = gGame.PlayerAt(index);
  // The upper bound is tested as well because the index also has to fit the player array, not just
  // yield a player.
  if (console == nullptr || index >= cGame::kPlayerSlots)
    return 0;
  gGame.ConsolePlayer = console;
  console->Control.flag = 0;
  gWorld.TakeConsoleRaceSense(console->Race);
  // Units in use below the first probe slot are told whether the new console player owns them.
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.inUse != 0)
      unit.UpdateSight(unit.GetOwner() == console, -1, -1, -1, -1);
  }
  // The cap keeps both indices inside the relation table; player 0 takes no part.
  const int32_t players = std::min(gGame.PlayerCount, static_cast<int32_t>(cGame::kPlayerSlots));
  auto present = [](const cPlayer* p) { return p != nullptr && p->ID != 0 && p->InUse != 0; };
  for (int32_t a = 1; a < players; ++a)
    for (int32_t b = 1; b < players; ++b) {
      const cPlayer* pa = gGame.PlayerAt(a);
      const cPlayer* pb = gGame.PlayerAt(b);
      // A pair with an absent player keeps its old relation. A player is its own ally (2); two
      // players of side 1 get 2 in mode 0 and 0 in mode 1.
      if (present(pa) && present(pb))
        gGame.Relations[a][b] = a == b ? 2 : SideRelation(pa->Povaha, pb->Povaha, mode);
    }
  // The chosen player's own AIEnabled is not touched here.
  for (int32_t a = 1; a < players; ++a)
    if (cPlayer* player = gGame.PlayerAt(a); player != nullptr && a != index)
      player->AIEnabled = 1;
  return 0;
}

int32_t NativeNewSoldier(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[6];
  const int32_t count = EvaluateNativeArguments(context, 6, values, arguments, true);
  const int32_t x = count >= 1 ? ReadIntegerArg(values[0]) : 0;
  const int32_t y = count >= 2 ? ReadIntegerArg(values[1]) : 0;
  const int32_t type = count >= 3 ? ReadIntegerArg(values[2]) : 0;
  // Only a missing argument falls back to the console player; a given value that holds no player
  // ends in the early return below.
  cPlayer* player = count >= 4 ? PlayerArg(values[3]) : gGame.ConsolePlayer;
  // Only the low eight bits survive the cast, so 256 becomes 0.
  const auto direction = static_cast<uint8_t>(count >= 5 ? ReadIntegerArg(values[4], 255) : 255);
  const std::string callback = count >= 6 ? ReadTextArg(values[5]) : std::string();
  // The result stays 0 even when a soldier is requested, so a script cannot read success from it.
  SetIntegerResult(result, 0);
  if (player == nullptr)
    return 0;
  const cMapa& map = gWorld.mapa;
  int32_t cellX = 0, cellY = 0;
  bool found = false;
  for (int32_t k = 0; k < kSoldierCellAttempts && !found; ++k) {
    int32_t dx = 0, dy = 0;
    if (k != 0) {
      // The spread grows with the attempt: attempts 0 and 1 both try the exact cell, attempt 10
      // reaches from -5 to 4 around it.
      dx = RuntimeRand() % k - k / 2;
      dy = RuntimeRand() % k - k / 2;
    }
    cellX = x + dx;
    cellY = y + dy;
    // The map bounds are tested first, so placement is asked only for cells on the map.
    found = map.IsInsideMap(cellX, cellY) && map.CanPlaceSoldierTypeAt(cellX, cellY, type, direction);
  }
  if (!found)
    return 0;
  // The flag is off just for the request and then gets its former value back, whatever that was.
  const bool creation = gGame.UnitCreation;
  gGame.UnitCreation = false;
  cRefPtr<NHV> creator = AdoptRef(new NHV);
  creator->playerId = player->ID;
  creator->personType = type;
  NetRequestNewSoldier(cellX, cellY, type, player->ID, direction, 0, 0, nullptr, 0, creator.Get(), false, callback);
  gGame.UnitCreation = creation;
  return 0;
}

int32_t NativeReselectUnit(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  cGameOvl& overlay = gGame.Overlay;
  // The removal comes first, so the selection is examined as it stands afterwards.
  overlay.RemoveUnit(0);
  if (overlay.Selection.empty())
    return 0;
  const int32_t slot = overlay.Selection.front();
  // Slot 0 and numbers past the table are turned away before the unit array is indexed.
  if (slot <= 0 || slot >= cObjekty::kUnitSlots)
    return 0;
  // Only the first selected unit runs its script, and a slot without a soldier is passed over.
  if (cSoldier* soldier = gWorld.objekty.units[slot].soldier)
    soldier->RunScriptMain();
  return 0;
}
