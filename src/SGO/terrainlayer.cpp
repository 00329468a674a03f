// The terrain layer: the ground under the view drawn off screen in blocks of 2 x 2 cells. Plain
// blocks are bucketed by terrain type and variant so that each texture is bound once; transition
// blocks are drawn at once, a base layer and up to three masked overlays. Every vertex carries the
// fog's brightness, every corner its own height.
//
// After a view move from a drawn position the layer is blitted onto itself and only the anchors
// near its edges are drawn again. Asked again at the same position (the water's frame, the fog,
// the heights changed), each block of the window is described and compared with the one drawn
// there last (terrainKeep): only the pixels that a changed block can cover, now or before, are
// drawn again (a mask of one bit per pixel that the rasteriser cuts every span to), with every
// block that reaches into them in the order of a whole redraw, which gives the pixels of a whole
// redraw byte for byte.
#include "SGO/cornertables.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/terraintextures.h"
#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "directx/texture.h"
#include "platform/video/d3dtypes.h"
#include "platform/video/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

using namespace platform;

// One block while it is drawn: its anchor and cells A (top), B (left), C (right), D (bottom).
struct TerrainBlock {
  int32_t x = 0, y = 0;
  MapCoord cells[4];
  int32_t types[4] = {};
  const uint8_t* pattern = nullptr; // the 7-byte pattern record
  int32_t patternNumber = 0;
  int32_t X0 = 0;
  float Y0 = 0;
  bool flat = false;
  bool uniform = false;
  bool dark = false;
  bool plainDark = false;
  bool anyLit = false;
  // The transition turns of cells A, B and C.
  uint8_t turns[3] = {};
  // Per cell the corner heights top, left, right, bottom.
  int32_t heights[4][4] = {};
  // Per cell the colours top, left, right, bottom, centre: shaded, unshaded and black.
  uint32_t shaded[4][5] = {};
  uint32_t plain[4][5] = {};
  uint32_t black[4][5] = {};
};

namespace {

constexpr const char* kTerrainSource = "sgo";
constexpr uint32_t kTerrainBlack = 0xFF000000u;
constexpr int32_t kBucketVariants = 8;
constexpr int32_t kBucketCapacity = 30000;
// The texture variant of a random tile byte mod 10.
constexpr int32_t kVariantWeights[10] = {0, 0, 0, 0, 0, 0, 2, 1, 2, 3};

// The cell order A, B, C, D; the mask shapes keep their alphas for A, C, B, D.
constexpr int kAlphaQuarter[4] = {0, 2, 1, 3};

// Mask rectangles {left, top, right, bottom} by orientation and cell (A, B, C, D).
constexpr DdRect kMaskRects[4][4] = {
    {{0, 0, 16, 16}, {0, 16, 16, 32}, {16, 0, 32, 16}, {16, 16, 32, 32}},
    {{0, 16, 16, 32}, {16, 16, 32, 32}, {0, 0, 16, 16}, {16, 0, 32, 16}},
    {{32, 32, 16, 16}, {32, 16, 16, 0}, {16, 32, 0, 16}, {16, 16, 0, 0}},
    {{32, 16, 16, 0}, {16, 16, 0, 0}, {32, 32, 16, 16}, {16, 32, 0, 16}},
};

// The fog samples around a block: (u, v) from -1 to 2, u steps toward SE and v toward SW from A,
// each reached by the listed clamped steps.
struct SamplePath {
  int8_t u, v;
  int8_t steps[3];
  int8_t count;
};
constexpr SamplePath kSamplePaths[16] = {
    {-1, -1, {kDirN}, 1},          {0, -1, {kDirNE}, 1},
    {1, -1, {kDirNE, kDirSE}, 2},  {2, -1, {kDirNE, kDirSE, kDirSE}, 3},
    {-1, 0, {kDirNW}, 1},          {0, 0, {}, 0},
    {1, 0, {kDirSE}, 1},           {2, 0, {kDirSE, kDirSE}, 2},
    {-1, 1, {kDirNW, kDirSW}, 2},  {0, 1, {kDirSW}, 1},
    {1, 1, {kDirS}, 1},            {2, 1, {kDirSE, kDirSE, kDirSW}, 3},
    {-1, 2, {kDirNW, kDirSW, kDirSW}, 3}, {0, 2, {kDirSW, kDirSW}, 2},
    {1, 2, {kDirSW, kDirSW, kDirSE}, 3},  {2, 2, {kDirS, kDirS}, 2},
};

// The place (u, v) of each cell A, B, C, D in the sample grid.
constexpr int kCellU[4] = {0, 0, 1, 1};
constexpr int kCellV[4] = {0, 1, 0, 1};

uint32_t Grey(int32_t value) {
  const auto g = static_cast<uint32_t>(std::clamp(value, 0, 255));
  return kTerrainBlack | g << 16 | g << 8 | g;
}

uint32_t WithRed(uint32_t color, int32_t red) {
  if (red == 0)
    return color;
  const int32_t grey = static_cast<int32_t>(color & 0xFF);
  const auto r = static_cast<uint32_t>(std::min(255, red + grey));
  return (color & 0xFF00FFFFu) | r << 16;
}

uint32_t Average(const uint32_t c[4]) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i)
      sum += ((c[i] >> shift) & 0xFF) / 4;
    out |= (sum & 0xFF) << shift;
  }
  return out;
}

// A terrain type as the drawing reads it: 16 and more (outside the 4-bit pattern index) as 0.
int32_t DrawnType(const MapCell& cell) { return cell.terrainType < 16 ? cell.terrainType : 0; }

// The random tile byte of a terrain texture position.
int32_t RandomTileByte(const cMapa& map, int32_t u, int32_t v) {
  const int32_t i = ((u / 256) % cMapa::kPhaseSide + cMapa::kPhaseSide) % cMapa::kPhaseSide;
  const int32_t j = ((v / 256) % cMapa::kPhaseSide + cMapa::kPhaseSide) % cMapa::kPhaseSide;
  return map.PhaseTable[i * cMapa::kPhaseSide + j];
}

// The texture rectangle of cell k of the block with its anchor at (x, y), in texture pixels.
FloatRect CellTextureRect(int32_t x, int32_t y, int k) {
  static constexpr float kShift[4][2] = {{0, 0}, {-16, 9}, {16, 9}, {0, 18}};
  const auto left = static_cast<float>(32 * x - 16) + kShift[k][0];
  const auto top = static_cast<float>(18 * (y / 2)) + kShift[k][1];
  return {left, top, left + 32.0f, top + 18.0f};
}

// The variant of a plain ground at a texture position, bounded by the set's count; -1 when the
// set has none.
int32_t GroundVariant(const cMapa& map, const sTerrainLargeSet& set, int32_t u, int32_t v) {
  if (set.count == 0)
    return -1;
  int32_t variant = kVariantWeights[RandomTileByte(map, u, v) % 10];
  if (variant >= set.count)
    variant = set.count - 1;
  return variant;
}

const cTextureTile* FirstTile(cTexture* texture) {
  if (texture == nullptr)
    return nullptr;
  LoadTexture(texture);
  return texture->firstTile.get();
}

void TerrainReportFailure(HRESULT hr, int line) {
  if (hr < 0)
    LogDxError(hr, kTerrainSource, line);
}

} // namespace

// The ground texture of one cell of a block: a large variant, or the water frame.
static cTexture* CellGroundTexture(SGO& world, const sTerrainLargeSet& set, int32_t x, int32_t y, int k) {
  const FloatRect r = CellTextureRect(x, y, k);
  const auto u = static_cast<int32_t>(r.left), v = static_cast<int32_t>(r.top);
  if (set.animated && gDisplay.AnimatedTerrain) {
    const int32_t frame = world.terrainTextures.GetTerrainTileTexture(-1, RandomTileByte(world.mapa, u, v));
    world.animatedTileDrawn = 1;
    return set.frames[frame];
  }
  const int32_t variant = GroundVariant(world.mapa, set, u, v);
  return variant < 0 ? nullptr : set.large[variant];
}

namespace {

// The corners of cell k (top, right, left, bottom) of the block at X0 with those corner heights.
QuadCorners CellCorners(int32_t X0, const int32_t (&heights)[4][4], int k, int32_t w, int32_t h) {
  const int32_t* y = heights[k]; // top, left, right, bottom
  static constexpr int32_t kDx[4] = {0, -1, 1, 0};     // in halves of W
  static constexpr int32_t kRise[4] = {0, 1, 1, 2};    // extra pixels of the lower cells
  const int32_t dx = kDx[k] * (w / 2);
  const int32_t dy = k == 0 ? 0 : (k == 3 ? h : h / 2);
  QuadCorners c;
  c.topX = X0 + w / 2 + dx;
  c.topY = y[0] + dy + kRise[k];
  c.rightX = X0 + w + dx;
  c.rightY = y[2] + h / 2 + dy + kRise[k];
  c.leftX = X0 + dx;
  c.leftY = y[1] + h / 2 + dy + kRise[k];
  c.bottomX = X0 + w / 2 + dx;
  c.bottomY = y[3] + h + dy + kRise[k];
  return c;
}

QuadCorners CellCorners(const TerrainBlock& b, int k, int32_t w, int32_t h) {
  return CellCorners(b.X0, b.heights, k, w, h);
}

} // namespace

void SGO::LockTerrainBatch(bool restart) {
  terrainBatch.Begin(restart);
}

void SGO::DrawTerrainBatch() {
  terrainBatch.Draw(terrainCollecting);
}

void SGO::RestartTerrainBatch() {
  terrainBatch.Unlock();
  DrawTerrainBatch();
  LockTerrainBatch(true);
}

void SGO::AddTerrainBlockToBatch(const TerrainBlock& block, const uint32_t (*colors)[5]) {
  if (terrainBatch.NeedsFlush())
    RestartTerrainBatch();
  for (int k = 0; k < 4; ++k)
    renderTarget.AddQuadToBatch(CellCorners(block, k, zoom.tileWidth, zoom.tileHeight), colors[k],
                                CellTextureRect(block.x, block.y, k));
}

void SGO::AddDarkBlockToBatch(const TerrainBlock& block, bool single) {
  if (terrainBatch.NeedsFlush())
    RestartTerrainBatch();
  const uint32_t black[5] = {kTerrainBlack, kTerrainBlack, kTerrainBlack, kTerrainBlack, kTerrainBlack};
  const int32_t w = zoom.tileWidth, h = zoom.tileHeight;
  if (!single) {
    for (int k = 0; k < 4; ++k)
      renderTarget.AddPlainQuadToBatch(CellCorners(block, k, w, h), black, CellTextureRect(block.x, block.y, k));
    return;
  }
  QuadCorners whole;
  const QuadCorners a = CellCorners(block, 0, w, h), b = CellCorners(block, 1, w, h);
  const QuadCorners c = CellCorners(block, 2, w, h), d = CellCorners(block, 3, w, h);
  whole.topX = a.topX, whole.topY = a.topY;
  whole.rightX = c.rightX, whole.rightY = c.rightY;
  whole.leftX = b.leftX, whole.leftY = b.leftY;
  whole.bottomX = d.bottomX, whole.bottomY = d.bottomY;
  const FloatRect ra = CellTextureRect(block.x, block.y, 0), rd = CellTextureRect(block.x, block.y, 3);
  renderTarget.AddPlainQuadToBatch(whole, black, FloatRect{ra.left - 16.0f, ra.top, ra.right + 16.0f, rd.bottom});
}

void SGO::DrawTerrainBlockDirect(const TerrainBlock& block, const uint32_t (*colors)[5], const sTerrainLargeSet& set) {
  for (int k = 0; k < 4; ++k) {
    const cTextureTile* tile = FirstTile(CellGroundTexture(*this, set, block.x, block.y, k));
    if (tile == nullptr)
      continue;
    TerrainReportFailure(renderTarget.DrawTerrainQuad(CellCorners(block, k, zoom.tileWidth, zoom.tileHeight), colors[k],
                                               tile, CellTextureRect(block.x, block.y, k)),
                  __LINE__);
  }
}

void SGO::DrawTerrainOverlayBlock(const TerrainBlock& block, const uint32_t (*colors)[5], const sTerrainLargeSet& set,
                                  const TransitionAlphaMask& shape, int32_t rotation) {
  const int32_t maskIndex = static_cast<int32_t>(shape.shape & 3);
  const int32_t orientation = static_cast<int32_t>(shape.rotation & 3);
  for (int k = 0; k < 4; ++k) {
    const cTextureTile* terrain = FirstTile(CellGroundTexture(*this, set, block.x, block.y, k));
    if (terrain == nullptr)
      continue;
    const QuadCorners corners = CellCorners(block, k, zoom.tileWidth, zoom.tileHeight);
    const FloatRect rect = CellTextureRect(block.x, block.y, k);
    if (gDisplay.TerrainMultitexture == 2) {
      const uint8_t* alphas = &shape.alpha[(rotation & 3) * 20 + kAlphaQuarter[k] * 5];
      TerrainReportFailure(renderTarget.DrawTerrainQuadBlended(corners, colors[k], terrain, rect, alphas), __LINE__);
      continue;
    }
    const cTextureTile* mask = FirstTile(set.parts[rotation & 3][maskIndex]);
    if (mask == nullptr)
      continue;
    TerrainReportFailure(renderTarget.DrawTerrainQuadMultitextured(corners, colors[k], mask, terrain,
                                                            kMaskRects[orientation][k], rect,
                                                            orientation == 1 || orientation == 3),
                  __LINE__);
  }
}

void SGO::DrawPatternedBlock(const TerrainBlock& block, const uint32_t (*colors)[5], cTexture* texture,
                             int32_t selector, int32_t orientation) {
  const cTextureTile* tile = FirstTile(texture);
  if (tile == nullptr)
    return;
  const int32_t du = (selector & 1) ? 32 : 0, dv = (selector & 2) ? 32 : 0;
  for (int k = 0; k < 4; ++k) {
    DdRect r = kMaskRects[orientation & 3][k];
    r.left += du, r.right += du;
    r.top += dv, r.bottom += dv;
    TerrainReportFailure(renderTarget.DrawTexturedQuad(CellCorners(block, k, zoom.tileWidth, zoom.tileHeight), colors[k],
                                                tile, &r, orientation == 1 || orientation == 3),
                  __LINE__);
  }
}

void SGO::DrawTerrainBlock(int32_t x, int32_t y, int32_t relCol, int32_t relRow, bool direct) {
  TerrainBlock block;
  PrepareTerrainBlock(x, y, relCol, relRow, block);
  ++terrainStats.blocks;
  EmitTerrainBlock(block, direct);
}

void SGO::PrepareTerrainBlock(int32_t x, int32_t y, int32_t relCol, int32_t relRow, TerrainBlock& block) {
  const cMapa& map = mapa;
  const int32_t w = zoom.tileWidth, h = zoom.tileHeight, q = zoom.heightStep;
  block.x = x;
  block.y = y;

  // 1. The four cells and the 4 x 4 fog samples around them, all clamped to the map.
  MapCoord samples[4][4]; // [u + 1][v + 1]
  for (const SamplePath& path : kSamplePaths) {
    MapCoord at{x, y};
    for (int i = 0; i < path.count; ++i)
      map.StepDirection(at, at.x, at.y, path.steps[i], 1);
    samples[path.u + 1][path.v + 1] = at;
  }
  for (int k = 0; k < 4; ++k) {
    block.cells[k] = samples[kCellU[k] + 1][kCellV[k] + 1];
    block.types[k] = DrawnType(map.Cell(block.cells[k].x, block.cells[k].y));
  }
  const MapCell* cells[4];
  for (int k = 0; k < 4; ++k)
    cells[k] = &map.Cell(block.cells[k].x, block.cells[k].y);
  for (int k = 0; k < 3; ++k)
    block.turns[k] = cells[k]->transitionTurn;

  // 2. The transition pattern.
  block.patternNumber =
      CornerTables().cornerRank[block.types[3] * 4096 + block.types[2] * 256 + block.types[1] * 16 + block.types[0]];
  block.pattern = CornerTables().rankPattern[block.patternNumber];

  // 3-4. The block's place in the layer and its flatness.
  block.X0 = (relRow & 1) * h + 32 + w * relCol;
  block.Y0 = zoom.RowPitch() * static_cast<float>(relRow) + 64.0f;
  block.flat = true;
  for (int k = 1; k < 4; ++k)
    if (cells[k]->rememberedTerrain.cornerCode != cells[0]->rememberedTerrain.cornerCode ||
        cells[k]->rememberedTerrain.baseLevel != cells[0]->rememberedTerrain.baseLevel)
      block.flat = false;

  // 5. The fog samples.
  const int32_t lit = (static_cast<int32_t>(fogLit * 255.0f) >> 2) & 63;
  const int32_t dim = (static_cast<int32_t>(fogDim * 255.0f) >> 2) & 63;
  int32_t value[4][4], red[4][4];
  for (int u = 0; u < 4; ++u)
    for (int v = 0; v < 4; ++v) {
      const MapCoord at = samples[u][v];
      const MapCell& cell = map.Cell(at.x, at.y);
      const int index = cMapa::GridIndex(at.x, at.y);
      const bool seen = map.SightGrid && (map.SightGrid[index] & 0xFF) != 0;
      const bool sensed = map.SenseGrid && (map.SenseGrid[index] & 0xFF) != 0;
      value[u][v] = seen ? lit : cell.explored ? dim : 0;
      red[u][v] = consoleRaceSense && cell.explored && !seen && sensed ? 63 : 0;
    }

  // 6. The vertex colours: vertex (i, j) is shared by samples i - 1..i, j - 1..j.
  uint32_t shadedAt[3][3], plainAt[3][3];
  int32_t vertexValue[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int32_t sum = value[i][j] + value[i + 1][j] + value[i][j + 1] + value[i + 1][j + 1];
      const int32_t redSum = red[i][j] + red[i + 1][j] + red[i][j + 1] + red[i + 1][j + 1];
      const MapCoord top = samples[i + 1][j + 1];
      const int32_t shade = map.Cell(top.x, top.y).rememberedTerrain.shade;
      vertexValue[i][j] = sum;
      shadedAt[i][j] = WithRed(Grey((shade * sum) >> 8), redSum);
      plainAt[i][j] = WithRed(Grey(sum), redSum);
    }

  // 7. Per cell: the corner heights and colours (top, left, right, bottom, centre).
  static constexpr int kCornerBit[4] = {3, 2, 1, 0}; // top, left, right, bottom
  for (int k = 0; k < 4; ++k) {
    const CellTerrain& terrain = cells[k]->rememberedTerrain;
    for (int c = 0; c < 4; ++c) {
      const int32_t raise = (terrain.cornerCode >> kCornerBit[c]) & 1;
      block.heights[k][c] =
          static_cast<int32_t>(static_cast<float>(((7 - raise) - terrain.baseLevel) * q) + block.Y0);
    }
    const int u = kCellU[k], v = kCellV[k];
    const int vi[4][2] = {{u, v}, {u, v + 1}, {u + 1, v}, {u + 1, v + 1}}; // top, left, right, bottom
    for (int c = 0; c < 5; ++c)
      block.black[k][c] = kTerrainBlack;
    if (cells[k]->wallCorners == 15) {
      for (int c = 0; c < 5; ++c)
        block.shaded[k][c] = block.plain[k][c] = kTerrainBlack;
    } else {
      for (int c = 0; c < 4; ++c) {
        block.shaded[k][c] = shadedAt[vi[c][0]][vi[c][1]];
        block.plain[k][c] = plainAt[vi[c][0]][vi[c][1]];
      }
      block.shaded[k][4] = Average(block.shaded[k]);
      block.plain[k][4] = Average(block.plain[k]);
      block.anyLit = true;
    }
    if (mapHasWalls) {
      MapCell& writable = mapa.Cell(block.cells[k].x, block.cells[k].y);
      for (int c = 0; c < 4; ++c)
        writable.wallLight[c] = static_cast<uint8_t>(vertexValue[vi[c][0]][vi[c][1]]);
    }
  }

  // 8. Uniform, dark and plain dark blocks.
  block.uniform = block.flat;
  for (int k = 0; k < 4 && block.uniform; ++k)
    for (int c = 0; c < 4; ++c)
      if (block.shaded[k][c] != block.shaded[0][0] || block.plain[k][c] != block.plain[0][0])
        block.uniform = false;
  block.dark = block.uniform && block.shaded[0][0] == kTerrainBlack && block.plain[0][0] == kTerrainBlack;
  block.plainDark = block.dark && block.patternNumber == 0;
}

void SGO::EmitTerrainBlock(const TerrainBlock& block, bool direct) {
  const int32_t x = block.x, y = block.y;
  const bool vertexBuffers = gDisplay.UseVertexBuffers && !direct;
  const uint8_t* pattern = block.pattern;
  const int32_t baseType = block.types[pattern[0] < 4 ? pattern[0] : 0];
  const sTerrainLargeSet& baseSet = terrainTextures.largeSets[baseType];

  // 9. Nothing lit: black, in the batch or from the base type's textures.
  if (!block.anyLit) {
    if (vertexBuffers) {
      if (block.plainDark)
        AddDarkBlockToBatch(block, block.flat);
      else
        AddTerrainBlockToBatch(block, block.black);
    } else {
      DrawTerrainBlockDirect(block, block.black, baseSet);
    }
    renderTarget.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    return;
  }

  // 10. A block with visible terrain.
  ++terrainStats.litBlocks;
  const bool overlays = pattern[1] != 0xFF;
  if (overlays)
    ++terrainStats.overlayBlocks;
  renderTarget.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  renderTarget.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

  // 11. The base layer.
  const uint32_t(*baseColors)[5] = baseSet.flag != 0 ? block.shaded : block.plain;
  if (baseType == 11 || baseType == 12) {
    renderTarget.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    DrawPatternedBlock(block, baseColors, terrainTextures.tileSets[baseType][0], mapa.Phase(x, y), 0);
  } else if (!overlays && vertexBuffers) {
    if (block.plainDark)
      AddDarkBlockToBatch(block, block.flat);
    else
      AddTerrainBlockToBatch(block, baseColors);
    return;
  } else {
    if (vertexBuffers && block.dark) {
      AddDarkBlockToBatch(block, block.flat);
    } else {
      renderTarget.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
      DrawTerrainBlockDirect(block, baseColors, baseSet);
    }
  }
  renderTarget.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);

  // 12. The overlays over a block that is not dark.
  for (int k = 0; k < 3 && !block.dark; ++k) {
    const uint8_t corner = pattern[1 + k];
    if (corner == 0xFF || corner > 3)
      break;
    const int32_t type = block.types[corner];
    const int32_t rotation = block.turns[k]; // A, B, C for k = 0, 1, 2
    const TransitionAlphaMask& shape = CornerTables().alphaMasks[pattern[4 + k] & 15];
    const uint32_t(*colors)[5] = terrainTextures.largeSets[type].flag != 0 ? block.shaded : block.plain;
    if (type == 11 || type == 12)
      DrawPatternedBlock(block, block.plain, terrainTextures.tileSets[type][1 + rotation],
                         static_cast<int32_t>(shape.shape & 3), static_cast<int32_t>(shape.rotation & 3));
    else
      DrawTerrainOverlayBlock(block, colors, terrainTextures.largeSets[type], shape, rotation);
  }
}

namespace {

// What decides every block of the layer: the zoom, the layer's and the window's size, the
// display's terrain settings, the map's size and the terrain textures.
uint64_t TerrainSettings(const SGO& world) {
  uint64_t hash = 14695981039346656037ull;
  const auto add = [&](uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  const auto addPointer = [&](const void* p) { add(reinterpret_cast<uintptr_t>(p)); };
  add(static_cast<uint32_t>(world.zoom.tileWidth));
  add(static_cast<uint32_t>(world.zoom.tileHeight));
  add(static_cast<uint32_t>(world.zoom.heightStep));
  add(static_cast<uint32_t>(world.renderTarget.width));
  add(static_cast<uint32_t>(world.renderTarget.height));
  add(world.renderTarget.guardBandUsable ? 1 : 0);
  add(static_cast<uint32_t>(world.visibleCells[0]));
  add(static_cast<uint32_t>(world.visibleCells[1]));
  add(static_cast<uint32_t>(gDisplay.TerrainMultitexture));
  add(gDisplay.UseVertexBuffers ? 1 : 0);
  add(gDisplay.AnimatedTerrain ? 1 : 0);
  add(static_cast<uint32_t>(world.mapa.W));
  add(static_cast<uint32_t>(world.mapa.H));
  const cTerrainTextures& textures = world.terrainTextures;
  add(textures.animateWater ? 1 : 0);
  for (int32_t type = 0; type < cTerrainTextures::kKinds; ++type) {
    for (cTexture* texture : textures.tileSets[type])
      addPointer(texture);
    const sTerrainLargeSet& set = textures.largeSets[type];
    for (cTexture* texture : set.large)
      addPointer(texture);
    for (const auto& rotation : set.parts)
      for (cTexture* texture : rotation)
        addPointer(texture);
    for (cTexture* texture : set.frames)
      addPointer(texture);
    add(uint64_t{set.count} | uint64_t{set.flag} << 8 | uint64_t{set.animated} << 16);
  }
  return hash;
}

// The key of a prepared block and the rectangle of its pixels in the layer.
// The rectangle takes a pixel more on each side than the corners reach. A block with an animated
// type keeps its cells' water frames.
void DescribeBlock(const SGO& world, const TerrainBlock& b, TerrainBlockKey& key, int32_t (&box)[4]) {
  key.x = b.x;
  key.y = b.y;
  key.X0 = b.X0;
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 4; ++c)
      key.heights[k][c] = b.heights[k][c];
  std::copy(&b.shaded[0][0], &b.shaded[0][0] + 20, &key.shaded[0][0]);
  std::copy(&b.plain[0][0], &b.plain[0][0] + 20, &key.plain[0][0]);
  std::copy(b.types, b.types + 4, key.types);
  key.patternNumber = b.patternNumber;
  key.flags = static_cast<uint8_t>((b.flat ? 1 : 0) | (b.uniform ? 2 : 0) | (b.dark ? 4 : 0) |
                                   (b.plainDark ? 8 : 0) | (b.anyLit ? 16 : 0));
  std::copy(b.turns, b.turns + 3, key.turns);
  key.phase = world.mapa.Phase(b.x, b.y);
  bool animated = false;
  for (int32_t type : b.types)
    animated = animated || world.terrainTextures.largeSets[type].animated;
  // Every layer of a block modulates its textures by the block's colours: when all of them are
  // black, so is every pixel, whichever water frame it shows (the ground never seen).
  const auto black = [](const uint32_t(&colors)[4][5]) {
    return std::all_of(&colors[0][0], &colors[0][0] + 20, [](uint32_t c) { return c == kTerrainBlack; });
  };
  if (animated && gDisplay.AnimatedTerrain && !(black(b.shaded) && black(b.plain))) {
    for (int k = 0; k < 4; ++k) {
      const FloatRect r = CellTextureRect(b.x, b.y, k);
      key.frames[k] = static_cast<uint8_t>(world.terrainTextures.GetTerrainTileTexture(
          -1, RandomTileByte(world.mapa, static_cast<int32_t>(r.left), static_cast<int32_t>(r.top))));
    }
  }
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int k = 0; k < 4; ++k) {
    const QuadCorners c = CellCorners(b, k, world.zoom.tileWidth, world.zoom.tileHeight);
    left = std::min({left, c.leftX, c.topX, c.bottomX, c.rightX});
    right = std::max({right, c.leftX, c.topX, c.bottomX, c.rightX});
    top = std::min({top, c.topY, c.leftY, c.rightY, c.bottomY});
    bottom = std::max({bottom, c.topY, c.leftY, c.rightY, c.bottomY});
  }
  box[0] = left - 1;
  box[1] = top - 1;
  box[2] = right + 2;
  box[3] = bottom + 2;
}

// The pixels a block can change, marked in the mask: the outline of each of its cells, widened
// by this many pixels every way, row by row. The render target draws a cell's quad up to 2.2
// pixels past its corners (its corner lift), and a dark block drawn as one quad fills the gaps of
// a pixel or two between its cells.
constexpr int32_t kMaskMargin = 3;

class LayerMask {
public:
  LayerMask(TerrainLayerKeep& keep, int32_t width, int32_t height) : mKeep(keep), mWidth(width), mHeight(height) {
    keep.maskWords = (width + 63) / 64;
    keep.mask.assign(static_cast<size_t>(keep.maskWords) * static_cast<size_t>(std::max(height, 0)), 0);
  }

  // The columns left..right of row y (both inside the layer).
  void MarkColumns(int32_t y, int32_t left, int32_t right) {
    uint64_t* row = &mKeep.mask[static_cast<size_t>(y) * static_cast<size_t>(mKeep.maskWords)];
    for (int32_t x = left; x <= right;) {
      const int32_t last = std::min(right, x | 63);
      const int32_t count = last - x + 1;
      row[x >> 6] |= (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << (x & 63);
      x = last + 1;
    }
  }
  void MarkRect(const int32_t (&box)[4]) {
    const int32_t left = std::max(box[0], 0), top = std::max(box[1], 0);
    const int32_t right = std::min(box[2], mWidth) - 1, bottom = std::min(box[3], mHeight) - 1;
    if (left > right)
      return;
    for (int32_t y = top; y <= bottom; ++y)
      MarkColumns(y, left, right);
  }
  // The four corners (top, right, bottom, left) and every pixel between them: on each row the
  // span from the leftmost to the rightmost point of the sides and diagonals (so that whatever
  // triangles the corners make lie inside) within kMaskMargin rows, widened by kMaskMargin.
  void MarkOutline(const QuadCorners& c) {
    const int32_t xs[4] = {c.topX, c.rightX, c.bottomX, c.leftX};
    const int32_t ys[4] = {c.topY, c.rightY, c.bottomY, c.leftY};
    static constexpr int kEnds[6][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}};
    const int32_t minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    const auto rows = static_cast<size_t>(maxY - minY + 1);
    mLo.assign(rows, INT32_MAX);
    mHi.assign(rows, INT32_MIN);
    // Each side's x on every row it crosses (both ends of a level side).
    for (const auto& ends : kEnds) {
      const int32_t x0 = xs[ends[0]], y0 = ys[ends[0]], x1 = xs[ends[1]], y1 = ys[ends[1]];
      if (y0 == y1) {
        const auto i = static_cast<size_t>(y0 - minY);
        mLo[i] = std::min({mLo[i], x0, x1});
        mHi[i] = std::max({mHi[i], x0, x1});
        continue;
      }
      const int32_t from = std::min(y0, y1), to = std::max(y0, y1);
      const int64_t dx = x1 - x0, dy = y1 - y0;
      for (int32_t y = from; y <= to; ++y) {
        // x on the row, rounded down and up.
        const int64_t num = dx * (y - y0);
        const int64_t q = num / dy, r = num % dy;
        const auto lo = static_cast<int32_t>(x0 + q - (r != 0 && (r < 0) != (dy < 0) ? 1 : 0));
        const int32_t hi = lo + (r != 0 ? 1 : 0);
        const auto i = static_cast<size_t>(y - minY);
        mLo[i] = std::min(mLo[i], lo);
        mHi[i] = std::max(mHi[i], hi);
      }
    }
    // Every row within the margin of a row of the outline, widened by the margin.
    const int32_t top = std::max(minY - kMaskMargin, 0), bottom = std::min(maxY + kMaskMargin, mHeight - 1);
    for (int32_t y = top; y <= bottom; ++y) {
      int32_t lo = INT32_MAX, hi = INT32_MIN;
      for (int32_t near = std::max(y - kMaskMargin, minY); near <= std::min(y + kMaskMargin, maxY); ++near) {
        lo = std::min(lo, mLo[static_cast<size_t>(near - minY)]);
        hi = std::max(hi, mHi[static_cast<size_t>(near - minY)]);
      }
      if (lo > hi)
        continue;
      const int32_t left = std::max(lo - kMaskMargin, 0), right = std::min(hi + kMaskMargin, mWidth - 1);
      if (left <= right)
        MarkColumns(y, left, right);
    }
  }
  // The cells of a block at X0 with those corner heights.
  void MarkBlock(int32_t X0, const int32_t (&heights)[4][4], int32_t w, int32_t h) {
    for (int k = 0; k < 4; ++k)
      MarkOutline(CellCorners(X0, heights, k, w, h));
  }
  // Whether any pixel of the rectangle (left, top, right, bottom; right and bottom outside) is
  // marked.
  bool Reaches(const int32_t (&box)[4]) const {
    const int32_t left = std::max(box[0], 0), top = std::max(box[1], 0);
    const int32_t right = std::min(box[2], mWidth) - 1, bottom = std::min(box[3], mHeight) - 1;
    if (left > right)
      return false;
    for (int32_t y = top; y <= bottom; ++y) {
      const uint64_t* row = &mKeep.mask[static_cast<size_t>(y) * static_cast<size_t>(mKeep.maskWords)];
      for (int32_t x = left; x <= right;) {
        const int32_t last = std::min(right, x | 63);
        const int32_t count = last - x + 1;
        if ((row[x >> 6] >> (x & 63)) & (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1))
          return true;
        x = last + 1;
      }
    }
    return false;
  }
  size_t Marked() const {
    size_t n = 0;
    for (uint64_t word : mKeep.mask)
      n += static_cast<size_t>(std::popcount(word));
    return n;
  }
  platform::RasterMask Raster() const {
    return {mKeep.mask.data(), mKeep.maskWords, mWidth, mHeight};
  }

private:
  TerrainLayerKeep& mKeep;
  int32_t mWidth, mHeight;
  std::vector<int32_t> mLo, mHi; // per row of an outline
};

// Walks the anchors of the window in the order of a whole redraw: every even row from step + 2
// above the first to three below the last, every cell of the row's parity from two left of the
// first column to one right of the last, within the map; the cursor is kept moving row by row.
template <typename Visit>
void ForEachWindowAnchor(const cMapa& map, int32_t firstCol, int32_t firstRow, int32_t cols, int32_t rows,
                         int32_t step, Visit&& visit) {
  for (int32_t relRow = -(step + 2); relRow <= rows + 3; ++relRow) {
    const int32_t y = firstRow + relRow;
    if (y >= map.H)
      break;
    gDisplay.UpdateCursor();
    if (y < 0 || (y & 1) != 0)
      continue;
    for (int32_t relCol = -2; relCol <= cols + 1; ++relCol) {
      const int32_t x = firstCol + relCol;
      if (x >= map.W)
        break;
      if (x < 0 || (y / 2) % 2 != x % 2)
        continue;
      visit(x, y, relCol, relRow);
    }
  }
}

} // namespace

static void DrawAnchorBlocks(SGO& world, const std::vector<MapCoord>& anchors, const TerrainBlock* prepared);

void SGO::RedrawTerrainLayer() {
  RenderTarget& layer = renderTarget;
  if (!layer.device)
    return;
  const int32_t w = zoom.tileWidth;
  const float pitch = zoom.RowPitch();
  int32_t& drawnCol = cachedViewPosition[0];
  int32_t& drawnRow = cachedViewPosition[1];
  const int32_t firstCol = viewOrigin[0], firstRow = viewOrigin[1];
  const int32_t cols = visibleCells[0], rows = visibleCells[1];

  // 1. Transforms, depth and viewport.
  layer.device->SetTransform(D3DTS_WORLD, layer.worldMatrix);
  layer.device->SetTransform(D3DTS_VIEW, layer.viewMatrix);
  layer.device->SetTransform(D3DTS_PROJECTION, layer.projectionMatrix);
  layer.spriteDistance = 5.5f;
  layer.spriteRhw = 1.0f / 5.5f;
  layer.spriteZ = (layer.projectionScale * 5.5f - layer.projectionScale * layer.nearPlane) / 5.5f;
  D3dViewport7 viewport;
  viewport.width = static_cast<uint32_t>(layer.width);
  viewport.height = static_cast<uint32_t>(layer.height);
  viewport.minZ = viewport.maxZ = 0.0f;
  layer.device->SetViewport(viewport);
  layer.viewTileWidth = zoom.tileWidth;
  layer.viewTileHeight = zoom.tileHeight;

  // 2. The scene; a lost surface ends the redraw at once.
  HRESULT hr = layer.BeginScene();
  if (hr == DDERR_SURFACELOST) {
    gDisplay.RegenerationRequested = true;
    layer.EndScene();
    return;
  }
  TerrainReportFailure(hr, __LINE__);

  // 3. The layer's states.
  layer.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  layer.SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  layer.SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  layer.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  layer.SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  layer.SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  layer.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  layer.SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  layer.SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  layer.SetTextureStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  layer.SetTextureStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  layer.SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  layer.SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  layer.SetTextureStageStateCached(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  layer.SetTextureStageStateCached(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  layer.SetTextureStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  layer.SetTextureStageStateCached(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  layer.SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, 1);
  layer.SetTextureStageStateCached(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  layer.SetTextureStageStateCached(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  layer.SetRenderStateCached(D3DRS_WRAP0, 0);
  layer.SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  layer.SetRenderStateCached(D3DRS_FILLMODE, D3DFILL_SOLID);

  // 4. The full-redraw option; a view position below -999 forgets what the layer holds.
  TerrainLayerKeep& keep = terrainKeep;
  if (gDisplay.FullRedrawOption == 1)
    drawnCol = drawnRow = -999;
  const uint64_t settings = TerrainSettings(*this);
  if (gDisplay.FullRedrawOption == 1 || drawnCol < -999 || settings != keep.settings)
    keep.Forget();
  keep.settings = settings;
  const int32_t step = zoom.GetRowStep();

  // 5. After a move from a drawn position the pixels that stay valid move within the layer, and
  // the anchors of the window outside the interior drawn last time are drawn again.
  if (drawnCol > -999 && drawnRow > -999) {
    keep.Forget();
    const int64_t shiftX = static_cast<int64_t>(drawnCol - firstCol) * w;
    const auto shiftY = static_cast<int64_t>(pitch * static_cast<float>(drawnRow - firstRow));
    DdRect source = layer.clip;
    int64_t dx = shiftX, dy = shiftY;
    int64_t left = source.left, top = source.top, right = source.right, bottom = source.bottom;
    if (dx < 0) {
      left = -dx;
      dx = 0;
    }
    if (dy < 0) {
      top = -dy;
      dy = 0;
    }
    if (dx > 0)
      right -= dx;
    if (dy > 0)
      bottom -= dy;
    if (left < right && top < bottom) {
      source = DdRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                      static_cast<int32_t>(bottom)};
      hr = layer.Blit(static_cast<int32_t>(dx), static_cast<int32_t>(dy), &layer, &source);
      if (hr == DDERR_SURFACELOST)
        gDisplay.RegenerationRequested = true;
      else
        TerrainReportFailure(hr, __LINE__);
    }
    FpuPrecisionScope truncating;
    terrainStats = TerrainLayerStats();
    std::vector<MapCoord> anchors;
    ForEachWindowAnchor(mapa, firstCol, firstRow, cols, rows, step, [&](int32_t x, int32_t y, int32_t, int32_t) {
      if (x <= drawnCol + 1 || x >= drawnCol + cols - 1 || y <= drawnRow + 2 || y >= drawnRow + rows - 2)
        anchors.push_back({x, y});
    });
    DrawTerrainAnchors(anchors);
    FinishTerrainLayer(drawnCol, drawnRow);
    return;
  }

  // 6. Asked again at the kept position, only what changed is drawn; elsewhere the window whole.
  const int32_t ringCols = cols + 6, ringRows = (rows + step + 6) / 2 + 3;
  if (!keep.valid || keep.col != firstCol || keep.row != firstRow || keep.ringCols != ringCols ||
      keep.ringRows != ringRows) {
    keep.Forget();
    keep.ringCols = ringCols;
    keep.ringRows = ringRows;
    keep.ring.assign(static_cast<size_t>(ringCols) * static_cast<size_t>(ringRows), TerrainLayerKeep::Record());
  }
  const bool whole = !keep.valid;
  keep.valid = true;
  keep.col = firstCol;
  keep.row = firstRow;
  LayerMask mask(keep, layer.width, layer.height);

  // Truncating conversions for the rest of the redraw; fresh statistics.
  FpuPrecisionScope truncating;
  terrainStats = TerrainLayerStats();

  // 7. The anchors of the window, each block's description against the one drawn there last:
  // where a block changed, the pixels it covers now and covered then are drawn again.
  const uint32_t pass = ++keep.pass;
  const int32_t h = zoom.tileHeight;
  std::vector<MapCoord> anchors;
  std::vector<TerrainBlock> blocks;          // as prepared, drawn as they are
  std::vector<std::array<int32_t, 4>> boxes; // in the layer's pixels
  ForEachWindowAnchor(mapa, firstCol, firstRow, cols, rows, step,
                      [&](int32_t x, int32_t y, int32_t relCol, int32_t relRow) {
    TerrainBlock& block = blocks.emplace_back();
    PrepareTerrainBlock(x, y, relCol, relRow, block);
    TerrainBlockKey key;
    int32_t box[4];
    DescribeBlock(*this, block, key, box);
    TerrainLayerKeep::Record& record =
        keep.ring[static_cast<size_t>((y / 2) % ringRows * ringCols + x % ringCols)];
    if (!record.valid || !(record.key == key)) {
      if (!whole) {
        const bool moved = record.key.X0 != key.X0 ||
                           !std::equal(&key.heights[0][0], &key.heights[0][0] + 16, &record.key.heights[0][0]);
        if (record.valid && moved)
          mask.MarkBlock(record.key.X0, record.key.heights, w, h);
        mask.MarkBlock(key.X0, key.heights, w, h);
      }
      record.key = key;
      std::copy(box, box + 4, record.box);
      record.valid = true;
    }
    record.pass = pass;
    anchors.push_back({x, y});
    boxes.push_back({box[0], box[1], box[2], box[3]});
  });
  // The blocks that left the window (the map's size changed under it) leave their pixels.
  for (TerrainLayerKeep::Record& record : keep.ring)
    if (record.valid && record.pass != pass) {
      mask.MarkRect(record.box);
      record.valid = false;
    }

  // 8. The window whole (also when most of it changed), or only the pixels marked, with every
  // block that reaches into them drawn in the order of a whole redraw and cut to them.
  const size_t marked = whole ? 0 : mask.Marked();
  if (whole || marked * 4 > static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height) * 3) {
    DrawAnchorBlocks(*this, anchors, blocks.data());
  } else if (marked > 0) {
    // The blocks that reach into the mask, moved to the front in their order.
    size_t reaching = 0;
    for (size_t i = 0; i < anchors.size(); ++i)
      if (mask.Reaches({boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]})) {
        if (reaching != i) {
          anchors[reaching] = anchors[i];
          blocks[reaching] = blocks[i];
        }
        ++reaching;
      }
    anchors.resize(reaching);
    const platform::RasterMask clip = mask.Raster();
    layer.device->SetClipMask(&clip);
    DrawAnchorBlocks(*this, anchors, blocks.data());
    layer.device->SetClipMask(nullptr);
  }
  FinishTerrainLayer(drawnCol, drawnRow);
}

// 9. The layer now holds the view's first cell.
void SGO::FinishTerrainLayer(int32_t& drawnCol, int32_t& drawnRow) {
  drawnCol = viewOrigin[0];
  drawnRow = viewOrigin[1];
  const HRESULT hr = renderTarget.EndScene();
  if (hr == DDERR_SURFACELOST)
    gDisplay.RegenerationRequested = true;
  else
    TerrainReportFailure(hr, __LINE__);
}

// The blocks of the anchors as SGO::DrawTerrainAnchors draws them; prepared, when given, holds the
// block of each anchor as PrepareTerrainBlock made it (a redraw at the kept position prepares
// every block of the window to compare it), and those are drawn as they are.
static void DrawAnchorBlocks(SGO& world, const std::vector<MapCoord>& anchors, const TerrainBlock* prepared) {
  RenderTarget& layer = world.renderTarget;
  const int32_t firstCol = world.viewOrigin[0], firstRow = world.viewOrigin[1];
  // The block of anchor i, prepared now or as the caller prepared it.
  const auto draw = [&](size_t i, bool direct) {
    const MapCoord& at = anchors[i];
    if (prepared == nullptr) {
      world.DrawTerrainBlock(at.x, at.y, at.x - firstCol, at.y - firstRow, direct);
      return;
    }
    ++world.terrainStats.blocks;
    world.EmitTerrainBlock(prepared[i], direct);
  };
  if (!gDisplay.UseVertexBuffers) {
    // Without vertex buffers every block is drawn at once.
    for (size_t i = 0; i < anchors.size(); ++i)
      draw(i, false);
    return;
  }
  // Collect the plain blocks by type and variant; transitions go out at once.
  if (world.terrainBatch.target != &layer)
    world.terrainBatch.Adopt(layer, world.vertexBuffers[SGO::kTerrainScreenVertices],
                             world.vertexBuffers[SGO::kTerrainWorldVertices]);
  layer.SetTextureCached(0, DdSurfacePtr());
  world.terrainCollecting = true;
  world.LockTerrainBatch(false);
  std::unique_ptr<TerrainAnchorList> buckets[cTerrainTextures::kKinds][kBucketVariants];
  for (size_t i = 0; i < anchors.size(); ++i) {
    const MapCoord& at = anchors[i];
    const MapCell& a = world.mapa.Cell(at.x, at.y);
    MapCoord b, c, d;
    world.mapa.StepDirection(b, at.x, at.y, kDirSW, 1);
    world.mapa.StepDirection(c, at.x, at.y, kDirSE, 1);
    world.mapa.StepDirection(d, at.x, at.y, kDirS, 1);
    const int32_t type = DrawnType(a);
    const bool plain = type != 11 && type != 12 && DrawnType(world.mapa.Cell(b.x, b.y)) == type &&
                       DrawnType(world.mapa.Cell(c.x, c.y)) == type &&
                       DrawnType(world.mapa.Cell(d.x, d.y)) == type;
    if (!plain) {
      draw(i, false);
      continue;
    }
    const sTerrainLargeSet& set = world.terrainTextures.largeSets[type];
    const FloatRect r = CellTextureRect(at.x, at.y, 0);
    const int32_t tileByte = RandomTileByte(world.mapa, static_cast<int32_t>(r.left), static_cast<int32_t>(r.top));
    int32_t variant;
    if (gDisplay.AnimatedTerrain && set.animated)
      variant = world.terrainTextures.GetTerrainTileTexture(-1, tileByte);
    else
      variant = GroundVariant(world.mapa, set, static_cast<int32_t>(r.left), static_cast<int32_t>(r.top));
    if (variant < 0)
      continue; // a type without variants draws nothing
    std::unique_ptr<TerrainAnchorList>& bucket = buckets[type][variant];
    if (!bucket)
      bucket = world.terrainTextures.TakeList();
    if (static_cast<int32_t>(bucket->size()) >= kBucketCapacity) {
      // A full bucket: the block is drawn at once with its own texture, not into the batch
      // of the collecting pass, which draws untextured.
      draw(i, true);
      continue;
    }
    bucket->push_back(static_cast<uint32_t>(i));
  }
  world.terrainBatch.Unlock();
  world.DrawTerrainBatch();
  world.terrainCollecting = false;
  layer.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  layer.SetRenderStateCached(D3DRS_CLIPPING, 0);

  // The buckets, one texture bind each.
  for (int32_t type = 0; type < cTerrainTextures::kKinds; ++type)
    for (int32_t variant = 0; variant < kBucketVariants; ++variant) {
      std::unique_ptr<TerrainAnchorList>& bucket = buckets[type][variant];
      if (!bucket)
        continue;
      if (!bucket->empty()) {
        const sTerrainLargeSet& set = world.terrainTextures.largeSets[type];
        cTexture* texture = nullptr;
        if (gDisplay.AnimatedTerrain && set.animated) {
          texture = set.frames[variant];
          world.animatedTileDrawn = 1;
        } else {
          texture = set.large[variant];
        }
        const cTextureTile* tile = FirstTile(texture);
        layer.SetTextureCached(0, tile != nullptr ? tile->surface : DdSurfacePtr());
        gDisplay.UpdateCursor();
        layer.FlushState(false);
        if (tile != nullptr) {
          world.LockTerrainBatch(false);
          for (uint32_t i : *bucket)
            draw(i, false);
          world.terrainBatch.Unlock();
          world.DrawTerrainBatch();
        }
      }
      world.terrainTextures.GiveBackList(std::move(bucket));
    }
  layer.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
}

void SGO::DrawTerrainAnchors(const std::vector<MapCoord>& anchors) { DrawAnchorBlocks(*this, anchors, nullptr); }
