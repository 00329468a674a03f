// The count of changes to the world's soldier list: raised whenever a unit joins or leaves a
// unit list and whenever a soldier takes another person row. The flyer scan of shots keeps its
// list of the listed flyers while the count stays.
#pragma once

#include <cstdint>

extern uint32_t gSoldierChanges;

inline void NoteSoldierChange() { ++gSoldierChanges; }
