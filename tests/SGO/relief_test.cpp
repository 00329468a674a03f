// Terrain relief: corner codes, shading, transitions and wall pieces on small grids, and
// height changes with their effects on the neighbours.
#include "SGO/mapa.h"
#include "Kelmarod/timercallbacks.h"

#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Heights around cell (5, 5) of an odd row: N (5, 3), NW (5, 4), NE (6, 4).
struct Vertex {
  // The tests fill this in positional order: own height, then N, NW and NE.
  int own, n, nw, ne;
};

// Writes live heights only; remembered heights stay as they were, which the fog test relies on.
void SetVertex(fixtures::TestMap& map, Vertex v) {
  map.Cell(5, 5).terrain.height = static_cast<uint16_t>(v.own);
  map.Cell(5, 3).terrain.height = static_cast<uint16_t>(v.n);
  map.Cell(5, 4).terrain.height = static_cast<uint16_t>(v.nw);
  map.Cell(6, 4).terrain.height = static_cast<uint16_t>(v.ne);
}

// The two codes mark the higher corners with different bits. In the first, own is 1, NE 2, NW 4
// and N 8; in the second, NW is 1, own 2, NE 4 and N 8. With NW down, the first gives 1 + 2 + 8 =
// 11 and the second 2 + 4 + 8 = 14. The first also hands back the lower level, the second the
// upper one.
TEST(CornerCode, TwoLevelsThreeLevelsAndFlat) {
  struct Case {
    Vertex v;
    int code, lower, code4, upper;
  } cases[] = {
      {{1, 1, 1, 1}, 0, 1, 0, 1},   {{1, 2, 1, 1}, 8, 1, 8, 2}, // N up
      {{2, 2, 1, 2}, 11, 1, 14, 2},                             // NW down
      {{0, 0, 1, 1}, 6, 0, 5, 1},                               // NW and NE up
      {{1, 1, 0, 0}, 9, 0, 10, 1},
  };
  fixtures::TestMap map(10, 10);
  for (const Case& c : cases) {
    SetVertex(map, c.v);
    // 99 is no height used here, so a call that fails to write the level is noticed.
    int32_t level = 99;
    EXPECT_EQ(map->TerrainCornerCodeLive(5, 5, level), c.code) << c.v.own << c.v.n << c.v.nw << c.v.ne;
    EXPECT_EQ(level, c.lower);
    EXPECT_EQ(map->TerrainCornerCode4(5, 5, level), c.code4) << c.v.own << c.v.n << c.v.nw << c.v.ne;
    EXPECT_EQ(level, c.upper);
  }
  // Three different heights, 1, 2 and 3, cannot be split into lower and upper. Both codes are 0
  // and the level is left untouched, so a caller must have set it beforehand.
  SetVertex(map, {1, 2, 3, 1});
  int32_t level = 99;
  EXPECT_EQ(map->TerrainCornerCodeLive(5, 5, level), 0);
  EXPECT_EQ(map->TerrainCornerCode4(5, 5, level), 0);
  EXPECT_EQ(level, 99);
}

TEST(CornerCode, TheSeenCodeReadsRememberedHeightsUnderFog) {
  fixtures::TestMap map(10, 10);
  SetVertex(map, {1, 1, 1, 1});
  MapCell& north = map.Cell(5, 3);
  north.fogged = 1;
  // The live height stays 1 while the remembered one is 2. The seen code therefore finds N raised
  // and gives 8, and the live code still sees flat ground.
  north.rememberedTerrain.height = 2;
  int32_t level = 0;
  EXPECT_EQ(map->TerrainCornerCode(5, 5, level), 8);
  EXPECT_EQ(map->TerrainCornerCodeLive(5, 5, level), 0);
}

TEST(TerrainShade, LightsAndLimits) {
  EXPECT_FLOAT_EQ(cMapa::TerrainShade({0, 1, 0}), 0.7f);
  EXPECT_FLOAT_EQ(cMapa::TerrainShade({1, 0, 0}), 0.7f); // t = 0.5: treated as no normal
  // The expected shade is a rounded decimal, hence the tolerance. The next normal is not of unit
  // length and points another way, yet has the same shade.
  EXPECT_NEAR(cMapa::TerrainShade({0, 0, 1}), 0.0705573f, 1e-5);
  EXPECT_NEAR(cMapa::TerrainShade({-0.5f, 0, 0.5f}), 0.0705573f, 1e-5);
}

// Covers three cells in one pass: one of kind 10, one on plain ground, and one whose corners have
// three heights.
TEST(RecomputeTerrainShading, FullShadeForKindTenAndTheOwnLevelWhereThreeMeet) {
  fixtures::TestMap map(10, 10);
  SetVertex(map, {1, 2, 3, 1});
  map.Cell(2, 2).terrainType = 10;
  map->RecomputeTerrainShading();
  EXPECT_EQ(map.Cell(2, 2).terrain.shade, 255);
  // 0.7 of 255 is 178.5, stored as the whole number 178.
  EXPECT_EQ(map.Cell(3, 3).terrain.shade, 178); // no corner normals yet: a zero normal, shade 0.7
  EXPECT_EQ(map.Cell(5, 5).terrain.cornerCode, 0);
  // With three heights there is no common lower level, so the cell keeps its own height, 1.
  EXPECT_EQ(map.Cell(5, 5).terrain.baseLevel, 1);
}

TEST(AssignTerrainTransitions, TurnsFromVariantsAndThreeKindsClearVariants) {
  fixtures::TestMap map(8, 8);
  // Block (2, 0): corners (2, 0), (1, 1), (2, 1), (2, 2) with kinds 3, 5, 3, 3: rank 1 at corner 1
  // only, mask 2 (shape 2, rotation 3), whose turn comes from the variant bits of corner 1.
  map.Cell(2, 0).terrainType = 3;
  map.Cell(1, 1).terrainType = 5;
  map.Cell(2, 1).terrainType = 3;
  map.Cell(2, 2).terrainType = 3;
  map.Cell(1, 1).variant = 2;
  // Block (5, 2): corners (5, 2), (4, 3), (5, 3), (5, 4) with three kinds.
  map.Cell(5, 2).terrainType = 1;
  map.Cell(4, 3).terrainType = 2;
  map.Cell(5, 3).terrainType = 3;
  map.Cell(5, 4).terrainType = 1;
  // (5, 1) and (6, 4) are not corners of block (5, 2), but blocks overlap: (5, 1), (5, 2), (6, 2)
  // and (5, 3) form one, and (5, 3), (5, 4), (6, 4) and (5, 5) another. Clearing reaches them that
  // way, while (7, 7) lies apart and keeps its 3.
  for (auto [x, y] : {std::pair{5, 2}, {4, 3}, {5, 3}, {5, 4}, {5, 1}, {6, 4}, {7, 7}})
    map.Cell(x, y).variant = 3;
  map->AssignTerrainTransitions();
  EXPECT_EQ(map.Cell(2, 0).transitionTurn, 3);
  // The turn is taken from this variant without using it up.
  EXPECT_EQ(map.Cell(1, 1).variant, 2);
  for (auto [x, y] : {std::pair{5, 2}, {4, 3}, {5, 3}, {5, 4}, {5, 1}, {6, 4}})
    EXPECT_EQ(map.Cell(x, y).variant, 0) << x << "," << y;
  EXPECT_EQ(map.Cell(7, 7).variant, 3);
  EXPECT_EQ(map.Cell(5, 2).transitionTurn, 0);
  // The generator was seeded with 5.
  EXPECT_EQ(RuntimeRand(), static_cast<int32_t>(((5u * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(AssignWallPieces, BothWallSets) {
  // The four blocks start on even rows, where the corners 0 to 3 of block (x, y) are (x, y), (x -
  // 1, y + 1), (x, y + 1) and (x, y + 2). On an odd row the middle two would be (x, y + 1) and (x
  // + 1, y + 1).
  fixtures::TestMap map(8, 8);
  // Block (2, 0) walled all round with the first set: pattern 15, no pieces.
  for (auto [x, y] : {std::pair{2, 0}, {1, 1}, {2, 1}, {2, 2}})
    map.Cell(x, y).wallTexture = 1;
  // Block (5, 2): only corner 0, second set, variant 1.
  map.Cell(5, 2).wallTexture = 9;
  map.Cell(5, 2).variant = 1;
  // Block (2, 4): corners 0 and 1, first set: pieces 7 and 8.
  map.Cell(2, 4).wallTexture = 2;
  map.Cell(1, 5).wallTexture = 3;
  // Block (4, 4): corners 0, 1 and 2 of the second set: pieces 23 and 24, corner 3 gets 9.
  map.Cell(4, 4).wallTexture = 10;
  map.Cell(3, 5).wallTexture = 10;
  map.Cell(4, 5).wallTexture = 10;
  map->AssignWallPieces();
  for (auto [x, y] : {std::pair{2, 0}, {1, 1}, {2, 1}, {2, 2}}) {
    EXPECT_EQ(map.Cell(x, y).wallShape, 0);
    EXPECT_EQ(map.Cell(x, y).wallCorners, 15);
  }
  EXPECT_EQ(map.Cell(5, 2).wallShape, 4 | 0x20);
  EXPECT_EQ(map.Cell(5, 2).wallCorners, 9);
  // (4, 3) is corner 1 of block (5, 2) and has no wall, so it gets no corner value.
  EXPECT_EQ(map.Cell(4, 3).wallCorners, 0);
  EXPECT_EQ(map.Cell(2, 4).wallShape, 7);
  EXPECT_EQ(map.Cell(1, 5).wallShape, 8);
  EXPECT_EQ(map.Cell(2, 5).wallCorners, 0);
  // The pieces of a block with three walled corners go on corners 1 and 2, whereas the two-corner
  // block above has them on corners 0 and 1.
  EXPECT_EQ(map.Cell(3, 5).wallShape, 23);
  EXPECT_EQ(map.Cell(4, 5).wallShape, 24);
  EXPECT_EQ(map.Cell(4, 6).wallCorners, 9);
}

// Starts each test on level ground at height 3. Walls, definitions, shots and map services live in
// globals that outlast the fixture, so whatever SetUp or a test changes there has to be put back
// in TearDown.
struct HeightTest : testing::Test {
  fixtures::TestMap map{12, 12};
  void SetUp() override {
    // Things hit around a changed cell start shots, whose timers need the start-up's callbacks.
    RegisterGameTimerCallbacks(gGame.Timers);
    // With walls on the map no height may change, so the flag must be off for the other tests; the
    // test with walls turns it on again itself.
    gWorld.mapHasWalls = 0;
    for (int x = 0; x < 12; ++x)
      for (int y = 0; y < 12; ++y)
        map.Cell(x, y).terrain.height = 3;
    // Ids 50 and 51 serve as a tree and a gate in the test with walls. Their kinds must be set
    // before a hit looks at them.
    gWorld.objekty.definitions[50].kind = 1;
    gWorld.objekty.definitions[51].kind = 4;
  }
  void TearDown() override {
    // The shots of the things hit end with the test.
    gWorld.shots.RemoveAll();
    gWorld.mapHasWalls = 1;
    gMapServices = MapServices();
    gWorld.objekty.definitions[50].kind = 0;
    gWorld.objekty.definitions[51].kind = 0;
  }
};

TEST_F(HeightTest, AChangeIsLimitedToOneLevelAndRecomputesTheNeighbours) {
  map.Cell(6, 3).rememberedTerrain.height = 3; // NE of (6, 4) on an even row is (6, 3)
  // Set beforehand so that its reset to 0 by the height change can be seen.
  ViewUnchangedFlag = 1;
  // Height 7 is asked for from 3, and one call moves a single level, giving 4.
  EXPECT_TRUE(map->ApplyHeightToCell(6, 4, 7, true, true, 0));
  EXPECT_EQ(map.Cell(6, 4).terrain.height, 4);
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  int32_t level = 0;
  EXPECT_EQ(map.Cell(6, 4).terrain.cornerCode, map->TerrainCornerCodeLive(6, 4, level));
  // The cell is now at 4 while N, NW and NE are still at 3, so just its own corner is up, which is
  // bit 1.
  EXPECT_EQ(map.Cell(6, 4).terrain.cornerCode, 1);
  EXPECT_EQ(map.Cell(6, 4).rememberedTerrain.height, 4);
  // Asking for the height the cell already has changes nothing and is reported as false.
  EXPECT_FALSE(map->ApplyHeightToCell(6, 4, 4, false, true, 0));
  // The view position was marked with -999 in the global world, so it is put back for later tests.
  gWorld.cachedViewPosition[0] = 0;
}

TEST_F(HeightTest, WaterTakesTheHeightWholeAndSteepNeighboursForbidIt) {
  map.Cell(6, 4).terrainType = 13;
  // On land 7 would have been cut down to 4. Here it is not, and a jump from neighbours at 3 is
  // refused outright; 4 differs by one level and is accepted.
  EXPECT_FALSE(map->ApplyHeightToCell(6, 4, 7, false, true, 0));
  EXPECT_EQ(map.Cell(6, 4).terrain.height, 3);
  EXPECT_TRUE(map->ApplyHeightToCell(6, 4, 4, false, false, 0));
  // The live code would now be 1. The stored one keeps its old value until somebody recomputes it.
  EXPECT_EQ(map.Cell(6, 4).terrain.cornerCode, 0); // no recompute asked
}

TEST_F(HeightTest, OnAMapWithWallsNoHeightChangesButThingsAroundAreHit) {
  gWorld.mapHasWalls = 1;
  map.Cell(6, 3).contents.thing = 50; // a tree NE
  map.Cell(7, 4).contents.thing = 51; // a gate E
  map.Cell(7, 4).contents.thingHitPoints = 40;
  map.Cell(6, 6).contents.thing = 176; // a container S, with no outcome allowed
  // False speaks of the height alone: the call still hits the neighbours, as the checks below
  // show.
  EXPECT_FALSE(map->ApplyHeightToCell(6, 4, 0, false, true, 0));
  EXPECT_EQ(map.Cell(6, 4).terrain.height, 3);
  // The felled tree may become any of the six ids from 122 to 127, so a range is tested.
  EXPECT_GE(map.Cell(6, 3).contents.thing, 122); // felled
  EXPECT_LE(map.Cell(6, 3).contents.thing, 127);
  EXPECT_EQ(map.Cell(7, 4).contents.thingHitPoints, 39); // damage 0 counts as 1
  EXPECT_EQ(map.Cell(6, 6).contents.thing, 0);
}

TEST_F(HeightTest, ACircleRaisesItsCellsByOneLevel) {
  map->ForEachCellInCircle(6, 6, 7, 1, 0);
  // (5, 7) is the SW neighbour of the centre, which lies on an even row, and rises with it from 3
  // to 4. (6, 8), straight S, is outside the circle.
  EXPECT_EQ(map.Cell(5, 7).terrain.height, 4);
  EXPECT_EQ(map.Cell(6, 6).terrain.height, 4);
  EXPECT_EQ(map.Cell(6, 8).terrain.height, 3);
}

} // namespace

namespace {

// Reloads twice: first with files for two of the wanted names, then with the choice switched off.
TEST(ReloadTerrainExTextures, TakesTheFilesThatExistAndDropsChangedTextures) {
  fixtures::TempDirectory dir;
  dir.MakeDirectory("PICTURES");
  dir.MakeDirectory("PICTURES/terains");
  dir.WriteFile("PICTURES/terains/Poust_ex_1.dds", "x");
  dir.WriteFile("PICTURES/terains/Poust_ex_2.dds", "x");
  fixtures::TestMap map(4, 4);
  // Choices 1 and 12 are given the same name and flag, yet only set 1 is expected to load; the
  // flag of set 12 stays 0.
  map->terrainChoices[1] = {"Poust", true};
  map->terrainChoices[12] = {"Poust", true};
  sTerrainLargeSet& set = gWorld.terrainTextures.largeSets[1];
  // Made under the very name the reload will want for slot 0, so the same pointer must still be
  // there afterwards.
  cTexture* kept = CreateTerrainTexture("PICTURES/terains/Poust_ex_1.dds", 256);
  set.large[0] = kept;
  // Slot 2 holds a texture of another name, and there is no third Poust file to replace it, so the
  // slot must end up empty.
  set.large[2] = CreateTerrainTexture("PICTURES/terains/Old_ex_3.dds", 256);
  map->ReloadTerrainExTextures();
  EXPECT_EQ(set.flag, 1);
  EXPECT_EQ(set.large[0], kept) << "same name: kept";
  ASSERT_NE(set.large[1], nullptr);
  EXPECT_EQ(set.large[1]->fileName, "PICTURES/terains/Poust_ex_2.dds");
  EXPECT_EQ(set.large[1]->tileWidthOverride, 256);
  EXPECT_EQ(set.large[2], nullptr) << "a changed name without a file";
  EXPECT_FALSE(gDisplay.OwnsTexture(set.large[2]));
  // Counts the slots that hold a texture: the kept one and the newly loaded one.
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(gWorld.terrainTextures.largeSets[12].flag, 0);
  map->terrainChoices[1] = {"Snih", false};
  map->ReloadTerrainExTextures();
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.large[0], nullptr);
  // The display has given the texture up, so the old pointer serves here as an address to ask
  // about and is not read through.
  EXPECT_FALSE(gDisplay.OwnsTexture(kept));
  // The textures are released before the tables are overwritten; assigning fresh tables first
  // would lose the pointers to them.
  gWorld.terrainTextures.Release();
  gWorld.terrainTextures = cTerrainTextures();
}

} // namespace
