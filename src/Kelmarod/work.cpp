// The saved form of a worker's standing work order.
#include "Kelmarod/work.h"

#include "SGO/sgo.h"
#include "utils/serialarchive.h"

void cWork::Serialize(SerialArchive& archive) {
  int32_t version = 1;
  archive.SerializeDword(version);
  if (archive.IsLoading() && version != 1)
    throw -10;
  archive.SerializeDword(kind);
  archive.SerializePair(x, y);
  target.Serialize(archive);
  uint32_t slot = owner != nullptr ? owner->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (archive.IsLoading()) {
    if (slot > static_cast<uint32_t>(kUnitTableSlots))
      throw -1;
    owner = slot != 0 ? &gWorld.objekty.units[slot - 1] : nullptr;
  }
  archive.SerializeBool(orderFlag);
}
