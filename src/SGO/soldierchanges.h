// The count of changes to what the world's soldiers show: raised whenever a unit joins or leaves
// a unit list, whenever a soldier takes another person row, whenever a property block's
// invisibility or visibility override changes, and whenever a unit's soldier part, a soldier's
// owner or a unit's drawn alpha is written from outside the fading. The flyer scan of shots
// keeps its list of the listed flyers, and the game step's fading its set of the units that
// still fade, while the count stays.
#pragma once

#include <cstdint>
#include <type_traits>

extern uint32_t gSoldierChanges;

inline void NoteSoldierChange() { ++gSoldierChanges; }

// A field that raises the count of soldier changes whenever an assignment changes its value.
// Making or copying a record that holds one does not count: the field only matters once a
// listed unit reaches the record, and that link is a noted write of its own. SetQuietly is for
// the one writer that keeps track of its writes itself (the fading and the drawn alpha).
template <typename T> class NotedField {
public:
  NotedField() = default;
  NotedField(T value) : value_(value) {}
  NotedField(const NotedField& other) : value_(other.value_) {}
  NotedField& operator=(const NotedField& other) { return *this = other.value_; }
  NotedField& operator=(T value) {
    if (!(value == value_)) {
      value_ = value;
      NoteSoldierChange();
    }
    return *this;
  }
  operator T() const { return value_; }
  T Get() const { return value_; }
  void SetQuietly(T value) { value_ = value; }

  T operator->() const
    requires std::is_pointer_v<T>
  {
    return value_;
  }
  std::remove_pointer_t<T>& operator*() const
    requires std::is_pointer_v<T>
  {
    return *value_;
  }

private:
  T value_{};
};
