// The lock step on 127.0.0.1: the program's session as the server with joiners of the test, or
// as a client of a host of the test, the other computers' tick messages written byte by byte, a
// fixture world of workers and buildings.
#include "fixtures/creationblockbuilder.h"
#include "fixtures/sessionmessagebuilder.h"
#include "fixtures/sessiontest.h"
#include "fixtures/tempdir.h"
#include "fixtures/tickmessagebuilder.h"
#include "fixtures/workworld.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "SGO/worldupdate.h"
#include "net/lockstep.h"
#include "platform/debugoutput.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <bit>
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

} // namespace

} // namespace lockstep_tests
