/*
 * Makes the ground pictures in code, writes them as DDS files and loads them into the world's
 * terrain sets, then fills map cells with the kinds that index those sets. The sets and the cells
 * agree only through the range 1 to 4, so a change to one needs the other.
 */
#include "groundsets.h"

#include "SGO/sgo.h"
#include "SGO/terraintextures.h"
#include "fixtures/texturewriters.h"

#include <string>

namespace bench {

std::vector<uint16_t> Pattern(int32_t w, int32_t h, uint16_t base) {
  std::vector<uint16_t> pixels(static_cast<size_t>(w * h));
  // The XOR touches only the low three bits, in 4 x 4 pixel blocks: at x = 20, y = 16 the sum 5 +
  // 4 = 9 masks to 1, so 0x1421 becomes 0x1420.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(base ^ ((x / 4 + y / 4) & 7));
  return pixels;
}

void InstallGroundSets(fixtures::TempDirectory& dir) {
  for (int32_t type = 1; type <= 4; ++type) {
    sTerrainLargeSet& set = gWorld.terrainTextures.largeSets[type];
    for (int k = 0; k < 4; ++k) {
      const std::string name = "g" + std::to_string(type) + "_" + std::to_string(k) + ".dds";
      // The base differs for each of the sixteen pictures, from 0x1000 to 0x4C63 (kind 4, k 3).
      dir.WriteFile(name, fixtures::WriteDds16(256, 256, false,
                                               Pattern(256, 256, static_cast<uint16_t>(0x1000 * type + 0x0421 * k))));
      set.large[k] = CreateTerrainTexture(name, 256);
    }
    set.count = 4;
  }
  // Without their masks the transitions' overlays draw nothing.
  dir.WriteFile("mask.dds", fixtures::FadeMaskDds());
  for (int32_t type = 1; type <= 4; ++type)
    for (auto& rotation : gWorld.terrainTextures.largeSets[type].parts)
      for (cTexture*& mask : rotation)
        mask = CreateTerrainTexture("mask.dds", 32);
}

void LayGroundPatches(fixtures::TestMap& map, int32_t w, int32_t h) {
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y < h; ++y) {
      MapCell& cell = map.Cell(x, y);
      // The mask wraps the sum to 0..3: cell (13, 12) gives 2 + 1 = 3, so kind 4.
      cell.terrainType = static_cast<uint8_t>(1 + ((x / 6 + y / 12) & 3));
      cell.explored = 1;
      cell.rememberedTerrain.shade = 255;
      gWorld.mapa.SightGrid[cMapa::GridIndex(x, y)] = 1;
    }
}

void SetView(int32_t column, int32_t row) {
  gWorld.viewOrigin[0] = column;
  gWorld.viewOrigin[1] = row;
  // These come from the world's base, not from the arguments.
  gWorld.originX = static_cast<float>(gWorld.baseX);
  gWorld.originY = static_cast<float>(gWorld.baseY);
  gWorld.zoom.Recompute();
}

} // namespace bench
