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
  cRefPtr<NU> spec = AdoptRef(new NU);
  spec->upgradeId = static_cast<uint32_t>(upgradeId);
  spec->playerId = player != nullptr ? static_cast<uint32_t>(player->ID) : 0;
  spec->townId = town != nullptr ? static_cast<uint32_t>(town->ID) : 0;
  spec->hasUnit = unit != nullptr;
  spec->unit = unit;
  cRefPtr<NOC> request = NetObjectCreateRequest(spec.Get(), nullptr);
  QueueNetObjectCreation(request.Get());
}
