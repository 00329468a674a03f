// The clicks that change the world for everyone, end to end through the main loop's idle passes:
// a building placed by a click becomes a creation request that the next pass executes, a wall
// line is drawn piece by piece within its budget and goes on from its end, an unload gives its
// orders, and the work, occupy and gathering rows give theirs.
#include "ingame_fixture.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/gamemouse.h"
#include "fixtures/serialbytes.h"
#include "fixtures/synccapture.h"
#include "net/directplayserver.h"
#include "net/sessionlayer.h"
#include "utils/inputstate.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace placement_tests {
namespace {

using platform::MK_LBUTTON;

constexpr int32_t kHouseType = 40, kHallType = 41;

class PlacementTest : public InGameTest {
protected:
  void SetUp() override {
    InGameTest::SetUp();
    ShowWorld();
    gGame.ClockPaused = true;
    console = gGame.Players[1].Get();
    for (int32_t id : {12, 53}) {
      sEffectDefinition& marker = gWorld.efects.definitions[id];
      marker.Id = id;
      marker.loaded = 1;
      marker.Cas = 40;
      marker.Alpha = 255;
      marker.Rychlost = 1;
    }
    house = &map.DefineBuildingType(kHouseType, &map.Define(1200, 2, false, 2, 2));
    house->Cena = 100;
    house->Cena_Surov = 10;
    house->Doba = 60;
    house->Zivotu = 100;
    map.DefineBuildingType(kHallType, &map.Define(1201, 2, false, 1, 1)).Doba = 60;
    hall = &AddBuilding(100, 30, 30, 1);
    hall->building->buildingType = gGame.BuildingTypes[kHallType].Get();
    hall->building->info[0].buildCounter = 60;
    hall->scaledSight = 10;
    gGame.Towns[1]->Houses.insert(100);
    gGame.Towns[1]->Present = 1;
    for (int32_t id : {100, 101, 102, 103, 239, 240, 241, 242})
      map.Define(id, 5, false);
    console->Penize = 100;
    console->Surovina = 10;
  }
  void TearDown() override {
    gWorld.shots.RemoveAll();
    gWorld.efects.definitions[12] = sEffectDefinition();
    gWorld.efects.definitions[53] = sEffectDefinition();
    gGame.TrackedShot = nullptr;
    gDesktop->currentPanel = nullptr;
    gGame.BuildingSelected = 0;
    gGame.Overlay.CommandMode = 0;
    gGame.ClockPaused = false;
    gPendingNetCreations.clear();
    EndNetworkGame();
    InGameTest::TearDown();
  }
  static std::pair<int32_t, int32_t> CellPoint(int32_t x, int32_t y) {
    float px = 0, py = 0;
    gWorld.MapToScreen(x, y, 0, 0, px, py);
    return {static_cast<int32_t>(px), static_cast<int32_t>(py)};
  }
  void MoveTo(int32_t x, int32_t y) {
    const auto p = CellPoint(x, y);
    Mouse(platform::WM_MOUSEMOVE, 0, p.first, p.second);
  }
  // A left click on the cell whose request the click's own pass leaves in the queue.
  void LeftClick(int32_t x, int32_t y) {
    const auto p = CellPoint(x, y);
    Mouse(platform::WM_MOUSEMOVE, 0, p.first, p.second);
    Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, p.first, p.second);
    Mouse(platform::WM_LBUTTONUP, 0, p.first, p.second);
  }
  void RightClick(int32_t x, int32_t y) {
    const auto p = CellPoint(x, y);
    Click(p.first, p.second, 1);
  }
  static cUnit* BuildingOfType(int32_t type) {
    for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->building->buildingType != nullptr && unit->building->buildingType->Id == type)
        return unit;
    return nullptr;
  }
  static int32_t WallPieces() {
    int32_t n = 0;
    for (int32_t y = 0; y < gWorld.mapa.H; ++y)
      for (int32_t x = 0; x < gWorld.mapa.W; ++x) {
        const int32_t t = gWorld.mapa.Cell(x, y).contents.thing;
        n += (t >= 100 && t <= 103) || (t >= 239 && t <= 242) ? 1 : 0;
      }
    return n;
  }

  // A network game on a server session of the loopback: the requests wait in the queue for the
  // lock step, which does not run here.
  void StartNetworkGame() {
    server = AdoptRef(new net::DirectPlayServer);
    server->SetDeviceHost("127.0.0.1");
    ASSERT_EQ(server->Host(0, net::BuildSessionString("Game", 0, 0), 16, "Boss", ""), platform::net::S_OK);
    gWorld.session = server.Get();
  }
  void EndNetworkGame() {
    gWorld.session = nullptr;
    server = nullptr;
  }
  // The origin of the building request waiting first, taken off the queue; (-1, -1) for none.
  static MapCoord TakeRequestedOrigin() {
    MapCoord at{-1, -1};
    if (!gPendingNetCreations.empty())
      if (const auto* creator = dynamic_cast<const NCH*>(gPendingNetCreations.front()->creator.Get()))
        at = {static_cast<int32_t>(creator->x), static_cast<int32_t>(creator->y)};
    gPendingNetCreations.clear();
    if (gGame.ConsolePlayer != nullptr)
      gGame.ConsolePlayer->BuildRequestPending = kBuildRequestNone;
    return at;
  }
  // A worker of the local player (person type 1, a worker by its type).
  cUnit& Worker(int32_t slot, int32_t x, int32_t y) {
    cUnit& unit = AddSoldier(slot, x, y, 1);
    unit.animation = &map.Define(1210 + slot, 3, false);
    map.PersonRow(1)->Type = 1;
    unit.soldier->UnitKind = 1;
    return unit;
  }

  cPlayer* console = nullptr;
  cBuildingType* house = nullptr;
  cUnit* hall = nullptr;
  cRefPtr<net::DirectPlayServer> server;
};

TEST_F(PlacementTest, AClickedSiteIsRequestedThenBuiltPaidAndEndsThePlacement) {
  // One less than the price refuses, and so does a site at the map's edge: the click is taken,
  // nothing is asked and the mode stays.
  console->Penize = 99;
  gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 1, 0);
  LeftClick(34, 34);
  EXPECT_EQ(PendingCreations(), "");
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPlaceBuilding);
  console->Penize = 100;
  LeftClick(34, 7);
  EXPECT_EQ(PendingCreations(), "") << "a footprint cell above row 8";

  // The click queues the request and its own pass runs it, as the main loop runs the creations
  // after the game view: the building stands, paid, the selected worker goes to build it and the
  // mode ends.
  Worker(9, 20, 40);
  gGame.Overlay.Selection = {9};
  LeftClick(34, 34);
  EXPECT_EQ(PendingCreations(), "");
  cUnit* built = BuildingOfType(kHouseType);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(std::abs(static_cast<int32_t>(gWorld.mapa.Cell(34, 34).contents.occupant)),
            static_cast<int32_t>(built->slotIndex))
      << "the cursor cell lies in the footprint";
  EXPECT_EQ(built->building->info[0].town, gGame.Towns[1].Get());
  EXPECT_EQ(console->Penize, 0);
  EXPECT_EQ(console->Surovina, 0);
  EXPECT_EQ(console->BuildRequestPending, kBuildRequestDone);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_NE(Orders(9).find("23(" + std::to_string((0x201u << 16) | built->slotIndex) + ","), std::string::npos)
      << Orders(9);
  // The answer is forgotten at the next click.
  LeftClick(10, 50);
  EXPECT_EQ(console->BuildRequestPending, kBuildRequestNone);
}

TEST_F(PlacementTest, WhileARequestWaitsNoClickSelectsAndUnitsOnTheSiteAreSentOut) {
  cUnit& soldier = AddSoldier(5, 20, 40, 1);
  soldier.animation = &map.Define(1202, 3, false);
  console->BuildRequestPending = kBuildRequestWaiting;
  LeftClick(20, 40);
  EXPECT_EQ(Selection(), "") << "a waiting building request holds every click";
  console->BuildRequestPending = kBuildRequestNone;
  console->WallRequestPending = 1;
  LeftClick(20, 40);
  EXPECT_EQ(Selection(), "") << "so does a waiting wall";
  console->WallRequestPending = 0;

  // The player's own soldier on the site: stopped, sent out of the area, the site refused.
  gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 1, 0);
  LeftClick(20, 40);
  EXPECT_EQ(PendingCreations(), "");
  EXPECT_NE(Orders(5).find("26("), std::string::npos) << Orders(5);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPlaceBuilding);
}

TEST_F(PlacementTest, AWallIsStartedDrawnWithinItsBudgetAndGoesOnFromItsEnd) {
  gGame.Overlay.BeginWallPlacement(0);
  LeftClick(24, 40);
  EXPECT_EQ(gGame.Overlay.WallStart, (MapCoord{24, 40}));
  EXPECT_EQ(PendingCreations(), "") << "the first click only sets the start";
  MoveTo(24, 48);
  EXPECT_EQ(gGame.Overlay.WallEnd, (MapCoord{24, 48}));
  EXPECT_FALSE(gGame.Overlay.WallCells.empty()) << "the line follows the cursor";
  RightClick(24, 48);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(gGame.Overlay.WallStart, MapCoord{}) << "a right click forgets the start";

  // Money for two pieces of style 0 (20 and 10 each).
  console->Penize = 40;
  console->Surovina = 20;
  gGame.Overlay.BeginWallPlacement(0);
  LeftClick(24, 40);
  LeftClick(24, 48);
  EXPECT_EQ(PendingCreations(), "") << "run by the click's own pass";
  EXPECT_EQ(WallPieces(), 2) << "every second cell while the budget lasts";
  EXPECT_EQ(console->Penize, 0);
  EXPECT_EQ(console->WallRequestPending, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone) << "no money for another piece ends the mode";

  // With money left the mode goes on from the first free cell beyond the wall.
  console->Penize = 1000;
  console->Surovina = 1000;
  gGame.Overlay.BeginWallPlacement(0);
  LeftClick(30, 40);
  LeftClick(30, 46);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdPlaceWall);
  EXPECT_NE(gGame.Overlay.WallStart, MapCoord{});
  EXPECT_EQ(gGame.Overlay.WallStart, gGame.Overlay.WallEnd);
  EXPECT_EQ(TestFreeCell(gGame.Overlay.WallStart.x, gGame.Overlay.WallStart.y), 0)
      << "the next wall starts on a free cell";
}

TEST_F(PlacementTest, AnUnloadOnLandOrdersTheSelectionAndWaterRefuses) {
  cUnit& ship = AddSoldier(6, 20, 40, 1);
  ship.animation = &map.Define(1203, 3, false);
  gGame.Overlay.AddUnit(6);
  gGame.Overlay.CommandMode = kCmdUnload;
  gWorld.mapa.Cell(26, 40).terrainType = 13;
  LeftClick(26, 40);
  EXPECT_EQ(Orders(6), "") << "no unload on water";
  LeftClick(26, 44);
  const std::string orders = Orders(6);
  EXPECT_NE(orders.find("18("), std::string::npos) << orders;
  EXPECT_NE(orders.find("27(16384,0,0)"), std::string::npos) << orders;
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdUnload) << "the mode stays";
}

TEST_F(PlacementTest, AWorkerBuildsAnUnfinishedOwnBuildingAndAGatheringPointShowsItsMarker) {
  cUnit& worker = AddSoldier(7, 26, 26, 1);
  worker.animation = &map.Define(1204, 3, false);
  cPersonType* row = map.PersonRow(1);
  row->Type = 1;
  worker.soldier->UnitKind = 1;
  cUnit& site = AddBuilding(101, 36, 36, 1);
  site.building->buildingType = house;
  site.building->info[0].buildCounter = 10;
  site.seen = 1; // discovered by the local player
  gGame.Overlay.AddUnit(7);
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(36, 36);
  const std::string orders = Orders(7);
  EXPECT_NE(orders.find("23(" + std::to_string((0x201u << 16) | 101u) + ","), std::string::npos)
      << orders;

  // The finished hall's gathering point: set on a cell, its marker follows it, and goes with the
  // selection.
  gGame.Overlay.Selection.clear();
  gGame.Overlay.AddUnit(100);
  gGame.BuildingSelected = 1;
  gGame.Overlay.CommandMode = kCmdRally;
  LeftClick(40, 44);
  EXPECT_EQ((std::vector<int32_t>{hall->building->rallyPoint[0], hall->building->rallyPoint[1]}),
            (std::vector<int32_t>{40, 44}));
  Pass();
  ASSERT_NE(gGame.TrackedShot, nullptr);
  EXPECT_EQ(gGame.TrackedShot->definition->Id, 53);
  EXPECT_EQ(static_cast<int32_t>(gGame.TrackedShot->flight.x), 40);
  hall->building->rallyPoint[0] = 42;
  Pass();
  ASSERT_NE(gGame.TrackedShot, nullptr);
  EXPECT_EQ(static_cast<int32_t>(gGame.TrackedShot->flight.x), 42) << "moved with the point";
  gGame.Overlay.Selection.clear();
  Pass();
  EXPECT_EQ(gGame.TrackedShot, nullptr);
  EXPECT_EQ(Shots().find("53"), std::string::npos) << Shots();
}

TEST_F(PlacementTest, AWallRequestLeavesAnOddLastCellStopsForGoodAtItsBudgetAndNeedsOwnBuildingsNear) {
  // Executed as every computer executes it, from the queue, with pieces of style 1 (40 and 20
  // each).
  const auto request = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t money, uint32_t computer) {
    cRefPtr<NW> wall = AdoptRef(new NW);
    wall->player = 1;
    wall->start[0] = x0;
    wall->start[1] = y0;
    wall->end[0] = x1;
    wall->end[1] = y1;
    wall->style = 1;
    wall->money = money;
    wall->rawMaterial = 1000;
    wall->keepDrawing = 1;
    cRefPtr<NOC> noc = NetObjectCreateRequest(wall.Get(), nullptr);
    noc->computerId = computer;
    QueueNetObjectCreation(noc.Get());
    RunLocalNetObjectCreations();
  };
  for (int32_t id : {249, 250, 251, 252, 253, 254, 255, 256})
    map.Define(id, 5, false);
  console->Penize = console->Surovina = 1000;
  // A line from (24, 40) with an odd count of cells.
  std::vector<WallPlanCell> line;
  int32_t endY = 44;
  while (BuildCellLine(line, 24, 40, 24, endY) && line.size() % 2 == 0)
    ++endY;
  ASSERT_EQ(line.size() % 2, 1u);
  request(24, 40, 24, endY, 1000, 0);
  const auto pieceAt = [](const WallPlanCell& c) {
    const int32_t t = gWorld.mapa.Cell(c.x, c.y).contents.thing;
    return t >= 249 && t <= 256;
  };
  EXPECT_FALSE(pieceAt(line.back())) << "the odd last cell is left";
  const int32_t pieces = 1000 - console->Penize;
  EXPECT_EQ(pieces % 40, 0);
  EXPECT_GT(pieces, 0);

  // 90 money covers two pieces: the third is not placed, nor any after it.
  console->Penize = 1000;
  request(28, 40, 28, 56, 90, 0);
  EXPECT_EQ(console->Penize, 1000 - 80);

  // Far from every own building nothing is placed; a request of another computer places but does
  // not go on here.
  console->Penize = 1000;
  request(8, 56, 8, 60, 1000, 0);
  EXPECT_EQ(console->Penize, 1000);
  gGame.Overlay.BeginWallPlacement(1);
  gGame.Overlay.WallStart = {32, 40};
  console->WallRequestPending = 1;
  request(32, 40, 32, 46, 1000, 5);
  EXPECT_LT(console->Penize, 1000);
  EXPECT_EQ(gGame.Overlay.WallStart, (MapCoord{32, 40})) << "the continuation is the requester's";
  EXPECT_EQ(console->WallRequestPending, 1);

  // A style the wall table lacks draws nothing, but the requester's clicks wait no longer.
  console->Penize = 1000;
  const auto request7 = [&] {
    cRefPtr<NW> wall = AdoptRef(new NW);
    wall->player = 1;
    wall->start[0] = wall->end[0] = 36;
    wall->start[1] = 40;
    wall->end[1] = 44;
    wall->style = 7;
    wall->money = wall->rawMaterial = 1000;
    wall->keepDrawing = 1;
    QueueNetObjectCreation(NetObjectCreateRequest(wall.Get(), nullptr).Get());
    RunLocalNetObjectCreations();
  };
  console->WallRequestPending = 1;
  request7();
  EXPECT_EQ(console->WallRequestPending, 0);
  EXPECT_EQ(console->Penize, 1000);
  gGame.Overlay.BeginWallPlacement(1);

  // On the requesting computer, with no free cell within ten steps beyond the wall's end, the
  // placement ends.
  for (int32_t y = 45; y < gWorld.mapa.H; ++y)
    for (int32_t x = 20; x <= 50; ++x)
      gWorld.mapa.Cell(x, y).terrainType = 13;
  request(36, 40, 36, 47, 1000, 0);
  EXPECT_EQ(console->WallRequestPending, 0);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
}

TEST_F(PlacementTest, OccupyTakesOnlyAForeignTownsMainBuilding) {
  cUnit& fighter = AddSoldier(8, 26, 26, 1);
  fighter.animation = &map.Define(1205, 3, false);
  cPersonType* melee = map.PersonRow(1);
  melee->TypyUtoku = 1; // melee
  map.AddTown(2, 2).Present = 1;
  cUnit& foreignHall = AddBuilding(102, 40, 30, 2);
  cUnit& foreignHouse = AddBuilding(103, 44, 30, 2);
  for (cUnit* b : {&foreignHall, &foreignHouse}) {
    b->building->buildingType = house;
    b->building->info[0].buildCounter = 60;
    b->seen = 1;
  }
  gGame.Towns[2]->TownHall = &foreignHall;
  gGame.Overlay.AddUnit(8);
  gGame.Overlay.CommandMode = kCmdOccupy;
  LeftClick(44, 30);
  EXPECT_EQ(Orders(8), "") << "not the town's main building";
  // That click fell through to the click selection, which took the building and ended the mode.
  gGame.Overlay.Selection = {8};
  gGame.BuildingSelected = 0;
  gGame.Overlay.CommandMode = kCmdOccupy;
  LeftClick(40, 30);
  EXPECT_NE(Orders(8).find("23(" + std::to_string((0x101u << 16) | 102u) + ","), std::string::npos)
      << Orders(8);
}

TEST_F(PlacementTest, AMinesOriginComesFromEightByEightAndTheTypesTheTownMayNotHoldAreRefused) {
  StartNetworkGame();
  cBuildingType& mine = map.DefineBuildingType(45, &map.Define(1206, 2, false, 2, 2));
  mine.SpecialFlags = kMineOnFirstDeposit;
  mine.Doba = 60;
  for (int32_t y = 20; y <= 40; ++y)
    for (int32_t x = 24; x <= 44; ++x)
      gWorld.mapa.Cell(x, y).contents.thing = 232;
  gGame.Overlay.BeginBuildingPlacement(45, 2, 2, 1, 0);
  LeftClick(34, 30);
  const MapCoord byTown = TakeRequestedOrigin();
  ASSERT_NE(byTown.x, -1);
  Worker(9, 10, 40);
  gGame.Overlay.BeginBuildingPlacement(45, 2, 2, 0, 9);
  LeftClick(34, 30);
  const MapCoord byBuilder = TakeRequestedOrigin();
  EXPECT_EQ(byBuilder, byTown) << "the builder's mine keeps the 8 x 8 origin";
  for (int32_t y = 20; y <= 40; ++y)
    for (int32_t x = 24; x <= 44; ++x)
      gWorld.mapa.Cell(x, y).contents.thing = 0;
  gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 1, 0);
  LeftClick(34, 30);
  const MapCoord ofHouse = TakeRequestedOrigin();
  ASSERT_NE(ofHouse.x, -1);
  EXPECT_NE(ofHouse, byTown) << "a 2 x 2 building's origin is nearer the cursor";

  // A civil type (tag bit 0) becomes the town's least built civil type; a race without one keeps
  // the type asked for.
  cRaceType noCivilTypes;
  gGame.Towns[1]->RaceRow = &noCivilTypes;
  house->tag |= 1u;
  gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 0, 9);
  LeftClick(34, 30);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  EXPECT_EQ(static_cast<const NCH&>(*gPendingNetCreations.front()->creator).buildingType,
            static_cast<uint32_t>(kHouseType));
  TakeRequestedOrigin();
  house->tag &= ~1u;
  gGame.Towns[1]->RaceRow = nullptr;

  // A type whose excluding building stands in the town is refused to a builder.
  house->Id_B_Nex = kHallType;
  gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 0, 9);
  LeftClick(34, 30);
  EXPECT_EQ(TakeRequestedOrigin().x, -1);
  house->Id_B_Nex = 0;

  // A water building is placed only on water touching land, in a town of the local player's: a
  // player without a town of its own finds none, whoever owns the town nearby.
  cBuildingType& dock = map.DefineBuildingType(46, &map.Define(1207, 2, false, 2, 2));
  dock.Na_Vode = 1;
  dock.Doba = 60;
  for (int32_t y = 14; y <= 42; ++y)
    for (int32_t x = 14; x <= 44; ++x)
      gWorld.mapa.Cell(x, y).terrainType = 13;
  gGame.Overlay.BeginBuildingPlacement(46, 2, 2, 0, 9);
  LeftClick(30, 28);
  EXPECT_EQ(TakeRequestedOrigin().x, -1) << "water all around";
  // Some cell along the shore takes it.
  MapCoord shore{-1, -1};
  for (int32_t y = 26; y <= 30 && shore.x < 0; ++y)
    for (int32_t x = 14; x <= 18 && shore.x < 0; ++x) {
      LeftClick(x, y);
      if (TakeRequestedOrigin().x != -1)
        shore = {x, y};
    }
  ASSERT_NE(shore.x, -1) << "beside the shore";
  gGame.Towns[1]->OwnerPlayer = &map.AddPlayer(2);
  LeftClick(shore.x, shore.y);
  EXPECT_EQ(TakeRequestedOrigin().x, -1) << "the town near is another player's";
  gGame.Towns[1]->OwnerPlayer = console;
}

TEST_F(PlacementTest, TheWorkRowRepairsWithinTheMoneyNeverATransportAndGathersNextToTheCursor) {
  cUnit& worker = Worker(7, 26, 26);
  gGame.Overlay.AddUnit(7);
  // A damaged finished building whose tag has bit 5 is repaired only while its owner has more
  // than 10 money.
  cBuildingType& store = map.DefineBuildingType(47, &map.Define(1208, 2, false, 1, 1));
  store.tag = 0x20;
  store.Cena = 50;
  store.Doba = 60;
  cUnit& damaged = AddBuilding(104, 36, 36, 1);
  damaged.building->buildingType = &store;
  damaged.building->info[0].buildCounter = 60;
  damaged.building->info[0].damage = 5;
  damaged.seen = 1;
  console->Penize = 10;
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(36, 36);
  EXPECT_EQ(Orders(7), "") << "10 money is not enough";
  gGame.Overlay.Selection = {7};
  gGame.BuildingSelected = 0;
  console->Penize = 11;
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(36, 36);
  EXPECT_NE(Orders(7).find("23(" + std::to_string((0x201u << 16) | 104u) + ","), std::string::npos) << Orders(7);

  // A damaged own machine is repaired, but not a transport.
  cUnit& machine = AddSoldier(11, 40, 26, 1);
  machine.animation = &map.Define(1209, 3, false);
  machine.visibleFootprintCells = 1; // seen by the local player
  map.DefinePersonType(3).Typ_machi = 1;
  machine.soldier->PersonRow = map.PersonRow(3);
  machine.soldier->BaseProps.properties[2] = 20;
  machine.soldier->CurrentProps.properties[2] = 10;
  machine.soldier->CurrentProps.properties[9] = 4; // it carries units
  OrderStop(&worker, 3);
  gGame.Overlay.Selection = {7};
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(40, 26);
  EXPECT_EQ(Orders(7).find("17("), std::string::npos) << Orders(7);
  machine.soldier->CurrentProps.properties[9] = 0;
  gGame.Overlay.Selection = {7};
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(40, 26);
  EXPECT_NE(Orders(7).find("17(" + std::to_string((0x201u << 16) | 11u) + ","), std::string::npos) << Orders(7);

  // A worker of race kind 4 gathers on the resource cell next to the cursor cell.
  cRaceType race;
  race.Id = 4;
  map.PersonRow(1)->Race = &race;
  console->Race = &race;
  gWorld.mapa.Cell(30, 41).contents.thing = 130;
  OrderStop(&worker, 3);
  gGame.Overlay.Selection = {7};
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(30, 40);
  EXPECT_NE(Orders(7).find("30(" + std::to_string(30 | 41 << 16) + ","), std::string::npos) << Orders(7);
  map.PersonRow(1)->Race = nullptr;
  console->Race = nullptr;
}

TEST_F(PlacementTest, AGatheringMarkerWhoseShotEndedIsForgottenNotEnded) {
  // The tracked shot's slot now holds an order marker: the gathering marker is forgotten, and the
  // other shot goes on.
  cShot* other = gWorld.shots.AddShot(20, 20, 12, 20, 20, 0, 0, 0, 0, 1, -1, 1);
  ASSERT_NE(other, nullptr);
  gGame.TrackedShot = other;
  Pass();
  EXPECT_EQ(gGame.TrackedShot, nullptr);
  EXPECT_FALSE(other->Removed());
}

TEST_F(PlacementTest, WallPiecesFollowTheTableByStyleAndDirectionAndRepeatFromTheSameGenerator) {
  const int32_t table[3][8] = {{100, 101, 102, 103, 239, 240, 241, 242},
                               {249, 251, 253, 255, 250, 252, 254, 256},
                               {434, 435, 436, 437, 438, 439, 440, 441}};
  for (const auto& style : table)
    for (int32_t id : style)
      map.Define(id, 5, false);
  const auto draw = [&](uint8_t style, int32_t dir) {
    for (int32_t y = 0; y < gWorld.mapa.H; ++y)
      for (int32_t x = 0; x < gWorld.mapa.W; ++x)
        gWorld.mapa.Cell(x, y).contents.thing = 0;
    MapCoord end;
    gWorld.mapa.StepDirection(end, 30, 36, dir, 8);
    cRefPtr<NW> wall = AdoptRef(new NW);
    wall->player = 1;
    wall->start[0] = 30;
    wall->start[1] = 36;
    wall->end[0] = end.x;
    wall->end[1] = end.y;
    wall->style = style;
    wall->money = wall->rawMaterial = 100000;
    console->Penize = console->Surovina = 100000;
    cRefPtr<NOC> request = NetObjectCreateRequest(wall.Get(), nullptr);
    QueueNetObjectCreation(request.Get());
    RunLocalNetObjectCreations();
    std::vector<int32_t> things;
    for (int32_t y = 0; y < gWorld.mapa.H; ++y)
      for (int32_t x = 0; x < gWorld.mapa.W; ++x)
        if (const int32_t t = gWorld.mapa.Cell(x, y).contents.thing; t != 0)
          things.push_back(t);
    return things;
  };
  for (uint8_t style = 0; style < 3; ++style)
    for (const auto& [dir, half] : {std::pair{kDirNW, 0}, std::pair{kDirNE, 4}}) {
      const std::vector<int32_t> things = draw(style, dir);
      ASSERT_FALSE(things.empty()) << int(style) << " " << dir;
      for (int32_t t : things)
        EXPECT_NE(std::find(table[style] + half, table[style] + half + 4, t), table[style] + half + 4)
            << "style " << int(style) << " direction " << dir << " thing " << t;
    }
  // The variants come from the player's own generator: the same state draws the same wall with the
  // same check points.
  std::string streams[2];
  std::vector<int32_t> walls[2];
  for (int32_t run = 0; run < 2; ++run) {
    console->WallRandom = 12345;
    fixtures::SyncCapture capture;
    walls[run] = draw(1, kDirNW);
    streams[run] = capture.Finish();
  }
  EXPECT_EQ(walls[0], walls[1]);
  const fixtures::SyncPoints points = fixtures::SourcePoints(streams[0], "SGO/netobjectcreationspeci.cpp");
  EXPECT_FALSE(points.empty());
  EXPECT_EQ(points, fixtures::SourcePoints(streams[1], "SGO/netobjectcreationspeci.cpp"));
}

TEST_F(PlacementTest, RallyConvertTheGathererTheDefaultWorkAndTheUnloadClickOnAUnit) {
  // Rally: a building of tag bit 0 may gather at an own money mine; without it only cells.
  cBuildingType& mine = map.DefineBuildingType(45, &map.Define(1206, 2, false, 1, 1));
  mine.SpecialFlags = kMineOnFirstDeposit;
  mine.Doba = 60;
  cUnit& ownMine = AddBuilding(105, 40, 36, 1);
  ownMine.building->buildingType = &mine;
  ownMine.building->info[0].buildCounter = 60;
  ownMine.seen = 1;
  const auto rally = [&](int32_t x, int32_t y) {
    gGame.Overlay.Selection = {100};
    gGame.BuildingSelected = 1;
    gGame.Overlay.CommandMode = kCmdRally;
    LeftClick(x, y);
  };
  rally(40, 36);
  EXPECT_EQ(hall->building->target.Get(), nullptr) << "no tag bit 0";
  gGame.BuildingTypes[kHallType]->tag = 1;
  rally(40, 36);
  EXPECT_EQ(hall->building->target.Get(), &ownMine);
  EXPECT_EQ(hall->building->rallyPoint[0], 0);

  // Convert: only another player's machine, by a melee fighter.
  gGame.BuildingSelected = 0;
  cUnit& fighter = AddSoldier(8, 26, 26, 1);
  fighter.animation = &map.Define(1220, 3, false);
  map.PersonRow(1)->TypyUtoku = 1;
  map.DefinePersonType(3).Typ_machi = 1;
  for (const auto& [slot, owner] : {std::pair{12, 1}, std::pair{13, 2}}) {
    cUnit& machine = AddSoldier(slot, 30 + 4 * slot - 48, 20, owner);
    machine.animation = &map.Define(1220 + slot, 3, false);
    machine.visibleFootprintCells = 1;
    machine.soldier->PersonRow = map.PersonRow(3);
  }
  const auto convert = [&](int32_t slot) {
    gGame.Overlay.Selection = {8};
    gGame.Overlay.CommandMode = kCmdConvert;
    const cUnit& target = gWorld.objekty.units[slot];
    LeftClick(target.cellX, target.cellY);
  };
  convert(12);
  EXPECT_EQ(Orders(8), "") << "an own machine";
  convert(13);
  EXPECT_NE(Orders(8).find("17(" + std::to_string((0x101u << 16) | 13u) + ","), std::string::npos) << Orders(8);

  // The loaded worker of the race delivers at its own storehouse: its standing work is there.
  cRaceType race;
  race.Id = 1;
  race.Id_Work = 1;
  race.Id_WorkBag = 4;
  console->Race = &race;
  cPersonType& loaded = map.DefinePersonType(4);
  loaded.Type = 1;
  loaded.Race = &race;
  cUnit& carrier = AddSoldier(14, 24, 30, 1);
  carrier.animation = &map.Define(1234, 3, false);
  carrier.soldier->PersonRow = &loaded;
  carrier.soldier->UnitKind = 1;
  gGame.BuildingTypes[kHallType]->tag = 0x4;
  hall->seen = 1;
  gGame.Overlay.Selection = {14};
  gGame.Overlay.CommandMode = kCmdWork;
  LeftClick(30, 30);
  EXPECT_EQ(carrier.soldier->Work.kind, 2);
  EXPECT_EQ(carrier.soldier->Work.target.Get(), hall);
  EXPECT_NE(Orders(14).find("22("), std::string::npos) << Orders(14);
  console->Race = nullptr;

  // With no mode the right click takes the last row that applies: a worker on an unfinished own
  // building works on it rather than moves there.
  cUnit& worker = Worker(9, 20, 40);
  cUnit& site = AddBuilding(101, 36, 40, 1);
  site.building->buildingType = house;
  site.building->info[0].buildCounter = 10;
  site.seen = 1;
  gGame.Overlay.Selection = {9};
  gGame.Overlay.CommandMode = kCmdNone;
  Advance(200); // past the cached default action
  RightClick(36, 40);
  EXPECT_NE(Orders(9).find("23(" + std::to_string((0x201u << 16) | 101u) + ","), std::string::npos) << Orders(9);

  // An unload click on an own soldier selects it and ends the mode.
  OrderStop(&worker, 3);
  gGame.Overlay.Selection = {9};
  gGame.Overlay.CommandMode = kCmdUnload;
  worker.visibleFootprintCells = 1;
  fighter.visibleFootprintCells = 1;
  LeftClick(26, 26);
  EXPECT_EQ(gGame.Overlay.CommandMode, kCmdNone);
  EXPECT_EQ(Selection().substr(0, 1), "8");
}

// The saved forms of the requests waiting in the queue, in order.
std::vector<std::string> QueuedForms() {
  std::vector<std::string> forms;
  fixtures::ArchiveRunner runner;
  for (const cRefPtr<NOC>& request : gPendingNetCreations)
    forms.push_back(runner.Save([&](SerialArchive& archive) { archive.SerializeObject(*request); }));
  return forms;
}

TEST_F(PlacementTest, ANetworkGameQueuesTheSameRequestsAsALocalGameButForTheCreatorComputer) {
  // One building and one wall by the same clicks. In the local game the click's own pass would
  // run them, so there the game view alone takes the last release, as the pass does before its
  // creations.
  const uint32_t step = gWorld.gameStep;
  const auto clicks = [&](bool wholePasses) {
    std::vector<std::string> forms;
    // Each click's requests are taken off the queue before the next pass could run them.
    const auto take = [&] {
      for (std::string& form : QueuedForms())
        forms.push_back(std::move(form));
      gPendingNetCreations.clear();
    };
    const auto release = [&](int32_t x, int32_t y) {
      // Both games at the same step: without its lock step running, a network game's step stands.
      gWorld.gameStep = step;
      const auto p = CellPoint(x, y);
      Mouse(platform::WM_MOUSEMOVE, 0, p.first, p.second);
      Mouse(platform::WM_LBUTTONDOWN, MK_LBUTTON, p.first, p.second);
      if (wholePasses) {
        Mouse(platform::WM_LBUTTONUP, 0, p.first, p.second);
        take();
        return;
      }
      Post(platform::WM_LBUTTONUP, 0,
           static_cast<intptr_t>((static_cast<uint32_t>(p.second) & 0xFFFF) << 16 |
                                 (static_cast<uint32_t>(p.first) & 0xFFFF)));
      platform::Msg message;
      while (platform::PeekMessage(&message, platform::PM_REMOVE)) {
        platform::TranslateMessage(&message);
        platform::DispatchMessage(&message);
      }
      UpdateMouse(gGame);
      gMousePrevButtons = 0;
      take();
    };
    console->Penize = 1000;
    console->Surovina = 1000;
    gGame.Overlay.BeginBuildingPlacement(kHouseType, 2, 2, 1, 0);
    release(34, 34);
    console->BuildRequestPending = kBuildRequestNone; // the answer, as the creation would give it
    gGame.Overlay.BeginWallPlacement(0);
    release(24, 40);
    release(24, 48);
    console->WallRequestPending = 0;
    gGame.Overlay.CommandMode = kCmdNone;
    return forms;
  };
  const std::vector<std::string> local = clicks(false);
  ASSERT_EQ(local.size(), 2u);

  // A server session on the loopback is the world's session; the local player plays on computer 3.
  cRefPtr<net::DirectPlayServer> server = AdoptRef(new net::DirectPlayServer);
  server->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(server->Host(0, net::BuildSessionString("Game", 0, 0), 16, "Boss", ""), platform::net::S_OK);
  gWorld.session = server.Get();
  console->ComputerId = 3;
  const std::vector<std::string> network = clicks(true);
  gWorld.session = nullptr;
  console->ComputerId = 0;
  ASSERT_EQ(network.size(), 2u);
  // The saved form: the class name "NOC", the version byte, then the creator computer (u32): 0 in
  // the local game, 3 in the network game; every other byte alike.
  constexpr size_t kComputerAt = 4 + 4 + 1;
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_GT(local[i].size(), kComputerAt + 4);
    EXPECT_EQ(local[i].substr(kComputerAt, 4), std::string(4, '\0'));
    std::string expected = local[i];
    expected[kComputerAt] = 3;
    EXPECT_EQ(network[i], expected) << "request " << i;
  }
}

} // namespace
} // namespace placement_tests
