// The two distance grids on water: steps to the nearest large water body and steps to the
// nearest land cell, with the walks that move a position down or up one of them.
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "directx/display.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kOpenWaterCells = 400;

inline bool IsWater(const MapCell& cell) { return cell.terrainType == 13 || cell.terrainType == 14; }

inline void WaterKeepAlive() {
  gDisplay.UpdateCursor();
}

struct WaterPackedCell {
  uint16_t x, y;
};

// A first-in first-out queue over a buffer that is reused between searches. A search pushes
// each cell of the map at most once, so room for every cell, made at once, is never outgrown;
// a push past it grows the buffer all the same.
class CellQueue {
public:
  void Clear() { mSize = 0, mHead = 0; }
  bool Empty() const { return mHead == mSize; }
  size_t Size() const { return mSize - mHead; }
  void Push(int32_t x, int32_t y) {
    if (mSize == mItems.size()) [[unlikely]]
      mItems.resize(std::max<size_t>(64, 2 * mItems.size()));
    mItems[mSize++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  }
  WaterPackedCell Pop() { return mItems[mHead++]; }
  const WaterPackedCell* begin() const { return mItems.data() + mHead; }
  const WaterPackedCell* end() const { return mItems.data() + mSize; }
  void Reserve(size_t n) {
    if (n > mItems.size())
      mItems.resize(n);
  }

private:
  std::vector<WaterPackedCell> mItems;
  size_t mSize = 0;
  size_t mHead = 0;
};

// Breadth-first distances from the cells queued with value 0; a neighbour takes d + 1 when
// that is smaller than what it holds.
void SpreadDistances(const cMapa& map, uint8_t* grid, CellQueue& queue) {
  const int32_t w = map.W, h = map.H;
  while (!queue.Empty()) {
    const WaterPackedCell at = queue.Pop();
    const int32_t d = grid[at.y * w + at.x] + 1;
    const auto& steps = GridDirTable[RowParity(at.y)];
    for (int dir = 0; dir < 8; ++dir) {
      const int32_t nx = at.x + steps[dir][0], ny = at.y + steps[dir][1];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h)
        continue;
      uint8_t& value = grid[ny * w + nx];
      if (value > d) {
        value = static_cast<uint8_t>(d);
        queue.Push(nx, ny);
      }
    }
  }
}

} // namespace

void cMapa::FloodFillWaterBodies() {
  const size_t cells = W > 0 && H > 0 ? static_cast<size_t>(W) * static_cast<size_t>(H) : 0;
  OpenWaterDistanceGrid = std::make_unique<uint8_t[]>(cells);
  LandDistanceGrid = std::make_unique<uint8_t[]>(cells);
  if (cells == 0)
    return;
  uint8_t* open = OpenWaterDistanceGrid.get();
  uint8_t* land = LandDistanceGrid.get();
  std::fill_n(open, cells, 255);

  // The water cells row by row: the searches below read them in that order.
  std::vector<uint8_t> water(cells);
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y)
      water[static_cast<size_t>(y) * W + x] = IsWater(Cell(x, y));

  CellQueue body, members;
  body.Reserve(cells);
  members.Reserve(cells);
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y) {
      const size_t index = static_cast<size_t>(y) * W + x;
      if (!water[index]) {
        land[index] = 0;
        continue;
      }
      land[index] = 255;
      if (open[index] != 255)
        continue;
      WaterKeepAlive();
      open[index] = 254;
      body.Clear();
      members.Clear();
      body.Push(x, y);
      while (!body.Empty()) {
        WaterKeepAlive();
        const WaterPackedCell at = body.Pop();
        members.Push(at.x, at.y);
        const auto& steps = GridDirTable[RowParity(at.y)];
        for (int dir = 0; dir < 8; ++dir) {
          const int32_t nx = at.x + steps[dir][0], ny = at.y + steps[dir][1];
          if (nx < 0 || ny < 0 || nx >= W || ny >= H)
            continue;
          const size_t next = static_cast<size_t>(ny) * W + nx;
          if (open[next] == 255 && water[next]) {
            open[next] = 254;
            body.Push(nx, ny);
          }
        }
      }
      if (members.Size() > static_cast<size_t>(kOpenWaterCells))
        for (const WaterPackedCell& c : members)
          open[static_cast<size_t>(c.y) * W + c.x] = 0;
    }

  CellQueue queue;
  queue.Reserve(cells);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (open[static_cast<size_t>(y) * W + x] == 0)
        queue.Push(x, y);
  SpreadDistances(*this, open, queue);
  queue.Clear();
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (land[static_cast<size_t>(y) * W + x] == 0)
        queue.Push(x, y);
  SpreadDistances(*this, land, queue);
}

namespace {

// Moves the position over neighbours that are better than the best value so far, scanning
// from the direction toward the target; a neighbour that reaches the goal is taken at once.
template <typename Better, typename Reached>
bool WalkGrid(const cMapa& map, const uint8_t* grid, MapCoord& position, MapCoord target, Better better,
              Reached reached) {
  const int d0 = map.DirectionBetweenCells(position.x, position.y, target.x, target.y) & 7;
  if (grid == nullptr || !map.IsInsideMap(position.x, position.y))
    return false;
  int32_t best = grid[position.y * map.W + position.x];
  if (reached(best))
    return true;
  for (;;) {
    bool found = false;
    MapCoord candidate = position;
    const auto& steps = GridDirTable[RowParity(position.y)];
    for (int k = 0; k < 8; ++k) {
      const int dir = (d0 + k) & 7;
      const int32_t nx = position.x + steps[dir][0], ny = position.y + steps[dir][1];
      if (!map.IsInsideMap(nx, ny))
        continue;
      const int32_t value = grid[ny * map.W + nx];
      if (!better(value, best))
        continue;
      if (reached(value)) {
        position = {nx, ny};
        return true;
      }
      best = value;
      candidate = {nx, ny};
      found = true;
    }
    if (!found)
      return reached(best);
    position = candidate;
  }
}

} // namespace

bool cMapa::DescendGrid(const uint8_t* grid, MapCoord& position, MapCoord target) const {
  return WalkGrid(
      *this, grid, position, target, [](int32_t v, int32_t best) { return v < best; },
      [](int32_t v) { return v == 0; });
}

bool cMapa::DescendFirstDistanceMap(MapCoord& position, MapCoord target) const {
  return DescendGrid(OpenWaterDistanceGrid.get(), position, target);
}

bool cMapa::DescendDistanceMap(MapCoord& position, MapCoord target) const {
  return DescendGrid(LandDistanceGrid.get(), position, target);
}

bool cMapa::AscendDistanceMap(MapCoord& position, MapCoord target, float threshold) const {
  return WalkGrid(
      *this, LandDistanceGrid.get(), position, target, [](int32_t v, int32_t best) { return v > best; },
      [threshold](int32_t v) { return static_cast<float>(v) >= threshold; });
}
