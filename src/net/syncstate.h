// The lost-synchronisation state of a network game: set while some computers' checksums of a
// tick differ from this one's, with the ids of those computers for the notice the frame shows.
#pragma once

#include <cstdint>
#include <set>

extern uint8_t gSyncLost;
extern std::set<int32_t> gSyncLostComputers;
