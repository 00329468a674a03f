// The start message of a network game applied to the loaded map: which computer controls which
// player, which players are computer players or stay out, the lobby's relations, the object
// ids and where the view starts; and the relation tables that arrive during the game.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/damageinfo.h"
#include "SGO/mapa.h"
#include "SGO/maphooks.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <algorithm>

namespace {

constexpr uint8_t kSlotOut = 0xFF;
constexpr int32_t kRemovalDamage = 55000;

cPlayer* OwnerOf(const cUnit& unit) {
  if (unit.soldier != nullptr)
    return unit.soldier->OwnerPlayer;
  if (unit.building != nullptr && unit.building->info[0].town != nullptr)
    return unit.building->info[0].town->OwnerPlayer;
  return nullptr;
}

} // namespace

void cMapa::ApplyRelationTable(const uint8_t* relationCodes) {
  const int32_t players = std::min(gGame.PlayerCount, cGame::kPlayerSlots);
  for (int32_t i = 1; i < players; ++i)
    for (int32_t j = 1; j < players; ++j) {
      const uint8_t c = relationCodes[16 * i + j];
      int32_t relation = kRelationHostile;
      bool pairFlag = false;
      if (i == j) {
        relation = kRelationAllied;
        pairFlag = true;
      } else if ((c & 3) == 0) {
        relation = kRelationAllied;
        pairFlag = (c & 4) != 0;
      } else if ((c & 3) == 2) {
        relation = kRelationNeutral;
        pairFlag = (c & 4) != 0;
      }
      gGame.Relations[i][j] = relation;
      gGame.SharedVision[i][j] = pairFlag;
    }
  // Shared vision starts and ends at once: every unit in use shows or hides its circle again.
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.flags != 0)
      unit.UpdateSight(unit.RelationToConsole(), -1, -1, -1, -1);
  }
}

void cMapa::ApplyStartGameSlots(const uint8_t* slots, const uint8_t* relationCodes) {
  const uint8_t local = static_cast<uint8_t>(
      gStartSlotHooks.localComputerId != nullptr ? gStartSlotHooks.localComputerId() : 0);
  cPlayer* localPlayer = nullptr;
  for (int32_t i = 1; i < gGame.PlayerCount && i < cGame::kPlayerSlots; ++i) {
    cPlayer* player = gGame.Players[i].Get();
    if (player == nullptr || !player->InUse)
      continue;
    const uint8_t s = slots[i];
    if (s == kSlotOut) {
      player->ComputerId = -1;
      player->AIEnabled = 0;
      player->Control.flag = 0;
      for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
        cUnit& unit = gWorld.objekty.units[slot];
        if (unit.IsAlive() && OwnerOf(unit) == player) {
          cDamageInfo damage;
          damage.amount = kRemovalDamage;
          unit.TakeDamage(&damage);
        }
      }
      continue;
    }
    player->ComputerId = s & 0x7F;
    player->AIEnabled = s >> 7;
    player->Control.flag = static_cast<uint8_t>(s >> 7);
    if (s == local)
      localPlayer = player;
  }

  ApplyRelationTable(relationCodes);

  if (localPlayer != nullptr) {
    gGame.ConsolePlayer = localPlayer;
    localPlayer->Control.flag = 0;
    gWorld.TakeConsoleRaceSense(localPlayer->Race);
    for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
      cUnit& unit = gWorld.objekty.units[slot];
      if (unit.IsAlive() && unit.RelationToConsole())
        unit.UpdateSight(true, -1, -1, -1, -1);
    }
  }
  if (gGame.ConsolePlayer != nullptr)
    gGame.LocalComputerId = gGame.ConsolePlayer->ComputerId;

  // Every object id names the computer that controls it in its top four bits. Computer ids
  // are masked to four bits, so a larger id never spills into the sign.
  const cUnit* lastSoldier = nullptr;
  const cUnit* lastBuilding = nullptr;
  auto stamp = [&](cUnit& unit) {
    cPlayer* owner = OwnerOf(unit);
    if (owner == nullptr)
      return;
    unit.netWord = (unit.netWord & 0x0FFFFFFFu) | (static_cast<uint32_t>(owner->ComputerId) & 15u) << 28;
    if (localPlayer == nullptr || owner != localPlayer)
      return;
    if (unit.soldier != nullptr)
      lastSoldier = &unit;
    else if (unit.building != nullptr)
      lastBuilding = &unit;
  };
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    stamp(*unit);
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    stamp(*unit);

  int32_t cx = W / 2, cy = H / 2;
  if (lastSoldier != nullptr)
    cx = lastSoldier->cellX, cy = lastSoldier->cellY;
  if (lastBuilding != nullptr)
    cx = lastBuilding->building->position[0], cy = lastBuilding->building->position[1];
  gWorld.zoom.CenterOn(cx, cy);
  gGame.TrackedViewPosition[0] = cx;
  gGame.TrackedViewPosition[1] = cy;
}
