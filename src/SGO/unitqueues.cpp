// The records of orders, commands and micro-operations, the queues that hold them and the
// hand-over of a record to its handler outside the per-step run, with their saved forms.
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/serialarchive.h"

#include <vector>

UnitQueueHandler gUnitCommandTable[kUnitKinds][kUnitQueueCodes] = {};
UnitQueueHandler gUnitOrderTable[kUnitKinds][kUnitQueueCodes] = {};

namespace {

// The fewest bytes one saved record takes: its class name "UnitMicroOp" (16 bytes as a string),
// version, code, three arguments, the requeued flag, then "UCISO" (10 bytes), version and ten
// words. A count of records larger than the bytes left can hold is damage.
constexpr int32_t kMinSavedRecordBytes = 16 + 1 + 1 + 12 + 4 + 10 + 1 + 40;

} // namespace

// ---- records -------------------------------------------------------------------------------

void UCISO::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  // The saved order keeps w4 before w3.
  static constexpr int kOrder[10] = {0, 1, 2, 4, 3, 5, 6, 7, 8, 9};
  for (int i : kOrder)
    archive.SerializeDword(w[i]);
}

void UnitMicroOp::Set(uint8_t newCode, uint32_t a, uint32_t b, uint32_t c) {
  code = newCode;
  argA = a;
  argB = b;
  argC = c;
  requeued = 0;
  state.Clear();
}

void UnitMicroOp::CopyTo(UnitMicroOp& destination) const {
  destination.code = code;
  destination.argA = argA;
  destination.argB = argB;
  destination.argC = argC;
  destination.requeued = requeued;
  destination.state.Assign(state);
}

void UnitMicroOp::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeByte(code);
  archive.SerializeDword(argA);
  archive.SerializeDword(argB);
  archive.SerializeDword(argC);
  SerializeFlag(archive, requeued);
  archive.SerializeObject(state);
}

// ---- queues --------------------------------------------------------------------------------

void UnitControlInfo::Reset() {
  active = interrupt = stopIdle = locked = immediate = 0;
  // The whole running record: scratch words left behind would make the next handler that
  // starts in it believe it had made progress.
  running.Clear();
  ring.reset();
  capacity = head = count = 0;
}

void UnitControlInfo::Grow(int32_t n) {
  if (n == 0)
    n = 5;
  if (n < count)
    n = count;
  auto grown = std::make_unique<UnitMicroOp[]>(static_cast<size_t>(n));
  for (int32_t i = 0; i < count; ++i)
    Waiting(i).CopyTo(grown[i]);
  ring = std::move(grown);
  head = 0;
  capacity = n;
}

void UnitControlInfo::Reserve() {
  if (count >= capacity)
    Grow(capacity * 2);
}

int32_t UnitControlInfo::Insert(const UnitMicroOp& record, bool front) {
  Reserve();
  if (front) {
    head = (head + capacity - 1) % capacity;
    record.CopyTo(ring[head]);
  } else {
    record.CopyTo(ring[(head + count) % capacity]);
  }
  return ++count;
}

int32_t UnitControlInfo::Push(uint8_t code, uint32_t a, uint32_t b, uint32_t c) {
  UnitMicroOp record;
  record.Set(code, a, b, c);
  return Enqueue(record);
}

int32_t UnitControlInfo::PushInFront(uint8_t code, uint32_t a, uint32_t b, uint32_t c) {
  UnitMicroOp record;
  record.Set(code, a, b, c);
  if (immediate)
    return DispatchUnitCommand(*this, record, -1);
  return Insert(record, true);
}

int32_t UnitControlInfo::Enqueue(const UnitMicroOp& record) {
  if (immediate) {
    UnitMicroOp copy;
    record.CopyTo(copy);
    return DispatchUnitCommand(*this, copy, -1);
  }
  return Insert(record, false);
}

void UnitControlInfo::Append(const UnitMicroOp& record) { Insert(record, false); }

int32_t UnitControlInfo::PushFront(const UnitMicroOp& record) { return Insert(record, true); }

int32_t UnitControlInfo::RequeueRunning() {
  running.requeued = 1;
  Enqueue(running);
  return 0;
}

int32_t UnitControlInfo::RequeueRunningInFront() {
  running.requeued = 1;
  if (immediate) {
    UnitMicroOp copy;
    running.CopyTo(copy);
    DispatchUnitCommand(*this, copy, -1);
    return 0;
  }
  Insert(running, true);
  return 0;
}

void UnitControlInfo::AbortAll() {
  if (locked)
    return;
  if (owner != nullptr && owner->soldier != nullptr && count > 0) {
    // The handlers get copies: one that pushes meanwhile may grow the ring under them.
    std::vector<UnitMicroOp> waiting(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      Waiting(i).CopyTo(waiting[static_cast<size_t>(i)]);
    const int32_t kind = owner->GetUnitKind();
    for (UnitMicroOp& record : waiting)
      DispatchUnitCommand(*this, record, kind);
  }
  head = count = 0;
}

bool UnitControlInfo::GetCurrent(UnitMicroOp& out) const {
  if (active) {
    running.CopyTo(out);
    return true;
  }
  if (count > 0) {
    ring[head].CopyTo(out);
    return true;
  }
  return false;
}

int32_t UnitControlInfo::GetUnitKind() const { return owner != nullptr ? owner->GetUnitKind() : 0; }

int32_t DispatchUnitCommand(UnitControlInfo& queue, UnitMicroOp& record, int32_t kind) {
  if (queue.owner == nullptr)
    return 0;
  if (kind == -1)
    kind = queue.GetUnitKind();
  // A code beyond the tables (from a damaged save) has no handler, as an empty entry.
  if (kind < 0 || kind >= kUnitKinds || record.code >= kUnitQueueCodes)
    return 0;
  UnitQueueHandler handler =
      queue.level == 0 ? gUnitCommandTable[kind][record.code] : gUnitOrderTable[kind][record.code];
  if (handler == nullptr)
    return 0;
  return handler(*queue.owner, queue, record, 2) ? 1 : 0;
}

void UnitControlInfo::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  uint32_t ownerSlot = owner != nullptr ? owner->slotIndex + 1 : 0;
  archive.SerializeDword(ownerSlot);
  if (archive.IsLoading()) {
    // The owner is the record the queue belongs to: a slot outside the table is damage.
    if (ownerSlot > static_cast<uint32_t>(kUnitTableSlots))
      throw -10;
    owner = ownerSlot != 0 ? &gWorld.objekty.units[ownerSlot - 1] : nullptr;
  }
  archive.SerializeObject(running);
  SerializeFlag(archive, active);
  int32_t saved = count;
  archive.SerializeDword(saved);
  if (archive.IsLoading()) {
    archive.RequireCount(saved, kMinSavedRecordBytes);
    ring.reset();
    capacity = head = count = 0;
    Grow(saved + 3);
    for (int32_t i = 0; i < saved; ++i) {
      archive.SerializeObject(ring[i]);
      count = i + 1;
    }
  } else {
    for (int32_t i = 0; i < count; ++i)
      archive.SerializeObject(Waiting(i));
  }
  SerializeFlag(archive, interrupt);
  SerializeFlag(archive, stopIdle);
  SerializeFlag(archive, locked);
  SerializeFlag(archive, immediate);
  archive.SerializeDword(level);
}
