// The view as far as the world object and the cell position helpers read it: the tile metrics
// of the zoom level and the tracked unit. Scrolling, zooming and the view's saved form come
// with the view code.
#pragma once

#include "SGO/unithandle.h"

#include <cstdint>

struct cZoom {
  int32_t tileWidth = 32;  // W = 2H
  int32_t tileHeight = 16; // H, 10 to 24
  UnitHandle trackedUnit;
  int32_t counterA = 1;
  int32_t counterB = 1;
  // The cell the view was last centred on.
  int32_t centreX = 0;
  int32_t centreY = 0;

  void CenterOn(int32_t x, int32_t y) { centreX = x, centreY = y; }
};
