// The map: a fixed grid of cells on the staggered grid, with the per-map tables beside it
// (unit buckets, deposits, terrain choices, phase table, per-cell shot lists, navigation data,
// the map's random generator and the corner normals), its grid geometry, its relief and its
// saved form.
#pragma once

#include "SGO/mapcoord.h"
#include "SGO/slotset.h"
#include "SGO/vector3.h"
#include "ai/globalmapastardata.h"
#include "utils/serializable.h"
#include "utils/zeropagearray.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <type_traits>

class cShot;
class cUnit;

// The copy of a cell's terrain bytes: height level, lower level of the corner configuration,
// raised corners and brightness.
struct CellTerrain {
  uint16_t height : 3 = 0;
  uint16_t baseLevel : 3 = 0;
  uint16_t cornerCode : 4 = 0;
  uint8_t shade = 0;
};

// What stands on a cell: the occupant unit and the map thing.
struct CellContents {
  int16_t occupant : 14 = 0; // positive on the unit's anchor cell, negative on its other cells
  uint16_t occupantFlagA : 1 = 0;
  uint16_t occupantMarked : 1 = 0;
  uint8_t byteA = 0;
  uint8_t byteB = 0;
  int16_t thing = 0; // object definition; positive on the anchor cell, negative on part cells
  int8_t thingRow = 0;
  int8_t thingColumn = 0;
  uint8_t thingHitPoints = 0;
};

struct MapCell {
  uint8_t terrainType : 7 = 0; // 9, 13 and 14 stop ground units; 13 and 14 are water
  uint8_t explored : 1 = 0;
  uint8_t variant : 2 = 0;
  uint8_t transitionTurn : 2 = 0;
  uint8_t wallCorners : 4 = 0;
  CellTerrain terrain; // live height, baseLevel, cornerCode, shade
  CellTerrain rememberedTerrain;
  uint8_t fogged = 0; // bit 0: show the remembered terrain
  CellContents contents;
  CellContents remembered;
  uint8_t wallTexture = 0; // 0 none, 1..16
  uint8_t wallShape = 0;   // bits 0-4 the piece, bit 5 right half, bit 6 alternative tile
  uint8_t wallLight[4] = {};
  uint16_t shotBlock = 0; // 1-based shot-list block, 0 none

  // What the local player knows stands on the cell: the remembered contents under fog, else
  // the live ones.
  const CellContents& Known() const { return (fogged & 1) ? remembered : contents; }
};

struct TerrainChoice {
  std::string name;
  bool flag = false;
};

struct sDeposit {
  uint32_t state = 0;
  int32_t x = 0, y = 0;
  int32_t firstAmount = 0, secondAmount = 0;
};

// The shots lying on one cell. The counts come first: every shot step reads them with the first
// entries, mostly the only ones, so they share a cache line.
struct ShotListBlock {
  static constexpr int kCapacity = 256;
  int32_t count = 0;
  int32_t blocking = 0;
  cShot* shots[kCapacity + 1] = {};
};

// A cell position as the map loader keeps it.
struct PackedPosition {
  int16_t x = 0;
  int16_t y = 0;
  MapCoord ToMapCoord() const { return {x, y}; }
};

// The map's own random generator.
struct MapRandomState {
  uint32_t current = 16383;
  uint32_t initial = 16383;
  int32_t Next() {
    current = current * 214013u + 2531011u;
    return static_cast<int32_t>((current >> 16) & 0x7FFF);
  }
};

class cMapa : public cSerializable {
public:
  static constexpr int kMaxWidth = 512;
  static constexpr int kMaxHeight = 517;
  // A saved or file map never comes larger than this: two rows stay free at the bottom.
  static constexpr int kMaxLoadHeight = 515;
  static constexpr int kBucketSide = 25;
  static constexpr int kBucketCells = 22;
  static constexpr int kBuckets = kBucketSide * kBucketSide;
  static constexpr int kDeposits = 100;
  static constexpr int kTerrainKinds = 16;
  static constexpr int kShotBlocks = 2048;
  static constexpr int kPhaseSide = 128;

  cMapa();
  ~cMapa() override;
  cMapa(const cMapa&) = delete;
  cMapa& operator=(const cMapa&) = delete;

  // Persistence.
  std::string GetTypeName() override { return "cMapa"; }
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cMapa; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Reset(); }
  // Clears the shot lists, the sight counters, every cell and deposit and empties the buckets;
  // W and H stay.
  void Reset();

  MapCell& Cell(int32_t x, int32_t y) { return cells[x * kMaxHeight + y]; }
  const MapCell& Cell(int32_t x, int32_t y) const { return cells[x * kMaxHeight + y]; }
  static int BucketOf(int32_t x, int32_t y) { return (y / kBucketCells) * kBucketSide + x / kBucketCells; }
  uint8_t Phase(int32_t x, int32_t y) const {
    return PhaseTable[(x % kPhaseSide) * kPhaseSide + y % kPhaseSide];
  }
  static int GridIndex(int32_t x, int32_t y) { return y * kMaxWidth + x; }

  // Remembered cells.
  void RememberCellContents(int32_t x, int32_t y);
  void SyncRememberedTerrain(int32_t x, int32_t y);

  // Grid geometry.
  bool IsInsideMap(int32_t x, int32_t y) const { return x >= 0 && x < W && y >= 0 && y < H; }
  // n cells in a direction (n < 0: the opposite one) without clamping; outside, when given,
  // tells whether the result lies off the map.
  MapCoord& Step(MapCoord& out, int32_t x, int32_t y, int dir, int n, uint8_t* outside = nullptr) const;
  // The same walk with every step clamped to the map.
  MapCoord& StepDirection(MapCoord& out, int32_t x, int32_t y, int dir, int n) const;
  // The cell n steps from a cell in a direction, unclamped (Step) and clamped (StepDirection).
  MapCoord Step(const MapCoord& from, int dir, int n) const {
    MapCoord out;
    return Step(out, from.x, from.y, dir, n);
  }
  MapCoord StepDirection(const MapCoord& from, int dir, int n) const {
    MapCoord out;
    return StepDirection(out, from.x, from.y, dir, n);
  }
  // One step of that walk, by value: the terrain's per-cell computations take three or four
  // neighbours of every cell.
  MapCoord Neighbour(int32_t x, int32_t y, int dir) const {
    const int8_t* step = GridDirTable[RowParity(y)][dir & 7];
    return {ClampToSide(x + step[0], W), ClampToSide(y + step[1], H)};
  }
  // 0 .. side - 1 (0 for an empty side).
  static int32_t ClampToSide(int32_t v, int32_t side) {
    const int32_t last = side > 1 ? side - 1 : 0;
    return v < 0 ? 0 : (v > last ? last : v);
  }
  // n cells in a direction (n < 0: the opposite one), the result clamped to the map, as floats.
  void StepDirectionF(int32_t x, int32_t y, int dir, int n, float& outX, float& outY) const;
  // 0..7 from cell 0 toward cell 1; 255 for the same cell.
  uint8_t DirectionBetweenCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
  // The unit vector of the diamond-axis displacement; (0, 0) for the same cell.
  static void DirectionVector(float out[2], const MapCoord& from, const MapCoord& to);
  // Every cell of the footprint of the unit in slot unitId placed at (x, y) facing dir (255:
  // the unit's own facing). Positions off the map are passed on as they come.
  void ForEachCellInArea(int32_t x, int32_t y, int32_t unitId, uint8_t dir,
                         void (*callback)(int32_t x, int32_t y, void* context), void* context) const;
  // The footprint walk itself for w rows of h cells (the unit's Size_LT and Size_RT).
  static void ForEachFootprintCell(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir,
                                   void (*callback)(int32_t x, int32_t y, void* context), void* context);
  // The same walk with every step clamped to the map.
  void ForEachFootprintCellClamped(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir,
                                   void (*callback)(int32_t x, int32_t y, void* context),
                                   void* context) const;
  // The footprint of a thing or building, which does not turn: from the anchor, rows cells
  // toward NE per row, each next row starting one step toward NW; the callback gets the cell and
  // its row and column in the footprint.
  void ForEachThingCell(int32_t x, int32_t y, int32_t rows, int32_t cells, bool clamp,
                        void (*callback)(int32_t x, int32_t y, int32_t row, int32_t column, void* context),
                        void* context) const;
  // The two walks with a callable in place of the callback and its context.
  template <typename F>
  void VisitFootprint(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir, F&& f) const {
    ForEachFootprintCellClamped(
        x, y, w, h, dir,
        [](int32_t cx, int32_t cy, void* c) { (*static_cast<std::remove_reference_t<F>*>(c))(cx, cy); }, &f);
  }
  template <typename F>
  void VisitThingCells(int32_t x, int32_t y, int32_t rows, int32_t cells, bool clamp, F&& f) const {
    ForEachThingCell(
        x, y, rows, cells, clamp,
        [](int32_t cx, int32_t cy, int32_t row, int32_t column, void* c) {
          (*static_cast<std::remove_reference_t<F>*>(c))(cx, cy, row, column);
        },
        &f);
  }
  // The circle walk: rows of 2c cells, every move clamped to the map. The callback returns true
  // to stop the walk.
  void WalkCircle(int32_t x, int32_t y, int32_t radius, bool (*callback)(int32_t x, int32_t y, void* context),
                  void* context) const;
  // Raises or lowers the terrain of a circle toward the height (ApplyHeightToCell per cell).
  void ForEachCellInCircle(int32_t x, int32_t y, int32_t height, int32_t radius, int32_t damage);
  // Whether any cell of the circle is seen by the local player now.
  bool IsCircleVisible(int32_t x, int32_t y, int32_t radius) const;

  // Passability and placement: whether a unit or a soldier type may stand on a cell or be
  // placed with its whole footprint, and whether the path search may use a cell. None of them
  // changes the map; every one answers false outside the inner area.
  bool IsInnerArea(int32_t x, int32_t y) const { return x >= 2 && x < W - 4 && y >= 8 && y < H - 4; }
  bool CanUnitStandAt(int32_t x, int32_t y, int32_t unitId) const;
  bool CanStandAt(int32_t x, int32_t y, int32_t soldierType) const;
  bool CanStandAtIgnoring(int32_t x, int32_t y, int32_t soldierType, int32_t ignoredUnit) const;
  // The path search's test: the live contents when useLive is set or the cell is not fogged,
  // else what the local player remembers. The out flags, when given, report a building or a
  // gate in the way.
  bool IsCellPassable(int32_t x, int32_t y, int32_t unitId, bool useLive, int32_t ignoreA, int32_t ignoreB,
                      bool* buildingHit = nullptr, bool* gateHit = nullptr) const;
  bool IsCellFreeForNav(int32_t x, int32_t y) const;
  // dir 255 takes the unit's facing, w and h of 0 its animation record's footprint.
  bool CanPlaceObjectAt(int32_t x, int32_t y, int32_t unitId, uint8_t dir, int32_t w, int32_t h) const;
  bool CanPlaceSoldierTypeAt(int32_t x, int32_t y, int32_t soldierType, uint8_t dir) const;

  // Footprints and occupancy.
  // Marks one cell for the unit unless another occupant is there (its signed id is returned
  // then) or the unit's footprint list is full (the unit's own id is returned); 0 when marked.
  int32_t MarkFootprintCell(int32_t x, int32_t y, int32_t unitId, bool anchor);
  void ClearFootprint(int32_t unitId);
  void MarkOccupiedFootprint(int32_t x, int32_t y, int32_t unitId, uint8_t dir);
  // signedId 0 clears the footprint; otherwise marks it for a lifted unit.
  void MarkFootprint(int32_t x, int32_t y, int32_t signedId, uint8_t dir, int32_t w, int32_t h);
  void LiftFootprint(int32_t x, int32_t y, int32_t unitId, uint8_t dir, int32_t w, int32_t h);
  void RemoveBuildingFromCells(int32_t x, int32_t y);
  // Writes 1 into the caller's byte mask for every cell of the unit's person-type footprint
  // walked from (0, rowParity ? 1 : 0), centred in the mask; cells outside the mask are left out.
  static void StampFootprintMask(int32_t rowParity, int32_t unitId, uint8_t dir, uint8_t* mask,
                                 int32_t maskWidth, int32_t maskHeight);

  // Map things.
  void InsertVec(int32_t x, int32_t y, int32_t thing, int32_t hitPoints);
  void DeleteVec(int32_t x, int32_t y, bool alsoRemembered);
  // Fells the tree on a cell of the world's map; true when a tree was felled.
  static bool FellTree(int32_t x, int32_t y);
  // The work of FellTree, DamageMapThing and DestroyMapThing on this map.
  bool FellTreeAt(int32_t x, int32_t y);
  void DamageThingAt(int32_t x, int32_t y, int32_t amount);
  void DestroyThingAt(int32_t x, int32_t y);
  void ChangeDoor(int32_t x, int32_t y, bool noTimer, bool noRemove);
  // The anchor cell of the thing whose part lies on (x, y), by the part's row and column.
  MapCoord ThingAnchor(int32_t x, int32_t y) const;
  // The same by the part's row and column in a given copy of the cell's contents (the live or
  // the remembered one).
  MapCoord ThingAnchor(int32_t x, int32_t y, const CellContents& contents) const;

  // Fog of war of the console player (fog.cpp). A sight source moves its circle from (x0, y0)
  // with sight radius r0 and sense radius s0 to (x1, y1) with sight r1, explore e1 and sense
  // s1; a radius of 0 for r0 or r1 means no old or no new circle. The new circle is added
  // before the old one is taken away, so cells inside both never pass through 0.
  void UncoverArea(int32_t x0, int32_t y0, int32_t r0, int32_t x1, int32_t y1, int32_t r1, int32_t e1,
                   int32_t s0, int32_t s1, uint8_t flag);
  // The brightness of a cell, or of a unit when one is given (its own cell then counts).
  float FogShadeAt(int32_t x, int32_t y, const cUnit* unit) const;
  // One circle around the middle of the map that covers every cell and is never taken away.
  void UncoverWholeMap();
  // Sets or clears the explored bit of every cell of the W x H map.
  void SetAllExplored(uint8_t flag);
  // The fog's part of unloading a map: both counter grids zeroed, nothing explored.
  void ClearFogOfWar();
  // Sets SeenCellsExplored from the cells: whether every cell with a sight counter is explored.
  void CheckSeenCellsExplored();

  // Relief. The level argument receives the lower (or, for the 4-bit code, the upper) level
  // and is left alone where three levels meet.
  uint8_t TerrainCornerCode(int32_t x, int32_t y, int32_t& level) const;
  uint8_t TerrainCornerCodeLive(int32_t x, int32_t y, int32_t& level) const;
  uint8_t TerrainCornerCode4(int32_t x, int32_t y, int32_t& level) const;
  Vector3 TerrainNormalAt(int32_t x, int32_t y) const;
  static float TerrainShade(Vector3 normal);
  // Recomputes cornerCode, baseLevel and shade over {x0, y0, x1, y1} (bounds included), or the
  // whole map when rect is null.
  void RecomputeTerrainShading(const int32_t* rect = nullptr);
  void AssignTerrainTransitions();
  void AssignWallPieces();
  bool ApplyHeightToCell(int32_t x, int32_t y, int32_t h, bool refreshRemembered, bool recompute,
                         int32_t damage);
  // Points the world's terrain records at the map's "_ex_" textures: the choice flags are
  // copied, and names that changed drop their pictures and take the files that exist.
  void ReloadTerrainExTextures();

  // Work buffers and unloading. InitMapWorkBuffers allocates the sight, sense and
  // building-area grids once; UnloadMap leaves the empty world (no map, units, shots, triggers
  // or fog, default relations, the game paused).
  void InitMapWorkBuffers();
  void UnloadMap();
  // The building-area grid: two run lengths per cell (index GridIndex * 2), the first along
  // NW-SE, the second along NE-SW. A claim or free of an area (x, y the anchor, w steps toward
  // NW, h toward NE) recomputes the runs behind it up to the first occupied cell.
  uint16_t* BuildArea(int32_t x, int32_t y);
  void ClaimBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h);
  void FreeBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h);
  void RecomputeBuildRuns(int32_t x, int32_t y, int dir);
  void RecomputeBuildRunsToEdge(int32_t x, int32_t y, int dir);
  // The whole grid from the map: border, buildings and the cells building placement refuses.
  void RebuildBuildingAreaGrid();
  // The grid as a saved game holds it: the runs of the map's cells row by row (two per cell,
  // W x H cells), the rest of the grid as a rebuild leaves it; runs of another size (none
  // saved) rebuild it.
  void LoadBuildingAreaGrid(std::span<const uint16_t> runs);
  // Makes the grid if there is none and fills what may hold runs with the freeing mark; the
  // map's cells are then counted as written.
  void ClearBuildingAreaGrid();
  // The height at which flying units and shots travel over a row.
  static float FlightAltitudeAt(int32_t x, int32_t y);
  // The water grids: steps to the nearest water body of more than 400 cells and steps to land,
  // both saturating at 255 (254 on the water of smaller bodies).
  void FloodFillWaterBodies();
  // Move a position downhill on one of the water grids, or uphill on the land grid until the
  // threshold; the target only decides the order in which neighbours are tried.
  bool DescendFirstDistanceMap(MapCoord& position, MapCoord target) const;
  bool DescendDistanceMap(MapCoord& position, MapCoord target) const;
  bool AscendDistanceMap(MapCoord& position, MapCoord target, float threshold) const;

  // Map files. The loader builds the world from a terrain and an object file (a local player
  // of -1 lets the first human player be the console player); bad files end the program.
  void LoadMapFiles(const std::string& terrainFile, const std::string& objectFile,
                    const std::string& navigationFile, int32_t localPlayer);
  // A mine building created by the loader takes its stored amount: deposit entry, the 8 x 8
  // block of deposit cells (an occupied cell is fatal) and the marker.
  void SettleMine(cUnit& unit);
  // Adds a deposit entry; its number, or 0 when the table is full.
  int32_t AddDeposit(uint32_t state, int32_t x, int32_t y, int32_t money, int32_t rawMaterial);
  // Writes the map back into the two files; false, with the old files kept, when writing
  // failed.
  bool SaveMapFiles(const std::string& terrainFile, const std::string& objectFile);
  // The start message of a network game: who controls which player, who is a computer player,
  // who stays out, and the relations of the lobby.
  void ApplyStartGameSlots(const uint8_t* slots, const uint8_t* relationCodes);
  void ApplyRelationTable(const uint8_t* relationCodes);

  // The members, in their order.
  // Untouched until a map uses them: the largest map's cells are most of the world's memory. On
  // large pages: the path search and the unit tests read cells all over the map (a row's
  // neighbours lie a column, 20 KB, apart), each a translation miss on small pages.
  ZeroPageArray<MapCell, kMaxWidth * kMaxHeight, true> cells;
  SlotSet soldierBuckets[kBuckets];
  SlotSet buildingBuckets[kBuckets];
  uint8_t bulkRemoval = 0;
  std::unique_ptr<uint16_t[]> SightGrid; // 517 rows of 512 counters
  std::unique_ptr<uint16_t[]> SenseGrid;
  // The rows of the two grids that may hold counters since their last clear: the fog and a
  // loaded game write only cells of the map, so a clear needs to go no further.
  int32_t fogRowsUsed = 0;
  std::unique_ptr<uint8_t[]> OpenWaterDistanceGrid;
  std::unique_ptr<uint8_t[]> LandDistanceGrid;
  std::unique_ptr<uint16_t[]> BuildAreaGrid;
  // The columns and rows of the building-area grid that may hold runs since it was last filled
  // with the freeing mark: claims, frees and the rebuild write only cells of the map, so the
  // rebuild's fill needs to go no further. A new grid counts as written everywhere.
  int32_t buildAreaColsUsed = kMaxWidth;
  int32_t buildAreaRowsUsed = kMaxHeight;
  TerrainChoice terrainChoices[kTerrainKinds];
  sDeposit deposits[kDeposits];
  int32_t depositCount = 0;
  int32_t W = 0;
  int32_t H = 0;
  uint8_t PhaseTable[kPhaseSide * kPhaseSide] = {};
  uint8_t ViewRefreshFlag = 1;
  ZeroPageArray<ShotListBlock, kShotBlocks> shotBlocks;
  // The blocks from this one on have stayed empty since the lists were last cleared: a shot
  // takes a block of a cell (and a saved map fills its blocks) below it, raising it, and taking
  // shots out of a block only empties it. The clearing then stops here.
  int32_t shotBlocksInUse = kShotBlocks;
  cGlobalMapAStarData regionData{this};
  MapRandomState MapRandom;
  Vector3 CornerNormalTable[64];
  // True while every cell that a sight circle covers is explored, as the fog keeps it when each
  // reveal explores at least as far as it sees; a move then skips the explore test for cells
  // its old circle covers. Whatever clears explored bits of seen cells or loads counters checks
  // it again (CheckSeenCellsExplored).
  bool SeenCellsExplored = true;
  // Cells the fog knows to be explored, a bit per cell at GridIndex: a set bit spares the fog a
  // look at the cell. Explored bits are cleared only with the whole map (Reset, a saved map
  // being read, SetAllExplored), which empty it.
  ZeroPageArray<uint64_t, kMaxWidth * kMaxHeight / 64> ExploredBits;
  uint8_t loading = 0; // set while a map file is being loaded

private:
  // The cells of the first `columns` columns (by default every one), the shot lists, the fog
  // counts and the explored bits back to empty.
  void ClearCellsAndGrids(int32_t columns = kMaxWidth);
  // The cells of the first `columns` columns (every row of them) back to empty cells; by
  // default every cell of the largest map.
  void ClearCells(int32_t columns = kMaxWidth);
  // The sight and sense counts of every cell back to 0.
  void ClearFogGrids();
  // Every cell's shot list back to an empty one; a list already emptied (no count, nothing
  // blocking, no first entry) reads as a new one and is left as it is.
  void ClearShotBlocks();
  void BuildCornerNormalTable();
  void RecomputeBuildCell(int32_t x, int32_t y);
  void WalkBuildingArea(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value, bool fromRowStart);
  bool DescendGrid(const uint8_t* grid, MapCoord& position, MapCoord target) const;
  // Every vertex block whose corner 0 lies margin cells short of the right and bottom edges,
  // with its four corners (the cell, its SW, SE and S neighbours, clamped).
  void ForEachVertexBlock(int32_t margin, const std::function<void(const MapCoord (&)[4])>& action);
  void RecomputeCell(int32_t x, int32_t y);
  uint8_t CornerCodeFromLevels(int32_t x, int32_t y, bool seen, int32_t& level) const;
};
