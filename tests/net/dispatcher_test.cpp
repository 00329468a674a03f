// The session message dispatcher and the main loop's session step on 127.0.0.1: the session
// under test in gNetSession, the other computers hosts and joiners of the test, a 16-player
// game on a small map, and a MultiPlayer.scr that notes every event with its arguments.
#include "natives/registrytest.h"

#include "Kelmarod/player.h"
#include "SGO/sgo.h"
#include "SGO/netobjectcreation.h"
#include "fixtures/nativecalls.h"
#include "fixtures/sessionmessagebuilder.h"
#include "fixtures/sessiontest.h"
#include "fixtures/testmap.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/dispatcher.h"
#include "net/sessionlayer.h"
#include "net/sessionmessages.h"
#include "net/sessionops.h"
#include "net/syncstate.h"
#include "platform/ui/messages.h"
#include "scripting/arrays.h"
#include "scripting/scriptloader.h"
#include "utils/dbgsync.h"
#include "utils/inputstate.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <functional>
#include <thread>

namespace dispatcher_tests {

using namespace net;
using namespace platform::net;
using fixtures::SessionMessageBuilder;
using namespace fixtures::session;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class DispatcherTest : public fixtures::session::SessionTest {};

// ---- on a client ----

TEST_F(DispatcherTest, TheSlotTableShowsNamesAndRelationsInTheLobbyOnly) {
  TestHost host({3});
  JoinAsComputer3(host);
  // Each cell gets its own index as its value, so a swapped row and column or a shifted start
  // shows up: row 2, column 5 must read 2 * 16 + 5 = 37.
  std::vector<uint8_t> relations(256);
  for (size_t i = 0; i < relations.size(); ++i)
    relations[i] = static_cast<uint8_t>(i);
  // Bytes 4 to 19 are the sixteen slots and 20 to 275 the relations. The first five slots cover
  // the cases: 255 free, 0 the host, 254 the computer player, 3 the local computer and 9 a
  // computer nobody knows.
  const std::vector<uint8_t> table =
      SessionMessageBuilder::Long(4).Bytes(4, {255, 0, 254, 3, 9}).Bytes(9, std::vector<uint8_t>(11, 255)).Bytes(20, relations);
  Dispatch(table, host.server->GetLocalPlayerId());
  EXPECT_EQ(Log(), "Occupation;");
  // Fetches the array of names the script kept from the event, so the check covers what the script
  // received and not just that it was called.
  const ScriptConstant names = CallScript("Kept");
  auto* array = dynamic_cast<ScriptNormalArray*>(names.objectValue.Get());
  ASSERT_NE(array, nullptr);
  const char* const expected[5] = {"", "P_Boss", "A_AI", "C_Ann", "P_UNKNOWN"};
  for (int32_t i = 0; i < 5; ++i) {
    ScriptConstant element;
    ASSERT_TRUE(array->GetElement(i, &element));
    EXPECT_EQ(element.stringValue.str(), expected[i]) << i;
  }
  EXPECT_EQ(array->Count(), 16u);
  auto* rows = dynamic_cast<ScriptNormalArray*>(CallScript("Second").objectValue.Get());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->Count(), 16u);
  for (const auto& [i, j] : {std::pair{0, 0}, std::pair{2, 5}, std::pair{15, 15}}) {
    ScriptConstant row, element;
    ASSERT_TRUE(rows->GetElement(i, &row));
    auto* rowArray = dynamic_cast<ScriptNormalArray*>(row.objectValue.Get());
    ASSERT_NE(rowArray, nullptr);
    EXPECT_EQ(rowArray->Count(), 16u);
    ASSERT_TRUE(rowArray->GetElement(j, &element));
    EXPECT_EQ(element.intValue, 16 * i + j);
  }
  // In a running game the same table must be ignored, so the log keeps its single entry.
  gGame.LockStepRunning = true;
  Dispatch(table, host.server->GetLocalPlayerId());
  EXPECT_EQ(Log(), "Occupation;");
}

TEST_F(DispatcherTest, TheStartOfTheGameInItsOrder) {
  TestHost host({3});
  JoinAsComputer3(host);
  Human(1, 0);
  Human(2, 3);
  ComputerPlayer(4);
  // Leftovers are planted before the start arrives: a lost sync, a paused clock and a step period
  // of 80. Without them the checks below would pass even if the start reset nothing.
  gSyncLost = 1;
  gSyncLostComputers = {2};
  gGame.Pause();
  gGame.ApplySpeed(80);
  // What a game before this one in the session left: a defeat, a departure, a ready mark, a
  // relation change not yet applied.
  Locked(*gNetSession, [&] {
    for (auto& [id, computer] : gNetSession->ConnectedComputers) {
      computer->observer = 1;
      computer->dropped = 1;
      computer->state = 1;
    }
    gNetSession->mLocalPlayerDefeated = 1;
    gNetSession->mLastStateSent = 1;
    gNetSession->PendingRelationTables.push_back({1400, std::vector<uint8_t>(256, 0)});
    return 0;
  });
  std::vector<uint8_t> slots(16, 255);
  // Slot numbers are player numbers: player 1 belongs to the host, 2 to the local computer 3, and
  // 4 is a computer player, marked 128 in this message and not 254 as in the slot table.
  slots[1] = 0;
  slots[2] = 3;
  slots[4] = 128;
  const std::vector<uint8_t> start = SessionMessageBuilder::Long(1).Bytes(4, slots);
  Dispatch(start, host.server->GetLocalPlayerId());
  EXPECT_EQ(Log(), "NetMapStarted 0;");
  Locked(*gNetSession, [&] {
    for (auto& [id, computer] : gNetSession->ConnectedComputers) {
      EXPECT_EQ(computer->observer, 0) << id;
      EXPECT_EQ(computer->dropped, 0) << id;
      EXPECT_EQ(computer->state, 0u) << id;
    }
    EXPECT_EQ(gNetSession->mLocalPlayerDefeated, 0);
    EXPECT_EQ(gNetSession->mLastStateSent, 0u);
    EXPECT_TRUE(gNetSession->PendingRelationTables.empty());
    return 0;
  });
  // The computers of the game are taken from those connected at the start, so both sets have the
  // same size, and the local computer 3 is among them.
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->GameComputers.size(); }),
            Locked(*gNetSession, [&] { return gNetSession->ConnectedComputers.size(); }));
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->GameComputers.count(3); }), 1u);
  EXPECT_EQ(gSyncLost, 0);
  EXPECT_TRUE(gSyncLostComputers.empty());
  EXPECT_EQ(gGame.PlayerAt(2)->ComputerId, 3);
  // Player 2 becomes the console player because its slot holds the local computer's id.
  EXPECT_EQ(gGame.ConsolePlayer, gGame.PlayerAt(2));
  EXPECT_EQ(gGame.NormalSpeed, 40) << "a network game steps as a local one, whatever the period before";
  EXPECT_FALSE(gGame.ClockPaused);
  EXPECT_TRUE(gGame.LockStepRunning);

  // Without the script the start still takes place, after an emergency save.
  gGame.LockStepRunning = false;
  // The first start left the game running with its clock going. Stopping and pausing again makes
  // the final checks prove the second start.
  gGame.Pause();
  RemoveScript();
  gSaves = 0;
  Dispatch(start, host.server->GetLocalPlayerId());
  // The number of emergency saves is left open, since more than one event may find the script
  // missing.
  EXPECT_GE(gSaves, 1);
  EXPECT_TRUE(gGame.LockStepRunning);
  EXPECT_FALSE(gGame.ClockPaused);
}

TEST_F(DispatcherTest, DefeatsOfTheComputerPlayerAndOfTheLocalHuman) {
  TestHost host({3});
  JoinAsComputer3(host);
  ComputerPlayer(4);
  Human(2, 3);
  Human(5, 0);
  const DPNID boss = host.server->GetLocalPlayerId();
  CallScript("Answer", {fixtures::Int(1)});

  // The player's number is in bytes 4 to 7. For a computer player the script gets the name AI and
  // a final 0, which is 1 for the local human alone.
  Dispatch(SessionMessageBuilder::Long(9).U32(4, 4), boss);
  EXPECT_EQ(Log(), "NetPlayerDefeated 4 AI 0;");
  EXPECT_EQ(gGame.PlayerAt(4)->Defeated, 1);
  // The map stays covered: uncovering it is for the local player's own defeat, not for somebody
  // else's.
  EXPECT_FALSE(map.Cell(0, 0).explored);

  Dispatch(SessionMessageBuilder::Long(9).U32(4, 5), boss);
  EXPECT_EQ(Log(), "NetPlayerDefeated 4 AI 0;NetPlayerDefeated 5 Boss 0;");
  EXPECT_FALSE(map.Cell(0, 0).explored);
  // A human's defeat turns the computer behind the player into an observer, here the host,
  // computer 0.
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->FindPlayer(0)->observer; }), 1);
  EXPECT_EQ(gNetSession->mLocalPlayerDefeated, 0);

  Dispatch(SessionMessageBuilder::Long(9).U32(4, 2), boss);
  EXPECT_EQ(Log(), "NetPlayerDefeated 4 AI 0;NetPlayerDefeated 5 Boss 0;NetPlayerDefeated 2 Ann 1;");
  // Two cells far apart stand for the whole map, which the defeated local player may now see.
  EXPECT_TRUE(map.Cell(0, 0).explored);
  EXPECT_TRUE(map.Cell(31, 31).explored);
  EXPECT_EQ(gNetSession->mLocalPlayerDefeated, 1);
  EXPECT_EQ(Locked(*gNetSession, [&] { return gNetSession->FindPlayer(3)->observer; }), 1);

  // Nobody, an absent player, one without a computer: nothing.
  map.AddPlayer(6).ComputerId = -1;
  // 99 is out of range, 7 was not created and 6 has no computer. The last value has all its bits
  // set, which would be -1 if read as signed, so it tests the lower bound too.
  for (const uint32_t p : {99u, 7u, 6u, 0xFFFFFFFFu})
    Dispatch(SessionMessageBuilder::Long(9).U32(4, p), boss);
  EXPECT_EQ(gGame.PlayerAt(6)->Defeated, 0);
  EXPECT_EQ(Log().size(), std::string("NetPlayerDefeated 4 AI 0;NetPlayerDefeated 5 Boss 0;NetPlayerDefeated 2 Ann 1;").size());
}

TEST_F(DispatcherTest, RelationTablesWaitForTheirTickInAGameOnly) {
  TestHost host({3});
  JoinAsComputer3(host);
  // The tick is in bytes 4 to 7 and the table starts at byte 8, so the cell of players 2 and 5 is
  // byte 8 + 37 = 45.
  const std::vector<uint8_t> table = SessionMessageBuilder::Long(12).U32(4, 111).U8(8 + 2 * 16 + 5, 4);
  Dispatch(table, host.server->GetLocalPlayerId());
  // In the lobby no tick will come at which the table could take effect, so it is dropped and not
  // queued.
  EXPECT_TRUE(gNetSession->PendingRelationTables.empty());
  gGame.LockStepRunning = true;
  Dispatch(table, host.server->GetLocalPlayerId());
  ASSERT_EQ(gNetSession->PendingRelationTables.size(), 1u);
  EXPECT_EQ(gNetSession->PendingRelationTables.front().tick, 111u);
  // The queued copy holds the bare 16 by 16 table without the message's head, so the cell is now
  // found at 37.
  ASSERT_EQ(gNetSession->PendingRelationTables.front().data.size(), 256u);
  EXPECT_EQ(gNetSession->PendingRelationTables.front().data[2 * 16 + 5], 4);
}

TEST_F(DispatcherTest, AClientAnswersThePingAndItsPauseAndTotalsTakeEffect) {
  TestHost host({3});
  JoinAsComputer3(host);
  host.SendTo(3, BuildPing(0x12345678));
  // The client answers from its session step, so the test has to keep stepping until the host has
  // received something.
  StepUntil([&] { return Locked(*host.server, [&] { return !host.server->mReceivedMessages.empty(); }); });
  const auto replies = OfSubtype(TakeWhen(*host.server, kSessionPingReply), kSessionPingReply);
  ASSERT_EQ(replies.size(), 1u);
  std::vector<uint8_t> expected = SessionMessageBuilder::Short(16).U32(4, 0x12345678);
  // The reply repeats the ping with its four-byte value unchanged; the subtype in byte 1 is what
  // differs.
  expected[1] = 17;
  EXPECT_EQ(replies[0], expected);

  // The byte's sense is the reverse of a pause flag: 0 pauses and 1 lets the game run on.
  Dispatch(SessionMessageBuilder::Short(6).U8(4, 0), host.server->GetLocalPlayerId());
  EXPECT_EQ(gNetworkPaused, 1);
  Dispatch(SessionMessageBuilder::Short(6).U8(4, 1), host.server->GetLocalPlayerId());
  EXPECT_EQ(gNetworkPaused, 0);

  cPlayer& player = Human(2, 3);
  // Player 2 in bytes 4 to 7, then the two totals, 70 at byte 8 and 80 at byte 12. A client
  // accepts them from the host.
  Dispatch(SessionMessageBuilder::Short(15).U32(4, 2).U32(8, 70).U32(12, 80), host.server->GetLocalPlayerId());
  EXPECT_EQ(player.NatezilSuroviny, 70);
  EXPECT_EQ(player.NatezilZlata, 80);
  // The value is held between 1 and 1000. It is read as unsigned, since 0xFFFFFFFF ends at the
  // upper limit; taken as -1 it would end at the lower.
  Dispatch(SessionMessageBuilder::Short(8).U32(4, 0), host.server->GetLocalPlayerId());
  EXPECT_EQ(gGame.NormalSpeed, 1);
  Dispatch(SessionMessageBuilder::Short(8).U32(4, 0xFFFFFFFF), host.server->GetLocalPlayerId());
  EXPECT_EQ(gGame.NormalSpeed, 1000);
}

TEST_F(DispatcherTest, TheSessionStepOnAClient) {
  TestHost host({3, 4});
  JoinAsComputer3(host);
  Human(2, 3);
  cPlayer& other = Human(6, 4);
  // Messages go to the dispatcher oldest first.
  host.SendTo(3, SessionMessageBuilder::Long(9).U32(4, 2).Build());
  host.SendTo(3, SessionMessageBuilder::Short(15).U32(4, 2).U32(8, 5).Build());
  StepUntil([&] { return Log().find("NetPlayerDefeated 2 Ann") != std::string::npos; });
  // The second message may arrive after the pass that handled the first, so stepping goes on until
  // the total shows.
  EXPECT_TRUE(WaitFor([&] {
    NetSessionStep();
    return gGame.PlayerAt(2)->NatezilSuroviny == 5;
  }));

  // A computer that joins and leaves: its events with the names, and its players lose it.
  cRefPtr<DirectPlayClient> joiner = JoinAs(host.port, "Bob");
  // The joiner gets id 4, the second that the test's host gives out. Player 6 was tied to that
  // computer beforehand, so the departure has a player to act on.
  StepUntil([&] { return Log().find("NetPlayerConnected 4 Bob 0") != std::string::npos; });
  EXPECT_EQ(other.ComputerId, 4);
  joiner = nullptr;
  StepUntil([&] { return Log().find("NetPlayerLeaved 4 Bob") != std::string::npos; });
  // The player stays in the game but belongs to no computer, which is what -1 means.
  EXPECT_EQ(other.ComputerId, -1);

  // A lost session: the script hears of it on every pass.
  host.server = nullptr;
  // Waits without stepping, so the two calls that follow are the first to see the loss, and each
  // must add its own entry to the log.
  EXPECT_TRUE(WaitFor([&] { return Locked(*gNetSession, [&] {
    return dynamic_cast<DirectPlayClient*>(gNetSession.Get())->SessionLost(); }); }));
  NetSessionStep();
  NetSessionStep();
  const std::string log = Log();
  EXPECT_NE(log.find("NetSessionLost 0;NetSessionLost 0;"), std::string::npos) << log;
}

// ---- on the server ----

TEST_F(DispatcherTest, TheServersSlots) {
  // From here on the session under test is the server, and the joiners are plain clients whose
  // queues the test reads itself.
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  cRefPtr<DirectPlayClient> three = JoinAs(LayerServer()->BoundPort(), "Three");
  NetSessionStep();
  // Empties the client's queue, so the tables of the joins are less likely to be mixed with those
  // of the takes below.
  Take(*two);
  DirectPlayServer* server = LayerServer();
  // Returns a copy of the table taken under the lock, so each check looks at one consistent state.
  const auto slots = [&] { return Locked(*server, [&] { return server->mSlotTable; }); };

  EXPECT_TRUE(NetTakePlayerImpl(1, true));
  EXPECT_EQ(slots()[1], 0);
  // The host already holds slot 1, and the refusal leaves slot 3 free. Giving up slot 1 with the
  // second argument false makes room for the next take.
  EXPECT_FALSE(NetTakePlayerImpl(3, true)) << "the host plays one slot only";
  EXPECT_EQ(slots()[3], kSlotFree);
  EXPECT_TRUE(NetTakePlayerImpl(1, false));
  EXPECT_EQ(slots()[1], kSlotFree);
  Locked(*server, [&] { return server->mSlotTable[3] = 2, 0; });
  Take(*two);
  // The call answers true although the slot keeps its holder: true means that the request was
  // handled, not that the slot was won. The table has to be read for the outcome.
  EXPECT_TRUE(NetTakePlayerImpl(3, true));
  EXPECT_EQ(slots()[3], 2) << "a slot another computer holds stays";
  // The tables of the earlier takes may still be on their way: the newest one holds slot 3 as 2.
  std::vector<std::vector<uint8_t>> sent;
  // Tables are gathered over several polls, and the newest decides. Slot 3 is byte 4 + 3 = 7 of
  // the message, after the four-byte head.
  EXPECT_TRUE(WaitFor([&] {
    for (auto& table : OfSubtype(Take(*two), kSessionSlotTable))
      sent.push_back(std::move(table));
    return !sent.empty() && sent.back()[4 + 3] == 2;
  })) << (sent.empty() ? -1 : int(sent.back()[4 + 3]));
  // Slots 1 to 15 belong to players; 0 and 16 lie just outside on either side.
  EXPECT_FALSE(NetTakePlayerImpl(0, true));
  EXPECT_FALSE(NetTakePlayerImpl(16, true));
  Locked(*server, [&] { return server->mSlotTable[3] = kSlotFree, 0; });

  EXPECT_TRUE(NetSetComputerPlayerImpl(5));
  EXPECT_EQ(slots()[5], kSlotComputerPlayer);
  // With true as the second argument just a computer player may be removed, so slot 5 is cleared
  // here but refused below, where computer 2 holds it. With false the holder does not matter.
  EXPECT_TRUE(NetRemovePlayerImpl(5, true));
  EXPECT_EQ(slots()[5], kSlotFree);
  Locked(*server, [&] { return server->mSlotTable[5] = 2, 0; });
  EXPECT_FALSE(NetRemovePlayerImpl(5, true));
  EXPECT_EQ(slots()[5], 2);
  EXPECT_TRUE(NetRemovePlayerImpl(5, false));
  EXPECT_EQ(slots()[5], kSlotFree);

  // A client's request goes to the server, whose dispatcher applies it.
  EXPECT_TRUE(NetTakePlayerImpl(1, true));
  // The request is built without a computer id, so the server must take it from the sender.
  const LongSessionMessage take = BuildTakeSlot(7, false);
  three->Send(take.data(), static_cast<uint32_t>(take.size()), 8);
  const int32_t threeId = three->GetLocalComputerId();
  StepUntil([&] { return slots()[7] == threeId; });
  // Each request is answered with the table, changed or not.
  TakeWhen(*two, kSessionSlotTable);
  Take(*two);
  // The same request again changes nothing but must still be answered, so a client that missed a
  // table gets a fresh one.
  three->Send(take.data(), static_cast<uint32_t>(take.size()), 8);
  const LongSessionMessage again = BuildTakeSlot(8, false);
  three->Send(again.data(), static_cast<uint32_t>(again.size()), 8);
  size_t tables = 0;
  // The two answers may arrive in different passes, and Take removes what it returns, so the count
  // is added up across the polls.
  StepUntil([&] { return (tables += OfSubtype(Take(*two), kSessionSlotTable).size()) >= 2; });
  EXPECT_EQ(slots()[8], kSlotFree) << "a computer holds one slot";
  EXPECT_EQ(slots()[7], threeId);

  // The start: a computer without a slot is disconnected, a joiner that found the host before
  // is refused with 3.
  cRefPtr<DirectPlayClient> late = AdoptRef(new DirectPlayClient);
  // This client has to find the host before the start, because a server with a running game no
  // longer answers the search.
  late->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(late->Create(), S_OK);
  ASSERT_EQ(late->EnumerateHosts("127.0.0.1", server->BoundPort(), nullptr, 0), DPNSUCCESS_PENDING);
  ASSERT_TRUE(WaitFor([&] { return !late->HostList().empty(); }));
  late->CancelEnumeration();
  Take(*two);
  // What a game before this one in the session left on the server: a last tick of computer
  // three that no step took, an alliance question never answered. The start forgets both.
  Locked(*server, [&] {
    // Both leftovers are planted directly in the server's state: a stale tick for computer three
    // and an open alliance question from it to computer 0.
    server->FindPlayer(threeId)->tickMessages[1500].data = {3};
    server->mPendingAllianceRequests[threeId][0] = 1;
    return 0;
  });
  ASSERT_TRUE(NetSendStartGameImpl());
  // The clearing is done inside the start call itself, so these two checks need no waiting.
  EXPECT_TRUE(Locked(*server, [&] { return server->FindPlayer(threeId)->tickMessages.empty(); }));
  EXPECT_EQ(Locked(*server, [&] { return server->mPendingAllianceRequests[threeId][0]; }), 0);
  // Computer two holds no slot, its borrowed entries having been set free above, so the start cuts
  // it off. Three, with slot 7, stays connected.
  EXPECT_TRUE(WaitFor([&] { return Locked(*two, [&] { return two->SessionLost(); }); }));
  const auto starts = OfSubtype(TakeWhen(*three, kSessionStartGame), kSessionStartGame);
  ASSERT_EQ(starts.size(), 1u);
  // 276 bytes are a head of 4, the 16 slots and 256 more, the same length as a slot table message.
  EXPECT_EQ(starts[0].size(), 276u);
  EXPECT_EQ(starts[0][4 + 1], 0);
  EXPECT_EQ(starts[0][4 + 7], threeId);
  EXPECT_FALSE(Locked(*three, [&] { return three->SessionLost(); }));
  ASSERT_EQ(late->Connect(0, "Late", ""), DPNSUCCESS_PENDING);
  HRESULT result = S_OK;
  ASSERT_TRUE(WaitFor([&] { return late->PollConnect(&result); }));
  EXPECT_EQ(Locked(*late, [&] { return late->AnswerCode(); }), 3);
}

TEST_F(DispatcherTest, TheStartGameMessageCarriesTheComputerPlayerAs128) {
  HostLayer();
  DirectPlayServer* server = LayerServer();
  Locked(*server, [&] {
    server->mSlotTable[1] = 0;
    server->mSlotTable[3] = kSlotComputerPlayer;
    server->mSlotTable[5] = kSlotComputerPlayer;
    return 0;
  });
  // Players matching the slots are created first, since the slot table alone does not make them.
  Human(1, 0);
  ComputerPlayer(3);
  ComputerPlayer(5);
  ASSERT_TRUE(NetSendStartGameImpl());
  const auto starts = OfSubtype(TakeWhen(*server, kSessionStartGame), kSessionStartGame);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0][4 + 3], 128);
  EXPECT_EQ(starts[0][4 + 5], 128);
  // Checks the sixteen slot bytes, 4 to 19: the lobby's value 254 must have been replaced in each
  // of them, not just in the first one found.
  EXPECT_EQ(std::count(starts[0].begin() + 4, starts[0].begin() + 20, 254), 0);
  // The host's own copy starts the game there.
  Dispatch(starts[0], server->GetLocalPlayerId());
  // The test took the server's copy out of the queue, so it dispatches it by hand. The server
  // starts its game by the same message as the clients.
  EXPECT_TRUE(gGame.LockStepRunning);
}

TEST_F(DispatcherTest, RelationsTheServerSetsReachEveryComputer) {
  HostLayer();
  cRefPtr<DirectPlayClient> client = JoinAs(LayerServer()->BoundPort(), "Two");
  NetSessionStep();
  // The slot table of the join first, so that a late one is not taken for the table that
  // follows the change below.
  TakeWhen(*client, kSessionSlotTable);
  DirectPlayServer* server = LayerServer();
  // The request goes to the server's own dispatcher: bits 6 and mutual 1.
  ASSERT_TRUE(NetSetRelationImpl(2, 5, 1, 1, 1));
  const auto requests = OfSubtype(TakeWhen(*server, kSessionSetRelation), kSessionSetRelation);
  ASSERT_EQ(requests.size(), 1u);
  // The two relation arguments travel together as the value 6 in byte 12, and the mutual mark as 1
  // in byte 13.
  EXPECT_EQ(requests[0], SessionMessageBuilder::Long(11).U32(4, 2).U32(8, 5).U8(12, 6).U8(13, 1).Build());
  EXPECT_FALSE(NetSetRelationImpl(0, 5, 1, 1, 1));

  // From a client it is ignored; from the server's own player it changes both ways.
  Dispatch(requests[0], server->GetLocalPlayerId() + 1);
  // The relation is still 1, its value before the change: a request under a player id other than
  // the server's own has no effect.
  EXPECT_EQ(Locked(*server, [&] { return server->mRelations[2 * 16 + 5]; }), 1);
  Dispatch(requests[0], server->GetLocalPlayerId());
  EXPECT_EQ(Locked(*server, [&] { return server->mRelations[2 * 16 + 5]; }), 6);
  EXPECT_EQ(Locked(*server, [&] { return server->mRelations[5 * 16 + 2]; }), 6);
  // Waiting for the slot table, which follows the relation table, gathers both in one batch.
  const auto lobby = TakeWhen(*client, kSessionSlotTable);
  const auto tables = OfSubtype(lobby, kSessionRelationTable);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(ReadMessageU32(&tables[0][4]), 110u);
  // The relation table begins at byte 8, so the cell from 5 to 2 is byte 90. In the slot table the
  // relations begin at 20, and the cell from 2 to 5 is byte 57.
  EXPECT_EQ(tables[0][8 + 5 * 16 + 2], 6);
  EXPECT_EQ(OfSubtype(lobby, kSessionSlotTable).back()[20 + 2 * 16 + 5], 6);

  // In a game no slot table follows.
  gGame.LockStepRunning = true;
  // Byte 13 is not set this time, so the change is not mutual: the cell from 4 back to 3 must keep
  // its 1.
  Dispatch(SessionMessageBuilder::Long(11).U32(4, 3).U32(8, 4).U8(12, 0), server->GetLocalPlayerId());
  const auto inGame = TakeWhen(*client, kSessionRelationTable);
  // The absence of a message cannot be waited for, so the test gives a wrongly sent slot table a
  // tenth of a second to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(OfSubtype(inGame, kSessionSlotTable).empty());
  EXPECT_TRUE(OfSubtype(Take(*client), kSessionSlotTable).empty());
  EXPECT_EQ(Locked(*server, [&] { return server->mRelations[4 * 16 + 3]; }), 1) << "one way only";
}

TEST_F(DispatcherTest, TheServerRelaysStateGameEndAndPauseAndKeepsTheLobby) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  cRefPtr<DirectPlayClient> three = JoinAs(LayerServer()->BoundPort(), "Three");
  NetSessionStep();
  Take(*two);
  Take(*three);
  DirectPlayServer* server = LayerServer();
  const int32_t twoId = two->GetLocalComputerId();

  // A state set twice sends once; the server writes the true sender in and relays.
  const cRefPtr<NetSession> layer = gNetSession;
  // The session operations act on the global session. Putting the client there for one call makes
  // the operation run as that client, and the server is put back at once.
  const auto setState = [&](uint32_t state) {
    gNetSession = two;
    NetSetStateImpl(state);
    gNetSession = layer;
  };
  setState(7);
  setState(7);
  StepUntil([&] { return Locked(*server, [&] { return server->FindPlayer(twoId)->state == 7; }); });
  const auto relayed = OfSubtype(TakeWhen(*three, kSessionSetState), kSessionSetState);
  ASSERT_EQ(relayed.size(), 1u);
  // The relayed message carries the player id the server knows for the sender, whatever the client
  // wrote into it.
  EXPECT_EQ(ReadMessageU32(&relayed[0][4]), Locked(*server, [&] { return server->FindPlayer(twoId)->playerId; }));
  EXPECT_NE(Log().find("Occupation"), std::string::npos);

  // The end of the game: bits of the players present, their totals, relayed once more.
  cPlayer& alive = Human(1, 0);
  cPlayer& beaten = Human(2, twoId);
  // One player of each kind: 1 is alive, 2 is defeated, and 9 gets a result below although no such
  // player exists.
  beaten.Defeated = 1;
  std::array<uint32_t, 16> results{};
  results[1] = 0x10;
  results[2] = 0x21;
  results[9] = 1;
  std::array<std::array<uint32_t, 2>, 16> totals{};
  totals[1] = {11, 12};
  totals[2] = {21, 22};
  const LongSessionMessage end = BuildGameFinished(results, totals);
  // The server settles the lowest bit itself: set for a player still alive, so 0x10 becomes 0x11,
  // and cleared for a defeated one, so 0x21 becomes 0x20. The higher bits stay, and the word of
  // the absent player 9 becomes 0.
  Dispatch(std::vector<uint8_t>(end.begin(), end.end()), server->GetLocalPlayerId());
  EXPECT_EQ(alive.NatezilSuroviny, 11);
  EXPECT_EQ(beaten.NatezilZlata, 22);
  EXPECT_NE(Log().find("NetGameFinished"), std::string::npos);
  auto* words = dynamic_cast<ScriptNormalArray*>(CallScript("Kept").objectValue.Get());
  ASSERT_NE(words, nullptr);
  ScriptConstant word;
  ASSERT_TRUE(words->GetElement(1, &word));
  EXPECT_EQ(word.intValue, 0x11);
  ASSERT_TRUE(words->GetElement(2, &word));
  EXPECT_EQ(word.intValue, 0x20);
  ASSERT_TRUE(words->GetElement(9, &word));
  EXPECT_EQ(word.intValue, 0);
  const auto finished = OfSubtype(TakeWhen(*three, kSessionGameFinished), kSessionGameFinished);
  ASSERT_EQ(finished.size(), 1u);
  // The results begin at byte 4 with one word per player, so player 1 is at byte 8. The clients
  // receive the corrected 0x11 and not the 0x10 that was handed in.
  EXPECT_EQ(ReadMessageU32(&finished[0][4 + 4]), 0x11u);

  // A client's pause request pauses the server and goes on to the others.
  const ShortSessionMessage pause = BuildPauseRequest(true);
  two->SendToServer(pause.data(), static_cast<uint32_t>(pause.size()), 8);
  StepUntil([&] { return gNetworkPaused == 1; });
  EXPECT_EQ(OfSubtype(TakeWhen(*three, kSessionPauseRequest), kSessionPauseRequest).size(), 1u);
}

TEST_F(DispatcherTest, AClientCannotForgeTheServersMessages) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  NetSessionStep();
  DirectPlayServer* server = LayerServer();
  Human(1, 0);
  const DPNID twoPlayer = Locked(*server, [&] { return server->FindPlayer(two->GetLocalComputerId())->playerId; });
  const uint32_t speed = static_cast<uint32_t>(gGame.NormalSpeed);
  Locked(*server, [&] {
    // Fills the list of the game's computers without a start, so that the forged drop of computer
    // 0 would find an entry to mark.
    server->GameComputers = server->ConnectedComputers;
    return 0;
  });
  // Each message would have a visible effect if it were obeyed: a start, a new table, a speed of
  // 0, the defeat of player 1, the end of the game, new relations and the drop of the host.
  const std::vector<std::vector<uint8_t>> forged = {
      SessionMessageBuilder::Long(1).Bytes(4, std::vector<uint8_t>(16, 255)),
      SessionMessageBuilder::Long(4),
      SessionMessageBuilder::Short(8).U32(4, 0),
      SessionMessageBuilder::Long(9).U32(4, 1),
      SessionMessageBuilder::Long(10),
      SessionMessageBuilder::Long(12),
      SessionMessageBuilder::Long(14).U32(4, 0),
  };
  const std::string before = Log();
  // Empties the log file, so the lines counted below come from these messages alone.
  dir.WriteFile("mok.log", "");
  for (const auto& message : forged)
    Dispatch(message, twoPlayer);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Closing the logs writes out what is still held back, so the file can be read in full.
  CloseAllLogs();
  // One line for each dropped message, naming the computer that sent it.
  const std::string dropped = dir.ReadFile("mok.log");
  const std::string line = "from computer " + std::to_string(two->GetLocalComputerId()) + " dropped";
  size_t lines = 0;
  // Each search resumes one character after the last hit, so every line is counted once.
  for (size_t at = dropped.find(line); at != std::string::npos; at = dropped.find(line, at + 1))
    ++lines;
  EXPECT_EQ(lines, forged.size()) << dropped;
  EXPECT_FALSE(gGame.LockStepRunning);
  EXPECT_EQ(gGame.PlayerAt(1)->ComputerId, 0);
  EXPECT_EQ(gGame.PlayerAt(1)->Defeated, 0);
  EXPECT_EQ(static_cast<uint32_t>(gGame.NormalSpeed), speed);
  EXPECT_EQ(Locked(*server, [&] { return server->GameComputers.at(0)->dropped; }), 0);
  // The script's log is unchanged, so none of the forged messages reached an event.
  EXPECT_EQ(Log(), before);
  EXPECT_TRUE(OfSubtype(Take(*two), kSessionGameFinished).empty());

  // The server's own drop marks the computer; the lock step takes it out.
  Dispatch(SessionMessageBuilder::Long(14).U32(4, static_cast<uint32_t>(two->GetLocalComputerId())),
           server->GetLocalPlayerId());
  EXPECT_EQ(Locked(*server, [&] { return server->GameComputers.at(two->GetLocalComputerId())->dropped; }), 1);
  // The message sets a mark and removes nothing, so both computers are still listed at this point.
  EXPECT_EQ(Locked(*server, [&] { return server->GameComputers.size(); }), 2u);
}

TEST_F(DispatcherTest, FreedSlotsAreAcknowledgedPerComputer) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  NetSessionStep();
  const int32_t id = two->GetLocalComputerId();
  // The table is global and outlives the test, so it is cleared before use and again at the end.
  std::memset(gWorld.slotAcknowledged, 0, sizeof gWorld.slotAcknowledged);
  const std::vector<uint8_t> freed = SessionMessageBuilder::FreeSlots({5, 999, 1000, 65535});
  two->SendToServer(freed.data(), static_cast<uint32_t>(freed.size()), 8);
  // The numbers 1000 and 65535 in the same message do not keep 5 and 999 from being marked.
  StepUntil([&] { return gWorld.slotAcknowledged[999][id] == 1; });
  EXPECT_EQ(gWorld.slotAcknowledged[5][id], 1);
  // The second index is the sender's computer id, so the host's own column stays 0.
  EXPECT_EQ(gWorld.slotAcknowledged[5][0], 0);
  // A count beyond the payload is dropped whole.
  const std::vector<uint8_t> lying = SessionMessageBuilder::FreeSlots({7}).U16(2, 500);
  // The count at byte 2 claims 500 entries while one is present. Slot 7 stays unmarked although
  // its entry is really there, so the count is checked before a single entry is applied.
  Dispatch(lying, two->GetLocalPlayerId());
  EXPECT_EQ(gWorld.slotAcknowledged[7][id], 0);
  std::memset(gWorld.slotAcknowledged, 0, sizeof gWorld.slotAcknowledged);
}

TEST_F(DispatcherTest, PlayersAndComputersAlliancesObserversAndKicks) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  NetSessionStep();
  const int32_t twoId = two->GetLocalComputerId();
  Human(2, twoId);
  ComputerPlayer(3);
  Human(4, 0);
  map.AddPlayer(5).InUse = 0;
  gGame.PlayerAt(5)->AIEnabled = 0;
  // Player 5 differs from player 2 in not being in use, so its lookup fails for that reason and
  // not for want of a computer.
  gGame.PlayerAt(5)->ComputerId = twoId;
  EXPECT_EQ(NetPlayerIdToComputerIdImpl(2), twoId);
  EXPECT_EQ(NetPlayerIdToComputerIdImpl(3), -1) << "the computer player's";
  EXPECT_EQ(NetPlayerIdToComputerIdImpl(5), -1) << "not in use";
  EXPECT_EQ(NetPlayerIdToComputerIdImpl(0), -1);
  EXPECT_EQ(NetPlayerIdToComputerIdImpl(16), -1);
  EXPECT_EQ(NetComputerIdToPlayerIdImpl(twoId), 2);
  // The computer player is passed over in both directions, so computer 0 leads to player 4, its
  // human.
  EXPECT_EQ(NetComputerIdToPlayerIdImpl(0), 4);
  EXPECT_EQ(NetComputerIdToPlayerIdImpl(9), -1);

  gGame.Relations[2][4] = kRelationAllied;
  EXPECT_TRUE(NetExistsAllianceImpl(2, 4));
  // The table is read in one direction: the entry from 2 to 4 says nothing about 4 to 2.
  EXPECT_FALSE(NetExistsAllianceImpl(4, 2));
  EXPECT_FALSE(NetExistsAllianceImpl(0, 4));
  gGame.Relations[2][4] = 0;

  // Alliance requests go to the server with the target's computer, -1 for no human's.
  DirectPlayServer* server = LayerServer();
  ASSERT_TRUE(NetCreateAllianceImpl(2));
  ASSERT_TRUE(NetBreakAllianceImpl(3));
  gGame.ConsolePlayer = gGame.PlayerAt(4);
  ASSERT_TRUE(NetSendAllianceReplyImpl(2, true));
  // Waits for three messages, since the calls above each send their own and the queue may fill up
  // piece by piece.
  const auto alliances = OfSubtype(TakeWhen(*server, kSessionAlliance, 3), kSessionAlliance);
  ASSERT_EQ(alliances.size(), 3u);
  EXPECT_EQ(alliances[0], SessionMessageBuilder::Short(13).U32(4, 0).U32(12, static_cast<uint32_t>(twoId)).Build());
  // Player 3 is a computer player, so the lookup gives -1 for it, sent as 0xFFFFFFFF. The word at
  // byte 4 tells the requests apart: 0 creates, 1 breaks, 2 answers.
  EXPECT_EQ(alliances[1], SessionMessageBuilder::Short(13).U32(4, 1).U32(12, 0xFFFFFFFF).Build());
  EXPECT_EQ(alliances[2],
            SessionMessageBuilder::Short(13).U32(4, 2).U32(8, static_cast<uint32_t>(twoId)).U32(12, 0).Build());
  gGame.ConsolePlayer = nullptr;

  EXPECT_TRUE(NetGetObserverMessageModeImpl());
  EXPECT_TRUE(NetSetObserverMessageModeImpl(0));
  EXPECT_FALSE(NetGetObserverMessageModeImpl());
  // 2 is neither on nor off. It is refused and the mode stays at the 0 set before, as the next
  // line checks.
  EXPECT_FALSE(NetSetObserverMessageModeImpl(2));
  EXPECT_FALSE(NetGetObserverMessageModeImpl());

  EXPECT_TRUE(NetPingImpl());
  const auto pings = OfSubtype(TakeWhen(*two, kSessionPing), kSessionPing);
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].size(), 16u);

  // An unknown computer is refused. For a known one the call returns before the client has
  // noticed, hence the wait for the lost session.
  EXPECT_FALSE(NetKickImpl(9));
  EXPECT_TRUE(NetKickImpl(twoId));
  EXPECT_TRUE(WaitFor([&] { return Locked(*two, [&] { return two->SessionLost(); }); }));

  // On a client the server's operations answer false and send nothing.
  const cRefPtr<NetSession> layer = gNetSession;
  gNetSession = two;
  // These operations are for the server. They must look at the kind of session in the global and
  // not assume one, and a client gets false even from the mere question about the observer mode.
  EXPECT_FALSE(NetSendStartGameImpl());
  EXPECT_FALSE(NetRemovePlayerImpl(2, false));
  EXPECT_FALSE(NetSetComputerPlayerImpl(2));
  EXPECT_FALSE(NetSetRelationImpl(2, 4, 1, 0, true));
  EXPECT_FALSE(NetPlayerDefeatedImpl(2));
  EXPECT_FALSE(NetPingImpl());
  EXPECT_FALSE(NetGameFinishedImpl({}));
  EXPECT_FALSE(NetSetObserverMessageModeImpl(1));
  EXPECT_FALSE(NetGetObserverMessageModeImpl());
  EXPECT_FALSE(NetKickImpl(0));
  gNetSession = layer;
}

TEST_F(DispatcherTest, TheSessionStepOnTheServer) {
  HostLayer();
  DirectPlayServer* server = LayerServer();
  cRefPtr<DirectPlayClient> watcher = JoinAs(server->BoundPort(), "Watch");
  NetSessionStep();
  // The watcher's own join causes a slot table too. It is taken off first so that the count of 1
  // below belongs to the visitor.
  TakeWhen(*watcher, kSessionSlotTable);
  // A join and a leave before one pass send one slot table.
  cRefPtr<DirectPlayClient> visitor = JoinAs(server->BoundPort(), "Visit");
  visitor = nullptr;
  // No pass is made while waiting, so the arrival and the departure are both still pending when
  // the one step runs.
  EXPECT_TRUE(WaitFor([&] { return Locked(*server, [&] { return server->mComputerLeft != 0; }); }));
  NetSessionStep();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The pass sends its table once at the end of both changes, while the script still gets an event
  // for each of them.
  EXPECT_EQ(OfSubtype(Take(*watcher), kSessionSlotTable).size(), 1u);
  const std::string log = Log();
  EXPECT_NE(log.find("NetPlayerConnected 2 Visit 0;"), std::string::npos) << log;
  EXPECT_NE(log.find("NetPlayerLeaved 2 Visit"), std::string::npos) << log;

  // Without the script: an emergency save and the events dropped.
  RemoveScript();
  gSaves = 0;
  cRefPtr<DirectPlayClient> third = JoinAs(server->BoundPort(), "Third");
  NetSessionStep();
  EXPECT_GE(gSaves, 1);
  // The events must go even though no script took them; otherwise the next pass would meet them
  // again and save once more.
  EXPECT_TRUE(Locked(*server, [&] { return server->mEvents.empty(); }));
}

// A release of the mouse the papers have not yet taken (the window procedure's state before the
// pass's input): the scripts hear nothing of the session that pass, since a lobby they remake
// would lose the player's click; the next pass brings all of it, and a release kept by a pass
// that took no input holds the session one pass only.
TEST_F(DispatcherTest, AMouseReleaseReachesThePapersBeforeTheSessionsEvents) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  // The join's event and its slot table first.
  StepUntil([&] { return Log().find("NetPlayerConnected 1 Two 0;") != std::string::npos && Log().find("Occupation") != std::string::npos; });
  const auto ready = BuildSetState(0, 1);
  // Counts the messages waiting for the dispatcher. A count that stays the same over a pass means
  // that the session was held back.
  const auto queued = [&] { return Locked(*gNetSession, [&] { return gNetSession->mReceivedMessages.size(); }); };
  for (const bool tookTheRelease : {true, false}) {
    SCOPED_TRACE(tookTheRelease ? "the pass took the release" : "no pass took the release");
    ASSERT_EQ(two->SendToServer(ready.data(), static_cast<uint32_t>(ready.size()), 8), S_OK);
    ASSERT_TRUE(WaitFor([&] { return queued() == 1; }));
    const size_t before = Log().size();
    // The button was down before and is up now, which is how a release looks that the papers have
    // yet to see.
    gMouseButtons = 0;
    gMousePrevButtons = platform::MK_LBUTTON;
    NetSessionStep();
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(Log().size(), before) << Log();
    // In the second round the old state is left as it is and still looks like a release. The next
    // step must go ahead all the same, or a pass without input could hold the session for good.
    if (tookTheRelease)
      gMousePrevButtons = 0;
    NetSessionStep();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(Log().substr(before), "Occupation;") << Log();
  }
  // The mouse state is global; left set, it would make a later test's first pass hold its session
  // back.
  gMousePrevButtons = 0;
}

TEST_F(DispatcherTest, OnlyThePlayersOwnComputerSetsItsTotals) {
  HostLayer();
  cRefPtr<DirectPlayClient> two = JoinAs(LayerServer()->BoundPort(), "Two");
  NetSessionStep();
  DirectPlayServer* server = LayerServer();
  const int32_t twoId = two->GetLocalComputerId();
  const DPNID twoPlayer = Locked(*server, [&] { return server->FindPlayer(twoId)->playerId; });
  cPlayer& hosts = Human(1, 0);
  cPlayer& twos = Human(2, twoId);
  cPlayer& computers = ComputerPlayer(3);
  // The same starting value for all three players makes a wrongly accepted total stand out from
  // the 5.
  hosts.NatezilSuroviny = twos.NatezilSuroviny = computers.NatezilSuroviny = 5;
  dir.WriteFile("mok.log", "");

  const auto totals = [](int32_t player, uint32_t rawMaterial) {
    const ShortSessionMessage message = BuildPlayerTotals(player, rawMaterial, 0);
    return std::vector<uint8_t>(message.begin(), message.end());
  };
  // Another computer's player, the computer player the server simulates, and an unknown sender:
  // dropped; the sender's own player and the server's own: taken.
  Dispatch(totals(1, 900), twoPlayer);
  Dispatch(totals(3, 900), twoPlayer);
  // A player id that belongs to no computer. The player named is two's own, so the unknown sender
  // is the sole ground for dropping it, and the log gives computer -1.
  Dispatch(totals(2, 900), twoPlayer + 1000);
  // Players 1 and 3 were tried from the same sender before and dropped, so this one is accepted
  // because player 2 belongs to that computer.
  Dispatch(totals(2, 40), twoPlayer);
  Dispatch(totals(3, 60), server->GetLocalPlayerId());
  EXPECT_EQ(hosts.NatezilSuroviny, 5);
  EXPECT_EQ(twos.NatezilSuroviny, 40);
  EXPECT_EQ(computers.NatezilSuroviny, 60);
  CloseAllLogs();
  const std::string log = dir.ReadFile("mok.log");
  const std::string fromTwo = "session message 15 from computer " + std::to_string(twoId) + " dropped";
  EXPECT_NE(log.find(fromTwo), std::string::npos) << log;
  // Searches again behind the first hit, because two messages from this computer were dropped,
  // those for players 1 and 3.
  EXPECT_NE(log.find(fromTwo, log.find(fromTwo) + 1), std::string::npos) << log;
  EXPECT_NE(log.find("session message 15 from computer -1 dropped"), std::string::npos) << log;
}

} // namespace

} // namespace dispatcher_tests
