/*
 * Checks how ApplyStartGameSlots turns a slot table and a 16-wide table of relation codes into
 * player control, relations, shared vision, unit ids and the opening view. The fixture builds four
 * players and a small map on the global game and world, and each test fills the tables and places
 * its soldiers before the single call, then reads the results from those globals. TearDown has to
 * undo the global state, since it outlives the fixture.
 */
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/maphooks.h"
#include "SGO/sgo.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Whether the view stands as centring it on the cell leaves it (which changes nothing then).
bool ViewCentredOn(int32_t x, int32_t y) {
  const int32_t first[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  const float origin[2] = {gWorld.originX, gWorld.originY};
  gWorld.zoom.CenterOn(x, y);
  // Exact float comparison works here because a view already centred on the cell goes through the
  // same computation again.
  const bool same = gWorld.viewOrigin[0] == first[0] && gWorld.viewOrigin[1] == first[1] &&
                    gWorld.originX == origin[0] && gWorld.originY == origin[1];
  // Put back so that the check leaves no trace: a failed match would otherwise move the view and
  // spoil the next check.
  gWorld.viewOrigin[0] = first[0], gWorld.viewOrigin[1] = first[1];
  gWorld.originX = origin[0], gWorld.originY = origin[1];
  return same;
}

using fixtures::OnWorldMap;
using fixtures::TestMap;


struct StartSlotsTest : testing::Test {
  TestMap map{40, 30, OnWorldMap{}};
  uint8_t slots[16] = {};
  uint8_t codes[256] = {};

  void SetUp() override {
    gGame.PlayerCount = 4;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(4);
    for (int i = 0; i < 4; ++i) {
      gGame.Players[i] = AdoptRef(new cPlayer);
      gGame.Players[i]->ID = i;
      gGame.Players[i]->InUse = i != 0;
    }
    // Player 1 starts as the console player, so a test can tell a console player that was moved
    // from one that was kept.
    gGame.ConsolePlayer = gGame.Players[1].Get();
    // A slot holding 3 is therefore the local one.
    gStartSlotHooks.localComputerId = [] { return 3; };
    gMapLoadHooks = MapLoadHooks();
  }
  void TearDown() override {
    gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
    gStartSlotHooks = StartSlotHooks();
    gMapLoadHooks = MapLoadHooks();
    gGame.Players.reset();
    gGame.PlayerCount = 0;
    // This is a plain pointer into the players released above, so it must not outlive them.
    gGame.ConsolePlayer = nullptr;
  }
  // Puts the soldier at the head of the world's list, so the latest one placed comes first. Give
  // each call in a test its own slot: placing the head's slot again would link the unit to itself.
  cUnit& Soldier(int slot, int x, int y, int owner) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier);
    unit.soldier->PersonRow = nullptr;
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.lifted = 0;
    unit.nextInList = gWorld.soldierListHead;
    gWorld.soldierListHead = &unit;
    return unit;
  }
};

TEST_F(StartSlotsTest, SlotsRelationsObjectIdsAndTheView) {
  // The high bit marks a computer player and the rest is the id: 0x85 gives id 5 with the AI on.
  slots[1] = 0x85;
  slots[2] = 3;
  slots[3] = 0xFF;
  // Row 1, column 2 is how player 1 regards player 2; the opposite direction has its own entry, so
  // the two can differ.
  codes[16 * 1 + 2] = 0x04;
  codes[16 * 2 + 1] = 0x06;
  codes[16 * 1 + 3] = 0x07;
  codes[16 * 3 + 1] = 0x02;
  cUnit& own = Soldier(5, 12, 14, 2);
  own.netWord = 0x7123;
  cUnit& doomed = Soldier(6, 20, 20, 3);
  Soldier(7, 3, 3, 1).netWord = 0xF0000042;

  map->ApplyStartGameSlots(slots, codes);

  cPlayer& computer = *gGame.Players[1];
  EXPECT_EQ(computer.ComputerId, 5);
  EXPECT_EQ(computer.AIEnabled, 1);
  EXPECT_EQ(computer.Control.flag, 1);
  cPlayer& local = *gGame.Players[2];
  EXPECT_EQ(gGame.ConsolePlayer, &local);
  EXPECT_EQ(local.Control.flag, 0);
  EXPECT_EQ(gGame.LocalComputerId, 3);
  cPlayer& out = *gGame.Players[3];
  EXPECT_EQ(out.ComputerId, -1);
  EXPECT_EQ(out.AIEnabled, 0);
  // The units of the player who left are hit to the ground, to fall on their next update.
  EXPECT_EQ(doomed.forcedCommand.code, 11);
  EXPECT_EQ(own.forcedCommand.code, 0);

  EXPECT_EQ(gGame.Relations[1][2], kRelationAllied);
  EXPECT_TRUE(gGame.SharedVision[1][2]);
  EXPECT_EQ(gGame.Relations[2][1], kRelationNeutral);
  EXPECT_TRUE(gGame.SharedVision[2][1]);
  EXPECT_EQ(gGame.Relations[1][3], kRelationHostile);
  // Code 0x07 has the 0x04 bit that shares vision in the other pairs, yet nothing is shared with
  // player 3.
  EXPECT_FALSE(gGame.SharedVision[1][3]);
  EXPECT_EQ(gGame.Relations[3][1], kRelationNeutral);
  EXPECT_FALSE(gGame.SharedVision[3][1]);
  for (int i = 1; i < 4; ++i) {
    // The diagonal codes were left at 0, so a player's vision of itself does not depend on the
    // table.
    EXPECT_EQ(gGame.Relations[i][i], kRelationAllied);
    EXPECT_TRUE(gGame.SharedVision[i][i]);
  }
  // The console player's sight: its own unit and the one of the player whose vision it shares.
  EXPECT_EQ(own.sightRadius, 1u);
  EXPECT_EQ(gWorld.objekty.units[7].sightRadius, 1u);
  EXPECT_EQ(doomed.sightRadius, 0u);
  EXPECT_EQ(map->SightGrid[cMapa::GridIndex(12, 14)], 1);

  // The top four bits become the owner's computer id and the low 28 stay: 0x7123 under id 3 gives
  // 0x30007123. Below, the old top digit F is replaced by 5, not merged with it.
  EXPECT_EQ(own.netWord, 0x30007123u);
  EXPECT_EQ(gWorld.objekty.units[7].netWord, 0x50000042u);
  EXPECT_TRUE(ViewCentredOn(12, 14));
  EXPECT_EQ(gGame.TrackedViewPosition[0], 12);
}

TEST_F(StartSlotsTest, ComputerIdsAreMaskedToFourBits) {
  slots[1] = 0x7F;
  Soldier(5, 1, 1, 1).netWord = 0x0ABCDEF1;
  map->ApplyStartGameSlots(slots, codes);
  // The player keeps the whole id; only the unit's word takes its low four bits, 0x7F & 15 = 15.
  EXPECT_EQ(gGame.Players[1]->ComputerId, 0x7F);
  EXPECT_EQ(gWorld.objekty.units[5].netWord, 0xFABCDEF1u);
}

TEST_F(StartSlotsTest, NoLocalSlotKeepsTheConsolePlayerAndCentresTheMap) {
  slots[1] = 1;
  slots[2] = 2;
  slots[3] = 0x84;
  Soldier(5, 12, 14, 2);
  map->ApplyStartGameSlots(slots, codes);
  EXPECT_EQ(gGame.ConsolePlayer, gGame.Players[1].Get());
  EXPECT_EQ(gWorld.objekty.units[5].sightRadius, 0u); // no vision shared with its owner
  // Half of the 40 by 30 map, although player 2 has a soldier at (12, 14).
  EXPECT_TRUE(ViewCentredOn(20, 15));
  EXPECT_FALSE(ViewCentredOn(12, 14));
}

} // namespace
