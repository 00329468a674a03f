// The corner lift table and the points of a cell's diamond.
#include "SGO/cellposition.h"

#include "SGO/sgo.h"

// Turns a cell and two sub-cell offsets into a pixel offset by working out the four corners of the
// diamond and interpolating between them in Blend. ObjectWorldPosition takes its corners from
// CellCornerOffset, which shifts them by the terrain code, while CellToViewPosition and
// FixedCellOffset hand Blend flat corners. The short overloads fill in gWorld's map and current
// tile size, so their results change with the zoom.
const uint8_t kCornerLift[16][4] = {{0, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 1, 1}, {1, 0, 0, 1},
                                    {0, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1},
                                    {1, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 0},
                                    {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};

namespace {

struct Point {
  float x, y;
};

// The point of the diamond S, E, W, N at offsets (a, b) with the given divisor.
void Blend(const Point& s, const Point& e, const Point& w, const Point& n, int8_t a, int8_t b, float divisor,
           float& px, float& py) {
  // t runs along the edges S to E and W to N, and u crosses from the first edge to the second, so
  // a = b = -64 gives S exactly. With divisor 128 offset 0 falls on the middle, 64 / 128 = 0.5.
  float t = static_cast<float>(b + 64) / divisor;
  float u = static_cast<float>(a + 64) / divisor;
  Point p{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t};
  Point q{w.x + (n.x - w.x) * t, w.y + (n.y - w.y) * t};
  px = p.x + (q.x - p.x) * u;
  py = p.y + (q.y - p.y) * u;
}

} // namespace

void CellCornerOffset(const cMapa& map, int32_t w, int32_t h, int32_t x, int32_t y, int32_t corner, float& px,
                      float& py) {
  int column;
  switch (corner) {
  case 1:
    column = 0;
    break;
  case 3:
    column = 1;
    break;
  case 5:
    column = 2;
    break;
  case 7:
    column = 3;
    break;
  default:
    return;
  }
  uint8_t code = 3;
  if (map.IsInsideMap(x, y)) {
    int32_t level = 0;
    code = map.TerrainCornerCode4(x, y, level);
  }
  // The lift is added to py, so a lifted corner has the larger y. With h = 16 and code 3 it is 4
  // for east and north: east gets 4 + 8 + 1 = 13 and north 4, while south stays at 18 and west at
  // 9.
  float lift = static_cast<float>(kCornerLift[code][column] * h) / 4.0f;
  float sixteenth = static_cast<float>(h) / 16.0f;
  switch (corner) {
  case 1:
    px = static_cast<float>(w);
    py = lift + static_cast<float>(h / 2) + sixteenth;
    break;
  case 3:
    px = static_cast<float>(w / 2);
    py = lift + 2.0f * sixteenth + static_cast<float>(h);
    break;
  case 5:
    px = 0;
    py = lift + static_cast<float>(h / 2) + sixteenth;
    break;
  default:
    px = static_cast<float>(w / 2);
    py = lift;
    break;
  }
}

void ObjectWorldPosition(const cMapa& map, int32_t w, int32_t h, int32_t x, int32_t y, int8_t a, int8_t b,
                         float& px, float& py) {
  Point s{}, e{}, west{}, n{};
  CellCornerOffset(map, w, h, x, y, 3, s.x, s.y);
  CellCornerOffset(map, w, h, x, y, 1, e.x, e.y);
  CellCornerOffset(map, w, h, x, y, 5, west.x, west.y);
  CellCornerOffset(map, w, h, x, y, 7, n.x, n.y);
  Blend(s, e, west, n, a, b, 128.0f, px, py);
}

void CellToViewPosition(int32_t w, int32_t h, int8_t a, int8_t b, float& px, float& py) {
  float sixteenth = static_cast<float>(h) / 16.0f;
  float side = static_cast<float>(h / 2) + sixteenth;
  // With w = 32 and h = 16 these are the corners FixedCellOffset spells out. Divisor 129 leaves
  // offset 0 just short of the middle: a = b = 0 gives about (16, 9.07).
  Point s{static_cast<float>(w / 2), 2.0f * sixteenth + static_cast<float>(h)};
  Point e{static_cast<float>(w), side};
  Point west{0, side};
  Point n{static_cast<float>(w / 2), 0};
  Blend(s, e, west, n, a, b, 129.0f, px, py);
}

void FixedCellOffset(int8_t a, int8_t b, float& px, float& py) {
  Blend({16, 18}, {32, 9}, {0, 9}, {16, 0}, a, b, 129.0f, px, py);
}

void CellCornerOffset(int32_t x, int32_t y, int32_t corner, float& px, float& py) {
  CellCornerOffset(gWorld.mapa, gWorld.zoom.tileWidth, gWorld.zoom.tileHeight, x, y, corner, px, py);
}

void ObjectWorldPosition(int32_t x, int32_t y, int8_t a, int8_t b, float& px, float& py) {
  ObjectWorldPosition(gWorld.mapa, gWorld.zoom.tileWidth, gWorld.zoom.tileHeight, x, y, a, b, px, py);
}

void CellToViewPosition(int8_t a, int8_t b, float& px, float& py) {
  CellToViewPosition(gWorld.zoom.tileWidth, gWorld.zoom.tileHeight, a, b, px, py);
}
