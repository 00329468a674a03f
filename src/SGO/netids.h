// Network ids: the top four bits of a unit's network word name the computer that simulates it,
// the low 28 bits its slot when it was made; and a small registry of ids with its counter.
#pragma once

#include <cstdint>
#include <map>

// Keeps the low 28 bits of the value in the field and puts the local computer in the top four.
void SetLow28Bits(uint32_t& field, uint32_t value);

class NetIdRegistry {
public:
  // The next id of this computer (counter in the low 28 bits, the local computer on top), also
  // stored in out; the counter goes on by one.
  uint32_t NextNetId(uint32_t& out);
  // Enters the id with its value in map 0 or 1, replacing a value it held; the entry's value.
  uint32_t& RegisterNetId(int32_t map, uint32_t id, uint32_t value);
  // The value of the id in the map, 0 when it has none.
  uint32_t FindNetId(int32_t map, uint32_t id) const;
  void UnregisterNetId(int32_t map, uint32_t id);

  uint32_t Counter() const { return mCounter; }

private:
  std::map<uint32_t, uint32_t> mMaps[2];
  uint32_t mCounter = 1;
};

extern NetIdRegistry gNetIdRegistry;
