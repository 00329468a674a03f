#include "SGO/unitattack.h"

#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "fixtures/walkworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Stepped;
using fixtures::TestMap;
using fixtures::WalkWorld;

struct ReachTest : testing::Test {
  WalkWorld world{64, 64};
  // A building unit in the slot at the cell whose footprint covers the listed cells as well.
  cUnit& Building(int32_t slot, MapCoord at, std::initializer_list<MapCoord> parts, int32_t range = 0,
                  sObjectDefinition* shape = nullptr) {
    cUnit& unit = world.map.PlaceUnit(slot, at.x, at.y, shape, TestMap::Part::Building);
    unit.slotIndex = static_cast<uint32_t>(slot);
    cBuildingType& type = world.map.DefineBuildingType(20 + slot % 50, shape);
    type.Dostrel = range;
    unit.building->buildingType = &type;
    unit.building->position[0] = at.x;
    unit.building->position[1] = at.y;
    for (const MapCoord& p : parts)
      world.map.Cell(p.x, p.y).contents.occupant = static_cast<int16_t>(-slot);
    return unit;
  }
};

TEST_F(ReachTest, MeleeReachOfWalkersLargeWalkersAndFlyers) {
  cUnit& soldier = *world.Create(WalkWorld::kWalker, 20, 20);
  // A building part diagonally next to the soldier (south-east) is in reach in that direction.
  const MapCoord se = Stepped({20, 20}, 2, 1);
  const cUnit& near = Building(300, Stepped(se, 2, 1), {se});
  uint8_t d = 0;
  EXPECT_TRUE(soldier.IsInMeleeReach(near, d));
  EXPECT_EQ(d, 2);
  // Two cells east lies below squared distance 9 but is not a neighbour.
  const MapCoord east2 = Stepped({20, 20}, 1, 2);
  ASSERT_LT(SquaredGridDistance(20, 20, east2.x, east2.y), 9);
  const cUnit& far = Building(301, east2, {});
  EXPECT_FALSE(soldier.IsInMeleeReach(far, d));
  EXPECT_EQ(d, 255);

  // Ground against a flyer and a flyer against the ground: never.
  world.map.DefinePersonType(12, true, false, world.small);
  world.Row(12, world.small).Air_unit = 1;
  cUnit& flyer = *world.Create(12, 20, 19);
  EXPECT_FALSE(soldier.IsInMeleeReach(flyer, d));
  EXPECT_FALSE(flyer.IsInMeleeReach(soldier, d));

  // A large walker reaches below squared distance 9, measured from its own cell.
  cUnit& large = *world.Create(WalkWorld::kLarge, 40, 40);
  struct Case {
    int dir, n, expectedDistance;
    bool reach;
  } cases[] = {{1, 2, 8, true}, {6, 3, 9, false}, {0, 2, 4, true}};
  int32_t slot = 350;
  for (const Case& c : cases) {
    const MapCoord at = Stepped({40, 40}, c.dir, c.n);
    ASSERT_EQ(SquaredGridDistance(40, 40, at.x, at.y), c.expectedDistance);
    const cUnit& target = Building(slot++, at, {});
    EXPECT_EQ(large.IsInMeleeReach(target, d), c.reach) << c.expectedDistance;
    EXPECT_EQ(d, gWorld.mapa.DirectionBetweenCells(40, 40, at.x, at.y));
  }
}

TEST_F(ReachTest, ApproachCellsOfTowersAgainstSmallAndLargeTargets) {
  const MapCoord towerCell{30, 40};
  cUnit& tower = Building(310, towerCell, {}, 6);
  // A 1 x 1 target: squared distance 36 is beyond a range of 6, 25 within.
  int32_t slot = 311;
  for (const auto& [n, expected] : {std::pair{6, 1}, std::pair{5, 0}}) {
    const MapCoord at = Stepped(towerCell, 6, n);
    const cUnit& target = Building(slot++, at, {});
    MapCoord out{-1, -1};
    EXPECT_EQ(FindApproachCell(tower, target, out), expected) << n;
    EXPECT_EQ(out, at);
  }

  // A 6 x 6 building whose centre lies out of range but whose anchor is in range: probe 1 gives
  // the aim, two draws from the anchor.
  sObjectDefinition& big = world.map.Define(970, 2, false, 6, 6);
  const MapCoord anchor = Stepped(towerCell, 0, 4);
  const cUnit& house = Building(320, anchor, {}, 0, &big);
  RuntimeSrand(77);
  const int32_t first = static_cast<int32_t>(static_cast<int64_t>(RuntimeRand()) * 4 / 32767) + 1;
  const int32_t second = static_cast<int32_t>(static_cast<int64_t>(RuntimeRand()) * 4 / 32767) + 1;
  RuntimeSrand(77);
  MapCoord out{-1, -1};
  EXPECT_EQ(FindApproachCell(tower, house, out), 0);
  EXPECT_EQ(out, Stepped(Stepped(anchor, 0, first), 6, second));

  // Out of range from every probe: the class of the last probe, the cell unchanged.
  const cUnit& distant = Building(321, Stepped(towerCell, 7, 12), {}, 0, &big);
  out = {-1, -1};
  EXPECT_EQ(FindApproachCell(tower, distant, out), 1);
  EXPECT_EQ(out, (MapCoord{-1, -1}));
}

TEST_F(ReachTest, ASoldierMeasuresASmallTargetByItsPersonTypesRange) {
  cPersonType& row = *TestMap::PersonRow(WalkWorld::kWalker);
  row.base.properties[13] = 2; // minimum range
  row.base.properties[14] = 5;
  cUnit& archer = *world.Create(WalkWorld::kWalker, 30, 40);
  sObjectDefinition& small3 = world.map.Define(971, 2, false, 3, 3);
  const MapCoord nearAnchor = Stepped({30, 40}, 4, 1);
  const cUnit& tooNear = Building(330, nearAnchor, {}, 0, &small3);
  MapCoord out{-1, -1};
  // The centre, one step on along 0 and 6, lies nearer than the minimum.
  EXPECT_EQ(FindApproachCell(archer, tooNear, out), 2);
  EXPECT_EQ(out, (MapCoord{-1, -1}));
  const MapCoord anchor = Stepped({30, 40}, 6, 3);
  const cUnit& target = Building(331, anchor, {}, 0, &small3);
  RuntimeSrand(5);
  const int32_t a = static_cast<int32_t>(static_cast<int64_t>(RuntimeRand()) * 1 / 32767) + 1;
  const int32_t b = static_cast<int32_t>(static_cast<int64_t>(RuntimeRand()) * 1 / 32767) + 1;
  RuntimeSrand(5);
  EXPECT_EQ(FindApproachCell(archer, target, out), 0);
  EXPECT_EQ(out, Stepped(Stepped(anchor, 0, a), 6, b));
}

TEST_F(ReachTest, AUnitIsNearOrSteppingWhenItLeavesItsCellOrStandsMoreThanFourCellsAway) {
  cUnit& unit = *world.Create(WalkWorld::kWalker, 20, 20);
  const int32_t slot = static_cast<int32_t>(unit.slotIndex);
  const MapCoord four = Stepped({20, 20}, 6, 4), five = Stepped({20, 20}, 6, 5);
  ASSERT_EQ(SquaredGridDistance(20, 20, four.x, four.y), 16);
  struct Case {
    int32_t slot;
    MapCoord from;
    bool expected;
  } cases[] = {{slot, four, false}, {-slot, four, false}, {slot, five, true},  {-slot, five, true},
               {0, five, false},    {2000, five, false},  {-2000, five, false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsUnitNearCellOrStepping(c.slot, c.from.x, c.from.y), c.expected) << c.slot;
  // A step waiting at the head of an idle queue, or running: stepping on.
  unit.commands.Push(6, 0, 0, 0);
  EXPECT_TRUE(IsUnitNearCellOrStepping(slot, four.x, four.y));
  unit.commands.AbortAll();
  unit.commands.active = 1;
  unit.commands.running.code = 6;
  EXPECT_TRUE(IsUnitNearCellOrStepping(-slot, four.x, four.y));
  unit.commands.running.code = 3;
  EXPECT_FALSE(IsUnitNearCellOrStepping(slot, four.x, four.y));
  // A building never is.
  Building(340, {50, 50}, {});
  EXPECT_FALSE(IsUnitNearCellOrStepping(340, 1, 1));
}

} // namespace
