// The navigation region data of the loaded map: region records with their routes, kept inside
// the map and written into saved games and the navigation file. The region grids, the probe
// units and the route searches come with the path-search code; this holds the records and
// their stream.
#pragma once

#include "utils/serializable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// A route from one region to another: the waypoints front to back.
struct sRegionRoute {
  struct Point {
    int16_t x = 0;
    int16_t y = 0;
  };
  std::deque<Point> waypoints;
  int32_t demand = 0;
  uint32_t refreshTick = 0;
  uint8_t valid = 0;
};

struct sNavRegion {
  uint32_t kind = 0; // 0 land, 1 water
  uint8_t id = 0;    // 0 marks a free record
  int16_t x = 0, y = 0;
  uint32_t reserved = 0;
  int32_t next = 0, prev = 0; // record indices of the circular list of used records
  std::map<uint8_t, sRegionRoute> routes;
  int32_t demand = 0;
  uint32_t refreshTick = 0;
};

class cGlobalMapAStarData : public cSerializable {
public:
  static constexpr int kRegions = 230;

  cGlobalMapAStarData();

  std::string GetTypeName() override { return "cGlobalMapAStarData"; }
  // The navigation stream: version byte 1, leg length, region count (230 written; more read
  // throws -5), then every region entry with its routes.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cGlobalMapAStarData; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Clears the region records and the list (the probe units and grids go with the path code).
  void Clear() override { Reset(); }
  void Reset();

  // True while the region grid exists and its first byte is 255 (a full rebuild is pending).
  bool IsRebuildPending() const { return workGrid && workGrid[0] == 255; }
  // True while a region-to-region search is under way.
  bool IsSearchPending() const { return routeSearchState != 0; }

  std::unique_ptr<uint8_t[]> workGrid;
  uint32_t buildState = 0;
  uint32_t buildRow = 0;
  sNavRegion regions[kRegions];
  std::unique_ptr<uint8_t[]> landGrid;
  uint32_t routeSearchState = 0;
  float timeAccount = 0;
  uint32_t sourceRegion = 0;
  uint32_t destinationRegion = 0;
  uint32_t legLength = 20;
  std::unique_ptr<uint8_t[]> waterGrid;

private:
  void RebuildList();
};
