// The software DirectDraw object: cooperative level, display modes, an adapter identity of its
// own, a video-memory budget that surfaces are charged against (so that running out of video
// memory and the eviction that answers it can happen in tests), surface and flip-chain creation,
// clippers, and a hook that makes every surface lost as a lost display would.
#pragma once

#include "platform/video/ddsurface.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class DdDevice {
public:
  // The budget a new device starts with.
  static constexpr uint32_t kDefaultLocalVideoMemory = 64u << 20;
  static constexpr uint32_t kDefaultNonLocalVideoMemory = 0;

  // The default device (there is only one); fails with the adapter settings' create result.
  static HRESULT Create(std::unique_ptr<DdDevice>& out);
  // A device with the adapter settings in force now.
  DdDevice();
  ~DdDevice();
  DdDevice(const DdDevice&) = delete;
  DdDevice& operator=(const DdDevice&) = delete;

  HRESULT SetCooperativeLevel(void* window, uint32_t flags);
  uint32_t CooperativeLevel() const { return mCooperativeLevel; }

  // Full-screen modes need the exclusive level; the modes offered are those of the adapter
  // settings (800 x 600, 1024 x 768 and 1280 x 1024 at 16 or 32 bits per pixel by default).
  HRESULT SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate,
                         uint32_t flags);
  HRESULT RestoreDisplayMode();
  // The current mode (the desktop's while no mode was set), with its pixel format.
  HRESULT GetDisplayMode(SurfaceDesc& desc) const;
  const std::vector<DdDisplayMode>& DisplayModes() const { return mModes; }

  HRESULT GetDeviceIdentifier(DdDeviceIdentifier& identifier, uint32_t flags) const;
  HRESULT GetCaps(DdCaps* driverCaps, DdCaps* emulationCaps) const;
  // Local video memory for VIDEOMEMORY or LOCALVIDMEM caps, non-local for NONLOCALVIDMEM, both
  // together for TEXTURE alone.
  HRESULT GetAvailableVidMem(const DdSurfaceCaps& caps, uint32_t* total, uint32_t* free) const;

  // Surfaces of every kind the game makes: a primary (with a flip chain of one back buffer in
  // the exclusive level), off-screen plain surfaces, textures (RGB or DXT3), z-buffers, in
  // system memory or video memory. Memory caps that are not given pick video memory while the
  // budget lasts and system memory after it; DDSCAPS_VIDEOMEMORY beyond the budget is
  // DDERR_OUTOFVIDEOMEMORY. A surface without a pixel format takes the display's.
  HRESULT CreateSurface(const SurfaceDesc& desc, DdSurfacePtr& out);
  HRESULT CreateClipper(uint32_t flags, std::shared_ptr<DdClipper>& out);

  // The adapter settings the device was made with.
  const AdapterSettings& Settings() const { return mSettings; }

  // Settings of the software device for tests and tools.
  void SetVideoMemory(uint32_t local, uint32_t nonLocal);
  // The desktop's size and format, which windowed primaries have; R5G6B5, 1024 x 768 by default.
  void SetDesktop(int32_t width, int32_t height, const PixelFormatDesc& format);
  // The 16-bit format of full-screen modes: R5G6B5 by default, X1R5G5B5 to exercise that path.
  void SetFullScreen16BitFormat(const PixelFormatDesc& format);
  // Every surface of the device that exists now, in creation order; each is held while visit
  // runs and given back after it.
  void EnumSurfaces(const std::function<void(const DdSurfacePtr&)>& visit) const;
  // Makes every live surface lost, as when another program takes the display.
  void ForceSurfaceLoss();

private:
  PixelFormatDesc DisplayFormat() const;

  AdapterSettings mSettings;
  std::shared_ptr<DdMemoryBudget> mBudget;
  std::vector<DdDisplayMode> mModes;
  void* mWindow = nullptr;
  uint32_t mCooperativeLevel = 0;
  bool mModeSet = false;
  DdDisplayMode mMode;
  DdDisplayMode mDesktop{1024, 768, 16};
  PixelFormatDesc mDesktopFormat;
  PixelFormatDesc mFormat16;
  std::weak_ptr<DdSurface> mPrimary;
};

// The formats of the display and the textures.
PixelFormatDesc FormatR5G6B5();
PixelFormatDesc FormatX1R5G5B5();
PixelFormatDesc FormatR8G8B8();
PixelFormatDesc FormatX8R8G8B8();
PixelFormatDesc FormatA4R4G4B4();
PixelFormatDesc FormatA8R8G8B8();

} // namespace platform
