// The software Direct3D device against pixman and SDL2's blitter on the same work: 192 textured,
// modulated, alpha-tested and alpha-blended 64 x 64 sprites into a 1024 x 768 R5G6B5 target (the
// game's most common draw), and a full-screen colour multiply (the night tint). Items are pixels.
#include "platform/video/d3ddevice.h"
#include "platform/video/dddevice.h"
#include "platform/video/ddsurface.h"
#include "globalstate.h"
#include "skip.h"

#include <SDL.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {
namespace {

// Sprites and full-screen passes handle the same number of pixels per iteration: 192 * 64 * 64 =
// 1024 * 768 = 786,432.
constexpr int kW = 1024, kH = 768, kSprite = 64, kSprites = 192;
constexpr uint32_t kDiffuse = 0xC0FFE0C0u; // alpha 192, a warm tint

// Builds straight-alpha ARGB texels, which the device and SDL take as they are; the pixman sprite
// run premultiplies its own copy.
std::vector<uint32_t> SpriteTexels() {
  std::vector<uint32_t> t(kSprite * kSprite);
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      int dx = x - 32, dy = y - 32;
      // Squared distances avoid a root: (32, 32) gives 0 and alpha 255, (56, 32) gives 576 and
      // alpha 128, and the corner (0, 0) gives 2048 and alpha 0.
      uint32_t a = dx * dx + dy * dy < 28 * 28 ? (dx * dx + dy * dy < 20 * 20 ? 255u : 128u) : 0u;
      t[y * kSprite + x] =
          (a << 24) | (static_cast<uint32_t>(x * 4) << 16) | (static_cast<uint32_t>(y * 4) << 8) | 0x60;
    }
  return t;
}

struct Placement {
  int x, y;
};

// The fixed seed gives every caller the same list in the same order, so the libraries draw over
// the same overlaps.
std::vector<Placement> Placements() {
  std::vector<Placement> p;
  uint32_t seed = 12345;
  for (int i = 0; i < kSprites; ++i) {
    // Unsigned arithmetic wraps modulo 2^32. The first step gives 2644521496; shifted right by 8
    // and taken modulo 960, that is x = 562. The largest x is 959 and the largest y 703, so a
    // sprite never crosses the target's edge and clipping plays no part.
    seed = seed * 214013 + 2531011;
    int x = static_cast<int>((seed >> 8) % (kW - kSprite));
    seed = seed * 214013 + 2531011;
    int y = static_cast<int>((seed >> 8) % (kH - kSprite));
    p.push_back({x, y});
  }
  return p;
}

// The field order and sizes must match the vertex format 0x1C4 passed to DrawPrimitive: position
// with rhw, diffuse, specular and one texture coordinate pair.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

void BM_RasterSprites(benchmark::State& state) {
  // The device draws into this memory through the raw pointer in target, so the vector must
  // outlive the device and must not be resized.
  std::vector<uint8_t> pixels(kW * kH * 2, 0x55);
  platform::RasterTarget target{pixels.data(), kW * 2, kW, kH, platform::RasterFormat::R5G6B5, nullptr, 0};
  std::vector<uint32_t> texels = SpriteTexels();
  platform::RasterTexture texture{texels.data(), kSprite, kSprite, kSprite};
  platform::D3dDevice d(target);
  // The benchmark argument is cast to a path unchecked, so each Arg registered below has to be a
  // valid Path value.
  d.SetRasterPath(static_cast<platform::Rasterizer::Path>(state.range(0)));
  using namespace platform;
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetRenderState(D3DRS_DITHERENABLE, 1);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // Result = source * alpha + target * (1 - alpha). After modulation by the diffuse alpha 192, an
  // opaque texel blends with 192 and a ring texel of 128 with about 96.
  d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // Only argument 2 is set for colour and alpha; argument 1 keeps its initial value, which
  // Direct3D defines as the texture.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d.SetTextureSampler(0, &texture);
  std::vector<Placement> places = Placements();
  // Half a texel, 0.0078125. Direct3D of this generation puts pixel centres at whole coordinates,
  // so without the shift samples would fall on texel borders. With it the sprite's last column
  // gets u = 63/64 + h = 63.5/64, the centre of texel 63.
  const float h = 0.5f / kSprite;
  for (auto _ : state) {
    d.BeginScene();
    for (const Placement& p : places) {
      float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
      // The corners run top left, top right, bottom left, bottom right, as a strip needs. Equal
      // rhw in all four makes the texture interpolation linear.
      ScreenVertex q[4] = {{x0, y0, 0, 0.5f, kDiffuse, 0, h, h},
                           {x0 + kSprite, y0, 0, 0.5f, kDiffuse, 0, 1 + h, h},
                           {x0, y0 + kSprite, 0, 0.5f, kDiffuse, 0, h, 1 + h},
                           {x0 + kSprite, y0 + kSprite, 0, 0.5f, kDiffuse, 0, 1 + h, 1 + h}};
      d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, q, 4, 0);
    }
    d.EndScene();
    // Makes the buffer's address escape to the compiler. The target is not reset between
    // iterations, so each pass blends over the result of the one before.
    benchmark::DoNotOptimize(pixels.data());
  }
  // Every pixel of the square counts, the transparent corners included. The 64-bit iteration count
  // comes first, so the whole product is computed in 64 bits.
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_RasterSprites)->Arg(0)->Arg(3)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PixmanSprites(benchmark::State& state) {
  std::vector<uint16_t> pixels(kW * kH, 0x5555);
  std::vector<uint32_t> texels = SpriteTexels();
  // pixman works on premultiplied colour.
  for (uint32_t& t : texels) {
    uint32_t a = t >> 24;
    // Scales a channel by alpha with rounding: red 224 at alpha 128 gives (28672 + 127) / 255 =
    // 112. Alpha 0 clears all three channels.
    auto pm = [&](int shift) { return ((((t >> shift) & 255) * a + 127) / 255) << shift; };
    t = (a << 24) | pm(16) | pm(8) | pm(0);
  }
  // pixman wraps the caller's memory without owning it, so the vector must outlive the image. The
  // stride is in bytes and must be a multiple of 4.
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(pixels.data()), kW * 2);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, texels.data(), kSprite * 4);
  // Each byte is repeated to fill 16 bits. Green is 0xE0 * 0xC0 / 255 = 168 = 0xA8, blue 0xC0 *
  // 0xC0 / 255 = 144 = 0x90.
  pixman_color_t tint = {0xC0C0, 0xA8A8, 0x9090, 0xC0C0}; // the diffuse, premultiplied
  pixman_image_t* mask = pixman_image_create_solid_fill(&tint);
  // Makes each mask channel scale its own source channel; otherwise only the mask's alpha would
  // count and the tint would be lost.
  pixman_image_set_component_alpha(mask, 1);
  std::vector<Placement> places = Placements();
  for (auto _ : state) {
    for (const Placement& p : places)
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, p.x, p.y, kSprite, kSprite);
    benchmark::DoNotOptimize(pixels.data());
  }
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_PixmanSprites)->Unit(benchmark::kMillisecond);

void BM_SdlSprites(benchmark::State& state) {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 32, SDL_PIXELFORMAT_ARGB8888);
  std::vector<uint32_t> texels = SpriteTexels();
  // Copied row by row because the surface's pitch may be larger than 64 * 4 bytes.
  for (int y = 0; y < kSprite; ++y)
    std::copy(texels.begin() + y * kSprite, texels.begin() + (y + 1) * kSprite,
              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch));
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  // Together with the alpha below, these are the channels of kDiffuse; a change there must be
  // repeated here and in the pixman tint.
  SDL_SetSurfaceColorMod(src, 0xFF, 0xE0, 0xC0);
  SDL_SetSurfaceAlphaMod(src, 0xC0);
  std::vector<Placement> places = Placements();
  for (auto _ : state) {
    for (const Placement& p : places) {
      // SDL writes the clipped rectangle back into r, so each blit gets a fresh one.
      SDL_Rect r{p.x, p.y, kSprite, kSprite};
      SDL_BlitSurface(src, nullptr, dst, &r);
    }
    benchmark::DoNotOptimize(dst->pixels);
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_SdlSprites)->Unit(benchmark::kMillisecond);

constexpr uint32_t kTint = 0xFF8090A0u;

void BM_RasterMultiply(benchmark::State& state) {
  std::vector<uint8_t> pixels(kW * kH * 2, 0x55);
  platform::RasterTarget target{pixels.data(), kW * 2, kW, kH, platform::RasterFormat::R5G6B5, nullptr, 0};
  platform::D3dDevice d(target);
  d.SetRasterPath(static_cast<platform::Rasterizer::Path>(state.range(0)));
  using namespace platform;
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_DITHERENABLE, 1);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  // Result = source * 0 + target * source colour. The fill 0x5555 holds red 10 of 31, which times
  // 0x80 / 255 becomes about 5 on the first pass.
  d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  // Both stage operations pass the diffuse colour straight through, so no texture is bound and the
  // vertices' coordinates stay 0.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  ScreenVertex q[4] = {{0, 0, 0, 1, kTint, 0, 0, 0},
                       {kW, 0, 0, 1, kTint, 0, 0, 0},
                       {0, kH, 0, 1, kTint, 0, 0, 0},
                       {kW, kH, 0, 1, kTint, 0, 0, 0}};
  for (auto _ : state) {
    d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, q, 4, 0);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RasterMultiply)->Arg(0)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PixmanMultiply(benchmark::State& state) {
  std::vector<uint16_t> pixels(kW * kH, 0x5555);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(pixels.data()), kW * 2);
  // The channels of kTint widened to 16 bits. Full alpha matters: with an opaque source and a
  // target without alpha, the multiply operator reduces to source * target.
  pixman_color_t tint = {0x8080, 0x9090, 0xA0A0, 0xFFFF};
  pixman_image_t* src = pixman_image_create_solid_fill(&tint);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_MULTIPLY, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(pixels.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanMultiply)->Unit(benchmark::kMillisecond);

void BM_SdlMultiply(benchmark::State& state) {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  // SDL has no solid source for a blit, so the tint fills a full-size surface, and each pass also
  // reads its 3 MB.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  // kTint can be passed as a raw pixel because its layout is that of ARGB8888.
  SDL_FillRect(src, nullptr, kTint);
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_MOD);
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::DoNotOptimize(dst->pixels);
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_SdlMultiply)->Unit(benchmark::kMillisecond);

constexpr uint16_t kKey = 0xF81F; // magenta

// A 64 x 64 565 sprite whose corners are the key colour.
uint16_t KeyedPixel(int x, int y) {
  // The cast drops the bits of x above the fifth: (32, 32) gives 0x10440, stored as 0x0440. No
  // pixel inside the disc can equal the key: its zero green needs y == (x + y) >> 5, at most 3,
  // while the disc starts at y = 5.
  int dx = x - 32, dy = y - 32;
  return dx * dx + dy * dy < 28 * 28 ? static_cast<uint16_t>((x << 11) ^ (y << 5) ^ (x + y)) : kKey;
}

void BM_DdKeyedBlits(benchmark::State& state) {
  // Locals are destroyed in reverse order, so the surfaces go first, then the device, and this
  // scope last.
  GlobalStateScope scope(state);
  using namespace platform;
  DdDevice dd;
  dd.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  auto make = [&](int w, int h) {
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.pixelFormat = MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    DdSurfacePtr s;
    // The result code is not read here; the test for empty pointers after both calls catches a
    // failed creation.
    dd.CreateSurface(desc, s);
    return s;
  };
  DdSurfacePtr dst = make(kW, kH), src = make(kSprite, kSprite);
  if (!dst || !src) {
    SkipRun(state, "surface creation failed");
    return;
  }
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      uint16_t p = KeyedPixel(x, y);
      std::memcpy(src->Bits() + y * src->Pitch() + 2 * x, &p, 2);
    }
  // The key is a range from low to high; equal ends select exactly one colour.
  DdColorKey key{kKey, kKey};
  src->SetColorKey(DDCKEY_SRCBLT, &key);
  std::vector<Placement> places = Placements();
  for (auto _ : state) {
    for (const Placement& p : places) {
      // Right and bottom are exclusive, so the rectangle is 64 x 64 like the source and nothing is
      // stretched.
      DdRect r{p.x, p.y, p.x + kSprite, p.y + kSprite};
      dst->Blt(&r, src.get(), nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr);
    }
    benchmark::DoNotOptimize(dst->Bits());
  }
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_DdKeyedBlits)->Unit(benchmark::kMillisecond);

void BM_SdlKeyedBlits(benchmark::State& state) {
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 16, SDL_PIXELFORMAT_RGB565);
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x) {
      uint16_t p = KeyedPixel(x, y);
      std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch + 2 * x, &p, 2);
    }
  // The key is given in the surface's own pixel format, so the 565 value needs no mapping.
  SDL_SetColorKey(src, SDL_TRUE, kKey);
  std::vector<Placement> places = Placements();
  for (auto _ : state) {
    for (const Placement& p : places) {
      SDL_Rect r{p.x, p.y, kSprite, kSprite};
      SDL_BlitSurface(src, nullptr, dst, &r);
    }
    benchmark::DoNotOptimize(dst->pixels);
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_SdlKeyedBlits)->Unit(benchmark::kMillisecond);

// pixman has no colour key: a plain 565 copy of the same rectangles bounds what a keyed blit
// can reach.
void BM_PixmanCopyBlits(benchmark::State& state) {
  std::vector<uint16_t> pixels(kW * kH, 0x5555), sprite(kSprite * kSprite);
  for (int y = 0; y < kSprite; ++y)
    for (int x = 0; x < kSprite; ++x)
      sprite[y * kSprite + x] = KeyedPixel(x, y);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(pixels.data()), kW * 2);
  // Two bytes a pixel give a stride of 128, which meets pixman's multiple-of-4 rule.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_r5g6b5, kSprite, kSprite,
                                                 reinterpret_cast<uint32_t*>(sprite.data()), kSprite * 2);
  std::vector<Placement> places = Placements();
  for (auto _ : state) {
    // The SRC operator replaces the target without blending, so the key-coloured corners are
    // copied too.
    for (const Placement& p : places)
      pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, p.x, p.y, kSprite, kSprite);
    benchmark::DoNotOptimize(pixels.data());
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kSprites * kSprite * kSprite);
}
BENCHMARK(BM_PixmanCopyBlits)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
