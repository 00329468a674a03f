// Map things (trees, rocks, doors, gates, containers) on the world's map, the per-cell lists of
// the shots lying on cells, and the small predicates that the passability tests share.
#pragma once

#include <cstdint>

class cMapa;
class cShot;
class cUnit;
struct MapCell;
struct sObjectDefinition;

// Thing ids index the 10000 object definitions.
constexpr int32_t kMaxThingId = 9999;

// The definition of a cell's thing value (either sign), or null for none or an id out of range.
const sObjectDefinition* ThingDefinition(int32_t thing);
// A thing whose definition is not passable.
bool IsBlockingThing(int32_t thing);
// A unit whose current animation record is not passable or is a unit.
bool IsBlockingOccupant(const cUnit& unit);
// Whether the cell's shot list counts a shot that may not be entered.
bool HasBlockingShot(const cMapa& map, const MapCell& cell);

// Whether a cell lies in the draw list's clip rectangle widened by one cell.
bool IsNearDrawRange(int32_t x, int32_t y);
// Clears ViewUnchangedFlag when the cell lies within one cell of the visible cell rectangle.
void ClearViewUnchangedNear(int32_t x, int32_t y);

// Damages the gate that covers a cell by the amount (check points of the simulation).
void DamageMapThing(int32_t x, int32_t y, int32_t amount);
// Breaks the container on a cell into one of its allowed outcomes.
void DestroyMapThing(int32_t x, int32_t y);
// Fells the trees and removes the things that the computer player may clear around a cell.
void ClearThingsInArea(int32_t x, int32_t y, int32_t r);
// Moves a shot from the list of its old cell to that of its new cell; newX -1 only removes it.
// A shot that finds no free block or a full list stays unlisted.
void UpdateShotCellLink(int32_t oldX, int32_t oldY, int32_t newX, int32_t newY, cShot* shot);
// Whether a building of the type may be placed with its footprint anchored at (x, y).
bool CanPlaceBuildingAt(int32_t x, int32_t y, int32_t buildingType, int32_t flags, int32_t owner);
