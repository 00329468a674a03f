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
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitordersteps.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "ai/taccmdarea.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "platform/video/dddevice.h"
#include "platform/video/ddtypes.h"
#include "utils/inputstate.h"
#include "utils/log.h"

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

// Soldier properties: hit points and mana; the base block holds their maximums.
constexpr int32_t kHitPoints = 2;
constexpr int32_t kMana = 10;

// The textures key H loads at most in one pass.
constexpr int32_t kTexturesPerPass = 30;

// Whether the key is down; Take also clears a key that is down (a consumed key).
bool Held(uint8_t key) { return gKeyDown[key] != 0; }
bool Take(uint8_t key) {
  if (gKeyDown[key] == 0)
    return false;
  gKeyDown[key] = 0;
  return true;
}

// The unit of a slot while the slot is in use; none for slot 0 and past the table.
cUnit* UnitInUse(int32_t slot) {
  cUnit* unit = OrderSteps::SlotUnit(static_cast<uint32_t>(slot));
  return unit != nullptr && unit->inUse != 0 ? unit : nullptr;
}

cUnit* HoveredUnit() { return UnitInUse(gGame.HoveredUnitId); }

// A command for every selected unit, followed by an interrupt of its running one.
template <typename Command> void CommandSelection(Command command) {
  for (int32_t slot : gGame.Overlay.Selection) {
    cUnit* unit = UnitInUse(slot);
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

// Whether the typed character of this pass is the letter, in either case.
bool Typed(char letter) { return gLastChar == letter || gLastChar == letter - 'A' + 'a'; }

// Micro-operation 11 with zero arguments in the soldier's first request slot, which the unit's
// next tick takes up.
void RequestKeyFourOperation(cUnit& unit) {
  AAOModifA::Slot& slot = unit.requests.slots[0];
  slot.requestState = 1;
  slot.request.Set(kMicroOpKeyFour, 0, 0, 0);
}

// The last player in use that the computer plays; null when there is none.
cPlayer* LastComputerPlayer() {
  cPlayer* last = nullptr;
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    cPlayer* player = gGame.Players[i].Get();
    if (player != nullptr && player->InUse != 0 && player->Control.flag == 1)
      last = player;
  }
  return last;
}

// The hovered soldier goes over to the last computer player, with the auras that reached its
// old side now reaching the new one.
void ConvertHovered(cUnit* hovered) {
  cPlayer* newOwner = LastComputerPlayer();
  if (hovered == nullptr || hovered->soldier == nullptr || newOwner == nullptr)
    return;
  cSoldier& soldier = *hovered->soldier;
  const cPlayer* oldOwner = soldier.OwnerPlayer;
  hovered->UpdateSight(false, -1, -1, -1, -1);
  if (oldOwner != nullptr)
    RetargetRangeDeployers(*hovered, oldOwner->ID, newOwner->ID);
  soldier.OwnerPlayer = newOwner;
  hovered->behaviour.SetMode(1);
  if (hovered->RelationToConsole())
    hovered->UpdateSight(true, -1, -1, -1, -1);
}

// The console player's soldiers are healed, get experience and a level and full mana; the
// computer players' soldiers are left with 1 hit point and get the operation of key 4.
void StrengthenConsoleSide() {
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->soldier == nullptr)
      continue;
    cSoldier& soldier = *unit->soldier;
    int32_t* current = soldier.CurrentProps.properties;
    if (gGame.ConsolePlayer != nullptr && soldier.OwnerPlayer == gGame.ConsolePlayer) {
      current[kHitPoints] = soldier.BaseProps.properties[kHitPoints];
      soldier.PendingExperience = soldier.Zkusenost + 20;
      soldier.LevelUp();
      current[kMana] = soldier.BaseProps.properties[kMana];
    } else if (OrderSteps::ComputerOwned(*unit)) {
      current[kHitPoints] = 1;
      RequestKeyFourOperation(*unit);
    }
  }
}

// Loads the textures of object definitions that have no tiles yet, at most a pass's share.
void LoadMissingTextures() {
  int32_t loaded = 0;
  for (sObjectDefinition& definition : gWorld.objekty.definitions) {
    if (definition.frames == nullptr)
      continue;
    for (int32_t frame = 0; frame < definition.Anim_Count; ++frame) {
      cTexture* texture = definition.frames[frame];
      if (texture == nullptr || texture->firstTile != nullptr)
        continue;
      if (loaded == kTexturesPerPass)
        return;
      LoadTexture(texture);
      ++loaded;
    }
  }
}

// A line per surface of the display's device and the totals of those in video memory.
void ReportVideoSurfaces() {
  LogWrite("mok.log", "Starting enumeration\n");
  int32_t count = 0, total = 0, total64 = 0, total256 = 0, count256 = 0;
  if (gDisplay.DirectDraw != nullptr) {
    LogNestScope nested;
    gDisplay.DirectDraw->EnumSurfaces([&](const platform::DdSurfacePtr& surface) {
      platform::SurfaceDesc desc;
      desc.size = sizeof desc;
      if (surface->GetSurfaceDesc(desc) != 0)
        return;
      const uint32_t caps = desc.caps.caps;
      const bool video = (caps & platform::DDSCAPS_VIDEOMEMORY) != 0;
      const bool local = (caps & platform::DDSCAPS_LOCALVIDMEM) != 0;
      const int32_t width = static_cast<int32_t>(desc.width), height = static_cast<int32_t>(desc.height);
      const int32_t size = desc.pitch * height;
      LogPrintf("mok.log", "Vid:%d Locvid:%d %dx%d(%d) %d %d %x\n", video ? 1 : 0, local ? 1 : 0, width, height,
                desc.pitch, width * height * 2, size,
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(surface.get())));
      if (!video)
        return;
      ++count;
      total += size;
      if (width == 64)
        total64 += size;
      if (width == 256) {
        total256 += size;
        ++count256;
      }
    });
  }
  LogPrintf("mok.log", "Enumeration completed Count:%d TotalSize:%d TotalSize64:%d TotalSize256:%d(%d)\n", count,
            total, total64, total256, count256);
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
      RequestKeyFourOperation(*unit);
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
  if (Take('H'))
    LoadMissingTextures();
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
    Take('N');
  if (Take('B') && !MakeSoldierAtCursor(101)) {
    cUnit* hovered = HoveredUnit();
    if (hovered != nullptr)
      hovered->BuildingDestroyedShots();
  }
  if (Take('D'))
    Hit(1);
  if (Take('E'))
    ConvertHovered(HoveredUnit());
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
  if (Typed('I')) {
    // The unit's map flag, which the map file gives every unit it places.
    if (cUnit* hovered = HoveredUnit())
      hovered->mapByte2 = 1;
  }
  if (Typed('A'))
    StrengthenConsoleSide();
  Take('F');
  if (Typed('W'))
    ReportVideoSurfaces();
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
