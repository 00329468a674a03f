// The queries that the placement of buildings, walls and map objects shares: who owns a unit,
// the cell line of a wall, the footprint of a building type around a cell, and the rules for a
// free cell and for a site near the player's or a town's buildings. The network creation runs
// them on every computer, so they measure the grid in integers and single-precision floats only,
// and visit the buildings newest first.
#pragma once

#include "Kelmarod/gameovl.h"
#include "SGO/mapcoord.h"

#include <cstdint>
#include <vector>

class cMapa;
class cPlayer;
class cTown;
class cUnit;

// The smallest number of records a wall line keeps room for.
inline constexpr size_t kCellLineMinimumRecords = 50;

// Whether the unit of slot id (1 to 999; any other id is no unit) is alive and either a soldier
// of the local player that is not thrown through the air, or a building of a town of the local
// player.
bool IsUnitOwnedByLocalPlayer(int32_t id);

// The wall line from (x0, y0) to (x1, y1): a Bresenham walk on the grid's two diagonal axes, one
// record per cell with the direction of the step to the next (0, 2, 4 or 6), -1 on the last. The
// major axis steps every time, the minor one as the error says. False with no records when a step
// leaves the map. The line keeps at least 50 records of room and doubles its room whenever its
// count reaches the room less one.
bool BuildCellLine(std::vector<WallPlanCell>& line, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// A building's footprint around the cell pointed at: a diamond of rows x cells (the Size_LT and
// Size_RT of the finished building's object definition) anchored at its bottom corner. The anchor
// is the centre moved rows / 2 steps down-right, then cells / 2 steps down-left; the footprint's
// cells are the anchor moved i steps up-left and j up-right (0 <= i < rows, 0 <= j < cells). Every
// run of steps is clamped to the map.
struct BuildingFootprint {
  int32_t rows = 0;
  int32_t cells = 0;
  MapCoord anchor;
  MapCoord right; // the anchor moved cells steps up-right
  MapCoord top;   // the right corner moved rows steps up-left
  MapCoord left;  // the anchor moved rows steps up-left
};
BuildingFootprint FootprintAround(int32_t x, int32_t y, int32_t rows, int32_t cells);
// The footprint of a building type around a cell; a type without a row or a finished object
// definition has an empty footprint anchored at the cell.
BuildingFootprint FootprintOfType(int32_t x, int32_t y, int32_t type);

// 0 when a map object that is not a building may stand on the cell, else 3: blocked in the
// one-cell margin of the map, on swamp and water, under a wall, under a thing that no building
// may cover (and the two deposits, and things of kinds 4 and 5), and under a soldier or a
// building. A plain object kept in a unit slot does not block.
int32_t TestFreeCell(int32_t x, int32_t y);

// Whether one of the four outline corners of the type's footprint around (x, y) lies within the
// reach of a building of the town at that index of the town table: the corner's distance,
// truncated, at most twice the building's sight radius.
bool TestBuildingFootprint(int32_t x, int32_t y, int32_t type, int32_t townIndex);

// Whether a building of a town owned by the player of that index lies near the cell: its squared
// distance at most four times the square of the building's sight radius.
bool IsNearOwnBuilding(int32_t x, int32_t y, int32_t playerIndex);

// The flags of TestBuildCell.
inline constexpr int32_t kSiteIgnoreSoldiers = 1;  // soldiers in the cell do not count
inline constexpr int32_t kSiteBlockDeposits = 2;   // deposit cells are blocked
inline constexpr int32_t kSiteSkipUncovered = 4;   // the cell need not be uncovered
inline constexpr int32_t kSiteAnySoldierBlocks = 8; // the owner's soldiers block too
inline constexpr int32_t kSiteComputerMayCover = 16; // a thing must let the computer player build over it

// One cell of a building's footprint for a building type (0: the type chosen for placement) and
// its owner: 0 it may be built on, 1 too but a thing that units cannot pass makes way for it, 3
// blocked, 4 free but for a soldier of the owner, who is given in occupant (may be null; null
// for every other result). The map keeps margins of 3 columns on the left, 4 on the right, 11
// rows at the top and 20 at the bottom free of buildings.
int32_t TestBuildCell(int32_t x, int32_t y, int32_t type, const cPlayer* owner, cUnit** occupant, int32_t flags);
// The same test on the cells of another map than the world's (its units are still the world's).
int32_t TestBuildCell(const cMapa& map, int32_t x, int32_t y, int32_t type, const cPlayer* owner, cUnit** occupant,
                      int32_t flags);

// Whether a water building whose footprint is anchored at (ax, ay) touches land: two cells of the
// ring just outside its footprint are neither swamp nor water.
bool BuildSiteTouchesLand(int32_t type, int32_t ax, int32_t ay);

// The town that a building of the type centred on (x, y) joins: the town of the nearest own
// building that has one of the site's outline corners within twice its sight radius (a mine:
// however far; without one, the player's last town of the table). The candidates are the town's
// live houses in slot order when a town is given, else the player's buildings newest first; the
// first of equal distances wins. With flag 1 buildings whose row tag has 0x800 are left out. The
// player null is the console player; distance (may be null) receives the best distance, 0 when
// none was taken. A type of 0 gives null and writes nothing.
cTown* CheckBuildSiteRules(int32_t x, int32_t y, int32_t type, const cPlayer* player, float* distance,
                           const cTown* town, int32_t flags);
