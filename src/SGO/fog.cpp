// The fog of war of the console player: per-cell counters of the sight and sense circles that
// cover a cell, the explored bits, the remembered copies of cells out of sight, the visibility
// of the units standing on them, and the brightness that drawing asks for.
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "utils/appservices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A map thing whose sighting runs the map script's "ViewSpecObj".
constexpr int32_t kSpecialObject = 231;

int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

int64_t IntSqrt(int64_t v) {
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v)
    --r;
  while ((r + 1) * (r + 1) <= v)
    ++r;
  return r;
}

// The square walk around a centre with half-width n: cell (i, j), for i and j in [-n, n), lies
// i steps toward SW and j steps toward SE of the centre, rows of constant i visited in order of
// i and cells of a row in order of j. A cell is inside a circle of radius r when
// (j/2)^2 + (i/2)^2 <= r^2 in 32-bit floats; each term is a multiple of 1/4 far below 2^22, so
// that sum is exact and the test is the integer one i^2 + j^2 <= 4 r^2.
//
// On the staggered grid cell (x, y) has the half-cell column P = 2x + (y & 1); a step toward SE
// adds 1 to P and to y, a step toward SW takes 1 from P and adds 1 to y, on either row parity.
// So cell (i, j) is y = cy + i + j, P = cP + j - i: each row's run of cells inside the largest
// circle and inside the map is found in closed form, and only those cells are visited, in the
// order of the walk.
//
// The other circle of a move: cell (i, j) of this walk is cell (i + dv, j + du) of its walk.
// visit gets the cell, its i^2 + j^2 and its squared distance (times 4) from the other centre.
// Cells within skip4 of the other centre are left out: the caller knows they cannot change.
struct OtherCentre {
  int64_t dv = 0, du = 0;
  int64_t skip4 = -1; // none left out
};

OtherCentre OtherCentreOf(int32_t x, int32_t y, int32_t otherX, int32_t otherY) {
  const int64_t dy = static_cast<int64_t>(y) - otherY;
  const int64_t dP =
      (2 * static_cast<int64_t>(x) + (y & 1)) - (2 * static_cast<int64_t>(otherX) + (otherY & 1));
  OtherCentre other;
  other.du = (dy + dP) / 2;
  other.dv = (dy - dP) / 2;
  return other;
}

template <typename Visit>
void WalkFogSquare(int32_t W, int32_t H, int32_t cx, int32_t cy, int64_t n, int64_t limit,
                   const OtherCentre& other, Visit&& visit) {
  const int64_t cP = 2 * static_cast<int64_t>(cx) + (cy & 1);
  const int64_t y0 = cy;
  // A row holds map cells only where both i + j and j - i can reach the map.
  const int64_t firstRow = std::max(-n, FloorDiv2(cP - y0 - 2 * static_cast<int64_t>(W)));
  const int64_t lastRow = std::min(n - 1, FloorDiv2(H - y0 + cP) + 1);
  for (int64_t i = firstRow; i <= lastRow; ++i) {
    const int64_t rest = limit - i * i;
    if (rest < 0)
      continue;
    const int64_t half = IntSqrt(rest);
    int64_t lo = std::max(-half, -n);
    int64_t hi = std::min(half, n - 1);
    lo = std::max(lo, -y0 - i);
    hi = std::min(hi, H - 1 - y0 - i);
    lo = std::max(lo, i - cP);
    hi = std::min(hi, 2 * static_cast<int64_t>(W) - 1 + i - cP);
    if (lo > hi)
      continue;
    const int64_t ii = i * i;
    const int64_t oi = (i + other.dv) * (i + other.dv);
    // The cells left out form one run of the row, around j = -du.
    int64_t skipLo = hi + 1, skipHi = hi;
    if (other.skip4 - oi >= 0) {
      const int64_t h = IntSqrt(other.skip4 - oi);
      skipLo = std::max(lo, -other.du - h);
      skipHi = std::min(hi, -other.du + h);
      if (skipLo > skipHi)
        skipLo = hi + 1, skipHi = hi;
    }
    auto run = [&](int64_t from, int64_t to) {
      int32_t y = static_cast<int32_t>(y0 + i + from);
      int32_t x = static_cast<int32_t>((cP + from - i - (y & 1)) / 2);
      for (int64_t j = from; j <= to; ++j) {
        const int64_t oj = j + other.du;
        visit(x, y, ii + j * j, oi + oj * oj);
        x += y & 1;
        ++y;
      }
    };
    run(lo, skipLo - 1);
    run(skipHi + 1, hi);
  }
}

int64_t Square4(int32_t r) { return 4 * static_cast<int64_t>(r) * r; }

// The view rectangle in cells (its first column and row, the visible columns and rows) widened
// by m on every side holds the centre.
bool InWidenedView(int32_t x, int32_t y, double m) {
  const int32_t* origin = gWorld.viewOrigin;
  const int32_t* cells = gWorld.visibleCells;
  return origin[0] - m <= x && x <= origin[0] + cells[0] + m && origin[1] - m <= y &&
         y <= origin[1] + cells[1] + m;
}

// Whether the vertical segment from R steps above to R steps below the centre can reach the
// draw list's clip rectangle widened by one cell.
bool SegmentNearDrawList(const cMapa& map, int32_t x, int32_t y, int32_t R) {
  MapCoord top, bottom;
  map.Step(top, x, y, kDirNW, R);
  map.Step(top, top.x, top.y, kDirNE, R);
  map.Step(bottom, x, y, kDirSW, R);
  map.Step(bottom, bottom.x, bottom.y, kDirSE, R);
  const int32_t* c = gVisibleCellRect;
  return c[0] - 1 <= bottom.x && top.x <= c[2] + 1 && c[1] - 1 <= bottom.y && top.y <= c[3] + 1;
}

void RunSpecialObjectScript(int32_t x, int32_t y) {
  cRefPtr<ScriptScript> script = OpenScriptFile(gScriptFileGlobals.ScriptFile + ".scr");
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant result;
  ScriptConstant values[3] = {ScriptConstant(x, false), ScriptConstant(y, false), ScriptConstant()};
  script->CallFunction("ViewSpecObj", &result, values);
}

void ShowLiveLook(cUnit& unit) {
  unit.animationInUse = &unit.animation;
  unit.offsetInUse = &unit.offsetA;
  unit.building->currentInfo = &unit.building->info[0];
}

void FreezeLook(cUnit& unit) {
  unit.baseAnimation = unit.animation;
  unit.offsetB = unit.offsetA;
  unit.animationInUse = &unit.baseAnimation;
  unit.offsetInUse = &unit.offsetB;
  cHouse& house = *unit.building;
  house.info[1] = house.info[0];
  house.currentInfo = &house.info[1];
  unit.flags |= kUnitFrozenLook;
}

// The unit standing on a cell that came into or went out of sight.
void UpdateOccupantVisibility(const MapCell& cell, bool seen) {
  const int32_t id = std::abs(static_cast<int32_t>(cell.contents.occupant));
  if (id == 0 || cell.contents.occupantMarked || id >= cObjekty::kUnitSlots)
    return;
  cUnit& unit = gWorld.objekty.units[id];
  if (seen) {
    if (unit.visibleFootprintCells++ != 0)
      return;
    unit.seen = 1;
    if (unit.building != nullptr)
      ShowLiveLook(unit);
    unit.RefreshFootprintCells();
    return;
  }
  if (--unit.visibleFootprintCells != 0 || unit.building == nullptr)
    return;
  FreezeLook(unit);
  unit.RefreshFootprintCells();
}

} // namespace

void cMapa::UncoverArea(int32_t x0, int32_t y0, int32_t r0, int32_t x1, int32_t y1, int32_t r1, int32_t e1,
                        int32_t s0, int32_t s1, uint8_t) {
  if (!SightGrid || !SenseGrid)
    return;
  fogRowsUsed = std::max(fogRowsUsed, H);
  cLittleMap& minimap = gWorld.littleMap;
  bool saw = false, sensed = false, explored = false;
  bool unsaw = false, unsensed = false;
  const int64_t oldR4 = Square4(r0), oldS4 = Square4(s0);
  const int64_t newR4 = Square4(r1), newE4 = Square4(e1), newS4 = Square4(s1);
  // A move adds the new circle and takes the old one away again. Every cell of the old circle
  // counts it, so a cell inside both circles goes up from at least 1 and back: both passes may
  // leave it alone. A cell inside the old sight circle is seen and so, while seen cells are
  // explored, explored too.
  const bool move = r0 > 0 && s0 >= 0 && r1 > 0 && s1 >= 0 && e1 >= 0;
  const bool seenIsExplored = SeenCellsExplored;
  if (r1 != 0 && newE4 < newR4)
    SeenCellsExplored = false;

  if (r1 != 0) {
    const int32_t R = std::max({r1, s1, e1});
    const int64_t n = 2 * static_cast<int64_t>(R) + 2;
    const double m = static_cast<double>(n) * 1.3;
    if (InWidenedView(x1, y1, m))
      ViewRefreshFlag = 1;
    const int64_t e4 = newE4, r4 = newR4, s4 = newS4;
    OtherCentre old = OtherCentreOf(x1, y1, x0, y0);
    if (move && seenIsExplored)
      old.skip4 = std::min(oldR4, oldS4);
    const int64_t keptR4 = move ? oldR4 : -1, keptS4 = move ? oldS4 : -1;
    const int64_t exploredR4 = move && seenIsExplored ? oldR4 : -1;
    auto reveal = [&](int32_t x, int32_t y, int64_t q, int64_t q0) {
      const int index = GridIndex(x, y);
      uint64_t& known = ExploredBits[index >> 6];
      const uint64_t bit = uint64_t{1} << (index & 63);
      if (q <= e4 && q0 > exploredR4 && (known & bit) == 0) {
        MapCell& cell = Cell(x, y);
        if (!cell.explored) {
          minimap.DimHook(x, y);
          explored = true;
          cell.explored = 1;
        }
        known |= bit;
      }
      if (q <= r4 && q0 > keptR4 && SightGrid[index]++ == 0) {
        saw = true;
        minimap.LitHook(x, y);
        if (Cell(x, y).remembered.thing == kSpecialObject)
          RunSpecialObjectScript(x, y);
        SyncRememberedTerrain(x, y);
        RememberCellContents(x, y);
        MapCell& cell = Cell(x, y);
        cell.fogged = 0;
        UpdateOccupantVisibility(cell, true);
      }
      if (q <= s4 && q0 > keptS4 && SenseGrid[index]++ == 0)
        sensed = true;
    };
    WalkFogSquare(W, H, x1, y1, n, std::max({e4, r4, s4}), old, reveal);
    if ((saw || (sensed && r0 != s0) || explored) && InWidenedView(x1, y1, m)) {
      ViewRefreshFlag = 1;
      gWorld.overlayCacheFlag = 0;
    }
  }

  if (r0 != 0) {
    const int32_t R = std::max(r0, s0);
    const int64_t n = 2 * static_cast<int64_t>(R) + 2;
    const double m = static_cast<double>(n) * 1.3;
    const int64_t r4 = oldR4, s4 = oldS4;
    OtherCentre now = OtherCentreOf(x0, y0, x1, y1);
    if (move)
      now.skip4 = std::min(newR4, newS4);
    const int64_t keptR4 = move ? newR4 : -1, keptS4 = move ? newS4 : -1;
    WalkFogSquare(W, H, x0, y0, n, std::max(r4, s4), now, [&](int32_t x, int32_t y, int64_t q, int64_t q1) {
      const int index = GridIndex(x, y);
      if (q <= r4 && q1 > keptR4 && --SightGrid[index] == 0) {
        unsaw = true;
        minimap.DimHook(x, y);
        RememberCellContents(x, y);
        MapCell& cell = Cell(x, y);
        cell.fogged = 1;
        UpdateOccupantVisibility(cell, false);
      }
      if (q <= s4 && q1 > keptS4 && --SenseGrid[index] == 0)
        unsensed = true;
    });
    if ((unsaw || (unsensed && r1 != s1)) && InWidenedView(x0, y0, m)) {
      ViewRefreshFlag = 1;
      gWorld.overlayCacheFlag = 0;
    }
  }

  // The draw list stays valid only while neither circle can reach the cells it shows.
  if (ViewUnchangedFlag == 0)
    return;
  if ((unsaw || (unsensed && r0 != s0)) && (r0 != 0 || s0 != 0) &&
      SegmentNearDrawList(*this, x0, y0, 2 * std::max(r0, s0))) {
    ViewUnchangedFlag = 0;
    return;
  }
  if ((saw || explored || (sensed && r1 != s1)) && (r1 != 0 || s1 != 0 || e1 != 0)) {
    const int32_t R = std::max({r1, s1, e1});
    if (R >= 100 || SegmentNearDrawList(*this, x1, y1, 2 * R))
      ViewUnchangedFlag = 0;
  }
}

void SGO::TakeConsoleRaceSense(const cRaceType* race) {
  consoleRaceSense = race != nullptr && (race->RaceFlags & 1u) != 0 ? 1 : 0;
}

float cMapa::FogShadeAt(int32_t x, int32_t y, const cUnit* unit) const {
  const float lit = gWorld.fogLit, dim = gWorld.fogDim;
  if (unit != nullptr) {
    if (unit->visibleFootprintCells > 0)
      return lit;
    if (unit->soldier != nullptr) {
      const cPersonType* row = unit->soldier->PersonRow;
      if (row == nullptr || (row->Typ_human == 0 && row->Typ_anima == 0))
        return 0.0f;
      const bool sensed = IsInsideMap(unit->cellX, unit->cellY) && SenseGrid &&
                          SenseGrid[GridIndex(unit->cellX, unit->cellY)] > 0;
      return sensed && gWorld.consoleRaceSense != 0 ? dim : 0.0f;
    }
    return unit->seen != 0 ? dim : 0.0f;
  }
  if (!IsInsideMap(x, y))
    return 0.0f;
  if (SightGrid && SightGrid[GridIndex(x, y)] > 0)
    return lit;
  return Cell(x, y).explored ? dim : 0.0f;
}

void cMapa::UncoverWholeMap() {
  const int32_t hw = W / 2, hh = H / 2;
  const float root = static_cast<float>(std::sqrt(static_cast<double>(hw * hw + hh * hh)));
  const int32_t r = static_cast<int32_t>(root + 5.0f);
  UncoverArea(0, 0, 0, hw, hh, r, r, 0, 0, 1);
}

void cMapa::SetAllExplored(uint8_t flag) {
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y)
      Cell(x, y).explored = flag & 1;
  std::fill(std::begin(ExploredBits), std::end(ExploredBits), 0);
  CheckSeenCellsExplored();
}

void cMapa::ClearFogGrids() {
  const size_t rows = static_cast<size_t>(std::clamp(std::max(fogRowsUsed, H), 0, kMaxHeight));
  const size_t bytes = sizeof(uint16_t) * kMaxWidth * rows;
  if (SightGrid)
    std::memset(SightGrid.get(), 0, bytes);
  if (SenseGrid)
    std::memset(SenseGrid.get(), 0, bytes);
  fogRowsUsed = 0;
}

void cMapa::ClearFogOfWar() {
  ClearFogGrids();
  SetAllExplored(0);
}

void cMapa::CheckSeenCellsExplored() {
  SeenCellsExplored = true;
  if (!SightGrid)
    return;
  for (int32_t x = 0; x < W && SeenCellsExplored; ++x)
    for (int32_t y = 0; y < H; ++y)
      if (SightGrid[GridIndex(x, y)] != 0 && !Cell(x, y).explored) {
        SeenCellsExplored = false;
        break;
      }
}
