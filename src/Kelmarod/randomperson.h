// The choice of a random person type of a race, for the cheat keys and the chat line.
#pragma once

#include <cstdint>

// The id of a person type of the race chosen with the run-time generator among every row that
// is not a flyer and none of the ids 101, 3 and 4. With no such row the emergency save is made
// and 0 is answered (no person type).
int32_t PickRandomPersonType(int32_t race);
