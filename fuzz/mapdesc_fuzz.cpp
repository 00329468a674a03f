// Map descriptions as mokmap build reads them. A description that reads gives an object file and
// a terrain file which the game's map readers take whole: the players, towns, buildings and
// soldiers the description names, each cell's terrain type and each thing on its cell. A
// description that does not read names a line of the input and a reason.
#include "fuzzsupport.h"
#include "mapdesc.h"

#include "SGO/mapfile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mapdesc_fuzz {

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const std::string text(reinterpret_cast<const char*>(data), size);
  mapdesc::Error error;
  const std::optional<mapdesc::Description> d = mapdesc::Read(text, error);
  if (!d) {
    // The lines of the text, a last one without its line end included; a fault at the end may
    // name the line after the last.
    const auto lines = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    MOK_FUZZ_CHECK(!error.reason.empty());
    MOK_FUZZ_CHECK(error.line >= 0 && error.line <= lines + 1);
    return 0;
  }
  MOK_FUZZ_CHECK(d->terrain.size() == static_cast<size_t>(d->width) * static_cast<size_t>(d->height));

  mapfile::MapObjectFile objects;
  mapfile::MapTerrainFile terrain;
  const std::string objectBytes = mapdesc::ObjectFile(*d);
  const std::string terrainBytes = mapdesc::TerrainFile(*d);
  bool read = false;
  const bool fatal = fuzz::RunGuarded([&] {
    read = objects.ReadBytes("d.sav", std::vector<uint8_t>(objectBytes.begin(), objectBytes.end())) &&
           terrain.ReadBytes("d.map", std::vector<uint8_t>(terrainBytes.begin(), terrainBytes.end()));
  });
  MOK_FUZZ_CHECK(!fatal && read);
  MOK_FUZZ_CHECK(objects.Players().size() == d->players.size() + 1);
  for (size_t i = 0; i < d->players.size(); ++i) {
    const mapfile::MapPlayerRecord& p = objects.Players()[i + 1];
    MOK_FUZZ_CHECK(p.inUse == 1 && p.name == d->players[i].name);
    MOK_FUZZ_CHECK(p.race == static_cast<uint32_t>(d->players[i].race) && p.computer == d->players[i].computer);
    MOK_FUZZ_CHECK(p.Penize == static_cast<uint32_t>(d->players[i].money));
  }
  MOK_FUZZ_CHECK(objects.Towns().size() == d->towns.size() + 1);
  for (size_t i = 0; i < d->towns.size(); ++i)
    MOK_FUZZ_CHECK(objects.Towns()[i + 1].hall == static_cast<uint32_t>(d->towns[i].hall) &&
                   objects.Towns()[i + 1].owner == static_cast<uint32_t>(d->towns[i].owner) &&
                   objects.Towns()[i + 1].ixUsedlost == static_cast<uint32_t>(d->towns[i].level));
  MOK_FUZZ_CHECK(objects.BuildingCount() == d->buildings.size() && objects.SoldierCount() == d->soldiers.size());
  for (uint32_t i = 0; i < objects.BuildingCount(); ++i) {
    const mapfile::MapBuildingRecord b = objects.Building(i + 1);
    MOK_FUZZ_CHECK(b.valid && b.x == d->buildings[i].x && b.y == d->buildings[i].y);
    const mapfile::TerrainCellRecord& cell = terrain.Cell(b.x, b.y);
    MOK_FUZZ_CHECK(cell.Kind() == mapfile::kAnchor && cell.Class() == mapfile::kBuilding && cell.reference == i + 1);
  }
  for (uint32_t i = 0; i < objects.SoldierCount(); ++i) {
    const mapfile::MapSoldierRecord u = objects.Soldier(i + 1);
    MOK_FUZZ_CHECK(u.valid && u.type == static_cast<uint32_t>(d->soldiers[i].type));
    const mapfile::TerrainCellRecord& cell = terrain.Cell(u.x, u.y);
    MOK_FUZZ_CHECK(cell.Kind() == mapfile::kAnchor && cell.Class() == mapfile::kSoldier && cell.reference == i + 1);
  }
  MOK_FUZZ_CHECK(terrain.Width() == d->width && terrain.Height() == d->height);
  MOK_FUZZ_CHECK(terrain.ViewX() == d->viewX && terrain.ViewY() == d->viewY);
  for (int32_t y = 0; y < d->height; ++y)
    for (int32_t x = 0; x < d->width; ++x)
      MOK_FUZZ_CHECK(mapfile::TerrainTypeOfCode(terrain.Cell(x, y).TerrainCode()) ==
                     d->terrain[static_cast<size_t>(y) * static_cast<size_t>(d->width) + static_cast<size_t>(x)]);
  for (const mapdesc::Thing& t : d->things) {
    const mapfile::TerrainCellRecord& cell = terrain.Cell(t.x, t.y);
    MOK_FUZZ_CHECK(cell.Kind() == mapfile::kAnchor && cell.Class() == mapfile::kThing && cell.reference == t.id);
    if (t.amount != 0)
      MOK_FUZZ_CHECK(terrain.Cell(t.x - 1, t.y).reference == t.amount);
  }
  return 0;
}

}  // namespace mapdesc_fuzz
