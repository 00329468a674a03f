// An ordered set of unit slot numbers kept as a sorted array. The map's spatial buckets hold a
// few units each, and the computer player's scans walk many buckets in every tick: a tree's
// nodes lie scattered over the heap and are reached one dependent load after another, where the
// array is one short run. Iteration goes in ascending order, as a std::set's does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class SlotSet {
public:
  using const_iterator = std::vector<uint16_t>::const_iterator;

  SlotSet() = default;
  SlotSet(std::initializer_list<uint16_t> slots) { *this = slots; }
  SlotSet& operator=(std::initializer_list<uint16_t> slots) {
    slots_.clear();
    for (uint16_t slot : slots)
      insert(slot);
    return *this;
  }

  // False when the slot was already in the set.
  bool insert(uint16_t slot) {
    const auto at = std::lower_bound(slots_.begin(), slots_.end(), slot);
    if (at != slots_.end() && *at == slot)
      return false;
    slots_.insert(at, slot);
    return true;
  }
  // The number of slots removed: 1 or 0.
  size_t erase(uint16_t slot) {
    const auto at = std::lower_bound(slots_.begin(), slots_.end(), slot);
    if (at == slots_.end() || *at != slot)
      return 0;
    slots_.erase(at);
    return 1;
  }
  size_t count(uint16_t slot) const { return std::binary_search(slots_.begin(), slots_.end(), slot) ? 1 : 0; }
  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void clear() { slots_.clear(); }
  const_iterator begin() const { return slots_.begin(); }
  const_iterator end() const { return slots_.end(); }

private:
  std::vector<uint16_t> slots_;
};
