// Creation requests on the wire: the creation block the tick message carries, read back as
// another computer's and carried out in one order on every computer; the checks of what a peer
// may send; the game stream's and the compact forms; the network ids.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/netids.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/creationblockbuilder.h"
#include "fixtures/serialbytes.h"
#include "fixtures/synccapture.h"
#include "fixtures/walkworld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Block = fixtures::CreationBlockBuilder;

// The bytes a string of bytes shows as, two hex digits each.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

struct NetCreationBlockTest : testing::Test {
  fixtures::WalkWorld world;
  std::string incoming;
  int32_t firstFree = 0;

  // The live soldiers in slot order: column and the computer in the network word's top bits.
  static std::string Soldiers() {
    std::string out;
    for (const cUnit& unit : gWorld.objekty.units)
      if (unit.soldier != nullptr && unit.IsAlive())
        out += std::to_string(unit.cellX) + "," + std::to_string(unit.cellY) + ":" + std::to_string(unit.netWord >> 28) +
               " ";
    return out;
  }

  void SetUp() override {
    gWorld.objekty.RemoveAllUnits();
    firstFree = gWorld.freeSlotCursor;
    gLocalComputerId = 0;
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    gWorld.ResetOutgoing();
  }
  void TearDown() override {
    gWorld.objekty.RemoveAllUnits();
    gWorld.freeSlotCursor = firstFree;
    gLocalComputerId = 0;
    gPendingNetCreations.clear();
    gNetCreationsByComputer.clear();
    gWorld.SetIncoming(nullptr, 0);
    gWorld.ResetOutgoing();
  }

  // The creation block written into the outgoing message by this computer.
  std::string Written() {
    gWorld.ResetOutgoing();
    gWorld.ReserveMessage(0);
    WriteNetCreationRequests(gLocalComputerId);
    return std::string(reinterpret_cast<const char*>(gWorld.outBuffer.get()) + SGO::kTickHeaderBytes,
                       static_cast<size_t>(gWorld.outPosition - SGO::kTickHeaderBytes));
  }
  // The block read as the computer's: the code it threw, 1 when it read without one.
  int Read(const std::string& block, uint32_t computer) {
    incoming = std::string(SGO::kTickHeaderBytes, '\0') + block;
    gWorld.SetIncoming(reinterpret_cast<const uint8_t*>(incoming.data()), static_cast<int32_t>(incoming.size()));
    try {
      ReadNetCreationRequests(computer);
    } catch (int code) {
      return code;
    }
    return 1;
  }
  // The bytes the incoming message has left.
  int32_t LeftToRead() const { return gWorld.inSize - gWorld.inPosition; }

  static void Queue(NetObjectSpec* creator, NetObjectSpec* callback) {
    cRefPtr<NOC> request = NetObjectCreateRequest(creator, callback);
    QueueNetObjectCreation(request.Get());
  }
  static std::vector<std::string> ReadClasses(uint32_t computer) {
    std::vector<std::string> names;
    for (const cRefPtr<NOC>& r : gNetCreationsByComputer[computer])
      names.push_back((r->creator ? r->creator->GetTypeName() : "-") + "/" +
                      (r->callback ? r->callback->GetTypeName() : "-"));
    return names;
  }
};

TEST_F(NetCreationBlockTest, TheBlockHoldsTheCountAndEachRequestAsAnObject) {
  EXPECT_EQ(Hex(Written()), "00000000") << "no request: four zero bytes";

  cRefPtr<NSld> soldier = AdoptRef(new NSld);
  soldier->x = 7;
  soldier->y = 9;
  soldier->personType = fixtures::WalkWorld::kWalker;
  soldier->owner = 1;
  soldier->name = "m.scr:Made:2";
  cRefPtr<NHV> record = AdoptRef(new NHV);
  record->playerId = 1;
  record->personType = fixtures::WalkWorld::kWalker;
  gWorld.gameStep = 33;
  Queue(soldier.Get(), record.Get());
  Queue(nullptr, nullptr);
  gWorld.gameStep = 0;
  Block::Soldier s;
  s.x = 7;
  s.y = 9;
  s.personType = fixtures::WalkWorld::kWalker;
  s.owner = 1;
  s.callback = "m.scr:Made:2";
  Block::ScriptPerson p;
  p.player = 1;
  p.personType = fixtures::WalkWorld::kWalker;
  const std::string expected =
      Block().Add(Block::Request(0, 33, Block::NSld(s), Block::NHV(p))).Add(Block::Request(0, 33, Block::None(), Block::None())).Build();
  EXPECT_EQ(Written(), expected);
  // The null creator's request, as a peer sees it.
  EXPECT_EQ(Hex(Block::Request(0, 0, Block::None(), Block::None())),
            "030000004e4f4300" "01" "00000000" "00000000" "0000000000" "0000000000");
  // The pending requests moved to this computer's list of the step.
  EXPECT_TRUE(gPendingNetCreations.empty());
  EXPECT_EQ(ReadClasses(0), (std::vector<std::string>{"NSld/NHV", "-/-"}));
}

TEST_F(NetCreationBlockTest, EveryClassComesBackFromTheBlockAndTheGameStreamAsItWent) {
  // A tactical group and a town for the references.
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  gGame.TacticalGroups.push_back(AdoptRef(new cTacticalGroup));
  world.map.AddTown(1, 1);
  world.map.AddTown(2, 1);
  cUnit* walker = world.Create(fixtures::WalkWorld::kWalker, 10, 10);
  ASSERT_NE(walker, nullptr);

  std::vector<cRefPtr<NetObjectSpec>> creators, callbacks;
  {
    auto s = AdoptRef(new NSld);
    s->x = 3, s->y = 4, s->personType = 5, s->owner = 1, s->facing = 6, s->a = 7, s->b = 1;
    s->scriptObject = gGame.TacticalGroups.back().Get();
    s->word = 2;
    s->force = 1, s->grouping = false, s->name = "a.scr:F:1";
    creators.push_back(s);
    auto c = AdoptRef(new NCH);
    c->x = 11, c->y = 12, c->buildingType = 13, c->owner = 1, c->town = 1, c->b = 1;
    creators.push_back(c);
    auto u = AdoptRef(new NU);
    u->upgradeId = 4, u->playerId = 1, u->townId = 1, u->hasUnit = true, u->unit = walker;
    creators.push_back(u);
    auto w = AdoptRef(new NW);
    w->keepDrawing = 1, w->player = 1, w->start[0] = 5, w->start[1] = 6, w->end[0] = 15, w->end[1] = 6;
    w->style = 2, w->money = 500, w->rawMaterial = 70;
    creators.push_back(w);
    auto d = AdoptRef(new NS);
    d->target = walker;
    d->design.points = 3;
    d->design.AllocateArrays();
    creators.push_back(d);
    auto l = AdoptRef(new NHL);
    l->mixedFlag = 1, l->exitCell[0] = 8, l->destination[1] = 9, l->playerId = 1, l->personType = 5;
    l->building = walker, l->town = gGame.Towns[0].Get(), l->scriptCallback = "b.scr:G:2";
    callbacks.push_back(l);
    auto v = AdoptRef(new NHV);
    v->rallyPoint[0] = 4, v->playerId = 1, v->group = gGame.TacticalGroups.front().Get(), v->personType = 5;
    callbacks.push_back(v);
    auto f = AdoptRef(new NHF);
    f->player = 1, f->placedByClick = 1, f->carry = 1, f->plannedBuilding = 8, f->resetTownMark = 1;
    callbacks.push_back(f);
  }
  for (size_t i = 0; i < creators.size(); ++i)
    Queue(creators[i].Get(), i < callbacks.size() ? callbacks[i].Get() : nullptr);
  gLocalComputerId = 3;
  for (cRefPtr<NOC>& r : gPendingNetCreations)
    r->computerId = 3;
  const std::string sent = Written();
  // Read as computer 3's block on computer 0, then written again by computer 3's list.
  gLocalComputerId = 0;
  ASSERT_EQ(Read(sent, 3), 1);
  EXPECT_EQ(LeftToRead(), 0);
  EXPECT_EQ(ReadClasses(3), (std::vector<std::string>{"NSld/NHL", "NCH/NHV", "NU/NHF", "NW/-", "NS/-"}));
  gPendingNetCreations = gNetCreationsByComputer[3];
  gLocalComputerId = 3;
  EXPECT_EQ(Hex(Written()), Hex(sent));

  // The game stream: each class through its object pointer, loaded with the game's prototypes.
  fixtures::ArchiveRunner runner;
  SavedGamePrototypes prototypes;
  std::vector<cRefPtr<NetObjectSpec>> all = creators;
  all.insert(all.end(), callbacks.begin(), callbacks.end());
  for (const cRefPtr<NetObjectSpec>& request : all) {
    cSerializable* object = &request->Persistent();
    const std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObjectPtr(object); });
    cSerializable* loaded = nullptr;
    ASSERT_EQ(runner.Load(bytes, {},
                          [&](SerialArchive& a) {
                            prototypes.Register(a);
                            a.SerializeObjectPtr(loaded);
                          }),
              1)
        << request->GetTypeName();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(runner.Save([&](SerialArchive& a) { a.SerializeObjectPtr(loaded); }), bytes) << request->GetTypeName();
    loaded->DestroyInstance(loaded);
  }
  gGame.TacticalGroups.clear();
}

TEST_F(NetCreationBlockTest, DamagedBlocksThrowAndLeaveThatComputerWithNothing) {
  Block::Soldier s;
  s.personType = fixtures::WalkWorld::kWalker;
  const std::string good = Block().Add(Block::Request(2, 0, Block::NSld(s), Block::NHF(2, true, false, 0, false, false))).Build();
  ASSERT_EQ(Read(good, 2), 1);
  ASSERT_EQ(ReadClasses(2).size(), 1u);
  // Cut anywhere: short data, nothing read past the message, nothing kept.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_EQ(Read(good.substr(0, cut), 2), -1) << cut;
    EXPECT_TRUE(gNetCreationsByComputer[2].empty()) << cut;
  }
  // Classes out of place (a request as a creator, a creator as a callback, a callback as a
  // creator, a creator as the request, an unknown class), and versions other than 1.
  const struct {
    std::string block;
    int code;
  } cases[] = {
      {Block().Add(Block::Request(2, 0, Block::Request(2, 0, Block::None(), Block::None()), Block::None())).Build(), -2},
      {Block().Add(Block::Request(2, 0, Block::None(), Block::NSld(s))).Build(), -2},
      {Block().Add(Block::Request(2, 0, Block::NHF(2, true, false, 0, false, false), Block::None())).Build(), -2},
      {Block().Add(Block::NSld(s)).Build(), -2},
      {Block().Add(Block::Request(2, 0, Block::Object("cGame", ""), Block::None())).Build(), -2},
      {Block().Add(Block::None()).Build(), -2},
      {Block().Add(Block::Request(2, 0, Block::None(), Block::None(), 2)).Build(), -10},
      {Block().Add(Block::Request(2, 0, Block::NSld(s, 0), Block::None())).Build(), -10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.block, 2), c.code) << Hex(c.block);
    EXPECT_TRUE(gNetCreationsByComputer[2].empty());
  }
  // A count beyond the requests that follow is short data too.
  EXPECT_EQ(Read(Block().Add(Block::Request(2, 0, Block::None(), Block::None())).Build(1000000), 2), -1);
}

TEST_F(NetCreationBlockTest, AComputerSpeaksOnlyForItselfAndTheLocalListIsNotReadAgain) {
  const std::string block = Block()
                                .Add(Block::Request(2, 0, Block::None(), Block::None()))
                                .Add(Block::Request(0, 0, Block::None(), Block::NHF(0, true, false, 0, false, false)))
                                .Add(Block::Request(2, 5, Block::None(), Block::None()))
                                .Build();
  ASSERT_EQ(Read(block, 2), 1);
  ASSERT_EQ(gNetCreationsByComputer[2].size(), 2u) << "the request naming computer 0 is dropped";
  EXPECT_EQ(gNetCreationsByComputer[2].back()->tick, 5u);
  EXPECT_EQ(LeftToRead(), 0);
  // The local computer's block is not read: its write put the list in place.
  gNetCreationsByComputer[0].clear();
  ASSERT_EQ(Read(block, 0), 1);
  EXPECT_TRUE(gNetCreationsByComputer[0].empty());
  EXPECT_EQ(LeftToRead(), static_cast<int32_t>(block.size()));
}

TEST_F(NetCreationBlockTest, TheStepRunsLowerComputersFirstAndEachInQueueOrder) {
  gLocalComputerId = 3;
  Block::Soldier first, second, third;
  first.x = 5, first.y = 20, first.personType = fixtures::WalkWorld::kWalker, first.owner = 1, first.placed = true;
  second = first;
  second.x = 20;
  third = first;
  third.x = 30;
  ASSERT_EQ(Read(Block().Add(Block::Request(0, 0, Block::NSld(second), Block::None()))
                     .Add(Block::Request(0, 0, Block::NSld(third), Block::None()))
                     .Build(),
                 0),
            1);
  cRefPtr<NSld> own = AdoptRef(new NSld);
  own->x = 10, own->y = 20, own->personType = fixtures::WalkWorld::kWalker, own->owner = 1, own->force = 1;
  Queue(own.Get(), nullptr);
  Written();
  EXPECT_EQ(Soldiers(), "") << "the local request waits for the step";
  ExecutePendingNetObjectCreations();
  // Computer 0's two in their order, then this computer's; every computer stamps the requester
  // into the units' network words.
  EXPECT_EQ(Soldiers(), "20,20:0 30,20:0 10,20:3 ");
  EXPECT_TRUE(gNetCreationsByComputer.empty());
}

TEST_F(NetCreationBlockTest, OneBlockMakesTheSameUnitsAndCheckPointsOnEveryComputer) {
  Block::Soldier crowded;
  crowded.x = 8, crowded.y = 8, crowded.personType = fixtures::WalkWorld::kWalker, crowded.owner = 1;
  const std::string block = Block()
                                .Add(Block::Request(3, 0, Block::NSld(crowded), Block::None()))
                                .Add(Block::Request(3, 0, Block::NSld(crowded), Block::None()))
                                .Add(Block::Request(3, 0, Block::NCH(40, 40, 999, 1, 0, false, false), Block::None()))
                                .Build();
  // The units made and the check points' values, as each computer sees them.
  std::vector<std::string> runs;
  for (uint32_t local : {0u, 2u}) {
    gWorld.objekty.RemoveAllUnits();
    gWorld.freeSlotCursor = firstFree;
    gLocalComputerId = local;
    std::string stream;
    {
      fixtures::SyncCapture capture;
      ASSERT_EQ(Read(block, 3), 1);
      ExecutePendingNetObjectCreations();
      stream = capture.Finish();
    }
    std::string run = Soldiers();
    run += "|";
    for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(stream)))
      run += " " + std::to_string(e.line) + "=" + std::to_string(e.value);
    runs.push_back(run);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Two soldiers of computer 3, the second moved off the taken cell; no building of a type
  // the table does not hold.
  EXPECT_EQ(runs[0].substr(0, runs[0].find('|')), "8,8:3 10,8:3 ");
}

TEST_F(NetCreationBlockTest, WhatAPeerNamesMustBeInTheTablesAndCallbacksInTheScriptFolder) {
  const auto made = [](NetObjectSpec& creator) { return creator.Create(0, true) != nullptr; };
  NSld soldier;
  soldier.x = 12, soldier.y = 12, soldier.personType = fixtures::WalkWorld::kWalker, soldier.owner = 1;
  soldier.force = 1;
  NSld noType = soldier, farOwner = soldier, offMap = soldier, pastTable = soldier;
  noType.personType = 0;
  farOwner.owner = 16;
  offMap.x = 600;
  pastTable.personType = gGame.PersonTypeCount;
  EXPECT_FALSE(made(noType));
  EXPECT_FALSE(made(farOwner));
  EXPECT_FALSE(made(offMap));
  EXPECT_FALSE(made(pastTable));
  EXPECT_TRUE(made(soldier));
  NCH building;
  building.buildingType = gGame.BuildingTypeCount + 5;
  EXPECT_FALSE(made(building));
  NW wall;
  wall.player = 1, wall.end[0] = 5;
  EXPECT_TRUE(wall.Valid());
  for (auto change : {+[](NW& w) { w.style = 3; }, +[](NW& w) { w.player = 16; }, +[](NW& w) { w.end[1] = 517; },
                      +[](NW& w) { w.start[0] = -1; }}) {
    NW broken = wall;
    change(broken);
    EXPECT_FALSE(broken.Valid());
  }
  // Callbacks: a plain script of the script folder and an identifier.
  for (const char* safe : {"m.scr:Made:4", "maps/first-map/m_1.SCR:On_Made:0", "x.scr:f"})
    EXPECT_TRUE(IsSafeCreationCallback(safe)) << safe;
  for (const char* unsafe : {"../x.scr:f:1", "m.scr:a b:1", "/etc/m.scr:f:1", "c:m.scr:f", "m.txt:f:1", "m.scr::1",
                             "a//m.scr:f:1", "m.scr:1f:1", "m.scr", "", ".scr:f:1", "a/.scr:f:1", "a/../m.scr:f"})
    EXPECT_FALSE(IsSafeCreationCallback(unsafe)) << unsafe;
}

TEST_F(NetCreationBlockTest, TheCompactFormGoesByKindIdsAndTheQueuesSaveAndLoad) {
  for (NetObjectSpec* prototype : std::initializer_list<NetObjectSpec*>{new NSld, new NCH, new NU, new NW, new NS})
    RegisterNetCreatorKind(AdoptRef(prototype).Get());
  for (NetObjectSpec* prototype : std::initializer_list<NetObjectSpec*>{new NHL, new NHV, new NHF})
    RegisterNetCallbackKind(AdoptRef(prototype).Get());
  // The numbers overlap: creator 1 is a soldier, callback 1 a house's person.
  EXPECT_EQ(MakeNetCreator(1)->GetTypeName(), "NSld");
  EXPECT_EQ(MakeNetCallback(1)->GetTypeName(), "NHL");
  EXPECT_EQ(MakeNetCreator(0), nullptr);
  EXPECT_EQ(MakeNetCreator(6), nullptr);

  fixtures::ArchiveRunner runner;
  const std::vector<std::pair<int32_t, int32_t>> kinds = {{1, 1}, {2, 3}, {3, 2}, {4, 0}, {5, 0}, {0, 3}};
  for (const auto& [creatorKind, callbackKind] : kinds) {
    NOC request;
    request.computerId = 5;
    request.tick = 77;
    request.creator = MakeNetCreator(creatorKind);
    request.callback = MakeNetCallback(callbackKind);
    if (auto* s = dynamic_cast<NSld*>(request.creator.Get()))
      s->x = 9, s->name = "q.scr:R:1", s->grouping = false;
    if (auto* f = dynamic_cast<NHF*>(request.callback.Get()))
      f->plannedBuilding = 31, f->removeFromPlan = 1;
    const std::string bytes = runner.Save([&](SerialArchive& a) { WriteNetCreationCompact(request, a); });
    EXPECT_EQ(Hex(bytes.substr(0, 10)), Hex(Block::U32(5) + Block::U32(77) + Block::U8(creatorKind) +
                                            Block::U8(callbackKind)));
    NOC loaded;
    ASSERT_EQ(runner.Load(bytes, {}, [&](SerialArchive& a) { ReadNetCreationCompact(loaded, a); }), 1);
    EXPECT_EQ(runner.Save([&](SerialArchive& a) { WriteNetCreationCompact(loaded, a); }), bytes);
    EXPECT_EQ(loaded.creator ? loaded.creator->GetKindId() : 0, creatorKind);
    EXPECT_EQ(loaded.callback ? loaded.callback->GetKindId() : 0, callbackKind);
  }
  EXPECT_EQ(Hex(runner.Save([&](SerialArchive& a) {
              NOC request;
              request.creator = MakeNetCreator(1);
              WriteNetCreationCompact(request, a);
            }).substr(10)),
            Hex(Block::U32(0) + Block::U32(0) + Block::U32(0) + Block::U8(0) + Block::U8(255) + Block::U8(0) +
                Block::Bool(false) + Block::Bool(false) + Block::Bool(true) + Block::Str("")));
  EXPECT_EQ(runner.Load(Block::U32(0) + Block::U32(0) + Block::U8(9) + Block::U8(0), {},
                        [&](SerialArchive& a) {
                          NOC loaded;
                          ReadNetCreationCompact(loaded, a);
                        }),
            -2);

  // The queues: the pending list, then the step's lists by computer.
  Queue(nullptr, nullptr);
  gNetCreationsByComputer[4].push_back(NetObjectCreateRequest(nullptr, nullptr));
  const std::string saved = runner.Save([](SerialArchive& a) { SaveNetCreationQueues(a); });
  const std::string request = Block::Request(0, 0, Block::None(), Block::None());
  EXPECT_EQ(Hex(saved), Hex(Block::U32(1) + request + Block::U32(1) + Block::U32(4) + Block::U32(1) + request));
  Queue(nullptr, nullptr);
  gNetCreationsByComputer[6].push_back(NetObjectCreateRequest(nullptr, nullptr));
  SavedGamePrototypes prototypes;
  ASSERT_EQ(runner.Load(saved, {},
                        [&](SerialArchive& a) {
                          prototypes.Register(a);
                          SaveNetCreationQueues(a);
                        }),
            1);
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
  ASSERT_EQ(gNetCreationsByComputer.size(), 1u);
  EXPECT_EQ(gNetCreationsByComputer.begin()->first, 4u);
  gNetCreatorKinds.clear();
  gNetCallbackKinds.clear();
}

TEST_F(NetCreationBlockTest, APlacedBuildingStartsEverywhereAndOnTheRequesterCostsAndSendsTheBuilders) {
  cPlayer& player = *gGame.Players[1];
  player.Penize = 100;
  player.Surovina = 50;
  player.BuildRequestPending = kBuildRequestWaiting;
  cRefPtr<cBuildingType> type = AdoptRef(new cBuildingType);
  type->Cena = 30;
  type->Cena_Surov = 10;
  type->Doba = 10;
  type->Zivotu = 100;
  cHouse house;
  house.buildingType = type.Get();
  cUnit& building = gWorld.objekty.units[900];
  building.building = &house;
  gGame.PersonTypes[fixtures::WalkWorld::kWalker]->Type = 1;
  cUnit* builder = world.Create(fixtures::WalkWorld::kWalker, 12, 12);
  cUnit* fighter = world.Create(fixtures::WalkWorld::kLarge, 20, 12);
  ASSERT_TRUE(builder != nullptr && fighter != nullptr);
  cGameOvl& overlay = gGame.Overlay;
  overlay.Selection = {static_cast<int32_t>(builder->slotIndex), static_cast<int32_t>(fighter->slotIndex)};
  overlay.CommandMode = kCmdPlaceBuilding;
  overlay.PlacementBuildingType = 7;
  NHF placed;
  placed.player = 1;
  placed.placedByClick = 1;

  // Another computer: the construction starts, nothing else.
  placed.OnCreated(false, &building);
  EXPECT_EQ(house.info[0].buildCounter, 1);
  EXPECT_EQ(player.Penize + player.Surovina, 150);
  EXPECT_EQ(player.BuildRequestPending, kBuildRequestWaiting);
  EXPECT_EQ(builder->orders.count, 0);
  EXPECT_EQ(overlay.CommandMode, kCmdPlaceBuilding);

  // The requester: a construction under way is not started again; the price, the builders sent
  // to build (not the fighter), the placement ended and its answer 2.
  house.info[0].buildCounter = 4;
  placed.OnCreated(true, &building);
  EXPECT_EQ(house.info[0].buildCounter, 4);
  EXPECT_EQ(player.Penize, 70);
  EXPECT_EQ(player.Surovina, 40);
  EXPECT_EQ(player.BuildRequestPending, kBuildRequestDone);
  ASSERT_GE(builder->orders.count, 1);
  EXPECT_EQ(builder->orders.Waiting(builder->orders.count - 1).code, 23) << "the work on the building";
  EXPECT_EQ(fighter->orders.count, 0);
  EXPECT_EQ(overlay.CommandMode, kCmdNone);
  EXPECT_EQ(overlay.PlacementBuildingType, 0);
  // No building made: nothing on any computer.
  placed.OnCreated(true, nullptr);
  EXPECT_EQ(player.Penize, 70);
  overlay.Selection.clear();
  building.building = nullptr;
  gGame.PersonTypes[fixtures::WalkWorld::kWalker]->Type = 0;
}

TEST(NetIdsTest, TheTopBitsNameTheComputerAndTheRegistryCountsOnFromOne) {
  const uint32_t kept = gLocalComputerId;
  gLocalComputerId = 2;
  uint32_t field = 0x70000005;
  SetLow28Bits(field, 0x1234567);
  EXPECT_EQ(field, 0x21234567u);
  SetLow28Bits(field, 0xF0000009);
  EXPECT_EQ(field, 0x20000009u);
  NetIdRegistry registry;
  uint32_t out = 0;
  EXPECT_EQ(registry.NextNetId(out), 0x20000001u);
  EXPECT_EQ(out, 0x20000001u);
  EXPECT_EQ(registry.NextNetId(out), 0x20000002u);
  registry.RegisterNetId(0, 7, 70);
  registry.RegisterNetId(0, 7, 71);
  registry.RegisterNetId(1, 7, 90);
  EXPECT_EQ(registry.FindNetId(0, 7), 71u);
  EXPECT_EQ(registry.FindNetId(1, 7), 90u);
  registry.UnregisterNetId(0, 7);
  EXPECT_EQ(registry.FindNetId(0, 7), 0u);
  EXPECT_EQ(registry.FindNetId(1, 7), 90u);
  // The program's own registry is never used: empty, its counter at 1.
  EXPECT_EQ(gNetIdRegistry.Counter(), 1u);
  gLocalComputerId = kept;
}

} // namespace
