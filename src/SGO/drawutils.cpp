// The small services of the world draw pass: the coverage grid, the spot batch, the filled
// ellipse, the tinted unit sprite, the shots lying on one cell and the anchor cell of the map
// thing under the cursor.
#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "directx/dxerror.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace platform;

// Serves the world pass with small drawing jobs built around three globals: a grid of covered
// screen squares, a batch of spots and a list of shots kept for later. Marking and testing a
// rectangle share SpanOf and so round alike, and marks last until ClearCoverageGrid. QueueSpot
// only collects, so a batch that is not full stays undrawn until FlushSpots is called.
// CollectCellShots either draws a lying shot at once or stores it in the deferred list.
uint8_t gCoverageGrid[kCoverageSide * kCoverageSide];
SpotBatch gSpotBatch;
DeferredShots gDeferredShots;

namespace {

constexpr const char* kDrawSource = "Sgo\\sgo";
constexpr int kEllipseLine = 4073;

// The grid squares a screen rectangle touches, both ends included. The screen is cut to the
// display; a display larger than the grid stays inside it by the clamp to its last square.
struct GridSpan {
  int32_t firstColumn, lastColumn, firstRow, lastRow;
};

GridSpan SpanOf(float left, float top, float right, float bottom) {
  const auto width = static_cast<float>(gDisplay.Width), height = static_cast<float>(gDisplay.Height);
  left = std::max(left, 0.0f);
  top = std::max(top, 0.0f);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  auto clamp = [](int32_t v) { return std::clamp(v, 0, kCoverageSide - 1); };
  GridSpan span;
  // A square is 10 pixels wide. The start rounds down and the end to the nearest square, so 25 to
  // 47 covers columns 2 to 5, but 25 to 43 only 2 to 4.
  span.firstColumn = clamp(static_cast<int32_t>(std::trunc(left) * 0.1f));
  span.lastColumn = clamp(static_cast<int32_t>(right * 0.1f + 0.5f));
  span.firstRow = clamp(static_cast<int32_t>(std::trunc(top) * 0.1f));
  span.lastRow = clamp(static_cast<int32_t>(bottom * 0.1f + 0.5f));
  return span;
}

RenderTarget& DrawTarget() { return gDisplay.BackBuffer; }

} // namespace

void ClearCoverageGrid() { std::fill(std::begin(gCoverageGrid), std::end(gCoverageGrid), uint8_t{0}); }

void MarkScreenRect(float left, float top, float right, float bottom) {
  const GridSpan s = SpanOf(left, top, right, bottom);
  for (int32_t row = s.firstRow; row <= s.lastRow; ++row)
    for (int32_t column = s.firstColumn; column <= s.lastColumn; ++column)
      gCoverageGrid[row * kCoverageSide + column] = 1;
}

bool IsScreenRectMarked(float left, float top, float right, float bottom) {
  const GridSpan s = SpanOf(left, top, right, bottom);
  for (int32_t row = s.firstRow; row <= s.lastRow; ++row)
    for (int32_t column = s.firstColumn; column <= s.lastColumn; ++column)
      if (gCoverageGrid[row * kCoverageSide + column] != 0)
        return true;
  return false;
}

void QueueSpot(const FloatRect& a, const FloatRect& b) {
  if (gGame.SpotSwitch == 0)
    return;
  // Emptying a full batch first keeps count a valid index for the store below. The switch was
  // tested above, so FlushSpots does not return early here with the batch still full.
  if (gSpotBatch.count >= SpotBatch::kCapacity)
    FlushSpots();
  gSpotBatch.entries[gSpotBatch.count++] = SpotEntry{a, b};
}

void FlushSpots() {
  if (gSpotBatch.count == 0 || gGame.SpotSwitch == 0)
    return;
  RenderTarget& t = DrawTarget();
  t.SetZEnable(true);
  t.DepthOnlyBlend(true);
  t.Stage0SelectTexture(true);
  t.AlphaZeroTest(true);
  t.SetSpriteDistance(5.5f);
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTFILTER_LINEAR);
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, D3DTFILTER_LINEAR);
  cTexture* spot = gDisplay.FlekTexture;
  if (spot != nullptr) {
    LoadTexture(spot);
    // The size is read after LoadTexture, and the image is split across the middle: at a height of
    // 64, rows 0 to 32 go to a and 32 to 64 to b.
    const auto w = static_cast<float>(spot->loadedWidth), h = static_cast<float>(spot->loadedHeight);
    const FloatRect upper{0, 0, w, h / 2}, lower{0, h / 2, w, h};
    for (int32_t i = 0; i < gSpotBatch.count; ++i) {
      SpotEntry& entry = gSpotBatch.entries[i];
      t.DrawTextureTiles(entry.a, spot, &upper);
      t.DrawTextureTiles(entry.b, spot, &lower);
    }
  }
  t.SetRenderStateCached(D3DRS_CLIPPING, 1);
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, static_cast<uint32_t>(gWorld.zoom.magFilter));
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, static_cast<uint32_t>(gWorld.zoom.minFilter));
  t.AlphaZeroTest(false);
  // The batch is emptied even when there was no texture, so its spots are dropped and not kept for
  // a later flush.
  gSpotBatch.count = 0;
}

// The buffer must hold segments + 2 vertices: the centre, the ring and a closing vertex. Four
// segments write and return 6; zero or fewer write nothing and return 0.
int32_t BuildEllipseFan(float x, float y, float depth, float radiusX, float radiusUp, float radiusDown,
                        int32_t segments, ColorVertex* out) {
  if (segments <= 0)
    return 0;
  const RenderTarget& t = DrawTarget();
  const auto width = static_cast<float>(t.width), height = static_cast<float>(t.height);
  auto place = [&](float px, float py) {
    // The offset from the screen centre is multiplied by depth, so x / depth is the same at any
    // depth: pixel 600 of 800 at depth 2 gives 0.25 * 2 = 0.5.
    return ColorVertex{(px / width - 0.5f) * depth, (py / height - 0.5f) * depth, depth, 0};
  };
  int32_t n = 0;
  out[n++] = place(x, y);
  const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(segments);
  // The float sum may stay just below 2 pi after `segments` steps; the ring has `segments`
  // vertices whatever the rounding.
  float angle = 0;
  for (int32_t i = 0; i < segments && angle < 2.0f * std::numbers::pi_v<float>; ++i, angle += step) {
    // Screen y grows downward, so subtracting the sine puts the first half turn above the centre.
    // The halves meet where the sine is about zero, so different radii leave no visible step.
    const float r = angle <= std::numbers::pi_v<float> ? radiusUp : radiusDown;
    out[n++] = place(x + std::cos(angle) * radiusX, y - std::sin(angle) * r);
  }
  // Copying the first ring vertex closes the fan exactly, where computing it again at a full turn
  // could leave a rounding gap.
  out[n] = out[1];
  return n + 1;
}

void DrawFilledEllipse(float x, float y, float depth, float radiusX, float radiusUp, float radiusDown,
                       int32_t segments) {
  RenderTarget& t = DrawTarget();
  if (!t.device || segments <= 0)
    return;
  std::vector<ColorVertex> vertices(static_cast<size_t>(segments) + 2);
  const int32_t n = BuildEllipseFan(x, y, depth, radiusX, radiusUp, radiusDown, segments, vertices.data());
  // The fan goes straight to the device and not through a draw method of the target, so FlushState
  // has to come first.
  t.FlushState(false);
  LogDxError(t.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_XYZ | D3DFVF_DIFFUSE, vertices.data(),
                                     static_cast<uint32_t>(n), 0),
             kDrawSource, kEllipseLine);
}

void DrawUnitSprite(FloatRect& destination, cTexture* texture, const FloatRect* source, uint8_t alpha,
                    float brightness, const cUnit* unit) {
  RenderTarget& t = DrawTarget();
  // Only units with a soldier take the tint; a null unit is allowed and drawn plain.
  if (unit != nullptr && unit->soldier != nullptr)
    t.DrawSpriteTinted(destination, texture, source, alpha, gWorld.unitTint[0], gWorld.unitTint[1],
                       gWorld.unitTint[2], brightness);
  else
    t.DrawSprite(destination, texture, source, alpha, brightness);
}

bool IsLyingShot(const cShot& shot) { return shot.layer == 2; }

void CollectCellShots(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return;
  const uint16_t block = map.Cell(x, y).shotBlock;
  if (block == 0 || block > cMapa::kShotBlocks)
    return;
  const ShotListBlock& list = map.shotBlocks[block - 1];
  // The list ends at its first null slot, so a shot stored after a gap would not be reached.
  for (int32_t i = 0; i < ShotListBlock::kCapacity && list.shots[i] != nullptr; ++i) {
    cShot* shot = list.shots[i];
    if (!IsLyingShot(*shot))
      continue;
    if (shot->underObjects != 0)
      gWorld.DrawShotIfVisible(*shot);
    else if (gDeferredShots.count < DeferredShots::kCapacity)
      gDeferredShots.shots[gDeferredShots.count++] = shot;
  }
}

MapCoord AnchorUnderCursor() {
  const cMapa& map = gWorld.mapa;
  const int32_t x = gWorld.mouseCellX, y = gWorld.mouseCellY;
  if (!map.IsInsideMap(x, y))
    return {0, 0};
  const MapCell& cell = map.Cell(x, y);
  // Part and anchor are each read by their own fog bit, so one may come from memory and the other
  // from the live map.
  const CellContents& contents = (cell.fogged & 1) ? cell.remembered : cell.contents;
  if (contents.thing == 0)
    return {0, 0};
  if (contents.thing > 0)
    return {x, y};
  const MapCoord anchor = map.ThingAnchor(x, y, contents);
  const MapCell& at = map.Cell(anchor.x, anchor.y);
  const CellContents& found = (at.fogged & 1) ? at.remembered : at.contents;
  // A part holding -7 needs an anchor holding 7. A mismatch gives {0, 0}, the same answer as for
  // no thing at all.
  if (found.thing == -contents.thing)
    return anchor;
  return {0, 0};
}
