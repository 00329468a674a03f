// The A* search: node pool, open heap and hash buckets, step costs, the sliced run and its
// finish with the best approach node.
#include "ai/astar.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/mapservices.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "ai/mapcellprefetch.h"
#include "platform/clock.h"
#include "utils/roundingguard.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

AStarNodePool gAStarNodePool;
uint8_t gCellPenaltyGrid[512 * 512];
const int32_t gZeroBlockCostGrid[64 * 64] = {};

namespace {

constexpr int32_t kPenaltySide = 512;
constexpr int32_t kBlockCostSide = 64;
constexpr int32_t kBuildAreaSide = 128;

const bool gNodePoolInitialised = [] {
  InitAStarNodePool();
  return true;
}();

cUnit* AStarUnitInSlot(uint32_t slot) {
  return slot < static_cast<uint32_t>(cObjekty::kUnitSlots) ? &gWorld.objekty.units[slot] : nullptr;
}

float GridDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a = 0, b = 0;
  GridDelta(x0, y0, x1, y1, a, b);
  return std::sqrt(static_cast<float>(a * a + b * b));
}

// The grids cover rows 0 to 511; a map may have up to 517 rows, whose cells cost nothing.
uint32_t BlockCostAt(const int32_t* grid, int32_t x, int32_t y) {
  const int32_t row = y / 8, column = x / 8;
  if (row >= kBlockCostSide || column >= kBlockCostSide)
    return 0;
  return static_cast<uint32_t>(grid[row * kBlockCostSide + column]);
}

uint8_t BuildAreaAt(const uint8_t* grid, int32_t x, int32_t y) {
  const int32_t row = y / 4, column = x / 4;
  if (row >= kBuildAreaSide || column >= kBuildAreaSide)
    return 0;
  return grid[row * kBuildAreaSide + column];
}

// The distance of a step in each direction, as GridDistance measures it between the two cells
// anywhere on a map: 1 to the diagonal neighbours (even directions), the square root of 2 (as
// the f32 square root gives it) to the far ones.
const float kStepLength[8] = {1.0f, std::sqrt(2.0f), 1.0f, std::sqrt(2.0f),
                              1.0f, std::sqrt(2.0f), 1.0f, std::sqrt(2.0f)};

// g + h summed, rounded to f32 and truncated.
int32_t HeapKey(float g, float h) {
  return static_cast<int32_t>(static_cast<float>(static_cast<double>(g) + static_cast<double>(h)));
}

} // namespace

uint8_t CellPenaltyAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kPenaltySide || y >= kPenaltySide)
    return 0;
  return gCellPenaltyGrid[y * kPenaltySide + x];
}

// --- Node pool -----------------------------------------------------------------------------

void InitAStarNodePool() {
  gAStarNodePool = AStarNodePool();
  std::atexit(FreeAStarNodePool);
}

void FreeAStarNodePool() {
  AStarNodePool& pool = gAStarNodePool;
  while (pool.freeList != nullptr) {
    sAStarNodeBlock* next = pool.freeList->next;
    delete pool.freeList;
    pool.freeList = next;
  }
  pool.freeCount = 0;
}

sAStarNodeBlock* TakeAStarNodeBlock() {
  AStarNodePool& pool = gAStarNodePool;
  sAStarNodeBlock* block = pool.freeList;
  if (block == nullptr)
    return new sAStarNodeBlock;
  pool.freeList = block->next;
  pool.freeCount -= sAStarNodeBlock::kNodes;
  block->next = nullptr;
  return block;
}

void ReleaseAStarNodeBlock(sAStarNodeBlock* block, uint32_t handedOut) {
  AStarNodePool& pool = gAStarNodePool;
  pool.liveCount -= handedOut;
  if (pool.freeCount >= pool.keepLimit) {
    delete block;
    return;
  }
  block->next = pool.freeList;
  pool.freeList = block;
  pool.freeCount += sAStarNodeBlock::kNodes;
}

sAStarNode* cAStar::TakeNode(bool unlimited) {
  AStarNodePool& pool = gAStarNodePool;
  if (!unlimited && pool.liveCount >= pool.liveCap)
    return nullptr;
  if (mBlocks.empty() || mLastBlockUsed == sAStarNodeBlock::kNodes) {
    mBlocks.push_back(TakeAStarNodeBlock());
    mLastBlockUsed = 0;
  }
  ++pool.liveCount;
  return &mBlocks.back()->nodes[mLastBlockUsed++];
}

// --- Bitmap bands --------------------------------------------------------------------------

namespace {

// The idle bands, all zero, of one size (that of the last map's width). At most as many as
// fill the bitmaps of the path-object pool's idle objects when each covered the whole map.
struct BandPool {
  size_t bytes = 0;
  std::vector<uint8_t*> idle;
};
constexpr size_t kIdleBandLimit = 81 * 17;

// Never destroyed: search objects of other files' globals give their bands back at exit.
BandPool& Bands() {
  static BandPool* const pool = new BandPool;
  return *pool;
}

uint8_t* TakeBand(size_t bytes) {
  BandPool& pool = Bands();
  if (pool.bytes == bytes && !pool.idle.empty()) {
    uint8_t* band = pool.idle.back();
    pool.idle.pop_back();
    return band;
  }
  return new uint8_t[bytes]();
}

void GiveBand(uint8_t* band, size_t bytes) {
  BandPool& pool = Bands();
  if (pool.bytes != bytes) {
    for (uint8_t* old : pool.idle)
      delete[] old;
    pool.idle.clear();
    pool.bytes = bytes;
  }
  if (pool.idle.size() >= kIdleBandLimit) {
    delete[] band;
    return;
  }
  pool.idle.push_back(band);
}

// Enough bands for a bitmap of the bytes (the whole map's, with its one byte beyond).
int32_t BandsFor(size_t bitmapBytes, size_t bandBytes) {
  return bandBytes > 0 ? static_cast<int32_t>((bitmapBytes + bandBytes - 1) / bandBytes) : 0;
}

} // namespace

void cAStar::GiveBandsBack() {
  const size_t bytes = BandBytes();
  for (int32_t i = 0; i < mBandCount; ++i)
    if (uint8_t*& band = mBands[i]; band != nullptr) {
      if (mBandsMayHoldStrayBits)
        std::memset(band, 0, bytes);
      GiveBand(band, bytes);
      band = nullptr;
    }
  mBandsMayHoldStrayBits = 0;
}

void ClearPathSearchGrids() {
  gWorld.mapa.regionData.search.SetBlockCostGrid(nullptr);
  std::memset(gCellPenaltyGrid, 0, sizeof gCellPenaltyGrid);
}

// --- Construction and configuration --------------------------------------------------------

cAStar::cAStar() = default;

cAStar::~cAStar() { Reset(); }

void cAStar::SetBlockCostGrid(const int32_t* grid) {
  mBlockCostGrid = grid != nullptr ? grid : gZeroBlockCostGrid;
}

void cAStar::SetOccupancyGrid(const uint8_t* grid) { mOccupancyGrid = grid; }

void cAStar::ReleaseSearch() {
  mResult = nullptr;
  mState = kIdle;
  // Only the cells of the search's nodes hold bits and only their buckets hold heads: clearing
  // them leaves the bitmap all zero and the heads empty for the next search, which saves
  // allocating and zeroing a bitmap of the whole map each time. Every node lies in a bucket
  // while open and in the closed list once closed, and in one of the search's blocks. A small
  // search clears each node's bit and head; a larger one clears its bands and the heads whole,
  // which writes fewer lines than it would read of its nodes (they are not read at all then).
  const size_t blocks = mBlocks.size();
  const size_t nodeCount = blocks == 0 ? 0 : (blocks - 1) * sAStarNodeBlock::kNodes + mLastBlockUsed;
  constexpr size_t kNodesClearedOneByOne = 256;
  const bool clearWhole = nodeCount > kNodesClearedOneByOne;
  for (size_t b = 0; b < blocks; ++b) {
    sAStarNodeBlock* const block = mBlocks[b];
    const uint32_t used = b + 1 < blocks ? sAStarNodeBlock::kNodes : mLastBlockUsed;
    for (uint32_t i = 0; !clearWhole && i < used; ++i) {
      const sAStarNode& node = block->nodes[i];
      const int32_t x = node.X(), y = node.Y();
      if (mBands && x < mBitmapWidth && y < mBitmapHeight)
        SetCellBits(x, y, 0);
      // A damaged saved search may have left a node with a negative key (refused before any
      // chain was linked): the unsigned remainder keeps it inside the heads.
      mBuckets[static_cast<uint32_t>(node.key) % kBuckets] = nullptr;
    }
    ReleaseAStarNodeBlock(block, used);
  }
  if (clearWhole) {
    mBandsMayHoldStrayBits = 1;
    std::fill(std::begin(mBuckets), std::end(mBuckets), nullptr);
  }
  GiveBandsBack();
  // A search of very many nodes does not keep its array's size for the searches after it.
  constexpr size_t kKeptBlockSlots = 64;
  if (mBlocks.capacity() > kKeptBlockSlots)
    mBlocks = std::vector<sAStarNodeBlock*>();
  else
    mBlocks.clear();
  mLastBlockUsed = 0;
  mClosed = nullptr;
  mBucketsEmpty = 1;
  mBestApproach = nullptr;
  mHeapCount = 0;
  mUnit.Reset();
}

void cAStar::Reset() { ReleaseSearch(); }

// --- Cell bitmap, buckets and heap ---------------------------------------------------------

// A band starts at a multiple of 32 rows, so a cell's index within its band has the same low
// two bits as its index in the whole map.
uint8_t cAStar::CellBits(int32_t x, int32_t y) const {
  if (!mBands || x < 0 || y < 0 || x >= mBitmapWidth || y >= mBitmapHeight)
    return 0;
  const uint8_t* band = mBands[y / kBandRows];
  if (band == nullptr)
    return 0;
  const uint32_t index = static_cast<uint32_t>((y % kBandRows) * mBitmapWidth + x);
  return (band[index >> 2] >> ((index & 3) * 2)) & 3;
}

void cAStar::PrefetchCellBits(int32_t x, int32_t y) const {
  if (!mBands || y >= mBitmapHeight || x >= mBitmapWidth)
    return;
  if (const uint8_t* band = mBands[y / kBandRows]; band != nullptr)
    __builtin_prefetch(&band[static_cast<uint32_t>((y % kBandRows) * mBitmapWidth + x) >> 2]);
}

void cAStar::SetCellBits(int32_t x, int32_t y, uint8_t bits) {
  if (!mBands)
    return;
  uint8_t*& band = mBands[y / kBandRows];
  if (band == nullptr) {
    if (bits == 0)
      return;
    band = TakeBand(BandBytes());
  }
  const uint32_t index = static_cast<uint32_t>((y % kBandRows) * mBitmapWidth + x);
  const int shift = static_cast<int>(index & 3) * 2;
  uint8_t& byte = band[index >> 2];
  byte = static_cast<uint8_t>((byte & ~(3 << shift)) | (bits << shift));
}

void cAStar::BucketInsert(sAStarNode* node) {
  sAStarNode*& head = mBuckets[node->key % kBuckets];
  node->link = head;
  head = node;
  mBucketsEmpty = 0;
}

sAStarNode* cAStar::BucketFind(int32_t key) const {
  for (sAStarNode* node = mBuckets[key % kBuckets]; node != nullptr; node = node->link)
    if (node->key == key)
      return node;
  return nullptr;
}

void cAStar::BucketUnlink(sAStarNode* node) {
  for (sAStarNode** at = &mBuckets[node->key % kBuckets]; *at != nullptr; at = &(*at)->link) {
    if (*at == node) {
      *at = node->link;
      node->link = nullptr;
      return;
    }
  }
}

// The sifts move a hole instead of swapping: each node passed writes its new index once, and
// the keys compared are the copies beside the pointers, so that a sift reads none of the nodes
// it passes (they lie anywhere in memory). The node placed comes in the arguments, not from the
// heap: a push or a pop does not write an entry to read it back at once. The order is that of
// swapping: a node moves past another only when its key is strictly smaller.
void cAStar::HeapPlace(int32_t i, sAStarNode* node, int32_t key) {
  mHeap[i] = {key, node};
  node->heapIndex = i;
}

void cAStar::HeapSiftUp(int32_t i, HeapEntry entry) {
  while (i > 0) {
    const int32_t parent = (i + 1) / 2 - 1;
    const HeapEntry above = mHeap[parent];
    if (entry.key >= above.key)
      break;
    HeapPlace(i, above.node, above.key);
    i = parent;
  }
  HeapPlace(i, entry.node, entry.key);
}

void cAStar::HeapSiftDown(int32_t i, HeapEntry entry) {
  const HeapEntry* const heap = mHeap.get();
  for (;;) {
    const int32_t left = 2 * i + 1, right = left + 1;
    if (left >= mHeapCount)
      break;
    // The level after next is read next: ask for its line now (four entries, the children's
    // children, in one or two lines).
    if (4 * i + 3 < mHeapCount)
      __builtin_prefetch(&heap[4 * i + 3]);
    if (4 * i + 6 < mHeapCount)
      __builtin_prefetch(&heap[4 * i + 6]);
    // Equal children: the left one.
    const int32_t child = right < mHeapCount && heap[right].key < heap[left].key ? right : left;
    const HeapEntry below = heap[child];
    if (below.key >= entry.key)
      break;
    HeapPlace(i, below.node, below.key);
    i = child;
  }
  HeapPlace(i, entry.node, entry.key);
}

void cAStar::HeapRekey(sAStarNode* node) { HeapSiftUp(node->heapIndex, {node->f, node}); }

void cAStar::HeapAllocate(int32_t capacity) {
  auto entries = capacity > 0 ? std::make_unique<HeapEntry[]>(static_cast<size_t>(capacity)) : nullptr;
  std::copy_n(mHeap.get(), mHeapCount, entries.get());
  mHeap = std::move(entries);
  mHeapCapacity = capacity;
}

void cAStar::HeapPush(sAStarNode* node) {
  if (mHeapCount == mHeapCapacity)
    HeapAllocate(mHeapCapacity == 0 ? kHeapStartCapacity : mHeapCapacity * 2);
  HeapSiftUp(mHeapCount++, {node->f, node});
}

sAStarNode* cAStar::HeapPop() {
  if (mHeapCount == 0)
    return nullptr;
  sAStarNode* top = mHeap[0].node;
  if (--mHeapCount > 0)
    HeapSiftDown(0, mHeap[mHeapCount]);
  return top;
}

// --- Costs and nodes -----------------------------------------------------------------------

float cAStar::Heuristic(int32_t x, int32_t y) const {
  return static_cast<float>(1.5 * GridDistance(x, y, mGoalX, mGoalY));
}

float cAStar::StepCost(const sAStarNode* parent, int32_t x, int32_t y, bool breakable) const {
  if (parent == nullptr)
    return 0;
  return StepCostOfLength(parent, GridDistance(x, y, parent->X(), parent->Y()), x, y, breakable);
}

float cAStar::StepCostInDirection(const sAStarNode* parent, uint8_t direction, int32_t x, int32_t y,
                                  bool breakable) const {
  return StepCostOfLength(parent, kStepLength[direction & 7], x, y, breakable);
}

float cAStar::StepCostOfLength(const sAStarNode* parent, float length, int32_t x, int32_t y,
                               bool breakable) const {
  const uint32_t block = std::min(BlockCostAt(mBlockCostGrid, x, y), blockCostCap);
  double g =
      static_cast<double>(parent->g) + 0.01 +
      (static_cast<double>(length) + static_cast<double>(blockCostWeight) * static_cast<double>(block));
  if (usePenaltyGrid)
    g += CellPenaltyAt(x, y);
  if (breakable && !mNoBreakableCrossing)
    g += 5.0 * (1 + (mOccupancyGrid != nullptr ? BuildAreaAt(mOccupancyGrid, x, y) : 0));
  return static_cast<float>(g);
}

void cAStar::InitNode(sAStarNode* node, sAStarNode* parent, int32_t x, int32_t y, uint8_t direction,
                      bool breakable, float g, float h) {
  const uint32_t steps = parent != nullptr ? parent->Steps() + 1 : 0;
  node->key = y * kKeyRowFactor + x;
  node->link = nullptr;
  node->parent = parent;
  node->xSteps = (static_cast<uint32_t>(x) & 0x7FF) | (steps << 11);
  node->yDirection = (static_cast<uint32_t>(y) & 0x7FF) | (static_cast<uint32_t>(direction & 7) << 11) |
                     (breakable ? sAStarNode::kBreakableBit : 0);
  node->g = g;
  node->h = h;
  node->f = HeapKey(g, h);
  node->heapIndex = 0;
}

bool cAStar::IsTargetOccupant(int32_t x, int32_t y, bool live) const {
  const MapCell& cell = gWorld.mapa.Cell(x, y);
  const CellContents& contents = live || (cell.fogged & 1) == 0 ? cell.contents : cell.remembered;
  return static_cast<uint32_t>(std::abs(static_cast<int32_t>(contents.occupant))) == targetUnit;
}

bool cAStar::IsBreakableThingAt(int32_t x, int32_t y) const {
  if (mMasks)
    return false;
  const MapCell& cell = gWorld.mapa.Cell(x, y);
  int32_t thing = cell.contents.thing;
  if (!mFullKnowledge && cell.fogged != 0) {
    if (!cell.explored)
      return false;
    thing = cell.remembered.thing;
  }
  const sObjectDefinition* definition = ThingDefinition(thing);
  return definition != nullptr && (definition->kind == 4 || definition->kind == 5);
}

// --- Start ---------------------------------------------------------------------------------

int32_t cAStar::Start(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                      uint8_t fullKnowledge, float nearDistance, int32_t stepWindow, int32_t stepLimit) {
  TruncatingRoundingGuard guard;
  mNoBreakableCrossing = mOccupancyGrid == nullptr || gGame.Indestructible[0] ? 1 : 0;
  ReleaseSearch();
  if (slot != mUnitSlot)
    FreeMasks();
  cUnit* unit = AStarUnitInSlot(slot);
  mUnit.Assign(unit);
  mUnitSlot = slot;
  mStartX = startX;
  mStartY = startY;
  mGoalX = goalX;
  mGoalY = goalY;
  const float d = GridDistance(startX, startY, goalX, goalY);

  if (nearDistance < 0)
    nearDistance = std::max(std::min(-nearDistance, d), static_cast<float>(minNearDistance));
  const int32_t twice = static_cast<int32_t>(2.0f * d);
  if (stepLimit <= 0) {
    // -m as an unsigned magnitude: the most negative limit stays well defined.
    const uint32_t m = 0u - static_cast<uint32_t>(stepLimit);
    stepLimit =
        stepLimit == 0 ? twice : static_cast<int32_t>(std::min<uint32_t>(m, static_cast<uint32_t>(twice)));
    stepLimit = std::max(stepLimit, minStepLimit);
  }
  mNearDistance = nearDistance;
  mStepLimit = stepLimit;
  mFullKnowledge = fullKnowledge;
  mBestApproach = nullptr;
  mMinimumStep = 0;

  if (!mMasks)
    BuildMasks();

  uint8_t startBreakable = 0;
  if (!TestFootprint(startX, startY, &startBreakable)) {
    mState = kFailed;
    return mState;
  }
  if (nearDistance != 0) {
    mWindowStart = kWindowStartUnset;
    if (stepWindow < 0)
      mMinimumStep = kStepUnset;
    mStepWindow = stepWindow < 0 ? 0u - static_cast<uint32_t>(stepWindow) : static_cast<uint32_t>(stepWindow);
    int32_t a = 0, b = 0;
    GridDelta(startX, startY, goalX, goalY, a, b);
    if (mStepWindow == 0 && static_cast<float>(a * a + b * b) < nearDistance * nearDistance) {
      mState = kFound;
      return mState;
    }
  } else {
    mStepWindow = 0;
    mWindowStart = 0;
    if (!TestFootprint(goalX, goalY, nullptr)) {
      mState = kFailed;
      return mState;
    }
    if (startX == goalX && startY == goalY) {
      mState = kFound;
      return mState;
    }
  }

  sAStarNode* node = TakeNode(unlimitedNodes != 0);
  if (node == nullptr) {
    mState = kFailed;
    return mState;
  }
  InitNode(node, nullptr, startX, startY, 0, startBreakable != 0, 0, Heuristic(startX, startY));
  BucketInsert(node);
  HeapPush(node);

  const cMapa& map = gWorld.mapa;
  if (!mBands || mBitmapWidth != map.W || mBitmapHeight != map.H) {
    // The release above gave every band back.
    mBitmapWidth = map.W;
    mBitmapHeight = map.H;
    mBandCount = BandsFor(BitmapBytes(), BandBytes());
    mBands = std::make_unique<uint8_t*[]>(static_cast<size_t>(mBandCount));
  }
  SetCellBits(startX, startY, kOpenBit);
  mNodePoolExhausted = 0;
  mExpansionCount = 0;
  mState = kSearching;
  return mState;
}

// --- Run -----------------------------------------------------------------------------------

int32_t cAStar::Found(sAStarNode* node, sAStarNode*& result) {
  result = node;
  mResult = node;
  mState = kFound;
  return mState;
}

int32_t cAStar::Finish(sAStarNode*& result) {
  if (mBestApproach != nullptr) {
    if (mStepWindow != 0 && mBestApproach->h < mNearDistance)
      return Found(mBestApproach, result);
    const double limit = 1.5 * static_cast<double>(GridDistance(mStartX, mStartY, mGoalX, mGoalY)) - 1.0;
    if ((acceptBestApproach || mNodePoolExhausted) && mBestApproach->h < limit)
      return Found(mBestApproach, result);
  }
  result = nullptr;
  mState = kFailed;
  return mState;
}

int32_t cAStar::Run(int32_t newNodeBudget, int32_t iterationBudget, sAStarNode*& result) {
  TruncatingRoundingGuard guard;
  if (mState != kSearching) {
    result = mResult;
    return mState;
  }
  result = nullptr;
  cUnit* unit = mUnit.Get();
  if (unit == nullptr) {
    mState = kIdle;
    return mState;
  }
  mUnitSlot = unit->slotIndex;

  uint64_t frequency = platform::HighResFrequency();
  const uint64_t startTime = frequency != 0 ? platform::HighResCounter() : 0;
  const uint64_t slice =
      frequency != 0 ? static_cast<uint64_t>(static_cast<double>(frequency) * static_cast<double>(timeScale))
                     : 0;
  const bool budgets = timeBudgetA != nullptr || timeBudgetB != nullptr;
  if ((timeBudgetA != nullptr && *timeBudgetA <= 0) || (timeBudgetB != nullptr && *timeBudgetB <= 0))
    return mState;

  sAStarNode* node = HeapPop();
  mNewNodeCount = 0;
  int32_t iterations = 1;
  while (node != nullptr) {
    const int32_t x = node->X(), y = node->Y();
    BucketUnlink(node);
    node->link = mClosed;
    mClosed = node;
    SetCellBits(x, y, kClosedBit);

    uint8_t breakable = 0;
    if (TestFootprint(x, y, &breakable)) {
      if (targetUnit != 0 && IsTargetOccupant(x, y, mFullKnowledge != 0))
        return Found(node, result);
      const uint32_t steps = node->Steps();
      const bool windowed = mStepWindow != 0;
      const uint32_t windowEnd = mWindowStart + mStepWindow;
      const bool skip = (mMinimumStep != kStepUnset && steps < mMinimumStep) ||
                        (windowed && steps > windowEnd) || steps >= static_cast<uint32_t>(mStepLimit);
      if (!skip) {
        if (!(windowed && steps >= windowEnd)) {
          if (sAStarNode* goal = Expand(node))
            return Found(goal, result);
        }
        if (std::fabs(mNearDistance) > 0.001f) {
          if (mBestApproach == nullptr || node->h < mBestApproach->h) {
            mBestApproach = node;
            if (node->h < mNearDistance) {
              mWindowStart = steps;
              if (mMinimumStep != 0)
                mMinimumStep = steps;
            }
          }
        }
      }
    }

    if (expansionLimit >= 0 && ++mExpansionCount >= expansionLimit)
      return Finish(result);
    if (mNewNodeCount >= newNodeBudget || iterations >= iterationBudget)
      return mState;
    if (frequency != 0) {
      const uint64_t now = platform::HighResCounter();
      if (budgets && now > startTime) {
        // The whole time since this call began, at every check.
        const double spent = static_cast<double>(now - startTime) / static_cast<double>(frequency);
        if (timeBudgetA != nullptr)
          *timeBudgetA = static_cast<float>(*timeBudgetA - spent);
        if (timeBudgetB != nullptr)
          *timeBudgetB = static_cast<float>(*timeBudgetB - spent);
      }
      if ((timeBudgetA != nullptr && *timeBudgetA <= 0) || (timeBudgetB != nullptr && *timeBudgetB <= 0) ||
          now < startTime || now > startTime + slice)
        return mState;
    }
    node = HeapPop();
    ++iterations;
  }
  return Finish(result);
}

sAStarNode* cAStar::Expand(sAStarNode* node) {
  const cMapa& map = gWorld.mapa;
  const int32_t x = node->X(), y = node->Y();
  const int8_t(*steps)[2] = GridDirTable[RowParity(y)];
  // The neighbours' bits and bucket heads are read below, one after the other: ask for them all
  // first, since the bitmap and the 1000 heads of a search that has not run for a while are out
  // of the cache.
  for (uint8_t d = 0; d < 8; ++d) {
    const int32_t nx = x + steps[d][0], ny = y + steps[d][1];
    if (!map.IsInsideMap(nx, ny))
      continue;
    PrefetchCellBits(nx, ny);
    __builtin_prefetch(&mBuckets[(ny * kKeyRowFactor + nx) % kBuckets]);
  }
  cUnit* unit = AStarUnitInSlot(mUnitSlot);
  if (unit == nullptr || unit->soldier == nullptr || !unit->IsAlive())
    return nullptr;
  const bool sea = UnitPersonTraits(*unit).swims;
  for (uint8_t d = 0; d < 8; ++d) {
    const int32_t nx = x + steps[d][0], ny = y + steps[d][1];
    if (!map.IsInsideMap(nx, ny) || ny == 0)
      continue;
    const uint8_t bits = CellBits(nx, ny);
    if (bits & kClosedBit)
      continue;
    if (bits & kOpenBit) {
      sAStarNode* open = BucketFind(ny * kKeyRowFactor + nx);
      if (open == nullptr)
        continue;
      const float g = StepCostInDirection(node, d, nx, ny, open->Breakable());
      if (g < open->g) {
        open->g = g;
        open->f = HeapKey(g, open->h);
        open->parent = node;
        open->xSteps = (open->xSteps & 0x7FF) | ((node->Steps() + 1) << 11);
        open->yDirection = (open->yDirection & ~(7u << 11)) | (static_cast<uint32_t>(d) << 11);
        HeapRekey(open);
      }
      continue;
    }
    bool breakable = false;
    if (sea) {
      const MapCell& cell = map.Cell(nx, ny);
      const bool water = cell.terrainType == 13 || cell.terrainType == 14;
      if (mFullKnowledge ? !water : (cell.explored && !water))
        continue;
    } else if (!mNoBreakableCrossing) {
      breakable = IsBreakableThingAt(nx, ny);
    }
    const float h = Heuristic(nx, ny);
    sAStarNode* fresh = TakeNode(unlimitedNodes != 0);
    if (fresh == nullptr) {
      mNodePoolExhausted = 1;
      return nullptr;
    }
    ++mNewNodeCount;
    InitNode(fresh, node, nx, ny, d, breakable, StepCostInDirection(node, d, nx, ny, breakable), h);
    BucketInsert(fresh);
    SetCellBits(nx, ny, kOpenBit);
    HeapPush(fresh);
    // Most new nodes are closed soon after, often as the next node, and the footprint test then
    // reads the cell, which lies far from its neighbours in other columns.
    PrefetchMapCell(map, nx, ny);

    bool candidate;
    if (mNearDistance != 0 && mStepWindow == 0)
      candidate = h < mNearDistance;
    else
      candidate = (nx == mGoalX && ny == mGoalY) || (targetUnit != 0 && IsTargetOccupant(nx, ny, true));
    if (candidate && TestFootprint(nx, ny, nullptr))
      return fresh;
  }
  return nullptr;
}

// --- Saved form ----------------------------------------------------------------------------

namespace {

const void* BlockCostsOf(const cPlayer& player) { return player.BlockCostGrid; }
const void* BuildAreaOf(const cPlayer& player) { return &player.BuildAreaGrid[0][0]; }

// A grid the search reads, as the player slot that owns it + 1 (0: none, or the zero grid).
uint32_t GridOwner(const void* grid, const void* (*gridOf)(const cPlayer&)) {
  if (grid == nullptr)
    return 0;
  for (int32_t i = 0; i < gGame.PlayerCount; ++i)
    if (const cPlayer* player = gGame.PlayerAt(i); player != nullptr && gridOf(*player) == grid)
      return static_cast<uint32_t>(i) + 1;
  return 0;
}

const void* OwnerGrid(uint32_t owner, const void* (*gridOf)(const cPlayer&)) {
  if (owner == 0)
    return nullptr;
  const cPlayer* player = gGame.PlayerAt(static_cast<int32_t>(owner - 1));
  if (player == nullptr)
    throw -2;
  return gridOf(*player);
}

using NodeNumbers = std::unordered_map<const sAStarNode*, uint32_t>;

// A node as its number + 1 in the saved list (0: none).
uint32_t NumberOf(const NodeNumbers& numbers, const sAStarNode* node) {
  if (node == nullptr)
    return 0;
  const auto it = numbers.find(node);
  return it != numbers.end() ? it->second + 1 : 0;
}

// A list of node numbers (+ 1), each naming one of count nodes.
void SerializeNodeList(SerialArchive& archive, std::vector<uint32_t>& list, uint32_t count) {
  uint32_t length = static_cast<uint32_t>(list.size());
  archive.SerializeDword(length);
  archive.RequireCount(length, 4, -2);
  list.resize(length);
  for (uint32_t& number : list) {
    archive.SerializeDword(number);
    if (archive.IsLoading() && (number == 0 || number > count))
      throw -2;
  }
}

} // namespace

void cAStar::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  archive.SerializeDword(minNearDistance);
  archive.SerializeDword(minStepLimit);
  archive.SerializeDword(blockCostWeight);
  archive.SerializeDword(blockCostCap);
  archive.SerializeDword(targetUnit);
  archive.SerializeDword(ignoredUnit);
  archive.SerializeDword(expansionLimit);
  archive.SerializeByte(usePenaltyGrid);
  archive.SerializeByte(acceptBestApproach);
  archive.SerializeByte(unlimitedNodes);
  archive.SerializeDword(timeScale);
  archive.SerializeDword(guidance.waypointRadius);
  archive.SerializeDword(guidance.distanceThreshold);
  archive.SerializeDword(guidance.repeatLimit);
  archive.SerializeDword(guidance.legSource);
  archive.SerializeDword(guidance.legDestination);
  archive.SerializePair(guidance.startX, guidance.startY);
  archive.SerializePair(guidance.goalX, guidance.goalY);
  archive.SerializeDword(guidance.repeatCounter);
  archive.SerializeByte(guidance.guidanceOff);

  uint32_t blockOwner =
      GridOwner(mBlockCostGrid == gZeroBlockCostGrid ? nullptr : mBlockCostGrid, BlockCostsOf);
  uint32_t areaOwner = GridOwner(mOccupancyGrid, BuildAreaOf);
  archive.SerializeDword(blockOwner);
  archive.SerializeDword(areaOwner);
  if (loading) {
    ReleaseSearch();
    timeBudgetA = timeBudgetB = nullptr;
    SetBlockCostGrid(static_cast<const int32_t*>(OwnerGrid(blockOwner, BlockCostsOf)));
    SetOccupancyGrid(static_cast<const uint8_t*>(OwnerGrid(areaOwner, BuildAreaOf)));
  }

  mUnit.Serialize(archive);
  archive.SerializeDword(mUnitSlot);
  archive.SerializePair(mGoalX, mGoalY);
  archive.SerializePair(mStartX, mStartY);
  archive.SerializeByte(mFullKnowledge);
  archive.SerializeDword(mNearDistance);
  archive.SerializeDword(mStepWindow);
  archive.SerializeDword(mWindowStart);
  archive.SerializeDword(mMinimumStep);
  archive.SerializeDword(mStepLimit);
  archive.SerializeDword(mExpansionCount);
  archive.SerializeDword(mState);
  archive.SerializeByte(mNodePoolExhausted);
  archive.SerializeDword(mNewNodeCount);
  archive.SerializeByte(mNoBreakableCrossing);
  if (loading && (mState < kIdle || mState > kFound))
    throw -2;

  // The footprint masks, as the unit's shape was when they were made: two grids of side x side
  // cells, side twice the half size.
  archive.SerializeDword(mMaskHalf);
  if (loading) {
    mMasks.reset();
    if (mMaskHalf < 0 || mMaskHalf > 64)
      throw -2;
    if (mMaskHalf > 0)
      mMasks = std::make_unique<uint8_t[]>(static_cast<size_t>(8 * mMaskHalf * mMaskHalf));
  }
  if (mMasks)
    archive.SerializeBytes(mMasks.get(), 8 * mMaskHalf * mMaskHalf);

  // The nodes, numbered in the order of the closed list, the open heap, the hash chains, the
  // best approach and the result, then the parents they lead to.
  std::vector<sAStarNode*> nodes;
  NodeNumbers numbers;
  if (!loading) {
    auto add = [&](sAStarNode* node) {
      if (node != nullptr && numbers.emplace(node, static_cast<uint32_t>(nodes.size())).second)
        nodes.push_back(node);
    };
    for (sAStarNode* node = mClosed; node != nullptr; node = node->link)
      add(node);
    for (int32_t i = 0; i < mHeapCount; ++i)
      add(mHeap[i].node);
    if (!mBucketsEmpty)
      for (sAStarNode* head : mBuckets)
        for (sAStarNode* node = head; node != nullptr; node = node->link)
          add(node);
    add(mBestApproach);
    add(mResult);
    for (size_t i = 0; i < nodes.size(); ++i)
      add(nodes[i]->parent);
  }
  uint32_t count = static_cast<uint32_t>(nodes.size());
  archive.SerializeDword(count);
  archive.RequireCount(count, 32, -2);
  if (loading) {
    // Every node read is on the closed list until the lists are read, so that a record found
    // damaged on the way leaves each in a list the next reset gives back.
    nodes.resize(count);
    for (uint32_t i = count; i-- > 0;) {
      sAStarNode* node = TakeNode(true);
      *node = sAStarNode();
      node->link = mClosed;
      mClosed = node;
      nodes[i] = node;
    }
    // The nodes are the search's own, taken from its blocks: the next reset gives them back to
    // the pool and clears their cells' bits (the bitmap is read with the marks they left), so
    // that the search after it starts on a clean bitmap and the pool's live count falls again.
  }
  auto nodeAt = [&](uint32_t number) -> sAStarNode* {
    if (number > count)
      throw -2;
    return number == 0 ? nullptr : nodes[number - 1];
  };
  for (sAStarNode* node : nodes) {
    archive.SerializeDword(node->key);
    archive.SerializeDword(node->f);
    archive.SerializeDword(node->heapIndex);
    archive.SerializeDword(node->xSteps);
    archive.SerializeDword(node->yDirection);
    archive.SerializeDword(node->g);
    archive.SerializeDword(node->h);
    uint32_t parent = NumberOf(numbers, node->parent);
    archive.SerializeDword(parent);
    if (loading) {
      // The key numbers the node's bucket and its release clears that bucket: no negative one.
      if (node->key < 0)
        throw -2;
      node->parent = nodeAt(parent);
    }
  }

  std::vector<uint32_t> closed, heap;
  if (!loading) {
    for (sAStarNode* node = mClosed; node != nullptr; node = node->link)
      closed.push_back(NumberOf(numbers, node));
    for (int32_t i = 0; i < mHeapCount; ++i)
      heap.push_back(NumberOf(numbers, mHeap[i].node));
  }
  SerializeNodeList(archive, closed, count);
  SerializeNodeList(archive, heap, count);
  archive.SerializeDword(mHeapCapacity);
  // The hash chains: each bucket that holds nodes, by its number, then its chain; kBuckets ends.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> chains;
  if (!loading) {
    if (!mBucketsEmpty)
      for (uint32_t b = 0; b < static_cast<uint32_t>(kBuckets); ++b)
        if (mBuckets[b] != nullptr) {
          std::vector<uint32_t> chain;
          for (const sAStarNode* node = mBuckets[b]; node != nullptr; node = node->link)
            chain.push_back(NumberOf(numbers, node));
          chains.emplace_back(b, std::move(chain));
        }
    for (auto& [bucket, chain] : chains) {
      archive.SerializeDword(bucket);
      SerializeNodeList(archive, chain, count);
    }
    uint32_t end = kBuckets;
    archive.SerializeDword(end);
  } else {
    for (;;) {
      uint32_t bucket = 0;
      archive.SerializeDword(bucket);
      if (bucket == static_cast<uint32_t>(kBuckets))
        break;
      if (bucket > static_cast<uint32_t>(kBuckets) || (!chains.empty() && bucket <= chains.back().first))
        throw -2;
      std::vector<uint32_t> chain;
      SerializeNodeList(archive, chain, count);
      chains.emplace_back(bucket, std::move(chain));
    }
  }
  uint32_t best = NumberOf(numbers, mBestApproach);
  uint32_t result = NumberOf(numbers, mResult);
  archive.SerializeDword(best);
  archive.SerializeDword(result);

  // The cell bits: the bitmap's size, then its bytes that are not 0 (outside the search's cells
  // the bitmap is all 0).
  uint8_t hasBitmap = mBands ? 1 : 0;
  archive.SerializeByte(hasBitmap);
  archive.SerializePair(mBitmapWidth, mBitmapHeight);
  if (loading && hasBitmap != 0 &&
      (mBitmapWidth <= 0 || mBitmapHeight <= 0 || mBitmapWidth > 2048 || mBitmapHeight > 2048))
    throw -2;
  const size_t bytes = hasBitmap != 0 ? BitmapBytes() : 0;
  const size_t bandBytes = BandBytes();
  if (loading) {
    // The release at the top of the load gave the bands back.
    mBandCount = hasBitmap != 0 ? BandsFor(bytes, bandBytes) : 0;
    mBands = hasBitmap != 0 ? std::make_unique<uint8_t*[]>(static_cast<size_t>(mBandCount)) : nullptr;
    mBandsMayHoldStrayBits = 1;
  }
  // The bytes in the order of the whole map's bitmap: the bands in row order.
  std::vector<std::pair<uint32_t, uint8_t>> marked;
  for (int32_t b = 0; !loading && b < mBandCount; ++b)
    if (const uint8_t* band = mBands[b]; band != nullptr)
      for (size_t i = 0; i < bandBytes; ++i)
        if (band[i] != 0)
          marked.emplace_back(static_cast<uint32_t>(static_cast<size_t>(b) * bandBytes + i), band[i]);
  uint32_t markedCount = static_cast<uint32_t>(marked.size());
  archive.SerializeDword(markedCount);
  archive.RequireCount(markedCount, 5, -2);
  marked.resize(markedCount);
  for (auto& [index, value] : marked) {
    archive.SerializeDword(index);
    archive.SerializeByte(value);
    if (loading) {
      if (index >= bytes)
        throw -2;
      uint8_t*& band = mBands[index / bandBytes];
      if (band == nullptr)
        band = TakeBand(bandBytes);
      band[index % bandBytes] = value;
    }
  }
  if (!loading)
    return;

  // The lists as saved: each node on the closed list or on one hash chain, the heap's nodes
  // among the chains' ones; a node on no list (a parent only) ends the closed list.
  std::vector<uint8_t> listed(count, 0); // 1 closed, 2 on a chain, 3 on a chain and the heap
  for (uint32_t number : closed)
    if (listed[number - 1]++ != 0)
      throw -2;
  for (const auto& chain : chains)
    for (uint32_t number : chain.second) {
      // A node lies on the chain its key gives, the one its release clears.
      if (listed[number - 1] != 0 || static_cast<uint32_t>(nodes[number - 1]->key % kBuckets) != chain.first)
        throw -2;
      listed[number - 1] = 2;
    }
  for (uint32_t number : heap) {
    if (listed[number - 1] != 2)
      throw -2;
    listed[number - 1] = 3;
  }
  if (mHeapCapacity < static_cast<int32_t>(heap.size()) || mHeapCapacity > (1 << 24))
    throw -2;
  sAStarNode* const bestNode = nodeAt(best);
  sAStarNode* const resultNode = nodeAt(result);

  mClosed = nullptr;
  sAStarNode** tail = &mClosed;
  for (uint32_t number : closed) {
    *tail = nodes[number - 1];
    tail = &(*tail)->link;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (listed[i] == 0) {
      *tail = nodes[i];
      tail = &(*tail)->link;
    }
  *tail = nullptr;
  for (auto& [bucket, chain] : chains) {
    sAStarNode** at = &mBuckets[bucket];
    for (uint32_t number : chain) {
      *at = nodes[number - 1];
      at = &(*at)->link;
    }
    *at = nullptr;
    mBucketsEmpty = 0;
  }
  mHeapCount = 0;
  mHeap.reset();
  HeapAllocate(mHeapCapacity);
  mHeapCount = static_cast<int32_t>(heap.size());
  for (int32_t i = 0; i < mHeapCount; ++i) {
    sAStarNode* node = nodes[heap[static_cast<size_t>(i)] - 1];
    HeapPlace(i, node, node->f);
  }
  mBestApproach = bestNode;
  mResult = resultNode;
}
