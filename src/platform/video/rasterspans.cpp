// The specialised spans: the state combinations the game draws with, on its 16-bit dithered
// display format, each the span body compiled with its key as a constant; and the vector
// blend-and-store of 565 targets that they use.
#include "platform/video/rasterspans.h"

#include <algorithm>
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

template <PipelineKey K> void Span(const SpanContext& c, SpanRow& r, bool vector) {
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
inline __m128i Mul8x8(__m128i a, __m128i b) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

template <int Mode>
void Store565(uint8_t* row, int x, int y, int n, const uint32_t* src, const uint8_t* keep) {
  const __m128i m255 = _mm_set1_epi32(255);
  const __m128i c255 = _mm_set1_epi16(255);
  alignas(16) int16_t pattern[8];
  for (int i = 0; i < 8; ++i)
    pattern[i] = kBayer4[y & 3][(x + i) & 3];
  const __m128i dither = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
  const __m128i d5 = _mm_srli_epi16(dither, 1), d6 = _mm_srli_epi16(dither, 2);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
    __m128i sb = _mm_packs_epi32(_mm_and_si128(s0, m255), _mm_and_si128(s1, m255));
    __m128i sg = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), m255),
                                 _mm_and_si128(_mm_srli_epi32(s1, 8), m255));
    __m128i sr = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), m255),
                                 _mm_and_si128(_mm_srli_epi32(s1, 16), m255));
    __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i));
    __m128i r, g, b;
    if constexpr (Mode == 0) {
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
        __m128i sa = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
        __m128i ia = _mm_sub_epi16(c255, sa);
        r = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sr, sa), Mul8x8(dr, ia)));
        g = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sg, sa), Mul8x8(dg, ia)));
        b = _mm_min_epi16(c255, _mm_add_epi16(Mul8x8(sb, sa), Mul8x8(db, ia)));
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
    __m128i r5 = _mm_min_epi16(_mm_set1_epi16(31), _mm_srli_epi16(_mm_add_epi16(r, d5), 3));
    __m128i g6 = _mm_min_epi16(_mm_set1_epi16(63), _mm_srli_epi16(_mm_add_epi16(g, d6), 2));
    __m128i b5 = _mm_min_epi16(_mm_set1_epi16(31), _mm_srli_epi16(_mm_add_epi16(b, d5), 3));
    __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r5, 11), _mm_slli_epi16(g6, 5)), b5);
    __m128i k8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i));
    __m128i mask = _mm_cmpgt_epi16(_mm_unpacklo_epi8(k8, _mm_setzero_si128()), _mm_setzero_si128());
    __m128i out = _mm_or_si128(_mm_and_si128(mask, packed), _mm_andnot_si128(mask, dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * i), out);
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
