// The terrain layer on the software display, read back pixel by pixel: a flat lit map of one
// solid colour, unexplored and dim ground, night sight's red, the patterned types, types outside
// the table and types without variants, the incremental redraw after a one-column move against a
// full redraw and a zoom change.
#include "SGO/sgo.h"

#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/refdiamond.h"
#include "fixtures/texturewriters.h"
#include "platform/video/d3dtypes.h"
#include "platform/video/direct3d.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapW = 40;
constexpr int32_t kMapH = 120;

// What reaches the layer's device: the textures bound to stage 0 and every draw call with the
// stage 0 texture it drew with.
struct DeviceCalls : platform::D3dCallObserver {
  struct Draw {
    uint32_t vertices, indices;
    const platform::DdSurface* texture;
  };
  void OnRenderState(uint32_t, uint32_t) override {}
  void OnTextureStageState(uint32_t, uint32_t, uint32_t) override {}
  void OnTexture(uint32_t stage, const platform::DdSurface* texture) override {
    if (stage != 0)
      return;
    bound = texture;
    if (texture != nullptr)
      binds.push_back(texture);
  }
  void OnDraw(uint32_t vertexCount, uint32_t indexCount) override { draws.push_back({vertexCount, indexCount, bound}); }
  const platform::DdSurface* bound = nullptr;
  std::vector<const platform::DdSurface*> binds;
  std::vector<Draw> draws;
};

struct TerrainLayerTest : DisplayTest {
  void SetUp() override {
    UseFormat(layerFormat);
    gDisplay.Width = 320;
    gDisplay.Height = 240;
    gSoundOn = false;
    // The software device has a guard band, as the display's back buffer then reports.
    gDisplay.BackBuffer.guardBandUsable = true;
    dir.WriteFile("DATA/teren.dat", std::string(SGO::kTerrainDataBytes, '\0'));
    world = std::make_unique<SGO>();
    world->Init();
    ASSERT_TRUE(world->renderTarget.guardBandUsable);
    world->zoom.ApplyZoom(32, 16);
    world->fogLit = 1.0f; // lit samples 63: a vertex value of 252
    world->fogDim = 0.4f; // dim samples 25: 100
    world->mapHasWalls = 0;
    FillMap(kMapW, kMapH, 6, true);
    View(2, 8);
  }
  void TearDown() override {
    if (world->renderTarget.device)
      world->renderTarget.device->SetObserver(nullptr);
    world->terrainTextures.Release();
    world.reset(); // the world's render target goes before the display it was made on
    gDisplay.BackBuffer.guardBandUsable = false;
    gDisplay.UseVertexBuffers = true;
    gSoundOn = true;
    DisplayTest::TearDown();
  }

  void View(int32_t col, int32_t row) {
    world->viewOrigin[0] = col;
    world->viewOrigin[1] = row;
    world->originX = static_cast<float>(world->baseX);
    world->originY = static_cast<float>(world->baseY);
    world->zoom.Recompute();
  }

  // A texture of the file, made as the texture set makes its large textures.
  cTexture* Texture(const std::string& name, int32_t side, const std::vector<uint16_t>& pixels) {
    dir.WriteFile(name, fixtures::WriteDds16(side, side, false, pixels));
    return CreateTerrainTexture(name, side);
  }
  void SolidGround(int32_t type, uint16_t colour) {
    sTerrainLargeSet& set = world->terrainTextures.largeSets[type];
    for (int k = 0; k < 4; ++k)
      set.large[k] = Texture("g" + std::to_string(type) + "_" + std::to_string(k) + ".dds", 256,
                             std::vector<uint16_t>(256 * 256, colour));
    set.count = 4;
  }

  // The pixels of the layer that the frame shows in the face (it copies the layer to originX - 32,
  // originY - 64), as 0xRRGGBB, row by row.
  std::vector<uint32_t> Face() {
    RenderTarget& layer = world->renderTarget;
    const int32_t* face = world->viewRects[0];
    const auto left = face[0] - static_cast<int32_t>(world->originX - 32.0f);
    const auto top = face[1] - static_cast<int32_t>(world->originY - 64.0f);
    faceWidth = face[2] - face[0];
    std::vector<uint32_t> pixels;
    platform::SurfaceLock lock;
    EXPECT_EQ(layer.Lock(&lock, nullptr), platform::DD_OK);
    for (int32_t y = top; y < top + face[3] - face[1]; ++y)
      for (int32_t x = left; x < left + faceWidth; ++x)
        pixels.push_back(reinterpret_cast<const uint32_t*>(lock.bits + y * lock.desc.pitch)[x] & 0xFFFFFFu);
    layer.Unlock();
    return pixels;
  }
  // Every pixel of the layer is the colour, give or take the device's rounding (two steps per channel).
  void ExpectEverywhere(const std::vector<uint32_t>& pixels, uint32_t colour) {
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int shift : {0, 8, 16}) {
        const int got = static_cast<int>((pixels[i] >> shift) & 255), want = static_cast<int>((colour >> shift) & 255);
        ASSERT_LE(std::abs(got - want), 2) << std::hex << pixels[i] << " at " << std::dec
                                           << i % static_cast<size_t>(faceWidth) << ", "
                                           << i / static_cast<size_t>(faceWidth);
      }
  }

  // The whole layer as an image.
  fixtures::RefImage Layer() {
    RenderTarget& layer = world->renderTarget;
    fixtures::RefImage image =
        fixtures::MakeRefImage(layer.width, layer.height, platform::RasterFormat::X8R8G8B8, false);
    platform::SurfaceLock lock;
    EXPECT_EQ(layer.Lock(&lock, nullptr), platform::DD_OK);
    for (int32_t y = 0; y < layer.height; ++y)
      std::copy(lock.bits + y * lock.desc.pitch, lock.bits + y * lock.desc.pitch + image.Pitch(),
                image.pixels.begin() + y * image.Pitch());
    layer.Unlock();
    return image;
  }
  // A map of W x H cells of the type, every cell explored and seen, or unexplored.
  void FillMap(int32_t w, int32_t h, int32_t type, bool seen) {
    cMapa& map = world->mapa;
    map.W = w;
    map.H = h;
    for (int32_t x = 0; x < w; ++x)
      for (int32_t y = 0; y < h; ++y) {
        MapCell& cell = map.Cell(x, y);
        cell.terrainType = static_cast<uint8_t>(type);
        cell.explored = seen;
        cell.rememberedTerrain.shade = 255;
        map.SightGrid[cMapa::GridIndex(x, y)] = seen;
      }
  }
  // That map, with a face wide and tall enough that the window holds every anchor of the map.
  void WholeMapInView(int32_t w, int32_t h, int32_t type, bool seen) {
    FillMap(w, h, type, seen);
    world->zoom.SetFace(0, 0, w * 32, h * 9);
    world->cachedViewPosition[0] = -9999;
  }
  static int32_t Anchors(int32_t w, int32_t h) {
    int32_t n = 0;
    for (int32_t y = 0; y < h; y += 2)
      for (int32_t x = 0; x < w; ++x)
        n += (y / 2) % 2 == x % 2;
    return n;
  }
  const platform::DdSurface* GroundSurface(int32_t type, int32_t variant) {
    return world->terrainTextures.largeSets[type].large[variant]->firstTile->surface.get();
  }

  static const platform::RasterTexture* Sampler(cTexture* texture) {
    return gDisplay.D3D->SamplingCopy(texture->firstTile->surface);
  }

  std::unique_ptr<SGO> world;
  int32_t faceWidth = 0;
  int32_t layerFormat = kPixelFormatX8R8G8B8;
};

TEST_F(TerrainLayerTest, AFlatLitMapIsItsTextureUnderTheFullLightFromEdgeToEdge) {
  SolidGround(6, 0x07E0); // green
  world->mapHasWalls = 1;
  for (bool vertexBuffers : {true, false}) {
    SCOPED_TRACE(vertexBuffers ? "batched" : "drawn at once");
    gDisplay.UseVertexBuffers = vertexBuffers;
    world->renderTarget.FillRect(0xFF00FF, nullptr);
    world->cachedViewPosition[0] = -9999;
    world->RedrawTerrainLayer();
    ExpectEverywhere(Face(), 0x00FC00); // 255 x 252 / 255
    EXPECT_EQ(world->cachedViewPosition[0], 2);
    EXPECT_EQ(world->cachedViewPosition[1], 8);
    EXPECT_EQ(world->terrainStats.overlayBlocks, 0);
    EXPECT_EQ(world->terrainStats.litBlocks, world->terrainStats.blocks);
  }
  // With walls on the map every cell keeps the values of its four corners.
  for (uint8_t value : world->mapa.Cell(6, 20).wallLight)
    EXPECT_EQ(value, 252);
}

TEST_F(TerrainLayerTest, FogDrawsUnexploredGroundBlackAndExploredGroundDim) {
  SolidGround(6, 0xFFFF); // white
  struct Case {
    const char* what;
    bool explored, seen, sense, sensed;
    uint32_t colour;
  };
  for (const Case& c : {
           Case{"unexplored", false, false, false, false, 0x000000},
           Case{"explored, unseen", true, false, false, false, 0x646464},
           Case{"sensed by night sight", true, false, true, true, 0xFD6464},
           Case{"night sight, unsensed", true, false, true, false, 0x646464},
           Case{"seen and sensed", true, true, true, true, 0xFCFCFC},
       }) {
    SCOPED_TRACE(c.what);
    for (int32_t x = 0; x < kMapW; ++x)
      for (int32_t y = 0; y < kMapH; ++y) {
        world->mapa.Cell(x, y).explored = c.explored;
        world->mapa.SightGrid[cMapa::GridIndex(x, y)] = c.seen;
        world->mapa.SenseGrid[cMapa::GridIndex(x, y)] = c.sensed;
      }
    world->consoleRaceSense = c.sense;
    world->renderTarget.FillRect(0xFF00FF, nullptr);
    world->cachedViewPosition[0] = -9999;
    world->RedrawTerrainLayer();
    ExpectEverywhere(Face(), c.colour);
  }
}

TEST_F(TerrainLayerTest, PatternedTypesDrawTheirTileQuartersAndNeverFromABucket) {
  // Type 11 has no large textures at all: a bucket would draw nothing. Its 64 x 64 tile holds
  // four quarters; the random tile bytes are 0, so the first quarter is drawn.
  std::vector<uint16_t> quarters(64 * 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      quarters[static_cast<size_t>(y * 64 + x)] = x < 32 && y < 32 ? 0xF800 : 0x001F;
  world->terrainTextures.tileSets[11][0] = Texture("cp.dds", 64, quarters);
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y)
      world->mapa.Cell(x, y).terrainType = 11;
  world->RedrawTerrainLayer();
  ExpectEverywhere(Face(), 0xFC0000);
  EXPECT_EQ(world->terrainStats.litBlocks, world->terrainStats.blocks);
}

TEST_F(TerrainLayerTest, TypesOutsideTheTableOrWithoutVariantsDrawNothing) {
  SolidGround(6, 0x07E0);
  // Type 20 reads as 0, which has no textures; type 7 has a large set without variants.
  for (int32_t type : {20, 7}) {
    SCOPED_TRACE(type);
    for (int32_t x = 0; x < kMapW; ++x)
      for (int32_t y = 0; y < kMapH; ++y)
        world->mapa.Cell(x, y).terrainType = static_cast<uint8_t>(type);
    world->renderTarget.FillRect(0xFF00FF, nullptr);
    world->cachedViewPosition[0] = -9999;
    world->RedrawTerrainLayer();
    ExpectEverywhere(Face(), 0xFF00FF);
    EXPECT_EQ(world->cachedViewPosition[0], 2) << "the redraw finished";
  }
}

TEST_F(TerrainLayerTest, TransitionsBlendTheOverlayOverTheBaseWithMasksOrCornerAlphas) {
  // Green grass on the left, red desert on the right; the desert's masks fade from opaque at
  // their left to clear at their right.
  SolidGround(6, 0x07E0);
  SolidGround(1, 0xF800);
  dir.WriteFile("mask.dds", fixtures::FadeMaskDds());
  for (int32_t type : {1, 6})
    for (auto& rotation : world->terrainTextures.largeSets[type].parts)
      for (cTexture*& mask : rotation)
        mask = CreateTerrainTexture("mask.dds", 32);
  for (int32_t x = kMapW / 2; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y)
      world->mapa.Cell(x, y).terrainType = 1;
  for (int32_t multitexture : {0, 2}) {
    SCOPED_TRACE(multitexture == 2 ? "blended" : "multitextured");
    gDisplay.TerrainMultitexture = multitexture;
    world->cachedViewPosition[0] = -9999;
    View(kMapW / 2 - 5, 16);
    world->RedrawTerrainLayer();
    EXPECT_GT(world->terrainStats.overlayBlocks, 0);
    const std::vector<uint32_t> face = Face();
    int mixed = 0, black = 0;
    for (uint32_t c : face) {
      mixed += (c >> 16) > 16 && ((c >> 8) & 255) > 16;
      black += c == 0;
    }
    EXPECT_GT(mixed, 0) << "the overlay lets the base show through";
    EXPECT_EQ(black, 0) << "every transition block has its ground";
    EXPECT_EQ(face[0] >> 16, 0u) << "grass at the left";
    EXPECT_EQ(face.back() & 0xFF00u, 0u) << "desert at the right";
  }
}

// Transition blocks on a ground of type 0 (which draws nothing), each compared with the reference
// rasteriser fed with the diamonds the block should send: the cell quads of the block's corner
// heights, the base layer of the lowest type, and an overlay for each higher type through the
// mask of its corners: multitextured with the mask turned by the orientation, or blended by the
// mask's corner alphas.
TEST_F(TerrainLayerTest, TransitionBlocksOfEveryOrientationGiveTheReferencePixels) {
  using namespace platform;
  constexpr int32_t W = 32, H = 16, q = 4, P = 9;
  const uint16_t grounds[3] = {0xF800, 0x07E0, 0x001F};
  const int32_t types[3] = {1, 6, 10};
  for (int i = 0; i < 3; ++i)
    SolidGround(types[i], grounds[i]);
  // Sixteen masks, by rotation and index, whose alphas change differently along x and y.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t n = 0; n < 4; ++n) {
      std::vector<uint16_t> alphas(32 * 32);
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
          alphas[static_cast<size_t>(y * 32 + x)] =
              static_cast<uint16_t>(((x / 2 + 3 * (y / 4) + 5 * r + 11 * n) & 15) << 12 | 0x0FFF);
      const std::string name = "mask" + std::to_string(r) + std::to_string(n) + ".dds";
      dir.WriteFile(name, fixtures::WriteDds16(32, 32, true, alphas));
      for (int32_t type : types)
        world->terrainTextures.largeSets[type].parts[r][n] = CreateTerrainTexture(name, 32);
    }

  cMapa& map = world->mapa;
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y)
      map.Cell(x, y).terrainType = 0;
  world->fogLit = 0.8f; // lit samples 51: corner values 204
  const int32_t firstCol = world->viewOrigin[0], firstRow = world->viewOrigin[1];
  ASSERT_EQ(firstCol, 2);
  ASSERT_EQ(firstRow, 8);

  struct Block {
    int32_t x, y;
    MapCoord cells[4];    // A, B, C, D as the block reads them
    int32_t types[4];     // their terrain types
    uint8_t raise[4];     // corner raise masks
    uint8_t base[4];      // base heights
    uint8_t turn[3];      // transition rotations of A, B and C
  };
  // The overlay at A, B, C and D alone gives the orientations 0, 3, 1 and 2; then a block of three
  // types, and one at the map's left edge, whose south-west neighbour is clamped onto C.
  const Block blocks[] = {
      {2, 12, {{2, 12}, {1, 13}, {2, 13}, {2, 14}}, {6, 1, 1, 1}, {0, 8, 0, 1}, {0, 0, 1, 0}, {0, 1, 2}},
      {6, 12, {{6, 12}, {5, 13}, {6, 13}, {6, 14}}, {1, 6, 1, 1}, {2, 0, 0, 4}, {1, 0, 0, 2}, {3, 2, 0}},
      {10, 12, {{10, 12}, {9, 13}, {10, 13}, {10, 14}}, {1, 1, 6, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0}},
      {14, 12, {{14, 12}, {13, 13}, {14, 13}, {14, 14}}, {1, 1, 1, 6}, {15, 0, 3, 0}, {0, 2, 0, 0}, {2, 0, 0}},
      {6, 20, {{6, 20}, {5, 21}, {6, 21}, {6, 22}}, {1, 6, 6, 10}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 3, 1}},
      {0, 28, {{0, 28}, {0, 29}, {0, 29}, {0, 30}}, {1, 6, 6, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 0}},
  };
  for (const Block& b : blocks)
    for (int k = 0; k < 4; ++k) {
      MapCell& cell = map.Cell(b.cells[k].x, b.cells[k].y);
      cell.terrainType = static_cast<uint8_t>(b.types[k]);
      cell.rememberedTerrain.cornerCode = b.raise[k];
      cell.rememberedTerrain.baseLevel = b.base[k];
      if (k < 3)
        cell.transitionTurn = b.turn[k];
    }

  // Mask rectangles by orientation for the cells A, B, C, D, and whether they are transposed.
  constexpr DdRect kMaskRects[4][4] = {
      {{0, 0, 16, 16}, {0, 16, 16, 32}, {16, 0, 32, 16}, {16, 16, 32, 32}},
      {{0, 16, 16, 32}, {16, 16, 32, 32}, {0, 0, 16, 16}, {16, 0, 32, 16}},
      {{32, 32, 16, 16}, {32, 16, 16, 0}, {16, 32, 0, 16}, {16, 16, 0, 0}},
      {{32, 16, 16, 0}, {16, 16, 0, 0}, {32, 32, 16, 16}, {16, 32, 0, 16}},
  };
  constexpr int kAlphaQuarter[4] = {0, 2, 1, 3}; // the masks keep their alphas for A, C, B, D
  const uint32_t lit = 0xFFCCCCCCu, centre = 0xFCCCCCCCu;
  const float flat[5][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};

  auto draw = [&](fixtures::RefImage& ref, const Block& b, bool blended) {
    const int32_t relCol = b.x - firstCol, relRow = b.y - firstRow;
    const int32_t X0 = (relRow & 1) * H + 32 + W * relCol, Y0 = P * relRow + 64;
    // The cell quads: corners top, right, left, bottom moved up by their heights.
    QuadCorners quads[4];
    static constexpr int kBit[4] = {3, 2, 1, 0}; // top, left, right, bottom
    for (int k = 0; k < 4; ++k) {
      int32_t y[4];
      for (int c = 0; c < 4; ++c)
        y[c] = ((7 - ((b.raise[k] >> kBit[c]) & 1)) - b.base[k]) * q + Y0;
      const int32_t yt = y[0], yl = y[1], yr = y[2], yb = y[3];
      const QuadCorners table[4] = {
          {X0 + W / 2, yt, X0 + W, yr + H / 2, X0, yl + H / 2, X0 + W / 2, yb + H},
          {X0, yt + H / 2 + 1, X0 + W / 2, yr + H + 1, X0 - W / 2, yl + H + 1, X0, yb + 3 * H / 2 + 1},
          {X0 + W, yt + H / 2 + 1, X0 + 3 * W / 2, yr + H + 1, X0 + W / 2, yl + H + 1, X0 + W, yb + 3 * H / 2 + 1},
          {X0 + W / 2, yt + H + 2, X0 + W, yr + 3 * H / 2 + 2, X0, yl + 3 * H / 2 + 2, X0 + W / 2, yb + 2 * H + 2},
      };
      quads[k] = table[k];
    }
    const uint32_t colours[5] = {lit, lit, lit, lit, centre};
    std::vector<int32_t> layers(b.types, b.types + 4);
    std::sort(layers.begin(), layers.end());
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());

    PixelState base;
    base.dither = true;
    base.srcBlend = D3DBLEND_SRCALPHA;
    base.destBlend = D3DBLEND_INVSRCALPHA;
    base.stage[0].colorOp = base.stage[0].alphaOp = D3DTOP_MODULATE;
    base.stage[0].colorArg1 = base.stage[0].alphaArg1 = D3DTA_TEXTURE;
    base.stage[0].colorArg2 = base.stage[0].alphaArg2 = D3DTA_DIFFUSE;
    base.stage[0].addressU = base.stage[0].addressV = D3DTADDRESS_WRAP;
    base.texture[0] = Sampler(world->terrainTextures.largeSets[layers[0]].large[0]);
    for (const QuadCorners& quad : quads) {
      fixtures::RefDiamond d = fixtures::PlaceDiamond(quad, colours);
      fixtures::SetDiamondUv(d, 0, flat);
      fixtures::RefDrawDiamond(ref, base, d);
    }
    for (size_t j = 1; j < layers.size(); ++j) {
      uint32_t corners = 0;
      for (int k = 0; k < 4; ++k)
        if (b.types[k] == layers[j])
          corners |= 1u << k;
      const TransitionAlphaMask& shape = CornerTables().alphaMasks[corners];
      const int32_t rotation = b.turn[j - 1];
      const sTerrainLargeSet& set = world->terrainTextures.largeSets[layers[j]];
      PixelState over = base;
      over.alphaBlend = true;
      over.texture[0] = Sampler(set.large[0]);
      cTexture* mask = set.parts[rotation][shape.shape];
      if (!blended) {
        over.stage[1].colorOp = D3DTOP_SELECTARG2;
        over.stage[1].alphaOp = D3DTOP_SELECTARG1;
        over.stage[1].colorArg1 = over.stage[1].alphaArg1 = D3DTA_TEXTURE;
        over.stage[1].colorArg2 = over.stage[1].alphaArg2 = D3DTA_CURRENT;
        over.stage[1].texCoordIndex = 1;
        over.stage[1].addressU = over.stage[1].addressV = D3DTADDRESS_CLAMP;
        over.texture[1] = Sampler(mask);
      }
      for (int k = 0; k < 4; ++k) {
        uint32_t faded[5];
        for (int i = 0; i < 5; ++i)
          faded[i] = blended ? static_cast<uint32_t>(shape.alpha[rotation * 20 + kAlphaQuarter[k] * 5 + i]) << 24 |
                                   (colours[i] & 0xFFFFFFu)
                             : colours[i];
        fixtures::RefDiamond d = fixtures::PlaceDiamond(quads[k], faded);
        fixtures::SetDiamondUv(d, 0, flat);
        // The mask rectangle's corners on the mask surface, turned a quarter for orientations 1 and 3.
        const DdRect& r = kMaskRects[shape.rotation][k];
        const auto size = static_cast<float>(mask->firstTile->surface->Width());
        const float l = static_cast<float>(r.left) / size, t = static_cast<float>(r.top) / size;
        const float rr = static_cast<float>(r.right) / size, bb = static_cast<float>(r.bottom) / size;
        const float plain[5][2] = {{(l + rr) / 2, (t + bb) / 2}, {l, t}, {rr, t}, {rr, bb}, {l, bb}};
        const float turned[5][2] = {{(l + rr) / 2, (t + bb) / 2}, {l, bb}, {l, t}, {rr, t}, {rr, bb}};
        fixtures::SetDiamondUv(d, 1, shape.rotation % 2 == 1 ? turned : plain);
        fixtures::RefDrawDiamond(ref, over, d);
      }
    }
  };

  struct Mode {
    int32_t multitexture;
    bool vertexBuffers;
  };
  for (const Mode mode : {Mode{0, true}, Mode{2, false}}) {
    SCOPED_TRACE(mode.multitexture == 2 ? "blended" : "multitextured");
    gDisplay.TerrainMultitexture = mode.multitexture;
    gDisplay.UseVertexBuffers = mode.vertexBuffers;
    world->renderTarget.FillRect(0x304050, nullptr);
    world->cachedViewPosition[0] = -9999;
    fixtures::RefImage ref = Layer();
    world->RedrawTerrainLayer();
    ASSERT_EQ(world->terrainStats.overlayBlocks, 6);
    for (const Block& b : blocks)
      draw(ref, b, mode.multitexture == 2);
    EXPECT_TRUE(fixtures::ExpectSameImage(Layer(), ref, mode.multitexture == 2 ? "blended" : "multitextured"));
  }
  // The orientations the corners gave.
  int orientations = 0;
  for (uint32_t corners : {1u, 2u, 4u, 8u})
    orientations |= 1 << CornerTables().alphaMasks[corners].rotation;
  EXPECT_EQ(orientations, 15);
}

TEST_F(TerrainLayerTest, ALostSurfaceAtTheSceneStartEndsTheRedrawAndKeepsTheDrawnCell) {
  world->cachedViewPosition[0] = -9999;
  world->cachedViewPosition[1] = 77;
  CloseAllLogs();
  const std::string before = Log();
  gDisplay.DirectDraw->ForceSurfaceLoss();
  world->RedrawTerrainLayer();
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  EXPECT_EQ(world->cachedViewPosition[0], -9999);
  EXPECT_EQ(world->cachedViewPosition[1], 77);
  EXPECT_FALSE(world->renderTarget.inScene);
  CloseAllLogs();
  EXPECT_EQ(Log(), before) << "a lost surface is no error to report";

  // Once the surface is back the redraw goes through.
  gDisplay.RegenerationRequested = false;
  ASSERT_EQ(world->renderTarget.surface->Restore(), platform::DD_OK);
  world->RedrawTerrainLayer();
  EXPECT_FALSE(gDisplay.RegenerationRequested);
  EXPECT_EQ(world->cachedViewPosition[0], 2);
  EXPECT_EQ(world->cachedViewPosition[1], 8);
}

// The black blocks of an unexplored flat map, one quad of four vertices each, restart their batch
// once it holds more than 39000 vertices; four variants of one type in four buckets bind each
// texture once and go out in indexed batches that restart after 63000 indices, losing no quad.
TEST_F(TerrainLayerTest, EachBucketBindsItsTextureOnceAndBatchesRestartWhenFull) {
  SolidGround(6, 0x07E0);
  DeviceCalls calls;
  world->renderTarget.device->SetObserver(&calls);

  // Unexplored, flat and of one variant: one bucket of black blocks, a single quad each, drawn
  // from the start of a fresh buffer.
  WholeMapInView(240, 240, 6, false);
  world->RedrawTerrainLayer();
  const uint32_t dark = static_cast<uint32_t>(Anchors(240, 240));
  ASSERT_EQ(calls.draws.size(), 2u);
  EXPECT_EQ(calls.draws[0].vertices, 39004u) << "restarted at the first count above 39000";
  EXPECT_EQ(calls.draws[0].indices, 39004u / 4 * 6);
  EXPECT_EQ(calls.draws[1].vertices, dark * 4 - 39004u);
  EXPECT_EQ(calls.draws[1].indices, (dark * 4 - 39004u) / 4 * 6);
  EXPECT_EQ(calls.binds, (std::vector<const platform::DdSurface*>{GroundSurface(6, 0)}));

  // Lit, of four variants.
  constexpr uint8_t kVariantBytes[4] = {0, 7, 6, 9}; // weights 0, 1, 2, 3
  for (int32_t i = 0; i < cMapa::kPhaseSide; ++i)
    for (int32_t j = 0; j < cMapa::kPhaseSide; ++j)
      world->mapa.PhaseTable[i * cMapa::kPhaseSide + j] = kVariantBytes[(i + j) % 4];
  calls.binds.clear();
  calls.draws.clear();
  WholeMapInView(200, 200, 6, true);
  world->RedrawTerrainLayer();
  const int32_t blocks = Anchors(200, 200);
  EXPECT_EQ(world->terrainStats.blocks, blocks);
  // Variant 0 is still bound from the first map.
  EXPECT_EQ(calls.binds,
            (std::vector<const platform::DdSurface*>{GroundSurface(6, 1), GroundSurface(6, 2), GroundSurface(6, 3)}));
  uint32_t indices = 0;
  int perTexture[4] = {};
  for (const DeviceCalls::Draw& draw : calls.draws) {
    ASSERT_GT(draw.indices, 0u) << "every plain block goes out in a batch";
    EXPECT_LE(draw.indices, 63000u + 48u) << "four cell quads of 12 indices after the test";
    indices += draw.indices;
    for (int v = 0; v < 4; ++v)
      perTexture[v] += draw.texture == GroundSurface(6, v);
  }
  EXPECT_EQ(indices, static_cast<uint32_t>(blocks) * 48u) << "no quad lost at a restart";
  for (int v = 0; v < 4; ++v)
    EXPECT_GE(perTexture[v], 2) << "each bucket holds more than one batch, variant " << v;
}

// More plain blocks of one type and variant than a bucket holds (30000): the rest are drawn at
// once with their own texture, one cell quad at a time, and every block is drawn.
TEST_F(TerrainLayerTest, BlocksBeyondAFullBucketAreDrawnAtOnceWithTheirTexture) {
  SolidGround(6, 0x07E0);
  DeviceCalls calls;
  world->renderTarget.device->SetObserver(&calls);
  WholeMapInView(300, 420, 6, true);
  const int32_t blocks = Anchors(300, 420);
  ASSERT_GT(blocks, 30000);
  world->RedrawTerrainLayer();
  EXPECT_EQ(world->terrainStats.blocks, blocks);
  EXPECT_EQ(world->terrainStats.litBlocks, blocks);
  uint32_t batched = 0, direct = 0;
  for (const DeviceCalls::Draw& draw : calls.draws) {
    EXPECT_EQ(draw.texture, GroundSurface(6, 0));
    if (draw.indices > 0)
      batched += draw.indices;
    else
      ++direct;
  }
  EXPECT_EQ(batched, 30000u * 48u);
  EXPECT_EQ(direct, static_cast<uint32_t>(blocks - 30000) * 4u);
}

TEST_F(TerrainLayerTest, AOneColumnMoveDrawsOnlyTheEdgesAndGivesTheFullRedrawsPixels) {
  // A ground whose pixels all differ, so that a misplaced shift shows.
  std::vector<uint16_t> gradient(256 * 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      gradient[static_cast<size_t>(y * 256 + x)] = static_cast<uint16_t>((x >> 3) << 11 | (y >> 2) << 5 | ((x + y) & 31));
  sTerrainLargeSet& set = world->terrainTextures.largeSets[6];
  for (int k = 0; k < 4; ++k)
    set.large[k] = Texture("grad" + std::to_string(k) + ".dds", 256, gradient);
  set.count = 4;
  world->RedrawTerrainLayer();
  const int32_t fullBlocks = world->terrainStats.blocks;

  for (int32_t move : {1, -1}) {
    SCOPED_TRACE(move);
    View(world->viewOrigin[0] + move, 8);
    world->RedrawTerrainLayer();
    const int32_t moveBlocks = world->terrainStats.blocks;
    const std::vector<uint32_t> moved = Face();
    EXPECT_GT(moveBlocks, 0);
    EXPECT_LT(moveBlocks, fullBlocks * 2 / 3) << "only anchors near the edges";

    // Asked again after the move, the layer draws the window whole.
    world->renderTarget.FillRect(0, nullptr);
    world->cachedViewPosition[0] = -999;
    world->RedrawTerrainLayer();
    EXPECT_EQ(world->terrainStats.blocks, fullBlocks);
    const std::vector<uint32_t> full = Face();
    int differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < full.size(); ++i)
      if (full[i] != moved[i] && differing++ == 0)
        first = i;
    // The lower cells of a block reach a pixel into the next block row, so where a redrawn edge
    // block meets a kept one the later drawn wins: only those seam pixels may differ. A shift
    // off by one pixel would change every eighth column of the gradient.
    EXPECT_LT(differing, static_cast<int>(full.size() / 100))
        << "the shifted layer differs from a full redraw, first at " << first % static_cast<size_t>(faceWidth)
        << ", " << first / static_cast<size_t>(faceWidth);
  }

  // A zoom change asks for every block again; asked again with nothing changed, none is drawn.
  world->zoom.ApplyZoom(40, 20);
  EXPECT_EQ(world->cachedViewPosition[0], -9999);
  world->RedrawTerrainLayer();
  EXPECT_GT(world->terrainStats.blocks, 0);
  EXPECT_EQ(world->terrainStats.blocks, world->terrainStats.litBlocks);
  world->cachedViewPosition[0] = -999;
  world->RedrawTerrainLayer();
  EXPECT_EQ(world->terrainStats.blocks, 0);
  EXPECT_EQ(world->cachedViewPosition[0], world->viewOrigin[0]);
}

// The layer kept up from step to step at one view position against a whole redraw of the same
// moment, byte for byte, on the dithered 5-6-5 layer of the software display: a shore of animated
// water with its transitions, raised ground and fog, while the water moves on, after a scroll, and
// as the fog and the ground change.
struct TerrainLayerKeptTest : TerrainLayerTest {
  TerrainLayerKeptTest() { layerFormat = kPixelFormatR5G6B5; }
  void TearDown() override {
    gDisplay.AnimatedTerrain = animatedBefore;
    TerrainLayerTest::TearDown();
  }

  std::vector<uint8_t> LayerBytes() {
    RenderTarget& layer = world->renderTarget;
    platform::SurfaceLock lock;
    EXPECT_EQ(layer.Lock(&lock, nullptr), platform::DD_OK);
    const size_t row = static_cast<size_t>(layer.width) * 2;
    std::vector<uint8_t> bytes(row * static_cast<size_t>(layer.height));
    for (int32_t y = 0; y < layer.height; ++y)
      std::copy(lock.bits + y * lock.desc.pitch, lock.bits + y * lock.desc.pitch + row, bytes.begin() + y * row);
    layer.Unlock();
    return bytes;
  }
  void PutLayerBytes(const std::vector<uint8_t>& bytes) {
    RenderTarget& layer = world->renderTarget;
    platform::SurfaceLock lock;
    ASSERT_EQ(layer.Lock(&lock, nullptr), platform::DD_OK);
    const size_t row = static_cast<size_t>(layer.width) * 2;
    for (int32_t y = 0; y < layer.height; ++y)
      std::copy(bytes.begin() + y * row, bytes.begin() + (y + 1) * row, lock.bits + y * lock.desc.pitch);
    layer.Unlock();
  }
  // The redraw the game asks for, then a whole redraw of the same moment from the same pixels,
  // which must give the same bytes; then everything as the first redraw left it, so that the
  // next step goes on from what the layer kept. Answers the blocks the first redraw drew.
  int32_t RedrawAndCompare(const char* what) {
    SCOPED_TRACE(what);
    world->RedrawTerrainLayer();
    const int32_t blocks = world->terrainStats.blocks;
    const std::vector<uint8_t> kept = LayerBytes();
    const TerrainLayerKeep keep = world->terrainKeep;
    const int32_t drawn[2] = {world->cachedViewPosition[0], world->cachedViewPosition[1]};
    world->cachedViewPosition[0] = -9999;
    world->RedrawTerrainLayer();
    const std::vector<uint8_t> whole = LayerBytes();
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < whole.size(); i += 2)
      if ((whole[i] != kept[i] || whole[i + 1] != kept[i + 1]) && differing++ == 0)
        first = i / 2;
    const auto width = static_cast<size_t>(world->renderTarget.width);
    EXPECT_EQ(differing, 0u) << "pixels differ from a whole redraw, first at " << first % width << ", "
                             << first / width;
    PutLayerBytes(kept);
    world->terrainKeep = keep;
    world->cachedViewPosition[0] = drawn[0];
    world->cachedViewPosition[1] = drawn[1];
    return blocks;
  }
  std::vector<uint16_t> Pattern(int32_t seed) {
    std::vector<uint16_t> pixels(256 * 256);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x)
        pixels[static_cast<size_t>(y * 256 + x)] =
            static_cast<uint16_t>(((x + 5 * seed) >> 2 & 31) << 11 | ((y * 3 + x + seed) >> 2 & 63) << 5 | ((x ^ y) & 31));
    return pixels;
  }

  bool animatedBefore = gDisplay.AnimatedTerrain;
};

TEST_F(TerrainLayerKeptTest, MovingWaterScrollsFogAndGroundChangesGiveTheWholeRedrawsPixels) {
  constexpr int32_t kGrass = 6, kWater = 14;
  gDisplay.AnimatedTerrain = true;
  cTerrainTextures& textures = world->terrainTextures;
  textures.animateWater = true;
  sTerrainLargeSet& grass = textures.largeSets[kGrass];
  sTerrainLargeSet& water = textures.largeSets[kWater];
  for (int k = 0; k < 4; ++k) {
    grass.large[k] = Texture("grass" + std::to_string(k) + ".dds", 256, Pattern(k));
    water.large[k] = Texture("still" + std::to_string(k) + ".dds", 256, Pattern(40 + k));
  }
  grass.count = water.count = 4;
  grass.flag = 1;
  water.animated = true;
  for (int i = 0; i < cTerrainTextures::kFrames; ++i)
    water.frames[i] = Texture("wave" + std::to_string(i) + ".dds", 256, Pattern(90 + 7 * i));
  dir.WriteFile("mask.dds", fixtures::FadeMaskDds());
  for (sTerrainLargeSet* set : {&grass, &water})
    for (auto& rotation : set->parts)
      for (cTexture*& mask : rotation)
        mask = CreateTerrainTexture("mask.dds", 32);

  // A lake with a ragged shore in the grass, hills with raised corners, a dim band and an
  // unexplored corner, shaded ground.
  cMapa& map = world->mapa;
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y) {
      MapCell& cell = map.Cell(x, y);
      const bool lake = (x - 8) * (x - 8) * 9 + (y - 40) * (y - 40) < 80 + 20 * ((x * 7 + y * 3) % 5);
      cell.terrainType = lake ? kWater : kGrass;
      cell.rememberedTerrain.shade = static_cast<uint8_t>(150 + (x * 13 + y * 7) % 100);
      cell.rememberedTerrain.cornerCode = static_cast<uint8_t>(!lake && (x + y / 3) % 7 == 0 ? (x + y) % 16 : 0);
      cell.rememberedTerrain.baseLevel = static_cast<uint8_t>(!lake && x > 20 && y > 60 ? 1 + x % 2 : 0);
      cell.transitionTurn = static_cast<uint8_t>((x + 2 * y) % 4);
      cell.explored = !(x > 28 && y > 90);
      map.SightGrid[cMapa::GridIndex(x, y)] = cell.explored && !(y > 70 && y < 80);
    }

  for (const int32_t tile : {32, 44}) {
    SCOPED_TRACE(tile);
    world->zoom.ApplyZoom(tile, tile / 2);
    View(6, 24);
    world->renderTarget.FillRect(0x1234, nullptr);
    world->RedrawTerrainLayer();
    // The first transitions drawn may settle the display's multitexture mode, which asks for the
    // whole window again.
    world->cachedViewPosition[0] = -9999;
    world->RedrawTerrainLayer();
    const int32_t wholeBlocks = world->terrainStats.blocks;
    ASSERT_GT(world->terrainStats.overlayBlocks, 0) << "the shore's transitions are in view";

    // The water moves on as the game step moves it; the frame changes every second step.
    int32_t changes = 0;
    for (int step = 0; step < 6; ++step) {
      const int32_t before = textures.GetTerrainTileTexture(kWater, 0);
      textures.waterPhase += 0.5f;
      if (textures.GetTerrainTileTexture(kWater, 0) == before)
        continue;
      ++changes;
      world->cachedViewPosition[0] = -999;
      const int32_t blocks = RedrawAndCompare("the water moved on");
      EXPECT_GT(blocks, 0);
      EXPECT_LT(blocks, wholeBlocks) << "the grass away from the lake is kept";
    }
    EXPECT_GE(changes, 2);

    // After a scroll the layer holds the moved pixels and the new edges; the next water frame
    // draws the window whole, the one after it only the water again.
    View(world->viewOrigin[0] + 1, world->viewOrigin[1] + 8);
    world->RedrawTerrainLayer();
    int32_t blocks[2] = {};
    for (int32_t& drawn : blocks) {
      textures.waterPhase += 1.0f;
      world->cachedViewPosition[0] = -999;
      drawn = RedrawAndCompare("the water moved on after a scroll");
    }
    EXPECT_GT(blocks[0], wholeBlocks * 9 / 10);
    EXPECT_LT(blocks[1], blocks[0] * 9 / 10);

    // A unit's sight moves in the view: some cells come into sight, others fall back to the dim;
    // a cell is raised; nothing changes at all.
    const int32_t col = world->viewOrigin[0], row = world->viewOrigin[1];
    for (int32_t x = col + 2; x < col + 6; ++x)
      for (int32_t y = row + 10; y < row + 16; ++y)
        map.SightGrid[cMapa::GridIndex(x, y)] ^= 1;
    world->cachedViewPosition[0] = -999;
    EXPECT_GT(RedrawAndCompare("the fog changed"), 0);
    CellTerrain& raised = map.Cell(col + 3, row + 8).rememberedTerrain;
    raised.cornerCode = raised.cornerCode ^ 9;
    raised.baseLevel = (raised.baseLevel + 2) % 8;
    world->cachedViewPosition[0] = -999;
    EXPECT_GT(RedrawAndCompare("a cell was raised"), 0);
    world->cachedViewPosition[0] = -999;
    EXPECT_EQ(RedrawAndCompare("nothing changed"), 0);
  }
}

// Both kinds of water in stripes and a lake between two grounds, so that water is the base and
// the overlay of transitions, lit, dim and never explored, through the whole cycle of the water's frames in the game step's
// half steps (the layer asked for again only when the frame of the deep water changed, as the
// game step asks for it), with scrolls in every direction between: every redraw at a kept
// position gives the bytes of a whole redraw, and draws fewer blocks than the window holds.
TEST_F(TerrainLayerKeptTest, BothWatersThroughTheirCycleWithScrollsBetweenGiveTheWholeRedrawsPixels) {
  constexpr int32_t kSand = 1, kGrass = 6, kShallow = 13, kDeep = 14;
  gDisplay.AnimatedTerrain = true;
  cTerrainTextures& textures = world->terrainTextures;
  textures.animateWater = true;
  int32_t seed = 0;
  for (int32_t type : {kSand, kGrass, kShallow, kDeep}) {
    sTerrainLargeSet& set = textures.largeSets[type];
    for (int k = 0; k < 4; ++k)
      set.large[k] = Texture("ground" + std::to_string(seed) + ".dds", 256, Pattern(seed * 11 + k));
    ++seed;
    set.count = 4;
    set.flag = type == kGrass ? 1 : 0;
    set.animated = type == kShallow || type == kDeep;
    for (int i = 0; i < cTerrainTextures::kFrames && set.animated; ++i)
      set.frames[i] = Texture("wave" + std::to_string(type) + "_" + std::to_string(i) + ".dds", 256,
                              Pattern(90 + 7 * i + type));
    dir.WriteFile("mask.dds", fixtures::FadeMaskDds());
    for (auto& rotation : set.parts)
      for (cTexture*& mask : rotation)
        mask = CreateTerrainTexture("mask.dds", 32);
  }
  constexpr int32_t kStripes[4] = {kGrass, kDeep, kSand, kGrass};
  cMapa& map = world->mapa;
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y) {
      MapCell& cell = map.Cell(x, y);
      const bool lake = (x - 10) * (x - 10) * 9 + (y - 38) * (y - 38) < 120;
      cell.terrainType = static_cast<uint8_t>(lake ? kShallow : kStripes[(x / 5 + y / 14) & 3]);
      cell.rememberedTerrain.shade = static_cast<uint8_t>(150 + (x * 13 + y * 7) % 100);
      cell.rememberedTerrain.cornerCode = static_cast<uint8_t>((x + y / 3) % 9 == 0 ? (x + y) % 16 : 0);
      cell.transitionTurn = static_cast<uint8_t>((x + 3 * y) % 4);
      // In view: ground never explored (black, whichever water frame) and a dim band.
      cell.explored = !(x > 11 && y > 46);
      map.SightGrid[cMapa::GridIndex(x, y)] = cell.explored && !(y > 34 && y < 40);
    }

  world->zoom.ApplyZoom(32, 16);
  View(6, 24);
  world->RedrawTerrainLayer();
  world->cachedViewPosition[0] = -9999;
  world->RedrawTerrainLayer();
  const int32_t wholeBlocks = world->terrainStats.blocks;
  ASSERT_GT(world->terrainStats.overlayBlocks, 0);
  constexpr int32_t kScrolls[4][2] = {{1, 0}, {0, 6}, {-1, -2}, {2, 8}};
  int32_t kept = 0;
  for (int step = 0; step < 36; ++step) {
    if (step % 9 == 8) {
      const int32_t* by = kScrolls[step / 9];
      View(world->viewOrigin[0] + by[0], world->viewOrigin[1] + by[1]);
      world->RedrawTerrainLayer();
    }
    const int32_t before = textures.GetTerrainTileTexture(kDeep, 0);
    textures.waterPhase += 0.5f;
    if (textures.GetTerrainTileTexture(kDeep, 0) == before || world->animatedTileDrawn == 0)
      continue;
    world->animatedTileDrawn = 0;
    world->cachedViewPosition[0] = -999;
    const bool afterScroll = world->terrainKeep.ring.empty();
    const int32_t blocks = RedrawAndCompare(("water step " + std::to_string(step)).c_str());
    if (!afterScroll) {
      EXPECT_LT(blocks, wholeBlocks) << "step " << step;
      ++kept;
    }
  }
  EXPECT_GE(kept, 8) << "redraws at a kept position";
}

} // namespace
