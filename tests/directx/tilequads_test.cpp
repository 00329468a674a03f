// Tile quads and world-space sprites against the reference rasteriser: per-corner colours,
// the world form giving the screen form's pixels, the oriented sprite about its pivot on a tile
// of a shared page, the arrow sprite along its direction, and nothing at all outside a scene.
#include "drawtest.h"

#include <cmath>

namespace {

using namespace platform;

class TileQuadTest : public DrawTest {};

TEST_F(TileQuadTest, PerCornerColoursGoToTheCornersAndBothFormsGiveTheSamePixels) {
  fixtures::RefImage forms[2];
  // The first pass draws with the guard band usable and is compared with the reference. The second
  // draws the world form, which is compared only with the image of the first, so a fault common to
  // both would show in the first pass.
  for (bool guardBand : {true, false}) {
    MakeTarget();
    cTexture* t = MakeTexture("q.dds", 32, 32, false, Texel);
    rt().guardBandUsable = guardBand;
    rt().perCornerColors = true;
    const uint32_t corners[4] = {0xFFFF0000u, 0xC000FF00u, 0x800000FFu, 0xFFFFFFFFu};
    // The order is top left, top right, bottom left, bottom right, the same as in the reference
    // corners below.
    std::copy(corners, corners + 4, rt().cornerColors);
    rt().SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    rt().SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    rt().SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    EXPECT_EQ(rt().DrawTileQuad({12, 8, 76, 72}, t->firstTile.get(), {0, 0, 32, 32}), D3D_OK);
    EXPECT_EQ(rt().renderWanted[D3DRS_CLIPPING], 1u);
    forms[guardBand ? 0 : 1] = Ours();
    if (guardBand) {
      PixelState s = BaseState();
      Stage0(s, D3DTOP_MODULATE, D3DTOP_MODULATE, Sampler(t->firstTile.get()));
      s.alphaBlend = true;
      // The 32-pixel picture lies in a surface 64 wide, and the coordinates are shifted by half a
      // texel, so they run from 0.5 / 64 to 32.5 / 64.
      const float u0 = 0.5f / 64, u1 = 32.5f / 64;
      const Corner c[4] = {{12, 8, u0, u0}, {76, 8, u1, u0}, {12, 72, u0, u1}, {76, 72, u1, u1}};
      RefQuad(s, c, corners);
      SameAsReference("corner colours");
    }
    rt().EndScene();
    rt().Release();
    gDisplay.ReleaseTextures();
  }
  fixtures::ExpectSameImage(forms[1], forms[0], "world form");
}

TEST_F(TileQuadTest, TheOrientedSpriteTurnsAboutItsPivotOnItsPageCell) {
  MakeTarget();
  cTexture* t = MakeTexture("o.dds", 64, 64, true, Texel);
  const cTextureTile& tile = *t->firstTile;
  // The coordinates below are worked out for a cell of a 256-pixel page, so a tile with a surface
  // of its own would make the comparison meaningless.
  ASSERT_NE(tile.cellColumn, -1);
  const DdRect src{0, 0, 16, 24};
  struct Case {
    float x, y, angle, sx, sy;
  };
  // The second case turns by 90 degrees and then doubles x. The top left corner lies at (-8, -12)
  // from the pivot, goes to (12, -8), then to (24, -8), and lands on (124, 42). Scaling before the
  // turn would stretch the other axis of the sprite.
  const Case cases[] = {{30, 30, 0, 1, 1}, {100, 50, 90, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(rt().DrawOrientedSprite(c.x, c.y, tile, 8, 12, c.angle, c.sx, c.sy, &src), D3D_OK);
  EXPECT_EQ(rt().renderWanted[D3DRS_ALPHATESTENABLE], 0u);

  PixelState s = SpriteState(Sampler(&tile), D3DTOP_SELECTARG1);
  s.stage[0].alphaOp = D3DTOP_SELECTARG1;
  // The picture starts one texel inside its cell, and half a texel is added as well. In cell (3,
  // 3) cx is 193, so u runs from 193.5 / 256 to 209.5 / 256.
  const float cx = 64.0f * tile.cellColumn + 1, cy = 64.0f * tile.cellRow + 1;
  const float u0 = (cx + 0.5f) / 256, u1 = (cx + 16.5f) / 256, v0 = (cy + 0.5f) / 256,
              v1 = (cy + 24.5f) / 256;
  // Unturned, the pivot (8, 12) sits on (30, 30).
  const Corner plain[4] = {{22, 18, u0, v0}, {38, 18, u1, v0}, {22, 42, u0, v1}, {38, 42, u1, v1}};
  // A quarter turn: (dx, dy) goes to (-dy, dx), then x doubles.
  const Corner turned[4] = {{124, 42, u0, v0}, {124, 58, u1, v0}, {76, 42, u0, v1}, {76, 58, u1, v1}};
  const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  RefQuad(s, plain, white);
  RefQuad(s, turned, white);
  SameAsReference("oriented");
}

TEST_F(TileQuadTest, TheArrowSpriteLiesAlongItsDirection) {
  MakeTarget();
  cTexture* t = MakeTexture("a.dds", 32, 16, false, Texel);
  const cTextureTile* tile = t->firstTile.get();
  rt().SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  rt().SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  rt().SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  rt().diffuseColor = 0xE0FFC080u;
  // Both points are the same, so there is no length to scale by. The result 0 equals D3D_OK and
  // does not tell whether anything was drawn; the untouched target does.
  EXPECT_EQ(rt().DrawArrowSprite(50, 50, 50, 50, 4, 6, tile, {0, 0, 32, 16}), 0) << "no direction";
  EXPECT_TRUE(Untouched());
  // Direction (3, 4) scaled to the half width 6: e = (3.6, 4.8), n = (4.8, -3.6), a = 2e.
  EXPECT_EQ(rt().DrawArrowSprite(80, 48, 83, 52, 4, 6, tile, {0, 0, 32, 16}), D3D_OK);
  PixelState s = BaseState();
  Stage0(s, D3DTOP_MODULATE, D3DTOP_MODULATE, Sampler(tile));
  s.alphaBlend = true;
  // a is half the sprite's length along the direction, and n half its width across it: 12 and 6
  // pixels long. The first point given to the call is the centre of the sprite, not its end.
  const float ax = 7.2f, ay = 9.6f, nx = 4.8f, ny = -3.6f;
  // Unlike the quads above, the arrow takes its coordinates without the half-texel shift, so u
  // runs from 0 to 0.5 and v from 0 to 0.25.
  const float u1 = 32.0f / 64, v1 = 16.0f / 64;
  // The first corner comes to (77.6, 34.8) and the second to (92, 54), so u grows along the
  // direction.
  const Corner c[4] = {{80 - ax + nx, 48 - ay + ny, 0, 0},
                       {80 + ax + nx, 48 + ay + ny, u1, 0},
                       {80 - ax - nx, 48 - ay - ny, 0, v1},
                       {80 + ax - nx, 48 + ay - ny, u1, v1}};
  const uint32_t d[4] = {0xE0FFC080u, 0xE0FFC080u, 0xE0FFC080u, 0xE0FFC080u};
  RefQuad(s, c, d);
  SameAsReference("arrow");
}

TEST_F(TileQuadTest, OutsideASceneNothingIsDrawnAndNoStateMoves) {
  MakeTarget();
  cTexture* t = MakeTexture("n.dds", 32, 32, false, Texel);
  const cTextureTile* tile = t->firstTile.get();
  rt().EndScene();
  // Writes out what is still pending from the setup, so that the last flush of the test can report
  // only state set by the routines.
  rt().FlushState(false);
  const float distance = rt().spriteDistance;
  const QuadCorners q{40, 10, 72, 26, 8, 26, 40, 42};
  const uint32_t colors[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const uint8_t alphas[5] = {255, 255, 255, 255, 255};
  // Holding the calls in one list puts every routine under the same checks, so a new drawing
  // routine needs just one more entry.
  const std::function<HRESULT()> routines[] = {
      [&] {
        return rt().DrawTileQuad({0, 0, 32, 32}, tile, {0, 0, 32, 32});
      },
      [&] {
        return rt().DrawTileQuadRect({0, 0, 32, 32}, tile, {0, 0, 32, 32});
      },
      [&] {
        return rt().DrawTrailStrip({0, 0, 32, 32}, tile, {0, 0, 32, 32});
      },
      [&] { return rt().DrawOrientedSprite(20, 20, *tile, 0, 0, 30, 1, 1, nullptr); },
      [&] {
        return rt().DrawArrowSprite(20, 20, 30, 30, 2, 4, tile, {0, 0, 32, 32});
      },
      [&] { return rt().DrawTexturedQuad(q, colors, tile, nullptr, false); },
      [&] {
        return rt().DrawTerrainQuad(q, colors, tile, {0, 0, 64, 64});
      },
      [&] {
        return rt().DrawTerrainQuadMultitextured(q, colors, tile, tile, {0, 0, 32, 32}, {0, 0, 64, 64},
                                                 false);
      },
      [&] {
        return rt().DrawTerrainQuadBlended(q, colors, tile, {0, 0, 64, 64}, alphas);
      },
  };
  // As 0 is also the success code, the results alone prove little. The checks after the loop show
  // that no pixel, sprite distance or state changed.
  for (const auto& routine : routines)
    EXPECT_EQ(routine(), 0);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(rt().spriteDistance, distance);
  EXPECT_FALSE(rt().FlushState(false)) << "no state was written";
  // The multitextured terrain routine is among the calls, so this shows that it returned before it
  // settled whether the device can do multitexturing.
  EXPECT_EQ(gDisplay.TerrainMultitexture, 0) << "no validation";
}

} // namespace
