// The transports on 127.0.0.1: the join sequence on the wire, computer ids and refusals, the
// player list, ticks and relays, and the client's handler fed the layer's message records.
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/sessionmessages.h"
#include "utils/dbgsync.h"

#include "platform/net/dpclient.h"
#include "platform/net/dpserver.h"
#include "platform/net/dpservice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace directplayclient_tests {

using namespace net;
using namespace platform::net;

namespace {

// Deadline of every wait for something that must happen.
constexpr auto kDeadline = std::chrono::seconds(30);

// Waits until the condition holds, at most the deadline.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
  // The condition is tested before the deadline, so it runs at least once and a condition that
  // already holds passes even with a limit of zero. The helper takes no lock itself: a condition
  // that reads shared state must lock it.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    // The short sleep leaves the processor to the threads that deliver messages, at the cost of up
    // to about 2 ms of extra delay after the condition turns true.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs f with the session locked and returns its result by value: plain auto drops references, so
// guarded data is copied out before the lock goes. A pointer returned by f would still point into
// unguarded state.
template <typename F>
auto Locked(NetSession& session, F f) {
  // The mutex is recursive, so f may call session methods that take the same lock on the same
  // thread.
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  return f();
}

// A running server on a port of its own. Once the constructor returns without a failure, the
// host's own player exists, so tests can read its id and let clients join straight away.
struct Host {
  cRefPtr<DirectPlayServer> server;
  uint16_t port = 0;

  explicit Host(uint32_t maximumPlayers, const std::string& name = "Host") : server(new DirectPlayServer) {
    // The new object starts with one reference and the smart pointer adds another. Releasing the
    // first leaves the pointer as the owner, so that clearing it ends the session.
    server->Release();
    server->SetDeviceHost("127.0.0.1");
    // Port 0 lets the system pick a free one, so parallel runs do not collide; the real number is
    // read back from BoundPort below. The checks are EXPECT because gtest's ASSERT cannot return
    // from a constructor.
    EXPECT_EQ(server->Host(0, "Game", maximumPlayers, name, ""), S_OK);
    port = server->BoundPort();
    EXPECT_NE(port, 0);
    // The local player id is still 0 until the host's own player has been created, and later tests
    // compare packets with that id.
    EXPECT_TRUE(WaitFor([&] { return Locked(*server, [&] { return server->GetLocalPlayerId() != 0; }); }));
  }
};

// Gives a client that is created but knows no host yet. As in Host, the extra reference is
// released so that assigning null to the returned pointer destroys the client and leaves its
// session.
cRefPtr<DirectPlayClient> NewClient() {
  cRefPtr<DirectPlayClient> client(new DirectPlayClient);
  client->Release();
  client->SetDeviceHost("127.0.0.1");
  EXPECT_EQ(client->Create(), S_OK);
  return client;
}

// Finds the host at the port.
bool Enumerate(DirectPlayClient& client, uint16_t port) {
  // The call merely starts the search, hence the pending code; hosts turn up in the list later.
  // The search is not stopped here, Join cancels it after a host is found.
  EXPECT_EQ(client.EnumerateHosts("127.0.0.1", port, nullptr, 0), DPNSUCCESS_PENDING);
  return WaitFor([&] { return !client.HostList().empty(); });
}

// Connects to the first host found and answers the connect answer's code.
uint8_t Connect(DirectPlayClient& client, const std::string& name) {
  // Index 0 refers to the host list, so Enumerate must have succeeded first. The final HRESULT is
  // not judged here, because a refusal also completes the attempt: the answer code tells the two
  // apart.
  EXPECT_EQ(client.Connect(0, name, ""), DPNSUCCESS_PENDING);
  HRESULT result = S_OK;
  EXPECT_TRUE(WaitFor([&] { return client.PollConnect(&result); }));
  return Locked(client, [&] { return client.AnswerCode(); });
}

// Searches, stops the search and connects, expecting to be accepted. It returns as soon as the
// connect answer is in and does not ask for the player list, so tests that need the other
// computers known call RequestComputerList afterwards.
cRefPtr<DirectPlayClient> Join(Host& host, const std::string& name) {
  auto client = NewClient();
  EXPECT_TRUE(Enumerate(*client, host.port));
  client->CancelEnumeration();
  EXPECT_EQ(Connect(*client, name), kConnectAccepted);
  return client;
}

// A bare client of the layer that records every payload it receives.
struct Listener {
  DpClient client;
  std::mutex lock;
  // Kept in order of arrival, so an index stands for a step of the sequence: payload 0 is the
  // listener's own joined packet in the tests below.
  std::vector<std::vector<uint8_t>> payloads;
  // 1 stands for "no answer yet". Success is 0 and the layer's errors are other values, so Connect
  // can wait until the value is no longer 1.
  HRESULT connectResult = 1;
  std::vector<uint8_t> reply;

  // Static, since the layer takes a plain function pointer; the listener comes back through the
  // context. It can run on a different thread from the test, so one lock covers whatever it
  // writes.
  static HRESULT Handler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<Listener*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    if (id == DPN_MSGID_RECEIVE) {
      auto* m = static_cast<DPNMSG_RECEIVE*>(message);
      // The bytes are copied into the record, so it does not depend on the layer's buffer once the
      // handler has returned.
      self->payloads.emplace_back(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
    } else if (id == DPN_MSGID_CONNECT_COMPLETE) {
      auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
      const auto* bytes = static_cast<const uint8_t*>(m->pvApplicationReplyData);
      // The reply is stored before the result and under the same lock, so a test that has seen a
      // result can read the reply as well. With no reply data the vector simply becomes empty.
      self->reply.assign(bytes, bytes + m->dwApplicationReplyDataSize);
      self->connectResult = m->hResultCode;
    }
    return S_OK;
  }
  // Connects with raw connect data instead of going through DirectPlayClient, so a test controls
  // the exact bytes. A failing ASSERT leaves just this function, not the calling test, which
  // therefore checks Result itself.
  void Connect(uint16_t port, const std::vector<uint8_t>& connectData) {
    ASSERT_EQ(client.Initialize(this, &Handler, 0), S_OK);
    DPN_APPLICATION_DESC desc;
    desc.guidApplication = kApplicationGuid;
    const DpAddress hostAddress = MakeAddress("127.0.0.1", port);
    const DpAddress device = MakeAddress("127.0.0.1", 0);
    DPNHANDLE handle = 0;
    ASSERT_EQ(client.Connect(&desc, &hostAddress, &device, nullptr, nullptr, connectData.data(),
                             static_cast<uint32_t>(connectData.size()), nullptr, &handle, 0),
              DPNSUCCESS_PENDING);
    // The pending code above says nothing about the outcome. Waiting here means that Result and
    // reply are final when Connect returns without a failure.
    ASSERT_TRUE(WaitFor([&] { return Result() != 1; }));
  }
  HRESULT Result() {
    std::lock_guard<std::mutex> hold(lock);
    return connectResult;
  }
  int Count() {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(payloads.size());
  }
  // Returns a copy, so the caller can compare it while more payloads arrive. An index not yet
  // received throws, which is why the tests wait on Count first.
  std::vector<uint8_t> At(size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return payloads.at(i);
  }
  void Send(const std::vector<uint8_t>& bytes) {
    DPN_BUFFER_DESC buffer{static_cast<uint32_t>(bytes.size()), bytes.data()};
    DPNHANDLE handle = 0;
    ASSERT_EQ(client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
  }
};

// Turns the fixed-size arrays some packet builders return into vectors, so that they compare
// directly with recorded payloads and fit the handler helpers.
template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds a 16-byte tick packet: kind, computer id, and the tick in bytes 4 to 7, lowest byte
// first. Tick 500 (0x1F4) becomes F4 01 00 00. The remaining bytes hold the fill, which lets a
// test tell two messages for one tick apart.
std::vector<uint8_t> TickMessage(uint8_t computerId, uint32_t tick, uint8_t fill = 0) {
  std::vector<uint8_t> bytes(16, fill);
  bytes[0] = kPacketTick;
  bytes[1] = computerId;
  bytes[4] = static_cast<uint8_t>(tick);
  bytes[5] = static_cast<uint8_t>(tick >> 8);
  bytes[6] = static_cast<uint8_t>(tick >> 16);
  bytes[7] = static_cast<uint8_t>(tick >> 24);
  return bytes;
}

} // namespace

TEST(DirectPlayTransport, JoinSequenceOnTheWire) {
  Host host(4);
  const DPNID hostPlayer = Locked(*host.server, [&] { return host.server->GetLocalPlayerId(); });
  // The host's own computer is 0, named, and set its local player id.
  EXPECT_EQ(Locked(*host.server, [&] { return host.server->FindPlayer(0)->name; }), "Host");

  Listener raw;
  // Twenty letters occupy bytes 10 to 29 of the joined packet exactly, which puts the terminator
  // at byte 30, where it is checked below.
  const std::string name = "ABCDEFGHIJKLMNOPQRST";
  std::vector<uint8_t> connectData(name.begin(), name.end());
  // The connect data is the name with its closing zero, put together by hand so that the wire form
  // is checked apart from BuildConnectData.
  connectData.push_back(0);
  raw.Connect(host.port, connectData);
  EXPECT_EQ(raw.Result(), S_OK);
  // Two bytes: the accepting code, then the computer id given to the joiner, here the first one
  // after the host's 0.
  EXPECT_EQ(raw.reply, (std::vector<uint8_t>{1, 1}));
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 1; }));
  const std::vector<uint8_t> joined = raw.At(0);
  // The offsets are checked byte by byte before the parser is used. A builder and a parser that
  // shared the same wrong layout would otherwise agree with each other and pass.
  ASSERT_EQ(joined.size(), 32u);
  EXPECT_EQ(joined[0], 1);
  EXPECT_EQ(joined[8], 1);
  EXPECT_EQ(joined[9], 0);
  EXPECT_EQ(std::string(joined.begin() + 10, joined.begin() + 30), name);
  EXPECT_EQ(joined[30], 0);
  const auto record = ParsePlayerJoined(joined.data(), joined.size());
  ASSERT_TRUE(record);
  const DPNID rawPlayer = record->playerId;

  // The request is a single byte, the packet kind. The answer is expected as payload 1 and
  // compared whole, with the host listed before the joiner.
  raw.Send({kPacketPlayerListRequest});
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 2; }));
  const std::vector<uint8_t> list = raw.At(1);
  EXPECT_EQ(list, BuildPlayerList({{hostPlayer, 0, 0, "Host"}, {rawPlayer, 1, 0, name}}));

  // A second joiner: announced to the first, and its own record sets its local player id.
  auto second = Join(host, "Second");
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 3; }));
  const auto secondRecord = ParsePlayerJoined(raw.At(2).data(), raw.At(2).size());
  ASSERT_TRUE(secondRecord);
  EXPECT_EQ(secondRecord->computerId, 2);
  EXPECT_EQ(secondRecord->name, "Second");
  // The computer id came with the connect answer, so it is there at once. The player id comes with
  // the client's own joined packet, which may still be on its way, hence the wait that follows.
  EXPECT_EQ(Locked(*second, [&] { return second->GetLocalComputerId(); }), 2);
  EXPECT_TRUE(WaitFor([&] { return Locked(*second, [&] { return second->GetLocalPlayerId(); }) == secondRecord->playerId; }));

  // This call returns after the list has been taken in, so the three computers can be checked
  // without waiting.
  ASSERT_EQ(second->RequestComputerList(), S_OK);
  Locked(*second, [&] {
    EXPECT_EQ(second->ConnectedComputers.size(), 3u);
    EXPECT_EQ(second->FindPlayer(1)->name, name);
    EXPECT_EQ(second->FindComputer(hostPlayer)->computerId, 0);
    return 0;
  });

  // The second leaves: the first hears of it with its computer id and reason 1.
  second = nullptr;
  // Clearing the last reference to the client closed its connection; the packet that reports it is
  // the listener's fourth.
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 4; }));
  EXPECT_EQ(raw.At(3), Bytes(BuildPlayerLeft({secondRecord->playerId, 2, 1})));
  raw.client.Close(0);
}

TEST(DirectPlayTransport, ComputerIdsAndRefusals) {
  // The limit of 4 counts the host itself. Ids 1 to 3 are therefore left for joiners, and the
  // fourth client finds the session full.
  Host host(4);
  auto a = Join(host, "A");
  auto b = Join(host, "B");
  auto c = Join(host, "C");
  EXPECT_EQ(a->GetLocalComputerId(), 1);
  EXPECT_EQ(b->GetLocalComputerId(), 2);
  EXPECT_EQ(c->GetLocalComputerId(), 3);

  auto fourth = NewClient();
  ASSERT_TRUE(Enumerate(*fourth, host.port)); // a full session still answers
  EXPECT_EQ(Connect(*fourth, "D"), kConnectSessionFull);
  // After a refusal 0 means that no id was given. It is also the host's id, so the value must be
  // read together with the answer code.
  EXPECT_EQ(fourth->GetLocalComputerId(), 0);

  // A departed id comes back, smallest first.
  b = nullptr;
  // The server learns of the departure some time after the client is gone. Joining before id 2 is
  // back in the free set would be refused as full.
  ASSERT_TRUE(WaitFor([&] { return Locked(*host.server, [&] { return host.server->mFreeComputerIds.count(2) == 1; }); }));
  auto again = Join(host, "E");
  EXPECT_EQ(again->GetLocalComputerId(), 2);
  again = nullptr;
  ASSERT_TRUE(WaitFor([&] { return Locked(*host.server, [&] { return host.server->mFreeComputerIds.count(2) == 1; }); }));

  struct Case {
    uint8_t inProgress, locked, code;
  };
  // The third case sets both flags and expects the in-progress code, so a running game outranks a
  // locked one.
  for (const Case k : {Case{1, 0, kConnectInProgress}, Case{0, 1, kConnectLocked}, Case{1, 1, kConnectInProgress}}) {
    auto joiner = NewClient();
    // The host must be found before the flags are set, because a server with either flag set does
    // not answer the search.
    ASSERT_TRUE(Enumerate(*joiner, host.port));
    joiner->CancelEnumeration();
    Locked(*host.server, [&] {
      host.server->mGameInProgress = k.inProgress;
      host.server->mGameLocked = k.locked;
      return 0;
    });
    EXPECT_EQ(Connect(*joiner, "F"), k.code);
    EXPECT_EQ(joiner->GetLocalComputerId(), 0);
    // Clearing the flags again lets the next round's client find the host.
    Locked(*host.server, [&] {
      host.server->mGameInProgress = 0;
      host.server->mGameLocked = 0;
      return 0;
    });
  }
}

TEST(DirectPlayTransport, NoEnumerationAnswerWhileAGameRuns) {
  Host host(4);
  Locked(*host.server, [&] { return host.server->mGameInProgress = 1; });
  // Asked directly, the handler refuses to answer; the layer then sends nothing.
  DPNMSG_ENUM_HOSTS_QUERY query;
  // Calling the handler directly gives its verdict at once. Over the network the test could only
  // wait for an answer that does not come.
  EXPECT_EQ(DirectPlayServer::MessageHandler(host.server.Get(), DPN_MSGID_ENUM_HOSTS_QUERY, &query), DPNERR_SESSIONFULL);
  Locked(*host.server, [&] { return host.server->mGameInProgress = 0; });
  Locked(*host.server, [&] { return host.server->mGameLocked = 1; });
  EXPECT_EQ(DirectPlayServer::MessageHandler(host.server.Get(), DPN_MSGID_ENUM_HOSTS_QUERY, &query), DPNERR_SESSIONFULL);
  Locked(*host.server, [&] { return host.server->mGameLocked = 0; });
  // With both flags cleared the same query succeeds, which ties the two refusals above to the
  // flags.
  EXPECT_EQ(DirectPlayServer::MessageHandler(host.server.Get(), DPN_MSGID_ENUM_HOSTS_QUERY, &query), S_OK);
}

TEST(DirectPlayTransport, TicksAreStoredAndRelayedToTheOtherClients) {
  Host host(4);
  auto a = Join(host, "A");
  auto b = Join(host, "B");
  auto c = Join(host, "C");
  // A tick from a computer the receiver does not know is dropped. Clients that joined later have
  // not been told of earlier ones until they ask for the list, so each one asks first.
  for (auto* client : {a.Get(), b.Get(), c.Get()})
    ASSERT_EQ(client->RequestComputerList(), S_OK);

  const auto tick = TickMessage(1, 7, 0x11);
  ASSERT_EQ(a->Send(tick.data(), static_cast<uint32_t>(tick.size()), kSendTick), S_OK);
  // A forged one, filed under another computer's id, is neither stored nor relayed.
  const auto forged = TickMessage(2, 8);
  // The send itself still succeeds; the message is refused when the server compares its computer
  // id 2 with the sender, who is computer 1.
  ASSERT_EQ(a->Send(forged.data(), static_cast<uint32_t>(forged.size()), kSendTick), S_OK);
  // A later message for the same tick replaces the stored one.
  const auto later = TickMessage(1, 7, 0x22);
  ASSERT_EQ(a->Send(later.data(), static_cast<uint32_t>(later.size()), kSendTick), S_OK);

  // Answers byte 12 of the stored tick, which lies in the filled part, or -1 if the computer or
  // the tick is unknown. The return type is spelled out so that both returns give an int.
  auto storedFill = [](NetSession& session, int32_t computer, uint32_t t) {
    return Locked(session, [&]() -> int {
      NetComputer* c = session.FindPlayer(computer);
      if (c == nullptr || c->tickMessages.count(t) == 0)
        return -1;
      return c->tickMessages.at(t).data.at(12);
    });
  };
  // Waiting for the fill 0x22 also proves that the forged message had its chance: it was sent
  // before this one, so its absence below is not mere lateness.
  for (NetSession* session : {static_cast<NetSession*>(host.server.Get()), static_cast<NetSession*>(b.Get()),
                              static_cast<NetSession*>(c.Get())})
    EXPECT_TRUE(WaitFor([&] { return storedFill(*session, 1, 7) == 0x22; }));
  EXPECT_EQ(storedFill(*host.server, 2, 8), -1);

  // The host's session message goes to everyone and back through its own handler; as it
  // reaches the sender of the ticks after them, that sender has seen no relay of its own.
  const std::vector<uint8_t> message = {kPacketSessionMessage, 17, 0, 0};
  ASSERT_EQ(host.server->Send(message.data(), 4, kSendSession), S_OK);
  for (NetSession* session : {static_cast<NetSession*>(host.server.Get()), static_cast<NetSession*>(a.Get())})
    EXPECT_TRUE(WaitFor([&] { return Locked(*session, [&] { return session->mReceivedMessages.size() == 1; }); }));
  EXPECT_EQ(storedFill(*a, 1, 7), -1);
  EXPECT_EQ(storedFill(*b, 2, 8), -1);
  EXPECT_EQ(Locked(*host.server, [&] { return host.server->mReceivedMessages.front().data; }), message);

  // Check-point records go to the server and on to the other clients, not back.
  const std::vector<uint8_t> records = {kPacketSyncRecords, 255};
  // The two bytes are counted by each receiver in mSyncBytesReceived, so the value 2 means that
  // one copy arrived.
  ASSERT_EQ(a->Send(records.data(), 2, kSendSyncRecords), S_OK);
  for (NetSession* session : {static_cast<NetSession*>(host.server.Get()), static_cast<NetSession*>(b.Get()),
                              static_cast<NetSession*>(c.Get())})
    EXPECT_TRUE(WaitFor([&] { return Locked(*session, [&] { return session->mSyncBytesReceived == 2; }); }));
  // A second session message serves as a marker. The first is still queued at the client, so a
  // count of 2 shows that the marker has passed, and a relay sent earlier would have been counted
  // by then.
  ASSERT_EQ(host.server->Send(message.data(), 4, kSendSession), S_OK);
  EXPECT_TRUE(WaitFor([&] { return Locked(*a, [&] { return a->mReceivedMessages.size() == 2; }); }));
  EXPECT_EQ(Locked(*a, [&] { return a->mSyncBytesReceived; }), 0u);
}

namespace {

// The message points into the given vector without copying it, so the vector must live until the
// handler has returned.
DPNMSG_RECEIVE Receive(const std::vector<uint8_t>& bytes, DPNID sender) {
  DPNMSG_RECEIVE receive;
  receive.dpnidSender = sender;
  receive.pReceiveData = bytes.data();
  receive.dwReceiveDataSize = static_cast<uint32_t>(bytes.size());
  return receive;
}

// The bytes as the client's message handler gets them from the host (computer 0x10001).
void ReceiveFromHost(DirectPlayClient& client, const std::vector<uint8_t>& bytes) {
  // The handler runs on the calling thread, so its effects can be checked right after the call,
  // without waiting.
  auto receive = Receive(bytes, 0x10001);
  DirectPlayClient::MessageHandler(&client, DPN_MSGID_RECEIVE, &receive);
}

} // namespace

TEST(DirectPlayTransport, ServerIgnoresWhatOnlyItSends) {
  Host host(4);
  auto a = Join(host, "A");
  // The list answer follows the client's own joined packet, so the local player id read next has
  // already been set.
  ASSERT_EQ(a->RequestComputerList(), S_OK);
  const DPNID player = a->GetLocalPlayerId();
  // Takes the sizes of the server's four stores under one lock, so the numbers belong to the same
  // moment.
  auto snapshot = [&] {
    return Locked(*host.server, [&] {
      return std::make_tuple(host.server->mComputersByPlayer.size(), host.server->ConnectedComputers.size(),
                             host.server->mEvents.size(), host.server->mReceivedMessages.size());
    });
  };
  const auto before = snapshot();
  // The left packet names a player who really is connected, so obeying it would change the counts.
  // The last three begin with a byte that is no packet kind the server acts on.
  const std::vector<std::vector<uint8_t>> packets = {
      Bytes(BuildPlayerJoined({0x5000, 9, 0, "X"})),
      Bytes(BuildPlayerLeft({player, 1, 1})),
      BuildPlayerList({{0x6000, 5, 0, "Y"}}),
      {0, 1, 2},
      {8, 1, 2},
      {255},
  };
  for (const auto& bytes : packets) {
    auto receive = Receive(bytes, player);
    // The sender is a real player, so the packets cannot be passed over merely because their
    // sender is unknown.
    DirectPlayServer::MessageHandler(host.server.Get(), DPN_MSGID_RECEIVE, &receive);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST(DirectPlayClientHandler, HostRecordsAndConnectAnswers) {
  auto client = NewClient();
  DPN_APPLICATION_DESC desc;
  // The instance id is what tells hosts apart: a repeated answer with the same id updates the one
  // record, and a changed first field further down adds a second.
  desc.guidInstance = {1, 2, 3, {4}};
  desc.dwMaxPlayers = 8;
  desc.dwCurrentPlayers = 2;
  desc.dwFlags = DPNSESSION_REQUIREPASSWORD;
  const std::u16string name = u"L\u00e1bby";
  // The description holds a pointer to the text, so the string has to outlive the handler calls.
  desc.pwszSessionName = name.c_str();
  const DpAddress sender = MakeAddress("127.0.0.1", 4000);
  DPNMSG_ENUM_HOSTS_RESPONSE response;
  response.pApplicationDescription = &desc;
  response.pAddressSender = &sender;
  response.dwRoundTripLatencyMS = 12;
  DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_ENUM_HOSTS_RESPONSE, &response);
  DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_ENUM_HOSTS_RESPONSE, &response);
  auto hosts = client->HostList();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0]->sessionName, "L\xE1" "bby"); // code page 1250
  EXPECT_EQ(hosts[0]->maxPlayers, 8u);
  EXPECT_EQ(hosts[0]->currentPlayers, 2u);
  EXPECT_EQ(hosts[0]->passwordRequired, 1);
  EXPECT_EQ(hosts[0]->latency, 12u);
  EXPECT_EQ(hosts[0]->hostAddress.Port(), 4000);
  // Asking clears the mark, which is why the second question, with nothing new in between, answers
  // false.
  EXPECT_TRUE(client->HasEnumerationNews());
  EXPECT_FALSE(client->HasEnumerationNews());
  desc.guidInstance.Data1 = 9;
  DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_ENUM_HOSTS_RESPONSE, &response);
  EXPECT_EQ(client->HostList().size(), 2u);
  // Two hosts are known by now, so indexes 0 and 1 are valid and 2 is the first beyond the list.
  EXPECT_EQ(client->Connect(2, "me", ""), E_INVALIDARG);

  struct Case {
    HRESULT result;
    std::vector<uint8_t> reply;
    uint8_t code, id;
  };
  // A well-formed two-byte reply decides the code, even against the HRESULT: full with {4, 0}
  // reads as locked. Without one the HRESULT is translated, so the three-byte reply falls back to
  // full. An acceptance also needs an id from 1 to 15.
  const Case cases[] = {
      {DPNERR_SESSIONFULL, {}, kConnectSessionFull, 0},
      {DPNERR_HOSTREJECTEDCONNECTION, {}, kConnectSessionFull, 0},
      {DPNERR_NOCONNECTION, {}, kConnectNone, 0},
      {DPNERR_SESSIONFULL, {4, 0}, kConnectLocked, 0},
      {DPNERR_SESSIONFULL, {2, 0, 0}, kConnectSessionFull, 0}, // not a connect answer
      {S_OK, {1, 5}, kConnectAccepted, 5},
      {S_OK, {1, 0}, kConnectNone, 0},  // an acceptance without a client's id
      {S_OK, {1, 16}, kConnectNone, 0}, // an id beyond the 16 computers
  };
  for (const Case& k : cases) {
    DPNMSG_CONNECT_COMPLETE complete;
    complete.hResultCode = k.result;
    complete.pvApplicationReplyData = k.reply.empty() ? nullptr : k.reply.data();
    complete.dwApplicationReplyDataSize = static_cast<uint32_t>(k.reply.size());
    DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_CONNECT_COMPLETE, &complete);
    // Starts at a value that no case uses, so the comparison below proves that PollConnect wrote
    // the result.
    HRESULT result = 1;
    EXPECT_TRUE(client->PollConnect(&result));
    // The layer's result is passed on unchanged. It can be S_OK while the answer code says there
    // is no connection, so a caller has to look at both.
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(client->AnswerCode(), k.code) << std::hex << k.result;
    // The cases after the accepted one expect 0 again, which shows that the id 5 is not carried
    // over from an earlier attempt.
    EXPECT_EQ(client->GetLocalComputerId(), k.id) << std::hex << k.result;
  }
}

TEST(DirectPlayClientHandler, PlayerListForgetsUnlistedComputersSilently) {
  auto client = NewClient();
  auto feed = [&](const std::vector<uint8_t>& bytes) {
    auto receive = Receive(bytes, 0x10001);
    DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_RECEIVE, &receive);
  };
  auto joined = [](const PlayerRecord& r) {
    auto b = BuildPlayerJoined(r);
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  feed(joined({0x10001, 0, 0, "Host"}));
  feed(joined({0x10002, 1, 0, "Gone"}));
  feed(joined({0x10003, 2, 0, "Stay"}));
  // Of the five packets fed, this one and the next are rejected, which leaves three computers and
  // three joined events.
  feed(joined({0x10009, 16, 0, "Bad"})); // computer id beyond 15
  feed({kPacketPlayerJoined, 0, 0});     // short
  EXPECT_EQ(client->mEvents.size(), 3u);
  feed(joined({0x10003, 2, 5, "Stay"})); // known: only its state changes
  EXPECT_EQ(client->FindPlayer(2)->state, 5u);
  EXPECT_EQ(client->mEvents.size(), 3u);

  // The list leaves out 0x10002, so the client removes that computer from both of its indexes, by
  // player and by computer.
  feed(BuildPlayerList({{0x10001, 0, 0, "Host"}, {0x10003, 2, 5, "Stay"}}));
  EXPECT_EQ(client->mComputersByPlayer.size(), 2u);
  EXPECT_EQ(client->ConnectedComputers.size(), 2u);
  EXPECT_EQ(client->FindPlayer(1), nullptr);
  EXPECT_EQ(client->mEvents.size(), 3u); // no left event for the forgotten computer

  // A left packet for an unknown player changes nothing; for a known one it raises the event.
  feed(Bytes(BuildPlayerLeft({0x7777, 0, 1})));
  // The packet named computer 0, which exists, but an unknown player. Nothing was removed, so the
  // player id decides and not the computer id.
  EXPECT_EQ(client->mEvents.size(), 3u);
  feed(Bytes(BuildPlayerLeft({0x10003, 2, 2})));
  ASSERT_EQ(client->mEvents.size(), 4u);
  EXPECT_EQ(client->mEvents.back().kind, kNetEventLeft);
  // The event carries its own copy of the name, because the computer's record is already gone when
  // the event is read.
  EXPECT_EQ(client->mEvents.back().name, "Stay");
  EXPECT_EQ(client->mEvents.back().reason, 2u);
  EXPECT_EQ(client->FindPlayer(2), nullptr);

  // Category 5, 0 and above 7 are nothing on a client.
  const size_t messages = client->mReceivedMessages.size();
  feed({kPacketPlayerListRequest});
  feed({0});
  feed({9, 9});
  EXPECT_EQ(client->mReceivedMessages.size(), messages);
  // Of the two computers the list left, one departed, so the host alone remains.
  EXPECT_EQ(client->mComputersByPlayer.size(), 1u);
}

TEST(DirectPlayClientHandler, TickStoreIsBoundedPerComputer) {
  auto client = NewClient();
  const auto receiveBytes = [&](const std::vector<uint8_t>& bytes) { ReceiveFromHost(*client, bytes); };
  auto joined = BuildPlayerJoined({0x10001, 0, 0, "Host"});
  receiveBytes(std::vector<uint8_t>(joined.begin(), joined.end()));
  receiveBytes(TickMessage(3, 1)); // an unknown computer's ticks are dropped
  EXPECT_EQ(client->FindPlayer(3), nullptr);
  // A hundred ticks with none taken out overfill the store, which stops at its limit. The check
  // relies on kMaxStoredTicks being at most 100.
  for (uint32_t t = 0; t < 100; ++t)
    receiveBytes(TickMessage(0, t));
  EXPECT_EQ(client->FindPlayer(0)->tickMessages.size(), NetComputer::kMaxStoredTicks);
  std::vector<uint8_t> shortTick = TickMessage(0, 500);
  // At 11 bytes the kind, the computer id and the tick in bytes 4 to 7 are still complete, yet the
  // message is not stored.
  shortTick.resize(11);
  receiveBytes(shortTick);
  EXPECT_EQ(client->FindPlayer(0)->tickMessages.count(500), 0u);
}

// A session outlives its game: the ticks the last game left behind (the host's last ones, which
// no step took) are forgotten when the next game's start arrives, so that its steps, which count
// from 0 again, wait for the new game's messages; what follows the start is the new game's.
TEST(DirectPlayClientHandler, TheStartOfAGameForgetsTheTicksOfTheGameBefore) {
  auto client = NewClient();
  const auto receiveBytes = [&](const std::vector<uint8_t>& bytes) { ReceiveFromHost(*client, bytes); };
  auto joined = BuildPlayerJoined({0x10001, 0, 0, "Host"});
  receiveBytes(std::vector<uint8_t>(joined.begin(), joined.end()));
  receiveBytes(TickMessage(0, 1499));
  receiveBytes(TickMessage(0, 1500));
  // Another session message changes nothing.
  std::vector<uint8_t> other(276, 0);
  // Byte 0 is the packet kind and byte 1 the subtype. The start message below is a copy that
  // differs in the subtype alone, so the subtype is what clears the ticks.
  other[0] = kPacketSessionMessage;
  other[1] = kSessionSlotTable;
  receiveBytes(other);
  EXPECT_EQ(client->FindPlayer(0)->tickMessages.size(), 2u);
  std::vector<uint8_t> start = other;
  start[1] = kSessionStartGame;
  receiveBytes(start);
  // Arrives after the start, so it must be kept: the clearing happens when the start is received,
  // not later when the message is dispatched.
  receiveBytes(TickMessage(0, 0));
  const auto& ticks = client->FindPlayer(0)->tickMessages;
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks.count(0), 1u);
  // Both session messages are still queued. Forgetting the ticks does not use up the start
  // message, which the dispatcher has yet to handle.
  EXPECT_EQ(client->mReceivedMessages.size(), 2u);
}

TEST(DirectPlayClientHandler, PlayerListWaitEndsWithTheSession) {
  // A host of the bare layer that accepts but never answers the request for the list.
  DpServer bare;
  struct Admit {
    static HRESULT Handler(void*, uint32_t id, void* message) {
      if (id == DPN_MSGID_INDICATE_CONNECT) {
        // Static, so the reply bytes still exist when the layer reads them after the handler has
        // returned. They mean accepted, with computer id 1.
        static uint8_t reply[2] = {1, 1};
        auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
        m->pvReplyData = reply;
        m->dwReplyDataSize = 2;
      }
      return S_OK;
    }
  };
  ASSERT_EQ(bare.Initialize(nullptr, &Admit::Handler, 0), S_OK);
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER;
  desc.guidApplication = kApplicationGuid;
  const std::u16string name = u"Bare";
  desc.pwszSessionName = name.c_str();
  const DpAddress device = MakeAddress("127.0.0.1", 0);
  ASSERT_EQ(bare.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), S_OK);

  auto client = NewClient();
  ASSERT_TRUE(Enumerate(*client, bare.GetPort()));
  client->CancelEnumeration();
  ASSERT_EQ(Connect(*client, "Me"), kConnectAccepted);
  // A short wait keeps the first half quick: no list comes, and the request gives up with
  // DPNERR_NOCONNECTION while the session is still up.
  client->mPlayerListWaitMs = 300;
  EXPECT_EQ(client->RequestComputerList(), DPNERR_NOCONNECTION);

  // The long wait leaves ample time for the session to end first, so the second request runs into
  // the closing and not into the timeout.
  client->mPlayerListWaitMs = 30000;
  HRESULT result = S_OK;
  std::thread waiter([&] { result = client->RequestComputerList(); });
  bare.Close(0);
  // The result is written by the other thread; joining it first makes the read below sound without
  // a lock.
  waiter.join();
  // Whether the end came before the request was sent or while it waited, the request fails.
  EXPECT_TRUE(Failed(result));
  EXPECT_TRUE(Locked(*client, [&] { return client->SessionLost(); }));
}

TEST(DirectPlayTransport, CheckPointsLeaveThroughTheLiveSession) {
  Host host(4);
  auto a = Join(host, "A");
  ASSERT_EQ(a->RequestComputerList(), S_OK);
  // The check-point code sends through this global, so it is pointed at the server for the test
  // and cleared afterwards, dropping the reference to the host.
  gNetSession = host.server.Get();
  // Records left in the buffer by earlier code would be sent along and spoil the exact count of 2
  // bytes.
  EmptySyncNetBuffer();
  AppendSyncRecordToNet(nullptr, 0); // {7, 255} to every player but the host's own
  EXPECT_TRUE(WaitFor([&] { return Locked(*a, [&] { return a->mSyncBytesReceived == 2; }); }));
  gNetSession = nullptr;
  EXPECT_EQ(Locked(*host.server, [&] { return host.server->mSyncBytesReceived; }), 0u);
}

// With a limit of 3 the ids are 0 for the host, 1 for the listener and 2, which stays free. The
// free set must still be exactly {2} after the strange departure.
TEST(DirectPlayTransport, AnUnknownPlayersDepartureFreesNoId) {
  Host host(3);
  Listener raw;
  raw.Connect(host.port, Bytes(BuildConnectData("Raw")));
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 1; }));
  // The layer reports a player the server never created: it is announced with computer id 0,
  // and no id (above all not the host's 0) enters the free set.
  DPNMSG_DESTROY_PLAYER destroy;
  destroy.dpnidPlayer = 0x00ABCDEFu;
  destroy.dwReason = DPNDESTROYPLAYERREASON_CONNECTIONLOST;
  DirectPlayServer::MessageHandler(host.server.Get(), DPN_MSGID_DESTROY_PLAYER, &destroy);
  EXPECT_EQ(Locked(*host.server, [&] { return host.server->mFreeComputerIds; }), (std::set<uint8_t>{2}));
  ASSERT_TRUE(WaitFor([&] { return raw.Count() >= 2; }));
  // The lost connection is passed on as reason 2, whereas the voluntary departure in the join test
  // was reported as 1.
  EXPECT_EQ(raw.At(1), Bytes(BuildPlayerLeft({0x00ABCDEFu, 0, 2})));
  raw.client.Close(0);
}

} // namespace directplayclient_tests
