// The upgrade request and its saved form.
#include "Kelmarod/upgraderequest.h"

#include "Kelmarod/player.h"
#include "Kelmarod/town.h"
#include "utils/serialarchive.h"

void NU::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  archive.SerializeDword(upgradeId);
  archive.SerializeDword(playerId);
  archive.SerializeDword(townId);
  archive.SerializeBool(hasUnit);
  unit.Serialize(archive);
}

void RequestUpgradeApplication(int32_t upgradeId, cPlayer* player, cTown* town, cUnit* unit) {
  cRefPtr<NU> upgrade = AdoptRef(new NU);
  upgrade->upgradeId = static_cast<uint32_t>(upgradeId);
  upgrade->playerId = player != nullptr ? static_cast<uint32_t>(player->ID) : 0;
  upgrade->townId = town != nullptr ? static_cast<uint32_t>(town->ID) : 0;
  upgrade->hasUnit = unit != nullptr;
  upgrade->unit = unit;
  cRefPtr<NOC> request = NetObjectCreateRequest(upgrade.Get(), nullptr);
  QueueNetObjectCreation(request.Get());
}
