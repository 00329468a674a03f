// The navigation regions: seeding, the three region grids, the incremental land rebuild, the
// lookups and the navigation stream.
#include "ai/globalmapastardata.h"

#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "utils/serialarchive.h"

#include <algorithm>


namespace {

void SerializeNavPoint(SerialArchive& archive, NavPoint& point) {
  archive.SerializeWord2(point.x).SerializeWord2(point.y);
}

// Routes are keyed by the id of their destination. Demand and refresh tick are not part of the
// stream, so a loaded route starts with both at 0. Loading empties the map before it reads, and of
// two entries with the same id emplace keeps the first.
void SerializeRegionRoutes(SerialArchive& archive, std::map<uint8_t, sRegionRoute>& routes) {
  uint32_t count = static_cast<uint32_t>(routes.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& [destination, route] : routes) {
      uint8_t id = destination;
      uint8_t version = 1;
      bool valid = route.valid != 0;
      uint32_t points = static_cast<uint32_t>(route.waypoints.size());
      archive.SerializeByte(id).SerializeByte(version).SerializeBool(valid).SerializeDword(points);
      for (NavPoint& point : route.waypoints)
        SerializeNavPoint(archive, point);
    }
    return;
  }
  routes.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t id = 0, version = 0;
    archive.SerializeByte(id).SerializeByte(version);
    // Each route carries its own version byte, and the fields after it are only read once that
    // version is known to be 1.
    if (version != 1)
      throw -10;
    bool valid = false;
    uint32_t points = 0;
    archive.SerializeBool(valid).SerializeDword(points);
    sRegionRoute route;
    route.valid = valid ? 1 : 0;
    // Each waypoint is four bytes, so a count beyond the file ends in the archive's short read.
    for (uint32_t p = 0; p < points; ++p) {
      NavPoint point;
      SerializeNavPoint(archive, point);
      route.waypoints.push_back(point);
    }
    routes.emplace(id, std::move(route));
  }
}

// Version 2 added the kind at the end of the entry. A version 1 entry has none, so the region
// keeps the kind it already holds, which is 0 (land) because a load clears all records first.
void SerializeNavRegion(SerialArchive& archive, sNavRegion& region) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (version < 1 || version > 2)
    throw -10;
  archive.SerializeByte(region.id).SerializeWord2(region.x).SerializeWord2(region.y);
  archive.SerializeDword(region.reserved);
  SerializeRegionRoutes(archive, region.routes);
  // The list links are record indices that the stream does not carry; Serialize makes them again
  // with RebuildList once all entries are read.
  if (archive.IsLoading())
    region.next = region.prev = 0;
  if (version >= 2)
    archive.SerializeDword(region.kind);
}

} // namespace

cGlobalMapAStarData::cGlobalMapAStarData(cMapa* map) : mMap(map) { RebuildList(); }

cGlobalMapAStarData::~cGlobalMapAStarData() { search.Reset(); }

cMapa& cGlobalMapAStarData::Map() const { return mMap != nullptr ? *mMap : gWorld.mapa; }

void cGlobalMapAStarData::ClearRecords(int first) {
  for (int i = first; i < kRegions; ++i) {
    // The refresh tick is the one field that outlives the clearing, so it is saved around the
    // assignment of a fresh record.
    uint32_t tick = regions[i].refreshTick;
    regions[i] = sNavRegion();
    regions[i].refreshTick = tick;
  }
}

void cGlobalMapAStarData::ReleaseWork() {
  // A slot whose flags are 0 holds no unit, so releasing twice, or before the first allocation,
  // touches nothing.
  for (int32_t slot : {kWaterProbeSlot, kLandProbeSlot})
    if (cUnit& probe = gWorld.objekty.units[slot]; probe.flags != 0) {
      probe.Remove();
      probe.Delete();
      probe.Release();
    }
  workGrid.reset();
  landGrid.reset();
  waterGrid.reset();
  sourceRegion = destinationRegion = 0;
  legLength = 20;
  timeAccount = 0;
  floodQueue.clear();
  buildState = kIdle;
  buildRow = 0;
}

void cGlobalMapAStarData::Reset() {
  ReleaseWork();
  ClearRecords(1);
  RebuildList();
}

void cGlobalMapAStarData::AllocateWork() {
  const cMapa& map = Map();
  // A map without cells gets no grids: there is nothing to label, and every grid operation
  // waits for grids.
  if (map.W > 0 && map.H > 0) {
    const size_t cells = static_cast<size_t>(map.W) * static_cast<size_t>(map.H);
    for (std::unique_ptr<uint8_t[]>* grid : {&landGrid, &workGrid, &waterGrid}) {
      *grid = std::make_unique<uint8_t[]>(cells);
      // Until a labelling is built every cell reads as blocked, so GetRegionAt falls back to the
      // nearest seed instead of returning a label.
      std::fill_n(grid->get(), cells, kBlocked);
    }
  }
  CreatePathProbe(kLandProbeSlot, kLandProbeType);
  CreatePathProbe(kWaterProbeSlot, kWaterProbeType);
}

void cGlobalMapAStarData::Allocate() {
  Reset();
  AllocateWork();
}

// Record 0 is the head of the circular list and never a region: its next is the first used record
// and its prev the last. With an empty list last is 0, so the third assignment sets the head's own
// next. Walks start at regions[0].next and stop when they come back to 0.
void cGlobalMapAStarData::Append(int32_t i) {
  const int32_t last = regions[0].prev;
  regions[i].prev = last;
  regions[i].next = 0;
  regions[last].next = i;
  regions[0].prev = i;
}

void cGlobalMapAStarData::RebuildList() {
  regions[0].next = regions[0].prev = 0;
  for (int i = 1; i < kRegions; ++i)
    if (regions[i].id != 0)
      Append(i);
}

// Needs the two probes that AllocateWork creates. The margins allow x from 2 to W - 5 and y from 8
// to H - 5, so on a map 100 wide x ends at 95. The grids are left alone: cells get the new label
// only when ComputeRegionGrid or a land rebuild runs next.
bool cGlobalMapAStarData::AddRegion(int32_t x, int32_t y) {
  const cMapa& map = Map();
  if (x < 2 || x >= map.W - 4 || y < 8 || y >= map.H - 4)
    return false;
  const bool land = map.CanPlaceObjectAt(x, y, kLandProbeSlot, kDirNone, 0, 0);
  const bool water = map.CanPlaceObjectAt(x, y, kWaterProbeSlot, kDirNone, 0, 0);
  if (!land && !water)
    return false;
  for (int i = 1; i < kRegions; ++i) {
    sNavRegion& region = regions[i];
    if (region.id != 0)
      continue;
    // Where both probes fit, land wins.
    region.kind = land ? 0 : 1;
    region.id = static_cast<uint8_t>(i);
    region.x = static_cast<int16_t>(x);
    region.y = static_cast<int16_t>(y);
    Append(i);
    return true;
  }
  return false;
}

int32_t cGlobalMapAStarData::NearestRegion(int16_t x, int16_t y, uint32_t kind, float& best) const {
  best = kFar;
  int32_t found = 0;
  for (int32_t i = regions[0].next; i != 0; i = regions[i].next) {
    const sNavRegion& region = regions[i];
    if (region.kind != kind)
      continue;
    const float d = static_cast<float>(SquaredGridDistance(x, y, region.x, region.y));
    // The strict comparison keeps the earlier region of the list on a tie, and a region at a
    // squared distance of kFar or more is never found.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

void cGlobalMapAStarData::FindNearestNode(NavPoint& cell, int16_t x, int16_t y, float* squaredDistance,
                                          uint8_t water) const {
  float best = kFar;
  const int32_t found = NearestRegion(x, y, water ? 1 : 0, best);
  cell = found != 0 ? NavPoint{regions[found].x, regions[found].y} : NavPoint{};
  if (squaredDistance != nullptr)
    *squaredDistance = best;
}

// Ids above 127 come back negative through the signed type: id 200 is returned as -56, and a cast
// to uint8_t gives 200 again. The result -1 would be 255, which no region has because ids end at
// 229.
int8_t cGlobalMapAStarData::GetRegionAt(NavPoint cell, uint8_t water) const {
  const uint8_t* grid = water ? waterGrid.get() : landGrid.get();
  const cMapa& map = Map();
  if (grid != nullptr && map.IsInsideMap(cell.x, cell.y)) {
    const uint8_t value = grid[cell.y * map.W + cell.x];
    if (value != kUnlabelled && value != kBlocked)
      return static_cast<int8_t>(value);
  }
  float best = kFar;
  const int32_t found = NearestRegion(cell.x, cell.y, water ? 1 : 0, best);
  return found != 0 ? static_cast<int8_t>(regions[found].id) : static_cast<int8_t>(-1);
}

// The queue is first in, first out, so all seeds grow at the same pace and regions meet about
// halfway in steps. Cells left when the limit is reached stay queued, and the next call goes on
// from there.
void cGlobalMapAStarData::Flood(uint8_t* grid, uint32_t limit) {
  const cMapa& map = Map();
  for (uint32_t taken = 0; taken < limit && !floodQueue.empty(); ++taken) {
    const NavPoint at = floodQueue.front();
    floodQueue.pop_front();
    const uint8_t label = grid[at.y * map.W + at.x];
    // The column offsets of the neighbours depend on whether the row is odd or even, so the table
    // is chosen for each cell taken.
    const int8_t(&steps)[8][2] = GridDirTable[RowParity(at.y)];
    for (int dir = 0; dir < 8; ++dir) {
      const int32_t nx = at.x + steps[dir][0];
      const int32_t ny = at.y + steps[dir][1];
      if (!map.IsInsideMap(nx, ny))
        continue;
      uint8_t& value = grid[ny * map.W + nx];
      if (value != kUnlabelled)
        continue;
      // The label is written when the cell is queued, not when it is taken, so no other neighbour
      // can queue it a second time.
      value = label;
      floodQueue.push_back({static_cast<int16_t>(nx), static_cast<int16_t>(ny)});
    }
  }
}

void cGlobalMapAStarData::SeedGrid(uint8_t* grid, uint32_t kind) {
  const cMapa& map = Map();
  for (int32_t i = regions[0].next; i != 0; i = regions[i].next) {
    const sNavRegion& region = regions[i];
    if (region.id == 0 || region.kind != kind)
      continue;
    uint8_t& seed = grid[region.y * map.W + region.x];
    // A seed on a blocked cell, or on one an earlier region has claimed, is skipped. That region
    // then owns no cells in this grid and is found only through the nearest-region search.
    if (seed != kUnlabelled)
      continue;
    seed = region.id;
    floodQueue.push_back({region.x, region.y});
  }
}

void cGlobalMapAStarData::ComputeRegionGrid() {
  if (!waterGrid)
    return;
  const cMapa& map = Map();
  for (int32_t y = 0; y < map.H; ++y)
    for (int32_t x = 0; x < map.W; ++x) {
      const int kind = map.Cell(x, y).terrainType;
      const bool border = x == 0 || y == 0 || x == map.W - 1 || y == map.H - 1;
      waterGrid[y * map.W + x] = (kind == 13 || kind == 14) && !border ? kUnlabelled : kBlocked;
    }
  // The flood queue is shared with the land rebuild, so it must be empty here; Serialize therefore
  // labels the water before it starts the land scan.
  SeedGrid(waterGrid.get(), 1);
  Flood(waterGrid.get(), UINT32_MAX);
}

void cGlobalMapAStarData::Invalidate() {
  if (!workGrid)
    return;
  // The first byte of the work grid doubles as the flag that IsBuilding reads. The scan writes
  // that byte again from cell (0, 0), so the build relies on that corner being blocked for
  // navigation; the swap also waits for 255 there.
  workGrid[0] = kBlocked;
  buildState = kScanning;
  buildRow = 0;
}

// The budget limits only the flooding; a scan step always takes up to kScanRows rows. With 25 rows
// the scan takes three calls (0 to 9, 10 to 19, 20 to 24), and the third also seeds the flood.
void cGlobalMapAStarData::BuildRegions(uint32_t budget) {
  if (!workGrid || buildState == kIdle)
    return;
  const cMapa& map = Map();
  if (buildState == kScanning) {
    const uint32_t end = std::min<uint32_t>(buildRow + kScanRows, static_cast<uint32_t>(map.H));
    for (uint32_t y = buildRow; y < end; ++y)
      for (int32_t x = 0; x < map.W; ++x) {
        const size_t i = y * static_cast<size_t>(map.W) + x;
        if (map.IsCellFreeForNav(x, static_cast<int32_t>(y))) {
          workGrid[i] = kUnlabelled;
          // The land grid in use follows the scan at once: newly blocked cells lose their label
          // and newly free ones become unlabelled, while the other cells keep their old region
          // until the swap.
          if (landGrid[i] == kBlocked)
            landGrid[i] = kUnlabelled;
        } else {
          workGrid[i] = landGrid[i] = kBlocked;
        }
      }
    buildRow = end;
    if (end == static_cast<uint32_t>(map.H)) {
      SeedGrid(workGrid.get(), 0);
      buildState = kFlooding;
    }
    return;
  }
  if (buildState != kFlooding)
    return;
  // Tested before flooding, so the swap comes one call after the call that emptied the queue.
  if (floodQueue.empty() && workGrid[0] == kBlocked) {
    // Readers see the old labelling or the new one whole: the grids change places at once.
    std::swap(workGrid, landGrid);
    // After the swap this is the former land grid; clearing its first byte makes IsBuilding false.
    workGrid[0] = kUnlabelled;
    buildState = kIdle;
    return;
  }
  Flood(workGrid.get(), budget);
}

void cGlobalMapAStarData::CheckLoadedRegions() const {
  const cMapa& map = Map();
  for (int i = 1; i < kRegions; ++i) {
    const sNavRegion& region = regions[i];
    if (region.id == 0)
      continue;
    // The grids are labelled with the ids and the routes index the records with them, so a
    // stream from a damaged file or saved game must hold only what AddRegion and the route
    // search can make.
    if (region.id != i || region.kind > 1 || !map.IsInnerArea(region.x, region.y))
      throw -5;
    for (const auto& [destination, route] : region.routes) {
      // A pair's route is kept under its lower id, so in record 5 a route to region 5 or 3 is
      // refused.
      if (destination <= i || destination >= kRegions || regions[destination].id == 0)
        throw -5;
      for (const NavPoint& point : route.waypoints)
        if (!map.IsInsideMap(point.x, point.y))
          throw -5;
    }
  }
}

void cGlobalMapAStarData::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  const bool loading = archive.IsLoading();
  if (loading) {
    // Record 0 is cleared as well, since the stream has an entry for it too. Clearing everything
    // before reading also means that a throw half way leaves no grids that belong to the former
    // regions.
    ClearRecords(0);
    buildState = kIdle;
    buildRow = 0;
    workGrid.reset();
    landGrid.reset();
    waterGrid.reset();
    floodQueue.clear();
    search.Reset();
    routeSearchState = 0;
    timeAccount = 0;
    sourceRegion = destinationRegion = 0;
  }
  archive.SerializeDword(legLength);
  uint32_t count = kRegions;
  archive.SerializeDword(count);
  // The count is checked before the loop because the record array is fixed; a smaller count leaves
  // the remaining records free.
  if (count > static_cast<uint32_t>(kRegions))
    throw -5;
  for (uint32_t i = 0; i < count; ++i)
    SerializeNavRegion(archive, regions[i]);
  // The check must come before the labelling, because SeedGrid uses the seed coordinates as grid
  // indices without testing them.
  if (loading)
    CheckLoadedRegions();
  RebuildList();
  if (!loading)
    return;
  // The stream holds the regions and their routes; the grids, the probes and the labelling are
  // made again from them.
  ReleaseWork();
  AllocateWork();
  ComputeRegionGrid();
  Invalidate();
  // A load runs the rebuild to its end here instead of spreading it over later calls. On a map
  // without cells there is no work grid, so the loop does not run.
  while (IsBuilding())
    BuildRegions(200000);
}
