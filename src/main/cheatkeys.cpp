// The cheat keys. Keys are read from the key-down table by their upper-case character codes; a
// consumed key is set back to 0 when it acts, the others act on every pass while held.
#include "main/cheatkeys.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/randomperson.h"
#include "Kelmarod/soldier.h"
#include "SGO/damageinfo.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/taccmdarea.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "utils/inputstate.h"

#include <cstdint>
#include <string>

namespace {

// Unit commands and the micro-operation the keys hand out.
constexpr uint8_t kCommandMoveToCell = 8;
constexpr uint8_t kCommandKeyOne = 9;
constexpr uint8_t kCommandKeyTwo = 10;
constexpr uint8_t kCommandFollowUnit = 14;
constexpr uint8_t kMicroOpKeyFour = 11;

// The status of a tactical group without members.
constexpr int32_t kGroupEmpty = 2;

// Whether the key is down; Take also clears a key that is down (a consumed key).
bool Held(uint8_t key) { return gKeyDown[key] != 0; }
bool Take(uint8_t key) {
  if (gKeyDown[key] == 0)
    return false;
  gKeyDown[key] = 0;
  return true;
}

uint32_t PackCell(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16);
}

cUnit* HoveredUnit() {
  const int32_t id = gGame.HoveredUnitId;
  if (id <= 0 || id >= cObjekty::kUnitSlots)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[id];
  return unit.inUse != 0 ? &unit : nullptr;
}

cUnit* SelectedUnit(int32_t slot) {
  if (slot <= 0 || slot >= cObjekty::kUnitSlots)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  return unit.inUse != 0 ? &unit : nullptr;
}

// A command for every selected unit, followed by an interrupt of its running one.
template <typename Command> void CommandSelection(Command command) {
  for (int32_t slot : gGame.Overlay.Selection) {
    cUnit* unit = SelectedUnit(slot);
    if (unit == nullptr)
      continue;
    command(*unit);
    unit->commands.SetInterrupt(true);
  }
}

// A new soldier of the person type for the console player at the cursor cell when a unit may
// stand there; whether it was requested.
bool MakeSoldierAtCursor(int32_t personType) {
  const int32_t x = gWorld.mouseCellX, y = gWorld.mouseCellY;
  if (!gWorld.mapa.CanUnitStandAt(x, y, 0) || gGame.ConsolePlayer == nullptr)
    return false;
  NetRequestNewSoldier(x, y, personType, gGame.ConsolePlayer->ID, 255, 0, 0, nullptr, 0, nullptr, true,
                       std::string());
  return true;
}

void Reward(cPlayer* player) {
  if (player == nullptr)
    return;
  player->Penize += 100;
  player->Surovina += 100;
}

void Hit(int32_t amount) {
  cUnit* hovered = HoveredUnit();
  if (hovered == nullptr)
    return;
  cDamageInfo damage;
  damage.amount = amount;
  hovered->TakeDamage(&damage);
}

} // namespace

void RunCheatKeys() {
  const int32_t cursorX = gWorld.mouseCellX, cursorY = gWorld.mouseCellY;
  if (Held('O')) {
    gWorld.mapa.UncoverWholeMap();
    gWorld.cachedViewPosition[0] = -9999;
    gLastChar = 0;
  }
  if (Take('1'))
    CommandSelection([](cUnit& unit) { unit.commands.Push(kCommandKeyOne, 0, 0, 0); });
  if (Take('2'))
    CommandSelection([](cUnit& unit) { unit.commands.Push(kCommandKeyTwo, 0, 0, 0); });
  if (Take('3')) {
    cUnit* hovered = HoveredUnit();
    CommandSelection([&](cUnit& unit) {
      if (hovered == nullptr) {
        unit.commands.Push(kCommandMoveToCell, PackCell(cursorX, cursorY), 0, 0);
        return;
      }
      const sObjectDefinition* shape = unit.CurrentAnimation();
      const bool oneCell = shape == nullptr || (shape->Size_LT == 1 && shape->Size_RT == 1);
      if (oneCell)
        unit.commands.Push(kCommandFollowUnit, static_cast<uint32_t>(gGame.HoveredUnitId), 0, 0);
      else
        unit.commands.Push(kCommandMoveToCell, PackCell(hovered->cellX, hovered->cellY), 0, 0);
    });
  }
  if (Take('4')) {
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (!unit->IsAlive() || unit->soldier == nullptr)
        continue;
      const cPersonType* row = unit->soldier->PersonRow;
      if (row != nullptr && (row->Type & 1) != 0)
        continue;
      AAOModifA::Slot& slot = unit->requests.slots[0];
      slot.requestState = 1;
      slot.request.Set(kMicroOpKeyFour, 0, 0, 0);
    }
    gGame.Overlay.ClearSelection();
  }
  const struct {
    uint8_t key;
    int32_t personType;
  } makers[] = {{'5', 1}, {'6', 37}, {'7', 2}, {'8', 3}};
  for (const auto& maker : makers)
    if (Held(maker.key) && MakeSoldierAtCursor(maker.personType))
      gKeyDown[maker.key] = 0;
  if (Held('0') && gWorld.mapa.CanUnitStandAt(cursorX, cursorY, 0))
    MakeSoldierAtCursor(PickRandomPersonType(1));
  if (Take('R')) {
    gDisplay.FreeAllTiles();
    gDisplay.FreeSpareTiles();
  }
  if (Held('J')) {
    cUnit* hovered = HoveredUnit();
    if (hovered != nullptr && hovered->soldier != nullptr) {
      cSoldier* soldier = hovered->soldier;
      soldier->Zkusenost += 100;
      soldier->LevelUp();
      soldier->RecalculateProperties();
    }
  }
  Take('K');
  if (Held('N') && MakeSoldierAtCursor(224))
    gKeyDown['N'] = 0;
  if (Take('B') && !MakeSoldierAtCursor(101)) {
    cUnit* hovered = HoveredUnit();
    if (hovered != nullptr)
      hovered->BuildingDestroyedShots();
  }
  if (Take('D'))
    Hit(1);
  if (Take('T'))
    gGame.GroupOperations = !gGame.GroupOperations;
  if (Take('P'))
    for (const cRefPtr<cTacticalGroup>& group : gGame.TacticalGroups) {
      if (group->GetStatus() == kGroupEmpty)
        continue;
      cRefPtr<cTacCmdDefendArea> defend = AdoptRef(new cTacCmdDefendArea);
      defend->SetGroup(group.Get());
      defend->centre = MapCoord{cursorX, cursorY};
      defend->innerRadius = 400.0f;
      defend->outerRadius = 1600.0f;
      defend->engagementDistance = 16777215.0f;
      group->commands.push_back(defend);
    }
  Take('F');
  if (Take('V'))
    gWorld.littleMap.SetMode((gWorld.littleMap.mode + 1) % 3);
  if (Take('U'))
    Hit(1000);
  if (Take('M')) {
    cUnit* hovered = HoveredUnit();
    if (hovered == nullptr) {
      Reward(gGame.ConsolePlayer);
    } else {
      if (hovered->soldier != nullptr)
        Reward(hovered->soldier->OwnerPlayer);
      if (hovered->building != nullptr)
        Reward(hovered->building->Owner());
    }
  }
}
