// The hero offers: which heroes count as taken, which may be offered where, the coin that
// empties a filled slot, and the draws from the shared generator.
#include "gamestepworld.h"

#include "Kelmarod/propertymap.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int32_t kInn = 50;

struct HeroVariablesTest : gamesteptest::GameStepWorld {
  HeroVariablesTest() {
    Type(kInn).tag = 8;
    Type(kInn).ixUsedlost = 1;
    races = std::make_unique<cRaceType[]>(3);
    for (int32_t id = 0; id < 3; ++id)
      races[id].Id = id;
  }
  // Hero rows 0 to count - 1 (one slot more, as the table loader sizes them), all for hire.
  void Heroes(int32_t count) {
    gGame.HeroTypeCount = count;
    gGame.HeroTypes = std::make_unique<cRefPtr<cHeroType>[]>(count + 1);
    for (int32_t id = 0; id <= count; ++id) {
      gGame.HeroTypes[id] = AdoptRef(new cHeroType);
      gGame.HeroTypes[id]->Id = id;
      gGame.HeroTypes[id]->Cena = 100;
    }
  }
  cHeroType& Hero(int32_t id) { return *gGame.HeroTypes[id]; }
  static void Set(PropertyMap& map, const std::string& name, int32_t value) {
    ScriptConstant v;
    v.AssignInt(value);
    SetScriptVariable(map, name, v);
  }
  static int32_t Offer(const cUnit& unit, int32_t slot = 0) {
    auto it = unit.properties.find("HERO" + std::to_string(slot));
    return it != unit.properties.end() ? it->second.intValue : -1;
  }
  // The heroes that one call offers in the building's first slot, over the seeds 1 to 40.
  std::set<int32_t> OffersOverSeeds(cUnit& unit) {
    std::set<int32_t> offered;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      unit.properties.clear();
      RuntimeSrand(seed);
      UpdateHeroVariables(gGame);
      offered.insert(Offer(unit));
    }
    return offered;
  }

  std::unique_ptr<cRaceType[]> races;
};

TEST_F(HeroVariablesTest, WithEveryHeroTakenTwentyCandidatesAreDrawnAndNothingChanges) {
  Heroes(6);
  Hero(5).Cena = 0;
  Soldier(10, 5).soldier->HeroRow = &Hero(1);
  cPlayer& player = *gGame.Players[1];
  Set(player.ScriptVariables, "HERO0", 2);
  ScriptConstant text;
  text.SetString("4");
  SetScriptVariable(player.ScriptVariables, "HERO3", text);
  // An object value marks hero 0, which is never a candidate.
  ScriptConstant object;
  object.SetObject(AdoptRef<ScriptObject>(new ScriptConstant));
  SetScriptVariable(player.ScriptVariables, "HERO11", object);
  cUnit& holding = Building(20, kInn);
  Set(holding.properties, "HERO0", 3);
  cUnit& empty = Building(21, kInn);
  RuntimeSrand(77);
  UpdateHeroVariables(gGame);
  const int32_t next = RuntimeRand();
  EXPECT_EQ(Offer(holding), 3);
  EXPECT_TRUE(empty.properties.empty());
  // Per building the slot and 20 candidates.
  RuntimeSrand(77);
  for (int draw = 0; draw < 2 * 21; ++draw)
    RuntimeRand();
  EXPECT_EQ(RuntimeRand(), next);
}

TEST_F(HeroVariablesTest, OnlyHeroesForHireOfAllowedRacesAreOffered) {
  Heroes(4);
  Hero(1).Cena = 0;
  Hero(2).Race = &races[2];
  cUnit& inn = Building(20, kInn);
  cPlayer& owner = *gGame.Players[1];
  struct Case {
    const char* name;
    uint32_t mask;
    bool owned;
    std::set<int32_t> offered;
  };
  const Case cases[] = {
      {"race 2 not recruited", 0x1, true, {3}},
      {"race 2 recruited", 0x2, true, {2, 3}},
      // A building without an owner has no race mask: only heroes of no race.
      {"no owner", 0xFFFF, false, {3}},
  };
  for (const Case& c : cases) {
    owner.MaskaRasyVerbovanychHrdinu = c.mask;
    inn.building->info[0].town = c.owned ? &Town() : nullptr;
    EXPECT_EQ(OffersOverSeeds(inn), c.offered) << c.name;
  }
}

TEST_F(HeroVariablesTest, AFilledSlotIsEmptiedOrReplacedByTheCoin) {
  Heroes(3);
  cUnit& inn = Building(20, kInn);
  std::set<int32_t> outcomes;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Set(inn.properties, "HERO0", 1); // hero 1 is in the slot, so only hero 2 is free
    RuntimeSrand(seed);
    UpdateHeroVariables(gGame);
    outcomes.insert(Offer(inn));
  }
  EXPECT_EQ(outcomes, (std::set<int32_t>{0, 2}));
  // A slot holding 0 is empty (its hero 1 is free again) and always filled.
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    Set(inn.properties, "HERO0", 0);
    RuntimeSrand(seed);
    UpdateHeroVariables(gGame);
    EXPECT_NE(Offer(inn), 0) << seed;
  }
}

TEST_F(HeroVariablesTest, TwoBuildingsNeverGetTheSameHeroInOneCall) {
  Heroes(3);
  Type(kInn).ixUsedlost = 2;
  cUnit& first = Building(20, kInn);
  cUnit& second = Building(21, kInn);
  int bothFilled = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    first.properties.clear();
    second.properties.clear();
    RuntimeSrand(seed);
    UpdateHeroVariables(gGame);
    // Each building fills one of its two slots.
    ASSERT_EQ(first.properties.size(), 1u);
    const int32_t a = first.properties.begin()->second.intValue;
    const int32_t b = second.properties.empty() ? 0 : second.properties.begin()->second.intValue;
    if (b != 0) {
      ++bothFilled;
      EXPECT_NE(a, b) << seed;
    }
  }
  EXPECT_GT(bothFilled, 0);
}

TEST_F(HeroVariablesTest, FewerThanTwoHeroRowsOfferNothing) {
  Heroes(1);
  cUnit& inn = Building(20, kInn);
  Type(41).tag = 8; // an offering type without a settlement level has no slots
  Building(21, 41);
  RuntimeSrand(5);
  UpdateHeroVariables(gGame);
  const int32_t next = RuntimeRand();
  RuntimeSrand(5);
  EXPECT_EQ(RuntimeRand(), next) << "no draw";
  EXPECT_TRUE(inn.properties.empty());
}

} // namespace
