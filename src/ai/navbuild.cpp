// Computing every route of a map at once: one least-cost flood from each region's seed gives
// the paths to all regions of its kind with higher ids, where a route search per pair would
// flood the same cells again for every pair (minutes on a maze map). The flood moves through
// the same cells with the same probe and step costs as the route search, so a pair is valid
// exactly when that search would reach the other seed's near distance.
#include "ai/globalmapastardata.h"

#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

// How many settled cells of a flood pass between two refreshes of the cursor.
constexpr uint32_t kCursorCells = 65536;

float GridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

// The open cells of a flood: a radix heap over the costs' bits. Non-negative floats order as
// their bits, and a flood never asks for a cost below the last one taken, so each cell moves
// down the buckets a few times at most instead of climbing and sinking in a binary heap.
class RadixQueue {
public:
  bool Empty() const { return mCount == 0; }
  void Clear() {
    for (auto& bucket : mBuckets)
      bucket.clear();
    mLast = 0;
    mCount = 0;
  }
  void Push(float cost, uint32_t cell) {
    const uint32_t key = std::bit_cast<uint32_t>(cost);
    mBuckets[Bucket(key)].push_back({key, cell});
    ++mCount;
  }
  // The cell of the least cost (among equal costs, any).
  uint32_t Pop() {
    if (mBuckets[0].empty()) {
      size_t i = 1;
      while (mBuckets[i].empty())
        ++i;
      uint32_t least = UINT32_MAX;
      for (const Entry& e : mBuckets[i])
        least = std::min(least, e.key);
      mLast = least;
      for (const Entry& e : mBuckets[i])
        mBuckets[Bucket(e.key)].push_back(e);
      mBuckets[i].clear();
    }
    const Entry e = mBuckets[0].back();
    mBuckets[0].pop_back();
    --mCount;
    return e.cell;
  }

private:
  struct Entry {
    uint32_t key;
    uint32_t cell;
  };
  size_t Bucket(uint32_t key) const {
    return key == mLast ? 0 : static_cast<size_t>(32 - std::countl_zero(key ^ mLast));
  }

  std::vector<Entry> mBuckets[33];
  uint32_t mLast = 0;
  size_t mCount = 0;
};

} // namespace

// The working state of one build: per kind the cells the probe may enter and the near zones of
// the regions' seeds, and the arrays of the flood, reused from one source region to the next.
class NavRouteBuilder {
public:
  NavRouteBuilder(cGlobalMapAStarData& nav, void (*progress)(uint32_t, uint32_t))
      : mNav(nav), mMap(gWorld.mapa), mW(gWorld.mapa.W), mH(gWorld.mapa.H), mProgress(progress) {
    const size_t cells = static_cast<size_t>(mW) * static_cast<size_t>(mH);
    mCost.resize(cells);
    mParent.resize(cells);
    mSeen.resize(cells);
    mDone.resize(cells);
    // The step cost between neighbours depends only on the parity of the row.
    for (int parity = 0; parity < 2; ++parity)
      for (int d = 0; d < 8; ++d) {
        const int32_t x = 20, y = 20 + parity;
        mStep[parity][d] = GridDistance(x, y, x + GridDirTable[parity][d][0], y + GridDirTable[parity][d][1]);
      }
    mTotal = nav.CountRoutePairs();
  }

  // True when the build can stand for the route searches: both probes move, and the route
  // search adds nothing to the plain step costs.
  bool Usable() const {
    const cAStar& search = mNav.search;
    if (search.blockCostWeight != 0 || search.usePenaltyGrid != 0 || mW <= 0 || mH <= 0)
      return false;
    for (int32_t slot : {cGlobalMapAStarData::kLandProbeSlot, cGlobalMapAStarData::kWaterProbeSlot}) {
      const cUnit& probe = gWorld.objekty.units[slot];
      if (!probe.IsAlive() || probe.soldier == nullptr)
        return false;
    }
    return true;
  }

  void Run() {
    for (uint32_t i = 1; i < static_cast<uint32_t>(cGlobalMapAStarData::kRegions); ++i)
      if (mNav.regions[i].id != 0)
        RoutesFrom(i);
    mNav.search.Reset();
    mNav.routeSearchState = 0;
  }

private:
  struct KindCells {
    bool made = false;
    std::vector<uint8_t> passable;
    // Per cell an index into lists (0: no zone); each list names the regions whose seed's near
    // distance holds the cell.
    std::vector<uint16_t> zone;
    std::vector<std::vector<uint8_t>> lists;
  };

  static uint32_t ProbeOf(uint32_t kind) {
    return static_cast<uint32_t>(kind == 1 ? cGlobalMapAStarData::kWaterProbeSlot
                                           : cGlobalMapAStarData::kLandProbeSlot);
  }

  // The route search's heuristic at the cell towards a seed, compared with its near distance.
  static bool WithinNearDistance(int32_t x, int32_t y, int32_t seedX, int32_t seedY) {
    const float h = static_cast<float>(1.5 * GridDistance(x, y, seedX, seedY));
    return h < cGlobalMapAStarData::kRouteNearDistance;
  }

  KindCells& CellsOf(uint32_t kind) {
    KindCells& k = mKinds[kind];
    if (k.made)
      return k;
    k.made = true;
    const size_t cells = mCost.size();
    k.passable.assign(cells, 0);
    k.zone.assign(cells, 0);
    k.lists.assign(1, {});
    cAStar& search = mNav.search;
    const uint32_t probe = ProbeOf(kind);
    search.PrepareFootprintTests(probe, 1);
    // A ship's search never enters a cell that is not water.
    const bool swims = UnitPersonTraits(gWorld.objekty.units[probe]).swims;
    for (int32_t y = 0; y < mH; ++y)
      for (int32_t x = 0; x < mW; ++x) {
        const int type = mMap.Cell(x, y).terrainType;
        if (swims && type != 13 && type != 14)
          continue;
        k.passable[Index(x, y)] = search.TestFootprint(x, y, nullptr) ? 1 : 0;
      }
    for (int32_t j = 1; j < cGlobalMapAStarData::kRegions; ++j) {
      const sNavRegion& region = mNav.regions[j];
      if (region.id == 0 || region.kind != kind)
        continue;
      for (int32_t y = std::max(0, region.y - 16); y <= std::min(mH - 1, region.y + 16); ++y)
        for (int32_t x = std::max(0, region.x - 10); x <= std::min(mW - 1, region.x + 10); ++x) {
          if (!WithinNearDistance(x, y, region.x, region.y))
            continue;
          uint16_t& at = k.zone[Index(x, y)];
          if (at == 0) {
            at = static_cast<uint16_t>(k.lists.size());
            k.lists.emplace_back();
          }
          k.lists[at].push_back(static_cast<uint8_t>(j));
        }
    }
    return k;
  }

  size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(mW) + x; }

  void PairDone() {
    ++mDoneCount;
    if (mProgress != nullptr)
      mProgress(mDoneCount, mTotal);
  }

  void RoutesFrom(uint32_t from) {
    gDisplay.UpdateCursor();
    const sNavRegion& source = mNav.regions[from];
    KindCells& cells = CellsOf(source.kind);
    cAStar& search = mNav.search;
    const uint32_t probe = ProbeOf(source.kind);
    const bool startFits = cells.passable[Index(source.x, source.y)] != 0;
    // The pairs that need a search, as the route search of each pair decides before it floods.
    std::vector<uint32_t> pending;
    for (uint32_t to = from + 1; to < static_cast<uint32_t>(cGlobalMapAStarData::kRegions); ++to) {
      const sNavRegion& destination = mNav.regions[to];
      if (destination.id == 0 || destination.kind != source.kind)
        continue;
      sRegionRoute& route = mNav.GetRoute(from, to);
      std::vector<uint8_t> directions;
      int32_t count = 0;
      const bool straight = search.TraceStraightPath(probe, source.x, source.y, destination.x, destination.y, 1,
                                                     directions, count) == cAStar::kFound;
      int32_t a = 0, b = 0;
      GridDelta(source.x, source.y, destination.x, destination.y, a, b);
      const bool near = static_cast<float>(a * a + b * b) <
                        cGlobalMapAStarData::kRouteNearDistance * cGlobalMapAStarData::kRouteNearDistance;
      if (straight || (startFits && near)) {
        route.waypoints.clear();
        route.valid = 1;
        PairDone();
      } else if (!startFits) {
        route.waypoints.clear();
        route.valid = 0;
        PairDone();
      } else {
        pending.push_back(to);
      }
    }
    if (pending.empty())
      return;
    Flood(from, cells, pending);
  }

  // The least-cost flood from the source's seed until every pending region's near distance is
  // reached or no cell is left.
  void Flood(uint32_t from, const KindCells& cells, const std::vector<uint32_t>& pending) {
    ++mGeneration;
    for (uint32_t to : pending)
      mWanted[to] = mGeneration;
    size_t remaining = pending.size();
    const sNavRegion& source = mNav.regions[from];
    const size_t start = Index(source.x, source.y);
    mCost[start] = 0;
    mParent[start] = -1;
    mSeen[start] = mGeneration;
    RadixQueue& open = mOpen;
    open.Clear();
    open.Push(0.0f, static_cast<uint32_t>(start));
    uint32_t settled = 0;
    while (!open.Empty() && remaining > 0) {
      const size_t at = open.Pop();
      if (mDone[at] == mGeneration)
        continue;
      mDone[at] = mGeneration;
      if (++settled % kCursorCells == 0)
        gDisplay.UpdateCursor();
      const int32_t x = static_cast<int32_t>(at % static_cast<size_t>(mW));
      const int32_t y = static_cast<int32_t>(at / static_cast<size_t>(mW));
      if (at != start && cells.zone[at] != 0)
        for (uint8_t to : cells.lists[cells.zone[at]])
          if (mWanted[to] == mGeneration) {
            mWanted[to] = 0;
            --remaining;
            StorePath(from, to, at);
          }
      const int parity = RowParity(y);
      const float g = mCost[at];
      for (int d = 0; d < 8; ++d) {
        const int32_t nx = x + GridDirTable[parity][d][0], ny = y + GridDirTable[parity][d][1];
        if (!mMap.IsInsideMap(nx, ny) || ny == 0)
          continue;
        const size_t n = Index(nx, ny);
        if (mDone[n] == mGeneration || cells.passable[n] == 0)
          continue;
        const float cost = static_cast<float>(static_cast<double>(g) + 0.01 + static_cast<double>(mStep[parity][d]));
        if (mSeen[n] != mGeneration || cost < mCost[n]) {
          mSeen[n] = mGeneration;
          mCost[n] = cost;
          mParent[n] = static_cast<int32_t>(at);
          open.Push(cost, static_cast<uint32_t>(n));
        }
      }
    }
    for (uint32_t to : pending)
      if (mWanted[to] == mGeneration) {
        sRegionRoute& route = mNav.GetRoute(from, to);
        route.waypoints.clear();
        route.valid = 0;
        PairDone();
      }
  }

  void StorePath(uint32_t from, uint32_t to, size_t reached) {
    std::vector<NavPoint> path;
    for (int64_t at = static_cast<int64_t>(reached); at >= 0; at = mParent[static_cast<size_t>(at)])
      path.push_back({static_cast<int16_t>(static_cast<size_t>(at) % static_cast<size_t>(mW)),
                      static_cast<int16_t>(static_cast<size_t>(at) / static_cast<size_t>(mW))});
    sRegionRoute& route = mNav.GetRoute(from, to);
    route.waypoints.clear();
    route.valid = 1;
    mNav.StorePathWaypoints(from, to, path);
    PairDone();
  }

  cGlobalMapAStarData& mNav;
  const cMapa& mMap;
  int32_t mW, mH;
  void (*mProgress)(uint32_t, uint32_t);
  uint32_t mTotal = 0;
  uint32_t mDoneCount = 0;
  float mStep[2][8] = {};
  KindCells mKinds[2];
  std::vector<float> mCost;
  std::vector<int32_t> mParent;
  std::vector<uint32_t> mSeen;
  std::vector<uint32_t> mDone;
  uint32_t mWanted[cGlobalMapAStarData::kRegions] = {};
  uint32_t mGeneration = 0;
  RadixQueue mOpen;
};

uint32_t cGlobalMapAStarData::CountRoutePairs() const {
  uint32_t pairs = 0;
  for (int32_t i = 1; i < kRegions; ++i)
    for (int32_t j = i + 1; j < kRegions && regions[i].id != 0; ++j)
      if (regions[j].id != 0 && regions[j].kind == regions[i].kind)
        ++pairs;
  return pairs;
}

void cGlobalMapAStarData::ComputeAllRoutes(void (*progress)(uint32_t done, uint32_t total)) {
  // The route search runs under the truncating rounding; so do the flood's step costs.
  TruncatingRoundingGuard guard;
  NavRouteBuilder builder(*this, progress);
  if (builder.Usable()) {
    builder.Run();
    return;
  }
  // Without both probes the searches end as the route search's own rules say: pair by pair.
  const uint32_t total = CountRoutePairs();
  uint32_t done = 0;
  for (int32_t i = 1; i < kRegions; ++i) {
    if (regions[i].id == 0)
      continue;
    gDisplay.UpdateCursor();
    for (int32_t j = i + 1; j < kRegions; ++j) {
      if (regions[j].id == 0 || regions[j].kind != regions[i].kind)
        continue;
      ComputeRoute(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
      if (progress != nullptr)
        progress(++done, total);
    }
  }
}
