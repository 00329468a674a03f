// Walking the staggered grid: steps, directions, footprints and circles.
#include "SGO/mapa.h"
#include "SGO/sgo.h"

#include <cmath>

namespace {

// The table row is chosen by the parity of y before the step, since odd and even rows of the
// staggered grid are offset from each other.
void GeometryStepOnce(int32_t& x, int32_t& y, int dir) {
  const int8_t* step = GridDirTable[RowParity(y)][dir];
  x += step[0];
  y += step[1];
}

// n steps (n < 0: the opposite direction), unclamped.
void GeometryWalk(int32_t& x, int32_t& y, int dir, int n) {
  if (n < 0) {
    // The opposite of a direction lies four further round: 1 becomes -3 & 7 = 5.
    dir = (dir - 4) & 7;
    n = -n;
  }
  for (int i = 0; i < n; ++i)
    GeometryStepOnce(x, y, dir);
}

} // namespace

MapCoord& cMapa::Step(MapCoord& out, int32_t x, int32_t y, int dir, int n, uint8_t* outside) const {
  // The mask is needed because dir indexes the step table. The walk is not held to the map, so the
  // result may lie outside it; the optional flag tells the caller.
  GeometryWalk(x, y, dir & 7, n);
  out = {x, y};
  if (outside != nullptr)
    *outside = IsInsideMap(x, y) ? 0 : 1;
  return out;
}

// Unlike Step, goes through Neighbour one cell at a time. The start comes by value, so out may be
// the same object the coordinates were taken from, as WalkCircle does.
MapCoord& cMapa::StepDirection(MapCoord& out, int32_t x, int32_t y, int dir, int n) const {
  dir &= 7;
  if (n < 0) {
    dir = (dir - 4) & 7;
    n = -n;
  }
  MapCoord at{x, y};
  for (int i = 0; i < n; ++i)
    at = Neighbour(at.x, at.y, dir);
  out = at;
  return out;
}

uint8_t cMapa::DirectionBetweenCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (x0 == x1 && y0 == y1)
    return kDirNone;
  int32_t a, b;
  GridDelta(x0, y0, x1, y1, a, b);
  // A sum of whole squares, so the test below catches just a = b = 0, which would divide by zero.
  float q = static_cast<float>(a * a + b * b);
  if (q < 0.001f)
    return kDirNone;
  float r = 1.0f / std::sqrt(q);
  float fa = static_cast<float>(a) * r, fb = static_cast<float>(b) * r;
  // Scaled to length 1, a component beyond 0.4 counts as movement on its axis. A difference of (3,
  // 1) gives 0.95 and 0.32, code 2, kDirNW; (2, 1) gives 0.89 and 0.45, code 2 + 8 = 10, kDirN.
  int code = (fa < -0.4f ? 1 : 0) | (fa > 0.4f ? 2 : 0) | (fb < -0.4f ? 4 : 0) | (fb > 0.4f ? 8 : 0);
  switch (code) {
  case 1:
    return kDirSE;
  case 2:
    return kDirNW;
  case 4:
    return kDirSW;
  case 5:
    return kDirS;
  case 6:
    return kDirW;
  case 8:
    return kDirNE;
  case 9:
    return kDirE;
  case 10:
    return kDirN;
  default:
    return kDirNone;
  }
}

// The result is along the two axes of GridDelta, not along x and y: a difference of (3, -4) gives
// (0.6, -0.8). Equal cells give a zero vector instead of a division by zero.
void cMapa::DirectionVector(float out[2], const MapCoord& from, const MapCoord& to) {
  int32_t a, b;
  GridDelta(from.x, from.y, to.x, to.y, a, b);
  if (a == 0 && b == 0) {
    out[0] = out[1] = 0;
    return;
  }
  float r = static_cast<float>(1.0 / std::sqrt(static_cast<double>(a * a + b * b)));
  out[0] = static_cast<float>(a) * r;
  out[1] = static_cast<float>(b) * r;
}

namespace {

// One step of a footprint walk: unclamped, or clamped to the map when one is given.
void FootprintStep(const cMapa* clampTo, int32_t& x, int32_t& y, int dir) {
  if (clampTo == nullptr) {
    GeometryStepOnce(x, y, dir);
    return;
  }
  const MapCoord at = clampTo->Neighbour(x, y, dir);
  x = at.x;
  y = at.y;
}

// The count may be negative: (w - 3) / 2 is -1 for w = 1, which means one step the other way.
void FootprintSteps(const cMapa* clampTo, int32_t& x, int32_t& y, int dir, int n) {
  if (n < 0) {
    dir = (dir - 4) & 7;
    n = -n;
  }
  for (int i = 0; i < n; ++i)
    FootprintStep(clampTo, x, y, dir);
}

// Moves from the centre to a corner, then visits the footprint row by row. The number of calls
// depends only on w, h and dir, so a clamped walk at the map edge can report a cell more than
// once.
void WalkFootprint(const cMapa* clampTo, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir,
                   void (*callback)(int32_t, int32_t, void*), void* context) {
  if (clampTo != nullptr) {
    x = cMapa::ClampToSide(x, clampTo->W);
    y = cMapa::ClampToSide(y, clampTo->H);
  }
  if (w == 1 && h == 1) {
    callback(x, y, context);
    return;
  }
  // Only even values are wrapped. An odd value that is none of the four directions named below
  // visits no cell, unless the footprint is 1 x 1.
  if ((dir & 1) == 0)
    dir &= 7;
  if (dir == kDirS || dir == kDirN) {
    FootprintSteps(clampTo, x, y, kDirS, (w - 3) / 2);
    for (int turn = 0; turn < (h - 1) / 2; ++turn)
      FootprintStep(clampTo, x, y, turn % 2 == 0 ? kDirSW : kDirNW);
    for (int r = 0; r < h; ++r) {
      // Rows run north and alternate in length because neighbouring columns are staggered: w = 5,
      // h = 3 gives 4 + 3 + 4 = 11 cells.
      int n = r % 2 == 0 ? w - 1 : w - 2;
      int32_t cx = x, cy = y;
      for (int i = 0; i < n; ++i) {
        callback(cx, cy, context);
        FootprintStep(clampTo, cx, cy, kDirN);
      }
      FootprintStep(clampTo, x, y, r % 2 == 0 ? kDirNE : kDirSE);
    }
  } else if (dir == kDirE || dir == kDirW) {
    FootprintSteps(clampTo, x, y, kDirN, (h - 1) / 2);
    FootprintSteps(clampTo, x, y, kDirW, (w - 1) / 2 - 1);
    // Here rows run east, and 2 * h - 1 of them interlock: w = 5, h = 3 gives 3 + 4 + 3 + 4 + 3 =
    // 17 cells.
    for (int r = 0; r < 2 * h - 1; ++r) {
      int n = r % 2 == 0 ? w - 2 : w - 1;
      int32_t cx = x, cy = y;
      for (int i = 0; i < n; ++i) {
        callback(cx, cy, context);
        FootprintStep(clampTo, cx, cy, kDirE);
      }
      FootprintStep(clampTo, x, y, r % 2 == 0 ? kDirSW : kDirSE);
    }
  } else if ((dir & 1) == 0) {
    // The remaining directions give a plain block of w rows with h cells. Halves round down, so w
    // = 4 has one row behind the centre and two ahead.
    FootprintSteps(clampTo, x, y, (dir - 4) & 7, (w - 1) / 2);
    FootprintSteps(clampTo, x, y, (dir + 2) & 7, (h - 1) / 2);
    for (int r = 0; r < w; ++r) {
      int32_t cx = x, cy = y;
      for (int i = 0; i < h; ++i) {
        callback(cx, cy, context);
        FootprintStep(clampTo, cx, cy, (dir - 2) & 7);
      }
      FootprintStep(clampTo, x, y, dir);
    }
  }
}

} // namespace

// Cells may lie outside the map; the callback must check them before it indexes a grid.
void cMapa::ForEachFootprintCell(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir,
                                 void (*callback)(int32_t, int32_t, void*), void* context) {
  WalkFootprint(nullptr, x, y, w, h, dir, callback, context);
}

void cMapa::ForEachFootprintCellClamped(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t dir,
                                        void (*callback)(int32_t, int32_t, void*), void* context) const {
  WalkFootprint(this, x, y, w, h, dir, callback, context);
}

// The given cell is the starting corner, not the centre. Cells of a row run north-east and rows
// follow to the north-west, with row and column counted from 0.
void cMapa::ForEachThingCell(int32_t x, int32_t y, int32_t rows, int32_t cells, bool clamp,
                             void (*callback)(int32_t, int32_t, int32_t, int32_t, void*),
                             void* context) const {
  const cMapa* clampTo = clamp ? this : nullptr;
  int32_t rowX = clamp ? ClampToSide(x, W) : x;
  int32_t rowY = clamp ? ClampToSide(y, H) : y;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t cx = rowX, cy = rowY;
    for (int32_t column = 0; column < cells; ++column) {
      callback(cx, cy, row, column, context);
      FootprintStep(clampTo, cx, cy, kDirNE);
    }
    FootprintStep(clampTo, rowX, rowY, kDirNW);
  }
}

// The unit supplies only the size and, for kDirNone, the direction; the position is the caller's.
// The walk is the unclamped one. A bad id or a unit without an animation gives no calls.
void cMapa::ForEachCellInArea(int32_t x, int32_t y, int32_t unitId, uint8_t dir,
                              void (*callback)(int32_t, int32_t, void*), void* context) const {
  if (unitId < 0 || unitId >= cObjekty::kUnitSlots)
    return;
  const cUnit& unit = gWorld.objekty.units[unitId];
  const sObjectDefinition* animation = unit.CurrentAnimation();
  if (animation == nullptr)
    return;
  if (dir == kDirNone)
    dir = unit.direction;
  ForEachFootprintCell(x, y, animation->Size_LT, animation->Size_RT, dir, callback, context);
}

void cMapa::WalkCircle(int32_t x, int32_t y, int32_t radius, bool (*callback)(int32_t, int32_t, void*),
                       void* context) const {
  // Each d is one line across the circle. d = -radius has half-width 0 and adds no cells; a radius
  // of 0 or less gives none at all.
  for (int32_t d = -radius; d < radius; ++d) {
    MapCoord centre;
    StepDirection(centre, x, y, d < 0 ? kDirNW : kDirSE, std::abs(d));
    // Never the root of a negative number, as d stays within -radius and radius. For radius 2 and
    // d = 1 the root is 1.73: to nearest that makes 4 cells, truncated 2.
    float c2 = std::sqrt(static_cast<float>(radius * radius - d * d));
    // The current rounding mode decides: to nearest, or truncation under the simulation guard.
    int32_t c = static_cast<int32_t>(std::lrintf(c2));
    MapCoord at;
    StepDirection(at, centre.x, centre.y, kDirSW, c);
    for (int32_t i = 0; i < 2 * c; ++i) {
      // A true answer ends the whole walk, not just this line.
      if (callback(at.x, at.y, context))
        return;
      StepDirection(at, at.x, at.y, kDirNE, 1);
    }
  }
}

bool cMapa::IsCircleVisible(int32_t x, int32_t y, int32_t radius) const {
  if (radius <= 0 || !SightGrid)
    return false;
  struct Search {
    const cMapa* map;
    bool seen;
  } search{this, false};
  WalkCircle(
      x, y, radius,
      [](int32_t cx, int32_t cy, void* context) {
        auto* s = static_cast<Search*>(context);
        // Overwriting is enough, because the walk stops at the first cell in sight and so leaves
        // true behind.
        s->seen = s->map->SightGrid[GridIndex(cx, cy)] != 0;
        return s->seen;
      },
      &search);
  return search.seen;
}

void cMapa::ForEachCellInCircle(int32_t x, int32_t y, int32_t height, int32_t radius, int32_t damage) {
  ViewUnchangedFlag = 0;
  struct Apply {
    cMapa* map;
    int32_t height;
    bool refresh;
    // Visibility is worked out once, before the first cell changes, and the same answer goes to
    // each cell.
    int32_t damage;
  } apply{this, height, IsCircleVisible(x, y, radius), damage};
  WalkCircle(
      x, y, radius,
      [](int32_t cx, int32_t cy, void* context) {
        auto* a = static_cast<Apply*>(context);
        a->map->ApplyHeightToCell(cx, cy, a->height, a->refresh, true, a->damage);
        // False keeps the walk going, so the whole circle is changed.
        return false;
      },
      &apply);
}
