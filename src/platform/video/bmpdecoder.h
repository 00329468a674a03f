// The BMP picture decoder that draws pictures into surfaces: uncompressed pictures of 1, 4 and
// 8 bits with a colour table, 16 bits (X1R5G5B5), 24 and 32 bits, and BI_BITFIELDS pictures of
// 16 and 32 bits; rows bottom-up (positive height) or top-down (negative height). Compressed
// pictures are refused. Every offset and size of the headers is checked against the file's
// length before a byte of the pixels is read.
#pragma once

#include "platform/video/ddtypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The file header and the information header, read together.
inline constexpr size_t kBmpHeaderBytes = 54;
// The largest width or height a picture may have.
inline constexpr int32_t kBmpMaxSide = 8192;

struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0; // always positive; topDown tells the row order
  bool topDown = false;
  uint16_t planes = 0;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0; // as the header gives it
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  uint32_t headerSize = 0;
  uint32_t pixelOffset = 0;
  uint32_t stride = 0;       // bytes per row in the file, a multiple of 4
  uint64_t bytesNeeded = 0;  // the file bytes from 0 that hold the headers, the colour table and every row
  uint32_t paletteCount = 0; // colour-table entries, for 8 bits or fewer
  uint32_t masks[4] = {};    // red, green, blue, alpha of a 16- or 32-bit picture
};

// Checks the 54 header bytes of a file of fileSize bytes and fills the picture's description.
// False, with the reason, for anything but a supported uncompressed picture that fits the file.
bool ParseBmpHeader(const uint8_t* header, uint64_t fileSize, BmpPicture& picture, std::string& reason);

// Decodes the rows from the file's bytes (at least picture.bytesNeeded of them, headers first)
// and draws the whole picture into the destination rectangle of a locked surface of the given
// size, stretched by nearest pixel centres when the sizes differ and cut at the surface's edges.
// Components are packed into the surface's format by keeping their high bits. False, with the
// reason, for bit-field masks that do not describe channels or a surface it cannot draw into.
bool DrawBmp(const BmpPicture& picture, const uint8_t* file, uint64_t fileSize, const SurfaceLock& lock,
             int32_t surfaceWidth, int32_t surfaceHeight, const DdRect& dest, std::string& reason);

// Packs 8-bit components into a pixel of an RGB format by its masks, keeping each component's
// high bits; components without a mask are dropped.
uint32_t PackByMasks(const PixelFormatDesc& format, uint32_t r, uint32_t g, uint32_t b, uint32_t a);

} // namespace platform
