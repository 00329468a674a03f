// The minimap's map picture through the GUI's image cache (the hooks InstallGui sets): a
// picture of another size is resized and gives the live and remembered images in mode 0 with
// 16-bit pixels; the terrain image replaces it in mode 1, and 32-bit pixels never use it.
#include "SGO/littlemap2.h"

#include "SGO/guihooks.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"
#include "papers2/guiinstall.h"
#include "picturetest.h"

#include <gtest/gtest.h>

namespace {

// Each test runs once per pixel format listed at the end. The set-up puts the picture, the map and
// the hooks in place; the test itself calls Create, SetMode and BuildImages on the global minimap
// and compares single pixels with values computed from the cached picture.
class MinimapPictureTest : public PictureTest, public testing::WithParamInterface<int32_t> {
protected:
  void SetUp() override {
    PictureTest::SetUp();
    ResetDisplay();
    UseFormat(GetParam());
    StartDesktop(false);
    InstallGui();
    // The picture's file is this path with "-.bmp" added. Its 8 x 6 pixels differ from the 11 x 11
    // minimap, so a resize shows.
    gScriptFileGlobals.ScriptMap = "maps/isle";
    WriteBmp("maps/isle-.bmp", 8, 6, [](int, int) { return 0x5080C0u; });
    map = std::make_unique<fixtures::TestMap>(10, 10, fixtures::OnWorldMap{});
    map->FillTerrain(6);
  }
  void TearDown() override {
    // gWorld outlives the test, so its images, sizes and picture pointer are cleared here, or the
    // next test would start with them.
    gWorld.littleMap.ReleaseAll();
    gWorld.littleMap.scaledW = gWorld.littleMap.scaledH = 0;
    gWorld.littleMap.mapPicture = nullptr;
    map.reset();
    gScriptFileGlobals.ScriptMap.clear();
    gWorldGuiHooks = WorldGuiHooks{};
    PictureTest::TearDown();
  }
  static uint32_t Live(int32_t x, int32_t y) {
    const cLittleMap& m = gWorld.littleMap;
    // A row is width + 10 pixels long: at width 11, pixel (5, 5) has index 5 * 21 + 5 = 110.
    return m.ReadPixel(m.liveImage.get(), y * (m.width + 10) + x);
  }
  static uint32_t Remembered(int32_t x, int32_t y) {
    const cLittleMap& m = gWorld.littleMap;
    return m.ReadPixel(m.rememberedImage.get(), y * (m.width + 10) + x);
  }
  // Multiplies in double and cuts off the fraction: 80 by 0.6f gives 48, and 48 by 0.3f gives 14.
  static int32_t Times(int32_t v, float f) {
    return static_cast<int32_t>(static_cast<double>(v) * static_cast<double>(f));
  }

  std::unique_ptr<fixtures::TestMap> map;
};

TEST_P(MinimapPictureTest, TheMapPictureShowsOnlyInModeZeroWithSixteenBitPixels) {
  cLittleMap& minimap = gWorld.littleMap;
  minimap.Create(11, 11);
  ASSERT_NE(minimap.mapPicture, nullptr);
  minimap.SetMode(0);
  minimap.BuildImages();
  cSurface* picture = gWorldGuiHooks.imageSurface(minimap.mapPicture);
  ASSERT_NE(picture, nullptr);
  const uint32_t table = minimap.colourTable[(0 * 16 + 6) * 16 + 0].lit;
  if (GetParam() != kPixelFormatR5G6B5) {
    EXPECT_EQ(Live(5, 5), table) << "32-bit pixels never use the picture";
    EXPECT_EQ(picture->width, 8);
    return;
  }
  EXPECT_EQ(picture->width, 11) << "resized to the minimap and kept so";
  EXPECT_EQ(picture->height, 11);
  uint8_t r, g, b, a;
  colorToRGB(kPixelFormatR5G6B5, Pixel(*picture, 5, 5), &r, &g, &b, &a);
  const int32_t lr = Times(r, 0.6f), lg = Times(g, 0.6f), lb = Times(b, 0.6f);
  EXPECT_EQ(Live(5, 5), rGBToColor(kPixelFormatR5G6B5, lr, lg, lb, 255));
  // Darkened from the already truncated live channels. One multiplication by 0.18 could differ: 6
  // gives 3 and then 0, not 1.
  EXPECT_EQ(Remembered(5, 5),
            rGBToColor(kPixelFormatR5G6B5, Times(lr, 0.3f), Times(lg, 0.3f), Times(lb, 0.3f), 255));
  EXPECT_NE(Live(5, 5), table);
  // In mode 1 the terrain image replaces it.
  minimap.SetMode(1);
  minimap.BuildImages();
  // Terrain pixels hold red in the lowest byte.
  const uint32_t terrain = minimap.terrainImage[5 * 21 + 5];
  EXPECT_EQ(Live(5, 5), rGBToColor(kPixelFormatR5G6B5, terrain & 0xFF, terrain >> 8 & 0xFF, terrain >> 16 & 0xFF, 255));
}

INSTANTIATE_TEST_SUITE_P(Formats, MinimapPictureTest, testing::Values(kPixelFormatR5G6B5, kPixelFormatX8R8G8B8));

} // namespace
