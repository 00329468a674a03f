// The view as far as the world object and the cell position helpers read it: the tile metrics
// of the zoom level and the tracked unit. Scrolling, zooming and the view's saved form come
// with the view code.
#pragma once

#include "SGO/unithandle.h"

#include <cstdint>

struct cZoom {
  // A zoom (w, h) is valid for w = 2h and h even from 10 to 24.
  static bool IsValidZoom(int32_t width, int32_t height);
  // Switches to the tile size; an invalid one is logged and changes nothing.
  void SetZoomLevel(int32_t width, int32_t height);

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

// The tile width of the start zoom: 32 for a screen 800 pixels wide, 44 for 1024, 48 otherwise.
int32_t TileSizeForResolution();
