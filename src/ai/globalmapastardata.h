// The navigation region data of the loaded map: up to 229 regions of passable land and open
// water, each grown from a seed cell, the three byte grids that label every cell with its
// region, the two probe units that test where a region may stand, the incremental rebuild of
// the land labelling and the region records with their routes, kept inside the map and written
// into saved games and the navigation file.
#pragma once

#include "ai/astar.h"
#include "utils/serializable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cMapa;

// A cell as the navigation data stores it.
struct NavPoint {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const NavPoint&, const NavPoint&) = default;
};

// A route from one region to another: the waypoints front to back.
struct sRegionRoute {
  std::deque<NavPoint> waypoints;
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

// The cell reached from p by round(b * t) steps in direction 0 (4 when negative), then
// round(a * t) steps in direction 6 (2 when negative): the point at the fraction t of the grid
// offset (a, b) from p, which the stretch check of a route compares with the path. Halves round
// to even by an explicit rule, whatever rounding mode the caller holds.
NavPoint ProjectOnStretch(NavPoint p, int32_t a, int32_t b, float t);

class cGlobalMapAStarData : public cSerializable {
public:
  static constexpr int kRegions = 230;
  static constexpr int32_t kLandProbeSlot = 1000;
  static constexpr int32_t kLandProbeType = 28;
  static constexpr int32_t kWaterProbeSlot = 1001;
  static constexpr int32_t kWaterProbeType = 7;
  // Grid values besides the region ids 1..229.
  static constexpr uint8_t kUnlabelled = 0;
  static constexpr uint8_t kBlocked = 255;
  // Build states.
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kFlooding = 2;
  static constexpr uint32_t kScanning = 3;
  static constexpr uint32_t kScanRows = 10;
  // A route search ends within this heuristic distance of the destination's seed.
  static constexpr float kRouteNearDistance = 10.0f;
  // The squared distance a nearest-region search starts from.
  static constexpr float kFar = 2000000.0f;

  // The data of a map: cells, sizes and placement tests come from it. A free-standing instance
  // (a prototype of the saved-game loader) works on the world's map.
  explicit cGlobalMapAStarData(cMapa* map = nullptr);
  // The embedded search gives its nodes back to the pool.
  ~cGlobalMapAStarData() override;

  std::string GetTypeName() override { return "cGlobalMapAStarData"; }
  // The navigation stream: version byte 1, leg length, region count (230 written; more read
  // throws -5), then every region entry with its routes. Loading rebuilds the grids, the
  // probes and the labelling from the regions read.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cGlobalMapAStarData; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Reset(); }

  // Removes the probes, clears records 1..229 (refresh ticks kept) and the list, frees the
  // grids and returns the counters and the build to their start. A route search that is under
  // way ends at its next step, its probe being gone.
  void Reset();
  // Reset, then the three grids of the map's size filled with 255 and the two probes.
  void Allocate();
  // A region seeded at the cell, land when the land probe fits there, else water when the water
  // probe fits; false near the border, where neither fits and when all 229 records are used.
  bool AddRegion(int32_t x, int32_t y);
  // The seed cell of the nearest region of the kind (water non-zero: water) and its squared
  // distance; (0, 0) at kFar when there is none.
  void FindNearestNode(NavPoint& cell, int16_t x, int16_t y, float* squaredDistance, uint8_t water) const;
  // The region of a cell of the map, or when the cell is blocked or unlabelled the nearest
  // region of the kind; -1 when there is none.
  int8_t GetRegionAt(NavPoint cell, uint8_t water) const;
  // Labels the whole water grid: open water off the map's border, flooded from the seeds of the
  // water regions.
  void ComputeRegionGrid();
  // Seeds the regions of a map whose data is generated, after Allocate: beside the key
  // buildings (town halls and buildings tagged as key), the deposit sites with stock, every
  // building, then up to 50 random cells (the shared generator seeded with 5687); no new region
  // within 30 cells of one of its kind (50 for the buildings of the third pass).
  void SeedRegionsOfMap();
  // Starts a rebuild of the land labelling (nothing without grids).
  void Invalidate();
  // One step of the rebuild: ten rows of the scan, or up to budget flooded cells, or the swap
  // of the finished labelling into the land grid.
  void BuildRegions(uint32_t budget);
  // True while a rebuild is under way (the work grid exists and its first byte is 255).
  bool IsBuilding() const { return workGrid && workGrid[0] == kBlocked; }
  // True while a route is pending: a search runs or its result waits to be stored.
  bool IsSearching() const { return routeSearchState != 0; }

  // Routes between regions (regionroutes.cpp). The route of a pair lives in the route map of
  // the lower id under the higher one; a look-up creates a missing entry (empty, invalid,
  // demand and refresh tick 0), which makes it a candidate for refreshes. Both ids are below
  // kRegions.
  sRegionRoute& GetRoute(uint32_t a, uint32_t b);
  // Starts computing the route from region from to region to (from has the lower id): regions
  // of different kinds only lose their waypoints, a passable straight line between the seeds
  // makes the route valid and empty at once, anything else leaves a search pending.
  void StartRegionPath(uint32_t from, uint32_t to);
  // With set non-zero only stores *budget as the time account. Otherwise, while the account
  // lasts, advances the pending search (unthrottled slices for a budget of 1000 s or more,
  // else slices of 0.05 s charged to *budget and the account) and stores a finished result;
  // true when the search still runs and the account is not used up.
  bool StepRegionSearch(uint8_t set, float* budget);
  // Turns a finished search of the pending route into its waypoints: one every leg length + 1
  // path nodes back from the destination side, with a bend point where the path strays from
  // the line between two of them, up to the first that lies near the source's seed.
  void StoreRegionPath();
  // Every route between two used regions of the same kind, pair by pair: a route search of its
  // own for each pair, run to its end.
  void ComputeAllRoutesPairByPair();
  // One route computed as the generation's pair loop does: started, then stepped with
  // unthrottled slices until it is stored.
  void ComputeRoute(uint32_t from, uint32_t to);
  // The same routes with one search per region (navbuild.cpp): each pair gets the straight
  // line when its seeds see each other, else one least-cost flood from the lower region's seed
  // over the cells its probe may enter, with the step costs of the route search, gives every
  // region of the kind with a higher id its path, valid where the flood comes within the route
  // search's near distance of that region's seed; waypoints as a stored search makes them. The
  // flood stops once every such region is reached. progress, when given, is called after each
  // source region with the pairs done so far and the pairs in all.
  void ComputeAllRoutes(void (*progress)(uint32_t done, uint32_t total) = nullptr);
  // The pairs of used regions of equal kinds: the routes a generation computes.
  uint32_t CountRoutePairs() const;

  // The map loader's use of the navigation file (navfile.cpp), after the units of a new map are
  // placed: the grids and probes allocated; the file read when it is there and not older than
  // the terrain file (in full screen a stale file is deleted, in a window the player is asked
  // whether to regenerate); when nothing could be read, the data generated and written to the
  // file. An empty file name generates without reading or writing.
  void PrepareForMap(const std::string& terrainFile, const std::string& navigationFile);
  // Generating the navigation data of the loaded map with the loading screen: regions seeded,
  // both labellings built, every route computed (the percent of pairs done shown when it
  // changes).
  void Generate();

  // The order of the members is the data's own.
  std::unique_ptr<uint8_t[]> workGrid;
  uint32_t buildState = kIdle;
  uint32_t buildRow = 0;
  std::deque<NavPoint> floodQueue;
  sNavRegion regions[kRegions];
  std::unique_ptr<uint8_t[]> landGrid;
  cAStar search; // the region-to-region route searches
  uint32_t routeSearchState = 0;
  float timeAccount = 0;
  uint32_t sourceRegion = 0;
  uint32_t destinationRegion = 0;
  uint32_t legLength = 20;
  std::unique_ptr<uint8_t[]> waterGrid;

private:
  cMapa& Map() const;
  // What a reset and a load rebuild alike: probes removed, grids freed, counters and build at
  // their start; the records stay.
  void ReleaseWork();
  // The three grids filled with 255 and the two probes.
  void AllocateWork();
  // Throws -5 unless every used record read is one AddRegion could have made (id equal to its
  // index, kind land or water, seed in the map's inner area) and every route leads to a used
  // region of a higher id through cells of the map.
  void CheckLoadedRegions() const;
  // Clears the records from the index on, every field but the refresh tick.
  void ClearRecords(int first);
  // The circular list: a record appended at its end, and the list made again of every used
  // record in index order.
  void Append(int32_t i);
  void RebuildList();
  // Every region of the kind whose seed cell holds 0 in the grid writes its id there and joins
  // the flood queue.
  void SeedGrid(uint8_t* grid, uint32_t kind);
  // Floods a grid from the queue: each cell popped gives its label to its neighbours that hold
  // 0, which join the queue. At most limit cells are taken.
  void Flood(uint8_t* grid, uint32_t limit);
  int32_t NearestRegion(int16_t x, int16_t y, uint32_t kind, float& best) const;
  // The waypoints of the route from region from to region to along a found path, given from
  // its destination side (index 0) back to the start: one every leg length + 1 path nodes with
  // the bend points between them, up to the first that lies near the source's seed. The route
  // has been emptied and marked valid.
  void StorePathWaypoints(uint32_t from, uint32_t to, const std::vector<NavPoint>& path);
  // The build of every route at once uses the storing rule of the route searches.
  friend class NavRouteBuilder;

  cMapa* mMap;
};
