// The path search of one unit: a time-sliced A* over the staggered map grid, its search nodes
// and their program-wide pool, the footprint test of units that cover more than one cell and
// the straight-line trace that every user tries before a search.
#pragma once

#include "SGO/mapcoord.h"
#include "SGO/unithandle.h"

#include <cstdint>
#include <memory>
#include <vector>

// One reached cell of a search. The packed words keep the cell, the step count from the start,
// the direction that enters the cell and the breakable mark in the widths the route readers
// expect.
class SerialArchive;

struct sAStarNode {
  int32_t key = 0;              // y * 1213 + x
  sAStarNode* link = nullptr;   // next in the hash bucket while open, in the closed list once closed
  int32_t f = 0;                // heap key: g + h truncated
  int32_t heapIndex = 0;        // position in the open heap
  uint32_t xSteps = 0;          // bits 0-10 x, bits 11-31 steps from the start
  uint32_t yDirection = 0;      // bits 0-10 y, bits 11-13 direction, bit 30 breakable
  sAStarNode* parent = nullptr; // none for the start node; the free-list link in the pool
  float g = 0;
  float h = 0;

  static constexpr uint32_t kBreakableBit = 1u << 30;

  int32_t X() const { return static_cast<int32_t>(xSteps & 0x7FF); }
  int32_t Y() const { return static_cast<int32_t>(yDirection & 0x7FF); }
  uint32_t Steps() const { return xSteps >> 11; }
  uint8_t Direction() const { return static_cast<uint8_t>((yDirection >> 11) & 7); }
  bool Breakable() const { return (yDirection & kBreakableBit) != 0; }
};

// Nodes come in blocks of consecutive nodes, and a search takes its nodes one after the other
// from blocks of its own: the nodes of one search lie together in memory in the order it made
// them, where single nodes from a shared free list would lie anywhere after a while of play.
struct sAStarNodeBlock {
  static constexpr uint32_t kNodes = 64;
  sAStarNode nodes[kNodes];
  sAStarNodeBlock* next = nullptr; // the free-list link in the pool
};

// The nodes of all searches: the blocks released are kept on a free list while it holds fewer
// nodes than the keep limit, and searches without the unlimited flag get no node while the live
// count (nodes handed out, not blocks) is at the live cap.
struct AStarNodePool {
  sAStarNodeBlock* freeList = nullptr;
  uint32_t freeCount = 0; // the nodes of the blocks on the free list
  uint32_t liveCount = 0;
  uint32_t keepLimit = 524288;
  uint32_t liveCap = 1456355;
};
extern AStarNodePool gAStarNodePool;

// A block for a search's next nodes (from the free list, else a new one). Its nodes count as
// live only as the search hands them out.
sAStarNodeBlock* TakeAStarNodeBlock();
// The block back, of whose nodes the search handed out the number given (no longer live).
void ReleaseAStarNodeBlock(sAStarNodeBlock* block, uint32_t handedOut);
// Empty list and counts, the limits of a new program; the purge of the free list is registered
// to run at exit. Runs once before the program starts.
void InitAStarNodePool();
// Deletes every block of the free list.
void FreeAStarNodePool();

// One saturating counter per cell (512 rows of 512), raised where a unit's step found its way
// blocked; searches that ask for it add it to their step costs. Cleared when a map is loaded.
extern uint8_t gCellPenaltyGrid[512 * 512];
// The counter of a cell; rows below the grid (maps have up to 517) read 0.
uint8_t CellPenaltyAt(int32_t x, int32_t y);

// The block-cost grids: 64 x 64 costs, one per block of 8 x 8 cells. A search without a grid of
// its own reads this one, which is all zero.
extern const int32_t gZeroBlockCostGrid[64 * 64];

// The map loader's last step for the path search: the navigation data's search returns to the
// all-zero block costs and the penalty counters are cleared.
void ClearPathSearchGrids();

// What the region-guided start keeps between requests of the unit that holds the search.
struct sAStarGuidance {
  float waypointRadius = 10.0f;
  float distanceThreshold = 400.0f;
  int32_t repeatLimit = 4;
  uint32_t legSource = 0;
  uint32_t legDestination = 0;
  int32_t startX = 0, startY = 0;
  int32_t goalX = 0, goalY = 0;
  int32_t repeatCounter = 0;
  uint8_t guidanceOff = 0;
};

// The search object. A holder configures the public fields, starts a request and runs it in
// slices until the state is no longer 2; the result chain stays valid until the next Start or
// Reset.
class cAStar {
public:
  static constexpr int kBuckets = 1000;
  static constexpr int32_t kKeyRowFactor = 1213;
  static constexpr int32_t kHeapStartCapacity = 200;
  static constexpr uint32_t kDefaultBlockCostCap = 268435455;
  static constexpr uint32_t kStepUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kWindowStartUnset = 16777215;
  // Search states.
  static constexpr int32_t kIdle = 0; // idle, or the searching unit is gone
  static constexpr int32_t kFailed = 1;
  static constexpr int32_t kSearching = 2;
  static constexpr int32_t kFound = 3;

  cAStar();
  ~cAStar();
  cAStar(const cAStar&) = delete;
  cAStar& operator=(const cAStar&) = delete;

  // Block costs of a computer player (null: the all-zero grid) and its building-area grid of
  // 128 x 128 blocks of 4 x 4 cells (null: none, and breakable things stay impassable).
  void SetBlockCostGrid(const int32_t* grid);
  void SetOccupancyGrid(const uint8_t* grid);

  // Sets up a search for the unit in the slot from the start to the goal: 3 when there is
  // nothing to search, 1 when the search cannot begin, 2 when it runs. A near distance of 0
  // asks for the goal itself, a positive one for a cell whose heuristic is below it (a negative
  // -n: n, at most the distance and at least the minimum); a step limit of 0 is twice the
  // distance, a negative -m at most that, each at least the minimum.
  int32_t Start(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                uint8_t fullKnowledge, float nearDistance, int32_t stepWindow, int32_t stepLimit);
  // The start of a unit's search (astarregions.cpp): ships and the units of computer players
  // whose start and goal lie in different navigation regions search only to the next waypoint
  // of the route between them, a leg of the journey; everything else, and every request that
  // keeps failing, goes to Start unchanged. 1 without a search when start or goal lies outside
  // the map's inner area.
  int32_t StartWithRegions(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                           uint8_t fullKnowledge, float nearDistance, int32_t stepWindow, int32_t stepLimit);
  // Run, and a found path ends the run of repeated requests.
  int32_t RunAndClearFlag(int32_t newNodeBudget, int32_t iterationBudget, sAStarNode*& result);
  // The waypoint of the route between regions low and high that a unit at the cell should head
  // for, walking from the goal's end of the route towards the unit's (reversed: the unit travels
  // from high to low) up to the first waypoint within the waypoint radius; (0, 0) at 2,000,000
  // when there is none.
  void NextRouteWaypoint(MapCoord& cell, uint32_t low, uint32_t high, uint8_t reversed, MapCoord unitCell,
                         float& squaredDistance);

  // Advances the search by at most the new nodes and iterations (closed nodes), the wall-clock
  // slice and the time budgets; writes the result node (null unless found) and returns the
  // state. 0 when the unit died or its slot was reused since Start.
  int32_t Run(int32_t newNodeBudget, int32_t iterationBudget, sAStarNode*& result);
  // Every node back to the pool and no cell open or closed, the heap emptied, no unit, no
  // result, state 0. Masks, unit slot, configuration and the cleared bitmap stay.
  void Reset();
  // The whole object as a saved game's continuation keeps it: the configuration its next search
  // starts from, the footprint masks and guidance it keeps between searches, and a running
  // search's nodes (open heap, hash chains and closed list, in their orders), cell bits and
  // marks, so that a loaded search expands the same nodes in the same order. The grids it reads
  // are named by the player who owns them. The time budgets are lent by each caller and stay
  // unset. A load replaces the object's search; a damaged record throws -2.
  void Serialize(SerialArchive& archive);

  // Makes TestFootprint answer for the unit in the slot and the knowledge as a search of that
  // unit would, without starting one. The search's own structures are not touched.
  void PrepareFootprintTests(uint32_t slot, uint8_t fullKnowledge);
  // Whether the unit of the request fits at the cell with its whole footprint. With breakable
  // crossing allowed, a breakable thing counts as passable and sets the report.
  bool TestFootprint(int32_t x, int32_t y, uint8_t* breakableReport);
  // The straight line from start to goal as direction steps, 255 after the last: 3 when every
  // cell on it is passable (same cell: count 0, buffer untouched), 1 otherwise. The search
  // structures are not touched.
  int32_t TraceStraightPath(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                            uint8_t fullKnowledge, std::vector<uint8_t>& directions, int32_t& count);

  int32_t State() const { return mState; }
  sAStarNode* Result() const { return mResult; }
  uint32_t UnitSlot() const { return mUnitSlot; }
  int32_t GoalX() const { return mGoalX; }
  int32_t GoalY() const { return mGoalY; }
  // The cell the last Start searched from.
  int32_t StartX() const { return mStartX; }
  int32_t StartY() const { return mStartY; }
  // Whether the search reads the live map (1) or what the player remembers (0).
  uint8_t FullKnowledge() const { return mFullKnowledge; }
  bool NodePoolExhausted() const { return mNodePoolExhausted != 0; }
  int32_t ExpansionCount() const { return mExpansionCount; }
  float NearDistance() const { return mNearDistance; }
  int32_t StepLimit() const { return mStepLimit; }
  uint32_t StepWindow() const { return mStepWindow; }
  int32_t HeapCapacity() const { return mHeapCapacity; }
  // The footprint masks: half their side (0 without masks) and the two grids of 2s x 2s bytes,
  // the first for cells on even rows.
  int32_t MaskHalfSize() const { return mMaskHalf; }
  const uint8_t* Masks() const { return mMasks.get(); }
  // Whether the cell is open or closed in the current search.
  bool IsOpen(int32_t x, int32_t y) const { return (CellBits(x, y) & kOpenBit) != 0; }
  bool IsClosed(int32_t x, int32_t y) const { return (CellBits(x, y) & kClosedBit) != 0; }

  // Configuration that a holder sets before Start (and the time fields before each Run).
  int32_t minNearDistance = 3;
  int32_t minStepLimit = 5;
  float blockCostWeight = 0;
  uint32_t blockCostCap = kDefaultBlockCostCap;
  uint32_t targetUnit = 0;  // its cells count as passable and as a goal (0: none)
  uint32_t ignoredUnit = 0; // never blocks this search
  int32_t expansionLimit = -1;
  uint8_t usePenaltyGrid = 0;
  uint8_t acceptBestApproach = 0;
  uint8_t unlimitedNodes = 0;
  float* timeBudgetA = nullptr;
  float* timeBudgetB = nullptr;
  float timeScale = 0; // seconds of one slice
  sAStarGuidance guidance;

private:
  // The unit tests of the open heap, the buckets and the step costs look inside through it.
  friend struct AStarInternals;

  static constexpr uint8_t kClosedBit = 1;
  static constexpr uint8_t kOpenBit = 2;

  // The nodes and their cells' bits released, the heap emptied, no unit, no result, state 0.
  void ReleaseSearch();
  void FreeMasks() {
    mMasks.reset();
    mMaskHalf = 0;
  }
  // The masks of the unit in the current slot when its footprint is more than one cell.
  void BuildMasks();

  uint8_t CellBits(int32_t x, int32_t y) const;
  void SetCellBits(int32_t x, int32_t y, uint8_t bits);
  // Asks for the byte of the cell's bits from memory (nothing for a cell outside the bitmap or
  // in a band not taken yet); changes nothing but the timing.
  void PrefetchCellBits(int32_t x, int32_t y) const;

  void BucketInsert(sAStarNode* node);
  sAStarNode* BucketFind(int32_t key) const;
  void BucketUnlink(sAStarNode* node);

  void HeapPush(sAStarNode* node);
  sAStarNode* HeapPop();
  struct HeapEntry;
  // The entry placed at the hole i, moved up or down from there.
  void HeapSiftUp(int32_t i, HeapEntry entry);
  void HeapSiftDown(int32_t i, HeapEntry entry);
  void HeapPlace(int32_t i, sAStarNode* node, int32_t key);
  // The node's f has fallen: its key follows and it rises.
  void HeapRekey(sAStarNode* node);
  // Arrays of the capacity, the entries kept.
  void HeapAllocate(int32_t capacity);

  float Heuristic(int32_t x, int32_t y) const;
  float StepCost(const sAStarNode* parent, int32_t x, int32_t y, bool breakable) const;
  // The same for the neighbour of the parent in the direction, the step's length from a table.
  float StepCostInDirection(const sAStarNode* parent, uint8_t direction, int32_t x, int32_t y,
                            bool breakable) const;
  float StepCostOfLength(const sAStarNode* parent, float length, int32_t x, int32_t y, bool breakable) const;
  void InitNode(sAStarNode* node, sAStarNode* parent, int32_t x, int32_t y, uint8_t direction, bool breakable,
                float g, float h);
  bool IsTargetOccupant(int32_t x, int32_t y, bool live) const;
  bool IsBreakableThingAt(int32_t x, int32_t y) const;
  sAStarNode* Expand(sAStarNode* node);
  int32_t Finish(sAStarNode*& result);
  int32_t Found(sAStarNode* node, sAStarNode*& result);

  sAStarNode* mBuckets[kBuckets] = {};
  uint8_t mBucketsEmpty = 1;
  // The cell bitmap, two bits a cell in the map's row order, cut into bands of kBandRows rows.
  // A band is taken from a program-wide pool of all-zero bands when the search first marks a
  // cell in it and given back when the search is released, so that a search holds the few
  // bands of the rows it reached, not a bitmap of the whole map: hundreds of searches at once
  // then touch a few megabytes instead of tens. mBands holds one entry per band of the map
  // (none before the first Start); a search's bytes are those of a whole-map bitmap.
  static constexpr int32_t kBandRows = 32;
  std::unique_ptr<uint8_t*[]> mBands;
  int32_t mBandCount = 0;
  int32_t mBitmapWidth = 0;
  int32_t mBitmapHeight = 0;
  // Set when a saved search's bits were read (they need not lie on the search's nodes) and by
  // the release of a large search: the bands are cleared whole before they are given back.
  uint8_t mBandsMayHoldStrayBits = 0;
  size_t BandBytes() const { return static_cast<size_t>(mBitmapWidth) * kBandRows / 4; }
  // The bytes of a bitmap of the whole map (its saved form counts them so).
  size_t BitmapBytes() const {
    return static_cast<size_t>(mBitmapWidth) * static_cast<size_t>(mBitmapHeight) / 4 + 1;
  }
  void GiveBandsBack();
  sAStarNode* mClosed = nullptr;
  // The search's blocks of nodes, in the order taken, and how many nodes of the last one it has
  // handed out (the others are full): every node of the search, open or closed, in the order
  // taken, which the release walks in the order of memory.
  std::vector<sAStarNodeBlock*> mBlocks;
  uint32_t mLastBlockUsed = 0;
  // The next node of the search's blocks; null when the live cap is reached and the search is
  // not unlimited.
  sAStarNode* TakeNode(bool unlimited);
  // The open heap: the nodes, each with a copy of its f (its key) in the same entry, so that a
  // sift reads one line a level, not one of keys and one of pointers.
  struct HeapEntry {
    int32_t key;
    sAStarNode* node;
  };
  std::unique_ptr<HeapEntry[]> mHeap;
  int32_t mHeapCount = 0;
  int32_t mHeapCapacity = 0;
  UnitHandle mUnit;
  uint32_t mUnitSlot = 0;
  int32_t mGoalX = 0, mGoalY = 0, mStartX = 0, mStartY = 0;
  uint8_t mFullKnowledge = 0;
  float mNearDistance = 0;
  uint32_t mStepWindow = 0;
  uint32_t mWindowStart = 0;
  uint32_t mMinimumStep = 0;
  int32_t mStepLimit = 0;
  sAStarNode* mBestApproach = nullptr;
  int32_t mExpansionCount = 0;
  std::unique_ptr<uint8_t[]> mMasks;
  int32_t mMaskHalf = 0;
  sAStarNode* mResult = nullptr;
  int32_t mState = kIdle;
  const int32_t* mBlockCostGrid = gZeroBlockCostGrid;
  const uint8_t* mOccupancyGrid = nullptr;
  uint8_t mNodePoolExhausted = 0;
  int32_t mNewNodeCount = 0;
  uint8_t mNoBreakableCrossing = 0;
};
