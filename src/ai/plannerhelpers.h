// Small operations of the strategic planner: distances on the grid, the hostile strength around
// a cell, the nearest block of a kind of resource, clearing a building site of the player's own
// units, and whether a cell can be reached from a town. They run inside the computer-player tick
// on every computer alike.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

class cPlayer;
class cTown;
class cUnit;

// A building's anchor cell, any other unit's own cell.
MapCoord UnitCell(const cUnit& unit);
// The unit whose slot a cell of the map holds; none outside the map.
cUnit* UnitOnCell(int32_t x, int32_t y);
// The unit leaves its orders and steps away from the cell to the distance (order 26).
void SendAwayFrom(cUnit& unit, MapCoord from, int32_t distance);
// Bit j - 1 for every player slot j from 1 whose relation to the player is hostile.
uint32_t HostileSlotMask(const cPlayer* player);

// The squared grid distance of two cells (GridDelta's steps), summed in 32 bits, as a float.
float PositionDistanceSq(MapCoord a, MapCoord b);
// The same for two units: a building at its anchor cell, any other unit at its own cell.
float UnitDistanceSq(const cUnit& a, const cUnit& b);

// The attack of the player's enemies on the square of cells within radius + 1 (truncated) of the
// cell, inside the planner's margin: a hostile soldier adds its current attack and its attack on
// humans, a hostile armed building its type's attack. A unit is counted on every cell it covers.
int32_t SumHostileStrengthInSquare(int32_t x, int32_t y, float radius, const cPlayer* player);

// The block of the resource grid holding the value that is nearest to the cell's block (blocks
// counted along rows and columns; the first in row order of equal ones), out its first cell
// ((0, 0) when none is). True when that block's column is not 0.
bool FindNearestResourceBlock(int32_t x, int32_t y, MapCoord& out, uint8_t value);

// Whether a building of the type anchored at (x, y) can go up now: 0 the footprint is free, 1 it
// is blocked (or a water building's site touches no land), 2 units are in the way. The player's
// own idle soldiers on the footprint are sent out of it (the result is then 2); a soldier with
// orders gives 2 at once and nobody moves.
int32_t ClearBuildSite(int32_t x, int32_t y, int32_t buildingType, const cPlayer* player);
// Sends the player's soldiers on the width x height rectangle centred on the cell away from it,
// to the distance given.
void ClearAreaAround(int32_t x, int32_t y, int32_t width, int32_t height, int32_t distance, const cPlayer* player);

// Whether a land unit could walk from the town (the cell below its hall, or below its first house
// when the hall is gone) to the cell: the same region, or a route between the two regions that
// is valid or has waypoints.
bool IsCellReachableFromTown(MapCoord cell, const cTown* town);

// Whether a hostile armed soldier stands within 20 cells of the cell (squared distance below
// 400), or a hostile armed building within twice its sight radius plus 4.
bool IsCellThreatened(const cPlayer& player, MapCoord cell);

// Whether the building type is a mine (either mine bit) or a storehouse (tag 0x200).
bool IsMineOrStorehouseType(int32_t buildingType);

// Whether this computer simulates the player.
bool IsLocalComputerPlayer(const cPlayer* player);
