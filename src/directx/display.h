// The display object: the device settings, the DirectDraw and Direct3D objects, the primary
// surface and the back buffer with its render target, what the surfaces need (the display's
// pixel format, the standard surface sizes with their pools of spare surfaces, the list of live
// surfaces, the regeneration request after a lost surface, plain surface creation), and the
// creation of the whole display in full screen or in a window. Presentation, the cursor and the
// texture pools join it with their own code.
#pragma once

#include "directx/deviceconfig.h"
#include "directx/rendertarget.h"
#include "directx/surface.h"
#include "directx/texture.h"
#include "platform/video/dddevice.h"
#include "platform/video/direct3d.h"
#include "platform/video/presenter.h"
#include "utils/inputstate.h"

#include <deque>
#include <map>
#include <memory>

class cCursor;
class cHintBox;

// What the display needs of the subsystems above it, set by their owners at start-up; a hook
// not set does nothing (no cinematic state, sound off, no hint drawn).
struct DisplayServices {
  // The cinematic state of the game's interface: 2 held and 4 skipping hide the cursor.
  int32_t (*cinematicState)() = nullptr;
  // Both bytes of the sound-on switch set, and the per-frame sound work.
  bool (*soundOn)() = nullptr;
  void (*updateSound)() = nullptr;
  // Draws the hint box at the mouse position.
  void (*drawHint)(cHintBox* hint, int32_t x, int32_t y) = nullptr;
};
void SetDisplayServices(const DisplayServices& services);
const DisplayServices& GetDisplayServices();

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

  // The whole display for the main window: the DirectDraw object, the device settings, the
  // primary and the back buffer, its render target and what drawing derives from the device.
  // Every failed DirectDraw step is fatal; a creation that completes returns 0.
  HRESULT CreateFullscreenDisplay(void* window, int32_t displayWidth, int32_t displayHeight,
                                  int32_t bitsPerPixel);
  HRESULT CreateWindowedDisplay(void* window, int32_t displayWidth, int32_t displayHeight);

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

  // Presentation and the cursor (present.cpp). Present ends the frame with the hint and the
  // animated cursor drawn into the back buffer and shows it; UpdateCursor moves the cursor on
  // the visible screen between frames; SetGammaRamp sets the screen's ramp from black and white
  // levels; ReleaseResources gives back every DirectDraw and Direct3D resource.
  void Present();
  void UpdateCursor();
  void SetGammaRamp(int32_t redBlack, int32_t redWhite, int32_t greenBlack, int32_t greenWhite,
                    int32_t blueBlack, int32_t blueWhite);
  void ReleaseResources();
  // The presenter that shows the primary; a null presenter is made at the first frame when the
  // program has installed none.
  std::unique_ptr<platform::Presenter> Screen;

  // Allows UpdateCursor to draw; the main loop sets it while it runs.
  bool IndependentCursorEnabled = false;
  // Whether CursorBackground holds the picture under the cursor at CursorSavedRect (screen
  // coordinates of the primary).
  bool CursorSaved = false;
  platform::DdRect CursorSavedRect;
  cCursor* Cursor = nullptr;
  // Client position of the cursor when last drawn; -9999 is none.
  int32_t CursorX = 0;
  int32_t CursorY = 0;
  // The multimedia timer when UpdateCursor last moved the cursor.
  uint32_t CursorMoveTime = 0;
  // The animation frame; a negative value shows frame |value| and counts up towards 0.
  int8_t CursorFrame = 0;
  // The process clock at which the current frame became due.
  int32_t CursorFrameTime = 0;
  // Reaching this frame while NextCursor is set makes NextCursor the cursor.
  int8_t CursorSwitchFrame = 0;
  cCursor* NextCursor = nullptr;
  cHintBox* ActiveHint = nullptr;
  // The last ramp set: red black, red white, green black, green white, blue black, blue white.
  int32_t GammaLevels[6] = {0, 255, 0, 255, 0, 255};

  // The twelve device settings of the adapter in use.
  DeviceCapsRecord DeviceCaps;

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
  // Whether the texture is still on the display's list (a release of the display frees every
  // texture, so holders check before they free theirs).
  bool OwnsTexture(const cTexture* texture) const;
  // Frees the texture when the display still owns it, and forgets it either way.
  void FreeOwnedTexture(cTexture*& texture);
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
  // The textures of the world drawing, "PICTURES/flek.dds" and "PICTURES/line.dds", made by
  // display creation.
  cTexture* FlekTexture = nullptr;
  cTexture* LineTexture = nullptr;
  // One more for every presented frame; texture use records it.
  uint32_t FrameCounter = 0;

  std::unique_ptr<platform::DdDevice> DirectDraw;
  // Queried by the first render target creation.
  std::unique_ptr<platform::Direct3D> D3D;
  cSurface Primary;
  // The area under the cursor.
  cSurface CursorBackground;
  // The back buffer: its pixel-format code and callbacks are the display's format.
  RenderTarget BackBuffer;
  int32_t Width = 0;
  int32_t Height = 0;
  bool GammaAvailable = false;
  // The ramp must be set by the alternative method.
  bool GammaBuggy = false;
  // The primary surface's gamma control (owned by the primary), or null.
  platform::DdGammaControl* GammaControl = nullptr;
  // The main window's handle.
  void* gMainWindow = nullptr;
  bool FullScreen = false;
  // The largest texture tile the device takes (256 until a creation asks the device).
  int32_t MaxTextureWidth = 256;
  int32_t MaxTextureHeight = 256;
  // 10 or more gives the render target a z-buffer; lowered by creations, raised by none.
  int32_t WorldRenderLevel = 12;
  // AGP memory for texture tiles; the -G switch clears it.
  bool UseAgpMemory = true;
  // 0 undecided (the terrain drawing validates the device at first use), 1 on, 2 off.
  int32_t TerrainMultitexture = 0;
  // The terrain drawing's options: 1 redraws the whole terrain layer at every redraw; whether
  // vertex buffers are used at all; whether animated terrain (water) is animated.
  int32_t FullRedrawOption = 0;
  bool UseVertexBuffers = true;
  bool AnimatedTerrain = true;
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
