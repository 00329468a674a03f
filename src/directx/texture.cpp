// Textures from "DDS " files: the tile grid, the plain reader with its uncompressed (565 or 4444,
// filled row by row through the staging ring) and DXT3 (one block of bytes per tile) paths, the
// dispatch to the packed readers, loading by name on first use, the usage lists that order
// resident textures by last use, and the point query of the game view's hit test.
#include "directx/texture.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/surface.h"
#include "directx/texturereader.h"
#include "platform/clock.h"
#include "platform/video/d3ddevice.h"
#include "platform/video/dxt3.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/stream.h"
#include "utils/timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using platform::DdRect;
using platform::DdSurfacePtr;
using platform::SurfaceLock;

// Reads picture files into grids of device surfaces and keeps loaded textures ordered by last use.
// LoadTexture starts it: on first use it goes through LoadFromFile and createFromDDS to Dispatch,
// where the first four bytes pick a reader. The readers here take bytes through TextureSource,
// which hides whether they come from a stream or from memory, and call CreateTileGrid before
// writing pixels. In a grid, right runs along a row and down hangs from the row's first tile.
// Staging ring, surface pool and usage lists live in gDisplay, so a texture must return its tiles
// and unlink itself before it dies.
uint32_t LastTextureLoadTime = 0;

namespace {

constexpr const char* kTextureSource = "directx\\texture";
// The 4 magic bytes plus the 124-byte surface description; pixel data starts right after them.
constexpr uint32_t kTextureDdsHeaderBytes = 128;
// Larger pictures than this are refused, as are tile rows of more tiles than the row lock holds.
constexpr uint32_t kMaxTextureSide = 16384;
constexpr int32_t kMaxTilesAcross = 64;
// Write-only suits the fill, which overwrites every row it locks. GetPixelColor and the DXT3 path
// pass their own flags, and a lock that reads pixels must not use these.
constexpr uint32_t kLockFlags =
    platform::DDLOCK_WAIT | platform::DDLOCK_WRITEONLY | platform::DDLOCK_NOSYSLOCK;

void Refuse(const cTexture* texture, const char* reason) {
  LogWrite("mok.log", std::string("texture createFromDDS ") + texture->fileName + ": " + reason + "\n");
}

// The result of a lock, with the report a lock that answers "still drawing" adds.
HRESULT CheckedLock(HRESULT hr, int line) {
  if (hr == platform::DDERR_WASSTILLDRAWING)
    CrashSave();
  return LogDxError(hr, kTextureSource, line);
}

// Counts the tiles linked from the given one in a single direction. A row count is right only when
// started from a row's first tile, since CreateTileGrid sets down on no other tile; null gives 0.
int32_t TilesIn(const cTextureTile* first, bool across) {
  int32_t n = 0;
  for (const cTextureTile* t = first; t != nullptr; t = across ? t->right.get() : t->down.get())
    ++n;
  return n;
}

} // namespace

// ---- the byte source ----

TextureSource::TextureSource(Stream* file) : mFile(file) {
  if (file == nullptr)
    return;
  // The picture may begin in the middle of a stream, so offsets given to Read are relative to the
  // position found here. With a position of 100 in a 1100-byte stream, mSize is 1000.
  mBase = file->Tell();
  const int32_t size = file->Size();
  mSize = mBase >= 0 && size > mBase ? static_cast<uint32_t>(size - mBase) : 0;
}

TextureSource::TextureSource(const uint8_t* block, uint32_t size) : mBlock(block), mSize(block ? size : 0) {}

// Copies at most count bytes and returns how many arrived, so a request crossing the end is
// shortened: 100 bytes at offset 950 of 1000 gives 50. An offset at or past the end gives 0, as
// does a failed stream read.
uint32_t TextureSource::Read(uint64_t offset, void* buffer, uint32_t count) const {
  if (offset >= mSize || count == 0)
    return 0;
  // The subtraction cannot wrap because the offset was checked to be below mSize, and the 64-bit
  // minimum keeps the result within count.
  count = static_cast<uint32_t>(std::min<uint64_t>(count, mSize - offset));
  if (mBlock != nullptr) {
    std::memcpy(buffer, mBlock + offset, count);
    return count;
  }
  const int32_t read =
      mFile->ReadAt(buffer, mBase + static_cast<int32_t>(offset), static_cast<int32_t>(count));
  return read > 0 ? static_cast<uint32_t>(read) : 0;
}

// Puts the stream back where the picture begins for readers that consume it in sequence. A memory
// source returns null, which Dispatch uses to choose the block overloads instead.
Stream* TextureSource::Rewound() const {
  if (mFile != nullptr)
    mFile->Seek(mBase, 0);
  return mFile;
}

// Built byte by byte, so the result depends neither on the alignment of p nor on the machine's
// byte order.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Hands out the staging surfaces of a size class in turn. The caller's counter is stored as index
// + 1, which may equal the ring's size, and the modulo wraps it on the next call: with 4 surfaces,
// counter 4 gives index 0 and becomes 1. An unknown class or an empty ring gives null.
DdSurfacePtr NextStagingSurface(int32_t sizeClass, uint8_t& counter) {
  if (sizeClass < 1 || sizeClass > cDisplay::kSizeClasses)
    return nullptr;
  const uint8_t m = gDisplay.StagingCount[sizeClass];
  if (m == 0)
    return nullptr;
  const uint8_t index = static_cast<uint8_t>(counter % m);
  counter = static_cast<uint8_t>(index + 1);
  return gDisplay.StagingRing[sizeClass][index];
}

// Copies a filled staging surface into its tile. The staging surface must be unlocked first, as
// UnlockAfterFill does. A tile with its own surface takes it through the device's texture load,
// while a tile in a shared page is blitted into its 64x64 cell so that neighbouring cells stay
// untouched.
HRESULT MoveIntoTile(cTextureTile& tile, platform::DdSurface& staging, bool lockPageFirst, const char* source,
                     int line) {
  if (tile.cellColumn == -1)
    return LogDxError(platform::D3dDevice::Load(tile.surface.get(), nullptr, &staging, nullptr, 0), source,
                      line);
  const DdRect cell = tile.CellRect();
  HRESULT hr = platform::DD_OK;
  // Locks and at once unlocks the page, writing nothing; it runs just for devices configured with
  // LockOnTextureLoad.
  auto lockPage = [&] {
    SurfaceLock lock;
    const HRESULT locked = tile.surface->Lock(nullptr, lock, platform::DDLOCK_WAIT);
    if (locked == platform::DD_OK)
      tile.surface->Unlock(nullptr);
    return locked;
  };
  if (lockPageFirst && gDisplay.DeviceCaps.LockOnTextureLoad == kConfigYes)
    lockPage();
  const DdRect whole{0, 0, 64, 64};
  hr = tile.surface->Blt(&cell, &staging, &whole, platform::DDBLT_WAIT, nullptr);
  // Here the lock's result becomes the result of the move, whereas that of a lock made before the
  // blit is dropped and the blit decides.
  if (!lockPageFirst && hr == platform::DD_OK && gDisplay.DeviceCaps.LockOnTextureLoad == kConfigYes)
    hr = lockPage();
  return LogDxError(hr, source, line);
}

// ---- tiles ----

bool cTextureTile::Create(int32_t tileWidth, int32_t tileHeight, int32_t formatCode, bool packing) {
  format = formatCode;
  surface.reset();
  right.reset();
  down.reset();
  nonLocal = false;
  width = textureWidth = tileWidth;
  height = textureHeight = tileHeight;
  cellColumn = cellRow = -1;
  if (tileWidth != tileHeight) {
    surface = gDisplay.CreateTextureSurface(tileWidth, tileHeight, formatCode, &textureWidth, &textureHeight,
                                            nullptr);
  } else {
    // Rounds the side up to a power of two: 48 gives 64, and 64 stays 64.
    int32_t s = 1;
    while (s < tileWidth)
      s <<= 1;
    surface = gDisplay.AcquireTileSurface(s, formatCode, packing ? &cellColumn : nullptr,
                                          packing ? &cellRow : nullptr, &nonLocal, nullptr);
    // A cell was assigned, so texture coordinates must be scaled by the whole 256x256 page, which
    // holds 4 by 4 cells, and not by the tile.
    if (cellColumn != -1)
      textureWidth = textureHeight = 256;
  }
  return surface != nullptr;
}

// Gives back this tile's surface and then everything linked from it. The square test has to mirror
// the one in Create, because it decides whether the surface belongs to the pool.
void cTextureTile::Release() {
  if (width != height)
    surface.reset();
  else
    gDisplay.ReleaseTileSurface(std::move(surface), width, format, cellColumn, cellRow, nonLocal);
  surface.reset();
  // Rows are released one after another, so a tall grid does not nest deeply.
  std::unique_ptr<cTextureTile> next = std::move(down);
  for (std::unique_ptr<cTextureTile> r = std::move(right); r;) {
    // The link is taken out before Release runs, so the inner call finds no right neighbour and a
    // long row does not recurse.
    std::unique_ptr<cTextureTile> after = std::move(r->right);
    r->Release();
    r = std::move(after);
  }
  while (next) {
    std::unique_ptr<cTextureTile> below = std::move(next->down);
    next->Release();
    next = std::move(below);
  }
}

// The tile's area in surface coordinates: the whole surface for a tile of its own, or its cell in
// a shared page. Column 2, row 1 gives 128, 64, 192, 128.
DdRect cTextureTile::CellRect() const {
  if (cellColumn == -1)
    return DdRect{0, 0, surface ? surface->Width() : 0, surface ? surface->Height() : 0};
  return DdRect{cellColumn * 64, cellRow * 64, cellColumn * 64 + 64, cellRow * 64 + 64};
}

// ---- textures ----

cTexture::~cTexture() {
  ReleaseTiles();
  Unlink();
}

void cTexture::ReleaseTiles() {
  if (firstTile) {
    firstTile->Release();
    firstTile.reset();
  }
}

void cTexture::Release() {
  ReleaseTiles();
  fileName.clear();
  Unlink();
}

// Works out how many tiles cover an area and how large they are, without making any. With no
// override, tiles are 64x64; with one side overridden, the other takes the display's maximum. A
// 200x100 area needs (200 + 63) / 64 = 4 across and (100 + 63) / 64 = 2 down. On false, across and
// down are left as they were.
bool cTexture::TileGridSize(int32_t areaWidth, int32_t areaHeight, int32_t& across, int32_t& down,
                            int32_t& tileW, int32_t& tileH) const {
  tileW = tileWidthOverride ? tileWidthOverride : gDisplay.MaxTextureWidth;
  tileH = tileHeightOverride ? tileHeightOverride : gDisplay.MaxTextureHeight;
  if (!tileWidthOverride && !tileHeightOverride)
    tileW = tileH = 64;
  if (tileW <= 0 || tileH <= 0 || areaWidth <= 0 || areaHeight <= 0)
    return false;
  const bool single = areaWidth <= tileW && areaHeight <= tileH;
  across = single ? 1 : (areaWidth + tileW - 1) / tileW;
  down = single ? 1 : (areaHeight + tileH - 1) / tileH;
  return true;
}

bool cTexture::CreateTileGrid(int32_t areaWidth, int32_t areaHeight, int32_t formatCode) {
  int32_t across = 0, rows = 0, tileW = 0, tileH = 0;
  if (!TileGridSize(areaWidth, areaHeight, across, rows, tileW, tileH))
    return false;
  // Old tiles go back only once the new size is known to be valid, so a refused size keeps the
  // existing grid.
  ReleaseTiles();
  // rowLink and link point at the owning pointer to fill next, so the first tile, right neighbours
  // and new rows are all attached by the same assignment.
  std::unique_ptr<cTextureTile>* rowLink = &firstTile;
  for (int32_t r = 0; r < rows; ++r) {
    std::unique_ptr<cTextureTile>* link = rowLink;
    cTextureTile* rowFirst = nullptr;
    for (int32_t c = 0; c < across; ++c) {
      *link = std::make_unique<cTextureTile>();
      cTextureTile* tile = link->get();
      if (rowFirst == nullptr)
        rowFirst = tile;
      if (!tile->Create(tileW, tileH, formatCode, packing))
        return false;
      link = &tile->right;
    }
    rowLink = &rowFirst->down;
  }
  loadedWidth = areaWidth;
  loadedHeight = areaHeight;
  return true;
}

namespace {

// The DXT3 path: one block of bytes per tile, tiles in rows, the counts in the description's
// third and fourth capability words; the counts must be the grid's, and a block the size of the
// tile's surface.
bool ReadCompressed(cTexture* t, const TextureSource& src, const platform::SurfaceDesc& desc) {
  if (t->hasSourceRect)
    CrashSave();
  if (desc.size != platform::kSurfaceDescBytes) {
    Refuse(t, "the description size of a DXT3 file is not 124");
    return false;
  }
  const auto across = static_cast<int16_t>(desc.caps.caps3 & 0xFFFF);
  const auto down = static_cast<int16_t>(desc.caps.caps3 >> 16);
  const int64_t tileBytes =
      int64_t{static_cast<int16_t>(desc.caps.caps4 & 0xFFFF)} * static_cast<int16_t>(desc.caps.caps4 >> 16);
  // The counts must be the grid's and a tile's bytes those of its surface, checked before any
  // surface is made.
  int32_t gridAcross = 0, gridDown = 0, tileW = 0, tileH = 0;
  // ReadDds has already refused zero sizes, so the grid counts are set here. They are compared
  // with the file's own counts before anything is allocated.
  t->TileGridSize(static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height), gridAcross, gridDown,
                  tileW, tileH);
  // Finds the power of two that covers both tile sides. For 64x64 tiles, DXT3 takes 16 x 16 blocks
  // of 16 bytes, so the file must state 4096 bytes per tile.
  int32_t side = 1;
  while (side < tileW || side < tileH)
    side <<= 1;
  if (across != gridAcross || down != gridDown ||
      tileBytes != static_cast<int64_t>(platform::Dxt3Bytes(side, side))) {
    Refuse(t, "the DXT3 tile counts or tile size do not match the picture's grid");
    return false;
  }
  // A file cut short loads with the missing bytes as zeros, but every tile must begin inside the
  // file: a tiny file cannot make a huge grid.
  const uint64_t dataBytes = src.Size() > kTextureDdsHeaderBytes ? src.Size() - kTextureDdsHeaderBytes : 0;
  // Only the last tile may be cut short. With 4 x 2 tiles of 4096 bytes, more than 7 x 4096 =
  // 28672 bytes must follow the header.
  if (dataBytes <= static_cast<uint64_t>(tileBytes) * static_cast<uint64_t>(across * down - 1)) {
    Refuse(t, "the DXT3 tiles start past the end of the file");
    return false;
  }
  if (!t->CreateTileGrid(static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height),
                         kPixelFormatDxt3))
    return false;
  uint64_t offset = kTextureDdsHeaderBytes;
  for (cTextureTile* row = t->firstTile.get(); row != nullptr; row = row->down.get())
    for (cTextureTile* tile = row; tile != nullptr; tile = tile->right.get(), offset += tileBytes) {
      // A tile that is skipped here, or whose lock fails, still advances the offset in the loop
      // header, so the tiles after it read their own blocks.
      if (!tile->surface)
        continue;
      SurfaceLock lock;
      if (CheckedLock(tile->surface->Lock(nullptr, lock, platform::DDLOCK_WAIT | platform::DDLOCK_NOSYSLOCK),
                      __LINE__) != platform::DD_OK)
        continue;
      const auto n = static_cast<uint32_t>(tileBytes);
      const uint32_t got = src.Read(offset, lock.bits, n);
      std::memset(lock.bits + got, 0, n - got);
      LogDxError(tile->surface->Unlock(nullptr), kTextureSource, __LINE__);
    }
  return true;
}

// One tile of a row being filled: the memory that receives its pixels.
struct RowLock {
  cTextureTile* tile = nullptr;
  DdSurfacePtr staging; // none for a direct lock
  SurfaceLock lock;
  int32_t width = 0;
  int32_t height = 0;
};

// Locks the memory that will receive one tile's pixels and records its size in r. A staged tile
// locks the next surface of the ring, a direct one its own surface; UnlockAfterFill tells them
// apart by whether r.staging is set.
HRESULT LockForFill(RowLock& r, int32_t sizeClass, bool staged) {
  if (staged) {
    r.staging = NextStagingSurface(sizeClass, gDisplay.StagingPosition[sizeClass]);
    if (!r.staging) {
      CrashSave();
      return platform::DDERR_INVALIDOBJECT;
    }
    r.width = r.staging->Width();
    r.height = r.staging->Height();
    return CheckedLock(r.staging->Lock(nullptr, r.lock, kLockFlags), __LINE__);
  }
  // A tile in a shared page is locked at its cell, never at the page's corner.
  const DdRect cell = r.tile->CellRect();
  r.width = cell.right - cell.left;
  r.height = cell.bottom - cell.top;
  const bool inCell = r.tile->cellColumn != -1;
  return CheckedLock(r.tile->surface->Lock(inCell ? &cell : nullptr, r.lock, kLockFlags), __LINE__);
}

HRESULT UnlockAfterFill(RowLock& r) {
  if (!r.staging)
    return LogDxError(r.tile->surface->Unlock(nullptr), kTextureSource, __LINE__);
  // The staging surface is released before MoveIntoTile uses it as the source of the copy.
  LogDxError(r.staging->Unlock(nullptr), kTextureSource, __LINE__);
  return MoveIntoTile(*r.tile, *r.staging, true, kTextureSource, __LINE__);
}

// The uncompressed path: 16-bit pixels of the tile format, rows of width x 2 bytes.
bool ReadUncompressed(cTexture* t, const TextureSource& src, const platform::SurfaceDesc& desc) {
  const auto width = static_cast<int32_t>(desc.width);
  const auto height = static_cast<int32_t>(desc.height);
  if (desc.pixelFormat.rgbBitCount != 16) {
    Refuse(t, "only 16-bit pixels can be read");
    return false;
  }
  const uint32_t b = 2;
  const uint64_t pitch = uint64_t{b} * static_cast<uint32_t>(width);
  // This covers every row of the picture, so the reads in the fill loop below stay inside the
  // source even when a rectangle is used.
  if (!src.Holds(kTextureDdsHeaderBytes, pitch * static_cast<uint32_t>(height))) {
    Refuse(t, "the pixel rows run past the end of the file");
    return false;
  }
  // hasSourceRect stays false, so a later reload takes the size of the picture it finds then.
  if (!t->hasSourceRect) {
    t->sourceRect = DdRect{0, 0, width, height};
  }
  // A rectangle reaching outside the picture is cut to it.
  DdRect rect{std::max(t->sourceRect.left, 0), std::max(t->sourceRect.top, 0),
              std::min(t->sourceRect.right, width), std::min(t->sourceRect.bottom, height)};
  if (rect.left >= rect.right || rect.top >= rect.bottom) {
    Refuse(t, "the texture's rectangle lies outside the picture");
    return false;
  }
  const int32_t rectW = rect.right - rect.left, rectH = rect.bottom - rect.top;
  // An alpha mask in the description selects 4444, and its absence 565. The masks themselves are
  // not compared with these layouts.
  const int32_t format = desc.pixelFormat.aBitMask != 0 ? kPixelFormatA4R4G4B4 : kPixelFormatR5G6B5;
  if (!t->CreateTileGrid(rectW, rectH, format))
    return false;
  if (TilesIn(t->firstTile.get(), true) > kMaxTilesAcross) {
    Refuse(t, "more than 64 tiles across");
    t->ReleaseTiles();
    return false;
  }
  const cTextureTile* first = t->firstTile.get();
  const int32_t sizeClass = gDisplay.SizeClassOf(first->width);
  const int32_t m = sizeClass ? gDisplay.StagingCount[sizeClass] : 0;
  // A whole row of tiles is locked at once, so the ring must have at least one surface per tile or
  // it would hand out the same one twice. A 200-pixel row of 64-pixel tiles needs (200 + 63) / 64
  // = 4 surfaces. Otherwise the tiles are locked directly.
  const bool staged = format == kPixelFormatA4R4G4B4 && first->width == first->height && m > 0 &&
                      (rectW + first->width - 1) / first->width <= m;

  std::vector<uint8_t> row(static_cast<size_t>(rectW) * b);
  // Skips the header, the rows above the rectangle and the pixels left of it. In a 256-pixel-wide
  // picture with the rectangle at left 20, top 10, this is 128 + 10 x 512 + 40 = 5288.
  uint64_t offset =
      kTextureDdsHeaderBytes + static_cast<uint64_t>(rect.top) * pitch + static_cast<uint32_t>(rect.left) * b;
  int32_t imageRow = 0;
  std::vector<RowLock> locks;
  for (cTextureTile* rowFirst = t->firstTile.get(); rowFirst != nullptr && imageRow < rectH;
       rowFirst = rowFirst->down.get()) {
    locks.clear();
    bool failed = false;
    for (cTextureTile* tile = rowFirst; tile != nullptr && tile->surface; tile = tile->right.get()) {
      RowLock r;
      r.tile = tile;
      if (LockForFill(r, sizeClass, staged) != platform::DD_OK) {
        CrashSave();
        failed = true;
        break;
      }
      locks.push_back(std::move(r));
    }
    if (!failed && !locks.empty()) {
      // The first tile's size stands for the whole row, as all tiles of a grid are created with
      // the same size and format.
      const int32_t sw = locks[0].width, sh = locks[0].height;
      const size_t surfaceRow = static_cast<size_t>(sw) * b;
      // Runs over the surface's full height: once the rectangle's rows are used up, no more are
      // read and the rest of the bottom tiles is filled with zeros.
      for (int32_t y = 0; y < sh; ++y) {
        const bool haveRow = imageRow < rectH;
        if (haveRow) {
          src.ReadExact(offset, row.data(), static_cast<uint32_t>(row.size()));
          offset += pitch;
          ++imageRow;
        }
        // n is what remains of the row, and goes negative past its end, hence the clamp. For 100
        // pixels over two 64-pixel tiles, n starts at 200: the first tile copies 128 bytes, the
        // second copies 72 and clears 56.
        int64_t n = haveRow ? static_cast<int64_t>(row.size()) : 0;
        size_t from = 0;
        for (RowLock& r : locks) {
          // Rows are placed by the lock's pitch, which may be wider than the pixels of a row.
          uint8_t* out = r.lock.bits + static_cast<ptrdiff_t>(y) * r.lock.desc.pitch;
          const size_t copy =
              static_cast<size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(surfaceRow)));
          std::memcpy(out, row.data() + from, copy);
          std::memset(out + copy, 0, surfaceRow - copy);
          from += copy;
          n -= static_cast<int64_t>(surfaceRow);
        }
      }
    }
    // Runs after a failed lock too, since the tiles locked before it must still be unlocked.
    for (RowLock& r : locks)
      UnlockAfterFill(r);
    if (failed)
      break;
  }
  return true;
}

bool ReadDds(cTexture* t, const TextureSource& src) {
  uint8_t head[kTextureDdsHeaderBytes];
  if (!src.ReadExact(0, head, sizeof head)) {
    Refuse(t, "the header is cut short");
    return false;
  }
  // The description follows the 4 magic bytes. Limiting both sides to 16384 keeps the later size
  // arithmetic well inside its types.
  const platform::SurfaceDesc desc = platform::LoadSurfaceDesc(head + 4);
  if (desc.width == 0 || desc.height == 0 || desc.width > kMaxTextureSide || desc.height > kMaxTextureSide) {
    Refuse(t, "the picture's size is out of range");
    return false;
  }
  // The full size stays that of the picture, while CreateTileGrid later sets the loaded size to
  // the area really tiled, which is smaller when a rectangle is used.
  t->loadedWidth = t->fullWidth = static_cast<int32_t>(desc.width);
  t->loadedHeight = t->fullHeight = static_cast<int32_t>(desc.height);
  if (desc.pixelFormat.flags == platform::DDPF_FOURCC && desc.pixelFormat.fourCC == platform::kFourCcDxt3)
    return ReadCompressed(t, src, desc);
  return ReadUncompressed(t, src, desc);
}

bool Dispatch(cTexture* texture, const TextureSource& src) {
  // Zeroed beforehand, so a source shorter than 4 bytes matches no signature and ends in the fatal
  // error.
  uint8_t magic[4] = {};
  src.Read(0, magic, 4);
  if (std::memcmp(magic, "DDS ", 4) == 0)
    return ReadDds(texture, src);
  const bool rle = std::memcmp(magic, "DDSR", 4) == 0 || std::memcmp(magic, "DDS2", 4) == 0;
  if (rle || std::memcmp(magic, "DDSL", 4) == 0) {
    if (Stream* file = src.Rewound())
      return rle ? texture->CreateFromDDSRFile(file) : texture->CreateFromDDSLFile(file);
    return rle ? texture->CreateFromDDSRFile(src.Block(), src.Size())
               : texture->CreateFromDDSLFile(src.Block(), src.Size());
  }
  FatalError((std::string("surface createFromDDS chybna hlavicka v souboru ") + texture->fileName).c_str());
  return false;
}

} // namespace

bool createFromDDS(cTexture* texture, Stream* file) {
  if (texture == nullptr || file == nullptr)
    return false;
  return Dispatch(texture, TextureSource(file));
}

bool createFromDDS(cTexture* texture, const uint8_t* block, uint32_t size) {
  if (texture == nullptr)
    return false;
  if (block == nullptr) {
    CrashSave();
    return false;
  }
  return Dispatch(texture, TextureSource(block, size));
}

bool cTexture::LoadFromFile(const char* name) {
  if (name == nullptr)
    return false;
  // The reference is held until the function returns, because the memory from GetBuffer is used
  // during the whole read.
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
  if (!stream)
    return false;
  if (const void* memory = stream->GetBuffer()) {
    const int32_t size = stream->Size();
    return createFromDDS(this, static_cast<const uint8_t*>(memory),
                         size > 0 ? static_cast<uint32_t>(size) : 0);
  }
  return createFromDDS(this, stream.Get());
}

// Makes a texture ready for use and records the use. The file is read only when there are no tiles
// and a name is set; a load that fails leaves useCount at 0 and the texture out of the usage
// lists.
void LoadTexture(cTexture* texture) {
  if (texture == nullptr)
    return;
  if (!texture->firstTile && !texture->fileName.empty()) {
    gDisplay.UpdateCursor();
    const uint32_t start = platform::PreciseMs();
    texture->useCount = 0;
    if (!texture->LoadFromFile(texture->fileName.c_str()))
      return;
    texture->useCount = 1;
    const uint32_t end = platform::PreciseMs();
    // A load too quick for the clock to notice keeps the previous time.
    if (end != start)
      LastTextureLoadTime = end - start;
    texture->usageScore = 0;
    texture->nonLocalTileCount = texture->localTileCount = 0;
    for (const cTextureTile* row = texture->firstTile.get(); row != nullptr; row = row->down.get())
      for (const cTextureTile* tile = row; tile != nullptr; tile = tile->right.get())
        if (tile->surface)
          ++(tile->nonLocal ? texture->nonLocalTileCount : texture->localTileCount);
  } else {
    ++texture->useCount;
  }
  if (!texture->firstTile)
    return;
  texture->MoveToFront();
  // Tested before lastUseTime is overwritten below. After a pause of more than 30000 on the game
  // clock the old score counts half: 9 becomes 4, and this use makes it 5.
  if (texture->lastUseTime + 30000u < gGameClock.now)
    texture->usageScore /= 2;
  texture->lastUseFrame = gDisplay.FrameCounter;
  texture->lastUseTime = gGameClock.now;
  ++texture->usageScore;
}

// Moves the texture to the newest end of its size class's list, linking it on first use. newer
// points towards the front and older towards the back. With A, B, C from front to back, moving C
// makes B the back and gives C, A, B.
void cTexture::MoveToFront() {
  if (sizeClass == 0) {
    sizeClass = gDisplay.SizeClassOf(firstTile ? firstTile->width : 0);
    if (sizeClass < 1) {
      CrashSave();
      return;
    }
  }
  cDisplay::UsageList* lists = gDisplay.UsageLists[sizeClass];
  if (lists[cDisplay::kOrdinaryList].front == this || lists[cDisplay::kResidentList].front == this)
    return;
  // Both lists are checked because resident may have changed since the texture was linked. The
  // fronts need no such repair, as a texture at either front has already returned.
  for (int32_t k = 0; k < 2; ++k)
    if (lists[k].back == this)
      lists[k].back = newer;
  if (newer != nullptr)
    newer->older = older;
  if (older != nullptr)
    older->newer = newer;
  // The list is chosen by the present value of resident, so a texture whose flag changed switches
  // lists here.
  cDisplay::UsageList& list = lists[resident ? cDisplay::kResidentList : cDisplay::kOrdinaryList];
  newer = nullptr;
  older = list.front;
  if (list.front != nullptr)
    list.front->newer = this;
  list.front = this;
  if (list.back == nullptr)
    list.back = this;
}

// Takes the texture out of its list and joins its neighbours; harmless when it was not linked.
// Clearing sizeClass makes the next MoveToFront work it out again from the new tiles.
void cTexture::Unlink() {
  if (sizeClass >= 1 && sizeClass <= cDisplay::kSizeClasses) {
    for (cDisplay::UsageList& list : gDisplay.UsageLists[sizeClass]) {
      if (list.back == this)
        list.back = newer;
      if (list.front == this)
        list.front = older;
    }
    sizeClass = 0;
  }
  if (newer != nullptr)
    newer->older = older;
  if (older != nullptr)
    older->newer = newer;
  newer = older = nullptr;
}

namespace {

// The colour of a raw tile pixel, read in the tile's own format: red in bits 0-7, green 8-15,
// blue 16-23, alpha 24-31.
uint32_t TileColor(int32_t format, uint32_t pixel) {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  if (format == kPixelFormatR5G6B5 || format == kPixelFormatA4R4G4B4 || format == kPixelFormatA8R8G8B8)
    colorToRGB(format, pixel, &r, &g, &b, &a);
  // 565 has no alpha bits, so its pixels count as opaque. A format not handled here comes out as
  // opaque black.
  if (format == kPixelFormatR5G6B5)
    a = 255;
  if (format == kPixelFormatA8R8G8B8)
    a = static_cast<uint8_t>(pixel >> 24);
  return r | g << 8 | b << 16 | static_cast<uint32_t>(a) << 24;
}

} // namespace

// Returns the colour under a screen point, loading the texture if needed, or 0 when the point
// misses or cannot be read. A fully transparent black pixel is also 0. An empty dest is widened in
// place to the source's size, so the caller sees the change.
uint32_t cTexture::GetPixelColor(FloatRect& dest, const FloatRect* source, int32_t x, int32_t y) {
  LoadTexture(this);
  if (!firstTile)
    return 0;
  const FloatRect whole{0, 0, static_cast<float>(loadedWidth), static_cast<float>(loadedHeight)};
  const FloatRect& s = source ? *source : whole;
  const float sw = s.right - s.left, sh = s.bottom - s.top;
  if (dest.top == dest.bottom || dest.left == dest.right) {
    dest.right = dest.left + sw;
    dest.bottom = dest.top + sh;
  }
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Left and top edges belong to the rectangle, right and bottom do not. Written as a negation,
  // the test also rejects NaN coordinates.
  if (!(dest.left <= fx && fx < dest.right && dest.top <= fy && fy < dest.bottom))
    return 0;
  const float u = sw * (fx - dest.left) / (dest.right - dest.left);
  const float v = sh * (fy - dest.top) / (dest.bottom - dest.top);
  if (!(u >= 0 && v >= 0))
    return 0;
  // The steps of the walks: 62 over a tile in a shared page's cell, else the tile's size.
  cTextureTile* tile = firstTile.get();
  float rowStart = 0, columnStart = 0;
  // The row is found first, because only a row's first tile has a link down; the walk to the right
  // then starts from it. With u = 75 and steps of 62, it stops at the second tile with columnStart
  // 62.
  while (tile != nullptr && !(v < rowStart + static_cast<float>(tile->StepHeight()))) {
    rowStart += static_cast<float>(tile->StepHeight());
    tile = tile->down.get();
  }
  while (tile != nullptr && !(u < columnStart + static_cast<float>(tile->StepWidth()))) {
    columnStart += static_cast<float>(tile->StepWidth());
    tile = tile->right.get();
  }
  if (tile == nullptr || !tile->surface)
    return 0;
  int32_t px = static_cast<int32_t>(std::floor(u - columnStart));
  int32_t py = static_cast<int32_t>(std::floor(v - rowStart));
  if (tile->cellColumn != -1) {
    // Moves into page coordinates, past the cell's one-pixel border. For u - columnStart = 13 in
    // cell column 2, px is 13 + 2 x 64 + 1 = 142.
    px += tile->cellColumn * 64 + 1;
    py += tile->cellRow * 64 + 1;
  }
  if (px < 0 || py < 0 || px >= tile->surface->Width() || py >= tile->surface->Height())
    return 0;
  SurfaceLock lock;
  if (CheckedLock(tile->surface->Lock(nullptr, lock, platform::DDLOCK_WAIT | platform::DDLOCK_NOSYSLOCK),
                  __LINE__) != platform::DD_OK)
    return 0;
  uint32_t color;
  if (tile->format == kPixelFormatDxt3) {
    // The texel is decoded from its block.
    const int32_t blocksAcross = std::max(1, (tile->surface->Width() + 3) / 4);
    // Blocks of 4x4 texels lie in rows. On a 64-wide surface, px 9, py 5 falls in block 1 x 16 + 2
    // = 18, at texel 1 x 4 + 1 = 5 of it.
    const uint8_t* block =
        lock.bits + (static_cast<size_t>(py / 4) * blocksAcross + px / 4) * platform::kDxt3BlockBytes;
    uint32_t texels[16];
    platform::DecodeDxt3Block(block, texels);
    const uint32_t argb = texels[(py % 4) * 4 + px % 4];
    // Swaps red and blue, so that the decoded ARGB value has the same byte order as TileColor's
    // result.
    color = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16) | (argb & 0xFF000000u);
  } else {
    uint32_t raw = GetPixel(lock, px, py);
    if (tile->format == kPixelFormatA8R8G8B8) // GetPixel drops the alpha byte of 32-bit pixels
      std::memcpy(&raw, lock.bits + static_cast<ptrdiff_t>(py) * lock.desc.pitch + 4 * px, 4);
    color = TileColor(tile->format, raw);
  }
  LogDxError(tile->surface->Unlock(nullptr), kTextureSource, __LINE__);
  return color;
}
