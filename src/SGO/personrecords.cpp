// What the walking records of produced persons do once the creation request has run, and their
// saved forms.
#include "SGO/personrecords.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "platform/runtimerandom.h"
#include "utils/serialarchive.h"

#include <algorithm>

namespace {

// The plain walk a player's click would give.
constexpr uint32_t kWalkFlags = 2;
// The building type that stands on its own raw-material deposit.
constexpr int32_t kPersonOwnDepositType = 89;
// Work kinds of cWork.
constexpr int32_t kWorkInMine = 1;
constexpr int32_t kWorkAtBuilding = 3;

void WalkTo(cUnit& unit, int32_t x, int32_t y, bool append) {
  OrderMoveTo(&unit, static_cast<uint16_t>(x), static_cast<uint16_t>(y), kWalkFlags, 0, append, false);
}

void KeepGoal(cUnit& unit, int32_t x, int32_t y) {
  unit.behaviour.pairX = x;
  unit.behaviour.pairY = y;
}

} // namespace

// A town travels as its place in the game's town table + 1, 0 for none; a place the table does
// not hold loads as none.
void SerializeTownReference(SerialArchive& archive, cTown*& town) {
  uint32_t tag = 0;
  if (!archive.IsLoading() && town != nullptr)
    for (int32_t i = 0; i < gGame.TownCount; ++i)
      if (gGame.Towns[i].Get() == town) {
        tag = static_cast<uint32_t>(i) + 1;
        break;
      }
  archive.SerializeDword(tag);
  if (archive.IsLoading())
    town = tag != 0 && tag <= static_cast<uint32_t>(gGame.TownCount) ? gGame.Towns[tag - 1].Get() : nullptr;
}

void SerializeTownReference(SerialArchive& archive, uint32_t& tag) {
  archive.SerializeDword(tag);
  if (archive.IsLoading() && (tag > static_cast<uint32_t>(std::max(gGame.TownCount, 0)) ||
                              (tag != 0 && !gGame.Towns[tag - 1])))
    tag = 0;
}

// A tactical group travels as its 1-based place in the game's list of groups, 0 for none; a
// place past the end of the list loads as none.
void SerializeGroupReference(SerialArchive& archive, cRefPtr<cRefCounted>& group) {
  const std::list<cRefPtr<cTacticalGroup>>& groups = gGame.TacticalGroups;
  uint32_t place = 0;
  if (!archive.IsLoading() && group) {
    uint32_t at = 1;
    for (const cRefPtr<cTacticalGroup>& g : groups) {
      if (static_cast<cRefCounted*>(g.Get()) == group.Get()) {
        place = at;
        break;
      }
      ++at;
    }
  }
  archive.SerializeDword(place);
  if (!archive.IsLoading())
    return;
  group = nullptr;
  uint32_t at = 1;
  for (const cRefPtr<cTacticalGroup>& g : groups) {
    if (at++ == place) {
      group = g.Get();
      break;
    }
  }
}


bool NetPersonRecord::Settle(bool isLocal, cUnit* unit) {
  if (!isLocal) {
    cPlayer* player = playerId != 0 ? gGame.PlayerAt(playerId) : nullptr;
    if (unit != nullptr && player != nullptr)
      ++player->VycvicilJednotek;
    // The town travels with the request, and every computer gives it to the person: the town's
    // fed people and the soldier's Town member are read by scripts that every computer runs.
    if (unit != nullptr && unit->soldier != nullptr)
      SetTown(*unit);
    return false;
  }
  if (unit == nullptr) {
    // No cell took the person: the building asks again while it stands.
    if (cUnit* house = building.Get())
      CreatePerson(*house, personType);
    return false;
  }
  return unit->soldier != nullptr;
}

void NetPersonRecord::SetTown(cUnit& unit) const {
  unit.soldier->HomeTown = town;
  unit.soldier->HomeTownRef = town;
}

void NetPersonRecord::Finish(cUnit& unit) {
  SetTown(unit);
  if (cPlayer* player = playerId != 0 ? gGame.PlayerAt(playerId) : nullptr)
    ++player->VycvicilJednotek;
  if (gGame.ConsolePlayer != nullptr && unit.GetOwner() == gGame.ConsolePlayer)
    gGame.AddUnitToGroup(9, &unit);
  if (gWorldServices.soldierCreated != nullptr)
    gWorldServices.soldierCreated(unit);
  if (!scriptCallback.empty())
    CallCreationScript(scriptCallback, static_cast<int32_t>(unit.slotIndex), 1);
}

void NetPersonRecord::SerializeShared(SerialArchive& archive) {
  archive.SerializeDword(playerId);
  SerializeGroupReference(archive, group);
  SerializeTownReference(archive, town);
  archive.SerializeDword(personType);
  archive.SerializeString(scriptCallback);
}

void NetPersonRecord::NetSerialize(SerialArchive& archive) {
  archive.SerializeString(scriptCallback);
  archive.SerializeDword(playerId);
}

void NHL::OnCreated(bool isLocal, cUnit* unit) {
  if (!Settle(isLocal, unit))
    return;
  WalkTo(*unit, exitCell[0], exitCell[1], false);
  KeepGoal(*unit, exitCell[0], exitCell[1]);
  if (destination[0] != 0 && destination[1] != 0) {
    WalkTo(*unit, destination[0], destination[1], true);
    KeepGoal(*unit, destination[0], destination[1]);
  }
  // A worker made by a building that takes workers starts working there: in the mine when the
  // building stands on a deposit, else at the building.
  const cUnit* house = building.Get();
  if (mixedFlag != 0 && house != nullptr && house->building != nullptr) {
    const cBuildingType* type = house->building->buildingType;
    const bool mine = type != nullptr && (type->Id == kPersonOwnDepositType || type->IsMine());
    const bool console = gGame.ConsolePlayer != nullptr && unit->GetOwner() == gGame.ConsolePlayer;
    unit->soldier->Work.Set(house->cellX, house->cellY, mine ? kWorkInMine : kWorkAtBuilding, console);
  }
  Finish(*unit);
}

void NHL::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  SerializeFlag(archive, mixedFlag);
  SerializeFlag(archive, hasTarget);
  archive.SerializePair(exitCell[0], exitCell[1]);
  building.Serialize(archive);
  archive.SerializePair(destination[0], destination[1]);
  archive.SerializePair(rallyPoint[0], rallyPoint[1]);
  target.Serialize(archive);
  SerializeShared(archive);
}

void NHV::OnCreated(bool isLocal, cUnit* unit) {
  if (!Settle(isLocal, unit))
    return;
  if (rallyPoint[0] != 0 && rallyPoint[1] != 0) {
    const int32_t x = rallyPoint[0] + RuntimeRand() % 5 - 2;
    const int32_t y = rallyPoint[1] + RuntimeRand() % 5 - 2;
    WalkTo(*unit, x, y, false);
    KeepGoal(*unit, x, y);
  } else {
    KeepGoal(*unit, unit->cellX, unit->cellY);
  }
  Finish(*unit);
}

void NHV::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  building.Serialize(archive);
  archive.SerializePair(rallyPoint[0], rallyPoint[1]);
  SerializeShared(archive);
}
