// The vector span on sixteen 16-bit lanes. This file alone is compiled for AVX2; its functions
// run only after the processor was found to have it (BestVectorLevel), and everything of its
// own lives in an unnamed namespace or is a template instantiated with its own operations, so
// no code compiled here stands in for code that other files share.
#include "platform/video/rasterfastspan.h"
#include "platform/video/rasterspankeys.h"

#if defined(MOK_RASTER_AVX2)

#if !defined(__AVX2__)
#error "rasterspans_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

#include <cstring>

namespace platform::raster {

namespace {

// The operations of the vector span (rasterfastspan.h). 256-bit packs work within each 128-bit
// half, so the 32-bit inputs of a pack are arranged to give the lanes in pixel order.
struct Avx2Ops {
  using V = __m256i;
  struct Planar {
    V r, g, b, a;
  };
  static constexpr int kLanes = 16;
  MOK_PIXEL static V Set1(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  MOK_PIXEL static V Ones() { return _mm256_set1_epi16(-1); }
  MOK_PIXEL static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
  MOK_PIXEL static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  MOK_PIXEL static V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
  MOK_PIXEL static V MulHiU(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  MOK_PIXEL static V Min(V a, V b) { return _mm256_min_epi16(a, b); }
  MOK_PIXEL static V And(V a, V b) { return _mm256_and_si256(a, b); }
  MOK_PIXEL static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  MOK_PIXEL static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  MOK_PIXEL static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  MOK_PIXEL static V CmpEq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  MOK_PIXEL static V CmpGt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  MOK_PIXEL static V CmpLt(V a, V b) { return _mm256_cmpgt_epi16(b, a); }
  MOK_PIXEL static V Srl(V a, int n) { return _mm256_srli_epi16(a, n); }
  MOK_PIXEL static V Sll(V a, int n) { return _mm256_slli_epi16(a, n); }
  MOK_PIXEL static bool AllZero(V m) { return _mm256_testz_si256(m, m) != 0; }
  MOK_PIXEL static bool AllOnes(V m) { return _mm256_movemask_epi8(m) == -1; }
  MOK_PIXEL static V Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  MOK_PIXEL static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // The first n pixels (n below 16), the other lanes 0: the pairs of pixels by a masked load,
  // which reads nothing past them, and an odd last pixel on its own. Neither goes through memory
  // the lanes are read back from (a store of parts followed by a wide load stalls).
  MOK_PIXEL static __m256i PairsBelow(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n / 2), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  MOK_PIXEL static V LoadPartial(const uint8_t* p, int n) {
    V v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), PairsBelow(n));
    if (n & 1) {
      uint16_t last;
      std::memcpy(&last, p + 2 * (n - 1), 2);
      const V lane = _mm256_cmpeq_epi16(Set1(n - 1), _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                                          13, 14, 15));
      v = _mm256_or_si256(v, _mm256_and_si256(Set1(last), lane));
    }
    return v;
  }
  MOK_PIXEL static void StorePartial(uint8_t* p, int n, V v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), PairsBelow(n), v);
    if (n & 1) {
      alignas(32) uint16_t q[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(q), v);
      std::memcpy(p + 2 * (n - 1), &q[n - 1], 2);
    }
  }
  MOK_PIXEL static V LanesBelow(int n) {
    return _mm256_cmpgt_epi16(Set1(n),
                              _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  }
  MOK_PIXEL static V Dither(int x, int y) {
    const uint8_t* row = kBayer4[y & 3];
    const auto a = static_cast<int16_t>(row[x & 3]), b = static_cast<int16_t>(row[(x + 1) & 3]);
    const auto c = static_cast<int16_t>(row[(x + 2) & 3]), d = static_cast<int16_t>(row[(x + 3) & 3]);
    return _mm256_setr_epi16(a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d);
  }
  // Channel of a 16.16 value on 32-bit lanes: (v >> 16) plus the rounding bit, which is
  // (v + 0x8000) >> 16 without the overflow of the sum.
  MOK_PIXEL static __m256i Channel32(__m256i v) {
    return _mm256_add_epi32(_mm256_srai_epi32(v, 16),
                            _mm256_and_si256(_mm256_srli_epi32(v, 15), _mm256_set1_epi32(1)));
  }
  MOK_PIXEL static V ChannelLanes(uint32_t a, uint32_t d) {
    // Pixels 0-3 and 8-11, then 4-7 and 12-15: the pack puts them in order.
    const __m256i first = _mm256_setr_epi32(I32(a), I32(a + d), I32(a + 2 * d), I32(a + 3 * d),
                                            I32(a + 8 * d), I32(a + 9 * d), I32(a + 10 * d), I32(a + 11 * d));
    const __m256i second = _mm256_add_epi32(first, _mm256_set1_epi32(static_cast<int32_t>(4 * d)));
    const __m256i c = _mm256_packs_epi32(Channel32(first), Channel32(second));
    return _mm256_min_epi16(_mm256_max_epi16(c, _mm256_setzero_si256()), Set1(255));
  }
  MOK_PIXEL static Planar Deinterleave(__m256i s0, __m256i s1) {
    // Texels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i a = _mm256_permute2x128_si256(s0, s1, 0x20);
    const __m256i b = _mm256_permute2x128_si256(s0, s1, 0x31);
    const __m256i m255 = _mm256_set1_epi32(255);
    return {_mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 16), m255),
                               _mm256_and_si256(_mm256_srli_epi32(b, 16), m255)),
            _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), m255),
                               _mm256_and_si256(_mm256_srli_epi32(b, 8), m255)),
            _mm256_packs_epi32(_mm256_and_si256(a, m255), _mm256_and_si256(b, m255)),
            _mm256_packs_epi32(_mm256_srli_epi32(a, 24), _mm256_srli_epi32(b, 24))};
  }
  MOK_PIXEL static Planar Texels(const uint32_t* p) {
    return Deinterleave(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8)));
  }
  // The point samples (SamplePoint) at u + j du, v + j dv of all sixteen lanes, gathered, for a
  // texture that clamps or wraps on a size that is a power of two; false, with nothing
  // sampled, for other addressing. Every lane's texel lies inside the texture.
  static constexpr bool kPointLanes = true;
  template <uint32_t AU, uint32_t AV>
  MOK_PIXEL static bool PointLanes(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                                   Planar& out) {
    const auto fits = [](uint32_t mode, int size) {
      return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && (size & (size - 1)) == 0);
    };
    if (!fits(AU, t.width) || !fits(AV, t.height))
      return false;
    const __m256i vu = _mm256_set1_epi32(I32(u)), vdu = _mm256_set1_epi32(I32(du));
    const __m256i vv = _mm256_set1_epi32(I32(v)), vdv = _mm256_set1_epi32(I32(dv));
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const int* texels = reinterpret_cast<const int*>(t.texels);
    const auto lanes = [&](__m256i j) {
      const __m256i x = AddressLanes<AU>(_mm256_srai_epi32(_mm256_add_epi32(vu, _mm256_mullo_epi32(j, vdu)), 16), t.width);
      const __m256i y = AddressLanes<AV>(_mm256_srai_epi32(_mm256_add_epi32(vv, _mm256_mullo_epi32(j, vdv)), 16), t.height);
      return _mm256_i32gather_epi32(texels, _mm256_add_epi32(_mm256_mullo_epi32(y, pitch), x), 4);
    };
    out = Deinterleave(lanes(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                       lanes(_mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15)));
    return true;
  }
  // The point samples of a wrapped texture at u + j du, v + j dv for lanes j below n (texel
  // ((v >> 16) & maskH, (u >> 16) & maskW), as the scalar body takes it), where the columns lie
  // within sixteen texels of one another and the rows on one or two neighbouring rows, neither
  // wrapping round the texture: a run of sixteen texels of each row loaded once and every
  // lane's texel permuted from them in registers (cheaper than a gather). False, with nothing
  // loaded, elsewhere. The
  // texture at least sixteen texels wide, du at most a texel; lanes from n on get texels of
  // the runs.
  static constexpr bool kRowLanes = true;
  MOK_PIXEL static bool RowTexels(const RasterTexture& t, uint32_t u, uint32_t du, uint32_t v, uint32_t dv, int n,
                                  int maskW, int maskH, Planar& out) {
    const auto end = static_cast<uint32_t>(n - 1);
    const int32_t firstX = I32(u) >> 16, lastX = I32(u + end * du) >> 16;
    const int32_t x0 = firstX & maskW, x1 = lastX & maskW;
    if (lastX < firstX || x1 - x0 != lastX - firstX || x1 - x0 > 15)
      return false;
    const int32_t firstY = I32(v) >> 16, lastY = I32(v + end * dv) >> 16;
    const int32_t y0 = firstY & maskH, y1 = lastY & maskH;
    if (y1 - y0 != lastY - firstY || y1 - y0 > 1 || y1 - y0 < -1)
      return false;
    const int32_t base = x0 < t.width - 16 ? x0 : t.width - 16;
    const uint32_t* run0 = t.texels + static_cast<intptr_t>(y0) * t.pitch + base;
    const uint32_t* run1 = t.texels + static_cast<intptr_t>(y1) * t.pitch + base;
    const auto load = [](const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
    const __m256i lo0 = load(run0), hi0 = load(run0 + 8), lo1 = load(run1), hi1 = load(run1 + 8);
    const __m256i vu = _mm256_set1_epi32(I32(u)), vdu = _mm256_set1_epi32(I32(du));
    const __m256i vv = _mm256_set1_epi32(I32(v)), vdv = _mm256_set1_epi32(I32(dv));
    const __m256i columns = _mm256_set1_epi32(maskW), rows = _mm256_set1_epi32(maskH);
    const __m256i origin = _mm256_set1_epi32(base), seven = _mm256_set1_epi32(7), row0 = _mm256_set1_epi32(y0);
    const bool oneRow = y0 == y1;
    const auto texels = [&](__m256i j) {
      const __m256i x =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(vu, _mm256_mullo_epi32(j, vdu)), 16), columns);
      const __m256i i = _mm256_sub_epi32(x, origin);
      const __m256i high = _mm256_cmpgt_epi32(i, seven);
      const __m256i first =
          _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo0, i), _mm256_permutevar8x32_epi32(hi0, i), high);
      if (oneRow)
        return first;
      const __m256i y =
          _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(vv, _mm256_mullo_epi32(j, vdv)), 16), rows);
      const __m256i second =
          _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo1, i), _mm256_permutevar8x32_epi32(hi1, i), high);
      return _mm256_blendv_epi8(second, first, _mm256_cmpeq_epi32(y, row0));
    };
    out = Deinterleave(texels(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                       texels(_mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15)));
    return true;
  }
  // 16-bit lanes in pixel order from the 32-bit values of pixels 0-7 and 8-15.
  MOK_PIXEL static V Pack16(__m256i first, __m256i second) {
    return _mm256_packs_epi32(_mm256_permute2x128_si256(first, second, 0x20),
                              _mm256_permute2x128_si256(first, second, 0x31));
  }
  // Address on 32-bit lanes: clamped to the size, or wrapped on a size that is a power of two.
  template <uint32_t Mode> MOK_PIXEL static __m256i AddressLanes(__m256i i, int size) {
    if constexpr (Mode == D3DTADDRESS_CLAMP)
      return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
    else
      return _mm256_and_si256(i, _mm256_set1_epi32(size - 1));
  }
  // The sample point of SampleLinear on 32-bit lanes: the coordinate rounded to 1/256 texel,
  // ((c + 128) >> 8) without the overflow of the sum, less half a texel.
  MOK_PIXEL static __m256i SubTexel(__m256i c) {
    return _mm256_sub_epi32(
        _mm256_add_epi32(_mm256_srai_epi32(c, 8), _mm256_and_si256(_mm256_srli_epi32(c, 7), _mm256_set1_epi32(1))),
        _mm256_set1_epi32(128));
  }
  struct Corners {
    __m256i c00, c10, c01, c11, fx, fy;
  };
  // The four neighbours and the fractions of eight sample points.
  template <uint32_t AU, uint32_t AV>
  MOK_PIXEL static Corners CornersOf(const RasterTexture& t, __m256i u, __m256i v) {
    const __m256i su = SubTexel(u), sv = SubTexel(v);
    const __m256i one = _mm256_set1_epi32(1), m255 = _mm256_set1_epi32(255);
    const __m256i x0 = _mm256_srai_epi32(su, 8), y0 = _mm256_srai_epi32(sv, 8);
    const __m256i xa = AddressLanes<AU>(x0, t.width), xb = AddressLanes<AU>(_mm256_add_epi32(x0, one), t.width);
    const __m256i pitch = _mm256_set1_epi32(t.pitch);
    const __m256i ra = _mm256_mullo_epi32(AddressLanes<AV>(y0, t.height), pitch);
    const __m256i rb = _mm256_mullo_epi32(AddressLanes<AV>(_mm256_add_epi32(y0, one), t.height), pitch);
    const int* texels = reinterpret_cast<const int*>(t.texels);
    return {_mm256_i32gather_epi32(texels, _mm256_add_epi32(ra, xa), 4),
            _mm256_i32gather_epi32(texels, _mm256_add_epi32(ra, xb), 4),
            _mm256_i32gather_epi32(texels, _mm256_add_epi32(rb, xa), 4),
            _mm256_i32gather_epi32(texels, _mm256_add_epi32(rb, xb), 4),
            _mm256_and_si256(su, m255),
            _mm256_and_si256(sv, m255)};
  }
  // One channel of SampleLinear: ((c00 w00 + c10 w10 + c01 w01 + c11 w11 + 32768) >> 16) with
  // the weights of the fractions, taken as the rows' blends h0 = c00 (256 - fx) + c10 fx and h1
  // (both below 65536) blended by fy, whose 32-bit sum is split into the high halves and the
  // carry of the low halves with the rounding.
  MOK_PIXEL static V Blend4(V c00, V c10, V c01, V c11, V wx0, V wx1, V wy0, V wy1) {
    const V h0 = Add(MulLo(c00, wx0), MulLo(c10, wx1));
    const V h1 = Add(MulLo(c01, wx0), MulLo(c11, wx1));
    const V lo0 = MulLo(h0, wy0), lo1 = MulLo(h1, wy1);
    const V half = Add(Add(Srl(lo0, 1), Srl(lo1, 1)), And(And(lo0, lo1), Set1(1)));
    const V carry = Add(Srl(half, 15), Srl(Add(And(half, Set1(0x7FFF)), Set1(0x4000)), 15));
    return Add(Add(MulHiU(h0, wy0), MulHiU(h1, wy1)), carry);
  }
  // A block of a sprite's row mostly samples one texture row pair: where its sixteen sample
  // points lie between the same two rows and, clamped, within 16 or 24 texels of each other, the
  // neighbours are picked from those texels, loaded once, instead of gathered.
  template <int N> struct RowWindow {
    __m256i q[N / 8];
  };
  template <int N> MOK_PIXEL static RowWindow<N> WindowAt(const uint32_t* p) {
    const auto* q = reinterpret_cast<const __m256i*>(p);
    RowWindow<N> w;
    for (int k = 0; k < N / 8; ++k)
      w.q[k] = _mm256_loadu_si256(q + k);
    return w;
  }
  // The texels at the indexes 0 .. N - 1 of the window.
  template <int N> MOK_PIXEL static __m256i Pick(const RowWindow<N>& w, __m256i i) {
    __m256i picked = _mm256_permutevar8x32_epi32(w.q[0], i);
    for (int k = 1; k < N / 8; ++k)
      picked = _mm256_blendv_epi8(picked, _mm256_permutevar8x32_epi32(w.q[k], i),
                                  _mm256_cmpgt_epi32(i, _mm256_set1_epi32(8 * k - 1)));
    return picked;
  }
  MOK_PIXEL static int32_t SubTexelScalar(uint32_t c) {
    return static_cast<int32_t>(((int64_t{static_cast<int32_t>(c)} + 128) >> 8) - 128);
  }
  // Whether the block's points from (u, v) on share their two rows; then the clamped columns
  // from the first to the last neighbour, and the rows. The points step linearly, so the first
  // and the last lane bound them all, unless the 32-bit sums wrap inside the block.
  template <uint32_t AV>
  MOK_PIXEL static bool RowPairOf(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int& lo,
                                  int& hi, int& ya, int& yb) {
    const uint32_t uLast = u + 15 * du, vLast = v + 15 * dv;
    if (int64_t{I32(u)} + 15 * int64_t{I32(du)} != I32(uLast) ||
        int64_t{I32(v)} + 15 * int64_t{I32(dv)} != I32(vLast))
      return false;
    const int32_t y0 = SubTexelScalar(v) >> 8;
    if (SubTexelScalar(vLast) >> 8 != y0)
      return false;
    const int32_t xf = SubTexelScalar(u) >> 8, xl = SubTexelScalar(uLast) >> 8;
    lo = Address(xf < xl ? xf : xl, t.width, D3DTADDRESS_CLAMP);
    hi = Address((xf < xl ? xl : xf) + 1, t.width, D3DTADDRESS_CLAMP);
    ya = Address(y0, t.height, AV);
    yb = Address(y0 + 1, t.height, AV);
    return true;
  }
  // The corners of a block from the windows of its two rows, which start at the column base.
  template <int N>
  MOK_PIXEL static void WindowCorners(const RasterTexture& t, int base, int ya, int yb, __m256i u0, __m256i v0,
                                      __m256i u8, __m256i v8, Corners& a, Corners& b) {
    const RowWindow<N> ra = WindowAt<N>(t.texels + static_cast<intptr_t>(ya) * t.pitch + base);
    const RowWindow<N> rb = WindowAt<N>(t.texels + static_cast<intptr_t>(yb) * t.pitch + base);
    const __m256i m255 = _mm256_set1_epi32(255), first = _mm256_set1_epi32(base), one = _mm256_set1_epi32(1);
    auto corners = [&](__m256i u, __m256i v) {
      const __m256i su = SubTexel(u);
      const __m256i x0 = _mm256_srai_epi32(su, 8);
      const __m256i ia = _mm256_sub_epi32(AddressLanes<D3DTADDRESS_CLAMP>(x0, t.width), first);
      const __m256i ib =
          _mm256_sub_epi32(AddressLanes<D3DTADDRESS_CLAMP>(_mm256_add_epi32(x0, one), t.width), first);
      return Corners{Pick<N>(ra, ia), Pick<N>(ra, ib),          Pick<N>(rb, ia),
                     Pick<N>(rb, ib), _mm256_and_si256(su, m255), _mm256_and_si256(SubTexel(v), m255)};
    };
    a = corners(u0, v0);
    b = corners(u8, v8);
  }
  static constexpr bool kLinearLanes = true;
  template <uint32_t AU, uint32_t AV>
  MOK_PIXEL static bool LinearLanes(const RasterTexture& t, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                                    Planar& out) {
    constexpr auto lanes = [](uint32_t mode) { return mode != D3DTADDRESS_MIRROR; };
    if constexpr (!lanes(AU) || !lanes(AV)) {
      (void)t, (void)u, (void)v, (void)du, (void)dv, (void)out;
      return false;
    } else {
      const auto wraps = [](uint32_t mode, int size) {
        return mode != D3DTADDRESS_CLAMP && (size & (size - 1)) != 0;
      };
      if (wraps(AU, t.width) || wraps(AV, t.height))
        return false;
      const __m256i j = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const __m256i ju = _mm256_mullo_epi32(j, _mm256_set1_epi32(I32(du)));
      const __m256i jv = _mm256_mullo_epi32(j, _mm256_set1_epi32(I32(dv)));
      const __m256i u0 = _mm256_add_epi32(_mm256_set1_epi32(I32(u)), ju);
      const __m256i v0 = _mm256_add_epi32(_mm256_set1_epi32(I32(v)), jv);
      const __m256i u8 = _mm256_add_epi32(u0, _mm256_set1_epi32(I32(8 * du)));
      const __m256i v8 = _mm256_add_epi32(v0, _mm256_set1_epi32(I32(8 * dv)));
      Corners a, b;
      int lo = 0, hi = 0, ya = 0, yb = 0;
      // A window ends inside the row: it starts at the first column it needs or as far right
      // as it fits.
      const bool pair =
          AU == D3DTADDRESS_CLAMP && t.width >= 16 && RowPairOf<AV>(t, u, v, du, dv, lo, hi, ya, yb);
      if (pair && hi - lo < 16)
        WindowCorners<16>(t, lo < t.width - 16 ? lo : t.width - 16, ya, yb, u0, v0, u8, v8, a, b);
      else if (pair && hi - lo < 24 && t.width >= 24)
        WindowCorners<24>(t, lo < t.width - 24 ? lo : t.width - 24, ya, yb, u0, v0, u8, v8, a, b);
      else {
        a = CornersOf<AU, AV>(t, u0, v0);
        b = CornersOf<AU, AV>(t, u8, v8);
      }
      const V wx1 = Pack16(a.fx, b.fx), wy1 = Pack16(a.fy, b.fy);
      const V wx0 = Sub(Set1(256), wx1), wy0 = Sub(Set1(256), wy1);
      const Planar p00 = Deinterleave(a.c00, b.c00), p10 = Deinterleave(a.c10, b.c10);
      const Planar p01 = Deinterleave(a.c01, b.c01), p11 = Deinterleave(a.c11, b.c11);
      out = {Blend4(p00.r, p10.r, p01.r, p11.r, wx0, wx1, wy0, wy1),
             Blend4(p00.g, p10.g, p01.g, p11.g, wx0, wx1, wy0, wy1),
             Blend4(p00.b, p10.b, p01.b, p11.b, wx0, wx1, wy0, wy1),
             Blend4(p00.a, p10.a, p01.a, p11.a, wx0, wx1, wy0, wy1)};
      return true;
    }
  }
  // CompareZ on eight floats; NaN compares as the scalar comparison does (unequal, never less,
  // equal or greater).
  template <uint8_t Func> MOK_PIXEL static __m256 CompareZLanes(__m256 value, __m256 stored) {
    if constexpr (Func == D3DCMP_NEVER)
      return _mm256_setzero_ps();
    else if constexpr (Func == D3DCMP_LESS)
      return _mm256_cmp_ps(value, stored, _CMP_LT_OQ);
    else if constexpr (Func == D3DCMP_EQUAL)
      return _mm256_cmp_ps(value, stored, _CMP_EQ_OQ);
    else if constexpr (Func == D3DCMP_LESSEQUAL)
      return _mm256_cmp_ps(value, stored, _CMP_LE_OQ);
    else if constexpr (Func == D3DCMP_GREATER)
      return _mm256_cmp_ps(value, stored, _CMP_GT_OQ);
    else if constexpr (Func == D3DCMP_NOTEQUAL)
      return _mm256_cmp_ps(value, stored, _CMP_NEQ_UQ);
    else if constexpr (Func == D3DCMP_GREATEREQUAL)
      return _mm256_cmp_ps(value, stored, _CMP_GE_OQ);
    else
      return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  }
  // Eight lanes of the depth test: the interpolated depth clamped to 0 .. 2^24 and scaled to
  // 0 .. 1 (exact in floats), compared with the buffer where the lane is to be tested, and
  // written where it passes. A short block neither reads nor writes the depths of the lanes
  // outside the mask; a whole block reads and writes all eight plainly (those not passing are
  // written back unchanged), which is much faster than the masked forms.
  template <uint8_t Func, bool Write>
  MOK_PIXEL static __m256i DepthEight(float* z, __m256i depth, __m256i tested, bool whole) {
    const __m256i zi =
        _mm256_min_epi32(_mm256_max_epi32(depth, _mm256_setzero_si256()), _mm256_set1_epi32(1 << 24));
    const __m256 zv = _mm256_mul_ps(_mm256_cvtepi32_ps(zi), _mm256_set1_ps(1.0f / 16777216.0f));
    const __m256 stored = whole ? _mm256_loadu_ps(z) : _mm256_maskload_ps(z, tested);
    const __m256i passes = _mm256_and_si256(tested, _mm256_castps_si256(CompareZLanes<Func>(zv, stored)));
    if constexpr (Write) {
      if (whole)
        _mm256_storeu_ps(z, _mm256_blendv_ps(stored, zv, _mm256_castsi256_ps(passes)));
      else
        _mm256_maskstore_ps(z, passes, zv);
    }
    return passes;
  }
  static constexpr bool kDepthLanes = true;
  template <uint8_t Func, bool Write>
  MOK_PIXEL static V DepthTest(float* z, uint32_t depth, uint32_t ddepth, int n, V mask) {
    const V tested = And(mask, LanesBelow(n));
    const __m256i j = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i d0 =
        _mm256_add_epi32(_mm256_set1_epi32(I32(depth)), _mm256_mullo_epi32(j, _mm256_set1_epi32(I32(ddepth))));
    const __m256i d1 = _mm256_add_epi32(d0, _mm256_set1_epi32(I32(8 * ddepth)));
    const bool whole = n == kLanes;
    const __m256i first =
        DepthEight<Func, Write>(z, d0, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(tested)), whole);
    const __m256i second =
        DepthEight<Func, Write>(z + 8, d1, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(tested, 1)), whole);
    return Pack16(first, second);
  }
  template <class F> MOK_PIXEL static Planar Gather(const F& fetch) {
    return Deinterleave(_mm256_setr_epi32(I32(fetch(0)), I32(fetch(1)), I32(fetch(2)), I32(fetch(3)),
                                          I32(fetch(4)), I32(fetch(5)), I32(fetch(6)), I32(fetch(7))),
                        _mm256_setr_epi32(I32(fetch(8)), I32(fetch(9)), I32(fetch(10)), I32(fetch(11)),
                                          I32(fetch(12)), I32(fetch(13)), I32(fetch(14)), I32(fetch(15))));
  }
};

template <PipelineKey K> void FastSpanAvx2(const SpanContext& c, SpanRow& r) {
  if constexpr (FastKey(K))
    FastSpanBody<K, Avx2Ops>(c, r);
  else
    (void)c, (void)r;
}

using namespace spankeys;

#define MOK_WIDE_SPAN(name, ...) &FastSpanAvx2<Key(__VA_ARGS__)>,
const FastSpanFn kWideSpans[] = {MOK_RASTER_SPANS(MOK_WIDE_SPAN)};
#undef MOK_WIDE_SPAN

} // namespace

const FastSpanFn* Avx2Spans() { return kWideSpans; }

} // namespace platform::raster

#endif
