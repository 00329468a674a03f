// Creating the building, soldier or unit design of a request on this computer, with the check
// points that every computer records alike, and the saved forms of the requests.
#include "SGO/netobjectcreationspeci.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "SGO/mapa.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/dbgsync.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

namespace {

// The unit is simulated by the computer that asked for it: its id in the top four bits.
cUnit* StampComputer(int32_t slot, uint32_t computerId) {
  cUnit& unit = gWorld.objekty.units[slot];
  unit.netWord = (unit.netWord & 0x0FFFFFFFu) | ((computerId & 0xFu) << 28);
  return &unit;
}

} // namespace

void NCH::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(buildingType);
  archive.SerializeDword(owner);
  archive.SerializeByte(town);
  SerializeFlag(archive, a);
  SerializeFlag(archive, b);
}

cUnit* NS::Create(uint32_t computerId, bool) {
  // Only the computer that plays the soldier's owner may change it: every computer reads the
  // same owner and computer ids, so all of them decide alike.
  cUnit* unit = target.Get();
  const cPlayer* owner = unit != nullptr ? unit->GetOwner() : nullptr;
  if (unit != nullptr && unit->soldier != nullptr && owner != nullptr &&
      owner->ComputerId == static_cast<int32_t>(computerId))
    design.ApplyToUnit(*unit->soldier);
  return nullptr;
}

void NS::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  SerializeBody(archive);
}

void NS::SerializeBody(SerialArchive& archive) {
  target.Serialize(archive);
  design.Serialize(archive);
}

void NS::Clear() {
  design.Free();
  target.Reset();
}

cUnit* NCH::Create(uint32_t computerId, bool) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  if (gSyncLog.RecordBool(__FILE__, __LINE__, !CanPlaceBuildingAt(x, y, buildingType, 4, owner)))
    return nullptr;
  const int32_t slot =
      gSyncLog.RecordInt(__FILE__, __LINE__, gWorld.objekty.CreateBuilding(x, y, buildingType, town, a, b));
  return slot != 0 ? StampComputer(slot, computerId) : nullptr;
}

void NHF::OnCreated(bool isLocal, cUnit* unit) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  if (unit == nullptr || !isLocal || placedByClick == 0)
    return;
  cPlayer* owner = player < static_cast<uint32_t>(cGame::kPlayerSlots) ? gGame.PlayerAt(static_cast<int32_t>(player))
                                                                       : nullptr;
  const cBuildingType* type = unit->building != nullptr ? unit->building->buildingType : nullptr;
  if (owner == nullptr || type == nullptr)
    return;
  owner->Penize = WrapSub(owner->Penize, type->Cena);
  owner->Surovina = WrapSub(owner->Surovina, type->Cena_Surov);
}

void NHF::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(player);
  SerializeFlag(archive, placedByClick);
  SerializeFlag(archive, carry);
  archive.SerializeDword(plannedBuilding);
  SerializeFlag(archive, removeFromPlan);
  SerializeFlag(archive, resetTownMark);
}

cUnit* NSld::Create(uint32_t computerId, bool) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  gSyncLog.RecordInt(__FILE__, __LINE__, personType);
  const cMapa& map = gWorld.mapa;
  int32_t cx = x, cy = y;
  const bool search = gSyncLog.RecordBool(__FILE__, __LINE__,
                                          force == 0 && !map.CanPlaceSoldierTypeAt(x, y, personType, facing));
  if (search) {
    // Every computer searches the same cells: the generator starts alike for every request.
    uint32_t seed = 0x3FFF;
    auto draw = [&seed] {
      seed = seed * 214013u + 2531011u;
      return static_cast<int32_t>((seed >> 16) & 0x7FFF);
    };
    int32_t tries = 0;
    bool found = false;
    for (int32_t r = 0; r < kSearchTries && !found; ++r, ++tries) {
      int32_t dx = 0, dy = 0;
      if (r != 0) {
        dx = draw() % r - r / 2;
        dy = draw() % r - r / 2;
      }
      gSyncLog.RecordInt(__FILE__, __LINE__, dx);
      gSyncLog.RecordInt(__FILE__, __LINE__, dy);
      if (map.CanPlaceSoldierTypeAt(x + dx, y + dy, personType, facing)) {
        cx = x + dx;
        cy = y + dy;
        found = true;
      }
    }
    gSyncLog.RecordInt(__FILE__, __LINE__, tries);
    gSyncLog.RecordInt(__FILE__, __LINE__, cx);
    gSyncLog.RecordInt(__FILE__, __LINE__, cy);
    if (!found) {
      if (!name.empty())
        CallCreationScript(name, 0, 0);
      return nullptr;
    }
  }
  const bool switchNow = gGame.UnitCreation;
  gGame.UnitCreation = grouping;
  const int32_t slot = gSyncLog.RecordInt(
      __FILE__, __LINE__,
      gWorld.objekty.CreateUnit(cx, cy, personType, owner, facing, a, b, scriptObject.Get(), word));
  gGame.UnitCreation = switchNow;
  return slot != 0 ? StampComputer(slot, computerId) : nullptr;
}
