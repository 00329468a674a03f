// The minimap's display: the fog hooks, the full fog pass, the unit dots, the refresh onto the
// back buffer with the report marks and the view frame, and clicks that move the view.
#include "SGO/littlemap2.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "platform/clock.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps a display buffer of minimap pixels and copies it to a surface, which is blitted to the
// back buffer. Fog changes reach the buffer either one cell at a time through the hooks or as a
// rectangle through ApplyFog; both take their pixels from the live or the remembered image.
// Soldier dots are painted over that and later erased by restoring the image pixel. The flags
// imagesStale, fullFogNeeded, displayChanged, dotsDrawn and surfaceStale carry pending work to
// Refresh, which handles them in that order.
cLittleMap& Minimap() { return gWorld.littleMap; }

// The pixel of a cell as the hooks place it: each product rounded to a float and converted in
// the current rounding mode (to nearest unless a truncating guard is open), kept on the minimap.
int32_t HookPixel(int32_t x, int32_t y) {
  const cLittleMap& m = Minimap();
  // With sx 0.5, cell 3 gives 1.5, which becomes pixel 2 when rounding to nearest but 1 under a
  // truncating guard.
  const float fx = static_cast<float>(x) * m.sx, fy = static_cast<float>(y) * m.sy;
  return m.PixelIndex(static_cast<int32_t>(std::lrintf(fx)), static_cast<int32_t>(std::lrintf(fy)));
}

// One index serves both buffers because they share the same row stride. Neither pointer is
// checked, so the hooks may run only while the images and the display buffer exist.
void CopyPixel(const uint8_t* from, int32_t x, int32_t y) {
  cLittleMap& m = Minimap();
  const int32_t index = HookPixel(x, y);
  const size_t n = static_cast<size_t>(m.bytesPerPixel);
  std::memcpy(m.displayBuffer.get() + index * n, from + index * n, n);
  m.displayChanged = 1;
}

void CopyRememberedPixel(int32_t x, int32_t y) { CopyPixel(Minimap().rememberedImage.get(), x, y); }
void CopyLivePixel(int32_t x, int32_t y) { CopyPixel(Minimap().liveImage.get(), x, y); }
void ClearDisplayPixel(int32_t x, int32_t y) {
  cLittleMap& m = Minimap();
  m.WritePixel(m.displayBuffer.get(), HookPixel(x, y), 0);
  m.displayChanged = 1;
}

// A soldier the console player sees on the map: alive, seen on its cells (standing on them, when
// asked) or flying over a seen cell.
bool IsSeenSoldier(const cUnit& unit, bool standing) {
  if (!unit.IsAlive() || unit.soldier == nullptr)
    return false;
  // With standing set, a lifted unit fails here but can still pass below as an air unit over a
  // cell in sight.
  if (unit.visibleFootprintCells > 0 && (!standing || unit.lifted == 0))
    return true;
  const cPersonType* type = unit.soldier->PersonRow;
  const cMapa& map = gWorld.mapa;
  return type != nullptr && type->Air_unit != 0 && map.SightGrid && map.IsInsideMap(unit.cellX, unit.cellY) &&
         map.SightGrid[cMapa::GridIndex(unit.cellX, unit.cellY)] > 0;
}

int32_t ConsolePlayerIndex() { return gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0; }

} // namespace

void cLittleMap::InstallHooks() {
  // At other pixel sizes the hooks stay as they are, by default IgnoreCell, so fog changes touch
  // no buffer.
  if (bytesPerPixel != 2 && bytesPerPixel != 4)
    return;
  DimHook = &CopyRememberedPixel;
  LitHook = &CopyLivePixel;
  ClearHook = &ClearDisplayPixel;
}

void cLittleMap::ApplyFog(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (bytesPerPixel != 2 && bytesPerPixel != 4)
    return;
  TruncatingRoundingGuard guard;
  // The loop below copies from the live and remembered images, so they must be rebuilt first.
  if (imagesStale)
    BuildImages();
  if (!displayBuffer)
    return;
  const cMapa& map = gWorld.mapa;
  const int32_t left = std::max(static_cast<int32_t>(static_cast<float>(x0) * sx), 0);
  const int32_t top = std::max(static_cast<int32_t>(static_cast<float>(y0) * sy), 0);
  // Both ends are inclusive, and the extra 1.0 takes in the pixel that a cell's far edge may
  // reach. With sx 0.5, x0 10 and x1 20 cover pixels 5 to 11, cut at width - 1.
  const int32_t right = std::min(static_cast<int32_t>(static_cast<double>(static_cast<float>(x1) * sx) + 1.0), width - 1);
  const int32_t bottom =
      std::min(static_cast<int32_t>(static_cast<double>(static_cast<float>(y1) * sy) + 0.5), height - 1);
  for (int32_t py = top; py <= bottom; ++py)
    for (int32_t px = left; px <= right; ++px) {
      const int32_t index = py * (width + 2 * kMargin) + px;
      // Going from pixel to cell leaves no gaps where several pixels show the same cell; a hook
      // writes just one pixel per cell.
      const MapCoord c = PixelCell(px, py);
      uint32_t value = 0;
      if (map.IsInsideMap(c.x, c.y)) {
        const MapCell& cell = map.Cell(c.x, c.y);
        // A cell in view shows the live image, a fogged but explored one the remembered image; an
        // unexplored or outside cell stays 0.
        if (cell.fogged == 0)
          value = ReadPixel(liveImage.get(), index);
        else if (cell.explored)
          value = ReadPixel(rememberedImage.get(), index);
      }
      WritePixel(displayBuffer.get(), index, value);
    }
  surfaceStale = 1;
  // The pass may have painted over dots, so this clears dotsDrawn and the next due Refresh draws
  // them again.
  EraseUnitDots();
}

void cLittleMap::DrawUnitDots() {
  if (!displayBuffer || (bytesPerPixel != 2 && bytesPerPixel != 4))
    return;
  TruncatingRoundingGuard guard;
  const int32_t console = ConsolePlayerIndex();
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (!IsSeenSoldier(*unit, true) || unit->soldier->GetVisibilityFor(console) == 0)
      continue;
    const cPlayer* owner = unit->soldier->OwnerPlayer;
    // An owner outside 0 to 15 has no entry in playerColours, so its dot gets pixel value 0.
    const uint32_t colour = owner != nullptr && owner->ID >= 0 && owner->ID < 16 ? playerColours[owner->ID] : 0;
    WritePixel(displayBuffer.get(),
               PixelIndex(static_cast<int32_t>(static_cast<float>(unit->cellX) * sx),
                          static_cast<int32_t>(static_cast<float>(unit->cellY) * sy)),
               colour);
    surfaceStale = 1;
  }
  // Set even when no soldier was seen, so Refresh does not walk the list again until something
  // clears the flag or a hook changes a pixel.
  dotsDrawn = 1;
}

// No record of painted pixels is kept: the places come from the cells the soldiers occupy at the
// time of the call.
void cLittleMap::EraseUnitDots() {
  if (!dotsDrawn)
    return;
  if (displayBuffer && (bytesPerPixel == 2 || bytesPerPixel == 4)) {
    TruncatingRoundingGuard guard;
    const cMapa& map = gWorld.mapa;
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      // The looser test, without standing, also covers a soldier that was lifted after its dot was
      // drawn.
      if (!IsSeenSoldier(*unit, false) || !map.IsInsideMap(unit->cellX, unit->cellY))
        continue;
      const MapCell& cell = map.Cell(unit->cellX, unit->cellY);
      const int32_t index = PixelIndex(static_cast<int32_t>(static_cast<float>(unit->cellX) * sx),
                                       static_cast<int32_t>(static_cast<float>(unit->cellY) * sy));
      const uint32_t value = ReadPixel(cell.fogged != 0 ? rememberedImage.get() : liveImage.get(), index);
      // An explored value of 0 turns the pixel to 0, and 1 keeps it, matching what ApplyFog shows.
      WritePixel(displayBuffer.get(), index, value * cell.explored);
      surfaceStale = 1;
    }
  }
  dotsDrawn = 0;
}

void cLittleMap::Refresh(int32_t x, int32_t y) {
  TruncatingRoundingGuard guard;
  const uint32_t now = platform::PreciseMs();
  // Only the update is limited by time; the blit, marks and frame below are drawn on every call. A
  // clock that went back counts as due.
  if (now - lastRefreshTime > 20 || now < lastRefreshTime) {
    // Must come before the fog pass and the dots, since both place pixels with sx and sy.
    KeepScalesForMap();
    if (imagesStale)
      BuildImages();
    if (fullFogNeeded) {
      ApplyFog(0, 0, gWorld.mapa.W, gWorld.mapa.H);
      fullFogNeeded = 0;
      dotsDrawn = 0;
    }
    // A hook may have overwritten a dot, so a changed display also has its dots painted again.
    if (!dotsDrawn || displayChanged) {
      DrawUnitDots();
      // Pixels the fog hooks changed reach the surface also when no dot moved.
      if (displayChanged)
        surfaceStale = 1;
      displayChanged = 0;
    }
    platform::SurfaceLock lock;
    // If the lock fails, surfaceStale stays set and the copy is tried again at a later update.
    if (surfaceStale && displayBuffer && surface.surface && surface.Lock(&lock, nullptr) == platform::DD_OK) {
      const size_t rowBytes = static_cast<size_t>(bytesPerPixel) * width;
      // Buffer rows include the margin, which is not copied: at width 200 and 4 bytes per pixel,
      // 800 bytes are taken from every 840. The surface has its own pitch.
      const size_t stride = static_cast<size_t>(bytesPerPixel) * (width + 2 * kMargin);
      for (int32_t row = 0; row < height; ++row)
        std::memcpy(lock.bits + static_cast<size_t>(lock.desc.pitch) * row, displayBuffer.get() + stride * row,
                    rowBytes);
      surface.Unlock();
      surfaceStale = 0;
    }
    lastRefreshTime = now;
  }
  cSurface& back = gDisplay.BackBuffer;
  const platform::DdRect whole{0, 0, width, height};
  back.Blit(x, y, &surface, &whole);
  if (gMinimapServices.drawReportMarks != nullptr)
    gMinimapServices.drawReportMarks(x, y, width, height);

  const double viewX = gWorld.viewOrigin[0], viewY = gWorld.viewOrigin[1];
  const double viewW = gWorld.visibleCells[0], viewH = gWorld.visibleCells[1];
  const auto left = static_cast<int32_t>(viewX * sx + x);
  // Measured from the already truncated left, so the frame keeps its size while the view scrolls.
  // With sx 0.5, x 100, viewX 11 and viewW 41, left is 105 and right is 125.
  const auto right = static_cast<int32_t>(viewW * sx + left);
  const auto top = static_cast<int32_t>(viewY * sy + y);
  const auto bottom = static_cast<int32_t>(viewH * sy + top);
  const platform::DdRect lines[4] = {{left, top, left + 1, bottom},
                                     {left, top, right, top + 1},
                                     {right - 1, top, right, bottom},
                                     {left, bottom - 1, right, bottom}};
  for (const platform::DdRect& line : lines)
    back.FillRect(0xFFFFFFFFu, &line);
}

void cLittleMap::ClickTarget(int32_t px, int32_t py, int32_t& column, int32_t& row) const {
  TruncatingRoundingGuard guard;
  // Half the view's size in minimap pixels is taken off so that the click lands in the middle of
  // the view. With 40 visible columns, sx 0.5 and mx 2, a click at 50 gives 40, hence column 80.
  float fx = static_cast<float>(px) - static_cast<float>(gWorld.visibleCells[0]) * sx * 0.5f;
  float fy = std::trunc(static_cast<float>(py) - static_cast<float>(gWorld.visibleCells[1]) * sy * 0.5f);
  fx = std::max(fx, 0.0f);
  fy = std::max(fy, 0.0f);
  if (fx >= static_cast<float>(width))
    fx = static_cast<float>(width - 1);
  if (fy >= static_cast<float>(height))
    fy = static_cast<float>(height - 1);
  column = static_cast<int32_t>(fx * mx);
  row = static_cast<int32_t>(fy * my);
}

void cLittleMap::ClickToView(int32_t px, int32_t py, bool probeOnly) {
  int32_t column = 0, row = 0;
  ClickTarget(px, py, column, row);
  if (probeOnly)
    return;
  TruncatingRoundingGuard guard;
  gWorld.viewOrigin[0] = column;
  gWorld.viewOrigin[1] = row;
  gWorld.originX = static_cast<float>(gWorld.baseX);
  gWorld.originY = static_cast<float>(gWorld.baseY);
  const int32_t step = gWorld.zoom.GetRowStep();
  // Rounds the row up to a multiple of the zoom's row step: with step 4, row 10 becomes 12 and row
  // 8 stays. A step of 0 skips the division.
  if (step > 0 && row % step != 0)
    gWorld.viewOrigin[1] = (row / step + 1) * step;
  // Called last, once the view origin holds its final row.
  gWorld.zoom.Recompute();
}

MapCoord cLittleMap::MinimapToMap(int32_t px, int32_t py) const {
  // Gives PixelCell the same rounding mode as in ApplyFog, so a pixel maps to the cell whose fog
  // it shows.
  TruncatingRoundingGuard guard;
  return PixelCell(px, py);
}

// Erasing clears dotsDrawn, so the next due Refresh draws the dots at the new cells. Further calls
// before then return at once.
void MinimapUpdateUnit() { gWorld.littleMap.EraseUnitDots(); }
