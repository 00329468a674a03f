// The saved forms of the building and unit-design requests, and the design request applying
// its record only to a soldier that still lives.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/serialbytes.h"

#include "ai/budgetaccounts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

struct NetCreationSpecTest : testing::Test {
  int32_t savedCounts[3] = {gGame.PerkTypeCount, gGame.SpellTypeCount, gGame.VlivTypeCount};
  cUnit& unit = gWorld.objekty.units[21];
  cSoldier soldier;
  cRefPtr<cPlayer> owner = AdoptRef(new cPlayer);
  fixtures::ArchiveRunner runner;

  void SetUp() override {
    gGame.PerkTypeCount = 2;
    gGame.SpellTypeCount = 3;
    gGame.VlivTypeCount = 1;
    unit.flags = kUnitAlive;
    unit.soldier = &soldier;
    soldier.OwnerPlayer = owner.Get();
  }
  void TearDown() override {
    gGame.PerkTypeCount = savedCounts[0];
    gGame.SpellTypeCount = savedCounts[1];
    gGame.VlivTypeCount = savedCounts[2];
    unit.soldier = nullptr;
    unit.Clear();
  }

  std::string PropertyBytes(sProperties& properties) {
    return runner.Save([&](SerialArchive& a) { a.SerializeObject(properties); });
  }
};

TEST_F(NetCreationSpecTest, TheDesignRequestSavesItsRecordAtTheTableCountsAndLoadsItBack) {
  NS request;
  request.target = &unit;
  request.design.properties.properties[2] = 130;
  request.design.points = 4;
  request.design.AllocateArrays();
  request.design.perkUses.values[1] = 2;
  request.design.spellLevels.values[0] = 3;
  request.design.newAuras.values[0] = 9;
  const std::string body = U32(unit.slotIndex + 1) + U32(unit.serial) +
                           PropertyBytes(request.design.properties) + U32(4) + U32(0) + U32(2) + U32(3) +
                           U32(0) + U32(0) + U32(9);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { request.Serialize(a); }), Bytes({1}) + body);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { request.SerializeBody(a); }), body) << "the network form";

  NS loaded;
  loaded.design.perkUses.Allocate(7); // replaced by arrays of the current counts
  ASSERT_EQ(runner.Load(Bytes({1}) + body, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.target.Get(), &unit);
  EXPECT_EQ(loaded.design.properties.properties[2], 130);
  EXPECT_EQ(loaded.design.points, 4);
  ASSERT_EQ(loaded.design.perkUses.count, 2);
  ASSERT_EQ(loaded.design.spellLevels.count, 3);
  ASSERT_EQ(loaded.design.newAuras.count, 1);
  EXPECT_EQ(loaded.design.perkUses.values[1], 2);
  EXPECT_EQ(loaded.design.spellLevels.values[0], 3);
  EXPECT_EQ(loaded.design.newAuras.values[0], 9);

  // A record without arrays writes zero entries rather than reading what it does not have.
  NS empty;
  const std::string emptyBytes = runner.Save([&](SerialArchive& a) { empty.Serialize(a); });
  EXPECT_EQ(emptyBytes, Bytes({1}) + U32(0) + U32(0) + PropertyBytes(empty.design.properties) + U32(0) +
                            std::string(6 * 4, '\0'));

  NS refused;
  EXPECT_EQ(runner.Load(Bytes({2}) + body, {}, [&](SerialArchive& a) { refused.Serialize(a); }), -10);
  EXPECT_FALSE(refused.design.perkUses.IsSet()) << "nothing is read after a wrong version";
}

TEST_F(NetCreationSpecTest, TheDesignIsAppliedOnlyToASoldierThatStillLives) {
  NS request;
  request.target = &unit;
  request.design.points = 6;
  request.design.properties.properties[1] = 21;
  request.design.AllocateArrays();
  soldier.Bodu = 1;
  EXPECT_EQ(request.Create(0, true), nullptr) << "a design makes no unit";
  EXPECT_EQ(soldier.Bodu, 6);
  EXPECT_EQ(soldier.BaseProps.properties[1], 21);

  request.design.points = 9;
  unit.soldier = nullptr;
  request.Create(0, true); // no soldier part
  unit.soldier = &soldier;
  unit.flags = 0;
  request.Create(0, true); // died
  unit.flags = kUnitAlive;
  ++unit.serial;
  request.Create(0, true); // slot reused by another unit
  EXPECT_EQ(soldier.Bodu, 6);
}

TEST_F(NetCreationSpecTest, OnlyTheComputerOfTheSoldiersOwnerChangesIt) {
  NS request;
  request.target = &unit;
  request.design.AllocateArrays();
  struct Case {
    int32_t ownerComputer;
    uint32_t requestComputer;
    bool applied;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 3, false}, Case{3, 3, true}, Case{3, 0, false}, Case{-1, 0, false}}) {
    SCOPED_TRACE(c.ownerComputer);
    SCOPED_TRACE(c.requestComputer);
    owner->ComputerId = c.ownerComputer;
    soldier.Bodu = 1;
    request.design.points = 7;
    // Every computer decides alike, whichever of them executes it.
    for (bool local : {true, false})
      request.Create(c.requestComputer, local);
    EXPECT_EQ(soldier.Bodu, c.applied ? 7 : 1);
  }
  owner->ComputerId = 0;
  soldier.OwnerPlayer = nullptr;
  soldier.Bodu = 1;
  request.Create(0, true);
  EXPECT_EQ(soldier.Bodu, 1) << "a soldier without an owner";
}

TEST_F(NetCreationSpecTest, TheBuildingRequestSavesItsFields) {
  NCH request;
  request.x = 12;
  request.y = 30;
  request.buildingType = 7;
  request.owner = 3;
  request.town = 2;
  request.a = 0;
  request.b = 1;
  const std::string bytes =
      Bytes({1}) + U32(12) + U32(30) + U32(7) + U32(3) + Bytes({2}) + Bool(false) + Bool(true);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { request.Serialize(a); }), bytes);
  NCH loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.x + loaded.y + loaded.buildingType + loaded.owner, 12 + 30 + 7 + 3);
  EXPECT_EQ(loaded.town, 2);
  EXPECT_EQ(loaded.a, 0);
  EXPECT_EQ(loaded.b, 1);
}

TEST_F(NetCreationSpecTest, TheBuildingCompanionSavesItsFieldsAndChargesOnlyForABuildingThatStands) {
  NHF companion;
  companion.player = 3;
  companion.placedByClick = 1;
  companion.plannedBuilding = 44;
  companion.resetTownMark = 1;
  const std::string bytes = Bytes({1}) + U32(3) + Bool(true) + Bool(false) + U32(44) + Bool(false) + Bool(true);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { companion.Serialize(a); }), bytes);
  NHF loaded;
  ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.player, 3u);
  EXPECT_EQ(loaded.placedByClick, 1);
  EXPECT_EQ(loaded.carry, 0);
  EXPECT_EQ(loaded.plannedBuilding, 44u);
  EXPECT_EQ(loaded.removeFromPlan, 0);
  EXPECT_EQ(loaded.resetTownMark, 1);
  EXPECT_EQ(runner.Load(Bytes({2}) + bytes.substr(1), {}, [&](SerialArchive& a) { loaded.Serialize(a); }), -10);

  // The charge: the type's money and raw materials, once the building stands, on the
  // computer that asked; a building of the computer player is also paid from its building
  // accounts.
  const int32_t savedPlayerCount = gGame.PlayerCount;
  auto savedPlayers = std::move(gGame.Players);
  gGame.PlayerCount = cGame::kPlayerSlots;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
  gGame.Players[3] = AdoptRef(new cPlayer);
  cPlayer& owner = *gGame.Players[3];
  cRefPtr<cBuildingType> type = AdoptRef(new cBuildingType);
  type->Cena = 50;
  type->Cena_Surov = 20;
  cHouse house;
  house.buildingType = type.Get();
  cUnit& building = gWorld.objekty.units[22];
  building.building = &house;
  companion.OnCreated(true, nullptr);
  companion.OnCreated(false, &building);
  EXPECT_EQ(owner.Penize + owner.Surovina, 0);
  companion.OnCreated(true, &building);
  EXPECT_EQ(owner.Penize, -50);
  EXPECT_EQ(owner.Surovina, -20);
  EXPECT_EQ(owner.Ai.MoneyAccounts[kAccountBuilding], 0);
  companion.placedByClick = 0;
  companion.OnCreated(true, &building);
  EXPECT_EQ(owner.Penize, -100);
  EXPECT_EQ(owner.Ai.MoneyAccounts[kAccountBuilding], -50);
  companion.player = 16;
  companion.placedByClick = 1;
  companion.OnCreated(true, &building); // no such player
  building.building = nullptr;
  gGame.Players = std::move(savedPlayers);
  gGame.PlayerCount = savedPlayerCount;
}

TEST(UnitDesignTest, TheRecordStartsResetAndFreesOnlyItsArrays) {
  EXPECT_EQ(gUnitDesign.points, 0);
  EXPECT_EQ(gUnitDesign.properties.hitPointGain, 1);
  EXPECT_FALSE(gUnitDesign.perkUses.IsSet() || gUnitDesign.spellLevels.IsSet() ||
               gUnitDesign.newAuras.IsSet());
  UnitDesign design;
  design.Free(); // nothing to free
  design.points = 5;
  design.perkUses.Allocate(3);
  EXPECT_EQ(design.perkUses.values[2], 0);
  design.Free();
  EXPECT_FALSE(design.perkUses.IsSet());
  EXPECT_EQ(design.perkUses.count, 0);
  EXPECT_EQ(design.points, 5);
}

} // namespace
