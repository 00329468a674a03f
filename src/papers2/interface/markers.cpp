/*
 * Puts a tinted effect shot on the map to show where an order goes, and ends the one before it.
 * Both order markers first drop the remembered shot, then check the cell, add a new shot and store
 * it in the interface's OrderTargetMarker, which is null when nothing was added. The gathering
 * marker takes the same way to the shot table but is not remembered, so a later order does not end
 * it.
 */
#include "papers2/interface/markers.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "SGO/efects.h"
#include "SGO/efectsctrl.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

#include <cstdlib>

namespace {

constexpr int32_t kLowerLayer = 1;
constexpr int32_t kUpperLayer = 3;

// The last marker ends, when its slot still holds a marker (it may have ended on its own, and the
// slot been taken by another shot since).
void EndPreviousMarker(cGameOvl& ovl) {
  cShot* previous = ovl.OrderTargetMarker;
  ovl.OrderTargetMarker = nullptr;
  if (previous != nullptr && !previous->Removed() && previous->definition != nullptr &&
      previous->definition->Id == kOrderMarkerEffect)
    previous->Remove();
}

// A marker shot of the effect at the cell on the layer: this computer's own effect, as every
// interface effect is.
cShot* AddMarkerShot(int32_t effect, int32_t x, int32_t y, int32_t layer, int32_t p, int32_t q) {
  return gWorld.shots.AddOwnShot(x, y, effect, layer, p, q);
}

// Tints run from 0 to 255 as floats, not from 0 to 1.
void Colour(cShot& shot, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool spot) {
  shot.drawMode = 1;
  shot.tintR = spot ? 255.0f : static_cast<float>(r);
  shot.tintG = spot ? 255.0f : static_cast<float>(g);
  shot.tintB = spot ? 0.0f : static_cast<float>(b);
  shot.tintA = static_cast<float>(a);
}

} // namespace

bool IsSpotThing(int32_t thing) {
  switch (std::abs(thing)) {
  case 109:
  case 110:
  case 111:
  case 112:
  case 177:
  case 178:
  case 227:
    return true;
  default:
    return false;
  }
}

void ShowCellMarker(cGameOvl& ovl, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int32_t x, int32_t y, int32_t p,
                    int32_t q) {
  EndPreviousMarker(ovl);
  // Zero in either coordinate means the cursor cell, which may itself lie off the map, so the
  // bounds test has to follow.
  if (x == 0 || y == 0) {
    x = gWorld.mouseCellX;
    y = gWorld.mouseCellY;
  }
  if (!gWorld.mapa.IsInsideMap(x, y))
    return;
  const MapCell& cell = gWorld.mapa.Cell(x, y);
  const bool free = !(cell.fogged & 1) && cell.contents.occupant == 0;
  cShot* shot = AddMarkerShot(kOrderMarkerEffect, x, y, free ? kLowerLayer : kUpperLayer, p, q);
  ovl.OrderTargetMarker = shot;
  if (shot != nullptr)
    Colour(*shot, r, g, b, a, IsSpotThing(cell.Known().thing));
}

void ShowUnitMarker(cGameOvl& ovl, cUnit& unit, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int32_t p, int32_t q) {
  EndPreviousMarker(ovl);
  const int32_t x = unit.cellX, y = unit.cellY;
  if (!gWorld.mapa.IsInsideMap(x, y))
    return;
  const MapCell& cell = gWorld.mapa.Cell(x, y);
  cShot* shot = AddMarkerShot(kOrderMarkerEffect, x, y, (cell.fogged & 1) ? kUpperLayer : kLowerLayer, p, q);
  // Stored before the null test, so that a failed shot leaves no old pointer behind.
  ovl.OrderTargetMarker = shot;
  if (shot == nullptr)
    return;
  shot->flight.Attach(new cOrbitingTrackControler(&shot->flight, 0, &unit, true));
  // Only thing 177, of either sign, turns this marker yellow; on the other spot things it keeps
  // the caller's colour.
  Colour(*shot, r, g, b, a, std::abs(cell.contents.thing) == 177);
}

cShot* AddGatheringMarker(int32_t x, int32_t y) { return AddMarkerShot(kGatheringMarkerEffect, x, y, -1, 0, 0); }
