// Experience levels and attack coefficients: sizing by the largest level, hundredths, defaults,
// the defence flag and out-of-range rows.
#include "Kelmarod/experience.h"

#include "ruletabletest.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

using ExperienceTest = RuleTableTest;

// The table is sized by the largest level, not by the number of rows: a row for level 10 gives 11
// entries, 0 to 10. Levels without a row read as zero, and the negative level is logged and
// dropped without spoiling the other rows.
TEST_F(ExperienceTest, LevelsBySizeAndGaps) {
  tables.experience.AddRow({{"Level", "10"}, {"Zkusenost", "900"}, {"Body", "3"}})
      .AddRow({{"Level", "1"}, {"Zkusenost", "50"}, {"Body", "1"}})
      .AddRow({{"Level", "-2"}, {"Zkusenost", "7"}});
  Load();
  ASSERT_EQ(ExperienceLevels.size(), 11u);
  EXPECT_EQ(ExperienceLevels[10].Zkusenost, 900);
  EXPECT_EQ(ExperienceLevels[10].Body, 3);
  EXPECT_EQ(ExperienceLevels[1].Zkusenost, 50);
  EXPECT_EQ(ExperienceLevels[5].Zkusenost, 0);
  EXPECT_EQ(ExperienceLevels[5].Body, 0);
  EXPECT_THAT(Log(), HasSubstr("exper.dbf index mimo rozsah Level -2"));
  // Freeing the tables frees the levels with them: soldiers of a later game without tables gain
  // no level by them.
  game->FreeTables();
  // ExperienceLevels is a global and not a member of the game, so it would outlive the game's
  // tables if FreeTables did not empty it.
  EXPECT_TRUE(ExperienceLevels.empty());
}

// The samples lie on both sides of defender row 5: rows 0 and 4 start at 1.0, rows 5 and 6 at 0.0,
// in D and P alike.
TEST_F(ExperienceTest, CoefficientDefaultsWithoutRows) {
  Load();
  for (const sAttackCoefficients& record : game->AttackCoefficients) {
    EXPECT_FLOAT_EQ(record.D[4][2], 1.0f);
    EXPECT_FLOAT_EQ(record.P[0][0], 1.0f);
    EXPECT_FLOAT_EQ(record.D[5][0], 0.0f);
    EXPECT_FLOAT_EQ(record.P[6][1], 0.0f);
    EXPECT_EQ(record.IgnoresDefence, 0);
  }
}

// The first index of D and P is TYPOBRANCE and the second the distance: near 0, middle 1, far 2.
// DNEAR 150 thus becomes D[6][0] = 1.5 and PMIDDLE 20 becomes P[6][1] = 0.2.
TEST_F(ExperienceTest, CoefficientRowsInHundredths) {
  tables.distanceCoefficients
      .AddRow({{"TYPUTOCNIK", "2"}, {"TYPOBRANCE", "6"}, {"DNEAR", "150"}, {"DFAR", "5"}, {"PMIDDLE", "20"}})
      .AddRow({{"TYPUTOCNIK", "1"}, {"TYPOBRANCE", "3"}, {"DNEAR", "40"}})
      .AddRow({{"TYPUTOCNIK", "1"}, {"TYPOBRANCE", "3"}, {"DNEAR", "60"}})
      .AddRow({{"TYPUTOCNIK", "5"}, {"TYPOBRANCE", "0"}, {"DNEAR", "60"}})
      .AddRow({{"TYPUTOCNIK", "0"}, {"TYPOBRANCE", "7"}, {"DNEAR", "60"}});
  tables.defenceCoefficients.AddRow({{"TYPUTOCNIK", "3"}, {"IGNORESDEF", "T"}})
      .AddRow({{"TYPUTOCNIK", "9"}, {"IGNORESDEF", "T"}});
  Load();
  const sAttackCoefficients& two = game->AttackCoefficients[2];
  EXPECT_FLOAT_EQ(two.D[6][0], 1.5f);
  EXPECT_FLOAT_EQ(two.D[6][1], 0.0f);
  EXPECT_FLOAT_EQ(two.D[6][2], 0.05f);
  EXPECT_FLOAT_EQ(two.P[6][1], 0.2f);
  // Two rows name the pair 1 and 3, and the later one wins: 60 gives 0.6, neither the first row's
  // 0.4 nor a sum.
  EXPECT_FLOAT_EQ(game->AttackCoefficients[1].D[3][0], 0.6f);
  EXPECT_EQ(game->AttackCoefficients[3].IgnoresDefence, 1);
  EXPECT_EQ(game->AttackCoefficients[2].IgnoresDefence, 0);
  std::string log = Log();
  // Attacker 5 and defender 7 are the first values past the end of their ranges, while defender 6
  // above was still accepted.
  EXPECT_THAT(log, HasSubstr("AIDPCOEF.dbf index mimo rozsah TYPUTOCNIK 5"));
  EXPECT_THAT(log, HasSubstr("AIDPCOEF.dbf index mimo rozsah TYPOBRANCE 7"));
  EXPECT_THAT(log, HasSubstr("AITCOEF.dbf index mimo rozsah TYPUTOCNIK 9"));
}

} // namespace
