// The UDP relay of the network tests: the program's session joined through it with a password
// that no datagram holds, one peer per client on the host's side, and a lossy, slow link that
// the transport's guaranteed messages cross whole and in order.
#include "fixtures/sessiontest.h"
#include "fixtures/udprelay.h"
#include "platform/net/dpclient.h"
#include "platform/net/dpserver.h"
#include "platform/net/dpservice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace udprelay_tests {

using namespace net;
using namespace platform::net;
using fixtures::UdpRelay;
using fixtures::session::Locked;
using fixtures::session::WaitFor;

namespace {

std::string Utf16(const std::string& text) {
  std::string wide;
  for (const char c : text)
    wide += std::string{c, '\0'};
  return wide;
}

cRefPtr<DirectPlayClient> JoinThrough(uint16_t port, const std::string& name, const std::string& password,
                                      HRESULT* result) {
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  client->SetDeviceHost("127.0.0.1");
  EXPECT_EQ(client->Create(), S_OK);
  EXPECT_EQ(client->EnumerateHosts("127.0.0.1", port, nullptr, 0), DPNSUCCESS_PENDING);
  EXPECT_TRUE(WaitFor([&] { return !client->HostList().empty(); })) << "the enumeration passes the relay";
  client->CancelEnumeration();
  EXPECT_EQ(client->Connect(0, name, password), DPNSUCCESS_PENDING);
  EXPECT_TRUE(WaitFor([&] { return client->PollConnect(result); }));
  return client;
}

TEST(UdpRelay, TheSessionJoinsThroughItAndNoDatagramHoldsThePassword) {
  const std::string password = "Sesame42";
  cRefPtr<DirectPlayServer> host = AdoptRef(new DirectPlayServer);
  host->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(host->Host(0, BuildSessionString("Game", 0, 0), 16, "Boss", password), S_OK);
  UdpRelay relay({host->BoundPort(), 0, 0, 1, {password, Utf16(password)}});
  ASSERT_TRUE(relay.Running());

  HRESULT result = E_FAIL;
  cRefPtr<DirectPlayClient> ann = JoinThrough(relay.Port(), "Ann", password, &result);
  EXPECT_EQ(result, S_OK);
  cRefPtr<DirectPlayClient> bob = JoinThrough(relay.Port(), "Bob", password, &result);
  EXPECT_EQ(result, S_OK);
  cRefPtr<DirectPlayClient> eve = JoinThrough(relay.Port(), "Eve", "sesame42", &result);
  EXPECT_NE(result, S_OK) << "a wrong password is refused through the relay too";
  // One peer per client on the host's side.
  EXPECT_TRUE(WaitFor([&] { return Locked(*host, [&] { return host->ConnectedComputers.size() == 3; }); }));
  EXPECT_NE(ann->GetLocalComputerId(), bob->GetLocalComputerId());

  const UdpRelay::Counts counts = relay.Totals();
  // Every client address, its enumeration's included, has an upstream socket of its own.
  EXPECT_GE(counts.clients, 3u);
  EXPECT_GT(counts.fromClients, 0u);
  EXPECT_GT(counts.fromHost, 0u);
  EXPECT_EQ(counts.dropped, 0u);
  ASSERT_EQ(counts.watchedHits.size(), 2u);
  EXPECT_EQ(counts.watchedHits[0], 0u) << "the password as text";
  EXPECT_EQ(counts.watchedHits[1], 0u) << "the password in UTF-16LE";
}

// An ENet connect command as a peer opens its handshake with, in one datagram of its own.
std::vector<uint8_t> ForgedConnect(uint32_t connectId) {
  std::vector<uint8_t> bytes(sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect));
  ENetProtocolHeader header{};
  header.peerID = htons(static_cast<uint16_t>(static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID) | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
  header.sentTime = htons(1);
  ENetProtocolConnect connect{};
  connect.header.command = static_cast<uint8_t>(static_cast<int>(ENET_PROTOCOL_COMMAND_CONNECT) | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  connect.header.channelID = 0xFF;
  connect.header.reliableSequenceNumber = htons(1);
  connect.outgoingPeerID = htons(0);
  connect.incomingSessionID = connect.outgoingSessionID = 0xFF;
  connect.mtu = htonl(ENET_HOST_DEFAULT_MTU);
  connect.windowSize = htonl(ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
  connect.channelCount = htonl(2);
  connect.packetThrottleInterval = htonl(ENET_PEER_PACKET_THROTTLE_INTERVAL);
  connect.packetThrottleAcceleration = htonl(ENET_PEER_PACKET_THROTTLE_ACCELERATION);
  connect.packetThrottleDeceleration = htonl(ENET_PEER_PACKET_THROTTLE_DECELERATION);
  connect.connectID = htonl(connectId);
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, &connect, sizeof connect);
  return bytes;
}

// A flood of handshakes that are never finished, more than the host has slots, from one
// address (127.0.0.2, another address of the loopback than the players'): a player joins beside
// it at once, and again while it goes on.
TEST(UdpRelay, APlayerJoinsBesideAFloodOfForgedHandshakes) {
  cRefPtr<DirectPlayServer> host = AdoptRef(new DirectPlayServer);
  host->SetDeviceHost("127.0.0.1");
  ASSERT_EQ(host->Host(0, BuildSessionString("Game", 0, 0), 16, "Boss", "pw"), S_OK);
  const int flood = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(flood, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
  ASSERT_EQ(bind(flood, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(host->BoundPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint32_t connectId = 1;
  const auto send = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const std::vector<uint8_t> bytes = ForgedConnect(connectId++);
      sendto(flood, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  };
  send(64);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  HRESULT result = E_FAIL;
  cRefPtr<DirectPlayClient> ann = JoinThrough(host->BoundPort(), "Ann", "pw", &result);
  EXPECT_EQ(result, S_OK);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(4)) << "a join waits for the forged handshakes to time out";
  // The flood goes on, in bursts, while the next player joins.
  std::atomic<bool> flooding{true};
  std::thread more([&] {
    while (flooding) {
      send(16);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  cRefPtr<DirectPlayClient> bob = JoinThrough(host->BoundPort(), "Bob", "pw", &result);
  flooding = false;
  more.join();
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(WaitFor([&] { return Locked(*host, [&] { return host->ConnectedComputers.size() == 3; }); }));
  close(flood);
}

// The transport alone: a host that answers every message, a client that sends numbered ones.
struct Echo {
  DpServer server;
  DpClient client;
  std::mutex lock;
  std::vector<uint32_t> heard; // by the server, in order
  std::atomic<int> answers{0};
  std::atomic<bool> connected{false};
  std::atomic<DPNID> sender{0}; // the client, as the server knows it
  std::chrono::steady_clock::time_point firstAnswer;

  static HRESULT ServerHandler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<Echo*>(context);
    if (id != DPN_MSGID_RECEIVE)
      return S_OK;
    const auto* m = static_cast<DPNMSG_RECEIVE*>(message);
    uint32_t number = 0;
    std::memcpy(&number, m->pReceiveData, sizeof number);
    {
      std::lock_guard<std::mutex> hold(self->lock);
      self->heard.push_back(number);
    }
    self->sender = m->dpnidSender;
    DPN_BUFFER_DESC buffer{m->dwReceiveDataSize, m->pReceiveData};
    DPNHANDLE handle = 0;
    self->server.SendTo(m->dpnidSender, &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
    return S_OK;
  }
  static HRESULT ClientHandler(void* context, uint32_t id, void* message) {
    auto* self = static_cast<Echo*>(context);
    if (id == DPN_MSGID_CONNECT_COMPLETE)
      self->connected = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == S_OK;
    else if (id == DPN_MSGID_RECEIVE && self->answers++ == 0)
      self->firstAnswer = std::chrono::steady_clock::now();
    return S_OK;
  }
};

void Start(Echo& echo, UdpRelay::Link link, std::unique_ptr<UdpRelay>* relay) {
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER;
  desc.guidApplication = {0xBE4E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 12}};
  desc.dwMaxPlayers = 4;
  const DpAddress device = MakeAddress("127.0.0.1", 0);
  echo.server.Initialize(&echo, &Echo::ServerHandler, 0);
  ASSERT_EQ(echo.server.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), S_OK);
  link.hostPort = echo.server.GetPort();
  *relay = std::make_unique<UdpRelay>(link);
  ASSERT_TRUE((*relay)->Running());
  echo.client.Initialize(&echo, &Echo::ClientHandler, 0);
  const DpAddress host = MakeAddress("127.0.0.1", (*relay)->Port());
  DPNHANDLE handle = 0;
  echo.client.Connect(&desc, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
  ASSERT_TRUE(WaitFor([&] { return echo.connected.load(); }));
}

size_t Heard(Echo& echo) {
  std::lock_guard<std::mutex> hold(echo.lock);
  return echo.heard.size();
}

void SendNumbered(Echo& echo, uint32_t first, uint32_t count, bool fromServer) {
  for (uint32_t i = first; i < first + count; ++i) {
    uint8_t bytes[64] = {};
    std::memcpy(bytes, &i, sizeof i);
    DPN_BUFFER_DESC buffer{sizeof bytes, bytes};
    DPNHANDLE handle = 0;
    if (fromServer)
      echo.server.SendTo(echo.sender.load(), &buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
    else
      echo.client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
  }
}

// A side that closes right after its last guaranteed sends still delivers them over a lossy
// link: the last tick of a game is sent just before the program quits.
TEST(UdpRelay, WhatWasSentJustBeforeACloseStillArrives) {
  constexpr uint32_t kMessages = 200;
  {
    Echo echo;
    std::unique_ptr<UdpRelay> relay;
    Start(echo, {0, 150, 10, 3, {}}, &relay);
    SendNumbered(echo, 0, kMessages, false);
    echo.client.Close(0);
    EXPECT_TRUE(WaitFor([&] { return Heard(echo) == kMessages; }))
        << "the server heard " << Heard(echo) << " of the client's messages";
    echo.server.Close(0);
  }
  {
    Echo echo;
    std::unique_ptr<UdpRelay> relay;
    Start(echo, {0, 150, 10, 4, {}}, &relay);
    SendNumbered(echo, 0, 1, false);
    ASSERT_TRUE(WaitFor([&] { return echo.answers.load() == 1; }));
    SendNumbered(echo, 1, kMessages - 1, true);
    echo.server.Close(0);
    EXPECT_TRUE(WaitFor([&] { return echo.answers.load() == static_cast<int>(kMessages); }))
        << "the client heard " << echo.answers.load() << " of the server's messages";
    echo.client.Close(0);
  }
}

TEST(UdpRelay, LossAndDelayLeaveGuaranteedMessagesWholeAndInOrder) {
  Echo echo;
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER;
  desc.guidApplication = {0xBE4E, 1, 2, {3, 4, 5, 6, 7, 8, 9, 12}};
  desc.dwMaxPlayers = 4;
  const DpAddress device = MakeAddress("127.0.0.1", 0);
  echo.server.Initialize(&echo, &Echo::ServerHandler, 0);
  ASSERT_EQ(echo.server.Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0), S_OK);
  constexpr uint32_t kDelayMs = 20;
  UdpRelay relay({echo.server.GetPort(), 50, kDelayMs, 7, {}});
  ASSERT_TRUE(relay.Running());

  echo.client.Initialize(&echo, &Echo::ClientHandler, 0);
  const DpAddress host = MakeAddress("127.0.0.1", relay.Port());
  DPNHANDLE handle = 0;
  echo.client.Connect(&desc, &host, &device, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
  ASSERT_TRUE(WaitFor([&] { return echo.connected.load(); }));

  constexpr uint32_t kMessages = 300;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kMessages; ++i) {
    uint8_t bytes[64] = {};
    std::memcpy(bytes, &i, sizeof i);
    DPN_BUFFER_DESC buffer{sizeof bytes, bytes};
    echo.client.Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED);
  }
  ASSERT_TRUE(WaitFor([&] { return echo.answers.load() == static_cast<int>(kMessages); }))
      << echo.answers.load() << " answers";
  {
    std::lock_guard<std::mutex> hold(echo.lock);
    ASSERT_EQ(echo.heard.size(), kMessages);
    for (uint32_t i = 0; i < kMessages; ++i)
      ASSERT_EQ(echo.heard[i], i);
  }
  // A way there and back takes at least the two delays.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(echo.firstAnswer - start).count(), 2 * kDelayMs);
  const UdpRelay::Counts counts = relay.Totals();
  EXPECT_EQ(counts.clients, 1u);
  EXPECT_GT(counts.dropped, 0u) << counts.fromClients << " and " << counts.fromHost << " datagrams";
  echo.client.Close(0);
  echo.server.Close(0);
}

} // namespace

} // namespace udprelay_tests
