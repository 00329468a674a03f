// The desktop's keys, read from the main window's key table at the start of every refresh: the
// game speed, a common walking pace for the selection, the world display options, the network
// message composer, and the cheat keys. A key that is taken is set back to 0, so that its action
// runs once a press; the cheat keys M and 0 repeat while held.
#include "papers2/interface/desktop.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/randomperson.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "platform/ui/messages.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <algorithm>

namespace {

using namespace platform;

constexpr uint8_t kVkF2 = 0x71, kVkF3 = 0x72, kVkF6 = 0x75, kVkF7 = 0x76, kVkF8 = 0x77;
// F4 as the main window records its release among the typed characters.
constexpr uint8_t kCharF4 = 0xF4;
// The soldier's current speed is property 3 of its current values.
constexpr int32_t kSpeedProperty = 3;
// The walking-speed limit that lifts the limit.
constexpr float kNoSpeedLimit = 20000.0f;
constexpr int32_t kSpeedSteps = 7;
// The cheat keys by their virtual-key codes (the upper-case letters and the digit).
constexpr uint8_t kVkM = 'M', kVkZero = '0', kVkO = 'O', kVkB = 'B';

bool Take(uint8_t key) {
  if (gKeyDown[key] == 0)
    return false;
  gKeyDown[key] = 0;
  return true;
}

// The index of the period in the speed table; -1 for one that is not in it.
int32_t SpeedIndex(int32_t period) {
  for (int32_t i = 0; i < kSpeedSteps; ++i)
    if (kSpeedTable[i] == period)
      return i;
  return -1;
}

// The selected units that are alive and have a soldier part.
template <typename Visit> void ForSelectedSoldiers(Visit visit) {
  for (int32_t slot : gGame.Overlay.Selection) {
    if (slot <= 0 || slot >= cObjekty::kUnitSlots)
      continue;
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.IsAlive() && unit.soldier != nullptr)
      visit(unit);
  }
}

void SpeedKeys() {
  if (gWorld.IsNetworkGame() || gGame.ModalState != 0)
    return;
  if (gKeyDown[VK_ADD] != 0) {
    if (!StepTimerRunning()) {
      gGame.Unpause();
      gGame.PauseFlag = false;
      gGame.SetSpeed(kSpeedTable[1]);
      gKeyDown[VK_ADD] = 0;
    } else {
      const int32_t index = SpeedIndex(GetGameSpeed());
      if (index >= 0 && index < kSpeedSteps - 1) {
        gGame.SetSpeed(kSpeedTable[index + 1]);
        gKeyDown[VK_ADD] = 0;
      }
    }
  }
  if (gKeyDown[VK_SUBTRACT] != 0) {
    int32_t index = SpeedIndex(GetGameSpeed());
    if (index < 0)
      index = kSpeedSteps - 1;
    if (index > 1) {
      gGame.SetSpeed(kSpeedTable[index - 1]);
      gKeyDown[VK_SUBTRACT] = 0;
    }
  }
}

void PaceAndOptionKeys() {
  if (gGame.ModalState != 0)
    return;
  if (Take(kVkF2) && !gGame.Overlay.Selection.empty()) {
    float slowest = kNoSpeedLimit;
    ForSelectedSoldiers([&slowest](cUnit& unit) {
      slowest = std::min(slowest, static_cast<float>(unit.soldier->CurrentProps.properties[kSpeedProperty]));
    });
    ForSelectedSoldiers([slowest](cUnit& unit) { unit.SetMoveParameter(slowest); });
  }
  if (Take(kVkF3))
    ForSelectedSoldiers([](cUnit& unit) { unit.SetMoveParameter(kNoSpeedLimit); });
  if (Take(VK_TAB))
    gGame.OwnerColourView = gGame.OwnerColourView != 0 ? 0 : 1;
  if (Take(VK_F5))
    gGame.RangeDisplayMode = gGame.RangeDisplayMode == 0 ? 1 : gGame.RangeDisplayMode == 1 ? 2 : 0;
  if (Take(kVkF6)) {
    int32_t& kind = gGame.ColourViewKind;
    if (kind == 0)
      kind = 2;
    else if (kind == 2)
      kind = 3;
    else if (kind == 3)
      kind = 0;
  }
  if (Take(kVkF7))
    gGame.ShowGroupNumbers = gGame.ShowGroupNumbers != 0 ? 0 : 1;
  if (Take(kVkF8))
    gGame.WorkIconOption = gGame.WorkIconOption != 0 ? 0 : 1;
}

void MessageKey() {
  if (gLastChar != kCharF4 || !gWorld.IsNetworkGame() || gGame.ModalState != 0)
    return;
  gLastChar = 0;
  cRefPtr<ScriptScript> script = OpenScriptFile("MultiPlayer.scr");
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant result;
  script->CallFunction("NetMessageComposition", &result, nullptr);
}

// Who the money cheat pays: the owners of the hovered unit's soldier and town, else the local
// player.
void AddCheatMoney(cPlayer* player) {
  if (player == nullptr)
    return;
  player->Penize += 100;
  player->Surovina += 100;
}

void CheatKeys() {
  cPlayer* local = gGame.ConsolePlayer;
  if (!IsCheatMode() || !gGame.MapReady || local == nullptr || gKeyDown[VK_SHIFT] == 0 || gWorld.IsNetworkGame())
    return;
  if (gKeyDown[kVkM] != 0) {
    const int32_t hovered = gGame.Overlay.HoveredUnit;
    if (hovered > 0 && hovered < cObjekty::kUnitSlots) {
      cUnit& unit = gWorld.objekty.units[hovered];
      if (unit.soldier != nullptr)
        AddCheatMoney(unit.soldier->OwnerPlayer);
      if (unit.building != nullptr && unit.building->info[0].town != nullptr)
        AddCheatMoney(unit.building->info[0].town->OwnerPlayer);
    } else {
      AddCheatMoney(local);
    }
  }
  if (gKeyDown[kVkZero] != 0) {
    const int32_t race = local->Race != nullptr ? local->Race->Id : 0;
    const int32_t type = PickRandomPersonType(race);
    if (type > 0)
      NetRequestNewSoldier(gWorld.mouseCellX, gWorld.mouseCellY, type, local->ID, 255, 0, 0, nullptr, 0, nullptr,
                           false, "");
  }
  if (Take(kVkO)) {
    gWorld.mapa.UncoverWholeMap();
    gWorld.cachedViewPosition[0] = -9999;
  }
  if (Take(kVkB))
    RunScriptFile("utils.scr", "CheatBuild");
}

} // namespace

void cDesktop::HandleKeys() {
  SpeedKeys();
  PaceAndOptionKeys();
  MessageKey();
  CheatKeys();
}
