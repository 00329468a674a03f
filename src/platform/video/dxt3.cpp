/*
 * Unpacks DXT3 blocks into ARGB texels. DecodeDxt3 walks the blocks row by row, has
 * DecodeDxt3Block expand each into 16 texels, and copies out those inside the image. It reads as
 * many bytes as Dxt3Bytes reports, so the caller compares that with its storage first.
 */
#include "platform/video/dxt3.h"

#include <algorithm>

namespace platform {

namespace {

uint32_t Dxt3Widen(uint32_t field, int bits) {
  return bits == 5 ? (field << 3) | (field >> 2) : (field << 2) | (field >> 4);
}

} // namespace

void DecodeDxt3Block(const uint8_t* block, uint32_t* texels) {
  // Colours: the two end points widened by repeating their high bits, and the two colours a
  // third and two thirds of the way between them (rounded down).
  uint32_t c0 = block[8] | (block[9] << 8), c1 = block[10] | (block[11] << 8);
  uint32_t r[4], g[4], b[4];
  r[0] = Dxt3Widen(c0 >> 11, 5);
  g[0] = Dxt3Widen((c0 >> 5) & 63, 6);
  b[0] = Dxt3Widen(c0 & 31, 5);
  r[1] = Dxt3Widen(c1 >> 11, 5);
  g[1] = Dxt3Widen((c1 >> 5) & 63, 6);
  b[1] = Dxt3Widen(c1 & 31, 5);
  // With end points 255 and 0 the steps between are 510 / 3 = 170 and 255 / 3 = 85.
  r[2] = (2 * r[0] + r[1]) / 3;
  g[2] = (2 * g[0] + g[1]) / 3;
  b[2] = (2 * b[0] + b[1]) / 3;
  r[3] = (r[0] + 2 * r[1]) / 3;
  g[3] = (g[0] + 2 * g[1]) / 3;
  b[3] = (b[0] + 2 * b[1]) / 3;
  uint32_t indices =
      block[12] | (block[13] << 8) | (block[14] << 16) | (static_cast<uint32_t>(block[15]) << 24);
  for (int i = 0; i < 16; ++i) {
    // Two alphas share a byte, the even texel in the low half: texel 5 takes the high half of byte
    // 2. Times 17 maps 15 to 255.
    uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
    uint32_t k = (indices >> (2 * i)) & 3;
    texels[i] = ((a * 17) << 24) | (r[k] << 16) | (g[k] << 8) | b[k];
  }
}

size_t Dxt3Bytes(int width, int height) {
  // Partial blocks count whole, so 5 by 3 texels need 2 by 1 blocks; a zero size still counts one.
  size_t bw = static_cast<size_t>(std::max(1, (width + 3) / 4)),
         bh = static_cast<size_t>(std::max(1, (height + 3) / 4));
  return bw * bh * kDxt3BlockBytes;
}

void DecodeDxt3(const uint8_t* blocks, int width, int height, uint32_t* out, int pitch) {
  const int bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
  uint32_t texels[16];
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      DecodeDxt3Block(blocks + (static_cast<size_t>(by) * bw + bx) * kDxt3BlockBytes, texels);
      // Edge blocks are clipped: at width 5 the second block gives only its first column. The
      // pitch counts texels, not bytes.
      for (int y = 0; y < 4 && by * 4 + y < height; ++y)
        for (int x = 0; x < 4 && bx * 4 + x < width; ++x)
          out[static_cast<ptrdiff_t>(by * 4 + y) * pitch + bx * 4 + x] = texels[y * 4 + x];
    }
}

} // namespace platform
