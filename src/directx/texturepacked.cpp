// The packed texture container: the header, the choice of the start band, the walk along the
// tile links, and the move of each decoded tile into its surface. Tiles decode into a buffer of
// their own format and size (rows of size x bytes per pixel), so a tile of any of the three
// formats fits, and then go through the staging ring (A4R4G4B4) or straight into the tile.
#include "directx/texturepacked.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <algorithm>
#include <cstring>
#include <string>

// Reads a packed texture in one pass: it checks the header, finds the band to start from, then
// follows the tile records and fills the texture's grid. Each tile's bytes are decoded into a
// plain pixel buffer by the LZW or run-length decoder and then stored through a staging surface or
// by locking the tile itself. The LZW dictionary lives as long as one reader and grows from tile
// to tile, so records are decoded strictly in link order. The staging counters are shared by all
// loads.
PackedDecodeErrors gPackedDecodeErrors;

namespace {

// The 20 bytes are the magic, height, width, four one-byte bit counts and the first band's offset;
// the 28-byte form adds the full height and full width.
constexpr uint32_t kHeaderBytes = 20;
constexpr uint32_t kDds2HeaderBytes = 28;
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kMaxSide = 16384;

// The staging counters of the two readers; they run on across loads.
uint8_t gLzwStagingCounter = 0;
uint8_t gRleStagingCounter = 0;

// Taken from the first and last words of a 16-byte band record; next is a file offset, with 0 for
// no further band.
struct Band {
  uint32_t rows = 0;
  uint32_t next = 0;
};

// down and right are file offsets of other tile records, with 0 for no link; packedLength counts
// the bytes that follow this record directly.
struct TileRecord {
  uint32_t down = 0;
  uint32_t right = 0;
  uint32_t size = 0;
  uint32_t packedLength = 0;
};

class PackedReader {
public:
  PackedReader(cTexture* texture, const TextureSource& src, PackedKind kind)
      : t(texture), src(src), kind(kind),
        sourceName(kind == PackedKind::Lzw ? "directx\\texture_DDSL" : "directx\\texture_DDSR") {}

  bool Read();

private:
  // Only writes the log line; the caller still has to return false and drop tiles already made.
  void Refuse(const char* reason) const {
    LogWrite("mok.log", std::string(kind == PackedKind::Lzw ? "texture_DDSL CreateFromDDSLFile "
                                                            : "texture_DDSL CreateFromDDSRFile ") +
                            t->fileName + ": " + reason + "\n");
  }
  bool ReadBand(uint32_t offset, Band& band) const {
    uint8_t b[kRecordBytes];
    if (!src.Holds(offset, kRecordBytes) || !src.ReadExact(offset, b, kRecordBytes))
      return false;
    band.rows = ReadLe32(b);
    band.next = ReadLe32(b + 12);
    return true;
  }
  bool FindStartBand(uint32_t& tiles);
  bool DecodeTile(const std::vector<uint8_t>& packed, std::vector<uint8_t>& pixels, uint32_t size);
  bool StoreTile(cTextureTile& tile, const std::vector<uint8_t>& pixels, uint32_t size);

  cTexture* t;
  // Held by reference, so the source must outlive the reader. The temporaries built by the
  // CreateFrom methods last until ReadPackedTexture returns.
  const TextureSource& src;
  PackedKind kind;
  const char* sourceName;
  bool dds2 = false;
  uint32_t width = 0, height = 0, firstBand = 0;
  uint32_t bytesPerPixel = 0;
  int32_t format = 0;
  cLzwDecoder lzw;
};

// Picks the band by picture number for a "DDS2" texture with an image index, otherwise by the top
// of the source rectangle. On success tiles is the offset of the first tile record, just behind
// the band's own record.
bool PackedReader::FindStartBand(uint32_t& tiles) {
  // Every record is 16 bytes, so a walk of more steps than the file has records runs in a cycle.
  const uint64_t maxSteps = src.Size() / kRecordBytes + 1;
  Band band;
  uint32_t offset = firstBand, at = firstBand;
  if (dds2 && t->imageIndex != -1) {
    if (t->imageIndex < 0 || static_cast<uint64_t>(t->imageIndex) >= maxSteps || !ReadBand(offset, band)) {
      Refuse("the picture's band is not in the file");
      return false;
    }
    for (int32_t i = 0; i < t->imageIndex; ++i) {
      at = band.next;
      if (at == 0 || !ReadBand(at, band)) {
        Refuse("the picture's band is not in the file");
        return false;
      }
    }
  } else {
    const uint64_t top =
        t->hasSourceRect && t->sourceRect.top > 0 ? static_cast<uint64_t>(t->sourceRect.top) : 0;
    uint64_t rows = 0, lastRows = 0;
    bool first = true;
    for (uint64_t step = 0;; ++step) {
      // rows is the first image row of the band about to be read. With bands of 256 rows and a top
      // of 512 it runs 0, 256, 512, and the third band is taken.
      rows += lastRows;
      if (!first && offset == 0) {
        Refuse("the bands end before the texture's first row");
        return false;
      }
      if (step > maxSteps || !ReadBand(offset, band)) {
        Refuse("a band record lies outside the file");
        return false;
      }
      first = false;
      at = offset;
      lastRows = band.rows;
      offset = band.next;
      if (rows >= top)
        break;
    }
    // The walk stops at the first band that starts at or below the top. With bands of 256 rows a
    // top of 300 ends at row 512, a mismatch that is reported through CrashSave.
    if (rows != top)
      CrashSave();
  }
  tiles = at + kRecordBytes;
  return true;
}

// Expects pixels to hold exactly size rows of rowLength bytes. SetInput starts a new tile without
// resetting the dictionary, since later tiles may use strings made by earlier ones.
bool PackedReader::DecodeTile(const std::vector<uint8_t>& packed, std::vector<uint8_t>& pixels,
                              uint32_t size) {
  const uint32_t rowLength = size * bytesPerPixel;
  // A tile whose data ends early keeps only its whole rows: the row that the data ends in is
  // cleared with the rows below it.
  auto clearFromPartRow = [&](uint32_t produced) {
    // For a 64-pixel tile at 2 bytes per pixel a row is 128 bytes; 300 bytes produced keep two
    // rows, and clearing starts at byte 256.
    const size_t from = static_cast<size_t>(produced / rowLength) * rowLength;
    if (from < pixels.size())
      std::memset(pixels.data() + from, 0, pixels.size() - from);
  };
  if (kind == PackedKind::Rle) {
    clearFromPartRow(DecodeDDSRRun(packed.data(), static_cast<uint32_t>(packed.size()), pixels.data(),
                                   static_cast<uint32_t>(pixels.size()), bytesPerPixel));
    return true;
  }
  lzw.SetInput(packed.data(), static_cast<uint32_t>(packed.size()));
  cLzwDecoder::Status status = cLzwDecoder::kDecoded;
  int32_t inconsistencies = 0;
  clearFromPartRow(lzw.DecodeRows(pixels.data(), rowLength, bytesPerPixel, status, inconsistencies));
  for (int32_t i = 0; i < inconsistencies; ++i)
    CrashSave();
  if (status == cLzwDecoder::kTooWide || status == cLzwDecoder::kTooLarge) {
    Refuse(status == cLzwDecoder::kTooWide ? "an LZW code wider than 24 bits"
                                           : "the LZW dictionary grows past its bound");
    return false;
  }
  // When the error is not fatal the tile counts as decoded, with the whole rows produced so far,
  // and the walk goes on.
  if (status == cLzwDecoder::kUnmadeCode) {
    ++gPackedDecodeErrors.count;
    if (gPackedDecodeErrors.fatal) {
      FatalError("Chyba dekomprese");
      return false;
    }
  }
  return true;
}

bool PackedReader::StoreTile(cTextureTile& tile, const std::vector<uint8_t>& pixels, uint32_t size) {
  const size_t rowBytes = static_cast<size_t>(size) * bytesPerPixel;
  auto copyRows = [&](const platform::SurfaceLock& lock) {
    // Rows are copied one by one because the surface's pitch may be larger than the packed row
    // length.
    for (uint32_t y = 0; y < size; ++y)
      std::memcpy(lock.bits + static_cast<ptrdiff_t>(y) * lock.desc.pitch, pixels.data() + y * rowBytes,
                  rowBytes);
  };
  const uint32_t flags = platform::DDLOCK_WAIT | platform::DDLOCK_WRITEONLY | platform::DDLOCK_NOSYSLOCK;
  platform::DdSurfacePtr staging;
  // Only A4R4G4B4 tiles ask for a staging surface; other formats leave staging null and take the
  // direct path below.
  if (format == kPixelFormatA4R4G4B4) {
    uint8_t& counter = kind == PackedKind::Lzw ? gLzwStagingCounter : gRleStagingCounter;
    staging = NextStagingSurface(gDisplay.SizeClassOf(static_cast<int32_t>(size)), counter);
  }
  platform::SurfaceLock lock;
  if (staging) {
    HRESULT hr = LogDxError(staging->Lock(nullptr, lock, flags), sourceName, __LINE__);
    if (hr != platform::DD_OK) {
      CrashSave();
      return false;
    }
    copyRows(lock);
    LogDxError(staging->Unlock(nullptr), sourceName, __LINE__);
    return MoveIntoTile(tile, *staging, kind == PackedKind::Rle, sourceName, __LINE__) == platform::DD_OK;
  }
  // No staging surface of the tile's format: the tile (its cell in a shared page) is filled directly.
  const platform::DdRect cell = tile.CellRect();
  // For a tile in a shared page only its cell is locked, so the copy starts at the cell's first
  // pixel and leaves the neighbouring cells alone.
  HRESULT hr = LogDxError(tile.surface->Lock(tile.cellColumn != -1 ? &cell : nullptr, lock, flags),
                          sourceName, __LINE__);
  if (hr != platform::DD_OK) {
    CrashSave();
    return false;
  }
  copyRows(lock);
  return LogDxError(tile.surface->Unlock(nullptr), sourceName, __LINE__) == platform::DD_OK;
}

bool PackedReader::Read() {
  // Zeroed first, so a file shorter than a magic fails the comparisons below instead of matching
  // leftover bytes.
  uint8_t head[kDds2HeaderBytes] = {};
  src.Read(0, head, kDds2HeaderBytes);
  const bool lzwMagic = std::memcmp(head, "DDSL", 4) == 0;
  const bool rleMagic = std::memcmp(head, "DDSR", 4) == 0 || std::memcmp(head, "DDS2", 4) == 0;
  if (kind == PackedKind::Lzw ? !lzwMagic : !rleMagic) {
    FatalError(
        (std::string(kind == PackedKind::Lzw ? "texture_DDSL CreateFromDDSLFile chybna hlavicka v souboru "
                                             : "texture_DDSL CreateFromDDSRFile chybna hlavicka v souboru ") +
         t->fileName)
            .c_str());
    return false;
  }
  dds2 = std::memcmp(head, "DDS2", 4) == 0;
  if (!src.Holds(0, dds2 ? kDds2HeaderBytes : kHeaderBytes)) {
    Refuse("the header is cut short");
    return false;
  }
  height = ReadLe32(head + 4);
  width = ReadLe32(head + 8);
  // The four bit counts add up to the pixel size: 4 + 4 + 4 + 4 gives 16 bits, or 2 bytes. The
  // last count alone selects the format.
  const uint32_t bits = uint32_t{head[12]} + head[13] + head[14] + head[15];
  bytesPerPixel = bits / 8;
  format = head[15] == 0 ? kPixelFormatR5G6B5 : head[15] == 8 ? kPixelFormatA8R8G8B8 : kPixelFormatA4R4G4B4;
  firstBand = ReadLe32(head + 16);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    Refuse("the picture's size is out of range");
    return false;
  }
  // The decode buffer and the row copies are sized by bytesPerPixel while the surface is made from
  // format, so the two must agree.
  if (bytesPerPixel != (format == kPixelFormatA8R8G8B8 ? 4u : 2u)) {
    Refuse("the bit counts do not give the pixel size of the tile format");
    return false;
  }
  t->loadedWidth = static_cast<int32_t>(width);
  t->loadedHeight = static_cast<int32_t>(height);
  t->fullWidth = static_cast<int32_t>(width);
  t->fullHeight = static_cast<int32_t>(height);
  if (dds2) {
    t->fullHeight = static_cast<int32_t>(ReadLe32(head + 20));
    t->fullWidth = static_cast<int32_t>(ReadLe32(head + 24));
  }
  // An LZW texture without a rectangle gets the whole picture as its rectangle. Its top is 0, so
  // the band search takes the first band.
  if (kind == PackedKind::Lzw && !t->hasSourceRect) {
    t->hasSourceRect = true;
    t->sourceRect = platform::DdRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  }
  uint32_t offset = 0;
  if (!FindStartBand(offset))
    return false;
  if (kind == PackedKind::Lzw)
    lzw.Init(8);

  // The old grid is dropped only after the header and start band are accepted; a file refused
  // earlier leaves it in place.
  t->ReleaseTiles();
  // Points at the link that will own the next tile: firstTile at the start, then a right link, or
  // the down link of a row's first tile.
  std::unique_ptr<cTextureTile>* place = &t->firstTile;
  cTextureTile* rowFirst = nullptr;
  uint32_t down = 0, tileSize = 0;
  uint64_t tiles = 0, maxTiles = 0;
  std::vector<uint8_t> packed, pixels;
  auto refuse = [&](const char* reason) {
    Refuse(reason);
    t->ReleaseTiles();
    return false;
  };
  for (;;) {
    uint8_t r[kRecordBytes];
    if (!src.Holds(offset, kRecordBytes) || !src.ReadExact(offset, r, kRecordBytes))
      return refuse("a tile record lies outside the file");
    const TileRecord record{ReadLe32(r), ReadLe32(r + 4), ReadLe32(r + 8), ReadLe32(r + 12)};
    if (tileSize == 0) {
      tileSize = record.size;
      if (gDisplay.SizeClassOf(static_cast<int32_t>(tileSize)) == 0)
        return refuse("the tile size is not a power of two from 16 to 512");
      // Every tile of the picture has a record of its own, so a picture whose tiles need more
      // records than the file has room for is refused before any tile is made; and the walk
      // along the links never makes more tiles than the file has records.
      const uint64_t grid = uint64_t{(width + tileSize - 1) / tileSize} * ((height + tileSize - 1) / tileSize);
      const uint64_t records = (src.Size() - (dds2 ? kDds2HeaderBytes : kHeaderBytes)) / kRecordBytes;
      if (grid > records)
        return refuse("the file is too short for the tiles of its picture");
      // One extra column and row are allowed for: a 256 x 256 picture of 64-pixel tiles may have
      // up to 5 x 5 = 25 tiles if the file has the records. The limit also ends links that run in
      // a circle.
      maxTiles = std::min<uint64_t>(records, (uint64_t{(width + tileSize - 1) / tileSize} + 1) *
                                                 ((height + tileSize - 1) / tileSize + 1));
    }
    if (record.size != tileSize)
      return refuse("the tiles are not all of one size");
    if (++tiles > maxTiles)
      return refuse("more tiles than the picture holds");
    // Any tile of the row may carry the downward link; the last non-zero one is kept until the row
    // ends.
    if (record.down != 0)
      down = record.down;

    *place = std::make_unique<cTextureTile>();
    cTextureTile& tile = **place;
    if (rowFirst == nullptr)
      rowFirst = &tile;
    // A record without packed bytes makes a tile with sizes and a format but no surface, so code
    // that walks the grid must expect a null surface.
    if (record.packedLength == 0) {
      tile.width = tile.height = tile.textureWidth = tile.textureHeight = static_cast<int32_t>(tileSize);
      tile.format = format;
    } else {
      // The sum is made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass
      // the check.
      if (!src.Holds(uint64_t{offset} + kRecordBytes, record.packedLength))
        return refuse("a tile's packed bytes run past the end of the file");
      packed.resize(record.packedLength);
      src.ReadExact(uint64_t{offset} + kRecordBytes, packed.data(), record.packedLength);
      // Cleared for each tile, so a tile whose data ends early shows zeros and not the pixels of
      // the tile before.
      pixels.assign(static_cast<size_t>(tileSize) * tileSize * bytesPerPixel, 0);
      if (!DecodeTile(packed, pixels, tileSize)) {
        t->ReleaseTiles();
        return false;
      }
      if (!tile.Create(static_cast<int32_t>(tileSize), static_cast<int32_t>(tileSize), format, t->packing))
        return false;
      if (!StoreTile(tile, pixels, tileSize))
        return false;
    }
    if (record.right != 0) {
      offset = record.right;
      place = &tile.right;
    } else if (down != 0) {
      offset = down;
      // Cleared so that a row without a downward link ends the walk; a stale value would lead back
      // to the same row.
      down = 0;
      place = &rowFirst->down;
      rowFirst = nullptr;
    } else {
      break;
    }
  }
  lzw.Free();
  return true;
}

} // namespace

bool ReadPackedTexture(cTexture* texture, const TextureSource& src, PackedKind kind) {
  if (texture == nullptr)
    return false;
  PackedReader reader(texture, src, kind);
  return reader.Read();
}

bool cTexture::CreateFromDDSLFile(Stream* file) {
  return ReadPackedTexture(this, TextureSource(file), PackedKind::Lzw);
}

bool cTexture::CreateFromDDSLFile(const uint8_t* block, uint32_t size) {
  return ReadPackedTexture(this, TextureSource(block, size), PackedKind::Lzw);
}

bool cTexture::CreateFromDDSRFile(Stream* file) {
  return ReadPackedTexture(this, TextureSource(file), PackedKind::Rle);
}

bool cTexture::CreateFromDDSRFile(const uint8_t* block, uint32_t size) {
  return ReadPackedTexture(this, TextureSource(block, size), PackedKind::Rle);
}
