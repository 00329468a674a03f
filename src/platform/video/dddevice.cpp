// The software DirectDraw object.
#include "platform/video/dddevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Larger surfaces than this are refused; the game's largest is the world's back surface.
constexpr int32_t kMaxSurfaceSide = 16384;

// The adapter's identity, fixed so that the device table can match it.
constexpr uint8_t kDeviceGuid[16] = {0x6d, 0x6f, 0x6b, 0x73, 0x77, 0x72, 0x61, 0x73,
                                     0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint64_t kDriverVersion = 0x0001000100000001ull; // 1.1.0.1

} // namespace

AdapterSettings DefaultAdapterSettings() {
  AdapterSettings s;
  std::strcpy(s.identifier.driver, "swrast");
  std::strcpy(s.identifier.description, "mok software renderer");
  s.identifier.driverVersion = kDriverVersion;
  std::memcpy(s.identifier.deviceGuid, kDeviceGuid, sizeof kDeviceGuid);
  s.caps2 = DDCAPS2_PRIMARYGAMMA;
  for (DdDisplayMode size :
       {DdDisplayMode{800, 600, 0}, DdDisplayMode{1024, 768, 0}, DdDisplayMode{1280, 1024, 0}})
    for (int32_t bits : {16, 32})
      s.modes.push_back(DdDisplayMode{size.width, size.height, bits});
  s.zBufferDepths = {16, 24, 32};
  s.deviceCaps = D3dFullCaps();
  return s;
}

// One mutable instance for the whole process, built on first use. A change made through the
// reference reaches only devices constructed later, because each DdDevice copies the settings in
// its constructor.
AdapterSettings& CurrentAdapterSettings() {
  static AdapterSettings settings = DefaultAdapterSettings();
  return settings;
}

// Masks go in the order red, green, blue, alpha; an alpha of 0 leaves the spare bits to no
// channel. In R5G6B5 green has six bits, 5 to 10, and red and blue five each.
PixelFormatDesc FormatR5G6B5() { return MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0); }
PixelFormatDesc FormatX1R5G5B5() { return MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0); }
PixelFormatDesc FormatR8G8B8() { return MakeRgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0); }
PixelFormatDesc FormatX8R8G8B8() { return MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0); }
PixelFormatDesc FormatA4R4G4B4() { return MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000); }
PixelFormatDesc FormatA8R8G8B8() { return MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }

HRESULT DdDevice::Create(std::unique_ptr<DdDevice>& out) {
  out.reset();
  if (CurrentAdapterSettings().createResult != DD_OK)
    return CurrentAdapterSettings().createResult;
  out = std::make_unique<DdDevice>();
  return DD_OK;
}

DdDevice::DdDevice() : mSettings(CurrentAdapterSettings()), mBudget(std::make_shared<DdMemoryBudget>()) {
  mBudget->localTotal = kDefaultLocalVideoMemory;
  mBudget->nonLocalTotal = kDefaultNonLocalVideoMemory;
  mModes = mSettings.modes;
  mDesktopFormat = FormatR5G6B5();
  mFormat16 = FormatR5G6B5();
}

DdDevice::~DdDevice() = default;

HRESULT DdDevice::SetCooperativeLevel(void* window, uint32_t flags) {
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  // Exactly two shapes pass: exclusive with full-screen and without normal, or normal with neither
  // of the others. Zero flags are therefore refused, which lets CreateSurface read a level of 0 as
  // never set.
  if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0) || (exclusive && (flags & DDSCL_NORMAL)) ||
      (!exclusive && !(flags & DDSCL_NORMAL)))
    return DDERR_INVALIDPARAMS;
  mWindow = window;
  mCooperativeLevel = flags;
  // Leaving the exclusive level drops the full-screen mode, so that DisplayFormat and new
  // primaries follow the desktop again.
  if (!exclusive)
    mModeSet = false;
  return DD_OK;
}

// The refresh rate and flags are ignored, and a refused call leaves the mode in force as it was.
HRESULT DdDevice::SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t, uint32_t) {
  if (!(mCooperativeLevel & DDSCL_EXCLUSIVE))
    return DDERR_NOEXCLUSIVEMODE;
  const bool offered = std::any_of(mModes.begin(), mModes.end(), [&](const DdDisplayMode& m) {
    return m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel;
  });
  if (!offered)
    return DDERR_INVALIDMODE;
  mMode = DdDisplayMode{width, height, bitsPerPixel};
  mModeSet = true;
  return DD_OK;
}

HRESULT DdDevice::RestoreDisplayMode() {
  mModeSet = false;
  return DD_OK;
}

// The format of every primary, and of any other surface but a z-buffer whose description names
// none. A set mode that is not 16 bits deep gets X8R8G8B8.
PixelFormatDesc DdDevice::DisplayFormat() const {
  if (!mModeSet)
    return mDesktopFormat;
  return mMode.bitsPerPixel == 16 ? mFormat16 : FormatX8R8G8B8();
}

HRESULT DdDevice::GetDisplayMode(SurfaceDesc& desc) const {
  desc = SurfaceDesc{};
  const DdDisplayMode& mode = mModeSet ? mMode : mDesktop;
  desc.flags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.width = static_cast<uint32_t>(mode.width);
  desc.height = static_cast<uint32_t>(mode.height);
  desc.pixelFormat = DisplayFormat();
  SurfaceBytes(mode.width, mode.height, desc.pixelFormat, &desc.pitch);
  return DD_OK;
}

HRESULT DdDevice::GetDeviceIdentifier(DdDeviceIdentifier& identifier, uint32_t) const {
  identifier = mSettings.identifier;
  return DD_OK;
}

HRESULT DdDevice::GetCaps(DdCaps* driverCaps, DdCaps* emulationCaps) const {
  if (driverCaps != nullptr) {
    *driverCaps = DdCaps{};
    driverCaps->caps2 = mSettings.caps2;
    driverCaps->vidMemTotal = static_cast<uint32_t>(mBudget->localTotal);
    driverCaps->vidMemFree = static_cast<uint32_t>(mBudget->localTotal - mBudget->localUsed);
  }
  if (emulationCaps != nullptr)
    *emulationCaps = DdCaps{};
  return DD_OK;
}

HRESULT DdDevice::GetAvailableVidMem(const DdSurfaceCaps& caps, uint32_t* total, uint32_t* free) const {
  uint64_t all = 0, left = 0;
  const DdMemoryBudget& b = *mBudget;
  // The order of the tests decides mixed caps: VIDEOMEMORY with TEXTURE counts local memory alone,
  // and the sum is given only when no kind of video memory is named.
  if (caps.caps & DDSCAPS_NONLOCALVIDMEM) {
    all = b.nonLocalTotal;
    left = b.nonLocalTotal - b.nonLocalUsed;
  } else if (caps.caps & (DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY)) {
    all = b.localTotal;
    left = b.localTotal - b.localUsed;
  } else if (caps.caps & DDSCAPS_TEXTURE) {
    all = b.localTotal + b.nonLocalTotal;
    left = all - b.localUsed - b.nonLocalUsed;
  } else {
    return DDERR_INVALIDCAPS;
  }
  // Sums are made in 64 bits and capped for the 32-bit result: 3 GiB local plus 2 GiB non-local
  // would wrap to 1 GiB, but is reported as 0xFFFFFFFF.
  if (total)
    *total = static_cast<uint32_t>(std::min<uint64_t>(all, 0xFFFFFFFFu));
  if (free)
    *free = static_cast<uint32_t>(std::min<uint64_t>(left, 0xFFFFFFFFu));
  return DD_OK;
}

HRESULT DdDevice::CreateClipper(uint32_t, std::shared_ptr<DdClipper>& out) {
  out = std::make_shared<DdClipper>();
  return DD_OK;
}

void DdDevice::SetVideoMemory(uint32_t local, uint32_t nonLocal) {
  mBudget->localTotal = local;
  mBudget->nonLocalTotal = nonLocal;
}

void DdDevice::SetDesktop(int32_t width, int32_t height, const PixelFormatDesc& format) {
  mDesktop = DdDisplayMode{width, height, static_cast<int32_t>(format.rgbBitCount)};
  mDesktopFormat = format;
}

// Takes effect at the next DisplayFormat call, even in a mode already set; existing surfaces keep
// the format they were made with.
void DdDevice::SetFullScreen16BitFormat(const PixelFormatDesc& format) { mFormat16 = format; }

void DdDevice::EnumSurfaces(const std::function<void(const DdSurfacePtr&)>& visit) const {
  // A copy of the list, so that a visit that makes or frees surfaces cannot disturb the walk: a
  // surface freed by an earlier visit is passed by, one made by a visit is not visited.
  std::vector<std::weak_ptr<DdSurface>> surfaces;
  for (DdSurface* s = mBudget->firstSurface; s != nullptr; s = s->NextOnDevice())
    surfaces.push_back(s->weak_from_this());
  for (const auto& weak : surfaces)
    if (DdSurfacePtr surface = weak.lock())
      visit(surface);
}

// The list is walked directly, unlike in EnumSurfaces, because MarkLost only sets a flag and
// cannot add or free a surface. Back buffers and system-memory surfaces are on the list and are
// lost too.
void DdDevice::ForceSurfaceLoss() {
  for (DdSurface* s = mBudget->firstSurface; s != nullptr; s = s->NextOnDevice())
    s->MarkLost();
}

// Works in four steps: settle size and format, price the surface, choose its memory, then build
// it. The checks all come before the build, so a call they refuse charges nothing and leaves out
// null.
HRESULT DdDevice::CreateSurface(const SurfaceDesc& desc, DdSurfacePtr& out) {
  out.reset();
  if (mCooperativeLevel == 0)
    return DDERR_NOCOOPERATIVELEVELSET;
  if (desc.size != sizeof(SurfaceDesc) || !(desc.flags & DDSD_CAPS))
    return DDERR_INVALIDPARAMS;
  DdSurfaceCaps caps = desc.caps;
  const bool primary = (caps.caps & DDSCAPS_PRIMARYSURFACE) != 0;
  const bool flipChain = primary && (caps.caps & DDSCAPS_FLIP);

  int32_t width, height;
  PixelFormatDesc format = DisplayFormat();
  if (primary) {
    // mPrimary is a weak reference, so a new primary is allowed as soon as the last owner of the
    // old one lets go.
    if (!mPrimary.expired())
      return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (flipChain && (!(mCooperativeLevel & DDSCL_EXCLUSIVE) || !(desc.flags & DDSD_BACKBUFFERCOUNT) ||
                      desc.backBufferCount != 1))
      return flipChain && !(mCooperativeLevel & DDSCL_EXCLUSIVE) ? DDERR_NOEXCLUSIVEMODE
                                                                 : DDERR_INVALIDPARAMS;
    const DdDisplayMode& mode = mModeSet ? mMode : mDesktop;
    width = mode.width;
    height = mode.height;
  } else {
    if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
      return DDERR_INVALIDPARAMS;
    width = static_cast<int32_t>(desc.width);
    height = static_cast<int32_t>(desc.height);
    // The unsigned originals are tested, not the signed copies: 0xFFFFFFFF would become -1 in the
    // copy and slip under an upper limit.
    if (desc.width == 0 || desc.height == 0 || desc.width > kMaxSurfaceSide || desc.height > kMaxSurfaceSide)
      return DDERR_INVALIDPARAMS;
    if (caps.caps & DDSCAPS_ZBUFFER) {
      if (!(desc.flags & DDSD_PIXELFORMAT) || !(desc.pixelFormat.flags & DDPF_ZBUFFER))
        return DDERR_INVALIDPIXELFORMAT;
      format = desc.pixelFormat;
    } else if (desc.flags & DDSD_PIXELFORMAT) {
      format = desc.pixelFormat;
    }
  }
  int32_t pitch = 0;
  const uint64_t bytes = SurfaceBytes(width, height, format, &pitch);
  if (bytes == 0)
    return DDERR_INVALIDPIXELFORMAT;
  // Both buffers of a chain are priced together, so that they land in the same kind of memory. At
  // 1024 x 768 and 16 bits one buffer is 2048 * 768 = 1572864 bytes and the chain 3145728.
  const uint64_t chainBytes = flipChain ? bytes * 2 : bytes;

  // Where the memory comes from.
  DdMemoryBudget& b = *mBudget;
  const bool localFits = b.localUsed + chainBytes <= b.localTotal;
  const bool nonLocalFits = b.nonLocalUsed + chainBytes <= b.nonLocalTotal;
  DdMemoryKind memory;
  if (caps.caps & DDSCAPS_SYSTEMMEMORY) {
    if (caps.caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM))
      return DDERR_INVALIDCAPS;
    memory = DdMemoryKind::System;
  } else if (caps.caps & DDSCAPS_NONLOCALVIDMEM) {
    if (!nonLocalFits)
      return DDERR_OUTOFVIDEOMEMORY;
    memory = DdMemoryKind::NonLocal;
  } else if (caps.caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM)) {
    // A texture asked for in video memory without naming which kind may spill into non-local
    // memory; naming local memory rules that out.
    const bool agpAllowed = (caps.caps & DDSCAPS_TEXTURE) && !(caps.caps & DDSCAPS_LOCALVIDMEM);
    if (localFits)
      memory = DdMemoryKind::Local;
    else if (agpAllowed && nonLocalFits)
      memory = DdMemoryKind::NonLocal;
    else
      return DDERR_OUTOFVIDEOMEMORY;
  } else {
    // With no memory cap the fallback is system memory, never non-local, and creation does not
    // fail for want of budget.
    memory = localFits ? DdMemoryKind::Local : DdMemoryKind::System;
  }
  // The requested memory caps are replaced by where the surface really lives, so GetCaps and
  // GetSurfaceDesc report the outcome and not the wish.
  caps.caps &= ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM);
  if (memory == DdMemoryKind::System)
    caps.caps |= DDSCAPS_SYSTEMMEMORY;
  else
    caps.caps |=
        DDSCAPS_VIDEOMEMORY | (memory == DdMemoryKind::Local ? DDSCAPS_LOCALVIDMEM : DDSCAPS_NONLOCALVIDMEM);

  // If the back buffer cannot be allocated, unwinding destroys the front one, whose destructor
  // leaves the list and returns its bytes. out and mPrimary are assigned only after both exist.
  try {
    DdSurfaceCaps frontCaps = caps;
    if (flipChain)
      frontCaps.caps |= DDSCAPS_FRONTBUFFER;
    // Each joins the device's list of surfaces as it is made.
    auto surface = std::make_shared<DdSurface>(mBudget, width, height, format, frontCaps, memory);
    if (flipChain) {
      DdSurfaceCaps backCaps = caps;
      // Without the primary flag the back buffer's constructor makes no gamma control for it.
      backCaps.caps = (backCaps.caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
      auto back = std::make_shared<DdSurface>(mBudget, width, height, format, backCaps, memory);
      surface->AttachBackBuffer(std::move(back));
    }
    if (primary) {
      surface->SetGammaBehaviour(mSettings.gamma);
      mPrimary = surface;
    }

    out = std::move(surface);
  } catch (const std::bad_alloc&) {
    return DDERR_OUTOFMEMORY;
  }
  return DD_OK;
}

} // namespace platform
