// Work orders: the kind taken from a cell as the owner sees it, the mine test, the orders that
// an update issues or the end of the order, and the searches for a new tree or resource.
#include "Kelmarod/work.h"

#include "platform/runtimerandom.h"
#include "researchworld.h"

namespace {

constexpr int32_t kWorker = 12;
constexpr int32_t kTree = 50;

struct WorkTest : ResearchWorldTest {
  cUnit* worker = nullptr;
  cWork* work = nullptr;
  void SetUp() override {
    ResearchWorldTest::SetUp();
    fixtures::TestMap::PersonRow(kWorker)->Type = 1;
    fixtures::TestMap::PersonRow(13)->Type = 2;
    map.Define(kTree, 1, false);
    map.Define(129, 1, false); // a resource that is also a tree
    map.Define(130, 3, false);
    worker = &AddSoldier(300, 40, 40, kWorker, owner);
    work = &worker->soldier->Work;
    work->owner = worker;
    worker->behaviour.SetMode(0); // not defending
    town->TownHall = house;
  }
  void Thing(int32_t x, int32_t y, int16_t thing) { map.Cell(x, y).contents.thing = thing; }
  cUnit& Mine(int32_t slot, int32_t x, int32_t y, bool finished) {
    cBuildingType& type = *gGame.BuildingTypes[7];
    type.tag = 0x20;
    type.SpecialFlags = 1;
    type.Doba = 10;
    cUnit& mine = AddBuilding(slot, x, y, 7);
    mine.building->info[0].buildCounter = finished ? 10 : 5;
    Thing(x, y, 232);
    return mine;
  }
};

TEST_F(WorkTest, TheKindComesFromWhatTheCellHolds) {
  Mine(701, 30, 30, false);
  Mine(702, 34, 30, true);
  cUnit& loose = AddBuilding(703, 38, 30, 6);
  loose.building->info[0].town = nullptr;
  AddBuilding(704, 42, 30, 6);
  Thing(30, 50, kTree);
  Thing(34, 50, 129);
  Thing(38, 50, 130);

  const struct {
    int32_t x, y, before, kind;
    bool hall;
  } cases[] = {
      {30, 30, 3, 0, false}, // a mine not finished
      {34, 30, 0, 1, true},  // a working mine
      {38, 30, 1, 3, false}, // a building of no town
      {42, 30, 0, 3, true},  // a building of the town
      {46, 46, 4, 4, false}, // nothing there: the kind stays
      {30, 50, 0, 2, false}, // a tree
      {34, 50, 0, 4, false}, // a resource that is also a tree
      {38, 50, 3, 4, false}, // a resource
  };
  for (const auto& c : cases) {
    work->kind = c.before;
    work->target = worker;
    work->SetAtCell(c.x, c.y, true);
    EXPECT_EQ(work->kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(work->x, c.x);
    EXPECT_EQ(work->y, c.y);
    EXPECT_TRUE(work->orderFlag);
    EXPECT_EQ(work->target.Get(), c.hall ? house : nullptr) << c.x << "," << c.y;
  }

  // Not a worker: a tree or a resource gives nothing.
  cUnit& archer = AddSoldier(301, 44, 44, 13, owner);
  archer.soldier->Work.owner = &archer;
  archer.soldier->Work.kind = 3;
  archer.soldier->Work.SetAtCell(30, 50, false);
  archer.soldier->Work.SetAtCell(38, 50, false);
  EXPECT_EQ(archer.soldier->Work.kind, 3);
}

TEST_F(WorkTest, TheConsolePlayerSeesTheRememberedCopyUnderFog) {
  MapCell& cell = map.Cell(30, 50);
  cell.contents.thing = kTree;
  cell.fogged = 1;
  work->kind = 0;
  work->SetAtCell(30, 50, false);
  EXPECT_EQ(work->kind, 0) << "the console player remembers nothing there";
  cell.remembered.thing = kTree;
  work->SetAtCell(30, 50, false);
  EXPECT_EQ(work->kind, 2);
  cell.remembered.thing = 0;
  work->kind = 0;
  gGame.ConsolePlayer = nullptr; // another player's unit reads the live cell
  work->SetAtCell(30, 50, false);
  EXPECT_EQ(work->kind, 2);
}

TEST_F(WorkTest, AMineHasAPlaceUntilDestroyedIsExhaustedOffItsThingAndHoldsItsDepositsAmount) {
  cUnit& mine = Mine(701, 30, 30, false);
  EXPECT_TRUE(MineHasFreePlace(&mine)) << "unfinished too";
  EXPECT_FALSE(MineIsExhausted(&mine));
  Thing(30, 30, 0); // the deposit is used up
  EXPECT_TRUE(MineHasFreePlace(&mine));
  EXPECT_TRUE(MineIsExhausted(&mine));
  mine.building->info[0].damage = mine.building->info[0].maxHitPoints;
  EXPECT_FALSE(MineHasFreePlace(&mine)) << "destroyed: no mine";
  EXPECT_FALSE(MineIsExhausted(&mine));
  EXPECT_FALSE(MineHasFreePlace(house) || MineIsExhausted(house)) << "not a mine";
  EXPECT_FALSE(MineHasFreePlace(nullptr) || MineIsExhausted(nullptr));

  // The first amount while there is one, else the second.
  EXPECT_EQ(GetMineRemaining(&mine), 0) << "no deposit";
  mine.building->mineRecord = 3;
  gWorld.mapa.deposits[3].firstAmount = 0;
  gWorld.mapa.deposits[3].secondAmount = 70;
  EXPECT_EQ(GetMineRemaining(&mine), 70);
  gWorld.mapa.deposits[3].firstAmount = 50;
  EXPECT_EQ(GetMineRemaining(&mine), 50);
  EXPECT_EQ(GetMineRemaining(nullptr), 0);
  gWorld.mapa.deposits[3] = sDeposit();
}

TEST_F(WorkTest, TheMineTestAsksForALiveUndestroyedMineOnItsThing) {
  cUnit& mine = Mine(701, 30, 30, false);
  EXPECT_TRUE(IsMineWorkable(&mine, false));
  EXPECT_FALSE(IsMineWorkable(&mine, true));
  mine.building->info[0].buildCounter = 10;
  EXPECT_TRUE(IsMineWorkable(&mine, true));
  gGame.BuildingTypes[7]->SpecialFlags = 2; // a raw-material mine wants thing 233
  EXPECT_FALSE(IsMineWorkable(&mine, true));
  Thing(30, 30, 233);
  EXPECT_TRUE(IsMineWorkable(&mine, true));
  mine.building->info[0].damage = 100;
  EXPECT_FALSE(IsMineWorkable(&mine, true));
  mine.building->info[0].damage = 0;
  mine.flags = 0;
  EXPECT_FALSE(IsMineWorkable(&mine, true));
  EXPECT_FALSE(IsMineWorkable(house, false)) << "not a mine";
  EXPECT_FALSE(IsMineWorkable(nullptr, false));
}

TEST_F(WorkTest, AnUpdateReissuesTheOrderOrEndsItAtTheBorder) {
  AddBuilding(704, 42, 30, 6);
  const struct {
    int32_t kind, x, y, after;
    bool ordered;
  } cases[] = {
      {3, 42, 30, 3, true}, {3, 1, 30, 0, false}, {3, 42, 7, 0, false}, {3, 76, 30, 0, false},
      {3, 42, 76, 0, false}, {3, 46, 46, 0, false}, {1, 1, 30, 0, false}, {1, 42, 30, 1, true},
  };
  for (const auto& c : cases) {
    worker->orders.Reset();
    work->kind = c.kind;
    work->x = c.x;
    work->y = c.y;
    work->Update();
    EXPECT_EQ(work->kind, c.after) << c.kind << " at " << c.x << "," << c.y;
    EXPECT_EQ(worker->orders.count > 0, c.ordered) << c.kind << " at " << c.x << "," << c.y;
  }

  // A defending unit is never given an order, not even the end of it.
  worker->behaviour.SetMode(4);
  worker->orders.Reset();
  work->kind = 3;
  work->x = 1;
  work->Update();
  EXPECT_EQ(work->kind, 3);
  EXPECT_EQ(worker->orders.count, 0);
}

TEST_F(WorkTest, AUsedUpTreeMovesTheOrderToTheNearestTreeInSight) {
  Thing(40, 50, kTree);
  work->Set(40, 50, 2, false);
  work->Update();
  EXPECT_EQ(worker->orders.count > 0, true) << "the tree still stands";
  Thing(40, 50, 0);
  worker->orders.Reset();

  // Without sight nothing is searched: the kind stays and no order goes out.
  worker->soldier->CurrentProps.properties[4] = 0;
  owner->WorkWords[0] = 40;
  owner->WorkWords[1] = 50;
  work->Update();
  EXPECT_EQ(work->kind, 2);
  EXPECT_EQ(work->x, 40);
  EXPECT_EQ(worker->orders.count, 0);
  EXPECT_EQ(owner->WorkWords[0], 0) << "the remembered cell was the work cell";

  Thing(41, 52, kTree);
  worker->soldier->CurrentProps.properties[4] = 4;
  RuntimeSrand(1);
  work->Update();
  EXPECT_EQ(work->x, 41);
  EXPECT_EQ(work->y, 52);
  EXPECT_EQ(owner->WorkWords[0], 41);
  EXPECT_EQ(owner->WorkWords[1], 52);
  EXPECT_GT(worker->orders.count, 0);
}

TEST_F(WorkTest, TheSearchesFailWithoutRadiusAndQualifyResourceCellsByTheirOccupant) {
  Thing(40, 50, kTree);
  MapCoord found{9, 9};
  EXPECT_FALSE(FindNearestTreeCell({40, 50}, found, 0, true));
  EXPECT_FALSE(FindNearestTreeCell({40, 50}, found, -2, true));
  EXPECT_EQ(found.x, 0);
  RuntimeSrand(7);
  EXPECT_TRUE(FindNearestTreeCell({40, 51}, found, 3, true));
  EXPECT_EQ(found, (MapCoord{40, 50}));

  // A resource cell taken by another unit counts only while that unit stands more than four
  // cells from the worker or is stepping on.
  Thing(44, 50, 131);
  cUnit& other = AddSoldier(301, 41, 41, 13, owner);
  map.Cell(44, 50).contents.occupant = 301;
  EXPECT_FALSE(FindNearestResourceCell({44, 51}, found, 3, 300, true));
  other.commands.Push(6, 0, 0, 0);
  EXPECT_TRUE(FindNearestResourceCell({44, 51}, found, 3, 300, true));
  EXPECT_EQ(found, (MapCoord{44, 50}));
  other.commands.AbortAll();
  other.cellX = other.cellY = 60;
  EXPECT_TRUE(FindNearestResourceCell({44, 51}, found, 3, 300, true));
  other.cellX = other.cellY = 41;
  map.Cell(44, 50).contents.occupant = 300; // the worker itself
  EXPECT_TRUE(FindNearestResourceCell({44, 51}, found, 3, 300, true));
}

} // namespace
