// Navigation files as the map loader reads them, on a small open map with a lake: the input is
// the file beside the map. Whatever it holds, the loader ends with navigation data that every
// lookup and route may trust (ids equal to their records, land or water kinds, seeds inside the
// map's inner area, routes to used regions of higher ids through cells of the map), with both
// labellings built and the probes standing; a file it could not read is generated and written
// again, and that file reads back to the same regions.
#include "fuzzsupport.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "ai/globalmapastardata.h"

#include <memory>
#include <string>
#include <vector>

namespace navfile_fuzz {

namespace {

constexpr int32_t kW = 40, kH = 36;
constexpr const char* kFile = "f.nav";

void SetUpWorld() {
  if (gGame.PersonTypes)
    return;
  gGame.PersonTypeCount = 30;
  gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(31);
  for (int32_t i = 0; i <= 30; ++i) {
    gGame.PersonTypes[i] = AdoptRef(new cPersonType);
    gGame.PersonTypes[i]->Id = i;
  }
  gGame.PersonTypes[cGlobalMapAStarData::kWaterProbeType]->Sea_unit = 1;
  gGame.PlayerCount = 2;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(2);
  for (int32_t i = 0; i < 2; ++i) {
    gGame.Players[i] = AdoptRef(new cPlayer);
    gGame.Players[i]->ID = i;
  }
  cMapa& map = gWorld.mapa;
  map.W = kW;
  map.H = kH;
  if (!map.SightGrid)
    map.SightGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  if (!map.SenseGrid)
    map.SenseGrid = std::make_unique<uint16_t[]>(cMapa::kMaxWidth * cMapa::kMaxHeight);
  for (int32_t y = 20; y < 30; ++y)
    for (int32_t x = 20; x < 32; ++x)
      map.Cell(x, y).terrainType = 13;
}

std::vector<std::pair<int32_t, NavPoint>> Regions(const cGlobalMapAStarData& nav) {
  std::vector<std::pair<int32_t, NavPoint>> regions;
  for (int32_t i = nav.regions[0].next; i != 0; i = nav.regions[i].next)
    regions.push_back({i, {nav.regions[i].x, nav.regions[i].y}});
  return regions;
}

void CheckTrusted(const cGlobalMapAStarData& nav) {
  const cMapa& map = gWorld.mapa;
  MOK_FUZZ_CHECK(nav.landGrid && nav.waterGrid && !nav.IsBuilding());
  MOK_FUZZ_CHECK(gWorld.objekty.units[cGlobalMapAStarData::kLandProbeSlot].IsAlive());
  MOK_FUZZ_CHECK(gWorld.objekty.units[cGlobalMapAStarData::kWaterProbeSlot].IsAlive());
  for (int32_t i = 1; i < cGlobalMapAStarData::kRegions; ++i) {
    const sNavRegion& region = nav.regions[i];
    if (region.id == 0)
      continue;
    MOK_FUZZ_CHECK(region.id == i && region.kind <= 1 && map.IsInnerArea(region.x, region.y));
    for (const auto& [destination, route] : region.routes) {
      MOK_FUZZ_CHECK(destination > i && destination < cGlobalMapAStarData::kRegions &&
                     nav.regions[destination].id != 0);
      for (const NavPoint& p : route.waypoints)
        MOK_FUZZ_CHECK(map.IsInsideMap(p.x, p.y));
    }
  }
  for (int32_t c = 0; c < kW * kH; ++c)
    for (const uint8_t* grid : {nav.landGrid.get(), nav.waterGrid.get()})
      MOK_FUZZ_CHECK(grid[c] == 0 || grid[c] == 255 || (grid[c] < cGlobalMapAStarData::kRegions &&
                                                         nav.regions[grid[c]].id == grid[c]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  SetUpWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  SetUpWorld();
  fuzz::WriteFile(kFile, data, size);
  cGlobalMapAStarData& nav = gWorld.mapa.regionData;
  // No terrain file: the navigation file is never stale, so no question is asked.
  nav.PrepareForMap("f.map", kFile);
  CheckTrusted(nav);
  const auto regions = Regions(nav);
  nav.PrepareForMap("f.map", kFile);
  CheckTrusted(nav);
  MOK_FUZZ_CHECK(Regions(nav) == regions);
  nav.Reset();
  return 0;
}

}  // namespace navfile_fuzz
