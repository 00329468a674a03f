// The minimap on the software display: its colour table, the terrain and passability images,
// the overlays of things and buildings, the display buffer following the fog of war through the
// program's own fog walk, unit dots, the 20 ms gate, the view frame and clicks, in 16- and
// 32-bit surfaces.
#include "SGO/littlemap2.h"

#include "Kelmarod/game.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "fixtures/mapfilewriter.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/terraintextures.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/manualclock.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "sound/soundeffects.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace littlemap2_tests {

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

int Trunc(int v, float f) { return static_cast<int>(static_cast<double>(v) * static_cast<double>(f)); }
Rgb Times(Rgb c, float f) { return {Trunc(c.r, f), Trunc(c.g, f), Trunc(c.b, f)}; }

class MinimapTest : public DisplayTest {
protected:
  static constexpr int32_t kBackWidth = 64;
  static constexpr int32_t kBackHeight = 48;

  void SetUp() override {
    DisplayTest::SetUp();
    gSoundOn = false;
    previousClock = platform::SetClockSource(&clock);
    clock.Set(1000);
  }
  void TearDown() override {
    lm().ReleaseAll();
    lm().scaledW = lm().scaledH = 0;
    lm().width = lm().height = 0;
    gWorld.terrainTextures.Release();
    gDisplay.BackBuffer.Release();
    gWorld.soldierListHead = nullptr;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
    gMinimapServices = MinimapServices();
    map.reset();
    platform::SetClockSource(previousClock);
    gSoundOn = true;
    DisplayTest::TearDown();
  }

  // A display of the pixel format with a back buffer, and a map of w x h cells of terrain 6 on
  // the world.
  void Start(int32_t format, int32_t w = 10, int32_t h = 10) {
    UseFormat(format);
    ASSERT_EQ(static_cast<cSurface&>(gDisplay.BackBuffer).Create(kBackWidth, kBackHeight), platform::DD_OK);
    gDisplay.BackBuffer.FillRect(0, nullptr);
    map = std::make_unique<fixtures::TestMap>(w, h, fixtures::OnWorldMap{});
    map->FillTerrain(6);
  }

  static cLittleMap& lm() { return gWorld.littleMap; }
  static int32_t Index(int32_t x, int32_t y) { return y * (lm().width + cLittleMap::kMargin * 2) + x; }
  static Rgb Decode(uint32_t pixel) {
    uint8_t r, g, b, a;
    colorToRGB(lm().surface.pixelFormat, pixel, &r, &g, &b, &a);
    return {r, g, b};
  }
  static Rgb At(const std::unique_ptr<uint8_t[]>& buffer, int32_t x, int32_t y) {
    return Decode(lm().ReadPixel(buffer.get(), Index(x, y)));
  }
  static Rgb Bgr(uint32_t c) { return {static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)}; }
  static Rgb Back(int32_t x, int32_t y) {
    platform::SurfaceLock lock;
    gDisplay.BackBuffer.Lock(&lock, nullptr);
    const uint32_t p = GetPixel(lock, x, y);
    gDisplay.BackBuffer.Unlock();
    uint8_t r, g, b, a;
    colorToRGB(gDisplay.BackBuffer.pixelFormat, p, &r, &g, &b, &a);
    return {r, g, b};
  }
  // A solid 565 texture of 256 x 256 as the large texture of a terrain code.
  cTexture* Ground(int32_t code, uint16_t pixel) {
    const std::string name = "g" + std::to_string(code) + ".dds";
    dir.WriteFile(name, fixtures::WriteDds16(256, 256, false, std::vector<uint16_t>(256 * 256, pixel)));
    cTexture* t = CreateTerrainTexture(name, 256);
    gWorld.terrainTextures.largeSets[code].large[0] = t;
    return t;
  }
  static Rgb Texel(uint16_t pixel) {
    uint8_t r, g, b, a;
    colorToRGB(kPixelFormatR5G6B5, pixel, &r, &g, &b, &a);
    return {r, g, b};
  }

  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;
  std::unique_ptr<fixtures::TestMap> map;
};

TEST_F(MinimapTest, TheColourTableTruncatesFloatFactorsAndDimsTheTruncatedLitColour) {
  Start(kPixelFormatX8R8G8B8);
  lm().Create(11, 11);
  ASSERT_EQ(lm().bytesPerPixel, 4);
  const auto lit = [](int w, int t, int k) { return Decode(lm().colourTable[(w * 16 + t) * 16 + k].lit); };
  const auto dim = [](int w, int t, int k) { return Decode(lm().colourTable[(w * 16 + t) * 16 + k].dim); };
  // Terrain 4 is (100, 80, 82): 100 x 0.65 gives 64 (0.65 is 0.64999998), 100 x 0.70 gives 69.
  EXPECT_EQ(lit(0, 4, 0), (Rgb{64, 51, 53}));
  EXPECT_EQ(lit(0, 4, 1), (Rgb{69, 55, 57}));
  EXPECT_EQ(lit(0, 4, 7), (Rgb{100, 80, 82}));
  EXPECT_EQ(dim(0, 4, 0), (Rgb{19, 15, 15}));
  EXPECT_EQ(dim(0, 4, 1), (Rgb{20, 16, 17}));
  // Any wall is (0, 0, 40); 40 x 0.65 is 25.99... and cuts to 25.
  EXPECT_EQ(lit(1, 6, 0), (Rgb{0, 0, 25}));
  EXPECT_EQ(lit(3, 1, 7), (Rgb{0, 0, 40}));
  EXPECT_EQ(dim(1, 6, 7), (Rgb{0, 0, 12}));
  // Levels 8 and above have no brightness.
  EXPECT_EQ(lit(0, 1, 9), (Rgb{0, 0, 0}));
}

TEST_F(MinimapTest, TheTerrainImageSamplesOnlyThePresentCodesAndCode2AndWallsOnlyCount) {
  Start(kPixelFormatX8R8G8B8);
  std::vector<uint16_t> pixels(16);
  for (int32_t t = 1; t < 16; ++t) {
    pixels[t] = static_cast<uint16_t>(0x0841 * t + 0x1000 * (t & 3));
    Ground(t, pixels[t]);
  }
  map->Define(500, 0, true, 10, 1); // a large thing: its cell counts as code 2
  map->Cell(1, 1).contents.thing = 500;
  map->Cell(6, 6).wallTexture = 3;
  lm().Create(11, 11);
  for (int32_t t = 1; t < 16; ++t)
    EXPECT_EQ(gWorld.terrainTextures.largeSets[t].large[0]->firstTile != nullptr, t == 2 || t == 6) << t;

  const Rgb six = Texel(pixels[6]), two = Texel(pixels[2]);
  const auto image = [](int x, int y) { return Bgr(lm().terrainImage[Index(x, y)]); };
  // Far from the thing and the wall: terrain 6's texel at brightness 0.5.
  EXPECT_EQ(image(3, 8), Times(six, 0.5f));
  // Beside the thing: one of nine samples from tile 2.
  const Rgb mixed{(two.r + 8 * six.r) / 9, (two.g + 8 * six.g) / 9, (two.b + 8 * six.b) / 9};
  EXPECT_EQ(image(2, 2), Times(mixed, 0.5f));
  // Beside the wall: nine counted, eight coloured.
  EXPECT_EQ(image(7, 7), Times(Rgb{8 * six.r / 9, 8 * six.g / 9, 8 * six.b / 9}, 0.5f));
  // The live image shows the current (terrain) image as it is.
  lm().BuildImages();
  EXPECT_EQ(At(lm().liveImage, 3, 8), Times(six, 0.5f));
  EXPECT_EQ(At(lm().rememberedImage, 3, 8), Times(Times(six, 0.5f), 0.3f));
}

// A ground of varied texels: each tile texel is the average of its 3 x 3 neighbours clipped to
// the texture (nine inside, six on an edge, four in a corner), and a pixel whose nine cells all
// show that ground shows that texel.
TEST_F(MinimapTest, TheTerrainTileAveragesTheNeighboursOfEveryTexelClippedToTheTexture) {
  Start(kPixelFormatX8R8G8B8);
  std::vector<uint16_t> pixels(256 * 256);
  uint32_t seed = 12345;
  for (uint16_t& p : pixels) {
    seed = seed * 1103515245u + 12345u;
    p = static_cast<uint16_t>(seed >> 16);
  }
  dir.WriteFile("g6.dds", fixtures::WriteDds16(256, 256, false, pixels));
  gWorld.terrainTextures.largeSets[6].large[0] = CreateTerrainTexture("g6.dds", 256);
  lm().Create(10, 10);
  const auto smoothed = [&](int x, int y) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int j = std::max(0, y - 1); j <= std::min(255, y + 1); ++j)
      for (int i = std::max(0, x - 1); i <= std::min(255, x + 1); ++i) {
        const Rgb t = Texel(pixels[static_cast<size_t>(j) * 256 + i]);
        r += t.r, g += t.g, b += t.b, ++n;
      }
    return Rgb{r / n, g / n, b / n};
  };
  for (const auto& [x, y] : {std::pair{0, 0}, {0, 4}, {5, 0}, {1, 1}, {4, 7}, {8, 8}})
    EXPECT_EQ(Bgr(lm().terrainImage[Index(x, y)]), Times(smoothed(x, y), 0.5f)) << x << "," << y;
}

TEST_F(MinimapTest, ALostTextureKeepsTheFlatColourAndMarksTheDisplay) {
  Start(kPixelFormatX8R8G8B8);
  cTexture* ground = Ground(6, 0xFFFF);
  LoadTexture(ground);
  ground->firstTile->surface->MarkLost();
  lm().Create(11, 11);
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  // (52, 110, 40) x 0.8, then x 0.5.
  EXPECT_EQ(Bgr(lm().terrainImage[Index(4, 4)]), (Rgb{20, 44, 16}));
  EXPECT_EQ(Log().find("There was error"), std::string::npos);
}

TEST_F(MinimapTest, PassabilityGreysCountTheMarkedNeighbours) {
  Start(kPixelFormatX8R8G8B8);
  lm().Create(11, 11);
  const int expected[9] = {230, 205, 181, 156, 132, 107, 83, 58, 33};
  const int order[9][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  for (int n = 1; n <= 9; ++n) {
    map->FillTerrain(2); // rock: impassable on a map without walls
    for (int i = 0; i < n; ++i)
      map->Cell(5 + order[i][0], 5 + order[i][1]).terrainType = 6;
    lm().BuildPassabilityImage();
    EXPECT_EQ(lm().passabilityImage[Index(5, 5)], static_cast<uint32_t>(expected[n - 1] * 0x010101)) << n;
    EXPECT_EQ(lm().passabilityImage[Index(2, 8)], 0xEEEEEEu) << n;
  }
  // An open area is 33, not 34; a wall is impassable; on a map with walls rock is passable.
  map->FillTerrain(6);
  map->Cell(8, 2).wallTexture = 1;
  map->Cell(2, 8).terrainType = 2;
  gWorld.mapHasWalls = 1;
  lm().BuildPassabilityImage();
  gWorld.mapHasWalls = 0;
  EXPECT_EQ(lm().passabilityImage[Index(5, 5)], 33u * 0x010101);
  EXPECT_EQ(lm().passabilityImage[Index(8, 2)], 0xEEEEEEu);
  EXPECT_EQ(lm().passabilityImage[Index(2, 8)], 33u * 0x010101);
  // Mode 2 shows it.
  lm().SetMode(2);
  lm().BuildImages();
  EXPECT_EQ(At(lm().liveImage, 8, 2), (Rgb{0xEE, 0xEE, 0xEE}));
}

// On an 11-pixel minimap of a 10-cell map, pixel p shows cell p - 1 (p x 0.9, truncated).
TEST_F(MinimapTest, ModeZeroColoursCellsFromTheTableAndTheOverlaysPaintInOrder) {
  Start(kPixelFormatX8R8G8B8);
  map->Cell(3, 3).terrain.height = 7;
  map->Cell(3, 3).rememberedTerrain.height = 0;
  map->Cell(4, 6).wallTexture = 2;
  map->Define(7, 1, true);          // a tree
  map->Define(232, 4, false);       // a mine
  map->Define(233, 4, false);
  map->Define(130, 4, false);
  map->Define(600, 0, true, 12, 1); // large
  map->Cell(7, 2).contents.thing = 7;
  map->Cell(2, 7).contents.thing = 232;
  map->Cell(7, 7).contents.thing = 233;
  map->Cell(5, 8).contents.thing = 130;
  map->Cell(8, 5).remembered.thing = 600;
  cPlayer& owner = map->AddPlayer(3);
  owner.Colour[0] = 200;
  owner.Colour[1] = 10;
  owner.Colour[2] = 30;
  cPlayer& console = map->AddPlayer(1);
  cRaceType race;
  race.Id = 3;
  console.Race = &race;
  gGame.ConsolePlayer = &console;
  cTown& town = map->AddTown(2, 3);
  cUnit& house = map->PlaceUnit(40, 2, 4, nullptr, fixtures::TestMap::Part::Building);
  house.building->info[0].town = &town;

  lm().Create(11, 11);
  lm().SetMode(0);
  lm().BuildImages();
  const auto table = [](int level, bool dim) {
    const cLittleMap::TableEntry& e = lm().colourTable[(0 * 16 + 6) * 16 + level];
    return Decode(dim ? e.dim : e.lit);
  };
  EXPECT_EQ(At(lm().liveImage, 4, 4), table(7, false));
  EXPECT_EQ(At(lm().rememberedImage, 4, 4), table(0, true));
  EXPECT_EQ(At(lm().liveImage, 5, 7), (Rgb{0, 0, 25}));
  // The tree at (7, 2) and its four neighbours.
  for (const auto& p : {std::pair{8, 3}, {7, 3}, {9, 3}, {8, 2}, {8, 4}})
    EXPECT_EQ(At(lm().liveImage, p.first, p.second), (Rgb{0, 80, 30})) << p.first << "," << p.second;
  EXPECT_EQ(At(lm().liveImage, 3, 8), (Rgb{149, 149, 0}));
  EXPECT_EQ(At(lm().liveImage, 8, 8), (Rgb{149, 50, 17})); // race 3
  EXPECT_EQ(At(lm().liveImage, 6, 9), table(0, false));    // gradients only for race 4
  EXPECT_EQ(At(lm().rememberedImage, 9, 6), (Rgb{196, 196, 196}));
  EXPECT_EQ(At(lm().liveImage, 9, 6), table(0, false));
  // A building shows its owner's colour where its live record leads to a player; its
  // remembered record leads nowhere.
  EXPECT_EQ(At(lm().liveImage, 3, 5), (Rgb{200, 10, 30}));
  EXPECT_EQ(At(lm().rememberedImage, 3, 5), table(0, true));

  race.Id = 4;
  lm().BuildImages();
  EXPECT_EQ(At(lm().liveImage, 6, 9), (Rgb{191, 54, 58})); // 130: the second gradient colour
  EXPECT_EQ(At(lm().liveImage, 8, 8), table(0, false));
  gGame.ConsolePlayer = nullptr;
}

TEST_F(MinimapTest, SixteenBitBuildingColoursAddToThePixelCappedAndTreesSpeckle) {
  Start(kPixelFormatR5G6B5);
  map->Define(7, 1, true);
  map->Cell(7, 2).contents.thing = 7;
  cPlayer& owner = map->AddPlayer(3);
  owner.Colour[0] = 250;
  owner.Colour[1] = 8;
  owner.Colour[2] = 0;
  cTown& town = map->AddTown(2, 3);
  cUnit& house = map->PlaceUnit(40, 2, 4, nullptr, fixtures::TestMap::Part::Building);
  house.building->info[0].town = &town;
  lm().Create(11, 11);
  ASSERT_EQ(lm().bytesPerPixel, 2);
  lm().SetMode(0);
  lm().BuildImages();
  const uint32_t cell = lm().colourTable[(0 * 16 + 6) * 16 + 0].lit;
  uint8_t r, g, b, a;
  colorToRGB(kPixelFormatR5G6B5, cell, &r, &g, &b, &a);
  EXPECT_EQ(At(lm().liveImage, 3, 5),
            Decode(rGBToColor(kPixelFormatR5G6B5, std::min(r + 250, 255), std::min(g + 8, 255), b, 255)));
  // The speckle adds multiples of 2048 to the tree colour's pixel value.
  const uint32_t tree = lm().kind1Colour;
  bool speckled = false;
  for (const auto& p : {std::pair{8, 3}, {7, 3}, {9, 3}, {8, 2}, {8, 4}}) {
    const uint32_t v = lm().ReadPixel(lm().liveImage.get(), Index(p.first, p.second));
    EXPECT_EQ(static_cast<uint16_t>(v - tree) % 2048, 0u);
    EXPECT_LE(static_cast<uint16_t>(v - tree) / 2048, 7u);
    speckled = speckled || v != tree;
  }
  EXPECT_TRUE(speckled);
}

TEST_F(MinimapTest, ThreeBytesPerPixelInstallsNoHookAndDrawsNothing) {
  Start(kPixelFormatR8G8B8);
  lm().Create(11, 11);
  ASSERT_EQ(lm().bytesPerPixel, 3);
  EXPECT_EQ(lm().LitHook, &cLittleMap::IgnoreCell);
  EXPECT_EQ(lm().DimHook, &cLittleMap::IgnoreCell);
  gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
  clock.Set(5000);
  lm().Refresh(10, 10);
  for (int y = 0; y < 11; ++y)
    for (int x = 1; x < 11; ++x)
      EXPECT_EQ(Back(10 + x, 10 + y), (Rgb{0, 0, 0}));
}

class MinimapFogTest : public MinimapTest, public testing::WithParamInterface<int32_t> {};

TEST_P(MinimapFogTest, TheDisplayFollowsExploredSeenAndLeftCells) {
  Start(GetParam(), 40, 40);
  map->FillTerrain(6);
  lm().Create(41, 41);
  // Before the first full pass every cell is black; after it, an untouched cell (fogged 0)
  // shows the live image.
  EXPECT_EQ(At(lm().displayBuffer, 30, 30), (Rgb{0, 0, 0}));
  clock.Set(2000);
  lm().Refresh(0, 0);
  const Rgb live = At(lm().liveImage, 30, 30), remembered = At(lm().rememberedImage, 30, 30);
  ASSERT_NE(live, remembered);
  EXPECT_EQ(At(lm().displayBuffer, 30, 30), live);

  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = 0; y < 40; ++y)
      map->Cell(x, y).fogged = 1;
  lm().ApplyFog(0, 0, 40, 40);
  EXPECT_EQ(At(lm().displayBuffer, 10, 10), (Rgb{0, 0, 0})); // fogged and never explored
  // Explored by the wider circle only: remembered; in sight: live; left again: remembered.
  map->map->UncoverArea(0, 0, 0, 10, 10, 2, 6, 0, 0, 0);
  int32_t exploredOnly = 0;
  for (int32_t x = 0; x < 40; ++x)
    for (int32_t y = 0; y < 40; ++y)
      if (map->Cell(x, y).explored && map->map->SightGrid[cMapa::GridIndex(x, y)] == 0) {
        ++exploredOnly;
        EXPECT_EQ(At(lm().displayBuffer, x, y), remembered) << x << "," << y;
      }
  EXPECT_GT(exploredOnly, 0);
  EXPECT_EQ(At(lm().displayBuffer, 10, 10), live);
  map->map->UncoverArea(10, 10, 2, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(At(lm().displayBuffer, 10, 10), remembered);
  EXPECT_EQ(lm().displayChanged, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, MinimapFogTest, testing::Values(kPixelFormatR5G6B5, kPixelFormatX8R8G8B8));

TEST_F(MinimapTest, AHookRoundsToNearestWhereTheFogPassTruncates) {
  Start(kPixelFormatX8R8G8B8, 20, 20);
  lm().Create(13, 13); // sx = 12 / 20 = 0.6
  lm().BuildImages();
  struct Case {
    int32_t cell, hookPixel, fogPixel;
  };
  for (const Case c : {Case{1, 1, 0}, {2, 1, 1}, {3, 2, 1}, {4, 2, 2}, {19, 11, 11}}) {
    std::fill_n(lm().displayBuffer.get(), 4 * 23 * 13, uint8_t{0});
    lm().LitHook(c.cell, 0);
    EXPECT_NE(lm().ReadPixel(lm().displayBuffer.get(), Index(c.hookPixel, 0)), 0u) << c.cell;
    EXPECT_EQ(static_cast<int32_t>(static_cast<float>(c.cell) * lm().sx), c.fogPixel);
  }
  // The same call under a truncating guard lands on the truncated pixel.
  std::fill_n(lm().displayBuffer.get(), 4 * 23 * 13, uint8_t{0});
  {
    TruncatingRoundingGuard guard;
    lm().LitHook(1, 0);
  }
  EXPECT_NE(lm().ReadPixel(lm().displayBuffer.get(), Index(0, 0)), 0u);
}

TEST_F(MinimapTest, HookAndDotPixelsStayOnTheMinimapWhenTheMapGrew) {
  Start(kPixelFormatX8R8G8B8, 10, 10);
  lm().Create(11, 11);
  lm().BuildImages();
  // A saved game brings a larger map without a new minimap.
  map->map->W = 40;
  map->map->H = 40;
  std::fill_n(lm().displayBuffer.get(), 4 * 21 * 11, uint8_t{0});
  lm().LitHook(39, 39); // (39, 39) at the old scale 1.0 would be far outside the buffers
  EXPECT_NE(lm().ReadPixel(lm().displayBuffer.get(), Index(10, 10)), 0u);
  clock.Set(3000);
  lm().Refresh(0, 0);
  EXPECT_FLOAT_EQ(lm().sx, 10.0f / 40.0f);
  EXPECT_EQ(lm().scaledW, 40);
}

// While a map loads, the minimap of the last map has no scales: what the fog hooks draw lands on
// its pixel (0, 0). The first refresh makes the scales of the new map.
TEST_F(MinimapTest, AMapLoadZeroesTheScalesUntilTheNextRefresh) {
  Start(kPixelFormatX8R8G8B8, 10, 10);
  lm().Create(11, 11);
  lm().BuildImages();
  ASSERT_FLOAT_EQ(lm().sx, 1.0f);
  RegisterGameTimerCallbacks(gGame.Timers);
  map->map->InitMapWorkBuffers();
  fixtures::MapFileWriter w;
  w.SetSize(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      w.SetCell(x, y, mapfile::MakeGroundWord(1, 0, 0, 0));
  dir.WriteFile("m.sav", w.ObjectFile());
  dir.WriteFile("m.map", w.TerrainFile());
  gWorld.mapa.LoadMapFiles("m.map", "m.sav", "m.nav", -1);
  gWorld.shots.RemoveAll();
  gMapLoadHooks = MapLoadHooks();
  gGame.GameRunning = false;
  gWorld.gameRunning = 0;

  EXPECT_EQ(std::vector<float>({lm().sx, lm().sy, lm().mx, lm().my}), std::vector<float>(4, 0.0f));
  const uint32_t marker = 0x00ABCDEFu;
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x)
      lm().WritePixel(lm().displayBuffer.get(), Index(x, y), marker);
  lm().LitHook(7, 6);
  lm().ClearHook(3, 8);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x)
      EXPECT_EQ(lm().ReadPixel(lm().displayBuffer.get(), Index(x, y)) != marker, x == 0 && y == 0) << x << "," << y;
  clock.Set(3000);
  lm().Refresh(0, 0);
  EXPECT_FLOAT_EQ(lm().sx, 1.0f);
  EXPECT_FLOAT_EQ(lm().my, 0.9f);
  EXPECT_EQ(lm().scaledW, 10);
}

TEST_F(MinimapTest, AFlyerOverASeenCellGetsADotThatIsErasedAgain) {
  Start(kPixelFormatX8R8G8B8, 10, 10);
  map->DefinePersonType(5, true);
  cPlayer& owner = map->AddPlayer(2);
  owner.Colour[0] = 1;
  owner.Colour[1] = 222;
  owner.Colour[2] = 3;
  cUnit& flyer = map->JoinWorldList(map->PlaceUnit(30, 4, 6, nullptr, fixtures::TestMap::Part::Soldier, 5));
  flyer.soldier->OwnerPlayer = &owner;
  map->Cell(4, 6).contents.occupant = 0; // a flyer occupies no cell
  map->map->SightGrid[cMapa::GridIndex(4, 6)] = 1;
  map->Cell(4, 6).explored = 1;
  lm().Create(11, 11);
  clock.Set(2000);
  lm().Refresh(0, 0);
  EXPECT_EQ(At(lm().displayBuffer, 4, 6), (Rgb{1, 222, 3}));
  EXPECT_EQ(lm().dotsDrawn, 1);
  MinimapUpdateUnit();
  EXPECT_EQ(At(lm().displayBuffer, 4, 6), At(lm().liveImage, 4, 6));
  EXPECT_EQ(lm().dotsDrawn, 0);
  // Out of sight it gets no dot.
  map->map->SightGrid[cMapa::GridIndex(4, 6)] = 0;
  lm().DrawUnitDots();
  EXPECT_EQ(At(lm().displayBuffer, 4, 6), At(lm().liveImage, 4, 6));
  // The unit's removal erases the dots before it leaves the list.
  map->map->SightGrid[cMapa::GridIndex(4, 6)] = 1;
  lm().DrawUnitDots();
  ASSERT_EQ(At(lm().displayBuffer, 4, 6), (Rgb{1, 222, 3}));
  flyer.Remove();
  EXPECT_EQ(lm().dotsDrawn, 0);
  EXPECT_EQ(At(lm().displayBuffer, 4, 6), At(lm().liveImage, 4, 6));
  EXPECT_EQ(gWorld.soldierListHead, nullptr);
}

TEST_F(MinimapTest, TheBuffersUpdateAtMostEvery20MsUnlessTheClockWentBack) {
  Start(kPixelFormatR5G6B5, 10, 10);
  lm().Create(11, 11);
  const auto surfacePixel = [] {
    platform::SurfaceLock lock;
    lm().surface.Lock(&lock, nullptr);
    const uint32_t p = GetPixel(lock, 5, 5);
    lm().surface.Unlock();
    return p;
  };
  clock.Set(2000);
  lm().Refresh(0, 0);
  const uint32_t shown = surfacePixel();
  ASSERT_NE(shown, 0u);
  // A change within 20 ms does not reach the surface; past 20 ms it does.
  lm().ClearHook(5, 5);
  clock.Set(2020);
  lm().Refresh(0, 0);
  EXPECT_EQ(surfacePixel(), shown);
  clock.Set(2021);
  lm().Refresh(0, 0);
  EXPECT_EQ(surfacePixel(), 0u);
  // A clock that went back updates at once.
  lm().LitHook(5, 5);
  clock.Set(100);
  lm().Refresh(0, 0);
  EXPECT_EQ(surfacePixel(), shown);
}

TEST_F(MinimapTest, TheViewFrameIsFourOnePixelLinesAndReportMarksFollowTheBlit) {
  Start(kPixelFormatX8R8G8B8, 20, 20);
  lm().Create(21, 21); // sx = 1
  static std::vector<int> marks;
  marks.clear();
  gMinimapServices.drawReportMarks = [](int32_t x, int32_t y, int32_t w, int32_t h) { marks = {x, y, w, h}; };
  gWorld.viewOrigin[0] = 4;
  gWorld.viewOrigin[1] = 6;
  gWorld.visibleCells[0] = 8;
  gWorld.visibleCells[1] = 5;
  clock.Set(2000);
  lm().Refresh(10, 12);
  EXPECT_EQ(marks, (std::vector<int>{10, 12, 21, 21}));
  // left 14, right 22, top 18, bottom 23.
  const Rgb white{255, 255, 255};
  EXPECT_EQ(Back(14, 20), white);
  EXPECT_EQ(Back(21, 20), white);
  EXPECT_EQ(Back(17, 18), white);
  EXPECT_EQ(Back(17, 22), white);
  EXPECT_NE(Back(17, 20), white);
  EXPECT_NE(Back(22, 20), white);
  EXPECT_NE(Back(17, 23), white);
  EXPECT_NE(Back(13, 20), white);
}

TEST_F(MinimapTest, AClickPlacesTheViewByTheMinimapColumnAndTheRowStep) {
  Start(kPixelFormatX8R8G8B8, 100, 200);
  gWorld.zoom.ApplyZoom(32, 16);
  lm().Create(101, 201); // sx = sy = 1, mx = 0.99, my = 0.995
  gWorld.visibleCells[0] = 10;
  gWorld.visibleCells[1] = 20;
  int32_t column = -1, row = -1;
  lm().ClickTarget(3, 40, column, row);
  EXPECT_EQ(column, 0); // 3 - 5 is clamped to 0
  EXPECT_EQ(row, 29);   // trunc(30 x 0.995)
  lm().ClickTarget(500, 40, column, row);
  EXPECT_EQ(column, 98); // past the right edge: the last minimap column, 100 x 0.98999995
  lm().ClickTarget(3, 900, column, row);
  EXPECT_EQ(row, 198); // 200 x 0.99499995 (199 / 200)
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 50;
  lm().ClickToView(3, 40, true);
  EXPECT_EQ(gWorld.viewOrigin[0], 50);
  lm().ClickToView(40, 40, false);
  const int32_t step = gWorld.zoom.GetRowStep();
  ASSERT_GT(step, 1);
  EXPECT_EQ(gWorld.viewOrigin[0], 34); // trunc(35 x 0.99)
  EXPECT_EQ(gWorld.viewOrigin[1] % step, 0);
  EXPECT_GE(gWorld.viewOrigin[1], 29);
  EXPECT_LT(gWorld.viewOrigin[1], 29 + step);
  EXPECT_EQ(lm().MinimapToMap(40, 40), (MapCoord{39, 39}));
}

} // namespace

}  // namespace littlemap2_tests
