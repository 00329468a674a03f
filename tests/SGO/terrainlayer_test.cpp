// The terrain layer on the software display, read back pixel by pixel: a flat lit map of one
// solid colour, unexplored and dim ground, night sight's red, the patterned types, types outside
// the table and types without variants, the incremental redraw after a one-column move against a
// full redraw and a zoom change.
#include "SGO/sgo.h"

#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapW = 40;
constexpr int32_t kMapH = 120;

struct TerrainLayerTest : DisplayTest {
  void SetUp() override {
    UseFormat(kPixelFormatX8R8G8B8);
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
    cMapa& map = world->mapa;
    map.W = kMapW;
    map.H = kMapH;
    for (int32_t x = 0; x < kMapW; ++x)
      for (int32_t y = 0; y < kMapH; ++y) {
        MapCell& cell = map.Cell(x, y);
        cell.terrainType = 6;
        cell.explored = 1;
        cell.rememberedTerrain.shade = 255;
        map.SightGrid[cMapa::GridIndex(x, y)] = 1;
      }
    View(2, 8);
  }
  void TearDown() override {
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

  std::unique_ptr<SGO> world;
  int32_t faceWidth = 0;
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
  dir.WriteFile("mask.dds", [] {
    std::vector<uint16_t> fade(32 * 32);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x)
        fade[static_cast<size_t>(y * 32 + x)] = static_cast<uint16_t>((15 - x / 2) << 12 | 0x0FFF);
    return fixtures::WriteDds16(32, 32, true, fade);
  }());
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

  // A zoom change asks for every block again.
  world->zoom.ApplyZoom(40, 20);
  EXPECT_EQ(world->cachedViewPosition[0], -9999);
  world->RedrawTerrainLayer();
  EXPECT_GT(world->terrainStats.blocks, 0);
  EXPECT_EQ(world->terrainStats.blocks, world->terrainStats.litBlocks);
  const int32_t zoomBlocks = world->terrainStats.blocks;
  world->cachedViewPosition[0] = -999;
  world->RedrawTerrainLayer();
  EXPECT_EQ(world->terrainStats.blocks, zoomBlocks);
}

} // namespace
