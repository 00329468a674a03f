// Vertex buffers: creation and its log, the discarding and appending locks, failures, and the
// four vertex formats of the world layer locked, written and drawn.
#include "directx/vertexbuffer.h"

#include "fixtures/displaytest.h"
#include "utils/refcounted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform;

// Gives each test a 32 x 32 render target and an emptied mok.log, so that a test can compare
// pixels by exact value and the log by its exact text.
class VertexBufferTest : public DisplayTest {
protected:
  static constexpr int32_t kSize = 32;

  void SetUp() override {
    DisplayTest::SetUp();
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = desc.height = kSize;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, target.surface), DD_OK);
    ASSERT_EQ(target.Create(kSize, kSize, false), 0);
    // Emptied after the target is made, so that Log() begins with the test's own vertex buffers.
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
  }
  void TearDown() override {
    // Released before the base teardown, the reverse of SetUp, since its surface came from
    // gDisplay.DirectDraw.
    target.Release();
    DisplayTest::TearDown();
  }

  // Reads a 16-bit pixel at byte offset y * Pitch() + x * 2, with no bounds check: x and y must
  // stay within 0..31.
  uint16_t Pixel(int x, int y) const {
    uint16_t p;
    std::memcpy(&p, target.surface->Bits() + y * target.surface->Pitch() + x * 2, 2);
    return p;
  }

  RenderTarget target;
};

TEST_F(VertexBufferTest, AppendingLocksDiscardOnceAfterEachCreation) {
  cRefPtr<VertexBuffer> vb = AdoptRef(new VertexBuffer);
  EXPECT_TRUE(vb->discardNext);
  ASSERT_EQ(vb->Create(100, D3DVBCAPS_WRITEONLY, 0x102, 20), D3D_OK);
  EXPECT_EQ(Log(), "Creating vertex buffer Length:100 Caps:10000 FVF:102 RecSize:20\n");
  void* data = nullptr;
  bool discarded = false;
  // The discarding lock leaves the next appending lock's discard due.
  ASSERT_EQ(vb->Lock(&data), D3D_OK);
  EXPECT_NE(data, nullptr);
  vb->Unlock();
  const bool expected[] = {true, false, false};
  for (bool first : expected) {
    ASSERT_EQ(vb->LockAppend(&data, &discarded), D3D_OK);
    EXPECT_EQ(discarded, first);
    vb->Unlock();
  }
  // One discard from Lock and one from the first LockAppend; the two later appends add none.
  EXPECT_EQ(vb->buffer->DiscardCount(), 2u);
  // A new creation makes the next appending lock discard again.
  ASSERT_EQ(vb->Create(100, D3DVBCAPS_WRITEONLY, 0x102, 20), D3D_OK);
  ASSERT_EQ(vb->LockAppend(&data, &discarded), D3D_OK);
  EXPECT_TRUE(discarded);
  vb->Unlock();
}

TEST_F(VertexBufferTest, AFailedCreationLeavesNoBufferAndLocksRefuse) {
  VertexBuffer vb;
  ASSERT_EQ(vb.Create(8, 0, 0x2C4, 40), D3D_OK);
  EXPECT_LT(vb.Create(0, 0, 0x2C4, 40), 0);
  EXPECT_FALSE(vb.buffer) << "the old buffer went first";
  EXPECT_EQ(Log(), "Creating vertex buffer Length:8 Caps:0 FVF:2c4 RecSize:40\n"
                   "Creating vertex buffer Length:0 Caps:0 FVF:2c4 RecSize:40\n"
                   "\tCreation failed:80070057(DDERR_INVALIDPARAMS)\n");
  // Non-null and true beforehand, so that the checks can tell a written value from an untouched
  // one.
  void* data = &vb;
  bool discarded = true;
  EXPECT_EQ(vb.Lock(&data), static_cast<HRESULT>(0x80070057u));
  EXPECT_EQ(data, nullptr);
  data = &vb;
  EXPECT_EQ(vb.LockAppend(&data, &discarded), static_cast<HRESULT>(0x80070057u));
  EXPECT_EQ(data, nullptr);
  EXPECT_TRUE(discarded) << "not written without a buffer";
  // Both calls run with no buffer held and must cope with that.
  vb.Unlock();
  vb.Release();
  EXPECT_EQ(vb.vertexCount, 0);
  EXPECT_EQ(vb.vertexFormat, 0x2C4u) << "the creation parameters stay";
}

// Fills a quad over pixels 8..23 in both directions and draws it from the buffer.
TEST_F(VertexBufferTest, EachWorldFormatIsLockedWrittenAndDrawn) {
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = desc.height = 8;
  desc.caps.caps = DDSCAPS_TEXTURE;
  desc.pixelFormat = FormatA4R4G4B4();
  DdSurfacePtr green;
  ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, green), DD_OK);
  DdBltFx fx;
  // In A4R4G4B4 this is alpha 15, red 0, green 15, blue 0: opaque green, which reads 0x07E0 on the
  // 16-bit target.
  fx.fillColor = 0xF0F0;
  ASSERT_EQ(green->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

  struct Case {
    uint32_t fvf;
    int32_t recordSize;
    uint32_t caps;
    bool screen;
    bool textured;
    uint16_t pixel;
  };
  // The record size follows from the format: 0x2C4 is a 16-byte screen position, two 4-byte
  // colours and two 8-byte texture coordinate pairs, 40 in all; 0x102 is a 12-byte position and
  // one pair, 20.
  const Case cases[] = {
      {0x2C4, 40, 0x10001, true, false, 0xF800},
      {0x2C2, 36, 0x10000, false, false, 0xF800},
      {0x104, 24, 0x10001, true, true, 0x07E0},
      {0x102, 20, 0x10000, false, true, 0x07E0},
  };
  // The triangles share the edge from vertex 1 to 2 and wind the same way, so culling treats both
  // alike.
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  for (const Case& c : cases) {
    VertexBuffer vb;
    ASSERT_EQ(vb.Create(4, c.caps, c.fvf, c.recordSize), D3D_OK);
    void* data = nullptr;
    bool discarded = false;
    ASSERT_EQ(vb.LockAppend(&data, &discarded), D3D_OK);
    auto* out = static_cast<uint8_t*>(data);
    for (int i = 0; i < 4; ++i) {
      // Bit 0 of i picks the column and bit 1 the row: vertex 1 is (24, 8), vertex 2 is (8, 24).
      const float px = (i & 1) ? 24.0f : 8.0f, py = (i & 2) ? 24.0f : 8.0f;
      std::vector<float> v;
      if (c.screen) {
        v = {px, py, 0.0f, 0.5f};
      } else {
        // At depth d the target spans d units about its centre: pixel 24 gives (0.75 - 0.5) * d =
        // 0.25d, pixel 8 gives -0.25d.
        const float d = target.spriteDistance;
        v = {(px / kSize - 0.5f) * d, (py / kSize - 0.5f) * d, d};
      }
      uint8_t* at = out + i * c.recordSize;
      std::memcpy(at, v.data(), v.size() * 4);
      at += v.size() * 4;
      if (!c.textured) {
        // Diffuse opaque red, then a zero specular colour, in the order the format lays them out.
        const uint32_t colours[2] = {0xFFFF0000u, 0};
        std::memcpy(at, colours, 8);
        at += 8;
      }
      const float uv[4] = {(i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, 0, 0};
      // One pair or two, so that the writes fill the record exactly; 16 bytes in a textured record
      // would run past its end.
      std::memcpy(at, uv, c.textured ? 8 : 16);
    }
    vb.Unlock();
    // Dithering could alter the 16-bit colours that are compared exactly.
    target.SetRenderStateCached(D3DRS_DITHERENABLE, 0);
    target.SetTextureStageStateCached(0, D3DTSS_COLOROP, c.textured ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
    target.SetTextureCached(0, c.textured ? green : nullptr);
    // The draw goes straight to the device, so the cached states must reach it first.
    target.FlushState(false);
    DdBltFx black;
    // Clears the previous case's quad, which could otherwise pass for this one's.
    target.surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &black);
    ASSERT_EQ(target.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb.buffer.get(), 0, 4, indices, 6, 0),
              D3D_OK)
        << std::hex << c.fvf;
    // The shared edge lies on x + y = 32, so (12, 12) tests the first triangle and (20, 20) the
    // second.
    EXPECT_EQ(Pixel(12, 12), c.pixel) << std::hex << c.fvf;
    EXPECT_EQ(Pixel(20, 20), c.pixel) << std::hex << c.fvf;
    // Left of the quad's edge at 8, and next below its edge at 24: both must stay black.
    EXPECT_EQ(Pixel(4, 12), 0) << std::hex << c.fvf;
    EXPECT_EQ(Pixel(12, 26), 0) << std::hex << c.fvf;
  }
}

} // namespace
