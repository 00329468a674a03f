// What the terrain layer's picture was drawn from, so that a redraw at the same view position draws
// again only where the picture changed: the settings that decide every block, the view's first
// cell, and for each anchor of the window the block drawn there.
#pragma once

#include <cstdint>
#include <vector>

// Everything a block's pixels depend on, its corners in the layer: two blocks with equal keys draw
// the same pixels.
struct TerrainBlockKey {
  int32_t x = 0, y = 0; // the anchor
  int32_t X0 = 0;
  int32_t heights[4][4] = {};
  uint32_t shaded[4][5] = {};
  uint32_t plain[4][5] = {};
  int32_t types[4] = {};
  int32_t patternNumber = 0;
  uint8_t flags = 0; // flat, uniform, dark, plain dark, any lit
  uint8_t turns[3] = {};
  uint8_t phase = 0;
  uint8_t frames[4] = {}; // the water frames of the cells
  constexpr bool operator==(const TerrainBlockKey&) const = default;
};

struct TerrainLayerKeep {
  // One anchor's block as last drawn, and the rectangle of its pixels in the layer (left, top,
  // right, bottom; right and bottom outside it).
  struct Record {
    TerrainBlockKey key;
    int32_t box[4] = {};
    uint32_t pass = 0;
    bool valid = false;
  };

  // Forgets every block: the next redraw draws the window whole.
  void Forget() {
    valid = false;
    ring.clear();
  }

  bool valid = false;
  uint64_t settings = 0;
  // The view's first cell when the blocks were drawn.
  int32_t col = 0, row = 0;
  // The records by anchor: column modulo ringCols, row pair modulo ringRows; the ring is larger
  // than the window, so each anchor of a window has a slot of its own.
  int32_t ringCols = 0, ringRows = 0;
  uint32_t pass = 0;
  std::vector<Record> ring;
  // The pixels to draw again in the redraw being made, a bit each (RasterMask's layout).
  int32_t maskWords = 0;
  std::vector<uint64_t> mask;
};
