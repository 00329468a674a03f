// The minimap's terrain image of a full 512 x 517 map on a 512 x 517 minimap: 16 terrain tiles
// of 256 x 256 texels (the 14 sampled ones read from 5-6-5 textures and smoothed over their 3 x 3
// neighbourhoods), then every cell's 3 x 3 neighbourhood of texels summed into the accumulator
// and averaged. The peer does the same sums plainly: texels already unpacked in arrays, the same
// tile smoothing and the same accumulation, without textures, locks or the sound and cursor
// upkeep. Target: under 100 ms and within 1.5 times the peer.
#include "SGO/littlemap2.h"

#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "platform/video/dddevice.h"
#include "sound/soundeffects.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kW = cMapa::kMaxWidth, kH = cMapa::kMaxHeight;
constexpr int32_t kTile = 256;
constexpr int32_t kMargin = cLittleMap::kMargin;

uint16_t Texel(int32_t code, int32_t x, int32_t y) {
  return static_cast<uint16_t>(((x * 7 + code * 3) & 31) << 11 | ((y * 5 + code) & 63) << 5 | ((x ^ y) & 31));
}
int32_t TerrainOf(int32_t x, int32_t y) { return (x / 37 + y / 23) % 16; }

// The display on a software device, the world's map of 16 terrain codes and a texture per code,
// for one run: the destructor gives all of it back.
struct MinimapScene {
  MinimapScene() {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    gSoundOn = false;
    cMapa& map = gWorld.mapa;
    map.W = kW;
    map.H = kH;
    for (int32_t x = 0; x < kW; ++x)
      for (int32_t y = 0; y < kH; ++y)
        map.Cell(x, y).terrainType = static_cast<uint8_t>(TerrainOf(x, y));
    for (int32_t code = 1; code < 16; ++code) {
      cTexture* t = gDisplay.CreateTexture(("bench terrain " + std::to_string(code)).c_str(), nullptr);
      t->packing = false;
      t->tileWidthOverride = t->tileHeightOverride = kTile;
      if (!t->CreateTileGrid(kTile, kTile, kPixelFormatR5G6B5))
        return;
      t->fullWidth = t->fullHeight = kTile;
      cTextureTile& tile = *t->firstTile;
      for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x) {
          uint8_t* at = tile.surface->Bits() + static_cast<size_t>(y) * tile.surface->Pitch() + x * 2;
          const uint16_t p = Texel(code, x, y);
          at[0] = static_cast<uint8_t>(p);
          at[1] = static_cast<uint8_t>(p >> 8);
        }
      gWorld.terrainTextures.largeSets[code].large[0] = t;
    }
    gWorld.littleMap.Create(kW, kH);
    ready = gWorld.littleMap.terrainImage != nullptr;
  }
  ~MinimapScene() {
    gWorld.littleMap.ReleaseAll();
    gWorld.littleMap.width = gWorld.littleMap.height = 0;
    gWorld.littleMap.scaledW = gWorld.littleMap.scaledH = 0;
    gWorld.terrainTextures.Release();
    gWorld.mapa.Reset();
    gWorld.mapa.W = gWorld.mapa.H = 0;
    gSoundOn = true;
    ResetDisplay();
  }
  MinimapScene(const MinimapScene&) = delete;
  MinimapScene& operator=(const MinimapScene&) = delete;
  bool ready = false;
};

void BM_MinimapTerrainImage(benchmark::State& state) {
  GlobalStateScope scope(state);
  MinimapScene scene;
  if (!scene.ready) {
    SkipRun(state, "minimap set-up failed");
    return;
  }
  for (auto _ : state) {
    gWorld.littleMap.BuildTerrainImage(0.5f, true);
    benchmark::DoNotOptimize(gWorld.littleMap.terrainImage.get());
  }
}
BENCHMARK(BM_MinimapTerrainImage)->Unit(benchmark::kMillisecond);

// The plain sums: unpacked texels, 3 x 3 smoothing inside each tile, the 3 x 3 sums of every
// cell into the accumulator, the averages at brightness 0.5.
void BM_MinimapTerrainImagePlainSums(benchmark::State& state) {
  struct Rgb {
    uint32_t r, g, b;
  };
  std::vector<Rgb> texels(static_cast<size_t>(16) * kTile * kTile);
  for (int32_t code = 0; code < 16; ++code)
    for (int32_t y = 0; y < kTile; ++y)
      for (int32_t x = 0; x < kTile; ++x) {
        const uint16_t p = Texel(code, x, y);
        texels[(static_cast<size_t>(code) * kTile + y) * kTile + x] = {(p >> 11 & 31) * 255u / 31,
                                                                       (p >> 5 & 63) * 255u / 63, (p & 31) * 255u / 31};
      }
  std::vector<uint8_t> terrain(static_cast<size_t>(kW) * kH);
  for (int32_t x = 0; x < kW; ++x)
    for (int32_t y = 0; y < kH; ++y)
      terrain[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(TerrainOf(x, y));
  const int32_t stride = kW + 2 * kMargin;
  std::vector<Rgb> tiles(texels.size());
  std::vector<uint32_t> sums(static_cast<size_t>(stride) * (kH + 2 * kMargin) * 4);
  std::vector<uint32_t> image(static_cast<size_t>(stride) * (kH + 2 * kMargin));
  for (auto _ : state) {
    for (int32_t code = 0; code < 16; ++code)
      for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x) {
          uint32_t r = 0, g = 0, b = 0, n = 0;
          for (int32_t j = std::max(0, y - 1); j <= std::min(kTile - 1, y + 1); ++j)
            for (int32_t i = std::max(0, x - 1); i <= std::min(kTile - 1, x + 1); ++i) {
              const Rgb& t = texels[(static_cast<size_t>(code) * kTile + j) * kTile + i];
              r += t.r;
              g += t.g;
              b += t.b;
              ++n;
            }
          tiles[(static_cast<size_t>(code) * kTile + y) * kTile + x] = {r / n, g / n, b / n};
        }
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const Rgb* tile = &tiles[static_cast<size_t>(terrain[static_cast<size_t>(y) * kW + x]) * kTile * kTile];
        for (int32_t e = -1; e <= 1; ++e)
          for (int32_t d = -1; d <= 1; ++d) {
            uint32_t* sum = &sums[(static_cast<size_t>(y + kMargin + e) * stride + x + kMargin + d) * 4];
            const Rgb& t = tile[((y + e) & (kTile - 1)) * kTile + ((x + d) & (kTile - 1))];
            sum[0] += t.r;
            sum[1] += t.g;
            sum[2] += t.b;
            ++sum[3];
          }
      }
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t* s = &sums[(static_cast<size_t>(y + kMargin) * stride + x + kMargin) * 4];
        image[static_cast<size_t>(y) * stride + x] = (s[0] / s[3] / 2) | (s[1] / s[3] / 2) << 8 | (s[2] / s[3] / 2) << 16;
      }
    benchmark::DoNotOptimize(image.data());
  }
}
BENCHMARK(BM_MinimapTerrainImagePlainSums)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
