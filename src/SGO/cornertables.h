// The terrain corner tables: from the terrain types of a cell's four corners to its drawing
// recipe. The lowest type covers the cell; each higher type is laid over it with an alpha mask
// chosen by the corners that carry it. Corners 0-1, 0-2, 1-3 and 2-3 share an edge.
#pragma once

#include <cstdint>

// The alpha mask of one corner set: its shape (0 two adjacent corners, 1 three, 2 one, 3 two
// opposite ones), its rotation and four copies of the 20-byte block of quarter alphas (quarters
// at corners 0, 2, 1, 3; per quarter its four points, then their mean).
struct TransitionAlphaMask {
  uint32_t shape = 0;
  uint32_t rotation = 0;
  uint8_t alpha[80] = {};
};

struct TerrainCornerTables {
  // Index t0 + 16 t1 + 256 t2 + 4096 t3; bit pair c is the rank of corner c's type among the
  // distinct types of the four corners, 0 for the lowest.
  uint8_t cornerRank[65536] = {};
  // Per rank byte: the last corner of each rank 0..3 (0xFF none), then the corner masks of ranks
  // 1, 2 and 3. Only rank bytes whose ranks form {0..k} are filled.
  uint8_t rankPattern[256][7] = {};
  TransitionAlphaMask alphaMasks[16];

  void Build();
  uint8_t RankOf(int t0, int t1, int t2, int t3) const {
    return cornerRank[t0 + 16 * t1 + 256 * t2 + 4096 * t3];
  }
};

// The tables every world draws with, built at the first call: they depend on nothing, and a
// program that draws no terrain (a tool, the script runner) never pays for them.
const TerrainCornerTables& CornerTables();
