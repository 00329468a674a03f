// The wall textures: their files in slot order, tiles of 64 x 64 on surfaces of their own, a
// missing file that fails only its own texture, and releases that free each texture once.
#include "SGO/walls.h"

#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WallsTest : DisplayTest {
  cWalls walls;
  void TearDown() override {
    walls.Release();
    DisplayTest::TearDown();
  }
  static int DisplayTextures() {
    int n = 0;
    for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
      ++n;
    return n;
  }
};

TEST_F(WallsTest, LoadCreatesTheEightTexturesThatLoadOnFirstUse) {
  const std::vector<uint16_t> pixels(128 * 128, 0xF800);
  for (int i = 1; i <= 8; ++i)
    if (i != 5)
      dir.WriteFile("PICTURES/wall/wall0" + std::to_string(i) + ".dds",
                    fixtures::WriteDds16(128, 128, false, pixels));
  walls.Load();
  EXPECT_EQ(DisplayTextures(), 8);
  for (int i = 0; i < cWalls::kTextures; ++i) {
    const cTexture* texture = walls.textures[i];
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->fileName, "PICTURES/wall/wall0" + std::to_string(i + 1) + ".dds");
    EXPECT_EQ(texture->tileWidthOverride, 64);
    EXPECT_EQ(texture->tileHeightOverride, 64);
    EXPECT_FALSE(texture->packing);
    EXPECT_EQ(texture->firstTile, nullptr) << "nothing is read before the first use";
  }
  walls.Reload();
  for (int i = 0; i < cWalls::kTextures; ++i) {
    const cTexture* texture = walls.textures[i];
    if (i == 4) {
      EXPECT_EQ(texture->firstTile, nullptr) << "the missing wall05 fails alone";
      continue;
    }
    ASSERT_NE(texture->firstTile, nullptr) << i;
    EXPECT_EQ(texture->firstTile->width, 64);
    ASSERT_NE(texture->firstTile->right, nullptr);
    ASSERT_NE(texture->firstTile->down, nullptr);
  }
  // A second Load replaces the textures instead of adding eight more.
  walls.Load();
  EXPECT_EQ(DisplayTextures(), 8);
}

TEST_F(WallsTest, ReleaseFreesEachTextureOnce) {
  cTexture* other = gDisplay.CreateTexture("PICTURES/other.dds", nullptr);
  walls.Load();
  walls.Release();
  for (const cTexture* texture : walls.textures)
    EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(DisplayTextures(), 1);
  EXPECT_TRUE(gDisplay.OwnsTexture(other));
  walls.Release();
  EXPECT_EQ(DisplayTextures(), 1);
  // At exit the display may free every texture first; the walls then free nothing.
  walls.Load();
  gDisplay.ReleaseTextures();
  walls.Release();
  EXPECT_EQ(DisplayTextures(), 0);
}

} // namespace
