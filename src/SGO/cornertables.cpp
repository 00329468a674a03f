// Building the three corner tables.
#include "SGO/cornertables.h"

#include <cstring>

namespace {

// The (shape, rotation) of each corner mask.
const uint8_t kMaskShape[16][2] = {{0, 0}, {2, 0}, {2, 3}, {0, 0}, {2, 1}, {0, 1}, {3, 1}, {1, 0},
                                   {2, 2}, {3, 0}, {0, 3}, {1, 3}, {0, 2}, {1, 1}, {1, 2}, {0, 0}};

// The point bytes of the four quarters of each shape before rotation.
const uint8_t kShapeBase[4][4][4] = {
    {{255, 0, 0, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}, {0, 0, 0, 0}},
    {{255, 255, 255, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 0}},
    {{255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}},
};

// Row r gives, for each stored quarter, the base quarter it copies under rotation r. Row 2 equals
// row 1 applied twice, and row 3 undoes row 1.
const uint8_t kQuarterOrder[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};

// Stored point q takes base point (n - 1 - rotation) mod 4, for q = 0, 2, 3, 1 and n = 1..4.
const uint8_t kStoredPoint[4] = {0, 2, 3, 1};

} // namespace

void TerrainCornerTables::Build() {
  for (int i = 0; i < 256; ++i) {
    uint8_t* entry = rankPattern[i];
    std::memset(entry, 0, 7);
    std::memset(entry, 0xFF, 4);
    int k[4];
    bool present[4] = {};
    int highest = 0;
    for (int c = 0; c < 4; ++c) {
      // Types 5, 2, 5, 9 have ranks 1, 0, 1, 2, so the rank byte is 1 + 16 + 128 = 145. Its row
      // becomes corners 1, 2, 3, 0xFF and masks 5, 8, 0.
      k[c] = (i >> (2 * c)) & 3;
      present[k[c]] = true;
      if (k[c] > highest)
        highest = k[c];
    }
    bool dense = true;
    for (int r = 0; r <= highest; ++r)
      dense = dense && present[r];
    // A byte with a gap, such as ranks 0 and 2 without 1, keeps the empty row; the cornerRank loop
    // below never produces one.
    if (!dense)
      continue;
    for (int c = 0; c < 4; ++c)
      entry[k[c]] = static_cast<uint8_t>(c);
    for (int r = 1; r <= 3; ++r)
      for (int c = 0; c < 4; ++c)
        if (k[c] == r)
          entry[3 + r] |= static_cast<uint8_t>(1 << c);
  }

  for (int value = 0; value < 65536; ++value) {
    int number[16] = {};
    for (int c = 0; c < 4; ++c)
      number[(value >> (4 * c)) & 15] = 1;
    int next = 0;
    // Types are numbered in ascending order from 1, because 0 marks an absent type; the 1 is taken
    // off again when the rank is packed.
    for (int& n : number)
      if (n != 0)
        n = ++next;
    uint8_t rank = 0;
    for (int c = 0; c < 4; ++c)
      rank |= static_cast<uint8_t>((number[(value >> (4 * c)) & 15] - 1) << (2 * c));
    cornerRank[value] = rank;
  }

  for (int mask = 0; mask < 16; ++mask) {
    TransitionAlphaMask& record = alphaMasks[mask];
    record.shape = kMaskShape[mask][0];
    record.rotation = kMaskShape[mask][1];
    uint8_t block[20];
    for (int m = 0; m < 4; ++m) {
      const uint8_t* base = kShapeBase[record.shape][kQuarterOrder[record.rotation][m]];
      uint8_t* quarter = block + 5 * m;
      for (int n = 1; n <= 4; ++n)
        quarter[kStoredPoint[n - 1]] = base[(n - 1 - static_cast<int>(record.rotation) + 4) % 4];
      // The mean is cut to a whole number: 255, 255, 0, 255 gives 765 / 4 = 191.
      quarter[4] = static_cast<uint8_t>((quarter[0] + quarter[1] + quarter[2] + quarter[3]) / 4);
    }
    for (int copy = 0; copy < 4; ++copy)
      std::memcpy(record.alpha + 20 * copy, block, 20);
  }
}

const TerrainCornerTables& CornerTables() {
  // The static is initialised once, even with several threads calling, and the tables are never
  // freed, so the reference stays valid until the program ends.
  static const TerrainCornerTables* const tables = [] {
    auto* made = new TerrainCornerTables();
    made->Build();
    return made;
  }();
  return *tables;
}
