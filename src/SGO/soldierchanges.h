// The count of changes to the world's soldier list: raised whenever a unit joins or leaves a
// unit list, whenever a soldier takes another person row and whenever a property block's
// invisibility changes. The flyer scan of shots keeps its list of the listed flyers, and the
// game step's fading each unit's reading of its soldier's invisibility, while the count stays.
#pragma once

#include <cstdint>

extern uint32_t gSoldierChanges;

inline void NoteSoldierChange() { ++gSoldierChanges; }
