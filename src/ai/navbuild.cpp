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
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// How many settled cells of a flood pass between two refreshes of the cursor.
constexpr uint32_t kCursorCells = 65536;

float GridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

// The open cells of a flood, taken by least cost and, among equal costs, the one given last
// first: that order decides which of two equal-cost paths a cell keeps, and so the waypoints
// and the files. A step costs between 1.01 and 1.43, so every cell given lies
// between 1 and 1.5 above the cost last taken: the queue is a ring of buckets 1/256 wide
// covering two units of cost, each bucket kept in the order its cells came and sorted only when
// its turn comes, by then complete. (The costs stay below 2^23, where a step always adds at
// least 1; larger maps keep the route searches.)
class CostQueue {
public:
  bool Empty() const { return mCount == 0; }
  void Clear() {
    for (uint32_t i = 0; i < kRing; ++i)
      mRing[i].clear();
    std::fill(std::begin(mFilled), std::end(mFilled), 0);
    mCurrent = 0;
    mCount = 0;
  }
  void Push(float cost, uint32_t cell) {
    const uint32_t at = static_cast<uint32_t>(static_cast<uint64_t>(cost * kScale) & (kRing - 1));
    mRing[at].push_back({std::bit_cast<uint32_t>(cost), cell});
    mFilled[at / 64] |= uint64_t{1} << (at % 64);
    ++mCount;
  }
  uint32_t Pop() {
    std::vector<Entry>* bucket = &mRing[mCurrent];
    if (bucket->empty()) {
      mFilled[mCurrent / 64] &= ~(uint64_t{1} << (mCurrent % 64));
      mCurrent = NextFilled(mCurrent);
      bucket = &mRing[mCurrent];
      Order(*bucket);
    }
    const Entry e = bucket->back();
    bucket->pop_back();
    --mCount;
    return e.cell;
  }

private:
  static constexpr float kScale = 256.0f;
  static constexpr uint32_t kRing = 512;
  struct Entry {
    uint32_t key; // the cost's bits: non-negative floats order as their bits
    uint32_t cell;
  };

  // The first filled bucket after the one given, round the ring.
  uint32_t NextFilled(uint32_t from) const {
    for (uint32_t step = 0, i = (from + 1) % kRing; step < kRing / 64 + 1; ++step) {
      const uint64_t bits = mFilled[i / 64] & (~uint64_t{0} << (i % 64));
      if (bits != 0)
        return (i & ~63u) + static_cast<uint32_t>(std::countr_zero(bits));
      i = ((i / 64 + 1) % (kRing / 64)) * 64;
    }
    return from;
  }
  // Descending costs, the cells of one cost in the order they came, so that the back is the
  // least cost given last.
  static void Order(std::vector<Entry>& bucket) {
    auto later = [](const Entry& a, const Entry& b) { return a.key > b.key; };
    if (bucket.size() > 32) {
      std::stable_sort(bucket.begin(), bucket.end(), later);
      return;
    }
    for (size_t i = 1; i < bucket.size(); ++i) {
      const Entry e = bucket[i];
      size_t j = i;
      for (; j > 0 && later(e, bucket[j - 1]); --j)
        bucket[j] = bucket[j - 1];
      bucket[j] = e;
    }
  }

  std::vector<Entry> mRing[kRing];
  uint64_t mFilled[kRing / 64] = {};
  uint32_t mCurrent = 0;
  size_t mCount = 0;
};

} // namespace

// The working state of one build: per kind the cells the probe may enter and the near zones of
// the regions' seeds, and the arrays of the flood, reused from one source region to the next.
// The cells lie in a padded layout, two rows above and below the map and a column on each side,
// so that a neighbour is one fixed offset away and every cell off the map, in its first row or
// where the probe cannot stand is a blocked cell the flood never enters.
class NavRouteBuilder {
public:
  NavRouteBuilder(cGlobalMapAStarData& nav, void (*progress)(uint32_t, uint32_t))
      : mNav(nav), mMap(gWorld.mapa), mW(gWorld.mapa.W), mH(gWorld.mapa.H), mProgress(progress) {
    if (mW <= 0 || mH <= 0 || static_cast<int64_t>(mW) * mH > kMaxCells)
      return;
    // The step costs as the route search takes them, under the truncating rounding.
    TruncatingRoundingGuard guard;
    mStride = static_cast<size_t>(mW) + 2;
    const size_t cells = static_cast<size_t>(mH + 4) * mStride;
    mCost.resize(cells);
    mParentStep.resize(cells);
    // The step cost between neighbours depends only on the parity of the row.
    for (int parity = 0; parity < 2; ++parity)
      for (int d = 0; d < 8; ++d) {
        const int32_t x = 20, y = 20 + parity;
        const int8_t* step = GridDirTable[parity][d];
        mStep[parity][d] = static_cast<double>(GridDistance(x, y, x + step[0], y + step[1]));
        mOffset[parity][d] = static_cast<ptrdiff_t>(step[1]) * static_cast<ptrdiff_t>(mStride) + step[0];
      }
    mTotal = nav.CountRoutePairs();
  }

  // True when the build can stand for the route searches: both probes move, the route search
  // adds nothing to the plain step costs, and the map is small enough for the flood's queue.
  bool Usable() const {
    const cAStar& search = mNav.search;
    if (search.blockCostWeight != 0 || search.usePenaltyGrid != 0 || mStride == 0)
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
  // The largest map whose least-cost paths stay below 2^23 (a step costs at most 1.43).
  static constexpr int64_t kMaxCells = 4000000;
  // A cell's stamp says where it stands in the flood of generation g: 2g open, 2g + 1 settled,
  // anything lower not reached yet; kBlocked is never entered. A build floods at most once per
  // region, so the generations fit below kInZone, the bit that marks a cell within the near
  // distance of a region's seed.
  static constexpr uint16_t kBlocked = 0x7FFF;
  static constexpr uint16_t kInZone = 0x8000;
  // A zone value naming more than one region; the regions are in the list of the cell.
  static constexpr uint8_t kSeveralZones = 255;

  struct KindCells {
    bool made = false;
    std::vector<uint16_t> stamp;
    // Per cell the region whose seed's near distance holds it (0: none; kSeveralZones: the
    // cell's list in several names them).
    std::vector<uint8_t> zone;
    std::unordered_map<uint32_t, std::vector<uint8_t>> several;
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
    // The near distance as the route search measures it, under the truncating rounding.
    TruncatingRoundingGuard guard;
    const size_t cells = mCost.size();
    k.stamp.assign(cells, kBlocked);
    k.zone.assign(cells, 0);
    cAStar& search = mNav.search;
    const uint32_t probe = ProbeOf(kind);
    search.PrepareFootprintTests(probe, 1);
    // A ship's search never enters a cell that is not water; no search steps into the first row.
    const bool swims = UnitPersonTraits(gWorld.objekty.units[probe]).swims;
    for (int32_t y = 1; y < mH; ++y)
      for (int32_t x = 0; x < mW; ++x) {
        const int type = mMap.Cell(x, y).terrainType;
        if (swims && type != 13 && type != 14)
          continue;
        if (search.TestFootprint(x, y, nullptr))
          k.stamp[Index(x, y)] = 0;
      }
    for (int32_t j = 1; j < cGlobalMapAStarData::kRegions; ++j) {
      const sNavRegion& region = mNav.regions[j];
      if (region.id == 0 || region.kind != kind)
        continue;
      for (int32_t y = std::max(0, region.y - 16); y <= std::min(mH - 1, region.y + 16); ++y)
        for (int32_t x = std::max(0, region.x - 10); x <= std::min(mW - 1, region.x + 10); ++x) {
          if (!WithinNearDistance(x, y, region.x, region.y))
            continue;
          const size_t at = Index(x, y);
          k.stamp[at] |= kInZone;
          uint8_t& zone = k.zone[at];
          if (zone == 0) {
            zone = static_cast<uint8_t>(j);
            continue;
          }
          std::vector<uint8_t>& list = k.several[static_cast<uint32_t>(at)];
          if (zone != kSeveralZones)
            list.push_back(zone);
          list.push_back(static_cast<uint8_t>(j));
          zone = kSeveralZones;
        }
    }
    return k;
  }

  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y + 2) * mStride + static_cast<size_t>(x + 1);
  }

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
    const bool startFits = (cells.stamp[Index(source.x, source.y)] & kBlocked) != kBlocked;
    // The pairs that need a search, as the route search of each pair decides before it floods.
    mPending.clear();
    for (uint32_t to = from + 1; to < static_cast<uint32_t>(cGlobalMapAStarData::kRegions); ++to) {
      const sNavRegion& destination = mNav.regions[to];
      if (destination.id == 0 || destination.kind != source.kind)
        continue;
      sRegionRoute& route = mNav.GetRoute(from, to);
      int32_t count = 0;
      const bool straight = search.TraceStraightPath(probe, source.x, source.y, destination.x, destination.y,
                                                     1, mDirections, count) == cAStar::kFound;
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
        mPending.push_back(to);
      }
    }
    if (mPending.empty())
      return;
    Flood(from, source.y, cells);
  }

  // The least-cost flood from the source's seed until every pending region's near distance is
  // reached or no cell is left. The queue's cells carry the parity of their row in the top bit.
  void Flood(uint32_t from, int32_t sourceY, KindCells& cells) {
    ++mGeneration;
    const uint16_t open = static_cast<uint16_t>(2 * mGeneration), settled = static_cast<uint16_t>(open + 1);
    for (uint32_t to : mPending)
      mWanted[to] = mGeneration;
    size_t remaining = mPending.size();
    const size_t start = Index(mNav.regions[from].x, sourceY);
    uint16_t* const stamp = cells.stamp.data();
    float* const cost = mCost.data();
    uint8_t* const parentStep = mParentStep.data();
    const uint8_t* const zone = cells.zone.data();
    constexpr uint32_t kOddRow = 1u << 31;
    stamp[start] = static_cast<uint16_t>((stamp[start] & kInZone) | open);
    cost[start] = 0.0f;
    CostQueue& queue = mOpen;
    queue.Clear();
    queue.Push(0.0f, static_cast<uint32_t>(start) | (RowParity(sourceY) != 0 ? kOddRow : 0));
    mReached.clear();
    uint32_t count = 0;
    // The costs add up as in the route search, under the truncating rounding; the waypoints are
    // made after it, as a stored search makes them.
    {
      TruncatingRoundingGuard guard;
      while (!queue.Empty() && remaining > 0) {
        const uint32_t entry = queue.Pop();
        const size_t at = entry & ~kOddRow;
        const uint16_t here = stamp[at];
        if ((here & kBlocked) == settled)
          continue;
        stamp[at] = static_cast<uint16_t>((here & kInZone) | settled);
        if (++count % kCursorCells == 0)
          gDisplay.UpdateCursor();
        if ((here & kInZone) != 0 && at != start) {
          const uint8_t z = zone[at];
          if (z != kSeveralZones) {
            if (mWanted[z] == mGeneration) {
              mWanted[z] = 0;
              --remaining;
              mReached.push_back({z, entry});
            }
          } else {
            for (uint8_t to : cells.several.at(static_cast<uint32_t>(at)))
              if (mWanted[to] == mGeneration) {
                mWanted[to] = 0;
                --remaining;
                mReached.push_back({to, entry});
              }
          }
        }
        const int parity = (entry & kOddRow) != 0 ? 1 : 0;
        const double g = static_cast<double>(cost[at]) + 0.01;
        const ptrdiff_t* offset = mOffset[parity];
        const double* step = mStep[parity];
        for (int d = 0; d < 8; ++d) {
          const size_t n = at + static_cast<size_t>(offset[d]);
          const uint16_t s = stamp[n];
          if ((s & kBlocked) >= settled)
            continue;
          const float c = static_cast<float>(g + step[d]);
          if ((s & kBlocked) != open || c < cost[n]) {
            stamp[n] = static_cast<uint16_t>((s & kInZone) | open);
            cost[n] = c;
            parentStep[n] = static_cast<uint8_t>(d);
            // Directions 1 and 5 keep the row, 3 and 7 move two rows; the others change its parity.
            const uint32_t oddRow = (d & 1) != 0 ? (entry & kOddRow) : ((entry & kOddRow) ^ kOddRow);
            queue.Push(c, static_cast<uint32_t>(n) | oddRow);
          }
        }
      }
    }
    // A settled cell's path back to the seed no longer changes: the waypoints are made from it
    // after the flood.
    for (const auto& [to, entry] : mReached)
      StorePath(from, to, entry, start);
    for (uint32_t to : mPending)
      if (mWanted[to] == mGeneration) {
        sRegionRoute& route = mNav.GetRoute(from, to);
        route.waypoints.clear();
        route.valid = 0;
        PairDone();
      }
  }

  // The path from the seed to the cell reached, back from the cell, by the step each cell was
  // entered with.
  void StorePath(uint32_t from, uint32_t to, uint32_t entry, size_t start) {
    constexpr uint32_t kOddRow = 1u << 31;
    mPath.clear();
    size_t at = entry & ~kOddRow;
    int parity = (entry & kOddRow) != 0 ? 1 : 0;
    for (;;) {
      const int32_t y = static_cast<int32_t>(at / mStride);
      mPath.push_back({static_cast<int16_t>(static_cast<int32_t>(at - static_cast<size_t>(y) * mStride) - 1),
                       static_cast<int16_t>(y - 2)});
      if (at == start)
        break;
      const int d = mParentStep[at];
      // The row the step came from: the same parity for directions 1, 3, 5 and 7.
      const int fromParity = (d & 1) != 0 ? parity : parity ^ 1;
      at -= static_cast<size_t>(mOffset[fromParity][d]);
      parity = fromParity;
    }
    sRegionRoute& route = mNav.GetRoute(from, to);
    route.waypoints.clear();
    route.valid = 1;
    mNav.StorePathWaypoints(from, to, mPath);
    PairDone();
  }

  cGlobalMapAStarData& mNav;
  const cMapa& mMap;
  int32_t mW, mH;
  size_t mStride = 0;
  void (*mProgress)(uint32_t, uint32_t);
  uint32_t mTotal = 0;
  uint32_t mDoneCount = 0;
  double mStep[2][8] = {};
  ptrdiff_t mOffset[2][8] = {};
  KindCells mKinds[2];
  std::vector<float> mCost;
  // The direction of the step that gave each cell its cost.
  std::vector<uint8_t> mParentStep;
  uint32_t mWanted[cGlobalMapAStarData::kRegions] = {};
  uint32_t mGeneration = 0;
  CostQueue mOpen;
  std::vector<uint32_t> mPending;
  // The regions a flood reached, with the queue entry of the cell that reached each.
  std::vector<std::pair<uint32_t, uint32_t>> mReached;
  std::vector<uint8_t> mDirections;
  std::vector<NavPoint> mPath;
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
