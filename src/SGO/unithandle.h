// The unit handle: the only way in which an object keeps a reference to a unit beyond the
// current call. Slots are reused, so a handle remembers the slot's serial as well as the unit.
#pragma once

#include <cstdint>

class cUnit;
class SerialArchive;

// A small value type, copied freely; it never owns the unit.
class UnitHandle {
public:
  UnitHandle() = default;
  // A null pointer or a unit that is not alive gives an empty handle.
  UnitHandle(cUnit* unit) { Assign(unit); }
  UnitHandle& operator=(cUnit* unit) {
    Assign(unit);
    return *this;
  }

  void Assign(cUnit* unit);
  // The unit, while its slot still has the serial of the moment the handle was taken and the
  // unit is alive; null otherwise.
  cUnit* Get() const;
  cUnit* operator->() const { return Get(); }
  bool IsValid() const { return Get() != nullptr; }
  // Empties the handle.
  void Reset() {
    unit = nullptr;
    serial = 0;
  }

  // Resolves the handle and compares it with the pointer, a dead unit counting as null: a stale
  // handle equals null and equals a dead unit.
  bool Equals(const cUnit* other) const;
  bool NotEquals(const cUnit* other) const { return !Equals(other); }

  // Raw comparison, without resolving: two null units are equal whatever their serials.
  friend bool operator==(const UnitHandle& a, const UnitHandle& b) {
    if (a.unit == nullptr && b.unit == nullptr)
      return true;
    return a.unit == b.unit && a.serial == b.serial;
  }

  // The order of the computer player's sets: handles that do not resolve are equivalent and
  // sort before every live unit; live units sort by slot.
  static bool Less(const UnitHandle& a, const UnitHandle& b);
  static bool LessOrEqual(const UnitHandle& a, const UnitHandle& b);

  // Slot index + 1 (0 for none) and the serial; a handle that does not resolve is emptied first.
  void Serialize(SerialArchive& archive);

  cUnit* unit = nullptr;
  uint32_t serial = 0;
};

// The comparator of ordered sets of handles.
struct UnitHandleLess {
  bool operator()(const UnitHandle& a, const UnitHandle& b) const { return UnitHandle::Less(a, b); }
};
