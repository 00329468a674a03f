// The footprint side of the path search: the masks of units that cover more than one cell, the
// footprint test of a cell and the straight-line trace tried before every search.
#include "ai/astar.h"

#include "Kelmarod/game.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "ai/mapcellprefetch.h"
#include "utils/roundingguard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The direction of one major step followed by one minor step.
uint8_t CombinedDirection(uint8_t major, uint8_t minor) {
  switch (major * 8 + minor) {
  case 2 * 8 + 4:
  case 4 * 8 + 2:
    return 3;
  case 6 * 8 + 4:
  case 4 * 8 + 6:
    return 5;
  case 2 * 8 + 0:
  case 0 * 8 + 2:
    return 1;
  default: // 6 with 0, 0 with 6
    return 7;
  }
}

bool StepInsideMap(const cMapa& map, int32_t& x, int32_t& y, uint8_t direction) {
  const int8_t* step = GridDirTable[RowParity(y)][direction];
  x += step[0];
  y += step[1];
  return map.IsInsideMap(x, y);
}

// The cells a straight trace reaches next, asked for from memory some steps ahead: the map's
// cells lie column by column, so a line across the map meets a new cache line at nearly every
// step, and the footprint test of each cell would wait for it. It steps as the trace does and
// stops at the map's edge or after the line's last step.
class TraceLookahead {
public:
  TraceLookahead(int32_t x, int32_t y, int32_t e, int32_t steps) : x_(x), y_(y), e_(e), left_(steps) {}
  void Step(const cMapa& map, uint8_t majorDirection, uint8_t minorDirection, int32_t major, int32_t minor) {
    if (left_ <= 0)
      return;
    --left_;
    if (!StepInsideMap(map, x_, y_, majorDirection)) {
      left_ = 0;
      return;
    }
    if (e_ < 0) {
      e_ += 2 * minor;
    } else {
      if (minorDirection != kDirNone && !StepInsideMap(map, x_, y_, minorDirection)) {
        left_ = 0;
        return;
      }
      e_ += 2 * (minor - major);
    }
    PrefetchMapCell(map, x_, y_);
  }

private:
  int32_t x_, y_, e_, left_;
};

} // namespace

void cAStar::BuildMasks() {
  const cUnit* unit =
      mUnitSlot < static_cast<uint32_t>(cObjekty::kUnitSlots) ? &gWorld.objekty.units[mUnitSlot] : nullptr;
  const sObjectDefinition* animation = unit != nullptr ? unit->CurrentAnimation() : nullptr;
  if (animation == nullptr)
    return;
  const int32_t s = std::max<int32_t>(animation->Size_LT, animation->Size_RT);
  if (s <= 1)
    return;
  const int32_t side = 2 * s;
  mMasks = std::make_unique<uint8_t[]>(static_cast<size_t>(2 * side * side));
  mMaskHalf = s;
  for (int32_t parity = 0; parity < 2; ++parity) {
    uint8_t* grid = mMasks.get() + parity * side * side;
    for (uint8_t direction = 0; direction < 8; ++direction)
      cMapa::StampFootprintMask(parity, static_cast<int32_t>(mUnitSlot), direction, grid, side, side);
  }
}

bool cAStar::TestFootprint(int32_t x, int32_t y, uint8_t* breakableReport) {
  const cMapa& map = gWorld.mapa;
  const int32_t slot = static_cast<int32_t>(mUnitSlot);
  bool breakable = false;
  bool* report = !mNoBreakableCrossing ? &breakable : nullptr;
  auto passable = [&](int32_t cx, int32_t cy) {
    const bool ok = map.IsCellPassable(cx, cy, slot, mFullKnowledge != 0, static_cast<int32_t>(ignoredUnit),
                                       static_cast<int32_t>(targetUnit), nullptr, report);
    if (breakableReport != nullptr && report != nullptr)
      *breakableReport = breakable ? 1 : 0;
    return ok;
  };
  if (!mMasks)
    return passable(x, y);
  // The report is that of the last footprint cell tested, as the map's test leaves it.
  const int32_t s = mMaskHalf, side = 2 * s;
  const uint8_t* grid = mMasks.get() + RowParity(y) * side * side;
  for (int32_t r = 0; r < side; ++r)
    for (int32_t c = 0; c < side; ++c)
      if (grid[r * side + c] != 0 && !passable(x + c - s, y + r - s))
        return false;
  return true;
}

void cAStar::PrepareFootprintTests(uint32_t slot, uint8_t fullKnowledge) {
  mNoBreakableCrossing = mOccupancyGrid == nullptr || gGame.Indestructible[0] ? 1 : 0;
  if (slot != mUnitSlot)
    FreeMasks();
  mUnitSlot = slot;
  mFullKnowledge = fullKnowledge;
  if (!mMasks)
    BuildMasks();
}

int32_t cAStar::TraceStraightPath(uint32_t slot, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                                  uint8_t fullKnowledge, std::vector<uint8_t>& directions, int32_t& count) {
  TruncatingRoundingGuard guard;
  // Unlike Start, the trace does not look at the game's undestructible switch.
  mNoBreakableCrossing = mOccupancyGrid == nullptr ? 1 : 0;
  mResult = nullptr;
  mState = kSearching;
  int32_t a = 0, b = 0;
  GridDelta(startX, startY, goalX, goalY, a, b);
  const float d = std::sqrt(static_cast<float>(a * a + b * b));
  if (slot != mUnitSlot)
    FreeMasks();
  mUnitSlot = slot;
  mStartX = startX;
  mStartY = startY;
  mGoalX = goalX;
  mGoalY = goalY;
  mFullKnowledge = fullKnowledge;
  if (!mMasks && slot != 0)
    BuildMasks();

  count = 0;
  if (startX == goalX && startY == goalY) {
    mState = kFound;
    return mState;
  }
  mState = kFailed;
  if (!TestFootprint(startX, startY, nullptr) || !TestFootprint(goalX, goalY, nullptr))
    return mState;

  size_t capacity = std::max<size_t>(2, static_cast<size_t>(2.0f * d));
  directions.resize(capacity);

  const int32_t A = std::abs(a), B = std::abs(b);
  uint8_t majorDirection, minorDirection = kDirNone;
  int32_t major, minor;
  if (A > B) {
    majorDirection = a < 0 ? 2 : 6;
    if (b != 0)
      minorDirection = b < 0 ? 4 : 0;
    major = A;
    minor = B;
  } else {
    majorDirection = b < 0 ? 4 : 0;
    if (a != 0)
      minorDirection = a < 0 ? 2 : 6;
    major = B;
    minor = A;
  }
  int32_t e = 2 * minor - major;

  const cMapa& map = gWorld.mapa;
  constexpr int32_t kAhead = 8;
  TraceLookahead ahead(startX, startY, e, major);
  for (int32_t i = 0; i < kAhead; ++i)
    ahead.Step(map, majorDirection, minorDirection, major, minor);
  int32_t x = startX, y = startY;
  while (x != goalX || y != goalY) {
    ahead.Step(map, majorDirection, minorDirection, major, minor);
    // Every step moves one cell along the major axis: a line that has used them all without
    // arriving does not lead to the goal.
    if (count >= major)
      return mState;
    directions[count] = majorDirection;
    if (!StepInsideMap(map, x, y, majorDirection))
      return mState;
    if (e < 0) {
      e += 2 * minor;
    } else {
      if (minorDirection != kDirNone) {
        if (!StepInsideMap(map, x, y, minorDirection))
          return mState;
        directions[count] = CombinedDirection(majorDirection, minorDirection);
      }
      e += 2 * (minor - major);
    }
    ++count;
    if (static_cast<size_t>(count) + 1 >= capacity) {
      capacity *= 2;
      directions.resize(capacity);
    }
    if (usePenaltyGrid && CellPenaltyAt(x, y) != 0)
      return mState;
    uint8_t breakable = 0;
    if (!TestFootprint(x, y, &breakable))
      return mState;
    // A straight path crosses a breakable thing only outside the player's building area.
    if (breakable && mOccupancyGrid != nullptr && y / 4 < 128 && mOccupancyGrid[(y / 4) * 128 + x / 4] != 0)
      return mState;
  }
  directions[count] = 255;
  directions.resize(static_cast<size_t>(count) + 1);
  mState = kFound;
  return mState;
}
