// The cells persons take beside buildings: the door and the cell in front of it, the exits of
// workers, and the free-cell search that placement and the computer player share. They read the
// map and change nothing.
#include "Kelmarod/doors.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "platform/runtimerandom.h"

#include <cstdlib>

namespace {

// Road terrain, which a door prefers to open onto.
bool IsRoad(const MapCell& cell) { return cell.terrainType == 11 || cell.terrainType == 12; }

struct Candidate {
  MapCoord door, front;
};

} // namespace

// The first facing that fails settles the answer, so a cell passes only after the map has accepted
// the type in facings 0 to 7.
bool IsCellFreeForType(const MapCoord& cell, int32_t personType) {
  for (uint8_t dir = 0; dir < 8; ++dir)
    if (!gWorld.mapa.CanPlaceSoldierTypeAt(cell.x, cell.y, personType, dir))
      return false;
  return true;
}

bool FindFreeCellNear(int32_t x, int32_t y, int32_t radius, int32_t personType, MapCoord& out) {
  // out doubles as the walking position, so after a failed search it names the last cell tried and
  // not a usable place. Callers must test the result before using it.
  out = {x, y};
  if (IsCellFreeForType(out, personType))
    return true;
  // With radius 3 the legs are 2, 2, 2 and 1 steps: seven border cells, eight with the start. The
  // last leg is one step shorter because its final step would return to the start cell, which has
  // been tested already. With radius 1 or less no leg runs and the start cell alone decides.
  const struct {
    int dir;
    int32_t steps;
  } legs[] = {{kDirNW, radius - 1}, {kDirNE, radius - 1}, {kDirSE, radius - 1}, {kDirSW, radius - 2}};
  for (const auto& leg : legs)
    for (int32_t i = 0; i < leg.steps; ++i) {
      gWorld.mapa.Step(out, out.x, out.y, leg.dir, 1);
      if (IsCellFreeForType(out, personType))
        return true;
    }
  return false;
}

namespace {

// The door offsets of the type, as signed bytes: x along the south-west face (positive toward
// north-west), y along the south-east face (positive toward north-east).
int32_t DoorX(const cBuildingType& type) { return static_cast<int8_t>(type.DoorLT); }
// The cast matters for offsets stored as large unsigned bytes: 0xFE is read as -2, which
// OneAxisDoor turns into two steps the opposite way.
int32_t DoorY(const cBuildingType& type) { return static_cast<int8_t>(type.DoorRT); }

// The door of a type with an offset on one axis only.
MapCoord OneAxisDoor(const MapCoord& anchor, int32_t doorX, int32_t doorY) {
  // The sign picks the direction and the magnitude the number of steps. The axis whose offset is 0
  // contributes a walk of no steps, so one formula serves both faces.
  const MapCoord along = gWorld.mapa.StepDirection(anchor, doorY >= 0 ? kDirNE : kDirSW, std::abs(doorY));
  return gWorld.mapa.StepDirection(along, doorX >= 0 ? kDirNW : kDirSE, std::abs(doorX));
}

} // namespace

// Finds a door and the cell d steps in front of it, with 0 meaning 3. A fixed door from the type
// wins; otherwise three searches run, from the most preferred kind of place to the least. On
// failure front is {0, 0} and door holds the anchor or the last cell tried.
bool cHouse::GetDoorCell(int32_t personType, MapCoord& door, MapCoord& front, int32_t d) const {
  front = {0, 0};
  if (d == 0)
    d = 3;
  const MapCoord anchor{unit != nullptr ? unit->cellX : 0, unit != nullptr ? unit->cellY : 0};
  door = anchor;
  if (buildingType == nullptr || unit == nullptr)
    return false;
  const int32_t doorX = DoorX(*buildingType), doorY = DoorY(*buildingType);
  // Exactly one offset is set, so the type fixes the door. With offsets 0 and 2 and d 3, the door
  // is two steps north-east of the anchor and the front three steps south-east of the door.
  // Neither cell is tested for standing here, so true does not mean that the front is free. Two
  // zeros or two set offsets go on to the search.
  if ((doorX == 0) != (doorY == 0)) {
    door = OneAxisDoor(anchor, doorX, doorY);
    front = gWorld.mapa.StepDirection(door, doorX == 0 ? kDirSE : kDirSW, d);
    return true;
  }

  // The footprint comes from the animation shown at the moment, so the searched faces follow the
  // current picture. Without one the building counts as a single cell.
  const sObjectDefinition* shown = unit->CurrentAnimation();
  const int32_t w = shown != nullptr ? shown->Size_LT : 1;
  const int32_t h = shown != nullptr ? shown->Size_RT : 1;
  const cMapa& map = gWorld.mapa;
  auto stands = [&](const MapCoord& c) { return map.CanStandAt(c.x, c.y, personType); };

  // The middles of the four faces, south-east, south-west, north-east, north-west.
  Candidate middles[4];
  middles[0].door = gWorld.mapa.StepDirection(anchor, kDirNE, h / 2);
  middles[0].front = gWorld.mapa.StepDirection(middles[0].door, kDirSE, d);
  middles[1].door = gWorld.mapa.StepDirection(anchor, kDirNW, w / 2);
  middles[1].front = gWorld.mapa.StepDirection(middles[1].door, kDirSW, d);
  middles[2].door = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(anchor, kDirNE, h - 1), kDirNW, w / 2);
  middles[2].front = gWorld.mapa.StepDirection(middles[2].door, kDirNE, d);
  middles[3].door = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(anchor, kDirNW, w - 1), kDirNE, h / 2);
  middles[3].front = gWorld.mapa.StepDirection(middles[3].door, kDirNW, d);
  // First choice: a front on a road where the person can stand. The door cell itself is not tested
  // in this pass.
  for (const Candidate& c : middles)
    if (stands(c.front) && IsRoad(map.Cell(c.front.x, c.front.y))) {
      door = c.door;
      front = c.front;
      return true;
    }
  // Second choice: the terrain no longer matters, but now the door must be standable as well as
  // the front.
  for (const Candidate& c : middles)
    if (stands(c.door) && stands(c.front)) {
      door = c.door;
      front = c.front;
      return true;
    }

  // Every cell of each face in turn: start, cells, step along, outward.
  const struct {
    MapCoord start;
    int32_t cells;
    int along, outward;
  } faces[] = {
      {anchor, h - 1, kDirNE, kDirSE},
      {anchor, w - 1, kDirNW, kDirSW},
      {gWorld.mapa.StepDirection(anchor, kDirNW, w - 1), h - 1, kDirNE, kDirNW},
      {gWorld.mapa.StepDirection(anchor, kDirNE, h - 1), w - 1, kDirNW, kDirNE},
  };
  // The door cells tried below lie in the building's own footprint, so its slot is passed to be
  // ignored there. The front cell gets the ordinary test.
  const int32_t self = static_cast<int32_t>(unit->slotIndex);
  for (const auto& face : faces) {
    MapCoord cell = face.start;
    // The count is one less than the side, so the far corner of a face is left out; a side of 1
    // gives no cells at all.
    for (int32_t i = 0; i < face.cells; ++i) {
      if (i > 0)
        cell = gWorld.mapa.StepDirection(cell, face.along, 1);
      door = cell;
      if (!map.CanStandAtIgnoring(cell.x, cell.y, personType, self))
        continue;
      const MapCoord out = gWorld.mapa.StepDirection(cell, face.outward, d);
      if (stands(out)) {
        front = out;
        return true;
      }
    }
  }
  return false;
}

// Gives three places to leave by. A fixed door yields the front cell and its two neighbours
// parallel to the face, none of them tested for standing. A searched door yields the same front
// three times, and on failure three times {0, 0}.
bool cHouse::GetExitCells(int32_t personType, MapCoord& door, MapCoord (&exits)[3], int32_t d) const {
  if (d == 0)
    d = 3;
  if (buildingType != nullptr && unit != nullptr) {
    const int32_t doorX = DoorX(*buildingType), doorY = DoorY(*buildingType);
    if ((doorX == 0) != (doorY == 0)) {
      door = OneAxisDoor({unit->cellX, unit->cellY}, doorX, doorY);
      const MapCoord p = gWorld.mapa.StepDirection(door, doorX == 0 ? kDirSE : kDirSW, d);
      exits[0] = p;
      exits[1] = gWorld.mapa.StepDirection(p, doorX == 0 ? kDirSW : kDirNW, 1);
      exits[2] = gWorld.mapa.StepDirection(p, doorX == 0 ? kDirNE : kDirSE, 1);
      return true;
    }
  }
  MapCoord front;
  const bool found = GetDoorCell(personType, door, front, d);
  exits[0] = exits[1] = exits[2] = front;
  return found;
}

// On failure exit keeps its former value, though door may have been overwritten, and no random
// number is drawn. With a searched door the draw still happens but cannot change the result.
bool cHouse::GetRandomExitCell(int32_t personType, MapCoord& door, MapCoord& exit, int32_t d) const {
  MapCoord exits[3];
  if (!GetExitCells(personType, door, exits, d))
    return false;
  exit = exits[RuntimeRand() % 3];
  return true;
}
