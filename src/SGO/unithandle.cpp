// Resolving, comparing and saving unit handles.
#include "SGO/unithandle.h"

#include "SGO/sgo.h"
#include "utils/serialarchive.h"

namespace {
// Keeps unit references valid across slot reuse by resolving them at each use: Assign stores the
// pointer with the unit's serial, and the comparisons look the unit up again through Get.
bool Alive(const cUnit* unit) { return unit != nullptr && unit->IsAlive(); }
} // namespace

void UnitHandle::Assign(cUnit* target) {
  if (!Alive(target)) {
    Reset();
    return;
  }
  unit = target;
  serial = target->serial;
}

cUnit* UnitHandle::Get() const { return ResolvedUnit(*this); }

bool UnitHandle::Equals(const cUnit* other) const {
  const cUnit* resolved = Get();
  if (!Alive(other))
    other = nullptr;
  return resolved == other;
}

bool UnitHandle::Less(const UnitHandle& a, const UnitHandle& b) {
  const cUnit* ub = b.Get();
  // Testing b first makes two empty handles not less than each other, as a strict order requires.
  if (ub == nullptr)
    return false;
  const cUnit* ua = a.Get();
  if (ua == nullptr)
    return true;
  return ua->slotIndex < ub->slotIndex;
}

bool UnitHandle::LessOrEqual(const UnitHandle& a, const UnitHandle& b) {
  const cUnit* ua = a.Get();
  if (ua == nullptr)
    return true;
  const cUnit* ub = b.Get();
  if (ub == nullptr)
    return false;
  return ua->slotIndex <= ub->slotIndex;
}

void UnitHandle::Serialize(SerialArchive& archive) {
  if (!IsValid())
    Reset();
  uint32_t slot = unit != nullptr ? unit->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (archive.IsLoading()) {
    // A slot number beyond the table is damage: the handle stays empty.
    unit = slot != 0 && slot <= static_cast<uint32_t>(kUnitTableSlots) ? &gWorld.objekty.units[slot - 1] : nullptr;
  }
  // The serial is read even after a rejected slot number, so the archive stays in step for what
  // follows.
  archive.SerializeDword(serial);
  if (archive.IsLoading() && unit == nullptr)
    serial = 0;
}
