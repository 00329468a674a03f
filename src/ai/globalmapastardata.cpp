// The region records and the navigation stream.
#include "ai/globalmapastardata.h"

#include "utils/serialarchive.h"

namespace {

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
      for (sRegionRoute::Point& point : route.waypoints)
        archive.SerializeWord2(point.x).SerializeWord2(point.y);
    }
    return;
  }
  routes.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t id = 0, version = 0;
    archive.SerializeByte(id).SerializeByte(version);
    if (version != 1)
      throw -10;
    bool valid = false;
    uint32_t points = 0;
    archive.SerializeBool(valid).SerializeDword(points);
    sRegionRoute route;
    route.valid = valid ? 1 : 0;
    // Each waypoint is four bytes, so a count beyond the file ends in the archive's short read.
    for (uint32_t p = 0; p < points; ++p) {
      sRegionRoute::Point point;
      archive.SerializeWord2(point.x).SerializeWord2(point.y);
      route.waypoints.push_back(point);
    }
    routes.emplace(id, std::move(route));
  }
}

void SerializeNavRegion(SerialArchive& archive, sNavRegion& region) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (version < 1 || version > 2)
    throw -10;
  archive.SerializeByte(region.id).SerializeWord2(region.x).SerializeWord2(region.y);
  archive.SerializeDword(region.reserved);
  SerializeRegionRoutes(archive, region.routes);
  if (archive.IsLoading())
    region.next = region.prev = 0;
  if (version >= 2)
    archive.SerializeDword(region.kind);
}

} // namespace

cGlobalMapAStarData::cGlobalMapAStarData() { RebuildList(); }

void cGlobalMapAStarData::Reset() {
  for (int i = 1; i < kRegions; ++i) {
    uint32_t tick = regions[i].refreshTick;
    regions[i] = sNavRegion();
    regions[i].refreshTick = tick;
  }
  workGrid.reset();
  landGrid.reset();
  waterGrid.reset();
  sourceRegion = destinationRegion = 0;
  legLength = 20;
  timeAccount = 0;
  buildState = buildRow = 0;
  RebuildList();
}

void cGlobalMapAStarData::RebuildList() {
  regions[0].next = regions[0].prev = 0;
  for (int i = 1; i < kRegions; ++i) {
    if (regions[i].id == 0)
      continue;
    int32_t last = regions[0].prev;
    regions[i].prev = last;
    regions[i].next = 0;
    regions[last].next = i;
    regions[0].prev = i;
  }
}

void cGlobalMapAStarData::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  if (archive.IsLoading()) {
    for (sNavRegion& region : regions) {
      uint32_t tick = region.refreshTick;
      region = sNavRegion();
      region.refreshTick = tick;
    }
    buildState = buildRow = 0;
    workGrid.reset();
    landGrid.reset();
    waterGrid.reset();
    routeSearchState = 0;
    timeAccount = 0;
    sourceRegion = destinationRegion = 0;
  }
  archive.SerializeDword(legLength);
  uint32_t count = kRegions;
  archive.SerializeDword(count);
  if (count > static_cast<uint32_t>(kRegions))
    throw -5;
  for (uint32_t i = 0; i < count; ++i)
    SerializeNavRegion(archive, regions[i]);
  RebuildList();
  if (archive.IsLoading())
    legLength = 20;
}
