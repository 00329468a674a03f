// Map diamonds against the reference rasteriser: the black-triangle masks, the corner lift by tile
// height, the corner and edge texture mappings, both vertex forms, the multitextured and the
// blended transitions with the one-time validation, the quad batches with their counts, their
// flush when full and their draw at the end, and a lost surface.
#include "drawtest.h"

#include "directx/quadbatch.h"
#include "fixtures/refdiamond.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace platform;

// Each drawing test here sends its diamonds through rt() and repeats them in the same order with
// RefDraw; SameAsReference then compares the two. A change to a device state in a test needs the
// same change in the PixelState used for the reference.
class MapQuadTest : public DrawTest {
protected:
  // The states the world layer sets for the terrain pass.
  void TerrainPassStates() {
    // Source-alpha blending makes the vertex alpha count: the left corner of kColors has alpha
    // 0xC0, so what lies under it shows through. TerrainState sets alphaBlend to match.
    rt().SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    rt().SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rt().SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (uint32_t state : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
      rt().SetTextureStageStateCached(0, state, D3DTA_TEXTURE);
    for (uint32_t state : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
      rt().SetTextureStageStateCached(0, state, D3DTA_DIFFUSE);
    rt().SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    rt().SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    // Only the arguments of stage 1 are set, not its operations. The multitextured draw switches
    // the stage on for itself, and the tests expect it to be disabled again afterwards.
    for (uint32_t state : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
      rt().SetTextureStageStateCached(1, state, D3DTA_TEXTURE);
    for (uint32_t state : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
      rt().SetTextureStageStateCached(1, state, D3DTA_CURRENT);
    // Terrain coordinates may run past one repeat, so stage 0 wraps; the transition mask on stage
    // 1 must not repeat at its borders.
    rt().SetTextureStageStateCached(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    rt().SetTextureStageStateCached(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  }

  // The reference's counterpart of TerrainPassStates, for stage 0 alone. A test that uses a second
  // texture fills in stage 1 itself.
  static PixelState TerrainState(const RasterTexture* terrain) {
    PixelState s = BaseState();
    Stage0(s, D3DTOP_MODULATE, D3DTOP_MODULATE, terrain);
    s.alphaBlend = true;
    return s;
  }

  // The diamonds each quad should send, drawn by the reference.
  using RefDiamond = fixtures::RefDiamond;
  // Colours and texture coordinates come in the order centre, top, right, bottom, left. The values
  // a and b are the extra rise of the top corner and of the side corners.
  static RefDiamond Place(const QuadCorners& q, const uint32_t colors[5], float a = 0, float b = 0) {
    return fixtures::PlaceDiamond(q, colors, a, b);
  }
  // Pair 0 holds the coordinates for the texture on stage 0, pair 1 those for the mask on stage 1.
  static void Uv(RefDiamond& d, int pair, const float uv[5][2]) { fixtures::SetDiamondUv(d, pair, uv); }
  void RefDraw(const PixelState& s, const RefDiamond& d, uint8_t mask) { fixtures::RefDrawDiamond(ref, s, d, mask); }

  static constexpr uint32_t kColors[5] = {0xFFFF8080u, 0xFFFFFF80u, 0xFF80FF80u, 0xFF8080FFu, 0xC0808080u};
};

// The corners go in as top, right, left, bottom, which is not the order of the colour arrays
// (there the bottom comes before the left). At(20, 30) gives (20, 20), (36, 30), (4, 30) and (20,
// 40).
QuadCorners At(int cx, int cy, int halfWidth = 16, int halfHeight = 10) {
  return {cx, cy - halfHeight, cx + halfWidth, cy, cx - halfWidth, cy, cx, cy + halfHeight};
}

TEST_F(MapQuadTest, MasksDrawTheirTrianglesBlackAndTheRectangleMapsOntoTheCorners) {
  MakeTarget();
  cTexture* t = MakeTexture("m.dds", 32, 32, false, Texel);
  const cTextureTile* tile = t->firstTile.get();
  TerrainPassStates();
  const DdRect rect{0, 0, 32, 32};
  struct Case {
    uint8_t mask;
    int x;
    const DdRect* rect;
    bool rotate;
  };
  // The centres are 38 pixels apart and the diamonds 32 wide, so none overlaps its neighbour. The
  // last case passes no rectangle, which stands for the whole surface: its coordinates run to 1
  // instead of 0.5.
  const Case cases[] = {
      {0, 20, &rect, false}, {0x05, 58, &rect, false}, {0x0F, 96, &rect, false}, {0, 134, nullptr, true}};
  const PixelState s = TerrainState(Sampler(tile));
  for (const Case& c : cases) {
    // The mask is a field of the target, not an argument, so it has to be set before the draw that
    // should use it.
    rt().blackTriangleMask = c.mask;
    EXPECT_EQ(rt().DrawTexturedQuad(At(c.x, 30), kColors, tile, c.rect, c.rotate), D3D_OK);
    RefDiamond d = Place(At(c.x, 30), kColors);
    const float r = c.rect ? 0.5f : 1.0f; // the rectangle's right and bottom on the 64-texel surface
    // Top, right, bottom, left take the rectangle's corners; turned, the bottom-left comes to the top.
    const float plain[5][2] = {{r / 2, r / 2}, {0, 0}, {r, 0}, {r, r}, {0, r}};
    const float turned[5][2] = {{r / 2, r / 2}, {0, r}, {0, 0}, {r, 0}, {r, r}};
    Uv(d, 0, c.rotate ? turned : plain);
    RefDraw(s, d, c.mask);
  }
  rt().blackTriangleMask = 0;
  SameAsReference("masks");
}

TEST_F(MapQuadTest, TheCornersRiseByTheTileHeight) {
  MakeTarget();
  // Selecting the second argument leaves the corner colours alone, with no texture, so a
  // difference in the image comes from the geometry or the colour interpolation.
  rt().SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  rt().SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  struct Case {
    int32_t tileHeight;
    float a, b;
    int x;
  };
  // At 18 the top rises by 1.0 more (2.0 in all) and the sides by 0.2 more (0.7); 16 has no lift.
  const Case cases[] = {{16, 0, 0, 30}, {18, 1.0f, 0.2f, 80}, {24, 1.2f, 0.2f, 130}};
  PixelState s = BaseState();
  Stage0(s, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr);
  for (const Case& c : cases) {
    // The height selects the lift. At 24 the top rises by 1.2 more, 2.2 in all, while the sides
    // stay at 0.7 as for 18. Such fractions of a pixel decide which pixels an edge covers.
    rt().viewTileHeight = c.tileHeight;
    EXPECT_EQ(rt().DrawTexturedQuad(At(c.x, 40, 20, 13), kColors, nullptr, nullptr, false), D3D_OK);
    RefDraw(s, Place(At(c.x, 40, 20, 13), kColors, c.a, c.b), 0);
  }
  SameAsReference("lift");
}

TEST_F(MapQuadTest, TerrainCoordinatesTakeTheEdgeMidpointsLessTheWholeRepeats) {
  // One image for each vertex form: index 0 with the guard band (screen form), index 1 without it
  // (world form).
  fixtures::RefImage forms[2];
  for (bool guardBand : {true, false}) {
    MakeTarget();
    cTexture* t = MakeTexture("e.dds", 256, 256, false, Texel, 256);
    const cTextureTile* tile = t->firstTile.get();
    // The expected coordinates below divide by 256, so they hold only if the surface really has
    // that width.
    ASSERT_EQ(tile->surface->Width(), 256);
    TerrainPassStates();
    // Clamped, so that a whole repeat left in the coordinates would show.
    rt().SetTextureStageStateCached(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    rt().guardBandUsable = guardBand;
    const QuadCorners q = At(60, 45, 40, 30);
    EXPECT_EQ(rt().DrawTerrainQuad(q, kColors, tile, {300, 40, 364, 104}), D3D_OK);
    forms[guardBand ? 0 : 1] = Ours();
    // Only the screen form is drawn by the reference. The world form is held against the screen
    // form's image after the loop.
    if (guardBand) {
      PixelState s = TerrainState(Sampler(tile));
      s.stage[0].addressU = s.stage[0].addressV = D3DTADDRESS_CLAMP;
      RefDiamond d = Place(q, kColors);
      // L = 300/256 - 1, R = 364/256 - 1, T = 40/256, B = 104/256; the top's u is (300 + 364)/512 - 1.
      const float L = 44.0f / 256, R = 108.0f / 256, T = 40.0f / 256, B = 104.0f / 256;
      // Every corner takes the midpoint of a rectangle edge. With L = 44/256 and R = 108/256 the
      // top gets u = 76/256 and v = 40/256, and the right corner gets u = 108/256 and v = 72/256.
      const float uv[5][2] = {
          {(L + R) / 2, (T + B) / 2}, {(L + R) / 2, T}, {R, (T + B) / 2}, {(L + R) / 2, B}, {L, (T + B) / 2}};
      // Both sides are 0.296875, which a float holds exactly, so the strict comparison is sound.
      EXPECT_EQ((L + R) / 2, (300.0f + 364.0f) / 512 - 1);
      Uv(d, 0, uv);
      RefDraw(s, d, 0);
      SameAsReference("edge mapping");
    }
    // The next pass builds a new target and loads the same texture name again, so the scene, the
    // target and the textures of this pass go first.
    rt().EndScene();
    rt().Release();
    gDisplay.ReleaseTextures();
  }
  fixtures::ExpectSameImage(forms[1], forms[0], "world form");
}

TEST_F(MapQuadTest, TheMultitexturedTransitionFadesByTheMaskOnStageOne) {
  MakeTarget();
  // The log is closed and emptied here so that the check at the end sees only the lines this test
  // causes.
  CloseAllLogs();
  dir.WriteFile("mok.log", "");
  cTexture* terrain = MakeTexture("t.dds", 64, 64, false, Texel);
  // The top four bits climb by one every two columns, from 0 to 15, and the next four hold the
  // row: x = 10, y = 3 gives 0x53F0. A turned or mirrored rectangle therefore gives a different
  // fade.
  cTexture* mask = MakeTexture("k.dds", 32, 16, false, [](int x, int y) {
    return static_cast<uint16_t>((x / 2) << 12 | (y & 15) << 8 | 0x0F0);
  });
  TerrainPassStates();
  const DdRect rect{0, 0, 32, 16};
  const FloatRect terrainRect{0, 0, 64, 64};
  struct Case {
    int x;
    bool rotate;
    uint8_t mask;
  };
  const Case cases[] = {{30, false, 0}, {80, true, 0}, {130, false, 0x0A}};
  PixelState s = TerrainState(Sampler(terrain->firstTile.get()));
  // Stage 1 passes the lit terrain colour through and takes alpha from the mask texture alone. The
  // vertex alpha is dropped, so the 0xC0 of the left corner has no effect in this test.
  s.stage[1].colorOp = D3DTOP_SELECTARG2;
  s.stage[1].colorArg1 = D3DTA_TEXTURE;
  s.stage[1].colorArg2 = D3DTA_CURRENT;
  s.stage[1].alphaOp = D3DTOP_SELECTARG1;
  s.stage[1].alphaArg1 = D3DTA_TEXTURE;
  s.stage[1].alphaArg2 = D3DTA_CURRENT;
  // The mask has its own coordinates, the second pair of each vertex; with pair 0 it would be
  // stretched like the terrain.
  s.stage[1].texCoordIndex = 1;
  s.stage[1].addressU = s.stage[1].addressV = D3DTADDRESS_CLAMP;
  s.texture[1] = Sampler(mask->firstTile.get());
  for (const Case& c : cases) {
    rt().blackTriangleMask = c.mask;
    EXPECT_EQ(rt().DrawTerrainQuadMultitextured(At(c.x, 40, 22, 16), kColors, mask->firstTile.get(),
                                                terrain->firstTile.get(), rect, terrainRect, c.rotate),
              D3D_OK);
    // The draw must leave stage 1 disabled, or the single-texture quads that follow would still be
    // faded by this mask.
    EXPECT_EQ(rt().stageWanted[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
    EXPECT_EQ(rt().stageWanted[1][D3DTSS_ALPHAOP], D3DTOP_DISABLE);
    RefDiamond d = Place(At(c.x, 40, 22, 16), kColors);
    const float terrainUv[5][2] = {{0.5f, 0.5f}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
    // The mask rectangle on its 64-texel surface: right 0.5, bottom 0.25; turned, bottom-left on top.
    const float plain[5][2] = {{0.25f, 0.125f}, {0, 0}, {0.5f, 0}, {0.5f, 0.25f}, {0, 0.25f}};
    const float turned[5][2] = {{0.25f, 0.125f}, {0, 0.25f}, {0, 0}, {0.5f, 0}, {0.5f, 0.25f}};
    Uv(d, 0, terrainUv);
    Uv(d, 1, c.rotate ? turned : plain);
    RefDraw(s, d, c.mask);
  }
  SameAsReference("multitexture");
  EXPECT_EQ(gDisplay.TerrainMultitexture, 1);
  CloseAllLogs();
  // Three draws but a single line: the validation ran with the first one only.
  EXPECT_EQ(Log(), "Multitextured terrain validation succeeded\n");
}

TEST_F(MapQuadTest, ValidationDecidesOnceAndOnlyWhenUndecided) {
  struct Case {
    int32_t before;
    bool deviceRefuses;
    int32_t after;
    const char* log;
  };
  // The state is 0 while undecided, 1 after success and 2 after failure. The last two rows set the
  // device against the stored answer: a decided state stays as it is and nothing is logged.
  const Case cases[] = {
      {0, true, 2, "Multitextured terrain validation failed\n"},
      {0, false, 1, "Multitextured terrain validation succeeded\n"},
      {1, true, 1, ""},
      {2, false, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    MakeTarget();
    cTexture* t = MakeTexture("v.dds", 32, 32, false, Texel);
    TerrainPassStates();
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
    gDisplay.TerrainMultitexture = c.before;
    if (c.deviceRefuses) // a third stage is more than the device can draw
      rt().SetTextureStageStateCached(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(rt().DrawTerrainQuadMultitextured(At(40 + 30 * i, 40), kColors, t->firstTile.get(),
                                                  t->firstTile.get(), {0, 0, 32, 32}, {0, 0, 64, 64}, false),
                D3D_OK);
    EXPECT_FALSE(Untouched()) << "the validating diamond is drawn too";
    EXPECT_EQ(gDisplay.TerrainMultitexture, c.after);
    CloseAllLogs();
    EXPECT_EQ(Log(), c.log);
    // The extra stage is switched off again before the target is released, so that the refusal
    // does not reach the next case.
    rt().SetTextureStageStateCached(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rt().EndScene();
    rt().Release();
    gDisplay.ReleaseTextures();
  }
}

TEST_F(MapQuadTest, TheBlendedTransitionFadesByTheCornerAlphas) {
  MakeTarget();
  cTexture* t = MakeTexture("b.dds", 64, 64, false, Texel);
  TerrainPassStates();
  // These alphas replace those of the colours and are not multiplied with them: the left corner
  // 0xC0808080 becomes 0x80808080, as the array below lists.
  const uint8_t alphas[5] = {0xFF, 0, 0, 0, 0x80};
  const uint32_t faded[5] = {0xFFFF8080u, 0x00FFFF80u, 0x0080FF80u, 0x008080FFu, 0x80808080u};
  const PixelState s = TerrainState(Sampler(t->firstTile.get()));
  const float uv[5][2] = {{0.5f, 0.5f}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}};
  for (uint8_t mask : {0, 0x05}) {
    // At a half width of 40 the two diamonds share the columns from 70 to 90, so the blending
    // order matters and the reference must draw them in the same order.
    const int x = mask ? 110 : 50;
    rt().blackTriangleMask = mask;
    EXPECT_EQ(
        rt().DrawTerrainQuadBlended(At(x, 45, 40, 28), kColors, t->firstTile.get(), {0, 0, 64, 64}, alphas),
        D3D_OK);
    RefDiamond d = Place(At(x, 45, 40, 28), faded);
    Uv(d, 0, uv);
    RefDraw(s, d, mask);
  }
  SameAsReference("blended");
}

TEST_F(MapQuadTest, ALostSurfaceRaisesTheRegenerationRequestAndLogsNothing) {
  MakeTarget();
  cTexture* t = MakeTexture("l.dds", 32, 32, false, Texel);
  CloseAllLogs();
  dir.WriteFile("mok.log", "");
  // The loss is forced after the texture has been made, so it is the draw that meets it. The error
  // code is returned and regeneration requested, but an expected loss writes no log line.
  gDisplay.DirectDraw->ForceSurfaceLoss();
  EXPECT_EQ(rt().DrawTerrainQuad(At(40, 40), kColors, t->firstTile.get(), {0, 0, 64, 64}), DDERR_SURFACELOST);
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  CloseAllLogs();
  EXPECT_EQ(Log(), "");
}

class QuadBatchTest : public MapQuadTest {
protected:
  // The batches go before the base fixture takes down what they were created on. A test may have
  // released them already, so Release has to bear a second call.
  void TearDown() override {
    batches.Release();
    MapQuadTest::TearDown();
  }
  QuadBatches batches;
};

TEST_F(QuadBatchTest, AppendsGrowTheBatchByTheirVerticesAndIndices) {
  MakeTarget();
  batches.Create(rt(), false);
  const QuadBatch& b = rt().screenBatch;
  // An append without a lock reports success and adds nothing, so a caller cannot tell from the
  // result that the quad was dropped.
  EXPECT_EQ(rt().AddQuadToBatch(At(30, 30), kColors, {0, 0, 64, 64}), 0);
  EXPECT_EQ(b.vertexCount, 0) << "not locked: nothing";
  batches.Begin(true);
  ASSERT_TRUE(b.vertices);
  // Taken while the batch is locked and read before Unlock below; the checks need the start of the
  // index data.
  const uint16_t* indices = b.indices;
  struct Case {
    uint8_t mask;
    bool plain;
    int vertices, indexCount;
  };
  // A diamond has five vertices and four triangles. A mask other than 0 adds five black copies,
  // while the index count stays at 12. The plain quad ignores the mask. The running totals are 5,
  // 15, 19 and 29 vertices and 12, 24, 30 and 42 indices.
  const Case cases[] = {{0, false, 5, 12}, {0x0F, false, 10, 12}, {0x0F, true, 4, 6}, {0x05, false, 10, 12}};
  int vertices = 0, indexCount = 0;
  for (const Case& c : cases) {
    rt().blackTriangleMask = c.mask;
    if (c.plain)
      rt().AddPlainQuadToBatch(At(30, 30), kColors, {0, 0, 64, 64});
    else
      rt().AddQuadToBatch(At(30, 30), kColors, {0, 0, 64, 64});
    vertices += c.vertices;
    indexCount += c.indexCount;
    EXPECT_EQ(b.vertexCount, vertices);
    EXPECT_EQ(b.baseIndex, vertices);
    EXPECT_EQ(b.indexCount, indexCount);
  }
  // Vertex 0 is the centre and 1 to 4 are the top, right, bottom and left.
  EXPECT_EQ(std::vector<uint16_t>(indices, indices + 12),
            (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 0, 3, 4, 1, 0, 4}));
  // Mask 0x0F: every triangle on the black copies, after the first diamond's five vertices.
  EXPECT_EQ(std::vector<uint16_t>(indices + 12, indices + 24),
            (std::vector<uint16_t>{6, 8, 10, 6, 10, 12, 6, 12, 14, 6, 8, 14}));
  // The plain quad starts at vertex 15, after the 5 and 10 of the two diamonds, and is two
  // triangles without a centre.
  EXPECT_EQ(std::vector<uint16_t>(indices + 24, indices + 30),
            (std::vector<uint16_t>{15, 16, 17, 15, 17, 18}));
  EXPECT_TRUE(rt().worldBatch.vertexCount == 0 && !rt().worldBatch.vertices)
      << "only the batch in use is locked";

  // Appending after an unlock and a draw: the first appending lock of a buffer discards, the
  // next continues after what it holds.
  batches.Unlock();
  EXPECT_FALSE(b.vertices);
  batches.Begin(false);
  EXPECT_EQ(batches.rangeStart[QuadBatches::kScreen], 0);
  rt().blackTriangleMask = 0;
  rt().AddQuadToBatch(At(30, 30), kColors, {0, 0, 64, 64});
  batches.Unlock();
  batches.Begin(false);
  // The new range starts behind the five vertices already drawn. The vertex count goes on as the
  // position in the buffer, but the index count and base index restart at 0, since indices count
  // from the start of the range.
  EXPECT_EQ(batches.rangeStart[QuadBatches::kScreen], 5);
  EXPECT_EQ(b.vertexCount, 5);
  EXPECT_EQ(b.indexCount, 0);
  EXPECT_EQ(b.baseIndex, 0);
}

TEST_F(QuadBatchTest, FullBatchesFlushAndTheRestIsDrawnAtTheEnd) {
  for (bool guardBand : {true, false}) {
    SCOPED_TRACE(guardBand);
    MakeTarget();
    rt().guardBandUsable = guardBand;
    batches.Create(rt(), false);
    TerrainPassStates();
    batches.Begin(true);
    // The batch draws the corner colours alone, blending off.
    PixelState s = BaseState();
    Stage0(s, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, nullptr);
    int flushes = 0;
    const int diamonds = 9000; // 45000 vertices: more than one buffer
    for (int i = 0; i < diamonds; ++i) {
      // Asked before the append, so that the diamond goes into the emptied buffer. After Flush the
      // appends go on without another Begin.
      if (batches.NeedsFlush()) {
        batches.Flush(true);
        ++flushes;
        EXPECT_EQ((guardBand ? rt().screenBatch : rt().worldBatch).vertexCount, 0);
      }
      // The unsigned product wraps at 32 bits and scatters the colours; i = 1 gives 0xFF9E3779.
      // Alpha stays 0xFF.
      const uint32_t c = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8 & 0xFFFFFF);
      const uint32_t colors[5] = {c, c ^ 0x00FF0000u, c ^ 0x0000FF00u, c ^ 0x000000FFu, c ^ 0x00808080u};
      // The positions repeat after 1008 diamonds, so later ones cover earlier ones and the batch
      // must keep the order of the appends.
      const QuadCorners q = At(8 + (i * 7) % 144, 6 + (i * 13) % 84, 8, 5);
      rt().AddQuadToBatch(q, colors, {0, 0, 64, 64});
      RefDraw(s, Place(q, colors), 0);
    }
    // The 45000 vertices overfill one buffer but not two; another buffer size or diamond count
    // changes this number.
    EXPECT_EQ(flushes, 1);
    // The buffer must be unlocked before it can be drawn from; Draw then sends what came after the
    // flush.
    batches.Unlock();
    batches.Draw(true);
    EXPECT_EQ(rt().renderWanted[D3DRS_ALPHABLENDENABLE], 1u) << "blending on again after the terrain pass";
    EXPECT_EQ(rt().stageWanted[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
    EXPECT_EQ(rt().renderWanted[D3DRS_CLIPPING], 1u);
    SameAsReference(guardBand ? "screen batch" : "world batch");
    batches.Release();
    rt().EndScene();
    rt().Release();
  }
}

} // namespace
