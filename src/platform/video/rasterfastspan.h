// The vector span (internal to rasterspans*.cpp): the keys it draws, and its body written once
// over a set of vector operations O, which the 128-bit file instantiates with SSE2 and the
// 256-bit file (compiled for AVX2, called only when the processor has it) with AVX2.
//
// O gives the vector type V of O::kLanes 16-bit lanes and these operations on it: Set1, Ones,
// Add, Sub, MulLo, MulHiU (unsigned high half), Min, And, Or, Xor, AndNot (~a & b), CmpEq,
// CmpGt, CmpLt (signed), Srl and Sll by a count, AllZero and AllOnes (of a compare result), Load
// and Store of kLanes pixels of 565, LoadPartial and StorePartial of the first n, LanesBelow(n),
// Dither(x, y) (the 4x4 matrix entries for pixels x.. of row y), ChannelLanes(a, d) (Channel of
// a + j * d in lane j), Texels (kLanes ARGB colours of a texture row to O::Planar, one vector
// per channel r, g, b, a) and Gather (the same of the colours fetch(0) .. fetch(kLanes - 1),
// built in registers: a vector load of an array just written lane by lane would stall). O may
// also give kLinearLanes and LinearLanes<addressU, addressV>(texture, u, v, du, dv, out): the
// bilinear sample (SampleLinear) of lane j at u + j du, v + j dv on all lanes at once, false
// where it has no form for the addressing or the texture's size; and kDepthLanes and
// DepthTest<func, write>(z, depth, ddepth, n, mask): the depth test (and write) of the first n
// lanes where mask is set, as the scalar body makes it, giving the mask of those that pass.
//
// Every operation is the exact integer arithmetic of the scalar span body, so every form gives
// the same bytes.
#pragma once

#include "platform/video/rasterpipeline.h"

#include <algorithm>
#include <cstdint>

namespace platform::raster {

// Blend modes the vector forms have: 0 none, 1 SRCALPHA/INVSRCALPHA, 2 ZERO/SRCCOLOR,
// 3 ZERO/INVSRCCOLOR, 4 the colour left untouched (a draw of depth only); -1 none of them.
constexpr int VectorBlendMode(uint8_t blend, uint8_t src, uint8_t dst) {
  if (blend == 0)
    return 0;
  if (blend == 2)
    return 4;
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

constexpr bool StageSamplesConst(const PipelineKey& k, int i) {
  return k.colorOp[i] != D3DTOP_DISABLE &&
         (k.colorArg1[i] == D3DTA_TEXTURE || k.colorArg2[i] == D3DTA_TEXTURE ||
          k.alphaArg1[i] == D3DTA_TEXTURE || k.alphaArg2[i] == D3DTA_TEXTURE);
}

// A second stage that keeps the first stage's colour and takes its alpha from its own texture
// on the second coordinate set (the mask of a terrain transition).
constexpr bool MaskStage(const PipelineKey& k) {
  return k.colorOp[1] == D3DTOP_SELECTARG2 && k.colorArg2[1] == D3DTA_CURRENT &&
         k.alphaOp[1] == D3DTOP_SELECTARG1 && k.alphaArg1[1] == D3DTA_TEXTURE && k.texCoord[1] == 1;
}

// Whether a key can take the vector span: one stage of select or modulate over texture and
// diffuse, or that stage and a mask stage, optional fog, alpha test and depth test, a blend the
// vector forms have, a 565 target.
constexpr bool FastArg(uint8_t a) { return a == D3DTA_TEXTURE || a == D3DTA_DIFFUSE || a == 0; }
constexpr bool FastOp(uint8_t op) {
  return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE;
}
constexpr bool FastKey(const PipelineKey& k) {
  return (k.colorOp[1] == D3DTOP_DISABLE || MaskStage(k)) && FastOp(k.colorOp[0]) && FastOp(k.alphaOp[0]) &&
         FastArg(k.colorArg1[0]) && FastArg(k.colorArg2[0]) && FastArg(k.alphaArg1[0]) &&
         FastArg(k.alphaArg2[0]) && k.format == 1 &&
         VectorBlendMode(k.blend, k.srcBlend, k.destBlend) >= 0;
}

template <class V> struct PlanarOf { V r, g, b, a; };

MOK_PIXEL int32_t I32(uint32_t v) { return static_cast<int32_t>(v); }

// Mul8 on every lane: with t = a * b + 128, (t + (t >> 8)) >> 8 equals (t * 257) >> 16 for
// every t below 65536, which is one high multiply.
template <class O> MOK_PIXEL typename O::V Mul8V(typename O::V a, typename O::V b) {
  return O::MulHiU(O::Add(O::MulLo(a, b), O::Set1(128)), O::Set1(257));
}

// Blends the source lanes (8-bit channels) over the 565 pixels dst with the dither d5 (5-bit
// fields) and d6 (6-bit fields), and gives the packed result where mask is set, dst elsewhere.
template <int Mode, class O>
MOK_PIXEL typename O::V Blend565V(typename O::V dst, typename O::V d5, typename O::V d6, typename O::V sr,
                                  typename O::V sg, typename O::V sb, typename O::V sa, typename O::V mask) {
  using V = typename O::V;
  const V c255 = O::Set1(255);
  V r, g, b;
  if constexpr (Mode == 0) {
    (void)sa;
    r = sr;
    g = sg;
    b = sb;
  } else {
    const V r5 = O::Srl(dst, 11);
    const V g6 = O::And(O::Srl(dst, 5), O::Set1(63));
    const V b5 = O::And(dst, O::Set1(31));
    const V dr = O::Or(O::Sll(r5, 3), O::And(r5, O::Set1(7)));
    const V dg = O::Or(O::Sll(g6, 2), O::And(g6, O::Set1(3)));
    const V db = O::Or(O::Sll(b5, 3), O::And(b5, O::Set1(7)));
    if constexpr (Mode == 1) {
      if (O::AllOnes(O::CmpEq(sa, c255))) {
        // Opaque everywhere: the blend gives the source itself.
        r = sr;
        g = sg;
        b = sb;
      } else {
        const V ia = O::Sub(c255, sa);
        r = O::Min(c255, O::Add(Mul8V<O>(sr, sa), Mul8V<O>(dr, ia)));
        g = O::Min(c255, O::Add(Mul8V<O>(sg, sa), Mul8V<O>(dg, ia)));
        b = O::Min(c255, O::Add(Mul8V<O>(sb, sa), Mul8V<O>(db, ia)));
      }
    } else if constexpr (Mode == 2) {
      r = Mul8V<O>(dr, sr);
      g = Mul8V<O>(dg, sg);
      b = Mul8V<O>(db, sb);
    } else {
      r = Mul8V<O>(dr, O::Sub(c255, sr));
      g = Mul8V<O>(dg, O::Sub(c255, sg));
      b = Mul8V<O>(db, O::Sub(c255, sb));
    }
  }
  const V r5 = O::Min(O::Set1(31), O::Srl(O::Add(r, d5), 3));
  const V g6 = O::Min(O::Set1(63), O::Srl(O::Add(g, d6), 2));
  const V b5 = O::Min(O::Set1(31), O::Srl(O::Add(b, d5), 3));
  const V packed = O::Or(O::Or(O::Sll(r5, 11), O::Sll(g6, 5)), b5);
  return O::Or(O::And(mask, packed), O::AndNot(mask, dst));
}

template <uint8_t Op, class O> MOK_PIXEL typename O::V CombineV(typename O::V a1, typename O::V a2) {
  if constexpr (Op == D3DTOP_SELECTARG1)
    return a1;
  else if constexpr (Op == D3DTOP_SELECTARG2)
    return a2;
  else
    return Mul8V<O>(a1, a2);
}

template <uint8_t Func, class O> MOK_PIXEL typename O::V AlphaPassesV(typename O::V a, typename O::V ref) {
  if constexpr (Func == D3DCMP_NEVER)
    return O::Set1(0);
  else if constexpr (Func == D3DCMP_LESS)
    return O::CmpLt(a, ref);
  else if constexpr (Func == D3DCMP_EQUAL)
    return O::CmpEq(a, ref);
  else if constexpr (Func == D3DCMP_LESSEQUAL)
    return O::Xor(O::CmpGt(a, ref), O::Ones());
  else if constexpr (Func == D3DCMP_GREATER)
    return O::CmpGt(a, ref);
  else if constexpr (Func == D3DCMP_NOTEQUAL)
    return O::Xor(O::CmpEq(a, ref), O::Ones());
  else if constexpr (Func == D3DCMP_GREATEREQUAL)
    return O::Xor(O::CmpLt(a, ref), O::Ones());
  else
    return O::Ones();
}

// The vector span: everything kLanes pixels at a time. Texels at natural size (one texel per
// pixel along the row) are loaded straight from the texture row; others are sampled one by one.
// The last block may be short: its missing lanes fetch nothing and store nothing.
template <PipelineKey K, class O> inline void FastSpanBody(const SpanContext& c, SpanRow& r) {
  using V = typename O::V;
  using Planar = typename O::Planar;
  constexpr int kLanes = O::kLanes;
  constexpr bool sample = StageSamplesConst(K, 0);
  constexpr int mode = VectorBlendMode(K.blend, K.srcBlend, K.destBlend) < 0
                           ? 0
                           : VectorBlendMode(K.blend, K.srcBlend, K.destBlend);
  uint32_t u = r.a[kU0], v = r.a[kV0];
  const uint32_t du = r.d[kU0], dv = r.d[kV0];
  uint32_t ch[4] = {r.a[kR], r.a[kG], r.a[kB], r.a[kA]};
  const uint32_t dch[4] = {r.d[kR], r.d[kG], r.d[kB], r.d[kA]};
  uint32_t fog = r.a[kFog];
  const uint32_t dfog = r.d[kFog];
  uint32_t depth = r.a[kZ];
  const uint32_t ddepth = r.d[kZ];
  const bool flat = (dch[0] | dch[1] | dch[2] | dch[3]) == 0;
  RasterTexture t{};
  if (sample)
    t = *c.texture[0];
  constexpr bool masked = K.colorOp[1] != D3DTOP_DISABLE;
  uint32_t u1 = r.a[kU1], v1 = r.a[kV1];
  const uint32_t du1 = r.d[kU1], dv1 = r.d[kV1];
  RasterTexture t1{};
  if (masked)
    t1 = *c.texture[1];
  const bool wrapMask = K.addressU[0] == D3DTADDRESS_WRAP && K.addressV[0] == D3DTADDRESS_WRAP &&
                        (t.width & (t.width - 1)) == 0 && (t.height & (t.height - 1)) == 0;
  const int maskW = t.width - 1, maskH = t.height - 1;
  constexpr bool linear = K.filter[0] == D3DTFILTER_LINEAR;
  // A bilinear sample whose point lies on a texel's centre (both fractions 0) is that texel:
  // the point sample of the same coordinates. Steps of whole texels keep the fractions of the
  // first pixel, so then the whole span samples as the point filter does (a sprite drawn at its
  // size with the half-texel shift).
  const bool pointLike = !linear || ((du & 0xFFFF) == 0 && (dv & 0xFFFF) == 0 &&
                                     (((u + 128) >> 8) & 255) == 128 && (((v + 128) >> 8) & 255) == 128);
  // One texel per pixel along a texture row: a block's texels are loaded straight from the row
  // where they lie in it unwrapped and unclamped.
  constexpr bool clampBoth = K.addressU[0] == D3DTADDRESS_CLAMP && K.addressV[0] == D3DTADDRESS_CLAMP;
  const bool unitStep = pointLike && (wrapMask || clampBoth) && du == 65536 && dv == 0;
  // A block is a multiple of four pixels wide, so every block has the dither of the first; without
  // dithering the pack truncates, as a dither of 0 does.
  const V dither = K.dither ? O::Dither(r.x, r.y) : O::Set1(0);
  const V d5 = O::Srl(dither, 1), d6 = O::Srl(dither, 2);
  const V ref = O::Set1(c.alphaRef);
  const V c255 = O::Set1(255);
  const V fogR = O::Set1(static_cast<int>((c.fogColor >> 16) & 255));
  const V fogG = O::Set1(static_cast<int>((c.fogColor >> 8) & 255));
  const V fogB = O::Set1(static_cast<int>(c.fogColor & 255));
  Planar diffuse{O::Set1(static_cast<int>(Channel(ch[0]))), O::Set1(static_cast<int>(Channel(ch[1]))),
                 O::Set1(static_cast<int>(Channel(ch[2]))), O::Set1(static_cast<int>(Channel(ch[3])))};
  for (int i = 0; i < r.count; i += kLanes) {
    const int n = r.count - i < kLanes ? r.count - i : kLanes;
    Planar tex{c255, c255, c255, c255};
    if constexpr (sample) {
      bool loaded = false;
      if (unitStep) {
        int x = static_cast<int32_t>(u) >> 16, y = static_cast<int32_t>(v) >> 16;
        bool inside;
        if (clampBoth) {
          y = y < 0 ? 0 : y > maskH ? maskH : y;
          inside = x >= 0 && x <= t.width - kLanes;
        } else {
          x &= maskW;
          y &= maskH;
          inside = t.width - x >= kLanes;
        }
        if (inside) {
          tex = O::Texels(t.texels + static_cast<intptr_t>(y) * t.pitch + x);
          u += static_cast<uint32_t>(kLanes) * du;
          loaded = true;
        }
      }
      if constexpr (requires { O::kRowLanes; }) {
        // At most a texel a pixel along a texture row, crossing one row at most (the ground's
        // cells): the rows' runs permuted in registers, where the operations have it.
        if (!loaded && pointLike && wrapMask && du <= 65536u && t.width >= kLanes &&
            O::RowTexels(t, u, du, v, dv, n, maskW, maskH, tex)) {
          u += static_cast<uint32_t>(n) * du;
          v += static_cast<uint32_t>(n) * dv;
          loaded = true;
        }
      }
      if constexpr (linear && requires { O::kLinearLanes; }) {
        // The bilinear sample of every lane at once, where the operations have it for the
        // texture's addressing.
        if (!loaded && !pointLike &&
            O::template LinearLanes<K.addressU[0], K.addressV[0]>(t, u, v, du, dv, tex)) {
          u += static_cast<uint32_t>(n) * du;
          v += static_cast<uint32_t>(n) * dv;
          loaded = true;
        }
      }
      if constexpr (requires { O::kPointLanes; }) {
        if (!loaded && pointLike &&
            O::template PointLanes<K.addressU[0], K.addressV[0]>(t, u, v, du, dv, tex)) {
          u += static_cast<uint32_t>(n) * du;
          v += static_cast<uint32_t>(n) * dv;
          loaded = true;
        }
      }
      if (!loaded) {
        // Texel j of the block samples at u + j du, v + j dv (the sums the scalar body steps
        // through); lanes past the span fetch nothing. A struct, so that it inlines.
        struct Fetch {
          const RasterTexture& t;
          uint32_t u, v, du, dv;
          int n;
          bool pointLike, wrapMask;
          int maskW, maskH;
          MOK_PIXEL uint32_t operator()(int j) const {
            if (j >= n)
              return 0;
            const uint32_t uj = u + static_cast<uint32_t>(j) * du, vj = v + static_cast<uint32_t>(j) * dv;
            if (linear && !pointLike)
              return SampleLinear(t, uj, vj, K.addressU[0], K.addressV[0]);
            if (wrapMask)
              return t.texels[static_cast<intptr_t>((static_cast<int32_t>(vj) >> 16) & maskH) * t.pitch +
                              ((static_cast<int32_t>(uj) >> 16) & maskW)];
            return SamplePoint(t, uj, vj, K.addressU[0], K.addressV[0]);
          }
        };
        const Fetch fetch{t, u, v, du, dv, n, pointLike, wrapMask, maskW, maskH};
        tex = O::Gather(fetch);
        u += static_cast<uint32_t>(n) * du;
        v += static_cast<uint32_t>(n) * dv;
      }
    }
    if (!flat) {
      diffuse = {O::ChannelLanes(ch[0], dch[0]), O::ChannelLanes(ch[1], dch[1]),
                 O::ChannelLanes(ch[2], dch[2]), O::ChannelLanes(ch[3], dch[3])};
      for (int q = 0; q < 4; ++q)
        ch[q] += static_cast<uint32_t>(kLanes) * dch[q];
    }
    auto arg = [&](uint8_t which, int channel) {
      const Planar& p = which == D3DTA_TEXTURE ? tex : diffuse;
      return channel == 0 ? p.r : channel == 1 ? p.g : channel == 2 ? p.b : p.a;
    };
    V cr = CombineV<K.colorOp[0], O>(arg(K.colorArg1[0], 0), arg(K.colorArg2[0], 0));
    V cg = CombineV<K.colorOp[0], O>(arg(K.colorArg1[0], 1), arg(K.colorArg2[0], 1));
    V cb = CombineV<K.colorOp[0], O>(arg(K.colorArg1[0], 2), arg(K.colorArg2[0], 2));
    V ca = CombineV<K.alphaOp[0], O>(arg(K.alphaArg1[0], 3), arg(K.alphaArg2[0], 3));
    if constexpr (masked) {
      // The mask stage: the alpha of its texel at u1 + j du1, v1 + j dv1, sampled as the scalar
      // body samples it.
      constexpr bool maskLinear = K.filter[1] == D3DTFILTER_LINEAR;
      Planar maskTexels{c255, c255, c255, c255};
      bool loaded = false;
      if constexpr (maskLinear && requires { O::kLinearLanes; })
        loaded = O::template LinearLanes<K.addressU[1], K.addressV[1]>(t1, u1, v1, du1, dv1, maskTexels);
      if constexpr (!maskLinear && requires { O::kPointLanes; })
        loaded = O::template PointLanes<K.addressU[1], K.addressV[1]>(t1, u1, v1, du1, dv1, maskTexels);
      if (!loaded) {
        struct MaskFetch {
          const RasterTexture& t;
          uint32_t u, v, du, dv;
          int n;
          MOK_PIXEL uint32_t operator()(int j) const {
            if (j >= n)
              return 0;
            const uint32_t uj = u + static_cast<uint32_t>(j) * du, vj = v + static_cast<uint32_t>(j) * dv;
            if constexpr (maskLinear)
              return SampleLinear(t, uj, vj, K.addressU[1], K.addressV[1]);
            else
              return SamplePoint(t, uj, vj, K.addressU[1], K.addressV[1]);
          }
        };
        maskTexels = O::Gather(MaskFetch{t1, u1, v1, du1, dv1, n});
      }
      u1 += static_cast<uint32_t>(n) * du1;
      v1 += static_cast<uint32_t>(n) * dv1;
      ca = maskTexels.a;
    }
    if constexpr (K.fog != 0) {
      const V f = O::ChannelLanes(fog, dfog), inv = O::Sub(c255, f);
      fog += static_cast<uint32_t>(kLanes) * dfog;
      cr = O::Add(Mul8V<O>(cr, f), Mul8V<O>(fogR, inv));
      cg = O::Add(Mul8V<O>(cg, f), Mul8V<O>(fogG, inv));
      cb = O::Add(Mul8V<O>(cb, f), Mul8V<O>(fogB, inv));
    }
    V mask = K.alphaFunc ? AlphaPassesV<K.alphaFunc, O>(ca, ref) : O::Ones();
    if constexpr (K.zFunc != 0 && requires { O::kDepthLanes; }) {
      // The depth test of the pixels that pass the alpha test on all lanes at once.
      mask = O::template DepthTest<K.zFunc, K.zWrite != 0>(r.z + i, depth, ddepth, n, mask);
      depth += static_cast<uint32_t>(n) * ddepth;
    } else if constexpr (K.zFunc != 0) {
      // The depth test of the pixels that pass the alpha test, one by one as the scalar body
      // does it (the depth buffer holds floats), and the write of those that pass.
      alignas(32) uint16_t passes[kLanes];
      O::Store(reinterpret_cast<uint8_t*>(passes), mask);
      float* z = r.z + i;
      for (int j = 0; j < n; ++j) {
        if (passes[j] == 0)
          continue;
        const int32_t zi = std::clamp(static_cast<int32_t>(depth + static_cast<uint32_t>(j) * ddepth), 0, 1 << 24);
        const float zv = static_cast<float>(zi) * (1.0f / 16777216.0f);
        if (!CompareZ(K.zFunc, zv, z[j]))
          passes[j] = 0;
        else if (K.zWrite)
          z[j] = zv;
      }
      depth += static_cast<uint32_t>(n) * ddepth;
      mask = O::Load(reinterpret_cast<const uint8_t*>(passes));
    }
    if constexpr (mode == 4)
      continue; // the depth test wrote what passed; the colour stays
    uint8_t* p = r.dst + 2 * i;
    // Without a blend or a test every pixel of the block is the source's: the target's pixels
    // are not read.
    constexpr bool overwrite = mode == 0 && K.alphaFunc == 0 && K.zFunc == 0;
    if (n == kLanes) {
      if (O::AllZero(mask))
        continue; // nothing of the block passes the alpha test
      O::Store(p, Blend565V<mode, O>(overwrite ? O::Set1(0) : O::Load(p), d5, d6, cr, cg, cb, ca, mask));
    } else {
      mask = O::And(mask, O::LanesBelow(n));
      O::StorePartial(p, n, Blend565V<mode, O>(overwrite ? O::Set1(0) : O::LoadPartial(p, n), d5, d6, cr, cg, cb, ca, mask));
    }
  }
}

#if defined(MOK_RASTER_AVX2)
// The vector span on sixteen lanes for every entry of the span list, in its order
// (rasterspans_avx2.cpp, compiled for AVX2): call them only when the processor has AVX2, and
// only for keys that are FastKey (the others draw nothing there).
using FastSpanFn = void (*)(const SpanContext& c, SpanRow& r);
const FastSpanFn* Avx2Spans();
#endif

} // namespace platform::raster
