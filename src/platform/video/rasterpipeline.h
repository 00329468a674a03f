// The rasteriser's pixel pipeline (internal to raster*.cpp): the normalised state key, the
// per-pixel arithmetic, and the span body that both the generic path and the specialised span
// functions instantiate, the generic one with the key read at run time, a specialised one with
// the key as a constant so the compiler drops every branch the key decides.
#pragma once

#include "platform/video/d3dtypes.h"
#include "platform/video/raster.h"

#include <algorithm>
#include <cstdint>

namespace platform::raster {

// The per-pixel helpers must inline into the span loops.
#define MOK_PIXEL [[gnu::always_inline]] inline

// The vector forms a span may use: none (the scalar store), 128-bit SSE2, 256-bit AVX2.
enum class VectorLevel : uint8_t { None, Sse2, Avx2 };

// Texture argument of a stage that has no texture bound: opaque white.
inline constexpr uint8_t kArgWhite = 0xF;

// Builds the key of a state. filter[s] is the state's magnification filter; the caller
// replaces it per triangle when minification differs.
PipelineKey MakeKey(const PixelState& state, RasterFormat format, bool hasZ);
bool StageSamples(const PipelineKey& key, int stage);

enum Attr { kR, kG, kB, kA, kSR, kSG, kSB, kFog, kZ, kU0, kV0, kU1, kV1, kAttrCount };

struct SpanContext {
  const RasterTexture* texture[2] = {nullptr, nullptr};
  uint32_t fogColor = 0;
  uint8_t alphaRef = 0;
  RasterFormat format = RasterFormat::R5G6B5;
};

struct SpanRow {
  int x = 0, y = 0, count = 0;
  uint8_t* dst = nullptr; // pixel x of row y
  float* z = nullptr;     // depth of pixel x, or null
  uint32_t a[kAttrCount] = {};
  uint32_t d[kAttrCount] = {};
};

// round(a * b / 255) for 8-bit a, b.
MOK_PIXEL uint32_t Mul8(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// The pixel helpers avoid library calls: the 256-bit span file, compiled for another
// instruction set, inlines them too and must not emit shared out-of-line copies.
MOK_PIXEL uint32_t Channel(uint32_t v) {
  int64_t c = (int64_t{static_cast<int32_t>(v)} + 0x8000) >> 16;
  return c < 0 ? 0u : c > 255 ? 255u : static_cast<uint32_t>(c);
}

inline constexpr uint8_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct Rgba {
  uint32_t r, g, b, a;
};

MOK_PIXEL Rgba Unpack(uint32_t argb) {
  return {(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24};
}
MOK_PIXEL uint32_t Pack(const Rgba& c) { return (c.a << 24) | (c.r << 16) | (c.g << 8) | c.b; }

MOK_PIXEL bool Compare(uint32_t func, uint32_t value, uint32_t ref) {
  switch (func) {
  case D3DCMP_NEVER:
    return false;
  case D3DCMP_LESS:
    return value < ref;
  case D3DCMP_EQUAL:
    return value == ref;
  case D3DCMP_LESSEQUAL:
    return value <= ref;
  case D3DCMP_GREATER:
    return value > ref;
  case D3DCMP_NOTEQUAL:
    return value != ref;
  case D3DCMP_GREATEREQUAL:
    return value >= ref;
  default:
    return true;
  }
}

MOK_PIXEL bool CompareZ(uint32_t func, float value, float stored) {
  switch (func) {
  case D3DCMP_NEVER:
    return false;
  case D3DCMP_LESS:
    return value < stored;
  case D3DCMP_EQUAL:
    return value == stored;
  case D3DCMP_LESSEQUAL:
    return value <= stored;
  case D3DCMP_GREATER:
    return value > stored;
  case D3DCMP_NOTEQUAL:
    return value != stored;
  case D3DCMP_GREATEREQUAL:
    return value >= stored;
  default:
    return true;
  }
}

MOK_PIXEL int Address(int i, int size, uint32_t mode) {
  if (mode == D3DTADDRESS_CLAMP)
    return i < 0 ? 0 : i > size - 1 ? size - 1 : i;
  if (mode == D3DTADDRESS_MIRROR) {
    int period = 2 * size;
    int m = ((i % period) + period) % period;
    return m < size ? m : period - 1 - m;
  }
  if ((size & (size - 1)) == 0)
    return i & (size - 1);
  return ((i % size) + size) % size;
}

MOK_PIXEL uint32_t Texel(const RasterTexture& t, int x, int y) {
  return t.texels[static_cast<intptr_t>(y) * t.pitch + x];
}

// Point sampling: texel floor(u) of the 16.16 coordinate.
MOK_PIXEL uint32_t SamplePoint(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t au, uint32_t av) {
  int x = Address(static_cast<int32_t>(u) >> 16, t.width, au);
  int y = Address(static_cast<int32_t>(v) >> 16, t.height, av);
  return Texel(t, x, y);
}

// Bilinear sampling: the point rounds to 1/256 texel, moves half a texel back, and the four
// neighbours are weighted by the fraction, so a point on a texel centre gives that texel.
MOK_PIXEL uint32_t SampleLinear(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t au, uint32_t av) {
  int32_t su = static_cast<int32_t>(((int64_t{static_cast<int32_t>(u)} + 128) >> 8) - 128);
  int32_t sv = static_cast<int32_t>(((int64_t{static_cast<int32_t>(v)} + 128) >> 8) - 128);
  int x0 = su >> 8, y0 = sv >> 8;
  uint32_t fx = static_cast<uint32_t>(su) & 255, fy = static_cast<uint32_t>(sv) & 255;
  int xa = Address(x0, t.width, au), xb = Address(x0 + 1, t.width, au);
  int ya = Address(y0, t.height, av), yb = Address(y0 + 1, t.height, av);
  uint32_t c00 = Texel(t, xa, ya), c10 = Texel(t, xb, ya), c01 = Texel(t, xa, yb), c11 = Texel(t, xb, yb);
  uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t c = ((c00 >> shift) & 255) * w00 + ((c10 >> shift) & 255) * w10 + ((c01 >> shift) & 255) * w01 +
                 ((c11 >> shift) & 255) * w11;
    out |= ((c + 32768) >> 16) << shift;
  }
  return out;
}

MOK_PIXEL uint32_t ColorOp(uint32_t op, uint32_t a1, uint32_t a2, uint32_t alpha1) {
  switch (op) {
  case D3DTOP_SELECTARG1:
    return a1;
  case D3DTOP_SELECTARG2:
    return a2;
  case D3DTOP_MODULATE:
    return Mul8(a1, a2);
  case D3DTOP_MODULATEALPHA_ADDCOLOR:
    return std::min<uint32_t>(255, a1 + Mul8(alpha1, a2));
  default:
    return a1;
  }
}

// DOTPRODUCT3: 4 * sum((a - 0.5)(b - 0.5)) on [0, 1] components, clamped to [0, 1]; in 8-bit
// steps round(4 * sum((a - 128)(b - 128)) / 255), negative sums giving 0.
MOK_PIXEL uint32_t Dot3(const Rgba& a, const Rgba& b) {
  int32_t s = (static_cast<int32_t>(a.r) - 128) * (static_cast<int32_t>(b.r) - 128) +
              (static_cast<int32_t>(a.g) - 128) * (static_cast<int32_t>(b.g) - 128) +
              (static_cast<int32_t>(a.b) - 128) * (static_cast<int32_t>(b.b) - 128);
  if (s <= 0)
    return 0;
  return std::min<uint32_t>(255, (4 * static_cast<uint32_t>(s) + 127) / 255);
}

MOK_PIXEL uint32_t BlendFactor(uint32_t factor, uint32_t srcChannel, uint32_t srcAlpha) {
  switch (factor) {
  case D3DBLEND_ZERO:
    return 0;
  case D3DBLEND_ONE:
    return 255;
  case D3DBLEND_SRCCOLOR:
    return srcChannel;
  case D3DBLEND_INVSRCCOLOR:
    return 255 - srcChannel;
  case D3DBLEND_SRCALPHA:
    return srcAlpha;
  case D3DBLEND_INVSRCALPHA:
    return 255 - srcAlpha;
  default:
    return 0;
  }
}

// Destination unpack with the surfaces' rule: the low bits of a field are repeated.
MOK_PIXEL Rgba UnpackTarget(RasterFormat f, const uint8_t* p) {
  if (f == RasterFormat::R5G6B5) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return {(r << 3) | (r & 7), (g << 2) | (g & 3), (b << 3) | (b & 7), 255};
  }
  if (f == RasterFormat::X1R5G5B5) {
    uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return {(r << 3) | (r & 7), (g << 3) | (g & 7), (b << 3) | (b & 7), 255};
  }
  return {p[2], p[1], p[0], f == RasterFormat::A8R8G8B8 ? p[3] : 255u};
}

// Pack with the ordered dither: d is the 4x4 matrix entry (0..15) or 0 without dithering; a
// 5-bit field takes min(31, (c + d / 2) >> 3), a 6-bit field min(63, (c + d / 4) >> 2), so
// without dithering the pack truncates as the surfaces' pack does.
MOK_PIXEL void PackTarget(RasterFormat f, uint8_t* p, const Rgba& c, uint32_t d) {
  if (f == RasterFormat::R5G6B5 || f == RasterFormat::X1R5G5B5) {
    uint32_t r = std::min<uint32_t>(31, (c.r + (d >> 1)) >> 3);
    uint32_t b = std::min<uint32_t>(31, (c.b + (d >> 1)) >> 3);
    uint32_t v;
    if (f == RasterFormat::R5G6B5)
      v = (r << 11) | (std::min<uint32_t>(63, (c.g + (d >> 2)) >> 2) << 5) | b;
    else
      v = (r << 10) | (std::min<uint32_t>(31, (c.g + (d >> 1)) >> 3) << 5) | b;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
  p[3] = f == RasterFormat::A8R8G8B8 ? static_cast<uint8_t>(c.a) : 0;
}

// Blend and store of one pixel; the scalar definition that every store path must equal.
template <class K> MOK_PIXEL void StorePixel(const K& k, uint8_t* p, uint32_t argb, int x, int y) {
  const RasterFormat f = static_cast<RasterFormat>(k.format);
  Rgba s = Unpack(argb);
  if (k.blend == 1) {
    Rgba d = UnpackTarget(f, p);
    auto mix = [&](uint32_t sc, uint32_t dc) {
      return std::min<uint32_t>(255, Mul8(sc, BlendFactor(k.srcBlend, sc, s.a)) +
                                         Mul8(dc, BlendFactor(k.destBlend, sc, s.a)));
    };
    auto mixAlpha = [&](uint32_t sa, uint32_t da) {
      return std::min<uint32_t>(255, Mul8(sa, BlendFactor(k.srcBlend, sa, s.a)) +
                                         Mul8(da, BlendFactor(k.destBlend, sa, s.a)));
    };
    s = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), mixAlpha(s.a, d.a)};
  }
  PackTarget(f, p, s, k.dither ? kBayer4[y & 3][x & 3] : 0);
}

// The run-time key (the generic path) and the compile-time key (a specialised span) look the
// same to the span body.
struct RuntimeKey {
  const PipelineKey* key;
  const PipelineKey& Get() const { return *key; }
};
template <PipelineKey K> struct StaticKey {
  static constexpr const PipelineKey& Get() { return value; }
  static constexpr PipelineKey value = K;
};

inline constexpr int kChunk = 64;

// The stages, fog, alpha test and depth test for up to kChunk pixels of a row: writes the
// colours and the pass flags and steps the attributes in r.
template <class KS>
inline void ShadeChunk(const KS& ks, const SpanContext& c, SpanRow& r, int n, float* z, uint32_t* out,
                       uint8_t* keep) {
  const PipelineKey& k = ks.Get();
  const bool needDiffuse = true;
  const bool needSpecular = k.colorArg1[1] == D3DTA_SPECULAR || k.colorArg2[1] == D3DTA_SPECULAR ||
                            k.colorArg1[0] == D3DTA_SPECULAR || k.colorArg2[0] == D3DTA_SPECULAR;
  const bool sample0 =
      k.colorOp[0] != D3DTOP_DISABLE && (k.colorArg1[0] == D3DTA_TEXTURE || k.colorArg2[0] == D3DTA_TEXTURE ||
                                         k.alphaArg1[0] == D3DTA_TEXTURE || k.alphaArg2[0] == D3DTA_TEXTURE);
  const bool sample1 =
      k.colorOp[1] != D3DTOP_DISABLE && (k.colorArg1[1] == D3DTA_TEXTURE || k.colorArg2[1] == D3DTA_TEXTURE ||
                                         k.alphaArg1[1] == D3DTA_TEXTURE || k.alphaArg2[1] == D3DTA_TEXTURE);
  // Local copies, so that the stores to out and keep do not make the compiler reload them.
  uint32_t a[kAttrCount], d[kAttrCount];
  std::copy(r.a, r.a + kAttrCount, a);
  std::copy(r.d, r.d + kAttrCount, d);
  RasterTexture tex0, tex1;
  if (sample0)
    tex0 = *c.texture[0];
  if (sample1)
    tex1 = *c.texture[1];
  const uint32_t fogColor = c.fogColor;
  const uint32_t alphaRef = c.alphaRef;
  const bool flatDiffuse = (d[kR] | d[kG] | d[kB] | d[kA]) == 0;
  const Rgba flat{Channel(a[kR]), Channel(a[kG]), Channel(a[kB]), Channel(a[kA])};
  for (int i = 0; i < n; ++i) {
    Rgba diffuse = flat;
    if (needDiffuse && !flatDiffuse)
      diffuse = {Channel(a[kR]), Channel(a[kG]), Channel(a[kB]), Channel(a[kA])};
    Rgba specular{0, 0, 0, 0}; // its alpha is the fog factor, which no stage reads
    if (needSpecular)
      specular = {Channel(a[kSR]), Channel(a[kSG]), Channel(a[kSB]), 0};
    Rgba current = diffuse;
    for (int s = 0; s < 2; ++s) {
      if (k.colorOp[s] == D3DTOP_DISABLE)
        break;
      Rgba tex{255, 255, 255, 255};
      if ((s == 0 && sample0) || (s == 1 && sample1)) {
        const RasterTexture& t = s == 0 ? tex0 : tex1;
        uint32_t u = a[s == 0 ? kU0 : kU1], v = a[s == 0 ? kV0 : kV1];
        tex = Unpack(k.filter[s] == D3DTFILTER_LINEAR ? SampleLinear(t, u, v, k.addressU[s], k.addressV[s])
                                                      : SamplePoint(t, u, v, k.addressU[s], k.addressV[s]));
      }
      auto arg = [&](uint8_t which) -> Rgba {
        switch (which) {
        case D3DTA_DIFFUSE:
          return diffuse;
        case D3DTA_CURRENT:
          return current;
        case D3DTA_TEXTURE:
          return tex;
        case D3DTA_SPECULAR:
          return specular;
        default:
          return Rgba{255, 255, 255, 255};
        }
      };
      Rgba c1 = arg(k.colorArg1[s]), c2 = arg(k.colorArg2[s]);
      Rgba next;
      if (k.colorOp[s] == D3DTOP_DOTPRODUCT3) {
        uint32_t dot = Dot3(c1, c2);
        next = {dot, dot, dot, 0};
      } else {
        next = {ColorOp(k.colorOp[s], c1.r, c2.r, c1.a), ColorOp(k.colorOp[s], c1.g, c2.g, c1.a),
                ColorOp(k.colorOp[s], c1.b, c2.b, c1.a), 0};
      }
      uint32_t a1 = arg(k.alphaArg1[s]).a, a2 = arg(k.alphaArg2[s]).a;
      next.a = k.alphaOp[s] == D3DTOP_SELECTARG2 ? a2 : k.alphaOp[s] == D3DTOP_MODULATE ? Mul8(a1, a2) : a1;
      current = next;
    }
    if (k.fog) {
      uint32_t f = Channel(a[kFog]);
      current.r = Mul8(current.r, f) + Mul8((fogColor >> 16) & 255, 255 - f);
      current.g = Mul8(current.g, f) + Mul8((fogColor >> 8) & 255, 255 - f);
      current.b = Mul8(current.b, f) + Mul8(fogColor & 255, 255 - f);
    }
    bool pass = !k.alphaFunc || Compare(k.alphaFunc, current.a, alphaRef);
    if (pass && k.zFunc) {
      int32_t zi = std::clamp(static_cast<int32_t>(a[kZ]), 0, 1 << 24);
      float zv = static_cast<float>(zi) * (1.0f / 16777216.0f);
      pass = CompareZ(k.zFunc, zv, z[i]);
      if (pass && k.zWrite)
        z[i] = zv;
    }
    out[i] = Pack(current);
    keep[i] = pass && k.blend != 2;
    if (needDiffuse) {
      a[kR] += d[kR];
      a[kG] += d[kG];
      a[kB] += d[kB];
      a[kA] += d[kA];
    }
    if (needSpecular) {
      a[kSR] += d[kSR];
      a[kSG] += d[kSG];
      a[kSB] += d[kSB];
    }
    if (k.fog)
      a[kFog] += d[kFog];
    if (k.zFunc)
      a[kZ] += d[kZ];
    if (sample0) {
      a[kU0] += d[kU0];
      a[kV0] += d[kV0];
    }
    if (sample1) {
      a[kU1] += d[kU1];
      a[kV1] += d[kV1];
    }
  }
  std::copy(a, a + kAttrCount, r.a);
}

template <class KS>
inline void StoreChunkScalar(const KS& ks, uint8_t* row, int x, int y, int n, const uint32_t* src,
                             const uint8_t* keep) {
  const PipelineKey& k = ks.Get();
  const int bpp = RasterBytesPerPixel(static_cast<RasterFormat>(k.format));
  for (int i = 0; i < n; ++i)
    if (keep[i])
      StorePixel(k, row + i * bpp, src[i], x + i, y);
}

// Vector store of a 565 dithered target for one blend setting; answers false when this build
// or this key has none (the caller then stores with the scalar loop).
bool StoreChunkVector565(uint8_t blend, uint8_t srcBlend, uint8_t destBlend, uint8_t* row, int x, int y,
                         int n, const uint32_t* src, const uint8_t* keep);

template <class KS> inline void RunSpan(const KS& ks, const SpanContext& c, SpanRow& r, bool vector) {
  const PipelineKey& k = ks.Get();
  const int bpp = RasterBytesPerPixel(static_cast<RasterFormat>(k.format));
  uint32_t src[kChunk];
  uint8_t keep[kChunk];
  for (int done = 0; done < r.count;) {
    int n = std::min(kChunk, r.count - done);
    ShadeChunk(ks, c, r, n, r.z ? r.z + done : nullptr, src, keep);
    uint8_t* row = r.dst + done * bpp;
    if (k.blend != 2) {
      if (!vector || !k.dither || k.format != 1 ||
          !StoreChunkVector565(k.blend, k.srcBlend, k.destBlend, row, r.x + done, r.y, n, src, keep))
        StoreChunkScalar(ks, row, r.x + done, r.y, n, src, keep);
    }
    done += n;
  }
}

} // namespace platform::raster
