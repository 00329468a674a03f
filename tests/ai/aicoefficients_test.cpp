// The computer player's coefficient tables as the game tables load them: the attack table from
// a complete, a partial and a hostile pair of files, read through the interpolation over the
// distance, and the building table with the weight its types hand to their required types.
#include "ai/aicoefficients.h"

#include "Kelmarod/ruletabletest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aicoefficients_tests {

namespace {

// The game tables loaded into the game object that the interpolation reads.
class AiCoefficientsTest : public RuleTableTest {
protected:
  void TearDown() override {
    gGame.FreeTables();
    RuleTableTest::TearDown();
  }
  void LoadIntoTheGame() {
    tables.Write();
    LoadAllGameTables(gGame);
  }
  // A cell of the attack file, its six values in hundredths.
  void Cell(int32_t attacker, int32_t defender, const std::vector<std::string>& values) {
    tables.distanceCoefficients.AddRow({{"TYPUTOCNIK", std::to_string(attacker)},
                                        {"TYPOBRANCE", std::to_string(defender)},
                                        {"DNEAR", values[0]},
                                        {"DMIDDLE", values[1]},
                                        {"DFAR", values[2]},
                                        {"PNEAR", values[3]},
                                        {"PMIDDLE", values[4]},
                                        {"PFAR", values[5]}});
  }
};

TEST_F(AiCoefficientsTest, TheCompleteTableInterpolatesOverTheThreeRanges) {
  // 35 cells: near a + 1, middle a + 2, far a + 4 (D) and half of it (P), a the attacker row.
  for (int32_t a = 0; a < 5; ++a) {
    for (int32_t d = 0; d < 7; ++d)
      Cell(a, d, {std::to_string(100 * (a + 1)), std::to_string(100 * (a + 2)), std::to_string(100 * (a + 4)),
                  std::to_string(50 * (a + 1)), std::to_string(50 * (a + 2)), std::to_string(50 * (a + 4))});
    tables.defenceCoefficients.AddRow({{"TYPUTOCNIK", std::to_string(a)}, {"IGNORESDEF", a == 3 ? "T" : "F"}});
  }
  LoadIntoTheGame();
  struct Case {
    float x;
    int32_t kind;
    float expected;
  };
  // Row 1: near 2, middle 3, far 5 (D); 1, 1.5, 2.5 (P).
  for (const Case& c : std::vector<Case>{{0.0f, 0, 2.0f},
                                         {0.3f, 0, 3.0f},
                                         {0.6f, 0, 5.0f},
                                         {1.0f, 0, 0.0f},
                                         {0.15f, 0, 2.5f},
                                         {0.45f, 0, 4.0f},
                                         {0.8f, 0, 2.5f},
                                         {0.3f, 1, 1.5f},
                                         {0.6f, 1, 2.5f},
                                         {0.3f, 2, 1.0f},
                                         {0.9f, 7, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.x << " kind " << c.kind);
    if (c.x == 0.3f || c.x == 0.6f || c.x == 0.0f)
      EXPECT_EQ(InterpolateAiCoefficient(c.x, 1, 4, c.kind), c.expected) << "exactly";
    else
      EXPECT_NEAR(InterpolateAiCoefficient(c.x, 1, 4, c.kind), c.expected, 1e-5f);
  }
  EXPECT_EQ(gGame.AttackCoefficients[3].IgnoresDefence, 1);
  EXPECT_EQ(gGame.AttackCoefficients[2].IgnoresDefence, 0);
  // A cell outside the table gives 1.0.
  EXPECT_EQ(InterpolateAiCoefficient(0.5f, 5, 0, 0), 1.0f);
  EXPECT_EQ(InterpolateAiCoefficient(0.5f, 0, 7, 1), 1.0f);
}

TEST_F(AiCoefficientsTest, PartialAndHostileFilesKeepTheDefaults) {
  // Partial: columns 5 and 6 are never set and interpolate between zeros; hostile rows address
  // no cell.
  Cell(2, 0, {"300", "300", "300", "300", "300", "300"});
  Cell(9, 1, {"700", "700", "700", "700", "700", "700"});
  Cell(1, -1, {"700", "700", "700", "700", "700", "700"});
  tables.defenceCoefficients.AddRow({{"TYPUTOCNIK", "9"}, {"IGNORESDEF", "T"}});
  LoadIntoTheGame();
  EXPECT_EQ(InterpolateAiCoefficient(0.45f, 2, 0, 0), 3.0f);
  for (int32_t row = 0; row < 5; ++row)
    for (int32_t column : {5, 6}) {
      EXPECT_EQ(InterpolateAiCoefficient(0.45f, row, column, 0), 0.0f);
      EXPECT_EQ(InterpolateAiCoefficient(0.1f, row, column, 1), 0.0f);
    }
  EXPECT_EQ(InterpolateAiCoefficient(0.3f, 4, 1, 0), 1.0f) << "the default of columns 0 to 4";
  EXPECT_EQ(InterpolateAiCoefficient(0.45f, 1, 0, 0), 1.0f);
}

TEST_F(AiCoefficientsTest, RequiredTypesInheritTheWeightOfTheirBitsInTableOrder) {
  for (int32_t race = 1; race <= 4; ++race)
    tables.races.AddRow({{"Id", std::to_string(race)}, {"Name", "race" + std::to_string(race)}});
  // Race 2: type 3 (bit 0, 10.0) requires type 4 (bit 9, 8.0); type 5 (bit 9, raised to 9.0 by
  // then) requires type 6 (bit 10, 4.8).
  const auto building = [&](int32_t id, int32_t race, uint32_t tag, int32_t required) {
    tables.buildings.AddRow({{"Id", std::to_string(id)},
                             {"Id_Race", std::to_string(race)},
                             {"tag", std::to_string(tag)},
                             {"Id_B_ex1", std::to_string(required)}});
  };
  building(3, 2, 1u << 0, 4);
  building(4, 2, 1u << 9, 0);
  building(5, 2, 1u << 9, 6);
  building(6, 2, 1u << 10, 0);
  Load();
  const auto pair = [](int32_t race, int32_t bit) {
    const AiBuildingCoefficient& c = gAiBuildingCoefficients[race][bit];
    return std::vector<float>{c.low, c.high};
  };
  EXPECT_EQ(pair(1, 0), (std::vector<float>{10.0f, 10.0f}));
  EXPECT_EQ(pair(1, 5), (std::vector<float>{0.1f, 1.0f}));
  EXPECT_EQ(pair(1, 12), (std::vector<float>{2.0f, 7.8f}));
  EXPECT_EQ(pair(4, 21), (std::vector<float>{0.5f, 2.0f})) << "copied to the other races";
  EXPECT_EQ(pair(2, 9), (std::vector<float>{9.0f, 9.0f}));
  EXPECT_EQ(pair(2, 10), (std::vector<float>{(9.0f + 0.95f) * 0.5f, (4.8f + 9.0f) * 0.5f}))
      << "a later type sees the raised pair";
  EXPECT_EQ(pair(1, 9), (std::vector<float>{8.0f, 8.0f})) << "other races keep theirs";
  EXPECT_EQ(pair(3, 10), (std::vector<float>{0.95f, 4.8f}));
}

} // namespace

} // namespace aicoefficients_tests
