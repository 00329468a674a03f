/*
 * Draws small scenes through the Direct3D 7 style device onto in-memory canvases and checks
 * pixels, return codes and reported state. Shapes are built as screen vertices, optionally turned
 * into world vertices by inverting the test camera, and drawn in several forms that must give the
 * same image. For the comparison with the reference rasteriser, the pixel state is read back from
 * a device, so both sides use the same blending and texturing. Canvases carry canaries that reveal
 * writes outside the image.
 */
#include "rastertestutil.h"

#include "platform/video/d3ddevice.h"
#include "platform/video/d3dvertexbuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstring>

namespace platform {
namespace {

using fixtures::ExpectSameImage;
using fixtures::RefImage;
using rastertest::Canvas;

// ToWorld divides by this size, so the world form matches the screen form only on canvases of
// exactly these dimensions.
constexpr int kW = 128, kH = 96;

// The device reads these structs as raw memory described by the vertex format code, so field order
// and size must match it. 0x1C4 means a transformed position with rhw, diffuse, specular and one
// texture coordinate pair: 32 bytes.
struct ScreenVertex { // 0x1C4
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// The same without rhw: an untransformed position that goes through the matrices, 28 bytes.
struct WorldVertex { // 0x1C2
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};
// The screen form with a second texture coordinate pair, 40 bytes; the vertex buffer test relies
// on that size.
struct BatchVertex { // 0x2C4
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, u2, v2;
};

// The game's fixed camera: y mirrored, a projection with near 1 and far 10.
void SetGameCamera(D3dDevice& device) {
  // With the mirrored y, the world's y grows downwards on the screen as the canvas rows do, which
  // keeps ToWorld the same for both axes.
  D3dMatrix world = D3dMatrix::Identity();
  world.m[1][1] = -1;
  D3dMatrix projection;
  // q is far / (far - near). Depth comes out as (q * z - q) / z, which is 0 at z = 1 and 1 at z =
  // 10.
  const float q = 10.0f / 9.0f;
  projection.m[0][0] = 2;
  projection.m[1][1] = 2;
  projection.m[2][2] = q;
  // Puts the view depth into w, so x and y are divided by the distance.
  projection.m[2][3] = 1;
  projection.m[3][2] = -q;
  device.SetTransform(D3DTS_WORLD, world);
  device.SetTransform(D3DTS_VIEW, D3dMatrix::Identity());
  device.SetTransform(D3DTS_PROJECTION, projection);
}

// Textured, alpha-blended drawing with fully transparent pixels rejected by the alpha test.
// Lighting must be off or the world vertices would turn black, and culling off so that triangles
// of either winding are drawn.
void SetSpriteStates(D3dDevice& d) {
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetRenderState(D3DRS_DITHERENABLE, 1);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  d.SetRenderState(D3DRS_ALPHAREF, 0);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Screen point to the world point the game's camera projects onto it at distance d.
WorldVertex ToWorld(const ScreenVertex& s, float d) {
  // Inverts the projection, where screen x is (x / z + 0.5) * kW. For x = 10 at distance 2 this
  // gives (10 / 128 - 0.5) * 2 = -0.84375, which projects back to 10. The screen vertex's own z
  // and rhw are ignored; the depth becomes d.
  return {(s.x / kW - 0.5f) * d, (s.y / kH - 0.5f) * d, d, s.diffuse, s.specular, s.u, s.v};
}

// A strip quad, a diamond fan with the map quads' sub-pixel offsets, and an indexed list.
struct Shapes {
  std::vector<ScreenVertex> strip, fan, list;
  // Two triangles over the four corners in list, sharing the edge between corners 1 and 2.
  std::vector<uint16_t> indices;
};

// The shapes mix whole and fractional corners, differing vertex colours and some partial alpha, so
// errors in edge rules, interpolation or drawing order can show in the image.
Shapes GameShapes() {
  Shapes s;
  // The rhw of 0.5 belongs to the distance 2 later passed to ToWorld, since rhw is 1 / w. Changing
  // one without the other breaks the match of the two forms.
  auto sv = [](float x, float y, uint32_t c, float u, float v) {
    return ScreenVertex{x, y, 0, 0.5f, c, 0, u, v};
  };
  // Texture coordinates advance by 2 over the 32 pixels of the quad, so the texture repeats.
  s.strip = {sv(10, 8, 0xFFFFFFFF, 0.5f / 16, 0.5f / 16), sv(42, 8, 0xC0FFE0A0, 32.5f / 16, 0.5f / 16),
             sv(10, 40, 0xFF8080FF, 0.5f / 16, 32.5f / 16), sv(42, 40, 0x80FFFFFF, 32.5f / 16, 32.5f / 16)};
  // top, right, bottom, left of a 64 x 32 diamond at (80, 30), moved as the map quads move them.
  float top[2] = {80 - 0.5f, 14 - 1.0f}, right[2] = {112 + 1.0f, 30 - 0.5f},
        bottom[2] = {80 - 0.5f, 46 + 1.5f}, left[2] = {48 - 1.5f, 30 - 0.5f};
  // The mean of the four shifted corners: (13 + 29.5 + 47.5 + 29.5) / 4 = 29.875, not the
  // diamond's nominal centre line at 30.
  float cy = (top[1] + right[1] + bottom[1] + left[1]) / 4;
  // The centre comes first and the top corner is repeated at the end to close the fan, giving four
  // triangles from six vertices.
  s.fan = {sv(top[0], cy, 0xFF808080, 0.5f, 0.5f),      sv(top[0], top[1], 0xFFFF8080, 0.5f, 0),
           sv(right[0], right[1], 0xFF80FF80, 1, 0.5f), sv(bottom[0], bottom[1], 0xFF8080FF, 0.5f, 1),
           sv(left[0], left[1], 0xFFFFFF80, 0, 0.5f),   sv(top[0], top[1], 0xFFFF8080, 0.5f, 0)};
  s.list = {sv(5, 60, 0xFFFFFFFF, 0, 0), sv(37.5f, 58.25f, 0xFF00FFFF, 2, 0), sv(3.75f, 90, 0xFFFF00FF, 0, 2),
            sv(40, 91, 0x60FFFFFF, 2, 2)};
  s.indices = {0, 1, 2, 1, 3, 2};
  return s;
}

// Compares in two steps: the world form against the screen form, then the screen form against the
// reference. A failure in the first alone points to the transform, one in the second to
// rasterising or to how strips, fans and lists are taken apart.
TEST(D3dDeviceTest, ScreenFormEqualsWorldFormAndTheReference) {
  rastertest::Texture checker = rastertest::CheckerTexture();
  Shapes shapes = GameShapes();
  // Neither canvas has a depth buffer, so the differing z of the two vertex forms cannot affect
  // the pixels.
  Canvas screen(kW, kH, RasterFormat::R5G6B5, false), world(kW, kH, RasterFormat::R5G6B5, false);
  for (Canvas* c : {&screen, &world}) {
    D3dDevice d(c->Target());
    SetGameCamera(d);
    SetSpriteStates(d);
    d.SetTextureSampler(0, &checker.view);
    ASSERT_EQ(d.BeginScene(), D3D_OK);
    if (c == &screen) {
      // Vertices already in screen space are drawn without clipping; the world form below keeps
      // clipping at its default, on.
      d.SetRenderState(D3DRS_CLIPPING, 0);
      EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, shapes.strip.data(), 4, 0), D3D_OK);
      EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLEFAN, 0x1C4, shapes.fan.data(), 6, 0), D3D_OK);
      EXPECT_EQ(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C4, shapes.list.data(), 4,
                                       shapes.indices.data(), 6, 0),
                D3D_OK);
    } else {
      auto convert = [](const std::vector<ScreenVertex>& in) {
        std::vector<WorldVertex> out;
        for (const ScreenVertex& v : in)
          out.push_back(ToWorld(v, 2.0f));
        return out;
      };
      std::vector<WorldVertex> strip = convert(shapes.strip), fan = convert(shapes.fan),
                               list = convert(shapes.list);
      EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C2, strip.data(), 4, 0), D3D_OK);
      EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLEFAN, 0x1C2, fan.data(), 6, 0), D3D_OK);
      EXPECT_EQ(
          d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C2, list.data(), 4, shapes.indices.data(), 6, 0),
          D3D_OK);
    }
    EXPECT_EQ(d.EndScene(), D3D_OK);
    EXPECT_TRUE(c->CanariesIntact());
  }
  RefImage ours = screen.Image();
  ExpectSameImage(world.Image(), ours, "world form");

  // The reference draws the same triangles (strip corners 0 1 2 and 2 1 3 keep one winding).
  Canvas blank(kW, kH, RasterFormat::R5G6B5, false);
  // The reference starts from the contents of a new canvas, as both device canvases did, so
  // blended and untouched pixels have the same background.
  RefImage ref = blank.Image();
  // This device draws nothing. It gets the same states and sampler so that its pixel state can be
  // handed to the reference.
  D3dDevice probe(blank.Target());
  SetSpriteStates(probe);
  probe.SetTextureSampler(0, &checker.view);
  PixelState state = probe.CurrentPixelState();
  auto rv = [](const ScreenVertex& v) {
    return rastertest::V(v.x, v.y, v.z, v.diffuse, v.specular, v.u, v.v);
  };
  auto tri = [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, state, rv(a), rv(b), rv(c));
  };
  tri(shapes.strip[0], shapes.strip[1], shapes.strip[2]);
  tri(shapes.strip[2], shapes.strip[1], shapes.strip[3]);
  // Fan triangles run from i = 1 to 4, each made of the centre and two neighbouring rim vertices.
  for (int i = 1; i + 1 < 6; ++i)
    tri(shapes.fan[0], shapes.fan[i], shapes.fan[i + 1]);
  for (int i = 0; i < 6; i += 3)
    tri(shapes.list[shapes.indices[i]], shapes.list[shapes.indices[i + 1]],
        shapes.list[shapes.indices[i + 2]]);
  ExpectSameImage(ours, ref, "device screen form");
}

// A draw call's triangles go to the rasteriser in pairs where two make a quad: a strip of three
// sprite quads side by side (its triangles 1 and 2 share an edge too, but are taken as they
// come, 0 with 1, 2 with 3), a list whose pairs start after a lone triangle and one that ends
// with one, and the same through the indexed form, must equal the reference's triangles drawn
// one by one in order.
TEST(D3dDeviceTest, TrianglesPairedIntoQuadsEqualTheReference) {
  // Blending makes this strict: with alpha 0xE0, a shared edge drawn twice or left out, or
  // triangles drawn in another order, would change pixels.
  rastertest::Texture checker = rastertest::CheckerTexture();
  auto sv = [](float x, float y, float u, float v) {
    return ScreenVertex{x, y, 0, 0.5f, 0xE0FFC080, 0, u, v};
  };
  std::vector<ScreenVertex> strip;
  // Four columns of two vertices, 22 pixels apart from x = 6 to 72, make three quads or six
  // triangles. u grows by 1 per column.
  for (int i = 0; i < 4; ++i) {
    const auto x = static_cast<float>(6 + 22 * i);
    strip.push_back(sv(x, 4, 0.5f / 16 + static_cast<float>(i), 0.5f / 16));
    strip.push_back(sv(x, 36.5f, 0.5f / 16 + static_cast<float>(i), 1.5f));
  }
  // a to d are the corners of one rectangle; e, f and g form a triangle that shares no edge with
  // it.
  const ScreenVertex a = sv(10, 50, 0, 0), b = sv(45.25f, 50, 1.5f, 0), c = sv(10, 90, 0, 1.25f),
                     d = sv(45.25f, 90, 1.5f, 1.25f), e = sv(70, 48, 0.3f, 0.2f), f = sv(120, 60, 0.9f, 0.4f),
                     g = sv(80, 92, 0.1f, 1.0f);
  // e f g stands alone, a b c and b d c form the quad, and g f e stands alone at the end. The last
  // repeats the first with reversed winding and blends over it, so its place in the order matters.
  const std::vector<ScreenVertex> list = {e, f, g, a, b, c, b, d, c, g, f, e};
  const std::vector<ScreenVertex> corners = {a, b, c, d, e, f, g};
  // Here the quad comes first and the lone triangle is left over at the end.
  const std::vector<uint16_t> indices = {0, 1, 2, 1, 3, 2, 4, 5, 6};
  Canvas canvas(kW, kH, RasterFormat::R5G6B5, false);
  D3dDevice dev(canvas.Target());
  SetSpriteStates(dev);
  dev.SetTextureSampler(0, &checker.view);
  dev.SetRenderState(D3DRS_CLIPPING, 0);
  EXPECT_EQ(dev.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, strip.data(), 8, 0), D3D_OK);
  EXPECT_EQ(dev.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, list.data(), 12, 0), D3D_OK);
  EXPECT_EQ(dev.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x1C4, corners.data(), 7, indices.data(), 9, 0),
            D3D_OK);
  EXPECT_TRUE(canvas.CanariesIntact());

  Canvas blank(kW, kH, RasterFormat::R5G6B5, false);
  RefImage ref = blank.Image();
  // Read after drawing; the states have not changed since they were set, so this is what the draws
  // used.
  const PixelState state = dev.CurrentPixelState();
  auto tri = [&](const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r) {
    auto rv = [](const ScreenVertex& v) {
      return rastertest::V(v.x, v.y, v.z, v.diffuse, v.specular, v.u, v.v);
    };
    fixtures::RefDrawTriangle(ref, {0, 0, kW, kH}, state, rv(p), rv(q), rv(r));
  };
  // Odd triangles swap their first two vertices to keep the winding: t = 0 uses 0 1 2 and t = 1
  // uses 2 1 3.
  for (size_t t = 0; t + 2 < strip.size(); ++t)
    tri(strip[t + (t & 1)], strip[t + 1 - (t & 1)], strip[t + 2]);
  for (size_t i = 0; i < list.size(); i += 3)
    tri(list[i], list[i + 1], list[i + 2]);
  for (size_t i = 0; i < indices.size(); i += 3)
    tri(corners[indices[i]], corners[indices[i + 1]], corners[indices[i + 2]]);
  ExpectSameImage(canvas.Image(), ref, "paired triangles");
}

TEST(D3dDeviceTest, DefaultsAreDirect3dSevensSoUnsetStatesShowAsOnHardware) {
  // Two canvases, because the default of D3DRS_ZENABLE depends on whether the target has a depth
  // buffer.
  Canvas withZ(16, 16, RasterFormat::X8R8G8B8, true), noZ(16, 16, RasterFormat::X8R8G8B8, false);
  D3dDevice a(withZ.Target()), b(noZ.Target());
  uint32_t v = 0;
  a.GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, 1u);
  b.GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, 0u);
  const std::pair<uint32_t, uint32_t> defaults[] = {{D3DRS_CULLMODE, D3DCULL_CCW},
                                                    {D3DRS_LIGHTING, 1},
                                                    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                                                    {D3DRS_SRCBLEND, D3DBLEND_ONE},
                                                    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                                                    {D3DRS_CLIPPING, 1},
                                                    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                                                    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                                                    {D3DRS_DITHERENABLE, 0}};
  for (auto [state, value] : defaults) {
    b.GetRenderState(state, &v);
    EXPECT_EQ(v, value) << "render state " << state;
  }
  b.GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, D3DTOP_MODULATE);
  b.GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, D3DTOP_DISABLE);
  // Each stage reads the coordinate set of its own number by default, so stage 1 takes set 1.
  b.GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 1u);

  // A counter-clockwise screen triangle is culled by default; a lit world vertex turns black.
  auto pixel = [&](int x, int y) {
    // Copying the bytes avoids an unaligned or aliased read, and the mask drops the unused top
    // byte of X8R8G8B8.
    uint32_t p;
    std::memcpy(&p, noZ.Row(y) + 4 * x, 4);
    return p & 0xFFFFFF;
  };
  // Runs down the left side and then to the upper right, which is counter-clockwise with y
  // pointing down. Pixel (2, 2) lies well inside.
  ScreenVertex ccw[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                         {0, 16, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                         {16, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
  uint32_t before = pixel(2, 2);
  b.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, ccw, 3, 0);
  EXPECT_EQ(pixel(2, 2), before);
  // Drawing the same vertices again with culling off proves that culling, not the geometry, kept
  // the pixel unchanged before.
  b.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  b.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, ccw, 3, 0);
  EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
  SetGameCamera(b);
  // At distance 2 these points project to (0, 0), (16, 0) and (0, 16), so pixel (2, 2) is covered
  // again. No light is set up, so the default lighting gives black despite the white diffuse
  // colour.
  WorldVertex lit[3] = {
      {-1, -1, 2, 0xFFFFFFFF, 0, 0, 0}, {1, -1, 2, 0xFFFFFFFF, 0, 0, 0}, {-1, 1, 2, 0xFFFFFFFF, 0, 0, 0}};
  b.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C2, lit, 3, 0);
  EXPECT_EQ(pixel(2, 2), 0u);
  b.SetRenderState(D3DRS_LIGHTING, 0);
  b.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C2, lit, 3, 0);
  EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
}

// Fills one buffer in two locks with a draw after each, and expects the image that the same
// vertices give when drawn from user memory.
TEST(D3dDeviceTest, VertexBufferDiscardAndNoOverwriteLocks) {
  rastertest::Texture checker = rastertest::CheckerTexture();
  Shapes shapes = GameShapes();
  auto batch = [](const ScreenVertex& v, float dx) {
    return BatchVertex{v.x + dx, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v, 0, 0};
  };
  const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  // The same two quads from user memory.
  Canvas expected(kW, kH, RasterFormat::R5G6B5, false), got(kW, kH, RasterFormat::R5G6B5, false);
  // Two copies of the strip quad, 60 pixels apart, stored one after the other: vertices 0 to 3 and
  // 4 to 7.
  std::vector<BatchVertex> all;
  for (float dx : {0.0f, 60.0f})
    for (const ScreenVertex& v : shapes.strip)
      all.push_back(batch(v, dx));
  {
    D3dDevice d(expected.Target());
    SetSpriteStates(d);
    d.SetTextureSampler(0, &checker.view);
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x2C4, all.data(), 4, quad, 6, 0);
    // The vertex pointer moves on by four, so the same indices 0 to 3 pick the second quad.
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x2C4, all.data() + 4, 4, quad, 6, 0);
  }
  D3dDevice d(got.Target());
  SetSpriteStates(d);
  d.SetTextureSampler(0, &checker.view);
  // Room for 100 vertices; the first field is the size of the description itself.
  D3dVertexBuffer vb({16, D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP, 0x2C4, 100});
  void* data = nullptr;
  uint32_t size = 0;
  // This value differs from the 0x821 used below in bit 0x2000, and this is the one lock that
  // DiscardCount counts further down.
  ASSERT_EQ(vb.Lock(0x2821, &data, &size), D3D_OK);
  EXPECT_EQ(size, 100u * 40);
  std::memcpy(data, all.data(), 4 * sizeof(BatchVertex));
  void* again = nullptr;
  // While the buffer is locked, a second lock fails and leaves the pointer null, and drawing from
  // the buffer fails too. The refused draw must leave no pixels, since blending the quad twice
  // would spoil the image comparison.
  EXPECT_EQ(vb.Lock(0x821 | D3DLOCK_NOOVERWRITE, &again, nullptr), D3DERR_VERTEXBUFFERLOCKED);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, &vb, 0, 4, quad, 6, 0), D3DERR_VERTEXBUFFERLOCKED);
  ASSERT_EQ(vb.Unlock(), D3D_OK);
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, &vb, 0, 4, quad, 6, 0), D3D_OK);
  // Appending keeps what was written before.
  ASSERT_EQ(vb.Lock(0x821 | D3DLOCK_NOOVERWRITE, &again, nullptr), D3D_OK);
  // A no-overwrite lock must return the same memory with its contents intact; the first quad was
  // already drawn from it.
  EXPECT_EQ(again, data);
  EXPECT_EQ(std::memcmp(again, all.data(), 4 * sizeof(BatchVertex)), 0);
  std::memcpy(static_cast<BatchVertex*>(again) + 4, all.data() + 4, 4 * sizeof(BatchVertex));
  vb.Unlock();
  // Indices count from the start vertex, so start 4 with indices 0 to 3 reads vertices 4 to 7.
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, &vb, 4, 4, quad, 6, 0), D3D_OK);
  EXPECT_EQ(vb.DiscardCount(), 1u);
  ExpectSameImage(got.Image(), expected.Image(), "vertex buffer");

  // Ranges and indices outside the buffer are refused before anything is drawn.
  RefImage before = got.Image();
  // With four vertices the valid indices are 0 to 3, so 4 is one too many even though the buffer
  // itself is larger.
  const uint16_t bad[3] = {0, 1, 4};
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, &vb, 0, 4, bad, 3, 0), D3DERR_INVALIDCALL);
  // The range 98 to 101 passes the capacity of 100.
  EXPECT_EQ(d.DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, &vb, 98, 4, quad, 6, 0), D3DERR_INVALIDCALL);
  // The same rule for user memory: two vertices are given, but the indices reach 3.
  EXPECT_EQ(d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x2C4, all.data(), 2, quad, 6, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(got.Image().pixels, before.pixels);
  // An unlock without a matching lock is an error, not a silent success.
  EXPECT_EQ(vb.Unlock(), D3DERR_VERTEXBUFFERUNLOCKFAILED);
}

// A case lists its changes from the default states. The last two rows with stage 2 belong
// together: it is one stage too many when stage 1 is active, but does not count when stage 1 is
// disabled, because the chain ends at the first disabled stage.
TEST(D3dDeviceTest, ValidateDeviceAnswersForEachStageSetup) {
  Canvas c(8, 8, RasterFormat::R5G6B5, false);
  struct Case {
    const char* name;
    std::vector<std::array<uint32_t, 3>> stageStates; // stage, state, value
    D3dResult expected;
  };
  const Case cases[] = {
      {"defaults", {}, D3D_OK},
      {"terrain transition",
       {{1, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
        {1, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP},
        {1, D3DTSS_TEXCOORDINDEX, 1}},
       D3D_OK},
      {"grey conversion",
       {{0, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR},
        {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
        {0, D3DTSS_COLORARG2, D3DTA_TEXTURE},
        {1, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3},
        {1, D3DTSS_COLORARG1, D3DTA_SPECULAR},
        {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
        {1, D3DTSS_ALPHAARG1, D3DTA_CURRENT}},
       D3D_OK},
      {"add", {{0, D3DTSS_COLOROP, 7}}, D3DERR_UNSUPPORTEDCOLOROPERATION},
      {"texture factor", {{0, D3DTSS_COLORARG2, D3DTA_TFACTOR}}, D3DERR_UNSUPPORTEDCOLORARG},
      {"complemented argument", {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE | 0x10}}, D3DERR_UNSUPPORTEDCOLORARG},
      {"dot product as alpha", {{0, D3DTSS_ALPHAOP, D3DTOP_DOTPRODUCT3}}, D3DERR_UNSUPPORTEDALPHAOPERATION},
      {"alpha from texture factor", {{0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR}}, D3DERR_UNSUPPORTEDALPHAARG},
      {"third stage",
       {{1, D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {2, D3DTSS_COLOROP, D3DTOP_SELECTARG1}},
       D3DERR_TOOMANYOPERATIONS},
      {"mip-maps", {{0, D3DTSS_MIPFILTER, 2}}, D3DERR_UNSUPPORTEDTEXTUREFILTER},
      {"third stage behind a disabled second", {{2, D3DTSS_COLOROP, D3DTOP_SELECTARG1}}, D3D_OK},
  };
  for (const Case& k : cases) {
    // A new device per case brings back the defaults, so changes from one case do not reach the
    // next.
    D3dDevice d(c.Target());
    for (auto [stage, state, value] : k.stageStates)
      d.SetTextureStageState(stage, state, value);
    // Starts at a value that is never expected, to prove that the pass count is written on failure
    // too, as 0.
    uint32_t passes = 99;
    EXPECT_EQ(d.ValidateDevice(&passes), k.expected) << k.name;
    EXPECT_EQ(passes, k.expected == D3D_OK ? 1u : 0u) << k.name;
  }
}

TEST(D3dDeviceTest, CapsSelectTheGamesPreferredVariants) {
  D3dDeviceDesc7 caps = D3dDevice::Caps();
  // The guard band must reach more than 300 pixels beyond both sides of a 1280-pixel-wide screen.
  EXPECT_LT(caps.guardBandLeft, -300.0f);
  EXPECT_GT(caps.guardBandRight, 1280.0f + 300.0f);
  EXPECT_GE(caps.maxSimultaneousTextures, 2);
  EXPECT_GE(caps.maxTextureBlendStages, 2);
  EXPECT_GE(caps.maxTextureWidth, 512u);
  for (uint32_t bit : {D3DPBLENDCAPS_ZERO, D3DPBLENDCAPS_SRCALPHA})
    EXPECT_TRUE(caps.triCaps.srcBlendCaps & bit);
  for (uint32_t bit :
       {D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_INVSRCALPHA, D3DPBLENDCAPS_SRCCOLOR, D3DPBLENDCAPS_INVSRCCOLOR})
    EXPECT_TRUE(caps.triCaps.destBlendCaps & bit);
  for (uint32_t bit : {D3DPCMPCAPS_GREATER, D3DPCMPCAPS_LESSEQUAL, D3DPCMPCAPS_EQUAL})
    EXPECT_TRUE(caps.triCaps.alphaCmpCaps & bit);
  // Comparing the masked value with the whole mask demands both bits; a plain truth test would
  // pass with one.
  EXPECT_TRUE((caps.triCaps.zCmpCaps & (D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL)) ==
              (D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL));
  EXPECT_TRUE(caps.textureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
  EXPECT_TRUE(caps.textureOpCaps & D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR);
}

// A clear affects the intersection of the viewport with the given rectangles, for colour and depth
// alike.
TEST(D3dDeviceTest, ClearCutsToTheViewportAndScenesNest) {
  Canvas c(32, 24, RasterFormat::R5G6B5, true);
  D3dDevice d(c.Target());
  EXPECT_EQ(d.SetViewport({4, 2, 20, 16, 0, 1}), D3D_OK);
  // 20 + 20 goes past the width of 32, so the call is refused. The pixel checks below still expect
  // the first viewport, which shows that a refused one changes nothing.
  EXPECT_EQ(d.SetViewport({20, 2, 20, 16, 0, 1}), D3DERR_INVALIDCALL);
  // Both rectangles reach outside the canvas, one with negative coordinates. Clipped to the
  // viewport they leave x 4 to 9, y 2 to 9 and x 18 to 23, y 12 to 17.
  DdRect rects[2] = {{-10, -10, 10, 10}, {18, 12, 100, 100}};
  EXPECT_EQ(d.Clear(2, rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.125f, 0), D3D_OK);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) {
      bool inViewport = x >= 4 && x < 24 && y >= 2 && y < 18;
      bool inRect = (x < 10 && y < 10) || (x >= 18 && y >= 12);
      // Puts the 16-bit pixel together from its low and high byte; full red is 0xF800 in 5-6-5.
      uint16_t p = static_cast<uint16_t>(c.Row(y)[2 * x] | (c.Row(y)[2 * x + 1] << 8));
      bool red = p == 0xF800;
      EXPECT_EQ(red, inViewport && inRect) << x << "," << y;
      // Exact comparison works because 0.125 has an exact float representation.
      EXPECT_EQ(c.ZRow(y)[x] == 0.125f, inViewport && inRect) << x << "," << y;
    }
  EXPECT_TRUE(c.CanariesIntact());
  Canvas noZ(8, 8, RasterFormat::R5G6B5, false);
  D3dDevice e(noZ.Target());
  // Asking to clear a depth buffer the target does not have is an error.
  EXPECT_EQ(e.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(e.EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(e.BeginScene(), D3D_OK);
  // A second BeginScene inside an open scene is refused, as is the EndScene before any scene was
  // begun.
  EXPECT_EQ(e.BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(e.EndScene(), D3D_OK);
  ScreenVertex v[3] = {};
  // Both draws come after EndScene and must report the wrong primitive type and the wrong vertex
  // format, not a scene error.
  EXPECT_EQ(e.DrawPrimitive(D3DPT_LINELIST, 0x1C4, v, 2, 0), D3DERR_INVALIDPRIMITIVETYPE);
  EXPECT_EQ(e.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4 | 0x8000, v, 3, 0), D3DERR_INVALIDVERTEXTYPE);
}

// The device's float work runs in round-to-nearest: the truncating mode of the game's floating-
// point guard gives the same pixels and is restored afterwards.
TEST(D3dDeviceTest, PixelsDoNotDependOnTheCallersRoundingMode) {
  rastertest::Texture checker = rastertest::CheckerTexture();
  Shapes shapes = GameShapes();
  // The world form is used so that the transform's arithmetic is covered as well as the
  // rasteriser's.
  std::vector<WorldVertex> fan;
  for (const ScreenVertex& v : shapes.fan)
    fan.push_back(ToWorld(v, 2.0f));
  RefImage images[2];
  for (int mode = 0; mode < 2; ++mode) {
    Canvas c(kW, kH, RasterFormat::R5G6B5, false);
    D3dDevice d(c.Target());
    SetGameCamera(d);
    SetSpriteStates(d);
    d.SetTextureSampler(0, &checker.view);
    int wanted = mode ? FE_TOWARDZERO : FE_TONEAREST;
    // Set just before the draw and put back right after the check, so the changed mode covers
    // nothing but the device call and does not leak into later code.
    std::fesetround(wanted);
    d.DrawPrimitive(D3DPT_TRIANGLEFAN, 0x1C2, fan.data(), 6, 0);
    EXPECT_EQ(std::fegetround(), wanted);
    std::fesetround(FE_TONEAREST);
    images[mode] = c.Image();
  }
  ExpectSameImage(images[1], images[0], "truncating rounding mode");
}

// A world triangle reaching behind the camera is clipped at the near plane, not wrapped.
TEST(D3dDeviceTest, NearPlaneClipKeepsTheVisiblePart) {
  // No depth buffer and 32-bit pixels, so a white pixel can be recognised by a single byte of 255.
  Canvas c(kW, kH, RasterFormat::X8R8G8B8, false);
  D3dDevice d(c.Target());
  SetGameCamera(d);
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Taking the diffuse colour alone makes the result independent of any texture.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Blackens the canvas, so that a byte of 255 can come only from the triangle.
  for (int y = 0; y < kH; ++y)
    std::fill(c.Row(y), c.Row(y) + 4 * kW, 0);
  // The third vertex lies behind the camera. Both edges leading to it cross the near plane z = 1
  // after a sixth of their length, at y = -1/3, which projects to row 16; the two front vertices
  // project to row 24. The visible part is therefore a band between these rows. Dividing by the
  // negative depth without clipping would put the vertex at row 36 instead.
  WorldVertex tri[3] = {{-0.5f, -0.5f, 2, 0xFFFFFFFF, 0, 0, 0},
                        {0.5f, -0.5f, 2, 0xFFFFFFFF, 0, 0, 0},
                        {0.0f, 0.5f, -4, 0xFFFFFFFF, 0, 0, 0}};
  EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C2, tri, 3, 0), D3D_OK);
  EXPECT_TRUE(c.CanariesIntact());
  int lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      lit += c.Row(y)[4 * x] == 255;
  EXPECT_GT(lit, 0);
  // Pixels below the projected near edge stay dark: y of the near crossing lies under the
  // top edge, so the bottom rows are untouched.
  for (int x = 0; x < kW; ++x)
    EXPECT_EQ(c.Row(kH - 1)[4 * x], 0);
}

} // namespace
} // namespace platform
