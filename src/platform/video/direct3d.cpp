/*
 * Answers format queries, makes devices and vertex buffers, and keeps ARGB copies of texture
 * surfaces for sampling. QueryDirect3D builds the object from a device's adapter settings, which
 * then decide the z-buffer depths listed, the device kinds granted and the caps passed on. The
 * creating calls clear their output first, so a failure leaves it null. SamplingCopy works on the
 * state that changes: a cache keyed by surface address and checked by content version, with 16-bit
 * pixels going through colour tables shared by formats with equal masks.
 */
#include "platform/video/direct3d.h"

#include "platform/video/dddevice.h"
#include "platform/video/dxt3.h"

#include <array>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// A colour field of a pixel format: its mask, where it starts and how wide it is.
struct ColourField {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

// The shift is the count of zeros below the mask and the width its count of set bits, so the mask
// must be one unbroken run: 0x07E0 gives shift 5 and width 6. A zero mask gives the empty field
// that WidenField turns into 255.
ColourField FieldOf(uint32_t mask) {
  if (mask == 0)
    return {};
  return {mask, std::countr_zero(mask), std::popcount(mask)};
}

// One colour field widened to 8 bits as the surfaces unpack it: the low bits repeat; a format
// without the field gives 255.
uint32_t WidenField(uint32_t pixel, const ColourField& field) {
  if (field.mask == 0)
    return 255;
  const uint32_t f = (pixel & field.mask) >> field.shift;
  switch (field.bits) {
  case 8:
    return f;
  case 6:
    return (f << 2) | (f & 3);
  case 5:
    // For f = 20 this gives 160 | 4 = 164, and the full value 31 still reaches 248 | 7 = 255. The
    // DXT3 decoder repeats the high bits instead and gets 165 for 20.
    return (f << 3) | (f & 7);
  case 4:
    return f * 17;
  default: {
    const uint32_t top = field.bits >= 32 ? 0xFFFFFFFFu : (1u << field.bits) - 1;
    // Scales the field's range to 0..255, rounding to nearest; a 1-bit field gives 0 or 255. The
    // product is 64-bit because a wide field times 255 would overflow 32 bits.
    return static_cast<uint32_t>((uint64_t{f} * 255 + top / 2) / top);
  }
  }
}

// The four fields of an RGB format; the alpha field only when the format carries alpha.
struct ColourFields {
  ColourField a, r, g, b;
};

ColourFields FieldsOf(const PixelFormatDesc& f) {
  // Both the flag and a mask are needed; otherwise the alpha field is empty and every pixel comes
  // out opaque.
  const bool alpha = (f.flags & DDPF_ALPHAPIXELS) && f.aBitMask != 0;
  return {FieldOf(alpha ? f.aBitMask : 0), FieldOf(f.rBitMask), FieldOf(f.gBitMask), FieldOf(f.bBitMask)};
}

uint32_t Argb(uint32_t pixel, const ColourFields& fields) {
  return (WidenField(pixel, fields.a) << 24) | (WidenField(pixel, fields.r) << 16) |
         (WidenField(pixel, fields.g) << 8) | WidenField(pixel, fields.b);
}

} // namespace

bool RasterFormatOf(const PixelFormatDesc& f, RasterFormat& out) {
  if (!(f.flags & DDPF_RGB))
    return false;
  if (f.rgbBitCount == 16 && f.rBitMask == 0xF800 && f.gBitMask == 0x07E0 && f.bBitMask == 0x001F) {
    out = RasterFormat::R5G6B5;
    return true;
  }
  if (f.rgbBitCount == 16 && f.rBitMask == 0x7C00 && f.gBitMask == 0x03E0 && f.bBitMask == 0x001F) {
    // The output is set before the alpha test, so callers may use it only when the result is true.
    out = RasterFormat::X1R5G5B5;
    return !(f.flags & DDPF_ALPHAPIXELS);
  }
  if (f.rgbBitCount == 32 && f.rBitMask == 0xFF0000 && f.gBitMask == 0xFF00 && f.bBitMask == 0xFF) {
    out = (f.flags & DDPF_ALPHAPIXELS) && f.aBitMask == 0xFF000000u ? RasterFormat::A8R8G8B8
                                                                    : RasterFormat::X8R8G8B8;
    return true;
  }
  return false;
}

Direct3D::Direct3D() : Direct3D(CurrentAdapterSettings()) {}

Direct3D::Direct3D(const AdapterSettings& settings)
    : mZBufferDepths(settings.zBufferDepths), mTnLDevice(settings.tnlDevice),
      mHalDeviceResult(settings.halDeviceResult), mCaps(settings.deviceCaps) {}

HRESULT QueryDirect3D(const DdDevice& directDraw, std::unique_ptr<Direct3D>& out) {
  out.reset();
  const AdapterSettings& settings = directDraw.Settings();
  if (settings.direct3DResult != DD_OK)
    return settings.direct3DResult;
  out = std::make_unique<Direct3D>(settings);
  return DD_OK;
}

HRESULT Direct3D::EnumZBufferFormats(D3dEnumFormatCallback callback, void* context) const {
  if (!callback)
    return DDERR_INVALIDPARAMS;
  for (uint32_t depth : mZBufferDepths) {
    PixelFormatDesc f = MakeZBufferFormat(depth);
    // Cancelling ends the list early but still counts as success. Each round builds a fresh
    // format, so whatever the callback writes into it does not carry over.
    if (callback(&f, context) == kEnumCancel)
      break;
  }
  return DD_OK;
}

HRESULT Direct3D::EnumTextureFormats(D3dEnumFormatCallback callback, void* context) const {
  if (!callback)
    return DDERR_INVALIDPARAMS;
  const PixelFormatDesc formats[] = {
      MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),          MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
      MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),     MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
      MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), MakeFourCcFormat(kFourCcDxt3)};
  for (PixelFormatDesc f : formats)
    if (callback(&f, context) == kEnumCancel)
      break;
  return DD_OK;
}

HRESULT Direct3D::CreateDevice(D3dDeviceKind kind, const DdSurfacePtr& target,
                               std::unique_ptr<D3dDevice>& out) {
  out.reset();
  // The kind is judged before the target, so a refused kind reports its own error even when the
  // target is null. The HAL result does not affect the transform-and-lighting kind.
  if (kind == D3dDeviceKind::TnLHal && !mTnLDevice)
    return E_NOINTERFACE;
  if (kind == D3dDeviceKind::Hal && mHalDeviceResult != DD_OK)
    return mHalDeviceResult;
  if (!target)
    return DDERR_INVALIDPARAMS;
  if (!(target->Caps().caps & DDSCAPS_3DDEVICE))
    return DDERR_INVALIDCAPS;
  RasterFormat format;
  if (!RasterFormatOf(target->Format(), format))
    return DDERR_INVALIDPIXELFORMAT;
  out = std::make_unique<D3dDevice>(target, this, mCaps);
  return DD_OK;
}

HRESULT Direct3D::CreateVertexBuffer(const D3dVertexBufferDesc& desc, std::unique_ptr<D3dVertexBuffer>& out,
                                     uint32_t flags) {
  out.reset();
  // Accepts 1 to 1,048,576 vertices, and no vertex format whose computed size is 0.
  if (flags != 0 || desc.size != 16 || desc.numVertices == 0 || desc.numVertices > 0x100000 ||
      FvfVertexSize(desc.fvf) == 0)
    return DDERR_INVALIDPARAMS;
  out = std::make_unique<D3dVertexBuffer>(desc);
  return DD_OK;
}

const RasterTexture* Direct3D::SamplingCopy(const DdSurfacePtr& surface) {
  if (!surface)
    return nullptr;
  auto it = mCopies.find(surface.get());
  // An address can be reused by a new surface after the old one dies, so the entry also has to
  // lock to this very surface. Only then does an equal version mean the copy is current.
  if (it != mCopies.end() && it->second.surface.lock() == surface &&
      it->second.version == surface->ContentVersion())
    return it->second.view.texels ? &it->second.view : nullptr;
  if (it == mCopies.end()) {
    // Forget the copies of surfaces that are gone before adding one.
    for (auto e = mCopies.begin(); e != mCopies.end();)
      e = e->second.surface.expired() ? mCopies.erase(e) : std::next(e);
    it = mCopies.emplace(surface.get(), Entry{}).first;
  }
  Entry& entry = it->second;
  entry.surface = surface;
  // Recorded before decoding, so a failure is remembered too: later calls return null without
  // another try until the version changes.
  entry.version = surface->ContentVersion();
  const PixelFormatDesc& f = surface->Format();
  const int w = surface->Width(), h = surface->Height();
  // This may move the buffer, which is why a view from an earlier call for this surface can't be
  // kept.
  entry.texels.assign(static_cast<size_t>(w) * h, 0);
  // Cleared first so that each early return below leaves null texels, the mark of a surface that
  // can't be sampled.
  entry.view = {};
  ++mDecodes;
  if ((f.flags & DDPF_FOURCC) && f.fourCC == kFourCcDxt3) {
    // DecodeDxt3 checks no lengths, so short storage must be turned away here.
    if (surface->StorageBytes() < Dxt3Bytes(w, h))
      return nullptr;
    DecodeDxt3(surface->Bits(), w, h, entry.texels.data(), w);
  } else if (f.flags & DDPF_RGB) {
    const uint32_t bpp = BytesPerPixel(f);
    if (bpp < 2 || bpp > 4)
      return nullptr;
    const ColourFields fields = FieldsOf(f);
    if (bpp == 2) {
      // A 16-bit format's every value is widened once, and each pixel looks its colour up.
      const uint32_t* table = WideColours(f);
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = surface->Bits() + static_cast<size_t>(y) * surface->Pitch();
        uint32_t* out = entry.texels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          uint16_t p = 0;
          std::memcpy(&p, row + static_cast<size_t>(x) * 2, 2);
          out[x] = table[p];
        }
      }
    } else {
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = surface->Bits() + static_cast<size_t>(y) * surface->Pitch();
        uint32_t* out = entry.texels.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          uint32_t p = 0;
          // Fills the low bytes of p on a little-endian host; for 3-byte pixels the top byte stays
          // 0.
          std::memcpy(&p, row + static_cast<size_t>(x) * bpp, bpp);
          out[x] = Argb(p, fields);
        }
      }
    }
  } else {
    return nullptr;
  }
  entry.view = {entry.texels.data(), w, h, w};
  return &entry.view;
}

const uint32_t* Direct3D::WideColours(const PixelFormatDesc& format) {
  const ColourFields fields = FieldsOf(format);
  const std::array<uint32_t, 4> masks = {fields.a.mask, fields.r.mask, fields.g.mask, fields.b.mask};
  // The masks alone identify a table, which is enough because only 2-byte formats come here.
  for (const auto& [key, table] : mWideColours)
    if (key == masks)
      return table.data();
  std::vector<uint32_t> table(0x10000);
  for (uint32_t p = 0; p < table.size(); ++p)
    table[p] = Argb(p, fields);
  // Growing the outer vector moves the inner ones without moving their elements, so table pointers
  // handed out earlier stay valid.
  mWideColours.emplace_back(masks, std::move(table));
  return mWideColours.back().second.data();
}

} // namespace platform
