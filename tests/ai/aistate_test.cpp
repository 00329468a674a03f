#include "ai/aistate.h"

#include "fixtures/aiworld.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fixtures::AiWorld;

// The ticks on which a step of the period fires, with the counter running from start for n
// ticks (wrapping).
std::vector<uint32_t> FiringOffsets(uint32_t start, uint32_t stamp, uint32_t period, uint32_t n) {
  std::vector<uint32_t> fired;
  for (uint32_t i = 1; i <= n; ++i)
    if (AiIntervalElapsed(start + i, stamp, period))
      fired.push_back(i);
  return fired;
}

TEST(AiIntervalElapsed, FiresEveryPeriodPlusOneTicksAndAtOnceAfterTheWrap) {
  const std::vector<uint32_t> expected = {6, 12, 18, 24, 30};
  EXPECT_EQ(FiringOffsets(0, 0, 5, 30), expected);
  // A counter that wraps to 0 reads as one that went back below the stamp: the step fires at
  // once and keeps its beat from there.
  EXPECT_EQ(FiringOffsets(0xFFFFFFF0u, 0xFFFFFFF0u, 5, 30), (std::vector<uint32_t>{6, 12, 16, 22, 28}));
  const std::vector<uint32_t> every41 = {41, 82};
  EXPECT_EQ(FiringOffsets(0, 0, 40, 100), every41);
}

TEST(AiIntervalElapsed, AStampAheadOfTheCounterFiresAtOnceAndTakesTheCounter) {
  uint32_t stamp = 5000;
  EXPECT_TRUE(AiIntervalElapsed(120, stamp, 9000));
  EXPECT_EQ(stamp, 120u);
  EXPECT_FALSE(AiIntervalElapsed(121, stamp, 9000));
  // At the stamp itself nothing is due.
  stamp = 77;
  EXPECT_FALSE(AiIntervalElapsed(77, stamp, 0));
  EXPECT_EQ(stamp, 77u);
}

TEST(AiBlocks, ClampIntoTheirGrids) {
  struct Case {
    int32_t cell, block8, block16, block4;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{15, 1, 0, 3}, Case{511, 63, 31, 127}, Case{512, 63, 31, 127},
                        Case{516, 63, 31, 127}, Case{-3, 0, 0, 0}}) {
    EXPECT_EQ(AiBlock8(c.cell), c.block8) << c.cell;
    EXPECT_EQ(AiBlock16(c.cell), c.block16) << c.cell;
    EXPECT_EQ(AiBlock4(c.cell), c.block4) << c.cell;
  }
}

TEST(AiBuildingTests, SpecialTypesAndStockedType89) {
  AiWorld world;
  world.Player(1);
  world.Town(1, 1);
  struct Case {
    int32_t type, stock;
    bool alive, special, stocked;
  };
  int32_t slot = 1;
  for (const Case& c :
       {Case{156, 0, true, true, false}, Case{157, 0, true, true, false}, Case{158, 0, true, true, false},
        Case{171, 0, true, true, false}, Case{171, 0, false, false, false}, Case{155, 0, true, false, false},
        Case{89, 1, true, false, true}, Case{89, 0, true, false, false}, Case{89, 5, false, false, false}}) {
    cUnit& unit = world.Building(slot++, 20, 20, 1, c.type);
    unit.building->rawMaterial = c.stock;
    if (!c.alive)
      unit.flags = 0;
    EXPECT_EQ(IsSpecialBuildingType(&unit), c.special) << c.type;
    EXPECT_EQ(IsBuildingType89Stocked(&unit), c.stocked) << c.type << " " << c.stock;
  }
  cUnit& soldier = world.Soldier(slot, 20, 20, 1);
  EXPECT_FALSE(IsSpecialBuildingType(&soldier));
  EXPECT_FALSE(IsBuildingType89Stocked(nullptr));
}

TEST(AiCountGrids, CountGroundSoldiersAndManaHoldersPerOwnerAndBlock) {
  AiWorld world(512, 517);
  world.Player(2);
  world.map.DefinePersonType(3, /*flies=*/true);
  world.Soldier(1, 20, 30, 2);                                          // block (2, 3), no mana
  world.Soldier(2, 23, 31, 2).soldier->CurrentProps.properties[10] = 5; // same blocks, mana 5
  cUnit& draining = world.Soldier(3, 40, 40, 2);
  draining.soldier->CurrentProps.properties[10] = 1;
  draining.soldier->CurrentProps.properties[11] = -1;                      // a draining pool counts
  world.Soldier(4, 40, 40, 2).soldier->CurrentProps.properties[10] = 4;    // too little, not draining
  world.Soldier(5, 20, 30, 2, 3).soldier->CurrentProps.properties[10] = 9; // a flyer: nowhere
  world.Soldier(6, 100, 512, 2);                                           // row 512 lies past the grid
  world.Soldier(7, 20, 30, 2).flags = 0;                                   // dead
  AiUnitCountGrid[5][0][0] = 9;                                            // cleared first

  RebuildAiCountGrids();
  EXPECT_EQ(AiUnitCountGrid[2][3][2], 2);
  EXPECT_EQ(AiUnitCountGrid[2][5][5], 2);
  EXPECT_EQ(AiUnitCountGrid[2][63][12], 0);
  EXPECT_EQ(AiUnitCountGrid[5][0][0], 0);
  EXPECT_EQ(AiManaCountGrid[2][1][1], 1);
  EXPECT_EQ(AiManaCountGrid[2][2][2], 1);
  uint32_t total = 0;
  for (auto& player : AiUnitCountGrid)
    for (auto& row : player)
      for (uint16_t n : row)
        total += n;
  EXPECT_EQ(total, 4u);
}

TEST(AiInfluenceGrid, MarksArmedUnitsOfPlayersOneToEightWithinThreeBlocks) {
  AiWorld world(512, 517);
  for (int32_t slot : {1, 8, 9})
    world.Player(slot);
  world.Town(1, 3);
  world.Town(2, 0);
  cBuildingType& tower = world.map.DefineBuildingType(5, nullptr);
  tower.tag = 0x800;
  world.Soldier(1, 80, 80, 1).soldier->CurrentProps.properties[0] = 3;   // armed, block (10, 10)
  world.Soldier(2, 0, 0, 8).soldier->CurrentProps.properties[17] = 1;    // armed, at the corner
  world.Soldier(3, 200, 200, 9).soldier->CurrentProps.properties[0] = 3; // player 9: no bit
  world.Soldier(4, 300, 300, 1);                                         // unarmed
  world.Building(5, 511, 516, 1, 5);                                     // player 3's tower, clipped
  world.Building(6, 200, 100, 2, 5);                                     // a town without a player
  AiInfluenceGrid[30][30] = 0xFF;

  RebuildAiInfluenceGrid();
  EXPECT_EQ(AiInfluenceGrid[10][10], 1);
  EXPECT_EQ(AiInfluenceGrid[7][13], 1);
  EXPECT_EQ(AiInfluenceGrid[6][10], 0);
  EXPECT_EQ(AiInfluenceGrid[10][14], 0);
  EXPECT_EQ(AiInfluenceGrid[0][0], 0x80);
  EXPECT_EQ(AiInfluenceGrid[3][3], 0x80);
  EXPECT_EQ(AiInfluenceGrid[25][25], 0);
  EXPECT_EQ(AiInfluenceGrid[37][37], 0);
  EXPECT_EQ(AiInfluenceGrid[63][63], 0x04);
  EXPECT_EQ(AiInfluenceGrid[61][60], 0x04);
  EXPECT_EQ(AiInfluenceGrid[12][25], 0);
  EXPECT_EQ(AiInfluenceGrid[30][30], 0);
}

TEST(AiResourceGrid, ResourceThingsTreesAndNegativeIndexes) {
  AiWorld world(64, 64);
  world.map.Define(40, 1, false);  // a tree that may be felled
  world.map.Define(130, 1, false); // a definition that resource thing 130 shares its id with
  world.map.Define(41, 0, false);
  auto put = [&](int32_t x, int32_t y, int16_t thing) { world.map.Cell(x, y).contents.thing = thing; };
  put(8, 12, 129); // block (2, 3): a resource, then a tree
  put(9, 13, 40);
  put(12, 12, 40); // block (3, 3): a tree, then a resource
  put(13, 12, 134);
  put(16, 12, 131);  // block (4, 3): a resource only
  put(20, 12, -130); // block (5, 3): a part cell of thing 130, judged by that definition: a tree
  put(24, 12, -41);  // block (6, 3): not a tree
  put(28, 12, 135);  // block (7, 3): past the resource things, no definition
  put(8, 11, 129);   // row 11 is not scanned
  put(55, 20, 129);  // column 55 = width - 9 is
  put(56, 20, 40);   // column 56 is not
  AiResourceGrid[0][0] = 2;

  RebuildAiResourceGrid();
  EXPECT_EQ(AiResourceGrid[3][2], 2);
  EXPECT_EQ(AiResourceGrid[3][3], 2);
  EXPECT_EQ(AiResourceGrid[3][4], 1);
  EXPECT_EQ(AiResourceGrid[3][5], 2);
  EXPECT_EQ(AiResourceGrid[3][6], 0);
  EXPECT_EQ(AiResourceGrid[3][7], 0);
  EXPECT_EQ(AiResourceGrid[2][2], 0);
  EXPECT_EQ(AiResourceGrid[5][13], 1);
  EXPECT_EQ(AiResourceGrid[5][14], 0);
  EXPECT_EQ(AiResourceGrid[0][0], 0);
}

TEST(AiStamps, SaveInTheirOrderAndALoadClearsTheCountingGrids) {
  AiScanStamp = 1, AiGroupStamp = 2, AiGridDecayStamp = 3, AiTypeDecayStamp = 4, AiClusterStamp = 5,
  AiCountStamp = 6, AiScanPassCounter = 7;
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([](SerialArchive& archive) { SerializeAiStamps(archive); });
  std::string expected;
  for (uint32_t i = 1; i <= 7; ++i)
    expected += fixtures::U32(i);
  EXPECT_EQ(bytes, expected);

  ResetAiStateForMapStart();
  EXPECT_EQ(AiScanStamp + AiCountStamp, 0u);
  EXPECT_EQ(AiScanPassCounter, 55u);
  AiUnitCountGrid[3][4][5] = 1;
  AiManaCountGrid[3][4][5] = 1;
  EXPECT_EQ(runner.Load(bytes, {}, [](SerialArchive& archive) { SerializeAiStamps(archive); }), 1);
  EXPECT_EQ(AiGroupStamp, 2u);
  EXPECT_EQ(AiCountStamp, 6u);
  EXPECT_EQ(AiScanPassCounter, 7u);
  EXPECT_EQ(AiUnitCountGrid[3][4][5], 0);
  EXPECT_EQ(AiManaCountGrid[3][4][5], 0);
  ResetAiStampsForUnload();
  EXPECT_EQ(AiScanStamp + AiGroupStamp + AiGridDecayStamp + AiTypeDecayStamp + AiClusterStamp + AiCountStamp,
            0u);
}

} // namespace
