// The unit limits of players, in network games and elsewhere, and the building area grid.
#include "playertables.h"

#include "SGO/mapcoord.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A network session stands in for the world's session pointer while the object lives.
struct NetworkGame {
  NetworkGame() { gWorld.session = reinterpret_cast<net::NetSession*>(this); }
  ~NetworkGame() { gWorld.session = nullptr; }
};

struct PlayerLimitsTest : PlayerTablesTest {
  void SetUp() override {
    PlayerTablesTest::SetUp();
    gGame.PlayerCount = 5;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(5);
    for (int32_t i = 0; i < 5; ++i) {
      gGame.Players[i] = AdoptRef(new cPlayer);
      gGame.Players[i]->ID = i;
      gGame.Players[i]->InUse = i >= 1 && i <= 3;
    }
  }
  void TearDown() override {
    for (cUnit& unit : gWorld.objekty.units)
      unit.inUse = 0;
    PlayerTablesTest::TearDown();
  }
  cPlayer& Player(int32_t i) { return *gGame.Players[i]; }
};

TEST_F(PlayerLimitsTest, ActivePlayersOfANetworkGameShareNineHundredFiftyUnits) {
  EXPECT_EQ(GetUnitLimitPerPlayer(), -1) << "outside a network game";
  NetworkGame network;
  EXPECT_EQ(GetUnitLimitPerPlayer(), 316);

  // 300 soldiers and 16 buildings of player 1's town; dead ones and others' do not count.
  cRefPtr<cTown> town = AddTown(1, &Player(1));
  for (int32_t slot = 1; slot <= 300; ++slot)
    AddSoldier(slot, 1, &Player(1));
  for (int32_t slot = 301; slot <= 316; ++slot)
    AddHouse(slot, 4, town.Get());
  AddSoldier(317, 1, &Player(1), false);
  AddSoldier(318, 1, &Player(2));
  EXPECT_FALSE(Player(1).CanCreateUnits(1));
  EXPECT_TRUE(Player(1).CanCreateUnits(0));
  EXPECT_TRUE(Player(2).CanCreateUnits(315));
  EXPECT_FALSE(Player(2).CanCreateUnits(316));

  // A defeated player and one whose computer left do not count toward the divisor.
  Player(3).Defeated = 1;
  EXPECT_EQ(GetUnitLimitPerPlayer(), 475);
  EXPECT_TRUE(Player(1).CanCreateUnits(1));
  Player(2).ComputerId = -1;
  EXPECT_EQ(GetUnitLimitPerPlayer(), 950);
  Player(1).InUse = 0;
  EXPECT_EQ(GetUnitLimitPerPlayer(), 950) << "no active player divides by one";
  Player(0).InUse = 1;
  EXPECT_EQ(GetUnitLimitPerPlayer(), 950) << "slot 0 is never a player of the share";
}

TEST_F(PlayerLimitsTest, AloneAPlayerNeedsThirtyFreeSlotsWhateverItAsksFor) {
  // Slots 1 to 969 are taken, alive or reserved: 30 of 1 to 999 stay free.
  for (int32_t slot = 1; slot <= 969; ++slot)
    gWorld.objekty.units[slot].inUse = slot % 2;
  for (int32_t slot = 2; slot <= 969; slot += 2)
    gWorld.objekty.units[slot].flags = kUnitAlive;
  EXPECT_TRUE(Player(1).CanCreateUnits(500));
  gWorld.objekty.units[970].inUse = 1;
  EXPECT_FALSE(Player(1).CanCreateUnits(0));
  for (int32_t slot = 1; slot <= 970; ++slot)
    gWorld.objekty.units[slot].flags = 0;
}

TEST_F(PlayerLimitsTest, TheBuildAreaMarksTheCellsCloserThanDohled) {
  cRefPtr<cTown> town = AddTown(1, &Player(1));
  cPlayer& player = Player(1);
  auto building = [&](int32_t slot, int32_t type, int32_t x, int32_t y, cTown* in = nullptr) -> cUnit& {
    in = in != nullptr ? in : town.Get();
    cHouse* house = AddHouse(slot, type, in);
    house->position[0] = x;
    house->position[1] = y;
    in->AddHouse(slot);
    return gWorld.objekty.units[slot];
  };
  auto marked = [&] {
    int32_t n = 0;
    for (const auto& row : player.BuildAreaGrid)
      for (uint8_t byte : row) {
        EXPECT_TRUE(byte == 0 || byte == 30);
        n += byte != 0;
      }
    return n;
  };

  gGame.BuildingTypes[4]->Dohled = 0;
  player.MarkBuildArea(building(5, 4, 100, 100));
  EXPECT_EQ(marked(), 0) << "no cell is closer than 0";

  // Dohled 1: the diagonal neighbour (3, 3) is at distance 1, not closer; with 2 it is.
  gGame.BuildingTypes[5]->Dohled = 1;
  player.MarkBuildArea(building(6, 5, 4, 4));
  EXPECT_EQ(player.BuildAreaGrid[1][1], 30);
  EXPECT_EQ(marked(), 1);
  gGame.BuildingTypes[6]->Dohled = 2;
  player.MarkBuildArea(building(7, 6, 4, 4));
  EXPECT_EQ(player.BuildAreaGrid[0][0], 30);

  // The map edges clip the area: nothing beside the grid changes.
  std::memset(player.BuildAreaGrid, 0, sizeof(player.BuildAreaGrid));
  player.Grids32[3][1023] = 7;
  player.MarkBuildArea(building(8, 6, 0, 0));
  player.MarkBuildArea(building(9, 6, 511, 511));
  EXPECT_EQ(player.BuildAreaGrid[0][0], 30);
  EXPECT_EQ(player.BuildAreaGrid[127][127], 30);
  EXPECT_EQ(player.Grids32[3][1023], 7);

  // A rebuild starts from nothing and marks the houses of the present towns the player owns.
  std::memset(player.BuildAreaGrid, 30, sizeof(player.BuildAreaGrid));
  cRefPtr<cTown> absent = AddTown(2, &player);
  absent->Present = 0;
  cRefPtr<cTown> foreign = AddTown(3, &Player(2));
  for (cTown* other : {absent.Get(), foreign.Get()})
    building(10 + other->ID, 6, 200, 200, other);
  gGame.Towns[1]->Houses = {7};
  player.RebuildBuildArea();
  EXPECT_EQ(player.BuildAreaGrid[0][0], 30);
  EXPECT_EQ(player.BuildAreaGrid[1][1], 30);
  EXPECT_EQ(player.BuildAreaGrid[50][50], 0);
  EXPECT_EQ(player.BuildAreaGrid[127][127], 0);
}

} // namespace
