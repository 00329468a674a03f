// The run-length code of "DDSR" and "DDS2" tiles. The container is read by texturepacked.cpp.
#include "directx/texturepacked.h"

#include <algorithm>
#include <cstring>

// Expands control bytes into pixels until an end byte, or until either buffer is used up, and
// returns how far the output got.
uint32_t DecodeDDSRRun(const uint8_t* packed, uint32_t packedSize, uint8_t* dest, uint32_t destSize,
                       uint32_t bytesPerPixel) {
  uint32_t i = 0, o = 0;
  while (i < packedSize && o < destSize) {
    const uint8_t c = packed[i++];
    const uint32_t kind = c >> 6, n = (c & 63u) + 1;
    if (kind == 0)
      break;
    if (kind == 1) {
      // With 2 bytes per pixel the byte 0x43 is kind 1 with n = 4, so 8 bytes are copied, or fewer
      // if either buffer has less left.
      const uint32_t count = std::min({n * bytesPerPixel, packedSize - i, destSize - o});
      std::memcpy(dest + o, packed + i, count);
      i += n * bytesPerPixel;
      o += count;
      if (count < n * bytesPerPixel)
        break;
    } else if (kind == 2) {
      // With 4 bytes per pixel only the control byte is consumed and nothing is written.
      if (bytesPerPixel != 2)
        continue;
      if (packedSize - i < 2)
        break;
      for (uint32_t k = 0; k < n && o + 2 <= destSize; ++k, o += 2) {
        dest[o] = packed[i];
        dest[o + 1] = packed[i + 1];
      }
      i += 2;
    } else {
      const uint32_t count = std::min(n * bytesPerPixel, destSize - o);
      std::memset(dest + o, 0, count);
      o += count;
    }
  }
  return o;
}
