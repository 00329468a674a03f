// The zoom levels of the view, the centring of the view on a cell and the reset of its face.
#include "SGO/zoom.h"

#include "SGO/sgo.h"
#include "directx/display.h"
#include "utils/log.h"

#include <cstdio>

bool cZoom::IsValidZoom(int32_t width, int32_t height) {
  return height >= 10 && height <= 24 && height % 2 == 0 && width == 2 * height;
}

void cZoom::SetZoomLevel(int32_t width, int32_t height) {
  if (!IsValidZoom(width, height)) {
    char size[32];
    std::snprintf(size, sizeof(size), "%dx%d", width, height);
    LogWrite("mok.log", "Error:Invalid zoom (");
    LogWrite("mok.log", size);
    LogWrite("mok.log", ") requested\n");
    return;
  }
  tileWidth = width;
  tileHeight = height;
}

int32_t TileSizeForResolution() {
  if (gDisplay.Width == 800)
    return 32;
  if (gDisplay.Width == 1024)
    return 44;
  return 48;
}

void SGO::CenterMap(int32_t x, int32_t y) {
  viewOrigin[0] = x - visibleCells[0] / 2;
  const int32_t row = y - visibleCells[1] / 2;
  viewOrigin[1] = row >= 0 ? row - row % 8 : row - row % 8 - 8;
}

void SGO::ResetViewFace() {
  int32_t* face = viewRects[0];
  face[0] = 0;
  face[1] = 0;
  face[2] = gDisplay.Width;
  face[3] = gDisplay.Height;
  overlayCacheFlag = 0;
}
