// The display object: the DirectDraw device and what the surfaces need of it, namely the back
// buffer's pixel format, the standard surface sizes with their pools of spare surfaces, the
// list of live surfaces, the regeneration request after a lost surface and plain surface
// creation. Display creation, presentation, the cursor and the texture pools join it with
// their own code.
#pragma once

#include "directx/surface.h"
#include "directx/texture.h"
#include "platform/video/dddevice.h"

#include <deque>
#include <map>
#include <memory>

class cDisplay {
public:
  static constexpr int32_t kSurfacePoolSlots = 30;

  // Spare DirectDraw surfaces of one standard size: slots 0 to count - 1, the last stored
  // taken first.
  struct SparePool {
    platform::DdSurfacePtr slots[kSurfacePoolSlots];
    int32_t count = 0;
  };

  cDisplay();
  ~cDisplay();
  cDisplay(const cDisplay&) = delete;
  cDisplay& operator=(const cDisplay&) = delete;

  // Takes a DirectDraw device whose back buffer has the given pixel-format code, for programs
  // and tests that draw into surfaces without a screen (display creation does the same for the
  // screen's back buffer).
  void UseDevice(std::unique_ptr<platform::DdDevice> device, int32_t backBufferFormat);

  // A plain surface in the display's format with the caps; a failure other than running out of
  // video memory is fatal unless a regeneration request is pending. The result goes to result
  // when asked.
  platform::DdSurfacePtr CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight, uint32_t surfaceCaps,
                                       HRESULT* result);
  // The same in a given pixel-format code.
  platform::DdSurfacePtr CreateSurfaceWithFormat(int32_t surfaceWidth, int32_t surfaceHeight, int32_t code,
                                                 uint32_t surfaceCaps, HRESULT* result);

  // Releases the spare surfaces of both pools.
  void ReleaseSurfacePools();

  // Textures, tiles and the video-memory pools behind them (texturepool.cpp).
  static constexpr int32_t kSizeClasses = 6;
  static constexpr int32_t kStagingSlots = 21;
  // The ordinary list, then the resident list, of one size class.
  enum : int32_t { kOrdinaryList = 0, kResidentList = 1 };
  enum : int32_t { kLocalMemory = 0, kNonLocalMemory = 1 };
  struct UsageList {
    cTexture* back = nullptr; // least recently used
    cTexture* front = nullptr;
  };
  // A 256 x 256 surface of sixteen 64 x 64 cells, with the stack of its free cells
  // (row * 4 + column).
  struct SharedPage {
    bool nonLocal = false;
    platform::DdSurfacePtr surface;
    uint8_t freeCells[16] = {};
    uint8_t freeCount = 0;
  };

  cTexture* CreateTexture(const char* name, const platform::DdRect* sourceRect);
  void FreeTexture(cTexture* texture);
  platform::DdSurfacePtr AcquireTileSurface(int32_t size, int32_t format, int32_t* column, int32_t* row,
                                            bool* nonLocal, HRESULT* result);
  void ReleaseTileSurface(platform::DdSurfacePtr surface, int32_t size, int32_t format, int32_t column,
                          int32_t row, bool nonLocal);
  bool SwapOutTexture(int32_t size);
  int32_t FreeTexturesUnusedFor(int32_t seconds);
  bool FreeLargestSpareTile(int32_t size);
  bool FreeSpareTiles();
  void FreeAllTiles();
  void BuildTextureSurfaceDesc(platform::SurfaceDesc& desc, int32_t surfaceWidth, int32_t surfaceHeight,
                               int32_t format, uint32_t surfaceCaps, int32_t* widthOut, int32_t* heightOut);
  // A texture surface of a tile format: a power-of-two square covering the size, whose side goes
  // to the outputs.
  platform::DdSurfacePtr CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight, int32_t format,
                                       uint32_t surfaceCaps, int32_t* textureWidth, int32_t* textureHeight,
                                       HRESULT* result);
  platform::DdSurfacePtr CreateTextureSurface(int32_t surfaceWidth, int32_t surfaceHeight, int32_t format,
                                              int32_t* textureWidth, int32_t* textureHeight, HRESULT* result);
  void CreateStagingSurfaces();
  // Frees every texture of the texture list, every spare, shared page and staging surface.
  void ReleaseTextures();
  // 1 to 6 for the sizes 16 to 512, 0 for any other.
  int32_t SizeClassOf(int32_t size) const;

  cTexture* TextureList = nullptr; // the newest texture
  UsageList UsageLists[kSizeClasses + 1][2];
  std::deque<platform::DdSurfacePtr> SpareTiles[kSizeClasses + 1][2];
  // Pages with at least one free and one used cell, by the order in which their records were made.
  std::map<uint64_t, SharedPage> SharedPages[2];
  uint64_t NextPageKey = 0;
  platform::DdSurfacePtr StagingRing[kSizeClasses + 1][kStagingSlots];
  uint8_t StagingCount[kSizeClasses + 1] = {};
  uint8_t StagingPosition[kSizeClasses + 1] = {};
  uint8_t SizeClassTable[513] = {};
  cTexture* FlekTexture = nullptr;
  cTexture* LineTexture = nullptr;

  // What display creation sets for the pools: the ReserveVideoMemory and LockOnTextureLoad
  // settings (1 "yes"), the AGP flag, and the device's texture limits.
  int32_t ReserveVideoMemory = 0;
  int32_t LockOnTextureLoad = 0;
  bool UseAgpMemory = false;
  int32_t MaxTextureWidth = 256;
  int32_t MaxTextureHeight = 256;
  // One more for every presented frame; texture use records it.
  uint32_t FrameCounter = 0;

  std::unique_ptr<platform::DdDevice> DirectDraw;
  // The back buffer: its pixel-format code and callbacks are the display's format.
  cSurface BackBuffer;
  // The standard sizes 1 and 2 at indexes 0 and 1; 0 x 0 never matches.
  int32_t StandardSurfaceWidth[2] = {0, 0};
  int32_t StandardSurfaceHeight[2] = {0, 0};
  SparePool SurfacePool[2];
  // Set by the DirectX failure report on a lost surface; served by the main loop.
  bool RegenerationRequested = false;
  // The head of the circular list of live surfaces.
  cSurface LiveSurfaces;
};

extern cDisplay gDisplay;
