// The specialised spans: the state combinations the game draws with, on its 16-bit dithered
// display format, each the span body compiled with its key as a constant; and the vector
// blend-and-store of 565 targets that they use.
#include "platform/video/rasterspans.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::raster {

namespace {

struct StageOps {
  uint8_t op, a1, a2, aop, aa1, aa2;
};

constexpr uint8_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, S = D3DTA_SPECULAR;
constexpr StageOps kOff{D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0};
// Texture times diffuse, colour and alpha.
constexpr StageOps kModulate{D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D};
// The diffuse colour with the modulated alpha (a sprite's shape in one colour).
constexpr StageOps kDiffuseShape{D3DTOP_SELECTARG2, 0, D, D3DTOP_MODULATE, T, D};
constexpr StageOps kDiffuse{D3DTOP_SELECTARG2, 0, D, D3DTOP_SELECTARG2, 0, D};
constexpr StageOps kTexture{D3DTOP_SELECTARG1, T, 0, D3DTOP_SELECTARG1, T, 0};
// Grey conversion: diffuse + diffuse alpha * texture, then the dot product with the specular.
constexpr StageOps kGreyFirst{D3DTOP_MODULATEALPHA_ADDCOLOR, D, T, D3DTOP_SELECTARG1, T, 0};
constexpr StageOps kGreyDot{D3DTOP_DOTPRODUCT3, S, C, D3DTOP_SELECTARG1, C, 0};
// Terrain transitions: the colour of stage 0, the alpha of the mask texture.
constexpr StageOps kMaskAlpha{D3DTOP_SELECTARG2, 0, C, D3DTOP_SELECTARG1, T, 0};

struct BlendDesc {
  uint8_t blend, src, dst;
};
constexpr BlendDesc kOpaque{0, 0, 0};
constexpr BlendDesc kAlpha{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
constexpr BlendDesc kDepthOnly{2, 0, 0};
constexpr BlendDesc kMultiply{1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR};
constexpr BlendDesc kMultiplyInverse{1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR};

constexpr uint8_t P = D3DTFILTER_POINT, L = D3DTFILTER_LINEAR;

constexpr bool StageSamplesConst(const PipelineKey& k, int i) {
  return k.colorOp[i] != D3DTOP_DISABLE &&
         (k.colorArg1[i] == D3DTA_TEXTURE || k.colorArg2[i] == D3DTA_TEXTURE ||
          k.alphaArg1[i] == D3DTA_TEXTURE || k.alphaArg2[i] == D3DTA_TEXTURE);
}

constexpr bool Samples(const StageOps& s) {
  return s.op != D3DTOP_DISABLE && (s.a1 == T || s.a2 == T || s.aa1 == T || s.aa2 == T);
}

constexpr PipelineKey Key(StageOps s0, StageOps s1, uint8_t filter0, uint8_t filter1, BlendDesc blend,
                          uint8_t alphaFunc = 0, uint8_t zFunc = 0, bool fog = false) {
  PipelineKey k;
  const StageOps st[2] = {s0, s1};
  for (int i = 0; i < 2; ++i) {
    k.colorOp[i] = st[i].op;
    k.colorArg1[i] = st[i].a1;
    k.colorArg2[i] = st[i].a2;
    k.alphaOp[i] = st[i].aop;
    k.alphaArg1[i] = st[i].aa1;
    k.alphaArg2[i] = st[i].aa2;
    if (Samples(st[i])) {
      // Stage 0 wraps with the first coordinate set, stage 1 clamps with the second.
      k.texCoord[i] = static_cast<uint8_t>(i);
      k.addressU[i] = k.addressV[i] = i == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
      k.filter[i] = i == 0 ? filter0 : filter1;
    }
  }
  k.blend = blend.blend;
  k.srcBlend = blend.src;
  k.destBlend = blend.dst;
  k.alphaFunc = alphaFunc;
  k.zFunc = zFunc;
  k.zWrite = zFunc ? 1 : 0;
  k.fog = fog ? 1 : 0;
  k.dither = 1;
  k.format = static_cast<uint8_t>(RasterFormat::R5G6B5);
  return k;
}

template <PipelineKey K> void FastSpan(const SpanContext& c, SpanRow& r);
constexpr bool FastKey(const PipelineKey& k);

template <PipelineKey K> void Span(const SpanContext& c, SpanRow& r, bool vector) {
#if defined(__SSE2__)
  if constexpr (FastKey(K)) {
    if (vector) {
      FastSpan<K>(c, r);
      return;
    }
  }
#endif
  RunSpan(StaticKey<K>{}, c, r, vector);
}

#define MOK_SPAN(name, ...)                                                                                  \
  SpanEntry { Key(__VA_ARGS__), &Span<Key(__VA_ARGS__)>, name }

constexpr uint8_t kGreater = D3DCMP_GREATER, kLessEqual = D3DCMP_LESSEQUAL, kEqual = D3DCMP_EQUAL;

const SpanEntry kSpans[] = {
    MOK_SPAN("sprite, point", kModulate, kOff, P, 0, kAlpha, kGreater),
    MOK_SPAN("sprite, linear", kModulate, kOff, L, 0, kAlpha, kGreater),
    MOK_SPAN("colourised sprite, point", kDiffuseShape, kOff, P, 0, kAlpha, kGreater),
    MOK_SPAN("colourised sprite, linear", kDiffuseShape, kOff, L, 0, kAlpha, kGreater),
    MOK_SPAN("fog-colourised sprite, point", kModulate, kOff, P, 0, kAlpha, kGreater, 0, true),
    MOK_SPAN("fog-colourised sprite, linear", kModulate, kOff, L, 0, kAlpha, kGreater, 0, true),
    MOK_SPAN("blended fill", kDiffuse, kOff, 0, 0, kAlpha),
    MOK_SPAN("blended texture (terrain, glyphs, bands), point", kModulate, kOff, P, 0, kAlpha),
    MOK_SPAN("blended texture (terrain, glyphs, bands), linear", kModulate, kOff, L, 0, kAlpha),
    MOK_SPAN("texture only, tested, point", kTexture, kOff, P, 0, kAlpha, kGreater),
    MOK_SPAN("texture only, tested, linear", kTexture, kOff, L, 0, kAlpha, kGreater),
    MOK_SPAN("texture only, point", kTexture, kOff, P, 0, kAlpha),
    MOK_SPAN("texture only, linear", kTexture, kOff, L, 0, kAlpha),
    MOK_SPAN("trail on equal depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kEqual),
    MOK_SPAN("trail on equal depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kEqual),
    MOK_SPAN("trail on lower depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kLessEqual),
    MOK_SPAN("trail on lower depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kLessEqual),
    MOK_SPAN("depth only, point", kModulate, kOff, P, 0, kDepthOnly, kLessEqual, kLessEqual),
    MOK_SPAN("depth only, linear", kModulate, kOff, L, 0, kDepthOnly, kLessEqual, kLessEqual),
    MOK_SPAN("alpha threshold with depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kLessEqual),
    MOK_SPAN("alpha threshold with depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kLessEqual),
    MOK_SPAN("terrain transition, point", kModulate, kMaskAlpha, P, P, kAlpha),
    MOK_SPAN("terrain transition, linear", kModulate, kMaskAlpha, L, L, kAlpha),
    MOK_SPAN("quad batch", kDiffuse, kOff, 0, 0, kOpaque),
    MOK_SPAN("night tint", kDiffuse, kOff, 0, 0, kMultiply),
    MOK_SPAN("night tint, inverse", kDiffuse, kOff, 0, 0, kMultiplyInverse),
    MOK_SPAN("grey conversion, point", kGreyFirst, kGreyDot, P, 0, kOpaque),
    MOK_SPAN("grey conversion, linear", kGreyFirst, kGreyDot, L, 0, kOpaque),
    MOK_SPAN("walls, linear", kModulate, kOff, L, 0, kOpaque),
    MOK_SPAN("walls, point", kModulate, kOff, P, 0, kOpaque),
};

#undef MOK_SPAN

#if defined(__SSE2__)
// Mul8 on eight lanes: with t = a * b + 128, (t + (t >> 8)) >> 8 equals (t * 257) >> 16 for
// every t below 65536, which is one high multiply.
inline __m128i Mul8x8(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Blend modes the vector store has: 0 none, 1 SRCALPHA/INVSRCALPHA, 2 ZERO/SRCCOLOR,
// 3 ZERO/INVSRCCOLOR; -1 none of them.
constexpr int VectorBlendMode(uint8_t blend, uint8_t src, uint8_t dst) {
  if (blend == 0)
    return 0;
  if (blend != 1)
    return -1;
  if (src == D3DBLEND_SRCALPHA && dst == D3DBLEND_INVSRCALPHA)
    return 1;
  if (src == D3DBLEND_ZERO && dst == D3DBLEND_SRCCOLOR)
    return 2;
  if (src == D3DBLEND_ZERO && dst == D3DBLEND_INVSRCCOLOR)
    return 3;
  return -1;
}

struct Dither565 {
  __m128i d5, d6;
  Dither565(int x, int y) {
    alignas(16) int16_t pattern[8];
    for (int i = 0; i < 8; ++i)
      pattern[i] = kBayer4[y & 3][(x + i) & 3];
    __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    d5 = _mm_srli_epi16(d, 1);
    d6 = _mm_srli_epi16(d, 2);
  }
};

// Blends 8 source pixels (16-bit lanes of 8-bit channels) into 8 pixels of a 565 row and
// stores the lanes that `mask` selects.
template <int Mode>
inline void Blend565x8(uint8_t* p, const Dither565& dither, __m128i sr, __m128i sg, __m128i sb, __m128i sa,
                       __m128i mask) {
  const __m128i c255 = _mm_set1_epi16(255);
  __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i r, g, b;
  if constexpr (Mode == 0) {
    (void)sa;
    r = sr;
    g = sg;
    b = sb;
  } else {
    __m128i r5 = _mm_srli_epi16(dst, 11);
    __m128i g6 = _mm_and_si128(_mm_srli_epi16(dst, 5), _mm_set1_epi16(63));
    __m128i b5 = _mm_and_si128(dst, _mm_set1_epi16(31));
    __m128i dr = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_and_si128(r5, _mm_set1_epi16(7)));
    __m128i dg = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_and_si128(g6, _mm_set1_epi16(3)));
    __m128i db = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_and_si128(b5, _mm_set1_epi16(7)));
    if constexpr (Mode == 1) {
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(sa, c255)) == 0xFFFF) {
        // Opaque everywhere: the blend gives the source itself.
        r = sr;
        g = sg;
        b = sb;
      } else {
        __m128i ia = _mm_sub_epi16(c255, sa);
        r = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sr, sa), Mul8x8(dr, ia)));
        g = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sg, sa), Mul8x8(dg, ia)));
        b = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sb, sa), Mul8x8(db, ia)));
      }
    } else if constexpr (Mode == 2) {
      r = Mul8x8(dr, sr);
      g = Mul8x8(dg, sg);
      b = Mul8x8(db, sb);
    } else {
      r = Mul8x8(dr, _mm_sub_epi16(c255, sr));
      g = Mul8x8(dg, _mm_sub_epi16(c255, sg));
      b = Mul8x8(db, _mm_sub_epi16(c255, sb));
    }
  }
  __m128i r5 = _mm_min_epi16(_mm_set1_epi16(31), _mm_srli_epi16(_mm_add_epi16(r, dither.d5), 3));
  __m128i g6 = _mm_min_epi16(_mm_set1_epi16(63), _mm_srli_epi16(_mm_add_epi16(g, dither.d6), 2));
  __m128i b5 = _mm_min_epi16(_mm_set1_epi16(31), _mm_srli_epi16(_mm_add_epi16(b, dither.d5), 3));
  __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 11), _mm_slli_epi16(g6, 5)), b5);
  __m128i out = _mm_or_si128(_mm_and_si128(mask, packed), _mm_andnot_si128(mask, dst));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
}

struct Planar {
  __m128i r, g, b, a;
};

// 8 ARGB colours to 16-bit lanes per channel.
inline Planar Deinterleave(const uint32_t* src) {
  const __m128i m255 = _mm_set1_epi32(255);
  __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4));
  auto channel = [&](int shift) {
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, shift), m255),
                           _mm_and_si128(_mm_srli_epi32(s1, shift), m255));
  };
  return {channel(16), channel(8), channel(0),
          _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24))};
}

template <int Mode>
void Store565(uint8_t* row, int x, int y, int n, const uint32_t* src, const uint8_t* keep) {
  Dither565 dither(x, y);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Planar s = Deinterleave(src + i);
    __m128i k8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i));
    __m128i mask = _mm_cmpgt_epi16(_mm_unpacklo_epi8(k8, _mm_setzero_si128()), _mm_setzero_si128());
    Blend565x8<Mode>(row + 2 * i, dither, s.r, s.g, s.b, s.a, mask);
  }
  if (i < n) {
    PipelineKey k;
    k.blend = Mode == 0 ? 0 : 1;
    k.srcBlend = Mode == 1 ? D3DBLEND_SRCALPHA : D3DBLEND_ZERO;
    k.destBlend = Mode == 1 ? D3DBLEND_INVSRCALPHA : Mode == 2 ? D3DBLEND_SRCCOLOR : D3DBLEND_INVSRCCOLOR;
    k.dither = 1;
    k.format = 1;
    for (; i < n; ++i)
      if (keep[i])
        StorePixel(k, row + 2 * i, src[i], x + i, y);
  }
}

// Whether a key can take the vector span: one stage of select or modulate over texture and
// diffuse, optional fog, alpha test, no depth, a blend the vector store has, a 565 target.
constexpr bool FastArg(uint8_t a) { return a == D3DTA_TEXTURE || a == D3DTA_DIFFUSE || a == 0; }
constexpr bool FastOp(uint8_t op) {
  return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE;
}
constexpr bool FastKey(const PipelineKey& k) {
  return k.colorOp[1] == D3DTOP_DISABLE && FastOp(k.colorOp[0]) && FastOp(k.alphaOp[0]) &&
         FastArg(k.colorArg1[0]) && FastArg(k.colorArg2[0]) && FastArg(k.alphaArg1[0]) &&
         FastArg(k.alphaArg2[0]) && k.zFunc == 0 && k.format == 1 && k.dither == 1 &&
         VectorBlendMode(k.blend, k.srcBlend, k.destBlend) >= 0;
}

template <uint8_t Op> inline __m128i Combine(__m128i a1, __m128i a2) {
  if constexpr (Op == D3DTOP_SELECTARG1)
    return a1;
  else if constexpr (Op == D3DTOP_SELECTARG2)
    return a2;
  else
    return Mul8x8(a1, a2);
}

template <uint8_t Func> inline __m128i AlphaPasses(__m128i a, __m128i ref) {
  const __m128i ones = _mm_set1_epi16(-1);
  if constexpr (Func == D3DCMP_NEVER)
    return _mm_setzero_si128();
  else if constexpr (Func == D3DCMP_LESS)
    return _mm_cmplt_epi16(a, ref);
  else if constexpr (Func == D3DCMP_EQUAL)
    return _mm_cmpeq_epi16(a, ref);
  else if constexpr (Func == D3DCMP_LESSEQUAL)
    return _mm_xor_si128(_mm_cmpgt_epi16(a, ref), ones);
  else if constexpr (Func == D3DCMP_GREATER)
    return _mm_cmpgt_epi16(a, ref);
  else if constexpr (Func == D3DCMP_NOTEQUAL)
    return _mm_xor_si128(_mm_cmpeq_epi16(a, ref), ones);
  else if constexpr (Func == D3DCMP_GREATEREQUAL)
    return _mm_xor_si128(_mm_cmplt_epi16(a, ref), ones);
  else
    return ones;
}

inline __m128i Lanes(const uint16_t* v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }

// The vector span: texels fetched one by one, everything after them eight pixels at a time.
// A remainder of fewer than eight pixels goes through the scalar span body.
template <PipelineKey K> void FastSpan(const SpanContext& c, SpanRow& r) {
  constexpr bool sample = StageSamplesConst(K, 0);
  constexpr int mode = VectorBlendMode(K.blend, K.srcBlend, K.destBlend);
  uint32_t u = r.a[kU0], v = r.a[kV0];
  const uint32_t du = r.d[kU0], dv = r.d[kV0];
  uint32_t ch[4] = {r.a[kR], r.a[kG], r.a[kB], r.a[kA]};
  const uint32_t dch[4] = {r.d[kR], r.d[kG], r.d[kB], r.d[kA]};
  uint32_t fog = r.a[kFog];
  const uint32_t dfog = r.d[kFog];
  const bool flat = (dch[0] | dch[1] | dch[2] | dch[3]) == 0;
  RasterTexture t{};
  if (sample)
    t = *c.texture[0];
  const bool wrapMask = K.addressU[0] == D3DTADDRESS_WRAP && K.addressV[0] == D3DTADDRESS_WRAP &&
                        (t.width & (t.width - 1)) == 0 && (t.height & (t.height - 1)) == 0;
  const int maskW = t.width - 1, maskH = t.height - 1;
  const bool unitStep = wrapMask && du == 65536 && dv == 0;
  const Dither565 dither(r.x, r.y);
  const __m128i ref = _mm_set1_epi16(c.alphaRef);
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i fogR = _mm_set1_epi16(static_cast<int16_t>((c.fogColor >> 16) & 255));
  const __m128i fogG = _mm_set1_epi16(static_cast<int16_t>((c.fogColor >> 8) & 255));
  const __m128i fogB = _mm_set1_epi16(static_cast<int16_t>(c.fogColor & 255));
  Planar diffuse{_mm_set1_epi16(static_cast<int16_t>(Channel(ch[0]))),
                 _mm_set1_epi16(static_cast<int16_t>(Channel(ch[1]))),
                 _mm_set1_epi16(static_cast<int16_t>(Channel(ch[2]))),
                 _mm_set1_epi16(static_cast<int16_t>(Channel(ch[3])))};
  alignas(16) uint32_t texels[8];
  alignas(16) uint16_t lanes[5][8];
  for (int i = 0; i < r.count; i += 8) {
    // The last block may be short: its missing lanes fetch nothing and store nothing.
    const int n = std::min(8, r.count - i);
    // At natural size (one texel per pixel along the row) the texels lie side by side.
    bool copied = false;
    if constexpr (sample && K.filter[0] != D3DTFILTER_LINEAR) {
      if (unitStep) {
        int x = (static_cast<int32_t>(u) >> 16) & maskW, y = (static_cast<int32_t>(v) >> 16) & maskH;
        if (t.width - x >= n) {
          std::memcpy(texels, t.texels + static_cast<intptr_t>(y) * t.pitch + x, 4 * static_cast<size_t>(n));
          u += static_cast<uint32_t>(n) * du;
          copied = true;
        }
      }
    }
    if (sample && !copied) {
      for (int j = 0; j < 8; ++j) {
        if (j >= n) {
          texels[j] = 0;
          continue;
        }
        if (K.filter[0] == D3DTFILTER_LINEAR) {
          texels[j] = SampleLinear(t, u, v, K.addressU[0], K.addressV[0]);
        } else if (wrapMask) {
          int x = (static_cast<int32_t>(u) >> 16) & maskW, y = (static_cast<int32_t>(v) >> 16) & maskH;
          texels[j] = t.texels[static_cast<intptr_t>(y) * t.pitch + x];
        } else {
          texels[j] = SamplePoint(t, u, v, K.addressU[0], K.addressV[0]);
        }
        u += du;
        v += dv;
      }
    }
    if (!flat) {
      for (int j = 0; j < 8; ++j)
        for (int q = 0; q < 4; ++q) {
          lanes[q][j] = static_cast<uint16_t>(Channel(ch[q]));
          ch[q] += dch[q];
        }
      diffuse = {Lanes(lanes[0]), Lanes(lanes[1]), Lanes(lanes[2]), Lanes(lanes[3])};
    }
    if constexpr (K.fog != 0) {
      for (int j = 0; j < 8; ++j) {
        lanes[4][j] = static_cast<uint16_t>(Channel(fog));
        fog += dfog;
      }
    }
    Planar tex{c255, c255, c255, c255};
    if constexpr (sample)
      tex = Deinterleave(texels);
    auto arg = [&](uint8_t which, int channel) {
      const Planar& p = which == D3DTA_TEXTURE ? tex : diffuse;
      return channel == 0 ? p.r : channel == 1 ? p.g : channel == 2 ? p.b : p.a;
    };
    __m128i cr = Combine<K.colorOp[0]>(arg(K.colorArg1[0], 0), arg(K.colorArg2[0], 0));
    __m128i cg = Combine<K.colorOp[0]>(arg(K.colorArg1[0], 1), arg(K.colorArg2[0], 1));
    __m128i cb = Combine<K.colorOp[0]>(arg(K.colorArg1[0], 2), arg(K.colorArg2[0], 2));
    __m128i ca = Combine<K.alphaOp[0]>(arg(K.alphaArg1[0], 3), arg(K.alphaArg2[0], 3));
    if constexpr (K.fog != 0) {
      __m128i f = Lanes(lanes[4]), inv = _mm_sub_epi16(c255, f);
      cr = _mm_add_epi16(Mul8x8(cr, f), Mul8x8(fogR, inv));
      cg = _mm_add_epi16(Mul8x8(cg, f), Mul8x8(fogG, inv));
      cb = _mm_add_epi16(Mul8x8(cb, f), Mul8x8(fogB, inv));
    }
    __m128i mask = K.alphaFunc ? AlphaPasses<K.alphaFunc>(ca, ref) : _mm_set1_epi16(-1);
    if (n == 8 && _mm_movemask_epi8(mask) == 0)
      continue; // nothing of the block passes the alpha test
    if (n == 8) {
      Blend565x8 < mode<0 ? 0 : mode>(r.dst + 2 * i, dither, cr, cg, cb, ca, mask);
    } else {
      alignas(16) uint8_t tail[16] = {};
      std::memcpy(tail, r.dst + 2 * i, 2 * static_cast<size_t>(n));
      const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
      mask = _mm_and_si128(mask, _mm_cmplt_epi16(lane, _mm_set1_epi16(static_cast<int16_t>(n))));
      Blend565x8 < mode<0 ? 0 : mode>(tail, dither, cr, cg, cb, ca, mask);
      std::memcpy(r.dst + 2 * i, tail, 2 * static_cast<size_t>(n));
    }
  }
}
#endif

} // namespace

bool StoreChunkVector565(uint8_t blend, uint8_t srcBlend, uint8_t destBlend, uint8_t* row, int x, int y,
                         int n, const uint32_t* src, const uint8_t* keep) {
#if defined(__SSE2__)
  if (blend == 0) {
    Store565<0>(row, x, y, n, src, keep);
    return true;
  }
  if (blend == 1 && srcBlend == D3DBLEND_SRCALPHA && destBlend == D3DBLEND_INVSRCALPHA) {
    Store565<1>(row, x, y, n, src, keep);
    return true;
  }
  if (blend == 1 && srcBlend == D3DBLEND_ZERO && destBlend == D3DBLEND_SRCCOLOR) {
    Store565<2>(row, x, y, n, src, keep);
    return true;
  }
  if (blend == 1 && srcBlend == D3DBLEND_ZERO && destBlend == D3DBLEND_INVSRCCOLOR) {
    Store565<3>(row, x, y, n, src, keep);
    return true;
  }
#else
  (void)blend, (void)srcBlend, (void)destBlend, (void)row, (void)x, (void)y, (void)n, (void)src, (void)keep;
#endif
  return false;
}

const SpanEntry* FindSpan(const PipelineKey& key) {
  for (const SpanEntry& e : kSpans)
    if (e.key == key)
      return &e;
  return nullptr;
}

int SpanCount() { return static_cast<int>(std::size(kSpans)); }
const SpanEntry& SpanAt(int index) { return kSpans[index]; }

} // namespace platform::raster

namespace platform {

int Rasterizer::SpecialisedCount() { return raster::SpanCount(); }
const char* Rasterizer::SpecialisedName(int index) { return raster::SpanAt(index).name; }

PixelState Rasterizer::SpecialisedState(int index) {
  const raster::PipelineKey& k = raster::SpanAt(index).key;
  PixelState s;
  for (int i = 0; i < 2; ++i) {
    RasterStage& st = s.stage[i];
    st.colorOp = k.colorOp[i];
    st.colorArg1 = k.colorArg1[i];
    st.colorArg2 = k.colorArg2[i];
    st.alphaOp = k.alphaOp[i];
    st.alphaArg1 = k.alphaArg1[i];
    st.alphaArg2 = k.alphaArg2[i];
    st.texCoordIndex = k.texCoord[i];
    st.addressU = k.addressU[i] ? k.addressU[i] : D3DTADDRESS_WRAP;
    st.addressV = k.addressV[i] ? k.addressV[i] : D3DTADDRESS_WRAP;
    st.magFilter = st.minFilter = k.filter[i] ? k.filter[i] : D3DTFILTER_POINT;
  }
  s.alphaBlend = k.blend != 0;
  s.srcBlend = k.blend == 2 ? D3DBLEND_ZERO : k.srcBlend;
  s.destBlend = k.blend == 2 ? D3DBLEND_ONE : k.destBlend;
  s.alphaTest = k.alphaFunc != 0;
  s.alphaFunc = k.alphaFunc ? k.alphaFunc : D3DCMP_ALWAYS;
  s.zEnable = k.zFunc != 0;
  s.zFunc = k.zFunc ? k.zFunc : D3DCMP_LESSEQUAL;
  s.zWrite = k.zWrite != 0;
  s.fog = k.fog != 0;
  s.dither = k.dither != 0;
  return s;
}

} // namespace platform
