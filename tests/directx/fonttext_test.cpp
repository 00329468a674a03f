// Text drawing: surface fonts blitted into surfaces (with the shadow and the repeated glyph),
// the glyph batch (safe zone, 1,500 glyphs, a second target), the batch drawn through the device
// against the reference rasteriser, FlushFontBatches and its scenes, and world-space strings
// longer than one pass.
#include "directx/font.h"

#include "directx/fpuprecision.h"
#include "directx/rendertarget.h"
#include "directx/texture.h"
#include "fixtures/referenceraster.h"
#include "fonttest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform;

// The bytes of a surface as a reference image.
fixtures::RefImage ImageOf(cSurface& s) {
  fixtures::RefImage image = fixtures::MakeRefImage(s.width, s.height, RasterFormat::R5G6B5, false);
  for (int32_t y = 0; y < s.height; ++y)
    std::memcpy(image.pixels.data() + y * image.Pitch(), s.surface->Bits() + y * s.surface->Pitch(),
                static_cast<size_t>(image.Pitch()));
  return image;
}

class FontTextTest : public FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    fixtures::FontPageLayout page;
    page.rows = {"AB", "C"};
    auto [bmp, txt] = WriteFont("s", page, false);
    ASSERT_EQ(surfaceFont.Load(bmp.c_str(), txt.c_str()), 0);
    page.width = page.height = 256;
    auto [dds, txt2] = WriteFont("t", page, true);
    ASSERT_EQ(textureFont.LoadDDS(dds.c_str(), txt2.c_str(), 7, 13), 0);
    ASSERT_TRUE(textureFont.batching);
  }
  void TearDown() override {
    surfaceFont.Free();
    textureFont.Free();
    FontTest::TearDown();
  }

  // Queues `count` copies of the glyph of `c` in a row from (x, y), one group.
  void Queue(cFont& font, RenderTarget* target, char c, int32_t count, int32_t x, int32_t y, uint32_t argb,
             int32_t* mode) {
    DdRect source;
    ASSERT_TRUE(font.GetGlyphRect(static_cast<uint8_t>(c), &source));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t gx = x + (i % 100) * 7, gy = y + (i / 100) * 13;
      font.QueueGlyph(target, DdRect{gx, gy, gx + 7, gy + 13}, source, argb, mode);
    }
  }

  cFont surfaceFont, textureFont;
};

TEST_F(FontTextTest, SurfaceTextBlitsTheColouredGlyphsAndRepeatsOneWithoutAGlyph) {
  const uint32_t grey = Pixel(0x808080), red = Pixel(0xFF0000), black = 0;
  cSurface target;
  ASSERT_EQ(target.Create(48, 20), DD_OK);
  struct Case {
    bool shadow;
    uint32_t color;
  };
  for (const Case c : {Case{false, red}, Case{true, red}, Case{true, black}}) {
    SCOPED_TRACE(c.shadow);
    target.FillRect(grey, nullptr);
    surfaceFont.SetColor(c.color);
    target.DrawText(&surfaceFont, 3, 4, "AB?C", c.shadow);
    // What the blits must give: "?" has no glyph and repeats "B".
    std::vector<uint32_t> want(48 * 20, grey);
    const char shown[] = "ABBC";
    for (int i = 0; i < 4; ++i)
      for (int pass = 0; pass < 2; ++pass) {
        const bool shadowPass = pass == 0;
        if (shadowPass && !(c.shadow && c.color != 0))
          continue;
        const int32_t ox = 3 + 7 * i + (c.shadow && c.color != 0 && !shadowPass);
        const int32_t oy = 4 + (c.shadow && c.color != 0 && !shadowPass);
        for (int32_t y = 0; y < 13; ++y)
          for (int32_t x = 0; x < 7; ++x)
            if (fixtures::GlyphPixel(static_cast<uint8_t>(shown[i]), x, y) && ox + x < 48 && oy + y < 20)
              want[static_cast<size_t>((oy + y) * 48 + ox + x)] = shadowPass ? black : c.color;
      }
    int differing = 0;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 48; ++x)
        differing += target.GetPixelLocked(x, y) != want[static_cast<size_t>(y * 48 + x)];
    EXPECT_EQ(differing, 0);
  }
  target.Release();
}

TEST_F(FontTextTest, TheFirstGlyphDecidesTheGroupByTheSafeZone) {
  RenderTarget* back = &gDisplay.BackBuffer;
  struct Case {
    DdRect dest;
    bool guardBand;
    int32_t mode;
  };
  // 7 x 13 glyphs on 800 x 600: left >= 8, top >= 14, right < 786, bottom < 574 is safe.
  const Case cases[] = {
      {{8, 14, 15, 27}, false, cFont::kModeBatch},        {{7, 14, 14, 27}, false, cFont::kModeImmediate},
      {{8, 13, 15, 26}, false, cFont::kModeImmediate},    {{778, 14, 785, 27}, false, cFont::kModeBatch},
      {{779, 14, 786, 27}, false, cFont::kModeImmediate}, {{8, 561, 15, 574}, false, cFont::kModeImmediate},
      {{0, 0, 7, 13}, true, cFont::kModeBatch},
  };
  DdRect source;
  ASSERT_TRUE(textureFont.GetGlyphRect('A', &source));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest.left * 1000 + c.dest.top);
    back->guardBandUsable = c.guardBand;
    int32_t mode = cFont::kModeUndecided;
    textureFont.QueueGlyph(back, c.dest, source, 0xFFFFFFFF, &mode);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(textureFont.vertexCount, c.mode == cFont::kModeBatch ? 4 : 0);
    // The rest of the group follows the first glyph, wherever it lies.
    textureFont.QueueGlyph(back, DdRect{100, 100, 107, 113}, source, 0xFFFFFFFF, &mode);
    EXPECT_EQ(textureFont.vertexCount, c.mode == cFont::kModeBatch ? 8 : 0);
    textureFont.FlushBatch();
  }
  // A font without batching draws every glyph at once.
  fixtures::FontPageLayout page;
  page.rows = {"A"};
  page.width = 300;
  auto [dds, txt] = WriteFont("wide", page, true);
  cFont plain;
  ASSERT_EQ(plain.LoadDDS(dds.c_str(), txt.c_str(), 7, 13), 0);
  int32_t mode = cFont::kModeUndecided;
  plain.QueueGlyph(back, DdRect{100, 100, 107, 113}, source, 0xFFFFFFFF, &mode);
  EXPECT_EQ(mode, cFont::kModeImmediate);
  EXPECT_EQ(plain.HasPendingBatch(), nullptr);
  plain.Free();
}

TEST_F(FontTextTest, ABatchHolds1500GlyphsAndTheNextOneFlushesIt) {
  RenderTarget* back = &gDisplay.BackBuffer;
  back->guardBandUsable = false;
  back->FillRect(0, nullptr);
  int32_t mode = cFont::kModeUndecided;
  Queue(textureFont, back, 'B', 1499, 20, 20, 0xFF00FF00, &mode);
  ASSERT_EQ(mode, cFont::kModeBatch);
  EXPECT_EQ(textureFont.HasPendingBatch(), back);
  Queue(textureFont, back, 'B', 1, 400, 500, 0xFF00FF00, &mode);
  EXPECT_EQ(textureFont.vertexCount, 6000);
  EXPECT_EQ(textureFont.indexCount, 9000);
  // Indices of the second glyph, corners of the first.
  EXPECT_EQ((std::vector<uint16_t>(textureFont.batchIndices.get() + 6, textureFont.batchIndices.get() + 12)),
            (std::vector<uint16_t>{4, 5, 7, 5, 6, 7}));
  const GlyphVertex& v = textureFont.batchVertices[2];
  EXPECT_EQ(v.x, 27.0f);
  EXPECT_EQ(v.y, 33.0f);
  EXPECT_EQ(v.u, (16.0f + 0.5f) / 256.0f);
  EXPECT_EQ(v.v, (14.0f + 0.5f) / 256.0f);
  EXPECT_EQ(v.color, 0xFF00FF00u);
  EXPECT_EQ(v.rhw, back->spriteRhw);
  const fixtures::RefImage before = ImageOf(*back);
  EXPECT_EQ(before.pixels, std::vector<uint8_t>(before.pixels.size(), 0)); // nothing drawn yet

  Queue(textureFont, back, 'B', 1, 20, 20, 0xFF00FF00, &mode);
  EXPECT_EQ(textureFont.vertexCount, 4);
  EXPECT_NE(ImageOf(*back).pixels, before.pixels); // the full batch went to the device

  // A glyph for another render target flushes this one's batch first.
  RenderTarget other;
  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.width = 200;
  desc.height = 100;
  desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, other.surface), DD_OK);
  other.pixelFormat = kPixelFormatR5G6B5;
  SetupCallbacks(&other);
  ASSERT_EQ(other.Create(200, 100, false), 0);
  int32_t otherMode = cFont::kModeUndecided;
  Queue(textureFont, &other, 'A', 1, 20, 20, 0xFFFFFFFF, &otherMode);
  ASSERT_EQ(otherMode, cFont::kModeBatch);
  EXPECT_EQ(textureFont.HasPendingBatch(), &other);
  EXPECT_EQ(textureFont.vertexCount, 4);
  textureFont.FlushBatch();
  EXPECT_EQ(textureFont.HasPendingBatch(), nullptr);
  other.Release();
}

TEST_F(FontTextTest, TheBatchDrawsWhatTheReferenceRasteriserDraws) {
  RenderTarget* back = &gDisplay.BackBuffer;
  back->FillRect(Pixel(0x3060A0), nullptr);
  fixtures::RefImage reference = ImageOf(*back);
  const std::vector<uint8_t> blank = reference.pixels;
  int32_t mode = cFont::kModeUndecided;
  const uint32_t colours[] = {0xFFFFFFFF, 0x80FF8000, 0xC00000FF, 0xFF20C040};
  const char text[] = "ABCA";
  for (int i = 0; i < 4; ++i) {
    DdRect source;
    ASSERT_TRUE(textureFont.GetGlyphRect(static_cast<uint8_t>(text[i]), &source));
    // The last glyph is stretched to twice its size.
    const int32_t x = 50 + 9 * i, w = i == 3 ? 14 : 7, h = i == 3 ? 26 : 13;
    textureFont.QueueGlyph(back, DdRect{x, 40, x + w, 40 + h}, source, colours[i], &mode);
  }
  const std::vector<GlyphVertex> queued(textureFont.batchVertices.get(),
                                        textureFont.batchVertices.get() + textureFont.vertexCount);
  textureFont.FlushBatch();
  // The device still holds the state the batch was drawn with.
  const PixelState state = back->device->CurrentPixelState();
  ASSERT_NE(state.texture[0], nullptr);
  EXPECT_TRUE(state.alphaBlend);
  auto rv = [](const GlyphVertex& g) {
    RasterVertex r;
    r.x = g.x;
    r.y = g.y;
    r.z = g.z;
    r.diffuse = g.color;
    r.u[0] = g.u;
    r.v[0] = g.v;
    return r;
  };
  const RasterRect all{0, 0, reference.width, reference.height};
  for (size_t q = 0; q + 3 < queued.size(); q += 4) {
    fixtures::RefDrawTriangle(reference, all, state, rv(queued[q]), rv(queued[q + 1]), rv(queued[q + 3]));
    fixtures::RefDrawTriangle(reference, all, state, rv(queued[q + 1]), rv(queued[q + 2]), rv(queued[q + 3]));
  }
  const fixtures::RefImage ours = ImageOf(*back);
  EXPECT_TRUE(fixtures::ExpectSameImage(ours, reference, "glyph-batch"));
  EXPECT_NE(ours.pixels, blank);
}

// One sprite quad as the reference rasteriser draws it: the destination's corners as the tile
// walk places them (the far corner at the source size times the float scale, truncated), texture
// coordinates with the half-texel shift on the 256-texel tile, the strip's two triangles.
void RefSprite(fixtures::RefImage& image, const PixelState& state, DdRect d, const DdRect& s, uint32_t argb) {
  // The sprite routines draw in the truncating rounding mode; the walk's corners and the
  // reference are computed in it too.
  FpuPrecisionScope truncating;
  const float scaleX = static_cast<float>(d.right - d.left) / static_cast<float>(s.right - s.left);
  const float scaleY = static_cast<float>(d.bottom - d.top) / static_cast<float>(s.bottom - s.top);
  d.right = static_cast<int32_t>(static_cast<float>(d.left) + static_cast<float>(s.right - s.left) * scaleX);
  d.bottom = static_cast<int32_t>(static_cast<float>(d.top) + static_cast<float>(s.bottom - s.top) * scaleY);
  const auto corner = [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    RasterVertex r;
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.diffuse = argb;
    r.u[0] = (static_cast<float>(u) + 0.5f) / 256.0f;
    r.v[0] = (static_cast<float>(v) + 0.5f) / 256.0f;
    return r;
  };
  const RasterVertex tl = corner(d.left, d.top, s.left, s.top), tr = corner(d.right, d.top, s.right, s.top),
                     bl = corner(d.left, d.bottom, s.left, s.bottom),
                     br = corner(d.right, d.bottom, s.right, s.bottom);
  const RasterRect all{0, 0, image.width, image.height};
  fixtures::RefDrawTriangle(image, all, state, tl, tr, bl);
  fixtures::RefDrawTriangle(image, all, state, bl, tr, br);
}

TEST_F(FontTextTest, GlyphByGlyphTextEqualsTheReferenceRasteriser) {
  RenderTarget* back = &gDisplay.BackBuffer;
  // With the guard band the sprites are screen quads.
  back->guardBandUsable = true;
  const uint32_t background = Pixel(0x204060);
  textureFont.SetColor(Pixel(0xFFC040));
  uint8_t r, g, b, a;
  colorToRGB(kPixelFormatR5G6B5, static_cast<uint32_t>(textureFont.currentColor), &r, &g, &b, &a);
  const uint32_t argb = 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;

  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow);
    back->FillRect(background, nullptr);
    fixtures::RefImage reference = ImageOf(*back);
    back->BeginScene();
    textureFont.DrawTextD3D(back, 30, 40, "AB?C", shadow);
    back->EndScene();
    // The device still holds the sprites' state and texture.
    const PixelState state = back->device->CurrentPixelState();
    ASSERT_TRUE(state.alphaTest);
    // "?" has no glyph and repeats "B"; the shadow is the glyph in black, one pixel larger on
    // every side, drawn first.
    const char shown[] = "ABBC";
    for (int i = 0; i < 4; ++i) {
      DdRect source;
      textureFont.GetGlyphRect(static_cast<uint8_t>(shown[i]), &source);
      const int32_t x = 30 + 7 * i, y = 40;
      if (shadow)
        RefSprite(reference, state, DdRect{x - 1, y - 1, x + 8, y + 14}, source, 0xFF000000u);
      RefSprite(reference, state, DdRect{x, y, x + 7, y + 13}, source, argb);
    }
    const fixtures::RefImage ours = ImageOf(*back);
    EXPECT_TRUE(fixtures::ExpectSameImage(ours, reference, "text-d3d"));
    back->FillRect(background, nullptr);
    EXPECT_NE(ours.pixels, ImageOf(*back).pixels);
  }

  // A group drawn at once: one tinted sprite per glyph, alpha and colour from the ARGB value.
  back->FillRect(background, nullptr);
  fixtures::RefImage reference = ImageOf(*back);
  back->BeginScene();
  int32_t mode = cFont::kModeImmediate;
  DdRect source;
  textureFont.GetGlyphRect('C', &source);
  textureFont.QueueGlyph(back, DdRect{60, 70, 74, 96}, source, 0x80FF8040u, &mode);
  back->EndScene();
  EXPECT_EQ(textureFont.vertexCount, 0);
  RefSprite(reference, back->device->CurrentPixelState(), DdRect{60, 70, 74, 96}, source, 0x80FF8040u);
  EXPECT_TRUE(fixtures::ExpectSameImage(ImageOf(*back), reference, "glyph-at-once"));
}

TEST_F(FontTextTest, FlushFontBatchesDrawsSlotsOneToThirteenInsideAScene) {
  fixtures::FontPageLayout page;
  page.rows = {"A"};
  page.width = page.height = 256;
  auto [dds, txt] = WriteFont("slot", page, true);
  for (int32_t slot : {6, 11, 14})
    ASSERT_EQ(FontSlot(slot).LoadDDS(dds.c_str(), txt.c_str(), 7, 13), 0);
  RenderTarget* back = &gDisplay.BackBuffer;
  for (bool inScene : {false, true}) {
    SCOPED_TRACE(inScene);
    for (int32_t slot : {6, 11, 14}) {
      int32_t mode = cFont::kModeUndecided;
      Queue(FontSlot(slot), back, 'A', 3, 40, 40, 0xFFFFFFFF, &mode);
      ASSERT_EQ(FontSlot(slot).HasPendingBatch(), back);
    }
    if (inScene)
      back->BeginScene();
    FlushFontBatches();
    EXPECT_EQ(FontSlot(6).HasPendingBatch(), nullptr);
    EXPECT_EQ(FontSlot(11).HasPendingBatch(), nullptr);
    EXPECT_EQ(FontSlot(14).HasPendingBatch(), back); // never batched by the frame's flush
    EXPECT_EQ(back->inScene, inScene);
    EXPECT_EQ(back->device->InScene(), inScene);
    if (inScene)
      back->EndScene();
    FontSlot(14).FlushBatch();
  }
  // Nothing pending: no scene is begun.
  FlushFontBatches();
  EXPECT_FALSE(back->device->InScene());
}

TEST_F(FontTextTest, WorldTextInPassesGivesThePixelsOfOnePass) {
  RenderTarget* back = &gDisplay.BackBuffer;
  const float d = back->spriteDistance;
  struct Case {
    const char* text;
    int32_t direction;
  };
  for (const Case c : {Case{"ABCABCABCABCABCABCABCABCABCABC", 0}, Case{"ABCAB", 2}, Case{"AB", 1}}) {
    SCOPED_TRACE(c.direction);
    const int32_t x0 = c.direction == 1 ? 700 : 20, y0 = 500;
    back->FillRect(Pixel(0x102030), nullptr);
    textureFont.DrawText3D(back, x0, y0, c.text, c.direction);
    const fixtures::RefImage passes = ImageOf(*back);

    // The same quads as one draw call, built from the glyph rectangles here.
    std::vector<WorldGlyphVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t x = x0, y = y0;
    const auto toX = [&](int32_t px) { return ((static_cast<float>(px) - 0.5f) / 800.0f - 0.5f) * d; };
    const auto toY = [&](int32_t py) { return ((static_cast<float>(py) - 0.5f) / 600.0f - 0.5f) * d; };
    for (const char* p = c.text; *p; ++p) {
      DdRect g;
      ASSERT_TRUE(textureFont.GetGlyphRect(static_cast<uint8_t>(*p), &g));
      const float u0 = g.left / 256.0f, u1 = (g.left + 7) / 256.0f, v0 = g.top / 256.0f,
                  v1 = (g.top + 13) / 256.0f;
      const auto b = static_cast<uint16_t>(vertices.size());
      vertices.push_back({toX(x), toY(y), d, 0xFFFFFFFF, u0, v0});
      vertices.push_back({toX(x + 7), toY(y), d, 0xFFFFFFFF, u1, v0});
      vertices.push_back({toX(x), toY(y + 13), d, 0xFFFFFFFF, u0, v1});
      vertices.push_back({toX(x + 7), toY(y + 13), d, 0xFFFFFFFF, u1, v1});
      for (int k : {0, 1, 2, 2, 1, 3})
        indices.push_back(static_cast<uint16_t>(b + k));
      x += c.direction == 0 ? 7 : c.direction == 1 ? -7 : 0;
      y -= c.direction == 2 ? 13 : 0;
    }
    back->FillRect(Pixel(0x102030), nullptr);
    // The device still holds the text's state and texture.
    ASSERT_EQ(back->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0x142, vertices.data(),
                                                 static_cast<uint32_t>(vertices.size()), indices.data(),
                                                 static_cast<uint32_t>(indices.size()), 0),
              D3D_OK);
    const fixtures::RefImage once = ImageOf(*back);
    EXPECT_TRUE(fixtures::ExpectSameImage(passes, once, "world-text"));
    back->FillRect(Pixel(0x102030), nullptr);
    EXPECT_NE(passes.pixels, ImageOf(*back).pixels);
  }
}

} // namespace
