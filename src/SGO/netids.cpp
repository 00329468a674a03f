// The network ids of units and the id registry.
#include "SGO/netids.h"

#include "SGO/netobjectcreation.h"

NetIdRegistry gNetIdRegistry;

namespace {
constexpr uint32_t kLowBits = 0x0FFFFFFFu;
// A map number outside 0 and 1 takes map 1, so no call reaches outside the two.
int32_t MapIndex(int32_t map) { return map == 0 ? 0 : 1; }
} // namespace

void SetLow28Bits(uint32_t& field, uint32_t value) { field = (value & kLowBits) | (gLocalComputerId & 15u) << 28; }

uint32_t NetIdRegistry::NextNetId(uint32_t& out) {
  out = (mCounter & kLowBits) | (gLocalComputerId & 15u) << 28;
  ++mCounter;
  return out;
}

uint32_t& NetIdRegistry::RegisterNetId(int32_t map, uint32_t id, uint32_t value) {
  uint32_t& entry = mMaps[MapIndex(map)][id];
  entry = value;
  return entry;
}

uint32_t NetIdRegistry::FindNetId(int32_t map, uint32_t id) const {
  const std::map<uint32_t, uint32_t>& entries = mMaps[MapIndex(map)];
  auto found = entries.find(id);
  return found != entries.end() ? found->second : 0;
}

void NetIdRegistry::UnregisterNetId(int32_t map, uint32_t id) { mMaps[MapIndex(map)].erase(id); }
