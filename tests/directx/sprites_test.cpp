// Sprites and rectangles against the reference rasteriser: the clip at the display's right edge
// and at the view, packed 62-pixel cells, the natural size, the colourise modes, the rotated
// sprite's two passes over a depth pass, the integer walk without a destination, blended fills
// and the unit overlay band.
#include "drawtest.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace platform;

class SpriteTest : public DrawTest {};

TEST_F(SpriteTest, ASpriteCrossingTheRightEdgeIsCutThereWithItsSourceInProportion) {
  MakeTarget();
  cTexture* t = MakeTexture("s.dds", 64, 64, false, Texel);
  struct Case {
    bool clipToView;
    float right; // the clip edge
  };
  // The display's width minus 1, or the view's right edge minus 1.
  for (const Case& c : {Case{false, kW - 1.0f}, Case{true, 119.0f}}) {
    SCOPED_TRACE(c.clipToView);
    rt().clipToView = c.clipToView;
    rt().viewRect = DdRect{0, 0, 120, 80};
    FloatRect dst{110, 8, 206, 56}; // 1.5 x 0.75 of the 64 x 64 picture
    rt().DrawSprite(dst, t, nullptr, 200, 0.8f);
    EXPECT_EQ(rt().diffuseColor, 0xFFFFFFFFu);
    FpuPrecisionScope fpu;
    const float cut = 64 - (206 - c.right) / 1.5f;
    PixelState s = SpriteState(Sampler(t->firstTile.get()));
    RefTileQuad(s, {110, 8, 110 + cut * 1.5f, 56}, {0, 0, cut, 64}, 64, 64, 0xC8CCCCCCu);
    SameAsReference("right edge");
  }
  rt().clipToView = false;

  // Entirely left of the screen, or ending exactly at 0: nothing.
  FloatRect left{-70, 5, -1, 40}, atZero{-64, 5, 0, 40};
  rt().DrawSprite(left, t, nullptr, 255, 1);
  rt().DrawSprite(atZero, t, nullptr, 255, 1);
  SameAsReference("off screen");
}

TEST_F(SpriteTest, PackedCellsAre62PixelsSampledOnePixelInFromTheirPageCell) {
  MakeTarget();
  cTexture* t = MakeTexture("p.dds", 128, 64, true, Texel);
  const cTextureTile* first = t->firstTile.get();
  const cTextureTile* second = first->right.get();
  ASSERT_TRUE(second);
  ASSERT_NE(first->cellColumn, -1) << "64 x 64 tiles of 4444 go to shared pages";
  ASSERT_EQ(first->surface->Width(), 256);

  FloatRect dst{10, 5, 10, 5}; // a point: natural size
  const FloatRect src{0, 0, 124, 62};
  rt().DrawSprite(dst, t, &src, 255, 1);
  EXPECT_EQ(dst.right, 134);
  EXPECT_EQ(dst.bottom, 67) << "the natural size is written back";

  PixelState s = SpriteState(Sampler(first));
  for (const cTextureTile* tile : {first, second}) {
    const float cx = 64.0f * tile->cellColumn + 1, cy = 64.0f * tile->cellRow + 1;
    const float x = tile == first ? 10 : 72;
    s.texture[0] = Sampler(tile);
    RefTileQuad(s, {x, 5, x + 62, 67}, {cx, cy, cx + 62, cy + 62}, 256, 256, 0xFFFFFFFFu);
  }
  SameAsReference("packed");
}

TEST_F(SpriteTest, AFrameAcrossATileEdgeDrawsEveryRowAsFromOneSurface) {
  MakeTarget();
  // An opaque skin of three 60 x 24 frames, 72 rows, as the GUI loads it (packing set): its
  // 5-6-5 tiles have surfaces of their own, and the third frame crosses the edge of the 64-row
  // tiles. The same picture loaded into one 128 x 128 tile is drawn from one surface.
  auto texel = [](int x, int y) {
    return static_cast<uint16_t>(((x * 3 + y) & 31) << 11 | ((y * 2 + 1) & 63) << 5 | ((x + 2 * y) & 31));
  };
  std::vector<uint16_t> pixels;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 60; ++x)
      pixels.push_back(texel(x, y));
  dir.WriteFile("skin.dds", fixtures::WriteDds16(60, 72, false, pixels));
  cTexture* tiled = gDisplay.CreateTexture("skin.dds", nullptr);
  cTexture* whole = gDisplay.CreateTexture("skin.dds", nullptr);
  whole->tileWidthOverride = whole->tileHeightOverride = 128;
  ASSERT_TRUE(tiled->packing);
  for (int32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    const DdRect source{0, 24 * frame, 60, 24 * frame + 24};
    DdRect a{0, 0, 0, 0}, b{80, 0, 80, 0};
    rt().DrawSpriteRect(&a, tiled, &source, 255, 1.0f);
    rt().DrawSpriteRect(&b, whole, &source, 255, 1.0f);
    // The float walk, a frame lower.
    FloatRect c{0, 40, 0, 40}, d{80, 40, 80, 40};
    const FloatRect sourceF{0, 24.0f * frame, 60, 24.0f * frame + 24};
    rt().DrawSprite(c, tiled, &sourceF, 255, 1.0f);
    rt().DrawSprite(d, whole, &sourceF, 255, 1.0f);
    ASSERT_TRUE(tiled->firstTile->down);
    ASSERT_EQ(tiled->firstTile->cellColumn, -1);
    ASSERT_FALSE(whole->firstTile->down);
    const fixtures::RefImage im = Ours();
    int32_t rowsAlike = 0;
    for (int32_t y : {0, 40})
      for (int32_t row = 0; row < 24; ++row) {
        const uint8_t* line = im.pixels.data() + static_cast<size_t>(y + row) * im.Pitch();
        rowsAlike += std::equal(line, line + 120, line + 160) ? 1 : 0;
      }
    EXPECT_EQ(rowsAlike, 48);
    // The point query reads every row of the frame as from one surface too.
    for (int32_t row = 0; row < 24; ++row) {
      FloatRect at{0, 0, 0, 0}, atWhole{0, 0, 0, 0};
      const FloatRect upTo{0, 0, 60, 24.0f * frame + 24};
      EXPECT_EQ(tiled->GetPixelColor(at, &upTo, 7, 24 * frame + row),
                whole->GetPixelColor(atWhole, &upTo, 7, 24 * frame + row))
          << row;
    }
  }
}

TEST_F(SpriteTest, TintedSpritesModulateTheirColourByTheMultipliers) {
  MakeTarget();
  cTexture* t = MakeTexture("s.dds", 40, 30, false, Texel);
  rt().redMultiplier = 0.5f;
  rt().blueMultiplier = 2.0f; // 200 x 2 = 400: the low 8 bits
  FloatRect dst{20, 10, 100, 70};
  rt().DrawSpriteTinted(dst, t, nullptr, 180, 200, 100, 200, 1.0f);
  const uint32_t diffuse = 180u << 24 | 100u << 16 | 100u << 8 | (400u & 255);
  RefTileQuad(SpriteState(Sampler(t->firstTile.get())), {20, 10, 100, 70}, {0, 0, 40, 30}, 64, 64, diffuse);
  SameAsReference("tinted");
}

TEST_F(SpriteTest, EachColouriseModeDrawsTheShapeInOneColour) {
  struct Case {
    ConfigOption alternative;
    bool fog;
  };
  for (const Case& c : {Case{kConfigDefault, false}, Case{kConfigYes, false}, Case{kConfigNo, true}}) {
    SCOPED_TRACE(c.alternative);
    MakeTarget();
    cTexture* t = MakeTexture("c.dds", 32, 32, false, Texel);
    gDisplay.DeviceCaps.AlternativeColorizeMode = c.alternative;
    rt().specularColor = 0x7F123456;
    FloatRect dst{30, 20, 94, 84};
    rt().DrawSpriteColorized(dst, t, nullptr, 190, 0x3060C0);
    PixelState s = SpriteState(Sampler(t->firstTile.get()), c.fog ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    s.fog = c.fog;
    s.fogColor = 0x3060C0;
    const uint32_t diffuse = c.fog ? 0xBEFFFFFFu : 0xBE3060C0u;
    const uint32_t specular = c.fog ? 0x00123456u : 0x7F123456u;
    RefTileQuad(s, {30, 20, 94, 84}, {0, 0, 32, 32}, 64, 64, diffuse, 0, specular);
    SameAsReference("colourised");
    EXPECT_EQ(rt().specularColor, specular) << "the fog factor stays 0";
    EXPECT_EQ(rt().renderWanted[D3DRS_FOGENABLE], 0u);
    rt().EndScene();
    rt().Release();
    gDisplay.ReleaseTextures();
  }
}

TEST_F(SpriteTest, ARotatedSpriteDrawsItsSecondColourOnEqualDepthThenItsFirstAtDistanceNine) {
  MakeTarget(true);
  cTexture* t = MakeTexture("r.dds", 64, 64, false, Texel);
  const cTextureTile* tile = t->firstTile.get();
  rt().SetZEnable(true);
  float z55;
  {
    FpuPrecisionScope fpu;
    z55 = (rt().projectionScale * 5.5f - rt().projectionScale * rt().nearPlane) / 5.5f;
  }
  // The depth pass: depth at distance 5.5 over the left half of where the sprite goes, colour
  // untouched.
  rt().spriteZ = z55;
  rt().DepthOnlyBlend(true);
  rt().DrawTileQuad({20, 10, 60, 60}, tile, {0, 0, 64, 64});
  PixelState depth = BaseState();
  Stage0(depth, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, Sampler(tile));
  depth.alphaBlend = true;
  depth.srcBlend = D3DBLEND_ZERO;
  depth.destBlend = D3DBLEND_ONE;
  depth.zEnable = true;
  RefTileQuad(depth, {20, 10, 60, 60}, {0, 0, 64, 64}, 64, 64, 0xFFFFFFFFu, z55);

  FloatRect dst{20, 10, 100, 60};
  rt().DrawSpriteRotated(dst, t, nullptr, 250, 120, 255, 128, 64, 1.0f);
  EXPECT_EQ(rt().spriteDistance, 9.0f);
  EXPECT_EQ(rt().renderWanted[D3DRS_ZFUNC], D3DCMP_LESSEQUAL);
  uint32_t zfunc = 0;
  rt().device->GetRenderState(D3DRS_ZFUNC, &zfunc);
  EXPECT_EQ(zfunc, D3DCMP_LESSEQUAL);
  EXPECT_EQ(rt().secondDiffuseColor, 0u);

  PixelState pass = SpriteState(Sampler(tile));
  pass.zEnable = true;
  pass.zFunc = D3DCMP_EQUAL;
  RefTileQuad(pass, {20, 10, 100, 60}, {0, 0, 64, 64}, 64, 64, 0x78FF8040u, z55);
  pass.zFunc = D3DCMP_LESSEQUAL;
  RefTileQuad(pass, {20, 10, 100, 60}, {0, 0, 64, 64}, 64, 64, 0xFAFF8040u, rt().spriteZ);
  SameAsReference("two passes");
}

TEST_F(SpriteTest, TheIntegerWalkWithoutADestinationStretchesOverTheTarget) {
  MakeTarget();
  cTexture* t = MakeTexture("w.dds", 100, 48, false, Texel);
  const DdRect src{10, 0, 90, 48};
  rt().DrawSpriteRect(nullptr, t, &src, 255, 1.0f);
  // Two tiles: texels 10..64 of the first and 0..26 of the second, 2 pixels per texel.
  PixelState s = SpriteState(Sampler(t->firstTile.get()));
  RefTileQuad(s, {0, 0, 108, 96}, {10, 0, 64, 48}, 64, 64, 0xFFFFFFFFu);
  s.texture[0] = Sampler(t->firstTile->right.get());
  RefTileQuad(s, {108, 0, 160, 96}, {0, 0, 26, 48}, 64, 64, 0xFFFFFFFFu);
  SameAsReference("rect walk");
}

TEST_F(SpriteTest, BlendedFillsAndTheUnitOverlayBand) {
  MakeTarget();
  rt().greenMultiplier = 0.5f;
  const DdRect rect{10, 12, 70, 40};
  EXPECT_EQ(rt().FillRectBlended(200, 100, 50, &rect, 128), D3D_OK);
  PixelState fill = BaseState();
  Stage0(fill, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr);
  fill.alphaBlend = true;
  const uint32_t fillColor = 0x80C83232u;
  const uint32_t same[4] = {fillColor, fillColor, fillColor, fillColor};
  const Corner quad[4] = {{10, 12, 0, 0}, {70, 12, 0, 0}, {10, 40, 0, 0}, {70, 40, 0, 0}};
  RefQuad(fill, quad, same);

  rt().viewTileWidth = 32; // a band 2 pixels wide
  EXPECT_EQ(rt().DrawUnitOverlay(90, 80, 90, 80, 255, 255, 255, 255), 0) << "no length, nothing drawn";
  EXPECT_EQ(rt().DrawUnitOverlay(80, 70, 140, 30, 40, 250, 90, 200), D3D_OK);
  const float L = std::sqrt(60.0f * 60 + 40.0f * 40), ox = -40 / L, oy = -60 / L;
  const uint32_t band = 200u << 24 | 40u << 16 | 125u << 8 | 90u;
  const uint32_t bands[4] = {band, band, band, band};
  const Corner line[4] = {{80 + ox, 70 + oy, 0, 0},
                          {140 + ox, 30 + oy, 0, 0},
                          {80 - ox, 70 - oy, 0, 0},
                          {140 - ox, 30 - oy, 0, 0}};
  RefQuad(fill, line, bands);
  SameAsReference("fill and band");

  // With the line texture the band modulates it.
  // A tile 40 pixels wide: a band 2.5 pixels wide, here on exact sub-pixel corners.
  gDisplay.LineTexture = MakeTexture("line.dds", 16, 16, false, Texel);
  rt().viewTileWidth = 40;
  EXPECT_EQ(rt().DrawUnitOverlay(10, 80, 58, 16, 255, 255, 255, 255), D3D_OK);
  PixelState textured = BaseState();
  Stage0(textured, D3DTOP_MODULATE, D3DTOP_MODULATE, Sampler(gDisplay.LineTexture->firstTile.get()));
  textured.alphaBlend = true;
  const float ox2 = -1.0f, oy2 = -0.75f;
  const uint32_t halfGreen = 0xFFFF7FFFu;
  const uint32_t tint[4] = {halfGreen, halfGreen, halfGreen, halfGreen};
  const Corner line2[4] = {{10 + ox2, 80 + oy2, 0, 0},
                           {58 + ox2, 16 + oy2, 1, 0},
                           {10 - ox2, 80 - oy2, 0, 1},
                           {58 - ox2, 16 - oy2, 1, 1}};
  RefQuad(textured, line2, tint);
  SameAsReference("textured band");
}

} // namespace
