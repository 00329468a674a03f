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
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// How many settled cells of a flood pass between two refreshes of the cursor.
constexpr uint32_t kCursorCells = 65536;

float NavGridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

} // namespace

// The flood's queue is a field of NavRouteBuilder, which the navigation's header names (a friend):
// a class of external linkage holds no type of the anonymous namespace.
namespace navbuild {

// The open cells of a flood, taken by least cost and, among equal costs, the one given last
// first: that order decides which of two equal-cost paths a cell keeps, and so the waypoints
// and the files. A step costs one of two amounts, along an axis or across one, and a cell given
// costs the cost last taken plus a step, rounded: a function of the cost taken that never falls
// when it rises. Since the costs taken never fall, the cells given through one kind of step
// come in order of cost, so each kind has its own first-in first-out ring and the least cost
// is at the front of one of the two. The cells of one cost were all given before the first of
// them is taken (a step adds more than 1), so the run of them at the fronts is taken in the
// reverse of the order they were given.
class CostQueue {
public:
  struct Entry {
    uint32_t key;   // the cost's bits: non-negative floats order as their bits
    uint32_t cell;  // the cell, with the parity of its row in the top bit
    uint32_t given; // the number of cells given before it in this flood
  };

  bool Empty() const { return mTied.empty() && mRing[0].Empty() && mRing[1].Empty(); }
  void Clear() {
    mRing[0].Clear();
    mRing[1].Clear();
    mTied.clear();
    mGiven = 0;
  }
  // Makes room for eight more entries in each ring.
  void Reserve() {
    mRing[0].Reserve();
    mRing[1].Reserve();
  }
  // Gives a cell reached by a step of the kind, after Reserve.
  void Push(int kind, uint32_t key, uint32_t cell) { mRing[kind].Push({key, cell, mGiven++}); }

  Entry Pop() {
    if (mTied.empty()) {
      Ring& a = mRing[0];
      Ring& b = mRing[1];
      Ring* least = nullptr;
      if (a.Empty())
        least = &b;
      else if (b.Empty() || a.Front().key < b.Front().key)
        least = &a;
      else if (b.Front().key < a.Front().key)
        least = &b;
      if (least != nullptr && !least->FrontTiesNext())
        return least->PopFront();
      Gather();
    }
    const Entry e = mTied.back();
    mTied.pop_back();
    return e;
  }

private:
  class Ring {
  public:
    bool Empty() const { return mHead == mTail; }
    void Clear() { mHead = mTail = 0; }
    const Entry& Front() const { return mEntries[mHead & mMask]; }
    bool FrontTiesNext() const {
      return mTail - mHead > 1 && mEntries[(mHead + 1) & mMask].key == mEntries[mHead & mMask].key;
    }
    Entry PopFront() { return mEntries[mHead++ & mMask]; }
    void Push(const Entry& e) { mEntries[mTail++ & mMask] = e; }
    void Reserve() {
      if (mTail - mHead + 8 > mEntries.size()) [[unlikely]]
        Grow();
    }

  private:
    // Twice the room, the entries moved to the start in their order. The rings last through a
    // build and start small: they grow during the first floods, wrapped round by then.
    [[gnu::noinline]] void Grow() {
      std::vector<Entry> grown(std::max<size_t>(mEntries.size() * 2, 64));
      uint32_t n = 0;
      for (uint32_t i = mHead; i != mTail; ++i)
        grown[n++] = mEntries[i & mMask];
      mEntries.swap(grown);
      mMask = static_cast<uint32_t>(mEntries.size() - 1);
      mHead = 0;
      mTail = n;
    }

    std::vector<Entry> mEntries;
    uint32_t mMask = 0;
    uint32_t mHead = 0, mTail = 0; // counting up and wrapping; the entries are at index & mask
  };

  // Moves the run of the least cost from the fronts of both rings to the tied list, the one
  // given last at its back.
  void Gather() {
    Ring& a = mRing[0];
    Ring& b = mRing[1];
    const uint32_t key = a.Empty()   ? b.Front().key
                         : b.Empty() ? a.Front().key
                                     : std::min(a.Front().key, b.Front().key);
    for (;;) {
      const bool fromA = !a.Empty() && a.Front().key == key;
      const bool fromB = !b.Empty() && b.Front().key == key;
      if (!fromA && !fromB)
        break;
      Ring& r = fromA && (!fromB || a.Front().given < b.Front().given) ? a : b;
      mTied.push_back(r.PopFront());
    }
  }

  Ring mRing[2];
  std::vector<Entry> mTied;
  uint32_t mGiven = 0;
};

} // namespace navbuild


// The working state of one build: per kind the cells the probe may enter and the near zones of
// the regions' seeds, and the arrays of the flood, reused from one source region to the next.
// The cells lie in a padded layout, two rows above and below the map and a column on each side,
// so that a neighbour is one fixed offset away and every cell off the map, in its first row or
// where the probe cannot stand is a blocked cell the flood never enters.
//
// A flood keeps one word per cell, the bits of the least cost found so far: a cell not reached
// yet holds the bits of infinity, and a cell settled or blocked holds 0, which no cost given is
// below. So a neighbour is given exactly when its cost comes below the word, with one load and
// one compare, and an entry taken from the queue is stale exactly when its cell holds 0.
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
    mKey.resize(cells);
    mParentStep.resize(cells);
    // The step cost between neighbours depends only on the parity of the row.
    for (int parity = 0; parity < 2; ++parity)
      for (int d = 0; d < 8; ++d) {
        const int32_t x = 20, y = 20 + parity;
        const int8_t* step = GridDirTable[parity][d];
        mStep[parity][d] = static_cast<double>(NavGridDistance(x, y, x + step[0], y + step[1]));
        mOffset[parity][d] = static_cast<ptrdiff_t>(step[1]) * static_cast<ptrdiff_t>(mStride) + step[0];
      }
    // The queue holds one ring per step cost: the steps along an axis (even directions) cost one
    // amount and those across (odd directions) another, in both parities of row.
    for (int parity = 0; parity < 2; ++parity)
      for (int d = 0; d < 8; ++d)
        mTwoStepCosts = mTwoStepCosts && mStep[parity][d] == mStep[0][d & 1];
    mTotal = nav.CountRoutePairs();
  }

  // True when the build can stand for the route searches: both probes move, the route search
  // adds nothing to the plain step costs, which come in the two amounts of the queue's rings,
  // and the map is small enough for the flood's queue.
  bool Usable() const {
    const cAStar& search = mNav.search;
    if (search.blockCostWeight != 0 || search.usePenaltyGrid != 0 || mStride == 0 || !mTwoStepCosts)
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
  // A cell's word before a flood: the bits of infinity where the probe may stand, 0 elsewhere.
  static constexpr uint32_t kUnreached = 0x7F800000u;
  static constexpr uint32_t kClosed = 0;
  // The parity of a queued cell's row.
  static constexpr uint32_t kOddRow = 1u << 31;
  // A zone value naming more than one region; the regions are in the list of the cell.
  static constexpr uint8_t kSeveralZones = 255;

  struct KindCells {
    bool made = false;
    // Every cell's word at the start of a flood.
    std::vector<uint32_t> fresh;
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
    const float h = static_cast<float>(1.5 * NavGridDistance(x, y, seedX, seedY));
    return h < cGlobalMapAStarData::kRouteNearDistance;
  }

  KindCells& CellsOf(uint32_t kind) {
    KindCells& k = mKinds[kind];
    if (k.made)
      return k;
    k.made = true;
    // The near distance as the route search measures it, under the truncating rounding.
    TruncatingRoundingGuard guard;
    const size_t cells = mKey.size();
    k.fresh.assign(cells, kClosed);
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
          k.fresh[Index(x, y)] = kUnreached;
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
    const bool startFits = cells.fresh[Index(source.x, source.y)] != kClosed;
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
  // reached or no cell is left.
  void Flood(uint32_t from, int32_t sourceY, KindCells& cells) {
    ++mGeneration;
    for (uint32_t to : mPending)
      mWanted[to] = mGeneration;
    size_t remaining = mPending.size();
    const size_t start = Index(mNav.regions[from].x, sourceY);
    std::copy(cells.fresh.begin(), cells.fresh.end(), mKey.begin());
    uint32_t* const key = mKey.data();
    const uint8_t* const zone = cells.zone.data();
    navbuild::CostQueue& queue = mOpen;
    queue.Clear();
    mReached.clear();
    // The costs add up as in the route search, under the truncating rounding; the waypoints are
    // made after it, as a stored search makes them.
    {
      TruncatingRoundingGuard guard;
      // The seed is taken first, at cost 0, and reaches no region's near distance itself.
      key[start] = kClosed;
      Expand(start, RowParity(sourceY) != 0 ? kOddRow : 0, 0.0f);
      uint32_t count = 1;
      while (!queue.Empty() && remaining > 0) {
        const navbuild::CostQueue::Entry e = queue.Pop();
        const size_t at = e.cell & ~kOddRow;
        if (key[at] == kClosed)
          continue;
        key[at] = kClosed;
        if (++count % kCursorCells == 0)
          gDisplay.UpdateCursor();
        if (const uint8_t z = zone[at]; z != 0) {
          if (z != kSeveralZones) {
            if (mWanted[z] == mGeneration) {
              mWanted[z] = 0;
              --remaining;
              mReached.push_back({z, e.cell});
            }
          } else {
            for (uint8_t to : cells.several.at(static_cast<uint32_t>(at)))
              if (mWanted[to] == mGeneration) {
                mWanted[to] = 0;
                --remaining;
                mReached.push_back({to, e.cell});
              }
          }
        }
        Expand(at, e.cell & kOddRow, std::bit_cast<float>(e.key));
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

  // Gives the neighbours of a settled cell that its cost brings lower, in direction order.
  void Expand(size_t at, uint32_t oddRow, float cost) {
    const double g = static_cast<double>(cost) + 0.01;
    const uint32_t across = std::bit_cast<uint32_t>(static_cast<float>(g + mStep[0][1]));
    const uint32_t along = std::bit_cast<uint32_t>(static_cast<float>(g + mStep[0][0]));
    const ptrdiff_t* const offset = mOffset[oddRow != 0 ? 1 : 0];
    uint32_t* const key = mKey.data();
    uint8_t* const parentStep = mParentStep.data();
    mOpen.Reserve();
#pragma GCC unroll 8
    for (int d = 0; d < 8; ++d) {
      const size_t n = at + static_cast<size_t>(offset[d]);
      // Directions 1 and 5 keep the row, 3 and 7 move two rows; the others change its parity.
      const int kind = d & 1;
      const uint32_t c = kind != 0 ? across : along;
      if (c < key[n]) {
        key[n] = c;
        parentStep[n] = static_cast<uint8_t>(d);
        mOpen.Push(kind, c, static_cast<uint32_t>(n) | (kind != 0 ? oddRow : oddRow ^ kOddRow));
      }
    }
  }

  // The path from the seed to the cell reached, back from the cell, by the step each cell was
  // entered with.
  void StorePath(uint32_t from, uint32_t to, uint32_t entry, size_t start) {
    mPath.clear();
    size_t at = entry & ~kOddRow;
    // The cell's position once; each step back moves it by the step's offsets.
    int32_t y = static_cast<int32_t>(at / mStride);
    int32_t x = static_cast<int32_t>(at - static_cast<size_t>(y) * mStride) - 1;
    y -= 2;
    for (;;) {
      mPath.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
      if (at == start)
        break;
      const int d = mParentStep[at];
      // The row the step came from: the same parity for directions 1, 3, 5 and 7.
      const int fromParity = (d & 1) != 0 ? RowParity(y) : RowParity(y) ^ 1;
      const int8_t* step = GridDirTable[fromParity][d];
      x -= step[0];
      y -= step[1];
      at -= static_cast<size_t>(mOffset[fromParity][d]);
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
  bool mTwoStepCosts = true;
  ptrdiff_t mOffset[2][8] = {};
  KindCells mKinds[2];
  // The flood's word per cell (see the class comment).
  std::vector<uint32_t> mKey;
  // The direction of the step that gave each cell its cost.
  std::vector<uint8_t> mParentStep;
  uint32_t mWanted[cGlobalMapAStarData::kRegions] = {};
  uint32_t mGeneration = 0;
  navbuild::CostQueue mOpen;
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
