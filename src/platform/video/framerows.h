// The frame conversion's 256-bit rows (internal to presenter*.cpp): a 2-byte source whose
// channels have at most 6 bits each, into a 4-byte output whose channels are whole bytes. Each
// channel's conversion (its gamma table) is then 64 bytes, which the row looks up 32 pixels at
// a time with byte shuffles.
#pragma once

#include <cstdint>

namespace platform::framerows {

struct ByteTables {
  // Per source channel (red, green, blue): its table's byte by the channel's value, its shift and
  // mask in the source pixel.
  uint8_t bytes[3][64] = {};
  uint32_t shift[3] = {};
  uint32_t mask[3] = {};
  // For each byte of an output pixel, the channel that fills it (0 red, 1 green, 2 blue) or -1.
  int8_t source[4] = {-1, -1, -1, -1};
  // Or-ed into every output pixel.
  uint32_t alpha = 0;
};

// Whether this processor runs the 256-bit rows.
bool Wide();
// Converts the first count - count % 32 pixels of the row; answers how many it converted.
int32_t ConvertRowWide(const ByteTables& tables, const uint8_t* in, int32_t count, uint8_t* out);

} // namespace platform::framerows
