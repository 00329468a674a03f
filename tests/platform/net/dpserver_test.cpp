// The server transport with clients of the layer and bare ENet peers, all on 127.0.0.1:
// admission with connect data and reply data, player ids and contexts, the reasons a player
// leaves, group and loopback sends, ordered delivery of many messages and of answers message by
// message (also in a process bound to one processor), senders that wait for their answers and
// run the service meanwhile, channels, the size limit, the handler's thread, and frames that are
// dropped.
#include "nettest.h"

#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/net/dpframe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace platform::net::test {
namespace {

// The echo of the exchanges: the server sends a message it received back to its sender,
// guaranteed.
void SendBack(DpServer& server, const DPNMSG_RECEIVE& m) {
  DPN_BUFFER_DESC buffer{m.dwReceiveDataSize, m.pReceiveData};
  DPNHANDLE handle;
  server.SendTo(m.dpnidSender, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
}

class DpServerTest : public testing::Test {
protected:
  void SetUp() override {
    // A connection on loopback takes milliseconds; the time-out only guards against a hang.
    setenv("MOK_NET_CONNECT_MS", "30000", 1);
  }
  void TearDown() override { unsetenv("MOK_NET_CONNECT_MS"); }
};

// A bare ENet peer of the test, serviced only when the test asks.
class BarePeer {
public:
  explicit BarePeer(uint16_t port) {
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    host = enet_host_create(&local, 1, 2, 0, 0);
    ENetAddress remote{};
    enet_address_set_host_ip(&remote, "127.0.0.1");
    remote.port = port;
    peer = enet_host_connect(host, &remote, 2, 0);
  }
  ~BarePeer() {
    // Tells the host at once, so its Close does not wait for an answer that never comes.
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(host);
  }

  // Services until an event of the type arrives (its packet kept in `packet`), at most the deadline.
  bool WaitFor(ENetEventType type, uint32_t timeoutMs = kDeadlineMs) {
    const uint32_t start = NowMs();
    while (NowMs() - start < timeoutMs) {
      ENetEvent event;
      if (enet_host_service(host, &event, 50) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          if (type == ENET_EVENT_TYPE_RECEIVE) {
            channel = event.channelID;
            packet.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            return true;
          }
          enet_packet_destroy(event.packet);
        } else if (event.type == type) {
          return true;
        }
      }
    }
    return false;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  // Takes the host's challenge, the first frame it sends.
  bool TakeChallenge() {
    if (!WaitFor(ENET_EVENT_TYPE_RECEIVE))
      return false;
    ConnectChallenge frame;
    if (!ReadConnectChallenge(packet.data(), packet.size(), frame))
      return false;
    challenge = frame.challenge;
    return true;
  }
  // The request of the test application with the proof of `password` for the challenge.
  std::vector<uint8_t> Request(const std::u16string& password = {}) const {
    ConnectRequest request;
    request.application = kTestApplication;
    request.proof = ProvePassword(password, challenge);
    request.connectData = ConnectData("bare");
    return WriteConnectRequest(request);
  }
  // Asks to join with the test application; answers the connect answer.
  ConnectAnswer Join(const std::u16string& password = {}) {
    EXPECT_TRUE(TakeChallenge());
    return Answer(Request(password));
  }
  ConnectAnswer Answer(const std::vector<uint8_t>& request) {
    Send(request);
    ConnectAnswer answer;
    EXPECT_TRUE(WaitFor(ENET_EVENT_TYPE_RECEIVE));
    EXPECT_TRUE(ReadConnectAnswer(packet.data(), packet.size(), answer));
    return answer;
  }

  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::vector<uint8_t> packet;
  uint8_t channel = 0;
  Challenge challenge{};
};

// The password never travels: each joiner answers a challenge of its own, so a proof seen on
// the wire does not let another joiner in.
TEST_F(DpServerTest, APasswordProofHoldsOnlyForItsOwnChallenge) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"locked", 0, u"pw"));
  BarePeer first(port);
  ASSERT_TRUE(first.WaitFor(ENET_EVENT_TYPE_CONNECT));
  ASSERT_TRUE(first.TakeChallenge());
  const std::vector<uint8_t> seen = first.Request(u"pw");
  const uint8_t passwordUnits[] = {'p', 0, 'w', 0};
  EXPECT_EQ(std::search(seen.begin(), seen.end(), std::begin(passwordUnits), std::end(passwordUnits)), seen.end());
  EXPECT_EQ(first.Answer(seen).result, S_OK);

  BarePeer second(port);
  ASSERT_TRUE(second.WaitFor(ENET_EVENT_TYPE_CONNECT));
  ASSERT_TRUE(second.TakeChallenge());
  EXPECT_NE(second.challenge, first.challenge);
  EXPECT_EQ(second.Answer(seen).result, DPNERR_INVALIDPASSWORD);
  EXPECT_EQ(serverLog.Count(DPN_MSGID_INDICATE_CONNECT), 1u);
}

TEST_F(DpServerTest, ConnectDataReachesTheHandlerAndItsReplyReachesTheJoinerBeforeAnyPayload) {
  Recorder serverLog;
  int ownContext = 0, joinerContext = 0;
  std::vector<void*> replies;
  DpServer server;
  serverLog.answer = [&](uint32_t id, void* message) -> HRESULT {
    if (id == DPN_MSGID_INDICATE_CONNECT) {
      auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
      auto* reply = new uint8_t[2]{1, 5};
      replies.push_back(reply);
      m->pvReplyData = reply;
      m->dwReplyDataSize = 2;
      m->pvReplyContext = &replies;
      m->pvPlayerContext = &joinerContext;
    } else if (id == DPN_MSGID_CREATE_PLAYER) {
      auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
      // The new player is announced to every player at once, as the session does.
      const uint8_t joined[] = {1, 2, 3};
      DPN_BUFFER_DESC buffer{3, joined};
      DPNHANDLE handle;
      server.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COMPLETEONPROCESS);
      (void)m;
    } else if (id == DPN_MSGID_RETURN_BUFFER) {
      delete[] static_cast<uint8_t*>(static_cast<DPNMSG_RETURN_BUFFER*>(message)->pvBuffer);
    }
    return S_OK;
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"game", 4), &ownContext);
  const Seen own = serverLog.First(DPN_MSGID_CREATE_PLAYER);
  EXPECT_EQ(own.player, kFirstPlayerId);
  EXPECT_EQ(own.context, &ownContext);

  Recorder clientLog;
  DpClient client;
  const std::vector<uint8_t> connectData = ConnectData("Player");
  ASSERT_EQ(ConnectClient(client, clientLog, port, connectData), S_OK);
  EXPECT_EQ(clientLog.First(DPN_MSGID_CONNECT_COMPLETE).data, (std::vector<uint8_t>{1, 5}));

  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
  const Seen indicate = serverLog.First(DPN_MSGID_INDICATE_CONNECT);
  EXPECT_EQ(indicate.data, connectData);
  ASSERT_EQ(indicate.data.size(), 21u);
  EXPECT_EQ(indicate.senderHost, "127.0.0.1");
  const Seen created = serverLog.Snapshot().back();
  EXPECT_EQ(created.id, DPN_MSGID_CREATE_PLAYER);
  EXPECT_EQ(created.player, kFirstPlayerId + 1);
  EXPECT_EQ(created.context, &joinerContext);
  ASSERT_EQ(serverLog.Count(DPN_MSGID_RETURN_BUFFER), 1u);
  EXPECT_EQ(serverLog.First(DPN_MSGID_RETURN_BUFFER).buffer, replies[0]);
  EXPECT_EQ(serverLog.First(DPN_MSGID_RETURN_BUFFER).context, &replies);

  // The announcement made while the player was created follows the connect completion.
  ASSERT_TRUE(clientLog.WaitForCount(DPN_MSGID_RECEIVE, 1));
  const std::vector<Seen> seen = clientLog.Snapshot();
  ASSERT_EQ(seen[0].id, DPN_MSGID_CONNECT_COMPLETE);
  EXPECT_EQ(seen[1].id, DPN_MSGID_RECEIVE);
  EXPECT_EQ(seen[1].data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(seen[1].player, kFirstPlayerId);
}

TEST_F(DpServerTest, RefusalCarriesTheReplyAndEveryReplyComesBack) {
  Recorder serverLog;
  serverLog.answer = [&](uint32_t id, void* message) -> HRESULT {
    if (id == DPN_MSGID_INDICATE_CONNECT) {
      auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
      m->pvReplyData = new uint8_t[2]{2, 0};
      m->dwReplyDataSize = 2;
      return DPNERR_SESSIONFULL;
    }
    if (id == DPN_MSGID_RETURN_BUFFER)
      delete[] static_cast<uint8_t*>(static_cast<DPNMSG_RETURN_BUFFER*>(message)->pvBuffer);
    return S_OK;
  };
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"full", 4));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Recorder clientLog;
    DpClient client;
    EXPECT_EQ(ConnectClient(client, clientLog, port, ConnectData("late")), DPNERR_SESSIONFULL);
    EXPECT_EQ(clientLog.First(DPN_MSGID_CONNECT_COMPLETE).data, (std::vector<uint8_t>{2, 0}));
    const uint8_t byte = 4;
    DPN_BUFFER_DESC buffer{1, &byte};
    DPNHANDLE handle;
    EXPECT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
  }
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RETURN_BUFFER, 2));
  EXPECT_EQ(serverLog.Count(DPN_MSGID_INDICATE_CONNECT), 2u);
  EXPECT_EQ(serverLog.Count(DPN_MSGID_CREATE_PLAYER), 1u); // the own player only
}

TEST_F(DpServerTest, WrongApplicationPasswordOrAFullSessionAreRefusedBeforeTheHandler) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"locked", 2, u"secret"));
  const GUID otherApplication = {0x99, 0, 0, {0}};
  struct Case {
    GUID application;
    std::u16string password;
    HRESULT expected;
  } cases[] = {
      {otherApplication, u"secret", DPNERR_INVALIDAPPLICATION},
      {kTestApplication, u"wrong", DPNERR_INVALIDPASSWORD},
      {kTestApplication, u"", DPNERR_INVALIDPASSWORD},
  };
  for (const Case& c : cases) {
    Recorder clientLog;
    DpClient client;
    EXPECT_EQ(ConnectClient(client, clientLog, port, ConnectData("x"), c.password, c.application), c.expected);
    EXPECT_TRUE(clientLog.First(DPN_MSGID_CONNECT_COMPLETE).data.empty());
  }
  EXPECT_EQ(serverLog.Count(DPN_MSGID_INDICATE_CONNECT), 0u);

  // Two players at most: the host and one joiner.
  Recorder firstLog, secondLog;
  DpClient first, second;
  EXPECT_EQ(ConnectClient(first, firstLog, port, ConnectData("a"), u"secret"), S_OK);
  EXPECT_EQ(ConnectClient(second, secondLog, port, ConnectData("b"), u"secret"), DPNERR_SESSIONFULL);
  EXPECT_EQ(serverLog.Count(DPN_MSGID_INDICATE_CONNECT), 1u);
}

TEST_F(DpServerTest, PlayersAreNumberedInJoinOrderAndLeaveWithTheirReason) {
  Recorder serverLog;
  int contexts[4] = {};
  int joins = 0;
  serverLog.answer = [&](uint32_t id, void* message) -> HRESULT {
    if (id == DPN_MSGID_INDICATE_CONNECT)
      static_cast<DPNMSG_INDICATE_CONNECT*>(message)->pvPlayerContext = &contexts[++joins];
    return S_OK;
  };
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"four", 4));
  Recorder logs[3];
  DpClient clients[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ConnectClient(clients[i], logs[i], port, ConnectData("p" + std::to_string(i))), S_OK);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 4));
  std::vector<DPNID> ids;
  for (const Seen& s : serverLog.Snapshot())
    if (s.id == DPN_MSGID_CREATE_PLAYER)
      ids.push_back(s.player);
  EXPECT_EQ(ids, (std::vector<DPNID>{0x00010001, 0x00010002, 0x00010003, 0x00010004}));

  // Closing: reason 1, with the context the player was given.
  ASSERT_EQ(clients[0].Close(0), S_OK);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
  Seen left = serverLog.First(DPN_MSGID_DESTROY_PLAYER);
  EXPECT_EQ(left.player, 0x00010002u);
  EXPECT_EQ(left.reason, DPNDESTROYPLAYERREASON_NORMAL);
  EXPECT_EQ(left.context, &contexts[1]);

  // Removed by the host: reason 4 here, the session's end there.
  ASSERT_EQ(server.DestroyClient(0x00010003, nullptr, 0, 0), S_OK);
  EXPECT_EQ(server.DestroyClient(0x00010003, nullptr, 0, 0), DPNERR_INVALIDPLAYER);
  EXPECT_EQ(server.DestroyClient(kFirstPlayerId, nullptr, 0, 0), DPNERR_INVALIDPLAYER);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 2));
  left = serverLog.Snapshot().back();
  EXPECT_EQ(left.player, 0x00010003u);
  EXPECT_EQ(left.reason, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
  EXPECT_EQ(left.context, &contexts[2]);
  ASSERT_TRUE(logs[1].WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
  EXPECT_EQ(logs[1].First(DPN_MSGID_TERMINATE_SESSION).result, DPNERR_HOSTTERMINATEDSESSION);

  // The host closes: the last client's session ends; every player leaves with reason 3.
  ASSERT_EQ(server.Close(0), S_OK);
  serverLog.MarkClosed();
  ASSERT_TRUE(logs[2].WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
  const std::vector<Seen> seen = serverLog.Snapshot();
  std::vector<std::pair<DPNID, uint32_t>> last;
  for (size_t i = seen.size() - 2; i < seen.size(); ++i)
    last.emplace_back(seen[i].player, seen[i].reason);
  EXPECT_EQ(last, (std::vector<std::pair<DPNID, uint32_t>>{{0x00010004, 3}, {kFirstPlayerId, 3}}));
  EXPECT_EQ(logs[0].Count(DPN_MSGID_TERMINATE_SESSION), 0u); // it left by itself
  EXPECT_EQ(logs[1].Count(DPN_MSGID_TERMINATE_SESSION), 1u);
  EXPECT_FALSE(serverLog.CalledAfterClose());
}

// A joiner waits for the host's answer to a request the host holds, however long the host takes
// past the joiner's own connect time-out: a computer that gave up then would be a player of the
// host all the same, holding an id until the host's peer time-out, and its next attempt would
// join with a later id.
TEST_F(DpServerTest, AJoinerWaitsForTheAnswerToItsRequestPastItsConnectTimeOut) {
  constexpr uint32_t kJoinerConnectMs = 1000;
  Recorder serverLog;
  std::atomic<bool> asked{false};
  serverLog.answer = [&](uint32_t id, void*) -> HRESULT {
    // The host thinks long: until the joiner's own time-out has surely run out.
    if (id == DPN_MSGID_INDICATE_CONNECT) {
      asked = true;
      const uint32_t since = NowMs();
      while (NowMs() - since < 2 * kJoinerConnectMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return S_OK;
  };
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"slow", 4));
  // An attempt whose handshake alone outlasts the short time-out (a loaded machine) never reaches
  // the host's question: it is tried again.
  for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
    auto client = std::make_unique<DpClient>();
    Recorder clientLog;
    setenv("MOK_NET_CONNECT_MS", std::to_string(kJoinerConnectMs).c_str(), 1);
    const uint32_t start = NowMs();
    const HRESULT result = ConnectClient(*client, clientLog, port, ConnectData("slow"));
    setenv("MOK_NET_CONNECT_MS", "30000", 1);
    if (!asked)
      continue;
    EXPECT_EQ(result, S_OK);
    EXPECT_GE(clientLog.First(DPN_MSGID_CONNECT_COMPLETE).atMs - start, 2 * kJoinerConnectMs);
    ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
    // The player stays, the joiner's own.
    const uint8_t payload[] = {1, 2, 3};
    const DPN_BUFFER_DESC buffer{sizeof payload, payload};
    EXPECT_EQ(client->Send(&buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(serverLog.Count(DPN_MSGID_DESTROY_PLAYER), 0u);
  }
  EXPECT_TRUE(asked);
}

TEST_F(DpServerTest, EveryClientLearnsThatTheHostClosed) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"end", 0));
  Recorder logs[2];
  DpClient clients[2];
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(ConnectClient(clients[i], logs[i], port, ConnectData("c")), S_OK);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
  ASSERT_EQ(server.Close(0), S_OK);
  for (Recorder& log : logs) {
    ASSERT_TRUE(log.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
    EXPECT_EQ(log.First(DPN_MSGID_TERMINATE_SESSION).result, DPNERR_HOSTTERMINATEDSESSION);
  }
  const uint8_t byte = 1;
  DPN_BUFFER_DESC buffer{1, &byte};
  DPNHANDLE handle;
  EXPECT_EQ(clients[0].Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
  EXPECT_EQ(server.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED),
            DPNERR_NOCONNECTION);
}

TEST_F(DpServerTest, AClientThatFallsSilentIsLostWithReasonTwo) {
  setenv("MOK_NET_TIMEOUT_MS", "1000", 1);
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"silent", 0));
  unsetenv("MOK_NET_TIMEOUT_MS");
  BarePeer bare(port);
  ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_CONNECT));
  const ConnectAnswer answer = bare.Join();
  EXPECT_EQ(answer.result, S_OK);
  EXPECT_EQ(answer.player, kFirstPlayerId + 1);
  EXPECT_EQ(answer.host, kFirstPlayerId);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
  // From here the bare peer is never serviced again: it answers no ping.
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
  const Seen lost = serverLog.First(DPN_MSGID_DESTROY_PLAYER);
  EXPECT_EQ(lost.player, kFirstPlayerId + 1);
  EXPECT_EQ(lost.reason, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
}

// Each stage of a joiner's admission has the connect time of its own: a handshake slowed by a
// lossy link (here the joiner's acknowledgement of the host's verification held back) leaves the
// request after it the whole time. Together the two stages outlast one connect time.
TEST_F(DpServerTest, ASlowHandshakeLeavesTheRequestItsOwnConnectTime) {
  constexpr uint32_t kConnectMs = 3000, kStageMs = 2000;
  setenv("MOK_NET_CONNECT_MS", std::to_string(kConnectMs).c_str(), 1);
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"slow link", 0));
  setenv("MOK_NET_CONNECT_MS", "30000", 1);
  BarePeer bare(port);
  // The handshake's first datagram goes; the host's verification waits, unanswered.
  enet_host_flush(bare.host);
  std::this_thread::sleep_for(std::chrono::milliseconds(kStageMs));
  ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_CONNECT));
  ASSERT_TRUE(bare.TakeChallenge());
  std::this_thread::sleep_for(std::chrono::milliseconds(kStageMs));
  EXPECT_EQ(bare.Answer(bare.Request()).result, S_OK);
  EXPECT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
}

// Right after ENet's handshake a peer may have acknowledged nothing yet (ENet keeps the time of
// the last acknowledgement only): its silence counts from the first look, and a peer that stays
// silent from there is found after the time-out.
TEST(PeerSilence, APeerThatHasAcknowledgedNothingYetCountsItsSilenceFromTheFirstLook) {
  ENetAddress local{};
  enet_address_set_host_ip(&local, "127.0.0.1");
  ENetHost* server = enet_host_create(&local, 1, 2, 0, 0);
  ASSERT_NE(server, nullptr);
  BarePeer client(server->address.port);
  bool connected = false;
  for (uint32_t start = NowMs(); !connected && NowMs() - start < kDeadlineMs;) {
    ENetEvent event;
    enet_host_service(server, &event, 10);
    connected = enet_host_service(client.host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
  }
  ASSERT_TRUE(connected);
  ASSERT_EQ(client.peer->lastReceiveTime, 0u) << "the client's peer has had an acknowledgement";
  EXPECT_FALSE(PeerSilentFor(client.host, client.peer, 10000));
  // The server is not serviced any more: nothing the client sends is acknowledged.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ENetEvent event;
  enet_host_service(client.host, &event, 0);
  EXPECT_TRUE(PeerSilentFor(client.host, client.peer, 20));
  EXPECT_FALSE(PeerSilentFor(client.host, client.peer, 10000));
  enet_host_destroy(server);
}

TEST_F(DpServerTest, GroupSendsLoopBackUnlessTheyMustNotAndASendToTheOwnPlayerAlwaysDoes) {
  Recorder serverLog, clientLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"loop", 0));
  DpClient client;
  ASSERT_EQ(ConnectClient(client, clientLog, port, ConnectData("c")), S_OK);
  auto send = [&](DPNID to, uint8_t marker, uint32_t flags) {
    DPN_BUFFER_DESC buffer{1, &marker};
    DPNHANDLE handle = 0;
    EXPECT_EQ(server.SendTo(to, &buffer, 1, 0, nullptr, &handle, flags), S_OK);
    EXPECT_NE(handle, 0u);
  };
  send(DPNID_ALL_PLAYERS_GROUP, 'a', DPNSEND_GUARANTEED);
  send(DPNID_ALL_PLAYERS_GROUP, 'b', DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
  send(kFirstPlayerId, 'c', DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
  // Loopback deliveries keep their order, so once 'c' is back, 'b' would have come before it.
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, 2));
  std::string back;
  for (const Seen& s : serverLog.Snapshot())
    if (s.id == DPN_MSGID_RECEIVE) {
      back.push_back(static_cast<char>(s.data.at(0)));
      EXPECT_EQ(s.player, kFirstPlayerId);
    }
  EXPECT_EQ(back, "ac");
  ASSERT_TRUE(clientLog.WaitForCount(DPN_MSGID_RECEIVE, 2));
  std::string there;
  for (const Seen& s : clientLog.Snapshot())
    if (s.id == DPN_MSGID_RECEIVE)
      there.push_back(static_cast<char>(s.data.at(0)));
  EXPECT_EQ(there, "ab");

  const uint8_t byte = 0;
  DPN_BUFFER_DESC buffer{1, &byte};
  DPNHANDLE handle;
  EXPECT_EQ(server.SendTo(0x7777, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_INVALIDPLAYER);
  EXPECT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
            DPNERR_INVALIDFLAGS);
}

TEST_F(DpServerTest, ThreeClientsThousandMessagesEachArriveWholeAndInOrder) {
  constexpr uint32_t kMessages = 1000;
  // 1 byte to 200 KB: mostly small, every hundredth at the top of the range.
  auto sizeOf = [](uint32_t index) -> uint32_t {
    if (index % 100 == 99)
      return 200 * 1024;
    return 1 + (index * 7919u) % 3000;
  };
  Recorder serverLog;
  std::mutex progressLock;
  std::map<DPNID, uint32_t> next;
  std::map<DPNID, uint32_t> senderNumber;
  bool allWhole = true;
  std::atomic<uint32_t> received{0};
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    std::lock_guard<std::mutex> hold(progressLock);
    const uint32_t index = next[m.dpnidSender]++;
    const std::vector<uint8_t> expected = NumberedPayload(m.dpnidSender, index, sizeOf(index));
    if (m.dwReceiveDataSize != expected.size() ||
        std::memcmp(m.pReceiveData, expected.data(), expected.size()) != 0)
      allWhole = false;
    ++received;
  };
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"bulk", 0));
  Recorder logs[3];
  DpClient clients[3];
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ConnectClient(clients[i], logs[i], port, ConnectData("c")), S_OK);
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i)
    senders.emplace_back([&, i] {
      const DPNID id = kFirstPlayerId + 1 + i;
      for (uint32_t n = 0; n < kMessages; ++n) {
        const std::vector<uint8_t> payload = NumberedPayload(id, n, sizeOf(n));
        DPN_BUFFER_DESC buffer{static_cast<uint32_t>(payload.size()), payload.data()};
        DPNHANDLE handle;
        ASSERT_EQ(clients[i].Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
      }
    });
  for (std::thread& t : senders)
    t.join();
  ASSERT_TRUE(serverLog.WaitUntil([&](const std::vector<Seen>&) { return received == 3 * kMessages; }, 120000))
      << received.load();
  std::lock_guard<std::mutex> hold(progressLock);
  EXPECT_TRUE(allWhole);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(next[kFirstPlayerId + 1 + i], kMessages);
  // One service thread made every call, never two at once.
  EXPECT_EQ(serverLog.Threads().size(), 1u);
  EXPECT_EQ(serverLog.Threads().count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(serverLog.Overlapped());
}

TEST_F(DpServerTest, LowPrioritySendsTravelOnTheSecondChannelAndOversizedOnesAreRefused) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"channels", 0));
  BarePeer bare(port);
  ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_CONNECT));
  ASSERT_EQ(bare.Join().result, S_OK);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));
  const DPNID bareId = kFirstPlayerId + 1;
  struct Case {
    uint32_t flags;
    uint8_t channel;
  } cases[] = {{0x08, 0}, {0x28, 0}, {0x2c, 0}, {0x68, 1}};
  for (const Case& c : cases) {
    const uint8_t payload[] = {7, static_cast<uint8_t>(c.flags)};
    DPN_BUFFER_DESC buffer{2, payload};
    DPNHANDLE handle;
    ASSERT_EQ(server.SendTo(bareId, &buffer, 1, 0, nullptr, &handle, c.flags), S_OK);
    ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_RECEIVE));
    EXPECT_EQ(bare.packet, (std::vector<uint8_t>{kFramePayload, 7, static_cast<uint8_t>(c.flags)}));
    EXPECT_EQ(bare.channel, c.channel) << std::hex << c.flags;
  }

  std::vector<uint8_t> big(kMaxPayloadSize + 1, 0x5A);
  DPN_BUFFER_DESC tooBig{static_cast<uint32_t>(big.size()), big.data()};
  DPNHANDLE handle;
  EXPECT_EQ(server.SendTo(bareId, &tooBig, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_SENDTOOLARGE);
  // Two buffers that together pass the limit are one send as well.
  DPN_BUFFER_DESC halves[2] = {{static_cast<uint32_t>(big.size() / 2), big.data()},
                               {static_cast<uint32_t>(big.size() - big.size() / 2), big.data()}};
  EXPECT_EQ(server.SendTo(bareId, halves, 2, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_SENDTOOLARGE);
  DPN_BUFFER_DESC largest{kMaxPayloadSize, big.data()};
  ASSERT_EQ(server.SendTo(bareId, &largest, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
  ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_RECEIVE));
  EXPECT_EQ(bare.packet.size(), kMaxPayloadSize + 1);
  DPN_BUFFER_DESC empty{0, big.data()};
  EXPECT_EQ(server.SendTo(bareId, &empty, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_INVALIDPARAM);
}

TEST_F(DpServerTest, UnknownKindsWrongLengthsAndEarlyPayloadsAreDropped) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"junk", 0));
  BarePeer bare(port);
  ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_CONNECT));
  ASSERT_TRUE(bare.TakeChallenge());
  const std::vector<uint8_t> request = bare.Request();
  std::vector<uint8_t> shortRequest = request;
  shortRequest.pop_back();
  std::vector<uint8_t> longRequest = request;
  longRequest.push_back(0);
  const std::vector<std::vector<uint8_t>> junk = {
      {9, 1, 2}, {255}, {kFramePayload, 4, 1}, shortRequest, longRequest, WriteConnectAnswer(ConnectAnswer{})};
  for (const std::vector<uint8_t>& bytes : junk)
    bare.Send(bytes);
  // Channel 0 is ordered: when the valid request is answered, the junk was seen and dropped.
  ASSERT_EQ(bare.Answer(request).result, S_OK);
  bare.Send({kFramePayload, 4, 2});
  bare.Send({9, 9});
  bare.Send(request); // a second request from a player
  bare.Send({kFramePayload, 4, 3});
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, 2));
  std::vector<std::vector<uint8_t>> payloads;
  for (const Seen& s : serverLog.Snapshot())
    if (s.id == DPN_MSGID_RECEIVE)
      payloads.push_back(s.data);
  EXPECT_EQ(payloads, (std::vector<std::vector<uint8_t>>{{4, 2}, {4, 3}}));
  EXPECT_EQ(serverLog.Count(DPN_MSGID_INDICATE_CONNECT), 1u);
}

TEST_F(DpServerTest, SendsUnderALockTheHandlersAlsoTakeAllArrive) {
  constexpr int kMessages = 1000;
  RecursiveMutex sessionLock;
  Recorder serverLog, clientLog;
  DpServer server;
  std::atomic<int> atServer{0}, atClient{0};
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    ScopedLock<RecursiveMutex> hold(sessionLock);
    ++atServer;
    // Answered at once, from the handler, as the host relays.
    DPN_BUFFER_DESC buffer{m.dwReceiveDataSize, m.pReceiveData};
    DPNHANDLE handle;
    server.SendTo(m.dpnidSender, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
  };
  clientLog.onReceive = [&](const DPNMSG_RECEIVE&) {
    ScopedLock<RecursiveMutex> hold(sessionLock);
    ++atClient;
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"locks", 0));
  DpClient client;
  ASSERT_EQ(ConnectClient(client, clientLog, port, ConnectData("c")), S_OK);
  {
    ScopedLock<RecursiveMutex> hold(sessionLock);
    for (int n = 0; n < kMessages; ++n) {
      ScopedLock<RecursiveMutex> again(sessionLock); // taken twice, as the session does
      const std::vector<uint8_t> payload = NumberedPayload(1, n, 64);
      DPN_BUFFER_DESC buffer{64, payload.data()};
      DPNHANDLE handle;
      ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
    }
  }
  EXPECT_TRUE(clientLog.WaitUntil([&](const std::vector<Seen>&) { return atClient == kMessages; }, 120000))
      << atServer.load() << " " << atClient.load();
  EXPECT_EQ(atServer.load(), kMessages);
}

// Each message is answered by the host's handler before the next goes, as in a lock step: the
// service threads look for the next datagram a while before they sleep, and each answer must
// still come back whole, once, and in its turn.
TEST_F(DpServerTest, EachAnswerComesBackWholeBeforeTheNextMessageGoes) {
  constexpr uint32_t kExchanges = 300;
  Recorder serverLog, clientLog;
  DpServer server;
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    SendBack(server, m);
  };
  std::mutex answersLock;
  std::vector<std::vector<uint8_t>> answers;
  clientLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    std::lock_guard<std::mutex> hold(answersLock);
    answers.emplace_back(m.pReceiveData, m.pReceiveData + m.dwReceiveDataSize);
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"exchange", 0));
  DpClient client;
  ASSERT_EQ(ConnectClient(client, clientLog, port, ConnectData("c")), S_OK);
  for (uint32_t n = 0; n < kExchanges; ++n) {
    const std::vector<uint8_t> payload = NumberedPayload(7, n, 1 + (n * 13) % 600);
    DPN_BUFFER_DESC buffer{static_cast<uint32_t>(payload.size()), payload.data()};
    DPNHANDLE handle;
    ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(clientLog.WaitForCount(DPN_MSGID_RECEIVE, n + 1)) << n;
    std::lock_guard<std::mutex> hold(answersLock);
    ASSERT_EQ(answers.size(), n + 1);
    ASSERT_EQ(answers[n], payload) << n;
  }
}

// A sender that waits for each answer runs the service itself: both hosts' handlers run on its
// thread, one at a time and in order, and once the waits are over the worker serves again.
TEST_F(DpServerTest, AWaitingSenderRunsTheExchangeOnItsOwnThread) {
  constexpr uint32_t kExchanges = 200;
  constexpr uint8_t kNoAnswer = 0xEE;
  Recorder serverLog, clientLog;
  DpServer server;
  std::atomic<int> nestedServing{0};
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    // A wait inside a handler cannot take the service from the pass that runs it.
    ServiceOnThisThread nested;
    nestedServing += nested.Serving();
    if (m.dwReceiveDataSize == 1 && m.pReceiveData[0] == kNoAnswer)
      return;
    SendBack(server, m);
  };
  platform::Event answered{platform::EventMode::kAutoReset};
  std::mutex answersLock;
  std::vector<std::vector<uint8_t>> answers;
  clientLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    {
      std::lock_guard<std::mutex> hold(answersLock);
      answers.emplace_back(m.pReceiveData, m.pReceiveData + m.dwReceiveDataSize);
    }
    answered.Set();
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"served", 0));
  DpClient client;
  ASSERT_EQ(ConnectClient(client, clientLog, port, ConnectData("c")), S_OK);
  const size_t serverBefore = serverLog.Count(DPN_MSGID_RECEIVE);
  DPNHANDLE handle;
  for (uint32_t n = 0; n < kExchanges; ++n) {
    const std::vector<uint8_t> payload = NumberedPayload(5, n, 1 + (n * 29) % 900);
    DPN_BUFFER_DESC buffer{static_cast<uint32_t>(payload.size()), payload.data()};
    ServiceOnThisThread serving;
    ASSERT_TRUE(serving.Serving());
    ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(serving.Wait(answered, kDeadlineMs)) << n;
    std::lock_guard<std::mutex> hold(answersLock);
    ASSERT_EQ(answers.size(), n + 1);
    ASSERT_EQ(answers[n], payload) << n;
  }
  const auto me = std::this_thread::get_id();
  const auto ranHere = [me](Recorder& log, size_t from) {
    const std::vector<Seen> seen = log.Snapshot();
    size_t receives = 0, here = 0;
    for (const Seen& s : seen)
      if (s.id == DPN_MSGID_RECEIVE && receives++ >= from)
        here += s.thread == me;
    return here;
  };
  EXPECT_EQ(ranHere(serverLog, serverBefore), kExchanges);
  EXPECT_EQ(ranHere(clientLog, 0), kExchanges);
  EXPECT_EQ(nestedServing.load(), 0);

  // A wait whose answer never comes ends at its time-out.
  {
    const uint8_t silent = kNoAnswer;
    DPN_BUFFER_DESC buffer{1, &silent};
    ServiceOnThisThread serving;
    ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
    const uint32_t start = NowMs();
    EXPECT_FALSE(serving.Wait(answered, 150));
    const uint32_t took = NowMs() - start;
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 5000u);
  }
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, serverBefore + kExchanges + 1));
  // Then the worker serves again: a plain send's answer comes on its thread.
  const std::vector<uint8_t> last = NumberedPayload(5, kExchanges, 64);
  DPN_BUFFER_DESC buffer{64, last.data()};
  ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
  ASSERT_TRUE(clientLog.WaitForCount(DPN_MSGID_RECEIVE, kExchanges + 1));
  EXPECT_NE(clientLog.Snapshot().back().thread, me);
  EXPECT_FALSE(serverLog.Overlapped());
  EXPECT_FALSE(clientLog.Overlapped());
}

// Two threads wait for answers at once: one has the service and runs the other's host too, whose
// plain wait ends with its answer; the host's handlers never run two at a time.
TEST_F(DpServerTest, TwoWaitingSendersAtOnceBothHaveTheirAnswers) {
  constexpr uint32_t kExchanges = 150;
  Recorder serverLog;
  DpServer server;
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    SendBack(server, m);
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"two", 0));
  struct Side {
    Recorder log;
    DpClient client;
    platform::Event answered{platform::EventMode::kAutoReset};
    std::mutex lock;
    std::vector<uint8_t> answer;
  } sides[2];
  for (Side& side : sides) {
    side.log.onReceive = [&side](const DPNMSG_RECEIVE& m) {
      {
        std::lock_guard<std::mutex> hold(side.lock);
        side.answer.assign(m.pReceiveData, m.pReceiveData + m.dwReceiveDataSize);
      }
      side.answered.Set();
    };
    ASSERT_EQ(ConnectClient(side.client, side.log, port, ConnectData("c")), S_OK);
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> senders;
  for (uint32_t i = 0; i < 2; ++i)
    senders.emplace_back([&, i] {
      Side& side = sides[i];
      for (uint32_t n = 0; n < kExchanges; ++n) {
        const std::vector<uint8_t> payload = NumberedPayload(i, n, 1 + (n * 17) % 400);
        DPN_BUFFER_DESC buffer{static_cast<uint32_t>(payload.size()), payload.data()};
        DPNHANDLE handle;
        ServiceOnThisThread serving;
        if (side.client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED) != S_OK ||
            !serving.Wait(side.answered, kDeadlineMs)) {
          ++wrong;
          return;
        }
        std::lock_guard<std::mutex> hold(side.lock);
        wrong += side.answer != payload;
      }
    });
  for (std::thread& t : senders)
    t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_FALSE(serverLog.Overlapped());
  EXPECT_EQ(sides[0].log.Count(DPN_MSGID_RECEIVE), kExchanges);
  EXPECT_EQ(sides[1].log.Count(DPN_MSGID_RECEIVE), kExchanges);
}

// What one datagram of ENet carries, as a bare peer's intercept reads it: the sequence numbers it
// acknowledges and the payloads of its guaranteed sends.
struct Datagram {
  std::vector<uint16_t> acknowledged;
  std::vector<std::vector<uint8_t>> reliable;
};
std::vector<Datagram> gDatagrams;

int RecordDatagram(ENetHost* host, ENetEvent*) {
  const uint8_t* at = host->receivedData;
  const uint8_t* const end = at + host->receivedDataLength;
  if (end - at < 2)
    return 0;
  // The peer id's top bit says a send time follows it (no checksums or compression here).
  const bool sentTime = (at[0] & 0x80) != 0;
  at += sentTime ? 4 : 2;
  Datagram datagram;
  while (end - at >= static_cast<ptrdiff_t>(sizeof(ENetProtocolCommandHeader))) {
    const auto* command = reinterpret_cast<const ENetProtocol*>(at);
    const uint8_t number = command->header.command & ENET_PROTOCOL_COMMAND_MASK;
    const size_t size = enet_protocol_command_size(command->header.command);
    if (size == 0 || end - at < static_cast<ptrdiff_t>(size))
      break;
    at += size;
    if (number == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE) {
      datagram.acknowledged.push_back(ENET_NET_TO_HOST_16(command->acknowledge.receivedReliableSequenceNumber));
    } else if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
      const size_t length = ENET_NET_TO_HOST_16(command->sendReliable.dataLength);
      if (end - at < static_cast<ptrdiff_t>(length))
        break;
      datagram.reliable.emplace_back(at, at + length);
      at += length;
    } else if (number != ENET_PROTOCOL_COMMAND_PING) {
      break; // a command with data this reading does not follow
    }
  }
  gDatagrams.push_back(std::move(datagram));
  return 0;
}

// The host acknowledges a guaranteed message in the datagram of its handler's answer, not in a
// datagram of its own before it: one datagram less each way of an exchange.
TEST_F(DpServerTest, TheHandlersAnswerCarriesTheAcknowledgementOfItsMessage) {
  Recorder serverLog;
  DpServer server;
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    SendBack(server, m);
  };
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"acknowledge", 0));
  BarePeer bare(port);
  ASSERT_EQ(bare.Join().result, S_OK);
  gDatagrams.clear();
  bare.host->intercept = &RecordDatagram;
  for (uint8_t n = 0; n < 20; ++n) {
    const std::vector<uint8_t> message = {kFramePayload, 0x5A, n};
    bare.Send(message);
    const uint16_t sequence = bare.peer->channels[0].outgoingReliableSequenceNumber;
    ASSERT_TRUE(bare.WaitFor(ENET_EVENT_TYPE_RECEIVE)) << int(n);
    ASSERT_EQ(bare.packet, message);
    // The first datagram with the answer (a resend on a slow machine may carry it again).
    const auto first = std::find_if(gDatagrams.begin(), gDatagrams.end(), [&](const Datagram& d) {
      return std::find(d.reliable.begin(), d.reliable.end(), message) != d.reliable.end();
    });
    ASSERT_NE(first, gDatagrams.end()) << int(n);
    EXPECT_GE(std::count(first->acknowledged.begin(), first->acknowledged.end(), sequence), 1)
        << "answer " << int(n) << " left without the acknowledgement of its message";
  }
  bare.host->intercept = nullptr;
}

// A handler may close another host of the same process (the hosts share their service): the
// close ends, that host's peer hears of it, and the exchange of the handler's own host goes on.
TEST_F(DpServerTest, AHandlerClosesAnotherHostOfTheProcess) {
  Recorder serverLog, firstLog, secondLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"close from handler", 0));
  DpClient first;
  auto second = std::make_unique<DpClient>();
  ASSERT_EQ(ConnectClient(first, firstLog, port, ConnectData("first")), S_OK);
  ASSERT_EQ(ConnectClient(*second, secondLog, port, ConnectData("second")), S_OK);
  std::atomic<HRESULT> closed{E_FAIL};
  serverLog.onReceive = [&](const DPNMSG_RECEIVE& m) {
    if (m.dwReceiveDataSize == 1 && m.pReceiveData[0] == 0xC1) {
      closed = second->Close(0);
      secondLog.MarkClosed();
    }
    SendBack(server, m);
  };
  const uint8_t closeIt = 0xC1;
  DPN_BUFFER_DESC buffer{1, &closeIt};
  DPNHANDLE handle;
  ASSERT_EQ(first.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
  ASSERT_TRUE(firstLog.WaitForCount(DPN_MSGID_RECEIVE, 1));
  EXPECT_EQ(closed.load(), S_OK);
  // The host hears that the closed client left.
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
  for (uint32_t n = 0; n < 20; ++n) {
    const std::vector<uint8_t> payload = NumberedPayload(3, n, 40);
    DPN_BUFFER_DESC more{static_cast<uint32_t>(payload.size()), payload.data()};
    ASSERT_EQ(first.Send(&more, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(firstLog.WaitForCount(DPN_MSGID_RECEIVE, n + 2)) << n;
  }
  EXPECT_FALSE(secondLog.CalledAfterClose());
  EXPECT_EQ(second->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
}

// The exchanges, bursts and served waits above again in a process bound to one processor, where the service
// looks for what comes by handing the processor to the other threads, not by spinning.
TEST(DpServerOneProcessorTest, AnswersAndBurstsArriveWholeAndInOrder) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  // The child takes the affinity of the thread that starts it.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  fixtures::TempDirectory work;
  const fixtures::ToolRun run = fixtures::RunInDirectory(
      work, "'" + self +
                "' --gtest_filter=DpServerTest.EachAnswerComesBackWholeBeforeTheNextMessageGoes:"
                "DpServerTest.SendsUnderALockTheHandlersAlsoTakeAllArrive:"
                "DpServerTest.ThreeClientsThousandMessagesEachArriveWholeAndInOrder:"
                "DpServerTest.TheHandlersAnswerCarriesTheAcknowledgementOfItsMessage:"
                "DpServerTest.AWaitingSenderRunsTheExchangeOnItsOwnThread:"
                "DpServerTest.TwoWaitingSendersAtOnceBothHaveTheirAnswers 2>&1");
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ] 6 tests"), std::string::npos) << run.output;
}

TEST_F(DpServerTest, NoHandlerRunsAfterCloseReturns) {
  Recorder serverLog, clientLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"close", 0));
  auto client = std::make_unique<DpClient>();
  ASSERT_EQ(ConnectClient(*client, clientLog, port, ConnectData("c")), S_OK);
  std::atomic<bool> stop{false};
  // Traffic in both directions while the host closes: loopbacks queued by another thread and
  // payloads from the client.
  std::thread traffic([&] {
    const uint8_t byte = 4;
    DPN_BUFFER_DESC buffer{1, &byte};
    DPNHANDLE handle;
    while (!stop) {
      server.SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
      client->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
    }
  });
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, 100));
  ASSERT_EQ(server.Close(0), S_OK);
  serverLog.MarkClosed();
  ASSERT_TRUE(clientLog.WaitForCount(DPN_MSGID_TERMINATE_SESSION, 1));
  ASSERT_EQ(client->Close(0), S_OK);
  clientLog.MarkClosed();
  stop = true;
  traffic.join();
  EXPECT_FALSE(serverLog.CalledAfterClose());
  EXPECT_FALSE(clientLog.CalledAfterClose());
  EXPECT_EQ(server.Close(0), S_OK);
}

TEST_F(DpServerTest, LocalHostAddressesAnswerTheirCountFirst) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"where", 0));
  uint32_t count = 0;
  ASSERT_EQ(server.GetLocalHostAddresses(nullptr, &count, 0), DPNERR_BUFFERTOOSMALL);
  ASSERT_EQ(count, 1u); // bound to 127.0.0.1
  DpAddress address;
  ASSERT_EQ(server.GetLocalHostAddresses(&address, &count, 0), S_OK);
  EXPECT_EQ(address.HostName(), "127.0.0.1");
  EXPECT_EQ(address.Port(), port);
}

} // namespace
} // namespace platform::net::test
