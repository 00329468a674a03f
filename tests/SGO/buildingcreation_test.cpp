// Building creation: the part and its record, what the footprint covers, mines, the footprint at
// the map's edge, the building area, and the rows a request may name.
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;


// Runs CreateBuilding on a 60 x 60 map and checks what it leaves behind in the unit, its building
// record, the map cells, the town and the owner. SetUp fills building row 20 and gives it a
// picture, player 1 and town 1, and the tests then place that row through Create. Footprint walks
// the same cells independently, so a test can compare the stamp with it cell by cell. The world
// and game tables are global, and TearDown puts the creation services back to their defaults.
struct BuildingCreationTest : testing::Test {
  TestMap map{60, 60, OnWorldMap{}};
  sObjectDefinition* picture = nullptr;
  cBuildingType* type = nullptr;
  cPlayer* owner = nullptr;

  // The values chosen here come back in the checks: Zivotu 250 as the hit points, Doba 300 as the
  // build counter of a finished building, and ComputerId 5 in the top bits of the unit's netWord.
  void SetUp() override {
    map->InitMapWorkBuffers();
    picture = &map.Define(810, 2, false, 3, 2); // 3 rows toward north-west of 2 cells
    type = &map.DefineBuildingType(20, picture);
    type->Zivotu = 250;
    type->Doba = 300;
    owner = &map.AddPlayer(1);
    owner->ComputerId = 5;
    map.AddTown(1, 1);
  }
  void TearDown() override { gUnitCreationServices = UnitCreationServices(); }
  // Slot 0 is the answer for "nothing created", so a real building has a nonzero slot, and that
  // slot indexes the global unit table. The reference points into that table; it is not a copy.
  cUnit& Create(int32_t x, int32_t y, bool construct = false) {
    const int32_t slot = gWorld.objekty.CreateBuilding(x, y, 20, 1, 1, construct ? 1 : 0);
    EXPECT_NE(slot, 0);
    return gWorld.objekty.units[slot];
  }
  // The cells the footprint of the building picture covers from an anchor, as the stamp walks.
  std::vector<MapCoord> Footprint(int32_t x, int32_t y) {
    std::vector<MapCoord> cells;
    // The 3 and 2 repeat the last two arguments of the picture's Define in SetUp. Change one and
    // the other must follow, or the expected cells no longer match the stamped ones.
    map->VisitThingCells(x, y, 3, 2, true, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
      cells.push_back({cx, cy});
    });
    return cells;
  }
};

TEST_F(BuildingCreationTest, AFinishedBuildingStandsOnItsFootprint) {
  type->Dohled = 3;
  cUnit& unit = Create(20, 30);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  ASSERT_NE(unit.building, nullptr);
  const cHouse& house = *unit.building;
  EXPECT_EQ(house.buildingType, type);
  EXPECT_EQ(house.unit, &unit);
  EXPECT_EQ(house.info[0].town, gGame.Towns[1].Get());
  EXPECT_EQ(house.townRef.Get(), gGame.Towns[1].Get());
  EXPECT_EQ(house.info[0].buildCounter, 300) << "complete at once";
  EXPECT_EQ(house.info[0].maxHitPoints, 250);
  EXPECT_EQ(house.info[0].hitPointsAccum, 250.0f);
  EXPECT_EQ(unit.animation, picture);
  EXPECT_TRUE(unit.IsAlive());
  EXPECT_EQ(unit.lifted, 0);
  EXPECT_EQ(unit.inUse, 1);
  // The counter starts from the slot, so units in different slots start at different values: slot
  // 20 would start at 2, slot 35 at 17.
  EXPECT_EQ(unit.aiRefreshCounter, static_cast<uint32_t>(slot % 18));
  // The slot fills the low bits and the owner's ComputerId starts at bit 28. With slot 1 and
  // computer 5 the word is 0x50000001.
  EXPECT_EQ(unit.netWord, static_cast<uint32_t>(slot) | (5u << 28)) << "simulated by the owner's computer";
  EXPECT_EQ(gWorld.buildingListHead, &unit);
  EXPECT_EQ(gGame.Towns[1]->Houses.count(slot), 1u);

  // Centre: one step toward north-east, then one toward north-west; the three corners.
  MapCoord centre, west, east, north;
  // Each point is stepped out again from the anchor instead of being read from the record. The
  // second step starts where the first ended, and the north corner is reached through the east
  // one.
  map->StepDirection(centre, 20, 30, kDirNE, 1);
  map->StepDirection(centre, centre.x, centre.y, kDirNW, 1);
  map->StepDirection(west, 20, 30, kDirNW, 3);
  map->StepDirection(east, 20, 30, kDirNE, 2);
  map->StepDirection(north, east.x, east.y, kDirNW, 3);
  EXPECT_EQ((MapCoord{house.position[0], house.position[1]}), centre);
  EXPECT_EQ((MapCoord{house.cornerWest[0], house.cornerWest[1]}), west);
  EXPECT_EQ((MapCoord{house.cornerEast[0], house.cornerEast[1]}), east);
  EXPECT_EQ((MapCoord{house.cornerNorth[0], house.cornerNorth[1]}), north);
  EXPECT_EQ(map->buildingBuckets[cMapa::BucketOf(centre.x, centre.y)].count(static_cast<uint16_t>(slot)), 1u);

  for (const MapCoord& c : Footprint(20, 30)) {
    // Only the anchor cell holds the positive slot and the other cells hold it negated, so a cell
    // shows both which building covers it and whether it is the anchor. The 3 x 2 picture gives
    // the 6 live cells checked below.
    const int32_t expected = c == MapCoord{20, 30} ? slot : -slot;
    EXPECT_EQ(map.Cell(c.x, c.y).contents.occupant, expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(unit.liveCellCount, 6u);
  // The owner's build area holds the building's surroundings (marked 30).
  EXPECT_EQ(owner->BuildAreaGrid[centre.y / 4][centre.x / 4], 30);
  // One grid entry stands for 4 x 4 cells, so 40 rows further down is ten entries away, beyond the
  // marked surroundings.
  EXPECT_EQ(owner->BuildAreaGrid[(centre.y + 40) / 4][centre.x / 4], 0);
}

TEST_F(BuildingCreationTest, ConstructAsASiteAndNoClaimWhileLoading) {
  const size_t cells = static_cast<size_t>(cMapa::kMaxWidth) * cMapa::kMaxHeight * 2;
  auto grid = [&] {
    return std::vector<uint16_t>(map->BuildAreaGrid.get(), map->BuildAreaGrid.get() + cells);
  };
  // The areas are rebuilt before the first copy, so any difference found afterwards comes from the
  // new building alone.
  map->RebuildBuildingAreaGrid();
  std::vector<uint16_t> before = grid();
  cUnit& site = Create(20, 30, true);
  // A site starts at counter 1, whereas a building created complete starts at its full Doba of
  // 300.
  EXPECT_EQ(site.building->info[0].buildCounter, 1);
  EXPECT_EQ(site.building->info[0].buildPercent, 0);
  EXPECT_EQ(owner->PostavilDomu, 1);
  EXPECT_NE(grid(), before) << "the area around a new building is claimed";

  // The first building has already changed the grid, so a fresh copy is needed. The loading flag
  // is raised only around the one creation.
  before = grid();
  map->loading = 1;
  Create(40, 30);
  map->loading = 0;
  EXPECT_EQ(grid(), before) << "a load rebuilds the areas at its end";
}

TEST_F(BuildingCreationTest, TheFootprintClearsUnitsAndRemovableThings) {
  cUnit& standing = map.PlaceUnit(40, 20, 30, nullptr, TestMap::Part::Soldier, 1);
  standing.slotIndex = 40;
  map.Define(900, 1, false).Del_build = true;  // a tree that buildings clear
  map.Define(901, 0, false).Del_build = false; // a rock that stays
  // Both things lie inside the 3 x 2 footprint, one step along each side from the anchor, so only
  // their Del_build flags can make the outcomes differ.
  MapCoord a, b;
  map->StepDirection(a, 20, 30, kDirNW, 1);
  map->StepDirection(b, 20, 30, kDirNE, 1);
  map->InsertVec(a.x, a.y, 900, 0);
  map->InsertVec(b.x, b.y, 901, 0);
  Create(20, 30);
  EXPECT_FALSE(standing.IsAlive()) << "the unit standing there is removed";
  EXPECT_EQ(map.Cell(a.x, a.y).contents.thing, 0);
  EXPECT_EQ(map.Cell(b.x, b.y).contents.thing, 901);
}

TEST_F(BuildingCreationTest, AFootprintOverTheEdgeIsStampedClamped) {
  cUnit& unit = Create(0, 1);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  for (const MapCoord& c : Footprint(0, 1)) {
    ASSERT_TRUE(map->IsInsideMap(c.x, c.y));
    // The sign is dropped because the loop only asks whose cell it is; the anchor's positive value
    // is checked separately below.
    EXPECT_EQ(std::abs(map.Cell(c.x, c.y).contents.occupant), slot);
  }
  EXPECT_EQ(map.Cell(0, 1).contents.occupant, slot);
  EXPECT_TRUE(map->IsInsideMap(unit.building->cornerNorth[0], unit.building->cornerNorth[1]));
}

TEST_F(BuildingCreationTest, AMineTakesTheDepositItStandsOn) {
  type->SpecialFlags = 1;
  // A money deposit block of 8 x 8 cells with its anchor, and its entry in the table.
  const MapCoord anchor{30, 40};
  map->VisitThingCells(anchor.x, anchor.y, 8, 8, true,
                       [&](int32_t x, int32_t y, int32_t, int32_t) { map.Cell(x, y).contents.thing = -232; });
  // This must follow the walk, which also visits the anchor and would overwrite its positive 232
  // with -232.
  map.Cell(anchor.x, anchor.y).contents.thing = 232;
  // An entry for another place goes in first, so the building has to find the record by its
  // position and cannot simply take the first one.
  map->AddDeposit(1, 3, 3, 10, 0);
  const int32_t record = map->AddDeposit(1, anchor.x, anchor.y, 900, 40);
  // The building's centre lies inside the block.
  MapCoord inside;
  // Three steps and two steps stay inside the 8 x 8 block. The building's own centre lies one step
  // further along each side, at four and three, which is still inside.
  map->StepDirection(inside, anchor.x, anchor.y, kDirNW, 3);
  map->StepDirection(inside, inside.x, inside.y, kDirNE, 2);
  cUnit& mine = Create(inside.x, inside.y);
  EXPECT_EQ(mine.building->money, 900);
  EXPECT_EQ(mine.building->rawMaterial, 40);
  EXPECT_EQ(mine.building->mineRecord, record);
  EXPECT_EQ(owner->BuildingsChanged, 1);
  EXPECT_EQ(owner->BuildingsChangedDistance, 2000000.0f);

  // The type is unchanged here and only the place differs, so the zeros show that the amounts come
  // from the deposit under the building, not from its type.
  cUnit& elsewhere = Create(10, 20);
  EXPECT_EQ(elsewhere.building->money, 0);
  EXPECT_EQ(elsewhere.building->rawMaterial, 0);
  EXPECT_EQ(elsewhere.building->mineRecord, 0);
}

TEST_F(BuildingCreationTest, RequestsNamingNoRowCreateNothing) {
  EXPECT_EQ(gWorld.objekty.CreateBuilding(20, 30, 21, 1, 1, 0), 0) << "an empty row";
  EXPECT_EQ(gWorld.objekty.CreateBuilding(20, 30, 1000, 1, 1, 0), 0) << "beyond the table";
  EXPECT_EQ(gWorld.objekty.CreateBuilding(20, 30, -1, 1, 1, 0), 0);
  EXPECT_EQ(gWorld.objekty.CreateBuilding(20, 30, 20, 16, 1, 0), 0) << "a town beyond the table";
  // A refused request must also leave the map as it was: the three bad rows all named this cell,
  // and it is still empty.
  EXPECT_EQ(map.Cell(20, 30).contents.occupant, 0);
}

} // namespace
