// The lock step on 127.0.0.1: the program's session as the server with joiners of the test, or
// as a client of a host of the test, the other computers' tick messages written byte by byte, a
// fixture world of workers and buildings.
#include "fixtures/creationblockbuilder.h"
#include "fixtures/sessionmessagebuilder.h"
#include "fixtures/sessiontest.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/tickmessagebuilder.h"
#include "fixtures/workworld.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "SGO/worldupdate.h"
#include "net/lockstep.h"
#include "net/locksteprecords.h"
#include "platform/debugoutput.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>
#include <functional>
#include <string>
#include <vector>

namespace lockstep_tests {

using namespace net;
using namespace platform::net;
using namespace fixtures::session;
using fixtures::CreationBlockBuilder;
using fixtures::TickMessageBuilder;

namespace {

std::string U16(uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return CreationBlockBuilder::U32(v); }

// A computer's tick message as a peer writes it: the header, the unit records with their end,
// the creation block and the two lists with their ends.
std::string TickMessage(uint8_t computer, uint32_t tick, uint32_t checksum, const std::string& records = U16(0),
                        const std::string& block = U32(0), const std::vector<uint16_t>& departed = {},
                        const std::vector<uint16_t>& freed = {}) {
  std::string message = std::string{3, static_cast<char>(computer), 0, 0} + U32(tick) + U32(checksum) + records + block;
  for (const uint16_t id : departed)
    message += U16(id);
  message += U16(0);
  for (const uint16_t slot : freed)
    message += U16(slot);
  return message + U16(0);
}

std::vector<std::string> gDebugLines;

class LockStepTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    InstallSessionLayer();
    dir.WriteFile("MultiPlayer.scr", kMultiPlayerScript);
    gDebugLines.clear();
    previousDebug = platform::SetDebugOutputSink([](const char* text) { gDebugLines.emplace_back(text); });
    gWorld.gameStep = 0;
    gNetTickDue = 0;
    gTickChecksums.clear();
    gSyncLost = 0;
    gSyncLostComputers.clear();
    dir.WriteFile("mok.log", "");
  }
  void TearDown() override {
    NetStopImpl();
    gGame.LockStepRunning = false;
    gNetTickDue = 0;
    gSyncLost = 0;
    gSyncLostComputers.clear();
    gDepartedUnits.clear();
    gFreedSlots.clear();
    gWorld.ReleaseMessageBuffers();
    platform::SetDebugOutputSink(previousDebug);
    RegistryTest::TearDown();
  }
  DirectPlayServer* Server() { return dynamic_cast<DirectPlayServer*>(gNetSession.Get()); }
  // The program hosts; the test's computers 1 and 2 join; the game starts with all three.
  void HostGame() {
    ASSERT_EQ(NetStartServerImpl("Boss", BuildSessionString("Game", 0, 0), 8, "", 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->GetLocalPlayerId() != 0; }); }));
    for (int i = 0; i < 2; ++i)
      clients.push_back(JoinAs(Server()->BoundPort(), "P" + std::to_string(i + 1)));
    ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size() == 3; }); }));
    StartGame();
  }
  void StartGame() {
    Locked(*gNetSession, [&] { return gNetSession->GameComputers = gNetSession->ConnectedComputers, 0; });
    gGame.LockStepRunning = true;
  }
  // One pass of the main loop's step with a tick due; whether it made a tick.
  bool Step() {
    const uint32_t before = gWorld.gameStep;
    gNetTickDue = 1;
    NetGameStep();
    return gWorld.gameStep == before + 1;
  }
  // The message the program sent for a tick, as a client of the test holds it.
  std::vector<uint8_t> Sent(size_t client, uint32_t tick) {
    std::vector<uint8_t> message;
    EXPECT_TRUE(WaitFor([&] {
      return Locked(*clients[client], [&] {
        const NetComputer* server = clients[client]->FindPlayer(0);
        if (server == nullptr || server->tickMessages.count(tick) == 0)
          return false;
        message = server->tickMessages.at(tick).data;
        return true;
      });
    })) << "tick " << tick;
    return message;
  }
  uint32_t SentChecksum(uint32_t tick) { return ReadMessageU32(Sent(0, tick).data() + 8); }
  // A test computer's message of a tick, until the program holds it.
  void Send(size_t client, const std::string& message) {
    ASSERT_EQ(clients[client]->Send(message.data(), static_cast<uint32_t>(message.size()), 8), S_OK);
    const int32_t id = static_cast<int32_t>(client) + 1;
    const uint32_t tick = ReadMessageU32(reinterpret_cast<const uint8_t*>(message.data()) + 4);
    ASSERT_TRUE(WaitFor([&] {
      return Locked(*gNetSession, [&] {
        const NetComputer* computer = gNetSession->FindPlayer(id);
        return computer != nullptr && computer->tickMessages.count(tick) != 0;
      });
    }));
  }
  // Both test computers agree with the program's tick.
  void Agree(uint32_t tick) {
    const uint32_t checksum = SentChecksum(tick);
    for (size_t i = 0; i < clients.size(); ++i)
      if (clients[i])
        Send(i, TickMessage(static_cast<uint8_t>(i + 1), tick, checksum));
  }
  std::string MokLog() { return dir.ReadFile("mok.log"); }

  fixtures::WorkWorld world{48, 48};
  std::vector<cRefPtr<DirectPlayClient>> clients;

private:
  platform::DebugOutputSink previousDebug = nullptr;
};

// ---- waiting, one tick at a time, checksums ----

TEST_F(LockStepTest, EachTickWaitsForEveryComputersLastOne) {
  HostGame();
  // Outside a running game, or without a tick due, nothing.
  gGame.LockStepRunning = false;
  EXPECT_FALSE(Step());
  gGame.LockStepRunning = true;
  gNetTickDue = 0;
  NetGameStep();
  EXPECT_EQ(gWorld.gameStep, 0u);

  // Tick 0 awaits nothing.
  EXPECT_TRUE(Step());
  EXPECT_EQ(gNetTickDue, 0);
  const std::vector<uint8_t> first = Sent(0, 0);
  EXPECT_EQ(first[0], 3);
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(ReadMessageU32(first.data() + 4), 0u);
  EXPECT_EQ(first, Sent(1, 0));
  EXPECT_NE(MokLog().find("network game: first tick"), std::string::npos);

  // A missing message keeps the tick due on every pass; its arrival gives exactly one tick.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(Step());
    EXPECT_EQ(gNetTickDue, 1);
  }
  Send(0, TickMessage(1, 0, SentChecksum(0)));
  EXPECT_FALSE(Step());
  Send(1, TickMessage(2, 0, SentChecksum(0)));
  EXPECT_TRUE(Step());
  EXPECT_EQ(gNetTickDue, 0);
  NetGameStep();
  EXPECT_EQ(gWorld.gameStep, 2u);
  EXPECT_FALSE(Step());
  EXPECT_EQ(gSyncLost, 0);
  // The messages taken are gone from the tables.
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->FindPlayer(1)->tickMessages.count(0); }), 0u);
}

TEST_F(LockStepTest, LostSynchronisationClearsOnlyWhenAllAgreeAgain) {
  HostGame();
  ASSERT_TRUE(Step());
  Agree(0);
  ASSERT_TRUE(Step());
  // Tick 1: both differ.
  const uint32_t one = SentChecksum(1);
  Send(0, TickMessage(1, 1, one + 1));
  Send(1, TickMessage(2, 1, one + 2));
  ASSERT_TRUE(Step());
  EXPECT_EQ(gSyncLost, 1);
  EXPECT_EQ(gSyncLostComputers, (std::set<int32_t>{1, 2}));
  // Tick 2: computer 1 agrees again, 2 not yet.
  const uint32_t two = SentChecksum(2);
  Send(0, TickMessage(1, 2, two));
  Send(1, TickMessage(2, 2, two + 5));
  ASSERT_TRUE(Step());
  EXPECT_EQ(gSyncLost, 1);
  EXPECT_EQ(gSyncLostComputers, (std::set<int32_t>{2}));
  Agree(3);
  ASSERT_TRUE(Step());
  EXPECT_EQ(gSyncLost, 0);
  EXPECT_TRUE(gSyncLostComputers.empty());
  const std::string log = MokLog();
  EXPECT_NE(log.find("sync lost with computers:1 at tick 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("sync lost with computers:1,2 at tick 2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("sync lost with computers:2 at tick 3\n"), std::string::npos) << log;
  EXPECT_NE(log.find("sync regained at tick 4\n"), std::string::npos) << log;

  // A new game forgets the checksums with the lost state; the session's end logs the last tick.
  gTickChecksums[7] = 1;
  gSyncLost = 1;
  gSyncLostComputers = {2};
  std::vector<uint8_t> start(276, 0);
  start[0] = 4;
  start[1] = 1;
  for (size_t i = 4; i < 20; ++i)
    start[i] = 255;
  const DPNID own = gNetSession->GetLocalPlayerId();
  DispatchNetEventsToScript(start.data(), static_cast<uint32_t>(start.size()), &own);
  EXPECT_TRUE(gTickChecksums.empty());
  EXPECT_EQ(gSyncLost, 0);
  EXPECT_TRUE(gSyncLostComputers.empty());
  NetStopImpl();
  EXPECT_NE(MokLog().find("network game: last tick 5\n"), std::string::npos);
}

// ---- the checksum ----

TEST_F(LockStepTest, TheChecksumOfAFixtureWorld) {
  cUnit* walker = world.Worker(10, 10);
  cUnit* flyer = world.Worker(20, 12);
  cUnit& store = world.Building(fixtures::WorkWorld::kStoreType, 30, 30);
  ASSERT_NE(walker, nullptr);
  ASSERT_NE(flyer, nullptr);
  int32_t* p = walker->soldier->CurrentProps.properties;
  p[0] = 7, p[1] = 3, p[2] = 40, p[3] = 25, p[10] = 9;
  walker->soldier->CurrentProps.bleeding = 2;
  walker->soldier->CurrentProps.poisonDamage = 5;
  // An air soldier adds its height; the person row is shared, so the flyer gets a row of its own.
  cPersonType& airRow = world.map.DefinePersonType(40);
  airRow.Air_unit = 1;
  flyer->soldier->PersonRow = &airRow;
  flyer->flight.height = 1.5f;
  store.building->info[0].damage = 11;
  store.building->info[0].buildCounter = 3;
  store.building->info[1].damage = 99; // what the console saw counts for nothing

  const auto soldierTerm = [](const cUnit& u, uint32_t s) {
    const int32_t* q = u.soldier->CurrentProps.properties;
    uint32_t h = (s | 0x80000000u) + static_cast<uint32_t>(q[2]);
    h += static_cast<uint32_t>(q[0]) * 2 + static_cast<uint32_t>(q[1]) * 4 + static_cast<uint32_t>(q[10]) * 8 +
         static_cast<uint32_t>(q[3]) * 16 + static_cast<uint32_t>(u.soldier->CurrentProps.bleeding) * 32 +
         (u.soldier->CurrentProps.poisonDamage != 0 ? 32u : 0u);
    h += static_cast<uint32_t>(u.cellX) * 64 + static_cast<uint32_t>(u.cellY) * 128;
    h += static_cast<uint32_t>(u.animation != nullptr ? u.animation->id : 0) * 256 + u.serial * 512;
    if (u.soldier->PersonRow->Air_unit != 0)
      h += static_cast<uint32_t>(static_cast<int32_t>(u.flight.height * 100.0f)) * 512;
    return std::rotl(h, static_cast<int>(s & 31));
  };
  const auto buildingTerm = [](const cUnit& u, uint32_t s) {
    const HouseInfo& live = u.building->info[0];
    const uint32_t h = s + static_cast<uint32_t>(live.maxHitPoints) + static_cast<uint32_t>(live.damage) * 2 +
                       static_cast<uint32_t>(live.buildPercent) * 4 + static_cast<uint32_t>(live.buildCounter) * 8 +
                       u.serial * 16;
    return std::rotl(h, static_cast<int>(s & 31));
  };
  const auto expected = [&] {
    uint32_t sum = 0;
    for (uint32_t s = 1; s <= 999; ++s) {
      const cUnit& u = gWorld.objekty.units[s];
      if (u.IsAlive())
        sum += u.building != nullptr ? buildingTerm(u, s) : u.soldier != nullptr ? soldierTerm(u, s) : 0u;
    }
    return sum;
  };
  EXPECT_EQ(TickChecksum(), expected());
  // Each term counts: the second weight of 32, the height, the live damage (not the seen one),
  // a dead unit.
  const std::function<void()> changes[] = {
      [&] { walker->soldier->CurrentProps.poisonDamage = 0; },
      [&] { flyer->flight.height = 2.5f; },
      [&] { store.building->info[0].damage = 12; },
      [&] { walker->flags = 0; },
  };
  for (const auto& change : changes) {
    const uint32_t before = TickChecksum();
    change();
    EXPECT_NE(TickChecksum(), before);
    EXPECT_EQ(TickChecksum(), expected());
  }
  const uint32_t before = TickChecksum();
  store.building->info[1].damage = 1;
  EXPECT_EQ(TickChecksum(), before);
}


// ---- departed computers, freed slots, relation tables on the server ----

// The departed list of a message of the program made without unit records or creations: after
// the header, the 0 of the records and the creation count.
std::vector<uint16_t> DepartedOf(const std::vector<uint8_t>& message) {
  std::vector<uint16_t> list;
  EXPECT_GE(message.size(), 20u);
  EXPECT_EQ(ReadMessageU32(message.data() + 12) & 0xFFFF, 0u);
  EXPECT_EQ(ReadMessageU32(message.data() + 14), 0u);
  for (size_t at = 18; at + 1 < message.size(); at += 2) {
    const auto id = static_cast<uint16_t>(message[at] | message[at + 1] << 8);
    if (id == 0)
      break;
    list.push_back(id);
  }
  return list;
}

TEST_F(LockStepTest, ADepartedComputersUnitsGoOneStepLater) {
  HostGame();
  cPlayer& two = world.map.AddPlayer(2);
  two.ComputerId = 2;
  world.map.AddTown(2, 2).Present = 1;
  cUnit* soldier = world.Worker(12, 12, 2);
  cUnit& house = world.Building(fixtures::WorkWorld::kStoreType, 20, 20, 2);
  world.Type(89, &gWorld.objekty.definitions[975]);
  cUnit& lasting = world.Building(89, 30, 20, 2);
  cUnit* own = world.Worker(16, 14, 1);
  ASSERT_NE(soldier, nullptr);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(house.netWord >> 28, 2u);

  ASSERT_TRUE(Step());
  Agree(0);
  ASSERT_TRUE(Step());
  // Computer 2 goes; its message of tick 1 never comes.
  clients[1] = nullptr;
  ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size() == 2; }); }));
  Send(0, TickMessage(1, 1, SentChecksum(1)));
  // The server announces the drop, once per pass, until its dispatcher has taken it.
  EXPECT_FALSE(Step());
  EXPECT_FALSE(Step());
  EXPECT_EQ(gNetTickDue, 1);
  ASSERT_TRUE(WaitFor([&] {
    NetSessionStep();
    return Locked(*gNetSession, [&] { return gNetSession->GameComputers.at(2)->dropped != 0; });
  }));
  EXPECT_TRUE(Step());
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->GameComputers.count(2); }), 0u);
  // Its living building (not the lasting type) and soldier are listed, and stay this step.
  const std::vector<uint16_t> departed = DepartedOf(Sent(0, 2));
  EXPECT_EQ(departed, (std::vector<uint16_t>{static_cast<uint16_t>(house.slotIndex),
                                             static_cast<uint16_t>(soldier->slotIndex)}));
  EXPECT_TRUE(house.IsAlive());
  EXPECT_TRUE(soldier->IsAlive());
  Send(0, TickMessage(1, 2, SentChecksum(2)));
  EXPECT_TRUE(Step());
  EXPECT_FALSE(house.IsAlive());
  EXPECT_FALSE(soldier->IsAlive());
  EXPECT_TRUE(lasting.IsAlive());
  EXPECT_TRUE(own->IsAlive());
  EXPECT_TRUE(DepartedOf(Sent(0, 3)).empty());
}

TEST_F(LockStepTest, ADeadUnitsSlotIsFreedOnceEveryPresentComputerSawIt) {
  HostGame();
  cUnit* dead = world.Worker(12, 12, 1);
  ASSERT_NE(dead, nullptr);
  const auto slot = static_cast<uint16_t>(dead->slotIndex);
  dead->flags = 0;
  const auto freedSlots = [&](uint32_t tick) {
    const std::vector<uint8_t> message = Sent(0, tick);
    // After the empty departed list.
    std::vector<uint16_t> freed;
    for (size_t at = 20; at + 1 < message.size(); at += 2) {
      const auto entry = static_cast<uint16_t>(message[at] | message[at + 1] << 8);
      if (entry == 0)
        break;
      freed.push_back(entry);
    }
    return freed;
  };
  ASSERT_TRUE(Step());
  EXPECT_EQ(gWorld.slotAcknowledged[slot][0], 1);
  EXPECT_TRUE(freedSlots(0).empty());
  // Computer 1 acknowledges; 2 has not yet.
  const std::vector<uint8_t> ack = BuildFreeSlots({slot});
  ASSERT_EQ(clients[0]->Send(ack.data(), static_cast<uint32_t>(ack.size()), 8), S_OK);
  ASSERT_TRUE(WaitFor([&] {
    NetSessionStep();
    return gWorld.slotAcknowledged[slot][1] == 1;
  }));
  Agree(0);
  ASSERT_TRUE(Step());
  EXPECT_TRUE(freedSlots(1).empty());
  // Computer 2 departs: it no longer holds the slot back.
  clients[1] = nullptr;
  ASSERT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size() == 2; }); }));
  Send(0, TickMessage(1, 1, SentChecksum(1)));
  EXPECT_FALSE(Step());
  ASSERT_TRUE(WaitFor([&] {
    NetSessionStep();
    return Locked(*gNetSession, [&] { return gNetSession->GameComputers.at(2)->dropped != 0; });
  }));
  ASSERT_TRUE(Step());
  EXPECT_EQ(freedSlots(2), std::vector<uint16_t>{slot});
  EXPECT_EQ(dead->inUse, 1) << "freed in the next step, with the clients";
  Send(0, TickMessage(1, 2, SentChecksum(2)));
  ASSERT_TRUE(Step());
  EXPECT_EQ(dead->inUse, 0);
  EXPECT_EQ(gDebugLines, std::vector<std::string>{"Markning unit slot:" + std::to_string(slot) + " as free\n"});
  EXPECT_TRUE(freedSlots(3).empty());
}

// The step's check points after the tick's own: every slot's in-use flag, slot 0 to 999 in
// order with the flags the slots hold, then the checksum's terms.
TEST_F(LockStepTest, EverySlotsInUseFlagIsACheckPointBeforeTheChecksumsTerms) {
  HostGame();
  ASSERT_NE(world.Worker(12, 12, 1), nullptr);
  gWorld.objekty.units[3].inUse = 1;
  gWorld.objekty.units[998].inUse = 1;
  fixtures::SyncCapture capture;
  ASSERT_TRUE(Step());
  const fixtures::SyncPoints points = fixtures::SourcePoints(capture.Finish(), kLockStepSyncSource);
  ASSERT_GE(points.size(), 1u + SGO::kAckUnits + 1);
  EXPECT_EQ(points[0], (std::pair<uint16_t, uint32_t>{kRecordTick, 0}));
  size_t used = 0;
  for (size_t slot = 0; slot < SGO::kAckUnits; ++slot) {
    const uint8_t inUse = gWorld.objekty.units[slot].inUse;
    used += inUse;
    ASSERT_EQ(points[1 + slot], (std::pair<uint16_t, uint32_t>{kRecordSlotInUse, inUse})) << slot;
  }
  EXPECT_GE(used, 3u);
  EXPECT_EQ(points[1 + SGO::kAckUnits].first, kRecordSlot);
}

TEST_F(LockStepTest, DueRelationTablesApplyInQueueOrder) {
  HostGame();
  world.map.AddPlayer(2);
  gGame.PlayerCount = 3;
  const auto table = [](uint8_t code) {
    std::vector<uint8_t> relations(256, 1);
    relations[1 * 16 + 2] = relations[2 * 16 + 1] = code;
    return relations;
  };
  Locked(*gNetSession, [&] {
    gNetSession->PendingRelationTables.push_back(NetEventRecord{0, table(0)});
    gNetSession->PendingRelationTables.push_back(NetEventRecord{0, table(2)});
    gNetSession->PendingRelationTables.push_back(NetEventRecord{1, table(0)});
    return 0;
  });
  ASSERT_TRUE(Step());
  EXPECT_EQ(gGame.Relations[1][2], kRelationNeutral);
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->PendingRelationTables.size(); }), 1u);
  Agree(0);
  ASSERT_TRUE(Step());
  EXPECT_EQ(gGame.Relations[1][2], kRelationAllied);
  EXPECT_TRUE(Locked(*gNetSession, [&] { return gNetSession->PendingRelationTables.empty(); }));
}

// ---- what peers send ----

TEST_F(LockStepTest, AMalformedMessageMarksItsComputerAndTheGameGoesOn) {
  HostGame();
  ASSERT_TRUE(Step());
  const uint32_t zero = SentChecksum(0);
  struct Case {
    const char* what;
    std::string records;
    std::string block;
  };
  const Case cases[] = {
      {"a creation block cut short", U16(0), U32(1)},
      {"a request naming a request as its creator", U16(0),
       U32(1) + CreationBlockBuilder::Request(1, 0, CreationBlockBuilder::Request(1, 0, CreationBlockBuilder::None(),
                                                                                  CreationBlockBuilder::None()),
                                              CreationBlockBuilder::None())},
      {"unit records cut short", TickMessageBuilder().Record(5, {TickMessageBuilder::Cancel()}).bytes, ""},
  };
  uint32_t tick = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gSyncLost = 0;
    gSyncLostComputers.clear();
    Send(0, TickMessage(1, tick, tick == 0 ? zero : SentChecksum(tick), c.records, c.block).substr(0, c.block.empty() ? 12 + c.records.size() : std::string::npos));
    Send(1, TickMessage(2, tick, tick == 0 ? zero : SentChecksum(tick)));
    EXPECT_TRUE(Step());
    EXPECT_EQ(gSyncLost, 1);
    EXPECT_EQ(gSyncLostComputers, std::set<int32_t>{1});
    ++tick;
  }
}

TEST_F(LockStepTest, ADroppedComputersMessageThatArrivedIsAppliedFirst) {
  HostGame();
  ASSERT_TRUE(Step());
  const uint32_t zero = SentChecksum(0);
  Send(0, TickMessage(1, 0, zero));
  Send(1, TickMessage(2, 0, zero + 1));
  // The drop is dispatched before the step that still holds computer 2's message.
  const LongSessionMessage drop = BuildDropComputer(2);
  const DPNID own = gNetSession->GetLocalPlayerId();
  std::vector<uint8_t> bytes(drop.begin(), drop.end());
  DispatchNetEventsToScript(bytes.data(), static_cast<uint32_t>(bytes.size()), &own);
  ASSERT_TRUE(Step());
  EXPECT_EQ(gSyncLostComputers, std::set<int32_t>{2}) << "its message was compared";
  // At the next tick its message is missing: it leaves the game and nobody waits for it.
  Send(0, TickMessage(1, 1, SentChecksum(1)));
  EXPECT_TRUE(Step());
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->GameComputers.count(2); }), 0u);
}

// A computer speaks only for its own units and the players it plays: a forged unit record or
// creation request is dropped with one line that names the computer, and one of its own is
// carried out.
TEST_F(LockStepTest, ForgedUnitRecordsAndCreationRequestsAreDroppedAndNamed) {
  HostGame();
  gGame.PlayerAt(1)->ComputerId = 0; // the host's player
  world.map.AddPlayer(2).ComputerId = 1;
  world.map.AddPlayer(3).ComputerId = 2;
  gGame.PlayerCount = std::max(gGame.PlayerCount, 4);
  for (int32_t p = 1; p <= 3; ++p)
    gGame.PlayerAt(p)->AIEnabled = 0; // humans, as the start of the game gives their slots
  cUnit* hosts = world.Worker(10, 10, 1);
  cUnit* ones = world.Worker(14, 10, 2);
  ASSERT_TRUE(hosts != nullptr && ones != nullptr);
  ones->netWord = ones->slotIndex | 1u << 28; // computer 1 simulates its player's worker
  using B = CreationBlockBuilder;
  const auto soldierOf = [](uint8_t owner, uint32_t x) {
    B::Soldier s;
    s.x = x;
    s.y = 30;
    s.personType = fixtures::WorkWorld::kWorker;
    s.owner = owner;
    s.placed = true;
    return B::NSld(s);
  };
  const auto block = [](const std::string& request) { return B().Add(request).Build(); };
  const std::string walk = TickMessageBuilder().Record(hosts->slotIndex, {TickMessageBuilder::Set(5, 1, 0, 0)}).End().bytes;
  const std::string ownWalk = TickMessageBuilder().Record(ones->slotIndex, {TickMessageBuilder::Set(5, 1, 0, 0)}).End().bytes;
  const std::string recordLine =
      "network: unit record for slot " + std::to_string(hosts->slotIndex) + " from computer 1 dropped: not its unit\n";
  const auto requestLine = [](const char* kind) {
    return "network: creation request " + std::string(kind) + " from computer 1 dropped: not its to make\n";
  };
  struct Case {
    const char* what;
    std::string records, block, line; // the line is empty for what computer 1 may send
  };
  const Case cases[] = {
      {"a record for the host's worker", walk, U32(0), recordLine},
      {"a soldier for the host's player", U16(0), block(B::Request(1, 0, soldierOf(1, 30), B::None())), requestLine("NSld")},
      {"a soldier for computer 2's player", U16(0), block(B::Request(1, 0, soldierOf(3, 32), B::None())), requestLine("NSld")},
      {"a building for the host's player", U16(0), block(B::Request(1, 0, B::NCH(30, 40, 1, 1, 1, false, false), B::None())),
       requestLine("NCH")},
      {"an upgrade for the host's player", U16(0), block(B::Request(1, 0, B::NU(1, 1, 1, false, 0), B::None())), requestLine("NU")},
      {"an upgrade in the host's worker", U16(0),
       block(B::Request(1, 0,
                        B::Object("NU", B::U8(1) + U32(1) + U32(2) + U32(1) + B::Bool(true) +
                                            B::Unit(hosts->slotIndex + 1, hosts->serial)),
                        B::None())),
       requestLine("NU")},
      {"a wall for the host's player", U16(0), block(B::Request(1, 0, B::NW(false, 1, 2, 2, 6, 2, 0, 100, 100), B::None())),
       requestLine("NW")},
      {"a placement answer for the host's player", U16(0),
       block(B::Request(1, 0, soldierOf(2, 34), B::NHF(1, false, false, 0, false, false))), requestLine("NSld")},
      {"a request in computer 2's name", U16(0), block(B::Request(2, 0, soldierOf(3, 36), B::None())), requestLine("NSld")},
      {"a record for its own worker", ownWalk, U32(0), ""},
      {"a soldier for its own player", U16(0), block(B::Request(1, 0, soldierOf(2, 38), B::None())), ""},
  };
  ASSERT_TRUE(Step());
  uint32_t tick = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("mok.log", "");
    const uint32_t checksum = SentChecksum(tick);
    Send(0, TickMessage(1, tick, checksum, c.records, c.block));
    Send(1, TickMessage(2, tick, checksum));
    ASSERT_TRUE(Step());
    EXPECT_EQ(MokLog(), c.line);
    EXPECT_TRUE(gSyncLostComputers.empty()) << "the message was read whole";
    gSyncLost = 0;
    gSyncLostComputers.clear();
    ++tick;
  }
  // Only computer 1's own soldier was made.
  std::vector<int32_t> owners;
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->cellY == 30)
      owners.push_back(unit->GetOwner() != nullptr ? unit->GetOwner()->ID : -1);
  EXPECT_EQ(owners, (std::vector<int32_t>{2}));
}

// ---- on a client ----

class ClientLockStepTest : public LockStepTest {
protected:
  // The program joins a host of the test as computer 3; computer 1 is another client the host
  // relays.
  void JoinGame() {
    ASSERT_EQ(NetEnumerateImpl("127.0.0.1", host.port, -3000), 1);
    ASSERT_EQ(NetConnectImpl(0, "Ann", ""), BuildSessionString("Game", 0, 0));
    ASSERT_EQ(gLocalComputerId, 3u);
    Locked(*gNetSession, [&] {
      gNetSession->OnComputerJoined({kFirstPlayerId + 50, 1, 0, "Other"});
      return 0;
    });
    StartGame();
  }
  void FromHost(const std::string& message) {
    host.SendTo(3, std::vector<uint8_t>(message.begin(), message.end()));
    const uint8_t computer = static_cast<uint8_t>(message[1]);
    const uint32_t tick = ReadMessageU32(reinterpret_cast<const uint8_t*>(message.data()) + 4);
    ASSERT_TRUE(WaitFor([&] {
      return Locked(*gNetSession, [&] {
        const NetComputer* from = gNetSession->FindPlayer(computer);
        return from != nullptr && from->tickMessages.count(tick) != 0;
      });
    }));
  }
  // The program's checksum of a tick, from its message as the host holds it.
  uint32_t Checksum(uint32_t tick) {
    uint32_t checksum = 0;
    EXPECT_TRUE(WaitFor([&] {
      return Locked(*host.server, [&] {
        const NetComputer* client = host.server->FindPlayer(3);
        if (client == nullptr || client->tickMessages.count(tick) == 0)
          return false;
        checksum = ReadMessageU32(client->tickMessages.at(tick).data.data() + 8);
        return true;
      });
    }));
    return checksum;
  }

  TestHost host{{3}};
};

TEST_F(ClientLockStepTest, TheServersListsTakeEffectInTheSameStep) {
  JoinGame();
  cUnit* gone = world.Worker(12, 12, 1);
  cUnit* kept = world.Worker(14, 12, 1);
  cUnit* dead = world.Worker(16, 12, 1);
  ASSERT_TRUE(gone != nullptr && kept != nullptr && dead != nullptr);
  dead->flags = 0;
  const auto id = [](const cUnit* unit) { return static_cast<uint16_t>(unit->slotIndex); };

  ASSERT_TRUE(Step());
  // The client acknowledges the dead unit's slot once.
  auto acks = OfSubtype(TakeWhen(*host.server, kSessionFreeSlots), kSessionFreeSlots);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0], BuildFreeSlots({id(dead)}));
  EXPECT_EQ(dead->freeAckSent, 1);

  // Another client's lists change nothing; the server's take effect at once, at most 1,000
  // entries of each.
  const uint32_t zero = Checksum(0);
  FromHost(TickMessage(1, 0, zero, U16(0), U32(0), {id(kept)}, {id(kept)}));
  FromHost(TickMessage(0, 0, zero, U16(0), U32(0), {id(gone)}, std::vector<uint16_t>(1001, id(dead))));
  ASSERT_TRUE(Step());
  EXPECT_FALSE(gone->IsAlive());
  EXPECT_TRUE(kept->IsAlive());
  EXPECT_EQ(kept->inUse, 1);
  EXPECT_EQ(dead->inUse, 0);
  EXPECT_EQ(gDebugLines.size(), 1000u);
  EXPECT_EQ(gSyncLost, 0);
  // The removed unit's slot is acknowledged now; the dead one's not again.
  acks = OfSubtype(TakeWhen(*host.server, kSessionFreeSlots), kSessionFreeSlots);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0], BuildFreeSlots({id(gone)}));

  // A list entry above the last slot makes the message malformed.
  const uint32_t one = Checksum(1);
  FromHost(TickMessage(1, 1, one));
  FromHost(TickMessage(0, 1, one, U16(0), U32(0), {1000}));
  ASSERT_TRUE(Step());
  EXPECT_EQ(gSyncLostComputers, std::set<int32_t>{0});
}

} // namespace

} // namespace lockstep_tests
