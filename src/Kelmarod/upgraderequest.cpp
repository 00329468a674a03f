// The upgrade request and its saved form.
#include "Kelmarod/upgraderequest.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/research.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "utils/dbgsync.h"
#include "utils/serialarchive.h"

#include <algorithm>

// Carries a researched upgrade from the computer that asks for it to the point where it is
// applied. RequestUpgradeApplication packs ids and a unit handle into an NU and queues it; Create
// later turns the ids back into rows and calls ApplyUpgrade. The saved form is a version byte
// followed by the network form.
void NU::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  NetSerialize(archive);
}

void NU::NetSerialize(SerialArchive& archive) {
  // Field order is the format, shared by network messages and saved data; changing it requires a
  // new version in Serialize.
  archive.SerializeDword(upgradeId);
  archive.SerializeDword(playerId);
  archive.SerializeDword(townId);
  archive.SerializeBool(hasUnit);
  unit.Serialize(archive);
}

cUnit* NU::Create(uint32_t, bool) {
  constexpr const char* kSource = "netobjectcreationspeci";
  gSyncLog.RecordInt(kSource, 677, static_cast<int32_t>(playerId));
  gSyncLog.RecordInt(kSource, 678, static_cast<int32_t>(townId));
  cUnit* researcher = unit.Get();
  // The second check point is recorded only when hasUnit is set, because && stops early. A request
  // without a unit continues.
  if (gSyncLog.RecordBool(kSource, 679, hasUnit ? 1 : 0) && gSyncLog.RecordBool(kSource, 682, researcher == nullptr))
    return nullptr;
  // The request comes from a peer: every index is checked before it is used.
  cUpgradeType* row = upgradeId >= 1 && upgradeId < static_cast<uint32_t>(std::max(gGame.UpgradeTypeCount, 0))
                          ? RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, static_cast<int32_t>(upgradeId))
                          : nullptr;
  cPlayer* player = playerId >= 1 && playerId < static_cast<uint32_t>(cGame::kPlayerSlots)
                        ? gGame.PlayerAt(static_cast<int32_t>(playerId))
                        : nullptr;
  cTown* town = townId != 0 && townId < static_cast<uint32_t>(std::max(gGame.TownCount, 0))
                    ? RowAt(gGame.Towns, gGame.TownCount, static_cast<int32_t>(townId))
                    : nullptr;
  // Town 0 means no town and passes; a nonzero id that finds no town rejects the request.
  if (row == nullptr || player == nullptr || !player->InUse || (townId != 0 && town == nullptr))
    return nullptr;
  ApplyUpgrade(row, player, town, hasUnit ? researcher : nullptr);
  return nullptr;
}

void RequestUpgradeApplication(int32_t upgradeId, cPlayer* player, cTown* town, cUnit* unit) {
  cRefPtr<NU> upgrade = AdoptRef(new NU);
  upgrade->upgradeId = static_cast<uint32_t>(upgradeId);
  // Without a player the id is 0, which Create rejects, so nothing is applied.
  upgrade->playerId = player != nullptr ? static_cast<uint32_t>(player->ID) : 0;
  upgrade->townId = town != nullptr ? static_cast<uint32_t>(town->ID) : 0;
  upgrade->hasUnit = unit != nullptr;
  upgrade->unit = unit;
  cRefPtr<NOC> request = NetObjectCreateRequest(upgrade.Get(), nullptr);
  QueueNetObjectCreation(request.Get());
}
