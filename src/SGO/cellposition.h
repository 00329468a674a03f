// Points inside a cell's diamond: corner offsets raised by the terrain, and the point that two
// signed sub-cell offsets (-64..63) describe, on raised or flat terrain, as a pixel offset from
// the top-left of the diamond. Corners are numbered 1 east, 3 south, 5 west, 7 north.
#pragma once

#include <cstdint>

class cMapa;

// Per 4-bit corner code (bit 3 the north neighbour, bit 2 the north-east one, bit 1 the cell,
// bit 0 the north-west one) and corner (east, south, west, north): whether it is lifted.
extern const uint8_t kCornerLift[16][4];

// The corner of cell (x, y) of the map, lifted by a quarter tile when its code says so; a cell
// off the map counts as code 3. Another corner number leaves the outputs alone.
void CellCornerOffset(const cMapa& map, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y,
                      int32_t corner, float& px, float& py);
// The point (a, b) of the cell's raised diamond.
void ObjectWorldPosition(const cMapa& map, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y,
                         int8_t a, int8_t b, float& px, float& py);
// The point (a, b) of a flat diamond of the tile size.
void CellToViewPosition(int32_t tileWidth, int32_t tileHeight, int8_t a, int8_t b, float& px, float& py);
// The point (a, b) of a flat diamond 32 wide and 18 high.
void FixedCellOffset(int8_t a, int8_t b, float& px, float& py);

// The same on the world's map and view.
void CellCornerOffset(int32_t x, int32_t y, int32_t corner, float& px, float& py);
void ObjectWorldPosition(int32_t x, int32_t y, int8_t a, int8_t b, float& px, float& py);
void CellToViewPosition(int8_t a, int8_t b, float& px, float& py);
