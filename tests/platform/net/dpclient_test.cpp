// The client transport: LAN enumeration against a host and against hand-made datagrams, its
// repetition and cancelling, the broadcast targets, and connections that find nobody.
#include "nettest.h"

#include "platform/net/dpframe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::net::test {
namespace {

// A plain UDP socket on 127.0.0.1 of the test's own.
class UdpSocket {
public:
  // Binding to port 0 lets the system choose a free port, and getsockname then reads back which
  // one it was. Tests can thus run side by side without agreeing on port numbers.
  UdpSocket() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    port = ntohs(local.sin_port);
  }
  ~UdpSocket() { close(fd); }
  void SendTo(uint16_t to, const std::vector<uint8_t>& bytes) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(to);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
  // The next datagram and its sender's port, within the deadline.
  bool Receive(std::vector<uint8_t>& bytes, uint16_t& from, uint32_t timeoutMs = kDeadlineMs) {
    // poll answers 0 at the deadline and -1 on an error; both count as nothing received.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeoutMs)) != 1)
      return false;
    // The buffer is larger than a UDP datagram can be, so recvfrom never cuts one short. It is
    // shrunk to the received length afterwards, which the length checks of the readers depend on.
    bytes.resize(65536);
    sockaddr_in sender{};
    socklen_t size = sizeof sender;
    const ssize_t got = recvfrom(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
    if (got < 0)
      return false;
    bytes.resize(static_cast<size_t>(got));
    from = ntohs(sender.sin_port);
    return true;
  }
  int fd = -1;
  uint16_t port = 0;
};

class DpClientTest : public testing::Test {
protected:
  // A generous limit, so that a slow machine does not fail a connection that would succeed. It is
  // set afresh for each test because one of them shortens it, and TearDown removes it from the
  // environment of whatever runs next.
  void SetUp() override { setenv("MOK_NET_CONNECT_MS", "30000", 1); }
  void TearDown() override { unsetenv("MOK_NET_CONNECT_MS"); }

  // Starts an enumeration that has no time limit of its own and runs until it is cancelled or the
  // client goes away. The call returns at once with DPNSUCCESS_PENDING; responses reach the
  // recorder later, so the recorder must outlive the client. The handle is what
  // CancelAsyncOperation needs.
  DPNHANDLE Enumerate(DpClient& client, Recorder& log, const DpAddress* host, void* userContext,
                      const GUID& application = kTestApplication) {
    EXPECT_EQ(client.Initialize(&log, &Recorder::Handler, 0), S_OK);
    DPN_APPLICATION_DESC desc;
    desc.guidApplication = application;
    const DpAddress device = LocalAddress(0);
    DPNHANDLE handle = 0;
    EXPECT_EQ(client.EnumHosts(&desc, host, &device, nullptr, 0, 0, 0, INFINITE, userContext, &handle, 0),
              DPNSUCCESS_PENDING);
    EXPECT_NE(handle, 0u);
    return handle;
  }
};

TEST_F(DpClientTest, EnumerationResponseDescribesTheSessionAndRepeatsUntilCancelled) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"Sál 1", 8, u"pw"));
  Recorder joinedLog;
  DpClient joined;
  ASSERT_EQ(ConnectClient(joined, joinedLog, port, ConnectData("j"), u"pw"), S_OK);
  // The host is a player too, so two creations mean that the joiner has been admitted. Without
  // this wait the response could still report one current player.
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));

  Recorder log;
  DpClient client;
  int userContext = 0;
  const DpAddress host = LocalAddress(port);
  // Taken before the first query can leave, so time measured from here is never shorter than the
  // real interval. The latency and retry checks below rely on that.
  const uint32_t start = NowMs();
  const DPNHANDLE handle = Enumerate(client, log, &host, &userContext);
  ASSERT_TRUE(log.WaitForCount(DPN_MSGID_ENUM_HOSTS_RESPONSE, 2));
  const std::vector<Seen> seen = log.Snapshot();
  const Seen& first = seen[0];
  ASSERT_EQ(first.id, DPN_MSGID_ENUM_HOSTS_RESPONSE);
  EXPECT_EQ(first.sessionName, u"Sál 1");
  EXPECT_EQ(first.desc.dwMaxPlayers, 8u);
  EXPECT_EQ(first.desc.dwCurrentPlayers, 2u);
  EXPECT_EQ(first.desc.dwFlags & DPNSESSION_REQUIREPASSWORD, DPNSESSION_REQUIREPASSWORD);
  EXPECT_EQ(first.desc.guidApplication, kTestApplication);
  EXPECT_FALSE(first.desc.guidInstance == GUID{});
  EXPECT_EQ(first.senderHost, "127.0.0.1");
  EXPECT_EQ(first.senderPort, port);
  EXPECT_EQ(first.context, &userContext);
  // The reported round trip cannot be longer than the time since before the query was sent.
  EXPECT_LE(first.latency, first.atMs - start);
  // The same instance again, from the second query, which leaves 1500 ms after the first.
  ASSERT_EQ(seen[1].id, DPN_MSGID_ENUM_HOSTS_RESPONSE);
  // The instance identifies the running session, so a client can tell a repeated response from a
  // second host.
  EXPECT_EQ(seen[1].desc.guidInstance, first.desc.guidInstance);
  EXPECT_GE(seen[1].atMs - start, kDefaultEnumRetryMs);
  EXPECT_GE(serverLog.Count(DPN_MSGID_ENUM_HOSTS_QUERY), 2u);

  // Cancelling ends the operation in two steps: this call accepts the request, then the completion
  // message arrives with DPNERR_USERCANCEL and the context given at the start.
  ASSERT_EQ(client.CancelAsyncOperation(handle, 0), S_OK);
  ASSERT_TRUE(log.WaitForCount(DPN_MSGID_ASYNC_OP_COMPLETE, 1));
  const Seen done = log.Snapshot().back();
  EXPECT_EQ(done.id, DPN_MSGID_ASYNC_OP_COMPLETE);
  EXPECT_EQ(done.result, DPNERR_USERCANCEL);
  EXPECT_EQ(done.context, &userContext);
  // Counted after the completion, so a response that arrived just before the cancelling is not
  // taken for a late one.
  const size_t responses = log.Count(DPN_MSGID_ENUM_HOSTS_RESPONSE);
  // Two more retry intervals: a running enumeration would have asked again by then.
  EXPECT_FALSE(log.WaitForCount(DPN_MSGID_ENUM_HOSTS_RESPONSE, responses + 1, 2 * kDefaultEnumRetryMs + 500));
  // The completion ends the life of the handle; a second cancel finds no such operation.
  EXPECT_EQ(client.CancelAsyncOperation(handle, 0), DPNERR_INVALIDHANDLE);
}

TEST_F(DpClientTest, WithoutAHostNameTheQueriesGoToTheBroadcastTargets) {
  Recorder serverLog;
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"lan", 4));
  Recorder log;
  DpClient client;
  EXPECT_EQ(client.BroadcastTargets(), (std::vector<std::string>{"255.255.255.255", "127.255.255.255"}));
  // The host here listens on 127.0.0.1 only, which no broadcast reaches.
  client.SetBroadcastTargets({"127.0.0.1"});
  // An address with a port but no host name selects the broadcast path, with the port used for
  // each target. The single target set above turns that into a query to loopback.
  DpAddress portOnly;
  portOnly.SetSP(CLSID_DP8SP_TCPIP);
  portOnly.SetPort(port);
  Enumerate(client, log, &portOnly, nullptr);
  ASSERT_TRUE(log.WaitForCount(DPN_MSGID_ENUM_HOSTS_RESPONSE, 1));
  EXPECT_EQ(log.First(DPN_MSGID_ENUM_HOSTS_RESPONSE).sessionName, u"lan");
  EXPECT_EQ(log.First(DPN_MSGID_ENUM_HOSTS_RESPONSE).senderPort, port);
}

TEST_F(DpClientTest, HostAnswersOnlyValidQueriesItsHandlerAccepts) {
  Recorder serverLog;
  int queries = 0;
  // The handler is asked for queries that passed the checks on format and application. The first
  // of those carries nonce 1, and refusing it must leave the asker without any response.
  serverLog.answer = [&](uint32_t id, void*) -> HRESULT {
    // The first query the handler sees is refused, as a session in progress does.
    if (id == DPN_MSGID_ENUM_HOSTS_QUERY && ++queries == 1)
      return DPNERR_SESSIONFULL;
    return S_OK;
  };
  DpServer server;
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"q", 4));
  UdpSocket asker;
  auto query = [](const GUID& application, uint32_t nonce) {
    return WriteEnumQuery(EnumQuery{application, nonce, 0});
  };
  std::vector<uint8_t> wrongVersion = query(kTestApplication, 3);
  // Byte 4 is the version, right after the four letters of the mark.
  wrongVersion[4] = 2;
  std::vector<uint8_t> wrongLength = query(kTestApplication, 4);
  wrongLength.push_back(0);
  // All of these go from one socket to one socket over loopback, so they queue in the order sent.
  // The valid query comes last: by the time its answer arrives, an answer to an earlier one would
  // already have been received in its place.
  asker.SendTo(port, query(kTestApplication, 1));          // refused by the handler
  asker.SendTo(port, query(GUID{0x55, 0, 0, {0}}, 2));     // another application
  asker.SendTo(port, wrongVersion);
  asker.SendTo(port, wrongLength);
  asker.SendTo(port, {'M', 'O', 'K', 'Q'});
  asker.SendTo(port, {'h', 'e', 'l', 'l', 'o'});            // neither enumeration nor ENet
  asker.SendTo(port, WriteEnumResponse(EnumResponse{}));   // a response sent to a host
  asker.SendTo(port, query(kTestApplication, 5));          // answered
  std::vector<uint8_t> bytes;
  uint16_t from = 0;
  ASSERT_TRUE(asker.Receive(bytes, from));
  EnumResponse response;
  ASSERT_TRUE(ReadEnumResponse(bytes.data(), bytes.size(), response));
  // The nonce tells which query was answered. Any value other than 5 here would mean that one of
  // the earlier datagrams had drawn a response.
  EXPECT_EQ(response.nonce, 5u);
  EXPECT_EQ(from, port);
  // Nonces 1 and 5 both reached the handler, so the first was refused there and not dropped before
  // it.
  EXPECT_GE(serverLog.Count(DPN_MSGID_ENUM_HOSTS_QUERY), 2u);
  // The host still admits joiners after the junk.
  Recorder log;
  DpClient client;
  EXPECT_EQ(ConnectClient(client, log, port, ConnectData("after")), S_OK);
}

TEST_F(DpClientTest, ClientTakesOnlyResponsesToItsOwnQueries) {
  UdpSocket fakeHost;
  Recorder log;
  DpClient client;
  const DpAddress host = LocalAddress(fakeHost.port);
  Enumerate(client, log, &host, nullptr);
  std::vector<uint8_t> bytes;
  uint16_t from = 0;
  // The fake host has to wait for a real query first: it supplies both the port to answer and the
  // nonce a response must echo.
  ASSERT_TRUE(fakeHost.Receive(bytes, from));
  EnumQuery query;
  ASSERT_TRUE(ReadEnumQuery(bytes.data(), bytes.size(), query));
  EXPECT_EQ(query.application, kTestApplication);
  EnumResponse response;
  response.application = kTestApplication;
  response.nonce = query.nonce;
  response.instance = GUID{1, 2, 3, {4}};
  response.sessionName = u"good";
  EnumResponse otherApplication = response;
  otherApplication.application = GUID{0x77, 0, 0, {0}};
  otherApplication.sessionName = u"other application";
  EnumResponse otherNonce = response;
  // Flipping the lowest bit gives a different nonce whatever the client drew, where a fixed number
  // might happen to match.
  otherNonce.nonce ^= 1;
  otherNonce.sessionName = u"stale";
  std::vector<uint8_t> truncated = WriteEnumResponse(response);
  truncated.pop_back();
  // The three bad responses go ahead of the good one. Once the good one is recorded the others
  // have been handled too, so a log with exactly one entry proves that they were dropped.
  fakeHost.SendTo(from, WriteEnumResponse(otherApplication));
  fakeHost.SendTo(from, WriteEnumResponse(otherNonce));
  fakeHost.SendTo(from, truncated);
  fakeHost.SendTo(from, WriteEnumResponse(response));
  ASSERT_TRUE(log.WaitForCount(DPN_MSGID_ENUM_HOSTS_RESPONSE, 1));
  const std::vector<Seen> seen = log.Snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sessionName, u"good");
}

TEST_F(DpClientTest, NothingListeningEndsTheConnectionWithNoConnection) {
  uint16_t port;
  {
    // The destructor at the end of this block closes the socket, which leaves a port number with
    // no listener behind it.
    UdpSocket probe; // a port that was free a moment ago, and nobody's now
    port = probe.port;
  }
  // Replaces the 30 seconds of SetUp, since this attempt has to run into its time-out for the test
  // to end.
  setenv("MOK_NET_CONNECT_MS", "1000", 1);
  Recorder log;
  DpClient client;
  const uint32_t start = NowMs();
  EXPECT_EQ(ConnectClient(client, log, port, ConnectData("alone")), DPNERR_NOCONNECTION);
  const Seen done = log.First(DPN_MSGID_CONNECT_COMPLETE);
  // The attempt lasts its full second before it gives up, and the completion carries no reply data
  // because no host ever answered.
  EXPECT_GE(done.atMs - start, 1000u);
  EXPECT_TRUE(done.data.empty());
  DpAddress server;
  EXPECT_EQ(client.GetServerAddress(&server, 0), DPNERR_NOCONNECTION);
}

TEST_F(DpClientTest, ConnectedClientKnowsTheServerAddressAndRefusesBadSends) {
  Recorder serverLog, log;
  DpServer server;
  // A player limit of 0 does not mean a full session: the client below is admitted.
  const uint16_t port = StartServer(server, serverLog, HostDesc(u"s", 0));
  DpClient client;
  ASSERT_EQ(ConnectClient(client, log, port, ConnectData("c")), S_OK);
  DpAddress address;
  ASSERT_EQ(client.GetServerAddress(&address, 0), S_OK);
  EXPECT_EQ(address.HostName(), "127.0.0.1");
  EXPECT_EQ(address.Port(), port);
  const DpAddress host = LocalAddress(port);
  DPN_APPLICATION_DESC desc;
  desc.guidApplication = kTestApplication;
  DPNHANDLE handle;
  // A connected client refuses a second Connect at once, without touching the existing connection;
  // the sends below still work over it.
  EXPECT_EQ(client.Connect(&desc, &host, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0),
            DPNERR_ALREADYCONNECTED);
  // The limit is tried from both sides with one buffer: one byte over is refused by Send itself,
  // and exactly kMaxPayloadSize arrives whole at the host.
  std::vector<uint8_t> big(kMaxPayloadSize + 1);
  DPN_BUFFER_DESC tooBig{static_cast<uint32_t>(big.size()), big.data()};
  EXPECT_EQ(client.Send(&tooBig, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), DPNERR_SENDTOOLARGE);
  DPN_BUFFER_DESC largest{kMaxPayloadSize, big.data()};
  ASSERT_EQ(client.Send(&largest, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED), S_OK);
  ASSERT_TRUE(serverLog.WaitForCount(DPN_MSGID_RECEIVE, 1));
  EXPECT_EQ(serverLog.First(DPN_MSGID_RECEIVE).data.size(), kMaxPayloadSize);
}

} // namespace
} // namespace platform::net::test
