// The world's view mapping: map cells to screen pixels and back, where units are drawn (at a
// fixed scale in network games, so that every computer agrees), the cell nearest to a drawn
// point, and the world-side view operations (centring, the face reset).
#include "SGO/cellposition.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "directx/display.h"

#include <cmath>
#include <cstdlib>

// Gives 0 for a cell outside the map, so callers may pass any coordinates. A cell whose lowest
// fogged bit is set answers with its remembered height instead of its current one.
int32_t SGO::CellHeightLevel(int32_t x, int32_t y) const {
  if (!mapa.IsInsideMap(x, y))
    return 0;
  const MapCell& cell = mapa.Cell(x, y);
  int32_t level = (cell.fogged & 1) ? cell.rememberedTerrain.height : cell.terrain.height;
  mapa.TerrainCornerCode(x, y, level);
  // The mask keeps the level in 0 to 7, so the lift of 7 - level that callers compute is never
  // negative.
  return level & 7;
}

// Ignores terrain height: the constant 7 * q places every cell as if at level 0, whereas
// UnitScreenPosition uses the cell's own level.
void SGO::MapToScreen(int32_t x, int32_t y, int8_t subA, int8_t subB, float& outX, float& outY) const {
  const int32_t w = zoom.tileWidth, h = zoom.tileHeight, q = zoom.heightStep;
  const int32_t r = y - viewOrigin[1];
  float sx = 0, sy = 0;
  CellToViewPosition(w, h, subA, subB, sx, sy);
  outX = originX + static_cast<float>((x - viewOrigin[0]) * w + (r & 1) * h) + sx;
  outY = originY + static_cast<float>(r) * zoom.RowPitch() + static_cast<float>(7 * q) + sy;
}

// Works in two passes because the lift depends on the cell being sought: the first assumes level
// 3, the second repeats the search at the height of the cell found. If the first lands off the map
// the answer is 0, 0; the second result is not tested, so callers must check it before indexing
// cells.
void SGO::ScreenToMap(int32_t px, int32_t py, int32_t& outX, int32_t& outY) const {
  const int32_t w = zoom.tileWidth, h = zoom.tileHeight, q = zoom.heightStep;
  const float pitch = zoom.RowPitch();
  const auto x = static_cast<float>(px);
  // The cell whose diamond, lifted as a cell of the level is drawn, is nearest to the pixel (in
  // the diamond's own measure): rows overlap, so the two or three rows around the pixel compete.
  auto pass = [&](int32_t level, int32_t& cx, int32_t& cy) {
    // Undoes the lift: with q = 4, a level 3 cell is drawn 16 pixels lower than a level 7 one, so
    // 16 is taken off.
    const auto y = static_cast<float>(py - (7 - level) * q);
    const auto lastRow = static_cast<int32_t>(std::floor(y / pitch)) + 1;
    float best = 0;
    bool found = false;
    // A diamond of row r spans r * pitch to r * pitch + h. With pitch 9, h 16 and y 40, rows 2 to
    // 5 are tried.
    for (int32_t r = static_cast<int32_t>(std::floor((y - static_cast<float>(h)) / pitch)); r <= lastRow; ++r) {
      const int32_t shift = (r & 1) * h;
      // Floor, not a plain cast, so a pixel just left of column 0 gives -1 instead of 0.
      const auto c = static_cast<int32_t>(std::floor((x - static_cast<float>(shift)) / static_cast<float>(w)));
      const float centreX = static_cast<float>(c * w + shift + w / 2);
      const float centreY = static_cast<float>(r) * pitch + static_cast<float>(h) / 2.0f;
      // The measure is 1 on the diamond's edge: with w 32 and h 16, a pixel 8 across and 4 down
      // from the centre scores 0.5 + 0.5.
      const float d = std::fabs(x - centreX) / static_cast<float>(w / 2) +
                      std::fabs(y - centreY) / (static_cast<float>(h) / 2.0f);
      if (!found || d < best) {
        best = d;
        found = true;
        cx = viewOrigin[0] + c;
        cy = viewOrigin[1] + r;
      }
    }
  };
  int32_t cx = 0, cy = 0;
  pass(3, cx, cy);
  if (!mapa.IsInsideMap(cx, cy)) {
    outX = outY = 0;
    return;
  }
  pass(CellHeightLevel(cx, cy), outX, outY);
}

// The offsets a and b and the flight offsets are in units of a 32 by 16 tile and are subtracted,
// so positive values move the point left and up.
void SGO::UnitScreenPosition(const cUnit& unit, int32_t x, int32_t y, int8_t subA, int8_t subB, float a, float b,
                             float& outX, float& outY) const {
  const int32_t level = CellHeightLevel(x, y);
  float sx = 0, sy = 0;
  if (IsNetworkGame()) {
    FixedCellOffset(subA, subB, sx, sy);
    // Cell (3, 5) at level 2 gives 96 + 16 = 112 across and 45 + 20 = 65 down, before the offsets.
    outX = static_cast<float>(32 * x + 16 * (y & 1)) + sx;
    outY = static_cast<float>(9 * y + (7 - level) * 4) + sy;
    outX -= a + unit.flight.offsetX;
    outY -= b + unit.flight.height;
    return;
  }
  const int32_t w = zoom.tileWidth, h = zoom.tileHeight, q = zoom.heightStep;
  const int32_t r = y - viewOrigin[1];
  CellToViewPosition(w, h, subA, subB, sx, sy);
  outX = originX + static_cast<float>((x - viewOrigin[0]) * w + (r & 1) * h) + sx;
  outY = originY + static_cast<float>(r) * zoom.RowPitch() + static_cast<float>((7 - level) * q) + sy;
  outX -= (a + unit.flight.offsetX) * static_cast<float>(w) / 32.0f;
  outY -= (b + unit.flight.height) * static_cast<float>(h) / 16.0f;
}

// Descends from the unit's own cell to whichever neighbour is drawn closer, until none is. A bad
// slot or a unit without a soldier leaves all four outputs untouched, so callers must set them
// first.
void SGO::NearestScreenCell(int32_t slot, float a, float b, int32_t& cellX, int32_t& cellY, int32_t& offsetX,
                            int32_t& offsetY) const {
  if (slot < 0 || slot >= kUnitTableSlots)
    return;
  const cUnit& unit = objekty.units[slot];
  if (unit.soldier == nullptr)
    return;
  int32_t x = unit.cellX, y = unit.cellY;
  int8_t subA = 0, subB = 0;
  if (unit.GetUnitKind() == 2) {
    x = static_cast<int32_t>(unit.flight.x);
    y = static_cast<int32_t>(unit.flight.y);
    subA = static_cast<int8_t>(unit.flight.subX);
    subB = static_cast<int8_t>(unit.flight.subY);
  } else if (unit.offsetInUse != nullptr) {
    subA = static_cast<int8_t>(unit.offsetInUse->x);
    subB = static_cast<int8_t>(unit.offsetInUse->y);
  }
  float dx = 0, dy = 0;
  UnitScreenPosition(unit, x, y, subA, subB, a, b, dx, dy);
  auto distance = [&](int32_t cx, int32_t cy, float& cxPos, float& cyPos) {
    // Passing the negated flight offsets cancels their subtraction in UnitScreenPosition, leaving
    // the cell's own point.
    UnitScreenPosition(unit, cx, cy, 0, 0, -unit.flight.offsetX, -unit.flight.height, cxPos, cyPos);
    const float ex = dx - cxPos, ey = dy - cyPos;
    return ex * ex + ey * ey;
  };
  float centreX = 0, centreY = 0;
  float best = distance(x, y, centreX, centreY);
  for (;;) {
    bool found = false;
    int32_t bestX = x, bestY = y;
    float bestCentreX = centreX, bestCentreY = centreY;
    for (int dir = 0; dir < 8; ++dir) {
      MapCoord next;
      mapa.StepDirection(next, x, y, dir, 1);
      float nx = 0, ny = 0;
      const float d = distance(next.x, next.y, nx, ny);
      // Each accepted step must cut the squared distance by more than 0.02, so rounding cannot
      // make the walk swing between two equally near cells forever.
      if (d >= 0 && best >= 0 && d < best - 0.02f) {
        best = d;
        bestX = next.x, bestY = next.y;
        bestCentreX = nx, bestCentreY = ny;
        found = true;
      }
    }
    if (!found)
      break;
    x = bestX, y = bestY;
    centreX = bestCentreX, centreY = bestCentreY;
  }
  float ox = dx - centreX, oy = dy - centreY;
  if (!IsNetworkGame()) {
    // Local games divide the zoom out, so the offsets come back in the 32 by 16 tile units that
    // network games already use.
    ox /= static_cast<float>(zoom.tileWidth) / 32.0f;
    oy /= static_cast<float>(zoom.tileHeight) / 16.0f;
  }
  cellX = x;
  cellY = y;
  // The cast drops the fraction towards zero: -3.7 becomes -3.
  offsetX = static_cast<int32_t>(ox);
  offsetY = static_cast<int32_t>(oy);
}

void SGO::CenterMap(int32_t x, int32_t y) {
  zoom.CenterOn(x, y);
  zoom.Recompute();
}

void SGO::ResetViewFace() {
  // Points into viewRects itself, so the writes below change the stored rectangle.
  int32_t* face = viewRects[0];
  face[0] = 0;
  face[1] = 0;
  face[2] = gDisplay.Width;
  face[3] = gDisplay.Height;
  overlayCacheFlag = 0;
}
