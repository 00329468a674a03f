// The computer player's data of a loaded map on a 100 x 100 world map: building records with
// the spare-type rule, the approaches of the gate, money mines and key buildings, guard posts
// merged by distance, and the strategic points on the routes of a navigation file.
#include "SGO/aimapdata.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapservices.h"
#include "ai/tacinfo.h"
#include "fixtures/filetime.h"
#include "fixtures/navfilewriter.h"
#include "fixtures/staggeredmap.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using fixtures::NavFileWriter;
using fixtures::NavProbes;
using fixtures::StaggeredMap;
using Part = fixtures::TestMap::Part;

// kind, type, x, y, town
using Rec = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

struct AiMapDataTest : testing::Test {
  fixtures::TempDirectory dir;
  StaggeredMap world{100, 100};
  NavProbes probes{world};
  cRaceType humans, dwarves;
  std::vector<int32_t> percents;

  void SetUp() override {
    // Room for the gate, type 89.
    gGame.BuildingTypeCount = 100;
    gGame.BuildingTypes = std::make_unique<cRefPtr<cBuildingType>[]>(101);
    humans.Id = 1;
    dwarves.Id = 2;
    for (int32_t slot : {1, 2, 3}) {
      cPlayer& player = world.map.AddPlayer(slot);
      player.Race = slot == 2 ? &dwarves : &humans;
    }
    world.map.AddTown(1, 1);
    world.map.AddTown(2, 2);
    gGame.Towns[3] = AdoptRef(new cTown); // a town without an owner
    gGame.Towns[3]->ID = 3;
    ResetSerialCounter();
  }
  void TearDown() override {
    world.map->regionData.Reset();
    for (sNavRegion& region : world.map->regionData.regions)
      region.refreshTick = 0;
  }
  cBuildingType& Type(int32_t id, uint32_t tag = 0, int32_t sloupec = 0, cRaceType* race = nullptr) {
    cBuildingType& type = world.map.DefineBuildingType(id, nullptr);
    type.tag = tag;
    type.sloupec = sloupec;
    type.Race = race;
    return type;
  }
  cUnit& Building(int32_t slot, int32_t x, int32_t y, cBuildingType& type, int32_t town) {
    cUnit& unit = world.map.PlaceUnit(slot, x, y, nullptr, Part::Building);
    unit.building->buildingType = &type;
    unit.building->info[0].town = gGame.Towns[town].Get();
    return unit;
  }
  cUnit& Guard(int32_t slot, int32_t x, int32_t y, int32_t owner, int32_t personType = StaggeredMap::kWalker) {
    cUnit& unit = world.map.PlaceUnit(slot, x, y, &world.look, Part::Soldier, personType);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.behaviour.mode = 3;
    return unit;
  }
  void Prepare(const std::string& navigationFile = "") {
    PrepareComputerPlayerData("m.map", navigationFile, [this](int32_t percent) { percents.push_back(percent); });
  }
  static std::vector<Rec> Records(int32_t player, int32_t kind = -1) {
    std::vector<Rec> out;
    for (const cTacInfo& r : gGame.Players[player]->TacticalInfo)
      if (kind < 0 || r.kind == kind)
        out.push_back({r.kind, r.value, r.cell.x, r.cell.y, r.townIndex});
    return out;
  }
  static int32_t Distance2(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t a = 0, b = 0;
    GridDelta(x0, y0, x1, y1, a, b);
    return a * a + b * b;
  }
};

TEST_F(AiMapDataTest, BuildingsOfOwnedTownsAndTheApproachesOfGatesMinesAndKeyBuildings) {
  cBuildingType& plain = Type(5);
  // Spare types without a sloupec stand for the first such type of their race with one.
  Type(10, 0x800, 0, &dwarves);
  Type(11, 0x800, 3, &humans);
  Type(12, 0x800, 4, &humans);
  cBuildingType& spare = Type(13, 0x800, 0, &humans);
  cBuildingType& lonely = Type(14, 0x800, 0, &dwarves);
  cBuildingType& gate = Type(89);
  cBuildingType& mine = Type(43);
  mine.SpecialFlags = 1;
  cBuildingType& key = Type(20, 1u << 4);

  Building(5, 20, 20, plain, 1);
  Building(6, 30, 20, plain, 3); // no owner: no record
  Building(7, 40, 20, spare, 1);
  Building(8, 50, 20, lonely, 2);
  Building(9, 60, 40, gate, 1);
  Building(10, 20, 60, mine, 2);
  Building(11, 60, 70, key, 1);
  Prepare();

  MapCoord gateSpot, mineSpot, keySpot;
  world.map->StepDirection(gateSpot, 60, 40, 6, 5);
  world.map->StepDirection(mineSpot, 20, 60, 5, 5);
  world.map->StepDirection(keySpot, 60, 70, 7, 7);
  EXPECT_EQ(Records(1, 1), (std::vector<Rec>{{1, 5, 20, 20, 0}, {1, 11, 40, 20, 0}, {1, 20, 60, 70, 0}}));
  EXPECT_EQ(Records(2, 1), (std::vector<Rec>{{1, 43, 20, 60, 0}})) << "no 0x800 type of its race has a sloupec";
  // The gate's approach goes to every dwarf player only; the mine's and the key building's to
  // the town's owner with the town.
  EXPECT_EQ(Records(2, 3)[0], (Rec{3, 2, gateSpot.x, gateSpot.y, 0}));
  EXPECT_EQ(Records(2, 3)[1], (Rec{3, 4, mineSpot.x, mineSpot.y, 2}));
  EXPECT_EQ(Records(1, 3), (std::vector<Rec>{{3, 5, keySpot.x, keySpot.y, 1}}));
  EXPECT_TRUE(Records(3, 3).empty());
  // Lists sorted by serial; the gate's serial was taken before its search, so it comes before
  // the mine's.
  for (int32_t p : {1, 2}) {
    const auto& list = gGame.Players[p]->TacticalInfo;
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const cTacInfo& a, const cTacInfo& b) { return a.serial < b.serial; }));
  }
  EXPECT_EQ(percents.front(), 50);
}

TEST_F(AiMapDataTest, GuardPostsMergeBelowTenCellsAndTakeTheNearestTownOfTheirOwner) {
  cBuildingType& plain = Type(5);
  world.map.AddTown(4, 1);
  Building(5, 20, 20, plain, 1);
  Building(6, 70, 70, plain, 4);
  Building(7, 50, 50, plain, 2); // another player's
  Guard(20, 48, 48, 1);
  Guard(21, 50, 54, 1);          // squared distance below 100 from the first: merged
  Guard(22, 75, 80, 1);
  world.map.DefinePersonType(9, true);
  Guard(23, 20, 80, 1, 9);       // a flyer guards nothing
  Guard(24, 30, 80, 1).behaviour.mode = 2;
  ASSERT_LT(Distance2(48, 48, 50, 54), 100);
  Prepare();
  EXPECT_EQ(Records(1, 3), (std::vector<Rec>{{3, 0, 48, 48, 4}, {3, 0, 75, 80, 4}}))
      << "(48, 48) lies nearer the town-4 building at (70, 70) than (20, 20)";
}

// Seventy routes of a navigation file whose middle waypoints meet at seven places; the place in
// the rock gets no point, at most five others do.
TEST_F(AiMapDataTest, StrategicPointsLieWhereManyRoutesMeetAndAWalkerStands) {
  const std::vector<NavPoint> hubs = {{14, 30}, {38, 30}, {62, 30}, {86, 30}, {14, 70}, {38, 70}, {62, 70}};
  for (int32_t y = 55; y <= 85; ++y)
    for (int32_t x = 47; x <= 77; ++x)
      world.map.Cell(x, y).terrainType = 9; // around the last hub
  NavFileWriter w;
  NavFileWriter::Region source{1, 2, 1, 10, 10, 0, {}};
  int32_t next = 2;
  for (size_t h = 0; h < hubs.size(); ++h)
    for (int32_t r = 0; r < 10; ++r, ++next) {
      const NavFileWriter::Point hub{hubs[h].x, hubs[h].y};
      source.routes.push_back({static_cast<uint8_t>(next), {{10, 12}, {12, 14}, hub, hub, hub, {80, 90}, {82, 92}}});
      w.Add({next, 2, static_cast<uint8_t>(next), static_cast<int16_t>(4 + next % 80), 90, 0, {}});
    }
  w.Add(source);
  dir.WriteFile("m.map", "terrain");
  ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File("m.map"), 1000));
  dir.WriteFile("m.nav", w.Bytes());
  ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File("m.nav"), 2000));
  Prepare("m.nav");
  ASSERT_EQ(world.map->regionData.regions[1].routes.size(), 70u) << "the file was read";

  const std::vector<Rec> points = Records(1, 3);
  ASSERT_EQ(points.size(), 5u);
  std::vector<bool> taken(hubs.size(), false);
  for (const Rec& p : points) {
    const auto [kind, type, x, y, town] = p;
    EXPECT_EQ(type, 3);
    EXPECT_TRUE(world.map->CanPlaceSoldierTypeAt(x, y, 28, 7));
    size_t nearest = 0;
    for (size_t h = 1; h < hubs.size(); ++h)
      if (Distance2(x, y, hubs[h].x, hubs[h].y) < Distance2(x, y, hubs[nearest].x, hubs[nearest].y))
        nearest = h;
    EXPECT_LE(Distance2(x, y, hubs[nearest].x, hubs[nearest].y), 100) << x << "," << y;
    EXPECT_NE(nearest, hubs.size() - 1) << "no point in the rock";
    EXPECT_FALSE(taken[nearest]) << "one point per meeting place";
    taken[nearest] = true;
  }
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i + 1; j < points.size(); ++j)
      EXPECT_GE(Distance2(std::get<2>(points[i]), std::get<3>(points[i]), std::get<2>(points[j]),
                          std::get<3>(points[j])),
                256);
  EXPECT_EQ(Records(2, 3), points) << "every player gets them";
  EXPECT_EQ(Records(3, 3), points);
}

} // namespace
