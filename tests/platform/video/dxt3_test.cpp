#include "platform/video/dxt3.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <random>
#include <vector>

namespace platform {
namespace {

// libsquish's decoder is the independent peer: 10,000 random blocks decode to its pixels.
TEST(Dxt3Test, RandomBlocksDecodeAsLibsquishDoes) {
  std::mt19937 rng(3);
  uint8_t block[16];
  for (int n = 0; n < 10000; ++n) {
    for (uint8_t& b : block)
      b = static_cast<uint8_t>(rng());
    if (n % 7 == 0) { // equal end points and the extremes
      block[10] = block[8];
      block[11] = block[9];
    }
    uint32_t ours[16];
    DecodeDxt3Block(block, ours);
    uint8_t rgba[64];
    squish::Decompress(rgba, block, squish::kDxt3);
    for (int i = 0; i < 16; ++i) {
      uint32_t theirs = (uint32_t{rgba[4 * i + 3]} << 24) | (uint32_t{rgba[4 * i]} << 16) |
                        (uint32_t{rgba[4 * i + 1]} << 8) | rgba[4 * i + 2];
      ASSERT_EQ(ours[i], theirs) << "block " << n << " texel " << i;
    }
  }
}

TEST(Dxt3Test, TexturesSmallerThanABlockKeepToTheirTexels) {
  EXPECT_EQ(Dxt3Bytes(1, 1), 16u);
  EXPECT_EQ(Dxt3Bytes(2, 8), 32u);
  EXPECT_EQ(Dxt3Bytes(64, 64), 4096u);
  // A 2 x 2 texture decodes the top-left texels of its block and writes nothing beyond them.
  uint8_t block[16] = {0x21, 0x43, 0x65, 0x87, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  uint32_t full[16];
  DecodeDxt3Block(block, full);
  std::vector<uint32_t> out(3 * 3, 0xDEADBEEF);
  DecodeDxt3(block, 2, 2, out.data(), 3);
  EXPECT_EQ(out[0], full[0]);
  EXPECT_EQ(out[1], full[1]);
  EXPECT_EQ(out[3], full[4]);
  EXPECT_EQ(out[4], full[5]);
  for (int i : {2, 5, 6, 7, 8})
    EXPECT_EQ(out[i], 0xDEADBEEFu);
  // Alpha nibbles 1, 2 and the red and blue end points.
  EXPECT_EQ(full[0], 0x11FF0000u);
  EXPECT_EQ(full[1] >> 24, 0x22u);
  EXPECT_EQ(full[1] & 0xFFFFFF, 0x0000FFu);
}

} // namespace
} // namespace platform
