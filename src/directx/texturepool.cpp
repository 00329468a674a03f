// The display's textures and the video-memory policy behind their tiles: spare tile surfaces per
// size class and memory kind, 64 x 64 tiles packed sixteen to a shared 256 x 256 page, eviction
// of the least recently drawn texture when video memory runs short, and the staging ring of
// system-memory surfaces through which the loaders fill alpha tiles.
#include "directx/display.h"

#include "directx/dxerror.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <algorithm>

using platform::DdSurfacePtr;

namespace {

// Decides where a tile's pixels live and what gives way when video memory is short.
// AcquireTileSurface tries shared pages, spare surfaces and new surfaces, and then frees memory
// and tries again; ReleaseTileSurface puts surfaces back where the next request finds them.
// Unloading a texture goes through its tiles' release, so eviction can refill the spare lists,
// while destroying spares gives memory back for other sizes and formats. The usage lists are read
// from the back, where the texture unused for longest is expected. This constant is the 10 MiB
// kept free under the reservation.
constexpr uint32_t kReserveThreshold = 10u * 1024u * 1024u;

// The smallest square side that covers both lengths: 100 x 30 gives 128, and 0 x 0 gives 1.
int32_t PowerOfTwoCovering(int32_t w, int32_t h) {
  int32_t s = 1;
  while (s < w || s < h)
    s <<= 1;
  return s;
}

bool LocalMemoryMissing(const DdSurfacePtr& surface) {
  platform::DdSurfaceCaps caps;
  surface->GetCaps(caps);
  return !(caps.caps & platform::DDSCAPS_LOCALVIDMEM);
}

// The list must not be empty. Releases add at the back, so the surface that has waited longest is
// reused first.
DdSurfacePtr TakeFront(std::deque<DdSurfacePtr>& list) {
  DdSurfacePtr surface = std::move(list.front());
  list.pop_front();
  return surface;
}

} // namespace

// Class 0 means no class and keeps a surface out of the pools. Sizes outside 0 to 512 get it too,
// including negative ones from a cast file value.
int32_t cDisplay::SizeClassOf(int32_t size) const {
  return size >= 0 && size <= 512 ? SizeClassTable[size] : 0;
}

// The new texture goes to the head of the display's list with no tiles loaded; the list keeps it
// until FreeTexture deletes it.
cTexture* cDisplay::CreateTexture(const char* name, const platform::DdRect* rect) {
  auto* texture = new cTexture;
  if (name != nullptr)
    texture->fileName = name;
  if (rect != nullptr) {
    texture->hasSourceRect = true;
    texture->sourceRect = *rect;
  }
  texture->nextTexture = TextureList;
  if (TextureList != nullptr)
    TextureList->prevTexture = texture;
  TextureList = texture;
  return texture;
}

void cDisplay::FreeTexture(cTexture* texture) {
  if (texture == nullptr)
    return;
  if (texture->prevTexture != nullptr)
    texture->prevTexture->nextTexture = texture->nextTexture;
  else if (TextureList == texture)
    TextureList = texture->nextTexture;
  if (texture->nextTexture != nullptr)
    texture->nextTexture->prevTexture = texture->prevTexture;
  texture->nextTexture = texture->prevTexture = nullptr;
  // Release also takes the texture off its usage list, so it must run before the delete or that
  // list would keep a dangling pointer.
  texture->Release();
  delete texture;
}

// Compares addresses and never reads through the argument, so a pointer left over from a freed
// texture can be tested.
bool cDisplay::OwnsTexture(const cTexture* texture) const {
  for (const cTexture* t = TextureList; t != nullptr; t = t->nextTexture)
    if (t == texture)
      return true;
  return false;
}

void cDisplay::FreeOwnedTexture(cTexture*& texture) {
  if (texture != nullptr && OwnsTexture(texture))
    FreeTexture(texture);
  texture = nullptr;
}

// The surface is a square whose side is a power of two, so a 100 x 30 request is described as 128
// x 128. A format code not handled here leaves the pixel format unset.
void cDisplay::BuildTextureSurfaceDesc(platform::SurfaceDesc& desc, int32_t w, int32_t h, int32_t format,
                                       uint32_t surfaceCaps, int32_t* widthOut, int32_t* heightOut) {
  const int32_t s = PowerOfTwoCovering(w, h);
  desc = platform::SurfaceDesc{};
  desc.flags =
      platform::DDSD_CAPS | platform::DDSD_HEIGHT | platform::DDSD_WIDTH | platform::DDSD_TEXTURESTAGE;
  desc.width = desc.height = static_cast<uint32_t>(s);
  desc.textureStage = 0;
  desc.caps.caps = surfaceCaps;
  if (format == kPixelFormatR5G6B5 || format == kPixelFormatA4R4G4B4 || format == kPixelFormatA8R8G8B8) {
    desc.flags |= platform::DDSD_PIXELFORMAT;
    desc.pixelFormat = PixelFormatOfCode(format);
  } else if (format == kPixelFormatDxt3) {
    desc.flags |= platform::DDSD_PIXELFORMAT;
    desc.pixelFormat = platform::MakeFourCcFormat(platform::kFourCcDxt3);
  }
  if (widthOut)
    *widthOut = s;
  if (heightOut)
    *heightOut = s;
}

DdSurfacePtr cDisplay::AcquireTileSurface(int32_t size, int32_t format, int32_t* column, int32_t* row,
                                          bool* nonLocal, HRESULT* result) {
  bool localFlag = false;
  if (nonLocal == nullptr)
    nonLocal = &localFlag;
  *nonLocal = false;
  if (column != nullptr && row != nullptr)
    *column = *row = -1;

  // Only callers that pass both column and row can get a cell; the -1 values set above tell them
  // that they got a whole surface.
  if (column != nullptr && row != nullptr && format == kPixelFormatA4R4G4B4 && size == 64) {
    if (SharedPages[kLocalMemory].empty() && SharedPages[kNonLocalMemory].empty()) {
      bool pageNonLocal = false;
      // Set beforehand because a surface taken from the spare lists is returned without writing
      // the result.
      HRESULT pageResult = platform::DD_OK;
      // The null column and row make this nested call ask for a whole 256 x 256 surface instead of
      // another cell.
      DdSurfacePtr page =
          AcquireTileSurface(256, kPixelFormatA4R4G4B4, nullptr, nullptr, &pageNonLocal, &pageResult);
      if (!page) {
        if (result)
          *result = pageResult;
        return nullptr;
      }
      SharedPage record;
      record.nonLocal = pageNonLocal;
      record.surface = std::move(page);
      for (uint8_t i = 0; i < 16; ++i)
        record.freeCells[i] = i;
      record.freeCount = 16;
      SharedPages[pageNonLocal ? kNonLocalMemory : kLocalMemory].emplace(NextPageKey++, std::move(record));
    }
    auto& map = SharedPages[kLocalMemory].empty() ? SharedPages[kNonLocalMemory] : SharedPages[kLocalMemory];
    auto first = map.begin();
    SharedPage& page = first->second;
    // Free cells are taken from the end of the array, so a new page first gives cell 15, which is
    // column 3, row 3.
    const uint8_t cell = page.freeCells[page.freeCount - 1];
    *column = cell % 4;
    *row = cell / 4;
    *nonLocal = page.nonLocal;
    DdSurfacePtr surface = page.surface;
    // A full page loses its record and lives on only through its tiles' surface references. The
    // surface was copied out first because page dangles after the erase.
    if (--page.freeCount == 0)
      map.erase(first);
    if (result)
      *result = platform::DD_OK;
    return surface;
  }

  const int32_t c = SizeClassOf(size);
  const bool pooled = c != 0 && format == kPixelFormatA4R4G4B4;
  if (pooled && !SpareTiles[c][kLocalMemory].empty())
    return TakeFront(SpareTiles[c][kLocalMemory]);

  const bool reserve = DeviceCaps.ReserveVideoMemory == kConfigYes;
  uint32_t caps = platform::DDSCAPS_TEXTURE | platform::DDSCAPS_VIDEOMEMORY;
  if (UseAgpMemory || reserve)
    caps |= platform::DDSCAPS_LOCALVIDMEM;
  platform::SurfaceDesc desc;
  BuildTextureSurfaceDesc(desc, size, size, format, caps, nullptr, nullptr);

  // A pass returns, frees something and tries again, or gives up the demand for local memory,
  // which can happen only once. When none of these is left the request fails.
  for (;;) {
    bool shortage = false;
    // The reservation keeps 10 MiB of local memory free; it only applies while the request
    // asks for local memory, so the fall-back to any texture memory below can succeed.
    if (reserve && (caps & platform::DDSCAPS_LOCALVIDMEM) && DirectDraw) {
      platform::DdSurfaceCaps local;
      local.caps = platform::DDSCAPS_VIDEOMEMORY | platform::DDSCAPS_LOCALVIDMEM;
      // Starts at 0, so a query that leaves it unwritten counts as a shortage.
      uint32_t free = 0;
      DirectDraw->GetAvailableVidMem(local, nullptr, &free);
      shortage = free <= kReserveThreshold;
    }
    if (!shortage) {
      DdSurfacePtr surface;
      const HRESULT hr =
          DirectDraw ? DirectDraw->CreateSurface(desc, surface) : platform::DDERR_INVALIDOBJECT;
      if (hr == platform::DD_OK) {
        if (!surface) {
          CrashSave();
        } else if (!UseAgpMemory) {
          *nonLocal = LocalMemoryMissing(surface);
        }
        if (result)
          *result = hr;
        return surface;
      }
      // Freeing memory can only cure a shortage of it, so any other error goes straight back to
      // the caller.
      if (hr != platform::DDERR_OUTOFVIDEOMEMORY) {
        if (result)
          *result = hr;
        return nullptr;
      }
    }
    if (pooled && !SpareTiles[c][kNonLocalMemory].empty()) {
      *nonLocal = true;
      return TakeFront(SpareTiles[c][kNonLocalMemory]);
    }
    bool freed = SwapOutTexture(size);
    if (!freed)
      freed = FreeTexturesUnusedFor(5) > 0;
    // The unloaded texture's tiles may have gone to the spare lists, so a surface of the right
    // class is looked for there before another is created.
    if (freed) {
      if (pooled && !SpareTiles[c][kLocalMemory].empty())
        return TakeFront(SpareTiles[c][kLocalMemory]);
      if (pooled && !SpareTiles[c][kNonLocalMemory].empty()) {
        *nonLocal = true;
        return TakeFront(SpareTiles[c][kNonLocalMemory]);
      }
      continue;
    }
    // Spare surfaces still occupy video memory; destroying them makes room for a surface of
    // another size or format.
    if (FreeLargestSpareTile(size) || FreeSpareTiles())
      continue;
    if (caps & platform::DDSCAPS_LOCALVIDMEM) {
      // Dropping the local memory flag also turns off the reservation test above, so the next pass
      // does attempt to create the surface.
      caps = platform::DDSCAPS_TEXTURE;
      BuildTextureSurfaceDesc(desc, size, size, format, caps, nullptr, nullptr);
      continue;
    }
    FatalError("Texture swaping failed");
    if (result)
      *result = platform::DDERR_OUTOFVIDEOMEMORY;
    return nullptr;
  }
}

// A column other than -1 marks a cell of a shared page, and size, format and nonLocal are then
// ignored. Otherwise the surface is pooled or dropped.
void cDisplay::ReleaseTileSurface(DdSurfacePtr surface, int32_t size, int32_t format, int32_t column,
                                  int32_t row, bool nonLocal) {
  if (!surface)
    return;
  if (column != -1) {
    // The reverse of the split made on acquiring: column 3, row 2 is cell 11.
    const auto cell = static_cast<uint8_t>(row * 4 + column);
    for (auto& map : SharedPages) {
      for (auto it = map.begin(); it != map.end(); ++it) {
        SharedPage& page = it->second;
        if (page.surface != surface)
          continue;
        if (page.freeCount < 16)
          page.freeCells[page.freeCount++] = cell;
        // With all 16 cells free the page becomes an ordinary spare 256 x 256 surface, usable as a
        // tile or as a new page. The surface is moved out before its record is erased.
        if (page.freeCount == 16) {
          SpareTiles[SizeClassOf(256)][page.nonLocal ? kNonLocalMemory : kLocalMemory].push_back(
              std::move(page.surface));
          map.erase(it);
        }
        return;
      }
    }
    // The page was full, so it had no record: it gets one with this cell free.
    SharedPage page;
    // The memory kind has to be asked for before the surface is moved into the record on the next
    // line.
    page.nonLocal = LocalMemoryMissing(surface);
    page.surface = std::move(surface);
    page.freeCells[0] = cell;
    page.freeCount = 1;
    SharedPages[page.nonLocal ? kNonLocalMemory : kLocalMemory].emplace(NextPageKey++, std::move(page));
    return;
  }
  const int32_t c = SizeClassOf(size);
  // Only A4R4G4B4 surfaces with a size class are kept as spares, matching the one format that
  // AcquireTileSurface looks for there.
  if (c != 0 && format == kPixelFormatA4R4G4B4) {
    SpareTiles[c][nonLocal ? kNonLocalMemory : kLocalMemory].push_back(std::move(surface));
    return;
  }
  surface.reset();
}

namespace {

// Unloads a listed texture: its grid goes, it leaves its usage list and keeps its name.
void Unload(cTexture* texture) {
  if (!texture->firstTile)
    CrashSave();
  texture->ReleaseTiles();
  texture->Unlink();
}

// The back with the smallest last-use frame among the lists of one kind; the lower class wins ties.
cTexture* OldestBack(cDisplay::UsageList (&lists)[cDisplay::kSizeClasses + 1][2], int32_t kind) {
  cTexture* oldest = nullptr;
  for (int32_t c = 1; c <= cDisplay::kSizeClasses; ++c) {
    cTexture* back = lists[c][kind].back;
    // Only the back of each list is compared, which relies on the lists being kept in order of
    // use.
    if (back != nullptr && (oldest == nullptr || back->lastUseFrame < oldest->lastUseFrame))
      oldest = back;
  }
  return oldest;
}

} // namespace

// Takes ordinary textures first, whatever their size. The size matters only among resident ones,
// where a texture of the same class is preferred because its tiles may fit the request. False
// means that no list had a texture.
bool cDisplay::SwapOutTexture(int32_t size) {
  cTexture* victim = OldestBack(UsageLists, kOrdinaryList);
  if (victim == nullptr) {
    LogWrite("mok.log", "Attempting to free texture marked as KeepInMemory\n");
    const int32_t c = SizeClassOf(size);
    if (c != 0 && UsageLists[c][kResidentList].back != nullptr)
      victim = UsageLists[c][kResidentList].back;
    else
      victim = OldestBack(UsageLists, kResidentList);
    if (victim == nullptr)
      return false;
  }
  Unload(victim);
  return true;
}

int32_t cDisplay::FreeTexturesUnusedFor(int32_t seconds) {
  const uint32_t now = gGameClock.now;
  const uint64_t span = 1000ull * static_cast<uint64_t>(std::max(seconds, 0));
  // At 12000 ms with 5 seconds the limit is 7000: a texture last used at 6500 goes and one used at
  // 7000 stays. Early in the clock the limit is held at 0 instead of wrapping.
  const uint32_t limit = now > span ? static_cast<uint32_t>(now - span) : 0;
  int32_t count = 0;
  for (int32_t c = 1; c <= kSizeClasses; ++c) {
    UsageList& list = UsageLists[c][kOrdinaryList];
    while (cTexture* texture = list.back) {
      // A last use later than now can only mean that the clock was set back, so such a texture is
      // unloaded too.
      if (texture->lastUseTime >= limit && texture->lastUseTime <= now)
        break;
      // Unload takes the texture off the list, so list.back moves on; without that the loop would
      // not end.
      Unload(texture);
      ++count;
    }
  }
  return count;
}

// Destroys one spare surface, local memory before non-local and the largest class first. The size
// is used only when there are no spares and a texture is unloaded instead.
bool cDisplay::FreeLargestSpareTile(int32_t size) {
  for (int32_t kind : {kLocalMemory, kNonLocalMemory})
    for (int32_t c = kSizeClasses; c >= 1; --c)
      if (!SpareTiles[c][kind].empty()) {
        SpareTiles[c][kind].pop_front();
        return true;
      }
  return SwapOutTexture(size);
}

// The return value tells the retry loop whether another attempt can differ from the last one.
bool cDisplay::FreeSpareTiles() {
  bool any = false;
  for (int32_t c = 1; c <= kSizeClasses; ++c)
    for (auto& list : SpareTiles[c]) {
      any = any || !list.empty();
      list.clear();
    }
  return any;
}

void cDisplay::FreeAllTiles() {
  for (int32_t c = 1; c <= kSizeClasses; ++c) {
    for (UsageList& list : UsageLists[c]) {
      for (cTexture* texture = list.back; texture != nullptr;) {
        // Read before the links are cleared below, or the walk would stop after one texture.
        cTexture* newer = texture->newer;
        if (!texture->firstTile)
          CrashSave();
        texture->ReleaseTiles();
        texture->newer = texture->older = nullptr;
        texture->sizeClass = 0;
        texture = newer;
      }
      list = UsageList{};
    }
  }
}

void cDisplay::CreateStagingSurfaces() {
  static constexpr int32_t kAttempts[kSizeClasses + 1] = {0, 10, 10, 20, 10, 6, 4};
  for (int32_t c = 1; c <= kSizeClasses; ++c) {
    for (DdSurfacePtr& slot : StagingRing[c])
      slot.reset();
    StagingCount[c] = 0;
    StagingPosition[c] = 0;
  }
  for (int32_t c = 1; c <= kSizeClasses; ++c) {
    // Class 1 is 16 pixels and class 6 is 512, so the table above asks for twenty surfaces of 64
    // pixels (class 3) but only four of 512.
    const int32_t size = 8 << c;
    for (int32_t i = 0; i < kAttempts[c]; ++i) {
      DdSurfacePtr surface = CreateSurface(size, size, kPixelFormatA4R4G4B4,
                                           platform::DDSCAPS_TEXTURE | platform::DDSCAPS_SYSTEMMEMORY,
                                           nullptr, nullptr, nullptr);
      // Failed attempts are skipped and StagingCount counts the successes, so the filled slots are
      // contiguous from 0.
      if (surface)
        StagingRing[c][StagingCount[c]++] = std::move(surface);
    }
    StagingRing[c][kAttempts[c]].reset();
  }
  // Loaded after the ring is filled, because the loaders pass alpha tiles through it.
  for (cTexture* texture : {FlekTexture, LineTexture})
    if (texture != nullptr)
      LoadTexture(texture);
}

void cDisplay::ReleaseTextures() {
  while (TextureList != nullptr)
    FreeTexture(TextureList);
  // These two may point at textures that the loop has just deleted.
  FlekTexture = LineTexture = nullptr;
  FreeAllTiles();
  // Must follow the release of the textures, which can itself put surfaces into the spare lists.
  FreeSpareTiles();
  for (auto& map : SharedPages)
    map.clear();
  for (int32_t c = 1; c <= kSizeClasses; ++c) {
    for (DdSurfacePtr& slot : StagingRing[c])
      slot.reset();
    StagingCount[c] = StagingPosition[c] = 0;
  }
}
