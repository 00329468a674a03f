// The DirectDraw 7 subset the graphics code speaks: result codes, flags, rectangles and the
// pixel-format and surface descriptions. The two descriptions are byte-exact to the layouts
// that surface files store ("DDS " files hold the 124-byte surface description after the magic),
// and are moved to and from files field by field with StoreSurfaceDesc / LoadSurfaceDesc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT MakeDdResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_INVALIDCAPS = MakeDdResult(100);
inline constexpr HRESULT DDERR_INVALIDMODE = MakeDdResult(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdResult(130);
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDdResult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = MakeDdResult(150);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDdResult(212);
inline constexpr HRESULT DDERR_NOCOLORKEY = MakeDdResult(215);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDdResult(225);
inline constexpr HRESULT DDERR_NOTFOUND = MakeDdResult(255);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdResult(380);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDdResult(410);
inline constexpr HRESULT DDERR_SURFACEBUSY = MakeDdResult(430);
inline constexpr HRESULT DDERR_SURFACELOST = MakeDdResult(450);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDdResult(460);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDdResult(540);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDdResult(564);
inline constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDdResult(574);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDdResult(582);
inline constexpr HRESULT DDERR_NOTLOCKED = MakeDdResult(584);
inline constexpr HRESULT DDERR_WRONGMODE = MakeDdResult(587);

// The name of a result code ("DDERR_SURFACELOST"), or null when the code has none.
const char* DxResultName(HRESULT result);

// Surface description flags: which fields of a SurfaceDesc are valid.
inline constexpr uint32_t DDSD_CAPS = 0x1;
inline constexpr uint32_t DDSD_HEIGHT = 0x2;
inline constexpr uint32_t DDSD_WIDTH = 0x4;
inline constexpr uint32_t DDSD_PITCH = 0x8;
inline constexpr uint32_t DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr uint32_t DDSD_LPSURFACE = 0x800;
inline constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
inline constexpr uint32_t DDSD_CKSRCBLT = 0x10000;
inline constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
inline constexpr uint32_t DDSD_TEXTURESTAGE = 0x100000;

// Surface capabilities.
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
inline constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
inline constexpr uint32_t DDSCAPS_FLIP = 0x10;
inline constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
inline constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
inline constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
inline constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
inline constexpr uint32_t DDSCAPS_3DDEVICE = 0x2000;
inline constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;
inline constexpr uint32_t DDSCAPS_NONLOCALVIDMEM = 0x8000000;
inline constexpr uint32_t DDSCAPS_LOCALVIDMEM = 0x10000000;

// Pixel-format flags.
inline constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
inline constexpr uint32_t DDPF_FOURCC = 0x4;
inline constexpr uint32_t DDPF_RGB = 0x40;
inline constexpr uint32_t DDPF_ZBUFFER = 0x400;

// Blit, fast-blit, lock, colour-key, cooperative-level, flip and capability flags.
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDBLT_KEYSRC = 0x8000;
inline constexpr uint32_t DDBLT_WAIT = 0x1000000;
inline constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
inline constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
inline constexpr uint32_t DDBLTFAST_DESTCOLORKEY = 0x2;
inline constexpr uint32_t DDBLTFAST_WAIT = 0x10;
inline constexpr uint32_t DDLOCK_WAIT = 0x1;
inline constexpr uint32_t DDLOCK_READONLY = 0x10;
inline constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
inline constexpr uint32_t DDLOCK_NOSYSLOCK = 0x800;
inline constexpr uint32_t DDCKEY_SRCBLT = 0x8;
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;
inline constexpr uint32_t DDSCL_NORMAL = 0x8;
inline constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
inline constexpr uint32_t DDSCL_FPUPRESERVE = 0x1000;
inline constexpr uint32_t DDFLIP_WAIT = 0x1;
inline constexpr uint32_t DDCAPS2_PRIMARYGAMMA = 0x20000;

// The four-character code of DXT3-compressed texture surfaces.
inline constexpr uint32_t kFourCcDxt3 = 0x33545844u; // "DXT3"

struct DdRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct DdColorKey {
  uint32_t low = 0;
  uint32_t high = 0;
};

// The 32-byte pixel format. For a z-buffer the bit count holds the depth and the red mask the
// depth mask.
struct PixelFormatDesc {
  uint32_t size = 32;
  uint32_t flags = 0;
  uint32_t fourCC = 0;
  uint32_t rgbBitCount = 0;
  uint32_t rBitMask = 0;
  uint32_t gBitMask = 0;
  uint32_t bBitMask = 0;
  uint32_t aBitMask = 0;
};
static_assert(sizeof(PixelFormatDesc) == 32);

// An RGB format with the given bit count and masks (DDPF_ALPHAPIXELS when there is an alpha mask).
PixelFormatDesc MakeRgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
PixelFormatDesc MakeFourCcFormat(uint32_t fourCC);
PixelFormatDesc MakeZBufferFormat(uint32_t depthBits);
// Same bit count, flags, code and masks: blits move pixels only between equal formats.
bool SameFormat(const PixelFormatDesc& a, const PixelFormatDesc& b);
// Bytes per pixel of an uncompressed format: 1 to 4; 0 for a compressed one.
uint32_t BytesPerPixel(const PixelFormatDesc& format);

struct DdSurfaceCaps {
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t caps4 = 0;
};

// The 124-byte surface description. The surface address of the original layout is a 32-bit
// word here; a lock leaves it 0 and hands the real address over in SurfaceLock::bits.
struct SurfaceDesc {
  uint32_t size = 124;
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  int32_t pitch = 0; // or the linear size of a compressed surface
  uint32_t backBufferCount = 0;
  uint32_t refreshRate = 0;
  uint32_t alphaBitDepth = 0;
  uint32_t reserved = 0;
  uint32_t surfaceAddress = 0;
  DdColorKey ckDestOverlay;
  DdColorKey ckDestBlt;
  DdColorKey ckSrcOverlay;
  DdColorKey ckSrcBlt;
  PixelFormatDesc pixelFormat;
  DdSurfaceCaps caps;
  uint32_t textureStage = 0;
};
static_assert(sizeof(SurfaceDesc) == 124);
// The offsets that surface files write and read ("DDS " files put the description at +4).
static_assert(offsetof(SurfaceDesc, height) == 8 && offsetof(SurfaceDesc, width) == 12);
static_assert(offsetof(SurfaceDesc, pitch) == 16 && offsetof(SurfaceDesc, surfaceAddress) == 36);
static_assert(offsetof(SurfaceDesc, ckSrcBlt) == 64 && offsetof(SurfaceDesc, pixelFormat) == 72);
static_assert(offsetof(SurfaceDesc, pixelFormat) + offsetof(PixelFormatDesc, flags) == 76);
static_assert(offsetof(SurfaceDesc, pixelFormat) + offsetof(PixelFormatDesc, fourCC) == 80);
static_assert(offsetof(SurfaceDesc, pixelFormat) + offsetof(PixelFormatDesc, rgbBitCount) == 84);
static_assert(offsetof(SurfaceDesc, pixelFormat) + offsetof(PixelFormatDesc, aBitMask) == 100);
static_assert(offsetof(SurfaceDesc, caps) == 104 && offsetof(SurfaceDesc, textureStage) == 120);
static_assert(offsetof(SurfaceDesc, caps) + offsetof(DdSurfaceCaps, caps3) == 112);

inline constexpr size_t kSurfaceDescBytes = 124;
// Writes the description as 124 little-endian bytes, and reads it back.
void StoreSurfaceDesc(const SurfaceDesc& desc, uint8_t* out);
SurfaceDesc LoadSurfaceDesc(const uint8_t* in);

// What a lock gives: the description of the surface and the address of the locked rectangle's
// first pixel, rows pitch bytes apart. Rasterisers write through bits directly.
struct SurfaceLock {
  SurfaceDesc desc;
  uint8_t* bits = nullptr;
};

// Colour fill value of a blit.
struct DdBltFx {
  uint32_t fillColor = 0;
};

// A gamma ramp: 256 levels per channel.
struct DdGammaRamp {
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};

struct DdCaps {
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t vidMemTotal = 0;
  uint32_t vidMemFree = 0;
};

// The identity of the display adapter.
struct DdDeviceIdentifier {
  char driver[512] = {};
  char description[512] = {};
  uint64_t driverVersion = 0; // product, version, sub-version, build: 16 bits each, high to low
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t subSysId = 0;
  uint32_t revision = 0;
  uint8_t deviceGuid[16] = {};
  uint32_t whqlLevel = 0;
};

} // namespace platform
