// The tiled container of the packed texture files "DDSL", "DDSR" and "DDS2": a header, bands of
// tile rows linked by offsets, and tile records linked right and down, each followed by the
// tile's packed bytes. The LZW code of "DDSL" (texture_DDSL) and the run-length code of "DDSR"
// and "DDS2" (texture_DDSR) plug in as tile decoders. Every offset, count and size is checked
// against the file: a file that does not hold together is refused whole.
#pragma once

#include "directx/texturereader.h"

#include <cstdint>
#include <vector>

// The LZW decoder of "DDSL" tiles: codes packed least significant bit first from 9 bits up,
// END 256, WIDEN 257 (one bit wider from then on), codes beyond the next unmade one as runs of
// zero bytes, and a dictionary that only grows and serves every tile of one load. Entries are
// kept as (prefix, last byte), so the memory is bounded by the number of codes.
class cLzwDecoder {
public:
  enum Status : int32_t {
    kDecoded = 0,
    kEnded,      // the END code, or the input ran out
    kUnmadeCode, // the code after the last one with no previous string: "Chyba dekomprese"
    kTooWide,    // a width beyond 24 bits
    kTooLarge,   // the dictionary grew past its bound
  };
  static constexpr uint32_t kEndCode = 256;
  static constexpr uint32_t kWidenCode = 257;
  static constexpr int32_t kMaxWidth = 24;
  static constexpr uint32_t kMaxEntries = 8u << 20;
  // What one Next gave: a string of the dictionary, or a run of zero bytes.
  struct Chunk {
    uint32_t code = 0;
    uint32_t length = 0;
    bool zeros = false;
  };

  void Init(int32_t rootBits);
  // A tile's packed bytes: bit position 0 and no previous code; the dictionary stays.
  void SetInput(const uint8_t* data, uint32_t size);
  uint32_t ReadCode();
  Status Next(Chunk& chunk);
  uint32_t AddEntry(uint32_t prefix, uint8_t last);
  // Writes the string of a code (its length bytes) to dest.
  void WriteString(uint32_t code, uint8_t* dest) const;
  // Decodes one tile into dest, rows of rowLength bytes, at most (rowLength / bpp) x rowLength
  // bytes; the bytes produced. A string across two rows or output beyond the tile is reported as
  // an internal inconsistency (counted in inconsistencies) and nothing is written past the tile.
  uint32_t DecodeRows(uint8_t* dest, uint32_t rowLength, uint32_t bytesPerPixel, Status& status,
                      int32_t& inconsistencies);
  void Free();

  int32_t Width() const { return mWidth; }
  uint32_t LastCode() const { return mLast; }

private:
  struct Entry {
    uint32_t prefix = 0; // the code of the string without its last byte
    uint16_t length = 0;
    uint8_t first = 0;
    uint8_t last = 0;
  };
  std::vector<Entry> mEntries;
  uint32_t mLast = 0;
  int64_t mPrevious = -1;
  int32_t mWidth = 0;
  uint32_t mMask = 0;
  const uint8_t* mInput = nullptr;
  uint32_t mInputSize = 0;
  uint64_t mBit = 0;
  bool mFailed = false;
};

// The run-length code of "DDSR" and "DDS2" tiles: control bytes of kind (top two bits) and
// count n = low six bits + 1: 0 ends, 1 copies n pixels, 2 repeats a 16-bit pixel n times (2
// bytes per pixel only), 3 writes n zero pixels. Reads only the packed bytes and writes at most
// destSize bytes; the bytes written.
uint32_t DecodeDDSRRun(const uint8_t* packed, uint32_t packedSize, uint8_t* dest, uint32_t destSize,
                       uint32_t bytesPerPixel);

enum class PackedKind { Lzw, Rle };

// How a packed reader answers a stream that its decoder cannot read (the LZW code that was not
// made yet): the fatal error "Chyba dekomprese" in the game; tests and fuzzing stop the tile
// instead and count it, so that the rest of the file is still read.
struct PackedDecodeErrors {
  bool fatal = true;
  int32_t count = 0;
};
extern PackedDecodeErrors gPackedDecodeErrors;

// Reads a packed file into the texture's tiles. The magic decides "DDSR"/"DDS2" or "DDSL"; any
// other (or the other reader's) is the fatal error of that reader's header.
bool ReadPackedTexture(cTexture* texture, const TextureSource& src, PackedKind kind);
