// The natives of a town as scripts call them through its member table: housing and food, the
// hall, hero offers and hiring, placing and queueing buildings, looking for one, the owner, the
// civil building to build next and the level rise.
#include "playertables.h"

#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/unitcreation.h"
#include "fixtures/nativecalls.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace townnatives_tests {

namespace {

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Float;
using fixtures::Int;
using fixtures::Object;
using fixtures::Text;

// Player 3 owns town 2. The different numbers keep a result that mixes up the two ids from
// passing.
struct TownNativesTest : PlayerTablesTest {
  void SetUp() override {
    PlayerTablesTest::SetUp();
    MakeRows(gGame.HeroTypes, gGame.HeroTypeCount, 5, {1, 2, 3});
    gGame.PlayerCount = cGame::kPlayerSlots;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
    gGame.Players[3] = AdoptRef(new cPlayer);
    gGame.Players[3]->ID = 3;
    gGame.Players[3]->InUse = 1;
    owner = gGame.Players[3].Get();
    town = AddTown(2, owner);
    // Call looks the natives up in the member table, so the town must be registered before the
    // first call.
    town->RegisterMembers();
    gGame.Overlay.CommandMode = 0;
    // -1 differs from the values that starting a placement writes, so a field left unwritten
    // shows.
    gGame.Overlay.PlacementTown = -1;
    gGame.Overlay.PlacementBuilder = -1;
  }
  void TearDown() override {
    // The queues and services are globals. A request left behind would be carried out by the next
    // test that runs the queue.
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    gMapServices = MapServices();
    gUnitCreationServices = UnitCreationServices();
    gGame.Overlay.CommandMode = 0;
    gGame.Overlay.PlacementTown = 0;
    gGame.Overlay.PlacementBuilder = 0;
    PlayerTablesTest::TearDown();
  }

  cBuildingType& Type(int32_t id) { return *gGame.BuildingTypes[id]; }
  ScriptConstant Call(MemberName name, std::vector<ScriptConstant> values = {}) {
    // A call without values passes a null argument list, not an empty one.
    return CallMember(*town, name, values.empty() ? nullptr : Args(values));
  }

  cPlayer* owner = nullptr;
  cRefPtr<cTown> town;
};

TEST_F(TownNativesTest, HousingCountsEveryBuildingAndFoodOnlyTheFinishedOnes) {
  Type(4).Civils = 5;
  Type(4).Jidlo = 3;
  Type(4).Doba = 10;
  ExpectInteger(Call("BydlicichLidi"), 0);
  AddHouse(5, 4, town.Get(), true);
  AddHouse(6, 4, town.Get(), false);
  AddHouse(7, 4, town.Get(), true, false); // dead
  AddHouse(8, 4, nullptr, true);
  // Slots 5 and 6 house 5 people each, which makes 10. The dead building and the one without a
  // town add nothing.
  ExpectInteger(Call("BydlicichLidi"), 10);
  // Food comes from slot 5 alone, since slot 6 is unfinished.
  ExpectInteger(Call("ZivenychLidi"), 3);
}

TEST_F(TownNativesTest, TheHallIsAnObjectWhileItStands) {
  ExpectInteger(Call("Radnice"), 0);
  AddHouse(5, 4, town.Get());
  town->TownHall = &gWorld.objekty.units[5];
  ScriptConstant hall = Call("Radnice");
  EXPECT_EQ(hall.type, kValueObject);
  EXPECT_EQ(hall.objectValue.Get(), &gWorld.objekty.units[5]);
  gWorld.objekty.units[5].flags = 0;
  // The town still points at the unit, but a unit that is not alive gives the integer 0, just as
  // having no hall does.
  ExpectInteger(Call("Radnice"), 0);
}

TEST_F(TownNativesTest, TheOfferedHeroOfASlot) {
  town->HeroOffers[0].hero = gGame.HeroTypes[1].Get();
  town->HeroOffers[2].hero = gGame.HeroTypes[3].Get();
  // The argument is read as a number: " 2x" gives 2, 2.9 is cut to 2, and an object or no argument
  // gives 0. Slot 1 is empty and slots 3 and -1 lie outside the three offers, so they answer 0.
  const struct {
    std::vector<ScriptConstant> arguments;
    int32_t hero;
  } cases[] = {
      {{}, 1},           {{Int(2)}, 3},  {{Int(1)}, 0},    {{Int(3)}, 0}, {{Int(-1)}, 0},
      {{Text(" 2x")}, 3}, {{Float(2.9f)}, 3}, {{Object(town)}, 1},
  };
  for (const auto& c : cases)
    ExpectInteger(Call("HrdinaVeMeste", c.arguments), c.hero);
}

TEST_F(TownNativesTest, HiringEmptiesTheOfferAndChargesTheOwnerIntoDebt) {
  gGame.HeroTypes[2]->Cena = 500;
  town->HeroOffers[1] = {gGame.HeroTypes[2].Get(), 7};
  owner->Penize = 100;
  Call("NajmiHrdinu", {Int(0)});
  Call("NajmiHrdinu", {Int(5)});
  EXPECT_EQ(owner->Penize, 100) << "an empty slot and a slot outside 0 to 2 change nothing";
  ScriptConstant result = Call("NajmiHrdinu", {Int(1)});
  // 100 - 500 = -400: the price is taken without asking whether the owner can pay it.
  EXPECT_EQ(owner->Penize, -400);
  EXPECT_EQ(town->HeroOffers[1].hero, nullptr);
  // Hiring takes the hero alone out of the offer, and the age stays until something else writes
  // it.
  EXPECT_EQ(town->HeroOffers[1].age, 7);
  EXPECT_EQ(result.type, kValueUnspecified) << "no result is written";

  town->HeroOffers[1].hero = gGame.HeroTypes[2].Get();
  town->OwnerPlayer = nullptr;
  Call("NajmiHrdinu", {Int(1)});
  EXPECT_NE(town->HeroOffers[1].hero, nullptr) << "without an owner nobody hires";
}

TEST_F(TownNativesTest, BuildWithATypeStartsThePlacementAsTheDesktopButtonDoes) {
  sObjectDefinition picture;
  // Two different sizes, so that a swap of left and right would show below.
  picture.Size_LT = 3;
  picture.Size_RT = 2;
  Type(6).ObjectDefs[3] = &picture;
  Type(6).Cena = 90;
  // Less than the price of 90. Starting a placement neither checks nor charges the money, as the
  // checks at the end confirm.
  owner->Penize = 10;
  ExpectInteger(Call("Build", {Int(6)}), 6);
  const cGameOvl& overlay = gGame.Overlay;
  EXPECT_EQ(overlay.CommandMode, 3);
  EXPECT_EQ(overlay.PlacementBuildingType, 6);
  EXPECT_EQ(overlay.PlacementValues[0], 3);
  EXPECT_EQ(overlay.PlacementValues[1], 2);
  EXPECT_TRUE(overlay.PlacementFlag);
  EXPECT_EQ(overlay.PlacementBytes[0], 2);
  EXPECT_EQ(overlay.PlacementBytes[1], 1);
  EXPECT_EQ(overlay.PlacementTown, 2);
  EXPECT_EQ(overlay.PlacementBuilder, 0);
  EXPECT_EQ(owner->Penize, 10);
  // One argument changes the overlay alone; nothing is created until a cell is known.
  EXPECT_TRUE(gPendingNetCreations.empty());
}

// Building creation as the world does it: the unit in its slot gets a building of the type.
TEST_F(TownNativesTest, BuildAtACellQueuesTheCreationAndCostsNothingOnceItStands) {
  Type(6).Cena = 90;
  Type(6).Cena_Surov = 30;
  owner->Penize = 10;
  owner->Surovina = 5;
  // With a cell the native answers 0 instead of the type. The text "41" is read as a number.
  ExpectInteger(Call("Build", {Int(6), Int(40), Text("41")}), 0);
  // The price is first paid out to the owner, 10 + 90 = 100 and 5 + 30 = 35. The companion takes
  // the same amounts when the building stands, so both steps have to stay together for the sum to
  // come out even.
  EXPECT_EQ(owner->Penize, 100);
  EXPECT_EQ(owner->Surovina, 35);
  EXPECT_EQ(gGame.Overlay.CommandMode, 0);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  // A request holds two parts: the creator says what to build, where and for whom, and the
  // callback is run once the object exists.
  const NOC& request = *gPendingNetCreations.front();
  const auto* creator = dynamic_cast<const NCH*>(request.creator.Get());
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->x, 40);
  EXPECT_EQ(creator->y, 41);
  EXPECT_EQ(creator->buildingType, 6);
  EXPECT_EQ(creator->town, 2);
  EXPECT_EQ(creator->owner, 3);
  EXPECT_EQ(creator->a, 0);
  EXPECT_EQ(creator->b, 1);
  const auto* companion = dynamic_cast<const NHF*>(request.callback.Get());
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->player, 3u);
  EXPECT_EQ(companion->placedByClick, 1);
  EXPECT_EQ(companion->carry + companion->plannedBuilding + companion->removeFromPlan + companion->resetTownMark,
            0u);

  // Once the building stands, its companion charges the price again.
  RunLocalNetObjectCreations();
  // 100 - 90 = 10 and 35 - 30 = 5, the amounts from before the call.
  EXPECT_EQ(owner->Penize, 10);
  EXPECT_EQ(owner->Surovina, 5);
  // The building the creation made goes with the test's tables.
  for (cUnit& unit : gWorld.objekty.units)
    if (unit.building != nullptr && unit.building->buildingType == &Type(6)) {
      unit.Clear();
      unit.inUse = 0;
    }
  // The world's list of buildings would otherwise still lead to the building just cleared.
  gWorld.buildingListHead = nullptr;

  // With a type of 0 or two arguments the request is queued too; without an owner nothing is.
  Call("Build", {Int(6), Int(40)});
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
  gPendingNetCreations.clear();
  town->OwnerPlayer = nullptr;
  ExpectInteger(Call("Build", {Int(6), Int(1), Int(1)}), 0);
  EXPECT_TRUE(gPendingNetCreations.empty());
  // The 100 comes from the call with two arguments, 10 + 90. The call without an owner paid
  // nothing.
  EXPECT_EQ(owner->Penize, 100);
}

TEST_F(TownNativesTest, ExistujeBudovaFindsFinishedBuildingsOfTheTypeOrItsChain) {
  Type(4).Id_Next = 5;
  Type(5).Id_Pred = 4;
  Type(5).Doba = 10;
  AddHouse(7, 5, town.Get(), true);
  AddHouse(8, 4, town.Get(), false);
  cUnit* finished = &gWorld.objekty.units[7];
  // Type 4 has one unfinished building and its successor 5 a finished one. A second argument that
  // reads as non-zero widens the search to the chain, so type 4 with 1 finds the building of type
  // 5. An object reads as 0, both as type and as flag.
  const struct {
    std::vector<ScriptConstant> arguments;
    cUnit* found;
  } cases[] = {
      {{}, nullptr},
      {{Int(5)}, finished},
      {{Text("5")}, finished},
      {{Int(4)}, nullptr},            // unfinished
      {{Int(4), Int(1)}, finished},   // any of the chain
      {{Int(4), Text("0")}, nullptr}, // the flag read as 0
      {{Int(4), Object(town)}, nullptr},
      {{Object(town)}, nullptr},
      {{Int(0), Int(1)}, nullptr},
  };
  for (const auto& c : cases) {
    ScriptConstant result = Call("ExistujeBudova", c.arguments);
    if (c.found == nullptr) {
      // Nothing found is the integer 0, not an object value that holds null.
      ExpectInteger(result, 0);
    } else {
      EXPECT_EQ(result.type, kValueObject);
      EXPECT_EQ(result.objectValue.Get(), c.found);
    }
  }
}

TEST_F(TownNativesTest, GetPlayerHoldsAPresentOwnerOnly) {
  ScriptConstant result = Call("GetPlayer");
  EXPECT_EQ(result.type, kValueObject);
  EXPECT_EQ(result.objectValue.Get(), owner);
  owner->InUse = 0;
  result = Call("GetPlayer");
  EXPECT_EQ(result.type, kValueObject);
  // Unlike the hall, an absent owner gives an object value holding null, so a script sees the same
  // type in each case.
  EXPECT_EQ(result.objectValue.Get(), nullptr);
  town->OwnerPlayer = nullptr;
  EXPECT_EQ(Call("GetPlayer").objectValue.Get(), nullptr);
}

TEST_F(TownNativesTest, SetPlayerTakesOnlyAPlayerAndReevaluatesEveryBuilding) {
  cRefPtr<cTown> other = AddTown(1, owner);
  Type(4).Populace = 5; // every owner has housing: a re-evaluated block clears
  AddHouse(5, 4, town.Get());
  AddHouse(6, 4, other.Get());
  AddHouse(7, 4, town.Get(), true, false); // dead: not re-evaluated
  // Each building's production is paused by a block; re-evaluating it resumes production.
  cGameTimer timers[3];
  for (int32_t i = 0; i < 3; ++i) {
    // The marker tag makes the timer count as the building's production timer, the kind that a
    // re-evaluation may resume.
    timers[i].tag = static_cast<int32_t>(cHouse::kProductionMarker);
    gWorld.objekty.units[5 + i].timer = &timers[i];
  }
  // A timer that runs again shows that its building was re-evaluated. The result lists those slots
  // in ascending order.
  auto reevaluated = [&] {
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < 3; ++i)
      if (timers[i].Running != 0)
        slots.push_back(5 + i);
    return slots;
  };
  cRefPtr<cPlayer> buyer = AdoptRef(new cPlayer);
  buyer->ID = 4;

  struct Case {
    std::vector<ScriptConstant> arguments;
    cPlayer* before;
    cPlayer* after;
    bool reevaluated;
  };
  // The number 3 is the owner's own ID, yet it is not looked up: an argument that is not a player
  // object leaves the town without an owner. A call with no argument keeps the owner and skips the
  // re-evaluation.
  const Case cases[] = {
      {{Object(buyer)}, owner, buyer.Get(), true},
      {{Int(3)}, owner, nullptr, true},
      {{Object(other)}, owner, nullptr, true}, // a town is not a player
      {{}, owner, owner, false},
      {{Object(buyer), Int(1)}, owner, buyer.Get(), true}, // only the first is read
  };
  for (const Case& c : cases) {
    // Each case starts from the same state, with stopped timers and a sight of 5, so that no
    // result carries over from the case before.
    town->OwnerPlayer = c.before;
    town->ProductionClassesStale = 0;
    for (cGameTimer& timer : timers)
      timer.Running = 0;
    gWorld.objekty.units[5].sightRadius = gWorld.objekty.units[6].sightRadius = 5;
    ScriptConstant result = Call("SetPlayer", c.arguments);
    // The town's buildings withdraw their sight and show it again only to a friendly console.
    EXPECT_EQ(gWorld.objekty.units[5].sightRadius, c.reevaluated ? 0u : 5u);
    EXPECT_EQ(gWorld.objekty.units[6].sightRadius, 5u);
    EXPECT_EQ(town->OwnerPlayer, c.after);
    // Slot 6 is in the list although it belongs to the other town, whose sight is untouched. The
    // sight changes for the sold town's buildings, but production is looked at again for both
    // towns. Slot 7 is dead and stays paused.
    const std::vector<int32_t> expected = c.reevaluated ? std::vector<int32_t>{5, 6} : std::vector<int32_t>{};
    EXPECT_EQ(reevaluated(), expected);
    EXPECT_EQ(town->ProductionClassesStale, 1) << "set in every case";
    EXPECT_EQ(result.type, kValueUnspecified);
  }
  EXPECT_EQ(other->OwnerPlayer, owner);
  gWorld.objekty.units[5].sightRadius = gWorld.objekty.units[6].sightRadius = 0;
  // The timers are locals of this test and the units outlive it, so the pointers must go before
  // the test returns.
  for (int32_t i = 0; i < 3; ++i)
    gWorld.objekty.units[5 + i].timer = nullptr;
}

TEST_F(TownNativesTest, TheCivilBuildingRowAndTheLevelRise) {
  town->RaceRow = &gGame.Races[1];
  gGame.Races[1].BuildingsByLevel[0] = {{8, 9}, 2};
  ScriptConstant row = Call("GetCivilBuld");
  EXPECT_EQ(row.type, kValueObject);
  // The town is at level 0 and has no buildings, so types 8 and 9 tie at 0 and the later one is
  // chosen.
  EXPECT_EQ(row.objectValue.Get(), gGame.BuildingTypes[9].Get());

  ExpectInteger(Call("UpgradeTown"), 1);
  // Level 3 is the highest, so the call answers 3 again and raises nothing.
  town->ixUsedlost = 3;
  ExpectInteger(Call("UpgradeTown"), 3);
}

} // namespace

}  // namespace townnatives_tests
