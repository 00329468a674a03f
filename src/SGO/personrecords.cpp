// What the walking records of produced persons do once the creation request has run.
#include "SGO/personrecords.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "platform/runtimerandom.h"

namespace {

// The plain walk a player's click would give.
constexpr uint32_t kWalkFlags = 2;

void WalkTo(cUnit& unit, int32_t x, int32_t y, bool append) {
  OrderMoveTo(&unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), kWalkFlags, 0, append, false);
}

} // namespace

bool NetPersonRecord::Settle(bool isLocal, cUnit* unit) {
  cPlayer* player = playerId != 0 ? gGame.PlayerAt(playerId) : nullptr;
  if (!isLocal) {
    if (unit != nullptr && player != nullptr)
      ++player->VycvicilJednotek;
    return false;
  }
  if (unit == nullptr) {
    // No cell took the person: the building asks again while it stands.
    if (cUnit* house = building.Get())
      CreatePerson(*house, personType);
    return false;
  }
  if (unit->soldier != nullptr) {
    unit->soldier->HomeTown = town;
    unit->soldier->HomeTownRef = town;
  }
  if (player != nullptr)
    ++player->VycvicilJednotek;
  return unit->soldier != nullptr;
}

void NHL::OnCreated(bool isLocal, cUnit* unit) {
  if (!Settle(isLocal, unit))
    return;
  WalkTo(*unit, exitCell[0], exitCell[1], false);
  if (destination[0] != 0 && destination[1] != 0)
    WalkTo(*unit, destination[0], destination[1], true);
}

void NHV::OnCreated(bool isLocal, cUnit* unit) {
  if (!Settle(isLocal, unit))
    return;
  if (rallyPoint[0] != 0 && rallyPoint[1] != 0)
    WalkTo(*unit, rallyPoint[0] + RuntimeRand() % 5 - 2, rallyPoint[1] + RuntimeRand() % 5 - 2, false);
}
