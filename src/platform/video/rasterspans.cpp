// The specialised spans: the state combinations the game draws with, on its 16-bit dithered
// display format, each the span body compiled with its key as a constant; the 128-bit vector
// span and blend-and-store of 565 targets that they use; and the choice of the 256-bit span
// where the processor has it.
#include "platform/video/rasterspans.h"

#include "platform/cpu.h"
#include "platform/video/rasterfastspan.h"
#include "platform/video/rasterspankeys.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::raster {

namespace {

#if defined(__SSE2__)
// The operations of the vector span on eight 16-bit lanes (rasterfastspan.h).
struct Sse2Ops {
  using V = __m128i;
  // Deinterleave fills each 16-bit lane with 0 to 255, so a product of two channels still fits
  // when read as unsigned (255 * 255 = 65025).
  struct Planar {
    V r, g, b, a;
  };
  static constexpr int kLanes = 8;
  MOK_PIXEL static V Set1(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  MOK_PIXEL static V Ones() { return _mm_set1_epi16(-1); }
  MOK_PIXEL static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  MOK_PIXEL static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  MOK_PIXEL static V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
  MOK_PIXEL static V MulHiU(V a, V b) { return _mm_mulhi_epu16(a, b); }
  MOK_PIXEL static V Min(V a, V b) { return _mm_min_epi16(a, b); }
  MOK_PIXEL static V And(V a, V b) { return _mm_and_si128(a, b); }
  MOK_PIXEL static V Or(V a, V b) { return _mm_or_si128(a, b); }
  MOK_PIXEL static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  // The complement falls on the first operand: the result is ~a & b, so a mask goes first to clear
  // its lanes.
  MOK_PIXEL static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  MOK_PIXEL static V CmpEq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  MOK_PIXEL static V CmpGt(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  MOK_PIXEL static V CmpLt(V a, V b) { return _mm_cmplt_epi16(a, b); }
  MOK_PIXEL static V Srl(V a, int n) { return _mm_srli_epi16(a, n); }
  MOK_PIXEL static V Sll(V a, int n) { return _mm_slli_epi16(a, n); }
  // Looks at the top bit of each byte, so it is meant for comparison masks, whose lanes are all
  // ones or all zeros; a lane holding 1 would count as zero.
  MOK_PIXEL static bool AllZero(V m) { return _mm_movemask_epi8(m) == 0; }
  MOK_PIXEL static bool AllOnes(V m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  MOK_PIXEL static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  MOK_PIXEL static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // Copies 2n bytes, with n at most 8, so nothing past the n-th pixel is read; the remaining lanes
  // are 0.
  MOK_PIXEL static V LoadPartial(const uint8_t* p, int n) {
    uint16_t q[8] = {};
    std::memcpy(q, p, 2 * static_cast<size_t>(n));
    return _mm_setr_epi16(static_cast<int16_t>(q[0]), static_cast<int16_t>(q[1]), static_cast<int16_t>(q[2]),
                          static_cast<int16_t>(q[3]), static_cast<int16_t>(q[4]), static_cast<int16_t>(q[5]),
                          static_cast<int16_t>(q[6]), static_cast<int16_t>(q[7]));
  }
  // Goes through a local buffer so that the pixels after the n-th keep their contents; a plain
  // store would overwrite all sixteen bytes.
  MOK_PIXEL static void StorePartial(uint8_t* p, int n, V v) {
    alignas(16) uint8_t q[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
    std::memcpy(p, q, 2 * static_cast<size_t>(n));
  }
  MOK_PIXEL static V LanesBelow(int n) {
    return _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), Set1(n));
  }
  // The pattern repeats every four columns, so lanes 4 to 7 repeat 0 to 3, and one vector also
  // serves the later groups of eight on the same row.
  MOK_PIXEL static V Dither(int x, int y) {
    const uint8_t* row = kBayer4[y & 3];
    const int a = row[x & 3], b = row[(x + 1) & 3], c = row[(x + 2) & 3], d = row[(x + 3) & 3];
    return _mm_setr_epi16(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                          static_cast<int16_t>(d), static_cast<int16_t>(a), static_cast<int16_t>(b),
                          static_cast<int16_t>(c), static_cast<int16_t>(d));
  }
  // Channel of a 16.16 value on 32-bit lanes: (v >> 16) plus the rounding bit, which is
  // (v + 0x8000) >> 16 without the overflow of the sum.
  MOK_PIXEL static __m128i Channel32(__m128i v) {
    return _mm_add_epi32(_mm_srai_epi32(v, 16), _mm_and_si128(_mm_srli_epi32(v, 15), _mm_set1_epi32(1)));
  }
  // Steps in unsigned arithmetic, where wrapping is defined. The pack saturates, so 32768 becomes
  // 32767 and clamps to 255 instead of turning negative and clamping to 0. With a = 0xFE8000 and d
  // = 0x10000 the first two lanes are 254.5 and 255.5, which round to 255 and 256 and both end as
  // 255.
  MOK_PIXEL static V ChannelLanes(uint32_t a, uint32_t d) {
    const __m128i lo = _mm_setr_epi32(static_cast<int32_t>(a), static_cast<int32_t>(a + d),
                                      static_cast<int32_t>(a + 2 * d), static_cast<int32_t>(a + 3 * d));
    const __m128i hi = _mm_add_epi32(lo, _mm_set1_epi32(static_cast<int32_t>(4 * d)));
    const __m128i c = _mm_packs_epi32(Channel32(lo), Channel32(hi));
    return _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), Set1(255));
  }
  // Splits eight pixels with alpha in the top byte, then red, green and blue: 0x80FF4020 gives r
  // 255, g 64, b 32, a 128. Masking to 8 bits keeps the signed pack from saturating; alpha needs
  // no mask because the logical shift leaves just its byte.
  MOK_PIXEL static Planar Deinterleave(__m128i s0, __m128i s1) {
    const __m128i m255 = _mm_set1_epi32(255);
    return {_mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), m255),
                            _mm_and_si128(_mm_srli_epi32(s1, 16), m255)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), m255),
                            _mm_and_si128(_mm_srli_epi32(s1, 8), m255)),
            _mm_packs_epi32(_mm_and_si128(s0, m255), _mm_and_si128(s1, m255)),
            _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24))};
  }
  MOK_PIXEL static Planar Texels(const uint32_t* p) {
    return Deinterleave(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
  }
  // The eight calls run in an unspecified order, so fetch must not depend on it, and it must
  // accept all of 0 to 7.
  template <class F> MOK_PIXEL static Planar Gather(const F& fetch) {
    return Deinterleave(_mm_setr_epi32(I32(fetch(0)), I32(fetch(1)), I32(fetch(2)), I32(fetch(3))),
                        _mm_setr_epi32(I32(fetch(4)), I32(fetch(5)), I32(fetch(6)), I32(fetch(7))));
  }
};

template <PipelineKey K> void FastSpanSse2(const SpanContext& c, SpanRow& r) {
  FastSpanBody<K, Sse2Ops>(c, r);
}

// The 256-bit spans run where the build compiled them and the processor has AVX2.
bool HaveAvx2() {
#if defined(MOK_RASTER_AVX2)
  // The qualification matters: the unqualified name would find this function and recurse.
  return platform::HaveAvx2();
#else
  return false;
#endif
}
#endif

// The 256-bit span is taken before the entry's function is called (DrawSpan).
template <PipelineKey K> void Span(const SpanContext& c, SpanRow& r, VectorLevel vector) {
#if defined(__SSE2__)
  // Decided at compile time, so the vector body is not instantiated for keys that FastKey rejects.
  if constexpr (FastKey(K)) {
    if (vector != VectorLevel::None) {
      FastSpanSse2<K>(c, r);
      return;
    }
  }
#endif
  RunSpan(StaticKey<K>{}, c, r, vector != VectorLevel::None);
}

using namespace spankeys;

#define MOK_SPAN(name, ...)                                                                                  \
  SpanEntry{Key(__VA_ARGS__), &Span<Key(__VA_ARGS__)>, name, FastKey(Key(__VA_ARGS__))},

// Expands the same list as the table of 256-bit spans, so an entry has the same position in both;
// DrawSpan relies on that.
const SpanEntry kSpans[] = {MOK_RASTER_SPANS(MOK_SPAN)};

#undef MOK_SPAN

#if defined(__SSE2__)
// The blend-and-store of a chunk after the scalar stages, eight pixels at a time.
template <int Mode>
void Store565(uint8_t* row, int x, int y, int n, const uint32_t* src, const uint8_t* keep) {
  using O = Sse2Ops;
  const __m128i dither = O::Dither(x, y);
  // The step of 6-bit green is half that of the 5-bit channels, so its dither offset is halved
  // too.
  const __m128i d5 = O::Srl(dither, 1), d6 = O::Srl(dither, 2);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const Sse2Ops::Planar s = O::Texels(src + i);
    const __m128i k8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep + i));
    // Widening with zeros first makes any nonzero byte a positive lane: 0x80 becomes 0x0080,
    // whereas as a signed byte it would compare below 0.
    const __m128i mask = _mm_cmpgt_epi16(_mm_unpacklo_epi8(k8, _mm_setzero_si128()), _mm_setzero_si128());
    uint8_t* p = row + 2 * i;
    O::Store(p, Blend565V<Mode, O>(O::Load(p), d5, d6, s.r, s.g, s.b, s.a, mask));
  }
  // Up to seven pixels remain; for n = 19 they are the three from i = 16. The scalar store draws
  // them with a key rebuilt from Mode, so these factors must stay in step with the cases in
  // StoreChunkVector565.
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

// Returns false with the row untouched when the blend is not one of the four handled, and the
// caller must then store the chunk another way. Format and dithering are not checked here, so the
// target must be a dithered 565 one. A nonzero byte in keep marks a pixel to store.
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
// The index is not checked; it must lie in 0 to SpanCount() - 1.
const SpanEntry& SpanAt(int index) { return kSpans[index]; }

void DrawSpan(const SpanEntry& entry, const SpanContext& c, SpanRow& r, VectorLevel vector) {
#if defined(MOK_RASTER_AVX2)
  // The test of fast is essential: for other keys the wide table holds a function that does
  // nothing, so the row would stay undrawn.
  if (vector == VectorLevel::Avx2 && entry.fast) {
    // The index is the entry's distance from the start of kSpans (2 for the third entry), so the
    // reference must be to an element of that table, not to a copy.
    Avx2Spans()[&entry - kSpans](c, r);
    return;
  }
#endif
  entry.fn(c, r, vector);
}

VectorLevel BestVectorLevel() {
#if defined(__SSE2__)
  return HaveAvx2() ? VectorLevel::Avx2 : VectorLevel::Sse2;
#else
  return VectorLevel::None;
#endif
}

} // namespace platform::raster

namespace platform {

int Rasterizer::SpecialisedCount() { return raster::SpanCount(); }
const char* Rasterizer::SpecialisedName(int index) { return raster::SpanAt(index).name; }

// Turns a key back into a full state. Zeros in the key, which stand for unused or disabled
// settings, are replaced by valid Direct3D values.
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
  // Blend 2 becomes the factors zero and one, which give 0 * source + 1 * target and so leave the
  // target's colour as it was.
  s.srcBlend = k.blend == 2 ? D3DBLEND_ZERO : k.srcBlend;
  s.destBlend = k.blend == 2 ? D3DBLEND_ONE : k.destBlend;
  s.alphaTest = k.alphaFunc != 0;
  // The Direct3D comparison values start at 1, which leaves 0 free to mean that there is no test;
  // the depth function below works the same way.
  s.alphaFunc = k.alphaFunc ? k.alphaFunc : D3DCMP_ALWAYS;
  s.zEnable = k.zFunc != 0;
  s.zFunc = k.zFunc ? k.zFunc : D3DCMP_LESSEQUAL;
  s.zWrite = k.zWrite != 0;
  s.fog = k.fog != 0;
  s.dither = k.dither != 0;
  return s;
}

} // namespace platform
