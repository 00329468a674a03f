// The per-frame draw list: collection from the view's cells, the front-face scans that key the
// objects standing before a large footprint after it, sorting and the see-through tests.
#include "SGO/drawlist.h"

#include "SGO/mapa.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "platform/debugoutput.h"
#include "utils/allocator.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

// Builds the back-to-front order of what stands in the view and decides which objects are drawn
// see-through. A frame runs Reset, CollectVisibleObjects for its cells, then Sort and Finish. A
// visit ends in AddObject or AddCellEntry, and a new object of several cells calls
// CollectVisibleObjects again through ScanFrontFaces, so collection is recursive. The counter
// passed by reference is the running floor for keys, while currentParent names the entry that new
// finds are linked under. Links, maps and units refer to entries by index, because growth moves
// the block; Sort reorders it, so those indices hold only until then.
cDrawList gDrawList;

// The entries live in one block of the counted heap that grows by reallocation.
static_assert(std::is_trivially_copyable_v<DrawEntry>);

namespace {

constexpr int32_t kMaxDefinition = cObjekty::kDefinitions - 1;

// The definition of a thing index (either sign); null for an index no definition has.
sObjectDefinition* ThingDefinition(int32_t thing) {
  // Index 0 is not refused here and yields definitions[0], so CollectVisibleObjects tests for zero
  // itself before it draws a thing.
  const int32_t id = std::abs(thing);
  return id <= kMaxDefinition ? &gWorld.objekty.definitions[id] : nullptr;
}

// The unit of an occupant word (either sign); null for no unit or an id beyond the slots.
cUnit* OccupantUnit(int32_t occupant) {
  const int32_t id = std::abs(occupant);
  return id != 0 && id < cObjekty::kUnitSlots ? &gWorld.objekty.units[id] : nullptr;
}

bool IsOneByOne(const sObjectDefinition& definition) {
  return definition.Size_LT == 1 && definition.Size_RT == 1;
}

bool InsideRect(const int32_t* r, int32_t x, int32_t y) {
  return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// A soldier that the console player sees, or senses with the race's sense flag, stands on the
// cell (the live occupant, either sign).
bool SeenSoldierAt(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(x, y))
    return false;
  const cUnit* unit = OccupantUnit(map.Cell(x, y).contents.occupant);
  if (unit == nullptr)
    return false;
  const sObjectDefinition* definition = unit->CurrentAnimation();
  if (definition == nullptr || definition->kind != 3)
    return false;
  if (unit->visibleFootprintCells != 0)
    return true;
  // The grid is read at the unit's own cell and not at (x, y), because the occupant word may
  // belong to another cell of its footprint. That cell is range-checked before it becomes an
  // index, and the grid itself may be absent.
  return gWorld.consoleRaceSense != 0 && map.SenseGrid && map.IsInsideMap(unit->cellX, unit->cellY) &&
         map.SenseGrid[cMapa::GridIndex(unit->cellX, unit->cellY)] != 0;
}

// The columns behind the two back faces of an entry's object: w columns from the right corner
// toward NW, then h columns toward SW, each walked north from its base cell while its length
// (in units of one row pair) lasts. length(face, i) gives the length of column i of a face.
template <typename Length>
bool BackFacesCoverSoldier(const DrawEntry& entry, int32_t unitLength, Length length) {
  const cMapa& map = gWorld.mapa;
  const sObjectDefinition& definition = *entry.definition;
  const int32_t w = definition.Size_LT, h = definition.Size_RT;
  MapCoord base;
  map.StepDirection(base, entry.column, entry.row, kDirNE, h);
  auto column = [&](int32_t remaining) {
    // Each cell uses up one unitLength and a remainder still counts as a cell: a length of 40 with
    // a unit of 16 goes 40, 24, 8 and tests three cells. The walk also ends at the top edge of the
    // map.
    for (MapCoord at = base; remaining > 0 && at.y >= 0; remaining -= unitLength, at.y -= 2)
      if (SeenSoldierAt(at.x, at.y))
        return true;
    return false;
  };
  for (int32_t i = 0; i < w; ++i) {
    if (column(length(0, i)))
      return true;
    // The base moves only after its column was tested, so the right corner is the first one
    // examined. After w steps it stands on the back corner, where the second face begins.
    map.StepDirection(base, base.x, base.y, kDirNW, 1);
  }
  for (int32_t i = 0; i < h; ++i) {
    if (column(length(1, i)))
      return true;
    map.StepDirection(base, base.x, base.y, kDirSW, 1);
  }
  return false;
}

} // namespace

cDrawList::~cDrawList() { CountedFree(entries); }

const int32_t* cDrawList::ClipRect() { return gVisibleCellRect; }

// The flag is a global outside the object: Finish sets it, Reset clears it when the view differs
// or there is no storage yet, and Sort does nothing while it is set.
bool cDrawList::Valid() { return ViewUnchangedFlag != 0; }

uint32_t cDrawList::CellKey(int32_t column, int32_t row) const {
  // Two rows and three columns past the origin give slot 2 * 200 + 3 = 403 and key 403 * 4096 =
  // 1650688. Rows outweigh columns as long as the column offset stays below 200. A slot before the
  // origin wraps to a large unsigned key, which the signed comparison in Sort reads as negative
  // again.
  const int32_t slot = (row - originRow) * kColumnSlots + (column - originColumn);
  return static_cast<uint32_t>(slot) * kCellKeyStep;
}

void cDrawList::Reset() {
  lastAdded = current = -1;
  cachedEntry = -1;
  // The links belong to the frame that made them; the entries themselves may be drawn again.
  for (int32_t i = 0; i < count; ++i) {
    entries[i].dependants = nullptr;
    entries[i].lastDependant = -1;
  }
  // The dependants pointers of the entries lead into the lists of this map, which is why the loop
  // above nulls them first; a kept entry would otherwise point at a destroyed list.
  dependantsMap.clear();
  thingMap.clear();
  cellMap.clear();
  currentParent = -1;
  const int32_t view[4] = {gWorld.cachedViewPosition[0], gWorld.cachedViewPosition[1], gWorld.zoom.tileWidth,
                           gWorld.zoom.tileHeight};
  // Only the count drops to zero, so the block and its capacity serve the next frame. If nothing
  // changed, the sorted entries and the flag both stay.
  if (!Valid() || capacity == 0 || !std::equal(view, view + 4, cachedView)) {
    count = 0;
    ViewUnchangedFlag = 0;
  }
  std::copy(view, view + 4, cachedView);
  if (capacity == 0) {
    if (entries != nullptr) {
      platform::DebugOutput("index!=NULL\n");
      CountedFree(entries);
    }
    entries = static_cast<DrawEntry*>(CountedMalloc(kFirstCapacity * sizeof(DrawEntry)));
    capacity = kFirstCapacity;
  }
}

void cDrawList::Grow() {
  const int32_t grown = capacity == 0 ? kFirstCapacity : capacity * 2;
  // Reallocation may move the block, so a DrawEntry reference must not be used after a call that
  // can add an entry. Capacity runs 32, 64, 128 and so on.
  entries = static_cast<DrawEntry*>(CountedRealloc(entries, static_cast<size_t>(grown) * sizeof(DrawEntry)));
  capacity = grown;
}

void cDrawList::Finish() {
  lastAdded = -1;
  ViewUnchangedFlag = 1;
}

float cDrawList::ThingShade(int32_t column, int32_t row, const sObjectDefinition& definition) {
  const cMapa& map = gWorld.mapa;
  if (IsOneByOne(definition))
    return map.FogShadeAt(column, row, nullptr);
  const MapCoord anchor{column, row};
  const MapCoord right = gWorld.mapa.Step(anchor, kDirNE, definition.Size_RT);
  const MapCoord back = gWorld.mapa.Step(right, kDirNW, definition.Size_LT);
  const MapCoord left = gWorld.mapa.Step(back, kDirSW, definition.Size_RT);
  // The largest value wins: corners of 0.4, 0.4, 1.0 and 0.4 shade the whole object at 1.0.
  float shade = map.FogShadeAt(anchor.x, anchor.y, nullptr);
  for (const MapCoord& c : {right, back, left})
    shade = std::max(shade, map.FogShadeAt(c.x, c.y, nullptr));
  return shade;
}

bool cDrawList::CollectVisibleObjects(int32_t column, int32_t row, bool followParts, uint32_t& counter) {
  cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(column, row))
    return false;
  const MapCell& cell = map.Cell(column, row);
  const bool fogged = cell.fogged != 0;
  // Very large things are always shown as they are now; the rest as the player remembers them.
  const sObjectDefinition* liveDefinition = ThingDefinition(cell.contents.thing);
  // Under fog a live thing with Size_RT 9 is shown from the live contents, one with 8 from memory.
  // The choice also governs the anchor cell further down, so a part and its anchor are compared
  // within the same kind of contents.
  const bool remembered = fogged && (liveDefinition == nullptr || liveDefinition->Size_RT <= 8);
  const CellContents& contents = remembered ? cell.remembered : cell.contents;

  const int32_t thing = contents.thing;
  sObjectDefinition* definition = thing != 0 ? ThingDefinition(thing) : nullptr;
  if (definition != nullptr && !definition->PRUCHOZI) {
    // A positive word marks the anchor cell, a negative one another cell of the same footprint.
    // Without followParts a part cell adds no thing and falls through to the occupant test.
    if (thing > 0) {
      AddObject(ThingShade(column, row, *definition), column, row, definition, nullptr, counter);
      return true;
    }
    if (followParts) {
      const MapCoord anchor = map.ThingAnchor(column, row, contents);
      const MapCell& anchorCell = map.Cell(anchor.x, anchor.y);
      const CellContents& anchorContents = remembered ? anchorCell.remembered : anchorCell.contents;
      // Each cell has its own memory, so the two may disagree: a part holding -7 is drawn only if
      // its anchor holds 7. Either way the cell counts as taken, and its occupant and shots are
      // not looked at.
      if (anchorContents.thing == -thing)
        AddObject(ThingShade(anchor.x, anchor.y, *definition), anchor.x, anchor.y, definition, nullptr,
                  counter);
      return true;
    }
  }

  int32_t occupant = cell.contents.occupant;
  if (fogged) {
    // A remembered occupant takes precedence over the live one. Only an empty memory falls back to
    // the live word, and then not for a unit with a building.
    occupant = cell.remembered.occupant;
    if (occupant == 0) {
      // Out of sight a building shows only as it was remembered.
      const cUnit* live = OccupantUnit(cell.contents.occupant);
      if (live == nullptr || live->building == nullptr)
        occupant = cell.contents.occupant;
    }
  }
  cUnit* unit = OccupantUnit(occupant);
  sObjectDefinition* look = unit != nullptr ? unit->CurrentAnimation() : nullptr;
  if (look != nullptr) {
    if (occupant > 0) {
      AddObject(map.FogShadeAt(column, row, unit), column, row, look, unit, counter);
      return true;
    }
    if (followParts) {
      AddObject(map.FogShadeAt(unit->cellX, unit->cellY, unit), unit->cellX, unit->cellY, look, unit,
                counter);
      return true;
    }
  }

  // Block numbers start at 1 and 0 means none, so block 5 is shotBlocks[4]. The result stays false
  // even when an entry is added here, since shots do not count as a thing or unit.
  if (cell.shotBlock != 0 && cell.shotBlock <= cMapa::kShotBlocks &&
      (contents.occupant == 0 || contents.occupantMarked != 0))
    AddCellEntry(map.FogShadeAt(column, row, nullptr), column, row, &map.shotBlocks[cell.shotBlock - 1], 0,
                 counter);
  return false;
}

void cDrawList::LinkUnderParent(int32_t index, bool atFront) {
  if (currentParent < 0 || currentParent == index)
    return;
  DrawEntry& parent = entries[currentParent];
  // This catches only an immediate repeat. Older links are found by the search below, and the
  // append branch needs none because AddObject and AddCellEntry use it for an index they have just
  // created.
  if (parent.lastDependant == index)
    return;
  // A std::map keeps its nodes in place, so this pointer stays good while lists for other parents
  // are added.
  if (parent.dependants == nullptr)
    parent.dependants = &dependantsMap[currentParent];
  std::list<int32_t>& list = *parent.dependants;
  if (atFront) {
    const auto it = std::find(list.begin(), list.end(), index);
    if (it != list.end())
      list.splice(list.begin(), list, it);
    else
      list.push_front(index);
  } else {
    list.push_back(index);
  }
  parent.lastDependant = index;
}

bool cDrawList::ReachAgain(int32_t index, uint32_t& counter) {
  if (index == current)
    return true;
  if (index != lastAdded)
    ++counter;
  LinkUnderParent(index, true);
  const DrawEntry& entry = entries[index];
  // With key and counter both 8192, and another entry added last, the counter has just become 8193
  // and the caller must re-key. An entry in progress is returned whatever its key, which ends a
  // chain of objects that lead back to each other.
  if (entry.key < counter && !entry.inProgress)
    return false;
  current = index;
  return true;
}

int32_t cDrawList::FindThing(int32_t column, int32_t row, const sObjectDefinition* definition) const {
  auto matches = [&](int32_t i) {
    return i >= 0 && i < count && entries[i].definition == definition && entries[i].column == column &&
           entries[i].row == row;
  };
  if (matches(cachedEntry))
    return cachedEntry;
  const auto it = thingMap.find({row, column, definition});
  return it != thingMap.end() && matches(it->second) ? it->second : -1;
}

int32_t cDrawList::AddObject(float shade, int32_t column, int32_t row, sObjectDefinition* definition,
                             cUnit* unit, uint32_t& counter) {
  if (definition == nullptr)
    return -1;
  if (count == capacity)
    Grow();

  const int32_t w = definition->Size_LT, h = definition->Size_RT;
  // Only footprints of at least 4 by 4 are tested, with one cell of margin: if the clip starts at
  // row 50, an anchor at row 49 is kept and one at 48 dropped. The return comes before the
  // counter, links or maps are touched.
  if (w >= 4 && h >= 4) {
    const int32_t* clip = ClipRect();
    const MapCoord anchor{column, row};
    const MapCoord left = gWorld.mapa.Step(anchor, kDirNW, w);
    const MapCoord right = gWorld.mapa.Step(anchor, kDirNE, h);
    const MapCoord back = gWorld.mapa.Step(right, kDirNW, w);
    if (row < clip[1] - 1 || left.x > clip[2] + 1 || right.x < clip[0] - 1 || back.y > clip[3] + 1)
      return -1;
  }

  int32_t found = -1;
  if (unit != nullptr) {
    // Reset does not clear the slot, so it may stem from an earlier frame; it counts only if the
    // entry it names has the same definition and cell.
    const int32_t slot = unit->drawListSlot;
    if (slot >= 0 && slot < count && entries[slot].definition == definition &&
        entries[slot].column == column && entries[slot].row == row)
      found = slot;
  } else {
    found = FindThing(column, row, definition);
  }

  if (found >= 0) {
    if (ReachAgain(found, counter))
      return found;
    DrawEntry& entry = entries[found];
    // Reached again with a higher floor: the entry and what stands before it move back.
    entry.column = column;
    entry.row = row;
    entry.definition = definition;
    entry.unit = unit;
    entry.shade = shade;
    entry.shotBlock = nullptr;
    lastAdded = cachedEntry = found;
    // With a counter of 8193 the entry takes 8193. A one-cell dependant with a lower key then gets
    // 8194, and the next one starts from 8196.
    entry.key = counter;
    ++counter;
    raiseBudget = 0;
    if (entry.dependants != nullptr)
      for (int32_t dependant : *entry.dependants) {
        RaiseDependants(dependant, counter);
        ++counter;
      }
    current = found;
    entry.inProgress = false;
    return found;
  }

  const int32_t index = count;
  LinkUnderParent(index, false);
  ++count;
  thingMap.emplace(std::make_tuple(row, column, definition), index);
  ++counter;
  DrawEntry& entry = *new (&entries[index]) DrawEntry{};
  entry.column = column;
  entry.row = row;
  entry.definition = definition;
  entry.unit = unit;
  entry.shade = shade;
  entry.inProgress = true;
  if (unit != nullptr)
    unit->drawListSlot = index;
  cachedEntry = lastAdded = current = index;
  // The cell's own key applies unless the floor is higher: scanned from a parent with key 12288, a
  // cell with key 4096 gets 12289. The counter then follows the key, so whatever the scan below
  // finds is keyed from there.
  entry.key = std::max(CellKey(column, row), counter);
  counter = entry.key;
  ScanFrontFaces(index, counter);
  // The scan may have grown the block, so the entry is reached by index again and not through the
  // reference above.
  entries[index].inProgress = false;
  current = index;
  return index;
}

void cDrawList::ScanFrontFaces(int32_t index, uint32_t& counter) {
  const cMapa& map = gWorld.mapa;
  const DrawEntry& entry = entries[index];
  const sObjectDefinition& definition = *entry.definition;
  const int32_t anchorRow = entry.row;
  int32_t w = definition.Size_LT, h = definition.Size_RT;
  MapCoord origin{entry.column, entry.row};
  if (entry.unit != nullptr && entry.unit->soldier != nullptr) {
    // A soldier's footprint turns with its facing; on the diagonals it has no front faces.
    if (IsOneByOne(definition))
      return;
    // Half the footprint, rounded down: Size_LT 3 moves the origin by one cell, 2 leaves it in
    // place.
    const int32_t shift = (definition.Size_LT - 1) / 2;
    switch (entry.unit->direction) {
    case kDirNE:
    case kDirSW:
      std::swap(w, h);
      map.StepDirection(origin, origin.x, origin.y, kDirSW, shift);
      break;
    case kDirSE:
    case kDirNW:
      map.StepDirection(origin, origin.x, origin.y, kDirSE, shift);
      break;
    default:
      return;
    }
  }

  const int32_t* clip = ClipRect();
  // Objects found by the scan run scans of their own with themselves as parent, so the outer
  // parent has to be put back at the end.
  const int32_t savedParent = currentParent;
  currentParent = index;
  const uint32_t start = entry.key;
  // Column k of a face: the k cells from a toward dir, ending at b.
  auto scanColumn = [&](const MapCoord& a, const MapCoord& b, int dir, int32_t k, uint32_t& scanCounter) {
    if (std::max(a.y, b.y) < clip[1] || std::min(a.y, b.y) > clip[3] || std::max(a.x, b.x) < clip[0] ||
        std::min(a.x, b.x) > clip[2])
      return;
    // The step comes before the visit, so a itself is not examined and step k lands on b. Over a
    // whole face with w = 3 that makes at most 1 + 2 + 3 = 6 cells.
    MapCoord at = a;
    for (int32_t i = 0; i < k; ++i) {
      at = gWorld.mapa.Step(at, dir, 1);
      if (at.x < 0 || at.y < 0 || at.y > anchorRow + 1 || !InsideRect(clip, at.x, at.y))
        continue;
      CollectVisibleObjects(at.x, at.y, true, scanCounter);
    }
  };
  // Both faces count from the object's key independently, so objects before different faces may
  // share keys. The larger result is passed on, which puts later finds above both.
  uint32_t leftCounter = start, rightCounter = start;
  if (w > 1) {
    const MapCoord l = gWorld.mapa.Step(origin, kDirNW, w);
    for (int32_t k = 1; k <= w; ++k)
      scanColumn(gWorld.mapa.Step(l, kDirSE, k), gWorld.mapa.Step(l, kDirS, k), kDirSW, k, leftCounter);
  }
  if (h > 1) {
    const MapCoord r = gWorld.mapa.Step(origin, kDirNE, h);
    for (int32_t k = 1; k <= h; ++k)
      scanColumn(gWorld.mapa.Step(r, kDirSW, k), gWorld.mapa.Step(r, kDirS, k), kDirSE, k, rightCounter);
  }
  counter = std::max({counter, leftCounter, rightCounter});
  currentParent = savedParent;
}

void cDrawList::RaiseDependants(int32_t index, uint32_t& counter) {
  DrawEntry& entry = entries[index];
  // An entry already at or above the floor needs no move, and one in progress is an ancestor in
  // this walk; stopping there keeps a ring of links from recursing forever.
  if (entry.key >= counter || entry.inProgress)
    return;
  entry.key = counter;
  ++counter;
  if (entry.definition == nullptr || IsOneByOne(*entry.definition) || entry.dependants == nullptr)
    return;
  // With no last entry on record, the next ReachAgain that gets past its first test raises the
  // counter.
  lastAdded = -1;
  entry.inProgress = true;
  for (int32_t dependant : *entry.dependants) {
    // The budget is shared by the whole recursion, not granted per level. Once it is spent, the
    // remaining dependants keep their old keys. The root's direct dependants, raised from
    // AddObject, are not charged to it.
    if (raiseBudget > kRaiseBudget)
      break;
    ++raiseBudget;
    RaiseDependants(dependant, counter);
    ++counter;
  }
  entry.inProgress = false;
}

int32_t cDrawList::AddCellEntry(float shade, int32_t column, int32_t row, ShotListBlock* block,
                                int32_t filter, uint32_t& counter) {
  if (count == capacity)
    Grow();
  // At most one entry matches: a match is refilled in place, never added again.
  const auto key = std::make_tuple(row, column, static_cast<const ShotListBlock*>(block), filter);
  int32_t reused = -1;
  if (const auto it = cellMap.find(key); it != cellMap.end()) {
    const int32_t i = it->second;
    if (i < count && entries[i].shotBlock == block && entries[i].column == column && entries[i].row == row &&
        entries[i].shotFilter == filter) {
      if (ReachAgain(i, counter))
        return i;
      reused = i;
    }
  }
  int32_t index = reused;
  if (index < 0) {
    index = count;
    LinkUnderParent(index, false);
    ++count;
    ++counter;
    cellMap[key] = index;
  }
  DrawEntry& entry = *new (&entries[index]) DrawEntry{};
  entry.column = column;
  entry.row = row;
  entry.shotBlock = block;
  entry.shotFilter = filter;
  entry.shade = shade;
  // Unlike AddObject, the counter is not lifted to this key, so a cell of shots does not push
  // later objects behind its own depth.
  entry.key = std::max(CellKey(column, row), counter);
  lastAdded = current = index;
  return index;
}

bool cDrawList::CoversSoldierByBox(const DrawEntry& entry) {
  const int32_t cells = entry.definition->Size_TOP;
  return BackFacesCoverSoldier(entry, 1, [&](int32_t, int32_t) { return cells; });
}

bool cDrawList::CoversSoldierByProfile(const DrawEntry& entry) {
  const sObjectDefinition& definition = *entry.definition;
  const int32_t w = definition.Size_LT, h = definition.Size_RT;
  // The first face takes the last height of each footprint row, the second the heights of the
  // last row from its end; a row pair of the grid is 16 pixels high.
  return BackFacesCoverSoldier(entry, 16, [&](int32_t face, int32_t i) {
    // Both faces meet at the same height: with w = 3 and h = 2 the first reads (0,1), (1,1), (2,1)
    // and the second (2,1), (2,0).
    return face == 0 ? definition.ShadowAt(i, h - 1) : definition.ShadowAt(w - 1, h - 1 - i);
  });
}

void cDrawList::Sort() {
  if (Valid())
    return;
  // Keys compare as signed numbers; equal keys keep their order of collection, so a scene
  // always draws the same way.
  std::stable_sort(entries, entries + count, [](const DrawEntry& a, const DrawEntry& b) {
    return static_cast<int32_t>(a.key) < static_cast<int32_t>(b.key);
  });
  const int32_t mode = gDisplay.WorldRenderLevel;
  for (int32_t i = 0; i < count; ++i) {
    DrawEntry& entry = entries[i];
    // Cell entries have no definition and stay solid, as does everything at level 10. Level 12
    // leaves kind 2 solid, and level 1 alone measures by the shadow profile.
    entry.seeThrough = false;
    if (entry.definition == nullptr || mode == 10)
      continue;
    const int32_t kind = entry.definition->kind;
    if (mode == 12)
      entry.seeThrough = kind == 1 && CoversSoldierByBox(entry);
    else if (mode == 1)
      entry.seeThrough = (kind == 1 || kind == 2) && CoversSoldierByProfile(entry);
    else
      entry.seeThrough = (kind == 1 || kind == 2) && CoversSoldierByBox(entry);
  }
}
