// Upgrades, perks, influences and restorations: the column orders, times, bytes, defaults, the
// icon replacement and which rows expose script members.
#include "Kelmarod/upgrade.h"

#include "ruletabletest.h"

namespace {

using UpgradeTest = RuleTableTest;

// Doba is multiplied by 60 on loading (3 becomes 180), but BDoba_Zivo keeps its 4. No column sets
// the counter, which starts with both halves at 16383. The only row has Id 2 and is found at index
// 2, so upgrades are placed by Id.
TEST_F(UpgradeTest, UpgradeColumns) {
  tables.upgrades.AddRow({{"Id", "2"},
                          {"Doba", "3"},
                          {"Cena", "50"},
                          {"Id_Class", "8"},
                          {"bUtoC", "2"},
                          {"pObrC_stre", "15"},
                          {"BDoba_Zivo", "4"},
                          {"Id_Perk", "6"},
                          {"NoVisible", "T"},
                          {"tag", "3"},
                          {"Ikon_File", "up.bmp"}});
  Load();
  cUpgradeType& row = *game->UpgradeTypes[2];
  EXPECT_EQ(row.Doba, 180);
  EXPECT_EQ(row.ResettableCounter.current, 16383u);
  EXPECT_EQ(row.ResettableCounter.initial, 16383u);
  EXPECT_EQ(row.BDoba_Zivo, 4);
  EXPECT_EQ(row.pObrC_stre, 15);
  EXPECT_EQ(row.Id_Perk, 6);
  EXPECT_EQ(row.NoVisible, 1);
  EXPECT_EQ(row.IkonFile, "up.bmp");
  // Members may be named unlike their columns: Type reads Id_Class, and bUtocneCislo reads bUtoC.
  EXPECT_EQ(MemberInt(row, MemberId("Type")), 8);
  EXPECT_EQ(MemberInt(row, MemberId("bUtocneCislo")), 2);
  EXPECT_EQ(MemberInt(row, MemberId("Cena")), 50);
  EXPECT_EQ(MemberInt(row, MemberId("tag")), 3);
}

// Neither row gives cena_bodu, yet the first ends with 0 and the second with 3, so the default is
// not the same for all rows. Perks are placed by row order from 1: the row with Id 3 is found at
// index 2.
TEST_F(UpgradeTest, PerkColumnsAndTheDefaultPointCost) {
  tables.perks
      .AddRow({{"Id", "1"},
               {"pUtoC_Unde", "5"},
               {"pObrC_Stre", "6"},
               {"bObrC_Stre", "7"},
               {"Only_one", "T"},
               {"not_shots", "T"},
               {"Uroven", "2"}})
      .AddRow({{"Id", "3"}});
  Load();
  cPerkType& perk = *game->PerkTypes[1];
  EXPECT_EQ(perk.pUtoC_Unde, 5);
  EXPECT_EQ(perk.pObrC_Stre, 6);
  EXPECT_EQ(perk.bObrC_Stre, 7);
  EXPECT_EQ(perk.Only_one, 1);
  EXPECT_EQ(perk.not_shots, 1);
  EXPECT_EQ(perk.cena_bodu, 0);
  EXPECT_EQ(game->PerkTypes[2]->cena_bodu, 3);
  EXPECT_EQ(MemberInt(perk, MemberId("NotForShotUnit")), 1);
  // The similar columns pObrC_Stre and bObrC_Stre hold 6 and 7, so a member bound to the wrong one
  // would show here.
  EXPECT_EQ(MemberInt(perk, MemberId("pObraneCisloStrel")), 6);
  EXPECT_EQ(MemberInt(perk, MemberId("Uroven")), 2);
}

// The two b times are multiplied by 60 (2 becomes 120, 3 becomes 180), while pDoba_Zivo stays 2.
// Colours are cut to one byte, not limited to 255: 300 - 256 = 44.
TEST_F(UpgradeTest, InfluenceTimesAndColours) {
  tables.influences.AddRow({{"Id", "1"},
                            {"bDoba_Zivo", "2"},
                            {"bDoba_Many", "3"},
                            {"pDoba_Zivo", "2"},
                            {"Color_R", "300"},
                            {"Color_G", "7"},
                            {"Detector", "T"},
                            {"use_enemy", "T"}});
  Load();
  cVlivType& influence = *game->VlivTypes[1];
  EXPECT_EQ(influence.bDoba_Zivo, 120);
  EXPECT_EQ(influence.bDoba_Many, 180);
  EXPECT_EQ(influence.pDoba_Zivo, 2);
  EXPECT_EQ(influence.Color_R, 44);
  EXPECT_EQ(influence.Color_G, 7);
  EXPECT_EQ(influence.Detector, 1);
  EXPECT_EQ(influence.use_enemy, 1);
  EXPECT_TRUE(influence.members.empty());
}

// Only the spelling with a backslash before the file name is replaced; the same path with a
// forward slash stays as it is. Doba is kept unscaled at 4, unlike an upgrade's.
TEST_F(UpgradeTest, RestorationIconReplacementAndNoMembers) {
  tables.restorations.AddRow({{"Id", "1"}, {"Ikon_File", "../script/ikony\\tezba-zelezo.bmp"}, {"Doba", "4"}})
      .AddRow({{"Id", "2"}, {"Ikon_File", "../script/ikony/tezba-zelezo.bmp"}, {"Auto_Run", "T"}});
  Load();
  EXPECT_EQ(game->RestoreTypes[1]->IkonFile, "../script/ikony\\zelezo.bmp");
  EXPECT_EQ(game->RestoreTypes[1]->Doba, 4);
  EXPECT_EQ(game->RestoreTypes[2]->IkonFile, "../script/ikony/tezba-zelezo.bmp");
  EXPECT_EQ(game->RestoreTypes[2]->Auto_Run, 1);
  EXPECT_TRUE(game->RestoreTypes[1]->members.empty());
  // Two rows give a count of 3, because index 0 is counted though the rows start at 1.
  EXPECT_EQ(game->RestoreTypeCount, 3);
}

} // namespace
