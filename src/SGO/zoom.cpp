// The view's zoom levels and the operations that place it: the face, zooming around the centre,
// around a screen place or around the mouse, centring on a cell, the clamp to the map, the
// unit tracking with its sub-pixel rests, and the saved form of the zoom.
#include "SGO/zoom.h"

#include "Kelmarod/game.h"
#include "SGO/cellposition.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "platform/video/d3dtypes.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/serialarchive.h"

#include <cstdio>

namespace {

// r rem s with the sign of r, as the view aligns its first row.
int32_t AlignUp(int32_t row, int32_t step) {
  // A step of 0 comes from a height without an entry in the zoom table; returning here avoids a
  // remainder by zero.
  if (step == 0)
    return row;
  // The remainder takes the sign of the row. With step 8, row 13 leaves 5 and moves to 16, row -8
  // stays, and row -3 leaves -3 and moves to 8.
  const int32_t r = row % step;
  return r != 0 ? row + step - r : row;
}

} // namespace

SGO& cZoom::World() const { return world != nullptr ? *world : gWorld; }

bool cZoom::IsValidZoom(int32_t width, int32_t height) {
  return height >= 1 && height <= 24 && width == 2 * height && RowStepFor(height) != 0;
}

int32_t cZoom::RowStepFor(int32_t height) {
  return height >= 10 && height <= 24 && height % 2 == 0 ? 8 : 0;
}

int32_t cZoom::BottomMarginFor(int32_t height) { return RowStepFor(height) != 0 ? 16 : 0; }

int32_t cZoom::FilterFor(int32_t height) { return height <= 12 || height >= 22 ? 2 : 1; }

// The half tile is a whole division, the sixteenth is not: height 16 gives 1 + 8 = 9 pixels,
// height 10 gives 0.625 + 5 = 5.625.
float cZoom::RowPitch() const { return static_cast<float>(tileHeight) / 16.0f + static_cast<float>(tileHeight / 2); }

bool cZoom::RefuseInvalid(int32_t width, int32_t height) const {
  if (IsValidZoom(width, height))
    return false;
  char size[32];
  std::snprintf(size, sizeof(size), "%dx%d", width, height);
  LogWrite("mok.log", "Error:Invalid zoom (");
  LogWrite("mok.log", size);
  LogWrite("mok.log", ") requested\n");
  return true;
}

// The filter is chosen from tileHeight, so the new metrics must be set before this is called. The
// choice is also kept in magFilter and minFilter.
void cZoom::SendFilters(bool withAddressing) {
  RenderTarget& target = gDisplay.BackBuffer;
  if (withAddressing) {
    target.SetTextureStageStateCached(0, platform::D3DTSS_ADDRESSU, platform::D3DTADDRESS_CLAMP);
    target.SetTextureStageStateCached(0, platform::D3DTSS_ADDRESSV, platform::D3DTADDRESS_CLAMP);
  }
  const int32_t filter = FilterFor(tileHeight);
  magFilter = minFilter = filter;
  target.SetTextureStageStateCached(0, platform::D3DTSS_MAGFILTER, static_cast<uint32_t>(filter));
  target.SetTextureStageStateCached(0, platform::D3DTSS_MINFILTER, static_cast<uint32_t>(filter));
}

// Derives the cell counts and the pixel base from the current tile metrics, so it must run again
// after each change of them. At zoom (32, 16) a face of 800 by 600 gives 800 / 32 + 2 = 27 columns
// and 600 / 9 + 20 = 86 rows, and the base lies 16 pixels left of the face and 32 + 16 = 48 above
// it. The origin returns to the base, which drops any scroll within a tile.
void cZoom::SetFace(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  SGO& w = World();
  int32_t* face = w.viewRects[0];
  face[0] = left;
  face[1] = top;
  face[2] = right;
  face[3] = bottom;
  w.visibleCells[0] = (right - left) / tileWidth + 2;
  w.visibleCells[1] = (bottom - top) / (tileHeight / 2 + 1) + 20;
  w.baseX = left - tileWidth / 2;
  w.baseY = top - 8 * heightStep - tileHeight;
  w.originX = static_cast<float>(w.baseX);
  w.originY = static_cast<float>(w.baseY);
  w.overlayCacheFlag = 0;
  Recompute();
}

void cZoom::ApplyZoom(int32_t width, int32_t height) {
  if (RefuseInvalid(width, height))
    return;
  SGO& w = World();
  // The first cell is turned into the centre cell while the old counts still hold; SetFace
  // replaces them, and the new halves are taken off again below.
  w.viewOrigin[0] += w.visibleCells[0] / 2;
  w.viewOrigin[1] += w.visibleCells[1] / 2;
  tileWidth = width;
  tileHeight = height;
  // The other two metrics follow from the height: 16 gives a step of 4 and a depth of 20, 24 gives
  // 6 and 30.
  heightStep = height / 4;
  tileDepth = heightStep + height;
  SendFilters(true);
  w.cachedViewPosition[0] = -9999;
  const int32_t* face = w.viewRects[0];
  SetFace(face[0], face[1], face[2], face[3]);
  w.viewOrigin[0] -= w.visibleCells[0] / 2;
  w.viewOrigin[1] = AlignUp(w.viewOrigin[1] - w.visibleCells[1] / 2, GetRowStep());
  Recompute();
  w.overlayCacheFlag = 0;
}

void cZoom::SetZoomLevel(int32_t width, int32_t height) {
  if (RefuseInvalid(width, height))
    return;
  SGO& w = World();
  // The centre cell and its screen place are taken before ApplyZoom, which changes both the
  // metrics and the counts they depend on.
  const int32_t cx = w.viewOrigin[0] + w.visibleCells[0] / 2;
  const int32_t cy = w.viewOrigin[1] + w.visibleCells[1] / 2;
  // The centre cell keeps the screen place it had before the zoom.
  float beforeX = 0, beforeY = 0;
  w.MapToScreen(cx, cy, 0, 0, beforeX, beforeY);
  ApplyZoom(width, height);
  float px = 0, py = 0;
  w.MapToScreen(cx, cy, 0, 0, px, py);
  // The origin is the base moved by the difference between the old and the new place. Both places
  // are cut to whole pixels, so the view does not land between pixels.
  w.originX = static_cast<float>(w.baseX - static_cast<int32_t>(px) + static_cast<int32_t>(beforeX));
  w.originY = static_cast<float>(w.baseY - static_cast<int32_t>(py) + static_cast<int32_t>(beforeY));
  Normalize();
  Recompute();
  w.overlayCacheFlag = 0;
  // The tracked position is measured in pixels of the current zoom. Without a fresh start, the
  // next FollowTrackedUnit would take the change of scale for a movement of the unit and make the
  // view jump.
  if (trackedUnit.IsValid()) {
    TrackedWorldPosition(trackedLastX, trackedLastY);
    trackedRestX = trackedRestY = 0;
  }
}

void cZoom::SetZoom(int32_t width, int32_t height) {
  if (RefuseInvalid(width, height))
    return;
  SGO& w = World();
  const bool modal = gGame.ModalState != 0;
  const auto mouseX = static_cast<float>(static_cast<int32_t>(gMouseX));
  const auto mouseY = static_cast<float>(static_cast<int32_t>(gMouseY));
  float px = 0, py = 0;
  w.MapToScreen(w.mouseCellX, w.mouseCellY, 0, 0, px, py);
  // The mouse point is held as a fraction of the tile, which survives the change of size: 10
  // pixels into a tile 32 wide is 0.3125, and at width 48 that is 15 pixels. In a modal state the
  // middle of the mouse cell is used instead.
  float fx = 0.5f, fy = 0.5f;
  if (!modal) {
    fx = (mouseX - px) / static_cast<float>(tileWidth);
    fy = (mouseY - py) / static_cast<float>(tileHeight);
  }
  ApplyZoom(width, height);
  w.MapToScreen(w.mouseCellX, w.mouseCellY, 0, 0, px, py);
  const auto placedX = static_cast<int32_t>(static_cast<float>(tileWidth) * fx + px);
  const auto placedY = static_cast<int32_t>(static_cast<float>(tileHeight) * fy + py);
  if (!modal) {
    w.originX = static_cast<float>(w.baseX - placedX) + mouseX;
    w.originY = static_cast<float>(w.baseY - placedY) + mouseY;
  } else {
    w.originX = static_cast<float>(gDisplay.Width / 2 - placedX + w.baseX);
    w.originY = static_cast<float>(gDisplay.Height / 2 - placedY + w.baseY);
  }
  Normalize();
  Recompute();
  w.overlayCacheFlag = 0;
  if (trackedUnit.IsValid()) {
    TrackedWorldPosition(trackedLastX, trackedLastY);
    trackedRestX = trackedRestY = 0;
  }
}

void cZoom::CenterOn(int32_t x, int32_t y) {
  SGO& w = World();
  // The shift at the end is counted from the base, so the cell's place has to be measured with the
  // origin on the base.
  w.originX = static_cast<float>(w.baseX);
  w.originY = static_cast<float>(w.baseY);
  w.viewOrigin[0] = x - w.visibleCells[0] / 2;
  const int32_t r = y - w.visibleCells[1] / 2;
  // Rounds down to a block of 8 rows: 13 gives 8 and -3 gives -8. The pixels lost by this come
  // back through the origin below.
  w.viewOrigin[1] = r >= 0 ? r - r % 8 : r - r % 8 - 8;
  float px = 0, py = 0;
  w.MapToScreen(x, y, 0, 0, px, py);
  const int32_t* face = w.viewRects[0];
  w.originX = static_cast<float>(w.baseX) - (px - static_cast<float>((face[0] + face[2]) / 2));
  w.originY = static_cast<float>(w.baseY) - (py - static_cast<float>((face[1] + face[3]) / 2));
  // The clamp has the last word, so a cell near the edge of the map ends away from the centre of
  // the face.
  Recompute();
  w.cachedViewPosition[0] = w.cachedViewPosition[1] = -999;
  w.overlayCacheFlag = 0;
}

// The division cuts toward zero, so less than one tile stays in the origin on either side. At
// width 32, an origin 70 pixels right of the base moves the first column back by 2 and leaves 6
// pixels.
void cZoom::Normalize() {
  SGO& w = World();
  const auto n = static_cast<int32_t>((w.originX - static_cast<float>(w.baseX)) / static_cast<float>(tileWidth));
  w.viewOrigin[0] -= n;
  w.originX -= static_cast<float>(n * tileWidth);
  const int32_t s = GetRowStep();
  const float rowBlock = RowPitch() * static_cast<float>(s);
  // Rows move only in whole blocks, which keeps an aligned first row aligned; at pitch 9 a block
  // is 72 pixels. A row step of 0 makes the block 0, and the test then prevents the division.
  if (rowBlock > 0) {
    const auto m = static_cast<int32_t>((w.originY - static_cast<float>(w.baseY)) / rowBlock);
    w.viewOrigin[1] -= m * s;
    w.originY -= static_cast<float>(m) * rowBlock;
  }
  w.overlayCacheFlag = 0;
}

void cZoom::Recompute() {
  SGO& w = World();
  const int32_t mapWidth = w.mapa.W, mapHeight = w.mapa.H;
  const int32_t s = GetRowStep();
  int32_t& firstCol = w.viewOrigin[0];
  int32_t& firstRow = w.viewOrigin[1];
  const int32_t cols = w.visibleCells[0], rows = w.visibleCells[1];
  const auto baseX = static_cast<float>(w.baseX), baseY = static_cast<float>(w.baseY);
  Normalize();
  firstRow = AlignUp(firstRow, s);
  // Column 2 is the leftmost first column. A view already there keeps an origin left of the base,
  // since that is a scroll into the map; a scroll the other way is cut.
  if (firstCol < 3) {
    if (firstCol < 2 || w.originX > baseX)
      w.originX = baseX;
    firstCol = 2;
  }
  if (firstRow < 1) {
    // One pixel short of a whole block: at pitch 9 this is 71, which Normalize leaves alone, while
    // 72 would fold back into row 0 and start the clamp again.
    w.originY = baseY + RowPitch() * static_cast<float>(s) - 1.0f;
    firstRow = s;
  }
  if (firstCol + cols >= mapWidth - 2) {
    if (firstCol + cols > mapWidth - 2 || w.originX < baseX)
      w.originX = baseX;
    firstCol = mapWidth - cols - 2;
  }
  int32_t last = mapHeight - rows - s;
  // Makes the last first row a multiple of the step: 200 map rows less 86 and 8 give 106, and 106
  // + 16 - 2 gives 120.
  last = last + (BottomMarginFor(tileHeight) - (s != 0 ? last % s : 0));
  w.overlayCacheFlag = 0;
  if (firstRow >= last) {
    firstRow = last;
    if (w.originY < baseY)
      w.originY = baseY;
  }
}

void cZoom::TrackedWorldPosition(float& x, float& y) const {
  x = y = 0;
  const cUnit* unit = trackedUnit.Get();
  if (unit == nullptr)
    return;
  const int32_t cx = unit->cellX, cy = unit->cellY;
  const int32_t level = World().CellHeightLevel(cx, cy);
  float sx = 0, sy = 0;
  const UnitShadowableInfo* offset = unit->offsetInUse != nullptr ? unit->offsetInUse : &unit->offsetA;
  CellToViewPosition(tileWidth, tileHeight, static_cast<int8_t>(offset->x), static_cast<int8_t>(offset->y), sx, sy);
  // Odd rows are shifted by half a tile, which is tileHeight because the width is twice the
  // height. Cell (10, 5) at zoom (32, 16) gives x = 320 + 16 = 336 before the unit's own offset.
  x = static_cast<float>(cx * tileWidth + (cy & 1) * tileHeight) + sx;
  y = static_cast<float>(cy) * RowPitch() + static_cast<float>((7 - level) * heightStep) + sy;
}

void cZoom::SetTrackedUnit(cUnit* unit) {
  trackedUnit.Assign(unit);
  if (unit != nullptr) {
    TrackedWorldPosition(trackedLastX, trackedLastY);
    trackedRestX = trackedRestY = 0;
  }
}

bool cZoom::FollowTrackedUnit() {
  const cUnit* unit = trackedUnit.Get();
  if (unit == nullptr)
    return false;
  float x = 0, y = 0;
  TrackedWorldPosition(x, y);
  if (x == trackedLastX && y == trackedLastY)
    return false;
  // The view moves against the unit, and the part below one pixel is carried over so that slow
  // movement is not lost. Two moves of 0.6 to the right give -0.6, no shift, then -1.2, a shift of
  // -1 with -0.2 left.
  trackedRestX -= x - trackedLastX;
  trackedRestY -= y - trackedLastY;
  trackedLastX = x;
  trackedLastY = y;
  const auto ix = static_cast<int32_t>(trackedRestX);
  const auto iy = static_cast<int32_t>(trackedRestY);
  trackedRestX -= static_cast<float>(ix);
  trackedRestY -= static_cast<float>(iy);
  World().originX += static_cast<float>(ix);
  World().originY += static_cast<float>(iy);
  if (ix != 0 || iy != 0)
    Recompute();
  gGame.TrackedViewPosition[0] = unit->cellX;
  gGame.TrackedViewPosition[1] = unit->cellY;
  return true;
}

void cZoom::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  archive.SerializeDword(tileWidth).SerializeDword(tileHeight).SerializeDword(tileDepth).SerializeDword(heightStep);
  // The filters depend on the tile height just read, so this has to follow the metrics.
  if (archive.IsLoading())
    SendFilters(false);
}

int32_t TileSizeForResolution() {
  if (gDisplay.Width == 800)
    return 32;
  if (gDisplay.Width == 1024)
    return 44;
  return 48;
}
