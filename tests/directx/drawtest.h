// The base of the drawing suites: the display's back buffer as a render target over a patterned
// 160 x 96 R5G6B5 surface inside a scene, textures from generated "DDS " files, and the reference
// rasteriser fed with the triangles each routine should send, so that a scene is compared with
// the device's byte for byte.
#pragma once

#include "texturetest.h"

#include "directx/fpuprecision.h"
#include "directx/rendertarget.h"
#include "fixtures/referenceraster.h"
#include "fixtures/texturewriters.h"
#include "platform/video/d3dtypes.h"
#include "platform/video/direct3d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class DrawTest : public TextureTest {
protected:
  static constexpr int kW = 160;
  static constexpr int kH = 96;

  void SetUp() override {
    TextureTest::SetUp();
    ResetDrawingFields();
  }

  // The back buffer outlives the tests: the fields the drawing reads go back to their first values.
  static void ResetDrawingFields() {
    RenderTarget& t = rt();
    t.redMultiplier = t.greenMultiplier = t.blueMultiplier = 1.0f;
    t.spriteDistance = 2.0f;
    t.spriteRhw = 0.5f;
    t.spriteZ = 0.0f;
    t.clipToView = false;
    t.perCornerColors = false;
    t.diffuseColor = 0xFFFFFFFFu;
    t.secondDiffuseColor = 0;
    t.specularColor = 0;
    t.mapQuadSpecular = false;
    t.blackTriangleMask = 0;
    t.viewRect = platform::DdRect{};
    t.viewTileWidth = t.viewTileHeight = 0;
    t.screenBatch = t.worldBatch = QuadBatch{};
  }

  void TearDown() override {
    if (rt().inScene)
      rt().EndScene();
    gDisplay.LineTexture = nullptr;
    ResetDrawingFields();
    TextureTest::TearDown();
  }

  static RenderTarget& rt() { return gDisplay.BackBuffer; }

  // The back buffer as a render target, its pixels a pattern that shows blending, in a scene.
  void MakeTarget(bool withZ = false) {
    using namespace platform;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kW;
    desc.height = kH;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, rt().surface), DD_OK);
    ASSERT_EQ(rt().Create(kW, kH, withZ), 0);
    uint8_t* bits = rt().surface->Bits();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW * 2; ++x)
        bits[y * rt().surface->Pitch() + x] = static_cast<uint8_t>((x * 37 + y * 91 + 11) & 255);
    if (withZ)
      rt().device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(rt().BeginScene(), D3D_OK);
    ref = Ours();
  }

  // The target's pixels now.
  fixtures::RefImage Ours() const {
    fixtures::RefImage im =
        fixtures::MakeRefImage(kW, kH, platform::RasterFormat::R5G6B5, rt().zBuffer != nullptr);
    const uint8_t* bits = rt().surface->Bits();
    for (int y = 0; y < kH; ++y)
      std::copy(bits + y * rt().surface->Pitch(), bits + y * rt().surface->Pitch() + kW * 2,
                im.pixels.begin() + y * im.Pitch());
    return im;
  }

  // A 4444 texture of the given size whose texels come from f (ARGB 4 bits each), loaded; tiles
  // of `tileSize` when given (else the default 64), packed into shared pages when packing.
  cTexture* MakeTexture(const std::string& name, int32_t w, int32_t h, bool packing,
                        const std::function<uint16_t(int, int)>& f, int32_t tileSize = 0) {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels.push_back(f(x, y));
    dir.WriteFile(name, fixtures::WriteDds16(w, h, true, pixels));
    cTexture* t = gDisplay.CreateTexture(name.c_str(), nullptr);
    t->packing = packing;
    t->tileWidthOverride = t->tileHeightOverride = tileSize;
    LoadTexture(t);
    EXPECT_TRUE(t->firstTile);
    return t;
  }

  // Texels with every alpha level, some of them 0, and colours that change at every texel.
  static uint16_t Texel(int x, int y) {
    const int a = (x + 2 * y) % 7 == 0 ? 0 : (x * 3 + y) % 15 + 1;
    return static_cast<uint16_t>(a << 12 | ((x * 5) & 15) << 8 | ((y * 3) & 15) << 4 | ((x ^ y) & 15));
  }

  static const platform::RasterTexture* Sampler(const cTextureTile* tile) {
    return gDisplay.D3D->SamplingCopy(tile->surface);
  }

  // The render target's initial pixel state: no depth, dithering, no culling.
  static platform::PixelState BaseState() {
    platform::PixelState s;
    s.dither = true;
    s.cullMode = platform::D3DCULL_NONE;
    s.srcBlend = platform::D3DBLEND_SRCALPHA;
    s.destBlend = platform::D3DBLEND_INVSRCALPHA;
    return s;
  }

  // Stage 0 with the given operations and arguments (texture, diffuse), sampling `texture`.
  static void Stage0(platform::PixelState& s, uint32_t colorOp, uint32_t alphaOp,
                     const platform::RasterTexture* texture) {
    using namespace platform;
    s.stage[0].colorOp = static_cast<uint8_t>(colorOp);
    s.stage[0].colorArg1 = D3DTA_TEXTURE;
    s.stage[0].colorArg2 = D3DTA_DIFFUSE;
    s.stage[0].alphaOp = static_cast<uint8_t>(alphaOp);
    s.stage[0].alphaArg1 = D3DTA_TEXTURE;
    s.stage[0].alphaArg2 = D3DTA_DIFFUSE;
    s.texture[0] = texture;
  }

  // The state of a sprite: texture times diffuse, alpha test GREATER 0, alpha blending.
  static platform::PixelState SpriteState(const platform::RasterTexture* texture,
                                          uint32_t colorOp = platform::D3DTOP_MODULATE) {
    platform::PixelState s = BaseState();
    Stage0(s, colorOp, platform::D3DTOP_MODULATE, texture);
    s.alphaBlend = true;
    s.alphaTest = true;
    s.alphaFunc = platform::D3DCMP_GREATER;
    return s;
  }

  struct Corner {
    float x, y, u, v;
  };

  // A strip quad (top-left, top-right, bottom-left, bottom-right) into the reference image.
  void RefQuad(const platform::PixelState& state, const Corner c[4], const uint32_t diffuse[4], float z = 0,
               uint32_t specular = 0) {
    platform::RasterVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].x = c[i].x;
      v[i].y = c[i].y;
      v[i].z = z;
      v[i].diffuse = diffuse[i];
      v[i].specular = specular;
      v[i].u[0] = c[i].u;
      v[i].v[0] = c[i].v;
    }
    fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, state, v[0], v[1], v[2]);
    fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, state, v[2], v[1], v[3]);
  }

  // The quad of a tile routine: a screen rectangle with half-texel coordinates of a source
  // rectangle on a surface of size s x t, one colour.
  void RefTileQuad(const platform::PixelState& state, FloatRect dst, FloatRect src, float s, float t,
                   uint32_t diffuse, float z = 0, uint32_t specular = 0) {
    const float u0 = (src.left + 0.5f) / s, u1 = (src.right + 0.5f) / s;
    const float v0 = (src.top + 0.5f) / t, v1 = (src.bottom + 0.5f) / t;
    const Corner c[4] = {{dst.left, dst.top, u0, v0},
                         {dst.right, dst.top, u1, v0},
                         {dst.left, dst.bottom, u0, v1},
                         {dst.right, dst.bottom, u1, v1}};
    const uint32_t d[4] = {diffuse, diffuse, diffuse, diffuse};
    RefQuad(state, c, d, z, specular);
  }

  bool SameAsReference(const std::string& name) { return fixtures::ExpectSameImage(Ours(), ref, name); }

  // The target's pixels never changed.
  bool Untouched() {
    fixtures::RefImage now = Ours();
    return now.pixels == ref.pixels;
  }

  fixtures::RefImage ref;
};
