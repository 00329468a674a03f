// The terrain texture set: the names it creates and their order, the type without a tile set,
// the water frame choice with and without the animation, the reload of one type and the release
// that frees every distinct texture once.
#include "SGO/terraintextures.h"

#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct TerrainTexturesTest : DisplayTest {
  void TearDown() override {
    set.Release();
    gDisplay.AnimatedTerrain = true;
    DisplayTest::TearDown();
  }
  // The names of the display's textures, oldest first.
  static std::vector<std::string> CreatedNames() {
    std::vector<std::string> names;
    for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
      names.push_back(t->fileName);
    std::reverse(names.begin(), names.end());
    return names;
  }
  cTerrainTextures set;
};

TEST_F(TerrainTexturesTest, CreatesEveryNameInOrderWithoutReadingAFile) {
  set.LoadTerrainTextures("T/");
  const std::vector<std::string> names = CreatedNames();
  ASSERT_EQ(names.size(), 14u * 5 + 15u * 20 + 16u);

  // Tile sets first (Skala before Poust), then the large sets (Lava after Snih), then the frames.
  const std::vector<std::string> head = {"T/sk.dds",   "T/sk_1.dds", "T/sk_2.dds", "T/sk_3.dds",
                                         "T/sk_4.dds", "T/ps.dds",   "T/ps_1.dds", "T/ps_2.dds"};
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 8), head);
  EXPECT_EQ(names[69], "T/vh_4.dds");
  EXPECT_EQ(names[70], "T/Skala_ex_1.dds");
  EXPECT_EQ(names[71], "T/Skala_ex_p1_1.dds");
  EXPECT_EQ(names[75], "T/Skala_ex_2.dds");
  EXPECT_EQ(names[70 + 10 * 20], "T/Lava_ex_1.dds");
  EXPECT_EQ(names[370], "T/voda-hluboka-pohyb0000.dds");
  EXPECT_EQ(names[371], "T/voda-melka-pohyb0000.dds");
  EXPECT_EQ(names[385], "T/voda-melka-pohyb0007.dds");

  // The slots hold what their names say.
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(set.tileSets[1][k]->fileName, "T/ps_" + std::to_string(k) + ".dds");
    EXPECT_EQ(set.largeSets[6].parts[1][k - 1]->fileName, "T/Trava_ex_p2_" + std::to_string(k) + ".dds");
  }
  EXPECT_EQ(set.largeSets[6].large[3]->fileName, "T/Trava_ex_4.dds");
  EXPECT_EQ(set.largeSets[6].count, 4);
  EXPECT_EQ(set.largeSets[14].frames[5]->fileName, "T/voda-hluboka-pohyb0005.dds");
  EXPECT_TRUE(set.largeSets[13].animated && set.largeSets[14].animated);
  EXPECT_FALSE(set.largeSets[6].animated);
  for (cTexture* tile : set.tileSets[15])
    EXPECT_EQ(tile, nullptr) << "Lava has no tile set";
  for (cTexture* tile : set.tileSets[0])
    EXPECT_EQ(tile, nullptr);
  EXPECT_NE(set.largeSets[15].large[0], nullptr);

  // The tile sizes of the three kinds, and nothing read yet.
  EXPECT_EQ(set.tileSets[1][0]->tileWidthOverride, 0);
  EXPECT_EQ(set.largeSets[1].large[0]->tileWidthOverride, 256);
  EXPECT_EQ(set.largeSets[1].parts[0][0]->tileWidthOverride, 32);
  EXPECT_FALSE(set.largeSets[1].large[0]->packing);
  for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
    EXPECT_EQ(t->firstTile, nullptr) << t->fileName;
}

TEST_F(TerrainTexturesTest, TheWaterFrameFollowsThePhaseOnlyWhileTheAnimationRuns) {
  set.LoadTerrainTextures("T/");
  struct Case {
    bool running, setting;
    float phase;
    int32_t type, value, frame;
  };
  for (const Case& c : {
           Case{false, true, 2.6f, 13, 15, 1},  // fixed frame: F[15 mod 14]
           Case{true, false, 2.6f, 13, 15, 1},  // the setting off: the same
           Case{true, true, 2.6f, 14, 9, 2},    // F[round(11.6) = 12]
           Case{true, true, 2.6f, -1, 9, 2},    // any animated type
           Case{true, true, 2.6f, 6, 9, 0},     // a type without frames
           Case{true, true, 0.4f, 14, 7, 7},    // F[7]
           Case{true, true, 6.5f, 14, 1, 6},    // round(7.5) = 8, F[8]
       }) {
    set.animateWater = c.running;
    gDisplay.AnimatedTerrain = c.setting;
    set.waterPhase = c.phase;
    EXPECT_EQ(set.GetTerrainTileTexture(c.type, c.value), c.frame) << c.type << " " << c.value << " " << c.phase;
  }
}

TEST_F(TerrainTexturesTest, ReloadingATypeLoadsOnlyItsOwnTextures) {
  const std::string dds = fixtures::WriteDds16(32, 32, false, std::vector<uint16_t>(32 * 32, 0x07E0));
  for (const char* name : {"T/cp.dds", "T/cp_4.dds", "T/cp_ex_1.dds", "T/vodaHluboka_ex_3.dds",
                           "T/vodaHluboka_ex_p4_4.dds", "T/voda-hluboka-pohyb0007.dds", "T/voda-melka-pohyb0000.dds",
                           "T/vh.dds"})
    dir.WriteFile(name, dds);
  set.LoadTerrainTextures("T/");
  auto loaded = [](const cTexture* t) { return t->firstTile != nullptr; };
  set.ReloadType(11);
  EXPECT_TRUE(loaded(set.tileSets[11][0]));
  EXPECT_TRUE(loaded(set.tileSets[11][4]));
  EXPECT_FALSE(loaded(set.largeSets[11].large[0])) << "the patterned types draw from their tile set";
  set.ReloadType(14);
  EXPECT_TRUE(loaded(set.largeSets[14].large[2]));
  EXPECT_TRUE(loaded(set.largeSets[14].parts[3][3]));
  EXPECT_TRUE(loaded(set.largeSets[14].frames[7]));
  EXPECT_FALSE(loaded(set.largeSets[13].frames[0]));
  EXPECT_FALSE(loaded(set.tileSets[14][0]));
  set.ReloadType(16); // outside the set: nothing
  set.ReloadType(-1);
}

TEST_F(TerrainTexturesTest, ReleaseFreesEachDistinctTextureOnceAndStopsTheWater) {
  cTexture* other = gDisplay.CreateTexture("PICTURES/other.dds", nullptr);
  set.LoadTerrainTextures("T/");
  // Large textures shared inside a set and between sets.
  gDisplay.FreeTexture(set.largeSets[2].large[1]);
  set.largeSets[2].large[1] = set.largeSets[2].large[0];
  gDisplay.FreeTexture(set.largeSets[3].large[0]);
  set.largeSets[3].large[0] = set.largeSets[2].large[0];
  set.GiveBackList(set.TakeList());
  set.waterPhase = 3.5f;
  set.animateWater = true;
  ASSERT_EQ(set.listPoolCount, 1);

  set.Release();

  EXPECT_EQ(gDisplay.TextureList, other) << "only the texture outside the set stays";
  EXPECT_EQ(other->nextTexture, nullptr);
  for (int t = 0; t < cTerrainTextures::kKinds; ++t) {
    for (cTexture* tile : set.tileSets[t])
      EXPECT_EQ(tile, nullptr);
    for (cTexture* large : set.largeSets[t].large)
      EXPECT_EQ(large, nullptr);
    for (cTexture* frame : set.largeSets[t].frames)
      EXPECT_EQ(frame, nullptr);
    EXPECT_FALSE(set.largeSets[t].animated);
  }
  EXPECT_EQ(set.listPoolCount, 0);
  EXPECT_EQ(set.listPool[0], nullptr);
  EXPECT_EQ(set.waterPhase, 0.0f);
  EXPECT_FALSE(set.animateWater);
  set.Release(); // a second release finds nothing to free
  gDisplay.FreeTexture(other);
}

} // namespace
