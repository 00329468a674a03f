// The player record: the defaults of a new player and its embedded records, the saved forms of
// the control info and the building position generator, and the new town's defaults.
#include "playertables.h"

#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

using PlayerRecordTest = PlayerTablesTest;

// The player is built with the rule tables of the fixture already in place but without
// SetupTables, so this shows what the constructor does by itself.
TEST_F(PlayerRecordTest, ANewPlayerHoldsItsDefaults) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  EXPECT_EQ(player->Penize, 0);
  EXPECT_EQ(player->Surovina, 0);
  // The eight statistics counters are compared as one sum, so a failure says that some counter did
  // not start at zero, but not which one.
  EXPECT_EQ(player->PostavilDomu + player->VycvicilJednotek + player->NatezilZlata + player->NatezilSuroviny +
                player->ZabilJednotek + player->ZborilDomu + player->MneZabiliJednotek +
                player->MneZboriliDomu,
            0);
  EXPECT_EQ(player->AIEnabled, 1);
  EXPECT_EQ(player->BuildingDefence, 10);
  EXPECT_EQ(player->HousingBonus, 0);
  // The mask starts with all of its low 16 bits set.
  EXPECT_EQ(player->MaskaRasyVerbovanychHrdinu, 65535u);
  EXPECT_EQ(player->MaxUnitsCount, 200);
  EXPECT_EQ(player->MaxWorkersCount, 40);
  EXPECT_EQ(player->MaxHousesCount, 50);
  EXPECT_EQ(std::vector<int32_t>(player->WallSpecs, player->WallSpecs + 4),
            (std::vector<int32_t>{20, 10, 40, 20}));
  EXPECT_EQ(player->LastBuildingHit, -1);
  EXPECT_EQ(player->LastSoldierHit, -1);
  EXPECT_FLOAT_EQ(player->AttackShare, 0.8f);
  EXPECT_FLOAT_EQ(player->ArmedBuildingDamping, 0.1f);
  EXPECT_FLOAT_EQ(player->ArmedBuildingRate, 1.0f);
  EXPECT_EQ(player->LimitA, 15);
  EXPECT_EQ(player->CounterPair[1], 16383);
  EXPECT_TRUE(player->ScriptVariables.empty()) << "no race, so no design variables";
  // The map of stored heroes comes from SetupTables, not from the constructor, so it is null until
  // that call.
  EXPECT_EQ(player->StoredHeroes, nullptr);
  EXPECT_EQ(player->Control.flag, 1);
  EXPECT_EQ(player->GetTypeName(), "cPlayer");

  // One state byte per row of each table, row 0 included.
  EXPECT_EQ(player->BuildStates.count, 20);
  EXPECT_EQ(player->PersonStates.count, 410);
  EXPECT_EQ(player->ItemStates.count, 8);
  EXPECT_EQ(player->SpellStates.count, 32);
  EXPECT_EQ(player->UpgradeStates.count, 6);
  EXPECT_EQ(player->PersonTypeRecordCount, 410);

  const ComputerPlayerState& ai = player->Ai;
  EXPECT_EQ(ai.wordA, 1);
  EXPECT_EQ(ai.flagD, 1);
  EXPECT_EQ(ai.TowersWanted, 0);
  EXPECT_EQ(ai.FirstNearTowerPending, 1);
  EXPECT_EQ(ai.TowerSiteSeed, -1);
  EXPECT_EQ(ai.ArmySizeTarget, 3);
  EXPECT_EQ(ai.LastHeroHireTime, -1);
  EXPECT_EQ(ai.LastHousingTime, -1);
  EXPECT_FLOAT_EQ(ai.CautionFactor, 1.0f);
  EXPECT_FALSE(ai.LastMineOrStore.IsValid());

  // A new generator has no player and no search under way: state 0 is idle and side -1 names no
  // side.
  const BuildingPositionGenerator& generator = player->PositionGenerator;
  EXPECT_EQ(generator.player, nullptr);
  EXPECT_EQ(generator.side, -1);
  EXPECT_TRUE(generator.turning);
  EXPECT_TRUE(generator.ringTouchedMap);
  EXPECT_EQ(generator.state, 0);

  // The factory builds players the same way.
  cRefPtr<cPlayer> made(static_cast<cPlayer*>(player->CreateInstance()));
  EXPECT_EQ(made->MaxUnitsCount, 200);
  EXPECT_EQ(made->BuildStates.count, 20);
}

// FreeTables has to undo both the constructor's arrays and the map made by SetupTables. The
// ranking entry is added so that the emptying can be seen.
TEST_F(PlayerRecordTest, FreeingTheTablesReleasesTheArraysAndTheHeroMap) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->SetupTables();
  ASSERT_NE(player->StoredHeroes, nullptr);
  player->PersonRanking.emplace(1.0f, 3);
  player->FreeTables();
  EXPECT_FALSE(player->BuildStates.Exists());
  EXPECT_FALSE(player->UpgradeStates.Exists());
  EXPECT_EQ(player->PersonTypeRecords, nullptr);
  EXPECT_TRUE(player->PersonRanking.empty());
  EXPECT_EQ(player->StoredHeroes, nullptr);
  // Reading a state from a freed array gives 0 instead of touching released memory.
  EXPECT_EQ(player->BuildStates.Get(1), 0);
}

// SerializeObject puts the type name in front of the object's own bytes, while Serialize handles
// the version byte and the fields alone, which is why the loads below pass no name. The word is
// never written; both saving and loading set it to 0.
TEST(ControlInfoTest, TheFlagTravelsAndTheWordIsCleared) {
  fixtures::ArchiveRunner runner;
  ControlInfo info;
  info.flag = 0;
  info.word = 77;
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(info); });
  EXPECT_EQ(bytes, Str("ControlInfo") + Bytes({1}) + Bool(false));
  EXPECT_EQ(info.word, 0u) << "cleared on saving too";

  ControlInfo loaded;
  // Preset to a non-zero value, so that the check below proves the load clears it.
  loaded.word = 5;
  ASSERT_EQ(runner.Load(Bytes({1}) + Bool(false), {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.flag, 0);
  EXPECT_EQ(loaded.word, 0u);

  // A later version still passes the flag, then fails; version 0 fails reading nothing more.
  ControlInfo later;
  EXPECT_EQ(runner.Load(Bytes({2}) + Bool(false), {}, [&](SerialArchive& a) { later.Serialize(a); }), -10);
  EXPECT_EQ(later.flag, 0);
  ControlInfo older;
  // The input ends after the version byte, and flag keeps its default of 1, so nothing was taken
  // from the stream for it.
  EXPECT_EQ(runner.Load(Bytes({0}), {}, [&](SerialArchive& a) { older.Serialize(a); }), -10);
  EXPECT_EQ(older.flag, 1);

  older.Clear();
  EXPECT_EQ(older.word, 0u);
}

// Gives every saved field its own value, checks the exact bytes, and loads them into a fresh
// generator. Loading turns the saved numbers back into pointers through the global player and town
// arrays, so these must be filled first.
TEST_F(PlayerRecordTest, ThePositionGeneratorStreamsItsRequestAndLoadsIdle) {
  gGame.PlayerCount = 4;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(4);
  gGame.Players[2] = AdoptRef(new cPlayer);
  gGame.Players[2]->ID = 2;
  cRefPtr<cTown> town = AddTown(1, gGame.Players[2].Get());

  BuildingPositionGenerator generator;
  generator.type = 1;
  generator.centre = {10, 11};
  generator.ringSize = 12;
  generator.ringStart = {13, 14};
  generator.foundSite = {20, 21};
  generator.player = gGame.Players[2].Get();
  generator.town = town.Get();
  generator.startSide = 3;
  generator.turning = false;
  // The walk's own state is not saved.
  generator.state = 2;
  generator.side = 2;
  generator.steps = 5;
  generator.current = {7, 8};
  generator.distanceLimit = 4.0f;

  fixtures::ArchiveRunner runner;
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(generator); });
  // The order is version, type, centre, ringSize, ringStart, foundSite, player, town, startSide,
  // turning. Player and town are saved as slot number plus one, which keeps 0 free for null:
  // player slot 2 is written as 3 and town slot 1 as 2.
  const std::string body = Bytes({1}) + U32(1) + U32(10) + U32(11) + U32(12) + U32(13) + U32(14) + U32(20) +
                           U32(21) + U32(3) + U32(2) + U32(3) + Bool(false);
  EXPECT_EQ(bytes, Str("BuildingPositionGenerator") + body);

  BuildingPositionGenerator loaded;
  ASSERT_EQ(runner.Load(body, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.player, gGame.Players[2].Get());
  EXPECT_EQ(loaded.town, town.Get());
  EXPECT_EQ(loaded.type, 1);
  EXPECT_EQ(loaded.centre, (MapCoord{10, 11}));
  EXPECT_EQ(loaded.ringSize, 12);
  EXPECT_EQ(loaded.ringStart, (MapCoord{13, 14}));
  EXPECT_EQ(loaded.foundSite, (MapCoord{20, 21}));
  EXPECT_EQ(loaded.startSide, 3);
  EXPECT_FALSE(loaded.turning);
  EXPECT_EQ(loaded.state, 0) << "a loaded generator is idle";
  EXPECT_EQ(loaded.side, -1);
  EXPECT_EQ(loaded.steps, 0);
  EXPECT_EQ(loaded.current, (MapCoord{}));
  EXPECT_EQ(loaded.distanceLimit, 0.0f);
  EXPECT_FALSE(loaded.Continue(0)) << "nothing is searched after a load";

  // A player or town number that names no slot of the arrays marks a damaged file.
  for (const auto& [playerNumber, townNumber] : {std::pair{17, 0}, std::pair{0, 5}}) {
    BuildingPositionGenerator stray;
    // The 32 zero bytes stand for the eight 4-byte values from type to foundSite, which brings the
    // player number next.
    const std::string strayBody =
        Bytes({1}) + std::string(32, '\0') + U32(playerNumber) + U32(townNumber) + U32(0) + Bool(true);
    EXPECT_EQ(runner.Load(strayBody, {}, [&](SerialArchive& a) { stray.Serialize(a); }), -1)
        << playerNumber << " " << townNumber;
  }
  BuildingPositionGenerator empty;
  // Offset 33 skips the version byte and those 32 bytes, leaving the player and town numbers: two
  // null pointers are saved as two zeros.
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { empty.Serialize(a); }).substr(33, 8), U32(0) + U32(0));

  BuildingPositionGenerator wrong;
  // Only the version byte is exchanged and the rest is the valid body, so the -10 can come from
  // nothing but the version. Damaged numbers give -1 instead.
  EXPECT_EQ(runner.Load(Bytes({2}) + body.substr(1), {}, [&](SerialArchive& a) { wrong.Serialize(a); }), -10);
  wrong.type = 4;
  wrong.Clear();
  EXPECT_EQ(wrong.type, 0);
}

// Needs no fixture, since a town can be built without any rule tables.
TEST(TownTest, ANewTownIsEmpty) {
  cRefPtr<cTown> town = AdoptRef(new cTown);
  EXPECT_EQ(town->Present, 0);
  EXPECT_EQ(town->OwnerPlayer, nullptr);
  EXPECT_FALSE(town->TownHall.IsValid());
  EXPECT_TRUE(town->Houses.empty());
  for (const cTown::HeroOffer& stay : town->HeroOffers) {
    EXPECT_EQ(stay.hero, nullptr);
    EXPECT_EQ(stay.age, 0);
  }
  EXPECT_EQ(town->ProductionClassesStale, 1);
  EXPECT_EQ(town->PocetLidi + town->Dane + town->DuveraLidu + town->ixUsedlost, 0);
  EXPECT_FLOAT_EQ(town->PenizeF, 0.0f);
  EXPECT_FLOAT_EQ(town->PocetLidiF, 0.0f);
  EXPECT_EQ(town->GetTypeName(), "cTown");

  // The values are changed first to show that CreateInstance makes a fresh town with defaults and
  // does not copy the one it is called on.
  town->Present = 1;
  town->Dane = 20;
  cRefPtr<cTown> made(static_cast<cTown*>(town->CreateInstance()));
  EXPECT_EQ(made->Present, 0);
  EXPECT_EQ(made->Dane, 0);
  EXPECT_EQ(made->ProductionClassesStale, 1);
}

} // namespace
