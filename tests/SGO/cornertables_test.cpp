// The corner tables: ranks against a brute-force derivation, the pattern entries, and the 16
// alpha records in full.
#include "SGO/cornertables.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

// Builds the corner tables once, on first use, and shares them read-only among the tests, so no
// test may depend on changing them. The rank table is checked against a slow but simple
// calculation for every possible input. The pattern entries and alpha records are checked against
// values written out by hand.
const TerrainCornerTables& Tables() {
  static std::unique_ptr<TerrainCornerTables> tables = [] {
    auto made = std::make_unique<TerrainCornerTables>();
    made->Build();
    return made;
  }();
  return *tables;
}

// A value packs four corner types of 4 bits each, corner 0 lowest, and the result packs their
// ranks at 2 bits each in the same order. Two bits are enough, since four corners have at most
// four distinct types.
TEST(CornerTables, EveryRankByteIsTheRankAmongTheDistinctTypes) {
  for (int value = 0; value < 65536; ++value) {
    int t[4];
    std::set<int> distinct;
    for (int c = 0; c < 4; ++c) {
      t[c] = (value >> (4 * c)) & 15;
      distinct.insert(t[c]);
    }
    // The set is already in ascending order without duplicates, so an index in this list is the
    // rank, and equal corners share it.
    std::vector<int> sorted(distinct.begin(), distinct.end());
    int expected = 0;
    for (int c = 0; c < 4; ++c) {
      int rank = static_cast<int>(std::find(sorted.begin(), sorted.end(), t[c]) - sorted.begin());
      expected |= rank << (2 * c);
    }
    ASSERT_EQ(Tables().cornerRank[value], expected) << "value " << value;
  }
  EXPECT_EQ(Tables().RankOf(4, 3, 2, 1), 0x1B);
  // The distinct types are 2, 7 and 9, so the corners rank 1, 1, 0, 2, which packs to 1 + 4 + 0 +
  // 128 = 0x85.
  EXPECT_EQ(Tables().RankOf(7, 7, 2, 9), 0x85);
  EXPECT_EQ(Tables().RankOf(6, 6, 6, 6), 0x00);
}

TEST(CornerTables, PatternEntries) {
  struct Case {
    int rank;
    uint8_t bytes[7];
  } cases[] = {
      {0x1B, {3, 2, 1, 0, 4, 2, 1}},
      {0xE4, {0, 1, 2, 3, 2, 4, 8}},
      {0x85, {2, 1, 3, 0xFF, 3, 8, 0}},
      {0x00, {3, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
      {0x02, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
  };
  // Bytes 0 to 3 name the highest corner holding ranks 0 to 3, with 0xFF for an unused rank; bytes
  // 4 to 6 are corner masks for ranks 1 to 3. For 0x85, rank 1 sits on corners 0 and 1, giving
  // corner 1 and mask 3.
  for (const Case& c : cases)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(Tables().rankPattern[c.rank][i], c.bytes[i]) << "entry " << c.rank << " byte " << i;
  int filled = 0;
  for (const auto& entry : Tables().rankPattern)
    filled += entry[0] != 0xFF ? 1 : 0;
  // Ranks must run from 0 without a gap, so 0x02, which skips rank 1, stays unfilled. Four corners
  // allow 1 + 14 + 36 + 24 = 75 valid patterns, for one to four distinct types.
  EXPECT_EQ(filled, 75);
}

TEST(CornerTables, TheSixteenAlphaRecords) {
  // Shape, rotation and the quarters at corners 0, 2, 1, 3 (points 0..3 and the centre).
  const uint8_t kExpected[16][22] = {
      {0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0},
      {2, 0, 255, 0, 0, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 63, 0, 0, 0, 0, 0},
      {0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0},
      {2, 1, 0, 0, 0, 0, 0, 0, 0, 255, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 1, 255, 0, 255, 0, 127, 255, 0, 255, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {3, 1, 0, 0, 0, 0, 0, 0, 0, 255, 0, 63, 0, 255, 0, 0, 63, 0, 0, 0, 0, 0},
      {1, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 191, 255, 255, 255, 0, 191, 255, 0, 0, 0, 63},
      {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 63},
      {3, 0, 255, 0, 0, 0, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 63},
      {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 127, 0, 255, 0, 255, 127},
      {1, 3, 255, 255, 0, 255, 191, 0, 255, 0, 0, 63, 255, 255, 255, 255, 255, 255, 255, 0, 255, 191},
      {0, 2, 0, 0, 0, 0, 0, 0, 0, 255, 255, 127, 0, 0, 0, 0, 0, 0, 0, 255, 255, 127},
      {1, 1, 255, 0, 255, 255, 191, 255, 255, 255, 255, 255, 0, 0, 255, 0, 63, 255, 0, 255, 255, 191},
      {1, 2, 0, 0, 0, 255, 63, 0, 255, 255, 255, 191, 0, 255, 255, 255, 191, 255, 255, 255, 255, 255},
      {0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0},
  };
  // In each quarter the fifth value is the average of the four before it, rounded down: one point
  // at 255 gives 63, two give 127, three give 191. Masks 0 and 15 carry the same record as mask 3.
  for (int mask = 0; mask < 16; ++mask) {
    const TransitionAlphaMask& record = Tables().alphaMasks[mask];
    EXPECT_EQ(record.shape, kExpected[mask][0]) << "mask " << mask;
    EXPECT_EQ(record.rotation, kExpected[mask][1]) << "mask " << mask;
    // The 20 bytes, four quarters of five points, are stored four times over, and every copy must
    // be identical.
    for (int copy = 0; copy < 4; ++copy)
      for (int i = 0; i < 20; ++i)
        ASSERT_EQ(record.alpha[20 * copy + i], kExpected[mask][2 + i]) << "mask " << mask << " byte " << i;
  }
}

} // namespace
