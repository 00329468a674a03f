// Surfaces and pixel formats: the pixel-format codes and conversions, raw pixel access, the
// 16-colour table, creation from the display's pools, the live list, fills, blits and locks.
#include "directx/surface.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "utils/appservices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using platform::DdRect;
using platform::SurfaceLock;

namespace {

// Converts colours between 8-bit channels and packed pixels, and manages surfaces through
// creation, drawing, release and restoring. A format code picks one of the pack functions;
// SetupCallbacks stores it in the surface's toColor, and colorToRGB goes the other way. Create
// takes a spare surface from the display's pools when the size matches and Release gives it back,
// while Link and Unlink keep the surface in the display's live list. The per-pixel methods lock
// the surface, read, unpack, change and repack each pixel, then unlock.
uint32_t Pack565(uint32_t r, uint32_t g, uint32_t b, uint32_t) {
  return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3);
}
// Keeps the top 5 bits of each channel and ignores alpha. Red 255, green 128, blue 0 gives 0x7C00
// | 0x0200 = 0x7E00.
uint32_t Pack555(uint32_t r, uint32_t g, uint32_t b, uint32_t) {
  return ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | ((b & 0xFF) >> 3);
}
// Serves both the 24-bit and the 32-bit format without alpha, so the top byte is 0.
uint32_t Pack888(uint32_t r, uint32_t g, uint32_t b, uint32_t) {
  return ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Keeps the top 4 bits of each channel. Alpha 255, red 0x80, green 0x40, blue 0x20 gives 0xF842.
uint32_t Pack4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return ((a & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | ((b & 0xFF) >> 4);
}
uint32_t Pack8888(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Returns null for an unknown code instead of reporting it, so that each caller can raise its own
// message. A new format needs a case here as well as in colorToRGB and PixelFormatOfCode.
ToColorFunction PackFunction(int32_t code) {
  switch (code) {
  case kPixelFormatR5G6B5:
    return Pack565;
  case kPixelFormatX1R5G5B5:
    return Pack555;
  case kPixelFormatR8G8B8:
  case kPixelFormatX8R8G8B8:
    return Pack888;
  case kPixelFormatA4R4G4B4:
    return Pack4444;
  case kPixelFormatA8R8G8B8:
    return Pack8888;
  default:
    return nullptr;
  }
}

// format must contain exactly one integer conversion. Text beyond 127 characters is cut off.
void FatalWithCode(const char* format, int32_t code) {
  char text[128];
  std::snprintf(text, sizeof text, format, code);
  FatalError(text);
}

// A 5- or 6-bit field widened to 8 bits by repeating its low bits.
uint8_t Widen5(uint32_t f) { return static_cast<uint8_t>((f << 3) | (f & 7)); }
uint8_t Widen6(uint32_t f) { return static_cast<uint8_t>((f << 2) | (f & 3)); }

// Takes a signed value because sums and differences of channels leave the byte range: 30 - 50
// becomes 0 and 200 + 100 becomes 255.
uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A double or float quotient truncated toward zero into the 32-bit range (0 when not a number).
int32_t TruncateToInt(double value) {
  // Converting a value outside the int range is undefined in C++, so these cases are settled
  // before the cast. Not-a-number comes first because it fails both comparisons below and would
  // reach the cast.
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Takes over the surface and puts it on top of the stack. There is no bounds test here: the caller
// must have checked that the count is below the number of slots.
void Store(cDisplay::SparePool& pool, platform::DdSurfacePtr spare) {
  pool.slots[pool.count++] = std::move(spare);
}

} // namespace

// Entries are stored blue, green, red, and PaletteColor swaps them when packing. Entry 1, {168, 0,
// 0}, is therefore a dark blue.
const uint8_t Palette16[16][3] = {
    {0, 0, 0},     {168, 0, 0},     {0, 168, 0},    {168, 168, 0},   {0, 0, 168},   {168, 0, 168},
    {0, 84, 168},  {168, 168, 168}, {84, 84, 84},   {255, 84, 84},   {84, 255, 84}, {255, 255, 84},
    {84, 84, 255}, {255, 84, 255},  {84, 255, 255}, {255, 255, 255},
};

// Recognises a format from its channel masks. For the 16-bit layouts the masks suffice and the bit
// count is not looked at; an unknown combination gives kPixelFormatNone.
int32_t PixelFormatFromMasks(platform::PixelFormatDesc f) {
  const uint32_t r = f.rBitMask, g = f.gBitMask, b = f.bBitMask, a = f.aBitMask;
  if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0)
    return kPixelFormatR5G6B5;
  if (r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000)
    return kPixelFormatA4R4G4B4;
  if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0)
    return kPixelFormatX1R5G5B5;
  // Three formats share these colour masks, so the bit count and the alpha mask have to tell them
  // apart.
  if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    if (f.rgbBitCount == 24 && a == 0)
      return kPixelFormatR8G8B8;
    if (f.rgbBitCount == 32 && a == 0)
      return kPixelFormatX8R8G8B8;
    if (f.rgbBitCount == 32 && a == 0xFF000000u)
      return kPixelFormatA8R8G8B8;
  }
  return kPixelFormatNone;
}

// The reverse of PixelFormatFromMasks. An unknown code gives a default description rather than an
// error.
platform::PixelFormatDesc PixelFormatOfCode(int32_t code) {
  switch (code) {
  case kPixelFormatR5G6B5:
    return platform::FormatR5G6B5();
  case kPixelFormatX1R5G5B5:
    return platform::FormatX1R5G5B5();
  case kPixelFormatR8G8B8:
    return platform::FormatR8G8B8();
  case kPixelFormatX8R8G8B8:
    return platform::FormatX8R8G8B8();
  case kPixelFormatA4R4G4B4:
    return platform::FormatA4R4G4B4();
  case kPixelFormatA8R8G8B8:
    return platform::FormatA8R8G8B8();
  default:
    return platform::PixelFormatDesc{};
  }
}

// Takes the place of a pack function in toColor when a surface has no valid format or has been
// released, so a call through the pointer reports an error instead of jumping to null.
uint32_t InvalidFormatColor(uint32_t, uint32_t, uint32_t, uint32_t) {
  FatalError("surface rGBToColor unown PixelFormat");
  return 0;
}

// Must run again whenever pixelFormat changes, since toColor is not derived from it at the time of
// the call. The fallback is stored before the error is reported.
void SetupCallbacks(cSurface* surface) {
  if (ToColorFunction pack = PackFunction(surface->pixelFormat)) {
    surface->toColor = pack;
    return;
  }
  surface->toColor = InvalidFormatColor;
  FatalWithCode("surface SetupCallbacks unknown PixelFormat=%d", surface->pixelFormat);
}

uint32_t rGBToColor(int32_t code, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  if (ToColorFunction pack = PackFunction(code))
    return pack(r, g, b, a);
  FatalWithCode("surface rGBToColor unown PixelFormat=%d", code);
  return 0;
}

// Unpacks a pixel to 8-bit channels. Any output pointer may be null; formats without alpha report
// 255. For an unknown code the outputs are not written, so callers that must have a value set one
// beforehand.
void colorToRGB(int32_t code, uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
  uint8_t c[4];
  switch (code) {
  case kPixelFormatR5G6B5:
    c[0] = Widen5((pixel >> 11) & 0x1F);
    c[1] = Widen6((pixel >> 5) & 0x3F);
    c[2] = Widen5(pixel & 0x1F);
    c[3] = 255;
    break;
  case kPixelFormatX1R5G5B5:
    c[0] = Widen5((pixel >> 10) & 0x1F);
    c[1] = Widen5((pixel >> 5) & 0x1F);
    c[2] = Widen5(pixel & 0x1F);
    c[3] = 255;
    break;
  case kPixelFormatR8G8B8:
  case kPixelFormatX8R8G8B8:
    c[0] = static_cast<uint8_t>(pixel >> 16);
    c[1] = static_cast<uint8_t>(pixel >> 8);
    c[2] = static_cast<uint8_t>(pixel);
    c[3] = 255;
    break;
  case kPixelFormatA4R4G4B4:
    // Multiplying by 17 copies the 4 bits into both halves of the byte: 0x8 becomes 0x88 and 0xF
    // becomes 0xFF, so the full range is reached.
    c[0] = static_cast<uint8_t>(((pixel >> 8) & 0xF) * 17);
    c[1] = static_cast<uint8_t>(((pixel >> 4) & 0xF) * 17);
    c[2] = static_cast<uint8_t>((pixel & 0xF) * 17);
    c[3] = static_cast<uint8_t>(((pixel >> 12) & 0xF) * 17);
    break;
  case kPixelFormatA8R8G8B8:
    c[0] = static_cast<uint8_t>(pixel >> 16);
    c[1] = static_cast<uint8_t>(pixel >> 8);
    c[2] = static_cast<uint8_t>(pixel);
    c[3] = static_cast<uint8_t>(pixel >> 24);
    break;
  default:
    FatalWithCode("surface colorToRGB unown PixelFormat=%d", code);
    return;
  }
  if (r)
    *r = c[0];
  if (g)
    *g = c[1];
  if (b)
    *b = c[2];
  if (a)
    *a = c[3];
}

// Needs a locked surface and coordinates inside it; nothing is checked here. Rows are found
// through the pitch, which can be larger than the width times the pixel size.
uint32_t GetPixel(const SurfaceLock& desc, int32_t x, int32_t y) {
  const uint32_t bits = desc.desc.pixelFormat.rgbBitCount;
  const uint8_t* base = desc.bits;
  const ptrdiff_t row = static_cast<ptrdiff_t>(desc.desc.pitch) * y;
  if (bits <= 8)
    return base[row + x];
  if (bits <= 16) {
    uint16_t v;
    // Copying the bytes avoids reading through a pointer that may not be aligned for the type.
    std::memcpy(&v, base + row + 2 * static_cast<ptrdiff_t>(x), 2);
    return v;
  }
  if (bits <= 24) {
    const uint8_t* p = base + row + 3 * static_cast<ptrdiff_t>(x);
    // 24-bit pixels are stored low byte first, so blue comes before green and red.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  }
  uint32_t v;
  std::memcpy(&v, base + row + 4 * static_cast<ptrdiff_t>(x), 4);
  // The raw read drops the top byte, so an A8R8G8B8 pixel comes back with alpha 0.
  return v & 0x00FFFFFFu;
}

// The counterpart of GetPixel, with the same need for a lock and valid coordinates. A 32-bit write
// stores all four bytes, top byte included, and a depth above 32 writes nothing.
void PutPixel(const SurfaceLock& desc, int32_t x, int32_t y, uint32_t value) {
  const uint32_t bits = desc.desc.pixelFormat.rgbBitCount;
  uint8_t* base = desc.bits;
  const ptrdiff_t row = static_cast<ptrdiff_t>(desc.desc.pitch) * y;
  if (bits <= 8) {
    base[row + x] = static_cast<uint8_t>(value);
  } else if (bits <= 16) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(base + row + 2 * static_cast<ptrdiff_t>(x), &v, 2);
  } else if (bits <= 24) {
    uint8_t* p = base + row + 3 * static_cast<ptrdiff_t>(x);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
  } else if (bits <= 32) {
    std::memcpy(base + row + 4 * static_cast<ptrdiff_t>(x), &value, 4);
  }
}

// Adds signed amounts to the channels of one pixel and holds each result within 0 to 255: red 250
// with dr = 20 becomes 255. The pixel is written back with alpha 255.
void AddToPixel(const SurfaceLock& desc, int32_t x, int32_t y, int32_t code, int32_t dr, int32_t dg,
                int32_t db) {
  uint8_t r = 0, g = 0, b = 0;
  colorToRGB(code, GetPixel(desc, x, y), &r, &g, &b, nullptr);
  PutPixel(desc, x, y, rGBToColor(code, Clamp255(r + dr), Clamp255(g + dg), Clamp255(b + db), 255));
}

// color must already be packed in the surface's own format. A null rect fills the whole surface.
HRESULT FillSurfaceColor(platform::DdSurface* surface, uint32_t color, const DdRect* rect) {
  if (surface == nullptr)
    return platform::DDERR_INVALIDOBJECT;
  platform::DdBltFx fx;
  fx.fillColor = color;
  return surface->Blt(rect, nullptr, nullptr, platform::DDBLT_COLORFILL | platform::DDBLT_WAIT, &fx);
}

// The low and high end of the key range are the same, so exactly one colour is transparent when
// this surface is the source of a keyed blit.
HRESULT SetSurfaceColorKey(platform::DdSurface* surface, uint32_t key) {
  if (surface == nullptr)
    return platform::DDERR_INVALIDOBJECT;
  const platform::DdColorKey ck{key, key};
  return surface->SetColorKey(platform::DDCKEY_SRCBLT, &ck);
}

// ---- cSurface: construction, live list, creation and release ----

void cSurface::Link() {
  // A head without a next entry means the list is not set up, and the surface then stays outside
  // it. Otherwise it goes in right behind the head. The surface must not be linked already, which
  // is why the creating methods call Unlink first.
  cSurface& head = gDisplay.LiveSurfaces;
  if (head.nextLive == nullptr)
    return;
  prevLive = &head;
  // The old first entry has to be read and its back link changed before head.nextLive is
  // overwritten, or the rest of the list would be lost.
  nextLive = head.nextLive;
  head.nextLive->prevLive = this;
  head.nextLive = this;
}

// May be called on a surface that is not linked: both links are null then, and nothing happens.
void cSurface::Unlink() {
  if (prevLive)
    prevLive->nextLive = nextLive;
  if (nextLive)
    nextLive->prevLive = prevLive;
  prevLive = nextLive = nullptr;
}

// Creates a surface in the back buffer's format, reusing a spare one if the size equals one of the
// two standard sizes. A standard size of 0 by 0 counts as not set. If both sizes match, the second
// wins.
HRESULT cSurface::Create(int32_t w, int32_t h) {
  poolIndex = 0;
  for (int i = 0; i < 2; ++i)
    if ((gDisplay.StandardSurfaceWidth[i] != 0 || gDisplay.StandardSurfaceHeight[i] != 0) &&
        w == gDisplay.StandardSurfaceWidth[i] && h == gDisplay.StandardSurfaceHeight[i])
      poolIndex = i + 1;
  if (poolIndex != 0) {
    Unlink();
    cDisplay::SparePool& pool = gDisplay.SurfacePool[poolIndex - 1];
    if (pool.count > 0) {
      --pool.count;
      // A reused surface keeps whatever pixels it held, as nothing clears it here. The fields are
      // set just as CreateWithCaps sets them, so both routes leave the same state.
      surface = std::move(pool.slots[pool.count]);
      caps = platform::DDSCAPS_OFFSCREENPLAIN;
      clip = DdRect{0, 0, w, h};
      width = w;
      height = h;
      colorKey = -1;
      pixelFormat = gDisplay.BackBuffer.pixelFormat;
      SetupCallbacks(this);
      Link();
      return platform::DD_OK;
    }
  }
  // With an empty pool poolIndex keeps its value, so a surface newly made here still goes into the
  // pool when it is released.
  return CreateWithCaps(w, h, platform::DDSCAPS_OFFSCREENPLAIN, false);
}

// Size, clip, key and format are recorded even when the creation fails; surface being null is then
// the sign of failure, and the object is not linked. noLink keeps a successful one out of the live
// list as well.
HRESULT cSurface::CreateWithCaps(int32_t w, int32_t h, uint32_t newCaps, bool noLink) {
  Unlink();
  caps = newCaps;
  HRESULT hr = platform::DD_OK;
  surface = gDisplay.CreateSurface(w, h, newCaps, &hr);
  clip = DdRect{0, 0, w, h};
  width = w;
  height = h;
  colorKey = -1;
  pixelFormat = gDisplay.BackBuffer.pixelFormat;
  SetupCallbacks(this);
  if (surface && !noLink)
    Link();
  return LogDxError(hr, kSurfaceSource, __LINE__);
}

// Differs from CreateWithCaps in taking the format from the caller, so toColor follows that code
// and not the back buffer.
HRESULT cSurface::CreateWithFormat(int32_t w, int32_t h, int32_t code, bool noLink) {
  Unlink();
  caps = platform::DDSCAPS_OFFSCREENPLAIN;
  HRESULT hr = platform::DD_OK;
  surface = gDisplay.CreateSurfaceWithFormat(w, h, code, caps, &hr);
  clip = DdRect{0, 0, w, h};
  width = w;
  height = h;
  colorKey = -1;
  pixelFormat = code;
  SetupCallbacks(this);
  if (surface && !noLink)
    Link();
  return LogDxError(hr, kSurfaceSource, __LINE__);
}

// Drops the restore callback and its argument even when there is no surface. A second call does
// nothing more.
void cSurface::Release() {
  restoreArg1.reset();
  restore = nullptr;
  if (surface) {
    Unlink();
    if (poolIndex == 1 || poolIndex == 2) {
      cDisplay::SparePool& pool = gDisplay.SurfacePool[poolIndex - 1];
      if (pool.count < cDisplay::kSurfacePoolSlots) {
        // Create hands out pooled surfaces by size alone, without looking at them again, so one
        // with other dimensions must not enter the pool.
        if (surface->Width() != gDisplay.StandardSurfaceWidth[poolIndex - 1] ||
            surface->Height() != gDisplay.StandardSurfaceHeight[poolIndex - 1])
          CrashSave();
        Store(pool, std::move(surface));
      }
    }
    // A surface that went into the pool has been moved out by now, so this lets go of one that the
    // pool had no room for or that never belonged to it.
    surface.reset();
    poolIndex = 0;
    toColor = InvalidFormatColor;
  }
}

// ---- colour key, locks, pixels ----

HRESULT cSurface::SetColorKey(int32_t key) {
  if (!surface)
    return platform::DD_OK;
  // A negative key means no key: it is recorded, the surface itself is not told, and E_FAIL is
  // returned. Blits test colorKey >= 0, so they copy such a source without transparency.
  colorKey = key;
  if (key < 0)
    return platform::E_FAIL;
  const platform::DdColorKey ck{static_cast<uint32_t>(key), static_cast<uint32_t>(key)};
  return LogDxError(surface->SetColorKey(platform::DDCKEY_SRCBLT, &ck), kSurfaceSource, __LINE__);
}

// Locks the surface or a part of it. Without a descriptor from the caller a local one is used,
// which locks but hands back no pixel address. Every successful Lock needs an Unlock.
HRESULT cSurface::Lock(SurfaceLock* desc, const DdRect* rect) {
  if (!surface)
    return platform::DDERR_INVALIDOBJECT;
  SurfaceLock local;
  SurfaceLock& target = desc ? *desc : local;
  target = SurfaceLock{};
  // DirectDraw requires the size field to be filled in before the call, so it follows the reset of
  // the structure.
  target.desc.size = sizeof(platform::SurfaceDesc);
  return LogDxError(surface->Lock(rect, target, platform::DDLOCK_WAIT), kSurfaceSource, __LINE__);
}

void cSurface::Unlock() {
  if (surface)
    LogDxError(surface->Unlock(nullptr), kSurfaceSource, __LINE__);
}

void cSurface::PutPixelLocked(int32_t x, int32_t y, uint32_t color) {
  SurfaceLock desc;
  if (!surface || Lock(&desc, nullptr) != platform::DD_OK)
    return;
  // The test sits inside the lock so that a point outside the surface still reaches Unlock.
  // Locking once per pixel is costly; loops should hold one lock and call PutPixel.
  if (x >= 0 && y >= 0 && x < width && y < height)
    PutPixel(desc, x, y, color);
  Unlock();
}

// Returns 0 for a missing surface, a failed lock or a point outside, which cannot be told apart
// from a black pixel.
uint32_t cSurface::GetPixelLocked(int32_t x, int32_t y) {
  SurfaceLock desc;
  if (!surface || Lock(&desc, nullptr) != platform::DD_OK)
    return 0;
  uint32_t value = 0;
  if (x >= 0 && y >= 0 && x < width && y < height)
    value = GetPixel(desc, x, y);
  Unlock();
  return value;
}

void cSurface::ColorToRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const {
  colorToRGB(pixelFormat, pixel, r, g, b, a);
}

// index is signed, so it is turned into a byte before the mask: -1 becomes 255, and 255 & 15 gives
// entry 15, white.
uint32_t cSurface::PaletteColor(int8_t index) const {
  // Indexes outside the table wrap into it; nothing outside the table is read.
  const uint8_t* entry = Palette16[static_cast<uint8_t>(index) & 15];
  return toColor(entry[2], entry[1], entry[0], 255);
}

// ---- fills and blits ----

HRESULT cSurface::FillRect(uint32_t color, const DdRect* rect) {
  // The rectangle is cut to the surface's size, not to its clip, and on a copy, so the caller's
  // stays unchanged. If nothing is left the result is DD_OK, even without a surface.
  DdRect r{0, 0, width, height};
  if (rect) {
    r = *rect;
    if (r.left < 0)
      r.left = 0;
    if (r.top < 0)
      r.top = 0;
    if (r.right > width)
      r.right = width;
    if (r.bottom > height)
      r.bottom = height;
    if (r.left >= r.right || r.top >= r.bottom)
      return platform::DD_OK;
  }
  if (!surface)
    return LogDxError(platform::DDERR_INVALIDOBJECT, kSurfaceSource, __LINE__);
  platform::DdBltFx fx;
  fx.fillColor = color;
  return LogDxError(surface->Blt(rect ? &r : nullptr, nullptr, nullptr,
                                 platform::DDBLT_COLORFILL | platform::DDBLT_WAIT, &fx),
                    kSurfaceSource, __LINE__);
}

// Copies without scaling; a missing surface on either side or an empty source counts as success.
// It first tries the uncut rectangle where that may work, and cuts it by hand only if that fails
// or does not apply.
HRESULT cSurface::Blit(int32_t x, int32_t y, cSurface* source, const DdRect* sourceRect) {
  if (!surface || source == nullptr || !source->surface)
    return platform::DD_OK;
  DdRect s = sourceRect ? *sourceRect : source->clip;
  if (s.left >= s.right || s.top >= s.bottom)
    return platform::DD_OK;
  DdRect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  // The colour key of the source decides about transparency, not the one of this surface.
  const uint32_t flags = platform::DDBLT_WAIT | (source->colorKey >= 0 ? platform::DDBLT_KEYSRC : 0);
  platform::DdSurface* from = source->surface.get();
  if (clipperBlits) {
    if (surface->Blt(&d, from, &s, flags, nullptr) == platform::DD_OK)
      return platform::DD_OK;
  } else if (x >= 0 && y >= 0 && d.right <= width && d.bottom <= height) {
    if (surface->Blt(&d, from, &s, flags, nullptr) == platform::DD_OK)
      return platform::DD_OK;
    // A second attempt with the same values; if it fails too, control goes on to the cut version,
    // whose result is logged and returned.
    if (surface->Blt(&d, from, &s, flags, nullptr) == platform::DD_OK)
      return platform::DD_OK;
  }
  // Both rectangles shrink by the same number of pixels. Drawing 50 pixels at x = -10 with
  // clip.left = 0 makes the source start at 10 and the destination at 0.
  if (d.left < clip.left) {
    s.left += clip.left - d.left;
    d.left = clip.left;
  }
  if (d.top < clip.top) {
    s.top += clip.top - d.top;
    d.top = clip.top;
  }
  if (d.right > clip.right) {
    s.right -= d.right - clip.right;
    d.right = clip.right;
  }
  if (d.bottom > clip.bottom) {
    s.bottom -= d.bottom - clip.bottom;
    d.bottom = clip.bottom;
  }
  if (s.left >= s.right || s.top >= s.bottom)
    return platform::DD_OK;
  return LogDxError(surface->Blt(&d, from, &s, flags, nullptr), kSurfaceSource, __LINE__);
}

// Copies with scaling. The cuts are written into the caller's own rectangles, so destRect, and
// sourceRect if given, may come back smaller; a caller that needs them again must keep copies.
HRESULT cSurface::StretchBlit(DdRect* destRect, cSurface* source, DdRect* sourceRect) {
  FpuPrecisionScope guard;
  if (!surface || source == nullptr || !source->surface || destRect == nullptr)
    return platform::DD_OK;
  const uint32_t flags = platform::DDBLT_WAIT | (source->colorKey >= 0 ? platform::DDBLT_KEYSRC : 0);
  DdRect sourceClip = source->clip;
  DdRect& s = sourceRect ? *sourceRect : sourceClip;
  DdRect& d = *destRect;
  // The scales: horizontal in double precision, vertical rounded to single precision.
  const double kx = static_cast<double>(d.right - d.left) / static_cast<double>(s.right - s.left);
  // Both scales have to be taken before the first cut, because the cuts change the rectangles they
  // are computed from.
  const float ky = static_cast<float>(d.bottom - d.top) / static_cast<float>(s.bottom - s.top);
  // A distance on the destination becomes a source distance by dividing by the scale. A source of
  // 0 to 50 drawn from -20 to 80 has kx = 2, so cutting 20 pixels at the left moves s.left to 10.
  if (d.left < clip.left) {
    s.left = TruncateToInt(s.left + (clip.left - d.left) / kx);
    d.left = clip.left;
  }
  if (d.top < clip.top) {
    s.top = TruncateToInt(static_cast<float>(s.top) + static_cast<float>(clip.top - d.top) / ky);
    d.top = clip.top;
  }
  if (d.right > clip.right) {
    s.right = TruncateToInt(s.right - (d.right - clip.right) / kx);
    d.right = clip.right;
  }
  if (d.bottom > clip.bottom) {
    s.bottom = TruncateToInt(static_cast<float>(s.bottom) - static_cast<float>(d.bottom - clip.bottom) / ky);
    d.bottom = clip.bottom;
  }
  const DdRect& sc = source->clip;
  // Cutting can leave a rectangle that lies beyond the clip or has no width; it is dropped here
  // without an error, before the blit sees it.
  if (!(d.right > clip.left && d.bottom > clip.top && d.left < clip.right && d.top < clip.bottom &&
        d.left != d.right && s.right > sc.left && s.bottom > sc.top && s.left < sc.right &&
        s.top < sc.bottom))
    return platform::DD_OK;
  return LogDxError(surface->Blt(&d, source->surface.get(), &s, flags, nullptr), kSurfaceSource, __LINE__);
}

// Draws a frame of thickness t inside r. The sides take the full height and the top and bottom fit
// between them: for 0 to 100 and t = 2 the top runs from 2 to 98. If r is too narrow for that, the
// part comes out empty and FillRect skips it.
void cSurface::FrameRect(uint32_t color, int32_t t, const DdRect& r) {
  const DdRect parts[4] = {{r.left, r.top, r.left + t, r.bottom},
                           {r.right - t, r.top, r.right, r.bottom},
                           {r.left + t, r.top, r.right - t, r.top + t},
                           {r.left + t, r.bottom - t, r.right - t, r.bottom}};
  for (const DdRect& part : parts)
    FillRect(color, &part);
}

// ---- per-pixel operations ----

void cSurface::DrawTransfer(int32_t x, int32_t y, cSurface* source, const DdRect* sourceRect, bool add) {
  // Adds or subtracts the source's colours pixel by pixel, without scaling. Both surfaces stay
  // locked for the whole loop.
  if (!surface || source == nullptr || !source->surface)
    return;
  const DdRect s = sourceRect ? *sourceRect : source->clip;
  SurfaceLock from, to;
  if (source->Lock(&from, nullptr) != platform::DD_OK)
    return;
  if (Lock(&to, nullptr) != platform::DD_OK) {
    // The source is already locked at this point and has to be unlocked before leaving.
    source->Unlock();
    return;
  }
  for (int32_t sy = s.top < 0 ? 0 : s.top; sy < s.bottom && sy < source->height; ++sy) {
    for (int32_t sx = s.left < 0 ? 0 : s.left; sx < s.right && sx < source->width; ++sx) {
      // The target is measured from s.left, not from the first column visited. With s.left = -5
      // the loop starts at 0 and dx is x + 5, so the picture does not shift.
      const int32_t dx = x + (sx - s.left), dy = y + (sy - s.top);
      // Only pixels inside this surface's clip (and the surface itself) change.
      if (dx < clip.left || dy < clip.top || dx >= clip.right || dy >= clip.bottom || dx < 0 || dy < 0 ||
          dx >= width || dy >= height)
        continue;
      const uint32_t pixel = GetPixel(from, sx, sy);
      // Black changes nothing in either direction, so it is skipped and the target pixel is not
      // rewritten. The source's colour key counts when adding, but not when subtracting.
      if (pixel == 0 || (add && source->colorKey >= 0 && pixel == static_cast<uint32_t>(source->colorKey)))
        continue;
      uint8_t sr, sg, sb, dr, dg, db;
      colorToRGB(source->pixelFormat, pixel, &sr, &sg, &sb, nullptr);
      colorToRGB(pixelFormat, GetPixel(to, dx, dy), &dr, &dg, &db, nullptr);
      const int32_t sign = add ? 1 : -1;
      PutPixel(to, dx, dy,
               rGBToColor(pixelFormat, Clamp255(dr + sign * sr), Clamp255(dg + sign * sg),
                          Clamp255(db + sign * sb), 255));
    }
  }
  Unlock();
  source->Unlock();
}

void cSurface::BlitAdd(int32_t x, int32_t y, cSurface* source, const DdRect* sourceRect) {
  DrawTransfer(x, y, source, sourceRect, true);
}

void cSurface::BlitSubtract(int32_t x, int32_t y, cSurface* source, const DdRect* sourceRect) {
  DrawTransfer(x, y, source, sourceRect, false);
}

namespace {

// The rectangle (or the clip) cut to the clip and the surface.
DdRect Within(const cSurface& s, const DdRect* rect) {
  // The result can have its right edge left of its left edge when the areas do not meet. The loops
  // that use it then simply do not run.
  DdRect r = rect ? *rect : s.clip;
  const int32_t left = std::max({r.left, s.clip.left, 0}), top = std::max({r.top, s.clip.top, 0});
  const int32_t right = std::min({r.right, s.clip.right, s.width}),
                bottom = std::min({r.bottom, s.clip.bottom, s.height});
  return DdRect{left, top, right, bottom};
}

} // namespace

void cSurface::ChangeColor(uint32_t color, const DdRect* rect, bool add) {
  SurfaceLock desc;
  if (!surface || Lock(&desc, nullptr) != platform::DD_OK)
    return;
  uint8_t cr, cg, cb;
  // color is a pixel in this surface's format, unpacked once before the loop. The sign turns the
  // same amounts into an addition or a subtraction.
  colorToRGB(pixelFormat, color, &cr, &cg, &cb, nullptr);
  const int32_t sign = add ? 1 : -1;
  const DdRect r = Within(*this, rect);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t pixel = GetPixel(desc, x, y);
      // Pixels of the key colour stay as they are; changing them would make transparent areas
      // visible in later blits.
      if (colorKey >= 0 && pixel == static_cast<uint32_t>(colorKey))
        continue;
      AddToPixel(desc, x, y, pixelFormat, sign * cr, sign * cg, sign * cb);
    }
  Unlock();
}

void cSurface::AddColor(uint32_t color, const DdRect* rect) { ChangeColor(color, rect, true); }

void cSurface::SubtractColor(uint32_t color, const DdRect* rect) { ChangeColor(color, rect, false); }

// Hands each pixel's channels to function, which changes them in place, and stores the result with
// alpha 255. The surface is locked during the calls, so function should not use methods that lock
// it again.
void cSurface::ApplyPixelFunction(PixelFunction function, const DdRect* rect) {
  SurfaceLock desc;
  if (!surface || function == nullptr || Lock(&desc, nullptr) != platform::DD_OK)
    return;
  const DdRect r = Within(*this, rect);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t pixel = GetPixel(desc, x, y);
      if (colorKey >= 0 && pixel == static_cast<uint32_t>(colorKey))
        continue;
      uint8_t red, green, blue;
      colorToRGB(pixelFormat, pixel, &red, &green, &blue, nullptr);
      function(&red, &green, &blue);
      PutPixel(desc, x, y, rGBToColor(pixelFormat, red, green, blue, 255));
    }
  Unlock();
}

// ---- restoring ----

void cSurface::SetRestoreCallback(RestoreFunction function, std::unique_ptr<char[]> firstArgument,
                                  uint32_t secondArgument) {
  // The surface now owns firstArgument and frees it on Release or when another callback is set.
  // The callback just borrows the pointer.
  restore = function;
  restoreArg1 = std::move(firstArgument);
  restoreArg2 = secondArgument;
}

bool cSurface::Restore() {
  // Without a callback there is nothing to rebuild, which counts as success.
  if (restore == nullptr)
    return true;
  return restore(this, restoreArg1.get(), restoreArg2);
}

// Size and capabilities are read first, because creating the surface writes those fields. The old
// surface is let go before the new one is requested, so its memory can be used again.
HRESULT RecreateSurface(cSurface* s) {
  const int32_t w = s->width, h = s->height;
  const uint32_t oldCaps = s->caps;
  s->surface.reset();
  HRESULT hr = s->CreateWithCaps(w, h, oldCaps, true);
  if (hr == platform::DDERR_OUTOFVIDEOMEMORY)
    hr = s->CreateWithCaps(w, h, oldCaps | platform::DDSCAPS_SYSTEMMEMORY, true);
  return hr;
}

// Its parameters fit the way Restore calls a callback; the text argument is not used. fill must be
// packed in the surface's format.
bool RestoreAndFill(cSurface* s, const char*, uint32_t fill) {
  // Recreating resets the key to -1, so it is saved here and put back afterwards. Negative keys
  // are just stored, since SetColorKey would report them as a failure.
  const int32_t key = s->colorKey;
  if (RecreateSurface(s) != platform::DD_OK)
    return false;
  if (s->surface) {
    s->colorKey = key;
    if (key >= 0)
      s->SetColorKey(key);
  }
  return s->FillRect(fill, nullptr) == platform::DD_OK;
}
