// What the computer player's target choice asks of a unit: whether it can fight at all.
#pragma once

#include <cstdint>

class cUnit;

// A soldier is armed when its current attack or any of its four attack values against a class
// of target is non-zero; a building when its type carries the armed flag (bit 0x800 of its tag)
// and it is finished or the construction is to be ignored; nothing else is armed.
bool IsArmed(const cUnit& unit, bool ignoreConstruction);
// Whether a building type carries the armed flag; false for an id outside the table.
bool IsArmedBuildingType(int32_t buildingType);
// Whether a is in hidden contact with b: one of b's hidden-contact records (the unseen melee
// attacker first, then the unseen blocker) names a, was stamped in the last 30 world updates,
// and a stands within a squared grid distance of 4 of b (a building by its position).
bool IsEngagedWith(const cUnit& a, const cUnit& b);
