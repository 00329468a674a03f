// The player's research state: the starting states of the table setup, the rs natives with
// their bounds and argument types, the forbidding of building chains, the ranking, the upgrade
// request, and the population, housing and house searches over the world's lists.
#include "playertables.h"

#include "Kelmarod/heroinfo.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/efects.h"
#include "SGO/netobjectcreation.h"
#include "fixtures/nativecalls.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <map>

using fixtures::Args;
using fixtures::Float;
using fixtures::Int;
using fixtures::Text;

namespace {

using Native = int32_t (cPlayer::*)(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                                    uint32_t);

// Calls a native directly, without going through the member map. The result starts as the integer
// -77, so a native that never writes its answer does not pass for one that answered 0. An empty
// value list is passed as a null argument list, which is what the natives get when called without
// arguments.
ScriptConstant Call(cPlayer& player, Native native, const std::vector<ScriptConstant>& values) {
  ScriptCallContext context;
  ScriptConstant result;
  result.AssignInt(-77);
  (player.*native)(&context, &result, values.empty() ? nullptr : Args(values), 0);
  return result;
}

int32_t CallInt(cPlayer& player, Native native, const std::vector<ScriptConstant>& values) {
  ScriptConstant result = Call(player, native, values);
  EXPECT_EQ(result.type, kValueInteger);
  return result.intValue;
}

// The effects are members of the fixture because the spell rows point at them, so they have to
// live as long as the rows are in use. Constructing a cPlayer already fills its state arrays from
// the tables; a test that changes a row which affects them must do so before it creates the
// player.
struct ResearchTest : PlayerTablesTest {
  sEffectDefinition makesBuilding1;
  sEffectDefinition makesBuilding2;
  sEffectDefinition makesBuilding1AndPerson2;
  sEffectDefinition beyondTheRows;

  void SetUp() override {
    PlayerTablesTest::SetUp();
    gGame.BuildingTypes[2]->id_U_resea = 1;
    gGame.PersonTypes[2]->id_U_resea = 1;
    gGame.PersonTypes[3]->vKasarnach = 1;
    // Spell 2 is unlocked by upgrade 3, even though its effect makes an available building.
    gGame.UpgradeTypes[3]->Id_Spell = 2;
    makesBuilding1.add_Build = 1;
    gGame.SpellTypes[2]->TargetEffect = &makesBuilding1;
    // Spell 4 makes building 2 (research needed); spell 5 makes the available building 1 and
    // person 2; spell 6 names rows the tables do not have.
    makesBuilding2.add_Build = 2;
    gGame.SpellTypes[4]->TargetEffect = &makesBuilding2;
    makesBuilding1AndPerson2.add_Build = 1;
    makesBuilding1AndPerson2.add_Person = 2;
    gGame.SpellTypes[5]->TargetEffect = &makesBuilding1AndPerson2;
    beyondTheRows.add_Build = 999;
    beyondTheRows.add_Person = 5000;
    gGame.SpellTypes[6]->TargetEffect = &beyondTheRows;
  }

  void TearDown() override {
    // The queue of pending creations is global, and a request left in it would be counted by the
    // next test.
    gPendingNetCreations.clear();
    PlayerTablesTest::TearDown();
  }
};

// Nothing is called on the player after construction, so these are the states the constructor
// leaves. A type tied to an upgrade starts as needing research and other rows with an Id start
// available, while spells may also take their state from what their effect makes.
TEST_F(ResearchTest, SetupGivesTheStartingStates) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  const cPlayer& p = *player;
  EXPECT_EQ(p.BuildStates.Get(1), kStateAvailable);
  EXPECT_EQ(p.BuildStates.Get(2), kStateNeedsResearch);
  EXPECT_EQ(p.BuildStates.Get(3), kStateNoRow) << "a row without Id";
  EXPECT_EQ(p.BuildStates.Get(0), kStateNoRow);

  EXPECT_EQ(p.PersonStates.Get(1), kStateAvailable);
  EXPECT_EQ(p.PersonStates.Get(2), kStateNeedsResearch);
  EXPECT_EQ(p.PersonStates.Get(3), kStateNeedsResearch) << "trained in the barracks";
  EXPECT_EQ(p.PersonStates.Get(109), kStateAvailable);
  EXPECT_EQ(p.PersonStates.Get(200), kStateAvailable) << "fixed ids hold even without a row";
  EXPECT_EQ(p.PersonStates.Get(150), kStateNoRow);

  EXPECT_EQ(p.ItemStates.Get(1), kStateAvailable);
  EXPECT_EQ(p.ItemStates.Get(2), kStateNeedsResearch);
  EXPECT_EQ(p.ItemStates.Get(6), kStateAvailable);
  EXPECT_EQ(p.ItemStates.Get(7), kStateNeedsResearch);

  EXPECT_EQ(p.SpellStates.Get(1), kStateAvailable);
  // Building 1, which the effect makes, is available, so this state can only come from upgrade 3:
  // the upgrade takes precedence over the effect.
  EXPECT_EQ(p.SpellStates.Get(2), kStateNeedsResearch);
  EXPECT_EQ(p.SpellStates.Get(4), kStateNeedsResearch) << "takes the state of building 2";
  EXPECT_EQ(p.SpellStates.Get(5), kStateNeedsResearch) << "takes the state of person 2";
  EXPECT_EQ(p.SpellStates.Get(6), kStateNoRow) << "ids beyond the tables are no such row";
  EXPECT_EQ(p.SpellStates.Get(7), kStateAvailable);
  EXPECT_EQ(p.SpellStates.Get(31), kStateAvailable) << "no race";

  for (int32_t id = 1; id < 6; ++id)
    EXPECT_EQ(p.UpgradeStates.Get(id), kStateNeedsResearch);
}

// A 0 in the table means that the race must not define the variable at all, as with race 5. In the
// last column 3 is available and 2 is needs research.
TEST_F(ResearchTest, TheRaceGivesDesignVariablesAndRace4LosesSpell31) {
  struct Case {
    int32_t race;
    int32_t arm00;
    int32_t arm10;
    int8_t spell31;
  };
  for (const Case& c : {Case{1, 109, 113, 3}, Case{2, 208, 200, 3}, Case{3, 300, 305, 3},
                        Case{4, 404, 407, 2}, Case{5, 0, 0, 3}}) {
    // Each case takes a new player, since script variables set for one race could otherwise be
    // found under the next.
    cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
    player->Race = &gGame.Races[c.race];
    // The constructor ran while the player had no race, so the setup has to run again for the race
    // to take effect.
    player->SetupTables();
    ScriptConstant arm00;
    ScriptConstant arm10;
    const bool has00 = GetScriptVariable(player->ScriptVariables, "ARM00", &arm00);
    const bool has10 = GetScriptVariable(player->ScriptVariables, "ARM10", &arm10);
    EXPECT_EQ(has00, c.arm00 != 0) << "race " << c.race;
    EXPECT_EQ(has10, c.arm10 != 0) << "race " << c.race;
    if (has00 && has10) {
      EXPECT_EQ(arm00.intValue, c.arm00);
      EXPECT_EQ(arm10.intValue, c.arm10);
    }
    EXPECT_EQ(player->SpellStates.Get(31), c.spell31) << "race " << c.race;
  }
}

// Every field is first given a value the setup would not choose, then the setup runs a second
// time. That separates what is reset for a new map from what is carried over, such as the loss
// counters.
TEST_F(ResearchTest, SetupRefillsTheArraysAndResetsThePerMapState) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  // Kept to compare addresses afterwards: the arrays must be refilled in place, not allocated
  // anew.
  const int8_t* states = player->BuildStates.states.get();
  player->BuildStates.Set(1, kStateForbidden);
  // Row 3 has no Id, so the refill passes it by and the 4 survives, while the forbidden state of
  // row 1 just above is overwritten.
  player->BuildStates.Set(3, 4);
  player->PostavilDomu = 3;
  player->ZborilDomu = 4;
  player->MneZabiliJednotek = 5;
  player->MneZboriliDomu = 6;
  player->AIEnabled = 0;
  player->BuildingDefence = 14;
  player->HousingBonus = 2;
  player->ComputerId = 3;
  player->DamageDealtGrid[17] = 1;
  player->Grids32[3][1023] = 1;
  player->BuildAreaGrid[127][127] = 30;
  player->PersonRanking.emplace(2.0f, 1);
  player->Ai.ArmySizeTarget = 9;
  cRefPtr<HeroInfo> hero = AdoptRef(new HeroInfo);
  player->StoredHeroes = std::make_unique<NamedObjectMap>();
  (*player->StoredHeroes)["Old"] = hero;
  // One reference is the local one and the other is the map's, so a count of 1 after the setup
  // proves that the old map let go.
  ASSERT_EQ(hero->RefCount(), 2u);

  player->SetupTables();
  EXPECT_EQ(player->BuildStates.states.get(), states) << "kept and refilled";
  EXPECT_EQ(player->BuildStates.Get(1), kStateAvailable);
  EXPECT_EQ(player->BuildStates.Get(3), 4) << "rows without Id keep what they held";
  EXPECT_EQ(player->PostavilDomu, 0);
  EXPECT_EQ(player->ZborilDomu, 0);
  EXPECT_EQ(player->MneZabiliJednotek, 5) << "the losses are kept";
  EXPECT_EQ(player->MneZboriliDomu, 6);
  EXPECT_EQ(player->AIEnabled, 1);
  EXPECT_EQ(player->BuildingDefence, 10);
  EXPECT_EQ(player->HousingBonus, 0);
  EXPECT_EQ(player->ComputerId, 0);
  EXPECT_EQ(player->DamageDealtGrid[17], 0);
  EXPECT_EQ(player->Grids32[3][1023], 0);
  EXPECT_EQ(player->BuildAreaGrid[127][127], 0);
  EXPECT_TRUE(player->PersonRanking.empty());
  EXPECT_EQ(player->Ai.ArmySizeTarget, 3);
  ASSERT_NE(player->StoredHeroes, nullptr);
  EXPECT_TRUE(player->StoredHeroes->empty()) << "a new empty map";
  EXPECT_EQ(hero->RefCount(), 1u) << "the old map released its heroes";
}

// The id may be an integer, a float, which loses its fraction, or text; whatever gives no id from
// 1 up to the row count less one answers 0 and stores nothing. The expected 2 in the table is the
// state of building 2, needs research, and not the id handed back.
TEST_F(ResearchTest, StateNativesCheckTheirIdAndConvertIt) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cPlayer& p = *player;
  struct Case {
    ScriptConstant id;
    int32_t expected;
  };
  const Case cases[] = {
      {Int(2), 2},    {Int(0), 0},      {Int(20), 0} /* the row count */,
      {Int(-1), 0},   {Float(2.9f), 2}, {Float(-0.5f), 0},
      {Text("2"), 2}, {Text("abc"), 0}, {fixtures::Object(cRefPtr<ScriptObject>(player.Get())), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallInt(p, &cPlayer::NativeRsBuild, {c.id}), c.expected);
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsBuild, {}), 0);
  // Id 8 is refused even with a state to store, and the last item beside it must not change.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsItem, {Int(8), Int(3)}), 0);
  EXPECT_EQ(p.ItemStates.Get(7), kStateNeedsResearch);

  // Setting answers the state after the call; a second argument of another type stores 0.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsItem, {Float(7.2f), Text("3")}), 3);
  EXPECT_EQ(p.ItemStates.Get(7), kStateAvailable);
  // The state loses its fraction just as the id does, so 1.7 is stored as 1.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsSpell, {Int(7), Float(1.7f)}), 1);
  EXPECT_EQ(
      CallInt(p, &cPlayer::NativeRsSpell, {Int(7), fixtures::Object(cRefPtr<ScriptObject>(player.Get()))}),
      0);
  // Other states are stored in an upgrade at once; state 3 takes a different path, tested further
  // down.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsUpgrade, {Int(4), Int(5)}), 5);
  // The states are kept as int8_t, so -3 comes back as -3 and not as 253.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsPerson, {Int(409), Int(-3)}), -3) << "signed bytes";
}

// Forbidding 5 reaches 6 and 8 directly, 7 through 6, 10 through 8 and 9 through 10. Both
// extension fields have to be followed, and the spread must stop at types already forbidden, or 9
// and 10 would pass it back and forth without end.
TEST_F(ResearchTest, ForbiddingABuildingSpreadsToEveryTypeThatExtendsIt) {
  // 6 and 8 extend 5, 7 extends 6, 9 and 10 extend each other and 10 extends 8.
  gGame.BuildingTypes[6]->Id_B_ex1 = 5;
  gGame.BuildingTypes[8]->Id_B_ex2 = 5;
  gGame.BuildingTypes[7]->Id_B_ex2 = 6;
  gGame.BuildingTypes[9]->Id_B_ex1 = 10;
  gGame.BuildingTypes[10]->Id_B_ex1 = 9;
  gGame.BuildingTypes[10]->Id_B_ex2 = 8;
  // Makes 5 start as needs research, so the first read below answers 2.
  gGame.BuildingTypes[5]->id_U_resea = 3;
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cPlayer& p = *player;

  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsBuild, {Int(5)}), 2);
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsBuild, {Int(5), Int(1)}), 1);
  for (int32_t id : {5, 6, 7, 8, 9, 10})
    EXPECT_EQ(p.BuildStates.Get(id), kStateForbidden) << id;
  for (int32_t id : {1, 4, 11})
    EXPECT_EQ(p.BuildStates.Get(id), kStateAvailable) << id;

  // Storing another state does not spread.
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsBuild, {Int(5), Int(3)}), 3);
  EXPECT_EQ(p.BuildStates.Get(6), kStateForbidden);
}

// The ids of the ranking, weakest first.
std::vector<int32_t> RankedIds(const cPlayer& player) {
  std::vector<int32_t> ids;
  for (const auto& [rating, id] : player.PersonRanking)
    ids.push_back(id);
  return ids;
}

// With the price at 100 the ratings fall in separate ranges whatever is drawn: 407 lies between 11
// and 14, person 1 between 26 and 29, 404 between 56 and 59, and person 2, once available, between
// 116 and 119. Attacks closer together could swap places from run to run.
TEST_F(ResearchTest, TheRankingHoldsTheAvailablePersonTypesByRating) {
  // Ratings three times the attack less a hundredth of the price, less a draw below 3: the
  // attacks keep them apart; person 109 costs nothing and rates -9999.
  for (auto [id, attack] : {std::pair{1, 10}, {404, 20}, {407, 5}, {2, 40}}) {
    gGame.PersonTypes[id]->base.properties[0] = attack;
    gGame.PersonTypes[id]->base.properties[6] = 100;
  }
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cPlayer& p = *player;
  p.RankAvailablePersonTypes();
  // Person 2 needs research; 200 and the other fixed ids have no row Id.
  EXPECT_EQ(RankedIds(p), (std::vector<int32_t>{109, 407, 1, 404}));
  EXPECT_EQ(p.PersonRanking.begin()->first, -9999.0f);

  // rsPerson keeps the ranking and the towns of the player in step.
  cRefPtr<cTown> own = AddTown(1, player.Get());
  cRefPtr<cTown> other = AddTown(2, nullptr);
  // Both flags are cleared first, so that only the town whose production is affected by the change
  // is seen to become stale.
  own->ProductionClassesStale = other->ProductionClassesStale = 0;
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsPerson, {Int(2), Int(3)}), 3);
  // Its attack of 40 puts person 2 at the strong end as soon as it becomes available.
  EXPECT_EQ(p.PersonRanking.rbegin()->second, 2);
  EXPECT_EQ(own->ProductionClassesStale, 1);
  EXPECT_EQ(other->ProductionClassesStale, 0);
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsPerson, {Int(404), Int(2)}), 2);
  EXPECT_EQ(CallInt(p, &cPlayer::NativeRsPerson, {Int(1), Int(1)}), 1);
  // Needing research and being forbidden both take a type out of the ranking: 404 left with state
  // 2 and person 1 with state 1.
  EXPECT_EQ(RankedIds(p), (std::vector<int32_t>{109, 407, 2}));
}

// State 3 is not stored by the native. It queues a creation request carrying the upgrade and the
// player, and both the answer and the stored state remain 2 until that request is carried out.
TEST_F(ResearchTest, SettingAnUpgradeAvailableOnlyRequestsItsApplication) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->ID = 3;
  // Emptied first, so that the single entry found below is the one this call made.
  gPendingNetCreations.clear();
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeRsUpgrade, {Int(4), Int(3)}), 2) << "the old state";
  EXPECT_EQ(player->UpgradeStates.Get(4), kStateNeedsResearch);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const NOC& request = *gPendingNetCreations.front();
  EXPECT_FALSE(request.callback);
  auto* upgrade = dynamic_cast<NU*>(request.creator.Get());
  ASSERT_NE(upgrade, nullptr);
  EXPECT_EQ(upgrade->upgradeId, 4u);
  EXPECT_EQ(upgrade->playerId, 3u);
  // A request made from a script names no town and no unit.
  EXPECT_EQ(upgrade->townId, 0u);
  EXPECT_FALSE(upgrade->hasUnit);
}

TEST(UpgradeRequestTest, TheRequestStreamsItsFields) {
  NU upgrade;
  upgrade.upgradeId = 7;
  upgrade.playerId = 2;
  upgrade.townId = 5;
  // The flag is set without a unit behind it. It is streamed apart from the handle, so it survives
  // loading although the handle is saved as two zeros.
  upgrade.hasUnit = true;
  fixtures::ArchiveRunner runner;
  std::string bytes = runner.Save([&](SerialArchive& a) { upgrade.Serialize(a); });
  using fixtures::U32;
  // The unit no longer resolves, so the handle is saved empty.
  EXPECT_EQ(bytes, fixtures::Bytes({1}) + U32(7) + U32(2) + U32(5) + fixtures::Bool(true) + U32(0) + U32(0));
  NU loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.townId, 5u);
  EXPECT_TRUE(loaded.hasUnit);
  // A leading byte of 2 in place of the saved 1 is refused with -10.
  EXPECT_EQ(runner.Load(fixtures::Bytes({2}), {}, [&](SerialArchive& a) { loaded.Serialize(a); }), -10);
}

// Of the player's houses only 10 and 15 count: 11 is still being built, 12 is excluded by its last
// flag, 13 is the rival's and 14 has no housing. The bonus of 2 goes to each house that counts,
// giving 7 + 7, and house 14 does not get it either.
TEST_F(ResearchTest, PopulationAndHousingCountLiveUnitsAndFinishedHouses) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cRefPtr<cPlayer> rival = AdoptRef(new cPlayer);
  cRefPtr<cTown> town = AddTown(1, player.Get());
  cRefPtr<cTown> rivalTown = AddTown(2, rival.Get());
  gGame.BuildingTypes[4]->Doba = 600;
  gGame.BuildingTypes[4]->Populace = 5;
  gGame.BuildingTypes[1]->Doba = 60; // no housing
  AddHouse(10, 4, town.Get());
  AddHouse(11, 4, town.Get(), false);
  AddHouse(12, 4, town.Get(), true, false);
  AddHouse(13, 4, rivalTown.Get());
  AddHouse(14, 1, town.Get());
  AddHouse(15, 4, town.Get());
  player->HousingBonus = 2;

  EXPECT_EQ(SumPlayerHouses(player.Get()), 14) << "two finished houses, 5 + 2 each";
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeDomu, {}), 14);
  // The bonus belongs to the other player, so the rival's house gives its plain 5.
  EXPECT_EQ(SumPlayerHouses(rival.Get()), 5);

  gGame.PersonTypes[1]->base.properties[8] = 2; // Jidlo
  gGame.PersonTypes[3]->base.properties[8] = 3;
  AddSoldier(20, 1, player.Get());
  AddSoldier(21, 3, player.Get());
  AddSoldier(22, 3, player.Get(), false);
  AddSoldier(23, 3, rival.Get());
  // Soldiers 20 and 21 count with 2 and 3. Soldier 22 is not alive and 23 belongs to the rival;
  // either one would raise the sum to 8.
  EXPECT_EQ(SumPlayerUnits(player.Get()), 5);
  EXPECT_EQ(CallInt(*player, &cPlayer::NativePopulace, {}), 5);
}

// The player owns a finished house of the middle level and an unfinished one of the top level, so
// each search shows whether it looks at the exact type or the whole chain, and whether it accepts
// a house under construction.
TEST_F(ResearchTest, HouseSearchesFollowTheLevelsOfTheUpgradeChain) {
  // 10 -> 11 -> 12 is one chain.
  gGame.BuildingTypes[10]->Id_Next = 11;
  gGame.BuildingTypes[11]->Id_Pred = 10;
  gGame.BuildingTypes[11]->Id_Next = 12;
  gGame.BuildingTypes[12]->Id_Pred = 11;
  for (int32_t id : {10, 11, 12})
    gGame.BuildingTypes[id]->Doba = 300;
  gGame.BuildingTypes[12]->tag = 0x40;
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  cRefPtr<cTown> town = AddTown(1, player.Get());
  // An unrelated house in a lower slot, which the searches have to pass over.
  AddHouse(29, 4, town.Get());
  AddHouse(30, 11, town.Get());
  cHouse* building = AddHouse(31, 12, town.Get(), false);
  building->productionQueue = {1, 109};

  EXPECT_EQ(CallInt(*player, &cPlayer::NativeExistujeBudova, {Int(11)}), 1);
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeExistujeBudova, {Int(10)}), 0) << "upgraded away";
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeExistujeBudova, {Int(12)}), 0) << "under construction";
  // The fraction is dropped, so this asks for building 11.
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeExistujeBudova, {Float(11.5f)}), 1);
  EXPECT_EQ(CallInt(*player, &cPlayer::NativeExistujeBudova, {}), 0);

  EXPECT_EQ(player->FindHouse(10, true, true), &gWorld.objekty.units[30]);
  EXPECT_EQ(player->FindHouse(12, true, true), &gWorld.objekty.units[30]) << "any level, from the base";
  EXPECT_EQ(player->FindHouse(12, false, false), &gWorld.objekty.units[31]);
  // The second argument admits other levels of the chain and the third demands a finished house.
  // The only house of type 12 itself is unfinished, so nothing is left.
  EXPECT_EQ(player->FindHouse(12, false, true), nullptr);

  // This search answers a slot number, with 0 for no house, while the one by unit answers a
  // pointer or null. Both find house 31 although it is still being built.
  EXPECT_EQ(FindPlayerHouseWithFlags(player.Get(), 0x40), 31);
  EXPECT_EQ(FindPlayerHouseWithFlags(player.Get(), 0x400), 0);
  EXPECT_EQ(FindPlayerHouseWithUnit(player.Get(), 109), &gWorld.objekty.units[31]);
  EXPECT_EQ(FindPlayerHouseWithUnit(player.Get(), 2), nullptr);

  // Chains that loop end after as many steps as the table has rows.
  gGame.BuildingTypes[10]->Id_Pred = 12;
  gGame.BuildingTypes[12]->Id_Next = 10;
  // The chain is now a ring without a base. Wherever the walk back stops, the walk forward still
  // passes type 11 and finds house 30.
  EXPECT_EQ(player->FindHouse(11, true, true), &gWorld.objekty.units[30]);
}

} // namespace
