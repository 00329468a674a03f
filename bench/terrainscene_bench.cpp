// A world frame through the render target's own routines at 1024 x 768: a full screen of terrain
// diamonds, each with a transition over it (multitextured on stage 1, or blended by corner alpha),
// then 1,000 unit sprites of 40 x 40. The rasteriser draws it with its specialised spans and,
// as the peer, with its generic path, which gives the same bytes. Items are frames.
#include "directx/display.h"
#include "directx/rendertarget.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "platform/video/d3dtypes.h"
#include "platform/video/dddevice.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {
namespace {

using namespace platform;

constexpr int kW = 1024, kH = 768;
constexpr int kTileW = 44, kTileH = 22; // the view's tile at 1024 x 768
constexpr int kUnits = 1000, kUnitSize = 40;

// A texture made in memory: one tile grid of 4444 pixels from f.
template <class F> cTexture* MemoryTexture(const char* name, int size, int tile, bool packing, F f) {
  cTexture* t = gDisplay.CreateTexture(name, nullptr);
  t->packing = packing;
  t->tileWidthOverride = t->tileHeightOverride = tile;
  if (!t->CreateTileGrid(size, size, kPixelFormatA4R4G4B4))
    return nullptr;
  t->fullWidth = t->fullHeight = size;
  cTextureTile* first = t->firstTile.get();
  const DdRect cell = first->CellRect();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const uint16_t p = f(x, y);
      uint8_t* at = first->surface->Bits() + static_cast<size_t>(cell.top + y) * first->surface->Pitch() +
                    static_cast<size_t>(cell.left + x) * 2;
      at[0] = static_cast<uint8_t>(p);
      at[1] = static_cast<uint8_t>(p >> 8);
    }
  first->surface->MarkChanged();
  return t;
}

// The display on a software device with a 1024 x 768 back buffer, the scene's textures and its
// cells, for one run of the benchmark: the destructor frees the textures and puts the display
// back as the process had it, so no other benchmark finds this one's device.
struct Scene {
  Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() { ResetDisplay(); }

  bool ready = false;
  cTexture* ground = nullptr;
  cTexture* grass = nullptr;
  cTexture* mask = nullptr;
  cTexture* unit = nullptr;
  std::vector<QuadCorners> cells;
  std::vector<FloatRect> rects;
  std::vector<FloatRect> units;
};

Scene::Scene() {
  Scene& scene = *this;
  auto device = std::make_unique<DdDevice>();
  device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.width = kW;
  desc.height = kH;
  desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  RenderTarget& rt = gDisplay.BackBuffer;
  if (gDisplay.DirectDraw->CreateSurface(desc, rt.surface) != DD_OK || rt.Create(kW, kH, false) != 0)
    return;
  gDisplay.TerrainMultitexture = 1;
  rt.viewTileWidth = kTileW;
  rt.viewTileHeight = kTileH;

  scene.ground = MemoryTexture("bench ground", 256, 256, false, [](int x, int y) {
    return static_cast<uint16_t>(0xF000 | ((x / 8 + y / 4) & 7) << 8 | ((x ^ y) & 15) << 4 | (y & 7));
  });
  scene.grass = MemoryTexture("bench grass", 256, 256, false, [](int x, int y) {
    return static_cast<uint16_t>(0xF000 | 0x0300 | (((x * 3 + y) >> 2) & 15) << 4 | ((y >> 3) & 3));
  });
  scene.mask = MemoryTexture("bench mask", 64, 64, false, [](int x, int y) {
    return static_cast<uint16_t>(((x + y) / 8 & 15) << 12 | 0x0FFF);
  });
  scene.unit = MemoryTexture("bench unit", 64, 64, true, [](int x, int y) {
    const int dx = x - 32, dy = y - 32, r = dx * dx + dy * dy;
    const int a = r < 20 * 20 ? 15 : (r < 28 * 28 ? 8 : 0);
    return static_cast<uint16_t>(a << 12 | (x / 4) << 8 | (y / 4) << 4 | 6);
  });
  if (!scene.ground || !scene.grass || !scene.mask || !scene.unit)
    return;

  // Staggered rows of whole-cell diamonds covering the screen and its edges.
  for (int row = -1; row <= kH * 2 / kTileH + 1; ++row)
    for (int col = -1; col <= kW / kTileW + 1; ++col) {
      const int cx = col * kTileW + (row & 1 ? kTileW / 2 : 0), cy = row * kTileH / 2;
      scene.cells.push_back(
          {cx, cy - kTileH / 2, cx + kTileW / 2, cy, cx - kTileW / 2, cy, cx, cy + kTileH / 2});
      const float u = static_cast<float>(col * 64), v = static_cast<float>(row * 32);
      scene.rects.push_back({u, v, u + 64, v + 64});
    }
  uint32_t seed = 12345;
  for (int i = 0; i < kUnits; ++i) {
    seed = seed * 214013 + 2531011;
    const auto x = static_cast<float>((seed >> 8) % (kW - kUnitSize));
    seed = seed * 214013 + 2531011;
    const auto y = static_cast<float>((seed >> 8) % (kH - kUnitSize));
    scene.units.push_back({x, y, x + kUnitSize, y + kUnitSize});
  }
  scene.ready = true;
}

// The states the world frame sets before the terrain cells.
void TerrainPassStates(RenderTarget& rt) {
  rt.BlendedStage0(D3DTOP_MODULATE, D3DTOP_MODULATE);
  for (uint32_t state : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
    rt.SetTextureStageStateCached(1, state, D3DTA_TEXTURE);
  for (uint32_t state : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
    rt.SetTextureStageStateCached(1, state, D3DTA_CURRENT);
  rt.SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  rt.SetTextureStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  rt.SetTextureStageStateCached(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
  rt.SetTextureStageStateCached(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
}

// Arguments: the rasteriser's path (0 best, 1 generic) and the transition form (0 multitextured,
// 1 blended by corner alpha).
void BM_RasterTerrainScene(benchmark::State& state) {
  GlobalStateScope scope(state);
  Scene scene;
  if (!scene.ready) {
    SkipRun(state, "display set-up failed");
    return;
  }
  RenderTarget& rt = gDisplay.BackBuffer;
  rt.device->SetRasterPath(static_cast<Rasterizer::Path>(state.range(0)));
  const bool blended = state.range(1) == 1;
  const uint32_t colors[5] = {0xFFE0E0E0u, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFFA0A0A0u, 0xFFD0D0D0u};
  const uint8_t alphas[5] = {255, 0, 160, 40, 128};
  const cTextureTile* ground = scene.ground->firstTile.get();
  const cTextureTile* grass = scene.grass->firstTile.get();
  const cTextureTile* mask = scene.mask->firstTile.get();
  for (auto _ : state) {
    rt.BeginScene();
    TerrainPassStates(rt);
    for (size_t i = 0; i < scene.cells.size(); ++i) {
      rt.blackTriangleMask = i % 17 == 0 ? 0x05 : 0;
      rt.DrawTerrainQuad(scene.cells[i], colors, ground, scene.rects[i]);
      const int quadrant = static_cast<int>(i % 4);
      const DdRect part{quadrant % 2 * 32, quadrant / 2 * 32, quadrant % 2 * 32 + 32, quadrant / 2 * 32 + 32};
      if (blended)
        rt.DrawTerrainQuadBlended(scene.cells[i], colors, grass, scene.rects[i], alphas);
      else
        rt.DrawTerrainQuadMultitextured(scene.cells[i], colors, mask, grass, part, scene.rects[i],
                                        i % 2 == 1);
    }
    rt.blackTriangleMask = 0;
    for (FloatRect dst : scene.units)
      rt.DrawSprite(dst, scene.unit, nullptr, 255, 0.9f);
    rt.EndScene();
    benchmark::DoNotOptimize(rt.surface->Bits());
  }
  rt.device->SetRasterPath(Rasterizer::Path::Best);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasterTerrainScene)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
