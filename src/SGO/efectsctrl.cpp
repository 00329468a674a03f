// Construction and clearing of flights and the persistence glue of the controller bases.
#include "SGO/efectsctrl.h"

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

void cPrimyLet::Serialize(SerialArchive&) {
  // The flight's saved form belongs to the shot code and is not written yet; a save that
  // reaches a flight fails rather than write a stream that cannot be read back.
  throw -10;
}

void cPrimyLet::Clear() {
  controller = nullptr;
  shot = nullptr;
  hitUnit.Reset();
  groundHit = 0;
}
