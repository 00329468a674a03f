// Buildings that are only the shell of a unit: once finished, the game tick replaces such a
// building by a flying soldier that rises out of its debris, or by an effect whose end makes the
// unit. Everything here runs on every computer: the debris come from the building's own
// generator, and in a network game the view's scale and the console player's remembered terrain
// are not read.
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/unitsteps.h"

namespace {

using unitsteps::Footprint;

constexpr int32_t kDebrisFirst = 107;
constexpr int32_t kDebrisKinds = 3;
constexpr int32_t kNestEffect = 42;
constexpr int32_t kSummoningEffect = 91;

// The centre of the footprint: half its height along north-east, then half its width along
// north-west (a negative side steps the other way).
MapCoord FootprintCentre(MapCoord anchor, int32_t w, int32_t h) {
  return gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(anchor, 0, h / 2), 6, w / 2);
}

int32_t ViewTileWidth() { return gWorld.IsNetworkGame() ? cZoom::kBaseTileWidth : gWorld.zoom.tileWidth; }

// The corner code of a cell's terrain; a network game reads the live terrain, which every
// computer has alike, not what its console player remembers of it.
int32_t CornerCode(MapCoord at) {
  int32_t level = 0;
  const cMapa& map = gWorld.mapa;
  return gWorld.IsNetworkGame() ? map.TerrainCornerCodeLive(at.x, at.y, level)
                                : map.TerrainCornerCode(at.x, at.y, level);
}

int32_t OwnerIndex(const cUnit& building) {
  const cPlayer* owner = building.building->Owner();
  return owner != nullptr ? owner->ID : -1;
}

int32_t OwnerTag(int32_t player) { return static_cast<int32_t>(static_cast<uint32_t>(player) << 16); }

// One edge of the debris walk: at each stop a shot of the definition with a random sub-cell
// offset, then one or two cells on along the edge.
void DebrisEdge(cUnit& building, int32_t definition, MapCoord at, int32_t dir, int32_t stops) {
  for (int32_t i = 0; i < stops; ++i) {
    const int32_t offsetX = (building.NextRandom() & 127) - 64;
    const int32_t offsetY = (building.NextRandom() & 127) - 64;
    gWorld.shots.AddShot(at.x, at.y, definition, at.x, at.y, offsetX, offsetY, 0, 0, 1, -1, 1);
    at = gWorld.mapa.StepDirection(at, dir, (building.NextRandom() & 1) + 1);
  }
}

// The building breaks into debris along its four edges and a soldier of the person type rises
// from its centre to the flight altitude.
void TurnIntoFlyingSoldier(cUnit& building, int32_t personType) {
  if (building.building == nullptr)
    return;
  int32_t w = 0, h = 0;
  Footprint(building, w, h);
  const MapCoord anchor{building.cellX, building.cellY};
  const int32_t debris = kDebrisFirst + building.NextRandom() % kDebrisKinds;
  DebrisEdge(building, debris, anchor, 0, h);
  DebrisEdge(building, debris, gWorld.mapa.StepDirection(anchor, 6, 1), 6, w - 2);
  DebrisEdge(building, debris, gWorld.mapa.StepDirection(anchor, 6, w), 0, h);
  DebrisEdge(building, debris, gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(anchor, 0, h), 6, 1), 6, w - 2);
  const MapCoord centre = FootprintCentre(anchor, w, h);
  const int32_t player = OwnerIndex(building);
  building.Remove();

  const int32_t slot = gWorld.objekty.CreateUnit(centre.x, centre.y, personType, player, 0, 0, 0, nullptr, 0);
  if (slot == 0)
    return;
  cUnit& unit = gWorld.objekty.units[slot];
  cPrimyLet& flight = unit.flight;
  flight.height = static_cast<float>((CornerCode(anchor) - CornerCode(centre)) * 4 + 20);
  flight.offsetX = static_cast<float>(ViewTileWidth() * 5) / 32.0f;
  flight.stopHeight = cMapa::FlightAltitudeAt(centre.x, centre.y);
  flight.climb = 10.0f;
  // The two drop flags stay set until the world update has lifted the soldier.
  unit.behaviour.SetDropFlags(1);
  const cPlayer* owner = unit.GetOwner();
  const bool computer = owner != nullptr && owner->Control.flag != 0;
  unit.behaviour.SetMode(computer ? 0 : 1);
  unit.behaviour.SetRestoreUsePolicy(computer ? 1 : 2);
  gWorld.mapa.MarkFootprintCell(centre.x, centre.y, slot, true);
}

} // namespace

void cUnit::BuildingDestroyedShots() { TurnIntoFlyingSoldier(*this, 2); }

void cUnit::BuildingDestroyedShots2() { TurnIntoFlyingSoldier(*this, 21); }

void cUnit::BuildingDestroyedShots3() {
  if (building == nullptr)
    return;
  int32_t w = 0, h = 0;
  Footprint(*this, w, h);
  const MapCoord anchor{cellX, cellY};
  const MapCoord centre = FootprintCentre(anchor, w, h);
  const int32_t player = OwnerIndex(*this);
  Remove();
  cShot* shot =
      gWorld.shots.AddShot(centre.x, centre.y, kNestEffect, centre.x, centre.y, 6, 0, 0, 0, 1, -1, 1);
  if (shot == nullptr)
    return;
  shot->tag = OwnerTag(player);
  shot->flight.height = static_cast<float>((CornerCode(anchor) - 7) * 4 + (7 - CornerCode(centre)) * 4 + 3);
  shot->flight.climb = static_cast<float>(ViewTileWidth() * 20) / 32.0f;
}

void cUnit::BuildingDestroyedShots4() {
  if (building == nullptr)
    return;
  int32_t w = 0, h = 0;
  Footprint(*this, w, h);
  const MapCoord centre = FootprintCentre({cellX, cellY}, w, h);
  const int32_t player = OwnerIndex(*this);
  Remove();
  // The shot system makes the unit of the tag's owner when the effect ends.
  cShot* shot =
      gWorld.shots.AddShot(centre.x, centre.y, kSummoningEffect, centre.x, centre.y, 5, 0, 5, 0, 1, -1, 1);
  if (shot != nullptr)
    shot->tag = OwnerTag(player);
}
