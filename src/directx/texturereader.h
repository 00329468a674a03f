// What the texture readers share: the bytes of one file read at offsets from its magic, whether
// it comes as a stream or as a block in memory, and the moves of a filled staging surface into a
// tile (the device's texture load for a surface of its own, a blit into a shared page's cell).
#pragma once

#include "directx/texture.h"
#include "platform/video/ddtypes.h"

#include <cstdint>

class Stream;

// A file of the texture family, every offset counted from the position of its magic; nothing
// is read outside the stream's end or the block.
class TextureSource {
public:
  // The stream's current position is the magic.
  explicit TextureSource(Stream* file);
  TextureSource(const uint8_t* block, uint32_t size);

  // Bytes from the magic to the end.
  uint32_t Size() const { return mSize; }
  // Whether count bytes at the offset lie inside the file.
  bool Holds(uint64_t offset, uint64_t count) const { return offset <= mSize && count <= mSize - offset; }
  // Reads up to count bytes at the offset; the number read (short at the end).
  uint32_t Read(uint64_t offset, void* buffer, uint32_t count) const;
  // Reads exactly count bytes at the offset; false (nothing promised of the buffer) otherwise.
  bool ReadExact(uint64_t offset, void* buffer, uint32_t count) const {
    return Read(offset, buffer, count) == count;
  }
  // The stream, put back at the magic for a reader that takes it over.
  Stream* Rewound() const;
  const uint8_t* Block() const { return mBlock; }

private:
  Stream* mFile = nullptr;
  int32_t mBase = 0;
  const uint8_t* mBlock = nullptr;
  uint32_t mSize = 0;
};

uint32_t ReadLe32(const uint8_t* p);

// The next surface of a size class's staging ring, or none when the ring is empty.
platform::DdSurfacePtr NextStagingSurface(int32_t sizeClass, uint8_t& counter);

// Moves a staging surface that holds a tile's pixels into the tile: the device's texture load
// for a surface of its own, a blit into the cell of a shared page (after a lock and unlock of the
// page when LockOnTextureLoad asks for it, before the blit or after it as the reader wants).
// The result of the move; failures are reported with the source name given.
platform::HRESULT MoveIntoTile(cTextureTile& tile, platform::DdSurface& staging, bool lockPageFirst,
                               const char* source, int line);
