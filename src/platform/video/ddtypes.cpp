// Result names, pixel-format helpers and the byte form of the surface description.
#include "platform/video/ddtypes.h"

#include <initializer_list>
#include <type_traits>

namespace platform {

namespace {

struct ResultName {
  HRESULT code;
  const char* name;
};

// Every code the video layer returns, and those the graphics code tests for.
constexpr ResultName kResultNames[] = {
    {DD_OK, "DD_OK"},
    {E_FAIL, "DDERR_GENERIC"},
    {E_NOTIMPL, "DDERR_UNSUPPORTED"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_INVALIDARG, "DDERR_INVALIDPARAMS"},
    {E_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
    {DDERR_INVALIDCAPS, "DDERR_INVALIDCAPS"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET"},
    {DDERR_NOCOLORKEY, "DDERR_NOCOLORKEY"},
    {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_SURFACEALREADYATTACHED, "DDERR_SURFACEALREADYATTACHED"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_SURFACENOTATTACHED, "DDERR_SURFACENOTATTACHED"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {DDERR_BLTFASTCANTCLIP, "DDERR_BLTFASTCANTCLIP"},
    {DDERR_NOTFLIPPABLE, "DDERR_NOTFLIPPABLE"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
};

// Writes the low byte first whatever the host's byte order, so 124 becomes 7C 00 00 00.
void Put32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

// The inverse of Put32. Each byte is widened to unsigned before its shift, since a promoted int
// with a top byte of 0x80 or more would be shifted into its sign bit.
uint32_t DescGet32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// The description's words in their file order; the one place that lists the layout.
template <typename Desc, typename Visit> void EachWord(Desc& d, Visit visit) {
  // The visitors move 4 bytes per call and know no field names, so a field added, dropped or
  // swapped here shifts everything after it in both directions. The 31 visits make the 124 bytes
  // of kSurfaceDescBytes.
  visit(d.size);
  visit(d.flags);
  visit(d.height);
  visit(d.width);
  visit(d.pitch);
  visit(d.backBufferCount);
  visit(d.refreshRate);
  visit(d.alphaBitDepth);
  visit(d.reserved);
  visit(d.surfaceAddress);
  // Ten words precede the keys, so they start at byte 40, and the last of the four lands at 64 as
  // the header asserts.
  for (auto* key : {&d.ckDestOverlay, &d.ckDestBlt, &d.ckSrcOverlay, &d.ckSrcBlt}) {
    visit(key->low);
    visit(key->high);
  }
  // This has to be a reference: when loading, a copy would take the words and leave the
  // description unchanged.
  auto& pf = d.pixelFormat;
  visit(pf.size);
  visit(pf.flags);
  visit(pf.fourCC);
  visit(pf.rgbBitCount);
  visit(pf.rBitMask);
  visit(pf.gBitMask);
  visit(pf.bBitMask);
  visit(pf.aBitMask);
  visit(d.caps.caps);
  visit(d.caps.caps2);
  visit(d.caps.caps3);
  visit(d.caps.caps4);
  visit(d.textureStage);
}

} // namespace

// Compares by value and stops at the first match, so E_FAIL and its alias DDERR_GENERIC both give
// "DDERR_GENERIC". The caller must be ready for null.
const char* DxResultName(HRESULT result) {
  for (const ResultName& entry : kResultNames)
    if (entry.code == result)
      return entry.name;
  return nullptr;
}

PixelFormatDesc MakeRgbFormat(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  PixelFormatDesc format;
  format.flags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
  format.rgbBitCount = bits;
  format.rBitMask = r;
  format.gBitMask = g;
  format.bBitMask = b;
  format.aBitMask = a;
  return format;
}

PixelFormatDesc MakeFourCcFormat(uint32_t fourCC) {
  PixelFormatDesc format;
  format.flags = DDPF_FOURCC;
  format.fourCC = fourCC;
  return format;
}

PixelFormatDesc MakeZBufferFormat(uint32_t depthBits) {
  PixelFormatDesc format;
  format.flags = DDPF_ZBUFFER;
  format.rgbBitCount = depthBits;
  // A depth of 24 gives 0x00FFFFFF. Shifting a 32-bit value by 32 is undefined, hence the separate
  // case for full depth.
  format.rBitMask = depthBits >= 32 ? 0xFFFFFFFFu : (1u << depthBits) - 1;
  return format;
}

// The size word is left out of the comparison.
bool SameFormat(const PixelFormatDesc& a, const PixelFormatDesc& b) {
  return a.flags == b.flags && a.fourCC == b.fourCC && a.rgbBitCount == b.rgbBitCount &&
         a.rBitMask == b.rBitMask && a.gBitMask == b.gBitMask && a.bBitMask == b.bBitMask &&
         a.aBitMask == b.aBitMask;
}

uint32_t BytesPerPixel(const PixelFormatDesc& format) {
  if (format.flags & DDPF_FOURCC)
    return 0;
  // Rounds up to whole bytes, so a 15-bit format takes (15 + 7) / 8 = 2.
  return (format.rgbBitCount + 7) / 8;
}

// The caller provides at least kSurfaceDescBytes at out; no length is passed or checked.
void StoreSurfaceDesc(const SurfaceDesc& desc, uint8_t* out) {
  size_t at = 0;
  EachWord(desc, [&](auto word) {
    Put32(out + at, static_cast<uint32_t>(word));
    at += 4;
  });
}

SurfaceDesc LoadSurfaceDesc(const uint8_t* in) {
  SurfaceDesc desc;
  size_t at = 0;
  EachWord(desc, [&](auto& word) {
    // The word is a reference here, so its type is stripped before the cast. The signed pitch gets
    // its sign back: F0 FF FF FF loads as -16.
    word = static_cast<std::remove_reference_t<decltype(word)>>(DescGet32(in + at));
    at += 4;
  });
  return desc;
}

} // namespace platform
