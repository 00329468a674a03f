// DXT3 texture blocks: 4 x 4 texels in 16 bytes, 4-bit explicit alpha then a 565 colour pair
// with 2-bit indices into four colours. A texture decodes once into its ARGB sampling copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr size_t kDxt3BlockBytes = 16;

// The 16 texels of one block as ARGB (alpha in bits 24..31), row by row.
void DecodeDxt3Block(const uint8_t* block, uint32_t* texels);

// Bytes of the blocks of a width x height texture (at least one block each way).
size_t Dxt3Bytes(int width, int height);

// Decodes all blocks of a width x height texture (Dxt3Bytes(width, height) bytes, block rows
// top down) into ARGB texels, `pitch` texels apart; texels of partial blocks past the edge are
// not written.
void DecodeDxt3(const uint8_t* blocks, int width, int height, uint32_t* out, int pitch);

} // namespace platform
