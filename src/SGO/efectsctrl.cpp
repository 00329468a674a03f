// Construction and clearing of flights and the persistence glue of the controller bases.
#include "SGO/efectsctrl.h"

#include "SGO/sgo.h"
#include "utils/serialarchive.h"

namespace {
// Every controller class writes one version byte 1 for its base; another value read is refused.
void SerializeControllerVersion(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
}
} // namespace

cTrackControler::cTrackControler(cPrimyLet* flight) : object(flight) {
  if (flight == nullptr)
    return;
  flight->x = flight->y = flight->targetX = flight->targetY = 0;
  flight->holdData = flight->subX = flight->subY = 0;
  flight->heading = flight->height = 0;
  flight->impact = 0;
  flight->direction = 0;
  flight->groundHit = 0;
  flight->offsetX = flight->offsetY = flight->offsetStepX = flight->offsetStepY = 0;
  flight->climb = flight->stopHeight = flight->climbStep = 0;
  flight->heightBias = flight->heightBiasStep = 0;
  flight->flightTime = 0;
  flight->hitUnit.Reset();
  flight->scaleX = flight->scaleY = 1.0f;
}

void cTrackControler::Serialize(SerialArchive& archive) { SerializeControllerVersion(archive); }

void cActionControler::Serialize(SerialArchive& archive) { SerializeControllerVersion(archive); }

cSerializable* cActionControler::CreateInstance() { return new cActionControler; }

void cActionControler::DestroyInstance(cSerializable* p) { delete dynamic_cast<cActionControler*>(p); }

void cPrimyLet::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializePair(x, y);
  archive.SerializePair(targetX, targetY);
  archive.SerializeDword(holdData);
  archive.SerializeDword(subX);
  archive.SerializeDword(subY);
  archive.SerializeDword(fineSubX);
  archive.SerializeDword(fineSubY);
  // The line stepper without its start point.
  SerializeExactVersion(archive, 1);
  SerializeFlag(archive, stepper.active);
  archive.SerializePair(stepper.currentX, stepper.currentY);
  archive.SerializePair(stepper.endX, stepper.endY);
  archive.SerializeDword(stepper.error);
  archive.SerializeDword(stepper.straightIncrement);
  archive.SerializeDword(stepper.diagonalIncrement);
  archive.SerializeDword(stepper.distanceX);
  archive.SerializeDword(stepper.distanceY);
  archive.SerializeDword(heading);
  archive.SerializeDword(scaleX);
  archive.SerializeDword(scaleY);
  archive.SerializePair(prevX, prevY);
  archive.SerializeDword(prevSubY);
  archive.SerializeDword(prevSubX);
  for (float* value : {&prevHeight, &offsetX, &offsetY, &offsetStepX, &offsetStepY, &height, &climb,
                       &arcStartHeight, &stopHeight, &climbStep})
    archive.SerializeDword(*value);
  archive.SerializeDword(trackKind);
  archive.SerializeDword(heightBias);
  archive.SerializeDword(heightBiasStep);
  // The hit unit as its slot + 1, 0 when the handle names no live unit.
  cUnit* hit = hitUnit.Get();
  uint32_t unitSlot = hit != nullptr ? hit->slotIndex + 1 : 0;
  archive.SerializeDword(unitSlot);
  SerializeFlag(archive, groundHit);
  SerializeFlag(archive, impact);
  archive.SerializeDword(direction);
  archive.SerializeObject(trajectory);
  archive.SerializeDword(flightTime);
  uint32_t shotSlot = shot != nullptr ? static_cast<uint32_t>(shot->slot) + 1 : 0;
  archive.SerializeDword(shotSlot);
  cSerializable* track = controller.Get();
  if (archive.IsLoading()) {
    // A slot that names no record of its table is damage.
    if ((unitSlot != 0 && (unitSlot < 2 || unitSlot > static_cast<uint32_t>(cObjekty::kFirstProbeSlot))) ||
        (shotSlot != 0 && (shotSlot < 2 || shotSlot > static_cast<uint32_t>(cShots::kCapacity))))
      throw -1;
    hitUnit = unitSlot != 0 ? &gWorld.objekty.units[unitSlot - 1] : nullptr;
    shot = shotSlot != 0 ? &gWorld.shots.shots[shotSlot - 1] : nullptr;
    controller = nullptr;
    track = nullptr;
  }
  archive.SerializeObjectPtr(track);
  if (archive.IsLoading() && track != nullptr) {
    cTrackControler* loaded = dynamic_cast<cTrackControler*>(track);
    if (loaded == nullptr) {
      track->DestroyInstance(track);
      throw -2;
    }
    controller = AdoptRef(loaded);
    loaded->object = this;
  }
}

void cPrimyLet::Clear() {
  controller = nullptr;
  shot = nullptr;
  hitUnit.Reset();
  groundHit = 0;
}
