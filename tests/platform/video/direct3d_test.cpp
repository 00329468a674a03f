// The Direct3D object over DirectDraw surfaces: devices on surfaces, sampling copies of texture
// surfaces, Load, enumerations and loss.
#include "rastertestutil.h"

#include "platform/video/dddevice.h"
#include "platform/video/direct3d.h"
#include "platform/video/dxt3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace platform::direct3d_tests {
namespace {

// The draws pass these structures raw with the format code 0x1C4, so the order and the 32 bytes of
// the members must stay as that code describes them.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

class Direct3DTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(dd.SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK); }

  // Without a format the flag stays clear and the device chooses. The check is EXPECT because
  // ASSERT cannot be used in a function that returns a value, so after a failed creation the test
  // goes on with whatever pointer came back.
  DdSurfacePtr Make(int w, int h, uint32_t caps, const PixelFormatDesc* format = nullptr) {
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    desc.caps.caps = caps;
    if (format)
      desc.pixelFormat = *format;
    DdSurfacePtr s;
    EXPECT_EQ(dd.CreateSurface(desc, s), DD_OK);
    return s;
  }

  // A 16 x 16 A4R4G4B4 texture in system memory, written through a lock.
  DdSurfacePtr Texture4444(uint16_t (*pixel)(int, int)) {
    PixelFormatDesc f = MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    DdSurfacePtr t = Make(16, 16, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &f);
    SurfaceLock lock;
    EXPECT_EQ(t->Lock(nullptr, lock, 0), DD_OK);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        uint16_t p = pixel(x, y);
        std::memcpy(lock.bits + y * lock.desc.pitch + 2 * x, &p, 2);
      }
    // The unlock is what marks the texture as changed; the sampling copy is decoded anew on that
    // account.
    t->Unlock(nullptr);
    return t;
  }

  // Draws a blended quad of 32 x 24 pixels, on a surface device and a raw-row device alike. u
  // grows by 2 over 32 pixels and v by 1.5 over 24, which on a 16-texel texture is one texel per
  // pixel, with the texture repeated twice across. The offset h is half a texel, 1/32, so samples
  // fall on texel centres and not on their edges, where rounding could pick either neighbour.
  static void Sprite(D3dDevice& d) {
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_DITHERENABLE, 1);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const float h = 0.5f / 16;
    ScreenVertex q[4] = {{2, 3, 0, 1, 0xFFC0FFFF, 0, h, h},
                         {34, 3, 0, 1, 0xFFC0FFFF, 0, 2 + h, h},
                         {2, 27, 0, 1, 0xFFC0FFFF, 0, h, 1.5f + h},
                         {34, 27, 0, 1, 0xFFC0FFFF, 0, 2 + h, 1.5f + h}};
    EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, q, 4, 0), D3D_OK);
  }

  DdDevice dd;
  // Each test gets its own fixture and so a new object, which lets the tests compare Decodes with
  // absolute counts.
  Direct3D d3d;
};

// Alpha varies with both coordinates, red is x, green is y and blue is 9: for x = 5, y = 2 the
// pixel is 0x1529. Coordinates above 15 would spill into the neighbouring field.
uint16_t Pattern(int x, int y) {
  return static_cast<uint16_t>(((x * 3 + y) & 15) << 12 | (x << 8) | (y << 4) | 9);
}
uint16_t OtherPattern(int x, int y) { return static_cast<uint16_t>(0xF000 | ((x ^ y) & 15) << 8 | 0x5A); }

// A device on a surface draws what the raw-row device draws with the texture decoded by the
// surfaces' rule (4-bit fields times 17), and samples a changed texture anew.
TEST_F(Direct3DTest, DeviceOnASurfaceSamplesTextureSurfaces) {
  PixelFormatDesc f565 = MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
  DdSurfacePtr target = Make(40, 30, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, &f565);
  std::fill(target->Bits(), target->Bits() + target->StorageBytes(), 0x37);
  DdSurfacePtr texture = Texture4444(Pattern);
  std::unique_ptr<D3dDevice> device;
  ASSERT_EQ(d3d.CreateDevice(target, device), DD_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  Sprite(*device);
  Sprite(*device);
  EXPECT_EQ(d3d.Decodes(), 1u); // unchanged: decoded once

  // The number of draws matters because the sprite blends over what is there: two draws give other
  // colours than one. The background has to be the same 0x37 too.
  auto expected = [&](uint16_t (*pixel)(int, int), int draws) {
    rastertest::Texture decoded(16, 16, [&](int x, int y) {
      uint32_t p = pixel(x, y);
      return ((p >> 12) * 17u) << 24 | (((p >> 8) & 15) * 17u) << 16 | (((p >> 4) & 15) * 17u) << 8 |
             (p & 15) * 17u;
    });
    rastertest::Canvas canvas(40, 30, RasterFormat::R5G6B5, false);
    for (int y = 0; y < 30; ++y)
      std::fill(canvas.Row(y), canvas.Row(y) + 80, 0x37);
    D3dDevice raw(canvas.Target());
    raw.SetTextureSampler(0, &decoded.view);
    for (int i = 0; i < draws; ++i)
      Sprite(raw);
    return canvas.Image();
  };
  auto image = [&]() {
    fixtures::RefImage im = fixtures::MakeRefImage(40, 30, RasterFormat::R5G6B5, false);
    for (int y = 0; y < 30; ++y)
      std::memcpy(&im.pixels[static_cast<size_t>(y) * 80], target->Bits() + y * target->Pitch(), 80);
    return im;
  };
  fixtures::ExpectSameImage(image(), expected(Pattern, 2), "surface device");

  // Writing the texture through a lock changes what the next draw samples.
  SurfaceLock lock;
  ASSERT_EQ(texture->Lock(nullptr, lock, 0), DD_OK);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint16_t p = OtherPattern(x, y);
      std::memcpy(lock.bits + y * lock.desc.pitch + 2 * x, &p, 2);
    }
  texture->Unlock(nullptr);
  std::fill(target->Bits(), target->Bits() + target->StorageBytes(), 0x37);
  Sprite(*device);
  EXPECT_EQ(d3d.Decodes(), 2u);
  fixtures::ExpectSameImage(image(), expected(OtherPattern, 1), "surface device after unlock");

  // A lost target refuses drawing.
  target->MarkLost();
  ScreenVertex v[3] = {};
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x1C4, v, 3, 0), DDERR_SURFACELOST);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), DDERR_SURFACELOST);
  EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
  EXPECT_FALSE(device->InScene());
}

TEST_F(Direct3DTest, Dxt3TexturesSampleTheirDecodedBlocks) {
  PixelFormatDesc dxt3 = MakeFourCcFormat(kFourCcDxt3);
  DdSurfacePtr texture = Make(8, 8, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &dxt3);
  ASSERT_GE(texture->StorageBytes(), Dxt3Bytes(8, 8));
  // 73 is odd, so the 64 bytes are all different (steps of an odd number repeat only after 256),
  // and a block or row taken from the wrong place shows up.
  for (size_t i = 0; i < Dxt3Bytes(8, 8); ++i)
    texture->Bits()[i] = static_cast<uint8_t>(i * 73 + 5);
  // The bytes were written through Bits and not through a lock, so no unlock reports the change
  // and it is reported by hand.
  texture->MarkChanged();
  const RasterTexture* copy = d3d.SamplingCopy(texture);
  ASSERT_NE(copy, nullptr);
  std::vector<uint32_t> decoded(64);
  DecodeDxt3(texture->Bits(), 8, 8, decoded.data(), 8);
  EXPECT_EQ(std::vector<uint32_t>(copy->texels, copy->texels + 64), decoded);
  EXPECT_EQ(d3d.SamplingCopy(texture), copy);
  EXPECT_EQ(d3d.Decodes(), 1u);
}

// The sampled colours of one pixel value in each 16-bit format and a 32-bit one, the surfaces
// sampled in turn by one Direct3D object (each 16-bit format has a colour table of its own): a
// field's low bits repeat into the widened byte, and a format without alpha samples opaque.
TEST_F(Direct3DTest, SampledColoursWidenEachFormatsFields) {
  struct Case {
    PixelFormatDesc format;
    uint32_t pixel;
    uint32_t argb;
  };
  // In 5-6-5, 0x0841 has the fields 1, 2, 1. Red 1 becomes 1 << 3 | 1 = 9 and green 2 becomes 2 <<
  // 2 | 2 = 10, giving 090A09. In 5-5-5, 0x8421 is 1, 1, 1 with the top bit set as well, which is
  // ignored. In the 32-bit format without alpha the top byte 0x12 gives way to 0xFF.
  const Case cases[] = {
      {MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), 0xF800, 0xFFFF0000u},
      {MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), 0x0841, 0xFF090A09u},
      {MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0), 0x8421, 0xFF090909u},
      {MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x1E3C, 0x11EE33CCu},
      {MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0xF000, 0xFF000000u},
      {MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0), 0x12345678, 0xFF345678u},
      {MakeRgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x12345678, 0x12345678u},
  };
  // The second round samples each format after the others have been used, so a colour table
  // overwritten by another format would give wrong colours then.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      DdSurfacePtr texture = Make(4, 2, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &c.format);
      SurfaceLock lock;
      ASSERT_EQ(texture->Lock(nullptr, lock, 0), DD_OK);
      const uint32_t bytes = c.format.rgbBitCount / 8;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
          std::memcpy(lock.bits + y * lock.desc.pitch + bytes * x, &c.pixel, bytes);
      texture->Unlock(nullptr);
      const RasterTexture* copy = d3d.SamplingCopy(texture);
      ASSERT_NE(copy, nullptr);
      // The copy's pitch counts texels and not bytes: index 6 is row 6 / 4 = 1, column 6 % 4 = 2.
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(copy->texels[(i / 4) * copy->pitch + i % 4], c.argb)
            << "format of " << c.format.rgbBitCount << " bits, pixel " << std::hex << c.pixel << ", round " << round;
    }
}

TEST_F(Direct3DTest, LoadCopiesAStagingTextureIntoATile) {
  DdSurfacePtr staging = Texture4444(Pattern);
  PixelFormatDesc f4444 = MakeRgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  PixelFormatDesc f565 = MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
  DdSurfacePtr tile = Make(16, 16, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &f4444);
  DdSurfacePtr other = Make(16, 16, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &f565);
  DdSurfacePtr target = Make(8, 8, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, &f565);
  std::unique_ptr<D3dDevice> device;
  ASSERT_EQ(d3d.CreateDevice(target, device), DD_OK);
  // The caller neither locks nor unlocks the tile, so Load itself has to change the version, by
  // which a changed surface is told from an unchanged one.
  uint32_t before = tile->ContentVersion();
  ASSERT_EQ(device->Load(tile.get(), nullptr, staging.get(), nullptr, 0), D3D_OK);
  EXPECT_NE(tile->ContentVersion(), before);
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(std::memcmp(tile->Bits() + y * tile->Pitch(), staging->Bits() + y * staging->Pitch(), 32), 0);
  // The part is 8 x 6 pixels from column 4, row 4. Its first row starts 4 rows and 4 * 2 = 8 bytes
  // into the staging texture, is 8 * 2 = 16 bytes long, and lands at the tile's origin.
  DdRect part{4, 4, 12, 10};
  D3dPoint at{0, 0};
  ASSERT_EQ(device->Load(tile.get(), &at, staging.get(), &part, 0), D3D_OK);
  EXPECT_EQ(std::memcmp(tile->Bits(), staging->Bits() + 4 * staging->Pitch() + 8, 16), 0);
  DdRect outside{10, 10, 20, 12};
  EXPECT_EQ(device->Load(tile.get(), nullptr, staging.get(), &outside, 0), DDERR_INVALIDRECT);
  // The source part is valid, but 8 pixels placed at column 12 end at 20, past the tile's 16; the
  // load is refused and not clipped.
  D3dPoint far{12, 0};
  EXPECT_EQ(device->Load(tile.get(), &far, staging.get(), &part, 0), DDERR_INVALIDRECT);
  // Load copies and does not convert, so going from 4-4-4-4 to 5-6-5 is refused although the sizes
  // agree.
  EXPECT_EQ(device->Load(other.get(), nullptr, staging.get(), nullptr, 0), DDERR_INVALIDPIXELFORMAT);
}

TEST_F(Direct3DTest, DeviceFollowsTheBackBufferAcrossFlipsAndUsesItsZBuffer) {
  ASSERT_EQ(dd.SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  ASSERT_EQ(dd.SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.backBufferCount = 1;
  desc.caps.caps = 0x6218;
  DdSurfacePtr primary, back;
  ASSERT_EQ(dd.CreateSurface(desc, primary), DD_OK);
  DdSurfaceCaps backCaps;
  backCaps.caps = DDSCAPS_BACKBUFFER;
  ASSERT_EQ(primary->GetAttachedSurface(backCaps, back), DD_OK);
  PixelFormatDesc z16 = MakeZBufferFormat(16);
  DdSurfacePtr z = Make(800, 600, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, &z16);
  // The depth buffer is attached before the device is made; the device then starts with depth
  // testing on, as the ZENABLE value read below shows.
  ASSERT_EQ(back->AddAttachedSurface(z), DD_OK);
  std::unique_ptr<D3dDevice> device;
  ASSERT_EQ(d3d.CreateDevice(back, device), DD_OK);
  uint32_t zenable = 0;
  device->GetRenderState(D3DRS_ZENABLE, &zenable);
  EXPECT_EQ(zenable, 1u);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
  EXPECT_EQ(back->Bits()[0], 0xFF);
  // The flip exchanges the contents of the two surface objects, so the white moves to the primary.
  // The device stays on the back surface and has to use its present storage: with an address kept
  // from before the flip, the black clear would hit the primary's buffer.
  primary->Flip(nullptr, 0);
  EXPECT_EQ(primary->Bits()[0], 0xFF);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  EXPECT_EQ(back->Bits()[0], 0x00);
  EXPECT_EQ(primary->Bits()[0], 0xFF);

  std::unique_ptr<D3dDevice> none;
  DdSurfacePtr plain = Make(8, 8, DDSCAPS_OFFSCREENPLAIN);
  EXPECT_EQ(d3d.CreateDevice(plain, none), DDERR_INVALIDCAPS);
  EXPECT_EQ(none, nullptr);
}

// The device on a surface keeps where draws wrote its depth buffer and clears only there; what
// its clears leave must be what a full clear leaves, as a device on rows of the caller's own
// (which clears every value) shows: whole and partial clears to the value the buffer holds,
// and to another value over the whole buffer and over a part. A probe drawn behind what is near
// (at depth 0.75, writing no depth) shows where the depth is still above it.
TEST_F(Direct3DTest, ClearsOfTheDepthBufferLeaveWhatAFullClearLeaves) {
  constexpr int kW = 32, kH = 24;
  PixelFormatDesc f565 = MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
  PixelFormatDesc z16 = MakeZBufferFormat(16);
  DdSurfacePtr target = Make(kW, kH, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, &f565);
  ASSERT_EQ(target->AddAttachedSurface(Make(kW, kH, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, &z16)), DD_OK);
  std::unique_ptr<D3dDevice> device;
  ASSERT_EQ(d3d.CreateDevice(target, device), DD_OK);
  rastertest::Canvas canvas(kW, kH, RasterFormat::R5G6B5, true);
  D3dDevice raw(canvas.Target());
  // State changes, draws and depth clears go to both devices through this, or the images would
  // differ for reasons that have nothing to do with clearing.
  const auto both = [&](const auto& call) {
    call(*device);
    call(raw);
  };
  both([](D3dDevice& d) {
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d.SetRenderState(D3DRS_ZENABLE, 1);
    d.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    EXPECT_EQ(d.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  });
  const auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t colour, bool write) {
    both([&](D3dDevice& d) {
      d.SetRenderState(D3DRS_ZWRITEENABLE, write ? 1 : 0);
      ScreenVertex q[4] = {{x0, y0, z, 1, colour, 0, 0, 0},
                           {x1, y0, z, 1, colour, 0, 0, 0},
                           {x0, y1, z, 1, colour, 0, 0, 0},
                           {x1, y1, z, 1, colour, 0, 0, 0}};
      EXPECT_EQ(d.DrawPrimitive(D3DPT_TRIANGLESTRIP, 0x1C4, q, 4, 0), D3D_OK);
    });
  };
  const auto clear = [&](const DdRect* rect, float z) {
    both([&](D3dDevice& d) { EXPECT_EQ(d.Clear(rect ? 1 : 0, rect, D3DCLEAR_ZBUFFER, 0, z, 0), D3D_OK); });
  };
  // At 0.75 with LESSEQUAL the red shows where the stored depth is 1 and is hidden where it is
  // 0.25 or 0.5. The last clear names only the colour target, so the depth under test carries over
  // into the next step.
  const auto probe = [&](const std::string& label) {
    quad(0, 0, kW, kH, 0.75f, 0xFFFF0000u, false);
    fixtures::RefImage surface = fixtures::MakeRefImage(kW, kH, RasterFormat::R5G6B5, false);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&surface.pixels[static_cast<size_t>(y) * kW * 2], target->Bits() + y * target->Pitch(), kW * 2);
    fixtures::RefImage rows = canvas.Image();
    rows.z.clear();
    fixtures::ExpectSameImage(surface, rows, label);
    both([](D3dDevice& d) { d.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0); });
  };
  const DdRect left{0, 0, 12, kH}, right{16, 0, kW, kH}, band{0, 12, kW, 16};
  quad(4, 2, 20, 10, 0.25f, 0xFF00FF00u, true);
  probe("near quad");
  clear(nullptr, 1.0f);
  probe("whole clear");
  quad(4, 2, 20, 10, 0.25f, 0xFF00FF00u, true);
  // Columns 4 to 11 of the near quad are cleared away, while 12 to 19 keep depth 0.25.
  clear(&left, 1.0f);
  probe("left part cleared");
  quad(22, 14, 30, 22, 0.25f, 0xFF00FF00u, true);
  clear(nullptr, 0.5f);
  probe("another value over the whole");
  // These steps leave three depths at once: 0.5 left of column 16 and in rows 12 to 15, 0.25 in
  // rows 16 to 19 of the quad, and 1 in the rest of the right part, the one place where the probe
  // shows.
  clear(&right, 1.0f);
  quad(20, 12, 28, 20, 0.25f, 0xFF00FF00u, true);
  clear(&band, 0.5f);
  probe("parts back to one and to another value");
  clear(nullptr, 1.0f);
  probe("whole clear after parts");
}

TEST_F(Direct3DTest, EnumerationsStopWhenTheCallbackCancels) {
  std::vector<PixelFormatDesc> seen;
  // It cancels on the first depth format, so one is seen; the texture formats do not carry that
  // flag and run to the end with six. It captures nothing, so it can serve as a plain callback,
  // and the results travel through ctx.
  auto collect = [](PixelFormatDesc* f, void* ctx) -> HRESULT {
    auto* v = static_cast<std::vector<PixelFormatDesc>*>(ctx);
    v->push_back(*f);
    return (f->flags & DDPF_ZBUFFER) ? kEnumCancel : kEnumContinue;
  };
  d3d.EnumZBufferFormats(collect, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rgbBitCount, 16u);
  seen.clear();
  d3d.EnumTextureFormats(collect, &seen);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].aBitMask, 0xF000u);
  EXPECT_EQ(seen[5].fourCC, kFourCcDxt3);
  std::unique_ptr<D3dVertexBuffer> vb;
  EXPECT_EQ(d3d.CreateVertexBuffer({16, D3DVBCAPS_WRITEONLY, 0x2C2, 40000}, vb, 0), DD_OK);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->Stride(), 36u);
  EXPECT_EQ(d3d.CreateVertexBuffer({16, 0, 0x8000, 10}, vb, 0), DDERR_INVALIDPARAMS);
}

} // namespace
} // namespace platform

namespace platform::direct3d_tests {
namespace {

class Direct3DSettingsTest : public testing::Test {
protected:
  void TearDown() override { CurrentAdapterSettings() = DefaultAdapterSettings(); }
};

TEST_F(Direct3DSettingsTest, TheDirect3DObjectFollowsItsDirectDrawDevice) {
  CurrentAdapterSettings().zBufferDepths = {24};
  CurrentAdapterSettings().tnlDevice = false;
  CurrentAdapterSettings().deviceCaps.maxTextureWidth = 256;
  DdDevice dd;
  // The defaults come back before the Direct3D object is made. If it read the current settings
  // instead of those kept by its DirectDraw device, the checks below for 24 bits, the refused
  // TnLHal device and the width of 256 would fail.
  CurrentAdapterSettings() = DefaultAdapterSettings();
  std::unique_ptr<Direct3D> d3d;
  ASSERT_EQ(QueryDirect3D(dd, d3d), DD_OK);
  std::vector<uint32_t> depths;
  d3d->EnumZBufferFormats(
      [](PixelFormatDesc* f, void* context) {
        static_cast<std::vector<uint32_t>*>(context)->push_back(f->rgbBitCount);
        return kEnumContinue;
      },
      &depths);
  EXPECT_EQ(depths, std::vector<uint32_t>{24});

  dd.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.width = desc.height = 8;
  desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  DdSurfacePtr target;
  ASSERT_EQ(dd.CreateSurface(desc, target), DD_OK);
  std::unique_ptr<D3dDevice> device;
  EXPECT_EQ(d3d->CreateDevice(D3dDeviceKind::TnLHal, target, device), E_NOINTERFACE);
  ASSERT_EQ(d3d->CreateDevice(D3dDeviceKind::Hal, target, device), DD_OK);
  D3dDeviceDesc7 caps;
  device->GetCaps(&caps);
  EXPECT_EQ(caps.maxTextureWidth, 256u);

  // The result is set before the device is made, since the device keeps the settings of that
  // moment. d3d still holds the earlier object here, and the failed query empties it.
  CurrentAdapterSettings().direct3DResult = E_NOINTERFACE;
  DdDevice refusing;
  EXPECT_EQ(QueryDirect3D(refusing, d3d), E_NOINTERFACE);
  EXPECT_FALSE(d3d);
}

} // namespace
} // namespace platform
