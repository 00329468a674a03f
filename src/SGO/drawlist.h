// The per-frame draw list: the painter's order of the map things, ground units and shot-carrying
// cells of the view. The world pass fills it by visiting the view's cells, sorts it by depth
// and walks it back to front; while the view and the visible map stay unchanged the sorted list
// of the last frame is drawn again without visiting a cell.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <tuple>

class cUnit;
struct ShotListBlock;
struct sObjectDefinition;

// One drawable: a map thing or a unit (with a definition), or a cell that only carries shots.
struct DrawEntry {
  int32_t column = 0;
  int32_t row = 0;
  uint32_t key = 0; // entries are drawn in ascending key order
  sObjectDefinition* definition = nullptr;
  cUnit* unit = nullptr;
  ShotListBlock* shotBlock = nullptr;
  // Cell entries: 0 every shot of the block, 1 only shots drawn under objects, 2 only the others.
  int32_t shotFilter = 0;
  std::list<int32_t>* dependants = nullptr; // entries that must be drawn after this one
  int32_t lastDependant = -1;
  bool seeThrough = false;
  float shade = 0;
  bool inProgress = false; // being expanded or raised: neither re-keyed nor linked again
};

// The depth order of one frame. A footprint of several cells is anchored at its front corner,
// so objects standing before its two front faces may have smaller rows than the anchor; they
// are recorded as its dependants and keyed after it, transitively.
class cDrawList {
public:
  // One map row spans this many column slots of the key; between two cells lie 4095 free keys
  // for the entries raised after a parent.
  static constexpr int32_t kColumnSlots = 200;
  static constexpr uint32_t kCellKeyStep = 4096;
  static constexpr int32_t kFirstCapacity = 32;
  // Recursive re-key steps allowed in one raise beyond its root.
  static constexpr int32_t kRaiseBudget = 200;

  cDrawList() = default;
  ~cDrawList();
  cDrawList(const cDrawList&) = delete;
  cDrawList& operator=(const cDrawList&) = delete;

  // Start of a frame: forgets the links of the last frame and empties the list when it is no
  // longer valid or the view moved or zoomed.
  void Reset();
  // Examines one cell of the world's map and adds what stands there. followParts is set inside
  // the front-face scans, where the part cells of things and units lead to their anchors.
  // True when the cell held a thing or a unit that was added or found.
  bool CollectVisibleObjects(int32_t column, int32_t row, bool followParts, uint32_t& counter);
  // Adds or finds the entry of a thing (unit null) or a unit; its index, or -1 when a large
  // object lies wholly outside the clip rectangle.
  int32_t AddObject(float shade, int32_t column, int32_t row, sObjectDefinition* definition, cUnit* unit,
                    uint32_t& counter);
  // Adds or finds the entry of a cell that only carries shots.
  int32_t AddCellEntry(float shade, int32_t column, int32_t row, ShotListBlock* block, int32_t filter,
                       uint32_t& counter);
  // Gives the entry a key of at least counter, and its dependants keys after it, within the
  // raise budget.
  void RaiseDependants(int32_t index, uint32_t& counter);
  // Orders the entries by key and sets their see-through flags; nothing while the list is valid.
  void Sort();
  // End of a frame: the list now matches the view.
  void Finish();

  // The depth key of a cell, counted from the origin.
  uint32_t CellKey(int32_t column, int32_t row) const;
  // The clip rectangle {first column, first row, last column, last row}: gVisibleCellRect.
  static const int32_t* ClipRect();
  static bool Valid();

  // Whether a soldier that the console player sees stands behind the back faces of the entry's
  // object, within its sprite's height in cells or by its shadow profile.
  static bool CoversSoldierByBox(const DrawEntry& entry);
  static bool CoversSoldierByProfile(const DrawEntry& entry);

  int32_t lastAdded = -1; // the entry added or re-keyed last; -1 at the start of a frame
  int32_t current = -1;   // the entry returned last, or the one being added
  // The cell from which keys count: 20 columns and 30 rows before the view's top left cell.
  int32_t originColumn = 0;
  int32_t originRow = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  DrawEntry* entries = nullptr; // counted heap; grows by doubling, never shrinks
  // The cached view position of the world and the view's cell and half cell widths, as they
  // were at the last reset.
  int32_t cachedView[4] = {};
  int32_t raiseBudget = 0;
  std::map<int32_t, std::list<int32_t>> dependantsMap;
  int32_t currentParent = -1;
  // Things and units by anchor row, column and definition.
  std::map<std::tuple<int32_t, int32_t, const sObjectDefinition*>, int32_t> thingMap;
  // Cell entries by row, column, shot block and filter: a view may hold a couple of thousand
  // of them among all entries, too many to search one by one.
  std::map<std::tuple<int32_t, int32_t, const ShotListBlock*, int32_t>, int32_t> cellMap;

private:
  void Grow();
  void LinkUnderParent(int32_t index, bool atFront);
  // An entry found again is linked under the current parent; true when it is returned as it
  // stands, false when its key is below the floor and it must be re-keyed.
  bool ReachAgain(int32_t index, uint32_t& counter);
  // A thing's index when the entry is found through the one-entry cache or the thing map.
  int32_t FindThing(int32_t column, int32_t row, const sObjectDefinition* definition) const;
  void ScanFrontFaces(int32_t index, uint32_t& counter);
  // The brightness of a thing: the brightest of its footprint's four corners.
  static float ThingShade(int32_t column, int32_t row, const sObjectDefinition& definition);

  int32_t cachedEntry = -1; // the one-entry cache of thing look-ups
};

extern cDrawList gDrawList;
