// The keys of the specialised spans (internal to rasterspans*.cpp): the state combinations the
// game draws with, on its 16-bit dithered display format, as one list that both the table of
// span functions and the 256-bit span file expand.
#pragma once

#include "platform/video/rasterpipeline.h"

namespace platform::raster::spankeys {

// One texture stage as ShadeChunk evaluates it: the first three fields give the colour operation
// and its arguments, the last three the alpha operation and its arguments. The constants below
// fill it by position, so reordering the fields silently changes them all. An argument the
// operation ignores is written 0, which is D3DTA_DIFFUSE and so never makes a stage count as
// sampling.
struct StageOps {
  uint8_t op, a1, a2, aop, aa1, aa2;
};

// ShadeChunk compares arguments with these plain values; a value outside the four reads as opaque
// white. In stage 0, C equals D, because the running colour starts as the diffuse colour.
constexpr uint8_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, S = D3DTA_SPECULAR;
// The stage loop stops at the first disabled stage, so this in stage 1 makes the result of stage 0
// final.
constexpr StageOps kOff{D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0};
// Texture times diffuse, colour and alpha.
constexpr StageOps kModulate{D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D};
// The diffuse colour with the modulated alpha (a sprite's shape in one colour).
constexpr StageOps kDiffuseShape{D3DTOP_SELECTARG2, 0, D, D3DTOP_MODULATE, T, D};
// Names no texture, so neither the filter nor the addressing passed for this stage enters the key.
constexpr StageOps kDiffuse{D3DTOP_SELECTARG2, 0, D, D3DTOP_SELECTARG2, 0, D};
// The interpolated colour and alpha have no effect here: the alpha test and the blend see the
// texel's own alpha.
constexpr StageOps kTexture{D3DTOP_SELECTARG1, T, 0, D3DTOP_SELECTARG1, T, 0};
// Grey conversion: diffuse + diffuse alpha * texture, then the dot product with the specular.
constexpr StageOps kGreyFirst{D3DTOP_MODULATEALPHA_ADDCOLOR, D, T, D3DTOP_SELECTARG1, T, 0};
// Stage 1 only, since C must be the sum from stage 0. A component of 128 counts as zero: specular
// (160, 128, 128) with a current red of 228 gives 32 * 100 = 3200, and (4 * 3200 + 127) / 255 = 50
// in all three channels. The dot product yields no alpha, so the alpha operation carries the one
// stage 0 took from the texture.
constexpr StageOps kGreyDot{D3DTOP_DOTPRODUCT3, S, C, D3DTOP_SELECTARG1, C, 0};
// Terrain transitions: the colour of stage 0, the alpha of the mask texture.
constexpr StageOps kMaskAlpha{D3DTOP_SELECTARG2, 0, C, D3DTOP_SELECTARG1, T, 0};

// blend is 0 to store the colour as it is, 1 to mix it with the target, 2 to write no colour. The
// two factors are read only when blend is 1.
struct BlendDesc {
  uint8_t blend, src, dst;
};
constexpr BlendDesc kOpaque{0, 0, 0};
// Source 200 at alpha 128 over a target of 100 gives 100 + 50 = 150.
constexpr BlendDesc kAlpha{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
// ShadeChunk still runs the stages and both tests, because the texture's alpha decides which
// pixels write depth; RunSpan then skips the colour store. It needs a depth function in the key to
// have any effect.
constexpr BlendDesc kDepthOnly{2, 0, 0};
// The source adds nothing itself and only scales the target: 255 keeps the unpacked target value,
// 0 turns it black.
constexpr BlendDesc kMultiply{1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR};
// The opposite scale: a source of 0 keeps the unpacked target value, 255 turns it black.
constexpr BlendDesc kMultiplyInverse{1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR};
// The sum saturates per channel: 200 + 100 stores as 255 before packing.
constexpr BlendDesc kAdd{1, D3DBLEND_ONE, D3DBLEND_ONE};

constexpr uint8_t P = D3DTFILTER_POINT, L = D3DTFILTER_LINEAR;
// Zero, the default in Key, means no test at all. The alpha reference is not part of the key but
// comes from SpanContext, so one span serves all reference values.
constexpr uint8_t kGreater = D3DCMP_GREATER, kLessEqual = D3DCMP_LESSEQUAL, kEqual = D3DCMP_EQUAL;
constexpr uint8_t kClamp = D3DTADDRESS_CLAMP;

// Must agree with sample0 and sample1 in ShadeChunk. If it answered false for a stage that is
// sampled there, Key would leave that stage's filter and addressing at their defaults. It looks at
// all four arguments, even one the operation ignores.
constexpr bool Samples(const StageOps& s) {
  return s.op != D3DTOP_DISABLE && (s.a1 == T || s.a2 == T || s.aa1 == T || s.aa2 == T);
}

// Stage 0 wraps unless address0 says otherwise (the sprites clamp); stage 1 clamps.
constexpr PipelineKey Key(StageOps s0, StageOps s1, uint8_t filter0, uint8_t filter1, BlendDesc blend,
                          uint8_t alphaFunc = 0, uint8_t zFunc = 0, bool fog = false,
                          uint8_t address0 = D3DTADDRESS_WRAP, bool dither = true) {
  // Stages that do not sample keep the defaults of PipelineKey for coordinate set, addressing and
  // filter, so keys that differ only in those arguments come out equal.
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
      // Stage 0 takes the first coordinate set, stage 1 the second.
      k.texCoord[i] = static_cast<uint8_t>(i);
      // The mode matters at the edges: linear sampling at coordinate 0 mixes texels -1 and 0 half
      // and half. Wrapping takes texel -1 from the opposite edge, clamping repeats texel 0.
      k.addressU[i] = k.addressV[i] = i == 0 ? address0 : D3DTADDRESS_CLAMP;
      k.filter[i] = i == 0 ? filter0 : filter1;
    }
  }
  k.blend = blend.blend;
  k.srcBlend = blend.src;
  k.destBlend = blend.dst;
  k.alphaFunc = alphaFunc;
  k.zFunc = zFunc;
  // A depth test always brings the depth write with it; a key that tests without writing cannot be
  // made here. Pixels that fail the alpha or the depth test leave the stored depth alone. With no
  // depth function the depth row is not touched and may be null.
  k.zWrite = zFunc ? 1 : 0;
  // Fog is mixed in after the stages and changes colour only, so the alpha test and the blend
  // factors taken from alpha are unaffected.
  k.fog = fog ? 1 : 0;
  // Without dithering the pack truncates, and RunSpan goes to the scalar store, as the vector
  // store is tried only for dithered keys.
  k.dither = dither ? 1 : 0;
  // No parameter sets the format: each key made here is for a 565 target, and its pixel size and
  // packing are fixed at compile time.
  k.format = static_cast<uint8_t>(RasterFormat::R5G6B5);
  return k;
}

} // namespace platform::raster::spankeys

// X(name, stage 0, stage 1, filter 0, filter 1, blend[, alpha test[, depth test[, fog[, stage 0
// addressing[, dithering]]]]]) for every specialised span; the arguments after the name are those
// of spankeys::Key. The world's sprites clamp their texture; the interface's blended fills of
// pictures draw without dithering.
#define MOK_RASTER_SPANS(X)                                                                                  \
  X("sprite, point", kModulate, kOff, P, 0, kAlpha, kGreater)                                                \
  X("sprite, linear", kModulate, kOff, L, 0, kAlpha, kGreater)                                               \
  X("colourised sprite, point", kDiffuseShape, kOff, P, 0, kAlpha, kGreater)                                 \
  X("colourised sprite, linear", kDiffuseShape, kOff, L, 0, kAlpha, kGreater)                                \
  X("fog-colourised sprite, point", kModulate, kOff, P, 0, kAlpha, kGreater, 0, true)                        \
  X("fog-colourised sprite, linear", kModulate, kOff, L, 0, kAlpha, kGreater, 0, true)                       \
  X("blended fill", kDiffuse, kOff, 0, 0, kAlpha)                                                            \
  X("blended texture (terrain, glyphs, bands), point", kModulate, kOff, P, 0, kAlpha)                        \
  X("blended texture (terrain, glyphs, bands), linear", kModulate, kOff, L, 0, kAlpha)                       \
  X("texture only, tested, point", kTexture, kOff, P, 0, kAlpha, kGreater)                                   \
  X("texture only, tested, linear", kTexture, kOff, L, 0, kAlpha, kGreater)                                  \
  X("texture only, point", kTexture, kOff, P, 0, kAlpha)                                                     \
  X("texture only, linear", kTexture, kOff, L, 0, kAlpha)                                                    \
  X("trail on equal depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kEqual)                          \
  X("trail on equal depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kEqual)                         \
  X("trail on lower depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kLessEqual)                      \
  X("trail on lower depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kLessEqual)                     \
  X("depth only, point", kModulate, kOff, P, 0, kDepthOnly, kLessEqual, kLessEqual)                          \
  X("depth only, linear", kModulate, kOff, L, 0, kDepthOnly, kLessEqual, kLessEqual)                         \
  X("alpha threshold with depth, point", kModulate, kOff, P, 0, kAlpha, kGreater, kLessEqual)                \
  X("alpha threshold with depth, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kLessEqual)               \
  X("terrain transition, point", kModulate, kMaskAlpha, P, P, kAlpha)                                        \
  X("terrain transition, linear", kModulate, kMaskAlpha, L, L, kAlpha)                                       \
  X("quad batch", kDiffuse, kOff, 0, 0, kOpaque)                                                             \
  X("night tint", kDiffuse, kOff, 0, 0, kMultiply)                                                           \
  X("night tint, inverse", kDiffuse, kOff, 0, 0, kMultiplyInverse)                                           \
  X("grey conversion, point", kGreyFirst, kGreyDot, P, 0, kOpaque)                                           \
  X("grey conversion, linear", kGreyFirst, kGreyDot, L, 0, kOpaque)                                          \
  X("walls, linear", kModulate, kOff, L, 0, kOpaque)                                                         \
  X("walls, point", kModulate, kOff, P, 0, kOpaque)                                                          \
  X("world sprite with depth, clamped, point", kModulate, kOff, P, 0, kAlpha, kGreater, kLessEqual, false, kClamp)  \
  X("world sprite with depth, clamped, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kLessEqual, false, kClamp) \
  X("world sprite, clamped, point", kModulate, kOff, P, 0, kAlpha, kGreater, 0, false, kClamp)                      \
  X("world sprite, clamped, linear", kModulate, kOff, L, 0, kAlpha, kGreater, 0, false, kClamp)                     \
  X("blended fill with depth", kDiffuse, kOff, 0, 0, kAlpha, 0, kLessEqual)                               \
  X("blended fill, undithered", kDiffuse, kOff, 0, 0, kAlpha, 0, 0, false, D3DTADDRESS_WRAP, false)          \
  X("blended texture, clamped, point", kModulate, kOff, P, 0, kAlpha, 0, 0, false, kClamp)                       \
  X("blended texture, clamped, linear", kModulate, kOff, L, 0, kAlpha, 0, 0, false, kClamp)                      \
  X("trail on equal depth, clamped, point", kModulate, kOff, P, 0, kAlpha, kGreater, kEqual, false, kClamp)      \
  X("trail on equal depth, clamped, linear", kModulate, kOff, L, 0, kAlpha, kGreater, kEqual, false, kClamp)     \
  X("additive fill", kDiffuse, kOff, 0, 0, kAdd)                                                                 \
  X("texture depth only, clamped, linear", kTexture, kOff, L, 0, kDepthOnly, kLessEqual, kLessEqual, false, kClamp) \
  X("grey conversion, clamped, point", kGreyFirst, kGreyDot, P, 0, kOpaque, 0, 0, false, kClamp)                \
  X("texture only, tested, clamped, point", kTexture, kOff, P, 0, kAlpha, kGreater, 0, false, kClamp)            \
  X("texture only with depth, clamped, point", kTexture, kOff, P, 0, kAlpha, 0, kLessEqual, false, kClamp)
