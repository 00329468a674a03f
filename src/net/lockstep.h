// The lock step of a network game: tick T is made only with every computer's message of tick
// T-1, applied in computer order; then the tick is simulated, the creation requests run, a
// departed computer's units are removed, dead units' slots are freed once every computer has
// seen them dead, and a checksum of all units goes out with this computer's message of T.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace net {

// The local checksum of each tick made and not yet compared, by tick.
extern std::map<int32_t, uint32_t> gTickChecksums;
// Units of departed computers to remove, and slots to mark free, in the next step (at most
// 1,000 each).
extern std::vector<uint16_t> gDepartedUnits;
extern std::vector<uint16_t> gFreedSlots;
inline constexpr size_t kStepListLimit = 1000;

// The main loop's lock step: does work only in a running network game with a tick due, and
// then either waits (a message of T-1 missing) or makes the whole tick.
void NetGameStep();

// The checksum of every living unit's state (slots 1 to 999), each term also recorded as a
// check point.
uint32_t TickChecksum();

} // namespace net
