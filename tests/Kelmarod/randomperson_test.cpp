// The random person type of a race on a table of our own, with the seeded run-time generator:
// which rows can be chosen, every one of many, and a race without any.
#include "Kelmarod/randomperson.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "platform/runtimerandom.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace randomperson_tests {
namespace {

int gSaves = 0;

class RandomPersonTest : public testing::Test {
protected:
  void SetUp() override {
    keptCount = gGame.PersonTypeCount;
    keptTypes = std::move(gGame.PersonTypes);
    keptRaces = std::move(gGame.Races);
    gGame.Races = std::make_unique<cRaceType[]>(3);
    for (int32_t r = 0; r < 3; ++r)
      gGame.Races[r].Id = r;
    gSaves = 0;
    SetEmergencySaver({[] { return true; }, [](const char*) { ++gSaves; }});
  }
  void TearDown() override {
    SetEmergencySaver({});
    gGame.PersonTypeCount = keptCount;
    gGame.PersonTypes = std::move(keptTypes);
    gGame.Races = std::move(keptRaces);
  }
  // Rows 1 to count - 1; a row's race and flyer flag from the functions, a gap where race is -1.
  template <typename RaceOf, typename AirOf> void Table(int32_t count, RaceOf raceOf, AirOf airOf) {
    gGame.PersonTypeCount = count;
    gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(static_cast<size_t>(count));
    for (int32_t id = 1; id < count; ++id) {
      if (raceOf(id) < 0)
        continue;
      gGame.PersonTypes[id] = AdoptRef(new cPersonType);
      gGame.PersonTypes[id]->Id = id;
      gGame.PersonTypes[id]->Race = &gGame.Races[raceOf(id)];
      gGame.PersonTypes[id]->Air_unit = airOf(id) ? 1 : 0;
    }
  }

  int32_t keptCount = 0;
  std::unique_ptr<cRefPtr<cPersonType>[]> keptTypes;
  std::unique_ptr<cRaceType[]> keptRaces;
};

TEST_F(RandomPersonTest, OnlyGroundTypesOfTheRaceOutsideTheThreeIdsAreChosen) {
  // Race 1 on every id below 120 but 7, 8 (race 2) and 9 (a gap); 5 and 6 fly.
  Table(120, [](int32_t id) { return id == 9 ? -1 : id == 7 || id == 8 ? 2 : 1; },
        [](int32_t id) { return id == 5 || id == 6; });
  RuntimeSrand(12345);
  std::set<int32_t> chosen;
  for (int i = 0; i < 20000; ++i)
    chosen.insert(PickRandomPersonType(1));
  std::set<int32_t> expected;
  for (int32_t id = 1; id < 120; ++id)
    if (id != 3 && id != 4 && id != 5 && id != 6 && id != 7 && id != 8 && id != 9 && id != 101)
      expected.insert(id);
  EXPECT_EQ(chosen, expected);
  EXPECT_EQ(gSaves, 0);
}

TEST_F(RandomPersonTest, MoreThanFiveHundredRowsAreAllReachable) {
  Table(701, [](int32_t id) { return id <= 100 ? 2 : 1; }, [](int32_t) { return false; });
  RuntimeSrand(7);
  std::set<int32_t> chosen;
  for (int i = 0; i < 60000; ++i)
    chosen.insert(PickRandomPersonType(1));
  EXPECT_EQ(chosen.size(), 599u) << "ids 102 to 700";
  EXPECT_EQ(*chosen.begin(), 102);
  EXPECT_EQ(*chosen.rbegin(), 700);
}

TEST_F(RandomPersonTest, ARaceWithoutAnyMakesTheEmergencySaveAndGivesNone) {
  Table(10, [](int32_t id) { return id == 3 || id == 4 ? 1 : 2; }, [](int32_t id) { return id == 5; });
  EXPECT_EQ(PickRandomPersonType(1), 0);
  EXPECT_EQ(gSaves, 1);
  Table(1, [](int32_t) { return 1; }, [](int32_t) { return false; });
  EXPECT_EQ(PickRandomPersonType(2), 0) << "an empty table";
  EXPECT_EQ(gSaves, 2);
}

} // namespace
} // namespace randomperson_tests
