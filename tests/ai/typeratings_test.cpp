// The type ratings, the production classes the tick gives a town, and the building scores and
// permissions of a town, on a world of the computer player's tests.
#include "ai/aicoefficients.h"
#include "ai/aitick.h"
#include "ai/typeratings.h"

#include "Kelmarod/persontype.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace typeratingstest {

using fixtures::AiWorld;

// The building coefficients of every race as a new program has them, at both ends.
struct CoefficientsReset {
  CoefficientsReset() { Clear(); }
  ~CoefficientsReset() {
    Clear();
    AiHousingWanted = false;
  }
  static void Clear() { std::memset(gAiBuildingCoefficients, 0, sizeof(gAiBuildingCoefficients)); }
};

struct TypeRatingsTest : testing::Test {
  CoefficientsReset coefficients;
  std::unique_ptr<cRaceType> race = std::make_unique<cRaceType>();
  std::unique_ptr<cRaceType> otherRace = std::make_unique<cRaceType>();
  AiWorld world;
  cPlayer* owner = nullptr;
  cTown* town = nullptr;

  void SetUp() override {
    race->Id = 1;
    otherRace->Id = 2;
    owner = &world.Player(1);
    owner->Race = race.get();
    town = &world.Town(1, 1);
    town->RaceRow = race.get();
    town->ixUsedlost = 1;
    owner->BuildStates.Allocate(gGame.BuildingTypeCount + 1);
    owner->PersonStates.Allocate(gGame.PersonTypeCount + 1);
    owner->ItemStates.Allocate(16);
  }

  // A building type of the table, with its tag bits, allowed for the town's kind and race and
  // available to the owner.
  cBuildingType& Type(int32_t id, uint32_t tag) {
    cBuildingType& type = *world.BuildingType(id);
    type.tag = tag;
    type.Race = race.get();
    type.use_osada = 1;
    type.Doba = 5;
    owner->BuildStates.Set(id, kStateAvailable);
    return type;
  }
  // A finished building of the type in the slot, one of the town's houses.
  cUnit& House(int32_t slot, int32_t type) {
    cUnit& unit = world.Building(slot, 10 + slot % 50, 40, 1, type);
    unit.building->info[0].buildCounter = unit.building->buildingType->Doba;
    town->Houses.insert(slot);
    return unit;
  }
  // The draw the generator gives first after the seed.
  static uint32_t FirstDraw(uint32_t seed) {
    RuntimeSrand(seed);
    const uint32_t draw = RuntimeRand();
    RuntimeSrand(seed);
    return draw;
  }
};

TEST_F(TypeRatingsTest, AFreePersonTypeRatesLowestWithoutADraw) {
  cPersonType& paid = *gGame.PersonTypes[3];
  paid.base.properties[0] = 10; // attack
  paid.base.properties[1] = 4;  // defence
  paid.base.properties[6] = 100;
  paid.base.properties[7] = 50;
  const uint32_t draw = FirstDraw(7);
  EXPECT_FLOAT_EQ(RatePlayerStrength(3), 3.0f * 14 - 0.01f * 150 - static_cast<float>(draw % 3));
  RuntimeSrand(7);
  EXPECT_EQ(RatePlayerStrength(4), -9999.0f) << "a type that costs nothing";
  EXPECT_EQ(RuntimeRand(), draw) << "no draw for it";
  EXPECT_EQ(RatePlayerStrength(9999), -9999.0f) << "not in the table";
}

TEST_F(TypeRatingsTest, ProductionKindsOfBuildingsAndPersons) {
  Type(20, 1u << 0);
  Type(21, 1u << 4);
  Type(22, 1u << 3);
  EXPECT_EQ(GetBuildingProductionKind(&world.Building(100, 5, 5, 1, 20)), 1);
  EXPECT_EQ(GetBuildingProductionKind(&world.Building(101, 5, 7, 1, 21)), 2);
  EXPECT_EQ(GetBuildingProductionKind(&world.Building(102, 5, 9, 1, 22)), 0);
  EXPECT_EQ(GetBuildingProductionKind(&world.Soldier(103, 9, 9, 1)), 0);
  EXPECT_EQ(GetBuildingProductionKind(nullptr), 0);

  struct Case {
    int32_t type;
    cRaceType* race;
    uint8_t barracks;
    int32_t kind;
  } cases[] = {{1, race.get(), 1, 1}, {2, race.get(), 1, 2}, {2, race.get(), 0, 0},
               {2, nullptr, 1, 3},    {0, race.get(), 1, 3}, {4, race.get(), 1, 3}};
  for (const Case& c : cases) {
    cPersonType& row = *gGame.PersonTypes[5];
    row.Type = c.type;
    row.Race = c.race;
    row.vKasarnach = c.barracks;
    EXPECT_EQ(GetPersonProductionKind(5), c.kind) << "Type " << c.type << " barracks " << int(c.barracks);
  }
  EXPECT_EQ(GetPersonProductionKind(9999), 0);
}

// The tick ranks the owner's types and marks its towns; the next planning step gives each town
// the best-ranked type of every class that one of its finished houses makes.
TEST_F(TypeRatingsTest, TheTickGivesEachTownTheBestTypeOfEveryClassItCanMake) {
  struct Person {
    int32_t id, type, moveClass, attack, item;
    uint8_t barracks;
    int32_t ownBuilding;
  } persons[] = {
      {10, 2, 1, 50, 0, 1, 0},  // class 1, the barracks' best
      {11, 2, 1, 10, 0, 1, 0},  // class 1, weaker
      {12, 2, 2, 90, 5, 1, 0},  // class 2, best but its weapon is not available
      {13, 2, 2, 20, 6, 1, 0},  // class 2, the one made
      {14, 2, 3, 80, 0, 0, 0},  // class 3, made in no barracks
      {16, 0, 3, 30, 0, 0, 20}, // class 3, made in its own building 20
      {17, 0, 2, 95, 0, 0, 22}, // its own building is not finished
      {15, 1, 0, 5, 0, 0, 0},   // a worker (class 7), made in the housing
  };
  for (const Person& p : persons) {
    cPersonType& row = *gGame.PersonTypes[p.id];
    row.Type = p.type;
    row.MoveClass = p.moveClass;
    row.Race = race.get();
    row.vKasarnach = p.barracks;
    row.Id_itm_wea = p.item;
    row.Id_Build1 = p.ownBuilding;
    row.base.properties[0] = p.attack;
    row.base.properties[6] = 100;
    owner->PersonStates.Set(p.id, kStateAvailable);
  }
  owner->ItemStates.Set(5, kStateNeedsResearch);
  owner->ItemStates.Set(6, kStateAvailable);
  Type(30, 1u << 4);
  Type(31, 1u << 0);
  Type(20, 0);
  Type(22, 0);
  House(200, 30);
  House(201, 31);
  House(202, 20);
  House(203, 22).building->info[0].buildCounter = 1;

  RuntimeSrand(3);
  gGame.AiTickCounter = 5000;
  AiTick(5000);
  EXPECT_EQ(owner->PersonRanking.rbegin()->second, 17);
  EXPECT_EQ(town->ProductionClassesStale, 1) << "ranked after the planning step";
  gGame.AiTickCounter = 5100;
  AiTick(5100);
  EXPECT_EQ(town->ProductionClassesStale, 0);
  const std::vector<int32_t> classes(town->ProductionClasses, town->ProductionClasses + 9);
  EXPECT_EQ(classes, (std::vector<int32_t>{0, 10, 13, 16, 0, 0, 0, 15, 0}));
}

// Nine types of the nine classes (class 8 is type 323, so the table runs to 420 rows), all made
// by the town: the walk stops once eight classes are set, leaving the weakest type's class out.
TEST_F(TypeRatingsTest, TheWalkStopsOnceEightClassesAreSet) {
  constexpr int32_t kRows = 420;
  gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(kRows + 1);
  for (int32_t id = 0; id <= kRows; ++id) {
    gGame.PersonTypes[id] = AdoptRef(new cPersonType);
    gGame.PersonTypes[id]->Id = id;
  }
  gGame.PersonTypeCount = kRows;
  owner->PersonStates.Allocate(kRows + 1);
  const int32_t ids[9] = {30, 31, 32, 33, 34, 35, 36, 37, 323};
  for (int32_t i = 0; i < 9; ++i) {
    cPersonType& row = *gGame.PersonTypes[ids[i]];
    row.Race = race.get();
    row.Id_Build1 = 20;
    row.MoveClass = i >= 1 && i <= 3 ? i : 0;
    row.Air_unit = i == 4;
    row.Sea_unit = i == 5;
    row.base.properties[10] = i == 6 ? 5 : 0;
    row.Type = i == 7 ? 1 : 0;
    row.base.properties[0] = 100 - 10 * i; // 323 the weakest
    row.base.properties[6] = 100;
    owner->PersonStates.Set(ids[i], kStateAvailable);
  }
  Type(20, 0);
  Type(21, 1u << 0);
  House(200, 20);
  House(201, 21);

  int32_t classes[9];
  owner->RankAvailablePersonTypes();
  GetTownProductionClasses(town, classes);
  EXPECT_EQ(std::vector<int32_t>(classes, classes + 9), (std::vector<int32_t>{30, 31, 32, 33, 34, 35, 36, 37, 0}));
  owner->PersonStates.Set(30, kStateNeedsResearch);
  owner->RankAvailablePersonTypes();
  GetTownProductionClasses(town, classes);
  EXPECT_EQ(std::vector<int32_t>(classes, classes + 9), (std::vector<int32_t>{0, 31, 32, 33, 34, 35, 36, 37, 323}));
}

TEST_F(TypeRatingsTest, BuildingScoresByTagBitsHousesAndCoefficients) {
  AiBuildingCoefficient(&c)[kAiTagBits] = gAiBuildingCoefficients[1];
  c[0] = {0.5f, 4.0f};
  c[3] = {1.5f, 6.0f};
  c[11] = {0.0f, 3.0f};
  c[12] = {0.75f, 2.5f};
  for (int32_t slot = 300; slot < 310; ++slot)
    town->Houses.insert(slot); // ten houses
  auto addWorker = [&](int32_t slot) { AiSoldierList.push_back(&world.Soldier(slot, 20 + slot % 50, 20, 1, 2)); };

  struct Case {
    const char* what;
    uint32_t tag;
    std::function<void()> setUp;
    float base;
  } cases[] = {
      {"bit 31 before all", (1u << 31) | 1u, [] {}, 7900},
      {"housing wanted", 1u, [] { AiHousingWanted = true; }, 100000},
      {"fewer than 5 housing buildings", 1u, [&] { town->TagHouseCounts[0] = 4; }, 4000},
      {"houses per housing building", 1u, [&] { town->TagHouseCounts[0] = 5; }, 2000},
      {"armed, a mine or store built", 1u << 11, [&] { owner->Ai.MineOrStoreBuilt = 1; }, 5000},
      {"armed, houses per twice the armed", 1u << 11, [&] { town->TagHouseCounts[11] = 2; }, 2500},
      {"armed, none yet", 1u << 11, [] {}, 3000},
      {"lowest bit, none of it", (1u << 3) | (1u << 5), [] {}, 6000},
      {"lowest bit, one of it", (1u << 3) | (1u << 5), [&] { town->TagHouseCounts[3] = 1; }, 1500},
      {"no bit", 0, [] {}, 100},
      {"bit 12, none", 1u << 12, [] {}, 2500},
      {"bit 12, a house and two workers", 1u << 12,
       [&] {
         town->TagHouseCounts[12] = 1;
         addWorker(400);
         addWorker(401);
       },
       250},
      {"bit 12, never below 0", 1u << 12,
       [&] {
         town->TagHouseCounts[12] = 3;
         addWorker(402);
       },
       0},
  };
  for (const Case& k : cases) {
    AiHousingWanted = false;
    owner->Ai.MineOrStoreBuilt = 0;
    std::memset(town->TagHouseCounts, 0, sizeof(town->TagHouseCounts));
    AiSoldierList.clear();
    Type(40, k.tag);
    k.setUp();
    const uint32_t r = FirstDraw(11) % 6;
    EXPECT_FLOAT_EQ(ScoreBuildingTypeForTown(40, town), k.base + static_cast<float>(r)) << k.what;
  }

  // The type the town planned last gets 9 in place of the draw, and draws nothing.
  town->LastPlannedType = 40;
  const uint32_t draw = FirstDraw(11);
  EXPECT_FLOAT_EQ(ScoreBuildingTypeForTown(40, town), 0 + 9.0f);
  EXPECT_EQ(RuntimeRand(), draw);
  EXPECT_EQ(ScoreBuildingTypeForTown(9999, town), 0.0f) << "not in the table";
}

TEST_F(TypeRatingsTest, WhichTypesATownMayBuild) {
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(161, town)) << "always";
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(161, nullptr));
  Type(50, 1u << 2);
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(50, town));

  cBuildingType& type = Type(51, 1u << 2);
  owner->BuildStates.Set(51, kStateNeedsResearch);
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "not available";
  owner->BuildStates.Set(51, kStateAvailable);
  type.use_osada = 0;
  type.use_ves = 1;
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "not for a settlement";
  town->ixUsedlost = 2;
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(51, town));
  type.Race = otherRace.get();
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "another race";
  type.Race = race.get();
  type.tag |= 1u << 11;
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "armed without a column";
  type.sloupec = 2;
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(51, town));

  // Required and excluding buildings among the town's houses.
  type.Id_B_ex1 = 50;
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "no houses yet";
  House(500, 50);
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(51, town));
  type.Id_B_ex2 = 53;
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "the second is missing";
  Type(53, 0);
  House(501, 53);
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(51, town));
  type.Id_B_Nex = 53;
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(51, town)) << "a house of the excluding type forbids";

  // A bit-12 type is for a town whose owner has a person of its kind.
  Type(68, 1u << 12);
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(68, town));
  gGame.PersonTypes[40]->Id = 323; // the siege person
  AiSoldierList.push_back(&world.Soldier(502, 30, 30, 1, 40));
  EXPECT_TRUE(IsBuildingTypeAllowedInTown(68, town)) << "whatever the kind of town";
  Type(69, 1u << 12);
  EXPECT_FALSE(IsBuildingTypeAllowedInTown(69, town)) << "no person makes it";
  AiSoldierList.clear();
}

TEST_F(TypeRatingsTest, RankingKeepsFromTheFirstAllowedTypeOrOnlyTheAllowedOnes) {
  AiBuildingCoefficient(&c)[kAiTagBits] = gAiBuildingCoefficients[1];
  c[3].high = 9.0f;
  c[5].high = 7.0f;
  c[6].high = 5.0f;
  c[7].high = 3.0f;
  Type(60, 1u << 3);
  owner->BuildStates.Set(60, kStateNeedsResearch); // best, not allowed
  Type(61, 1u << 5);                              // allowed
  Type(62, 1u << 6).Race = otherRace.get();       // not allowed
  Type(63, 1u << 7);                              // allowed
  Type(64, 1u << 9);                              // outside the mask
  const uint32_t mask = (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7);
  auto ids = [](const BuildingTypeRanking& ranking) {
    std::vector<int32_t> out;
    for (const auto& [score, id] : ranking)
      out.push_back(id);
    return out;
  };
  BuildingTypeRanking ranking;
  RankBuildingTypesForTown(mask, town, ranking, true);
  EXPECT_EQ(ids(ranking), (std::vector<int32_t>{61, 62, 63}));
  RankBuildingTypesForTown(mask, town, ranking, false);
  EXPECT_EQ(ids(ranking), (std::vector<int32_t>{61, 63}));
  owner->BuildStates.Set(61, kStateNeedsResearch);
  owner->BuildStates.Set(63, kStateNeedsResearch);
  RankBuildingTypesForTown(mask, town, ranking, true);
  EXPECT_TRUE(ranking.empty());
}

} // namespace typeratingstest
